// The GIF writer: exact bytes of the smallest image, and images that drive the LZW coder into
// its long runs and its early clears, decoded by the tests' own reader (which also counts the
// codes between clears) and by Pillow.
#include <gtest/gtest.h>

#include <cstdio>

#include "outside_readers.h"
#include "gif_test_reader.h"
#include "snapshot/gif_writer.h"

namespace {

Bytes encode(uint16_t width, uint16_t height, const Bytes& pixels, const uint8_t* palette = nullptr) {
  std::FILE* file = std::tmpfile();
  EXPECT_EQ(gifWrite(file, width, height, pixels.data(), palette), 1);
  const long size = std::ftell(file);
  std::rewind(file);
  Bytes bytes(static_cast<size_t>(size));
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

uint8_t nextNoise(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return static_cast<uint8_t>(seed >> 16);
}

// noise random pixels, then a random pattern of patternLength pixels repeated to the end: the
// noise spends codes on short strings, the pattern grows long strings that fill the string pool.
Bytes noiseThenPattern(size_t noise, size_t patternLength, size_t total) {
  uint32_t seed = 1;
  Bytes pixels;
  for (size_t i = 0; i < noise; i += 1) pixels.push_back(nextNoise(seed));
  Bytes pattern;
  for (size_t i = 0; i < patternLength; i += 1) pattern.push_back(nextNoise(seed));
  while (pixels.size() < total) pixels.push_back(pattern[(pixels.size() - noise) % patternLength]);
  return pixels;
}

// Pillow reads the file back to the same grey-ramp pixels.
void expectPillowReads(const Bytes& file, uint16_t width, uint16_t height, const Bytes& pixels) {
  if (!pillowAvailable()) {
    std::printf("Pillow (python3-pil) is not installed: the outside check is skipped\n");
    return;
  }
  RecorderScratch scratch;
  writeBytes(scratch.path("image.gif"), file);
  const OutsideImage image = pillowRead(scratch.path("image.gif"));
  ASSERT_TRUE(image.ok) << image.output;
  EXPECT_EQ(image.format, "GIF");
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  ASSERT_EQ(image.rgb.size(), pixels.size() * 3);
  for (size_t i = 0; i < pixels.size(); i += 1) {
    ASSERT_EQ(image.rgb[i * 3], pixels[i]) << "pixel " << i;
  }
}

TEST(GifWriter, OnePixelImageHasTheExactBytes) {
  const Bytes file = encode(1, 1, {5});
  Bytes expected = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0xF7, 0, 0};
  for (int i = 0; i < 256; i += 1) expected.insert(expected.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
  expected.insert(expected.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 8});
  expected.insert(expected.end(), {0x04, 0x00, 0x0B, 0x04, 0x04, 0x00, 0x3B});
  EXPECT_EQ(file, expected);
}

TEST(GifWriter, PaletteIsTheGlobalColourTable) {
  uint8_t palette[768];
  for (int i = 0; i < 768; i += 1) palette[i] = static_cast<uint8_t>(255 - i % 256);
  const Bytes file = encode(2, 1, {0, 1}, palette);
  EXPECT_TRUE(std::equal(palette, palette + 768, file.begin() + 13));
}

TEST(GifWriter, NoStreamWritesNothing) { EXPECT_EQ(gifWrite(nullptr, 1, 1, reinterpret_cast<const uint8_t*>("x"), nullptr), 0); }

// The early clears after 766 and 1790 codes: the pixel's own code written before the clear
// is the decoder's 767th (1791st) entry and widens its codes to 11 (12) bits, so the coder must
// write the clear code that wide too. (A clear after 254 codes cannot happen: 254 codes add at
// most about 13000 bytes of strings to the 15379 that the pool limit needs.)
TEST(GifWriter, ForcedClearsAtACodeWidthChangeDecode) {
  struct Case {
    size_t noise;
    size_t pattern;
    uint32_t codesBeforeClear;  // the coder's codes and its pixel code before the clear
  };
  const Case cases[] = {{76, 20, 767}, {85, 200, 1791}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codesBeforeClear);
    const Bytes pixels = noiseThenPattern(c.noise, c.pattern, 200 * 100);
    const Bytes file = encode(200, 100, pixels);
    const GifTestImage image = gifTestRead(file);
    ASSERT_TRUE(image.ok) << image.error;
    ASSERT_FALSE(image.codesBeforeClear.empty());
    EXPECT_EQ(image.codesBeforeClear[0], c.codesBeforeClear);
    EXPECT_EQ(image.pixels, pixels);
    expectPillowReads(file, 200, 100, pixels);
  }
}

TEST(GifWriter, OneColourGrowsRunsUpTo96PixelsAndRepeatsThem) {
  const Bytes pixels(96 * 97 / 2 + 96 * 20, 7);
  const Bytes file = encode(static_cast<uint16_t>(pixels.size()), 1, pixels);
  const GifTestImage image = gifTestRead(file);
  ASSERT_TRUE(image.ok) << image.error;
  EXPECT_EQ(image.pixels, pixels);
  // clear, 7, then one new code per run of 2 ... 96 pixels, then the 96-pixel code 20 times.
  ASSERT_EQ(image.codes.size(), 1u + 96 + 20 + 1);
  EXPECT_EQ(image.codes[1], 7);
  for (size_t k = 2; k <= 96; k += 1) EXPECT_EQ(image.codes[k], 258 + (k - 2)) << k;
  for (size_t k = 97; k < 97 + 20; k += 1) EXPECT_EQ(image.codes[k], 258 + 94) << k;
  EXPECT_TRUE(image.codesBeforeClear.empty());
}

TEST(GifWriter, NoiseReachesAClearAndGoesOnWithNineBitCodes) {
  Bytes pixels(400 * 300);
  uint32_t seed = 99;
  for (uint8_t& pixel : pixels) pixel = nextNoise(seed);
  const Bytes file = encode(400, 300, pixels);
  const GifTestImage image = gifTestRead(file);
  ASSERT_TRUE(image.ok) << image.error;
  ASSERT_GE(image.codesBeforeClear.size(), 2u);
  // Noise adds one short string per code: the code limit or the hash limit acts first.
  EXPECT_LE(image.codesBeforeClear[0], 4093u - 257u + 1u);
  EXPECT_EQ(image.pixels, pixels);
  expectPillowReads(file, 400, 300, pixels);
}

TEST(GifWriter, LastPixelCompletingAClearEndsWithPixelClearAndEnd) {
  // The pixels up to the first forced clear of the 766-code image.
  const Bytes longer = noiseThenPattern(76, 20, 200 * 100);
  const GifTestImage full = gifTestRead(encode(200, 100, longer));
  ASSERT_TRUE(full.ok) << full.error;
  ASSERT_FALSE(full.pixelsAtClear.empty());
  const Bytes prefix(longer.begin(), longer.begin() + static_cast<long>(full.pixelsAtClear[0]));
  const GifTestImage image = gifTestRead(encode(static_cast<uint16_t>(prefix.size()), 1, prefix));
  ASSERT_TRUE(image.ok) << image.error;
  const size_t n = image.codes.size();
  EXPECT_EQ(image.codes[n - 3], prefix.back());
  EXPECT_EQ(image.codes[n - 2], 256);
  EXPECT_EQ(image.codes[n - 1], 257);
  EXPECT_EQ(image.codesBeforeEnd, 0u);
  EXPECT_EQ(image.pixels, prefix);
}

}  // namespace
