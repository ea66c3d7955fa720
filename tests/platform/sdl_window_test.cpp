// A real window under a virtual X server: the frame the renderer writes is presented and read
// back from the X server pixel for pixel.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "frontend/config.h"
#include "host/host.h"
#include "platform/sdl_window.h"
#include "video/renderer.h"
#include "video/shifter.h"

namespace {

// Colours whose 5- and 6-bit fields are all zero or all one; the renderer widens them to 8 bits
// in its own way, so full fields may come out a little below 255.
constexpr uint16_t kColours[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0xFFE0, 0xF81F, 0x07FF};

uint32_t expectedRgb(uint16_t pixel) {
  const uint32_t r = (pixel & 0xF800) != 0 ? 0xFF : 0;
  const uint32_t g = (pixel & 0x07E0) != 0 ? 0xFF : 0;
  const uint32_t b = (pixel & 0x001F) != 0 ? 0xFF : 0;
  return r << 16 | g << 8 | b;
}

bool sameColour(uint32_t seen, uint32_t expected) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t a = static_cast<int32_t>((seen >> shift) & 0xFF);
    const int32_t b = static_cast<int32_t>((expected >> shift) & 0xFF);
    if (a - b > 3 || b - a > 3) return false;
  }
  return true;
}

// The colour of host pixel (x, y) in the test picture.
uint16_t patternPixel(int32_t x, int32_t y) { return kColours[(x / 100 + y / 75 * 3) % 8]; }

class WindowCapture {
 public:
  explicit WindowCapture(PfWindow* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(pfSdlWindow(window), &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
      window_ = info.info.x11.window;
    }
    display_ = XOpenDisplay(nullptr);
  }
  ~WindowCapture() {
    if (image_ != nullptr) XDestroyImage(image_);
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool grab() {
    if (display_ == nullptr || window_ == 0) return false;
    XSync(display_, False);
    if (image_ != nullptr) XDestroyImage(image_);
    image_ = XGetImage(display_, window_, 0, 0, 800, 600, AllPlanes, ZPixmap);
    return image_ != nullptr;
  }
  uint32_t rgb(int32_t x, int32_t y) const {
    const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image_, x, y));
    if (image_->depth != 16) return pixel & 0xFFFFFF;
    // A 16-bit screen holds RGB565.
    const uint32_t r = (pixel >> 11) & 0x1F, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
  }

 private:
  Display* display_ = nullptr;
  ::Window window_ = 0;
  XImage* image_ = nullptr;
};

// Presents a few times with events pumped, so the window is mapped and drawn.
void presentShown() {
  for (int32_t i = 0; i < 10; ++i) {
    SDL_PumpEvents();
    d3dPresent();
    SDL_Delay(20);
  }
}

int32_t countMismatches(const WindowCapture& capture, uint32_t (*expected)(int32_t x, int32_t y)) {
  int32_t mismatches = 0;
  for (int32_t y = 0; y < 600; y += 3) {
    for (int32_t x = 0; x < 800; x += 3) {
      if (!sameColour(capture.rgb(x, y), expected(x, y))) {
        if (mismatches < 5) ADD_FAILURE() << x << "," << y << " " << std::hex << capture.rgb(x, y) << " " << expected(x, y);
        ++mismatches;
      }
    }
  }
  return mismatches;
}

TEST(SdlWindow, CpuRendererFrameAppearsInTheWindow) {
  PfWindow* window = pfWindowCreate("Kalmo window test", 800, 600);
  ASSERT_NE(window, nullptr);
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(pfSdlWindow(window), &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  bFullscreen = 0;
  bUseTexture = 0;
  ASSERT_TRUE(d3dInit(window));
  int32_t pitch = 0;
  uint16_t* pixels = d3dLockFrameForWrite(&pitch);
  ASSERT_NE(pixels, nullptr);
  for (int32_t y = 0; y < 600; ++y) {
    for (int32_t x = 0; x < 800; ++x) pixels[y * (pitch / 2) + x] = patternPixel(x, y);
  }
  d3dShowFrame();
  presentShown();
  WindowCapture capture(window);
  ASSERT_TRUE(capture.grab());
  EXPECT_EQ(countMismatches(capture, [](int32_t x, int32_t y) { return expectedRgb(patternPixel(x, y)); }), 0);
  EXPECT_TRUE(sameColour(capture.rgb(0, 0), expectedRgb(patternPixel(0, 0))));
  EXPECT_TRUE(sameColour(capture.rgb(799, 599), expectedRgb(patternPixel(799, 599))));
  d3dShutdown();

  // The texture renderer: 300 emulated lines stretched over the 600 lines of the window.
  bUseTexture = 1;
  ASSERT_TRUE(d3dInit(window));
  ASSERT_TRUE(g_bTexturesReady);
  pixels = d3dLockFrameForWrite(&pitch);
  ASSERT_NE(pixels, nullptr);
  for (int32_t line = 0; line < 300; ++line) {
    for (int32_t x = 0; x < 800; ++x) pixels[line * pitch + x] = patternPixel(x, line * 2);
  }
  d3dShowFrame();
  presentShown();
  ASSERT_TRUE(capture.grab());
  // Window line y shows emulated line (y + 1) / 2; the bands are 75 lines high, so compare away
  // from their edges.
  int32_t mismatches = 0;
  for (int32_t y = 4; y < 600; y += 3) {
    if (y % 75 < 4 || y % 75 > 71) continue;
    for (int32_t x = 0; x < 800; x += 3) {
      if (!sameColour(capture.rgb(x, y), expectedRgb(patternPixel(x, y)))) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  d3dShutdown();
  pfWindowDestroy(window);
}

TEST(SdlWindow, RenderedFrameAppearsInTheWindow) {
  PfWindow* window = pfWindowCreate("Kalmo window test", 800, 600);
  ASSERT_NE(window, nullptr);
  bFullscreen = 0;
  bUseTexture = 0;
  ASSERT_TRUE(d3dInit(window));
  // A low-resolution picture: bit-plane words alternating over the 64 KB screen copy, drawn with
  // a palette of full colour fields.
  for (uint32_t i = 0; i < sizeof g_screenCopy; ++i) g_screenCopy[i] = static_cast<uint8_t>(i / 8 % 2 != 0 ? 0xF0 : 0x3C);
  for (uint32_t entry = 0; entry < 16; ++entry) {
    const uint32_t colour = kColours[entry % 8];
    g_palette[entry] = colour | colour << 16;
  }
  std::copy(std::begin(g_palette), std::end(g_palette), std::begin(g_paletteActive));
  g_bPaletteDirty = 0;
  g_bDisplayEnable = 1;
  videoCloseEventLog();
  std::vector<uint16_t> expected(800 * 600, 0);
  shifterRenderFrameMode(expected.data(), g_screenCopy, 1600, 0, 0);
  int32_t pitch = 0;
  uint16_t* pixels = d3dLockFrameForWrite(&pitch);
  ASSERT_NE(pixels, nullptr);
  ASSERT_EQ(pitch, 1600);
  videoCloseEventLog();
  shifterRenderFrameMode(pixels, g_screenCopy, pitch, 0, 0);
  d3dShowFrame();
  presentShown();
  WindowCapture capture(window);
  ASSERT_TRUE(capture.grab());
  int32_t mismatches = 0;
  int32_t colouredPixels = 0;
  for (int32_t y = 0; y < 600; y += 2) {
    for (int32_t x = 0; x < 800; x += 1) {
      const uint16_t pixel = expected[y * 800 + x];
      if (pixel != 0) ++colouredPixels;
      if (!sameColour(capture.rgb(x, y), expectedRgb(pixel))) ++mismatches;
    }
  }
  EXPECT_GT(colouredPixels, 10000);  // the renderer drew a picture, not a blank frame
  EXPECT_EQ(mismatches, 0);
  d3dShutdown();
  pfWindowDestroy(window);
}

}  // namespace
