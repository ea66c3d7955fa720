// The STE Blitter: register page 0xFF8A00 and the block transfer it starts. A blit runs whole
// inside the register write that sets BUSY and charges its cycles to the CPU's running slice.
#pragma once

#include <cstdint>

// Register offsets in the page image (bus byte order, words big-endian).
constexpr uint32_t kBlitHalftoneRam = 0x00;     // 16 words, one per halftone line number
constexpr uint32_t kBlitSourceXInc = 0x20;      // signed word, bit 0 ignored
constexpr uint32_t kBlitSourceYInc = 0x22;      // signed word, bit 0 ignored
constexpr uint32_t kBlitSourceAddress = 0x24;   // long, bytes 0x25-0x27 give the address
constexpr uint32_t kBlitEndMask1 = 0x28;        // first word of a line
constexpr uint32_t kBlitEndMask2 = 0x2A;        // middle words
constexpr uint32_t kBlitEndMask3 = 0x2C;        // last word of a line
constexpr uint32_t kBlitDestXInc = 0x2E;        // signed word, bit 0 ignored
constexpr uint32_t kBlitDestYInc = 0x30;        // signed word, bit 0 ignored
constexpr uint32_t kBlitDestAddress = 0x32;     // long, bytes 0x33-0x35 give the address
constexpr uint32_t kBlitXCount = 0x36;          // words per line
constexpr uint32_t kBlitYCount = 0x38;          // lines; 0 after a blit
constexpr uint32_t kBlitHop = 0x3A;             // bits 0-1: source of the s operand
constexpr uint32_t kBlitOp = 0x3B;              // bits 0-3: logic operation
constexpr uint32_t kBlitControl = 0x3C;         // bit 7 BUSY, bit 5 SMUDGE, bits 0-3 halftone line
constexpr uint32_t kBlitSkew = 0x3D;            // bit 7 FXSR, bit 6 NFSR, bits 0-3 skew count
constexpr uint8_t kBlitControlBusy = 0x80;      // writing 1 starts the blit; 0 after it
constexpr uint8_t kBlitControlSmudge = 0x20;    // halftone line from the source word's low 4 bits
constexpr uint8_t kBlitControlLine = 0x0F;      // halftone line number, stepped once per line
constexpr uint8_t kBlitSkewFxsr = 0x80;         // one extra source read at the start of each line
constexpr uint8_t kBlitSkewNfsr = 0x40;         // no source read for the last word of a line
constexpr uint8_t kBlitSkewCount = 0x0F;        // right shift of the 32-bit source buffer

// The image of page 0xFF8A00: byte k is address 0xFF8A00 + k. The I/O dispatch stores every
// byte written to the page here and then calls blitterExecute.
extern uint8_t g_blitterRegs[256];

// ---------------------------------------------------------------------------------------------
// Reset and register writes
// ---------------------------------------------------------------------------------------------

// All 256 bytes of the image become 0.
void blitterReset();
// Runs a whole blit when BUSY is set in the image (called after every write to the page);
// lowers g_cpuCyclesLeft by the blit's cost.
void blitterExecute();

// Snapshot chunk "BLT!": the register page (no blit runs on load).
struct SnapshotStream;
bool blitterSaveState(SnapshotStream* stream);
bool blitterLoadState(SnapshotStream* stream);
