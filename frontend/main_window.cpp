// The main window, its procedure, the message pump and the page mechanism.
#include "frontend/main_window.h"

#include "frontend/emu_state.h"
#include "frontend/menu_bar.h"
#include "frontend/pages.h"
#include "frontend/startup.h"
#include "host/display.h"
#include "host/input.h"
#include "platform/dialog/dialog.h"
#include "platform/display.h"
#include "platform/window.h"

PfWindow* g_hwndMain = nullptr;
DlgWindow* g_hwndMenuBar = nullptr;
DlgWindow* g_hwndPage = nullptr;
int32_t g_currentPage = MenuPageNone;

namespace {

constexpr int32_t kClientWidth = 800;
constexpr int32_t kClientHeight = 600;

// A dialog takes the message when the router sent it there; the dialog manager acts on it and
// the procedure then sees the raw message as a copy. The copy goes only to the dialog that took
// the message, and only while it still stands.
bool routeToDialog(DlgWindow* dialog, DlgMessage* message) {
  if (dialog == nullptr || !dlgIsDialogMessage(dialog, message)) return false;
  if (dlgAlive(dialog)) {
    DlgMessage copy = *message;
    dlgSend(dialog, kDialogMessageCopy, 0, reinterpret_cast<intptr_t>(&copy));
  }
  return true;
}

}  // namespace

void createMainWindow() {
  g_hwndMenuBar = nullptr;
  g_hwndPage = nullptr;
  menuBarRegisterPictures();
  g_hwndMain = pfWindowCreate(kVersionText, kClientWidth, kClientHeight);
}

void destroyMainWindow() {
  if (g_hwndMain != nullptr) pfWindowDestroy(g_hwndMain);
  g_hwndMain = nullptr;
}

intptr_t mainWndProc(uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case kDlgMsgEraseBackground:
      return 1;  // the display device paints the whole client area
    case kDlgMsgClose:
      // The close box ends the program like Quit, without the question.
      dlgPostInput(kDlgMsgQuit, 0, 0, 0);
      return 0;
    case kDlgMsgKeyDown:
    case kDlgMsgKeyUp:
      if (g_hwndPage != nullptr) dlgSend(g_hwndPage, message, wParam, lParam);
      return 0;
    case kDlgMsgSysKeyDown:
      return 0;  // Alt combinations and F10 are swallowed: Alt+F4 does not close the window
    default:
      // Activation: the mouse pointer stays hidden while the machine runs because the mouse is
      // held exclusively then.
      return 0;
  }
}

bool pumpMessages() {
  dlgBackendPoll();
  if (pfQuitRequested()) return true;
  DlgMessage message;
  while (dlgPeekMessage(&message)) {
    if (routeToDialog(g_hwndMenuBar, &message)) continue;
    if (routeToDialog(g_hwndPage, &message)) continue;
    if (message.message == kDlgMsgQuit) return true;
    // Key messages with no dialog holding the focus, and everything addressed to the window.
    if (message.dialog == nullptr) {
      mainWndProc(message.message, message.wParam, message.lParam);
    } else if (message.message == kDlgMsgKeyDown || message.message == kDlgMsgKeyUp) {
      mainWndProc(message.message, message.wParam, message.lParam);
    }
  }
  if (g_d3dDevice != nullptr && pfDeviceCooperativeLevel(g_d3dDevice) == kPfDeviceNotReset) d3dResetDevice();
  if (g_hwndMenuBar != nullptr) dlgDrawAll();
  return false;
}

void showMenuPage(int32_t page) {
  if (page == g_currentPage || page < MenuPageNone || page >= kMenuPageCount) return;
  g_currentPage = page;
  if (page == MenuPageNone) {
    // The main loop's hot-key tests start from the keys held now.
    inputPollKeyboard();
    destroyMenuWindows();
    return;
  }
  d3dFlipToFirstBuffer();
  if (g_hwndMenuBar == nullptr) g_hwndMenuBar = dlgCreate(g_menuBarTemplate, g_hwndMain, menuBarProc, 0);
  dlgShow(g_hwndMenuBar, true);
  if (g_hwndPage != nullptr) {
    dlgDestroy(g_hwndPage);
    g_hwndPage = nullptr;
  }
  const MenuPageEntry& entry = g_menuPages[page];
  g_hwndPage = dlgCreate(*entry.dialogTemplate, g_hwndMain, entry.proc, 0);
}

void destroyMenuWindows() {
  DlgWindow* bar = g_hwndMenuBar;
  DlgWindow* pageDialog = g_hwndPage;
  g_hwndMenuBar = nullptr;
  g_hwndPage = nullptr;
  if (pageDialog != nullptr) dlgDestroy(pageDialog);
  if (bar != nullptr) dlgDestroy(bar);
}
