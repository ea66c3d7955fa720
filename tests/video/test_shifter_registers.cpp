/*
 * Drives the Shifter register page and the screen window through their access handlers at chosen
 * CPU cycles, then checks what each access leaves behind: register bytes, border flags, line
 * windows, RAM and the event log. State lives in globals, so a test begins with videoTestReset and
 * sets the machine type, display flag or counter afterwards. A write travels from a small helper
 * into the page handler, which may append a timed record; lastEvent looks at the newest one. The
 * log tests go one step further and replay a full log into a guarded frame.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "machine/machine.h"
#include "video/renderer.h"
#include "video/shifter.h"
#include "video/video_counter.h"
#include "video_test_support.h"

namespace {

// The register image g_shifterRegs is indexed by the same offsets that are added to this base, so
// 0x0A here is g_shifterRegs[0x0A].
constexpr uint32_t kPage = 0xFF8200;

// Reads take a cycle because the counter bytes depend on the moment of the access; for the other
// registers the default of 0 will do.
uint32_t readByte(uint32_t offset, int32_t t = 0) {
  return shifterPageReadByte(kPage + offset, nullptr, static_cast<uint32_t>(t));
}
uint32_t readWord(uint32_t offset, int32_t t = 0) {
  return shifterPageReadWord(kPage + offset, nullptr, static_cast<uint32_t>(t));
}
void writeByte(uint32_t offset, uint32_t value, int32_t t = 0) {
  shifterPageWriteByte(kPage + offset, value, nullptr, static_cast<uint32_t>(t));
}
void writeWord(uint32_t offset, uint32_t value, int32_t t = 0) {
  shifterPageWriteWord(kPage + offset, value, nullptr, static_cast<uint32_t>(t));
}

// g_videoEventWrite is the index of the next free record. At least one event must have been logged
// since the last reset, otherwise the index falls before the start of the array.
const VideoEvent& lastEvent() { return g_videoEventLog[g_videoEventWrite - 1]; }

int32_t cycleOf(int32_t line, int32_t position) { return line * 512 + position; }

// ---------------------------------------------------------------------------------------------
// Trick recognition
// ---------------------------------------------------------------------------------------------

struct TrickCase {
  const char* name;
  uint32_t offset;   // 0x0A sync or 0x60 resolution
  uint32_t value;
  int32_t position;  // line position of the write (line 100, display enabled)
  // The enum value; the log stores it doubled, which is why the comparison below multiplies by 2.
  int32_t eventType;  // -1: nothing logged
  uint32_t eventValue;
  int32_t windowStart;
  int32_t windowEnd;
};

TEST(ShifterTricks, WritesAtTrickPositionsMoveTheWindowAndLogTheirEvent) {
  // The rows sit on both sides of the limits between tricks: high resolution opens the left border
  // at 16 but is a plain resolution event at 20. A low switch logs its distance from position 32,
  // so 44 gives 12, and from 48 on it is plain again.
  const TrickCase cases[] = {
      {"blank line", 0x0A, 0, 40, VideoEventBlankLine, 0, 96, 416},
      {"shorten at 160", 0x0A, 0, 160, VideoEventShortenLine, 0, 96, 412},
      {"shorten at 384", 0x0A, 0, 384, VideoEventShortenLine, 0, 96, 412},
      {"right border at 388", 0x0A, 0, 388, VideoEventOpenRightBorder, 0, 96, 504},
      {"right border at 392", 0x0A, 0, 392, VideoEventOpenRightBorder, 0, 96, 504},
      {"sync 0 at 386", 0x0A, 0, 386, -1, 0, 96, 416},
      {"sync 0 at 390", 0x0A, 0, 390, -1, 0, 96, 416},
      {"sync 0 at 100", 0x0A, 0, 100, -1, 0, 96, 416},
      {"external sync at 388", 0x0A, 1, 388, -1, 0, 96, 416},
      {"50 Hz at 388", 0x0A, 2, 388, -1, 0, 96, 416},
      {"high at 8", 0x60, 2, 8, VideoEventOpenLeftBorder, 0, 44, 416},
      {"high at 12", 0x60, 2, 12, VideoEventOpenLeftBorder, 0, 44, 416},
      {"resolution 3 at 16", 0x60, 3, 16, VideoEventOpenLeftBorder, 0, 44, 416},
      {"high at 20", 0x60, 2, 20, VideoEventResolution, 2, 96, 416},
      {"high at 164", 0x60, 2, 164, VideoEventEndLineEarly, 0, 96, 204},
      {"high at 176", 0x60, 2, 176, VideoEventEndLineEarly, 0, 96, 204},
      {"high at 180", 0x60, 2, 180, VideoEventResolution, 2, 96, 416},
      {"medium at 24", 0x60, 1, 24, VideoEventMediumSwitch, 1, 96, 416},
      {"medium at 28", 0x60, 1, 28, VideoEventResolution, 1, 96, 416},
      {"low at 32", 0x60, 0, 32, VideoEventLowSwitch, 0, 96, 416},
      {"low at 36", 0x60, 0, 36, VideoEventLowSwitch, 4, 96, 416},
      {"low at 44", 0x60, 0, 44, VideoEventLowSwitch, 12, 96, 416},
      {"low at 48", 0x60, 0, 48, VideoEventResolution, 0, 96, 416},
  };
  for (const TrickCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Windows and log carry over from one write to the next, so each row needs a fresh reset to be
    // judged alone.
    videoTestReset();
    // The reset leaves the display off, and a resolution write would then be logged as a plain
    // resolution event instead of a trick.
    g_bDisplayEnable = 1;
    int32_t t = cycleOf(100, c.position);
    writeByte(c.offset, c.value, t);
    if (c.eventType < 0) {
      EXPECT_EQ(g_videoEventWrite, 0u);
    } else {
      // Must be an ASSERT: lastEvent has nothing to return when the log is empty.
      ASSERT_EQ(g_videoEventWrite, 1u);
      EXPECT_EQ(lastEvent().type, c.eventType * 2);
      EXPECT_EQ(lastEvent().value, c.eventValue);
      // The first record after a reset is measured from cycle 0, so its delta is the absolute
      // cycle of the write.
      EXPECT_EQ(lastEvent().delta, t);
    }
    EXPECT_EQ(g_lineWindows[100].start, c.windowStart);
    EXPECT_EQ(g_lineWindows[100].end, c.windowEnd);
    // The neighbouring lines prove that the trick changed the window of its own line alone.
    EXPECT_EQ(g_lineWindows[99].end, 416);
    EXPECT_EQ(g_lineWindows[101].end, 416);
  }
}

TEST(ShifterTricks, WithoutDisplayEnableAResolutionWriteIsAPlainResolutionEvent) {
  videoTestReset();
  writeByte(0x60, 2, cycleOf(40, 12));
  ASSERT_EQ(g_videoEventWrite, 1u);
  EXPECT_EQ(lastEvent().type, VideoEventResolution * 2);
  EXPECT_EQ(lastEvent().value, 2u);
  EXPECT_EQ(g_lineWindows[40].start, 96);
  // Line 63 enables the display itself: the same write there is the left-border trick.
  writeByte(0x60, 2, cycleOf(63, 12));
  EXPECT_EQ(lastEvent().type, VideoEventOpenLeftBorder * 2);
  EXPECT_EQ(g_bDisplayEnable, 1);
}

TEST(ShifterTricks, SixtyHertzWritesInTheBorderWindowsOpenTheBorders) {
  struct Case {
    int32_t t;
    uint32_t value;
    int32_t top;
    int32_t bottom;
    uint32_t logged;  // a 60 Hz write at line position 160-384 also shortens its line
  };
  const Case cases[] = {
      {17183, 0, 0, 0, 0}, {17184, 0, 1, 0, 1}, {17424, 0, 1, 0, 0}, {17425, 0, 0, 0, 0},
      {17300, 1, 1, 0, 0},  // external sync still opens it, but logs no trick
      {17300, 2, 0, 0, 0},  // 50 Hz does not
      {133923, 0, 0, 0, 0}, {133924, 0, 0, 1, 1}, {134752, 1, 0, 1, 0}, {134753, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    videoTestReset();
    writeByte(0x0A, c.value, c.t);
    EXPECT_EQ(g_bTopBorderOpen, c.top);
    EXPECT_EQ(g_bBottomBorderOpen, c.bottom);
    // Opening either border also switches the display on; a write that opens neither leaves it
    // off.
    EXPECT_EQ(g_bDisplayEnable, c.top | c.bottom);
    EXPECT_EQ(g_videoEventWrite, c.logged);
    // The register takes the value whether or not the write worked as a trick.
    EXPECT_EQ(g_shifterRegs[0x0A], c.value);
  }
}

TEST(ShifterTricks, ADisplayClosedAtTheSixtyHertzBottomLineStaysClosed) {
  videoTestReset();
  g_bTopBorderOpen = 1;
  g_bBottomLine60Hz = 1;
  writeByte(0x0A, 0, 134000);
  EXPECT_EQ(g_bBottomBorderOpen, 0);
  EXPECT_EQ(g_bDisplayEnable, 0);
  EXPECT_EQ(g_videoEventWrite, 0u);
}

TEST(ShifterTricks, WritesPastTheLastLineChangeNoWindow) {
  videoTestReset();
  g_bDisplayEnable = 1;
  // A CPU access may overshoot the frame end by part of an instruction.
  writeByte(0x0A, 0, 160256 + 388);
  writeByte(0x60, 2, 160256 + 12);
  writeByte(0x60, 0, 160256 + 60);
  // The writes are still logged; what they must not do is touch a window.
  EXPECT_EQ(g_videoEventWrite, 3u);
  for (const LineWindow& window : g_lineWindows) {
    EXPECT_EQ(window.start, 96);
    EXPECT_EQ(window.end, 416);
  }
}

// ---------------------------------------------------------------------------------------------
// Register page
// ---------------------------------------------------------------------------------------------

TEST(ShifterRegisters, PaletteByteAndWordWritesLogTheWholeRegister) {
  videoTestReset();
  writeWord(0x40, 0x0777, 100);
  EXPECT_EQ(lastEvent().type, 0);
  // The event carries the two register bytes swapped, 0x0777 becoming 0x7707, which is also the
  // index into the colour table. Its type is twice the palette entry, 0 here.
  EXPECT_EQ(lastEvent().value, 0x7707u);
  writeByte(0x40, 0x07, 200);
  writeByte(0x41, 0x77, 204);
  // After two byte writes the event holds the same whole register as after one word write, because
  // the second byte is combined with the stored first one.
  EXPECT_EQ(lastEvent().value, 0x7707u);
  writeByte(0x5F, 0x42, 300);  // colour 15 low byte
  EXPECT_EQ(lastEvent().type, 15 * 2);
  EXPECT_EQ(lastEvent().value, 0x4200u);
  EXPECT_EQ(readWord(0x5E), 0x0042u);
  EXPECT_EQ(readByte(0x41), 0x77u);
  EXPECT_EQ(readWord(0x40), 0x0777u);
}

TEST(ShifterRegisters, LineWidthIsStoredAndLoggedOnBothMachines) {
  for (uint32_t machine : {0u, 1u}) {
    SCOPED_TRACE(machine);
    videoTestReset();
    // Has to follow the reset, which puts the machine type back to 0.
    videoTestSetMachine(machine);
    writeWord(0x0E, 0x1234, 500);
    ASSERT_EQ(g_videoEventWrite, 1u);
    EXPECT_EQ(lastEvent().type, VideoEventLineWidth * 2);
    EXPECT_EQ(lastEvent().data, 0x34u);
    EXPECT_EQ(g_shifterRegs[0x0F], 0x34u);
    // The byte is stored on both machines, but an ST (machine 0) does not let the CPU read it
    // back.
    EXPECT_EQ(readByte(0x0F), machine ? 0x34u : 0xFFu);
    EXPECT_EQ(readWord(0x0E), machine ? 0x0034u : 0xFFFFu);
  }
}

TEST(ShifterRegisters, SteRegistersReadAllOnesAndIgnoreWritesOnAnSt) {
  for (uint32_t machine : {0u, 1u}) {
    SCOPED_TRACE(machine);
    videoTestReset();
    videoTestSetMachine(machine);
    g_videoBase = 0x078000;
    writeByte(0x0D, 0x40);
    writeByte(0x09, 0x20);
    writeByte(0x65, 0x05);  // HSCROLL is never written
    writeWord(0x64, 0x0F0F);
    EXPECT_EQ(g_videoBase, machine ? 0x078040u : 0x078000u);
    EXPECT_EQ(g_videoCounter, machine ? 0x000020u : 0u);
    // The single STE event comes from the counter write at 0x09; the base write at 0x0D and the
    // writes at 0x64 and 0x65 log nothing.
    EXPECT_EQ(g_videoEventWrite, machine ? 1u : 0u);
    EXPECT_EQ(readByte(0x0D), machine ? 0x40u : 0xFFu);
    EXPECT_EQ(readByte(0x65), machine ? 0x00u : 0xFFu);
    EXPECT_EQ(readWord(0x64), machine ? 0x0000u : 0xFFFFu);
    EXPECT_EQ(readByte(0x0C), 0xFFu);
  }
}

TEST(ShifterRegisters, BaseWritesReplaceSingleBytesAndAreNotLogged) {
  videoTestReset();
  videoTestSetMachine(1);
  // The top byte is preset to show that a write replaces its own 8 bits and keeps the rest: 0x07
  // goes to bits 16-23, 0x80 to bits 8-15 and 0x12 to bits 0-7, giving 0xAB078012.
  g_videoBase = 0xAB000000;
  writeByte(0x01, 0x07);
  writeWord(0x02, 0xFF80);  // low byte as bits 8-15
  writeWord(0x0C, 0x0012);
  EXPECT_EQ(g_videoBase, 0xAB078012u);
  EXPECT_EQ(readByte(0x01), 0x07u);
  EXPECT_EQ(readByte(0x03), 0x80u);
  EXPECT_EQ(readByte(0x00), 0xFFu);
  EXPECT_EQ(readByte(0x02), 0xFFu);
  EXPECT_EQ(g_videoEventWrite, 0u);
  writeByte(0x00, 0x55);  // even offsets ignore byte writes
  EXPECT_EQ(g_videoBase, 0xAB078012u);
}

// An odd STE base or counter would misalign the screen copy and let a word patch run past it:
// the Shifter fetches words, bit 0 does not exist.
TEST(ShifterRegisters, OddSteBaseAndCounterBytesDropBitZero) {
  videoTestReset();
  videoTestSetMachine(1);
  writeByte(0x0D, 0xFF);
  writeWord(0x08, 0x00FF, 1000);
  writeByte(0x09, 0x33, 1004);
  EXPECT_EQ(g_videoBase & 0xFF, 0xFEu);
  EXPECT_EQ(readByte(0x0D), 0xFEu);
  EXPECT_EQ(g_videoCounter & 0xFF, 0x32u);
  EXPECT_EQ(lastEvent().type, VideoEventSetPointer * 2);
  EXPECT_EQ(lastEvent().value, 0x32u);
}

TEST(ShifterRegisters, CounterWritesLogTheNewPointer) {
  videoTestReset();
  videoTestSetMachine(1);
  g_videoCounter = 0x12078000;
  writeByte(0x05, 0x3A, 5000);
  EXPECT_EQ(lastEvent().type, VideoEventSetPointer * 2);
  EXPECT_EQ(lastEvent().value, 0x3A8000u);  // masked to 22 bits
  writeWord(0x06, 0xFF12, 5008);
  // The middle byte 0x12 replaces 0x80 while the bits above 21 stay in the variable; the mask
  // applies to the logged pointer alone.
  EXPECT_EQ(g_videoCounter, 0x123A1200u);
  EXPECT_EQ(lastEvent().value, 0x3A1200u);
  EXPECT_EQ(lastEvent().delta, 8);
  // The image keeps its own bytes: reads go through the counter model.
  EXPECT_EQ(g_shifterRegs[0x05], 0u);
}

TEST(ShifterRegisters, SyncAndResolutionReadBackTheirMaskedValue) {
  videoTestReset();
  writeWord(0x0A, 0xFE00, 10);  // high byte
  EXPECT_EQ(readByte(0x0A), 2u);
  EXPECT_EQ(readByte(0x0B), 0xFFu);
  // The two access sizes differ: a word read has zero in the low byte, while a byte read of 0x0B
  // gives all ones.
  EXPECT_EQ(readWord(0x0A), 0x0200u);
  writeWord(0x60, 0x0301, 20);
  EXPECT_EQ(readByte(0x60), 3u);
  EXPECT_EQ(readByte(0x61), 0xFFu);
  EXPECT_EQ(lastEvent().value, 3u);
}

TEST(ShifterRegisters, UnusedOffsetsReadAllOnesAndIgnoreWrites) {
  videoTestReset();
  for (uint32_t offset : {0x10u, 0x2Au, 0x3Fu, 0x62u, 0x63u, 0x66u, 0x80u, 0xFFu}) {
    writeByte(offset, 0x12, 100);
    EXPECT_EQ(readByte(offset), 0xFFu) << offset;
    // Clearing bit 0 turns an odd offset into the word that contains it, 0x63 into 0x62.
    EXPECT_EQ(readWord(offset & 0xFE), 0xFFFFu) << offset;
  }
  EXPECT_EQ(g_videoEventWrite, 0u);
}

TEST(ShifterRegisters, CounterWordReadsPutAllOnesInTheHighByte) {
  videoTestReset();
  g_videoCounter = 0x0780F6 - 160 * 100;
  // Line 163 position 0: 100 display lines counted.
  int32_t t = cycleOf(163, 0);
  EXPECT_EQ(readWord(0x04, t), 0xFF07u);
  EXPECT_EQ(readWord(0x06, t + 4), 0xFF81u);  // middle byte of result + 10
  EXPECT_EQ(readWord(0x08, t + 8), 0xFFF6u);
  EXPECT_EQ(readByte(0x05, t + 12), 0x07u);
  EXPECT_EQ(readByte(0x04, t + 16), 0xFFu);
}

// ---------------------------------------------------------------------------------------------
// Event log and screen window
// ---------------------------------------------------------------------------------------------

TEST(VideoEventLog, ScreenWritesNeverShareACycleWithThePreviousRecord) {
  videoTestReset();
  writeWord(0x40, 0x0700, 1000);
  // The write falls on the same cycle as the palette record. Its delta is raised from 0 to 4 and
  // the log time moves on to 1004 with it.
  screenWindowWriteWord(0x010000, 0xBEEF, nullptr, 1000);
  EXPECT_EQ(lastEvent().delta, 4);
  EXPECT_EQ(g_videoEventLastTime, 1004);
  writeWord(0x42, 0x0070, 1002);  // register writes keep the plain delta, here negative
  EXPECT_EQ(lastEvent().delta, -2);
  // Lies before the previous record, so the plain delta would be negative; a screen write gets 4
  // instead.
  screenWindowWriteByte(0x010003, 0x5A, nullptr, 900);
  EXPECT_EQ(lastEvent().delta, 4);
  EXPECT_EQ(lastEvent().type, VideoEventScreenByte * 2);
  EXPECT_EQ(lastEvent().value, 0x010003u);
  EXPECT_EQ(lastEvent().data, 0x5Au);
}

TEST(VideoEventLog, ScreenWindowWritesStoreIntoRamInTheWordLayout) {
  videoTestReset();
  screenWindowWriteWord(0xC12344, 0xBEEF, nullptr, 10);  // 22-bit address 0x012344
  screenWindowWriteByte(0x012347, 0x5A, nullptr, 20);
  // The byte at the even address is the high half of the word: 0xA5 here and 0x5A at the odd
  // address read back as 0xA55A in host order.
  screenWindowWriteByte(0x012346, 0xA5, nullptr, 30);
  uint16_t word;
  std::memcpy(&word, g_ramBase + 0x012344, 2);
  EXPECT_EQ(word, 0xBEEF);
  std::memcpy(&word, g_ramBase + 0x012346, 2);
  EXPECT_EQ(word, 0xA55A);
  EXPECT_EQ(g_videoEventLog[0].value, 0x012344u);
  EXPECT_EQ(g_videoEventLog[0].type, VideoEventScreenWord * 2);
}

TEST(VideoEventLog, AFullLogDropsFurtherEventsAndStillCloses) {
  videoTestReset();
  for (uint32_t i = 0; i < kVideoEventLogCapacity + 100; ++i) {
    screenWindowWriteWord(0x1000, i & 0xFFFF, nullptr, 2 * i);
  }
  // The write index stops at the capacity, and the 100 writes beyond it are counted as dropped.
  EXPECT_EQ(g_videoEventWrite, kVideoEventLogCapacity);
  EXPECT_EQ(g_videoEventsDropped, 100u);
  // Dropped writes still reach RAM.
  uint16_t word;
  std::memcpy(&word, g_ramBase + 0x1000, 2);
  EXPECT_EQ(word, (kVideoEventLogCapacity + 99) & 0xFFFF);
  videoCloseEventLog();
  // The end mark has its own record behind the last usable one, so closing a full log overwrites
  // no event.
  EXPECT_EQ(g_videoEventLog[kVideoEventLogCapacity].delta, kVideoEventLogEnd);
  EXPECT_EQ(g_videoEventLog[kVideoEventLogCapacity - 1].type, VideoEventScreenWord * 2);
  // The replay of a full log stays inside it.
  GuardedFrame frame(800, 600);
  // Closes the log a second time before rendering, which has to leave the end mark in place.
  videoTestRender(frame, 0, 0, frame.pitchBytes());
  EXPECT_TRUE(frame.guardsIntact());
  videoRestartEventLog();
  EXPECT_EQ(g_videoEventWrite, 0u);
  EXPECT_EQ(g_videoEventsDropped, 0u);
}

TEST(VideoReset, ResetClearsBaseCounterAndLineWidth) {
  videoTestReset();
  // Non-zero values first, because after videoTestReset a reset that did nothing would look the
  // same.
  g_videoBase = 0x123456;
  g_videoCounter = 0x654321;
  g_lineWidth = 12;
  g_shifterRegs[0x01] = 0x12;
  g_shifterRegs[0x03] = 0x34;
  g_shifterRegs[0x40] = 0x07;
  videoReset();
  EXPECT_EQ(g_videoBase, 0u);
  EXPECT_EQ(g_videoCounter, 0u);
  EXPECT_EQ(g_lineWidth, 0);
  EXPECT_EQ(g_shifterRegs[0x01], 0u);
  EXPECT_EQ(g_shifterRegs[0x03], 0u);
  EXPECT_EQ(g_shifterRegs[0x40], 0x07u);  // palette untouched
}

}  // namespace
