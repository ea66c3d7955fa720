// The instruction trace ring: keeps the last N records with address, text and registers, and
// prints the last records oldest first.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cpu/cpu.h"
#include "debugger/disasm.h"
#include "debugger/trace.h"
#include "test_memory.h"

namespace {

// Records instructions by setting the global g_cpu by hand over a small TestMemory, then checks
// what is held through traceGet and through the text that printed() captures in a temporary file.
// The trace and g_cpu are shared by both tests, so each test sets the capacity it needs before it
// records.
std::string printed(uint32_t count) {
  FILE* file = tmpfile();
  tracePrint(file, count);
  std::string text;
  // The write position is the byte count, so it is read before rewind resets it; with nothing
  // printed it is 0 and the result is empty.
  long size = ftell(file);
  rewind(file);
  text.resize(static_cast<size_t>(size));
  size_t got = fread(text.data(), 1, text.size(), file);
  text.resize(got);
  fclose(file);
  return text;
}

int lineCount(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

TEST(Trace, KeepsTheLastRecordsOldestFirst) {
  TestMemory memory(0, 0x100);
  // Five instructions: moveq #1..#5 to d0.
  memory.put(0x10, {0x7001, 0x7002, 0x7003, 0x7004, 0x7005});
  // Two fewer than the five recordings, so the records for i = 0 and 1 must be overwritten.
  traceSetCapacity(3);
  disasmSetAddress(0x80);
  for (uint32_t i = 0; i < 5; ++i) {
    g_cpu.PC = 0x10 + 2 * i;
    g_cpu.d[0] = i;
    g_cpu.a[7] = 0x1000 - i;
    g_cpu.SR = static_cast<uint16_t>(0x2700 + i);
    traceRecordInstruction();
  }
  // Recording leaves the listing position of the disassembler alone.
  EXPECT_EQ(disasmGetAddress(), 0x80u);
  ASSERT_EQ(traceCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    // Index 0 is the oldest record held: the third instruction, with pc 0x14, d0 2 and text "#$3".
    const TraceRecord* r = traceGet(i);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->pc, 0x10 + 2 * (i + 2));
    EXPECT_EQ(r->d[0], i + 2);
    EXPECT_EQ(r->a[7], 0x1000 - (i + 2));
    EXPECT_EQ(r->sr, 0x2700 + i + 2);
    EXPECT_EQ(std::string(r->text), "moveq   #$" + std::to_string(i + 3) + ",d0");
  }
  EXPECT_EQ(traceGet(3), nullptr);

  std::string last2 = printed(2);
  EXPECT_EQ(lineCount(last2), 2);
  size_t fourth = last2.find("000016  moveq   #$4,d0");
  size_t fifth = last2.find("000018  moveq   #$5,d0");
  ASSERT_NE(fourth, std::string::npos) << last2;
  ASSERT_NE(fifth, std::string::npos) << last2;
  EXPECT_LT(fourth, fifth);
  // The fifth record has i = 4, hence 0x2700 + 4.
  EXPECT_NE(last2.find("sr=2704"), std::string::npos);
  EXPECT_EQ(last2.find("moveq   #$3"), std::string::npos);
  // Asking for more than is held prints what is held.
  EXPECT_EQ(lineCount(printed(100)), 3);
}

TEST(Trace, CapacityZeroRecordsNothingAndClearEmpties) {
  TestMemory memory(0, 0x100);
  traceSetCapacity(0);
  g_cpu.PC = 0x10;
  traceRecordInstruction();
  EXPECT_EQ(traceCount(), 0u);
  EXPECT_EQ(printed(10), "");
  traceSetCapacity(4);
  traceRecordInstruction();
  // PC is not changed in between: the same instruction recorded twice takes two records.
  traceRecordInstruction();
  EXPECT_EQ(traceCount(), 2u);
  traceClear();
  EXPECT_EQ(traceCount(), 0u);
  EXPECT_EQ(traceGet(0), nullptr);
  // Leaves recording off for whatever runs next in this process.
  traceSetCapacity(0);
}

}  // namespace
