// The debugger's breakpoint list.
#include "debugger/breakpoints.h"

uint32_t g_breakpoints[kMaxBreakpoints] = {};
int32_t g_breakpointCount = 0;
