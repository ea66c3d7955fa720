// The DMA chip and WD1772 driven through their registers as the 68000 reaches them: the
// register page, every command's status, timing, interrupt line and DMA into RAM.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "floppy/disk.h"
#include "floppy/fdc.h"
#include "floppy_fixtures.h"
#include "machine/machine.h"
#include "machine/mfp.h"
#include "sound/drive_noise.h"
#include "sound/sound_mix.h"
#include "sound/ym_page.h"

namespace {

using floppytest::Bytes;
using floppytest::ScratchDir;
using floppytest::writeFile;

// Near half of 32767, so a jitter term comes out near half its range and differs from both 0 and
// the full range.
constexpr uint32_t kRandomValue = 16383;  // every random draw: J(x) = 16383 * x / 32767
uint32_t fixedRandom() { return kRandomValue; }
// Divides after multiplying in 64 bits, since 16383 * 4000000 does not fit in 32. The result is
// cut down, not rounded: J(4000) = 1999, J(8000) = 3999, J(160000) = 79997, J(4000000) = 1999938.
int32_t J(int32_t range) { return static_cast<int32_t>(int64_t{kRandomValue} * range / 32767); }

// The cycle time passed with a register write; event times in the tests are counted from it.
constexpr int32_t kNow = 1000;

class Controller : public ::testing::Test {
 protected:
  // The controller, DMA and drive keep their state in globals, so each test starts by putting them
  // all back to an idle controller with its motor off.
  void SetUp() override {
    // The buffer is larger than the 1 MB given to g_ramSize, which leaves room to check that a
    // transfer stops at the end of RAM.
    ram_.assign(kRamAreaSize, 0);
    savedRamBase_ = g_ramBase;
    savedRamSize_ = g_ramSize;
    g_ramBase = ram_.data();
    g_ramSize = 1024 * 1024;
    fdcSetRandomSource(fixedRandom);
    g_fdcEventTime = 0;
    g_fdcPhase = kFdcPhaseNone;
    g_bFdcMotorOn = 0;
    g_fdcTrack = 0;
    g_fdcSector = 0;
    g_fdcData = 0;
    g_fdcStatus = 0;
    g_fdcCompletionStatus = 0;
    g_fdcStepDirection = 0;
    g_dmaAddress = 0;
    // -1 means that no transfer has an end address waiting for its event.
    g_dmaNextAddress = -1;
    g_dmaSectorCount = 0;
    FastDisk = 0;
    FloppyAProtected = 0;
    g_ymRegisters[14] = 0x01;  // side 0
    g_mfpRegs[kMfpGpip] = 0xFF;
    g_mfpRegs[kMfpIprb] = 0;
    g_driveNoiseCurrent = nullptr;
    channel7Requests_ = 0;
    // An image whose every sector says where it is: bytes (track, side, sector, index).
    image_.clear();
    for (int track = 0; track < 80; ++track) {
      for (int side = 0; side < 2; ++side) {
        for (int sector = 1; sector <= 9; ++sector) {
          // 128 groups of 4 bytes make 512, and the index i / 4 stays within 0 to 127.
          for (int i = 0; i < 512; i += 4) {
            image_.insert(image_.end(), {static_cast<uint8_t>(track), static_cast<uint8_t>(side),
                                         static_cast<uint8_t>(sector), static_cast<uint8_t>(i / 4)});
          }
        }
      }
    }
    // Little-endian fields: 0xA0, 0x05 is 0x05A0 = 1440 = 80 * 2 * 9. They are patched before the
    // file is written, so image_ stays equal to the file and imageSector(0, 0, 1) includes them.
    image_[0x13] = 0xA0;  // boot sector: 1440 sectors, 9 per track, 2 sides
    image_[0x14] = 0x05;
    image_[0x18] = 9;
    image_[0x19] = 0;
    image_[0x1A] = 2;
    image_[0x1B] = 0;
    path_ = dir_.path("disk.st");
    writeFile(path_, image_);
    ASSERT_TRUE(diskInsert(g_driveA, path_.c_str()));
    // Set again after the insertion, so the test starts with the line high whatever diskInsert did
    // to the register.
    g_mfpRegs[kMfpGpip] = 0xFF;
  }
  void TearDown() override {
    // Ejecting writes a modified image back to its file, so the flag is cleared first to drop what
    // the test changed.
    g_driveA.modified = 0;
    diskEject(g_driveA);
    // A null source brings back the built-in generator.
    fdcSetRandomSource(nullptr);
    FastDisk = 0;
    FloppyAProtected = 0;
    // ram_ dies with the fixture, so the globals must not go on pointing into it.
    g_ramBase = savedRamBase_;
    g_ramSize = savedRamSize_;
  }

  // The 68000's view: a mode word at FF8606, then a word at FF8604.
  void writeRegister(uint32_t mode, uint32_t value, int32_t now = kNow) {
    // The mode word must come first because it picks the register that the next word reaches. It
    // also sets the DMA direction and disable bits: a mode of 0x80 leaves DMA enabled, disk to
    // memory.
    dmaWriteWord(0xFF8606, mode, nullptr, 0);
    dmaWriteWord(0xFF8604, value, nullptr, static_cast<uint32_t>(now));
  }
  uint32_t readRegister(uint32_t mode) {
    dmaWriteWord(0xFF8606, mode, nullptr, 0);
    return dmaReadWord(0xFF8604, nullptr, 0);
  }
  // Selects mode 0x80 and so resets the DMA direction. A test that needs another mode for its
  // command writes the two words itself.
  void command(uint32_t value, int32_t now = kNow) { writeRegister(0x80, value, now); }
  // Same selection as command(): the address that takes a command when written gives the status
  // when read.
  uint32_t status() { return readRegister(0x80); }
  // The shifted values keep their higher bits, 0x0ABC for the middle byte of 0x0ABCDE, so this
  // relies on dmaWriteByte using the low 8 bits alone.
  void setDmaAddress(uint32_t address) {
    dmaWriteByte(0xFF8609, address >> 16, nullptr, 0);
    dmaWriteByte(0xFF860B, address >> 8, nullptr, 0);
    dmaWriteByte(0xFF860D, address, nullptr, 0);
  }
  uint32_t dmaAddressRead() {
    return (dmaReadByte(0xFF8609, nullptr, 0) << 16) | (dmaReadByte(0xFF860B, nullptr, 0) << 8) |
           dmaReadByte(0xFF860D, nullptr, 0);
  }
  // The line is active low: 0xFF in the register means released, 0xDF means asserted.
  bool lineAsserted() const { return (g_mfpRegs[kMfpGpip] & kMfpGpipFdc) == 0; }

  // The controller event as the scheduler runs it when the CPU reaches g_fdcEventTime.
  void runEvent() {
    ASSERT_NE(g_fdcPhase, kFdcPhaseNone);
    // The end address is taken over before the phase runs, so a following sector of a multiple
    // read continues where the last one ended.
    if (g_dmaNextAddress != -1) {
      g_dmaAddress = static_cast<uint32_t>(g_dmaNextAddress);
      g_dmaNextAddress = -1;
    }
    switch (g_fdcPhase) {
      case kFdcPhaseCompletion:
        g_fdcStatus = g_fdcCompletionStatus;
        g_mfpRegs[kMfpGpip] &= static_cast<uint8_t>(~kMfpGpipFdc);
        // Counted from the completion's own time, not from the time of the command.
        g_fdcEventTime += kFdcMotorRunOnCycles;
        g_fdcPhase = kFdcPhaseMotorOff;
        // Stands for the interrupt request made at completion. FORCE INTERRUPT 0xD0 ends a command
        // without passing here, which is how a test tells the two apart.
        ++channel7Requests_;
        break;
      // The call sets the next phase and time itself: another sector, or the completion.
      case kFdcPhaseNextSector: fdcReadNextSector(g_fdcEventTime); break;
      case kFdcPhaseMotorOff:
        g_fdcPhase = kFdcPhaseNone;
        g_bFdcMotorOn = 0;
        g_fdcStatus = 0;
        break;
    }
  }

  Bytes ramBytes(uint32_t address, size_t count) const {
    Bytes out;
    for (size_t i = 0; i < count; ++i) {
      // RAM holds each 16-bit word with its bytes swapped, so the byte the 68000 sees at address a
      // lies at index a ^ 1: address 0x2000 is ram_[0x2001].
      out.push_back(ram_[(address + i) ^ 1]);
    }
    return out;
  }
  Bytes imageSector(int track, int side, int sector) const {
    // Sectors count from 1, and both sides of a track lie together. Track 3, side 1, sector 5 is
    // block (3 * 2 + 1) * 9 + 4 = 67, at byte 34304.
    const size_t offset = static_cast<size_t>(((track * 2 + side) * 9 + sector - 1) * 512);
    return Bytes(image_.begin() + static_cast<long>(offset), image_.begin() + static_cast<long>(offset + 512));
  }

  std::vector<uint8_t> ram_;
  uint8_t* savedRamBase_ = nullptr;
  uint32_t savedRamSize_ = 0;
  ScratchDir dir_;
  std::string path_;
  Bytes image_;
  int channel7Requests_ = 0;
};

TEST_F(Controller, RegisterSelectionAndWidths) {
  EXPECT_EQ(dmaReadWord(0xFF8606, nullptr, 0), 0xFFFFu);
  // Track (0x82) and sector (0x84) keep 8 bits of the word, while data (0x86) and the DMA sector
  // count (0x90) keep all 16.
  writeRegister(0x82, 0x1234);
  EXPECT_EQ(readRegister(0x82), 0x0034u);
  writeRegister(0x84, 0x1207);
  EXPECT_EQ(readRegister(0x84), 0x0007u);
  writeRegister(0x86, 0x1234);
  EXPECT_EQ(readRegister(0x86), 0x1234u);
  writeRegister(0x90, 0x1234);
  EXPECT_EQ(readRegister(0x90), 0x1234u);
  EXPECT_EQ(g_dmaSectorCount, 0x1234u);
  g_fdcStatus = 0x80;
  EXPECT_EQ(readRegister(0x80), 0x80u);
  EXPECT_EQ(dmaReadWord(0xFF8606, nullptr, 0), 0xFFFFu);
  // Mode bits: 6 disables the DMA, 8 sets memory to disk.
  dmaWriteWord(0xFF8606, 0x01C0, nullptr, 0);
  // 0x01C0 holds 0x40 and 0x100, the two bits tested here; 0x0080 below has neither, so both flags
  // must fall again.
  EXPECT_EQ(g_bDmaDisabled, 1u);
  EXPECT_EQ(g_bDmaWrite, 1u);
  dmaWriteWord(0xFF8606, 0x0080, nullptr, 0);
  EXPECT_EQ(g_bDmaDisabled, 0u);
  EXPECT_EQ(g_bDmaWrite, 0u);
  // A byte write to the access register neither starts a command nor changes a register.
  writeRegister(0x82, 0x0005);
  // With the command register selected, a byte of 0 taken as a command would be a RESTORE and
  // would move track 5 to 0, so the unchanged track and phase prove it was ignored.
  dmaWriteWord(0xFF8606, 0x0080, nullptr, 0);
  dmaWriteByte(0xFF8605, 0x00, nullptr, 0);
  dmaWriteByte(0xFF8604, 0x00, nullptr, 0);
  EXPECT_EQ(g_fdcPhase, kFdcPhaseNone);
  EXPECT_EQ(g_fdcTrack, 5);
  EXPECT_EQ(dmaReadByte(0xFF8605, nullptr, 0), 0xFFFFu);  // the controller is not readable by bytes
}

TEST_F(Controller, DmaAddressBytesAndWords) {
  // Of a word, the low byte counts and lands in the middle byte of the address: 0x0012 gives
  // 0x001200.
  dmaWriteWord(0xFF860A, 0x0012, nullptr, 0);
  EXPECT_EQ(g_dmaAddress, 0x001200u);
  g_dmaAddress = 0x012345;
  // Word reads return one address byte in the low half and 0xFF in the high half.
  EXPECT_EQ(dmaReadWord(0xFF8608, nullptr, 0), 0xFF01u);
  EXPECT_EQ(dmaReadWord(0xFF860A, nullptr, 0), 0xFF23u);
  EXPECT_EQ(dmaReadWord(0xFF860C, nullptr, 0), 0xFF45u);
  setDmaAddress(0x0ABCDE);
  EXPECT_EQ(dmaAddressRead(), 0x0ABCDEu);
  // The 0xFF in the high half is ignored, and the two lower address bytes keep their values.
  dmaWriteWord(0xFF8608, 0xFF07, nullptr, 0);
  EXPECT_EQ(g_dmaAddress, 0x07BCDEu);
  // A write to any address byte drops a pending end address.
  g_dmaNextAddress = 0x123456;
  dmaWriteByte(0xFF860D, 0x00, nullptr, 0);
  EXPECT_EQ(g_dmaNextAddress, -1);
  EXPECT_EQ(dmaReadByte(0xFF8601, nullptr, 0), 0xFFFFu);
  EXPECT_EQ(dmaReadWord(0xFF8600, nullptr, 0), 0xFFFFu);
}

TEST_F(Controller, HardDiskAccessFillsZerosWithinRam) {
  std::fill(ram_.begin(), ram_.end(), 0x77);
  setDmaAddress(0x10000);
  writeRegister(0x90, 2);
  for (uint32_t mode : {0x0000u, 0x0088u}) {  // bit 7 clear, or bit 3 set
    // Filled again for each mode, so the zeros found afterwards come from this access and not from
    // the one before.
    std::fill(ram_.begin() + 0x10000, ram_.begin() + 0x10200, 0x77);
    writeRegister(mode, 0x0080);
    // 256 bytes are cleared although the sector count is 2. The address is not set again between
    // the modes, so the second pass also shows that the access leaves it where it was.
    EXPECT_TRUE(ramBytes(0x10000, 256) == Bytes(256, 0)) << mode;
    EXPECT_EQ(ram_[0x10100], 0x77) << mode;
    EXPECT_EQ(g_fdcPhase, kFdcPhaseNone);
  }
  // Cut at the end of RAM.
  setDmaAddress(g_ramSize - 64);
  writeRegister(0x0000, 0x0080);
  EXPECT_TRUE(ramBytes(g_ramSize - 64, 64) == Bytes(64, 0));
  // The byte just past the RAM size keeps its fill, since the clearing stops after the 64 bytes
  // that remain.
  EXPECT_EQ(ram_[g_ramSize], 0x77);
}

TEST_F(Controller, RestoreWithSpinUpLongSeekAndCompletion) {
  g_fdcTrack = 40;
  g_mfpRegs[kMfpGpip] = 0xDF;  // line asserted by an earlier command
  command(0x00);
  // 0x80 is the motor and 0x01 busy. Bit 0x20 is missing because the motor is not yet up to speed,
  // and 0x04 because the head started away from track 0.
  EXPECT_EQ(status(), 0x81u);
  EXPECT_FALSE(lineAsserted());
  // Spin-up, then 40 steps at 48000 for rate 0, a jitter and the fixed 120000 of RESTORE and SEEK:
  // 1000 + 9600000 + 1999938 + 1920000 + 1999 + 120000 = 13642937.
  EXPECT_EQ(g_fdcEventTime, kNow + 9600000 + J(4000000) + 40 * 48000 + J(4000) + 120000);
  EXPECT_EQ(g_fdcPhase, kFdcPhaseCompletion);
  // The track takes its final value when the command is written; the event changes just the status
  // and the line.
  EXPECT_EQ(g_fdcTrack, 0);
  EXPECT_EQ(g_bFdcMotorOn, 1);
  // The long seek started first; the spin-up replaced it.
  EXPECT_EQ(g_driveNoiseCurrent, &g_driveSoundMotorStart);
  runEvent();
  EXPECT_EQ(status(), 0xA4u);
  // The status read just above does not release the line.
  EXPECT_TRUE(lineAsserted());
  EXPECT_EQ(channel7Requests_, 1);
  EXPECT_EQ(g_fdcPhase, kFdcPhaseMotorOff);
  runEvent();
  EXPECT_EQ(status(), 0u);
  EXPECT_EQ(g_bFdcMotorOn, 0);
}

TEST_F(Controller, TypeOneCommands) {
  struct Case {
    const char* what;
    uint32_t command;
    int32_t trackBefore;
    uint32_t data;  // SEEK target
    uint32_t directionBefore;
    bool motorOn;
    // Steps times step time plus J(4000), with 120000 more for RESTORE and SEEK but not for the
    // STEP commands. The low two command bits give 48000, 96000, 16000 and 24000 for 0 to 3.
    int32_t expectedDelay;
    int32_t trackAfter;
    // Motor and busy, plus 0x04 if the head began on track 0 and 0x20 if the motor was running and
    // the command has h (0x08) clear. SEEK 0x1B has h set, so it shows 0x81 even with the motor
    // on.
    uint32_t startStatus;
    // Carries 0x20 in each row, and 0x04 just where the head ends on track 0; a track of -1 does
    // not count as 0.
    uint32_t completion;
    uint32_t directionAfter;
    DriveNoiseSample* noise;
  };
  // One trace: SEEK 0x12 from 2 to 5 takes 3 * 16000 + 1999 + 120000 = 169999 cycles and turns the
  // direction to 1, inwards. A SEEK to the same track leaves the direction alone. Three steps play
  // the head step sound, ten the long seek, and a spin-up replaces either.
  const Case cases[] = {
      {"SEEK to the same track", 0x1B, 7, 7, 0, true, J(4000) + 120000, 7, 0x81, 0xA0, 0, nullptr},
      {"SEEK in by 3, rate 2", 0x12, 2, 5, 0, true, 3 * 16000 + J(4000) + 120000, 5, 0xA1, 0xA0, 1,
       &g_driveSoundHeadStep},
      {"SEEK out to 0 by 10, rate 3", 0x13, 10, 0, 1, true, 10 * 24000 + J(4000) + 120000, 0, 0xA1, 0xA4, 0,
       &g_driveSoundLongSeek},
      {"SEEK with h, motor off", 0x19, 1, 3, 0, false, 2 * 96000 + J(4000) + 120000, 3, 0x81, 0xA0, 1,
       &g_driveSoundHeadStep},
      {"SEEK with spin-up", 0x10, 0, 0, 0, false, 9600000 + J(4000000) + J(4000) + 120000, 0, 0x85, 0xA4, 0,
       &g_driveSoundMotorStart},
      {"STEP IN", 0x48, 4, 0, 0, false, 48000 + J(4000), 5, 0x81, 0xA0, 1, &g_driveSoundHeadStep},
      {"STEP OUT to 0", 0x62, 1, 0, 1, true, 16000 + J(4000), 0, 0xA1, 0xA4, 0, &g_driveSoundHeadStep},
      {"STEP OUT from 0", 0x63, 0, 0, 1, true, 24000 + J(4000), -1, 0xA5, 0xA0, 0, &g_driveSoundHeadStep},
      {"STEP follows the last direction in", 0x38, 4, 0, 1, false, 48000 + J(4000), 5, 0x81, 0xA0, 1,
       &g_driveSoundHeadStep},
      {"STEP follows the last direction out", 0x28, 4, 0, 0, false, 48000 + J(4000), 3, 0x81, 0xA0, 0,
       &g_driveSoundHeadStep},
      {"RESTORE at 0", 0x03, 0, 0, 0, true, J(4000) + 120000, 0, 0xA5, 0xA4, 0, nullptr},
      {"RESTORE from -1 takes no steps", 0x08, -1, 0, 0, false, J(4000) + 120000, 0, 0x81, 0xA4, 0,
       &g_driveSoundHeadStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A set busy bit would make the controller ignore the next command.
    g_fdcStatus = 0;
    g_fdcTrack = c.trackBefore;
    g_fdcData = c.data;
    g_fdcStepDirection = c.directionBefore;
    g_bFdcMotorOn = c.motorOn ? 1 : 0;
    g_driveNoiseCurrent = nullptr;
    command(c.command);
    EXPECT_EQ(g_fdcEventTime - kNow, c.expectedDelay);
    EXPECT_EQ(g_fdcTrack, c.trackAfter);
    EXPECT_EQ(status(), c.startStatus);
    // The final status is worked out when the command is written and waits here until the event
    // copies it.
    EXPECT_EQ(g_fdcCompletionStatus, c.completion);
    EXPECT_EQ(g_fdcStepDirection, c.directionAfter);
    EXPECT_EQ(g_driveNoiseCurrent, c.noise);
    runEvent();
    EXPECT_EQ(status(), c.completion);
  }
}

TEST_F(Controller, ReadSectorCopiesAtOnceAndMovesTheDmaAddressAtTheEvent) {
  const uint32_t address = 0x20000;
  setDmaAddress(address);
  g_fdcTrack = 3;
  writeRegister(0x84, 5);
  g_ymRegisters[14] = 0x00;  // bit 0 clear: side 1
  g_mfpRegs[kMfpGpip] = 0xDF;
  command(0x84);  // E set: head settle; motor off: spin-up
  EXPECT_EQ(status(), 0x81u);
  EXPECT_FALSE(lineAsserted());
  // The data is already in RAM while the status still says busy; what waits for the event is the
  // DMA address, the final status and the line.
  EXPECT_TRUE(ramBytes(address, 512) == imageSector(3, 1, 5));
  // 1000 + 9600000 + 1999938 + 120000 + 160000 + 3999 = 11884937; 160000 plus the jitter is the
  // time of the sector itself.
  EXPECT_EQ(g_fdcEventTime, kNow + 9600000 + J(4000000) + 120000 + 160000 + J(8000));
  EXPECT_EQ(dmaAddressRead(), address);  // until the event
  runEvent();
  EXPECT_EQ(dmaAddressRead(), address + 512);
  EXPECT_EQ(status(), 0x80u);
  // A single read leaves the sector register as it was.
  EXPECT_EQ(readRegister(0x84), 5u);
  EXPECT_TRUE(lineAsserted());
  // Motor running, h set: no spin-up, no settle.
  g_bFdcMotorOn = 1;
  command(0x88, 5000);
  EXPECT_EQ(g_fdcEventTime, 5000 + 160000 + J(8000));
  // The second read lands 512 bytes further on because the event moved the address; the sector is
  // the same one.
  EXPECT_TRUE(ramBytes(address + 512, 512) == imageSector(3, 1, 5));
}

TEST_F(Controller, MultipleSectorReads) {
  struct Case {
    uint32_t count;
    uint32_t firstSector;
    int transferred;       // sectors that reach RAM
    uint32_t lastStatus;
    // 3 sectors from 1 leave 4, but a count of 1 leaves the register alone. The read that overruns
    // stops at 10, the first sector it could not find.
    uint32_t sectorAfter;
  };
  const Case cases[] = {
      {3, 1, 3, 0x80, 4},
      {1, 1, 1, 0x80, 1},
      {0, 2, 1, 0x80, 2},  // a count of 0 still reads the named sector, and only it
      {5, 7, 3, 0x90, 10},  // runs past sector 9 of the track
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count) + " from " + std::to_string(c.firstSector));
    std::fill(ram_.begin(), ram_.end(), 0);
    const uint32_t address = 0x30000;
    setDmaAddress(address);
    g_fdcTrack = 2;
    g_bFdcMotorOn = 1;
    g_fdcStatus = 0;
    writeRegister(0x90, c.count);
    writeRegister(0x84, c.firstSector);
    // 0x98 is READ SECTOR with the multiple bit 0x10 and h, so no spin-up enters the times.
    command(0x98);
    int events = 0;
    int32_t previous = g_fdcEventTime;
    while (g_fdcPhase == kFdcPhaseNextSector) {
      runEvent();
      ++events;
      // A sector that is found comes 163999 cycles after the last event; the missing sector 10
      // sets another completion status, so its longer wait is left out.
      if (g_fdcCompletionStatus == 0x80) {
        EXPECT_EQ(g_fdcEventTime - previous, 160000 + J(8000));
      }
      previous = g_fdcEventTime;
    }
    EXPECT_EQ(g_fdcPhase, kFdcPhaseCompletion);
    runEvent();
    EXPECT_EQ(status(), c.lastStatus);
    EXPECT_EQ(readRegister(0x84), c.sectorAfter);
    for (int i = 0; i < c.transferred; ++i) {
      EXPECT_TRUE(ramBytes(address + 512 * i, 512) == imageSector(2, 0, static_cast<int>(c.firstSector) + i)) << i;
    }
    // Nothing may be written past the last good sector, and the RAM was zeroed beforehand to show
    // it.
    EXPECT_TRUE(ramBytes(address + 512 * c.transferred, 512) == Bytes(512, 0));
    EXPECT_EQ(dmaAddressRead(), address + 512u * static_cast<uint32_t>(c.transferred));
  }
}

TEST_F(Controller, ReadTransferLimits) {
  struct Case {
    const char* what;
    uint32_t mode;
    uint32_t address;
    uint32_t firstChanged;  // first RAM address written
    uint32_t bytesWritten;
  };
  // The rows that move nothing stand first: no event is run here, so a row that does transfer
  // leaves its end address pending, while these expect -1.
  const Case cases[] = {
      {"DMA disabled", 0xC0, 0x1000, 0, 0},
      {"DMA set to write", 0x180, 0x1000, 0, 0},
      {"address at the end of RAM", 0x80, 1024 * 1024, 0, 0},
      {"cut at the end of RAM", 0x80, 1024 * 1024 - 100, 1024 * 1024 - 100, 100},
      {"below 8: the vectors are kept", 0x80, 0, 8, 504},
      {"odd address: bit 0 does not count", 0x80, 0x2001, 0x2000, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sector read holds bytes of 0 to 127 and 0xA0 but no 0xEE, so each byte written shows up
    // in the count below.
    std::fill(ram_.begin(), ram_.end(), 0xEE);
    g_fdcStatus = 0;
    g_bFdcMotorOn = 1;
    g_dmaAddress = c.address;
    g_fdcTrack = 0;
    writeRegister(0x84, 1);
    // Written after the sector register and without command(), since both of those would replace
    // the mode under test.
    dmaWriteWord(0xFF8606, c.mode, nullptr, 0);
    dmaWriteWord(0xFF8604, 0x88, nullptr, kNow);
    // The command succeeds whether or not a byte reached RAM.
    EXPECT_EQ(g_fdcCompletionStatus, 0x80u);
    size_t changed = 0;
    uint32_t first = 0xFFFFFFFF;
    for (uint32_t a = 0; a < kRamAreaSize; ++a) {
      if (ram_[a ^ 1] != 0xEE) {
        first = std::min(first, a);
        ++changed;
      }
    }
    EXPECT_EQ(changed, c.bytesWritten);
    if (c.bytesWritten > 0) {
      EXPECT_EQ(first, c.firstChanged);
      const Bytes expected = imageSector(0, 0, 1);
      // The offset into the sector is counted from the even address: 0x2001 starts at 0x2000,
      // offset 0. For address 0 the first write is at 8, so the comparison starts at sector byte 8
      // and covers 504.
      const uint32_t start = c.address & ~1u;
      EXPECT_TRUE(ramBytes(first, c.bytesWritten) ==
                  Bytes(expected.begin() + (first - start), expected.begin() + (first - start) + c.bytesWritten));
      // The end address counts from where the sector began, so the skipped vectors are included: 8
      // + 504 = 512.
      EXPECT_EQ(g_dmaNextAddress, static_cast<int32_t>(first + c.bytesWritten));
    } else {
      EXPECT_EQ(g_dmaNextAddress, -1);
    }
  }
}

TEST_F(Controller, ReadSectorNotFound) {
  // STEP OUT from track 0 leaves the track register at -1: the next read finds nothing.
  g_bFdcMotorOn = 1;
  command(0x68);
  runEvent();
  ASSERT_EQ(g_fdcTrack, -1);
  writeRegister(0x84, 1);
  command(0x88, 2000);
  // A failed search takes 6400000 cycles without jitter, against 163999 for a sector that is
  // found.
  EXPECT_EQ(g_fdcEventTime, 2000 + 6400000);
  runEvent();
  EXPECT_EQ(status(), 0x90u);
  // Sector 10 of a 9-sector track, with spin-up.
  g_fdcTrack = 1;
  g_bFdcMotorOn = 0;
  writeRegister(0x84, 10);
  command(0x80, 3000);
  // Spin-up comes before the search: 3000 + 9600000 + 1999938 + 6400000 = 18002938.
  EXPECT_EQ(g_fdcEventTime, 3000 + 9600000 + J(4000000) + 6400000);
  runEvent();
  EXPECT_EQ(status(), 0x90u);
}

// With no disk the drive sends no index pulses: spin-up, the sector search and the track
// commands wait for ever, busy, until FORCE INTERRUPT; the type I status and the writes see the
// drive's write-protect line, which an empty drive holds active.
TEST_F(Controller, EmptyDriveSendsNoIndexPulses) {
  struct Case {
    const char* what;
    bool motorOn;
    uint32_t command;
    bool completes;
    uint32_t statusWhileBusy;   // read right after the command
    uint32_t completionStatus;  // after the event, when it completes
  };
  const Case cases[] = {
      {"RESTORE without spin-up steps to track 0", false, 0x0B, true, 0xC5, 0xE4},
      {"SEEK with the motor running", true, 0x13, true, 0xE5, 0xE4},
      {"SEEK with spin-up never starts stepping", false, 0x13, false, 0xC5, 0},
      {"READ SECTOR with spin-up", false, 0x80, false, 0x81, 0},
      {"READ SECTOR with the motor running finds no ID field", true, 0x88, false, 0x81, 0},
      {"READ ADDRESS", true, 0xC0, false, 0x81, 0},
      {"READ TRACK", true, 0xE0, false, 0x81, 0},
      {"WRITE SECTOR sees the write protection", true, 0xA0, true, 0x80, 0xC0},
      {"WRITE TRACK sees the write protection", true, 0xF0, true, 0xA0, 0xC0},
  };
  diskEject(g_driveA);
  for (const Case& c : cases) {
    // A case that never completes leaves the controller waiting, so each one starts from a forced
    // idle state.
    g_fdcStatus = 0;
    g_fdcPhase = kFdcPhaseNone;
    g_fdcTrack = 0;
    g_fdcData = 0;
    g_bFdcMotorOn = c.motorOn ? 1 : 0;
    writeRegister(0x84, 1);
    command(c.command, 2000);
    EXPECT_EQ(status(), c.statusWhileBusy) << c.what;
    if (c.completes) {
      runEvent();
      EXPECT_EQ(status(), c.completionStatus) << c.what;
      continue;
    }
    EXPECT_EQ(g_fdcPhase, kFdcPhaseNone) << c.what << ": no event ever ends it";
    EXPECT_EQ(g_bFdcMotorOn, 1) << c.what;
    // This RESTORE completes on an idle controller even with no disk, so the unchanged status and
    // phase show it was refused.
    command(0x0B, 3000);
    EXPECT_EQ(status(), c.statusWhileBusy) << c.what << ": a busy controller ignores commands";
    command(0xD0, 4000);
    EXPECT_EQ(status() & kFdcStatusBusy, 0u) << c.what << ": FORCE INTERRUPT ends the wait";
    // With a disk in the drive the same command leaves the motor-off phase pending; here the motor
    // stays on.
    EXPECT_EQ(g_fdcPhase, kFdcPhaseNone) << c.what << ": no index pulses count the motor's run-on";
    EXPECT_EQ(g_bFdcMotorOn, 1) << c.what;
  }
  // FastDisk cuts the waits short: the read ends as a missing sector after the short time.
  FastDisk = 1;
  g_fdcStatus = 0;
  g_bFdcMotorOn = 0;
  command(0x80, 5000);
  EXPECT_EQ(g_fdcEventTime, 5000 + kFdcShortCycles);
  runEvent();
  EXPECT_EQ(status(), 0x90u);
}

TEST_F(Controller, WriteSectorTakesRamAndWritesBack) {
  const Bytes data = floppytest::mixedBytes(512, 3);
  // Stored through the same ^ 1 swap that ramBytes() uses, so the 68000 sees the bytes in the
  // order of data.
  for (size_t i = 0; i < data.size(); ++i) {
    ram_[(0x40000 + i) ^ 1] = data[i];
  }
  setDmaAddress(0x40000);
  g_fdcTrack = 10;
  writeRegister(0x84, 4);
  g_mfpRegs[kMfpGpip] = 0xDF;  // the line keeps its level
  // 0x180 sets the direction to memory to disk; command() would set it back to disk to memory.
  dmaWriteWord(0xFF8606, 0x180, nullptr, 0);
  dmaWriteWord(0xFF8604, 0xA0, nullptr, kNow);
  EXPECT_EQ(g_fdcStatus, 0x80u);
  // Unlike a read, a write does not release a line that an earlier command left asserted.
  EXPECT_TRUE(lineAsserted());
  // No spin-up although the motor is off: 1000 + 1024 + 160000 + 3999 = 166023.
  EXPECT_EQ(g_fdcEventTime, kNow + 1024 + 160000 + J(8000));
  EXPECT_EQ(g_bFdcMotorOn, 0);
  runEvent();
  EXPECT_EQ(g_fdcStatus, 0x80u);
  EXPECT_EQ(g_dmaAddress, 0x40200u);
  EXPECT_EQ(g_driveA.modified, 1);
  // Ejecting is what writes the changed image to the file, so it must come before the file is
  // read.
  diskEject(g_driveA);
  const Bytes saved = floppytest::readFile(path_);
  // Track 10, side 0, sector 4 is block 183, byte 93696.
  const size_t offset = ((10 * 2 + 0) * 9 + 3) * 512;
  EXPECT_TRUE(Bytes(saved.begin() + offset, saved.begin() + offset + 512) == data);
}

TEST_F(Controller, WriteProtectedAndOutOfGeometryWrites) {
  setDmaAddress(0x40000);
  writeRegister(0x84, 1);
  FloppyAProtected = 1;
  command(0xA0);
  // A refused write still takes the full search time: 1000 + 1024 + 6400000 = 6402024.
  EXPECT_EQ(g_fdcEventTime, kNow + 1024 + 6400000);
  runEvent();
  EXPECT_EQ(g_fdcStatus, 0xC0u);
  EXPECT_EQ(g_driveA.modified, 0);
  g_fdcStatus = 0;
  command(0xF0);  // WRITE TRACK
  // The protected format waits as long as the refused sector write, not the 1440000 of a real
  // format.
  EXPECT_EQ(g_fdcEventTime, kNow + 1024 + 6400000);
  runEvent();
  EXPECT_EQ(g_fdcStatus, 0xC0u);
  EXPECT_EQ(g_driveA.modified, 0);
  FloppyAProtected = 0;
  g_fdcStatus = 0;
  writeRegister(0x84, 12);
  command(0xA0);
  EXPECT_EQ(g_fdcEventTime, kNow + 1024 + 6400000);
  runEvent();
  EXPECT_EQ(g_fdcStatus, 0x90u);

  // An image file the user may not write (chmod 0444; the mode bits decide, also for root)
  // write-protects the drive from its insertion, and the file is never written.
  chmod(path_.c_str(), 0444);
  // FloppyAProtected is 0 by now, so the 0xC0 below can come from the file's mode alone.
  ASSERT_TRUE(diskInsert(g_driveA, path_.c_str()));
  g_fdcStatus = 0;
  writeRegister(0x84, 1);
  command(0xA0);
  runEvent();
  EXPECT_EQ(g_fdcStatus, 0xC0u);
  diskEject(g_driveA);
  EXPECT_TRUE(floppytest::readFile(path_) == image_);
  chmod(path_.c_str(), 0644);
}

TEST_F(Controller, TypeThreeAndForceInterrupt) {
  for (uint32_t cmd : {0xC0u, 0xE0u}) {  // READ ADDRESS, READ TRACK
    std::fill(ram_.begin(), ram_.end(), 0);
    setDmaAddress(0x1000);
    g_fdcStatus = 0;
    command(cmd);
    EXPECT_EQ(g_fdcStatus, 0xA0u);
    // Both commands end after 1024 cycles without moving any data, so RAM stays zero.
    EXPECT_EQ(g_fdcEventTime, kNow + 1024);
    runEvent();
    EXPECT_EQ(status(), 0xA0u);
    EXPECT_TRUE(ramBytes(0x1000, 512) == Bytes(512, 0));
  }
  EXPECT_EQ(channel7Requests_, 2);
  // FORCE INTERRUPT 0xD0 during a pending READ SECTOR: the line drops at once, no completion.
  channel7Requests_ = 0;
  g_fdcStatus = 0;
  g_bFdcMotorOn = 1;
  writeRegister(0x84, 1);
  command(0x88);
  ASSERT_EQ(g_fdcPhase, kFdcPhaseCompletion);
  ASSERT_FALSE(lineAsserted());
  command(0xD0, 3000);
  EXPECT_TRUE(lineAsserted());
  EXPECT_EQ(status(), 0xA0u);
  EXPECT_EQ(g_fdcPhase, kFdcPhaseMotorOff);
  // The motor's run-on counts from the interrupt, not from the read it ended: 3000 + 14400000 +
  // 79997 = 14482997.
  EXPECT_EQ(g_fdcEventTime, 3000 + 14400000 + J(160000));
  runEvent();
  EXPECT_EQ(g_bFdcMotorOn, 0);
  // The one event that ran was the motor off, so no interrupt was requested though the line was
  // asserted.
  EXPECT_EQ(channel7Requests_, 0);
  // The immediate form completes at once, also while busy.
  g_fdcStatus = 0x81;
  command(0xD8, 4000);
  // Due at the time of the command itself, yet still an event: the line and the request wait for
  // it to run.
  EXPECT_EQ(g_fdcEventTime, 4000);
  EXPECT_EQ(g_fdcPhase, kFdcPhaseCompletion);
  runEvent();
  EXPECT_EQ(status(), 0xA0u);
  EXPECT_EQ(channel7Requests_, 1);
}

TEST_F(Controller, BusyControllerIgnoresEverythingButForceInterrupt) {
  g_fdcTrack = 20;
  command(0x00);  // RESTORE, busy until its event
  // The time of the RESTORE's event; an accepted command would replace it with one counted from
  // 5000.
  const int32_t pending = g_fdcEventTime;
  writeRegister(0x84, 1);
  for (uint32_t cmd : {0x80u, 0xA0u, 0xC0u, 0xE0u, 0xF0u, 0x10u, 0x40u}) {
    command(cmd, 5000);
    EXPECT_EQ(g_fdcEventTime, pending) << cmd;
    EXPECT_EQ(g_fdcStatus & 1, 1u) << cmd;
  }
  command(0xD4, 5000);
  EXPECT_EQ(g_fdcEventTime, 5000);
}

TEST_F(Controller, FastDiskCompletesAfter1024Cycles) {
  FastDisk = 1;
  g_fdcTrack = 30;
  struct Case {
    uint32_t command;
    int32_t delay;
  };
  // Unprotected WRITE TRACK keeps its format time.
  const Case cases[] = {{0x00, 1024}, {0x1F, 1024}, {0x40, 1024}, {0x60, 1024}, {0x80, 1024}, {0x94, 1024},
                        {0xA0, 1024}, {0xC0, 1024}, {0xE0, 1024}, {0xF0, 1024 + 1440000}, {0xD8, 0}};
  writeRegister(0x84, 1);
  writeRegister(0x90, 2);
  g_fdcData = 40;
  for (const Case& c : cases) {
    // No event is run between the cases, so busy is cleared by hand; the track is set back because
    // the head commands move it.
    g_fdcStatus = 0;
    g_fdcTrack = 30;
    command(c.command);
    EXPECT_EQ(g_fdcEventTime - kNow, c.delay) << std::hex << c.command;
  }
}

TEST_F(Controller, WriteTrackFormatsTheImageTrack) {
  // A raw track as a format program builds it, filled with gap bytes. Each sector takes 9 + 10 + 4
  // + 512 + 20 = 555 bytes, so nine of them after the first 20 end at 5015, well inside 6250.
  Bytes raw(6250, 0x4E);
  size_t at = 20;
  for (int sector = 1; sector <= 9; ++sector) {
    // Three sync bytes and the ID mark 0xFE, then track 5, side 0, the sector number and size code
    // 2 for 512 bytes; 0xF7 asks the controller for the checksum.
    const Bytes id = {0xF5, 0xF5, 0xF5, 0xFE, 5, 0, static_cast<uint8_t>(sector), 2, 0xF7};
    std::copy(id.begin(), id.end(), raw.begin() + static_cast<long>(at));
    at += id.size() + 10;
    // The same sync bytes and the data mark 0xFB; the 512 data bytes follow directly.
    const Bytes mark = {0xF5, 0xF5, 0xF5, 0xFB};
    std::copy(mark.begin(), mark.end(), raw.begin() + static_cast<long>(at));
    std::fill(raw.begin() + static_cast<long>(at + 4), raw.begin() + static_cast<long>(at + 516), 0xE5);
    at += 4 + 512 + 20;
  }
  for (size_t i = 0; i < raw.size(); ++i) {
    ram_[(0x50000 + i) ^ 1] = raw[i];
  }
  setDmaAddress(0x50000);
  // Matches the track number in the ID fields.
  g_fdcTrack = 5;
  command(0xF0);
  EXPECT_EQ(g_fdcEventTime, kNow + 1024 + 1440000);
  EXPECT_EQ(g_dmaAddress, 0x50000u);
  EXPECT_EQ(g_driveA.modified, 1);
  // Read back before the event runs: the image changes when the command is written.
  ASSERT_TRUE(diskReadSector(g_driveA, 5, 0, 9));
  EXPECT_EQ(g_driveA.sectorBuffer[0], 0xE5E5);
  ASSERT_TRUE(diskReadSector(g_driveA, 5, 1, 9));
  // The first two bytes of the sector, track 5 and side 1, read as one word.
  EXPECT_EQ(g_driveA.sectorBuffer[0], 0x0501);  // the other side is untouched
  runEvent();
  EXPECT_EQ(status(), 0xA0u);
}

TEST(FdcRandom, BuiltInGeneratorGivesFifteenBits) {
  fdcSetRandomSource(nullptr);
  fdcSeedRandom(12345);
  uint32_t highest = 0;
  uint32_t lowest = 0xFFFF;
  // A fixed seed makes the run repeatable, and a million draws over 32768 values give about 30 of
  // each, enough to meet both ends.
  for (int i = 0; i < 1000000; ++i) {
    const uint32_t value = fdcRandom();
    highest = std::max(highest, value);
    lowest = std::min(lowest, value);
  }
  EXPECT_EQ(highest, 32767u);
  EXPECT_EQ(lowest, 0u);
  fdcSetRandomSource([]() -> uint32_t { return 32767; });
  // The largest draw gives the whole range, so the range itself is a possible jitter: 32767 * 4000
  // / 32767 = 4000.
  EXPECT_EQ(fdcJitter(4000), 4000);
  fdcSetRandomSource([]() -> uint32_t { return 0; });
  EXPECT_EQ(fdcJitter(4000), 0);
  fdcSetRandomSource(nullptr);
}

}  // namespace
