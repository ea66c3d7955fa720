// Disassembly texts and lengths of a table of instructions covering every family and
// addressing mode, the register-list rules and the memory bounds of the disassembler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/disasm.h"
#include "test_memory.h"

namespace {

// One row is a complete experiment: the words are stored at address, decoded from there, and both
// the text and the number of bytes consumed must match. Rows share nothing, so their order does
// not matter.
struct TextCase {
  // Must be even and leave room below 0x2000 for the words plus four marker words, because
  // TestMemory::put does not check its bounds. It also enters the expected text of branches and
  // pc-relative operands: at 0x0010 a displacement of -$100 gives 0x12 - 0x100 = $FFFFFF12.
  uint32_t address;
  std::vector<uint16_t> words;  // opcode and extension words
  // Compared character by character, padding included: the mnemonic field is normally 8 columns
  // wide. An immediate instruction whose destination field is itself the immediate mode keeps its
  // comma with nothing after it, as in "cmpi.b   #$12,".
  const char* text;
  uint32_t length;              // bytes
};

// Values to work out when adding rows: pc-relative targets and word branches count from the word
// after the opcode, so 0x4A7A 0x0010 at 0x1000 gives 0x1002 + 0x10 = $1012. Short absolute
// addresses are sign-extended, 0x8240 becoming $FFFF8240. Byte immediates use the low half of
// their word, 0x12AB giving $AB. The MOVEM mask runs backwards for -(An): 0xC000 is d0-d1 there,
// while 0x03C0 with an absolute destination is d6-a1.
const TextCase kTextCases[] = {
    // Effective-address modes, through TST.
    {0x1000, {0x4A40}, "tst.w   d0", 2},
    {0x1000, {0x4A49}, "tst.w   a1", 2},
    {0x1000, {0x4A52}, "tst.w   (a2)", 2},
    {0x1000, {0x4A5B}, "tst.w   (a3)+", 2},
    {0x1000, {0x4A64}, "tst.w   -(a4)", 2},
    {0x1000, {0x4A6D, 0x0010}, "tst.w   +$10(a5)", 4},
    {0x1000, {0x4A68, 0x0000}, "tst.w   +$0(a0)", 4},
    {0x1000, {0x4A68, 0xFFF0}, "tst.w   -$10(a0)", 4},
    {0x1000, {0x4A68, 0x8000}, "tst.w   -$8000(a0)", 4},
    {0x1000, {0x4A71, 0x80FC}, "tst.w   -$4(a1,a0.w)", 4},
    {0x1000, {0x4A71, 0x0804}, "tst.w   +$4(a1,d0.l)", 4},
    {0x1000, {0x4A76, 0x7880}, "tst.w   -$80(a6,d7.l)", 4},
    {0x1000, {0x4A78, 0x0010}, "tst.w   $10.W", 4},
    {0x1000, {0x4A78, 0x8240}, "tst.w   $FFFF8240.W", 4},
    {0x1000, {0x4A79, 0x00FF, 0x8240}, "tst.w   $FF8240", 6},
    {0x1000, {0x4A7A, 0x0010}, "tst.w   $1012(pc)", 4},
    {0x1000, {0x4A7A, 0xFFFE}, "tst.w   $1000(pc)", 4},
    {0x1000, {0x4A7B, 0x90FE}, "tst.w   $1000(pc,a1)", 4},
    {0x1000, {0x4A7B, 0x2810}, "tst.w   $1012(pc,d2)", 4},
    {0x1000, {0x4A7C, 0x1234}, "tst.w   #$1234", 4},
    {0x1000, {0x4A3C, 0x12AB}, "tst.b   #$AB", 4},
    {0x1000, {0x4ABC, 0x1234, 0x5678}, "tst.l   #$12345678", 6},
    {0x1000, {0x4A7D}, "tst.w   ????", 2},
    {0x1000, {0x4A7E}, "tst.w   ????", 2},
    {0x1000, {0x4A7F}, "tst.w   ????", 2},
    // MOVE: source before destination, destination An shown as move.
    {0x1000, {0x3038, 0x8240}, "move.w  $FFFF8240.W,d0", 4},
    {0x1000, {0x2039, 0x00FF, 0x8240}, "move.l  $FF8240,d0", 6},
    {0x1000, {0x13FC, 0x0041, 0x00FF, 0x8800}, "move.b  #$41,$FF8800", 8},
    {0x1000, {0x2C4F}, "move.l  a7,a6", 2},
    {0x1000, {0x21BC, 0x1234, 0x5678, 0x1002}, "move.l  #$12345678,+$2(a0,d1.w)", 8},
    {0x1000, {0x33C0, 0x0001, 0x0000}, "move.w  d0,$10000", 6},
    {0x1000, {0x3BC0}, "move.w  d0,????", 2},
    {0x1000, {0x1D68, 0x0002, 0xFFFE}, "move.b  +$2(a0),-$2(a6)", 6},
    // Immediate instructions; the ccr and sr forms have a 9-column field.
    {0x1000, {0x003C, 0x00FF}, "ori.b    #$FF,ccr", 4},
    {0x1000, {0x007C, 0x0700}, "ori.w    #$700,sr", 4},
    {0x1000, {0x027C, 0xF8FF}, "andi.w   #$F8FF,sr", 4},
    {0x1000, {0x023C, 0x00FE}, "andi.b   #$FE,ccr", 4},
    {0x1000, {0x0A7C, 0x0700}, "eori.w   #$700,sr", 4},
    {0x1000, {0x0C3C, 0x0012}, "cmpi.b   #$12,", 4},
    {0x1000, {0x0ABC, 0x0000, 0x0001}, "eori.l   #$1,", 6},
    {0x1000, {0x0641, 0x0005}, "addi.w  #$5,d1", 4},
    {0x1000, {0x0480, 0x0001, 0x0000}, "subi.l  #$10000,d0", 6},
    {0x1000, {0x0039, 0x0080, 0x00FF, 0xFA01}, "ori.b   #$80,$FFFA01", 8},
    {0x1000, {0x0C79, 0x1234, 0x0000, 0x0400}, "cmpi.w  #$1234,$400", 8},
    {0x1000, {0x0268, 0x00FF, 0x0004}, "andi.w  #$FF,+$4(a0)", 6},
    {0x1000, {0x0A00, 0x0F55}, "eori.b  #$55,d0", 4},
    // Static and dynamic bit operations, MOVEP.
    {0x1000, {0x0800, 0x0003}, "btst    #$3,d0", 4},
    {0x1000, {0x08E8, 0x0007, 0xFFFE}, "bset    #$7,-$2(a0)", 6},
    {0x1000, {0x0879, 0x0001, 0x00FF, 0xFA0F}, "bchg    #$1,$FFFA0F", 8},
    {0x1000, {0x08B8, 0x0102, 0x0400}, "bclr    #$2,$400.W", 6},
    {0x1000, {0x0300}, "btst    d1,d0", 2},
    {0x1000, {0x013C, 0x00AA}, "btst    d0,#$AA", 4},
    {0x1000, {0x0F50}, "bchg    d7,(a0)", 2},
    {0x1000, {0x05A8, 0x0010}, "bclr    d2,+$10(a0)", 4},
    {0x1000, {0x07D8}, "bset    d3,(a0)+", 2},
    {0x1000, {0x0108, 0x0004}, "movep   +$4(a0),d0", 4},
    {0x1000, {0x01C9, 0x0000}, "movep.l d0,(a1)", 4},
    {0x1000, {0x0389, 0xFFFE}, "movep   d1,-$2(a1)", 4},
    {0x1000, {0x0349, 0x0100}, "movep.l +$100(a1),d1", 4},
    // Line 4.
    {0x1000, {0x4000}, "negx.b  d0", 2},
    {0x1000, {0x4279, 0x0000, 0x0400}, "clr.w   $400", 6},
    {0x1000, {0x4480}, "neg.l   d0", 2},
    {0x1000, {0x4658}, "not.w   (a0)+", 2},
    {0x1000, {0x4A10}, "tst.b   (a0)", 2},
    {0x1000, {0x40C0}, "move.w  sr,d0", 2},
    {0x1000, {0x42C0}, "move.b  ccr,d0", 2},
    {0x1000, {0x44FC, 0x0015}, "move.b  #$15,ccr", 4},
    {0x1000, {0x46FC, 0x2700}, "move.w  #$2700,sr", 4},
    {0x1000, {0x4181}, "chk     d1,d0", 2},
    {0x1000, {0x43BC, 0x0064}, "chk     #$64,d1", 4},
    {0x1000, {0x41F9, 0x00FC, 0x0000}, "lea     $FC0000,a0", 6},
    {0x1000, {0x43FA, 0x0010}, "lea     $1012(pc),a1", 4},
    {0x1000, {0x4800}, "nbcd.b  d0", 2},
    {0x1000, {0x4843}, "swap    d3", 2},
    {0x1000, {0x4850}, "pea     (a0)", 2},
    {0x1000, {0x4878, 0x0100}, "pea     $100.W", 4},
    {0x1000, {0x4880}, "ext.w   d0", 2},
    {0x1000, {0x48C1}, "ext.l   d1", 2},
    {0x1000, {0x48E7, 0xFFFE}, "movem.l d0-a6,-(a7)", 4},
    {0x1000, {0x48A7, 0xC000}, "movem.w d0-d1,-(a7)", 4},
    {0x1000, {0x48D0, 0x0301}, "movem.l d0/a0-a1,(a0)", 4},
    {0x1000, {0x48F9, 0x03C0, 0x0001, 0x0000}, "movem.l d6-a1,$10000", 8},
    {0x1000, {0x4CDF, 0x7FFF}, "movem.l (a7)+,d0-a6", 4},
    {0x1000, {0x4C98, 0x000D}, "movem.w (a0)+,d0/d2-d3", 4},
    {0x1000, {0x4CEE, 0xFFFF, 0xFFF0}, "movem.l -$10(a6),d0-a7", 6},
    {0x1000, {0x4AFC}, "illegal", 2},
    {0x1000, {0x4AC0}, "tas     d0", 2},
    {0x1000, {0x4AD0}, "tas     (a0)", 2},
    {0x1000, {0x4E40}, "trap    #0", 2},
    {0x1000, {0x4E4F}, "trap    #15", 2},
    {0x1000, {0x4E56, 0xFFF8}, "link    a6,-#$8", 4},
    {0x1000, {0x4E50, 0x0010}, "link    a0,+#$10", 4},
    {0x1000, {0x4E5E}, "unlk    a6", 2},
    {0x1000, {0x4E60}, "move.l  a0,usp", 2},
    {0x1000, {0x4E6F}, "move.l  usp,a7", 2},
    {0x1000, {0x4E70}, "reset", 2},
    {0x1000, {0x4E71}, "nop", 2},
    {0x1000, {0x4E72, 0x2700}, "stop    #$2700", 4},
    {0x1000, {0x4E72, 0x0300}, "stop    #$ 300", 4},
    {0x1000, {0x4E73}, "rte", 2},
    {0x1000, {0x4E74, 0x0008}, "rtd     +#$8", 4},
    {0x1000, {0x4E74, 0xFFFC}, "rtd     -#$4", 4},
    {0x1000, {0x4E75}, "rts", 2},
    {0x1000, {0x4E76}, "trapv", 2},
    {0x1000, {0x4E77}, "rtr", 2},
    {0x1000, {0x4E78}, "dc.w    $4E78", 2},
    {0x1000, {0x4E79}, "dc.w    $4E79", 2},
    {0x1000, {0x4E7C}, "dc.w    $4E7C", 2},
    {0x1000, {0x4E7F}, "dc.w    $4E7F", 2},
    {0x1000, {0x4E7A, 0x0801}, "movec   vbr,d0", 4},
    {0x1000, {0x4E7B, 0x8000}, "movec   a0,sfc", 4},
    {0x1000, {0x4E7A, 0x1001}, "movec   dfc,d1", 4},
    {0x1000, {0x4E7B, 0x7800}, "movec   d7,usp", 4},
    {0x1000, {0x4E7A, 0x0002}, "movec   ???,d0", 4},
    {0x1000, {0x4E90}, "jsr     (a0)", 2},
    {0x1000, {0x4EF9, 0x00FC, 0x0030}, "jmp     $FC0030", 6},
    {0x1000, {0x4EBA, 0x0100}, "jsr     $1102(pc)", 4},
    // Rows without an instruction.
    {0x1000, {0x4100}, "dc.w    $4100", 2},
    {0x1000, {0x4F40}, "dc.w    $4F40", 2},
    {0x1000, {0x4C00}, "dc.w    $4C00", 2},
    {0x1000, {0x4C40}, "dc.w    $4C40", 2},
    {0x1000, {0x4E00}, "dc.w    $4E00", 2},
    {0x1000, {0x00C0}, "dc.w    $C0", 2},
    {0x1000, {0x0CFC}, "dc.w    $CFC", 2},
    {0x1000, {0x0E00}, "dc.w    $E00", 2},
    {0x1000, {0x0EFF}, "dc.w    $EFF", 2},
    {0x1000, {0x7100}, "dc.w    $7100", 2},
    {0x1000, {0xA000}, "dc.w    $A000", 2},
    {0x1000, {0xF000}, "dc.w    $F000", 2},
    {0x1000, {0xE8C0}, "dc.w    $E8C0", 2},
    // Line 5.
    {0x1000, {0x5240}, "addq.w  #1,d0", 2},
    {0x1000, {0x5088}, "addq.l  #8,a0", 2},
    {0x1000, {0x5F38, 0x0400}, "subq.b  #7,$400.W", 4},
    {0x1000, {0x5381}, "subq.l  #1,d1", 2},
    {0x1000, {0x51C8, 0xFFFE}, "dbra    d0,$1000", 4},
    {0x1000, {0x50C9, 0x0010}, "dbt     d1,$1012", 4},
    {0x1000, {0x57CA, 0x0000}, "dbeq    d2,$1002", 4},
    {0x1000, {0x50C0}, "st      d0", 2},
    {0x1000, {0x51C0}, "sf      d0", 2},
    {0x1000, {0x57D0}, "seq     (a0)", 2},
    {0x1000, {0x5EF9, 0x00FF, 0x8000}, "sgt     $FF8000", 6},
    // Line 6: short and word branches.
    {0x1000, {0x6002}, "bra.s   $1004", 2},
    {0x1000, {0x6000, 0x0010}, "bra     $1012", 4},
    {0x1000, {0x6102}, "bsr     $1004", 2},
    {0x1000, {0x6100, 0x0100}, "bsr     $1102", 4},
    {0x1000, {0x66FE}, "bne.s   $1000", 2},
    {0x1000, {0x67FF}, "beq.s   $1001", 2},
    {0x1000, {0x6E00, 0xFF00}, "bgt     $F02", 4},
    {0x0010, {0x6000, 0xFF00}, "bra     $FFFFFF12", 4},
    {0x1000, {0x6F80}, "ble.s   $F82", 2},
    // Line 7.
    {0x1000, {0x70FF}, "moveq   #$FF,d0", 2},
    {0x1000, {0x7E01}, "moveq   #$1,d7", 2},
    {0x1000, {0x7000}, "moveq   #$0,d0", 2},
    // Line 8.
    {0x1000, {0x8041}, "or.w    d1,d0", 2},
    {0x1000, {0x803C, 0x0012}, "or.b    #$12,d0", 4},
    {0x1000, {0x8178, 0x0400}, "or.w    d0,$400.W", 4},
    {0x1000, {0x80C1}, "divu    d1,d0", 2},
    {0x1000, {0x83FC, 0x000A}, "divs    #$A,d1", 4},
    {0x1000, {0x8101}, "sbcd    d1,d0", 2},
    {0x1000, {0x8109}, "sbcd    -(a1),-(a0)", 2},
    {0x1000, {0x8140}, "????", 2},
    {0x1000, {0x8188}, "????", 2},
    // Line 9.
    {0x1000, {0x9081}, "sub.l   d1,d0", 2},
    {0x1000, {0x9150}, "sub.w   d0,(a0)", 2},
    {0x1000, {0x90C1}, "suba.w  d1,a0", 2},
    {0x1000, {0x91FC, 0x0001, 0x0000}, "suba.l  #$10000,a0", 6},
    {0x1000, {0x9101}, "subx.b  d1,d0", 2},
    {0x1000, {0x9189}, "subx.l  -(a1),-(a0)", 2},
    // Line B.
    {0x1000, {0xB041}, "cmp.w   d1,d0", 2},
    {0x1000, {0xB0FC, 0x0100}, "cmpa.w  #$100,a0", 4},
    {0x1000, {0xB1C9}, "cmpa.l  a1,a0", 2},
    {0x1000, {0xB308}, "cmpm.b  (a0)+,(a1)+", 2},
    {0x1000, {0xB141}, "eor.w   d0,d1", 2},
    {0x1000, {0xB5B9, 0x0000, 0x0400}, "eor.l   d2,$400", 6},
    // Line C.
    {0x1000, {0xC081}, "and.l   d1,d0", 2},
    {0x1000, {0xC0C1}, "mulu    d1,d0", 2},
    {0x1000, {0xC3FC, 0xFFFF}, "muls    #$FFFF,d1", 4},
    {0x1000, {0xC300}, "abcd    d0,d1", 2},
    {0x1000, {0xC308}, "abcd    -(a0),-(a1)", 2},
    {0x1000, {0xC141}, "exg     d0,d1", 2},
    {0x1000, {0xC34A}, "exg     a1,a2", 2},
    {0x1000, {0xC389}, "exg     d1,a1", 2},
    {0x1000, {0xC380}, "and.l   d1,d0", 2},
    {0x1000, {0xC190}, "and.l   d0,(a0)", 2},
    // Line D.
    {0x1000, {0xD040}, "add.w   d0,d0", 2},
    {0x1000, {0xD1C0}, "adda.l  d0,a0", 2},
    {0x1000, {0xD0FC, 0x8000}, "adda.w  #$8000,a0", 4},
    {0x1000, {0xD101}, "addx.b  d1,d0", 2},
    {0x1000, {0xD38A}, "addx.l  -(a2),-(a1)", 2},
    {0x1000, {0xD368, 0x0002}, "add.w   d1,+$2(a0)", 4},
    // Line E: register shifts (count 0 shown as 8) and memory shifts.
    {0x1000, {0xE348}, "lsl.w   #$1,d0", 2},
    {0x1000, {0xE068}, "lsr.w   d0,d0", 2},
    {0x1000, {0xE000}, "asr.b   #$8,d0", 2},
    {0x1000, {0xE5A1}, "asl.l   d2,d1", 2},
    {0x1000, {0xE592}, "roxl.l  #$2,d2", 2},
    {0x1000, {0xE07A}, "ror.w   d0,d2", 2},
    {0x1000, {0xE71F}, "rol.b   #$3,d7", 2},
    {0x1000, {0xE0D0}, "asr     (a0)", 2},
    {0x1000, {0xE1D0}, "asl     (a0)", 2},
    {0x1000, {0xE2D0}, "lsr     (a0)", 2},
    {0x1000, {0xE3F8, 0x0400}, "lsl     $400.W", 4},
    {0x1000, {0xE4D0}, "roxr    (a0)", 2},
    {0x1000, {0xE5D0}, "roxl    (a0)", 2},
    {0x1000, {0xE6D0}, "ror     (a0)", 2},
    {0x1000, {0xE7D0}, "rol     (a0)", 2},
};

// Holds no state of its own. The memory is built inside the test body, so each row starts from a
// zeroed block and the previous region list is put back when the body ends.
class DisasmTextTest : public ::testing::TestWithParam<TextCase> {};

// Checks two ways of decoding the same instruction: the address counter with disasmSetAddress,
// disasmInstruction and disasmGetAddress, and disasmAt, which takes the address and returns the
// one after the instruction.
TEST_P(DisasmTextTest, TextAndLength) {
  const TextCase& c = GetParam();
  // Covers 0 to 0x1FFF, enough for the rows at 0x1000 and the one at 0x0010. The object must
  // outlive all the decoding below, since the CPU's region list points into it.
  TestMemory memory(0, 0x2000);
  memory.put(c.address, c.words);
  // What follows the instruction must not be read: fill the next words with a marker.
  memory.put(c.address + 2 * static_cast<uint32_t>(c.words.size()), {0x4AFC, 0x4AFC, 0x4AFC, 0x4AFC});
  disasmSetAddress(c.address);
  // Copied into a string so that the comparison is by content and not by pointer.
  std::string text = disasmInstruction();
  EXPECT_EQ(text, c.text);
  // Read before disasmAt runs, so the difference measures what disasmInstruction alone consumed.
  EXPECT_EQ(disasmGetAddress() - c.address, c.length) << c.text;
  // The global text must agree with the returned one. This has to come before disasmAt, which
  // writes g_disasmText again.
  EXPECT_EQ(std::string(g_disasmText), c.text);
  EXPECT_EQ(disasmAt(c.address), c.address + c.length);
}

// Makes a separate test of each row, named by its index from 0. A row inserted in the middle
// therefore shifts the numbers of those after it; the expected text in the failure message
// identifies the row more reliably.
INSTANTIATE_TEST_SUITE_P(Table, DisasmTextTest, ::testing::ValuesIn(kTextCases));

// The address is set once and each call must leave the counter on the next opcode. One wrong
// length would make the following call decode an extension word as an instruction.
TEST(Disasm, ConsecutiveInstructionsFromOneAddress) {
  TestMemory memory(0, 0x2000);
  // Layout: nop at 0x1000, bra at 0x1002, move.l at 0x1006 and rts at 0x100C, which ends at
  // 0x100E.
  memory.put(0x1000, {0x4E71, 0x6000, 0x0010, 0x2039, 0x00FF, 0x8240, 0x4E75});
  disasmSetAddress(0x1000);
  EXPECT_STREQ(disasmInstruction(), "nop");
  // The displacement counts from the extension word at 0x1004, not from the start of the run:
  // 0x1004 + 0x10 = 0x1014.
  EXPECT_STREQ(disasmInstruction(), "bra     $1014");
  EXPECT_EQ(disasmGetAddress(), 0x1006u);
  EXPECT_STREQ(disasmInstruction(), "move.l  $FF8240,d0");
  EXPECT_STREQ(disasmInstruction(), "rts");
  EXPECT_EQ(disasmGetAddress(), 0x100Eu);
}

struct ListCase {
  // Bit 0 is d0, bit 7 is d7, bit 8 is a0 and bit 15 is a7. A mask from a predecrement MOVEM has
  // to be reversed before it fits this order.
  uint16_t mask;
  const char* text;
};

// Neighbouring bits join into a range, even when there are just two of them and even across the
// step from d7 to a0: 0x03C0 sets bits 6 to 9 and reads d6-a1. Separate runs are joined by a
// slash, and an empty mask gives an empty string.
TEST(Disasm, RegisterLists) {
  const ListCase cases[] = {
      {0x0000, ""},      {0x0001, "d0"},     {0x000D, "d0/d2-d3"}, {0x03C0, "d6-a1"},
      {0xFFFF, "d0-a7"}, {0x8000, "a7"},     {0xC000, "a6-a7"},    {0x8001, "d0/a7"},
      {0x7FFF, "d0-a6"}, {0x5555, "d0/d2/d4/d6/a0/a2/a4/a6"},     {0x6DB6, "d1-d2/d4-d5/d7-a0/a2-a3/a5-a6"},
  };
  for (const ListCase& c : cases) {
    // The caller owns the buffer, which must hold the longest list and its terminator. It is left
    // uninitialized here, so mask 0 passes only if the formatter writes the terminator itself.
    char text[kDisasmRegisterListSize];
    disasmFormatRegisterList(c.mask, text);
    EXPECT_STREQ(text, c.text) << std::hex << c.mask;
  }
}

// Bit n moves to bit 15 - n, which turns the mask order of MOVEM to -(An) into the order the
// register list uses. 0xFFFE becomes 0x7FFF, the d0-a6 of "movem.l d0-a6,-(a7)".
TEST(Disasm, ReverseRegisterMask) {
  EXPECT_EQ(disasmReverseRegisterMask(0x0001), 0x8000);
  EXPECT_EQ(disasmReverseRegisterMask(0xFFFE), 0x7FFF);
  // An asymmetric pattern, which a plain byte swap would not satisfy: 0001 0010 0011 0100 read
  // from the right is 0010 1100 0100 1000.
  EXPECT_EQ(disasmReverseRegisterMask(0x1234), 0x2C48);
  EXPECT_EQ(disasmReverseRegisterMask(0x0000), 0x0000);
}

TEST(Disasm, FetchLongTakesTheFirstWordAsHighHalf) {
  TestMemory memory(0, 0x100);
  memory.put(0x10, {0x1234, 0xABCD});
  disasmSetAddress(0x10);
  // Memory is kept as host words, so a single 32-bit load on a little-endian host would give
  // 0xABCD1234. The value has to be put together from two word reads.
  EXPECT_EQ(disasmFetchLong(), 0x1234ABCDu);
  // A long fetch moves the counter by both words, 0x10 + 4.
  EXPECT_EQ(disasmGetAddress(), 0x14u);
}

// An instruction at the last word of a region takes its extension words from beyond it, which
// no region holds: they read as 0xFFFF and the host block is never read past its end.
TEST(Disasm, ExtensionWordsPastTheEndOfMemoryReadAllOnes) {
  // The region ends at 0x20FF and its host block is exactly 0x80 words, so the opcode at 0x20FE is
  // the last word that exists.
  TestMemory memory(0x2000, 0x100);
  memory.put(0x20FE, {0x4EF9});
  disasmSetAddress(0x20FE);
  // Both halves of the absolute long address, at 0x2100 and 0x2102, are missing and read as
  // 0xFFFF.
  EXPECT_STREQ(disasmInstruction(), "jmp     $FFFFFFFF");
  // Failed reads still advance the counter: 0x20FE + 6 = 0x2104.
  EXPECT_EQ(disasmGetAddress(), 0x2104u);
  // Unmapped memory: a line F word.
  EXPECT_STREQ(disasmInstruction(), "dc.w    $FFFF");
}

// An odd address is read byte by byte from the two words it covers, never as a word straddling
// the region's last byte.
TEST(Disasm, OddAddressReadsOnlyTheBytesItCovers) {
  TestMemory memory(0x2000, 0x100);
  // As bytes from 0x2000 on this is 12 4E 71 60 02 00, so from 0x2001 the words are 0x4E71 and
  // 0x6002.
  memory.put(0x2000, {0x124E, 0x7160, 0x0200});
  disasmSetAddress(0x2001);
  EXPECT_STREQ(disasmInstruction(), "nop");
  // The branch opcode sits at 0x2003, so its target is 0x2003 + 2 + 2 = 0x2007; odd addresses are
  // not rounded.
  EXPECT_STREQ(disasmInstruction(), "bra.s   $2007");
  // The byte 0x70 lands on 0x20FF, the last one of the region. The other half of the opcode lies
  // at 0x2100, outside it, and reads as 0xFF, giving 0x70FF.
  memory.put(0x20FE, {0x0070});
  disasmSetAddress(0x20FF);
  EXPECT_STREQ(disasmInstruction(), "moveq   #$FF,d0");
}

// The address is 32 bits, only bits 23-0 select memory.
TEST(Disasm, AddressesAreReducedTo24Bits) {
  TestMemory memory(0, 0x100);
  memory.put(0x0, {0x4E75});
  memory.put(0x40, {0x4E71});
  // The read goes to 0x40, but the returned address keeps its top byte. The rts at 0 and the nop
  // at 0x40 make the text show which word was read.
  EXPECT_EQ(disasmAt(0x01000040), 0x01000042u);
  EXPECT_STREQ(g_disasmText, "nop");
  // Unmapped 0xFFFFFE; the address counter itself is 32 bits and wraps past 0xFFFFFFFF.
  disasmSetAddress(0xFFFFFE);
  EXPECT_STREQ(disasmInstruction(), "dc.w    $FFFF");
  // The unmapped word decodes as a two-byte data word, and 0xFFFFFFFE + 2 wraps to 0 in 32 bits.
  EXPECT_EQ(disasmAt(0xFFFFFFFE), 0u);
}

// At namespace scope because the handler is a plain function and has no object to count in. The
// test sets it to zero before decoding.
uint32_t g_handlerCalls = 0;
// Answers with an opcode that depends on the address, nop at 0xFF8240 and rts elsewhere, so the
// decoded texts also prove that the handler was given the right address.
uint32_t ioWord(uint32_t address, const MemoryRegion*, uint32_t) {
  ++g_handlerCalls;
  return address == 0xFF8240 ? 0x4E71 : 0x4E75;
}

// Memory is read only through the CPU's debugger access: handler regions answer through their
// handlers.
TEST(Disasm, HandlerRegionsAreReadThroughTheirHandler) {
  // The region has a handler and a null host block, so there is no memory behind it to read
  // directly. The end entry terminates the list.
  MemoryRegion list[2] = {{0xFF8000, 0xFFFFFF, MemoryReadHandler(ioWord), nullptr},
                          {kRegionListEnd, kRegionListEnd, nullptr, nullptr}};
  // TestMemory is not used here, so the list is saved and restored by hand. The replacement is a
  // local array, and the CPU must not keep a pointer to it after the test returns.
  const MemoryRegion* saved = g_cpu.supervisorSet.readWord;
  g_cpu.supervisorSet.readWord = list;
  g_handlerCalls = 0;
  disasmSetAddress(0xFF8240);
  // Copied at once, since the next call produces a new text.
  std::string first = disasmInstruction();
  std::string second = disasmInstruction();
  g_cpu.supervisorSet.readWord = saved;
  EXPECT_EQ(first, "nop");
  EXPECT_EQ(second, "rts");
  // One word read per one-word instruction. A higher count would mean reading ahead or reading
  // twice, which matters because reading a device register can change its state.
  EXPECT_EQ(g_handlerCalls, 2u);
}

}  // namespace
