// Helpers shared by the sound tests.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

// Runs one page access the way the CPU does inside an instruction: the first access of an
// instruction sees g_cpuIoInInstruction 0, later ones non-zero.
struct InstructionAccesses {
  InstructionAccesses() {
    g_cpuCyclesLeft = 1000;
    g_cpuIoInInstruction = 0;
  }
  int32_t waitCycles() const { return 1000 - g_cpuCyclesLeft; }
  void afterAccess() { g_cpuIoInInstruction = 1; }
};
