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

// Screen capture and the recorders.
#include "snapshot/movie_recorder.h"
#include "snapshot/music_recorder.h"
#include "snapshot/screen_capture.h"
