// The STX library's state block of the floppy snapshot chunk: a u32 size, then the library's
// own bytes.
#include <vector>

#include "floppy/pasti.h"
#include "snapshot/snapshot_stream.h"

bool pastiSaveState(SnapshotStream* stream) {
  const std::vector<uint8_t> state = pastiCaptureState();  // empty while the library is not ready
  snapWriteU32(stream, static_cast<uint32_t>(state.size()));
  if (!state.empty()) snapWriteBytes(stream, state.data(), state.size());
  return true;
}

bool pastiLoadState(SnapshotStream* stream) {
  const uint32_t size = snapReadU32(stream);
  if (size == 0) return true;
  // The size comes from the file: it never reaches past the chunk.
  if (size > snapRemaining(stream)) return false;
  std::vector<uint8_t> block(size);
  if (!snapReadBytes(stream, block.data(), size)) return false;
  if (snapStaging(stream)) return true;
  // Without the library the block is skipped; a block the library refuses fails the load.
  if (!pastiIsReady() && !pastiLoad()) return true;
  return pastiRestoreState(block.data(), size);
}
