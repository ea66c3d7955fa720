// Synthetic memory for CPU tests: plain RAM from address 0, an optional handler region that records
// every access (cycle time, value) and can add wait states or request bus errors, and helpers to
// load programs and run them.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/cpu_internal.h"

namespace cputest {

struct Access {
  char kind;  // 'r' or 'w'
  int size;   // 1 or 2 (a long is two word accesses)
  uint32_t address;
  uint32_t value;
  uint32_t cycleTime;
  bool operator==(const Access&) const = default;
};

class Bus {
 public:
  // RAM at 0 .. ramSize-1 (plain, fetchable); the recording region at ioLow .. ioHigh when ioHigh > ioLow.
  explicit Bus(uint32_t ramSize = 0x100000, uint32_t ioLow = 0xFF8000, uint32_t ioHigh = 0xFF80FF)
      : ram_(ramSize + 8, 0), ramSize_(ramSize), ioLow_(ioLow), ioHigh_(ioHigh) {
    current() = this;
    static bool tableBuilt = false;
    if (!tableBuilt) {
      cpuBuildOpcodeTable();
      tableBuilt = true;
    }
    fetch = {{0, ramSize - 1, reinterpret_cast<intptr_t>(ram_.data())}, {kRegionListEnd, kRegionListEnd, 0}};
    const MemoryRegion end = {kRegionListEnd, kRegionListEnd, nullptr, nullptr};
    const MemoryRegion ramRegion = {0, ramSize - 1, nullptr, ram_.data()};
    readByte = {ramRegion};
    readWord = {ramRegion};
    writeByte = {ramRegion};
    writeWord = {ramRegion};
    if (ioHigh > ioLow) {
      readByte.push_back({ioLow, ioHigh, recordReadByte, nullptr});
      readWord.push_back({ioLow, ioHigh, recordReadWord, nullptr});
      writeByte.push_back({ioLow, ioHigh, recordWriteByte, nullptr});
      writeWord.push_back({ioLow, ioHigh, recordWriteWord, nullptr});
    }
    for (auto* list : {&readByte, &readWord, &writeByte, &writeWord}) list->push_back(end);
    g_cpu = CpuState{};
    install();
  }
  ~Bus() {
    if (current() == this) current() = nullptr;
  }

  // Points g_cpu's region sets at the lists (both modes share them unless userReadWord etc. change).
  void install() {
    const RegionListSet set = {fetch.data(), readByte.data(), readWord.data(), writeByte.data(), writeWord.data()};
    g_cpu.supervisorSet = set;
    g_cpu.userSet = set;
    g_cpu.activeSet = set;
  }

  // Emulated memory access from the test side.
  void pokeByte(uint32_t address, uint32_t value) { ram_[address ^ 1] = static_cast<uint8_t>(value); }
  uint32_t peekByte(uint32_t address) const { return ram_[address ^ 1]; }
  void pokeWord(uint32_t address, uint32_t value) {
    const uint16_t word = static_cast<uint16_t>(value);
    std::memcpy(&ram_[address], &word, 2);
  }
  uint32_t peekWord(uint32_t address) const {
    uint16_t word;
    std::memcpy(&word, &ram_[address], 2);
    return word;
  }
  void pokeLong(uint32_t address, uint32_t value) {
    pokeWord(address, value >> 16);
    pokeWord(address + 2, value & 0xFFFF);
  }
  uint32_t peekLong(uint32_t address) const { return (peekWord(address) << 16) | peekWord(address + 2); }
  void pokeWords(uint32_t address, std::initializer_list<uint16_t> words) {
    for (uint16_t word : words) {
      pokeWord(address, word);
      address += 2;
    }
  }
  // Loads a big-endian program image (an assembled fixture) at the address.
  bool loadImage(const std::string& path, uint32_t address) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (address + bytes.size() > ramSize_) return false;
    for (size_t i = 0; i < bytes.size(); ++i) pokeByte(address + static_cast<uint32_t>(i), static_cast<uint8_t>(bytes[i]));
    return true;
  }

  // Vectors 0 and 4, then cpuReset; every exception vector points at exceptionHandler when given.
  int32_t reset(uint32_t stack, uint32_t pc, uint32_t exceptionHandler = 0) {
    pokeLong(0, stack);
    pokeLong(4, pc);
    if (exceptionHandler) {
      for (uint32_t vector = 2; vector < 64; ++vector) pokeLong(vector * 4, exceptionHandler);
    }
    g_cpu.Odometer = 0;
    g_cpuPairCredit = 0;
    g_cpuLastRaw = 0;
    for (int i = 1; i < 8; ++i) g_cpu.irq[i] = 0;
    return cpuReset();
  }

  // Places words at pc, points the CPU there (supervisor, mask 7, stack 0x8000) and clears the
  // cycle count and the recorded accesses.
  void start(uint32_t pc, std::initializer_list<uint16_t> words, uint16_t sr = 0x2700) {
    start(pc, words.begin(), words.size(), sr);
  }
  void start(uint32_t pc, const std::vector<uint16_t>& words, uint16_t sr = 0x2700) {
    start(pc, words.data(), words.size(), sr);
  }
  void start(uint32_t pc, const uint16_t* words, size_t count, uint16_t sr = 0x2700) {
    for (size_t i = 0; i < count; ++i) pokeWord(pc + 2 * static_cast<uint32_t>(i), words[i]);
    g_cpu.PC = pc;
    g_cpu.SR = sr;
    g_cpu.a[7] = 0x8000;
    g_cpu.ASP = 0x7000;
    g_cpu.activeSet = (sr & 0x2000) ? g_cpu.supervisorSet : g_cpu.userSet;
    g_cpu.irq[0] = 0;
    g_cpu.Odometer = 0;
    g_cpuPairCredit = 0;
    g_cpuLastRaw = 0;
    g_cpuPrefetchAddress = kCpuNoPrefetch;
    accesses.clear();
  }
  // Points every exception vector (2-63) at the address.
  void setVectors(uint32_t handler) {
    for (uint32_t vector = 2; vector < 64; ++vector) pokeLong(vector * 4, handler);
  }

  std::vector<FetchRegion> fetch;
  std::vector<MemoryRegion> readByte, readWord, writeByte, writeWord;

  // The recording region.
  std::vector<Access> accesses;
  uint32_t readValue = 0x1234;    // answered by reads (byte reads its low byte)
  int32_t waitCycles = 0;          // added by every access
  uint32_t busErrorAddress = ~0u;  // an access there requests a bus error
  bool releaseOnAccess = false;    // every access calls cpuReleaseTimeslice
  int32_t interruptLevelOnAccess = 0;

  static Bus*& current() {
    static Bus* bus = nullptr;
    return bus;
  }

 private:
  static void handle(char kind, int size, uint32_t address, uint32_t value, uint32_t cycleTime) {
    Bus* bus = current();
    bus->accesses.push_back({kind, size, address, value, cycleTime});
    g_cpuCyclesLeft -= bus->waitCycles;
    if (address == bus->busErrorAddress) cpuSignalBusError();
    if (bus->releaseOnAccess) cpuReleaseTimeslice();
    if (bus->interruptLevelOnAccess) cpuRequestInterrupt(bus->interruptLevelOnAccess, kCpuVectorAuto);
  }
  static uint32_t recordReadByte(uint32_t address, const MemoryRegion*, uint32_t cycleTime) {
    handle('r', 1, address, 0, cycleTime);
    return current()->readValue & 0xFF;
  }
  static uint32_t recordReadWord(uint32_t address, const MemoryRegion*, uint32_t cycleTime) {
    handle('r', 2, address, 0, cycleTime);
    return current()->readValue & 0xFFFF;
  }
  static void recordWriteByte(uint32_t address, uint32_t value, const MemoryRegion*, uint32_t cycleTime) {
    handle('w', 1, address, value, cycleTime);
  }
  static void recordWriteWord(uint32_t address, uint32_t value, const MemoryRegion*, uint32_t cycleTime) {
    handle('w', 2, address, value, cycleTime);
  }

  std::vector<uint8_t> ram_;
  uint32_t ramSize_;
  uint32_t ioLow_;
  uint32_t ioHigh_;
};

// The directory of the assembled fixtures.
inline std::string fixturePath(const std::string& name) { return std::string(KALMO_CPU_FIXTURE_DIR) + "/" + name + ".bin"; }

}  // namespace cputest
