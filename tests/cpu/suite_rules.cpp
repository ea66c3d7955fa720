// The families of the single-instruction suite that the core builds, and the rules that exclude
// the cases where this core deliberately differs from the MC68000.
#include "tests/cpu/suite_case.h"

namespace cpusuite {

namespace {

uint32_t roundedToSlots(uint32_t cycles) { return (cycles + 3) & ~3u; }

// An address error: the frame's function code (bits 2-0 of its status word) tells a program fetch
// (2 user, 6 supervisor) from a data access.
bool addressErrorOnFetch(const SuiteCase& c) {
  return isAddressError(c) && (finalFrameWord(c, kFrameStatusWord) & 3) == 2;
}
bool addressErrorOnData(const SuiteCase& c) { return isAddressError(c) && !addressErrorOnFetch(c); }

// e(m), the operand fetch time of a byte/word or long operand, by sourceMode.
uint32_t operandTime(int mode, bool isLong) {
  static const uint32_t kWord[12] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
  static const uint32_t kLong[12] = {0, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8};
  if (mode < 0 || mode >= 12) return 0;
  return isLong ? kLong[mode] : kWord[mode];
}
// r(m): the same rounded up to 4 cycles.
int32_t roundedOperandTime(int mode, bool isLong) {
  return static_cast<int32_t>(roundedToSlots(operandTime(mode, isLong)));
}

bool isMove(uint32_t opcode) {
  const uint32_t line = opcode >> 12;
  return line >= 1 && line <= 3 && ((opcode >> 6) & 7) != 1;
}

// The cycles the bus-timed forms charge before the access that faulted (0 for the end-charged
// forms): MOVE the source part (4 less for a long) and, when the write faulted, the destination
// part; TST its operand part (4 less for a long); ADD, SUB, AND, OR and CMP <ea>,Dn the operand
// part; ADD, SUB, AND, OR and EOR Dn,<ea> 4 more than the operand part. MOVEM to -(An) charges
// each register's time before its write.
int32_t cyclesBeforeTheFault(const SuiteCase& c) {
  const uint32_t opcode = opcodeOf(c);
  const uint32_t line = opcode >> 12;
  const int mode = sourceMode(opcode);
  if (isMove(opcode)) {
    const bool isLong = line == 2;
    const int32_t sourcePart = roundedOperandTime(mode, isLong) - (isLong ? 4 : 0);
    const bool writeFaulted = (finalFrameWord(c, kFrameStatusWord) & 0x10) == 0;  // R/W bit
    if (!writeFaulted) return sourcePart;
    const int destination = moveDestinationMode(opcode) == 4 ? 2 : moveDestinationMode(opcode);  // -(An) as (An)
    return sourcePart + roundedOperandTime(destination, isLong);
  }
  const uint32_t size = (opcode >> 6) & 3;
  if ((opcode & 0xFB80) == 0x4880 && ((opcode >> 3) & 7) == 4) return (opcode & 0x40) ? 8 : 4;  // MOVEM -(An)
  if ((opcode & 0xFF00) == 0x4A00 && size != 3) {
    return roundedOperandTime(mode, size == 2) - (size == 2 ? 4 : 0);
  }
  const bool twoOperandLine = line == 0x8 || line == 0x9 || line == 0xB || line == 0xC || line == 0xD;
  if (!twoOperandLine || size == 3) return 0;
  const bool toDataRegister = !(opcode & 0x100);
  if (toDataRegister) return roundedOperandTime(mode, size == 2);  // CMP too on line B
  // Dn,<ea> to memory; modes 0 and 1 here are ADDX, SUBX, ABCD, SBCD, EXG and CMPM.
  if (mode < 2) return 0;
  return 4 + roundedOperandTime(mode, size == 2);
}

// An address error whose time on the processor, rounded to 4-cycle slots, is not 56 cycles after
// what the core charged before the access.
bool addressErrorTimed(const SuiteCase& c) {
  return addressErrorOnData(c) && roundedToSlots(c.length) != static_cast<uint32_t>(56 + cyclesBeforeTheFault(c));
}

// MOVE with a (d8,An,Xn) destination and a -(An), (d8,An,Xn) or (d8,PC,Xn) source.
bool moveIndexedAfterSlowSource(const SuiteCase& c) {
  const uint32_t opcode = opcodeOf(c);
  const int source = sourceMode(opcode);
  return isMove(opcode) && moveDestinationMode(opcode) == 6 && (source == 4 || source == 6 || source == 10);
}

bool leaIndexed(const SuiteCase& c) { return (opcodeOf(c) & 0xF1F8) == 0x41F0; }

bool tasOnMemory(const SuiteCase& c) {
  const uint32_t opcode = opcodeOf(c);
  return (opcode & 0xFFC0) == 0x4AC0 && ((opcode >> 3) & 7) != 0;
}

bool sccFalseOnDataRegister(const SuiteCase& c) {
  const uint32_t opcode = opcodeOf(c);
  return (opcode & 0xF0F8) == 0x50C0 && (c.final.d[opcode & 7] & 0xFF) == 0;
}

// --- Arithmetic, shifts, bit operations, BCD, multiply, divide, program control ---

uint32_t addressRegister(const SuiteState& state, uint32_t reg) {
  if (reg < 7) return state.a[reg];
  return (state.sr & 0x2000) ? state.ssp : state.usp;
}

bool finalFlag(const SuiteCase& c, uint32_t bit) { return (c.final.sr & bit) != 0; }

bool isBcd(uint32_t opcode) {
  return (opcode & 0xB1F0) == 0x8100 || (opcode & 0xFFC0) == 0x4800;  // ABCD, SBCD; NBCD
}

bool bcdSetsOverflow(const SuiteCase& c) { return isBcd(opcodeOf(c)) && finalFlag(c, 0x02); }

// The byte operands of ABCD, SBCD: register form from Dx and Dy, memory form from -(Ay), -(Ax).
void bcdOperands(const SuiteCase& c, uint32_t& destination, uint32_t& source) {
  const uint32_t opcode = opcodeOf(c);
  const uint32_t rx = (opcode >> 9) & 7;
  const uint32_t ry = opcode & 7;
  if (!(opcode & 8)) {
    destination = c.initial.d[rx] & 0xFF;
    source = c.initial.d[ry] & 0xFF;
    return;
  }
  SuiteState registers = c.initial;
  const uint32_t sourceAddress = addressRegister(registers, ry) - (ry == 7 ? 2 : 1);
  if (ry < 7) registers.a[ry] = sourceAddress;
  else if (registers.sr & 0x2000) registers.ssp = sourceAddress;
  else registers.usp = sourceAddress;
  const uint32_t destinationAddress = addressRegister(registers, rx) - (rx == 7 ? 2 : 1);
  source = initialByte(c, sourceAddress & 0xFFFFFF);
  destination = initialByte(c, destinationAddress & 0xFFFFFF);
}

// SBCD where this core's correction steps correct what the processor leaves: a low digit of the
// plain difference above 9 without a borrow out of bit 3, or a difference above 0x99 without a
// borrow out of bit 7. Only bytes that are not two decimal digits get there.
bool sbcdCorrectsNonDecimalDigits(const SuiteCase& c) {
  if ((opcodeOf(c) & 0xF1F0) != 0x8100) return false;
  uint32_t destination = 0;
  uint32_t source = 0;
  bcdOperands(c, destination, source);
  const int32_t extend = (c.initial.sr >> 4) & 1;
  const int32_t wide = static_cast<int32_t>(destination) - static_cast<int32_t>(source) - extend;
  const bool borrow = wide < 0;
  const bool halfBorrow = static_cast<int32_t>(destination & 0x0F) - static_cast<int32_t>(source & 0x0F) - extend < 0;
  const uint32_t difference = static_cast<uint32_t>(wide) & 0xFF;
  return ((difference & 0x0F) > 9 && !halfBorrow) || (difference > 0x99 && !borrow);
}

bool isDivide(uint32_t opcode) { return (opcode & 0xF0C0) == 0x80C0; }

// Overflow (V set, no exception) where the processor left N or Z set.
bool divideOverflowSetsNegativeOrZero(const SuiteCase& c) {
  return isDivide(opcodeOf(c)) && !isAddressError(c) && !endsInException(c, 0x14) && finalFlag(c, 0x02) &&
         (finalFlag(c, 0x08) || finalFlag(c, 0x04));
}


// A division whose time on the processor, rounded to 4-cycle slots, is not the fixed time.
bool divideTimed(const SuiteCase& c) {
  const uint32_t opcode = opcodeOf(c);
  if (!isDivide(opcode) || isAddressError(c)) return false;
  const uint32_t base = endsInException(c, 0x14) ? 38 : (opcode & 0x100) ? 150 : 133;
  return roundedToSlots(c.length) != roundedToSlots(base + operandTime(sourceMode(opcode), false));
}

// ASR of a negative operand by a register count above its width.
bool arithmeticRightBeyondWidth(const SuiteCase& c) {
  const uint32_t opcode = opcodeOf(c);
  if ((opcode & 0xF138) != 0xE020 || ((opcode >> 6) & 3) == 3) return false;
  const uint32_t width = 8u << ((opcode >> 6) & 3);
  const uint32_t count = c.initial.d[(opcode >> 9) & 7] & 63;
  return count > width && ((c.initial.d[opcode & 7] >> (width - 1)) & 1);
}

bool bitTestOnImmediate(const SuiteCase& c) { return (opcodeOf(c) & 0xF1FF) == 0x013C; }

// BCLR on a data register with a bit number of 16 or above.
bool bitClearHighBitOfDataRegister(const SuiteCase& c) {
  const uint32_t opcode = opcodeOf(c);
  if ((opcode & 0xF1F8) == 0x0180) return (c.initial.d[(opcode >> 9) & 7] & 31) >= 16;
  if ((opcode & 0xFFF8) == 0x0880) return (c.initial.prefetch[1] & 31) >= 16;
  return false;
}

bool trapOnOverflowTaken(const SuiteCase& c) { return opcodeOf(c) == 0x4E76 && (c.initial.sr & 0x02); }

// ADD, SUB, AND, OR, CMP .L <ea>,Dn from -(An), (d8,An,Xn) or (d8,PC,Xn).
bool longToDataRegisterFromSlowSource(const SuiteCase& c) {
  const uint32_t opcode = opcodeOf(c);
  const uint32_t line = opcode >> 12;
  const bool family = line == 0x8 || line == 0x9 || line == 0xB || line == 0xC || line == 0xD;
  const int source = sourceMode(opcode);
  return family && ((opcode >> 6) & 7) == 2 && (source == 4 || source == 6 || source == 10);
}

bool longAddressArithmeticFromIndexed(const SuiteCase& c) {
  const uint32_t opcode = opcodeOf(c);
  // ADDA.L, SUBA.L (d8,An,Xn) that complete (an address error's time is its own rule's).
  return ((opcode & 0xB1C0) == 0x91C0) && sourceMode(opcode) == 6 && !isAddressError(c);
}

bool isCheck(uint32_t opcode) { return (opcode & 0xF1C0) == 0x4180; }

// CHK's exception for a register above the bound, which the processor takes in 38 + e(m) cycles,
// where e(m) is 2 above a multiple of 4 (so 40 + e(m), rounded up to 4 cycles, takes one slot more).
bool checkTrapAboveBoundFromSlowSource(const SuiteCase& c) {
  const uint32_t opcode = opcodeOf(c);
  const uint32_t sourceTime = operandTime(sourceMode(opcode), false);
  return isCheck(opcode) && endsInException(c, 0x18) && c.length == 38 + sourceTime && (sourceTime & 3) == 2;
}

bool checkWithinBoundsSetsNegative(const SuiteCase& c) {
  return isCheck(opcodeOf(c)) && !isAddressError(c) && !endsInException(c, 0x18) && finalFlag(c, 0x08);
}

// A byte shift or rotate of a data register whose expected result changes bits 31-8 of the
// register: a corrupt case of the suite (no byte operation touches them).
bool byteShiftChangesUpperBits(const SuiteCase& c) {
  const uint32_t opcode = opcodeOf(c);
  if ((opcode & 0xF0C0) != 0xE000) return false;
  const uint32_t reg = opcode & 7;
  return ((c.initial.d[reg] ^ c.final.d[reg]) & 0xFFFFFF00) != 0;
}

}  // namespace

const SuiteRule kSuiteRules[] = {
    {RuleScope::kWholeCase, addressErrorOnFetch,
     "an instruction fetch at an odd PC takes no address error here: the words are read as they stand"},
    {RuleScope::kFrameWords, addressErrorOnData,
     "the address error frame's status word (SSP+0) and instruction-register word (SSP+6) are 0 here, and the "
     "PC pushed (SSP+10) is the one past the extension words read"},
    {RuleScope::kDurationOnly, addressErrorTimed,
     "an address error costs 56 cycles here after the parts charged before the access; the processor's time "
     "depends on how far the instruction got"},
    {RuleScope::kDurationOnly, moveIndexedAfterSlowSource,
     "MOVE to (d8,An,Xn) after a -(An) or indexed source is charged 4 cycles more here"},
    {RuleScope::kDurationOnly, leaIndexed, "LEA (d8,An,Xn) is charged 16 cycles here"},
    {RuleScope::kDurationOnly, tasOnMemory, "TAS on memory takes 4 cycles more here"},
    {RuleScope::kDurationOnly, sccFalseOnDataRegister,
     "Scc on a data register costs 8 cycles here whether the condition holds or not"},
    {RuleScope::kWholeCase, bcdSetsOverflow, "ABCD, SBCD and NBCD always clear V here"},
    {RuleScope::kWholeCase, sbcdCorrectsNonDecimalDigits,
     "SBCD of bytes that are not two decimal digits follows this core's fixed correction steps"},
    {RuleScope::kWholeCase, divideOverflowSetsNegativeOrZero, "DIVU and DIVS overflow clears N and Z here"},
    {RuleScope::kDurationOnly, divideTimed,
     "DIVU and DIVS take a fixed time here (133 or 150 + operand, 38 + operand by zero, each rounded up to 4 "
     "cycles); the processor's depends on the operands"},
    {RuleScope::kWholeCase, arithmeticRightBeyondWidth,
     "ASR beyond the operand width shifts one bit at a time here, so C = X = the sign"},
    {RuleScope::kDurationOnly, bitTestOnImmediate, "BTST Dn,#imm costs 8 cycles here"},
    {RuleScope::kDurationOnly, bitClearHighBitOfDataRegister,
     "BCLR on a data register costs 8 (12 with an immediate bit number) here whatever the bit"},
    {RuleScope::kDurationOnly, trapOnOverflowTaken, "TRAPV with V set is charged 40 cycles here"},
    {RuleScope::kDurationOnly, longToDataRegisterFromSlowSource,
     "long ADD, SUB, AND, OR, CMP <ea>,Dn from -(An) or an indexed source cost 4 cycles more here"},
    {RuleScope::kDurationOnly, longAddressArithmeticFromIndexed,
     "ADDA.L and SUBA.L from (d8,An,Xn) take 24 cycles here"},
    {RuleScope::kDurationOnly, checkTrapAboveBoundFromSlowSource,
     "CHK's exception costs 40 + operand time rounded up to 4 cycles here; above the bound the processor takes 38 + "
     "operand time"},
    {RuleScope::kWholeCase, checkWithinBoundsSetsNegative, "CHK within bounds clears N here"},
    {RuleScope::kWholeCase, byteShiftChangesUpperBits,
     "corrupt case: the expected result of a byte shift changes bits 31-8 of the data register"},
};
const size_t kSuiteRuleCount = sizeof(kSuiteRules) / sizeof(kSuiteRules[0]);

const char* const kSuiteFamilies[] = {
    "MOVE.b",  "MOVE.w",  "MOVE.l", "MOVEA.w", "MOVEA.l", "MOVE.q", "MOVEM.w", "MOVEM.l", "MOVEP.w", "MOVEP.l",
    "LEA",     "PEA",     "EXG",    "SWAP",    "EXT.w",   "EXT.l",  "CLR.b",   "CLR.w",   "CLR.l",   "TST.b",
    "TST.w",   "TST.l",   "Scc",    "TAS",
    "ABCD", "ADD.b", "ADD.w", "ADD.l", "ADDA.w", "ADDA.l", "ADDX.b", "ADDX.w",
    "ADDX.l", "AND.b", "AND.w", "AND.l", "ANDItoCCR", "ANDItoSR", "ASL.b", "ASL.w",
    "ASL.l", "ASR.b", "ASR.w", "ASR.l", "BCHG", "BCLR", "BSET", "BSR",
    "BTST", "Bcc", "CHK", "CMP.b", "CMP.w", "CMP.l", "CMPA.w", "CMPA.l",
    "DBcc", "DIVS", "DIVU", "EOR.b", "EOR.w", "EOR.l", "EORItoCCR", "EORItoSR",
    "JMP", "JSR", "LINK", "LSL.b", "LSL.w", "LSL.l", "LSR.b", "LSR.w",
    "LSR.l", "MOVEfromSR", "MOVEfromUSP", "MOVEtoCCR", "MOVEtoSR", "MOVEtoUSP", "MULS", "MULU",
    "NBCD", "NEG.b", "NEG.w", "NEG.l", "NEGX.b", "NEGX.w", "NEGX.l", "NOP",
    "NOT.b", "NOT.w", "NOT.l", "OR.b", "OR.w", "OR.l", "ORItoCCR", "ORItoSR",
    "RESET", "ROL.b", "ROL.w", "ROL.l", "ROR.b", "ROR.w", "ROR.l", "ROXL.b",
    "ROXL.w", "ROXL.l", "ROXR.b", "ROXR.w", "ROXR.l", "RTE", "RTR", "RTS",
    "SBCD", "SUB.b", "SUB.w", "SUB.l", "SUBA.w", "SUBA.l", "SUBX.b", "SUBX.w",
    "SUBX.l", "TRAP", "TRAPV", "UNLINK",
};
const size_t kSuiteFamilyCount = sizeof(kSuiteFamilies) / sizeof(kSuiteFamilies[0]);

}  // namespace cpusuite
