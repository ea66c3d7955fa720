// Fuzz target: an arbitrary file as a ROM list entry (classified by its first bytes), as a
// cartridge and as a TOS image: the list's kind must be the classification of the file's first
// bytes (a TOS image cut short is not listed), a loaded file must appear byte for byte at its 68000 addresses, and a loaded TOS image
// must be reachable at the base address its header names.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "frontend/rom_list.h"
#include "fuzz_scratch.h"
#include "machine/machine.h"

namespace {

void setUpMemory() {
  static bool done = false;
  if (done) return;
  done = true;
  g_emuMemory = static_cast<uint8_t*>(std::calloc(kEmuMemorySize, 1));
  if (g_emuMemory == nullptr) std::abort();
  memoryInitRegionLists();
  memorySetRamSize(2);
}

// The 68000 byte at offset of an area in the host word layout.
uint8_t areaByte(const uint8_t* area, size_t offset) { return area[offset ^ 1]; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpMemory();
  const std::string path = fuzzscratch::folder() + "/rom.img";
  fuzzscratch::writeFile(path, data, size);

  RomAddStatus status = RomAddAdded;
  const int32_t id = romListAddChecked(path.c_str(), &status);
  const RomKind kind = romClassify(data, static_cast<uint32_t>(std::min<size_t>(size, kRomHeaderSize)));
  // A TOS image is listed only when it could run (not cut short), as the loader decides.
  uint8_t header[kRomHeaderSize] = {};
  std::memcpy(header, data, std::min<size_t>(size, kRomHeaderSize));
  const bool listable = kind != RomKindNone &&
                        (kind != RomKindTos || memoryTosLayoutFault(header, static_cast<uint32_t>(size)) == nullptr);
  if ((id >= 0) != listable || (id >= 0 && romListGetKind(id) != kind)) std::abort();
  if (id >= 0 && std::memcmp(romListGetHeader(id), data, std::min<size_t>(size, kRomHeaderSize)) != 0) std::abort();
  romListClear();

  const int32_t cartridge = loadSwappedFile(path.c_str(), g_cartridgeBase, kCartridgeAreaSize);
  if (size > kCartridgeAreaSize ? cartridge != kLoadTooLarge : cartridge != static_cast<int32_t>(size)) std::abort();
  for (size_t i = 0; cartridge > 0 && i < size; ++i) {
    if (areaByte(g_cartridgeBase, i) != data[i]) std::abort();
  }

  char reason[512];
  const int32_t tos = memoryLoadTosImage(path.c_str(), reason, sizeof reason);
  if (tos > 0) {
    const uint32_t base = (uint32_t{data[8]} << 24) | (uint32_t{data[9]} << 16) | (uint32_t{data[10]} << 8) | data[11];
    if (g_romStart != base || static_cast<size_t>(tos) != size) std::abort();
    // The first and the last whole word of the image (a word read needs both its bytes inside).
    const uint32_t lastWord = base + static_cast<uint32_t>(size & ~size_t{1}) - 2;
    const uint32_t expected = (uint32_t{data[lastWord - base]} << 8) | data[lastWord - base + 1];
    // RAM comes first in the map: an image based inside it is loaded but hidden there.
    if (base >= g_ramSize && size >= 2 &&
        ((cpuDebugReadWord(base) >> 8) != data[0] || cpuDebugReadWord(lastWord) != expected)) {
      std::abort();
    }
    memoryMoveRom(kRomDefaultStart, kRomAreaSize);  // the next input starts from the usual map
  } else if (reason[0] == '\0') {
    std::abort();  // every refusal names its reason
  }
  return 0;
}
