// Whole emulated frames through the scheduler, CPU and MFP, as kalmo-headless runs them: the
// free TOS desktop (../shared/tos, ST, 1 MB, after 1000 frames of boot), a CPU-bound ROM of
// moves, ALU work, MOVEM, MULU and DBF loops with every interrupt masked, the fixture ROM
// (interrupts of every kind) and a small CPU-bound loop. "x_realtime" is emulated seconds per
// host second. Frames render into the headless display, as in kalmo-headless. Host instructions
// per frame come from callgrind: `cmake --build build --target bench_frame_instructions`.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "cpu/cpu.h"
#include "machine/machine.h"
#include "tools/headless/headless_machine.h"

namespace {

constexpr double kFrameSeconds = 160256.0 / 8021248.0;

std::string tosImage() {
  for (const char* relative : {"/../shared/tos/etos192uk.img", "/../../shared/tos/etos192uk.img"}) {
    const std::string path = std::string(KALMO_SOURCE_DIR) + relative;
    if (std::filesystem::exists(path)) return path;
  }
  return "";
}

void runFrames(benchmark::State& state, const std::string& rom, uint32_t ramSizeIndex, int bootFrames) {
  std::string error;
  if (!headlessStartDisplay(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  HeadlessMachineConfig config;
  config.romPath = rom;
  config.ramSizeIndex = ramSizeIndex;
  if (headlessStartMachine(config, error) != HeadlessStart::Ready) {
    state.SkipWithError(error.c_str());
    headlessStopDisplay();
    return;
  }
  for (int frame = 0; frame < bootFrames; ++frame) {
    machineRunFrame();
    headlessFrameShown();
  }
  int64_t frames = 0;
  for (auto _ : state) {
    if (machineRunFrame() != kCpuResultNormal) {
      state.SkipWithError("CPU failure");
      break;
    }
    headlessFrameShown();
    ++frames;
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) * kFrameSeconds, benchmark::Counter::kIsRate);
  headlessStopMachine();
  headlessStopDisplay();
}

void BM_DesktopFrames(benchmark::State& state) {
  const std::string tos = tosImage();
  if (tos.empty()) {
    state.SkipWithError("../shared/tos/etos192uk.img is missing");
    return;
  }
  runFrames(state, tos, 1, 1000);
}
void BM_CpuBoundFrames(benchmark::State& state) {
  runFrames(state, std::string(KALMO_BENCH_ROM_DIR) + "/bench_cpu_bound.bin", 1, 10);
}
void BM_FixtureRomFrames(benchmark::State& state) {
  runFrames(state, std::string(KALMO_BENCH_ROM_DIR) + "/bench_fixture_tos.bin", 2, 0);
}
void BM_CpuLoopFrames(benchmark::State& state) {
  runFrames(state, std::string(KALMO_BENCH_ROM_DIR) + "/bench_cpu_loop.bin", 2, 0);
}

}  // namespace

BENCHMARK(BM_DesktopFrames)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_CpuBoundFrames)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_FixtureRomFrames)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_CpuLoopFrames)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
