// Screen capture, BMP and GIF screenshots and the snapshot thumbnail.
#include "snapshot/screen_capture.h"

#include <cstring>

#include "frontend/config.h"
#include "host/display.h"
#include "platform/host_file.h"
#include "snapshot/data_folder.h"
#include "snapshot/gif_writer.h"
#include "video/frame_bmp.h"
#include "video/renderer.h"

// Takes one copy of the host frame and derives every still-picture output from it.
// screenCaptureGrab must run first: it fills the shared capture in fixed order, from the 15-bit
// copy to the 4:4:4 picture, then the palette and, when the colours fit, the indexed picture. The
// thumbnail, 24-bit, BMP and GIF routines afterwards only read that state, so several outputs can
// come from one grab. Row order differs between the buffers: grab555 runs bottom-up, image444 and
// indexed run top-down.
ScreenCapture g_screenCapture;

namespace {

// Holds the text that *fileName points into after screenshotSave returns. The next save replaces
// it, so a caller who needs the name longer must copy it.
std::string s_screenshotName;

// An empty grab555 is the sign that no capture exists. The vectors keep their memory for the next
// grab, and palette and colourMap stay as they are until screenCaptureBuildPalette resets them.
void captureClear() {
  g_screenCapture.grab555.clear();
  g_screenCapture.image444.clear();
  g_screenCapture.indexed.clear();
  g_screenCapture.hasIndexed = false;
  g_screenCapture.width = 0;
  g_screenCapture.height = 0;
  g_screenCapture.colourCount = 0;
}

// Lines 299 down to 0 of the host frame, so the copy is bottom-up; every pixel of a wide
// frame, else every second one of the 800-pixel line. Green loses its lowest bit.
void captureReadFrame() {
  int32_t pitch = 0;
  const uint16_t* pixels = d3dLockFrameReadOnly(&pitch);
  // Nothing was locked here, so the unlock below must be skipped too.
  if (pixels == nullptr) return;
  const int32_t step = g_screenCapture.wide != 0 ? 1 : 2;
  uint16_t* out = g_screenCapture.grab555.data();
  for (int32_t line = kCaptureHeight - 1; line >= 0; line -= 1) {
    // Two reported pitches (in bytes) are one emulated line: one pitch in 16-bit units.
    const uint16_t* row = pixels + static_cast<ptrdiff_t>(line) * pitch;
    for (int32_t x = 0; x < g_screenCapture.width; x += 1) {
      // The host pixel is 5-6-5. The shift moves red and green to their 5-5-5 places and the mask
      // removes green's lowest bit, which would otherwise land in blue's top bit: full green
      // 0x07E0 becomes 0x03E0.
      const uint16_t p = row[x * step];
      *out++ = static_cast<uint16_t>(((p >> 1) & 0x7FE0) | (p & 0x1F));
    }
  }
  d3dUnlockFrame();
}

// Keeps the upper four of each component's five bits, so neighbouring shades merge: blue 16 and 17
// both become 8, and 0x7FFF becomes 0xFFF.
uint16_t rgb555To444(uint16_t p) {
  const uint16_t red = (p >> 11) & 0xF;
  const uint16_t green = (p >> 6) & 0xF;
  const uint16_t blue = (p >> 1) & 0xF;
  return static_cast<uint16_t>((red << 8) | (green << 4) | blue);
}

// Reads the bottom-up copy from its last row, which makes the result top-down. Both buffers must
// already hold width x 300 pixels, since nothing here checks their size.
void screenCaptureTo444() {
  const int32_t width = g_screenCapture.width;
  uint16_t* out = g_screenCapture.image444.data();
  for (int32_t row = kCaptureHeight - 1; row >= 0; row -= 1) {
    const uint16_t* in = g_screenCapture.grab555.data() + static_cast<size_t>(row) * width;
    for (int32_t x = 0; x < width; x += 1) *out++ = rgb555To444(in[x]);
  }
}

// Indices in order of first appearance. Entries past the used ones are cleared, so no file
// carries colours of an earlier capture.
int32_t screenCaptureBuildPalette() {
  // A used mark left from an earlier capture would make a colour look numbered already, and it
  // would get neither a palette entry nor a place in the count.
  std::memset(g_screenCapture.colourMap, 0, sizeof g_screenCapture.colourMap);
  std::memset(g_screenCapture.palette, 0, sizeof g_screenCapture.palette);
  int32_t count = 0;
  for (uint16_t colour : g_screenCapture.image444) {
    CaptureColourSlot& slot = g_screenCapture.colourMap[colour & 0xFFF];
    if (slot.used != 0) continue;
    // From the 257th colour on the index wraps to 0 and is ambiguous. That does no harm because
    // screenCaptureGrab builds the indexed picture only for 256 colours or fewer; counting goes on
    // so that the caller can tell.
    slot.index = static_cast<uint8_t>(count & 255);
    slot.used = 1;
    if (count < 256) {
      // Component 0 becomes 15 and 15 becomes 255, so colour 0xF80 is stored as 255, 143, 15.
      g_screenCapture.palette[count * 3] = static_cast<uint8_t>(((colour >> 8) & 0xF) * 16 + 15);
      g_screenCapture.palette[count * 3 + 1] = static_cast<uint8_t>(((colour >> 4) & 0xF) * 16 + 15);
      g_screenCapture.palette[count * 3 + 2] = static_cast<uint8_t>((colour & 0xF) * 16 + 15);
    }
    count += 1;
  }
  return count;
}

// File name part of a path without folder and extension; both separators count, since
// configuration values may hold either.
std::string screenshotBaseName(const char* diskPath) {
  // A null path counts as an empty one and ends as "blank".
  std::string name = diskPath != nullptr ? diskPath : "";
  const size_t separator = name.find_last_of("/\\");
  if (separator != std::string::npos) name.erase(0, separator + 1);
  // The folder is already gone, so a dot in a folder name cannot be taken for the extension. Only
  // the last dot counts: "disks/Game.v1.st" gives "Game.v1", and ".st" leaves nothing and gives
  // "blank".
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name.empty() ? "blank" : name;
}

void putU16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// The 54 bytes of file and info header. Rows of 400 or 800 pixels need no padding; no
// resolution is stated.
void bmpHeader(uint8_t* header, uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t dataOffset) {
  videoBmpHeader(header, width, height, bitsPerPixel, dataOffset, width * height * (bitsPerPixel / 8), 0);
}

bool writeAll(std::FILE* stream, const void* bytes, size_t count) {
  return std::fwrite(bytes, 1, count, stream) == count;
}

// Picture row r of the file (rows doubled in wide mode) maps to capture row r / repeat.
int32_t captureRowRepeat() { return g_screenCapture.wide != 0 ? 2 : 1; }

}  // namespace

void screenCaptureInit() { captureClear(); }

// captureClear alone keeps the vectors' memory; shrink_to_fit asks for its release.
void screenCaptureDestroy() {
  captureClear();
  g_screenCapture.grab555.shrink_to_fit();
  g_screenCapture.image444.shrink_to_fit();
  g_screenCapture.indexed.shrink_to_fit();
}

bool screenCaptureGrab() {
  captureClear();
  // The frame kind is stored with the capture, so later conversions match the buffers even if
  // g_bWideFrame has changed since.
  g_screenCapture.wide = g_bWideFrame != 0 ? 1 : 0;
  g_screenCapture.width = g_screenCapture.wide != 0 ? 800 : 400;
  g_screenCapture.height = kCaptureHeight;
  const size_t pixels = static_cast<size_t>(g_screenCapture.width) * kCaptureHeight;
  // A frame that cannot be locked leaves a black capture.
  g_screenCapture.grab555.assign(pixels, 0);
  // The steps below write through plain pointers, so both buffers need their full size before
  // them.
  g_screenCapture.image444.assign(pixels, 0);
  captureReadFrame();
  screenCaptureTo444();
  g_screenCapture.colourCount = screenCaptureBuildPalette();
  // Exactly 256 colours still fit, as indices 0 to 255 fill a byte.
  if (g_screenCapture.colourCount <= 256) {
    g_screenCapture.hasIndexed = true;
    g_screenCapture.indexed.resize(pixels);
    for (size_t i = 0; i < pixels; i += 1) {
      // Every pixel finds its slot filled, because the palette was built from this same picture.
      g_screenCapture.indexed[i] = g_screenCapture.colourMap[g_screenCapture.image444[i] & 0xFFF].index;
    }
  }
  return true;
}

bool screenCaptureHasGrab() { return !g_screenCapture.grab555.empty(); }

void screenCaptureThumbnail(uint8_t* destination) {
  if (!screenCaptureHasGrab()) {
    std::memset(destination, 0, kThumbnailBytes);
    return;
  }
  // Both frame kinds end 400 pixels wide: a wide row gives pixels 0, 2, up to 798.
  const int32_t step = g_screenCapture.wide != 0 ? 2 : 1;
  for (int32_t row = 0; row < kCaptureHeight; row += 1) {
    const uint16_t* in = g_screenCapture.grab555.data() + static_cast<size_t>(row) * g_screenCapture.width;
    // Writing byte by byte fixes the low byte first on any host and asks no alignment of
    // destination.
    for (int32_t x = 0; x < kThumbnailWidth; x += 1) putU16(destination + (row * kThumbnailWidth + x) * 2, in[x * step]);
  }
}

void screenCaptureToRgb24(uint8_t* destination) {
  if (!screenCaptureHasGrab()) {
    std::memset(destination, 0, kCaptureRgb24Bytes);
    return;
  }
  const int32_t step = g_screenCapture.wide != 0 ? 2 : 1;
  uint8_t* out = destination;
  for (int32_t row = 0; row < kCaptureHeight; row += 1) {
    const uint16_t* in = g_screenCapture.grab555.data() + static_cast<size_t>(row) * g_screenCapture.width;
    for (int32_t x = 0; x < kThumbnailWidth; x += 1) {
      // Reducing to 4:4:4 first gives the same colour steps as the 24-bit BMP; a full component
      // comes out as 15 x 16 = 240.
      const uint16_t colour = rgb555To444(in[x * step]);
      *out++ = static_cast<uint8_t>((colour & 0xF) * 16);
      *out++ = static_cast<uint8_t>(((colour >> 4) & 0xF) * 16);
      *out++ = static_cast<uint8_t>(((colour >> 8) & 0xF) * 16);
    }
  }
}

std::string screenshotFindFreeName(const char* diskPath, const char* extension) {
  return dataFolderFreeName("shot/" + screenshotBaseName(diskPath) + "_", std::string(".") + extension);
}

// Writes header, colour table (indexed only) and rows in file order, stopping at the first short
// write. The stream may then hold a partial picture, which is left to the caller.
bool screenshotWriteBmp(std::FILE* stream) {
  if (stream == nullptr || !screenCaptureHasGrab()) return false;
  const int32_t repeat = captureRowRepeat();
  const uint32_t width = static_cast<uint32_t>(g_screenCapture.width);
  const uint32_t height = static_cast<uint32_t>(kCaptureHeight * repeat);
  const bool indexed = g_screenCapture.hasIndexed;
  uint8_t header[54];
  // The pixels start at 54 for 24-bit files and at 54 + 256 x 4 = 1078 behind a colour table.
  bmpHeader(header, width, height, indexed ? 8 : 24, indexed ? 1078 : 54);
  if (!writeAll(stream, header, sizeof header)) return false;
  std::vector<uint8_t> row;
  if (indexed) {
    uint8_t table[1024];
    for (int32_t i = 0; i < 256; i += 1) {
      // A BMP table entry is blue, green, red and a zero byte, while palette holds red first.
      table[i * 4] = g_screenCapture.palette[i * 3 + 2];
      table[i * 4 + 1] = g_screenCapture.palette[i * 3 + 1];
      table[i * 4 + 2] = g_screenCapture.palette[i * 3];
      table[i * 4 + 3] = 0;
    }
    if (!writeAll(stream, table, sizeof table)) return false;
  }
  row.resize(width * (indexed ? 1 : 3));
  // BMP stores the bottom row first, and image444 and indexed are top-down, hence the countdown.
  // In a wide capture file rows 599 and 598 both come from capture row 299.
  for (int32_t fileRow = static_cast<int32_t>(height) - 1; fileRow >= 0; fileRow -= 1) {
    const size_t first = static_cast<size_t>(fileRow / repeat) * width;
    for (uint32_t x = 0; x < width; x += 1) {
      if (indexed) {
        row[x] = g_screenCapture.indexed[first + x];
        continue;
      }
      const uint16_t colour = g_screenCapture.image444[first + x];
      row[x * 3] = static_cast<uint8_t>((colour & 0xF) * 16);
      row[x * 3 + 1] = static_cast<uint8_t>(((colour >> 4) & 0xF) * 16);
      row[x * 3 + 2] = static_cast<uint8_t>(((colour >> 8) & 0xF) * 16);
    }
    if (!writeAll(stream, row.data(), row.size())) return false;
  }
  return true;
}

bool screenshotWriteGif(std::FILE* stream) {
  if (stream == nullptr || !g_screenCapture.hasIndexed) return false;
  if (g_screenCapture.wide == 0) {
    return gifWrite(stream, static_cast<uint16_t>(g_screenCapture.width), kCaptureHeight, g_screenCapture.indexed.data(),
                    g_screenCapture.palette) == 1;
  }
  const size_t width = static_cast<size_t>(g_screenCapture.width);
  // A wide capture has twice the pixels across, so each row is written twice to keep the
  // proportions, giving 800 x 600 or 480000 bytes.
  std::vector<uint8_t> doubled(width * kCaptureHeight * 2);
  for (size_t row = 0; row < kCaptureHeight * 2; row += 1) {
    std::memcpy(doubled.data() + row * width, g_screenCapture.indexed.data() + (row / 2) * width, width);
  }
  return gifWrite(stream, static_cast<uint16_t>(width), kCaptureHeight * 2, doubled.data(), g_screenCapture.palette) == 1;
}

bool screenshotSave(const char** fileName, bool preferGif, std::string* reason) {
  // Too many colours for a GIF quietly turn the request into a BMP, and the extension follows this
  // choice.
  const bool gif = preferGif && g_screenCapture.colourCount <= 256 && g_screenCapture.hasIndexed;
  s_screenshotName = screenshotFindFreeName(DriveA, gif ? "gif" : "bmp");
  if (fileName != nullptr) *fileName = s_screenshotName.c_str();
  // This text stays when the first test below fails, because the file writer is then not called.
  std::string why = "no screen was grabbed";
  const bool written =
      screenCaptureHasGrab() &&
      hostFileWriteWith(s_screenshotName.c_str(),
                        [gif](std::FILE* file) { return gif ? screenshotWriteGif(file) : screenshotWriteBmp(file); }, why);
  if (!written && reason != nullptr) *reason = why;
  return written;
}
