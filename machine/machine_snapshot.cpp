// The machine's snapshot chunk "MAIN" (machine type, drive A image, TOS image), the registration
// of every chunk in file order, and the rebuild of derived state after a load.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// A floppy image the disk code recognises (a plain file, or an entry of a zip archive); else
// the reason.
bool usableDiskPath(const char* path, std::string& reason) {
  if (std::strlen(path) >= kConfigTextSize) {
    reason = "its name is too long";
    return false;
  }
  if (namesOtherThanFile(path)) {
    reason = "it is not a file";
    return false;
  }
  DiskImageInfo info = {};
  if (diskProbe(path, &info)) return true;
  reason = diskLastError()[0] != 0 ? diskLastError() : "it is no floppy image";
  return false;
}

// The TOS image a snapshot names can run: the one loaded now, or a file that loads as a TOS
// image whole (not cut short). Otherwise the reason goes to the snapshot's error.
bool tosPathUsable(const char* path) {
  if (g_bTosLoaded != 0 && std::strcmp(g_tosPath, path) == 0) return true;
  if (std::strlen(path) >= kTosPathSize) {
    std::snprintf(g_snapshotError, sizeof g_snapshotError, "the snapshot names a TOS image path too long to load");
    return false;
  }
  std::vector<uint8_t> image;
  char reason[512] = "";
  const int32_t size = memoryReadTosImage(path, image, reason, sizeof reason);
  uint8_t header[2] = {image.size() > 1 ? image[1] : uint8_t{0}, image.size() > 1 ? image[0] : uint8_t{0}};
  if (size > 0 && romClassify(header, 2) != RomKindTos) {
    std::snprintf(reason, sizeof reason, "%s is not a TOS image", path);
  } else if (size > 0) {
    return true;
  } else if (reason[0] == 0) {
    std::snprintf(reason, sizeof reason, "%s cannot be read", path);
  }
  std::snprintf(g_snapshotError, sizeof g_snapshotError, "the snapshot's TOS image cannot be used: %.200s", reason);
  return false;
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
  // is gone leaves the drive empty rather than holding another disk under the restored system,
  // and the load says so.
  std::string reason;
  if (usableDiskPath(path, reason) && diskInsert(g_driveA, path)) {
    g_driveA.writable = 0;
    setDriveA(path);
    return;
  }
  if (reason.empty()) reason = diskLastError()[0] != 0 ? diskLastError() : "it cannot be inserted";
  std::snprintf(g_snapshotNote, sizeof g_snapshotNote, "Drive A is empty: the snapshot's floppy image %.200s cannot be used (%.200s).",
                path, reason.c_str());
  diskEject(g_driveA);
  DriveA[0] = 0;
}

bool restoreTos(const MainSnapshot& staged) {
  if (staged.tosPath[0] == 0) return true;  // saved without a TOS image: the present one stays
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
  if (!snapVersionKnown(stream, staged.version, kMainChunkVersion)) return false;
  staged.machineType = snapReadU32(stream) & 1;  // bit 0: STE; no other bit has a meaning
  if (!snapReadString(stream, nullptr, 0)) return false;  // the version text of the writer
  if (!snapReadString(stream, staged.drivePath, sizeof staged.drivePath)) return false;
  staged.tosId = -1;
  if (staged.version >= 2) {
    staged.tosId = static_cast<int32_t>(snapReadU32(stream));
    if (!snapReadString(stream, staged.tosPath, sizeof staged.tosPath)) return false;
    // The TOS is checked before anything changes: a machine restored onto a missing or cut
    // image would start its CPU in a hole.
    if (staged.tosPath[0] != 0 && !tosPathUsable(staged.tosPath)) return false;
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

bool machineLoadSnapshotFromReset(const char* path) {
  std::vector<uint8_t> snapshot;
  if (!snapshotReadChecked(path, snapshot)) return false;
  std::vector<uint8_t> session;
  if (!snapshotSaveToBytes(session)) {
    std::snprintf(g_snapshotError, sizeof g_snapshotError, "the running machine could not be kept, so the snapshot was not loaded");
    return false;
  }
  machineReset(true);
  if (snapshotLoadFromBytes(snapshot)) return true;
  const std::string reason = g_snapshotError;
  snapshotLoadFromBytes(session);
  std::snprintf(g_snapshotError, sizeof g_snapshotError, "%s", reason.c_str());
  return false;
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
