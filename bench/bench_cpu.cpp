// Emulated 68000 speed: the benchmark program runs in frames of 160256 cycles over plain RAM.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "cpu/cpu.h"

namespace {

// Loads a raw 68000 program into a RAM array, points all the CPU's region lists at that array and
// times cpuExecute in groups of ten frames. setUp has to succeed before the timed loop: it writes
// the vectors, installs the lists in g_cpu, builds the opcode table and resets the CPU through
// addresses 0 and 4. The lists hold raw pointers into g_ram, so the array must not be resized
// afterwards.
constexpr uint32_t kRamSize = 0x100000;
constexpr uint32_t kOrigin = 0x400;
constexpr uint32_t kTrap = 0x300;
constexpr int32_t kFrameCycles = 160256;
constexpr double kCpuClock = 8021248.0;

std::vector<uint8_t> g_ram(kRamSize, 0);
const FetchRegion kFetch[] = {{0, kRamSize - 1, 0}, {kRegionListEnd, kRegionListEnd, 0}};
FetchRegion g_fetch[2];
MemoryRegion g_regions[2];

void pokeWord(uint32_t address, uint32_t value) {
  const uint16_t word = static_cast<uint16_t>(value);
  std::memcpy(&g_ram[address], &word, 2);
}

bool setUp() {
  std::ifstream file(KALMO_BENCH_CPU_PROGRAM, std::ios::binary);
  if (!file) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The core finds the byte at address A in host byte A XOR 1, so program byte 0 goes to 0x401 and
  // byte 1 to 0x400.
  for (size_t i = 0; i < bytes.size(); ++i) g_ram[(kOrigin + i) ^ 1] = static_cast<uint8_t>(bytes[i]);
  pokeWord(0, 0);
  pokeWord(2, 0x8000);
  pokeWord(4, 0);
  pokeWord(6, kOrigin);
  // Every exception vector leads to an endless loop at kTrap: the run must never get there.
  for (uint32_t vector = 2; vector < 64; ++vector) {
    pokeWord(vector * 4, 0);
    pokeWord(vector * 4 + 2, kTrap);
  }
  // 0x60FE is a BRA to itself, so PC stays at kTrap until the check after the slice sees it.
  pokeWord(kTrap, 0x60FE);
  g_fetch[0] = kFetch[0];
  g_fetch[0].offset = reinterpret_cast<intptr_t>(g_ram.data());
  g_fetch[1] = kFetch[1];
  g_regions[0] = {0, kRamSize - 1, nullptr, g_ram.data()};
  g_regions[1] = {kRegionListEnd, kRegionListEnd, nullptr, nullptr};
  const RegionListSet set = {g_fetch, g_regions, g_regions, g_regions, g_regions};
  g_cpu.supervisorSet = set;
  g_cpu.userSet = set;
  cpuBuildOpcodeTable();
  return cpuReset() == kCpuResetDone;
}

void BM_CpuInstructionMix(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("benchmark program missing");
    return;
  }
  int64_t cycles = 0;
  for (auto _ : state) {
    g_cpu.Odometer = 0;
    for (int frame = 0; frame < 10; ++frame) {
      if (cpuExecute(kFrameCycles) != kCpuResultNormal) {
        state.SkipWithError("the program stopped");
        return;
      }
      // Leaves in Odometer only the difference between the cycles run and one frame.
      g_cpu.Odometer -= kFrameCycles;
      if ((g_cpu.PC & 0xFFFFFF) == kTrap) {
        state.SkipWithError("the program took an exception");
        return;
      }
      cycles += kFrameCycles;
    }
  }
  state.counters["emulated_cycles_per_second"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
  // Cycles divided by the clock are emulated seconds, so a rate of 1.0 is real time.
  state.counters["times_real_time"] =
      benchmark::Counter(static_cast<double>(cycles) / kCpuClock, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CpuInstructionMix)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
