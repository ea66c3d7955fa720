// 68000 disassembler: turns the instruction at an emulated address into one line of text.
//
// Table-driven: the top ten bits of the opcode word select an opcode formatter, the six bits of
// an effective-address field select an operand formatter. Covers the 68000 instruction set and
// the 68010 additions MOVEC, RTD and MOVE from CCR; every other word is shown as "dc.w".
// Memory is read only through the CPU's debugger access, so the I/O area is read through the
// machine's side-effect-free peek (disassembling never changes a chip) and unmapped addresses read
// as 0xFFFF. State is global; not reentrant.
#pragma once

#include <array>
#include <cstdint>

// A formatter takes its fields from g_disasmOpcode, may read extension words and writes its text.
using DisasmFormatter = void (*)();

// ---------------------------------------------------------------------------------------------
// Use
// ---------------------------------------------------------------------------------------------

void disasmSetAddress(uint32_t address);
uint32_t disasmGetAddress();
// Disassembles the instruction at the current address, leaves the address on the next one and
// answers the text (valid until the next call).
const char* disasmInstruction();
// Disassembles one instruction at address (text in g_disasmText) and answers the next address.
uint32_t disasmAt(uint32_t address);

// ---------------------------------------------------------------------------------------------
// Helpers used by the formatters
// ---------------------------------------------------------------------------------------------

// Reads the next word of the instruction stream and advances the address by 2.
uint16_t disasmFetchWord();
// Reads two extension words, the first as the high half.
uint32_t disasmFetchLong();
// Writes the register list of a MOVEM mask (bit 0 d0 ... bit 15 a7), runs joined by "-" and
// separated by "/"; text must hold at least kDisasmRegisterListSize characters.
constexpr int kDisasmRegisterListSize = 48;
void disasmFormatRegisterList(uint16_t mask, char* text);
// Bit n of the result is bit 15-n of mask (the predecrement MOVEM mask order).
uint16_t disasmReverseRegisterMask(uint16_t mask);

// ---------------------------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------------------------

extern uint32_t g_disasmAddress;  // address of the next word to read
extern uint16_t g_disasmOpcode;   // opcode word being decoded
extern char g_disasmEaText[32];   // operand text of the effective address formatted last
extern char g_disasmLine[80];     // text written by the opcode formatter
extern char g_disasmText[80];     // result of the last instruction

// ---------------------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------------------

extern const std::array<DisasmFormatter, 1024> g_disasmOpcodeFormatters;  // by opcode >> 6
extern const std::array<DisasmFormatter, 64> g_disasmEaFormatters;        // by mode * 8 + reg
extern const std::array<DisasmFormatter, 64> g_disasmLine4E4xFormatters;  // 0x4E40-0x4E7F
extern const std::array<uint8_t, 1024> g_disasmOperandSize;  // immediate size by opcode >> 6
extern const char g_disasmRegisterNames[33];                // "d0d1...a7"
