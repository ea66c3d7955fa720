// The dialog layer over its headless backend: routing and the mouse-transparency rule, the
// control behaviour of the dialog manager, the order of list-view, tree-view and up-down
// notifications, destruction from inside a procedure, and modal loops opened inside one.
#include <gtest/gtest.h>

#include <csignal>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_backend.h"
#include "platform/dialog/dialog_headless.h"
#include "platform/headless.h"
#include "platform/window.h"

namespace {

struct Event {
  uint32_t message;
  int32_t id;
  int32_t code;
  int32_t a;  // item or node
  int32_t b;  // old state / old node / delta
  int32_t c;  // new state
};
std::vector<Event> g_events;
std::vector<std::string> g_childrenAtExpanding;
intptr_t (*g_onCommand)(DlgWindow*, int32_t id) = nullptr;
intptr_t g_upDownAnswer = 0;

// The notifications among the recorded messages, in order.
std::vector<Event> notifications() {
  std::vector<Event> out;
  for (const Event& event : g_events) {
    if (event.message == kDlgMsgNotify) out.push_back(event);
  }
  return out;
}

constexpr int32_t kButton = 10, kCheck = 11, kRadioA = 12, kRadioB = 13, kRadioC = 14, kPlainStatic = 15,
                  kNotifyStatic = 16, kEdit = 17, kListView = 18, kTree = 19, kUpDown = 20, kDropDown = 21, kPicture = 22;

intptr_t recordingProc(DlgWindow* dialog, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (message == kDlgMsgCommand) {
    g_events.push_back({message, static_cast<int32_t>(wParam & 0xFFFF), static_cast<int32_t>(wParam >> 16), 0, 0, 0});
    if (g_onCommand != nullptr) return g_onCommand(dialog, static_cast<int32_t>(wParam & 0xFFFF));
  } else if (message == kDlgMsgNotify) {
    const DlgNotifyHeader* header = reinterpret_cast<const DlgNotifyHeader*>(lParam);
    Event event{message, header->id, header->code, 0, 0, 0};
    if (header->code == kDlgListViewItemChanged) {
      const auto* change = reinterpret_cast<const DlgListViewChange*>(header);
      event.a = change->item;
      event.b = static_cast<int32_t>(change->oldState);
      event.c = static_cast<int32_t>(change->newState);
    } else if (header->code == kDlgTreeViewItemExpanding) {
      const auto* notify = reinterpret_cast<const DlgTreeViewNotify*>(header);
      event.a = notify->node;
      event.b = dlgTreeChildCount(dialog, header->id, notify->node);
      // Lazy expansion: the children are made now, in an unsorted order.
      if (notify->action == kDlgTreeExpand && event.b == 0) {
        for (const char* name : {"zeta", "alpha", "mid"}) dlgTreeAdd(dialog, header->id, notify->node, name, 0, false, 0);
      }
    } else if (header->code == kDlgTreeViewSelectionChanged) {
      const auto* notify = reinterpret_cast<const DlgTreeViewNotify*>(header);
      event.a = notify->node;
      event.b = notify->oldNode;
    } else if (header->code == kDlgUpDownDeltaPosition) {
      const auto* notify = reinterpret_cast<const DlgUpDownNotify*>(header);
      event.a = notify->position;
      event.b = notify->delta;
      g_events.push_back(event);
      return g_upDownAnswer;
    } else if (header->code == kDlgListViewGetDisplayInfo) {
      auto* info = reinterpret_cast<DlgListViewDisplayInfo*>(const_cast<DlgNotifyHeader*>(header));
      const std::string text = "row" + std::to_string(info->itemParam) + "." + std::to_string(info->subItem) +
                               std::string(400, 'x');  // longer than any buffer: must be cut
      snprintf(info->text, static_cast<size_t>(info->textMax), "%s", text.c_str());
      return 0;
    }
    g_events.push_back(event);
  } else if (message == kDlgMsgMouseMove || message == kDlgMsgLButtonUp || message == kDlgMsgLButtonDown ||
             message == kDlgMsgDestroy) {
    g_events.push_back({message, 0, 0, static_cast<int32_t>(lParam & 0xFFFF), static_cast<int32_t>((lParam >> 16) & 0xFFFF), 0});
  }
  return 0;
}

// Dialog units chosen so that the pixel rectangles are easy to aim at.
constexpr DlgControlTemplate kControls[] = {
    {DlgPushButton, kButton, "Go", 0, 8, 8, 40, 16},
    {DlgCheckBox, kCheck, "Tick", 0, 8, 32, 40, 10},
    {DlgRadioButton, kRadioA, "A", kDlgStyleGroup, 8, 48, 40, 10},
    {DlgRadioButton, kRadioB, "B", 0, 8, 64, 40, 10},
    {DlgRadioButton, kRadioC, "C", kDlgStyleGroup, 8, 80, 40, 10},
    {DlgStaticText, kPlainStatic, "plain", 0, 80, 8, 40, 16},
    {DlgStaticText, kNotifyStatic, "notify", kDlgStyleNotify, 80, 32, 40, 16},
    {DlgEdit, kEdit, "", kDlgStyleUpperCase, 80, 56, 60, 12},
    {DlgListView, kListView, "", 0, 160, 8, 120, 100},
    {DlgTreeView, kTree, "", kDlgStyleSorted, 300, 8, 120, 100},
    {DlgUpDown, kUpDown, "", 0, 8, 100, 10, 16},
    {DlgDropDownList, kDropDown, "", 0, 80, 80, 60, 12},
    {DlgPictureStatic, kPicture, "900", 0, 80, 100, 0, 0},
};
constexpr DlgTemplate kTemplate = {200, 0, 0, 532, 331, kControls, sizeof kControls / sizeof kControls[0]};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pfHeadlessReset();
    dlgResetAll();
    g_dlgHeadless = DlgHeadlessState{};
    g_events.clear();
    g_childrenAtExpanding.clear();
    g_onCommand = nullptr;
    g_upDownAnswer = 0;
    dlgRegisterPicture(900, {20, 10, 0, 0, 0, "p"});
    dialog = dlgCreate(kTemplate, nullptr, recordingProc, 0);
    ASSERT_NE(dialog, nullptr);
    g_events.clear();
  }
  void TearDown() override { dlgResetAll(); }

  // The centre of a control in window pixels.
  void centre(int32_t id, int32_t* x, int32_t* y, DlgWindow* of = nullptr) const {
    DlgWindow* target = of != nullptr ? of : dialog;
    DlgRect rect;
    ASSERT_TRUE(dlgControlRect(target, id, &rect));
    const DlgRect window = dlgWindowRect(target);
    *x = window.left + (rect.left + rect.right) / 2;
    *y = window.top + (rect.top + rect.bottom) / 2;
  }
  // Posts a click and lets the dialog manager and the procedure have every message.
  void click(int32_t x, int32_t y) {
    dlgPostInput(kDlgMsgLButtonDown, 0, x, y);
    dlgPostInput(kDlgMsgLButtonUp, 0, x, y);
    pump();
  }
  void clickControl(int32_t id) {
    int32_t x = 0, y = 0;
    centre(id, &x, &y);
    click(x, y);
  }
  static void pump() {
    DlgMessage message;
    while (dlgPeekMessage(&message)) {
      for (DlgWindow* target : {message.dialog}) {
        if (target != nullptr && dlgIsDialogMessage(target, &message) && dlgAlive(target)) {
          dlgSend(target, message.message, message.wParam, message.lParam);
        }
      }
    }
  }
  DlgWindow* dialog = nullptr;
};

TEST_F(DialogTest, MouseGoesThroughStaticsWithoutNotifyToTheDialog) {
  struct Row {
    int32_t id;
    int32_t expectedControl;  // 0: the dialog itself
  };
  const Row rows[] = {{kPlainStatic, 0}, {kPicture, 0}, {kNotifyStatic, kNotifyStatic}, {kButton, kButton}};
  for (const Row& row : rows) {
    int32_t x = 0, y = 0;
    centre(row.id, &x, &y);
    dlgPostInput(kDlgMsgMouseMove, 0, x, y);
    DlgMessage message;
    ASSERT_TRUE(dlgPeekMessage(&message));
    EXPECT_EQ(message.dialog, dialog) << row.id;
    EXPECT_EQ(message.control, row.expectedControl) << row.id;
    DlgRect rect;
    dlgControlRect(dialog, row.id, &rect);
    // The point is in the target's client coordinates.
    const int32_t localX = row.expectedControl == 0 ? x : x - rect.left;
    const int32_t localY = row.expectedControl == 0 ? y : y - rect.top;
    EXPECT_EQ(message.lParam, localX | (localY << 16)) << row.id;
  }
  // A notifying static reports its click; a plain one does not.
  clickControl(kPlainStatic);
  clickControl(kNotifyStatic);
  ASSERT_EQ(g_events.size(), 5u);  // down, up (plain: the dialog's), command, down, up
  EXPECT_EQ(g_events[2].message, kDlgMsgCommand);
  EXPECT_EQ(g_events[2].id, kNotifyStatic);
  // A hidden control takes no mouse: the point falls to the dialog.
  dlgShowControl(dialog, kButton, false);
  int32_t x = 0, y = 0;
  centre(kButton, &x, &y);
  dlgPostInput(kDlgMsgMouseMove, 0, x, y);
  DlgMessage message;
  ASSERT_TRUE(dlgPeekMessage(&message));
  EXPECT_EQ(message.control, 0);
  // Outside every dialog: the main window.
  dlgPostInput(kDlgMsgMouseMove, 0, 900, 700);
  ASSERT_TRUE(dlgPeekMessage(&message));
  EXPECT_EQ(message.dialog, nullptr);
}

TEST_F(DialogTest, ButtonsCheckBoxesAndRadioGroups) {
  clickControl(kButton);
  clickControl(kCheck);
  EXPECT_TRUE(dlgGetCheck(dialog, kCheck));
  clickControl(kCheck);
  EXPECT_FALSE(dlgGetCheck(dialog, kCheck));
  dlgSetCheck(dialog, kRadioC, true);
  clickControl(kRadioA);
  clickControl(kRadioB);
  EXPECT_FALSE(dlgGetCheck(dialog, kRadioA));
  EXPECT_TRUE(dlgGetCheck(dialog, kRadioB));
  EXPECT_TRUE(dlgGetCheck(dialog, kRadioC)) << "C starts a group of its own";
  std::vector<int32_t> commands;
  for (const Event& event : g_events) {
    if (event.message == kDlgMsgCommand) {
      commands.push_back(event.id);
      EXPECT_EQ(event.code, static_cast<int32_t>(kDlgButtonClicked));
    }
  }
  EXPECT_EQ(commands, (std::vector<int32_t>{kButton, kCheck, kCheck, kRadioA, kRadioB}));
  // Pressed on the button, released elsewhere: no click.
  g_events.clear();
  int32_t x = 0, y = 0;
  centre(kButton, &x, &y);
  dlgPostInput(kDlgMsgLButtonDown, 0, x, y);
  dlgPostInput(kDlgMsgLButtonUp, 0, x + 200, y + 200);
  pump();
  for (const Event& event : g_events) EXPECT_NE(event.message, kDlgMsgCommand);
}

TEST_F(DialogTest, EditTakesCharactersInUpperCaseAndCutsCopies) {
  clickControl(kEdit);
  for (char c : std::string("a1b")) dlgPostInput(kDlgMsgChar, static_cast<uint8_t>(c), 0, 0);
  dlgPostInput(kDlgMsgChar, 8, 0, 0);
  dlgPostInput(kDlgMsgChar, 'z', 0, 0);
  pump();
  char text[3];
  EXPECT_EQ(dlgGetText(dialog, kEdit, text, sizeof text), 2);
  EXPECT_STREQ(text, "A1");
  char whole[16];
  dlgGetText(dialog, kEdit, whole, sizeof whole);
  EXPECT_STREQ(whole, "A1Z");
  dlgSetText(dialog, kEdit, "fc0000");
  dlgGetText(dialog, kEdit, whole, sizeof whole);
  EXPECT_STREQ(whole, "FC0000");
}

TEST_F(DialogTest, ListViewReportsDeselectBeforeSelectAndAsksForText) {
  for (int64_t row = 0; row < 3; ++row) dlgListViewAdd(dialog, kListView, nullptr, row * 10);
  dlgListViewSelect(dialog, kListView, 1);
  dlgListViewSelect(dialog, kListView, 2);
  dlgListViewSelect(dialog, kListView, 2);  // no change: nothing reported
  dlgListViewSelect(dialog, kListView, -1);
  struct Expected {
    int32_t item, oldState, newState;
  };
  const Expected expected[] = {{1, 0, 2}, {1, 2, 0}, {2, 0, 2}, {2, 2, 0}};
  ASSERT_EQ(g_events.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g_events[i].code, kDlgListViewItemChanged);
    EXPECT_EQ(g_events[i].a, expected[i].item) << i;
    EXPECT_EQ(g_events[i].b, expected[i].oldState) << i;
    EXPECT_EQ(g_events[i].c, expected[i].newState) << i;
  }
  // A click on the second row selects it; the text comes from the procedure, cut to the buffer.
  g_events.clear();
  DlgRect rect;
  dlgControlRect(dialog, kListView, &rect);
  click(rect.left + 10, rect.top + kDlgHeaderHeight + kDlgRowHeight + 3);
  EXPECT_EQ(dlgListViewSelection(dialog, kListView), 1);
  const std::vector<Event> clicked = notifications();
  ASSERT_EQ(clicked.size(), 2u);
  EXPECT_EQ(clicked[0].code, kDlgListViewItemChanged);
  EXPECT_EQ(clicked[0].a, 1);
  EXPECT_EQ(clicked[1].code, kDlgNotifyClick);
  char cell[16];
  EXPECT_EQ(dlgListViewCellText(dialog, kListView, 2, 1, cell, sizeof cell), 15);
  EXPECT_EQ(std::string(cell).substr(0, 7), "row20.1");
  // Sorting by a descending key keeps the selection on its row.
  dlgListViewSort(dialog, kListView, [](int64_t a, int64_t b, int64_t) { return static_cast<int32_t>(b - a); }, 0);
  EXPECT_EQ(dlgListViewItemParam(dialog, kListView, 0), 20);
  EXPECT_EQ(dlgListViewItemParam(dialog, kListView, dlgListViewSelection(dialog, kListView)), 10);
}

TEST_F(DialogTest, TreeViewAsksBeforeChildrenExistAndSortsThem) {
  const int32_t root = dlgTreeAdd(dialog, kTree, -1, "root", 0, true, 77);
  DlgRect rect;
  dlgControlRect(dialog, kTree, &rect);
  // A click on the expand button of the first line expands without selecting.
  click(rect.left + 4, rect.top + 4);
  const std::vector<Event> expanding = notifications();
  ASSERT_EQ(expanding.size(), 1u);
  EXPECT_EQ(expanding[0].code, kDlgTreeViewItemExpanding);
  EXPECT_EQ(expanding[0].a, root);
  EXPECT_EQ(expanding[0].b, 0) << "no child exists when the expansion is announced";
  EXPECT_TRUE(dlgTreeExpanded(dialog, kTree, root));
  std::vector<std::string> names;
  for (int32_t i = 0; i < dlgTreeChildCount(dialog, kTree, root); ++i) {
    char text[16];
    dlgTreeText(dialog, kTree, dlgTreeChild(dialog, kTree, root, i), text, sizeof text);
    names.emplace_back(text);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "mid", "zeta"}));
  // A click on the second line's text selects "alpha".
  g_events.clear();
  click(rect.left + 60, rect.top + kDlgRowHeight + 4);
  const std::vector<Event> selected = notifications();
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0].code, kDlgTreeViewSelectionChanged);
  EXPECT_EQ(selected[0].a, dlgTreeChild(dialog, kTree, root, 0));
  EXPECT_EQ(selected[0].b, -1);
  // Collapse, then removing the children keeps the selection on a living node.
  dlgTreeExpand(dialog, kTree, root, false);
  dlgTreeRemoveChildren(dialog, kTree, root);
  EXPECT_EQ(dlgTreeSelection(dialog, kTree), root);
  EXPECT_EQ(dlgTreeChildCount(dialog, kTree, root), 0);
  EXPECT_EQ(dlgTreeAdd(dialog, kTree, 99, "orphan", 0, false, 0), -1);
}

TEST_F(DialogTest, UpDownReportsItsDeltaAndMayBeRefused) {
  dlgUpDownSetRange(dialog, kUpDown, 0, 3);
  dlgUpDownSetPosition(dialog, kUpDown, 2);
  DlgRect rect;
  dlgControlRect(dialog, kUpDown, &rect);
  click(rect.left + 2, rect.top + 1);  // upper arrow
  EXPECT_EQ(dlgUpDownPosition(dialog, kUpDown), 3);
  click(rect.left + 2, rect.top + 1);  // at the top already: stays
  EXPECT_EQ(dlgUpDownPosition(dialog, kUpDown), 3);
  g_upDownAnswer = 1;
  click(rect.left + 2, rect.bottom - 2);  // lower arrow, refused
  EXPECT_EQ(dlgUpDownPosition(dialog, kUpDown), 3);
  const std::vector<Event> steps = notifications();
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].a, 2);
  EXPECT_EQ(steps[0].b, 1);
  EXPECT_EQ(steps[2].a, 3);
  EXPECT_EQ(steps[2].b, -1);
}

TEST_F(DialogTest, DropDownListOpensThenSelects) {
  for (const char* name : {"one", "two", "three"}) dlgListAdd(dialog, kDropDown, name);
  DlgRect rect;
  dlgControlRect(dialog, kDropDown, &rect);
  click(rect.left + 5, rect.top + 3);                            // opens
  click(rect.left + 5, rect.bottom + 2 * kDlgRowHeight + 3);     // third item
  EXPECT_EQ(dlgListSelection(dialog, kDropDown), 2);
  ASSERT_EQ(g_events.size(), 1u + 4u);  // the command among the four button messages
  int32_t commands = 0;
  for (const Event& event : g_events) {
    if (event.message == kDlgMsgCommand) {
      ++commands;
      EXPECT_EQ(event.code, static_cast<int32_t>(kDlgSelectionChanged));
    }
  }
  EXPECT_EQ(commands, 1);
}

// A procedure that destroys its own dialog while handling a click, then still reads it.
TEST_F(DialogTest, DestroyFromInsideItsOwnProcedureIsDeferred) {
  g_onCommand = [](DlgWindow* self, int32_t id) -> intptr_t {
    if (id != kButton) return 0;
    dlgDestroy(self);
    EXPECT_FALSE(dlgAlive(self));
    // Still callable: a destroyed dialog answers nothing and changes nothing.
    EXPECT_EQ(dlgSend(self, kDlgMsgCommand, 0, 0), 0);
    dlgSetText(self, kEdit, "x");
    return 0;
  };
  int32_t x = 0, y = 0;
  centre(kButton, &x, &y);
  dlgPostInput(kDlgMsgLButtonDown, 0, x, y);
  dlgPostInput(kDlgMsgLButtonUp, 0, x, y);
  dlgPostInput(kDlgMsgMouseMove, 0, x, y);  // queued for the dialog: dropped with it
  pump();
  EXPECT_FALSE(dlgAlive(dialog));
  EXPECT_TRUE(dlgAllDialogs().empty());
  ASSERT_GE(g_events.size(), 1u);
  EXPECT_EQ(g_events.back().message, kDlgMsgDestroy);
  DlgMessage message;
  EXPECT_FALSE(dlgPeekMessage(&message));
}

// Message boxes and modal dialogs open their own loops inside a procedure.
constexpr DlgControlTemplate kModalControls[] = {{DlgPushButton, 1, "OK", 0, 10, 10, 40, 14}};
constexpr DlgTemplate kModalTemplate = {300, 100, 100, 120, 60, kModalControls, 1};
intptr_t g_modalResult = 0;
int32_t g_modalDepthInside = 0;

intptr_t modalProc(DlgWindow* modal, uint32_t message, uint64_t wParam, int64_t) {
  if (message == kDlgMsgCommand && (wParam & 0xFFFF) == 1) dlgEndDialog(modal, 42);
  return 0;
}

TEST_F(DialogTest, ModalLoopsAndMessageBoxesRunInsideAProcedure) {
  g_pfHeadless.messageAnswers = {kPfAnswerNo};
  g_onCommand = [](DlgWindow* self, int32_t id) -> intptr_t {
    if (id != kButton) return 0;
    EXPECT_EQ(pfMessageBox(nullptr, "Sure?", "Question", kPfMessageYesNo | kPfMessageIconQuestion), kPfAnswerNo);
    g_modalResult = dlgModal(kModalTemplate, self, modalProc, 0);
    return 0;
  };
  // The modal box is clicked by real input through its own loop; a click on the outer dialog
  // meanwhile is held off.
  g_dlgHeadless.onModal = [this](DlgWindow* modal) {
    g_modalDepthInside = dlgModalDepth();
    int32_t x = 0, y = 0;
    centre(kCheck, &x, &y);
    dlgPostInput(kDlgMsgLButtonDown, 0, x, y);
    dlgPostInput(kDlgMsgLButtonUp, 0, x, y);
    centre(1, &x, &y, modal);
    dlgPostInput(kDlgMsgLButtonDown, 0, x, y);
    dlgPostInput(kDlgMsgLButtonUp, 0, x, y);
  };
  clickControl(kButton);
  EXPECT_EQ(g_modalResult, 42);
  EXPECT_EQ(g_modalDepthInside, 1);
  EXPECT_EQ(dlgModalDepth(), 0);
  EXPECT_FALSE(dlgGetCheck(dialog, kCheck)) << "the owner took no input while the box was up";
  ASSERT_EQ(g_pfHeadless.messages.size(), 1u);
  EXPECT_EQ(g_pfHeadless.messages[0].caption, "Question");
  EXPECT_EQ(dlgAllDialogs().size(), 1u);
  EXPECT_GT(g_dlgHeadless.framesDrawn, 0u);
  // The outer dialog works on after the loop.
  clickControl(kCheck);
  EXPECT_TRUE(dlgGetCheck(dialog, kCheck));
}

TEST_F(DialogTest, QuitRequestEndsAModalLoopAndStaysQueued) {
  g_dlgHeadless.onModal = [](DlgWindow*) { dlgPostInput(kDlgMsgQuit, 0, 0, 0); };
  EXPECT_EQ(dlgModal(kModalTemplate, dialog, modalProc, 0), -1);
  DlgMessage message;
  ASSERT_TRUE(dlgPeekMessage(&message));
  EXPECT_EQ(message.message, kDlgMsgQuit);
  // A modal box nobody answers ends instead of hanging.
  g_dlgHeadless.onModal = nullptr;
  EXPECT_EQ(dlgModal(kModalTemplate, dialog, modalProc, 0), kDlgHeadlessAbandoned);
}

// A termination signal ends every modal loop at once (a box while it waits, and one opened
// after the signal), so the main loop can shut the program down.
TEST_F(DialogTest, TerminationSignalEndsModalLoops) {
  pfCatchQuitSignals();
  int32_t rounds = 0;
  g_dlgHeadless.onModal = [&rounds](DlgWindow*) {
    if (++rounds == 3) raise(SIGTERM);
    dlgPostInput(kDlgMsgMouseMove, 0, 1, 1);  // input that answers nothing: the box waits on
  };
  EXPECT_EQ(dlgModal(kModalTemplate, dialog, modalProc, 0), -1);
  EXPECT_EQ(rounds, 3);
  EXPECT_TRUE(pfQuitRequested());
  EXPECT_EQ(pfQuitSignal(), SIGTERM);
  g_dlgHeadless.onModal = nullptr;
  EXPECT_EQ(dlgModal(kModalTemplate, dialog, modalProc, 0), -1);
  EXPECT_EQ(dlgModalDepth(), 0);
  pfQuitRequestClear();
  signal(SIGTERM, SIG_DFL);
}

TEST_F(DialogTest, TemplateWithAnUnknownPictureIsRefused) {
  constexpr DlgControlTemplate bad[] = {{DlgPictureStatic, 1, "12345", 0, 0, 0, 0, 0}};
  const DlgTemplate badTemplate = {1, 0, 0, 10, 10, bad, 1};
  EXPECT_EQ(dlgCreate(badTemplate, nullptr, recordingProc, 0), nullptr);
  EXPECT_EQ(dlgAllDialogs().size(), 1u);
}

}  // namespace
