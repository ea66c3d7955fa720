// Execution loop of the MC68000 core (entry points; the loop follows).
#include "cpu/cpu.h"

CpuState g_cpu;
int32_t g_cpuCyclesLeft = -1;
uint32_t g_cpuIoInInstruction = 0;

uint32_t cpuExecute(int32_t) { return kCpuResultHalted; }
int32_t cpuReset() { return kCpuResetRefused; }
void cpuReleaseTimeslice() {}
void cpuSignalBusError() {}
int32_t cpuRequestInterrupt(int32_t, int32_t) { return kCpuIrqBadArguments; }
void cpuFlushInterrupts() {}
uint32_t cpuDebugReadWord(uint32_t) { return 0xFFFFFFFF; }
uint32_t cpuDebugWriteByte(uint32_t, uint32_t) { return 0xFFFFFFFF; }
int32_t cpuBuildOpcodeTable() { return 0; }
