// MOVE.L and MOVEA.L.
#include "cpu/ops_move.h"

namespace {
constexpr auto kTable = ops_move::makeTable<2>(std::make_integer_sequence<uint32_t, 4096>{});
}

CpuOpcodeHandler cpuDecodeMoveLong(uint16_t opcode) {
  return (opcode >> 12) == 2 ? kTable[opcode & 0xFFF] : nullptr;
}
