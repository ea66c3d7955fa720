// Shifts and rotates, bit operations, BCD arithmetic, MULU, MULS, DIVU and DIVS. All end-charged.
#include <bit>

#include "cpu/ops_common.h"

namespace {

constexpr uint32_t kSizeBytes[3] = {1, 2, 4};

// --- Shifts and rotates -----------------------------------------------------------------------------

enum ShiftKind : int { kShiftArithmetic, kShiftLogical, kRotateExtend, kRotate };

// Shifts value (SIZE bytes) count times (1 to 63) and sets X N Z V C as the MC68000 does when it
// shifts one bit at a time; the result is computed in one step.
template <int KIND, bool LEFT, int SIZE>
inline uint32_t shiftValue(uint32_t value, uint32_t count) {
  constexpr uint32_t width = SIZE * 8;
  constexpr uint32_t mask = cpuSizeMask<SIZE>();
  value &= mask;
  uint32_t result;
  uint32_t carry;
  uint32_t overflow = 0;
  if constexpr (KIND == kShiftArithmetic || KIND == kShiftLogical) {
    if constexpr (LEFT) {
      result = count < width ? (value << count) & mask : 0;
      carry = count <= width ? (value >> (width - count)) & 1 : 0;
      if constexpr (KIND == kShiftArithmetic) {
        // V: the most significant bit changed at some step, that is the bits that pass through it
        // (the top count + 1 bits, then the zeros shifted in) are not all equal.
        if (count >= width) {
          overflow = value != 0;
        } else {
          const uint32_t topMask = static_cast<uint32_t>(((uint64_t{1} << (count + 1)) - 1) << (width - 1 - count));
          const uint32_t top = value & topMask;
          overflow = top != 0 && top != topMask;
        }
      }
    } else if constexpr (KIND == kShiftLogical) {
      result = count < width ? value >> count : 0;
      carry = count <= width ? (value >> (count - 1)) & 1 : 0;
    } else {
      const int64_t signedValue = static_cast<int64_t>(static_cast<int32_t>(cpuSignExtend<SIZE>(value)));
      const uint32_t shift = count < 63 ? count : 63;
      result = static_cast<uint32_t>(signedValue >> shift) & mask;
      carry = static_cast<uint32_t>(signedValue >> (shift - 1)) & 1;
    }
    g_cpuFlags.x = carry;
  } else if constexpr (KIND == kRotate) {
    const uint32_t steps = count % width;
    if constexpr (LEFT) result = steps ? ((value << steps) | (value >> (width - steps))) & mask : value;
    else result = steps ? ((value >> steps) | (value << (width - steps))) & mask : value;
    carry = LEFT ? result & 1 : (result >> (width - 1)) & 1;
  } else {
    // Rotation through X: a ring of width + 1 bits with X above the operand.
    constexpr uint64_t ringMask = (uint64_t{1} << (width + 1)) - 1;
    const uint64_t ring = (static_cast<uint64_t>(g_cpuFlags.x) << width) | value;
    const uint32_t steps = count % (width + 1);
    uint64_t rotated = ring;
    if (steps) {
      rotated = LEFT ? ((ring << steps) | (ring >> (width + 1 - steps))) & ringMask
                     : ((ring >> steps) | (ring << (width + 1 - steps))) & ringMask;
    }
    result = static_cast<uint32_t>(rotated) & mask;
    carry = static_cast<uint32_t>(rotated >> width) & 1;
    g_cpuFlags.x = carry;
  }
  g_cpuFlags.c = carry;
  g_cpuFlags.v = overflow;
  opsSetNZ<SIZE>(result);
  return result;
}

// Data register by an immediate count (the field's 0 means 8).
template <int KIND, bool LEFT, int SIZE, int COUNT>
void opShiftImmediate(uint32_t opcode) {
  const uint32_t reg = opcode & 7;
  constexpr uint32_t count = COUNT == 0 ? 8 : COUNT;
  cpuSetDataReg<SIZE>(reg, shiftValue<KIND, LEFT, SIZE>(g_cpu.d[reg], count));
  constexpr uint32_t raw = (SIZE == 4 ? 8 : 6) + 2 * count;
  cpuChargeRaw(raw);
  // Times ending in 2 let the next instruction share the last slot.
  if constexpr ((raw & 3) == 2) cpuCreditSet();
  else cpuCreditClear();
}

// Data register by the count in a data register, taken modulo 64.
template <int KIND, bool LEFT, int SIZE, int COUNT_REG>
void opShiftRegister(uint32_t opcode) {
  const uint32_t reg = opcode & 7;
  const uint32_t count = g_cpu.d[COUNT_REG] & 63;
  constexpr uint32_t base = SIZE == 4 ? 8 : 6;
  if (count == 0) {
    opsSetNZ<SIZE>(g_cpu.d[reg]);
    g_cpuFlags.v = 0;
    g_cpuFlags.c = KIND == kRotateExtend ? g_cpuFlags.x : 0;
    cpuChargeRaw(base);
    if constexpr (SIZE == 4) cpuCreditClear();
    return;
  }
  cpuSetDataReg<SIZE>(reg, shiftValue<KIND, LEFT, SIZE>(g_cpu.d[reg], count));
  cpuCharge(static_cast<int32_t>(2 * count));
  cpuChargeRaw(base);
  if constexpr (SIZE == 4) cpuCreditClear();
  else cpuCreditSet();
}

// Memory word by one bit.
template <int KIND, bool LEFT, int MODE>
void opShiftMemory(uint32_t opcode) {
  const uint32_t reg = opcode & 7;
  const uint32_t address = cpuEaAddress<MODE, 2>(reg);
  const uint32_t value = cpuReadWord(address);
  cpuWriteWord(address, shiftValue<KIND, LEFT, 2>(value, 1));
  cpuEndCharge<8 + cpuEaTime(MODE, 2)>();
}

// Register forms: index ((kind * 2 + left) * 3 + size) * 16 + register-count * 8 + count field.
struct ShiftRegisterMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    constexpr int field = static_cast<int>(I % 8);
    constexpr bool byRegister = (I / 8) % 2;
    constexpr int size = kSizeBytes[(I / 16) % 3];
    constexpr bool left = (I / 48) % 2;
    constexpr int kind = static_cast<int>(I / 96);
    if constexpr (byRegister) return &opShiftRegister<kind, left, size, field>;
    else return &opShiftImmediate<kind, left, size, field>;
  }
};

// Memory forms: index (kind * 2 + left) * 12 + mode.
struct ShiftMemoryMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    constexpr int mode = static_cast<int>(I % 12);
    constexpr bool left = (I / 12) % 2;
    constexpr int kind = static_cast<int>(I / 24);
    if constexpr (cpuEaIsMemoryAlterable(mode)) return &opShiftMemory<kind, left, mode>;
    else return nullptr;
  }
};

// --- BTST, BCHG, BCLR, BSET ------------------------------------------------------------------------------

enum BitOp : int { kBitTest, kBitChange, kBitClear, kBitSet };

template <int OP>
inline uint32_t bitApply(uint32_t value, uint32_t bit) {
  g_cpuFlags.z = ((value >> bit) & 1) ^ 1;
  if constexpr (OP == kBitChange) return value ^ (1u << bit);
  else if constexpr (OP == kBitClear) return value & ~(1u << bit);
  else if constexpr (OP == kBitSet) return value | (1u << bit);
  else return value;
}

template <int OP, bool IMMEDIATE, int MODE>
constexpr uint32_t bitRaw() {
  if constexpr (MODE == kEaDataReg) {
    if constexpr (OP == kBitTest) return IMMEDIATE ? 10 : 6;
    else return IMMEDIATE ? 12 : 8;
  } else if constexpr (OP == kBitTest && IMMEDIATE && MODE == kEaImmediate) {
    return 12;  // BTST #n,#imm
  } else if constexpr (OP == kBitTest) {
    return (IMMEDIATE ? 8 : 4) + cpuEaTime(MODE, 1);
  } else {
    return (IMMEDIATE ? 12 : 8) + cpuEaTime(MODE, 1);
  }
}

// The bit number comes from the extension word (IMMEDIATE) or from data register BIT_REG. A data
// register operand is a long (bit number modulo 32), a memory operand a byte (modulo 8).
template <int OP, bool IMMEDIATE, int MODE, int BIT_REG>
void opBit(uint32_t opcode) {
  const uint32_t reg = opcode & 7;
  const uint32_t bitNumber = IMMEDIATE ? cpuFetchExtWord() : g_cpu.d[BIT_REG];
  if constexpr (MODE == kEaDataReg) {
    const uint32_t result = bitApply<OP>(g_cpu.d[reg], bitNumber & 31);
    if constexpr (OP != kBitTest) g_cpu.d[reg] = result;
  } else if constexpr (MODE == kEaImmediate) {
    bitApply<OP>(cpuFetchImmediate<1>(), bitNumber & 7);
  } else {
    const uint32_t address = cpuEaAddress<MODE, 1>(reg);
    const uint32_t value = cpuReadByte(address);
    const uint32_t result = bitApply<OP>(value, bitNumber & 7);
    if constexpr (OP != kBitTest) cpuWriteByte(address, result);
  }
  cpuEndCharge<bitRaw<OP, IMMEDIATE, MODE>()>();
}

// Index ((op * 2 + immediate) * 8 + bit register) * 12 + mode; the immediate forms use bit
// register 0.
struct BitMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    constexpr int mode = static_cast<int>(I % 12);
    constexpr int bitReg = static_cast<int>((I / 12) % 8);
    constexpr bool immediate = (I / 96) % 2;
    constexpr int op = static_cast<int>(I / 192);
    // BTST reads any data operand (BTST #n,#imm included); the others change data-alterable ones.
    constexpr bool valid = op == kBitTest ? cpuEaIsData(mode) : cpuEaIsDataAlterable(mode);
    if constexpr (!valid || (immediate && bitReg != 0)) return nullptr;
    else return &opBit<op, immediate, mode, bitReg>;
  }
};

// --- ABCD, SBCD, NBCD ------------------------------------------------------------------------------------

// destination + source + X in decimal, from the plain binary sum s: a digit above 9 or a carry out
// of bit 3 adds 6; a sum above 0x99 or a carry out of bit 7 adds 0x60 and sets C.
inline uint32_t bcdAdd(uint32_t destination, uint32_t source) {
  const uint32_t extend = g_cpuFlags.x;
  const uint32_t wide = destination + source + extend;
  const bool halfCarry = (destination & 0x0F) + (source & 0x0F) + extend > 0x0F;
  const uint32_t sum = wide & 0xFF;
  uint32_t result = sum;
  if ((sum & 0x0F) > 9 || halfCarry) result += 6;
  uint32_t carry = 0;
  if (sum > 0x99 || wide > 0xFF) {
    result += 0x60;
    carry = 1;
  }
  return (result & 0xFF) | (carry << 8);
}

// destination - source - X in decimal, from the plain binary difference s.
inline uint32_t bcdSub(uint32_t destination, uint32_t source) {
  const uint32_t extend = g_cpuFlags.x;
  const int32_t wide = static_cast<int32_t>(destination) - static_cast<int32_t>(source) - static_cast<int32_t>(extend);
  const bool borrow = wide < 0;
  const bool halfBorrow =
      static_cast<int32_t>(destination & 0x0F) - static_cast<int32_t>(source & 0x0F) - static_cast<int32_t>(extend) < 0;
  const uint32_t difference = static_cast<uint32_t>(wide) & 0xFF;
  uint32_t result = difference;
  uint32_t carry = borrow;
  if ((difference & 0x0F) > 9 || halfBorrow) {
    result -= 6;
    carry = borrow || difference < 6;
  }
  if (difference > 0x99 || borrow) {
    result -= 0x60;
    carry = 1;
  }
  return (result & 0xFF) | (carry << 8);
}

// Flags of a BCD result (carry in bit 8): X = C, N = bit 7, V cleared, Z only cleared.
inline uint32_t bcdFlags(uint32_t packed) {
  const uint32_t result = packed & 0xFF;
  g_cpuFlags.c = g_cpuFlags.x = (packed >> 8) & 1;
  g_cpuFlags.n = (result >> 7) & 1;
  g_cpuFlags.v = 0;
  if (result) g_cpuFlags.z = 0;
  return result;
}

template <bool SUBTRACT, bool MEMORY, int RX>
void opBcdPair(uint32_t opcode) {
  const uint32_t ry = opcode & 7;
  if constexpr (!MEMORY) {
    const uint32_t destination = g_cpu.d[RX] & 0xFF;
    const uint32_t source = g_cpu.d[ry] & 0xFF;
    cpuSetDataReg<1>(RX, bcdFlags(SUBTRACT ? bcdSub(destination, source) : bcdAdd(destination, source)));
    cpuChargeRaw(6);
  } else {
    const uint32_t source = cpuReadByte(cpuEaAddress<kEaPreDec, 1>(ry));
    const uint32_t destinationAddress = cpuEaAddress<kEaPreDec, 1>(RX);
    const uint32_t destination = cpuReadByte(destinationAddress);
    cpuWriteByte(destinationAddress, bcdFlags(SUBTRACT ? bcdSub(destination, source) : bcdAdd(destination, source)));
    cpuChargeRaw(18);
  }
}

template <bool SUBTRACT>
struct BcdPairMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    return &opBcdPair<SUBTRACT, (I % 2) != 0, static_cast<int>(I / 2)>;
  }
};

template <int MODE>
void opNbcd(uint32_t opcode) {
  const uint32_t reg = opcode & 7;
  if constexpr (MODE == kEaDataReg) {
    cpuSetDataReg<1>(reg, bcdFlags(bcdSub(0, g_cpu.d[reg] & 0xFF)));
    cpuChargeRaw(6);
  } else {
    const uint32_t address = cpuEaAddress<MODE, 1>(reg);
    const uint32_t value = cpuReadByte(address);
    cpuWriteByte(address, bcdFlags(bcdSub(0, value)));
    cpuEndCharge<8 + cpuEaTime(MODE, 1)>();
  }
}

struct NbcdMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    if constexpr (cpuEaIsDataAlterable(static_cast<int>(I))) return &opNbcd<static_cast<int>(I)>;
    else return nullptr;
  }
};

// --- MULU, MULS, DIVU, DIVS -------------------------------------------------------------------------------

template <bool SIGNED, int MODE, int DREG>
void opMultiply(uint32_t opcode) {
  const uint32_t source = cpuEaRead<MODE, 2>(opcode & 7);
  uint32_t result;
  uint32_t steps;
  if constexpr (SIGNED) {
    result = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(source)) *
                                   static_cast<int32_t>(static_cast<int16_t>(g_cpu.d[DREG])));
    // Neighbouring bit pairs that differ in the source with a 0 appended below it.
    const uint32_t extended = source << 1;
    steps = static_cast<uint32_t>(std::popcount((extended ^ (extended >> 1)) & 0xFFFF));
  } else {
    result = source * (g_cpu.d[DREG] & 0xFFFF);
    steps = static_cast<uint32_t>(std::popcount(source));
  }
  g_cpu.d[DREG] = result;
  opsSetNZ<4>(result);
  g_cpuFlags.v = 0;
  g_cpuFlags.c = 0;
  // The operand's time is part of the rounded sum; the raw time recorded is 0.
  cpuChargeRaw(38 + 2 * steps + cpuEaTime(MODE, 2));
  g_cpuLastRaw = 0;
  cpuCreditClear();
}

template <bool SIGNED, int MODE, int DREG>
void opDivide(uint32_t opcode) {
  const uint32_t source = cpuEaRead<MODE, 2>(opcode & 7);
  constexpr uint32_t operandTime = cpuEaTime(MODE, 2);
  if (source == 0) {
    // The register unchanged, C cleared (the processor's documented "always cleared"), the other
    // condition codes kept; PC of the next instruction.
    g_cpuFlags.c = 0;
    cpuRaiseException(0x14, 38 + operandTime);
    return;
  }
  const uint32_t dividend = g_cpu.d[DREG];
  bool overflow;
  uint32_t quotient;
  uint32_t remainder;
  if constexpr (SIGNED) {
    const int64_t wideQuotient = static_cast<int64_t>(static_cast<int32_t>(dividend)) / static_cast<int16_t>(source);
    const int64_t wideRemainder = static_cast<int64_t>(static_cast<int32_t>(dividend)) % static_cast<int16_t>(source);
    overflow = wideQuotient < -32768 || wideQuotient > 32767;
    quotient = static_cast<uint32_t>(wideQuotient);
    remainder = static_cast<uint32_t>(wideRemainder);
  } else {
    overflow = dividend / source > 0xFFFF;
    quotient = dividend / source;
    remainder = dividend % source;
  }
  if (overflow) {
    g_cpuFlags.v = 1;
    g_cpuFlags.n = 0;
    g_cpuFlags.z = 0;
    g_cpuFlags.c = 0;
  } else {
    g_cpu.d[DREG] = (remainder << 16) | (quotient & 0xFFFF);
    opsSetNZ<2>(quotient);
    g_cpuFlags.v = 0;
    g_cpuFlags.c = 0;
  }
  // A fixed time whatever the operands.
  constexpr uint32_t raw = (SIGNED ? 150 : 133) + operandTime;
  cpuEndCharge<raw>();
}

// Index (signed * 8 + register) * 12 + mode.
template <bool DIVIDE>
struct MulDivMaker {
  template <std::size_t I>
  static constexpr CpuOpcodeHandler make() {
    constexpr int mode = static_cast<int>(I % 12);
    constexpr int dreg = static_cast<int>((I / 12) % 8);
    constexpr bool isSigned = I / 96;
    if constexpr (!cpuEaIsData(mode)) return nullptr;
    else if constexpr (DIVIDE) return &opDivide<isSigned, mode, dreg>;
    else return &opMultiply<isSigned, mode, dreg>;
  }
};

// --- Decoding ------------------------------------------------------------------------------------------------

CpuOpcodeHandler decodeBitOperation(uint32_t opcode, int mode) {
  const std::size_t op = (opcode >> 6) & 3;
  if (opcode & 0x0100) {
    if (mode == kEaAddrReg) return nullptr;  // MOVEP
    return opsPick<BitMaker, 768>((op * 2 * 8 + ((opcode >> 9) & 7)) * 12 + static_cast<std::size_t>(mode));
  }
  if ((opcode & 0x0F00) != 0x0800) return nullptr;
  return opsPick<BitMaker, 768>((op * 2 + 1) * 8 * 12 + static_cast<std::size_t>(mode));
}

CpuOpcodeHandler decodeShift(uint32_t opcode) {
  const uint32_t sizeField = (opcode >> 6) & 3;
  const bool left = (opcode & 0x0100) != 0;
  if (sizeField == 3) {
    if (opcode & 0x0800) return nullptr;  // bit-field words of later processors
    const int mode = cpuEaMode(opcode & 0x3F);
    if (mode == kEaInvalid) return nullptr;
    const std::size_t kind = (opcode >> 9) & 3;
    return opsPick<ShiftMemoryMaker, 96>((kind * 2 + (left ? 1 : 0)) * 12 + static_cast<std::size_t>(mode));
  }
  const std::size_t kind = (opcode >> 3) & 3;
  const std::size_t byRegister = (opcode >> 5) & 1;
  const std::size_t field = (opcode >> 9) & 7;
  return opsPick<ShiftRegisterMaker, 384>((((kind * 2 + (left ? 1 : 0)) * 3 + sizeField) * 2 + byRegister) * 8 + field);
}

}  // namespace

CpuOpcodeHandler cpuDecodeShiftBitBcd(uint16_t opcode) {
  const uint32_t line = opcode >> 12;
  const int mode = cpuEaMode(opcode & 0x3F);
  const uint32_t reg = (opcode >> 9) & 7;
  const uint32_t opmode = (opcode >> 6) & 7;
  switch (line) {
    case 0x0:
      return mode == kEaInvalid ? nullptr : decodeBitOperation(opcode, mode);
    case 0x4:
      if ((opcode & 0xFFC0) == 0x4800 && mode != kEaInvalid) return opsPick<NbcdMaker, 12>(static_cast<std::size_t>(mode));
      return nullptr;
    case 0x8:
    case 0xC: {
      const bool isDivideLine = line == 0x8;
      if (opmode == 3 || opmode == 7) {
        if (mode == kEaInvalid) return nullptr;
        const std::size_t index = ((opmode == 7 ? 8 : 0) + reg) * 12 + static_cast<std::size_t>(mode);
        return isDivideLine ? opsPick<MulDivMaker<true>, 192>(index) : opsPick<MulDivMaker<false>, 192>(index);
      }
      if ((opcode & 0x01F0) == 0x0100) {  // SBCD, ABCD: opmode 4, register or -(An) forms
        const std::size_t index = reg * 2 + ((opcode >> 3) & 1);
        return isDivideLine ? opsPick<BcdPairMaker<true>, 16>(index) : opsPick<BcdPairMaker<false>, 16>(index);
      }
      return nullptr;
    }
    case 0xE:
      return decodeShift(opcode);
    default:
      return nullptr;
  }
}
