// Tracing a running CPU: traceExecute runs a slice one instruction at a time, records each
// before it runs and stops at a CPU failure with the failing instruction as the newest record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "debugger/trace.h"
#include "machine/machine.h"

namespace {

class TraceExecuteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_block.assign(kEmuMemorySize, 0);
    g_emuMemory = m_block.data();
    memoryInitRegionLists();
    memorySetRamSize(2);
    static bool built = false;
    if (!built) {
      cpuBuildOpcodeTable();
      built = true;
    }
    std::memset(g_cpu.d, 0, sizeof g_cpu.d);
    std::memset(g_cpu.a, 0, sizeof g_cpu.a);
    g_cpu.a[7] = 0x8000;
    g_cpu.SR = 0x2700;
    g_cpu.activeSet = g_cpu.supervisorSet;
    std::memset(g_cpu.irq, 0, sizeof g_cpu.irq);
    g_cpu.Odometer = 0;
  }
  void TearDown() override { traceSetCapacity(0); }

  static void program(uint32_t address, const std::vector<uint16_t>& words) {
    for (uint16_t w : words) {
      std::memcpy(g_ramBase + address, &w, 2);
      address += 2;
    }
  }

  std::vector<uint8_t> m_block;
};

TEST_F(TraceExecuteTest, FailureLeavesTheLastInstructionsInTheRing) {
  // moveq #3,d0 / loop: addq.l #1,d1 / dbra d0,loop / jmp $500000 (no memory there)
  program(0x1000, {0x7003, 0x5281, 0x51C8, 0xFFFC, 0x4EF9, 0x0050, 0x0000});
  g_cpu.PC = 0x1000;
  traceSetCapacity(4);
  EXPECT_EQ(traceExecute(100000), kCpuResultNoFetchRegion);
  ASSERT_EQ(traceCount(), 4u);
  const char* texts[4] = {"dbra    d0,$1002", "addq.l  #1,d1", "dbra    d0,$1002", "jmp     $500000"};
  const uint32_t pcs[4] = {0x1004, 0x1002, 0x1004, 0x1008};
  EXPECT_EQ(g_cpu.PC, 0x500000u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(std::string(traceGet(i)->text), texts[i]) << i;
    EXPECT_EQ(traceGet(i)->pc, pcs[i]) << i;
  }
  // Registers before each instruction ran: the last addq saw d1 = 3, the jmp d1 = 4, d0 = -1.
  EXPECT_EQ(traceGet(1)->d[1], 3u);
  EXPECT_EQ(traceGet(3)->d[1], 4u);
  EXPECT_EQ(traceGet(3)->d[0] & 0xFFFF, 0xFFFFu);
  FILE* out = tmpfile();
  tracePrint(out, 1);
  char line[512] = {};
  rewind(out);
  ASSERT_NE(fgets(line, sizeof line, out), nullptr);
  fclose(out);
  EXPECT_EQ(std::string(line).rfind("001008  jmp     $500000", 0), 0u) << line;
}

TEST_F(TraceExecuteTest, SliceRunsItsCyclesAndRecordsEveryInstruction) {
  // loop: addq.w #1,d2 / bra.s loop
  program(0x2000, {0x5242, 0x60FC});
  g_cpu.PC = 0x2000;
  traceSetCapacity(1000);
  EXPECT_EQ(traceExecute(400), kCpuResultNormal);
  EXPECT_GE(g_cpu.Odometer, 400);
  EXPECT_LT(g_cpu.Odometer, 400 + 12);
  // Every instruction that ran was recorded: one addq per loop turn.
  uint32_t addqs = 0;
  for (uint32_t i = 0; i < traceCount(); ++i) addqs += std::string(traceGet(i)->text) == "addq.w  #1,d2";
  EXPECT_EQ(addqs, g_cpu.d[2]);
  EXPECT_EQ(traceCount(), 2 * g_cpu.d[2] - (traceGet(traceCount() - 1)->pc == 0x2000 ? 1 : 0));
}

TEST_F(TraceExecuteTest, StoppedCpuSpendsTheSliceWithoutRecords) {
  // stop #$2700
  program(0x3000, {0x4E72, 0x2700, 0x4E71});
  g_cpu.PC = 0x3000;
  traceSetCapacity(8);
  EXPECT_EQ(traceExecute(1000), kCpuResultNormal);
  EXPECT_EQ(traceCount(), 1u);
  EXPECT_EQ(std::string(traceGet(0)->text), "stop    #$2700");
  EXPECT_EQ(g_cpu.Odometer, 1000);
}

}  // namespace
