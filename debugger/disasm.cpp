// 68000 disassembler. Output conventions: a lower-case mnemonic with its size suffix in a field
// of 8 columns (9 for the immediate forms that target ccr or sr), operands joined by "," without
// blanks, numbers as "$" and upper-case hexadecimal, quick and trap numbers in decimal, signed
// displacements as a sign and a magnitude, branch targets as absolute addresses.
#include "debugger/disasm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cpu/cpu.h"

// Decodes one machine instruction from emulated memory into a line of text. disasmInstruction
// fetches the opcode word into g_disasmOpcode and uses its top ten bits to pick an opcode
// formatter, which reads its fields from that global and may call formatEa for an operand. Words
// are consumed through disasmFetchWord, which moves g_disasmAddress on, so formatters have to
// fetch in instruction-stream order and the address ends on the next instruction. Operand text
// passes through g_disasmEaText, is composed into g_disasmLine and is finally copied to
// g_disasmText. The dispatch tables are computed at compile time from the row functions near the
// end.
uint32_t g_disasmAddress = 0;
uint16_t g_disasmOpcode = 0;
char g_disasmEaText[32] = {};
char g_disasmLine[80] = {};
char g_disasmText[80] = {};

// Two characters per register without separators, so register n starts at index 2 * n: n = 9 gives
// index 18, "a1". The extra element holds the terminator.
const char g_disasmRegisterNames[33] = "d0d1d2d3d4d5d6d7a0a1a2a3a4a5a6a7";

namespace {

// ---------------------------------------------------------------------------------------------
// Memory and text helpers
// ---------------------------------------------------------------------------------------------

// The word at a 24-bit address. The debugger access reads whole words at even addresses; an odd
// address (a PC or a listing start the user chose) is composed of the two bytes it covers, so no
// word access ever straddles the end of a memory region.
uint16_t readWordAt(uint32_t address) {
  // Callers may pass an address beyond 24 bits, since disasmFetchWord advances without wrapping;
  // the mask is applied here on each read.
  address &= 0xFFFFFF;
  if ((address & 1) == 0) {
    return static_cast<uint16_t>(cpuDebugReadWord(address));
  }
  // For 0x1001 the bytes wanted are the low half of the word at 0x1000 and the high half of the
  // word at 0x1002. The second address is masked again because 0xFFFFFF + 1 must wrap to 0.
  uint32_t high = cpuDebugReadWord(address - 1) & 0xFF;
  uint32_t low = (cpuDebugReadWord((address + 1) & 0xFFFFFF) >> 8) & 0xFF;
  return static_cast<uint16_t>((high << 8) | low);
}

// The attribute lets the compiler check arguments against the format. Output longer than the
// buffer is cut off and still terminated. Arguments may point into g_disasmEaText, but not into
// g_disasmLine, which is being written.
__attribute__((format(printf, 1, 2))) void setLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(g_disasmLine, sizeof(g_disasmLine), format, args);
  va_end(args);
}

__attribute__((format(printf, 1, 2))) void setEa(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(g_disasmEaText, sizeof(g_disasmEaText), format, args);
  va_end(args);
}

// Opcode fields.
int fieldRx() { return (g_disasmOpcode >> 9) & 7; }
// Also the register that the effective-address formatters print, which is why
// formatMoveDestinationEa has to swap the opcode temporarily.
int fieldRy() { return g_disasmOpcode & 7; }
int fieldMode() { return (g_disasmOpcode >> 3) & 7; }
// The value 3 is not an operand size. The name tables have three columns, so the row dispatch must
// send size 3 to formatters that do not index them with it.
int fieldSize() { return (g_disasmOpcode >> 6) & 3; }
bool fieldBit8() { return (g_disasmOpcode & 0x100) != 0; }
// Overlaps bit 8 and the register field, so it is meaningful just for the Scc, DBcc and branch
// formatters.
int fieldCondition() { return (g_disasmOpcode >> 8) & 15; }

char signOf(int32_t value) { return value < 0 ? '-' : '+'; }
// Widening to 64 bits before negating keeps the most negative 32-bit value from overflowing.
uint32_t magnitudeOf(int32_t value) {
  return value < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(value)) : static_cast<uint32_t>(value);
}

// Formats the effective-address field with the given index and answers its text.
const char* formatEa(int index);

// The source effective address of the opcode (bits 5-0).
const char* formatSourceEa() { return formatEa(g_disasmOpcode & 63); }

// ---------------------------------------------------------------------------------------------
// Effective-address formatters
// ---------------------------------------------------------------------------------------------

void eaDataRegister() { setEa("d%d", fieldRy()); }
void eaAddressRegister() { setEa("a%d", fieldRy()); }
void eaIndirect() { setEa("(a%d)", fieldRy()); }
void eaPostIncrement() { setEa("(a%d)+", fieldRy()); }
void eaPreDecrement() { setEa("-(a%d)", fieldRy()); }

// The word is sign-extended: 0xFFFC with register 0 gives "-$4(a0)".
void eaDisplacement() {
  int32_t displacement = static_cast<int16_t>(disasmFetchWord());
  setEa("%c$%X(a%d)", signOf(displacement), magnitudeOf(displacement), fieldRy());
}

// The extension word holds the index register kind in bit 15, its number in bits 14-12, the index
// size in bit 11 and a signed displacement in the low byte. With base register 0, 0x1804 gives
// "+$4(a0,d1.l)".
void eaIndexed() {
  uint16_t extension = disasmFetchWord();
  int32_t displacement = static_cast<int8_t>(extension & 0xFF);
  setEa("%c$%X(a%d,%c%d.%c)", signOf(displacement), magnitudeOf(displacement), fieldRy(),
        (extension & 0x8000) ? 'a' : 'd', (extension >> 12) & 7, (extension & 0x800) ? 'l' : 'w');
}

// The CPU sign-extends a short absolute address, and the text shows the result: 0x8000 becomes
// "$FFFF8000.W", 0x1234 stays "$1234.W". A word with its top bit set has four digits, so the
// prefix needs no zero padding.
void eaAbsoluteWord() {
  uint16_t word = disasmFetchWord();
  setEa("$%s%X.W", (word & 0x8000) ? "FFFF" : "", word);
}

void eaAbsoluteLong() { setEa("$%X", disasmFetchLong()); }

void eaPcDisplacement() {
  // The base has to be saved before the fetch, because PC-relative operands count from the address
  // of the extension word itself. With that word at 0x1002 and holding 0x0010, the text is
  // "$1012(pc)".
  uint32_t base = g_disasmAddress;
  int32_t displacement = static_cast<int16_t>(disasmFetchWord());
  setEa("$%X(pc)", base + static_cast<uint32_t>(displacement));
}

void eaPcIndexed() {
  // Saved before the fetch for the same reason as in eaPcDisplacement; here the displacement is
  // just the signed low byte of the extension word.
  uint32_t base = g_disasmAddress;
  uint16_t extension = disasmFetchWord();
  int32_t displacement = static_cast<int8_t>(extension & 0xFF);
  setEa("$%X(pc,%c%d)", base + static_cast<uint32_t>(displacement), (extension & 0x8000) ? 'a' : 'd',
        (extension >> 12) & 7);
}

void eaImmediate() {
  // The operand size cannot be read from one fixed opcode field, so it is looked up by opcode row.
  // A byte immediate still occupies a whole word in the stream, with the value in its low half.
  switch (g_disasmOperandSize[g_disasmOpcode >> 6]) {
    case 1: setEa("#$%X", disasmFetchWord() & 0xFF); break;
    case 2: setEa("#$%X", disasmFetchWord()); break;
    default: setEa("#$%X", disasmFetchLong()); break;
  }
}

void eaInvalid() { setEa("????"); }

// The effective-address formatters read their register from bits 2-0 of the opcode; the
// destination field of MOVE (bits 11-6, register first) is formatted through a temporary
// opcode whose bits 5-0 hold it.
const char* formatEa(int index) {
  // The text lives in one shared buffer, so the returned pointer shows the new operand after the
  // next call. A caller that needs two operands must copy the first, as opMove does.
  g_disasmEaFormatters[index & 63]();
  return g_disasmEaText;
}

const char* formatMoveDestinationEa() {
  uint16_t opcode = g_disasmOpcode;
  // Moves the mode from bits 8-6 to bits 5-3 and the register from bits 11-9 to bits 2-0. For
  // 0x2F00 this gives 0x20 | 7 = 0x27, mode 4 with register 7, printed as "-(a7)".
  int index = ((opcode >> 3) & 0x38) | ((opcode >> 9) & 7);
  // Bits 15-6 stay as they are, so a size lookup by opcode row gives the same answer with the
  // temporary opcode.
  g_disasmOpcode = static_cast<uint16_t>((opcode & ~63) | index);
  formatEa(index);
  // Later field reads depend on the real opcode, so it must be put back before returning.
  g_disasmOpcode = opcode;
  return g_disasmEaText;
}

// ---------------------------------------------------------------------------------------------
// Opcode formatters
// ---------------------------------------------------------------------------------------------

void opDataWord() { setLine("dc.w    $%X", g_disasmOpcode); }

// ORI, ANDI, SUBI, ADDI, EORI, CMPI (bits 11-9 = 0, 1, 2, 3, 5, 6).
void opImmediate() {
  // Indexed by bits 11-9 and the size. The blank rows 4 and 7 keep the index direct; the row
  // dispatch sends those values to other formatters.
  static const char* const kNames[8][3] = {
      {"ori.b ", "ori.w ", "ori.l "},    {"andi.b", "andi.w", "andi.l"}, {"subi.b", "subi.w", "subi.l"},
      {"addi.b", "addi.w", "addi.l"},    {"", "", ""},                   {"eori.b", "eori.w", "eori.l"},
      {"cmpi.b", "cmpi.w", "cmpi.l"},    {"", "", ""}};
  int kind = fieldRx();
  int size = fieldSize();
  uint32_t immediate;
  // The immediate precedes the extension words of the destination, so it must be fetched before
  // the effective address is formatted.
  switch (size) {
    case 0: immediate = disasmFetchWord() & 0xFF; break;
    case 1: immediate = disasmFetchWord(); break;
    default: immediate = disasmFetchLong(); break;
  }
  const char* name = kNames[kind][size];
  // Field value 60 is the immediate mode, which cannot be a destination; here it selects a status
  // register. Calling formatSourceEa for it would consume words that belong to the next
  // instruction.
  if ((g_disasmOpcode & 63) == 60) {
    const char* destination = "";
    if (kind == 0 || kind == 1 || kind == 5) {
      destination = size == 0 ? "ccr" : size == 1 ? "sr" : "";
    }
    setLine("%s   #$%X,%s", name, immediate, destination);
  } else {
    const char* ea = formatSourceEa();
    setLine("%s  #$%X,%s", name, immediate, ea);
  }
}

const char* const kBitNames[4] = {"btst", "bchg", "bclr", "bset"};

void opBitStatic() {
  // The bit number occupies a word ahead of the destination's extension words, so it is fetched
  // first.
  uint32_t bit = disasmFetchWord() & 0xFF;
  const char* ea = formatSourceEa();
  setLine("%s    #$%X,%s", kBitNames[fieldSize()], bit, ea);
}

void opMovepOrBitDynamic() {
  // An address register cannot be the target of a bit operation, so mode 1 in these rows encodes
  // MOVEP. Its displacement word always follows, even when it is zero and left out of the text.
  if (fieldMode() == 1) {
    int32_t displacement = static_cast<int16_t>(disasmFetchWord());
    char operand[24];
    if (displacement != 0) {
      snprintf(operand, sizeof(operand), "%c$%X(a%d)", signOf(displacement), magnitudeOf(displacement),
               fieldRy());
    } else {
      snprintf(operand, sizeof(operand), "(a%d)", fieldRy());
    }
    const char* size = (g_disasmOpcode & 0x40) ? ".l" : "  ";
    // Bit 7 gives the direction, set for register to memory; bit 6 set above means a long
    // transfer.
    if (g_disasmOpcode & 0x80) {
      setLine("movep%s d%d,%s", size, fieldRx(), operand);
    } else {
      setLine("movep%s %s,d%d", size, operand, fieldRx());
    }
    return;
  }
  const char* ea = formatSourceEa();
  setLine("%s    d%d,%s", kBitNames[fieldSize()], fieldRx(), ea);
}

void opMove() {
  // MOVE has its own size coding in the line number: 1 is byte, 2 is long and 3 is word.
  const char* name = "move.b";
  if ((g_disasmOpcode >> 12) == 2) name = "move.l";
  if ((g_disasmOpcode >> 12) == 3) name = "move.w";
  // The source must be copied because formatting the destination overwrites g_disasmEaText. The
  // source comes first since its extension words precede those of the destination.
  char source[sizeof(g_disasmEaText)];
  snprintf(source, sizeof(source), "%s", formatSourceEa());
  const char* destination = formatMoveDestinationEa();
  setLine("%s  %s,%s", name, source, destination);
}

// NEGX, CLR, NEG, NOT, TST (bits 11-9 = 0, 1, 2, 3, 5).
void opUnary() {
  // Row 4 is a blank filler: with register field 4 the row dispatch chooses NBCD, SWAP, PEA, EXT
  // or MOVEM instead.
  static const char* const kNames[6][3] = {{"negx.b", "negx.w", "negx.l"}, {"clr.b ", "clr.w ", "clr.l "},
                                           {"neg.b ", "neg.w ", "neg.l "},  {"not.b ", "not.w ", "not.l "},
                                           {"", "", ""},                    {"tst.b ", "tst.w ", "tst.l "}};
  const char* ea = formatSourceEa();
  setLine("%s  %s", kNames[fieldRx()][fieldSize()], ea);
}

// MOVE from SR, MOVE from CCR, MOVE to CCR, MOVE to SR (0x40C0, 0x42C0, 0x44C0, 0x46C0).
void opMoveStatus() {
  const char* ea = formatSourceEa();
  switch (fieldRx()) {
    case 0: setLine("move.w  sr,%s", ea); break;
    case 1: setLine("move.b  ccr,%s", ea); break;
    case 2: setLine("move.b  %s,ccr", ea); break;
    default: setLine("move.w  %s,sr", ea); break;
  }
}

void opChk() {
  const char* ea = formatSourceEa();
  setLine("chk     %s,d%d", ea, fieldRx());
}

void opLea() {
  const char* ea = formatSourceEa();
  setLine("lea     %s,a%d", ea, fieldRx());
}

void opNbcd() { setLine("nbcd.b  %s", formatSourceEa()); }

void opSwapPea() {
  if (fieldMode() <= 1) {
    setLine("swap    d%d", fieldRy());
  } else {
    setLine("pea     %s", formatSourceEa());
  }
}

// EXT and MOVEM registers to memory (0x4880 word, 0x48C0 long).
void opExtMovemToMemory() {
  bool isLong = (g_disasmOpcode & 0x40) != 0;
  if (fieldMode() == 0) {
    setLine("%s   d%d", isLong ? "ext.l" : "ext.w", fieldRy());
    return;
  }
  // The register mask is the word right after the opcode, ahead of the extension words of the
  // address, so it has to be fetched before formatSourceEa runs.
  uint16_t mask = disasmFetchWord();
  char list[kDisasmRegisterListSize];
  const char* name = isLong ? "movem.l" : "movem.w";
  // Predecrement stores the mask in the opposite order, bit 0 being a7, so it is turned round
  // before formatting. Opcode 0x48E7 with mask 0xC000 becomes 0x0003 and prints "movem.l
  // d0-d1,-(a7)".
  if (fieldMode() == 4) {
    disasmFormatRegisterList(disasmReverseRegisterMask(mask), list);
    setLine("%s %s,-(a%d)", name, list, fieldRy());
    return;
  }
  disasmFormatRegisterList(mask, list);
  const char* ea = formatSourceEa();
  setLine("%s %s,%s", name, list, ea);
}

void opTasIllegal() {
  // This opcode lies within the TAS row, with the immediate mode in its address field. It must be
  // tested first, or formatting the operand would swallow following words.
  if (g_disasmOpcode == 0x4AFC) {
    setLine("illegal");
  } else {
    setLine("tas     %s", formatSourceEa());
  }
}

// MOVEM memory to registers (0x4C80 word, 0x4CC0 long).
void opMovemToRegisters() {
  // Fetched before the address for the same stream order as in the store direction. No reversal is
  // needed here, as loads have no predecrement form.
  uint16_t mask = disasmFetchWord();
  char list[kDisasmRegisterListSize];
  disasmFormatRegisterList(mask, list);
  const char* ea = formatSourceEa();
  setLine("%s %s,%s", (g_disasmOpcode & 0x40) ? "movem.l" : "movem.w", ea, list);
}

// Second-level dispatch: the low six bits choose among 64 entries because this row packs many
// unrelated instructions.
void opLine4E4x() { g_disasmLine4E4xFormatters[g_disasmOpcode & 63](); }

void opJsr() { setLine("jsr     %s", formatSourceEa()); }
void opJmp() { setLine("jmp     %s", formatSourceEa()); }

void opQuick() {
  static const char* const kNames[2][3] = {{"addq.b", "addq.w", "addq.l"}, {"subq.b", "subq.w", "subq.l"}};
  // The three-bit field encodes 1 to 8, with 0 standing for 8.
  int value = fieldRx() == 0 ? 8 : fieldRx();
  const char* ea = formatSourceEa();
  setLine("%s  #%d,%s", kNames[fieldBit8() ? 1 : 0][fieldSize()], value, ea);
}

void opSccDbcc() {
  static const char* const kDbNames[16] = {"dbt ", "dbra", "dbhi", "dbls", "dbcc", "dbcs", "dbne", "dbeq",
                                           "dbvc", "dbvs", "dbpl", "dbmi", "dbge", "dblt", "dbgt", "dble"};
  static const char* const kSetNames[16] = {"st ", "sf ", "shi", "sls", "scc", "scs", "sne", "seq",
                                            "svc", "svs", "spl", "smi", "sge", "slt", "sgt", "sle"};
  const char* ea = formatSourceEa();
  // Mode 1 turns Scc into DBcc. The address formatter called above reads no words for that mode,
  // so the displacement is still the next word.
  if (fieldMode() == 1) {
    // The displacement counts from its own address. For 0x51C8 0xFFFE at 0x1000 the base is 0x1002
    // and the target 0x1000, printed with "dbra".
    uint32_t base = g_disasmAddress;
    int32_t displacement = static_cast<int16_t>(disasmFetchWord());
    setLine("%s    d%d,$%X", kDbNames[fieldCondition()], fieldRy(), base + static_cast<uint32_t>(displacement));
  } else {
    setLine("%s     %s", kSetNames[fieldCondition()], ea);
  }
}

void opBranch() {
  static const char* const kNames[16] = {"bra", "bsr", "bhi", "bls", "bcc", "bcs", "bne", "beq",
                                         "bvc", "bvs", "bpl", "bmi", "bge", "blt", "bgt", "ble"};
  int condition = fieldCondition();
  // A nonzero low byte is the signed displacement itself; zero means that a displacement word
  // follows.
  int32_t displacement = static_cast<int8_t>(g_disasmOpcode & 0xFF);
  uint32_t target;
  bool isShort = displacement != 0;
  if (isShort) {
    target = g_disasmAddress + static_cast<uint32_t>(displacement);
  } else {
    // Both forms count from the address just after the opcode word, so the base is taken before
    // the fetch. The short form 0x66FE at 0x1000 gives 0x1002 - 2 = 0x1000.
    uint32_t base = g_disasmAddress;
    displacement = static_cast<int16_t>(disasmFetchWord());
    target = base + static_cast<uint32_t>(displacement);
  }
  if (isShort && condition != 1) {
    setLine("%s.s   $%X", kNames[condition], target);
  } else {
    setLine("%s     $%X", kNames[condition], target);
  }
}

// The byte is printed as encoded: 0x70FF shows "#$FF" although the CPU loads the sign-extended
// value -1.
void opMoveq() { setLine("moveq   #$%X,d%d", g_disasmOpcode & 0xFF, fieldRx()); }

// The two-operand families of lines 8, 9, B, C and D, by line and size.
const char* arithName(int line, int size) {
  // The size must be 0 to 2; the row dispatch handles size 3 in these lines with the divide,
  // multiply and address-register formatters.
  static const char* const kOr[3] = {"or.b ", "or.w ", "or.l "};
  static const char* const kSub[3] = {"sub.b", "sub.w", "sub.l"};
  static const char* const kCmp[3] = {"cmp.b", "cmp.w", "cmp.l"};
  static const char* const kAnd[3] = {"and.b", "and.w", "and.l"};
  static const char* const kAdd[3] = {"add.b", "add.w", "add.l"};
  switch (line) {
    case 0x8: return kOr[size];
    case 0x9: return kSub[size];
    case 0xB: return kCmp[size];
    case 0xC: return kAnd[size];
    default: return kAdd[size];
  }
}

void opArithToRegister() {
  const char* ea = formatSourceEa();
  setLine("%s   %s,d%d", arithName(g_disasmOpcode >> 12, fieldSize()), ea, fieldRx());
}

void opDivide() {
  const char* ea = formatSourceEa();
  // Bit 8 selects the signed form. The source is a word, so the size table holds 2 for these rows.
  setLine("%s    %s,d%d", fieldBit8() ? "divs" : "divu", ea, fieldRx());
}

void opMultiply() {
  const char* ea = formatSourceEa();
  setLine("%s    %s,d%d", fieldBit8() ? "muls" : "mulu", ea, fieldRx());
}

void opAddressArith() {
  static const char* const kNames[3][2] = {{"suba.w", "suba.l"}, {"cmpa.w", "cmpa.l"}, {"adda.w", "adda.l"}};
  int line = g_disasmOpcode >> 12;
  int row = line == 0x9 ? 0 : line == 0xB ? 1 : 2;
  const char* ea = formatSourceEa();
  setLine("%s  %s,a%d", kNames[row][fieldBit8() ? 1 : 0], ea, fieldRx());
}

// Lines 8, 9, C and D with bit 8 set and a size: register to memory, or with a register field
// ADDX, SUBX, ABCD, SBCD and EXG.
void opArithToMemory() {
  int line = g_disasmOpcode >> 12;
  int size = fieldSize();
  int mode = fieldMode();
  // Formatting early is harmless for the register forms below: modes 0 and 1 read no extension
  // words.
  const char* ea = formatSourceEa();
  if (mode >= 2) {
    setLine("%s   d%d,%s", arithName(line, size), fieldRx(), ea);
    return;
  }
  // Modes 0 and 1 cannot be memory destinations, so these encodings are reused. Mode 0 works on
  // data registers, mode 1 on predecremented memory, with the source in bits 2-0 and the
  // destination in bits 11-9.
  if (line == 0x9 || line == 0xD) {
    static const char* const kAddx[3] = {"addx.b", "addx.w", "addx.l"};
    static const char* const kSubx[3] = {"subx.b", "subx.w", "subx.l"};
    const char* name = line == 0xD ? kAddx[size] : kSubx[size];
    if (mode == 0) {
      setLine("%s  d%d,d%d", name, fieldRy(), fieldRx());
    } else {
      setLine("%s  -(a%d),-(a%d)", name, fieldRy(), fieldRx());
    }
    return;
  }
  if (size == 0) {
    const char* name = line == 0xC ? "abcd" : "sbcd";
    if (mode == 0) {
      setLine("%s    d%d,d%d", name, fieldRy(), fieldRx());
    } else {
      setLine("%s    -(a%d),-(a%d)", name, fieldRy(), fieldRx());
    }
    return;
  }
  if (line == 0x8) {
    setLine("????");
    return;
  }
  // What remains is line C. Size 1 exchanges two registers of one kind, chosen by the mode; size 2
  // with mode 1 exchanges a data and an address register, so 0xC189 prints "exg     d0,a1".
  if (size == 1) {
    char letter = mode == 0 ? 'd' : 'a';
    setLine("exg     %c%d,%c%d", letter, fieldRx(), letter, fieldRy());
  } else if (mode == 1) {
    setLine("exg     d%d,a%d", fieldRx(), fieldRy());
  } else {
    setLine("%s   d%d,%s", arithName(line, size), fieldRx(), ea);
  }
}

void opCmpmEor() {
  static const char* const kCmpm[3] = {"cmpm.b", "cmpm.w", "cmpm.l"};
  static const char* const kEor[3] = {"eor.b", "eor.w", "eor.l"};
  const char* ea = formatSourceEa();
  // EOR cannot write to an address register, so mode 1 encodes CMPM, whose operands are both
  // postincrement.
  if (fieldMode() == 1) {
    setLine("%s  (a%d)+,(a%d)+", kCmpm[fieldSize()], fieldRy(), fieldRx());
  } else {
    setLine("%s   d%d,%s", kEor[fieldSize()], fieldRx(), ea);
  }
}

void opShiftRegister() {
  static const char* const kFormats[4] = {"as%s   %s", "ls%s   %s", "rox%s  %s", "ro%s   %s"};
  static const char* const kRight[3] = {"r.b", "r.w", "r.l"};
  static const char* const kLeft[3] = {"l.b", "l.w", "l.l"};
  char operand[24];
  // Bit 5 set takes the count from a data register; otherwise bits 11-9 are the count itself, with
  // 0 meaning 8.
  if (g_disasmOpcode & 0x20) {
    snprintf(operand, sizeof(operand), "d%d,d%d", fieldRx(), fieldRy());
  } else {
    snprintf(operand, sizeof(operand), "#$%X,d%d", fieldRx() == 0 ? 8 : fieldRx(), fieldRy());
  }
  // The suffix joins the direction letter and the size, completing the stem in kFormats. For
  // example 0xE188 has type 1, bit 8 set, size 2 and count field 0, which prints "lsl.l   #$8,d0".
  const char* suffix = fieldBit8() ? kLeft[fieldSize()] : kRight[fieldSize()];
  const char* format = kFormats[(g_disasmOpcode >> 3) & 3];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // The format comes from a table, which the compiler's check rejects as non-literal. An entry
  // added to kFormats must take exactly two strings, the suffix and the operand.
  snprintf(g_disasmLine, sizeof(g_disasmLine), format, suffix, operand);
#pragma GCC diagnostic pop
}

void opShiftMemory() {
  // Bits 10-9 give the kind of shift and bit 8 the direction, so together they index the names
  // directly. Memory shifts move by one bit, hence no count is shown.
  static const char* const kNames[8] = {"asr ", "asl ", "lsr ", "lsl ", "roxr", "roxl", "ror ", "rol "};
  const char* ea = formatSourceEa();
  setLine("%s    %s", kNames[(g_disasmOpcode >> 8) & 7], ea);
}

// ---------------------------------------------------------------------------------------------
// The 0x4E40-0x4E7F group
// ---------------------------------------------------------------------------------------------

void op4eTrap() { setLine("trap    #%d", g_disasmOpcode & 15); }

void op4eLink() {
  // The frame displacement is sign-extended, and its sign is printed ahead of the "#".
  int32_t displacement = static_cast<int16_t>(disasmFetchWord());
  setLine("link    a%d,%c#$%X", fieldRy(), signOf(displacement), magnitudeOf(displacement));
}

void op4eUnlk() { setLine("unlk    a%d", fieldRy()); }
void op4eMoveToUsp() { setLine("move.l  a%d,usp", fieldRy()); }
void op4eMoveFromUsp() { setLine("move.l  usp,a%d", fieldRy()); }
void op4eReset() { setLine("reset"); }
void op4eNop() { setLine("nop"); }
void op4eStop() { setLine("stop    #$%4X", disasmFetchWord()); }
void op4eRte() { setLine("rte"); }

void op4eRtd() {
  int32_t displacement = static_cast<int16_t>(disasmFetchWord());
  setLine("rtd     %c#$%X", signOf(displacement), magnitudeOf(displacement));
}

void op4eRts() { setLine("rts"); }
void op4eTrapv() { setLine("trapv"); }
void op4eRtr() { setLine("rtr"); }

const char* controlRegisterName(uint16_t word) {
  switch (word & 0xFFF) {
    case 0x000: return "sfc";
    case 0x001: return "dfc";
    case 0x800: return "usp";
    case 0x801: return "vbr";
    default: return "???";
  }
}

void op4eMovecToGeneral() {
  uint16_t word = disasmFetchWord();
  // Bit 15 of the extension word tells address from data registers and bits 14-12 give the number.
  // After 0x4E7A, the word 0x8801 prints "vbr,a0".
  setLine("movec   %s,%c%d", controlRegisterName(word), (word & 0x8000) ? 'a' : 'd', (word >> 12) & 7);
}

void op4eMovecToControl() {
  uint16_t word = disasmFetchWord();
  setLine("movec   %c%d,%s", (word & 0x8000) ? 'a' : 'd', (word >> 12) & 7, controlRegisterName(word));
}

// ---------------------------------------------------------------------------------------------
// Table construction
// ---------------------------------------------------------------------------------------------

constexpr uint8_t sizeBytes(int size) { return size == 0 ? 1 : size == 1 ? 2 : 4; }

// The fields of a table row (opcode >> 6): the line (bits 15-12), the register field (11-9), the
// mode field of bits 8-6, the size (7-6), bit 8, and the row's opcode with bits 5-0 clear.
struct OpcodeRow {
  // The mode here is the opcode's bits 8-6, not the addressing mode that fieldMode reads. It
  // overlaps size and bit8, so modes 4 to 7 imply that bit 8 is set.
  int line, rx, mode, size;
  bool bit8;
  int opcode;
};
constexpr OpcodeRow opcodeRowFields(int row) {
  return {row >> 6, (row >> 3) & 7, row & 7, row & 3, (row & 4) != 0, row << 6};
}

// Size in bytes of an immediate source operand for the row (opcode >> 6).
constexpr uint8_t operandSizeOfRow(int row) {
  // The result fills g_disasmOperandSize, which eaImmediate uses to decide how many words to
  // fetch. A wrong entry would shift the decoding of everything after the operand.
  const auto [line, rx, mode, size, bit8, opcode] = opcodeRowFields(row);
  switch (line) {
    case 0x0:
      // Only the dynamic BTST takes an immediate destination: a byte held in one word.
      if (bit8) return mode == 4 ? 1 : 0;
      if (rx == 4 || rx == 7 || size == 3) return 0;
      return sizeBytes(size);
    case 0x1: return 1;
    case 0x2: return 4;
    case 0x3: return 2;
    case 0x4:
      if (mode == 6) return 2;
      if (mode == 7) return 4;
      if (!bit8 && size < 3 && (rx <= 3 || rx == 5)) return sizeBytes(size);
      switch (opcode) {
        case 0x40C0: return 2;
        case 0x42C0: return 1;
        case 0x44C0: return 1;
        case 0x46C0: return 2;
        case 0x4800: return 1;
        case 0x4840: return 4;
        case 0x4880: return 2;
        case 0x48C0: return 4;
        case 0x4AC0: return 1;
        case 0x4C80: return 2;
        case 0x4CC0: return 4;
        case 0x4E40: return 2;
        default: return 0;
      }
    case 0x5: return size < 3 ? sizeBytes(size) : 0;
    case 0x6: return 0;
    case 0x7: return bit8 ? 0 : 4;
    case 0x8:
    // Size 3 is DIVU, DIVS, MULU or MULS here, which take a word operand.
    case 0xC: return size == 3 ? 2 : sizeBytes(size);
    case 0x9:
    case 0xB:
    // Size 3 is SUBA, CMPA or ADDA here, where bit 8 chooses between word and long.
    case 0xD: return size == 3 ? (bit8 ? 4 : 2) : sizeBytes(size);
    case 0xE:
      if (size < 3) return sizeBytes(size);
      return (opcode & 0x800) ? 0 : 2;
    default: return 0;
  }
}

constexpr DisasmFormatter opcodeFormatterOfRow(int row) {
  const auto [line, rx, mode, size, bit8, opcode] = opcodeRowFields(row);
  switch (line) {
    case 0x0:
      // Bit 8 has to be tested first, because the register field then names a data register and no
      // longer selects an operation.
      if (bit8) return opMovepOrBitDynamic;
      if (rx == 4) return opBitStatic;
      if (rx == 7 || size == 3) return opDataWord;
      return opImmediate;
    case 0x1:
    case 0x2:
    case 0x3: return opMove;
    case 0x4:
      // CHK and LEA use the register field as their destination, so modes 6 and 7 must be settled
      // before that field is used to select an instruction.
      if (mode == 6) return opChk;
      if (mode == 7) return opLea;
      if (mode == 4 || mode == 5) return opDataWord;
      switch (rx) {
        case 0:
        case 1:
        case 2:
        case 3: return size < 3 ? opUnary : opMoveStatus;
        case 4:
          if (opcode == 0x4800) return opNbcd;
          if (opcode == 0x4840) return opSwapPea;
          // Modes 4 to 7 have already returned, so just the rows 0x4880 and 0x48C0 get here.
          return opExtMovemToMemory;
        case 5: return size < 3 ? opUnary : opTasIllegal;
        case 6: return size < 2 ? opDataWord : opMovemToRegisters;
        default:
          if (opcode == 0x4E40) return opLine4E4x;
          if (opcode == 0x4E80) return opJsr;
          if (opcode == 0x4EC0) return opJmp;
          return opDataWord;
      }
    case 0x5: return size < 3 ? opQuick : opSccDbcc;
    case 0x6: return opBranch;
    case 0x7: return bit8 ? opDataWord : opMoveq;
    case 0x8:
    case 0x9:
    case 0xB:
    case 0xC:
    case 0xD:
      // Size 3 is tested before bit 8, since in these rows bit 8 means signedness or operand
      // length instead of direction.
      if (size == 3) {
        if (line == 0x8) return opDivide;
        if (line == 0xC) return opMultiply;
        return opAddressArith;
      }
      if (!bit8) return opArithToRegister;
      if (line == 0xB) return opCmpmEor;
      return opArithToMemory;
    case 0xE:
      if (size < 3) return opShiftRegister;
      return (opcode & 0x800) ? opDataWord : opShiftMemory;
    // Lines A and F hold no 68000 instructions and are shown as data words.
    default: return opDataWord;
  }
}

constexpr DisasmFormatter eaFormatterOfIndex(int index) {
  switch (index >> 3) {
    case 0: return eaDataRegister;
    case 1: return eaAddressRegister;
    case 2: return eaIndirect;
    case 3: return eaPostIncrement;
    case 4: return eaPreDecrement;
    case 5: return eaDisplacement;
    case 6: return eaIndexed;
    // In mode 7 the register bits select a further addressing form, leaving 5 to 7 without a
    // meaning.
    default:
      switch (index & 7) {
        case 0: return eaAbsoluteWord;
        case 1: return eaAbsoluteLong;
        case 2: return eaPcDisplacement;
        case 3: return eaPcIndexed;
        case 4: return eaImmediate;
        default: return eaInvalid;
      }
  }
}

constexpr DisasmFormatter line4E4xFormatterOf(int index) {
  // Below 0x30 an instruction spans 8 or 16 indexes, with its vector or register in the low bits;
  // from 0x30 on, an index is a complete instruction. The gaps fall through to a data word.
  if (index < 0x10) return op4eTrap;
  if (index < 0x18) return op4eLink;
  if (index < 0x20) return op4eUnlk;
  if (index < 0x28) return op4eMoveToUsp;
  if (index < 0x30) return op4eMoveFromUsp;
  switch (index) {
    case 0x30: return op4eReset;
    case 0x31: return op4eNop;
    case 0x32: return op4eStop;
    case 0x33: return op4eRte;
    case 0x34: return op4eRtd;
    case 0x35: return op4eRts;
    case 0x36: return op4eTrapv;
    case 0x37: return op4eRtr;
    case 0x3A: return op4eMovecToGeneral;
    case 0x3B: return op4eMovecToControl;
    default: return opDataWord;
  }
}

template <typename T, size_t N, typename F>
constexpr std::array<T, N> buildTable(F entryOf) {
  // Value-initialised so that it can be filled inside a constant expression; the loop then sets
  // all N elements.
  std::array<T, N> table{};
  for (size_t i = 0; i < N; ++i) {
    table[i] = entryOf(static_cast<int>(i));
  }
  return table;
}

}  // namespace

// constinit makes the build fail if a table is not computed at compile time, so the tables are
// ready before any dynamic initialisation runs. Dispatch makes no null check, so the row functions
// must return a formatter on every path.
constinit const std::array<DisasmFormatter, 1024> g_disasmOpcodeFormatters =
    buildTable<DisasmFormatter, 1024>(opcodeFormatterOfRow);
constinit const std::array<DisasmFormatter, 64> g_disasmEaFormatters =
    buildTable<DisasmFormatter, 64>(eaFormatterOfIndex);
constinit const std::array<DisasmFormatter, 64> g_disasmLine4E4xFormatters =
    buildTable<DisasmFormatter, 64>(line4E4xFormatterOf);
constinit const std::array<uint8_t, 1024> g_disasmOperandSize = buildTable<uint8_t, 1024>(operandSizeOfRow);

// ---------------------------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------------------------

void disasmSetAddress(uint32_t address) { g_disasmAddress = address; }

uint32_t disasmGetAddress() { return g_disasmAddress; }

uint16_t disasmFetchWord() {
  uint16_t word = readWordAt(g_disasmAddress);
  g_disasmAddress += 2;
  return word;
}

uint32_t disasmFetchLong() {
  // A separate statement fixes the order: with both fetches in one expression the compiler could
  // read the low half first.
  uint32_t high = disasmFetchWord();
  return (high << 16) | disasmFetchWord();
}

const char* disasmInstruction() {
  g_disasmText[0] = '\0';
  // The fetch leaves g_disasmAddress on the first extension word, which the formatters and their
  // PC-relative bases rely on.
  g_disasmOpcode = disasmFetchWord();
  g_disasmLine[0] = '\0';
  g_disasmOpcodeFormatters[g_disasmOpcode >> 6]();
  snprintf(g_disasmText, sizeof(g_disasmText), "%s", g_disasmLine);
  return g_disasmText;
}

uint32_t disasmAt(uint32_t address) {
  // This moves the shared current address as well. A listing can pass the returned value back in
  // to walk through consecutive instructions.
  disasmSetAddress(address);
  disasmInstruction();
  return g_disasmAddress;
}

uint16_t disasmReverseRegisterMask(uint16_t mask) {
  uint16_t reversed = 0;
  for (int bit = 0; bit < 16; ++bit) {
    if (mask & (1u << bit)) {
      // Mask 0x0001 becomes 0x8000, and reversing twice restores the original.
      reversed = static_cast<uint16_t>(reversed | (1u << (15 - bit)));
    }
  }
  return reversed;
}

void disasmFormatRegisterList(uint16_t mask, char* text) {
  // An empty mask yields an empty string. The longest list, five pairs and one single register,
  // takes 32 characters plus the terminator and so fits the required buffer.
  int length = 0;
  int runStart = -1;
  // One step past bit 15 closes a run that ends at a7.
  for (int bit = 0; bit <= 16; ++bit) {
    bool set = bit < 16 && (mask & (1u << bit)) != 0;
    if (set && runStart < 0) {
      // Runs are tracked over all 16 bits without a break between the data and address registers,
      // so mask 0x0180 prints "d7-a0".
      runStart = bit;
    } else if (!set && runStart >= 0) {
      if (length > 0) text[length++] = '/';
      text[length++] = g_disasmRegisterNames[2 * runStart];
      text[length++] = g_disasmRegisterNames[2 * runStart + 1];
      // Here bit is one past the end of the run, so bit - 1 is its last register; a run of one
      // prints without a dash.
      if (bit - 1 > runStart) {
        text[length++] = '-';
        text[length++] = g_disasmRegisterNames[2 * (bit - 1)];
        text[length++] = g_disasmRegisterNames[2 * (bit - 1) + 1];
      }
      runStart = -1;
    }
  }
  text[length] = '\0';
}
