// The MC68000 core: processor state, region-list memory records and the core's entry points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct MemoryRegion;

// Region handlers of other subsystems. The address is already reduced to 24 bits; cycleTime is the
// CPU's position in the frame at this bus access. A read handler in a byte list answers the byte in
// bits 7-0, one in a word list the word in bits 15-0. A write handler receives the byte or word
// zero-extended. Handlers may lower g_cpuCyclesLeft (wait states), call cpuSignalBusError,
// cpuReleaseTimeslice and cpuRequestInterrupt; they never call cpuExecute or cpuReset.
typedef uint32_t (*MemoryReadHandler)(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
typedef void (*MemoryWriteHandler)(uint32_t address, uint32_t value, const MemoryRegion* region,
                                   uint32_t cycleTime);

// The handler slot of a region record: a read handler in read lists, a write handler in write
// lists, null for plain memory. Either handler type (or nullptr) initialises it directly, so a
// record reads {low, high, handler, hostBase} in both kinds of list.
union MemoryHandler {
  MemoryReadHandler read;
  MemoryWriteHandler write;
  constexpr MemoryHandler() : read(nullptr) {}
  constexpr MemoryHandler(std::nullptr_t) : read(nullptr) {}
  constexpr MemoryHandler(MemoryReadHandler handler) : read(handler) {}
  constexpr MemoryHandler(MemoryWriteHandler handler) : write(handler) {}
};

// A list ends with a record whose low bound is kRegionListEnd (low = high = kRegionListEnd).
constexpr uint32_t kRegionListEnd = 0xFFFFFFFF;

// Instruction fetch region: bounds are inclusive 24-bit addresses; the host address of the
// instruction word at address A is A + offset. Fetch regions are always plain memory.
struct FetchRegion {
  uint32_t low;
  uint32_t high;
  intptr_t offset;
};

// Data region: without a handler the byte at address A is host byte (hostBase + A - low) XOR 1 and
// the word at even A is the host 16-bit word at hostBase + A - low. With a handler, hostBase is free
// for the handler's own use (the handler receives the record).
struct MemoryRegion {
  uint32_t low;
  uint32_t high;
  MemoryHandler handler;
  uint8_t* hostBase;
};

// The five lists of one processor mode, in this fixed order. Long accesses use the word lists.
struct RegionListSet {
  const FetchRegion* fetch;
  const MemoryRegion* readByte;
  const MemoryRegion* readWord;
  const MemoryRegion* writeByte;
  const MemoryRegion* writeWord;
};

// Status register bits.
constexpr uint16_t kSrTrace = 0x8000;
constexpr uint16_t kSrSupervisor = 0x2000;
constexpr uint16_t kSrMask = 0x0700;
constexpr uint16_t kSrX = 0x10;
constexpr uint16_t kSrN = 0x08;
constexpr uint16_t kSrZ = 0x04;
constexpr uint16_t kSrV = 0x02;
constexpr uint16_t kSrC = 0x01;

// The processor as the rest of the system sees it. While cpuExecute runs, the condition codes
// (SR bits 4-0) are stale; T, S and the mask are always current, and so are the registers.
struct CpuState {
  RegionListSet activeSet;      // a copy of supervisorSet while S = 1, of userSet while S = 0
  RegionListSet supervisorSet;
  RegionListSet userSet;
  void (*resetHook)();          // called by the RESET instruction; null: none
  uint32_t d[8];                // D0-D7
  uint32_t a[8];                // A0-A7; A7 is the stack pointer of the current mode
  uint32_t ASP;                 // stack pointer of the other mode
  uint32_t PC;                  // all 32 bits the program formed; bits 23-0 select memory;
                                // while stopped, bit 0 set marks the halted state
  int32_t Odometer;             // CPU cycles since the start of the current frame
  uint8_t irq[8];               // byte 0: bit n = level n pending, bit 0 = stopped;
                                // byte n: vector number of level n
  uint16_t SR;
};

extern CpuState g_cpu;

// While a region handler (or the reset hook) runs inside cpuExecute: the remaining budget of the
// slice minus 1; -1 outside cpuExecute. A handler lowers it by N to add N wait cycles.
extern int32_t g_cpuCyclesLeft;
// 0 when an instruction starts; non-zero once a region handler has returned inside it.
extern uint32_t g_cpuIoInInstruction;

// Results of cpuExecute. Values 0x000000-0xFFFFFF: a RESET instruction was reached without a
// reset hook; the value is bits 23-0 of its address.
constexpr uint32_t kCpuResultNormal = 0x80000000;
constexpr uint32_t kCpuResultNoFetchRegion = 0x80000001;
constexpr uint32_t kCpuResultHalted = 0xFFFFFFFF;

// Why the CPU halted (the halted state: PC bit 0 and the stopped bit both set).
enum CpuHaltCause : uint32_t {
  CpuHaltNone = 0,            // not halted, or stopped by a reset that found no memory at 0
  CpuHaltDoubleBusFault,      // a bus error while a bus or address error frame was being built
  CpuHaltDoubleAddressError,  // an address error while such a frame was being built
  CpuHaltOddResetVector,      // the reset PC read from address 4 is odd
};
extern uint32_t g_cpuHaltCause;
// The failure that a cpuExecute result other than kCpuResultNormal stands for, named, with the
// PC and the result code: "halted by a double bus fault at PC $00FC0030 (result $FFFFFFFF)".
std::string cpuFailureText(uint32_t result);

// Results of cpuReset.
constexpr int32_t kCpuResetDone = 0;
constexpr int32_t kCpuResetHalted = -1;   // done, but the reset PC is odd: the CPU stays halted
constexpr int32_t kCpuResetRefused = 1;   // running, no supervisor fetch list, or address 0 unmapped

// Results of cpuRequestInterrupt.
constexpr int32_t kCpuIrqPosted = 0;
constexpr int32_t kCpuIrqAlreadyPending = 1;
constexpr int32_t kCpuIrqBadArguments = 2;
// Vector arguments of cpuRequestInterrupt besides 0-255.
constexpr int32_t kCpuVectorAuto = -1;      // autovector 24 + level
constexpr int32_t kCpuVectorSpurious = -2;  // spurious-interrupt vector 24

// --- Set-up and reset ---
// Fills the 65536-entry opcode table; called once at start-up before the first cpuReset. Returns 0.
int32_t cpuBuildOpcodeTable();
// 68000 reset: registers cleared, SR 0x2700, SSP and PC from addresses 0 and 4.
int32_t cpuReset();

// --- Running ---
// Runs the CPU for n cycles (a multiple of 4; n <= 0 runs exactly one instruction).
uint32_t cpuExecute(int32_t cycles);
// From inside a slice: return after the current instruction.
void cpuReleaseTimeslice();
// For region handlers: the access in progress fails with a bus error after the handler returns.
void cpuSignalBusError();

// --- Interrupts ---
// Posts interrupt level 1-7 with a vector number 0-255, kCpuVectorAuto or kCpuVectorSpurious.
int32_t cpuRequestInterrupt(int32_t level, int32_t vector);
// Between slices: accepts one pending interrupt level now if the mask allows.
void cpuFlushInterrupts();
// An instruction inside a slice that brings the interrupt mask below this level (MOVE, ANDI or
// EORI to SR, STOP; RTE ends its slice anyway) ends the slice after itself, so that an interrupt
// waiting outside the CPU for the mask to fall is posted before the next instruction. Set by the
// machine before each slice; 0 asks for nothing.
extern uint32_t g_cpuMaskWakeLevel;
// The cycle at which the last SR write of a slice brought the mask below that level (the start
// of its instruction); the machine sets it to INT32_MIN before each slice.
extern int32_t g_cpuMaskFellAt;
// The present cycle of the frame: the Odometer, plus what the running slice has spent.
int32_t cpuPresentTime();

// --- Debugger access (outside cpuExecute; supervisor lists) ---
// The word at an even address in bits 15-0, or 0xFFFFFFFF when no region holds it. A handler
// region is read through g_cpuDebugPeek when one is installed, so that looking at a chip's
// registers does not change the chip (a data register read does not consume its byte).
uint32_t cpuDebugReadWord(uint32_t address);
// Installed by the machine: answers what a word read of a handler region would answer, without
// the read's side effects. Null: the region's own read handler is called.
extern MemoryReadHandler g_cpuDebugPeek;
// Writes one byte to the first region that holds the address; 0xFFFFFFFF when none does.
uint32_t cpuDebugWriteByte(uint32_t address, uint32_t value);

// --- Snapshot chunk "68K!" (between slices only) ---
struct SnapshotStream;
bool cpuSaveState(SnapshotStream* stream);
bool cpuLoadState(SnapshotStream* stream);
