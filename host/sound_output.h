// Sound output: the mixed samples of each frame go into one looping ring of 16384 bytes (4096
// stereo 16-bit samples at 44100 Hz). Waiting for room in the ring paces the emulation.
#pragma once

#include <cstdint>

#include "platform/audio.h"

constexpr uint32_t kSoundRingBytes = 16384;
constexpr uint32_t kSoundSampleRate = 44100;

extern uint32_t g_soundWriteOffset;
extern uint8_t g_bSoundReady;
extern uint8_t g_bSoundPlaying;
extern uint32_t g_soundLastPlayCursor;
extern uint8_t g_bSoundHavePlayCursor;
// The ring's play position stopped moving while the writer waited: the frames are paced by the
// host clock until it moves again (or the next soundRestart).
extern uint8_t g_bSoundStalled;

// Set-up: always true; a failure is shown in the "Audio Error" box and leaves no sound.
bool soundInit(PfWindow* window);
const char* soundErrorText(int32_t code);
void soundClearBuffer();
// Copies bytes (a multiple of 4) into the ring, first waiting for room when wait is set. Without
// a sound device, or with a stalled ring, a waiting write between soundRestart and soundStop
// waits instead until the frame's time (bytes / 4 samples at 44100 Hz) has passed by the host
// clock, so the machine keeps the ST's speed.
void soundWrite(const int16_t* samples, uint32_t bytes, bool wait);
// Stereo samples played since the previous call.
int32_t soundSamplesPlayed();
void soundStop();
void soundRestart();
void soundShutdown();
