// YM2149 register page: select and data registers, read masks, wait states, write queue.
#include <gtest/gtest.h>

#include "sound/ym_page.h"
#include "sound_test_support.h"

namespace {

// Drives the register page through its byte and word handlers and checks what they leave in shared
// globals: the selected number, the register image, the write queue and the wait counter. A write
// to the select address picks a register, and a later write to the data address stores into the
// image and, for sound registers, appends a timed record. Because that state outlives a test, each
// case starts with resetPage. The small wrappers make every access look like the first of its
// instruction; tests that need several accesses in one instruction call the handlers directly.
constexpr uint32_t kPage = 0xFF8800;

void resetPage() {
  for (auto& r : g_ymRegisters) r = 0;
  g_ymSelect = 0;
  g_ymWaitCounter = 0;
  ymQueueRestart();
  g_cpuCyclesLeft = -1;
  g_cpuIoInInstruction = 0;
}

void writeByte(uint32_t address, uint32_t value, uint32_t cycle = 0) {
  g_cpuIoInInstruction = 0;
  ymPageWriteByte(address, value, nullptr, cycle);
}
void writeWord(uint32_t address, uint32_t value, uint32_t cycle = 0) {
  g_cpuIoInInstruction = 0;
  ymPageWriteWord(address, value, nullptr, cycle);
}
uint32_t readByte(uint32_t address) {
  g_cpuIoInInstruction = 0;
  return ymPageReadByte(address, nullptr, 0) & 0xFF;
}
uint32_t readWord(uint32_t address) {
  g_cpuIoInInstruction = 0;
  return ymPageReadWord(address, nullptr, 0) & 0xFFFF;
}

TEST(YmPage, EveryRegisterReadsBackThroughItsMask) {
  const uint8_t expected[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0x3F,
                                0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};
  for (uint32_t reg = 0; reg < 16; reg++) {
    resetPage();
    writeByte(kPage, reg);
    writeByte(kPage + 2, 0xFF);
    EXPECT_EQ(readByte(kPage), expected[reg]) << "register " << reg;
    EXPECT_EQ(g_ymRegisters[reg], 0xFF) << "the image keeps the unmasked byte";
    // A word read carries the masked register in its high byte and 0xFF in its low byte: register
    // 1 gives 0x0FFF.
    EXPECT_EQ(readWord(kPage), (expected[reg] << 8) | 0xFFu);
  }
  // A value that fits the mask must come back unchanged, here with bit 4 of register 8 set.
  resetPage();
  writeByte(kPage, 8);
  writeByte(kPage + 2, 0x1F);
  EXPECT_EQ(readByte(kPage), 0x1Fu);
}

TEST(YmPage, NumbersAboveFifteenSelectNothing) {
  for (uint32_t select : {16u, 17u, 0x80u, 0xFFu}) {
    resetPage();
    writeByte(kPage, select);
    writeByte(kPage + 2, 0x55);
    EXPECT_EQ(g_ymQueueWrite, g_ymQueue) << select;
    for (uint8_t r : g_ymRegisters) EXPECT_EQ(r, 0);
    EXPECT_EQ(readByte(kPage), 0xFFu);
    EXPECT_EQ(readWord(kPage), 0xFFFFu);
    EXPECT_EQ(readByte(kPage + 2), select) << "the select register holds the whole byte";
    EXPECT_EQ(readWord(kPage + 2), (select << 8) | 0xFF);
  }
}

TEST(YmPage, PageRepeatsEveryFourBytesAndOddReadsAreUnassigned) {
  struct Row {
    uint32_t selectAddress, dataAddress;
  };
  // Only the low two address bits matter: 0xFD ends in 1 and selects, 0xFF ends in 3 and writes
  // data. Odd addresses therefore work for writes, though not for reads.
  const Row rows[] = {{kPage + 0, kPage + 2}, {kPage + 1, kPage + 3}, {kPage + 4, kPage + 6},
                      {kPage + 0xFD, kPage + 0xFF}};
  for (const Row& row : rows) {
    resetPage();
    writeByte(row.selectAddress, 3);
    writeByte(row.dataAddress, 0x0A);
    EXPECT_EQ(g_ymSelect, 3u);
    EXPECT_EQ(g_ymRegisters[3], 0x0A);
    EXPECT_EQ(readByte(kPage + 0x40), 0x0Au);
    // Reading at the data offset returns the selected number, while the select offset returns the
    // register's content.
    EXPECT_EQ(readByte(kPage + 0x42), 3u);
  }
  // Register 3 is still selected and holds 0x0A from the last row, so 0xFF here comes from the odd
  // address, not from an empty selection.
  for (uint32_t odd : {1u, 3u, 5u, 0x43u, 0xFFu}) EXPECT_EQ(readByte(kPage + odd), 0xFFu) << odd;
}

TEST(YmPage, PortAGoesToTheImageOnly) {
  resetPage();
  writeByte(kPage, 14);
  writeByte(kPage + 2, 0x05);
  EXPECT_EQ(g_ymRegisters[14], 0x05);
  EXPECT_EQ(g_ymQueueWrite, g_ymQueue);
  // A word write stores its high byte, so 0x0600 puts 0x06 in the image.
  writeWord(kPage + 2, 0x0600);
  EXPECT_EQ(g_ymRegisters[14], 0x06);
  EXPECT_EQ(g_ymQueueWrite, g_ymQueue);
}

TEST(YmPage, LongWritesAreTwoWordAccesses) {
  resetPage();
  writeByte(kPage, 0, 100);
  writeByte(kPage + 2, 0x11, 100);  // a first record at cycle 100
  // MOVE.L #$08000F00,$FF8800: the words go to 0xFF8800 and 0xFF8802, 4 cycles apart.
  writeWord(kPage, 0x0800, 400);
  // Called directly because the wrapper would clear g_cpuIoInInstruction and turn the second half
  // of the long into a new instruction.
  ymPageWriteWord(kPage + 2, 0x0F00, nullptr, 404);
  EXPECT_EQ(g_ymSelect, 8u);
  EXPECT_EQ(g_ymRegisters[8], 0x0F);
  ASSERT_EQ(g_ymQueueWrite - g_ymQueue, 2);
  EXPECT_EQ(g_ymQueue[1].reg, 8u);
  EXPECT_EQ(g_ymQueue[1].value & 0xFF, 0x0Fu);
  // Deltas run from the previous queued record, not from the select write at 400: 404 - 100 = 304.
  EXPECT_EQ(g_ymQueue[1].delta, 304u);
  EXPECT_EQ(g_ymQueueTime, 404u);

  // Two data words in one long: the second record's delta is the distance of the accesses.
  writeWord(kPage + 2, 0x1234, 1000);
  ymPageWriteWord(kPage + 2, 0x0A5B, nullptr, 1004);
  ASSERT_EQ(g_ymQueueWrite - g_ymQueue, 4);
  EXPECT_EQ(g_ymQueue[2].delta, 596u);
  EXPECT_EQ(g_ymQueue[2].value, 0x3412u) << "high byte in bits 0-7, low byte in bits 8-15";
  EXPECT_EQ(g_ymQueue[3].delta, 4u);
  EXPECT_EQ(g_ymQueue[3].value, 0x5B0Au);
  EXPECT_EQ(g_ymRegisters[8], 0x0A);
  EXPECT_EQ(g_ymQueue[0].delta, 100u) << "the first record counts from cycle 0";
}

TEST(YmPage, WaitStatesPerInstruction) {
  enum Kind { ByteRead, ByteWrite, WordRead, WordWrite };
  struct Row {
    Kind kind;
    int accesses;
    int32_t expected;
  };
  // The first access costs 4 cycles. A byte then counts as one and a word as two, and passing
  // eight adds 4 more: eight bytes or four words still cost 4, nine bytes or five words cost 8.
  const Row rows[] = {
      {ByteRead, 1, 4},   {ByteRead, 8, 4},   {ByteRead, 9, 8},   {ByteRead, 18, 12},
      {ByteWrite, 1, 4},  {ByteWrite, 9, 8},  {ByteWrite, 10, 8}, {WordRead, 1, 4},
      {WordRead, 4, 4},   {WordRead, 5, 8},   {WordRead, 10, 12}, {WordWrite, 1, 4},
      {WordWrite, 2, 4},  {WordWrite, 4, 4},  {WordWrite, 5, 8},  {WordWrite, 16, 16},
  };
  for (const Row& row : rows) {
    resetPage();
    // One object spans the whole row, so the accesses count as a single instruction.
    InstructionAccesses instruction;
    for (int i = 0; i < row.accesses; i++) {
      switch (row.kind) {
        case ByteRead: ymPageReadByte(kPage, nullptr, 0); break;
        case ByteWrite: ymPageWriteByte(kPage, 0, nullptr, 0); break;
        case WordRead: ymPageReadWord(kPage, nullptr, 0); break;
        case WordWrite: ymPageWriteWord(kPage, 0, nullptr, 0); break;
      }
      instruction.afterAccess();
    }
    EXPECT_EQ(instruction.waitCycles(), row.expected) << "kind " << row.kind << " x" << row.accesses;
  }
}

TEST(YmPage, NoFirstAccessChargeAfterAnotherChipsHandler) {
  resetPage();
  g_ymWaitCounter = 7;  // left by the previous instruction's byte accesses
  InstructionAccesses instruction;
  instruction.afterAccess();  // another chip's handler ran earlier in this instruction
  // Not being the first access, this read adds no charge and does not restart the counter, which
  // goes from 7 to 8.
  ymPageReadByte(kPage, nullptr, 0);
  EXPECT_EQ(instruction.waitCycles(), 0);
  ymPageReadByte(kPage, nullptr, 0);
  EXPECT_EQ(instruction.waitCycles(), 4) << "the counter went on from 7 and reached 9";
}

TEST(YmPage, QueueKeepsRoomForItsClosingRecord) {
  resetPage();
  writeByte(kPage, 0);
  // Fifty writes more than the queue takes: the surplus must be dropped without moving the write
  // pointer or overwriting the last stored record.
  for (uint32_t i = 0; i < kYmQueueRecords + 50; i++) ymPageWriteByte(kPage + 2, i & 0xFF, nullptr, i * 8);
  EXPECT_EQ(g_ymQueueWrite, g_ymQueue + kYmQueueRecords);
  EXPECT_EQ(g_ymQueue[kYmQueueRecords - 1].value, (kYmQueueRecords - 1) & 0xFF);
  ymQueueClose();
  // The closing record goes at index kYmQueueRecords, so the array needs one slot beyond the
  // number of writes it accepts.
  EXPECT_EQ(g_ymQueue[kYmQueueRecords].delta, kYmQueueClosingDelta);
  EXPECT_EQ(g_ymRegisters[0], (kYmQueueRecords + 49) & 0xFF) << "the image still follows every write";
}

}  // namespace
