// The display: adapters and their modes, a device with a lockable back buffer, textures with
// CPU-side pixels, a textured screen quad, clear, present, raster status and device loss.
// Every lockable surface keeps its pixels on the CPU side, so a back buffer keeps its contents
// between frames and a read-only lock reads what was last written.
#pragma once

#include <cstdint>

#include "platform/window.h"

// Pixel formats, numbered as the common display APIs number them.
constexpr uint32_t kPfFormatUnknown = 0;
constexpr uint32_t kPfFormatX8R8G8B8 = 22;
constexpr uint32_t kPfFormatR5G6B5 = 23;
constexpr uint32_t pfFormatBit(uint32_t format) { return format < 32 ? 1u << format : 0; }
constexpr uint32_t pfBytesPerPixel(uint32_t format) { return format == kPfFormatR5G6B5 ? 2 : 4; }

// Device types: hardware or the slow reference rasteriser.
constexpr uint32_t kPfDeviceHal = 1;
constexpr uint32_t kPfDeviceRef = 2;

enum PfResult : int32_t {
  kPfOk = 0,
  kPfFailed = 1,
  kPfDeviceLost = 2,      // the device is lost and cannot be reset yet
  kPfDeviceNotReset = 3,  // the device can be reset now
};

struct PfDisplayMode {
  uint32_t width;
  uint32_t height;
  uint32_t refresh;  // Hz
  uint32_t format;   // kPfFormat...; kPfFormatUnknown when the query failed
};

struct PfAdapterIdentifier {
  char driver[512];
  char description[512];
  uint64_t driverVersion;
  uint32_t vendorId;
  uint32_t deviceId;
  uint32_t subSysId;
  uint32_t revision;
};

struct PfDeviceCaps {
  uint32_t maxTextureWidth;
  uint32_t maxTextureHeight;
  bool dynamicTextures;
};

// One adapter as the host system describes it (filled by the backend; set by tests headless).
constexpr uint32_t kPfMaxAdapterModes = 64;
constexpr uint32_t kPfMaxAdapters = 16;
struct PfAdapterDescription {
  PfAdapterIdentifier identifier;
  bool identifierFails;
  PfDisplayMode desktop;  // desktop.format == kPfFormatUnknown: the desktop query fails
  PfDisplayMode modes[kPfMaxAdapterModes];
  uint32_t modeCount;
  // Formats (pfFormatBit masks) each device type can show, in a window and in full screen.
  uint32_t halWindowedFormats;
  uint32_t halFullscreenFormats;
  uint32_t refWindowedFormats;
  uint32_t refFullscreenFormats;
  bool halTextureR5G6B5;  // the hardware device takes R5G6B5 textures
  bool halCapsFail;
  PfDeviceCaps halCaps;
};

// ---------------------------------------------------------------------------------------------
// The display object and adapter queries
// ---------------------------------------------------------------------------------------------
struct PfDisplay;
PfDisplay* pfDisplayCreate();  // null when no display system is available
void pfDisplayRelease(PfDisplay* display);
uint32_t pfDisplayAdapterCount(const PfDisplay* display);
bool pfDisplayAdapterMode(const PfDisplay* display, uint32_t adapter, PfDisplayMode* mode);
bool pfDisplayAdapterIdentifier(const PfDisplay* display, uint32_t adapter, PfAdapterIdentifier* identifier);
bool pfDisplayCheckDeviceType(const PfDisplay* display, uint32_t adapter, uint32_t deviceType, uint32_t format,
                              bool windowed);
bool pfDisplayCheckTextureFormat(const PfDisplay* display, uint32_t adapter, uint32_t deviceType,
                                 uint32_t displayFormat, uint32_t textureFormat);
bool pfDisplayDeviceCaps(const PfDisplay* display, uint32_t adapter, uint32_t deviceType, PfDeviceCaps* caps);
uint32_t pfDisplayModeCount(const PfDisplay* display, uint32_t adapter);
bool pfDisplayModeAt(const PfDisplay* display, uint32_t adapter, uint32_t index, PfDisplayMode* mode);

// ---------------------------------------------------------------------------------------------
// The device
// ---------------------------------------------------------------------------------------------
struct PfPresentParams {
  uint32_t backBufferWidth;   // 0 in a window: the client size
  uint32_t backBufferHeight;
  uint32_t backBufferFormat;
  uint32_t backBufferCount;
  bool swapFlip;              // flip chain (full screen) instead of discard (window)
  PfWindow* deviceWindow;     // null in a window: the focus window
  bool windowed;
  bool lockableBackBuffer;
  uint32_t refreshRate;       // full screen only
  bool presentIntervalOne;    // full screen: presents wait for one vertical blank, where the display has one
};

struct PfDevice;
struct PfTexture;
struct PfSurface;

enum PfPool : uint32_t {
  kPfPoolDefault = 0,    // device memory: must be released before a device reset
  kPfPoolSystemMem = 2,  // system memory: survives a reset, cannot be drawn directly
};
constexpr uint32_t kPfLockReadOnly = 0x10;
constexpr uint32_t kPfLockDiscard = 0x2000;

struct PfRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// A pre-transformed vertex of the screen quad: position in back-buffer pixels (pixel centres at
// whole numbers), texture coordinates from 0 to 1 over the whole texture.
struct PfQuadVertex {
  float x;
  float y;
  float u;
  float v;
};

PfDevice* pfDeviceCreate(PfDisplay* display, uint32_t adapter, uint32_t deviceType, PfWindow* focusWindow,
                         const PfPresentParams& params);
void pfDeviceRelease(PfDevice* device);
PfResult pfDeviceCooperativeLevel(PfDevice* device);
// Refused (false) while default-pool textures exist.
bool pfDeviceReset(PfDevice* device, const PfPresentParams& params);
bool pfDeviceClear(PfDevice* device, uint32_t colour);
PfResult pfDevicePresent(PfDevice* device);
bool pfDeviceRasterStatus(PfDevice* device, bool* inVBlank);
// Whether the display gives a vertical blank that presents wait for (none on a virtual display
// or where the driver refuses vertical sync); without one only the clock can pace the frames.
bool pfDeviceHasVBlank(PfDevice* device);
// Draws the quad (vertices top-left, top-right, bottom-left, bottom-right) with the texture,
// point or bilinear sampled, into the back buffer.
bool pfDeviceDrawQuad(PfDevice* device, PfTexture* texture, const PfQuadVertex vertices[4], bool linearFilter);

// Back buffer: a reference to release after use.
PfSurface* pfDeviceBackBuffer(PfDevice* device);
void pfSurfaceRelease(PfSurface* surface);
bool pfSurfaceDescription(const PfSurface* surface, uint32_t* width, uint32_t* height, uint32_t* format);
bool pfSurfaceLock(PfSurface* surface, uint32_t flags, void** bits, int32_t* pitch);
void pfSurfaceUnlock(PfSurface* surface);

// Textures: one level, R5G6B5 or X8R8G8B8.
PfTexture* pfTextureCreate(PfDevice* device, uint32_t width, uint32_t height, uint32_t format, bool dynamic,
                           PfPool pool);
void pfTextureRelease(PfTexture* texture);
// rect null: the whole texture.
bool pfTextureLock(PfTexture* texture, const PfRect* rect, uint32_t flags, void** bits, int32_t* pitch);
void pfTextureUnlock(PfTexture* texture);
// Copies rect of source to the same place in destination (same format).
bool pfTextureCopyRect(PfTexture* source, PfTexture* destination, const PfRect& rect);
