// YM2149 synthesis.
#include "sound/ym2149.h"

#include <cmath>
#include <cstddef>

Ym2149 g_ym;
RunningMean g_ymRunningMean;

bool g_ymTablesBuilt;
uint16_t g_ymLevels[16] = {62,   161,  265,  377,  580,  774,   1155,  1575,
                           2260, 3088, 4570, 6233, 9330, 13187, 21220, 32767};
uint16_t g_ymMixLinear[4096];
uint16_t g_ymMixTonesOff[4096];
uint16_t g_ymMixZeroPeriod[4096];
uint16_t g_ymMeasuredTonesOff[816];
uint16_t g_ymMeasuredZeroPeriod[816];

// Envelope shapes: four (start, end) ramps of 16 steps each; the first two ramps are the first
// pass of the shape, the last two repeat for ever.
const YmEnvelopeShape g_ymEnvelopeShapes[16] = {
    {{1, 0, 0, 0}, {0, 0, 0, 0}},  // 0  \___
    {{1, 0, 0, 0}, {0, 0, 0, 0}},  // 1  \___
    {{1, 0, 0, 0}, {0, 0, 0, 0}},  // 2  \___
    {{1, 0, 0, 0}, {0, 0, 0, 0}},  // 3  \___
    {{0, 0, 0, 0}, {1, 0, 0, 0}},  // 4  /___
    {{0, 0, 0, 0}, {1, 0, 0, 0}},  // 5  /___
    {{0, 0, 0, 0}, {1, 0, 0, 0}},  // 6  /___
    {{0, 0, 0, 0}, {1, 0, 0, 0}},  // 7  /___
    {{1, 1, 1, 1}, {0, 0, 0, 0}},  // 8  \\\\ (saw down)
    {{1, 0, 0, 0}, {0, 0, 0, 0}},  // 9  \___
    {{1, 0, 1, 0}, {0, 1, 0, 1}},  // 10 \/\/ (triangle)
    {{1, 1, 1, 1}, {0, 1, 1, 1}},  // 11 \~~~ (down, then hold high)
    {{0, 0, 0, 0}, {1, 1, 1, 1}},  // 12 //// (saw up)
    {{0, 1, 1, 1}, {1, 1, 1, 1}},  // 13 /~~~ (up, then hold high)
    {{0, 1, 0, 1}, {1, 0, 1, 0}},  // 14 /\/\ (triangle)
    {{0, 0, 0, 0}, {1, 0, 0, 0}},  // 15 /___
};

// ---------------------------------------------------------------------------------------------
// Measured mixing tables
//
// When several channels sound at once the chip's three outputs are tied together into one
// load, so the combined level is not the sum of the channel levels: it is compressed towards
// the top. The two measured tables (all tones disabled; tones enabled with every period 0) hold
// one value per unordered triple of channel levels. Reference points of those measurements are
// given below. The other triples are derived from a model of the output stage: each channel
// level k conducts g(k) = 2^((k - 15) / 1.2) (the DAC's logarithmic steps, g(0) = 0), the three
// conductances add, and the output is a rising function of their sum taken as piecewise linear
// between the reference points, which therefore come out exactly. Every table entry then rises
// with each of the three levels.
// ---------------------------------------------------------------------------------------------

namespace {

struct YmReferencePoint {
  uint8_t x, y, z;
  uint16_t tonesOff;
  uint16_t zeroPeriod;
};

// In rising order of the summed conductance.
constexpr YmReferencePoint kYmReferencePoints[] = {
    {0, 0, 0, 0, 0},              {1, 0, 0, 120, 56},           {1, 1, 1, 453, 214},
    {2, 2, 2, 863, 417},          {4, 4, 4, 1916, 957},         {8, 8, 8, 7432, 3848},
    {12, 12, 12, 26557, 15105},   {14, 14, 14, 49971, 32783},   {15, 15, 0, 55377, 33613},
    {15, 14, 14, 55452, 37421},   {15, 15, 13, 56999, 38349},   {15, 15, 14, 60505, 42189},
    {15, 15, 15, 65119, 46602},
};
constexpr size_t kYmReferenceCount = sizeof(kYmReferencePoints) / sizeof(kYmReferencePoints[0]);

double ymOutputConductance(uint32_t level) {
  return level == 0 ? 0.0 : std::pow(2.0, (static_cast<double>(level) - 15.0) / 1.2);
}

double ymTripleConductance(uint32_t x, uint32_t y, uint32_t z) {
  return ymOutputConductance(x) + ymOutputConductance(y) + ymOutputConductance(z);
}

uint16_t ymModelValue(double conductance, bool zeroPeriod) {
  for (size_t i = 0; i + 1 < kYmReferenceCount; i++) {
    const YmReferencePoint& low = kYmReferencePoints[i];
    const YmReferencePoint& high = kYmReferencePoints[i + 1];
    double g0 = ymTripleConductance(low.x, low.y, low.z);
    double g1 = ymTripleConductance(high.x, high.y, high.z);
    if (conductance <= g1) {
      double v0 = zeroPeriod ? low.zeroPeriod : low.tonesOff;
      double v1 = zeroPeriod ? high.zeroPeriod : high.tonesOff;
      return static_cast<uint16_t>(std::floor(v0 + (v1 - v0) * (conductance - g0) / (g1 - g0) + 0.5));
    }
  }
  const YmReferencePoint& top = kYmReferencePoints[kYmReferenceCount - 1];
  return zeroPeriod ? top.zeroPeriod : top.tonesOff;
}

// The lists in their stored order: x from 15 down to 0, y from x down, z from y down.
void ymBuildMeasuredLists() {
  size_t position = 0;
  for (int x = 15; x >= 0; x--) {
    for (int y = x; y >= 0; y--) {
      for (int z = y; z >= 0; z--) {
        double conductance = ymTripleConductance(x, y, z);
        g_ymMeasuredTonesOff[position] = ymModelValue(conductance, false);
        g_ymMeasuredZeroPeriod[position] = ymModelValue(conductance, true);
        position++;
      }
    }
  }
}

// Each list value, scaled so that the loudest entry becomes 49152, goes to every ordering of
// its triple.
void ymBuildMeasuredTable(const uint16_t* list, uint16_t* table) {
  size_t position = 0;
  for (int x = 15; x >= 0; x--) {
    for (int y = x; y >= 0; y--) {
      for (int z = y; z >= 0; z--) {
        uint16_t value = static_cast<uint16_t>(static_cast<uint32_t>(list[position]) * 49152u / 65119u);
        position++;
        const int order[6][3] = {{x, y, z}, {x, z, y}, {y, x, z}, {y, z, x}, {z, x, y}, {z, y, x}};
        for (const auto& o : order) table[(o[0] * 16 + o[1]) * 16 + o[2]] = value;
      }
    }
  }
}

void ymBuildTables() {
  for (int i = 0; i < 16; i++) g_ymLevels[i] = static_cast<uint16_t>(g_ymLevels[i] / 3);
  g_ymLevels[0] = 0;
  ymBuildMeasuredLists();
  ymBuildMeasuredTable(g_ymMeasuredTonesOff, g_ymMixTonesOff);
  ymBuildMeasuredTable(g_ymMeasuredZeroPeriod, g_ymMixZeroPeriod);
  for (int a = 0; a < 16; a++) {
    for (int b = 0; b < 16; b++) {
      for (int c = 0; c < 16; c++) {
        g_ymMixLinear[(a * 16 + b) * 16 + c] =
            static_cast<uint16_t>(g_ymLevels[a] + g_ymLevels[b] + g_ymLevels[c]);
      }
    }
  }
  g_ymTablesBuilt = true;
}

// ---------------------------------------------------------------------------------------------
// Register setters
// ---------------------------------------------------------------------------------------------

void ymChooseMixTable() {
  Ym2149& ym = g_ym;
  uint32_t tones = ym.reg[7] & 7;
  if (tones == 7) {
    ym.mixTable = g_ymMixTonesOff;
  } else if (tones != 0) {
    ym.mixTable = g_ymMixLinear;
  } else {
    bool allZero = ym.reg[0] == 0 && ym.reg[2] == 0 && ym.reg[4] == 0 && (ym.reg[1] & 15) == 0 &&
                   (ym.reg[3] & 15) == 0 && (ym.reg[5] & 15) == 0;
    ym.mixTable = allZero ? g_ymMixZeroPeriod : g_ymMixLinear;
  }
}

void ymComputeToneStep(int channel) {
  Ym2149& ym = g_ym;
  uint32_t period = (ym.reg[channel * 2 + 1] & 15) * 256 + ym.reg[channel * 2];
  if (period > 5) {
    ym.toneStep[channel] = static_cast<uint32_t>(
        ym.chipClock / (static_cast<double>(ym.sampleRate) * period * 8.0) * 2147483648.0);
  } else {
    // Periods 0-5 hold the output high: the channel passes its volume unchanged.
    ym.toneStep[channel] = 0;
    ym.tonePhase[channel] = 0x80000000u;
  }
}

void ymComputeNoiseStep() {
  Ym2149& ym = g_ym;
  uint32_t period = ym.reg[6] & 31;
  if (period >= 3) {
    ym.noiseStep = static_cast<uint32_t>(
        ym.chipClock / (static_cast<double>(ym.sampleRate) * period * 8.0) * 32768.0);
  } else {
    ym.noiseStep = 0;
    ym.noisePhase = 0;
    ym.noiseOutput = 0xFFFF;
  }
}

void ymComputeEnvelopeStep() {
  Ym2149& ym = g_ym;
  uint32_t period = ym.reg[12] * 256 + ym.reg[11];
  if (period == 0) {
    ym.envelopeStep = 0;  // the envelope holds its position
    return;
  }
  ym.envelopeStep = static_cast<uint32_t>(
      ym.chipClock / (static_cast<double>(period) * ym.sampleRate * 512.0) * 4294967296.0);
}

void ymSetVolume(int channel, uint32_t value) {
  Ym2149& ym = g_ym;
  ym.reg[8 + channel] = value & 0x1F;
  ym.fixedVolume[channel] = value & 15;
  ym.volumeSource[channel] = (value & 0x10) ? &ym.envelopeLevel : &ym.fixedVolume[channel];
}

void ymSetMixer(uint32_t value) {
  Ym2149& ym = g_ym;
  ym.reg[7] = value & 0xFF;
  for (int channel = 0; channel < 3; channel++) {
    ym.toneDisabled[channel] = (value >> channel) & 1 ? 0xFFFF : 0;
    ym.noiseDisabled[channel] = (value >> (channel + 3)) & 1 ? 0xFFFF : 0;
  }
  ymChooseMixTable();
}

void ymSetShape(uint32_t value) {
  Ym2149& ym = g_ym;
  ym.reg[13] = value & 15;
  ym.envelopeShape = value & 15;
  ym.envelopePhase = 0;
  ym.envelopeSegment = 0;
  ym.shapeWritten = 1;
}

// Every register but the volumes (which the renderer holds); registers above 13 are ignored.
void ymApplyUnheldRegister(uint32_t reg, uint32_t value) {
  Ym2149& ym = g_ym;
  switch (reg) {
    case 0: case 2: case 4:  // tone period fine A, B, C (W)
      ym.reg[reg] = value & 0xFF;
      ymComputeToneStep(static_cast<int>(reg / 2));
      ymChooseMixTable();
      break;
    case 1: case 3: case 5:  // tone period coarse A, B, C (W)
      ym.reg[reg] = value & 0x0F;
      ymComputeToneStep(static_cast<int>(reg / 2));
      ymChooseMixTable();
      break;
    case 6:  // noise period (W)
      ym.reg[6] = value & 0x1F;
      ymComputeNoiseStep();
      break;
    case 7:  // mixer (W)
      ymSetMixer(value);
      break;
    case 8: case 9: case 10:  // volume A, B, C (W)
      ymSetVolume(static_cast<int>(reg - 8), value);
      break;
    case 11: case 12:  // envelope period fine, coarse (W)
      ym.reg[reg] = value & 0xFF;
      ymComputeEnvelopeStep();
      break;
    case 13:  // envelope shape (W)
      ymSetShape(value);
      break;
    default:
      break;
  }
}

void ymApplyHeldVolumes() {
  Ym2149& ym = g_ym;
  for (int channel = 0; channel < 3; channel++) {
    if (ym.pendingVolume[channel] != -1) ymSetVolume(channel, static_cast<uint32_t>(ym.pendingVolume[channel]));
    ym.pendingVolume[channel] = -1;
  }
  ym.volumeHoldActive = false;
}

// A record met inside the render: volume writes are held so that three written together take
// effect together and a lone one 40 cycles after it was written.
void ymApplyRecord(const TimedRegisterWrite& record) {
  Ym2149& ym = g_ym;
  uint32_t reg = record.reg;
  if (reg >= 8 && reg <= 10) {
    if (!ym.volumeHoldActive) {
      ym.volumeHoldActive = true;
      ym.volumeHoldElapsed = 0;
    }
    ym.pendingVolume[reg - 8] = static_cast<int32_t>(record.value & 0xFF);
    if (ym.pendingVolume[0] != -1 && ym.pendingVolume[1] != -1 && ym.pendingVolume[2] != -1) {
      ymApplyHeldVolumes();
    }
    return;
  }
  ymApplyUnheldRegister(reg, record.value);
}

// The hold counter saturates instead of overflowing.
void ymAddHoldTime(uint32_t units) {
  Ym2149& ym = g_ym;
  if (!ym.volumeHoldActive) return;
  int64_t elapsed = static_cast<int64_t>(ym.volumeHoldElapsed) + units;
  ym.volumeHoldElapsed = elapsed > INT32_MAX ? INT32_MAX : static_cast<int32_t>(elapsed);
}

// A record's delta in 1/4096 cycle; the frame's closing delta 0x7FFFFF gives 0xFFFFF000.
uint32_t ymRecordTime(const TimedRegisterWrite* record, const TimedRegisterWrite* queueEnd) {
  uint64_t delta = record < queueEnd ? record->delta : kYmQueueClosingDelta;
  uint64_t units = delta * 4096u;
  return units > 0xFFFFF000u ? 0xFFFFF000u : static_cast<uint32_t>(units);
}

int16_t ymProduceSample() {
  Ym2149& ym = g_ym;
  if (ym.noisePhase >= 0x10000) {
    uint32_t feedback = (ym.noiseShift ^ (ym.noiseShift >> 2)) & 1;
    ym.noiseShift = (ym.noiseShift >> 1) | (feedback << 16);
    if (feedback == 0) ym.noiseOutput ^= 0xFFFF;
    ym.noisePhase &= 0xFFFF;
  }
  ym.envelopeLevel = ym.envelopeTable[ym.envelopeShape][ym.envelopeSegment * 32 + (ym.envelopePhase >> 27)];

  uint32_t level[3];
  for (int channel = 0; channel < 3; channel++) {
    uint32_t tone = ((ym.tonePhase[channel] & 0x80000000u) ? 0xFFFF : 0) | ym.toneDisabled[channel];
    uint32_t noise = ym.noiseOutput | ym.noiseDisabled[channel];
    level[channel] = (tone & noise) ? (*ym.volumeSource[channel] & 15) : 0;
  }
  uint32_t value = ym.mixTable[(level[0] * 16 + level[1]) * 16 + level[2]];

  for (int channel = 0; channel < 3; channel++) ym.tonePhase[channel] += ym.toneStep[channel];
  ym.noisePhase += ym.noiseStep;
  ym.envelopePhase += ym.envelopeStep;
  if (ym.envelopeSegment == 0 && ym.envelopePhase < ym.envelopeStep) ym.envelopeSegment = 1;

  // DC removal over the last 512 samples. The result wraps to 16 bits, as the chip's output
  // stage does, rather than being clamped.
  RunningMean& mean = g_ymRunningMean;
  mean.sum += static_cast<int32_t>(value) - static_cast<int32_t>(mean.ring[mean.index]);
  mean.ring[mean.index] = value;
  mean.index = (mean.index + 1) & 511;
  int32_t average = mean.sum / 512;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(value) - average));
}

struct YmStaticInit {
  YmStaticInit() { ymInit(kYmCpuClock, kYmClockDivider, kYmSampleRate); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up and reset
// ---------------------------------------------------------------------------------------------

void ymInit(uint32_t cpuClock, uint32_t divider, uint32_t sampleRate) {
  Ym2149& ym = g_ym;
  if (divider == 0) divider = 1;
  if (sampleRate == 0) sampleRate = kYmSampleRate;
  ym.exactCyclesPerSample = static_cast<double>(cpuClock) / sampleRate * 4096.0;
  ym.cyclesPerSample = static_cast<uint32_t>(ym.exactCyclesPerSample);
  ym.mixTable = g_ymMixLinear;
  if (!g_ymTablesBuilt) ymBuildTables();
  for (int shape = 0; shape < 16; shape++) {
    for (int pair = 0; pair < 4; pair++) {
      int start = g_ymEnvelopeShapes[shape].start[pair];
      int end = g_ymEnvelopeShapes[shape].end[pair];
      for (int j = 0; j < 16; j++) {
        ym.envelopeTable[shape][pair * 16 + j] = static_cast<uint8_t>(start * 15 + j * (end - start));
      }
    }
  }
  ym.chipClock = cpuClock / divider;
  ym.sampleRate = static_cast<int32_t>(sampleRate);
  for (int channel = 0; channel < 3; channel++) ym.volumeSource[channel] = &ym.fixedVolume[channel];
  ym.samplePhase = 0;
  ymReset();
  ym.volumeHoldElapsed = 0;
  for (int channel = 0; channel < 3; channel++) ym.pendingVolume[channel] = -1;
  ym.volumeHoldActive = false;
}

void ymReset() {
  Ym2149& ym = g_ym;
  ym.reg[7] = 0x7F;
  for (int channel = 0; channel < 3; channel++) {
    ym.toneDisabled[channel] = 0xFFFF;
    ym.noiseDisabled[channel] = 0xFFFF;
  }
  ymChooseMixTable();
  for (int channel = 0; channel < 3; channel++) {
    ym.fixedVolume[channel] = 0;
    ym.volumeSource[channel] = &ym.fixedVolume[channel];
    ym.reg[8 + channel] = 0;
  }
  ym.noiseOutput = 0xFFFF;
  ym.noiseShift = 1;
  g_ymRunningMean = RunningMean{};
  ym.skipNextRender = true;
}

// ---------------------------------------------------------------------------------------------
// Register access
// ---------------------------------------------------------------------------------------------

void ymWriteRegister(uint32_t reg, uint32_t value) { ymApplyUnheldRegister(reg, value); }

void ymGetRegisters(uint8_t registers[14], uint32_t* shapeWritten) {
  for (int i = 0; i < 14; i++) registers[i] = static_cast<uint8_t>(g_ym.reg[i]);
  if (shapeWritten != nullptr) *shapeWritten = g_ym.shapeWritten;
  g_ym.shapeWritten = 0;
}

// ---------------------------------------------------------------------------------------------
// Rendering
// ---------------------------------------------------------------------------------------------

void ymRender(const TimedRegisterWrite* queue, const TimedRegisterWrite* queueEnd, int32_t* output,
              int32_t n) {
  Ym2149& ym = g_ym;
  if (ym.skipNextRender) {
    ym.skipNextRender = false;
    return;
  }
  if (n <= 0) return;
  // 881 samples of 44100 Hz fill one 160256-cycle frame; n samples always cover about one frame.
  ym.cyclesPerSample = static_cast<uint32_t>(ym.exactCyclesPerSample * 881.0 / n);
  if (ym.samplePhase >= ym.cyclesPerSample) ym.samplePhase = 0;

  const TimedRegisterWrite* record = queue;
  uint32_t timeToWrite = ymRecordTime(record, queueEnd);
  int32_t produced = 0;
  while (produced < n) {
    if (ym.volumeHoldActive && ym.volumeHoldElapsed >= kYmVolumeHoldTime) ymApplyHeldVolumes();
    uint32_t left = ym.cyclesPerSample - ym.samplePhase;
    if (left <= timeToWrite) {
      // A write at the very end of a sample comes after that sample.
      output[produced++] = ymProduceSample();
      timeToWrite -= left;
      ymAddHoldTime(left);
      ym.samplePhase = 0;
    } else {
      ymAddHoldTime(timeToWrite);
      if (record < queueEnd) ymApplyRecord(*record);
      ym.samplePhase += timeToWrite;
      if (record < queueEnd) record++;
      timeToWrite = ymRecordTime(record, queueEnd);
    }
  }
  // The writes of the frame's last fraction of a sample.
  for (; record < queueEnd; record++) ymWriteRegister(record->reg, record->value);
}

void ymApplyWithoutSound(const TimedRegisterWrite* queue, const TimedRegisterWrite* queueEnd) {
  if (g_ym.skipNextRender) {
    g_ym.skipNextRender = false;
    return;
  }
  for (const TimedRegisterWrite* record = queue; record < queueEnd; record++) {
    ymWriteRegister(record->reg, record->value);
  }
}

static YmStaticInit s_ymStaticInit;
