// Arithmetic and logic instructions.
#include "cpu/cpu_internal.h"

CpuOpcodeHandler cpuDecodeArithmetic(uint16_t) { return nullptr; }
