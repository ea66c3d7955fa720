// Fuzz target: an arbitrary state block (as a snapshot file carries it) handed to our STX
// library with a plain disk inserted, then time run and the disk read as an operating system
// does. Whatever the block holds, the library must stay inside its disk and its buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/stx/pasti_api.h"
#include "platform/stx/stx_library.h"

namespace {

uint32_t g_irq = 0;
uint32_t g_clock = 0;
const PastiFunctionTable* g_library = nullptr;
std::vector<uint8_t> g_disk;

uint32_t dmaTransfer(PastiDmaRequest* request) {
  if (request->byteCount > 16 || request->stAddress > 0xFFFFFF) std::abort();
  uint32_t sum = 0;
  for (uint32_t i = 0; i < request->byteCount; ++i) sum += request->bytes[i];
  return sum == 0xFFFFFFFF ? 0 : 1;
}
void motorChanged(uint32_t) {}
void irqChanged(uint32_t asserted) { g_irq = asserted; }
void idle(uint32_t) {}

const PastiCallbackTable kCallbacks = {dmaTransfer, motorChanged, irqChanged, nullptr, idle, idle, nullptr};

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

void io(uint32_t mode, uint32_t address, uint32_t data) {
  PastiIoRequest request{address, data, 0, g_clock, 0, 0};
  g_library->io(mode, &request);
  g_irq = request.irqLine;
}

void runUntilInterrupt() {
  for (int step = 0; step < 1200 && g_irq == 0; ++step) {
    g_clock += 20000;
    io(kPastiUpdate, 0, 0);
  }
}

bool setUp() {
  static PastiInitBlock block{sizeof(PastiInitBlock), kPastiInterfaceVersion, kPastiCallerKind, &kCallbacks, 1, 0,
                              nullptr};
  if (pastiInit(&block) == 0) std::abort();
  g_library = block.functions;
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
  io(kPastiRegisterWrite, 0xFF8606, 0x84);
  io(kPastiRegisterWrite, 0xFF8604, 3);
  io(kPastiRegisterWrite, 0xFF8606, 0x80);
  io(kPastiRegisterWrite, 0xFF8604, 0x98);  // READ SECTOR, multiple
  g_irq = 0;
  runUntilInterrupt();
  PastiStatusBlock status{};
  g_library->status(&status);
  // A save of what was loaded must load again.
  PastiStateBlock query{nullptr, 0, g_clock};
  g_library->saveState(&query);
  std::vector<uint8_t> saved(query.size);
  PastiStateBlock again{saved.data(), query.size, g_clock};
  if (g_library->saveState(&again) == 0 || g_library->loadState(&again) == 0) std::abort();
  return 0;
}
