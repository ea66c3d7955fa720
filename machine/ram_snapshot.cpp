// The RAM's snapshot chunk "RAM!": the configured size and the packed RAM image.
#include <cstring>
#include <vector>

#include "frontend/config.h"
#include "machine/machine.h"
#include "snapshot/snapshot_stream.h"

namespace {
constexpr uint32_t kRamChunkVersion = 1;
// 0 512 KB, 1 1 MB, 2 2 MB; 3, the configuration's fourth choice, also means 2 MB.
constexpr uint32_t kLargestRamIndex = 3;
}

bool ramSaveState(SnapshotStream* stream) {
  snapWriteU32(stream, kRamChunkVersion);
  snapWriteU32(stream, static_cast<uint32_t>(RAMSize));
  const uint32_t size = g_ramSize < kRamAreaSize ? g_ramSize : kRamAreaSize;
  snapWriteCompressed(stream, g_ramBase, size);
  return true;
}

bool ramLoadState(SnapshotStream* stream) {
  if (!snapVersionKnown(stream, snapReadU32(stream), kRamChunkVersion)) return false;
  const uint32_t index = snapReadU32(stream);
  if (index > kLargestRamIndex) return false;
  // The image never reaches past the 4 MB RAM area; RAM beyond the stored image is kept.
  if (snapStaging(stream)) {
    std::vector<uint8_t> staged(kRamAreaSize);
    return snapReadCompressed(stream, staged.data(), kRamAreaSize);
  }
  if (!snapReadCompressed(stream, g_ramBase, kRamAreaSize)) return false;
  RAMSize = static_cast<int32_t>(index);
  memorySetRamSize(index);
  // The reset vectors always come from the loaded TOS.
  std::memcpy(g_ramBase, g_romBase, 8);
  return true;
}
