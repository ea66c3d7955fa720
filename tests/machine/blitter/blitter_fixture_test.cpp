// The Blitter fixture ROM on the whole machine: on an STE it starts blits by register writes and
// times them with MFP Timer A; on an ST the Blitter page raises a bus error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "machine/blitter.h"
#include "machine/machine.h"
#include "video/shifter.h"
#include "video/video_tables.h"

namespace {

constexpr uint32_t kSource = 0x10000;
constexpr uint32_t kDest = 0x20000;
constexpr uint32_t kResult = 0x600;
// One Timer A count at prescaler 200, in CPU cycles.
constexpr double kCyclesPerCount = 200.0 * 8021248.0 / 2457600.0;

uint32_t ramWord(uint32_t address) {
  uint16_t word;
  std::memcpy(&word, g_ramBase + address, 2);
  return word;
}

uint32_t ramLong(uint32_t address) { return (ramWord(address) << 16) | ramWord(address + 2); }

class BlitterFixture : public ::testing::Test {
 protected:
  void boot(uint32_t machineType) {
    m_block.assign(kEmuMemorySize, 0);
    g_emuMemory = m_block.data();
    memoryInitRegionLists();
    memorySetRamSize(2);
    static bool tablesBuilt = false;
    if (!tablesBuilt) {
      cpuBuildOpcodeTable();
      videoBuildColourTable();
      videoBuildPlanarTables();
      tablesBuilt = true;
    }
    videoResetLineWindows();
    videoRestartEventLog();
    videoCloseEventLog();
    g_machineType = machineType;
    std::string rom = std::string(KALMO_BINARY_DIR) + "/tests/machine/blitter/blitter_fixture.bin";
    char error[256] = {};
    ASSERT_GT(memoryLoadTosImage(rom.c_str(), error, sizeof error), 0) << error;
    ASSERT_TRUE(machineReset(true));
    for (int frame = 0; frame < 3; ++frame) {
      ASSERT_EQ(machineRunFrame(), kCpuResultNormal) << "frame " << frame;
    }
  }
  // Runs frames until the word at address holds value; answers the frames run, or -1.
  static int framesUntil(uint32_t address, uint32_t value, int limit) {
    for (int frame = 1; frame <= limit; ++frame) {
      if (machineRunFrame() != kCpuResultNormal) return -1;
      if (ramWord(address) == value) return frame;
    }
    return -1;
  }
  void TearDown() override {
    g_machineType = 0;
    g_romStart = kRomDefaultStart;
  }

  std::vector<uint8_t> m_block;
};

TEST_F(BlitterFixture, SteBlitCopiesAndTakesItsTime) {
  boot(1);
  ASSERT_EQ(ramWord(kResult + 0x14), 0x600Du) << "the program did not finish";
  EXPECT_EQ(ramWord(kResult + 0x16), 0u) << "unexpected bus error";
  for (uint32_t i = 0; i < 4000; ++i) {
    ASSERT_EQ(ramWord(kDest + 2 * i), (1 + 3 * i) & 0xFFFF) << "word " << i;
  }
  EXPECT_EQ(ramWord(kDest + 8000), 0u);
  // Registers after the blit: BUSY clear, the halftone line number stepped once for each of the
  // 200 lines from 0, Y count 0, addresses after the last Y increments.
  EXPECT_EQ(ramWord(kResult + 0x08), 200u % 16);
  EXPECT_EQ(ramWord(kResult + 0x0A), 0u);
  EXPECT_EQ(ramLong(kResult + 0x0C), kSource + 8000);
  EXPECT_EQ(ramLong(kResult + 0x10), kDest + 8000);
  // Timer counts across each blit: the empty blit costs 8 cycles, the copy 32008.
  int32_t emptyCounts = static_cast<int32_t>(ramWord(kResult + 0x00)) - static_cast<int32_t>(ramWord(kResult + 0x02));
  int32_t copyCounts = static_cast<int32_t>(ramWord(kResult + 0x04)) - static_cast<int32_t>(ramWord(kResult + 0x06));
  RecordProperty("timer_counts_empty_blit", emptyCounts);
  RecordProperty("timer_counts_copy_blit", copyCounts);
  EXPECT_GE(emptyCounts, 0);
  EXPECT_LE(emptyCounts, 1);
  const int32_t expected = static_cast<int32_t>(32008 / kCyclesPerCount);  // 49
  EXPECT_GE(copyCounts, expected - 1);
  EXPECT_LE(copyCounts, expected + 1);
}

// A blit of 2621408 cycles (16.4 frames): the frames that pass while the CPU is held off the bus
// are run by the machine as they come, and the program continues after them.
TEST_F(BlitterFixture, BlitLongerThanAFrame) {
  boot(1);
  ASSERT_EQ(ramWord(kResult + 0x14), 0x600Du);
  int frames = framesUntil(kResult + 0x18, 0x600D, 40);
  RecordProperty("frames_until_long_blit_done", frames);
  EXPECT_GE(frames, 13);  // 16.4 frames from a start inside the first three
  EXPECT_LE(frames, 18);
  EXPECT_EQ(ramWord(0x100000), 0xFFFFu);
  EXPECT_EQ(ramWord(0x100000 + 2 * (655350 - 1)), 0xFFFFu);
  EXPECT_EQ(ramWord(0x100000 + 2 * 655350), 0u);
}

TEST_F(BlitterFixture, StBlitterPageRaisesBusError) {
  boot(0);
  EXPECT_EQ(ramWord(kResult + 0x16), 0xBAD0u);
  EXPECT_EQ(ramWord(kResult + 0x14), 0u);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(ramWord(kDest + 2 * i), 0u);
  for (uint8_t b : g_blitterRegs) ASSERT_EQ(b, 0);
}

}  // namespace
