// The free TOS saved with --save at many frames, each snapshot restored with --load and run on to
// the same last frame: every chunk but the thumbnail equals that of the run never interrupted,
// with drive A empty, and with a disk (an ST image, and the same disk as an STX image through
// the STX library) being read while the saves fall. Each row of the table is a CTest test of its
// own, and the save points of a row run in parallel child processes.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../floppy/floppy_fixtures.h"
#include "../floppy/stx_fixtures.h"
#include "snapshot_chunks.h"

namespace {

const std::string kRunner = std::string(KALMO_BINARY_DIR) + "/kalmo-headless";
constexpr int kParallelRuns = 4;

enum class Disk { None, St, Stx };

struct SplitCase {
  const char* name;
  const char* rom;      // in the free TOS folder
  const char* machine;  // st or ste
  Disk disk;
  int firstSave;
  int saveStep;
  int lastSave;
  int frames;  // the whole run
  bool input;  // keys typed and the mouse moved on the desktop (kScriptedInput)
};

// Scripted input at frames of the whole run: {frame, option, value, the value and the frame that
// let it go}. A key or button held across a save is held again from the first frame after the
// load (the host's keys are no part of the machine). No key is let go at a save's own frame: the
// restored run's first frame has no host key down that it could let go.
struct InputStep {
  int frame;
  const char* option;
  const char* value;
  const char* release;  // the value that lets go, or null
  int releaseFrame;
};
const InputStep kScriptedInput[] = {
    {520, "--key", "1E", "9E", 526},     {560, "--mouse", "6,-3", nullptr, -1}, {561, "--mouse", "-9,4", nullptr, -1},
    {700, "--key", "39", "B9", 713},     {760, "--mouse", "0,0,1", "0,0,0", 790}, {900, "--key", "1F", "9F", 901},
    {1000, "--mouse", "25,25", nullptr, -1}, {1180, "--key", "2A", "AA", 1240}, {1190, "--key", "10", "90", 1196},
};

// The input options of a run that starts at frame `from` of the whole run.
std::string inputFrom(int from) {
  std::string options;
  for (const InputStep& step : kScriptedInput) {
    if (step.frame >= from) options += std::string(" ") + step.option + " " + std::to_string(step.frame - from) + ":" + step.value;
    else if (step.release != nullptr && step.releaseFrame > from) options += std::string(" ") + step.option + " 0:" + step.value;
    if (step.release != nullptr && step.releaseFrame >= from) {
      options += std::string(" ") + step.option + " " + std::to_string(step.releaseFrame - from) + ":" + step.release;
    }
  }
  return options;
}

// Each pair of rows saves at every 37th frame from 50 to 1500 (the odd and the even multiples in
// two rows, so that they run in parallel). The boot floppy is read from about frame 200 to 900
// (the boot sector, then the system it loads).
const SplitCase kCases[] = {
    {"EmptyDrive", "etos192uk.img", "st", Disk::None, 50, 74, 1500, 1550, false},
    {"EmptyDriveOffset", "etos192uk.img", "st", Disk::None, 87, 74, 1500, 1550, false},
    {"StDisk", "etos192uk.img", "st", Disk::St, 50, 74, 1500, 1550, false},
    {"StDiskOffset", "etos192uk.img", "st", Disk::St, 87, 74, 1500, 1550, false},
    {"StxDisk", "etos192uk.img", "st", Disk::Stx, 50, 74, 1500, 1550, false},
    {"StxDiskOffset", "etos192uk.img", "st", Disk::Stx, 87, 74, 1500, 1550, false},
    {"SteStDisk", "etos256uk.img", "ste", Disk::St, 61, 111, 1500, 1550, false},
    // Keys and the mouse on the desktop: saves fall among the key codes' bytes on the serial
    // link, a held key, a held button and the mouse's spread motion.
    {"KeysAndMouse", "etos192uk.img", "st", Disk::None, 505, 23, 1500, 1550, true},
};

std::string tosFolder() {
  if (const char* folder = std::getenv("KALMO_TOS_DIR")) return folder;
  return std::string(KALMO_SOURCE_DIR) + "/../shared/tos";
}

// One run of the headless runner in a child process of its own (spawned and waited for by its
// id, so that several threads may each run one).
bool runQuietly(const std::string& arguments) {
  const std::string command = kRunner + " " + arguments + " >/dev/null 2>&1";
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The boot floppy as an STX image: the same sectors, 9 a track on one side.
const floppytest::Bytes* s_stSectors = nullptr;
uint8_t stSectorByte(int track, int, int sector, int index) {
  const size_t offset = (static_cast<size_t>(track) * 9 + static_cast<size_t>(sector - 1)) * 512 + static_cast<size_t>(index);
  return offset < s_stSectors->size() ? (*s_stSectors)[offset] : 0;
}

floppytest::Bytes stxFromSt(const floppytest::Bytes& st) {
  s_stSectors = &st;
  std::vector<floppytest::StxTrackLayout> tracks;
  for (uint8_t track = 0; track < 80; ++track) tracks.push_back(floppytest::plainStxTrack(track, 0, 9, stSectorByte));
  s_stSectors = nullptr;
  return floppytest::makeStx(tracks);
}

class SplitRunTest : public ::testing::TestWithParam<SplitCase> {};

}  // namespace

TEST_P(SplitRunTest, EverySavePointRunsOnToTheSameMachine) {
  const SplitCase& row = GetParam();
  const std::string tos = tosFolder() + "/" + row.rom;
  const std::string bootFloppy = tosFolder() + "/emutos-uk-floppy.st";
  if (!std::filesystem::is_regular_file(tos) || !std::filesystem::is_regular_file(bootFloppy)) {
    GTEST_SKIP() << "no free TOS " << row.rom << " and boot floppy in " << tosFolder() << " (or KALMO_TOS_DIR)";
  }
  floppytest::ScratchDir scratch;
  std::string common = "--rom " + tos + " --machine " + row.machine + " --ram 1024";
  if (row.disk != Disk::None) {
    // One image for every run: the snapshot names drive A's file, and the MAIN chunks must match.
    const floppytest::Bytes st = floppytest::readFile(bootFloppy);
    ASSERT_EQ(st.size(), 80u * 9u * 512u);
    const std::string disk = scratch.path(row.disk == Disk::St ? "boot.st" : "boot.stx");
    floppytest::writeFile(disk, row.disk == Disk::St ? st : stxFromSt(st));
    common += " --disk " + disk;
  }
  const std::string whole = scratch.path("whole.Kalmo");
  ASSERT_TRUE(runQuietly(common + (row.input ? inputFrom(0) : "") + " --frames " + std::to_string(row.frames) +
                         " --save " + whole));

  std::vector<int> savePoints;
  for (int frame = row.firstSave; frame <= row.lastSave; frame += row.saveStep) savePoints.push_back(frame);
  for (const InputStep& step : kScriptedInput) {
    if (row.input && step.release != nullptr && step.releaseFrame >= row.firstSave) {
      ASSERT_NE((step.releaseFrame - row.firstSave) % row.saveStep, 0) << "a key let go at a save point";
    }
  }
  std::atomic<size_t> next{0};
  std::mutex reportLock;
  std::vector<std::string> failures;
  auto worker = [&]() {
    for (size_t i = next++; i < savePoints.size(); i = next++) {
      const int frame = savePoints[i];
      const std::string saved = scratch.path("at" + std::to_string(frame) + ".Kalmo");
      const std::string ended = scratch.path("end" + std::to_string(frame) + ".Kalmo");
      std::string failure;
      if (!runQuietly(common + (row.input ? inputFrom(0) : "") + " --frames " + std::to_string(frame) + " --save " + saved)) {
        failure = "the run to the save failed";
      } else if (!runQuietly(common + (row.input ? inputFrom(frame) : "") + " --load " + saved + " --frames " +
                             std::to_string(row.frames - frame) +
                             " --save " + ended)) {
        failure = "the restored run failed";
      } else {
        failure = snapshottest::chunkDifferences(whole, ended);
      }
      if (!failure.empty()) {
        const std::lock_guard<std::mutex> lock(reportLock);
        failures.push_back("saved at frame " + std::to_string(frame) + ": " + failure);
      }
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < kParallelRuns; ++i) workers.emplace_back(worker);
  for (std::thread& thread : workers) thread.join();
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  EXPECT_GE(savePoints.size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(FreeTos, SplitRunTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });
