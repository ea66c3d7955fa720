// The debugger page's dialogs: the page (dialog 135) and the two input dialogs (142, 144), and
// the procedures that hand their messages to the page's model in debug_page.cpp.
#include <cstdio>

#include "debugger/debug_page.h"
#include "frontend/emu_state.h"
#include "frontend/main_window.h"
#include "frontend/pages.h"
#include "platform/window.h"

// Carries the parsed address from inputDialogProc to askMemoryAddress. It counts only when the
// dialog ended with result 1, since opening the dialog resets it to 0.
uint32_t g_addressDialogValue = 0;
int32_t g_nopDialogValue = 0;

namespace {

// Shared by the fixed texts that nothing in this file sets or tests. A text that is changed at run
// time needs an id of its own.
constexpr int32_t kLabel = -1;
constexpr uint32_t kCaretBlinkMs = 600;
constexpr int32_t kCaretWidth = 2;
constexpr int32_t kCaretHeight = 14;
// The character advance of the variable face, for the background of a title.
constexpr int32_t kTitleCharWidth = 6;

// The controller's labels end at the right edge of their boxes, next to their values.
constexpr DlgControlTemplate kDebugControls[] = {
    {DlgStaticText, kDebugRegistersTitle, "", 0, 0, 10, 85, 10},
    {DlgStaticText, kDebugRegistersPanel, "", kDlgStyleNotify, 5, 20, 270, 110},
    {DlgStaticText, kDebugDisassemblyTitle, "", 0, 0, 145, 85, 10},
    {DlgStaticText, kDebugDisassemblyPanel, "", kDlgStyleNotify, 5, 155, 285, 160},
    {DlgStaticText, kDebugDumpTitle, "", 0, 295, 145, 85, 10},
    {DlgStaticText, kDebugDumpPanel, "", kDlgStyleNotify, 300, 155, 225, 160},
    {DlgStaticText, kLabel, "  Breakpoints :  ", 0, 295, 10, 50, 8},
    {DlgListBox, kDebugBreakpointList, "", 0, 300, 20, 50, 110},
    {DlgPushButton, kDebugClearButton, "Clear", 0, 300, 130, 50, 10},
    {DlgStaticText, kLabel, "Break on Irq :", 0, 360, 10, 44, 8},
    {DlgCheckBox, 1171, "Timer A", 0, 360, 20, 40, 10},
    {DlgCheckBox, 1172, "Timer B", 0, 360, 30, 40, 10},
    {DlgCheckBox, 1173, "Timer C", 0, 360, 40, 40, 10},
    {DlgCheckBox, 1174, "Timer D", 0, 360, 50, 41, 10},
    {DlgCheckBox, 1175, "VBL", 0, 360, 60, 29, 10},
    {DlgCheckBox, 1176, "HBL", 0, 360, 70, 30, 10},
    {DlgCheckBox, 1177, "ACIA", 0, 360, 80, 32, 10},
    {DlgCheckBox, 1178, "FDC", 0, 360, 90, 30, 10},
    {DlgStaticText, kLabel, "WD1772 :", 0, 410, 10, 34, 8},
    {DlgStaticText, kLabel, "Track :", kDlgStyleRight, 415, 20, 35, 8},
    {DlgStaticText, kLabel, "Sector :", kDlgStyleRight, 415, 30, 35, 8},
    {DlgStaticText, kLabel, "Data :", kDlgStyleRight, 415, 40, 35, 8},
    {DlgStaticText, kLabel, "Command :", kDlgStyleRight, 411, 50, 39, 8},
    {DlgStaticText, kLabel, "DMA :", 0, 410, 65, 21, 8},
    {DlgStaticText, kLabel, "Direction :", kDlgStyleRight, 415, 76, 35, 8},
    {DlgStaticText, kLabel, "Address :", kDlgStyleRight, 415, 86, 35, 8},
    {DlgStaticText, kLabel, "Enabled :", kDlgStyleRight, 415, 95, 35, 8},
    {DlgStaticText, kLabel, "Block Size :", kDlgStyleRight, 410, 105, 40, 8},
    {DlgStaticText, kDebugTrackValue, "", 0, 455, 20, 10, 8},
    {DlgStaticText, kDebugSectorValue, "", 0, 455, 30, 20, 8},
    {DlgStaticText, kDebugDataValue, "", 0, 455, 40, 15, 8},
    {DlgStaticText, kDebugCommandValue, "", 0, 455, 50, 70, 8},
    {DlgStaticText, kDebugDirectionValue, "", 0, 455, 76, 40, 8},
    {DlgStaticText, kDebugAddressValue, "", 0, 455, 86, 35, 8},
    {DlgStaticText, kDebugEnabledValue, "", 0, 455, 95, 35, 8},
    {DlgStaticText, kDebugBlockSizeValue, "", 0, 455, 105, 35, 8},
};

// The input dialogs are 147 x 61 units, centred in the 800 x 600 window (533 x 369 units).
constexpr int16_t kInputX = (533 - 147) / 2;
// Comes to (369 - 61) / 2 = 154, and kInputX to (533 - 147) / 2 = 193. The 147 and 61 are repeated
// in both input templates below, so a change of box size has to be made in all these places.
constexpr int16_t kInputY = (369 - 61) / 2;

// Enter presses OK and Escape Cancel; a text that is no number is refused with a line between
// the field and the buttons.
constexpr DlgControlTemplate kAddressControls[] = {
    {DlgStaticText, kLabel, "Address ", 0, 10, 10, 30, 13},
    {DlgEdit, kAddressDialogEdit, "", kDlgStyleUpperCase, 45, 10, 90, 14},
    {DlgStaticText, kDebugInputMessage, "", 0, 10, 27, 130, 9},
    {DlgPushButton, 1, "OK", kDlgStyleDefault, 90, 40, 50, 14},
    {DlgPushButton, 2, "Cancel", kDlgStyleCancel, 5, 40, 50, 14},
};
// Keeps the ids 1, 2 and kDebugInputMessage of the address dialog, because inputDialogProc serves
// both boxes and is told only which edit control differs.
constexpr DlgControlTemplate kNopControls[] = {
    {DlgStaticText, kLabel, "Nb NOPS:", 0, 10, 10, 40, 13},
    {DlgEdit, kNopDialogEdit, "", kDlgStyleUpperCase, 52, 10, 83, 14},
    {DlgStaticText, kDebugInputMessage, "", 0, 10, 27, 130, 9},
    {DlgPushButton, 1, "OK", kDlgStyleDefault, 90, 40, 50, 14},
    {DlgPushButton, 2, "Cancel", kDlgStyleCancel, 5, 40, 50, 14},
};

// Set by a press and cleared by a release in mouseCopy. It outlives the single message, which is
// how a later mouse move is known to be a drag.
bool s_bLeftButtonHeld = false;

// Draws one run of a panel's list. Circles leave early, because their text, background and pitch
// play no part.
void paintItem(DlgWindow* page, const DebugPaintItem& item) {
  if (item.circle) {
    // A filled disc, one pixel row at a time.
    const int32_t radius2 = (item.width / 2) * (item.width / 2);
    for (int32_t row = 0; row < item.height; ++row) {
      // Twice the distance from the middle of this pixel row to the disc's centre. Doubling keeps
      // the half pixel in whole numbers, which is why the loop below multiplies the squares of the
      // radius and of the half width by 4. In a 10 x 10 item, row 0 gives dy = -9: half = 2 passes
      // with 16 + 81 = 97 <= 100 and 3 fails with 36 + 81 = 117, so the strip is 4 pixels wide.
      const int32_t dy = 2 * row + 1 - item.height;
      int32_t half = 0;
      while (4 * (half + 1) * (half + 1) + dy * dy <= 4 * radius2) ++half;
      const int32_t centre = item.x + item.width / 2;
      dlgPaintFill(page, {centre - half, item.y + row, centre + half, item.y + row + 1}, item.colour);
    }
    return;
  }
  // The background is sized from the character count. That is exact for the fixed face but only an
  // estimate for titles, whose letters vary in width.
  const int32_t advance = item.fixedPitch ? kDebugCharWidth : kTitleCharWidth;
  const int32_t width = advance * static_cast<int32_t>(item.text.size());
  // The fill has to come before the text, or it would cover it. It also wipes what an earlier,
  // different text left in the same cells.
  dlgPaintFill(page, {item.x, item.y, item.x + width, item.y + kDebugRowHeight}, item.background);
  if (!item.fixedPitch) {
    dlgPaintText(page, item.x, item.y, item.text.c_str(), item.colour);
    return;
  }
  dlgPaintFixedText(page, item.x, item.y, item.text.c_str(), item.colour);
}

// Replays the lists in the order of DebugPanel, so where runs overlap the later one wins. The
// caret comes last in order to lie on top of the dump's digits.
void paintPage(DlgWindow* page) {
  for (int32_t panel = 0; panel < DebugPanelCount; ++panel) {
    for (const DebugPaintItem& item : debugPanelItems(static_cast<DebugPanel>(panel))) paintItem(page, item);
  }
  const DebugCaret caret = debugCaret();
  // Clock time is cut into 600 ms slots and the caret shows in the even ones: 0 to 599 on, 600 to
  // 1199 off. No blink state is kept, so the caret changes only when the page is painted again.
  if (caret.visible && (pfClockMs() / kCaretBlinkMs) % 2 == 0) {
    dlgPaintFill(page, {caret.x, caret.y, caret.x + kCaretWidth, caret.y + kCaretHeight}, 0xFFFFFF);
  }
}

void initPage(DlgWindow* page) {
  // Registers this page as the holder of the list box. The destroy message takes the registration
  // back.
  g_hwndBreakpointList = page;
  // Has to precede debugRedraw at the end, so that the disassembly is drawn from a view that
  // already contains the PC.
  debugRefreshDisassembly();
  dlgListClear(page, kDebugBreakpointList);
  char text[12];
  // Adds the entries in array order, so that a list row and its index in g_breakpoints agree. The
  // second bound keeps the loop inside the array whatever the count says.
  for (int32_t i = 0; i < g_breakpointCount && i < kMaxBreakpoints; ++i) {
    std::snprintf(text, sizeof text, "%06X", g_breakpoints[i]);
    dlgListAdd(page, kDebugBreakpointList, text);
  }
  // The switches outlive the page, so the boxes are set from them. g_breakOnIrqBoxes translates,
  // because the index is a SchedEvent and need not follow the order of the boxes on the page.
  for (int32_t source = 0; source < 8; ++source) {
    dlgSetCheck(page, static_cast<int32_t>(g_breakOnIrqBoxes[source]), g_breakOnIrq[source] != 0);
  }
  debugRedraw(page);
}

void command(DlgWindow* page, int32_t id) {
  if (id == kDebugClearButton) {
    // Deletes row 0 each time because the remaining rows move up; counting the row upwards would
    // skip every second one. The count is the loop's bound, so it may be zeroed only afterwards.
    for (int32_t i = 0; i < g_breakpointCount; ++i) dlgListDelete(page, kDebugBreakpointList, 0);
    g_breakpointCount = 0;
  } else if (id >= 1171 && id <= 1178) {
    // Whichever box was clicked, all eight are read back, so the id needs no translation into a
    // source.
    for (int32_t source = 0; source < 8; ++source) {
      g_breakOnIrq[source] = dlgGetCheck(page, static_cast<int32_t>(g_breakOnIrqBoxes[source])) ? 1 : 0;
    }
  }
  debugRedraw(page);
}

// The raw mouse input the pump copies to the page: the panels act while the left button is held.
void mouseCopy(DlgWindow* page, const DlgMessage& message) {
  if (message.message == kDlgMsgLButtonUp) {
    s_bLeftButtonHeld = false;
    return;
  }
  const bool press = message.message == kDlgMsgLButtonDown || message.message == kDlgMsgLButtonDoubleClick;
  if (press) s_bLeftButtonHeld = true;
  // Lets through a press, or a move while the button is down. Moves without the button end here.
  if (!s_bLeftButtonHeld || (!press && message.message != kDlgMsgMouseMove)) return;
  // The position is packed with x in the low 16 bits and y in the next 16: 0x00200015 is x = 21, y
  // = 32.
  const int32_t x = static_cast<int32_t>(message.lParam & 0xFFFF);
  const int32_t y = static_cast<int32_t>((message.lParam >> 16) & 0xFFFF);
  if (message.control == kDebugDumpPanel) {
    // Runs for the press and for each move of a drag, whereas the disassembly branch below asks
    // for a press, so dragging there does not repeat its action.
    debugMouseOnDump(page, x, y);
  } else if (message.control == kDebugDisassemblyPanel && press) {
    debugMouseOnDisassembly(page, x, y);
  }
}

// Common procedure of both input dialogs. The hexadecimal flag selects the parser, the global that
// receives the value and the refusal text; editId names the field. It ends the dialog with 1 for
// an accepted text and 0 for Cancel.
intptr_t inputDialogProc(DlgWindow* dialog, uint32_t message, uint64_t wParam, int32_t editId, bool hexadecimal) {
  switch (message) {
    case kDlgMsgInitDialog:
      dlgSetText(dialog, editId, "");
      dlgSetFocus(dialog, editId);
      if (hexadecimal) {
        g_addressDialogValue = 0;
      } else {
        g_nopDialogValue = 0;
      }
      return 0;
    case kDlgMsgCommand: {
      // A command packs the control id in the low 16 bits and the notification code in the next
      // 16. The code matters only for the edit field, where just a change of text counts.
      const int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
      const uint32_t code = static_cast<uint32_t>(wParam >> 16) & 0xFFFF;
      if (id == editId && code == kDlgEditChanged) {
        dlgSetText(dialog, kDebugInputMessage, "");  // a new try: the refusal is gone
      } else if (id == 1) {
        char text[256];
        dlgGetText(dialog, editId, text, sizeof text);
        // A failed parse leaves the global unchanged, so a refused text, an empty one included,
        // never replaces the value.
        const bool valid = hexadecimal ? debugParseAddress(text, &g_addressDialogValue)
                                       : debugParseNopCount(text, &g_nopDialogValue);
        if (valid) {
          dlgEndDialog(dialog, 1);
        } else {
          // The box stays up with the text, so that it can be mended.
          dlgSetText(dialog, kDebugInputMessage, hexadecimal ? kDebugBadAddressText : kDebugBadCountText);
          dlgSetFocus(dialog, editId);
        }
      } else if (id == 2) {
        dlgEndDialog(dialog, 0);
      }
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace

// The control count is computed from the array, so a control added to kDebugControls needs no
// change here.
const DlgTemplate g_debugPageTemplate = {135, 0, kPageTop, kPageWidth, kPageHeight, kDebugControls,
                                         sizeof kDebugControls / sizeof kDebugControls[0]};
const DlgTemplate g_addressDialogTemplate = {142, kInputX, kInputY, 147, 61, kAddressControls,
                                             sizeof kAddressControls / sizeof kAddressControls[0]};
const DlgTemplate g_nopCountDialogTemplate = {144, kInputX, kInputY, 147, 61, kNopControls,
                                              sizeof kNopControls / sizeof kNopControls[0]};

intptr_t debugPageProc(DlgWindow* page, uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case kDlgMsgInitDialog:
      initPage(page);
      return 0;
    case kDlgMsgDestroy:
      // The comparison matters if another page has registered itself meanwhile: its pointer must
      // survive the end of this one.
      if (g_hwndBreakpointList == page) g_hwndBreakpointList = nullptr;
      return 0;
    case kDlgMsgPaint:
      paintPage(page);
      return 0;
    case kDlgMsgCtlColorStatic: {
      // wParam holds the address of the caller's colour record, and the answer is given by filling
      // it in, not through the return value.
      auto* colours = reinterpret_cast<DlgStaticColours*>(wParam);
      colours->text = kDebugTextColour;
      colours->background = kDlgBackgroundColour;
      colours->transparent = true;
      return 0;
    }
    case kDlgMsgCommand:
      // Drops the notification code in the upper bits, so command sees just the control id.
      command(page, static_cast<int32_t>(wParam & 0xFFFF));
      return 0;
    case kDlgMsgKeyDown:
      debugKeyDown(page, static_cast<uint32_t>(wParam));
      return 0;
    case kDialogMessageCopy: {
      // The copied message is read during this call only, and no pointer to it is kept.
      const auto* copy = reinterpret_cast<const DlgMessage*>(lParam);
      if (copy == nullptr) return 0;
      if (copy->message == kDlgMsgKeyDown) {
        debugKeyDown(page, static_cast<uint32_t>(copy->wParam));
      } else if (copy->message >= kDlgMsgMouseMove && copy->message <= kDlgMsgLButtonDoubleClick) {
        mouseCopy(page, *copy);
      }
      return 0;
    }
    default:
      return 0;
  }
}

// Binds the shared procedure to the address field and hexadecimal parsing, giving dlgModal a
// function of the signature it expects.
intptr_t addressDialogProc(DlgWindow* dialog, uint32_t message, uint64_t wParam, int64_t) {
  return inputDialogProc(dialog, message, wParam, kAddressDialogEdit, true);
}

intptr_t nopCountDialogProc(DlgWindow* dialog, uint32_t message, uint64_t wParam, int64_t) {
  return inputDialogProc(dialog, message, wParam, kNopDialogEdit, false);
}

bool askMemoryAddress(DlgWindow* owner, uint32_t* out) {
  // Modal: the call returns once the box is closed. Any result but 1 leaves before the store, so
  // the caller's old address stays.
  if (dlgModal(g_addressDialogTemplate, owner, addressDialogProc, 0) != 1) return false;
  *out = g_addressDialogValue;
  return true;
}

bool askNopCount(DlgWindow* owner, int32_t* out) {
  // Same contract as askMemoryAddress: 0 is a valid count, so callers must go by the returned bool
  // and not by the value.
  if (dlgModal(g_nopCountDialogTemplate, owner, nopCountDialogProc, 0) != 1) return false;
  *out = g_nopDialogValue;
  return true;
}
