// Whole emulated frames through the scheduler, CPU and MFP, as kalmo-headless runs them, on the
// fixture ROM (interrupts of every kind) and on a CPU-bound loop. "x_realtime" is emulated
// seconds per host second.
#include <benchmark/benchmark.h>

#include <string>

#include "cpu/cpu.h"
#include "machine/machine.h"
#include "tools/headless/headless_machine.h"

namespace {

constexpr double kFrameSeconds = 160256.0 / 8021248.0;

void runFrames(benchmark::State& state, const char* rom) {
  HeadlessMachineConfig config;
  config.romPath = std::string(KALMO_BENCH_ROM_DIR) + "/" + rom;
  std::string error;
  if (headlessStartMachine(config, error) != HeadlessStart::Ready) {
    state.SkipWithError(error.c_str());
    return;
  }
  int64_t frames = 0;
  for (auto _ : state) {
    if (machineRunFrame() != kCpuResultNormal) {
      state.SkipWithError("CPU failure");
      break;
    }
    ++frames;
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) * kFrameSeconds, benchmark::Counter::kIsRate);
  headlessStopMachine();
}

void BM_FixtureRomFrames(benchmark::State& state) { runFrames(state, "bench_fixture_tos.bin"); }
void BM_CpuLoopFrames(benchmark::State& state) { runFrames(state, "bench_cpu_loop.bin"); }

}  // namespace

BENCHMARK(BM_FixtureRomFrames)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_CpuLoopFrames)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
