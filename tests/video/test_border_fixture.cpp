// Runs the fixture ROMs on the whole machine and renders their frames: the border fixture opens
// the top and bottom borders, so the stripe pattern fills display lines 34-307 of the frame; the
// plain 60 Hz fixture shows its 200 lines from line 34 and none of the memory after them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "machine/machine.h"
#include "machine/mfp.h"
#include "video/renderer.h"
#include "video/shifter.h"
#include "video/video_tables.h"

namespace {

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;

uint16_t rgb565(uint32_t red, uint32_t green, uint32_t blue) {  // ST gun values 0-7
  return static_cast<uint16_t>((red * 2) << 12 | (green * 2) << 7 | (blue * 2) << 1);
}

uint32_t ramLong(uint32_t address) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < 4; ++i) value = (value << 8) | g_ramBase[(address + i) ^ 1];
  return value;
}

class BorderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_block.assign(kEmuMemorySize, 0);
    g_emuMemory = m_block.data();
    memoryInitRegionLists();
    memorySetRamSize(2);
    static bool opcodeTableBuilt = false;
    if (!opcodeTableBuilt) {
      cpuBuildOpcodeTable();
      opcodeTableBuilt = true;
    }
    videoBuildColourTable();
    videoBuildPlanarTables();
    videoResetLineWindows();
    videoRestartEventLog();
    videoCloseEventLog();
    g_machineType = 0;
    std::string rom = std::string(KALMO_BINARY_DIR) + "/tests/video/" + romFile();
    char error[256] = {};
    ASSERT_GT(memoryLoadTosImage(rom.c_str(), error, sizeof error), 0) << error;
    ASSERT_TRUE(machineReset(true));
  }

  virtual std::string romFile() const { return "border_fixture.bin"; }

  // Runs one frame through the main loop's steps, stopping just before its frame end, and
  // renders it as the frame end would.
  void runAndRenderFrame(std::vector<uint16_t>& pixels) {
    int32_t cycles = schedNextEvent();
    while (cycles != kSchedFrameDone) {
      if (cycles != 0) {
        ASSERT_EQ(cpuExecute(cycles), kCpuResultNormal);
      }
      mfpUpdateTimers(g_cpu.Odometer);
      if (g_cpu.Odometer >= kFrameCycles) break;
      cycles = schedNextEvent();
    }
    m_topOpen = g_bTopBorderOpen;
    m_bottomOpen = g_bBottomBorderOpen;
    m_bottomLine60Hz = g_bBottomLine60Hz;
    videoCloseEventLog();
    shifterRenderFrameMode(pixels.data(), g_screenCopy, kWidth * 2, 0, 0);
    ASSERT_EQ(schedNextEvent(), kSchedFrameDone);  // the frame end itself
  }

  std::vector<uint8_t> m_block;
  int32_t m_topOpen = 0;
  int32_t m_bottomOpen = 0;
  int32_t m_bottomLine60Hz = 0;
};

const uint16_t kBlue = rgb565(0, 0, 7);

// The stripe pattern on rows [firstRow, endRow) of the 300, 320 ST pixels wide from ST pixel 40;
// the border colour (blue) everywhere else.
void expectStripes(const std::vector<uint16_t>& pixels, int32_t firstRow, int32_t endRow) {
  const uint16_t stripes[4] = {rgb565(7, 0, 0), rgb565(7, 7, 7), kBlue, rgb565(0, 7, 0)};
  for (int32_t line = 0; line < 300; ++line) {
    const uint16_t* row = pixels.data() + static_cast<size_t>(2 * line) * kWidth;
    bool display = line >= firstRow && line < endRow;
    for (int32_t x = 0; x < kWidth; ++x) {
      int32_t pixel = x / 2 - 40;  // ST pixel of this host pixel
      uint16_t expected = (display && pixel >= 0 && pixel < 320) ? stripes[(pixel % 16) / 4] : kBlue;
      ASSERT_EQ(row[x], expected) << "line " << line << " x " << x;
    }
  }
}

TEST_F(BorderFixture, TopAndBottomBordersOpenAndThePatternFillsTheirLines) {
  // Every frame is rendered, as the frame end does: the palette set in the first frame reaches
  // the renderer through that frame's log.
  std::vector<uint16_t> pixels(kWidth * kHeight, 0x1234);
  for (int frame = 0; frame < 7; ++frame) {
    std::fill(pixels.begin(), pixels.end(), 0x1234);
    ASSERT_NO_FATAL_FAILURE(runAndRenderFrame(pixels));
  }
  ASSERT_EQ(ramLong(0x608), 0x600Du);
  ASSERT_GE(ramLong(0x604), 3u);
  EXPECT_EQ(m_topOpen, 1);
  EXPECT_EQ(m_bottomOpen, 1);

  // Display lines 13-286 of the 300 (frame lines 34-307); borders above and below.
  expectStripes(pixels, 13, 287);
}

class SixtyHzFixture : public BorderFixture {
 protected:
  std::string romFile() const override { return "sixty_hz_fixture.bin"; }
};

TEST_F(SixtyHzFixture, PlainSixtyHzScreenShowsItsTwoHundredLines) {
  std::vector<uint16_t> pixels(kWidth * kHeight, 0x1234);
  for (int frame = 0; frame < 5; ++frame) {
    std::fill(pixels.begin(), pixels.end(), 0x1234);
    ASSERT_NO_FATAL_FAILURE(runAndRenderFrame(pixels));
  }
  ASSERT_EQ(ramLong(0x608), 0x600Du);
  ASSERT_GE(ramLong(0x604), 3u);
  EXPECT_EQ(m_topOpen, 1) << "the display opens at line 34";
  EXPECT_EQ(m_bottomOpen, 0);
  EXPECT_EQ(m_bottomLine60Hz, 1) << "the display closes at the 60 Hz bottom line";
  EXPECT_EQ(g_ramBase[0x60C ^ 1], 200) << "Timer B counts the 200 displayed lines";
  // Display lines 13-212 of the 300 (frame lines 34-233); the red memory past the screen never
  // shows, the bottom border follows.
  expectStripes(pixels, 13, 213);
}

}  // namespace
