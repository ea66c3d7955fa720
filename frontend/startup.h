// Program entry: the start-up in its fixed order, the main loop, and the shut-down.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* kVersionText = "Kalmo 0.1";
constexpr uint32_t kAutorunPathSize = 260;
constexpr const char* kDefaultDiskName = "KalmoDefault.ST";
constexpr const char* kDefaultTosName = "KalmoDefault.ROM";
constexpr const char* kDefaultSnapshotPath = "MemoryShot/DefaultSnapshot.Kalmo";
constexpr const char* kUsageText =
    "Usage: kalmo [-debug] [-autorun FILE.ini]\n"
    "  -debug             the menu bar offers the Debug page\n"
    "  -autorun FILE.ini  takes the whole configuration from FILE.ini, runs the machine at once,\n"
    "                     quits on F12 and saves no configuration\n"
    "  -h, --help         prints this text and exits\n"
    "The switches are compared without regard to case; other words are ignored.\n";

extern uint8_t g_bDebugMode;
extern uint8_t g_bAutorun;
extern char g_autorunConfigPath[kAutorunPathSize];

// The set-up steps a test can make fail: the memory block's allocation and the keyboard
// processor's set-up.
extern void* (*g_startupAllocate)(size_t bytes);
extern bool (*g_startupKeyboardInit)();

// The whole program: answers the exit code (0, or -1 when there is no display or a host device
// cannot be set up).
int32_t WinMain(int argc, char** argv);
// Stops and releases what the start-up set up (also after a failed host device set-up).
void emuShutdown();
