// The debugger's breakpoint list: set by the debugger page, tested by the debug run's stop
// tests and carried by the CPU's snapshot chunk. Free of any front-end header.
#pragma once

#include <cstdint>

constexpr int32_t kMaxBreakpoints = 256;
extern uint32_t g_breakpoints[kMaxBreakpoints];  // 24-bit addresses
extern int32_t g_breakpointCount;                // 0 .. kMaxBreakpoints
