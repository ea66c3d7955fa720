// The snapshot file: a sequence of tagged chunks, one per component, each a four-character tag,
// a u32 little-endian body length and the body (whose first field is the saver's version). The
// registry holds the chunks in file order; every component writes and reads its own body through
// the stream helpers below.
//
// A snapshot file is untrusted input. Loading reads the whole file, checks its chunk framing,
// then runs every chunk loader twice: first in staging (the loader reads and checks its body
// into local values and changes nothing), then for real. Each body is a bounded window of the
// file: reading past its end reads zeros and marks the stream, and a loader that fails, reads
// past its body or stops before its end fails the whole load. A load that fails after the first
// change restores the state saved just before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SnapshotStream {
  std::vector<uint8_t> bytes;  // the bytes written, or the whole file being read
  size_t position = 0;         // next byte to read
  size_t end = 0;              // end of the chunk body being read
  bool bOverrun = false;       // a read asked for bytes past the end of the body
  bool bStaging = false;       // loaders check their body and change nothing
  uint32_t tag = 0;            // the chunk being read, for the reasons of a refusal
};

// --- Stream helpers (all values little-endian) ---
void snapWriteU32(SnapshotStream* stream, uint32_t value);
// Missing bytes read as zeros (0 at the end of the body) and mark the stream.
uint32_t snapReadU32(SnapshotStream* stream);
void snapWriteBytes(SnapshotStream* stream, const void* source, size_t count);
// False (destination zero-filled) when fewer than count bytes are left in the body.
bool snapReadBytes(SnapshotStream* stream, void* destination, size_t count);
// Counted string: u32 length including the terminating NUL, then the bytes with the NUL.
void snapWriteString(SnapshotStream* stream, const char* text);
// Copies at most capacity - 1 characters and always ends the copy with a NUL; a null
// destination only skips the string. False when the length is 0 or longer than the body left.
bool snapReadString(SnapshotStream* stream, char* destination, size_t capacity);
// Compressed block: u32 raw size, u32 packed size, the LZO1X-1 packed bytes. Answers the packed
// size (0 when the data cannot be compressed, and then nothing is written and the stream is
// marked).
uint32_t snapWriteCompressed(SnapshotStream* stream, const void* source, uint32_t rawSize);
// Unpacks into destination (capacity bytes) with the bounded decompressor. The stored raw size
// goes to *rawSize when given. True when the block unpacks to exactly its raw size, which fits
// the capacity; a larger raw size or packed size than the body holds is refused unread.
bool snapReadCompressed(SnapshotStream* stream, void* destination, uint32_t capacity, uint32_t* rawSize = nullptr);
// Bytes left in the body being read.
size_t snapRemaining(const SnapshotStream* stream);
// True while a load stages: the loader must not change anything after reading its body.
inline bool snapStaging(const SnapshotStream* stream) { return stream->bStaging; }
// Every chunk judges its version alike: 0 is no version (a damaged body) and one above the
// newest this program writes comes from a newer program. False, with the reason, for either.
bool snapVersionKnown(SnapshotStream* stream, uint32_t version, uint32_t newest);

// --- Registry ---
using SnapshotChunkFunction = bool (*)(SnapshotStream* stream);
struct SnapshotChunk {
  uint32_t tag;  // four characters, big-endian ("MAIN" = 0x4D41494E)
  SnapshotChunkFunction load;
  SnapshotChunkFunction save;
};
constexpr int32_t kSnapshotMaxChunks = 32;
struct SnapshotRegistry {
  int32_t count;
  SnapshotChunk chunks[kSnapshotMaxChunks];
};
extern SnapshotRegistry g_snapshotRegistry;
// Called after every load that changed the machine (also after a rollback): rebuilds what is
// derived from the loaded state. Null: nothing to rebuild.
extern void (*g_snapshotAfterLoad)();

constexpr uint32_t snapshotTag(const char (&name)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8) | static_cast<uint8_t>(name[3]);
}

// Empties the registry and initialises the compressor.
void snapshotRegistryInit();
// Appends a chunk; false (nothing added) when the registry is full or the tag is taken.
bool snapshotRegisterChunk(uint32_t tag, SnapshotChunkFunction load, SnapshotChunkFunction save);

// --- Files ---
// The largest snapshot file that is read (4 MB of RAM packs to at most about 4.3 MB).
constexpr size_t kSnapshotMaxFileSize = 16u * 1024u * 1024u;
// Why the last snapshotFile or slot operation failed ("" after a success).
extern char g_snapshotError[256];
// What the user should know about the last load that succeeded ("" when nothing): a sentence
// that a chunk loader leaves, such as a floppy image that could not be inserted again.
extern char g_snapshotNote[512];
// Saves (load false) or loads (load true) a whole snapshot; true on success. A save writes a
// temporary file beside path and renames it over path, so a failed save leaves the old file.
bool snapshotFile(const char* path, bool load);
// The whole snapshot in memory (every registered chunk), and a load from such bytes.
// A load needs every registered chunk but SHOT, each once; an empty file is refused.
bool snapshotSaveToBytes(std::vector<uint8_t>& bytes);
bool snapshotLoadFromBytes(const std::vector<uint8_t>& bytes);
// The checks of a load without the load: the framing, every chunk present, every body staged.
// Nothing changes; false with the reason in g_snapshotError.
bool snapshotCheckBytes(const std::vector<uint8_t>& bytes);
// Reads a snapshot file whole and checks it as a load would, so that a caller can decide before
// changing anything (a cold reset) whether the snapshot will load.
bool snapshotReadChecked(const char* path, std::vector<uint8_t>& bytes);

// --- Slots ---
constexpr int32_t kSnapshotSlots = 10;
// "<data folder>/MemoryShot/KalmoMemoryShot_%d.Kalmo" with slot + 1; the shared name buffer, ""
// for a bad slot. Saving a slot makes the MemoryShot folder when it is missing.
const char* snapshotSlotPath(int32_t slot);
bool snapshotLoadSlot(int32_t slot);
bool snapshotSaveSlot(int32_t slot);
bool snapshotEraseSlot(int32_t slot);
// Reads only the SHOT chunk of a slot's file; true when it was found and loaded.
bool snapshotLoadPreview(int32_t slot);
