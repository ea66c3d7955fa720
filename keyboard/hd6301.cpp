// HD6301V1 processor core: memory rules, the instruction interpreter, interrupts and the clock.
#include "keyboard/hd6301.h"

#include <cstring>

#include "cpu/cpu.h"
#include "keyboard/acia.h"
#include "keyboard/hd6301_idle.h"
#include "keyboard/hd6301_io.h"
#include "keyboard/ikbd_firmware.h"

namespace {

// The address space image; it lives as long as the program.
uint8_t s_addressSpace[0x10000];
// The processor runs only once ikbdInit has given it its firmware.
bool s_started = false;

}  // namespace

// The single processor state that the helpers below share. Between steps it also carries meaning
// of its own: opcode keeps the last instruction executed, which is how hd6301Step and the run loop
// recognise a wait, and the rmw fields link an operand fetch to the store that follows it.
Hd6301State g_hd6301 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, RmwTarget::none};
uint8_t* g_hd6301Memory = s_addressSpace;
uint8_t g_ikbdRomImage[kIkbdRomSize];
// May stand a little past the target of the last run, because instructions are not split. The next
// run then starts from that excess and executes correspondingly less.
int32_t g_hd6301Time = 0;

namespace {

// Cycles of every opcode as Hitachi publishes them; 0 marks the undefined opcodes (TRAP, 12
// cycles). WAI's 1 is per step.
constexpr uint8_t kCycles[256] = {
    // 0x00
    0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    // 0x10
    1, 1, 0, 0, 0, 0, 1, 1, 2, 2, 4, 1, 0, 0, 0, 0,
    // 0x20 branches
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    // 0x30
    1, 1, 3, 3, 1, 1, 4, 4, 4, 5, 1, 10, 5, 7, 1, 12,
    // 0x40 accumulator A
    1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1,
    // 0x50 accumulator B
    1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1,
    // 0x60 indexed (AIM OIM EIM 7, TIM 5, TST 4, JMP 3, CLR 5)
    6, 7, 7, 6, 6, 7, 6, 6, 6, 6, 6, 5, 6, 4, 3, 5,
    // 0x70 extended; 0x71, 0x72, 0x75, 0x7B are the direct AIM, OIM, EIM (6) and TIM (4)
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 4, 6, 4, 3, 5,
    // 0x80 immediate
    2, 2, 2, 3, 2, 2, 2, 0, 2, 2, 2, 2, 3, 5, 3, 0,
    // 0x90 direct
    3, 3, 3, 4, 3, 3, 3, 3, 3, 3, 3, 3, 4, 5, 4, 4,
    // 0xA0 indexed
    4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5,
    // 0xB0 extended
    4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 5, 6, 5, 5,
    // 0xC0 immediate
    2, 2, 2, 3, 2, 2, 2, 0, 2, 2, 2, 2, 3, 0, 3, 0,
    // 0xD0 direct
    3, 3, 3, 4, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4,
    // 0xE0 indexed
    4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5,
    // 0xF0 extended
    4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5,
};

constexpr uint8_t kOpWai = 0x3E;
constexpr uint8_t kOpSlp = 0x1A;

Hd6301State& cpu() { return g_hd6301; }

// Program bytes come straight from the image, without the on-chip register dispatch or the idle
// notes that hd6301ReadData applies. pc moves past the byte and wraps from 0xFFFF to 0.
uint8_t streamByte() {
    uint8_t value = g_hd6301Memory[cpu().pc];
    cpu().pc = static_cast<uint16_t>(cpu().pc + 1);
    return value;
}

// High byte first, as the 6800 family stores words. The two reads sit in separate statements
// because their order decides which byte becomes the high one.
uint16_t streamWord() {
    uint16_t high = streamByte();
    return static_cast<uint16_t>((high << 8) | streamByte());
}

// Used for interrupt and reset vectors. It leaves pc alone and does not count as a data read.
uint16_t imageWord(uint16_t address) {
    return static_cast<uint16_t>((g_hd6301Memory[address] << 8) |
                                 g_hd6301Memory[static_cast<uint16_t>(address + 1)]);
}

// Both halves go through hd6301ReadData, high byte first, so a word that touches on-chip registers
// performs two separate register reads in address order.
uint16_t readData16(uint16_t address) {
    uint16_t high = hd6301ReadData(address);
    return static_cast<uint16_t>((high << 8) | hd6301ReadData(static_cast<uint16_t>(address + 1)));
}

void writeData16(uint16_t address, uint16_t value) {
    hd6301WriteData(address, static_cast<uint8_t>(value >> 8));
    hd6301WriteData(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value));
}

// Effective address of an 0x80-0xFF opcode in direct, indexed or extended mode.
uint16_t memoryOperandAddress() {
    // Bits 4-5 of the opcode select the mode: 1 direct, 2 indexed with an unsigned offset, 3
    // extended. Mode 0 is immediate and must be handled by the caller, since here it would be
    // taken as extended. Each call consumes the operand bytes, so call it once per instruction.
    // With x = 0x0080 and offset 0xFF the address is 0x017F.
    switch ((cpu().opcode >> 4) & 3) {
    case 1: return streamByte();
    case 2: return static_cast<uint16_t>(cpu().x + streamByte());
    default: return streamWord();
    }
}

// Any nonzero masked value passed as on counts as true, which lets callers hand over expressions
// such as full & 0x100 directly.
void setFlag(uint8_t flag, bool on) {
    cpu().ccr = static_cast<uint8_t>(on ? (cpu().ccr | flag) : (cpu().ccr & ~flag));
}

void setNZ8(uint8_t result) {
    setFlag(kCcrN, result & 0x80);
    setFlag(kCcrZ, result == 0);
}

void setNZ16(uint16_t result) {
    setFlag(kCcrN, result & 0x8000);
    setFlag(kCcrZ, result == 0);
}

// Loads, stores and logic: N and Z from the result, V cleared.
void setLogic8(uint8_t result) {
    setNZ8(result);
    setFlag(kCcrV, false);
}

void setLogic16(uint16_t result) {
    setNZ16(result);
    setFlag(kCcrV, false);
}

// Sets N, Z, V and C and leaves H alone. V needs operands of different sign and a result whose
// sign differs from left: 0x80 - 0x01 = 0x7F sets V and clears C. C is the borrow, seen in bit 8
// of the wrapped unsigned difference: 0x10 - 0x20 gives 0xF0 with C set. CMP and CBA call it for
// the flags and drop the result.
uint8_t subtract8(uint8_t left, uint8_t right, unsigned borrowIn) {
    unsigned full = static_cast<unsigned>(left) - right - borrowIn;
    uint8_t result = static_cast<uint8_t>(full);
    setNZ8(result);
    setFlag(kCcrV, ((left ^ right) & (left ^ result)) & 0x80);
    setFlag(kCcrC, full & 0x100);
    return result;
}

// H is the carry out of bit 3, recovered by XORing both operands with the sum;
// executeDecimalAdjust depends on it. V needs operands of equal sign and a result of the other
// sign. 0x7F + 0x01 = 0x80 sets H, N and V and clears C.
uint8_t add8(uint8_t left, uint8_t right, unsigned carryIn) {
    unsigned full = static_cast<unsigned>(left) + right + carryIn;
    uint8_t result = static_cast<uint8_t>(full);
    setFlag(kCcrH, (left ^ right ^ result) & 0x10);
    setNZ8(result);
    setFlag(kCcrV, (~(left ^ right) & (left ^ result)) & 0x80);
    setFlag(kCcrC, full & 0x100);
    return result;
}

// The same flag rules as subtract8 with the sign in bit 15 and the borrow in bit 16: 0x0000 -
// 0x0001 gives 0xFFFF with N and C set. CPX uses it only for the flags.
uint16_t subtract16(uint16_t left, uint16_t right) {
    uint32_t full = static_cast<uint32_t>(left) - right;
    uint16_t result = static_cast<uint16_t>(full);
    setNZ16(result);
    setFlag(kCcrV, ((left ^ right) & (left ^ result)) & 0x8000);
    setFlag(kCcrC, full & 0x10000);
    return result;
}

// Unlike add8 it does not touch H. 0xFFFF + 0x0001 gives 0 with Z and C set and V clear, as the
// operands have different signs.
uint16_t add16(uint16_t left, uint16_t right) {
    uint32_t full = static_cast<uint32_t>(left) + right;
    uint16_t result = static_cast<uint16_t>(full);
    setNZ16(result);
    setFlag(kCcrV, (~(left ^ right) & (left ^ result)) & 0x8000);
    setFlag(kCcrC, full & 0x10000);
    return result;
}

// D is not stored anywhere: it is A as the high byte and B as the low one, so a change to either
// accumulator changes D.
uint16_t registerD() { return static_cast<uint16_t>((cpu().a << 8) | cpu().b); }

void setRegisterD(uint16_t value) {
    cpu().a = static_cast<uint8_t>(value >> 8);
    cpu().b = static_cast<uint8_t>(value);
}

// The low byte goes first, and since the stack grows downwards the word ends up high byte first in
// memory. pullWord relies on this order.
void pushWord(uint16_t value) {
    hd6301PushByte(static_cast<uint8_t>(value));
    hd6301PushByte(static_cast<uint8_t>(value >> 8));
}

uint16_t pullWord() {
    uint16_t high = hd6301PullByte();
    return static_cast<uint16_t>((high << 8) | hd6301PullByte());
}

// The interrupt frame: PC, X, A, B, CCR; I is set afterwards.
void pushInterruptFrame(uint16_t returnAddress) {
    pushWord(returnAddress);
    pushWord(cpu().x);
    hd6301PushByte(cpu().a);
    hd6301PushByte(cpu().b);
    hd6301PushByte(cpu().ccr);
    cpu().ccr |= kCcrI;
}

bool branchCondition(uint8_t opcode) {
    uint8_t ccr = cpu().ccr;
    bool c = ccr & kCcrC, z = ccr & kCcrZ, n = ccr & kCcrN, v = ccr & kCcrV;
    // Only the low nibble counts. The signed tests compare N with V, because N alone is wrong
    // after an overflow: comparing 0x80 with 0x01 leaves N = 0 and V = 1, so BLT is taken, as -128
    // < 1 requires.
    switch (opcode & 0x0F) {
    case 0x0: return true;           // BRA
    case 0x1: return false;          // BRN
    case 0x2: return !(c || z);      // BHI
    case 0x3: return c || z;         // BLS
    case 0x4: return !c;             // BCC
    case 0x5: return c;              // BCS
    case 0x6: return !z;             // BNE
    case 0x7: return z;              // BEQ
    case 0x8: return !v;             // BVC
    case 0x9: return v;              // BVS
    case 0xA: return !n;             // BPL
    case 0xB: return n;              // BMI
    case 0xC: return n == v;         // BGE
    case 0xD: return n != v;         // BLT
    case 0xE: return !z && n == v;   // BGT
    default: return z || n != v;     // BLE
    }
}

// Shifts and rotates set V = N XOR C after the operation.
void setShiftOverflow() {
    // Reads N and C back from ccr, so both must already hold the values of this shift. ASL of 0x40
    // gives 0x80 with N = 1 and C = 0, hence V = 1.
    bool n = cpu().ccr & kCcrN, c = cpu().ccr & kCcrC;
    setFlag(kCcrV, n != c);
}

// The read-modify-write operations of 0x40-0x7F, low nibble selecting the operation.
// Answers the result; TST's result is not stored by the caller.
uint8_t modifyOperation(uint8_t operation, uint8_t value) {
    uint8_t result = value;
    switch (operation) {
    case 0x0:  // NEG
        result = static_cast<uint8_t>(0 - value);
        setNZ8(result);
        setFlag(kCcrV, result == 0x80);
        // Only zero can be negated without a borrow, so C is clear just for value 0. V marks 0x80,
        // whose negative does not fit in eight bits and which stays 0x80.
        setFlag(kCcrC, result != 0);
        break;
    case 0x3:  // COM
        result = static_cast<uint8_t>(~value);
        setLogic8(result);
        setFlag(kCcrC, true);
        break;
    case 0x4:  // LSR
        result = static_cast<uint8_t>(value >> 1);
        setFlag(kCcrC, value & 1);
        setNZ8(result);
        setShiftOverflow();
        break;
    case 0x6:  // ROR
        // The old carry must enter bit 7 before the next line replaces C with the bit shifted out.
        // With C set, 0x01 becomes 0x80 and C stays set.
        result = static_cast<uint8_t>((value >> 1) | ((cpu().ccr & kCcrC) ? 0x80 : 0));
        setFlag(kCcrC, value & 1);
        setNZ8(result);
        setShiftOverflow();
        break;
    case 0x7:  // ASR
        result = static_cast<uint8_t>((value >> 1) | (value & 0x80));
        setFlag(kCcrC, value & 1);
        setNZ8(result);
        setShiftOverflow();
        break;
    case 0x8:  // ASL
        result = static_cast<uint8_t>(value << 1);
        setFlag(kCcrC, value & 0x80);
        setNZ8(result);
        setShiftOverflow();
        break;
    case 0x9:  // ROL
        result = static_cast<uint8_t>((value << 1) | ((cpu().ccr & kCcrC) ? 1 : 0));
        setFlag(kCcrC, value & 0x80);
        setNZ8(result);
        setShiftOverflow();
        break;
    case 0xA:  // DEC
        result = static_cast<uint8_t>(value - 1);
        setNZ8(result);
        // DEC and INC leave C as it was, so a loop counter can be stepped in the middle of a
        // multi-byte addition. V marks the step across the sign limit, 0x80 to 0x7F here.
        setFlag(kCcrV, value == 0x80);
        break;
    case 0xC:  // INC
        result = static_cast<uint8_t>(value + 1);
        setNZ8(result);
        setFlag(kCcrV, value == 0x7F);
        break;
    case 0xD:  // TST
        setLogic8(value);
        setFlag(kCcrC, false);
        break;
    case 0xF:  // CLR
        result = 0;
        setLogic8(0);
        setFlag(kCcrC, false);
        break;
    default: break;
    }
    return result;
}

// Corrects A after a BCD addition, using the H and C that add8 left. 0x19 + 0x28 gives 0x41 with H
// set, and adding 6 makes 0x47. 0x9A without H becomes 0xA0, whose high digit exceeds 9, so 0x60
// is added: the result is 0x00 with C set, meaning 100. C can be set here but is never cleared.
void executeDecimalAdjust() {
    uint8_t& a = cpu().a;
    bool halfCarry = cpu().ccr & kCcrH;
    cpu().ccr &= static_cast<uint8_t>(~(kCcrN | kCcrZ | kCcrV));
    if (cpu().ccr & kCcrC) {
        // V is decided from the value before the correction: in these ranges the correction
        // carries A from below 0x80 to 0x80 or above.
        if (a > 0x19 && a < 0x80) cpu().ccr |= kCcrV;
        a = static_cast<uint8_t>(a + (((a & 0x0F) > 9 || halfCarry) ? 0x66 : 0x60));
    } else {
        if (a > 0x79 && a < 0x80) cpu().ccr |= kCcrV;
        if ((a & 0x0F) > 9 || halfCarry) {
            a = static_cast<uint8_t>(a + 6);
            // A sum below 6 means the addition wrapped past 0xFF, so the high digit needs its own
            // correction and the decimal carry is set. 0xFA becomes 0x00 and then 0x60.
            if (a < 6) {
                a = static_cast<uint8_t>(a + 0x60);
                cpu().ccr |= kCcrC;
            }
        }
        if ((a >> 4) > 9) {
            a = static_cast<uint8_t>(a + 0x60);
            cpu().ccr |= kCcrC;
        }
    }
    setNZ8(a);
}

// 0x00-0x3F: inherent operations and branches.
void executeInherent(uint8_t opcode, int32_t runTarget, uint16_t opcodeAddress) {
    Hd6301State& s = cpu();
    if (opcode >= 0x20 && opcode <= 0x2F) {
        // The offset is read even when the branch is not taken, so pc ends up past it either way.
        // A taken branch counts from the next instruction: at 0xF000 an offset of 0xFE, -2, leads
        // from 0xF002 back to 0xF000.
        int8_t offset = static_cast<int8_t>(streamByte());
        if (branchCondition(opcode)) s.pc = static_cast<uint16_t>(s.pc + offset);
        return;
    }
    switch (opcode) {
    case 0x01: break;  // NOP
    case 0x04: {       // LSRD
        uint16_t d = registerD();
        setFlag(kCcrC, d & 1);
        d = static_cast<uint16_t>(d >> 1);
        setRegisterD(d);
        setNZ16(d);
        setShiftOverflow();
        break;
    }
    case 0x05: {  // ASLD
        uint16_t d = registerD();
        setFlag(kCcrC, d & 0x8000);
        d = static_cast<uint16_t>(d << 1);
        setRegisterD(d);
        setNZ16(d);
        setShiftOverflow();
        break;
    }
    // Bits 6 and 7 of the condition codes have no flag and are held at 1 here, in TPA and in RTI.
    case 0x06: s.ccr = static_cast<uint8_t>(s.a | 0xC0); break;  // TAP
    case 0x07: s.a = static_cast<uint8_t>(s.ccr | 0xC0); break;  // TPA
    case 0x08: s.x = static_cast<uint16_t>(s.x + 1); setFlag(kCcrZ, s.x == 0); break;  // INX
    case 0x09: s.x = static_cast<uint16_t>(s.x - 1); setFlag(kCcrZ, s.x == 0); break;  // DEX
    case 0x0A: setFlag(kCcrV, false); break;  // CLV
    case 0x0B: setFlag(kCcrV, true); break;   // SEV
    case 0x0C: setFlag(kCcrC, false); break;  // CLC
    case 0x0D: setFlag(kCcrC, true); break;   // SEC
    case 0x0E: setFlag(kCcrI, false); break;  // CLI
    case 0x0F: setFlag(kCcrI, true); break;   // SEI
    case 0x10: s.a = subtract8(s.a, s.b, 0); break;  // SBA
    case 0x11: subtract8(s.a, s.b, 0); break;         // CBA
    case 0x16: s.b = s.a; setLogic8(s.b); break;     // TAB
    case 0x17: s.a = s.b; setLogic8(s.a); break;     // TBA
    case 0x18: {                                     // XGDX
        uint16_t d = registerD();
        setRegisterD(s.x);
        s.x = d;
        break;
    }
    case 0x19: executeDecimalAdjust(); break;  // DAA
    case 0x1A:                                 // SLP: sleeps until an interrupt is pending
        // Putting pc back on the opcode makes the next step execute SLP again. The test ignores I,
        // so a masked request also ends the sleep, and execution then continues after SLP without
        // an interrupt entry.
        if (s.pendingIrq == 0) s.pc = opcodeAddress;
        break;
    case 0x1B: s.a = add8(s.a, s.b, 0); break;                  // ABA
    // sp points at the next free byte, so X receives the address of the last byte pushed. TXS
    // subtracts the 1 again.
    case 0x30: s.x = static_cast<uint16_t>(s.sp + 1); break;   // TSX
    case 0x31: s.sp = static_cast<uint16_t>(s.sp + 1); break;  // INS
    case 0x32: s.a = hd6301PullByte(); break;                  // PULA
    case 0x33: s.b = hd6301PullByte(); break;                  // PULB
    case 0x34: s.sp = static_cast<uint16_t>(s.sp - 1); break;  // DES
    case 0x35: s.sp = static_cast<uint16_t>(s.x - 1); break;   // TXS
    case 0x36: hd6301PushByte(s.a); break;                     // PSHA
    case 0x37: hd6301PushByte(s.b); break;                     // PSHB
    case 0x38: s.x = pullWord(); break;                        // PULX
    case 0x39: s.pc = pullWord(); break;                       // RTS
    case 0x3A: s.x = static_cast<uint16_t>(s.x + s.b); break;  // ABX
    case 0x3B:                                                 // RTI
        s.ccr = static_cast<uint8_t>(hd6301PullByte() | 0xC0);
        s.b = hd6301PullByte();
        s.a = hd6301PullByte();
        s.x = pullWord();
        s.pc = pullWord();
        break;
    case 0x3C: pushWord(s.x); break;  // PSHX
    case 0x3D: {                      // MUL
        uint16_t product = static_cast<uint16_t>(s.a * s.b);
        setRegisterD(product);
        // C copies bit 7 of the low byte, so a following ADCA #0 rounds the product to its high
        // byte. 0x10 * 0x18 = 0x0180 leaves A = 1, B = 0x80 and C set.
        setFlag(kCcrC, product & 0x80);
        break;
    }
    case 0x3E:  // WAI
        if (s.ccr & kCcrI) {
            // Nothing can unmask the processor: it stays here, and each run ends at its target.
            int32_t owed = runTarget - g_hd6301Time;
            // Replaces the table's cycle with the whole rest of the run, rounded up, so one step
            // reaches the target instead of many. With 100 units owed it charges 4 cycles, 128
            // units. The minimum of 1 keeps the clock moving.
            s.stepCycles = owed > 0 ? (owed + 31) / 32 : 1;
            s.pc = opcodeAddress;
        } else if (s.pendingIrq == 0) {
            s.pc = opcodeAddress;
        }
        break;
    case 0x3F:  // SWI
        // pc already points past the opcode, so RTI resumes at the next instruction. SWI is taken
        // whatever the state of I.
        pushInterruptFrame(s.pc);
        s.pc = imageWord(0xFFFA);
        break;
    default: break;
    }
}

// 0x40-0x7F: read-modify-write operations, JMP, and AIM, OIM, EIM, TIM.
void executeModify(uint8_t opcode) {
    Hd6301State& s = cpu();
    uint8_t operation = opcode & 0x0F;
    if (opcode >= 0x60) {
        bool bitOperation = operation == 0x1 || operation == 0x2 || operation == 0x5 ||
                            operation == 0xB;
        if (bitOperation) {
            // The mask byte comes before the address byte in the instruction, so it must be read
            // before hd6301FetchModifyOperand takes the address.
            uint8_t mask = streamByte();
            uint8_t value = hd6301FetchModifyOperand();
            uint8_t result = operation == 0x1   ? static_cast<uint8_t>(value & mask)   // AIM
                             : operation == 0x2 ? static_cast<uint8_t>(value | mask)   // OIM
                             : operation == 0x5 ? static_cast<uint8_t>(value ^ mask)   // EIM
                                                : static_cast<uint8_t>(value & mask);  // TIM
            setLogic8(result);
            // TIM sets the flags only. Skipping the store matters for on-chip registers, where it
            // would be a real register write.
            if (operation != 0xB) hd6301StoreModifyOperand(result);
            return;
        }
        if (operation == 0xE) {  // JMP
            s.pc = opcode < 0x70 ? static_cast<uint16_t>(s.x + streamByte()) : streamWord();
            return;
        }
    }
    // The fetch records where the operand came from and the store uses that record, so nothing may
    // run another fetch between the two. CLR also goes through the fetch, so its operand is read
    // before zero is written.
    uint8_t value = hd6301FetchModifyOperand();
    uint8_t result = modifyOperation(operation, value);
    if (operation != 0xD) hd6301StoreModifyOperand(result);
}

// 0x80-0xFF: accumulator and 16-bit register operations.
void executeAccumulator(uint8_t opcode) {
    Hd6301State& s = cpu();
    bool accumulatorB = opcode & 0x40;
    // A reference, so each case below writes A or B directly. For the 16-bit operations bit 6
    // instead chooses between two different instructions, such as SUBD and ADDD.
    uint8_t& acc = accumulatorB ? s.b : s.a;
    bool immediate = ((opcode >> 4) & 3) == 0;
    switch (opcode & 0x0F) {
    case 0x0: acc = subtract8(acc, hd6301FetchOperand8(), 0); break;  // SUB
    case 0x1: subtract8(acc, hd6301FetchOperand8(), 0); break;        // CMP
    case 0x2: {                                                       // SBC
        uint8_t operand = hd6301FetchOperand8();
        acc = subtract8(acc, operand, (s.ccr & kCcrC) ? 1 : 0);
        break;
    }
    case 0x3: {  // SUBD, ADDD
        uint16_t operand = hd6301FetchOperand16();
        setRegisterD(accumulatorB ? add16(registerD(), operand) : subtract16(registerD(), operand));
        break;
    }
    case 0x4: acc &= hd6301FetchOperand8(); setLogic8(acc); break;  // AND
    case 0x5: setLogic8(acc & hd6301FetchOperand8()); break;        // BIT
    case 0x6: acc = hd6301FetchOperand8(); setLogic8(acc); break;   // LDA
    case 0x7:                                                        // STA
        // There is no immediate form of a store: 0x87, 0x8F, 0xC7, 0xCD and 0xCF have 0 in kCycles
        // and trap before they get here, so memoryOperandAddress is not asked for mode 0.
        hd6301WriteData(memoryOperandAddress(), acc);
        setLogic8(acc);
        break;
    case 0x8: acc ^= hd6301FetchOperand8(); setLogic8(acc); break;  // EOR
    case 0x9: {                                                      // ADC
        uint8_t operand = hd6301FetchOperand8();
        acc = add8(acc, operand, (s.ccr & kCcrC) ? 1 : 0);
        break;
    }
    case 0xA: acc |= hd6301FetchOperand8(); setLogic8(acc); break;         // ORA
    case 0xB: acc = add8(acc, hd6301FetchOperand8(), 0); break;            // ADD
    case 0xC:                                                               // CPX, LDD
        if (accumulatorB) {
            setRegisterD(hd6301FetchOperand16());
            setLogic16(registerD());
        } else {
            subtract16(s.x, hd6301FetchOperand16());
        }
        break;
    case 0xD:
        if (accumulatorB) {  // STD
            uint16_t d = registerD();
            writeData16(memoryOperandAddress(), d);
            setLogic16(d);
        } else if (immediate) {  // BSR
            // The offset must be read before the push, so that the stacked pc is the instruction
            // after the BSR. JSR forms its target first for the same reason.
            int8_t offset = static_cast<int8_t>(streamByte());
            pushWord(s.pc);
            s.pc = static_cast<uint16_t>(s.pc + offset);
        } else {  // JSR
            uint16_t target = memoryOperandAddress();
            pushWord(s.pc);
            s.pc = target;
        }
        break;
    case 0xE:  // LDS, LDX
        if (accumulatorB) {
            s.x = hd6301FetchOperand16();
            setLogic16(s.x);
        } else {
            s.sp = hd6301FetchOperand16();
            setLogic16(s.sp);
        }
        break;
    default: {  // STS, STX
        uint16_t value = accumulatorB ? s.x : s.sp;
        writeData16(memoryOperandAddress(), value);
        setLogic16(value);
        break;
    }
    }
}

void executeInstruction(int32_t runTarget) {
    Hd6301State& s = cpu();
    uint16_t opcodeAddress = s.pc;
    uint8_t opcode = s.opcode;
    // Trapping before pc moves is what leaves the address of the undefined opcode in the frame, so
    // an RTI with that frame unchanged meets the same opcode again.
    if (kCycles[opcode] == 0) {
        hd6301Trap();
        return;
    }
    // Charged before execution, so that a masked WAI can overwrite the amount, and added to later
    // by an interrupt entry in the same step.
    s.stepCycles += kCycles[opcode];
    s.pc = static_cast<uint16_t>(s.pc + 1);
    if (opcode < 0x40)
        executeInherent(opcode, runTarget, opcodeAddress);
    else if (opcode < 0x80)
        executeModify(opcode);
    else
        executeAccumulator(opcode);
}

}  // namespace

// Data reads, pulls included, split here: below 0x80 the on-chip registers answer, above that the
// image. The access is reported to the idle logic first while it is collecting.
uint8_t hd6301ReadData(uint16_t address) {
    if (g_hd6301IdleNotingReads) hd6301IdleNoteRead(address);
    if (address < 0x80) return hd6301ReadRegister(address);
    return g_hd6301Memory[address];
}

void hd6301WriteData(uint16_t address, uint8_t value) {
    if (g_hd6301IdleNotingReads) hd6301IdleNoteWrite(address);
    // Only 0x80-0xFF is writable memory. Writes from 0x100 upwards are dropped, which protects the
    // ROM image and also means that a push with sp outside RAM stores nothing while sp still
    // moves.
    if (address < 0x80)
        hd6301WriteRegister(address, value);
    else if (address < 0x100)
        g_hd6301Memory[address] = value;
}

void hd6301PushByte(uint8_t value) {
    hd6301WriteData(g_hd6301.sp, value);
    g_hd6301.sp = static_cast<uint16_t>(g_hd6301.sp - 1);
}

// Moves sp before reading, the mirror of hd6301PushByte, which stores first.
uint8_t hd6301PullByte() {
    g_hd6301.sp = static_cast<uint16_t>(g_hd6301.sp + 1);
    return hd6301ReadData(g_hd6301.sp);
}

void hd6301TakeInterrupt() {
    pushInterruptFrame(g_hd6301.pc);
    int source = 6;
    while (source > 0 && !(g_hd6301.pendingIrq & (1 << source))) --source;
    g_hd6301.pc = imageWord(static_cast<uint16_t>(0xFFF0 + 2 * source));
    g_hd6301.stepCycles += 12;
}

void hd6301Trap() {
    // The stacked return address is the undefined opcode itself.
    pushInterruptFrame(g_hd6301.pc);
    g_hd6301.pc = imageWord(0xFFEE);
    g_hd6301.stepCycles += 12;
}

// Immediate operands are part of the program and come from the stream; the other modes go through
// hd6301ReadData and so can reach on-chip registers.
uint8_t hd6301FetchOperand8() {
    if (((g_hd6301.opcode >> 4) & 3) == 0) return streamByte();
    return hd6301ReadData(memoryOperandAddress());
}

uint16_t hd6301FetchOperand16() {
    if (((g_hd6301.opcode >> 4) & 3) == 0) return streamWord();
    return readData16(memoryOperandAddress());
}

// First half of a read-modify-write: reads the operand and records its place in rmwTarget,
// rmwIsRegister and rmwAddress. hd6301StoreModifyOperand then writes back without decoding the
// address again, which is necessary because the operand bytes are already consumed.
uint8_t hd6301FetchModifyOperand() {
    Hd6301State& s = g_hd6301;
    uint8_t opcode = s.opcode;
    s.rmwIsRegister = false;
    if (opcode < 0x50) {
        s.rmwTarget = RmwTarget::accumulatorA;
        return s.a;
    }
    if (opcode < 0x60) {
        s.rmwTarget = RmwTarget::accumulatorB;
        return s.b;
    }
    uint8_t operation = opcode & 0x0F;
    // In the 0x70 row these four opcodes take a one-byte direct address, while the others take a
    // two-byte extended one. A wrong choice would also leave pc in the middle of the instruction.
    bool directForm = opcode >= 0x70 && (operation == 0x1 || operation == 0x2 ||
                                         operation == 0x5 || operation == 0xB);
    uint16_t address;
    if (directForm)
        address = streamByte();
    else if (opcode < 0x70)
        address = static_cast<uint16_t>(s.x + streamByte());
    else
        address = streamWord();
    s.rmwAddress = address;
    if (g_hd6301IdleNotingReads) hd6301IdleNoteRead(address);
    if (address < 0x80) {
        // rmwTarget keeps its former value in this case, so the store must test rmwIsRegister
        // first.
        s.rmwIsRegister = true;
        return hd6301ReadRegister(address);
    }
    s.rmwTarget = address < 0x100 ? RmwTarget::ramByte : RmwTarget::writeSink;
    return g_hd6301Memory[address];
}

void hd6301StoreModifyOperand(uint8_t value) {
    Hd6301State& s = g_hd6301;
    if (s.rmwIsRegister) {
        if (g_hd6301IdleNotingReads) hd6301IdleNoteWrite(s.rmwAddress);
        hd6301WriteRegister(s.rmwAddress, value);
        return;
    }
    switch (s.rmwTarget) {
    case RmwTarget::accumulatorA: s.a = value; break;
    case RmwTarget::accumulatorB: s.b = value; break;
    case RmwTarget::ramByte:
        if (g_hd6301IdleNotingReads) hd6301IdleNoteWrite(s.rmwAddress);
        g_hd6301Memory[s.rmwAddress & 0xFF] = value;
        break;
    default: s.writeSink = value; break;
    }
}

// Normally executes one instruction and then enters an interrupt if one is pending and unmasked,
// adding its 12 cycles to the same step. If a request is already waiting at the start, only the
// entry happens. A WAI left this way costs 1 + 12 = 13 cycles.
int32_t hd6301Step(int32_t runTarget) {
    Hd6301State& s = g_hd6301;
    s.stepCycles = 0;
    // A processor waiting in WAI or SLP leaves it when an interrupt comes: the instruction
    // itself moves past and the interrupt returns after it, not back into the wait.
    bool waiting = (s.opcode == kOpWai || s.opcode == kOpSlp) &&
                   g_hd6301Memory[s.pc] == s.opcode;
    bool interruptible = s.pendingIrq != 0 && !(s.ccr & kCcrI);
    if (interruptible && !waiting) {
        hd6301TakeInterrupt();
    } else {
        s.opcode = g_hd6301Memory[s.pc];
        executeInstruction(runTarget);
        // Tested again because the instruction may have cleared I, through CLI, TAP or RTI, or
        // written a register that changes the requests.
        if (s.pendingIrq != 0 && !(s.ccr & kCcrI)) hd6301TakeInterrupt();
    }
    return s.stepCycles;
}

// The fraction is cut off, so 1000 CPU cycles give 3989 units, a little over 124 HD6301 cycles.
int32_t ikbdClockAtCycle(int32_t cpuCycle) {
    return static_cast<int32_t>(static_cast<double>(cpuCycle) * kHd6301UnitsPerCpuCycle);
}

int32_t ikbdRunToCycle(int32_t cpuCycle) { return ikbdRunToClock(ikbdClockAtCycle(cpuCycle)); }

// Brings the processor up to target. Input and mouse are prepared once per run; then each step
// advances the clock and afterwards the mouse, serial link and timer by the same cycles, so a
// request they raise is seen by the next step. If the clock has already reached target, no
// instruction runs but the preparation still happens.
int32_t ikbdRunToClock(int32_t target) {
    if (!s_started) return 626;
    midiInputStep();
    hd6301MouseSetup(target);
    // Only the set-up gives an axis its steps, so a run without mouse motion steps none.
    const bool mouseMoving = hd6301MouseMoving();
    hd6301IdleRunStart(mouseMoving);
    while (g_hd6301Time < target) {
        // When a recorded idle period is being replayed, it may cover the rest of the run and end
        // the loop; otherwise interpretation goes on with a normal step.
        if (hd6301IdleReplaying() && hd6301IdleReplayTo(target)) break;
        int32_t cycles = hd6301Step(target);
        g_hd6301Time += cycles * 32;
        if (mouseMoving) hd6301MouseStep(cycles * 32);
        if (g_aciaFlags & kAciaSerialActivity) serialLinkStep(cycles);
        hd6301TimerStep(cycles);
        // A wait is charged by the run's target: a period holding one is bound to time.
        if (g_hd6301.opcode == kOpWai || g_hd6301.opcode == kOpSlp) ++g_hd6301TimedAccesses;
        hd6301IdleAfterStep(cycles, mouseMoving);
    }
    hd6301IdleRunEnd();
    return serialLinkNextEvent();
}

int32_t ikbdRun() { return ikbdRunToCycle(g_cpu.Odometer); }

void ikbdReset() {
    ikbdForgetIdle();
    // Stops at 0xF000 so that the firmware survives a reset. RAM is filled with 0xFF as well, so
    // nothing the program stored there remains.
    std::memset(g_hd6301Memory, 0xFF, 0xF000);
    hd6301ResetPeripherals();
    aciaOnProcessorReset();
    Hd6301State& s = g_hd6301;
    s.x = s.sp = 0xFFFF;
    // All condition bits start set, including I, so interrupts stay masked until the firmware
    // clears it.
    s.a = s.b = s.ccr = 0xFF;
    // Requests of the timer and SCI flags that the reset has just cleared are stale.
    s.pendingIrq = 0;
    s.pc = imageWord(0xFFFE);
}

bool ikbdInitWithFirmware(const uint8_t* image, size_t size) {
    // A refused image changes nothing: a processor already running keeps its firmware and state.
    if (image == nullptr || size != kIkbdRomSize) return false;
    std::memcpy(g_ikbdRomImage, image, kIkbdRomSize);
    s_started = true;
    // The firmware must be in place before ikbdReset, which reads the start address from the last
    // two bytes of the image.
    std::memcpy(g_hd6301Memory + 0xF000, g_ikbdRomImage, kIkbdRomSize);
    aciaInit();
    g_hd6301 = Hd6301State{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, RmwTarget::none};
    ikbdReset();
    // Starts the clock at the CPU's present cycle, so the first run does not execute the part of
    // the frame that passed before start-up.
    g_hd6301Time = ikbdClockAtCycle(g_cpu.Odometer);
    return true;
}

bool ikbdInit() { return ikbdInitWithFirmware(kIkbdFirmwareImage, kIkbdFirmwareSize); }
