// MFP 68901 at 0xFFFA00-0xFFFA3F: register image, interrupt channels and the four timers.
// The MFP never posts a CPU interrupt itself; the scheduler turns its pending, enabled,
// unmasked channels into requests. Other chips set GPIP and pending bits in g_mfpRegs directly.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

// Register offsets inside g_mfpRegs (the page image in bus byte order).
constexpr uint32_t kMfpGpip = 0x01;
constexpr uint32_t kMfpAer = 0x03;
constexpr uint32_t kMfpDdr = 0x05;
constexpr uint32_t kMfpIera = 0x07;
constexpr uint32_t kMfpIerb = 0x09;
constexpr uint32_t kMfpIpra = 0x0B;
constexpr uint32_t kMfpIprb = 0x0D;
constexpr uint32_t kMfpIsra = 0x0F;
constexpr uint32_t kMfpIsrb = 0x11;
constexpr uint32_t kMfpImra = 0x13;
constexpr uint32_t kMfpImrb = 0x15;
constexpr uint32_t kMfpVr = 0x17;
constexpr uint32_t kMfpTacr = 0x19;
constexpr uint32_t kMfpTbcr = 0x1B;
constexpr uint32_t kMfpTcdcr = 0x1D;
constexpr uint32_t kMfpTadr = 0x1F;
constexpr uint32_t kMfpTbdr = 0x21;
constexpr uint32_t kMfpTcdr = 0x23;
constexpr uint32_t kMfpTddr = 0x25;
constexpr uint32_t kMfpScr = 0x27;
constexpr uint32_t kMfpUcr = 0x29;
constexpr uint32_t kMfpRsr = 0x2B;
constexpr uint32_t kMfpTsr = 0x2D;
constexpr uint32_t kMfpUdr = 0x2F;
// The MFP's chip select covers 0xFFFA00-0xFFFA3F; nothing answers from 0xFFFA40 on (a Mega ST
// may have its floating-point coprocessor there), so those accesses end in a bus error.
constexpr uint32_t kMfpDecodedEnd = 0x40;

// GPIP lines driven by other chips (active low: 0 = interrupt asserted).
constexpr uint8_t kMfpGpipAcia = 0x10;  // bit 4, keyboard and MIDI ACIAs
constexpr uint8_t kMfpGpipFdc = 0x20;   // bit 5, floppy controller

// Channel bits in the B registers (channels 0-7) and A registers (8-15).
constexpr uint8_t kMfpChannelFdc = 0x80;     // channel 7, B bit 7
constexpr uint8_t kMfpChannelAcia = 0x40;    // channel 6, B bit 6
constexpr uint8_t kMfpChannelTimerC = 0x20;  // channel 5, B bit 5
constexpr uint8_t kMfpChannelTimerD = 0x10;  // channel 4, B bit 4
constexpr uint8_t kMfpChannelTimerA = 0x20;  // channel 13, A bit 5
constexpr uint8_t kMfpChannelTimerB = 0x01;  // channel 8, A bit 0

// Timer indices.
constexpr int kMfpTimerA = 0;
constexpr int kMfpTimerB = 1;
constexpr int kMfpTimerC = 2;
constexpr int kMfpTimerD = 3;

// MFP time unit: CPU cycles x 9600. One MFP clock is 31333 units; one frame 0x5BB30000.
constexpr int64_t kMfpUnitsPerCycle = 9600;
constexpr int64_t kMfpFrameUnits = 0x5BB30000;

struct MfpTimer {
  uint32_t enableReg;     // IERA or IERB offset
  uint32_t pendingReg;    // IPRA or IPRB offset
  uint32_t inServiceReg;  // ISRA or ISRB offset
  uint32_t mask;          // the timer's bit in those registers
  uint32_t control;       // 0 stopped, 1-7 delay prescaler, 8 event count, 9-15 pulse width
  int32_t counter;        // 1-256 while running (256 is the hardware's 0)
  uint32_t data;          // reload value 1-256
  int64_t last;           // units of the last update, inside the current frame
  int32_t remainder;      // units since the last prescaler tick
  uint32_t hitZero;       // 1 when the last update that saw time pass left the counter at 0
};

extern uint8_t g_mfpRegs[256];
extern MfpTimer g_mfpTimers[4];
extern const int32_t g_mfpPrescale[8];
// A counting timer whose channel is disabled (its IER bit clear) cannot set its pending bit, so
// its underflows need not end CPU slices: it is brought up to date after every slice and before
// every access to its registers all the same. Set (the default): the scheduler offers no events
// of such timers. Cleared only by tests comparing both ways.
extern bool g_mfpSkipQuietTimers;

// Set-up and reset
void mfpReset();
// The interrupt and timer-control registers at their reset values (also the I/O register reset).
void mfpResetRegisterImage();

// Register access (page 0xFFFA; the page dispatcher charges the 4 wait cycles)
uint32_t mfpReadByte(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
uint32_t mfpReadWord(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
void mfpWriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);
void mfpWriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);

// Interrupt channels: the scheduler hands a timer's channel to the CPU.
void mfpAcknowledgeTimer(int timer);

// Timers (times in units of CPU cycles x 9600)
void mfpTimerUpdate(MfpTimer& timer, int64_t now);
void mfpUpdateTimers(int32_t cycle);
void mfpTimerWriteControl(MfpTimer& timer, uint32_t value, int64_t now);
void mfpTimerWriteEnable(MfpTimer& timer, uint8_t newEnable, int64_t now);
void mfpTimerWriteData(MfpTimer& timer, uint32_t value);
// The CPU cycle of the timer's next underflow (at least cycle + 4), or 0x7FFFFFFF when it does
// not count time. Inline: the scheduler asks for every timer at every call.
inline int32_t mfpTimerNextEvent(int timerIndex, int32_t cycle) {
  const MfpTimer& timer = g_mfpTimers[timerIndex & 3];
  const uint32_t prescaler = timer.control & 7;
  if (prescaler == 0) return 0x7FFFFFFF;
  // At most 6266600 x 256 units: the product fits in 32 bits.
  int32_t cycles = (g_mfpPrescale[prescaler] * timer.counter - timer.remainder) / static_cast<int32_t>(kMfpUnitsPerCycle);
  if (cycles < 4) cycles = 4;
  const int64_t at = static_cast<int64_t>(cycle) + cycles;
  return at > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(at);
}
void mfpTimerCountEvent(int timer);
// Frame end: the timers' last-update times go down by one frame with the Odometer.
void mfpRebaseTimers();

// Snapshot chunk "MFP!": the register page and the four timers.
struct SnapshotStream;
bool mfpSaveState(SnapshotStream* stream);
bool mfpLoadState(SnapshotStream* stream);
