#include <gtest/gtest.h>

#include "video/video_tables.h"
#include "video_test_support.h"

namespace {

struct ColourCase {
  uint32_t colourRegister;
  uint16_t rgb565;
};

// Table rows are the register as the CPU writes it; the table index is its bytes swapped.
TEST(VideoTables, ColourTableMapsRegistersToRgb565) {
  videoTestReset();
  const ColourCase cases[] = {
      {0x0777, 0xE71C},  // ST white
      {0x0FFF, 0xF79E},  // STE white
      {0x0700, 0xE000},  // ST red 7
      {0x0000, 0x0000},
      {0x000F, 0x001E},  // blue 15
      {0x0008, 0x0002},  // STE blue 1 (lowest intensity bit only)
      {0xF777, 0xE71C},  // bits 12-15 ignored
      {0x0070, 0x0700},  // ST green 7: top four of the six green bits
  };
  for (const ColourCase& c : cases) {
    uint32_t index = ((c.colourRegister & 0xFF) << 8) | (c.colourRegister >> 8);
    EXPECT_EQ(g_colourTable[index], c.rgb565) << std::hex << c.colourRegister;
  }
  // Every entry agrees with the per-gun computation.
  for (uint32_t reg = 0; reg < 0x10000; ++reg) {
    uint32_t index = ((reg & 0xFF) << 8) | (reg >> 8);
    ASSERT_EQ(g_colourTable[index], videoTestRgb565(reg)) << std::hex << reg;
  }
}

TEST(VideoTables, PlanarTablesPutTheLeftmostPixelInFieldZero) {
  videoTestReset();
  EXPECT_EQ(g_planarLowTable[0x80], 0x00000001u);
  EXPECT_EQ(g_planarLowTable[0x01], 0x10000000u);
  EXPECT_EQ(g_planarLowTable[0xFF], 0x11111111u);
  EXPECT_EQ(g_planarLowTable[0xA0], 0x00000101u);
  EXPECT_EQ(g_planarMediumTable[0][0x01], 0x4000u);
  EXPECT_EQ(g_planarMediumTable[1][0x01], 0x8000u);
  EXPECT_EQ(g_planarMediumTable[0][0x80], 0x0001u);
  EXPECT_EQ(g_planarMediumTable[1][0xC0], 0x000Au);
}

TEST(VideoTables, BlendHalvesEachFieldWithoutBorrowing) {
  // One line drawn into the buffer by hand, output through lineOutputBlend.
  GuardedFrame frame(800, 2);
  videoBeginLineOutput(reinterpret_cast<uint8_t*>(frame.origin()), frame.pitchBytes(), 0, 3);
  const uint32_t values[] = {0xFFFFFFFFu, 0xF800001Fu, 0x07E00821u, 0};
  for (int32_t slot = 0; slot < kLineSlots; ++slot) g_lineBuffer[slot] = values[slot % 4];
  g_lineOutput();
  const uint32_t halves[] = {0x7BEF7BEFu, 0x7800000Fu, 0x03E00000u, 0};
  for (int32_t slot = 0; slot < kLineSlots; ++slot) {
    ASSERT_EQ(frame.slot(slot, 0), values[slot % 4]);
    ASSERT_EQ(frame.slot(slot, 1), halves[slot % 4]) << slot;
  }
  EXPECT_TRUE(frame.guardsIntact());
}

}  // namespace
