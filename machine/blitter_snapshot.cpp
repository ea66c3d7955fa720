// The Blitter's snapshot chunk "BLT!": its register page.
#include <cstring>

#include "machine/blitter.h"
#include "snapshot/snapshot_stream.h"

namespace {
constexpr uint32_t kBlitterChunkVersion = 1;
}

bool blitterSaveState(SnapshotStream* stream) {
  snapWriteU32(stream, kBlitterChunkVersion);
  snapWriteBytes(stream, g_blitterRegs, sizeof g_blitterRegs);
  return true;
}

bool blitterLoadState(SnapshotStream* stream) {
  if (!snapVersionKnown(stream, snapReadU32(stream), kBlitterChunkVersion)) return false;
  // Read aside first, so a failed read leaves the live registers untouched.
  uint8_t staged[sizeof g_blitterRegs];
  if (!snapReadBytes(stream, staged, sizeof staged)) return false;
  // The address registers hold 24-bit even addresses.
  for (uint32_t address : {kBlitSourceAddress, kBlitDestAddress}) {
    // The high byte comes first: this clears bits 24-31, the next line bit 0, so 0x12345679
    // becomes 0x00345678.
    staged[address] = 0;
    staged[address + 3] &= 0xFE;
  }
  // A staging pass changes nothing; the direct copy, unlike a register write, does not call
  // blitterExecute.
  if (!snapStaging(stream)) std::memcpy(g_blitterRegs, staged, sizeof staged);
  return true;
}
