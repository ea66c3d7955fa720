// The SHOT chunk: the thumbnail of the screen at the time of the save, shown by the record page
// beside its slot.
#include <cstring>
#include <vector>

#include "snapshot/snapshot.h"

uint16_t g_snapshotPreview[kSnapshotPreviewBytes / 2];

namespace {
constexpr uint32_t kShotVersion = 1;
}

bool shotChunkSave(SnapshotStream* stream) {
  snapWriteU32(stream, kShotVersion);
  screenCaptureThumbnail(reinterpret_cast<uint8_t*>(g_snapshotPreview));
  snapWriteCompressed(stream, g_snapshotPreview, kSnapshotPreviewBytes);
  return true;
}

bool shotChunkLoad(SnapshotStream* stream) {
  if (!snapVersionKnown(stream, snapReadU32(stream), kShotVersion)) return false;
  // The thumbnail is staged whole, so a damaged block leaves the shown one as it was.
  std::vector<uint8_t> staged(kSnapshotPreviewBytes);
  uint32_t rawSize = 0;
  if (!snapReadCompressed(stream, staged.data(), kSnapshotPreviewBytes, &rawSize) || rawSize != kSnapshotPreviewBytes) {
    return false;
  }
  if (!snapStaging(stream)) std::memcpy(g_snapshotPreview, staged.data(), kSnapshotPreviewBytes);
  return true;
}
