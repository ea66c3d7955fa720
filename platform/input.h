// Input: the keyboard state by key code, the relative mouse, and game controllers with axis
// ranges. Keyboard and mouse are read only while acquired; acquiring them exclusively takes the
// mouse pointer from the desktop.
#pragma once

#include <cstdint>

#include "platform/window.h"

// What opening a device can answer.
enum PfOpenResult : int32_t {
  kPfOpenOk = 0,
  kPfOpenNoDevice = 1,           // the device could not be created
  kPfOpenFormatRefused = 2,      // its data format was refused
  kPfOpenCooperationRefused = 3, // exclusive foreground use was refused
};

enum PfInputResult : int32_t {
  kPfInputOk = 0,
  kPfInputNoEffect = 1,   // polling was not needed
  kPfInputNotAcquired = 2,
  kPfInputFailed = 3,
};

// Set-up of the input system.
bool pfInputCreate();
void pfInputRelease();

// Keyboard: keys[code] bit 7 set = key down; codes are the PC keyboard's set-1 scan codes, with
// 0x80 added for the extended (E0-prefixed) keys.
PfOpenResult pfKeyboardOpen(PfWindow* window);
void pfKeyboardClose();
bool pfKeyboardAcquire();
void pfKeyboardUnacquire();
PfInputResult pfKeyboardState(uint8_t keys[256]);

// Mouse: motion since the previous read, buttons with bit 7 set = down.
struct PfMouseState {
  int32_t dx;
  int32_t dy;
  int32_t dz;
  uint8_t buttons[4];
};
PfOpenResult pfMouseOpen(PfWindow* window);
void pfMouseClose();
bool pfMouseAcquire();
void pfMouseUnacquire();
PfInputResult pfMouseState(PfMouseState* state);

// Presses and releases of the keyboard's keys (the key codes above) and of the mouse buttons
// (0 left, 1 right, 2 middle) in the order they happened, taken while the device is acquired:
// a press and release that both fall between two reads of the state are still seen here. Each
// call hands over (up to capacity) the oldest changes not handed over yet and answers how many;
// what does not fit stays for the next call. Acquiring a device drops its changes from before.
enum PfInputDevice : uint8_t {
  kPfChangeKey = 0,
  kPfChangeMouseButton = 1,
};
struct PfInputChange {
  uint8_t device;  // PfInputDevice
  uint8_t code;    // key code or button number
  uint8_t down;    // 1 pressed, 0 released
};
uint32_t pfInputChanges(PfInputChange* changes, uint32_t capacity);

// Game controllers: the attached ones are counted; one is opened and used.
struct PfJoystickState {
  int32_t x;  // scaled to the axis range
  int32_t y;
  uint8_t buttons[32];  // bit 7 set = pressed
};
uint32_t pfJoystickCount();
bool pfJoystickOpen(uint32_t index);
void pfJoystickClose();
uint32_t pfJoystickAxisCount();
bool pfJoystickSetAxisRange(uint32_t axis, int32_t minimum, int32_t maximum);
bool pfJoystickCooperate(PfWindow* window);
bool pfJoystickAcquire();
PfInputResult pfJoystickPoll();
PfInputResult pfJoystickState(PfJoystickState* state);
