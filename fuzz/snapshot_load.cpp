// Fuzz target: an arbitrary file loaded as a snapshot into a running machine. A refused file
// must leave the machine exactly as it was (its whole saved state compares equal); an accepted
// one is followed by a frame of emulation on an ST, and the machine is then put back for the
// next input. The same file as a slot is then read for its thumbnail alone, as the record page
// does beside every slot.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cpu/cpu.h"
#include "frontend/config.h"
#include "frontend/rom_list.h"
#include "fuzz_scratch.h"
#include "keyboard/hd6301.h"
#include "machine/machine.h"
#include "snapshot/data_folder.h"
#include "snapshot/snapshot_stream.h"

namespace {

std::vector<uint8_t> s_baseline;
std::vector<uint8_t> s_rom;

void setUpMachine() {
  g_emuMemory = static_cast<uint8_t*>(std::calloc(kEmuMemorySize, 1));
  if (g_emuMemory == nullptr) std::abort();
  memoryInitRegionLists();
  cpuBuildOpcodeTable();
  // 512 KB keeps each saved state small; the RAM chunk stores the configured size.
  RAMSize = 0;
  memorySetRamSize(0);
  if (!ikbdInit()) std::abort();
  // A ROM that loops at its reset PC: the reset vector words at 0xFC0000, BRA.S * at 0xFC0008.
  const uint16_t rom[5] = {0x0000, 0x1000, 0x00FC, 0x0008, 0x60FE};
  std::memcpy(g_romBase, rom, sizeof rom);
  memoryMoveRom(kRomDefaultStart, kRomAreaSize);
  machineReset(true);
  machineRegisterSnapshotChunks();
  s_rom.assign(g_romBase, g_romBase + kRomAreaSize);
  if (!snapshotSaveToBytes(s_baseline)) std::abort();
  dataFolderSet(fuzzscratch::folder().c_str());
  dataFolderPath("MemoryShot/", true);
}

// The thumbnail walk takes the chunks as they come, without the checks of a whole load.
void loadPreview(const std::vector<uint8_t>& file) {
  fuzzscratch::writeFile(snapshotSlotPath(0), file.data(), file.size());
  snapshotLoadPreview(0);
}

// An accepted snapshot may have named a TOS image on this system: the test ROM comes back first.
void restoreMachine() {
  std::memcpy(g_romBase, s_rom.data(), s_rom.size());
  memoryMoveRom(kRomDefaultStart, kRomAreaSize);
  g_bTosLoaded = 0;
  g_tosPath[0] = 0;
  if (!snapshotLoadFromBytes(s_baseline)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_emuMemory == nullptr) setUpMachine();
  const std::vector<uint8_t> file(data, data + size);
  if (snapshotLoadFromBytes(file)) {
    // On an ST the restored machine runs a frame (an STE's Blitter could be handed a block of
    // four billion words by the fuzzed program, which is no fault of the loader).
    if (g_machineType == 0) machineRunFrame();
    restoreMachine();
    loadPreview(file);
    return 0;
  }
  std::vector<uint8_t> after;
  if (!snapshotSaveToBytes(after) || after != s_baseline) std::abort();  // a refused file changed the machine
  loadPreview(file);
  return 0;
}
