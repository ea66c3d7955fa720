/*
 * Turns an RGB565 picture in memory into an uncompressed 24-bit BMP. The writer checks the size,
 * has the header builder fill 54 bytes, then hands the host file writer a callback that emits
 * header and rows. Pixels are converted one row at a time, so no second full picture is held.
 */
#include "video/frame_bmp.h"

#include "platform/host_file.h"

#include <cstdio>
#include <vector>

namespace {

// Stores byte by byte, low byte first as BMP requires, so neither host byte order nor the header's
// unaligned offsets matter.
void putU16(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

void putU32(uint8_t* out, uint32_t value) {
  putU16(out, value & 0xFFFF);
  putU16(out + 2, value >> 16);
}

// Keeps the 32-bit sizes from overflowing: 16384 x 16384 at 3 bytes is 805306368.
constexpr int32_t kMaxSide = 16384;

}  // namespace

void videoBmpHeader(uint8_t* header, uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t dataOffset,
                    uint32_t imageBytes, uint32_t pixelsPerMetre) {
  // Fields not set below rely on this zero, among them compression, where 0 means uncompressed.
  for (int32_t i = 0; i < 54; ++i) header[i] = 0;
  header[0] = 'B';
  header[1] = 'M';
  putU32(header + 2, dataOffset + imageBytes);  // file size
  putU32(header + 10, dataOffset);              // pixel data offset
  putU32(header + 14, 40);                      // BITMAPINFOHEADER size
  putU32(header + 18, width);
  putU32(header + 22, height);  // positive: bottom-up rows
  putU16(header + 26, 1);       // planes
  putU16(header + 28, bitsPerPixel);
  putU32(header + 34, imageBytes);
  putU32(header + 38, pixelsPerMetre);
  putU32(header + 42, pixelsPerMetre);
}

bool videoWriteBmp(const char* path, const uint16_t* pixels, int32_t width, int32_t height, int32_t pitchBytes,
                   std::string* reason) {
  std::string why = "the picture size cannot be written";
  if (path == nullptr || pixels == nullptr || width <= 0 || height <= 0 || width > kMaxSide ||
      height > kMaxSide || pitchBytes < width * 2 || (pitchBytes & 1) != 0) {
    if (reason != nullptr) *reason = why;
    return false;
  }
  // BMP rows are padded to a multiple of 4 bytes: width 801 gives 2403, rounded up to 2404. The
  // padding stays zero because the pixel loop never reaches it.
  const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(height);
  uint8_t header[54];
  videoBmpHeader(header, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 24, 54, imageBytes,
                 2835);  // 72 dpi
  const auto fill = [&](std::FILE* file) {
    bool ok = std::fwrite(header, sizeof header, 1, file) == 1;
    std::vector<uint8_t> row(rowBytes, 0);
    const int32_t pitchPixels = pitchBytes / 2;
    // Last picture row first, matching the positive height; a failed write ends the loop.
    for (int32_t y = height - 1; ok && y >= 0; --y) {
      const uint16_t* source = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitchPixels);
      for (int32_t x = 0; x < width; ++x) {
        uint32_t pixel = source[x];
        uint32_t red = (pixel >> 11) & 31;
        uint32_t green = (pixel >> 5) & 63;
        uint32_t blue = pixel & 31;
        // Repeating the top bits below stretches to the full range: 31 becomes 248 | 7 = 255, and
        // 0 stays 0.
        row[3 * x + 0] = static_cast<uint8_t>((blue << 3) | (blue >> 2));
        row[3 * x + 1] = static_cast<uint8_t>((green << 2) | (green >> 4));
        row[3 * x + 2] = static_cast<uint8_t>((red << 3) | (red >> 2));
      }
      ok = std::fwrite(row.data(), rowBytes, 1, file) == 1;
    }
    return ok;
  };
  const bool written = hostFileWriteWith(path, fill, why);
  if (!written && reason != nullptr) *reason = why;
  return written;
}
