// What a dialog backend sees of the core: the dialogs and their controls as plain records, the
// paint commands procedures queued, and the hooks each backend defines. Not for callers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"

struct DlgListViewRow {
  bool callbackText;
  std::string text;
  int64_t param;
  bool selected;
};
struct DlgTreeNode {
  std::string text;
  int32_t parent;
  int32_t image;
  bool hasChildren;
  bool expanded;
  bool alive;
  int64_t param;
  std::vector<int32_t> children;
};
struct DlgCanvasRow {
  std::string text;
  uint32_t colour;
};
struct DlgColumn {
  std::string title;
  int32_t width;
};

struct DlgControl {
  DlgControlKind kind;
  int32_t id;
  uint32_t style;
  DlgRect rect;  // dialog client pixels
  std::string text;
  bool visible;
  bool enabled;
  bool checked;
  int32_t picture;  // picture statics
  // Lists (drop-down, list box).
  std::vector<std::string> items;
  int32_t selection = -1;
  bool dropped = false;  // a drop-down list shows its items
  // List view.
  std::vector<DlgColumn> columns;
  std::vector<DlgListViewRow> rows;
  int32_t scroll = 0;  // first row (or tree line, or open drop-down row) shown
  // Tree view.
  std::vector<DlgTreeNode> nodes;
  std::vector<int32_t> roots;
  std::vector<int32_t> images;
  // Up-down.
  int32_t minimum = 0, maximum = 100, position = 0;
  // Canvas.
  std::vector<DlgCanvasRow> canvas;
  int32_t caretColumn = 0, caretRow = 0;
  bool caretVisible = false;
};

struct DlgPaintCommand {
  bool text;
  DlgRect rect;
  std::string string;
  uint32_t colour;
  bool fixedPitch = false;  // a text in character cells
  std::vector<uint32_t> pixels;  // a picture of rect's size, 0xRRGGBB, rows from the top
};

struct DlgWindow {
  int32_t resourceId;
  PfWindow* owner;
  DlgProc proc;
  DlgRect rect;  // owner client pixels
  std::vector<DlgControl> controls;
  bool visible;
  bool destroyed;
  int32_t activeCalls;  // procedure calls still running
  int32_t pressed;      // control id under a held left button, 0 none
  int32_t focus;        // control id with the keyboard focus, 0 the dialog
  int32_t dragBar;      // control id whose scroll-bar thumb the mouse drags, 0 none
  int32_t dragOffset;   // the pointer's distance below the thumb's top
  bool modal;
  // Made while a key press was being handled: the character that press still sends is not
  // typed into the new dialog (the key that opened a box stays out of its field).
  bool charHeld;
  bool ended;
  intptr_t result;
  std::vector<DlgPaintCommand> paint;  // what the procedure painted this frame
};

// The dialogs in creation order (later ones lie on top).
const std::vector<DlgWindow*>& dlgAllDialogs();
DlgControl* dlgFindControl(DlgWindow* dialog, int32_t id);
// The tree's visible lines in display order: (node, depth).
std::vector<std::pair<int32_t, int32_t>> dlgTreeLines(const DlgControl& tree);
constexpr int32_t kDlgRowHeight = 16;    // list view, list box and tree lines
constexpr int32_t kDlgHeaderHeight = 18;  // list view column titles
// Check boxes and radio buttons: the box's side, and the gap between it and the text.
constexpr int32_t kDlgCheckBoxSize = 11;
constexpr int32_t kDlgCheckBoxGap = 4;
// A group box's title starts this far into its frame.
constexpr int32_t kDlgGroupTitleLeft = 8;
// Asks the procedure for the static's colours.
DlgStaticColours dlgStaticColours(DlgWindow* dialog, const DlgControl& control);

// Defined by each backend.
void dlgBackendCollectInput();  // SDL: host events into dlgPostInput
void dlgBackendDraw();          // draws dlgAllDialogs()
void dlgBackendModalIdle();     // one idle step of a modal loop with no message waiting
int32_t dlgBackendTextWidth(const std::string& text);  // pixels of the text as drawn
int32_t dlgBackendLineHeight();                        // pixels of one text line
bool dlgBackendCanDraw(PfWindow* window);              // dialogs in this window are seen
// Called before a renderer (SDL_Renderer) that dialogs may have been drawn with is destroyed.
void dlgBackendReleaseRenderer(void* renderer);

// The text as shown: a single '&' marks the next letter as the control's mnemonic and is not
// drawn; "&&" draws one '&'.
std::string dlgShownText(const std::string& text);
// A list cell's text as it stands, cut to fit width pixels and ended with "..." when it is wider
// (a list view's column shows its own cells only); never cut inside a UTF-8 character.
std::string dlgFitText(const std::string& text, int32_t width);
// The same with the text measured by measure (pixels of a text drawn as it stands).
std::string dlgFitTextTo(const std::string& text, int32_t width, const std::function<int32_t(const std::string&)>& measure);
// What a static text control shows: its text without the mnemonic marks, each of its lines cut
// with "..." to the control's width when it is wider (run-time values such as a long file name
// stay inside their control). measure as for dlgFitTextTo; null: the backend's face.
std::string dlgStaticShownText(const DlgControl& control,
                               const std::function<int32_t(const std::string&)>& measure = nullptr);
// The part of a scrolling control that holds its lines (below a list view's titles; an open
// drop-down list's rows under it), in the dialog's client pixels.
DlgRect dlgScrollArea(const DlgControl& control);
int32_t dlgControlLineCount(const DlgControl& control);
