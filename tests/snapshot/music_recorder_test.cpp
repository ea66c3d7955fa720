// The music recorder: WAV files (exact header, samples as mixed or averaged to mono, read back
// by sox), YM6 register dumps (read back by a small YM6 parser of the test's own), the wait for
// the sound chip, the status texts and the outcome messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/osd.h"
#include "outside_readers.h"
#include "snapshot/music_recorder.h"
#include "sound/ym2149.h"

namespace {

// Drives the music recorder frame by frame and checks both what it reports and the bytes it leaves
// on disk. A test starts a recorder, feeds it frames of 882 sample pairs (44100 / 50, one fiftieth
// of a second), stops it, destroys it and then opens the file. WAV content comes from the samples
// passed in, YM6 content from the chip registers written between frames. The tests share the
// global chip and the global on-screen lines, so the fixture resets both and gives each test its
// own working folder.
constexpr int32_t kFrameSamples = 882;

// Matches the whole text of an active line; inactive lines are passed over because they may still
// hold old text.
bool osdShows(const std::string& text) {
  for (const OsdLine& line : g_osdLines) {
    if (line.active != 0 && text == line.text) return true;
  }
  return false;
}

// Substring form of osdShows, for messages whose ending comes from the system and is not fixed.
bool osdShowsPart(const std::string& part) {
  for (const OsdLine& line : g_osdLines) {
    if (line.active != 0 && std::strstr(line.text, part.c_str()) != nullptr) return true;
  }
  return false;
}

// Little-endian, as WAV stores its numbers. The top byte is cast first because shifting a promoted
// int of 128 or more by 24 would reach the sign bit. Nothing checks the range: at + 3 must lie
// inside the bytes.
uint32_t readU32(const Bytes& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// A YM6 file as a player reads it.
struct Ym6File {
  // Stays false until the last check in parseYm6 has passed; on an early return, why names the
  // check that failed.
  bool ok = false;
  std::string why;
  uint32_t frames = 0;
  uint32_t attributes = 0;
  uint32_t digidrums = 0;
  uint32_t clock = 0;
  uint32_t rate = 0;
  uint32_t loop = 0;
  std::string name, author, comment;
  std::vector<Bytes> registers;  // [frame][register 0-15]
};

// Walks the file with one cursor: 34 bytes of fixed header, optional extra bytes, three
// zero-terminated strings, the register planes, then the end marker.
Ym6File parseYm6(const Bytes& file) {
  Ym6File ym;
  size_t at = 0;
  // Big-endian, unlike WAV. At the end of the file it stops early and returns what it has, so a
  // short file shows up in the later size check.
  auto big = [&](size_t bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes && at < file.size(); i += 1) value = (value << 8) | file[at++];
    return value;
  };
  // Steps over the terminating zero too. With no terminator the cursor ends one past the file,
  // which the size check then rejects.
  auto text = [&]() {
    std::string value;
    while (at < file.size() && file[at] != 0) value += static_cast<char>(file[at++]);
    at += 1;
    return value;
  };
  // The fixed fields add up to 34 bytes (4 + 8 + 4 + 4 + 2 + 4 + 2 + 4 + 2), so the length is
  // tested before the signature is touched.
  if (file.size() < 34 || std::string(file.begin(), file.begin() + 4) != "YM6!") {
    ym.why = "signature";
    return ym;
  }
  if (std::string(file.begin() + 4, file.begin() + 12) != "TuMiRaX!") {
    ym.why = "check string";
    return ym;
  }
  at = 12;
  ym.frames = big(4);
  ym.attributes = big(4);
  ym.digidrums = big(2);
  ym.clock = big(4);
  ym.rate = big(2);
  ym.loop = big(4);
  const uint32_t extra = big(2);
  at += extra;
  ym.name = text();
  ym.author = text();
  ym.comment = text();
  // Sixteen bytes per frame plus the four of the end marker must fill the rest exactly. The plane
  // loop below reads without a range check and relies on this.
  if (at + 16 * static_cast<size_t>(ym.frames) + 4 != file.size()) {
    ym.why = "size";
    return ym;
  }
  ym.registers.assign(ym.frames, Bytes(16));
  // The file holds register 0 of all frames, then register 1 of all frames, and so on; this turns
  // the planes back into one row per frame.
  for (size_t reg = 0; reg < 16; reg += 1) {
    for (uint32_t frame = 0; frame < ym.frames; frame += 1) ym.registers[frame][reg] = file[at++];
  }
  if (std::string(file.begin() + static_cast<long>(at), file.end()) != "End!") {
    ym.why = "end marker";
    return ym;
  }
  ym.ok = true;
  return ym;
}

class MusicRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory("sound");
    // The lines are global, so a message left by an earlier test could otherwise satisfy osdShows.
    for (OsdLine& line : g_osdLines) line.active = 0;
    ymReset();
    for (uint32_t reg = 0; reg < 14; reg += 1) ymWriteRegister(reg, 0);
    // Bits 0-2 turn the tones off and bits 3-5 the noise, so 0x3F is a silent mixer.
    ymWriteRegister(7, 0x3F);
    uint8_t registers[14];
    // The values are dropped; the call matters for coming after the loop, which wrote R13. Tests
    // then begin with no envelope write pending, as the 255 expected for an unwritten R13
    // requires.
    ymGetRegisters(registers, nullptr);
  }
  void TearDown() override {
    for (OsdLine& line : g_osdLines) line.active = 0;
  }
  // Sample pairs (left k, right -2k) from the frame's first value.
  std::vector<int16_t> frameSamples(int32_t first) {
    std::vector<int16_t> samples(kFrameSamples * 2);
    for (int32_t i = 0; i < kFrameSamples; i += 1) {
      samples[i * 2] = static_cast<int16_t>(first + i);
      // Unequal channels reveal a swap or a wrong average. The largest start used is 2000, giving
      // -2 x 2881 = -5762, well inside 16 bits.
      samples[i * 2 + 1] = static_cast<int16_t>(-2 * (first + i));
    }
    return samples;
  }
  // Built before SetUp and destroyed after TearDown, so the relative "sound" paths fall in the
  // temporary folder throughout.
  RecorderScratch scratch;
};

TEST_F(MusicRecorderTest, WavHoldsTheMixAsStereoPairsOrMonoAverages) {
  for (bool stereo : {true, false}) {
    SCOPED_TRACE(stereo ? "stereo" : "mono");
    MusicRecorder* recorder = musicStart(nullptr, stereo, true);  // waiting means nothing for WAV
    ASSERT_NE(recorder, nullptr);
    const std::string path = recorder->path;
    // Both passes share one folder: the stereo file already holds number 000, so the mono one gets
    // 001.
    EXPECT_EQ(path, stereo ? "sound/song_000.wav" : "sound/song_001.wav");
    for (int32_t frame = 0; frame < 3; frame += 1) musicRecordFrame(recorder, frameSamples(frame * 1000).data(), kFrameSamples);
    EXPECT_EQ(musicStop(recorder), MusicResult::Saved);
    musicDestroy(recorder);
    EXPECT_TRUE(osdShows(path + " is saved."));

    const uint32_t channels = stereo ? 2 : 1;
    const uint32_t dataBytes = 3 * kFrameSamples * channels * 2;
    const Bytes file = readBytes(path);
    ASSERT_EQ(file.size(), 44 + dataBytes);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus the data.
    // Stereo has 3 x 882 x 4 = 10584 data bytes, mono 5292.
    EXPECT_EQ(readU32(file, 4), dataBytes + 36);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(readU32(file, 16), 16u);
    EXPECT_EQ(file[20] | (file[21] << 8), 1);
    EXPECT_EQ(file[22] | (file[23] << 8), static_cast<int>(channels));
    EXPECT_EQ(readU32(file, 24), 44100u);
    EXPECT_EQ(readU32(file, 28), 44100u * channels * 2);
    EXPECT_EQ(file[32] | (file[33] << 8), static_cast<int>(channels * 2));
    EXPECT_EQ(file[34] | (file[35] << 8), 16);
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    EXPECT_EQ(readU32(file, 40), dataBytes);
    // Sample 5 of frame 1: left 1005, right -2010; mono (1005 - 2010) >> 1 = -503.
    const size_t at = 44 + (kFrameSamples + 5) * channels * 2;
    const int16_t first = static_cast<int16_t>(file[at] | (file[at + 1] << 8));
    // The shift rounds down: -1005 >> 1 is -503, where a division by 2 would give -502.
    EXPECT_EQ(first, stereo ? 1005 : -503);
    if (stereo) {
      EXPECT_EQ(static_cast<int16_t>(file[at + 2] | (file[at + 3] << 8)), -2010);
    }

    // Moves on to the next pass instead of skipping the test, so mono is still checked without
    // sox.
    if (!programAvailable("soxi")) {
      std::printf("sox is not installed: the outside check is skipped\n");
      continue;
    }
    // Prints one number per line in the order channels, samples, rate, bits. The sample count is
    // per channel, so 2646 is expected for stereo and mono alike.
    const CommandResult info = runCommand("soxi -c '" + path + "' && soxi -s '" + path + "' && soxi -r '" + path + "' && soxi -b '" + path + "'");
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_EQ(info.output, std::to_string(channels) + "\n" + std::to_string(3 * kFrameSamples) + "\n44100\n16\n");
  }
}

TEST_F(MusicRecorderTest, YmWaitsForTheChipAndStoresRegisterPlanes) {
  MusicRecorder* recorder = musicStart(&g_ym, false, true);
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->path, "sound/song_000.ym");
  EXPECT_TRUE(osdShows("Waiting for YM Chip access..."));
  const std::vector<int16_t> samples = frameSamples(0);
  // Silent frames: every tone and noise off, then tones on but every volume zero.
  musicRecordFrame(recorder, samples.data(), kFrameSamples);
  // Clearing bit 0 turns on tone A, but with volume zero it still makes no sound, so the recorder
  // must go on waiting.
  ymWriteRegister(7, 0x3E);
  musicRecordFrame(recorder, samples.data(), kFrameSamples);
  EXPECT_EQ(recorder->frameCount, 0u);
  EXPECT_EQ(recorder->state, MusicWaiting);
  // The chip plays: frame 0 with an envelope shape written, frame 1 without, frame 2 with the
  // same shape written again.
  ymWriteRegister(0, 0x12);
  ymWriteRegister(8, 0x0F);
  ymWriteRegister(13, 0x0A);
  musicRecordFrame(recorder, samples.data(), kFrameSamples);
  EXPECT_EQ(recorder->state, MusicRecording);
  ymWriteRegister(0, 0x34);
  musicRecordFrame(recorder, samples.data(), kFrameSamples);
  // The value does not change, so only the write itself can tell frame 2 from frame 1.
  ymWriteRegister(13, 0x0A);
  musicRecordFrame(recorder, samples.data(), kFrameSamples);
  const std::string path = recorder->path;
  EXPECT_EQ(musicStop(recorder), MusicResult::Saved);
  musicDestroy(recorder);
  EXPECT_TRUE(osdShows(path + " is saved."));

  const Ym6File ym = parseYm6(readBytes(path));
  ASSERT_TRUE(ym.ok) << ym.why;
  EXPECT_EQ(ym.frames, 3u);
  EXPECT_EQ(ym.attributes, 1u);
  EXPECT_EQ(ym.digidrums, 0u);
  EXPECT_EQ(ym.clock, 2000000u);
  EXPECT_EQ(ym.rate, 50u);
  EXPECT_EQ(ym.loop, 0u);
  // The song name is the file's own name: a shared file does not show the maker's folders.
  EXPECT_EQ(ym.name, "song_000.ym");
  EXPECT_EQ(path, "sound/song_000.ym");
  EXPECT_EQ(ym.author, "Unknown.");
  EXPECT_EQ(ym.comment, "Generated with Kalmo 0.1");
  EXPECT_EQ(ym.registers[0][0], 0x12);
  EXPECT_EQ(ym.registers[1][0], 0x34);
  EXPECT_EQ(ym.registers[0][7], 0x3E);
  EXPECT_EQ(ym.registers[0][8], 0x0F);
  EXPECT_EQ(ym.registers[0][13], 0x0A);
  // 255 stands for "not written in this frame"; repeating 0x0A here would make a player restart
  // the envelope.
  EXPECT_EQ(ym.registers[1][13], 255);
  EXPECT_EQ(ym.registers[2][13], 0x0A);
  for (const Bytes& frame : ym.registers) {
    EXPECT_EQ(frame[14], 0);
    EXPECT_EQ(frame[15], 0);
  }
}

TEST_F(MusicRecorderTest, TwoYmFramesMakeThirtyTwoBytesOfPlanes) {
  uint8_t frames[28];
  // Distinct values make a misplaced byte visible: register r is r + 1 in frame 0 and r + 15 in
  // frame 1.
  for (int i = 0; i < 28; i += 1) frames[i] = static_cast<uint8_t>(i + 1);
  ASSERT_TRUE(musicWriteYm6("sound/two.ym", frames, 2));
  const Bytes file = readBytes("sound/two.ym");
  // The last 36 bytes are 2 x 16 plane bytes and the 4-byte end marker, which is cut off.
  const Bytes planes(file.end() - 36, file.end() - 4);
  Bytes expected;
  // Gives the pairs 1, 15, then 2, 16 and so on; the four zeros added next are the planes of
  // registers 14 and 15.
  for (int reg = 0; reg < 14; reg += 1) expected.insert(expected.end(), {frames[reg], frames[14 + reg]});
  expected.insert(expected.end(), {0, 0, 0, 0});
  EXPECT_EQ(planes, expected);
  // The header as a player expects it, the check string included.
  const Bytes header(file.begin(), file.begin() + 34);
  // Big-endian fields: 2 frames, a clock of 0x001E8480 = 2000000 and a rate of 50.
  const Bytes expectedHeader = {'Y', 'M', '6', '!', 'T', 'u', 'M', 'i', 'R', 'a', 'X', '!', 0, 0, 0, 2, 0, 0, 0, 1, 0, 0,
                                0x00, 0x1E, 0x84, 0x80, 0, 50, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(header, expectedHeader);
}

TEST_F(MusicRecorderTest, YmRecordingThatNeverHearsTheChipIsCanceled) {
  MusicRecorder* recorder = musicStart(&g_ym, false, true);
  const std::vector<int16_t> samples = frameSamples(0);
  // SetUp left the mixer off and the volumes at zero, so none of these frames ends the wait.
  for (int32_t frame = 0; frame < 10; frame += 1) musicRecordFrame(recorder, samples.data(), kFrameSamples);
  const std::string path = recorder->path;
  EXPECT_EQ(musicStop(recorder), MusicResult::Canceled);
  musicDestroy(recorder);
  EXPECT_TRUE(osdShows("Recording canceled."));
  EXPECT_FALSE(osdShows("Waiting for YM Chip access..."));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(MusicRecorderTest, WithoutWaitingTheFirstFrameIsRecorded) {
  // A silent frame (every tone and noise off, every volume zero), which a waiting recorder skips;
  // R13 is not written during it.
  const Bytes expected = {0x21, 0x03, 0x43, 0x05, 0x65, 0x07, 0x1A, 0x3F, 0, 0, 0, 0x80, 0x01, 255, 0, 0};
  MusicRecorder* recorder = musicStart(&g_ym, false, false);
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->state, MusicRecording);
  // Stops before register 13, whose expected 255 is the unwritten mark and not a value to send.
  for (uint32_t reg = 0; reg < 13; reg += 1) ymWriteRegister(reg, expected[reg]);
  const std::vector<int16_t> samples = frameSamples(0);
  musicRecordFrame(recorder, samples.data(), kFrameSamples);
  EXPECT_EQ(recorder->frameCount, 1u);
  const std::string path = recorder->path;
  EXPECT_EQ(musicStop(recorder), MusicResult::Saved);
  musicDestroy(recorder);

  const Ym6File ym = parseYm6(readBytes(path));
  ASSERT_TRUE(ym.ok) << ym.why;
  ASSERT_EQ(ym.frames, 1u);
  EXPECT_EQ(ym.registers[0], expected);
}

TEST_F(MusicRecorderTest, StatusTextCountsMinutesAndSeconds) {
  MusicRecorder* recorder = musicStart(nullptr, false, false);
  const std::vector<int16_t> samples = frameSamples(0);
  // The line number indexes g_osdLines below, so a negative one must end the test here.
  ASSERT_GE(recorder->statusLine, 0);
  // Runs 3001 times, one more than the 3000 frames of a minute; a count of 3000 or 3001 both read
  // as 1:00.
  for (int32_t frame = 0; frame <= 50 * 60; frame += 1) musicRecordFrame(recorder, samples.data(), kFrameSamples);
  EXPECT_STREQ(g_osdLines[recorder->statusLine].text, "Recording Mono WAV file. (1:00)");
  musicStop(recorder);
  musicDestroy(recorder);
}

TEST_F(MusicRecorderTest, AFileThatCannotBeWrittenIsNotReportedSaved) {
  // The folder is made when missing; a file in its place cannot be made into one.
  std::filesystem::remove_all("sound");
  EXPECT_TRUE(std::ofstream("sound").good());
  // One pass for WAV (no chip) and one for YM6. The cast gives both list entries the same pointer
  // type.
  for (Ym2149* ym : {static_cast<Ym2149*>(nullptr), &g_ym}) {
    MusicRecorder* recorder = musicStart(ym, true, false);
    const std::vector<int16_t> samples = frameSamples(0);
    ymWriteRegister(8, 0x0F);
    ymWriteRegister(7, 0x3E);
    musicRecordFrame(recorder, samples.data(), kFrameSamples);
    const std::string path = recorder->path;
    // The recorder still starts and takes frames; the failure is reported on stopping.
    EXPECT_EQ(musicStop(recorder), MusicResult::Failed);
    musicDestroy(recorder);
    EXPECT_FALSE(osdShowsPart("saved"));
    // The message names the file and the system's reason.
    EXPECT_TRUE(osdShowsPart("ERROR: Unable to write " + path + " ! ("));
    EXPECT_TRUE(osdShowsPart("Not a directory"));
    // Without this the second pass could find "Not a directory" in the message of the first.
    for (OsdLine& line : g_osdLines) line.active = 0;
  }
}

}  // namespace
