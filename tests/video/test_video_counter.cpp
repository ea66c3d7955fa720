#include <gtest/gtest.h>

#include "video/shifter.h"
#include "video/video_counter.h"
#include "video_test_support.h"

namespace {

uint32_t counterAt(int32_t t) {
  videoUpdateCounter(t);
  return g_videoCounterModel.result;
}

int32_t cycleOf(int32_t line, int32_t position) { return line * 512 + position; }

constexpr uint32_t kCounter = 0x078000;
constexpr uint32_t kBase = 0x1F8000;

void freshFrame() {
  videoTestReset();
  g_videoCounter = kCounter;
  g_videoBase = kBase;
  videoResetLineWindows();
}

struct ReadCase {
  const char* name;
  int32_t line;
  int32_t position;
  uint32_t bytes;  // counted since the frame start, the first read of the frame
};

TEST(VideoCounter, FirstReadOfAFrameCountsTheDisplayedWindowsSeenTwentyCyclesEarly) {
  const ReadCase cases[] = {
      {"line 0", 0, 100, 0},
      {"line 63 before the window", 63, 76, 0},
      {"line 63, 4 cycles", 63, 80, 2},
      {"line 63, 5 cycles", 63, 81, 2},
      {"line 63, 8 cycles", 63, 84, 4},
      {"line 63 at the window end", 63, 396, 160},
      {"line 64 start", 64, 0, 160},
      {"line 262 end", 262, 511, 32000},
      {"line 300", 300, 0, 32000},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    freshFrame();
    EXPECT_EQ(counterAt(cycleOf(c.line, c.position)), kCounter + c.bytes);
  }
}

TEST(VideoCounter, TheLastLinesReadTheBaseReloadedForTheNextFrame) {
  freshFrame();
  EXPECT_EQ(counterAt(158700), kCounter + 32000);  // e = 158720: not yet
  EXPECT_EQ(counterAt(158701), kBase);
  EXPECT_EQ(counterAt(cycleOf(311, 200)), kBase);
  EXPECT_EQ(counterAt(cycleOf(312, 500)), kBase);
  freshFrame();
  EXPECT_EQ(counterAt(cycleOf(310, 4)), kBase);  // in one pass from the frame start
}

TEST(VideoCounter, OpenedBordersAddTheirLinesAndWiderWindowsCountMore) {
  freshFrame();
  g_bTopBorderOpen = 1;
  EXPECT_EQ(counterAt(cycleOf(63, 0)), kCounter + 29 * 160);
  freshFrame();
  g_bBottomBorderOpen = 1;
  EXPECT_EQ(counterAt(cycleOf(310, 0) - 21), kCounter + 247 * 160);
  freshFrame();
  // Left and right border opened in line 100: window 44-504, 230 bytes.
  g_lineWindows[100] = {44, 504};
  EXPECT_EQ(counterAt(cycleOf(101, 0)), kCounter + 37 * 160 + 230);
}

// A frame at 60 Hz from the top that closes at the 60 Hz bottom line counts its 200 lines from
// line 34 and stops there, as the picture does.
TEST(VideoCounter, SixtyHzBottomLineEndsTheCount) {
  freshFrame();
  g_bTopBorderOpen = 1;
  g_bBottomLine60Hz = 1;
  EXPECT_EQ(counterAt(cycleOf(233, 200)), kCounter + 199 * 160 + 2 * ((200 + 20 - 96) / 4));
  freshFrame();
  g_bTopBorderOpen = 1;
  g_bBottomLine60Hz = 1;
  EXPECT_EQ(counterAt(cycleOf(240, 0)), kCounter + 32000);
  EXPECT_EQ(counterAt(cycleOf(300, 0)), kCounter + 32000);
}

TEST(VideoCounter, IncrementalReadsRoundEachSpanAndASameCycleReadRecounts) {
  freshFrame();
  // Reads at line 63 positions 78 and 80 (e at 98 and 100): 2 cycles then 2 more; each span
  // rounds down to whole 4-cycle steps, so neither adds a byte.
  EXPECT_EQ(counterAt(cycleOf(63, 78)), kCounter);
  EXPECT_EQ(counterAt(cycleOf(63, 80)), kCounter);
  EXPECT_EQ(counterAt(cycleOf(63, 120)), kCounter + 20);
  // The same cycle again recounts the frame in one pass.
  EXPECT_EQ(counterAt(cycleOf(63, 120)), kCounter + 22);
}

TEST(VideoCounter, AnSteCounterWriteMovesLaterReads) {
  freshFrame();
  videoTestSetMachine(1);
  EXPECT_EQ(counterAt(cycleOf(70, 0)), kCounter + 7 * 160);
  shifterPageWriteByte(0xFF8207, 0x90, nullptr, cycleOf(70, 4));
  EXPECT_EQ(counterAt(cycleOf(71, 0)), 0x079000u + 8 * 160);
}

TEST(VideoCounter, TheModelStartsFromTheLargestCycleWithoutOverflow) {
  // A fresh model holds the largest 32-bit cycle; the read-ahead is added to it.
  g_videoCounterModel.countedPosition = 0x7FFFFFFF;
  g_videoCounterModel.bRestart = 0;
  videoTestReset();
  g_videoCounter = kCounter;
  g_videoCounterModel.bRestart = 0;
  EXPECT_EQ(counterAt(cycleOf(64, 0)), kCounter + 160);
}

TEST(VideoCounter, MiddleByteAddsTenBeforeTakingBitsEightToFifteen) {
  freshFrame();
  g_videoCounter = 0x0780F6;
  videoResetLineWindows();
  EXPECT_EQ(shifterPageReadByte(0xFF8205, nullptr, 100), 0x07u);
  EXPECT_EQ(shifterPageReadByte(0xFF8207, nullptr, 104), 0x81u);
  EXPECT_EQ(shifterPageReadByte(0xFF8209, nullptr, 108), 0xF6u);
}

}  // namespace
