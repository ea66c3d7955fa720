// The length of every one of the 65536 opcode words, checked against the GNU binutils 68000
// disassembler over one generated image. Each opcode word sits at a 16-byte slot followed by
// NOP words (0x4E71), which serve as its extension words and let objdump fall back into step at
// the next slot. 0x4E71 has bit 8 clear, so objdump reads it as a 68000 brief index word.
//
// The lengths differ only where this disassembler decodes what objdump refuses or the reverse:
// - Invalid addressing combinations: objdump shows a word whose effective-address field is not
//   allowed for its instruction on the 68000 as ".short"; this disassembler shows the row's form
//   with the field's usual text and reads the field's extension words ("clr.b #..." reads its
//   immediate). Each such word is checked against the 68000's addressing rules below.
// - 68010 forms (MOVE from CCR, RTD, MOVEC): objdump's 68000 mode does not know them.
// - Line F: objdump decodes 68851 and 68881 coprocessor instructions even for the 68000, which
//   has no coprocessor interface; here every line F word is a data word.
// - 0x4AFD: objdump shows the System V "swbeg.l" switch-table pseudo-operation; here it is TAS
//   with an invalid field, "tas ????".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "debugger/disasm.h"
#include "test_memory.h"

namespace {

constexpr uint32_t kSlot = 16;
constexpr uint32_t kImageBytes = 65536 * kSlot;

// Effective-address kinds 0-11: Dn An (An) (An)+ -(An) d16(An) d8(An,Xn) abs.w abs.l d16(PC)
// d8(PC,Xn) #imm; -1 for mode 7 with register 5-7.
int eaKind(int mode, int reg) {
  if (mode < 7) return mode;
  return reg <= 4 ? 7 + reg : -1;
}

constexpr uint32_t kAll = 0xFFF;
constexpr uint32_t kAn = 1u << 1;
constexpr uint32_t kData = kAll & ~kAn;
constexpr uint32_t kImm = 1u << 11;
constexpr uint32_t kPostInc = 1u << 3;
constexpr uint32_t kPreDec = 1u << 4;
constexpr uint32_t kControl = (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 10);
constexpr uint32_t kAlterable = 0x1FF;
constexpr uint32_t kDataAlterable = kAlterable & ~kAn;
constexpr uint32_t kMemoryAlterable = kDataAlterable & ~1u;

bool eaIn(uint16_t op, uint32_t allowed) {
  int kind = eaKind((op >> 3) & 7, op & 7);
  return kind >= 0 && (allowed & (1u << kind)) != 0;
}

// Whether the opcode word is an instruction of the 68000 (independent of the disassembler's
// tables: the addressing categories of the MC68000 programmer's reference).
bool validOn68000(uint16_t op) {
  int line = op >> 12;
  int rx = (op >> 9) & 7;
  int size = (op >> 6) & 3;
  int mode = (op >> 3) & 7;
  bool bit8 = (op & 0x100) != 0;
  uint32_t sizedAll = size == 0 ? kAll & ~kAn : kAll;  // no byte access to an address register
  switch (line) {
    case 0x0:
      if (bit8) return mode == 1 || eaIn(op, size == 0 ? kData : kDataAlterable);
      if (rx == 4) return size == 0 ? eaIn(op, kData & ~kImm) : eaIn(op, kDataAlterable);
      if (rx == 7 || rx == 4 || size == 3) return false;
      if ((op & 63) == 60) return (rx == 0 || rx == 1 || rx == 5) && size < 2;
      return eaIn(op, kDataAlterable);
    case 0x1:
    case 0x2:
    case 0x3: {
      int destination = eaKind((op >> 6) & 7, (op >> 9) & 7);
      uint32_t destinations = line == 1 ? kDataAlterable : kDataAlterable | kAn;
      return eaIn(op, line == 1 ? kAll & ~kAn : kAll) && destination >= 0 &&
             (destinations & (1u << destination)) != 0;
    }
    case 0x4: {
      int bits86 = (op >> 6) & 7;
      if (bits86 == 6) return eaIn(op, kData);
      if (bits86 == 7) return eaIn(op, kControl);
      if (bits86 == 4 || bits86 == 5) return false;
      switch (op & 0xFFC0) {
        case 0x40C0: return eaIn(op, kDataAlterable);
        case 0x42C0: return false;  // MOVE from CCR: 68010
        case 0x44C0:
        case 0x46C0: return eaIn(op, kData);
        case 0x4800: return eaIn(op, kDataAlterable);
        case 0x4840: return mode == 0 || (mode != 1 && eaIn(op, kControl));
        case 0x4880:
        case 0x48C0: return mode == 0 || eaIn(op, (kControl & kAlterable) | kPreDec);
        case 0x4AC0: return op == 0x4AFC || eaIn(op, kDataAlterable);
        case 0x4C80:
        case 0x4CC0: return eaIn(op, kControl | kPostInc);
        case 0x4E40: {
          int low = op & 63;
          return low < 0x34 || low == 0x35 || low == 0x36 || low == 0x37;
        }
        case 0x4E80:
        case 0x4EC0: return eaIn(op, kControl);
        default: break;
      }
      if (rx <= 3 || rx == 5) return size < 3 && eaIn(op, kDataAlterable);
      return false;
    }
    case 0x5:
      if (size == 3) return mode == 1 || eaIn(op, kDataAlterable);
      return eaIn(op, size == 0 ? kDataAlterable : kAlterable);
    case 0x6: return true;
    case 0x7: return !bit8;
    case 0x8:
    case 0xC:
      if (size == 3 || !bit8) return eaIn(op, kData);
      if (mode <= 1) {
        if (size == 0) return true;                      // SBCD, ABCD
        if (line == 0x8) return false;                   // PACK, UNPK: 68020
        return size == 1 || mode == 1;                   // EXG
      }
      return eaIn(op, kMemoryAlterable);
    case 0x9:
    case 0xD:
      if (size == 3) return eaIn(op, kAll);
      if (!bit8) return eaIn(op, sizedAll);
      return mode <= 1 || eaIn(op, kMemoryAlterable);
    case 0xB:
      if (size == 3) return eaIn(op, kAll);
      if (!bit8) return eaIn(op, sizedAll);
      return mode == 1 || eaIn(op, kDataAlterable);
    case 0xE:
      if (size < 3) return true;
      return (op & 0x800) == 0 && eaIn(op, kMemoryAlterable);
    default: return false;
  }
}

struct ObjdumpLine {
  uint32_t address;
  std::string text;
};

std::vector<ObjdumpLine> runObjdump(const std::string& imagePath) {
  std::vector<ObjdumpLine> lines;
  std::string command = std::string(KALMO_M68K_OBJDUMP) + " -D -z -b binary -m m68k:68000 " + imagePath;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return lines;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe)) {
    // "   1a2b:\t4e71 4e71      \tmnemonic operands"
    char* colon = strchr(buffer, ':');
    char* tab1 = strchr(buffer, '\t');
    if (!colon || !tab1 || colon + 1 != tab1) continue;
    char* end = nullptr;
    unsigned long address = strtoul(buffer, &end, 16);
    if (end != colon) continue;
    // Long instructions continue their bytes on a second line without a mnemonic.
    char* tab2 = strchr(tab1 + 1, '\t');
    if (!tab2) continue;
    std::string text(tab2 + 1);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    lines.push_back({static_cast<uint32_t>(address), text});
  }
  pclose(pipe);
  return lines;
}

TEST(DisasmObjdump, LengthOfEveryOpcodeWord) {
  TestMemory memory(0, kImageBytes + kSlot);
  std::vector<unsigned char> image(kImageBytes);
  for (uint32_t op = 0; op < 65536; ++op) {
    std::vector<uint16_t> slot(kSlot / 2, 0x4E71);
    slot[0] = static_cast<uint16_t>(op);
    memory.put(op * kSlot, slot);
    for (uint32_t i = 0; i < kSlot / 2; ++i) {
      image[op * kSlot + 2 * i] = static_cast<unsigned char>(slot[i] >> 8);
      image[op * kSlot + 2 * i + 1] = static_cast<unsigned char>(slot[i]);
    }
  }
  std::string path = ::testing::TempDir() + "kalmo_disasm_opcodes.bin";
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(fwrite(image.data(), 1, image.size(), file), image.size());
  fclose(file);
  std::vector<ObjdumpLine> lines = runObjdump(path);
  std::remove(path.c_str());
  ASSERT_GT(lines.size(), 65536u) << "objdump produced no listing";

  std::map<uint32_t, size_t> lineAt;
  for (size_t i = 0; i < lines.size(); ++i) lineAt[lines[i].address] = i;

  int invalidCombinations = 0, m68010Forms = 0, coprocessor = 0, checkedValid = 0;
  for (uint32_t op = 0; op < 65536; ++op) {
    uint32_t address = op * kSlot;
    auto found = lineAt.find(address);
    ASSERT_NE(found, lineAt.end()) << "objdump out of step at opcode " << std::hex << op;
    size_t index = found->second;
    uint32_t theirs = (index + 1 < lines.size() ? lines[index + 1].address : kImageBytes) - address;
    const std::string& theirText = lines[index].text;
    bool refused = theirText.rfind(".short", 0) == 0;
    uint32_t ours = disasmAt(address) - address;
    std::string ourText = g_disasmText;
    bool ourDataWord = ourText.rfind("dc.w", 0) == 0 || ourText == "????";
    bool valid = validOn68000(static_cast<uint16_t>(op));
    uint16_t row = static_cast<uint16_t>(op & 0xFFC0);
    bool is68010 = row == 0x42C0 || op == 0x4E74 || op == 0x4E7A || op == 0x4E7B;

    // The addressing rules above agree with objdump on which words are 68000 instructions,
    // except that objdump accepts SUBQ.B to an address register (the 68000 has no byte access to
    // an address register; objdump refuses the ADDQ.B twin).
    bool subqByteToAn = (op & 0xF1F8) == 0x5108;
    if (op >> 12 != 0xF && op != 0x4AFD && !subqByteToAn) {
      EXPECT_EQ(valid, !refused) << std::hex << op << " objdump: " << theirText << " ours: " << ourText;
    }
    if (valid) {
      ++checkedValid;
      EXPECT_FALSE(ourDataWord) << std::hex << op << " objdump: " << theirText;
    }
    if (ours == theirs) continue;
    if (op >> 12 == 0xF || op == 0x4AFD) {
      ++coprocessor;
      EXPECT_TRUE(ourDataWord || op == 0x4AFD) << std::hex << op;
      EXPECT_EQ(ours, 2u) << std::hex << op;
      continue;
    }
    ASSERT_TRUE(refused && !valid) << "length differs for a 68000 instruction " << std::hex << op
                                   << ": objdump " << theirs << " (" << theirText << "), ours " << ours
                                   << " (" << ourText << ")";
    if (is68010) {
      ++m68010Forms;
    } else {
      ++invalidCombinations;
    }
  }
  // The BTST Dn,#imm form is an instruction of its own: one word holding a byte.
  EXPECT_EQ(disasmAt(0x013C * kSlot) - 0x013C * kSlot, 4u);
  RecordProperty("invalid_combinations", invalidCombinations);
  RecordProperty("m68010_forms", m68010Forms);
  RecordProperty("coprocessor_words", coprocessor);
  RecordProperty("valid_68000_words", checkedValid);
}

}  // namespace
