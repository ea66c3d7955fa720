// The CPU's snapshot chunk "68K!": the registers, the interrupt bytes, SR, the Odometer and the
// debugger's breakpoint list, so that breakpoints travel with the machine state.
#include "cpu/cpu.h"
#include "cpu/cpu_internal.h"
#include "debugger/breakpoints.h"
#include "snapshot/snapshot_stream.h"

namespace {

constexpr uint32_t kCpuChunkVersion = 3;
// SR bits the 68000 has: T, S, the interrupt mask and X N Z V C.
constexpr uint16_t kSrDefinedBits = kSrTrace | kSrSupervisor | kSrMask | 0x1F;
// A frame is 160256 cycles; between slices the Odometer lies inside the frame or just past it.
constexpr int32_t kMaxOdometer = 2 * 160256;

struct CpuSnapshot {
  uint32_t d[8];
  uint32_t a[8];
  uint8_t irq[8];
  uint32_t ASP;
  uint32_t PC;
  int32_t Odometer;
  uint16_t SR;
  int32_t breakpointCount;
  uint32_t breakpoints[kMaxBreakpoints];
  // Version 3: what the last instruction before the save leaves to the next one.
  bool hasPipeline;
  uint32_t pairCredit;
  uint32_t lastRaw;
  uint64_t prefetchAddress;
  uint16_t prefetchWords[2];
};


bool cpuReadPipeline(SnapshotStream* stream, CpuSnapshot& staged) {
  staged.pairCredit = snapReadU32(stream);
  staged.lastRaw = snapReadU32(stream);
  const uint32_t prefetched = snapReadU32(stream);
  const uint32_t address = snapReadU32(stream);
  const uint32_t word0 = snapReadU32(stream);
  const uint32_t word1 = snapReadU32(stream);
  if (staged.pairCredit != 0 && staged.pairCredit != 4) return false;
  if (prefetched > 1 || word0 > 0xFFFF || word1 > 0xFFFF) return false;
  staged.hasPipeline = true;
  staged.prefetchAddress = prefetched != 0 ? address : kCpuNoPrefetch;
  staged.prefetchWords[0] = static_cast<uint16_t>(word0);
  staged.prefetchWords[1] = static_cast<uint16_t>(word1);
  return true;
}

}  // namespace

bool cpuSaveState(SnapshotStream* stream) {
  snapWriteU32(stream, kCpuChunkVersion);
  for (int i = 0; i < 8; ++i) {
    snapWriteU32(stream, g_cpu.d[i]);
    snapWriteU32(stream, g_cpu.a[i]);
    snapWriteU32(stream, g_cpu.irq[i]);
  }
  snapWriteU32(stream, g_cpu.ASP);
  snapWriteU32(stream, g_cpu.PC);
  snapWriteU32(stream, static_cast<uint32_t>(g_cpu.Odometer));
  snapWriteU32(stream, g_cpu.SR);
  const int32_t count = g_breakpointCount < 0 ? 0 : (g_breakpointCount > kMaxBreakpoints ? kMaxBreakpoints : g_breakpointCount);
  snapWriteU32(stream, static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) snapWriteU32(stream, g_breakpoints[i]);
  // The pairing credit, the raw time a branch may give back and the two words fetched after the
  // last opcode carry over to the next instruction, so a restored CPU times and executes it as
  // the saved one would.
  snapWriteU32(stream, g_cpuPairCredit);
  snapWriteU32(stream, g_cpuLastRaw);
  const bool prefetched = g_cpuPrefetchAddress != kCpuNoPrefetch;
  snapWriteU32(stream, prefetched ? 1 : 0);
  snapWriteU32(stream, prefetched ? static_cast<uint32_t>(g_cpuPrefetchAddress) : 0);
  snapWriteU32(stream, g_cpuPrefetchWords[0]);
  snapWriteU32(stream, g_cpuPrefetchWords[1]);
  return true;
}

bool cpuLoadState(SnapshotStream* stream) {
  CpuSnapshot staged = {};
  const uint32_t version = snapReadU32(stream);
  if (!snapVersionKnown(stream, version, kCpuChunkVersion)) return false;
  for (int i = 0; i < 8; ++i) {
    staged.d[i] = snapReadU32(stream);
    staged.a[i] = snapReadU32(stream);
    staged.irq[i] = static_cast<uint8_t>(snapReadU32(stream));
  }
  staged.ASP = snapReadU32(stream);
  staged.PC = snapReadU32(stream);
  staged.Odometer = static_cast<int32_t>(snapReadU32(stream));
  staged.SR = static_cast<uint16_t>(snapReadU32(stream) & kSrDefinedBits);
  if (staged.Odometer < 0 || staged.Odometer > kMaxOdometer) return false;
  if (version >= 2) {
    const uint32_t count = snapReadU32(stream);
    if (count > snapRemaining(stream) / 4) return false;
    // The list has room for 256 addresses: further stored ones are read past and dropped.
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t address = snapReadU32(stream) & 0xFFFFFF;
      if (i < static_cast<uint32_t>(kMaxBreakpoints)) staged.breakpoints[i] = address;
    }
    staged.breakpointCount = static_cast<int32_t>(count > static_cast<uint32_t>(kMaxBreakpoints) ? kMaxBreakpoints : count);
  }
  if (version >= 3 && !cpuReadPipeline(stream, staged)) return false;
  if (snapStaging(stream)) return true;

  for (int i = 0; i < 8; ++i) {
    g_cpu.d[i] = staged.d[i];
    g_cpu.a[i] = staged.a[i];
    g_cpu.irq[i] = staged.irq[i];
  }
  g_cpu.ASP = staged.ASP;
  g_cpu.PC = staged.PC;
  g_cpu.Odometer = staged.Odometer;
  g_cpu.SR = staged.SR;
  g_cpu.activeSet = (g_cpu.SR & kSrSupervisor) != 0 ? g_cpu.supervisorSet : g_cpu.userSet;
  g_breakpointCount = staged.breakpointCount;
  for (int32_t i = 0; i < staged.breakpointCount; ++i) g_breakpoints[i] = staged.breakpoints[i];
  // Older versions hold no pipeline: words prefetched from the memory before the load must never
  // execute after it, and the pairing of the last instruction belongs to the machine that ran it.
  g_cpuPrefetchAddress = staged.hasPipeline ? staged.prefetchAddress : kCpuNoPrefetch;
  g_cpuPrefetchWords[0] = staged.prefetchWords[0];
  g_cpuPrefetchWords[1] = staged.prefetchWords[1];
  g_cpuPairCredit = staged.pairCredit;
  g_cpuLastRaw = staged.lastRaw;
  g_cpuTracePending = false;
  return true;
}
