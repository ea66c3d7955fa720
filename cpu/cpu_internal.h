// Inside the MC68000 core: what instruction handlers are written against.
//
// A handler executes one opcode word. It is entered by the execution loop with the PC just past the
// opcode, g_cpuExtWord holding the word after the opcode (as fetched at dispatch), the working flags
// and the remaining budget. It reads its extension words at the PC (cpuFetchExtWord, or the effective
// address templates below), performs its accesses through cpuRead*/cpuWrite* or the templates, sets
// the working flags, charges its time in its style and updates the pairing credit.
//
// A bus or address error raised by an access enters the exception (frame, new PC, 56 cycles) and
// abandons the rest of the instruction: the access does not return to the handler. Handlers need no
// fault checks of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cpu/cpu.h"

typedef void (*CpuOpcodeHandler)(uint32_t opcode);

// --- The opcode table -----------------------------------------------------------------------------
//
// cpuBuildOpcodeTable fills each of the 65536 entries as follows:
//   1. 0x4AFB and 0x4AFC get their own handlers (the illegal-instruction exception);
//      0xA000-0xAFFF get the line A handler, 0xF000-0xFFFF the line F handler.
//   2. Otherwise the decoders are asked in this order and the first non-null answer is taken:
//        cpuDecodeDataMovement   (cpu/ops_move*.cpp, ops_data.cpp)
//            MOVE, MOVEA (lines 1-3), MOVEQ (line 7), MOVEP (line 0),
//            line 4: CLR, TST, TAS, SWAP, PEA, EXT, MOVEM, LEA; line 5: Scc; line C: EXG.
//        cpuDecodeArithmetic     (cpu/ops_arith.cpp)
//            line 0: ORI, ANDI, SUBI, ADDI, EORI, CMPI to <ea> (NOT to CCR/SR);
//            line 4: NEGX, NEG, NOT; line 5: ADDQ, SUBQ; lines 8, 9, B, C, D: OR, SUB, SUBA, SUBX,
//            CMP, CMPA, CMPM, EOR, AND, ADD, ADDA, ADDX.
//        cpuDecodeShiftBitBcd    (cpu/ops_bits.cpp)
//            line 0: BTST, BCHG, BCLR, BSET (register and immediate bit number, incl. BTST #n,#imm);
//            line 4: NBCD; line 8: DIVU, DIVS, SBCD; line C: MULU, MULS, ABCD; line E: all shifts.
//        cpuDecodeProgramControl (cpu/ops_control.cpp)
//            line 0: ORI, ANDI, EORI to CCR and to SR; line 4: MOVE from SR, MOVE to CCR,
//            MOVE to SR, CHK, TRAP, LINK, UNLK, MOVE USP, RESET, NOP, STOP, RTE, RTS, TRAPV, RTR,
//            JSR, JMP; line 5: DBcc; line 6: BRA, BSR, Bcc.
//   3. Words no decoder takes get the shared illegal-instruction handler.
// A decoder answers nullptr for every word outside its families and for invalid encodings.
//
// Handlers are specialised by every opcode bit except bits 2-0 when those name a register (modes 0
// to 6 and the register-field forms), so one handler serves 8 words; mode-7 forms and single words
// get one handler per word; Bcc.S/BRA.S/BSR.S one handler per condition (displacement 0x01-0xFF),
// MOVEQ one per destination register, TRAP one for its 16 words. The register in bits 11-9 is part
// of the specialisation (a template constant).
CpuOpcodeHandler cpuDecodeDataMovement(uint16_t opcode);
CpuOpcodeHandler cpuDecodeArithmetic(uint16_t opcode);
CpuOpcodeHandler cpuDecodeShiftBitBcd(uint16_t opcode);
CpuOpcodeHandler cpuDecodeProgramControl(uint16_t opcode);

extern CpuOpcodeHandler g_opcodeHandlers[65536];
// The shared handlers of the words no decoder takes, of line A and line F.
void cpuOpIllegal(uint32_t opcode);
void cpuOpLineA(uint32_t opcode);
void cpuOpLineF(uint32_t opcode);

// --- Core state beside g_cpu ----------------------------------------------------------------------

// g_cpuAccessAddress: address of the access in progress (all 32 bits), declared with the accesses.
extern bool g_cpuBusErrorRequest;       // set by cpuSignalBusError
extern uint32_t g_cpuRequested;         // n of the running call, lowered when the slice ends early
extern int32_t g_cpuParkedCycles;       // budget set aside (trace, interrupt request, SR writes)
extern bool g_cpuRunning;
extern bool g_cpuFetchFailed;
extern bool g_cpuInGroup0;              // a bus or address error frame is being built
extern bool g_cpuTracePending;
extern uint32_t g_cpuPairCredit;        // 0 or 4
extern uint32_t g_cpuLastRaw;           // raw time of the last instruction that records one
// Emulated address right after the last dispatched opcode, or kCpuNoPrefetch.
constexpr uint64_t kCpuNoPrefetch = ~0ull;
extern uint64_t g_cpuPrefetchAddress;
extern uint16_t g_cpuPrefetchWords[2];  // the two words read there at that dispatch
extern uint16_t g_cpuExtWord;           // the word after the current opcode, as read at dispatch

// Working condition codes of the running slice, each 0 or 1. SR bits 4-0 are stale meanwhile.
struct CpuFlags {
  uint32_t x;
  uint32_t n;
  uint32_t z;
  uint32_t v;
  uint32_t c;
};
extern CpuFlags g_cpuFlags;

// D0-D7 then A0-A7 as one array of 16 longs (the index field of the brief extension word).
static_assert(offsetof(CpuState, a) == offsetof(CpuState, d) + 8 * sizeof(uint32_t));
inline uint32_t* cpuRegs() {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(&g_cpu) + offsetof(CpuState, d));
}

// --- Status register ------------------------------------------------------------------------------

// SR with the working condition codes.
inline uint16_t cpuPackSR() {
  return static_cast<uint16_t>((g_cpu.SR & 0xA700) | (g_cpuFlags.x << 4) | (g_cpuFlags.n << 3) |
                               (g_cpuFlags.z << 2) | (g_cpuFlags.v << 1) | g_cpuFlags.c);
}
// X N Z V C from the low five bits of value; the high byte of SR unchanged.
inline void cpuSetCCR(uint32_t value) {
  g_cpuFlags.x = (value >> 4) & 1;
  g_cpuFlags.n = (value >> 3) & 1;
  g_cpuFlags.z = (value >> 2) & 1;
  g_cpuFlags.v = (value >> 1) & 1;
  g_cpuFlags.c = value & 1;
}
// Whole SR write: a change of S exchanges A7 and ASP and switches the active region lists; the high
// byte becomes value AND 0xA7, the condition codes come from the low byte. It does not check
// interrupts or trace: a handler that writes T, S or the mask ends with cpuSrWritten.
void cpuWriteSR(uint16_t value);
// Last call of a handler that wrote T, S or the mask (after charging its time): when budget is
// left, the loop accepts a now unmasked interrupt and samples T before the next instruction.
void cpuSrWritten();

// --- Memory accesses of instructions ----------------------------------------------------------------
// Word and long accesses at odd addresses raise the address error; writes no region holds raise the
// bus error; a handler's bus-error request is raised after it returns. Reads no region holds give
// all ones.
// Plain records are read and written here without a call; handler records, faults and longs that
// run past a record's end go to the out-of-line parts in cpu_memory.cpp.
extern uint32_t g_cpuAccessAddress;

inline bool cpuRegionHolds(const MemoryRegion* region, uint32_t address) {
  return address - region->low <= region->high - region->low;
}
// First record of a list that holds the 24-bit address, or null.
inline const MemoryRegion* cpuFindRegion(const MemoryRegion* list, uint32_t address) {
  for (const MemoryRegion* region = list; region->low != kRegionListEnd; ++region) {
    if (cpuRegionHolds(region, address)) return region;
  }
  return nullptr;
}
inline uint32_t cpuHostWord(const MemoryRegion* region, uint32_t address) {
  uint16_t word;
  std::memcpy(&word, region->hostBase + (address - region->low), 2);
  return word;
}
inline void cpuStoreHostWord(const MemoryRegion* region, uint32_t address, uint32_t value) {
  const uint16_t word = static_cast<uint16_t>(value);
  std::memcpy(region->hostBase + (address - region->low), &word, 2);
}

[[noreturn]] void cpuAddressErrorAt(uint32_t address);
[[noreturn]] void cpuBusErrorAt(uint32_t address);
uint32_t cpuReadByteHandler(const MemoryRegion* region, uint32_t address);
uint32_t cpuReadWordHandler(const MemoryRegion* region, uint32_t address);
uint32_t cpuReadLongSlow(const MemoryRegion* region, uint32_t address);
void cpuWriteByteHandler(const MemoryRegion* region, uint32_t address, uint32_t value);
void cpuWriteWordHandler(const MemoryRegion* region, uint32_t address, uint32_t value);
// The rest of a long write's walk from the record that needs more than two host stores.
void cpuWriteLongFrom(const MemoryRegion* region, uint32_t address, uint32_t value);
// A long write whose high word no record holds.
void cpuWriteLongUnheld(uint32_t address, uint32_t value);

inline uint32_t cpuReadByte(uint32_t address) {
  g_cpuAccessAddress = address;
  const uint32_t a = address & 0xFFFFFF;
  const MemoryRegion* region = cpuFindRegion(g_cpu.activeSet.readByte, a);
  if (!region) return 0xFF;
  if (!region->handler.read) return region->hostBase[(a - region->low) ^ 1];
  return cpuReadByteHandler(region, a);
}
inline uint32_t cpuReadWord(uint32_t address) {
  g_cpuAccessAddress = address;
  if (address & 1) cpuAddressErrorAt(address);
  const uint32_t a = address & 0xFFFFFF;
  const MemoryRegion* region = cpuFindRegion(g_cpu.activeSet.readWord, a);
  if (!region) return 0xFFFF;
  if (!region->handler.read) return cpuHostWord(region, a);
  return cpuReadWordHandler(region, a);
}
inline uint32_t cpuReadLong(uint32_t address) {
  g_cpuAccessAddress = address;
  if (address & 1) cpuAddressErrorAt(address);
  const uint32_t a = address & 0xFFFFFF;
  const MemoryRegion* region = cpuFindRegion(g_cpu.activeSet.readWord, a);
  if (!region) return 0xFFFFFFFF;
  if (!region->handler.read && a + 2 <= region->high) {
    return (cpuHostWord(region, a) << 16) | cpuHostWord(region, a + 2);
  }
  return cpuReadLongSlow(region, address);
}
inline void cpuWriteByte(uint32_t address, uint32_t value) {
  g_cpuAccessAddress = address;
  const uint32_t a = address & 0xFFFFFF;
  bool written = false;
  for (const MemoryRegion* region = g_cpu.activeSet.writeByte; region->low != kRegionListEnd; ++region) {
    if (!cpuRegionHolds(region, a)) continue;
    written = true;
    if (!region->handler.write) region->hostBase[(a - region->low) ^ 1] = static_cast<uint8_t>(value);
    else cpuWriteByteHandler(region, a, value & 0xFF);
  }
  if (!written) cpuBusErrorAt(address);
}
// A word write at an even address to every record of the active list that holds it, in list
// order; false when none does.
inline bool cpuWriteWordToEveryRegion(uint32_t address, uint32_t value) {
  const uint32_t a = address & 0xFFFFFF;
  bool written = false;
  for (const MemoryRegion* region = g_cpu.activeSet.writeWord; region->low != kRegionListEnd; ++region) {
    if (!cpuRegionHolds(region, a)) continue;
    written = true;
    if (!region->handler.write) cpuStoreHostWord(region, a, value);
    else cpuWriteWordHandler(region, a, value & 0xFFFF);
  }
  return written;
}
inline void cpuWriteWord(uint32_t address, uint32_t value) {
  g_cpuAccessAddress = address;
  if (address & 1) cpuAddressErrorAt(address);
  if (!cpuWriteWordToEveryRegion(address, value)) cpuBusErrorAt(address);
}
inline void cpuWriteLong(uint32_t address, uint32_t value) {
  g_cpuAccessAddress = address;
  if (address & 1) cpuAddressErrorAt(address);
  const uint32_t a = address & 0xFFFFFF;
  bool written = false;
  for (const MemoryRegion* region = g_cpu.activeSet.writeWord; region->low != kRegionListEnd; ++region) {
    if (!cpuRegionHolds(region, a)) continue;
    if (region->handler.write || a + 2 > region->high) {
      cpuWriteLongFrom(region, address, value);
      return;
    }
    written = true;
    cpuStoreHostWord(region, a, value >> 16);
    cpuStoreHostWord(region, a + 2, value);
  }
  if (!written) cpuWriteLongUnheld(address, value);
}

template <int SIZE>
inline uint32_t cpuReadSized(uint32_t address) {
  if constexpr (SIZE == 1) return cpuReadByte(address);
  else if constexpr (SIZE == 2) return cpuReadWord(address);
  else return cpuReadLong(address);
}
template <int SIZE>
inline void cpuWriteSized(uint32_t address, uint32_t value) {
  if constexpr (SIZE == 1) cpuWriteByte(address, value & 0xFF);
  else if constexpr (SIZE == 2) cpuWriteWord(address, value & 0xFFFF);
  else cpuWriteLong(address, value);
}

// --- Instruction stream -------------------------------------------------------------------------------

// The current fetch region, cached: (address - low) <= span means the word at address lies inside it
// (low carries the PC's bits 31-24, so a change of them leaves the region too).
struct CpuFetchCache {
  uint32_t low;
  uint32_t span;
  const uint8_t* host;  // host address of the word at low
};
extern CpuFetchCache g_cpuFetch;
// A word outside the current fetch region: read from the fetch region that holds it, else 0xFFFF.
uint16_t cpuFetchWordSlow(uint32_t address);

inline uint16_t cpuFetchWordAt(uint32_t address) {
  const uint32_t offset = address - g_cpuFetch.low;
  if (offset <= g_cpuFetch.span) {
    uint16_t word;
    std::memcpy(&word, g_cpuFetch.host + offset, 2);
    return word;
  }
  return cpuFetchWordSlow(address);
}
// The extension word at the PC; the PC advances by 2.
inline uint32_t cpuFetchExtWord() {
  const uint32_t word = cpuFetchWordAt(g_cpu.PC);
  g_cpu.PC += 2;
  return word;
}
inline uint32_t cpuFetchExtLong() {
  const uint32_t high = cpuFetchExtWord();
  return (high << 16) | cpuFetchExtWord();
}
// A new PC from a branch, jump, return or exception (the fetch region is looked up at dispatch).
inline void cpuJump(uint32_t newPc) {
  g_cpu.PC = newPc;
  g_cpuPrefetchAddress = kCpuNoPrefetch;
}

// --- Effective addresses ---------------------------------------------------------------------------------
// Modes: 0-6 as in opcode bits 5-3, then the mode-7 forms by their register field.
enum CpuEaMode : int {
  kEaDataReg = 0,
  kEaAddrReg = 1,
  kEaIndirect = 2,
  kEaPostInc = 3,
  kEaPreDec = 4,
  kEaDisp16 = 5,
  kEaIndex8 = 6,
  kEaAbsWord = 7,
  kEaAbsLong = 8,
  kEaPcDisp16 = 9,
  kEaPcIndex8 = 10,
  kEaImmediate = 11,
  kEaInvalid = -1
};
// Mode of a 6-bit effective-address field (mode in bits 5-3, register in bits 2-0).
constexpr int cpuEaMode(uint32_t field) {
  const uint32_t mode = (field >> 3) & 7;
  const uint32_t reg = field & 7;
  if (mode < 7) return static_cast<int>(mode);
  return reg <= 4 ? static_cast<int>(7 + reg) : kEaInvalid;
}
constexpr bool cpuEaIsMemory(int mode) { return mode >= kEaIndirect && mode != kEaImmediate; }
// Data alterable: Dn and the memory modes without PC-relative and immediate.
constexpr bool cpuEaIsDataAlterable(int mode) {
  return mode == kEaDataReg || (mode >= kEaIndirect && mode <= kEaAbsLong);
}
constexpr bool cpuEaIsMemoryAlterable(int mode) { return mode >= kEaIndirect && mode <= kEaAbsLong; }
// Control modes: (An), (d16,An), (d8,An,Xn), abs.W, abs.L, (d16,PC), (d8,PC,Xn).
constexpr bool cpuEaIsControl(int mode) {
  return mode == kEaIndirect || (mode >= kEaDisp16 && mode <= kEaPcIndex8);
}
// Data modes: everything except An.
constexpr bool cpuEaIsData(int mode) { return mode >= 0 && mode != kEaAddrReg; }

// Operand fetch times e(m) (byte/word, long) and r(m), rounded up to a multiple of 4.
constexpr int kEaTimes[12][2] = {{0, 0},  {0, 0},  {4, 8},   {4, 8},   {6, 10},  {8, 12},
                                 {10, 14}, {8, 12}, {12, 16}, {8, 12}, {10, 14}, {4, 8}};
constexpr int cpuEaTime(int mode, int size) { return kEaTimes[mode][size == 4 ? 1 : 0]; }
constexpr int cpuEaTimeRounded(int mode, int size) { return (cpuEaTime(mode, size) + 3) & ~3; }

template <int SIZE>
constexpr uint32_t cpuSizeMask() {
  return SIZE == 1 ? 0xFFu : SIZE == 2 ? 0xFFFFu : 0xFFFFFFFFu;
}
template <int SIZE>
constexpr uint32_t cpuSizeSignBit() {
  return SIZE == 1 ? 0x80u : SIZE == 2 ? 0x8000u : 0x80000000u;
}
template <int SIZE>
inline uint32_t cpuSignExtend(uint32_t value) {
  if constexpr (SIZE == 1) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(value)));
  else if constexpr (SIZE == 2) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(value)));
  else return value;
}
// Replaces the low byte, word or the whole data register.
template <int SIZE>
inline void cpuSetDataReg(uint32_t reg, uint32_t value) {
  constexpr uint32_t mask = cpuSizeMask<SIZE>();
  g_cpu.d[reg] = (g_cpu.d[reg] & ~mask) | (value & mask);
}
// N and Z from the value, V and C cleared, X unchanged.
template <int SIZE>
inline void cpuSetLogicFlags(uint32_t value) {
  g_cpuFlags.n = (value & cpuSizeSignBit<SIZE>()) ? 1 : 0;
  g_cpuFlags.z = (value & cpuSizeMask<SIZE>()) ? 0 : 1;
  g_cpuFlags.v = 0;
  g_cpuFlags.c = 0;
}

// Offset of the (d8,An,Xn) and (d8,PC,Xn) modes from the brief extension word.
inline uint32_t cpuIndexedOffset(uint32_t ext) {
  const uint32_t displacement = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(ext)));
  uint32_t index = cpuRegs()[(ext >> 12) & 15];
  if (!(ext & 0x800)) index = cpuSignExtend<2>(index);
  return displacement + index;
}

// Step of (An)+ and -(An): the size, 2 for byte operands on A7.
template <int SIZE>
constexpr uint32_t cpuEaStep(uint32_t reg) {
  return (SIZE == 1 && reg == 7) ? 2 : SIZE;
}

// Address of a memory operand; reads the mode's extension words. (An)+ and -(An) step the register
// here, before the operand's first bus cycle, as the processor does: an access that faults leaves
// the register stepped. For -(An) the address is the decremented register, for (An)+ the register
// before the step.
template <int MODE, int SIZE>
inline uint32_t cpuEaAddress(uint32_t reg) {
  static_assert(MODE >= kEaIndirect && MODE <= kEaPcIndex8, "not a memory address mode");
  if constexpr (MODE == kEaIndirect) {
    return g_cpu.a[reg];
  } else if constexpr (MODE == kEaPostInc) {
    const uint32_t address = g_cpu.a[reg];
    g_cpu.a[reg] = address + cpuEaStep<SIZE>(reg);
    return address;
  } else if constexpr (MODE == kEaPreDec) {
    g_cpu.a[reg] -= cpuEaStep<SIZE>(reg);
    return g_cpu.a[reg];
  } else if constexpr (MODE == kEaDisp16) {
    return g_cpu.a[reg] + cpuSignExtend<2>(cpuFetchExtWord());
  } else if constexpr (MODE == kEaIndex8) {
    return g_cpu.a[reg] + cpuIndexedOffset(cpuFetchExtWord());
  } else if constexpr (MODE == kEaAbsWord) {
    return cpuSignExtend<2>(cpuFetchExtWord());
  } else if constexpr (MODE == kEaAbsLong) {
    return cpuFetchExtLong();
  } else if constexpr (MODE == kEaPcDisp16) {
    const uint32_t base = g_cpu.PC;
    return base + cpuSignExtend<2>(cpuFetchExtWord());
  } else {
    const uint32_t base = g_cpu.PC;
    return base + cpuIndexedOffset(cpuFetchExtWord());
  }
}
// -(An) of a long that the processor transfers low word first (the destination of MOVE, both
// operands of ADDX and SUBX): An is stepped by 4 and the address returned; at an odd address the
// processor has stepped An by 2 only and faults at that first word.
inline uint32_t cpuPreDecLongLowWordFirst(uint32_t reg) {
  const uint32_t address = g_cpu.a[reg] - 4;
  if (address & 1) {
    g_cpu.a[reg] = address + 2;
    cpuAddressErrorAt(address + 2);
  }
  g_cpu.a[reg] = address;
  return address;
}
// The immediate operand: a byte is the low byte of its word; a long is two words, high first.
template <int SIZE>
inline uint32_t cpuFetchImmediate() {
  if constexpr (SIZE == 1) return cpuFetchExtWord() & 0xFF;
  else if constexpr (SIZE == 2) return cpuFetchExtWord();
  else return cpuFetchExtLong();
}
// Reads an operand of any mode (Dn, An, memory, immediate), zero-extended to 32 bits, with the
// register step of (An)+ and -(An). Charges nothing.
template <int MODE, int SIZE>
inline uint32_t cpuEaRead(uint32_t reg) {
  if constexpr (MODE == kEaDataReg) {
    return g_cpu.d[reg] & cpuSizeMask<SIZE>();
  } else if constexpr (MODE == kEaAddrReg) {
    return g_cpu.a[reg] & cpuSizeMask<SIZE>();
  } else if constexpr (MODE == kEaImmediate) {
    return cpuFetchImmediate<SIZE>();
  } else {
    return cpuReadSized<SIZE>(cpuEaAddress<MODE, SIZE>(reg));
  }
}
// Writes an operand of a data-alterable mode (Dn: the low byte or word only), with the register
// step of (An)+ and -(An). Charges nothing.
template <int MODE, int SIZE>
inline void cpuEaWrite(uint32_t reg, uint32_t value) {
  static_assert(MODE == kEaDataReg || (MODE >= kEaIndirect && MODE <= kEaAbsLong), "not data alterable");
  if constexpr (MODE == kEaDataReg) {
    cpuSetDataReg<SIZE>(reg, value);
  } else {
    cpuWriteSized<SIZE>(cpuEaAddress<MODE, SIZE>(reg), value);
  }
}

// --- Time -----------------------------------------------------------------------------------------------
// The remaining budget is g_cpuCyclesLeft + 1 throughout cpuExecute.

// Bus-timed part: subtracts cycles (a multiple of 4; negative gives cycles back). No rounding.
inline void cpuCharge(int32_t cycles) { g_cpuCyclesLeft -= cycles; }
// End-charged: subtracts the raw time, rounds the remaining budget down to a multiple of 4 and
// records the raw time.
inline void cpuChargeRaw(uint32_t raw) {
  g_cpuCyclesLeft = ((g_cpuCyclesLeft + 1 - static_cast<int32_t>(raw)) & ~3) - 1;
  g_cpuLastRaw = raw;
}
// Raw time of a bus-timed form that records one.
inline void cpuRecordRaw(uint32_t raw) { g_cpuLastRaw = raw; }
// Pairing credit.
inline void cpuCreditClear() { g_cpuPairCredit = 0; }
inline void cpuCreditSet() { g_cpuPairCredit = 4; }
// Takers: add the credit back to the budget before charging their own time, then clear it.
inline void cpuCreditTake() {
  g_cpuCyclesLeft += static_cast<int32_t>(g_cpuPairCredit);
  g_cpuPairCredit = 0;
}
// The usual rule of end-charged forms: a raw time that is a multiple of 4 clears the credit, any
// other leaves it unchanged.
inline void cpuCreditUsual(uint32_t raw) {
  if ((raw & 3) == 0) g_cpuPairCredit = 0;
}
// End-charged with the usual credit rule, for a constant raw time.
template <uint32_t RAW>
inline void cpuEndCharge() {
  cpuChargeRaw(RAW);
  if constexpr ((RAW & 3) == 0) g_cpuPairCredit = 0;
}

// Present cycle time of the frame (what region handlers receive).
inline uint32_t cpuCycleTime() {
  return static_cast<uint32_t>(g_cpu.Odometer + static_cast<int32_t>(g_cpuRequested) - g_cpuParkedCycles -
                               (g_cpuCyclesLeft + 1));
}

// --- Slice control ----------------------------------------------------------------------------------------
// RTE: the slice ends after this instruction (budget and parked cycles given up).
void cpuEndSliceAfterInstruction();
// STOP after its SR load and its 4 cycles: sets the stopped bit and spends the rest of the slice.
void cpuEnterStopped();
// RESET after its privilege check: calls the reset hook (then 132 cycles, credit cleared), or,
// without a hook, leaves the PC at the RESET and makes cpuExecute return its address at once.
void cpuResetInstruction();

// --- Exceptions ---------------------------------------------------------------------------------------------
// Short-frame exception entry at the vector address (4 x vector number). The PC pushed is g_cpu.PC
// as it stands; the caller charges the time. Clears a pending trace.
void cpuException(uint32_t vectorAddress);
// Short-frame exception with its raw time end-charged; the pairing credit is left unchanged.
// Use for TRAP (0x80 + 4n, 34), TRAPV (0x1C, 38), CHK (0x18, 40 + e), division by zero (0x14, 38 + e).
void cpuRaiseException(uint32_t vectorAddress, uint32_t raw);
// Supervisor-only instruction in user mode (call before reading any operand): the PC is set back to
// the one-word opcode, vector address 0x20, 34 cycles charged 36, credit unchanged.
void cpuPrivilegeViolation();
// Bus error (0x08) or address error (0x0C) with the 14-byte frame, 56 cycles; abandons the
// instruction (never returns to the handler).
[[noreturn]] void cpuBusAddressException(uint32_t vectorAddress);
// After a region handler call: raises a requested bus error.
void cpuCheckBusError();

// --- Core only (execution loop, exceptions, memory; not for instruction handlers) ------------------
// Thrown after an exception entry at a faulting access (or a halt) to abandon the instruction;
// caught by the execution loop and by cpuFlushInterrupts.
struct CpuAbandon {};
extern bool g_cpuHaltedInSlice;     // a double fault halted the CPU during this call
extern bool g_cpuResetReached;      // a RESET without a hook stopped the slice
extern int32_t g_cpuSrResume;       // budget an SR writer parked, resumed after the checks
// Makes the fetch region holding pc current; false when none holds it.
bool cpuFindFetchRegion(uint32_t pc);
const FetchRegion* cpuLookupFetchRegion(uint32_t address);
// No current fetch region: only address 0xFFFFFFFF passes the bounds check, and it reads all ones
// from a word of the core's own (never host memory outside the emulated block).
extern const uint8_t g_cpuNoFetchWords[2];
inline void cpuInvalidateFetchRegion() { g_cpuFetch = {0xFFFFFFFF, 0, g_cpuNoFetchWords}; }
// Accepts at most one pending level above the mask (level 7 always); true when one was accepted.
bool cpuTakeInterrupt();
// Double fault: stopped bit and PC bit 0 set; abandons the instruction.
[[noreturn]] void cpuHalt();

// --- Conditions --------------------------------------------------------------------------------------
// The sixteen conditions (T F HI LS CC CS NE EQ VC VS PL MI GE LT GT LE) on the working flags.
template <uint32_t COND>
inline bool cpuCondition() {
  const CpuFlags& f = g_cpuFlags;
  if constexpr (COND == 0) return true;
  else if constexpr (COND == 1) return false;
  else if constexpr (COND == 2) return !f.c && !f.z;
  else if constexpr (COND == 3) return f.c || f.z;
  else if constexpr (COND == 4) return !f.c;
  else if constexpr (COND == 5) return f.c;
  else if constexpr (COND == 6) return !f.z;
  else if constexpr (COND == 7) return f.z;
  else if constexpr (COND == 8) return !f.v;
  else if constexpr (COND == 9) return f.v;
  else if constexpr (COND == 10) return !f.n;
  else if constexpr (COND == 11) return f.n;
  else if constexpr (COND == 12) return f.n == f.v;
  else if constexpr (COND == 13) return f.n != f.v;
  else if constexpr (COND == 14) return !f.z && f.n == f.v;
  else return f.z || f.n != f.v;
}

// --- Building handler tables at compile time -------------------------------------------------------
// cpuCanonicalOpcode: the opcode with bits 2-0 cleared when they name a register of modes 0-6,
// unchanged for mode 7. Families whose bits 2-0 always name a register clear them themselves.
constexpr uint32_t cpuCanonicalOpcode(uint32_t opcode) {
  return ((opcode >> 3) & 7) == 7 ? opcode : (opcode & ~7u);
}
