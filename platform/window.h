// The host window, message boxes and the clock: the few window-system services the display,
// input and sound code and the front end call.
#pragma once

#include <cstdint>

struct PfWindow;

// Set-up: a window whose client area is exactly clientWidth x clientHeight; null on failure,
// when pfWindowError says why (no display to show it on, for one).
PfWindow* pfWindowCreate(const char* title, int32_t clientWidth, int32_t clientHeight);
const char* pfWindowError();
void pfWindowDestroy(PfWindow* window);

// Message boxes: the buttons and icon of a box and the answer it gives.
enum PfMessageFlags : uint32_t {
  kPfMessageOk = 0x00,
  kPfMessageYesNo = 0x04,
  kPfMessageIconError = 0x10,
  kPfMessageIconQuestion = 0x20,
  kPfMessageIconExclamation = 0x30,
  kPfMessageIconInformation = 0x40,
};
enum PfMessageAnswer : int32_t {
  kPfAnswerOk = 1,
  kPfAnswerYes = 6,
  kPfAnswerNo = 7,
};
// Shows a modal box owned by window (which may be null before any window exists).
int32_t pfMessageBox(PfWindow* window, const char* text, const char* caption, uint32_t flags);

// Clock: milliseconds since an arbitrary start, and a sleep of at least ms milliseconds.
uint32_t pfClockMs();
void pfSleepMs(uint32_t ms);

// Termination signals (SIGTERM, SIGINT, SIGHUP): after pfCatchQuitSignals one of them only notes
// the request, which every loop that waits for the user (the main loop, boxes, modal pages) sees
// and ends on, so that the program ends through its ordinary shut-down.
void pfCatchQuitSignals();
bool pfQuitRequested();
int pfQuitSignal();  // the signal's number, 0 while none arrived
void pfQuitRequestClear();
