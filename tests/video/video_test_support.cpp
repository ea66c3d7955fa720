/*
 * Supplies the globals that the video library expects, a frame buffer with guard margins, and slow
 * reference versions of the colour and pixel decoding. A test resets the shared state, makes timed
 * writes, and calls videoTestRender to close the log and replay it into the frame. It can then
 * compare pixels with values worked out bit by bit here, without the library's lookup tables, and
 * ask whether the guard margins survived.
 */
#include "video_test_support.h"

#include <cstring>

#include "machine/machine.h"
#include "video/renderer.h"
#include "video/shifter.h"
#include "video/video_counter.h"
#include "video/video_tables.h"

// The machine and configuration globals the video library reads; the unit tests link the video
// library alone.
static std::vector<uint8_t> s_memory(kEmuMemorySize);
// Needs s_memory defined above it: globals in one source file are initialised in order, and the
// pointer is taken from the finished vector.
uint8_t* g_ramBase = s_memory.data();
uint32_t g_machineType = 0;
int32_t bUseTexture = 0;
int32_t g_softwareMode = 0;

GuardedFrame::GuardedFrame(int32_t w, int32_t h)
    : width(w), height(h), pitchPixels(w + 2 * kGuardColumns),
      storage(static_cast<size_t>(pitchPixels) * static_cast<size_t>(h + 2 * kGuardRows)) {
  // The visible area gets the guard value too, so a pixel the renderer skipped can be told from
  // one drawn black.
  clear();
}

void GuardedFrame::clear() { std::fill(storage.begin(), storage.end(), kGuardPixel); }

// First visible pixel, behind the top guard rows and the left guard columns. Stepping down one row
// takes the full pitch, guards included.
uint16_t* GuardedFrame::origin() {
  return storage.data() + static_cast<size_t>(kGuardRows) * pitchPixels + kGuardColumns;
}

uint16_t GuardedFrame::pixel(int32_t x, int32_t y) const {
  return storage[static_cast<size_t>(y + kGuardRows) * pitchPixels + kGuardColumns + x];
}

// x counts pixel pairs: slot 3 joins pixels 6 and 7, with the left one in the low 16 bits.
uint32_t GuardedFrame::slot(int32_t x, int32_t y) const {
  return pixel(2 * x, y) | (static_cast<uint32_t>(pixel(2 * x + 1, y)) << 16);
}

bool GuardedFrame::guardsIntact() const {
  for (int32_t row = 0; row < height + 2 * kGuardRows; ++row) {
    bool inside = row >= kGuardRows && row < kGuardRows + height;
    for (int32_t column = 0; column < pitchPixels; ++column) {
      bool insideColumn = column >= kGuardColumns && column < kGuardColumns + width;
      if (inside && insideColumn) continue;
      if (storage[static_cast<size_t>(row) * pitchPixels + column] != kGuardPixel) return false;
    }
  }
  return true;
}

void videoTestSetMachine(uint32_t machineType) { g_machineType = machineType; }

void videoTestReset() {
  // The tables do not depend on the state reset below, so building them once per process is
  // enough.
  static bool tablesBuilt = false;
  if (!tablesBuilt) {
    videoBuildColourTable();
    videoBuildPlanarTables();
    tablesBuilt = true;
  }
  std::memset(s_memory.data(), 0, s_memory.size());
  std::memset(g_screenCopy, 0, sizeof g_screenCopy);
  std::memset(g_shifterRegs, 0, sizeof g_shifterRegs);
  // Value 2 selects 50 Hz; g_b50Hz below is set to match.
  g_shifterRegs[kShifterSync] = 2;
  g_machineType = 0;
  videoRestartEventLog();
  g_bDisplayEnable = 0;
  g_bTopBorderOpen = 0;
  g_bBottomBorderOpen = 0;
  g_bBottomLine60Hz = 0;
  g_b50Hz = 2;
  g_videoBase = 0;
  g_videoCounter = 0;
  videoResetLineWindows();
  g_renderResolution = 0;
  g_lineWidth = 0;
  uint32_t black[16] = {};
  // Goes through the palette helper so that the register bytes, the converted colours and the
  // active copy agree.
  videoTestSetPaletteNow(black);
}

// Takes the CPU's path through the register page, so the change is logged at cycle t.
// videoTestSetPaletteNow skips the log and applies at once.
void videoTestWritePalette(uint32_t entry, uint32_t value, int32_t t) {
  shifterPageWriteWord(0xFF8240 + 2 * entry, value, nullptr, static_cast<uint32_t>(t));
}

void videoTestSetPaletteNow(const uint32_t registers[16]) {
  for (uint32_t entry = 0; entry < 16; ++entry) {
    // The register image keeps the high byte first, at the even offset.
    g_shifterRegs[kShifterPalette + 2 * entry] = static_cast<uint8_t>(registers[entry] >> 8);
    g_shifterRegs[kShifterPalette + 2 * entry + 1] = static_cast<uint8_t>(registers[entry]);
    g_palette[entry] = videoTestSlot(registers[entry]);
  }
  // Both palette copies are made equal and the dirty flag cleared, so no update is left pending.
  std::memcpy(g_paletteActive, g_palette, sizeof g_palette);
  g_bPaletteDirty = 0;
}

// STE gun nibble: bits 2-0 are intensity bits 3-1, bit 3 is intensity bit 0.
static uint32_t gunIntensity(uint32_t nibble) {
  // The lowest intensity step sits in bit 3: nibble 7 gives 14, 8 gives 1 and 15 gives 15.
  uint32_t intensity = 0;
  if (nibble & 4) intensity += 8;
  if (nibble & 2) intensity += 4;
  if (nibble & 1) intensity += 2;
  if (nibble & 8) intensity += 1;
  return intensity;
}

uint16_t videoTestRgb565(uint32_t colourRegister) {
  uint32_t red = gunIntensity((colourRegister >> 8) & 15);    // 4 of the 5 red bits
  uint32_t green = gunIntensity((colourRegister >> 4) & 15);  // 4 of the 6 green bits
  uint32_t blue = gunIntensity(colourRegister & 15);
  // For 0x0777 each gun is 14, which gives 0xE000 + 0x0700 + 0x001C = 0xE71C.
  return static_cast<uint16_t>(red * 2 * 2048 + green * 4 * 32 + blue * 2);
}

uint32_t videoTestSlot(uint32_t colourRegister) {
  uint32_t pixel = videoTestRgb565(colourRegister);
  return pixel * 0x10001u;
}

static uint32_t wordAt(const uint8_t* memory, uint32_t mask, uint32_t offset) {
  // With a mask of the form 2^n - 1 the offset wraps inside the memory and is even, so offset + 1
  // stays within it as well.
  offset &= mask & ~1u;
  return memory[offset] | (static_cast<uint32_t>(memory[offset + 1]) << 8);
}

uint32_t videoTestLowPixel(const uint8_t* memory, uint32_t mask, uint32_t start, int32_t p) {
  // Sixteen pixels share a block of four plane words, 8 bytes, with the leftmost pixel in bit 15.
  // Pixel 17 is bit 14 of the words at start + 8 to start + 14, and plane 0 supplies bit 0 of the
  // colour index.
  uint32_t block = static_cast<uint32_t>(p / 16);
  uint32_t bit = 15 - static_cast<uint32_t>(p % 16);
  uint32_t index = 0;
  for (uint32_t plane = 0; plane < 4; ++plane) {
    if (wordAt(memory, mask, start + 8 * block + 2 * plane) & (1u << bit)) index |= 1u << plane;
  }
  return index;
}

uint32_t videoTestMediumPixel(const uint8_t* memory, uint32_t mask, uint32_t start, int32_t p) {
  // Two planes make a group 4 bytes long, so pixel 17 reads the words at start + 4 and start + 6
  // and the index stays between 0 and 3.
  uint32_t pair = static_cast<uint32_t>(p / 16);
  uint32_t bit = 15 - static_cast<uint32_t>(p % 16);
  uint32_t index = 0;
  for (uint32_t plane = 0; plane < 2; ++plane) {
    if (wordAt(memory, mask, start + 4 * pair + 2 * plane) & (1u << bit)) index |= 1u << plane;
  }
  return index;
}

void videoTestRender(GuardedFrame& frame, int32_t useTexture, int32_t softwareMode,
                     int32_t reportedPitchBytes) {
  // The replay runs up to the end mark, so it must be written before rendering.
  videoCloseEventLog();
  shifterRenderFrameMode(frame.origin(), g_screenCopy, reportedPitchBytes, useTexture,
                         softwareMode);
}
