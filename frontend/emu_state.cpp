// Run states and the main loop.
#include "frontend/emu_state.h"

#include <cstring>
#include <string>

#include "cpu/cpu.h"
#include "frontend/main_window.h"
#include "frontend/osd.h"
#include "frontend/rom_list.h"
#include "frontend/startup.h"
#include "host/host.h"
#include "machine/machine.h"
#include "machine/mfp.h"
#include "platform/window.h"
#include "snapshot/snapshot.h"

int32_t g_emuState = EmuStateNone;
int32_t g_lastEnteredState = EmuStateNone;
int32_t g_lastPage = MenuPageDiskBrowser;

namespace {

// The stopped CPU's message with its failure named.
std::string cpuStoppedMessage() { return std::string(kCpuStoppedText) + "\n(" + cpuFailureText(kCpuResultHalted) + ")"; }

bool isRunningState(int32_t state) {
  return state == EmuStateRunning || state == EmuStateResetHeld || state == EmuStateDebugRun;
}

bool isShiftDown() { return isHostKeyDown(kHostKeyLeftShift) != 0 || isHostKeyDown(kHostKeyRightShift) != 0; }

// After a CPU failure the machine is cold-reset; when even that leaves the CPU stopped, running
// on would fail again at once, so the menu opens with the reason.
void stopWithCpuMessage() {
  pfMessageBox(g_hwndMain, cpuStoppedMessage().c_str(), kCantRunCaption, kPfMessageOk | kPfMessageIconExclamation);
  emuSetState(EmuStateMenu);
}

void resetAfterCpuFailure() {
  if (!machineReset(true)) stopWithCpuMessage();
}

// F11: warm reset, or cold with a Shift key; then the state that waits for F11's release.
void resetKeyPressed(int32_t heldState) {
  const bool started = machineReset(isShiftDown());
  d3dClearScreen(true);
  if (started) {
    emuSetState(heldState);
  } else {
    stopWithCpuMessage();
  }
}

void turnMenu() {
  if (g_lastEnteredState != EmuStateMenu) {
    d3dClearScreen(true);
    showMenuPage(g_lastPage);
    g_lastEnteredState = EmuStateMenu;
    return;
  }
  pfSleepMs(kMenuSleepMs);
}

// A screenshot that Pause could not write: the machine runs on, and one overlay line says why
// for three seconds (the same line again while the key is held).
constexpr char kScreenshotFailurePrefix[] = "Screenshot not saved: ";
int32_t s_screenshotFailureLine = -1;

void showScreenshotFailure(const std::string& reason) {
  if (s_screenshotFailureLine >= 0 && g_osdLines[s_screenshotFailureLine].active != 0 &&
      std::strncmp(g_osdLines[s_screenshotFailureLine].text, kScreenshotFailurePrefix,
                   sizeof kScreenshotFailurePrefix - 1) == 0) {
    osdHide(s_screenshotFailureLine);
  }
  const std::string text = kScreenshotFailurePrefix + reason;
  s_screenshotFailureLine = osdShow(text.c_str(), 3000, 0);
}

MainLoopTurn turnRunning() {
  if (g_lastEnteredState != EmuStateRunning) {
    d3dClearScreen(true);
    g_lastEnteredState = EmuStateRunning;
  }
  if (isHostKeyDown(kHostKeyF11) != 0) {
    resetKeyPressed(EmuStateResetHeld);
    return MainLoopTurn::Continue;
  }
  if (isHostKeyDown(kHostKeyF12) != 0) {
    if (g_bAutorun != 0) return MainLoopTurn::Quit;
    screenCaptureGrab();
    emuSetState(EmuStateMenu);
    return MainLoopTurn::Continue;
  }
  if (isHostKeyDown(kHostKeyPause) != 0) {
    screenCaptureGrab();
    std::string reason;
    if (!screenshotSave(nullptr, true, &reason)) showScreenshotFailure(reason);
  }
  const uint32_t result = machineRunFrame();
  if (result != kCpuResultNormal) {
    writeCrashLog(kCrashLogName, result);
    resetAfterCpuFailure();
  }
  return MainLoopTurn::Continue;
}

void turnResetHeld() {
  inputPollKeyboard();
  if (isHostKeyDown(kHostKeyF11) != 0) return;
  emuSetState(g_emuState == EmuStateResetHeld ? EmuStateRunning : EmuStateDebugRun);
}

bool atBreakpoint(uint32_t pc) {
  for (int32_t i = 0; i < g_breakpointCount && i < kMaxBreakpoints; i += 1) {
    if (g_breakpoints[i] == (pc & 0xFFFFFF)) return true;
  }
  return false;
}

void turnDebugRun() {
  const int32_t cycles = schedNextEvent();
  if (cycles == kSchedFrameDone) return;
  if (cycles == 0) {
    cpuFlushInterrupts();
    if (g_nextEventId >= 0 && g_nextEventId < 8 && g_breakOnIrq[g_nextEventId] != 0) {
      emuSetState(EmuStateMenu);
      return;
    }
  }
  if (cpuExecute(4) != kCpuResultNormal) {
    resetAfterCpuFailure();
    return;
  }
  mfpUpdateTimers(g_cpu.Odometer);
  if (isHostKeyDown(kHostKeyF12) != 0 || g_cpu.PC == g_runToAddress) {
    screenCaptureGrab();
    emuSetState(EmuStateMenu);
  } else if (isHostKeyDown(kHostKeyF11) != 0) {
    resetKeyPressed(EmuStateDebugResetHeld);
  } else if (g_runToCycles > 0 && g_cpu.Odometer >= g_runToCycles) {
    g_runToCycles = -1;
    emuSetState(EmuStateMenu);
  } else if (atBreakpoint(g_cpu.PC)) {
    emuSetState(EmuStateMenu);
  }
}

}  // namespace

bool emuMachineCanRun() { return g_bTosLoaded != 0 && !g_bMachineStopped; }

void emuSetState(int32_t state) {
  if (state == g_emuState) return;
  const int32_t old = g_emuState;
  if (isRunningState(state) && !emuMachineCanRun()) {
    pfMessageBox(g_hwndMain, g_bTosLoaded == 0 ? kNoTosText : cpuStoppedMessage().c_str(), kCantRunCaption,
                 kPfMessageOk | kPfMessageIconExclamation);
    state = EmuStateMenu;
    if (old == EmuStateMenu) {
      g_lastEnteredState = EmuStateNone;  // the page that asked to run was closed: show it again
      return;
    }
  }
  if (isRunningState(state)) {
    soundRestart();
    inputAcquire();
  } else if (old == EmuStateRunning || old == EmuStateDebugRun) {
    soundStop();
    inputUnacquire();
  }
  g_emuState = state;
  g_lastEnteredState = EmuStateNone;
}

MainLoopTurn mainLoopTurn() {
  if (pumpMessages()) return MainLoopTurn::Quit;
  switch (g_emuState) {
    case EmuStateMenu:
      turnMenu();
      break;
    case EmuStateRunning:
      return turnRunning();
    case EmuStateResetHeld:
    case EmuStateDebugResetHeld:
      turnResetHeld();
      break;
    case EmuStateDebugRun:
      turnDebugRun();
      break;
    default:
      break;  // no work: the turn only served the messages
  }
  return MainLoopTurn::Continue;
}

void mainLoopRun() {
  while (mainLoopTurn() == MainLoopTurn::Continue) {
  }
}
