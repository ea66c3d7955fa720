// Stand-in for the host devices while no host layer exists: no display to lock, a sound output
// that plays nothing, no joystick. The real display, sound and input code replaces this file.
#include "host/host.h"

uint8_t g_keyState[256];

uint16_t* d3dLockFrameForWrite(int32_t* pitchBytes) {
  if (pitchBytes != nullptr) *pitchBytes = 0;
  return nullptr;
}

void d3dShowFrame() {}

void d3dPresent() {}

int32_t soundSamplesPlayed() { return 0; }

void soundWrite(const int16_t*, uint32_t, bool) {}

void inputPollJoystick() {}
