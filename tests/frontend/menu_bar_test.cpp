// The main window's menu over the headless backends: the main loop opens the menu, the bar's
// hover and clicks switch pages, Run starts the machine only with a TOS image, Quit asks when
// told to, F12 comes back to the menu, and the main window's own messages.
#include <string>

#include "frontend_test_support.h"
#include "frontend/menu_bar.h"
#include "frontend/pages.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_backend.h"
#include "platform/dialog/dialog_headless.h"

namespace {

class MenuTest : public MachineTest {
 protected:
  void SetUp() override {
    dlgResetAll();
    g_dlgHeadless = DlgHeadlessState{};
    g_currentPage = MenuPageNone;
    g_lastPage = MenuPageDiskBrowser;
    g_hoverButton = -1;
    g_bDebugMode = 0;
    bConfirmQuit = 0;
    startMachine(fixturePath("frontend_tos_fc0000.bin"));
    g_pfHeadless.messages.clear();
    emuSetState(EmuStateMenu);
    ASSERT_EQ(mainLoopTurn(), MainLoopTurn::Continue);  // the menu's entry turn opens the page
  }
  void TearDown() override {
    MachineTest::TearDown();
    g_currentPage = MenuPageNone;
    g_bDebugMode = 0;
    bConfirmQuit = 0;
    dlgResetAll();
  }

  // The centre of a button's normal picture in main-window pixels.
  static void buttonCentre(int32_t index, int32_t* x, int32_t* y) {
    DlgRect rect;
    ASSERT_TRUE(dlgControlRect(g_hwndMenuBar, g_menuBarButtons[index].normalControl, &rect));
    const DlgRect bar = dlgWindowRect(g_hwndMenuBar);
    *x = bar.left + (rect.left + rect.right) / 2;
    *y = bar.top + (rect.top + rect.bottom) / 2;
  }
  static void moveTo(int32_t x, int32_t y) { dlgPostInput(kDlgMsgMouseMove, 0, x, y); }
  // Moves over the button and clicks it, then runs one main-loop turn.
  MainLoopTurn clickButton(int32_t index) {
    int32_t x = 0, y = 0;
    buttonCentre(index, &x, &y);
    moveTo(x, y);
    dlgPostInput(kDlgMsgLButtonDown, 0, x, y);
    dlgPostInput(kDlgMsgLButtonUp, 0, x, y);
    return mainLoopTurn();
  }
  static bool lit(int32_t index) {
    const MenuBarButton& button = g_menuBarButtons[index];
    const bool litShown = dlgControlVisible(g_hwndMenuBar, button.litControl);
    EXPECT_NE(litShown, dlgControlVisible(g_hwndMenuBar, button.normalControl)) << "exactly one picture of " << index;
    return litShown;
  }
};

TEST_F(MenuTest, MenuOpensWithTheLastPageAndItsButtonLit) {
  ASSERT_NE(g_hwndMenuBar, nullptr);
  ASSERT_NE(g_hwndPage, nullptr);
  EXPECT_EQ(g_currentPage, MenuPageDiskBrowser);
  EXPECT_EQ(dlgResourceId(g_hwndPage), 105);
  EXPECT_EQ(dlgResourceId(g_hwndMenuBar), kMenuBarDialog);
  for (int32_t index = MenuButtonDisk; index < kMenuBarButtonCount; ++index) EXPECT_EQ(lit(index), index == MenuButtonDisk);
  // Without "-debug" both Debug pictures stay hidden.
  EXPECT_FALSE(dlgControlVisible(g_hwndMenuBar, g_menuBarButtons[MenuButtonDebug].normalControl));
  EXPECT_FALSE(dlgControlVisible(g_hwndMenuBar, g_menuBarButtons[MenuButtonDebug].litControl));
  // The bar and the page lie under one another and fill the client area's width.
  const DlgRect bar = dlgWindowRect(g_hwndMenuBar);
  const DlgRect page = dlgWindowRect(g_hwndPage);
  EXPECT_EQ(bar.right, 800);
  EXPECT_EQ(page.top, bar.bottom);
  EXPECT_LE(page.bottom, 600);
}

TEST_F(MenuTest, HoverLightsOnlyTheButtonUnderTheMouse) {
  struct Row {
    int32_t index;
    int32_t expectedHover;
  };
  const Row rows[] = {{MenuButtonOptions, MenuButtonOptions}, {MenuButtonRun, MenuButtonRun}, {MenuButtonQuit, MenuButtonQuit}};
  for (const Row& row : rows) {
    int32_t x = 0, y = 0;
    buttonCentre(row.index, &x, &y);
    moveTo(x, y);
    mainLoopTurn();
    EXPECT_EQ(g_hoverButton, row.expectedHover);
    for (int32_t index = MenuButtonDisk; index < kMenuBarButtonCount; ++index) {
      EXPECT_EQ(lit(index), index == row.index || index == MenuButtonDisk) << row.index << " " << index;
    }
  }
  // The banner's free part and the exact right edge of a button are on no button.
  DlgRect rect;
  dlgControlRect(g_hwndMenuBar, g_menuBarButtons[MenuButtonRun].normalControl, &rect);
  moveTo(rect.right, rect.top);
  mainLoopTurn();
  EXPECT_EQ(g_hoverButton, -1);
  moveTo(10, 10);
  mainLoopTurn();
  EXPECT_EQ(g_hoverButton, -1);
  for (int32_t index = MenuButtonOptions; index < kMenuBarButtonCount; ++index) EXPECT_FALSE(lit(index));
}

TEST_F(MenuTest, PageButtonsSwitchPagesAndKeepTheBar) {
  const DlgWindow* bar = g_hwndMenuBar;
  struct Row {
    int32_t button;
    int32_t resource;
  };
  const Row rows[] = {{MenuButtonOptions, 134}, {MenuButtonRecord, 143}, {MenuButtonDisk, 105}};
  for (const Row& row : rows) {
    clickButton(row.button);
    EXPECT_EQ(g_currentPage, row.button);
    EXPECT_EQ(g_lastPage, row.button);
    EXPECT_EQ(dlgResourceId(g_hwndPage), row.resource);
    EXPECT_EQ(g_hwndMenuBar, bar);
    EXPECT_TRUE(lit(row.button));
    EXPECT_EQ(g_hoverButton, row.button);
    EXPECT_EQ(dlgAllDialogs().size(), 2u);
  }
  // The button of the page shown does not make the page again.
  const DlgWindow* page = g_hwndPage;
  clickButton(MenuButtonDisk);
  EXPECT_EQ(g_hwndPage, page);
  // Where Debug would be, without "-debug", nothing happens.
  int32_t x = 0, y = 0;
  buttonCentre(MenuButtonDebug, &x, &y);
  moveTo(x, y);
  dlgPostInput(kDlgMsgLButtonDown, 0, x, y);
  dlgPostInput(kDlgMsgLButtonUp, 0, x, y);
  mainLoopTurn();
  EXPECT_EQ(g_currentPage, MenuPageDiskBrowser);
  EXPECT_EQ(g_hoverButton, -1);
}

TEST_F(MenuTest, DebugButtonWithDebugMode) {
  showMenuPage(MenuPageNone);
  g_bDebugMode = 1;
  showMenuPage(MenuPageOptions);
  EXPECT_TRUE(dlgControlVisible(g_hwndMenuBar, g_menuBarButtons[MenuButtonDebug].normalControl));
  clickButton(MenuButtonDebug);
  EXPECT_EQ(g_currentPage, MenuPageDebugger);
  EXPECT_EQ(dlgResourceId(g_hwndPage), 135);
  EXPECT_TRUE(lit(MenuButtonDebug));
}

TEST_F(MenuTest, RunStartsTheMachineAndF12ComesBack) {
  clickButton(MenuButtonRun);
  EXPECT_EQ(g_emuState, EmuStateRunning);
  EXPECT_EQ(g_currentPage, MenuPageNone);
  EXPECT_EQ(g_hwndMenuBar, nullptr);
  EXPECT_EQ(g_hwndPage, nullptr);
  EXPECT_EQ(g_hoverButton, -1);
  EXPECT_TRUE(dlgAllDialogs().empty());
  EXPECT_TRUE(g_pfHeadless.messages.empty());
  mainLoopTurn();  // one emulated frame
  setHostKey(kHostKeyF12, true);
  pollKeys();  // the frame end polls the keys; here the poll comes first
  mainLoopTurn();
  setHostKey(kHostKeyF12, false);
  pollKeys();
  EXPECT_EQ(g_emuState, EmuStateMenu);
  mainLoopTurn();
  ASSERT_NE(g_hwndPage, nullptr);
  EXPECT_EQ(g_currentPage, MenuPageDiskBrowser);
}

// A pointer resting over a button when the bar appears (the menu reopened by F12, a box just
// closed) sends no mouse move first: the click alone must act on the button under it.
TEST_F(MenuTest, ClickWithoutAMoveActsOnTheButtonUnderIt) {
  int32_t x = 0, y = 0;
  buttonCentre(MenuButtonOptions, &x, &y);
  dlgPostInput(kDlgMsgLButtonDown, 0, x, y);
  dlgPostInput(kDlgMsgLButtonUp, 0, x, y);
  mainLoopTurn();
  EXPECT_EQ(g_currentPage, MenuPageOptions);
  // Quit answered No leaves the pointer on Quit; a second click there asks again.
  bConfirmQuit = 1;
  g_pfHeadless.messageAnswers = {kPfAnswerNo, kPfAnswerNo};
  clickButton(MenuButtonQuit);
  buttonCentre(MenuButtonQuit, &x, &y);
  dlgPostInput(kDlgMsgLButtonDown, 0, x, y);
  dlgPostInput(kDlgMsgLButtonUp, 0, x, y);
  mainLoopTurn();
  EXPECT_EQ(g_pfHeadless.messages.size(), 2u);
  // Run: the menu closes and the machine runs.
  buttonCentre(MenuButtonRun, &x, &y);
  dlgPostInput(kDlgMsgLButtonDown, 0, x, y);
  dlgPostInput(kDlgMsgLButtonUp, 0, x, y);
  mainLoopTurn();
  EXPECT_EQ(g_emuState, EmuStateRunning);
  EXPECT_EQ(g_hwndMenuBar, nullptr);
}

TEST_F(MenuTest, RunWithoutTosIsRefusedAndTheMenuStays) {
  g_bTosLoaded = 0;
  const DlgWindow* page = g_hwndPage;
  clickButton(MenuButtonRun);
  EXPECT_EQ(g_emuState, EmuStateMenu);
  EXPECT_EQ(g_hwndPage, page);
  ASSERT_EQ(g_pfHeadless.messages.size(), 1u);
  EXPECT_EQ(g_pfHeadless.messages[0].text, kNoTosText);
  EXPECT_EQ(g_pfHeadless.messages[0].caption, "Can't run...");
  EXPECT_EQ(g_pfHeadless.messages[0].flags, kPfMessageOk | kPfMessageIconExclamation);
  g_bTosLoaded = 1;
}

TEST_F(MenuTest, QuitAsksOnlyWhenConfirmationIsOn) {
  struct Row {
    int32_t confirm;
    int32_t answer;
    bool quits;
    size_t questions;
  };
  const Row rows[] = {{0, kPfAnswerNo, true, 0}, {1, kPfAnswerNo, false, 1}, {1, kPfAnswerYes, true, 1}};
  for (const Row& row : rows) {
    bConfirmQuit = row.confirm;
    g_pfHeadless.messages.clear();
    g_pfHeadless.messageAnswers = {row.answer};
    const MainLoopTurn first = clickButton(MenuButtonQuit);
    // The quit request posted by the click is taken by the same pump or the next one.
    const bool quit = first == MainLoopTurn::Quit || mainLoopTurn() == MainLoopTurn::Quit;
    EXPECT_EQ(quit, row.quits) << row.confirm << " " << row.answer;
    ASSERT_EQ(g_pfHeadless.messages.size(), row.questions);
    if (row.questions != 0) {
      EXPECT_EQ(g_pfHeadless.messages[0].text, kQuitQuestion);
      EXPECT_EQ(g_pfHeadless.messages[0].caption, kQuitCaption);
      EXPECT_EQ(g_pfHeadless.messages[0].flags, kPfMessageYesNo | kPfMessageIconQuestion);
    }
    // After the box, no button is lit by hover.
    EXPECT_EQ(g_hoverButton, -1);
    EXPECT_FALSE(lit(MenuButtonQuit));
  }
}

// Records what reaches a page's procedure.
std::vector<uint32_t> g_pageMessages;
intptr_t recordingPageProc(DlgWindow*, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (message == kDialogMessageCopy) {
    g_pageMessages.push_back(0xDEAD0000u | reinterpret_cast<const DlgMessage*>(lParam)->message);
  } else if (message == kDlgMsgKeyDown || message == kDlgMsgKeyUp) {
    g_pageMessages.push_back(message | static_cast<uint32_t>(wParam << 16));
  }
  (void)lParam;
  return 0;
}

TEST_F(MenuTest, MainWindowMessages) {
  // Keys while a page is shown reach it as copies; keys with no dialog reach the page through
  // the main window; Alt combinations are swallowed and the close box quits without a question.
  g_pageMessages.clear();
  const DlgTemplate pageTemplate = *g_menuPages[MenuPageDiskBrowser].dialogTemplate;
  dlgDestroy(g_hwndPage);
  g_hwndPage = dlgCreate(pageTemplate, g_hwndMain, recordingPageProc, 0);
  dlgPostInput(kDlgMsgKeyDown, 0x1E, 0, 0);
  dlgPostInput(kDlgMsgKeyUp, 0x1E, 0, 0);
  EXPECT_FALSE(pumpMessages());
  EXPECT_EQ(g_pageMessages, (std::vector<uint32_t>{0xDEAD0000u | kDlgMsgKeyDown, 0xDEAD0000u | kDlgMsgKeyUp}));
  g_pageMessages.clear();
  EXPECT_EQ(mainWndProc(kDlgMsgKeyDown, 0x1F, 0), 0);
  EXPECT_EQ(g_pageMessages, (std::vector<uint32_t>{kDlgMsgKeyDown | (0x1Fu << 16)}));
  EXPECT_EQ(mainWndProc(kDlgMsgEraseBackground, 0, 0), 1);
  bConfirmQuit = 1;
  EXPECT_EQ(mainWndProc(kDlgMsgSysKeyDown, 0x3E, 0), 0);
  EXPECT_FALSE(pumpMessages());
  dlgPostInput(kDlgMsgClose, 0, 0, 0);
  EXPECT_TRUE(pumpMessages());
  EXPECT_TRUE(g_pfHeadless.messages.empty());
}

TEST_F(MenuTest, PumpResetsALostDeviceOnlyWhenItCanBeReset) {
  struct Row {
    PfResult level;
    uint32_t resets;
  };
  const Row rows[] = {{kPfOk, 0}, {kPfDeviceLost, 0}, {kPfDeviceNotReset, 1}};
  for (const Row& row : rows) {
    g_pfHeadless.cooperativeLevel = row.level;
    const uint32_t before = g_pfHeadless.resets;
    EXPECT_FALSE(pumpMessages());
    EXPECT_EQ(g_pfHeadless.resets - before, row.resets) << row.level;
  }
  g_pfHeadless.cooperativeLevel = kPfOk;
}

}  // namespace
