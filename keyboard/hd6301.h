// HD6301V1 keyboard controller: address space, instruction interpreter, interrupts, clock.
//
// The processor never runs on its own schedule: it is brought up to the 68000's present cycle
// whenever the 68000 touches an ACIA register and whenever the scheduler's keyboard event falls
// due. Its clock counts 1/32 of an HD6301 cycle inside the current frame.
#pragma once

#include <cstddef>
#include <cstdint>

// One HD6301 cycle is 8.021247 CPU cycles; the clock counts 32 units a cycle.
constexpr double kHd6301UnitsPerCpuCycle = 3.9894046399518674;
constexpr double kCpuCyclesPerHd6301Cycle = 8.021247;
constexpr int32_t kHd6301UnitsPerFrame = 639326;
constexpr size_t kIkbdRomSize = 4096;

// Where a read-modify-write instruction stores its result.
enum class RmwTarget : uint8_t {
    ramByte,      // a RAM byte 0x80-0xFF (its address is in rmwAddress)
    accumulatorA,
    accumulatorB,
    writeSink,    // results aimed at 0x0100-0xFFFF are swallowed here
    none,         // no read-modify-write instruction has run since start-up
};

struct Hd6301State {
    uint8_t a;
    uint8_t b;
    uint16_t x;
    uint16_t sp;          // a push stores at sp then decrements it
    uint16_t pc;
    uint8_t ccr;          // bit 5 H, 4 I, 3 N, 2 Z, 1 V, 0 C
    uint8_t pendingIrq;   // bit 6..0: vectors 0xFFFC, FFFA, FFF8, ICF, OCF, TOF, SCI
    uint8_t opcode;       // the opcode of the instruction being executed
    uint8_t writeSink;
    int32_t stepCycles;   // HD6301 cycles charged to the current step
    bool rmwIsRegister;   // the read-modify-write operand is an on-chip register
    uint16_t rmwAddress;  // its address (register or RAM byte)
    RmwTarget rmwTarget;
};

// Condition code bits.
constexpr uint8_t kCcrH = 0x20;
constexpr uint8_t kCcrI = 0x10;
constexpr uint8_t kCcrN = 0x08;
constexpr uint8_t kCcrZ = 0x04;
constexpr uint8_t kCcrV = 0x02;
constexpr uint8_t kCcrC = 0x01;

extern Hd6301State g_hd6301;
extern uint8_t* g_hd6301Memory;          // the 65536-byte address space, filled by ikbdInit
extern uint8_t g_ikbdRomImage[kIkbdRomSize];
extern int32_t g_hd6301Time;             // 1/32 HD6301 cycles inside the current frame

// Set-up and reset
bool ikbdInit();                                             // start-up with the built-in firmware
bool ikbdInitWithFirmware(const uint8_t* image, size_t size);  // an image of exactly 4096 bytes
void ikbdReset();

// Catch-up runs. ikbdRun runs to the CPU's Odometer; ikbdRunToCycle to a given CPU cycle of the
// frame (an ACIA access's own cycle time). Both answer the HD6301 cycles (1-626) until the serial
// link next needs the processor.
int32_t ikbdRun();
int32_t ikbdRunToCycle(int32_t cpuCycle);
int32_t ikbdRunToClock(int32_t target);     // to a clock value in 1/32 HD6301 cycles
int32_t ikbdClockAtCycle(int32_t cpuCycle);  // clock units at a CPU cycle of the frame

// Inside the subsystem
uint8_t hd6301ReadData(uint16_t address);
void hd6301WriteData(uint16_t address, uint8_t value);
void hd6301PushByte(uint8_t value);
uint8_t hd6301PullByte();
void hd6301TakeInterrupt();
void hd6301Trap();
uint8_t hd6301FetchOperand8();
uint16_t hd6301FetchOperand16();
uint8_t hd6301FetchModifyOperand();
void hd6301StoreModifyOperand(uint8_t value);
// One step of the interpreter (an instruction and/or an interrupt entry) for a run whose target
// clock is runTarget; answers the step's cycles. Exposed for the instruction tests.
int32_t hd6301Step(int32_t runTarget);
