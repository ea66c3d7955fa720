// A 68000 program reads the boot sector and a multi-sector run of an image through the DMA chip
// and the WD1772, the way the operating system does, on the whole machine: CPU, I/O page,
// scheduler events, MFP interrupt line and channel 7.
#include <gtest/gtest.h>

#include <string>

#include "floppy/disk.h"
#include "floppy/fdc.h"
#include "floppy_fixtures.h"
#include "stx_fixtures.h"
#include "machine/machine.h"
#include "snapshot/snapshot_stream.h"
#include "tools/headless/headless_machine.h"

namespace {

using floppytest::Bytes;

const std::string kRom = std::string(KALMO_BINARY_DIR) + "/tests/floppy/floppy_boot.bin";

uint32_t ramLong(uint32_t address) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    value = (value << 8) | g_ramBase[(address + i) ^ 1];
  }
  return value;
}

Bytes ramBytes(uint32_t address, size_t count) {
  Bytes out;
  for (size_t i = 0; i < count; ++i) {
    out.push_back(g_ramBase[(address + i) ^ 1]);
  }
  return out;
}

// Inserts the image before the cold reset, as the start-up does, and runs the program until it
// reports that it is done or `limit` frames have passed; answers the frames run.
int runProgram(const std::string& path, int limit) {
  EXPECT_TRUE(diskInsert(g_driveA, path.c_str()));
  HeadlessMachineConfig config;
  config.romPath = kRom;
  std::string error;
  EXPECT_EQ(headlessStartMachine(config, error), HeadlessStart::Ready) << error;
  int frames = 0;
  while (ramLong(0x638) != 0x600D && frames < limit) {
    const uint32_t result = machineRunFrame();
    EXPECT_EQ(result, kCpuResultNormal) << "frame " << frames;
    if (result != kCpuResultNormal) break;
    ++frames;
  }
  return frames;
}

TEST(FloppyBoot, ProgramReadsSectorsThroughTheController) {
  floppytest::ScratchDir dir;
  // 2 sides, 80 tracks, 9 sectors; every sector tells where it is.
  Bytes image;
  for (int track = 0; track < 80; ++track) {
    for (int side = 0; side < 2; ++side) {
      for (int sector = 1; sector <= 9; ++sector) {
        for (int i = 0; i < 128; ++i) {
          image.insert(image.end(), {static_cast<uint8_t>(track), static_cast<uint8_t>(side),
                                     static_cast<uint8_t>(sector), static_cast<uint8_t>(i)});
        }
      }
    }
  }
  const Bytes boot = floppytest::mixedBytes(512, 4);
  std::copy(boot.begin(), boot.end(), image.begin());
  image[0x13] = 0xA0;  // 1440 sectors, 9 per track, 2 sides
  image[0x14] = 0x05;
  image[0x18] = 9;
  image[0x19] = 0;
  image[0x1A] = 2;
  image[0x1B] = 0;
  const std::string path = dir.path("boot.st");
  floppytest::writeFile(path, image);

  // Spin-up takes up to 1.7 s (85 frames); every command after it a frame or two.
  const int frames = runProgram(path, 300);
  ASSERT_EQ(ramLong(0x638), 0x600Du) << "after " << frames << " frames";
  EXPECT_GT(frames, 60);  // the spin-up is felt
  EXPECT_EQ(ramLong(0x62C), 0u);
  EXPECT_EQ(ramLong(0x620), 0u);                // no command timed out
  EXPECT_EQ(ramLong(0x600), 0xA4u);             // RESTORE: motor on, spun up, track 0
  EXPECT_EQ(ramLong(0x604), 0xA0u);             // SEEK to track 1
  EXPECT_EQ(ramLong(0x608), 1u);
  EXPECT_EQ(ramLong(0x60C), 0x80u);             // READ: motor on, no error
  EXPECT_EQ(ramLong(0x610), 0x010200u);
  EXPECT_EQ(ramLong(0x614), 0x80u);
  EXPECT_EQ(ramLong(0x618), 0x020600u);
  EXPECT_EQ(ramLong(0x61C), 5u);
  EXPECT_EQ(ramLong(0x624), 6u);                // one interrupt per command
  EXPECT_EQ(ramLong(0x628), 0xFFFFu);
  EXPECT_TRUE(ramBytes(0x10000, 512) == Bytes(image.begin(), image.begin() + 512));
  for (int i = 0; i < 3; ++i) {
    const size_t offset = static_cast<size_t>(((1 * 2 + 1) * 9 + 1 + i) * 512);
    EXPECT_TRUE(ramBytes(0x20000 + 512 * i, 512) == Bytes(image.begin() + offset, image.begin() + offset + 512)) << i;
  }
  diskEject(g_driveA);
  headlessStopMachine();
}

uint8_t whereByte(int track, int side, int sector, int index) {
  const int field[4] = {track, side, sector, index / 4};
  return static_cast<uint8_t>(field[index % 4]);
}

// The same program on an STX image: the whole path through the STX library, its DMA into RAM,
// its interrupt line on GPIP 5 and channel 7.
// Tracks 0 and 1 of both sides where every sector tells where it is, the boot sector apart;
// track 1 of side 1 with sector descriptors, in the standard layout.
std::vector<floppytest::StxTrackLayout> programTracks() {
  std::vector<floppytest::StxTrackLayout> tracks;
  for (uint8_t track = 0; track < 2; ++track) {
    for (uint8_t side = 0; side < 2; ++side) tracks.push_back(floppytest::plainStxTrack(track, side, 9, whereByte));
  }
  tracks[0].sectors[0].data = floppytest::mixedBytes(512, 4);
  floppytest::StxTrackLayout described{1, 1, true, {}, {}, 6250};
  for (uint8_t sector = 1; sector <= 9; ++sector) {
    described.sectors.push_back(floppytest::stxSector(1, 1, sector, tracks[3].sectors[sector - 1].data, sector - 1));
  }
  tracks[3] = described;
  return tracks;
}

TEST(FloppyBoot, ProgramReadsAnStxImageThroughTheLibrary) {
  floppytest::ScratchDir dir;
  const std::vector<floppytest::StxTrackLayout> tracks = programTracks();
  const Bytes& boot = tracks[0].sectors[0].data;
  const std::string path = dir.path("boot.stx");
  floppytest::writeFile(path, floppytest::makeStx(tracks));

  const int frames = runProgram(path, 400);
  ASSERT_EQ(ramLong(0x638), 0x600Du) << "after " << frames << " frames";
  EXPECT_GT(frames, 60);                        // the spin-up is felt
  EXPECT_EQ(ramLong(0x62C), 0u);
  EXPECT_EQ(ramLong(0x620), 0u);                // no command timed out
  EXPECT_EQ(ramLong(0x600) & ~2u, 0xE4u);       // RESTORE: motor on, write-protected, spun up, track 0
  EXPECT_EQ(ramLong(0x604) & ~2u, 0xE0u);       // SEEK to track 1
  EXPECT_EQ(ramLong(0x608), 1u);
  EXPECT_EQ(ramLong(0x60C), 0x80u);             // READ: motor on, no error
  EXPECT_EQ(ramLong(0x610), 0x010200u);
  EXPECT_EQ(ramLong(0x614), 0x90u);             // a multi-sector READ runs on until sector 10 is not found
  EXPECT_EQ(ramLong(0x618), 0x020600u);         // the DMA stopped after its three sectors
  EXPECT_EQ(ramLong(0x61C), 10u);
  EXPECT_EQ(ramLong(0x624), 6u);                // one interrupt per command
  EXPECT_EQ(ramLong(0x628), 0xFFF9u);           // DMA status: no error, sector count zero
  EXPECT_TRUE(ramBytes(0x10000, 512) == boot);
  for (int i = 0; i < 3; ++i) {
    const Bytes& expected = tracks[3].sectors[static_cast<size_t>(1 + i)].data;
    EXPECT_TRUE(ramBytes(0x20000 + 512 * i, 512) == expected) << i;
  }
  diskEject(g_driveA);
  headlessStopMachine();
}

// A snapshot taken while the program's reads run (the STX library's state in the floppy chunk,
// drive A re-inserted by the machine chunk) runs on to the same results in the same frames.
TEST(FloppyBoot, SnapshotDuringAnStxReadRunsOnAlike) {
  floppytest::ScratchDir dir;
  const std::string path = dir.path("boot.stx");
  floppytest::writeFile(path, floppytest::makeStx(programTracks()));
  // The built-in controller's motor was running down when the STX image went in: its event
  // waits, unrun and unmoved, for as long as the STX image stays.
  g_fdcPhase = kFdcPhaseMotorOff;
  g_fdcEventTime = 1000;
  ASSERT_EQ(runProgram(path, 90), 90);
  EXPECT_EQ(g_fdcEventTime, 1000);
  std::vector<uint8_t> snapshot;
  ASSERT_TRUE(snapshotSaveToBytes(snapshot));
  auto runToEnd = [] {
    int frames = 0;
    while (ramLong(0x638) != 0x600D && frames < 400) {
      if (machineRunFrame() != kCpuResultNormal) break;
      ++frames;
    }
    Bytes results = ramBytes(0x600, 0x40);
    const Bytes boot = ramBytes(0x10000, 512);
    const Bytes sectors = ramBytes(0x20000, 3 * 512);
    results.insert(results.end(), boot.begin(), boot.end());
    results.insert(results.end(), sectors.begin(), sectors.end());
    return std::make_pair(frames, results);
  };
  const auto first = runToEnd();
  ASSERT_EQ(ramLong(0x638), 0x600Du);
  EXPECT_EQ(ramLong(0x620), 0u);
  ASSERT_TRUE(snapshotLoadFromBytes(snapshot)) << g_snapshotError;
  EXPECT_NE(ramLong(0x638), 0x600Du);
  const auto second = runToEnd();
  EXPECT_EQ(second.first, first.first);
  EXPECT_TRUE(second.second == first.second);
  diskEject(g_driveA);
  headlessStopMachine();
}

}  // namespace
