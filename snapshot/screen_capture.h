// Screen capture: the picture last shown, kept as a 15-bit copy, reduced to 4 bits per colour
// component and, with 256 colours or fewer, as an indexed image with its palette. From it come
// BMP and GIF screenshots, the snapshot thumbnail and the movie recorder's 24-bit frames.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int32_t kCaptureHeight = 300;
constexpr int32_t kThumbnailWidth = 400;
constexpr uint32_t kThumbnailBytes = 400 * 300 * 2;  // RGB555, rows bottom-up
constexpr uint32_t kCaptureRgb24Bytes = 400 * 300 * 3;

struct CaptureColourSlot {
  uint8_t index;
  uint8_t used;
};

struct ScreenCapture {
  int32_t width;        // 400, or 800 when the frame showed medium resolution
  int32_t height;       // 300
  int32_t colourCount;  // distinct 4:4:4 colours in the picture (up to 4096)
  uint32_t wide;        // g_bWideFrame at the capture
  bool hasIndexed;      // colourCount <= 256: indexed holds the picture
  std::vector<uint16_t> grab555;  // RGB555, rows bottom-up; empty when no capture exists
  std::vector<uint16_t> image444;  // 0RGB 4:4:4, rows top-down
  std::vector<uint8_t> indexed;    // palette indices, rows top-down
  uint8_t palette[256 * 3];        // red, green, blue; a 4-bit component c as c x 16 + 15
  CaptureColourSlot colourMap[4096];
};
extern ScreenCapture g_screenCapture;

// Set-up and shut-down.
void screenCaptureInit();
void screenCaptureDestroy();

// Takes a new capture from the host frame; true.
bool screenCaptureGrab();
bool screenCaptureHasGrab();  // a capture exists

// Conversions of the capture.
// 400 x 300 RGB555 rows bottom-up (kThumbnailBytes); zeros without a capture, every second
// pixel of a wide capture.
void screenCaptureThumbnail(uint8_t* destination);
// 300 rows of 400 pixels from the bottom row up, each blue, green, red (kCaptureRgb24Bytes).
void screenCaptureToRgb24(uint8_t* destination);

// Screenshots "shot/<base>_<nnn>.<bmp|gif>": the next free name, then the file (GIF when
// preferGif is set and the picture has 256 colours or fewer). False when no capture exists or
// the file cannot be created or written; *fileName then still names the file tried and reason
// (when given) says why. The file is written through the host file writer.
bool screenshotSave(const char** fileName, bool preferGif, std::string* reason = nullptr);
// The first free screenshot name for the disk path (empty: "blank") and extension.
std::string screenshotFindFreeName(const char* diskPath, const char* extension);
// File bodies written to an open stream (the caller closes it); false when a write fails.
bool screenshotWriteBmp(std::FILE* stream);
bool screenshotWriteGif(std::FILE* stream);  // needs hasIndexed
