// The frame mixing chain, the drive noise player and the oscilloscope.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sound/dma_sound.h"
#include "sound/drive_noise.h"
#include "sound/sound_mix.h"
#include "sound/ym2149.h"
#include "sound/ym_page.h"
#include "ym_test_support.h"

namespace {

// The mixer works on global switches and buffers. SetUp turns the sources and the filter off, and
// each test switches on only what it examines. Stereo is on from the start, so the channels reach
// the output without being averaged.
struct SoundMixTest : ::testing::Test {
  void SetUp() override {
    YMSound = 0;
    DiskSound = 0;
    FastDisk = 0;
    bDACSound = 0;
    bLowPass = 0;
    bSoundStereo = 1;
    g_driveNoiseCurrent = nullptr;
    g_dmaSoundSampleCount = 0;
    ymQueueRestart();
    // Clear the low-pass history with a frame of silence.
    for (int i = 0; i < 8; i++) g_soundStereo[i] = 0;
    // Four silent samples are enough to push older values out of the filter, whose output depends
    // on the current sample and the two before it.
    soundLowPass(g_soundStereo, 4);
  }
  void TearDown() override {
    YMSound = 1;
    DiskSound = 1;
    bDACSound = 1;
    bLowPass = 1;
    bSoundStereo = 0;
    g_driveNoiseCurrent = nullptr;
  }
  // DMA sound samples as if fetched this frame.
  void setDmaSamples(std::initializer_list<std::pair<int32_t, int32_t>> pairs) {
    // Replaces the earlier samples instead of adding to them; each pair is stored interleaved,
    // left then right.
    g_dmaSoundSampleCount = 0;
    for (auto [left, right] : pairs) {
      g_dmaSoundSamples[g_dmaSoundSampleCount * 2] = left;
      g_dmaSoundSamples[g_dmaSoundSampleCount * 2 + 1] = right;
      g_dmaSoundSampleCount++;
    }
  }
};

TEST_F(SoundMixTest, EverySourceOffGivesSilenceOfTheFrameLength) {
  for (int32_t n : {882, 735, 1, 4096}) {
    // The whole buffer is marked with 123 so that a write past the frame can be seen.
    for (auto& s : g_soundOutput) s = 123;
    soundMixFrame(n);
    EXPECT_EQ(g_soundSampleCount, n);
    for (int32_t i = 0; i < n * 2; i++) ASSERT_EQ(g_soundOutput[i], 0) << n << " " << i;
    // A frame of 4096 stereo samples fills all 8192 entries and has no entry after it, so that
    // case checks entry 0 for silence instead.
    EXPECT_EQ(g_soundOutput[n * 2 < 8192 ? n * 2 : 0], n * 2 < 8192 ? 123 : 0) << "nothing past the frame";
  }
}

// The order shows in -40000 and 30000: clamping first gives (-32768 + 30000) / 2 = -1384, while
// averaging first would give -5000. The pair -3 and 0 gives -2, since the average rounds down.
TEST_F(SoundMixTest, ClampBeforeTheMonoAverage) {
  struct Row {
    int32_t left, right;
    int bStereo;
    int16_t outLeft, outRight;
  };
  const Row rows[] = {
      {1000, -1000, 0, 0, 0},          {40000, 40000, 0, 32767, 32767}, {-40000, 30000, 0, -1384, -1384},
      {40000, -50000, 1, 32767, -32768}, {1000, -1000, 1, 1000, -1000},  {-3, 0, 0, -2, -2},
  };
  bDACSound = 1;
  for (const Row& row : rows) {
    bSoundStereo = row.bStereo;
    setDmaSamples({{row.left, row.right}});
    soundMixFrame(882);
    EXPECT_EQ(g_soundOutput[0], row.outLeft) << row.left << "," << row.right;
    EXPECT_EQ(g_soundOutput[1], row.outRight) << row.left << "," << row.right;
    EXPECT_EQ(g_soundOutput[881 * 2], row.outLeft) << "one fetched sample stretched over the frame";
  }
}

TEST_F(SoundMixTest, LowPassValuesAndHistoryAcrossFrames) {
  std::vector<int32_t> step(20 * 2);
  for (int i = 0; i < 20; i++) {
    step[static_cast<size_t>(i) * 2] = i >= 3 ? 1000 : 0;
    step[static_cast<size_t>(i) * 2 + 1] = i >= 3 ? -1000 : 0;
  }
  std::vector<int32_t> whole = step;
  soundLowPass(whole.data(), 20);
  // Index 6 is the left half of sample 3, where the step begins. The output climbs through 250,
  // 750 and 1000, as weights of 1/4, 1/2 and 1/4 on the newest three samples give.
  EXPECT_EQ(whole[6], 250);
  EXPECT_EQ(whole[8], 750);
  EXPECT_EQ(whole[10], 1000);
  EXPECT_EQ(whole[7], -250);
  EXPECT_EQ(whole[9], -750);

  for (int split : {1, 2, 3, 4, 5, 19}) {
    // Clears the filter history left by the previous split; otherwise its last samples of 1000
    // would leak into the first outputs.
    SetUp();
    std::vector<int32_t> pieces = step;
    soundLowPass(pieces.data(), split);
    if (split == 1) {
      soundLowPass(pieces.data() + 2, 1);  // a one-sample frame moves the history by one
      soundLowPass(pieces.data() + 4, 18);
    } else {
      soundLowPass(pieces.data() + split * 2, 20 - split);
    }
    EXPECT_EQ(pieces, whole) << "split at " << split;
  }
}

TEST_F(SoundMixTest, ChainOrderWithTheLowPassAfterTheDmaSound) {
  bDACSound = 1;
  bLowPass = 1;
  // The two samples are stretched over four outputs, so the chain carries a constant 30000.
  // Filtering before the DMA sound was added would give 30000 in the first output already.
  setDmaSamples({{30000, 30000}, {30000, 30000}});
  g_soundStereo[0] = 0;
  soundMixFrame(4);
  // The low-pass sees 30000 from the first sample on: 7500, 22500, 30000, 30000.
  EXPECT_EQ(g_soundOutput[0], 7500);
  EXPECT_EQ(g_soundOutput[2], 22500);
  EXPECT_EQ(g_soundOutput[4], 30000);
}

// With YMSound off nothing is rendered, but the synthesiser still takes the frame's writes, so
// it holds what the program wrote when the sound is switched on again.
TEST_F(SoundMixTest, YmOffLeavesTheQueueUnrendered) {
  ymFreshStart();
  // 0x3F turns off tone and noise on all three channels, so the output is a steady level set by
  // the volumes alone and does not depend on the phase of a wave.
  ymWriteRegister(7, 0x3F);
  TimedRegisterWrite* write = g_ymQueue;
  *write++ = {1000, 8, 15};
  *write++ = {0, 9, 15};
  *write++ = {0, 10, 15};
  // The records count only once the write pointer stands behind the last of them, and the queue is
  // closed before the frame is mixed.
  g_ymQueueWrite = write;
  ymQueueClose();
  soundMixFrame(882);
  EXPECT_EQ(g_ym.reg[8], 15u) << "the synthesiser took the writes";
  EXPECT_EQ(g_ym.reg[10], 15u);
  for (int i = 0; i < 882 * 2; i++) ASSERT_EQ(g_soundOutput[i], 0);
  YMSound = 1;
  // The second frame gets an empty queue, so whatever it plays must come from registers taken over
  // during the silent frame.
  ymQueueRestart();
  ymQueueClose();
  soundMixFrame(882);
  EXPECT_NE(g_soundOutput[0], 0) << "the volumes written while the sound was off play at once";
  EXPECT_EQ(g_soundOutput[0], g_soundOutput[1]) << "the YM2149 is mono";
}

TEST_F(SoundMixTest, DriveSoundsHaveTheirLengthsAndPeaks) {
  struct Row {
    DriveNoiseSample* sound;
    uint32_t length;
    int16_t low, high;
    DriveNoiseSample* next;
  };
  const Row rows[] = {
      {&g_driveSoundMotorLoop, 43252, -1930, 1592, &g_driveSoundMotorLoop},
      {&g_driveSoundMotorStart, 17420, -30829, 31668, &g_driveSoundMotorLoop},
      {&g_driveSoundHeadStep, 2211, -12672, 13251, &g_driveSoundMotorLoop},
      {&g_driveSoundLongSeek, 13539, -14722, 17343, &g_driveSoundMotorLoop},
      {&g_driveSoundMotorStop, 13182, -2287, 2261, nullptr},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.sound->length, row.length);
    // The motor loop follows itself and also comes after the start, step and seek sounds. Only the
    // motor-stop sound leads to silence.
    EXPECT_EQ(row.sound->next, row.next);
    auto [low, high] = std::minmax_element(row.sound->data, row.sound->data + row.sound->length);
    EXPECT_EQ(*low, row.low) << row.length;
    EXPECT_EQ(*high, row.high) << row.length;
  }
  // The motor loop joins its end to its start without a jump larger than its steps inside.
  const int16_t* loop = g_driveSoundMotorLoop.data;
  int largestStep = 0;
  for (uint32_t i = 1; i < 43252; i++) largestStep = std::max(largestStep, std::abs(loop[i] - loop[i - 1]));
  // Measured against the largest step inside the loop, because a bigger jump at the seam would be
  // heard as a click on each round.
  EXPECT_LE(std::abs(loop[0] - loop[43251]), largestStep);
}

TEST_F(SoundMixTest, DriveNoiseFollowsWithItsNextSoundInTheSameFrame) {
  DiskSound = 1;
  driveNoisePlay(&g_driveSoundHeadStep);
  // Leaves 100 samples of the head step, so the other 882 - 100 = 782 of the frame must come from
  // the motor loop.
  g_driveSoundHeadStep.position = 2211 - 100;
  g_driveSoundMotorLoop.position = 777;  // the motor sound goes on from where it was cut
  soundMixFrame(882);
  EXPECT_EQ(g_driveNoiseCurrent, &g_driveSoundMotorLoop);
  // A sound that has run out is rewound, so it starts from its beginning the next time.
  EXPECT_EQ(g_driveSoundHeadStep.position, 0u);
  EXPECT_EQ(g_driveSoundMotorLoop.position, 777u + 782u);
  for (int i = 0; i < 100; i++) ASSERT_EQ(g_soundOutput[i * 2], g_driveSoundHeadStep.data[2111 + i]) << i;
  for (int i = 100; i < 882; i++) ASSERT_EQ(g_soundOutput[i * 2], g_driveSoundMotorLoop.data[777 + i - 100]) << i;

  // The motor-stop sound, made current directly, goes on from where it was cut and then ends.
  g_driveSoundMotorStop.position = 13182 - 300;
  g_driveNoiseCurrent = &g_driveSoundMotorStop;
  soundMixFrame(882);
  EXPECT_EQ(g_driveNoiseCurrent, nullptr);
  EXPECT_EQ(g_driveSoundMotorStop.position, 0u);
  for (int i = 300; i < 882; i++) ASSERT_EQ(g_soundOutput[i * 2], 0) << i;
  EXPECT_EQ(g_soundOutput[0], g_driveSoundMotorStop.data[13182 - 300]);
}

TEST_F(SoundMixTest, FastDiskSilencesTheDriveNoise) {
  DiskSound = 1;
  FastDisk = 1;
  driveNoisePlay(&g_driveSoundMotorStart);
  soundMixFrame(882);
  for (int i = 0; i < 882 * 2; i++) ASSERT_EQ(g_soundOutput[i], 0);
  // Had the sound run on unheard, its position would now be 882.
  EXPECT_EQ(g_driveSoundMotorStart.position, 0u);
}

TEST_F(SoundMixTest, SoundsWithoutSamplesCannotLoopForEver) {
  int16_t none[1] = {0};
  DriveNoiseSample empty = {none, 0, 0, nullptr};
  // An empty sound that follows itself yields no sample however often it is followed, so the
  // player has to give up instead of waiting for the buffer to fill.
  empty.next = &empty;
  driveNoisePlay(&empty);
  // The buffer starts at 5 to show that nothing is added and nothing is cleared.
  std::vector<int32_t> mono(882, 5);
  driveNoiseMix(mono.data(), 882);
  EXPECT_EQ(g_driveNoiseCurrent, nullptr);
  for (int32_t v : mono) ASSERT_EQ(v, 5);

  // An empty sound between two real ones is passed over.
  int16_t data[3] = {1, 2, 3};
  DriveNoiseSample last = {data, 3, 0, nullptr};
  DriveNoiseSample gap = {none, 0, 0, &last};
  // The samples are local variables, and driveNoisePlay leaves g_driveNoiseCurrent pointing at
  // them, so the pointer must be cleared before another test mixes; TearDown does that in any
  // case.
  DriveNoiseSample first = {data, 2, 0, &gap};
  driveNoisePlay(&first);
  std::vector<int32_t> out(8, 0);
  driveNoiseMix(out.data(), 8);
  // Two samples of the first sound, none of the gap and three of the last fill five places; the
  // rest keep their zeros.
  EXPECT_EQ(out, (std::vector<int32_t>{1, 2, 1, 2, 3, 0, 0, 0}));
}

TEST_F(SoundMixTest, StereoToMonoAverages) {
  // The pairs at both limits add up to more than 16 bits can hold, so the sum has to be wider than
  // its inputs. -3 and 0 show again that the average rounds down.
  const int16_t stereo[8] = {1000, -1000, 32767, 32767, -32768, -32768, -3, 0};
  int16_t mono[4];
  soundStereoToMono(stereo, mono, 4);
  EXPECT_EQ(mono[0], 0);
  EXPECT_EQ(mono[1], 32767);
  EXPECT_EQ(mono[2], -32768);
  EXPECT_EQ(mono[3], -2);
}

struct ScopeFrame {
  static constexpr int32_t kPitchBytes = 1601;  // rounded down to 1600: 1600 pixels a row
  std::vector<uint16_t> pixels = std::vector<uint16_t>(300 * 1600, 0);
  // Counts the rows with a non-zero pixel in one column, which catches stray drawing that a check
  // of single pixels would miss.
  int rowsTouched(int32_t column) const {
    int rows = 0;
    for (int y = 0; y < 300; y++) rows += pixels[static_cast<size_t>(y) * 1600 + column] != 0;
    return rows;
  }
};

TEST_F(SoundMixTest, ScopeDrawsFourHundredColumnsFromTheFrameOnly) {
  ScopeFrame frame;
  bSoundStereo = 0;
  for (auto& s : g_soundOutput) s = 0;
  // A frame of only seven samples leaves the picture untouched.
  soundDrawScope(frame.pixels.data(), ScopeFrame::kPitchBytes, 7);
  EXPECT_EQ(std::count(frame.pixels.begin(), frame.pixels.end(), 0), static_cast<long>(frame.pixels.size()));

  // A sample past the frame that would reach the frame's top must not be read.
  const int32_t n = 882;
  // Entry n x 2 is the first one behind the frame. Its full-scale value would show as a pixel far
  // from the centre row.
  g_soundOutput[n * 2] = 32767;
  soundDrawScope(frame.pixels.data(), ScopeFrame::kPitchBytes, n);
  // 800 pixels for 400 columns: each column is two pixels wide.
  for (int32_t column = 0; column < 800; column++) {
    ASSERT_EQ(frame.pixels[150 * 1600 + column], 0xFFFF) << column;  // flat line on the centre row
    ASSERT_EQ(frame.rowsTouched(column), 1) << column;
  }
  EXPECT_EQ(frame.pixels[150 * 1600 + 800], 0) << "nothing right of the 400 columns";

  // Stereo: the left channel around row 75, the right around row 225, with a shift of 9.
  ScopeFrame stereo;
  bSoundStereo = 1;
  for (int i = 0; i < n; i++) {
    g_soundOutput[i * 2] = 32767;
    g_soundOutput[i * 2 + 1] = -32768;
  }
  soundDrawScope(stereo.pixels.data(), ScopeFrame::kPitchBytes, n);
  EXPECT_EQ(stereo.pixels[75 * 1600 + 10], 0xFF00);
  // 32767 shifted right by 9 is 63 and is drawn upwards from row 75, while -32768 gives -64 and
  // lands 64 rows below row 225.
  EXPECT_EQ(stereo.pixels[(75 - 63) * 1600 + 10], 0xFFFF);
  EXPECT_EQ(stereo.pixels[(225 + 64) * 1600 + 10], 0xFFFF);
  EXPECT_EQ(stereo.pixels[225 * 1600 + 10], 0xFF00);
  // Two centre lines in 0xFF00 and two traces in 0xFFFF. In the mono picture the flat trace
  // covered its centre line, which left one row.
  EXPECT_EQ(stereo.rowsTouched(10), 4);
  g_soundOutput[n * 2] = 0;
}

}  // namespace
