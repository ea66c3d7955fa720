// The display device: the host frame the renderer draws into (an 800 x 300 area of the screen
// texture for the GPU renderer, or the 800 x 600 area of the back buffer for the CPU renderer),
// showing and presenting it, clearing the screen, device loss.
#pragma once

#include <cstdint>

#include "host/adapters.h"
#include "platform/display.h"
#include "video/host_frame.h"

// A vertex of the screen quad, pre-transformed (28 bytes).
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};

struct ScreenTextureSize {
  uint32_t width;
  uint32_t height;
};
extern const ScreenTextureSize kScreenTextureSizes[3];

extern PfDevice* g_d3dDevice;
extern PfPresentParams g_presentParams;
extern PfTexture* g_screenTexture;  // the texture the renderer writes
extern PfTexture* g_uploadTexture;  // staging path: the drawable copy
extern PfTexture* g_drawTexture;    // staging path: the one drawn (may be null)
extern uint32_t g_textureWidth;
extern uint32_t g_textureHeight;
extern bool g_bTexturesReady;
extern PfSurface* g_lockedBackBuffer;
extern int32_t g_presentParity;
extern ScreenVertex g_screenQuad[4];

// Set-up and shut-down: false after the "Graphics Error" box.
bool d3dInit(PfWindow* window);
void d3dShutdown();
// The error text of a set-up error code (empty for an unknown code).
const char* d3dErrorText(int32_t code);

// The host frame: lock for the renderer or for reading; end a lock without showing.
HostFrameBuffer d3dLockFrame(bool readOnly);
uint16_t* d3dLockFrameForWrite(int32_t* pitchBytes);
uint16_t* d3dLockFrameReadOnly(int32_t* pitchBytes);
void d3dUnlockFrame();
// Ends the renderer's lock and puts the frame on the back buffer.
void d3dShowFrame();
void d3dPresent();
// Whether presents wait for a vertical blank of the display (false without a device): only then
// can the display pace the machine.
bool d3dHasVBlank();
// Clears the back buffer to black and presents it (twice when both: both buffers of a flip chain).
void d3dClearScreen(bool both);
// Resets a device that reported it can be reset.
void d3dResetDevice();
// Presents until an even number of presents has been made since start-up.
void d3dFlipToFirstBuffer();
// The screen quad for the current mode and texture (also used by d3dShowFrame).
void d3dBuildScreenQuad();
