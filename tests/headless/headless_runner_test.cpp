// kalmo-headless run as a program over fixture ROMs: the screenshot of a frame with open
// borders, the WAV of a tone, a floppy image read through the controller, scripted keyboard,
// joystick and mouse input reaching the 68000 through the keyboard processor's firmware, the
// instruction trace of a program that fails, and the refusal of bad option values.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../snapshot/outside_readers.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kRunner = std::string(KALMO_BINARY_DIR) + "/kalmo-headless";
const std::string kFixtures = std::string(KALMO_BINARY_DIR) + "/tests/headless/";
const std::string kInputRom = kFixtures + "headless_input_fixture.bin";
const std::string kCrashRom = kFixtures + "headless_crash_fixture.bin";
const std::string kBorderRom = kFixtures + "headless_border_fixture.bin";
const std::string kSoundRom = kFixtures + "headless_sound_fixture.bin";
const std::string kFloppyRom = kFixtures + "headless_floppy_fixture.bin";

struct RunResult {
  int exitCode = -1;
  std::string output;
  std::vector<std::string> lines;
  std::map<uint32_t, uint32_t> peeks;
  std::string summary;
};

// The runner with arguments; a shell prefix (such as "ulimit -f 64; ") runs before it in sh.
RunResult runHeadless(const std::string& arguments, const std::string& shellPrefix = "") {
  RunResult result;
  const std::string run = kRunner + " " + arguments;
  const std::string command = (shellPrefix.empty() ? run : "sh -c '" + shellPrefix + run + "'") + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result.output += buffer;
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    result.lines.push_back(line);
    unsigned address = 0;
    unsigned value = 0;
    if (std::sscanf(line.c_str(), "peek 0x%x=0x%x", &address, &value) == 2) result.peeks[address] = value;
    if (line.rfind("frames=", 0) == 0) result.summary = line;
  }
  return result;
}

// A folder of its own under the temporary folder, removed with the object.
class Scratch {
 public:
  Scratch() : m_root(std::filesystem::temp_directory_path() / ("kalmo_headless_test_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(m_root);
  }
  ~Scratch() { std::filesystem::remove_all(m_root); }
  std::string path(const std::string& name) const { return (m_root / name).string(); }

 private:
  std::filesystem::path m_root;
};

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t le16(const Bytes& bytes, size_t offset) { return bytes[offset] | (bytes[offset + 1] << 8); }
uint32_t le32(const Bytes& bytes, size_t offset) { return le16(bytes, offset) | (le16(bytes, offset + 2) << 16); }

// ---------------------------------------------------------------------------------------------
// --shot
// ---------------------------------------------------------------------------------------------

struct Rgb {
  uint8_t red, green, blue;
  bool operator==(const Rgb&) const = default;
};

// An ST colour (guns 0-7) as the frame holds it in RGB565 (a gun g becomes 4g of 31 and 8g of
// 63) and as the BMP's 8-bit components widen it (the top bits repeated below).
uint8_t widen5(uint32_t value) { return static_cast<uint8_t>((value << 3) | (value >> 2)); }
uint8_t widen6(uint32_t value) { return static_cast<uint8_t>((value << 2) | (value >> 4)); }
Rgb stColour(uint32_t red, uint32_t green, uint32_t blue) { return {widen5(red * 4), widen6(green * 8), widen5(blue * 4)}; }

TEST(HeadlessShot, BorderFixtureShowsItsPatternOverTheOpenedBorders) {
  Scratch scratch;
  const std::string shot = scratch.path("borders.bmp");
  const RunResult run = runHeadless("--rom " + kBorderRom + " --frames 7 --shot " + shot + " --peek 0x608");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_EQ(run.peeks.at(0x608), 0x600Du) << "the fixture finished its set-up";

  const Bytes bmp = readFile(shot);
  ASSERT_EQ(bmp.size(), 54u + 800u * 300u * 3u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(le32(bmp, 2), bmp.size());
  EXPECT_EQ(le32(bmp, 10), 54u);
  EXPECT_EQ(le32(bmp, 18), 800u);
  EXPECT_EQ(le32(bmp, 22), 300u);  // positive: bottom-up rows
  EXPECT_EQ(le16(bmp, 28), 24u);

  // The fixture's 16-pixel blocks: colours 1, 3, 0, 2 in runs of 4 pixels; colour 0 (blue) is
  // also the border. With both borders open, display lines 13-286 of the 300 carry the picture;
  // 40 slots of left border (80 host pixels), then 320 ST pixels of 2 host pixels each.
  const Rgb blue = stColour(0, 0, 7);
  const Rgb stripes[4] = {stColour(7, 0, 0), stColour(7, 7, 7), blue, stColour(0, 7, 0)};
  for (int32_t line = 0; line < 300; ++line) {
    const size_t row = 54 + static_cast<size_t>(299 - line) * 800 * 3;
    const bool display = line >= 13 && line < 287;
    for (int32_t x = 0; x < 800; ++x) {
      const int32_t pixel = x / 2 - 40;
      const Rgb expected = (display && pixel >= 0 && pixel < 320) ? stripes[(pixel % 16) / 4] : blue;
      const Rgb actual = {bmp[row + x * 3 + 2], bmp[row + x * 3 + 1], bmp[row + x * 3]};
      ASSERT_EQ(actual, expected) << "line " << line << " x " << x;
    }
  }
}

TEST(HeadlessShot, UnwritableShotIsReported) {
  const RunResult run = runHeadless("--rom " + kBorderRom + " --frames 1 --shot /nonexistent-folder/shot.bmp");
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find("cannot write /nonexistent-folder/shot.bmp"), std::string::npos) << run.output;
  EXPECT_EQ(run.summary.rfind("frames=1 ", 0), 0u) << "the run itself went on";
}

// Every output of the runner goes through the host file writer: a FIFO with no reader is
// refused at once (never opened, so the run does not hang), and under a file size limit an
// existing file keeps its bytes and nothing is left beside it; each failure says why (exit 2).
TEST(HeadlessOutputs, AFifoOrASizeLimitNeverCostsTheOldFile) {
  Scratch scratch;
  const std::vector<std::pair<std::string, std::string>> outputs = {
      {"--shot", "out.bmp"}, {"--shot", "out.gif"}, {"--wav", "out.wav"}, {"--music", "out.wav"},
      {"--music", "out.ym"}, {"--movie", "out.avi"}, {"--save", "out.Kalmo"}};
  const Bytes old(3000, 0x5A);
  for (const auto& [option, name] : outputs) {
    for (const bool fifo : {true, false}) {
      // A YM6 file of a few frames and a GIF fit under the limit: only the FIFO is tried.
      if (!fifo && (name == "out.ym" || name == "out.gif")) continue;
      SCOPED_TRACE(option + " " + name + (fifo ? " onto a FIFO" : " under ulimit -f 8"));
      const std::string path = scratch.path(name);
      std::filesystem::remove(path);
      if (fifo) {
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      } else {
        writeFile(path, old);
      }
      // A runner that waited on the FIFO would be ended by timeout, with another exit code.
      const RunResult run = runHeadless("--rom " + kSoundRom + " --frames 5 " + option + " " + path,
                                        std::string("ulimit -f ") + (fifo ? "unlimited" : "8") + "; timeout 60 ");
      EXPECT_EQ(run.exitCode, 2) << run.output;
      EXPECT_NE(run.output.find(fifo ? "is not a regular file" : "File too large"), std::string::npos) << run.output;
      struct stat info;
      ASSERT_EQ(lstat(path.c_str(), &info), 0);
      if (fifo) {
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
      } else {
        EXPECT_TRUE(readFile(path) == old);
      }
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path("")), {}), 1) << "nothing left beside it";
      std::filesystem::remove(path);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// --wav
// ---------------------------------------------------------------------------------------------

double goertzelPower(const std::vector<double>& samples, double frequency) {
  const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / 44100.0);
  double s1 = 0;
  double s2 = 0;
  for (double x : samples) {
    const double s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

double strongestFrequency(const std::vector<double>& samples, double from, double to) {
  double best = 0;
  double bestFrequency = 0;
  for (double f = from; f <= to; f += 0.25) {
    const double power = goertzelPower(samples, f);
    if (power > best) {
      best = power;
      bestFrequency = f;
    }
  }
  return bestFrequency;
}

struct WavRecording {
  Bytes file;
  std::vector<double> left;  // after the settling frames
  double peakToPeak = 0;
  bool channelsAlike = true;
};

constexpr int kWavFrames = 30;
constexpr int kSettleFrames = 6;  // the fixture waits two frames; the DC removal settles

WavRecording recordSoundFixture(const std::string& machine) {
  Scratch scratch;
  const std::string wav = scratch.path("tone.wav");
  WavRecording recording;
  RunResult run = runHeadless("--rom " + kSoundRom + " --machine " + machine + " --frames " +
                                    std::to_string(kWavFrames) + " --wav " + wav + " --peek 0x600 --peek 0x604");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.peeks[0x600], 1u) << "the fixture finished its set-up";
  EXPECT_EQ(run.peeks[0x604], machine == "ste" ? 1u : 0u) << "the DMA sound was found only on the STE";
  recording.file = readFile(wav);
  if (recording.file.size() < 44) return recording;
  double minimum = 0;
  double maximum = 0;
  for (size_t i = 44 + static_cast<size_t>(kSettleFrames) * 882 * 4; i + 3 < recording.file.size(); i += 4) {
    const int16_t left = static_cast<int16_t>(le16(recording.file, i));
    const int16_t right = static_cast<int16_t>(le16(recording.file, i + 2));
    if (left != right) recording.channelsAlike = false;
    recording.left.push_back(left);
    minimum = std::min<double>(minimum, left);
    maximum = std::max<double>(maximum, left);
  }
  recording.peakToPeak = maximum - minimum;
  return recording;
}

TEST(HeadlessWav, StFixtureToneHasItsFrequencyAndLevel) {
  const WavRecording recording = recordSoundFixture("st");
  const Bytes& wav = recording.file;
  ASSERT_EQ(wav.size(), 44u + kWavFrames * 882u * 4u) << "882 stereo pairs of every 50 Hz frame";
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le16(wav, 20), 1u);  // PCM
  EXPECT_EQ(le16(wav, 22), 2u);  // stereo
  EXPECT_EQ(le32(wav, 24), 44100u);
  EXPECT_EQ(le16(wav, 34), 16u);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(le32(wav, 40), wav.size() - 44);

  EXPECT_TRUE(recording.channelsAlike) << "mono mix";
  // Channel A, period 284: 2005312 / (16 x 284) Hz, a square wave at level 15 (10922 wide).
  EXPECT_NEAR(strongestFrequency(recording.left, 300, 1500), 2005312.0 / (16.0 * 284), 0.5);
  EXPECT_NEAR(recording.peakToPeak, 10922, 600);
}

TEST(HeadlessWav, SteFixtureAddsTheDmaSample) {
  const WavRecording recording = recordSoundFixture("ste");
  ASSERT_EQ(recording.file.size(), 44u + kWavFrames * 882u * 4u);
  // 1001 DMA samples a frame, 50 to a cycle of the square wave: 1001 Hz at 50 frames a second.
  EXPECT_NEAR(strongestFrequency(recording.left, 300, 1500), 1001.0, 2.0);
  // The DMA square (12800 either side) over the YM2149 square (10922 wide).
  EXPECT_NEAR(recording.peakToPeak, 2 * 12800 + 10922, 1500);
}

// ---------------------------------------------------------------------------------------------
// --disk
// ---------------------------------------------------------------------------------------------

TEST(HeadlessDisk, ProgramReadsTheInsertedImageThroughTheController) {
  Scratch scratch;
  // 2 sides, 80 tracks, 9 sectors; every 4 bytes of a sector tell its track, side, sector and
  // position; the boot sector holds the geometry.
  Bytes image;
  for (int track = 0; track < 80; ++track) {
    for (int side = 0; side < 2; ++side) {
      for (int sector = 1; sector <= 9; ++sector) {
        for (int i = 0; i < 128; ++i) {
          image.insert(image.end(), {static_cast<uint8_t>(track), static_cast<uint8_t>(side),
                                     static_cast<uint8_t>(sector), static_cast<uint8_t>(i)});
        }
      }
    }
  }
  const Bytes geometry = {0x13, 0xA0, 0x14, 0x05, 0x18, 9, 0x19, 0, 0x1A, 2, 0x1B, 0};
  for (size_t i = 0; i < geometry.size(); i += 2) image[geometry[i]] = geometry[i + 1];
  image[0x40] = 0xC0;
  image[0x41] = 0xFF;
  image[0x42] = 0xEE;
  image[0x43] = 0x01;
  const std::string disk = scratch.path("boot.st");
  writeFile(disk, image);

  // The spin-up takes up to 1.7 s; the fixture has run every command well within 4 s.
  const RunResult run = runHeadless("--rom " + kFloppyRom + " --disk " + disk +
                                    " --frames 200 --peek 0x638 --peek 0x62C --peek 0x620 --peek 0x600"
                                    " --peek 0x60C --peek 0x614 --peek 0x61C --peek 0x10040 --peek 0x20000"
                                    " --peek 0x205FC");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_EQ(run.peeks.at(0x638), 0x600Du) << run.output;
  EXPECT_EQ(run.peeks.at(0x62C), 0u) << "no unexpected exception";
  EXPECT_EQ(run.peeks.at(0x620), 0u) << "no command timed out";
  EXPECT_EQ(run.peeks.at(0x600), 0xA4u) << "RESTORE: motor on, spun up, track 0";
  EXPECT_EQ(run.peeks.at(0x60C), 0x80u) << "boot sector READ without error";
  EXPECT_EQ(run.peeks.at(0x614), 0x80u) << "multi-sector READ without error";
  EXPECT_EQ(run.peeks.at(0x61C), 5u) << "three sectors from sector 2";
  EXPECT_EQ(run.peeks.at(0x10040), 0xC0FFEE01u) << "the boot sector's bytes";
  EXPECT_EQ(run.peeks.at(0x20000), 0x01010200u) << "track 1, side 1, sector 2, first bytes";
  EXPECT_EQ(run.peeks.at(0x205FC), 0x0101047Fu) << "track 1, side 1, sector 4, last bytes";
  EXPECT_EQ(readFile(disk), image) << "an image only read is not rewritten";
}

TEST(HeadlessDisk, MissingImageIsRefused) {
  const RunResult run = runHeadless("--rom " + kFloppyRom + " --disk /nonexistent-folder/none.st --frames 1");
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find("/nonexistent-folder/none.st"), std::string::npos) << run.output;
  EXPECT_TRUE(run.summary.empty()) << "nothing ran";
}

// ---------------------------------------------------------------------------------------------
// --key, --mouse, --joy
// ---------------------------------------------------------------------------------------------

// The bytes the input fixture received after the firmware's version code 0xF1.
Bytes receivedAfterVersion(const std::string& script, int frames) {
  std::string peeks = " --peek 0x1000";
  constexpr uint32_t kBytes = 0x1010;
  constexpr uint32_t kPeekedBytes = 64;
  for (uint32_t offset = 0; offset < kPeekedBytes; offset += 4) peeks += " --peek " + std::to_string(kBytes + offset);
  RunResult run = runHeadless("--rom " + kInputRom + " --frames " + std::to_string(frames) + " " + script + peeks);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const uint32_t count = run.peeks[0x1000];
  EXPECT_LE(count, kPeekedBytes);
  Bytes bytes;
  for (uint32_t i = 0; i < count && i < kPeekedBytes; ++i) {
    bytes.push_back(static_cast<uint8_t>(run.peeks[kBytes + (i & ~3u)] >> (24 - 8 * (i & 3))));
  }
  if (bytes.empty() || bytes.front() != 0xF1) {
    ADD_FAILURE() << "no version code first";
    return bytes;
  }
  return Bytes(bytes.begin() + 1, bytes.end());
}

TEST(HeadlessInput, KeysAndJoystickReachThe68000AsTheFirmwareReportsThem) {
  struct Row {
    const char* script;
    Bytes expected;
  };
  const Row rows[] = {
      // Make and break codes of the space bar.
      {"--key 5:39 --key 7:B9", {0x39, 0xB9}},
      // Two keys down together and up together (the 0x prefix is accepted): the changes of one
      // poll reach the matrix in scan-code order, whatever the order given.
      {"--key 4:0x30 --key 4:1E --key 8:0x9E --key 8:B0", {0x1E, 0x30, 0x9E, 0xB0}},
      // Held keys stay down across frames until released.
      {"--key 2:39 --key 12:B9", {0x39, 0xB9}},
      // A key pressed and released in one frame leaves no change for the poll.
      {"--key 4:39 --key 4:B9", {}},
      // The joystick on port 1: up, then up and right, then centred.
      {"--joy 4:1 --joy 6:0x09 --joy 8:0", {0xFF, 0x01, 0xFF, 0x09, 0xFF, 0x00}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(receivedAfterVersion(row.script, 14), row.expected) << row.script;
  }
}

// The headers of the relative mouse reports in a stream (joystick reports, FF and one byte, are
// passed over).
Bytes mouseReportHeaders(const Bytes& bytes) {
  Bytes headers;
  for (size_t i = 0; i < bytes.size();) {
    if (bytes[i] == 0xFF) {
      i += 2;
    } else {
      headers.push_back(bytes[i]);
      i += 3;
    }
  }
  return headers;
}

TEST(HeadlessInput, MouseButtonsAreHeldUntilReleased) {
  const struct {
    const char* script;
    Bytes headers;
  } rows[] = {
      // Left button (header bit 1) down, then up.
      {"--mouse 5:0,0,1 --mouse 8:0,0,0", {0xFA, 0xF8}},
      // Right button (bit 0), then both, then none; motion given without buttons keeps them.
      {"--mouse 4:0,0,2 --mouse 6:0,0,3 --mouse 8:1,0 --mouse 10:0,0,0", {0xF9, 0xFB, 0xFB, 0xF8}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(mouseReportHeaders(receivedAfterVersion(row.script, 14)), row.headers) << row.script;
  }
}

TEST(HeadlessInput, MouseMotionArrivesAsRelativeReportsThatAddUp) {
  const struct {
    const char* script;
    int32_t dx;
    int32_t dy;
  } rows[] = {
      {"--mouse 5:5,-3", 5, -3},
      {"--mouse 5:-7,0 --mouse 6:2,4", -5, 4},
      {"--mouse 5:1,1 --mouse 5:1,1", 2, 2},  // two motions of one frame add up
  };
  for (const auto& row : rows) {
    const Bytes bytes = receivedAfterVersion(row.script, 14);
    ASSERT_FALSE(bytes.empty()) << row.script;
    ASSERT_EQ(bytes.size() % 3, 0u) << row.script;
    int32_t dx = 0;
    int32_t dy = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
      EXPECT_EQ(bytes[i], 0xF8) << row.script << ": a relative report without buttons";
      dx += static_cast<int8_t>(bytes[i + 1]);
      dy += static_cast<int8_t>(bytes[i + 2]);
    }
    EXPECT_EQ(dx, row.dx) << row.script;
    EXPECT_EQ(dy, row.dy) << row.script;
  }
}

// ---------------------------------------------------------------------------------------------
// --trace, --trace-always
// ---------------------------------------------------------------------------------------------

// The trace lines of a run: those after the "trace:" heading up to the summary.
std::vector<std::string> traceLines(const RunResult& run) {
  std::vector<std::string> lines;
  bool inTrace = false;
  for (const std::string& line : run.lines) {
    if (line.rfind("trace:", 0) == 0) {
      inTrace = true;
    } else if (line.rfind("frames=", 0) == 0 || line.rfind("peek ", 0) == 0) {
      inTrace = false;
    } else if (inTrace) {
      lines.push_back(line);
    }
  }
  return lines;
}

TEST(HeadlessTrace, FailingProgramShowsItsLastInstructions) {
  const RunResult run = runHeadless("--rom " + kCrashRom + " --frames 5 --trace 3");
  ASSERT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("cpu failure result=0x80000001 pc=0x00800000 frame=0"), std::string::npos) << run.output;
  const std::vector<std::string> lines = traceLines(run);
  ASSERT_EQ(lines.size(), 3u) << run.output;
  // Oldest first, each with the registers before it ran.
  const struct {
    const char* address;
    const char* mnemonic;
    const char* registers;
  } expected[] = {
      {"FC003A", "move.l", "d=0000002A 00000000"},
      {"FC0040", "lea", "d=0000002A 12345678"},
      {"FC0046", "jmp", "a=00800000 "},
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(expected[i].address, 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find(expected[i].mnemonic), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find(expected[i].registers), std::string::npos) << lines[i];
  }
}

TEST(HeadlessTrace, RingHoldsWhatRanWhenLargerThanTheRun) {
  const RunResult run = runHeadless("--rom " + kCrashRom + " --frames 5 --trace 1000");
  ASSERT_EQ(run.exitCode, 1) << run.output;
  const std::vector<std::string> lines = traceLines(run);
  ASSERT_EQ(lines.size(), 6u) << "every instruction from the reset PC: " << run.output;
  EXPECT_EQ(lines.front().rfind("FC0030", 0), 0u) << lines.front();
  EXPECT_EQ(lines.back().rfind("FC0046", 0), 0u) << lines.back();
}

TEST(HeadlessTrace, PrintedOnlyOnFailureUnlessAlways) {
  const RunResult quiet = runHeadless("--rom " + kBorderRom + " --frames 3 --trace 4 --peek 0x604");
  ASSERT_EQ(quiet.exitCode, 0) << quiet.output;
  EXPECT_TRUE(traceLines(quiet).empty()) << quiet.output;
  EXPECT_EQ(quiet.output.find("trace:"), std::string::npos);

  const RunResult always = runHeadless("--rom " + kBorderRom + " --frames 3 --trace 4 --trace-always --peek 0x604");
  ASSERT_EQ(always.exitCode, 0) << always.output;
  EXPECT_EQ(traceLines(always).size(), 4u) << always.output;
  // The traced frame loop runs the same machine: the fixture counted the same frames.
  EXPECT_EQ(always.peeks.at(0x604), quiet.peeks.at(0x604));
}

// ---------------------------------------------------------------------------------------------
// --shot FILE.gif, --music, --movie
// ---------------------------------------------------------------------------------------------

TEST(HeadlessShot, GifShotHoldsTheFrameAtFourBitsPerComponent) {
  if (!pillowAvailable()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  Scratch scratch;
  const std::string bmpPath = scratch.path("borders.bmp");
  const std::string gifPath = scratch.path("borders.gif");
  ASSERT_EQ(runHeadless("--rom " + kBorderRom + " --frames 7 --shot " + bmpPath).exitCode, 0);
  const RunResult run = runHeadless("--rom " + kBorderRom + " --frames 7 --shot " + gifPath);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const Bytes bmp = readFile(bmpPath);
  const OutsideImage gif = pillowRead(gifPath);
  ASSERT_TRUE(gif.ok) << gif.output;
  EXPECT_EQ(gif.format, "GIF");
  ASSERT_EQ(gif.width, 400);
  ASSERT_EQ(gif.height, 300);
  // Every second host pixel; each component keeps its top four bits, as c x 16 + 15.
  for (int32_t line = 0; line < 300; ++line) {
    const size_t row = 54 + static_cast<size_t>(299 - line) * 800 * 3;
    for (int32_t x = 0; x < 400; ++x) {
      for (int32_t c = 0; c < 3; ++c) {
        const uint8_t fromBmp = bmp[row + x * 6 + 2 - c];
        const uint8_t fromGif = gif.rgb[(static_cast<size_t>(line) * 400 + x) * 3 + c];
        ASSERT_EQ(fromGif, (fromBmp >> 4) * 16 + 15) << "line " << line << " x " << x;
      }
    }
  }
}

TEST(HeadlessMusic, YmRecordingWaitsForTheToneAndHoldsItsRegisters) {
  Scratch scratch;
  const std::string path = scratch.path("tone.ym");
  const RunResult run = runHeadless("--rom " + kSoundRom + " --frames 20 --music " + path + " --music-wait");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const Bytes file = readFile(path);
  ASSERT_GT(file.size(), 34u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 12), "YM6!TuMiRaX!");
  const uint32_t frames = (file[12] << 24) | (file[13] << 16) | (file[14] << 8) | file[15];
  // The fixture sets its tone up after about two frames: those are not recorded.
  EXPECT_GT(frames, 10u);
  EXPECT_LT(frames, 20u);
  const size_t planes = file.size() - 4 - 16 * static_cast<size_t>(frames);
  EXPECT_EQ(std::string(file.end() - 4, file.end()), "End!");
  EXPECT_EQ(file[planes + 0 * frames], 0x1C);      // R0 of the first frame
  EXPECT_EQ(file[planes + 1 * frames], 0x01);      // R1
  EXPECT_EQ(file[planes + 7 * frames], 0xFE);      // R7
  EXPECT_EQ(file[planes + 8 * frames + frames - 1], 15);  // R8 of the last frame
}

TEST(HeadlessMusic, WavRecordingHoldsEveryFrame) {
  Scratch scratch;
  const std::string path = scratch.path("tone.wav");
  const RunResult run = runHeadless("--rom " + kSoundRom + " --frames 20 --music " + path);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const Bytes file = readFile(path);
  ASSERT_EQ(file.size(), 44u + 20 * 882 * 2);  // mono, as the configuration's default
  if (!programAvailable("soxi")) GTEST_SKIP() << "sox is not installed";
  const CommandResult info = runCommand("soxi -c '" + path + "' && soxi -s '" + path + "'");
  EXPECT_EQ(info.output, "1\n" + std::to_string(20 * 882) + "\n");
}

TEST(HeadlessMovie, MovieHoldsEveryFrameButTheFirstTwo) {
  for (const char* codec : {"raw", "png"}) {
    Scratch scratch;
    const std::string path = scratch.path("run.avi");
    const RunResult run = runHeadless("--rom " + kBorderRom + " --frames 12 --movie " + path + " --movie-codec " + codec);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("movie: 10 frames"), std::string::npos) << run.output;
    if (!programAvailable("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    const CommandResult probe = runCommand("ffprobe -v error -count_frames -select_streams v -show_entries "
                                           "stream=codec_name,nb_read_frames -of default=nw=1:nk=1 '" + path + "'");
    EXPECT_EQ(probe.output, std::string(std::strcmp(codec, "raw") == 0 ? "rawvideo" : "png") + "\n10\n") << codec;
  }
}

TEST(HeadlessMovie, UnwritableMovieIsRefused) {
  const RunResult run = runHeadless("--rom " + kBorderRom + " --frames 1 --movie /nonexistent-folder/run.avi");
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find("cannot create /nonexistent-folder/run.avi"), std::string::npos) << run.output;
}

// ---------------------------------------------------------------------------------------------
// Bad option values
// ---------------------------------------------------------------------------------------------

TEST(HeadlessOptions, BadValuesAreRefusedBeforeAnythingRuns) {
  const char* rows[] = {
      "--key 5", "--key 5:", "--key 5:100", "--key 5:0", "--key 5:80", "--key x:39", "--key 5:3G", "--key -1:39",
      "--mouse 5:1", "--mouse 5:1,2,4", "--mouse 5:1,2,3,4", "--mouse 5:a,2", "--mouse 5:20000,0", "--mouse 5:1,",
      "--joy 5:0x100", "--joy 5:0x10", "--joy 5:-1", "--joy 5",
      "--trace 0", "--trace 1000001", "--trace x", "--trace-always", "--shot", "--disk", "--wav",
      "--music", "--music song.mp3", "--music-wait", "--movie", "--movie-codec raw", "--movie a.avi --movie-codec divx",
  };
  for (const char* row : rows) {
    const RunResult run = runHeadless("--rom " + kInputRom + " --frames 1 " + row);
    EXPECT_EQ(run.exitCode, 2) << row << "\n" << run.output;
    EXPECT_NE(run.output.find("usage: kalmo-headless"), std::string::npos) << row;
    EXPECT_TRUE(run.summary.empty()) << row;
  }
}

}  // namespace

// A program writes a sector of drive A; the image goes back to its file at the end of the run.
// Under a file size limit smaller than the image (made with the shell's ulimit -f, in KB) the
// write-back fails: the runner says why, exits 3, and the image keeps its old bytes.
TEST(HeadlessDisk, AFailedWriteBackEndsWithItsReason) {
  const std::string rom = kFixtures + "headless_write_sector_fixture.bin";
  Scratch scratch;
  const std::string image = scratch.path("disk.st");
  Bytes original(737280, 0);
  original[0x13] = 0xA0;  // 1440 sectors, 9 per track, 2 sides
  original[0x14] = 0x05;
  original[0x18] = 9;
  original[0x1A] = 2;
  struct Row {
    const char* limit;
    int exitCode;
    bool written;
  };
  for (const Row& row : {Row{"", 0, true}, Row{"ulimit -f 64; ", 3, false}}) {
    SCOPED_TRACE(row.limit);
    writeFile(image, original);
    const RunResult run =
        runHeadless("--rom " + rom + " --disk " + image + " --frames 10 --peek 0x638:4 --peek 0x600:4", row.limit);
    const std::string& output = run.output;
    EXPECT_EQ(run.exitCode, row.exitCode) << output;
    EXPECT_NE(output.find("peek 0x000638=0x0000600D"), std::string::npos) << output;
    const Bytes after = readFile(image);
    Bytes expected = original;
    if (row.written) std::fill(expected.begin(), expected.begin() + 512, 0xA5);
    EXPECT_TRUE(after == expected) << output;
    if (!row.written) {
      EXPECT_NE(output.find("could not be written back"), std::string::npos) << output;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path("")), {}), 1) << "nothing left beside it";
  }
}
