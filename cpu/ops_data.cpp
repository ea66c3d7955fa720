// Data movement: decoder (the handlers follow in their own files).
#include "cpu/cpu_internal.h"

CpuOpcodeHandler cpuDecodeDataMovement(uint16_t) { return nullptr; }
