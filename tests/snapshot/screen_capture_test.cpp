// Screen capture over the headless display: pictures painted into the host frame are grabbed,
// counted, written as GIF and BMP screenshots under their names, read back by Pillow, and turned
// into the snapshot thumbnail and the movie frame.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "frontend/config.h"
#include "host/host.h"
#include "outside_readers.h"
#include "tools/headless/headless_machine.h"
#include "snapshot/screen_capture.h"
#include "video/renderer.h"

namespace {

uint16_t rgb565(uint32_t red4, uint32_t green4, uint32_t blue4) {
  return static_cast<uint16_t>(((red4 << 1) << 11) | ((green4 << 2) << 5) | (blue4 << 1));
}

uint32_t readU32(const Bytes& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

class ScreenCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(headlessStartDisplay(error)) << error;
    g_bWideFrame = 0;
    DriveA[0] = 0;
    std::filesystem::create_directory("shot");
  }
  void TearDown() override {
    screenCaptureDestroy();
    g_bWideFrame = 0;
    DriveA[0] = 0;
    headlessStopDisplay();
  }
  // Paints every emulated line (300 of 800 host pixels) with colour(x, line).
  void paint(const std::function<uint16_t(int32_t, int32_t)>& colour) {
    int32_t pitch = 0;
    uint16_t* pixels = d3dLockFrameForWrite(&pitch);
    ASSERT_NE(pixels, nullptr);
    for (int32_t line = 0; line < 300; line += 1) {
      for (int32_t x = 0; x < 800; x += 1) pixels[static_cast<ptrdiff_t>(line) * pitch + x] = colour(x, line);
    }
    d3dUnlockFrame();
  }
  RecorderScratch scratch;
};

// Sixteen bars of 4:4:4 colours (c, 15 - c, c / 2), each 50 host pixels (25 captured) wide.
uint16_t sixteenBars(int32_t x, int32_t) {
  const uint32_t c = static_cast<uint32_t>(x / 50);
  return rgb565(c, 15 - c, c / 2);
}

TEST_F(ScreenCaptureTest, SixteenColoursMakeAnIndexedGifThatPillowReads) {
  paint(sixteenBars);
  ASSERT_TRUE(screenCaptureGrab());
  EXPECT_EQ(g_screenCapture.width, 400);
  EXPECT_EQ(g_screenCapture.height, 300);
  EXPECT_EQ(g_screenCapture.colourCount, 16);
  ASSERT_TRUE(g_screenCapture.hasIndexed);
  const char* name = nullptr;
  ASSERT_TRUE(screenshotSave(&name, true));
  EXPECT_STREQ(name, "shot/blank_000.gif");
  ASSERT_TRUE(screenshotSave(&name, true));
  EXPECT_STREQ(name, "shot/blank_001.gif");

  const Bytes file = readBytes("shot/blank_000.gif");
  // The palette in order of first appearance, components c x 16 + 15; the unused entries zero.
  for (uint32_t c = 0; c < 16; c += 1) {
    EXPECT_EQ(file[13 + c * 3], c * 16 + 15);
    EXPECT_EQ(file[13 + c * 3 + 1], (15 - c) * 16 + 15);
    EXPECT_EQ(file[13 + c * 3 + 2], (c / 2) * 16 + 15);
  }
  for (size_t i = 16 * 3; i < 768; i += 1) ASSERT_EQ(file[13 + i], 0) << i;
  if (!pillowAvailable()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  const OutsideImage image = pillowRead(scratch.path("shot/blank_000.gif"));
  ASSERT_TRUE(image.ok) << image.output;
  ASSERT_EQ(image.width, 400);
  ASSERT_EQ(image.height, 300);
  for (int32_t x = 0; x < 400; x += 1) {
    const uint32_t c = static_cast<uint32_t>(x / 25);
    const size_t at = (static_cast<size_t>(299) * 400 + x) * 3;
    ASSERT_EQ(image.rgb[at], c * 16 + 15) << x;
    ASSERT_EQ(image.rgb[at + 1], (15 - c) * 16 + 15) << x;
  }
}

TEST_F(ScreenCaptureTest, MoreThan256ColoursMakeA24BitBmpEvenWhenGifIsPreferred) {
  // 257 colours: 256 in the first 256 captured pixels of line 0, white everywhere else.
  paint([](int32_t x, int32_t line) {
    if (line == 0 && x % 2 == 0 && x / 2 < 256) return rgb565(static_cast<uint32_t>(x / 2) >> 4, static_cast<uint32_t>(x / 2) & 15, 3);
    return rgb565(15, 15, 15);
  });
  screenCaptureGrab();
  EXPECT_EQ(g_screenCapture.colourCount, 257);
  EXPECT_FALSE(g_screenCapture.hasIndexed);
  const char* name = nullptr;
  ASSERT_TRUE(screenshotSave(&name, true));
  EXPECT_STREQ(name, "shot/blank_000.bmp");
  const Bytes file = readBytes(name);
  ASSERT_EQ(file.size(), 400u * 300 * 3 + 54);
  const Bytes header(file.begin(), file.begin() + 54);
  Bytes expected = {'B', 'M'};
  for (uint32_t value : {400u * 300 * 3 + 54, 0u, 54u, 40u, 400u, 300u}) {
    for (int b = 0; b < 4; b += 1) expected.push_back(static_cast<uint8_t>(value >> (8 * b)));
  }
  expected.insert(expected.end(), {1, 0, 24, 0, 0, 0, 0, 0});
  for (int b = 0; b < 4; b += 1) expected.push_back(static_cast<uint8_t>((400u * 300 * 3) >> (8 * b)));
  expected.resize(54, 0);
  EXPECT_EQ(header, expected);
  // The first stored row is the bottom one: white as c x 16 = 240.
  EXPECT_EQ(file[54], 240);
  EXPECT_EQ(file[55], 240);
  EXPECT_EQ(file[56], 240);
  if (!pillowAvailable()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  const OutsideImage image = pillowRead(scratch.path(name));
  ASSERT_TRUE(image.ok) << image.output;
  EXPECT_EQ(image.format, "BMP");
  EXPECT_EQ(image.mode, "RGB");
  ASSERT_EQ(image.width, 400);
  // Top row, pixel 17: colour 17 = (1, 1, 3).
  EXPECT_EQ(image.rgb[17 * 3], 16);
  EXPECT_EQ(image.rgb[17 * 3 + 1], 16);
  EXPECT_EQ(image.rgb[17 * 3 + 2], 48);
}

TEST_F(ScreenCaptureTest, EightBitBmpHasThePaletteAndIndexRowsFromTheBottom) {
  paint([](int32_t, int32_t line) { return line < 150 ? rgb565(15, 15, 15) : rgb565(0, 0, 8); });
  screenCaptureGrab();
  EXPECT_EQ(g_screenCapture.colourCount, 2);
  const char* name = nullptr;
  ASSERT_TRUE(screenshotSave(&name, false));
  EXPECT_STREQ(name, "shot/blank_000.bmp");
  const Bytes file = readBytes(name);
  ASSERT_EQ(file.size(), 400u * 300 + 1078);
  EXPECT_EQ(readU32(file, 2), 400u * 300 + 1078);
  EXPECT_EQ(readU32(file, 10), 1078u);
  EXPECT_EQ(file[28], 8);
  EXPECT_EQ(readU32(file, 34), 400u * 300);
  // Entry 0 white (255), entry 1 dark blue; blue, green, red, 0.
  const Bytes palette(file.begin() + 54, file.begin() + 62);
  EXPECT_EQ(palette, (Bytes{255, 255, 255, 0, 8 * 16 + 15, 15, 15, 0}));
  EXPECT_EQ(file[1078], 1);                // bottom row: the blue half
  EXPECT_EQ(file[1078 + 400 * 299], 0);    // top row: white
  if (!pillowAvailable()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  const OutsideImage image = pillowRead(scratch.path(name));
  ASSERT_TRUE(image.ok) << image.output;
  EXPECT_EQ(image.mode, "P");
  EXPECT_EQ(image.rgb[0], 255);
  EXPECT_EQ(image.rgb[(299 * 400) * 3 + 2], 8 * 16 + 15);
}

TEST_F(ScreenCaptureTest, ColoursDifferingOnlyInTheLowestBitCountOnce) {
  paint([](int32_t x, int32_t) { return static_cast<uint16_t>(rgb565(9, 4, 2) | (x % 4 == 0 ? 0x0801 : 0)); });
  screenCaptureGrab();
  EXPECT_EQ(g_screenCapture.colourCount, 1);
}

TEST_F(ScreenCaptureTest, NamesComeFromTheDiskImageAndSkipExistingFiles) {
  paint(sixteenBars);
  screenCaptureGrab();
  struct Case {
    const char* drive;
    const char* first;
  };
  const Case cases[] = {
      {"", "shot/blank_000.gif"},
      {"/disks/Game.st", "shot/Game_000.gif"},
      {"C:\\ST\\Demo.msa", "shot/Demo_000.gif"},
      {"archives/pack.zip\\inner/Intro.st", "shot/Intro_000.gif"},
  };
  for (const Case& c : cases) {
    std::snprintf(DriveA, kConfigTextSize, "%s", c.drive);
    EXPECT_EQ(screenshotFindFreeName(DriveA, "gif"), c.first) << c.drive;
  }
  std::snprintf(DriveA, kConfigTextSize, "%s", "/disks/Game.st");
  writeBytes("shot/Game_000.gif", {1});
  const char* name = nullptr;
  ASSERT_TRUE(screenshotSave(&name, true));
  EXPECT_STREQ(name, "shot/Game_001.gif");
}

TEST_F(ScreenCaptureTest, WideFrameWritesDoubledRowsAndHalvesThumbnailAndMovieFrame) {
  // Medium resolution: every host pixel counts; odd pixels red, even ones green.
  paint([](int32_t x, int32_t line) { return line == 0 ? rgb565(15, 15, 15) : (x % 2 != 0 ? rgb565(15, 0, 0) : rgb565(0, 15, 0)); });
  g_bWideFrame = 1;
  screenCaptureGrab();
  EXPECT_EQ(g_screenCapture.width, 800);
  EXPECT_EQ(g_screenCapture.colourCount, 3);
  const char* name = nullptr;
  ASSERT_TRUE(screenshotSave(&name, false));
  const Bytes bmp = readBytes(name);
  EXPECT_EQ(readU32(bmp, 18), 800u);
  EXPECT_EQ(readU32(bmp, 22), 600u);
  ASSERT_EQ(bmp.size(), 800u * 600 + 1078);
  // The top picture row (white, index 0) fills the last two file rows.
  EXPECT_EQ(bmp[1078 + 800 * 599], 0);
  EXPECT_EQ(bmp[1078 + 800 * 598], 0);
  EXPECT_NE(bmp[1078 + 800 * 597 + 1], 0);

  Bytes thumbnail(kThumbnailBytes);
  screenCaptureThumbnail(thumbnail.data());
  // Bottom-up rows: the first pixel of the bottom row is host pixel 0 (green), the next host
  // pixel 2 (green again): every second pixel.
  const uint16_t green555 = static_cast<uint16_t>(thumbnail[0] | (thumbnail[1] << 8));
  EXPECT_EQ(green555, 0x03C0);  // green 30 of 31: the 4-bit 15 shifted up
  EXPECT_EQ(thumbnail[2] | (thumbnail[3] << 8), green555);
  Bytes frame(kCaptureRgb24Bytes);
  screenCaptureToRgb24(frame.data());
  EXPECT_EQ(frame[0], 0);    // blue
  EXPECT_EQ(frame[1], 240);  // green
  EXPECT_EQ(frame[2], 0);
  EXPECT_EQ(frame[3 * 400 * 299], 240);  // the top row last: white

  ASSERT_TRUE(screenshotSave(&name, true));
  if (!pillowAvailable()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  const OutsideImage image = pillowRead(scratch.path(name));
  ASSERT_TRUE(image.ok) << image.output;
  ASSERT_EQ(image.width, 800);
  ASSERT_EQ(image.height, 600);
  for (int32_t row = 0; row < 600; row += 2) {
    ASSERT_TRUE(std::equal(image.rgb.begin() + row * 2400, image.rgb.begin() + (row + 1) * 2400, image.rgb.begin() + (row + 1) * 2400))
        << row;
  }
}

TEST_F(ScreenCaptureTest, ThumbnailIsTheGrabBottomUpAndZerosWithoutACapture) {
  Bytes thumbnail(kThumbnailBytes, 0xAA);
  screenCaptureThumbnail(thumbnail.data());
  EXPECT_EQ(thumbnail, Bytes(kThumbnailBytes, 0));
  EXPECT_FALSE(screenCaptureHasGrab());
  const char* name = nullptr;
  EXPECT_FALSE(screenshotSave(&name, true));

  paint([](int32_t x, int32_t line) { return line == 0 && x == 0 ? rgb565(15, 0, 0) : rgb565(0, 0, 0); });
  screenCaptureGrab();
  screenCaptureThumbnail(thumbnail.data());
  // The top-left pixel is the first pixel of the last stored row.
  const size_t topLeft = static_cast<size_t>(299) * 400 * 2;
  EXPECT_EQ(thumbnail[topLeft] | (thumbnail[topLeft + 1] << 8), 0x7800);
  EXPECT_EQ(thumbnail[0] | (thumbnail[1] << 8), 0);
}

TEST_F(ScreenCaptureTest, PaletteEntriesOfAnEarlierCaptureAreCleared) {
  paint([](int32_t x, int32_t) { return rgb565(static_cast<uint32_t>(x / 4) % 16, static_cast<uint32_t>(x / 64), 5); });
  screenCaptureGrab();
  ASSERT_GT(g_screenCapture.colourCount, 100);
  paint([](int32_t x, int32_t) { return x < 400 ? rgb565(1, 2, 3) : rgb565(4, 5, 6); });
  screenCaptureGrab();
  ASSERT_EQ(g_screenCapture.colourCount, 2);
  for (size_t i = 6; i < sizeof g_screenCapture.palette; i += 1) ASSERT_EQ(g_screenCapture.palette[i], 0) << i;
}

TEST_F(ScreenCaptureTest, AFileThatCannotBeCreatedIsReported) {
  paint(sixteenBars);
  screenCaptureGrab();
  // The folder is made when missing; a file in its place cannot be made into one.
  std::filesystem::remove_all("shot");
  EXPECT_TRUE(std::ofstream("shot").good());
  const char* name = nullptr;
  EXPECT_FALSE(screenshotSave(&name, true));
  EXPECT_STREQ(name, "shot/blank_000.gif");
}

}  // namespace
