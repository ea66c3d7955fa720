// Colour and bitplane lookup tables and the three line output routines: the renderer turns
// colour registers into RGB565 host pixels and bitplane bytes into colour indices through the
// tables, and hands each finished 400-slot line to the output routine chosen for the frame.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Tables (built once at display set-up, never changed afterwards)
// ---------------------------------------------------------------------------------------------

// Indexed by a colour register word with its two bytes swapped (the form palette events carry).
extern uint16_t g_colourTable[65536];
// Entry b: eight 4-bit fields, field i = 1 when bit (7 - i) of b is set.
extern uint32_t g_planarLowTable[256];
// [0]: eight 2-bit fields, field i = 1 when bit (7 - i) of b is set; [1]: the same times 2.
extern uint32_t g_planarMediumTable[2][256];

void videoBuildColourTable();
void videoBuildPlanarTables();

// ---------------------------------------------------------------------------------------------
// Line output
// ---------------------------------------------------------------------------------------------

constexpr int32_t kLineSlots = 400;    // one slot = one cycle = two RGB565 host pixels
constexpr int32_t kFrameLinesDrawn = 300;

// Odd interlaced frames are drawn one host line lower (toggled by the frame end).
extern int32_t g_bInterlaceOddFrame;

// The line buffer of the doubling routines, the output position (start of the next host line
// pair), the pitch in bytes as reported, and the target the renderer draws the current line
// into: the line buffer, or the host frame itself for lineOutputDirect.
alignas(64) extern uint32_t g_lineBuffer[kLineSlots];
extern uint8_t* g_lineOutputPosition;
extern int32_t g_lineOutputPitch;
extern uint32_t* g_lineTarget;
extern void (*g_lineOutput)();

// The line was drawn straight into the host frame: move on two pitch units.
void lineOutputDirect();
// Copy the line to the output position and to the host line below it.
void lineOutputDouble();
// Copy the line, and a half-bright copy to the host line below it.
void lineOutputBlend();

// Chooses the routine from the output mode (useTexture, softwareMode: 0 Normal, 1 Half,
// 2 Interlace, 3 Blend) and sets the output position and target for the first line.
void videoBeginLineOutput(uint8_t* dest, int32_t pitchBytes, int32_t useTexture,
                          int32_t softwareMode);
