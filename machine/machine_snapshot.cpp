// The machine's snapshot chunk "MAIN" (machine type, drive A image, TOS image), the registration
// of every chunk in file order, and the rebuild of derived state after a load.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cpu/cpu.h"
#include "floppy/disk.h"
#include "floppy/fdc.h"
#include "frontend/config.h"
#include "frontend/rom_list.h"
#include "frontend/startup.h"
#include "keyboard/acia.h"
#include "keyboard/ikbd_mode.h"
#include "machine/blitter.h"
#include "machine/machine.h"
#include "machine/mfp.h"
#include "snapshot/snapshot.h"
#include "sound/dma_sound.h"
#include "sound/ym2149.h"
#include "sound/ym_page.h"
#include "video/shifter.h"

namespace {

constexpr uint32_t kMainChunkVersion = 2;
// Stored paths are read into this much room; a path that does not fit its own buffer
// (DriveA, the TOS path) is not used rather than cut into the name of another file.
constexpr size_t kStoredPathRoom = 4096;

struct MainSnapshot {
  uint32_t version;
  uint32_t machineType;
  char drivePath[kStoredPathRoom];
  int32_t tosId;
  char tosPath[kStoredPathRoom];
};

// A path names something that is not a regular file (a folder, a FIFO, a device).
bool namesOtherThanFile(const char* path) {
  struct stat info;
  return ::stat(path, &info) == 0 && !S_ISREG(info.st_mode);
}

// A floppy image the disk code recognises (a plain file, or an entry of a zip archive).
bool usableDiskPath(const char* path) {
  if (std::strlen(path) >= kConfigTextSize || namesOtherThanFile(path)) return false;
  DiskImageInfo info = {};
  return diskProbe(path, &info);
}

// A regular file whose first bytes are those of a TOS image.
bool usableTosPath(const char* path) {
  struct stat info;
  if (std::strlen(path) >= kTosPathSize || ::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  uint8_t header[kRomHeaderSize] = {};
  const size_t count = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  return romClassify(header, static_cast<uint32_t>(count)) == RomKindTos;
}

void setDriveA(const char* path) {
  const size_t length = std::min(std::strlen(path), static_cast<size_t>(kConfigTextSize - 1));
  std::memcpy(DriveA, path, length);
  DriveA[length] = 0;
}

void restoreDriveA(const char* path) {
  if (path[0] == 0) {
    diskEject(g_driveA);
    DriveA[0] = 0;
    return;
  }
  if (g_driveA.loaded != 0 && g_driveA.path == path) {
    setDriveA(path);
    return;
  }
  // The snapshot's image is not the one in the drive: it is inserted write-protected, so that
  // a snapshot never makes the emulator write to a file the user did not insert. An image that
  // is gone leaves the drive empty rather than holding another disk under the restored system.
  if (usableDiskPath(path) && diskInsert(g_driveA, path)) {
    g_driveA.writable = 0;
    setDriveA(path);
  } else {
    diskEject(g_driveA);
    DriveA[0] = 0;
  }
}

bool restoreTos(const MainSnapshot& staged) {
  if (staged.tosPath[0] == 0 || !usableTosPath(staged.tosPath)) return true;  // the present TOS stays
  if (g_bTosLoaded == 0 || std::strcmp(g_tosPath, staged.tosPath) != 0) {
    tosLoadImage(staged.tosPath);
    if (g_bTosLoaded == 0) {
      std::snprintf(g_snapshotError, sizeof g_snapshotError, "the snapshot's TOS image %.200s cannot be loaded", staged.tosPath);
      return false;
    }
  }
  // Ids are given anew in every session: only an entry for the same file is selected.
  if (staged.tosId >= 0 && romListGetKind(staged.tosId) == RomKindTos) {
    const char* listed = romListGetPath(staged.tosId);
    if (listed != nullptr && std::strcmp(listed, staged.tosPath) == 0) romListSelect(staged.tosId);
  }
  return true;
}

}  // namespace

bool machineSaveState(SnapshotStream* stream) {
  snapWriteU32(stream, kMainChunkVersion);
  snapWriteU32(stream, g_machineType);
  snapWriteString(stream, kVersionText);
  snapWriteString(stream, g_driveA.loaded != 0 ? g_driveA.path.c_str() : "");
  snapWriteU32(stream, static_cast<uint32_t>(romListFirstActive(false)));
  snapWriteString(stream, g_bTosLoaded != 0 ? g_tosPath : "");
  return true;
}

bool machineLoadState(SnapshotStream* stream) {
  static MainSnapshot staged;
  staged = MainSnapshot{};
  staged.version = snapReadU32(stream);
  if (staged.version == 0 || staged.version > kMainChunkVersion) {
    std::snprintf(g_snapshotError, sizeof g_snapshotError, "the snapshot was written by a newer version");
    return false;
  }
  staged.machineType = snapReadU32(stream) & 1;  // bit 0: STE; no other bit has a meaning
  if (!snapReadString(stream, nullptr, 0)) return false;  // the version text of the writer
  if (!snapReadString(stream, staged.drivePath, sizeof staged.drivePath)) return false;
  staged.tosId = -1;
  if (staged.version >= 2) {
    staged.tosId = static_cast<int32_t>(snapReadU32(stream));
    if (!snapReadString(stream, staged.tosPath, sizeof staged.tosPath)) return false;
  }
  if (snapStaging(stream)) return true;
  g_machineType = staged.machineType;
  restoreDriveA(staged.drivePath);
  return staged.version < 2 || restoreTos(staged);
}

void machineRegisterSnapshotChunks() {
  snapshotRegistryInit();
  snapshotRegisterChunk(snapshotTag("MAIN"), machineLoadState, machineSaveState);
  snapshotRegisterChunk(snapshotTag("SHOT"), shotChunkLoad, shotChunkSave);
  snapshotRegisterChunk(snapshotTag("68K!"), cpuLoadState, cpuSaveState);
  snapshotRegisterChunk(snapshotTag("MFP!"), mfpLoadState, mfpSaveState);
  snapshotRegisterChunk(snapshotTag("IT! "), schedLoadState, schedSaveState);
  snapshotRegisterChunk(snapshotTag("FDC!"), fdcLoadState, fdcSaveState);
  snapshotRegisterChunk(snapshotTag("SHFT"), shifterLoadState, shifterSaveState);
  snapshotRegisterChunk(snapshotTag("KEYB"), ikbdLoadState, ikbdSaveState);
  snapshotRegisterChunk(snapshotTag("SND!"), sndLoadState, sndSaveState);
  snapshotRegisterChunk(snapshotTag("RAM!"), ramLoadState, ramSaveState);
  snapshotRegisterChunk(snapshotTag("BLT!"), blitterLoadState, blitterSaveState);
  snapshotRegisterChunk(snapshotTag("DAC!"), dmaSoundLoadState, dmaSoundSaveState);
  snapshotRegisterChunk(snapshotTag("ACIA"), aciaLoadState, aciaSaveState);
  g_snapshotAfterLoad = machineSnapshotRestored;
}

void machineSnapshotRestored() {
  // The picture: the STE line width as replayed, the screen copy from the loaded RAM at the
  // loaded counter, default line windows and an empty event log, so the first frame shows the
  // restored screen.
  shifterSnapshotRestored();
  // Writes queued before the load belong to the machine that made them.
  ymQueueRestart();
  // What the fast paths kept of the machine before the load (a kept frame, the keyboard
  // processor's recorded idle loop, a waiting HBL) describes another machine now.
  machineForgetFastPathState();
  // A machine whose reset failed runs again once a snapshot gave its CPU a state; a halted
  // CPU (odd PC while stopped) stops it as a failed reset does.
  g_bMachineStopped = (g_cpu.irq[0] & 1) != 0 && (g_cpu.PC & 1) != 0;
}
