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
  uint32_t capacity = traceCapacity();
  if (capacity == 0) {
    return;
  }
  TraceRecord& record = g_traceRing.records[g_traceRing.next];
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
  g_traceRing.next = (g_traceRing.next + 1) % capacity;
  if (g_traceRing.count < capacity) {
    ++g_traceRing.count;
  }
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
