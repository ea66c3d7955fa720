// The opcode table: every word reaches a handler, illegal words the shared handler, and once every
// family is built the table has the grouping of the 68000 instruction set.
#include <gtest/gtest.h>

#include <set>

#include "tests/cpu/test_support.h"

namespace {

TEST(CpuOpcodeTable, EveryWordHasAHandler) {
  cputest::Bus bus;
  for (uint32_t opcode = 0; opcode < 65536; ++opcode) ASSERT_NE(g_opcodeHandlers[opcode], nullptr) << opcode;
  EXPECT_EQ(g_opcodeHandlers[0xA000], g_opcodeHandlers[0xAFFF]);
  EXPECT_EQ(g_opcodeHandlers[0xF000], g_opcodeHandlers[0xFFFF]);
  EXPECT_NE(g_opcodeHandlers[0x4AFC], g_opcodeHandlers[0x4AFB]);
  EXPECT_NE(g_opcodeHandlers[0x4AFC], &cpuOpIllegal);
}

// Words of later processors and encodings outside the MC68000 set reach the shared illegal handler.
TEST(CpuOpcodeTable, LaterProcessorsWordsAreIllegal) {
  cputest::Bus bus;
  for (uint32_t opcode : {0x4E74u, 0x42C0u, 0x4E7Au, 0x4E7Bu, 0x0C3Au, 0x0E10u, 0x4848u}) {
    EXPECT_EQ(g_opcodeHandlers[opcode], &cpuOpIllegal) << std::hex << opcode;
  }
}

// Counts of the grouping: distinct handlers, words of the shared illegal handler and runs of
// consecutive words served by one handler (at most 256 words a run).
struct TableCounts {
  size_t handlers;
  size_t illegalWords;
  size_t runs;
};

TableCounts countTable() {
  std::set<CpuOpcodeHandler> distinct;
  TableCounts counts = {0, 0, 0};
  uint32_t runLength = 0;
  for (uint32_t opcode = 0; opcode < 65536; ++opcode) {
    distinct.insert(g_opcodeHandlers[opcode]);
    if (g_opcodeHandlers[opcode] == &cpuOpIllegal) ++counts.illegalWords;
    if (opcode == 0 || g_opcodeHandlers[opcode] != g_opcodeHandlers[opcode - 1] || runLength == 256) {
      ++counts.runs;
      runLength = 0;
    }
    ++runLength;
  }
  counts.handlers = distinct.size();
  return counts;
}

TEST(CpuOpcodeTable, GroupingCountsOfTheWholeInstructionSet) {
  cputest::Bus bus;
  const TableCounts counts = countTable();
  EXPECT_EQ(counts.illegalWords, 11126u);
  EXPECT_EQ(counts.handlers, 7244u);
  EXPECT_EQ(counts.runs, 8150u);
}

// The data movement lines on their own: handlers per line as the grouping gives them.
TEST(CpuOpcodeTable, DataMovementLinesHaveTheirHandlerCounts) {
  cputest::Bus bus;
  auto handlersOfLine = [](uint32_t line) {
    std::set<CpuOpcodeHandler> distinct;
    for (uint32_t low = 0; low < 0x1000; ++low) {
      const CpuOpcodeHandler handler = g_opcodeHandlers[(line << 12) | low];
      if (handler != &cpuOpIllegal) distinct.insert(handler);
    }
    return distinct.size();
  };
  EXPECT_EQ(handlersOfLine(1), 600u);
  EXPECT_EQ(handlersOfLine(2), 696u);
  EXPECT_EQ(handlersOfLine(3), 696u);
  EXPECT_EQ(handlersOfLine(7), 8u);
}

}  // namespace
