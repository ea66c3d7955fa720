// Small assembled programs: self-modifying code, pairing, and exceptions with trace, RESET and STOP.
#include <gtest/gtest.h>

#include <vector>

#include "tests/cpu/test_support.h"

namespace {

using cputest::Bus;

constexpr uint32_t kOrigin = 0x1000;
constexpr uint32_t kResults = 0x2000;

// Runs slices until the CPU stops (STOP) or the slice limit is reached; false on a CPU failure.
bool runUntilStopped(int slices = 200) {
  for (int i = 0; i < slices; ++i) {
    if (cpuExecute(64) != kCpuResultNormal) return false;
    if (g_cpu.irq[0] & 1) return true;
  }
  return false;
}

void loadProgram(Bus& bus, const char* name) {
  ASSERT_TRUE(bus.loadImage(cputest::fixturePath(name), kOrigin)) << name;
  ASSERT_EQ(bus.reset(0x8000, kOrigin), kCpuResetDone);
}

TEST(CpuPrograms, SelfModifyingCode) {
  Bus bus;
  loadProgram(bus, "cpu_fixture_programs_selfmod");
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(bus.peekLong(kResults), 1u);      // the old word ran
  EXPECT_EQ(bus.peekLong(kResults + 4), 2u);  // the new word ran
}

TEST(CpuPrograms, PairedInstructionsShareBusSlots) {
  Bus bus;
  loadProgram(bus, "cpu_fixture_programs_pairing");
  for (int i = 0; i < 3; ++i) cpuExecute(0);  // set-up: LEA, MOVEQ, MOVEQ
  // EXG, MOVE -(A0), CMP.L, BNE.S taken, CMP.L, BRA.S, MOVEQ, MOVE -(A0), MOVEQ, DBF expired.
  const std::vector<int32_t> costs = {8, 8, 8, 8, 8, 12, 4, 12, 4, 16};
  for (size_t i = 0; i < costs.size(); ++i) {
    const int32_t before = g_cpu.Odometer;
    ASSERT_EQ(cpuExecute(0), kCpuResultNormal);
    EXPECT_EQ(g_cpu.Odometer - before, costs[i]) << "instruction " << i;
  }
  cpuExecute(0);
  EXPECT_EQ(g_cpu.irq[0] & 1, 1);  // reached the STOP
}

int g_resetCount = 0;
void countReset() { ++g_resetCount; }

TEST(CpuPrograms, ExceptionsTraceResetAndStop) {
  Bus bus;
  loadProgram(bus, "cpu_fixture_programs_exceptions");
  g_cpu.resetHook = countReset;
  g_resetCount = 0;
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(bus.peekLong(kResults), 0x8000u - 6);  // TRAP #0 from user mode used the supervisor stack
  EXPECT_EQ(bus.peekLong(kResults + 4), 0x6000u);  // and RTE went back to the user stack
  EXPECT_EQ(bus.peekLong(kResults + 8), 1u);       // exactly one traced instruction
  EXPECT_EQ(g_cpu.d[5], 5u);
  EXPECT_EQ(g_cpu.d[6], 6u);
  EXPECT_EQ(bus.peekLong(kResults + 12), 1u);  // ILLEGAL handled and skipped
  EXPECT_EQ(bus.peekLong(kResults + 16), 1u);  // line A handled and skipped
  EXPECT_EQ(g_resetCount, 1);
  // Stopped with mask 3: time passes, nothing runs, until a level-4 interrupt.
  const uint32_t stoppedAt = g_cpu.PC;
  ASSERT_EQ(cpuExecute(512), kCpuResultNormal);
  EXPECT_EQ(g_cpu.PC, stoppedAt);
  EXPECT_EQ(cpuRequestInterrupt(4, kCpuVectorAuto), kCpuIrqPosted);
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(bus.peekLong(kResults + 20), 1u);
  EXPECT_EQ(bus.peekLong(kResults + 24), 0x600Du);
}

}  // namespace
