// Diagnostic services: eight overlay text lines drawn over the picture with a built-in 8 x 8
// font, the three section timers of the profiling line, and the crash log.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Clocks (replaceable, so that tests can drive time)
// ---------------------------------------------------------------------------------------------

// System time in ms (a monotonic clock) and the processor's timestamp counter (64 bits).
extern uint32_t (*g_clockMs)();
extern uint64_t (*g_readTimestampCounter)();
uint32_t clockMonotonicMs();
uint64_t clockTimestampCounter();

// ---------------------------------------------------------------------------------------------
// Overlay lines
// ---------------------------------------------------------------------------------------------

constexpr int32_t kOsdLineCount = 8;
constexpr uint32_t kOsdTextSize = 139;  // 138 characters and the terminating zero
constexpr int32_t kOsdFlagBlink = 1;
constexpr int32_t kOsdFrameWidth = 800;

struct OsdLine {
  uint8_t active;
  char text[kOsdTextSize];
  int32_t expiry;  // clock ms at which the line closes itself; -1 never
  int32_t flags;   // kOsdFlagBlink: visible 128 ms of every 256
};
extern OsdLine g_osdLines[kOsdLineCount];
// Glyphs of the characters 32-126, 8 row bytes each from the top, bit 7 the leftmost pixel.
extern const uint8_t g_osdFont[95 * 8];

// Texts longer than 138 characters are cut to 138.
int32_t osdShow(const char* text, int32_t durationMs, int32_t flags);
void osdSetText(int32_t index, const char* text);
void osdHide(int32_t index);
// The frame is addressed as the renderer addresses it: two pitch units per ST line.
void osdDrawAll(uint16_t* pixels, int32_t pitchPixels);
void osdDrawLine(int32_t index, uint16_t* pixels, int32_t pitchPixels);

// ---------------------------------------------------------------------------------------------
// Profiler
// ---------------------------------------------------------------------------------------------

constexpr int32_t kProfileGroupSize = 50;

struct ProfileTimer {
  uint32_t period;  // counter ticks between the last two starts
  uint32_t start;
  uint32_t stop;
  uint32_t spare;
  float averageMs;  // mean of the last complete group of 50 intervals
  float accumulatedTicks;
  int32_t samples;
};
extern ProfileTimer g_profileSound;
extern ProfileTimer g_profileGraphics;
extern ProfileTimer g_profileFrame;
extern uint32_t g_tscTicksPerMs;

void profileTimerInit(ProfileTimer& timer);
void profileTimerStart(ProfileTimer& timer);
void profileTimerStop(ProfileTimer& timer);
// Counts the timestamp counter over one second of the system clock (busy wait).
void measureTscTicksPerMs();

// ---------------------------------------------------------------------------------------------
// Crash log
// ---------------------------------------------------------------------------------------------

constexpr const char* kCrashLogName = "crashLog.txt";
// The registers after a failed frame; with the cpuExecute result given, a last line names the
// failure.
void writeCrashLog(const char* path, uint32_t result = 0x80000000);
