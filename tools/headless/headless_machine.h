// The start-up's machine part for programs without a window (the headless runner and the
// benchmarks): memory block, region lists, opcode table, RAM size, machine type, keyboard
// processor, drive A image, TOS image, cartridge, empty frame logs and the cold reset. The
// display part sets the host display up over the headless platform, so that frame ends render
// into memory as they do on screen.
#pragma once

#include <cstdint>
#include <string>

struct HeadlessMachineConfig {
  std::string romPath;
  std::string cartridgePath;  // empty: the cartridge area holds 0xFF bytes
  std::string diskPath;       // empty: drive A stays as it is
  uint32_t machineType = 0;   // bit 0: STE
  uint32_t ramSizeIndex = 2;  // 0 512 KB, 1 1 MB, 2 2 MB
};

enum class HeadlessStart {
  Ready,
  BadInput,    // memory, keyboard processor, TOS image or cartridge could not be set up
  CpuFailure,  // the CPU cannot start from the ROM's reset vector
};

// Sets the machine up and cold-resets it; on failure error holds a message.
HeadlessStart headlessStartMachine(const HeadlessMachineConfig& config, std::string& error);
// Ejects drive A's image (writing a modified one back) and frees the memory block.
void headlessStopMachine();

// One whole frame as machineRunFrame runs it, with each CPU slice run by execute (cpuExecute or
// an equivalent that records what it runs).
uint32_t headlessRunFrame(uint32_t (*execute)(int32_t cycles));

// ---------------------------------------------------------------------------------------------
// Display without a window
// ---------------------------------------------------------------------------------------------

// The rendered picture: 800 host pixels by 300 emulated lines.
constexpr int32_t kHeadlessFrameWidth = 800;
constexpr int32_t kHeadlessFrameLines = 300;

// Creates the display device over the headless platform (one 16-bit adapter, a windowed 800 x
// 600 back buffer) with the configuration's renderer mode; false with a message on failure.
// Call before headlessStartMachine, as the start-up does.
bool headlessStartDisplay(std::string& error);
// After each frame: drops the copy of the picture the headless platform keeps for every present.
void headlessFrameShown();
// Writes the last rendered frame as a 24-bit BMP (one row per emulated line); false with the
// reason (when asked), the old file of that name kept.
bool headlessWriteShot(const char* path, std::string* reason = nullptr);
void headlessStopDisplay();
