// Program control and system instructions.
#include "cpu/cpu_internal.h"

CpuOpcodeHandler cpuDecodeProgramControl(uint16_t) { return nullptr; }
