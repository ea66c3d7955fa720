// The STX floppy image format ("RSY" files): a 16-byte file header, then one record per track
// with an optional table of sector descriptors, an optional fuzzy-bit mask, an optional track
// image and the sectors' data. Parsing checks every offset and length against the file and
// leaves the bytes where they are: the parsed disk points into the caller's buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kStxMaxTracks = 86;          // tracks 0-85 on each side
constexpr uint32_t kStxStandardTrackBytes = 6250;

// Sector descriptor flags, as the controller's status register shows them.
constexpr uint8_t kStxSectorFuzzy = 0x80;      // some bits read at random (the mask says which)
constexpr uint8_t kStxSectorDeleted = 0x20;    // deleted data mark
constexpr uint8_t kStxSectorNotFound = 0x10;   // no readable data field (with CRC: a bad ID field)
constexpr uint8_t kStxSectorCrcError = 0x08;   // data CRC error (ID CRC error with kStxSectorNotFound)
constexpr uint8_t kStxSectorBitWidth = 0x01;   // read at a varying bit rate (readTime holds it)

// Track record flags.
constexpr uint16_t kStxTrackDescriptors = 0x01;
constexpr uint16_t kStxTrackImage = 0x40;
constexpr uint16_t kStxTrackImageSync = 0x80;

struct StxSector {
  uint32_t bytePosition;  // of the ID field, in bytes from the index pulse
  uint32_t readTimeUs;    // time to read the data field in microseconds; 0 = the standard rate
  uint8_t idTrack;
  uint8_t idSide;
  uint8_t idSector;
  uint8_t idSize;         // size code: 128 << (idSize & 3) bytes
  uint16_t idCrc;
  uint8_t flags;          // kStxSector*
  uint32_t size;          // data bytes
  int64_t dataOffset;     // file offset of the data, -1 when the file holds none
  int64_t fuzzyOffset;    // file offset of this sector's mask (size bytes), -1 when none
};

struct StxTrack {
  bool present;
  uint32_t trackLength;   // bytes in one revolution
  int64_t imageOffset;    // file offset of the track image, -1 when none
  uint32_t imageSize;
  uint32_t firstSector;   // index into StxDisk::sectors
  uint32_t sectorCount;
};

struct StxDisk {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  uint8_t revision = 0;
  StxTrack tracks[2][kStxMaxTracks] = {};  // [side][track]
  std::vector<StxSector> sectors;
};

// Fills disk from the file bytes; false (and an empty disk) when the file is no STX image or
// one of its records does not fit in the file, with the reason (which record, which field) in
// reason when given. Every count is checked against the record that holds it before anything
// is allocated: the parsed disk takes at most a few times the file's size.
bool stxParse(const uint8_t* bytes, uint32_t size, StxDisk* disk, std::string* reason = nullptr);
// Empties disk: no track is present.
void stxClear(StxDisk* disk);
