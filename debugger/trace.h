// Instruction trace ring: the last N instructions the CPU was about to execute, each with its
// address, its disassembly and the registers before it ran. A front end (the headless runner)
// records one entry before every instruction and prints the ring when a run fails.
#pragma once

#include <cstdint>
#include <cstdio>

struct TraceRecord {
  uint32_t pc;        // PC as the program formed it (all 32 bits)
  uint16_t sr;
  uint32_t d[8];
  uint32_t a[8];
  uint32_t asp;       // the other mode's stack pointer (the user SP in supervisor mode)
  int32_t odometer;   // cycle in the frame
  char text[80];      // disassembly of the instruction at pc
};

// ---------------------------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------------------------

// Keeps the last count records (0 switches tracing off); clears the ring.
void traceSetCapacity(uint32_t count);
uint32_t traceCapacity();
void traceClear();

// ---------------------------------------------------------------------------------------------
// Recording and reading
// ---------------------------------------------------------------------------------------------

// Records the instruction at g_cpu.PC with the registers of g_cpu; call between CPU slices.
// Does nothing while the capacity is 0.
void traceRecordInstruction();
// Runs a CPU slice of the given cycles as cpuExecute does, one instruction per call so that each
// is recorded first; answers the first result other than normal, else normal. After a failure
// the newest record is the last instruction that ran (the one that led to a PC outside memory,
// or the RESET instruction reached without a hook). A stopped CPU spends the slice in one call. cycles <= 0 runs one
// instruction.
uint32_t traceExecute(int32_t cycles);
// Records held (at most the capacity).
uint32_t traceCount();
// Record index 0 is the oldest held, traceCount() - 1 the newest; null past the end.
const TraceRecord* traceGet(uint32_t index);
// Prints the last count records (all held when count is larger), oldest first, one line each.
void tracePrint(FILE* out, uint32_t count);
