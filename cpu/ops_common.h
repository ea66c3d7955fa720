// Helpers shared by the arithmetic, bit and program-control handlers: handler tables expanded at
// compile time, the integer ALU with the MC68000 condition codes, and the sixteen conditions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "cpu/cpu_internal.h"

// --- Handler tables ---------------------------------------------------------------------------------
// A Maker type has `template <std::size_t I> static constexpr CpuOpcodeHandler make()`, answering
// the handler of the combination numbered I (or nullptr for an invalid one). opsHandlerTable expands
// every I below N into one constant array, so a decoder turns its run-time fields into an index.
template <typename Maker, std::size_t... I>
constexpr std::array<CpuOpcodeHandler, sizeof...(I)> opsExpandTable(std::index_sequence<I...>) {
  return {{Maker::template make<I>()...}};
}
template <typename Maker, std::size_t N>
constexpr std::array<CpuOpcodeHandler, N> opsHandlerTable() {
  return opsExpandTable<Maker>(std::make_index_sequence<N>{});
}

// The handler of a table entry, from one constant table per maker.
template <typename Maker, std::size_t N>
CpuOpcodeHandler opsPick(std::size_t index) {
  static constexpr std::array<CpuOpcodeHandler, N> table = opsHandlerTable<Maker, N>();
  return index < N ? table[index] : nullptr;
}

// Operand size in bytes from the two-bit size field 0, 1, 2.
constexpr int opsSizeFromField(uint32_t field) { return field == 0 ? 1 : field == 1 ? 2 : 4; }

// --- ALU ----------------------------------------------------------------------------------------------
enum OpsAluOp : int { kAluAdd, kAluSub, kAluAnd, kAluOr, kAluEor, kAluCmp };

template <int SIZE>
inline void opsSetNZ(uint32_t result) {
  g_cpuFlags.n = (result & cpuSizeSignBit<SIZE>()) ? 1 : 0;
  g_cpuFlags.z = (result & cpuSizeMask<SIZE>()) ? 0 : 1;
}

// dst + src + carry on SIZE bytes: C, V, N set; X = C; Z from the result unless EXTENDED, where Z is
// only cleared by a non-zero result (so a multi-precision chain keeps Z for the whole value).
template <int SIZE, bool EXTENDED>
inline uint32_t opsAdd(uint32_t dst, uint32_t src, uint32_t carry) {
  constexpr uint32_t mask = cpuSizeMask<SIZE>();
  constexpr uint32_t sign = cpuSizeSignBit<SIZE>();
  dst &= mask;
  src &= mask;
  const uint64_t wide = static_cast<uint64_t>(dst) + src + carry;
  const uint32_t result = static_cast<uint32_t>(wide) & mask;
  g_cpuFlags.c = g_cpuFlags.x = static_cast<uint32_t>(wide >> (SIZE * 8)) & 1;
  g_cpuFlags.v = ((src ^ result) & (dst ^ result) & sign) ? 1 : 0;
  g_cpuFlags.n = (result & sign) ? 1 : 0;
  if constexpr (EXTENDED) {
    if (result) g_cpuFlags.z = 0;
  } else {
    g_cpuFlags.z = result ? 0 : 1;
  }
  return result;
}

// dst - src - borrow on SIZE bytes: C (borrow), V, N set; X = C unless COMPARE (CMP leaves X);
// Z as for opsAdd.
template <int SIZE, bool EXTENDED, bool COMPARE>
inline uint32_t opsSub(uint32_t dst, uint32_t src, uint32_t borrow) {
  constexpr uint32_t mask = cpuSizeMask<SIZE>();
  constexpr uint32_t sign = cpuSizeSignBit<SIZE>();
  dst &= mask;
  src &= mask;
  const uint64_t wide = static_cast<uint64_t>(dst) - src - borrow;
  const uint32_t result = static_cast<uint32_t>(wide) & mask;
  g_cpuFlags.c = static_cast<uint32_t>(wide >> 63);
  if constexpr (!COMPARE) g_cpuFlags.x = g_cpuFlags.c;
  g_cpuFlags.v = ((src ^ dst) & (result ^ dst) & sign) ? 1 : 0;
  g_cpuFlags.n = (result & sign) ? 1 : 0;
  if constexpr (EXTENDED) {
    if (result) g_cpuFlags.z = 0;
  } else {
    g_cpuFlags.z = result ? 0 : 1;
  }
  return result;
}

// dst OP src with the flags of the operation; the result is masked to SIZE.
template <int OP, int SIZE>
inline uint32_t opsAlu(uint32_t dst, uint32_t src) {
  if constexpr (OP == kAluAdd) {
    return opsAdd<SIZE, false>(dst, src, 0);
  } else if constexpr (OP == kAluSub) {
    return opsSub<SIZE, false, false>(dst, src, 0);
  } else if constexpr (OP == kAluCmp) {
    return opsSub<SIZE, false, true>(dst, src, 0);
  } else {
    uint32_t result;
    if constexpr (OP == kAluAnd) result = dst & src;
    else if constexpr (OP == kAluOr) result = dst | src;
    else result = dst ^ src;
    result &= cpuSizeMask<SIZE>();
    cpuSetLogicFlags<SIZE>(result);
    return result;
  }
}
