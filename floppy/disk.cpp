/*
 * Turns floppy image files (ST, MSA, DIM or STX, plain or inside a ZIP archive) into a sector
 * buffer in memory, and writes changed ST and MSA images back to the host. diskInsert ejects the
 * old disk, then diskLoad probes the file, opens it again, reads it whole and passes it to the
 * decoder for its format. Sector reads, writes and track formats find their place in the buffer
 * through sectorOffset. Writes change the buffer and set modified; diskEject then calls diskSave.
 * Refusals leave their reason in one shared string, while write-back results go through the
 * g_diskWriteBackReport hook.
 */
#include "floppy/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "floppy/fdc.h"
#include "floppy/pasti.h"
#include "machine/machine.h"
#include "machine/mfp.h"

DiskImage g_driveA;
DiskImage g_driveB;
// A reference is bound once, so this names drive A for the whole run; assigning to it would act on
// drive A itself instead of switching drives.
DiskImage& g_currentDrive = g_driveA;

namespace {

// Holds the reason of the latest refusal. diskProbe and diskInsert clear it, and diskLastError
// hands out its c_str(), so a caller must use that pointer before the next disk call changes the
// string.
std::string s_lastError;

constexpr size_t kMsaHeaderBytes = 10;  // five big-endian words: mark, sectors, sides, first and last track

void reportWriteBack(const char* text, bool) { std::fprintf(stderr, "Kalmo: %s\n", text); }

// The result is false in every case, so a caller can record the reason and fail in one statement:
// return refuse(...).
bool refuse(const std::string& reason) {
  s_lastError = reason;
  return false;
}

// Masking wraps an address into the block only because the block size is a power of two.
constexpr uint32_t kRamAddressMask = kRamAreaSize - 1;  // an offset inside the 4 MB RAM block

// MSA headers hold their words high byte first; DIM headers and boot sector fields hold them low
// byte first. Both readers need two readable bytes at p.
uint32_t readBe16(const uint8_t* p) { return (p[0] << 8) | p[1]; }
uint32_t readLe16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// The 68000 byte at RAM address a (host layout: byte a is host byte a XOR 1).
uint8_t ramByte(uint32_t address) { return g_ramBase[(address & kRamAddressMask) ^ 1]; }

// The DMA address as an offset into the RAM block; the DMA moves words, so bit 0 does not count.
uint32_t dmaRamOffset() { return g_dmaAddress & kRamAddressMask & ~1u; }

// Upper and lower case both count. The casts to unsigned char are needed because tolower is
// undefined for negative char values, which bytes of a non-ASCII path can be.
bool endsWithZip(const std::string& text) {
  if (text.size() < 4) {
    return false;
  }
  const char* tail = text.c_str() + text.size() - 4;
  return tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'z' &&
         std::tolower(static_cast<unsigned char>(tail[2])) == 'i' &&
         std::tolower(static_cast<unsigned char>(tail[3])) == 'p';
}

bool equalsIgnoringCase(const char* a, const std::string& b) {
  if (std::strlen(a) != b.size()) {
    return false;
  }
  for (size_t i = 0; i < b.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A path that stat cannot read counts as no folder, so a missing "x.zip" is still taken for an
// archive and fails at opening with a proper reason.
bool isDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// On success the handle stands at the wanted entry and the caller must close it; on failure it is
// closed here and the reason is recorded. Names are compared without regard to case, and the first
// match wins.
ZipFile* openArchiveEntry(const std::string& archive, const std::string& entry) {
  HostFileStatus status = HostFileOk;
  ZipFile* zip = zipFileOpenChecked(archive.c_str(), &status);
  if (zip == nullptr) {
    refuse(hostFileStatusText(archive.c_str(), status));
    return nullptr;
  }
  // The current entry is tested before stepping on, so the first entry of the archive is
  // considered too.
  for (;;) {
    const char* name = zipFileEntryName(zip);
    if (name != nullptr && zipFileIsArchive(zip) && equalsIgnoringCase(name, entry)) {
      return zip;
    }
    if (zipFileNextEntry(zip) == -1) {
      zipFileClose(zip);
      refuse("the archive " + archive + " has no readable entry " + entry);
      return nullptr;
    }
  }
}

// Leaves the position at the end of the entry: a caller that wants the data must seek back to 0
// first, as diskLoad does.
int64_t entrySize(ZipFile* zip) {
  if (zipFileSeek(zip, 0, SEEK_END) != 0) {
    return -1;
  }
  return zipFileTell(zip);
}

// Size and geometry keep their old values. That does no harm because sectorOffset refuses a null
// image before it uses them.
void releaseImage(DiskImage& drive) {
  delete[] drive.image;
  drive.image = nullptr;
  drive.capacity = 0;
}

// Byte offset of a sector in the image layout, or -1 outside the geometry or the buffer.
int64_t sectorOffset(const DiskImage& drive, int32_t track, int32_t side, int32_t sector) {
  if (drive.loaded == 0 || drive.image == nullptr || side < 0 || side >= drive.sides || track < 0 ||
      track >= drive.tracks || sector < 1 || sector > drive.sectorsPerTrack) {
    return -1;
  }
  // Sectors count from 1, and the sides of a track lie next to each other. With 2 sides and 9
  // sectors, track 1, side 0, sector 1 is at (2 * 1 + 0) * 9 + 0 = 18 sectors, byte 9216. The
  // 64-bit arithmetic keeps a large geometry from a file header from overflowing.
  const int64_t offset =
      ((static_cast<int64_t>(drive.sides) * track + side) * drive.sectorsPerTrack + sector - 1) * kDiskSectorSize;
  // The limit is the buffer, not the file size, so sectors missing from a short file still exist
  // and read as the zeros the buffer was filled with.
  if (offset + kDiskSectorSize > drive.capacity) {
    return -1;
  }
  return offset;
}

// Moves every sector that exists in both geometries into a new buffer laid out for the new one.
bool relayImage(DiskImage& drive, int32_t sides, int32_t tracks, int32_t sectorsPerTrack) {
  const int64_t newSize = static_cast<int64_t>(sides) * tracks * sectorsPerTrack * kDiskSectorSize;
  const int64_t capacity = std::max<int64_t>(newSize, kDiskImageMinBuffer);
  // The parentheses zero the buffer, so sectors that only the new geometry has read as zeros. If
  // the allocation fails, the drive keeps its old image and geometry.
  auto* buffer = new (std::nothrow) uint8_t[capacity]();
  if (buffer == nullptr) {
    return false;
  }
  const int32_t keepTracks = std::min(tracks, drive.tracks);
  const int32_t keepSides = std::min(sides, drive.sides);
  const int32_t keepSectors = std::min(sectorsPerTrack, drive.sectorsPerTrack);
  for (int32_t track = 0; track < keepTracks; ++track) {
    for (int32_t side = 0; side < keepSides; ++side) {
      for (int32_t sector = 1; sector <= keepSectors; ++sector) {
        const int64_t from = sectorOffset(drive, track, side, sector);
        if (from < 0) {
          continue;
        }
        // An offset depends on the sides and sectors per track, so nearly every sector moves.
        // Going from 1 to 2 sides at 9 sectors, track 1, side 0, sector 1 moves from byte 4608 to
        // byte 9216.
        const int64_t to = ((static_cast<int64_t>(sides) * track + side) * sectorsPerTrack + sector - 1) * kDiskSectorSize;
        std::memcpy(buffer + to, drive.image + from, kDiskSectorSize);
      }
    }
  }
  // The buffer and geometry are replaced only after the loop, because sectorOffset needs the old
  // values to find each source sector.
  delete[] drive.image;
  drive.image = buffer;
  drive.capacity = static_cast<int32_t>(capacity);
  drive.size = static_cast<int32_t>(newSize);
  drive.sides = sides;
  drive.tracks = tracks;
  drive.sectorsPerTrack = sectorsPerTrack;
  return true;
}

void appendBe16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// The image file's bytes in the image's own format (ST or MSA).
bool encodeImage(const DiskImage& drive, std::vector<uint8_t>& out) {
  out.clear();
  if (drive.type == DiskImageSt) {
    if (drive.size < 0 || drive.size > drive.capacity) {
      return false;
    }
    // Only size bytes belong to the file; the buffer is usually longer, as it is padded to
    // kDiskImageMinBuffer.
    out.assign(drive.image, drive.image + drive.size);
    return true;
  }
  const int32_t trackBytes = drive.sectorsPerTrack * kDiskSectorSize;
  const int64_t trackCount = static_cast<int64_t>(drive.sides) * drive.tracks;
  // Checked before packed is allocated and tracks are read, so that each track pointer below stays
  // inside the buffer.
  if (drive.sectorsPerTrack < 1 || drive.sides < 1 || drive.tracks < 1 || trackCount * trackBytes > drive.capacity) {
    return false;
  }
  // Sides and last track are stored less one. A disk of 9 sectors, 2 sides and 80 tracks gives
  // 0x0E0F, 9, 1, 0, 79.
  for (uint32_t word : {0x0E0Fu, static_cast<uint32_t>(drive.sectorsPerTrack), static_cast<uint32_t>(drive.sides - 1),
                        0u, static_cast<uint32_t>(drive.tracks - 1)}) {
    appendBe16(out, word);
  }
  std::vector<uint8_t> packed(static_cast<size_t>(trackBytes));
  for (int64_t index = 0; index < trackCount; ++index) {
    const uint8_t* track = drive.image + index * trackBytes;
    const size_t length = diskPackMsaTrack(track, static_cast<size_t>(trackBytes), packed.data(), packed.size());
    // A stored length equal to the track size tells diskLoadMsa that the track is raw, so a packed
    // track must be strictly shorter. A track of zeros takes 6 bytes in the file: the length word
    // 4 and one four-byte run.
    if (length < static_cast<size_t>(trackBytes)) {
      appendBe16(out, static_cast<uint32_t>(length));
      out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(length));
    } else {
      appendBe16(out, static_cast<uint32_t>(trackBytes));
      out.insert(out.end(), track, track + trackBytes);
    }
  }
  return true;
}

// A free name beside path for a copy: "disk.st" gives "disk-kalmo1.st", then "disk-kalmo2.st".
bool saveBeside(const std::string& path, const std::vector<uint8_t>& bytes, std::string& copy, std::string& reason) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot in a folder name, or one directly after the last slash, starts no extension: "/a.b/disk"
  // gives "/a.b/disk-kalmo1".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string stem = hasExtension ? path.substr(0, dot) : path;
  const std::string extension = hasExtension ? path.substr(dot) : std::string();
  for (int number = 1; number <= 999; ++number) {
    copy = stem + "-kalmo" + std::to_string(number) + extension;
    // Only a clear "not found" makes a name free; whatever else the check answers moves on to the
    // next number, so nothing existing is chosen.
    if (hostFileCheckRegular(copy.c_str()) != HostFileNotFound) {
      continue;
    }
    // A failure to create the file ends the search with its reason; later numbers are not tried.
    return hostFileCreateNew(copy.c_str(), bytes.data(), bytes.size(), reason);
  }
  reason = "no free name for a copy beside " + path;
  return false;
}

// Failures are counted even when no report hook is set.
void report(const std::string& text, bool failed) {
  if (failed) {
    g_diskWriteBackFailures += 1;
  }
  if (g_diskWriteBackReport != nullptr) {
    g_diskWriteBackReport(text.c_str(), failed);
  }
}

}  // namespace

// May be pointed at another function to show the messages elsewhere, or set to null to drop them.
// The text belongs to a temporary string, so a hook must copy what it wants to keep.
void (*g_diskWriteBackReport)(const char* text, bool failed) = reportWriteBack;
uint32_t g_diskWriteBackFailures = 0;

const char* diskLastError() { return s_lastError.c_str(); }

// FloppyAProtected applies to whichever drive is passed. An image from an archive or in DIM format
// leaves readOnlyFile at 0, so it does not count as protected although its changes are not saved.
bool diskWriteProtected(const DiskImage& drive) {
  return FloppyAProtected != 0 || (drive.loaded != 0 && drive.readOnlyFile != 0);
}

// The global drives are destroyed at exit after s_lastError, which is defined later in this file.
// The eject path must therefore report through the hook and leave that string alone.
DiskImage::~DiskImage() { diskEject(*this); }

// ---------------------------------------------------------------------------------------------
// Opening and recognition
// ---------------------------------------------------------------------------------------------

ZipFile* diskOpenFile(const char* path) {
  if (path == nullptr) {
    return nullptr;
  }
  const std::string text(path);
  // "archive.zip/entry": the first separator that follows a name ending in ".zip" that is
  // no folder splits off the entry name (which may itself hold folders of the archive).
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '/' && text[at] != '\\') {
      continue;
    }
    // For "/a/games.zip/disks/one.st" the slash after "games.zip" splits the path, and the entry
    // is "disks/one.st". A folder whose own name ends in ".zip" is passed over and the search goes
    // on to the right.
    const std::string archive = text.substr(0, at);
    if (endsWithZip(archive) && !isDirectory(archive)) {
      return openArchiveEntry(archive, text.substr(at + 1));
    }
  }
  HostFileStatus status = HostFileOk;
  ZipFile* zip = zipFileOpenChecked(path, &status);
  if (zip == nullptr) {
    refuse(hostFileStatusText(path, status));
  }
  return zip;
}

// Looks only at the first 512 bytes and the size, then closes the file. A true result means the
// format is recognised, not that the data can be decoded; the loaders check that.
bool diskProbe(const char* path, DiskImageInfo* info) {
  *info = DiskImageInfo{0, 0, 0, 0, 100.0f, 0, DiskImageSt};
  s_lastError.clear();
  ZipFile* zip = diskOpenFile(path);
  if (zip == nullptr) {
    return false;
  }
  uint8_t boot[512];
  const size_t got = zipFileRead(boot, 1, sizeof(boot), zip);
  const int64_t size = entrySize(zip);
  // A size of -1 from entrySize becomes 0 here; the tests below use the unclamped value.
  info->fileSize = static_cast<int32_t>(std::clamp<int64_t>(size, 0, INT32_MAX));
  bool recognised = false;
  // An MSA file of mostly blank tracks packs to less than a sector (a blank single-sided disk
  // takes 490 bytes, and a write-back can make one): its header alone decides.
  const bool shortMsa = got >= kMsaHeaderBytes && static_cast<int64_t>(got) == size && boot[0] == 0x0E &&
                        boot[1] == 0x0F && readBe16(boot + 6) == 0;
  if ((got == sizeof(boot) && size >= static_cast<int64_t>(sizeof(boot))) || shortMsa) {
    recognised = true;
    // ST has no mark of its own, so the formats that have one are tried first and ST is what
    // remains.
    if (boot[0] == 0x0E && boot[1] == 0x0F && readBe16(boot + 6) == 0) {
      info->type = DiskImageMsa;
      info->sectorsPerTrack = static_cast<int32_t>(readBe16(boot + 2));
      info->sides = static_cast<int32_t>(readBe16(boot + 4)) + 1;
      info->tracks = static_cast<int32_t>(readBe16(boot + 8)) + 1;
    } else if (boot[0] == 0x42 && boot[1] == 0x42 && readLe16(boot + 10) == 0 && readLe16(boot + 12) < 85 &&
               readLe16(boot + 8) <= 11 && readLe16(boot + 6) <= 1) {
      info->type = DiskImageDim;
      info->sides = static_cast<int32_t>(readLe16(boot + 6)) + 1;
      info->tracks = static_cast<int32_t>(readLe16(boot + 12)) + 1;
      info->sectorsPerTrack = static_cast<int32_t>(readLe16(boot + 8));
    } else if (boot[0] == 'R' && boot[1] == 'S' && boot[2] == 'Y' && boot[3] == 0) {
      info->type = DiskImageStx;
    } else {
      const uint32_t bootSectors = readLe16(boot + 0x18);
      const uint32_t bootSides = readLe16(boot + 0x1A);
      const uint32_t bootTotal = readLe16(boot + 0x13);
      info->type = DiskImageSt;
      // The boot sector is believed only when its sector total matches the file size exactly. With
      // 9 sectors, 2 sides and a total of 1440, the file must be 737280 bytes long, and 1440 / 18
      // gives 80 tracks.
      if (bootSectors >= 9 && bootSectors <= 11 && bootSides >= 1 && bootSides <= 2 && bootTotal >= 1 &&
          bootTotal <= 1826 && static_cast<int64_t>(bootTotal) * 512 == size) {
        info->sectorsPerTrack = static_cast<int32_t>(bootSectors);
        info->sides = static_cast<int32_t>(bootSides);
        info->tracks = static_cast<int32_t>(bootTotal / (bootSectors * bootSides));
      } else if (size % 512 == 0 && size <= kDiskStMaxSize) {
        const int32_t sectors = static_cast<int32_t>(size / 512);
        // Without usable boot sector fields the geometry comes from the size alone. A file of
        // 819200 bytes has 1600 sectors, so 2 sides with 800 each; 11 does not divide 800 but 10
        // does, which gives 10 sectors and 80 tracks.
        info->sides = sectors >= 913 ? 2 : 1;
        const int32_t perSide = sectors / info->sides;
        info->sectorsPerTrack = perSide % 11 == 0 ? 11 : perSide % 10 == 0 ? 10 : perSide % 9 == 0 ? 9 : 0;
        if (info->sectorsPerTrack == 0) {
          recognised = false;
        } else {
          info->tracks = static_cast<int32_t>(size / (info->sides * info->sectorsPerTrack * 512));
        }
      } else {
        recognised = false;
      }
    }
  }
  if (recognised) {
    const double capacity = static_cast<double>(info->sides) * info->tracks * info->sectorsPerTrack * 512.0;
    // STX leaves the geometry at 0, so its fill stays at the preset 100 percent and no division by
    // zero happens.
    if (capacity > 0) {
      info->fillPercent = static_cast<float>(std::min(100.0, info->fileSize * 100.0 / capacity));
    }
    // Only a plain ST or MSA file can be written back; encodeImage has no other format, and an
    // archive entry is not rewritten.
    info->writable = !zipFileIsArchive(zip) && (info->type == DiskImageSt || info->type == DiskImageMsa) ? 1 : 0;
  } else {
    // The size-based guess may have set the sides before it failed, so the geometry is cleared for
    // the caller.
    info->sides = info->tracks = info->sectorsPerTrack = 0;
    info->type = DiskImageSt;
    if (got != sizeof(boot) || size < static_cast<int64_t>(sizeof(boot))) {
      refuse(std::string(path) + (size >= static_cast<int64_t>(sizeof(boot))
                                      ? " cannot be read (a damaged archive entry)"
                                      : " is shorter than one 512-byte sector: no floppy image, or a cut file"));
    } else {
      refuse(std::string(path) + " is in no floppy image format this program knows (ST, MSA, DIM, STX)");
    }
  }
  zipFileClose(zip);
  return recognised;
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

bool diskLoad(DiskImage& drive, const char* path) {
  // Cleared before anything can fail, so that diskSave refuses to write after a failed load.
  drive.writable = 0;
  DiskImageInfo info;
  if (!diskProbe(path, &info)) {
    return false;
  }
  // The probe closed its own handle, so the file is opened a second time and its size is measured
  // again instead of being taken from info.
  ZipFile* zip = diskOpenFile(path);
  if (zip == nullptr) {
    return false;
  }
  // Set before decoding because the format loaders name the file in their messages.
  drive.path = path;
  const int64_t size = entrySize(zip);
  // Nothing is allocated for a size that no floppy image file can have.
  if (size > kDiskMaxFileSize) {
    zipFileClose(zip);
    return refuse(std::string(path) + " is larger than the " + std::to_string(kDiskMaxFileSize / 1024) +
                  " KB a floppy image can have");
  }
  if ((size < 512 && info.type != DiskImageMsa) || zipFileSeek(zip, 0, SEEK_SET) != 0) {
    zipFileClose(zip);
    return refuse(std::string(path) + " cannot be read");
  }
  // The file that a write-back replaces, as it is now: a later change by another program shows.
  const HostFileIdentity identity = info.writable != 0 ? hostFileIdentityOfOpen(zip->archive) : HostFileIdentity{};
  drive.size = static_cast<int32_t>(size);
  drive.capacity = static_cast<int32_t>(std::max<int64_t>(size, kDiskImageMinBuffer));
  // The old pointer is overwritten without being freed, so the drive must have been ejected first,
  // as diskInsert does. The buffer starts as zeros.
  drive.image = new (std::nothrow) uint8_t[drive.capacity]();
  if (drive.image == nullptr) {
    drive.capacity = 0;
    zipFileClose(zip);
    return false;
  }
  bool loaded = zipFileRead(drive.image, 1, static_cast<size_t>(size), zip) == static_cast<size_t>(size);
  if (!loaded) {
    refuse(std::string(path) + " is cut short: fewer bytes could be read than its size says");
  } else if (!zipFileVerifyEntry(zip)) {
    loaded = refuse("the archive entry " + std::string(path) + " is damaged: its data fail the CRC-32 check");
  }
  if (loaded) {
    // These come before the loaders run: diskLoadDim relies on the sides and tracks set here,
    // while diskLoadMsa and diskLoadStx set their own.
    drive.type = info.type;
    drive.sides = info.sides;
    drive.tracks = info.tracks;
    switch (info.type) {
      case DiskImageSt: drive.sectorsPerTrack = info.sectorsPerTrack; break;
      case DiskImageMsa: loaded = diskLoadMsa(drive, info); break;
      case DiskImageDim: loaded = diskLoadDim(drive, info); break;
      case DiskImageStx: loaded = diskLoadStx(drive, info); break;
      default: loaded = false; break;
    }
  }
  zipFileClose(zip);
  if (!loaded) {
    releaseImage(drive);
    return false;
  }
  // Set only once the image is complete, because sectorOffset and diskEject go by this flag.
  drive.loaded = 1;
  drive.writable = info.writable != 0 ? 1 : 0;
  drive.savePath.clear();
  drive.fileIdentity = HostFileIdentity{};
  drive.readOnlyFile = 0;
  if (drive.writable != 0) {
    // Written back to what the user inserted: the target of a link, under its identity now.
    drive.savePath = hostFileResolve(path);
    drive.fileIdentity = identity;
    // A host file that cannot be written makes the disk appear write-protected through
    // diskWriteProtected, and writable at 0 keeps diskSave away from it.
    if (!hostFileWritable(drive.savePath.c_str())) {
      drive.readOnlyFile = 1;
      drive.writable = 0;
    }
  }
  return true;
}

// Reads the packed file from drive.image and swaps in a decoded buffer at the end. On failure the
// packed bytes stay in the drive for diskLoad to release, and the new buffer is freed here.
bool diskLoadMsa(DiskImage& drive, const DiskImageInfo&) {
  const uint8_t* file = drive.image;
  const int64_t fileSize = drive.size;
  const std::string& name = drive.path;
  if (fileSize < 10 || readBe16(file) != 0x0E0F) {
    return refuse(name + ": bad MSA header (no 0x0E0F mark)");
  }
  const int32_t sectorsPerTrack = static_cast<int32_t>(readBe16(file + 2));
  const uint32_t sideField = readBe16(file + 4);
  const uint32_t firstTrack = readBe16(file + 6);
  const uint32_t lastTrack = readBe16(file + 8);
  if (sectorsPerTrack < 1 || sectorsPerTrack > 11) {
    return refuse(name + ": bad MSA header (sectors per track " + std::to_string(sectorsPerTrack) +
                  ", not 1 to 11)");
  }
  if (sideField > 1) {
    return refuse(name + ": bad MSA header (sides field " + std::to_string(sideField) + ", not 0 or 1)");
  }
  if (firstTrack != 0) {
    return refuse(name + ": bad MSA header (first track " + std::to_string(firstTrack) + ", not 0)");
  }
  const int32_t sides = static_cast<int32_t>(sideField) + 1;
  const int32_t tracks = static_cast<int32_t>(lastTrack) + 1;
  const int64_t trackBytes = static_cast<int64_t>(sectorsPerTrack) * kDiskSectorSize;
  const int64_t trackCount = static_cast<int64_t>(sides) * tracks;
  // The last track field can be as large as 65535. This bound keeps every decoded track inside the
  // fixed-size buffer allocated next.
  if (trackCount * trackBytes > kDiskImageMinBuffer) {
    return refuse(name + ": bad MSA header (last track " + std::to_string(lastTrack) + ": more than " +
                  std::to_string(kDiskImageMinBuffer / 1024) + " KB of sectors)");
  }
  auto* decoded = new (std::nothrow) uint8_t[kDiskImageMinBuffer]();
  if (decoded == nullptr) {
    return false;
  }
  int64_t position = 10;
  // The sides of a track follow each other in the file: index 5 of a two-sided disk is track 2,
  // side 1. That is why index / sides names the track in the messages.
  for (int64_t index = 0; index < trackCount; ++index) {
    uint8_t* out = decoded + index * trackBytes;
    if (fileSize - position < 2) {
      delete[] decoded;
      return refuse(name + " is cut short: track " + std::to_string(index / sides) + " is missing");
    }
    const int64_t length = readBe16(file + position);
    position += 2;
    if (length > fileSize - position) {
      delete[] decoded;
      return refuse(name + " is cut short in track " + std::to_string(index / sides));
    }
    const int64_t end = position + length;
    // A full-length track is raw, and 0xE5 bytes in it are plain data.
    if (length == trackBytes) {
      std::memcpy(out, file + position, static_cast<size_t>(trackBytes));
      position = end;
      continue;
    }
    int64_t produced = 0;
    while (produced < trackBytes) {
      if (position >= end) {
        delete[] decoded;
        return refuse(name + ": the packed data of track " + std::to_string(index / sides) + " end too early");
      }
      const uint8_t value = file[position++];
      // 0xE5 starts a run: the byte to repeat, then a two-byte count, high byte first. E5 00 02 00
      // stands for 512 zeros.
      if (value != 0xE5) {
        out[produced++] = value;
        continue;
      }
      if (end - position < 3) {
        delete[] decoded;
        return refuse(name + ": a run in track " + std::to_string(index / sides) + " is cut");
      }
      const uint8_t repeated = file[position];
      const int64_t count = readBe16(file + position + 1);
      position += 3;
      // A count of 0 writes nothing, but its bytes are used up, so the loop still reaches the end
      // of the packed data and stops.
      std::memset(out + produced, repeated, static_cast<size_t>(std::min(count, trackBytes - produced)));
      produced += count;  // a run past the track's end is cut there
    }
    // A track that is full before its packed bytes run out is refused too, since the next length
    // word would be read from the wrong place.
    if (position != end) {
      delete[] decoded;
      return refuse(name + ": the stored length of track " + std::to_string(index / sides) +
                    " disagrees with its packed data");
    }
  }
  // file points into this buffer, so it can be freed only now that every track is decoded.
  delete[] drive.image;
  drive.image = decoded;
  drive.capacity = kDiskImageMinBuffer;
  drive.size = static_cast<int32_t>(trackCount * trackBytes);
  drive.sides = sides;
  drive.tracks = tracks;
  drive.sectorsPerTrack = sectorsPerTrack;
  return true;
}

bool diskLoadDim(DiskImage& drive, const DiskImageInfo& info) {
  constexpr int32_t kHeaderSize = 32;
  // The probe accepts a DIM header with 0 sectors per track, so that case is refused here.
  if (info.sectorsPerTrack < 1 || drive.size < kHeaderSize) {
    return refuse(drive.path + ": bad DIM header (sectors per track " + std::to_string(info.sectorsPerTrack) + ")");
  }
  const int32_t dataBytes = drive.size - kHeaderSize;
  // The data moves down over the header within the same buffer; the ranges overlap, which memmove
  // allows and memcpy does not.
  std::memmove(drive.image, drive.image + kHeaderSize, static_cast<size_t>(dataBytes));
  // Sectors beyond the end of a short file read as zeros.
  std::memset(drive.image + dataBytes, 0, static_cast<size_t>(drive.capacity - dataBytes));
  drive.sectorsPerTrack = info.sectorsPerTrack;
  return true;
}

bool diskLoadStx(DiskImage& drive, const DiskImageInfo&) {
  if (!pastiIsReady()) {
    pastiLoad();
    if (!pastiIsReady()) {
      return refuse(drive.path + " is an STX image, which needs the outside STX floppy library; it is not available");
    }
  }
  // With no sides and tracks, sectorOffset refuses every sector, so raw STX bytes are not served
  // as if they were a plain sector image.
  drive.sides = 0;
  drive.tracks = 0;
  std::string reason;
  return pastiInsertImage(drive.image, drive.size, &reason) ||
         refuse("the STX floppy library refuses " + drive.path + ": " + reason);
}

// ---------------------------------------------------------------------------------------------
// Insert and eject
// ---------------------------------------------------------------------------------------------

void diskEject(DiskImage& drive) {
  if (drive.loaded == 0) {
    return;
  }
  // The image is released below whether or not the save worked. diskSave has by then tried to
  // place a copy beside the file when the file itself could not be replaced.
  if (drive.modified != 0 && drive.writable != 0 && diskSave(drive)) {
    drive.modified = 0;
  }
  if (&drive == &g_driveA && drive.type == DiskImageStx) pastiEjectImage();  // before its bytes go
  releaseImage(drive);
  drive.loaded = 0;
}

bool diskInsert(DiskImage& drive, const char* path) {
  // Must come first: it saves the old disk under the path and identity that diskLoad is about to
  // overwrite. It also means that a refused new path leaves the drive empty.
  diskEject(drive);
  // diskEject leaves this set when the save fails; carried over, it would cause the new, unchanged
  // image to be written back.
  drive.modified = 0;
  g_mfpRegs[kMfpGpip] &= static_cast<uint8_t>(~kMfpGpipFdc);  // the interrupt line is asserted
  drive.readOnlyFile = 0;
  s_lastError.clear();
  if (path == nullptr || std::strlen(path) < 2) {
    return refuse("no image path");
  }
  return diskLoad(drive, path);
}

// ---------------------------------------------------------------------------------------------
// Sector access
// ---------------------------------------------------------------------------------------------

bool diskReadSector(DiskImage& drive, int32_t track, int32_t side, int32_t sector) {
  const int64_t offset = sectorOffset(drive, track, side, sector);
  if (offset < 0) {
    return false;
  }
  const uint8_t* bytes = drive.image + offset;
  for (int32_t word = 0; word < 256; ++word) {
    // The first byte of each pair becomes the high half whatever the host's byte order: 0x12, 0x34
    // gives 0x1234.
    drive.sectorBuffer[word] = static_cast<uint16_t>((bytes[2 * word] << 8) | bytes[2 * word + 1]);
  }
  drive.sectorBytes = kDiskSectorSize;
  return true;
}

bool diskWriteSector(DiskImage& drive, int32_t track, int32_t side, int32_t sector) {
  const int64_t offset = sectorOffset(drive, track, side, sector);
  if (offset < 0) {
    return false;
  }
  // The data come straight from emulated RAM at the DMA address, not from sectorBuffer, and the
  // address is not advanced here.
  const uint32_t address = dmaRamOffset();
  for (int32_t i = 0; i < kDiskSectorSize; ++i) {
    drive.image[offset + i] = ramByte(address + static_cast<uint32_t>(i));
  }
  // An image that cannot be written back still takes the data in memory; those changes last until
  // the disk is ejected.
  if (drive.writable != 0) {
    drive.modified = 1;
  }
  return true;
}

// Scans the raw bytes of a track as the program laid them out for formatting. Entries of data hold
// something only where present is true, and a repeated sector number keeps its last data field.
void diskParseTrack(const uint8_t* raw, DiskParsedTrack* parsed) {
  parsed->highestSector = 0;
  std::memset(parsed->present, 0, sizeof(parsed->present));
  int32_t current = 0;
  int32_t at = 0;
  // A mark follows three 0xF5 bytes; fields cut by the end of the buffer count for nothing.
  while (at + 3 < kDiskTrackBytes) {
    if (raw[at] != 0xF5 || raw[at + 1] != 0xF5 || raw[at + 2] != 0xF5) {
      at += 1;
      continue;
    }
    const int32_t mark = at + 3;
    if (raw[mark] == 0xFE) {  // ID field: track, side, sector, size
      if (mark + 3 < kDiskTrackBytes) {
        current = raw[mark + 3];
        // A sector number above 11 does not raise the count, and the range test on the data field
        // below skips its data as well.
        if (current <= 11 && current > parsed->highestSector) {
          parsed->highestSector = current;
        }
      }
      // Steps over the mark and the four ID bytes.
      at = mark + 5;
    } else if (raw[mark] == 0xFB) {  // data field of the sector named by the last ID field
      if (current >= 1 && current <= 11 && mark + kDiskSectorSize < kDiskTrackBytes) {
        std::memcpy(parsed->data[current], raw + mark + 1, kDiskSectorSize);
        parsed->present[current] = true;
      }
      // Jumps past the sector's contents, so that 0xF5 bytes inside the data are not taken for the
      // start of a mark.
      at = mark + 514;
    } else {
      at = mark;
    }
  }
}

void diskFormatTrack(DiskImage& drive, int32_t track, int32_t side) {
  // Unlike diskWriteSector, formatting leaves an image that cannot be written back unchanged even
  // in memory.
  if (drive.loaded == 0 || drive.writable == 0) {
    return;
  }
  if (track >= 0 && track <= 83 && side >= 0 && side <= 1) {
    uint8_t raw[kDiskTrackBytes];
    const uint32_t address = dmaRamOffset();
    for (int32_t i = 0; i < kDiskTrackBytes; ++i) {
      raw[i] = ramByte(address + static_cast<uint32_t>(i));
    }
    auto parsed = std::make_unique<DiskParsedTrack>();
    diskParseTrack(raw, parsed.get());
    // A track without any ID field keeps the sectors per track the image had.
    const int32_t sectorsPerTrack = parsed->highestSector > 0 ? parsed->highestSector : drive.sectorsPerTrack;
    // Tracks and sides can only grow here: formatting track 80 of an 80-track disk gives 81. The
    // sector count is one value for the whole image, so a change in this track relays all the
    // others as well.
    const int32_t tracks = std::max(drive.tracks, track + 1);
    const int32_t sides = std::max(drive.sides, side + 1);
    bool laidOut = true;
    if (sectorsPerTrack != drive.sectorsPerTrack || tracks != drive.tracks || sides != drive.sides) {
      laidOut = relayImage(drive, sides, tracks, sectorsPerTrack);
    }
    if (laidOut) {
      for (int32_t sector = 1; sector <= 11; ++sector) {
        const int64_t offset = sectorOffset(drive, track, side, sector);
        // A sector with an ID field but no complete data field keeps the bytes it had, or zeros if
        // it is new.
        if (parsed->present[sector] && offset >= 0) {
          std::memcpy(drive.image + offset, parsed->data[sector], kDiskSectorSize);
        }
      }
    }
  }
  drive.modified = 1;
}

// ---------------------------------------------------------------------------------------------
// Write-back
// ---------------------------------------------------------------------------------------------

bool diskWriteBe16(uint32_t value, FILE* file) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return std::fwrite(bytes, 1, 2, file) == 2;
}

// A result equal to trackBytes means "store the track raw"; out then holds an unfinished packing
// that must not be used.
size_t diskPackMsaTrack(const uint8_t* track, size_t trackBytes, uint8_t* out, size_t outCapacity) {
  const size_t limit = std::min(trackBytes, outCapacity);
  size_t written = 0;
  size_t at = 0;
  while (at < trackBytes) {
    const uint8_t value = track[at];
    size_t run = 1;
    // The run stops at 0xFFFF because its count is stored in two bytes.
    while (at + run < trackBytes && track[at + run] == value && run < 0xFFFF) {
      run += 1;
    }
    // A run takes four bytes, so it saves space only from five equal bytes on: six zeros become E5
    // 00 00 06. A data byte 0xE5 is written as a run even when single, E5 E5 00 01, since the
    // decoder would take a bare one for the start of a run.
    if (run >= 5 || value == 0xE5) {
      if (written + 4 >= limit) {
        return trackBytes;  // no shorter than the raw track
      }
      out[written++] = 0xE5;
      out[written++] = value;
      out[written++] = static_cast<uint8_t>(run >> 8);
      out[written++] = static_cast<uint8_t>(run);
      at += run;
    } else {
      // With >= the packed size stays below the limit, so a finished track can never have the
      // length that means raw.
      if (written + 1 >= limit) {
        return trackBytes;
      }
      out[written++] = value;
      at += 1;
    }
  }
  return written;
}

// The emulated disk saved as a copy beside target, which stays as it is (why says what happened
// to it); the report names the copy, or says the changes are lost when even the copy fails.
bool saveCopyBeside(DiskImage& drive, const std::string& target, const std::vector<uint8_t>& bytes,
                    const std::string& why) {
  std::string copy;
  std::string reason;
  if (!saveBeside(target, bytes, copy, reason)) {
    report("The disk image " + drive.path + " " + why + ", and the emulated disk could not be saved beside it (" +
               reason + "). The file keeps its old contents; the changes made in the emulator are lost.",
           true);
    return false;
  }
  // A saved copy counts as success: it is reported but does not raise the failure count.
  report("The disk image " + drive.path + " " + why + ". It was left as it is; the emulated disk was saved as " +
             copy + ".",
         false);
  // Later saves of this disk go to the copy, checked against the copy's own identity, so the
  // original is not touched again.
  drive.savePath = copy;
  drive.fileIdentity = hostFileIdentity(copy.c_str());
  return true;
}

// Does not clear modified; diskEject does that after a true result. An unmodified disk counts as
// saved, while one that cannot be written back gives false.
bool diskSave(DiskImage& drive) {
  if (drive.writable == 0) {
    return false;
  }
  if (drive.modified == 0) {
    return true;
  }
  // The whole file is built in memory first, so an image that cannot be encoded leaves the host
  // file untouched.
  std::vector<uint8_t> bytes;
  if ((drive.type != DiskImageSt && drive.type != DiskImageMsa) || drive.image == nullptr ||
      !encodeImage(drive, bytes)) {
    report("The disk image " + drive.path + " cannot be written back: its geometry is broken.", true);
    return false;
  }
  const std::string target = drive.savePath.empty() ? hostFileResolve(drive.path.c_str()) : drive.savePath;
  const HostFileIdentity now = hostFileIdentity(target.c_str());
  std::string reason;
  // The check needs both identities. If the file has been deleted meanwhile, now is not valid and
  // the save goes on to write the target.
  if (now.valid && drive.fileIdentity.valid && !hostFileSameIdentity(now, drive.fileIdentity)) {
    // Another program changed the file since it was read: its change is kept, ours goes beside.
    return saveCopyBeside(drive, target, bytes, "was changed by another program while it was in drive A");
  }
  if (!hostFileReplace(target.c_str(), bytes.data(), bytes.size(), reason)) {
    // The file keeps its old contents; the emulated disk goes beside it when it can.
    return saveCopyBeside(drive, target, bytes, "could not be written back (" + reason + ")");
  }
  drive.savePath = target;
  // The file just written has a new identity; without this the next save would take our own write
  // for another program's change.
  drive.fileIdentity = hostFileIdentity(target.c_str());
  return true;
}
