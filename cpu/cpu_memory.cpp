// Region-list memory accesses of the 68000 core: instruction data accesses, instruction fetch
// regions and the debugger's accesses.
#include <cstring>

#include "cpu/cpu_internal.h"

uint32_t g_cpuAccessAddress = 0;
bool g_cpuBusErrorRequest = false;
const uint8_t g_cpuNoFetchWords[2] = {0xFF, 0xFF};
CpuFetchCache g_cpuFetch = {0xFFFFFFFF, 0, g_cpuNoFetchWords};

namespace {

constexpr uint32_t kAddressMask = 0xFFFFFF;

inline const MemoryRegion* findRegionIn(const MemoryRegion* list, uint32_t address) {
  return list ? cpuFindRegion(list, address) : nullptr;
}

// After each handler call of an instruction access.
inline void afterHandler() {
  cpuCheckBusError();
  g_cpuIoInInstruction = 1;
}

// Word read at an even address, no odd check.
uint32_t readWordAligned(uint32_t address) {
  const uint32_t a = address & kAddressMask;
  const MemoryRegion* region = cpuFindRegion(g_cpu.activeSet.readWord, a);
  if (!region) return 0xFFFF;
  if (!region->handler.read) return cpuHostWord(region, a);
  return cpuReadWordHandler(region, a);
}

}  // namespace

void cpuCheckBusError() {
  if (g_cpuBusErrorRequest) {
    g_cpuBusErrorRequest = false;
    cpuBusAddressException(0x08);
  }
}

void cpuSignalBusError() { g_cpuBusErrorRequest = true; }

void cpuAddressErrorAt(uint32_t address) {
  g_cpuAccessAddress = address;
  cpuBusAddressException(0x0C);
}

void cpuBusErrorAt(uint32_t address) {
  g_cpuAccessAddress = address;
  cpuBusAddressException(0x08);
}

uint32_t cpuReadByteHandler(const MemoryRegion* region, uint32_t address) {
  const uint32_t value = region->handler.read(address, region, cpuCycleTime()) & 0xFF;
  afterHandler();
  return value;
}

uint32_t cpuReadWordHandler(const MemoryRegion* region, uint32_t address) {
  const uint32_t value = region->handler.read(address, region, cpuCycleTime()) & 0xFFFF;
  afterHandler();
  return value;
}

void cpuWriteByteHandler(const MemoryRegion* region, uint32_t address, uint32_t value) {
  region->handler.write(address, value, region, cpuCycleTime());
  afterHandler();
}

void cpuWriteWordHandler(const MemoryRegion* region, uint32_t address, uint32_t value) {
  region->handler.write(address, value, region, cpuCycleTime());
  afterHandler();
}

// A long read at a handler record, or one that runs past its record's end.
uint32_t cpuReadLongSlow(const MemoryRegion* region, uint32_t address) {
  const uint32_t a = address & kAddressMask;
  const bool whole = a + 2 <= region->high;
  uint32_t high;
  if (!region->handler.read) {
    high = cpuHostWord(region, a);
  } else {
    const uint32_t time = cpuCycleTime();
    high = region->handler.read(a, region, time) & 0xFFFF;
    if (whole) {
      // Two calls 4 cycles apart; wait states of the first do not move the second's time.
      g_cpuIoInInstruction = 1;
      const uint32_t low = region->handler.read(a + 2, region, time + 4) & 0xFFFF;
      afterHandler();
      return (high << 16) | low;
    }
    afterHandler();
  }
  // The long runs past the record's end: the low word comes from whatever holds address + 2.
  return (high << 16) | readWordAligned(address + 2);
}

void cpuWriteLongFrom(const MemoryRegion* region, uint32_t address, uint32_t value) {
  const uint32_t a = address & kAddressMask;
  const uint32_t high = value >> 16;
  const uint32_t low = value & 0xFFFF;
  for (; region->low != kRegionListEnd; ++region) {
    if (!cpuRegionHolds(region, a)) continue;
    if (a + 2 <= region->high) {
      if (!region->handler.write) {
        cpuStoreHostWord(region, a, high);
        cpuStoreHostWord(region, a + 2, low);
      } else {
        const uint32_t time = cpuCycleTime();
        region->handler.write(a, high, region, time);
        g_cpuIoInInstruction = 1;
        region->handler.write(a + 2, low, region, time + 4);
        afterHandler();
      }
      continue;
    }
    // The long runs past this record's end: the high word stays here, the low word goes to every
    // record that holds address + 2, and the walk for address ends.
    if (!region->handler.write) {
      cpuStoreHostWord(region, a, high);
    } else {
      region->handler.write(a, high, region, cpuCycleTime());
      afterHandler();
    }
    cpuWriteWordToEveryRegion(address + 2, low);
    return;
  }
}

void cpuWriteLongUnheld(uint32_t address, uint32_t value) {
  // No record holds the high word: it is dropped, and the low word alone is written; when nothing
  // holds it either, the bus error reports the long's address.
  if (!cpuWriteWordToEveryRegion(address + 2, value & 0xFFFF)) cpuBusErrorAt(address);
}

// --- Instruction fetch ---

const FetchRegion* cpuLookupFetchRegion(uint32_t address) {
  const uint32_t a = address & kAddressMask;
  for (const FetchRegion* region = g_cpu.activeSet.fetch; region && region->low != kRegionListEnd; ++region) {
    if (a - region->low <= region->high - region->low) return region;
  }
  return nullptr;
}

bool cpuFindFetchRegion(uint32_t pc) {
  const FetchRegion* region = cpuLookupFetchRegion(pc);
  if (!region || region->high == region->low) {
    cpuInvalidateFetchRegion();
    return false;
  }
  const uint32_t top = pc & 0xFF000000;
  g_cpuFetch.low = top | region->low;
  g_cpuFetch.span = region->high - region->low - 1;  // the last word starts at high - 1
  g_cpuFetch.host = reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(region->low) + region->offset);
  return true;
}

uint16_t cpuFetchWordSlow(uint32_t address) {
  const FetchRegion* region = cpuLookupFetchRegion(address);
  const uint32_t a = address & kAddressMask;
  if (!region || a + 1 > region->high) return 0xFFFF;
  uint16_t word;
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(a) + region->offset), 2);
  return word;
}

// --- Debugger accesses ---

MemoryReadHandler g_cpuDebugPeek = nullptr;

uint32_t cpuDebugReadWord(uint32_t address) {
  const uint32_t a = address & kAddressMask;
  const MemoryRegion* region = findRegionIn(g_cpu.supervisorSet.readWord, a);
  if (!region) return 0xFFFFFFFF;
  if (!region->handler.read) {
    // An odd address in a record's last byte would reach past its host memory.
    if (a + 1 > region->high) return 0xFFFFFFFF;
    return cpuHostWord(region, a);
  }
  const MemoryReadHandler read = g_cpuDebugPeek != nullptr ? g_cpuDebugPeek : region->handler.read;
  const int32_t cyclesLeft = g_cpuCyclesLeft;
  const uint32_t value = read(a, region, static_cast<uint32_t>(g_cpu.Odometer)) & 0xFFFF;
  g_cpuCyclesLeft = cyclesLeft;
  g_cpuBusErrorRequest = false;
  return value;
}

uint32_t cpuDebugWriteByte(uint32_t address, uint32_t value) {
  const uint32_t a = address & kAddressMask;
  const MemoryRegion* region = findRegionIn(g_cpu.supervisorSet.writeByte, a);
  if (!region) return 0xFFFFFFFF;
  if (!region->handler.write) {
    region->hostBase[(a - region->low) ^ 1] = static_cast<uint8_t>(value);
  } else {
    const int32_t cyclesLeft = g_cpuCyclesLeft;
    region->handler.write(a, value & 0xFF, region, static_cast<uint32_t>(g_cpu.Odometer));
    g_cpuCyclesLeft = cyclesLeft;
    g_cpuBusErrorRequest = false;
  }
  return 0;
}
