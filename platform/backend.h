// What the shared display and ring code needs from a backend (SDL or headless), and the objects
// they share. Not for callers of the platform layer.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio.h"
#include "platform/display.h"

struct PfSurface {
  PfDevice* device;
  uint32_t width;
  uint32_t height;
  uint32_t format;
  int32_t pitch;
  std::vector<uint8_t> pixels;
  bool locked;
  int32_t references;  // handed-out references not yet released
};

struct PfDevice {
  uint32_t adapter;
  uint32_t deviceType;
  PfWindow* window;  // where the picture is shown
  PfPresentParams params;
  PfSurface backBuffer;
  int32_t defaultPoolTextures;
  void* backendData;
};

struct PfTexture {
  PfDevice* device;
  uint32_t width;
  uint32_t height;
  uint32_t format;
  int32_t pitch;
  PfPool pool;
  bool dynamic;
  std::vector<uint8_t> pixels;
  bool locked;
};

// Operations a backend may refuse (the headless backend injects failures through them).
enum PfFailPoint : int32_t {
  kPfFailDeviceCreate,
  kPfFailTextureCreate,  // a = width, b = pool
  kPfFailTextureLock,
  kPfFailBackBuffer,
  kPfFailSurfaceLock,
  kPfFailCopyRect,
  kPfFailDrawQuad,
  kPfFailClear,
  kPfFailRingLock,       // refused: the ring is lost
  kPfFailRingLockOther,  // refused: any other failure
  kPfFailRingRestore,
  kPfFailPlayCursor,
  kPfFailRingCreate,
};
bool pfBackendAllows(PfFailPoint point, uint32_t a, uint32_t b);

// Display.
bool pfBackendDescribeAdapters(PfAdapterDescription* adapters, uint32_t* count);
bool pfBackendWindowClientSize(PfWindow* window, uint32_t* width, uint32_t* height);
bool pfBackendDeviceOpen(PfDevice* device);
void pfBackendDeviceClose(PfDevice* device);
bool pfBackendDeviceReset(PfDevice* device);
PfResult pfBackendPresent(PfDevice* device);
bool pfBackendRasterStatus(PfDevice* device, bool* inVBlank);
bool pfBackendHasVBlank(PfDevice* device);
PfResult pfBackendCooperativeLevel(PfDevice* device);

// Ring: the device thread reads it through pfRingConsume; the backend guards the ring while
// written, starts and stops the device.
void pfBackendRingGuard(bool locked);
bool pfBackendRingPlay();
void pfBackendRingStop();
// Reads bytes at the play cursor into out and advances the cursor (called by the device).
void pfRingConsume(uint8_t* out, uint32_t bytes);
// Ring state for the backend and tests: size in bytes and a pointer to the samples.
uint32_t pfRingSize();
const uint8_t* pfRingBytes();

// Joystick axis scaling from the device's signed 16-bit range.
inline int32_t pfScaleAxis(int32_t raw, int32_t minimum, int32_t maximum) {
  const int64_t span = static_cast<int64_t>(maximum) - minimum;
  return static_cast<int32_t>(minimum + ((static_cast<int64_t>(raw) + 32768) * span + 32767) / 65535);
}
