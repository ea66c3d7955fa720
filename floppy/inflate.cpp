/*
 * Decodes a deflate stream step by step and computes the zip CRC-32. Each feed copies input into a
 * ring, then runs the step chosen by the phase field: a block header picks stored, fixed or
 * dynamic handling, that step sets up the data phase, and the end of the block leads back to the
 * next header. Bits move from the ring into a 64-bit buffer, symbols are looked up in two-level
 * tables, and decoded bytes go through a circular window that serves both back-references and the
 * flush callback. Errors are sticky: after one, later feeds are refused. A state must be created
 * first and finished last, since finishing releases it.
 */
#include "floppy/inflate.h"

#include <algorithm>
#include <cstring>

namespace {

// Both sizes are powers of two, so masking with size - 1 replaces a modulo; a size that is not a
// power of two would break every ring and window index.
constexpr uint32_t kRingMask = kInflateRingSize - 1;
constexpr uint32_t kWindowMask = kInflateWindowSize - 1;

// Indexed by symbol - 257. The match length is the base plus the value of the extra bits: symbol
// 266 has index 9, base 13 and one extra bit, so it means 13 or 14.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by the distance symbol and used like the length tables: symbol 6 has base 9 and two
// extra bits, giving 9 to 12. The largest result is 24577 + 8191 = 32768, exactly the window size.
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Order in which the code-length code's lengths are stored.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The signs matter: inflateFeed takes only a positive result as an error, so running short must
// stay at or below zero.
constexpr int kStepDone = 0;
constexpr int kStepShort = -1;
constexpr int kStepError = 1;

// Remembers the input position only. Window output, tables and phase are not covered, so a step
// must not change them until it has all the input it needs.
void saveRollback(InflateState* s) {
  s->rollback = {s->bitBuffer, s->bitCount, s->readIndex, s->available};
}

// The bytes given back are still in the ring, because inflateFeed refills it only between steps
// and counts its free room from the restored available.
void restoreRollback(InflateState* s) {
  s->bitBuffer = s->rollback.bitBuffer;
  s->bitCount = s->rollback.bitCount;
  s->readIndex = s->rollback.readIndex;
  s->available = s->rollback.available;
}

// Pulls whole bytes from the ring until n bits are held; false when the ring runs dry first.
bool needBits(InflateState* s, uint32_t n) {
  while (s->bitCount < n) {
    if (s->available == 0) {
      return false;
    }
    // Bits above bitCount are always zero, which is what lets a plain OR add the byte. The widest
    // request is 32 bits, so at most 39 are held and the 64-bit buffer cannot overflow.
    s->bitBuffer |= static_cast<uint64_t>(s->ring[s->readIndex & kRingMask]) << s->bitCount;
    s->readIndex++;
    s->available--;
    s->bitCount += 8;
  }
  return true;
}

// The caller makes sure that n bits are held. With n = 0 the mask is empty and the result is 0,
// which suits length and distance symbols without extra bits.
uint32_t takeBits(InflateState* s, uint32_t n) {
  uint32_t value = static_cast<uint32_t>(s->bitBuffer & ((uint64_t{1} << n) - 1));
  s->bitBuffer >>= n;
  s->bitCount -= n;
  return value;
}

// Delivers the window from flushStart up to end and moves flushStart along, so no byte is
// delivered twice. An empty run does not reach the callback.
bool flushWindow(InflateState* s, uint32_t end) {
  if (end > s->flushStart) {
    if (s->flush(s->user, s->window + s->flushStart, end - s->flushStart) != 0) {
      return false;
    }
  }
  s->flushStart = end;
  return true;
}

// Appends one decoded byte; a full window is delivered and wraps to 0.
bool putByte(InflateState* s, uint8_t value) {
  s->window[s->windowPosition++] = value;
  s->totalOutput++;
  if (s->windowPosition == kInflateWindowSize) {
    if (!flushWindow(s, kInflateWindowSize)) {
      return false;
    }
    s->windowPosition = 0;
    s->flushStart = 0;
  }
  return true;
}

// Decodes one symbol: kStepDone with *symbol set, kStepShort when more input is needed (nothing
// consumed), kStepError for a bit pattern that is no code.
int decodeSymbol(InflateState* s, const InflateEntry* table, uint32_t lookupBits, uint32_t* symbol) {
  // The result is ignored on purpose: near the end of the input a short code may be complete
  // although lookupBits bits are not there. Missing bits read as zero, and the entry's own length
  // then tells whether the match is real.
  needBits(s, lookupBits);
  const uint32_t rootMask = (1u << lookupBits) - 1;
  const InflateEntry& entry = table[s->bitBuffer & rootMask];
  if (entry.kind == kInflateEntrySymbol) {
    if (s->bitCount < entry.bits) {
      return kStepShort;
    }
    takeBits(s, entry.bits);
    *symbol = entry.value;
    return kStepDone;
  }
  // The entry is no symbol, so it can be trusted only if all its index bits were real input and
  // not zero filling; otherwise a short input would be reported as a bad code.
  if (s->bitCount < lookupBits) {
    return kStepShort;
  }
  if (entry.kind == kInflateEntryNone) {
    return kStepError;
  }
  // In a link entry the value is the width of the second table, which is indexed by the bits that
  // follow the root bits.
  const uint32_t width = entry.value;
  needBits(s, lookupBits + width);
  const uint32_t index = static_cast<uint32_t>(s->bitBuffer >> lookupBits) & ((1u << width) - 1);
  const InflateEntry& second = table[entry.link + index];
  if (second.kind == kInflateEntrySymbol) {
    if (s->bitCount < lookupBits + second.bits) {
      return kStepShort;
    }
    takeBits(s, lookupBits + second.bits);
    *symbol = second.value;
    return kStepDone;
  }
  if (s->bitCount < lookupBits + width) {
    return kStepShort;
  }
  return kStepError;
}

// Clearing the pointer makes a repeated release do nothing, so error paths may call this whatever
// was built before.
void releaseTable(InflateState* s, InflateEntry** table) {
  if (*table != nullptr) {
    s->release(*table);
    *table = nullptr;
  }
}

// The two type bits become the phase directly: 0, 1 and 2 are the set-up steps in runStep. The
// final bit is only stored here; inflateFeed acts on it once the phase is back at -1.
int inflateBlockHeader(InflateState* s) {
  saveRollback(s);
  if (!needBits(s, 3)) {
    restoreRollback(s);
    return kStepShort;
  }
  const uint32_t finalBit = takeBits(s, 1);
  const uint32_t type = takeBits(s, 2);
  if (type == 3) {
    return kStepError;
  }
  s->final = finalBit;
  s->phase = static_cast<int32_t>(type);
  return kStepDone;
}

int inflateStoredHeader(InflateState* s) {
  saveRollback(s);
  // Input enters the bit buffer in whole bytes, so bitCount & 7 is the unused rest of the current
  // byte: with 13 bits held, 5 are dropped and 8 remain.
  takeBits(s, s->bitCount & 7);  // to the byte boundary
  if (!needBits(s, 32)) {
    restoreRollback(s);
    return kStepShort;
  }
  const uint32_t length = takeBits(s, 16);
  const uint32_t complement = takeBits(s, 16);
  // The second word must be the bitwise complement of the first: length 5 goes with 0xFFFA.
  if ((length ^ 0xFFFF) != complement) {
    return kStepError;
  }
  s->storedLeft = length;
  s->phase = 10;
  return kStepDone;
}

// Needs no rollback, as each byte is complete in itself and storedLeft records the progress. A
// stored length of 0 goes straight to the next block header.
int inflateStoredData(InflateState* s) {
  while (s->storedLeft > 0) {
    uint8_t value;
    // Whole bytes already in the bit buffer come before those in the ring, so they must be used up
    // first to keep the order.
    if (s->bitCount >= 8) {
      value = static_cast<uint8_t>(takeBits(s, 8));
    } else if (s->available > 0) {
      value = s->ring[s->readIndex & kRingMask];
      s->readIndex++;
      s->available--;
    } else {
      return kStepShort;
    }
    if (!putByte(s, value)) {
      return kStepError;
    }
    s->storedLeft--;
  }
  s->phase = -1;
  return kStepDone;
}

int inflateFixedTables(InflateState* s) {
  uint8_t lengths[288];
  for (uint32_t i = 0; i < 288; ++i) {
    // These lengths fill the code space exactly: 24 codes of 7 bits, 152 of 8 and 112 of 9. Hence
    // anything but 0 from the table builder is a failure.
    lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  }
  if (inflateBuildTables(s, lengths, 288, 7, &s->literalTable) != 0) {
    releaseTable(s, &s->literalTable);
    return kStepError;
  }
  s->literalBits = 7;
  std::memset(lengths, 5, 30);
  const int result = inflateBuildTables(s, lengths, 30, 5, &s->distanceTable);
  // Thirty 5-bit codes leave two of the 32 patterns unused, so the builder answers 1 (incomplete),
  // which is accepted here.
  if (result > 1) {
    inflateFreeTables(s);
    return kStepError;
  }
  s->distanceBits = 5;
  s->phase = 11;
  return kStepDone;
}

// Reads the code lengths of a dynamic block. kStepShort leaves nothing behind.
int readCodeLengths(InflateState* s, const InflateEntry* codeTable, uint8_t* lengths, uint32_t total) {
  uint32_t index = 0;
  while (index < total) {
    uint32_t symbol = 0;
    const int result = decodeSymbol(s, codeTable, 7, &symbol);
    if (result != kStepDone) {
      return result;
    }
    if (symbol < 16) {
      lengths[index++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint8_t value = 0;
    uint32_t repeat = 0;
    if (symbol == 16) {
      if (index == 0) {
        return kStepError;  // nothing to repeat yet
      }
      if (!needBits(s, 2)) {
        return kStepShort;
      }
      value = lengths[index - 1];
      repeat = 3 + takeBits(s, 2);
    } else if (symbol == 17) {
      if (!needBits(s, 3)) {
        return kStepShort;
      }
      repeat = 3 + takeBits(s, 3);
    } else {
      if (!needBits(s, 7)) {
        return kStepShort;
      }
      repeat = 11 + takeBits(s, 7);
    }
    if (index + repeat > total) {
      return kStepError;
    }
    while (repeat-- > 0) {
      lengths[index++] = value;
    }
  }
  return kStepDone;
}

// Needs the entire header in one go: when input runs short at any point, the temporary table is
// released and the next attempt starts again from the first count.
int inflateDynamicTables(InflateState* s) {
  saveRollback(s);
  if (!needBits(s, 14)) {
    restoreRollback(s);
    return kStepShort;
  }
  const uint32_t literalCount = takeBits(s, 5) + 257;
  const uint32_t distanceCount = takeBits(s, 5) + 1;
  const uint32_t codeLengthCount = takeBits(s, 4) + 4;
  if (literalCount > 288 || distanceCount > 32) {
    return kStepError;
  }
  uint8_t codeLengths[19] = {};
  for (uint32_t i = 0; i < codeLengthCount; ++i) {
    if (!needBits(s, 3)) {
      restoreRollback(s);
      return kStepShort;
    }
    codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(takeBits(s, 3));
  }
  InflateEntry* codeTable = nullptr;
  // Code lengths here are 3-bit values, at most 7, so a 7-bit root holds every code and no second
  // level arises.
  if (inflateBuildTables(s, codeLengths, 19, 7, &codeTable) != 0) {
    releaseTable(s, &codeTable);
    return kStepError;
  }
  uint8_t lengths[288 + 32] = {};
  const int result = readCodeLengths(s, codeTable, lengths, literalCount + distanceCount);
  // Released before the result is looked at, so that none of the returns below leaks it.
  releaseTable(s, &codeTable);
  if (result == kStepShort) {
    restoreRollback(s);
    return kStepShort;
  }
  if (result != kStepDone || lengths[256] == 0) {
    return kStepError;  // also a block that could never end: no end-of-block code
  }
  if (inflateBuildTables(s, lengths, literalCount, 9, &s->literalTable) != 0) {
    releaseTable(s, &s->literalTable);
    return kStepError;
  }
  s->literalBits = 9;
  // An incomplete distance code is let through, for example a block with one distance code or
  // none; its unused patterns give an error only if the data uses them. The literal code above
  // must be complete.
  if (inflateBuildTables(s, lengths + literalCount, distanceCount, 6, &s->distanceTable) > 1) {
    inflateFreeTables(s);
    return kStepError;
  }
  s->distanceBits = 6;
  s->phase = 12;
  return kStepDone;
}

int inflateCodes(InflateState* s) {
  for (;;) {
    // Saved anew for each symbol, because output already written cannot be taken back. A match
    // counts as one item: length, distance and their extra bits must all be present before the
    // first byte is copied.
    saveRollback(s);
    uint32_t symbol = 0;
    int result = decodeSymbol(s, s->literalTable, s->literalBits, &symbol);
    if (result != kStepDone) {
      if (result == kStepShort) {
        restoreRollback(s);
      }
      return result;
    }
    if (symbol < 256) {
      if (!putByte(s, static_cast<uint8_t>(symbol))) {
        return kStepError;
      }
      continue;
    }
    if (symbol == 256) {
      inflateFreeTables(s);
      s->phase = -1;
      return kStepDone;
    }
    if (symbol > 285) {
      return kStepError;  // 286 and 287 take part in the code but stand for nothing
    }
    const uint32_t lengthIndex = symbol - 257;
    if (!needBits(s, kLengthExtra[lengthIndex])) {
      restoreRollback(s);
      return kStepShort;
    }
    const uint32_t length = kLengthBase[lengthIndex] + takeBits(s, kLengthExtra[lengthIndex]);
    uint32_t distanceSymbol = 0;
    result = decodeSymbol(s, s->distanceTable, s->distanceBits, &distanceSymbol);
    if (result != kStepDone) {
      if (result == kStepShort) {
        restoreRollback(s);
      }
      return result;
    }
    if (distanceSymbol >= 30) {
      return kStepError;
    }
    if (!needBits(s, kDistanceExtra[distanceSymbol])) {
      restoreRollback(s);
      return kStepShort;
    }
    const uint32_t distance = kDistanceBase[distanceSymbol] + takeBits(s, kDistanceExtra[distanceSymbol]);
    if (distance > s->totalOutput) {
      return kStepError;  // reaches before the start of the data
    }
    // Copying byte by byte lets a match overlap its own output: distance 1 and length 5 repeat the
    // last byte five times. The unsigned subtraction may wrap, and the mask brings it back into
    // the window. At distance 32768 the source is the very slot about to be written, so the read
    // must come first.
    for (uint32_t i = 0; i < length; ++i) {
      const uint8_t value = s->window[(s->windowPosition - distance) & kWindowMask];
      if (!putByte(s, value)) {
        return kStepError;
      }
    }
  }
}

int runStep(InflateState* s) {
  switch (s->phase) {
    case -1: return inflateBlockHeader(s);
    case 0: return inflateStoredHeader(s);
    case 1: return inflateFixedTables(s);
    case 2: return inflateDynamicTables(s);
    case 10: return inflateStoredData(s);
    case 11:
    case 12: return inflateCodes(s);
    default: return kStepError;
  }
}

// The two guards are the first and last fields of the state, so this is checked before the other
// fields are relied on.
bool guardsIntact(const InflateState* s) {
  return s->guardStart == kInflateGuard && s->guardEnd == kInflateGuard;
}

// Deflate sends Huffman codes starting with their top bit, while the bit buffer is read from the
// lowest bit. Turning the code round makes it a direct table index: 110 of length 3 becomes 011.
uint32_t reverseBits(uint32_t code, uint32_t length) {
  uint32_t reversed = 0;
  for (uint32_t i = 0; i < length; ++i) {
    reversed = (reversed << 1) | (code & 1);
    code >>= 1;
  }
  return reversed;
}

}  // namespace

// Builds canonical codes from the lengths alone, then fills a root table of 2^lookupBits entries
// plus a second table for each root prefix shared by longer codes. Both levels lie in one
// allocated block, so a single release frees them. Result 1 still hands over a usable table; 2 and
// 3 leave the pointer null.
int inflateBuildTables(InflateState* s, const uint8_t* lengths, uint32_t count, uint32_t lookupBits,
                       InflateEntry** table) {
  *table = nullptr;
  if (count > 320 || lookupBits < 1 || lookupBits > 9) {
    return 2;
  }
  uint32_t lengthCount[16] = {};
  for (uint32_t i = 0; i < count; ++i) {
    if (lengths[i] > 15) {
      return 2;
    }
    lengthCount[lengths[i]]++;
  }
  // Length 0 means an unused symbol, which must not take up code space or shift the first codes
  // computed below.
  lengthCount[0] = 0;
  int32_t left = 1;
  for (uint32_t length = 1; length <= 15; ++length) {
    // Counts the codes still free at each length. Lengths 1, 2, 2 give 2 - 1 = 1, then 2 - 2 = 0,
    // a complete code; a negative count means more codes than patterns.
    left = left * 2 - static_cast<int32_t>(lengthCount[length]);
    if (left < 0) {
      return 2;
    }
  }
  uint32_t nextCode[16] = {};
  uint32_t code = 0;
  for (uint32_t length = 1; length <= 15; ++length) {
    // First code of each length: for lengths 1, 2, 2 it is 0 for length 1 and (0 + 1) << 1 = 2 for
    // length 2, so the codes are 0, 10 and 11.
    code = (code + lengthCount[length - 1]) << 1;
    nextCode[length] = code;
  }
  uint32_t codes[320] = {};
  const uint32_t rootSize = 1u << lookupBits;
  uint8_t subWidth[512] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t length = lengths[i];
    if (length == 0) {
      continue;
    }
    codes[i] = reverseBits(nextCode[length]++, length);
    if (length > lookupBits) {
      const uint32_t prefix = codes[i] & (rootSize - 1);
      // The longest code under a prefix sets the width of its second table: a 15-bit code with a
      // 9-bit root needs 6 bits, or 64 entries.
      subWidth[prefix] = static_cast<uint8_t>(std::max<uint32_t>(subWidth[prefix], length - lookupBits));
    }
  }
  uint32_t total = rootSize;
  for (uint32_t prefix = 0; prefix < rootSize; ++prefix) {
    if (subWidth[prefix] != 0) {
      total += 1u << subWidth[prefix];
    }
  }
  auto* entries = static_cast<InflateEntry*>(s->allocate(total * sizeof(InflateEntry)));
  if (entries == nullptr) {
    return 3;
  }
  for (uint32_t i = 0; i < rootSize; ++i) {
    entries[i] = {kInflateEntryNone, static_cast<uint8_t>(lookupBits), 0, 0};
  }
  uint32_t offset = rootSize;
  for (uint32_t prefix = 0; prefix < rootSize; ++prefix) {
    const uint32_t width = subWidth[prefix];
    if (width == 0) {
      continue;
    }
    entries[prefix] = {kInflateEntryLink, static_cast<uint8_t>(lookupBits), static_cast<uint16_t>(width), offset};
    for (uint32_t i = 0; i < (1u << width); ++i) {
      entries[offset + i] = {kInflateEntryNone, static_cast<uint8_t>(width), 0, 0};
    }
    offset += 1u << width;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t length = lengths[i];
    if (length == 0) {
      continue;
    }
    if (length <= lookupBits) {
      // A code shorter than the root leaves the upper index bits free, so it is repeated for each
      // of their values: a 7-bit code in a 9-bit root fills 4 entries, 128 apart.
      for (uint32_t k = codes[i]; k < rootSize; k += 1u << length) {
        entries[k] = {kInflateEntrySymbol, static_cast<uint8_t>(length), static_cast<uint16_t>(i), 0};
      }
    } else {
      const uint32_t prefix = codes[i] & (rootSize - 1);
      InflateEntry* second = entries + entries[prefix].link;
      const uint32_t width = subWidth[prefix];
      const uint32_t secondLength = length - lookupBits;
      for (uint32_t k = codes[i] >> lookupBits; k < (1u << width); k += 1u << secondLength) {
        second[k] = {kInflateEntrySymbol, static_cast<uint8_t>(secondLength), static_cast<uint16_t>(i), 0};
      }
    }
  }
  *table = entries;
  return left > 0 ? 1 : 0;
}

void inflateFreeTables(InflateState* s) {
  releaseTable(s, &s->literalTable);
  releaseTable(s, &s->distanceTable);
}

InflateState* inflateCreate(void* user, InflateFlushCallback flush, InflateAllocCallback allocate,
                            InflateReleaseCallback release) {
  if (flush == nullptr || allocate == nullptr || release == nullptr) {
    return nullptr;
  }
  auto* s = static_cast<InflateState*>(allocate(sizeof(InflateState)));
  if (s == nullptr) {
    return nullptr;
  }
  // Zeroing also sets both table pointers to null, which releaseTable relies on, and clears the
  // ring and window positions.
  std::memset(static_cast<void*>(s), 0, sizeof(InflateState));
  s->guardStart = kInflateGuard;
  s->guardEnd = kInflateGuard;
  s->phase = -1;
  s->user = user;
  s->flush = flush;
  s->allocate = allocate;
  s->release = release;
  return s;
}

int inflateFeed(InflateState* s, const uint8_t* bytes, size_t count) {
  if (s == nullptr || !guardsIntact(s) || s->error != 0) {
    return 1;
  }
  size_t taken = 0;
  for (;;) {
    if (s->phase == -1 && s->final != 0) {
      break;  // the last block is done: nothing more is taken
    }
    const size_t room = kInflateRingSize - s->available;
    size_t move = count - taken < room ? count - taken : room;
    // Takes at most two rounds: a copy that would cross the end of the ring is split there. With 4
    // bytes left before the end, 10 bytes go in as 4 and 6.
    while (move > 0) {
      const uint32_t at = (s->readIndex + s->available) & kRingMask;
      const size_t piece = std::min<size_t>(move, kInflateRingSize - at);
      std::memcpy(s->ring + at, bytes + taken, piece);
      s->available += static_cast<uint32_t>(piece);
      taken += piece;
      move -= piece;
    }
    const int32_t phaseBefore = s->phase;
    if (runStep(s) > 0) {
      s->error = 1;
      return 1;
    }
    // A step that completes always changes the phase, so an unchanged phase means it ran short.
    // With input left over the loop refills the ring and tries again; with none it waits for the
    // next feed.
    if (taken == count && s->phase == phaseBefore) {
      break;
    }
  }
  // Delivers what this feed decoded without waiting for a full window. The bytes stay in the
  // window for later back-references.
  if (!flushWindow(s, s->windowPosition)) {
    s->error = 1;
    return 1;
  }
  s->windowPosition &= kWindowMask;
  s->flushStart = s->windowPosition;
  return 0;
}

// Judges the stream before anything is released. Up to 7 leftover bits are allowed, as the last
// block may end inside a byte.
int inflateFinish(InflateState* s) {
  if (s == nullptr || !guardsIntact(s)) {
    return 1;
  }
  // Whole bytes still held in the bit buffer were taken past the end of the stream.
  const bool clean = s->error == 0 && s->available == 0 && s->bitCount < 8 && s->phase == -1 && s->final != 0;
  inflateFreeTables(s);
  s->guardStart = 0;
  s->release(s);
  return clean ? 0 : 1;
}

// Null until the first zipCrc32 call, then it points to that function's static table.
uint32_t* g_crcTable = nullptr;

// The result can be passed back in as crc to continue over the next piece; a count of 0 returns it
// unchanged.
uint32_t zipCrc32(uint32_t crc, const uint8_t* bytes, size_t count) {
  static uint32_t table[256];
  if (g_crcTable == nullptr) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t value = n;
      for (int step = 0; step < 8; ++step) {
        // Each entry is the effect of shifting one byte through the register. For n = 128, seven
        // plain shifts leave 1 and the eighth yields 0xEDB88320.
        value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
      }
      table[n] = value;
    }
    g_crcTable = table;
  }
  for (size_t i = 0; i < count; ++i) {
    crc = g_crcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}
