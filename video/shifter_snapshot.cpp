// The Shifter's snapshot chunk "SHFT": counter, base, the replayed palette, the register page and
// the render resolution. The event log, line windows, border flags and screen copy are not
// stored: they are rebuilt after the load as a frame start builds them.
#include <cstring>

#include "machine/machine.h"
#include "snapshot/snapshot_stream.h"
#include "video/renderer.h"
#include "video/shifter.h"

namespace {

constexpr uint32_t kShifterChunkVersion = 2;

struct ShifterSnapshot {
  uint32_t counter;
  uint32_t base;
  uint32_t palette[16];
  uint8_t registers[256];
  int32_t renderResolution;
};

}  // namespace

bool shifterSaveState(SnapshotStream* stream) {
  snapWriteU32(stream, kShifterChunkVersion);
  snapWriteU32(stream, g_videoCounter);
  snapWriteU32(stream, g_videoBase);
  for (uint32_t colour : g_palette) snapWriteU32(stream, colour);
  snapWriteBytes(stream, g_shifterRegs, sizeof g_shifterRegs);
  snapWriteU32(stream, static_cast<uint32_t>(g_renderResolution));
  return true;
}

bool shifterLoadState(SnapshotStream* stream) {
  ShifterSnapshot staged = {};
  const uint32_t version = snapReadU32(stream);
  if (!snapVersionKnown(stream, version, kShifterChunkVersion)) return false;
  // The counter addresses 4 MB; the picture is read from RAM at it.
  staged.counter = snapReadU32(stream) & kVideoAddressMask;
  staged.base = snapReadU32(stream) & kVideoAddressMask;
  for (uint32_t& colour : staged.palette) colour = snapReadU32(stream);
  if (!snapReadBytes(stream, staged.registers, sizeof staged.registers)) return false;
  staged.renderResolution = g_renderResolution;  // a version 1 body keeps the present one
  if (version >= 2) {
    const uint32_t resolution = snapReadU32(stream);
    if (resolution > 3) return false;
    staged.renderResolution = static_cast<int32_t>(resolution);
  }
  if (snapStaging(stream)) return true;
  g_videoCounter = staged.counter;
  g_videoBase = staged.base;
  std::memcpy(g_palette, staged.palette, sizeof g_palette);
  std::memcpy(g_shifterRegs, staged.registers, sizeof g_shifterRegs);
  g_renderResolution = staged.renderResolution;
  // Border slots of the first frame are drawn with the palette in use when it was saved.
  std::memcpy(g_paletteActive, g_palette, sizeof g_palette);
  g_bPaletteDirty = 0;
  return true;
}

void shifterSnapshotRestored() {
  g_lineWidth = g_machineType != 0 ? static_cast<int8_t>(g_shifterRegs[kShifterLineWidth]) : 0;
  // The copy may run past the top of RAM into the ROM area, which follows RAM in the block.
  const uint32_t start = g_videoCounter & kVideoAddressMask;
  std::memcpy(g_screenCopy, g_ramBase + start, kScreenCopySize);
  memoryAimScreenWindow(start);
  videoResetLineWindows();
  videoRestartEventLog();
}
