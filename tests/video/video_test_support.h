// Shared helpers of the video tests: a host frame with guard bands, a fresh video state, an
// independent bitplane decoder and the few machine globals the video library reads.
#pragma once

#include <cstdint>
#include <vector>

#include "video/host_frame.h"

// A host frame of width x height RGB565 pixels surrounded by guard pixels (left, right, above
// and below), all filled with kGuardPixel before each use.
struct GuardedFrame {
  static constexpr uint16_t kGuardPixel = 0xA5C3;
  static constexpr int32_t kGuardColumns = 32;  // pixels each side of a row
  static constexpr int32_t kGuardRows = 4;

  int32_t width;
  int32_t height;
  int32_t pitchPixels;  // real pitch
  std::vector<uint16_t> storage;

  GuardedFrame(int32_t w, int32_t h);
  void clear();
  uint16_t* origin();  // first pixel of the area
  uint16_t pixel(int32_t x, int32_t y) const;
  // The u32 slot (two host pixels) at slot x of host row y.
  uint32_t slot(int32_t x, int32_t y) const;
  bool guardsIntact() const;
  int32_t pitchBytes() const { return pitchPixels * 2; }
};

// Emulated memory for the tests: 4 MB of RAM (plus the ROM and cartridge areas the block holds).
void videoTestSetMachine(uint32_t machineType);
// Tables built, log restarted, flags, windows, registers, renderer palette and resolution
// cleared, the screen copy and RAM zeroed, 50 Hz, counter and base 0.
void videoTestReset();
// Sets colour register n to value through the palette registers at cycle t (logged).
void videoTestWritePalette(uint32_t entry, uint32_t value, int32_t t);
// Sets all 16 colour registers without logging and makes them the renderer's palette.
void videoTestSetPaletteNow(const uint32_t registers[16]);

// RGB565 of a colour register, computed per gun independently of the tables.
uint16_t videoTestRgb565(uint32_t colourRegister);
// The slot value (both host pixels) of a colour register.
uint32_t videoTestSlot(uint32_t colourRegister);

// Colour index of pixel p of the low-resolution stream that starts at byte offset start of the
// given memory (host word layout): 16 pixels per 8 bytes, plane k in word k.
uint32_t videoTestLowPixel(const uint8_t* memory, uint32_t mask, uint32_t start, int32_t p);
// The same for medium resolution: 32 pixels per 8 bytes, two planes per 16 pixels.
uint32_t videoTestMediumPixel(const uint8_t* memory, uint32_t mask, uint32_t start, int32_t p);

// Renders the closed log into frame with the given output mode.
void videoTestRender(GuardedFrame& frame, int32_t useTexture, int32_t softwareMode,
                     int32_t reportedPitchBytes);
