// Stand-in for the front end while it is not built: configuration variables at their default
// values, profiling timers that measure nothing and overlay lines that draw nothing. The real
// front end (configuration store, profiler, overlay) replaces this file.
#include "frontend/frontend.h"

int32_t bUseTexture = 0;
int32_t g_softwareMode = 1;
int32_t bSoundDebug = 0;
int32_t bProfile = 0;
int32_t ForceVBLSync = 0;
uint8_t bFullscreen = 0;
int32_t FullSpeed = 0;

ProfileTimer g_profileGraphics;
ProfileTimer g_profileFrame;
ProfileTimer g_profileSound;

void profileTimerStart(ProfileTimer&) {}

void profileTimerStop(ProfileTimer&) {}

void osdDrawAll(uint16_t*, int32_t) {}

void osdSetText(int32_t, const char*) {}
