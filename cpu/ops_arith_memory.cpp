// ADD, SUB, AND, OR and EOR Dn,<ea>: the handler tables.
#include "cpu/ops_arith.h"

CpuOpcodeHandler opsArithFromDataReg(int op, std::size_t index) {
  switch (op) {
    case kAluAdd: return opsPick<FromDataRegMaker<kAluAdd>, 288>(index);
    case kAluSub: return opsPick<FromDataRegMaker<kAluSub>, 288>(index);
    case kAluAnd: return opsPick<FromDataRegMaker<kAluAnd>, 288>(index);
    case kAluOr: return opsPick<FromDataRegMaker<kAluOr>, 288>(index);
    case kAluEor: return opsPick<FromDataRegMaker<kAluEor>, 288>(index);
    default: return nullptr;
  }
}
