// The free TOS's boot date on an ST and an STE: the 256 KB image probes the clock chips of the
// Mega ST (0xFFFC21), of the TT and Falcon (0xFF8961) and an ICD clock on the hard disk bus;
// finding none, it sets the keyboard processor's clock to its own build date at the first boot
// and reads its date from there, as on a real ST. Each case runs in a process of its own (CTest
// runs every test alone), from the program-start state of a fresh machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/display.h"
#include "keyboard/hd6301.h"
#include "machine/machine.h"
#include "tools/headless/headless_machine.h"

namespace {

// The keyboard firmware's clock: six BCD bytes (year, month, day, hour, minute, second) in its
// RAM at 0xE0 (keyboard/firmware/ikbd.asm).
constexpr uint32_t kIkbdClock = 0xE0;
// TOS header: the build date in GEMDOS form (year - 1980 in bits 9-15, month 5-8, day 0-4).
constexpr size_t kTosHeaderDosDate = 0x1E;
// The boot screen with its boot time is up by frame 300.
constexpr int kBootScreenFrames = 400;

std::string tosImage() {
  const char* folder = std::getenv("KALMO_TOS_DIR");
  return (folder != nullptr ? std::string(folder) : std::string(KALMO_SOURCE_DIR) + "/../shared/tos") +
         "/etos256uk.img";
}

uint8_t bcd(uint32_t value) { return static_cast<uint8_t>((value / 10) << 4 | (value % 10)); }

class TosBootDate : public ::testing::TestWithParam<uint32_t> {};

TEST_P(TosBootDate, KeyboardClockHoldsTheOsDate) {
  const std::string rom = tosImage();
  if (!std::filesystem::exists(rom)) GTEST_SKIP() << "no free TOS image " << rom;
  std::ifstream in(rom, std::ios::binary);
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(image.size(), kTosHeaderDosDate + 1);
  const uint32_t dosDate = static_cast<uint32_t>(image[kTosHeaderDosDate] << 8 | image[kTosHeaderDosDate + 1]);
  const uint8_t expected[3] = {bcd((1980 + (dosDate >> 9)) % 100), bcd((dosDate >> 5) & 0x0F), bcd(dosDate & 0x1F)};

  std::string error;
  ASSERT_TRUE(headlessStartDisplay(error)) << error;
  HeadlessMachineConfig config;
  config.romPath = rom;
  config.machineType = GetParam();
  config.ramSizeIndex = 1;
  ASSERT_EQ(headlessStartMachine(config, error), HeadlessStart::Ready) << error;
  for (int frame = 0; frame < kBootScreenFrames; ++frame) {
    ASSERT_EQ(machineRunFrame(), kCpuResultNormal) << "frame " << frame;
    headlessFrameShown();
  }
  const uint8_t* clock = g_hd6301Memory + kIkbdClock;
  const int year = clock[0], month = clock[1], day = clock[2];
  EXPECT_EQ(year, expected[0]) << "year (BCD)";
  EXPECT_EQ(month, expected[1]) << "month (BCD)";
  EXPECT_EQ(day, expected[2]) << "day (BCD)";
  EXPECT_TRUE(month >= 0x01 && month <= 0x12) << "a month of the year: " << month;
  EXPECT_TRUE(day >= 0x01 && day <= 0x31) << "a day of the month: " << day;
  headlessStopMachine();
  headlessStopDisplay();
}

INSTANTIATE_TEST_SUITE_P(Machines, TosBootDate, ::testing::Values(0u, 1u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return std::string(info.param != 0 ? "ste" : "st");
                         });

}  // namespace
