// The MFP's snapshot chunk "MFP!": the register page and the four timers' running state.
#include <cstring>

#include "machine/mfp.h"
#include "snapshot/snapshot_stream.h"

namespace {

constexpr uint32_t kMfpChunkVersion = 4;
constexpr uint32_t kTimerBlockVersion = 1;
// Bodies of versions 1 and 2 hold an older timer layout after the page, which is skipped.
constexpr size_t kOldTimerBytesVersion1 = 52;
constexpr size_t kOldTimerBytesVersion2 = 56;

struct TimerSnapshot {
  uint32_t control;
  int32_t counter;
  uint32_t data;
  int64_t last;
  int32_t remainder;
  uint32_t hitZero;
};

// The counter and the reload value are 1-256 (256 is the hardware's 0); the remainder is less
// than the longest prescaler period.
bool timerValid(const TimerSnapshot& timer) {
  return timer.control <= 15 && timer.counter >= 1 && timer.counter <= 256 && timer.data >= 1 && timer.data <= 256 &&
         timer.remainder >= 0 && timer.remainder < g_mfpPrescale[7];
}

}  // namespace

bool mfpSaveState(SnapshotStream* stream) {
  snapWriteU32(stream, kMfpChunkVersion);
  snapWriteBytes(stream, g_mfpRegs, sizeof g_mfpRegs);
  snapWriteU32(stream, kTimerBlockVersion);
  for (const MfpTimer& timer : g_mfpTimers) {
    snapWriteU32(stream, timer.control);
    snapWriteU32(stream, static_cast<uint32_t>(timer.counter));
    snapWriteU32(stream, timer.data);
    // Between slices every timer was updated to the present, so the time fits 32 bits.
    snapWriteU32(stream, static_cast<uint32_t>(static_cast<int32_t>(timer.last)));
    snapWriteU32(stream, static_cast<uint32_t>(timer.remainder));
  }
  // Version 4: whether each counter stood at 0 after its last update, which decides what a
  // timer stopped right after the load reads.
  for (const MfpTimer& timer : g_mfpTimers) snapWriteU32(stream, timer.hitZero);
  return true;
}

bool mfpLoadState(SnapshotStream* stream) {
  const uint32_t version = snapReadU32(stream);
  if (!snapVersionKnown(stream, version, kMfpChunkVersion)) return false;
  uint8_t registers[sizeof g_mfpRegs];
  if (!snapReadBytes(stream, registers, sizeof registers)) return false;
  TimerSnapshot timers[4] = {};
  const bool hasTimers = version >= 3;
  if (hasTimers) {
    // Another timer block layout is not known: the body is then refused.
    if (snapReadU32(stream) != kTimerBlockVersion) return false;
    for (TimerSnapshot& timer : timers) {
      timer.control = snapReadU32(stream);
      timer.counter = static_cast<int32_t>(snapReadU32(stream));
      timer.data = snapReadU32(stream);
      timer.last = static_cast<int32_t>(snapReadU32(stream));
      timer.remainder = static_cast<int32_t>(snapReadU32(stream));
      if (!timerValid(timer)) return false;
    }
    if (version >= 4) {
      for (TimerSnapshot& timer : timers) timer.hitZero = snapReadU32(stream) != 0 ? 1 : 0;
    }
  } else {
    uint8_t skipped[kOldTimerBytesVersion2];
    if (!snapReadBytes(stream, skipped, version == 2 ? kOldTimerBytesVersion2 : kOldTimerBytesVersion1)) return false;
  }
  if (snapStaging(stream)) return true;
  std::memcpy(g_mfpRegs, registers, sizeof registers);
  if (hasTimers) {
    for (int i = 0; i < 4; ++i) {
      MfpTimer& timer = g_mfpTimers[i];
      timer.control = timers[i].control;
      timer.counter = timers[i].counter;
      timer.data = timers[i].data;
      timer.last = timers[i].last;
      timer.remainder = timers[i].remainder;
      timer.hitZero = timers[i].hitZero;  // 0 from older versions
    }
  }
  return true;
}
