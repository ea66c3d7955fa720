// The dialog layer's scrolling, keys and message boxes over the headless backend: a long list
// reached by the wheel, the scroll bar and the keys with the notifications a click sends, a deep
// tree node kept in view, Tab order, Enter and Escape, and message boxes answered by keys and by
// the pointer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_backend.h"
#include "platform/dialog/dialog_headless.h"
#include "platform/headless.h"
#include "platform/window.h"

namespace {

constexpr int32_t kList = 10, kTree = 11, kBox = 12, kCheck = 13, kRadioA = 14, kRadioB = 15, kOk = 16, kCancel = 17,
                  kHidden = 18, kLabel = 19, kDrop = 20;

struct Note {
  int32_t code;
  int32_t item;
  uint32_t oldState;
  uint32_t newState;
};
std::vector<Note> g_notes;
std::vector<std::pair<int32_t, uint32_t>> g_commands;  // id, code

intptr_t recordingProc(DlgWindow*, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (message == kDlgMsgCommand) {
    g_commands.emplace_back(static_cast<int32_t>(wParam & 0xFFFF), static_cast<uint32_t>(wParam >> 16));
  } else if (message == kDlgMsgNotify) {
    const auto* header = reinterpret_cast<const DlgNotifyHeader*>(lParam);
    Note note{header->code, -1, 0, 0};
    if (header->code == kDlgListViewItemChanged) {
      const auto* change = reinterpret_cast<const DlgListViewChange*>(header);
      note = {header->code, change->item, change->oldState, change->newState};
    } else if (header->code == kDlgTreeViewSelectionChanged) {
      note.item = reinterpret_cast<const DlgTreeViewNotify*>(header)->node;
    }
    g_notes.push_back(note);
  }
  return 0;
}

constexpr DlgControlTemplate kControls[] = {
    {DlgStaticText, kLabel, "Rows", 0, 4, 2, 100, 8},
    {DlgListView, kList, "", 0, 4, 12, 150, 150},
    {DlgTreeView, kTree, "", 0, 160, 12, 150, 100},
    {DlgListBox, kBox, "", 0, 320, 12, 100, 100},
    {DlgCheckBox, kCheck, "&Tick", 0, 320, 120, 60, 10},
    {DlgRadioButton, kRadioA, "A", kDlgStyleGroup, 320, 135, 30, 10},
    {DlgRadioButton, kRadioB, "B", 0, 355, 135, 30, 10},
    {DlgPushButton, kHidden, "Hidden", kDlgStyleHidden, 430, 12, 50, 14},
    {DlgDropDownList, kDrop, "", 0, 430, 40, 80, 12},
    {DlgPushButton, kOk, "OK", kDlgStyleDefault, 430, 150, 50, 14},
    {DlgPushButton, kCancel, "Cancel", kDlgStyleCancel, 430, 170, 50, 14},
};
constexpr DlgTemplate kTemplate = {400, 0, 0, 532, 300, kControls, sizeof kControls / sizeof kControls[0]};

class NavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pfHeadlessReset();
    dlgResetAll();
    g_dlgHeadless = DlgHeadlessState{};
    dialog = dlgCreate(kTemplate, nullptr, recordingProc, 0);
    ASSERT_NE(dialog, nullptr);
    g_notes.clear();
    g_commands.clear();
  }
  void TearDown() override { dlgResetAll(); }

  static void pump() {
    DlgMessage message;
    while (dlgPeekMessage(&message)) {
      if (message.dialog != nullptr) dlgIsDialogMessage(message.dialog, &message);
    }
  }
  static void key(uint32_t code) {
    dlgPostInput(kDlgMsgKeyDown, code, 0, 0);
    dlgPostInput(kDlgMsgKeyUp, code, 0, 0);
    pump();
  }
  void fillList(int32_t rows) {
    for (int32_t row = 0; row < rows; ++row) dlgListViewAdd(dialog, kList, ("row " + std::to_string(row)).c_str(), row);
  }
  DlgRect rect(int32_t id) const {
    DlgRect r{};
    EXPECT_TRUE(dlgControlRect(dialog, id, &r));
    return r;
  }
  // The selection notifications since the last call: (item, gained).
  static std::vector<std::pair<int32_t, bool>> selectionChanges() {
    std::vector<std::pair<int32_t, bool>> changes;
    for (const Note& note : g_notes) {
      if (note.code == kDlgListViewItemChanged) changes.emplace_back(note.item, (note.newState & kDlgItemSelected) != 0);
    }
    g_notes.clear();
    return changes;
  }
  DlgWindow* dialog = nullptr;
};

TEST_F(NavigationTest, LongListIsReachedByWheelScrollBarAndKeys) {
  fillList(500);
  const int32_t shown = dlgVisibleLines(dialog, kList);
  ASSERT_GT(shown, 5);
  ASSERT_EQ(dlgLineCount(dialog, kList), 500);
  DlgRect track{}, thumb{};
  ASSERT_TRUE(dlgScrollBar(dialog, kList, &track, &thumb));
  const DlgRect list = rect(kList);
  EXPECT_EQ(track.right, list.right);
  EXPECT_EQ(track.top, list.top + kDlgHeaderHeight);
  EXPECT_EQ(thumb.top, track.top + kDlgScrollBarWidth);

  // The wheel: three lines a notch, down and back up, never above the first line.
  const int32_t x = (list.left + list.right) / 2;
  const int32_t y = (list.top + list.bottom) / 2;
  dlgPostInput(kDlgMsgMouseWheel, dlgWheelParam(-2 * 120), x, y);
  pump();
  EXPECT_EQ(dlgScrollPosition(dialog, kList), 2 * kDlgWheelLines);
  dlgPostInput(kDlgMsgMouseWheel, dlgWheelParam(120), x, y);
  dlgPostInput(kDlgMsgMouseWheel, dlgWheelParam(120), x, y);
  dlgPostInput(kDlgMsgMouseWheel, dlgWheelParam(120), x, y);
  pump();
  EXPECT_EQ(dlgScrollPosition(dialog, kList), 0);
  EXPECT_TRUE(g_notes.empty()) << "scrolling selects nothing";

  // The thumb dragged to the track's end shows the last row; the drag goes on outside the list.
  const int32_t grabY = (thumb.top + thumb.bottom) / 2;
  dlgPostInput(kDlgMsgLButtonDown, 0, (track.left + track.right) / 2, grabY);
  dlgPostInput(kDlgMsgMouseMove, 0, 600, track.bottom + 200);
  pump();
  EXPECT_EQ(dlgScrollPosition(dialog, kList), 500 - shown);
  dlgPostInput(kDlgMsgMouseMove, 0, 600, (track.top + track.bottom) / 2);
  pump();
  const int32_t middle = dlgScrollPosition(dialog, kList);
  EXPECT_NEAR(middle, (500 - shown) / 2, 25);
  dlgPostInput(kDlgMsgLButtonUp, 0, 600, 0);
  dlgPostInput(kDlgMsgMouseMove, 0, 600, 0);
  pump();
  EXPECT_EQ(dlgScrollPosition(dialog, kList), middle) << "the drag ended with the button";
  EXPECT_EQ(dlgListViewSelection(dialog, kList), -1);

  // A click on the last row shown selects that row; the arrows of the bar step one line.
  dlgPostInput(kDlgMsgLButtonDown, 0, (track.left + track.right) / 2, track.bottom - 2);
  pump();
  EXPECT_EQ(dlgScrollPosition(dialog, kList), middle + 1);
  const int32_t rowY = list.top + kDlgHeaderHeight + (shown - 1) * kDlgRowHeight + 2;
  dlgPostInput(kDlgMsgLButtonDown, 0, list.left + 10, rowY);
  dlgPostInput(kDlgMsgLButtonUp, 0, list.left + 10, rowY);
  pump();
  const int32_t clicked = middle + 1 + shown - 1;
  EXPECT_EQ(dlgListViewSelection(dialog, kList), clicked);
  EXPECT_EQ(selectionChanges(), (std::vector<std::pair<int32_t, bool>>{{clicked, true}}));

  // Keys move the selection from there, each time with the notifications of a click, and keep
  // it in view.
  struct Step {
    uint32_t key;
    int32_t expected;
  };
  const Step steps[] = {
      {kDlgKeyDown, clicked + 1}, {kDlgKeyUp, clicked},          {kDlgKeyPageDown, clicked + shown - 1},
      {kDlgKeyEnd, 499},          {kDlgKeyDown, 499},            {kDlgKeyHome, 0},
      {kDlgKeyUp, 0},             {kDlgKeyPageDown, shown - 1},  {kDlgKeyPageUp, 0},
  };
  int32_t previous = clicked;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    key(step.key);
    EXPECT_EQ(dlgListViewSelection(dialog, kList), step.expected);
    const int32_t scroll = dlgScrollPosition(dialog, kList);
    EXPECT_LE(scroll, step.expected);
    EXPECT_GT(scroll + shown, step.expected);
    const auto changes = selectionChanges();
    if (step.expected == previous) {
      EXPECT_TRUE(changes.empty());
    } else {
      EXPECT_EQ(changes, (std::vector<std::pair<int32_t, bool>>{{previous, false}, {step.expected, true}}));
    }
    previous = step.expected;
  }
  // Enter is the list's double click.
  key(kDlgKeyEnter);
  ASSERT_EQ(g_notes.size(), 1u);
  EXPECT_EQ(g_notes[0].code, kDlgNotifyDoubleClick);
  EXPECT_TRUE(g_commands.empty()) << "the default button is not pressed while a list has the focus";
}

TEST_F(NavigationTest, ListBoxAndDropDownScrollAndTakeKeys) {
  for (int32_t item = 0; item < 60; ++item) dlgListAdd(dialog, kBox, ("item " + std::to_string(item)).c_str());
  for (int32_t item = 0; item < 20; ++item) dlgListAdd(dialog, kDrop, ("choice " + std::to_string(item)).c_str());
  const int32_t shown = dlgVisibleLines(dialog, kBox);
  dlgSetFocus(dialog, kBox);
  key(kDlgKeyEnd);
  EXPECT_EQ(dlgListSelection(dialog, kBox), 59);
  EXPECT_EQ(dlgScrollPosition(dialog, kBox), 60 - shown);
  key(kDlgKeyEnter);
  EXPECT_EQ(g_commands, (std::vector<std::pair<int32_t, uint32_t>>{{kBox, kDlgSelectionChanged}, {kBox, kDlgListDoubleClick}}));
  g_commands.clear();
  // A selection set by the page is scrolled into view too.
  dlgListSetSelection(dialog, kBox, 3);
  EXPECT_EQ(dlgScrollPosition(dialog, kBox), 3);

  // The open drop-down list shows eight rows and scrolls to the selection.
  dlgListSetSelection(dialog, kDrop, 15);
  const DlgRect drop = rect(kDrop);
  dlgPostInput(kDlgMsgLButtonDown, 0, drop.left + 5, drop.top + 3);
  pump();
  EXPECT_EQ(dlgVisibleLines(dialog, kDrop), kDlgDropDownRows);
  EXPECT_EQ(dlgScrollPosition(dialog, kDrop), 15 - kDlgDropDownRows + 1);
  DlgRect track{}, thumb{};
  EXPECT_TRUE(dlgScrollBar(dialog, kDrop, &track, &thumb));
  // The wheel over the open list scrolls it; a click on its first row shown chooses that row.
  dlgPostInput(kDlgMsgMouseWheel, dlgWheelParam(120), drop.left + 5, drop.bottom + 3);
  pump();
  const int32_t first = dlgScrollPosition(dialog, kDrop);
  EXPECT_EQ(first, 15 - kDlgDropDownRows + 1 - kDlgWheelLines);
  dlgPostInput(kDlgMsgLButtonDown, 0, drop.left + 5, drop.bottom + 3);
  pump();
  EXPECT_EQ(dlgListSelection(dialog, kDrop), first);
  EXPECT_EQ(g_commands, (std::vector<std::pair<int32_t, uint32_t>>{{kDrop, kDlgSelectionChanged}}));
}

TEST_F(NavigationTest, DeepTreeNodeIsShownWhenSelected) {
  // A chain of folders twelve deep, each with ten siblings above it, as a reopened folder is.
  int32_t parent = -1;
  for (int32_t depth = 0; depth < 12; ++depth) {
    for (int32_t sibling = 0; sibling < 10; ++sibling) {
      dlgTreeAdd(dialog, kTree, parent, ("aa" + std::to_string(sibling)).c_str(), 0, true, 0);
    }
    const int32_t node = dlgTreeAdd(dialog, kTree, parent, ("zz" + std::to_string(depth)).c_str(), 0, true, 0);
    dlgTreeExpand(dialog, kTree, node, true);
    parent = node;
  }
  const int32_t lines = dlgLineCount(dialog, kTree);
  ASSERT_GT(lines, 100);
  dlgTreeSelect(dialog, kTree, parent);
  const int32_t scroll = dlgScrollPosition(dialog, kTree);
  const int32_t shown = dlgVisibleLines(dialog, kTree);
  // The deepest node is the last line: it shows at the bottom.
  EXPECT_EQ(scroll, lines - shown);
  DlgRect track{}, thumb{};
  ASSERT_TRUE(dlgScrollBar(dialog, kTree, &track, &thumb));
  EXPECT_EQ(thumb.bottom, track.bottom - kDlgScrollBarWidth);

  // Keys: Left folds the selection's parent chain one level at a time, Right opens it again.
  dlgSetFocus(dialog, kTree);
  const int32_t above = dlgTreeParent(dialog, kTree, parent);
  key(kDlgKeyLeft);  // the deepest node is expanded (empty): it folds
  key(kDlgKeyLeft);  // now folded: the parent is selected
  EXPECT_EQ(dlgTreeSelection(dialog, kTree), above);
  key(kDlgKeyLeft);
  EXPECT_FALSE(dlgTreeExpanded(dialog, kTree, above));
  EXPECT_LE(dlgScrollPosition(dialog, kTree), dlgLineCount(dialog, kTree) - 1);
  key(kDlgKeyRight);
  EXPECT_TRUE(dlgTreeExpanded(dialog, kTree, above));
  key(kDlgKeyHome);
  EXPECT_EQ(dlgTreeSelection(dialog, kTree), dlgTreeChild(dialog, kTree, -1, 0));
  EXPECT_EQ(dlgScrollPosition(dialog, kTree), 0);
}

TEST_F(NavigationTest, TabOrderEnterAndEscape) {
  // The focus starts on the first control that takes it; Tab walks the visible, enabled ones
  // (a radio group once, at its ticked button), Shift+Tab walks back.
  EXPECT_EQ(dlgFocus(dialog), kList);
  dlgSetCheck(dialog, kRadioB, true);
  const std::vector<int32_t> order = {kTree, kBox, kCheck, kRadioB, kDrop, kOk, kCancel, kList};
  for (int32_t expected : order) {
    key(kDlgKeyTab);
    EXPECT_EQ(dlgFocus(dialog), expected);
  }
  dlgPostInput(kDlgMsgKeyDown, kDlgKeyLeftShift, 0, 0);
  key(kDlgKeyTab);
  EXPECT_EQ(dlgFocus(dialog), kCancel);
  key(kDlgKeyTab);
  EXPECT_EQ(dlgFocus(dialog), kOk);
  dlgPostInput(kDlgMsgKeyUp, kDlgKeyLeftShift, 0, 0);
  key(kDlgKeyTab);
  EXPECT_EQ(dlgFocus(dialog), kCancel);

  // Space presses the focused button; Enter on a control that is no list presses the default
  // button; a typed letter presses the button it marks.
  g_commands.clear();
  key(kDlgKeySpace);
  dlgSetFocus(dialog, kCheck);
  key(kDlgKeySpace);
  EXPECT_TRUE(dlgGetCheck(dialog, kCheck));
  key(kDlgKeyEnter);
  dlgPostInput(kDlgMsgChar, 't', 0, 0);
  pump();
  EXPECT_FALSE(dlgGetCheck(dialog, kCheck));
  // Arrows step through a radio group.
  dlgSetFocus(dialog, kRadioB);
  key(kDlgKeyLeft);
  EXPECT_TRUE(dlgGetCheck(dialog, kRadioA));
  EXPECT_FALSE(dlgGetCheck(dialog, kRadioB));
  EXPECT_EQ(g_commands, (std::vector<std::pair<int32_t, uint32_t>>{{kCancel, kDlgButtonClicked},
                                                                   {kCheck, kDlgButtonClicked},
                                                                   {kOk, kDlgButtonClicked},
                                                                   {kCheck, kDlgButtonClicked},
                                                                   {kRadioA, kDlgButtonClicked}}));
  // Escape does nothing to a modeless dialog.
  g_commands.clear();
  key(kDlgKeyEscape);
  EXPECT_TRUE(g_commands.empty());
  EXPECT_TRUE(dlgAlive(dialog));
}

// Modal: Escape presses the cancel button, or ends a dialog that has none.
intptr_t endOnCommand(DlgWindow* modal, uint32_t message, uint64_t wParam, int64_t) {
  if (message == kDlgMsgCommand) dlgEndDialog(modal, static_cast<intptr_t>(wParam & 0xFFFF));
  return 0;
}

TEST_F(NavigationTest, EscapeCancelsAModalDialog) {
  g_dlgHeadless.onModal = [](DlgWindow*) {
    dlgPostInput(kDlgMsgKeyDown, kDlgKeyEscape, 0, 0);
  };
  EXPECT_EQ(dlgModal(kTemplate, dialog, endOnCommand, 0), kCancel);
  constexpr DlgControlTemplate plain[] = {{DlgStaticText, 1, "text", 0, 5, 5, 40, 8}};
  const DlgTemplate plainTemplate = {401, 50, 50, 100, 50, plain, 1};
  EXPECT_EQ(dlgModal(plainTemplate, dialog, endOnCommand, 0), kDlgIdCancel);
  // The focus went back to the dialog that had it.
  key(kDlgKeyTab);
  EXPECT_EQ(dlgFocus(dialog), kTree);
}

// Message boxes: the answer from keys and from the pointer, and the safe answer of a box that
// nobody answers.
struct BoxCase {
  const char* name;
  uint32_t flags;
  std::vector<std::pair<uint32_t, uint32_t>> input;  // message, key or character
  int32_t clickButton;                               // 0: none
  int32_t expected;
};

TEST_F(NavigationTest, MessageBoxAnsweredByKeysAndByThePointer) {
  const uint32_t yesNo = kPfMessageYesNo | kPfMessageIconQuestion;
  const uint32_t ok = kPfMessageOk | kPfMessageIconExclamation;
  const BoxCase cases[] = {
      {"Y", yesNo, {{kDlgMsgChar, 'y'}}, 0, kPfAnswerYes},
      {"N", yesNo, {{kDlgMsgChar, 'N'}}, 0, kPfAnswerNo},
      {"Enter", yesNo, {{kDlgMsgKeyDown, kDlgKeyEnter}}, 0, kPfAnswerYes},
      {"Escape", yesNo, {{kDlgMsgKeyDown, kDlgKeyEscape}}, 0, kPfAnswerNo},
      {"Tab then Enter", yesNo, {{kDlgMsgKeyDown, kDlgKeyTab}, {kDlgMsgKeyDown, kDlgKeyEnter}}, 0, kPfAnswerNo},
      {"click Yes", yesNo, {}, kPfAnswerYes, kPfAnswerYes},
      {"click No", yesNo, {}, kPfAnswerNo, kPfAnswerNo},
      {"nobody answers", yesNo, {}, 0, kPfAnswerNo},
      {"OK by Escape", ok, {{kDlgMsgKeyDown, kDlgKeyEscape}}, 0, kPfAnswerOk},
      {"OK by Enter", ok, {{kDlgMsgKeyDown, kDlgKeyEnter}}, 0, kPfAnswerOk},
      {"click OK", ok, {}, kPfAnswerOk, kPfAnswerOk},
  };
  PfWindow* window = pfWindowCreate("box", 800, 600);
  ASSERT_NE(window, nullptr);
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    DlgRect boxRect{};
    std::vector<int32_t> buttons;
    g_dlgHeadless.onModal = [&](DlgWindow* box) {
      if (!buttons.empty()) return;  // answered once; a second idle means the answer was refused
      boxRect = dlgWindowRect(box);
      for (int32_t id : {kPfAnswerOk, kPfAnswerYes, kPfAnswerNo}) {
        if (dlgControlExists(box, id)) buttons.push_back(id);
      }
      for (const auto& [message, code] : c.input) dlgPostInput(message, code, 0, 0);
      if (c.clickButton != 0) {
        DlgRect button{};
        ASSERT_TRUE(dlgControlRect(box, c.clickButton, &button));
        const int32_t x = boxRect.left + (button.left + button.right) / 2;
        const int32_t y = boxRect.top + (button.top + button.bottom) / 2;
        dlgPostInput(kDlgMsgLButtonDown, 0, x, y);
        dlgPostInput(kDlgMsgLButtonUp, 0, x, y);
      }
    };
    EXPECT_EQ(dlgMessageBox(window, "Do you really want to quit Kalmo?", "Quit...", c.flags), c.expected);
    const std::vector<int32_t> expectedButtons =
        (c.flags & 0x0F) == kPfMessageYesNo ? std::vector<int32_t>{kPfAnswerYes, kPfAnswerNo} : std::vector<int32_t>{kPfAnswerOk};
    EXPECT_EQ(buttons, expectedButtons);
    // The box lies in the middle of the window, and is gone afterwards.
    EXPECT_NEAR(boxRect.left + boxRect.right, 800, 3);
    EXPECT_EQ(dlgAllDialogs().size(), 1u);
  }
  pfWindowDestroy(window);
}

TEST_F(NavigationTest, MessageBoxTextIsWrappedToTheBox) {
  const std::string longText(
      "Kalmo STE mode is far to be perfect. Use STFM mode with TOS 1.0 if you encounter compatibility problem.");
  const std::string wrapped = dlgWrapText(longText.c_str(), 200);
  EXPECT_NE(wrapped.find('\n'), std::string::npos);
  size_t start = 0;
  while (start < wrapped.size()) {
    const size_t end = std::min(wrapped.find('\n', start), wrapped.size());
    EXPECT_LE(dlgTextWidth(wrapped.substr(start, end - start).c_str()), 200) << wrapped.substr(start, end - start);
    start = end + 1;
  }
  // Nothing is lost: the words are the text's, the text's own line ends stay.
  std::string joined = wrapped;
  for (char& c : joined) {
    if (c == '\n') c = ' ';
  }
  EXPECT_EQ(joined, longText);
  EXPECT_EQ(dlgWrapText("one\ntwo", 500), "one\ntwo");
  // A path wider than the box breaks after one of its folders, and nothing of it is lost.
  const std::string path = "/home/someone/.local/share/Kalmo/MemoryShot/a-very-long-folder-name/KalmoMemoryShot_1.Kalmo";
  const std::string message = "ERROR: Unable to write " + path + " ! (No space left on device)";
  const std::string broken = dlgWrapText(message.c_str(), 200);
  std::string rejoined;
  start = 0;
  while (start < broken.size()) {
    const size_t end = std::min(broken.find('\n', start), broken.size());
    const std::string line = broken.substr(start, end - start);
    EXPECT_LE(dlgTextWidth(line.c_str()), 200) << line;
    rejoined += line;
    start = end + 1;
  }
  std::string withoutBlanks = message;
  std::erase(withoutBlanks, ' ');
  std::erase(rejoined, ' ');
  EXPECT_EQ(rejoined, withoutBlanks);
  EXPECT_NE(broken.find("/\n"), std::string::npos) << "the path breaks after a '/': " << broken;
  // The box holds the wrapped text inside its width.
  DlgRect text{}, box{};
  g_dlgHeadless.onModal = [&](DlgWindow* modal) {
    box = dlgWindowRect(modal);
    dlgControlRect(modal, 102, &text);
  };
  dlgMessageBox(nullptr, longText.c_str(), "Warning !", kPfMessageOk | kPfMessageIconExclamation);
  EXPECT_GT(text.right, text.left);
  EXPECT_LE(text.right, box.right - box.left);
  EXPECT_LE(box.right - box.left, 800);
  // A '&' in a box's text or caption (a file name) is shown as it stands, not as a mnemonic.
  std::string shownText, shownCaption;
  g_dlgHeadless.onModal = [&](DlgWindow* modal) {
    char buffer[256];
    dlgGetText(modal, 102, buffer, sizeof buffer);
    shownText = dlgShownText(buffer);
    dlgGetText(modal, 100, buffer, sizeof buffer);
    shownCaption = dlgShownText(buffer);
  };
  dlgMessageBox(nullptr, "Do you want to RESET and run the ST ?", "/disks/Tom&Jerry.st", kPfMessageYesNo);
  EXPECT_EQ(shownText, "Do you want to RESET and run the ST ?");
  EXPECT_EQ(shownCaption, "/disks/Tom&Jerry.st");
  EXPECT_EQ(dlgShownText("&Add"), "Add");
  EXPECT_EQ(dlgShownText("a&&b"), "a&b");
}

}  // namespace

// A list view's cell is cut to its column with "..." (6 pixels a character here), so a long
// country or file name does not run into the next column; '&' is a character like any other, and
// a UTF-8 character is never split.
TEST(DialogFitText, CellTextIsCutToItsColumn) {
  struct Row {
    const char* text;
    int32_t width;
    const char* fitted;
  };
  const Row rows[] = {
      {"United Kingdom (PAL)", 120, "United Kingdom (PAL)"},  // 20 characters fit exactly
      {"United Kingdom (PAL)", 119, "United Kingdom (..."},
      {"United Kingdom (PAL)", 100, "United Kingdo..."},
      {"A&B", 18, "A&B"},
      {"A&B&C", 24, "A..."},
      {"abc", 12, ""},  // not even the ellipsis fits
      {"", 0, ""},
      {"\xC3\xA9t\xC3\xA9 long", 36, "\xC3\xA9t..."},
      {"\xC3\xA9t\xC3\xA9 long", 30, "\xC3\xA9..."},
      {"\xC3\xA9t\xC3\xA9 long", 24, "..."},  // one byte and "..." would fit: not half a character
  };
  for (const Row& row : rows) {
    const std::string fitted = dlgFitText(row.text, row.width);
    EXPECT_EQ(fitted, row.fitted) << row.text << " in " << row.width;
  }
}
