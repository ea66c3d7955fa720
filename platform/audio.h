// Sound output: one looping ring of 16-bit stereo samples played by the sound device. The play
// cursor advances as the device consumes the ring; the ring is never cleared by playing, so an
// underrun plays what is still in it, and stopping freezes the cursor.
#pragma once

#include <cstdint>

#include "platform/window.h"

struct PfAudioFormat {
  uint32_t sampleRate;
  uint32_t channels;
  uint32_t bitsPerSample;
};

enum PfAudioOpenResult : int32_t {
  kPfAudioOk = 0,
  kPfAudioNoDevice = 1,
  kPfAudioCooperationRefused = 2,
  kPfAudioNoPrimary = 3,
  kPfAudioFormatRefused = 4,
};

enum PfRingResult : int32_t {
  kPfRingOk = 0,
  kPfRingLost = 1,    // the ring lost its memory: restore it, then play again
  kPfRingFailed = 2,
};

// Set-up: the output device in the given format; then the ring.
PfAudioOpenResult pfAudioOpen(PfWindow* window, const PfAudioFormat& format, bool keepPlayingInBackground);
void pfAudioClose();
bool pfRingCreate(uint32_t bytes);
void pfRingRelease();

// Lock bytes from offset: the first part up to the ring's end, the second part from its start.
// What is written is in the ring once unlocked.
PfRingResult pfRingLock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                        uint32_t* bytes2);
void pfRingUnlock();
bool pfRingRestore();
bool pfRingPlayCursor(uint32_t* cursor);
bool pfRingSetCursor(uint32_t cursor);
bool pfRingPlay();  // looping
void pfRingStop();
