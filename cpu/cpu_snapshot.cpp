// The CPU's snapshot chunk "68K!": the registers, the interrupt bytes, SR, the Odometer and the
// debugger's breakpoint list, so that breakpoints travel with the machine state.
#include "cpu/cpu.h"
#include "cpu/cpu_internal.h"
#include "debugger/breakpoints.h"
#include "snapshot/snapshot_stream.h"

namespace {

constexpr uint32_t kCpuChunkVersion = 2;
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
};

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
  return true;
}

bool cpuLoadState(SnapshotStream* stream) {
  CpuSnapshot staged = {};
  const uint32_t version = snapReadU32(stream);  // versions above 2 read as 2
  if (version == 0) return false;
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
  // Words prefetched from the memory before the load must never execute after it, and the
  // pairing of the last instruction belongs to the machine that ran it.
  g_cpuPrefetchAddress = kCpuNoPrefetch;
  g_cpuPairCredit = 0;
  g_cpuLastRaw = 0;
  g_cpuTracePending = false;
  return true;
}
