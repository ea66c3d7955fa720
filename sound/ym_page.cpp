// YM2149 register page: select and data registers, read masks, wait states, write queue.
#include "sound/ym_page.h"

#include <array>

#include "floppy/pasti.h"

uint8_t g_ymRegisters[16];
uint32_t g_ymSelect;
uint32_t g_ymWaitCounter;

// The bits each register implements; the rest read back as 0.
const uint8_t g_ymReadMask[16] = {
    0xFF, 0x0F,  // R0, R1   tone period A fine, coarse
    0xFF, 0x0F,  // R2, R3   tone period B fine, coarse
    0xFF, 0x0F,  // R4, R5   tone period C fine, coarse
    0x1F,        // R6       noise period
    0x3F,        // R7       mixer (the port direction bits 6-7 read as 0)
    0x1F, 0x1F, 0x1F,  // R8-R10 volumes A, B, C
    0xFF, 0xFF,  // R11, R12 envelope period fine, coarse
    0x0F,        // R13      envelope shape
    0xFF, 0xFF,  // R14, R15 ports A and B
};

TimedRegisterWrite g_ymQueue[kYmQueueRecords + 1];
TimedRegisterWrite* g_ymQueueWrite = g_ymQueue;
uint32_t g_ymQueueTime;

void ymQueueRestart() {
  g_ymQueueWrite = g_ymQueue;
  g_ymQueueTime = 0;
}

void ymQueueClose() { g_ymQueueWrite->delta = kYmQueueClosingDelta; }

// ---------------------------------------------------------------------------------------------
// Wait states: 4 cycles on the instruction's first I/O access, then 4 more on every 9th byte
// access, every 5th word read and every 4th word write of the same instruction. The counter
// runs on across accesses of other kinds inside one instruction.
// ---------------------------------------------------------------------------------------------

static void ymWaitCounted(uint32_t limit) {
  if (g_cpuIoInInstruction == 0) {
    g_cpuCyclesLeft -= 4;
    g_ymWaitCounter = 0;
  }
  g_ymWaitCounter++;
  if (g_ymWaitCounter >= limit) {
    g_cpuCyclesLeft -= 4;
    g_ymWaitCounter = 0;
  }
}

static void ymWaitWordWrite() {
  if (g_cpuIoInInstruction == 0) {
    g_cpuCyclesLeft -= 4;
    g_ymWaitCounter = 8;
  }
  // The counter steps down by 2 from 8; a value left below 2 by byte accesses also charges.
  if (g_ymWaitCounter < 2) {
    g_cpuCyclesLeft -= 4;
    g_ymWaitCounter = 8;
  }
  g_ymWaitCounter -= 2;
}

// ---------------------------------------------------------------------------------------------
// Register handlers
// ---------------------------------------------------------------------------------------------

// Unassigned offsets (odd byte reads) answer all ones, as unassigned I/O does everywhere.
static uint32_t ymReadUnassigned(uint32_t, const MemoryRegion*, uint32_t) { return 0xFFFF; }

static uint32_t ymSelectedImageByte() {
  if (g_ymSelect > 15) return 0xFF;
  return g_ymRegisters[g_ymSelect] & g_ymReadMask[g_ymSelect];
}

uint32_t ymReadData(uint32_t, const MemoryRegion*, uint32_t) { return ymSelectedImageByte(); }

uint32_t ymReadDataWord(uint32_t, const MemoryRegion*, uint32_t) {
  return (ymSelectedImageByte() << 8) | 0xFF;
}

uint32_t ymReadSelect(uint32_t, const MemoryRegion*, uint32_t) { return g_ymSelect & 0xFF; }

uint32_t ymReadSelectWord(uint32_t, const MemoryRegion*, uint32_t) {
  return ((g_ymSelect & 0xFF) << 8) | 0xFF;
}

void ymWriteSelect(uint32_t, uint32_t value, const MemoryRegion*, uint32_t) { g_ymSelect = value & 0xFF; }

void ymWriteSelectWord(uint32_t, uint32_t value, const MemoryRegion*, uint32_t) {
  g_ymSelect = (value >> 8) & 0xFF;
}

// One data write: the image at once, port A to the floppy bridge, everything else queued with
// its cycle. queuedValue carries the data byte in bits 0-7 (and a word's low byte in 8-15).
static void ymDataWrite(uint32_t address, uint32_t received, uint32_t dataByte, uint32_t queuedValue,
                        uint32_t cycleTime) {
  if (g_ymSelect > 15) return;
  g_ymRegisters[g_ymSelect] = static_cast<uint8_t>(dataByte);
  if (g_ymSelect == 14) {
    fdcPortAWrite(address, received);
    return;
  }
  if (g_ymQueueWrite >= g_ymQueue + kYmQueueRecords) return;  // queue full: dropped
  // Records stay in time order: a write can never count from before the previous one.
  g_ymQueueWrite->delta = cycleTime >= g_ymQueueTime ? cycleTime - g_ymQueueTime : 0;
  g_ymQueueWrite->reg = g_ymSelect;
  g_ymQueueWrite->value = queuedValue;
  if (cycleTime > g_ymQueueTime) g_ymQueueTime = cycleTime;
  g_ymQueueWrite++;
}

void ymWriteData(uint32_t address, uint32_t value, const MemoryRegion*, uint32_t cycleTime) {
  uint32_t byte = value & 0xFF;
  ymDataWrite(address, value, byte, byte, cycleTime);
}

void ymWriteDataWord(uint32_t address, uint32_t value, const MemoryRegion*, uint32_t cycleTime) {
  uint32_t high = (value >> 8) & 0xFF;
  uint32_t low = value & 0xFF;
  ymDataWrite(address, value & 0xFFFF, high, high | (low << 8), cycleTime);
}

// ---------------------------------------------------------------------------------------------
// Per-offset tables: the page repeats every four bytes.
// ---------------------------------------------------------------------------------------------

static constexpr std::array<MemoryReadHandler, 256> ymBuildReadByteTable() {
  std::array<MemoryReadHandler, 256> table{};
  for (uint32_t offset = 0; offset < 256; offset++) {
    switch (offset & 3) {
      case 0: table[offset] = ymReadData; break;      // data (R)
      case 2: table[offset] = ymReadSelect; break;    // select (R)
      default: table[offset] = ymReadUnassigned; break; // odd offsets: unassigned
    }
  }
  return table;
}

static constexpr std::array<MemoryWriteHandler, 256> ymBuildWriteByteTable() {
  std::array<MemoryWriteHandler, 256> table{};
  for (uint32_t offset = 0; offset < 256; offset++) {
    table[offset] = (offset & 3) < 2 ? ymWriteSelect   // select (W) at 0 and 1
                                     : ymWriteData;    // data (W) at 2 and 3
  }
  return table;
}

static constexpr std::array<MemoryReadHandler, 128> ymBuildReadWordTable() {
  std::array<MemoryReadHandler, 128> table{};
  for (uint32_t index = 0; index < 128; index++) {
    table[index] = (index & 1) == 0 ? ymReadDataWord     // data (R) at offset & 3 = 0
                                    : ymReadSelectWord;  // select (R) at offset & 3 = 2
  }
  return table;
}

static constexpr std::array<MemoryWriteHandler, 128> ymBuildWriteWordTable() {
  std::array<MemoryWriteHandler, 128> table{};
  for (uint32_t index = 0; index < 128; index++) {
    table[index] = (index & 1) == 0 ? ymWriteSelectWord  // select (W) at offset & 3 = 0
                                    : ymWriteDataWord;   // data (W) at offset & 3 = 2
  }
  return table;
}

const std::array<MemoryReadHandler, 256> g_ymPageReadByteTable = ymBuildReadByteTable();
const std::array<MemoryWriteHandler, 256> g_ymPageWriteByteTable = ymBuildWriteByteTable();
const std::array<MemoryReadHandler, 128> g_ymPageReadWordTable = ymBuildReadWordTable();
const std::array<MemoryWriteHandler, 128> g_ymPageWriteWordTable = ymBuildWriteWordTable();

// ---------------------------------------------------------------------------------------------
// Page dispatchers
// ---------------------------------------------------------------------------------------------

uint32_t ymPageReadByte(uint32_t address, const MemoryRegion* region, uint32_t cycleTime) {
  ymWaitCounted(9);
  return g_ymPageReadByteTable[address & 0xFF](address, region, cycleTime);
}

uint32_t ymPageReadWord(uint32_t address, const MemoryRegion* region, uint32_t cycleTime) {
  ymWaitCounted(5);
  return g_ymPageReadWordTable[(address & 0xFE) >> 1](address, region, cycleTime);
}

void ymPageWriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime) {
  ymWaitCounted(9);
  g_ymPageWriteByteTable[address & 0xFF](address, value, region, cycleTime);
}

void ymPageWriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime) {
  ymWaitWordWrite();
  g_ymPageWriteWordTable[(address & 0xFE) >> 1](address, value, region, cycleTime);
}
