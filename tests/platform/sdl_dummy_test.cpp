// The host devices over the SDL backend with SDL's dummy video and audio drivers.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/config.h"
#include "host/host.h"
#include "platform/backend.h"

namespace {

TEST(SdlDummy, DisplayInputAndSoundStartAndRun) {
  PfWindow* window = pfWindowCreate("dummy", 800, 600);
  ASSERT_NE(window, nullptr);
  bFullscreen = 0;
  bUseTexture = 0;
  ASSERT_TRUE(d3dInit(window));
  ASSERT_GE(g_adapterCount, 1);
  EXPECT_EQ(g_currentAdapter->modeFormat, kPfFormatR5G6B5);
  int32_t pitch = 0;
  uint16_t* pixels = d3dLockFrameForWrite(&pitch);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pitch, 1600);
  pixels[599 * 800 + 799] = 0xFFFF;
  d3dShowFrame();
  d3dPresent();
  EXPECT_EQ(g_presentParity, 1);
  d3dShutdown();

  bUseTexture = 1;
  ASSERT_TRUE(d3dInit(window));
  ASSERT_TRUE(g_bTexturesReady);
  pixels = d3dLockFrameForWrite(&pitch);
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
