#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "video/renderer.h"
#include "video/shifter.h"
#include "video/video_tables.h"
#include "video_test_support.h"

namespace {

// Source offsets wrap by these masks: at 64 KB in the screen copy, at 4 MB in RAM.
constexpr uint32_t kCopyMask = 0xFFFF;
constexpr uint32_t kRamMask = 0x3FFFFF;
constexpr int32_t kTopLines = 42;
constexpr int32_t kDisplayLines = 200;

// No two registers hold the same colour, so a pixel decoded to a wrong index can't match by
// chance.
const uint32_t kRegisters[16] = {0x000, 0x700, 0x070, 0x007, 0x770, 0x707, 0x077, 0x777,
                                 0x100, 0x010, 0x001, 0x300, 0x030, 0x003, 0x555, 0x222};

int32_t cycleOf(int32_t line, int32_t position) { return line * 512 + position; }

// Frame line of display line j without opened top border.
int32_t frameLine(int32_t displayLine) { return 63 + displayLine; }

// Deterministic pseudo-random bytes, so that every block of the copy differs.
void fillPattern(uint8_t* memory, uint32_t size, uint32_t seed) {
  // The unsigned arithmetic wraps by definition, and bits 16-23 are taken because the low bits of
  // such a generator repeat quickly. The same seed gives the same bytes, which lets a test rebuild
  // the initial copy later.
  uint32_t state = seed;
  for (uint32_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    memory[i] = static_cast<uint8_t>(state >> 16);
  }
}

// A fresh frame: the pattern in the copy, 16 distinct colours, nothing logged.
void freshFrame() {
  videoTestReset();
  fillPattern(g_screenCopy, kScreenCopySize, 7);
  videoTestSetPaletteNow(kRegisters);
}

// Expected lines, built from segments.
struct ExpectedLine {
  // Left to right, one entry per slot, with the left host pixel in the low 16 bits.
  std::vector<uint32_t> slots;
  // Borrowed, so the array must stay alive while segments are added. Colours are looked up when a
  // segment is appended: set this before the border, low or medium call that needs it.
  const uint32_t* registers = kRegisters;

  ExpectedLine& border(int32_t count) {
    for (int32_t i = 0; i < count; ++i) slots.push_back(videoTestSlot(registers[0]));
    return *this;
  }
  // count pixels (one slot each) of the low-resolution stream at start, from pixel first.
  ExpectedLine& low(const uint8_t* memory, uint32_t mask, uint32_t start, int32_t first,
                    int32_t count) {
    // Pixel numbers may run past 319, as the stream simply continues in memory: 16 pixels take 8
    // bytes, so pixel 320 begins 160 bytes after start.
    for (int32_t p = first; p < first + count; ++p) {
      slots.push_back(videoTestSlot(registers[videoTestLowPixel(memory, mask, start, p)]));
    }
    return *this;
  }
  // count slots (two pixels each) of the medium-resolution stream at start.
  ExpectedLine& medium(const uint8_t* memory, uint32_t mask, uint32_t start, int32_t count) {
    for (int32_t s = 0; s < count; ++s) {
      // The two pixels of a medium slot keep separate colours, while a low-resolution slot repeats
      // one colour in both halves.
      uint32_t left = videoTestRgb565(registers[videoTestMediumPixel(memory, mask, start, 2 * s)]);
      uint32_t right =
          videoTestRgb565(registers[videoTestMediumPixel(memory, mask, start, 2 * s + 1)]);
      slots.push_back(left | (right << 16));
    }
    return *this;
  }
  // 40 + 320 + 40 slots make up the full 400.
  ExpectedLine& normal(uint32_t start) { return border(40).low(g_screenCopy, kCopyMask, start, 0, 320).border(40); }
};

// Compares one emulated line with the host rows it was output to (double mode: two rows).
::testing::AssertionResult lineMatches(const GuardedFrame& frame, int32_t line,
                                       const ExpectedLine& expected, int32_t rowsPerLine = 2) {
  // Checked first, so a wrongly built expectation is reported with its size and is never indexed
  // past its end.
  if (expected.slots.size() != 400) {
    return ::testing::AssertionFailure() << "expected line has " << expected.slots.size();
  }
  for (int32_t row = 0; row < rowsPerLine; ++row) {
    for (int32_t slot = 0; slot < 400; ++slot) {
      uint32_t actual = frame.slot(slot, rowsPerLine * line + row);
      if (actual != expected.slots[slot]) {
        return ::testing::AssertionFailure()
               << "line " << line << " row " << row << " slot " << slot << ": " << std::hex
               << actual << " != " << expected.slots[slot];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

void renderDouble(GuardedFrame& frame) { videoTestRender(frame, 0, 0, frame.pitchBytes()); }

// ---------------------------------------------------------------------------------------------
// Resolutions
// ---------------------------------------------------------------------------------------------

TEST(Renderer, EmptyLogDrawsBordersAroundTwoHundredLinesOfTheCopy) {
  freshFrame();
  GuardedFrame frame(800, 600);
  renderDouble(frame);
  for (int32_t line = 0; line < 300; ++line) {
    ExpectedLine expected;
    if (line < kTopLines || line >= kTopLines + kDisplayLines) {
      expected.border(400);
    } else {
      expected.normal(160 * static_cast<uint32_t>(line - kTopLines));
    }
    ASSERT_TRUE(lineMatches(frame, line, expected));
  }
  EXPECT_TRUE(frame.guardsIntact());
  EXPECT_EQ(g_bWideFrame, 0);
}

TEST(Renderer, EachResolutionDecodesItsBitplanes) {
  struct Case {
    uint32_t resolution;
    bool medium;
  };
  // Values 2 and 3 are expected to decode like 0 and 1: the low bit alone chooses medium.
  for (Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, true}}) {
    SCOPED_TRACE(c.resolution);
    freshFrame();
    shifterPageWriteByte(0xFF8260, c.resolution, nullptr, 500);  // before the display: event 17
    GuardedFrame frame(800, 600);
    renderDouble(frame);
    for (int32_t line = kTopLines; line < kTopLines + kDisplayLines; ++line) {
      uint32_t start = 160 * static_cast<uint32_t>(line - kTopLines);
      ExpectedLine expected;
      if (c.medium) {
        expected.border(40).medium(g_screenCopy, kCopyMask, start, 320).border(40);
      } else {
        expected.normal(start);
      }
      ASSERT_TRUE(lineMatches(frame, line, expected));
    }
    EXPECT_EQ(g_bWideFrame, c.medium ? 1 : 0);
    EXPECT_TRUE(frame.guardsIntact());
  }
}

TEST(Renderer, KnownBitplaneWordsGiveKnownColours) {
  freshFrame();
  std::memset(g_screenCopy, 0, kScreenCopySize);
  // First block of the first display line: plane 0 = 0x8000 (pixel 0 index 1), plane 1 =
  // 0x4000 (pixel 1 index 2), plane 3 = 0x0001 (pixel 15 index 8), all planes of pixel 8.
  const uint16_t words[4] = {0x8080, 0x4080, 0x0080, 0x0081};
  // The words go in as host-order words, which is how the copy keeps them. Bit 7 is set in all
  // four planes; as bit 15 is pixel 0, that is pixel 8 with index 15.
  std::memcpy(g_screenCopy, words, sizeof words);
  GuardedFrame frame(800, 600);
  renderDouble(frame);
  // Host x is 2 * (40 + pixel): pixel 0 is at 80, pixel 8 at 96, pixel 15 at 110. A gun value of 7
  // is doubled to 14, so 0x700 becomes 14 << 12 = 0xE000.
  const int32_t row = 2 * kTopLines;
  EXPECT_EQ(frame.pixel(80, row), 0xE000);   // 0x700
  EXPECT_EQ(frame.pixel(81, row), 0xE000);
  EXPECT_EQ(frame.pixel(82, row), 0x0700);   // 0x070
  EXPECT_EQ(frame.pixel(84, row), 0x0000);   // index 0
  EXPECT_EQ(frame.pixel(96, row), videoTestRgb565(0x222));  // pixel 8: index 15
  EXPECT_EQ(frame.pixel(110, row), videoTestRgb565(0x100)); // pixel 15: index 8
}

// ---------------------------------------------------------------------------------------------
// Colour timing
// ---------------------------------------------------------------------------------------------

TEST(Renderer, ABorderColourChangeShowsOneSlotLate) {
  // The first two slots, one further in and the last one. With 399 no slot of this line takes the
  // new colour, and the change first shows on the next line.
  for (int32_t slot : {0, 1, 10, 399}) {
    SCOPED_TRACE(slot);
    freshFrame();
    const int32_t borderLine = 5;
    // Adding 56 skips the hidden start of the line, so the write is dated exactly on the chosen
    // slot.
    videoTestWritePalette(0, 0x777, kRenderStartCycle + 512 * borderLine + 56 + slot);
    GuardedFrame frame(800, 600);
    renderDouble(frame);
    ExpectedLine before, at;
    before.border(400);
    ExpectedLine after;
    uint32_t white[16];
    std::memcpy(white, kRegisters, sizeof white);
    white[0] = 0x777;
    after.registers = white;
    after.border(400);
    ASSERT_TRUE(lineMatches(frame, borderLine - 1, before));
    // The slot at the event keeps the old colour.
    for (int32_t s = 0; s <= slot; ++s) at.slots.push_back(videoTestSlot(0));
    for (int32_t s = slot + 1; s < 400; ++s) at.slots.push_back(videoTestSlot(0x777));
    ASSERT_TRUE(lineMatches(frame, borderLine, at));
    ASSERT_TRUE(lineMatches(frame, borderLine + 1, after));
  }
}

// Slots are handled in groups of four. A low-resolution write shows from the second slot of its
// group, a medium one from the first. A write at slot 7 of the block belongs to group 4-7, so in
// low resolution the colour changes at 5, before the write's own slot; a medium write at 5 changes
// it at 4.
TEST(Renderer, APaletteChangeInsideABlockAppliesFromItsGroupAfterTheActiveSlot) {
  struct Case {
    uint32_t resolution;
    int32_t slotInBlock;
    int32_t firstNewSlot;  // within the block
  };
  // Medium resolution has no active-copy delay: the whole group shows the new colour.
  const Case cases[] = {{0, 0, 1}, {0, 3, 1}, {0, 4, 5}, {0, 5, 5}, {0, 7, 5}, {0, 8, 9},
                        {0, 15, 13}, {1, 0, 0}, {1, 5, 4}, {1, 15, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.resolution << " " << c.slotInBlock);
    freshFrame();
    std::memset(g_screenCopy, 0, kScreenCopySize);  // every pixel index 0
    shifterPageWriteByte(0xFF8260, c.resolution, nullptr, 500);
    const int32_t displayLine = 20;
    // Slot 88: the 40 border slots and three blocks of 16. Picture and border both use register 0
    // here, so the place where the line changes colour is all that can differ.
    const int32_t blockStart = 40 + 16 * 3;
    videoTestWritePalette(0, 0x777,
                          cycleOf(frameLine(displayLine), 56 + blockStart + c.slotInBlock));
    GuardedFrame frame(800, 600);
    renderDouble(frame);
    ExpectedLine expected;
    for (int32_t s = 0; s < 400; ++s) {
      bool changed = s >= blockStart + c.firstNewSlot;
      // Medium blocks read the palette itself, so the active copy is first refreshed by the
      // right border, whose first slot still shows the old colour.
      if (c.resolution == 1 && s == 360) changed = false;
      expected.slots.push_back(videoTestSlot(changed ? 0x777 : 0));
    }
    ASSERT_TRUE(lineMatches(frame, kTopLines + displayLine, expected));
  }
}

TEST(Renderer, MidFramePaletteWritesChangeLaterLines) {
  freshFrame();
  videoTestWritePalette(0, 0x070, cycleOf(frameLine(87), 0));  // applied in the hidden start
  videoTestWritePalette(5, 0x005, cycleOf(frameLine(120), 0));
  GuardedFrame frame(800, 600);
  renderDouble(frame);
  uint32_t second[16];
  std::memcpy(second, kRegisters, sizeof second);
  second[0] = 0x070;
  uint32_t third[16];
  // Writes accumulate, so the third palette starts from the second and keeps its 0x070 in register
  // 0.
  std::memcpy(third, second, sizeof third);
  third[5] = 0x005;
  for (int32_t j : {0, 86, 87, 119, 120, 199}) {
    ExpectedLine expected;
    expected.registers = j < 87 ? kRegisters : j < 120 ? second : third;
    expected.normal(160 * static_cast<uint32_t>(j));
    ASSERT_TRUE(lineMatches(frame, kTopLines + j, expected)) << j;
  }
  ExpectedLine bottom;
  bottom.registers = third;
  bottom.border(400);
  EXPECT_TRUE(lineMatches(frame, 299, bottom));
}

// ---------------------------------------------------------------------------------------------
// Border tricks: line shapes and the bytes each line consumes
// ---------------------------------------------------------------------------------------------

struct Write {
  uint32_t address;
  uint32_t value;
  // Cycle within the trick line, counted from the start of the line and not from its first visible
  // slot.
  int32_t position;
};

// What the line shows, kept apart from how many bytes it consumes: a shortened line still has the
// Normal shape.
enum class Shape { Normal, LeftOpen, RightOpen, BothOpen };

struct TrickCase {
  const char* name;
  std::vector<Write> writes;
  Shape shape;
  // Bytes from this line's source start to the next line's; an untouched line has 160.
  uint32_t consumed;
  bool medium = false;
};

// Builds the 400 slots of a line whose source begins at start. An open left border makes the
// stream visible from its pixel 12, giving 356 picture and 44 border slots. An open right border
// gives 40 border and 360 picture slots, and both together show pixels 12 to 411.
ExpectedLine shapedLine(Shape shape, uint32_t start, bool medium = false) {
  ExpectedLine line;
  if (medium) {
    // The left edge is always decoded in low resolution.
    switch (shape) {
      case Shape::Normal: line.border(40).medium(g_screenCopy, kCopyMask, start, 320).border(40); break;
      case Shape::LeftOpen:
        // Four low-resolution slots finish the first 16-pixel block, so the medium part continues
        // 8 bytes further on: 4 + 352 + 44 = 400.
        line.low(g_screenCopy, kCopyMask, start, 12, 4).medium(g_screenCopy, kCopyMask, start + 8, 352).border(44);
        break;
      case Shape::RightOpen: line.border(40).medium(g_screenCopy, kCopyMask, start, 360); break;
      case Shape::BothOpen:
        line.low(g_screenCopy, kCopyMask, start, 12, 4).medium(g_screenCopy, kCopyMask, start + 8, 396);
        break;
    }
    return line;
  }
  switch (shape) {
    case Shape::Normal: line.normal(start); break;
    case Shape::LeftOpen: line.low(g_screenCopy, kCopyMask, start, 12, 356).border(44); break;
    case Shape::RightOpen: line.border(40).low(g_screenCopy, kCopyMask, start, 0, 360); break;
    case Shape::BothOpen: line.low(g_screenCopy, kCopyMask, start, 12, 400); break;
  }
  return line;
}

TEST(Renderer, BorderTricksShapeTheLineAndConsumeTheirBytes) {
  // An open left border adds 26 bytes and an open right one 44, so both give 160 + 26 + 44 = 230.
  // Ending the line early leaves 54, and shortening it takes away 2. Once a line has been
  // shortened, a later right border write no longer opens it.
  const std::vector<TrickCase> cases = {
      {"left border", {{0xFF8260, 2, 12}, {0xFF8260, 0, 20}}, Shape::LeftOpen, 186},
      {"right border", {{0xFF820A, 0, 388}, {0xFF820A, 2, 396}}, Shape::RightOpen, 204},
      {"both borders",
       {{0xFF8260, 2, 8}, {0xFF8260, 0, 20}, {0xFF820A, 0, 392}, {0xFF820A, 2, 400}},
       Shape::BothOpen, 230},
      {"line ended early", {{0xFF8260, 2, 168}, {0xFF8260, 0, 184}}, Shape::Normal, 54},
      {"line shortened", {{0xFF820A, 0, 200}, {0xFF820A, 2, 208}}, Shape::Normal, 158},
      {"shortened, then a right border write", {{0xFF820A, 0, 300}, {0xFF820A, 0, 388}},
       Shape::Normal, 158},
      {"medium, right border", {{0xFF820A, 0, 388}, {0xFF820A, 2, 396}}, Shape::RightOpen, 204,
       true},
      {"medium, both borders",
       {{0xFF8260, 2, 8}, {0xFF8260, 1, 20}, {0xFF820A, 0, 392}, {0xFF820A, 2, 400}},
       Shape::BothOpen, 230, true},
      {"medium, left border", {{0xFF8260, 2, 16}, {0xFF8260, 1, 28}}, Shape::LeftOpen, 186, true},
  };
  const int32_t trickLine = 37;
  for (const TrickCase& c : cases) {
    SCOPED_TRACE(c.name);
    freshFrame();
    // Medium has to be in force before the trick line. The medium cases that open the left border
    // then go back to 1, not 0, after their short switch to 2.
    if (c.medium) shifterPageWriteByte(0xFF8260, 1, nullptr, 500);
    g_bDisplayEnable = 1;
    for (const Write& w : c.writes) {
      shifterPageWriteByte(w.address, w.value, nullptr,
                           static_cast<uint32_t>(cycleOf(frameLine(trickLine), w.position)));
    }
    GuardedFrame frame(800, 600);
    renderDouble(frame);
    // The line above must look untouched: a trick takes effect from its own line on.
    ASSERT_TRUE(lineMatches(frame, kTopLines + trickLine - 1,
                            shapedLine(Shape::Normal, 160 * (trickLine - 1), c.medium)));
    uint32_t start = 160 * trickLine;
    ASSERT_TRUE(lineMatches(frame, kTopLines + trickLine, shapedLine(c.shape, start, c.medium)));
    for (int32_t after = 1; after <= 3; ++after) {
      ASSERT_TRUE(lineMatches(
          frame, kTopLines + trickLine + after,
          shapedLine(Shape::Normal, start + c.consumed + 160 * (after - 1), c.medium)))
          << after;
    }
    EXPECT_TRUE(frame.guardsIntact());
  }
}

TEST(Renderer, OpenTopAndBottomBordersExtendTheDisplayedLines) {
  struct Case {
    int32_t top;
    int32_t bottom;
    int32_t firstDisplay;
    int32_t displayLines;
  };
  for (Case c : {Case{1, 0, 13, 229}, Case{0, 1, 42, 245}, Case{1, 1, 13, 274}}) {
    SCOPED_TRACE(c.displayLines);
    freshFrame();
    g_bTopBorderOpen = c.top;
    g_bBottomBorderOpen = c.bottom;
    GuardedFrame frame(800, 600);
    renderDouble(frame);
    for (int32_t line = 0; line < 300; ++line) {
      ExpectedLine expected;
      int32_t j = line - c.firstDisplay;
      if (j < 0 || j >= c.displayLines) {
        expected.border(400);
      } else {
        expected.normal(160 * static_cast<uint32_t>(j));
      }
      ASSERT_TRUE(lineMatches(frame, line, expected)) << line;
    }
  }
}

TEST(Renderer, ABlankLineEventBlacksOutTheWholeLine) {
  freshFrame();
  uint32_t registers[16];
  std::memcpy(registers, kRegisters, sizeof registers);
  // Register 0 is black in the usual palette, so another colour is needed to tell a blanked line
  // from plain border.
  registers[0] = 0x234;
  videoTestSetPaletteNow(registers);
  g_bDisplayEnable = 1;
  shifterPageWriteByte(0xFF820A, 0, nullptr, cycleOf(frameLine(50), 40));
  shifterPageWriteByte(0xFF820A, 2, nullptr, cycleOf(frameLine(50), 48));
  GuardedFrame frame(800, 600);
  renderDouble(frame);
  ExpectedLine black;
  black.slots.assign(400, 0);
  EXPECT_TRUE(lineMatches(frame, kTopLines + 50, black));
  ExpectedLine next;
  next.registers = registers;
  // The blanked line still consumes its 160 bytes, so the picture below stays in place.
  next.normal(160 * 51);
  EXPECT_TRUE(lineMatches(frame, kTopLines + 51, next));
}

// ---------------------------------------------------------------------------------------------
// Sync scrolling, line width
// ---------------------------------------------------------------------------------------------

TEST(Renderer, SyncScrollDropsWordsAndShiftsThePictureFromThatLineOn) {
  struct Case {
    int32_t lowPosition;
    bool mediumFirst;
    // Words by which the source start of the scroll line moves back; the lines after it are not
    // moved.
    uint32_t wordsBack;
    // Pixels skipped at the left, from the scroll line to the end of the frame.
    int32_t shift;
  };
  const Case cases[] = {
      {36, true, 3, 12}, {32, true, 2, 8}, {40, true, 0, 0}, {44, true, 1, 4},
      {36, false, 0, 0},  // a low switch without the medium switch before it
  };
  const int32_t scrollLine = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lowPosition);
    freshFrame();
    g_bDisplayEnable = 1;
    if (c.mediumFirst) {
      shifterPageWriteByte(0xFF8260, 1, nullptr, cycleOf(frameLine(scrollLine), 24));
    }
    shifterPageWriteByte(0xFF8260, 0, nullptr, cycleOf(frameLine(scrollLine), c.lowPosition));
    GuardedFrame frame(800, 600);
    renderDouble(frame);
    ASSERT_TRUE(lineMatches(frame, kTopLines + scrollLine - 1,
                            shapedLine(Shape::Normal, 160 * (scrollLine - 1))));
    ExpectedLine scrolled;
    // For position 36 the line starts at 60 * 160 - 6 = 9594 and shows pixels 12 to 331 of that
    // stream.
    scrolled.border(40)
        .low(g_screenCopy, kCopyMask, 160 * scrollLine - 2 * c.wordsBack, c.shift, 320)
        .border(40);
    ASSERT_TRUE(lineMatches(frame, kTopLines + scrollLine, scrolled));
    for (int32_t after = 1; after <= 2; ++after) {
      ExpectedLine next;
      // The start is a plain multiple of 160 again, while the pixel shift stays.
      next.border(40)
          .low(g_screenCopy, kCopyMask, 160 * (scrollLine + after), c.shift, 320)
          .border(40);
      ASSERT_TRUE(lineMatches(frame, kTopLines + scrollLine + after, next)) << after;
    }
    // The shift ends with the frame.
    GuardedFrame second(800, 600);
    // With the log emptied the switches are not replayed, so a moved line in the second frame
    // could only come from a shift left over from the first.
    videoRestartEventLog();
    renderDouble(second);
    ASSERT_TRUE(lineMatches(second, kTopLines + scrollLine + 1,
                            shapedLine(Shape::Normal, 160 * (scrollLine + 1))));
  }
}

TEST(Renderer, LineWidthAddsWordsPerLineOnlyOnAnSte) {
  struct Case {
    uint32_t machine;
    uint32_t lineWidth;
    // Bytes between line starts. The width is a signed count of words: 4 gives 160 + 8 = 168, and
    // 0xFC, which is -4, gives 152. Machine type 0 ignores it.
    int32_t step;
  };
  for (Case c : {Case{1, 4, 168}, Case{1, 0xFC, 152}, Case{0, 4, 160}, Case{1, 0, 160}}) {
    SCOPED_TRACE(c.step);
    freshFrame();
    videoTestSetMachine(c.machine);
    shifterPageWriteByte(0xFF820F, c.lineWidth, nullptr, 1000);
    // HSCROLL is never written: it changes nothing.
    shifterPageWriteByte(0xFF8265, 7, nullptr, 1004);
    GuardedFrame frame(800, 600);
    renderDouble(frame);
    for (int32_t j : {0, 1, 2, 100, 199}) {
      ASSERT_TRUE(lineMatches(frame, kTopLines + j,
                              shapedLine(Shape::Normal, static_cast<uint32_t>(c.step * j))))
          << j;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Output modes
// ---------------------------------------------------------------------------------------------

TEST(Renderer, EachOutputModeWritesItsHostLines) {
  // What the second host row of a line holds: a copy of the first, its earlier contents, or the
  // first at half brightness.
  enum class Row { Same, Untouched, Half };
  struct Case {
    const char* name;
    int32_t useTexture;
    int32_t softwareMode;
    Row secondRow;
  };
  const Case cases[] = {
      {"Normal", 0, 0, Row::Same},       {"unknown mode", 0, 9, Row::Same},
      {"Half", 0, 1, Row::Untouched},    {"Interlace", 0, 2, Row::Untouched},
      {"Blend", 0, 3, Row::Half},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshFrame();
    GuardedFrame frame(800, 600);
    videoTestRender(frame, c.useTexture, c.softwareMode, frame.pitchBytes());
    // Both edges of the picture, 41/42 and 241/242, with samples from the rest.
    for (int32_t line : {0, 41, 42, 150, 241, 242, 299}) {
      ExpectedLine expected;
      if (line < kTopLines || line >= kTopLines + kDisplayLines) {
        expected.border(400);
      } else {
        expected.normal(160 * static_cast<uint32_t>(line - kTopLines));
      }
      for (int32_t slot = 0; slot < 400; ++slot) {
        uint32_t value = expected.slots[slot];
        ASSERT_EQ(frame.slot(slot, 2 * line), value) << line << " " << slot;
        uint32_t second = frame.slot(slot, 2 * line + 1);
        switch (c.secondRow) {
          case Row::Same: ASSERT_EQ(second, value); break;
          // A slot that was not drawn still holds two guard pixels, one in each half.
          case Row::Untouched: ASSERT_EQ(second, GuardedFrame::kGuardPixel * 0x10001u); break;
          // The shift moves each channel's lowest bit into its neighbour. The mask clears those
          // places, bits 15, 10 and 4 of both pixels, so 0xFFFF becomes 0x7BEF.
          case Row::Half: ASSERT_EQ(second, (value >> 1) & 0x7BEF7BEFu); break;
        }
      }
    }
    EXPECT_TRUE(frame.guardsIntact());
  }
}

TEST(Renderer, TheTextureModeWritesOneRowPerLineWithTheHalvedPitch) {
  freshFrame();
  GuardedFrame frame(800, 300);
  // Half of the frame's pitch is passed, yet successive lines land one full frame row apart, so
  // the mode advances by twice the pitch it is given. Software mode 3 adds no dimmed row here.
  videoTestRender(frame, 1, 3, frame.pitchBytes() / 2);
  for (int32_t line = 0; line < 300; ++line) {
    ExpectedLine expected;
    if (line < kTopLines || line >= kTopLines + kDisplayLines) {
      expected.border(400);
    } else {
      expected.normal(160 * static_cast<uint32_t>(line - kTopLines));
    }
    ASSERT_TRUE(lineMatches(frame, line, expected, 1));
  }
  EXPECT_TRUE(frame.guardsIntact());
}

TEST(Renderer, ADisplayLineTakes508CyclesAfterASixtyHertzFrame) {
  for (int32_t fiftyHz : {2, 0}) {
    SCOPED_TRACE(fiftyHz);
    freshFrame();
    // The rate that times this frame's lines; the sync register set next decides the value left
    // behind for the following frame.
    g_b50Hz = fiftyHz;
    g_shifterRegs[kShifterSync] = 0;  // this frame ends in 60 Hz
    videoTestWritePalette(0, 0x777, cycleOf(200, 0));
    GuardedFrame frame(800, 600);
    renderDouble(frame);
    // At 50 Hz frame line 200 is display line 137; at 60 Hz the lines have drifted by 4
    // cycles each and the write falls into the hidden start of display line 138.
    int32_t firstNew = fiftyHz ? 137 : 138;
    EXPECT_EQ(frame.slot(0, 2 * (kTopLines + firstNew - 1)), videoTestSlot(0));
    EXPECT_EQ(frame.slot(0, 2 * (kTopLines + firstNew)), videoTestSlot(0x777));
    // The render finishes by taking over the rate in the sync register, so a starting value of 2
    // has become 0 as well.
    EXPECT_EQ(g_b50Hz, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Screen writes and the counter
// ---------------------------------------------------------------------------------------------

TEST(Renderer, ScreenWritesShowOnLinesDrawnAfterThem) {
  freshFrame();
  // Set before the line windows are reset, so that address 0x010000 corresponds to offset 0 of the
  // copy.
  g_videoCounter = 0x010000;
  videoResetLineWindows();
  // Taken before the render, because replaying the logged writes changes the copy.
  std::vector<uint8_t> before(g_screenCopy, g_screenCopy + kScreenCopySize);
  const int32_t writeLine = frameLine(100);
  // Line 150's first block (drawn later) and line 10's (already drawn).
  screenWindowWriteWord(0x010000 + 150 * 160, 0xFFFF, nullptr, cycleOf(writeLine, 0));
  screenWindowWriteByte(0x010000 + 150 * 160 + 3, 0x81, nullptr, cycleOf(writeLine, 8));
  screenWindowWriteWord(0x010000 + 10 * 160, 0xFFFF, nullptr, cycleOf(writeLine, 16));
  GuardedFrame frame(800, 600);
  renderDouble(frame);
  std::vector<uint8_t> patched = before;
  patched[150 * 160] = 0xFF;
  patched[150 * 160 + 1] = 0xFF;
  // The copy has the two bytes of each word swapped, so the byte at offset 24003 is stored at
  // 24002.
  patched[(150 * 160 + 3) ^ 1] = 0x81;
  ExpectedLine line10;
  line10.border(40).low(before.data(), kCopyMask, 10 * 160, 0, 320).border(40);
  EXPECT_TRUE(lineMatches(frame, kTopLines + 10, line10));
  ExpectedLine line150;
  line150.border(40).low(patched.data(), kCopyMask, 150 * 160, 0, 320).border(40);
  EXPECT_TRUE(lineMatches(frame, kTopLines + 150, line150));
  EXPECT_EQ(g_screenCopy[10 * 160], 0xFF);  // the copy now holds every write
}

// After an STE counter write the picture continues from live RAM at the new address, and the
// writes into the screen window still patch the copy where they happened.
TEST(Renderer, ACounterWriteMovesThePictureAndScreenWritesStillPatchTheCopy) {
  freshFrame();
  videoTestSetMachine(1);
  g_videoCounter = 0x010000;
  videoResetLineWindows();
  // Another seed than the copy's 7, so a line still read from the copy would not match.
  fillPattern(g_ramBase + 0x018000, 0x10000, 99);
  shifterPageWriteByte(0xFF8207, 0x80, nullptr, cycleOf(40, 0));  // counter 0x018000
  // Dated after the counter write, it must still be placed by the screen's original start:
  // 0x010100 - 0x010000 = 0x100.
  screenWindowWriteWord(0x010000 + 0x100, 0x1234, nullptr, cycleOf(40, 100));
  GuardedFrame frame(800, 600);
  renderDouble(frame);
  uint16_t word;
  std::memcpy(&word, g_screenCopy + 0x100, 2);
  EXPECT_EQ(word, 0x1234);
  // Not at the offset from the changed counter (0x010100 - 0x018000 = 0x8100 modulo 64 KB).
  std::vector<uint8_t> untouched(kScreenCopySize);
  // The seed used by freshFrame rebuilds the copy as it was before the render.
  fillPattern(untouched.data(), kScreenCopySize, 7);
  EXPECT_EQ(std::memcmp(g_screenCopy + 0x8100, untouched.data() + 0x8100, 2), 0);
  for (int32_t j : {0, 1, 199}) {
    ExpectedLine expected;
    expected.border(40).low(g_ramBase, kRamMask, 0x018000 + 160 * j, 0, 320).border(40);
    ASSERT_TRUE(lineMatches(frame, kTopLines + j, expected)) << j;
  }
}

// ---------------------------------------------------------------------------------------------
// Bounds: whatever the log says, 400 slots a line and reads inside the source
// ---------------------------------------------------------------------------------------------

TEST(Renderer, EventsOutsideTheRecognisedPositionsNeverWidenALine) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, int32_t>> events;  // type, line position
  };
  const std::vector<Case> cases = {
      {"two right borders", {{VideoEventOpenRightBorder, 200}, {VideoEventOpenRightBorder, 300}}},
      {"left border after the left part",
       {{VideoEventOpenLeftBorder, 200}, {VideoEventOpenRightBorder, 388}}},
      {"right border in the hidden start", {{VideoEventOpenRightBorder, 10}}},
      {"everything twice",
       {{VideoEventOpenLeftBorder, 8}, {VideoEventOpenRightBorder, 100},
        {VideoEventOpenRightBorder, 120}, {VideoEventOpenLeftBorder, 300},
        {VideoEventOpenRightBorder, 400}, {VideoEventOpenRightBorder, 410}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshFrame();
    for (int32_t line = 0; line < 200; ++line) {
      for (const auto& [type, position] : c.events) {
        // Goes straight to the log instead of through a register write, so the renderer meets
        // these events at exactly the positions in the table.
        videoLogEvent(cycleOf(frameLine(line), position), type, 0, 0);
      }
    }
    // The direct texture mode draws into the frame itself: guard pixels lie right of each row.
    GuardedFrame frame(800, 300);
    videoTestRender(frame, 1, 0, frame.pitchBytes() / 2);
    EXPECT_TRUE(frame.guardsIntact());
    // The guards catch a line that is too wide; a guard value inside the picture would reveal one
    // that is too narrow.
    for (int32_t line = 0; line < 300; ++line) {
      for (int32_t x = 0; x < 800; ++x) {
        ASSERT_NE(frame.pixel(x, line), GuardedFrame::kGuardPixel) << line << " " << x;
      }
    }
  }
}

TEST(Renderer, ANegativeDeltaInsideABorderRunIsAppliedAtOnce) {
  freshFrame();
  // The log holds colours with their two bytes swapped.
  videoLogEvent(cycleOf(30, 100), VideoEventPalette + 0, 0, 0x7707);  // 0x0777
  // Logged second but dated 50 cycles before the previous record, which makes the delta between
  // them negative.
  videoLogEvent(cycleOf(30, 50), VideoEventPalette + 0, 0, 0x0700);   // 0x0007, dated earlier
  GuardedFrame frame(800, 600);
  renderDouble(frame);
  const int32_t line = 30 - 21;
  // The second record is due as soon as the first is applied: from the slot after the first.
  EXPECT_EQ(frame.slot(100 - 56, 2 * line), videoTestSlot(0));
  EXPECT_EQ(frame.slot(100 - 56 + 1, 2 * line), videoTestSlot(0x007));
  EXPECT_EQ(frame.slot(399, 2 * line), videoTestSlot(0x007));
  EXPECT_TRUE(frame.guardsIntact());
}

TEST(Renderer, ReadsStayInsideTheCopyAndRamWhateverTheReadPosition) {
  struct Case {
    const char* name;
    uint32_t lineWidth;
    uint32_t pointer;  // 0: stay in the copy
  };
  const Case cases[] = {
      {"wide lines run past the copy", 0x7F, 0},
      {"negative lines run before it", 0x80, 0},
      {"pointer near the top of RAM", 0x7F, 0x3FFFF0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshFrame();
    videoTestSetMachine(1);
    g_bTopBorderOpen = 1;
    g_bBottomBorderOpen = 1;
    g_bDisplayEnable = 1;
    shifterPageWriteByte(0xFF820F, c.lineWidth, nullptr, 100);
    if (c.pointer) {
      // High, middle and low byte in that order: the shifts come out as 16, 8 and 0.
      for (uint32_t offset : {0x05u, 0x07u, 0x09u}) {
        shifterPageWriteByte(0xFF8200 + offset, c.pointer >> (8 * ((0x09 - offset) / 2)),
                             nullptr, 200 + offset);
      }
    }
    // Opens both side borders on all 274 lines of the extended display, so each line shows 400
    // slots of picture and consumes 230 bytes before the line width is added.
    for (int32_t line = 34; line < 308; ++line) {
      shifterPageWriteByte(0xFF8260, 2, nullptr, cycleOf(line, 12));
      shifterPageWriteByte(0xFF8260, 0, nullptr, cycleOf(line, 20));
      shifterPageWriteByte(0xFF820A, 0, nullptr, cycleOf(line, 388));
      shifterPageWriteByte(0xFF820A, 2, nullptr, cycleOf(line, 396));
    }
    GuardedFrame frame(800, 600);
    renderDouble(frame);
    EXPECT_TRUE(frame.guardsIntact());
    // Line 13 is the first display line: its stream starts 4 slots in at pixel 12.
    ExpectedLine first;
    if (c.pointer) {
      // The pointer is 16 bytes below the top of RAM, so this line already wraps to address 0
      // after two blocks.
      first.low(g_ramBase, kRamMask, c.pointer, 12, 400);
    } else {
      first.low(g_screenCopy, kCopyMask, 0, 12, 400);
    }
    EXPECT_TRUE(lineMatches(frame, 13, first));
    // Every line consumes 230 bytes plus the line width; the last display line wraps.
    int32_t width = static_cast<int8_t>(c.lineWidth);
    // A negative product stays right modulo 2^32 when made unsigned, and the mask then wraps it.
    // Width -128 gives 273 * -26 = -7098, offset 58438 of the copy; width 127 gives 273 * 484 =
    // 132132, offset 1060.
    uint32_t last = static_cast<uint32_t>(273 * (230 + 2 * width)) + c.pointer;
    ExpectedLine lastLine;
    if (c.pointer) {
      lastLine.low(g_ramBase, kRamMask, last, 12, 400);
    } else {
      lastLine.low(g_screenCopy, kCopyMask, last, 12, 400);
    }
    EXPECT_TRUE(lineMatches(frame, 13 + 273, lastLine));
  }
}

TEST(Renderer, AnEmptyDestinationDrawsNothing) {
  freshFrame();
  g_b50Hz = 0;
  videoCloseEventLog();
  // A null destination has to end the call before it draws or settles the rate; g_b50Hz, set to 0
  // above, is what shows this.
  shifterRenderFrameMode(nullptr, g_screenCopy, 1728, 0, 0);
  EXPECT_EQ(g_b50Hz, 0);  // nothing rendered, nothing settled
}

}  // namespace
