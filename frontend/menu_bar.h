// The menu bar: the banner and six buttons across the top of the menu, each button two pictures
// at one place (normal, and lit while its page is shown or the mouse is over it).
#pragma once

#include <cstdint>

#include "platform/dialog/dialog.h"

struct MenuBarButton {
  const char* name;
  int32_t normalControl;
  int32_t normalPicture;
  int32_t litControl;
  int32_t litPicture;
};
constexpr int32_t kMenuBarButtonCount = 6;
enum MenuBarButtonIndex : int32_t {
  MenuButtonDebug = 0,
  MenuButtonDisk = 1,
  MenuButtonOptions = 2,
  MenuButtonRecord = 3,
  MenuButtonRun = 4,
  MenuButtonQuit = 5,
};
extern const MenuBarButton g_menuBarButtons[kMenuBarButtonCount];
constexpr int32_t kMenuBarDialog = 125;
constexpr int32_t kBannerControl = 1000;
constexpr int32_t kBannerPicture = 106;

extern int32_t g_hoverButton;  // the button under the mouse, -1 none

constexpr const char* kQuitQuestion = "Do you really want to quit Kalmo?";
constexpr const char* kQuitCaption = "Quit...";

// The bar's template (placed at the top of the main window) and its procedure.
extern const DlgTemplate g_menuBarTemplate;
intptr_t menuBarProc(DlgWindow* bar, uint32_t message, uint64_t wParam, int64_t lParam);
// Draws the banner and the twelve button pictures (text on a plain background) once.
void menuBarRegisterPictures();
