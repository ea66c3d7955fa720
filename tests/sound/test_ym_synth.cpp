// YM2149 synthesis: steps, tables, square wave, envelopes, noise, DC removal, volume hold,
// writes at their cycle, and a spectral check of a rendered tone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/ym2149.h"
#include "ym_test_support.h"

namespace {

TEST(YmSteps, ToneNoiseAndEnvelopeSteps) {
  ymFreshStart();
  // 2005312 / (44100 x P x 8) x 2^31, truncated; periods 0-5 hold the output high.
  struct ToneRow {
    uint32_t period;
    double expected;  // the step before truncation, 0 when held high
  };
  const ToneRow tones[] = {{284, 42979850.0}, {6, 2005312.0 / (44100.0 * 6 * 8) * 2147483648.0},
                           {0xFFF, 2005312.0 / (44100.0 * 0xFFF * 8) * 2147483648.0}, {5, 0}, {0, 0}};
  for (const ToneRow& row : tones) {
    g_ym.tonePhase[1] = 0x1234;
    ymWriteRegister(2, row.period & 0xFF);
    ymWriteRegister(3, (row.period >> 8) | 0xF0);  // the coarse copy keeps four bits
    EXPECT_EQ(g_ym.toneStep[1], static_cast<uint32_t>(row.expected)) << row.period;
    EXPECT_EQ(g_ym.reg[3], row.period >> 8);
    EXPECT_EQ(g_ym.tonePhase[1], row.period > 5 ? 0x1234u : 0x80000000u) << "held high for short periods";
  }
  struct Row {
    uint32_t value, expected;
  };
  for (Row row : {Row{3, 62084}, Row{2, 0}, Row{0, 0}, Row{0xFF, 6008}}) {
    ymWriteRegister(6, row.value);
    EXPECT_EQ(g_ym.noiseStep, row.expected) << row.value;
    if (row.expected == 0) {
      EXPECT_EQ(g_ym.noisePhase, 0u);
      EXPECT_EQ(g_ym.noiseOutput, 0xFFFFu);
    }
  }
  for (Row row : {Row{1, 381446174}, Row{0, 0}, Row{0x100, 1490024}}) {
    ymWriteRegister(11, row.value & 0xFF);
    ymWriteRegister(12, row.value >> 8);
    EXPECT_EQ(g_ym.envelopeStep, row.expected) << row.value;
  }
}

TEST(YmSteps, SamplesPerFrameFollowTheSampleCount) {
  ymFreshStart();
  struct Row {
    int32_t n;
    uint32_t expected;
  };
  for (Row row : {Row{881, 745012}, Row{882, 744167}, Row{735, 893000}, Row{1, 656355624}}) {
    std::vector<int32_t> out(static_cast<size_t>(row.n));
    ymRender(nullptr, nullptr, out.data(), row.n);
    EXPECT_EQ(g_ym.cyclesPerSample, row.expected) << row.n;
  }
}

TEST(YmTables, LevelsAndLinearTable) {
  ymFreshStart();
  const uint16_t levels[16] = {0, 53, 88, 125, 193, 258, 385, 525, 753, 1029, 1523, 2077, 3110, 4395, 7073, 10922};
  for (int i = 0; i < 16; i++) EXPECT_EQ(g_ymLevels[i], levels[i]) << i;
  for (int a = 0; a < 16; a += 5)
    for (int b = 0; b < 16; b += 3)
      for (int c = 0; c < 16; c++) EXPECT_EQ(g_ymMixLinear[(a * 16 + b) * 16 + c], levels[a] + levels[b] + levels[c]);
  EXPECT_EQ(g_ymMixLinear[4095], 32766);
}

TEST(YmTables, MeasuredTablesHoldTheReferenceRowsAndRiseWithEveryLevel) {
  ymFreshStart();
  struct Row {
    int x, y, z;
    uint32_t tonesOff, zeroPeriod;
  };
  const Row rows[] = {{15, 15, 15, 65119, 46602}, {15, 15, 14, 60505, 42189}, {15, 15, 13, 56999, 38349},
                      {15, 15, 0, 55377, 33613},  {15, 14, 14, 55452, 37421}, {14, 14, 14, 49971, 32783},
                      {12, 12, 12, 26557, 15105}, {8, 8, 8, 7432, 3848},      {4, 4, 4, 1916, 957},
                      {2, 2, 2, 863, 417},        {1, 1, 1, 453, 214},        {1, 0, 0, 120, 56},
                      {0, 0, 0, 0, 0}};
  for (const Row& row : rows) {
    // Position of (x, y, z) in the lists: x from 15 down, y from x down, z from y down.
    int position = 0;
    for (int x = 15; x >= 0; x--)
      for (int y = x; y >= 0; y--)
        for (int z = y; z >= 0; z--) {
          if (x == row.x && y == row.y && z == row.z) goto found;
          position++;
        }
  found:
    EXPECT_EQ(g_ymMeasuredTonesOff[position], row.tonesOff) << row.x << row.y << row.z;
    EXPECT_EQ(g_ymMeasuredZeroPeriod[position], row.zeroPeriod) << row.x << row.y << row.z;
    for (auto [a, b, c] : {std::tuple{row.x, row.y, row.z}, std::tuple{row.z, row.x, row.y}, std::tuple{row.y, row.z, row.x}}) {
      EXPECT_EQ(g_ymMixTonesOff[(a * 16 + b) * 16 + c], row.tonesOff * 49152 / 65119);
      EXPECT_EQ(g_ymMixZeroPeriod[(a * 16 + b) * 16 + c], row.zeroPeriod * 49152 / 65119);
    }
  }
  uint32_t largestOff = 0, largestZero = 0;
  for (int i = 0; i < 4096; i++) {
    largestOff = std::max<uint32_t>(largestOff, g_ymMixTonesOff[i]);
    largestZero = std::max<uint32_t>(largestZero, g_ymMixZeroPeriod[i]);
    int a = i >> 8, b = (i >> 4) & 15, c = i & 15;
    EXPECT_EQ(g_ymMixTonesOff[i], g_ymMixTonesOff[(c * 16 + a) * 16 + b]);
    if (a < 15) { EXPECT_LE(g_ymMixTonesOff[i], g_ymMixTonesOff[i + 256]); }
    if (b < 15) { EXPECT_LE(g_ymMixZeroPeriod[i], g_ymMixZeroPeriod[i + 16]); }
    if (c < 15) { EXPECT_LE(g_ymMixTonesOff[i], g_ymMixTonesOff[i + 1]); }
  }
  EXPECT_EQ(largestOff, 49152u);
  EXPECT_EQ(largestZero, 35175u);
}

TEST(YmTables, MixingTableChoice) {
  ymFreshStart();
  EXPECT_EQ(g_ym.mixTable, g_ymMixTonesOff) << "after a reset (R7 = 0x7F)";
  ymWriteRegister(7, 0x38);
  EXPECT_EQ(g_ym.mixTable, g_ymMixZeroPeriod) << "all tones on, all periods 0";
  ymWriteRegister(0, 1);
  EXPECT_EQ(g_ym.mixTable, g_ymMixLinear);
  EXPECT_EQ(g_ym.tonePhase[0], 0x80000000u) << "the tone stays high with period 1";
  ymWriteRegister(0, 0);
  ymWriteRegister(5, 0xF0);  // coarse bits above 3 do not count
  EXPECT_EQ(g_ym.mixTable, g_ymMixZeroPeriod);
  ymWriteRegister(7, 0x3A);
  EXPECT_EQ(g_ym.mixTable, g_ymMixLinear);
  ymWriteRegister(7, 0x3F);
  EXPECT_EQ(g_ym.mixTable, g_ymMixTonesOff);
}

TEST(YmSynth, SquareWaveFirstHighSampleAndPeriod) {
  for (uint32_t period : {284u, 100u, 37u, 6u}) {
    ymFreshStart();
    ymWriteRegister(7, 0x3E);  // tone A only
    ymWriteRegister(0, period & 0xFF);
    ymWriteRegister(1, period >> 8);
    ymWriteRegister(8, 15);
    g_ym.tonePhase[0] = 0;  // the square wave starts low
    uint32_t step = g_ym.toneStep[0];
    std::vector<uint32_t> raw = ymRenderRaw(nullptr, nullptr, 512);
    uint32_t high = g_ymMixLinear[15 * 256];
    // Sample i sees the phase i x step: high from the first i with i x step >= 2^31.
    uint32_t firstHigh = static_cast<uint32_t>((0x80000000ull + step - 1) / step);
    for (uint32_t i = 0; i < firstHigh; i++) ASSERT_EQ(raw[i], 0u) << period << " sample " << i;
    EXPECT_EQ(raw[firstHigh], high) << period;
    std::vector<uint32_t> rises;
    for (uint32_t i = 1; i < raw.size(); i++)
      if (raw[i] == high && raw[i - 1] == 0) rises.push_back(i);
    ASSERT_GE(rises.size(), 2u);
    double samplesPerCycle = 4294967296.0 / step;
    EXPECT_EQ(rises[0], firstHigh);
    EXPECT_NEAR(rises[1] - rises[0], samplesPerCycle, 1.0);
    EXPECT_NEAR(samplesPerCycle, 44100.0 / (2005312.0 / (16.0 * period)), 0.01);
  }
}

// The sixteen shapes against the datasheet's description of R13: bit 3 continue, bit 2 attack,
// bit 1 alternate, bit 0 hold.
int expectedEnvelopeLevel(uint32_t shape, int step) {
  bool attack = shape & 4;
  int cycle = step / 16;
  int position = step % 16;
  if (cycle == 0) return attack ? position : 15 - position;
  if ((shape & 8) == 0) return 0;
  if (shape & 1) return (attack != bool(shape & 2)) ? 15 : 0;
  bool rising = (shape & 2) && (cycle & 1) ? !attack : attack;
  return rising ? position : 15 - position;
}

TEST(YmSynth, AllSixteenEnvelopeShapes) {
  for (uint32_t shape = 0; shape < 16; shape++) {
    ymFreshStart();
    ymWriteRegister(7, 0x3F);
    ymWriteRegister(8, 0x10);  // channel A follows the envelope
    ymWriteRegister(13, shape);
    g_ym.envelopeStep = 1u << 27;  // one envelope step per sample
    std::vector<uint32_t> raw = ymRenderRaw(nullptr, nullptr, 160);
    for (int i = 0; i < 160; i++) {
      ASSERT_EQ(raw[static_cast<size_t>(i)], g_ymMixTonesOff[expectedEnvelopeLevel(shape, i) * 256])
          << "shape " << shape << " step " << i;
    }
  }
}

TEST(YmSynth, ShapeWriteRestartsTheEnvelope) {
  ymFreshStart();
  ymWriteRegister(13, 10);
  g_ym.envelopePhase = 0x55555555;
  g_ym.envelopeSegment = 1;
  uint8_t registers[14];
  uint32_t written = 0;
  ymGetRegisters(registers, &written);
  EXPECT_EQ(written, 1u);
  ymGetRegisters(registers, &written);
  EXPECT_EQ(written, 0u) << "read and cleared";
  ymWriteRegister(13, 10);
  EXPECT_EQ(g_ym.envelopePhase, 0u);
  EXPECT_EQ(g_ym.envelopeSegment, 0u);
  ymGetRegisters(registers, &written);
  EXPECT_EQ(written, 1u);
  EXPECT_EQ(registers[13], 10);

  // A period of 0 freezes the envelope where it stands.
  ymWriteRegister(11, 0);
  ymWriteRegister(12, 0);
  g_ym.envelopePhase = 5u << 27;
  ymRenderRaw(nullptr, nullptr, 50);
  EXPECT_EQ(g_ym.envelopeLevel, 10u);
  EXPECT_EQ(g_ym.envelopePhase, 5u << 27);
}

// The generator shifts a 17-bit register fed back from bits 0 and 2: the polynomial
// x^17 + x^15 + 1 = (x^3 + x + 1)(x^14 + ...) gives a sequence of 7 x 16383 shifts from the
// reset value 1.
TEST(YmSynth, NoiseSequencePeriod) {
  ymFreshStart();
  ymWriteRegister(6, 3);
  g_ym.noiseStep = 0x10000;  // one shift per sample
  EXPECT_EQ(g_ym.noiseShift, 1u);
  int32_t out[1];
  uint32_t shifts = 0;
  uint32_t toggles = 0;
  uint32_t lastOutput = g_ym.noiseOutput;
  ymRender(nullptr, nullptr, out, 1);  // the first sample only advances the phase
  do {
    ymRender(nullptr, nullptr, out, 1);
    shifts++;
    if (g_ym.noiseOutput != lastOutput) toggles++;
    lastOutput = g_ym.noiseOutput;
  } while (g_ym.noiseShift != 1 && shifts < 200000);
  EXPECT_EQ(shifts, 7u * 16383u);
  EXPECT_GT(toggles, shifts / 3) << "the output toggles on every zero feedback bit";
  EXPECT_LT(toggles, shifts * 2 / 3);
}

TEST(YmSynth, DcRemovalOutputs) {
  ymFreshStart();
  ymWriteRegister(7, 0x3F);
  for (uint32_t r : {8u, 9u, 10u}) ymWriteRegister(r, 15);
  std::vector<int32_t> out(882);
  ymRender(nullptr, nullptr, out.data(), 882);
  EXPECT_EQ(out[0], -16480) << "49152 - 96 wraps to 16 bits";
  for (int i = 0; i < 882; i++) {
    int32_t mean = static_cast<int32_t>(std::min(i + 1, 512) * 49152 / 512);
    ASSERT_EQ(out[static_cast<size_t>(i)], static_cast<int16_t>(49152 - mean)) << i;
  }
  EXPECT_EQ(out[511], 0);
}

// A queue built from (cycle, register, value) writes, closed as the frame end closes it.
struct TestQueue {
  std::vector<TimedRegisterWrite> records;
  uint32_t time = 0;
  void write(uint32_t cycle, uint32_t reg, uint32_t value) {
    records.push_back({cycle - time, reg, value});
    time = cycle;
  }
  const TimedRegisterWrite* begin() const { return records.data(); }
  const TimedRegisterWrite* end() const { return records.data() + records.size(); }
};

int firstSampleWith(const std::vector<uint32_t>& raw, uint32_t value) {
  for (size_t i = 0; i < raw.size(); i++)
    if (raw[i] == value) return static_cast<int>(i);
  return -1;
}

// The raw-value renders produce 512 samples, each 313 cycles long.
// (computed when used: the synthesiser is built at program start.)

TEST(YmSynth, WritesTakeEffectAtTheirCycle) {
  for (uint32_t cycle : {0u, 1u, 312u, 313u, 5000u, 60001u, 92000u}) {
    ymFreshStart();
    for (uint32_t r : {8u, 9u, 10u}) ymWriteRegister(r, 15);
    ymWriteRegister(7, 0x3F);
    TestQueue queue;
    queue.write(cycle, 7, 0x38);  // all tones on with period 0: the zero-period table
    std::vector<uint32_t> raw = ymRenderRaw(queue.begin(), queue.end(), 512);
    // A write inside sample k (k x c <= t < (k + 1) x c) already shapes sample k.
    int first = static_cast<int>(cycle * 4096ull / ymUnitsPerSample(512));
    EXPECT_EQ(firstSampleWith(raw, 35175), first) << cycle;
    for (int i = 0; i < first; i++) ASSERT_EQ(raw[static_cast<size_t>(i)], 49152u) << cycle << " " << i;
  }
}

TEST(YmSynth, WriteAtTheEndOfASampleShapesTheNextOne) {
  for (uint32_t cycle : {9u, 10u}) {
    ymFreshStart();
    for (uint32_t r : {8u, 9u, 10u}) ymWriteRegister(r, 15);
    ymWriteRegister(7, 0x3F);
    g_ym.samplePhase = static_cast<uint32_t>(ymUnitsPerSample(4) - 10 * 4096);  // sample 0 ends at cycle 10
    TestQueue queue;
    queue.write(cycle, 7, 0x38);
    std::vector<uint32_t> raw = ymRenderRaw(queue.begin(), queue.end(), 4);
    EXPECT_EQ(raw[0], cycle < 10 ? 35175u : 49152u) << cycle;
    EXPECT_EQ(raw[1], 35175u);
  }
}

TEST(YmSynth, LoneVolumeWriteWaitsFortyCycles) {
  for (uint32_t cycle : {100u, 272u, 273u, 1000u, 20000u}) {
    ymFreshStart();
    ymWriteRegister(7, 0x3F);
    TestQueue queue;
    queue.write(cycle, 8, 15);
    std::vector<uint32_t> raw = ymRenderRaw(queue.begin(), queue.end(), 512);
    // Held until 40 cycles have passed at a sample's start.
    uint64_t expected = (cycle * 4096ull + kYmVolumeHoldTime + ymUnitsPerSample(512) - 1) / ymUnitsPerSample(512);
    EXPECT_EQ(firstSampleWith(raw, g_ymMixTonesOff[15 * 256]), static_cast<int>(expected)) << cycle;
  }
}

TEST(YmSynth, ThreeVolumeWritesTakeEffectTogether) {
  ymFreshStart();
  ymWriteRegister(7, 0x3F);
  TestQueue queue;
  queue.write(1240, 8, 15);
  queue.write(1250, 9, 15);
  queue.write(1270, 10, 15);
  std::vector<uint32_t> raw = ymRenderRaw(queue.begin(), queue.end(), 512);
  int expected = static_cast<int>(1270 * 4096ull / ymUnitsPerSample(512));
  EXPECT_EQ(firstSampleWith(raw, 49152), expected);
  for (int i = 0; i < expected; i++) EXPECT_EQ(raw[static_cast<size_t>(i)], 0u) << i;

  // Writing R8 twice within the hold keeps only the second value, 40 cycles after the first.
  ymFreshStart();
  ymWriteRegister(7, 0x3F);
  TestQueue twice;
  twice.write(2000, 8, 9);
  twice.write(2020, 8, 12);
  raw = ymRenderRaw(twice.begin(), twice.end(), 512);
  EXPECT_EQ(firstSampleWith(raw, g_ymMixTonesOff[9 * 256]), -1);
  EXPECT_EQ(firstSampleWith(raw, g_ymMixTonesOff[12 * 256]),
            static_cast<int>((2000 * 4096ull + kYmVolumeHoldTime + ymUnitsPerSample(512) - 1) / ymUnitsPerSample(512)));
}

TEST(YmSynth, RenderAfterResetIsSkipped) {
  ymFreshStart();
  ymWriteRegister(7, 0x3F);
  ymWriteRegister(8, 15);
  ymReset();
  TestQueue queue;
  queue.write(10, 9, 15);
  queue.write(20, 7, 0x3E);
  std::vector<int32_t> out(882, 0);
  ymRender(queue.begin(), queue.end(), out.data(), 882);
  for (int32_t v : out) ASSERT_EQ(v, 0);
  EXPECT_EQ(g_ym.reg[7], 0x7Fu) << "the skipped frame's writes are lost";
  EXPECT_EQ(g_ym.reg[9], 0u);
  ymRender(queue.begin(), queue.end(), out.data(), 882);
  EXPECT_EQ(g_ym.reg[7], 0x3Eu);
}

TEST(YmSynth, WritesAfterTheLastSampleAreAppliedUnheld) {
  ymFreshStart();
  TestQueue queue;
  queue.write(160255, 8, 7);  // later than the 882nd sample's start
  queue.write(160255, 6, 9);
  std::vector<int32_t> out(882);
  g_ym.samplePhase = 0;
  ymRender(queue.begin(), queue.end(), out.data(), 882);
  EXPECT_EQ(g_ym.reg[8], 7u);
  EXPECT_EQ(g_ym.reg[6], 9u);
  EXPECT_FALSE(g_ym.volumeHoldActive);
}

// Goertzel power of one frequency over a block of samples.
double goertzelPower(const std::vector<int32_t>& samples, double frequency) {
  double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / 44100.0);
  double s1 = 0, s2 = 0;
  for (int32_t x : samples) {
    double s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

TEST(YmSynth, RenderedToneHasItsFrequency) {
  ymFreshStart();
  ymWriteRegister(7, 0x3E);
  ymWriteRegister(0, 0x1C);  // period 284: 2005312 / (16 x 284) = 441.3 Hz
  ymWriteRegister(1, 0x01);
  ymWriteRegister(8, 15);
  std::vector<int32_t> all;
  for (int frame = 0; frame < 10; frame++) {
    std::vector<int32_t> out(882);
    ymRender(nullptr, nullptr, out.data(), 882);
    all.insert(all.end(), out.begin(), out.end());
  }
  std::vector<int32_t> block(all.begin() + 882, all.end());  // after the DC mean has settled
  const double tone = 2005312.0 / (16.0 * 284);
  double best = 0;
  double bestFrequency = 0;
  for (double f = 300; f <= 600; f += 0.5) {
    double power = goertzelPower(block, f);
    if (power > best) {
      best = power;
      bestFrequency = f;
    }
  }
  EXPECT_NEAR(bestFrequency, tone, 0.5);
  double third = goertzelPower(block, bestFrequency * 3);
  double off = goertzelPower(block, bestFrequency * 1.5);
  EXPECT_GT(best, 5.0 * third) << "a square wave's third harmonic is a third of its fundamental";
  EXPECT_GT(best, 1000.0 * off);
}

}  // namespace

namespace {

// Frames rendered one sample long last a whole frame each: the hold counter must stay bounded
// over many of them, and a held volume still lands.
TEST(YmSynth, HoldCounterStaysBoundedOverLongRenders) {
  ymFreshStart();
  ymWriteRegister(7, 0x3F);
  const TimedRegisterWrite write = {100, 9, 15};
  int32_t out[1];
  ymRender(&write, &write + 1, out, 1);
  EXPECT_TRUE(g_ym.volumeHoldActive) << "applied at the start of the next sample";
  for (int frame = 0; frame < 20; frame++) ymRender(nullptr, nullptr, out, 1);
  EXPECT_FALSE(g_ym.volumeHoldActive);
  EXPECT_EQ(g_ym.fixedVolume[1], 15u);
  EXPECT_GE(g_ym.volumeHoldElapsed, 0);
}

}  // namespace
