// Machine reset (power-on and reset button) and the rest of the machine's answer to the 68000
// RESET instruction.
#include <cstring>

#include "machine/blitter.h"
#include "machine/machine.h"
#include "machine/mfp.h"
#include "machine/ste_joystick.h"
#include "floppy/pasti.h"
#include "keyboard/hd6301.h"
#include "keyboard/ikbd_mode.h"
#include "sound/dma_sound.h"
#include "sound/ym2149.h"
#include "sound/ym_page.h"
#include "video/renderer.h"
#include "video/shifter.h"

bool g_bMachineStopped = false;

bool machineReset(bool cold) {
  if (cold) std::memset(g_ramBase + 8, 0, kRamAreaSize - 8);  // the whole 4 MB area
  std::memcpy(g_ramBase, g_romBase, 8);                          // reset SSP and PC
  const int32_t cpuResult = cpuReset();
  ioResetRegisters();
  ymReset();
  dmaSoundReset();
  videoReset();
  mfpReset();
  blitterReset();
  fdcReset();
  machineForgetFastPathState();
  // A ROM whose reset vector leads nowhere would fail every frame and be reset again at once:
  // the machine stops instead until a reset succeeds.
  g_bMachineStopped = cpuResult != kCpuResetDone;
  return !g_bMachineStopped;
}

void ioResetRegisters() {
  mfpResetRegisterImage();

  g_videoBase = 0;
  g_videoCounter = 0;
  g_shifterRegs[kShifterResolution] = 0;
  g_shifterRegs[kShifterLineWidth] = 0;
  g_renderResolution = 0;

  g_ikbdMode.mouseEnabled = 1;
  steJoystickReset();

  g_ymRegisters[7] = 0xFF;
  g_ymRegisters[8] = 0;
  g_ymRegisters[9] = 0;
  g_ymRegisters[10] = 0;

  fdcReset();
}

void onCpuResetInstruction() {
  ioResetRegisters();
  ikbdReset();
}
