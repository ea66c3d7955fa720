// Region-list accesses: first-match reads, every-match writes, handler calls with their cycle times,
// wait states, bus-error requests, longs across a region end, fetch bounds and debugger accesses.
#include <gtest/gtest.h>

#include <vector>

#include "tests/cpu/test_support.h"

namespace {

using cputest::Access;
using cputest::Bus;

constexpr uint32_t kCode = 0x1000;
constexpr uint32_t kIo = 0xFF8000;

TEST(CpuMemory, UnmappedReadGivesAllOnesAndTheInstructionContinues) {
  Bus bus;
  bus.start(kCode, {0x3010 /* MOVE.W (A0),D0 */, 0x7201 /* MOVEQ #1,D1 */});
  g_cpu.a[0] = 0x500000;
  g_cpu.d[0] = 0x11110000;
  EXPECT_EQ(cpuExecute(12), kCpuResultNormal);
  EXPECT_EQ(g_cpu.d[0], 0x1111FFFFu);
  EXPECT_EQ(g_cpu.d[1], 1u);
}

TEST(CpuMemory, UnmappedWriteRaisesABusErrorWithItsAddress) {
  Bus bus;
  bus.setVectors(0x4000);
  bus.pokeWord(0x4000, 0x4E71);
  bus.start(kCode, {0x3080 /* MOVE.W D0,(A0) */});
  g_cpu.a[0] = 0x500002;
  EXPECT_EQ(cpuExecute(0), kCpuResultNormal);
  EXPECT_EQ(g_cpu.PC, 0x4000u);
  EXPECT_EQ(g_cpu.a[7], 0x8000u - 14);
  EXPECT_EQ(bus.peekWord(0x7FF2), 0u);             // status word
  EXPECT_EQ(bus.peekLong(0x7FF4), 0x500002u);      // fault address
  EXPECT_EQ(bus.peekWord(0x7FF8), 0u);             // instruction register
  EXPECT_EQ(bus.peekWord(0x7FFA), 0x2704u);        // SR, with MOVE's flags of D0 = 0 already set
  EXPECT_EQ(bus.peekLong(0x7FFC), kCode + 2);      // PC past the opcode
  EXPECT_EQ(g_cpu.Odometer, 4 + 56);               // the destination part, then the exception
}

TEST(CpuMemory, WriteReachesEveryRecordThatHoldsTheAddressInListOrder) {
  Bus bus;
  // A logged window over RAM in front of the RAM record (the recording handler).
  MemoryRegion window = bus.writeByte[bus.writeByte.size() - 2];
  window.low = 0x2000;
  window.high = 0x20FF;
  bus.writeByte.insert(bus.writeByte.begin(), window);
  bus.install();
  bus.start(kCode, {0x1080 /* MOVE.B D0,(A0) */});
  g_cpu.a[0] = 0x2011;
  g_cpu.d[0] = 0x5A;
  cpuExecute(0);
  ASSERT_EQ(bus.accesses.size(), 1u);
  EXPECT_EQ(bus.accesses[0], (Access{'w', 1, 0x2011, 0x5A, 4}));
  EXPECT_EQ(bus.peekByte(0x2011), 0x5Au);
}

TEST(CpuMemory, LongReadAtAHandlerCallsItTwiceFourCyclesApart) {
  Bus bus;
  bus.start(kCode, {0x2010 /* MOVE.L (A0),D0 */});
  g_cpu.a[0] = kIo + 0x10;
  g_cpu.Odometer = 100;
  cpuExecute(0);
  EXPECT_EQ(g_cpu.d[0], 0x12341234u);
  const std::vector<Access> expected = {{'r', 2, kIo + 0x10, 0, 104}, {'r', 2, kIo + 0x12, 0, 108}};
  EXPECT_EQ(bus.accesses, expected);
  EXPECT_EQ(g_cpu.Odometer, 100 + 12);
}

TEST(CpuMemory, LongReadAtTheLastWordOfARegionTakesTheLowWordFromBeyond) {
  Bus bus;
  bus.pokeWord(0xFFFFE, 0xABCD);
  bus.start(kCode, {0x2010 /* MOVE.L (A0),D0 */});
  g_cpu.a[0] = 0xFFFFE;  // the next address lies in no region
  cpuExecute(0);
  EXPECT_EQ(g_cpu.d[0], 0xABCDFFFFu);
}

TEST(CpuMemory, LongWriteAtTheLastWordOfARegionPassesTheLowWordOn) {
  Bus bus;
  std::vector<uint8_t> below(0x1000, 0);
  const MemoryRegion plain = {kIo - 0x1000, kIo - 1, nullptr, below.data()};
  bus.writeWord.insert(bus.writeWord.begin(), plain);
  bus.install();
  bus.start(kCode, {0x2080 /* MOVE.L D0,(A0) */});
  g_cpu.a[0] = kIo - 2;
  g_cpu.d[0] = 0x11223344;
  cpuExecute(0);
  uint16_t high;
  std::memcpy(&high, &below[0xFFE], 2);
  EXPECT_EQ(high, 0x1122u);
  ASSERT_EQ(bus.accesses.size(), 1u);
  EXPECT_EQ(bus.accesses[0].address, kIo);
  EXPECT_EQ(bus.accesses[0].value, 0x3344u);
}

// Wait states lengthen the instruction and move its later accesses.
TEST(CpuMemory, WaitStatesMoveLaterAccessesAndLengthenTheInstruction) {
  struct Row {
    int32_t wait;
    uint32_t writeTime;
    int32_t cycles;
  };
  for (const Row& row : {Row{0, 8, 12}, Row{4, 12, 20}}) {
    Bus bus;
    bus.waitCycles = row.wait;
    bus.start(kCode, {0x3290 /* MOVE.W (A0),(A1) */});
    g_cpu.a[0] = kIo;
    g_cpu.a[1] = kIo + 2;
    cpuExecute(0);
    ASSERT_EQ(bus.accesses.size(), 2u);
    EXPECT_EQ(bus.accesses[0].cycleTime, 4u) << row.wait;
    EXPECT_EQ(bus.accesses[1].cycleTime, row.writeTime) << row.wait;
    EXPECT_EQ(g_cpu.Odometer, row.cycles) << row.wait;
  }
}

TEST(CpuMemory, HandlerBusErrorRequestIsRaisedAfterTheAccess) {
  Bus bus;
  bus.setVectors(0x4000);
  bus.pokeWord(0x4000, 0x4E71);
  bus.busErrorAddress = kIo + 4;
  bus.start(kCode, {0x3010 /* MOVE.W (A0),D0 */});
  g_cpu.a[0] = kIo + 4;
  g_cpu.d[0] = 0;
  cpuExecute(0);
  EXPECT_EQ(g_cpu.PC, 0x4000u);
  EXPECT_EQ(bus.peekLong(0x7FF4), kIo + 4);
  EXPECT_EQ(g_cpu.d[0], 0u);  // the instruction was abandoned at the access
  EXPECT_FALSE(g_cpuBusErrorRequest);
}

TEST(CpuMemory, DebuggerReadDiscardsABusErrorRequest) {
  Bus bus;
  bus.busErrorAddress = kIo + 8;
  EXPECT_EQ(cpuDebugReadWord(kIo + 8), 0x1234u);
  EXPECT_FALSE(g_cpuBusErrorRequest);
  EXPECT_EQ(cpuDebugReadWord(0x500000), 0xFFFFFFFFu);
  bus.pokeWord(0x100, 0xBEEF);
  EXPECT_EQ(cpuDebugReadWord(0x100), 0xBEEFu);
  EXPECT_EQ(cpuDebugReadWord(0xFFFFF), 0xFFFFFFFFu);  // the word would run past the RAM record
}

TEST(CpuMemory, DebuggerByteWriteChangesOnlyTheFirstRecord) {
  Bus bus;
  MemoryRegion window = bus.writeByte[bus.writeByte.size() - 2];
  window.low = 0x2000;
  window.high = 0x20FF;
  bus.writeByte.insert(bus.writeByte.begin(), window);
  bus.install();
  cpuDebugWriteByte(0x2010, 0x77);
  ASSERT_EQ(bus.accesses.size(), 1u);
  EXPECT_EQ(bus.accesses[0].value, 0x77u);
  EXPECT_EQ(bus.peekByte(0x2010), 0u);
  EXPECT_EQ(cpuDebugWriteByte(0x500000, 1), 0xFFFFFFFFu);
  cpuDebugWriteByte(0x3000, 0x42);
  EXPECT_EQ(bus.peekByte(0x3000), 0x42u);
}

// Instruction words are never read from host memory outside a fetch region: the prefetch and the
// extension word of an instruction in the region's last word read as all ones (AddressSanitizer
// watches the small separate allocation).
TEST(CpuMemory, FetchNeverReadsPastTheRegionsHostMemory) {
  Bus bus;
  std::vector<uint8_t> rom(8, 0);
  const uint16_t words[4] = {0x4E71, 0x4E71, 0x4E71, 0x303C /* MOVE.W #imm,D0 */};
  std::memcpy(rom.data(), words, 8);
  bus.fetch.insert(bus.fetch.begin(), FetchRegion{0x200000, 0x200007, reinterpret_cast<intptr_t>(rom.data()) - 0x200000});
  bus.install();
  bus.start(0x200000, {});
  g_cpu.d[0] = 0;
  EXPECT_EQ(cpuExecute(16), kCpuResultNormal);
  EXPECT_EQ(g_cpu.d[0], 0xFFFFu);
  EXPECT_EQ(g_cpu.PC, 0x20000Au);
  EXPECT_EQ(cpuExecute(4), kCpuResultNoFetchRegion);

  // An odd PC in the region's last byte: the straddling word reads as all ones (a line F word).
  bus.setVectors(0x4000);
  bus.pokeWord(0x4000, 0x4E71);
  bus.start(0x200007, {});
  EXPECT_EQ(cpuExecute(0), kCpuResultNormal);
  EXPECT_EQ(bus.peekLong(0x8000 - 4), 0x200007u);
  EXPECT_EQ(g_cpu.PC, 0x4000u);
}

}  // namespace
