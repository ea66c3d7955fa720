// Run states and hot keys with injected host keys, on the machine running a fixture TOS image.
#include "frontend_test_support.h"

#include "snapshot/snapshot.h"

namespace {

class EmuStateTest : public MachineTest {
 protected:
  void SetUp() override {
    startMachine(fixturePath("frontend_tos_fc0000.bin"));
    g_emuState = EmuStateNone;
    g_lastEnteredState = EmuStateNone;
  }
  // Runs a turn with the given keys held (as the frame end or the reset wait reads them).
  MainLoopTurn turnWithKeys(std::initializer_list<uint32_t> keys) {
    std::memset(g_pfHeadless.keys, 0, sizeof g_pfHeadless.keys);
    for (uint32_t key : keys) setHostKey(key, true);
    pollKeys();
    return mainLoopTurn();
  }
  // Marks RAM so that a cold reset (which clears it) can be told from a warm one.
  static void markRam() { g_ramBase[0x10000] = 0x5A; }
  static bool ramMarked() { return g_ramBase[0x10000] == 0x5A; }
};

}  // namespace

TEST_F(EmuStateTest, StateChangesStartAndStopSoundAndInput) {
  struct Row {
    int32_t state;
    bool playing;
    bool acquired;
  };
  const Row rows[] = {
      {EmuStateRunning, true, true},  {EmuStateResetHeld, true, true},
      {EmuStateRunning, true, true},     {EmuStateMenu, false, false},   {EmuStateDebugRun, true, true},
      {EmuStateDebugResetHeld, false, false}, {EmuStateDebugRun, true, true}, {EmuStateMenu, false, false},
  };
  for (const Row& row : rows) {
    g_lastEnteredState = 42;
    emuSetState(row.state);
    EXPECT_EQ(g_emuState, row.state);
    EXPECT_EQ(g_lastEnteredState, EmuStateNone);
    EXPECT_EQ(g_pfHeadless.ringPlaying, row.playing) << row.state;
    EXPECT_EQ(g_pfHeadless.keyboardAcquired, row.acquired) << row.state;
  }
  // The same state again does nothing: no restart, entry work not repeated.
  emuSetState(EmuStateRunning);
  const uint32_t plays = g_pfHeadless.ringPlays;
  g_lastEnteredState = EmuStateRunning;
  emuSetState(EmuStateRunning);
  EXPECT_EQ(g_pfHeadless.ringPlays, plays);
  EXPECT_EQ(g_lastEnteredState, EmuStateRunning);
  EXPECT_TRUE(g_pfHeadless.messages.empty());
}

TEST_F(EmuStateTest, RunningRequiresALoadedTos) {
  emuSetState(EmuStateMenu);
  ASSERT_EQ(mainLoopTurn(), MainLoopTurn::Continue);  // the menu's entry turn
  ASSERT_EQ(g_lastEnteredState, EmuStateMenu);
  tosLoadImage("missing.img");
  ASSERT_EQ(g_bTosLoaded, 0);
  for (int32_t state : {EmuStateRunning, EmuStateDebugRun, EmuStateResetHeld}) {
    g_pfHeadless.messages.clear();
    emuSetState(state);
    EXPECT_EQ(g_emuState, EmuStateMenu);
    EXPECT_EQ(g_lastEnteredState, EmuStateNone) << "the menu page opens again";
    EXPECT_FALSE(g_pfHeadless.keyboardAcquired);
    ASSERT_EQ(g_pfHeadless.messages.size(), 1u);
    EXPECT_EQ(g_pfHeadless.messages[0].text, kNoTosText);
    EXPECT_EQ(g_pfHeadless.messages[0].caption, kCantRunCaption);
  }
}

TEST_F(EmuStateTest, ResetKeysWarmColdAndHeld) {
  emuSetState(EmuStateRunning);
  ASSERT_EQ(turnWithKeys({}), MainLoopTurn::Continue);
  EXPECT_GT(ramLong(0x600), 0u);

  markRam();
  turnWithKeys({kHostKeyF11});
  EXPECT_EQ(g_emuState, EmuStateResetHeld);
  EXPECT_TRUE(ramMarked()) << "F11 alone is a warm reset";
  EXPECT_EQ(g_cpu.PC, 0xFC0030u) << "the program starts again from the reset";
  // While F11 stays down nothing runs and no second reset happens.
  for (int turn = 0; turn < 3; turn += 1) {
    setHostKey(kHostKeyF11, true);
    mainLoopTurn();
    EXPECT_EQ(g_emuState, EmuStateResetHeld);
  }
  EXPECT_EQ(g_cpu.PC, 0xFC0030u);
  setHostKey(kHostKeyF11, false);
  mainLoopTurn();
  EXPECT_EQ(g_emuState, EmuStateRunning);
  turnWithKeys({});
  EXPECT_GT(ramLong(0x600), 0u);

  for (uint32_t shift : {kHostKeyLeftShift, kHostKeyRightShift}) {
    markRam();
    turnWithKeys({kHostKeyF11, shift});
    EXPECT_EQ(g_emuState, EmuStateResetHeld);
    EXPECT_FALSE(ramMarked()) << "Shift+F11 clears RAM";
    setHostKey(kHostKeyF11, false);
    setHostKey(shift, false);
    mainLoopTurn();
    EXPECT_EQ(g_emuState, EmuStateRunning);
  }
}

TEST_F(EmuStateTest, F12OpensTheMenuOrQuitsWithAutorun) {
  emuSetState(EmuStateRunning);
  turnWithKeys({});
  markRam();
  turnWithKeys({kHostKeyF12, kHostKeyF11});
  EXPECT_EQ(g_emuState, EmuStateResetHeld) << "F11 acts before F12";
  setHostKey(kHostKeyF11, false);
  mainLoopTurn();
  ASSERT_EQ(g_emuState, EmuStateRunning);

  EXPECT_EQ(turnWithKeys({kHostKeyF12}), MainLoopTurn::Continue);
  EXPECT_EQ(g_emuState, EmuStateMenu);
  EXPECT_TRUE(screenCaptureHasGrab());
  EXPECT_FALSE(g_pfHeadless.ringPlaying);
  EXPECT_FALSE(g_pfHeadless.keyboardAcquired);
  // Menu turns: the first clears the screen, later ones sleep 20 ms.
  g_pfHeadless.sleeps.clear();
  mainLoopTurn();
  EXPECT_EQ(g_lastEnteredState, EmuStateMenu);
  EXPECT_TRUE(g_pfHeadless.sleeps.empty());
  mainLoopTurn();
  EXPECT_EQ(g_pfHeadless.sleeps, std::vector<uint32_t>{kMenuSleepMs});

  g_bAutorun = 1;
  emuSetState(EmuStateRunning);
  EXPECT_EQ(turnWithKeys({kHostKeyF12}), MainLoopTurn::Quit);
}

TEST_F(EmuStateTest, DebugRunStopTests) {
  // A run-to address stops with the PC on it.
  g_runToAddress = 0xFFFFFFFF;
  emuSetState(EmuStateDebugRun);
  for (int i = 0; i < 20; i += 1) turnWithKeys({});
  EXPECT_EQ(g_emuState, EmuStateDebugRun);
  const uint32_t loopPc = g_cpu.PC;

  // A breakpoint on the PC where the run starts does not stop before the instruction runs.
  g_breakpoints[0] = loopPc & 0xFFFFFF;
  g_breakpointCount = 1;
  const int32_t before = g_cpu.Odometer;
  turnWithKeys({});
  int turns = 1;
  while (g_emuState == EmuStateDebugRun && turns < 10) {
    turnWithKeys({});
    turns += 1;
  }
  EXPECT_EQ(g_emuState, EmuStateMenu);
  EXPECT_EQ(g_cpu.PC & 0xFFFFFF, loopPc & 0xFFFFFF);
  EXPECT_NE(g_cpu.Odometer, before);
  g_breakpointCount = 0;

  // Run to a cycle count: stops once the Odometer reaches it, then the count is cleared.
  g_runToCycles = g_cpu.Odometer + 200;
  emuSetState(EmuStateDebugRun);
  for (int i = 0; i < 200 && g_emuState == EmuStateDebugRun; i += 1) turnWithKeys({});
  EXPECT_EQ(g_emuState, EmuStateMenu);
  EXPECT_EQ(g_runToCycles, -1);

  // F12 in a debug run opens the menu, also with "-autorun".
  g_bAutorun = 1;
  emuSetState(EmuStateDebugRun);
  EXPECT_EQ(turnWithKeys({kHostKeyF12}), MainLoopTurn::Continue);
  EXPECT_EQ(g_emuState, EmuStateMenu);

  // F11 in a debug run waits in state 5, then goes back to 6.
  emuSetState(EmuStateDebugRun);
  turnWithKeys({kHostKeyF11});
  EXPECT_EQ(g_emuState, EmuStateDebugResetHeld);
  EXPECT_FALSE(g_pfHeadless.ringPlaying);
  setHostKey(kHostKeyF11, false);
  // The released keyboard is taken again by the first poll, which reads it from the next on.
  for (int i = 0; i < 3 && g_emuState == EmuStateDebugResetHeld; i += 1) mainLoopTurn();
  EXPECT_EQ(g_emuState, EmuStateDebugRun);

  // Break on the VBL: the run stops when the scheduler posts it.
  g_breakOnIrq[0] = 1;
  for (int i = 0; i < 200000 && g_emuState == EmuStateDebugRun; i += 1) mainLoopTurn();
  EXPECT_EQ(g_emuState, EmuStateMenu);
  EXPECT_EQ(g_nextEventId, 0);
  g_breakOnIrq[0] = 0;
}

TEST_F(EmuStateTest, UndefinedStatesOnlyServeMessages) {
  for (int32_t state : {1, 2, 7, -5}) {
    g_emuState = state;
    const int32_t odometer = g_cpu.Odometer;
    EXPECT_EQ(mainLoopTurn(), MainLoopTurn::Continue);
    EXPECT_EQ(g_cpu.Odometer, odometer);
    EXPECT_TRUE(g_pfHeadless.sleeps.empty());
  }
  g_emuState = EmuStateNone;
}

TEST_F(EmuStateTest, HoldingPauseWritesOneScreenshotPerFrame) {
  std::filesystem::create_directory("shot");
  DriveA[0] = 0;
  emuSetState(EmuStateRunning);
  for (int32_t turn = 0; turn < 3; turn += 1) {
    const uint32_t frames = g_frameCounter;
    ASSERT_EQ(turnWithKeys({kHostKeyPause}), MainLoopTurn::Continue);
    EXPECT_EQ(g_frameCounter, frames + 1) << "the frame runs after the screenshot";
  }
  turnWithKeys({});
  // The fixture's screen has few colours: GIF files, numbered from 000.
  for (const char* name : {"shot/blank_000.gif", "shot/blank_001.gif", "shot/blank_002.gif"}) {
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists("shot/blank_003.gif"));
  EXPECT_EQ(readFile("shot/blank_000.gif").substr(0, 6), "GIF87a");
}

// A screenshot that cannot be written (here "shot" is a file, so its folder cannot be made) does
// not stop the machine; one overlay line says why, and holding the key keeps one line.
TEST_F(EmuStateTest, PauseThatCannotWriteSaysWhyOnTheScreen) {
  { std::ofstream("shot") << "not a folder"; }
  DriveA[0] = 0;
  for (OsdLine& line : g_osdLines) line.active = 0;
  emuSetState(EmuStateRunning);
  for (int32_t turn = 0; turn < 3; turn += 1) {
    const uint32_t frames = g_frameCounter;
    ASSERT_EQ(turnWithKeys({kHostKeyPause}), MainLoopTurn::Continue);
    EXPECT_EQ(g_frameCounter, frames + 1) << "the frame runs after the failed screenshot";
  }
  turnWithKeys({});
  int32_t shown = 0;
  for (const OsdLine& line : g_osdLines) {
    if (line.active == 0) continue;
    shown += 1;
    EXPECT_EQ(std::string(line.text).rfind("Screenshot not saved: ", 0), 0u) << line.text;
    EXPECT_GT(std::strlen(line.text), std::strlen("Screenshot not saved: ")) << "the reason is given";
  }
  EXPECT_EQ(shown, 1);
}
