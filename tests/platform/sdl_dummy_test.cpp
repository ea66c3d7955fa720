// The host devices over the SDL backend with SDL's dummy video and audio drivers.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "frontend/config.h"
#include "host/host.h"
#include "platform/backend.h"

namespace {

// The display layer's facts are SDL's own: the desktop mode, every listed mode with its format
// and refresh rate, and the adapter record made from them.
TEST(SdlDummy, DisplayFactsComeFromSdl) {
  PfWindow* window = pfWindowCreate("dummy", 800, 600);
  ASSERT_NE(window, nullptr);
  const auto format = [](uint32_t sdlFormat) { return sdlFormat == SDL_PIXELFORMAT_RGB565 ? kPfFormatR5G6B5 : kPfFormatX8R8G8B8; };
  PfDisplay* display = pfDisplayCreate();
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(pfDisplayAdapterCount(display), static_cast<uint32_t>(SDL_GetNumVideoDisplays()));
  SDL_DisplayMode desktop = {};
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
  PfDisplayMode mode = {};
  ASSERT_TRUE(pfDisplayAdapterMode(display, 0, &mode));
  EXPECT_EQ(mode.width, static_cast<uint32_t>(desktop.w));
  EXPECT_EQ(mode.height, static_cast<uint32_t>(desktop.h));
  EXPECT_EQ(mode.refresh, static_cast<uint32_t>(desktop.refresh_rate));
  EXPECT_EQ(mode.format, format(desktop.format));
  ASSERT_EQ(pfDisplayModeCount(display, 0), static_cast<uint32_t>(SDL_GetNumDisplayModes(0)));
  std::vector<uint32_t> desktopRates;
  for (int m = 0; m < SDL_GetNumDisplayModes(0); ++m) {
    SDL_DisplayMode listed = {};
    ASSERT_EQ(SDL_GetDisplayMode(0, m, &listed), 0);
    ASSERT_TRUE(pfDisplayModeAt(display, 0, static_cast<uint32_t>(m), &mode));
    EXPECT_EQ(mode.width, static_cast<uint32_t>(listed.w));
    EXPECT_EQ(mode.height, static_cast<uint32_t>(listed.h));
    EXPECT_EQ(mode.refresh, static_cast<uint32_t>(listed.refresh_rate));
    EXPECT_EQ(mode.format, format(listed.format));
    if (listed.w == desktop.w && listed.h == desktop.h && format(listed.format) == format(desktop.format)) {
      desktopRates.push_back(static_cast<uint32_t>(listed.refresh_rate));
    }
  }
  pfDisplayRelease(display);

  // A window on the desktop: the record holds the desktop mode and the rates listed for it.
  bFullscreen = 0;
  bUseTexture = 0;
  ASSERT_TRUE(d3dInit(window));
  ASSERT_GE(g_adapterCount, 1);
  EXPECT_EQ(g_currentAdapter->modeWidth, static_cast<uint32_t>(desktop.w));
  EXPECT_EQ(g_currentAdapter->modeFormat, format(desktop.format));
  EXPECT_EQ(std::vector<uint32_t>(g_currentAdapter->rates, g_currentAdapter->rates + g_currentAdapter->rateCount), desktopRates);
  // A 32-bit desktop takes the texture renderer; a 16-bit one may use the CPU renderer.
  const bool textures = g_currentAdapter->modeFormat != kPfFormatR5G6B5;
  EXPECT_EQ(bUseTexture, textures ? 1 : 0);
  int32_t pitch = 0;
  uint16_t* pixels = d3dLockFrameForWrite(&pitch);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pitch, textures ? 800 : 1600);
  d3dShowFrame();
  d3dPresent();
  EXPECT_EQ(g_presentParity, 1);
  // No vertical blank in a window (no vertical sync asked for).
  EXPECT_FALSE(d3dHasVBlank());
  d3dShutdown();
  pfWindowDestroy(window);
}

TEST(SdlDummy, DisplayInputAndSoundStartAndRun) {
  PfWindow* window = pfWindowCreate("dummy", 800, 600);
  ASSERT_NE(window, nullptr);
  bFullscreen = 0;
  bUseTexture = 1;
  ASSERT_TRUE(d3dInit(window));
  ASSERT_TRUE(g_bTexturesReady);
  int32_t pitch = 0;
  uint16_t* pixels = d3dLockFrameForWrite(&pitch);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pitch, 800);
  d3dShowFrame();
  d3dPresent();
  d3dShutdown();

  ASSERT_TRUE(inputInit(window));
  inputAcquire();
  inputPollKeyboard();
  EXPECT_EQ(isHostKeyDown(0x1E), 0);
  MouseReport report = {};
  inputPollMouse(&report);
  EXPECT_EQ(report.left, 0);
  inputUnacquire();
  inputShutdown();

  ASSERT_TRUE(soundInit(window));
  ASSERT_EQ(g_bSoundReady, 1);
  soundRestart();
  std::vector<int16_t> samples(882 * 2, 0x1234);
  soundWrite(samples.data(), 882 * 4, true);
  EXPECT_EQ(g_soundWriteOffset, 3528u);
  EXPECT_EQ(pfRingBytes()[3527], 0x12);
  soundStop();
  soundShutdown();
  pfWindowDestroy(window);
}

}  // namespace
