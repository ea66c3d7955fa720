// The STE DMA sound's snapshot chunk "DAC!": the page image and the replay state. The write
// queue and the fetched samples are not stored: snapshots are taken between frames, after the
// frame end ran the replay to the end of its frame and opened the next one.
#include <cstring>

#include "snapshot/snapshot_stream.h"
#include "sound/dma_sound.h"

namespace {

constexpr uint32_t kDacChunkVersion = 1;
constexpr uint32_t kDmaSoundAddressBits = 0x3FFFFF;  // the chip counts 22 bits
constexpr int32_t kVolumeUnset = 256;                // before the first microwire command

struct DacSnapshot {
  uint8_t registers[256];
  uint32_t start, end, address;
  int32_t volumeLeft, volumeRight;
  uint32_t time, phase, period;
};

bool knownPeriod(uint32_t period) {
  for (uint32_t known : g_dmaSoundPeriods) {
    if (period == known) return true;
  }
  return false;
}

}  // namespace

bool dmaSoundSaveState(SnapshotStream* stream) {
  snapWriteU32(stream, kDacChunkVersion);
  snapWriteBytes(stream, g_dmaSoundRegisters, sizeof g_dmaSoundRegisters);
  for (uint32_t value : {g_dmaSound.start, g_dmaSound.end, g_dmaSound.address,
                         static_cast<uint32_t>(g_dmaSoundVolumeLeft), static_cast<uint32_t>(g_dmaSoundVolumeRight),
                         g_dmaSound.time, g_dmaSound.phase, g_dmaSound.period}) {
    snapWriteU32(stream, value);
  }
  return true;
}

bool dmaSoundLoadState(SnapshotStream* stream) {
  if (!snapVersionKnown(stream, snapReadU32(stream), kDacChunkVersion)) return false;
  DacSnapshot s = {};
  if (!snapReadBytes(stream, s.registers, sizeof s.registers)) return false;
  s.start = snapReadU32(stream) & kDmaSoundAddressBits;
  s.end = snapReadU32(stream) & kDmaSoundAddressBits;
  s.address = snapReadU32(stream) & kDmaSoundAddressBits;
  s.volumeLeft = static_cast<int32_t>(snapReadU32(stream));
  s.volumeRight = static_cast<int32_t>(snapReadU32(stream));
  s.time = snapReadU32(stream);
  s.phase = snapReadU32(stream);
  s.period = snapReadU32(stream);
  // A sample period is one of the chip's four rates (never 0); the replay time lies in the frame.
  if (!knownPeriod(s.period) || s.phase > s.period || s.time > kDmaSoundFrameCycles) return false;
  if (s.volumeLeft < 0 || s.volumeLeft > kVolumeUnset || s.volumeRight < 0 || s.volumeRight > kVolumeUnset) return false;
  if (snapStaging(stream)) return true;
  // The replay restarts as a reset leaves it, inside an open frame (a machine that ran no frame
  // yet has none, and its first frame end would then drop the writes of the frame after the
  // load), then takes the stored values.
  dmaSoundReset();
  if (!g_dmaSound.frameOpen) dmaSoundBeginFrame();
  std::memcpy(g_dmaSoundRegisters, s.registers, sizeof s.registers);
  g_dmaSound.start = s.start;
  g_dmaSound.end = s.end;
  g_dmaSound.address = s.address;
  g_dmaSoundVolumeLeft = s.volumeLeft;
  g_dmaSoundVolumeRight = s.volumeRight;
  g_dmaSound.time = s.time;
  g_dmaSound.phase = s.phase;
  g_dmaSound.period = s.period;
  return true;
}
