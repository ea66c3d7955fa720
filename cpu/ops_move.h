// MOVE and MOVEA handlers, one per opcode pattern (shared by the three size files).
#pragma once

#include <array>
#include <utility>

#include "cpu/cpu_internal.h"

namespace ops_move {

template <uint32_t OP>
constexpr int kSize = (OP >> 12) == 1 ? 1 : (OP >> 12) == 3 ? 2 : 4;
template <uint32_t OP>
constexpr int kSource = cpuEaMode(OP & 0x3F);
// The destination field holds the register in bits 11-9 and the mode in bits 8-6.
template <uint32_t OP>
constexpr int kDestination = cpuEaMode(((OP >> 3) & 0x38) | ((OP >> 9) & 7));

// The write of MOVE to memory. The processor steps a (An)+ destination only after the write, so a
// write that faults leaves it as it was; a -(An) long is written low word first.
template <int MODE, int SIZE>
inline void moveWrite(uint32_t reg, uint32_t value) {
  if constexpr (MODE == kEaPostInc) {
    cpuWriteSized<SIZE>(g_cpu.a[reg], value);
    g_cpu.a[reg] += cpuEaStep<SIZE>(reg);
  } else if constexpr (MODE == kEaPreDec && SIZE == 4) {
    cpuWriteLong(cpuPreDecLongLowWordFirst(reg), value);
  } else {
    cpuWriteSized<SIZE>(cpuEaAddress<MODE, SIZE>(reg), value);
  }
}

// MOVE (bus-timed): the source part before the read, the destination part before the write and the
// rest after; a -(An) destination costs what (An) costs.
template <uint32_t OP>
void opMove(uint32_t opcode) {
  constexpr int size = kSize<OP>;
  constexpr int source = kSource<OP>;
  constexpr int destination = kDestination<OP>;
  constexpr uint32_t destinationReg = (OP >> 9) & 7;
  constexpr int destinationTimed = destination == kEaPreDec ? kEaIndirect : destination;
  constexpr int sourcePart = cpuEaTimeRounded(source, size) - (size == 4 ? 4 : 0);
  constexpr int destinationPart = cpuEaTimeRounded(destinationTimed, size);
  constexpr uint32_t raw = 4 + cpuEaTime(source, size) + cpuEaTime(destinationTimed, size);
  const uint32_t sourceReg = opcode & 7;
  if constexpr (source == kEaPreDec || source == kEaIndex8 || source == kEaPcIndex8) cpuCreditTake();
  if constexpr (sourcePart != 0) cpuCharge(sourcePart);
  const uint32_t value = cpuEaRead<source, size>(sourceReg);
  // The flags are set before the write: a write that faults stacks them.
  cpuSetLogicFlags<size>(value);
  if constexpr (destination == kEaDataReg) {
    cpuSetDataReg<size>(destinationReg, value);
  } else {
    cpuCharge(destinationPart);
    moveWrite<destination, size>(destinationReg, value);
  }
  cpuCharge(size == 4 ? 8 : 4);
  cpuRecordRaw(raw);
  cpuCreditClear();
}

// MOVEA (end-charged): a word source is sign-extended; no flags change.
template <uint32_t OP>
void opMovea(uint32_t opcode) {
  constexpr int size = kSize<OP>;
  constexpr int source = kSource<OP>;
  constexpr uint32_t destinationReg = (OP >> 9) & 7;
  const uint32_t value = cpuEaRead<source, size>(opcode & 7);
  g_cpu.a[destinationReg] = cpuSignExtend<size>(value);
  cpuEndCharge<4 + cpuEaTime(source, size)>();
}

template <uint32_t OP>
constexpr CpuOpcodeHandler pick() {
  constexpr uint32_t canonical = cpuCanonicalOpcode(OP);
  constexpr int source = kSource<OP>;
  constexpr int destination = kDestination<OP>;
  if constexpr (source == kEaInvalid || destination == kEaInvalid) {
    return nullptr;
  } else if constexpr (destination == kEaAddrReg) {
    if constexpr (kSize<OP> == 1) return nullptr;
    else return &opMovea<canonical>;
  } else if constexpr (!cpuEaIsDataAlterable(destination)) {
    return nullptr;
  } else {
    return &opMove<canonical>;
  }
}

template <uint32_t LINE, uint32_t... I>
constexpr std::array<CpuOpcodeHandler, 4096> makeTable(std::integer_sequence<uint32_t, I...>) {
  return {{pick<(LINE << 12) | I>()...}};
}

}  // namespace ops_move

// One line's table lookup each (lines 1, 2, 3).
CpuOpcodeHandler cpuDecodeMoveByte(uint16_t opcode);
CpuOpcodeHandler cpuDecodeMoveLong(uint16_t opcode);
CpuOpcodeHandler cpuDecodeMoveWord(uint16_t opcode);
