// The inflate decoder against zlib as the reference, fed in pieces of every size, and its
// refusal of malformed streams built bit by bit.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "floppy/inflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes sampleData(size_t count, uint32_t seed) {
  Bytes out;
  uint32_t state = seed | 1;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  while (out.size() < count) {
    const uint32_t kind = next() % 3;
    const size_t length = 1 + next() % 700;
    const uint8_t value = static_cast<uint8_t>(next());
    for (size_t i = 0; i < length && out.size() < count; ++i) {
      if (kind == 0) {
        out.push_back(static_cast<uint8_t>(next()));
      } else if (kind == 1) {
        out.push_back(value);
      } else {
        // Repeats at distances up to the whole window.
        out.push_back(out.size() > 30000 ? out[out.size() - 30000 + (i % 7)] : static_cast<uint8_t>(i % 29));
      }
    }
  }
  return out;
}

// Raw Deflate (no zlib header) with the given level and strategy.
Bytes zlibDeflate(const Bytes& input, int level, int strategy) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  Bytes out(deflateBound(&stream, input.size()) + 64);
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

struct Collected {
  Bytes bytes;
  int refuseAfter = -1;  // refuse the delivery once this many bytes have been delivered
};

int collect(void* user, const uint8_t* bytes, size_t count) {
  auto* collected = static_cast<Collected*>(user);
  if (collected->refuseAfter >= 0 && collected->bytes.size() + count > static_cast<size_t>(collected->refuseAfter)) {
    return 1;
  }
  collected->bytes.insert(collected->bytes.end(), bytes, bytes + count);
  return 0;
}

struct DecodeResult {
  int feed;    // 0 every feed accepted, 1 some feed failed
  int finish;  // inflateFinish
  Bytes output;
};

// Feeds the stream in pieces of the given sizes (cycled), then finishes.
DecodeResult decode(const Bytes& stream, const std::vector<size_t>& pieces) {
  Collected collected;
  InflateState* state = inflateCreate(&collected, collect, std::malloc, std::free);
  EXPECT_NE(state, nullptr);
  DecodeResult result{0, 1, {}};
  size_t at = 0;
  size_t piece = 0;
  while (at < stream.size()) {
    const size_t count = std::min(pieces[piece++ % pieces.size()], stream.size() - at);
    if (inflateFeed(state, stream.data() + at, count) != 0) {
      result.feed = 1;
      break;
    }
    at += count;
  }
  result.finish = inflateFinish(state);
  result.output = collected.bytes;
  return result;
}

// Bits written least significant first, as Deflate packs them.
class BitWriter {
 public:
  void bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      put((value >> i) & 1);
    }
  }
  // A Huffman code, most significant bit first.
  void code(uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) {
      put((value >> i) & 1);
    }
  }
  void fixedSymbol(uint32_t symbol) {
    if (symbol < 144) {
      code(0x30 + symbol, 8);
    } else if (symbol < 256) {
      code(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
      code(symbol - 256, 7);
    } else {
      code(0xC0 + symbol - 280, 8);
    }
  }
  void alignAndBytes(const Bytes& bytes) {
    while (count_ % 8 != 0) {
      put(0);
    }
    for (uint8_t b : bytes) {
      bits(b, 8);
    }
  }
  Bytes finish() {
    Bytes out = bytes_;
    return out;
  }

 private:
  void put(uint32_t bit) {
    if (count_ % 8 == 0) {
      bytes_.push_back(0);
    }
    bytes_.back() |= static_cast<uint8_t>(bit << (count_ % 8));
    count_++;
  }
  Bytes bytes_;
  size_t count_ = 0;
};

TEST(Inflate, MatchesZlibForEveryLevelStrategyAndFeedSize) {
  struct Case {
    size_t size;
    int level;
    int strategy;
  };
  const Case cases[] = {
      {0, 6, Z_DEFAULT_STRATEGY},     {1, 6, Z_DEFAULT_STRATEGY},  {100000, 0, Z_DEFAULT_STRATEGY},
      {100000, 1, Z_DEFAULT_STRATEGY}, {200000, 9, Z_DEFAULT_STRATEGY}, {70000, 6, Z_FIXED},
      {70000, 6, Z_HUFFMAN_ONLY},     {70000, 6, Z_RLE},           {300000, 9, Z_FILTERED},
  };
  const std::vector<std::vector<size_t>> feeds = {{1 << 30}, {8192}, {1}, {3, 1, 7, 200, 16385}};
  uint32_t seed = 7;
  for (const Case& c : cases) {
    const Bytes input = sampleData(c.size, seed++);
    const Bytes stream = zlibDeflate(input, c.level, c.strategy);
    for (const auto& feed : feeds) {
      if (feed[0] == 1 && stream.size() > 120000) {
        continue;  // byte-by-byte on the largest streams only slows the sanitizer build
      }
      SCOPED_TRACE("size " + std::to_string(c.size) + " level " + std::to_string(c.level) + " strategy " +
                   std::to_string(c.strategy) + " first piece " + std::to_string(feed[0]));
      const DecodeResult result = decode(stream, feed);
      EXPECT_EQ(result.feed, 0);
      EXPECT_EQ(result.finish, 0);
      EXPECT_TRUE(result.output == input) << "decoded " << result.output.size() << " of " << input.size();
    }
  }
}

TEST(Inflate, EmptyStoredBlockThenFinalFixedBlock) {
  BitWriter w;
  w.bits(0, 1);  // not final
  w.bits(0, 2);  // stored
  w.alignAndBytes({0x00, 0x00, 0xFF, 0xFF});
  w.bits(1, 1);  // final
  w.bits(1, 2);  // fixed
  w.fixedSymbol('A');
  w.fixedSymbol(257);  // length 3
  w.code(0, 5);        // distance 1
  w.fixedSymbol(256);
  const DecodeResult result = decode(w.finish(), {1 << 30});
  EXPECT_EQ(result.feed, 0);
  EXPECT_EQ(result.finish, 0);
  EXPECT_EQ(std::string(result.output.begin(), result.output.end()), "AAAA");
}

TEST(Inflate, BytesAfterTheFinalBlock) {
  const Bytes input = sampleData(5000, 3);
  const Bytes stream = zlibDeflate(input, 6, Z_DEFAULT_STRATEGY);
  // In a later feed they are not taken: the stream still ends cleanly.
  {
    Collected collected;
    InflateState* state = inflateCreate(&collected, collect, std::malloc, std::free);
    ASSERT_EQ(inflateFeed(state, stream.data(), stream.size()), 0);
    const uint8_t extra[3] = {1, 2, 3};
    EXPECT_EQ(inflateFeed(state, extra, sizeof(extra)), 0);
    EXPECT_EQ(inflateFinish(state), 0);
    EXPECT_TRUE(collected.bytes == input);
  }
  // In the same feed as the final block they were moved in: not a clean end.
  {
    Bytes padded = stream;
    padded.insert(padded.end(), {9, 9, 9, 9});
    const DecodeResult result = decode(padded, {1 << 30});
    EXPECT_EQ(result.feed, 0);
    EXPECT_EQ(result.finish, 1);
    EXPECT_TRUE(result.output == input);
  }
}

TEST(Inflate, StreamEndingBeforeItsFinalBlockIsNotClean) {
  const Bytes input = sampleData(50000, 11);
  const Bytes stream = zlibDeflate(input, 9, Z_DEFAULT_STRATEGY);
  for (size_t cut : {size_t{1}, stream.size() / 2, stream.size() - 1}) {
    const Bytes head(stream.begin(), stream.begin() + static_cast<long>(cut));
    const DecodeResult result = decode(head, {1000});
    EXPECT_EQ(result.feed, 0) << cut;
    EXPECT_EQ(result.finish, 1) << cut;
    // What was decoded is a prefix of the data.
    ASSERT_LE(result.output.size(), input.size());
    EXPECT_TRUE(std::equal(result.output.begin(), result.output.end(), input.begin())) << cut;
  }
}

// A dynamic block header whose code-length code gives length 1 to lengthSymbolA and B, and
// 2 to nothing else; HLIT and HDIST are given.
void dynamicHeader(BitWriter& w, uint32_t hlit, uint32_t hdist, const uint8_t (&codeLengths)[19]) {
  static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  w.bits(1, 1);
  w.bits(2, 2);
  w.bits(hlit, 5);
  w.bits(hdist, 5);
  w.bits(19 - 4, 4);
  for (uint8_t symbol : order) {
    w.bits(codeLengths[symbol], 3);
  }
}

TEST(Inflate, MalformedStreamsAreRefused) {
  struct Case {
    const char* what;
    Bytes stream;
  };
  std::vector<Case> cases;
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(3, 2);
    w.bits(0, 13);
    cases.push_back({"block type 3", w.finish()});
  }
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(0, 2);
    w.alignAndBytes({0x05, 0x00, 0xFA, 0xFE, 1, 2, 3, 4, 5});
    cases.push_back({"LEN and NLEN disagree", w.finish()});
  }
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixedSymbol('x');
    w.fixedSymbol(286);
    w.bits(0, 16);
    cases.push_back({"literal/length symbol 286", w.finish()});
  }
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixedSymbol('x');
    w.fixedSymbol(257);
    w.code(30, 5);
    w.bits(0, 16);
    cases.push_back({"distance code 30", w.finish()});
  }
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixedSymbol('x');
    w.fixedSymbol(257);
    w.code(1, 5);  // distance 2, one byte decoded so far
    w.fixedSymbol(256);
    cases.push_back({"distance beyond the output", w.finish()});
  }
  {
    // Code-length code: symbols 0 and 16 of length 1; the first length is a repeat.
    uint8_t lengths[19] = {};
    lengths[0] = 1;
    lengths[16] = 1;
    BitWriter w;
    dynamicHeader(w, 0, 0, lengths);
    w.code(1, 1);  // 16
    w.bits(0, 2);
    w.bits(0, 16);
    cases.push_back({"repeat at the first position", w.finish()});
  }
  {
    // Symbols 0 and 18: two runs of 138 zeros pass the 258 lengths.
    uint8_t lengths[19] = {};
    lengths[0] = 1;
    lengths[18] = 1;
    BitWriter w;
    dynamicHeader(w, 0, 0, lengths);
    w.code(1, 1);
    w.bits(127, 7);
    w.code(1, 1);
    w.bits(127, 7);
    w.bits(0, 16);
    cases.push_back({"repeat past the code lengths", w.finish()});
  }
  {
    // Symbols 0 (length 1), 1 and 18 (length 2): 256 zeros, then 1 for end-of-block and 1 for
    // distance 0. The literal/length code then holds one code of length 1: incomplete.
    uint8_t lengths[19] = {};
    lengths[0] = 1;
    lengths[1] = 2;
    lengths[18] = 2;
    BitWriter w;
    dynamicHeader(w, 0, 0, lengths);
    w.code(3, 2);  // 18
    w.bits(127, 7);
    w.code(3, 2);
    w.bits(107, 7);
    w.code(2, 2);  // 1
    w.code(2, 2);
    w.bits(0, 16);
    cases.push_back({"incomplete literal/length code", w.finish()});
  }
  {
    // Literal/length code: 256 and 257 of length 1 (complete); the one distance code is empty,
    // and the block's first symbol needs a distance.
    uint8_t lengths[19] = {};
    lengths[0] = 1;
    lengths[1] = 2;
    lengths[18] = 2;
    BitWriter w;
    dynamicHeader(w, 1, 0, lengths);  // 258 literal/length codes, 1 distance code
    w.code(3, 2);
    w.bits(127, 7);
    w.code(3, 2);
    w.bits(107, 7);
    w.code(2, 2);  // 256: 1
    w.code(2, 2);  // 257: 1
    w.code(0, 1);  // distance 0: 0
    w.code(1, 1);  // 257: a length of 3
    w.bits(0, 24);
    cases.push_back({"distance needed from an empty distance code", w.finish()});
  }
  {
    // No end-of-block code: the block could never end.
    uint8_t lengths[19] = {};
    lengths[0] = 1;
    lengths[1] = 1;
    BitWriter w;
    dynamicHeader(w, 0, 0, lengths);
    w.code(1, 1);  // literal 0: 1
    w.code(1, 1);  // literal 1: 1
    for (int i = 2; i < 258; ++i) {
      w.code(0, 1);
    }
    w.bits(0, 16);
    cases.push_back({"no end-of-block code", w.finish()});
  }
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1} << 30, size_t{1}}) {
      SCOPED_TRACE(std::string(c.what) + (piece == 1 ? ", byte by byte" : ", whole"));
      const DecodeResult result = decode(c.stream, {piece});
      EXPECT_EQ(result.feed, 1);
      EXPECT_EQ(result.finish, 1);
    }
  }
}

TEST(Inflate, ErrorLatchesAndRefusedDeliveryIsAnError) {
  const Bytes input = sampleData(100000, 5);
  const Bytes stream = zlibDeflate(input, 6, Z_DEFAULT_STRATEGY);
  Collected collected;
  collected.refuseAfter = 40000;
  InflateState* state = inflateCreate(&collected, collect, std::malloc, std::free);
  EXPECT_EQ(inflateFeed(state, stream.data(), stream.size()), 1);
  const size_t delivered = collected.bytes.size();
  EXPECT_EQ(delivered, 32768u);  // the first full window went out; the second was refused
  collected.refuseAfter = -1;
  EXPECT_EQ(inflateFeed(state, stream.data(), 1), 1);  // latched
  EXPECT_EQ(collected.bytes.size(), delivered);
  EXPECT_EQ(inflateFinish(state), 1);
}

TEST(Inflate, CreationNeedsEveryCallbackAndGuardsAreChecked) {
  Collected collected;
  EXPECT_EQ(inflateCreate(&collected, nullptr, std::malloc, std::free), nullptr);
  EXPECT_EQ(inflateCreate(&collected, collect, nullptr, std::free), nullptr);
  EXPECT_EQ(inflateCreate(&collected, collect, std::malloc, nullptr), nullptr);
  EXPECT_EQ(inflateFeed(nullptr, nullptr, 0), 1);
  EXPECT_EQ(inflateFinish(nullptr), 1);
  InflateState* state = inflateCreate(&collected, collect, std::malloc, std::free);
  ASSERT_NE(state, nullptr);
  state->guardEnd = 0;
  const uint8_t byte = 0x03;
  EXPECT_EQ(inflateFeed(state, &byte, 1), 1);
  EXPECT_EQ(inflateFinish(state), 1);  // releases nothing
  state->guardEnd = kInflateGuard;
  EXPECT_EQ(inflateFinish(state), 1);  // never fed a final block
}

TEST(Crc32, MatchesTheZipCrcAndZlib) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(~zipCrc32(0xFFFFFFFF, abc, 3), 0x352441C2u);
  const Bytes data = sampleData(10000, 9);
  // Updating in pieces gives the same as one pass, and the same as zlib's crc32.
  uint32_t pieces = 0xFFFFFFFF;
  for (size_t at = 0; at < data.size(); at += 777) {
    pieces = zipCrc32(pieces, data.data() + at, std::min<size_t>(777, data.size() - at));
  }
  EXPECT_EQ(~pieces, crc32(0, data.data(), static_cast<uInt>(data.size())));
}

}  // namespace
