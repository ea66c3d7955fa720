// Instruction trace ring.
#include "debugger/trace.h"

#include <cstring>
#include <vector>

#include "cpu/cpu.h"
#include "debugger/disasm.h"

namespace {

struct TraceRing {
  std::vector<TraceRecord> records;  // capacity entries
  uint32_t next = 0;                 // slot of the next record
  uint32_t count = 0;                // records held
};

TraceRing g_traceRing;

// Fills a record with the instruction at g_cpu.PC and the registers of g_cpu.
void fillRecord(TraceRecord& record) {
  record.pc = g_cpu.PC;
  record.sr = g_cpu.SR;
  std::memcpy(record.d, g_cpu.d, sizeof(record.d));
  std::memcpy(record.a, g_cpu.a, sizeof(record.a));
  record.asp = g_cpu.ASP;
  record.odometer = g_cpu.Odometer;
  // The disassembler's address carries over between its callers; the debugger's listing keeps
  // its own position.
  uint32_t savedAddress = disasmGetAddress();
  disasmAt(g_cpu.PC);
  std::snprintf(record.text, sizeof(record.text), "%s", g_disasmText);
  disasmSetAddress(savedAddress);
}

void pushRecord(const TraceRecord& record) {
  uint32_t capacity = static_cast<uint32_t>(g_traceRing.records.size());
  g_traceRing.records[g_traceRing.next] = record;
  g_traceRing.next = (g_traceRing.next + 1) % capacity;
  if (g_traceRing.count < capacity) {
    ++g_traceRing.count;
  }
}

}  // namespace

void traceSetCapacity(uint32_t count) {
  g_traceRing.records.assign(count, TraceRecord{});
  g_traceRing.records.shrink_to_fit();
  traceClear();
}

uint32_t traceCapacity() { return static_cast<uint32_t>(g_traceRing.records.size()); }

void traceClear() {
  g_traceRing.next = 0;
  g_traceRing.count = 0;
}

void traceRecordInstruction() {
  if (traceCapacity() == 0) {
    return;
  }
  TraceRecord record;
  fillRecord(record);
  pushRecord(record);
}

uint32_t traceExecute(int32_t cycles) {
  const int32_t start = g_cpu.Odometer;
  do {
    if (g_cpu.irq[0] & 1) {
      // Stopped (or halted): no instruction to record; the slice passes in one call.
      return cpuExecute(cycles - (g_cpu.Odometer - start));
    }
    const bool recording = traceCapacity() > 0;
    TraceRecord record;
    if (recording) fillRecord(record);
    const uint32_t result = cpuExecute(0);
    // When no memory holds the PC, nothing ran: the instruction that led there stays the newest.
    if (recording && result != kCpuResultNoFetchRegion) pushRecord(record);
    if (result != kCpuResultNormal) {
      return result;
    }
  } while (g_cpu.Odometer - start < cycles);
  return kCpuResultNormal;
}

uint32_t traceCount() { return g_traceRing.count; }

const TraceRecord* traceGet(uint32_t index) {
  if (index >= g_traceRing.count) {
    return nullptr;
  }
  uint32_t capacity = traceCapacity();
  uint32_t oldest = (g_traceRing.next + capacity - g_traceRing.count) % capacity;
  return &g_traceRing.records[(oldest + index) % capacity];
}

void tracePrint(FILE* out, uint32_t count) {
  uint32_t held = traceCount();
  if (count > held) {
    count = held;
  }
  for (uint32_t i = held - count; i < held; ++i) {
    const TraceRecord* r = traceGet(i);
    std::fprintf(out,
                 "%06X  %-32s sr=%04X d=%08X %08X %08X %08X %08X %08X %08X %08X"
                 " a=%08X %08X %08X %08X %08X %08X %08X %08X asp=%08X cyc=%d\n",
                 r->pc & 0xFFFFFF, r->text, r->sr, r->d[0], r->d[1], r->d[2], r->d[3], r->d[4], r->d[5],
                 r->d[6], r->d[7], r->a[0], r->a[1], r->a[2], r->a[3], r->a[4], r->a[5], r->a[6], r->a[7],
                 r->asp, r->odometer);
  }
}
