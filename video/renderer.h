// The frame renderer: at the frame end it replays the video event log over the 64 KB screen
// copy and draws 300 lines of 400 slots (800 RGB565 host pixels) into the locked host frame.
#pragma once

#include <cstdint>

#include "video/host_frame.h"

constexpr int32_t kRenderStartCycle = 10752;  // line 21

// Palette entries as RGB565 doubled into both halves of a u32 (two host pixels).
extern uint32_t g_palette[16];
extern uint32_t g_paletteActive[16];  // the palette as last used for a drawn slot
extern int32_t g_bPaletteDirty;
extern int32_t g_renderResolution;  // 0-3; bit 0 selects medium decoding
extern int32_t g_lineWidth;         // STE LINEWID as replayed, in words (signed)
extern int32_t g_bWideFrame;        // a display line of this frame was drawn in medium

// A frame drawn from exactly the inputs of the last drawn one (screen copy, event log, palette
// and renderer state, frame shape, output mode) is put out again from the lines kept of that
// one instead of being drawn anew. Set (the default) to allow it; cleared only by tests that
// compare both ways.
extern bool g_rendererReuseFrames;
extern uint64_t g_rendererFramesReused;  // since program start (for tests and measurements)
// Forgets the kept frame, so that the next one is drawn anew: for whoever changes the
// renderer's state other than through the event log (a loaded snapshot).
void rendererForgetFrame();

// Draws the frame from screenCopy (g_screenCopy, which the screen-write events patch),
// replaying the closed event log. dest is the
// first pixel of the locked host frame and pitchBytes its reported pitch; the output mode comes
// from the configuration (bUseTexture, g_softwareMode). Settles g_b50Hz from the sync register.
void shifterRenderFrame(uint16_t* dest, uint8_t* screenCopy, int32_t pitchBytes);
// The same with the output mode given.
void shifterRenderFrameMode(uint16_t* dest, uint8_t* screenCopy, int32_t pitchBytes,
                            int32_t useTexture, int32_t softwareMode);
