// Stand-in for the snapshot file while it is not built: chunks are registered but nothing is
// saved or loaded. The real snapshot code replaces this file.
#include "snapshot/snapshot.h"

SnapshotRegistry g_snapshotRegistry = {};

void snapshotRegisterChunk(uint32_t tag, SnapshotChunkFunction load, SnapshotChunkFunction save) {
  if (g_snapshotRegistry.count < 0 || g_snapshotRegistry.count >= kSnapshotMaxChunks) return;
  g_snapshotRegistry.chunks[g_snapshotRegistry.count] = SnapshotChunk{tag, load, save};
  g_snapshotRegistry.count += 1;
}

bool snapshotFile(const char*, bool) { return false; }

bool snapshotChunkStandInLoad(SnapshotStream*) { return false; }

bool snapshotChunkStandInSave(SnapshotStream*) { return false; }

