// The debugger page over the headless platform: the page opened by the menu, its panels as the
// rows of text it draws, its keys and mouse actions through the dialog layer's message pump,
// the input dialogs, the debug runs it starts (break on every interrupt source, run to a cycle)
// and looking at chip registers without changing them.
#include <cstdio>
#include <string>
#include <vector>

#include "debugger/debug_page.h"
#include "debugger/disasm.h"
#include "floppy/fdc.h"
#include "frontend/pages.h"
#include "frontend_test_support.h"
#include "keyboard/acia.h"
#include "keyboard/hd6301_io.h"
#include "machine/mfp.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_headless.h"

namespace {

// Host key codes.
constexpr uint32_t kF5 = 0x3F, kF6 = 0x40, kF8 = 0x42, kT = 0x14, kM = 0x32, kTab = 0x0F;
constexpr uint32_t kUp = 0xC8, kDown = 0xD0, kLeft = 0xCB, kPageUp = 0xC9;
constexpr uint32_t kKey1 = 0x02, kKey2 = 0x03;

constexpr uint32_t kProgram = 0x1000;
constexpr uint32_t kHandler = 0x2000;

class DebugPageTest : public MachineTest {
 protected:
  void SetUp() override {
    dlgResetAll();
    g_dlgHeadless = DlgHeadlessState{};
    g_currentPage = MenuPageNone;
    g_bDebugMode = 1;
    startMachine(fixturePath("frontend_tos_fc0000.bin"));
    g_breakpointCount = 0;
    for (uint32_t& on : g_breakOnIrq) on = 0;
    g_runToAddress = 0xFFFFFFFF;
    g_runToCycles = -1;
    g_disasmViewStart = g_disasmViewEnd = 0;
    g_dumpStart = g_dumpCursor = 0;
    g_bDumpSecondNibble = 0;
    g_debugFocus = 0;
    // The machine stands in supervisor mode at a small program in RAM.
    g_cpu.PC = kProgram;
    g_cpu.SR = 0x2700;
    g_cpu.a[7] = 0x8000;
    for (uint32_t i = 0; i < 8; ++i) g_cpu.d[i] = 0;
    writeWords(kHandler, {0x4E73});  // rte
    writeWords(kProgram, {0x7005, 0x60FE});  // moveq #5,d0 / bra.s *
    openPage();
  }
  void TearDown() override {
    g_dlgHeadless.onModal = nullptr;
    MachineTest::TearDown();
    g_currentPage = MenuPageNone;
    g_bDebugMode = 0;
    g_breakpointCount = 0;
    dlgResetAll();
  }

  static void writeWords(uint32_t address, const std::vector<uint16_t>& words) {
    for (uint16_t word : words) {
      g_ramBase[address ^ 1] = static_cast<uint8_t>(word >> 8);
      g_ramBase[(address + 1) ^ 1] = static_cast<uint8_t>(word);
      address += 2;
    }
  }
  static void writeLong(uint32_t address, uint32_t value) {
    writeWords(address, {static_cast<uint16_t>(value >> 16), static_cast<uint16_t>(value)});
  }
  static uint8_t ramByte(uint32_t address) { return g_ramBase[address ^ 1]; }

  // The menu opens on the debugger page, as after F12 in a debug run.
  void openPage() {
    g_lastPage = MenuPageDebugger;
    g_emuState = EmuStateNone;
    emuSetState(EmuStateMenu);
    ASSERT_EQ(mainLoopTurn(), MainLoopTurn::Continue);
    ASSERT_EQ(g_currentPage, MenuPageDebugger);
    ASSERT_NE(g_hwndPage, nullptr);
  }
  // A key through the message pump, as the window delivers it.
  static void key(uint32_t code) {
    dlgPostInput(kDlgMsgKeyDown, code, 0, 0);
    dlgPostInput(kDlgMsgKeyUp, code, 0, 0);
    pumpMessages();
  }
  // A left click at (x, y) of a control of the page, in the control's own pixels.
  static void click(int32_t id, int32_t x, int32_t y) {
    DlgRect control{}, page = dlgWindowRect(g_hwndPage);
    ASSERT_TRUE(dlgControlRect(g_hwndPage, id, &control));
    const int32_t px = page.left + control.left + x, py = page.top + control.top + y;
    dlgPostInput(kDlgMsgLButtonDown, 0, px, py);
    dlgPostInput(kDlgMsgLButtonUp, 0, px, py);
    pumpMessages();
  }
  static std::string row(DebugPanel panel, int32_t index) { return debugPanelRowText(panel, index); }
  static std::vector<std::string> listLines() {
    std::vector<std::string> lines;
    char text[32];
    for (int32_t i = 0; i < dlgListCount(g_hwndPage, kDebugBreakpointList); ++i) {
      dlgListItemText(g_hwndPage, kDebugBreakpointList, i, text, sizeof text);
      lines.push_back(text);
    }
    return lines;
  }
  // Answers the next modal input dialog with a typed text and OK (or Cancel).
  static void answerDialog(const std::string& text, bool ok) {
    g_dlgHeadless.onModal = [text, ok](DlgWindow* modal) {
      const int32_t edit = dlgResourceId(modal) == 142 ? kAddressDialogEdit : kNopDialogEdit;
      dlgSetText(modal, edit, text.c_str());
      DlgRect button{}, box = dlgWindowRect(modal);
      dlgControlRect(modal, ok ? 1 : 2, &button);
      const int32_t x = box.left + (button.left + button.right) / 2, y = box.top + (button.top + button.bottom) / 2;
      dlgPostInput(kDlgMsgLButtonDown, 0, x, y);
      dlgPostInput(kDlgMsgLButtonUp, 0, x, y);
    };
  }
};

TEST_F(DebugPageTest, PanelsShowRegistersFlagsAndTheDisassemblyAtThePc) {
  g_cpu.a[0] = 0x3001;  // odd: one byte, then four words
  writeWords(0x3000, {0x1122, 0x3344, 0x5566, 0x7788, 0x99AA, 0xBBCC});
  g_cpu.d[3] = 0xDEADBEEF;
  g_cpu.SR = 0x2004;  // S and Z
  debugRedraw(g_hwndPage);
  EXPECT_EQ(row(DebugPanelRegisters, 0).substr(0, 24), "D0 00000000  A0 00003001");
  EXPECT_EQ(row(DebugPanelRegisters, 0).substr(25), " 22 3344 5566 7788 99AA");
  EXPECT_EQ(row(DebugPanelRegisters, 3).substr(0, 11), "D3 DEADBEEF");
  EXPECT_EQ(row(DebugPanelRegisters, 8).substr(0, 7), "SR 2004");
  // The flag letters T S X N Z V C: only S and Z bright.
  std::string bright, dim;
  for (const DebugPaintItem& item : debugPanelItems(DebugPanelRegisters)) {
    if (item.text.size() != 1) continue;
    (item.colour == kDebugTextColour ? bright : dim) += item.text;
  }
  EXPECT_EQ(bright, "SZ");
  EXPECT_EQ(dim, "TXNVC");
  EXPECT_EQ(row(DebugPanelRegisters, 9).substr(13), "PC 00001000");

  // The PC's line is highlighted, the next line not.
  EXPECT_EQ(row(DebugPanelDisassembly, 0).substr(0, 22), "001000  moveq   #$5,d0");
  EXPECT_EQ(row(DebugPanelDisassembly, 1).substr(0, 21), "001002  bra.s   $1002");
  int highlighted = 0;
  for (const DebugPaintItem& item : debugPanelItems(DebugPanelDisassembly)) {
    if (item.background == kDebugPcLineColour) ++highlighted;
  }
  EXPECT_EQ(highlighted, 2);  // the address and the text of one line
  // The titles: the disassembly has the focus.
  for (const DebugPaintItem& item : debugPanelItems(DebugPanelTitles)) {
    EXPECT_EQ(item.background == kDebugFocusColour, item.text == "  Disassemlbly :  ") << item.text;
  }
}

TEST_F(DebugPageTest, TraceSkipAndTheViewFollowingThePc) {
  key(kF6);  // moveq #5,d0 runs
  EXPECT_EQ(g_cpu.d[0], 5u);
  EXPECT_EQ(g_cpu.PC, kProgram + 2);
  // F8 over a 6-byte instruction moves the PC on and changes nothing else.
  writeWords(kProgram + 2, {0x0680, 0x0000, 0x0001});  // addi.l #1,d0 (6 bytes)
  const CpuState before = g_cpu;
  key(kF8);
  EXPECT_EQ(g_cpu.PC, kProgram + 8);
  EXPECT_EQ(g_cpu.d[0], before.d[0]);
  EXPECT_EQ(g_cpu.SR, before.SR);
  // A PC far outside the view brings the view to it.
  g_cpu.PC = 0x4000;
  writeWords(0x4000, {0x4E71});
  key(kF8);
  EXPECT_EQ(g_disasmViewStart, 0x4002u);
  EXPECT_EQ(row(DebugPanelDisassembly, 0).substr(0, 6), "004002");
}

TEST_F(DebugPageTest, TraceTakesAJustPostedInterruptWithoutRunningAnInstruction) {
  writeLong(0x70, kHandler);  // VBL
  g_cpu.SR = 0x2300;
  g_cpu.PC = kProgram + 2;    // bra.s *
  // Trace until the scheduler posts the VBL: that step enters the handler and runs nothing.
  int steps = 0;
  while (g_cpu.PC != kHandler && steps < 100000) {
    key(kF6);
    ++steps;
  }
  ASSERT_EQ(g_cpu.PC, kHandler) << "no interrupt taken";
  EXPECT_EQ(g_cpu.SR & 0x0700, 0x0400);
  key(kF6);  // the handler's first instruction (rte) runs now
  EXPECT_EQ(g_cpu.PC, kProgram + 2);
}

TEST_F(DebugPageTest, ClickingTheMarginTogglesBreakpointsUpTo256) {
  click(kDebugDisassemblyPanel, 10, 16 + 3);  // second line: 001002
  EXPECT_EQ(g_breakpointCount, 1);
  EXPECT_EQ(g_breakpoints[0], kProgram + 2);
  EXPECT_EQ(listLines(), std::vector<std::string>{"001002"});
  bool marked = false;
  for (const DebugPaintItem& item : debugPanelItems(DebugPanelDisassembly)) marked |= item.circle;
  EXPECT_TRUE(marked);
  click(kDebugDisassemblyPanel, 10, 16 + 3);
  EXPECT_EQ(g_breakpointCount, 0);
  EXPECT_TRUE(listLines().empty());
  // A click right of the margin sets nothing.
  click(kDebugDisassemblyPanel, 100, 3);
  EXPECT_EQ(g_breakpointCount, 0);

  for (uint32_t i = 0; i < kMaxBreakpoints; ++i) debugToggleBreakpoint(g_hwndPage, 0x10000 + 2 * i);
  EXPECT_EQ(g_breakpointCount, kMaxBreakpoints);
  click(kDebugDisassemblyPanel, 10, 3);  // the 257th is not added
  EXPECT_EQ(g_breakpointCount, kMaxBreakpoints);
  EXPECT_EQ(static_cast<int32_t>(listLines().size()), kMaxBreakpoints);
  // Removing one from the middle moves the later ones down, in the list box too.
  debugToggleBreakpoint(g_hwndPage, 0x10002);
  EXPECT_EQ(g_breakpoints[1], 0x10004u);
  EXPECT_EQ(listLines()[1], "010004");
  // Clear empties both.
  DlgRect button{}, page = dlgWindowRect(g_hwndPage);
  dlgControlRect(g_hwndPage, kDebugClearButton, &button);
  dlgPostInput(kDlgMsgLButtonDown, 0, page.left + button.left + 3, page.top + button.top + 3);
  dlgPostInput(kDlgMsgLButtonUp, 0, page.left + button.left + 3, page.top + button.top + 3);
  pumpMessages();
  EXPECT_EQ(g_breakpointCount, 0);
  EXPECT_TRUE(listLines().empty());
}

TEST_F(DebugPageTest, OneLineBackFindsThePreviousInstruction) {
  struct Case {
    const char* name;
    uint32_t start;
    std::vector<uint16_t> code;  // placed at 0x5000
    uint32_t expected;
  };
  const Case cases[] = {
      // nop / nop: the 2-byte chain wins although a 4-byte one could end there too.
      {"smallest distance", 0x5004, {0x4E71, 0x4E71, 0x4E71}, 0x5002},
      // move.l #imm,d0 (6 bytes) whose immediate words decode as 6-byte instructions too: only
      // the chain from 6 back ends on the start.
      {"longer instruction", 0x5006, {0x203C, 0x203C, 0x203C, 0x4E71}, 0x5000},
  };
  for (const Case& c : cases) {
    for (uint32_t a = 0x4F00; a < 0x5100; a += 2) writeWords(a, {0x4E71});
    writeWords(0x5000, c.code);
    g_disasmViewStart = c.start;
    key(kUp);
    EXPECT_EQ(g_disasmViewStart, c.expected) << c.name;
  }
  // No chain of the twenty ends on the start: one word back. Every chain of nops reaches the
  // word before the start, a 10-byte move.l #imm,abs.l that jumps over it.
  for (uint32_t a = 0x5F00; a < 0x6100; a += 2) writeWords(a, {0x4E71});
  writeWords(0x5FFE, {0x23FC});
  g_disasmViewStart = 0x6000;
  key(kUp);
  EXPECT_EQ(g_disasmViewStart, 0x5FFEu);
  // At 0 the search starts at the top of the address space, where unmapped words read 0xFFFF
  // (a one-word line-F instruction): the chain from 2 back ends on 0.
  g_disasmViewStart = 0;
  key(kUp);
  EXPECT_EQ(g_disasmViewStart, 0xFFFFFFFEu);
  EXPECT_EQ(row(DebugPanelDisassembly, 0).substr(0, 6), "FFFFFE");
  key(kDown);
  EXPECT_EQ(g_disasmViewStart, 0u);
}

TEST_F(DebugPageTest, DumpCursorEditingAndPaging) {
  g_debugFocus = 1;
  g_dumpStart = g_dumpCursor = 0x3000;
  writeWords(0x3000, {0xA5A5});
  debugRedraw(g_hwndPage);
  EXPECT_EQ(row(DebugPanelDump, 0).substr(0, 13), "003000  A5 A5");
  key(kKey1);
  EXPECT_EQ(ramByte(0x3000), 0x15);
  EXPECT_EQ(g_bDumpSecondNibble, 1);
  // Left after one digit: back to the first digit of the same byte.
  const DebugCaret second = debugCaret();
  key(kLeft);
  EXPECT_EQ(g_dumpCursor, 0x3000u);
  EXPECT_EQ(debugCaret().x, second.x - kDebugCharWidth);
  key(kKey1);
  key(kKey2);
  EXPECT_EQ(ramByte(0x3000), 0x12);
  EXPECT_EQ(g_dumpCursor, 0x3001u);
  EXPECT_EQ(row(DebugPanelDump, 0).substr(8, 2), "12");

  // The second digit on the 128th byte puts the cursor past the window; the window stays.
  g_dumpCursor = 0x307F;
  key(kKey1);
  key(kKey2);
  EXPECT_EQ(g_dumpCursor, 0x3080u);
  EXPECT_EQ(g_dumpStart, 0x3000u);
  // Down from the last row moves the window on.
  g_dumpCursor = 0x3078;
  key(kDown);
  EXPECT_EQ(g_dumpStart, 0x3008u);
  // Page Up at 0x40 wraps to the top of the address space.
  g_dumpStart = 0x40;
  g_dumpCursor = 0x48;
  key(kPageUp);
  EXPECT_EQ(g_dumpStart, 0xFFFFFFC0u);
  EXPECT_EQ(g_dumpCursor, 0xFFFFFFC8u);
  EXPECT_EQ(row(DebugPanelDump, 0).substr(0, 6), "FFFFC0");
  // Bytes above 0x7F show as '.' in the character column, in a full redraw and after an edit.
  g_dumpStart = g_dumpCursor = 0x3100;
  writeWords(0x3100, {0x8041, 0x7F20});
  debugDrawMemoryDump(g_hwndPage);
  EXPECT_EQ(row(DebugPanelDump, 0).substr(33, 4), ".A. ");
  key(kKey2);
  key(kKey1);  // 0x21 '!'
  EXPECT_EQ(row(DebugPanelDump, 0).substr(33, 1), "!");
  // A click in the hex columns moves the cursor and gives the dump the focus.
  g_debugFocus = 0;
  click(kDebugDumpPanel, 64 + 24 * 3 + 2, 16 * 2 + 1);
  EXPECT_EQ(g_dumpCursor, 0x3100u + 3 + 16);
  EXPECT_EQ(g_debugFocus, 1);
  key(kTab);
  EXPECT_EQ(g_debugFocus, 0);
}

TEST_F(DebugPageTest, LookingAtChipRegistersChangesNothing) {
  // A byte waits in the keyboard ACIA's receive register with its interrupt raised.
  g_kbdAcia.receiveData = 0x39;
  g_kbdAcia.status = kAciaRdrf | kAciaIrq;
  const uint8_t gpip = g_mfpRegs[kMfpGpip];
  g_debugFocus = 1;
  g_dumpStart = g_dumpCursor = 0xFFFC00;
  g_cpu.a[1] = 0xFFFC02;
  for (int i = 0; i < 3; ++i) debugRedraw(g_hwndPage);
  EXPECT_EQ(row(DebugPanelDump, 0).substr(0, 19), "FFFC00  81 FF 39 FF");
  EXPECT_EQ(g_kbdAcia.status, kAciaRdrf | kAciaIrq);
  EXPECT_EQ(g_kbdAcia.receiveData, 0x39);
  EXPECT_EQ(g_mfpRegs[kMfpGpip], gpip);
  // Disassembling the I/O area reads it the same way.
  g_disasmViewStart = 0xFFFC00;
  disasmSetAddress(0xFFFC00);
  for (int i = 0; i < 16; ++i) disasmInstruction();
  EXPECT_EQ(g_kbdAcia.status, kAciaRdrf | kAciaIrq);
  // An edit still writes through the bus: the MFP's vector register takes it.
  g_dumpCursor = 0xFFFA17;
  g_bDumpSecondNibble = 0;
  key(0x05);  // '4'
  key(0x2E);  // 'C'
  EXPECT_EQ(g_mfpRegs[kMfpVr], 0x4C);
}

TEST_F(DebugPageTest, InputDialogsParseWithRangeChecks) {
  struct Row {
    const char* text;
    bool bAddress;  // valid as an address
    uint32_t address;
    bool bCount;    // valid as a count
    int32_t count;
  };
  const Row rows[] = {
      {"FC0000", true, 0xFC0000, false, 0},    {"1000", true, 0x1000, true, 1000},
      {"0", true, 0, true, 0},                 {" $fc0020 ", true, 0xFC0020, false, 0},
      {"0X3A00", true, 0x3A00, false, 0},      {"zz", false, 0, false, 0},
      {"", false, 0, false, 0},                {"$", false, 0, false, 0},
      {"M1000", false, 0, false, 0},           {"1000zz", false, 0, false, 0},
      {"12 34", false, 0, false, 0},           {"123456789", false, 0, true, 123456789},
      {"FFFFFFFF", true, 0xFFFFFFFF, false, 0}, {"100000000", false, 0, true, 100000000},
      {"536870911", false, 0, true, 536870911}, {"536870912", false, 0, false, 0},
      {"99999999999", false, 0, false, 0},     {"-5", false, 0, false, 0},
  };
  for (const Row& r : rows) {
    uint32_t address = 0xDEAD;
    int32_t count = -7;
    EXPECT_EQ(debugParseAddress(r.text, &address), r.bAddress) << r.text;
    EXPECT_EQ(address, r.bAddress ? r.address : 0xDEADu) << r.text;
    EXPECT_EQ(debugParseNopCount(r.text, &count), r.bCount) << r.text;
    EXPECT_EQ(count, r.bCount ? r.count : -7) << r.text;
  }
}

// G, M and T as the window delivers them (the key down, its character, the release) and the
// box answered by typing: the box opens empty with the focus in its field, Enter takes a valid
// text, a text that is no number keeps the box up with the reason, Escape cancels.
TEST_F(DebugPageTest, InputDialogsTakeTypedTextEnterAndEscape) {
  constexpr uint32_t kG = 0x22, kEnter = 0x1C, kEscape = 0x01;
  struct Row {
    uint32_t openKey;
    char openChar;
    std::vector<std::string> tries;  // each typed (Backspace as '\b') and ended with Enter
    uint32_t lastKey;                // what ends the box after the tries: Enter or Escape
    bool bTaken;
    uint32_t value;
    const char* refusal;             // the box's message when it was last idle
  };
  const Row rows[] = {
      {kM, 'm', {}, kEscape, false, 0, ""},
      {kM, 'm', {"1000"}, 0, true, 0x1000, ""},
      {kM, 'm', {"$fc0000"}, 0, true, 0xFC0000, ""},
      {kG, 'g', {"fc0020"}, 0, true, 0xFC0020, ""},
      {kM, 'm', {"zz"}, kEscape, false, 0, kDebugBadAddressText},
      {kM, 'm', {"123456789"}, kEscape, false, 0, kDebugBadAddressText},
      {kM, 'm', {""}, kEscape, false, 0, kDebugBadAddressText},
      {kM, 'm', {"zz", "\b\b40"}, 0, true, 0x40, kDebugBadAddressText},  // mended after the refusal
      {kT, 't', {"12x"}, kEscape, false, 0, kDebugBadCountText},
      {kT, 't', {"536870912"}, kEscape, false, 0, kDebugBadCountText},
  };
  for (const Row& r : rows) {
    const std::string name = std::string(1, r.openChar) + (r.tries.empty() ? "" : " " + r.tries.back());
    g_dumpStart = g_dumpCursor = 0x500;
    g_disasmViewStart = kProgram;
    g_runToCycles = -1;
    std::string openedText = "?", refusal = "?";
    int32_t openedFocus = -1, edit = -1;
    size_t step = 0;
    g_dlgHeadless.onModal = [&](DlgWindow* modal) {
      edit = dlgResourceId(modal) == 142 ? kAddressDialogEdit : kNopDialogEdit;
      char text[64];
      if (step == 0) {
        dlgGetText(modal, edit, text, sizeof text);
        openedText = text;
        openedFocus = dlgFocus(modal);
      }
      dlgGetText(modal, kDebugInputMessage, text, sizeof text);
      refusal = text;
      if (step < r.tries.size()) {
        for (char c : r.tries[step]) {
          dlgPostInput(kDlgMsgKeyDown, 0x10, 0, 0);
          dlgPostInput(kDlgMsgChar, c == '\b' ? 8 : static_cast<uint8_t>(c), 0, 0);
          dlgPostInput(kDlgMsgKeyUp, 0x10, 0, 0);
        }
        dlgPostInput(kDlgMsgKeyDown, kEnter, 0, 0);
        dlgPostInput(kDlgMsgKeyUp, kEnter, 0, 0);
      } else if (r.lastKey != 0) {
        dlgPostInput(kDlgMsgKeyDown, r.lastKey, 0, 0);
        dlgPostInput(kDlgMsgKeyUp, r.lastKey, 0, 0);
      }
      ++step;
    };
    dlgPostInput(kDlgMsgKeyDown, r.openKey, 0, 0);
    dlgPostInput(kDlgMsgChar, static_cast<uint8_t>(r.openChar), 0, 0);
    dlgPostInput(kDlgMsgKeyUp, r.openKey, 0, 0);
    pumpMessages();
    g_dlgHeadless.onModal = nullptr;
    EXPECT_EQ(openedText, "") << name << ": the opening key is not typed into the box";
    EXPECT_EQ(openedFocus, edit) << name << ": the caret is in the field";
    EXPECT_EQ(refusal, r.refusal) << name;
    if (r.openKey == kM) {
      EXPECT_EQ(g_dumpStart, r.bTaken ? r.value : 0x500u) << name;
      EXPECT_EQ(g_dumpCursor, g_dumpStart) << name;
      char first[8];
      std::snprintf(first, sizeof first, "%06X", g_dumpStart & 0xFFFFFF);
      if (r.bTaken) {
        EXPECT_EQ(row(DebugPanelDump, 0).substr(0, 6), first) << name << ": the dump shows the address";
      }
    } else if (r.openKey == kG) {
      EXPECT_EQ(g_disasmViewStart, r.value) << name;
      EXPECT_EQ(row(DebugPanelDisassembly, 0).substr(0, 6), "FC0020") << name;
    } else {
      EXPECT_EQ(g_runToCycles, -1) << name << ": a refused count starts no run";
      EXPECT_EQ(g_emuState, EmuStateMenu) << name;
    }
    EXPECT_EQ(dlgModalDepth(), 0) << name;
  }
}

TEST_F(DebugPageTest, RunToACycleCountStopsAtTheFirstInstructionPastIt) {
  answerDialog("1000", true);
  g_cpu.Odometer = 0;
  key(kT);
  EXPECT_EQ(g_runToCycles, 4000);
  EXPECT_EQ(g_emuState, EmuStateDebugRun);
  EXPECT_EQ(g_currentPage, MenuPageNone);
  int32_t previous = g_cpu.Odometer;
  int turns = 0;
  while (g_emuState == EmuStateDebugRun && turns < 10000) {
    previous = g_cpu.Odometer;
    mainLoopTurn();
    ++turns;
  }
  EXPECT_EQ(g_emuState, EmuStateMenu);
  EXPECT_GE(g_cpu.Odometer, 4000);
  EXPECT_LT(previous, 4000);
  EXPECT_EQ(g_runToCycles, -1);
  // The menu reopens the debugger page with the PC in view.
  mainLoopTurn();
  EXPECT_EQ(g_currentPage, MenuPageDebugger);
  // A cancelled count starts nothing.
  answerDialog("10", false);
  key(kT);
  EXPECT_EQ(g_emuState, EmuStateMenu);
}

// Each interrupt source, set up to fire while the machine loops at bra.s *, stops a debug run
// started with F5 when its switch (and only its switch) is on.
TEST_F(DebugPageTest, BreakOnEachInterruptSource) {
  struct Source {
    int32_t event;
    const char* name;
    std::vector<std::pair<uint32_t, uint8_t>> mfpWrites;  // (address, byte) through the bus
  };
  const Source sources[] = {
      {0, "VBL", {}},
      {1, "HBL", {}},
      {2, "Timer A", {{0xFFFA07, 0x20}, {0xFFFA13, 0x20}, {0xFFFA1F, 0x10}, {0xFFFA19, 0x01}}},
      {3, "Timer B", {{0xFFFA07, 0x01}, {0xFFFA13, 0x01}, {0xFFFA21, 0x01}, {0xFFFA1B, 0x08}}},
      {4, "Timer C", {{0xFFFA09, 0x20}, {0xFFFA15, 0x20}, {0xFFFA23, 0x10}, {0xFFFA1D, 0x10}}},
      {5, "Timer D", {{0xFFFA09, 0x10}, {0xFFFA15, 0x10}, {0xFFFA25, 0x10}, {0xFFFA1D, 0x01}}},
      {6, "ACIA", {{0xFFFA09, 0x40}, {0xFFFA15, 0x40}, {0xFFFC00, 0x03}, {0xFFFC00, 0x96}}},
      {7, "FDC", {{0xFFFA09, 0x80}, {0xFFFA15, 0x80}}},
  };
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    machineReset(true);  // a cold reset clears RAM
    writeWords(kHandler, {0x4E73});
    for (uint32_t vector = 0x60; vector < 0x140; vector += 4) writeLong(vector, kHandler);
    cpuDebugWriteByte(0xFFFA17, 0x40);  // MFP vectors 0x40-0x4F, automatic end of interrupt
    for (const auto& [address, value] : source.mfpWrites) cpuDebugWriteByte(address, value);
    // FDC: a FORCE INTERRUPT with an immediate interrupt; every other source: the loop alone.
    writeWords(kProgram, {0x33FC, 0x0080, 0x00FF, 0x8606, 0x33FC, 0x00D8, 0x00FF, 0x8604, 0x60FE});
    g_cpu.PC = source.event == 7 ? kProgram : kProgram + 16;
    g_cpu.SR = 0x2000;
    g_cpu.a[7] = 0x8000;
    if (source.event == 6) ikbdSetKey(0x39);  // space held: the keyboard sends its make code
    for (uint32_t& on : g_breakOnIrq) on = 0;
    g_breakOnIrq[source.event] = 1;
    openPage();
    key(kF5);
    ASSERT_EQ(g_emuState, EmuStateDebugRun);
    for (int turns = 0; turns < 400000 && g_emuState == EmuStateDebugRun; ++turns) mainLoopTurn();
    EXPECT_EQ(g_emuState, EmuStateMenu) << "frame " << g_frameCounter << " cycle " << g_cpu.Odometer;
    EXPECT_EQ(g_nextEventId, source.event);
    if (source.event == 6) ikbdSetKey(0x39 | 0x80);
  }
}

}  // namespace
