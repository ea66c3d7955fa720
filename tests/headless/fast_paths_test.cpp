// The fast paths change how much work the host does, never what the machine does: the same
// scripted runs with them on and off give the same RAM, registers, chip state, keyboard bytes
// (each at the same keyboard-processor clock), pictures and sound, frame by frame. Each run
// goes in a child process of its own, so that both start from the same program-start state.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "host/display.h"
#include "keyboard/acia.h"
#include "keyboard/hd6301.h"
#include "keyboard/hd6301_idle.h"
#include "keyboard/ikbd_input.h"
#include "machine/machine.h"
#include "machine/mfp.h"
#include "sound/sound_mix.h"
#include "tools/headless/headless_machine.h"
#include "video/renderer.h"

namespace {

const std::string kFixtures = std::string(KALMO_BINARY_DIR) + "/tests/headless/";

// One change of host input at the start of a frame.
struct ScriptEvent {
  enum Kind { Key, Mouse, Joystick } kind;
  int frame;
  uint32_t value;  // key: ST scan code (bit 7 release); mouse: buttons; joystick: the ST byte
  int32_t dx = 0;
  int32_t dy = 0;
};

struct Scenario {
  const char* name;
  std::string rom;
  uint32_t machineType;
  uint32_t ramSizeIndex;
  bool withDisk;
  int frames;
  std::vector<ScriptEvent> script;
  bool expectFastPathsUsed = false;  // the keyboard processor idles and the picture stands still
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

uint64_t fnv(uint64_t hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  return hash;
}
constexpr uint64_t kFnvStart = 0xCBF29CE484222325ull;

template <typename T>
uint64_t fnvValue(uint64_t hash, const T& value) {
  return fnv(hash, &value, sizeof value);
}

std::string* s_record = nullptr;
int s_frame = 0;

void recordAciaByte(uint8_t byte) {
  char line[64];
  std::snprintf(line, sizeof line, "acia frame=%d clock=%" PRId32 " byte=%02X\n", s_frame, g_hd6301Time, byte);
  *s_record += line;
}

uint64_t cpuHash() {
  uint64_t hash = kFnvStart;
  hash = fnv(hash, g_cpu.d, sizeof g_cpu.d);
  hash = fnv(hash, g_cpu.a, sizeof g_cpu.a);
  hash = fnv(hash, g_cpu.irq, sizeof g_cpu.irq);
  hash = fnvValue(hash, g_cpu.ASP);
  hash = fnvValue(hash, g_cpu.PC);
  hash = fnvValue(hash, g_cpu.SR);
  return fnvValue(hash, g_cpu.Odometer);
}

// The MFP's registers and timers (the hit-zero flag only describes the last update, not the
// timer, so it is left out).
uint64_t mfpHash() {
  uint64_t hash = fnv(kFnvStart, g_mfpRegs, 0x30);
  for (const MfpTimer& timer : g_mfpTimers) {
    hash = fnvValue(hash, timer.control);
    hash = fnvValue(hash, timer.counter);
    hash = fnvValue(hash, timer.data);
    hash = fnvValue(hash, timer.last);
    hash = fnvValue(hash, timer.remainder);
  }
  return hash;
}

uint64_t keyboardHash() {
  const Hd6301State& s = g_hd6301;
  uint64_t hash = kFnvStart;
  for (uint32_t value : {uint32_t{s.a}, uint32_t{s.b}, uint32_t{s.x}, uint32_t{s.sp}, uint32_t{s.pc},
                         uint32_t{s.ccr}, uint32_t{s.pendingIrq}}) {
    hash = fnvValue(hash, value);
  }
  hash = fnvValue(hash, g_hd6301Time);
  hash = fnv(hash, g_hd6301Memory, 0x100);  // registers, key matrix and RAM
  hash = fnvValue(hash, g_kbdAcia);
  return fnvValue(hash, g_aciaEventTime);
}

uint64_t pictureHash() {
  int32_t pitch = 0;
  const uint16_t* pixels = d3dLockFrameReadOnly(&pitch);
  if (pixels == nullptr) return 0;
  uint64_t hash = kFnvStart;
  const auto* line = reinterpret_cast<const uint8_t*>(pixels);
  for (int32_t y = 0; y < kHeadlessFrameLines; ++y, line += 2 * pitch) hash = fnv(hash, line, kHeadlessFrameWidth * 2);
  d3dUnlockFrame();
  return hash;
}

// Host input as the bridge gets it from a host poll: keys and buttons held until released.
struct ScriptedInput {
  uint8_t keys[256] = {};
  uint8_t previousKeys[256] = {};
  uint32_t scanCodes[256] = {};
  uint8_t joystick = 0;
  uint32_t buttons = 0;
};

void applyInput(ScriptedInput& input, const std::vector<ScriptEvent>& script, int frame) {
  std::memcpy(input.previousKeys, input.keys, sizeof input.keys);
  const uint32_t previousButtons = input.buttons;
  IkbdHostFrame poll = {};
  for (const ScriptEvent& event : script) {
    if (event.frame != frame) continue;
    if (event.kind == ScriptEvent::Key) input.keys[event.value & 0x7F] = (event.value & 0x80) != 0 ? 0 : 0x80;
    if (event.kind == ScriptEvent::Joystick) input.joystick = static_cast<uint8_t>(event.value);
    if (event.kind == ScriptEvent::Mouse) {
      poll.mouseDx += event.dx;
      poll.mouseDy += event.dy;
      input.buttons = event.value;
    }
  }
  for (uint32_t code = 1; code < 0x80; ++code) input.scanCodes[code] = code;
  poll.keyState = input.keys;
  poll.prevKeyState = input.previousKeys;
  poll.scanCodeMap = input.scanCodes;
  poll.hostJoystick = input.joystick;
  poll.mouseLeft = (input.buttons & 1) != 0;
  poll.mouseRight = (input.buttons & 2) != 0;
  poll.mouseLeftChanged = ((input.buttons ^ previousButtons) & 1) != 0;
  ikbdApplyHostInput(poll);
}

// The whole run in this process: one line per frame and one per keyboard byte.
std::string recordRun(const Scenario& scenario, const std::string& diskPath, bool fastPaths) {
  std::string record;
  std::string error;
  if (!headlessStartDisplay(error)) return "error: " + error;
  HeadlessMachineConfig config;
  config.romPath = scenario.rom;
  config.machineType = scenario.machineType;
  config.ramSizeIndex = scenario.ramSizeIndex;
  config.diskPath = diskPath;
  if (headlessStartMachine(config, error) != HeadlessStart::Ready) return "error: " + error;
  machineSetFastPaths(fastPaths);
  s_record = &record;
  g_kbdAciaReceiveObserver = recordAciaByte;
  ScriptedInput input;
  for (s_frame = 0; s_frame < scenario.frames; ++s_frame) {
    applyInput(input, scenario.script, s_frame);
    g_soundSampleCount = 0;
    const uint32_t result = machineRunFrame();
    char line[256];
    std::snprintf(line, sizeof line,
                  "frame=%d result=%08" PRIX32 " ram=%016" PRIx64 " cpu=%016" PRIx64 " mfp=%016" PRIx64
                  " kbd=%016" PRIx64 " picture=%016" PRIx64 " sound=%016" PRIx64 "/%" PRId32 "\n",
                  s_frame, result, fnv(kFnvStart, g_ramBase, g_ramSize), cpuHash(), mfpHash(), keyboardHash(),
                  pictureHash(), fnv(kFnvStart, g_soundOutput, static_cast<size_t>(g_soundSampleCount) * 4),
                  g_soundSampleCount);
    record += line;
    headlessFrameShown();
    if (result != kCpuResultNormal) break;
  }
  g_kbdAciaReceiveObserver = nullptr;
  // How much the fast paths did, reported apart from the comparison.
  char stats[128];
  std::snprintf(stats, sizeof stats, "stats idle_steps_replayed=%" PRIu64 " frames_reused=%" PRIu64 "\n",
                g_hd6301IdleStepsReplayed, g_rendererFramesReused);
  record += stats;
  headlessStopMachine();
  headlessStopDisplay();
  return record;
}

// recordRun in a child process; the record comes back through a pipe.
std::string recordRunInChild(const Scenario& scenario, const std::string& diskPath, bool fastPaths) {
  int fds[2];
  if (pipe(fds) != 0) return "error: pipe";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "error: fork";
  if (child == 0) {
    close(fds[0]);
    const std::string record = recordRun(scenario, diskPath, fastPaths);
    size_t written = 0;
    while (written < record.size()) {
      const ssize_t n = write(fds[1], record.data() + written, record.size() - written);
      if (n <= 0) _exit(1);
      written += static_cast<size_t>(n);
    }
    close(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  std::string record;
  char buffer[65536];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) record.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) record += "error: the child process failed\n";
  return record;
}

// An empty double-sided 720 KB disk with a FAT12 file system.
std::vector<uint8_t> blankDisk() {
  std::vector<uint8_t> image(80 * 2 * 9 * 512, 0);
  uint8_t* boot = image.data();
  boot[0] = 0x60;
  boot[1] = 0x38;
  const uint8_t bpb[] = {0x00, 0x02, 2, 1, 0, 2, 112, 0, 0xA0, 0x05, 0xF9, 5, 0, 9, 0, 2, 0};
  std::memcpy(boot + 11, bpb, sizeof bpb);
  for (int fat = 0; fat < 2; ++fat) {
    uint8_t* table = image.data() + (1 + fat * 5) * 512;
    table[0] = 0xF9;
    table[1] = 0xFF;
    table[2] = 0xFF;
  }
  return image;
}

// The line of a record that starts with prefix, or "".
std::string recordLine(const std::string& record, const std::string& prefix) {
  std::istringstream lines(record);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return "";
}

// Reads the next line that is not a "stats" line.
bool nextRecordLine(std::istringstream& lines, std::string& line) {
  while (std::getline(lines, line)) {
    if (line.rfind("stats ", 0) != 0) return true;
  }
  return false;
}

std::string firstDifference(const std::string& fast, const std::string& slow) {
  std::istringstream a(fast), b(slow);
  std::string lineA, lineB;
  for (int line = 1;; ++line) {
    const bool moreA = nextRecordLine(a, lineA);
    const bool moreB = nextRecordLine(b, lineB);
    if (!moreA && !moreB) return "";
    if (lineA != lineB || moreA != moreB) {
      return "line " + std::to_string(line) + "\n  fast paths on:  " + (moreA ? lineA : "(end)") +
             "\n  fast paths off: " + (moreB ? lineB : "(end)");
    }
  }
}

std::string tosDir() {
  for (const char* relative : {"/../shared/tos", "/../../shared/tos"}) {
    const std::string dir = std::string(KALMO_SOURCE_DIR) + relative;
    if (std::filesystem::exists(dir + "/etos192uk.img")) return dir;
  }
  return "";
}

class FastPathsTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(FastPathsTest, SameMachineWithAndWithout) {
  const Scenario& scenario = GetParam();
  if (!std::filesystem::exists(scenario.rom)) GTEST_SKIP() << "missing " << scenario.rom;
  std::string diskFast, diskSlow;
  if (scenario.withDisk) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("kalmo-fast-paths-" + std::to_string(getpid()) + "-" + scenario.name);
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> image = blankDisk();
    diskFast = (dir / "fast.st").string();
    diskSlow = (dir / "slow.st").string();
    for (const std::string& path : {diskFast, diskSlow}) {
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    }
  }
  const std::string fast = recordRunInChild(scenario, diskFast, true);
  const std::string slow = recordRunInChild(scenario, diskSlow, false);
  if (scenario.withDisk) std::filesystem::remove_all(std::filesystem::path(diskFast).parent_path());
  ASSERT_EQ(fast.find("error"), std::string::npos) << fast.substr(fast.find("error"));
  ASSERT_EQ(slow.find("error"), std::string::npos) << slow.substr(slow.find("error"));
  EXPECT_NE(fast.find("frame=" + std::to_string(scenario.frames - 1) + " "), std::string::npos) << "every frame ran";
  EXPECT_EQ(firstDifference(fast, slow), "");
  EXPECT_EQ(recordLine(slow, "stats "), "stats idle_steps_replayed=0 frames_reused=0");
  if (scenario.expectFastPathsUsed) {
    EXPECT_EQ(recordLine(fast, "stats ").find("replayed=0 "), std::string::npos) << recordLine(fast, "stats ");
    EXPECT_EQ(recordLine(fast, "stats ").find("reused=0"), std::string::npos) << recordLine(fast, "stats ");
  }
}

// Keys, mouse motion with both buttons and joystick moves, spread over a run.
std::vector<ScriptEvent> inputScript(int start) {
  std::vector<ScriptEvent> script;
  const uint32_t keys[] = {0x1E, 0x39, 0x1C, 0x2A, 0x10};  // A, space, Return, left Shift, Q
  for (int i = 0; i < 5; ++i) {
    script.push_back({ScriptEvent::Key, start + 10 * i, keys[i]});
    script.push_back({ScriptEvent::Key, start + 10 * i + 3, keys[i] | 0x80});
  }
  for (int i = 0; i < 40; ++i) {
    const int32_t step = (i % 10) * 7 - 30;
    const uint32_t buttons = (i % 8 == 3) ? 1u : (i % 13 == 5 ? 2u : 0u);
    script.push_back({ScriptEvent::Mouse, start + 60 + 2 * i, buttons, step, -step / 2 + 3});
  }
  script.push_back({ScriptEvent::Mouse, start + 145, 0, 400, -300});  // faster than a frame's reports
  const uint32_t sticks[] = {0x01, 0x09, 0x08, 0x80, 0x00};
  for (int i = 0; i < 5; ++i) script.push_back({ScriptEvent::Joystick, start + 150 + 4 * i, sticks[i]});
  return script;
}

// The desktop: a double click on the drive A icon opens its window (the disk is read), then the
// pointer wanders over the menus, with keys and the joystick.
std::vector<ScriptEvent> desktopScript() {
  std::vector<ScriptEvent> script = inputScript(1150);
  script.push_back({ScriptEvent::Mouse, 1130, 0, -125, -75});
  script.push_back({ScriptEvent::Mouse, 1133, 1, 0, 0});
  script.push_back({ScriptEvent::Mouse, 1134, 0, 0, 0});
  script.push_back({ScriptEvent::Mouse, 1135, 1, 0, 0});
  script.push_back({ScriptEvent::Mouse, 1136, 0, 0, 0});
  return script;
}

std::vector<Scenario> scenarios() {
  const std::string tos = tosDir();
  const std::string missing = "/missing: set up ../shared/tos";
  return {
      {"fixture_tos", kFixtures + "headless_fast_fixture_tos.bin", 0, 2, false, 150, {}},
      {"cpu_bound", kFixtures + "headless_cpu_bound.bin", 0, 1, false, 40, {}},
      {"input", kFixtures + "headless_input_fixture.bin", 0, 2, false, 260, inputScript(20)},
      {"border", kFixtures + "headless_border_fixture.bin", 0, 2, false, 30, {}},
      {"sound_ste", kFixtures + "headless_sound_fixture.bin", 1, 2, false, 40, {}},
      {"floppy", kFixtures + "headless_floppy_fixture.bin", 0, 2, true, 200, {}},
      {"emutos_st", tos.empty() ? missing : tos + "/etos192uk.img", 0, 1, true, 1340, desktopScript(), true},
      {"emutos_ste", tos.empty() ? missing : tos + "/etos256uk.img", 1, 1, true, 1340, desktopScript(), true},
  };
}

INSTANTIATE_TEST_SUITE_P(Runs, FastPathsTest, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
