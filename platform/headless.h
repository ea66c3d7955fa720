// The headless backend: no devices. A test sets what the host system would answer (adapters,
// modes, failures, input state, the play cursor, the clock) and reads what was done (presented
// frames, message boxes, the ring's contents).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/display.h"
#include "platform/input.h"

struct PfHeadlessFrame {
  uint32_t width;
  uint32_t height;
  uint32_t format;
  std::vector<uint8_t> pixels;  // rows of width x bytes per pixel
};

struct PfHeadlessMessage {
  PfWindow* window;
  std::string text;
  std::string caption;
  uint32_t flags;
};

struct PfHeadlessState {
  // Window and clock.
  uint32_t windowClientWidth = 800;
  uint32_t windowClientHeight = 600;
  bool failWindowCreate = false;
  uint32_t clockMs = 0;                           // advanced by sleeps and raster queries
  std::vector<uint32_t> sleeps;                   // every sleep asked for, in ms
  std::function<void(uint32_t ms)> onSleep;       // called after the clock advanced

  // Message boxes: answers given in order (kPfAnswerOk once they run out), and the log.
  std::vector<int32_t> messageAnswers;
  std::vector<PfHeadlessMessage> messages;

  // Display: the adapters, failures to inject, and what was presented.
  bool failDisplayCreate = false;
  std::vector<PfAdapterDescription> adapters;
  bool failDeviceCreate = false;
  uint32_t refuseTextureWidth = 0;                // textures of this width are refused (0: none)
  bool failDefaultPoolTextures = false;
  bool failSystemPoolTextures = false;
  int32_t defaultPoolTextureLimit = -1;           // -1: no limit
  bool failTextureLock = false;
  bool failBackBuffer = false;
  bool failSurfaceLock = false;
  bool failDrawQuad = false;
  int32_t presentFailures = 0;                    // the next N presents fail
  bool failRasterStatus = false;
  uint32_t vblankPeriodMs = 20;                   // 0: never in the vertical blank
  uint32_t vblankLengthMs = 2;
  uint32_t rasterQueries = 0;
  bool noVBlank = false;                          // the display gives no vertical blank (a virtual one)
  PfResult cooperativeLevel = kPfOk;
  bool failReset = false;
  uint32_t resets = 0;
  std::vector<PfHeadlessFrame> presented;
  bool keepPresentedFrames = true;                // false: presents are only counted
  uint32_t presentCount = 0;
  const PfDevice* device = nullptr;               // the open device

  // Input.
  bool failInputCreate = false;
  PfOpenResult mouseOpenResult = kPfOpenOk;
  PfOpenResult keyboardOpenResult = kPfOpenOk;
  uint8_t keys[256] = {};
  std::vector<PfInputChange> inputChanges;        // presses and releases not handed over yet
  bool failKeyboardState = false;
  int32_t mouseDx = 0;                            // motion accumulated until the next read
  int32_t mouseDy = 0;
  uint8_t mouseButtons[4] = {};
  bool failMouseState = false;
  bool keyboardAcquired = false;
  bool mouseAcquired = false;
  uint32_t keyboardAcquisitions = 0;
  uint32_t mouseAcquisitions = 0;
  uint32_t joystickCount = 0;
  uint32_t joystickAxes = 2;
  bool failJoystickOpen = false;
  bool failJoystickAxisRange = false;
  bool failJoystickCooperate = false;
  bool failJoystickAcquire = false;
  PfInputResult joystickPollResult = kPfInputOk;
  int32_t joystickPollFailures = 0;               // the next N polls answer kPfInputNotAcquired
  bool failJoystickState = false;
  int32_t joystickRawX = 0;                       // -32768 .. 32767
  int32_t joystickRawY = 0;
  uint8_t joystickButtons[32] = {};
  uint32_t joystickAcquisitions = 0;
  int32_t joystickOpened = -1;

  // Sound.
  PfAudioOpenResult audioOpenResult = kPfAudioOk;
  bool audioKeepsPlayingInBackground = false;
  bool audioOpen = false;
  PfAudioFormat audioFormat = {};
  bool failRingCreate = false;
  int32_t ringLockLosses = 0;                     // the next N locks report a lost ring
  int32_t ringLockFailures = 0;                   // the next N locks fail
  bool failRingRestore = false;
  uint32_t ringRestores = 0;
  bool failPlayCursor = false;
  std::function<void()> onPlayCursor;             // called before each play-position query
  uint32_t playCursorQueries = 0;
  bool ringPlaying = false;
  // The device consumes the ring at 44100 stereo samples a second of the fake clock, and each
  // play-position query takes 1 ms of it, so a paced writer always gets its room. Off: the play
  // cursor moves only when a test moves it.
  bool audioFollowsClock = true;
  uint32_t audioClockMs = 0;       // fake time the device has played up to
  uint32_t audioClockRemainder = 0;
  uint32_t ringPlays = 0;
};

extern PfHeadlessState g_pfHeadless;

// Back to the start state (also drops the input devices and the ring).
void pfHeadlessReset();
// A key or mouse button pressed or released on the host: the state changes and, while the device
// is acquired, the change is queued as the host system would queue it.
void pfHeadlessKey(uint8_t code, bool down);
void pfHeadlessMouseButton(uint8_t button, bool down);
// The device consumes bytes of the ring at the play cursor (advancing it) when playing.
void pfHeadlessPlay(uint32_t bytes);
// The ring's bytes as they stand.
std::vector<uint8_t> pfHeadlessRing();
