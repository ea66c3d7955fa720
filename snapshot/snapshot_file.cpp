// The snapshot container: stream helpers, the chunk registry, whole-file save and load with
// staging and rollback, and the ten slots.
#include "snapshot/snapshot_stream.h"

#include "snapshot/data_folder.h"
#include "platform/host_file.h"

#include <fcntl.h>
#include <lzo/lzo1x.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// Turns the registered chunks into one byte image and back. Each chunk is a tag with its first
// character first, a little-endian 32-bit length and a body written by its save function. Saving
// follows the registration order, loading follows the order in the file, so the registry must be
// filled before either. A load runs the loaders twice, first staging and then for real, with the
// present state saved in between for a rollback. Failures are described in the shared
// g_snapshotError, and the slots and the preview are built on the same steps.
SnapshotRegistry g_snapshotRegistry = {};
// Optional. It runs after a successful load and also after a rollback, since both replace live
// state.
void (*g_snapshotAfterLoad)() = nullptr;
// Empty means that no reason has been given yet; runLoader relies on this to tell a loader's own
// message from none.
char g_snapshotError[256] = {};
char g_snapshotNote[512] = {};

namespace {

// One chunk of a file being loaded: where its body lies and which entry reads it.
struct ChunkSpan {
  // Points into the registry, so a span is usable only while the registry stays unchanged. Chunks
  // are compared by this address.
  const SnapshotChunk* chunk;
  size_t start;
  size_t length;
};

bool s_bLzoReady = false;
// The one-pass compressor's work memory (aligned as the library asks).
alignas(16) uint8_t s_lzoWork[LZO1X_1_MEM_COMPRESS];

void lzoInitOnce() {
  if (s_bLzoReady) return;
  lzo_init();
  s_bLzoReady = true;
}

// Longer text is cut to 255 characters. Do not pass g_snapshotError itself as an argument, because
// it would be read while it is being overwritten.
__attribute__((format(printf, 1, 2))) void setError(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(g_snapshotError, sizeof g_snapshotError, format, arguments);
  va_end(arguments);
}

std::string tagText(uint32_t tag) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    // The tag may come from a damaged file, so bytes that cannot be printed show as '?'. The value
    // 0x53484F54 gives "SHOT".
    const char c = static_cast<char>((tag >> shift) & 0xFF);
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

const SnapshotChunk* findChunk(uint32_t tag) {
  for (int32_t i = 0; i < g_snapshotRegistry.count && i < kSnapshotMaxChunks; i += 1) {
    if (g_snapshotRegistry.chunks[i].tag == tag) return &g_snapshotRegistry.chunks[i];
  }
  return nullptr;
}

// Assembling single bytes works at any address and on any host byte order; the casts keep the
// shift by 24 unsigned.
uint32_t readLe32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// A tag: its four characters in reading order.
uint32_t readBe32(const uint8_t* bytes) {
  return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

// Splits a file into its chunks: every chunk whole inside the file, registered, and found once.
bool parseChunks(const std::vector<uint8_t>& bytes, std::vector<ChunkSpan>& spans) {
  size_t position = 0;
  while (position < bytes.size()) {
    // position never passes the size, so this subtraction cannot wrap, whereas adding to position
    // could.
    if (bytes.size() - position < 8) {
      setError("the snapshot ends inside a chunk header");
      return false;
    }
    const uint8_t* header = bytes.data() + position;
    const uint32_t tag = readBe32(header);
    const uint32_t length = readLe32(header + 4);
    position += 8;
    // In a 20-byte file whose first header claims 13 bytes, only 12 follow, and the file is
    // refused.
    if (length > bytes.size() - position) {
      setError("chunk %s is longer than the rest of the snapshot", tagText(tag).c_str());
      return false;
    }
    const SnapshotChunk* chunk = findChunk(tag);
    if (chunk == nullptr) {
      setError("unknown chunk %s in the snapshot", tagText(tag).c_str());
      return false;
    }
    // A second copy would silently overwrite what the first had loaded.
    for (const ChunkSpan& span : spans) {
      if (span.chunk == chunk) {
        setError("chunk %s appears twice in the snapshot", tagText(tag).c_str());
        return false;
      }
    }
    // start lies behind the 8-byte header. An empty body passes here and is left to its loader to
    // judge.
    spans.push_back(ChunkSpan{chunk, position, length});
    position += length;
  }
  return true;
}

// A snapshot holds the whole machine: every registered chunk but the thumbnail must be there.
bool allChunksPresent(const std::vector<ChunkSpan>& spans) {
  if (spans.empty()) {
    setError("the snapshot file is empty");
    return false;
  }
  for (int32_t i = 0; i < g_snapshotRegistry.count && i < kSnapshotMaxChunks; i += 1) {
    const SnapshotChunk& chunk = g_snapshotRegistry.chunks[i];
    if (chunk.tag == snapshotTag("SHOT")) continue;
    bool found = false;
    for (const ChunkSpan& span : spans) found = found || span.chunk == &chunk;
    if (!found) {
      setError("the snapshot is incomplete: it has no chunk %s", tagText(chunk.tag).c_str());
      return false;
    }
  }
  return true;
}

bool runLoader(SnapshotStream& stream, const ChunkSpan& span, bool staging) {
  // Confines the loader to its own body: the read helpers stop at end, although the stream holds
  // the whole file.
  stream.position = span.start;
  stream.end = span.start + span.length;
  stream.bOverrun = false;
  stream.bStaging = staging;
  stream.tag = span.chunk->tag;
  const bool loaded = span.chunk->load(&stream);
  // Besides an outright failure, reading too much or too little counts as damage: a loader that
  // takes 8 bytes of a 12-byte body is refused even if it returns true.
  if (!loaded || stream.bOverrun || stream.position != stream.end) {
    // A loader that gave its own reason keeps it.
    if (g_snapshotError[0] == 0 || loaded) {
      setError("chunk %s of the snapshot is damaged", tagText(span.chunk->tag).c_str());
    }
    return false;
  }
  return true;
}

// Stops at the first failure. Without staging the earlier chunks have then been applied already,
// which is why the caller needs a backup.
bool runLoaders(SnapshotStream& stream, const std::vector<ChunkSpan>& spans, bool staging) {
  for (const ChunkSpan& span : spans) {
    if (!runLoader(stream, span, staging)) return false;
  }
  return true;
}

// Reads a regular file of at most kSnapshotMaxFileSize bytes whole.
bool readWholeFile(const char* path, std::vector<uint8_t>& bytes) {
  // Non-blocking open: a FIFO or device named by mistake must not hang the program.
  const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    setError("cannot open %s", path);
    return false;
  }
  struct stat info;
  // Examining the open descriptor, not the path, ensures that the file checked is the file read.
  bool ok = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
  if (!ok) setError("%s is not a snapshot file", path);
  // Tested before the buffer is sized, so a huge file costs no memory.
  if (ok && static_cast<uint64_t>(info.st_size) > kSnapshotMaxFileSize) {
    setError("%s is too large for a snapshot", path);
    ok = false;
  }
  if (ok) {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
      // A signal may interrupt the read before any data arrives; that is no error and the read is
      // repeated.
      if (got < 0 && errno == EINTR) continue;
      // Zero means that the file ended before the size found above, so it became shorter
      // meanwhile; a partial snapshot is not accepted.
      if (got <= 0) ok = false;
      else done += static_cast<size_t>(got);
    }
    if (!ok) setError("cannot read %s", path);
  }
  ::close(descriptor);
  return ok;
}

// The host file writer refuses a folder, FIFO or device at path, keeps a symbolic link (its
// target is written) and renames a whole new file over the old one, so a failed save keeps
// the previous snapshot.
bool saveFile(const char* path) {
  // The image is complete in memory before the file is touched, so a chunk that cannot be saved
  // costs nothing on disk.
  std::vector<uint8_t> bytes;
  if (!snapshotSaveToBytes(bytes)) return false;
  std::string reason;
  if (!hostFileReplace(path, bytes.data(), bytes.size(), reason)) {
    setError("%s (the previous snapshot is kept)", reason.c_str());
    return false;
  }
  return true;
}

// One buffer serves every slot: a pointer from snapshotSlotPath shows the new name after the next
// call.
char s_slotPath[4096];

bool validSlot(int32_t slot) {
  if (slot >= 0 && slot < kSnapshotSlots) return true;
  setError("there is no snapshot slot %d", static_cast<int>(slot));
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stream helpers
// ---------------------------------------------------------------------------------------------

void snapWriteU32(SnapshotStream* stream, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  stream->bytes.insert(stream->bytes.end(), bytes, bytes + 4);
}

// Gives 0 when position is at or past end, where the plain unsigned difference could wrap to a
// huge count.
size_t snapRemaining(const SnapshotStream* stream) {
  return stream->position < stream->end ? stream->end - stream->position : 0;
}

// A short read takes what is left, fills with zeros and sets bOverrun. With only 0x34 0x12 left
// the result is 0x1234. Loaders can therefore read several values and test the flag once.
uint32_t snapReadU32(SnapshotStream* stream) {
  uint8_t bytes[4] = {};
  const size_t available = snapRemaining(stream) < 4 ? snapRemaining(stream) : 4;
  if (available < 4) stream->bOverrun = true;
  if (available > 0) std::memcpy(bytes, stream->bytes.data() + stream->position, available);
  stream->position += available;
  return readLe32(bytes);
}

void snapWriteBytes(SnapshotStream* stream, const void* source, size_t count) {
  // With nothing to copy, source may be null.
  if (count == 0) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(source);
  stream->bytes.insert(stream->bytes.end(), bytes, bytes + count);
}

bool snapReadBytes(SnapshotStream* stream, void* destination, size_t count) {
  if (count == 0) return true;
  if (count > snapRemaining(stream)) {
    // Nothing is delivered in part: the destination is zeroed and the rest of the body given up,
    // so later reads fail too.
    std::memset(destination, 0, count);
    stream->position = stream->end;
    stream->bOverrun = true;
    return false;
  }
  std::memcpy(destination, stream->bytes.data() + stream->position, count);
  stream->position += count;
  return true;
}

void snapWriteString(SnapshotStream* stream, const char* text) {
  // The stored length includes the NUL, so "AB" takes 4 + 3 = 7 bytes and even an empty text has
  // length 1.
  const size_t length = std::strlen(text) + 1;
  snapWriteU32(stream, static_cast<uint32_t>(length));
  snapWriteBytes(stream, text, length);
}

bool snapReadString(SnapshotStream* stream, char* destination, size_t capacity) {
  if (destination != nullptr && capacity > 0) destination[0] = 0;
  const uint32_t length = snapReadU32(stream);
  // The writer never stores length 0, so that value marks damage just as a length beyond the body
  // does.
  if (stream->bOverrun || length == 0 || length > snapRemaining(stream)) {
    stream->bOverrun = true;
    return false;
  }
  const char* text = reinterpret_cast<const char*>(stream->bytes.data() + stream->position);
  // Moves by the stored length whatever is copied, so a text cut to fit, or skipped with a null
  // destination, leaves the next field in place.
  stream->position += length;
  if (destination == nullptr || capacity == 0) return true;
  // The stored text ends at its first NUL or at its stored length, whichever comes first.
  size_t copy = 0;
  while (copy < length && copy + 1 < capacity && text[copy] != 0) copy += 1;
  // The last byte is kept for the NUL: with capacity 4, a stored "ABCDEF" arrives as "ABC".
  std::memcpy(destination, text, copy);
  destination[copy] = 0;
  return true;
}

// Stores the raw size, the packed size and the packed bytes. On failure it returns 0 and sets
// bOverrun, which makes snapshotSaveToBytes give up even if the chunk's save function ignores the
// result.
uint32_t snapWriteCompressed(SnapshotStream* stream, const void* source, uint32_t rawSize) {
  lzoInitOnce();
  // LZO1X-1's worst case grows the data by a sixteenth plus 67 bytes.
  const size_t bound = static_cast<size_t>(rawSize) + rawSize / 16 + 67;
  // Takes the larger of the worst case and twice the input: 100 raw bytes get 200 rather than 173,
  // but 50 get 120 rather than 100.
  std::vector<uint8_t> packed(bound < 2 * static_cast<size_t>(rawSize) ? 2 * static_cast<size_t>(rawSize) : bound);
  lzo_uint packedSize = packed.size();
  const int result = lzo1x_1_compress(static_cast<const uint8_t*>(source), rawSize, packed.data(), &packedSize, s_lzoWork);
  if (result != LZO_E_OK || packedSize > 0xFFFFFFFFu) {
    stream->bOverrun = true;
    return 0;
  }
  snapWriteU32(stream, rawSize);
  snapWriteU32(stream, static_cast<uint32_t>(packedSize));
  snapWriteBytes(stream, packed.data(), packedSize);
  return static_cast<uint32_t>(packedSize);
}

// A loader must test the result: a block too large for capacity or one that does not unpack
// returns false without setting bOverrun. The position is then already behind the block.
bool snapReadCompressed(SnapshotStream* stream, void* destination, uint32_t capacity, uint32_t* rawSize) {
  lzoInitOnce();
  const uint32_t raw = snapReadU32(stream);
  const uint32_t packedSize = snapReadU32(stream);
  // Set even when the call fails later, so it is the size the file claims and not proof of
  // unpacked data.
  if (rawSize != nullptr) *rawSize = raw;
  if (stream->bOverrun) return false;
  if (packedSize > snapRemaining(stream)) {
    stream->position = stream->end;
    stream->bOverrun = true;
    return false;
  }
  const uint8_t* packed = stream->bytes.data() + stream->position;
  stream->position += packedSize;
  if (raw > capacity) return false;
  // The output bound is the stored raw size: a block that unpacks to more is refused there.
  lzo_uint unpacked = raw;
  // This LZO variant checks both buffers' bounds, which damaged input requires. A block that
  // unpacks to fewer bytes than stated is refused as well.
  const int result = lzo1x_decompress_safe(packed, packedSize, static_cast<uint8_t*>(destination), &unpacked, nullptr);
  return result == LZO_E_OK && unpacked == raw;
}

bool snapVersionKnown(SnapshotStream* stream, uint32_t version, uint32_t newest) {
  // An empty body also ends here, since snapReadU32 then yields 0. Older versions pass, and the
  // loader has to handle them.
  if (version == 0) {
    setError("chunk %s of the snapshot is damaged (it has no version)", tagText(stream->tag).c_str());
    return false;
  }
  if (version > newest) {
    setError("chunk %s of the snapshot was written by a newer version", tagText(stream->tag).c_str());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------------------------

void snapshotRegistryInit() {
  g_snapshotRegistry.count = 0;
  lzoInitOnce();
}

// Refusals leave the registry as it was. Null functions are rejected here because the save and
// load loops call them unchecked, and a repeated tag because findChunk would never reach the
// second entry.
bool snapshotRegisterChunk(uint32_t tag, SnapshotChunkFunction load, SnapshotChunkFunction save) {
  if (g_snapshotRegistry.count < 0 || g_snapshotRegistry.count >= kSnapshotMaxChunks) return false;
  if (load == nullptr || save == nullptr || findChunk(tag) != nullptr) return false;
  g_snapshotRegistry.chunks[g_snapshotRegistry.count] = SnapshotChunk{tag, load, save};
  g_snapshotRegistry.count += 1;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Whole snapshots
// ---------------------------------------------------------------------------------------------

bool snapshotSaveToBytes(std::vector<uint8_t>& bytes) {
  SnapshotStream stream;
  for (int32_t i = 0; i < g_snapshotRegistry.count && i < kSnapshotMaxChunks; i += 1) {
    const SnapshotChunk& chunk = g_snapshotRegistry.chunks[i];
    const uint8_t tag[4] = {static_cast<uint8_t>(chunk.tag >> 24), static_cast<uint8_t>(chunk.tag >> 16),
                            static_cast<uint8_t>(chunk.tag >> 8), static_cast<uint8_t>(chunk.tag)};
    snapWriteBytes(&stream, tag, 4);
    // Holds the place of the length, which is known only after the body is written.
    snapWriteU32(&stream, 0);
    const size_t bodyStart = stream.bytes.size();
    if (!chunk.save(&stream) || stream.bOverrun || stream.bytes.size() - bodyStart > 0xFFFFFFFFu) {
      setError("chunk %s could not be saved", tagText(chunk.tag).c_str());
      return false;
    }
    const uint32_t length = static_cast<uint32_t>(stream.bytes.size() - bodyStart);
    // Fills in the length by index, since the vector may have moved while growing. A 300-byte body
    // gives 2C 01 00 00.
    for (int k = 0; k < 4; k += 1) stream.bytes[bodyStart - 4 + k] = static_cast<uint8_t>(length >> (8 * k));
  }
  // The caller's vector changes only on success.
  bytes.swap(stream.bytes);
  g_snapshotError[0] = 0;
  return true;
}

// Runs every loader with staging set. The live state stays untouched only as long as each loader
// honours snapStaging, as shotChunkLoad does.
bool snapshotCheckBytes(const std::vector<uint8_t>& bytes) {
  g_snapshotError[0] = 0;
  std::vector<ChunkSpan> spans;
  if (!parseChunks(bytes, spans) || !allChunksPresent(spans)) return false;
  SnapshotStream stream;
  stream.bytes = bytes;
  return runLoaders(stream, spans, true);
}

bool snapshotLoadFromBytes(const std::vector<uint8_t>& bytes) {
  g_snapshotNote[0] = 0;
  // Staging: the framing, every chunk's presence and every body are checked before anything
  // changes.
  if (!snapshotCheckBytes(bytes)) return false;
  std::vector<ChunkSpan> spans;
  // The result needs no test, as the same bytes have just passed the same parser.
  parseChunks(bytes, spans);
  SnapshotStream stream;
  stream.bytes = bytes;
  SnapshotStream backup;
  // Must come before the live pass, which may stop with some chunks already replaced.
  if (!snapshotSaveToBytes(backup.bytes)) {
    setError("the present state could not be kept, so the snapshot was not loaded");
    return false;
  }
  if (runLoaders(stream, spans, false)) {
    if (g_snapshotAfterLoad != nullptr) g_snapshotAfterLoad();
    return true;
  }
  // Something failed only when applied: the state saved just before comes back.
  const std::string reason = g_snapshotError;
  std::vector<ChunkSpan> backupSpans;
  // Every chunk is loaded back, including those the failed pass never reached, so the state is one
  // consistent whole again.
  if (parseChunks(backup.bytes, backupSpans)) runLoaders(backup, backupSpans, false);
  if (g_snapshotAfterLoad != nullptr) g_snapshotAfterLoad();
  // The backup and its loaders may have changed the message; the caller is to learn why the load
  // failed.
  std::snprintf(g_snapshotError, sizeof g_snapshotError, "%s", reason.c_str());
  g_snapshotNote[0] = 0;
  return false;
}

// Reads and stages only, so a file can be judged without changing the machine.
// snapshotLoadFromBytes repeats the check on its own.
bool snapshotReadChecked(const char* path, std::vector<uint8_t>& bytes) {
  g_snapshotError[0] = 0;
  if (path == nullptr || path[0] == 0) {
    setError("no snapshot file name");
    return false;
  }
  return readWholeFile(path, bytes) && snapshotCheckBytes(bytes);
}

bool snapshotFile(const char* path, bool load) {
  g_snapshotError[0] = 0;
  if (path == nullptr || path[0] == 0) {
    setError("no snapshot file name");
    return false;
  }
  if (!load) return saveFile(path);
  std::vector<uint8_t> bytes;
  if (!readWholeFile(path, bytes)) return false;
  return snapshotLoadFromBytes(bytes);
}

// ---------------------------------------------------------------------------------------------
// Slots
// ---------------------------------------------------------------------------------------------

const char* snapshotSlotPath(int32_t slot) {
  // Without a data folder the name is relative to the current directory.
  const std::string prefix = dataFolder().empty() ? std::string() : dataFolder() + "/";
  // File numbers start at 1: slot 0 gives the name ending in _1 and slot 9 the one ending in _10.
  const int written = slot < 0 || slot >= kSnapshotSlots
                          ? -1
                          : std::snprintf(s_slotPath, sizeof s_slotPath, "%sMemoryShot/KalmoMemoryShot_%d.Kalmo",
                                          prefix.c_str(), static_cast<int>(slot + 1));
  // A folder too long for the name is no place to save to: the name stays empty.
  if (written < 0 || static_cast<size_t>(written) >= sizeof s_slotPath) s_slotPath[0] = 0;
  return s_slotPath;
}

bool snapshotLoadSlot(int32_t slot) { return validSlot(slot) && snapshotFile(snapshotSlotPath(slot), true); }

bool snapshotSaveSlot(int32_t slot) {
  // An unusable name ends the save before any folder is made.
  if (!validSlot(slot) || snapshotSlotPath(slot)[0] == 0) return false;
  dataFolderPath("MemoryShot/", true);  // made when missing; a failure shows in the save
  return snapshotFile(snapshotSlotPath(slot), false);
}

bool snapshotEraseSlot(int32_t slot) {
  if (!validSlot(slot)) return false;
  if (::unlink(snapshotSlotPath(slot)) != 0) {
    setError("cannot erase %s", s_slotPath);
    return false;
  }
  g_snapshotError[0] = 0;
  return true;
}

// Needs neither a complete snapshot nor intact other chunks, so a slot can show its picture even
// if it would not load. Only the SHOT loader runs.
bool snapshotLoadPreview(int32_t slot) {
  g_snapshotError[0] = 0;
  if (!validSlot(slot)) return false;
  SnapshotStream stream;
  if (!readWholeFile(snapshotSlotPath(slot), stream.bytes)) return false;
  // Here the lengths lead from chunk to chunk; a chunk this registry does not know is skipped.
  size_t position = 0;
  // A tail shorter than a header simply ends the search.
  while (stream.bytes.size() - position >= 8) {
    const uint8_t* header = stream.bytes.data() + position;
    const uint32_t tag = readBe32(header);
    const uint32_t length = readLe32(header + 4);
    position += 8;
    // A broken length makes all later positions meaningless, so the search ends with the message
    // below.
    if (length > stream.bytes.size() - position) break;
    const SnapshotChunk* chunk = findChunk(tag);
    if (tag == snapshotTag("SHOT") && chunk != nullptr) {
      const ChunkSpan span{chunk, position, length};
      // The staging pass checks the body first, and only then does the second pass copy the
      // picture to g_snapshotPreview.
      return runLoader(stream, span, true) && runLoader(stream, span, false);
    }
    position += length;
  }
  setError("%s holds no thumbnail", s_slotPath);
  return false;
}
