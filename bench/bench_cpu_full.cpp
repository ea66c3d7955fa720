// Emulated 68000 speed over the whole instruction set (cpu_full_mix.s): frames of 160256 cycles over
// plain RAM. The program's RTE ends a slice early now and then, as it does in the machine, so each
// frame is run in as many slices as it takes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "cpu/cpu.h"

namespace {

constexpr uint32_t kRamSize = 0x100000;
constexpr uint32_t kOrigin = 0x1000;
constexpr uint32_t kTrapCounter = 0x30014;
constexpr uint32_t kStrayMark = 0x30018;
constexpr int32_t kFrameCycles = 160256;
constexpr double kCpuClock = 8021248.0;

std::vector<uint8_t> g_fullRam(kRamSize, 0);
FetchRegion g_fullFetch[2];
MemoryRegion g_fullRegions[2];

uint32_t peekLong(uint32_t address) {
  uint16_t high;
  uint16_t low;
  std::memcpy(&high, &g_fullRam[address], 2);
  std::memcpy(&low, &g_fullRam[address + 2], 2);
  return (static_cast<uint32_t>(high) << 16) | low;
}

bool setUpFullMix() {
#ifdef KALMO_BENCH_CPU_FULL_PROGRAM
  std::ifstream file(KALMO_BENCH_CPU_FULL_PROGRAM, std::ios::binary);
  if (!file) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 8 || kOrigin + bytes.size() > kRamSize) return false;
  std::fill(g_fullRam.begin(), g_fullRam.end(), 0);
  for (size_t i = 0; i < bytes.size(); ++i) g_fullRam[(kOrigin + i) ^ 1] = static_cast<uint8_t>(bytes[i]);
  // The reset vectors are the image's first two longs; the program installs the others.
  std::memcpy(&g_fullRam[0], &g_fullRam[kOrigin], 8);
  g_fullFetch[0] = {0, kRamSize - 1, reinterpret_cast<intptr_t>(g_fullRam.data())};
  g_fullFetch[1] = {kRegionListEnd, kRegionListEnd, 0};
  g_fullRegions[0] = {0, kRamSize - 1, nullptr, g_fullRam.data()};
  g_fullRegions[1] = {kRegionListEnd, kRegionListEnd, nullptr, nullptr};
  const RegionListSet set = {g_fullFetch, g_fullRegions, g_fullRegions, g_fullRegions, g_fullRegions};
  g_cpu.supervisorSet = set;
  g_cpu.userSet = set;
  cpuBuildOpcodeTable();
  return cpuReset() == kCpuResetDone;
#else
  return false;
#endif
}

void BM_CpuFullInstructionSet(benchmark::State& state) {
  if (!setUpFullMix()) {
    state.SkipWithError("full-mix benchmark program missing");
    return;
  }
  int64_t cycles = 0;
  for (auto _ : state) {
    for (int frame = 0; frame < 10; ++frame) {
      g_cpu.Odometer = 0;
      while (g_cpu.Odometer < kFrameCycles) {
        if (cpuExecute(kFrameCycles - g_cpu.Odometer) != kCpuResultNormal) {
          state.SkipWithError("the program stopped");
          return;
        }
      }
      cycles += g_cpu.Odometer;
    }
  }
  if (peekLong(kTrapCounter) == 0) state.SkipWithError("the program's TRAP never returned");
  if (g_fullRam[kStrayMark ^ 1] != 0) state.SkipWithError("the program took an unexpected exception");
  state.counters["emulated_cycles_per_second"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
  state.counters["times_real_time"] =
      benchmark::Counter(static_cast<double>(cycles) / kCpuClock, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CpuFullInstructionSet)->Unit(benchmark::kMillisecond);

}  // namespace
