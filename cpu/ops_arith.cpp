// Arithmetic and logic instructions: the decoder, and the immediate, extended, CMPM and negating
// forms. The two-operand forms' tables are built in the other ops_arith*.cpp files.
#include "cpu/ops_arith.h"

namespace {

// --- ORI, ANDI, SUBI, ADDI, EORI, CMPI ----------------------------------------------------------------

template <int OP, int SIZE, int MODE>
constexpr uint32_t immediateRaw() {
  // ANDI and CMPI to a long data register take 14, the other long forms 16; byte and word take 8
  // whatever the operation.
  if constexpr (MODE == kEaDataReg) {
    if constexpr (SIZE != 4) return 8;
    else if constexpr (OP == kAluCmp || OP == kAluAnd) return 14;
    else return 16;
  } else if constexpr (OP == kAluCmp) {
    // CMPI never writes its operand back, so its memory forms cost less than those below: 12
    // instead of 20 for a long, before the address time is added.
    return (SIZE == 4 ? 12 : 8) + cpuEaTime(MODE, SIZE);
  } else {
    return (SIZE == 4 ? 20 : 12) + cpuEaTime(MODE, SIZE);
  }
}

// The immediate stands before the operand's extension words in the instruction stream, so it must
// be fetched before cpuEaAddress runs. Swapping the two would take a displacement for the
// immediate.
template <int OP, int SIZE, int MODE>
void opImmediate(uint32_t opcode) {
  const uint32_t reg = opcode & 7;
  const uint32_t immediate = cpuFetchImmediate<SIZE>();
  if constexpr (MODE == kEaDataReg) {
    const uint32_t result = opsAlu<OP, SIZE>(g_cpu.d[reg], immediate);
    if constexpr (OP != kAluCmp) cpuSetDataReg<SIZE>(reg, result);
  } else {
    // The address is worked out once and serves both the read and the write; a second cpuEaAddress
    // call would step An again for (An)+ and -(An).
    const uint32_t address = cpuEaAddress<MODE, SIZE>(reg);
    const uint32_t destination = cpuReadSized<SIZE>(address);
    const uint32_t result = opsAlu<OP, SIZE>(destination, immediate);
    if constexpr (OP != kAluCmp) cpuWriteSized<SIZE>(address, result);
  }
  cpuEndCharge<immediateRaw<OP, SIZE, MODE>()>();
}

template <int OP>
struct ImmediateMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    // Undoes the decoder's sizeField * 12 + mode: I = 29 gives mode 5 and size kSizeBytes[2] = 4.
    // Modes that are not data-alterable give nullptr, which lets the opcode table go on to its
    // next decoder.
    constexpr int mode = static_cast<int>(I % 12);
    constexpr int size = kSizeBytes[I / 12];
    if constexpr (cpuEaIsDataAlterable(mode)) return &opImmediate<OP, size, mode>;
    else return nullptr;
  }
};

// --- ADDX, SUBX, CMPM -----------------------------------------------------------------------------------

// -(An) of ADDX and SUBX; longs are read low word first.
template <int SIZE>
inline uint32_t extendedOperandAddress(uint32_t reg) {
  if constexpr (SIZE == 4) return cpuPreDecLongLowWordFirst(reg);
  else return cpuEaAddress<kEaPreDec, SIZE>(reg);
}

// RX, the destination register, is fixed per handler, while the source register is read from the
// opcode. Both forms feed the X flag in, which is how multi-precision sums carry from one part to
// the next.
template <bool SUBTRACT, int SIZE, bool MEMORY, int RX>
void opExtended(uint32_t opcode) {
  const uint32_t ry = opcode & 7;
  if constexpr (!MEMORY) {
    const uint32_t result = SUBTRACT ? opsSub<SIZE, true, false>(g_cpu.d[RX], g_cpu.d[ry], g_cpuFlags.x)
                                     : opsAdd<SIZE, true>(g_cpu.d[RX], g_cpu.d[ry], g_cpuFlags.x);
    cpuSetDataReg<SIZE>(RX, result);
    cpuEndCharge<SIZE == 4 ? 8 : 4>();
  } else {
    // -(Ay),-(Ax): the source is decremented and read first.
    const uint32_t source = cpuReadSized<SIZE>(extendedOperandAddress<SIZE>(ry));
    // This must follow the source read. When both fields name the same register it is decremented
    // twice: with A0 = 0x1008 a long takes its source at 0x1004 and its destination at 0x1000.
    const uint32_t destinationAddress = extendedOperandAddress<SIZE>(RX);
    const uint32_t destination = cpuReadSized<SIZE>(destinationAddress);
    const uint32_t result = SUBTRACT ? opsSub<SIZE, true, false>(destination, source, g_cpuFlags.x)
                                     : opsAdd<SIZE, true>(destination, source, g_cpuFlags.x);
    cpuWriteSized<SIZE>(destinationAddress, result);
    cpuEndCharge<SIZE == 4 ? 30 : 18>();
  }
}

template <bool SUBTRACT>
struct ExtendedMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    // Matches extendedIndex in decodeTwoOperand: I = 21 is the memory form (21 % 2 = 1), word size
    // (10 % 3 = 1) and RX = 3 (21 / 6).
    constexpr bool memory = I % 2;
    constexpr int size = kSizeBytes[(I / 2) % 3];
    constexpr int rx = static_cast<int>(I / 6);
    return &opExtended<SUBTRACT, size, memory, rx>;
  }
};

// Source first, then destination, each stepping its register; with the same register twice, two
// neighbouring operands are compared. The difference is dropped, as only the flags matter.
template <int SIZE, int RX>
void opCmpm(uint32_t opcode) {
  const uint32_t ry = opcode & 7;
  const uint32_t source = cpuReadSized<SIZE>(cpuEaAddress<kEaPostInc, SIZE>(ry));
  const uint32_t destination = cpuReadSized<SIZE>(cpuEaAddress<kEaPostInc, SIZE>(RX));
  opsSub<SIZE, false, true>(destination, source, 0);
  // Both times are multiples of 4, so no half-used slot is left to share and the credit is
  // cleared. CMPA follows the same rule and sets it only when raw & 3 is 2.
  cpuChargeRaw(SIZE == 4 ? 20 : 12);
  cpuCreditClear();
}

struct CmpmMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    return &opCmpm<kSizeBytes[I % 3], static_cast<int>(I / 3)>;
  }
};

// --- NEGX, NEG, NOT ---------------------------------------------------------------------------------------

enum NegateKind : int { kNegateWithExtend, kNegate, kComplement };

template <int KIND, int SIZE>
inline uint32_t negateValue(uint32_t value) {
  // NEGX subtracts X as well: a byte value of 1 with X set gives 0 - 1 - 1 = 0xFE. NOT is an
  // exclusive or with all ones of the operand size, so byte 0x5A becomes 0xA5.
  if constexpr (KIND == kNegateWithExtend) return opsSub<SIZE, true, false>(0, value, g_cpuFlags.x);
  else if constexpr (KIND == kNegate) return opsSub<SIZE, false, false>(0, value, 0);
  else return opsAlu<kAluEor, SIZE>(value, cpuSizeMask<SIZE>());
}

template <int KIND, int SIZE, int MODE>
void opNegate(uint32_t opcode) {
  const uint32_t reg = opcode & 7;
  if constexpr (MODE == kEaDataReg) {
    cpuSetDataReg<SIZE>(reg, negateValue<KIND, SIZE>(g_cpu.d[reg]));
    cpuEndCharge<SIZE == 4 ? 6 : 4>();
  } else {
    // As in opImmediate, one address serves the read and the write, so An steps only once.
    const uint32_t address = cpuEaAddress<MODE, SIZE>(reg);
    const uint32_t value = cpuReadSized<SIZE>(address);
    cpuWriteSized<SIZE>(address, negateValue<KIND, SIZE>(value));
    cpuEndCharge<(SIZE == 4 ? 12 : 8) + cpuEaTime(MODE, SIZE)>();
  }
}

template <int KIND>
struct NegateMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    constexpr int mode = static_cast<int>(I % 12);
    constexpr int size = kSizeBytes[I / 12];
    if constexpr (cpuEaIsDataAlterable(mode)) return &opNegate<KIND, size, mode>;
    else return nullptr;
  }
};

// --- Decoding -------------------------------------------------------------------------------------------

CpuOpcodeHandler decodeLine0(uint32_t opcode, int mode, uint32_t sizeField) {
  if (opcode & 0x0100) return nullptr;  // bit operations and MOVEP
  const std::size_t index = sizeField * 12 + static_cast<std::size_t>(mode);
  // Bits 11-9 select the operation: 0x0C40, a word CMPI to D0, has 6 there. Value 4 holds the bit
  // operations with an immediate bit number and falls to the default.
  switch ((opcode >> 9) & 7) {
    case 0: return opsPick<ImmediateMaker<kAluOr>, 36>(index);
    case 1: return opsPick<ImmediateMaker<kAluAnd>, 36>(index);
    case 2: return opsPick<ImmediateMaker<kAluSub>, 36>(index);
    case 3: return opsPick<ImmediateMaker<kAluAdd>, 36>(index);
    case 5: return opsPick<ImmediateMaker<kAluEor>, 36>(index);
    case 6: return opsPick<ImmediateMaker<kAluCmp>, 36>(index);
    default: return nullptr;
  }
}

CpuOpcodeHandler decodeLine4(uint32_t opcode, int mode, uint32_t sizeField) {
  const std::size_t index = sizeField * 12 + static_cast<std::size_t>(mode);
  // Bits 11-8 select the operation; other values, such as 0x2 for CLR, are not claimed here.
  switch ((opcode >> 8) & 0xF) {
    case 0x0: return opsPick<NegateMaker<kNegateWithExtend>, 36>(index);
    case 0x4: return opsPick<NegateMaker<kNegate>, 36>(index);
    case 0x6: return opsPick<NegateMaker<kComplement>, 36>(index);
    default: return nullptr;
  }
}

// Lines 8, 9, B, C, D: the two-operand forms with a data register in bits 11-9.
CpuOpcodeHandler decodeTwoOperand(uint32_t line, uint32_t opcode, int mode) {
  const uint32_t reg = (opcode >> 9) & 7;
  const uint32_t opmode = (opcode >> 6) & 7;
  const std::size_t sizeField = opmode & 3;
  // Valid only for opmodes 0-2 and 4-6. With 3 or 7 sizeField is 3 and the index would slide into
  // the next register's rows, so addressForm must be ruled out before it is used. For 0xD441
  // (ADD.W D1,D2) it is (2 * 3 + 1) * 12 = 84 plus the mode, and 84 / 36 gives back register 2.
  const std::size_t index = (reg * 3 + sizeField) * 12 + static_cast<std::size_t>(mode);
  // Opmode 3 is the word form and 7 the long form, hence two sizes per register, as
  // AddressRegMaker expects.
  const std::size_t addressIndex = (reg * 2 + (opmode == 7 ? 1 : 0)) * 12 + static_cast<std::size_t>(mode);
  const std::size_t extendedIndex = (reg * 3 + sizeField) * 2 + (mode == kEaAddrReg ? 1 : 0);
  const bool toRegister = opmode < 3;
  const bool addressForm = opmode == 3 || opmode == 7;
  switch (line) {
    case 0x8:  // OR; DIVU, DIVS and SBCD are decoded elsewhere
      if (toRegister) return opsArithToDataReg(kAluOr, index);
      if (addressForm) return nullptr;
      // Register modes yield nullptr from FromDataRegMaker for OR and AND, which leaves those
      // encodings to the decoders of SBCD, ABCD and EXG.
      return opsArithFromDataReg(kAluOr, index);
    case 0xC:  // AND; MULU, MULS, ABCD and EXG are decoded elsewhere
      if (toRegister) return opsArithToDataReg(kAluAnd, index);
      if (addressForm) return nullptr;
      return opsArithFromDataReg(kAluAnd, index);
    case 0x9:
    case 0xD: {
      const bool subtract = line == 0x9;
      if (toRegister)
        return subtract ? opsArithToDataReg(kAluSub, index) : opsArithToDataReg(kAluAdd, index);
      if (addressForm)
        return subtract ? opsArithAddressReg(kAddressSub, addressIndex)
                        : opsArithAddressReg(kAddressAdd, addressIndex);
      // ADD and SUB have no register destination in this direction; the 68000 uses these two modes
      // for ADDX and SUBX, with the address-register mode standing for -(Ay),-(Ax).
      if (mode == kEaDataReg || mode == kEaAddrReg)
        return subtract ? opsPick<ExtendedMaker<true>, 48>(extendedIndex) : opsPick<ExtendedMaker<false>, 48>(extendedIndex);
      return subtract ? opsArithFromDataReg(kAluSub, index) : opsArithFromDataReg(kAluAdd, index);
    }
    case 0xB:
      if (toRegister) return opsArithToDataReg(kAluCmp, index);
      if (addressForm) return opsArithAddressReg(kAddressCmp, addressIndex);
      // CMPM occupies the address-register mode of EOR, so it is picked out first; a data register
      // remains a valid EOR destination.
      if (mode == kEaAddrReg) return opsPick<CmpmMaker, 24>(reg * 3 + sizeField);
      return opsArithFromDataReg(kAluEor, index);
    default:
      return nullptr;
  }
}

}  // namespace

// A nullptr result means the opcode is not claimed here; the table builder then tries the next
// decoder and ends at the illegal-instruction handler.
CpuOpcodeHandler cpuDecodeArithmetic(uint16_t opcode) {
  const uint32_t line = opcode >> 12;
  const int mode = cpuEaMode(opcode & 0x3F);
  // An invalid mode has to be turned away before any index is formed, since each table row has
  // just 12 modes.
  if (mode == kEaInvalid) return nullptr;
  const uint32_t sizeField = (opcode >> 6) & 3;
  switch (line) {
    case 0x0:
      // Size field 3 would give an index of 36 or more, past the end of the 36-entry tables.
      return sizeField == 3 ? nullptr : decodeLine0(opcode, mode, sizeField);
    case 0x4:
      // With size field 3 these encodings are the moves to and from SR and CCR.
      return sizeField == 3 ? nullptr : decodeLine4(opcode, mode, sizeField);
    case 0x5: {
      if (sizeField == 3) return nullptr;  // Scc, DBcc
      // Bits 11-9 hold the quick data, and 0 stands for 8: opQuick makes that change, so the raw
      // field goes into the index.
      const std::size_t index = (((opcode >> 9) & 7) * 3 + sizeField) * 12 + static_cast<std::size_t>(mode);
      return opsArithQuick((opcode & 0x0100) != 0, index);
    }
    case 0x8:
    case 0x9:
    case 0xB:
    case 0xC:
    case 0xD:
      return decodeTwoOperand(line, opcode, mode);
    default:
      return nullptr;
  }
}
