// A GIF reader of the tests' own, written from the GIF89a description: it parses the header,
// the colour table and the image's sub-blocks and decodes the LZW codes the way a decoder must,
// noting how many codes each run between clear codes held. The tests check the coder's bytes
// with it where an outside reader would only say "decodes" or "does not".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GifTestImage {
  bool ok = false;
  std::string error;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> palette;  // 768 bytes
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> codesBeforeClear;  // codes (not counting the clear) of each run ended by a clear
  std::vector<size_t> pixelsAtClear;       // pixels decoded when each of those clears came
  uint32_t codesBeforeEnd = 0;            // codes of the last run, the end code not counted
  std::vector<uint16_t> codes;            // every code read, clear and end codes included
};

inline GifTestImage gifTestRead(const std::vector<uint8_t>& file) {
  GifTestImage image;
  auto fail = [&image](const char* why) {
    image.ok = false;
    image.error = why;
    return image;
  };
  if (file.size() < 13 + 768 + 11 || std::string(file.begin(), file.begin() + 6) != "GIF87a") return fail("header");
  image.width = file[6] | (file[7] << 8);
  image.height = file[8] | (file[9] << 8);
  if (file[10] != 0xF7) return fail("screen descriptor");
  image.palette.assign(file.begin() + 13, file.begin() + 13 + 768);
  size_t at = 13 + 768;
  if (file[at] != 0x2C) return fail("image separator");
  if (static_cast<uint32_t>(file[at + 5] | (file[at + 6] << 8)) != image.width ||
      static_cast<uint32_t>(file[at + 7] | (file[at + 8] << 8)) != image.height) {
    return fail("image size");
  }
  if (file[at + 9] != 0 || file[at + 10] != 8) return fail("image flags or code size");
  at += 11;
  std::vector<uint8_t> data;
  while (true) {
    if (at >= file.size()) return fail("sub-blocks run past the end");
    const uint8_t length = file[at++];
    if (length == 0) break;
    if (at + length > file.size()) return fail("sub-block past the end");
    data.insert(data.end(), file.begin() + at, file.begin() + at + length);
    at += length;
  }
  if (at + 1 != file.size() || file[at] != 0x3B) return fail("trailer");

  // LZW: entries as (prefix, last pixel, first pixel, length).
  struct Entry {
    int32_t prefix;
    uint8_t last;
    uint8_t first;
  };
  std::vector<Entry> table(4096);
  for (int32_t i = 0; i < 256; i += 1) table[i] = {-1, static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
  uint32_t width = 9;
  int32_t next = 258;
  int32_t previous = -1;
  uint32_t runCodes = 0;
  size_t bit = 0;
  std::vector<uint8_t> string;
  auto emitString = [&](int32_t code) {
    string.clear();
    for (int32_t c = code; c >= 0; c = table[c].prefix) string.push_back(table[c].last);
    image.pixels.insert(image.pixels.end(), string.rbegin(), string.rend());
  };
  while (true) {
    if (bit + width > data.size() * 8) return fail("codes run out before the end code");
    uint32_t code = 0;
    for (uint32_t b = 0; b < width; b += 1, bit += 1) code |= ((data[bit / 8] >> (bit % 8)) & 1u) << b;
    image.codes.push_back(static_cast<uint16_t>(code));
    if (code == 256) {
      if (image.codes.size() > 1) {
        image.codesBeforeClear.push_back(runCodes);
        image.pixelsAtClear.push_back(image.pixels.size());
      }
      runCodes = 0;
      width = 9;
      next = 258;
      previous = -1;
      continue;
    }
    if (code == 257) break;
    runCodes += 1;
    if (previous < 0) {
      if (code > 255) return fail("first code after a clear is not a pixel");
      emitString(static_cast<int32_t>(code));
      previous = static_cast<int32_t>(code);
      continue;
    }
    if (static_cast<int32_t>(code) > next || (static_cast<int32_t>(code) == next && next >= 4096)) {
      return fail("code beyond the next entry");
    }
    // The new entry is the previous string and the first pixel of this one (of the previous
    // one when this code is the entry being made).
    const uint8_t first = static_cast<int32_t>(code) < next ? table[code].first : table[previous].first;
    if (next < 4096) {
      table[next] = {previous, first, table[previous].first};
      next += 1;
    }
    emitString(static_cast<int32_t>(code));
    previous = static_cast<int32_t>(code);
    if (next == (1 << width) && width < 12) width += 1;
  }
  image.codesBeforeEnd = runCodes;
  if (image.pixels.size() != static_cast<size_t>(image.width) * image.height) return fail("pixel count");
  image.ok = true;
  return image;
}
