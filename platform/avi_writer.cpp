// AVI writer with the AVI 1.0 index and the OpenDML extension.
//
// File layout: RIFF 'AVI ' { header area, LIST 'movi' { chunks, ix## }, idx1 }, then for every
// further gigabyte RIFF 'AVIX' { LIST 'movi' { chunks, ix## } }. The header area has a fixed
// size and is written at the close, when every stream and count is known; JUNK fills its rest.
#include "platform/avi_writer.h"

#include "platform/host_file.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds an AVI file step by step: frames and sound blocks are appended as chunks to the current
// RIFF segment, while their index entries gather in memory. aviCreate makes the writer without
// opening a file; ensureFile opens it and starts the first segment when a format is set or a chunk
// arrives. writeChunk closes the segment and opens another when the chunk and the indexes would
// pass riffLimit. aviClose comes last: it writes the remaining indexes and then the header area,
// whose counts are known by then. Once failed is set, later additions are refused and aviClose
// discards the file.
constexpr uint64_t kDefaultRiffLimit = 1ull << 30;
constexpr int64_t kMoviListOffset = 16384;  // the header area is [12, 16384)
// Also the number of slots superIndex reserves for a stream; closeSegment fails once a stream has
// used them all.
constexpr uint32_t kMaxSuperEntries = 256;  // 256 RIFF lists of up to 1 GB
constexpr uint32_t kIndexOfIndexes = 0;
constexpr uint32_t kIndexOfChunks = 1;
constexpr uint32_t kKeyFrameFlag = 0x10;  // AVIIF_KEYFRAME in idx1
constexpr uint32_t kMainHeaderFlags = 0x10 | 0x100;  // has index, interleaved
constexpr uint32_t kPelsPerMetre = 10000;

// Goes into the ix## chunk as 8 bytes. OpenDML uses the top bit of the size to mark a frame that
// is not a key frame; it stays clear here because each chunk stands alone.
struct AviStdEntry {
  uint32_t offset;  // of the chunk's data from the segment's base
  uint32_t size;
};

// One per closed segment: it leads a reader from the stream's header to that segment's ix## chunk.
// The offset is from the start of the file, so it needs 64 bits.
struct AviSuperEntry {
  uint64_t offset;  // of the ix## chunk
  uint32_t size;    // of the ix## chunk with its header
  uint32_t duration;
};

struct AviIdx1Entry {
  uint32_t chunkId;
  uint32_t flags;
  uint32_t offset;  // of the chunk header from the 'movi' four-character code
  uint32_t size;
};

// What is kept for a stream until the close. The entries and segmentDuration start afresh in
// openSegment, while length and super run through the whole file.
struct AviStream {
  bool video;
  uint32_t chunkId;
  uint32_t handler;
  std::vector<uint8_t> format;  // BITMAPINFOHEADER or WAVEFORMATEX
  // rate / scale gives the units per second: frames for video, sample blocks for audio.
  uint32_t scale;
  uint32_t rate;
  uint32_t sampleSize;
  uint32_t suggestedBufferSize;
  // Left, top, right and bottom of the picture; for video the last two are its width and height,
  // for audio all four stay 0.
  int16_t frame[4];
  uint64_t length;  // frames or samples
  uint32_t segmentDuration;
  std::vector<AviStdEntry> entries;  // of the current segment
  std::vector<AviSuperEntry> super;
};

}  // namespace

// All state of one recording. aviCreate allocates it and aviClose frees it; file offsets are kept
// here rather than read back from the stream.
struct AviWriter {
  HostFileWriter output;  // the file being written beside path, renamed to it by aviClose
  std::string path;
  std::string reason;     // why the file could not be made or written
  AviAudioFormat format;
  uint32_t framePeriod;
  int32_t audioStream;  // index into streams, -1 none
  int32_t videoStream;
  // True once the video format is fixed, for raw frames too; from then on the compression cannot
  // be set again.
  bool compressedStream;
  int32_t videoFrames;
  int32_t audioSamples;
  bool failed;
  std::vector<AviStream> streams;
  uint64_t riffLimit;
  int64_t riffStart;     // the 'RIFF' code of the current segment
  int64_t moviStart;     // the 'LIST' code of its movi list
  int64_t position;      // where the next chunk goes
  uint32_t segments;
  // Frames in the first RIFF list, for the main header; the total of the file goes into the 'dmlh'
  // chunk.
  uint32_t firstSegmentFrames;
  std::vector<AviIdx1Entry> idx1;
  uint32_t maxChunkSize;
  // Both buffers are kept between frames so their memory is reused; the PNG in scratch holds until
  // the next call of encodePng.
  std::vector<uint8_t> scratch;  // a PNG picture, a filtered frame
  std::vector<uint8_t> filtered;
};

namespace {

// RIFF numbers are little-endian, so the low byte goes first; bits above the 16th are dropped.
void putU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t value) {
  putU16(out, value & 0xFFFF);
  putU16(out, value >> 16);
}

void putU64(std::vector<uint8_t>& out, uint64_t value) {
  putU32(out, static_cast<uint32_t>(value));
  putU32(out, static_cast<uint32_t>(value >> 32));
}

// PNG stores its numbers with the high byte first, unlike the RIFF parts around it.
void putU32BigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Copies exactly four characters without a terminator, so code must have at least four.
void putFourCc(std::vector<uint8_t>& out, const char* code) { out.insert(out.end(), code, code + 4); }

// A chunk {id, size, body} with its pad byte.
void putChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body) {
  // The size field leaves out the header and the pad byte: a body of 5 bytes gets size 5 and takes
  // 8 + 5 + 1 = 14 bytes.
  putFourCc(out, id);
  putU32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if ((body.size() & 1) != 0) out.push_back(0);
}

// The size counts the four-byte type as well as the body. No pad is added, because the bodies
// passed in are made of chunks and lists that already have even lengths.
void putList(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  putFourCc(out, "LIST");
  putU32(out, static_cast<uint32_t>(body.size() + 4));
  putFourCc(out, type);
  out.insert(out.end(), body.begin(), body.end());
}

// Sets the lasting failure mark and hands the error back, so callers can return it in one
// statement.
int32_t fail(AviWriter* writer, int32_t error) {
  writer->failed = true;
  return error;
}

// Seeks before writing, so patches of earlier sizes and appends can alternate. It leaves the
// stream just behind the written bytes, and writeChunk relies on that for the data after its
// header.
bool writeAt(AviWriter* writer, int64_t position, const void* bytes, size_t count) {
  if (fseeko(writer->output.stream, position, SEEK_SET) != 0) return false;
  return std::fwrite(bytes, 1, count, writer->output.stream) == count;
}

bool writeU32At(AviWriter* writer, int64_t position, uint32_t value) {
  std::vector<uint8_t> bytes;
  putU32(bytes, value);
  return writeAt(writer, position, bytes.data(), bytes.size());
}

// Starts a segment at writer->position: RIFF 'AVI ' with the header area for the first, else
// RIFF 'AVIX'; then the LIST 'movi' (sizes patched when the segment closes).
bool openSegment(AviWriter* writer) {
  // Builds the opening bytes in memory and writes them at once. For the first segment the zeros
  // after the RIFF header keep the place that writeHeaderArea fills at the close.
  std::vector<uint8_t> start;
  putFourCc(start, "RIFF");
  putU32(start, 0);
  putFourCc(start, writer->segments == 0 ? "AVI " : "AVIX");
  writer->riffStart = writer->position;
  if (writer->segments == 0) start.resize(kMoviListOffset, 0);
  // Taken before the LIST code is appended, so it points at that code: 16384 in the first segment,
  // riffStart + 12 in a later one.
  writer->moviStart = writer->riffStart + static_cast<int64_t>(start.size());
  putFourCc(start, "LIST");
  putU32(start, 0);
  putFourCc(start, "movi");
  if (!writeAt(writer, writer->position, start.data(), start.size())) return false;
  writer->position += static_cast<int64_t>(start.size());
  // Index entries count from the segment's own start, so those of the segment before must not
  // carry over.
  for (AviStream& stream : writer->streams) {
    stream.entries.clear();
    stream.segmentDuration = 0;
  }
  return true;
}

// The bytes the segment's indexes will take when it closes after one more chunk.
uint64_t segmentIndexBytes(const AviWriter* writer) {
  uint64_t bytes = 0;
  // 32 is the 8-byte chunk header plus the 24-byte index header. The extra entry is counted for
  // each stream though one of them gets the chunk, so the sum errs on the high side: with 10 and
  // 20 entries it is 120 + 200 = 320 bytes.
  for (const AviStream& stream : writer->streams) bytes += 32 + 8 * (stream.entries.size() + 1);
  // The older index has an 8-byte header and 16 bytes per chunk of any stream, and exists in the
  // first segment alone.
  if (writer->segments == 0) bytes += 8 + 16 * (writer->idx1.size() + 1);
  return bytes;
}

// Ends the segment: each stream's standard index inside the movi list, the AVI 1.0 index
// after the first movi list, then the list and RIFF sizes.
bool closeSegment(AviWriter* writer) {
  // Streams without a chunk in this segment still get an index, with zero entries.
  for (size_t n = 0; n < writer->streams.size(); n += 1) {
    AviStream& stream = writer->streams[n];
    // The super index in the header area has a fixed number of slots, so a further segment could
    // not be found through it.
    if (stream.super.size() >= kMaxSuperEntries) return false;
    std::vector<uint8_t> body;
    // Two 32-bit values per entry: the offset and the size.
    putU16(body, 2);  // longs per entry
    body.push_back(0);
    body.push_back(kIndexOfChunks);
    putU32(body, static_cast<uint32_t>(stream.entries.size()));
    putU32(body, stream.chunkId);
    // The base that a reader adds to the 32-bit entry offsets. It has 64 bits, so segments beyond
    // 4 GB can still be addressed.
    putU64(body, static_cast<uint64_t>(writer->riffStart));
    putU32(body, 0);
    for (const AviStdEntry& entry : stream.entries) {
      putU32(body, entry.offset);
      putU32(body, entry.size);
    }
    char id[5] = {'i', 'x', static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), 0};
    std::vector<uint8_t> chunk;
    putChunk(chunk, id, body);
    // position is read before the write moves it on, so the entry points at the ix## chunk's own
    // header.
    stream.super.push_back({static_cast<uint64_t>(writer->position), static_cast<uint32_t>(chunk.size()), stream.segmentDuration});
    if (!writeAt(writer, writer->position, chunk.data(), chunk.size())) return false;
    writer->position += static_cast<int64_t>(chunk.size());
  }
  // Taken before idx1 is written: that index lies behind the movi list but still inside the RIFF
  // list, so the two sizes end at different places.
  const int64_t moviEnd = writer->position;
  if (writer->segments == 0) {
    std::vector<uint8_t> body;
    for (const AviIdx1Entry& entry : writer->idx1) {
      putU32(body, entry.chunkId);
      putU32(body, entry.flags);
      putU32(body, entry.offset);
      putU32(body, entry.size);
    }
    std::vector<uint8_t> chunk;
    putChunk(chunk, "idx1", body);
    if (!writeAt(writer, writer->position, chunk.data(), chunk.size())) return false;
    writer->position += static_cast<int64_t>(chunk.size());
    // When a new frame causes the close, videoFrames does not count it yet, because
    // aviAddVideoFrame adds it after the write. The frame belongs to the next segment, so the
    // number is right for this one.
    writer->firstSegmentFrames = static_cast<uint32_t>(writer->videoFrames);
  }
  // Must precede the next openSegment, which picks 'AVIX' and leaves out the header area when the
  // count is not zero.
  writer->segments += 1;
  // A list's size excludes its own code and size field: a list from 16384 to 20000 gets 20000 -
  // 16384 - 8 = 3608. Both fields held 0 until now.
  return writeU32At(writer, writer->moviStart + 4, static_cast<uint32_t>(moviEnd - writer->moviStart - 8)) &&
         writeU32At(writer, writer->riffStart + 4, static_cast<uint32_t>(writer->position - writer->riffStart - 8));
}

bool segmentEmpty(const AviWriter* writer) {
  for (const AviStream& stream : writer->streams) {
    if (!stream.entries.empty()) return false;
  }
  return true;
}

// Opens the file on first use and does nothing later. A stream made after the opening still gets
// its header, since the header area is written at the close.
bool ensureFile(AviWriter* writer) {
  if (writer->output.stream != nullptr) return true;
  if (!hostFileWriterOpen(writer->output, writer->path.c_str(), writer->reason)) return false;
  writer->position = 0;
  return openSegment(writer);
}

int32_t writeChunk(AviWriter* writer, int32_t streamIndex, const uint8_t* bytes, uint32_t size, uint32_t duration) {
  if (!ensureFile(writer)) return fail(writer, kAviErrFileOpen);
  // The reference stays good across closeSegment and openSegment, as neither adds to or removes
  // from streams.
  AviStream& stream = writer->streams[static_cast<size_t>(streamIndex)];
  // Header, data and pad in 64 bits, so a size near the 32-bit limit cannot wrap.
  const uint64_t chunkBytes = 8 + static_cast<uint64_t>(size) + (size & 1);
  const uint64_t used = static_cast<uint64_t>(writer->position - writer->riffStart);
  // A chunk larger than a whole segment still goes into one of its own.
  if (used + chunkBytes + segmentIndexBytes(writer) > writer->riffLimit && !segmentEmpty(writer)) {
    // Closing comes first because openSegment clears the entries that closeSegment writes. An
    // empty segment is not closed, which would gain no room.
    if (!closeSegment(writer) || !openSegment(writer)) return fail(writer, kAviErrFileWrite);
  }
  std::vector<uint8_t> header;
  putU32(header, stream.chunkId);
  putU32(header, size);
  const int64_t chunkStart = writer->position;
  const uint8_t pad = 0;
  // The data and pad follow without a seek, straight behind the header. A failure leaves position
  // where it was, and fail makes sure nothing more is added.
  if (!writeAt(writer, chunkStart, header.data(), header.size()) || std::fwrite(bytes, 1, size, writer->output.stream) != size ||
      ((size & 1) != 0 && std::fwrite(&pad, 1, 1, writer->output.stream) != 1)) {
    return fail(writer, kAviErrFileWrite);
  }
  writer->position += static_cast<int64_t>(chunkBytes);
  // The + 8 steps over the chunk header, because the standard index points at the data.
  stream.entries.push_back({static_cast<uint32_t>(chunkStart + 8 - writer->riffStart), size});
  if (writer->segments == 0) {
    // moviStart + 8 is where the 'movi' code stands, so the first chunk, at moviStart + 12, gets
    // offset 4. Unlike the standard index, this one points at the chunk header.
    writer->idx1.push_back({stream.chunkId, kKeyFrameFlag, static_cast<uint32_t>(chunkStart - (writer->moviStart + 8)), size});
  }
  // duration is 1 for a frame and the number of blocks for sound; it is added once the chunk is
  // fully written.
  stream.segmentDuration += duration;
  stream.length += duration;
  if (size > writer->maxChunkSize) writer->maxChunkSize = size;
  return kAviOk;
}

// The 40 bytes of a BITMAPINFOHEADER. The height is written as a positive number, which means rows
// from the bottom up.
std::vector<uint8_t> bitmapInfoHeader(const AviDib* dib, uint32_t compression) {
  std::vector<uint8_t> header;
  putU32(header, 40);
  putU32(header, static_cast<uint32_t>(dib->width));
  putU32(header, static_cast<uint32_t>(dib->height));
  putU16(header, 1);
  putU16(header, 24);
  putU32(header, compression);
  putU32(header, dib->imageSize);
  putU32(header, kPelsPerMetre);
  putU32(header, kPelsPerMetre);
  putU32(header, 0);
  putU32(header, 0);
  return header;
}

// Rounds a row up to a multiple of 4 bytes: a width of 3 gives 9 bytes of pixels and a row of 12.
uint32_t dibRowBytes(const AviDib* dib) { return (static_cast<uint32_t>(dib->width) * 3 + 3) & ~3u; }

// The limit of 8192 a side keeps the size product within 32 bits (24576 x 8192 = 201326592) and
// both sides within the 16-bit frame rectangle. The sides are checked before they are multiplied.
bool dibUsable(const AviDib* dib) {
  return dib != nullptr && dib->pixels != nullptr && dib->width > 0 && dib->height > 0 && dib->width <= 8192 &&
         dib->height <= 8192 && dib->imageSize >= dibRowBytes(dib) * static_cast<uint32_t>(dib->height);
}

// Two decimal digits and the kind, first character in the lowest byte: stream 1 with "wb" is
// written to the file as 01wb.
uint32_t streamChunkId(size_t number, const char* kind) {
  return static_cast<uint32_t>('0' + number / 10) | (static_cast<uint32_t>('0' + number % 10) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(kind[0])) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(kind[1])) << 24);
}

// Makes the stream without handler and format; setVideoFormat must follow before a chunk is
// written. A framePeriod of 40 gives 1000 / 40 = 25 frames a second.
void createVideoStream(AviWriter* writer, const AviDib* dib) {
  AviStream stream = {};
  stream.video = true;
  stream.chunkId = streamChunkId(writer->streams.size(), "dc");
  stream.scale = writer->framePeriod;
  stream.rate = 1000;
  stream.suggestedBufferSize = dib->imageSize;
  stream.frame[2] = static_cast<int16_t>(dib->width);
  stream.frame[3] = static_cast<int16_t>(dib->height);
  // The index is the size before the push, which is where the new stream lands.
  writer->videoStream = static_cast<int32_t>(writer->streams.size());
  writer->streams.push_back(stream);
}

// Needs the video stream to exist. A handler other than PNG becomes 0, which also stands for
// uncompressed pixels in the bitmap header.
void setVideoFormat(AviWriter* writer, const AviDib* dib, uint32_t handler) {
  AviStream& stream = writer->streams[static_cast<size_t>(writer->videoStream)];
  stream.handler = handler == kAviHandlerPng ? kAviHandlerPng : 0;
  stream.format = bitmapInfoHeader(dib, stream.handler);
  writer->compressedStream = true;
}

void createAudioStream(AviWriter* writer) {
  AviStream stream = {};
  stream.chunkId = streamChunkId(writer->streams.size(), "wb");
  // scale and rate both carry the block size, so their quotient is the blocks per second: 4 and
  // 44100 x 4 give 44100.
  stream.scale = writer->format.blockAlign;
  stream.rate = writer->format.samplesPerSecond * writer->format.blockAlign;
  stream.sampleSize = writer->format.blockAlign;
  stream.suggestedBufferSize = writer->format.bytesPerSecond;
  // Written field by field, so the 18 bytes do not depend on how the compiler pads the structure.
  putU16(stream.format, writer->format.formatTag);
  putU16(stream.format, writer->format.channels);
  putU32(stream.format, writer->format.samplesPerSecond);
  putU32(stream.format, writer->format.bytesPerSecond);
  putU16(stream.format, writer->format.blockAlign);
  putU16(stream.format, writer->format.bitsPerSample);
  putU16(stream.format, writer->format.extraSize);
  writer->audioStream = static_cast<int32_t>(writer->streams.size());
  writer->streams.push_back(stream);
}

// A PNG picture of the frame (RGB, rows from the top, each row "Sub" filtered) in scratch.
bool encodePng(AviWriter* writer, const AviDib* dib) {
  const uint32_t width = static_cast<uint32_t>(dib->width);
  const uint32_t height = static_cast<uint32_t>(dib->height);
  // One filter byte before the pixels of each line; PNG rows have no padding to 4 bytes.
  const size_t lineBytes = 1 + static_cast<size_t>(width) * 3;
  writer->filtered.resize(lineBytes * height);
  for (uint32_t y = 0; y < height; y += 1) {
    // PNG begins at the top and the bitmap at the bottom, so output row 0 reads input row height -
    // 1.
    const uint8_t* in = dib->pixels + static_cast<size_t>(height - 1 - y) * dibRowBytes(dib);
    uint8_t* out = writer->filtered.data() + y * lineBytes;
    out[0] = 1;
    for (uint32_t x = 0; x < width; x += 1) {
      for (uint32_t c = 0; c < 3; c += 1) {
        const uint8_t value = in[x * 3 + 2 - c];  // BGR to RGB
        // The same colour of the pixel to the left, or 0 at the row's start. The difference wraps
        // modulo 256: 10 after 250 is stored as 16, and a reader gets 10 back by adding.
        const uint8_t left = x > 0 ? in[(x - 1) * 3 + 2 - c] : 0;
        out[1 + x * 3 + c] = static_cast<uint8_t>(value - left);
      }
    }
  }
  // The worst-case size, so compression cannot run out of room. compress2 then replaces packedSize
  // with the real length, which is why IDAT below uses it and not packed.size().
  uLongf packedSize = compressBound(static_cast<uLong>(writer->filtered.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, writer->filtered.data(), static_cast<uLong>(writer->filtered.size()), 1) != Z_OK) {
    return false;
  }
  std::vector<uint8_t>& png = writer->scratch;
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png.assign(signature, signature + 8);
  // Appends length, type, body and checksum. The length counts the body alone, while the CRC also
  // covers the four type bytes, hence size + 4.
  auto pngChunk = [&png](const char* type, const uint8_t* body, size_t size) {
    putU32BigEndian(png, static_cast<uint32_t>(size));
    const size_t typeAt = png.size();
    putFourCc(png, type);
    png.insert(png.end(), body, body + size);
    const uLong crc = crc32(0, png.data() + typeAt, static_cast<uInt>(size + 4));
    putU32BigEndian(png, static_cast<uint32_t>(crc));
  };
  std::vector<uint8_t> header;
  putU32BigEndian(header, width);
  putU32BigEndian(header, height);
  const uint8_t depthAndType[5] = {8, 2, 0, 0, 0};  // 8 bits, RGB, deflate, filtered, no interlace
  header.insert(header.end(), depthAndType, depthAndType + 5);
  pngChunk("IHDR", header.data(), header.size());
  pngChunk("IDAT", packed.data(), packedSize);
  pngChunk("IEND", nullptr, 0);
  return true;
}

// Has the same length however many segments there are: 24 + 256 x 16 = 4120 bytes. That lets the
// header area be reserved before the recording starts.
std::vector<uint8_t> superIndex(const AviStream& stream) {
  std::vector<uint8_t> body;
  putU16(body, 4);
  body.push_back(0);
  body.push_back(kIndexOfIndexes);
  putU32(body, static_cast<uint32_t>(stream.super.size()));
  putU32(body, stream.chunkId);
  putU32(body, 0);
  putU32(body, 0);
  putU32(body, 0);
  for (uint32_t i = 0; i < kMaxSuperEntries; i += 1) {
    // Unused slots are zero; the entry count above tells a reader where to stop.
    const AviSuperEntry entry = i < stream.super.size() ? stream.super[i] : AviSuperEntry{0, 0, 0};
    putU64(body, entry.offset);
    putU32(body, entry.size);
    putU32(body, entry.duration);
  }
  return body;
}

// Gives 56 bytes, 12 fields of 4 bytes and the rectangle of 4 x 2.
std::vector<uint8_t> streamHeader(const AviStream& stream) {
  std::vector<uint8_t> body;
  putFourCc(body, stream.video ? "vids" : "auds");
  putU32(body, stream.handler);
  putU32(body, 0);  // flags
  putU32(body, 0);  // priority and language
  putU32(body, 0);  // initial frames
  putU32(body, stream.scale);
  putU32(body, stream.rate);
  putU32(body, 0);  // start
  putU32(body, static_cast<uint32_t>(stream.length));
  putU32(body, stream.suggestedBufferSize);
  putU32(body, 0xFFFFFFFF);  // quality: the default
  putU32(body, stream.sampleSize);
  for (int16_t edge : stream.frame) putU16(body, static_cast<uint16_t>(edge));
  return body;
}

std::vector<uint8_t> headerList(const AviWriter* writer) {
  std::vector<uint8_t> body;
  std::vector<uint8_t> main;
  // Null for a recording with sound alone; its picture size is then written as 0 x 0.
  const AviStream* video = writer->videoStream >= 0 ? &writer->streams[static_cast<size_t>(writer->videoStream)] : nullptr;
  putU32(main, writer->framePeriod * 1000);  // microseconds per frame
  putU32(main, 0);
  putU32(main, 0);
  putU32(main, kMainHeaderFlags);
  // A reader that knows just the first RIFF list finds no more frames than these.
  putU32(main, writer->firstSegmentFrames);
  putU32(main, 0);
  putU32(main, static_cast<uint32_t>(writer->streams.size()));
  putU32(main, writer->maxChunkSize);
  putU32(main, video != nullptr ? static_cast<uint32_t>(video->frame[2]) : 0);
  putU32(main, video != nullptr ? static_cast<uint32_t>(video->frame[3]) : 0);
  for (int i = 0; i < 4; i += 1) putU32(main, 0);
  putChunk(body, "avih", main);
  // The order must stay that of streams, because the digits in the chunk ids are positions in this
  // list.
  for (const AviStream& stream : writer->streams) {
    std::vector<uint8_t> list;
    putChunk(list, "strh", streamHeader(stream));
    putChunk(list, "strf", stream.format);
    putChunk(list, "indx", superIndex(stream));
    putList(body, "strl", list);
  }
  std::vector<uint8_t> extended;
  // The frame count over all segments; the rest of the 248 bytes is zero.
  putU32(extended, static_cast<uint32_t>(writer->videoFrames));
  extended.resize(248, 0);
  std::vector<uint8_t> odml;
  putChunk(odml, "dmlh", extended);
  putList(body, "odml", odml);
  std::vector<uint8_t> list;
  putList(list, "hdrl", body);
  return list;
}

// Fills the bytes from the end of the RIFF header to the movi list exactly. With one video and one
// audio stream the headers take 8826 bytes, so the JUNK body is 16372 - 8826 - 8 = 7538.
bool writeHeaderArea(AviWriter* writer) {
  std::vector<uint8_t> area = headerList(writer);
  const size_t room = static_cast<size_t>(kMoviListOffset - 12);
  // The 8 bytes are the JUNK header, which is written even when its body is empty. More streams
  // than fit are refused, as they would overwrite the movi list.
  if (area.size() + 8 > room) return false;
  std::vector<uint8_t> junk(room - area.size() - 8, 0);
  putChunk(area, "JUNK", junk);
  return writeAt(writer, 12, area.data(), area.size());
}

}  // namespace

int32_t aviCreate(const char* path, uint32_t framePeriod, const AviAudioFormat* audio, AviWriter** writer,
                  std::string* reason) {
  if (writer == nullptr) return kAviErrBadParam;
  *writer = nullptr;
  if (path == nullptr || path[0] == 0 || framePeriod == 0) return kAviErrBadParam;
  std::string why;
  // Checks the path early, so an unusable one is reported before recording starts; the output
  // itself is opened later by ensureFile.
  if (!hostFileWriterCheck(path, why)) {
    if (reason != nullptr) *reason = why;
    return kAviErrFileOpen;
  }
  // The braces zero the counters and flags; what must start otherwise is set below.
  AviWriter* created = new AviWriter{};
  created->path = path;
  created->framePeriod = framePeriod;
  if (audio != nullptr) created->format = *audio;
  created->audioStream = -1;
  created->videoStream = -1;
  created->riffLimit = kDefaultRiffLimit;
  *writer = created;
  return kAviOk;
}

// Frees the writer on each path past the null check, so the handle is gone even after an error.
// When no stream was started there is no file, and the answer is kAviOk unless opening had failed.
int32_t aviClose(AviWriter* writer, std::string* reason) {
  if (writer == nullptr) return kAviErrBadHandle;
  int32_t result = kAviOk;
  if (writer->output.stream != nullptr) {
    // Only a whole file takes the name: after a failure the old file of that name stays.
    if (!writer->failed && closeSegment(writer) && writeHeaderArea(writer)) {
      if (!hostFileWriterCommit(writer->output, writer->reason)) result = kAviErrFileWrite;
    } else {
      // A reason noted earlier is kept; otherwise the stream is asked before it is discarded.
      if (writer->reason.empty()) writer->reason = hostFileWriterFailure(writer->output);
      hostFileWriterDiscard(writer->output);
      result = kAviErrFileWrite;
    }
  } else if (writer->failed && !writer->reason.empty()) {
    // Here the opening in ensureFile failed and left its reason, so there is no output to discard.
    result = kAviErrFileOpen;
  }
  if (result != kAviOk && reason != nullptr) *reason = writer->reason;
  delete writer;
  return result;
}

// May succeed once per writer, before the first frame, since aviAddVideoFrame fixes raw
// compression when none was set. A bad bitmap is refused without marking the writer failed.
int32_t aviSetVideoCompression(AviWriter* writer, const AviDib* dib, AviCompressOptions* options, AviCodecChooser chooser,
                               void* owner) {
  if (writer == nullptr) return kAviErrBadHandle;
  if (writer->failed) return kAviErrError;
  if (writer->compressedStream) return kAviErrCompressor;
  if (!dibUsable(dib)) return kAviErrBadParam;
  // The chooser works on a copy, so the caller's options stay as they were when the choice is
  // cancelled.
  AviCompressOptions chosen = options != nullptr ? *options : AviCompressOptions{kAviHandlerRaw};
  if (chooser != nullptr) {
    if (!chooser(owner, &chosen)) return fail(writer, kAviErrUserAbort);
    if (options != nullptr) *options = chosen;
  }
  if (writer->videoStream < 0) createVideoStream(writer, dib);
  setVideoFormat(writer, dib, chosen.handler);
  // Opens the file now, so a failure to create it shows before the first frame.
  if (!ensureFile(writer)) return fail(writer, kAviErrFileOpen);
  return kAviOk;
}

int32_t aviAddVideoFrame(AviWriter* writer, const AviDib* dib) {
  if (writer == nullptr) return kAviErrBadHandle;
  if (writer->failed) return kAviErrError;
  if (!dibUsable(dib)) return kAviErrBadParam;
  if (writer->videoStream < 0) createVideoStream(writer, dib);
  // Without an earlier choice the first frame settles on raw, and a later aviSetVideoCompression
  // answers kAviErrCompressor.
  if (!writer->compressedStream) setVideoFormat(writer, dib, kAviHandlerRaw);
  const AviStream& stream = writer->streams[static_cast<size_t>(writer->videoStream)];
  // Raw frames are written straight from the caller's pixels, so these need to last just for this
  // call.
  const uint8_t* bytes = dib->pixels;
  uint32_t size = dib->imageSize;
  if (stream.handler == kAviHandlerPng) {
    if (!encodePng(writer, dib)) return fail(writer, kAviErrMemory);
    bytes = writer->scratch.data();
    size = static_cast<uint32_t>(writer->scratch.size());
  }
  const int32_t result = writeChunk(writer, writer->videoStream, bytes, size, 1);
  if (result == kAviOk) writer->videoFrames += 1;
  return result;
}

int32_t aviAddAudio(AviWriter* writer, const void* bytes, uint32_t size) {
  if (writer == nullptr) return kAviErrBadHandle;
  if (writer->failed) return kAviErrError;
  // Covers a writer made without audio, and keeps the divisions below from dividing by zero.
  if (writer->format.channels == 0 || writer->format.bitsPerSample == 0 || writer->format.blockAlign == 0) {
    return kAviErrBadFormat;
  }
  if (bytes == nullptr) return kAviErrBadParam;
  const uint64_t bits = static_cast<uint64_t>(size) * 8;
  if (bits % writer->format.bitsPerSample != 0) return kAviErrBadParam;
  // Counts single values, not blocks: 4 bytes of 16-bit stereo are 2 samples, but a duration of
  // one block.
  const uint32_t samples = static_cast<uint32_t>(bits / writer->format.bitsPerSample);
  // The stream is made with the first sound, so its number depends on whether video came first.
  if (writer->audioStream < 0) createAudioStream(writer);
  const uint32_t duration = size / writer->format.blockAlign;
  const int32_t result = writeChunk(writer, writer->audioStream, static_cast<const uint8_t*>(bytes), size, duration);
  if (result == kAviOk) writer->audioSamples += static_cast<int32_t>(samples);
  return result;
}

int32_t aviVideoFrames(const AviWriter* writer) { return writer != nullptr ? writer->videoFrames : 0; }

int32_t aviAudioSamples(const AviWriter* writer) { return writer != nullptr ? writer->audioSamples : 0; }

// No writer counts as failed, so a caller can test one condition.
bool aviFailed(const AviWriter* writer) { return writer == nullptr || writer->failed; }

// A value out of range is ignored without an answer: 32768 leaves the limit as it was, 32769 is
// taken.
void aviSetRiffLimit(AviWriter* writer, uint64_t bytes) {
  // Offsets inside a segment are 32-bit; the header area must fit the first segment.
  if (writer != nullptr && bytes > static_cast<uint64_t>(kMoviListOffset) * 2 && bytes <= kDefaultRiffLimit) {
    writer->riffLimit = bytes;
  }
}
