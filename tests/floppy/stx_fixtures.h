// STX image files built in memory from known sector contents, for the tests of the STX library
// and its bridge.
#pragma once

#include <cstdint>
#include <vector>

#include "floppy_fixtures.h"

namespace floppytest {

struct StxSectorLayout {
  uint8_t idTrack;
  uint8_t idSide;
  uint8_t idSector;
  uint8_t sizeCode = 2;     // 128 << sizeCode bytes
  uint8_t flags = 0;        // fuzzy 0x80, deleted 0x20, not found 0x10, CRC error 0x08
  uint16_t bitPosition = 0; // of the ID field, in bits from the index
  uint16_t readTimeUs = 0;
  Bytes data;               // empty: the file holds no data for it
  Bytes fuzzyMask;          // set bits are read as stored
  uint16_t idCrc = 0;
};

struct StxTrackLayout {
  uint8_t track;
  uint8_t side;
  bool descriptors = true;  // false: a plain track of 512-byte sectors 1..n, data only
  std::vector<StxSectorLayout> sectors;
  Bytes trackImage;         // a track image (READ TRACK) when not empty
  uint16_t trackLength = 6250;
};

// Emulated RAM of the test's own while the object lives: the 4 MB area zeroed, 1 MB of it in use.
class TestRam {
 public:
  TestRam();
  ~TestRam();
  TestRam(const TestRam&) = delete;
  TestRam& operator=(const TestRam&) = delete;
  Bytes bytes;

 private:
  uint8_t* savedBase_;
  uint32_t savedSize_;
};

Bytes makeStx(const std::vector<StxTrackLayout>& tracks);

// A plain track of `sectors` 512-byte sectors whose bytes come from fill(track, side, sector, i).
StxTrackLayout plainStxTrack(uint8_t track, uint8_t side, int sectors,
                           uint8_t (*fill)(int track, int side, int sector, int index));

// A sector descriptor at slot `slot` of a standard 9-sector track.
StxSectorLayout stxSector(uint8_t track, uint8_t side, uint8_t sector, const Bytes& data, int slot);

}  // namespace floppytest
