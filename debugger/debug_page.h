// The debugger page: menu page 0, shown with "-debug". While it is up the machine stands still;
// it shows the 68000 registers, 16 lines of disassembly that follow the PC, a hexadecimal and
// character dump of 128 bytes with an editing cursor, and the floppy controller and its DMA
// chip. It keeps the breakpoints and the break-on-interrupt switches that the main loop's debug
// run (run state 6) tests after every instruction, and starts, traces and steps that run.
//
// Every panel is drawn into a list of text runs kept with the page's state, and the page's
// paint replays the lists, so memory is read only when a panel is drawn again, never by a
// repaint. All reads go through the CPU's debugger read, which looks at chip registers without
// their side effects; edits are written through the bus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"

// ---------------------------------------------------------------------------------------------
// State (survives closing and reopening the page)
// ---------------------------------------------------------------------------------------------

extern uint32_t g_disasmViewStart;      // address of the first disassembly line
extern uint32_t g_disasmViewEnd;        // address after the 16th line
extern uint32_t g_dumpStart;            // address of the first byte of the dump
extern uint32_t g_dumpCursor;           // address of the byte under the dump cursor
extern uint8_t g_bDumpSecondNibble;     // the next digit typed goes to the low half
extern int32_t g_debugFocus;            // panel taking the keys: 0 disassembly, 1 memory dump
extern DlgWindow* g_hwndBreakpointList; // the page that holds the breakpoint list box, or null
extern const uint32_t g_breakOnIrqBoxes[8];  // check box ids by SchedEvent
extern uint32_t g_addressDialogValue;
extern int32_t g_nopDialogValue;

// Control ids of the page.
constexpr int32_t kDebugDumpPanel = 1125;
constexpr int32_t kDebugDisassemblyPanel = 1127;
constexpr int32_t kDebugRegistersPanel = 1128;
constexpr int32_t kDebugDisassemblyTitle = 1129;
constexpr int32_t kDebugDumpTitle = 1130;
constexpr int32_t kDebugRegistersTitle = 1131;
constexpr int32_t kDebugBreakpointList = 1132;
constexpr int32_t kDebugClearButton = 1169;
constexpr int32_t kDebugTrackValue = 1179;
constexpr int32_t kDebugSectorValue = 1180;
constexpr int32_t kDebugCommandValue = 1181;
constexpr int32_t kDebugDirectionValue = 1182;
constexpr int32_t kDebugAddressValue = 1183;
constexpr int32_t kDebugEnabledValue = 1184;
constexpr int32_t kDebugBlockSizeValue = 1185;
constexpr int32_t kDebugDataValue = 1186;
// The input dialogs' edit controls.
constexpr int32_t kAddressDialogEdit = 1128;
constexpr int32_t kNopDialogEdit = 1180;
// The line of both input dialogs that says why a typed text was refused.
constexpr int32_t kDebugInputMessage = 1190;
constexpr const char* kDebugBadAddressText = "Not a hexadecimal address";
constexpr const char* kDebugBadCountText = "Not a count (0-536870911)";

// Colours (0xRRGGBB).
constexpr uint32_t kDebugTextColour = 0xC8C8FF;
constexpr uint32_t kDebugDimColour = 0x424255;      // a clear flag
constexpr uint32_t kDebugFocusColour = 0xFF323F;    // the focused panel's title
constexpr uint32_t kDebugPcLineColour = 0x32327F;   // the PC's disassembly line
constexpr uint32_t kDebugBreakpointColour = 0xFF0000;
constexpr int32_t kDebugRowHeight = 16;
constexpr int32_t kDebugCharWidth = kDlgFixedCharWidth;  // the fixed-pitch face

// ---------------------------------------------------------------------------------------------
// What the page draws
// ---------------------------------------------------------------------------------------------

enum DebugPanel : int32_t {
  DebugPanelTitles,
  DebugPanelRegisters,
  DebugPanelDisassembly,
  DebugPanelDump,
  DebugPanelCount,
};

// One piece of a panel in the page's client pixels: text on an opaque background, or a filled
// circle in the rectangle (x, y)-(x + width, y + height) (a breakpoint mark).
struct DebugPaintItem {
  int32_t x, y;
  std::string text;
  uint32_t colour;
  uint32_t background;
  bool fixedPitch;
  bool circle;
  int32_t width, height;
};
const std::vector<DebugPaintItem>& debugPanelItems(DebugPanel panel);
// The caret of the dump: 2 x 14 pixels at (x, y), blinking every 600 ms while shown.
struct DebugCaret {
  int32_t x, y;
  bool visible;
};
DebugCaret debugCaret();
// The text a panel shows on its row (0-based, 16 pixels each from the panel's top), the runs
// joined left to right with blanks between their columns; for tests and the headless model.
std::string debugPanelRowText(DebugPanel panel, int32_t row);

// ---------------------------------------------------------------------------------------------
// The page
// ---------------------------------------------------------------------------------------------

extern const DlgTemplate g_debugPageTemplate;  // dialog 135
intptr_t debugPageProc(DlgWindow* page, uint32_t message, uint64_t wParam, int64_t lParam);

void debugRedraw(DlgWindow* page);
void debugDrawPanelTitles(DlgWindow* page);
void debugDrawRegisters(DlgWindow* page);
void debugDrawDisassembly(DlgWindow* page);
void debugDrawMemoryDump(DlgWindow* page);
void debugShowFdcState(DlgWindow* page);
// Brings the PC into view: when it lies outside [start, end) the view starts at it.
void debugRefreshDisassembly();
// The byte at an address through the debugger's word read.
uint8_t debugReadByte(uint32_t address);

// Keys by host key code, and the left-button mouse actions on the two panels (x and y in the
// panel's own client pixels).
void debugKeyDown(DlgWindow* page, uint32_t hostKey);
void debugMouseOnDump(DlgWindow* page, int32_t x, int32_t y);
void debugMouseOnDisassembly(DlgWindow* page, int32_t x, int32_t y);
// Removes the breakpoint at the address if it is set, else adds it while fewer than 256 are set.
void debugToggleBreakpoint(DlgWindow* page, uint32_t address);

// ---------------------------------------------------------------------------------------------
// Input dialogs 142 ("Set Memory Address", hexadecimal) and 144 ("NOP to reach (decimal)")
// ---------------------------------------------------------------------------------------------

extern const DlgTemplate g_addressDialogTemplate;
extern const DlgTemplate g_nopCountDialogTemplate;
intptr_t addressDialogProc(DlgWindow* dialog, uint32_t message, uint64_t wParam, int64_t lParam);
intptr_t nopCountDialogProc(DlgWindow* dialog, uint32_t message, uint64_t wParam, int64_t lParam);
// Run the dialog modally; on OK with a valid text store the value and answer true (a text that
// does not parse keeps the box up with the reason shown in it); on Cancel or Escape leave *out
// alone and answer false.
bool askMemoryAddress(DlgWindow* owner, uint32_t* out);
bool askNopCount(DlgWindow* owner, int32_t* out);
// Parsing of the typed texts, blanks around them allowed: an address of 1 to 8 hexadecimal
// digits, optionally after "$" or "0x"; a decimal count of 0 to the largest count whose cycle
// total (count x 4) still fits. False, with *value unchanged, for anything else.
bool debugParseAddress(const char* text, uint32_t* value);
bool debugParseNopCount(const char* text, int32_t* value);
constexpr int32_t kDebugMaxNopCount = 0x7FFFFFFF / 4;
