// The main window and the menu: the window the picture is shown in, the message pump, and the
// menu bar with its pages.
#pragma once

#include <cstdint>

struct PfWindow;

extern PfWindow* g_hwndMain;

// Creates g_hwndMain with the title kVersionText (an 800 x 600 client area).
void createMainWindow();
void destroyMainWindow();
// True when the program was asked to quit.
bool pumpMessages();
// Shows page 0-3 with the menu bar, or closes the menu with -1.
void showMenuPage(int32_t page);
void destroyMenuWindows();
