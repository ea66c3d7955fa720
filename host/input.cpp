// Keyboard, mouse and game controller.
#include "host/input.h"

#include <array>
#include <cstring>

#include "frontend/config.h"

uint8_t g_bJoystickPresent = 0;
uint8_t g_bInputAcquired = 0;
uint8_t g_keyState[256] = {};
uint8_t g_prevKeyState[256] = {};
uint32_t g_scanCodeMap[256] = {};
PfMouseState g_mouseState = {};
PfMouseState g_prevMouseState = {};
MouseReport g_mouseReport = {};
uint8_t g_joystickByte = 0;

namespace {

// Latching: the presses and releases the platform reported and the polls have not shown yet,
// oldest first. Each poll shows them in order, at most one change of each key or button and at
// most one new key press a poll, so that a press shorter than a frame is down for one poll and
// up from the next, and keys typed faster than the frame rate reach the machine in the order
// they were typed (the keyboard processor scans its matrix in its own order).
constexpr uint32_t kPendingCapacity = 1024;
PfInputChange s_pendingKeys[kPendingCapacity];
uint32_t s_pendingKeyCount = 0;
PfInputChange s_pendingButtons[kPendingCapacity];
uint32_t s_pendingButtonCount = 0;
uint8_t s_latchedButtons[4] = {};

bool s_bInputCreated = false;
bool s_bMouseOpen = false;
bool s_bKeyboardOpen = false;
bool s_bJoystickOpen = false;

constexpr ScanCodePair pair(int32_t key, int32_t scanCode) {
  return {static_cast<uint8_t>(key), static_cast<uint8_t>(scanCode)};
}

// The pairs with the same code on both keyboards: Escape to right Shift (0x01-0x36) and left Alt
// to F10 (0x38-0x44), 67 pairs, followed by the keys the ST places elsewhere.
constexpr std::array<ScanCodePair, kScanCodePairCount> scanCodePairs() {
  std::array<ScanCodePair, kScanCodePairCount> table = {};
  size_t n = 0;
  for (int32_t key = 0x01; key <= 0x36; ++key) table[n++] = pair(key, key);
  for (int32_t key = 0x38; key <= 0x44; ++key) table[n++] = pair(key, key);
  const ScanCodePair moved[] = {
      pair(0x4A, 0x4A),  // keypad -
      pair(0x4E, 0x4E),  // keypad +
      pair(0xC7, 0x48),  // Home
      pair(0xD3, 0x4B),  // Delete
      pair(0xD1, 0x4D),  // Page Down
      pair(0xCF, 0x50),  // End
      pair(0xD2, 0x52),  // Insert
      pair(0xC9, 0x53),  // Page Up
      pair(0x46, 0x61),  // Scroll Lock: Undo
      pair(0xB7, 0x62),  // SysRq / Print Screen: Help
      pair(0xB5, 0x65),  // keypad /
      pair(0x37, 0x66),  // keypad *
      pair(0x47, 0x67), pair(0x48, 0x68), pair(0x49, 0x69),  // keypad 7 8 9
      pair(0x4B, 0x6A), pair(0x4C, 0x6B), pair(0x4D, 0x6C),  // keypad 4 5 6
      pair(0x4F, 0x6D), pair(0x50, 0x6E), pair(0x51, 0x6F),  // keypad 1 2 3
      pair(0x52, 0x70),  // keypad 0
  };
  for (const ScanCodePair& entry : moved) table[n++] = entry;
  return table;
}

// Takes the platform's new changes into the two queues; a change that does not fit is dropped
// (the state then catches up once the queue is shown).
void inputCollectChanges() {
  PfInputChange changes[64];
  uint32_t count = 0;
  while ((count = pfInputChanges(changes, 64)) > 0) {
    for (uint32_t i = 0; i < count; ++i) {
      const PfInputChange& change = changes[i];
      if (change.device == kPfChangeKey && s_pendingKeyCount < kPendingCapacity) {
        s_pendingKeys[s_pendingKeyCount++] = change;
      } else if (change.device == kPfChangeMouseButton && change.code < 4 && s_pendingButtonCount < kPendingCapacity) {
        s_pendingButtons[s_pendingButtonCount++] = change;
      }
    }
  }
}

// Shows the oldest pending changes in state (bit 7 = down): in order, stopping before a second
// change of the same code or, when onePress, a second press. Answers whether the queue is empty.
bool inputShowPending(PfInputChange* pending, uint32_t& count, uint8_t* state, uint32_t states, bool onePress) {
  bool changed[256] = {};
  bool pressShown = false;
  uint32_t shown = 0;
  for (; shown < count; ++shown) {
    const PfInputChange& change = pending[shown];
    if (change.code >= states) continue;
    if (changed[change.code] || (onePress && change.down != 0 && pressShown)) break;
    changed[change.code] = true;
    pressShown = pressShown || change.down != 0;
    state[change.code] = change.down != 0 ? 0x80 : 0;
  }
  std::memmove(pending, pending + shown, (count - shown) * sizeof *pending);
  count -= shown;
  return count == 0;
}

void inputDropPending() {
  PfInputChange changes[64];
  while (pfInputChanges(changes, 64) > 0) {
  }
  s_pendingKeyCount = 0;
  s_pendingButtonCount = 0;
  std::memset(s_latchedButtons, 0, sizeof s_latchedButtons);
}

void inputReleaseDevices() {
  if (s_bJoystickOpen) pfJoystickClose();
  if (s_bKeyboardOpen) pfKeyboardClose();
  if (s_bMouseOpen) pfMouseClose();
  if (s_bInputCreated) pfInputRelease();
  s_bJoystickOpen = s_bKeyboardOpen = s_bMouseOpen = s_bInputCreated = false;
  g_bJoystickPresent = 0;
}

int32_t inputOpenError(PfOpenResult result, int32_t base) {
  switch (result) {
    case kPfOpenOk: return 0;
    case kPfOpenNoDevice: return base + 1;
    case kPfOpenFormatRefused: return base + 2;
    case kPfOpenCooperationRefused: return base + 3;
  }
  return base + 1;
}

// Set-up steps; answers 0 or the error code.
int32_t inputInitSteps(PfWindow* window) {
  if (!pfInputCreate()) return 100;
  s_bInputCreated = true;
  int32_t error = inputOpenError(pfMouseOpen(window), 100);
  if (error != 0) return error;
  s_bMouseOpen = true;
  error = inputOpenError(pfKeyboardOpen(window), 200);
  if (error != 0) return error;
  s_bKeyboardOpen = true;

  // The first attached game controller, silently: any refused step leaves it unused.
  g_bJoystickPresent = 0;
  const uint32_t controllers = pfJoystickCount();
  for (uint32_t index = 0; index < controllers && inputEnumJoystickProc(index); ++index) {
  }
  if (s_bJoystickOpen) {
    const uint32_t axes = pfJoystickAxisCount();
    for (uint32_t axis = 0; axis < axes && inputEnumAxisProc(axis); ++axis) {
    }
    if (pfJoystickCooperate(window) && pfJoystickAcquire()) {
      g_bJoystickPresent = 1;
    } else {
      pfJoystickClose();
      s_bJoystickOpen = false;
    }
  }

  std::memset(g_scanCodeMap, 0, sizeof g_scanCodeMap);
  for (const ScanCodePair& entry : g_scanCodePairs) g_scanCodeMap[entry.hostKey] = entry.stScanCode;
  inputMapArrowKeys();
  std::memset(g_keyState, 0, sizeof g_keyState);
  std::memset(g_prevKeyState, 0, sizeof g_prevKeyState);
  return 0;
}

}  // namespace

const std::array<ScanCodePair, kScanCodePairCount> g_scanCodePairs = scanCodePairs();


const char* inputErrorText(int32_t code) {
  switch (code) {
    case 100: return "Could not open the input system.";
    case 101: return "Could not open the mouse.";
    case 102: return "Unable to read the mouse.";
    case 103: return "Unable to take the mouse for the window.";
    case 201: return "Could not open the keyboard.";
    case 202: return "Unable to read the keyboard.";
    case 203: return "Unable to take the keyboard for the window.";
    default: return nullptr;
  }
}

bool inputInit(PfWindow* window) {
  const int32_t error = inputInitSteps(window);
  if (error == 0) return true;
  inputReleaseDevices();
  const char* text = inputErrorText(error);
  if (text != nullptr) pfMessageBox(window, text, "Input Error", kPfMessageOk | kPfMessageIconExclamation);
  return false;
}

void inputShutdown() {
  if (g_bInputAcquired != 0) inputUnacquire();
  inputReleaseDevices();
}

bool inputEnumJoystickProc(uint32_t index) {
  s_bJoystickOpen = pfJoystickOpen(index);
  return !s_bJoystickOpen;
}

bool inputEnumAxisProc(uint32_t axis) { return pfJoystickSetAxisRange(axis, -1000, 1000); }

void inputAcquire() {
  if (!s_bMouseOpen) return;
  pfMouseAcquire();
  pfKeyboardAcquire();
  std::memset(g_keyState, 0, sizeof g_keyState);
  std::memset(g_prevKeyState, 0, sizeof g_prevKeyState);
  inputDropPending();
  g_bInputAcquired = 1;
}

void inputUnacquire() {
  if (!s_bMouseOpen) return;
  pfMouseUnacquire();
  pfKeyboardUnacquire();
  inputDropPending();
  g_bInputAcquired = 0;
}

void inputMapArrowKeys() {
  const bool joystick = bArrowForJoystick != 0;
  g_scanCodeMap[kHostKeyArrowUp] = joystick ? 0 : 0x48;
  g_scanCodeMap[kHostKeyArrowDown] = joystick ? 0 : 0x50;
  g_scanCodeMap[kHostKeyArrowLeft] = joystick ? 0 : 0x4B;
  g_scanCodeMap[kHostKeyArrowRight] = joystick ? 0 : 0x4D;
}

void inputPollKeyboard() {
  std::memcpy(g_prevKeyState, g_keyState, sizeof g_keyState);
  // A failed read leaves the state as it was, so no change is seen this frame.
  uint8_t current[256];
  if (pfKeyboardState(current) != kPfInputOk) {
    pfKeyboardAcquire();
    return;
  }
  inputCollectChanges();
  // With every change shown, the state is the keyboard's as it stands.
  if (inputShowPending(s_pendingKeys, s_pendingKeyCount, g_keyState, 256, true)) {
    std::memcpy(g_keyState, current, sizeof g_keyState);
  }
}

void inputPollMouse(MouseReport* report) {
  *report = MouseReport{};
  g_prevMouseState = g_mouseState;
  if (pfMouseState(&g_mouseState) != kPfInputOk) {
    pfMouseAcquire();
    return;
  }
  inputCollectChanges();
  if (inputShowPending(s_pendingButtons, s_pendingButtonCount, s_latchedButtons, 4, false)) {
    std::memcpy(s_latchedButtons, g_mouseState.buttons, sizeof s_latchedButtons);
  }
  // The buttons as latched: a click shorter than a frame is down for one poll.
  std::memcpy(g_mouseState.buttons, s_latchedButtons, sizeof s_latchedButtons);
  report->dx = g_mouseState.dx;
  report->dy = g_mouseState.dy;
  report->left = (g_mouseState.buttons[0] >> 7) & 1;
  report->right = (g_mouseState.buttons[1] >> 7) & 1;
  report->leftChanged = report->left ^ ((g_prevMouseState.buttons[0] >> 7) & 1);
  report->rightChanged = report->right ^ ((g_prevMouseState.buttons[1] >> 7) & 1);
}

void inputPollJoystick() {
  g_joystickByte = 0;
  if (g_bJoystickPresent == 0 || bUseJoystick == 0) return;
  for (int32_t attempt = 0; attempt < 2; ++attempt) {
    const PfInputResult poll = pfJoystickPoll();
    if (poll != kPfInputOk && poll != kPfInputNoEffect) {
      pfJoystickAcquire();
      continue;
    }
    PfJoystickState state = {};
    if (pfJoystickState(&state) != kPfInputOk) continue;
    uint8_t byte = 0;
    if (state.y > kJoystickThreshold) byte |= 0x02;
    if (state.y < -kJoystickThreshold) byte |= 0x01;
    if (state.x < -kJoystickThreshold) byte |= 0x04;
    if (state.x > kJoystickThreshold) byte |= 0x08;
    if (state.buttons[0] & 0x80) byte |= 0x80;
    g_joystickByte = byte;
    return;
  }
}

uint8_t inputGetJoystick() { return g_bJoystickPresent != 0 && bUseJoystick != 0 ? g_joystickByte : 0; }

int32_t isHostKeyDown(uint32_t hostKey) { return hostKey < 256 ? (g_keyState[hostKey] >> 7) & 1 : 0; }
