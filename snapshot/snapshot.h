// Snapshots, recorders and screen capture as the frame end and the front end drive them.
#pragma once

#include <cstdint>

// Snapshot file: chunks registered once at start-up, saved and loaded in registration order.
struct SnapshotStream;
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
void snapshotRegisterChunk(uint32_t tag, SnapshotChunkFunction load, SnapshotChunkFunction save);
// Saves (load false) or loads (load true) a whole snapshot; true on success.
bool snapshotFile(const char* path, bool load);
// Chunk body functions of the components whose snapshot code is not built yet.
bool snapshotChunkStandInLoad(SnapshotStream* stream);
bool snapshotChunkStandInSave(SnapshotStream* stream);

// Music recorder: non-null while a music recording runs.
struct MusicRecorder;
extern MusicRecorder* g_musicRecorder;
void musicRecordFrame(MusicRecorder* recorder, const int16_t* samples, int32_t count);

// Movie recorder.
struct MovieRecorder {
  bool bRecording;
};
extern MovieRecorder g_movieRecorder;
bool movieWantsFrame();
void movieAddFrame(const uint8_t* frame, uint32_t frameBytes, const int16_t* samples, int32_t count);
void movieStop();

// Screen capture: grab the shown frame; convert it to 400 x 300 24-bit rows (360000 bytes).
bool screenCaptureGrab();
bool screenCaptureHasGrab();  // a grab was taken since the program started
void screenCaptureToRgb24(uint8_t* destination);
// Writes the grab as the next free screenshot file (GIF when preferred and possible); the file
// name goes to *fileName when fileName is not null. False when no file was written.
bool screenshotSave(const char** fileName, bool preferGif);
