// HD6301 instruction set: one row per instruction case, registers and memory before and after,
// and the cycles charged; addressing modes checked against the immediate forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <tuple>
#include <optional>
#include <string>

#include "hd6301_fixture.h"

using namespace kbdtest;

namespace {

// Aliases for the flag constants, so that a table row can spell out a whole condition code, as in
// kBase | N | C.
constexpr uint8_t N = kCcrN, Z = kCcrZ, V = kCcrV, C = kCcrC, H = kCcrH, I = kCcrI;
constexpr uint8_t kBase = 0xC0;  // bits 6 and 7 always read 1
// This is also the image's reset entry. The tables write jump targets and stacked return addresses
// as literals (0xF012, 0xF002) that assume this start, so moving it means rewriting them.
constexpr uint16_t kCodeAt = 0xF000;

// A partial register set. What an empty field means depends on its use: in loadRegisters it takes
// a fixed default, while in the expected state of checkCase it means that the register must not
// have changed.
struct Registers {
    std::optional<int> a = {}, b = {}, x = {}, sp = {}, ccr = {}, pc = {};
};

// Serves both as a byte placed before the step and as a byte expected after it.
struct MemoryByte {
    uint16_t address;
    uint8_t value;
};

struct InstructionCase {
    // The row does not own this text. Rows built in a loop point into a buffer or a temporary
    // string, which has to outlive the checkCase call.
    const char* name;
    std::vector<uint8_t> code;
    // A pc given here has no effect, because loadRegisters starts at kCodeAt in every case.
    Registers before;
    std::vector<MemoryByte> memoryBefore;
    Registers after;  // fields left out keep their value; pc defaults to the next instruction
    // Only the bytes listed are compared; a stray write elsewhere goes unnoticed unless the row
    // names that address.
    std::vector<MemoryByte> memoryAfter;
    // The total returned by one hd6301Step, which includes an interrupt entry made in the same
    // step: SWI is charged 12.
    int cycles;
};

void loadRegisters(const Registers& r) {
    g_hd6301.a = static_cast<uint8_t>(r.a.value_or(0));
    g_hd6301.b = static_cast<uint8_t>(r.b.value_or(0));
    g_hd6301.x = static_cast<uint16_t>(r.x.value_or(0x0080));
    g_hd6301.sp = static_cast<uint16_t>(r.sp.value_or(0x00F0));
    g_hd6301.ccr = static_cast<uint8_t>(r.ccr.value_or(kBase));
    g_hd6301.pc = kCodeAt;
    g_hd6301.pendingIrq = 0;
}

int runCase(const InstructionCase& c) {
    startProcessor();
    // Gives RAM a known background of 0, so a row need only list the bytes that matter, and the
    // store checks can tell an untouched neighbour from a written one.
    for (int address = 0x80; address < 0x100; ++address) g_hd6301Memory[address] = 0;
    // Goes straight into the array, so placing a byte in the register range sets its value without
    // the effects of a processor write.
    for (const MemoryByte& m : c.memoryBefore) g_hd6301Memory[m.address] = m.value;
    poke(kCodeAt, c.code);
    loadRegisters(c.before);
    return hd6301Step(0x7FFFFFFF);
}

// Runs the case and compares all six registers, listed or not. An expected value is looked up in
// three stages: the after field, then the before field, then the default. The TAB row, for
// instance, gives only B and the flags afterwards, so A must still hold the 0x80 it started with.
void checkCase(const InstructionCase& c) {
    SCOPED_TRACE(c.name);
    int cycles = runCase(c);
    EXPECT_EQ(cycles, c.cycles);
    const Registers& b = c.before;
    // From here on, a is the expected state and b the starting state; a.a and b.b are the
    // accumulators inside them.
    const Registers& a = c.after;
    // The last fallback in each of these lines repeats the default from loadRegisters (0, 0,
    // 0x0080, 0x00F0, kBase). Change one and the other must follow, or rows that leave the field
    // out will fail.
    EXPECT_EQ(g_hd6301.a, a.a.value_or(b.a.value_or(0)));
    EXPECT_EQ(g_hd6301.b, a.b.value_or(b.b.value_or(0)));
    EXPECT_EQ(g_hd6301.x, a.x.value_or(b.x.value_or(0x0080)));
    EXPECT_EQ(g_hd6301.sp, a.sp.value_or(b.sp.value_or(0x00F0)));
    // A row without an expected ccr claims that the instruction leaves every flag as it was, not
    // that the flags are of no interest.
    EXPECT_EQ(g_hd6301.ccr, a.ccr.value_or(b.ccr.value_or(kBase)));
    // Without an explicit pc the step must end just past the code bytes: a three-byte row ends at
    // 0xF003. Jumps, and waits that stay in place, have to state their pc.
    EXPECT_EQ(g_hd6301.pc, a.pc.value_or(kCodeAt + static_cast<int>(c.code.size())));
    for (const MemoryByte& m : c.memoryAfter)
        EXPECT_EQ(g_hd6301Memory[m.address], m.value) << "at " << m.address;
}

// Inherent instructions, branches, stack and control transfer.
const InstructionCase kInherentCases[] = {
    {"NOP", {0x01}, {}, {}, {}, {}, 1},
    {"LSRD to zero", {0x04}, {.a = 0x00, .b = 0x01}, {}, {.b = 0, .ccr = kBase | Z | V | C}, {}, 1},
    {"LSRD", {0x04}, {.a = 0x80, .b = 0x02}, {}, {.a = 0x40, .b = 0x01}, {}, 1},
    {"ASLD carry", {0x05}, {.a = 0x80, .b = 0x01}, {}, {.a = 0x00, .b = 0x02, .ccr = kBase | V | C}, {}, 1},
    {"ASLD sign", {0x05}, {.a = 0x40, .b = 0x00}, {}, {.a = 0x80, .ccr = kBase | N | V}, {}, 1},
    {"TAP", {0x06}, {.a = 0x05}, {}, {.ccr = 0xC5}, {}, 1},
    {"TAP forces bits 6-7", {0x06}, {.a = 0x3F}, {}, {.ccr = 0xFF}, {}, 1},
    {"TPA", {0x07}, {.ccr = 0xC3}, {}, {.a = 0xC3}, {}, 1},
    {"INX wraps to zero", {0x08}, {.x = 0xFFFF}, {}, {.x = 0, .ccr = kBase | Z}, {}, 1},
    {"INX", {0x08}, {.x = 0x0080, .ccr = kBase | Z}, {}, {.x = 0x0081, .ccr = kBase}, {}, 1},
    {"DEX", {0x09}, {.x = 0x0001}, {}, {.x = 0, .ccr = kBase | Z}, {}, 1},
    {"CLV", {0x0A}, {.ccr = kBase | V | C}, {}, {.ccr = kBase | C}, {}, 1},
    {"SEV", {0x0B}, {}, {}, {.ccr = kBase | V}, {}, 1},
    {"CLC", {0x0C}, {.ccr = kBase | C | N}, {}, {.ccr = kBase | N}, {}, 1},
    {"SEC", {0x0D}, {}, {}, {.ccr = kBase | C}, {}, 1},
    {"CLI", {0x0E}, {.ccr = kBase | I}, {}, {.ccr = kBase}, {}, 1},
    {"SEI", {0x0F}, {}, {}, {.ccr = kBase | I}, {}, 1},
    {"SBA borrow", {0x10}, {.a = 0x10, .b = 0x20}, {}, {.a = 0xF0, .ccr = kBase | N | C}, {}, 1},
    {"SBA overflow", {0x10}, {.a = 0x80, .b = 0x01}, {}, {.a = 0x7F, .ccr = kBase | V}, {}, 1},
    {"CBA equal", {0x11}, {.a = 0x20, .b = 0x20}, {}, {.ccr = kBase | Z}, {}, 1},
    {"TAB", {0x16}, {.a = 0x80, .ccr = kBase | V}, {}, {.b = 0x80, .ccr = kBase | N}, {}, 1},
    {"TBA", {0x17}, {.a = 0x55, .b = 0x00}, {}, {.a = 0x00, .ccr = kBase | Z}, {}, 1},
    {"XGDX", {0x18}, {.a = 0x12, .b = 0x34, .x = 0xABCD}, {}, {.a = 0xAB, .b = 0xCD, .x = 0x1234}, {}, 2},
    {"DAA 0x9A", {0x19}, {.a = 0x9A}, {}, {.a = 0x00, .ccr = kBase | Z | C}, {}, 2},
    {"DAA half carry", {0x19}, {.a = 0x15, .ccr = kBase | H}, {}, {.a = 0x1B}, {}, 2},
    {"DAA with carry", {0x19}, {.a = 0x25, .ccr = kBase | C}, {}, {.a = 0x85, .ccr = kBase | N | V | C}, {}, 2},
    {"DAA low digit", {0x19}, {.a = 0x0B}, {}, {.a = 0x11}, {}, 2},
    {"DAA wraps", {0x19}, {.a = 0xFA, .ccr = kBase | N}, {}, {.a = 0x60, .ccr = kBase | C}, {}, 2},
    {"SLP without request", {0x1A}, {}, {}, {.pc = kCodeAt}, {}, 4},
    {"ABA half carry", {0x1B}, {.a = 0x08, .b = 0x08}, {}, {.a = 0x10, .ccr = kBase | H}, {}, 1},
    {"ABA overflow", {0x1B}, {.a = 0x80, .b = 0x80}, {}, {.a = 0x00, .ccr = kBase | Z | V | C}, {}, 1},
    {"TSX", {0x30}, {.sp = 0x00F0}, {}, {.x = 0x00F1}, {}, 1},
    {"INS", {0x31}, {.sp = 0x00F0}, {}, {.sp = 0x00F1}, {}, 1},
    {"PULA", {0x32}, {.sp = 0x00F0}, {{0xF1, 0x5A}}, {.a = 0x5A, .sp = 0x00F1}, {}, 3},
    {"PULB", {0x33}, {.sp = 0x00F0}, {{0xF1, 0xA5}}, {.b = 0xA5, .sp = 0x00F1}, {}, 3},
    {"DES", {0x34}, {.sp = 0x00F0}, {}, {.sp = 0x00EF}, {}, 1},
    {"TXS", {0x35}, {.x = 0x0100}, {}, {.sp = 0x00FF}, {}, 1},
    {"PSHA", {0x36}, {.a = 0x77}, {}, {.sp = 0x00EF}, {{0xF0, 0x77}}, 4},
    {"PSHB", {0x37}, {.b = 0x66}, {}, {.sp = 0x00EF}, {{0xF0, 0x66}}, 4},
    {"PULX", {0x38}, {}, {{0xF1, 0x12}, {0xF2, 0x34}}, {.x = 0x1234, .sp = 0x00F2}, {}, 4},
    {"RTS", {0x39}, {}, {{0xF1, 0xF1}, {0xF2, 0x23}}, {.sp = 0x00F2, .pc = 0xF123}, {}, 5},
    {"ABX unsigned", {0x3A}, {.b = 0x82, .x = 0x00FF}, {}, {.x = 0x0181}, {}, 1},
    {"RTI", {0x3B}, {},
     {{0xF1, 0x05}, {0xF2, 0x11}, {0xF3, 0x22}, {0xF4, 0x33}, {0xF5, 0x44}, {0xF6, 0xF4}, {0xF7, 0x56}},
     {.a = 0x22, .b = 0x11, .x = 0x3344, .sp = 0x00F7, .ccr = 0xC5, .pc = 0xF456}, {}, 10},
    {"PSHX", {0x3C}, {.x = 0x1234}, {}, {.sp = 0x00EE}, {{0xF0, 0x34}, {0xEF, 0x12}}, 5},
    {"MUL", {0x3D}, {.a = 0x0C, .b = 0x0B}, {}, {.a = 0x00, .b = 0x84, .ccr = kBase | C}, {}, 7},
    {"MUL largest", {0x3D}, {.a = 0xFF, .b = 0xFF, .ccr = kBase | C}, {}, {.a = 0xFE, .b = 0x01, .ccr = kBase}, {}, 7},
    {"WAI without request", {0x3E}, {}, {}, {.pc = kCodeAt}, {}, 1},
    {"SWI", {0x3F}, {.a = 0x11, .b = 0x22, .x = 0x3344},
     {},
     {.sp = 0x00E9, .ccr = kBase | I, .pc = kSwiHandler},
     {{0xF0, 0x01}, {0xEF, 0xF0}, {0xEE, 0x44}, {0xED, 0x33}, {0xEC, 0x11}, {0xEB, 0x22}, {0xEA, kBase}},
     12},
    {"BSR", {0x8D, 0x10}, {}, {}, {.sp = 0x00EE, .pc = 0xF012}, {{0xF0, 0x02}, {0xEF, 0xF0}}, 5},
    {"BSR backwards", {0x8D, 0xFE}, {}, {}, {.sp = 0x00EE, .pc = 0xF000}, {{0xF0, 0x02}, {0xEF, 0xF0}}, 5},
    {"JSR direct", {0x9D, 0x90}, {}, {}, {.sp = 0x00EE, .pc = 0x0090}, {{0xF0, 0x02}, {0xEF, 0xF0}}, 5},
    {"JSR indexed", {0xAD, 0x05}, {.x = 0xF100}, {}, {.sp = 0x00EE, .pc = 0xF105}, {{0xF0, 0x02}, {0xEF, 0xF0}}, 5},
    {"JSR extended", {0xBD, 0xF2, 0x34}, {}, {}, {.sp = 0x00EE, .pc = 0xF234}, {{0xF0, 0x03}, {0xEF, 0xF0}}, 6},
    {"JMP indexed", {0x6E, 0x20}, {.x = 0xF100}, {}, {.pc = 0xF120}, {}, 3},
    {"JMP extended", {0x7E, 0xF2, 0x34}, {}, {}, {.pc = 0xF234}, {}, 3},
};

TEST(Hd6301Instructions, InherentStackAndControl) {
    for (const InstructionCase& c : kInherentCases) checkCase(c);
}

// Each conditional branch, once taken and once not, with a forward offset of 0x10.
TEST(Hd6301Instructions, Branches) {
    struct BranchCase {
        uint8_t opcode;
        uint8_t takenCcr;
        // 0 means there is no such case, as for BRA. It cannot clash with a real value, since each
        // real condition code here contains kBase.
        uint8_t notTakenCcr;
    };
    // Branches that test more than one flag get two rows, so that each flag is seen to matter: BHI
    // is stopped by C alone and by Z alone. The signed ones depend on N and V being equal or not,
    // so BGE is taken with both set and with both clear.
    const BranchCase cases[] = {
        {0x20, kBase, 0},  // BRA: always
        {0x22, kBase, kBase | C}, {0x22, kBase, kBase | Z},   // BHI
        {0x23, kBase | Z, kBase}, {0x23, kBase | C, kBase},   // BLS
        {0x24, kBase, kBase | C}, {0x25, kBase | C, kBase},   // BCC, BCS
        {0x26, kBase, kBase | Z}, {0x27, kBase | Z, kBase},   // BNE, BEQ
        {0x28, kBase, kBase | V}, {0x29, kBase | V, kBase},   // BVC, BVS
        {0x2A, kBase, kBase | N}, {0x2B, kBase | N, kBase},   // BPL, BMI
        {0x2C, kBase | N | V, kBase | N}, {0x2C, kBase, kBase | V},  // BGE
        {0x2D, kBase | N, kBase | N | V}, {0x2D, kBase | V, kBase},  // BLT
        {0x2E, kBase, kBase | Z}, {0x2E, kBase | N | V, kBase | N},  // BGT
        {0x2F, kBase | Z, kBase}, {0x2F, kBase | V, kBase | N | V},  // BLE
    };
    for (const BranchCase& b : cases) {
        // Shared by both calls in the loop body. This works because checkCase has finished with
        // the name before the next snprintf overwrites it.
        char name[32];
        std::snprintf(name, sizeof name, "branch %02X taken", b.opcode);
        // The offset counts from the following instruction: 0xF000 + 2 + 0x10 = 0xF012. The row
        // names no expected ccr, so it also requires that the branch leaves the flags alone.
        checkCase({name, {b.opcode, 0x10}, {.ccr = b.takenCcr}, {}, {.pc = 0xF012}, {}, 3});
        if (b.notTakenCcr == 0) continue;
        std::snprintf(name, sizeof name, "branch %02X not taken", b.opcode);
        // A branch not taken costs the same 3 cycles as a taken one.
        checkCase({name, {b.opcode, 0x10}, {.ccr = b.notTakenCcr}, {}, {.pc = 0xF002}, {}, 3});
    }
    checkCase({"BRN never", {0x21, 0x10}, {}, {}, {.pc = 0xF002}, {}, 3});
    // The offset is signed: 0xFE is -2, and 0xF002 - 2 leads back to the branch itself.
    checkCase({"BRA backwards", {0x20, 0xFE}, {}, {}, {.pc = 0xF000}, {}, 3});
}

// The read-modify-write operations, written for accumulator A; the test also runs each on B,
// on a RAM byte through indexed mode and through extended mode.
struct ModifyCase {
    const char* name;
    // Combined with 0x40 for A, 0x50 for B, 0x60 for indexed and 0x70 for extended, so CLR (0xF)
    // becomes 0x4F, 0x5F, 0x6F and 0x7F.
    uint8_t operation;  // low nibble of the opcode
    uint8_t value;
    uint8_t ccrBefore;
    // For TST this equals the starting value, which checks that the operand is left as it was.
    uint8_t result;
    uint8_t ccrAfter;
};

// After the shifts and rotates V is N xor C. ASR shows both outcomes with the same result, 0xC0:
// from 0x80 no bit falls out, so N = 1 and C = 0 give V = 1; from 0x81 C = 1 and V = 0. INC and
// DEC do not touch C, which is why some of their rows start with it set.
const ModifyCase kModifyCases[] = {
    {"NEG", 0x0, 0x01, kBase, 0xFF, kBase | N | C},
    {"NEG 0x80", 0x0, 0x80, kBase, 0x80, kBase | N | V | C},
    {"NEG 0", 0x0, 0x00, kBase | C, 0x00, kBase | Z},
    {"COM", 0x3, 0xF0, kBase | V, 0x0F, kBase | C},
    {"LSR to zero", 0x4, 0x01, kBase, 0x00, kBase | Z | V | C},
    {"LSR", 0x4, 0x82, kBase | N, 0x41, kBase},
    {"ROR carry in", 0x6, 0x01, kBase | C, 0x80, kBase | N | C},
    {"ROR", 0x6, 0x02, kBase, 0x01, kBase},
    {"ASR sign", 0x7, 0x80, kBase, 0xC0, kBase | N | V},
    {"ASR carry", 0x7, 0x81, kBase, 0xC0, kBase | N | C},
    {"ASL", 0x8, 0x40, kBase, 0x80, kBase | N | V},
    {"ASL carry", 0x8, 0x81, kBase, 0x02, kBase | V | C},
    {"ROL", 0x9, 0x80, kBase, 0x00, kBase | Z | V | C},
    {"ROL carry in", 0x9, 0x01, kBase | C, 0x03, kBase},
    {"DEC overflow", 0xA, 0x80, kBase | C, 0x7F, kBase | V | C},
    {"DEC to zero", 0xA, 0x01, kBase, 0x00, kBase | Z},
    {"INC overflow", 0xC, 0x7F, kBase, 0x80, kBase | N | V},
    {"INC wraps", 0xC, 0xFF, kBase | C, 0x00, kBase | Z | C},
    {"TST", 0xD, 0x00, kBase | V | C, 0x00, kBase | Z},
    {"TST negative", 0xD, 0x90, kBase, 0x90, kBase | N},
    {"CLR", 0xF, 0x55, kBase | N | V | C, 0x00, kBase | Z},
};

TEST(Hd6301Instructions, ModifyOnAccumulatorsAndMemory) {
    for (const ModifyCase& m : kModifyCases) {
        std::string name = m.name;
        uint8_t operation = m.operation;
        // The temporary string behind c_str() lives until the end of this full statement, so the
        // pointer stays valid throughout checkCase. Storing the case in a variable first would
        // leave its name dangling.
        checkCase({(name + " A").c_str(), {static_cast<uint8_t>(0x40 | operation)},
                   {.a = m.value, .ccr = m.ccrBefore}, {}, {.a = m.result, .ccr = m.ccrAfter}, {}, 1});
        checkCase({(name + " B").c_str(), {static_cast<uint8_t>(0x50 | operation)},
                   {.b = m.value, .ccr = m.ccrBefore}, {}, {.b = m.result, .ccr = m.ccrAfter}, {}, 1});
        // TST (0xD) takes 4 cycles and CLR (0xF) 5; the other operations, which read the byte and
        // write it back, take 6. Both memory modes cost the same.
        int memoryCycles = operation == 0xD ? 4 : operation == 0xF ? 5 : 6;
        // The effective address is X + offset = 0x80 + 0x10 = 0x90, the byte preloaded and checked
        // in this row.
        checkCase({(name + " indexed").c_str(), {static_cast<uint8_t>(0x60 | operation), 0x10},
                   {.x = 0x0080, .ccr = m.ccrBefore}, {{0x90, m.value}}, {.ccr = m.ccrAfter},
                   {{0x90, m.result}}, memoryCycles});
        // The address follows the opcode high byte first, so 0x00, 0xA0 names RAM byte 0xA0.
        checkCase({(name + " extended").c_str(), {static_cast<uint8_t>(0x70 | operation), 0x00, 0xA0},
                   {.ccr = m.ccrBefore}, {{0xA0, m.value}}, {.ccr = m.ccrAfter}, {{0xA0, m.result}},
                   memoryCycles});
    }
}

// AIM, OIM, EIM, TIM: opcode, mask, then the direct address (0x71-0x7B) or index offset.
const InstructionCase kBitCases[] = {
    {"AIM direct", {0x71, 0x0F, 0x90}, {.ccr = kBase | V | C}, {{0x90, 0x3C}}, {.ccr = kBase | C}, {{0x90, 0x0C}}, 6},
    {"OIM direct", {0x72, 0x01, 0x90}, {}, {{0x90, 0x80}}, {.ccr = kBase | N}, {{0x90, 0x81}}, 6},
    {"EIM direct", {0x75, 0xFF, 0x90}, {}, {{0x90, 0xFF}}, {.ccr = kBase | Z}, {{0x90, 0x00}}, 6},
    {"TIM direct", {0x7B, 0x0F, 0x90}, {.ccr = kBase | V}, {{0x90, 0xF0}}, {.ccr = kBase | Z}, {{0x90, 0xF0}}, 4},
    {"AIM indexed", {0x61, 0xF0, 0x10}, {.x = 0x0080}, {{0x90, 0x9C}}, {.ccr = kBase | N}, {{0x90, 0x90}}, 7},
    {"OIM indexed", {0x62, 0x0F, 0x10}, {.x = 0x0080}, {{0x90, 0x00}}, {}, {{0x90, 0x0F}}, 7},
    {"EIM indexed", {0x65, 0x81, 0x10}, {.x = 0x0080}, {{0x90, 0x01}}, {.ccr = kBase | N}, {{0x90, 0x80}}, 7},
    {"TIM indexed", {0x6B, 0x80, 0x10}, {.x = 0x0080}, {{0x90, 0x80}}, {.ccr = kBase | N}, {{0x90, 0x80}}, 5},
    // The direct forms reach the whole of page 0, registers included: OIM sets TCSR's enables.
    {"OIM on a register", {0x72, 0x04, 0x08}, {}, {}, {}, {{0x08, 0x04}}, 6},
};

// The mask comes before the address in the code. AIM direct computes 0x3C & 0x0F = 0x0C, clears V
// and keeps C. TIM forms the same AND only for the flags: 0xF0 & 0x0F gives Z while the byte stays
// 0xF0.
TEST(Hd6301Instructions, BitManipulation) {
    for (const InstructionCase& c : kBitCases) checkCase(c);
}

// 8-bit accumulator operations in immediate mode on A; the test runs them on B as well.
struct AluCase {
    const char* name;
    // Combined with 0x80 for the form on A and 0xC0 for the form on B.
    uint8_t operation;  // low nibble
    uint8_t accumulator;
    uint8_t operand;
    uint8_t ccrBefore;
    // What the accumulator holds afterwards. For CMP and BIT that is its old value, because they
    // set only the flags.
    uint8_t result;
    uint8_t ccrAfter;
};

// The carry rows include the incoming C: SBC computes 0x00 - 0xFF - 1 = -0x100, which leaves 0
// with a borrow, and ADC computes 0x0F + 0 + 1 = 0x10 with a carry out of bit 3, hence H. ADD 0x80
// + 0x80 sets V because two negative numbers give 0. The logical operations and loads clear V and
// leave C alone.
const AluCase kAluCases[] = {
    {"SUB", 0x0, 0x10, 0x01, kBase, 0x0F, kBase},
    {"SUB overflow", 0x0, 0x80, 0x01, kBase, 0x7F, kBase | V},
    {"SUB borrow", 0x0, 0x00, 0x01, kBase, 0xFF, kBase | N | C},
    {"CMP equal", 0x1, 0x40, 0x40, kBase | C, 0x40, kBase | Z},
    {"CMP below", 0x1, 0x40, 0x41, kBase, 0x40, kBase | N | C},
    {"SBC with borrow", 0x2, 0x10, 0x0F, kBase | C, 0x00, kBase | Z},
    {"SBC borrow out", 0x2, 0x00, 0xFF, kBase | C, 0x00, kBase | Z | C},
    {"AND", 0x4, 0xF0, 0x3C, kBase | V | C, 0x30, kBase | C},
    {"AND zero", 0x4, 0xF0, 0x0F, kBase, 0x00, kBase | Z},
    {"BIT", 0x5, 0x80, 0x80, kBase | V, 0x80, kBase | N},
    {"LDA zero", 0x6, 0x55, 0x00, kBase | V | C, 0x00, kBase | Z | C},
    {"LDA negative", 0x6, 0x00, 0x80, kBase, 0x80, kBase | N},
    {"EOR", 0x8, 0xFF, 0x0F, kBase, 0xF0, kBase | N},
    {"ADC half carry", 0x9, 0x0F, 0x00, kBase | C, 0x10, kBase | H},
    {"ADC carry out", 0x9, 0xFF, 0x00, kBase | C, 0x00, kBase | H | Z | C},
    {"ORA zero", 0xA, 0x00, 0x00, kBase, 0x00, kBase | Z},
    {"ORA", 0xA, 0x01, 0x80, kBase | V, 0x81, kBase | N},
    {"ADD overflow", 0xB, 0x7F, 0x01, kBase, 0x80, kBase | H | N | V},
    {"ADD carry", 0xB, 0x80, 0x80, kBase, 0x00, kBase | Z | V | C},
    {"ADD keeps H clear", 0xB, 0x01, 0x01, kBase | H, 0x02, kBase},
};

TEST(Hd6301Instructions, AccumulatorImmediate) {
    for (const AluCase& c : kAluCases) {
        std::string name = c.name;
        // B is not mentioned, so checkCase also requires it to stay 0: an operation that reached
        // the wrong accumulator would fail.
        checkCase({(name + " A").c_str(), {static_cast<uint8_t>(0x80 | c.operation), c.operand},
                   {.a = c.accumulator, .ccr = c.ccrBefore}, {}, {.a = c.result, .ccr = c.ccrAfter}, {}, 2});
        checkCase({(name + " B").c_str(), {static_cast<uint8_t>(0xC0 | c.operation), c.operand},
                   {.b = c.accumulator, .ccr = c.ccrBefore}, {}, {.b = c.result, .ccr = c.ccrAfter}, {}, 2});
    }
}

// A is the high half of D, and immediate words are stored high byte first. "ADDD low carry"
// computes 0x0180 + 0x0080 = 0x0200: the carry out of B must reach A without showing in C, and Z
// must stay clear although B is 0, since the flags describe all 16 bits.
const InstructionCase kWordCases[] = {
    {"SUBD overflow", {0x83, 0x00, 0x01}, {.a = 0x80, .b = 0x00}, {}, {.a = 0x7F, .b = 0xFF, .ccr = kBase | V}, {}, 3},
    {"SUBD borrow", {0x83, 0x00, 0x01}, {}, {}, {.a = 0xFF, .b = 0xFF, .ccr = kBase | N | C}, {}, 3},
    {"ADDD overflow", {0xC3, 0x00, 0x01}, {.a = 0x7F, .b = 0xFF}, {}, {.a = 0x80, .b = 0x00, .ccr = kBase | N | V}, {}, 3},
    {"ADDD carry", {0xC3, 0x00, 0x01}, {.a = 0xFF, .b = 0xFF}, {}, {.a = 0x00, .b = 0x00, .ccr = kBase | Z | C}, {}, 3},
    {"ADDD low carry", {0xC3, 0x00, 0x80}, {.a = 0x01, .b = 0x80}, {}, {.a = 0x02, .b = 0x00}, {}, 3},
    {"CPX equal", {0x8C, 0x12, 0x34}, {.x = 0x1234}, {}, {.ccr = kBase | Z}, {}, 3},
    {"CPX borrow", {0x8C, 0x00, 0x01}, {.x = 0x0000}, {}, {.ccr = kBase | N | C}, {}, 3},
    {"CPX overflow", {0x8C, 0x00, 0x01}, {.x = 0x8000}, {}, {.ccr = kBase | V}, {}, 3},
    {"LDS", {0x8E, 0x80, 0x00}, {.ccr = kBase | V}, {}, {.sp = 0x8000, .ccr = kBase | N}, {}, 3},
    {"LDD", {0xCC, 0x00, 0x00}, {.a = 1, .b = 2}, {}, {.a = 0, .b = 0, .ccr = kBase | Z}, {}, 3},
    {"LDX", {0xCE, 0x12, 0x34}, {}, {}, {.x = 0x1234}, {}, 3},
    {"STD direct", {0xDD, 0x90}, {.a = 0x12, .b = 0x34}, {}, {}, {{0x90, 0x12}, {0x91, 0x34}}, 4},
    {"STX direct", {0xDF, 0x90}, {.x = 0x8001}, {}, {.ccr = kBase | N}, {{0x90, 0x80}, {0x91, 0x01}}, 4},
    {"STS direct", {0x9F, 0x90}, {.sp = 0x0000}, {}, {.ccr = kBase | Z}, {{0x90, 0x00}, {0x91, 0x00}}, 4},
    {"STAA direct", {0x97, 0x90}, {.a = 0x00, .ccr = kBase | V}, {{0x90, 0x55}}, {.ccr = kBase | Z}, {{0x90, 0x00}}, 3},
    {"STAB extended", {0xF7, 0x00, 0x90}, {.b = 0x80}, {}, {.ccr = kBase | N}, {{0x90, 0x80}}, 4},
};

TEST(Hd6301Instructions, WordOperationsAndStores) {
    for (const InstructionCase& c : kWordCases) checkCase(c);
}

// Direct, indexed and extended forms fetch their operand from the effective address and give
// the immediate form's result; cycles per the published table.
TEST(Hd6301Instructions, AddressingModesMatchImmediate) {
    struct Mode {
        // Opcode bits 4 and 5, which are 0 in the immediate form: 0x10 is direct, 0x20 indexed,
        // 0x30 extended.
        uint8_t bits;
        int cycles8;
        int cycles16;
    };
    const Mode modes[] = {{0x10, 3, 4}, {0x20, 4, 5}, {0x30, 4, 5}};
    const uint8_t operations8[] = {0x0, 0x1, 0x2, 0x4, 0x5, 0x6, 0x8, 0x9, 0xA, 0xB};
    // 0x3 is SUBD or ADDD, 0xC is CPX or LDD, and 0xE is LDS or LDX, depending on the bank.
    const uint8_t operations16[] = {0x3, 0xC, 0xE};
    // The bank picks the accumulator for the 8-bit operations, 0x80 for A and 0xC0 for B, and the
    // instruction for the 16-bit ones.
    for (uint8_t bank : {uint8_t{0x80}, uint8_t{0xC0}}) {
        for (const Mode& mode : modes) {
            // Encodes the operand so that all three modes reach 0x90: directly, as X + 0x10, or as
            // the full address 0x0090. One memory set-up then serves them all.
            auto operandBytes = [&](uint8_t opcode) -> std::vector<uint8_t> {
                if (mode.bits == 0x10) return {opcode, 0x90};
                if (mode.bits == 0x20) return {opcode, 0x10};  // X = 0x80
                return {opcode, 0x00, 0x90};
            };
            // Goes through runCase rather than checkCase, so the empty after fields and the cycle
            // count of 0 are never compared. A and B differ so that a mix-up shows, and C starts
            // set so that SBC and ADC have a carry to use.
            auto run = [&](const std::vector<uint8_t>& code, std::vector<MemoryByte> memory) {
                InstructionCase c{"", code, {.a = 0x5C, .b = 0xA3, .x = 0x0080, .ccr = kBase | C}, memory, {}, {}, 0};
                int cycles = runCase(c);
                // The tuple holds copies, which is essential: the next run resets the globals, and
                // the expected values must survive it. The order is cycles, A, B, X, SP, flags.
                return std::make_tuple(cycles, g_hd6301.a, g_hd6301.b, g_hd6301.x, g_hd6301.sp, g_hd6301.ccr);
            };
            for (uint8_t operation : operations8) {
                uint8_t opcode = static_cast<uint8_t>(bank | mode.bits | operation);
                SCOPED_TRACE(opcode);
                // A decoy beside the operand catches an address off by one.
                auto expected = run({static_cast<uint8_t>(bank | operation), 0x37}, {});
                auto actual = run(operandBytes(opcode), {{0x90, 0x37}, {0x91, 0xEE}, {0x8F, 0xEE}});
                // The cycles are checked against the mode table, not against the immediate run,
                // which is cheaper.
                EXPECT_EQ(std::get<0>(actual), mode.cycles8);
                EXPECT_EQ(std::get<1>(actual), std::get<1>(expected));
                EXPECT_EQ(std::get<2>(actual), std::get<2>(expected));
                EXPECT_EQ(std::get<5>(actual), std::get<5>(expected));
            }
            for (uint8_t operation : operations16) {
                uint8_t opcode = static_cast<uint8_t>(bank | mode.bits | operation);
                SCOPED_TRACE(opcode);
                auto expected = run({static_cast<uint8_t>(bank | operation), 0x81, 0x37}, {});
                // The word 0x8137 lies high byte first at 0x90 and 0x91, with decoys on both sides
                // at 0x8F and 0x92.
                auto actual = run(operandBytes(opcode), {{0x90, 0x81}, {0x91, 0x37}, {0x92, 0xEE}, {0x8F, 0xEE}});
                EXPECT_EQ(std::get<0>(actual), mode.cycles16);
                EXPECT_EQ(std::get<1>(actual), std::get<1>(expected));
                EXPECT_EQ(std::get<2>(actual), std::get<2>(expected));
                // X and SP join the comparison here because LDX and LDS load them.
                EXPECT_EQ(std::get<3>(actual), std::get<3>(expected));
                EXPECT_EQ(std::get<4>(actual), std::get<4>(expected));
                EXPECT_EQ(std::get<5>(actual), std::get<5>(expected));
            }
            // Stores: STA (low nibble 7) and STD/STX/STS write at the effective address.
            for (uint8_t operation : {uint8_t{0x7}, uint8_t{0xD}, uint8_t{0xF}}) {
                if (operation == 0xD && bank == 0x80) continue;  // JSR, covered above
                uint8_t opcode = static_cast<uint8_t>(bank | mode.bits | operation);
                SCOPED_TRACE(opcode);
                // Nothing is preloaded, so 0x90 starts at 0 and a store that did not happen cannot
                // pass.
                auto actual = run(operandBytes(opcode), {});
                bool word = operation != 0x7;
                EXPECT_EQ(std::get<0>(actual), word ? mode.cycles16 : mode.cycles8);
                // The values come from the registers set in run and the default SP: STAA 0x5C, STS
                // 0x00F0, STAB 0xA3, STD 0x5CA3 (A then B), STX 0x0080.
                uint16_t stored = bank == 0x80 ? (word ? 0x00F0 : 0x5C) : (operation == 0x7 ? 0xA3 : operation == 0xD ? 0x5CA3 : 0x0080);
                if (word) {
                    EXPECT_EQ(g_hd6301Memory[0x90], stored >> 8);
                    EXPECT_EQ(g_hd6301Memory[0x91], stored & 0xFF);
                } else {
                    EXPECT_EQ(g_hd6301Memory[0x90], stored);
                    EXPECT_EQ(g_hd6301Memory[0x8F], 0);
                }
            }
        }
    }
}

TEST(Hd6301Instructions, UndefinedOpcodesTrap) {
    const uint8_t undefined[] = {0x00, 0x02, 0x03, 0x12, 0x13, 0x14, 0x15, 0x1C, 0x1D,
                                 0x1E, 0x1F, 0x41, 0x42, 0x45, 0x4B, 0x4E, 0x51, 0x52,
                                 0x55, 0x5B, 0x5E, 0x87, 0x8F, 0xC7, 0xCD, 0xCF};
    for (uint8_t opcode : undefined) {
        SCOPED_TRACE(opcode);
        startProcessor();
        // The address has different high and low bytes, so a return address stacked in the wrong
        // order would be noticed.
        poke(0xF123, {opcode});
        loadRegisters({.a = 0x11, .b = 0x22, .x = 0x3344});
        // Has to follow loadRegisters, which sets pc to kCodeAt.
        g_hd6301.pc = 0xF123;
        // The trap costs as much as SWI and stacks the same seven bytes, but SWI stacks the
        // address after itself.
        EXPECT_EQ(hd6301Step(0x7FFFFFFF), 12);
        EXPECT_EQ(g_hd6301.pc, kTrapHandler);
        // The stacked return address is the undefined opcode itself.
        EXPECT_EQ(g_hd6301Memory[0xF0], 0x23);
        EXPECT_EQ(g_hd6301Memory[0xEF], 0xF1);
        EXPECT_EQ(g_hd6301.sp, 0x00E9);
        EXPECT_TRUE(g_hd6301.ccr & I);
    }
    // Every other opcode is defined: none of them reaches the trap vector.
    int defined = 0;
    // An int counter is needed: a uint8_t would wrap from 255 to 0 and the loop would never end.
    for (int opcode = 0; opcode < 256; ++opcode) {
        bool isUndefined = false;
        for (uint8_t u : undefined) isUndefined |= u == opcode;
        if (isUndefined || opcode == 0x3F) continue;  // SWI has its own vector
        startProcessor();
        // Two operand bytes are supplied so that instructions of up to three bytes find defined
        // operands; as an extended address they give 0x0090.
        poke(0xF000, {static_cast<uint8_t>(opcode), 0x00, 0x90});
        // With offset 0 the indexed forms work at 0xF100, so even the indexed jumps land away from
        // the trap handler.
        loadRegisters({.x = 0xF100});
        hd6301Step(0x7FFFFFFF);
        EXPECT_NE(g_hd6301.pc, kTrapHandler) << "opcode " << opcode;
        ++defined;
    }
    // 256 opcodes less the 26 undefined ones and SWI leaves 229, so an opcode added to or dropped
    // from the list above is noticed.
    EXPECT_EQ(defined, 256 - 26 - 1);
}

// Memory rules: registers, RAM, the unwritable ranges and wrap-around.
TEST(Hd6301Instructions, MemoryRules) {
    // A push before the firmware sets SP is lost, and SP still moves.
    startProcessor();
    // Read before loadRegisters is called, so these are the values the reset itself leaves.
    EXPECT_EQ(g_hd6301.sp, 0xFFFF);
    EXPECT_EQ(g_hd6301.pc, kResetEntry);
    EXPECT_TRUE(g_hd6301.ccr & I);
    poke(0xF000, {0x36});  // PSHA
    hd6301Step(0x7FFFFFFF);
    EXPECT_EQ(g_hd6301.sp, 0xFFFE);
    EXPECT_EQ(g_hd6301Memory[0xFFFF], 0x00);  // the reset vector's low byte is intact

    // SP = 0x80: the push lands in RAM; the next is a write to 0x7F, which holds nothing.
    checkCase({"push at 0x80", {0x36}, {.a = 0x42, .sp = 0x0080}, {}, {.sp = 0x007F}, {{0x80, 0x42}}, 4});
    // Carries on from the state the previous case left, with SP at 0x7F. A checkCase placed in
    // between would restart the processor and lose it.
    poke(0xF001, {0x36});
    g_hd6301.pc = 0xF001;
    hd6301Step(0x7FFFFFFF);
    EXPECT_EQ(g_hd6301.sp, 0x007E);
    // Uses the processor's own read path, which answers 0xFF for this address, rather than looking
    // into the array.
    EXPECT_EQ(hd6301ReadData(0x7F), 0xFF);

    // LDX from 0xFF takes its low byte from 0x100 (0xFF after reset); LDD from 0x7F its high
    // byte from the empty register range.
    checkCase({"LDX across 0x100", {0xDE, 0xFF}, {}, {{0xFF, 0x12}}, {.x = 0x12FF}, {}, 4});
    checkCase({"LDD at 0x7F", {0xDC, 0x7F}, {}, {{0x80, 0x34}}, {.a = 0xFF, .b = 0x34, .ccr = kBase | N}, {}, 4});
    // Writes to the firmware and to 0x100-0xEFFF change nothing.
    checkCase({"STAA to the firmware", {0xB7, 0xF8, 0x00}, {.a = 0x00}, {}, {.ccr = kBase | Z}, {{0xF800, 0x01}}, 4});
    // The flags come out as for a CLR that worked, and all 5 cycles are charged, although the byte
    // keeps its 0xFF.
    checkCase({"CLR extended of 0x1234", {0x7F, 0x12, 0x34}, {}, {}, {.ccr = kBase | Z}, {{0x1234, 0xFF}}, 5});
    EXPECT_EQ(g_hd6301.writeSink, 0);
    // An indexed address wraps at 0x10000.
    checkCase({"LDAA indexed wraps", {0xA6, 0x90}, {.x = 0xFFF0}, {{0x80, 0x66}}, {.a = 0x66}, {}, 4});
}

// Interrupt entry, its priority, RTI, and the interrupt after CLI.
TEST(Hd6301Instructions, InterruptEntryAndReturn) {
    startProcessor();
    loadRegisters({.a = 0x11, .b = 0x22, .x = 0x3344, .ccr = kBase});
    poke(0xF000, {0x01});
    g_hd6301.pendingIrq = 0x06;  // timer overflow and output compare: compare wins
    // A request already standing when the step begins is entered in place of the instruction: the
    // NOP does not run, the charge is 12 rather than 13, and the stacked address is still 0xF000.
    EXPECT_EQ(hd6301Step(0x7FFFFFFF), 12);
    EXPECT_EQ(g_hd6301.pc, kCompareHandler);
    EXPECT_EQ(g_hd6301.sp, 0x00E9);
    // Listed in push order from 0xF0 downwards: PC low, PC high, X low, X high, A, B, flags. The
    // flags are saved before the entry sets I, which is what lets RTI enable interrupts again.
    const uint8_t frame[] = {0x00, 0xF0, 0x44, 0x33, 0x11, 0x22, kBase};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(g_hd6301Memory[0xF0 - i], frame[i]) << i;
    EXPECT_EQ(g_hd6301.ccr, kBase | I);
    // The entry leaves the request set; RTI with the request still there enters again at once.
    EXPECT_EQ(g_hd6301.pendingIrq, 0x06);
    poke(kCompareHandler, {0x3B});
    // Wiped so that the values checked at the end can only have come from the stack.
    g_hd6301.a = g_hd6301.b = 0;
    EXPECT_EQ(hd6301Step(0x7FFFFFFF), 10 + 12);
    EXPECT_EQ(g_hd6301.pc, kCompareHandler);
    // With the request gone, the same RTI returns to the NOP that was held back.
    g_hd6301.pendingIrq = 0;
    EXPECT_EQ(hd6301Step(0x7FFFFFFF), 10);
    EXPECT_EQ(g_hd6301.pc, 0xF000);
    EXPECT_EQ(g_hd6301.a, 0x11);
    EXPECT_EQ(g_hd6301.b, 0x22);
    EXPECT_EQ(g_hd6301.x, 0x3344);
    EXPECT_EQ(g_hd6301.ccr, kBase);
    EXPECT_EQ(g_hd6301.sp, 0x00F0);

    // The vector of each request bit, highest first.
    const uint16_t handlers[7] = {kSciHandler, kOverflowHandler, kCompareHandler, kCaptureHandler,
                                  kIrq1Handler, kSwiHandler, kNmiHandler};
    for (int bit = 0; bit < 7; ++bit) {
        loadRegisters({});
        // Raises the bit under test together with all lower ones: bit 2 gives 0x04 | 0x03 = 0x07
        // and must still reach the compare handler. This checks the vector and the priority at
        // once.
        g_hd6301.pendingIrq = static_cast<uint8_t>((1 << bit) | ((1 << bit) - 1));
        hd6301Step(0x7FFFFFFF);
        EXPECT_EQ(g_hd6301.pc, handlers[bit]) << bit;
    }

    // With I set nothing is entered; CLI enters at the end of its own step: 13 cycles.
    loadRegisters({.ccr = kBase | I});
    poke(0xF000, {0x0E});
    g_hd6301.pendingIrq = 0x01;
    // CLI takes 1 cycle and the entry 12.
    EXPECT_EQ(hd6301Step(0x7FFFFFFF), 13);
    EXPECT_EQ(g_hd6301.pc, kSciHandler);
    EXPECT_EQ(g_hd6301Memory[0xF0], 0x01);  // return address: after the CLI
}

// WAI and SLP wait at their own address; a request ends the wait and the interrupt returns
// after the instruction.
TEST(Hd6301Instructions, WaitAndSleep) {
    for (uint8_t opcode : {uint8_t{0x3E}, uint8_t{0x1A}}) {
        SCOPED_TRACE(opcode);
        startProcessor();
        poke(0xF000, {opcode, 0x01});
        loadRegisters({});
        int waitCycles = opcode == 0x3E ? 1 : 4;
        EXPECT_EQ(hd6301Step(0x7FFFFFFF), waitCycles);
        // The second step shows that pc has not moved: the instruction runs again and is charged
        // again.
        EXPECT_EQ(hd6301Step(0x7FFFFFFF), waitCycles);
        EXPECT_EQ(g_hd6301.pc, 0xF000);
        g_hd6301.pendingIrq = 0x02;
        // The instruction runs once more, sees the request and moves past itself before the entry,
        // so the stacked address is the next instruction and the handler does not return into the
        // wait.
        EXPECT_EQ(hd6301Step(0x7FFFFFFF), waitCycles + 12);
        EXPECT_EQ(g_hd6301.pc, kOverflowHandler);
        EXPECT_EQ(g_hd6301Memory[0xF0], 0x01);  // returns to 0xF001
        EXPECT_EQ(g_hd6301Memory[0xEF], 0xF0);
    }
    // SLP with I set: a request wakes it and execution simply continues.
    startProcessor();
    poke(0xF000, {0x1A, 0x01});
    loadRegisters({.ccr = kBase | I});
    g_hd6301.pendingIrq = 0x01;
    EXPECT_EQ(hd6301Step(0x7FFFFFFF), 4);
    EXPECT_EQ(g_hd6301.pc, 0xF001);
    // WAI with I set stays for good; the step takes the cycles up to the run's target.
    startProcessor();
    poke(0xF000, {0x3E});
    loadRegisters({.ccr = kBase | I});
    // Fixes the current time so that the distance to the target is known.
    g_hd6301Time = 1000;
    // One cycle is 32 time units. The target lies 1605 units ahead, a little over 50 cycles, and
    // the count is rounded up to 51 so that the step does not stop short of it.
    EXPECT_EQ(hd6301Step(1000 + 32 * 50 + 5), 51);
    EXPECT_EQ(g_hd6301.pc, 0xF000);
}

TEST(Hd6301Instructions, RamControlSwitchesRamOff) {
    // An instruction whose successor is at 0xF0 switches the RAM off: the processor runs
    // through 0xF0-0xFF and goes on at 0x102, 30 cycles later.
    startProcessor();
    // Preset directly in the array, without a processor write, so that the AIM below is the first
    // instruction to touch this register.
    g_hd6301Memory[0x14] = 0x3F;
    loadRegisters({});
    g_hd6301.pc = 0xED;
    // The three bytes fill 0xED to 0xEF, which makes 0xF0 the next address to execute, as the case
    // requires.
    poke(0xED, {0x71, 0x00, 0x14});  // AIM #0,$14
    // 6 cycles for the AIM itself and 30 for the run that follows, all within one step.
    EXPECT_EQ(hd6301Step(0x7FFFFFFF), 6 + 30);
    EXPECT_EQ(g_hd6301.pc, 0x0102);
    // In an ordinary RAM byte AIM with mask 0 would leave 0; this one still holds 0x3F.
    EXPECT_EQ(g_hd6301Memory[0x14], 0x3F);
}

}  // namespace
