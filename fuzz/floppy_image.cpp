// Fuzz target: an arbitrary file probed and inserted as a floppy image (ST, MSA, DIM, STX, or
// any of them as the first entry of a zip archive); every sector read; a writable image gets a
// sector write and a track format and is written back, and what comes back must match.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "floppy/disk.h"
#include "floppy/fdc.h"
#include "machine/machine.h"

namespace {

// A folder of its own for the image file and its write-backs, removed when the run ends.
struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    char pattern[] = "/tmp/kalmo-fuzz-image-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      std::abort();
    }
    path = pattern;
  }
  ~ScratchFolder() {
    std::remove((path + "/image").c_str());
    rmdir(path.c_str());
  }
};

std::string scratchFolder() {
  static ScratchFolder folder;
  return folder.path;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::abort();
  }
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    std::abort();
  }
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  std::fclose(file);
  return bytes;
}

void readEverySector(DiskImage& drive) {
  for (int32_t track = -1; track <= std::min(drive.tracks, 90); ++track) {
    for (int32_t side = 0; side <= drive.sides; ++side) {
      for (int32_t sector = 0; sector <= drive.sectorsPerTrack + 1; ++sector) {
        diskReadSector(drive, track, side, sector);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> ram(kRamAreaSize);
  g_ramBase = ram.data();
  g_ramSize = 1024 * 1024;
  const std::string path = scratchFolder() + "/image";
  writeFile(path, data, size);

  DiskImageInfo info;
  const bool recognised = diskProbe(path.c_str(), &info);
  if (!diskInsert(g_driveA, path.c_str())) {
    return 0;
  }
  if (!recognised || g_driveA.image == nullptr) {
    std::abort();  // an image that the probe refused cannot load
  }
  readEverySector(g_driveA);
  if (g_driveA.writable == 0) {
    diskEject(g_driveA);
    return 0;
  }
  // A sector write from RAM, then a track formatted from the input's last bytes.
  std::fill(ram.begin(), ram.begin() + 0x10000, static_cast<uint8_t>(size));
  g_dmaAddress = 0;
  diskWriteSector(g_driveA, 0, 0, 1);
  // The whole raw track comes from this input: none of an earlier one's bytes are left in RAM.
  std::fill(ram.begin() + 0x10000, ram.begin() + 0x10000 + kDiskTrackBytes, uint8_t{0});
  const size_t trackBytes = std::min<size_t>(size, kDiskTrackBytes);
  for (size_t i = 0; i < trackBytes; ++i) {
    ram[(0x10000 + i) ^ 1] = data[size - trackBytes + i];
  }
  g_dmaAddress = 0x10000;
  diskFormatTrack(g_driveA, data[0] % 86, data[size - 1] % 3);
  const std::vector<uint8_t> image(g_driveA.image, g_driveA.image + g_driveA.size);
  const uint32_t type = g_driveA.type;
  const int32_t sides = g_driveA.sides, tracks = g_driveA.tracks, sectors = g_driveA.sectorsPerTrack;
  diskEject(g_driveA);
  if (g_driveA.modified != 0) {
    std::abort();  // the write-back failed
  }
  if (type == DiskImageSt) {
    if (readFile(path) != image) {
      std::abort();
    }
    return 0;
  }
  // MSA: the written file must load back to the same geometry and bytes (a format that grew the
  // image past the 1 MB an MSA may decode to is written, but cannot be read back).
  if (image.size() > static_cast<size_t>(kDiskImageMinBuffer)) {
    return 0;
  }
  if (!diskInsert(g_driveA, path.c_str()) || g_driveA.sides != sides || g_driveA.tracks != tracks ||
      g_driveA.sectorsPerTrack != sectors || g_driveA.size != static_cast<int32_t>(image.size()) ||
      std::memcmp(g_driveA.image, image.data(), image.size()) != 0) {
    std::abort();
  }
  diskEject(g_driveA);
  return 0;
}
