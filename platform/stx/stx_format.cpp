/*
 * Turns an STX floppy image held in memory into an index of tracks and sectors, storing offsets
 * into the caller's buffer and copying no sector data. stxParse empties the disk, checks the file
 * header, then walks the track records by their stated sizes and hands each to parseTrack with its
 * bounds. parseTrack appends the sectors to one list shared by the whole disk, and a track refers
 * to its run there by first index and count. A record that fails its checks empties the disk
 * again, so a failed parse leaves no half-filled index.
 */
#include "platform/stx/stx_format.h"

#include <algorithm>

namespace {

constexpr uint32_t kFileHeaderBytes = 16;
constexpr uint32_t kTrackHeaderBytes = 16;
constexpr uint32_t kSectorDescriptorBytes = 16;
constexpr uint32_t kPlainSectorBytes = 512;
// Where the ID fields of a track without descriptors lie: after the first gap, evenly spaced.
constexpr uint32_t kPlainFirstId = 72;

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Bit 7 of the track number is the side and the low seven bits the track: 0x85 reads as side 1,
// track 5.
std::string recordName(uint32_t index, uint32_t trackNumber) {
  return "track record " + std::to_string(index) + " (side " + std::to_string((trackNumber >> 7) & 1) + ", track " +
         std::to_string(trackNumber & 0x7F) + ")";
}

// One track record at [start, end) of the file; false with the reason when its parts do not
// fit in it.
bool parseTrack(StxDisk* disk, uint32_t recordIndex, int64_t start, int64_t end, std::string& reason) {
  const uint8_t* header = disk->bytes + start;
  const uint32_t fuzzyCount = le32(header + 4);
  const uint32_t sectorCount = le16(header + 8);
  const uint32_t flags = le16(header + 10);
  uint32_t trackLength = le16(header + 12);
  const uint32_t trackNumber = header[14];
  if (trackLength < 1000) trackLength = kStxStandardTrackBytes;  // no drive holds a shorter track
  const int32_t side = (trackNumber >> 7) & 1;
  const int32_t track = static_cast<int32_t>(trackNumber & 0x7F);

  int64_t at = start + kTrackHeaderBytes;
  const int64_t descriptors = at;
  // The sum is kept in 64 bits because a fuzzy count near 2^32 would wrap a 32-bit offset and pass
  // the check against end.
  if ((flags & kStxTrackDescriptors) != 0) at += static_cast<int64_t>(sectorCount) * kSectorDescriptorBytes;
  const int64_t fuzzyStart = at;
  if ((flags & kStxTrackDescriptors) != 0) at += fuzzyCount;
  const int64_t recordBytes = end - start;
  if (at > end) {
    reason = recordName(recordIndex, trackNumber) + ": its " + std::to_string(sectorCount) +
             " sector descriptors and " + std::to_string(fuzzyCount) + "-byte fuzzy mask do not fit in its " +
             std::to_string(recordBytes) + " bytes";
    return false;
  }
  const int64_t trackData = at;
  // Without descriptors the record holds every sector's 512 bytes, one after the other.
  if ((flags & kStxTrackDescriptors) == 0 && trackData + static_cast<int64_t>(sectorCount) * kPlainSectorBytes > end) {
    reason = recordName(recordIndex, trackNumber) + ": its sector count " + std::to_string(sectorCount) +
             " (512 bytes each) does not fit in its " + std::to_string(recordBytes) + " bytes";
    return false;
  }

  StxTrack record{};
  record.present = true;
  record.trackLength = trackLength;
  record.imageOffset = -1;
  if ((flags & kStxTrackImage) != 0) {
    int64_t imageHeader = trackData;
    if ((flags & kStxTrackImageSync) != 0) imageHeader += 2;  // offset of the first sync mark
    if (imageHeader + 2 > end) {
      reason = recordName(recordIndex, trackNumber) + ": its track image header lies past the record's end";
      return false;
    }
    record.imageSize = le16(disk->bytes + imageHeader);
    record.imageOffset = imageHeader + 2;
    if (record.imageOffset + record.imageSize > end) {
      reason = recordName(recordIndex, trackNumber) + ": its track image of " + std::to_string(record.imageSize) +
               " bytes does not fit in the record";
      return false;
    }
  }
  // An index stays valid when later records make the list grow and move; a pointer to the sector
  // would not.
  record.firstSector = static_cast<uint32_t>(disk->sectors.size());
  record.sectorCount = sectorCount;
  disk->sectors.reserve(disk->sectors.size() + sectorCount);

  int64_t fuzzyAt = fuzzyStart;
  for (uint32_t index = 0; index < sectorCount; ++index) {
    StxSector sector{};
    if ((flags & kStxTrackDescriptors) != 0) {
      const uint8_t* d = disk->bytes + descriptors + static_cast<int64_t>(index) * kSectorDescriptorBytes;
      // Data offsets count from the end of the fuzzy mask, which is also where a track image's
      // header begins.
      const int64_t dataOffset = trackData + le32(d);
      // The position is divided by 8 and wrapped to the track: 50400 gives byte 6300, which on a
      // 6250-byte track is byte 50.
      sector.bytePosition = (le16(d + 4) / 8) % trackLength;
      sector.readTimeUs = le16(d + 6);
      sector.idTrack = d[8];
      sector.idSide = d[9];
      sector.idSector = d[10];
      sector.idSize = d[11];
      sector.idCrc = static_cast<uint16_t>(le16(d + 12));
      sector.flags = d[14];
      // Only the low two bits of the size code count, so codes 2 and 6 both mean 512 bytes and
      // 1024 is the largest size.
      sector.size = 128u << (sector.idSize & 3);
      // Data running past the record costs only this sector its offset (-1); the track is still
      // accepted.
      sector.dataOffset = dataOffset + sector.size <= end ? dataOffset : -1;
      sector.fuzzyOffset = -1;
      // Masks are packed in sector order and only flagged sectors use up mask bytes. With a
      // 512-byte mask and two flagged 512-byte sectors, the first gets it and the second keeps -1.
      if ((sector.flags & kStxSectorFuzzy) != 0 && fuzzyAt + sector.size <= trackData) {
        sector.fuzzyOffset = fuzzyAt;
        fuzzyAt += sector.size;
      }
    } else {
      const int64_t dataOffset = trackData + static_cast<int64_t>(index) * kPlainSectorBytes;
      // For 9 sectors on a 6250-byte track the spacing is (6250 - 72) / 9 = 686, putting the last
      // ID at 72 + 8 * 686 = 5560.
      const uint32_t spacing = (trackLength - kPlainFirstId) / std::max<uint32_t>(sectorCount, 1);
      sector.bytePosition = (kPlainFirstId + index * spacing) % trackLength;
      sector.idTrack = static_cast<uint8_t>(track);
      sector.idSide = static_cast<uint8_t>(side);
      sector.idSector = static_cast<uint8_t>(index + 1);
      sector.idSize = 2;
      sector.size = kPlainSectorBytes;
      sector.dataOffset = dataOffset + kPlainSectorBytes <= end ? dataOffset : -1;
      sector.fuzzyOffset = -1;
    }
    disk->sectors.push_back(sector);
  }
  // A later record for the same side and track replaces the earlier one.
  if (track < kStxMaxTracks) disk->tracks[side][track] = record;
  return true;
}

}  // namespace

// Forgets the file's bytes without freeing them; they belong to the caller.
void stxClear(StxDisk* disk) {
  disk->bytes = nullptr;
  disk->size = 0;
  disk->revision = 0;
  for (auto& side : disk->tracks) {
    for (StxTrack& track : side) track = StxTrack{};
  }
  disk->sectors.clear();
}

// The disk keeps pointing at bytes, so the buffer must outlive it or the next stxClear. The reason
// may be null and is written only on failure.
bool stxParse(const uint8_t* bytes, uint32_t size, StxDisk* disk, std::string* reason) {
  stxClear(disk);
  std::string why;
  if (bytes == nullptr || size < kFileHeaderBytes) {
    why = "the file is shorter than the 16-byte STX header";
  } else if (bytes[0] != 'R' || bytes[1] != 'S' || bytes[2] != 'Y' || bytes[3] != 0 || le16(bytes + 4) != 3) {
    why = "the file does not begin with the STX mark \"RSY\" of version 3";
  }
  if (!why.empty()) {
    if (reason != nullptr) *reason = why;
    return false;
  }
  disk->bytes = bytes;
  disk->size = size;
  disk->revision = bytes[11];
  const uint32_t trackCount = bytes[10];
  int64_t at = kFileHeaderBytes;
  for (uint32_t index = 0; index < trackCount; ++index) {
    if (at + kTrackHeaderBytes > size) break;  // a file cut short keeps the tracks it holds
    const uint32_t recordSize = le32(bytes + at);
    if (recordSize < kTrackHeaderBytes || recordSize > size - at) {
      why = recordName(index, bytes[at + 14]) + ": its size of " + std::to_string(recordSize) + " bytes " +
            (recordSize < kTrackHeaderBytes ? "is shorter than its 16-byte header"
                                            : "runs past the end of the file (" + std::to_string(size - at) + " bytes left)");
    }
    // A bad size already recorded in why stops parseTrack from running with bounds outside the
    // file.
    if (!why.empty() || !parseTrack(disk, index, at, at + recordSize, why)) {
      stxClear(disk);
      if (reason != nullptr) *reason = why;
      return false;
    }
    at += recordSize;
  }
  return true;
}
