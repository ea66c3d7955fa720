// STX images through the bridge and our STX library: files built from known sector contents are
// inserted into drive A and read through the DMA chip's and the controller's registers the way
// an operating system does, with time advanced by the per-line poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "cpu/cpu.h"
#include "floppy/disk.h"
#include "floppy/fdc.h"
#include "floppy/pasti.h"
#include "machine/machine.h"
#include "machine/mfp.h"
#include "platform/headless.h"
#include "platform/library.h"
#include "platform/stx/stx_format.h"
#include "platform/stx/stx_library.h"
#include "platform/window.h"
#include "snapshot/snapshot_stream.h"
#include "sound/ym_page.h"
#include "stx_fixtures.h"

namespace {

using floppytest::Bytes;
using floppytest::StxSectorLayout;
using floppytest::StxTrackLayout;

constexpr uint32_t kAccess = 0xFF8604;
constexpr uint32_t kMode = 0xFF8606;
constexpr int64_t kRevolution = kStxRevolutionCycles;

uint8_t patternByte(int track, int side, int sector, int index) {
  return static_cast<uint8_t>(track * 7 + side * 50 + sector * 13 + index);
}

Bytes patternSector(int track, int side, int sector, size_t size) {
  Bytes data(size);
  for (size_t i = 0; i < size; ++i) data[i] = patternByte(track, side, sector, static_cast<int>(i * 3));
  return data;
}

uint32_t standardCycles(uint64_t bytes) { return static_cast<uint32_t>(bytes * kStxCpuHz / 31250); }

class StxDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    g_cpu.Odometer = 0;
    g_mfpRegs[kMfpGpip] |= kMfpGpipFdc;
    g_bPastiIrqEdge = 0;
    pfHeadlessReset();
  }
  void TearDown() override { diskEject(g_driveA); }

  bool insert(const Bytes& file) {
    path_ = dir_.path("disk.stx");
    floppytest::writeFile(path_, file);
    return diskInsert(g_driveA, path_.c_str());
  }

  // Port A: drive A with the given side, as the operating system selects it.
  void selectDrive(int side) {
    g_ymRegisters[14] = side == 0 ? 0x05 : 0x04;
    fdcPortAWrite(0xFF8802, g_ymRegisters[14]);
  }
  uint32_t cycle() const { return static_cast<uint32_t>(g_cpu.Odometer); }
  void writeWord(uint32_t address, uint32_t value) { dmaWriteWord(address, value, nullptr, cycle()); }
  uint32_t readWord(uint32_t address) { return dmaReadWord(address, nullptr, cycle()); }
  void writeRegister(uint32_t mode, uint32_t value) {
    writeWord(kMode, mode);
    writeWord(kAccess, value);
  }
  uint32_t readRegister(uint32_t mode) {
    writeWord(kMode, mode);
    return readWord(kAccess);
  }
  void setDmaAddress(uint32_t address) {
    dmaWriteByte(0xFF860D, address & 0xFF, nullptr, cycle());
    dmaWriteByte(0xFF860B, (address >> 8) & 0xFF, nullptr, cycle());
    dmaWriteByte(0xFF8609, (address >> 16) & 0xFF, nullptr, cycle());
    writeWord(kMode, 0x190);  // the direction toggled: the DMA chip starts afresh
    writeWord(kMode, 0x90);
  }
  uint32_t dmaAddress() {
    return (dmaReadByte(0xFF8609, nullptr, cycle()) << 16) | (dmaReadByte(0xFF860B, nullptr, cycle()) << 8) |
           dmaReadByte(0xFF860D, nullptr, cycle());
  }

  // Time passes one display line at a time, with the frame end's lowering of the Odometer.
  void runLine() {
    g_cpu.Odometer += 512;
    if (g_cpu.Odometer >= kFrameCycles) g_cpu.Odometer -= kFrameCycles;
    fdcPastiPoll();
  }
  void run(int64_t cycles) {
    for (int64_t done = 0; done < cycles; done += 512) runLine();
  }
  // Lines run until the controller pulls the interrupt line low; the cycles it took, or -1.
  int64_t waitForInterrupt(int64_t limit = 12 * kRevolution) {
    for (int64_t elapsed = 0; elapsed <= limit; elapsed += 512) {
      if ((g_mfpRegs[kMfpGpip] & kMfpGpipFdc) == 0) return elapsed;
      runLine();
    }
    return -1;
  }
  // The command, its interrupt, then the status as the interrupt routine reads it.
  uint32_t command(uint32_t value, int64_t* took = nullptr) {
    writeRegister(0x80, value);
    const int64_t elapsed = waitForInterrupt();
    EXPECT_GE(elapsed, 0) << "command " << std::hex << value << " never ended";
    if (took != nullptr) *took = elapsed;
    return readRegister(0x80) & 0xFF;
  }
  uint32_t seek(uint32_t track) {
    writeRegister(0x86, track);
    return command(0x13);
  }
  // READ SECTOR of count sectors from `sector` into RAM at address; answers the status.
  uint32_t readSectors(uint32_t sector, uint32_t count, uint32_t address, uint32_t commandValue = 0x80,
                       int64_t* took = nullptr) {
    setDmaAddress(address);
    writeRegister(0x90, count);
    writeRegister(0x84, sector);
    return command(commandValue, took);
  }
  Bytes ram(uint32_t address, size_t count) const {
    Bytes out;
    for (size_t i = 0; i < count; ++i) out.push_back(ram_[(address + i) ^ 1]);
    return out;
  }

  floppytest::ScratchDir dir_;
  std::string path_;
  floppytest::TestRam ramArea_;
  std::vector<uint8_t>& ram_ = ramArea_.bytes;
};

// Track 0 of both sides plain; track 1 side 0 with descriptors for the awkward cases.
Bytes awkwardDisk() {
  std::vector<StxTrackLayout> tracks;
  tracks.push_back(floppytest::plainStxTrack(0, 0, 9, patternByte));
  tracks.push_back(floppytest::plainStxTrack(0, 1, 9, patternByte));
  StxTrackLayout awkward{1, 0, true, {}, {}, 6250};
  awkward.sectors.push_back(floppytest::stxSector(1, 0, 1, patternSector(1, 0, 1, 512), 0));
  StxSectorLayout crc = floppytest::stxSector(1, 0, 2, patternSector(1, 0, 2, 512), 1);
  crc.flags = 0x08;
  awkward.sectors.push_back(crc);
  StxSectorLayout fuzzy = floppytest::stxSector(1, 0, 3, patternSector(1, 0, 3, 512), 2);
  fuzzy.flags = 0x88;
  fuzzy.fuzzyMask.assign(512, 0x0F);  // the high nibble of every byte reads at random
  awkward.sectors.push_back(fuzzy);
  // Sector 4 is missing altogether; sector 5 has an ID field but no readable data.
  StxSectorLayout noData = floppytest::stxSector(1, 0, 5, patternSector(1, 0, 5, 512), 4);
  noData.flags = 0x10;
  awkward.sectors.push_back(noData);
  StxSectorLayout deleted = floppytest::stxSector(1, 0, 6, patternSector(1, 0, 6, 512), 5);
  deleted.flags = 0x20;
  awkward.sectors.push_back(deleted);
  awkward.sectors.push_back(floppytest::stxSector(1, 0, 7, patternSector(1, 0, 7, 1024), 6));  // 1024 bytes
  awkward.sectors.push_back(floppytest::stxSector(1, 0, 8, patternSector(1, 0, 8, 128), 8));   // 128 bytes
  tracks.push_back(awkward);
  return floppytest::makeStx(tracks);
}

TEST_F(StxDrive, SectorsReadThroughTheRegistersAsTheDescriptorsSay) {
  ASSERT_TRUE(insert(awkwardDisk()));
  EXPECT_TRUE(fdcDriveAHoldsStx());
  selectDrive(0);
  // RESTORE from power-on spins the motor up: motor on, write-protected, spun up, track 0.
  int64_t took = 0;
  const uint32_t restored = command(0x03, &took);
  EXPECT_EQ(restored & ~0x02u, 0xE4u);
  EXPECT_GE(took, 6 * kRevolution - 512);

  // Plain tracks on both sides.
  for (int side = 0; side < 2; ++side) {
    selectDrive(side);
    for (uint32_t sector : {1u, 5u, 9u}) {
      SCOPED_TRACE(testing::Message() << "side " << side << " sector " << sector);
      std::fill(ram_.begin(), ram_.end(), 0);
      EXPECT_EQ(readSectors(sector, 1, 0x10000), 0x80u);
      EXPECT_EQ(ram(0x10000, 512), floppytest::plainStxTrack(0, static_cast<uint8_t>(side), 9, patternByte)
                                       .sectors[sector - 1]
                                       .data);
      EXPECT_EQ(dmaAddress(), 0x10200u);
    }
  }

  selectDrive(0);
  EXPECT_EQ(seek(1) & ~0x02u, 0xE0u);
  struct Case {
    const char* what;
    uint32_t sector;
    uint32_t status;
    size_t bytes;  // delivered to RAM; 0 = nothing
  };
  const Case cases[] = {
      {"plain data", 1, 0x80, 512},
      {"data CRC error: the data still arrives", 2, 0x88, 512},
      {"missing sector", 4, 0x90, 0},
      {"ID without data", 5, 0x90, 0},
      {"deleted data mark", 6, 0xA0, 512},
      {"1024-byte sector", 7, 0x80, 1024},
      {"128-byte sector", 8, 0x80, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(ram_.begin(), ram_.end(), 0);
    int64_t elapsed = 0;
    EXPECT_EQ(readSectors(c.sector, 2, 0x20000, 0x80, &elapsed), c.status);
    if (c.bytes == 0) {
      EXPECT_EQ(ram(0x20000, 512), Bytes(512, 0));
      EXPECT_GE(elapsed, 5 * kRevolution - 512);  // searched for five revolutions
      EXPECT_EQ(dmaAddress(), 0x20000u);
    } else {
      // The DMA chip moves whole 16-byte bursts: a 128-byte sector arrives whole too.
      EXPECT_EQ(ram(0x20000, c.bytes), patternSector(1, 0, static_cast<int>(c.sector), c.bytes));
      EXPECT_EQ(dmaAddress(), 0x20000u + c.bytes);
      EXPECT_LT(elapsed, kRevolution + standardCycles(c.bytes + 60));
    }
  }
  // A sector count of 1 lets the first 512 bytes of the 1024-byte sector through.
  std::fill(ram_.begin(), ram_.end(), 0);
  EXPECT_EQ(readSectors(7, 1, 0x20000), 0x80u);
  EXPECT_EQ(ram(0x20000, 512), patternSector(1, 0, 7, 512));
  EXPECT_EQ(ram(0x20200, 16), Bytes(16, 0));
  EXPECT_EQ(readWord(kMode) & 7, 1u);  // DMA status: no error, sector count zero
}

TEST_F(StxDrive, FuzzyBitsReadAtRandomWhereTheMaskIsClear) {
  ASSERT_TRUE(insert(awkwardDisk()));
  selectDrive(0);
  command(0x03);
  seek(1);
  EXPECT_EQ(readSectors(3, 1, 0x30000), 0x88u);
  EXPECT_EQ(readSectors(3, 1, 0x31000), 0x88u);
  const Bytes first = ram(0x30000, 512);
  const Bytes second = ram(0x31000, 512);
  const Bytes stored = patternSector(1, 0, 3, 512);
  int differing = 0;
  for (size_t i = 0; i < 512; ++i) {
    EXPECT_EQ(first[i] & 0x0F, stored[i] & 0x0F) << i;
    EXPECT_EQ(second[i] & 0x0F, stored[i] & 0x0F) << i;
    if (first[i] != second[i]) ++differing;
  }
  EXPECT_GT(differing, 256);
}

TEST_F(StxDrive, SectorsEndAtTheirPlaceOnTheTrackWithTheirReadTime) {
  StxTrackLayout track{0, 0, true, {}, {}, 6250};
  StxSectorLayout normal = floppytest::stxSector(0, 0, 1, patternSector(0, 0, 1, 512), 2);
  StxSectorLayout slow = floppytest::stxSector(0, 0, 2, patternSector(0, 0, 2, 512), 5);
  slow.readTimeUs = 20000;  // 512 bytes at 25.6 kbit/s instead of 16384 us
  track.sectors = {normal, slow};
  ASSERT_TRUE(insert(floppytest::makeStx({track})));
  selectDrive(0);
  command(0x03);
  struct Case {
    uint32_t sector;
    uint16_t bitPosition;
    uint32_t dataCycles;
  };
  const Case cases[] = {
      {1, normal.bitPosition, standardCycles(512)},
      {2, slow.bitPosition, static_cast<uint32_t>(20000ull * kStxCpuHz / 1000000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sector);
    for (int start = 0; start < 3; ++start) {
      run(start * 400000);  // whatever the angle at which the command starts
      EXPECT_EQ(readSectors(c.sector, 1, 0x10000), 0x80u);
      const int64_t id = static_cast<int64_t>(c.bitPosition / 8) * kRevolution / 6250;
      const int64_t expected = (id + standardCycles(48) + c.dataCycles + standardCycles(2)) % kRevolution;
      const int64_t phase = g_pastiClock % kRevolution;
      const int64_t distance = (phase - expected + kRevolution) % kRevolution;
      EXPECT_LT(distance, 1024) << "ended at phase " << phase << ", expected " << expected;
    }
  }
}

TEST_F(StxDrive, StepsVerifyReadAddressAndReadTrack) {
  std::vector<StxTrackLayout> tracks;
  for (uint8_t t = 0; t < 3; ++t) tracks.push_back(floppytest::plainStxTrack(t, 0, 9, patternByte));
  // Track 3's sectors claim to be on track 40: verify fails, READ ADDRESS tells.
  StxTrackLayout fake{3, 0, true, {}, {}, 6250};
  StxSectorLayout id = floppytest::stxSector(40, 0, 1, patternSector(3, 0, 1, 512), 0);
  id.idCrc = 0xBEEF;
  fake.sectors = {id};
  Bytes image(6250);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 11);
  fake.trackImage = image;
  tracks.push_back(fake);
  // Track 4's only ID field has a bad CRC.
  StxTrackLayout badId{4, 0, true, {}, {}, 6250};
  StxSectorLayout bad = floppytest::stxSector(4, 0, 1, patternSector(4, 0, 1, 512), 3);
  bad.flags = 0x18;
  badId.sectors = {bad};
  tracks.push_back(badId);
  ASSERT_TRUE(insert(floppytest::makeStx(tracks)));
  selectDrive(0);
  command(0x03);

  // STEP IN with update, verified; STEP OUT without update; SEEK with verify to a track whose
  // ID fields disagree.
  EXPECT_EQ(command(0x57) & 0x10, 0u);
  EXPECT_EQ(readRegister(0x82), 1u);
  PastiStatusBlock status{};
  g_pastiInitBlock.functions->status(&status);
  EXPECT_EQ(status.bytes[kPastiStatusHeadTrack], 1);
  EXPECT_EQ(g_pastiHeadTrack, 1);
  command(0x63);
  EXPECT_EQ(readRegister(0x82), 1u);  // the track register stayed
  EXPECT_EQ(g_pastiHeadTrack, 0);
  command(0x03);
  writeRegister(0x86, 3);
  int64_t took = 0;
  EXPECT_EQ(command(0x17, &took) & 0x10, 0x10u);  // seek error
  EXPECT_GE(took, 5 * kRevolution);
  EXPECT_EQ(g_pastiHeadTrack, 3);

  // READ ADDRESS three times: 18 bytes through the 16-byte FIFO, the first 16 reach RAM.
  setDmaAddress(0x40000);
  writeRegister(0x90, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(command(0xC0), 0x80u);
  EXPECT_EQ(readRegister(0x84), 40u);  // the ID's track number
  const Bytes idBytes = {40, 0, 1, 2, 0xBE, 0xEF};
  Bytes expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), idBytes.begin(), idBytes.end());
  expected.resize(16);
  EXPECT_EQ(ram(0x40000, 16), expected);
  EXPECT_EQ(ram(0x40010, 16), Bytes(16, 0));

  // READ TRACK gives the track image; on a track without one, the sectors in their fields.
  std::fill(ram_.begin(), ram_.end(), 0);
  setDmaAddress(0x50000);
  writeRegister(0x90, 13);
  EXPECT_EQ(command(0xE0), 0x80u);
  EXPECT_EQ(ram(0x50000, 6240), Bytes(image.begin(), image.begin() + 6240));
  writeRegister(0x86, 2);
  command(0x13);
  setDmaAddress(0x60000);
  writeRegister(0x90, 13);
  EXPECT_EQ(command(0xE0), 0x80u);
  const Bytes track = ram(0x60000, 6240);
  const Bytes mark = {0xA1, 0xA1, 0xA1, 0xFE, 2, 0, 1, 2};
  const auto found = std::search(track.begin(), track.end(), mark.begin(), mark.end());
  ASSERT_NE(found, track.end());
  const Bytes dataMark = {0xA1, 0xA1, 0xA1, 0xFB};
  const auto data = std::search(found, track.end(), dataMark.begin(), dataMark.end());
  ASSERT_NE(data, track.end());
  EXPECT_EQ(Bytes(data + 4, data + 4 + 512), floppytest::plainStxTrack(2, 0, 9, patternByte).sectors[0].data);

  // A bad ID field: verify does not take it; READ ADDRESS reads it with a CRC error.
  writeRegister(0x86, 4);
  EXPECT_EQ(command(0x17) & 0x10, 0x10u);
  EXPECT_EQ(command(0xC0), 0x88u);
}

TEST_F(StxDrive, ForceInterruptAndTheRegisterPageStaysOffTheBuiltInController) {
  ASSERT_TRUE(insert(awkwardDisk()));
  selectDrive(0);
  g_fdcStatus = 0x5A;
  g_dmaAddress = 0x123456;
  const uint32_t builtInSector = g_fdcSector;
  setDmaAddress(0x10000);
  writeRegister(0x84, 9);
  EXPECT_EQ(readRegister(0x84), 9u);
  EXPECT_EQ(g_fdcStatus, 0x5Au);
  EXPECT_EQ(g_dmaAddress, 0x123456u);
  EXPECT_EQ(g_fdcSector, builtInSector);

  // A READ stopped by FORCE INTERRUPT without a condition: no interrupt, not busy.
  writeRegister(0x84, 1);
  writeRegister(0x80, 0x80);
  run(10000);
  EXPECT_EQ(readRegister(0x80) & 1, 1u);  // busy
  writeRegister(0x80, 0xD0);
  EXPECT_EQ(waitForInterrupt(3 * kRevolution), -1);
  EXPECT_EQ(readRegister(0x80) & 1, 0u);
  // The immediate condition interrupts at once; reading the status releases the line.
  g_bPastiIrqEdge = 0;
  writeRegister(0x80, 0xD8);
  EXPECT_EQ(g_mfpRegs[kMfpGpip] & kMfpGpipFdc, 0);
  EXPECT_EQ(g_bPastiIrqEdge, 1);
  readRegister(0x80);
  EXPECT_EQ(g_mfpRegs[kMfpGpip] & kMfpGpipFdc, kMfpGpipFdc);
  // The index condition interrupts at every index pulse until another command.
  writeRegister(0x80, 0xD4);
  for (int pulse = 0; pulse < 2; ++pulse) {
    const int64_t waited = waitForInterrupt(kRevolution + 512);
    EXPECT_GE(waited, 0) << pulse;
    if (pulse == 1) {
      EXPECT_GE(waited, kRevolution - 4096);
    }
    readRegister(0x80);
  }
  writeRegister(0x80, 0xD0);
  EXPECT_EQ(waitForInterrupt(2 * kRevolution), -1);
  // WRITE SECTOR and WRITE TRACK: the image is write-protected.
  EXPECT_EQ(command(0xA0), 0xC0u);
  EXPECT_EQ(command(0xF0), 0xC0u);
}

TEST_F(StxDrive, InterruptLineEdgesAndTheClock) {
  // Asserted twice without a release: one edge.
  g_bPastiIrqEdge = 0;
  g_pastiCallbacks.irqChanged(1);
  EXPECT_EQ(g_bPastiIrqEdge, 1);
  g_bPastiIrqEdge = 0;
  g_pastiCallbacks.irqChanged(1);
  EXPECT_EQ(g_bPastiIrqEdge, 0);
  EXPECT_EQ(g_mfpRegs[kMfpGpip] & kMfpGpipFdc, 0);
  g_pastiCallbacks.irqChanged(0);
  EXPECT_EQ(g_mfpRegs[kMfpGpip] & kMfpGpipFdc, kMfpGpipFdc);

  // A frame end between two readings: the clock still counts the real cycles.
  ASSERT_TRUE(insert(awkwardDisk()));
  g_cpu.Odometer = 159000;
  const uint32_t before = pastiCycles();
  g_cpu.Odometer = 300;  // 1256 cycles to the frame end, then 300
  EXPECT_EQ(pastiCycles() - before, 1556u);
  // The clock restarts with a reset, and counts from the Odometer of that moment.
  g_cpu.Odometer = 70000;
  fdcReset();
  EXPECT_EQ(g_pastiClock, 0u);
  g_cpu.Odometer = 70100;
  EXPECT_EQ(pastiCycles(), 100u);
}

TEST_F(StxDrive, DmaCallbackStaysInsideRam) {
  const Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  struct Case {
    const char* what;
    uint32_t address;
    uint32_t count;
    uint32_t firstWritten;  // -1: nothing
    uint32_t words;
  };
  const Case cases[] = {
      {"plain", 0x1000, 16, 0x1000, 8},
      {"odd last byte dropped", 0x1000, 17, 0x1000, 8},
      {"odd address taken even", 0x1001, 4, 0x1000, 2},
      {"above 24 bits masked", 0xFF002000, 4, 0x2000, 2},
      {"vectors 0-7 kept", 0x000004, 8, 0x000008, 2},
      {"cut at the RAM size", 1024 * 1024 - 4, 16, 1024 * 1024 - 4, 2},
      {"at the top of the bus", 0xFFFFFE, 16, 0xFFFFFFFF, 0},
      {"a single byte", 0x3000, 1, 0xFFFFFFFF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(ram_.begin(), ram_.end(), 0xEE);
    PastiDmaRequest request{0, c.count, bytes.data(), c.address};
    EXPECT_EQ(g_pastiCallbacks.dmaTransfer(&request), 1u);
    size_t written = 0;
    for (size_t i = 0; i < ram_.size(); ++i) written += ram_[i] != 0xEE ? 1 : 0;
    EXPECT_EQ(written, 2u * c.words);
    if (c.words > 0) {
      const uint32_t skipped = c.firstWritten - (c.address & 0xFFFFFE);
      EXPECT_EQ(ram(c.firstWritten, 2 * c.words), Bytes(bytes.begin() + skipped, bytes.begin() + skipped + 2 * c.words));
    }
  }
}

uint32_t refusingInit(PastiInitBlock*) { return 0; }
void* refusingLibrary(const char* name) {
  return std::strcmp(name, "pastiInit") == 0 ? reinterpret_cast<void*>(&refusingInit) : nullptr;
}
void* libraryWithoutInit(const char*) { return nullptr; }

TEST(LibraryLoader, BuiltInLibrariesByNameAndTheirExports) {
  PfLibrary* pasti = pfLoadLibrary("Pasti.DLL");
  ASSERT_NE(pasti, nullptr);
  EXPECT_EQ(pfGetProcAddress(pasti, "pastiInit"), reinterpret_cast<void*>(&pastiInit));
  EXPECT_EQ(pfGetProcAddress(pasti, "pastiinit"), nullptr);  // exports keep their case
  EXPECT_EQ(pfLoadLibrary("other.dll"), nullptr);
  EXPECT_EQ(pfLoadLibrary(nullptr), nullptr);
  EXPECT_EQ(pfGetProcAddress(nullptr, "pastiInit"), nullptr);
  // A library added, then removed: a handle taken before keeps its exports.
  pfRegisterLibrary("other.dll", refusingLibrary);
  PfLibrary* other = pfLoadLibrary("OTHER.dll");
  ASSERT_NE(other, nullptr);
  pfRegisterLibrary("other.dll", nullptr);
  EXPECT_EQ(pfLoadLibrary("other.dll"), nullptr);
  EXPECT_EQ(pfGetProcAddress(other, "pastiInit"), reinterpret_cast<void*>(&refusingInit));
}

TEST_F(StxDrive, InsertRefusedWhileTheLibraryCannotBeHad) {
  const Bytes file = awkwardDisk();
  g_bPastiReady = 0;
  struct Case {
    const char* what;
    PfLibrarySymbolLookup lookup;
  };
  const Case cases[] = {
      {"no library", nullptr},
      {"no pastiInit", libraryWithoutInit},
      {"pastiInit refuses", refusingLibrary},
  };
  size_t boxes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pfRegisterLibrary("pasti.dll", c.lookup);
    for (int attempt = 0; attempt < 2; ++attempt) {  // every insert tries again, one box each
      EXPECT_FALSE(insert(file));
      EXPECT_EQ(g_driveA.loaded, 0);
      EXPECT_FALSE(pastiIsReady());
      ASSERT_EQ(g_pfHeadless.messages.size(), ++boxes);
      const PfHeadlessMessage& box = g_pfHeadless.messages.back();
      EXPECT_EQ(box.text, "Unable to load Pasti.dll ( STX image disk file support).");
      EXPECT_EQ(box.caption, "PASTI.DLL !");
      EXPECT_EQ(box.flags, kPfMessageOk | kPfMessageIconExclamation);
    }
  }
  // A snapshot's library state is refused too.
  const std::vector<uint8_t> state(64, 0);
  EXPECT_FALSE(pastiRestoreState(state.data(), static_cast<uint32_t>(state.size())));
  pfRegisterLibrary("pasti.dll", stxLibrarySymbol);
  EXPECT_TRUE(insert(file));
  EXPECT_TRUE(pastiIsReady());
  EXPECT_EQ(g_pfHeadless.messages.size(), boxes + 1);  // the failed state load showed its box
}

TEST_F(StxDrive, EjectLeavesTheLibraryWithoutTheFileBytes) {
  ASSERT_TRUE(insert(awkwardDisk()));
  selectDrive(0);
  command(0x03);
  PastiStatusBlock status{};
  g_pastiInitBlock.functions->status(&status);
  ASSERT_EQ(status.bytes[kPastiStatusMotorOn], 1);
  diskEject(g_driveA);
  EXPECT_FALSE(fdcDriveAHoldsStx());
  // The motor stops with the disk (no index pulse would ever stop it).
  g_pastiInitBlock.functions->status(&status);
  EXPECT_EQ(status.bytes[kPastiStatusMotorOn], 0);
  // The library itself now answers as an empty drive (reading freed bytes would fail here).
  const PastiFunctionTable* library = g_pastiInitBlock.functions;
  library->portA(0x05, g_pastiClock);
  PastiIoRequest request{kMode, 0x80, 0, g_pastiClock, 0, 0};
  library->io(kPastiRegisterWrite, &request);
  request = PastiIoRequest{kAccess, 0x80, 0, g_pastiClock, 0, 0};
  library->io(kPastiRegisterWrite, &request);
  for (uint32_t t = 0; t < 13 * kRevolution && request.irqLine == 0; t += 4096) {
    request = PastiIoRequest{0, 0, 0, g_pastiClock + t, 0, 0};
    library->io(kPastiUpdate, &request);
  }
  EXPECT_NE(request.irqLine, 0u);
  request = PastiIoRequest{kAccess, 0, 0, request.cycles, 0, 0};
  library->io(kPastiRegisterRead, &request);
  EXPECT_EQ(request.data & 0x10, 0x10u);  // record not found
}

TEST_F(StxDrive, LibraryStateRoundTripsInTheMiddleOfARead) {
  ASSERT_TRUE(insert(awkwardDisk()));
  selectDrive(0);
  command(0x03);
  setDmaAddress(0x10000);
  writeRegister(0x90, 9);
  writeRegister(0x84, 1);
  writeRegister(0x80, 0x90);  // all nine sectors of track 0
  run(kRevolution / 3);
  const std::vector<uint8_t> state = pastiCaptureState();
  ASSERT_FALSE(state.empty());
  const uint32_t clock = g_pastiClock;
  const int32_t odometer = g_cpu.Odometer;
  const std::vector<uint8_t> ramAtSave = ram_;

  int64_t took = waitForInterrupt();
  ASSERT_GE(took, 0);
  const uint32_t finalStatus = readRegister(0x80);
  const uint32_t finalClock = g_pastiClock;
  const Bytes first = ram(0x10000, 9 * 512);
  EXPECT_EQ(finalStatus, 0x90u);  // the multi-sector read ends when sector 10 is not found
  EXPECT_EQ(first, [] {
    Bytes all;
    for (int s = 1; s <= 9; ++s) {
      const Bytes data = floppytest::plainStxTrack(0, 0, 9, patternByte).sectors[static_cast<size_t>(s - 1)].data;
      all.insert(all.end(), data.begin(), data.end());
    }
    return all;
  }());

  // Back to the moment of the save: the same bytes, the same end at the same cycle.
  writeRegister(0x80, 0xD0);
  ram_ = ramAtSave;
  g_cpu.Odometer = odometer;
  g_mfpRegs[kMfpGpip] |= kMfpGpipFdc;
  ASSERT_TRUE(pastiRestoreState(state.data(), static_cast<uint32_t>(state.size())));
  EXPECT_EQ(g_pastiClock, clock);
  ASSERT_EQ(waitForInterrupt(), took);
  EXPECT_EQ(readRegister(0x80), finalStatus);
  EXPECT_EQ(g_pastiClock, finalClock);
  EXPECT_EQ(ram(0x10000, 9 * 512), first);

  // A block that is no state of ours is refused and changes nothing.
  std::vector<uint8_t> garbage = state;
  garbage[0] ^= 0xFF;
  EXPECT_FALSE(pastiRestoreState(garbage.data(), static_cast<uint32_t>(garbage.size())));
  EXPECT_FALSE(pastiRestoreState(state.data(), 8));
}

SnapshotStream readStream(const std::vector<uint8_t>& bytes, bool staging) {
  SnapshotStream stream;
  stream.bytes = bytes;
  stream.end = bytes.size();
  stream.bStaging = staging;
  return stream;
}

TEST_F(StxDrive, FloppyChunkCarriesTheLibraryState) {
  ASSERT_TRUE(insert(awkwardDisk()));
  selectDrive(0);
  command(0x03);
  setDmaAddress(0x10000);
  writeRegister(0x90, 2);
  writeRegister(0x84, 2);
  writeRegister(0x80, 0x80);
  for (int line = 0; line < 4000 && dmaAddress() == 0x10000; ++line) runLine();  // into the transfer
  ASSERT_GT(dmaAddress(), 0x10000u);
  ASSERT_LT(dmaAddress(), 0x10200u);
  SnapshotStream saved;
  ASSERT_TRUE(fdcSaveState(&saved));
  const std::vector<uint8_t> body = saved.bytes;
  const std::vector<uint8_t> state = pastiCaptureState();
  ASSERT_EQ(body.size(), 23 * 4 + state.size());
  EXPECT_EQ(floppytest::le32(body, 0), 4u);                              // version
  EXPECT_EQ(floppytest::le32(body, 21 * 4), 1u);                         // drive A holds STX
  EXPECT_EQ(floppytest::le32(body, 22 * 4), static_cast<uint32_t>(state.size()));
  const int32_t odometer = g_cpu.Odometer;
  const uint32_t saveClock = g_pastiClock;
  const std::vector<uint8_t> ramAtSave = ram_;
  const int64_t took = waitForInterrupt();
  ASSERT_GE(took, 0);
  const uint32_t status = readRegister(0x80);
  const uint32_t endClock = g_pastiClock;
  EXPECT_EQ(ram(0x10000, 512), floppytest::plainStxTrack(0, 0, 9, patternByte).sectors[1].data);

  // Staging reads the body and changes nothing; the load proper brings the read back.
  writeRegister(0x80, 0xD0);
  ram_ = ramAtSave;
  g_cpu.Odometer = odometer;
  g_mfpRegs[kMfpGpip] |= kMfpGpipFdc;
  SnapshotStream staging = readStream(body, true);
  ASSERT_TRUE(fdcLoadState(&staging));
  EXPECT_EQ(readRegister(0x80) & 1, 0u);  // still the stopped controller
  SnapshotStream load = readStream(body, false);
  ASSERT_TRUE(fdcLoadState(&load));
  EXPECT_EQ(load.position, body.size());
  EXPECT_EQ(g_pastiClock, saveClock);
  EXPECT_EQ(waitForInterrupt(), took);
  EXPECT_EQ(readRegister(0x80), status);
  EXPECT_EQ(g_pastiClock, endClock);
  EXPECT_EQ(ram(0x10000, 512), floppytest::plainStxTrack(0, 0, 9, patternByte).sectors[1].data);

  // A state size reaching past the chunk is refused before anything is read.
  std::vector<uint8_t> cut = body;
  floppytest::putLe32(cut, 22 * 4, static_cast<uint32_t>(state.size() + 1));
  SnapshotStream tooLong = readStream(cut, true);
  EXPECT_FALSE(fdcLoadState(&tooLong));
  // A block the library does not take is skipped, and the load goes on.
  std::vector<uint8_t> foreign = body;
  foreign[23 * 4] ^= 0xFF;
  SnapshotStream refused = readStream(foreign, false);
  EXPECT_TRUE(fdcLoadState(&refused));
  EXPECT_EQ(refused.position, foreign.size());
  // Flag 1 with size 0 (the library was not ready at the save): nothing more is read.
  std::vector<uint8_t> empty(body.begin(), body.begin() + 23 * 4);
  floppytest::putLe32(empty, 22 * 4, 0);
  SnapshotStream none = readStream(empty, false);
  EXPECT_TRUE(fdcLoadState(&none));
  EXPECT_EQ(none.position, empty.size());

  // With no STX image inserted and the library not loaded yet, the load still loads it and
  // hands it the state.
  diskEject(g_driveA);
  g_bPastiReady = 0;
  SnapshotStream fresh = readStream(body, false);
  ASSERT_TRUE(fdcLoadState(&fresh));
  EXPECT_TRUE(pastiIsReady());
  EXPECT_EQ(g_pastiClock, saveClock);  // the library's cycle count at the save
}

TEST_F(StxDrive, MalformedFilesAreRefusedWithTheRecordAndFieldThatDoNotFit) {
  const Bytes good = awkwardDisk();
  const size_t third = 16 + 2 * (16 + 9 * 512);  // the record with descriptors
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
    const char* reason;
  };
  const Case cases[] = {
      {"wrong version", [](Bytes& b) { b[4] = 2; }, "does not begin with the STX mark"},
      {"record larger than the file", [](Bytes& b) { floppytest::putLe32(b, 16, 0x7F000000); },
       "track record 0 (side 0, track 0): its size of 2130706432 bytes runs past the end of the file"},
      {"record smaller than its header", [](Bytes& b) { floppytest::putLe32(b, 16, 4); },
       "track record 0 (side 0, track 0): its size of 4 bytes is shorter than its 16-byte header"},
      {"sector descriptors past the record", [&](Bytes& b) { floppytest::putLe16(b, third + 8, 0x4000); },
       "track record 2 (side 0, track 1): its 16384 sector descriptors"},
      {"fuzzy mask past the record", [&](Bytes& b) { floppytest::putLe32(b, third + 4, 0x100000); },
       "1048576-byte fuzzy mask do not fit"},
      {"plain sectors past the record", [](Bytes& b) { floppytest::putLe16(b, 16 + 8, 10); },
       "track record 0 (side 0, track 0): its sector count 10 (512 bytes each) does not fit in its 4624 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    c.spoil(bad);
    EXPECT_FALSE(insert(bad));
    EXPECT_EQ(g_driveA.loaded, 0);
    EXPECT_NE(std::string(diskLastError()).find(c.reason), std::string::npos) << diskLastError();
  }
  EXPECT_TRUE(insert(good));
}

// A file of a few KB whose records claim far more sectors than they hold: refused before the
// sector table grows, and a file whose counts do fit costs a small multiple of its size.
TEST(StxFormat, SectorTablesStayWithinWhatTheFileHolds) {
  // The 16-byte file header of an STX image of trackCount records.
  auto header = [](uint8_t trackCount) {
    Bytes file(16, 0);
    file[0] = 'R';
    file[1] = 'S';
    file[2] = 'Y';
    floppytest::putLe16(file, 4, 3);
    file[10] = trackCount;
    return file;
  };
  auto hostile = [&](bool descriptors) {
    Bytes file = header(255);
    for (uint32_t record = 0; record < 255; ++record) {
      const size_t at = file.size();
      file.resize(at + 16, 0);
      floppytest::putLe32(file, at, 16);
      floppytest::putLe16(file, at + 8, 65535);  // sectors claimed
      floppytest::putLe16(file, at + 10, descriptors ? kStxTrackDescriptors : 0);
      file[at + 14] = static_cast<uint8_t>(record);
    }
    return file;
  };
  for (bool descriptors : {false, true}) {
    SCOPED_TRACE(descriptors ? "descriptors" : "plain sectors");
    const Bytes file = hostile(descriptors);
    StxDisk disk;
    std::string reason;
    EXPECT_FALSE(stxParse(file.data(), static_cast<uint32_t>(file.size()), &disk, &reason));
    EXPECT_EQ(reason.rfind("track record 0 (side 0, track 0): its ", 0), 0u) << reason;
    EXPECT_EQ(disk.sectors.capacity(), 0u);
  }
  // Descriptors that do fit: one per 16 bytes of the file, each pointing at the same data.
  Bytes file = header(1);
  const uint32_t count = 4000;
  file.resize(16 + 16 + count * 16 + 1024, 0);
  floppytest::putLe32(file, 16, 16 + count * 16 + 1024);
  floppytest::putLe16(file, 16 + 8, count);
  floppytest::putLe16(file, 16 + 10, kStxTrackDescriptors);
  for (uint32_t k = 0; k < count; ++k) file[16 + 16 + k * 16 + 11] = 3;  // 1024-byte sectors
  StxDisk disk;
  std::string reason;
  ASSERT_TRUE(stxParse(file.data(), static_cast<uint32_t>(file.size()), &disk, &reason)) << reason;
  EXPECT_EQ(disk.sectors.size(), count);
  EXPECT_LE(disk.sectors.capacity() * sizeof(StxSector), 4 * file.size());
}

TEST_F(StxDrive, ProbedForTheDiskBrowser) {
  const Bytes file = awkwardDisk();
  const std::string path = dir_.path("probe.stx");
  floppytest::writeFile(path, file);
  DiskImageInfo info{};
  ASSERT_TRUE(diskProbe(path.c_str(), &info));
  EXPECT_EQ(info.type, static_cast<uint32_t>(DiskImageStx));
  EXPECT_EQ(info.fileSize, static_cast<int32_t>(file.size()));
  EXPECT_EQ(info.sides, 0);
  EXPECT_EQ(info.writable, 0u);
}

}  // namespace
