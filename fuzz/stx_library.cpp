// Fuzz target: an arbitrary file handed to our STX library as an image, then read the way an
// operating system does on both sides of the first tracks (RESTORE, SEEK, READ SECTOR with the
// multiple flag, READ ADDRESS, READ TRACK), with time run until each command's interrupt. The
// file lives in a buffer of its own that is freed after the eject, so the library reading it
// past the eject, or outside it, is caught.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/stx/pasti_api.h"
#include "platform/stx/stx_library.h"

namespace {

uint32_t g_irq = 0;
uint32_t g_clock = 0;
const PastiFunctionTable* g_library = nullptr;

uint32_t dmaTransfer(PastiDmaRequest* request) {
  if (request->byteCount > 16 || request->stAddress > 0xFFFFFF) std::abort();
  // Every byte is read, so that a transfer from outside the file is caught.
  uint32_t sum = 0;
  for (uint32_t i = 0; i < request->byteCount; ++i) sum += request->bytes[i];
  return sum == 0xFFFFFFFF ? 0 : 1;
}
void motorChanged(uint32_t) {}
void irqChanged(uint32_t asserted) { g_irq = asserted; }
void idle(uint32_t) {}

const PastiCallbackTable kCallbacks = {dmaTransfer, motorChanged, irqChanged, nullptr, idle, idle, nullptr};

void io(uint32_t mode, uint32_t address, uint32_t data) {
  PastiIoRequest request{address, data, 0, g_clock, 0, 0};
  g_library->io(mode, &request);
  g_irq = request.irqLine;
}

void command(uint32_t value) {
  io(kPastiRegisterWrite, 0xFF8606, 0x80);
  io(kPastiRegisterWrite, 0xFF8604, value);
  for (int step = 0; step < 1200 && g_irq == 0; ++step) {
    g_clock += 20000;
    io(kPastiUpdate, 0, 0);
  }
  io(kPastiRegisterRead, 0xFF8604, 0);
}

void setRegister(uint32_t mode, uint32_t value) {
  io(kPastiRegisterWrite, 0xFF8606, mode);
  io(kPastiRegisterWrite, 0xFF8604, value);
}

bool setUp() {
  static PastiInitBlock block{sizeof(PastiInitBlock), kPastiInterfaceVersion, kPastiCallerKind, &kCallbacks, 1, 0,
                              nullptr};
  if (pastiInit(&block) == 0) std::abort();
  g_library = block.functions;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = setUp();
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
  }
  PastiImageRequest eject{2, 3, ".stx", nullptr, 0, 0, {0, 0, 0, 0, 0}};
  g_library->image(0, kPastiEject, 1, 0, &eject);
  delete file;
  command(0x88);  // a read with no disk
  return 0;
}
