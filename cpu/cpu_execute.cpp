// Execution loop of the 68000 core: slices, dispatch with prefetch, the interrupt and trace check
// points, early slice ends and the processor reset.
#include <climits>
#include <cstring>

#include "cpu/cpu_internal.h"

CpuState g_cpu;
int32_t g_cpuCyclesLeft = -1;
uint32_t g_cpuIoInInstruction = 0;

uint32_t g_cpuRequested = 0;
int32_t g_cpuParkedCycles = 0;
bool g_cpuRunning = false;
bool g_cpuFetchFailed = false;
bool g_cpuInGroup0 = false;
bool g_cpuTracePending = false;
uint32_t g_cpuPairCredit = 0;
uint32_t g_cpuLastRaw = 0;
uint64_t g_cpuPrefetchAddress = kCpuNoPrefetch;
uint16_t g_cpuPrefetchWords[2] = {0, 0};
uint16_t g_cpuExtWord = 0;
CpuFlags g_cpuFlags = {0, 0, 0, 0, 0};
bool g_cpuHaltedInSlice = false;
bool g_cpuResetReached = false;
int32_t g_cpuSrResume = 0;
uint32_t g_cpuMaskWakeLevel = 0;
int32_t g_cpuMaskFellAt = INT32_MIN;

namespace {

uint32_t s_resetInstructionAddress = 0;

// The PC left every fetch region: the slice ends after the instruction that took it there.
void fetchFailed() {
  g_cpuFetchFailed = true;
  g_cpuCyclesLeft -= static_cast<int32_t>(g_cpuRequested);
  g_cpuRequested = 0;
  if (g_cpuCyclesLeft >= 0) g_cpuCyclesLeft = -1;
}

// One instruction: opcode and the word after it from the kept prefetch when the PC is where the
// previous one-word instruction left it, otherwise from memory; then the two words after the opcode
// are kept for the next dispatch.
inline void dispatch() {
  const uint32_t pc = g_cpu.PC;
  uint32_t offset = pc - g_cpuFetch.low;
  if (offset > g_cpuFetch.span) {
    if (!cpuFindFetchRegion(pc)) {
      fetchFailed();
      return;
    }
    offset = pc - g_cpuFetch.low;
  }
  uint32_t opcode;
  const uint32_t next = pc + 2;
  if (pc == g_cpuPrefetchAddress) {
    opcode = g_cpuPrefetchWords[0];
    g_cpuExtWord = g_cpuPrefetchWords[1];
    if (offset + 4 <= g_cpuFetch.span) {
      std::memcpy(g_cpuPrefetchWords, g_cpuFetch.host + offset + 2, 4);
    } else {
      g_cpuPrefetchWords[0] = cpuFetchWordAt(next);
      g_cpuPrefetchWords[1] = cpuFetchWordAt(next + 2);
    }
  } else {
    uint16_t words[3];
    if (offset + 4 <= g_cpuFetch.span) {
      std::memcpy(words, g_cpuFetch.host + offset, 6);
    } else {
      words[0] = cpuFetchWordAt(pc);
      words[1] = cpuFetchWordAt(next);
      words[2] = cpuFetchWordAt(next + 2);
    }
    opcode = words[0];
    g_cpuExtWord = words[1];
    g_cpuPrefetchWords[0] = words[1];
    g_cpuPrefetchWords[1] = words[2];
  }
  g_cpuPrefetchAddress = next;
  g_cpu.PC = next;
  g_cpuIoInInstruction = 0;
  g_opcodeHandlers[opcode](opcode);
}

// The checks of a slice start (and after SR writes): interrupt acceptance, then the trace sample.
// False when an accepted interrupt's new PC lies in no fetch region.
bool startChecks() {
  if (cpuTakeInterrupt() && !cpuFindFetchRegion(g_cpu.PC)) return false;
  g_cpuTracePending = (g_cpu.SR & kSrTrace) != 0;
  if (g_cpuTracePending) {
    g_cpuParkedCycles += g_cpuCyclesLeft + 1;
    g_cpuCyclesLeft = -1;
  }
  return true;
}

enum class SlicePhase { kStart, kLoop };

uint32_t runSlice(SlicePhase phase) {
  if (phase == SlicePhase::kLoop) goto loopTest;
  for (;;) {
    if (!startChecks()) return kCpuResultNoFetchRegion;
    dispatch();  // the instruction after the checks always runs
  loopTest:
    while (g_cpuCyclesLeft >= 0) dispatch();
    if (g_cpuSrResume > 0) {
      g_cpuCyclesLeft = g_cpuSrResume - 1;
      g_cpuParkedCycles -= g_cpuSrResume;
      g_cpuSrResume = 0;
      continue;
    }
    // Slice end: a due trace, one interrupt, then the parked budget comes back.
    if (g_cpuTracePending) {
      cpuException(0x24);
      cpuCharge(36);
    }
    if (cpuTakeInterrupt() && !cpuFindFetchRegion(g_cpu.PC)) return kCpuResultNoFetchRegion;
    g_cpuCyclesLeft += g_cpuParkedCycles;
    g_cpuParkedCycles = 0;
    // A CPU still stopped spends the rest of the slice.
    if ((g_cpu.irq[0] & 1) && g_cpuCyclesLeft > -1) g_cpuCyclesLeft = -1;
    if (g_cpuCyclesLeft < 0) return kCpuResultNormal;
    goto loopTest;
  }
}

}  // namespace

uint32_t cpuExecute(int32_t cycles) {
  if (g_cpuRunning) return kCpuResultNormal;
  if (g_cpu.irq[0] & 1) {
    if (g_cpu.PC & 1) return kCpuResultHalted;
    g_cpu.Odometer += cycles;
    return kCpuResultNormal;
  }
  g_cpuRequested = static_cast<uint32_t>(cycles);
  g_cpuCyclesLeft = cycles - 1;
  cpuSetCCR(g_cpu.SR);
  g_cpuRunning = true;
  g_cpuParkedCycles = 0;
  g_cpuSrResume = 0;
  g_cpuHaltedInSlice = false;
  g_cpuResetReached = false;
  uint32_t result = kCpuResultNoFetchRegion;
  if (cpuFindFetchRegion(g_cpu.PC)) {
    SlicePhase phase = SlicePhase::kStart;
    for (;;) {
      try {
        result = runSlice(phase);
        break;
      } catch (const CpuAbandon&) {
        // An access faulted: its exception has been entered and the instruction abandoned.
        if (g_cpuHaltedInSlice) {
          result = kCpuResultNormal;
          break;
        }
        if (g_cpuResetReached) {
          result = s_resetInstructionAddress;
          break;
        }
        phase = SlicePhase::kLoop;
      }
    }
  }
  g_cpu.SR = cpuPackSR();
  g_cpuIoInInstruction = 0;
  // The present time: budget still parked when the call returns early (a halt, a RESET without a
  // hook, an unmapped interrupt vector) was never spent.
  g_cpu.Odometer += static_cast<int32_t>(g_cpuRequested) - g_cpuParkedCycles - (g_cpuCyclesLeft + 1);
  g_cpuRunning = false;
  g_cpuFetchFailed = false;
  g_cpuRequested = 0;
  g_cpuParkedCycles = 0;
  g_cpuCyclesLeft = -1;
  return result;
}

int32_t cpuPresentTime() {
  if (!g_cpuRunning) return g_cpu.Odometer;
  return g_cpu.Odometer + static_cast<int32_t>(g_cpuRequested) - g_cpuParkedCycles - (g_cpuCyclesLeft + 1);
}

void cpuReleaseTimeslice() {
  if (!g_cpuRunning) return;
  g_cpuCyclesLeft -= static_cast<int32_t>(g_cpuRequested);
  g_cpuRequested = 0;
}

namespace {

bool maskFellBelowWakeLevel() { return ((g_cpu.SR >> 8) & 7) < g_cpuMaskWakeLevel; }

}  // namespace

void cpuSrWritten() {
  if (maskFellBelowWakeLevel()) {
    cpuEndSliceAfterInstruction();
    return;
  }
  if (g_cpuCyclesLeft >= 0) {
    g_cpuSrResume = g_cpuCyclesLeft + 1;
    g_cpuParkedCycles += g_cpuSrResume;
    g_cpuCyclesLeft = -1;
  }
}

void cpuEndSliceAfterInstruction() {
  g_cpuRequested -= static_cast<uint32_t>(g_cpuCyclesLeft + 1 + g_cpuParkedCycles);
  g_cpuCyclesLeft = -1;
  g_cpuParkedCycles = 0;
  g_cpuSrResume = 0;
}

void cpuEnterStopped() {
  g_cpu.irq[0] |= 1;
  if (maskFellBelowWakeLevel()) {
    cpuEndSliceAfterInstruction();
    return;
  }
  if (g_cpuCyclesLeft > -1) g_cpuCyclesLeft = -1;
}

void cpuResetInstruction() {
  if (!g_cpu.resetHook) {
    g_cpu.PC -= 2;
    s_resetInstructionAddress = g_cpu.PC & 0xFFFFFF;
    g_cpuResetReached = true;
    throw CpuAbandon{};
  }
  g_cpu.SR = cpuPackSR();
  g_cpu.resetHook();
  cpuCheckBusError();
  cpuChargeRaw(132);
  cpuCreditClear();
}

int32_t cpuReset() {
  if (g_cpuRunning || !g_cpu.supervisorSet.fetch) return kCpuResetRefused;
  g_cpuHaltCause = CpuHaltNone;
  g_cpuFetchFailed = false;
  g_cpuInGroup0 = false;
  g_cpuTracePending = false;
  g_cpuBusErrorRequest = false;
  g_cpuHaltedInSlice = false;
  g_cpuResetReached = false;
  g_cpuSrResume = 0;
  g_cpuParkedCycles = 0;
  for (uint32_t& reg : g_cpu.d) reg = 0;
  for (uint32_t& reg : g_cpu.a) reg = 0;
  g_cpu.ASP = 0;
  g_cpu.SR = 0x2700;
  g_cpu.activeSet = g_cpu.supervisorSet;
  // A word kept from before the reset must never execute after it.
  g_cpuPrefetchAddress = kCpuNoPrefetch;
  g_cpu.PC = 1;
  g_cpu.irq[0] = 1;
  if (!cpuFindFetchRegion(0)) return kCpuResetRefused;
  g_cpu.a[7] = (static_cast<uint32_t>(cpuFetchWordAt(0)) << 16) | cpuFetchWordAt(2);
  g_cpu.PC = (static_cast<uint32_t>(cpuFetchWordAt(4)) << 16) | cpuFetchWordAt(6);
  g_cpu.irq[0] = static_cast<uint8_t>(g_cpu.PC & 1);
  g_cpuHaltCause = (g_cpu.PC & 1) ? CpuHaltOddResetVector : CpuHaltNone;
  return (g_cpu.PC & 1) ? kCpuResetHalted : kCpuResetDone;
}
