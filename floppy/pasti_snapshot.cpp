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
  // Without the library the block is skipped. A block the library refuses is skipped too: the
  // library stays as the re-insert of drive A left it, and the operating system's next command
  // finds an idle controller.
  if (pastiIsReady() || pastiLoad()) pastiRestoreState(block.data(), size);
  return true;
}
