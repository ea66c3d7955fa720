// Synthesis and mixing cost of one emulated frame (882 samples): the YM2149 render with a busy
// write queue, the STE DMA sound replay at its highest rate, and the whole mixing chain.
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/machine.h"
#include "sound/dma_sound.h"
#include "sound/drive_noise.h"
#include "sound/sound_mix.h"
#include "sound/ym2149.h"
#include "sound/ym_page.h"

namespace {

// Three tones, noise on channel C, the envelope on channel B, and 300 register writes spread
// over the frame (a player routine writing every line plus sample-like volume writes).
void fillYmQueue() {
  ymQueueRestart();
  const uint32_t periods[3] = {284, 190, 127};
  for (int channel = 0; channel < 3; channel++) {
    ymWriteRegister(static_cast<uint32_t>(channel * 2), periods[channel] & 0xFF);
    ymWriteRegister(static_cast<uint32_t>(channel * 2 + 1), periods[channel] >> 8);
  }
  ymWriteRegister(6, 7);
  ymWriteRegister(7, 0x18);
  ymWriteRegister(8, 15);
  ymWriteRegister(9, 0x10);
  ymWriteRegister(10, 12);
  ymWriteRegister(11, 0x40);
  ymWriteRegister(13, 10);
  uint32_t time = 0;
  for (int i = 0; i < 300; i++) {
    uint32_t cycle = static_cast<uint32_t>(i) * 512 + 100;
    TimedRegisterWrite& record = *g_ymQueueWrite++;
    record.delta = cycle - time;
    record.reg = (i % 3 == 0) ? 8 : (i % 3 == 1 ? 0 : 10);
    record.value = static_cast<uint32_t>((i * 7) & 15);
    time = cycle;
  }
  g_ymQueueTime = time;
  ymQueueClose();
}

void BM_YmRenderFrame(benchmark::State& state) {
  std::vector<int32_t> out(882);
  int32_t skipped[1];
  ymReset();
  ymRender(nullptr, nullptr, skipped, 1);
  for (auto _ : state) {
    state.PauseTiming();
    fillYmQueue();
    state.ResumeTiming();
    ymRender(g_ymQueue, g_ymQueueWrite, out.data(), 882);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_YmRenderFrame)->Unit(benchmark::kMicrosecond);

// The whole frame's sound: DMA sound replay to the frame end (rate 3 stereo, 1001 samples),
// the YM2149 render, drive noise, DMA mix, low-pass, clamp and mono average.
void BM_SoundFrame(benchmark::State& state) {
  static std::vector<uint8_t> memory(kEmuMemorySize, 0);
  for (size_t i = 0; i < 0x10000; i++) memory[0x10000 + i] = static_cast<uint8_t>(i * 13);
  g_emuMemory = memory.data();
  g_ramBase = memory.data();
  YMSound = DiskSound = bDACSound = bLowPass = 1;
  FastDisk = 0;
  bSoundStereo = 0;
  int32_t skipped[1];
  ymReset();
  ymRender(nullptr, nullptr, skipped, 1);
  dmaSoundReset();
  dmaSoundBeginFrame();
  const uint32_t setup[][2] = {{0x02, 0x01}, {0x04, 0x00}, {0x06, 0x00}, {0x0E, 0x01},
                               {0x10, 0x80}, {0x12, 0x00}, {0x20, 0x03}, {0x00, 0x03}};
  for (const auto& write : setup) dmaSoundPageWriteWord(0xFF8900 + write[0], write[1], nullptr, 0);
  driveNoisePlay(&g_driveSoundMotorStart);
  for (auto _ : state) {
    state.PauseTiming();
    fillYmQueue();
    state.ResumeTiming();
    dmaSoundEndFrame();
    soundMixFrame(882);
    dmaSoundBeginFrame();
    benchmark::DoNotOptimize(g_soundOutput);
  }
  g_emuMemory = nullptr;
  g_ramBase = nullptr;
}
BENCHMARK(BM_SoundFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
