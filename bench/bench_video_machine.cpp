// Whole emulated frames with rendering on: the border fixture ROM (CPU busy all frame, HBL and
// VBL interrupts, top and bottom borders opened) run through the main loop's frame step, each
// frame rendered into an 800 x 600 host frame before its frame end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cpu/cpu.h"
#include "machine/machine.h"
#include "machine/mfp.h"
#include "video/renderer.h"
#include "video/shifter.h"
#include "video/video_tables.h"

namespace {

bool startFixture(std::vector<uint8_t>& block) {
  block.assign(kEmuMemorySize, 0);
  g_emuMemory = block.data();
  memoryInitRegionLists();
  memorySetRamSize(2);
  cpuBuildOpcodeTable();
  videoBuildColourTable();
  videoBuildPlanarTables();
  videoResetLineWindows();
  videoRestartEventLog();
  videoCloseEventLog();
  g_machineType = 0;
  char error[256];
  if (memoryLoadTosImage(KALMO_BORDER_FIXTURE, error, sizeof error) <= 0) {
    std::fprintf(stderr, "%s\n", error);
    return false;
  }
  return machineReset(true);
}

bool runRenderedFrame(std::vector<uint16_t>& pixels) {
  int32_t cycles = schedNextEvent();
  while (cycles != kSchedFrameDone) {
    if (cycles != 0 && cpuExecute(cycles) != kCpuResultNormal) return false;
    mfpUpdateTimers(g_cpu.Odometer);
    if (g_cpu.Odometer >= kFrameCycles) break;
    cycles = schedNextEvent();
  }
  videoCloseEventLog();
  shifterRenderFrameMode(pixels.data(), g_screenCopy, 1600, 0, 0);
  return schedNextEvent() == kSchedFrameDone;
}

void BM_MachineFrameWithRendering(benchmark::State& state) {
  std::vector<uint8_t> block;
  if (!startFixture(block)) {
    state.SkipWithError("the border fixture ROM cannot be started");
    return;
  }
  std::vector<uint16_t> pixels(800 * 600);
  for (auto _ : state) {
    if (!runRenderedFrame(pixels)) {
      state.SkipWithError("CPU failure");
      return;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
  g_emuMemory = nullptr;
}

}  // namespace

BENCHMARK(BM_MachineFrameWithRendering)->Unit(benchmark::kMicrosecond);
