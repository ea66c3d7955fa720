// Fuzz target: an arbitrary state block (as a snapshot file carries it) handed to our STX
// library with a plain disk inserted, then time run and the disk read as an operating system
// does. Whatever the block holds, the library must stay inside its disk and its buffers.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "stx_fuzz_host.h"

namespace {

using namespace stxfuzz;

std::vector<uint8_t> g_disk;

void put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// Two plain tracks of nine sectors on side 0.
std::vector<uint8_t> plainDisk() {
  std::vector<uint8_t> file = {'R', 'S', 'Y', 0, 3, 0, 1, 0, 0, 0, 2, 2, 0, 0, 0, 0};
  for (uint8_t track = 0; track < 2; ++track) {
    const uint32_t size = 16 + 9 * 512;
    put16(file, size & 0xFFFF);
    put16(file, size >> 16);
    put16(file, 0);
    put16(file, 0);
    put16(file, 9);
    put16(file, 0);
    put16(file, 6250);
    file.push_back(track);
    file.push_back(0);
    for (int i = 0; i < 9 * 512; ++i) file.push_back(static_cast<uint8_t>(i * 7 + track));
  }
  return file;
}

bool setUp() {
  setUpLibrary();
  g_disk = plainDisk();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = setUp();
  (void)ready;
  g_library->reset(kPastiHardwareReset);
  PastiImageRequest request{2, 3, ".stx", g_disk.data(), static_cast<uint32_t>(g_disk.size()),
                            static_cast<uint32_t>(g_disk.size()), {0, 0, 0, 0, 0}};
  if (g_library->image(0, kPastiInsert, 1, 0, &request) == 0) std::abort();
  std::vector<uint8_t> block(data, data + size);
  PastiStateBlock state{block.data(), static_cast<uint32_t>(size), 0};
  if (g_library->loadState(&state) != 0) g_clock = state.cycles;
  g_irq = 0;
  runUntilInterrupt();  // whatever command the block left running
  io(kPastiRegisterRead, 0xFF8604, 0);
  setRegister(0x84, 3);
  g_irq = 0;
  command(0x98);  // READ SECTOR, multiple
  PastiStatusBlock status{};
  g_library->status(&status);
  // A save of what was loaded must load again.
  saveAndLoadState();
  return 0;
}
