// YM2149 register page 0xFF8800-0xFF88FF: the select register, the register image with its
// read masks, the page's wait states and the time-stamped write queue that the synthesiser
// replays at the frame end. Register 14 (port A: floppy drive and side select) is stored in
// the image for the floppy controller and never queued.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/cpu.h"

// One record of a timed register-write queue (YM2149 and STE DMA sound), 12 bytes.
struct TimedRegisterWrite {
  uint32_t delta;     // CPU cycles since the previous record (the first counts from cycle 0)
  uint32_t reg;       // YM: register 0-15; DMA sound: offset in the 0xFF89 page
  uint32_t value;     // the value written
};
static_assert(sizeof(TimedRegisterWrite) == 12);

// Room for one record per 8 cycles of a frame; one more record holds the frame's closing delta.
constexpr uint32_t kYmQueueRecords = 20032;
constexpr uint32_t kYmQueueClosingDelta = 0x7FFFFF;

extern uint8_t g_ymRegisters[16];       // last byte written to each register, unmasked
extern uint32_t g_ymSelect;             // selected register number, 0-255 (above 15 selects nothing)
extern const uint8_t g_ymReadMask[16];  // read-back masks
extern uint32_t g_ymWaitCounter;        // access counter of the page's wait-state rule

// The frame's write queue. g_ymQueueWrite points at the next free record (at most
// g_ymQueue + kYmQueueRecords, where the frame end writes the closing delta); g_ymQueueTime is
// the cycle of the last record appended this frame. Writes beyond kYmQueueRecords a frame are
// dropped, so the records kept stay in time order.
extern TimedRegisterWrite g_ymQueue[kYmQueueRecords + 1];
extern TimedRegisterWrite* g_ymQueueWrite;
extern uint32_t g_ymQueueTime;

// Queue lifecycle used by the frame end and the start-up.
void ymQueueRestart();  // g_ymQueueWrite = first record, g_ymQueueTime = 0
void ymQueueClose();    // closing delta at the write position, which does not move

// Page dispatchers (I/O page 0xFF88): the wait-state rule, then the per-offset handler.
uint32_t ymPageReadByte(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
uint32_t ymPageReadWord(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
void ymPageWriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);
void ymPageWriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);

// Register handlers of the page (reached through the per-offset tables).
uint32_t ymReadData(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
uint32_t ymReadDataWord(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
uint32_t ymReadSelect(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
uint32_t ymReadSelectWord(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
void ymWriteSelect(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);
void ymWriteSelectWord(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);
void ymWriteData(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);
void ymWriteDataWord(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);

// Per-offset tables of the page: bytes indexed by address & 0xFF, words by (address & 0xFE) / 2.
extern const std::array<MemoryReadHandler, 256> g_ymPageReadByteTable;
extern const std::array<MemoryWriteHandler, 256> g_ymPageWriteByteTable;
extern const std::array<MemoryReadHandler, 128> g_ymPageReadWordTable;
extern const std::array<MemoryWriteHandler, 128> g_ymPageWriteWordTable;
