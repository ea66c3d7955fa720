// Data movement: the cycle times that bus-timed MOVE and TST present to handlers, MOVEM's order
// and per-register charges, and the forms the single-instruction suite cannot show.
#include <gtest/gtest.h>

#include <vector>

#include "tests/cpu/test_support.h"

namespace {

using cputest::Access;
using cputest::Bus;

// Runs short programs on the global CPU state and compares registers, flags, cycle counts and bus
// traffic with worked-out values. A test builds a Bus, loads opcodes at kCode, sets registers in
// g_cpu and steps with cpuExecute(0), which runs a single instruction here. Odometer counts the
// cycles charged. Accesses to the kIo region land in bus.accesses with the cycle time presented to
// the handler, while ordinary memory is checked with the peek calls.
constexpr uint32_t kCode = 0x1000;
constexpr uint32_t kIo = 0xFF8000;

TEST(CpuDataMovement, MoveAccessesSeeCycleTimesInsideTheInstruction) {
  struct Row {
    const char* what;
    std::vector<uint16_t> words;
    // An entry holds direction, size in bytes, address, value and cycle time. Reads are logged
    // with value 0, and a long appears as two word accesses.
    std::vector<Access> accesses;
    int32_t cycles;
  };
  // Word reads from the region yield 0x1234, so the memory-to-memory rows write that value. TAS
  // reads the byte 0x34 and writes 0x34 | 0x80 = 0xB4. MOVE and TST place their accesses inside
  // the instruction, while CLR and TAS show the start time 100 for both.
  const Row rows[] = {
      {"MOVE.W D0,(A0)", {0x3080}, {{'w', 2, kIo, 0x5678, 104}}, 8},
      {"MOVE.L D0,(A0)", {0x2080}, {{'w', 2, kIo, 0x1234, 104}, {'w', 2, kIo + 2, 0x5678, 108}}, 12},
      {"MOVE.L (A0),(A1)",
       {0x2290},
       {{'r', 2, kIo, 0, 104}, {'r', 2, kIo + 2, 0, 108}, {'w', 2, kIo + 0x10, 0x1234, 112}, {'w', 2, kIo + 0x12, 0x1234, 116}},
       20},
      {"MOVE.W (A0),D1", {0x3210}, {{'r', 2, kIo, 0, 104}}, 8},
      {"MOVE.W -(A0),(A1)", {0x32A0}, {{'r', 2, kIo - 2 + 0x10, 0, 108}, {'w', 2, kIo + 0x10, 0x1234, 112}}, 16},
      {"TST.W (A0)", {0x4A50}, {{'r', 2, kIo, 0, 104}}, 8},
      {"TST.L (A0)", {0x4A90}, {{'r', 2, kIo, 0, 104}, {'r', 2, kIo + 2, 0, 108}}, 12},
      {"CLR.W (A0)", {0x4250}, {{'r', 2, kIo, 0, 100}, {'w', 2, kIo, 0, 100}}, 12},
      {"TAS (A0)", {0x4AD0}, {{'r', 1, kIo, 0, 100}, {'w', 1, kIo, 0xB4, 100}}, 20},
  };
  for (const Row& row : rows) {
    Bus bus;
    bus.start(kCode, {});
    for (size_t i = 0; i < row.words.size(); ++i) bus.pokeWord(kCode + 2 * static_cast<uint32_t>(i), row.words[i]);
    g_cpu.d[0] = 0x12345678;
    // The predecrement row starts 0x10 higher so that its read, at kIo + 0x0E, still falls inside
    // the region.
    g_cpu.a[0] = row.words[0] == 0x32A0 ? kIo + 0x10 : kIo;
    g_cpu.a[1] = kIo + 0x10;
    // A non-zero start shows that handlers get the running counter plus the offset: a write 4
    // cycles into the instruction is logged at 104.
    g_cpu.Odometer = 100;
    cpuExecute(0);
    EXPECT_EQ(bus.accesses, row.accesses) << row.what;
    EXPECT_EQ(g_cpu.Odometer - 100, row.cycles) << row.what;
  }
}

TEST(CpuDataMovement, InstructionCosts) {
  struct Row {
    const char* what;
    std::vector<uint16_t> words;
    int32_t cycles;
  };
  // MOVEM adds a charge per register to a base: 15 longs to -(A7) cost 8 + 15 * 8 = 128, and two
  // words from (A0)+ cost 12 + 2 * 4 = 20.
  const Row rows[] = {
      {"MOVE.W (2,A0,D0.W),(4,A1,D1.W)", {0x33B0, 0x0002, 0x1004}, 28},
      {"MOVE.W -(A0),(2,A1,D0.W)", {0x33A0, 0x0002}, 24},
      {"MOVE.B A0,D0", {0x1008}, 4},
      {"MOVEA.L (A0),A1", {0x2250}, 12},
      {"MOVEQ #-1,D0", {0x70FF}, 4},
      {"LEA (2,A0,D0.W),A1", {0x43F0, 0x0002}, 16},
      {"LEA (2,PC,D0.W),A1", {0x43FB, 0x0002}, 12},
      {"PEA (A0)", {0x4850}, 12},
      {"EXG D0,D1", {0xC141}, 8},
      {"SWAP D0", {0x4840}, 4},
      {"CLR.L D0", {0x4280}, 8},
      {"TST.L D0", {0x4A80}, 4},
      {"MOVEP.L D0,(0,A0)", {0x01C8, 0x0000}, 24},
      {"MOVEM.L D0-D7/A0-A6,-(A7)", {0x48E7, 0xFFFE}, 128},
      {"MOVEM.W (A0)+,D0-D1", {0x4C98, 0x0003}, 20},
      {"SEQ D0 (Z clear)", {0x57C0}, 8},
      {"SNE D0 (Z clear)", {0x56C0}, 8},
  };
  for (const Row& row : rows) {
    Bus bus;
    bus.start(kCode, {});
    for (size_t i = 0; i < row.words.size(); ++i) bus.pokeWord(kCode + 2 * static_cast<uint32_t>(i), row.words[i]);
    g_cpu.a[0] = 0x3000;
    g_cpu.a[1] = 0x3100;
    cpuExecute(0);
    EXPECT_EQ(g_cpu.Odometer, row.cycles) << row.what;
  }
}

TEST(CpuDataMovement, MovemToPredecrementStoresFromTheTopAndChargesBeforeEachWrite) {
  Bus bus;
  bus.start(kCode, {0x48E7, 0xFFFE /* MOVEM.L D0-D7/A0-A6,-(A7) */});
  uint32_t* regs = cpuRegs();
  // Gives D0 0x1000 and so on up to 0xF000 for A6. Index 15 is A7, the stack pointer in use, and
  // must stay untouched.
  for (uint32_t i = 0; i < 15; ++i) regs[i] = 0x1000 * (i + 1);
  cpuExecute(0);
  EXPECT_EQ(g_cpu.a[7], 0x8000u - 60);
  EXPECT_EQ(bus.peekLong(0x8000 - 4), 0xF000u);  // A6 first, at the highest address
  EXPECT_EQ(bus.peekLong(0x8000 - 60), 0x1000u);  // D0 last, at the lowest
  EXPECT_EQ(g_cpu.Odometer, 128);
}

TEST(CpuDataMovement, MovemRegisterAccessesFollowTheirCharges) {
  Bus bus;
  bus.start(kCode, {0x48D0, 0x0003 /* MOVEM.L D0-D1,(A0) */, 0x48A0, 0x0003 /* MOVEM.W D0-D1,-(A0) */});
  g_cpu.a[0] = kIo + 0x10;
  g_cpu.d[0] = 0x00010002;
  g_cpu.d[1] = 0x00030004;
  cpuExecute(0);
  // With a plain (A0) destination the first write is at cycle 0 and the base of 8 is charged last:
  // 8 + 2 * 8 = 24.
  const std::vector<Access> toMemory = {{'w', 2, kIo + 0x10, 1, 0}, {'w', 2, kIo + 0x12, 2, 4},
                                        {'w', 2, kIo + 0x14, 3, 8}, {'w', 2, kIo + 0x16, 4, 12}};
  EXPECT_EQ(bus.accesses, toMemory);
  EXPECT_EQ(g_cpu.Odometer, 24);
  bus.accesses.clear();
  cpuExecute(0);
  // -(An): register masks are reversed (bit 0 = A7); each charge comes before its write.
  const std::vector<Access> predecrement = {{'w', 2, kIo + 0x0E, 0, 28}};
  // Must be an ASSERT, because the lines below index both elements.
  ASSERT_EQ(bus.accesses.size(), 2u);
  EXPECT_EQ(bus.accesses[0].address, kIo + 0x0E);
  // The count stood at 24, and a word's 4 cycles come before its write: 24 + 4 = 28, then 32.
  EXPECT_EQ(bus.accesses[0].cycleTime, 28u);
  EXPECT_EQ(bus.accesses[1].address, kIo + 0x0C);
  EXPECT_EQ(bus.accesses[1].cycleTime, 32u);
}

TEST(CpuDataMovement, MovemWordLoadsSignExtendDataRegisters) {
  Bus bus;
  bus.pokeWord(0x3000, 0x8000);
  bus.start(kCode, {0x4C98, 0x0001 /* MOVEM.W (A0)+,D0 */});
  g_cpu.a[0] = 0x3000;
  cpuExecute(0);
  EXPECT_EQ(g_cpu.d[0], 0xFFFF8000u);
  EXPECT_EQ(g_cpu.a[0], 0x3002u);
}

TEST(CpuDataMovement, ByteStepsOfA7AreTwo) {
  struct Row {
    uint16_t word;
    uint32_t reg;
    uint32_t step;
  };
  // A7 steps by 2 even for bytes, which keeps the stack pointer even; A6 is the contrast with the
  // usual step of 1.
  for (const Row& row : {Row{0x101F /* MOVE.B (A7)+,D0 */, 7, 2}, Row{0x101E /* MOVE.B (A6)+,D0 */, 6, 1},
                         Row{0x1027 /* MOVE.B -(A7),D0 */, 7, static_cast<uint32_t>(-2)}}) {
    Bus bus;
    bus.start(kCode, {row.word});
    g_cpu.a[row.reg] = 0x3000;
    cpuExecute(0);
    EXPECT_EQ(g_cpu.a[row.reg], 0x3000u + row.step) << std::hex << row.word;
  }
}

TEST(CpuDataMovement, MoveByteFromAnAddressRegisterMovesItsLowByte) {
  Bus bus;
  bus.start(kCode, {0x1008 /* MOVE.B A0,D0 */});
  g_cpu.a[0] = 0x12345680;
  g_cpu.d[0] = 0xFFFFFF00;
  g_cpu.SR = 0x2703;  // V and C set
  cpuExecute(0);
  EXPECT_EQ(g_cpu.d[0], 0xFFFFFF80u);
  EXPECT_EQ(g_cpu.SR & 0x1F, kSrN);
  EXPECT_EQ(g_cpu.Odometer, 4);
}

TEST(CpuDataMovement, AWordIndexIsItsSignExtendedLowWord) {
  Bus bus;
  // Bit 11 of the extension word picks the long index. As a word, 0xFFFF is -1 and gives 0xFFFF;
  // as a long it gives 0x1FFFF.
  bus.start(kCode, {0x41F1, 0x2000 /* LEA (0,A1,D2.W),A0 */, 0x41F1, 0x2800 /* LEA (0,A1,D2.L),A0 */});
  g_cpu.a[1] = 0x00010000;
  g_cpu.d[2] = 0x0000FFFF;
  cpuExecute(0);
  EXPECT_EQ(g_cpu.a[0], 0x0000FFFFu);
  cpuExecute(0);
  EXPECT_EQ(g_cpu.a[0], 0x0001FFFFu);
}

TEST(CpuDataMovement, SccSetsTheByteByTheCondition) {
  for (const bool zero : {true, false}) {
    Bus bus;
    bus.start(kCode, {0x57C0 /* SEQ D0 */}, zero ? 0x2704 : 0x2700);
    g_cpu.d[0] = 0x12345678;
    cpuExecute(0);
    EXPECT_EQ(g_cpu.d[0], zero ? 0x123456FFu : 0x12345600u);
    EXPECT_EQ(g_cpu.Odometer, 8);
  }
}

TEST(CpuDataMovement, TasSetsBitSevenAndTheFlagsFromTheOldByte) {
  Bus bus;
  bus.start(kCode, {0x4AD0 /* TAS (A0) */});
  // An odd address is fine for a byte access. The byte there is 0, so Z is set although 0x80 is
  // written back.
  g_cpu.a[0] = 0x3001;
  cpuExecute(0);
  EXPECT_EQ(bus.peekByte(0x3001), 0x80u);
  EXPECT_EQ(g_cpu.SR & 0x1F, kSrZ);
  EXPECT_EQ(g_cpu.Odometer, 20);
}

}  // namespace
