// Stand-in for the snapshot file, the recorders and the screen capture while they are not
// built: chunks are registered but nothing is saved or loaded, nothing records, a grab is only
// noted and no screenshot file is written. The real snapshot, capture and recorder code
// replaces this file.
#include "snapshot/snapshot.h"

SnapshotRegistry g_snapshotRegistry = {};
MusicRecorder* g_musicRecorder = nullptr;
MovieRecorder g_movieRecorder = {false};

namespace {
bool s_bHasGrab = false;
}

void snapshotRegisterChunk(uint32_t tag, SnapshotChunkFunction load, SnapshotChunkFunction save) {
  if (g_snapshotRegistry.count < 0 || g_snapshotRegistry.count >= kSnapshotMaxChunks) return;
  g_snapshotRegistry.chunks[g_snapshotRegistry.count] = SnapshotChunk{tag, load, save};
  g_snapshotRegistry.count += 1;
}

bool snapshotFile(const char*, bool) { return false; }

bool snapshotChunkStandInLoad(SnapshotStream*) { return false; }

bool snapshotChunkStandInSave(SnapshotStream*) { return false; }

void musicRecordFrame(MusicRecorder*, const int16_t*, int32_t) {}

bool movieWantsFrame() { return false; }

void movieAddFrame(const uint8_t*, uint32_t, const int16_t*, int32_t) {}

void movieStop() { g_movieRecorder.bRecording = false; }

bool screenCaptureGrab() {
  s_bHasGrab = true;
  return true;
}

bool screenCaptureHasGrab() { return s_bHasGrab; }

void screenCaptureToRgb24(uint8_t*) {}

bool screenshotSave(const char** fileName, bool) {
  if (fileName != nullptr) *fileName = "";
  return false;
}
