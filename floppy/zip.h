// Read-only stream over a plain file or one entry of a zip archive, with the shape of the C
// library's buffered files. An archive is walked by its local file headers from the start of
// the file; the central directory is read only for an entry written by a stream (flags bit 3),
// whose sizes and CRC follow its data in a data descriptor. Stored entries are read in place; Deflate
// entries are decoded on demand into 32 KB memory chunks or, from 256 KB on, a temporary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/host_file.h"
#include "floppy/inflate.h"

constexpr uint32_t kZipLocalSignature = 0x04034B50;
constexpr uint32_t kZipHeaderSize = 30;
constexpr uint32_t kZipCentralSignature = 0x02014B50;
constexpr uint32_t kZipEndSignature = 0x06054B50;
constexpr uint32_t kZipDescriptorSignature = 0x08074B50;
constexpr uint32_t kZipFlagEncrypted = 1;
constexpr uint32_t kZipFlagDescriptor = 8;  // sizes and CRC in a descriptor after the data
constexpr uint32_t kZipReadBufferSize = 8192;
constexpr uint32_t kZipChunkSize = 32768;
constexpr uint32_t kZipChunkCount = 2048;
constexpr uint64_t kZipMemoryLimit = uint64_t{kZipChunkSize} * kZipChunkCount;  // 64 MB
constexpr uint64_t kZipTempFileThreshold = 262144;

// The local file header, each field widened to 32 bits.
struct ZipLocalHeader {
  uint32_t signature;
  uint32_t versionNeeded;
  uint32_t flags;  // bit 0: encrypted; bit 3: sizes and CRC in a data descriptor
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
  uint32_t descriptorLength;  // bytes of the data descriptor after the data (0 when none)
};

// Stream operations
// Only a regular file is opened (never blocking on a FIFO); mode is "rb" from every caller.
ZipFile* zipFileOpen(const char* path, const char* mode);
// The same, saying why the file cannot be had.
ZipFile* zipFileOpenChecked(const char* path, HostFileStatus* status);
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
// The central directory's CRC and sizes of the entry whose local header is at headerOffset.
bool zipFindCentralRecord(FILE* archive, uint64_t headerOffset, uint32_t& crc, uint64_t& compressedSize,
                          uint64_t& uncompressedSize);
void zipCloseEntry(ZipFile* zip);
bool zipInflateUpTo(ZipFile* zip, uint64_t target);
int zipInflateFlush(void* user, const uint8_t* bytes, size_t count);
