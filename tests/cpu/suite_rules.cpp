// The families of the single-instruction suite that the core builds, and the rules that exclude
// the cases where this core deliberately differs from the MC68000.
#include "tests/cpu/suite_case.h"

namespace cpusuite {

namespace {

bool traceSet(const SuiteCase& c) { return (c.initial.sr & 0x8000) != 0; }

bool isMove(uint32_t opcode) {
  const uint32_t line = opcode >> 12;
  return line >= 1 && line <= 3 && ((opcode >> 6) & 7) != 1;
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

}  // namespace

const SuiteRule kSuiteRules[] = {
    {RuleScope::kWholeCase, traceSet,
     "trace is taken at the slice end after the instruction; a one-instruction run includes it"},
    {RuleScope::kWholeCase, isAddressError,
     "address error frames hold zeroed status and instruction-register words here, and the pushed "
     "PC follows this core's extension-word order"},
    {RuleScope::kDurationOnly, moveIndexedAfterSlowSource,
     "MOVE to (d8,An,Xn) after a -(An) or indexed source is charged 4 cycles more here"},
    {RuleScope::kDurationOnly, leaIndexed, "LEA (d8,An,Xn) is charged 16 cycles here"},
    {RuleScope::kDurationOnly, tasOnMemory, "TAS on memory takes 4 cycles more here"},
    {RuleScope::kDurationOnly, sccFalseOnDataRegister,
     "Scc on a data register costs 8 cycles here whether the condition holds or not"},
};
const size_t kSuiteRuleCount = sizeof(kSuiteRules) / sizeof(kSuiteRules[0]);

const char* const kSuiteFamilies[] = {
    "MOVE.b",  "MOVE.w",  "MOVE.l", "MOVEA.w", "MOVEA.l", "MOVE.q", "MOVEM.w", "MOVEM.l", "MOVEP.w", "MOVEP.l",
    "LEA",     "PEA",     "EXG",    "SWAP",    "EXT.w",   "EXT.l",  "CLR.b",   "CLR.w",   "CLR.l",   "TST.b",
    "TST.w",   "TST.l",   "Scc",    "TAS",
};
const size_t kSuiteFamilyCount = sizeof(kSuiteFamilies) / sizeof(kSuiteFamilies[0]);

}  // namespace cpusuite
