// Deflate decoder (RFC 1951) fed in pieces of any size, and the CRC-32 of the zip format.
//
// The decoder is resumable: when the input runs out in the middle of a block header, a
// stored-block header, a dynamic-table header or one symbol, it rolls back to the start of that
// item and waits for more input, so no half-decoded item is kept between feeds. Decoded bytes
// leave through the flush callback in runs of up to 32 KB.
#pragma once

#include <cstddef>
#include <cstdint>

// Answers 0 when the bytes were accepted; anything else stops the decoder with an error.
using InflateFlushCallback = int (*)(void* user, const uint8_t* bytes, size_t count);
using InflateAllocCallback = void* (*)(size_t size);
using InflateReleaseCallback = void (*)(void* block);

// One decoding table entry (8 bytes): a symbol, a link to a second-level table, or no code.
struct InflateEntry {
  uint8_t kind;    // kInflateEntrySymbol, kInflateEntryLink or kInflateEntryNone
  uint8_t bits;    // code bits consumed at this level
  uint16_t value;  // the symbol, or the width of the linked table
  uint32_t link;   // first entry of the linked table
};

enum : uint8_t { kInflateEntryNone = 0, kInflateEntrySymbol = 1, kInflateEntryLink = 2 };

constexpr uint32_t kInflateGuard = 0xABCDABCD;
constexpr uint32_t kInflateRingSize = 16384;
constexpr uint32_t kInflateWindowSize = 32768;

struct InflateRollback {
  uint64_t bitBuffer;
  uint32_t bitCount;
  uint32_t readIndex;
  uint32_t available;
};

struct InflateState {
  uint32_t guardStart;
  uint32_t error;
  int32_t phase;  // -1 block header, 0 stored header, 1 fixed tables, 2 dynamic tables,
                  // 10 stored data, 11 fixed-coded data, 12 dynamic-coded data
  InflateEntry* literalTable;
  InflateEntry* distanceTable;
  uint32_t literalBits;
  uint32_t distanceBits;
  uint32_t storedLeft;
  uint32_t final;
  uint64_t bitBuffer;  // least significant bit first
  uint32_t bitCount;
  uint32_t readIndex;  // input bytes taken from the ring; the ring position is its low 14 bits
  uint32_t available;  // bytes in the ring not yet taken
  uint8_t ring[kInflateRingSize];
  InflateRollback rollback;
  uint32_t windowPosition;
  uint32_t flushStart;
  uint64_t totalOutput;  // bytes decoded so far: a back-reference may not reach before them
  uint8_t window[kInflateWindowSize];
  void* user;
  InflateFlushCallback flush;
  InflateAllocCallback allocate;
  InflateReleaseCallback release;
  uint32_t guardEnd;
};

// Set-up and use
InflateState* inflateCreate(void* user, InflateFlushCallback flush, InflateAllocCallback allocate,
                            InflateReleaseCallback release);
int inflateFeed(InflateState* state, const uint8_t* bytes, size_t count);  // 0 taken, 1 error
int inflateFinish(InflateState* state);  // 0 clean end of stream; the state is released

// Code lengths to a two-level table: 0 complete, 1 incomplete, 2 over-subscribed or bad, 3 no memory.
int inflateBuildTables(InflateState* state, const uint8_t* lengths, uint32_t count, uint32_t lookupBits,
                       InflateEntry** table);
void inflateFreeTables(InflateState* state);

// CRC-32 (reflected polynomial 0xEDB88320), applied without inverting at either end: start with
// 0xFFFFFFFF and compare the result with the complement of the stored value.
extern uint32_t* g_crcTable;
uint32_t zipCrc32(uint32_t crc, const uint8_t* bytes, size_t count);
