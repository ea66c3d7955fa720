// GIF87a writer and its LZW coder.
#include "snapshot/gif_writer.h"

#include <cstring>

namespace {

constexpr uint16_t kClearCode = 256;
constexpr uint16_t kEndCode = 257;
constexpr uint16_t kFirstCodeWidth = 9;
constexpr int32_t kPoolSize = 16384;
constexpr int32_t kHashSlots = 5003;
// The current string holds up to 97 pixels: a string found at that length is not extended.
constexpr uint16_t kMaxStringLength = 97;
// Early clears: codes below 4095, the hash table below two thirds full, the pool inside 16 KB.
constexpr int32_t kMaxCodeBeforeClear = 4093;
constexpr int32_t kMaxStringsBeforeClear = 3335;
constexpr int32_t kMaxPoolBeforeClear = 15379;
constexpr int32_t kSubBlockBufferSize = 264;
constexpr uint16_t kSubBlockFlushAt = 251;

struct GifCoder {
  uint16_t codeWidth;
  uint16_t codesEmitted;  // since the last clear, the clear code itself not counted
  uint16_t stringsAdded;  // since the last clear
  uint8_t pool[kPoolSize];  // entries: u16 code, length byte, pixels; offset 0 unused
  uint16_t poolNext;
  uint16_t hash[kHashSlots];  // 0 empty, else a pool offset
  uint8_t current[1 + kMaxStringLength];  // length byte, then the pixels
  uint16_t curLen;
  uint16_t prefixCode;
  uint16_t hashValue;
  uint8_t subBlock[kSubBlockBufferSize];
  uint16_t bytePos;
  uint16_t bitPos;
  bool writeFailed;
};

GifCoder s_gif;

void gifPut(std::FILE* stream, const void* bytes, size_t count) {
  if (std::fwrite(bytes, 1, count, stream) != count) s_gif.writeFailed = true;
}

void gifPutU16(std::FILE* stream, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
  gifPut(stream, bytes, 2);
}

void gifClearDictionary() {
  s_gif.codesEmitted = 0;
  s_gif.stringsAdded = 0;
  s_gif.poolNext = 1;
  s_gif.curLen = 0;
  s_gif.codeWidth = kFirstCodeWidth;
  std::memset(s_gif.hash, 0, sizeof s_gif.hash);
}

// A GIF decoder makes one dictionary entry for every code after the first following a clear
// and widens its codes when that entry number reaches a power of two; the coder counts the
// same codes and widens at the same point.
void gifCountCode() {
  s_gif.codesEmitted += 1;
  if (s_gif.codesEmitted + 257 == (1 << s_gif.codeWidth)) s_gif.codeWidth += 1;
}

bool gifEntryMatches(uint16_t offset) {
  const uint8_t* entry = s_gif.pool + offset + 2;
  return std::memcmp(entry, s_gif.current, static_cast<size_t>(s_gif.curLen) + 1) == 0;
}

// Probes from the string's hash slot; answers the slot holding the current string or the first
// empty slot, and whether the string was found.
int32_t gifProbe(bool* found) {
  int32_t slot = (s_gif.hashValue % kHashSlots + 1) % kHashSlots;
  for (int32_t probes = 0; probes < kHashSlots; probes += 1) {
    const uint16_t offset = s_gif.hash[slot];
    if (offset == 0) {
      *found = false;
      return slot;
    }
    if (gifEntryMatches(offset)) {
      *found = true;
      return slot;
    }
    slot = (slot + 1) % kHashSlots;
  }
  *found = false;
  return -1;  // full table: the early clears keep it below two thirds, so never reached
}

void gifAddString(int32_t slot) {
  const uint16_t offset = s_gif.poolNext;
  const uint16_t code = static_cast<uint16_t>(s_gif.codesEmitted + 257);
  s_gif.hash[slot] = offset;
  s_gif.pool[offset] = static_cast<uint8_t>(code & 0xFF);
  s_gif.pool[offset + 1] = static_cast<uint8_t>(code >> 8);
  std::memcpy(s_gif.pool + offset + 2, s_gif.current, static_cast<size_t>(s_gif.curLen) + 1);
  s_gif.poolNext = static_cast<uint16_t>(s_gif.poolNext + s_gif.curLen + 3);
  s_gif.stringsAdded += 1;
}

void gifEncodePixel(uint8_t pixel, std::FILE* stream) {
  s_gif.curLen += 1;
  s_gif.current[0] = static_cast<uint8_t>(s_gif.curLen);
  s_gif.current[s_gif.curLen] = pixel;
  if (s_gif.curLen == 1) {
    s_gif.prefixCode = pixel;
    return;
  }
  if (s_gif.curLen == 2) s_gif.hashValue = static_cast<uint16_t>((s_gif.current[1] + 1) * 301);
  s_gif.hashValue = static_cast<uint16_t>((pixel + s_gif.curLen) * s_gif.hashValue + 1);
  bool found = false;
  const int32_t slot = gifProbe(&found);
  if (found && s_gif.curLen < kMaxStringLength) {
    const uint16_t offset = s_gif.hash[slot];
    s_gif.prefixCode = static_cast<uint16_t>(s_gif.pool[offset] | (s_gif.pool[offset + 1] << 8));
    return;
  }
  gifEmitCode(s_gif.prefixCode, stream);
  gifCountCode();
  if (!found && slot >= 0) gifAddString(slot);
  s_gif.curLen = 1;
  s_gif.current[0] = 1;
  s_gif.current[1] = pixel;
  s_gif.prefixCode = pixel;
  if (s_gif.codesEmitted + 257 > kMaxCodeBeforeClear || s_gif.stringsAdded > kMaxStringsBeforeClear ||
      s_gif.poolNext > kMaxPoolBeforeClear) {
    // The pixel's own code makes a decoder entry too, so it is counted (and may widen the
    // codes) before the clear code is written.
    gifEmitCode(pixel, stream);
    gifCountCode();
    gifEmitCode(kClearCode, stream);
    gifClearDictionary();
  }
}

void gifWriteHeader(std::FILE* stream, uint16_t width, uint16_t height, const uint8_t* palette) {
  gifPut(stream, "GIF87a", 6);
  gifPutU16(stream, width);
  gifPutU16(stream, height);
  const uint8_t screen[3] = {0xF7, 0, 0};  // global table of 256 entries, 8-bit resolution
  gifPut(stream, screen, 3);
  uint8_t table[768];
  for (int32_t i = 0; i < 256; i += 1) {
    for (int32_t c = 0; c < 3; c += 1) table[i * 3 + c] = palette != nullptr ? palette[i * 3 + c] : static_cast<uint8_t>(i);
  }
  gifPut(stream, table, sizeof table);
  gifPut(stream, ",", 1);
  gifPutU16(stream, 0);
  gifPutU16(stream, 0);
  gifPutU16(stream, width);
  gifPutU16(stream, height);
  const uint8_t descriptor[2] = {0, 8};  // no local table, not interlaced; minimum code size 8
  gifPut(stream, descriptor, 2);
}

}  // namespace

void gifEmitCode(uint16_t code, std::FILE* stream) {
  const uint32_t shifted = static_cast<uint32_t>(code) << s_gif.bitPos;
  s_gif.subBlock[s_gif.bytePos] |= static_cast<uint8_t>(shifted & 0xFF);
  s_gif.subBlock[s_gif.bytePos + 1] |= static_cast<uint8_t>((shifted >> 8) & 0xFF);
  s_gif.subBlock[s_gif.bytePos + 2] |= static_cast<uint8_t>((shifted >> 16) & 0xFF);
  s_gif.bitPos = static_cast<uint16_t>(s_gif.bitPos + s_gif.codeWidth);
  if (s_gif.bitPos >= 8) {
    s_gif.bytePos = static_cast<uint16_t>(s_gif.bytePos + s_gif.bitPos / 8);
    s_gif.bitPos %= 8;
  }
  if (s_gif.bytePos < kSubBlockFlushAt && code != kEndCode) return;
  if (code == kEndCode && s_gif.bitPos > 0) s_gif.bytePos += 1;
  const uint8_t length = static_cast<uint8_t>(s_gif.bytePos);
  gifPut(stream, &length, 1);
  gifPut(stream, s_gif.subBlock, s_gif.bytePos);
  // The partly filled byte (and the bytes after it) start the next sub-block.
  uint8_t carry[5];
  std::memcpy(carry, s_gif.subBlock + s_gif.bytePos, sizeof carry);
  std::memset(s_gif.subBlock, 0, sizeof s_gif.subBlock);
  std::memcpy(s_gif.subBlock, carry, sizeof carry);
  s_gif.bytePos = 0;
}

int32_t gifWrite(std::FILE* stream, uint16_t width, uint16_t height, const uint8_t* pixels, const uint8_t* palette) {
  if (stream == nullptr) return 0;
  s_gif.writeFailed = false;
  gifWriteHeader(stream, width, height, palette);
  s_gif.codeWidth = kFirstCodeWidth;
  std::memset(s_gif.subBlock, 0, sizeof s_gif.subBlock);
  s_gif.bytePos = 0;
  s_gif.bitPos = 0;
  gifEmitCode(kClearCode, stream);
  gifClearDictionary();
  const size_t count = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < count; i += 1) gifEncodePixel(pixels[i], stream);
  if (s_gif.curLen > 0) {
    gifEmitCode(s_gif.prefixCode, stream);
    gifCountCode();
  }
  gifEmitCode(kEndCode, stream);
  const uint8_t trailer[2] = {0, ';'};
  gifPut(stream, trailer, 2);
  return s_gif.writeFailed ? 0 : 1;
}
