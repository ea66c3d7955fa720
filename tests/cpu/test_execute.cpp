// The execution loop: budgets and overshoot, early slice ends, prefetch, trace, SR-write checks,
// the pairing credit, fetch failures, RESET and the processor reset.
#include <gtest/gtest.h>

#include <vector>

#include "tests/cpu/test_support.h"

namespace {

using cputest::Bus;

constexpr uint32_t kCode = 0x1000;
constexpr uint32_t kHandler = 0x4000;
constexpr uint32_t kIo = 0xFF8000;

// A handler area of NOPs that every exception vector points to.
void fillHandler(Bus& bus) {
  bus.setVectors(kHandler);
  for (uint32_t i = 0; i < 64; ++i) bus.pokeWord(kHandler + 2 * i, 0x4E71);
}

TEST(CpuExecute, ABudgetOfFourRunsExactlyOneInstruction) {
  Bus bus;
  bus.start(kCode, {0x2290 /* MOVE.L (A0),(A1) */, 0x2290});
  g_cpu.a[0] = 0x3000;
  g_cpu.a[1] = 0x3100;
  EXPECT_EQ(cpuExecute(4), kCpuResultNormal);
  EXPECT_EQ(g_cpu.PC, kCode + 2);
  EXPECT_EQ(g_cpu.Odometer, 20);
}

TEST(CpuExecute, TheLastInstructionOvershootsAndIsCounted) {
  struct Row {
    int32_t budget;
    uint32_t instructions;
    int32_t cycles;
  };
  for (const Row& row : {Row{8, 1, 12}, Row{12, 1, 12}, Row{13, 2, 24}, Row{0, 1, 12}, Row{-8, 1, 12}}) {
    Bus bus;
    bus.start(kCode, {0x3290, 0x3290, 0x3290, 0x3290 /* MOVE.W (A0),(A1) */});
    g_cpu.a[0] = 0x3000;
    g_cpu.a[1] = 0x3100;
    EXPECT_EQ(cpuExecute(row.budget), kCpuResultNormal);
    EXPECT_EQ(g_cpu.PC, kCode + 2 * row.instructions) << row.budget;
    EXPECT_EQ(g_cpu.Odometer, row.cycles) << row.budget;
  }
}

TEST(CpuExecute, ReleasingTheTimesliceEndsItAfterTheCurrentInstruction) {
  Bus bus;
  bus.releaseOnAccess = true;
  bus.start(kCode, {0x3080 /* MOVE.W D0,(A0) */, 0x4E71, 0x4E71});
  g_cpu.a[0] = kIo;
  EXPECT_EQ(cpuExecute(1000), kCpuResultNormal);
  EXPECT_EQ(g_cpu.PC, kCode + 2);
  EXPECT_EQ(g_cpu.Odometer, 8);
  cpuReleaseTimeslice();  // outside a slice: no effect
  EXPECT_EQ(cpuExecute(8), kCpuResultNormal);
  EXPECT_EQ(g_cpu.Odometer, 16);
}

// An instruction one word long that rewrites the next word still lets the old word run (it was
// fetched at dispatch); a two-word instruction rewriting the word after it lets the new word run.
TEST(CpuExecute, SelfModifiedWordsRunAsThePrefetchSawThem) {
  struct Row {
    std::vector<uint16_t> writer;
    uint32_t expectedD2;
  };
  const Row rows[] = {{{0x3081 /* MOVE.W D1,(A0) */}, 1}, {{0x3141, 0x0000 /* MOVE.W D1,(0,A0) */}, 2}};
  for (const Row& row : rows) {
    Bus bus;
    bus.start(kCode, {});
    uint32_t address = kCode;
    for (uint16_t word : row.writer) {
      bus.pokeWord(address, word);
      address += 2;
    }
    bus.pokeWord(address, 0x7401);  // MOVEQ #1,D2
    g_cpu.a[0] = address;
    g_cpu.d[1] = 0x7402;  // MOVEQ #2,D2
    g_cpu.d[2] = 0;
    cpuExecute(0);
    cpuExecute(0);
    EXPECT_EQ(g_cpu.d[2], row.expectedD2) << row.writer.size();
  }
}

TEST(CpuExecute, ATracedInstructionRunsAloneThenTheTraceThenTheParkedBudget) {
  Bus bus;
  fillHandler(bus);
  bus.pokeWord(kHandler, 0x7E07);  // MOVEQ #7,D7
  bus.start(kCode, {0x7001 /* MOVEQ #1,D0 */, 0x7202 /* MOVEQ #2,D1 */}, 0xA700);
  EXPECT_EQ(cpuExecute(100), kCpuResultNormal);
  EXPECT_EQ(g_cpu.d[0], 1u);
  EXPECT_EQ(g_cpu.d[1], 0u);
  EXPECT_EQ(g_cpu.d[7], 7u);
  EXPECT_EQ(bus.peekLong(0x8000 - 4), kCode + 2);
  EXPECT_EQ(bus.peekWord(0x8000 - 6), 0xA700u);
  EXPECT_EQ(g_cpu.SR & kSrTrace, 0);
  // MOVEQ 4, trace 36, then MOVEQ #7 and NOPs for the 60 cycles given back.
  EXPECT_EQ(g_cpu.Odometer, 100);
  EXPECT_EQ(g_cpu.PC, kHandler + 2 + 14 * 2);
}

TEST(CpuExecute, AnSrWriteThatLowersTheMaskTakesThePendingInterruptBeforeTheNextInstruction) {
  Bus bus;
  fillHandler(bus);
  bus.start(kCode, {0x46FC, 0x2000 /* MOVE #0x2000,SR */, 0x7001 /* MOVEQ #1,D0 */});
  g_cpu.d[0] = 0;
  EXPECT_EQ(cpuRequestInterrupt(3, kCpuVectorAuto), kCpuIrqPosted);
  cpuExecute(40);
  EXPECT_EQ(g_cpu.d[0], 0u);
  EXPECT_EQ(bus.peekLong(0x8000 - 4), kCode + 4);
  EXPECT_EQ((g_cpu.SR >> 8) & 7, 3);
  EXPECT_EQ(g_cpu.irq[0] & 0x08, 0);
}

// The credit of a setter (EXG, raw 6) is taken back by a MOVE from -(An), cleared by other forms.
TEST(CpuExecute, PairingCreditIsTakenByMoveFromPredecrement) {
  struct Row {
    std::vector<uint16_t> program;
    std::vector<int32_t> costs;
  };
  const Row rows[] = {
      {{0xC141 /* EXG D0,D1 */, 0x3020 /* MOVE.W -(A0),D0 */}, {8, 8}},
      {{0x7001 /* MOVEQ #1,D0 */, 0x3020}, {4, 12}},
      {{0xC141, 0x3010 /* MOVE.W (A0),D0 */, 0x3020}, {8, 8, 12}},
      {{0xC141, 0x7001, 0x3020}, {8, 4, 12}},
      {{0xC141, 0xC141, 0x3020}, {8, 8, 8}},
  };
  for (const Row& row : rows) {
    Bus bus;
    bus.start(kCode, {});
    for (size_t i = 0; i < row.program.size(); ++i) bus.pokeWord(kCode + 2 * static_cast<uint32_t>(i), row.program[i]);
    g_cpu.a[0] = 0x3000;
    for (size_t i = 0; i < row.costs.size(); ++i) {
      const int32_t before = g_cpu.Odometer;
      cpuExecute(0);
      EXPECT_EQ(g_cpu.Odometer - before, row.costs[i]) << "row of " << row.program.size() << ", instruction " << i;
    }
  }
}

TEST(CpuExecute, AVectorToUnmappedMemoryEndsTheSliceThenReportsNoFetchRegion) {
  Bus bus;
  bus.pokeLong(0x10, 0xF00000);
  bus.start(kCode, {0x4AFC /* ILLEGAL */, 0x4E71});
  EXPECT_EQ(cpuExecute(100), kCpuResultNormal);
  EXPECT_EQ(g_cpu.PC, 0xF00000u);
  EXPECT_EQ(g_cpu.Odometer, 36);
  EXPECT_EQ(cpuExecute(100), kCpuResultNoFetchRegion);
  EXPECT_EQ(g_cpu.Odometer, 36);
  EXPECT_EQ(g_cpu.PC, 0xF00000u);
}

TEST(CpuExecute, ResetInstructionWithoutHookReturnsItsAddress) {
  Bus bus;
  bus.start(kCode, {0x4E71, 0x4E70 /* RESET */, 0x4E71});
  g_cpu.resetHook = nullptr;
  EXPECT_EQ(cpuExecute(100), kCode + 2);
  EXPECT_EQ(g_cpu.PC, kCode + 2);
  EXPECT_EQ(g_cpu.Odometer, 4);  // the RESET itself is not charged
}

int g_resetHookCalls = 0;
void countingResetHook() {
  ++g_resetHookCalls;
  g_cpuCyclesLeft -= 8;  // the hook may add wait states
}

TEST(CpuExecute, ResetInstructionCallsTheHookAndCosts132) {
  Bus bus;
  bus.start(kCode, {0x4E70 /* RESET */, 0x4E71});
  g_cpu.resetHook = countingResetHook;
  g_resetHookCalls = 0;
  EXPECT_EQ(cpuExecute(0), kCpuResultNormal);
  EXPECT_EQ(g_resetHookCalls, 1);
  EXPECT_EQ(g_cpu.Odometer, 140);
  EXPECT_EQ(g_cpu.PC, kCode + 2);
}

TEST(CpuExecute, ResetLoadsStackAndPcAndAnOddPcHalts) {
  Bus bus;
  EXPECT_EQ(bus.reset(0x12345678, kCode), kCpuResetDone);
  EXPECT_EQ(g_cpu.a[7], 0x12345678u);
  EXPECT_EQ(g_cpu.PC, kCode);
  EXPECT_EQ(g_cpu.SR, 0x2700);
  EXPECT_EQ(g_cpu.irq[0], 0);

  EXPECT_EQ(bus.reset(0x8000, kCode + 1), kCpuResetHalted);
  EXPECT_EQ(cpuExecute(100), kCpuResultHalted);
  EXPECT_NE(cpuFailureText(kCpuResultHalted).find("address error on the reset vector"), std::string::npos)
      << cpuFailureText(kCpuResultHalted);
  EXPECT_EQ(g_cpu.Odometer, 0);
  // Posting an interrupt or flushing does not lift the halted state; only a reset does.
  EXPECT_EQ(cpuRequestInterrupt(7, kCpuVectorAuto), kCpuIrqPosted);
  cpuFlushInterrupts();
  EXPECT_EQ(cpuExecute(100), kCpuResultHalted);
  EXPECT_EQ(bus.reset(0x8000, kCode), kCpuResetDone);
  bus.pokeWord(kCode, 0x4E71);
  EXPECT_EQ(cpuExecute(4), kCpuResultNormal);
}

TEST(CpuExecute, ResetIsRefusedWithoutASupervisorFetchListOrAMappedAddressZero) {
  Bus bus;
  g_cpu.supervisorSet.fetch = nullptr;
  EXPECT_EQ(cpuReset(), kCpuResetRefused);
  bus.install();
  bus.fetch[0].low = 0x100;  // address 0 now lies in no fetch region
  bus.install();
  EXPECT_EQ(cpuReset(), kCpuResetRefused);
  EXPECT_EQ(cpuExecute(4), kCpuResultHalted);
}

// A word kept by the prefetch before a reset never runs after it.
TEST(CpuExecute, ResetDropsThePrefetchedWords) {
  Bus bus;
  bus.start(kCode, {0x4E71 /* NOP */, 0x7401 /* MOVEQ #1,D2 */});
  cpuExecute(0);  // keeps the words at kCode + 2 and kCode + 4
  bus.pokeWord(kCode + 2, 0x7403);  // MOVEQ #3,D2
  EXPECT_EQ(bus.reset(0x8000, kCode + 2), kCpuResetDone);
  cpuExecute(0);
  EXPECT_EQ(g_cpu.d[2], 3u);
}

TEST(CpuExecute, AStoppedCpuOnlyCountsTime) {
  Bus bus;
  bus.start(kCode, {0x7001});
  g_cpu.irq[0] = 1;
  EXPECT_EQ(cpuExecute(512), kCpuResultNormal);
  EXPECT_EQ(g_cpu.Odometer, 512);
  EXPECT_EQ(g_cpu.PC, kCode);
}

}  // namespace
