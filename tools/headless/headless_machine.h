// The start-up's machine part for programs without a window (the headless runner and the
// benchmarks): memory block, region lists, opcode table, RAM size, machine type, keyboard
// processor, TOS image, cartridge, empty frame logs and the cold reset.
#pragma once

#include <cstdint>
#include <string>

struct HeadlessMachineConfig {
  std::string romPath;
  std::string cartridgePath;  // empty: the cartridge area holds 0xFF bytes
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
// Frees the memory block.
void headlessStopMachine();
