// Host devices as the emulated machine's frame end sees them: the display frame, the sound
// output and the joystick poll.
#pragma once

#include <cstdint>

// Display: lock the host frame for the renderer (RGB565 pixels; null when it cannot be locked),
// then show and present it.
uint16_t* d3dLockFrameForWrite(int32_t* pitchBytes);
void d3dShowFrame();
void d3dPresent();

// Sound output: stereo samples played since the previous call; write a frame of samples into
// the output ring, waiting for room first when wait is set.
int32_t soundSamplesPlayed();
void soundWrite(const int16_t* samples, uint32_t bytes, bool wait);

// Input: the host keyboard state (bit 7 set = key down) and the joystick poll.
constexpr uint32_t kHostKeyRightControl = 0x9D;
extern uint8_t g_keyState[256];
void inputPollJoystick();
