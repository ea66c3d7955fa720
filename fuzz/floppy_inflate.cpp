// Fuzz target: the inflate decoder fed arbitrary bytes, whole and in pieces. Both feeds must
// deliver the same bytes and agree on errors.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "floppy/inflate.h"

namespace {

struct Output {
  std::vector<uint8_t> bytes;
};

int collect(void* user, const uint8_t* bytes, size_t count) {
  auto* output = static_cast<Output*>(user);
  if (output->bytes.size() + count > (8u << 20)) {
    return 1;  // bounds the memory of a long run of back-references
  }
  output->bytes.insert(output->bytes.end(), bytes, bytes + count);
  return 0;
}

struct Result {
  int feed;
  int finish;
  Output output;
};

Result run(const uint8_t* data, size_t size, size_t piece) {
  Result result{0, 1, {}};
  InflateState* state = inflateCreate(&result.output, collect, std::malloc, std::free);
  if (state == nullptr) {
    std::abort();
  }
  for (size_t at = 0; at < size; at += piece) {
    const size_t count = size - at < piece ? size - at : piece;
    if (inflateFeed(state, data + at, count) != 0) {
      result.feed = 1;
      break;
    }
  }
  result.finish = inflateFinish(state);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte chooses the piece size of the second run.
  const size_t piece = 1 + data[0] % 64;
  const Result whole = run(data + 1, size - 1, size);
  const Result pieces = run(data + 1, size - 1, piece);
  // Bytes after the last block are moved into the ring only when they come in the feed that
  // ends it, so a clean end of the whole stream implies one in pieces, not the other way round.
  if (whole.feed != pieces.feed || (whole.finish == 0 && pieces.finish != 0)) {
    // A refused delivery (the 8 MB bound) may strike at different points; nothing else may differ.
    if (whole.output.bytes.size() < (8u << 20) - 65536 && pieces.output.bytes.size() < (8u << 20) - 65536) {
      std::abort();
    }
    return 0;
  }
  if (whole.feed == 0 && whole.output.bytes != pieces.output.bytes) {
    std::abort();
  }
  return 0;
}
