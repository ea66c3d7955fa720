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

// Screen capture and the recorders.
#include "snapshot/movie_recorder.h"
#include "snapshot/music_recorder.h"
#include "snapshot/screen_capture.h"
