// Input set-up and its errors, the scan-code map, keyboard, mouse and joystick polls.
#include "host_test_support.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Drives the input code against the headless devices and checks the scan-code map, key states,
// mouse reports and joystick byte that it produces. A test calls inputInit, acquires the devices
// where needed, changes what the platform reports, polls, and reads the result. Device fields such
// as keys and mouseButtons set how a device stands now, while pfHeadlessKey and
// pfHeadlessMouseButton queue single changes, so that presses between two polls can be told apart.
// Polls depend on the ones before them: previous states and changes not yet shown carry over to
// the next poll.
class InputTest : public HostTest {};

TEST_F(InputTest, ScanCodeMap) {
  ASSERT_TRUE(inputInit(window));
  struct Row {
    uint32_t hostKey;
    uint32_t stScanCode;
  };
  const Row rows[] = {
      {0x01, 0x01}, {0x1C, 0x1C}, {0x36, 0x36}, {0x38, 0x38}, {0x39, 0x39}, {0x44, 0x44},  // same codes
      {0x37, 0x66}, {0x4A, 0x4A}, {0x4E, 0x4E}, {0xC7, 0x48}, {0xD3, 0x4B}, {0xD1, 0x4D},
      {0xCF, 0x50}, {0xD2, 0x52}, {0xC9, 0x53}, {0x46, 0x61}, {0xB7, 0x62}, {0xB5, 0x65},
      {0x47, 0x67}, {0x48, 0x68}, {0x49, 0x69}, {0x4B, 0x6A}, {0x4C, 0x6B}, {0x4D, 0x6C},
      {0x4F, 0x6D}, {0x50, 0x6E}, {0x51, 0x6F}, {0x52, 0x70},
      {0x57, 0}, {0x58, 0}, {0x9D, 0}, {0xC5, 0}, {0x9C, 0}, {0x53, 0}, {0x45, 0}, {0xFF, 0},  // not passed
      {0xC8, 0}, {0xD0, 0}, {0xCB, 0}, {0xCD, 0},  // arrows act as the joystick by default
  };
  for (const Row& row : rows) EXPECT_EQ(g_scanCodeMap[row.hostKey], row.stScanCode) << std::hex << row.hostKey;
  int32_t mapped = 0;
  // The table checks chosen keys; the total catches an entry added or lost among the others.
  for (uint32_t entry : g_scanCodeMap) mapped += entry != 0 ? 1 : 0;
  EXPECT_EQ(mapped, 89);

  bArrowForJoystick = 0;
  // Changing the option alone does nothing, as the arrow entries are written into the map only by
  // this call. They then share codes with other keys: 0xC7 and 0xC8 both give 0x48.
  inputMapArrowKeys();
  EXPECT_EQ(g_scanCodeMap[0xC8], 0x48u);
  EXPECT_EQ(g_scanCodeMap[0xD0], 0x50u);
  EXPECT_EQ(g_scanCodeMap[0xCB], 0x4Bu);
  EXPECT_EQ(g_scanCodeMap[0xCD], 0x4Du);
}

TEST_F(InputTest, SetUpErrors) {
  struct Case {
    void (*arrange)();
    const char* text;
  };
  const Case cases[] = {
      {[] { g_pfHeadless.failInputCreate = true; }, "Could not open the input system."},
      {[] { g_pfHeadless.mouseOpenResult = kPfOpenNoDevice; }, "Could not open the mouse."},
      {[] { g_pfHeadless.mouseOpenResult = kPfOpenFormatRefused; }, "Unable to read the mouse."},
      {[] { g_pfHeadless.mouseOpenResult = kPfOpenCooperationRefused; },
       "Unable to take the mouse for the window."},
      {[] { g_pfHeadless.keyboardOpenResult = kPfOpenNoDevice; }, "Could not open the keyboard."},
      {[] { g_pfHeadless.keyboardOpenResult = kPfOpenFormatRefused; },
       "Unable to read the keyboard."},
      {[] { g_pfHeadless.keyboardOpenResult = kPfOpenCooperationRefused; },
       "Unable to take the keyboard for the window."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Clears the previous fault and its message, so that exactly one message box can be expected
    // for each case.
    pfHeadlessReset();
    c.arrange();
    EXPECT_FALSE(inputInit(window));
    ASSERT_EQ(g_pfHeadless.messages.size(), 1u);
    EXPECT_EQ(g_pfHeadless.messages[0].caption, "Input Error");
    EXPECT_EQ(g_pfHeadless.messages[0].text, c.text);
    // Nothing stays open: acquiring does nothing.
    inputAcquire();
    EXPECT_FALSE(g_pfHeadless.mouseAcquired);
    EXPECT_EQ(g_bInputAcquired, 0);
  }
  // A code without a text gives null here, whereas d3dErrorText gives an empty string.
  EXPECT_EQ(inputErrorText(104), nullptr);
}

TEST_F(InputTest, KeyboardPollsAndAcquisition) {
  ASSERT_TRUE(inputInit(window));
  g_pfHeadless.keys[0x1E] = 0x80;
  inputPollKeyboard();  // not acquired: the read fails, the state stays clear
  EXPECT_EQ(isHostKeyDown(0x1E), 0);
  EXPECT_TRUE(g_pfHeadless.keyboardAcquired);  // re-acquired by the failed poll
  // Lets go of the device that the failed poll took, so that the next part starts from a real
  // acquisition.
  inputUnacquire();

  // Stale values are planted in both states to show that the acquisition clears them, so a key
  // held before it cannot appear as pressed.
  g_keyState[0x10] = 0x80;
  g_prevKeyState[0x10] = 0x80;
  inputAcquire();
  EXPECT_EQ(g_bInputAcquired, 1);
  EXPECT_EQ(g_keyState[0x10], 0);  // both states cleared at each acquisition
  EXPECT_EQ(g_prevKeyState[0x10], 0);
  inputPollKeyboard();
  EXPECT_EQ(isHostKeyDown(0x1E), 1);
  g_pfHeadless.keys[0x1E] = 0;
  g_pfHeadless.keys[0x9D] = 0x80;
  inputPollKeyboard();
  // The poll moves the old state here before it reads the new one; comparing both tells a fresh
  // press from a held key.
  EXPECT_EQ(g_prevKeyState[0x1E], 0x80);
  EXPECT_EQ(isHostKeyDown(0x1E), 0);
  EXPECT_EQ(isHostKeyDown(kHostKeyRightControl), 1);
  g_pfHeadless.failKeyboardState = true;
  // The key is up on the device, so still seeing it down proves that the failed read was ignored.
  g_pfHeadless.keys[0x9D] = 0;
  inputPollKeyboard();  // a failed read keeps the previous state
  EXPECT_EQ(isHostKeyDown(kHostKeyRightControl), 1);
  // The key table has 256 entries; a larger code must answer 0 instead of reading past it.
  EXPECT_EQ(isHostKeyDown(300), 0);
  inputUnacquire();
  EXPECT_EQ(g_bInputAcquired, 0);
  EXPECT_FALSE(g_pfHeadless.mouseAcquired);
}

TEST_F(InputTest, MouseReportsMotionAndButtonChanges) {
  ASSERT_TRUE(inputInit(window));
  inputAcquire();
  struct Step {
    int32_t dx, dy;
    uint8_t left, right;
    MouseReport expected;
  };
  // The expected values are dx, dy, left, right, leftChanged and rightChanged. In the second step
  // left is still held, so it is 1 with no change, while right goes down and is 1 with a change.
  const Step steps[] = {
      {5, -3, 0x80, 0, {5, -3, 1, 0, 1, 0}},
      {0, 0, 0x80, 0x80, {0, 0, 1, 1, 0, 1}},
      {-100, 7, 0, 0x80, {-100, 7, 0, 1, 1, 0}},
      {0, 0, 0, 0, {0, 0, 0, 0, 0, 1}},
  };
  for (const Step& step : steps) {
    g_pfHeadless.mouseDx = step.dx;
    g_pfHeadless.mouseDy = step.dy;
    g_pfHeadless.mouseButtons[0] = step.left;
    g_pfHeadless.mouseButtons[1] = step.right;
    MouseReport report = {};
    inputPollMouse(&report);
    EXPECT_EQ(report.dx, step.expected.dx);
    EXPECT_EQ(report.dy, step.expected.dy);
    EXPECT_EQ(report.left, step.expected.left);
    EXPECT_EQ(report.right, step.expected.right);
    EXPECT_EQ(report.leftChanged, step.expected.leftChanged);
    EXPECT_EQ(report.rightChanged, step.expected.rightChanged);
  }
  g_pfHeadless.failMouseState = true;
  g_pfHeadless.mouseDx = 9;
  g_pfHeadless.mouseButtons[0] = 0x80;
  // Filled with ones to show that a failed read overwrites the whole report, so neither old motion
  // nor a false button change gets through.
  MouseReport report = {1, 1, 1, 1, 1, 1};
  inputPollMouse(&report);
  EXPECT_EQ(report.dx, 0);
  EXPECT_EQ(report.dy, 0);
  EXPECT_EQ(report.left, 0);
  EXPECT_EQ(report.leftChanged, 0);
}

// The keys that each poll shows down, as a text of key codes.
std::string keysDown() {
  std::string text;
  for (uint32_t key = 0; key < 256; ++key) {
    if (isHostKeyDown(key) != 0) text += std::to_string(key) + " ";
  }
  return text;
}

TEST_F(InputTest, PressesShorterThanAPollAreLatchedInOrder) {
  ASSERT_TRUE(inputInit(window));
  inputAcquire();
  struct Case {
    const char* name;
    std::vector<std::pair<uint8_t, bool>> changes;  // before the first poll
    std::vector<std::string> polls;                 // keys down at each poll
  };
  // A poll lets in one new press at most, and a release waits until a poll has shown its key down.
  // In the Shift case the first poll takes only 42. The second adds 35 and keeps 42 down, although
  // both are already up on the device, so the letter is still typed with Shift. The third releases
  // both. A key pressed twice needs an empty poll between, or the two presses would look like one.
  const Case cases[] = {
      {"a tap between two polls: down for one poll, up at the next", {{0x1E, true}, {0x1E, false}}, {"30 ", "", ""}},
      {"a burst typed faster than the polls: one new key a poll, in typed order",
       {{0x30, true}, {0x30, false}, {0x1E, true}, {0x1E, false}, {0x2E, true}, {0x2E, false}, {0x10, true}, {0x10, false}},
       {"48 ", "30 ", "46 ", "16 ", ""}},
      {"Shift held over a letter: Shift first, the letter while it is held, both up together",
       {{0x2A, true}, {0x23, true}, {0x23, false}, {0x2A, false}}, {"42 ", "35 42 ", ""}},
      {"a key pressed twice between two polls: two presses", {{0x39, true}, {0x39, false}, {0x39, true}, {0x39, false}},
       {"57 ", "", "57 ", "", ""}},
      {"F12 and F11 tapped: each seen by a poll", {{0xD8, true}, {0xD8, false}, {0xD7, true}, {0xD7, false}},
       {"216 ", "215 ", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All changes are queued before the first poll. The cases share one acquisition, so each list
    // of polls runs until no key is down and nothing spills into the next case.
    for (const auto& [key, down] : c.changes) pfHeadlessKey(key, down);
    std::vector<std::string> seen;
    for (size_t poll = 0; poll < c.polls.size(); ++poll) {
      inputPollKeyboard();
      seen.push_back(keysDown());
    }
    EXPECT_EQ(seen, c.polls);
  }

  // A key held across polls is reported as it stands, as before.
  pfHeadlessKey(0x9D, true);
  inputPollKeyboard();
  // The second poll sees no new change, yet the key must stay down and now be down in the previous
  // state too.
  inputPollKeyboard();
  EXPECT_EQ(isHostKeyDown(kHostKeyRightControl), 1);
  EXPECT_EQ(g_prevKeyState[kHostKeyRightControl], 0x80);
  pfHeadlessKey(0x9D, false);
  inputPollKeyboard();
  EXPECT_EQ(isHostKeyDown(kHostKeyRightControl), 0);

  // Changes from before an acquisition are dropped.
  inputUnacquire();
  g_pfHeadless.keyboardAcquired = true;  // the host queued a tap while the device was still held
  pfHeadlessKey(0x1E, true);
  pfHeadlessKey(0x1E, false);
  g_pfHeadless.keyboardAcquired = false;
  inputAcquire();
  inputPollKeyboard();
  // Without the drop at acquisition, key 30 would appear here as a press the user made before the
  // window had the keyboard.
  EXPECT_EQ(keysDown(), "");
}

TEST_F(InputTest, ShortClicksAreLatched) {
  ASSERT_TRUE(inputInit(window));
  inputAcquire();
  // A click shorter than a frame, then a double click inside one frame, then the right button
  // tapped while the left is held.
  const std::vector<std::vector<std::pair<uint8_t, bool>>> between = {
      {{0, true}, {0, false}}, {}, {{0, true}, {0, false}, {0, true}, {0, false}}, {}, {}, {}, {{0, true}, {1, true}, {1, false}}, {}, {{0, false}}};
  const std::vector<std::pair<uint8_t, uint8_t>> expected = {{1, 0}, {0, 0}, {1, 0}, {0, 0}, {1, 0}, {0, 0}, {1, 1}, {1, 0}, {0, 0}};
  std::vector<std::pair<uint8_t, uint8_t>> seen;
  int32_t leftChanges = 0;
  for (const auto& changes : between) {
    for (const auto& [button, down] : changes) pfHeadlessMouseButton(button, down);
    MouseReport report = {};
    inputPollMouse(&report);
    seen.push_back({report.left, report.right});
    leftChanges += report.leftChanged;
  }
  EXPECT_EQ(seen, expected);
  // The left button changes at polls 1 to 6, at 7 when it is pressed and at 9 when it is released;
  // at 8 only the right one changes.
  EXPECT_EQ(leftChanges, 8);  // three clicks and the last press: every press and release seen
}

TEST_F(InputTest, JoystickScalingAndByte) {
  g_pfHeadless.joystickCount = 2;
  ASSERT_TRUE(inputInit(window));
  ASSERT_EQ(g_bJoystickPresent, 1);
  // With two controllers attached the first is taken, and it is opened even though bUseJoystick is
  // still off.
  EXPECT_EQ(g_pfHeadless.joystickOpened, 0);
  bUseJoystick = 1;
  struct Case {
    int32_t rawX, rawY;
    uint8_t button;
    int32_t scaledX;
    uint8_t byte;
  };
  // A direction counts only beyond 500 of 1000, so exactly 500 stays centred. The bits are 1 up, 2
  // down, 4 left, 8 right and 0x80 fire, and they add up: up, left and fire give 0x85.
  const Case cases[] = {
      {0, 0, 0, 0, 0x00},
      {-32768, 0, 0, -1000, 0x04},
      {32767, 0, 0, 1000, 0x08},
      {16367, 0, 0, 500, 0x00},   // +500: no bit
      {16400, 0, 0, 501, 0x08},   // +501: right
      {0, 16400, 0, 0, 0x02},     // down
      {0, -16500, 0, 0, 0x01},    // up
      {0, 0, 0x80, 0, 0x80},      // fire with the stick centred
      {-32768, -32768, 0x80, -1000, 0x85},
  };
  for (const Case& c : cases) {
    g_pfHeadless.joystickRawX = c.rawX;
    g_pfHeadless.joystickRawY = c.rawY;
    g_pfHeadless.joystickButtons[0] = c.button;
    PfJoystickState state = {};
    ASSERT_EQ(pfJoystickState(&state), kPfInputOk);
    EXPECT_EQ(state.x, c.scaledX) << c.rawX;
    inputPollJoystick();
    EXPECT_EQ(inputGetJoystick(), c.byte) << c.rawX << " " << c.rawY;
  }
  bUseJoystick = 0;
  inputPollJoystick();
  EXPECT_EQ(inputGetJoystick(), 0);
  // Planted after the poll cleared it, to show that the getter checks the option itself and does
  // not rely on a poll having run.
  g_joystickByte = 0x08;
  EXPECT_EQ(inputGetJoystick(), 0);  // off: nothing even with a byte standing
}

TEST_F(InputTest, JoystickPollFailures) {
  g_pfHeadless.joystickCount = 1;
  ASSERT_TRUE(inputInit(window));
  bUseJoystick = 1;
  g_pfHeadless.joystickRawX = 32767;
  // Set-up has already acquired the joystick, so the later check counts from here.
  const uint32_t acquisitions = g_pfHeadless.joystickAcquisitions;
  g_pfHeadless.joystickPollFailures = 1;  // the second attempt succeeds
  inputPollJoystick();
  EXPECT_EQ(inputGetJoystick(), 0x08);
  EXPECT_EQ(g_pfHeadless.joystickAcquisitions, acquisitions + 1);
  // The byte was 0x08 after the last poll; a poll that fails twice clears it, so a lost stick does
  // not keep pushing.
  g_pfHeadless.joystickPollFailures = 2;  // both attempts fail
  inputPollJoystick();
  EXPECT_EQ(inputGetJoystick(), 0);
  // This result counts as success: the state is read all the same and the direction returns.
  g_pfHeadless.joystickPollResult = kPfInputNoEffect;
  inputPollJoystick();
  EXPECT_EQ(inputGetJoystick(), 0x08);
  // Here the poll works but the read fails, which also clears the byte, whereas the keyboard keeps
  // its last state.
  g_pfHeadless.failJoystickState = true;
  inputPollJoystick();
  EXPECT_EQ(inputGetJoystick(), 0);
}

TEST_F(InputTest, ControllerSetUpFailuresLeaveNoJoystick) {
  struct Case {
    const char* name;
    void (*arrange)();
    uint8_t present;
  };
  const Case cases[] = {
      {"none attached", [] { g_pfHeadless.joystickCount = 0; }, 0},
      {"cannot be opened", [] { g_pfHeadless.failJoystickOpen = true; }, 0},
      {"cooperation refused", [] { g_pfHeadless.failJoystickCooperate = true; }, 0},
      {"acquisition refused", [] { g_pfHeadless.failJoystickAcquire = true; }, 0},
      {"axis range refused: still used", [] { g_pfHeadless.failJoystickAxisRange = true; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inputShutdown();
    pfHeadlessReset();
    // Set before arrange(), because the first case takes the controller away again.
    g_pfHeadless.joystickCount = 1;
    c.arrange();
    // A joystick is optional, so its failures neither stop the set-up nor show a message box,
    // unlike those of mouse and keyboard.
    EXPECT_TRUE(inputInit(window));
    EXPECT_EQ(g_bJoystickPresent, c.present);
    EXPECT_TRUE(g_pfHeadless.messages.empty());
  }
}

}  // namespace
