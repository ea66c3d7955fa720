/*
 * Reads a plain file, or one zip entry at a time, through calls shaped like fread and fseek.
 * Opening an entry parses its local header and chooses where its bytes come from: the archive
 * itself for plain and stored data, or memory chunks or a temporary file that the Deflate decoder
 * fills. A read first decodes far enough to cover the requested range, then copies from that
 * place, so seeking back needs no second decoding. The stages share the ZipFile: consumed counts
 * compressed bytes fed, produced counts decoded bytes available, and error stops reads and seeks
 * until another entry is opened. An entry must be closed before the next one is opened over the
 * same ZipFile.
 */
#include "floppy/zip.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint32_t readLe16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t readLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool seekTo(FILE* file, uint64_t offset) {
  // off_t is signed, so a larger offset would turn negative in the cast below.
  if (offset > static_cast<uint64_t>(INT64_MAX)) {
    return false;
  }
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// All or nothing: a short read counts as failure. Each call seeks first, so callers sharing the
// archive handle need not care where the last one left it.
bool readExactly(FILE* file, uint64_t offset, void* buffer, size_t count) {
  if (!seekTo(file, offset)) {
    return false;
  }
  return count == 0 || fread(buffer, 1, count, file) == count;
}

void zipOutputOpen(ZipFile* zip) {
  std::memset(zip->chunks, 0, sizeof(zip->chunks));
  zip->output = ZipOutputChunks;
  // Needs uncompressedSize to be final. From 262144 bytes (eight chunks) on, a temporary file is
  // tried; when none can be made the entry stays in chunks, where zipOutputWrite caps it at 64 MB.
  if (zip->uncompressedSize >= kZipTempFileThreshold) {
    zip->tempFile = tmpfile();
    if (zip->tempFile != nullptr) {
      zip->output = ZipOutputTempFile;
    }
  }
}

// Can be called when nothing was opened or twice in a row, because each pointer is cleared once it
// is released.
void zipOutputClose(ZipFile* zip) {
  if (zip->tempFile != nullptr) {
    fclose(zip->tempFile);  // a temporary file deletes itself
    zip->tempFile = nullptr;
  }
  for (uint8_t*& chunk : zip->chunks) {
    std::free(chunk);
    chunk = nullptr;
  }
  zip->output = ZipOutputChunks;
}

// Appends at produced, which moves on only after the whole piece is stored; a failed write leaves
// the count of readable bytes as it was.
bool zipOutputWrite(ZipFile* zip, const uint8_t* bytes, size_t count) {
  if (zip->output == ZipOutputTempFile) {
    if (!seekTo(zip->tempFile, zip->produced) || fwrite(bytes, 1, count, zip->tempFile) != count) {
      return false;
    }
  } else if (zip->output == ZipOutputChunks) {
    // The limit is exactly 2048 chunks of 32768 bytes, so this test also keeps the index below
    // inside the chunks array.
    if (zip->produced + count > kZipMemoryLimit) {
      return false;
    }
    uint64_t at = zip->produced;
    size_t left = count;
    // A piece may straddle chunks: with produced at 32000 and 1000 bytes to store, 768 fill chunk
    // 0 and the other 232 start chunk 1.
    while (left > 0) {
      const uint64_t index = at / kZipChunkSize;
      const uint32_t inChunk = static_cast<uint32_t>(at % kZipChunkSize);
      if (zip->chunks[index] == nullptr) {
        zip->chunks[index] = static_cast<uint8_t*>(std::calloc(1, kZipChunkSize));
        if (zip->chunks[index] == nullptr) {
          return false;
        }
      }
      const size_t piece = std::min<size_t>(left, kZipChunkSize - inChunk);
      std::memcpy(zip->chunks[index] + inChunk, bytes, piece);
      bytes += piece;
      at += piece;
      left -= piece;
    }
  } else {
    return false;  // the archive itself is never written
  }
  zip->produced += count;
  return true;
}

bool zipOutputRead(ZipFile* zip, uint64_t position, uint8_t* buffer, size_t count) {
  // Decoding comes first, as the bytes may not exist yet. For plain and stored data produced
  // already equals the full size, so this only checks the range.
  if (!zipInflateUpTo(zip, position + count)) {
    return false;
  }
  if (zip->output == ZipOutputArchive) {
    return readExactly(zip->archive, zip->dataOffset + position, buffer, count);
  }
  if (zip->output == ZipOutputTempFile) {
    return readExactly(zip->tempFile, position, buffer, count);
  }
  if (position + count > kZipMemoryLimit) {
    return false;
  }
  uint64_t at = position;
  size_t left = count;
  while (left > 0) {
    const uint8_t* chunk = zip->chunks[at / kZipChunkSize];
    if (chunk == nullptr) {
      return false;
    }
    const uint32_t inChunk = static_cast<uint32_t>(at % kZipChunkSize);
    const size_t piece = std::min<size_t>(left, kZipChunkSize - inChunk);
    std::memcpy(buffer, chunk + inChunk, piece);
    buffer += piece;
    at += piece;
    left -= piece;
  }
  return true;
}

// Feeds the next piece of compressed data to the decoder; false when there is none or it fails.
bool zipFeedNext(ZipFile* zip) {
  // Input goes in pieces of at most 8192 bytes: 20000 compressed bytes are fed as 8192, 8192 and
  // 3616.
  const uint64_t left = zip->compressedSize - zip->consumed;
  const size_t count = static_cast<size_t>(std::min<uint64_t>(kZipReadBufferSize, left));
  if (count == 0 || zip->decoder == nullptr) {
    return false;
  }
  if (!readExactly(zip->archive, zip->dataOffset + zip->consumed, zip->readBuffer, count)) {
    return false;
  }
  // Counted before the decoder's answer is known, so a piece it rejects is not fed a second time.
  zip->consumed += count;
  return inflateFeed(zip->decoder, zip->readBuffer, count) == 0;
}

// A streamed entry's descriptor after its data: an optional signature, then CRC and both sizes,
// which must agree with the central directory. Answers its length, 0 when it does not agree.
uint32_t zipCheckDescriptor(ZipFile* zip) {
  uint8_t raw[16];
  const uint64_t at = zip->dataOffset + zip->compressedSize;
  // Twelve bytes are the descriptor without its signature; the longer form is read only once the
  // signature has been seen.
  if (!readExactly(zip->archive, at, raw, 12)) return 0;
  uint32_t length = 12;
  const uint8_t* fields = raw;
  if (readLe32(raw) == kZipDescriptorSignature) {
    if (!readExactly(zip->archive, at, raw, 16)) return 0;
    fields = raw + 4;
    length = 16;
  }
  // The header's CRC and both sizes must already have been replaced by the central directory's
  // values, since those are what the descriptor is compared with.
  const bool agrees = readLe32(fields) == zip->header.crc32 && readLe32(fields + 4) == zip->compressedSize &&
                      readLe32(fields + 8) == zip->uncompressedSize;
  return agrees ? length : 0;
}

void* zipAllocate(size_t size) { return std::malloc(size); }
void zipRelease(void* block) { std::free(block); }

}  // namespace

// Receives decoded bytes from the decoder, with the ZipFile as user. Answering 1 refuses the
// piece: either it would exceed the announced size or it could not be stored.
int zipInflateFlush(void* user, const uint8_t* bytes, size_t count) {
  auto* zip = static_cast<ZipFile*>(user);
  if (zip->produced + count > zip->uncompressedSize) {
    return 1;  // more data than the header announced
  }
  // The running CRC is kept without the final inversion of CRC-32, which is why the checks compare
  // it with the complement of the header's value.
  zip->crc = zipCrc32(zip->crc, bytes, count);
  return zipOutputWrite(zip, bytes, count) ? 0 : 1;
}

bool zipInflateUpTo(ZipFile* zip, uint64_t target) {
  if (target > zip->uncompressedSize) {
    return false;
  }
  // One piece of input may yield no output or far more than asked for, so the loop watches
  // produced. It ends at the latest when the compressed data runs out and zipFeedNext answers
  // false.
  while (zip->produced < target) {
    if (!zipFeedNext(zip)) {
      return false;
    }
  }
  return true;
}

// Expects archive to be set and the previous entry closed: the pointers are reset here without
// being freed. Failure is reported through error alone, which the stream calls then test.
void zipOpenEntryAt(ZipFile* zip, uint64_t offset) {
  zip->headerOffset = offset;
  zip->error = 0;
  zip->consumed = 0;
  zip->produced = 0;
  zip->position = 0;
  zip->crc = 0xFFFFFFFF;
  zip->name = nullptr;
  zip->decoder = nullptr;
  zip->tempFile = nullptr;
  zip->fromHeader = 0;
  zip->verified = 0;
  std::memset(&zip->header, 0, sizeof(zip->header));
  std::memset(zip->chunks, 0, sizeof(zip->chunks));
  zip->output = ZipOutputChunks;

  uint8_t* raw = zip->readBuffer;
  if (!readExactly(zip->archive, offset, raw, kZipHeaderSize)) {
    // A file shorter than a header leaves zeros, which fail the signature test below. At offset 0
    // it is then read as a plain file, elsewhere it ends the walk.
    std::memset(raw, 0, kZipHeaderSize);
  }
  ZipLocalHeader& h = zip->header;
  h.signature = readLe32(raw);
  if (h.signature != kZipLocalSignature) {
    if (offset != 0) {
      zip->error = 1;  // no further entry
      return;
    }
    // Not an archive: the file reads as itself.
    if (fseeko(zip->archive, 0, SEEK_END) != 0) {
      zip->error = 1;
      return;
    }
    const off_t size = ftello(zip->archive);
    if (size < 0) {
      zip->error = 1;
      return;
    }
    zip->dataOffset = 0;
    zip->compressedSize = static_cast<uint64_t>(size);
    zip->uncompressedSize = static_cast<uint64_t>(size);
    // Marking everything as produced lets reads go straight to the file without a decoder.
    zip->produced = zip->uncompressedSize;
    zip->output = ZipOutputArchive;
    // A plain file carries no CRC to check against.
    zip->verified = 1;
    return;
  }
  zip->fromHeader = 1;
  h.versionNeeded = readLe16(raw + 4);
  h.flags = readLe16(raw + 6);
  h.method = readLe16(raw + 8);
  h.modificationTime = readLe16(raw + 10);
  h.modificationDate = readLe16(raw + 12);
  h.crc32 = readLe32(raw + 14);
  h.compressedSize = readLe32(raw + 18);
  h.uncompressedSize = readLe32(raw + 22);
  h.nameLength = readLe16(raw + 26);
  h.extraLength = readLe16(raw + 28);
  zip->compressedSize = h.compressedSize;
  zip->uncompressedSize = h.uncompressedSize;
  zip->descriptorLength = 0;

  if (h.nameLength > 0) {
    // The archive stores the name without a terminator, hence the extra byte. If the allocation
    // fails the name stays null, and zipFileNextEntry then answers -1.
    zip->name = static_cast<char*>(std::malloc(h.nameLength + 1));
    if (zip->name != nullptr) {
      if (!readExactly(zip->archive, offset + kZipHeaderSize, zip->name, h.nameLength)) {
        std::free(zip->name);
        zip->name = nullptr;
        zip->error = 1;
      } else {
        zip->name[h.nameLength] = '\0';
      }
    }
  }
  // The data follows the name and the extra field: a header at 0 with an 8-byte name and no extra
  // field puts it at 38.
  zip->dataOffset = offset + kZipHeaderSize + h.nameLength + h.extraLength;

  if ((h.flags & kZipFlagDescriptor) != 0 && (h.flags & kZipFlagEncrypted) == 0) {
    // Written by a stream: the local header's sizes are zero; the central directory has them.
    uint64_t compressed = 0;
    uint64_t uncompressed = 0;
    // The directory's CRC is written straight into the header, where the descriptor check and the
    // later CRC checks look for it.
    if (!zipFindCentralRecord(zip->archive, offset, h.crc32, compressed, uncompressed)) {
      zip->error = 1;
      return;
    }
    h.compressedSize = static_cast<uint32_t>(compressed);
    h.uncompressedSize = static_cast<uint32_t>(uncompressed);
    zip->compressedSize = compressed;
    zip->uncompressedSize = uncompressed;
    zip->descriptorLength = zipCheckDescriptor(zip);
    if (zip->descriptorLength == 0) {
      zip->error = 1;
      return;
    }
  }

  if ((h.flags & kZipFlagEncrypted) != 0) {
    zip->error = 1;  // encrypted
  } else if (h.method == 8) {
    // Comes after the descriptor step, because the choice between chunks and a temporary file
    // depends on the final size.
    zipOutputOpen(zip);
    zip->decoder = inflateCreate(zip, zipInflateFlush, zipAllocate, zipRelease);
    if (zip->decoder == nullptr) {
      zip->error = 1;
    }
  } else if (h.method == 0) {
    // Stored data is read in place, so it counts as fully produced from the start.
    zip->output = ZipOutputArchive;
    zip->produced = zip->uncompressedSize;
    if (h.compressedSize != h.uncompressedSize) {
      zip->error = 1;  // a stored entry's two sizes must agree, or reads would run into the next entry
    }
  } else {
    zip->error = 1;
  }
}

// Releases what the entry holds but leaves the archive open. It may set error, so a caller that
// reports the outcome must look at it afterwards.
void zipCloseEntry(ZipFile* zip) {
  std::free(zip->name);
  zip->name = nullptr;
  if (zip->decoder != nullptr) {
    if (inflateFinish(zip->decoder) != 0) {
      zip->error = 1;
    }
    zip->decoder = nullptr;
    // The CRC covers the whole entry, so it is judged only when all compressed bytes were fed.
    // Stored entries are not checked here; zipFileVerifyEntry does that.
    if (zip->consumed == zip->compressedSize && zip->crc != ~zip->header.crc32) {
      zip->error = 1;
    }
  }
  zipOutputClose(zip);
}

bool zipFindCentralRecord(FILE* archive, uint64_t headerOffset, uint32_t& crc, uint64_t& compressedSize,
                          uint64_t& uncompressedSize) {
  constexpr uint32_t kEndSize = 22;
  constexpr uint32_t kCentralSize = 46;
  constexpr uint32_t kLongestComment = 0xFFFF;
  if (fseeko(archive, 0, SEEK_END) != 0) return false;
  const off_t fileSize = ftello(archive);
  if (fileSize < static_cast<off_t>(kEndSize)) return false;
  // The end record is the last thing in the file, followed only by its comment.
  const uint64_t tailSize = std::min<uint64_t>(static_cast<uint64_t>(fileSize), kEndSize + kLongestComment);
  // At most the last 65557 bytes are searched: the 22-byte end record plus the longest comment.
  const uint64_t tailStart = static_cast<uint64_t>(fileSize) - tailSize;
  std::vector<uint8_t> tail(static_cast<size_t>(tailSize));
  if (!readExactly(archive, tailStart, tail.data(), tail.size())) return false;
  // Walks backwards from the last place an end record fits. In a 1000-byte file the first position
  // tried is 978, which is where the record lies when there is no comment.
  for (uint64_t at = tailSize - kEndSize + 1; at-- > 0;) {
    const uint8_t* end = tail.data() + at;
    if (readLe32(end) != kZipEndSignature) continue;
    const uint64_t directorySize = readLe32(end + 12);
    uint64_t position = readLe32(end + 16);
    const uint64_t directoryEnd = position + directorySize;
    // The directory has to end at or before its end record; a signature that merely occurs inside
    // the comment is likely to fail this, and the search goes on.
    if (directoryEnd > tailStart + at) continue;  // not an end record after all
    uint8_t record[kCentralSize];
    while (position + kCentralSize <= directoryEnd) {
      if (!readExactly(archive, position, record, kCentralSize) || readLe32(record) != kZipCentralSignature) break;
      // Entries are matched by the offset of their local header, not by name, so duplicate names
      // cannot be confused.
      if (readLe32(record + 42) == headerOffset) {
        crc = readLe32(record + 16);
        compressedSize = readLe32(record + 20);
        uncompressedSize = readLe32(record + 24);
        return true;
      }
      // Name, extra field and comment follow the fixed part: lengths of 8, 24 and 0 give a step of
      // 78. The step is at least 46, so the loop ends.
      position += kCentralSize + readLe16(record + 28) + readLe16(record + 30) + readLe16(record + 32);
    }
    return false;
  }
  return false;
}

// The mode's text is not looked at; only a null mode is refused.
ZipFile* zipFileOpen(const char* path, const char* mode) {
  if (mode == nullptr) {
    return nullptr;
  }
  return zipFileOpenChecked(path, nullptr);
}

// A non-null result means the file was opened, not that its first entry can be read: an encrypted
// entry, say, gives a stream whose error is set and whose reads return 0.
ZipFile* zipFileOpenChecked(const char* path, HostFileStatus* status) {
  auto* zip = static_cast<ZipFile*>(std::calloc(1, sizeof(ZipFile)));
  if (zip == nullptr) {
    if (status != nullptr) *status = HostFileUnreadable;
    return nullptr;
  }
  zip->archive = hostFileOpenRead(path, status);
  if (zip->archive == nullptr) {
    std::free(zip);
    return nullptr;
  }
  zipOpenEntryAt(zip, 0);
  return zip;
}

size_t zipFileRead(void* buffer, size_t itemSize, size_t itemCount, ZipFile* zip) {
  if (zip == nullptr || zip->error != 0 || itemSize == 0 || buffer == nullptr) {
    return 0;
  }
  if (zip->position >= zip->uncompressedSize) {
    return 0;
  }
  const uint64_t left = zip->uncompressedSize - zip->position;
  // Dividing instead of multiplying keeps a huge item count from overflowing. With 1000 bytes
  // left, items of 512 and a count of 5, this gives 1000, the next line cuts it to 512, and one
  // item is returned.
  uint64_t count = itemCount > left / itemSize ? left : uint64_t{itemSize} * itemCount;
  count -= count % itemSize;
  if (count == 0) {
    return 0;
  }
  // On failure the position stays where it was and error is not set.
  if (!zipOutputRead(zip, zip->position, static_cast<uint8_t*>(buffer), static_cast<size_t>(count))) {
    return 0;
  }
  zip->position += count;
  return static_cast<size_t>(count / itemSize);
}

// Only moves the position; decoding waits for the next read. Unlike fseek it refuses to go past
// the end, though the end itself is allowed.
int zipFileSeek(ZipFile* zip, int64_t offset, int whence) {
  if (zip == nullptr || zip->error != 0) {
    return -1;
  }
  int64_t base;
  if (whence == SEEK_SET) {
    base = 0;
  } else if (whence == SEEK_CUR) {
    base = static_cast<int64_t>(zip->position);
  } else if (whence == SEEK_END) {
    base = static_cast<int64_t>(zip->uncompressedSize);
  } else {
    return -1;
  }
  // Tests for overflow before adding. The base is never negative here, so adding a negative offset
  // cannot overflow.
  if ((offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base + offset < 0)) {
    return -1;
  }
  const int64_t target = base + offset;
  if (target < 0 || static_cast<uint64_t>(target) > zip->uncompressedSize) {
    return -1;
  }
  zip->position = static_cast<uint64_t>(target);
  return 0;
}

int64_t zipFileTell(ZipFile* zip) {
  if (zip == nullptr || zip->error != 0) {
    return -1;
  }
  return static_cast<int64_t>(zip->position);
}

int zipFileClose(ZipFile* zip) {
  if (zip == nullptr) {
    return 1;
  }
  // Closing the entry can still set error, so the result is taken after it and before the memory
  // is freed.
  zipCloseEntry(zip);
  const int error = zip->error != 0 ? 1 : 0;
  std::fclose(zip->archive);
  std::free(zip);
  return error;
}

// The text belongs to the stream and is gone once the next entry is opened or the stream is
// closed.
const char* zipFileEntryName(const ZipFile* zip) { return zip == nullptr ? nullptr : zip->name; }

int zipFileNextEntry(ZipFile* zip) {
  if (zip == nullptr) {
    return -1;
  }
  // The next header lies after this entry's data: always further on in the file, so the walk ends.
  const uint64_t next = zip->dataOffset + zip->compressedSize + zip->descriptorLength;
  // Remembered now because opening the next entry resets it.
  const bool hadHeader = zip->fromHeader != 0;
  zipCloseEntry(zip);
  if (!hadHeader) {
    zip->error = 1;  // a plain file has no further entry
    return -1;
  }
  // This clears error, so a failure in the entry just left does not stop the walk.
  zipOpenEntryAt(zip, next);
  // An entry that cannot be decoded still counts as opened when it has a name, which lets a caller
  // step past it; its error shows in the reads.
  return zip->name != nullptr && zip->fromHeader != 0 ? 0 : -1;
}

// Speaks of the current entry: it turns false once the walk has run past the last one.
bool zipFileIsArchive(const ZipFile* zip) { return zip != nullptr && zip->fromHeader != 0; }

// Leaves the read position alone, and on success the data stays readable. A failure sets error, so
// later reads return nothing.
bool zipFileVerifyEntry(ZipFile* zip) {
  if (zip == nullptr || zip->error != 0) {
    return false;
  }
  if (zip->verified != 0) {
    return true;
  }
  if (zip->decoder == nullptr) {
    // Stored: the CRC over the data in the archive.
    uint32_t crc = 0xFFFFFFFF;
    uint64_t at = 0;
    while (at < zip->uncompressedSize) {
      const size_t count = static_cast<size_t>(std::min<uint64_t>(kZipReadBufferSize, zip->uncompressedSize - at));
      if (!readExactly(zip->archive, zip->dataOffset + at, zip->readBuffer, count)) {
        zip->error = 1;
        return false;
      }
      crc = zipCrc32(crc, zip->readBuffer, count);
      at += count;
    }
    // An empty entry works too: the running value is still 0xFFFFFFFF, the complement of a header
    // CRC of 0.
    if (crc != ~zip->header.crc32) {
      zip->error = 1;
      return false;
    }
    zip->verified = 1;
    return true;
  }
  // Deflate: feed every compressed byte, then the stream must have ended exactly there.
  while (zip->consumed < zip->compressedSize) {
    if (!zipFeedNext(zip)) {
      zip->error = 1;
      return false;
    }
  }
  const int finish = inflateFinish(zip->decoder);
  // Cleared so that zipCloseEntry does not finish the decoder again. Reads no longer need it once
  // everything has been produced.
  zip->decoder = nullptr;
  if (finish != 0 || zip->produced != zip->uncompressedSize || zip->crc != ~zip->header.crc32) {
    zip->error = 1;
    return false;
  }
  zip->verified = 1;
  return true;
}
