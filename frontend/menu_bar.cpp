// The menu bar's pictures, template and procedure.
#include "frontend/menu_bar.h"

#include "frontend/config.h"
#include "frontend/emu_state.h"
#include "frontend/main_window.h"
#include "frontend/rom_list.h"
#include "frontend/startup.h"
#include "platform/window.h"

int32_t g_hoverButton = -1;

const MenuBarButton g_menuBarButtons[kMenuBarButtonCount] = {
    {"Debug", 1038, 141, 1039, 140},   {"Disk Menu", 1031, 126, 1030, 111}, {"Options", 1033, 128, 1032, 117},
    {"Record", 1041, 145, 1042, 144},  {"Run", 1035, 129, 1034, 118},       {"Quit", 1036, 130, 1037, 124},
};

namespace {

// Picture sizes in pixels, per button.
constexpr int32_t kButtonWidth[kMenuBarButtonCount] = {83, 133, 98, 92, 49, 51};
constexpr int32_t kButtonHeight[kMenuBarButtonCount] = {28, 25, 28, 25, 25, 28};
constexpr uint32_t kNormalBackground = 0x202050;
constexpr uint32_t kNormalBorder = 0x6060A0;
constexpr uint32_t kLitBackground = 0x5050B0;
constexpr uint32_t kLitBorder = 0xFFFFFF;
constexpr uint32_t kLitText = 0xFFFFFF;

// The banner lies under the buttons; the buttons sit in a row at its right, the normal picture
// created first so that both share one place. Picture numbers stand in the text field.
constexpr DlgControlTemplate kMenuBarControls[] = {
    {DlgPictureStatic, kBannerControl, "106", 0, 0, 0, 0, 0},
    {DlgPictureStatic, 1038, "141", kDlgStyleHidden, 158, 11, 0, 0},
    {DlgPictureStatic, 1039, "140", kDlgStyleHidden, 158, 11, 0, 0},
    {DlgPictureStatic, 1031, "126", 0, 220, 11, 0, 0},
    {DlgPictureStatic, 1030, "111", kDlgStyleHidden, 220, 11, 0, 0},
    {DlgPictureStatic, 1033, "128", 0, 316, 11, 0, 0},
    {DlgPictureStatic, 1032, "117", kDlgStyleHidden, 316, 11, 0, 0},
    {DlgPictureStatic, 1041, "145", 0, 388, 11, 0, 0},
    {DlgPictureStatic, 1042, "144", kDlgStyleHidden, 388, 11, 0, 0},
    {DlgPictureStatic, 1035, "129", 0, 456, 11, 0, 0},
    {DlgPictureStatic, 1034, "118", kDlgStyleHidden, 456, 11, 0, 0},
    {DlgPictureStatic, 1036, "130", 0, 496, 11, 0, 0},
    {DlgPictureStatic, 1037, "124", kDlgStyleHidden, 496, 11, 0, 0},
};

int32_t firstButton() { return g_bDebugMode != 0 ? MenuButtonDebug : MenuButtonDisk; }

// Exactly one picture of a button shows: the lit one for the shown page or the hovered button.
void setButtonPictures(DlgWindow* bar, int32_t index) {
  const MenuBarButton& button = g_menuBarButtons[index];
  const bool lit = index == g_currentPage || index == g_hoverButton;
  dlgShowControl(bar, button.litControl, lit);
  dlgShowControl(bar, button.normalControl, !lit);
}

void setAllPictures(DlgWindow* bar) {
  if (g_bDebugMode == 0) {
    dlgShowControl(bar, g_menuBarButtons[MenuButtonDebug].normalControl, false);
    dlgShowControl(bar, g_menuBarButtons[MenuButtonDebug].litControl, false);
  }
  for (int32_t index = firstButton(); index < kMenuBarButtonCount; ++index) setButtonPictures(bar, index);
}

// The mouse position is in the bar's client coordinates: x the low word, y the high word.
void updateHover(DlgWindow* bar, int64_t position) {
  const int32_t x = static_cast<int32_t>(position & 0xFFFF);
  const int32_t y = static_cast<int32_t>((position >> 16) & 0xFFFF);
  g_hoverButton = -1;
  for (int32_t index = firstButton(); index < kMenuBarButtonCount; ++index) {
    DlgRect rect;
    if (dlgControlRect(bar, g_menuBarButtons[index].normalControl, &rect) && x >= rect.left && x < rect.right &&
        y >= rect.top && y < rect.bottom) {
      g_hoverButton = index;
    }
    setButtonPictures(bar, index);
  }
}

// The click acts on the button under its own position: a bar shown under a resting pointer
// (F12 back to the menu, a message box closed) gets no mouse move before the click.
void clickButton(DlgWindow* bar, DlgMessage* message) {
  updateHover(bar, message->lParam);
  const int32_t button = g_hoverButton;
  if (button >= firstButton() && button <= MenuButtonRecord) {
    g_lastPage = button;
    showMenuPage(button);
    updateHover(bar, message->lParam);
  } else if (button == MenuButtonRun) {
    if (g_bTosLoaded != 0) {
      g_hoverButton = -1;
      showMenuPage(MenuPageNone);
      emuSetState(EmuStateRunning);
    } else {
      pfMessageBox(g_hwndMain, kNoTosText, kCantRunCaption, kPfMessageOk | kPfMessageIconExclamation);
    }
  } else if (button == MenuButtonQuit) {
    if (bConfirmQuit == 0 ||
        pfMessageBox(g_hwndMain, kQuitQuestion, kQuitCaption, kPfMessageYesNo | kPfMessageIconQuestion) == kPfAnswerYes) {
      dlgPostInput(kDlgMsgQuit, 0, 0, 0);
    }
    // The box took the mouse: the hover starts again from a point that lies on no button.
    message->lParam = 0;
    updateHover(bar, message->lParam);
  } else {
    updateHover(bar, message->lParam);
  }
}

}  // namespace

const DlgTemplate g_menuBarTemplate = {kMenuBarDialog, 0, 0, 533, 39, kMenuBarControls,
                                       sizeof kMenuBarControls / sizeof kMenuBarControls[0]};

void menuBarRegisterPictures() {
  dlgRegisterPicture(kBannerPicture, {800, 64, 0x101030, 0x101030, kDlgTextColour, "KALMO  Atari ST/STE", 16});
  for (int32_t index = 0; index < kMenuBarButtonCount; ++index) {
    const MenuBarButton& button = g_menuBarButtons[index];
    dlgRegisterPicture(button.normalPicture, {kButtonWidth[index], kButtonHeight[index], kNormalBackground, kNormalBorder,
                                              kDlgTextColour, button.name});
    dlgRegisterPicture(button.litPicture,
                       {kButtonWidth[index], kButtonHeight[index], kLitBackground, kLitBorder, kLitText, button.name});
  }
}

intptr_t menuBarProc(DlgWindow* bar, uint32_t message, uint64_t, int64_t lParam) {
  if (message == kDlgMsgInitDialog) {
    setAllPictures(bar);
  } else if (message == kDialogMessageCopy) {
    DlgMessage* copied = reinterpret_cast<DlgMessage*>(lParam);
    if (copied->message == kDlgMsgLButtonUp) {
      clickButton(bar, copied);
    } else if (copied->message == kDlgMsgMouseMove) {
      updateHover(bar, copied->lParam);
    }
  }
  return 0;
}
