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

std::vector<DlgWindow*> s_dialogs;   // alive, creation order
std::vector<DlgWindow*> s_doomed;    // destroyed, freed once no call of theirs runs
std::deque<DlgMessage> s_queue;
std::map<int32_t, DlgPicture> s_pictures;
DlgWindow* s_focusDialog = nullptr;
int32_t s_modalDepth = 0;

int32_t copyText(const std::string& text, char* out, int32_t capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  const int32_t length = std::min<int32_t>(static_cast<int32_t>(text.size()), capacity - 1);
  std::memcpy(out, text.data(), static_cast<size_t>(length));
  out[length] = '\0';
  return length;
}

bool inside(const DlgRect& rect, int32_t x, int32_t y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

int64_t packPoint(int32_t x, int32_t y) {
  return static_cast<int64_t>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}

const DlgControl* findConst(const DlgWindow* dialog, int32_t id) {
  return dlgFindControl(const_cast<DlgWindow*>(dialog), id);
}

bool transparentToMouse(const DlgControl& control) {
  if (control.kind == DlgGroupBox) return true;
  if (control.kind == DlgStaticText || control.kind == DlgPictureStatic) return (control.style & kDlgStyleNotify) == 0;
  return false;
}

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

void sendCommand(DlgWindow* dialog, int32_t id, uint32_t code) {
  dlgSend(dialog, kDlgMsgCommand, dlgCommandParam(id, code), id);
}

DlgNotifyHeader header(DlgWindow* dialog, int32_t id, int32_t code) { return DlgNotifyHeader{dialog, id, code}; }

intptr_t sendNotify(DlgWindow* dialog, int32_t id, const DlgNotifyHeader* record) {
  return dlgSend(dialog, kDlgMsgNotify, static_cast<uint64_t>(id), reinterpret_cast<intptr_t>(record));
}

// Rows of a list view or tree view that fit under its header.
int32_t visibleRows(const DlgControl& control) {
  const int32_t top = control.kind == DlgListView ? kDlgHeaderHeight : 0;
  return std::max(1, (control.rect.bottom - control.rect.top - top) / kDlgRowHeight);
}

void sortTreeChildren(DlgControl& tree, std::vector<int32_t>& children) {
  std::stable_sort(children.begin(), children.end(), [&tree](int32_t a, int32_t b) {
    return tree.nodes[static_cast<size_t>(a)].text < tree.nodes[static_cast<size_t>(b)].text;
  });
}

bool validNode(const DlgControl* tree, int32_t node) {
  return tree != nullptr && tree->kind == DlgTreeView && node >= 0 && node < static_cast<int32_t>(tree->nodes.size()) &&
         tree->nodes[static_cast<size_t>(node)].alive;
}

void removeNodeTree(DlgControl& tree, int32_t node) {
  DlgTreeNode& record = tree.nodes[static_cast<size_t>(node)];
  for (int32_t child : record.children) removeNodeTree(tree, child);
  record.children.clear();
  record.alive = false;
}

// ---- the dialog manager's mouse work, per control kind -------------------------------------

void clickListView(DlgWindow* dialog, DlgControl& control, int32_t y, bool doubleClick) {
  const int32_t localY = y - control.rect.top - kDlgHeaderHeight;
  if (localY < 0) return;
  const int32_t row = control.scroll + localY / kDlgRowHeight;
  if (row >= static_cast<int32_t>(control.rows.size())) return;
  dlgListViewSelect(dialog, control.id, row);
  DlgNotifyHeader record = header(dialog, control.id, doubleClick ? kDlgNotifyDoubleClick : kDlgNotifyClick);
  if (dlgAlive(dialog)) sendNotify(dialog, control.id, &record);
}

void clickTreeView(DlgWindow* dialog, DlgControl& control, int32_t x, int32_t y, bool doubleClick) {
  const auto lines = dlgTreeLines(control);
  const int32_t line = control.scroll + (y - control.rect.top) / kDlgRowHeight;
  if (line < 0 || line >= static_cast<int32_t>(lines.size())) return;
  const int32_t node = lines[static_cast<size_t>(line)].first;
  const int32_t buttonLeft = control.rect.left + 2 + lines[static_cast<size_t>(line)].second * 16;
  const DlgTreeNode& record = control.nodes[static_cast<size_t>(node)];
  const bool onButton = x >= buttonLeft && x < buttonLeft + 12;
  if (doubleClick || onButton) {
    if (record.hasChildren || !record.children.empty()) dlgTreeExpand(dialog, control.id, node, !record.expanded);
    if (onButton) return;
  }
  if (dlgAlive(dialog)) dlgTreeSelect(dialog, control.id, node);
}

void clickDropDown(DlgWindow* dialog, DlgControl& control, int32_t y) {
  if (!control.dropped) {
    control.dropped = true;
    return;
  }
  control.dropped = false;
  const int32_t index = (y - control.rect.bottom) / kDlgRowHeight;
  if (y >= control.rect.bottom && index < static_cast<int32_t>(control.items.size()) && index != control.selection) {
    control.selection = index;
    sendCommand(dialog, control.id, kDlgSelectionChanged);
  }
}

void clickListBox(DlgWindow* dialog, DlgControl& control, int32_t y, bool doubleClick) {
  const int32_t index = control.scroll + (y - control.rect.top) / kDlgRowHeight;
  if (index < 0 || index >= static_cast<int32_t>(control.items.size())) return;
  if (index != control.selection) {
    control.selection = index;
    sendCommand(dialog, control.id, kDlgSelectionChanged);
  }
  if (doubleClick && dlgAlive(dialog)) sendCommand(dialog, control.id, kDlgListDoubleClick);
}

void releaseButton(DlgWindow* dialog, DlgControl& control) {
  if (control.kind == DlgCheckBox) control.checked = !control.checked;
  if (control.kind == DlgRadioButton) {
    // The group runs from the nearest radio button marked as a group start up to the next one.
    auto& controls = dialog->controls;
    const auto self = std::find_if(controls.begin(), controls.end(), [&](const DlgControl& c) { return &c == &control; });
    auto first = self;
    while (first != controls.begin() && (first->style & kDlgStyleGroup) == 0 && (first - 1)->kind == DlgRadioButton) --first;
    for (auto it = first; it != controls.end() && it->kind == DlgRadioButton; ++it) {
      if (it != first && (it->style & kDlgStyleGroup) != 0) break;
      it->checked = false;
    }
    control.checked = true;
  }
  sendCommand(dialog, control.id, kDlgButtonClicked);
}

void mouseDown(DlgWindow* dialog, DlgControl& control, const DlgMessage& message) {
  const bool doubleClick = message.message == kDlgMsgLButtonDoubleClick;
  const int32_t x = message.x - dialog->rect.left;
  const int32_t y = message.y - dialog->rect.top;
  switch (control.kind) {
    case DlgPushButton:
    case DlgCheckBox:
    case DlgRadioButton:
    case DlgOwnerDrawButton:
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
      dlgUpDownStep(dialog, control.id, y < (control.rect.top + control.rect.bottom) / 2 ? 1 : -1);
      break;
    case DlgStaticText:
    case DlgPictureStatic:
      sendCommand(dialog, control.id, kDlgButtonClicked);
      break;
    default:
      break;
  }
}

void editKey(DlgWindow* dialog, DlgControl& control, const DlgMessage& message) {
  if ((control.style & kDlgStyleReadOnly) != 0) return;
  const uint32_t character = static_cast<uint32_t>(message.wParam);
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

}  // namespace

// ---------------------------------------------------------------------------------------------
// Units, pictures, lookup
// ---------------------------------------------------------------------------------------------

int32_t dlgUnitsToPixelsX(int32_t units) { return (units * 6 + 2) / 4; }
int32_t dlgUnitsToPixelsY(int32_t units) { return (units * 13 + 4) / 8; }

void dlgRegisterPicture(int32_t number, const DlgPicture& picture) { s_pictures[number] = picture; }

const DlgPicture* dlgFindPicture(int32_t number) {
  const auto it = s_pictures.find(number);
  return it == s_pictures.end() ? nullptr : &it->second;
}

const std::vector<DlgWindow*>& dlgAllDialogs() { return s_dialogs; }

DlgControl* dlgFindControl(DlgWindow* dialog, int32_t id) {
  if (!dlgAlive(dialog)) return nullptr;
  for (DlgControl& control : dialog->controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

DlgStaticColours dlgStaticColours(DlgWindow* dialog, const DlgControl& control) {
  DlgStaticColours colours{kDlgTextColour, kDlgBackgroundColour, true};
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
  dialog->rect = {dlgUnitsToPixelsX(dialogTemplate.x), dlgUnitsToPixelsY(dialogTemplate.y),
                  dlgUnitsToPixelsX(dialogTemplate.x + dialogTemplate.width),
                  dlgUnitsToPixelsY(dialogTemplate.y + dialogTemplate.height)};
  dialog->visible = true;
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
      if (picture == nullptr) {
        delete dialog;
        return nullptr;
      }
      control.rect.right = left + picture->width;
      control.rect.bottom = top + picture->height;
    }
    dialog->controls.push_back(std::move(control));
  }
  s_dialogs.push_back(dialog);
  s_focusDialog = dialog;
  dlgSend(dialog, kDlgMsgInitDialog, 0, initParam);
  return dlgAlive(dialog) ? dialog : nullptr;
}

bool dlgAlive(const DlgWindow* dialog) {
  return dialog != nullptr && std::find(s_dialogs.begin(), s_dialogs.end(), dialog) != s_dialogs.end() &&
         !dialog->destroyed;
}

void dlgDestroy(DlgWindow* dialog) {
  if (!dlgAlive(dialog)) return;
  dlgSend(dialog, kDlgMsgDestroy, 0, 0);
  dialog->destroyed = true;
  dialog->visible = false;
  s_dialogs.erase(std::find(s_dialogs.begin(), s_dialogs.end(), dialog));
  if (s_focusDialog == dialog) s_focusDialog = s_dialogs.empty() ? nullptr : s_dialogs.back();
  // Messages already routed to it are dropped with it.
  for (DlgMessage& queued : s_queue) {
    if (queued.dialog == dialog) queued.message = 0;
  }
  s_doomed.push_back(dialog);
  freeDoomed();
}

intptr_t dlgSend(DlgWindow* dialog, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (!dlgAlive(dialog) || dialog->proc == nullptr) return 0;
  ++dialog->activeCalls;
  const intptr_t answer = dialog->proc(dialog, message, wParam, lParam);
  --dialog->activeCalls;
  if (dialog->destroyed) freeDoomed();
  return answer;
}

void dlgShow(DlgWindow* dialog, bool visible) {
  if (dlgAlive(dialog)) dialog->visible = visible;
}

int32_t dlgResourceId(const DlgWindow* dialog) { return dlgAlive(dialog) ? dialog->resourceId : -1; }

DlgRect dlgWindowRect(const DlgWindow* dialog) { return dlgAlive(dialog) ? dialog->rect : DlgRect{0, 0, 0, 0}; }

int32_t dlgModalDepth() { return s_modalDepth; }

void dlgEndDialog(DlgWindow* dialog, intptr_t result) {
  if (!dlgAlive(dialog)) return;
  dialog->ended = true;
  dialog->result = result;
}

intptr_t dlgModal(const DlgTemplate& dialogTemplate, DlgWindow* owner, DlgProc proc, int64_t initParam) {
  DlgWindow* dialog = dlgCreate(dialogTemplate, dlgAlive(owner) ? owner->owner : nullptr, proc, initParam);
  if (dialog == nullptr) return -1;
  dialog->modal = true;
  ++dialog->activeCalls;  // the loop holds it until it returns
  ++s_modalDepth;
  bool quit = false;
  while (!dialog->ended && !dialog->destroyed && !quit) {
    dlgBackendCollectInput();
    DlgMessage message;
    bool any = false;
    while (!dialog->ended && !dialog->destroyed && dlgPeekMessage(&message)) {
      any = true;
      if (message.message == kDlgMsgQuit) {
        // The quit request ends the loop and stays for the outer loop.
        quit = true;
        dlgPostInput(kDlgMsgQuit, 0, 0, 0);
        break;
      }
      // The owner and every other dialog are disabled while the box is up.
      if (message.dialog == dialog) dlgIsDialogMessage(dialog, &message);
    }
    if (!dialog->ended && !dialog->destroyed && !quit) {
      dlgDrawAll();
      if (!any) dlgBackendModalIdle();
    }
  }
  --s_modalDepth;
  const intptr_t result = dialog->ended ? dialog->result : -1;
  --dialog->activeCalls;
  if (dlgAlive(dialog)) {
    dlgDestroy(dialog);
  } else {
    freeDoomed();
  }
  if (dlgAlive(owner)) s_focusDialog = owner;
  return result;
}

void dlgResetAll() {
  while (!s_dialogs.empty()) dlgDestroy(s_dialogs.back());
  s_queue.clear();
  s_focusDialog = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------------------------

void dlgPostInput(uint32_t message, uint64_t wParam, int32_t x, int32_t y) {
  DlgMessage record{};
  record.message = message;
  record.wParam = wParam;
  record.x = x;
  record.y = y;
  record.time = pfClockMs();
  s_queue.push_back(record);
}

bool dlgPeekMessage(DlgMessage* message) {
  while (!s_queue.empty()) {
    DlgMessage record = s_queue.front();
    s_queue.pop_front();
    if (record.message == 0) continue;
    record.dialog = nullptr;
    record.control = 0;
    const bool mouse = record.message >= kDlgMsgMouseMove && record.message <= kDlgMsgRButtonUp;
    const bool key = record.message >= kDlgMsgKeyDown && record.message <= kDlgMsgSysKeyDown;
    if (mouse) {
      record.lParam = packPoint(record.x, record.y);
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
          if (!control.visible || !control.enabled || transparentToMouse(control)) continue;
          const bool dropped = control.kind == DlgDropDownList && control.dropped &&
                               inside({control.rect.left, control.rect.bottom, control.rect.right,
                                       control.rect.bottom + kDlgRowHeight * static_cast<int32_t>(control.items.size())},
                                      x, y);
          if (inside(control.rect, x, y) || dropped) {
            record.control = control.id;
            record.lParam = packPoint(x - control.rect.left, y - control.rect.top);
            break;
          }
        }
        break;
      }
    } else if (key) {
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
  return std::any_of(s_queue.begin(), s_queue.end(), [](const DlgMessage& queued) { return queued.message != 0; });
}

bool dlgIsDialogMessage(DlgWindow* dialog, DlgMessage* message) {
  if (!dlgAlive(dialog) || message->dialog != dialog) return false;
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
      if (control != nullptr) mouseDown(dialog, *control, *message);
      break;
    case kDlgMsgLButtonUp: {
      const int32_t pressed = dialog->pressed;
      dialog->pressed = 0;
      if (control != nullptr && pressed == control->id) releaseButton(dialog, *control);
      break;
    }
    case kDlgMsgChar: {
      DlgControl* focused = dlgFindControl(dialog, dialog->focus);
      if (focused != nullptr && focused->kind == DlgEdit) editKey(dialog, *focused, *message);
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
    dialog->paint.clear();
    if (!dialog->visible) continue;
    dlgSend(dialog, kDlgMsgPaint, 0, 0);
    for (size_t i = 0; dlgAlive(dialog) && i < dialog->controls.size(); ++i) {
      const DlgControl& control = dialog->controls[i];
      if (control.kind != DlgOwnerDrawButton || !control.visible) continue;
      DlgDrawItem item{control.id, control.rect, dialog->pressed == control.id, dialog->focus == control.id};
      dlgSend(dialog, kDlgMsgDrawItem, static_cast<uint64_t>(control.id), reinterpret_cast<intptr_t>(&item));
    }
  }
  dlgBackendDraw();
}

// ---------------------------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------------------------

bool dlgControlExists(const DlgWindow* dialog, int32_t id) { return findConst(dialog, id) != nullptr; }

void dlgShowControl(DlgWindow* dialog, int32_t id, bool visible) {
  if (DlgControl* control = dlgFindControl(dialog, id)) control->visible = visible;
}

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
  if (control == nullptr) return false;
  *rect = control->rect;
  return true;
}

void dlgSetText(DlgWindow* dialog, int32_t id, const char* text) {
  DlgControl* control = dlgFindControl(dialog, id);
  if (control == nullptr) return;
  control->text = text != nullptr ? text : "";
  if (control->kind == DlgEdit && (control->style & kDlgStyleUpperCase) != 0) {
    for (char& c : control->text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
}

int32_t dlgGetText(const DlgWindow* dialog, int32_t id, char* out, int32_t capacity) {
  const DlgControl* control = findConst(dialog, id);
  return copyText(control != nullptr ? control->text : std::string(), out, capacity);
}

void dlgSetCheck(DlgWindow* dialog, int32_t id, bool checked) {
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
  control->rect.right = control->rect.left + picture->width;
  control->rect.bottom = control->rect.top + picture->height;
}

// ---- drop-down lists and list boxes ---------------------------------------------------------

int32_t dlgListAdd(DlgWindow* dialog, int32_t id, const char* text) {
  DlgControl* control = dlgFindControl(dialog, id);
  if (control == nullptr) return -1;
  const std::string item = text != nullptr ? text : "";
  auto position = control->items.end();
  if ((control->style & kDlgStyleSorted) != 0) position = std::upper_bound(control->items.begin(), control->items.end(), item);
  const int32_t index = static_cast<int32_t>(position - control->items.begin());
  control->items.insert(position, item);
  if (control->selection >= index) ++control->selection;
  return index;
}

void dlgListClear(DlgWindow* dialog, int32_t id) {
  if (DlgControl* control = dlgFindControl(dialog, id)) {
    control->items.clear();
    control->selection = -1;
    control->scroll = 0;
  }
}

void dlgListDelete(DlgWindow* dialog, int32_t id, int32_t index) {
  DlgControl* control = dlgFindControl(dialog, id);
  if (control == nullptr || index < 0 || index >= static_cast<int32_t>(control->items.size())) return;
  control->items.erase(control->items.begin() + index);
  if (control->selection == index) {
    control->selection = -1;
  } else if (control->selection > index) {
    --control->selection;
  }
}

void dlgSetFocus(DlgWindow* dialog, int32_t id) {
  if (!dlgAlive(dialog)) return;
  s_focusDialog = dialog;
  dialog->focus = id != 0 && dlgFindControl(dialog, id) != nullptr ? id : 0;
}

int32_t dlgListCount(const DlgWindow* dialog, int32_t id) {
  const DlgControl* control = findConst(dialog, id);
  return control != nullptr ? static_cast<int32_t>(control->items.size()) : 0;
}

void dlgListSetSelection(DlgWindow* dialog, int32_t id, int32_t index) {
  DlgControl* control = dlgFindControl(dialog, id);
  if (control == nullptr) return;
  control->selection = index >= 0 && index < static_cast<int32_t>(control->items.size()) ? index : -1;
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
  control->rows.push_back({text == nullptr, text != nullptr ? text : "", itemParam, false});
  return static_cast<int32_t>(control->rows.size()) - 1;
}

void dlgListViewClear(DlgWindow* dialog, int32_t id) {
  if (DlgControl* control = dlgFindControl(dialog, id)) {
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
  if (item >= count) item = -1;
  const int32_t old = dlgListViewSelection(dialog, id);
  if (old == item) return;
  // The row losing the selection is reported before the row gaining it.
  if (old >= 0) {
    control->rows[static_cast<size_t>(old)].selected = false;
    DlgListViewChange change{header(dialog, id, kDlgListViewItemChanged), old, 0, kDlgItemSelected, 0,
                             control->rows[static_cast<size_t>(old)].param};
    sendNotify(dialog, id, &change.header);
    control = dlgFindControl(dialog, id);
    if (control == nullptr || item >= static_cast<int32_t>(control->rows.size())) return;
  }
  if (item >= 0) {
    control->rows[static_cast<size_t>(item)].selected = true;
    if (item < control->scroll) control->scroll = item;
    if (item >= control->scroll + visibleRows(*control)) control->scroll = item - visibleRows(*control) + 1;
    DlgListViewChange change{header(dialog, id, kDlgListViewItemChanged), item, 0, 0, kDlgItemSelected,
                             control->rows[static_cast<size_t>(item)].param};
    sendNotify(dialog, id, &change.header);
  }
}

int32_t dlgListViewSelection(const DlgWindow* dialog, int32_t id) {
  const DlgControl* control = findConst(dialog, id);
  if (control == nullptr) return -1;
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
  if (!row.callbackText) return copyText(subItem == 0 ? row.text : std::string(), out, capacity);
  out[0] = '\0';
  DlgListViewDisplayInfo info{header(dialog, id, kDlgListViewGetDisplayInfo), item, subItem, row.param, out, capacity};
  sendNotify(dialog, id, &info.header);
  out[capacity - 1] = '\0';  // whatever the procedure wrote stays inside the buffer
  return static_cast<int32_t>(std::strlen(out));
}

void dlgListViewSort(DlgWindow* dialog, int32_t id, int32_t (*compare)(int64_t, int64_t, int64_t), int64_t context) {
  DlgControl* control = dlgFindControl(dialog, id);
  if (control == nullptr || compare == nullptr) return;
  std::stable_sort(control->rows.begin(), control->rows.end(), [&](const DlgListViewRow& a, const DlgListViewRow& b) {
    return compare(a.param, b.param, context) < 0;
  });
}

// ---- tree views -----------------------------------------------------------------------------

int32_t dlgTreeAdd(DlgWindow* dialog, int32_t id, int32_t parent, const char* text, int32_t image, bool hasChildren,
                   int64_t nodeParam) {
  DlgControl* tree = dlgFindControl(dialog, id);
  if (tree == nullptr || tree->kind != DlgTreeView || (parent != -1 && !validNode(tree, parent))) return -1;
  const int32_t node = static_cast<int32_t>(tree->nodes.size());
  tree->nodes.push_back({text != nullptr ? text : "", parent, image, hasChildren, false, true, nodeParam, {}});
  std::vector<int32_t>& siblings = parent == -1 ? tree->roots : tree->nodes[static_cast<size_t>(parent)].children;
  siblings.push_back(node);
  if ((tree->style & kDlgStyleSorted) != 0) sortTreeChildren(*tree, siblings);
  return node;
}

void dlgTreeClear(DlgWindow* dialog, int32_t id) {
  if (DlgControl* tree = dlgFindControl(dialog, id)) {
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
  for (int32_t child : record.children) removeNodeTree(*tree, child);
  record.children.clear();
  if (tree->selection >= 0 && !tree->nodes[static_cast<size_t>(tree->selection)].alive) tree->selection = node;
}

void dlgTreeExpand(DlgWindow* dialog, int32_t id, int32_t node, bool expand) {
  DlgControl* tree = dlgFindControl(dialog, id);
  if (!validNode(tree, node) || tree->nodes[static_cast<size_t>(node)].expanded == expand) return;
  // The procedure hears of the expansion before the children are shown, so it can add them now.
  DlgTreeViewNotify notify{header(dialog, id, kDlgTreeViewItemExpanding), expand ? kDlgTreeExpand : kDlgTreeCollapse, -1,
                           node, tree->nodes[static_cast<size_t>(node)].param};
  if (sendNotify(dialog, id, &notify.header) != 0) return;
  tree = dlgFindControl(dialog, id);
  if (!validNode(tree, node)) return;
  DlgTreeNode& record = tree->nodes[static_cast<size_t>(node)];
  record.expanded = expand;
  if ((tree->style & kDlgStyleSorted) != 0) sortTreeChildren(*tree, record.children);
}

bool dlgTreeExpanded(const DlgWindow* dialog, int32_t id, int32_t node) {
  const DlgControl* tree = findConst(dialog, id);
  return validNode(tree, node) && tree->nodes[static_cast<size_t>(node)].expanded;
}

void dlgTreeSelect(DlgWindow* dialog, int32_t id, int32_t node) {
  DlgControl* tree = dlgFindControl(dialog, id);
  if (tree == nullptr || (node != -1 && !validNode(tree, node)) || tree->selection == node) return;
  const int32_t old = tree->selection;
  tree->selection = node;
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
  return validNode(tree, node) ? tree->nodes[static_cast<size_t>(node)].parent : -1;
}

int32_t dlgTreeChildCount(const DlgWindow* dialog, int32_t id, int32_t node) {
  const DlgControl* tree = findConst(dialog, id);
  if (tree == nullptr) return 0;
  if (node == -1) return static_cast<int32_t>(tree->roots.size());
  return validNode(tree, node) ? static_cast<int32_t>(tree->nodes[static_cast<size_t>(node)].children.size()) : 0;
}

int32_t dlgTreeChild(const DlgWindow* dialog, int32_t id, int32_t node, int32_t index) {
  const DlgControl* tree = findConst(dialog, id);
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
  tree->images.assign(pictureNumbers, pictureNumbers + count);
}

std::vector<std::pair<int32_t, int32_t>> dlgTreeLines(const DlgControl& tree) {
  std::vector<std::pair<int32_t, int32_t>> lines;
  struct Walker {
    const DlgControl& tree;
    std::vector<std::pair<int32_t, int32_t>>& lines;
    void walk(const std::vector<int32_t>& nodes, int32_t depth) {
      for (int32_t node : nodes) {
        lines.emplace_back(node, depth);
        const DlgTreeNode& record = tree.nodes[static_cast<size_t>(node)];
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
    control->minimum = std::min(minimum, maximum);
    control->maximum = std::max(minimum, maximum);
    control->position = std::clamp(control->position, control->minimum, control->maximum);
  }
}

void dlgUpDownSetPosition(DlgWindow* dialog, int32_t id, int32_t position) {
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
  if (sendNotify(dialog, id, &notify.header) != 0) return;
  control = dlgFindControl(dialog, id);
  if (control == nullptr) return;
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
  if (dlgAlive(dialog)) dialog->paint.push_back({false, rect, std::string(), colour});
}

void dlgPaintText(DlgWindow* dialog, int32_t x, int32_t y, const char* text, uint32_t colour) {
  if (dlgAlive(dialog)) dialog->paint.push_back({true, {x, y, x, y}, text != nullptr ? text : "", colour});
}
