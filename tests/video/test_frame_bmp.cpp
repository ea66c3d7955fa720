/*
 * Writes small RGB565 images with videoWriteBmp into a scratch folder and reads the file back to
 * check its header fields, row order and pixel bytes, then checks that unusable arguments make the
 * call return false.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"
#include "video/frame_bmp.h"

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // A file that can't be opened gives an empty vector, so the caller's size check fails before any
  // byte is indexed.
  if (!file) return bytes;
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  return bytes;
}

uint32_t u32At(const std::vector<uint8_t>& b, size_t o) {
  // Little-endian. The top byte is widened to unsigned first, since a byte of 0x80 or more shifted
  // by 24 would overflow an int.
  return b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (static_cast<uint32_t>(b[o + 3]) << 24);
}

TEST(FrameBmp, WritesA24BitBottomUpImageFromRgb565) {
  // 3 x 2 pixels in rows 8 pixels apart: row 0 red, green, blue; row 1 white, black, grey.
  std::vector<uint16_t> pixels(16, 0x1234);
  const uint16_t row0[3] = {0xF800, 0x07E0, 0x001F};
  // Channels widen by repeating their top bits: in the grey 0x8410 the five-bit 10000 becomes 0x84
  // and the six-bit 100000 becomes 0x82.
  const uint16_t row1[3] = {0xFFFF, 0x0000, 0x8410};
  for (int x = 0; x < 3; ++x) {
    pixels[x] = row0[x];
    pixels[8 + x] = row1[x];
  }
  const TestScratchFolder folder("kalmo-frame-bmp");
  const std::string path = folder.file("video_bmp_test.bmp");
  // The pitch is in bytes: 16 bytes are the 8 pixels between row starts, so the filler in columns
  // 3-7 must not reach the file.
  ASSERT_TRUE(videoWriteBmp(path.c_str(), pixels.data(), 3, 2, 16));
  std::vector<uint8_t> file = readFile(path);
  const size_t rowBytes = 12;  // 9 bytes padded to 4
  ASSERT_EQ(file.size(), 54 + 2 * rowBytes);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(u32At(file, 2), file.size());
  EXPECT_EQ(u32At(file, 10), 54u);
  EXPECT_EQ(u32At(file, 18), 3u);
  EXPECT_EQ(u32At(file, 22), 2u);
  EXPECT_EQ(file[28], 24);
  // The first stored row is the bottom one (white, black, grey), pixels as blue, green, red.
  const uint8_t bottom[9] = {255, 255, 255, 0, 0, 0, 0x84, 0x82, 0x84};
  const uint8_t top[9] = {0, 0, 255, 0, 255, 0, 255, 0, 0};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(file[54 + i], bottom[i]) << i;
    EXPECT_EQ(file[54 + rowBytes + i], top[i]) << i;
  }
}

TEST(FrameBmp, RefusesUnusableSizes) {
  std::vector<uint16_t> pixels(64);
  const TestScratchFolder folder("kalmo-frame-bmp");
  const std::string path = folder.file("video_bmp_refused.bmp");
  EXPECT_FALSE(videoWriteBmp(path.c_str(), pixels.data(), 0, 2, 16));
  EXPECT_FALSE(videoWriteBmp(path.c_str(), pixels.data(), 8, 2, 8));  // pitch below the width
  EXPECT_FALSE(videoWriteBmp(path.c_str(), nullptr, 2, 2, 8));
  EXPECT_FALSE(videoWriteBmp("/nonexistent-dir/x.bmp", pixels.data(), 2, 2, 8));
}

}  // namespace
