// Display device and frame presentation.
#include "host/display.h"

#include <cstddef>

#include "frontend/frontend.h"
#include "frontend/config.h"
#include "video/shifter.h"
#include "video/video_tables.h"

// Frames take one of two routes to the screen. On the texture path the renderer locks a screen
// texture, and d3dShowFrame unlocks it, copies it when a staging copy exists and draws it as a
// quad; on the other path the renderer writes straight into the locked back buffer and showing is
// only an unlock. d3dPresent then puts the back buffer on the display. d3dInit must succeed first,
// as it picks the adapter, creates the device and decides which path is possible, and each
// successful lock needs one unlock or show.
const ScreenTextureSize kScreenTextureSizes[3] = {{800, 300}, {1024, 512}, {1024, 1024}};

PfDevice* g_d3dDevice = nullptr;
PfPresentParams g_presentParams = {};
PfTexture* g_screenTexture = nullptr;
PfTexture* g_uploadTexture = nullptr;
PfTexture* g_drawTexture = nullptr;
uint32_t g_textureWidth = 0;
uint32_t g_textureHeight = 0;
bool g_bTexturesReady = false;
// Non-null only between a back-buffer lock and its unlock; it holds the surface reference that
// d3dUnlockFrame must release.
PfSurface* g_lockedBackBuffer = nullptr;
// 0 or 1, toggled by each successful present, so 0 means an even number so far.
int32_t g_presentParity = 0;
ScreenVertex g_screenQuad[4] = {};

namespace {

// The emulated picture: 800 x 600 host pixels, or 800 x 300 texels stretched over the screen.
constexpr int32_t kFrameWidth = 800;
constexpr int32_t kFrameHeight = 600;
constexpr int32_t kTextureFrameHeight = 300;
// A vertical-blank wait gives up after this long: longer than a frame at any refresh rate.
constexpr uint32_t kVBlankWaitLimitMs = 100;
// A flip to the first buffer tries at most this many presents.
constexpr int32_t kFlipAttempts = 4;

// Locking, unlocking and showing each ask this again, so bUseTexture must not change while a frame
// is locked, or the wrong object would be unlocked.
bool d3dTexturePath() { return g_bTexturesReady && bUseTexture != 0; }

// Reads the parameters the device was given, not the bFullscreen setting, which may have changed
// since.
bool d3dFullscreen() { return !g_presentParams.windowed; }

// Takes the first size the device accepts and records it for the lock area and the quad. If 800 x
// 300 is refused, a 1024 x 512 texture is used with the picture in its top left part.
PfTexture* d3dCreateScreenTexture(bool dynamic, PfPool pool) {
  for (const ScreenTextureSize& size : kScreenTextureSizes) {
    PfTexture* texture = pfTextureCreate(g_d3dDevice, size.width, size.height, kPfFormatR5G6B5, dynamic, pool);
    if (texture != nullptr) {
      g_textureWidth = size.width;
      g_textureHeight = size.height;
      return texture;
    }
  }
  return nullptr;
}

bool d3dCreateTextures() {
  // A dynamic texture is both written and drawn, so it needs no copies. Without one, the renderer
  // writes a system-memory texture that d3dShowFrame copies to a default-pool one.
  if (g_currentAdapter->bDynamicTextures != 0) {
    g_screenTexture = d3dCreateScreenTexture(true, kPfPoolDefault);
    if (g_screenTexture != nullptr) return true;
  }
  g_screenTexture = d3dCreateScreenTexture(false, kPfPoolSystemMem);
  if (g_screenTexture == nullptr) return false;
  g_uploadTexture = d3dCreateScreenTexture(false, kPfPoolDefault);
  if (g_uploadTexture == nullptr) {
    pfTextureRelease(g_screenTexture);
    g_screenTexture = nullptr;
    return false;
  }
  // This second copy is optional: when it is null, d3dShowFrame draws the upload texture directly.
  g_drawTexture = d3dCreateScreenTexture(false, kPfPoolDefault);
  return true;
}

void d3dReleaseTextures() {
  pfTextureRelease(g_screenTexture);
  pfTextureRelease(g_uploadTexture);
  pfTextureRelease(g_drawTexture);
  g_screenTexture = g_uploadTexture = g_drawTexture = nullptr;
  g_bTexturesReady = false;
}

void d3dFillPresentParams() {
  const AdapterInfo& adapter = *g_currentAdapter;
  g_presentParams = PfPresentParams{};
  g_presentParams.backBufferFormat = adapter.modeFormat;
  g_presentParams.backBufferCount = 1;
  // The CPU renderer writes its pixels straight into the back buffer, so it must be lockable.
  g_presentParams.lockableBackBuffer = true;
  if (bFullscreen != 0) {
    g_presentParams.backBufferWidth = adapter.modeWidth;
    g_presentParams.backBufferHeight = adapter.modeHeight;
    g_presentParams.swapFlip = true;
    g_presentParams.windowed = false;
    g_presentParams.refreshRate = static_cast<uint32_t>(VideoRefresh);
    g_presentParams.presentIntervalOne = true;
  } else {
    g_presentParams.swapFlip = false;
    g_presentParams.windowed = true;
  }
}

// The steps of the set-up; answers 0 or the error code.
int32_t d3dInitSteps(PfWindow* window) {
  PfDisplay* display = pfDisplayCreate();
  if (display == nullptr) return 100;
  d3dEnumerateAdapters(display);
  g_currentAdapter = d3dSelectAdapter(&VideoAdapter);
  if (g_currentAdapter == nullptr) {
    pfDisplayRelease(display);
    return 103;
  }
  // Must come before d3dFillPresentParams, which copies VideoRefresh: a rate the adapter does not
  // list is replaced by its first listed one.
  if (bFullscreen != 0) VideoRefresh = static_cast<int32_t>(d3dFindRefreshRate(g_currentAdapter, static_cast<uint32_t>(VideoRefresh)));
  d3dFillPresentParams();
  if (bFullscreen != 0) g_presentParams.deviceWindow = window;
  g_d3dDevice = pfDeviceCreate(display, g_currentAdapter->ordinal, g_currentAdapter->deviceType, window, g_presentParams);
  pfDisplayRelease(display);
  if (g_d3dDevice == nullptr) return 101;

  g_bTexturesReady = false;
  if (g_currentAdapter->bTextureCapable != 0) g_bTexturesReady = d3dCreateTextures();
  // Without textures a 16-bit mode falls back to the CPU renderer; the format check below decides
  // whether that is possible.
  if (bUseTexture != 0 && !g_bTexturesReady) bUseTexture = 0;
  if (g_currentAdapter->modeFormat != kPfFormatR5G6B5) {
    // A 32-bit mode: the CPU renderer writes 16-bit pixels and cannot be used.
    if (!g_bTexturesReady) return 102;
    bUseTexture = 1;
  }
  d3dClearScreen(true);
  videoBuildColourTable();
  videoBuildPlanarTables();
  videoResetLineWindows();
  videoCloseEventLog();
  return 0;
}

// Polls the raster status until its vertical-blank flag equals wanted; false when a query
// fails or the wait runs out.
bool d3dWaitVBlank(bool wanted, bool& inVBlank) {
  // The unsigned difference from start stays right even when the millisecond clock wraps round to
  // 0.
  const uint32_t start = pfClockMs();
  while (inVBlank != wanted) {
    if (pfClockMs() - start > kVBlankWaitLimitMs) return false;
    if (!pfDeviceRasterStatus(g_d3dDevice, &inVBlank)) return false;
  }
  return true;
}

}  // namespace

const char* d3dErrorText(int32_t code) {
  switch (code) {
    case 100: return "Unable to open the display.";
    case 101: return "Unable to set up drawing in the window.\nCheck the display driver and its video card support.";
    case 102: return "The display cannot show 16-bit (R5G6B5) pictures.\nPlease use full screen or a 16-bit desktop.";
    case 103: return "Could not find any display Kalmo can use.";
    default: return "";
  }
}

bool d3dInit(PfWindow* window) {
  const int32_t error = d3dInitSteps(window);
  if (error == 0) return true;
  // Only error 102 gets here with a device; the other codes are answered before one exists.
  if (g_d3dDevice != nullptr) {
    d3dReleaseTextures();
    pfDeviceRelease(g_d3dDevice);
  }
  g_d3dDevice = nullptr;
  pfMessageBox(window, d3dErrorText(error), "Graphics Error", kPfMessageOk | kPfMessageIconExclamation);
  return false;
}

void d3dShutdown() {
  if (g_bTexturesReady) d3dReleaseTextures();
  pfDeviceRelease(g_d3dDevice);
  g_d3dDevice = nullptr;
}

HostFrameBuffer d3dLockFrame(bool readOnly) {
  HostFrameBuffer frame = {nullptr, 0};
  if (g_d3dDevice == nullptr) return frame;
  void* bits = nullptr;
  int32_t pitch = 0;
  if (d3dTexturePath()) {
    const PfRect area = {0, 0, kFrameWidth, kTextureFrameHeight};
    uint32_t flags = 0;
    if (readOnly) {
      flags = kPfLockReadOnly;
    } else if (g_currentAdapter->bDynamicTextures != 0) {
      flags = kPfLockDiscard;
    }
    // A null area locks the whole texture, which at 800 wide is exactly the 800 x 300 picture;
    // larger textures lock just that corner.
    if (!pfTextureLock(g_screenTexture, g_textureWidth == kFrameWidth ? nullptr : &area, flags, &bits, &pitch)) return frame;
    // Two pitch units per emulated line make one texture row.
    frame.pixels = static_cast<uint16_t*>(bits);
    frame.pitchBytes = pitch / 2;
    return frame;
  }
  g_lockedBackBuffer = pfDeviceBackBuffer(g_d3dDevice);
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;
  // The renderer writes a full 800 x 600 area: a smaller surface is not handed out.
  if (g_lockedBackBuffer == nullptr || !pfSurfaceDescription(g_lockedBackBuffer, &width, &height, &format) ||
      width < static_cast<uint32_t>(kFrameWidth) || height < static_cast<uint32_t>(kFrameHeight) ||
      !pfSurfaceLock(g_lockedBackBuffer, readOnly ? kPfLockReadOnly : 0, &bits, &pitch)) {
    // Clearing the pointer makes a later d3dUnlockFrame do nothing, and the caller sees null
    // pixels and a pitch of 0.
    pfSurfaceRelease(g_lockedBackBuffer);
    g_lockedBackBuffer = nullptr;
    return frame;
  }
  uint8_t* first = static_cast<uint8_t*>(bits);
  if (d3dFullscreen()) {
    const uint32_t bytesPerPixel = g_currentAdapter->modeFormat == kPfFormatR5G6B5 ? 2 : 4;
    // Centres the picture in a larger mode. At 1024 x 768 in 16 bits it skips (768 - 600) / 2 = 84
    // rows and (1024 - 800) / 2 * 2 = 224 bytes. The size check above keeps these unsigned
    // differences from wrapping.
    first += static_cast<size_t>((height - kFrameHeight) / 2) * pitch + (width - kFrameWidth) / 2 * bytesPerPixel;
  }
  frame.pixels = reinterpret_cast<uint16_t*>(first);
  frame.pitchBytes = pitch;
  return frame;
}

uint16_t* d3dLockFrameForWrite(int32_t* pitchBytes) {
  const HostFrameBuffer frame = d3dLockFrame(false);
  *pitchBytes = frame.pitchBytes;
  return frame.pixels;
}

uint16_t* d3dLockFrameReadOnly(int32_t* pitchBytes) {
  const HostFrameBuffer frame = d3dLockFrame(true);
  *pitchBytes = frame.pitchBytes;
  return frame.pixels;
}

void d3dUnlockFrame() {
  if (d3dTexturePath()) {
    pfTextureUnlock(g_screenTexture);
    return;
  }
  if (g_lockedBackBuffer != nullptr) {
    pfSurfaceUnlock(g_lockedBackBuffer);
    pfSurfaceRelease(g_lockedBackBuffer);
    g_lockedBackBuffer = nullptr;
  }
}

// Stretches the 800 x 300 texels over the whole mode, or over 800 x 600 in a window. With a 1024 x
// 512 texture, u spans 800 / 1024 = 0.78125 and v 300 / 512, about 0.586. The half-texel offset is
// added at both edges, so the span itself is unchanged.
void d3dBuildScreenQuad() {
  float width = static_cast<float>(kFrameWidth);
  float height = static_cast<float>(kFrameHeight);
  if (d3dFullscreen() && g_currentAdapter != nullptr) {
    width = static_cast<float>(g_currentAdapter->modeWidth);
    height = static_cast<float>(g_currentAdapter->modeHeight);
  }
  const float hu = 0.5f / g_textureWidth;
  const float hv = 0.5f / g_textureHeight;
  const float u = static_cast<float>(kFrameWidth) / g_textureWidth;
  const float v = static_cast<float>(kTextureFrameHeight) / g_textureHeight;
  const float corners[4][4] = {{0, 0, hu, hv}, {width, 0, u + hu, hv}, {0, height, hu, v + hv}, {width, height, u + hu, v + hv}};
  for (int i = 0; i < 4; ++i) {
    g_screenQuad[i] = {corners[i][0], corners[i][1], 0.5f, 0.5f, 0xFFFFFFFFu, corners[i][2], corners[i][3]};
  }
}

void d3dShowFrame() {
  if (!d3dTexturePath()) {
    // The renderer's pixels are already in the back buffer, so nothing needs drawing.
    d3dUnlockFrame();
    return;
  }
  pfTextureUnlock(g_screenTexture);
  if (g_uploadTexture != nullptr) {
    pfTextureCopyRect(g_screenTexture, g_uploadTexture, PfRect{0, 0, kFrameWidth, kTextureFrameHeight});
  }
  d3dBuildScreenQuad();
  PfTexture* drawn = g_screenTexture;
  if (g_drawTexture != nullptr) {
    drawn = g_drawTexture;
  } else if (g_uploadTexture != nullptr) {
    drawn = g_uploadTexture;
  }
  PfQuadVertex vertices[4];
  for (int i = 0; i < 4; ++i) vertices[i] = {g_screenQuad[i].x, g_screenQuad[i].y, g_screenQuad[i].u, g_screenQuad[i].v};
  pfDeviceDrawQuad(g_d3dDevice, drawn, vertices, bUseTextureFiltering != 0);
  // The staging pair alternates: the quad shows the frame uploaded by the previous call.
  if (g_drawTexture != nullptr) {
    PfTexture* uploaded = g_uploadTexture;
    g_uploadTexture = g_drawTexture;
    g_drawTexture = uploaded;
  }
}

bool d3dHasVBlank() { return g_d3dDevice != nullptr && pfDeviceHasVBlank(g_d3dDevice); }

void d3dPresent() {
  if (g_d3dDevice == nullptr) return;
  // A failed present leaves the parity alone, since no buffers were exchanged.
  if (pfDevicePresent(g_d3dDevice) != kPfOk) return;
  g_presentParity = 1 - g_presentParity;
  // The extra blanks are waited for only on a display that has them.
  if (!d3dFullscreen() || ForceVBLSync == 0 || FrameSkip <= 1 || !d3dHasVBlank()) return;
  bool inVBlank = false;
  if (!pfDeviceRasterStatus(g_d3dDevice, &inVBlank)) return;
  for (int32_t blank = 0; blank < FrameSkip; ++blank) {
    // One blank is counted as entering it and then leaving it, so the same blank is not counted
    // twice. With FrameSkip 3 this waits for three blanks to end; a failed or timed-out wait drops
    // the rest.
    if (!d3dWaitVBlank(true, inVBlank) || !d3dWaitVBlank(false, inVBlank)) return;
  }
}

void d3dClearScreen(bool both) {
  if (g_d3dDevice == nullptr) return;
  pfDeviceClear(g_d3dDevice, 0);
  d3dPresent();
  if (both) {
    // After a flip the other buffer is the back buffer and still holds its old picture, so it is
    // cleared too.
    pfDeviceClear(g_d3dDevice, 0);
    d3dPresent();
  }
}

void d3dResetDevice() {
  if (g_d3dDevice == nullptr) return;
  // Textures are released before the reset and made again only if it succeeds; otherwise
  // g_bTexturesReady stays false.
  d3dReleaseTextures();
  if (pfDeviceReset(g_d3dDevice, g_presentParams)) g_bTexturesReady = d3dCreateTextures();
}

void d3dFlipToFirstBuffer() {
  // One successful present is enough when the parity is 1; the further attempts cover failed
  // presents, and the limit ends the loop if the device keeps refusing.
  for (int32_t attempt = 0; attempt < kFlipAttempts && g_presentParity != 0; ++attempt) d3dPresent();
}
