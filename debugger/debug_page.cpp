// The debugger page's model: its state, the panels drawn into text runs, and its keys and
// mouse actions. The dialog templates and procedures are in debug_page_dialog.cpp.
#include "debugger/debug_page.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "cpu/cpu.h"
#include "debugger/breakpoints.h"
#include "debugger/disasm.h"
#include "floppy/fdc.h"
#include "frontend/emu_state.h"
#include "frontend/main_window.h"
#include "host/display.h"
#include "machine/machine.h"

// Turns CPU, memory and floppy state into lists of positioned text runs, and lets keys and mouse
// change the view and the machine. An action updates the shared view globals first, then rebuilds
// the panels concerned. The disassembler keeps a current address of its own, so it has to be set
// before a series of lines is decoded. Runs start by storing the stop conditions and then
// switching the emulator state. The view end has to follow the view start, because the test that
// keeps PC in view uses both.
uint32_t g_disasmViewStart = 0;
// First address after the last disassembled line; it is not part of the view.
uint32_t g_disasmViewEnd = 0;
uint32_t g_dumpStart = 0;
uint32_t g_dumpCursor = 0;
// 0 when the next hex digit goes into the high nibble at the cursor, 1 when it goes into the low
// one.
uint8_t g_bDumpSecondNibble = 0;
// 0 gives the keys to the disassembly, 1 to the memory dump.
int32_t g_debugFocus = 0;
DlgWindow* g_hwndBreakpointList = nullptr;
const uint32_t g_breakOnIrqBoxes[8] = {1175, 1176, 1171, 1172, 1173, 1174, 1177, 1178};

// The debug run's stop conditions, read by the main loop after every instruction.
uint32_t g_breakOnIrq[8] = {};
// 0xFFFFFFFF is what F5 and T store when the run has no target address.
uint32_t g_runToAddress = 0xFFFFFFFF;
int32_t g_runToCycles = -1;

namespace {

constexpr int32_t kDisasmLines = 16;
constexpr int32_t kDumpRows = 16;
constexpr int32_t kDumpRowBytes = 8;
// 128 bytes. It is unsigned, so an offset from before the window wraps to a huge value and fails
// the same range test as one past the end.
constexpr uint32_t kDumpBytes = kDumpRows * kDumpRowBytes;
constexpr int32_t kBackSearchTries = 20;

// Host key codes (PC set 1, extended keys + 0x80).
constexpr uint32_t kKeyTab = 0x0F;
constexpr uint32_t kKeyBackspace = 0x0E;
constexpr uint32_t kKeyT = 0x14;
constexpr uint32_t kKeyG = 0x22;
constexpr uint32_t kKeyM = 0x32;
constexpr uint32_t kKeyF5 = 0x3F;
constexpr uint32_t kKeyF6 = 0x40;
constexpr uint32_t kKeyF7 = 0x41;
constexpr uint32_t kKeyF8 = 0x42;
// The added 0x80 keeps Home (0xC7) apart from keypad 7 (0x47), which the dump takes as a digit.
constexpr uint32_t kKeyHome = 0xC7;
constexpr uint32_t kKeyUp = 0xC8;
constexpr uint32_t kKeyPageUp = 0xC9;
constexpr uint32_t kKeyLeft = 0xCB;
constexpr uint32_t kKeyRight = 0xCD;
constexpr uint32_t kKeyDown = 0xD0;
constexpr uint32_t kKeyPageDown = 0xD1;
constexpr uint32_t kKeyDelete = 0xD3;

// Each panel's drawing function clears its own list and refills it; single dump bytes are replaced
// in place through put.
std::vector<DebugPaintItem> s_panels[DebugPanelCount];
DebugCaret s_caret = {0, 0, false};

// The top-left corner of a control in the page's client pixels.
void controlCorner(DlgWindow* page, int32_t id, int32_t* x, int32_t* y) {
  DlgRect rect{0, 0, 0, 0};
  dlgControlRect(page, id, &rect);
  *x = rect.left;
  *y = rect.top;
}

// Puts text at (x, y), replacing what the panel showed there before (opaque drawing).
void put(DebugPanel panel, int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t background,
         bool fixedPitch = true) {
  // Only a run that starts at exactly the same point is replaced; one that merely overlaps stays.
  // This lets an edited dump byte be redrawn without the list growing.
  for (DebugPaintItem& item : s_panels[panel]) {
    if (!item.circle && item.x == x && item.y == y) {
      item.text = text;
      item.colour = colour;
      item.background = background;
      item.fixedPitch = fixedPitch;
      return;
    }
  }
  s_panels[panel].push_back({x, y, text, colour, background, fixedPitch, false, 0, 0});
}

bool isBreakpoint(uint32_t address) {
  // Breakpoints are kept as 24-bit addresses, so the top byte is dropped before comparing:
  // 0xFF001000 matches 0x001000.
  const uint32_t low = address & 0xFFFFFF;
  for (int32_t i = 0; i < g_breakpointCount && i < kMaxBreakpoints; ++i) {
    if (g_breakpoints[i] == low) return true;
  }
  return false;
}

// Disassembles 16 instructions from the view start and sets the view end after them.
void fillDisassemblyView() {
  // Each disasmInstruction call moves the disassembler's address past one instruction. The text is
  // not used here, only where the address ends up.
  disasmSetAddress(g_disasmViewStart);
  for (int32_t i = 0; i < kDisasmLines; ++i) disasmInstruction();
  g_disasmViewEnd = disasmGetAddress();
}

void redrawDisassemblyView(DlgWindow* page) {
  fillDisassemblyView();
  debugDrawDisassembly(page);
}

// The start of the instruction before the view start: for k = 2, 4, ... 40 the chain of
// instructions decoded from start - k that ends exactly on the start gives the new first line
// (the smallest distance wins); when none does, the view moves back one word. Each chain is at
// most k / 2 instructions long, so the search is bounded.
uint32_t previousInstruction(uint32_t start) {
  for (int32_t k = 2; k <= 2 * kBackSearchTries; k += 2) {
    uint32_t address = start - static_cast<uint32_t>(k);
    uint32_t last = address;
    // The signed difference keeps the order right when the range crosses address zero.
    while (static_cast<int32_t>(address - start) < 0) {
      last = address;
      address = disasmAt(address);
    }
    // A chain that steps over the start has decoded out of alignment and is rejected. With a
    // 4-byte instruction just before the start, k = 4 lands exactly; k = 2 is tried first and wins
    // if its word decodes as a 2-byte instruction.
    if (address == start) return last;
  }
  return start - 2;
}

void caretAtCursor(DlgWindow* page) {
  int32_t x0 = 0, y0 = 0;
  controlCorner(page, kDebugDumpPanel, &x0, &y0);
  // The cursor normally lies in the window or just past it (after typing on its last byte); the
  // difference is taken signed so a cursor before the window cannot overflow the position.
  const int64_t offset = static_cast<int32_t>(g_dumpCursor - g_dumpStart);
  const int64_t digit = g_bDumpSecondNibble != 0 ? 1 : 0;
  // Plain division rounds towards zero, so negative offsets are shifted to round down: offset -1
  // gives row -1, and -1 & 7 gives column 7.
  const int64_t row = offset >= 0 ? offset / 8 : (offset - 7) / 8;
  // A byte takes three character cells, two digits and a gap: offset 10 on its second digit is row
  // 1, cell 3 * 2 + 1 = 7.
  const int64_t x = x0 + 64 + kDebugCharWidth * (3 * (offset & 7) + digit);
  const int64_t y = y0 + kDebugRowHeight * row;
  // The position is limited while still 64 bits wide, so the narrowing keeps its value even for a
  // cursor far from the window.
  s_caret.x = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2));
  s_caret.y = static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN / 2, INT32_MAX / 2));
  s_caret.visible = true;
}

// The character column's glyph for a byte; the full dump and an edit's redraw differ in what
// they show above 0x7F, so both take the same rule: only printable ASCII is shown.
char dumpCharacter(uint8_t byte) { return byte < 0x20 || byte > 0x7E ? '.' : static_cast<char>(byte); }

void drawDumpByte(DlgWindow* page, uint32_t address, uint8_t byte) {
  int32_t x0 = 0, y0 = 0;
  controlCorner(page, kDebugDumpPanel, &x0, &y0);
  // One unsigned test covers both sides: an address before the window wraps to a large offset and
  // is skipped as well.
  const uint32_t offset = address - g_dumpStart;
  if (offset >= kDumpBytes) return;
  const int32_t column = static_cast<int32_t>(offset & 7);
  const int32_t y = y0 + kDebugRowHeight * static_cast<int32_t>(offset / 8);
  char text[8];
  std::snprintf(text, sizeof text, "%02X", byte);
  put(DebugPanelDump, x0 + 64 + 24 * column, y, text, kDebugTextColour, kDlgBackgroundColour);
  const char character[2] = {dumpCharacter(byte), 0};
  put(DebugPanelDump, x0 + 264 + 8 * column, y, character, kDebugTextColour, kDlgBackgroundColour);
}

// Five memory items from an address: at an odd address the byte there (and the address becomes
// even), at an even one the word; the address then moves on by 2.
std::string memoryItems(uint32_t address) {
  std::string text;
  char item[8];
  for (int32_t i = 0; i < 5; ++i) {
    // From 0x1001 the byte at 0x1001 is shown, the address drops to 0x1000 and then moves to
    // 0x1002, so the remaining four items are words.
    if ((address & 1) != 0) {
      std::snprintf(item, sizeof item, " %02X", debugReadByte(address));
      address &= ~1u;
    } else {
      std::snprintf(item, sizeof item, " %04X", cpuDebugReadWord(address) & 0xFFFF);
    }
    text += item;
    address += 2;
  }
  return text;
}

// Callers store the stop conditions first, since the state change here is what lets the run begin.
void startDebugRun() {
  d3dClearScreen(true);
  showMenuPage(MenuPageNone);
  emuSetState(EmuStateDebugRun);
}

int32_t hexDigitOfKey(uint32_t key) {
  // The position in a table is the digit's value. The 0 key comes after 9 on the keyboard but has
  // to be first here.
  static const uint8_t kDigitRow[10] = {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
  static const uint8_t kKeypad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  static const uint8_t kLetters[6] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21};  // A-F
  for (int32_t i = 0; i < 10; ++i) {
    if (key == kDigitRow[i] || key == kKeypad[i]) return i;
  }
  for (int32_t i = 0; i < 6; ++i) {
    if (key == kLetters[i]) return 10 + i;
  }
  return -1;
}

void disassemblyKey(DlgWindow* page, uint32_t key) {
  switch (key) {
    case kKeyDown: g_disasmViewStart = disasmAt(g_disasmViewStart); break;
    case kKeyPageDown:
      // Sixteen steps forward make the line after the old view the new first line.
      for (int32_t i = 0; i < kDisasmLines; ++i) g_disasmViewStart = disasmAt(g_disasmViewStart);
      break;
    case kKeyUp: g_disasmViewStart = previousInstruction(g_disasmViewStart); break;
    case kKeyPageUp:
      // Each step back is a fresh search, so paging up can land on other boundaries than paging
      // down used when the bytes decode in more than one way.
      for (int32_t i = 0; i < kDisasmLines; ++i) g_disasmViewStart = previousInstruction(g_disasmViewStart);
      break;
    // The view moves only if PC is outside it; otherwise Home leaves the start where it is.
    case kKeyHome: debugRefreshDisassembly(); break;
    default: return;
  }
  redrawDisassemblyView(page);
}

void editDumpByte(DlgWindow* page, int32_t digit) {
  // The address is saved because the second digit moves the cursor on before the write.
  const uint32_t address = g_dumpCursor;
  const uint8_t byte = debugReadByte(address);
  uint8_t value;
  if (g_bDumpSecondNibble == 0) {
    // With 0x3C in memory, typing A writes 0xAC, and then typing 5 writes 0xA5. Each digit is
    // written at once.
    value = static_cast<uint8_t>((byte & 0x0F) | (digit << 4));
    g_bDumpSecondNibble = 1;
  } else {
    value = static_cast<uint8_t>((byte & 0xF0) | digit);
    g_bDumpSecondNibble = 0;
    // The window does not scroll here: after its last byte the cursor is at offset 128 and the
    // caret is on row 16, just below the dump.
    g_dumpCursor += 1;
  }
  cpuDebugWriteByte(address, value);
  // The byte is read again so that the dump shows what the address holds after the write, which
  // need not be what was typed.
  const uint8_t readBack = debugReadByte(address);
  // The edited byte may belong to an instruction in view, so the disassembly is rebuilt too.
  debugDrawDisassembly(page);
  drawDumpByte(page, address, readBack);
  caretAtCursor(page);
}

void dumpKey(DlgWindow* page, uint32_t key) {
  // Digits are tried before movement keys, and editDumpByte handles its own redraw and nibble
  // state.
  const int32_t digit = hexDigitOfKey(key);
  if (digit >= 0) {
    editDumpByte(page, digit);
    return;
  }
  const bool wasSecond = g_bDumpSecondNibble != 0;
  bool redraw = false;
  switch (key) {
    case kKeyUp:
      g_dumpCursor -= 8;
      // The cursor can leave the window by at most one row here, so scrolling by one row is enough
      // when it started inside.
      if (static_cast<int32_t>(g_dumpCursor - g_dumpStart) < 0) g_dumpStart -= 8, redraw = true;
      break;
    case kKeyDown:
      g_dumpCursor += 8;
      if (static_cast<int32_t>(g_dumpCursor - g_dumpStart) >= static_cast<int32_t>(kDumpBytes)) {
        g_dumpStart += 8;
        redraw = true;
      }
      break;
    case kKeyLeft:
      // On the second digit, Left only goes back to the first digit of the same byte; the reset
      // below does that.
      if (!wasSecond) {
        g_dumpCursor -= 1;
        if (static_cast<int32_t>(g_dumpCursor - g_dumpStart) < 0) g_dumpStart -= 1, redraw = true;
      }
      break;
    case kKeyRight:
      g_dumpCursor += 1;
      // Left and Right scroll by a single byte, so rows need not start at multiples of 8: with
      // start 0x1000, moving right from 0x107F makes the start 0x1001.
      if (static_cast<int32_t>(g_dumpCursor - g_dumpStart) >= static_cast<int32_t>(kDumpBytes)) {
        g_dumpStart += 1;
        redraw = true;
      }
      break;
    case kKeyPageUp:
      // Start and cursor move together, so the caret keeps its place in the window.
      g_dumpStart -= kDumpBytes;
      g_dumpCursor -= kDumpBytes;
      redraw = true;
      break;
    case kKeyPageDown:
      g_dumpStart += kDumpBytes;
      g_dumpCursor += kDumpBytes;
      redraw = true;
      break;
    case kKeyDelete:
    case kKeyBackspace:
      // These keys change no memory; they only take the cursor back to the first digit.
      break;
    default:
      return;
  }
  g_bDumpSecondNibble = 0;
  if (redraw) {
    debugDrawMemoryDump(page);
  } else {
    // Without scrolling the bytes shown are still right, so only the caret needs to move.
    caretAtCursor(page);
  }
}

}  // namespace

const std::vector<DebugPaintItem>& debugPanelItems(DebugPanel panel) { return s_panels[panel]; }

DebugCaret debugCaret() { return s_caret; }

std::string debugPanelRowText(DebugPanel panel, int32_t row) {
  // Rows are counted from the panel's own corner: the topmost item's row is row 0.
  int32_t top = 0x7FFFFFFF, left = 0x7FFFFFFF;
  for (const DebugPaintItem& item : s_panels[panel]) {
    if (item.circle) continue;
    if (item.y < top) top = item.y;
    if (item.x < left) left = item.x;
  }
  std::string line;
  const int32_t y = top + row * kDebugRowHeight;
  std::vector<const DebugPaintItem*> runs;
  for (const DebugPaintItem& item : s_panels[panel]) {
    if (!item.circle && item.y == y) runs.push_back(&item);
  }
  // Runs are stored in drawing order, but the line is built from left to right.
  std::sort(runs.begin(), runs.end(), [](const DebugPaintItem* a, const DebugPaintItem* b) { return a->x < b->x; });
  for (const DebugPaintItem* run : runs) {
    const size_t column = static_cast<size_t>((run->x - left) / kDebugCharWidth);
    // Gaps between runs become blanks, so a character's place in the string matches its column on
    // the panel.
    if (line.size() < column) line.append(column - line.size(), ' ');
    // The count is limited to what the line already holds: at its end this appends, and where runs
    // overlap the later one replaces the earlier text.
    line.replace(column, std::min(run->text.size(), line.size() - column), run->text);
  }
  return line;
}

uint8_t debugReadByte(uint32_t address) {
  // Words are big-endian and are read at even addresses only: the byte at 0x1000 is the high half
  // of the word there, the one at 0x1001 the low half.
  if ((address & 1) == 0) return static_cast<uint8_t>(cpuDebugReadWord(address) >> 8);
  return static_cast<uint8_t>(cpuDebugReadWord(address - 1));
}

void debugRefreshDisassembly() {
  const uint32_t pc = g_cpu.PC;
  // While PC stays in view the start is kept, so stepping moves the highlight instead of the text.
  // The end is exclusive, and signed differences keep the test right across address wrap.
  if (static_cast<int32_t>(pc - g_disasmViewStart) >= 0 && static_cast<int32_t>(pc - g_disasmViewEnd) < 0) return;
  g_disasmViewStart = pc;
  fillDisassemblyView();
}

void debugDrawPanelTitles(DlgWindow* page) {
  s_panels[DebugPanelTitles].clear();
  struct Title {
    int32_t id;
    const char* text;
    bool focused;
  };
  const Title titles[] = {{kDebugDumpTitle, "  Memory Dump :  ", g_debugFocus == 1},
                          {kDebugDisassemblyTitle, "  Disassemlbly :  ", g_debugFocus == 0},
                          {kDebugRegistersTitle, "  Registers :  ", false}};
  for (const Title& title : titles) {
    int32_t x = 0, y = 0;
    controlCorner(page, title.id, &x, &y);
    // Titles use the proportional font, unlike the panel contents; the background colour alone
    // shows which panel has the focus.
    put(DebugPanelTitles, x, y, title.text, kDebugTextColour, title.focused ? kDebugFocusColour : kDlgBackgroundColour,
        false);
  }
}

void debugDrawRegisters(DlgWindow* page) {
  s_panels[DebugPanelRegisters].clear();
  int32_t x0 = 0, y0 = 0;
  controlCorner(page, kDebugRegistersPanel, &x0, &y0);
  char text[64];
  for (int32_t n = 0; n < 8; ++n) {
    const int32_t y = y0 + kDebugRowHeight * n;
    std::snprintf(text, sizeof text, "D%d %08X", n, g_cpu.d[n]);
    put(DebugPanelRegisters, x0, y, text, kDebugTextColour, kDlgBackgroundColour);
    std::snprintf(text, sizeof text, "A%d %08X", n, g_cpu.a[n]);
    put(DebugPanelRegisters, x0 + 104, y, text, kDebugTextColour, kDlgBackgroundColour);
    put(DebugPanelRegisters, x0 + 200, y, memoryItems(g_cpu.a[n]).c_str(), kDebugTextColour, kDlgBackgroundColour);
  }
  int32_t y = y0 + kDebugRowHeight * 8;
  std::snprintf(text, sizeof text, "SR %04X", g_cpu.SR);
  put(DebugPanelRegisters, x0, y, text, kDebugTextColour, kDlgBackgroundColour);
  std::snprintf(text, sizeof text, "A7'%08X", g_cpu.ASP);
  put(DebugPanelRegisters, x0 + 104, y, text, kDebugTextColour, kDlgBackgroundColour);
  put(DebugPanelRegisters, x0 + 200, y, memoryItems(g_cpu.ASP).c_str(), kDebugTextColour, kDlgBackgroundColour);

  // Flags from bit 15 down: T S X N Z V C, bright when set.
  static const char kFlagLetters[] = "CVZNX        S T";
  y = y0 + kDebugRowHeight * 9;
  int32_t x = x0 + 24;
  for (int32_t bit = 15; bit >= 0; --bit) {
    const char letter = kFlagLetters[bit];
    // The string is indexed by SR bit, and a blank marks a bit that is not shown. Skipped bits
    // take no width, so the letters stand side by side.
    if (letter == ' ') continue;
    const char one[2] = {letter, 0};
    const bool set = (g_cpu.SR >> bit) & 1;
    put(DebugPanelRegisters, x, y, one, set ? kDebugTextColour : kDebugDimColour, kDlgBackgroundColour);
    x += kDebugCharWidth;
  }
  std::snprintf(text, sizeof text, "PC %08X", g_cpu.PC);
  put(DebugPanelRegisters, x0 + 104, y, text, kDebugTextColour, kDlgBackgroundColour);
  std::snprintf(text, sizeof text, "CS %08X", static_cast<uint32_t>(g_cpu.Odometer));
  put(DebugPanelRegisters, x0 + 104, y0 + kDebugRowHeight * 10, text, kDebugTextColour, kDlgBackgroundColour);
  // The three bytes of the video address are the low halves of these words, printed from high to
  // low as one six-digit number.
  std::snprintf(text, sizeof text, "Video:%02X%02X%02X", cpuDebugReadWord(0xFF8204) & 0xFF,
                cpuDebugReadWord(0xFF8206) & 0xFF, cpuDebugReadWord(0xFF8208) & 0xFF);
  put(DebugPanelRegisters, x0 + 104, y0 + kDebugRowHeight * 11, text, kDebugTextColour, kDlgBackgroundColour);
}

void debugDrawDisassembly(DlgWindow* page) {
  s_panels[DebugPanelDisassembly].clear();
  int32_t x0 = 0, y0 = 0;
  controlCorner(page, kDebugDisassemblyPanel, &x0, &y0);
  disasmSetAddress(g_disasmViewStart);
  char text[80];
  for (int32_t line = 0; line < kDisasmLines; ++line) {
    const int32_t y = y0 + kDebugRowHeight * line;
    // The address has to be taken before disasmInstruction, which moves it to the next line.
    const uint32_t address = disasmGetAddress();
    const bool atPc = address == g_cpu.PC;
    const uint32_t colour = atPc ? 0xFFFFFF : kDebugTextColour;
    const uint32_t background = atPc ? kDebugPcLineColour : kDlgBackgroundColour;
    std::snprintf(text, sizeof text, "%06X  ", address & 0xFFFFFF);
    put(DebugPanelDisassembly, x0, y, text, colour, background);
    // Text is padded or cut to 44 characters, so the PC line's background has the same length
    // whatever the instruction.
    std::snprintf(text, sizeof text, "%-44.44s", disasmInstruction());
    put(DebugPanelDisassembly, x0 + 64, y, text, colour, background);
    if (isBreakpoint(address)) {
      // Circles bypass put, which looks for text runs; the list was cleared above, so no old
      // circle can remain.
      s_panels[DebugPanelDisassembly].push_back(
          {x0 + 51, y + 2, std::string(), kDebugBreakpointColour, kDebugBreakpointColour, false, true, 10, 10});
    }
  }
}

void debugDrawMemoryDump(DlgWindow* page) {
  s_panels[DebugPanelDump].clear();
  // The caret is hidden while the bytes are laid out, and caretAtCursor shows it again at the end.
  s_caret.visible = false;
  int32_t x0 = 0, y0 = 0;
  controlCorner(page, kDebugDumpPanel, &x0, &y0);
  char text[16];
  for (int32_t row = 0; row < kDumpRows; ++row) {
    const uint32_t rowAddress = g_dumpStart + static_cast<uint32_t>(row * kDumpRowBytes);
    std::snprintf(text, sizeof text, "%06X", rowAddress & 0xFFFFFF);
    put(DebugPanelDump, x0, y0 + kDebugRowHeight * row, text, kDebugTextColour, kDlgBackgroundColour);
    for (int32_t k = 0; k < kDumpRowBytes; ++k) drawDumpByte(page, rowAddress + k, debugReadByte(rowAddress + k));
  }
  caretAtCursor(page);
}

void debugShowFdcState(DlgWindow* page) {
  char text[24];
  std::snprintf(text, sizeof text, "%d", g_fdcTrack);
  dlgSetText(page, kDebugTrackValue, text);
  std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(g_fdcSector));
  dlgSetText(page, kDebugSectorValue, text);
  std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(g_fdcData));
  dlgSetText(page, kDebugDataValue, text);
  std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(g_dmaSectorCount));
  dlgSetText(page, kDebugBlockSizeValue, text);
  dlgSetText(page, kDebugDirectionValue, g_bDmaWrite != 0 ? "Write" : "Read");
  std::snprintf(text, sizeof text, "%08X", g_dmaAddress);
  dlgSetText(page, kDebugAddressValue, text);
  dlgSetText(page, kDebugEnabledValue, g_bDmaDisabled != 0 ? "No" : "Yes");
}

void debugRedraw(DlgWindow* page) {
  debugDrawPanelTitles(page);
  debugDrawRegisters(page);
  debugDrawDisassembly(page);
  debugDrawMemoryDump(page);
  debugShowFdcState(page);
}

void debugKeyDown(DlgWindow* page, uint32_t key) {
  // Commands are tested before the focus, so they work in both panels. T, G and M are not hex
  // digits, so they take nothing away from typing in the dump.
  switch (key) {
    case kKeyF5:
      g_runToAddress = 0xFFFFFFFF;
      startDebugRun();
      return;
    case kKeyF7:
      // The target is the instruction after the one at PC, so a subroutine call runs through to
      // its return. A jump that never comes back does not reach it.
      g_runToAddress = disasmAt(g_cpu.PC);
      startDebugRun();
      return;
    case kKeyT: {
      int32_t count = 0;
      if (!askNopCount(page, &count)) return;
      // A NOP takes 4 cycles, so a count of 10 stops the run after 40.
      g_runToCycles = count * 4;
      g_runToAddress = 0xFFFFFFFF;
      startDebugRun();
      return;
    }
    case kKeyF6:
      // One instruction; when the scheduler has just posted an interrupt, taking it is the step.
      if (schedNextEvent() == 0) {
        cpuFlushInterrupts();
      } else {
        cpuExecute(4);
      }
      debugRefreshDisassembly();
      debugRedraw(page);
      return;
    case kKeyF8:
      // PC moves past the instruction without executing it; the other registers and memory stay as
      // they are.
      g_cpu.PC = disasmAt(g_cpu.PC);
      debugRefreshDisassembly();
      debugRedraw(page);
      return;
    case kKeyG:
      if (askMemoryAddress(page, &g_disasmViewStart)) {
        // The view end has to be recomputed for the new start, or the next step would test PC
        // against the old range.
        fillDisassemblyView();
        debugRedraw(page);
      }
      return;
    case kKeyM:
      if (askMemoryAddress(page, &g_dumpStart)) {
        // The cursor goes to the new start, since the old one could lie far outside the window.
        g_dumpCursor = g_dumpStart;
        debugRedraw(page);
      }
      return;
    case kKeyTab:
      g_debugFocus = g_debugFocus == 0 ? 1 : 0;
      debugRedraw(page);
      return;
    default:
      break;
  }
  if (g_debugFocus == 0) {
    disassemblyKey(page, key);
  } else {
    dumpKey(page, key);
  }
}

void debugMouseOnDump(DlgWindow* page, int32_t x, int32_t y) {
  if (x >= 64 && x < 256 && y >= 0 && y < 256) {
    // A byte is 24 pixels wide and a row 16 high: x = 112, y = 20 gives 48 / 24 + 8 * 1 = 10, the
    // third byte of the second row.
    g_dumpCursor = g_dumpStart + static_cast<uint32_t>((x - 64) / 24 + 8 * (y / 16));
    debugDrawMemoryDump(page);
  }
  // Everything is redrawn only when the focus changes, because the titles show it.
  if (g_debugFocus != 1) {
    g_debugFocus = 1;
    debugRedraw(page);
  }
}

void debugToggleBreakpoint(DlgWindow* page, uint32_t address) {
  const uint32_t low = address & 0xFFFFFF;
  // The count is limited to the array size before it is used as a bound, so a larger stored value
  // cannot lead past the array.
  const int32_t count = g_breakpointCount < kMaxBreakpoints ? g_breakpointCount : kMaxBreakpoints;
  for (int32_t i = 0; i < count; ++i) {
    if (g_breakpoints[i] != low) continue;
    // The later entries close the gap and keep their order: removing entry 1 of 4 moves two. The
    // list box is addressed by the same index, so its lines must stay in the array's order.
    std::memmove(&g_breakpoints[i], &g_breakpoints[i + 1], sizeof(uint32_t) * static_cast<size_t>(count - 1 - i));
    g_breakpointCount = count - 1;
    if (page != nullptr) dlgListDelete(page, kDebugBreakpointList, i);
    return;
  }
  // When the list is full, a new address is ignored, while removing an existing one still works.
  if (count >= kMaxBreakpoints) return;
  g_breakpoints[count] = low;
  g_breakpointCount = count + 1;
  // Without a page the breakpoint is still stored; only the list box entry is left out.
  if (page != nullptr) {
    char text[12];
    std::snprintf(text, sizeof text, "%06X", low);
    dlgListAdd(page, kDebugBreakpointList, text);
  }
}

void debugMouseOnDisassembly(DlgWindow* page, int32_t x, int32_t y) {
  if (x >= 0 && x < 64 && y >= 0) {
    uint32_t address = g_disasmViewStart;
    // Instructions differ in length, so the clicked address is found by walking from the view
    // start: a click on the third line takes two steps.
    for (int32_t line = 0; line < y / kDebugRowHeight; ++line) address = disasmAt(address);
    debugToggleBreakpoint(page, address);
    debugDrawDisassembly(page);
  }
  if (g_debugFocus != 0) {
    g_debugFocus = 0;
    debugRedraw(page);
  }
}

namespace {

const char* skipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

}  // namespace

bool debugParseAddress(const char* text, uint32_t* value) {
  const char* p = skipBlanks(text);
  // The prefix is optional and the digits are hex either way: $1F, 0x1F and 1F all give 31.
  if (*p == '$') {
    ++p;
  } else if (p[0] == '0' && (p[1] == 'X' || p[1] == 'x')) {
    p += 2;
  }
  uint32_t address = 0;
  int32_t digits = 0;
  for (;; ++p) {
    const char c = *p;
    uint32_t v;
    if (c >= '0' && c <= '9') {
      v = static_cast<uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      v = static_cast<uint32_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      v = static_cast<uint32_t>(c - 'a' + 10);
    } else {
      break;
    }
    // Leading zeros count as digits, so 000001000 is refused although its value would fit.
    if (++digits > 8) return false;  // more than 32 bits: not an address
    address = (address << 4) | v;
  }
  // At least one digit is needed and only blanks may follow, so a lone $ and "12 34" both fail.
  // The caller's value is written on success only.
  if (digits == 0 || *skipBlanks(p) != '\0') return false;
  *value = address;
  return true;
}

bool debugParseNopCount(const char* text, int32_t* value) {
  const char* p = skipBlanks(text);
  // A sign is refused along with other text, so the result cannot be negative; 0 is accepted.
  if (*p < '0' || *p > '9') return false;
  int64_t count = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    count = count * 10 + (*p - '0');
    // The limit is tested after each digit, so a long string of digits is refused before the sum
    // can overflow.
    if (count > kDebugMaxNopCount) return false;
  }
  if (*skipBlanks(p) != '\0') return false;
  *value = static_cast<int32_t>(count);
  return true;
}
