// What the STX library's fuzz targets share: the host side of the library interface (callbacks
// that check and read every DMA burst, the interrupt line), register access at a running clock,
// and time run until the controller interrupts.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/stx/pasti_api.h"
#include "platform/stx/stx_library.h"

namespace stxfuzz {

inline uint32_t g_irq = 0;
inline uint32_t g_clock = 0;
inline const PastiFunctionTable* g_library = nullptr;

// Every byte of a burst is read, so that a transfer from outside the image is caught.
inline uint32_t dmaTransfer(PastiDmaRequest* request) {
  if (request->byteCount > 16 || request->stAddress > 0xFFFFFF) std::abort();
  uint32_t sum = 0;
  for (uint32_t i = 0; i < request->byteCount; ++i) sum += request->bytes[i];
  return sum == 0xFFFFFFFF ? 0 : 1;
}
inline void motorChanged(uint32_t) {}
inline void irqChanged(uint32_t asserted) { g_irq = asserted; }
inline void idle(uint32_t) {}

inline const PastiCallbackTable kCallbacks = {dmaTransfer, motorChanged, irqChanged, nullptr, idle, idle, nullptr};

// Initialises the library once; its function table goes to g_library.
inline bool setUpLibrary() {
  static PastiInitBlock block{sizeof(PastiInitBlock), kPastiInterfaceVersion, kPastiCallerKind, &kCallbacks, 1, 0,
                              nullptr};
  if (pastiInit(&block) == 0) std::abort();
  g_library = block.functions;
  return true;
}

inline void io(uint32_t mode, uint32_t address, uint32_t data) {
  PastiIoRequest request{address, data, 0, g_clock, 0, 0};
  g_library->io(mode, &request);
  g_irq = request.irqLine;
}

inline void setRegister(uint32_t mode, uint32_t value) {
  io(kPastiRegisterWrite, 0xFF8606, mode);
  io(kPastiRegisterWrite, 0xFF8604, value);
}

// Runs time until the interrupt line is asserted, for at most about 15 revolutions.
inline void runUntilInterrupt() {
  for (int step = 0; step < 1200 && g_irq == 0; ++step) {
    g_clock += 20000;
    io(kPastiUpdate, 0, 0);
  }
}

// The command, its interrupt, then the status read that releases the line.
inline void command(uint32_t value) {
  setRegister(0x80, value);
  runUntilInterrupt();
  io(kPastiRegisterRead, 0xFF8604, 0);
}

// The state saved as a snapshot holds it, then loaded back: both must be taken.
inline void saveAndLoadState() {
  PastiStateBlock query{nullptr, 0, g_clock};
  g_library->saveState(&query);
  std::vector<uint8_t> saved(query.size);
  PastiStateBlock block{saved.data(), query.size, g_clock};
  if (g_library->saveState(&block) == 0 || g_library->loadState(&block) == 0) std::abort();
}

}  // namespace stxfuzz
