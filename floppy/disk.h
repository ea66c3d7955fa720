// Disk image objects: one per drive, holding the whole inserted image in memory as a flat array
// of 512-byte sectors. ST, MSA and DIM images are decoded here; STX images go whole to the
// outside STX library. Images are read through ZipFile (plain files or one zip entry); an ST or
// MSA image read from a plain file is written back in its own format when ejected after a change.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host_file.h"
#include "floppy/zip.h"

enum DiskImageType : uint32_t {
  DiskImageSt = 0,   // raw sectors
  DiskImageMsa = 1,  // per-track run-length packing
  DiskImageDim = 2,  // 32-byte header, then raw sectors
  DiskImageStx = 4,  // handed to the outside STX library
};

constexpr int32_t kDiskSectorSize = 512;
constexpr int32_t kDiskImageMinBuffer = 1048576;  // the image buffer never holds less
constexpr int64_t kDiskMaxFileSize = 2 * 1048576; // no floppy image file is larger
constexpr int32_t kDiskStMaxSize = 934912;        // 1826 sectors
constexpr int32_t kDiskTrackBytes = 6250;         // one raw track as WRITE TRACK takes it

struct DiskImage {
  uint8_t loaded = 0;
  uint32_t type = DiskImageSt;
  uint8_t* image = nullptr;  // owned; image sector layout, at least kDiskImageMinBuffer bytes
  int32_t size = 0;          // bytes of image data
  int32_t sectorBytes = 0;   // bytes in sectorBuffer after the last sector read
  int32_t sides = 0;
  int32_t tracks = 0;
  int32_t sectorsPerTrack = 0;
  uint8_t writable = 0;
  uint8_t modified = 0;
  std::string path;
  uint16_t sectorBuffer[256] = {};  // word k = disk byte 2k x 256 + disk byte 2k+1
  int32_t capacity = 0;             // bytes allocated for image
  // Write-back of an image from a plain file: the file it goes to (symbolic links resolved),
  // that file's identity when it was read (or last written), and whether the file cannot be
  // written at all, which write-protects the drive.
  std::string savePath;
  HostFileIdentity fileIdentity;
  uint8_t readOnlyFile = 0;

  // A modified, writable image is written back when the program ends.
  ~DiskImage();
};

// What diskProbe tells about an image file.
struct DiskImageInfo {
  int32_t sides;
  int32_t tracks;
  int32_t sectorsPerTrack;
  int32_t fileSize;
  float fillPercent;
  uint32_t writable;
  uint32_t type;  // DiskImageType
};

extern DiskImage g_driveA;
extern DiskImage g_driveB;
extern DiskImage& g_currentDrive;  // always drive A

// Tells the user what became of a write-back that did not simply replace the image file: a
// failure (failed true: the file keeps its old contents and the change is not saved), or a copy
// saved under a new name beside a file that another program changed. The front end sets it to
// a message box; by default a line goes to the standard error.
extern void (*g_diskWriteBackReport)(const char* text, bool failed);
// Write-backs that failed since the program started.
extern uint32_t g_diskWriteBackFailures;

// Why the last diskInsert or diskProbe refused its path ("" after a success).
const char* diskLastError();
// The drive refuses writes: the user's write protection, or an image file that cannot be written.
bool diskWriteProtected(const DiskImage& drive);

// Insert, eject and recognition
bool diskInsert(DiskImage& drive, const char* path);
void diskEject(DiskImage& drive);
bool diskProbe(const char* path, DiskImageInfo* info);
// A plain file, a zip archive's first entry, or "archive.zip/entry" ('\' also separates).
ZipFile* diskOpenFile(const char* path);

// Sector access for the controller
bool diskReadSector(DiskImage& drive, int32_t track, int32_t side, int32_t sector);
bool diskWriteSector(DiskImage& drive, int32_t track, int32_t side, int32_t sector);
void diskFormatTrack(DiskImage& drive, int32_t track, int32_t side);

// Write-back
bool diskSave(DiskImage& drive);

// Internal steps
bool diskLoad(DiskImage& drive, const char* path);
bool diskLoadMsa(DiskImage& drive, const DiskImageInfo& info);
bool diskLoadDim(DiskImage& drive, const DiskImageInfo& info);
bool diskLoadStx(DiskImage& drive, const DiskImageInfo& info);
bool diskWriteBe16(uint32_t value, FILE* file);

// One formatted track's sectors as the track parse finds them.
struct DiskParsedTrack {
  int32_t highestSector;  // highest ID-field sector number (1-11), 0 when none
  bool present[12];       // a data field was found for sector n
  uint8_t data[12][kDiskSectorSize];
};
void diskParseTrack(const uint8_t* rawTrack, DiskParsedTrack* parsed);

// Packs one track into MSA form; answers the packed length, or a length of at least trackBytes
// when packing does not make it shorter (the track is then stored raw).
size_t diskPackMsaTrack(const uint8_t* track, size_t trackBytes, uint8_t* out, size_t outCapacity);
