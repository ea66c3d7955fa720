// The STE's enhanced joystick ports: register page 0xFF9200 (fire buttons, joypad directions
// and select lines, paddles, light pen) as an STE with nothing plugged into those two ports
// answers it. Joysticks and mice on the two ordinary ports are read through the keyboard
// processor and never appear here.
#pragma once

#include <cstdint>

struct MemoryRegion;

// Register offsets in the page.
constexpr uint32_t kSteJoystickFire = 0x00;       // word: bits 0-3 fire buttons, low active (R)
constexpr uint32_t kSteJoystickDirections = 0x02;  // word: bits 8-15 inputs (R), 0-7 select lines (R/W)
constexpr uint32_t kSteJoystickPaddles = 0x10;     // 4 words 0x10-0x16: paddle positions, bits 0-7 (R)
constexpr uint32_t kSteJoystickLightPen = 0x20;    // 2 words 0x20-0x22: light-pen X and Y, bits 0-9 (R)

// The port's state: the output latch of the eight select lines (bits 0-7 of 0xFF9202), which
// a joypad program drives to choose the row of keys it reads back.
// Not saved in snapshots: a joypad program writes the select lines before each read.
struct SteJoystickPorts {
  uint8_t selectLatch;
};
extern SteJoystickPorts g_steJoystick;

// Machine reset: the select lines are released (all ones).
void steJoystickReset();

// Page handlers (the I/O dispatch reaches them on an STE only; only the low 8 address bits
// are used).
uint32_t steJoystickReadByte(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
uint32_t steJoystickReadWord(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
void steJoystickWriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);
void steJoystickWriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);
