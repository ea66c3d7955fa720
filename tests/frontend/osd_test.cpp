// Overlay lines drawn into a frame, their expiry and blink, the profiler's averages and the
// timestamp-counter calibration with replaced clocks, and the crash log of a failing program.
#include "frontend_test_support.h"

namespace {

uint32_t s_fakeMs = 0;
uint64_t s_fakeCounter = 0;
uint32_t fakeClock() { return s_fakeMs; }
uint64_t fakeCounter() { return s_fakeCounter; }
// A clock that advances 1 ms per read, with a counter running at 5 GHz.
uint32_t steppingClock() {
  s_fakeMs += 1;
  s_fakeCounter += 5000000;
  return s_fakeMs;
}

constexpr int32_t kPitch = 800;

class OsdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (OsdLine& line : g_osdLines) line = OsdLine{};
    g_clockMs = fakeClock;
    g_readTimestampCounter = fakeCounter;
    s_fakeMs = 1000;
    frame.assign(kPitch * 600, 0);
  }
  void TearDown() override {
    g_clockMs = clockMonotonicMs;
    g_readTimestampCounter = clockTimestampCounter;
    for (OsdLine& line : g_osdLines) line = OsdLine{};
  }
  uint16_t pixel(int32_t x, int32_t row) const { return frame[static_cast<size_t>(row) * kPitch + x]; }
  int32_t litPixels() const {
    int32_t count = 0;
    for (uint16_t p : frame) count += p == 0xFFFF ? 1 : 0;
    return count;
  }
  std::vector<uint16_t> frame;
};

// Lit pixels a glyph draws: two per set bit.
int32_t glyphPixels(char c) {
  int32_t bits = 0;
  for (int r = 0; r < 8; r += 1) bits += __builtin_popcount(g_osdFont[(c - 32) * 8 + r]);
  return bits * 2;
}

}  // namespace

TEST_F(OsdTest, GlyphsAreDrawnDoubleWidthOnEveryOtherRow) {
  EXPECT_EQ(std::vector<uint8_t>(g_osdFont + ('A' - 32) * 8, g_osdFont + ('A' - 32) * 8 + 8),
            (std::vector<uint8_t>{0x00, 0x18, 0x3C, 0x66, 0x66, 0x7E, 0x66, 0x00}));
  osdShow("", -1, 0);
  const int32_t line = osdShow("A!", -1, 0);
  ASSERT_EQ(line, 1);
  osdDrawAll(frame.data(), kPitch);
  // "A" row 1 is 0x18: bits 4 and 3 set, so pixels x = 16 + 2*(7-4) .. +3 on frame row 16 + 2.
  const int32_t top = 16 * line;
  for (int32_t x = 16; x < 32; x += 1) {
    const bool lit = x >= 22 && x <= 25;
    EXPECT_EQ(pixel(x, top + 2), lit ? 0xFFFF : 0) << x;
  }
  EXPECT_EQ(pixel(22, top + 3), 0) << "the odd rows between glyph rows stay";
  // "A" row 5 is 0x7E: x 18..29.
  for (int32_t x = 16; x < 32; x += 1) EXPECT_EQ(pixel(x, top + 10), (x >= 18 && x <= 29) ? 0xFFFF : 0) << x;
  EXPECT_EQ(litPixels(), glyphPixels('A') + glyphPixels('!'));
}

TEST_F(OsdTest, LongTextsShowTheirFirst49Characters) {
  const std::string text(60, '0');
  osdShow(text.c_str(), -1, 0);
  osdDrawAll(frame.data(), kPitch);
  EXPECT_EQ(litPixels(), 49 * glyphPixels('0'));
  const std::string tooLong(300, 'x');
  const int32_t line = osdShow(tooLong.c_str(), -1, 0);
  EXPECT_EQ(std::strlen(g_osdLines[line].text), kOsdTextSize - 1);
  osdSetText(line, tooLong.c_str());
  EXPECT_EQ(std::strlen(g_osdLines[line].text), kOsdTextSize - 1);
  osdSetText(99, "ignored");
  osdHide(-1);
}

TEST_F(OsdTest, ExpiryBlinkAndReuse) {
  const int32_t timed = osdShow("T", 2000, 0);
  s_fakeMs = 2999;
  osdDrawAll(frame.data(), kPitch);
  EXPECT_EQ(g_osdLines[timed].active, 1);
  s_fakeMs = 3000;
  frame.assign(frame.size(), 0);
  osdDrawAll(frame.data(), kPitch);
  EXPECT_EQ(g_osdLines[timed].active, 0);
  EXPECT_EQ(litPixels(), glyphPixels('T')) << "drawn in the frame in which it expires";
  frame.assign(frame.size(), 0);
  osdDrawAll(frame.data(), kPitch);
  EXPECT_EQ(litPixels(), 0);
  osdSetText(timed, "changed");
  EXPECT_STREQ(g_osdLines[timed].text, "T") << "an expired line keeps its text";

  const int32_t blinking = osdShow("B", -1, kOsdFlagBlink);
  struct Row {
    uint32_t ms;
    bool drawn;
  };
  for (const Row& row : {Row{0x1000, true}, Row{0x107F, true}, Row{0x1080, false}, Row{0x10FF, false}}) {
    frame.assign(frame.size(), 0);
    s_fakeMs = row.ms;
    osdDrawAll(frame.data(), kPitch);
    EXPECT_EQ(litPixels() > 0, row.drawn) << std::hex << row.ms;
  }
  osdHide(blinking);

  for (OsdLine& line : g_osdLines) line = OsdLine{};
  for (int i = 0; i < 8; i += 1) EXPECT_EQ(osdShow("x", -1, 0), i);
  EXPECT_EQ(osdShow("ninth", 50, kOsdFlagBlink), 0);
  EXPECT_STREQ(g_osdLines[0].text, "ninth");
  EXPECT_EQ(g_osdLines[0].expiry, static_cast<int32_t>(s_fakeMs + 50));
  EXPECT_EQ(g_osdLines[0].flags, kOsdFlagBlink);
}

TEST_F(OsdTest, ProfilerAveragesGroupsOf50) {
  g_tscTicksPerMs = 1000;
  ProfileTimer timer = {};
  profileTimerInit(timer);
  for (int i = 0; i < 49; i += 1) {
    s_fakeCounter += 100;
    profileTimerStart(timer);
    s_fakeCounter += 2000 + 20 * i;  // 2 ms and a little more each time
    profileTimerStop(timer);
  }
  EXPECT_EQ(timer.averageMs, 0.0f) << "no complete group yet";
  s_fakeCounter += 100;
  profileTimerStart(timer);
  EXPECT_EQ(timer.period, 2000u + 20 * 48 + 100);
  s_fakeCounter += 2000 + 20 * 49;
  profileTimerStop(timer);
  // Mean of 2000 + 20 i ticks for i = 0..49 is 2490 ticks = 2.49 ms.
  EXPECT_NEAR(timer.averageMs, 2.49f, 1e-3);
  EXPECT_EQ(timer.samples, 0);
  // The counter wrapping at 32 bits inside an interval still measures the interval.
  s_fakeCounter = 0xFFFFFF00u;
  for (int i = 0; i < 50; i += 1) {
    profileTimerStart(timer);
    s_fakeCounter += 1000;
    profileTimerStop(timer);
  }
  EXPECT_NEAR(timer.averageMs, 1.0f, 1e-3);
}

TEST_F(OsdTest, CalibrationCountsOneSecondBeyond32Bits) {
  g_clockMs = steppingClock;
  s_fakeMs = 0xFFFFFF00u;  // the end time wraps past 2^32 ms
  s_fakeCounter = 0;
  measureTscTicksPerMs();
  // 1000 ms at 5 GHz: 5,000,000 ticks a millisecond, more than 2^32 ticks in the second.
  EXPECT_NEAR(static_cast<double>(g_tscTicksPerMs), 5000000.0, 5000000.0 * 0.002);
  g_tscTicksPerMs = 1;
}

class CrashLogTest : public MachineTest {};

TEST_F(CrashLogTest, FailedFrameWritesTheRegistersAndResets) {
  startMachine(fixturePath("frontend_tos_crash.bin"));
  emuSetState(EmuStateRunning);
  ASSERT_EQ(mainLoopTurn(), MainLoopTurn::Continue);
  const std::string log = readFile(kCrashLogName);
  const std::string expected =
      "PC: $00500000  SR: $2708\n"  // N set by the last move
      "D0: $d0d0d000  A0: $a0a0a000\n"
      "D1: $d1d1d101  A1: $a1a1a101\n"
      "D2: $d2d2d202  A2: $a2a2a202\n"
      "D3: $d3d3d303  A3: $a3a3a303\n"
      "D4: $d4d4d404  A4: $a4a4a404\n"
      "D5: $d5d5d505  A5: $a5a5a505\n"
      "D6: $d6d6d606  A6: $a6a6a606\n"
      "D7: $d7d7d707  A7: $00007f00\n"
      "ASP: $00005000\n";
  EXPECT_EQ(log.substr(0, expected.size()), expected);
  EXPECT_NE(log.find("Odometer: $0000"), std::string::npos) << log;
  EXPECT_NE(log.find("$466 = $12345678\n"), std::string::npos) << log;
  // The machine was cold-reset (RAM cleared) and goes on running.
  EXPECT_EQ(ramLong(0x466), 0u);
  EXPECT_EQ(g_emuState, EmuStateRunning);
  EXPECT_TRUE(g_pfHeadless.messages.empty());
}

TEST_F(CrashLogTest, FailedResetAfterACrashOpensTheMenuWithAMessage) {
  startMachine(fixturePath("frontend_tos_crash.bin"));
  emuSetState(EmuStateRunning);
  // The reset vector becomes odd, so the cold reset after the failure cannot start the CPU.
  g_romBase[4 ^ 1] = 0x00;
  g_romBase[5 ^ 1] = 0xFC;
  g_romBase[6 ^ 1] = 0x00;
  g_romBase[7 ^ 1] = 0x31;
  ASSERT_EQ(mainLoopTurn(), MainLoopTurn::Continue);
  EXPECT_TRUE(std::filesystem::exists(kCrashLogName));
  EXPECT_EQ(g_emuState, EmuStateMenu);
  ASSERT_EQ(g_pfHeadless.messages.size(), 1u);
  EXPECT_EQ(g_pfHeadless.messages[0].text.rfind(kCpuStoppedText, 0), 0u) << g_pfHeadless.messages[0].text;
  EXPECT_NE(g_pfHeadless.messages[0].text.find("halted by an address error on the reset vector (odd reset PC) at PC "
                                               "$00FC0030"),
            std::string::npos)
      << g_pfHeadless.messages[0].text;
  EXPECT_EQ(g_pfHeadless.messages[0].caption, kCantRunCaption);
  // Running again is refused while the CPU stays stopped.
  emuSetState(EmuStateRunning);
  EXPECT_EQ(g_emuState, EmuStateMenu);
  EXPECT_EQ(g_pfHeadless.messages.size(), 2u);
}
