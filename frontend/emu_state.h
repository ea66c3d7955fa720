// The run state of the emulator and the main loop's turn: the menu, a running frame, a reset
// key held, or one instruction of a debug run, with the hot keys read from the host keyboard.
#pragma once

#include <cstdint>

#include "debugger/breakpoints.h"

enum EmuState : int32_t {
  EmuStateNone = -1,
  EmuStateMenu = 0,
  EmuStateRunning = 3,
  EmuStateResetHeld = 4,
  EmuStateDebugResetHeld = 5,
  EmuStateDebugRun = 6,
};

enum MenuPage : int32_t {
  MenuPageNone = -1,
  MenuPageDebugger = 0,
  MenuPageDiskBrowser = 1,
  MenuPageOptions = 2,
  MenuPageRecord = 3,
};

extern int32_t g_emuState;
extern int32_t g_lastEnteredState;  // the state whose entry work is done; -1 after each change
extern int32_t g_lastPage;          // MenuPage the menu opens with

// Host key codes of the hot keys.
constexpr uint32_t kHostKeyF11 = 0x57;
constexpr uint32_t kHostKeyF12 = 0x58;
constexpr uint32_t kHostKeyPause = 0xC5;
constexpr uint32_t kHostKeyLeftShift = 0x2A;
constexpr uint32_t kHostKeyRightShift = 0x36;
constexpr uint32_t kMenuSleepMs = 20;

// Messages of a refused start: no TOS image loaded, or the CPU cannot start from it.
constexpr const char* kNoTosText = "Unable to run, no TOS ROM selected!\nPlease select a TOS ROM in the options.";
constexpr const char* kCpuStoppedText =
    "The CPU cannot start from the loaded TOS ROM: it stopped again after a reset.\n"
    "Please select another TOS ROM in the options.";
constexpr const char* kCantRunCaption = "Can't run...";

// Changes the run state, starting or stopping the sound output and taking or releasing the
// keyboard and mouse. Entering a running state (3, 4, 6) without a loaded TOS image, or while
// the CPU is stopped after a failed reset, shows why and opens the menu instead.
void emuSetState(int32_t state);
// True when the machine may run: a TOS image is loaded and the last reset started the CPU.
bool emuMachineCanRun();

enum class MainLoopTurn {
  Continue,
  Quit,  // WM_QUIT, or F12 with "-autorun"
};
// One turn: pump the messages, then the work of the current state.
MainLoopTurn mainLoopTurn();
void mainLoopRun();

// Debugger run controls, set by the debugger page and read by the debug run's stop tests.
extern uint32_t g_breakOnIrq[8];  // indexed by SchedEvent
extern uint32_t g_runToAddress;   // 0xFFFFFFFF: none
extern int32_t g_runToCycles;     // -1: none
