// Program control and system instructions: branches, DBcc, jumps and returns, LINK and UNLK, the
// trap-raising instructions, and the instructions that read or write SR, CCR and the user stack
// pointer. All end-charged.
#include "cpu/ops_common.h"

namespace {

// --- Branches ---------------------------------------------------------------------------------------

// Bcc.S and BRA.S. A taken Bcc.S after an instruction whose MC68000 time ends in 2 (charged rounded
// up) gets those 2 cycles back, so the pair costs the sum of their times; BRA.S does not.
template <int CC>
void opBranchShort(uint32_t opcode) {
  if (cpuCondition<CC>()) {
    cpuJump(g_cpu.PC + cpuSignExtend<1>(opcode));
    if constexpr (CC != 0) g_cpuCyclesLeft += static_cast<int32_t>(g_cpuLastRaw & 3);
    cpuChargeRaw(10);
  } else {
    cpuChargeRaw(8);
    cpuCreditClear();
  }
}

// Bcc.W and BRA.W: the displacement is the word fetched with the opcode, so an instruction that
// rewrote it just before does not change this branch.
template <int CC>
void opBranchWord(uint32_t) {
  if (cpuCondition<CC>()) {
    cpuJump(g_cpu.PC + cpuSignExtend<2>(g_cpuExtWord));
    cpuCreditTake();
    cpuChargeRaw(10);
  } else {
    g_cpu.PC += 2;
    cpuChargeRaw(12);
    cpuCreditClear();
  }
}

template <bool WORD>
void opBranchSubroutine(uint32_t opcode) {
  uint32_t target;
  if constexpr (WORD) {
    const uint32_t base = g_cpu.PC;
    target = base + cpuSignExtend<2>(cpuFetchExtWord());
  } else {
    target = g_cpu.PC + cpuSignExtend<1>(opcode);
  }
  const uint32_t stack = g_cpu.a[7] - 4;
  cpuWriteLong(stack, g_cpu.PC);
  g_cpu.a[7] = stack;
  cpuJump(target);
  cpuChargeRaw(18);
}

template <int CC>
void opDecrementBranch(uint32_t opcode) {
  const uint32_t reg = opcode & 7;
  if (cpuCondition<CC>()) {
    g_cpu.PC += 2;
    cpuChargeRaw(12);
    cpuCreditClear();
    return;
  }
  const uint32_t counter = (g_cpu.d[reg] - 1) & 0xFFFF;
  cpuSetDataReg<2>(reg, counter);
  if (counter != 0xFFFF) {
    cpuJump(g_cpu.PC + cpuSignExtend<2>(g_cpuExtWord));
    cpuCreditTake();
    cpuChargeRaw(10);
  } else {
    g_cpu.PC += 2;
    cpuChargeRaw(14);
  }
}

struct BranchMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    constexpr int cc = static_cast<int>(I % 16);
    constexpr bool word = I / 16;
    if constexpr (cc == 1) return word ? &opBranchSubroutine<true> : &opBranchSubroutine<false>;
    else if constexpr (word) return &opBranchWord<cc>;
    else return &opBranchShort<cc>;
  }
};

struct DecrementBranchMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    return &opDecrementBranch<static_cast<int>(I)>;
  }
};

// --- Jumps and returns --------------------------------------------------------------------------------

template <int MODE>
constexpr uint32_t jumpRaw() {
  switch (MODE) {
    case kEaIndirect: return 8;
    case kEaIndex8:
    case kEaPcIndex8: return 14;
    case kEaAbsLong: return 12;
    default: return 10;  // (d16,An), abs.W, (d16,PC)
  }
}

template <int MODE>
void opJump(uint32_t opcode) {
  cpuJump(cpuEaAddress<MODE, 4>(opcode & 7));
  cpuEndCharge<jumpRaw<MODE>()>();
}

template <int MODE>
void opJumpSubroutine(uint32_t opcode) {
  const uint32_t target = cpuEaAddress<MODE, 4>(opcode & 7);
  const uint32_t returnAddress = g_cpu.PC;
  cpuJump(target);
  const uint32_t stack = g_cpu.a[7] - 4;
  cpuWriteLong(stack, returnAddress);
  g_cpu.a[7] = stack;
  cpuEndCharge<jumpRaw<MODE>() + 8>();
}

template <bool SUBROUTINE>
struct JumpMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    constexpr int mode = static_cast<int>(I);
    if constexpr (!cpuEaIsControl(mode)) return nullptr;
    else if constexpr (SUBROUTINE) return &opJumpSubroutine<mode>;
    else return &opJump<mode>;
  }
};

void opReturnFromSubroutine(uint32_t) {
  const uint32_t target = cpuReadLong(g_cpu.a[7]);
  g_cpu.a[7] += 4;
  cpuJump(target);
  cpuChargeRaw(16);
  cpuCreditClear();
}

void opReturnAndRestore(uint32_t) {
  cpuSetCCR(cpuReadWord(g_cpu.a[7]));
  g_cpu.a[7] += 2;
  const uint32_t target = cpuReadLong(g_cpu.a[7]);
  g_cpu.a[7] += 4;
  cpuJump(target);
  cpuChargeRaw(20);
  cpuCreditClear();
}

void opReturnFromException(uint32_t) {
  if (!(g_cpu.SR & kSrSupervisor)) {
    cpuPrivilegeViolation();
    return;
  }
  const uint32_t frame = g_cpu.a[7];
  const uint16_t status = static_cast<uint16_t>(cpuReadWord(frame));
  cpuWriteSR(status);
  // The frame leaves the supervisor stack, which is A7 again or now the other stack pointer.
  if (status & kSrSupervisor) g_cpu.a[7] += 6;
  else g_cpu.ASP += 6;
  // The return address is read through the lists of the mode just entered.
  cpuJump(cpuReadLong(frame + 2));
  cpuChargeRaw(20);
  // The new T bit and mask are looked at by the next slice.
  cpuEndSliceAfterInstruction();
}

// LINK An,#d. For LINK A7 the MC68000 pushes A7 as already lowered by 4 (the single-instruction
// test suite of the real processor shows the lowered value on the stack).
void opLink(uint32_t opcode) {
  const uint32_t reg = opcode & 7;
  const uint32_t displacement = cpuSignExtend<2>(cpuFetchExtWord());
  const uint32_t stack = g_cpu.a[7] - 4;
  cpuWriteLong(stack, reg == 7 ? stack : g_cpu.a[reg]);
  g_cpu.a[reg] = stack;
  g_cpu.a[7] = stack + displacement;
  cpuChargeRaw(16);
  cpuCreditClear();
}

// UNLK An; for UNLK A7 the long loaded is the final A7.
void opUnlink(uint32_t opcode) {
  const uint32_t reg = opcode & 7;
  const uint32_t frame = g_cpu.a[reg];
  const uint32_t saved = cpuReadLong(frame);
  g_cpu.a[7] = frame + 4;
  g_cpu.a[reg] = saved;
  cpuChargeRaw(12);
  cpuCreditClear();
}

void opNop(uint32_t) {
  cpuChargeRaw(4);
  cpuCreditClear();
}

// --- Traps ------------------------------------------------------------------------------------------------
// An exception that an instruction raises records its raw time like any end-charged instruction and
// keeps the pairing credit. On the real processor TRAP ends two cycles into a bus slot (34 cycles in
// the public single-instruction test suite), so a short branch at the start of the handler shares
// that slot just as it would after any other instruction whose time ends in 2.

void opTrap(uint32_t opcode) { cpuRaiseException(0x80 + 4 * (opcode & 15), 34); }

void opTrapOnOverflow(uint32_t) {
  if (g_cpuFlags.v) {
    cpuRaiseException(0x1C, 38);
    return;
  }
  cpuChargeRaw(4);
  cpuCreditClear();
}

// CHK <ea>,Dn: the low word of Dn against 0 and the source word, both signed. Z, V and C are always
// cleared; N is set only below zero.
template <int MODE, int DREG>
void opCheckBounds(uint32_t opcode) {
  const int16_t bound = static_cast<int16_t>(cpuEaRead<MODE, 2>(opcode & 7));
  const int16_t value = static_cast<int16_t>(g_cpu.d[DREG]);
  constexpr uint32_t operandTime = cpuEaTime(MODE, 2);
  g_cpuFlags.z = 0;
  g_cpuFlags.v = 0;
  g_cpuFlags.c = 0;
  g_cpuFlags.n = value < 0 ? 1 : 0;
  if (value < 0 || value > bound) {
    cpuRaiseException(0x18, 40 + operandTime);
    cpuCreditUsual(40 + operandTime);
    return;
  }
  cpuEndCharge<10 + operandTime>();
}

struct CheckMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    constexpr int mode = static_cast<int>(I % 12);
    if constexpr (!cpuEaIsData(mode)) return nullptr;
    else return &opCheckBounds<mode, static_cast<int>(I / 12)>;
  }
};

// --- SR, CCR and USP ----------------------------------------------------------------------------------------

template <int MODE>
void opMoveFromSr(uint32_t opcode) {
  const uint32_t reg = opcode & 7;
  const uint32_t status = cpuPackSR();
  if constexpr (MODE == kEaDataReg) {
    cpuSetDataReg<2>(reg, status);
    cpuChargeRaw(6);
  } else {
    // Written without a read first.
    const uint32_t address = cpuEaAddress<MODE, 2>(reg);
    cpuWriteWord(address, status);
    cpuEndCharge<8 + cpuEaTime(MODE, 2)>();
  }
}

template <int MODE>
void opMoveToCcr(uint32_t opcode) {
  cpuSetCCR(cpuEaRead<MODE, 2>(opcode & 7));
  cpuEndCharge<12 + cpuEaTime(MODE, 2)>();
}

template <int MODE>
void opMoveToSr(uint32_t opcode) {
  if (!(g_cpu.SR & kSrSupervisor)) {
    cpuPrivilegeViolation();
    return;
  }
  cpuWriteSR(static_cast<uint16_t>(cpuEaRead<MODE, 2>(opcode & 7)));
  cpuChargeRaw(12 + cpuEaTime(MODE, 2));
  cpuSrWritten();
}

// Index kind * 12 + mode; kind 0 MOVE from SR, 1 MOVE to CCR, 2 MOVE to SR.
struct StatusMoveMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    constexpr int mode = static_cast<int>(I % 12);
    constexpr int kind = static_cast<int>(I / 12);
    if constexpr (kind == 0) {
      if constexpr (cpuEaIsDataAlterable(mode)) return &opMoveFromSr<mode>;
      else return nullptr;
    } else if constexpr (!cpuEaIsData(mode)) {
      return nullptr;
    } else if constexpr (kind == 1) {
      return &opMoveToCcr<mode>;
    } else {
      return &opMoveToSr<mode>;
    }
  }
};

template <int OP>
inline uint32_t logicImmediate(uint32_t value, uint32_t immediate) {
  if constexpr (OP == kAluAnd) return value & immediate;
  else if constexpr (OP == kAluOr) return value | immediate;
  else return value ^ immediate;
}

template <int OP>
void opLogicToCcr(uint32_t) {
  const uint32_t immediate = cpuFetchExtWord();
  cpuSetCCR(logicImmediate<OP>(cpuPackSR(), immediate));
  cpuChargeRaw(20);
  cpuCreditClear();
}

template <int OP>
void opLogicToSr(uint32_t) {
  if (!(g_cpu.SR & kSrSupervisor)) {
    cpuPrivilegeViolation();
    return;
  }
  const uint32_t immediate = cpuFetchExtWord();
  cpuWriteSR(static_cast<uint16_t>(logicImmediate<OP>(cpuPackSR(), immediate)));
  cpuChargeRaw(20);
  cpuSrWritten();
}

// MOVE An,USP and MOVE USP,An.
template <bool TO_ADDRESS_REG>
void opMoveUsp(uint32_t opcode) {
  if (!(g_cpu.SR & kSrSupervisor)) {
    cpuPrivilegeViolation();
    return;
  }
  const uint32_t reg = opcode & 7;
  if constexpr (TO_ADDRESS_REG) g_cpu.a[reg] = g_cpu.ASP;
  else g_cpu.ASP = g_cpu.a[reg];
  cpuChargeRaw(4);
  cpuCreditClear();
}

// --- STOP, RESET -------------------------------------------------------------------------------------------

void opStop(uint32_t) {
  if (!(g_cpu.SR & kSrSupervisor)) {
    cpuPrivilegeViolation();
    return;
  }
  cpuWriteSR(static_cast<uint16_t>(cpuFetchExtWord()));
  cpuChargeRaw(4);
  cpuEnterStopped();
}

void opReset(uint32_t) {
  if (!(g_cpu.SR & kSrSupervisor)) {
    cpuPrivilegeViolation();
    return;
  }
  cpuResetInstruction();
}

// --- Decoding -------------------------------------------------------------------------------------------------

CpuOpcodeHandler decodeLine0(uint32_t opcode) {
  switch (opcode) {
    case 0x003C: return &opLogicToCcr<kAluOr>;
    case 0x007C: return &opLogicToSr<kAluOr>;
    case 0x023C: return &opLogicToCcr<kAluAnd>;
    case 0x027C: return &opLogicToSr<kAluAnd>;
    case 0x0A3C: return &opLogicToCcr<kAluEor>;
    case 0x0A7C: return &opLogicToSr<kAluEor>;
    default: return nullptr;
  }
}

CpuOpcodeHandler decodeLine4(uint32_t opcode) {
  switch (opcode) {
    case 0x4E70: return &opReset;
    case 0x4E71: return &opNop;
    case 0x4E72: return &opStop;
    case 0x4E73: return &opReturnFromException;
    case 0x4E75: return &opReturnFromSubroutine;
    case 0x4E76: return &opTrapOnOverflow;
    case 0x4E77: return &opReturnAndRestore;
    default: break;
  }
  if ((opcode & 0xFFF0) == 0x4E40) return &opTrap;
  if ((opcode & 0xFFF8) == 0x4E50) return &opLink;
  if ((opcode & 0xFFF8) == 0x4E58) return &opUnlink;
  if ((opcode & 0xFFF8) == 0x4E60) return &opMoveUsp<false>;
  if ((opcode & 0xFFF8) == 0x4E68) return &opMoveUsp<true>;
  const int mode = cpuEaMode(opcode & 0x3F);
  if (mode == kEaInvalid) return nullptr;
  const std::size_t modeIndex = static_cast<std::size_t>(mode);
  switch (opcode & 0xFFC0) {
    case 0x4EC0: return opsPick<JumpMaker<false>, 12>(modeIndex);
    case 0x4E80: return opsPick<JumpMaker<true>, 12>(modeIndex);
    case 0x40C0: return opsPick<StatusMoveMaker, 36>(modeIndex);
    case 0x44C0: return opsPick<StatusMoveMaker, 36>(12 + modeIndex);
    case 0x46C0: return opsPick<StatusMoveMaker, 36>(24 + modeIndex);
    default: break;
  }
  if ((opcode & 0xF1C0) == 0x4180) return opsPick<CheckMaker, 96>(((opcode >> 9) & 7) * 12 + modeIndex);
  return nullptr;
}

}  // namespace

CpuOpcodeHandler cpuDecodeProgramControl(uint16_t opcode) {
  switch (opcode >> 12) {
    case 0x0:
      return decodeLine0(opcode);
    case 0x4:
      return decodeLine4(opcode);
    case 0x5:
      if ((opcode & 0xF0F8) == 0x50C8) return opsPick<DecrementBranchMaker, 16>((opcode >> 8) & 15);
      return nullptr;
    case 0x6:
      return opsPick<BranchMaker, 32>(((opcode & 0xFF) == 0 ? 16 : 0) + ((opcode >> 8) & 15));
    default:
      return nullptr;
  }
}
