// Display adapters: one record per usable adapter with the display mode the emulator would use
// on it, its device type, texture abilities and the refresh rates of that mode.
#pragma once

#include <cstdint>

#include "platform/display.h"

struct AdapterInfo {
  uint32_t ordinal;
  uint32_t deviceType;  // kPfDeviceHal or kPfDeviceRef
  uint32_t modeWidth;
  uint32_t modeHeight;
  uint32_t modeRefresh;  // 0 for a full-screen candidate, else the desktop's rate
  uint32_t modeFormat;
  uint32_t desktopWidth;
  uint32_t desktopHeight;
  PfAdapterIdentifier identifier;
  int32_t rateCount;  // 1-32 in a stored record
  uint32_t rates[32];
  uint8_t b16BitMode;
  uint8_t bTextureCapable;
  uint8_t bDynamicTextures;
};

constexpr int32_t kMaxAdapters = 8;
extern AdapterInfo g_adapters[kMaxAdapters];
extern int32_t g_adapterCount;
extern AdapterInfo* g_currentAdapter;

// The candidate full-screen modes, tried in order.
struct FullscreenMode {
  uint32_t width;
  uint32_t height;
  uint32_t format;
};
extern const FullscreenMode kFullscreenModes[4];

// Fills g_adapters from the display object (before the device exists).
void d3dEnumerateAdapters(PfDisplay* display);
// The record to use (its position written back to *index), or null when none is usable.
AdapterInfo* d3dSelectAdapter(int32_t* index);
// rate when the adapter lists it, else the first listed rate.
uint32_t d3dFindRefreshRate(const AdapterInfo* adapter, uint32_t rate);
// The rate at index, or the first rate when index is out of range.
uint32_t d3dRefreshRateAt(const AdapterInfo* adapter, int32_t index);
