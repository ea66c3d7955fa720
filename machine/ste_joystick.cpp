// The STE's enhanced joystick ports with nothing plugged in. Register layout from the STE's
// developer documentation: fire buttons at 0xFF9200 (bits 0-3, a 0 is a pressed button),
// directions at 0xFF9202 (a 0 is a closed switch), paddles at 0xFF9210-0xFF9217 (8 bits each),
// light-pen position at 0xFF9220-0xFF9223 (10 bits each). A joypad program writes a row mask
// to the low byte of 0xFF9202, whose eight lines the port drives as outputs, then reads the
// row's keys in the high byte of 0xFF9202 and in 0xFF9200.
//
// With no controller plugged in, no input line is pulled low: every button and direction bit
// reads 1, and so does every bit that no line drives. A select line reads back the level the
// latch drives on it. No paddle and no light pen ever finish a measurement, so their registers
// read all ones as well.
#include "machine/ste_joystick.h"

SteJoystickPorts g_steJoystick = {0xFF};

namespace {

constexpr uint32_t kIdleWord = 0xFFFF;

}  // namespace

void steJoystickReset() { g_steJoystick.selectLatch = 0xFF; }

uint32_t steJoystickReadWord(uint32_t address, const MemoryRegion*, uint32_t) {
  switch (address & 0xFE) {
    case kSteJoystickFire:        // fire buttons 0-3 (R): none pressed
      return kIdleWord;
    case kSteJoystickDirections:  // inputs (R) in bits 8-15, select lines (R/W) in bits 0-7
      return 0xFF00 | g_steJoystick.selectLatch;
    default:                      // paddles, light pen and the unused offsets
      return kIdleWord;
  }
}

uint32_t steJoystickReadByte(uint32_t address, const MemoryRegion* region, uint32_t cycleTime) {
  const uint32_t word = steJoystickReadWord(address, region, cycleTime);
  return (address & 1) != 0 ? word & 0xFF : word >> 8;
}

void steJoystickWriteByte(uint32_t address, uint32_t value, const MemoryRegion*, uint32_t) {
  switch (address & 0xFF) {
    case kSteJoystickDirections + 1:  // select lines (W)
      g_steJoystick.selectLatch = static_cast<uint8_t>(value);
      break;
    default:  // the input registers ignore writes
      break;
  }
}

void steJoystickWriteWord(uint32_t address, uint32_t value, const MemoryRegion*, uint32_t) {
  switch (address & 0xFE) {
    case kSteJoystickDirections:  // select lines (W) in the low byte; the inputs ignore the high
      g_steJoystick.selectLatch = static_cast<uint8_t>(value);
      break;
    default:
      break;
  }
}
