// Snapshots, recorders and screen capture as the frame end and the front end drive them.
#pragma once

#include <cstdint>

// Snapshot file, stream helpers, registry and slots.
#include "snapshot/snapshot_stream.h"

// The thumbnail of the snapshot file's SHOT chunk: 400 x 300 RGB555 pixels, bottom-up rows.
constexpr uint32_t kSnapshotPreviewBytes = 240000;
extern uint16_t g_snapshotPreview[kSnapshotPreviewBytes / 2];
bool shotChunkSave(SnapshotStream* stream);
bool shotChunkLoad(SnapshotStream* stream);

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
// The 400 x 300 RGB555 thumbnail of the grab, bottom-up (240000 bytes); zeros without a grab.
void screenCaptureThumbnail(uint8_t* destination);
// Writes the grab as the next free screenshot file (GIF when preferred and possible); the file
// name goes to *fileName when fileName is not null. False when no file was written.
bool screenshotSave(const char** fileName, bool preferGif);
