// The sound fixture ROM run through whole frames of the machine: the frames' mixed samples go
// to a WAV file, which is read back and checked for the YM2149 tone and the STE DMA sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "keyboard/hd6301.h"
#include "machine/machine.h"
#include "sound/dma_sound.h"
#include "sound/sound_mix.h"
#include "sound/wav_writer.h"
#include "sound/ym_page.h"
#include "tests/scratch_folder.h"
#include "video/shifter.h"

namespace {

const std::string kFixtureRom = std::string(KALMO_BINARY_DIR) + "/tests/sound/fixture_sound.bin";
constexpr int kFrames = 30;
constexpr int kSettleFrames = 6;  // the fixture waits two frames; the DC mean settles

// The start-up's machine part, as the front end does it.
void startMachine(uint32_t machineType) {
  g_emuMemory = static_cast<uint8_t*>(std::calloc(kEmuMemorySize, 1));
  ASSERT_NE(g_emuMemory, nullptr);
  memoryInitRegionLists();
  cpuBuildOpcodeTable();
  memorySetRamSize(1);
  g_machineType = machineType;
  ASSERT_TRUE(ikbdInit());
  char error[512] = "";
  ASSERT_GT(memoryLoadTosImage(kFixtureRom.c_str(), error, sizeof error), 0) << error;
  std::memset(g_cartridgeBase, 0xFF, kCartridgeAreaSize);
  videoResetLineWindows();
  g_videoCounter = g_videoBase;
  videoRestartEventLog();
  ymQueueRestart();
  dmaSoundReset();
  ASSERT_TRUE(machineReset(true));
}

void stopMachine() {
  std::free(g_emuMemory);
  g_emuMemory = nullptr;
}

// Runs the frames and records each frame's mixed samples into a WAV file; answers the samples
// read back from the file (interleaved left, right).
std::vector<int16_t> recordFrames(const std::string& path, std::vector<int32_t>& frameSamples) {
  WavWriter writer;
  EXPECT_TRUE(wavWriterOpen(writer, path.c_str()));
  for (int frame = 0; frame < kFrames; frame++) {
    EXPECT_EQ(machineRunFrame(), kCpuResultNormal) << frame;
    frameSamples.push_back(g_soundSampleCount);
    EXPECT_TRUE(wavWriterAppend(writer, g_soundOutput, g_soundSampleCount));
  }
  EXPECT_TRUE(wavWriterClose(writer));
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) samples.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return samples;
}

double goertzelPower(const std::vector<double>& samples, double frequency) {
  double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / 44100.0);
  double s1 = 0, s2 = 0;
  for (double x : samples) {
    double s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

double strongestFrequency(const std::vector<double>& samples, double from, double to) {
  double best = 0, bestFrequency = 0;
  for (double f = from; f <= to; f += 0.25) {
    double power = goertzelPower(samples, f);
    if (power > best) {
      best = power;
      bestFrequency = f;
    }
  }
  return bestFrequency;
}

struct Recording {
  std::vector<double> left;
  double peakToPeak = 0;
  double rms = 0;
  std::vector<int32_t> frameSamples;
  uint32_t steFlag = 0;
};

Recording runFixture(uint32_t machineType, const char* name) {
  Recording recording;
  startMachine(machineType);
  const TestScratchFolder folder("kalmo-sound-fixture");
  std::vector<int16_t> wav = recordFrames(folder.file(name), recording.frameSamples);
  EXPECT_EQ(cpuDebugReadWord(0x602) & 0xFFFF, 1u) << "the fixture finished its set-up";
  recording.steFlag = cpuDebugReadWord(0x606) & 0xFFFF;
  stopMachine();
  EXPECT_EQ(wav.size(), static_cast<size_t>(kFrames) * 882 * 2);
  double minimum = 0, maximum = 0, sumSquares = 0;
  for (size_t i = static_cast<size_t>(kSettleFrames) * 882 * 2; i + 1 < wav.size(); i += 2) {
    EXPECT_EQ(wav[i], wav[i + 1]) << "mono mix: both channels alike";
    recording.left.push_back(wav[i]);
    minimum = std::min<double>(minimum, wav[i]);
    maximum = std::max<double>(maximum, wav[i]);
    sumSquares += static_cast<double>(wav[i]) * wav[i];
  }
  recording.peakToPeak = maximum - minimum;
  recording.rms = std::sqrt(sumSquares / recording.left.size());
  return recording;
}

const double kYmTone = 2005312.0 / (16.0 * 284);  // 441.3 Hz

TEST(SoundFixture, StPlaysTheYmTone) {
  Recording recording = runFixture(0, "fixture_sound_st.wav");
  EXPECT_EQ(recording.steFlag, 0u);
  for (int32_t n : recording.frameSamples) EXPECT_EQ(n, 882);
  EXPECT_NEAR(strongestFrequency(recording.left, 300, 1500), kYmTone, 0.5);
  // A square wave between 0 and the channel's level 15 (10922), centred by the DC removal.
  EXPECT_NEAR(recording.peakToPeak, 10922, 600);
  EXPECT_NEAR(recording.rms, 10922 / 2.0, 10922 * 0.05);
}

TEST(SoundFixture, StePlaysTheYmToneAndTheDmaSample) {
  Recording recording = runFixture(1, "fixture_sound_ste.wav");
  EXPECT_EQ(recording.steFlag, 1u);
  // 1001 samples fetched per frame are stretched onto the frame's 882: 50 fetched samples a
  // cycle make 1001 / 50 cycles per 20 ms.
  const double dmaTone = 1001.0 / 50.0 * 50.0;
  double strongest = strongestFrequency(recording.left, 300, 1500);
  EXPECT_NEAR(strongest, dmaTone, 2.0);
  double ym = goertzelPower(recording.left, kYmTone);
  double dma = goertzelPower(recording.left, strongest);
  double between = goertzelPower(recording.left, 700);
  EXPECT_GT(ym, 100 * between) << "the YM2149 tone is there too";
  // Mono DMA sound: 100 x 128 = 12800 either side, against the YM2149's 5461.
  EXPECT_NEAR(dma / ym, (12800.0 / 5461.0) * (12800.0 / 5461.0), 2.0);
  EXPECT_NEAR(recording.peakToPeak, 2 * 12800 + 10922, 1500);
}

}  // namespace
