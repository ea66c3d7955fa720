// Read-only stream over a plain file or one entry of a zip archive, with the shape of the C
// library's buffered files. An archive is walked by its local file headers from the start of
// the file (the central directory is never read). Stored entries are read in place; Deflate
// entries are decoded on demand into 32 KB memory chunks or, from 256 KB on, a temporary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "floppy/inflate.h"

constexpr uint32_t kZipLocalSignature = 0x04034B50;
constexpr uint32_t kZipHeaderSize = 30;
constexpr uint32_t kZipReadBufferSize = 8192;
constexpr uint32_t kZipChunkSize = 32768;
constexpr uint32_t kZipChunkCount = 2048;
constexpr uint64_t kZipMemoryLimit = uint64_t{kZipChunkSize} * kZipChunkCount;  // 64 MB
constexpr uint64_t kZipTempFileThreshold = 262144;

// The local file header, each field widened to 32 bits.
struct ZipLocalHeader {
  uint32_t signature;
  uint32_t versionNeeded;
  uint32_t flags;  // bit 0: encrypted
  uint32_t method;  // 0 stored, 8 Deflate
  uint32_t modificationTime;
  uint32_t modificationDate;
  uint32_t crc32;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint32_t nameLength;
  uint32_t extraLength;
};

enum ZipOutput : uint32_t { ZipOutputChunks = 0, ZipOutputArchive = 1, ZipOutputTempFile = 2 };

struct ZipFile {
  uint32_t error;  // latched failure of the current entry
  uint8_t readBuffer[kZipReadBufferSize];
  uint8_t* chunks[kZipChunkCount];
  uint32_t output;  // ZipOutput
  FILE* tempFile;
  uint64_t consumed;  // compressed bytes fed to the decoder
  uint64_t produced;  // decoded bytes available
  uint64_t headerOffset;
  uint64_t dataOffset;
  ZipLocalHeader header;
  uint64_t compressedSize;    // from the header; the file's size for a plain file
  uint64_t uncompressedSize;  // likewise
  char* name;
  FILE* archive;
  InflateState* decoder;
  uint64_t position;
  uint32_t crc;  // running CRC-32 of the decoded data, from 0xFFFFFFFF
  uint8_t fromHeader;  // the entry came from a local header
  uint8_t verified;    // zipFileVerifyEntry has run and found the entry sound
};

// Stream operations
ZipFile* zipFileOpen(const char* path, const char* mode);
size_t zipFileRead(void* buffer, size_t itemSize, size_t itemCount, ZipFile* zip);
int zipFileSeek(ZipFile* zip, int64_t offset, int whence);  // 0, or -1
int64_t zipFileTell(ZipFile* zip);                          // position, or -1
int zipFileClose(ZipFile* zip);                             // 0 when the entry ended cleanly

// Archive walk
const char* zipFileEntryName(const ZipFile* zip);  // none for a plain file
int zipFileNextEntry(ZipFile* zip);                // 0 when the next entry was opened and has a name
bool zipFileIsArchive(const ZipFile* zip);

// Decodes whatever of the current entry is left and checks that a Deflate stream ends cleanly
// and that the data's CRC-32 matches the header (stored entries too). A plain file passes.
bool zipFileVerifyEntry(ZipFile* zip);

// Internal steps
void zipOpenEntryAt(ZipFile* zip, uint64_t offset);
void zipCloseEntry(ZipFile* zip);
bool zipInflateUpTo(ZipFile* zip, uint64_t target);
int zipInflateFlush(void* user, const uint8_t* bytes, size_t count);
