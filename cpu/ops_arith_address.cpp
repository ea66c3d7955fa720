// ADDA, SUBA, CMPA, ADDQ and SUBQ: the handler tables.
#include "cpu/ops_arith.h"

// The operation is a template argument, so the run-time op can only select a table; an index of
// 192 or more gives nullptr.
CpuOpcodeHandler opsArithAddressReg(int op, std::size_t index) {
  switch (op) {
    case kAddressAdd: return opsPick<AddressRegMaker<kAddressAdd>, 192>(index);
    case kAddressSub: return opsPick<AddressRegMaker<kAddressSub>, 192>(index);
    case kAddressCmp: return opsPick<AddressRegMaker<kAddressCmp>, 192>(index);
    default: return nullptr;
  }
}

// Index 287 is the last entry of either table; larger ones give nullptr.
CpuOpcodeHandler opsArithQuick(bool subtract, std::size_t index) {
  return subtract ? opsPick<QuickMaker<true>, 288>(index) : opsPick<QuickMaker<false>, 288>(index);
}
