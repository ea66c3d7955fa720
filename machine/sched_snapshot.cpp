// The scheduler's snapshot chunk "IT! ": the event times and counters it keeps between calls.
#include "keyboard/acia.h"
#include "machine/machine.h"
#include "snapshot/snapshot_stream.h"

namespace {

constexpr uint32_t kSchedChunkVersion = 1;
// Event times lie inside the current frame or at most one frame beyond it.
constexpr int32_t kEarliestTime = -kFrameCycles;
constexpr int32_t kLatestTime = 2 * kFrameCycles;
// The frame counter starts at 330 and must never overflow while the program runs.
constexpr int32_t kFirstFrame = 330;
constexpr int32_t kLastFrame = 0x3FFFFFFF;

bool isTime(int32_t value) { return value >= kEarliestTime && value <= kLatestTime; }

}  // namespace

bool schedSaveState(SnapshotStream* stream) {
  snapWriteU32(stream, kSchedChunkVersion);
  const int32_t values[8] = {g_nextEventId, g_aciaEventTime, g_vblTime,    g_displayLine,
                             g_schedReserved, g_hblTime,     g_lineStartTime, g_frameCounter};
  for (int32_t value : values) snapWriteU32(stream, static_cast<uint32_t>(value));
  return true;
}

bool schedLoadState(SnapshotStream* stream) {
  if (!snapVersionKnown(stream, snapReadU32(stream), kSchedChunkVersion)) return false;
  int32_t values[8];
  for (int32_t& value : values) value = static_cast<int32_t>(snapReadU32(stream));
  const int32_t nextEventId = values[0];
  const int32_t displayLine = values[3];
  // The event id indexes the debugger's break switches and the line the line windows.
  if (nextEventId < SchedEventVbl || nextEventId > SchedEventNone) return false;
  if (displayLine < 0 || displayLine >= kFrameLines) return false;
  if (!isTime(values[1]) || !isTime(values[2]) || !isTime(values[5]) || !isTime(values[6])) return false;
  if (snapStaging(stream)) return true;
  g_nextEventId = nextEventId;
  g_aciaEventTime = values[1];
  g_vblTime = values[2];
  g_displayLine = displayLine;
  g_schedReserved = values[4];
  g_hblTime = values[5];
  g_lineStartTime = values[6];
  g_frameCounter = values[7] < kFirstFrame ? kFirstFrame : (values[7] > kLastFrame ? kLastFrame : values[7]);
  return true;
}
