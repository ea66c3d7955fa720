// The sound ring: samples in memory, a play cursor advanced by the device as it consumes them,
// and locks that hand out a staging copy written into the ring under the backend's guard at
// unlock, so the device thread never reads bytes while they are written.
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/backend.h"

namespace {

struct Ring {
  std::vector<uint8_t> bytes;
  std::atomic<uint32_t> cursor{0};
  std::vector<uint8_t> staging;
  uint32_t lockOffset = 0;
  uint32_t lockBytes = 0;
  bool locked = false;
};

Ring s_ring;

}  // namespace

bool pfRingCreate(uint32_t bytes) {
  if (bytes == 0 || bytes % 4 != 0 || !pfBackendAllows(kPfFailRingCreate, bytes, 0)) return false;
  pfBackendRingGuard(true);
  s_ring.bytes.assign(bytes, 0);
  s_ring.staging.assign(bytes, 0);
  s_ring.cursor = 0;
  s_ring.locked = false;
  pfBackendRingGuard(false);
  return true;
}

void pfRingRelease() {
  pfBackendRingStop();
  pfBackendRingGuard(true);
  s_ring.bytes.clear();
  s_ring.staging.clear();
  s_ring.cursor = 0;
  pfBackendRingGuard(false);
}

PfRingResult pfRingLock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                        uint32_t* bytes2) {
  const uint32_t size = static_cast<uint32_t>(s_ring.bytes.size());
  if (size == 0 || s_ring.locked || offset >= size || bytes == 0 || bytes > size) return kPfRingFailed;
  if (!pfBackendAllows(kPfFailRingLock, offset, bytes)) return kPfRingLost;
  if (!pfBackendAllows(kPfFailRingLockOther, offset, bytes)) return kPfRingFailed;
  const uint32_t first = bytes < size - offset ? bytes : size - offset;
  // The staging copy holds the ring's present bytes, so a part left unwritten stays as it was.
  for (uint32_t i = 0; i < bytes; ++i) s_ring.staging[i] = s_ring.bytes[(offset + i) % size];
  *part1 = s_ring.staging.data();
  *bytes1 = first;
  *part2 = bytes > first ? s_ring.staging.data() + first : nullptr;
  *bytes2 = bytes - first;
  s_ring.lockOffset = offset;
  s_ring.lockBytes = bytes;
  s_ring.locked = true;
  return kPfRingOk;
}

void pfRingUnlock() {
  if (!s_ring.locked) return;
  const uint32_t size = static_cast<uint32_t>(s_ring.bytes.size());
  pfBackendRingGuard(true);
  for (uint32_t i = 0; i < s_ring.lockBytes; ++i) s_ring.bytes[(s_ring.lockOffset + i) % size] = s_ring.staging[i];
  pfBackendRingGuard(false);
  s_ring.locked = false;
}

bool pfRingRestore() { return !s_ring.bytes.empty() && pfBackendAllows(kPfFailRingRestore, 0, 0); }

bool pfRingPlayCursor(uint32_t* cursor) {
  if (s_ring.bytes.empty() || !pfBackendAllows(kPfFailPlayCursor, 0, 0)) return false;
  *cursor = s_ring.cursor.load();
  return true;
}

bool pfRingSetCursor(uint32_t cursor) {
  if (cursor >= s_ring.bytes.size()) return false;
  pfBackendRingGuard(true);
  s_ring.cursor = cursor & ~3u;
  pfBackendRingGuard(false);
  return true;
}

bool pfRingPlay() { return !s_ring.bytes.empty() && pfBackendRingPlay(); }

void pfRingStop() { pfBackendRingStop(); }

void pfRingConsume(uint8_t* out, uint32_t bytes) {
  const uint32_t size = static_cast<uint32_t>(s_ring.bytes.size());
  if (size == 0) {
    std::memset(out, 0, bytes);
    return;
  }
  uint32_t cursor = s_ring.cursor.load();
  for (uint32_t i = 0; i < bytes; ++i) {
    out[i] = s_ring.bytes[cursor];
    if (++cursor == size) cursor = 0;
  }
  s_ring.cursor = cursor;
}

uint32_t pfRingSize() { return static_cast<uint32_t>(s_ring.bytes.size()); }

const uint8_t* pfRingBytes() { return s_ring.bytes.data(); }
