// The outside STX library's state block of the floppy snapshot chunk. No library is available
// on this platform: the block saved is empty and a stored block is skipped.
#include <vector>

#include "floppy/pasti.h"
#include "snapshot/snapshot_stream.h"

bool pastiSaveState(SnapshotStream* stream) {
  snapWriteU32(stream, 0);
  return true;
}

bool pastiLoadState(SnapshotStream* stream) {
  const uint32_t size = snapReadU32(stream);
  if (size > snapRemaining(stream)) return false;
  std::vector<uint8_t> block(size);
  return snapReadBytes(stream, block.data(), size);
}
