// The main window and the menu: the window the picture is shown in, its procedure, the message
// pump that the main loop calls once per turn, and the page mechanism through which the menu bar
// and every page are opened and closed.
#pragma once

#include <cstdint>

struct PfWindow;
struct DlgWindow;

// The message with which the pump hands a message that a dialog took for the menu bar or a
// page back to that dialog's procedure (wParam 0, lParam the address of the DlgMessage record
// as taken from the queue), so the procedure also sees the raw mouse and key input.
constexpr uint32_t kDialogMessageCopy = 0xDEAD;

extern PfWindow* g_hwndMain;
extern DlgWindow* g_hwndMenuBar;  // both null while the emulation runs
extern DlgWindow* g_hwndPage;
extern int32_t g_currentPage;     // MenuPage shown now, -1 none

// Set-up and shut-down: the window titled kVersionText with an 800 x 600 client area (the
// display device takes it to full screen when asked). The window lives until the process ends.
void createMainWindow();
void destroyMainWindow();
// The main window's procedure, for messages of no dialog.
intptr_t mainWndProc(uint32_t message, uint64_t wParam, int64_t lParam);
// Takes every waiting message, routes it to the menu bar, the page or the main window, then
// resets a lost display device that can be reset, and draws the menu. True when a quit request
// was taken (the rest of the queue stays).
bool pumpMessages();
// Shows page 0-3 with the menu bar, or closes the menu with -1.
void showMenuPage(int32_t page);
// Destroys the menu bar and the page when they exist.
void destroyMenuWindows();
