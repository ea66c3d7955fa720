// Disk images: recognition and geometry, the MSA, DIM and ST formats, zip entries, sector
// access, track formatting and write-back (also onto a file system that refuses the bytes).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <variant>
#include <cstring>
#include <string>
#include <vector>

#include "floppy/disk.h"
#include "floppy/fdc.h"
#include "floppy_fixtures.h"
#include "machine/machine.h"
#include "machine/mfp.h"

namespace {

using floppytest::Bytes;
using floppytest::makeZip;
using floppytest::mixedBytes;
using floppytest::readFile;
using floppytest::ScratchDir;
using floppytest::writeFile;

// Emulated RAM for the sector writes and track formats (the 68000 byte at A is host byte A ^ 1).
class RamFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ram_.assign(kRamAreaSize, 0);
    savedRamBase_ = g_ramBase;
    savedRamSize_ = g_ramSize;
    g_ramBase = ram_.data();
    g_ramSize = 1024 * 1024;
    g_dmaAddress = 0;
  }
  void TearDown() override {
    diskEject(g_driveA);
    g_driveA.modified = 0;
    g_ramBase = savedRamBase_;
    g_ramSize = savedRamSize_;
  }
  void pokeRam(uint32_t address, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      ram_[(address + i) ^ 1] = bytes[i];
    }
  }
  Bytes sector(DiskImage& drive, int track, int side, int number) {
    EXPECT_TRUE(diskReadSector(drive, track, side, number)) << track << "/" << side << "/" << number;
    Bytes out;
    for (uint16_t word : drive.sectorBuffer) {
      out.push_back(static_cast<uint8_t>(word >> 8));
      out.push_back(static_cast<uint8_t>(word));
    }
    return out;
  }
  std::vector<uint8_t> ram_;
  uint8_t* savedRamBase_ = nullptr;
  uint32_t savedRamSize_ = 0;
  ScratchDir dir_;
};

Bytes bootSector(uint32_t sectorsPerTrack, uint32_t sides, uint32_t total) {
  Bytes boot(512, 0);
  boot[0x13] = static_cast<uint8_t>(total);
  boot[0x14] = static_cast<uint8_t>(total >> 8);
  boot[0x18] = static_cast<uint8_t>(sectorsPerTrack);
  boot[0x1A] = static_cast<uint8_t>(sides);
  return boot;
}

Bytes stImage(size_t size, const Bytes& boot, uint32_t seed) {
  Bytes image = mixedBytes(size, seed);
  if (!boot.empty() && size >= 512) {
    std::copy(boot.begin(), boot.end(), image.begin());
  } else if (size >= 0x20) {
    std::fill(image.begin() + 0x13, image.begin() + 0x1C, 0);  // no usable boot sector
  }
  return image;
}

TEST_F(RamFixture, StGeometryBySizeAndBootSector) {
  struct Case {
    size_t size;
    Bytes boot;
    bool recognised;
    int sides, tracks, sectors;
  };
  const Case cases[] = {
      {737280, {}, true, 2, 72, 10},  // 10 divides 720 before 9 is tried
      {737280, bootSector(9, 2, 1440), true, 2, 80, 9},
      {368640, {}, true, 1, 72, 10},
      {368640, bootSector(9, 1, 720), true, 1, 80, 9},
      {819200, bootSector(10, 2, 1600), true, 2, 80, 10},
      {737280, bootSector(9, 2, 1441), true, 2, 72, 10},  // total disagrees with the size
      {934912, {}, true, 2, 83, 11},
      {935424, {}, false, 0, 0, 0},  // one sector beyond the largest
      {737281, {}, false, 0, 0, 0},
      {3584, {}, false, 0, 0, 0},  // 7 sectors: none of 11, 10, 9 divides
      {511, {}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + (c.boot.empty() ? "" : " with boot sector"));
    const std::string path = dir_.path("geometry.st");
    writeFile(path, stImage(c.size, c.boot, 1));
    DiskImageInfo info;
    ASSERT_EQ(diskProbe(path.c_str(), &info), c.recognised);
    EXPECT_EQ(info.fileSize, static_cast<int32_t>(c.size));
    if (!c.recognised) {
      EXPECT_FALSE(diskInsert(g_driveA, path.c_str()));
      EXPECT_EQ(g_driveA.loaded, 0);
      continue;
    }
    EXPECT_EQ(info.type, DiskImageSt);
    EXPECT_EQ(info.sides, c.sides);
    EXPECT_EQ(info.tracks, c.tracks);
    EXPECT_EQ(info.sectorsPerTrack, c.sectors);
    EXPECT_EQ(info.writable, 1u);
    EXPECT_FLOAT_EQ(info.fillPercent,
                    std::min(100.0f, static_cast<float>(c.size * 100.0 / (c.sides * c.tracks * c.sectors * 512.0))));
    ASSERT_TRUE(diskInsert(g_driveA, path.c_str()));
    EXPECT_EQ(g_driveA.sectorsPerTrack, c.sectors);
    EXPECT_EQ(g_driveA.writable, 1);
  }
}

TEST_F(RamFixture, StSectorsReadInDiskOrderAndOutsideTheGeometryFail) {
  const Bytes image = stImage(737280, bootSector(9, 2, 1440), 2);
  const std::string path = dir_.path("disk.st");
  writeFile(path, image);
  ASSERT_TRUE(diskInsert(g_driveA, path.c_str()));
  struct Case {
    int track, side, sector;
    bool valid;
  };
  const Case cases[] = {{0, 0, 1, true},  {0, 1, 1, true},  {5, 1, 9, true},  {79, 1, 9, true},
                        {80, 0, 1, false}, {0, 2, 1, false}, {0, 0, 0, false}, {0, 0, 10, false},
                        {-1, 0, 1, false}, {0, -1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.track) + "/" + std::to_string(c.side) + "/" + std::to_string(c.sector));
    if (!c.valid) {
      EXPECT_FALSE(diskReadSector(g_driveA, c.track, c.side, c.sector));
      continue;
    }
    const size_t offset = static_cast<size_t>(((2 * c.track + c.side) * 9 + c.sector - 1) * 512);
    EXPECT_TRUE(sector(g_driveA, c.track, c.side, c.sector) == Bytes(image.begin() + offset, image.begin() + offset + 512));
    EXPECT_EQ(g_driveA.sectorBytes, 512);
  }
  diskEject(g_driveA);
  EXPECT_FALSE(diskReadSector(g_driveA, 0, 0, 1));  // empty drive
}

// --- An MSA coder of the test's own ---

void putBe16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// Tracks with an even index are packed (runs of 4 or more and every 0xE5 escaped), odd ones raw.
Bytes encodeMsa(const Bytes& image, int sides, int tracks, int sectors) {
  Bytes out;
  putBe16(out, 0x0E0F);
  putBe16(out, static_cast<uint32_t>(sectors));
  putBe16(out, static_cast<uint32_t>(sides - 1));
  putBe16(out, 0);
  putBe16(out, static_cast<uint32_t>(tracks - 1));
  const size_t trackBytes = static_cast<size_t>(sectors) * 512;
  for (int index = 0; index < sides * tracks; ++index) {
    const uint8_t* track = image.data() + index * trackBytes;
    Bytes packed;
    for (size_t at = 0; at < trackBytes;) {
      size_t run = 1;
      while (at + run < trackBytes && track[at + run] == track[at]) {
        ++run;
      }
      if (run >= 4 || track[at] == 0xE5) {
        packed.insert(packed.end(), {0xE5, track[at]});
        putBe16(packed, static_cast<uint32_t>(run));
        at += run;
      } else {
        packed.push_back(track[at++]);
      }
    }
    if (index % 2 == 0 && packed.size() < trackBytes) {
      putBe16(out, static_cast<uint32_t>(packed.size()));
      out.insert(out.end(), packed.begin(), packed.end());
    } else {
      putBe16(out, static_cast<uint32_t>(trackBytes));
      out.insert(out.end(), track, track + trackBytes);
    }
  }
  return out;
}

struct DecodedMsa {
  bool ok = false;
  int sides = 0, tracks = 0, sectors = 0;
  Bytes image;
  std::vector<uint32_t> storedLengths;
};

DecodedMsa decodeMsa(const Bytes& file) {
  DecodedMsa d;
  auto be16 = [&file](size_t at) { return static_cast<uint32_t>((file.at(at) << 8) | file.at(at + 1)); };
  if (file.size() < 10 || be16(0) != 0x0E0F) {
    return d;
  }
  d.sectors = static_cast<int>(be16(2));
  d.sides = static_cast<int>(be16(4)) + 1;
  d.tracks = static_cast<int>(be16(8)) - static_cast<int>(be16(6)) + 1;
  const size_t trackBytes = static_cast<size_t>(d.sectors) * 512;
  size_t at = 10;
  for (int index = 0; index < d.sides * d.tracks; ++index) {
    const uint32_t length = be16(at);
    at += 2;
    d.storedLengths.push_back(length);
    if (length == trackBytes) {
      d.image.insert(d.image.end(), file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + length));
    } else {
      Bytes track;
      size_t end = at + length;
      for (size_t p = at; p < end;) {
        if (file.at(p) == 0xE5) {
          track.insert(track.end(), be16(p + 2), file.at(p + 1));
          p += 4;
        } else {
          track.push_back(file.at(p++));
        }
      }
      if (track.size() != trackBytes) {
        return d;
      }
      d.image.insert(d.image.end(), track.begin(), track.end());
    }
    at += length;
  }
  d.ok = at == file.size();
  return d;
}

// An image whose tracks alternate between runs (they pack) and noise (they do not).
Bytes sampleDiskImage(int sides, int tracks, int sectors, uint32_t seed) {
  const size_t trackBytes = static_cast<size_t>(sectors) * 512;
  Bytes image;
  for (int index = 0; index < sides * tracks; ++index) {
    Bytes track(trackBytes, static_cast<uint8_t>(index));
    if (index % 3 == 2) {
      uint32_t state = seed * 977 + static_cast<uint32_t>(index) * 131 + 1;
      for (uint8_t& byte : track) {  // noise: no runs worth packing
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state >> 7);
      }
    }
    if (index % 3 == 0) {
      track[10] = 0xE5;  // a lone 0xE5 inside a packed track
      track[11] = 0x12;
      track[12] = 0xE5;
      track[13] = 0xE5;
    }
    image.insert(image.end(), track.begin(), track.end());
  }
  return image;
}

TEST_F(RamFixture, MsaRoundTripsThroughLoadModifyAndWriteBack) {
  struct Case {
    int sides, tracks, sectors;
  };
  for (const Case& c : {Case{2, 80, 9}, Case{1, 82, 10}, Case{2, 41, 11}}) {
    SCOPED_TRACE(std::to_string(c.sides) + "x" + std::to_string(c.tracks) + "x" + std::to_string(c.sectors));
    Bytes image = sampleDiskImage(c.sides, c.tracks, c.sectors, 40);
    const std::string path = dir_.path("disk.msa");
    writeFile(path, encodeMsa(image, c.sides, c.tracks, c.sectors));
    DiskImageInfo info;
    ASSERT_TRUE(diskProbe(path.c_str(), &info));
    EXPECT_EQ(info.type, DiskImageMsa);
    EXPECT_EQ(info.writable, 1u);
    ASSERT_TRUE(diskInsert(g_driveA, path.c_str()));
    ASSERT_EQ(g_driveA.size, static_cast<int32_t>(image.size()));
    EXPECT_EQ(0, std::memcmp(g_driveA.image, image.data(), image.size()));

    // One sector changed from RAM, then written back on eject.
    const Bytes written = mixedBytes(512, 77);
    pokeRam(0x1000, written.data(), written.size());
    g_dmaAddress = 0x1000;
    ASSERT_TRUE(diskWriteSector(g_driveA, 3, c.sides - 1, c.sectors));
    EXPECT_EQ(g_driveA.modified, 1);
    std::copy(written.begin(), written.end(),
              image.begin() + ((3 * c.sides + c.sides - 1) * c.sectors + c.sectors - 1) * 512);
    diskEject(g_driveA);
    EXPECT_EQ(g_driveA.modified, 0);

    const DecodedMsa decoded = decodeMsa(readFile(path));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.sides, c.sides);
    EXPECT_EQ(decoded.tracks, c.tracks);
    EXPECT_EQ(decoded.sectors, c.sectors);
    EXPECT_TRUE(decoded.image == image);
    const uint32_t trackBytes = static_cast<uint32_t>(c.sectors) * 512;
    for (size_t index = 0; index < decoded.storedLengths.size(); ++index) {
      // Runs pack; noise is stored raw with the full track length.
      if (index % 3 == 2) {
        EXPECT_EQ(decoded.storedLengths[index], trackBytes) << index;
      } else if (index != 3 * static_cast<size_t>(c.sides) + c.sides - 1) {
        EXPECT_LT(decoded.storedLengths[index], trackBytes) << index;
      }
    }
  }
}

// Packed blank tracks make an MSA file shorter than one sector (a blank single-sided disk takes
// 490 bytes, and a format can shrink a disk that far); such a file loads, and its write-back loads
// again. A header whose tracks are missing is still refused.
TEST_F(RamFixture, MsaShorterThanOneSectorLoadsAndWritesBack) {
  struct Case {
    int sides, tracks, sectors;
    uint8_t fill;
  };
  for (const Case& c : {Case{1, 80, 9, 0x00}, Case{2, 15, 2, 0xE6}, Case{1, 1, 1, 0xE5}}) {
    SCOPED_TRACE(std::to_string(c.sides) + "x" + std::to_string(c.tracks) + "x" + std::to_string(c.sectors));
    const uint32_t trackBytes = static_cast<uint32_t>(c.sectors) * 512;
    Bytes file;
    for (uint32_t word : {0x0E0Fu, static_cast<uint32_t>(c.sectors), static_cast<uint32_t>(c.sides - 1), 0u,
                          static_cast<uint32_t>(c.tracks - 1)}) {
      putBe16(file, word);
    }
    for (int index = 0; index < c.sides * c.tracks; ++index) {
      putBe16(file, 4);
      file.insert(file.end(), {0xE5, c.fill});
      putBe16(file, trackBytes);
    }
    ASSERT_LT(file.size(), 512u);
    const std::string path = dir_.path("blank.msa");
    writeFile(path, file);
    DiskImageInfo info;
    ASSERT_TRUE(diskProbe(path.c_str(), &info)) << diskLastError();
    EXPECT_EQ(info.type, DiskImageMsa);
    EXPECT_EQ(info.sides, c.sides);
    EXPECT_EQ(info.tracks, c.tracks);
    EXPECT_EQ(info.sectorsPerTrack, c.sectors);
    EXPECT_EQ(info.fileSize, static_cast<int32_t>(file.size()));
    EXPECT_EQ(info.writable, 1u);
    ASSERT_TRUE(diskInsert(g_driveA, path.c_str())) << diskLastError();
    Bytes image(static_cast<size_t>(c.sides * c.tracks) * trackBytes, c.fill);
    ASSERT_EQ(g_driveA.size, static_cast<int32_t>(image.size()));
    EXPECT_EQ(0, std::memcmp(g_driveA.image, image.data(), image.size()));

    // The last sector written with the fill byte but its first: the written file stays short.
    Bytes written(512, c.fill);
    written[0] = static_cast<uint8_t>(c.fill + 1);
    pokeRam(0x2000, written.data(), written.size());
    g_dmaAddress = 0x2000;
    ASSERT_TRUE(diskWriteSector(g_driveA, c.tracks - 1, c.sides - 1, c.sectors));
    image[image.size() - 512] = written[0];
    diskEject(g_driveA);
    EXPECT_EQ(g_driveA.modified, 0);
    const Bytes back = readFile(path);
    EXPECT_LT(back.size(), 512u);
    const DecodedMsa decoded = decodeMsa(back);
    ASSERT_TRUE(decoded.ok);
    EXPECT_TRUE(decoded.image == image);
    ASSERT_TRUE(diskInsert(g_driveA, path.c_str())) << diskLastError();
    ASSERT_EQ(g_driveA.size, static_cast<int32_t>(image.size()));
    EXPECT_EQ(0, std::memcmp(g_driveA.image, image.data(), image.size()));
    diskEject(g_driveA);
  }
  const struct {
    Bytes file;
    const char* reason;
  } refused[] = {{{0x0E, 0x0F, 0, 9, 0, 1, 0, 0, 0, 79}, "track 0 is missing"},
                 {{0x0E, 0x0F, 0, 9, 0, 1, 0, 0, 0, 79, 0, 4, 0xE5, 0}, "cut short in track 0"},
                 {{0x0E, 0x0F, 0, 9, 0, 1, 0, 0, 0}, "shorter than one 512-byte sector"}};
  for (const auto& r : refused) {
    const std::string path = dir_.path("short.msa");
    writeFile(path, r.file);
    EXPECT_FALSE(diskInsert(g_driveA, path.c_str()));
    EXPECT_EQ(g_driveA.image, nullptr);
    EXPECT_NE(std::string(diskLastError()).find(r.reason), std::string::npos) << diskLastError();
  }
}

TEST(MsaPacker, LoneE5RunsAndIncompressibleTracks) {
  Bytes track(4608, 0x00);
  track[0] = 0xE5;
  track[1] = 0x07;
  uint8_t out[4608];
  const size_t length = diskPackMsaTrack(track.data(), track.size(), out, sizeof(out));
  const Bytes expected = {0xE5, 0xE5, 0x00, 0x01, 0x07, 0xE5, 0x00, 0x11, 0xFE};
  ASSERT_EQ(length, expected.size());
  EXPECT_TRUE(Bytes(out, out + length) == expected);
  // Alternating 0xE5 and other bytes would grow 2.5 times: stored raw, the buffer untouched past its end.
  Bytes worst(4608);
  for (size_t i = 0; i < worst.size(); ++i) {
    worst[i] = i % 2 == 0 ? 0xE5 : static_cast<uint8_t>(i);
  }
  std::vector<uint8_t> small(4608);
  EXPECT_EQ(diskPackMsaTrack(worst.data(), worst.size(), small.data(), small.size()), 4608u);
  const Bytes noise = mixedBytes(4608, 5);
  Bytes noisy(4608);
  for (size_t i = 0; i < noisy.size(); ++i) {
    noisy[i] = static_cast<uint8_t>(i * 7 + (i >> 3));
  }
  EXPECT_EQ(diskPackMsaTrack(noisy.data(), noisy.size(), small.data(), small.size()), 4608u);
}

TEST_F(RamFixture, CorruptAndTruncatedImagesAreRefused) {
  const Bytes image = sampleDiskImage(2, 10, 9, 3);
  const Bytes msa = encodeMsa(image, 2, 10, 9);
  struct Case {
    const char* what;
    Bytes file;
    const char* reason;  // what the refusal says
  };
  std::vector<Case> cases;
  auto withWord = [&msa](size_t at, uint32_t value) {
    Bytes copy = msa;
    copy[at] = static_cast<uint8_t>(value >> 8);
    copy[at + 1] = static_cast<uint8_t>(value);
    return copy;
  };
  cases.push_back({"MSA with 0 sectors per track", withWord(2, 0), "bad MSA header (sectors per track 0"});
  cases.push_back({"MSA with 12 sectors per track", withWord(2, 12), "bad MSA header (sectors per track 12"});
  cases.push_back({"MSA with 3 sides", withWord(4, 2), "bad MSA header (sides field 2"});
  cases.push_back({"MSA larger than 1 MB", withWord(8, 0xFFFF), "bad MSA header (last track 65535"});
  cases.push_back({"MSA cut inside a raw track", Bytes(msa.begin(), msa.begin() + 10 + 2 + 4608 + 2 + 100), "cut short in track"});
  {
    // Track 6 packs (runs); the file ends in the middle of its packed bytes.
    size_t at = 10;
    for (int index = 0; index < 6; ++index) {
      at += 2 + ((msa[at] << 8) | msa[at + 1]);
    }
    const size_t packedLength = (msa[at] << 8) | msa[at + 1];
    ASSERT_LT(packedLength, 4608u);
    cases.push_back({"MSA cut inside a packed track", Bytes(msa.begin(), msa.begin() + static_cast<long>(at + 2 + packedLength / 2)), "cut short in track 3"});
  }
  cases.push_back({"MSA cut before a track length", Bytes(msa.begin(), msa.end() - 4608 - 1), "cut short"});
  {
    // The first track's stored length claims two bytes more than its packed data holds.
    const uint32_t length = (msa[10] << 8) | msa[11];
    Bytes longer = withWord(10, length + 2);
    cases.push_back({"MSA packed length disagrees with the data", longer, "disagrees with its packed data"});
  }
  {
    // A run marker whose count bytes are missing at the end of the track's data.
    Bytes cut;
    putBe16(cut, 0x0E0F);
    putBe16(cut, 9);
    putBe16(cut, 0);
    putBe16(cut, 0);
    putBe16(cut, 0);
    putBe16(cut, 2);
    cut.insert(cut.end(), {0xE5, 0x00});
    cut.resize(600, 0);
    cases.push_back({"MSA run marker cut by the track's end", cut, "a run in track 0 is cut"});
  }
  {
    Bytes dim(32 + 512, 0);
    dim[0] = dim[1] = 0x42;
    dim[6] = 1;
    dim[8] = 0;  // no sectors per track
    dim[12] = 79;
    cases.push_back({"DIM with 0 sectors per track", dim, "bad DIM header (sectors per track 0)"});
    dim[8] = 9;
    dim.resize(300);
    cases.push_back({"DIM cut inside its first sector", dim, "shorter than one 512-byte sector"});
  }
  {
    Bytes stx(4096, 0);
    std::memcpy(stx.data(), "RSY", 4);
    cases.push_back({"STX whose header the library refuses", stx, "the STX floppy library refuses"});
  }
  {
    Bytes huge(3 * 1024 * 1024, 0);
    std::memcpy(huge.data(), "RSY", 4);
    cases.push_back({"image file larger than any floppy", huge, "larger than the 2048 KB"});
  cases.push_back({"no known format", Bytes(1000, 0x11), "no floppy image format this program knows"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.path("bad.img");
    writeFile(path, c.file);
    EXPECT_FALSE(diskInsert(g_driveA, path.c_str()));
    EXPECT_EQ(g_driveA.loaded, 0);
    EXPECT_EQ(g_driveA.image, nullptr);
    EXPECT_NE(std::string(diskLastError()).find(c.reason), std::string::npos) << diskLastError();
  }
  // The file itself: missing, a folder, an archive without the entry, an entry failing its CRC.
  const std::string folder = dir_.path("a folder.st");
  std::filesystem::create_directory(folder);
  Bytes entry = sampleDiskImage(2, 10, 9, 4);
  makeZip(dir_.path("a.zip"), {{"disk.st", entry, false}});
  Bytes archive = readFile(dir_.path("a.zip"));
  archive[14] ^= 1;  // the stored CRC-32
  writeFile(dir_.path("crc.zip"), archive);
  const struct {
    std::string path;
    const char* reason;
  } files[] = {{dir_.path("nothing.st"), "was not found"},
               {folder, "is a folder"},
               {dir_.path("a.zip") + "/other.st", "has no readable entry other.st"},
               {dir_.path("crc.zip"), "fail the CRC-32 check"}};
  for (const auto& file : files) {
    EXPECT_FALSE(diskInsert(g_driveA, file.path.c_str())) << file.path;
    EXPECT_NE(std::string(diskLastError()).find(file.reason), std::string::npos) << diskLastError();
  }
}

TEST_F(RamFixture, DimHeaderGeometryAndShortFiles) {
  const int sides = 2, tracks = 80, sectors = 10;
  const Bytes data = mixedBytes(static_cast<size_t>(sides * tracks * sectors * 512), 9);
  Bytes dim(32, 0);
  dim[0] = dim[1] = 0x42;
  dim[6] = sides - 1;
  dim[8] = sectors;
  dim[12] = tracks - 1;
  // The last track's data is missing from the file.
  dim.insert(dim.end(), data.begin(), data.end() - sectors * 512);
  const std::string path = dir_.path("disk.dim");
  writeFile(path, dim);
  DiskImageInfo info;
  ASSERT_TRUE(diskProbe(path.c_str(), &info));
  EXPECT_EQ(info.type, DiskImageDim);
  EXPECT_EQ(info.sides, sides);
  EXPECT_EQ(info.tracks, tracks);
  EXPECT_EQ(info.sectorsPerTrack, sectors);
  EXPECT_EQ(info.writable, 0u);
  ASSERT_TRUE(diskInsert(g_driveA, path.c_str()));
  EXPECT_TRUE(sector(g_driveA, 0, 0, 1) == Bytes(data.begin(), data.begin() + 512));
  const size_t offset = ((2 * 40 + 1) * sectors + 4) * 512;
  EXPECT_TRUE(sector(g_driveA, 40, 1, 5) == Bytes(data.begin() + offset, data.begin() + offset + 512));
  EXPECT_TRUE(sector(g_driveA, 79, 1, 10) == Bytes(512, 0));  // past the end of the file
  EXPECT_EQ(g_driveA.writable, 0);
  // The probe's limits on the header.
  for (auto [at, value] : {std::pair{12, 85}, std::pair{8, 12}, std::pair{6, 2}, std::pair{10, 1}}) {
    Bytes bad = dim;
    bad[at] = static_cast<uint8_t>(value);
    writeFile(path, bad);
    DiskImageInfo other;
    const bool recognised = diskProbe(path.c_str(), &other);
    EXPECT_TRUE(!recognised || other.type != DiskImageDim) << at;
  }
}

TEST_F(RamFixture, ZipEntriesByPathAndNeverWritable) {
  const Bytes first = stImage(368640, bootSector(9, 1, 720), 11);
  const Bytes nested = stImage(737280, bootSector(9, 2, 1440), 12);
  const Bytes image = sampleDiskImage(2, 80, 9, 13);
  const std::string zip = dir_.path("Games.ZIP");
  makeZip(zip, {{"first.st", first, true}, {"disks/Second.st", nested, false}, {"third.msa", encodeMsa(image, 2, 80, 9), true}});
  struct Case {
    std::string path;
    const Bytes* expected;
  };
  const Case cases[] = {
      {zip, &first},                          // the archive named directly: its first entry
      {zip + "/FIRST.ST", &first},            // names compare without case
      {zip + "/disks/second.st", &nested},    // an entry inside a folder of the archive
      {zip + "\\disks/Second.st", &nested},  // '\' separates too
      {zip + "/third.msa", &image},
      {zip + "/missing.st", nullptr},
      {zip + "/disks", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.expected == nullptr) {
      EXPECT_FALSE(diskInsert(g_driveA, c.path.c_str()));
      continue;
    }
    DiskImageInfo info;
    ASSERT_TRUE(diskProbe(c.path.c_str(), &info));
    EXPECT_EQ(info.writable, 0u);
    ASSERT_TRUE(diskInsert(g_driveA, c.path.c_str()));
    EXPECT_EQ(g_driveA.writable, 0);
    ASSERT_GE(g_driveA.size, static_cast<int32_t>(std::min(c.expected->size(), size_t{737280})));
    EXPECT_EQ(0, std::memcmp(g_driveA.image, c.expected->data(), c.expected->size()));
    // A sector write succeeds for the controller but never reaches a file.
    g_dmaAddress = 0;
    EXPECT_TRUE(diskWriteSector(g_driveA, 0, 0, 1));
    EXPECT_EQ(g_driveA.modified, 0);
    EXPECT_FALSE(diskSave(g_driveA));
  }
  diskEject(g_driveA);
  // A damaged entry is refused when loaded, though the probe only reads its start.
  Bytes archive = readFile(zip);
  archive[14] ^= 0x55;  // the first entry's CRC
  writeFile(zip, archive);
  DiskImageInfo info;
  EXPECT_TRUE(diskProbe(zip.c_str(), &info));
  EXPECT_FALSE(diskInsert(g_driveA, zip.c_str()));
  // An MSA entry whose header claims 3 GB: recognised by its first bytes, refused before its
  // image buffer is made.
  const std::string big = dir_.path("big.zip");
  makeZip(big, {{"disk.msa", encodeMsa(image, 2, 80, 9), true}});
  Bytes claims = readFile(big);
  floppytest::putLe32(claims, 22, 0xC0000000);
  writeFile(big, claims);
  ASSERT_TRUE(diskProbe(big.c_str(), &info));
  EXPECT_EQ(info.type, DiskImageMsa);
  EXPECT_FALSE(diskInsert(g_driveA, big.c_str()));
  EXPECT_EQ(g_driveA.image, nullptr);
}

TEST_F(RamFixture, InsertAssertsTheInterruptLineAndAShortPathOnlyEjects) {
  const std::string path = dir_.path("disk.st");
  writeFile(path, stImage(737280, bootSector(9, 2, 1440), 3));
  g_mfpRegs[kMfpGpip] = 0xFF;
  ASSERT_TRUE(diskInsert(g_driveA, path.c_str()));
  EXPECT_EQ(g_mfpRegs[kMfpGpip] & kMfpGpipFdc, 0);
  EXPECT_EQ(g_driveA.path, path);
  g_mfpRegs[kMfpGpip] = 0xFF;
  EXPECT_FALSE(diskInsert(g_driveA, "x"));
  EXPECT_EQ(g_driveA.loaded, 0);
  EXPECT_EQ(g_mfpRegs[kMfpGpip] & kMfpGpipFdc, 0);
  EXPECT_FALSE(diskInsert(g_driveA, ""));
}

// One raw track as the 68000 writes it for WRITE TRACK: gaps, then per sector an ID field and
// a data field.
Bytes rawTrack(int track, int side, const std::vector<int>& sectorNumbers, uint8_t fillBase) {
  // Gaps kept short so that eleven sectors fit in the 6250 bytes, as tight formats do.
  Bytes raw(10, 0x4E);
  for (int number : sectorNumbers) {
    raw.insert(raw.end(), 3, 0x00);
    raw.insert(raw.end(), {0xF5, 0xF5, 0xF5, 0xFE, static_cast<uint8_t>(track), static_cast<uint8_t>(side),
                           static_cast<uint8_t>(number), 0x02, 0xF7});
    raw.insert(raw.end(), 4, 0x4E);
    raw.insert(raw.end(), 3, 0x00);
    raw.insert(raw.end(), {0xF5, 0xF5, 0xF5, 0xFB});
    raw.insert(raw.end(), 512, static_cast<uint8_t>(fillBase + number));
    raw.push_back(0xF7);
    raw.insert(raw.end(), 8, 0x4E);
  }
  EXPECT_LE(raw.size(), 6250u);
  raw.resize(6250, 0x4E);
  return raw;
}

TEST_F(RamFixture, WriteTrackKeepsOtherTracksAcrossAGeometryChange) {
  // Single-sided, 9 sectors, 80 tracks; side 1 of track 0 is formatted with 10 sectors.
  const Bytes image = stImage(368640, bootSector(9, 1, 720), 21);
  const std::string path = dir_.path("format.st");
  writeFile(path, image);
  ASSERT_TRUE(diskInsert(g_driveA, path.c_str()));
  const Bytes raw = rawTrack(0, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0x40);
  g_dmaAddress = 0x20000;
  pokeRam(g_dmaAddress, raw.data(), raw.size());
  diskFormatTrack(g_driveA, 0, 1);
  EXPECT_EQ(g_driveA.sides, 2);
  EXPECT_EQ(g_driveA.sectorsPerTrack, 10);
  EXPECT_EQ(g_driveA.tracks, 80);
  EXPECT_EQ(g_driveA.size, 2 * 80 * 10 * 512);
  EXPECT_EQ(g_driveA.modified, 1);
  for (int number = 1; number <= 10; ++number) {
    EXPECT_TRUE(sector(g_driveA, 0, 1, number) == Bytes(512, static_cast<uint8_t>(0x40 + number))) << number;
  }
  // Side 0 keeps its nine sectors on every track; the tenth, new, reads as zeros.
  for (int track : {0, 1, 40, 79}) {
    for (int number = 1; number <= 9; ++number) {
      const size_t offset = static_cast<size_t>((track * 9 + number - 1) * 512);
      EXPECT_TRUE(sector(g_driveA, track, 0, number) == Bytes(image.begin() + offset, image.begin() + offset + 512))
          << track << "/" << number;
    }
    EXPECT_TRUE(sector(g_driveA, track, 0, 10) == Bytes(512, 0));
  }
  // A track without any ID field keeps the geometry; a track beyond 83 stores nothing.
  const Bytes blank(6250, 0x4E);
  pokeRam(g_dmaAddress, blank.data(), blank.size());
  diskFormatTrack(g_driveA, 5, 0);
  EXPECT_EQ(g_driveA.sectorsPerTrack, 10);
  EXPECT_EQ(g_driveA.sides, 2);
  g_driveA.modified = 0;
  diskFormatTrack(g_driveA, 84, 0);
  EXPECT_EQ(g_driveA.tracks, 80);
  EXPECT_EQ(g_driveA.modified, 1);
  // A format one track beyond the last adds the track.
  const Bytes extra = rawTrack(80, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0x60);
  pokeRam(g_dmaAddress, extra.data(), extra.size());
  diskFormatTrack(g_driveA, 80, 0);
  EXPECT_EQ(g_driveA.tracks, 81);
  EXPECT_TRUE(sector(g_driveA, 80, 0, 3) == Bytes(512, 0x63));
  EXPECT_TRUE(sector(g_driveA, 0, 1, 3) == Bytes(512, 0x43));
  diskEject(g_driveA);
  // The write-back holds the new layout.
  const Bytes saved = readFile(path);
  ASSERT_EQ(saved.size(), size_t{2 * 81 * 10 * 512});
  EXPECT_TRUE(Bytes(saved.begin() + 10 * 512, saved.begin() + 11 * 512) == Bytes(512, 0x41));
}

TEST_F(RamFixture, WriteTrackGrowingPastTheBufferAndFieldsCutByTheTrackEnd) {
  // 1826 sectors of 9 on one side: 202 tracks. Eleven sectors per track then need more than the
  // 1 MB buffer, which the image must grow into.
  const Bytes image = stImage(1826 * 512, bootSector(9, 1, 1826), 22);
  const std::string path = dir_.path("long.st");
  writeFile(path, image);
  ASSERT_TRUE(diskInsert(g_driveA, path.c_str()));
  ASSERT_EQ(g_driveA.tracks, 202);
  const Bytes raw = rawTrack(3, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0x20);
  g_dmaAddress = 0x40000;
  pokeRam(g_dmaAddress, raw.data(), raw.size());
  diskFormatTrack(g_driveA, 3, 0);
  EXPECT_EQ(g_driveA.sectorsPerTrack, 11);
  EXPECT_EQ(g_driveA.size, 202 * 11 * 512);
  EXPECT_TRUE(sector(g_driveA, 201, 0, 9) ==
              Bytes(image.begin() + (201 * 9 + 8) * 512, image.begin() + (201 * 9 + 9) * 512));
  EXPECT_TRUE(sector(g_driveA, 201, 0, 11) == Bytes(512, 0));
  EXPECT_TRUE(sector(g_driveA, 3, 0, 11) == Bytes(512, 0x2B));

  // A data field whose 512 bytes would run past the 6250-byte buffer is not stored; an ID field
  // at the very end counts only when its sector byte is inside.
  Bytes cut(6250, 0x4E);
  const Bytes id = {0xF5, 0xF5, 0xF5, 0xFE, 3, 0, 2, 2};
  std::copy(id.begin(), id.end(), cut.begin() + 5000);
  const Bytes data = {0xF5, 0xF5, 0xF5, 0xFB};
  std::copy(data.begin(), data.end(), cut.begin() + 5900);
  std::fill(cut.begin() + 5904, cut.end(), 0x99);
  DiskParsedTrack parsed;
  diskParseTrack(cut.data(), &parsed);
  EXPECT_EQ(parsed.highestSector, 2);
  EXPECT_FALSE(parsed.present[2]);
  Bytes end(6250, 0x4E);
  std::copy(id.begin(), id.begin() + 6, end.begin() + 6244);  // the mark at 6247: its sector byte would be at 6250
  diskParseTrack(end.data(), &parsed);
  EXPECT_EQ(parsed.highestSector, 0);
}

// Lowers the file size limit so that every write past it fails, as on a full file system. The
// program itself must ignore the signal a size limit raises; the previous handler comes back.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, SIG_DFL);
  }

 private:
  rlimit saved_{};
};

// A full disk, which nothing real can make for a test run as root: the write hook accepts a
// budget of bytes, fails the next write with ENOSPC, and then accepts everything again (so
// that putting old contents back can be seen to work).
size_t g_writeBudget = 0;
ssize_t writeUntilFull(int descriptor, const void* bytes, size_t count) {
  if (g_writeBudget == 0) {
    g_writeBudget = SIZE_MAX;
    errno = ENOSPC;
    return -1;
  }
  const size_t accepted = std::min(count, g_writeBudget);
  if (g_writeBudget != SIZE_MAX) g_writeBudget -= accepted;
  return ::write(descriptor, bytes, accepted);
}

ssize_t writeOntoFullDisk(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

std::vector<std::pair<std::string, bool>> g_reports;
void rememberReport(const char* text, bool failed) { g_reports.emplace_back(text, failed); }

// Every entry of a folder: a file's bytes, or "-> target" for a symbolic link.
std::map<std::string, Bytes> folderContents(const std::filesystem::path& folder) {
  std::map<std::string, Bytes> contents;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      const std::string target = "-> " + std::filesystem::read_symlink(entry.path()).string();
      contents[name] = Bytes(target.begin(), target.end());
    } else {
      contents[name] = readFile(entry.path().string());
    }
  }
  return contents;
}

enum class Held { Original, Modified, Other };

// Each condition, how it is made, and every file of the folder afterwards.
TEST_F(RamFixture, WriteBackUnderEveryConditionKeepsTheUsersFiles) {
  struct Row {
    const char* name;
    // Makes the files (the image is "disk.st", holding the original bytes) and answers the path
    // to insert.
    std::function<std::string(const ScratchDir&, const Bytes&)> setUp;
    // Runs between the sector write and the eject (a change by another program, a limit).
    std::function<void(const ScratchDir&, const Bytes&)> whileInserted;
    bool writeProtected;
    bool failed;
    std::map<std::string, std::variant<Held, std::string>> expected;
  };
  const auto plain = [](const ScratchDir& dir, const Bytes& original) {
    writeFile(dir.path("disk.st"), original);
    return dir.path("disk.st");
  };
  const auto nothing = [](const ScratchDir&, const Bytes&) {};
  const Bytes other = mixedBytes(737280 + 512, 99);
  const Row rows[] = {
      {"changed by another program: ours goes beside it", plain,
       [&](const ScratchDir& dir, const Bytes&) { writeFile(dir.path("disk.st"), other); }, false, false,
       {{"disk.st", Held::Other}, {"disk-kalmo1.st", Held::Modified}}},
      {"symbolic link: the target is written, the link stays",
       [](const ScratchDir& dir, const Bytes& original) {
         writeFile(dir.path("real.st"), original);
         std::filesystem::create_symlink("real.st", dir.path("disk.st"));
         return dir.path("disk.st");
       },
       nothing, false, false, {{"real.st", Held::Modified}, {"disk.st", std::string("-> real.st")}}},
      {"hard link: both names see the change",
       [](const ScratchDir& dir, const Bytes& original) {
         writeFile(dir.path("disk.st"), original);
         std::filesystem::create_hard_link(dir.path("disk.st"), dir.path("other-name.st"));
         return dir.path("disk.st");
       },
       nothing, false, false, {{"disk.st", Held::Modified}, {"other-name.st", Held::Modified}}},
      // The disk is full for one write: the old contents go back, then the copy fits.
      {"hard link on a full disk: the old contents are put back, ours goes beside them",
       [](const ScratchDir& dir, const Bytes& original) {
         writeFile(dir.path("disk.st"), original);
         std::filesystem::create_hard_link(dir.path("disk.st"), dir.path("other-name.st"));
         return dir.path("disk.st");
       },
       [](const ScratchDir&, const Bytes&) {
         g_writeBudget = 300000;
         g_hostFileWrite = writeUntilFull;
       },
       false, false,
       {{"disk.st", Held::Original}, {"other-name.st", Held::Original}, {"disk-kalmo1.st", Held::Modified}}},
      // chmod 0444: root may still write it, so the mode bits decide.
      {"file without write permission: the drive is write-protected",
       [](const ScratchDir& dir, const Bytes& original) {
         writeFile(dir.path("disk.st"), original);
         chmod(dir.path("disk.st").c_str(), 0444);
         return dir.path("disk.st");
       },
       nothing, true, false, {{"disk.st", Held::Original}}},
      // chmod 0555 on the folder: no new file is made there, the image is written in place.
      {"read-only folder: written in place",
       [](const ScratchDir& dir, const Bytes& original) {
         writeFile(dir.path("disk.st"), original);
         chmod(std::filesystem::path(dir.path("disk.st")).parent_path().c_str(), 0555);
         return dir.path("disk.st");
       },
       nothing, false, false, {{"disk.st", Held::Modified}}},
      {"full disk for one write: the old file stays, ours goes beside it", plain,
       [](const ScratchDir&, const Bytes&) {
         g_writeBudget = 300000;
         g_hostFileWrite = writeUntilFull;
       },
       false, false, {{"disk.st", Held::Original}, {"disk-kalmo1.st", Held::Modified}}},
      {"file size limit: a write error, not the end of the program; the copy fails too, nothing is left", plain,
       nothing, false, true, {{"disk.st", Held::Original}}},
      // Mode bits decide for root too, so the write-back is refused and the copy is made.
      {"made read-only while in the drive: ours goes beside it", plain,
       [](const ScratchDir& dir, const Bytes&) { chmod(dir.path("disk.st").c_str(), 0444); }, false, false,
       {{"disk.st", Held::Original}, {"disk-kalmo1.st", Held::Modified}}},
      {"read-only file on a full disk: the copy fails too, the report says the changes are lost", plain,
       [](const ScratchDir& dir, const Bytes&) {
         chmod(dir.path("disk.st").c_str(), 0444);
         g_hostFileWrite = writeOntoFullDisk;
       },
       false, true, {{"disk.st", Held::Original}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir dir;
    const Bytes original = stImage(737280, bootSector(9, 2, 1440), 5);
    const std::string path = row.setUp(dir, original);
    ASSERT_TRUE(diskInsert(g_driveA, path.c_str()));
    EXPECT_EQ(diskWriteProtected(g_driveA), row.writeProtected);
    const Bytes written(512, 0xC3);
    pokeRam(0x3000, written.data(), written.size());
    g_dmaAddress = 0x3000;
    ASSERT_TRUE(diskWriteSector(g_driveA, 10, 1, 2));
    Bytes modified = original;
    std::copy(written.begin(), written.end(), modified.begin() + ((2 * 10 + 1) * 9 + 1) * 512);
    g_reports.clear();
    g_diskWriteBackReport = rememberReport;
    const uint32_t failuresBefore = g_diskWriteBackFailures;
    row.whileInserted(dir, original);
    {
      std::unique_ptr<FileSizeLimit> limit;
      if (std::strstr(row.name, "size limit") != nullptr) limit = std::make_unique<FileSizeLimit>(64 * 1024);
      diskEject(g_driveA);
    }
    g_hostFileWrite = ::write;
    g_diskWriteBackReport = nullptr;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(g_diskWriteBackFailures - failuresBefore, row.failed ? 1u : 0u);
    // A failure, or a copy under a new name, is told; a plain write-back says nothing.
    const bool told = row.failed || row.expected.count("disk-kalmo1.st") == 1;
    ASSERT_EQ(g_reports.size(), told ? 1u : 0u);
    if (told) {
      EXPECT_EQ(g_reports[0].second, row.failed) << g_reports[0].first;
      const char* says = row.failed ? "the changes made in the emulator are lost" : "saved as";
      EXPECT_NE(g_reports[0].first.find(says), std::string::npos) << g_reports[0].first;
    }
    const std::map<std::string, Bytes> after = folderContents(folder);
    EXPECT_EQ(after.size(), row.expected.size());
    for (const auto& [name, what] : row.expected) {
      ASSERT_EQ(after.count(name), 1u) << name;
      Bytes want;
      if (const auto* text = std::get_if<std::string>(&what)) {
        want.assign(text->begin(), text->end());
      } else {
        const Held held = std::get<Held>(what);
        want = held == Held::Original ? original : held == Held::Modified ? modified : other;
      }
      EXPECT_TRUE(after.at(name) == want) << name;
    }
    if (row.expected.count("other-name.st") == 1) {
      EXPECT_EQ(std::filesystem::hard_link_count(folder / "disk.st"), 2u) << "the hard link is kept";
    }
  }
}

}  // namespace
