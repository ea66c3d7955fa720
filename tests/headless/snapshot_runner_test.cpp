// kalmo-headless with --save and --load: a run split at a snapshot reaches the same memory and
// picture as the whole run, frame numbers count from the load, and a refused or unwritable
// snapshot ends the run with exit code 2 and its reason.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "snapshot_chunks.h"

namespace {

const std::string kRunner = std::string(KALMO_BINARY_DIR) + "/kalmo-headless";
const std::string kInputRom = std::string(KALMO_BINARY_DIR) + "/tests/headless/headless_input_fixture.bin";
// A YM2149 tone and, on the STE, a looped DMA sound square wave, both started after two frames.
const std::string kSoundRom = std::string(KALMO_BINARY_DIR) + "/tests/headless/headless_sound_fixture.bin";
// The fixture counts the keyboard bytes at 0x1000 and keeps them from 0x1010.
const std::string kPeeks = " --peek 0x1000 --peek 0x1010 --peek 0x1014 --peek 0x1018";

struct RunnerResult {
  int exitCode = -1;
  std::string output;
};

RunnerResult runHeadless(const std::string& arguments) {
  RunnerResult run;
  std::FILE* pipe = popen((kRunner + " " + arguments + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string peekLines(const std::string& output) {
  std::string lines;
  size_t at = 0;
  while ((at = output.find("peek ", at)) != std::string::npos) {
    const size_t end = output.find('\n', at);
    lines += output.substr(at, end - at + 1);
    at = end;
  }
  return lines;
}

std::vector<char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class HeadlessSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(m_root); }
  void TearDown() override { std::filesystem::remove_all(m_root); }
  std::string path(const std::string& name) const { return (m_root / name).string(); }

 private:
  std::filesystem::path m_root =
      std::filesystem::temp_directory_path() / ("kalmo_headless_snapshot_" + std::to_string(getpid()));
};

}  // namespace

TEST_F(HeadlessSnapshotTest, SplitRunMatchesTheWholeRun) {
  const RunnerResult whole = runHeadless("--rom " + kInputRom + " --frames 60 --key 10:1E --key 12:9E --key 35:30 --key 38:B0" +
                                " --shot " + path("whole.bmp") + kPeeks);
  ASSERT_EQ(whole.exitCode, 0) << whole.output;
  const RunnerResult first = runHeadless("--rom " + kInputRom + " --frames 30 --key 10:1E --key 12:9E --save " + path("s.Kalmo"));
  ASSERT_EQ(first.exitCode, 0) << first.output;
  // Frame numbers of the second half count from the load.
  const RunnerResult second = runHeadless("--rom " + kInputRom + " --load " + path("s.Kalmo") + " --frames 30 --key 5:30 --key 8:B0" +
                                 " --shot " + path("split.bmp") + kPeeks);
  ASSERT_EQ(second.exitCode, 0) << second.output;
  // The power-up byte and four key codes, two of them sent after the load.
  EXPECT_NE(peekLines(whole.output).find("peek 0x001000=0x00000005"), std::string::npos) << whole.output;
  EXPECT_EQ(peekLines(second.output), peekLines(whole.output));
  EXPECT_EQ(readFile(path("split.bmp")), readFile(path("whole.bmp")));
}

TEST_F(HeadlessSnapshotTest, RefusedAndUnwritableSnapshotsEndWithExitCode2) {
  const RunnerResult saved = runHeadless("--rom " + kInputRom + " --frames 2 --save " + path("good.Kalmo"));
  ASSERT_EQ(saved.exitCode, 0) << saved.output;
  {
    // The whole machine, its MAIN chunk of version 7.
    std::vector<char> bytes = readFile(path("good.Kalmo"));
    ASSERT_GT(bytes.size(), 12u);
    bytes[8] = 7;
    std::ofstream(path("bad.Kalmo"), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(path("empty.Kalmo"), std::ios::binary);
  }
  const RunnerResult refused = runHeadless("--rom " + kInputRom + " --frames 1 --load " + path("bad.Kalmo"));
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.output.find("refused: chunk MAIN of the snapshot was written by a newer version"), std::string::npos)
      << refused.output;
  const RunnerResult empty = runHeadless("--rom " + kInputRom + " --frames 1 --load " + path("empty.Kalmo"));
  EXPECT_EQ(empty.exitCode, 2);
  EXPECT_NE(empty.output.find("refused: the snapshot file is empty"), std::string::npos) << empty.output;
  for (const char* option : {"--load", "--save"}) {
    const RunnerResult unnamed = runHeadless("--rom " + kInputRom + " --frames 1 " + option + " ''");
    EXPECT_EQ(unnamed.exitCode, 2) << option << unnamed.output;
    EXPECT_NE(unnamed.output.find("bad value"), std::string::npos) << option << unnamed.output;
  }
  const RunnerResult missing = runHeadless("--rom " + kInputRom + " --frames 1 --load " + path("none.Kalmo"));
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.output.find("refused: cannot open"), std::string::npos) << missing.output;
  const RunnerResult unwritable = runHeadless("--rom " + kInputRom + " --frames 1 --save " + path("no/folder.Kalmo"));
  EXPECT_EQ(unwritable.exitCode, 2);
  EXPECT_NE(unwritable.output.find("cannot"), std::string::npos) << unwritable.output;
}

// A snapshot whose floppy image is gone loads with drive A empty and says which file and why.
TEST_F(HeadlessSnapshotTest, MissingFloppyImageLoadsWithDriveAEmptyAndSaysSo) {
  {
    std::ofstream disk(path("blank.st"), std::ios::binary);
    const std::vector<char> sectors(80 * 9 * 512, 0);
    disk.write(sectors.data(), static_cast<std::streamsize>(sectors.size()));
  }
  const RunnerResult saved =
      runHeadless("--rom " + kInputRom + " --disk " + path("blank.st") + " --frames 2 --save " + path("disk.Kalmo"));
  ASSERT_EQ(saved.exitCode, 0) << saved.output;
  std::filesystem::remove(path("blank.st"));
  const RunnerResult loaded = runHeadless("--rom " + kInputRom + " --frames 1 --load " + path("disk.Kalmo"));
  EXPECT_EQ(loaded.exitCode, 0) << loaded.output;
  EXPECT_NE(loaded.output.find("Drive A is empty: the snapshot's floppy image " + path("blank.st") + " cannot be used ("),
            std::string::npos)
      << loaded.output;
}

// The sound of a run split at a snapshot is the sound of the whole run: the YM2149's tone phases
// and running mean, the DMA sound started in the frame right after the load, the mixing chain's
// history. Saved before, while and after the sound starts.
TEST_F(HeadlessSnapshotTest, SplitRunSoundsAsTheWholeRun) {
  constexpr int kFrames = 12;
  const std::string common = "--rom " + kSoundRom + " --machine ste ";
  const RunnerResult whole = runHeadless(common + "--frames " + std::to_string(kFrames) + " --wav " + path("whole.wav") +
                                         " --save " + path("whole.Kalmo"));
  ASSERT_EQ(whole.exitCode, 0) << whole.output;
  const std::vector<char> wholeSound = readFile(path("whole.wav"));
  constexpr size_t kWavHeader = 44;
  ASSERT_GT(wholeSound.size(), kWavHeader);
  for (int frame : {1, 2, 3, 7}) {
    const std::string at = std::to_string(frame);
    const RunnerResult first =
        runHeadless(common + "--frames " + at + " --wav " + path("a" + at + ".wav") + " --save " + path("s" + at + ".Kalmo"));
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const RunnerResult second = runHeadless(common + "--load " + path("s" + at + ".Kalmo") + " --frames " +
                                            std::to_string(kFrames - frame) + " --wav " + path("b" + at + ".wav") +
                                            " --save " + path("e" + at + ".Kalmo"));
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(snapshottest::chunkDifferences(path("whole.Kalmo"), path("e" + at + ".Kalmo")), "") << "saved at frame " << frame;
    const std::vector<char> before = readFile(path("a" + at + ".wav"));
    const std::vector<char> after = readFile(path("b" + at + ".wav"));
    ASSERT_GT(before.size(), kWavHeader);
    ASSERT_GT(after.size(), kWavHeader);
    std::vector<char> joined(before.begin() + kWavHeader, before.end());
    joined.insert(joined.end(), after.begin() + kWavHeader, after.end());
    EXPECT_TRUE(joined == std::vector<char>(wholeSound.begin() + kWavHeader, wholeSound.end())) << "saved at frame " << frame;
  }
}
