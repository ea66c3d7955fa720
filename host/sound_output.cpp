// Sound output and pacing.
#include "host/sound_output.h"

#include <cstring>

#include "frontend/config.h"

uint32_t g_soundWriteOffset = 0;
uint8_t g_bSoundReady = 0;
uint8_t g_bSoundPlaying = 0;
uint32_t g_soundLastPlayCursor = 0;
uint8_t g_bSoundHavePlayCursor = 0;
uint8_t g_bSoundStalled = 0;

namespace {

constexpr PfAudioFormat kSoundFormat = {kSoundSampleRate, 2, 16};
// Samples a frame is taken to be when there is no sound device (882 at 50 Hz).
constexpr int32_t kSoundSamplesWithoutDevice = 882;
// A ring that stays lost is restored this many times before the frame's samples are dropped.
constexpr int32_t kSoundRestoreAttempts = 3;
// The wait sleeps only when at least this many milliseconds are missing (then half of them).
constexpr uint32_t kSoundSleepThresholdMs = 10;

// A play position that stands still this long while the writer waits (or this many polls, for a
// clock that does not move while polled) is taken as a ring that no longer plays.
constexpr uint32_t kSoundStallMs = 250;
constexpr uint32_t kSoundStallPolls = 1u << 26;
// The clock pacing does not make up more than this much lost time by running fast.
constexpr int32_t kSoundPaceMaxLagMs = 100;

bool s_bAudioOpen = false;
bool s_bRingCreated = false;
bool s_bMachineRunning = false;  // between soundRestart and soundStop
uint32_t s_stallCursor = 0;      // the play position the ring stalled at

// Pacing by the host clock, for frames with no sound to pace by: the frame end waits until its
// frame's time (its sample count at 44100 Hz) has passed since the previous one.
bool s_bPaceStarted = false;
uint32_t s_paceDeadlineMs = 0;
uint32_t s_paceRemainder = 0;  // the deadline's fraction of a millisecond, x 44100

void soundPaceByClock(uint32_t samples) {
  const uint32_t now = pfClockMs();
  if (!s_bPaceStarted) {
    s_bPaceStarted = true;
    s_paceDeadlineMs = now;
    s_paceRemainder = 0;
  }
  const uint64_t scaled = static_cast<uint64_t>(samples) * 1000 + s_paceRemainder;
  s_paceDeadlineMs += static_cast<uint32_t>(scaled / kSoundSampleRate);
  s_paceRemainder = static_cast<uint32_t>(scaled % kSoundSampleRate);
  const int32_t ahead = static_cast<int32_t>(s_paceDeadlineMs - now);
  if (ahead > 0) {
    pfSleepMs(static_cast<uint32_t>(ahead));
  } else if (ahead < -kSoundPaceMaxLagMs) {
    // A host that fell far behind (or a pause) starts afresh instead of racing to catch up.
    s_paceDeadlineMs = now;
    s_paceRemainder = 0;
  }
}

void soundReleaseAll() {
  if (s_bRingCreated) pfRingRelease();
  if (s_bAudioOpen) pfAudioClose();
  s_bRingCreated = s_bAudioOpen = false;
}

int32_t soundInitSteps(PfWindow* window) {
  switch (pfAudioOpen(window, kSoundFormat, bSoundStickyFocus != 0)) {
    case kPfAudioOk: break;
    case kPfAudioNoDevice: return 0;
    case kPfAudioCooperationRefused: return 1;
    case kPfAudioNoPrimary: return 2;
    case kPfAudioFormatRefused: return 3;
  }
  s_bAudioOpen = true;
  if (!pfRingCreate(kSoundRingBytes)) return 4;
  s_bRingCreated = true;
  return -1;
}

// Waits until the ring has more than bytes free ahead of the write offset. A ring filled exactly
// up to the play cursor has its write offset equal to the cursor, which reads as all free, so
// the writer never fills it that far. A failed play-position query ends the wait; a play
// position that stops moving marks the ring as stalled and ends it too.
void soundWaitForRoom(uint32_t bytes) {
  const int32_t need = static_cast<int32_t>(bytes / 4);
  uint32_t lastCursor = 0;
  uint32_t lastMoveMs = pfClockMs();
  uint32_t stillPolls = 0;
  for (bool first = true;; first = false) {
    uint32_t cursor = 0;
    if (!pfRingPlayCursor(&cursor)) return;
    if (first || cursor != lastCursor) {
      lastCursor = cursor;
      lastMoveMs = pfClockMs();
      stillPolls = 0;
    } else if (pfClockMs() - lastMoveMs >= kSoundStallMs || ++stillPolls >= kSoundStallPolls) {
      g_bSoundStalled = 1;
      s_stallCursor = cursor;
      return;
    }
    uint32_t freeBytes = cursor - g_soundWriteOffset;
    if (g_soundWriteOffset >= cursor) freeBytes += kSoundRingBytes;
    const int32_t missing = need + 1 - static_cast<int32_t>(freeBytes / 4);
    if (missing <= 0) return;
    const uint32_t ms = static_cast<uint32_t>(missing) * 1000 / kSoundSampleRate;
    if (ms >= kSoundSleepThresholdMs) pfSleepMs(ms / 2);
  }
}

}  // namespace

const char* soundErrorText(int32_t code) {
  switch (code) {
    case 0: return "Unable to open the sound device.";
    case 1: return "Unable to take the sound device for the program.";
    case 2: return "Unable to create primary audio buffer.";
    case 3: return "Unable to set primary audio buffer format.";
    case 4: return "Unable to create secondary audio buffer.";
    default: return "";
  }
}

bool soundInit(PfWindow* window) {
  g_bSoundReady = 0;
  const int32_t error = soundInitSteps(window);
  if (error >= 0) {
    soundReleaseAll();
    pfMessageBox(window, soundErrorText(error), "Audio Error", kPfMessageOk | kPfMessageIconExclamation);
    return true;
  }
  soundClearBuffer();
  pfRingSetCursor(0);
  pfRingPlay();
  g_bSoundReady = 1;
  return true;
}

void soundClearBuffer() {
  void* part1 = nullptr;
  void* part2 = nullptr;
  uint32_t bytes1 = 0;
  uint32_t bytes2 = 0;
  if (pfRingLock(0, kSoundRingBytes, &part1, &bytes1, &part2, &bytes2) != kPfRingOk) return;
  std::memset(part1, 0, bytes1);
  if (part2 != nullptr) std::memset(part2, 0, bytes2);
  pfRingUnlock();
}

void soundWrite(const int16_t* samples, uint32_t bytes, bool wait) {
  if (bytes == 0 || bytes > kSoundRingBytes) return;
  bytes &= ~3u;
  if (g_bSoundReady != 0 && g_bSoundStalled != 0) {
    // A stalled ring that plays again paces again.
    uint32_t cursor = 0;
    if (pfRingPlayCursor(&cursor) && cursor != s_stallCursor) g_bSoundStalled = 0;
  }
  if (g_bSoundReady == 0 || g_bSoundStalled != 0) {
    // No sound to pace by: the machine keeps the ST's speed by the host clock.
    if (wait && s_bMachineRunning) soundPaceByClock(bytes / 4);
    if (g_bSoundReady == 0) return;
  } else if (wait && g_bSoundPlaying != 0) {
    soundWaitForRoom(bytes);
    if (g_bSoundStalled != 0 && s_bMachineRunning) soundPaceByClock(bytes / 4);
  }

  void* part1 = nullptr;
  void* part2 = nullptr;
  uint32_t bytes1 = 0;
  uint32_t bytes2 = 0;
  PfRingResult result = pfRingLock(g_soundWriteOffset, bytes, &part1, &bytes1, &part2, &bytes2);
  for (int32_t attempt = 0; result == kPfRingLost && attempt < kSoundRestoreAttempts; ++attempt) {
    if (pfRingRestore()) pfRingPlay();
    result = pfRingLock(g_soundWriteOffset, bytes, &part1, &bytes1, &part2, &bytes2);
  }
  if (result != kPfRingOk) return;
  const uint8_t* source = reinterpret_cast<const uint8_t*>(samples);
  std::memcpy(part1, source, bytes1);
  if (part2 != nullptr) std::memcpy(part2, source + bytes1, bytes2);
  pfRingUnlock();
  g_soundWriteOffset += bytes;
  if (g_soundWriteOffset >= kSoundRingBytes) g_soundWriteOffset -= kSoundRingBytes;
}

int32_t soundSamplesPlayed() {
  if (g_bSoundReady == 0) return kSoundSamplesWithoutDevice;
  uint32_t cursor = 0;
  if (!pfRingPlayCursor(&cursor)) {
    g_bSoundHavePlayCursor = 0;
    return 0;
  }
  uint32_t advance = cursor - g_soundLastPlayCursor;
  if (cursor < g_soundLastPlayCursor) advance += kSoundRingBytes;
  const int32_t samples = g_bSoundHavePlayCursor != 0 ? static_cast<int32_t>(advance / 4) : 0;
  g_soundLastPlayCursor = cursor;
  g_bSoundHavePlayCursor = 1;
  return samples;
}

void soundStop() {
  if (g_bSoundReady != 0) pfRingStop();
  g_bSoundPlaying = 0;
  s_bMachineRunning = false;
}

void soundRestart() {
  s_bMachineRunning = true;
  s_bPaceStarted = false;
  g_bSoundStalled = 0;
  if (g_bSoundReady == 0) return;
  soundClearBuffer();
  pfRingSetCursor(0);
  g_soundLastPlayCursor = 0;
  g_soundWriteOffset = 0;
  g_bSoundHavePlayCursor = 0;
  pfRingPlay();
  g_bSoundPlaying = 1;
}

void soundShutdown() {
  soundReleaseAll();
  g_bSoundReady = 0;
  g_bSoundPlaying = 0;
  g_bSoundStalled = 0;
  s_bMachineRunning = false;
  s_bPaceStarted = false;
}
