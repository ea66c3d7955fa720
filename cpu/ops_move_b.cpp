// MOVE.B.
#include "cpu/ops_move.h"

namespace {
// Fills the byte-move handlers at compile time; opcodes of other lines give nullptr.
constexpr auto kTable = ops_move::makeTable<1>(std::make_integer_sequence<uint32_t, 4096>{});
}

CpuOpcodeHandler cpuDecodeMoveByte(uint16_t opcode) {
  return (opcode >> 12) == 1 ? kTable[opcode & 0xFFF] : nullptr;
}
