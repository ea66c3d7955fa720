// Shared set-up of the front-end tests: a scratch working folder, fixture paths, and the machine
// set up over the headless platform as the start-up sets it up.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "frontend/config.h"
#include "frontend/emu_state.h"
#include "frontend/main_window.h"
#include "frontend/osd.h"
#include "frontend/rom_list.h"
#include "frontend/startup.h"
#include "host/host.h"
#include "keyboard/hd6301.h"
#include "machine/machine.h"
#include "platform/headless.h"
#include "sound/dma_sound.h"
#include "sound/ym_page.h"
#include "tests/scratch_folder.h"
#include "video/shifter.h"

inline std::string fixturePath(const char* name) { return std::string(FRONTEND_FIXTURE_DIR) + "/" + name; }

// A fresh folder that is the working directory while the object lives; XDG_CONFIG_HOME points
// into it, so the registry store never touches the user's files.
class ScratchFolder {
 public:
  ScratchFolder() : folder_("kalmo-frontend") {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    setenv("XDG_CONFIG_HOME", folder_.file("xdg").c_str(), 1);
    setenv("XDG_DATA_HOME", folder_.file("xdg-data").c_str(), 1);
  }
  ~ScratchFolder() { std::filesystem::current_path(previous_); }  // then the folder goes
  const std::string& path() const { return folder_.path(); }

 private:
  TestScratchFolder folder_;
  std::filesystem::path previous_;
};

inline void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A test adapter that shows 16-bit pictures in a window.
inline PfAdapterDescription frontendTestAdapter() {
  PfAdapterDescription adapter = {};
  adapter.desktop = {1280, 1024, 60, kPfFormatR5G6B5};
  adapter.modes[adapter.modeCount++] = {800, 600, 60, kPfFormatR5G6B5};
  adapter.modes[adapter.modeCount++] = {1280, 1024, 60, kPfFormatR5G6B5};
  const uint32_t formats = pfFormatBit(kPfFormatR5G6B5) | pfFormatBit(kPfFormatX8R8G8B8);
  adapter.halWindowedFormats = formats;
  adapter.halFullscreenFormats = formats;
  adapter.refWindowedFormats = formats;
  adapter.refFullscreenFormats = formats;
  adapter.halTextureR5G6B5 = true;
  adapter.halCaps = {2048, 2048, true};
  return adapter;
}

// The machine and the host devices as the start-up leaves them, with romPath as the TOS image;
// the run state is none. The test runs in a scratch folder of its own.
class MachineTest : public ::testing::Test {
 protected:
  ScratchFolder folder;
  void startMachine(const std::string& romPath) {
    pfHeadlessReset();
    g_pfHeadless.adapters.push_back(frontendTestAdapter());
    if (g_emuMemory == nullptr) g_emuMemory = static_cast<uint8_t*>(std::malloc(kEmuMemorySize));
    memoryInitRegionLists();
    cpuBuildOpcodeTable();
    memorySetRamSize(2);
    ASSERT_TRUE(ikbdInit());
    tosLoadImage(romPath.c_str());
    ASSERT_EQ(g_bTosLoaded, 1) << g_tosLoadError;
    std::memset(g_cartridgeBase, 0xFF, kCartridgeAreaSize);
    createMainWindow();
    ASSERT_TRUE(d3dInit(g_hwndMain));
    ASSERT_TRUE(inputInit(g_hwndMain));
    ASSERT_TRUE(soundInit(g_hwndMain));
    g_videoCounter = g_videoBase;
    videoRestartEventLog();
    ymQueueRestart();
    dmaSoundReset();
    machineReset(true);
    FullSpeed = 1;  // frames do not wait on the sound ring
    g_bAutorun = 0;
  }
  void TearDown() override {
    emuShutdown();
    g_bAutorun = 0;
    FullSpeed = 0;
  }
  // Key state as the host keyboard reports it at the next poll.
  static void setHostKey(uint32_t code, bool down) { g_pfHeadless.keys[code] = down ? 0x80 : 0; }
  static void pollKeys() { inputPollKeyboard(); }
  static uint32_t ramLong(uint32_t address) {
    uint32_t value = 0;
    for (uint32_t k = 0; k < 4; k += 1) value = (value << 8) | g_ramBase[(address + k) ^ 1];
    return value;
  }
};
