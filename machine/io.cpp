// The I/O area 0xFF8000-0xFFFFFF: 128 pages of 256 bytes, each dispatched to the register
// handlers of the chip that owns it, with the page-level wait states and bus errors.
#include <array>

#include "machine/blitter.h"
#include "machine/machine.h"
#include "machine/mfp.h"
#include "machine/ste_joystick.h"
#include "floppy/fdc.h"
#include "keyboard/acia.h"
#include "sound/dma_sound.h"
#include "sound/ym_page.h"
#include "video/shifter.h"

uint8_t g_mmuConfig = 0;

namespace {

constexpr uint32_t kMfpWaitCycles = 4;

inline uint32_t ioPageIndex(uint32_t address) { return (address & 0x7F00) >> 8; }
inline bool ioIsSte() { return (g_machineType & 1) != 0; }

// Page 0xFF80: memory configuration.
uint32_t mmuReadByte(uint32_t address, const MemoryRegion*, uint32_t) {
  switch (address & 0xFF) {
    case 0x01:  // MEMCONF (R/W)
      return g_mmuConfig;
    default:
      return 0xFF;
  }
}

uint32_t mmuReadWord(uint32_t address, const MemoryRegion*, uint32_t) {
  switch (address & 0xFE) {
    case 0x00:  // MEMCONF (R/W), low byte of the word
      return 0xFF00 | g_mmuConfig;
    default:
      return 0xFFFF;
  }
}

void mmuWriteByte(uint32_t address, uint32_t value, const MemoryRegion*, uint32_t) {
  switch (address & 0xFF) {
    case 0x01:  // MEMCONF (R/W): stored, no effect on the map
      g_mmuConfig = static_cast<uint8_t>(value);
      break;
    default:
      break;
  }
}

void mmuWriteWord(uint32_t address, uint32_t value, const MemoryRegion*, uint32_t) {
  switch (address & 0xFE) {
    case 0x00:  // MEMCONF (R/W), low byte of the word
      g_mmuConfig = static_cast<uint8_t>(value);
      break;
    default:
      break;
  }
}

// Pages whose chip decodes only the low part of the page: the offsets from Limit on select
// nothing, so the bus times out and the CPU takes a bus error, read or write. The OS probes the
// later models' chips there (the Falcon's video registers from 0xFF8282, the clock chip of the
// TT and the Falcon at 0xFF8961, the Mega ST's clock chip from 0xFFFC21) and takes the bus error
// as their absence.
template <uint32_t Limit, MemoryReadHandler Read>
uint32_t ioReadBelow(uint32_t address, const MemoryRegion* region, uint32_t cycleTime) {
  if ((address & 0xFF) >= Limit) return ioReadUnmappedPage(address, region, cycleTime);
  return Read(address, region, cycleTime);
}
template <uint32_t Limit, MemoryWriteHandler Write>
void ioWriteBelow(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime) {
  if ((address & 0xFF) >= Limit) {
    ioWriteUnmappedPage(address, value, region, cycleTime);
    return;
  }
  Write(address, value, region, cycleTime);
}

// Pages of chips only an STE has: a bus error on an ST, every offset.
template <MemoryReadHandler Read>
uint32_t ioReadSteOnly(uint32_t address, const MemoryRegion* region, uint32_t cycleTime) {
  if (!ioIsSte()) return ioReadUnmappedPage(address, region, cycleTime);
  return Read(address, region, cycleTime);
}
template <MemoryWriteHandler Write>
void ioWriteSteOnly(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime) {
  if (!ioIsSte()) {
    ioWriteUnmappedPage(address, value, region, cycleTime);
    return;
  }
  Write(address, value, region, cycleTime);
}

// Page 0xFF89: STE DMA sound and microwire, registers below 0x40.
constexpr uint32_t kDmaSoundPageLimit = 0x40;

// Page 0xFF82: the Shifter decodes 0x00-0x7F; nothing answers above.
constexpr uint32_t kShifterPageLimit = 0x80;

// Page 0xFFFC: the two ACIAs at 0x00-0x07 (the offsets between and up to 0x1F answer as today);
// nothing answers from 0x20 on.
constexpr uint32_t kAciaPageLimit = 0x20;

// Page 0xFF8A: STE Blitter register image; every offset is stored.
uint32_t blitterPageReadByte(uint32_t address, const MemoryRegion*, uint32_t) {
  return g_blitterRegs[address & 0xFF];
}
uint32_t blitterPageReadWord(uint32_t address, const MemoryRegion*, uint32_t) {
  const uint32_t offset = address & 0xFE;
  return (static_cast<uint32_t>(g_blitterRegs[offset]) << 8) | g_blitterRegs[offset + 1];
}
void blitterPageWriteByte(uint32_t address, uint32_t value, const MemoryRegion*, uint32_t) {
  g_blitterRegs[address & 0xFF] = static_cast<uint8_t>(value);
  blitterExecute();
}
void blitterPageWriteWord(uint32_t address, uint32_t value, const MemoryRegion*, uint32_t) {
  const uint32_t offset = address & 0xFE;
  g_blitterRegs[offset] = static_cast<uint8_t>(value >> 8);
  g_blitterRegs[offset + 1] = static_cast<uint8_t>(value);
  blitterExecute();
}

// Page 0xFFFA: MFP, 4 wait cycles on every access.
uint32_t mfpPageReadByte(uint32_t address, const MemoryRegion* region, uint32_t cycleTime) {
  g_cpuCyclesLeft -= kMfpWaitCycles;
  return mfpReadByte(address, region, cycleTime);
}
uint32_t mfpPageReadWord(uint32_t address, const MemoryRegion* region, uint32_t cycleTime) {
  g_cpuCyclesLeft -= kMfpWaitCycles;
  return mfpReadWord(address, region, cycleTime);
}
void mfpPageWriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime) {
  g_cpuCyclesLeft -= kMfpWaitCycles;
  mfpWriteByte(address, value, region, cycleTime);
}
void mfpPageWriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime) {
  g_cpuCyclesLeft -= kMfpWaitCycles;
  mfpWriteWord(address, value, region, cycleTime);
}

struct IoPage {
  MemoryReadHandler readByte;
  MemoryWriteHandler writeByte;
  MemoryReadHandler readWord;
  MemoryWriteHandler writeWord;
};

// No chip acknowledges an access to these pages: the bus times out and the CPU takes a bus
// error, read or write, which is how the OS tells which optional chips are fitted.
constexpr IoPage kUnmappedPage = {ioReadUnmappedPage, ioWriteUnmappedPage, ioReadUnmappedPage, ioWriteUnmappedPage};

// The page map, by page number 0xFF80 + index.
constexpr IoPage ioPageOf(uint32_t index) {
  switch (0xFF80 + index) {
    case 0xFF80:  // memory configuration
      return {mmuReadByte, mmuWriteByte, mmuReadWord, mmuWriteWord};
    case 0xFF82:  // Shifter
      return {ioReadBelow<kShifterPageLimit, shifterPageReadByte>, ioWriteBelow<kShifterPageLimit, shifterPageWriteByte>,
              ioReadBelow<kShifterPageLimit, shifterPageReadWord>, ioWriteBelow<kShifterPageLimit, shifterPageWriteWord>};
    case 0xFF86:  // DMA chip and WD1772
      return {dmaReadByte, dmaWriteByte, dmaReadWord, dmaWriteWord};
    case 0xFF88:  // YM2149 (its page rule charges the wait states)
      return {ymPageReadByte, ymPageWriteByte, ymPageReadWord, ymPageWriteWord};
    case 0xFF89:  // STE DMA sound and microwire
      return {ioReadSteOnly<ioReadBelow<kDmaSoundPageLimit, dmaSoundPageReadByte>>,
              ioWriteSteOnly<ioWriteBelow<kDmaSoundPageLimit, dmaSoundPageWriteByte>>,
              ioReadSteOnly<ioReadBelow<kDmaSoundPageLimit, dmaSoundPageReadWord>>,
              ioWriteSteOnly<ioWriteBelow<kDmaSoundPageLimit, dmaSoundPageWriteWord>>};
    case 0xFF8A:  // STE Blitter
      return {ioReadSteOnly<blitterPageReadByte>, ioWriteSteOnly<blitterPageWriteByte>,
              ioReadSteOnly<blitterPageReadWord>, ioWriteSteOnly<blitterPageWriteWord>};
    case 0xFF92:  // STE enhanced joystick ports
      return {ioReadSteOnly<steJoystickReadByte>, ioWriteSteOnly<steJoystickWriteByte>,
              ioReadSteOnly<steJoystickReadWord>, ioWriteSteOnly<steJoystickWriteWord>};
    case 0xFFFA:  // MFP 68901
      return {mfpPageReadByte, mfpPageWriteByte, mfpPageReadWord, mfpPageWriteWord};
    case 0xFFFC:  // keyboard and MIDI ACIAs; word accesses reach nothing
      return {ioReadBelow<kAciaPageLimit, aciaReadByte>, ioWriteBelow<kAciaPageLimit, aciaWriteByte>,
              ioReadBelow<kAciaPageLimit, ioReadUnmapped>, ioWriteBelow<kAciaPageLimit, ioWriteIgnored>};
    default:
      return kUnmappedPage;
  }
}

template <typename Handler, typename Pick>
constexpr std::array<Handler, 128> ioBuildTable(Pick pick) {
  std::array<Handler, 128> table{};
  for (uint32_t i = 0; i < 128; ++i) table[i] = pick(ioPageOf(i));
  return table;
}

}  // namespace

const std::array<MemoryReadHandler, 128> g_ioPageReadByte =
    ioBuildTable<MemoryReadHandler>([](const IoPage& page) { return page.readByte; });
const std::array<MemoryWriteHandler, 128> g_ioPageWriteByte =
    ioBuildTable<MemoryWriteHandler>([](const IoPage& page) { return page.writeByte; });
const std::array<MemoryReadHandler, 128> g_ioPageReadWord =
    ioBuildTable<MemoryReadHandler>([](const IoPage& page) { return page.readWord; });
const std::array<MemoryWriteHandler, 128> g_ioPageWriteWord =
    ioBuildTable<MemoryWriteHandler>([](const IoPage& page) { return page.writeWord; });

uint32_t ioReadByte(uint32_t address, const MemoryRegion* region, uint32_t cycleTime) {
  return g_ioPageReadByte[ioPageIndex(address)](address, region, cycleTime);
}

uint32_t ioReadWord(uint32_t address, const MemoryRegion* region, uint32_t cycleTime) {
  return g_ioPageReadWord[ioPageIndex(address)](address, region, cycleTime);
}

void ioWriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime) {
  g_ioPageWriteByte[ioPageIndex(address)](address, value, region, cycleTime);
}

void ioWriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime) {
  g_ioPageWriteWord[ioPageIndex(address)](address, value, region, cycleTime);
}

uint32_t ioReadUnmapped(uint32_t, const MemoryRegion*, uint32_t) { return 0xFFFF; }

uint32_t ioReadUnmappedPage(uint32_t, const MemoryRegion*, uint32_t) {
  cpuSignalBusError();
  return 0xFFFF;
}

void ioWriteIgnored(uint32_t, uint32_t, const MemoryRegion*, uint32_t) {}

void ioWriteUnmappedPage(uint32_t, uint32_t, const MemoryRegion*, uint32_t) { cpuSignalBusError(); }
