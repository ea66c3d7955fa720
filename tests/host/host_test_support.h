// Shared set-up of the host tests: the headless platform at its start state, the host devices
// shut down and the configuration at its defaults.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "frontend/config.h"
#include "host/host.h"
#include "platform/headless.h"

// An adapter that shows 16-bit and 32-bit pictures in a window and in full screen with the
// hardware device, takes R5G6B5 textures up to 2048 x 2048 and lists the four candidate modes
// at 60 and 75 Hz.
inline PfAdapterDescription hostTestAdapter(uint32_t desktopFormat = kPfFormatR5G6B5) {
  PfAdapterDescription adapter = {};
  std::strcpy(adapter.identifier.description, "Test adapter");
  adapter.desktop = {1280, 1024, 60, desktopFormat};
  const uint32_t sizes[2][2] = {{800, 600}, {1024, 768}};
  for (uint32_t format : {kPfFormatR5G6B5, kPfFormatX8R8G8B8}) {
    for (const auto& size : sizes) {
      for (uint32_t rate : {60u, 75u}) adapter.modes[adapter.modeCount++] = {size[0], size[1], rate, format};
    }
  }
  adapter.modes[adapter.modeCount++] = {1280, 1024, 60, desktopFormat};
  const uint32_t both = pfFormatBit(kPfFormatR5G6B5) | pfFormatBit(kPfFormatX8R8G8B8);
  adapter.halWindowedFormats = both;
  adapter.halFullscreenFormats = both;
  adapter.refWindowedFormats = both;
  adapter.refFullscreenFormats = both;
  adapter.halTextureR5G6B5 = true;
  adapter.halCaps = {2048, 2048, true};
  return adapter;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d3dShutdown();
    inputShutdown();
    soundShutdown();
    pfHeadlessReset();
    g_pfHeadless.audioFollowsClock = false;  // the tests move the play cursor themselves
    bFullscreen = 0;
    bForceDesktop = 0;
    bUseTexture = 0;
    bUseTextureFiltering = 0;
    ForceVBLSync = 0;
    FrameSkip = 1;
    VideoAdapter = 0;
    VideoRefresh = 0;
    bUseJoystick = 0;
    bArrowForJoystick = 1;
    bSoundStickyFocus = 0;
    g_presentParity = 0;
    window = pfWindowCreate("test", 800, 600);
  }
  void TearDown() override {
    d3dShutdown();
    inputShutdown();
    soundShutdown();
    pfWindowDestroy(window);
  }
  PfWindow* window = nullptr;
};
