// Exception entry (short and group-0 frames), the abandoned faulting instruction, the double-fault
// halt, interrupt posting and acceptance, STOP and the illegal, line A and line F words.
#include <gtest/gtest.h>

#include "tests/cpu/test_support.h"

namespace {

using cputest::Bus;

// Drives the CPU into exceptions and interrupts, then checks the stacked frame, the new PC and SR,
// and the cycles charged. A typical test calls fillHandler(), loads a program with start(),
// adjusts g_cpu or posts a level with cpuRequestInterrupt(), and runs a slice with cpuExecute().
// The supervisor stack starts at 0x8000, so a short frame lies at 0x7FFA and a group-0 frame at
// 0x7FF2. In g_cpu.irq, element 0 holds a pending bit per level plus bit 0 for a stopped or halted
// processor, and element n holds the vector number posted for level n.
constexpr uint32_t kCode = 0x1000;
constexpr uint32_t kHandler = 0x4000;

// Call this before poking a single vector, since setVectors() would overwrite it. The 64 NOPs give
// a slice that continues into the handler 256 cycles of harmless code to run.
void fillHandler(Bus& bus) {
  bus.setVectors(kHandler);
  for (uint32_t i = 0; i < 64; ++i) bus.pokeWord(kHandler + 2 * i, 0x4E71);
}

TEST(CpuExceptions, IllegalLineAAndLineFWordsPushTheirOwnAddress) {
  struct Row {
    uint16_t word;
    uint32_t vectorAddress;
  };
  // A vector's address is four times its number: 0x10 is vector 4, 0x28 is 10 and 0x2C is 11.
  // Words that only later family members define, such as 0x4E7A and 0x4E74, must count as illegal
  // here.
  for (const Row& row : {Row{0x4AFC, 0x10}, Row{0x4AFB, 0x10}, Row{0x4E7A, 0x10}, Row{0x42C0, 0x10},
                         Row{0x4E74, 0x10}, Row{0x0C3A, 0x10}, Row{0xA123, 0x28}, Row{0xF456, 0x2C}}) {
    Bus bus;
    fillHandler(bus);
    // The vector under test gets its own target, so an entry through a different vector would
    // leave PC at kHandler and fail.
    bus.pokeLong(row.vectorAddress, kHandler + 0x40);
    bus.start(kCode, {row.word, 0, 0});
    cpuExecute(0);
    EXPECT_EQ(g_cpu.PC, kHandler + 0x40) << std::hex << row.word;
    // The pushed PC is the address of the word itself, not of the next one, so a handler can read
    // the word and emulate it.
    EXPECT_EQ(bus.peekLong(0x8000 - 4), kCode) << std::hex << row.word;
    EXPECT_EQ(bus.peekWord(0x8000 - 6), 0x2700u);
    EXPECT_EQ(g_cpu.a[7], 0x8000u - 6);
    EXPECT_EQ(g_cpu.Odometer, 36) << std::hex << row.word;
  }
}

TEST(CpuExceptions, LineAInUserModeSwitchesToTheSupervisorStack) {
  Bus bus;
  fillHandler(bus);
  bus.start(kCode, {0xA000}, 0x0000);
  g_cpu.a[7] = 0x6000;  // user stack
  // ASP holds whichever stack pointer is inactive. Entering supervisor mode swaps it with A7, so
  // afterwards it holds the user value 0x6000.
  g_cpu.ASP = 0x8000;   // supervisor stack
  cpuExecute(0);
  EXPECT_EQ(g_cpu.SR & kSrSupervisor, kSrSupervisor);
  EXPECT_EQ(g_cpu.a[7], 0x8000u - 6);
  EXPECT_EQ(g_cpu.ASP, 0x6000u);
  // The stacked SR is the value from before the entry set the S bit; otherwise RTE could not
  // return to user mode.
  EXPECT_EQ(bus.peekWord(0x8000 - 6), 0x0000u);
  EXPECT_EQ(bus.peekLong(0x8000 - 4), kCode);
}

// A word access at an odd address: one 14-byte frame, the instruction abandoned at the access.
TEST(CpuExceptions, AddressErrorAbandonsTheInstruction) {
  struct Row {
    const char* what;
    std::initializer_list<uint16_t> words;
    uint32_t faultAddress;
    uint32_t pushedPc;
    int32_t cycles;
  };
  // The cycles are what was charged before the access plus 56 for the entry. MOVE.W has already
  // spent 4 when its read faults, while CLR and MOVEM have charged nothing. The pushed PC lies
  // after the words fetched so far, so MOVEM's includes its register mask.
  const Row rows[] = {
      {"CLR.W (A0): no read, the write faults", {0x4250}, 0x3001, kCode + 2, 56},
      {"MOVEM.L (A0),D0-D1", {0x4CD0, 0x0003}, 0x3001, kCode + 4, 56},
      {"MOVE.W (A0),D0", {0x3010}, 0x3001, kCode + 2, 4 + 56},
  };
  for (const Row& row : rows) {
    Bus bus;
    fillHandler(bus);
    bus.start(kCode, row.words);
    g_cpu.a[0] = 0x3001;
    g_cpu.d[0] = 0xAAAAAAAA;
    g_cpu.d[1] = 0xBBBBBBBB;
    g_cpu.SR = 0x2704;
    cpuExecute(0);
    EXPECT_EQ(g_cpu.PC, kHandler) << row.what;
    // The 14-byte frame runs upwards from 0x7FF2: status word, fault address, instruction
    // register, SR and PC. This core stores 0 for the status word and the instruction register.
    EXPECT_EQ(g_cpu.a[7], 0x8000u - 14) << row.what;
    EXPECT_EQ(bus.peekWord(0x7FF2), 0u) << row.what;
    EXPECT_EQ(bus.peekLong(0x7FF4), row.faultAddress) << row.what;
    EXPECT_EQ(bus.peekWord(0x7FF8), 0u) << row.what;
    EXPECT_EQ(bus.peekWord(0x7FFA), 0x2704u) << row.what;
    EXPECT_EQ(bus.peekLong(0x7FFC), row.pushedPc) << row.what;
    EXPECT_EQ(g_cpu.Odometer, row.cycles) << row.what;
    EXPECT_EQ(g_cpu.d[0], 0xAAAAAAAAu) << row.what;
    EXPECT_EQ(g_cpu.d[1], 0xBBBBBBBBu) << row.what;
    EXPECT_EQ(bus.peekWord(0x3000), 0u) << row.what;
  }
}

// What the processor has done before the faulting access stays done: (An)+ and -(An) steps, and
// the flags of a MOVE whose write faults. Longs that it transfers low word first fault at that word.
TEST(CpuExceptions, AddressErrorKeepsTheStepsMadeBeforeTheAccess) {
  struct Row {
    const char* what;
    std::initializer_list<uint16_t> words;
    uint32_t a0, a1;                  // before
    uint32_t a0After, a1After;
    uint32_t faultAddress;
    uint16_t srStacked;               // from SR 0x2713 (X, V, C set) and D0 = 0x8000
    uint32_t pushedPc;
    int32_t cycles;
  };
  // Register steps depend on the form. ADD.L (A0)+ has moved A0 by the full 4, from 0x3001 to
  // 0x3005, when the read at 0x3001 faults, but MOVEM.L (A0)+ has moved it by only 2. ADDX.L
  // predecrements a word at a time, so 0x3005 becomes 0x3003 and faults there. MOVEM to -(A0)
  // leaves A0 at 0x3009 although the fault is at 0x3007.
  const Row rows[] = {
      {"ADD.W -(A1),D3", {0xD661}, 0x3100, 0x3003, 0x3100, 0x3001, 0x3001, 0x2713, kCode + 2, 8 + 56},
      {"ADD.W (A0)+,D6", {0xDC58}, 0x3001, 0x3100, 0x3003, 0x3100, 0x3001, 0x2713, kCode + 2, 4 + 56},
      {"ADD.L (A0)+,D6", {0xDC98}, 0x3001, 0x3100, 0x3005, 0x3100, 0x3001, 0x2713, kCode + 2, 8 + 56},
      {"SUB.L -(A0),D1", {0x92A0}, 0x3005, 0x3100, 0x3001, 0x3100, 0x3001, 0x2713, kCode + 2, 12 + 56},
      {"NEG.L -(A0)", {0x44A0}, 0x3007, 0x3100, 0x3003, 0x3100, 0x3003, 0x2713, kCode + 2, 56},
      {"MOVE.W to SR from (A0)+", {0x46D8}, 0x3001, 0x3100, 0x3003, 0x3100, 0x3001, 0x2713, kCode + 2, 56},
      {"ADDX.L -(A1),-(A0): low word first", {0xD189}, 0x3100, 0x3005, 0x3100, 0x3003, 0x3003, 0x2713, kCode + 2,
       56},
      {"ADDX.L -(A1),-(A0) with the destination odd", {0xD189}, 0x3105, 0x3008, 0x3103, 0x3004, 0x3103, 0x2713,
       kCode + 2, 56},
      {"SUBX.W -(A1),-(A1)", {0x9349}, 0x3100, 0x3005, 0x3100, 0x3003, 0x3003, 0x2713, kCode + 2, 56},
      {"CMPM.W (A1)+,(A0)+", {0xB149}, 0x3101, 0x3000, 0x3103, 0x3002, 0x3101, 0x2713, kCode + 2, 56},
      {"MOVEM.W (A0)+,D0-D1", {0x4C98, 0x0003}, 0x3001, 0x3100, 0x3003, 0x3100, 0x3001, 0x2713, kCode + 4, 56},
      {"MOVEM.L (A0)+,D0-D1", {0x4CD8, 0x0003}, 0x3001, 0x3100, 0x3003, 0x3100, 0x3001, 0x2713, kCode + 4, 56},
      {"MOVEM.L D0-D1,-(A0): low word first", {0x48E0, 0xC000}, 0x3009, 0x3100, 0x3009, 0x3100, 0x3007, 0x2713,
       kCode + 4, 8 + 56},
      {"MOVEM.W D0-D1,-(A0)", {0x48A0, 0xC000}, 0x3009, 0x3100, 0x3009, 0x3100, 0x3007, 0x2713, kCode + 4, 4 + 56},
      {"MOVE.W D0,(A0)+: flags set, A0 not stepped", {0x30C0}, 0x3001, 0x3100, 0x3001, 0x3100, 0x3001, 0x2718,
       kCode + 2, 4 + 56},
      {"MOVE.W (A1)+,(A0)+: the word 0 moved", {0x30D9}, 0x3001, 0x3000, 0x3001, 0x3002, 0x3001, 0x2714, kCode + 2,
       8 + 56},
      {"MOVE.W (A0)+,D1: the read faults, flags kept", {0x3218}, 0x3001, 0x3100, 0x3003, 0x3100, 0x3001, 0x2713,
       kCode + 2, 4 + 56},
      {"MOVE.L D0,-(A0): stepped by 2, low word first", {0x2100}, 0x3005, 0x3100, 0x3003, 0x3100, 0x3003, 0x2710,
       kCode + 2, 4 + 56},
  };
  for (const Row& row : rows) {
    Bus bus;
    fillHandler(bus);
    bus.start(kCode, row.words);
    g_cpu.a[0] = row.a0;
    g_cpu.a[1] = row.a1;
    // As a word 0x8000 is negative, so the faulting MOVE.W stacks X and N (0x2718). As a long it
    // is positive, so MOVE.L stacks X alone (0x2710).
    g_cpu.d[0] = 0x8000;
    g_cpu.d[1] = 0x11111111;
    // X, V and C start set, which makes a MOVE that has updated the flags distinguishable: it
    // clears V and C and keeps X.
    g_cpu.SR = 0x2713;
    cpuExecute(0);
    EXPECT_EQ(g_cpu.a[0], row.a0After) << row.what;
    EXPECT_EQ(g_cpu.a[1], row.a1After) << row.what;
    EXPECT_EQ(g_cpu.d[0], 0x8000u) << row.what;
    EXPECT_EQ(g_cpu.d[1], 0x11111111u) << row.what;
    EXPECT_EQ(g_cpu.PC, kHandler) << row.what;
    // Exception entry leaves the condition codes alone, so the handler sees the same five flags
    // that were stacked.
    EXPECT_EQ(g_cpu.SR, 0x2700 | (row.srStacked & 0x1F)) << row.what;
    EXPECT_EQ(g_cpu.a[7], 0x8000u - 14) << row.what;
    EXPECT_EQ(bus.peekWord(0x7FF2), 0u) << row.what;  // status word
    EXPECT_EQ(bus.peekLong(0x7FF4), row.faultAddress) << row.what;
    EXPECT_EQ(bus.peekWord(0x7FF8), 0u) << row.what;  // instruction register
    EXPECT_EQ(bus.peekWord(0x7FFA), row.srStacked) << row.what;
    EXPECT_EQ(bus.peekLong(0x7FFC), row.pushedPc) << row.what;
    EXPECT_EQ(g_cpu.Odometer, row.cycles) << row.what;
    EXPECT_EQ(bus.peekLong(0x3000), 0u) << row.what;  // nothing written
    EXPECT_EQ(bus.peekLong(0x3100), 0u) << row.what;
  }
}

TEST(CpuExceptions, ABusErrorWithAnUnmappedSupervisorStackHalts) {
  Bus bus;
  fillHandler(bus);
  bus.start(kCode, {0x3080 /* MOVE.W D0,(A0) */, 0x4E71});
  g_cpu.a[0] = 0x500000;
  // With the stack unmapped too, pushing the frame for the first bus error faults again, and that
  // second fault halts the processor.
  g_cpu.a[7] = 0x600000;
  EXPECT_EQ(cpuExecute(100), kCpuResultNormal);
  // STOP sets the same bit. The odd PC checked next is what tells a halt from a stop, which leaves
  // PC even.
  EXPECT_EQ(g_cpu.irq[0] & 1, 1);
  EXPECT_EQ(g_cpu.PC & 1, 1u);
  // The slice in which the halt happens still returns the normal result; the next call reports it.
  EXPECT_EQ(cpuExecute(100), kCpuResultHalted);
  EXPECT_EQ(cpuFailureText(kCpuResultHalted).find("halted by a double bus fault at PC $"), 0u)
      << cpuFailureText(kCpuResultHalted);
  EXPECT_NE(cpuFailureText(kCpuResultHalted).find("(result $FFFFFFFF)"), std::string::npos);
  // A halted processor still lets a level be posted, but the slice after it reports the halt
  // again.
  EXPECT_EQ(cpuRequestInterrupt(6, 70), kCpuIrqPosted);
  EXPECT_EQ(cpuExecute(100), kCpuResultHalted);
}

TEST(CpuExceptions, RequestInterruptChecksItsArguments) {
  Bus bus;
  bus.start(kCode, {0x4E71});
  struct Row {
    int32_t level;
    int32_t vector;
  };
  // Levels run from 1 to 7 and vector numbers up to 255. The rows break one limit or the other,
  // and a refused request must leave no pending bit behind.
  for (const Row& row : {Row{8, -1}, Row{0, 5}, Row{3, 300}, Row{3, -3}}) {
    EXPECT_EQ(cpuRequestInterrupt(row.level, row.vector), kCpuIrqBadArguments) << row.level << "," << row.vector;
  }
  EXPECT_EQ(g_cpu.irq[0], 0);
  EXPECT_EQ(cpuRequestInterrupt(2, kCpuVectorSpurious), kCpuIrqPosted);
  // The spurious vector is 24 whatever the level. Autovectors are 24 plus the level, so level 4
  // gives 28.
  EXPECT_EQ(g_cpu.irq[2], 24);
  EXPECT_EQ(cpuRequestInterrupt(4, kCpuVectorAuto), kCpuIrqPosted);
  EXPECT_EQ(g_cpu.irq[4], 28);
  EXPECT_EQ(cpuRequestInterrupt(6, 0x46), kCpuIrqPosted);
  // A level holds one request at a time: the second post is turned down and the first vector,
  // 0x46, survives.
  EXPECT_EQ(cpuRequestInterrupt(6, 0x47), kCpuIrqAlreadyPending);
  EXPECT_EQ(g_cpu.irq[6], 0x46);
}

TEST(CpuExceptions, AMaskedLevelStaysPendingUntilTheMaskDrops) {
  Bus bus;
  fillHandler(bus);
  bus.start(kCode, {0x4E71, 0x4E71, 0x46FC, 0x2100 /* MOVE #0x2100,SR */, 0x4E71}, 0x2300);
  EXPECT_EQ(cpuRequestInterrupt(2, kCpuVectorAuto), kCpuIrqPosted);
  EXPECT_EQ(cpuRequestInterrupt(2, kCpuVectorAuto), kCpuIrqAlreadyPending);
  cpuExecute(8);
  EXPECT_EQ(g_cpu.PC, kCode + 4);
  // Level n is bit n, so level 2 shows as 0x04. It equals neither 7 nor a value above the mask of
  // 3, and so it waits.
  EXPECT_EQ(g_cpu.irq[0], 0x04);
  cpuExecute(4);  // the MOVE to SR lowers the mask to 1: accepted before the next instruction
  EXPECT_EQ(bus.peekLong(0x8000 - 4), kCode + 8);
  EXPECT_EQ(g_cpu.irq[0], 0);
  EXPECT_EQ((g_cpu.SR >> 8) & 7, 2);
}

TEST(CpuExceptions, TheHighestPendingLevelGoesFirstAndRaisesTheMask) {
  Bus bus;
  fillHandler(bus);
  bus.start(kCode, {0x4E71, 0x4E71}, 0x2300);
  cpuRequestInterrupt(4, kCpuVectorAuto);
  cpuRequestInterrupt(6, kCpuVectorAuto);
  cpuExecute(4);
  EXPECT_EQ((g_cpu.SR >> 8) & 7, 6);
  EXPECT_EQ(g_cpu.irq[0], 0x10);  // level 4 waits
  // The entry costs 56, and the handler's first NOP adds 4 within the same call.
  EXPECT_EQ(g_cpu.Odometer, 56 + 4);
  // Accepting level 6 raised the mask to 6, so level 4 cannot interrupt the handler however long
  // it runs.
  cpuExecute(40);
  EXPECT_EQ(g_cpu.irq[0], 0x10);
}

TEST(CpuExceptions, LevelSevenIsTakenWhateverTheMask) {
  Bus bus;
  fillHandler(bus);
  // Level 7 autovectors through number 24 + 7 = 31, at address 4 * 31 = 0x7C. Its own target shows
  // that this vector was used.
  bus.pokeLong(0x7C, kHandler + 0x20);
  bus.start(kCode, {0x4E71}, 0x2700);
  cpuRequestInterrupt(7, kCpuVectorAuto);
  cpuExecute(4);
  EXPECT_EQ(bus.peekLong(0x8000 - 4), kCode);
  // Entry sets PC to kHandler + 0x20, and the slice then runs one NOP there.
  EXPECT_EQ(g_cpu.PC, kHandler + 0x22);
}

TEST(CpuExceptions, AnInterruptPostedInsideASliceIsTakenAfterTheCurrentInstruction) {
  Bus bus;
  fillHandler(bus);
  // Makes the bus post level 5 from within the MOVE's write, so the request arrives in the middle
  // of an instruction.
  bus.interruptLevelOnAccess = 5;
  bus.start(kCode, {0x3080 /* MOVE.W D0,(A0) */, 0x4E71, 0x4E71}, 0x2000);
  g_cpu.a[0] = 0xFF8000;
  EXPECT_EQ(cpuExecute(100), kCpuResultNormal);
  EXPECT_EQ(bus.peekLong(0x8000 - 4), kCode + 2);
  // 8 for the MOVE, 56 for the interrupt, the parked rest runs the handler's NOPs.
  EXPECT_EQ(g_cpu.Odometer, 100);
  // The slice has 100 - 8 - 56 = 36 cycles left, enough for nine NOPs of 4 cycles and 2 bytes.
  EXPECT_EQ(g_cpu.PC, kHandler + 2 * 9);
}

TEST(CpuExceptions, FlushAcceptsOnePendingLevelBetweenSlices) {
  Bus bus;
  fillHandler(bus);
  bus.start(kCode, {0x4E71}, 0x2000);
  // With nothing pending the call must change neither PC nor the cycle count.
  cpuFlushInterrupts();
  EXPECT_EQ(g_cpu.PC, kCode);
  EXPECT_EQ(g_cpu.Odometer, 0);
  cpuRequestInterrupt(5, kCpuVectorAuto);
  cpuFlushInterrupts();
  // Only the entry takes place: no handler instruction runs, so PC stays at the handler's start
  // and the charge is exactly 56.
  EXPECT_EQ(g_cpu.PC, kHandler);
  EXPECT_EQ(g_cpu.Odometer, 56);
  EXPECT_EQ(g_cpu.SR, 0x2500);
  EXPECT_EQ(bus.peekLong(0x8000 - 4), kCode);
}

TEST(CpuExceptions, StopWaitsForAnInterrupt) {
  Bus bus;
  fillHandler(bus);
  bus.start(kCode, {0x4E72, 0x2300 /* STOP #0x2300 */, 0x7001});
  EXPECT_EQ(cpuExecute(100), kCpuResultNormal);
  EXPECT_EQ(g_cpu.irq[0] & 1, 1);
  EXPECT_EQ(g_cpu.Odometer, 100);
  EXPECT_EQ(cpuExecute(512), kCpuResultNormal);
  // A stopped processor uses up whole slices, 100 + 512 = 612, while PC stays on the MOVEQ after
  // the STOP.
  EXPECT_EQ(g_cpu.Odometer, 612);
  EXPECT_EQ(g_cpu.PC, kCode + 4);
  // A level above the new mask ends the stop and is accepted in the next slice.
  cpuRequestInterrupt(4, kCpuVectorAuto);
  cpuExecute(100);
  // The return address is the instruction after the STOP, so an RTE resumes there and does not
  // stop again.
  EXPECT_EQ(bus.peekLong(0x8000 - 4), kCode + 4);
  EXPECT_EQ((g_cpu.SR >> 8) & 7, 4);
}

TEST(CpuExceptions, StopWithALevelPendingAcceptsItAtTheSliceEnd) {
  Bus bus;
  fillHandler(bus);
  bus.start(kCode, {0x4E72, 0x2300 /* STOP #0x2300 */, 0x7001});
  cpuRequestInterrupt(4, kCpuVectorAuto);  // masked by 7 until the STOP lowers the mask
  cpuExecute(100);
  // Zero means that both the pending bit of level 4 and the stopped bit are gone once the slice
  // ends.
  EXPECT_EQ(g_cpu.irq[0], 0);
  EXPECT_EQ(bus.peekLong(0x8000 - 4), kCode + 4);
  EXPECT_EQ(g_cpu.Odometer, 100 + 56);  // the stopped rest of the slice, then the acceptance
}

}  // namespace
