// Shared set-up of the machine tests: one emulated memory block, the region lists, the
// scheduler and MFP at their program-start values, and helpers that walk region lists the way
// the CPU does (first match for reads, every match for writes).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpu/cpu.h"
#include "machine/machine.h"
#include "machine/mfp.h"

extern bool g_cpuBusErrorRequest;  // set by cpuSignalBusError (CPU core)

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool opcodeTableBuilt = false;
    m_block.assign(kEmuMemorySize, 0);
    g_emuMemory = m_block.data();
    memoryInitRegionLists();
    memorySetRamSize(2);
    if (!opcodeTableBuilt) {
      cpuBuildOpcodeTable();
      opcodeTableBuilt = true;
    }
    g_machineType = 0;
    g_cpu.SR = 0x2700;
    g_cpu.activeSet = g_cpu.supervisorSet;
    g_cpu.irq[0] = 0;
    g_cpu.Odometer = 0;
    g_cpuCyclesLeft = -1;
    g_cpuBusErrorRequest = false;
    std::memset(g_mfpRegs, 0, sizeof g_mfpRegs);
    for (MfpTimer& timer : g_mfpTimers) timer.hitZero = 0;
    mfpReset();
    g_nextEventId = SchedEventNone;
    g_vblTime = kVblCycle;
    g_hblTime = kHblFirstCycle;
    g_frameCounter = 330;
    g_displayLine = 0;
    g_lineStartTime = 0;
    g_bMachineStopped = false;
  }

  void TearDown() override {
    g_cpuCyclesLeft = -1;
    g_cpuBusErrorRequest = false;
  }

  // A bus error requested by a handler since the last call (and clears the request).
  static bool takeBusError() {
    const bool requested = g_cpuBusErrorRequest;
    g_cpuBusErrorRequest = false;
    return requested;
  }

  static const MemoryRegion* firstRegion(const MemoryRegion* list, uint32_t address) {
    for (; list->low != kRegionListEnd; ++list) {
      if (list->low <= address && address <= list->high) return list;
    }
    return nullptr;
  }

  static const FetchRegion* fetchRegion(uint32_t address) {
    for (const FetchRegion* record = g_fetchRegions; record->low != kRegionListEnd; ++record) {
      if (record->low <= address && address <= record->high) return record;
    }
    return nullptr;
  }

  // Word read through a read-word list (all ones when nothing holds the address).
  static uint32_t readWord(const MemoryRegion* list, uint32_t address) {
    const MemoryRegion* region = firstRegion(list, address);
    if (region == nullptr) return 0xFFFF;
    if (region->handler.read != nullptr) return region->handler.read(address, region, 0) & 0xFFFF;
    uint16_t word;
    std::memcpy(&word, region->hostBase + (address - region->low), 2);
    return word;
  }

  static uint32_t readByte(const MemoryRegion* list, uint32_t address) {
    const MemoryRegion* region = firstRegion(list, address);
    if (region == nullptr) return 0xFF;
    if (region->handler.read != nullptr) return region->handler.read(address, region, 0) & 0xFF;
    return region->hostBase[(address - region->low) ^ 1];
  }

  // Word write to every record that holds the address; answers false (a bus error) when none does.
  static bool writeWord(const MemoryRegion* list, uint32_t address, uint32_t value) {
    bool found = false;
    for (; list->low != kRegionListEnd; ++list) {
      if (address < list->low || address > list->high) continue;
      found = true;
      if (list->handler.write != nullptr) {
        list->handler.write(address, value, list, 0);
      } else {
        const uint16_t word = static_cast<uint16_t>(value);
        std::memcpy(list->hostBase + (address - list->low), &word, 2);
      }
    }
    return found;
  }

  // The 68000 word at a RAM address, read straight from the block.
  static uint32_t ramWord(uint32_t address) {
    uint16_t word;
    std::memcpy(&word, g_ramBase + address, 2);
    return word;
  }

  static void putRomWord(uint32_t offset, uint16_t word) { std::memcpy(g_romBase + offset, &word, 2); }

  std::vector<uint8_t> m_block;
};
