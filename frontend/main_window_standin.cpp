// Stand-in for the main window and the menu until the menu bar and its pages are built: the
// main window is the plain display window, the pump reports no quit request, and the menu shows
// nothing beyond the screen the main loop clears.
#include "frontend/main_window.h"

#include "frontend/startup.h"
#include "platform/window.h"

PfWindow* g_hwndMain = nullptr;

void createMainWindow() { g_hwndMain = pfWindowCreate(kVersionText, 800, 600); }

void destroyMainWindow() {
  if (g_hwndMain != nullptr) pfWindowDestroy(g_hwndMain);
  g_hwndMain = nullptr;
}

bool pumpMessages() { return false; }

void showMenuPage(int32_t) {}

void destroyMenuWindows() {}
