// ADD, SUB and CMP <ea>,Dn: the handler tables.
#include "cpu/ops_arith.h"

CpuOpcodeHandler opsArithToDataReg(int op, std::size_t index) {
  switch (op) {
    case kAluAdd: return opsPick<ToDataRegMaker<kAluAdd>, 288>(index);
    case kAluSub: return opsPick<ToDataRegMaker<kAluSub>, 288>(index);
    case kAluCmp: return opsPick<ToDataRegMaker<kAluCmp>, 288>(index);
    default: return opsArithLogicToDataReg(op, index);
  }
}
