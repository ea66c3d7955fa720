// The dialog layer: dialogs built from templates of controls, each control reached by its id,
// a dialog procedure per dialog receiving the window messages of a desktop dialog manager
// (numbered as the common desktop API numbers them), input routed to the dialog under the mouse
// or holding the keyboard focus, deferred destruction and re-entrant modal loops.
//
// One core holds every dialog and control; a backend only feeds raw input (dlgPostInput) and
// draws. The headless backend draws nothing, so tests create a dialog, post input and read the
// controls back. The SDL backend draws with Dear ImGui on the window's SDL renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PfWindow;
struct DlgWindow;

using DlgProc = intptr_t (*)(DlgWindow* dialog, uint32_t message, uint64_t wParam, int64_t lParam);

// ---------------------------------------------------------------------------------------------
// Messages and notification codes
// ---------------------------------------------------------------------------------------------
constexpr uint32_t kDlgMsgDestroy = 0x0002;
constexpr uint32_t kDlgMsgActivate = 0x0006;
constexpr uint32_t kDlgMsgPaint = 0x000F;
constexpr uint32_t kDlgMsgClose = 0x0010;
constexpr uint32_t kDlgMsgQuit = 0x0012;
constexpr uint32_t kDlgMsgEraseBackground = 0x0014;
constexpr uint32_t kDlgMsgDrawItem = 0x002B;
constexpr uint32_t kDlgMsgNotify = 0x004E;
constexpr uint32_t kDlgMsgKeyDown = 0x0100;
constexpr uint32_t kDlgMsgKeyUp = 0x0101;
constexpr uint32_t kDlgMsgChar = 0x0102;
constexpr uint32_t kDlgMsgSysKeyDown = 0x0104;
constexpr uint32_t kDlgMsgInitDialog = 0x0110;
constexpr uint32_t kDlgMsgCommand = 0x0111;
constexpr uint32_t kDlgMsgCtlColorStatic = 0x0138;
constexpr uint32_t kDlgMsgMouseMove = 0x0200;
constexpr uint32_t kDlgMsgLButtonDown = 0x0201;
constexpr uint32_t kDlgMsgLButtonUp = 0x0202;
constexpr uint32_t kDlgMsgLButtonDoubleClick = 0x0203;
constexpr uint32_t kDlgMsgRButtonDown = 0x0204;
constexpr uint32_t kDlgMsgRButtonUp = 0x0205;
// wParam: the wheel's turn in its high word, signed, 120 a notch, positive away from the user.
constexpr uint32_t kDlgMsgMouseWheel = 0x020A;
constexpr uint64_t dlgWheelParam(int32_t delta) { return static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16; }

// Host key codes (as the keyboard state numbers them) that the dialog manager acts on.
constexpr uint32_t kDlgKeyEscape = 0x01;
constexpr uint32_t kDlgKeyTab = 0x0F;
constexpr uint32_t kDlgKeyEnter = 0x1C;
constexpr uint32_t kDlgKeyLeftShift = 0x2A;
constexpr uint32_t kDlgKeyRightShift = 0x36;
constexpr uint32_t kDlgKeySpace = 0x39;
constexpr uint32_t kDlgKeyPadEnter = 0x9C;
constexpr uint32_t kDlgKeyHome = 0xC7;
constexpr uint32_t kDlgKeyUp = 0xC8;
constexpr uint32_t kDlgKeyPageUp = 0xC9;
constexpr uint32_t kDlgKeyLeft = 0xCB;
constexpr uint32_t kDlgKeyRight = 0xCD;
constexpr uint32_t kDlgKeyEnd = 0xCF;
constexpr uint32_t kDlgKeyDown = 0xD0;
constexpr uint32_t kDlgKeyPageDown = 0xD1;

// kDlgMsgCommand: wParam = id | (code << 16).
constexpr uint32_t kDlgButtonClicked = 0;     // buttons, and statics with kDlgStyleNotify
constexpr uint32_t kDlgSelectionChanged = 1;  // drop-down lists and list boxes
constexpr uint32_t kDlgListDoubleClick = 2;   // list boxes
constexpr uint32_t kDlgEditChanged = 0x300;
constexpr uint64_t dlgCommandParam(int32_t id, uint32_t code) {
  return (static_cast<uint64_t>(code & 0xFFFF) << 16) | (static_cast<uint32_t>(id) & 0xFFFF);
}

// kDlgMsgNotify: lParam = the address of a record that starts with DlgNotifyHeader.
constexpr int32_t kDlgNotifyClick = -2;
constexpr int32_t kDlgNotifyDoubleClick = -3;
constexpr int32_t kDlgListViewItemChanged = -101;
constexpr int32_t kDlgListViewColumnClick = -108;
constexpr int32_t kDlgListViewGetDisplayInfo = -150;
constexpr int32_t kDlgTreeViewSelectionChanged = -402;
constexpr int32_t kDlgTreeViewItemExpanding = -405;
constexpr int32_t kDlgUpDownDeltaPosition = -722;

struct DlgNotifyHeader {
  DlgWindow* dialog;
  int32_t id;
  int32_t code;
};
constexpr uint32_t kDlgItemSelected = 0x0002;  // list-view item state bit
struct DlgListViewChange {                      // kDlgListViewItemChanged, kDlgListViewColumnClick
  DlgNotifyHeader header;
  int32_t item;
  int32_t subItem;
  uint32_t oldState;
  uint32_t newState;
  int64_t itemParam;
};
struct DlgListViewDisplayInfo {  // kDlgListViewGetDisplayInfo: the procedure fills text
  DlgNotifyHeader header;
  int32_t item;
  int32_t subItem;
  int64_t itemParam;
  char* text;
  int32_t textMax;
};
constexpr int32_t kDlgTreeExpand = 2;
constexpr int32_t kDlgTreeCollapse = 1;
struct DlgTreeViewNotify {  // kDlgTreeViewItemExpanding, kDlgTreeViewSelectionChanged
  DlgNotifyHeader header;
  int32_t action;   // expanding: kDlgTreeExpand or kDlgTreeCollapse
  int32_t oldNode;  // selection changed: the node left, -1 none
  int32_t node;
  int64_t nodeParam;
};
struct DlgUpDownNotify {  // kDlgUpDownDeltaPosition: answer non-zero to refuse the change
  DlgNotifyHeader header;
  int32_t position;
  int32_t delta;
};

// ---------------------------------------------------------------------------------------------
// Templates
// ---------------------------------------------------------------------------------------------
enum DlgControlKind : uint8_t {
  DlgStaticText,
  DlgPictureStatic,    // shows a registered picture (text = its number), sized by the picture
  DlgPushButton,
  DlgCheckBox,         // ticks itself when clicked
  DlgRadioButton,      // selects itself and clears the others of its group when clicked
  DlgOwnerDrawButton,  // drawn by the procedure on kDlgMsgDrawItem
  DlgEdit,
  DlgDropDownList,
  DlgListBox,
  DlgListView,         // report mode: columns, rows, sub-item text asked for on demand
  DlgTreeView,
  DlgUpDown,
  DlgTextCanvas,       // rows of fixed-pitch text with a caret
  DlgGroupBox,
};

enum DlgStyle : uint32_t {
  kDlgStyleNotify = 1u << 0,     // a static takes the mouse and reports clicks
  kDlgStyleHidden = 1u << 1,
  kDlgStyleDisabled = 1u << 2,
  kDlgStyleUpperCase = 1u << 3,  // edit
  kDlgStyleSorted = 1u << 4,     // drop-down list, list box, tree view
  kDlgStyleGroup = 1u << 5,      // the first radio button of a group
  kDlgStyleCentre = 1u << 6,     // static text
  kDlgStyleReadOnly = 1u << 7,   // edit
  kDlgStyleDefault = 1u << 8,    // push button pressed by Enter
  kDlgStyleCancel = 1u << 9,     // push button pressed by Escape in a modal dialog
  kDlgStyleCaption = 1u << 10,   // static text drawn as a title bar
  kDlgStyleRight = 1u << 11,     // static text ending at the control's right edge
};

// Positions and sizes in dialog units of the 8-point dialog font (a horizontal unit is 6/4 of a
// pixel, a vertical unit 13/8 of a pixel).
struct DlgControlTemplate {
  DlgControlKind kind;
  int32_t id;
  const char* text;
  uint32_t style;
  int16_t x, y, width, height;
};
struct DlgTemplate {
  int32_t resourceId;
  int16_t x, y, width, height;
  const DlgControlTemplate* controls;
  size_t controlCount;
};
int32_t dlgUnitsToPixelsX(int32_t units);
int32_t dlgUnitsToPixelsY(int32_t units);

// The menu pages' look: black background, text in RGB (200, 200, 255) drawn transparent.
constexpr uint32_t kDlgBackgroundColour = 0x000000;
constexpr uint32_t kDlgTextColour = 0xC8C8FF;  // 0xRRGGBB

// Pictures: drawn by our own code as a filled rectangle with centred text, registered by number.
struct DlgPicture {
  int32_t width;
  int32_t height;
  uint32_t background;  // 0xRRGGBB
  uint32_t border;
  uint32_t textColour;
  const char* text;
  int32_t textLeft = -1;  // the text's left edge in pixels, -1 centred
  // What the backend draws over the filled rectangle (DlgPictureShape).
  int32_t shape = 0;
};
enum DlgPictureShape : int32_t {
  DlgShapePlain,
  DlgShapeFolder,
  DlgShapeFloppy,      // a 3.5" disk
  DlgShapeArchive,     // a folder with a zip band
  DlgShapeDriveFull,   // a floppy drive with a disk in it
  DlgShapeDriveEmpty,  // a floppy drive with its slot empty
  DlgShapeIconNote,         // message box icons
  DlgShapeIconQuestion,
  DlgShapeIconExclamation,
  DlgShapeIconError,
};
// Safe to call from a static initialiser (a page registering the pictures its template names).
void dlgRegisterPicture(int32_t number, const DlgPicture& picture);
const DlgPicture* dlgFindPicture(int32_t number);

// ---------------------------------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------------------------------
struct DlgRect {
  int32_t left, top, right, bottom;
};

// Creates a visible modeless dialog placed in owner (its client area), sends kDlgMsgInitDialog
// (lParam = initParam) and gives it the keyboard focus. Null when the template holds a control
// kind or picture that cannot be made.
DlgWindow* dlgCreate(const DlgTemplate& dialogTemplate, PfWindow* owner, DlgProc proc, int64_t initParam);
// Sends kDlgMsgDestroy and removes the dialog from input and drawing at once. While one of its
// procedure calls is still running the memory stays until that call returns, so a procedure may
// destroy its own dialog (or a caller's) and return normally.
void dlgDestroy(DlgWindow* dialog);
// True while the dialog exists and is not destroyed.
bool dlgAlive(const DlgWindow* dialog);
// Calls the procedure; 0 for a destroyed dialog.
intptr_t dlgSend(DlgWindow* dialog, uint32_t message, uint64_t wParam, int64_t lParam);
void dlgShow(DlgWindow* dialog, bool visible);
int32_t dlgResourceId(const DlgWindow* dialog);
DlgRect dlgWindowRect(const DlgWindow* dialog);  // in the owner's client pixels
// Modal dialog: its own loop inside the caller until dlgEndDialog; owner's input is held off.
intptr_t dlgModal(const DlgTemplate& dialogTemplate, DlgWindow* owner, DlgProc proc, int64_t initParam);
// The same placed in a window's client area, for boxes that belong to no dialog.
intptr_t dlgModalInWindow(const DlgTemplate& dialogTemplate, PfWindow* window, DlgProc proc, int64_t initParam);
void dlgEndDialog(DlgWindow* dialog, intptr_t result);
// Number of modal loops running now.
int32_t dlgModalDepth();

// ---------------------------------------------------------------------------------------------
// Input: a message record as taken from the queue, and its routing
// ---------------------------------------------------------------------------------------------
struct DlgMessage {
  DlgWindow* dialog;  // null: the main window
  int32_t control;    // the control under the mouse or with the focus, 0: the dialog itself
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;     // mouse messages: x | (y << 16) in the target's client coordinates
  uint32_t time;
  int32_t x, y;       // the point in the owner window's client coordinates
};
// Raw input from the backend or a test: mouse messages with a point in the main window's client
// area, key messages with a host key code, kDlgMsgChar with a character, kDlgMsgClose/kDlgMsgQuit.
void dlgPostInput(uint32_t message, uint64_t wParam, int32_t x, int32_t y);
// Takes the next message, routed: a mouse message goes to the topmost visible dialog under the
// point, and in it to the control under the point unless that control is transparent to the
// mouse (static texts and pictures without kDlgStyleNotify, group boxes), when it goes to the
// dialog itself; key and character messages go to the dialog with the focus. False when empty.
bool dlgPeekMessage(DlgMessage* message);
bool dlgInputWaiting();
// The dialog manager's work for a message of this dialog: buttons, check boxes, radio groups,
// lists, trees, up-downs, edits. True when the message belonged to the dialog.
bool dlgIsDialogMessage(DlgWindow* dialog, DlgMessage* message);
// The backend's turn: collect host input into the queue (SDL) and draw every visible dialog.
void dlgBackendPoll();
void dlgDrawAll();
// Drops every dialog and queued message (tests).
void dlgResetAll();

// ---------------------------------------------------------------------------------------------
// Keyboard focus and scrolling
// ---------------------------------------------------------------------------------------------
// The dialog manager's keys: Tab and Shift+Tab move the focus among the visible, enabled
// controls that take it; Up/Down, Page Up/Down, Home/End move the selection of a focused list,
// tree or drop-down and keep it in view (with the notifications a click sends); Left/Right
// collapse and expand tree nodes and step through a radio group; Enter acts as a double click
// on a list or tree and otherwise presses the focused or the default button; Space presses the
// focused button; Escape presses a modal dialog's cancel button (or ends it with kDlgIdCancel).
// A character typed outside an edit presses the button whose text marks it with '&'.
constexpr intptr_t kDlgIdCancel = 2;
int32_t dlgFocus(const DlgWindow* dialog);  // the control id with the focus, 0 none
void dlgSetFocus(DlgWindow* dialog, int32_t id);
// Lists, list views and trees hold more lines than they show: the first line shown, the lines
// shown and the lines held. A drop-down list counts the lines of its open list.
int32_t dlgScrollPosition(const DlgWindow* dialog, int32_t id);
void dlgSetScrollPosition(DlgWindow* dialog, int32_t id, int32_t line);  // kept within range
int32_t dlgVisibleLines(const DlgWindow* dialog, int32_t id);
int32_t dlgLineCount(const DlgWindow* dialog, int32_t id);
// The vertical scroll bar, in the dialog's client pixels: its track (arrow boxes at both ends)
// and its thumb. False when the control holds no more than it shows.
constexpr int32_t kDlgScrollBarWidth = 14;
bool dlgScrollBar(const DlgWindow* dialog, int32_t id, DlgRect* track, DlgRect* thumb);
// Lines a wheel notch scrolls.
constexpr int32_t kDlgWheelLines = 3;
// Rows an open drop-down list shows at most.
constexpr int32_t kDlgDropDownRows = 8;

// ---------------------------------------------------------------------------------------------
// Message boxes
// ---------------------------------------------------------------------------------------------
// A modal box in owner's client area drawn like the pages: caption bar, icon, the text wrapped
// to the box, OK or Yes and No (flags and answers of pfMessageBox, platform/window.h). Enter
// answers the first button, Escape the last, Y and N answer Yes and No. A box ended without an
// answer (the program quits, nobody can answer it) gives the safe answer: No, or OK.
int32_t dlgMessageBox(PfWindow* owner, const char* text, const char* caption, uint32_t flags);
// The pixel size of that box (a window made for a box that has no window to show in).
void dlgMessageBoxSize(const char* text, const char* caption, uint32_t flags, int32_t* width, int32_t* height);
// The text's width in pixels in the dialog face (a '&' marking a mnemonic is not counted).
int32_t dlgTextWidth(const char* text);
// The text broken at blanks (and at its own line ends) into lines of at most width pixels.
std::string dlgWrapText(const char* text, int32_t width);

// ---------------------------------------------------------------------------------------------
// Controls by id
// ---------------------------------------------------------------------------------------------
bool dlgControlExists(const DlgWindow* dialog, int32_t id);
void dlgShowControl(DlgWindow* dialog, int32_t id, bool visible);
bool dlgControlVisible(const DlgWindow* dialog, int32_t id);
void dlgEnableControl(DlgWindow* dialog, int32_t id, bool enabled);
bool dlgControlEnabled(const DlgWindow* dialog, int32_t id);
// The control's rectangle in its dialog's client pixels; false for an unknown id.
bool dlgControlRect(const DlgWindow* dialog, int32_t id, DlgRect* rect);
void dlgSetText(DlgWindow* dialog, int32_t id, const char* text);
// Copies the text (cut to capacity - 1, always NUL-ended); answers its length as copied.
int32_t dlgGetText(const DlgWindow* dialog, int32_t id, char* out, int32_t capacity);
void dlgSetCheck(DlgWindow* dialog, int32_t id, bool checked);
bool dlgGetCheck(const DlgWindow* dialog, int32_t id);
void dlgSetPicture(DlgWindow* dialog, int32_t id, int32_t pictureNumber);

// Drop-down lists and list boxes.
int32_t dlgListAdd(DlgWindow* dialog, int32_t id, const char* text);  // answers the index
void dlgListClear(DlgWindow* dialog, int32_t id);
// Removes one item; the later items move up one place.
void dlgListDelete(DlgWindow* dialog, int32_t id, int32_t index);
int32_t dlgListCount(const DlgWindow* dialog, int32_t id);
void dlgListSetSelection(DlgWindow* dialog, int32_t id, int32_t index);  // no notification
int32_t dlgListSelection(const DlgWindow* dialog, int32_t id);
int32_t dlgListItemText(const DlgWindow* dialog, int32_t id, int32_t index, char* out, int32_t capacity);

// List views. A row added with a null text asks the procedure for every cell's text
// (kDlgListViewGetDisplayInfo) whenever it is needed.
void dlgListViewAddColumn(DlgWindow* dialog, int32_t id, const char* title, int32_t widthPixels);
int32_t dlgListViewAdd(DlgWindow* dialog, int32_t id, const char* text, int64_t itemParam);
void dlgListViewClear(DlgWindow* dialog, int32_t id);
int32_t dlgListViewCount(const DlgWindow* dialog, int32_t id);
// Selects one row (-1: none): the row losing the selection is reported first, then the new one.
void dlgListViewSelect(DlgWindow* dialog, int32_t id, int32_t item);
int32_t dlgListViewSelection(const DlgWindow* dialog, int32_t id);
int64_t dlgListViewItemParam(const DlgWindow* dialog, int32_t id, int32_t item);
int32_t dlgListViewCellText(DlgWindow* dialog, int32_t id, int32_t item, int32_t subItem, char* out, int32_t capacity);
// Orders the rows by compare(paramA, paramB, context) < 0; the selection follows its row.
void dlgListViewSort(DlgWindow* dialog, int32_t id, int32_t (*compare)(int64_t, int64_t, int64_t), int64_t context);

// Tree views: nodes are numbered from 0; a node added with hasChildren shows an expand button,
// and its children are asked for by kDlgTreeViewItemExpanding before they exist.
int32_t dlgTreeAdd(DlgWindow* dialog, int32_t id, int32_t parent, const char* text, int32_t image,
                   bool hasChildren, int64_t nodeParam);
void dlgTreeClear(DlgWindow* dialog, int32_t id);
void dlgTreeRemoveChildren(DlgWindow* dialog, int32_t id, int32_t node);
// Expands or collapses: sends kDlgTreeViewItemExpanding first (a non-zero answer refuses), then
// sorts the children of a sorted tree.
void dlgTreeExpand(DlgWindow* dialog, int32_t id, int32_t node, bool expand);
bool dlgTreeExpanded(const DlgWindow* dialog, int32_t id, int32_t node);
void dlgTreeSelect(DlgWindow* dialog, int32_t id, int32_t node);
int32_t dlgTreeSelection(const DlgWindow* dialog, int32_t id);
int32_t dlgTreeParent(const DlgWindow* dialog, int32_t id, int32_t node);
int32_t dlgTreeChildCount(const DlgWindow* dialog, int32_t id, int32_t node);
int32_t dlgTreeChild(const DlgWindow* dialog, int32_t id, int32_t node, int32_t index);
int32_t dlgTreeText(const DlgWindow* dialog, int32_t id, int32_t node, char* out, int32_t capacity);
int64_t dlgTreeParam(const DlgWindow* dialog, int32_t id, int32_t node);
// The image list of a tree: image index i shows picture numbers[i].
void dlgTreeSetImages(DlgWindow* dialog, int32_t id, const int32_t* pictureNumbers, int32_t count);

// Up-downs.
void dlgUpDownSetRange(DlgWindow* dialog, int32_t id, int32_t minimum, int32_t maximum);
void dlgUpDownSetPosition(DlgWindow* dialog, int32_t id, int32_t position);
int32_t dlgUpDownPosition(const DlgWindow* dialog, int32_t id);
// A click on an arrow: kDlgUpDownDeltaPosition with the delta, then the position moves within
// the range unless the procedure refused.
void dlgUpDownStep(DlgWindow* dialog, int32_t id, int32_t delta);

// Text canvas: rows of text with colours, and a caret at (column, row).
void dlgCanvasClear(DlgWindow* dialog, int32_t id);
void dlgCanvasSetRow(DlgWindow* dialog, int32_t id, int32_t row, const char* text, uint32_t colour);
int32_t dlgCanvasRowText(const DlgWindow* dialog, int32_t id, int32_t row, char* out, int32_t capacity);
void dlgCanvasSetCaret(DlgWindow* dialog, int32_t id, int32_t column, int32_t row, bool visible);
void dlgCanvasCaret(const DlgWindow* dialog, int32_t id, int32_t* column, int32_t* row, bool* visible);
constexpr int32_t kDlgCanvasCellWidth = 7;
constexpr int32_t kDlgCanvasCellHeight = 14;

// ---------------------------------------------------------------------------------------------
// Drawing hooks for procedures
// ---------------------------------------------------------------------------------------------
// kDlgMsgCtlColorStatic: wParam = the address of these colours, lParam = the control id; the
// procedure may change them.
struct DlgStaticColours {
  uint32_t text;
  uint32_t background;
  bool transparent;
};
// The menu pages' answer to kDlgMsgCtlColorStatic: the given text colour on the pages' black.
void dlgAnswerStaticColours(uint64_t wParam, uint32_t text, bool transparent);
// kDlgMsgDrawItem: lParam = the address of this record; the procedure paints with the calls below.
struct DlgDrawItem {
  int32_t id;
  DlgRect rect;  // in the dialog's client pixels
  bool pressed;
  bool focused;
};
void dlgPaintFill(DlgWindow* dialog, const DlgRect& rect, uint32_t colour);
void dlgPaintText(DlgWindow* dialog, int32_t x, int32_t y, const char* text, uint32_t colour);
// Text in fixed character cells of kDlgFixedCharWidth pixels from (x, y), in the fixed-pitch
// face: the n-th character's cell starts at x + n * kDlgFixedCharWidth.
constexpr int32_t kDlgFixedCharWidth = 8;
void dlgPaintFixedText(DlgWindow* dialog, int32_t x, int32_t y, const char* text, uint32_t colour);
// A picture of width x height pixels, each 0xRRGGBB, rows from the top, with its top-left corner
// at (x, y); the pixels are copied.
void dlgPaintPixels(DlgWindow* dialog, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* pixels);
