// The fixture ROMs run through kalmo-headless for whole frames: interrupt counts, memory size,
// STE page probing, the runner's output and exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// The build must define KALMO_BINARY_DIR, and the runner and both ROM images must exist beneath it
// before these tests start, since every test launches the runner as a separate process.
const std::string kRunner = std::string(KALMO_BINARY_DIR) + "/kalmo-headless";
const std::string kFixtureRom = std::string(KALMO_BINARY_DIR) + "/tests/machine/fixture_tos.bin";
const std::string kCpuLoopRom = std::string(KALMO_BINARY_DIR) + "/tests/machine/cpu_loop.bin";

// Result longs of the fixture ROM.
constexpr uint32_t kVblCount = 0x600;
constexpr uint32_t kHblCount = 0x604;
constexpr uint32_t kTimerCCount = 0x608;
constexpr uint32_t kTimerBCount = 0x60C;
constexpr uint32_t kHblLastFrame = 0x610;
constexpr uint32_t kTimerBLastFrame = 0x614;
constexpr uint32_t kMemorySize = 0x620;
constexpr uint32_t kSteFlag = 0x624;
constexpr uint32_t kBusErrors = 0x628;
constexpr uint32_t kUnexpected = 0x62C;
constexpr uint32_t kSetupDone = 0x638;

// exitCode stays -1 when the process could not be started or did not exit normally, so neither
// case can match an expected code. peeks maps an address to the last value printed for it.
struct RunResult {
  int exitCode = -1;
  std::string output;
  std::map<uint32_t, uint32_t> peeks;
  std::string summary;
};

RunResult runHeadless(const std::string& arguments) {
  RunResult result;
  // Error text is merged into the same pipe so that tests can search it in output. The string goes
  // through the shell, so paths in arguments must hold no spaces or shell characters.
  const std::string command = kRunner + " " + arguments + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result.output += buffer;
  // pclose gives a wait status, not the exit code, so it has to be unpacked. A runner killed by a
  // signal yields -1.
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    unsigned address = 0;
    unsigned value = 0;
    // The line "peek 0x000602=0x0003" becomes peeks[0x602] = 3. The printed width is lost here, so
    // a test of peek sizes has to search output instead.
    if (std::sscanf(line.c_str(), "peek 0x%x=0x%x", &address, &value) == 2) result.peeks[address] = value;
    if (line.rfind("frames=", 0) == 0) result.summary = line;
  }
  return result;
}

// Addresses are passed in decimal, 0x600 as 1536. With no size suffix a peek reads a long, which
// suits the ROM's result longs.
std::string fixturePeeks() {
  std::string peeks;
  const uint32_t addresses[] = {kVblCount,  kHblCount, kTimerCCount, kTimerBCount, kHblLastFrame, kTimerBLastFrame,
                                kMemorySize, kSteFlag, kBusErrors,   kUnexpected,  kSetupDone};
  for (uint32_t address : addresses) peeks += " --peek " + std::to_string(address);
  return peeks;
}

TEST(FixtureRom, CountsEveryInterruptOfWholeFrames) {
  // ram is the option text in kilobytes and memorySize the same amount in bytes: "512" pairs with
  // 0x080000.
  struct Case {
    const char* machine;
    const char* ram;
    uint32_t memorySize;
    uint32_t ste;
    uint32_t busErrors;
  };
  const Case cases[] = {
      {"st", "1024", 0x100000, 0, 2},
      {"ste", "512", 0x080000, 1, 0},
      {"st", "2048", 0x200000, 0, 2},
  };
  constexpr int kFrames = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.machine) + " " + c.ram);
    const RunResult run = runHeadless("--rom " + kFixtureRom + " --machine " + c.machine + " --ram " + c.ram +
                                      " --frames " + std::to_string(kFrames) + fixturePeeks());
    // Stops here on failure, because at() below throws when a peek line is absent.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.peeks.at(kSetupDone), 0x600Du);
    EXPECT_EQ(run.peeks.at(kUnexpected), 0u);
    EXPECT_EQ(run.peeks.at(kVblCount), static_cast<uint32_t>(kFrames));
    EXPECT_EQ(run.peeks.at(kHblLastFrame), 313u) << "one HBL per line at mask 1";
    EXPECT_EQ(run.peeks.at(kTimerBLastFrame), 200u) << "Timer B counts the 200 displayed lines";
    // Exact, unlike the HBL total below: 10000 for 50 frames, so the ROM's set-up may not cost a
    // single Timer B count.
    EXPECT_EQ(run.peeks.at(kTimerBCount), 200u * kFrames);
    // Timer C at 200 Hz: 3.9958 per frame, from a start a little after the first frame began.
    const double timerC = 160256.0 * 9600 / (2005312.0 * 192) * kFrames;
    // For 50 frames timerC is about 199.8 and truncates to 199, so only 198 and 199 pass.
    EXPECT_LE(run.peeks.at(kTimerCCount), static_cast<uint32_t>(timerC));
    EXPECT_GE(run.peeks.at(kTimerCCount), static_cast<uint32_t>(timerC) - 1);
    // HBLs posted while the set-up ran with the mask at 7 were refused but the first one.
    EXPECT_LE(run.peeks.at(kHblCount), 313u * kFrames);
    // Accepts 15337 to 15650, a loss of at most one frame's lines.
    EXPECT_GE(run.peeks.at(kHblCount), 313u * kFrames - 313);
    EXPECT_EQ(run.peeks.at(kMemorySize), c.memorySize);
    EXPECT_EQ(run.peeks.at(kSteFlag), c.ste);
    EXPECT_EQ(run.peeks.at(kBusErrors), c.busErrors);
    // About 199.8 ticks at 200 Hz make 0.999 s. The search matches a prefix, so further digits may
    // follow.
    EXPECT_NE(run.summary.find("frames=50 emulated_s=0.999"), std::string::npos) << run.summary;
  }
}

TEST(FixtureRom, PeekSizesAndSummaryComeLast) {
  // After three frames the VBL long is 00 00 00 03 in big-endian order: the byte at 0x600 is 0,
  // while the word at 0x602 and the byte at 0x603 are 3. Address 0x600 is asked for twice in
  // different sizes, which the peeks map cannot tell apart.
  const RunResult run = runHeadless("--rom " + kFixtureRom + " --frames 3 --peek 0x600:1 --peek 0x602:2 --peek 0x603:1 --peek 0x600");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("peek 0x000600=0x00\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("peek 0x000602=0x0003\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("peek 0x000603=0x03\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("peek 0x000600=0x00000003\n"), std::string::npos) << run.output;
  const size_t summary = run.output.find("frames=3 ");
  // Must be fatal: npos is the largest size_t and would pass the order check below.
  ASSERT_NE(summary, std::string::npos);
  EXPECT_GT(summary, run.output.rfind("peek "));
  EXPECT_NE(run.output.find("speed="), std::string::npos);
}

TEST(FixtureRom, CpuBoundLoopRuns) {
  const RunResult run = runHeadless("--rom " + kCpuLoopRom + " --frames 5 --peek 0x600");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // In this ROM 0x600 holds a loop count, not the VBL count, and only progress is checked.
  EXPECT_GT(run.peeks.at(0x600), 0u) << "the outer loop went round";
}

class HeadlessErrors : public ::testing::Test {
 protected:
  std::string writeRom(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Names are fixed within the shared temporary folder, so a reused name overwrites the earlier
    // file. Give each file its own.
    const std::string path = (std::filesystem::temp_directory_path() / ("kalmo_headless_" + name)).string();
    std::ofstream out(path, std::ios::binary);
    // The stream closes when the method returns, so the file is complete before the runner opens
    // it.
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    m_files.push_back(path);
    return path;
  }
  void TearDown() override {
    // Runs after a failed assertion too, so the ROM files do not pile up.
    for (const std::string& path : m_files) std::remove(path.c_str());
  }
  // A 64-byte TOS header at 0xFC0000 whose reset PC is pc, followed by code.
  static std::vector<uint8_t> romWith(uint32_t pc, const std::vector<uint8_t>& code) {
    // Code lands directly at offset 0x30, which is 0xFC0030 once mapped. A pc meant to reach it
    // must use that address.
    std::vector<uint8_t> rom(0x30, 0);
    // 0x60 0x2E is a BRA.S to offset 2 + 0x2E = 0x30, the start of the code.
    rom[0] = 0x60;
    rom[1] = 0x2E;
    // Big-endian: 0xFC0030 is stored as 00 FC 00 30.
    for (int i = 0; i < 4; ++i) rom[4 + i] = static_cast<uint8_t>(pc >> (24 - 8 * i));
    rom[9] = 0xFC;
    rom.insert(rom.end(), code.begin(), code.end());
    // Leaves 16 zero bytes after the code, so six bytes of code give a 70-byte image.
    rom.resize(0x40 + code.size(), 0);
    return rom;
  }
  std::vector<std::string> m_files;
};

TEST_F(HeadlessErrors, CartridgeIsLoadedSwapped) {
  // Emulated memory holds host-order words, so file bytes are swapped in pairs on loading. Five
  // bytes also exercise the half-filled last word.
  const std::string cartridge = writeRom("small.cart", {0xAB, 0xCD, 0x12, 0x34, 0x56});
  const RunResult run = runHeadless("--rom " + kFixtureRom + " --cart " + cartridge +
                                    " --frames 1 --peek 0xFA0000 --peek 0xFA0004:2 --peek 0xFA0006:2");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.peeks.at(0xFA0000), 0xABCD1234u);
  EXPECT_EQ(run.peeks.at(0xFA0004), 0x56FFu) << "an odd length leaves the last low byte as filled";
  EXPECT_EQ(run.peeks.at(0xFA0006), 0xFFFFu);
}

// Code 2 covers options and files refused before emulation, and code 1 a machine that fails to
// start or stops while running.
TEST_F(HeadlessErrors, ExitCodes) {
  // JMP $00500000, an address with no memory behind it.
  const std::string jumpAway = writeRom("jump.img", romWith(0xFC0030, {0x4E, 0xF9, 0x00, 0x50, 0x00, 0x00}));
  // The odd reset PC must halt the CPU before the NOP is ever fetched.
  const std::string oddReset = writeRom("odd.img", romWith(0xFC0031, {0x4E, 0x71}));
  const std::string tooShort = writeRom("short.img", {0x60, 0x2E, 0x00});
  // Two bytes more than the 128 KB area holds.
  const std::string bigCartridge = writeRom("big.cart", std::vector<uint8_t>(0x20000 + 2, 0xFA));
  // arguments owns its text because the rows are built from temporary strings, which a const char*
  // would outlive.
  struct Case {
    std::string arguments;
    int exitCode;
    const char* message;
  };
  // Each row checks one message, so the jumpAway run appears twice to check two parts of its
  // report. Peek 0x601:2 is a word at an odd address, and 0x1000000 is one past the 24-bit range.
  const Case cases[] = {
      {"", 2, "--rom is required"},
      {"--rom", 2, "needs"},
      {"--rom " + kFixtureRom + " --frames -3", 2, "bad value"},
      {"--rom " + kFixtureRom + " --ram 4096", 2, "bad value"},
      {"--rom " + kFixtureRom + " --machine tt", 2, "bad value"},
      {"--rom " + kFixtureRom + " --peek 0x601:2", 2, "bad value"},
      {"--rom " + kFixtureRom + " --peek 0x1000000", 2, "bad value"},
      {"--rom " + kFixtureRom + " --bogus 1", 2, "unknown option"},
      {"--rom /nonexistent/tos.img", 2, "TOS image /nonexistent/tos.img was not found"},
      {"--rom /tmp", 2, "TOS image /tmp is a folder"},
      {"--rom " + tooShort, 2, "shorter than its header"},
      {"--rom " + kFixtureRom + " --cart /nonexistent/cart.img", 2, "cartridge /nonexistent/cart.img was not found"},
      {"--rom " + kFixtureRom + " --cart " + bigCartridge, 2, "larger than the 128 KB cartridge area"},
      {"--rom " + jumpAway + " --frames 2", 1, "cpu failure result=0x80000001"},
      {"--rom " + jumpAway + " --frames 2", 1, ": no memory to fetch instructions from at PC"},
      {"--rom " + oddReset + " --frames 2", 1, "cannot start: halted by an address error on the reset vector"},
  };
  for (const Case& c : cases) {
    const RunResult run = runHeadless(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
  }
}

}  // namespace
