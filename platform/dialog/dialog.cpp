// The dialog core: dialogs and controls, message routing, the dialog manager's control
// behaviour, notifications, deferred destruction and modal loops.
#include "platform/dialog/dialog.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "platform/dialog/dialog_backend.h"
#include "platform/window.h"

namespace {

// Runs dialogs as records of controls that are found by id, changed by calls and reported on to
// the dialog's procedure. Input is queued by dlgPostInput, gets its target in dlgPeekMessage and
// takes effect in dlgIsDialogMessage, which turns it into focus, selection, scrolling and messages
// sent through dlgSend. A procedure may destroy its own dialog during such a message, so the
// object waits in s_doomed until its calls have returned, and code that goes on after a message
// must look the dialog up again. dlgModalInWindow drives this path in a loop of its own.
std::vector<DlgWindow*> s_dialogs;   // alive, creation order
std::vector<DlgWindow*> s_doomed;    // destroyed, freed once no call of theirs runs
// Raw input in order of arrival. A record with message 0 counts as dropped and is skipped by its
// readers.
std::deque<DlgMessage> s_queue;
// Pictures may be registered while the program's statics are built, so the table is built on
// first use.
std::map<int32_t, DlgPicture>& pictures() {
  static std::map<int32_t, DlgPicture> table;
  return table;
}
// The dialog that gets the keys; the control within it is that dialog's own focus field.
DlgWindow* s_focusDialog = nullptr;
// Number of modal loops now running, one inside the other. Above 0, the mouse reaches modal
// dialogs alone.
int32_t s_modalDepth = 0;

// Cuts the text to leave room for the terminator and returns the length without it: "abcdef" into
// 4 bytes gives "abc" and 3. With no buffer nothing is written and the answer is 0.
int32_t copyText(const std::string& text, char* out, int32_t capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  const int32_t length = std::min<int32_t>(static_cast<int32_t>(text.size()), capacity - 1);
  std::memcpy(out, text.data(), static_cast<size_t>(length));
  out[length] = '\0';
  return length;
}

// The right and bottom edges lie outside, so two controls that touch do not both claim the pixel
// between them.
bool inside(const DlgRect& rect, int32_t x, int32_t y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// x in the low 16 bits and y in the next 16: (3, 2) becomes 0x20003. A negative value is kept as
// its low 16 bits.
int64_t packPoint(int32_t x, int32_t y) {
  return static_cast<int64_t>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}

// The cast lets the read-only getters share one lookup; the control is handed back as const.
const DlgControl* findConst(const DlgWindow* dialog, int32_t id) {
  return dlgFindControl(const_cast<DlgWindow*>(dialog), id);
}

// Such controls are passed over by the hit test, so a group box does not take clicks meant for the
// controls it surrounds.
bool transparentToMouse(const DlgControl& control) {
  if (control.kind == DlgGroupBox) return true;
  if (control.kind == DlgStaticText || control.kind == DlgPictureStatic) return (control.style & kDlgStyleNotify) == 0;
  return false;
}

// The index moves on just when the entry stays, because erase brings the next one to the same
// place.
void freeDoomed() {
  for (size_t i = 0; i < s_doomed.size();) {
    if (s_doomed[i]->activeCalls == 0) {
      delete s_doomed[i];
      s_doomed.erase(s_doomed.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// Runs the dialog's procedure, which may change controls or destroy the dialog before this
// returns.
void sendCommand(DlgWindow* dialog, int32_t id, uint32_t code) {
  dlgSend(dialog, kDlgMsgCommand, dlgCommandParam(id, code), id);
}

DlgNotifyHeader header(DlgWindow* dialog, int32_t id, int32_t code) { return DlgNotifyHeader{dialog, id, code}; }

// The record travels as a pointer in lParam and lives on the caller's stack, so a procedure must
// not keep it.
intptr_t sendNotify(DlgWindow* dialog, int32_t id, const DlgNotifyHeader* record) {
  return dlgSend(dialog, kDlgMsgNotify, static_cast<uint64_t>(id), reinterpret_cast<intptr_t>(record));
}

DlgWindow* s_captureDialog = nullptr;  // the dialog whose scroll bar the mouse drags
// Follows the shift keys as they leave the queue, so Tab sees the state that belongs to its place
// in the input.
bool s_shiftDown = false;
// A key down was handed out and neither its character nor its release has come yet.
bool s_keyPressOpen = false;

// Lines that fit in the control's scrolling area.
int32_t visibleRows(const DlgControl& control) {
  const DlgRect area = dlgScrollArea(control);
  // At least 1, so a very low control still has a page to scroll by and the callers do not divide
  // a page into nothing.
  return std::max(1, (area.bottom - area.top) / kDlgRowHeight);
}

int32_t maximumScroll(const DlgControl& control) {
  // The scroll value that puts the last line at the bottom: 20 lines with 8 showing give 12, and
  // lines that fit give 0.
  return std::max(0, dlgControlLineCount(control) - visibleRows(control));
}

void clampScroll(DlgControl& control) { control.scroll = std::clamp(control.scroll, 0, maximumScroll(control)); }

// Scrolls as little as needed to show line.
void keepInView(DlgControl& control, int32_t line) {
  if (line < 0) return;
  if (line < control.scroll) control.scroll = line;
  if (line >= control.scroll + visibleRows(control)) control.scroll = line - visibleRows(control) + 1;
  clampScroll(control);
}

// A drop-down list scrolls just while it is open, as its lines are not on screen otherwise.
bool scrolls(const DlgControl& control) {
  return control.kind == DlgListView || control.kind == DlgTreeView || control.kind == DlgListBox ||
         (control.kind == DlgDropDownList && control.dropped);
}

// The thumb's travel: the track between the two arrow boxes, and the thumb's length in it.
struct ThumbTravel {
  int32_t top;
  int32_t length;
  int32_t thumb;
};
// The thumb's share of the travel is the share of lines shown: 5 of 20 lines on a travel of 100
// pixels give 25. It is kept to 12 pixels or more so it can be gripped, unless the travel itself
// is shorter. The lower limits of 1 prevent a division by zero.
ThumbTravel thumbTravel(const DlgRect& track, const DlgControl& control) {
  const int32_t top = track.top + kDlgScrollBarWidth;
  const int32_t length = std::max(1, track.bottom - track.top - 2 * kDlgScrollBarWidth);
  const int32_t total = std::max(1, dlgControlLineCount(control));
  const int32_t thumb = std::clamp(length * visibleRows(control) / total, std::min(12, length), length);
  return {top, length, thumb};
}

// Answers false and leaves both rectangles alone when all lines fit, so there is no bar to draw or
// press.
bool barGeometry(const DlgControl& control, DlgRect* track, DlgRect* thumb) {
  if (!scrolls(control) || dlgControlLineCount(control) <= visibleRows(control)) return false;
  const DlgRect area = dlgScrollArea(control);
  *track = {area.right - kDlgScrollBarWidth, area.top, area.right, area.bottom};
  const ThumbTravel travel = thumbTravel(*track, control);
  const int32_t room = travel.length - travel.thumb;
  const int32_t maximum = std::max(1, maximumScroll(control));
  // Places the thumb in proportion: with 75 pixels of room and a maximum scroll of 15, scroll 5
  // puts it 25 pixels below the upper arrow.
  const int32_t top = travel.top + room * control.scroll / maximum;
  *thumb = {track->left, top, track->right, top + travel.thumb};
  return true;
}

// A press on the scroll bar: the arrows step a line, the track beside the thumb a page, the
// thumb starts a drag. False when (x, y) is not on the bar.
bool pressScrollBar(DlgWindow* dialog, DlgControl& control, int32_t x, int32_t y) {
  DlgRect track{}, thumb{};
  if (!barGeometry(control, &track, &thumb) || !(x >= track.left && x < track.right && y >= track.top && y < track.bottom)) {
    return false;
  }
  const int32_t page = visibleRows(control);
  // The arrow boxes are tested before the thumb, so the last two branches concern the track
  // between them.
  if (y < track.top + kDlgScrollBarWidth) {
    control.scroll -= 1;
  } else if (y >= track.bottom - kDlgScrollBarWidth) {
    control.scroll += 1;
  } else if (y < thumb.top) {
    control.scroll -= page;
  } else if (y >= thumb.bottom) {
    control.scroll += page;
  } else {
    dialog->dragBar = control.id;
    // Remembers where the thumb was gripped, so it does not jump to the mouse on the first move.
    dialog->dragOffset = y - thumb.top;
    s_captureDialog = dialog;
  }
  // One clamp serves the four kinds of step, which may have run past either end.
  clampScroll(control);
  return true;
}

// The reverse of barGeometry, from pixels to lines. Adding room / 2 rounds to the nearest line:
// with 75 pixels of room and a maximum of 15, position 13 gives (195 + 37) / 75 = 3.
void dragScrollBar(DlgControl& control, int32_t y, int32_t offset) {
  DlgRect track{}, thumb{};
  if (!barGeometry(control, &track, &thumb)) return;
  const ThumbTravel travel = thumbTravel(track, control);
  const int32_t room = std::max(1, travel.length - travel.thumb);
  const int32_t position = std::clamp(y - offset - travel.top, 0, room);
  control.scroll = (position * maximumScroll(control) + room / 2) / room;
  clampScroll(control);
}

// Orders node numbers by their text and leaves the nodes where they are, so numbers held elsewhere
// stay right. Equal texts keep their order.
void sortTreeChildren(DlgControl& tree, std::vector<int32_t>& children) {
  std::stable_sort(children.begin(), children.end(), [&tree](int32_t a, int32_t b) {
    return tree.nodes[static_cast<size_t>(a)].text < tree.nodes[static_cast<size_t>(b)].text;
  });
}

// Accepts a null tree, so callers can pass the result of a lookup directly. A removed node keeps
// its number but fails here.
bool validNode(const DlgControl* tree, int32_t node) {
  return tree != nullptr && tree->kind == DlgTreeView && node >= 0 && node < static_cast<int32_t>(tree->nodes.size()) &&
         tree->nodes[static_cast<size_t>(node)].alive;
}

// Marks the node and what hangs below it as dead without erasing, since erasing would shift the
// numbers of later nodes. The caller must take the node out of its parent's list.
void removeNodeTree(DlgControl& tree, int32_t node) {
  DlgTreeNode& record = tree.nodes[static_cast<size_t>(node)];
  for (int32_t child : record.children) removeNodeTree(tree, child);
  record.children.clear();
  record.alive = false;
}

// ---- the dialog manager's mouse work, per control kind -------------------------------------

void clickListView(DlgWindow* dialog, DlgControl& control, int32_t y, bool doubleClick) {
  // The scroll area starts below the column header, so a press on the header gives a negative
  // value and selects nothing.
  const int32_t localY = y - dlgScrollArea(control).top;
  if (localY < 0) return;
  const int32_t row = control.scroll + localY / kDlgRowHeight;
  if (row >= static_cast<int32_t>(control.rows.size())) return;
  // The change of selection is reported before the click, so a procedure that answers the click
  // already finds the new row selected.
  dlgListViewSelect(dialog, control.id, row);
  DlgNotifyHeader record = header(dialog, control.id, doubleClick ? kDlgNotifyDoubleClick : kDlgNotifyClick);
  // The procedure may have destroyed the dialog while it heard of the selection.
  if (dlgAlive(dialog)) sendNotify(dialog, control.id, &record);
}

void clickTreeView(DlgWindow* dialog, DlgControl& control, int32_t x, int32_t y, bool doubleClick) {
  const auto lines = dlgTreeLines(control);
  if (y < control.rect.top) return;
  const int32_t line = control.scroll + (y - control.rect.top) / kDlgRowHeight;
  if (line < 0 || line >= static_cast<int32_t>(lines.size())) return;
  const int32_t node = lines[static_cast<size_t>(line)].first;
  // The expand button moves 16 pixels right per level: at depth 2 it starts 34 pixels from the
  // control's left edge and is 12 wide.
  const int32_t buttonLeft = control.rect.left + 2 + lines[static_cast<size_t>(line)].second * 16;
  const DlgTreeNode& record = control.nodes[static_cast<size_t>(node)];
  const bool onButton = x >= buttonLeft && x < buttonLeft + 12;
  // A double click anywhere on the line toggles the node and then selects it; the button toggles
  // and leaves the selection alone.
  if (doubleClick || onButton) {
    // A node can be marked as having children before any are added; the message sent on expanding
    // gives the procedure the chance to add them.
    if (record.hasChildren || !record.children.empty()) dlgTreeExpand(dialog, control.id, node, !record.expanded);
    if (onButton) return;
  }
  if (dlgAlive(dialog)) dlgTreeSelect(dialog, control.id, node);
}

void clickDropDown(DlgWindow* dialog, DlgControl& control, int32_t y) {
  if (!control.dropped) {
    control.dropped = true;
    // The list opens with the chosen item in view; this must follow the opening, as the clamp
    // treats just an open list as it is shown.
    keepInView(control, control.selection);
    return;
  }
  control.dropped = false;
  // Lines count from the bottom edge of the closed field, where the open list hangs. A click on
  // the field itself lies above it and so just folds the list.
  const int32_t index = control.scroll + (y - control.rect.bottom) / kDlgRowHeight;
  if (y >= control.rect.bottom && index < static_cast<int32_t>(control.items.size()) && index != control.selection) {
    control.selection = index;
    // Sent last, after the list is folded and the selection stored, so the procedure reads the new
    // choice.
    sendCommand(dialog, control.id, kDlgSelectionChanged);
  }
}

void clickListBox(DlgWindow* dialog, DlgControl& control, int32_t y, bool doubleClick) {
  if (y < control.rect.top) return;
  const int32_t index = control.scroll + (y - control.rect.top) / kDlgRowHeight;
  if (index < 0 || index >= static_cast<int32_t>(control.items.size())) return;
  // Picking the selected item again sends no change, but a double click on it is still reported
  // below.
  if (index != control.selection) {
    control.selection = index;
    sendCommand(dialog, control.id, kDlgSelectionChanged);
  }
  if (doubleClick && dlgAlive(dialog)) sendCommand(dialog, control.id, kDlgListDoubleClick);
}

// The radio group of the radio button at index: it runs from the nearest radio button marked as
// a group start up to the next one; [first, end).
void radioGroup(const std::vector<DlgControl>& controls, size_t index, size_t* first, size_t* end) {
  // With radio buttons at 3 to 6 and group marks on 3 and 5, index 4 gives [3, 5). A control of
  // another kind ends the group too.
  size_t start = index;
  while (start > 0 && (controls[start].style & kDlgStyleGroup) == 0 && controls[start - 1].kind == DlgRadioButton) --start;
  size_t stop = start + 1;
  while (stop < controls.size() && controls[stop].kind == DlgRadioButton && (controls[stop].style & kDlgStyleGroup) == 0) ++stop;
  *first = start;
  *end = stop;
}

// Pointer arithmetic, so control must be an element of this dialog's own list and not a copy.
size_t indexOf(const DlgWindow* dialog, const DlgControl& control) {
  return static_cast<size_t>(&control - dialog->controls.data());
}

// Updates the tick first and then sends the command, so the procedure reads the new state. For a
// radio button the whole group is cleared before the one is ticked, which keeps at most one tick.
void releaseButton(DlgWindow* dialog, DlgControl& control) {
  if (control.kind == DlgCheckBox) control.checked = !control.checked;
  if (control.kind == DlgRadioButton) {
    size_t first = 0, end = 0;
    radioGroup(dialog->controls, indexOf(dialog, control), &first, &end);
    for (size_t i = first; i < end; ++i) dialog->controls[i].checked = false;
    control.checked = true;
  }
  sendCommand(dialog, control.id, kDlgButtonClicked);
}

// The one test for Tab, clicks, keys and dlgSetFocus; a hidden or disabled control fails it
// whatever its kind.
bool takesFocus(const DlgControl& control) {
  if (!control.visible || !control.enabled) return false;
  switch (control.kind) {
    case DlgPushButton:
    case DlgCheckBox:
    case DlgRadioButton:
    case DlgOwnerDrawButton:
    case DlgEdit:
    case DlgDropDownList:
    case DlgListBox:
    case DlgListView:
    case DlgTreeView:
      return true;
    default:
      return false;
  }
}

void mouseDown(DlgWindow* dialog, DlgControl& control, const DlgMessage& message) {
  const bool doubleClick = message.message == kDlgMsgLButtonDoubleClick;
  // The message carries window coordinates, while control rectangles count from the dialog's
  // corner.
  const int32_t x = message.x - dialog->rect.left;
  const int32_t y = message.y - dialog->rect.top;
  if (takesFocus(control)) dialog->focus = control.id;
  // The bar lies over the lines, so it is tried first; otherwise a press on it would also select
  // the row beneath.
  if (pressScrollBar(dialog, control, x, y)) return;
  switch (control.kind) {
    case DlgPushButton:
    case DlgCheckBox:
    case DlgRadioButton:
    case DlgOwnerDrawButton:
      // A button just remembers the press. Its command follows in dlgIsDialogMessage when the
      // mouse is released over the same control.
      dialog->pressed = control.id;
      break;
    case DlgEdit:
      dialog->focus = control.id;
      break;
    case DlgDropDownList:
      clickDropDown(dialog, control, y);
      break;
    case DlgListBox:
      clickListBox(dialog, control, y, doubleClick);
      break;
    case DlgListView:
      clickListView(dialog, control, y, doubleClick);
      break;
    case DlgTreeView:
      clickTreeView(dialog, control, x, y, doubleClick);
      break;
    case DlgUpDown:
      // The upper half steps up by one and the lower half down by one.
      dlgUpDownStep(dialog, control.id, y < (control.rect.top + control.rect.bottom) / 2 ? 1 : -1);
      break;
    case DlgStaticText:
    case DlgPictureStatic:
      // A static has no release step, so it reports at the press. Those without the notify style
      // are passed over by the hit test in dlgPeekMessage.
      sendCommand(dialog, control.id, kDlgButtonClicked);
      break;
    default:
      break;
  }
}

// Editing happens at the end of the text: a character is appended or the last one is removed.
// Printable ASCII is accepted and other characters are ignored.
void editKey(DlgWindow* dialog, DlgControl& control, const DlgMessage& message) {
  if ((control.style & kDlgStyleReadOnly) != 0) return;
  const uint32_t character = static_cast<uint32_t>(message.wParam);
  // 8 is the backspace character. On an empty text nothing changes, so no message is sent.
  if (character == 8) {
    if (control.text.empty()) return;
    control.text.pop_back();
  } else if (character >= 0x20 && character < 0x7F) {
    char c = static_cast<char>(character);
    if ((control.style & kDlgStyleUpperCase) != 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    control.text.push_back(c);
  } else {
    return;
  }
  sendCommand(dialog, control.id, kDlgEditChanged);
}

// ---- the dialog manager's keys --------------------------------------------------------------

// The controls Tab stops at, in template order; a radio group is one stop, its ticked button
// (or its first when none is ticked).
std::vector<int32_t> tabStops(const DlgWindow* dialog) {
  std::vector<int32_t> stops;
  const auto& controls = dialog->controls;
  for (size_t i = 0; i < controls.size(); ++i) {
    if (!takesFocus(controls[i])) continue;
    if (controls[i].kind == DlgRadioButton) {
      size_t first = 0, end = 0;
      radioGroup(controls, i, &first, &end);
      // A tick on a hidden or disabled button does not count, since focus could not go there.
      const bool anyTicked = std::any_of(controls.begin() + static_cast<std::ptrdiff_t>(first),
                                         controls.begin() + static_cast<std::ptrdiff_t>(end),
                                         [](const DlgControl& c) { return c.checked && c.visible && c.enabled; });
      if (anyTicked ? !controls[i].checked : i != first) continue;
    }
    stops.push_back(controls[i].id);
  }
  return stops;
}

void moveFocus(DlgWindow* dialog, bool backwards) {
  const std::vector<int32_t> stops = tabStops(dialog);
  if (stops.empty()) return;
  const auto at = std::find(stops.begin(), stops.end(), dialog->focus);
  const int32_t count = static_cast<int32_t>(stops.size());
  // With no stop focused, Tab starts at the first and shift-Tab at the last.
  int32_t index = at == stops.end() ? (backwards ? count - 1 : 0) : static_cast<int32_t>(at - stops.begin()) + (backwards ? -1 : 1);
  // Adding count before the remainder wraps backwards too: with 4 stops, -1 becomes 3.
  index = (index + count) % count;
  // An open drop-down list would otherwise stay open after the focus has left it.
  for (DlgControl& control : dialog->controls) control.dropped = false;
  dialog->focus = stops[static_cast<size_t>(index)];
}

// The line a movement key leads to from current among count lines; -1 for another key.
int32_t movedLine(uint32_t key, int32_t current, int32_t count, int32_t page) {
  // An empty list makes the key count as unused. It also keeps the clamp at the end from getting
  // an upper limit below 0.
  if (count <= 0) return -1;
  int32_t line = current;
  switch (key) {
    case kDlgKeyUp: line = current < 0 ? 0 : current - 1; break;
    case kDlgKeyDown: line = current + 1; break;
    case kDlgKeyPageUp: line = current < 0 ? 0 : current - page; break;
    case kDlgKeyPageDown: line = current < 0 ? page - 1 : current + page; break;
    case kDlgKeyHome: line = 0; break;
    case kDlgKeyEnd: line = count - 1; break;
    default: return -1;
  }
  // Movement stops at the ends instead of wrapping.
  return std::clamp(line, 0, count - 1);
}

// The page step of a movement: the lines shown less one, so one line stays in view.
int32_t pageStep(const DlgControl& control) { return std::max(1, visibleRows(control) - 1); }

bool keyListView(DlgWindow* dialog, DlgControl& control, uint32_t key) {
  const int32_t count = static_cast<int32_t>(control.rows.size());
  // The selection lives in the rows themselves, so the current line is looked up, not read from
  // control.selection.
  const int32_t line = movedLine(key, dlgListViewSelection(dialog, control.id), count, pageStep(control));
  if (line < 0) return false;
  dlgListViewSelect(dialog, control.id, line);  // scrolls the row into view
  return true;
}

bool keyItems(DlgWindow* dialog, DlgControl& control, uint32_t key) {
  const int32_t line = movedLine(key, control.selection, static_cast<int32_t>(control.items.size()), pageStep(control));
  if (line < 0) return false;
  // A closed drop-down list changes its selection without scrolling; it scrolls to the selection
  // when it opens.
  if (control.kind == DlgListBox || control.dropped) keepInView(control, line);
  // At either end of the list the line stays the same, and no message is sent.
  if (line != control.selection) {
    control.selection = line;
    sendCommand(dialog, control.id, kDlgSelectionChanged);
  }
  return true;
}

bool keyTree(DlgWindow* dialog, DlgControl& control, uint32_t key) {
  const auto lines = dlgTreeLines(control);
  // Turns the selected node into its line on screen. It stays -1 when nothing is selected or the
  // node is hidden under a folded one.
  int32_t current = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].first == control.selection) current = static_cast<int32_t>(i);
  }
  // Taken as a copy, because the calls below run the procedure.
  const int32_t id = control.id;
  if ((key == kDlgKeyLeft || key == kDlgKeyRight) && control.selection >= 0) {
    const int32_t node = control.selection;
    const DlgTreeNode& record = control.nodes[static_cast<size_t>(node)];
    const bool canExpand = record.hasChildren || !record.children.empty();
    // Right opens a folded node and, once it is open, goes to its first child; left folds an open
    // node and otherwise goes to the parent.
    if (key == kDlgKeyRight && canExpand && !record.expanded) {
      dlgTreeExpand(dialog, id, node, true);
    } else if (key == kDlgKeyRight && record.expanded && !record.children.empty()) {
      dlgTreeSelect(dialog, id, record.children.front());
    } else if (key == kDlgKeyLeft && record.expanded) {
      dlgTreeExpand(dialog, id, node, false);
    } else if (key == kDlgKeyLeft && record.parent >= 0) {
      dlgTreeSelect(dialog, id, record.parent);
    }
    // Left and right count as used even when the node has nowhere to go.
    return true;
  }
  const int32_t line = movedLine(key, current, static_cast<int32_t>(lines.size()), pageStep(control));
  if (line < 0) return false;
  dlgTreeSelect(dialog, id, lines[static_cast<size_t>(line)].first);
  return true;
}

// Left/Right and Up/Down in a radio group tick the previous or next button of the group.
bool keyRadio(DlgWindow* dialog, DlgControl& control, uint32_t key) {
  const bool back = key == kDlgKeyLeft || key == kDlgKeyUp;
  if (!back && key != kDlgKeyRight && key != kDlgKeyDown) return false;
  size_t first = 0, end = 0;
  radioGroup(dialog->controls, indexOf(dialog, control), &first, &end);
  const size_t count = end - first;
  size_t index = indexOf(dialog, control);
  for (size_t step = 0; step < count; ++step) {
    // Going back is done by adding count - 1, since the unsigned index must not fall below 0: in a
    // group of 3 starting at 3, back from 3 gives 3 + (0 + 2) % 3 = 5.
    index = first + (index - first + (back ? count - 1 : 1)) % count;
    DlgControl& next = dialog->controls[index];
    // Hidden and disabled buttons are stepped over. The last of the count steps returns to the
    // starting button, so the loop ends even if no other can be used.
    if (next.visible && next.enabled) {
      dialog->focus = next.id;
      releaseButton(dialog, next);
      return true;
    }
  }
  return true;
}

bool isButton(const DlgControl& control) {
  return control.kind == DlgPushButton || control.kind == DlgCheckBox || control.kind == DlgRadioButton ||
         control.kind == DlgOwnerDrawButton;
}

// A key makes a whole click at once, so the pressed field used for the mouse is not touched.
void pressButton(DlgWindow* dialog, DlgControl& control) {
  if (control.kind == DlgOwnerDrawButton) {
    sendCommand(dialog, control.id, kDlgButtonClicked);
  } else {
    releaseButton(dialog, control);
  }
}

// The first match in template order wins. A hidden or disabled one is passed over, so a disabled
// default button does not react to Enter.
DlgControl* styledButton(DlgWindow* dialog, uint32_t style) {
  for (DlgControl& control : dialog->controls) {
    if (control.kind == DlgPushButton && (control.style & style) != 0 && control.visible && control.enabled) return &control;
  }
  return nullptr;
}

// Enter on a list or tree is its double click; on a button it presses it; elsewhere the default
// button is pressed.
void keyEnter(DlgWindow* dialog, DlgControl* focused) {
  if (focused != nullptr) {
    switch (focused->kind) {
      case DlgListView: {
        // Sent even when no row is selected; the procedure has to look up the selection itself.
        DlgNotifyHeader record = header(dialog, focused->id, kDlgNotifyDoubleClick);
        sendNotify(dialog, focused->id, &record);
        return;
      }
      case DlgTreeView:
        if (focused->selection >= 0) {
          const DlgTreeNode& record = focused->nodes[static_cast<size_t>(focused->selection)];
          if (record.hasChildren || !record.children.empty()) dlgTreeExpand(dialog, focused->id, focused->selection, !record.expanded);
        }
        return;
      case DlgListBox:
        if (focused->selection >= 0) sendCommand(dialog, focused->id, kDlgListDoubleClick);
        return;
      case DlgDropDownList:
        focused->dropped = !focused->dropped;
        if (focused->dropped) keepInView(*focused, focused->selection);
        return;
      case DlgPushButton:
      case DlgOwnerDrawButton:
        pressButton(dialog, *focused);
        return;
      // Edits, check boxes and radio buttons have no use for Enter and leave it to the default
      // button.
      default:
        break;
    }
  }
  if (DlgControl* button = styledButton(dialog, kDlgStyleDefault)) pressButton(dialog, *button);
}

void keyEscape(DlgWindow* dialog, DlgControl* focused) {
  // The first Escape folds an open list; it takes another one to leave the dialog.
  if (focused != nullptr && focused->kind == DlgDropDownList && focused->dropped) {
    focused->dropped = false;
    return;
  }
  if (!dialog->modal) return;
  // A cancel button is pressed like any other, so its procedure decides what follows. Without one
  // the dialog ends with kDlgIdCancel.
  if (DlgControl* button = styledButton(dialog, kDlgStyleCancel)) {
    pressButton(dialog, *button);
  } else {
    dlgEndDialog(dialog, kDlgIdCancel);
  }
}

void dialogKey(DlgWindow* dialog, uint32_t key) {
  DlgControl* focused = dialog->focus != 0 ? dlgFindControl(dialog, dialog->focus) : nullptr;
  // The focused control may have been hidden or disabled since it got the focus; it then gets no
  // keys, while Tab and Escape still work.
  if (focused != nullptr && !takesFocus(*focused)) focused = nullptr;
  // Keys that belong to the dialog as a whole come first; what is left goes to the focused
  // control.
  switch (key) {
    case kDlgKeyTab: moveFocus(dialog, s_shiftDown); return;
    case kDlgKeyEnter:
    case kDlgKeyPadEnter: keyEnter(dialog, focused); return;
    case kDlgKeyEscape: keyEscape(dialog, focused); return;
    case kDlgKeySpace:
      if (focused != nullptr && isButton(*focused)) pressButton(dialog, *focused);
      return;
    default: break;
  }
  if (focused == nullptr) return;
  switch (focused->kind) {
    case DlgListView: keyListView(dialog, *focused, key); break;
    case DlgListBox:
    case DlgDropDownList: keyItems(dialog, *focused, key); break;
    case DlgTreeView: keyTree(dialog, *focused, key); break;
    case DlgRadioButton: keyRadio(dialog, *focused, key); break;
    default: break;
  }
}

// A character typed outside an edit presses the button that marks it with '&'.
void mnemonic(DlgWindow* dialog, uint32_t character) {
  // Both sides are folded to lower case, so shift does not matter. Other characters than A to Z
  // cannot be mnemonics.
  if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
  if (character < 'a' || character > 'z') return;
  for (DlgControl& control : dialog->controls) {
    if (!isButton(control) || !control.visible || !control.enabled) continue;
    // The first '&' decides: "E&xit" answers to x. One at the very end marks nothing.
    const size_t mark = control.text.find('&');
    if (mark == std::string::npos || mark + 1 >= control.text.size()) continue;
    char letter = control.text[mark + 1];
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    if (static_cast<uint32_t>(static_cast<unsigned char>(letter)) != character) continue;
    // The focus moves too, as it would with a click on the button.
    dialog->focus = control.id;
    pressButton(dialog, control);
    return;
  }
}

void wheel(DlgControl& control, uint64_t wParam) {
  if (!scrolls(control)) return;
  // The turn is the signed upper half of the low 32 bits; the two casts keep its sign.
  const int32_t delta = static_cast<int16_t>(static_cast<uint16_t>(wParam >> 16));
  if (delta == 0) return;
  // 120 is one notch. A smaller turn counts as one notch in its direction, so fine-grained wheels
  // still scroll: 30 gives 1 and -240 gives -2.
  const int32_t notches = delta / 120 != 0 ? delta / 120 : (delta > 0 ? 1 : -1);
  // Turning away from the user is positive and moves towards the first line.
  control.scroll -= notches * kDlgWheelLines;
  clampScroll(control);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Units, pictures, lookup
// ---------------------------------------------------------------------------------------------

int32_t dlgUnitsToPixelsX(int32_t units) { return (units * 6 + 2) / 4; }
// A vertical unit is an eighth of 13 pixels and 4 rounds to the nearest: 8 units give 13 pixels, 3
// units give 43 / 8 = 5.
int32_t dlgUnitsToPixelsY(int32_t units) { return (units * 13 + 4) / 8; }

// A picture registered under a number already in use replaces the earlier one.
void dlgRegisterPicture(int32_t number, const DlgPicture& picture) { pictures()[number] = picture; }

// Entries of a std::map do not move when others are added, so the pointer outlasts later
// registrations.
const DlgPicture* dlgFindPicture(int32_t number) {
  const auto it = pictures().find(number);
  return it == pictures().end() ? nullptr : &it->second;
}

const std::vector<DlgWindow*>& dlgAllDialogs() { return s_dialogs; }

// Returns null for a dead dialog as well as for an unknown id, and most control calls below lean
// on that. The pointer must be fetched again after a message was sent.
DlgControl* dlgFindControl(DlgWindow* dialog, int32_t id) {
  if (!dlgAlive(dialog)) return nullptr;
  for (DlgControl& control : dialog->controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

// An '&' is dropped and the character after it taken as it is: "E&xit" gives "Exit", "a&&b" gives
// "a&b". One at the very end has nothing to mark and stays.
std::string dlgShownText(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

namespace {

// The width of a text drawn as it stands: every '&' doubled, so that none is taken as a mnemonic.
int32_t rawTextWidth(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    escaped += c;
    if (c == '&') escaped += '&';
  }
  return dlgBackendTextWidth(escaped);
}

}  // namespace

std::string dlgFitText(const std::string& text, int32_t width) { return dlgFitTextTo(text, width, rawTextWidth); }

// Shortens from the end, one character at a time, until the text with the dots fits. Each try is
// measured as a whole, so measure may use any font.
std::string dlgFitTextTo(const std::string& text, int32_t width, const std::function<int32_t(const std::string&)>& measure) {
  if (measure(text) <= width) return text;
  static const std::string kEllipsis = "...";
  size_t length = text.size();
  while (length > 0) {
    length -= 1;
    while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80) length -= 1;
    // The step above passes over UTF-8 continuation bytes, so a character of several bytes is
    // dropped whole and not split.
    const std::string candidate = text.substr(0, length) + kEllipsis;
    if (measure(candidate) <= width) return candidate;
  }
  // In a very narrow space the dots alone are tried, and if those do not fit either the text is
  // empty.
  return measure(kEllipsis) <= width ? kEllipsis : std::string();
}

std::string dlgStaticShownText(const DlgControl& control, const std::function<int32_t(const std::string&)>& measure) {
  const int32_t width = control.rect.right - control.rect.left;
  // The mnemonic marks go before measuring, since they are not shown and would use up width.
  const std::string text = dlgShownText(control.text);
  // A text of several lines (a message box's) is cut line by line.
  std::string shown;
  // Running up to and including the size gives an empty text one pass, and keeps the empty line
  // after a final line break.
  for (size_t start = 0; start <= text.size();) {
    // Without a further line break find answers npos, and the minimum turns that into the end of
    // the text.
    const size_t end = std::min(text.find('\n', start), text.size());
    if (start > 0) shown += '\n';
    shown += dlgFitTextTo(text.substr(start, end - start), width, measure ? measure : rawTextWidth);
    start = end + 1;
  }
  return shown;
}

DlgRect dlgScrollArea(const DlgControl& control) {
  DlgRect area = control.rect;
  // The header takes no rows; the minimum keeps the area from turning inside out in a control
  // lower than its header.
  if (control.kind == DlgListView) area.top = std::min(area.bottom, area.top + kDlgHeaderHeight);
  if (control.kind == DlgDropDownList) {
    // The open list lies below the control's own rectangle and is as high as its items, from one
    // row up to kDlgDropDownRows.
    const int32_t rows = std::clamp(static_cast<int32_t>(control.items.size()), 1, kDlgDropDownRows);
    area = {control.rect.left, control.rect.bottom, control.rect.right, control.rect.bottom + rows * kDlgRowHeight};
  }
  return area;
}

int32_t dlgControlLineCount(const DlgControl& control) {
  switch (control.kind) {
    case DlgListView: return static_cast<int32_t>(control.rows.size());
    // A folded node hides what is below it, so the count follows the expansion and changes without
    // nodes being added.
    case DlgTreeView: return static_cast<int32_t>(dlgTreeLines(control).size());
    case DlgListBox:
    case DlgDropDownList: return static_cast<int32_t>(control.items.size());
    default: return 0;
  }
}

DlgStaticColours dlgStaticColours(DlgWindow* dialog, const DlgControl& control) {
  DlgStaticColours colours{kDlgTextColour, kDlgBackgroundColour, true};
  // wParam carries a pointer to the local record, which the procedure may overwrite during the
  // call; untouched fields keep the defaults.
  dlgSend(dialog, kDlgMsgCtlColorStatic, reinterpret_cast<uint64_t>(&colours), control.id);
  return colours;
}

// ---------------------------------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------------------------------

DlgWindow* dlgCreate(const DlgTemplate& dialogTemplate, PfWindow* owner, DlgProc proc, int64_t initParam) {
  DlgWindow* dialog = new DlgWindow{};
  dialog->resourceId = dialogTemplate.resourceId;
  dialog->owner = owner;
  dialog->proc = proc;
  // Both corners are converted, not the width, so neighbours that touch in units touch in pixels:
  // x 3 and width 3 give 5 to 9, while 3 units alone would be 5 wide.
  dialog->rect = {dlgUnitsToPixelsX(dialogTemplate.x), dlgUnitsToPixelsY(dialogTemplate.y),
                  dlgUnitsToPixelsX(dialogTemplate.x + dialogTemplate.width),
                  dlgUnitsToPixelsY(dialogTemplate.y + dialogTemplate.height)};
  dialog->visible = true;
  // A dialog made while a key is down must not take that key's character as its own input;
  // dlgIsDialogMessage swallows it later.
  dialog->charHeld = s_keyPressOpen;
  for (size_t i = 0; i < dialogTemplate.controlCount; ++i) {
    const DlgControlTemplate& item = dialogTemplate.controls[i];
    DlgControl control{};
    control.kind = item.kind;
    control.id = item.id;
    control.style = item.style;
    control.visible = (item.style & kDlgStyleHidden) == 0;
    control.enabled = (item.style & kDlgStyleDisabled) == 0;
    control.text = item.text != nullptr ? item.text : "";
    const int32_t left = dlgUnitsToPixelsX(item.x);
    const int32_t top = dlgUnitsToPixelsY(item.y);
    control.rect = {left, top, dlgUnitsToPixelsX(item.x + item.width), dlgUnitsToPixelsY(item.y + item.height)};
    if (item.kind == DlgPictureStatic) {
      // A picture static takes the size of its picture.
      control.picture = static_cast<int32_t>(std::strtol(control.text.c_str(), nullptr, 10));
      const DlgPicture* picture = dlgFindPicture(control.picture);
      // An unknown picture makes the whole creation fail. The dialog is not in s_dialogs yet, so
      // it can be deleted directly.
      if (picture == nullptr) {
        delete dialog;
        return nullptr;
      }
      control.rect.right = left + picture->width;
      control.rect.bottom = top + picture->height;
    }
    dialog->controls.push_back(std::move(control));
  }
  // Must come before the initial message: dlgSend and the control calls refuse a dialog that is
  // not in this list.
  s_dialogs.push_back(dialog);
  s_focusDialog = dialog;
  // The keyboard focus starts on the first control that takes it.
  for (const DlgControl& control : dialog->controls) {
    // Edits are passed over here, though Tab and a click still reach them. When nothing else takes
    // focus, the field stays 0.
    if (takesFocus(control) && control.kind != DlgEdit) {
      dialog->focus = control.id;
      break;
    }
  }
  dlgSend(dialog, kDlgMsgInitDialog, 0, initParam);
  // The procedure may have destroyed the dialog while it was being set up; the caller then gets
  // null.
  if (!dlgAlive(dialog)) return nullptr;
  // A radio group holds the focus on its ticked button, as Tab brings it there, so the arrow
  // keys start from the choice the procedure ticked.
  const std::vector<int32_t> stops = tabStops(dialog);
  const DlgControl* focused = dlgFindControl(dialog, dialog->focus);
  // The first radio button got the focus above, before the procedure could tick another one of its
  // group.
  if (focused != nullptr && focused->kind == DlgRadioButton && !focused->checked) {
    size_t first = 0, end = 0;
    radioGroup(dialog->controls, indexOf(dialog, *focused), &first, &end);
    for (size_t i = first; i < end; ++i) {
      // tabStops holds no more than one button of a group, so at most one id matches.
      if (std::find(stops.begin(), stops.end(), dialog->controls[i].id) != stops.end()) dialog->focus = dialog->controls[i].id;
    }
  }
  return dialog;
}

// Looks for the pointer in the list before reading through it, so a dialog that has been freed can
// be asked about without touching its memory.
bool dlgAlive(const DlgWindow* dialog) {
  return dialog != nullptr && std::find(s_dialogs.begin(), s_dialogs.end(), dialog) != s_dialogs.end() &&
         !dialog->destroyed;
}

void dlgDestroy(DlgWindow* dialog) {
  if (!dlgAlive(dialog)) return;
  // Sent while the dialog still counts as alive, so the procedure can read its controls; after the
  // mark below dlgSend would refuse it.
  dlgSend(dialog, kDlgMsgDestroy, 0, 0);
  dialog->destroyed = true;
  dialog->visible = false;
  s_dialogs.erase(std::find(s_dialogs.begin(), s_dialogs.end(), dialog));
  // The focus goes to the newest dialog left.
  if (s_focusDialog == dialog) s_focusDialog = s_dialogs.empty() ? nullptr : s_dialogs.back();
  if (s_captureDialog == dialog) s_captureDialog = nullptr;
  // Messages already routed to it are dropped with it.
  for (DlgMessage& queued : s_queue) {
    if (queued.dialog == dialog) queued.message = 0;
  }
  // Freed at once when none of its calls is running; otherwise the dlgSend or the modal loop that
  // holds it frees it later.
  s_doomed.push_back(dialog);
  freeDoomed();
}

intptr_t dlgSend(DlgWindow* dialog, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (!dlgAlive(dialog) || dialog->proc == nullptr) return 0;
  // Keeps the object from being freed while its procedure runs, even when the procedure destroys
  // it. Nested messages add to the count, so the outermost one frees it.
  ++dialog->activeCalls;
  const intptr_t answer = dialog->proc(dialog, message, wParam, lParam);
  --dialog->activeCalls;
  // The count is lowered first, because freeDoomed spares a dialog with calls still running.
  if (dialog->destroyed) freeDoomed();
  return answer;
}

void dlgShow(DlgWindow* dialog, bool visible) {
  if (dlgAlive(dialog)) dialog->visible = visible;
}

// -1 stands for a dialog that is gone.
int32_t dlgResourceId(const DlgWindow* dialog) { return dlgAlive(dialog) ? dialog->resourceId : -1; }

DlgRect dlgWindowRect(const DlgWindow* dialog) { return dlgAlive(dialog) ? dialog->rect : DlgRect{0, 0, 0, 0}; }

int32_t dlgModalDepth() { return s_modalDepth; }

// Just records the answer; the dialog stays alive until the modal loop sees the flag and destroys
// it. When called twice, the last result counts.
void dlgEndDialog(DlgWindow* dialog, intptr_t result) {
  if (!dlgAlive(dialog)) return;
  dialog->ended = true;
  dialog->result = result;
}

intptr_t dlgModal(const DlgTemplate& dialogTemplate, DlgWindow* owner, DlgProc proc, int64_t initParam) {
  // The new dialog gets the window of its owner, not the owner itself; without a living owner
  // there is none.
  return dlgModalInWindow(dialogTemplate, dlgAlive(owner) ? owner->owner : nullptr, proc, initParam);
}

intptr_t dlgModalInWindow(const DlgTemplate& dialogTemplate, PfWindow* window, DlgProc proc, int64_t initParam) {
  // Creating the dialog takes the keyboard focus, so the earlier holder is noted to get it back at
  // the end.
  DlgWindow* const focusBefore = s_focusDialog;
  DlgWindow* dialog = dlgCreate(dialogTemplate, window, proc, initParam);
  // The picture was missing or the procedure destroyed the dialog while it was set up.
  if (dialog == nullptr) return -1;
  // Set after the initial message, so the loop below also finds an end that the procedure asked
  // for during it and does not run at all.
  dialog->modal = true;
  ++dialog->activeCalls;  // the loop holds it until it returns
  ++s_modalDepth;
  bool quit = false;
  while (!dialog->ended && !dialog->destroyed && !quit) {
    dlgBackendCollectInput();
    // A termination signal ends every modal loop; the main loop then shuts the program down.
    if (pfQuitRequested()) break;
    DlgMessage message;
    bool any = false;
    // Takes the waiting messages before drawing, so one picture shows the effect of them all. The
    // flags are tested before a message is taken, so input after the end stays queued for others.
    while (!dialog->ended && !dialog->destroyed && dlgPeekMessage(&message)) {
      any = true;
      if (message.message == kDlgMsgQuit) {
        // The quit request ends the loop and stays for the outer loop.
        quit = true;
        // Posting it again also stops this loop from fetching it twice, because the break leaves
        // at once.
        dlgPostInput(kDlgMsgQuit, 0, 0, 0);
        break;
      }
      if (message.message == kDlgMsgClose) {
        // The window's close box while a box is up cancels the box.
        dlgEndDialog(dialog, kDlgIdCancel);
        break;
      }
      // The owner and every other dialog are disabled while the box is up.
      if (message.dialog == dialog) dlgIsDialogMessage(dialog, &message);
    }
    // Idles just when a round brought no message, which keeps the loop from spinning without
    // delaying input.
    if (!dialog->ended && !dialog->destroyed && !quit) {
      dlgDrawAll();
      if (!any) dlgBackendModalIdle();
    }
  }
  --s_modalDepth;
  // Read before the hold is given up, as the calls below may free the dialog. A loop that ended
  // without dlgEndDialog answers -1.
  const intptr_t result = dialog->ended ? dialog->result : -1;
  --dialog->activeCalls;
  if (dlgAlive(dialog)) {
    dlgDestroy(dialog);
  } else {
    // The procedure destroyed the dialog itself, and the loop's own hold was what still kept it in
    // s_doomed.
    freeDoomed();
  }
  // The earlier holder may have been destroyed while the box was up; the focus then stays where
  // dlgDestroy put it.
  if (dlgAlive(focusBefore)) s_focusDialog = focusBefore;
  return result;
}

void dlgResetAll() {
  while (!s_dialogs.empty()) dlgDestroy(s_dialogs.back());
  // Cleared after the dialogs are gone, because their destroy messages may still have posted
  // input.
  s_queue.clear();
  s_focusDialog = nullptr;
  s_captureDialog = nullptr;
  s_shiftDown = false;
  s_keyPressOpen = false;
}

// ---------------------------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------------------------

void dlgPostInput(uint32_t message, uint64_t wParam, int32_t x, int32_t y) {
  // Records no target: it is chosen when the message is fetched, so it reflects the dialogs that
  // exist then.
  DlgMessage record{};
  record.message = message;
  record.wParam = wParam;
  record.x = x;
  record.y = y;
  record.time = pfClockMs();
  // The time is when the input was posted, not when it is handled.
  s_queue.push_back(record);
}

bool dlgPeekMessage(DlgMessage* message) {
  while (!s_queue.empty()) {
    DlgMessage record = s_queue.front();
    s_queue.pop_front();
    if (record.message == 0) continue;
    // A message that finds no dialog is still handed out, with a null dialog, so the caller can
    // use it.
    record.dialog = nullptr;
    record.control = 0;
    const bool mouse = (record.message >= kDlgMsgMouseMove && record.message <= kDlgMsgRButtonUp) ||
                       record.message == kDlgMsgMouseWheel;
    const bool key = record.message >= kDlgMsgKeyDown && record.message <= kDlgMsgSysKeyDown;
    if (key && (record.wParam == kDlgKeyLeftShift || record.wParam == kDlgKeyRightShift)) {
      // Both kinds of key-down set it, and the release clears it.
      s_shiftDown = record.message != kDlgMsgKeyUp;
    }
    // A key-down opens the press; its character, its release or a system key closes it. dlgCreate
    // copies this state into charHeld.
    if (key || record.message == kDlgMsgChar) s_keyPressOpen = record.message == kDlgMsgKeyDown;
    // The capture covers moves and the release of the left button; a wheel turn during a drag is
    // routed like any other.
    const bool captured = mouse && dlgAlive(s_captureDialog) && s_captureDialog->dragBar != 0 &&
                          (record.message == kDlgMsgMouseMove || record.message == kDlgMsgLButtonUp);
    if (captured) {
      // A dragged scroll-bar thumb follows the mouse wherever it goes until the button is let go.
      DlgWindow* dialog = s_captureDialog;
      record.dialog = dialog;
      record.control = dialog->dragBar;
      record.lParam = packPoint(record.x - dialog->rect.left, record.y - dialog->rect.top);
    } else if (mouse) {
      // Kept when no dialog lies under the mouse: the point then counts from the window's corner.
      record.lParam = packPoint(record.x, record.y);
      // From the newest dialog down, so one that covers another gets the mouse.
      for (auto it = s_dialogs.rbegin(); it != s_dialogs.rend(); ++it) {
        DlgWindow* dialog = *it;
        if (!dialog->visible || !inside(dialog->rect, record.x, record.y)) continue;
        // With a modal box up, only it takes the mouse.
        if (s_modalDepth > 0 && !dialog->modal) break;
        record.dialog = dialog;
        const int32_t x = record.x - dialog->rect.left;
        const int32_t y = record.y - dialog->rect.top;
        record.lParam = packPoint(x, y);
        for (const DlgControl& control : dialog->controls) {
          // A disabled control is looked through, so a press on it reaches the dialog without a
          // control.
          if (!control.visible || !control.enabled || transparentToMouse(control)) continue;
          // The open list reaches outside the control's rectangle and needs a test of its own.
          const bool dropped = control.kind == DlgDropDownList && control.dropped && inside(dlgScrollArea(control), x, y);
          if (inside(control.rect, x, y) || dropped) {
            record.control = control.id;
            // Once a control is hit, the point counts from its corner, not from the dialog's.
            record.lParam = packPoint(x - control.rect.left, y - control.rect.top);
            break;
          }
        }
        break;
      }
    } else if (key) {
      // Without a visible focus dialog the key keeps a null target and stays for the program.
      if (dlgAlive(s_focusDialog) && s_focusDialog->visible) {
        record.dialog = s_focusDialog;
        record.control = s_focusDialog->focus;
      }
    }
    *message = record;
    return true;
  }
  return false;
}

bool dlgInputWaiting() {
  // Dropped records stay in the queue until fetched, so a queue that is not empty can still mean
  // no input.
  return std::any_of(s_queue.begin(), s_queue.end(), [](const DlgMessage& queued) { return queued.message != 0; });
}

// Answers whether the message belonged to the dialog, not whether it had an effect; a caller
// should not handle it again after true.
bool dlgIsDialogMessage(DlgWindow* dialog, DlgMessage* message) {
  if (!dlgAlive(dialog) || message->dialog != dialog) return false;
  // Looked up again by id, since handlers run between fetching and handling may have changed the
  // dialog.
  DlgControl* control = message->control != 0 ? dlgFindControl(dialog, message->control) : nullptr;
  // A click on a control of the dialog gives the dialog the keyboard focus.
  if (control != nullptr && (message->message == kDlgMsgLButtonDown || message->message == kDlgMsgLButtonDoubleClick)) {
    s_focusDialog = dialog;
  }
  switch (message->message) {
    case kDlgMsgLButtonDown:
    case kDlgMsgLButtonDoubleClick:
      // A click elsewhere folds an open drop-down list.
      for (DlgControl& other : dialog->controls) {
        if (&other != control) other.dropped = false;
      }
      // The other lists are folded before this runs, and the pressed one is left open so
      // clickDropDown can read the choice from it.
      if (control != nullptr) mouseDown(dialog, *control, *message);
      break;
    case kDlgMsgLButtonUp: {
      const int32_t pressed = dialog->pressed;
      // Cleared before the button's command is sent, so a procedure that looks no longer sees it
      // pressed. Letting go elsewhere thus cancels the press.
      dialog->pressed = 0;
      // The end of a drag is no click, even when the mouse is over a button by then.
      if (dialog->dragBar != 0) {
        dialog->dragBar = 0;
        if (s_captureDialog == dialog) s_captureDialog = nullptr;
        break;
      }
      if (control != nullptr && pressed == control->id) releaseButton(dialog, *control);
      break;
    }
    case kDlgMsgMouseMove:
      if (dialog->dragBar != 0) {
        if (DlgControl* dragged = dlgFindControl(dialog, dialog->dragBar)) {
          dragScrollBar(*dragged, message->y - dialog->rect.top, dialog->dragOffset);
        }
      }
      break;
    case kDlgMsgMouseWheel:
      if (control != nullptr) wheel(*control, message->wParam);
      break;
    case kDlgMsgKeyDown:
      // A new key press means the character held back for the old one will not come any more.
      dialog->charHeld = false;
      dialogKey(dialog, static_cast<uint32_t>(message->wParam));
      break;
    case kDlgMsgKeyUp:
      dialog->charHeld = false;
      break;
    case kDlgMsgChar: {
      if (dialog->charHeld) {
        // The character of the key press that made this dialog.
        dialog->charHeld = false;
        break;
      }
      // Characters follow the dialog's focus, not the control stored in the message.
      DlgControl* focused = dlgFindControl(dialog, dialog->focus);
      if (focused != nullptr && focused->kind == DlgEdit) {
        editKey(dialog, *focused, *message);
      } else {
        mnemonic(dialog, static_cast<uint32_t>(message->wParam));
      }
      break;
    }
    default:
      break;
  }
  return true;
}

void dlgBackendPoll() { dlgBackendCollectInput(); }

void dlgDrawAll() {
  for (DlgWindow* dialog : s_dialogs) {
    // Cleared before the visibility test, so a hidden dialog keeps nothing from its last picture.
    // The paint message then fills the list anew.
    dialog->paint.clear();
    if (!dialog->visible) continue;
    dlgSend(dialog, kDlgMsgPaint, 0, 0);
    // Each message may destroy the dialog, so this is asked again before the next control is read.
    for (size_t i = 0; dlgAlive(dialog) && i < dialog->controls.size(); ++i) {
      const DlgControl& control = dialog->controls[i];
      if (control.kind != DlgOwnerDrawButton || !control.visible) continue;
      DlgDrawItem item{control.id, control.rect, dialog->pressed == control.id, dialog->focus == control.id};
      dlgSend(dialog, kDlgMsgDrawItem, static_cast<uint64_t>(control.id), reinterpret_cast<intptr_t>(&item));
    }
  }
  // The backend draws once, after the procedures have recorded their commands.
  dlgBackendDraw();
}

// ---------------------------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------------------------

bool dlgControlExists(const DlgWindow* dialog, int32_t id) { return findConst(dialog, id) != nullptr; }

// An unknown id is ignored. Focus is not moved off a hidden control; takesFocus keeps the keys
// away from it.
void dlgShowControl(DlgWindow* dialog, int32_t id, bool visible) {
  if (DlgControl* control = dlgFindControl(dialog, id)) control->visible = visible;
}

// An unknown control counts as not visible.
bool dlgControlVisible(const DlgWindow* dialog, int32_t id) {
  const DlgControl* control = findConst(dialog, id);
  return control != nullptr && control->visible;
}

void dlgEnableControl(DlgWindow* dialog, int32_t id, bool enabled) {
  if (DlgControl* control = dlgFindControl(dialog, id)) control->enabled = enabled;
}

bool dlgControlEnabled(const DlgWindow* dialog, int32_t id) {
  const DlgControl* control = findConst(dialog, id);
  return control != nullptr && control->enabled;
}

bool dlgControlRect(const DlgWindow* dialog, int32_t id, DlgRect* rect) {
  const DlgControl* control = findConst(dialog, id);
  // The caller's rectangle stays unchanged when the control is unknown.
  if (control == nullptr) return false;
  *rect = control->rect;
  return true;
}

// Sends no edit message, so a procedure can set text in answer to one without calling itself
// again. Null counts as empty text.
void dlgSetText(DlgWindow* dialog, int32_t id, const char* text) {
  DlgControl* control = dlgFindControl(dialog, id);
  if (control == nullptr) return;
  control->text = text != nullptr ? text : "";
  // Matches what editKey does with typed letters, so the text follows the style whichever way it
  // came.
  if (control->kind == DlgEdit && (control->style & kDlgStyleUpperCase) != 0) {
    for (char& c : control->text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
}

int32_t dlgGetText(const DlgWindow* dialog, int32_t id, char* out, int32_t capacity) {
  const DlgControl* control = findConst(dialog, id);
  // An unknown control gives an empty string and 0, the same as an empty text.
  return copyText(control != nullptr ? control->text : std::string(), out, capacity);
}

void dlgSetCheck(DlgWindow* dialog, int32_t id, bool checked) {
  // Changes this one control and sends nothing; the other radio buttons of a group have to be
  // cleared by the caller.
  if (DlgControl* control = dlgFindControl(dialog, id)) control->checked = checked;
}

bool dlgGetCheck(const DlgWindow* dialog, int32_t id) {
  const DlgControl* control = findConst(dialog, id);
  return control != nullptr && control->checked;
}

void dlgSetPicture(DlgWindow* dialog, int32_t id, int32_t pictureNumber) {
  DlgControl* control = dlgFindControl(dialog, id);
  const DlgPicture* picture = dlgFindPicture(pictureNumber);
  if (control == nullptr || picture == nullptr || control->kind != DlgPictureStatic) return;
  control->picture = pictureNumber;
  // The upper left corner stays put and the size follows the picture, as in dlgCreate.
  control->rect.right = control->rect.left + picture->width;
  control->rect.bottom = control->rect.top + picture->height;
}

// ---- drop-down lists and list boxes ---------------------------------------------------------

int32_t dlgListAdd(DlgWindow* dialog, int32_t id, const char* text) {
  DlgControl* control = dlgFindControl(dialog, id);
  if (control == nullptr) return -1;
  const std::string item = text != nullptr ? text : "";
  auto position = control->items.end();
  // Behind equal items, so duplicates keep the order in which they were added.
  if ((control->style & kDlgStyleSorted) != 0) position = std::upper_bound(control->items.begin(), control->items.end(), item);
  const int32_t index = static_cast<int32_t>(position - control->items.begin());
  control->items.insert(position, item);
  // The selection is a position, so an insertion at or before it moves it: with item 1 selected,
  // adding at 0 makes it 2. No selection is -1 and stays, as index is 0 or more.
  if (control->selection >= index) ++control->selection;
  return index;
}

void dlgListClear(DlgWindow* dialog, int32_t id) {
  if (DlgControl* control = dlgFindControl(dialog, id)) {
    control->items.clear();
    // The selection is dropped without a message.
    control->selection = -1;
    control->scroll = 0;
  }
}

void dlgListDelete(DlgWindow* dialog, int32_t id, int32_t index) {
  DlgControl* control = dlgFindControl(dialog, id);
  if (control == nullptr || index < 0 || index >= static_cast<int32_t>(control->items.size())) return;
  control->items.erase(control->items.begin() + index);
  // Deleting the selected item leaves none selected; deleting one before it moves the position
  // down with the item.
  if (control->selection == index) {
    control->selection = -1;
  } else if (control->selection > index) {
    --control->selection;
  }
}

int32_t dlgListCount(const DlgWindow* dialog, int32_t id) {
  const DlgControl* control = findConst(dialog, id);
  return control != nullptr ? static_cast<int32_t>(control->items.size()) : 0;
}

void dlgListSetSelection(DlgWindow* dialog, int32_t id, int32_t index) {
  DlgControl* control = dlgFindControl(dialog, id);
  if (control == nullptr) return;
  // An index out of range clears the selection. No command is sent, unlike a choice made by the
  // user.
  control->selection = index >= 0 && index < static_cast<int32_t>(control->items.size()) ? index : -1;
  // A drop-down list needs no scrolling here, since opening it brings the selection into view.
  if (control->kind == DlgListBox) keepInView(*control, control->selection);
}

int32_t dlgListSelection(const DlgWindow* dialog, int32_t id) {
  const DlgControl* control = findConst(dialog, id);
  return control != nullptr ? control->selection : -1;
}

int32_t dlgListItemText(const DlgWindow* dialog, int32_t id, int32_t index, char* out, int32_t capacity) {
  const DlgControl* control = findConst(dialog, id);
  if (control == nullptr || index < 0 || index >= static_cast<int32_t>(control->items.size())) return copyText("", out, capacity);
  return copyText(control->items[static_cast<size_t>(index)], out, capacity);
}

// ---- list views -----------------------------------------------------------------------------

void dlgListViewAddColumn(DlgWindow* dialog, int32_t id, const char* title, int32_t widthPixels) {
  if (DlgControl* control = dlgFindControl(dialog, id)) control->columns.push_back({title != nullptr ? title : "", widthPixels});
}

int32_t dlgListViewAdd(DlgWindow* dialog, int32_t id, const char* text, int64_t itemParam) {
  DlgControl* control = dlgFindControl(dialog, id);
  if (control == nullptr || control->kind != DlgListView) return -1;
  // Null text makes a row whose cells are asked from the procedure when needed; an empty string
  // makes a row that is simply blank.
  control->rows.push_back({text == nullptr, text != nullptr ? text : "", itemParam, false});
  return static_cast<int32_t>(control->rows.size()) - 1;
}

void dlgListViewClear(DlgWindow* dialog, int32_t id) {
  if (DlgControl* control = dlgFindControl(dialog, id)) {
    // The selected mark is part of the row and goes with it; the columns stay.
    control->rows.clear();
    control->scroll = 0;
  }
}

int32_t dlgListViewCount(const DlgWindow* dialog, int32_t id) {
  const DlgControl* control = findConst(dialog, id);
  return control != nullptr ? static_cast<int32_t>(control->rows.size()) : 0;
}

void dlgListViewSelect(DlgWindow* dialog, int32_t id, int32_t item) {
  DlgControl* control = dlgFindControl(dialog, id);
  if (control == nullptr || control->kind != DlgListView) return;
  const int32_t count = static_cast<int32_t>(control->rows.size());
  // An index past the end counts as clearing the selection.
  if (item >= count) item = -1;
  const int32_t old = dlgListViewSelection(dialog, id);
  // Selecting the row that is already selected sends nothing, which also ends a procedure's own
  // call from within the message.
  if (old == item) return;
  // The row losing the selection is reported before the row gaining it.
  if (old >= 0) {
    control->rows[static_cast<size_t>(old)].selected = false;
    DlgListViewChange change{header(dialog, id, kDlgListViewItemChanged), old, 0, kDlgItemSelected, 0,
                             control->rows[static_cast<size_t>(old)].param};
    sendNotify(dialog, id, &change.header);
    // The procedure has just run and may have destroyed the dialog or removed rows, so the control
    // is fetched and the index checked again.
    control = dlgFindControl(dialog, id);
    if (control == nullptr || item >= static_cast<int32_t>(control->rows.size())) return;
  }
  if (item >= 0) {
    control->rows[static_cast<size_t>(item)].selected = true;
    // Scrolled before the message, so the procedure sees the row where it will be shown.
    keepInView(*control, item);
    DlgListViewChange change{header(dialog, id, kDlgListViewItemChanged), item, 0, 0, kDlgItemSelected,
                             control->rows[static_cast<size_t>(item)].param};
    sendNotify(dialog, id, &change.header);
  }
}

int32_t dlgListViewSelection(const DlgWindow* dialog, int32_t id) {
  const DlgControl* control = findConst(dialog, id);
  if (control == nullptr) return -1;
  // The selection is kept as a mark on the row, so it stays with the row when dlgListViewSort
  // moves it.
  for (size_t i = 0; i < control->rows.size(); ++i) {
    if (control->rows[i].selected) return static_cast<int32_t>(i);
  }
  return -1;
}

int64_t dlgListViewItemParam(const DlgWindow* dialog, int32_t id, int32_t item) {
  const DlgControl* control = findConst(dialog, id);
  if (control == nullptr || item < 0 || item >= static_cast<int32_t>(control->rows.size())) return 0;
  return control->rows[static_cast<size_t>(item)].param;
}

int32_t dlgListViewCellText(DlgWindow* dialog, int32_t id, int32_t item, int32_t subItem, char* out, int32_t capacity) {
  DlgControl* control = dlgFindControl(dialog, id);
  if (control == nullptr || item < 0 || item >= static_cast<int32_t>(control->rows.size()) || capacity <= 0) {
    return copyText("", out, capacity);
  }
  const DlgListViewRow& row = control->rows[static_cast<size_t>(item)];
  // A row with text of its own has it in the first column; the other columns are blank.
  if (!row.callbackText) return copyText(subItem == 0 ? row.text : std::string(), out, capacity);
  // If the procedure does not write anything, the cell is empty rather than showing what was in
  // the buffer.
  out[0] = '\0';
  // The procedure writes straight into the caller's buffer, whose capacity it is given.
  DlgListViewDisplayInfo info{header(dialog, id, kDlgListViewGetDisplayInfo), item, subItem, row.param, out, capacity};
  sendNotify(dialog, id, &info.header);
  out[capacity - 1] = '\0';  // whatever the procedure wrote stays inside the buffer
  return static_cast<int32_t>(std::strlen(out));
}

void dlgListViewSort(DlgWindow* dialog, int32_t id, int32_t (*compare)(int64_t, int64_t, int64_t), int64_t context) {
  DlgControl* control = dlgFindControl(dialog, id);
  if (control == nullptr || compare == nullptr) return;
  // Compares the values given with the rows, not their texts; a negative answer puts a before b.
  // Rows that compare equal keep their order.
  std::stable_sort(control->rows.begin(), control->rows.end(), [&](const DlgListViewRow& a, const DlgListViewRow& b) {
    return compare(a.param, b.param, context) < 0;
  });
}

// ---- tree views -----------------------------------------------------------------------------

int32_t dlgTreeAdd(DlgWindow* dialog, int32_t id, int32_t parent, const char* text, int32_t image, bool hasChildren,
                   int64_t nodeParam) {
  DlgControl* tree = dlgFindControl(dialog, id);
  if (tree == nullptr || tree->kind != DlgTreeView || (parent != -1 && !validNode(tree, parent))) return -1;
  // The number is the node's place in the list; it stays the same when siblings are sorted or
  // nodes are removed.
  const int32_t node = static_cast<int32_t>(tree->nodes.size());
  tree->nodes.push_back({text != nullptr ? text : "", parent, image, hasChildren, false, true, nodeParam, {}});
  // Taken after the push, which may move the nodes and would leave an earlier reference pointing
  // at freed memory.
  std::vector<int32_t>& siblings = parent == -1 ? tree->roots : tree->nodes[static_cast<size_t>(parent)].children;
  siblings.push_back(node);
  if ((tree->style & kDlgStyleSorted) != 0) sortTreeChildren(*tree, siblings);
  return node;
}

void dlgTreeClear(DlgWindow* dialog, int32_t id) {
  if (DlgControl* tree = dlgFindControl(dialog, id)) {
    // Numbering starts again at 0, so node numbers from before must be forgotten.
    tree->nodes.clear();
    tree->roots.clear();
    tree->selection = -1;
    tree->scroll = 0;
  }
}

void dlgTreeRemoveChildren(DlgWindow* dialog, int32_t id, int32_t node) {
  DlgControl* tree = dlgFindControl(dialog, id);
  if (!validNode(tree, node)) return;
  DlgTreeNode& record = tree->nodes[static_cast<size_t>(node)];
  // The whole branch below each child dies with it, while the node itself stays.
  for (int32_t child : record.children) removeNodeTree(*tree, child);
  record.children.clear();
  // The selected node was in the removed branch, so the selection moves up to node. No message is
  // sent for it.
  if (tree->selection >= 0 && !tree->nodes[static_cast<size_t>(tree->selection)].alive) tree->selection = node;
  clampScroll(*tree);
}

void dlgTreeExpand(DlgWindow* dialog, int32_t id, int32_t node, bool expand) {
  DlgControl* tree = dlgFindControl(dialog, id);
  // Asking for the state the node already has sends no message.
  if (!validNode(tree, node) || tree->nodes[static_cast<size_t>(node)].expanded == expand) return;
  // The procedure hears of the expansion before the children are shown, so it can add them now.
  DlgTreeViewNotify notify{header(dialog, id, kDlgTreeViewItemExpanding), expand ? kDlgTreeExpand : kDlgTreeCollapse, -1,
                           node, tree->nodes[static_cast<size_t>(node)].param};
  // Any answer but 0 refuses the change, and the node stays as it was.
  if (sendNotify(dialog, id, &notify.header) != 0) return;
  // The procedure may have added nodes, removed this one or destroyed the dialog, so nothing
  // fetched before the message can be used.
  tree = dlgFindControl(dialog, id);
  if (!validNode(tree, node)) return;
  DlgTreeNode& record = tree->nodes[static_cast<size_t>(node)];
  record.expanded = expand;
  if ((tree->style & kDlgStyleSorted) != 0) sortTreeChildren(*tree, record.children);
  // A collapse that folds the selection away gives the selection to the folded node.
  bool selectionFolded = false;
  // Climbs from the selected node's parent to the root. If it meets node, the selection lies
  // somewhere below it, at any depth. An expansion skips the walk.
  for (int32_t above = tree->selection >= 0 ? tree->nodes[static_cast<size_t>(tree->selection)].parent : -1;
       !expand && above >= 0; above = tree->nodes[static_cast<size_t>(above)].parent) {
    if (above == node) selectionFolded = true;
  }
  // A collapse leaves fewer lines, and the old scroll could show empty space below them.
  clampScroll(*tree);
  // Comes last because it sends a message of its own, after which tree and record could be out of
  // date.
  if (selectionFolded) dlgTreeSelect(dialog, id, node);
}

bool dlgTreeExpanded(const DlgWindow* dialog, int32_t id, int32_t node) {
  const DlgControl* tree = findConst(dialog, id);
  return validNode(tree, node) && tree->nodes[static_cast<size_t>(node)].expanded;
}

void dlgTreeSelect(DlgWindow* dialog, int32_t id, int32_t node) {
  DlgControl* tree = dlgFindControl(dialog, id);
  // -1 clears the selection. Choosing the selected node again sends nothing.
  if (tree == nullptr || (node != -1 && !validNode(tree, node)) || tree->selection == node) return;
  const int32_t old = tree->selection;
  // Stored before the message, so a procedure that asks for the selection gets the new node.
  tree->selection = node;
  // The selected node is scrolled into view when it shows (all its ancestors are expanded).
  const auto lines = dlgTreeLines(*tree);
  for (size_t line = 0; line < lines.size(); ++line) {
    if (lines[line].first == node) keepInView(*tree, static_cast<int32_t>(line));
  }
  DlgTreeViewNotify notify{header(dialog, id, kDlgTreeViewSelectionChanged), 0, old, node,
                           node >= 0 ? tree->nodes[static_cast<size_t>(node)].param : 0};
  sendNotify(dialog, id, &notify.header);
}

int32_t dlgTreeSelection(const DlgWindow* dialog, int32_t id) {
  const DlgControl* tree = findConst(dialog, id);
  return tree != nullptr ? tree->selection : -1;
}

int32_t dlgTreeParent(const DlgWindow* dialog, int32_t id, int32_t node) {
  const DlgControl* tree = findConst(dialog, id);
  // -1 stands both for a root and for a node that does not exist.
  return validNode(tree, node) ? tree->nodes[static_cast<size_t>(node)].parent : -1;
}

int32_t dlgTreeChildCount(const DlgWindow* dialog, int32_t id, int32_t node) {
  const DlgControl* tree = findConst(dialog, id);
  if (tree == nullptr) return 0;
  // -1 as the node means the level of the roots, as in dlgTreeAdd.
  if (node == -1) return static_cast<int32_t>(tree->roots.size());
  return validNode(tree, node) ? static_cast<int32_t>(tree->nodes[static_cast<size_t>(node)].children.size()) : 0;
}

int32_t dlgTreeChild(const DlgWindow* dialog, int32_t id, int32_t node, int32_t index) {
  const DlgControl* tree = findConst(dialog, id);
  // The count answers 0 for an invalid node, so this one check covers the node and the index.
  if (tree == nullptr || index < 0 || index >= dlgTreeChildCount(dialog, id, node)) return -1;
  return node == -1 ? tree->roots[static_cast<size_t>(index)] : tree->nodes[static_cast<size_t>(node)].children[static_cast<size_t>(index)];
}

int32_t dlgTreeText(const DlgWindow* dialog, int32_t id, int32_t node, char* out, int32_t capacity) {
  const DlgControl* tree = findConst(dialog, id);
  return copyText(validNode(tree, node) ? tree->nodes[static_cast<size_t>(node)].text : std::string(), out, capacity);
}

int64_t dlgTreeParam(const DlgWindow* dialog, int32_t id, int32_t node) {
  const DlgControl* tree = findConst(dialog, id);
  return validNode(tree, node) ? tree->nodes[static_cast<size_t>(node)].param : 0;
}

void dlgTreeSetImages(DlgWindow* dialog, int32_t id, const int32_t* pictureNumbers, int32_t count) {
  DlgControl* tree = dlgFindControl(dialog, id);
  if (tree == nullptr || pictureNumbers == nullptr || count < 0) return;
  // The numbers are copied, so the caller's array need not last.
  tree->images.assign(pictureNumbers, pictureNumbers + count);
}

// The nodes on show, from the top, with their depth: an open root 0 with child 2, then root 1,
// give (0, 0), (2, 1), (1, 0). Drawing order, clicks and scrolling share this list, which is built
// anew for each call.
std::vector<std::pair<int32_t, int32_t>> dlgTreeLines(const DlgControl& tree) {
  std::vector<std::pair<int32_t, int32_t>> lines;
  struct Walker {
    const DlgControl& tree;
    std::vector<std::pair<int32_t, int32_t>>& lines;
    void walk(const std::vector<int32_t>& nodes, int32_t depth) {
      for (int32_t node : nodes) {
        lines.emplace_back(node, depth);
        const DlgTreeNode& record = tree.nodes[static_cast<size_t>(node)];
        // A folded node's children are left out together with what is below them, even where those
        // are marked expanded.
        if (record.expanded) walk(record.children, depth + 1);
      }
    }
  } walker{tree, lines};
  walker.walk(tree.roots, 0);
  return lines;
}

// ---- up-downs -------------------------------------------------------------------------------

void dlgUpDownSetRange(DlgWindow* dialog, int32_t id, int32_t minimum, int32_t maximum) {
  if (DlgControl* control = dlgFindControl(dialog, id)) {
    // The limits may come in either order: 10 and 0 give the range 0 to 10. That keeps the clamp
    // below valid.
    control->minimum = std::min(minimum, maximum);
    control->maximum = std::max(minimum, maximum);
    control->position = std::clamp(control->position, control->minimum, control->maximum);
  }
}

void dlgUpDownSetPosition(DlgWindow* dialog, int32_t id, int32_t position) {
  // Stored without a message to the procedure, which dlgUpDownStep would send.
  if (DlgControl* control = dlgFindControl(dialog, id)) control->position = std::clamp(position, control->minimum, control->maximum);
}

int32_t dlgUpDownPosition(const DlgWindow* dialog, int32_t id) {
  const DlgControl* control = findConst(dialog, id);
  return control != nullptr ? control->position : 0;
}

void dlgUpDownStep(DlgWindow* dialog, int32_t id, int32_t delta) {
  DlgControl* control = dlgFindControl(dialog, id);
  if (control == nullptr || control->kind != DlgUpDown) return;
  DlgUpDownNotify notify{header(dialog, id, kDlgUpDownDeltaPosition), control->position, delta};
  // The procedure hears of the step before it happens, and any answer but 0 stops it.
  if (sendNotify(dialog, id, &notify.header) != 0) return;
  control = dlgFindControl(dialog, id);
  if (control == nullptr) return;
  // Uses the step from the record, which the procedure may have changed. At 9 in a range up to 10,
  // a step of 3 ends at 10.
  control->position = std::clamp(control->position + notify.delta, control->minimum, control->maximum);
}

// ---- text canvas ----------------------------------------------------------------------------

void dlgCanvasClear(DlgWindow* dialog, int32_t id) {
  if (DlgControl* control = dlgFindControl(dialog, id)) control->canvas.clear();
}

void dlgCanvasSetRow(DlgWindow* dialog, int32_t id, int32_t row, const char* text, uint32_t colour) {
  DlgControl* control = dlgFindControl(dialog, id);
  // A row beyond the canvas's height would never show: refused rather than grown without bound.
  if (control == nullptr || row < 0 || row >= (control->rect.bottom - control->rect.top) / kDlgCanvasCellHeight + 1) return;
  // Rows skipped on the way are created empty.
  if (static_cast<int32_t>(control->canvas.size()) <= row) control->canvas.resize(static_cast<size_t>(row) + 1);
  control->canvas[static_cast<size_t>(row)] = {text != nullptr ? text : "", colour};
}

int32_t dlgCanvasRowText(const DlgWindow* dialog, int32_t id, int32_t row, char* out, int32_t capacity) {
  const DlgControl* control = findConst(dialog, id);
  if (control == nullptr || row < 0 || row >= static_cast<int32_t>(control->canvas.size())) return copyText("", out, capacity);
  return copyText(control->canvas[static_cast<size_t>(row)].text, out, capacity);
}

void dlgCanvasSetCaret(DlgWindow* dialog, int32_t id, int32_t column, int32_t row, bool visible) {
  if (DlgControl* control = dlgFindControl(dialog, id)) {
    // Column and row are stored as given, without a check against the canvas.
    control->caretColumn = column;
    control->caretRow = row;
    control->caretVisible = visible;
  }
}

void dlgCanvasCaret(const DlgWindow* dialog, int32_t id, int32_t* column, int32_t* row, bool* visible) {
  const DlgControl* control = findConst(dialog, id);
  *column = control != nullptr ? control->caretColumn : 0;
  *row = control != nullptr ? control->caretRow : 0;
  *visible = control != nullptr && control->caretVisible;
}

// ---- painting -------------------------------------------------------------------------------

void dlgPaintFill(DlgWindow* dialog, const DlgRect& rect, uint32_t colour) {
  // Recorded, not drawn: the command waits in the list until the backend draws. dlgDrawAll empties
  // the list just before the paint message, so what is recorded earlier is lost.
  if (dlgAlive(dialog)) dialog->paint.push_back({false, rect, std::string(), colour, false, {}});
}

void dlgPaintText(DlgWindow* dialog, int32_t x, int32_t y, const char* text, uint32_t colour) {
  // The rectangle is a mere point, since the text sets its own width.
  if (dlgAlive(dialog)) dialog->paint.push_back({true, {x, y, x, y}, text != nullptr ? text : "", colour, false, {}});
}

void dlgPaintPixels(DlgWindow* dialog, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* pixels) {
  // Bounds the copy below: at most 4096 x 4096 = 16777216 pixels.
  constexpr int32_t kMaxSide = 4096;
  if (!dlgAlive(dialog) || pixels == nullptr || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
  DlgPaintCommand command{false, {x, y, x + width, y + height}, std::string(), 0, false, {}};
  // The pixels are copied, so the caller's buffer may go before the dialog is drawn. The widened
  // width keeps the product from being computed in 32 bits where size_t is larger.
  command.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
  dialog->paint.push_back(std::move(command));
}

void dlgPaintFixedText(DlgWindow* dialog, int32_t x, int32_t y, const char* text, uint32_t colour) {
  // Differs from dlgPaintText in the flag after the colour, which asks for the fixed-width font.
  if (dlgAlive(dialog)) dialog->paint.push_back({true, {x, y, x, y}, text != nullptr ? text : "", colour, true, {}});
}

// ---- keyboard focus and scrolling -----------------------------------------------------------

int32_t dlgFocus(const DlgWindow* dialog) { return dlgAlive(dialog) ? dialog->focus : 0; }

void dlgSetFocus(DlgWindow* dialog, int32_t id) {
  DlgControl* control = dlgFindControl(dialog, id);
  // A control that cannot take the focus leaves it where it was.
  if (control != nullptr && takesFocus(*control)) dialog->focus = id;
}

int32_t dlgScrollPosition(const DlgWindow* dialog, int32_t id) {
  const DlgControl* control = findConst(dialog, id);
  return control != nullptr ? control->scroll : 0;
}

void dlgSetScrollPosition(DlgWindow* dialog, int32_t id, int32_t line) {
  if (DlgControl* control = dlgFindControl(dialog, id)) {
    control->scroll = line;
    // Lines out of range are brought to the nearest end: with 20 lines and 8 showing, 50 becomes
    // 12.
    clampScroll(*control);
  }
}

int32_t dlgVisibleLines(const DlgWindow* dialog, int32_t id) {
  const DlgControl* control = findConst(dialog, id);
  // For a drop-down list this counts the rows of its open list, even while it is folded.
  return control != nullptr ? visibleRows(*control) : 0;
}

int32_t dlgLineCount(const DlgWindow* dialog, int32_t id) {
  const DlgControl* control = findConst(dialog, id);
  return control != nullptr ? dlgControlLineCount(*control) : 0;
}

bool dlgScrollBar(const DlgWindow* dialog, int32_t id, DlgRect* track, DlgRect* thumb) {
  const DlgControl* control = findConst(dialog, id);
  // False also when the control has no bar because its lines fit; the rectangles are then not
  // written.
  return control != nullptr && barGeometry(*control, track, thumb);
}
