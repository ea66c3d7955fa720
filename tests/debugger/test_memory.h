// Emulated memory for the disassembler tests: plain regions of host words behind the CPU's
// supervisor read-word list, the list the debugger access reads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cpu/cpu.h"

class TestMemory {
 public:
  // One plain region [low, low + bytes - 1]; the host block is exactly that large, so an access
  // past its end is caught by the address sanitizer.
  TestMemory(uint32_t low, uint32_t bytes) : low_(low), bytes_(bytes), host_(new uint16_t[bytes / 2]()) {
    list_[0] = MemoryRegion{low, low + bytes - 1, nullptr, reinterpret_cast<uint8_t*>(host_.get())};
    list_[1] = MemoryRegion{kRegionListEnd, kRegionListEnd, nullptr, nullptr};
    install();
  }
  ~TestMemory() { g_cpu.supervisorSet.readWord = saved_; }

  void install() {
    saved_ = g_cpu.supervisorSet.readWord;
    g_cpu.supervisorSet.readWord = list_;
  }

  // Stores 68000 words from address on.
  void put(uint32_t address, const std::vector<uint16_t>& words) {
    for (uint16_t w : words) {
      host_[(address - low_) / 2] = w;
      address += 2;
    }
  }
  uint16_t* host() { return host_.get(); }
  uint32_t bytes() const { return bytes_; }

 private:
  uint32_t low_;
  uint32_t bytes_;
  std::unique_ptr<uint16_t[]> host_;
  MemoryRegion list_[2];
  const MemoryRegion* saved_ = nullptr;
};
