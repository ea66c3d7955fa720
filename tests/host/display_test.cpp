// Display set-up and its errors, the frame lock on both paths, present, vertical-blank waits,
// device loss and reset.
#include <cstring>

#include "host_test_support.h"

namespace {

// Drives the display code against the headless platform and checks the frames, message boxes,
// clock and counters it leaves in g_pfHeadless. A test sets the adapters and options first, since
// d3dInit picks the mode and the renderer from them. A frame then runs through
// d3dLockFrameForWrite, pixel writes, d3dShowFrame and d3dPresent, in that order, and ends up as
// the last entry of g_pfHeadless.presented. The lock hands out the back buffer or a texture
// depending on bUseTexture and g_bTexturesReady, so the meaning of the pitch depends on the
// renderer.
uint16_t presentedPixel(const PfHeadlessFrame& frame, uint32_t x, uint32_t y) {
  uint16_t pixel;
  std::memcpy(&pixel, frame.pixels.data() + (static_cast<size_t>(y) * frame.width + x) * 2, 2);
  return pixel;
}

// Captured rows follow each other without padding, so pixel (x, y) starts at byte (y * width + x)
// * 4. The bytes are copied out because the byte buffer is not an array of uint32_t.
uint32_t presentedPixel32(const PfHeadlessFrame& frame, uint32_t x, uint32_t y) {
  uint32_t pixel;
  std::memcpy(&pixel, frame.pixels.data() + (static_cast<size_t>(y) * frame.width + x) * 4, 4);
  return pixel;
}

class DisplayTest : public HostTest {};

TEST_F(DisplayTest, SetUpErrorsShowTheirBoxAndLeaveNoDevice) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas capture nothing and can only change global state.
    void (*arrange)();
    const char* text;
  };
  const Case cases[] = {
      {"no display system", [] { g_pfHeadless.failDisplayCreate = true; },
       "Unable to open the display."},
      {"no usable adapter",
       [] {
         // A 32-bit desktop needs R5G6B5 textures; without them the only adapter is unusable.
         PfAdapterDescription adapter = hostTestAdapter(kPfFormatX8R8G8B8);
         adapter.halTextureR5G6B5 = false;
         g_pfHeadless.adapters = {adapter};
       },
       "Could not find any display Kalmo can use."},
      {"no device",
       [] {
         g_pfHeadless.adapters = {hostTestAdapter()};
         g_pfHeadless.failDeviceCreate = true;
       },
       "Unable to set up drawing in the window.\nCheck the display driver and its video card support."},
      {"32-bit window whose textures cannot be created",
       [] {
         // This adapter claims textures and so passes the selection. The failure comes only when
         // the textures are created, by which time a device exists and has to be released again.
         g_pfHeadless.adapters = {hostTestAdapter(kPfFormatX8R8G8B8)};
         g_pfHeadless.failDefaultPoolTextures = true;
         g_pfHeadless.failSystemPoolTextures = true;
       },
       "The display cannot show 16-bit (R5G6B5) pictures.\nPlease use full screen or a 16-bit desktop."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pfHeadlessReset();
    // Must follow pfHeadlessReset(), which would wipe the faults set here.
    c.arrange();
    EXPECT_FALSE(d3dInit(window));
    EXPECT_EQ(g_d3dDevice, nullptr);
    EXPECT_EQ(g_pfHeadless.device, nullptr);  // a created device was released again
    ASSERT_EQ(g_pfHeadless.messages.size(), 1u);
    EXPECT_EQ(g_pfHeadless.messages[0].caption, "Graphics Error");
    EXPECT_EQ(g_pfHeadless.messages[0].text, c.text);
    EXPECT_EQ(g_pfHeadless.messages[0].window, window);
  }
  // Codes without a text give an empty string, never null: EXPECT_STREQ would fail on a null
  // pointer.
  EXPECT_STREQ(d3dErrorText(104), "");
  EXPECT_STREQ(d3dErrorText(0), "");
}

TEST_F(DisplayTest, PresentParametersWindowedAndFullscreen) {
  g_pfHeadless.adapters = {hostTestAdapter()};
  ASSERT_TRUE(d3dInit(window));
  EXPECT_TRUE(g_presentParams.windowed);
  // In a window the size is left at 0 and the back buffer takes that of the client area.
  EXPECT_EQ(g_presentParams.backBufferWidth, 0u);
  EXPECT_EQ(g_presentParams.backBufferFormat, kPfFormatR5G6B5);
  EXPECT_FALSE(g_presentParams.swapFlip);
  EXPECT_EQ(g_presentParams.deviceWindow, nullptr);
  EXPECT_TRUE(g_presentParams.lockableBackBuffer);
  // The adapter list stays in g_pfHeadless, so the second set-up sees the same hardware and only
  // the options differ.
  d3dShutdown();

  bFullscreen = 1;
  VideoRefresh = 85;  // not listed: the first listed rate is used and kept
  ASSERT_TRUE(d3dInit(window));
  EXPECT_FALSE(g_presentParams.windowed);
  EXPECT_EQ(g_presentParams.backBufferWidth, 800u);
  EXPECT_EQ(g_presentParams.backBufferHeight, 600u);
  EXPECT_TRUE(g_presentParams.swapFlip);
  EXPECT_EQ(g_presentParams.deviceWindow, window);
  EXPECT_EQ(g_presentParams.refreshRate, 60u);
  EXPECT_EQ(VideoRefresh, 60);
  EXPECT_TRUE(g_presentParams.presentIntervalOne);
}

TEST_F(DisplayTest, SetUpClearsBothBuffers) {
  g_pfHeadless.adapters = {hostTestAdapter()};
  ASSERT_TRUE(d3dInit(window));
  // Each successful present flips the parity, so the two clearing presents bring it back to 0.
  ASSERT_EQ(g_pfHeadless.presented.size(), 2u);
  EXPECT_EQ(g_presentParity, 0);
}

TEST_F(DisplayTest, CpuRendererFrameIsCentredInEachMode) {
  struct Case {
    bool fullscreen;
    uint32_t modeWidth;
    uint32_t modeHeight;
    uint32_t left;
    uint32_t top;
  };
  // The offsets are half the spare room: (1024 - 800) / 2 = 112 and (768 - 600) / 2 = 84.
  const Case cases[] = {{false, 800, 600, 0, 0}, {true, 800, 600, 0, 0}, {true, 1024, 768, 112, 84}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modeWidth);
    d3dShutdown();
    pfHeadlessReset();
    PfAdapterDescription adapter = hostTestAdapter();
    if (c.modeWidth == 1024) adapter.halFullscreenFormats = adapter.refFullscreenFormats = pfFormatBit(kPfFormatR5G6B5);
    // Without textures the frame must go through the back buffer, where centring applies.
    adapter.halTextureR5G6B5 = false;
    g_pfHeadless.adapters = {adapter};
    if (c.modeWidth == 1024) {
      // Only 1024 x 768 is listed in 16 bits: the second candidate.
      g_pfHeadless.adapters[0].modeCount = 0;
      g_pfHeadless.adapters[0].modes[g_pfHeadless.adapters[0].modeCount++] = {1024, 768, 60, kPfFormatR5G6B5};
    }
    bFullscreen = c.fullscreen ? 1 : 0;
    ASSERT_TRUE(d3dInit(window));
    ASSERT_FALSE(g_bTexturesReady);
    int32_t pitch = 0;
    uint16_t* pixels = d3dLockFrameForWrite(&pitch);
    ASSERT_NE(pixels, nullptr);
    // The pitch is the byte length of a row of the whole mode, 2048 at 1024 wide, not of the
    // 800-pixel area. The pointer already stands at the area's corner, so rows are reached in
    // steps of pitch / 2 pixels.
    EXPECT_EQ(pitch, static_cast<int32_t>(c.modeWidth * 2));
    // The corners of the 800 x 600 area.
    pixels[0] = 0xF800;
    pixels[799] = 0x07E0;
    pixels[599 * (pitch / 2)] = 0x001F;
    pixels[599 * (pitch / 2) + 799] = 0xFFFF;
    d3dShowFrame();
    d3dPresent();
    const PfHeadlessFrame& frame = g_pfHeadless.presented.back();
    ASSERT_EQ(frame.width, c.modeWidth);
    ASSERT_EQ(frame.height, c.modeHeight);
    EXPECT_EQ(presentedPixel(frame, c.left, c.top), 0xF800);
    EXPECT_EQ(presentedPixel(frame, c.left + 799, c.top), 0x07E0);
    EXPECT_EQ(presentedPixel(frame, c.left, c.top + 599), 0x001F);
    EXPECT_EQ(presentedPixel(frame, c.left + 799, c.top + 599), 0xFFFF);
    // Only the centred case has a border; its pixels next to the corner must still be black from
    // the clears at set-up.
    if (c.left > 0) {
      EXPECT_EQ(presentedPixel(frame, c.left - 1, c.top), 0);
      EXPECT_EQ(presentedPixel(frame, c.left, c.top - 1), 0);
    }
  }
}

TEST_F(DisplayTest, BackBufferKeepsItsContentsAndReadsBack) {
  g_pfHeadless.adapters = {hostTestAdapter()};
  ASSERT_TRUE(d3dInit(window));
  int32_t pitch = 0;
  uint16_t* pixels = d3dLockFrameForWrite(&pitch);
  ASSERT_NE(pixels, nullptr);
  pixels[pitch / 2 * 10 + 20] = 0x1234;
  d3dShowFrame();
  d3dPresent();
  const uint16_t* read = d3dLockFrameReadOnly(&pitch);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read[pitch / 2 * 10 + 20], 0x1234);
  // A read-only lock ends here rather than in d3dShowFrame, as there is no new picture to show.
  d3dUnlockFrame();
  EXPECT_EQ(g_lockedBackBuffer, nullptr);
}

TEST_F(DisplayTest, SmallWindowClientAreaGivesNoFrame) {
  PfWindow* small = pfWindowCreate("small", 640, 480);
  g_pfHeadless.adapters = {hostTestAdapter()};
  ASSERT_TRUE(d3dInit(small));
  int32_t pitch = 0;
  // Set-up accepts the window, but 640 x 480 cannot hold the 800 x 600 area, so the lock is
  // refused instead of letting the renderer write past the buffer.
  EXPECT_EQ(d3dLockFrameForWrite(&pitch), nullptr);
  EXPECT_EQ(g_lockedBackBuffer, nullptr);
  // Done here because TearDown runs only after this window is gone, and the device must go first.
  d3dShutdown();
  pfWindowDestroy(small);
}

TEST_F(DisplayTest, FailedLocksGiveNoFrame) {
  g_pfHeadless.adapters = {hostTestAdapter()};
  ASSERT_TRUE(d3dInit(window));
  int32_t pitch = 0;
  g_pfHeadless.failBackBuffer = true;
  EXPECT_EQ(d3dLockFrameForWrite(&pitch), nullptr);
  g_pfHeadless.failBackBuffer = false;
  g_pfHeadless.failSurfaceLock = true;
  EXPECT_EQ(d3dLockFrameForWrite(&pitch), nullptr);
  EXPECT_EQ(g_lockedBackBuffer, nullptr);
  g_pfHeadless.failSurfaceLock = false;
  // Switched after set-up: the renderer is chosen at each lock, and the textures already exist
  // although they were not asked for. The other faults are off, so only the texture lock can fail.
  bUseTexture = 1;
  g_pfHeadless.failTextureLock = true;
  EXPECT_EQ(d3dLockFrameForWrite(&pitch), nullptr);
}

TEST_F(DisplayTest, ThirtyTwoBitWindowForcesTheTextureRenderer) {
  g_pfHeadless.adapters = {hostTestAdapter(kPfFormatX8R8G8B8)};
  bUseTexture = 0;
  ASSERT_TRUE(d3dInit(window));
  EXPECT_TRUE(g_bTexturesReady);
  // The renderer writes 16-bit pixels, which a 32-bit back buffer cannot take directly, so set-up
  // overrules the option.
  EXPECT_EQ(bUseTexture, 1);
}

TEST_F(DisplayTest, TextureRequestedWithoutTexturesFallsBack) {
  PfAdapterDescription adapter = hostTestAdapter();
  adapter.halTextureR5G6B5 = false;
  g_pfHeadless.adapters = {adapter};
  bUseTexture = 1;
  ASSERT_TRUE(d3dInit(window));
  EXPECT_FALSE(g_bTexturesReady);
  // The option is corrected too, so later code does not go on asking for a renderer that is not
  // there.
  EXPECT_EQ(bUseTexture, 0);
}

TEST_F(DisplayTest, TextureFrameHasHalvedPitchAndStretchesOverTheWindow) {
  g_pfHeadless.adapters = {hostTestAdapter()};
  bUseTexture = 1;
  ASSERT_TRUE(d3dInit(window));
  ASSERT_TRUE(g_bTexturesReady);
  EXPECT_EQ(g_textureWidth, 800u);
  EXPECT_EQ(g_textureHeight, 300u);
  EXPECT_EQ(g_uploadTexture, nullptr);  // dynamic textures: no staging pair
  int32_t pitch = 0;
  uint16_t* pixels = d3dLockFrameForWrite(&pitch);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pitch, 800);  // the texture row is 1600 bytes
  // The renderer steps two pitch units per emulated line: texture row r gets colour r.
  for (int32_t row = 0; row < 300; ++row) {
    // The halved pitch equals the row length in 16-bit pixels, so row * pitch is one whole texture
    // row here.
    for (int32_t x = 0; x < 800; ++x) pixels[row * pitch + x] = static_cast<uint16_t>(row);
  }
  d3dShowFrame();
  d3dPresent();
  // The quad covers 800 x 600 pixels, and its texture coordinates are shifted by half a texel at
  // both ends, so the right edge is 800.5 / 800 and not 1.
  EXPECT_FLOAT_EQ(g_screenQuad[0].u, 0.5f / 800);
  EXPECT_FLOAT_EQ(g_screenQuad[3].u, 800.5f / 800);
  EXPECT_FLOAT_EQ(g_screenQuad[0].v, 0.5f / 300);
  EXPECT_FLOAT_EQ(g_screenQuad[3].v, 300.5f / 300);
  EXPECT_FLOAT_EQ(g_screenQuad[3].x, 800);
  EXPECT_FLOAT_EQ(g_screenQuad[3].y, 600);
  const PfHeadlessFrame& frame = g_pfHeadless.presented.back();
  // Point sampling: window line y samples texel line (y + 1) / 2.
  for (uint32_t y : {0u, 1u, 2u, 3u, 4u, 301u, 598u}) {
    EXPECT_EQ(presentedPixel(frame, 400, y), static_cast<uint16_t>((y + 1) / 2)) << y;
  }
}

TEST_F(DisplayTest, TextureSizesTriedInOrder) {
  g_pfHeadless.adapters = {hostTestAdapter()};
  g_pfHeadless.refuseTextureWidth = 800;
  bUseTexture = 1;
  ASSERT_TRUE(d3dInit(window));
  ASSERT_TRUE(g_bTexturesReady);
  EXPECT_EQ(g_textureWidth, 1024u);
  EXPECT_EQ(g_textureHeight, 512u);
  int32_t pitch = 0;
  uint16_t* pixels = d3dLockFrameForWrite(&pitch);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pitch, 1024);  // half the 2048-byte row
  pixels[299 * pitch + 799] = 0xFFFF;  // the last pixel of the area
  d3dShowFrame();
  // Only the filled 800 x 300 corner of the 1024 x 512 texture is stretched over the window, so
  // the edges stop at 800 / 1024 and 300 / 512 plus half a texel.
  EXPECT_FLOAT_EQ(g_screenQuad[3].u, 800.0f / 1024 + 0.5f / 1024);
  EXPECT_FLOAT_EQ(g_screenQuad[3].v, 300.0f / 512 + 0.5f / 512);
  d3dShutdown();

  pfHeadlessReset();
  g_pfHeadless.adapters = {hostTestAdapter()};
  g_pfHeadless.failDefaultPoolTextures = true;
  g_pfHeadless.failSystemPoolTextures = true;
  bUseTexture = 1;
  // A 16-bit desktop can still be drawn by the CPU renderer, so losing both texture pools is no
  // set-up error here.
  ASSERT_TRUE(d3dInit(window));
  EXPECT_FALSE(g_bTexturesReady);
  EXPECT_EQ(bUseTexture, 0);
}

TEST_F(DisplayTest, StagingPathShowsEachFrameOneFrameLate) {
  PfAdapterDescription adapter = hostTestAdapter();
  adapter.halCaps.dynamicTextures = false;
  g_pfHeadless.adapters = {adapter};
  bUseTexture = 1;
  ASSERT_TRUE(d3dInit(window));
  ASSERT_NE(g_uploadTexture, nullptr);
  ASSERT_NE(g_drawTexture, nullptr);
  const uint16_t colours[3] = {0xF800, 0x07E0, 0x001F};
  for (uint16_t colour : colours) {
    int32_t pitch = 0;
    uint16_t* pixels = d3dLockFrameForWrite(&pitch);
    ASSERT_NE(pixels, nullptr);
    for (int32_t row = 0; row < 300; ++row) {
      for (int32_t x = 0; x < 800; ++x) pixels[row * pitch + x] = colour;
    }
    d3dShowFrame();
    d3dPresent();
  }
  // Set-up presented two frames before these three, so the checks count from the end. The second
  // present shows the first colour and the third shows the second; the last colour is still
  // waiting for a further present.
  const size_t count = g_pfHeadless.presented.size();
  EXPECT_EQ(presentedPixel(g_pfHeadless.presented[count - 2], 10, 10), 0xF800);
  EXPECT_EQ(presentedPixel(g_pfHeadless.presented[count - 1], 10, 10), 0x07E0);
}

TEST_F(DisplayTest, StagingPathWithoutASecondDefaultTexture) {
  PfAdapterDescription adapter = hostTestAdapter();
  adapter.halCaps.dynamicTextures = false;
  g_pfHeadless.adapters = {adapter};
  // The upload texture is created but g_drawTexture is not, and set-up must carry on with the one
  // it has.
  g_pfHeadless.defaultPoolTextureLimit = 1;
  bUseTexture = 1;
  ASSERT_TRUE(d3dInit(window));
  ASSERT_NE(g_uploadTexture, nullptr);
  EXPECT_EQ(g_drawTexture, nullptr);
  int32_t pitch = 0;
  uint16_t* pixels = d3dLockFrameForWrite(&pitch);
  ASSERT_NE(pixels, nullptr);
  pixels[0] = 0xFFFF;
  d3dShowFrame();
  d3dPresent();
  EXPECT_EQ(presentedPixel(g_pfHeadless.presented.back(), 0, 0), 0xFFFF);  // shown at once
}

TEST_F(DisplayTest, ThirtyTwoBitFullscreenTexturePicture) {
  PfAdapterDescription adapter = hostTestAdapter();
  adapter.halFullscreenFormats = adapter.refFullscreenFormats = pfFormatBit(kPfFormatX8R8G8B8);
  g_pfHeadless.adapters = {adapter};
  bFullscreen = 1;
  ASSERT_TRUE(d3dInit(window));
  EXPECT_EQ(bUseTexture, 1);
  int32_t pitch = 0;
  uint16_t* pixels = d3dLockFrameForWrite(&pitch);
  ASSERT_NE(pixels, nullptr);
  pixels[0] = 0xF800;
  d3dShowFrame();
  d3dPresent();
  // Red at its 5-bit maximum of 31 widens to the 8-bit maximum of 255. The mask drops the unused
  // top byte, which has no defined value.
  EXPECT_EQ(presentedPixel32(g_pfHeadless.presented.back(), 0, 0) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(DisplayTest, PresentParityAndFailedPresents) {
  g_pfHeadless.adapters = {hostTestAdapter()};
  ASSERT_TRUE(d3dInit(window));
  d3dPresent();
  EXPECT_EQ(g_presentParity, 1);
  g_pfHeadless.presentFailures = 1;
  d3dPresent();
  // A failed present swaps nothing, so the parity must stay in step with the buffers and not with
  // the calls.
  EXPECT_EQ(g_presentParity, 1);
  d3dFlipToFirstBuffer();
  EXPECT_EQ(g_presentParity, 0);
  d3dFlipToFirstBuffer();
  EXPECT_EQ(g_presentParity, 0);
  // A device whose presents keep failing does not hold the flip for good.
  d3dPresent();
  g_pfHeadless.presentFailures = 1000;
  d3dFlipToFirstBuffer();
  EXPECT_EQ(g_presentParity, 1);
  // The failure count drops by one for each attempt, so more than 990 left of 1000 means that the
  // flip gave up after fewer than ten.
  EXPECT_GT(g_pfHeadless.presentFailures, 990);
}

TEST_F(DisplayTest, VerticalBlankWaits) {
  struct Case {
    const char* name;
    bool fullscreen;
    int32_t forceVblSync;
    int32_t frameSkip;
    uint32_t period;
    bool failRaster;
    uint32_t minimumMs;
    uint32_t maximumMs;
    bool queries;
    bool noVBlank = false;
  };
  // Three blanks from a point between two of them span at least two whole periods, 40 ms, and at
  // most three periods plus a millisecond, 61. With period 0 no blank ever comes and the wait must
  // end on its own after about 100 ms. A failing raster query ends it after 1 ms.
  const Case cases[] = {
      {"three blanks", true, 1, 3, 20, false, 40, 61, true},
      {"a display without a vertical blank: no waits", true, 1, 3, 20, false, 0, 0, false, true},
      {"frame skip 1", true, 1, 1, 20, false, 0, 0, false},
      {"no sync", true, 0, 3, 20, false, 0, 0, false},
      {"windowed", false, 1, 3, 20, false, 0, 0, false},
      {"never in the blank: bounded", true, 1, 3, 0, false, 100, 103, true},
      {"raster status fails", true, 1, 3, 20, true, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d3dShutdown();
    pfHeadlessReset();
    g_pfHeadless.adapters = {hostTestAdapter()};
    bFullscreen = c.fullscreen ? 1 : 0;
    ForceVBLSync = c.forceVblSync;
    FrameSkip = c.frameSkip;
    ASSERT_TRUE(d3dInit(window));
    // Set only after d3dInit, whose own presents would otherwise wait under these faults; the
    // clock and the query counter are rewound below for the same reason.
    g_pfHeadless.vblankPeriodMs = c.period;
    g_pfHeadless.failRasterStatus = c.failRaster;
    g_pfHeadless.noVBlank = c.noVBlank;
    EXPECT_EQ(d3dHasVBlank(), !c.noVBlank);
    g_pfHeadless.clockMs = 5;  // outside a blank
    g_pfHeadless.rasterQueries = 0;
    d3dPresent();
    const uint32_t waited = g_pfHeadless.clockMs - 5;
    EXPECT_GE(waited, c.minimumMs);
    EXPECT_LE(waited, c.maximumMs);
    EXPECT_EQ(g_pfHeadless.rasterQueries > 0, c.queries);
  }
}

TEST_F(DisplayTest, ClearScreenBlanksTheBackBuffer) {
  g_pfHeadless.adapters = {hostTestAdapter()};
  ASSERT_TRUE(d3dInit(window));
  int32_t pitch = 0;
  uint16_t* pixels = d3dLockFrameForWrite(&pitch);
  ASSERT_NE(pixels, nullptr);
  pixels[0] = 0xFFFF;
  // Shown but not presented, so the white pixel sits in the back buffer alone and d3dClearScreen
  // has to remove it.
  d3dShowFrame();
  const size_t before = g_pfHeadless.presented.size();
  d3dClearScreen(false);
  ASSERT_EQ(g_pfHeadless.presented.size(), before + 1);
  EXPECT_EQ(presentedPixel(g_pfHeadless.presented.back(), 0, 0), 0);
  d3dClearScreen(true);
  // One present for the call with false and two for the call with true, which reaches both
  // buffers.
  EXPECT_EQ(g_pfHeadless.presented.size(), before + 3);
}

TEST_F(DisplayTest, ResetReleasesAndRecreatesTheTextures) {
  g_pfHeadless.adapters = {hostTestAdapter()};
  bUseTexture = 1;
  ASSERT_TRUE(d3dInit(window));
  ASSERT_TRUE(g_bTexturesReady);
  // The device refuses a reset while its default-pool textures exist.
  EXPECT_FALSE(pfDeviceReset(g_d3dDevice, g_presentParams));
  g_pfHeadless.cooperativeLevel = kPfDeviceNotReset;
  d3dResetDevice();
  // The refused reset above does not count; d3dResetDevice succeeds because it releases the
  // textures first.
  EXPECT_EQ(g_pfHeadless.resets, 1u);
  EXPECT_EQ(pfDeviceCooperativeLevel(g_d3dDevice), kPfOk);
  EXPECT_TRUE(g_bTexturesReady);
  int32_t pitch = 0;
  EXPECT_NE(d3dLockFrameForWrite(&pitch), nullptr);
  // Ends the texture lock before the next reset releases the texture.
  d3dShowFrame();

  g_pfHeadless.failReset = true;
  d3dResetDevice();
  // The textures were released before the reset was tried, and after a failed one they are not
  // created again.
  EXPECT_FALSE(g_bTexturesReady);
  EXPECT_EQ(g_screenTexture, nullptr);
  // Without textures the frame goes to the back buffer.
  EXPECT_NE(d3dLockFrameForWrite(&pitch), nullptr);
  d3dUnlockFrame();
}

}  // namespace
