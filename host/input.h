// Keyboard, mouse and game controller, polled once per frame: the keyboard state by PC key code,
// the map from PC key codes to ST scan codes, the relative mouse report and the ST joystick byte.
#pragma once

#include <array>
#include <cstdint>

#include "platform/input.h"

// Relative mouse motion and buttons of one poll (each byte 0 or 1).
struct MouseReport {
  int32_t dx;
  int32_t dy;
  uint8_t left;
  uint8_t right;
  uint8_t leftChanged;
  uint8_t rightChanged;
};

struct ScanCodePair {
  uint8_t hostKey;
  uint8_t stScanCode;
};

// PC key codes the hot keys and the arrow-key joystick read.
constexpr uint32_t kHostKeyRightControl = 0x9D;
constexpr uint32_t kHostKeyArrowUp = 0xC8;
constexpr uint32_t kHostKeyArrowDown = 0xD0;
constexpr uint32_t kHostKeyArrowLeft = 0xCB;
constexpr uint32_t kHostKeyArrowRight = 0xCD;
constexpr int32_t kJoystickThreshold = 500;
constexpr int32_t kScanCodePairCount = 89;

extern uint8_t g_bJoystickPresent;
extern uint8_t g_bInputAcquired;
extern uint8_t g_keyState[256];      // bit 7 set = key down (this poll)
extern uint8_t g_prevKeyState[256];  // the poll before
extern uint32_t g_scanCodeMap[256];  // PC key code to ST scan code; 0 = not passed to the ST
extern PfMouseState g_mouseState;
extern PfMouseState g_prevMouseState;
extern MouseReport g_mouseReport;
extern uint8_t g_joystickByte;       // up 1, down 2, left 4, right 8, fire 0x80
extern const std::array<ScanCodePair, kScanCodePairCount> g_scanCodePairs;

// Set-up and shut-down: false after the "Input Error" box.
bool inputInit(PfWindow* window);
void inputShutdown();
const char* inputErrorText(int32_t code);  // null: no box for that code
// Keyboard and mouse while the machine runs.
void inputAcquire();
void inputUnacquire();
// The cursor keys as ST cursor keys, or not passed at all when they act as the joystick.
void inputMapArrowKeys();
// Per-frame polls.
void inputPollKeyboard();
void inputPollMouse(MouseReport* report);
void inputPollJoystick();
uint8_t inputGetJoystick();
int32_t isHostKeyDown(uint32_t hostKey);
// Game controller enumeration: true to go on enumerating.
bool inputEnumJoystickProc(uint32_t index);
bool inputEnumAxisProc(uint32_t axis);
