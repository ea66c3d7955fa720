// The ST memory map: the host block with RAM, TOS ROM and cartridge, and the six region lists
// through which the CPU reaches them.
#include <cstdio>
#include <cstring>

#include "machine/machine.h"

#include "platform/host_file.h"
#include "video/shifter.h"

uint8_t* g_emuMemory = nullptr;
uint8_t* g_ramBase = nullptr;
uint8_t* g_romBase = nullptr;
uint8_t* g_cartridgeBase = nullptr;
uint32_t g_ramSize = 0x100000;
uint32_t g_romStart = kRomDefaultStart;
uint32_t g_machineType = 0;

const uint32_t kRamSizes[4] = {0x80000, 0x100000, 0x200000, 0x400000};

FetchRegion g_fetchRegions[4];
MemoryRegion g_readByteRegions[7];
MemoryRegion g_readWordRegionsSuper[7];
MemoryRegion g_readWordRegionsUser[8];
MemoryRegion g_writeByteRegions[4];
MemoryRegion g_writeWordRegions[4];

namespace {

constexpr uint32_t kListEnd = kRegionListEnd;
constexpr uint32_t kRamWriteLow = 8;
constexpr uint32_t kInitialRamHigh = 0xFFFFF;
// Above the 4 MB of RAM and below the cartridge, and between the ROM and the I/O area, nothing
// acknowledges a read: the bus times out into a bus error. RAM above the fitted size is still
// answered by the memory controller (all ones here) and takes no bus error.
constexpr uint32_t kUnmappedLowStart = kRamAreaSize;     // 0x400000
constexpr uint32_t kUnmappedLowEnd = kCartridgeStart - 1;  // 0xF9FFFF
constexpr uint32_t kUnmappedHighStart = 0xFF0000;
constexpr uint32_t kUnmappedHighEnd = kIoAreaStart - 1;  // 0xFF7FFF

FetchRegion fetchRecord(uint32_t low, uint32_t high, uint8_t* hostForLow) {
  FetchRegion record{};
  record.low = low;
  record.high = high;
  record.offset = reinterpret_cast<intptr_t>(hostForLow) - static_cast<intptr_t>(low);
  return record;
}

// A data region record; the handler is a read handler in read lists, a write handler in write
// lists, or null for plain memory.
MemoryRegion regionRecord(uint32_t low, uint32_t high, MemoryHandler handler, uint8_t* hostBase) {
  MemoryRegion record{};
  record.low = low;
  record.high = high;
  record.handler = handler;
  record.hostBase = hostBase;
  return record;
}

FetchRegion fetchEnd() { return FetchRegion{kListEnd, kListEnd, 0}; }
MemoryRegion regionEnd() {
  MemoryRegion record{};
  record.low = kListEnd;
  record.high = kListEnd;
  return record;
}

void setError(char* errorText, size_t errorSize, const char* text, const char* path) {
  if (errorText != nullptr && errorSize > 0) std::snprintf(errorText, errorSize, text, path);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------------------------

void memoryInitRegionLists() {
  g_cpuDebugPeek = ioPeekWord;
  g_ramBase = g_emuMemory;
  g_romBase = g_emuMemory + kRamAreaSize;
  g_cartridgeBase = g_emuMemory + kRamAreaSize + kRomAreaSize;
  g_romStart = kRomDefaultStart;
  const uint32_t romHigh = 0xFEFFFF;  // 192 KB until a TOS image says otherwise
  const uint32_t cartHigh = kCartridgeStart + kCartridgeAreaSize - 1;  // 0xFBFFFF

  g_fetchRegions[0] = fetchRecord(0, kInitialRamHigh, g_ramBase);
  g_fetchRegions[1] = fetchRecord(kRomDefaultStart, romHigh, g_romBase);
  g_fetchRegions[2] = fetchRecord(kCartridgeStart, cartHigh, g_cartridgeBase);
  g_fetchRegions[3] = fetchEnd();

  MemoryRegion* readLists[2] = {g_readByteRegions, g_readWordRegionsSuper};
  const MemoryReadHandler ioRead[2] = {ioReadByte, ioReadWord};
  for (int i = 0; i < 2; ++i) {
    readLists[i][0] = regionRecord(0, kInitialRamHigh, nullptr, g_ramBase);
    readLists[i][1] = regionRecord(kRomDefaultStart, romHigh, nullptr, g_romBase);
    readLists[i][2] = regionRecord(kCartridgeStart, cartHigh, nullptr, g_cartridgeBase);
    readLists[i][3] = regionRecord(kIoAreaStart, 0xFFFFFF, ioRead[i], nullptr);
    readLists[i][4] = regionRecord(kUnmappedLowStart, kUnmappedLowEnd, unmappedReadBusError, nullptr);
    readLists[i][5] = regionRecord(kUnmappedHighStart, kUnmappedHighEnd, unmappedReadBusError, nullptr);
    readLists[i][6] = regionEnd();
  }

  g_readWordRegionsUser[0] = regionRecord(0, 0xF, userLowMemoryBusError, nullptr);
  g_readWordRegionsUser[1] = regionRecord(0x10, kInitialRamHigh, nullptr, g_ramBase + 0x10);
  g_readWordRegionsUser[2] = regionRecord(kRomDefaultStart, romHigh, nullptr, g_romBase);
  g_readWordRegionsUser[3] = regionRecord(kCartridgeStart, cartHigh, nullptr, g_cartridgeBase);
  g_readWordRegionsUser[4] = regionRecord(kIoAreaStart, 0xFFFFFF, ioReadWord, nullptr);
  g_readWordRegionsUser[5] = regionRecord(kUnmappedLowStart, kUnmappedLowEnd, unmappedReadBusError, nullptr);
  g_readWordRegionsUser[6] = regionRecord(kUnmappedHighStart, kUnmappedHighEnd, unmappedReadBusError, nullptr);
  g_readWordRegionsUser[7] = regionEnd();

  g_writeByteRegions[0] = regionRecord(0, kScreenWindowSize - 1, screenWindowWriteByte, nullptr);
  g_writeByteRegions[1] = regionRecord(kRamWriteLow, kRamAreaSize - 1, nullptr, g_ramBase + kRamWriteLow);
  g_writeByteRegions[2] = regionRecord(kIoAreaStart, 0xFFFFFF, ioWriteByte, nullptr);
  g_writeByteRegions[3] = regionEnd();
  g_writeWordRegions[0] = regionRecord(0, kScreenWindowSize - 1, screenWindowWriteWord, nullptr);
  g_writeWordRegions[1] = regionRecord(kRamWriteLow, kRamAreaSize - 1, nullptr, g_ramBase + kRamWriteLow);
  g_writeWordRegions[2] = regionRecord(kIoAreaStart, 0xFFFFFF, ioWriteWord, nullptr);
  g_writeWordRegions[3] = regionEnd();

  g_cpu.supervisorSet = RegionListSet{g_fetchRegions, g_readByteRegions, g_readWordRegionsSuper,
                                      g_writeByteRegions, g_writeWordRegions};
  g_cpu.userSet = RegionListSet{g_fetchRegions, g_readByteRegions, g_readWordRegionsUser,
                                g_writeByteRegions, g_writeWordRegions};
  g_cpu.activeSet = (g_cpu.SR & 0x2000) != 0 ? g_cpu.supervisorSet : g_cpu.userSet;
  g_cpu.Odometer = 0;
  g_cpu.resetHook = onCpuResetInstruction;
}

void memorySetRamSize(uint32_t index) {
  index &= 3;
  if (index == 3) index = 2;
  g_ramSize = kRamSizes[index];
  const uint32_t high = g_ramSize - 1;
  g_fetchRegions[0].high = high;
  memoryFindRegionByHost(g_readByteRegions, g_ramBase)->high = high;
  memoryFindRegionByHost(g_readWordRegionsSuper, g_ramBase)->high = high;
  memoryFindRegionByHost(g_readWordRegionsUser, g_ramBase + 0x10)->high = high;
}

MemoryRegion* memoryFindRegionByHost(MemoryRegion* list, const uint8_t* hostBase) {
  for (MemoryRegion* record = list; record->low != kListEnd; ++record) {
    if (record->hostBase == hostBase) return record;
  }
  return nullptr;
}

void memoryMoveRom(uint32_t base, uint32_t size) {
  const uint32_t high = base + size - 1;
  g_romStart = base;
  g_fetchRegions[1] = fetchRecord(base, high, g_romBase);
  MemoryRegion* lists[3] = {g_readByteRegions, g_readWordRegionsSuper, g_readWordRegionsUser};
  for (MemoryRegion* list : lists) {
    MemoryRegion* record = memoryFindRegionByHost(list, g_romBase);
    record->low = base;
    record->high = high;
  }
  std::memcpy(g_ramBase, g_romBase, 8);
}

void memoryAimScreenWindow(uint32_t start) {
  start &= 0x3FFFFF;
  // The window is the 64 KB the frame end copies, cut at the top of the 4 MB RAM area: the
  // window's handlers store at address AND 0x3FFFFF, so a window reaching past 0x3FFFFF would
  // wrap its writes into low RAM; beyond it, writes raise the bus error of unmapped memory.
  uint32_t high = start + kScreenWindowSize - 1;
  if (high > kRamAreaSize - 1) high = kRamAreaSize - 1;
  g_writeByteRegions[0].low = start;
  g_writeByteRegions[0].high = high;
  g_writeWordRegions[0].low = start;
  g_writeWordRegions[0].high = high;
}

uint32_t userLowMemoryBusError(uint32_t, const MemoryRegion*, uint32_t) {
  cpuSignalBusError();
  return 0xFFFF;
}

uint32_t unmappedReadBusError(uint32_t address, const MemoryRegion* region, uint32_t cycleTime) {
  return userLowMemoryBusError(address, region, cycleTime);
}

// ---------------------------------------------------------------------------------------------
// Loaders
// ---------------------------------------------------------------------------------------------

int32_t loadSwappedFile(const char* path, uint8_t* destination, uint32_t capacity, HostFileStatus* status) {
  HostFileStatus opened = HostFileNotFound;
  if (status != nullptr) *status = opened;
  if (path == nullptr || std::strlen(path) < 2) return kLoadCannotOpen;
  std::FILE* file = hostFileOpenRead(path, &opened);
  if (status != nullptr) *status = opened;
  if (file == nullptr) {
    return opened == HostFileFolder || opened == HostFileNotRegular ? kLoadNotRegular : kLoadCannotOpen;
  }
  if (std::fseek(file, 0, SEEK_END) != 0) {
    std::fclose(file);
    return kLoadCannotOpen;
  }
  const long size = std::ftell(file);
  if (size < 0) {
    std::fclose(file);
    return kLoadCannotOpen;
  }
  if (static_cast<unsigned long>(size) > capacity) {
    std::fclose(file);
    return kLoadTooLarge;
  }
  std::rewind(file);
  uint8_t pair[2];
  long done = 0;
  while (done + 1 < size) {
    if (std::fread(pair, 1, 2, file) != 2) break;
    destination[done] = pair[1];
    destination[done + 1] = pair[0];
    done += 2;
  }
  if (done < size && std::fread(pair, 1, 1, file) == 1) {
    destination[done + 1] = pair[0];  // odd length: host byte 1 of the last word
    done += 1;
  }
  std::fclose(file);
  return static_cast<int32_t>(done);
}

std::string loadSwappedFileError(int32_t result, HostFileStatus status, const char* what, const char* path,
                                 uint32_t capacity, const char* area) {
  const std::string name = std::string(what) + " " + (path != nullptr ? path : "");
  if (result == kLoadTooLarge) {
    return name + " is larger than the " + std::to_string(capacity / 1024) + " KB " + area;
  }
  if (result == kLoadNotRegular || result == kLoadCannotOpen) return hostFileStatusText(name.c_str(), status);
  if (result == 0) return name + " is empty";
  return name + " cannot be read";
}

namespace {

uint32_t headerLong(const uint8_t* header, uint32_t offset) {
  return (static_cast<uint32_t>(header[offset]) << 24) | (static_cast<uint32_t>(header[offset + 1]) << 16) |
         (static_cast<uint32_t>(header[offset + 2]) << 8) | header[offset + 3];
}

}  // namespace

const char* memoryTosLayoutFault(const uint8_t* header, uint32_t size) {
  if (size < kTosHeaderSize) return "is shorter than its header";
  const uint32_t base = headerLong(header, 8);
  const uint32_t span = (size + 1) & ~1u;
  if ((base & 1) != 0 || span > 0x1000000 || base > 0x1000000 - span) return "has an invalid base address";
  // The CPU starts at the reset address: it must lie inside the image (an odd one is the CPU's
  // own address error, which it reports when it starts).
  // The header's two further ROM addresses (bytes 16-23: the system's entry and GEM's parameter
  // block), when they point into the range the image would fill at full size, must lie inside
  // it too: an image cut short loses what they point at.
  const uint32_t reset = headerLong(header, 4);
  if (reset < base || reset - base > span - 2) {
    return "is cut short or damaged: its reset address lies outside the image";
  }
  for (uint32_t offset : {16u, 20u}) {
    const uint32_t address = headerLong(header, offset);
    if (address >= base + span && address - base < kRomAreaSize) {
      return "is cut short: its header points past its end";
    }
  }
  return nullptr;
}

int32_t memoryReadTosImage(const char* path, std::vector<uint8_t>& image, char* errorText, size_t errorSize) {
  HostFileStatus status = HostFileOk;
  image.assign(kRomAreaSize, 0);
  const int32_t size = loadSwappedFile(path, image.data(), kRomAreaSize, &status);
  if (size < 0) {
    const std::string reason = loadSwappedFileError(size, status, "TOS image", path, kRomAreaSize, "ROM area");
    setError(errorText, errorSize, "%s", reason.c_str());
    return size == kLoadCannotOpen && status != HostFileNotFound ? kLoadBadImage : size;
  }
  // The header in file order (the buffer holds 68000 words byte-swapped).
  uint8_t header[24] = {};
  for (uint32_t i = 0; i < sizeof header; ++i) header[i] = image[i ^ 1];
  if (const char* fault = memoryTosLayoutFault(header, static_cast<uint32_t>(size))) {
    const std::string reason = std::string("TOS image %s ") + fault;
    setError(errorText, errorSize, reason.c_str(), path);
    return kLoadBadImage;
  }
  return size;
}

int32_t memoryLoadTosImage(const char* path, char* errorText, size_t errorSize) {
  // Read and checked whole before the ROM area changes: a refused image leaves the loaded one.
  std::vector<uint8_t> image;
  const int32_t size = memoryReadTosImage(path, image, errorText, errorSize);
  if (size <= 0) return size;
  std::memcpy(g_romBase, image.data(), static_cast<size_t>(size));
  const uint32_t base = (static_cast<uint32_t>(image[9]) << 24) | (static_cast<uint32_t>(image[8]) << 16) |
                        (static_cast<uint32_t>(image[11]) << 8) | image[10];
  memoryMoveRom(base, static_cast<uint32_t>(size));
  return size;
}
