// The start-up's machine part for programs without a window.
#include "tools/headless/headless_machine.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu/cpu.h"
#include "keyboard/hd6301.h"
#include "machine/machine.h"
#include "sound/dma_sound.h"
#include "sound/ym_page.h"
#include "video/shifter.h"

HeadlessStart headlessStartMachine(const HeadlessMachineConfig& config, std::string& error) {
  if (g_emuMemory == nullptr) g_emuMemory = static_cast<uint8_t*>(std::malloc(kEmuMemorySize));
  if (g_emuMemory == nullptr) {
    error = "cannot allocate the emulated memory";
    return HeadlessStart::BadInput;
  }
  memoryInitRegionLists();
  cpuBuildOpcodeTable();
  memorySetRamSize(config.ramSizeIndex);
  g_machineType = config.machineType;
  if (!ikbdInit()) {
    error = "cannot start the keyboard processor";
    return HeadlessStart::BadInput;
  }
  char text[512];
  if (memoryLoadTosImage(config.romPath.c_str(), text, sizeof text) <= 0) {
    error = text;
    return HeadlessStart::BadInput;
  }
  // The cartridge area reads 0xFF wherever no cartridge byte is loaded.
  std::memset(g_cartridgeBase, 0xFF, kCartridgeAreaSize);
  if (!config.cartridgePath.empty()) {
    const int32_t size = loadSwappedFile(config.cartridgePath.c_str(), g_cartridgeBase, kCartridgeAreaSize);
    if (size == kLoadTooLarge) {
      error = "cartridge " + config.cartridgePath + " is larger than the 128 KB cartridge area";
      return HeadlessStart::BadInput;
    }
    if (size <= 0) {
      error = "cannot read cartridge " + config.cartridgePath;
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
    std::snprintf(text, sizeof text, "the CPU cannot start from the ROM's reset vector (PC 0x%08" PRIX32 ")", g_cpu.PC);
    error = text;
    return HeadlessStart::CpuFailure;
  }
  return HeadlessStart::Ready;
}

void headlessStopMachine() {
  std::free(g_emuMemory);
  g_emuMemory = nullptr;
}
