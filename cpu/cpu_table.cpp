// The 65536-entry opcode table.
#include "cpu/cpu_internal.h"

CpuOpcodeHandler g_opcodeHandlers[65536];

namespace {

// 0x4AFB and 0x4AFC (ILLEGAL) have handlers of their own that behave as the shared one.
void opIllegal4AFB(uint32_t opcode) { cpuOpIllegal(opcode); }
void opIllegal4AFC(uint32_t opcode) { cpuOpIllegal(opcode); }

CpuOpcodeHandler decode(uint16_t opcode) {
  if (opcode == 0x4AFB) return opIllegal4AFB;
  if (opcode == 0x4AFC) return opIllegal4AFC;
  const uint32_t line = opcode >> 12;
  if (line == 0xA) return cpuOpLineA;
  if (line == 0xF) return cpuOpLineF;
  if (CpuOpcodeHandler handler = cpuDecodeDataMovement(opcode)) return handler;
  if (CpuOpcodeHandler handler = cpuDecodeArithmetic(opcode)) return handler;
  if (CpuOpcodeHandler handler = cpuDecodeShiftBitBcd(opcode)) return handler;
  if (CpuOpcodeHandler handler = cpuDecodeProgramControl(opcode)) return handler;
  return cpuOpIllegal;
}

}  // namespace

int32_t cpuBuildOpcodeTable() {
  for (uint32_t opcode = 0; opcode < 65536; ++opcode) {
    g_opcodeHandlers[opcode] = decode(static_cast<uint16_t>(opcode));
  }
  return 0;
}
