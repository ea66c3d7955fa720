// Arithmetic, shifts, BCD, multiply, divide and program control: times that depend on the
// operands or on the instruction before (the pairing credit and the short-branch give-back), the
// cycle times that bus-timed forms present to region handlers, SR writers reaching the interrupt
// and trace checks, and the decimal and flag edge cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cpu/test_support.h"

namespace {

using cputest::Bus;

constexpr uint32_t kCode = 0x1000;
constexpr uint32_t kData = 0x2000;
constexpr uint32_t kHandler = 0x4000;
constexpr uint32_t kIo = 0xFF8000;

void fillHandler(Bus& bus) {
  bus.setVectors(kHandler);
  for (uint32_t i = 0; i < 64; ++i) bus.pokeWord(kHandler + 2 * i, 0x4E71);
}

void pokeProgram(Bus& bus, uint32_t address, const std::vector<uint16_t>& words) {
  for (uint16_t word : words) {
    bus.pokeWord(address, word);
    address += 2;
  }
}

// Runs one instruction per call and answers what each one charged.
std::vector<int32_t> stepCharges(size_t instructions) {
  std::vector<int32_t> charges;
  for (size_t i = 0; i < instructions; ++i) {
    const int32_t before = g_cpu.Odometer;
    EXPECT_EQ(cpuExecute(4), kCpuResultNormal);
    charges.push_back(g_cpu.Odometer - before);
  }
  return charges;
}

void setRegisters(uint32_t d0, uint32_t d1) {
  for (uint32_t& reg : g_cpu.d) reg = 0;
  for (int i = 0; i < 7; ++i) g_cpu.a[i] = kData + 0x100;
  g_cpu.d[0] = d0;
  g_cpu.d[1] = d1;
}

// Two instructions whose MC68000 times end in 2 share a slot; a taken Bcc.S after an instruction
// whose time ends in 2 gets those 2 cycles back; BRA.S does not.
TEST(CpuPairing, InstructionPairsShareTheirLastSlot) {
  struct Row {
    const char* what;
    std::vector<uint16_t> words;
    std::vector<int32_t> charges;
  };
  const Row rows[] = {
      {"EXG then MOVE.W -(A0),D0", {0xC141, 0x3020}, {8, 8}},
      {"NOP then MOVE.W -(A0),D0", {0x4E71, 0x3020}, {4, 12}},
      {"CMP.L D0,D1 then MOVE.W -(A0),D2", {0xB280, 0x3420}, {8, 8}},
      {"CMP.L D0,D1 then a taken BNE.S", {0xB280, 0x6602}, {8, 8}},
      {"CMP.L D0,D1 then BRA.S", {0xB280, 0x6002}, {8, 12}},
      {"NOP then a taken BNE.S", {0x4E71, 0x6602}, {4, 12}},
      {"EXG then BRA.W", {0xC141, 0x6000, 0x0004}, {8, 8}},
      {"NOP then BRA.W", {0x4E71, 0x6000, 0x0004}, {4, 12}},
      {"EXG then a taken DBF", {0xC141, 0x51C8, 0x0010}, {8, 8}},
      // ADD Dn,<ea> records no time of its own: the branch looks at the instruction before it.
      {"CMP.L, ADD.B D0,(A0), taken BNE.S", {0xB280, 0xD110, 0x6602}, {8, 12, 8}},
      {"MOVEQ, ADD.B D0,(A0), taken BNE.S", {0x7601, 0xD110, 0x6602}, {4, 12, 12}},
      // ADD <ea>,Dn keeps the credit.
      {"EXG, ADD.W D1,D0, MOVE.W -(A0),D2", {0xC141, 0xD041, 0x3420}, {8, 4, 8}},
      // Immediate shift counts: 6 + 2n, a setter when that ends in 2.
      {"LSL.W #2,D0 then MOVE.W -(A0),D2", {0xE548, 0x3420}, {12, 8}},
      {"LSL.W #1,D0 then MOVE.W -(A0),D2", {0xE348, 0x3420}, {8, 12}},
      // Register counts: byte and word forms set the credit, long forms clear it.
      {"LSL.W D1,D0 by 3 then MOVE.W -(A0),D2", {0xE368, 0x3420}, {12, 8}},
      {"LSL.L D1,D0 by 3 then MOVE.W -(A0),D2", {0xE3A8, 0x3420}, {16, 12}},
      // ANDI.L #imm,Dn takes 14 and keeps the credit; ORI.L takes 16 and clears it.
      {"EXG, ANDI.L #imm,D0, MOVE.W -(A0),D2", {0xC141, 0x0280, 0x1234, 0x5678, 0x3420}, {8, 16, 8}},
      {"EXG, ORI.L #imm,D0, MOVE.W -(A0),D2", {0xC141, 0x0080, 0x1234, 0x5678, 0x3420}, {8, 16, 12}},
  };
  for (const Row& row : rows) {
    Bus bus;
    fillHandler(bus);
    bus.pokeWords(kCode, {0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71});
    bus.start(kCode, {});
    pokeProgram(bus, kCode, row.words);
    setRegisters(1, 3);
    EXPECT_EQ(stepCharges(row.charges.size()), row.charges) << row.what;
  }
}

// An exception raised by an instruction records its raw time: a taken Bcc.S first in the handler
// gets 2 cycles back after TRAP (34) and TRAPV (38), whose times end in 2.
TEST(CpuPairing, ExceptionEntriesRecordTheirRawTime) {
  struct Row {
    const char* what;
    uint16_t opcode;
    uint16_t sr;
    std::vector<int32_t> charges;
  };
  const Row rows[] = {
      {"TRAP #0 then BNE.S in the handler", 0x4E40, 0x2700, {36, 8}},
      {"TRAPV with V set then BNE.S in the handler", 0x4E76, 0x2702, {40, 8}},
      {"NOP then BNE.S", 0x4E71, 0x2700, {4, 12}},
  };
  for (const Row& row : rows) {
    Bus bus;
    bus.setVectors(kHandler);
    bus.pokeWords(kHandler, {0x6602 /* BNE.S */});
    bus.pokeWords(kCode + 2, {0x6602});
    bus.start(kCode, {row.opcode}, row.sr);
    EXPECT_EQ(stepCharges(2), row.charges) << row.what;
  }
}

// Times that depend on the operands.
TEST(CpuArithmeticTiming, OperandDependentAndFixedTimes) {
  struct Row {
    const char* what;
    std::vector<uint16_t> words;
    uint32_t d0;
    uint32_t d1;
    int32_t charge;
    uint32_t d0After;
    uint16_t ccrAfter;  // X N Z V C after, from X = N = Z = V = C = 0 before
  };
  const Row rows[] = {
      {"MULU #$FFFF,D0", {0xC0FC, 0xFFFF}, 0xFFFF, 0, 76, 0xFFFE0001, 0x08},
      {"MULU #0,D0", {0xC0FC, 0x0000}, 0x1234, 0, 44, 0, 0x04},
      {"MULS #-1,D0 (one pair differs)", {0xC1FC, 0xFFFF}, 2, 0, 44, 0xFFFFFFFE, 0x08},
      {"MULS #$5555,D0 (16 pairs differ)", {0xC1FC, 0x5555}, 1, 0, 76, 0x5555, 0x00},
      {"DIVU #2,D0 overflow", {0x80FC, 0x0002}, 0x00020000, 0, 140, 0x00020000, 0x02},
      {"DIVU #3,D0", {0x80FC, 0x0003}, 100, 0, 140, (1u << 16) | 33, 0x00},
      {"DIVS #-1,D0 overflow", {0x81FC, 0xFFFF}, 0x80000000, 0, 156, 0x80000000, 0x02},
      {"DIVS #-3,D0", {0x81FC, 0xFFFD}, static_cast<uint32_t>(-100), 0, 156, 0xFFFF0021, 0x00},
      {"LSL.L D1,D0 by 40", {0xE3A8}, 0xFFFFFFFF, 40, 88, 0, 0x04},
      {"LSL.L D1,D0 by 32", {0xE3A8}, 0x00000001, 32, 72, 0, 0x15},
      {"ASR.B D1,D0 by 12 of a negative byte", {0xE220}, 0x80, 12, 32, 0xFF, 0x19},
      {"ROXL.W D1,D0 by 0", {0xE370}, 0x8000, 0, 8, 0x8000, 0x08},
      {"ROR.L D1,D0 by 33", {0xE2B8}, 0x00000003, 33, 76, 0x80000001, 0x09},
      {"ASL.B #1,D0", {0xE300}, 0x40, 0, 8, 0x80, 0x0A},
      {"ASL.W D1,D0 by 2 (sign changes and back)", {0xE360}, 0xA000, 2, 12, 0x8000, 0x0A},
      {"BCLR D1,D0 with bit 33", {0x0380}, 0xFF, 33, 8, 0xFD, 0x00},
      {"BCLR D1,D0 with bit 20", {0x0380}, 0x00100000, 20, 8, 0, 0x00},
      {"BTST D1,D0 with bit 40", {0x0300}, 0xFF, 40, 8, 0xFF, 0x04},
      {"NEG.L D0", {0x4480}, 1, 0, 8, 0xFFFFFFFF, 0x19},
  };
  for (const Row& row : rows) {
    Bus bus;
    fillHandler(bus);
    bus.start(kCode, {}, 0x2700);
    pokeProgram(bus, kCode, row.words);
    setRegisters(row.d0, row.d1);
    EXPECT_EQ(stepCharges(1)[0], row.charge) << row.what;
    EXPECT_EQ(g_cpu.d[0], row.d0After) << row.what;
    EXPECT_EQ(g_cpu.SR & 0x1F, row.ccrAfter) << row.what;
  }
}

// Forms whose time the MC68000 tables give differently from the plain sum of the parts.
TEST(CpuArithmeticTiming, AddressingModeCharges) {
  struct Row {
    const char* what;
    std::vector<uint16_t> words;
    int32_t charge;
  };
  const Row rows[] = {
      {"ADD.L -(A0),D0", {0xD0A0}, 20},
      {"ADD.L (A0),D0", {0xD090}, 16},
      {"ADDA.L (2,A0,D0.W),A1", {0xD3F0, 0x0002}, 24},
      {"ADDA.L (2,PC,D0.W),A1", {0xD3FB, 0x0002}, 20},
      {"CMPM.L (A0)+,(A1)+", {0xB388}, 20},
      {"ADDX.L -(A0),-(A1)", {0xD388}, 32},
      {"ABCD -(A0),-(A1)", {0xC308}, 20},
      {"NBCD (A0)", {0x4810}, 12},
      {"ASL.W (A0)", {0xE1D0}, 12},
      {"BTST #3,(A0)", {0x0810, 0x0003}, 12},
      {"BSET #3,(16,A0)", {0x08E8, 0x0003, 0x0010}, 20},
      {"JSR (A0)", {0x4E90}, 16},
      {"JMP (2,PC,D0.W)", {0x4EFB, 0x0002}, 16},
      {"LINK A6,#-8", {0x4E56, 0xFFF8}, 16},
      {"MOVE SR,D0", {0x40C0}, 8},
      {"MOVE (A0),CCR", {0x44D0}, 16},
  };
  for (const Row& row : rows) {
    Bus bus;
    fillHandler(bus);
    bus.start(kCode, {});
    pokeProgram(bus, kCode, row.words);
    setRegisters(0, 0);
    g_cpu.a[0] = kData;
    g_cpu.a[1] = kData + 0x40;
    EXPECT_EQ(stepCharges(1)[0], row.charge) << row.what;
  }
}

// DBcc and the conditional branches: taken, not taken and expired.
TEST(CpuBranches, DecrementAndBranchCases) {
  struct Row {
    const char* what;
    uint16_t opcode;
    uint16_t sr;
    uint32_t d0;
    int32_t charge;
    uint32_t pcAfter;
    uint32_t d0After;
  };
  const Row rows[] = {
      {"DBF with D0.W = 0 falls through", 0x51C8, 0x2700, 0x12340000, 16, kCode + 4, 0x1234FFFF},
      {"DBF with D0.W = 5 branches", 0x51C8, 0x2700, 5, 12, kCode + 2 + 0x10, 4},
      {"DBEQ with Z set does not decrement", 0x57C8, 0x2704, 5, 12, kCode + 4, 5},
      {"BEQ.W not taken", 0x6700, 0x2700, 0, 12, kCode + 4, 0},
      {"BEQ.W taken", 0x6700, 0x2704, 0, 12, kCode + 2 + 0x10, 0},
  };
  for (const Row& row : rows) {
    Bus bus;
    fillHandler(bus);
    bus.start(kCode, {row.opcode, 0x0010}, row.sr);
    setRegisters(row.d0, 0);
    EXPECT_EQ(stepCharges(1)[0], row.charge) << row.what;
    EXPECT_EQ(g_cpu.PC, row.pcAfter) << row.what;
    EXPECT_EQ(g_cpu.d[0], row.d0After) << row.what;
  }
  // Bcc.S not taken costs 8 and clears the credit.
  Bus bus;
  bus.start(kCode, {0xC141 /* EXG */, 0x6702 /* BEQ.S */, 0x3020 /* MOVE.W -(A0),D0 */});
  setRegisters(1, 2);
  EXPECT_EQ(stepCharges(3), (std::vector<int32_t>{8, 8, 12}));
}

// BRA.W takes its displacement from the word fetched with the opcode: a one-word instruction right
// before it that rewrites the displacement does not change this branch.
TEST(CpuBranches, WordBranchUsesTheDisplacementFetchedWithTheOpcode) {
  Bus bus;
  bus.start(kCode, {0x3080 /* MOVE.W D0,(A0) */, 0x6000, 0x0010 /* BRA.W */});
  setRegisters(0x0040, 0);
  g_cpu.a[0] = kCode + 4;
  stepCharges(2);
  EXPECT_EQ(bus.peekWord(kCode + 4), 0x0040u);
  EXPECT_EQ(g_cpu.PC, kCode + 4 + 0x10);
}

// The bus-timed forms present cycle times inside the instruction; the end-charged ones the start.
TEST(CpuBusTiming, AccessCycleTimesOfTwoOperandForms) {
  struct Row {
    const char* what;
    std::vector<uint16_t> words;
    int32_t waitCycles;
    std::vector<uint32_t> cycleTimes;  // of the handler calls, from the instruction's start
    int32_t charge;
  };
  const Row rows[] = {
      {"ADD.W D0,(A0)", {0xD150}, 0, {8, 8}, 12},
      {"ADD.W D0,(A0), 4 wait cycles per access", {0xD150}, 4, {8, 12}, 20},
      {"SUB.L D1,(A0)", {0x9390}, 0, {12, 16, 12, 16}, 20},
      {"EOR.W D0,(A0)", {0xB150}, 0, {8, 8}, 12},
      {"CMP.W (A0),D0", {0xB050}, 0, {4}, 8},
      {"AND.L (A0),D0", {0xC090}, 0, {8, 12}, 16},
      {"ADDI.W #1,(A0)", {0x0650, 0x0001}, 0, {0, 0}, 16},
      {"NOT.W (A0)", {0x4650}, 0, {0, 0}, 12},
  };
  for (const Row& row : rows) {
    Bus bus;
    bus.start(kCode, {0x4E71});
    pokeProgram(bus, kCode + 2, row.words);
    setRegisters(1, 2);
    g_cpu.a[0] = kIo;
    bus.waitCycles = row.waitCycles;
    stepCharges(1);  // the NOP: the instruction starts at cycle 4
    bus.accesses.clear();
    EXPECT_EQ(stepCharges(1)[0], row.charge) << row.what;
    std::vector<uint32_t> times;
    for (const cputest::Access& access : bus.accesses) times.push_back(access.cycleTime - 4);
    EXPECT_EQ(times, row.cycleTimes) << row.what;
  }
}

// An SR write that lowers the mask takes a pending interrupt before the next instruction.
TEST(CpuStatusRegister, LoweringTheMaskAcceptsAPendingLevelAtOnce) {
  Bus bus;
  fillHandler(bus);
  bus.start(kCode, {0x46FC, 0x2000 /* MOVE #$2000,SR */, 0x4E71});
  EXPECT_EQ(cpuRequestInterrupt(3, kCpuVectorAuto), kCpuIrqPosted);
  EXPECT_EQ(cpuExecute(20), kCpuResultNormal);
  EXPECT_EQ(g_cpu.SR & 0x0700, 0x0300);
  // The frame holds the address after the MOVE; the NOP there has not run.
  EXPECT_EQ(bus.peekLong(g_cpu.a[7] + 2), kCode + 4);
  EXPECT_EQ(g_cpu.PC, kHandler + 2);
  EXPECT_EQ(g_cpu.Odometer, 16 + 56 + 4);
}

TEST(CpuStatusRegister, AndiToSrEntersUserModeWithTheUserStack) {
  Bus bus;
  fillHandler(bus);
  bus.start(kCode, {0x027C, 0xDFFF /* ANDI #$DFFF,SR */, 0x4E71});
  EXPECT_EQ(stepCharges(1)[0], 20);
  EXPECT_EQ(g_cpu.SR & 0x2000, 0);
  EXPECT_EQ(g_cpu.a[7], 0x7000u);
  EXPECT_EQ(g_cpu.ASP, 0x8000u);
  // MOVE USP is now privileged: the violation's frame lands on the supervisor stack.
  bus.pokeWord(kCode + 4, 0x4E68 /* MOVE USP,A0 */);
  EXPECT_EQ(stepCharges(1)[0], 36);
  EXPECT_EQ(g_cpu.PC, kHandler);
  EXPECT_EQ(bus.peekLong(g_cpu.a[7] + 2), kCode + 4);
}

// RTE ends the slice; the T bit it restores traces the first instruction of the next slice.
TEST(CpuStatusRegister, ReturnToATracedUserProgram) {
  Bus bus;
  fillHandler(bus);
  bus.start(kCode, {0x4E73 /* RTE */, 0x4E71, 0x4E71});
  g_cpu.a[7] = 0x7FF0;
  g_cpu.ASP = 0x6000;
  bus.pokeWord(0x7FF0, 0x8000);  // user mode, T set
  bus.pokeLong(0x7FF2, kCode + 0x100);
  bus.pokeWords(kCode + 0x100, {0x4E71, 0x4E71});
  EXPECT_EQ(cpuExecute(100), kCpuResultNormal);
  EXPECT_EQ(g_cpu.Odometer, 20);
  EXPECT_EQ(g_cpu.PC, kCode + 0x100);
  EXPECT_EQ(g_cpu.a[7], 0x6000u);
  EXPECT_EQ(g_cpu.ASP, 0x7FF6u);
  EXPECT_EQ(cpuExecute(4), kCpuResultNormal);
  EXPECT_EQ(g_cpu.Odometer, 20 + 4 + 36);
  EXPECT_EQ(g_cpu.PC, kHandler);
  EXPECT_EQ(bus.peekLong(g_cpu.a[7] + 2), kCode + 0x102);
  EXPECT_EQ(bus.peekWord(g_cpu.a[7]), 0x8000u);
}

TEST(CpuStatusRegister, StopWithALevelAboveTheNewMask) {
  Bus bus;
  fillHandler(bus);
  bus.start(kCode, {0x4E72, 0x2300 /* STOP #$2300 */, 0x4E71});
  EXPECT_EQ(cpuRequestInterrupt(4, kCpuVectorAuto), kCpuIrqPosted);
  EXPECT_EQ(cpuExecute(100), kCpuResultNormal);
  EXPECT_EQ(g_cpu.irq[0] & 1, 0);
  EXPECT_EQ(g_cpu.SR & 0x0700, 0x0400);
  EXPECT_EQ(bus.peekLong(g_cpu.a[7] + 2), kCode + 4);
  // STOP spends the rest of the slice; the interrupt's 56 cycles follow it.
  EXPECT_EQ(g_cpu.Odometer, 100 + 56);
}

// Exceptions raised by instructions: the PC pushed, the vector and the flags.
TEST(CpuTraps, InstructionExceptions) {
  struct Row {
    const char* what;
    std::vector<uint16_t> words;
    uint16_t sr;
    uint32_t d0;
    uint32_t d1;
    uint32_t vector;  // 0: no exception
    int32_t charge;
    uint16_t ccrAfter;
  };
  const Row rows[] = {
      {"CHK D1,D0 with D0.W = -1", {0x4181}, 0x2700, 0xFFFF, 10, 0x18, 40, 0x08},
      {"CHK D1,D0 with D0.W = D1.W + 1", {0x4181}, 0x2708, 11, 10, 0x18, 40, 0x00},
      {"CHK D1,D0 within bounds", {0x4181}, 0x270F, 10, 10, 0, 12, 0x00},
      {"DIVU #0,D0", {0x80FC, 0x0000}, 0x2709, 77, 0, 0x14, 44, 0x08},
      {"DIVU #0,D0 clears C alone", {0x80FC, 0x0000}, 0x271F, 77, 0, 0x14, 44, 0x1E},
      {"DIVS #0,D0 clears C alone", {0x81FC, 0x0000}, 0x2703, 77, 0, 0x14, 44, 0x02},
      {"TRAP #3", {0x4E43}, 0x2700, 0, 0, 0x8C, 36, 0x00},
      {"TRAPV with V set", {0x4E76}, 0x2702, 0, 0, 0x1C, 40, 0x02},
      {"TRAPV with V clear", {0x4E76}, 0x2700, 0, 0, 0, 4, 0x00},
  };
  for (const Row& row : rows) {
    Bus bus;
    fillHandler(bus);
    bus.pokeLong(row.vector ? row.vector : 0x10, kHandler + 0x20);
    bus.start(kCode, {}, row.sr);
    pokeProgram(bus, kCode, row.words);
    setRegisters(row.d0, row.d1);
    EXPECT_EQ(stepCharges(1)[0], row.charge) << row.what;
    EXPECT_EQ(g_cpu.SR & 0x1F, row.ccrAfter) << row.what;
    EXPECT_EQ(g_cpu.d[0], row.d0) << row.what;
    if (row.vector) {
      EXPECT_EQ(g_cpu.PC, kHandler + 0x20) << row.what;
      EXPECT_EQ(bus.peekWord(g_cpu.a[7]), (row.sr & 0xFF00u) | row.ccrAfter) << row.what;  // SR stacked
      EXPECT_EQ(bus.peekLong(g_cpu.a[7] + 2), kCode + 2 * row.words.size()) << row.what;
    } else {
      EXPECT_EQ(g_cpu.PC, kCode + 2 * row.words.size()) << row.what;
    }
  }
}

// Subroutine and frame instructions; LINK A7 pushes A7 as already lowered by 4.
TEST(CpuSubroutines, CallsFramesAndReturns) {
  Bus bus;
  fillHandler(bus);
  bus.start(kCode, {0x4E57, 0xFFF8 /* LINK A7,#-8 */, 0x4E56, 0xFFF0 /* LINK A6,#-16 */, 0x4E5E /* UNLK A6 */,
                    0x6100, 0x0010 /* BSR.W */});
  setRegisters(0, 0);
  g_cpu.a[6] = 0x12345678;
  EXPECT_EQ(stepCharges(1)[0], 16);
  EXPECT_EQ(bus.peekLong(0x7FFC), 0x7FFCu);
  EXPECT_EQ(g_cpu.a[7], 0x7FF4u);
  stepCharges(1);
  EXPECT_EQ(bus.peekLong(0x7FF0), 0x12345678u);
  EXPECT_EQ(g_cpu.a[6], 0x7FF0u);
  EXPECT_EQ(g_cpu.a[7], 0x7FE0u);
  EXPECT_EQ(stepCharges(1)[0], 12);
  EXPECT_EQ(g_cpu.a[6], 0x12345678u);
  EXPECT_EQ(g_cpu.a[7], 0x7FF4u);
  // BSR.W: the displacement counts from its own word.
  bus.pokeWords(kCode + 12 + 0x10, {0x4E77 /* RTR */});
  EXPECT_EQ(stepCharges(1)[0], 20);
  EXPECT_EQ(g_cpu.PC, kCode + 12 + 0x10);
  EXPECT_EQ(bus.peekLong(0x7FF0), kCode + 14);
  // RTR takes the condition codes from the word pushed below the return address.
  g_cpu.a[7] -= 2;
  bus.pokeWord(g_cpu.a[7], 0xFF15);
  EXPECT_EQ(stepCharges(1)[0], 20);
  EXPECT_EQ(g_cpu.PC, kCode + 14);
  EXPECT_EQ(g_cpu.SR, 0x2715);
  EXPECT_EQ(g_cpu.a[7], 0x7FF4u);
}

// Decimal arithmetic and the extended operations' Z rule.
TEST(CpuDecimal, DecimalAndExtendedResults) {
  struct Row {
    const char* what;
    uint16_t opcode;
    uint16_t srBefore;
    uint32_t d0;
    uint32_t d1;
    uint32_t resultByte;  // of D1 (ABCD, SBCD, ADDX) or D0 (NBCD)
    uint16_t ccrAfter;
  };
  const Row rows[] = {
      {"ABCD 0x45 + 0x38", 0xC300, 0x2700, 0x38, 0x45, 0x83, 0x08},
      {"ABCD 0x45 + 0x55, Z kept set", 0xC300, 0x2704, 0x55, 0x45, 0x00, 0x15},
      {"ABCD 0x45 + 0x55, Z kept clear", 0xC300, 0x2700, 0x55, 0x45, 0x00, 0x11},
      {"ABCD 0x99 + 0x00 + X", 0xC300, 0x2714, 0x00, 0x99, 0x00, 0x15},
      {"SBCD 0x10 - 0x01", 0x8300, 0x2704, 0x01, 0x10, 0x09, 0x00},
      {"SBCD 0x00 - 0x01", 0x8300, 0x2700, 0x01, 0x00, 0x99, 0x19},
      // Bytes that are not two decimal digits go through the same correction steps.
      {"SBCD 0x4B - 0x00 - X", 0x8300, 0x2710, 0x00, 0x4B, 0x44, 0x00},
      {"NBCD 0x01", 0x4800, 0x2700, 0x01, 0, 0x99, 0x19},
      {"NBCD 0x00", 0x4800, 0x2704, 0x00, 0, 0x00, 0x04},
      {"ADDX.B zero result keeps Z", 0xD300, 0x2704, 0x01, 0xFF, 0x00, 0x15},
      {"ADDX.B non-zero result clears Z", 0xD300, 0x2704, 0x01, 0x01, 0x02, 0x00},
      {"SUBX.B with X borrows", 0x9300, 0x2714, 0x00, 0x00, 0xFF, 0x19},
      {"NEGX.B zero keeps Z", 0x4000, 0x2704, 0x00, 0, 0x00, 0x04},
  };
  for (const Row& row : rows) {
    Bus bus;
    bus.start(kCode, {row.opcode}, row.srBefore);
    setRegisters(row.d0, row.d1);
    stepCharges(1);
    const uint32_t result = (row.opcode == 0x4800 || row.opcode == 0x4000) ? g_cpu.d[0] : g_cpu.d[1];
    EXPECT_EQ(result & 0xFF, row.resultByte) << row.what;
    EXPECT_EQ(g_cpu.SR & 0x1F, row.ccrAfter) << row.what;
  }
}

}  // namespace
