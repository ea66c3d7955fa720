// Arithmetic and logic instructions: the handler templates shared by the files that build their
// tables (ops_arith*.cpp), and the table look-ups those files offer the decoder.
//
// The two-operand forms with a data-register operand are bus-timed: they charge the operand's
// fetch time before the access, so video and sound registers see the access inside the
// instruction. Everything else here is end-charged.
#pragma once

#include "cpu/ops_common.h"

// Handlers of the forms, by table index (see the makers below); nullptr for invalid forms.
CpuOpcodeHandler opsArithToDataReg(int op, std::size_t index);    // <ea>,Dn: ADD, SUB, CMP, AND, OR
CpuOpcodeHandler opsArithLogicToDataReg(int op, std::size_t index);  // <ea>,Dn: AND, OR
CpuOpcodeHandler opsArithFromDataReg(int op, std::size_t index);  // Dn,<ea>: ADD, SUB, AND, OR, EOR
CpuOpcodeHandler opsArithAddressReg(int op, std::size_t index);   // ADDA, SUBA, CMPA
CpuOpcodeHandler opsArithQuick(bool subtract, std::size_t index); // ADDQ, SUBQ

namespace {

constexpr uint32_t kSizeBytes[3] = {1, 2, 4};

// --- <ea>,Dn: ADD, SUB, AND, OR, CMP ---------------------------------------------------------------

template <int OP, int SIZE, int MODE>
constexpr uint32_t toDataRegRaw() {
  if constexpr (SIZE != 4) return 4 + cpuEaTime(MODE, SIZE);
  else if constexpr (OP == kAluCmp) return 6 + cpuEaTime(MODE, SIZE);
  else if constexpr (MODE == kEaDataReg || MODE == kEaAddrReg || MODE == kEaImmediate)
    return 8 + cpuEaTime(MODE, SIZE);
  else return 6 + cpuEaTime(MODE, SIZE);
}

template <int OP, int SIZE, int MODE, int DREG>
void opToDataReg(uint32_t opcode) {
  if constexpr (MODE >= kEaIndirect) cpuCharge(cpuEaTimeRounded(MODE, SIZE));
  const uint32_t source = cpuEaRead<MODE, SIZE>(opcode & 7);
  const uint32_t result = opsAlu<OP, SIZE>(g_cpu.d[DREG], source);
  if constexpr (OP != kAluCmp) cpuSetDataReg<SIZE>(DREG, result);
  cpuCharge(SIZE == 4 ? 8 : 4);
  constexpr uint32_t raw = toDataRegRaw<OP, SIZE, MODE>();
  cpuRecordRaw(raw);
  // CMP forms whose MC68000 time ends in 2 let the next instruction share their last slot.
  if constexpr (OP == kAluCmp && (raw & 3) == 2) cpuCreditSet();
}

template <int OP>
struct ToDataRegMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    constexpr int mode = static_cast<int>(I % 12);
    constexpr int size = kSizeBytes[(I / 12) % 3];
    constexpr int dreg = static_cast<int>(I / 36);
    // AND and OR take data operands only; a byte operand never comes from an address register.
    if constexpr (mode == kEaAddrReg && (size == 1 || OP == kAluAnd || OP == kAluOr)) return nullptr;
    else return &opToDataReg<OP, size, mode, dreg>;
  }
};

// --- Dn,<ea>: ADD, SUB, AND, OR to memory; EOR to every data-alterable destination ------------------

template <int OP, int SIZE, int MODE, int DREG>
void opFromDataReg(uint32_t opcode) {
  const uint32_t reg = opcode & 7;
  if constexpr (MODE == kEaDataReg) {
    const uint32_t result = opsAlu<OP, SIZE>(g_cpu.d[reg], g_cpu.d[DREG]);
    cpuSetDataReg<SIZE>(reg, result);
  } else {
    cpuCharge(4 + cpuEaTimeRounded(MODE, SIZE));
    const uint32_t address = cpuEaAddress<MODE, SIZE>(reg);
    const uint32_t destination = cpuReadSized<SIZE>(address);
    const uint32_t result = opsAlu<OP, SIZE>(destination, g_cpu.d[DREG]);
    cpuWriteSized<SIZE>(address, result);
  }
  cpuCharge(SIZE == 4 ? 8 : 4);
  // No raw time is recorded and the pairing credit is kept.
}

template <int OP>
struct FromDataRegMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    constexpr int mode = static_cast<int>(I % 12);
    constexpr int size = kSizeBytes[(I / 12) % 3];
    constexpr int dreg = static_cast<int>(I / 36);
    if constexpr (cpuEaIsMemoryAlterable(mode) || (OP == kAluEor && mode == kEaDataReg))
      return &opFromDataReg<OP, size, mode, dreg>;
    else return nullptr;
  }
};

// --- ADDA, SUBA, CMPA ---------------------------------------------------------------------------------

enum AddressOp : int { kAddressAdd, kAddressSub, kAddressCmp };

template <int OP, int SIZE, int MODE>
constexpr uint32_t addressOpRaw() {
  if constexpr (OP == kAddressCmp) return 6 + cpuEaTime(MODE, SIZE);
  else if constexpr (SIZE == 2) return 8 + cpuEaTime(MODE, SIZE);
  else if constexpr (MODE == kEaDataReg || MODE == kEaAddrReg || MODE == kEaImmediate) return 8 + cpuEaTime(MODE, SIZE);
  else if constexpr (MODE == kEaIndex8) return 22;
  else return 6 + cpuEaTime(MODE, SIZE);
}

template <int OP, int SIZE, int MODE, int AREG>
void opAddressReg(uint32_t opcode) {
  const uint32_t source = cpuSignExtend<SIZE>(cpuEaRead<MODE, SIZE>(opcode & 7));
  constexpr uint32_t raw = addressOpRaw<OP, SIZE, MODE>();
  if constexpr (OP == kAddressCmp) {
    opsSub<4, false, true>(g_cpu.a[AREG], source, 0);
    cpuChargeRaw(raw);
    if constexpr ((raw & 3) == 2) cpuCreditSet();
    else cpuCreditClear();
  } else {
    if constexpr (OP == kAddressAdd) g_cpu.a[AREG] += source;
    else g_cpu.a[AREG] -= source;
    cpuEndCharge<raw>();
  }
}

template <int OP>
struct AddressRegMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    constexpr int mode = static_cast<int>(I % 12);
    constexpr int size = (I / 12) % 2 ? 4 : 2;
    constexpr int areg = static_cast<int>(I / 24);
    return &opAddressReg<OP, size, mode, areg>;
  }
};

// --- ADDQ, SUBQ -----------------------------------------------------------------------------------------

template <bool SUBTRACT, int DATA, int SIZE, int MODE>
void opQuick(uint32_t opcode) {
  const uint32_t reg = opcode & 7;
  constexpr uint32_t value = DATA == 0 ? 8 : DATA;
  if constexpr (MODE == kEaAddrReg) {
    // The whole address register changes and no flag does.
    if constexpr (SUBTRACT) g_cpu.a[reg] -= value;
    else g_cpu.a[reg] += value;
    cpuEndCharge<8>();
  } else if constexpr (MODE == kEaDataReg) {
    const uint32_t result = SUBTRACT ? opsSub<SIZE, false, false>(g_cpu.d[reg], value, 0)
                                     : opsAdd<SIZE, false>(g_cpu.d[reg], value, 0);
    cpuSetDataReg<SIZE>(reg, result);
    cpuEndCharge<SIZE == 4 ? 8 : 4>();
  } else {
    const uint32_t address = cpuEaAddress<MODE, SIZE>(reg);
    const uint32_t destination = cpuReadSized<SIZE>(address);
    const uint32_t result = SUBTRACT ? opsSub<SIZE, false, false>(destination, value, 0)
                                     : opsAdd<SIZE, false>(destination, value, 0);
    cpuWriteSized<SIZE>(address, result);
    cpuEndCharge<(SIZE == 4 ? 12 : 8) + cpuEaTime(MODE, SIZE)>();
  }
}

template <bool SUBTRACT>
struct QuickMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    constexpr int mode = static_cast<int>(I % 12);
    constexpr int size = kSizeBytes[(I / 12) % 3];
    constexpr int data = static_cast<int>(I / 36);
    if constexpr (mode == kEaAddrReg && size == 1) return nullptr;
    else if constexpr (mode == kEaAddrReg || cpuEaIsDataAlterable(mode)) return &opQuick<SUBTRACT, data, size, mode>;
    else return nullptr;
  }
};

}  // namespace
