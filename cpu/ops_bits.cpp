// Shifts, bit operations, BCD, multiply and divide.
#include "cpu/cpu_internal.h"

CpuOpcodeHandler cpuDecodeShiftBitBcd(uint16_t) { return nullptr; }
