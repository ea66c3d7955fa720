// Data movement and single-operand instructions: MOVEQ, MOVEM, MOVEP, LEA, PEA, EXG, SWAP, EXT,
// CLR, TST, Scc, TAS, and the decoder of the data movement families (MOVE and MOVEA are in
// ops_move_*.cpp).
#include <array>
#include <utility>

#include "cpu/cpu_internal.h"
#include "cpu/ops_move.h"

namespace {

// Maps data movement opcodes to handlers through tables that are filled at compile time, and holds
// the handlers themselves. cpuDecodeDataMovement switches on the top four opcode bits and returns
// a table entry, or nullptr when the opcode is not one of these forms. The pick templates choose
// an instantiation per opcode pattern, so mode, size and upper register are constants inside a
// handler. The low register field is taken from the runtime opcode, because handlers are shared
// through the canonical opcode. Handlers work on the shared g_cpu and account for their own
// cycles.
constexpr int sizeOfField(uint32_t field) { return field == 0 ? 1 : field == 1 ? 2 : field == 2 ? 4 : 0; }

// --- MOVEQ ---

template <uint32_t REG>
void opMoveq(uint32_t opcode) {
  // The low opcode byte is the signed operand: 0x70FF loads 0xFFFFFFFF into D0, so N is set and Z
  // is clear.
  const uint32_t value = cpuSignExtend<1>(opcode);
  g_cpu.d[REG] = value;
  cpuSetLogicFlags<4>(value);
  cpuEndCharge<4>();
}

// --- MOVEP ---

// 0000 ddd 1oo 001 aaa: opmode 4 word to register, 5 long to register, 6 word to memory, 7 long to memory.
template <uint32_t OP>
void opMovep(uint32_t opcode) {
  constexpr uint32_t dataReg = (OP >> 9) & 7;
  constexpr uint32_t opmode = (OP >> 6) & 7;
  constexpr uint32_t bytes = (opmode & 1) ? 4 : 2;
  // The displacement is signed, so an extension word of 0xFFFE addresses two bytes below the
  // register.
  const uint32_t address = g_cpu.a[opcode & 7] + cpuSignExtend<2>(cpuFetchExtWord());
  if constexpr (opmode >= 6) {
    const uint32_t value = g_cpu.d[dataReg];
    // The highest byte goes out first, on every second address: the long 0x11223344 at 0x1000 puts
    // 11 at 0x1000, 22 at 0x1002, 33 at 0x1004 and 44 at 0x1006.
    for (uint32_t i = 0; i < bytes; ++i) cpuWriteByte(address + 2 * i, (value >> (8 * (bytes - 1 - i))) & 0xFF);
  } else {
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i) value = (value << 8) | cpuReadByte(address + 2 * i);
    // The word form replaces only the low half of the register; the long form replaces all of it.
    if constexpr (bytes == 2) cpuSetDataReg<2>(dataReg, value);
    else g_cpu.d[dataReg] = value;
  }
  cpuChargeRaw(bytes == 2 ? 16 : 24);
  cpuCreditClear();
}

// --- LEA, PEA ---

constexpr uint32_t leaTime(int mode) {
  switch (mode) {
    case kEaIndirect: return 4;
    case kEaDisp16: return 8;
    case kEaIndex8: return 16;
    case kEaAbsWord: return 8;
    case kEaAbsLong: return 12;
    case kEaPcDisp16: return 8;
    default: return 12;  // (d8,PC,Xn)
  }
}
constexpr uint32_t peaTime(int mode) {
  switch (mode) {
    case kEaIndirect: return 12;
    case kEaDisp16: return 16;
    case kEaIndex8: return 20;
    case kEaAbsWord: return 16;
    case kEaAbsLong: return 20;
    case kEaPcDisp16: return 16;
    default: return 20;  // (d8,PC,Xn)
  }
}

template <uint32_t OP>
void opLea(uint32_t opcode) {
  constexpr int mode = cpuEaMode(OP & 0x3F);
  // The result is the address itself: the operand is not read and the flags stay as they are.
  g_cpu.a[(OP >> 9) & 7] = cpuEaAddress<mode, 4>(opcode & 7);
  cpuEndCharge<leaTime(mode)>();
}

template <uint32_t OP>
void opPea(uint32_t opcode) {
  constexpr int mode = cpuEaMode(OP & 0x3F);
  const uint32_t address = cpuEaAddress<mode, 4>(opcode & 7);
  // The address is computed before A7 moves, so PEA (A7) pushes the old stack pointer. A7 is
  // stepped only after the write, so a write that faults leaves it unchanged.
  cpuWriteLong(g_cpu.a[7] - 4, address);
  g_cpu.a[7] -= 4;
  cpuEndCharge<peaTime(mode)>();
}

// --- EXG, SWAP, EXT ---

// opmode 0x08 Dx,Dy; 0x09 Ax,Ay; 0x11 Dx,Ay (bits 7-3).
template <uint32_t OP>
void opExg(uint32_t opcode) {
  constexpr uint32_t opmode = (OP >> 3) & 0x1F;
  // Registers are numbered 0-7 for data and 8-15 for address. EXG D0,A1 (0xC189) has opmode 0x11,
  // which leaves x at 0 and makes y 1 + 8 = 9.
  constexpr uint32_t x = ((OP >> 9) & 7) + (opmode == 0x09 ? 8 : 0);
  const uint32_t y = (opcode & 7) + (opmode == 0x08 ? 0 : 8);
  uint32_t* regs = cpuRegs();
  const uint32_t value = regs[x];
  regs[x] = regs[y];
  regs[y] = value;
  cpuChargeRaw(6);
  cpuCreditSet();
}

void opSwap(uint32_t opcode) {
  uint32_t& reg = g_cpu.d[opcode & 7];
  // 0x12345678 becomes 0x56781234; the flags then describe the whole long, not one half.
  reg = (reg >> 16) | (reg << 16);
  cpuSetLogicFlags<4>(reg);
  cpuEndCharge<4>();
}

void opExtWord(uint32_t opcode) {
  const uint32_t reg = opcode & 7;
  // Only the low word changes: 0x12340080 becomes 0x1234FF80, and the flags are taken from that
  // word.
  cpuSetDataReg<2>(reg, cpuSignExtend<1>(g_cpu.d[reg]));
  cpuSetLogicFlags<2>(g_cpu.d[reg]);
  cpuEndCharge<4>();
}

void opExtLong(uint32_t opcode) {
  const uint32_t reg = opcode & 7;
  // The upper half is replaced by copies of bit 15: 0x12348000 becomes 0xFFFF8000.
  g_cpu.d[reg] = cpuSignExtend<2>(g_cpu.d[reg]);
  cpuSetLogicFlags<4>(g_cpu.d[reg]);
  cpuEndCharge<4>();
}

// --- MOVEM ---

// Registers to memory: 0100 1000 1s mode; memory to registers: 0100 1100 1s mode.
template <uint32_t OP>
void opMovemToMemory(uint32_t opcode) {
  constexpr int mode = cpuEaMode(OP & 0x3F);
  constexpr int size = (OP & 0x40) ? 4 : 2;
  constexpr int32_t perRegister = size == 4 ? 8 : 4;
  // This part of the time is charged at the end, the rest per register in the loop: three longs to
  // -(An) cost 3 * 8 + 8 = 32.
  constexpr uint32_t base = mode == kEaIndirect || mode == kEaPreDec ? 8
                            : mode == kEaDisp16 || mode == kEaAbsWord ? 12
                            : mode == kEaIndex8                       ? 14
                                                                      : 16;
  // The register mask comes before the address extension words in the instruction, so it has to be
  // fetched before cpuEaAddress runs.
  const uint32_t mask = cpuFetchExtWord();
  const uint32_t* regs = cpuRegs();
  if constexpr (mode == kEaPreDec) {
    const uint32_t addressReg = opcode & 7;
    uint32_t address = g_cpu.a[addressReg];
    // Longs are stored low word first: at an odd address the first word written faults, at An - 2,
    // after the first register's time.
    if (size == 4 && (address & 1) && mask) {
      cpuCharge(perRegister);
      cpuAddressErrorAt(address - 2);
    }
    // Each pass handles the lowest set bit, then clears it. In this mode the mask is reversed, bit
    // 0 being A7: mask 0x0003 stores A7 first and A6 below it, so memory still ends up in D0 to A7
    // order.
    for (uint32_t bits = mask; bits; bits &= bits - 1) {
      const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(bits));
      address -= size;
      cpuCharge(perRegister);
      cpuWriteSized<size>(address, regs[15 - bit]);
    }
    // An is written back only after the loop, so when An is itself in the list, its value from
    // before the instruction is the one stored.
    g_cpu.a[addressReg] = address;
  } else {
    uint32_t address = cpuEaAddress<mode, size>(opcode & 7);
    // Here bit 0 is D0 and addresses rise, so the bit number indexes the registers directly.
    for (uint32_t bits = mask; bits; bits &= bits - 1) {
      const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(bits));
      cpuWriteSized<size>(address, regs[bit]);
      address += size;
      cpuCharge(perRegister);
    }
  }
  cpuEndCharge<base>();
}

template <uint32_t OP>
void opMovemToRegisters(uint32_t opcode) {
  constexpr int mode = cpuEaMode(OP & 0x3F);
  constexpr int size = (OP & 0x40) ? 4 : 2;
  constexpr int32_t perRegister = size == 4 ? 8 : 4;
  constexpr uint32_t base = mode == kEaIndirect || mode == kEaPostInc                           ? 12
                            : mode == kEaDisp16 || mode == kEaAbsWord || mode == kEaPcDisp16 ? 16
                            : mode == kEaIndex8 || mode == kEaPcIndex8                       ? 18
                                                                                             : 20;
  const uint32_t mask = cpuFetchExtWord();
  uint32_t address;
  if constexpr (mode == kEaPostInc) {
    // An empty mask reads nothing, so with it even an odd An passes and stays unchanged.
    address = g_cpu.a[opcode & 7];
    // At an odd address the first word read faults, with An stepped past it.
    if ((address & 1) && mask) {
      g_cpu.a[opcode & 7] = address + 2;
      cpuAddressErrorAt(address);
    }
  } else {
    address = cpuEaAddress<mode, size>(opcode & 7);
  }
  uint32_t* regs = cpuRegs();
  for (uint32_t bits = mask; bits; bits &= bits - 1) {
    const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(bits));
    // A word fills the whole register, for data registers too: 0x8000 loads 0xFFFF8000.
    regs[bit] = cpuSignExtend<size>(cpuReadSized<size>(address));
    address += size;
    cpuCharge(perRegister);
  }
  // This comes after the loop on purpose: if An is in the list, the value loaded into it is
  // replaced by the final address.
  if constexpr (mode == kEaPostInc) g_cpu.a[opcode & 7] = address;
  cpuEndCharge<base>();
}

// --- CLR, TST, TAS, Scc ---

template <uint32_t OP>
void opClr(uint32_t opcode) {
  constexpr int mode = cpuEaMode(OP & 0x3F);
  constexpr int size = sizeOfField((OP >> 6) & 3);
  const uint32_t reg = opcode & 7;
  if constexpr (mode == kEaDataReg) {
    cpuSetDataReg<size>(reg, 0);
  } else {
    const uint32_t address = cpuEaAddress<mode, size>(reg);
    // The operand is read first; at an odd word or long address the write alone faults.
    if (size == 1 || !(address & 1)) cpuReadSized<size>(address);
    cpuWriteSized<size>(address, 0);
  }
  // The flags are set after the write, so a write that faults leaves the earlier ones in place.
  cpuSetLogicFlags<size>(0);
  if constexpr (mode == kEaDataReg) cpuEndCharge<size == 4 ? 8 : 4>();
  else cpuEndCharge<(size == 4 ? 12 : 8) + cpuEaTime(mode, size)>();
}

// TST (bus-timed): the operand part before the read, 4 (byte, word) or 8 (long) after.
template <uint32_t OP>
void opTst(uint32_t opcode) {
  constexpr int mode = cpuEaMode(OP & 0x3F);
  constexpr int size = sizeOfField((OP >> 6) & 3);
  constexpr uint32_t raw = 4 + cpuEaTime(mode, size);
  // For a long, 4 cycles of the operand time move from before the read to after it. The total is
  // the rounded operand time plus 4 for each size.
  constexpr int32_t before = cpuEaTimeRounded(mode, size) - (size == 4 ? 4 : 0);
  if constexpr (before != 0) cpuCharge(before);
  const uint32_t value = cpuEaRead<mode, size>(opcode & 7);
  cpuCharge(size == 4 ? 8 : 4);
  cpuSetLogicFlags<size>(value);
  // The recorded time is the unrounded one, which can differ from the cycles charged above.
  cpuRecordRaw(raw);
  cpuCreditUsual(raw);
}

template <uint32_t OP>
void opTas(uint32_t opcode) {
  constexpr int mode = cpuEaMode(OP & 0x3F);
  const uint32_t reg = opcode & 7;
  if constexpr (mode == kEaDataReg) {
    const uint32_t value = g_cpu.d[reg] & 0xFF;
    // The flags describe the byte before bit 7 is set: 0x00 gives Z set and N clear although 0x80
    // is stored.
    cpuSetLogicFlags<1>(value);
    cpuSetDataReg<1>(reg, value | 0x80);
    cpuEndCharge<4>();
  } else {
    const uint32_t address = cpuEaAddress<mode, 1>(reg);
    const uint32_t value = cpuReadByte(address);
    cpuSetLogicFlags<1>(value);
    cpuWriteByte(address, value | 0x80);
    cpuEndCharge<14 + cpuEaTime(mode, 1)>();
  }
}

template <uint32_t OP>
void opScc(uint32_t opcode) {
  constexpr int mode = cpuEaMode(OP & 0x3F);
  constexpr uint32_t condition = (OP >> 8) & 15;
  const uint32_t reg = opcode & 7;
  const uint32_t value = cpuCondition<condition>() ? 0xFF : 0x00;
  if constexpr (mode == kEaDataReg) {
    cpuSetDataReg<1>(reg, value);
    // 8 cycles whether the condition holds or not; ST records 6 and keeps the credit.
    cpuChargeRaw(6);
    if constexpr (condition != 0) {
      cpuRecordRaw(4);
      cpuCreditClear();
    }
  } else {
    const uint32_t address = cpuEaAddress<mode, 1>(reg);
    // The value is dropped, but the access has to stay: the instruction reads its memory operand
    // before it writes it.
    cpuReadByte(address);
    cpuWriteByte(address, value);
    cpuEndCharge<8 + cpuEaTime(mode, 1)>();
  }
}

// --- Tables of the line-4 forms ---

template <uint32_t OP>
constexpr CpuOpcodeHandler pickLine4() {
  // A nullptr from here means that the opcode is not a data movement form, or that its addressing
  // mode is not allowed for it.
  constexpr int m = cpuEaMode(OP & 0x3F);
  constexpr uint32_t canonical = cpuCanonicalOpcode(OP);
  constexpr uint32_t high = OP & 0xFFC0;
  // The mask leaves out bits 11-9, the destination register, so one test covers LEA to A0 through
  // A7.
  if constexpr ((OP & 0xF1C0) == 0x41C0) {  // LEA
    if constexpr (cpuEaIsControl(m)) return &opLea<canonical>;
    else return nullptr;
  } else if constexpr (high == 0x4840) {  // SWAP, PEA
    if constexpr (m == kEaDataReg) return &opSwap;
    else if constexpr (cpuEaIsControl(m)) return &opPea<canonical>;
    else return nullptr;
  } else if constexpr (high == 0x4880 || high == 0x48C0) {  // EXT, MOVEM registers to memory
    // Register-direct mode in the MOVEM encoding is EXT. The PC-relative modes are left out
    // because they cannot be written to.
    if constexpr (m == kEaDataReg) return high == 0x4880 ? &opExtWord : &opExtLong;
    else if constexpr (m == kEaPreDec || (cpuEaIsControl(m) && m != kEaPcDisp16 && m != kEaPcIndex8))
      return &opMovemToMemory<canonical>;
    else return nullptr;
  } else if constexpr (high == 0x4C80 || high == 0x4CC0) {  // MOVEM memory to registers
    if constexpr (m == kEaPostInc || cpuEaIsControl(m)) return &opMovemToRegisters<canonical>;
    else return nullptr;
  } else if constexpr ((OP & 0xFF00) == 0x4200 && high != 0x42C0) {  // CLR
    // Size field 3 is excluded by the test above, so sizeOfField gives 1, 2 or 4 for the
    // instantiated handlers; TST below relies on the same.
    if constexpr (cpuEaIsDataAlterable(m)) return &opClr<canonical>;
    else return nullptr;
  } else if constexpr ((OP & 0xFF00) == 0x4A00 && high != 0x4AC0) {  // TST
    if constexpr (cpuEaIsDataAlterable(m)) return &opTst<canonical>;
    else return nullptr;
  } else if constexpr (high == 0x4AC0) {  // TAS (0x4AFC ILLEGAL is not data alterable)
    if constexpr (cpuEaIsDataAlterable(m)) return &opTas<canonical>;
    else return nullptr;
  } else {
    return nullptr;
  }
}

template <uint32_t... I>
constexpr std::array<CpuOpcodeHandler, 4096> makeLine4Table(std::integer_sequence<uint32_t, I...>) {
  // The index is the low 12 opcode bits: entry 0x840 is built for 0x4840, SWAP D0.
  return {{pickLine4<0x4000 | I>()...}};
}
constexpr auto kLine4 = makeLine4Table(std::make_integer_sequence<uint32_t, 4096>{});

// Scc: 0101 cccc 11 mode (mode 1 is DBcc). 16 conditions x 64 fields.
template <uint32_t OP>
constexpr CpuOpcodeHandler pickScc() {
  constexpr int m = cpuEaMode(OP & 0x3F);
  if constexpr (cpuEaIsDataAlterable(m)) return &opScc<cpuCanonicalOpcode(OP)>;
  else return nullptr;
}
template <uint32_t... I>
constexpr std::array<CpuOpcodeHandler, 1024> makeSccTable(std::integer_sequence<uint32_t, I...>) {
  // The index is condition * 64 + mode field. Entry 0x1C0 has condition 7 and mode field 0, which
  // gives 0x57C0, SEQ D0.
  return {{pickScc<0x50C0 | ((I >> 6) << 8) | (I & 0x3F)>()...}};
}
constexpr auto kScc = makeSccTable(std::make_integer_sequence<uint32_t, 1024>{});

// MOVEP: 0000 ddd 1oo 001 aaa, opmodes 4-7, per data register.
template <uint32_t... I>
constexpr std::array<CpuOpcodeHandler, 32> makeMovepTable(std::integer_sequence<uint32_t, I...>) {
  // The index is data register * 4 + (opmode - 4). Entry 5 is D1 with opmode 5, pattern 0x0348;
  // the address register is read at run time.
  return {{&opMovep<((I >> 2) << 9) | ((4 + (I & 3)) << 6) | 0x08>...}};
}
constexpr auto kMovep = makeMovepTable(std::make_integer_sequence<uint32_t, 32>{});

template <uint32_t... I>
constexpr std::array<CpuOpcodeHandler, 8> makeMoveqTable(std::integer_sequence<uint32_t, I...>) {
  return {{&opMoveq<I>...}};
}
constexpr auto kMoveq = makeMoveqTable(std::make_integer_sequence<uint32_t, 8>{});

// EXG: per x register and opmode (Dx,Dy 0x08; Ax,Ay 0x09; Dx,Ay 0x11).
template <uint32_t... I>
constexpr std::array<CpuOpcodeHandler, 24> makeExgTable(std::integer_sequence<uint32_t, I...>) {
  constexpr uint32_t opmodes[3] = {0x08, 0x09, 0x11};
  // The index is x * 3 + form, the order the decoder below uses. Entry 5 has x = 1 and opmode
  // 0x11, pattern 0xC388, EXG D1,A0.
  return {{&opExg<0xC100 | ((I / 3) << 9) | (opmodes[I % 3] << 3)>...}};
}
constexpr auto kExg = makeExgTable(std::make_integer_sequence<uint32_t, 24>{});

}  // namespace

CpuOpcodeHandler cpuDecodeDataMovement(uint16_t opcode) {
  switch (opcode >> 12) {
    case 0x0:
      if ((opcode & 0x0138) == 0x0108) return kMovep[(((opcode >> 9) & 7) << 2) | ((opcode >> 6) & 3)];
      return nullptr;
    case 0x1: return cpuDecodeMoveByte(opcode);
    case 0x2: return cpuDecodeMoveLong(opcode);
    case 0x3: return cpuDecodeMoveWord(opcode);
    case 0x4: return kLine4[opcode & 0xFFF];
    case 0x5:
      // Only size field 3 belongs here; the other sizes are ADDQ and SUBQ. DBcc also passes this
      // test and gets nullptr from the table.
      if ((opcode & 0xC0) == 0xC0) return kScc[(((opcode >> 8) & 15) << 6) | (opcode & 0x3F)];
      return nullptr;
    case 0x7:
      if (opcode & 0x100) return nullptr;
      return kMoveq[(opcode >> 9) & 7];
    case 0xC: {
      // Six bits are taken, one more than in opExg, so that bit 8 is tested too: 0x28 is bit 8
      // plus form 0x08. AND, MULU, ABCD and the like fall through to nullptr.
      const uint32_t opmode = (opcode >> 3) & 0x3F;
      const uint32_t x = (opcode >> 9) & 7;
      if (opmode == 0x28) return kExg[x * 3 + 0];
      if (opmode == 0x29) return kExg[x * 3 + 1];
      if (opmode == 0x31) return kExg[x * 3 + 2];
      return nullptr;
    }
    default: return nullptr;
  }
}
