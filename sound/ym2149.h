// YM2149 synthesis: three square-wave tone channels, the noise generator, the envelope and the
// channel mixer, rendered from the frame's write queue at the queued cycle times into 44100 Hz
// mono samples, with the three 4-bit channel levels combined through a 4096-entry mixing table
// and the DC offset removed by a 512-sample running mean.
//
// Time inside the renderer counts 1/4096 of a CPU cycle.
#pragma once

#include <cstdint>

#include "sound/ym_page.h"

constexpr uint32_t kYmCpuClock = 8021248;
constexpr uint32_t kYmClockDivider = 4;
constexpr uint32_t kYmSampleRate = 44100;
constexpr int32_t kYmVolumeHoldTime = 40 * 4096;  // a lone volume write takes effect 40 cycles late

struct Ym2149 {
  uint32_t cyclesPerSample;     // one output sample in 1/4096 cycle, for the frame being rendered
  bool skipNextRender;          // set by a reset: the next render produces nothing
  int32_t pendingVolume[3];     // held writes of R8-R10, -1 when none
  bool volumeHoldActive;
  int32_t volumeHoldElapsed;    // 1/4096 cycles since the first pending volume write
  int32_t sampleRate;
  uint32_t chipClock;           // CPU clock / divider
  uint32_t reg[14];             // register copies R0-R13, masked
  uint32_t samplePhase;         // 1/4096 cycles already elapsed inside the sample being built
  uint32_t toneStep[3];
  uint32_t tonePhase[3];        // bit 31 is the square wave
  uint32_t fixedVolume[3];
  uint32_t envelopeLevel;       // 0-15
  uint32_t toneDisabled[3];     // 0xFFFF when the mixer bit is set
  uint32_t noiseDisabled[3];
  const uint32_t* volumeSource[3];  // the channel's fixedVolume or envelopeLevel
  uint32_t noiseStep;
  uint32_t noisePhase;          // 16.16 fixed point
  uint32_t noiseShift;          // 17-bit shift register
  uint32_t noiseOutput;         // 0 or 0xFFFF
  uint32_t shapeWritten;        // set by every R13 write, cleared by ymGetRegisters
  uint32_t envelopeStep;
  uint32_t envelopePhase;       // top five bits: position 0-31 inside a segment
  uint32_t envelopeSegment;     // 0 during the first pass of the shape, 1 afterwards
  uint32_t envelopeShape;
  uint8_t envelopeTable[16][64];  // per shape: segment 0 (0-31), segment 1 (32-63)
  const uint16_t* mixTable;
  double exactCyclesPerSample;
};

struct RunningMean {
  uint32_t ring[512];
  uint32_t index;
  int32_t sum;
};

extern Ym2149 g_ym;
extern RunningMean g_ymRunningMean;

// Tables shared by all instances, built by the first ymInit.
extern bool g_ymTablesBuilt;
extern uint16_t g_ymLevels[16];
extern uint16_t g_ymMixLinear[4096];
extern uint16_t g_ymMixTonesOff[4096];
extern uint16_t g_ymMixZeroPeriod[4096];
extern uint16_t g_ymMeasuredTonesOff[816];
extern uint16_t g_ymMeasuredZeroPeriod[816];
struct YmEnvelopeShape {
  uint8_t start[4];
  uint8_t end[4];
};
extern const YmEnvelopeShape g_ymEnvelopeShapes[16];

// Set-up and reset. g_ym is built with (8021248, 4, 44100) before the program's entry point.
void ymInit(uint32_t cpuClock, uint32_t divider, uint32_t sampleRate);
void ymReset();

// Register access: one write applied at once (registers above 13 ignored, volumes unheld),
// and the register copies for the music recorder (clears shapeWritten).
void ymWriteRegister(uint32_t reg, uint32_t value);
void ymGetRegisters(uint8_t registers[14], uint32_t* shapeWritten);

// The per-frame step: n mono samples from the queue records queue..queueEnd-1 (the frame's
// write position), replayed at their cycles. Writes the samples, does not add.
void ymRender(const TimedRegisterWrite* queue, const TimedRegisterWrite* queueEnd, int32_t* output,
              int32_t n);
// The same step with no sound wanted: the frame's writes reach the register copies, so the
// synthesiser holds what the program wrote when sound is switched on again; the frame after a
// reset is discarded as ymRender discards it.
void ymApplyWithoutSound(const TimedRegisterWrite* queue, const TimedRegisterWrite* queueEnd);

// Snapshot chunk "SND!": the chunk version, then the synthesiser's version and registers R0-R13.
struct SnapshotStream;
bool sndSaveState(SnapshotStream* stream);
bool sndLoadState(SnapshotStream* stream);
bool ymSaveState(SnapshotStream* stream);
bool ymLoadState(SnapshotStream* stream);
