// The menu pages: for each MenuPage its dialog template and procedure.
#pragma once

#include <cstdint>

#include "platform/dialog/dialog.h"

struct MenuPageEntry {
  const char* name;
  const DlgTemplate* dialogTemplate;
  DlgProc proc;
};

constexpr int32_t kMenuPageCount = 4;
// Indexed by MenuPage (debugger, disk browser, options, record).
extern const MenuPageEntry g_menuPages[kMenuPageCount];

// Every page lies under the menu bar at (0, 39) dialog units, 532 x 329 units (the bottom row of pixels stays inside 600).
constexpr int16_t kPageTop = 39;
constexpr int16_t kPageWidth = 532;
constexpr int16_t kPageHeight = 329;
