// The floppy controller's snapshot chunk "FDC!". The disk image itself is not stored: the MAIN
// chunk, loaded before this one, inserts drive A's image again.
#include "floppy/disk.h"
#include "floppy/fdc.h"
#include "floppy/pasti.h"
#include "snapshot/snapshot_stream.h"
#include "sound/ym_page.h"

namespace {

constexpr uint32_t kFdcChunkVersion = 4;
constexpr uint32_t kYmPortA = 14;
// A pending event lies at most the longest command (spin-up, seek, motor run-on) ahead.
constexpr int32_t kEarliestEvent = -160256;
constexpr int32_t kLatestEvent = 1 << 26;
// STEP IN and STEP OUT move the track register one track at a time from 0-255.
constexpr int32_t kLowestTrack = -256;
constexpr int32_t kHighestTrack = 511;

struct FdcSnapshot {
  int32_t eventTime;
  int32_t phase;
  uint8_t motorOn;
  int32_t track;
  uint32_t sector, data, status, completionStatus, stepDirection;
  uint32_t dmaAddress;
  int32_t dmaNextAddress;
  uint32_t dmaWrite, dmaDisabled, dmaSectorCount, sectorsLeft;
};

bool fdcSnapshotValid(const FdcSnapshot& s) {
  if (s.phase < kFdcPhaseNone || s.phase > kFdcPhaseNextSector) return false;
  if (s.phase != kFdcPhaseNone && (s.eventTime < kEarliestEvent || s.eventTime > kLatestEvent)) return false;
  if (s.track < kLowestTrack || s.track > kHighestTrack) return false;
  if (s.dmaNextAddress < -1 || s.dmaNextAddress > 0xFFFFFF) return false;
  return s.sectorsLeft <= 0xFFFF;
}

}  // namespace

bool fdcSaveState(SnapshotStream* stream) {
  snapWriteU32(stream, kFdcChunkVersion);
  for (uint32_t value : {static_cast<uint32_t>(g_fdcEventTime), static_cast<uint32_t>(g_fdcPhase),
                         uint32_t{g_bFdcMotorOn != 0 ? 1u : 0u}, static_cast<uint32_t>(g_fdcTrack), g_fdcSector,
                         g_fdcData, g_fdcStatus, g_fdcCompletionStatus, g_fdcStepDirection, g_dmaAddress,
                         static_cast<uint32_t>(g_dmaNextAddress), g_bDmaWrite, g_bDmaDisabled, g_dmaSectorCount,
                         g_fdcSectorsLeft, uint32_t{g_ymRegisters[kYmPortA]}}) {
    snapWriteU32(stream, value);
  }
  // Version 4: the delay generator, the register the CPU reaches next and an STX interrupt edge
  // not yet posted, so that a restored machine draws the same delays, addresses the same
  // register and takes the same interrupt as the one that was saved.
  snapWriteU32(stream, fdcRandomState());
  snapWriteU32(stream, g_fdcRegisterSelect);
  snapWriteU32(stream, g_bHdcSelected);
  snapWriteU32(stream, g_bPastiIrqEdge);
  const bool stx = fdcDriveAHoldsStx();
  snapWriteU32(stream, stx ? 1 : 0);
  return !stx || pastiSaveState(stream);
}

bool fdcLoadState(SnapshotStream* stream) {
  FdcSnapshot s = {};
  const uint32_t version = snapReadU32(stream);
  if (!snapVersionKnown(stream, version, kFdcChunkVersion)) return false;
  s.eventTime = static_cast<int32_t>(snapReadU32(stream));
  s.phase = static_cast<int32_t>(snapReadU32(stream));
  s.motorOn = snapReadU32(stream) != 0 ? 1 : 0;
  s.track = static_cast<int32_t>(snapReadU32(stream));
  // Registers keep the widths they have on the chips.
  s.sector = snapReadU32(stream) & 0xFF;
  s.data = snapReadU32(stream) & 0xFFFF;
  s.status = snapReadU32(stream) & 0xFF;
  s.completionStatus = snapReadU32(stream) & 0xFF;
  s.stepDirection = snapReadU32(stream) != 0 ? 1 : 0;
  s.dmaAddress = snapReadU32(stream) & 0xFFFFFF;
  s.dmaNextAddress = static_cast<int32_t>(snapReadU32(stream));
  s.dmaWrite = snapReadU32(stream) != 0 ? 1 : 0;
  s.dmaDisabled = snapReadU32(stream) != 0 ? 1 : 0;
  s.dmaSectorCount = snapReadU32(stream) & 0xFFFF;
  s.sectorsLeft = snapReadU32(stream);
  if (!fdcSnapshotValid(s)) return false;
  const bool hasPortA = version >= 2;
  const uint8_t portA = hasPortA ? static_cast<uint8_t>(snapReadU32(stream)) : 0;
  const bool hasVersion4Fields = version >= 4;
  const uint32_t randomState = hasVersion4Fields ? snapReadU32(stream) : 0;
  const uint32_t registerSelect = hasVersion4Fields ? snapReadU32(stream) : 0;
  const uint32_t hdcSelected = hasVersion4Fields ? (snapReadU32(stream) != 0 ? 1 : 0) : 0;
  const uint8_t stxIrqEdge = hasVersion4Fields ? (snapReadU32(stream) != 0 ? 1 : 0) : 0;
  if (registerSelect > 4) return false;
  if (version >= 3 && snapReadU32(stream) != 0 && !pastiLoadState(stream)) return false;
  if (snapStaging(stream)) return true;
  g_fdcEventTime = s.eventTime;
  g_fdcPhase = s.phase;
  g_bFdcMotorOn = s.motorOn;
  g_fdcTrack = s.track;
  g_fdcSector = s.sector;
  g_fdcData = s.data;
  g_fdcStatus = s.status;
  g_fdcCompletionStatus = s.completionStatus;
  g_fdcStepDirection = s.stepDirection;
  g_dmaAddress = s.dmaAddress;
  g_dmaNextAddress = s.dmaNextAddress;
  g_bDmaWrite = s.dmaWrite;
  g_bDmaDisabled = s.dmaDisabled;
  g_dmaSectorCount = s.dmaSectorCount;
  g_fdcSectorsLeft = s.sectorsLeft;
  // Straight into the register image: not queued and not handed to the outside library.
  if (hasPortA) g_ymRegisters[kYmPortA] = portA;
  // Older versions hold none of these: they keep their values.
  if (hasVersion4Fields) {
    fdcSeedRandom(randomState);
    g_fdcRegisterSelect = registerSelect;
    g_bHdcSelected = hdcSelected;
    g_bPastiIrqEdge = stxIrqEdge;
  }
  return true;
}
