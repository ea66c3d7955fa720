// Exception entry, interrupts and the supervisor switch of the 68000 core.
#include <cstdio>

#include "cpu/cpu_internal.h"

namespace {

// Supervisor mode for an exception: the stack pointers exchange and the supervisor lists apply.
void enterSupervisor() {
  // In supervisor mode A7 is already the right stack, and a second exchange would bring the user
  // stack back.
  if (!(g_cpu.SR & kSrSupervisor)) {
    const uint32_t userStack = g_cpu.a[7];
    g_cpu.a[7] = g_cpu.ASP;
    g_cpu.ASP = userStack;
    g_cpu.activeSet = g_cpu.supervisorSet;
    g_cpu.SR |= kSrSupervisor;
    // The fetch region in use came from the user list and may not hold under the supervisor list.
    cpuInvalidateFetchRegion();
  }
}

}  // namespace

// Never returns: it sets the stopped bit and PC bit 0, which together mark the halted state, then
// unwinds with CpuAbandon. g_cpuInGroup0 is cleared so that the first fault after a later reset
// does not count as a double one.
void cpuHalt() {
  g_cpu.irq[0] |= 1;
  g_cpu.PC |= 1;
  g_cpuInGroup0 = false;
  g_cpuHaltedInSlice = true;
  throw CpuAbandon{};
}

void cpuWriteSR(uint16_t value) {
  const bool supervisor = (value & kSrSupervisor) != 0;
  // Stacks and lists are exchanged only when S really changes; otherwise A7 would end up with the
  // other mode's stack.
  if (supervisor != ((g_cpu.SR & kSrSupervisor) != 0)) {
    const uint32_t stack = g_cpu.a[7];
    g_cpu.a[7] = g_cpu.ASP;
    g_cpu.ASP = stack;
    g_cpu.activeSet = supervisor ? g_cpu.supervisorSet : g_cpu.userSet;
    cpuInvalidateFetchRegion();
  }
  // Keeps only the bits the 68000 implements: T, S, the mask and the five condition codes. 0xFFFF
  // is stored as 0xA71F.
  g_cpu.SR = static_cast<uint16_t>((value & 0xA700) | (value & 0x1F));
  cpuSetCCR(value);
  // With a wake level of 4, a new mask of 3 records the time and a mask of 4 does not. Level 0
  // never matches.
  if (((value >> 8) & 7) < g_cpuMaskWakeLevel) g_cpuMaskFellAt = cpuPresentTime();
}

uint32_t g_cpuHaltCause = CpuHaltNone;

namespace {

// 0x0C is the address error vector; other vectors are reported as a bus fault.
[[noreturn]] void haltOnDoubleFault(uint32_t vectorAddress) {
  g_cpuHaltCause = vectorAddress == 0x0C ? CpuHaltDoubleAddressError : CpuHaltDoubleBusFault;
  cpuHalt();
}

}  // namespace

std::string cpuFailureText(uint32_t result) {
  char text[160];
  // Drops bit 0, which marks the halted state and is not part of the address.
  const uint32_t pc = g_cpu.PC & 0xFFFFFE;
  if (result == kCpuResultHalted) {
    const char* cause = "halted by a double bus fault";
    if (g_cpuHaltCause == CpuHaltDoubleAddressError) cause = "halted by an address error while handling a bus or address error";
    if (g_cpuHaltCause == CpuHaltOddResetVector) cause = "halted by an address error on the reset vector (odd reset PC)";
    if (g_cpuHaltCause == CpuHaltNone) cause = "stopped: the reset found no memory at address 0";
    std::snprintf(text, sizeof text, "%s at PC $%08X (result $%08X)", cause, pc, result);
  } else if (result == kCpuResultNoFetchRegion) {
    std::snprintf(text, sizeof text, "no memory to fetch instructions from at PC $%08X (result $%08X)",
                  g_cpu.PC, result);
  } else if (result <= 0xFFFFFF) {
    std::snprintf(text, sizeof text, "a RESET instruction at $%06X with nothing to reset (result $%08X)", result,
                  result);
  } else {
    std::snprintf(text, sizeof text, "an unknown failure at PC $%08X (result $%08X)", g_cpu.PC, result);
  }
  return text;
}

// Builds the six-byte frame. With A7 at 0x8000, PC goes to 0x7FFC, SR to 0x7FFA, and A7 ends at
// 0x7FFA.
void cpuException(uint32_t vectorAddress) {
  if (g_cpuInGroup0) haltOnDoubleFault(vectorAddress);
  g_cpu.irq[0] &= 0xFE;
  const uint32_t newPc = cpuReadLong(vectorAddress);
  // Packed before S is set and trace cleared, so the frame holds the interrupted program's own SR.
  const uint16_t pushedSr = cpuPackSR();
  enterSupervisor();
  g_cpu.SR &= static_cast<uint16_t>(~kSrTrace);
  g_cpuTracePending = false;
  cpuWriteLong(g_cpu.a[7] - 4, g_cpu.PC);
  cpuWriteWord(g_cpu.a[7] - 6, pushedSr);
  // A7 moves only after both writes, so a fault during the push leaves it unchanged.
  g_cpu.a[7] -= 6;
  cpuJump(newPc);
}

// Builds the 14-byte bus or address error frame, then throws CpuAbandon so that the rest of the
// faulting instruction is not carried out.
void cpuBusAddressException(uint32_t vectorAddress) {
  if (g_cpuInGroup0) haltOnDoubleFault(vectorAddress);
  // Taken before the memory accesses below, so the frame reports the access that failed.
  const uint32_t faultAddress = g_cpuAccessAddress;
  g_cpu.irq[0] &= 0xFE;
  // From here until the jump is done, another bus or address error reaches the check at the top
  // and halts the CPU.
  g_cpuInGroup0 = true;
  const uint16_t pushedSr = cpuPackSR();
  // The vector is read through the supervisor lists whatever the mode was (the user lists make
  // the vector area a bus error).
  enterSupervisor();
  const uint32_t newPc = cpuReadLong(vectorAddress);
  g_cpu.SR &= static_cast<uint16_t>(~kSrTrace);
  g_cpuTracePending = false;
  // With a stack of 0x8000, PC lands at 0x7FFC, SR at 0x7FFA, the fault address at 0x7FF4 and the
  // new A7 is 0x7FF2.
  const uint32_t stack = g_cpu.a[7];
  cpuWriteLong(stack - 4, g_cpu.PC);
  cpuWriteWord(stack - 6, pushedSr);
  cpuWriteWord(stack - 8, 0);  // instruction register
  cpuWriteLong(stack - 12, faultAddress);
  cpuWriteWord(stack - 14, 0);  // status word
  g_cpu.a[7] = stack - 14;
  cpuJump(newPc);
  g_cpuInGroup0 = false;
  cpuCharge(56);
  throw CpuAbandon{};
}

void cpuRaiseException(uint32_t vectorAddress, uint32_t raw) {
  cpuException(vectorAddress);
  cpuChargeRaw(raw);
}

void cpuPrivilegeViolation() {
  // PC is already past the opcode word; stepping back stacks the address of the instruction
  // itself, 0x1000 rather than 0x1002.
  g_cpu.PC -= 2;
  cpuRaiseException(0x20, 34);
}

void cpuOpIllegal(uint32_t) {
  g_cpu.PC -= 2;
  cpuRaiseException(0x10, 34);
}

void cpuOpLineA(uint32_t) {
  g_cpu.PC -= 2;
  cpuRaiseException(0x28, 34);
}

void cpuOpLineF(uint32_t) {
  g_cpu.PC -= 2;
  cpuRaiseException(0x2C, 34);
}

// Accepts at most one interrupt, the highest pending level that the mask allows, and tells whether
// it did.
bool cpuTakeInterrupt() {
  const uint32_t pending = g_cpu.irq[0] & 0xFE;
  if (!pending) return false;
  const uint32_t mask = (g_cpu.SR >> 8) & 7;
  for (uint32_t level = 7; level >= 1; --level) {
    // Level 7 ignores the mask. Levels are tried downwards, so the first masked one ends the
    // search: with mask 3, levels 7 to 4 are tried.
    if (level != 7 && level <= mask) return false;
    if (pending & (1u << level)) {
      g_cpu.irq[0] &= static_cast<uint8_t>(~(1u << level));
      cpuException(4u * g_cpu.irq[level]);
      // Raised only after cpuException, because the pushed SR has to hold the old mask for RTE to
      // restore.
      g_cpu.SR = static_cast<uint16_t>((g_cpu.SR & ~kSrMask) | (level << 8));
      cpuCharge(56);
      return true;
    }
  }
  return false;
}

int32_t cpuRequestInterrupt(int32_t level, int32_t vector) {
  if (level < 1 || level > 7 || vector < -2 || vector > 255) return kCpuIrqBadArguments;
  if (vector == kCpuVectorSpurious) vector = 24;
  else if (vector == kCpuVectorAuto) vector = 24 + level;
  // A level that is still pending keeps its first vector.
  if (g_cpu.irq[0] & (1u << level)) return kCpuIrqAlreadyPending;
  g_cpu.irq[0] |= static_cast<uint8_t>(1u << level);
  g_cpu.irq[level] = static_cast<uint8_t>(vector);
  // A new level ends the stopped state; the halted state (PC bit 0 also set) stays until a reset.
  if (!(g_cpu.PC & 1)) g_cpu.irq[0] &= 0xFE;
  if (g_cpuRunning) {
    // Parks the remaining budget and ends the slice early. The counter is the budget minus 1, so
    // 99 parks 100, and a second request in the same instruction adds 0.
    g_cpuParkedCycles += g_cpuCyclesLeft + 1;
    g_cpuCyclesLeft = -1;
  }
  return kCpuIrqPosted;
}

void cpuFlushInterrupts() {
  if (g_cpuRunning) return;
  if ((g_cpu.irq[0] & 1) && (g_cpu.PC & 1)) return;  // halted
  // SR is complete between slices; its condition codes are loaded into the core because
  // cpuException packs SR again.
  cpuSetCCR(g_cpu.SR);
  g_cpuCyclesLeft = -1;
  try {
    cpuTakeInterrupt();
  } catch (const CpuAbandon&) {
    // A fault while the frame was pushed: its own exception (or the halt) has been entered.
  }
  // The counter started at -1, so this adds exactly what was charged: 56 cycles leave -57, and -1
  // + 57 is 56.
  g_cpu.Odometer += -1 - g_cpuCyclesLeft;
  g_cpuCyclesLeft = -1;
  g_cpuHaltedInSlice = false;
  g_cpu.SR = cpuPackSR();
}
