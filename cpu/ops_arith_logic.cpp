// AND and OR <ea>,Dn: the handler tables.
#include "cpu/ops_arith.h"

CpuOpcodeHandler opsArithLogicToDataReg(int op, std::size_t index) {
  switch (op) {
    case kAluAnd: return opsPick<ToDataRegMaker<kAluAnd>, 288>(index);
    case kAluOr: return opsPick<ToDataRegMaker<kAluOr>, 288>(index);
    default: return nullptr;
  }
}
