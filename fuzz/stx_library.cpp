// Fuzz target: an arbitrary file handed to our STX library as an image, then read the way an
// operating system does on both sides of the first tracks (RESTORE, SEEK, READ SECTOR with the
// multiple flag, READ ADDRESS, READ TRACK), with time run until each command's interrupt, and a
// state saved and loaded back in the middle of a read. The file lives in a buffer of its own that
// is freed after the eject, so the library reading it past the eject, or outside it, is caught.
#include <cstdint>
#include <vector>

#include "stx_fuzz_host.h"

using namespace stxfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = setUpLibrary();
  (void)ready;
  auto* file = new std::vector<uint8_t>(data, data + size);
  g_library->reset(kPastiHardwareReset);
  g_clock = 0;
  PastiImageRequest request{2, 3, ".stx", file->data(), static_cast<uint32_t>(size), static_cast<uint32_t>(size),
                            {0, 0, 0, 0, 0}};
  if (g_library->image(0, kPastiInsert, 1, 0, &request) != 0) {
    for (uint32_t side = 0; side < 2; ++side) {
      g_library->portA(side == 0 ? 0x05 : 0x04, g_clock);
      command(0x0B);  // RESTORE without spin-up
      for (uint32_t track = 0; track < 3; ++track) {
        setRegister(0x86, track);
        command(0x1F);  // SEEK with verify
        io(kPastiRegisterWrite, 0xFF8606, 0x190);
        setRegister(0x90, 4);
        setRegister(0x84, 1);
        command(0x98);  // READ SECTOR, multiple
        command(0xC8);  // READ ADDRESS
        setRegister(0x90, 13);
        command(0xE8);  // READ TRACK
      }
    }
    // A snapshot taken while a sector and then a track stream in, loaded back at once: the load
    // rebuilds the running transfer from this disk.
    for (uint32_t value : {0x98u, 0xE8u}) {
      setRegister(0x80, value);
      g_clock += 250000;
      io(kPastiUpdate, 0, 0);
      saveAndLoadState();
      runUntilInterrupt();
      io(kPastiRegisterRead, 0xFF8604, 0);
    }
  }
  PastiImageRequest eject{2, 3, ".stx", nullptr, 0, 0, {0, 0, 0, 0, 0}};
  g_library->image(0, kPastiEject, 1, 0, &eject);
  delete file;
  command(0x88);  // a read with no disk
  return 0;
}
