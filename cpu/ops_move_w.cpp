// MOVE.W and MOVEA.W.
#include "cpu/ops_move.h"

namespace {
constexpr auto kTable = ops_move::makeTable<3>(std::make_integer_sequence<uint32_t, 4096>{});
}

CpuOpcodeHandler cpuDecodeMoveWord(uint16_t opcode) {
  return (opcode >> 12) == 3 ? kTable[opcode & 0xFFF] : nullptr;
}
