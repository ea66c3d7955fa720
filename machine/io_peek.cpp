// Side-effect-free reads of the I/O area for the debugger's display. A real bus read of some
// registers changes the chip: reading an ACIA's receive data register takes the byte and drops
// its interrupt line, reading an MFP timer's data register first brings the timer up to the
// cycle of the access. The debugger looks at these registers on every redraw, so it reads their
// images instead; the pages whose reads change nothing go through their ordinary handlers.
#include "floppy/pasti.h"
#include "keyboard/acia.h"
#include "machine/machine.h"
#include "machine/mfp.h"

namespace {


// MFP page: every register image at its odd address; a timer data register shows the counter
// as of the timer's last update (the timer is not brought up to date for a look).
uint32_t peekMfp(uint32_t address) {
  const uint32_t offset = (address + 1) & 0xFF;
  if (offset == kMfpGpip) return 0xFF00 | g_mfpRegs[kMfpGpip] | 0x80;
  if (offset >= kMfpTadr && offset <= kMfpTddr && ((offset - kMfpTadr) & 1) == 0) {
    const MfpTimer& timer = g_mfpTimers[(offset - kMfpTadr) / 2];
    return 0xFF00 | (static_cast<uint32_t>(timer.counter) & 0xFF);
  }
  if (offset >= 0x03 && offset <= 0x2F) return 0xFF00 | g_mfpRegs[offset];
  return 0xFFFF;
}

// ACIA page: the register a byte read at this even address would give, in the high byte; the
// keyboard processor is not run and a receive data register keeps its byte and its interrupt.
uint32_t peekAcia(uint32_t address) {
  switch (address & 0xFF) {
    case 0x00: return (static_cast<uint32_t>(g_kbdAcia.status) << 8) | 0xFF;
    case 0x02: return (static_cast<uint32_t>(g_kbdAcia.receiveData) << 8) | 0xFF;
    case 0x04: return (static_cast<uint32_t>(g_midiAcia.status) << 8) | 0xFF;
    case 0x06: return (static_cast<uint32_t>(g_midiAcia.receiveData) << 8) | 0xFF;
    default: return 0xFFFF;
  }
}

}  // namespace

uint32_t ioPeekWord(uint32_t address, const MemoryRegion* region, uint32_t cycleTime) {
  if (address < kIoAreaStart) return region->handler.read(address, region, cycleTime);
  switch (0xFF00 | (address >> 8)) {
    case 0xFFFA: return peekMfp(address);
    case 0xFFFC: return peekAcia(address);
    case 0xFF86:
      // An STX image's registers belong to the outside library, whose reads may act.
      if (fdcDriveAHoldsStx()) return 0xFFFF;
      return ioReadWord(address, region, cycleTime);
    default: return ioReadWord(address, region, cycleTime);
  }
}
