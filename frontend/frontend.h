// Front-end services that the emulated machine reads or calls: configuration variables, the
// profiling timers and the overlay lines.
#pragma once

#include <cstdint>

// Configuration variables (named like their configuration keys).
extern int32_t bUseTexture;     // GPU renderer instead of the CPU renderer
extern int32_t g_softwareMode;  // CPU renderer line mode: 0 normal, 1 half, 2 interlace, 3 blend
extern int32_t bSoundDebug;     // sound oscilloscope drawn over the picture
extern int32_t bProfile;        // profiling line and overlay text drawn
extern int32_t ForceVBLSync;    // in full screen the display paces the emulation
extern uint8_t bFullscreen;     // full screen instead of a window
extern int32_t FullSpeed;       // in a window: no wait on the sound ring

// Section timers of the profiling line.
struct ProfileTimer {
  double averageMs;
};
extern ProfileTimer g_profileGraphics;
extern ProfileTimer g_profileFrame;
extern ProfileTimer g_profileSound;
void profileTimerStart(ProfileTimer& timer);
void profileTimerStop(ProfileTimer& timer);

// Overlay lines drawn over the frame (pitch in pixels).
void osdDrawAll(uint16_t* pixels, int32_t pitchPixels);
void osdSetText(int32_t line, const char* text);
