// Stand-in for the debugger page's run controls until the page is built: no interrupt breaks,
// no run-to address or cycle count (the breakpoint list is in debugger/breakpoints.cpp).
#include "frontend/emu_state.h"

uint32_t g_breakOnIrq[8] = {};
uint32_t g_runToAddress = 0xFFFFFFFF;
int32_t g_runToCycles = -1;
