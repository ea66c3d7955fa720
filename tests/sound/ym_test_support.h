// Helpers for the YM2149 synthesis tests: a fresh synthesiser and raw (pre-DC-removal) values.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/ym2149.h"

// A synthesiser just reset with every register 0 (tones held high), its skipped render done,
// noise and envelope phases at 0.
inline void ymFreshStart() {
  ymInit(kYmCpuClock, kYmClockDivider, kYmSampleRate);
  for (int r = 0; r < 14; r++) ymWriteRegister(static_cast<uint32_t>(r), 0);
  ymReset();
  int32_t scratch[1];
  ymRender(nullptr, nullptr, scratch, 1);  // the render after a reset produces nothing
  g_ym.noisePhase = 0;
  g_ym.envelopePhase = 0;
  g_ym.samplePhase = 0;
}

// Renders n <= 512 samples from a fresh running mean and answers the mixing-table values that
// went into them (the running mean's ring holds them in order).
inline std::vector<uint32_t> ymRenderRaw(const TimedRegisterWrite* queue, const TimedRegisterWrite* end,
                                         int32_t n) {
  g_ymRunningMean = RunningMean{};
  std::vector<int32_t> out(static_cast<size_t>(n));
  ymRender(queue, end, out.data(), n);
  return std::vector<uint32_t>(g_ymRunningMean.ring, g_ymRunningMean.ring + n);
}

// Length of one sample in 1/4096 cycle when a frame renders n samples.
inline uint64_t ymUnitsPerSample(int32_t n) {
  return static_cast<uint64_t>(g_ym.exactCyclesPerSample * 881.0 / n);
}
