// The keyboard mode record's snapshot chunk "KEYB".
#include <cstring>

#include "keyboard/ikbd_mode.h"
#include "snapshot/snapshot_stream.h"

namespace {
constexpr uint32_t kKeybChunkVersion = 1;
constexpr int kModeFields = 17;
// Both memcpy calls treat the record as a flat array, so padding or an added field has to stop the
// build.
static_assert(sizeof(IkbdModeRecord) == kModeFields * sizeof(uint32_t), "17 u32 fields in file order");
}

bool ikbdSaveState(SnapshotStream* stream) {
  snapWriteU32(stream, kKeybChunkVersion);
  uint32_t fields[kModeFields];
  std::memcpy(fields, &g_ikbdMode, sizeof fields);
  for (uint32_t field : fields) snapWriteU32(stream, field);
  return true;
}

bool ikbdLoadState(SnapshotStream* stream) {
  // A refused version returns before any field is read, leaving g_ikbdMode as it was.
  if (!snapVersionKnown(stream, snapReadU32(stream), kKeybChunkVersion)) return false;
  uint32_t fields[kModeFields];
  for (uint32_t& field : fields) field = snapReadU32(stream);
  // A staging stream still has all 17 fields read from it, but the live record stays unchanged.
  if (!snapStaging(stream)) std::memcpy(&g_ikbdMode, fields, sizeof fields);
  return true;
}
