// The free TOS boots an STX image: kalmo-headless runs it with a generated disk whose boot
// sector leaves a marker in RAM, read back with --peek.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "floppy_fixtures.h"
#include "stx_fixtures.h"

namespace {

using floppytest::Bytes;

const std::string kRunner = std::string(KALMO_BINARY_DIR) + "/kalmo-headless";
const std::string kBootCode = std::string(KALMO_BINARY_DIR) + "/tests/floppy/stx_boot_sector.bin";

// The folder in KALMO_TOS_DIR, else ../shared/tos beside the repository (or beside the folder
// of worktrees that holds it).
std::string tosFolder() {
  if (const char* folder = std::getenv("KALMO_TOS_DIR")) {
    return std::filesystem::is_regular_file(std::string(folder) + "/etos192uk.img") ? folder : "";
  }
  for (const char* relative : {"/../shared/tos", "/../../shared/tos"}) {
    const std::string folder = std::string(KALMO_SOURCE_DIR) + relative;
    if (std::filesystem::is_regular_file(folder + "/etos192uk.img")) return folder;
  }
  return "";
}

uint8_t zeroByte(int, int, int, int) { return 0; }

std::string runCommand(const std::string& command) {
  std::string output;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[256];
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
  pclose(pipe);
  return output;
}

TEST(StxTos, TheFreeTosBootsAnStxImage) {
  const std::string tos = tosFolder();
  if (tos.empty()) GTEST_SKIP() << "../shared/tos (or KALMO_TOS_DIR) holds no etos192uk.img: the free TOS boot test does not run";
  Bytes boot = floppytest::readFile(kBootCode);
  ASSERT_FALSE(boot.empty());
  ASSERT_LE(boot.size(), 510u);
  boot.resize(512, 0);
  uint32_t sum = 0;
  for (size_t i = 0; i < 510; i += 2) sum += (boot[i] << 8) | boot[i + 1];
  const uint32_t last = (0x1234 - sum) & 0xFFFF;  // the words sum to 0x1234: executable
  boot[510] = static_cast<uint8_t>(last >> 8);
  boot[511] = static_cast<uint8_t>(last);

  std::vector<floppytest::StxTrackLayout> tracks;
  for (uint8_t track = 0; track < 80; ++track) tracks.push_back(floppytest::plainStxTrack(track, 0, 9, zeroByte));
  tracks[0].sectors[0].data = boot;
  floppytest::ScratchDir dir;
  const std::string disk = dir.path("boot.stx");
  floppytest::writeFile(disk, floppytest::makeStx(tracks));

  const std::string output = runCommand(kRunner + " --rom " + tos + "/etos192uk.img --disk " + disk +
                                        " --frames 600 --peek 0x600:4 2>&1");
  EXPECT_NE(output.find("peek 0x000600=0x53545842"), std::string::npos) << output;
}

}  // namespace
