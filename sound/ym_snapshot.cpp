// The YM2149 synthesiser's snapshot chunk "SND!": its register copies R0-R13. Tone, noise and
// envelope phases are not stored; restoring the registers restarts the envelope from its first step.
#include "snapshot/snapshot_stream.h"
#include "sound/ym2149.h"
#include "sound/ym_page.h"

namespace {
constexpr uint32_t kSndChunkVersion = 1;
constexpr uint32_t kYmStateVersion = 1;
constexpr int kSynthRegisters = 14;
}

bool ymSaveState(SnapshotStream* stream) {
  snapWriteU32(stream, kYmStateVersion);
  // The synthesiser's own register copies, which the load writes back into it. Between frames
  // they equal the register page, except in the frame after a reset, whose writes the
  // synthesiser discards. The recorder's shape-written mark is left for the music recorder.
  uint8_t registers[kSynthRegisters];
  for (int r = 0; r < kSynthRegisters; ++r) registers[r] = static_cast<uint8_t>(g_ym.reg[r]);
  snapWriteBytes(stream, registers, sizeof registers);
  return true;
}

bool ymLoadState(SnapshotStream* stream) {
  snapReadU32(stream);  // every version holds the same registers
  uint8_t registers[kSynthRegisters];
  if (!snapReadBytes(stream, registers, sizeof registers)) return false;
  if (snapStaging(stream)) return true;
  for (int r = 0; r < kSynthRegisters; ++r) {
    ymWriteRegister(static_cast<uint32_t>(r), registers[r]);
    // The page image is not stored: it reads back the restored registers, not what the machine
    // before the load held.
    g_ymRegisters[r] = registers[r];
  }
  return true;
}

bool sndSaveState(SnapshotStream* stream) {
  snapWriteU32(stream, kSndChunkVersion);
  return ymSaveState(stream);
}

bool sndLoadState(SnapshotStream* stream) {
  snapReadU32(stream);  // every version holds the same body
  return ymLoadState(stream);
}
