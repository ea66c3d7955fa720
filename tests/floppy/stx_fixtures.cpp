/*
 * Serialises track layouts into an STX image in memory and lends the emulator a RAM buffer for a
 * test. Tests fill layouts by hand or with plainStxTrack and stxSector, then makeStx writes the
 * 16-byte file header and appends one trackRecord per layout, in the order given. Multi-byte
 * fields go out low byte first through append16 and append32.
 */
#include "stx_fixtures.h"

#include "machine/machine.h"

namespace floppytest {

namespace {

void append16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void append32(Bytes& out, uint32_t value) {
  append16(out, value & 0xFFFF);
  append16(out, value >> 16);
}

Bytes trackRecord(const StxTrackLayout& layout) {
  Bytes body;  // what follows the 16-byte header
  uint32_t fuzzyCount = 0;
  uint16_t flags = 0;
  // A plain track is bare sector data with flags 0; the IDs, timings and masks in its layout are
  // not written.
  if (!layout.descriptors) {
    for (const StxSectorLayout& sector : layout.sectors) body.insert(body.end(), sector.data.begin(), sector.data.end());
  } else {
    flags = 0x21;
    if (!layout.trackImage.empty()) flags |= 0x40;
    Bytes fuzzy;
    Bytes data;
    if (!layout.trackImage.empty()) {
      // The image's length takes two bytes ahead of it, so without sector data before it the first
      // sector's offset is 2 plus the image size.
      append16(data, static_cast<uint32_t>(layout.trackImage.size()));
      data.insert(data.end(), layout.trackImage.begin(), layout.trackImage.end());
    }
    Bytes descriptors;
    for (const StxSectorLayout& sector : layout.sectors) {
      const uint32_t offset = static_cast<uint32_t>(data.size());
      data.insert(data.end(), sector.data.begin(), sector.data.end());
      // Offsets count from the start of the data block, after descriptors and masks: two 512-byte
      // sectors without a track image get 0 and 512. An empty sector needs the marker, as its
      // offset would point at the next sector's bytes.
      append32(descriptors, sector.data.empty() ? 0xFFFFFF : offset);
      append16(descriptors, sector.bitPosition);
      append16(descriptors, sector.readTimeUs);
      descriptors.insert(descriptors.end(), {sector.idTrack, sector.idSide, sector.idSector, sector.sizeCode});
      append16(descriptors, sector.idCrc);
      descriptors.push_back(sector.flags);
      descriptors.push_back(0);
      fuzzy.insert(fuzzy.end(), sector.fuzzyMask.begin(), sector.fuzzyMask.end());
    }
    fuzzyCount = static_cast<uint32_t>(fuzzy.size());
    body = descriptors;
    body.insert(body.end(), fuzzy.begin(), fuzzy.end());
    body.insert(body.end(), data.begin(), data.end());
  }
  Bytes record;
  // The record size counts its own 16-byte header.
  append32(record, static_cast<uint32_t>(16 + body.size()));
  append32(record, fuzzyCount);
  append16(record, static_cast<uint32_t>(layout.sectors.size()));
  append16(record, flags);
  append16(record, layout.trackLength);
  // Side goes in bit 7, so track 1 of side 1 gives 0x81.
  record.push_back(static_cast<uint8_t>(layout.track | (layout.side << 7)));
  record.push_back(0);
  record.insert(record.end(), body.begin(), body.end());
  return record;
}

}  // namespace

// The old globals are saved before the body replaces them. g_ramBase points into bytes, which must
// therefore not be resized while the object lives.
TestRam::TestRam() : bytes(kRamAreaSize, 0), savedBase_(g_ramBase), savedSize_(g_ramSize) {
  g_ramBase = bytes.data();
  g_ramSize = 1024 * 1024;
}

TestRam::~TestRam() {
  g_ramBase = savedBase_;
  g_ramSize = savedSize_;
}

Bytes makeStx(const std::vector<StxTrackLayout>& tracks) {
  Bytes file = {'R', 'S', 'Y', 0};
  append16(file, 3);     // version
  append16(file, 1);     // tool
  append16(file, 0);
  // The track count is a single byte, so at most 255 tracks fit.
  file.push_back(static_cast<uint8_t>(tracks.size()));
  file.push_back(2);     // revision
  append32(file, 0);
  for (const StxTrackLayout& track : tracks) {
    const Bytes record = trackRecord(track);
    file.insert(file.end(), record.begin(), record.end());
  }
  return file;
}

StxTrackLayout plainStxTrack(uint8_t track, uint8_t side, int sectors,
                           uint8_t (*fill)(int track, int side, int sector, int index)) {
  StxTrackLayout layout{track, side, false, {}, {}, 6250};
  for (int sector = 1; sector <= sectors; ++sector) {
    Bytes data(512);
    for (int i = 0; i < 512; ++i) data[static_cast<size_t>(i)] = fill(track, side, sector, i);
    layout.sectors.push_back(StxSectorLayout{track, side, static_cast<uint8_t>(sector), 2, 0, 0, 0, data, {}, 0});
  }
  return layout;
}

StxSectorLayout stxSector(uint8_t track, uint8_t side, uint8_t sector, const Bytes& data, int slot) {
  uint8_t sizeCode = 2;
  // 1024 bytes give code 3; a size that matches none, empty data included, keeps code 2.
  for (uint8_t code = 0; code < 4; ++code) {
    if (data.size() == (128u << code)) sizeCode = code;
  }
  // Slots count from 0 and lie 4912 bits apart: slot 0 gives 576, slot 8 gives 39872. Slot 13 is
  // the last whose position fits 16 bits.
  const uint16_t position = static_cast<uint16_t>((72 + slot * 614) * 8);
  return StxSectorLayout{track, side, sector, sizeCode, 0, position, 0, data, {}, 0};
}

}  // namespace floppytest
