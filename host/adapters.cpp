// Adapter and display mode enumeration.
#include "host/adapters.h"

#include <cstring>

#include "frontend/frontend.h"
#include "frontend/config.h"

// Only the first g_adapterCount records are valid. A new enumeration overwrites them in place, so
// pointers taken earlier then see the new contents.
AdapterInfo g_adapters[kMaxAdapters];
int32_t g_adapterCount = 0;
AdapterInfo* g_currentAdapter = nullptr;

// Tried in this order and the first that works is kept, so 1024x768 in 16 bits wins over 800x600
// in 32 bits.
const FullscreenMode kFullscreenModes[4] = {
    {800, 600, kPfFormatR5G6B5},
    {1024, 768, kPfFormatR5G6B5},
    {800, 600, kPfFormatX8R8G8B8},
    {1024, 768, kPfFormatX8R8G8B8},
};

namespace {

// One candidate mode on one adapter: true when it gives a record with at least one rate.
bool d3dTryCandidate(PfDisplay* display, uint32_t adapter, int32_t candidate, AdapterInfo& record) {
  // Windowed, or with the desktop mode forced, the adapter's current mode is used and candidate
  // has no influence on the result.
  const bool fullscreenModes = bFullscreen != 0 && bForceDesktop == 0;
  PfDisplayMode mode = {};
  if (fullscreenModes) {
    mode = {kFullscreenModes[candidate].width, kFullscreenModes[candidate].height, 0, kFullscreenModes[candidate].format};
  } else if (!pfDisplayAdapterMode(display, adapter, &mode)) {
    mode.format = kPfFormatUnknown;
  }
  if (mode.format == kPfFormatUnknown) return false;
  record.modeWidth = mode.width;
  record.modeHeight = mode.height;
  record.modeRefresh = mode.refresh;
  record.modeFormat = mode.format;
  record.b16BitMode = mode.format == kPfFormatR5G6B5 ? 1 : 0;
  record.bTextureCapable = 0;
  record.bDynamicTextures = 0;

  // Depends on bFullscreen alone: a forced desktop mode in full screen is still checked as a
  // full-screen one.
  const bool windowed = bFullscreen == 0;
  if (pfDisplayCheckDeviceType(display, adapter, kPfDeviceHal, mode.format, windowed)) {
    record.deviceType = kPfDeviceHal;
  } else if (pfDisplayCheckDeviceType(display, adapter, kPfDeviceRef, mode.format, windowed)) {
    record.deviceType = kPfDeviceRef;
  } else {
    return false;
  }

  PfDeviceCaps caps = {};
  // A reference device skips this and keeps both flags at 0, so d3dAdapterUsable accepts it only
  // in a 16-bit mode.
  if (record.deviceType == kPfDeviceHal &&
      pfDisplayCheckTextureFormat(display, adapter, kPfDeviceHal, mode.format, kPfFormatR5G6B5) &&
      pfDisplayDeviceCaps(display, adapter, kPfDeviceHal, &caps)) {
    record.bDynamicTextures = caps.dynamicTextures ? 1 : 0;
    // Both limits must hold: 1024x512 passes, 2048x256 does not.
    record.bTextureCapable = caps.maxTextureWidth >= 1024 && caps.maxTextureHeight >= 512 ? 1 : 0;
  }

  record.rateCount = 0;
  const uint32_t modeCount = pfDisplayModeCount(display, adapter);
  for (uint32_t m = 0; m < modeCount; ++m) {
    PfDisplayMode listed = {};
    if (!pfDisplayModeAt(display, adapter, m, &listed)) continue;
    // Only exact matches in size and format add a rate; those past the 32nd are dropped.
    if (listed.width != record.modeWidth || listed.height != record.modeHeight || listed.format != record.modeFormat) continue;
    if (record.rateCount < 32) record.rates[record.rateCount++] = listed.refresh;
  }
  // A record is kept only with at least one rate, which is what lets the rate look-ups below fall
  // back to rates[0].
  return record.rateCount > 0;
}

bool d3dAdapterUsable(const AdapterInfo& record) { return record.b16BitMode != 0 || record.bTextureCapable != 0; }

}  // namespace

// The count advances only when a candidate succeeds, so a failed adapter's slot is cleared and
// reused by the next. If adapter 0 fails and adapter 1 works, g_adapters[0] has ordinal 1: index
// and ordinal can differ.
void d3dEnumerateAdapters(PfDisplay* display) {
  g_adapterCount = 0;
  const uint32_t count = pfDisplayAdapterCount(display);
  for (uint32_t a = 0; a < count && g_adapterCount < kMaxAdapters; ++a) {
    AdapterInfo& record = g_adapters[g_adapterCount];
    record = AdapterInfo{};
    record.ordinal = a;
    PfDisplayMode desktop = {};
    if (pfDisplayAdapterMode(display, a, &desktop)) {
      record.desktopWidth = desktop.width;
      record.desktopHeight = desktop.height;
    }
    if (!pfDisplayAdapterIdentifier(display, a, &record.identifier)) continue;
    for (int32_t candidate = 0; candidate < 4; ++candidate) {
      if (d3dTryCandidate(display, a, candidate, record)) {
        ++g_adapterCount;
        break;
      }
    }
  }
}

// Keeps the caller's choice if it is in range and usable; otherwise takes the first usable record
// and writes its position back to index. When none is usable the answer is null and index stays as
// it was.
AdapterInfo* d3dSelectAdapter(int32_t* index) {
  if (*index >= 0 && *index < g_adapterCount && d3dAdapterUsable(g_adapters[*index])) return &g_adapters[*index];
  for (int32_t i = 0; i < g_adapterCount; ++i) {
    if (d3dAdapterUsable(g_adapters[i])) {
      *index = i;
      return &g_adapters[i];
    }
  }
  return nullptr;
}

// Answers the wanted rate if the adapter lists it, else the first listed one. The adapter must be
// a record with at least one rate.
uint32_t d3dFindRefreshRate(const AdapterInfo* adapter, uint32_t rate) {
  for (int32_t i = 0; i < adapter->rateCount; ++i) {
    if (adapter->rates[i] == rate) return rate;
  }
  return adapter->rates[0];
}

uint32_t d3dRefreshRateAt(const AdapterInfo* adapter, int32_t index) {
  if (index < 0 || index >= adapter->rateCount) return adapter->rates[0];
  return adapter->rates[index];
}
