// The start-up's machine part for programs without a window.
#include "tools/headless/headless_machine.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu/cpu.h"
#include "floppy/disk.h"
#include "platform/host_file.h"
#include "frontend/config.h"
#include "frontend/rom_list.h"
#include "host/display.h"
#include "keyboard/hd6301.h"
#include "machine/machine.h"
#include "machine/mfp.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "sound/dma_sound.h"
#include "sound/ym_page.h"
#include "video/frame_bmp.h"
#include "video/shifter.h"

namespace {

PfWindow* s_window = nullptr;

}  // namespace

HeadlessStart headlessStartMachine(const HeadlessMachineConfig& config, std::string& error) {
  if (g_emuMemory == nullptr) g_emuMemory = static_cast<uint8_t*>(std::malloc(kEmuMemorySize));
  if (g_emuMemory == nullptr) {
    error = "cannot allocate the emulated memory";
    return HeadlessStart::BadInput;
  }
  memoryInitRegionLists();
  cpuBuildOpcodeTable();
  memorySetRamSize(config.ramSizeIndex);
  RAMSize = static_cast<int32_t>(config.ramSizeIndex);
  machineRegisterSnapshotChunks();
  g_machineType = config.machineType;
  if (!ikbdInit()) {
    error = "cannot start the keyboard processor";
    return HeadlessStart::BadInput;
  }
  // Drive A is filled before the TOS image is loaded and the machine reset, as at start-up.
  if (!config.diskPath.empty() && !diskInsert(g_driveA, config.diskPath.c_str())) {
    error = "cannot insert disk image " + config.diskPath + ": " + diskLastError();
    return HeadlessStart::BadInput;
  }
  char text[512];
  if (memoryLoadTosImage(config.romPath.c_str(), text, sizeof text) <= 0) {
    error = text;
    return HeadlessStart::BadInput;
  }
  // The TOS path as the start-up's loader records it: snapshots name their TOS by it.
  g_bTosLoaded = config.romPath.size() < kTosPathSize ? 1 : 0;
  std::snprintf(g_tosPath, sizeof g_tosPath, "%s", g_bTosLoaded != 0 ? config.romPath.c_str() : "");
  // The cartridge area reads 0xFF wherever no cartridge byte is loaded.
  std::memset(g_cartridgeBase, 0xFF, kCartridgeAreaSize);
  if (!config.cartridgePath.empty()) {
    HostFileStatus status = HostFileOk;
    const int32_t size =
        loadSwappedFile(config.cartridgePath.c_str(), g_cartridgeBase, kCartridgeAreaSize, &status);
    if (size <= 0) {
      error = loadSwappedFileError(size, status, "cartridge", config.cartridgePath.c_str(), kCartridgeAreaSize, "cartridge area");
      return HeadlessStart::BadInput;
    }
  }
  // The display start-up resets the line windows; the frame logs start empty.
  videoResetLineWindows();
  g_videoCounter = g_videoBase;
  videoRestartEventLog();
  ymQueueRestart();
  dmaSoundReset();
  if (!machineReset(true)) {
    error = "the CPU cannot start: " + cpuFailureText(kCpuResultHalted);
    return HeadlessStart::CpuFailure;
  }
  return HeadlessStart::Ready;
}

void headlessStopMachine() {
  diskEject(g_driveA);
  std::free(g_emuMemory);
  g_emuMemory = nullptr;
}

uint32_t headlessRunFrame(uint32_t (*execute)(int32_t cycles)) {
  if (g_bMachineStopped) return kCpuResultHalted;
  int32_t cycles = schedNextEvent();
  while (cycles != kSchedFrameDone) {
    if (cycles != 0) {
      const uint32_t result = execute(cycles);
      if (result != kCpuResultNormal) return result;
    }
    mfpUpdateTimers(g_cpu.Odometer);
    cycles = schedNextEvent();
  }
  return kCpuResultNormal;
}

bool headlessStartDisplay(std::string& error) {
  pfHeadlessReset();
  PfAdapterDescription adapter = {};
  std::snprintf(adapter.identifier.description, sizeof adapter.identifier.description, "%s", "Headless display");
  adapter.desktop = {800, 600, 60, kPfFormatR5G6B5};
  adapter.modes[0] = adapter.desktop;
  adapter.modeCount = 1;
  adapter.halWindowedFormats = pfFormatBit(kPfFormatR5G6B5);
  g_pfHeadless.adapters.push_back(adapter);
  // The runner reads the frame from the host frame itself; copies of every present would
  // only cost time.
  g_pfHeadless.keepPresentedFrames = false;
  // A window's back buffer drawn by the CPU renderer: no texture, no full screen, no waits.
  bFullscreen = 0;
  bUseTexture = 0;
  ForceVBLSync = 0;
  VideoAdapter = 0;
  s_window = pfWindowCreate("kalmo-headless", 800, 600);
  if (s_window == nullptr || !d3dInit(s_window)) {
    error = "cannot set up the headless display";
    if (!g_pfHeadless.messages.empty()) error += ": " + g_pfHeadless.messages.back().text;
    headlessStopDisplay();
    return false;
  }
  headlessFrameShown();
  return true;
}

void headlessFrameShown() { g_pfHeadless.presented.clear(); }

bool headlessWriteShot(const char* path, std::string* reason) {
  int32_t pitch = 0;
  const uint16_t* pixels = d3dLockFrameReadOnly(&pitch);
  if (pixels == nullptr) {
    if (reason != nullptr) *reason = "no frame was shown";
    return false;
  }
  // Two reported pitches are one emulated line further.
  const bool written = videoWriteBmp(path, pixels, kHeadlessFrameWidth, kHeadlessFrameLines, 2 * pitch, reason);
  d3dUnlockFrame();
  return written;
}

void headlessStopDisplay() {
  d3dShutdown();
  pfWindowDestroy(s_window);
  s_window = nullptr;
}
