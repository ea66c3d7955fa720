// The event scheduler: between CPU slices it fires the events due at the present cycle, posts
// at most one CPU interrupt, and answers how long the CPU may run; at cycle 160256 it runs the
// frame end, which turns the frame into picture and sound and starts the next frame.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>

#include "machine/machine.h"
#include "machine/mfp.h"
#include "floppy/fdc.h"
#include "floppy/pasti.h"
#include "frontend/frontend.h"
#include "host/host.h"
#include "keyboard/acia.h"
#include "keyboard/hd6301.h"
#include "keyboard/hd6301_idle.h"
#include "keyboard/ikbd_input.h"
#include "snapshot/snapshot.h"
#include "sound/dma_sound.h"
#include "sound/drive_noise.h"
#include "sound/sound_mix.h"
#include "sound/ym_page.h"
#include "video/renderer.h"
#include "video/shifter.h"
#include "video/video_tables.h"

int32_t g_nextEventId = SchedEventNone;
int32_t g_vblTime = kVblCycle;
int32_t g_hblTime = kHblFirstCycle;
int32_t g_frameCounter = 330;
int32_t g_displayLine = 0;
int32_t g_lineStartTime = 0;
int32_t g_schedReserved = 0;
bool g_schedSkipBlockedHbl = true;

namespace {
// The last slice ran with an HBL pending in the CPU behind its mask and the next one left out.
bool s_hblWaitedInCpu = false;
}  // namespace

// Line ends fall 0 or 4 cycles late in a pattern that repeats every 33 lines.
const int32_t g_lineJitter[33] = {0, 0, 0, 0, 4, 0, 4, 0, 0, 4, 0, 4, 0, 4, 0, 0, 4,
                                  0, 4, 0, 4, 0, 0, 4, 0, 4, 0, 4, 0, 0, 4, 0, 4};

uint8_t g_movieFrameBuffer[kMovieFrameBytes];

namespace {

constexpr int32_t kSamplesPer50HzFrame = 882;
constexpr int32_t kSamplesPer60HzFrame = 735;
constexpr int32_t kMaxSamplesPerFrame = 4096;
constexpr double kHd6301CpuCyclesPerCycle = 8.021247;
constexpr int32_t kMfpLevel = 6;
constexpr int32_t kVblLevel = 4;
constexpr int32_t kHblLevel = 2;

// Channel number of each timer A-D and its event source.
constexpr int32_t kTimerChannel[4] = {13, 8, 5, 4};
constexpr int32_t kTimerEvent[4] = {SchedEventTimerA, SchedEventLineEndOrTimerB, SchedEventTimerC,
                                    SchedEventTimerD};

// State of one scheduler call.
struct SchedCall {
  int32_t now;             // the Odometer
  int32_t best;            // earliest event time found so far
  int32_t inServiceLevel;  // highest in-service channel + 1, 0 when none
  bool driveAHoldsStx;     // the outside floppy library runs the floppy path
};

int32_t schedInServiceLevel() {
  const uint32_t inService = (static_cast<uint32_t>(g_mfpRegs[kMfpIsra]) << 8) | g_mfpRegs[kMfpIsrb];
  return inService == 0 ? 0 : static_cast<int32_t>(std::bit_width(inService));
}

bool schedCpuMaskBelow6() { return ((g_cpu.SR >> 8) & 7) < 6; }

[[gnu::always_inline]] inline void schedCandidate(SchedCall& call, int32_t time, int32_t eventId) {
  if (time < call.best) {
    call.best = time;
    g_nextEventId = eventId;
  }
}

bool schedPostMfpChannel(int32_t channel) {
  return cpuRequestInterrupt(kMfpLevel, (g_mfpRegs[kMfpVr] & 0xF0) | channel) == kCpuIrqPosted;
}

bool schedChannelReadyB(uint8_t bit) {
  return (g_mfpRegs[kMfpIerb] & g_mfpRegs[kMfpImrb] & g_mfpRegs[kMfpIprb] & bit) != 0;
}

// Posting channel 6 or 7 (GPIP lines): pending cleared, in service with software end-of-interrupt.
bool schedPostLineChannel(int32_t channel, uint8_t bit) {
  if (!schedPostMfpChannel(channel)) return false;
  g_mfpRegs[kMfpIprb] &= static_cast<uint8_t>(~bit);
  if ((g_mfpRegs[kMfpVr] & 0x08) != 0) g_mfpRegs[kMfpIsrb] |= bit;
  g_nextEventId = channel == 7 ? SchedEventFdc : SchedEventAcia;
  return true;
}

// An interrupt edge of channel 7 outside the pending register (floppy completion, the outside
// floppy library): posted at once when enabled and unmasked, else left pending.
bool schedRaiseFdcEdge(const SchedCall& call) {
  if ((g_mfpRegs[kMfpIerb] & kMfpChannelFdc) == 0) return false;
  if ((g_mfpRegs[kMfpImrb] & kMfpChannelFdc) != 0 && call.inServiceLevel <= 7 && schedPostMfpChannel(7)) {
    if ((g_mfpRegs[kMfpVr] & 0x08) != 0) g_mfpRegs[kMfpIsrb] |= kMfpChannelFdc;
    g_nextEventId = SchedEventFdc;
    return true;
  }
  g_mfpRegs[kMfpIprb] |= kMfpChannelFdc;
  return false;
}

// Timer A-D: post its channel when due, else offer its next underflow.
[[gnu::always_inline]] inline bool schedTimer(SchedCall& call, int timerIndex) {
  const MfpTimer& timer = g_mfpTimers[timerIndex];
  if ((g_mfpRegs[timer.pendingReg] & timer.mask) != 0) {
    const uint32_t maskReg = timer.enableReg == kMfpIera ? kMfpImra : kMfpImrb;
    const int32_t channel = kTimerChannel[timerIndex];
    const bool ready = (g_mfpRegs[timer.enableReg] & g_mfpRegs[maskReg] & timer.mask) != 0;
    if (ready && call.inServiceLevel <= channel && schedCpuMaskBelow6() && schedPostMfpChannel(channel)) {
      mfpAcknowledgeTimer(timerIndex);
      g_nextEventId = kTimerEvent[timerIndex];
      return true;
    }
  }
  const bool canInterrupt = (g_mfpRegs[timer.enableReg] & timer.mask) != 0;
  if ((timer.control & 7) != 0 && (canInterrupt || !g_mfpSkipQuietTimers)) {
    schedCandidate(call, mfpTimerNextEvent(timerIndex, call.now), kTimerEvent[timerIndex]);
  }
  return false;
}

// A timer interrupt pending, enabled and unmasked in the MFP, not behind a channel in service,
// that waits only for the CPU's mask to fall below 6: the CPU ends its slice when it lowers the
// mask, so that the interrupt is posted right after that instruction.
uint32_t schedMaskWakeLevel(const SchedCall& call) {
  if (schedCpuMaskBelow6()) return 0;
  for (int timerIndex = 0; timerIndex < 4; ++timerIndex) {
    const MfpTimer& timer = g_mfpTimers[timerIndex];
    const uint32_t maskReg = timer.enableReg == kMfpIera ? kMfpImra : kMfpImrb;
    const bool ready = (g_mfpRegs[timer.pendingReg] & g_mfpRegs[timer.enableReg] & g_mfpRegs[maskReg] & timer.mask) != 0;
    if (ready && call.inServiceLevel <= kTimerChannel[timerIndex]) return 6;
  }
  return 0;
}

// The end of the displayed part of the current line. Answers true when an interrupt was posted.
bool schedLineEnd(SchedCall& call) {
  const int32_t line = g_displayLine;
  // The last line's end lies past the frame end, so lines 313 and later have no end to wait for.
  if (line < 0 || line >= kFrameLines) return false;
  const int32_t jitterIndex = ((g_frameCounter - line) % 33 + 33) % 33;
  const int32_t lineEnd = g_lineStartTime + g_lineWindows[line].end + g_lineJitter[jitterIndex];
  bool lineEnded = false;
  if (call.now >= lineEnd) {
    lineEnded = true;
    g_lineStartTime += kLineCycles;
    const bool sync60Hz = (g_shifterRegs[kShifterSync] & 2) == 0;
    if (line < kVideoFirstLine60Hz) g_bTopBorderOpen = sync60Hz ? 1 : 0;
    if ((line == kVideoFirstLine60Hz && g_bTopBorderOpen != 0) || line == kVideoFirstLine50Hz) g_bDisplayEnable = 1;
    g_displayLine = line + 1;
    if (g_displayLine == kVideoBottomLine60Hz && sync60Hz && g_bDisplayEnable != 0) {
      g_bDisplayEnable = 0;
      g_bBottomLine60Hz = 1;
    }
    if ((g_displayLine >= kVideoBottomLineOpen && g_bBottomBorderOpen != 0) ||
        (g_displayLine >= kVideoBottomLine50Hz && g_bBottomBorderOpen == 0)) {
      g_bDisplayEnable = 0;
    }
    if (call.driveAHoldsStx) {
      fdcPastiPoll();
      if (schedChannelReadyB(kMfpChannelFdc) && call.inServiceLevel <= 7) {
        g_bPastiIrqEdge = 0;
        if (schedPostLineChannel(7, kMfpChannelFdc)) return true;
      }
      if (g_bPastiIrqEdge != 0) {
        g_bPastiIrqEdge = 0;
        if (schedRaiseFdcEdge(call)) return true;
      }
    }
  }
  schedCandidate(call, lineEnd, SchedEventLineEndOrTimerB);
  // Timer B in event-count mode counts the ends of displayed lines.
  if ((g_mfpRegs[kMfpTbcr] & 0x08) != 0 && g_bDisplayEnable != 0 && lineEnded && g_displayLine > 34) {
    mfpTimerCountEvent(kMfpTimerB);
  }
  return false;
}

// The floppy controller's channel and its completion, next-sector and motor-off events.
bool schedFloppy(SchedCall& call) {
  if (schedChannelReadyB(kMfpChannelFdc) && call.inServiceLevel <= 7 && schedPostLineChannel(7, kMfpChannelFdc)) {
    return true;
  }
  if (g_fdcPhase == 0) return false;
  if (call.now >= g_fdcEventTime) {
    if (g_dmaNextAddress != -1) {
      g_dmaAddress = static_cast<uint32_t>(g_dmaNextAddress);
      g_dmaNextAddress = -1;
    }
    switch (g_fdcPhase) {
      case kFdcPhaseCompletion:
        g_fdcStatus = g_fdcCompletionStatus;
        g_fdcEventTime = call.now + kFdcMotorOffDelay;
        g_fdcPhase = kFdcPhaseMotorOff;
        g_mfpRegs[kMfpGpip] &= static_cast<uint8_t>(~kMfpGpipFdc);  // interrupt line asserted
        if (schedRaiseFdcEdge(call)) return true;
        break;
      case kFdcPhaseNextSector:
        fdcReadNextSector(g_fdcEventTime);
        break;
      case kFdcPhaseMotorOff:
        g_fdcPhase = kFdcPhaseNone;
        g_bFdcMotorOn = 0;
        g_fdcStatus = 0;
        g_driveNoiseCurrent = &g_driveSoundMotorStop;
        g_mfpRegs[kMfpIprb] &= static_cast<uint8_t>(~kMfpChannelFdc);
        break;
      default:
        break;
    }
  }
  schedCandidate(call, g_fdcEventTime, SchedEventFdc);
  return false;
}

// The keyboard processor's serial steps and the ACIA channel.
bool schedKeyboard(SchedCall& call) {
  if (call.now >= g_aciaEventTime) {
    g_aciaEventTime += static_cast<int32_t>(ikbdRun() * kHd6301CpuCyclesPerCycle);
  }
  if (schedChannelReadyB(kMfpChannelAcia) && call.inServiceLevel <= 6 && schedPostLineChannel(6, kMfpChannelAcia)) {
    return true;
  }
  schedCandidate(call, g_aciaEventTime, SchedEventAcia);
  return false;
}

// An HBL still pending in the CPU behind its mask: the next one will be refused and lost
// whenever it is looked at, as long as the mask stays up, so it need not end a slice. The CPU
// ends its slice when it lowers the mask below 2 (and takes the waiting one), and the
// scheduler then looks at the next HBL in time.
bool schedHblWaitsInCpu() {
  return g_schedSkipBlockedHbl && (g_cpu.irq[0] & (1 << kHblLevel)) != 0 && ((g_cpu.SR >> 8) & 7) >= kHblLevel;
}

// An HBL that fell while the last one still waited in the CPU, before the instruction that
// lowered the mask (or with the mask still up), was refused at its own time: it is lost.
bool schedHblWasLost(int32_t now) {
  if (!s_hblWaitedInCpu || now < g_hblTime) return false;
  return g_hblTime <= g_cpuMaskFellAt || (g_cpu.irq[0] & (1 << kHblLevel)) != 0;
}

// VBL and HBL: autovectored; a refused post loses the interrupt.
bool schedAutovector(SchedCall& call, int32_t& time, int32_t period, int32_t level, int32_t eventId, bool offerNext) {
  if (call.now >= time) {
    time += period;
    if (cpuRequestInterrupt(level, kCpuVectorAuto) == kCpuIrqPosted) {
      g_nextEventId = eventId;
      return true;
    }
    return false;
  }
  if (offerNext) schedCandidate(call, time, eventId);
  return false;
}

bool schedHbl(SchedCall& call, bool offerNext) {
  if (schedHblWasLost(call.now)) {
    g_hblTime += kLineCycles;
    return false;
  }
  return schedAutovector(call, g_hblTime, kLineCycles, kHblLevel, SchedEventHbl, offerNext);
}

// ---------------------------------------------------------------------------------------------
// Frame end
// ---------------------------------------------------------------------------------------------

// The section timers read the time-stamp counter, a slow instruction under a virtual machine:
// they run only while the profiling line is shown.
void frameProfileStart(ProfileTimer& timer) {
  if (bProfile != 0) profileTimerStart(timer);
}

void frameProfileStop(ProfileTimer& timer) {
  if (bProfile != 0) profileTimerStop(timer);
}

void frameEndPicture() {
  frameProfileStart(g_profileGraphics);
  videoCloseEventLog();
  int32_t pitch = 0;
  uint16_t* pixels = d3dLockFrameForWrite(&pitch);
  if (pixels != nullptr) {
    if (g_softwareMode == 2 && bUseTexture == 0) {
      if (g_bInterlaceOddFrame != 0) pixels += pitch / 2;  // one host line lower
      g_bInterlaceOddFrame = g_bInterlaceOddFrame != 0 ? 0 : 1;
    }
    shifterRenderFrame(pixels, g_screenCopy, pitch);
    if (bSoundDebug != 0) soundDrawScope(pixels, pitch, g_soundSampleCount);
    if (bProfile != 0) osdDrawAll(pixels, pitch / 2);
    d3dShowFrame();
  }
  frameProfileStop(g_profileGraphics);
  d3dPresent();
}

void frameEndSound() {
  ymQueueClose();
  const bool recording = g_musicRecorder != nullptr || g_movieRecorder.bRecording;
  int32_t samples = (g_b50Hz != 0 || recording) ? kSamplesPer50HzFrame : kSamplesPer60HzFrame;
  bool wait = true;
  const bool rightControl = (g_keyState[kHostKeyRightControl] & 0x80) != 0;
  // The display paces with "ForceVBLSync" only where it gives a vertical blank; without one (a
  // virtual display, a driver that refuses vertical sync) the sound output, or the clock without
  // it, keeps the machine's rate.
  const bool displayPaces = ForceVBLSync != 0 && bFullscreen != 0 && d3dHasVBlank();
  if (!recording && (displayPaces || (bFullscreen == 0 && FullSpeed != 0) || rightControl)) {
    samples = soundSamplesPlayed();
    wait = false;
  }
  dmaSoundEndFrame();
  frameProfileStop(g_profileFrame);
  if (samples > 0 && samples <= kMaxSamplesPerFrame) {
    frameProfileStart(g_profileSound);
    soundMixFrame(samples);
    if (g_musicRecorder != nullptr) musicRecordFrame(g_musicRecorder, g_soundOutput, samples);
    frameProfileStop(g_profileSound);
    soundWrite(g_soundOutput, static_cast<uint32_t>(samples) * 4, wait);
  }
  if (g_movieRecorder.bRecording) {
    if (movieWantsFrame()) {
      screenCaptureGrab();
      screenCaptureToRgb24(g_movieFrameBuffer);
    }
    movieAddFrame(g_movieFrameBuffer, kMovieFrameBytes, g_soundOutput, samples);
  }
}

void frameEndInputAndProfile() {
  frameProfileStart(g_profileFrame);
  inputPollJoystick();
  ikbdPollHostInput();
  if (bProfile != 0) {
    char text[96];
    const double total = g_profileFrame.averageMs;
    const double graphics = g_profileGraphics.averageMs;
    const double sound = g_profileSound.averageMs;
    std::snprintf(text, sizeof text, "T:%.02f C:%.02f G:%.02f S:%.02f", total, total - graphics - sound, graphics, sound);
    osdSetText(1, text);
  }
}

void frameEndRebase() {
  g_cpu.Odometer -= kFrameCycles;
  g_hd6301Time -= kHd6301FrameRebase;
  // While the STX library has drive A the built-in controller stands still, its event too.
  if (g_fdcPhase != 0 && !fdcDriveAHoldsStx()) g_fdcEventTime -= kFrameCycles;
  g_aciaEventTime -= kFrameCycles;
  g_hblTime -= kFrameCycles;
  // The timers' last-update times go down with the Odometer, so no timer time is lost or
  // counted twice however far the last slice ran past the frame end.
  mfpRebaseTimers();
  g_vblTime = kVblCycle;
  const int32_t oldFrameCounter = g_frameCounter;
  g_frameCounter += 1;
  g_videoCounter = g_videoBase;
  ymQueueRestart();
  g_bDisplayEnable = 0;
  g_bTopBorderOpen = 0;
  g_bBottomBorderOpen = 0;
  g_bBottomLine60Hz = 0;
  g_displayLine = 0;
  videoRestartEventLog();
  g_lineStartTime = g_lineJitter[((oldFrameCounter % 33) + 33) % 33];
  dmaSoundBeginFrame();
}

void frameEndScreenCopy() {
  // The copy may run past the top of RAM into the ROM area, which follows RAM in the block.
  const uint32_t start = g_videoCounter & 0x3FFFFF;
  std::memcpy(g_screenCopy, g_ramBase + start, kScreenCopySize);
  memoryAimScreenWindow(start);
  videoResetLineWindows();
}

void schedFrameEnd() {
  frameEndPicture();
  frameEndSound();
  frameEndInputAndProfile();
  frameEndRebase();
  frameEndScreenCopy();
}

}  // namespace

int32_t schedNextEvent() {
  g_nextEventId = SchedEventNone;
  SchedCall call{g_cpu.Odometer, kFrameCycles, 0, false};
  if (call.now >= kFrameCycles) {
    while (schedHblWasLost(call.now)) g_hblTime += kLineCycles;
    schedFrameEnd();
    return kSchedFrameDone;
  }
  call.inServiceLevel = schedInServiceLevel();
  call.driveAHoldsStx = fdcDriveAHoldsStx();
  if (schedLineEnd(call)) return 0;
  if (schedTimer(call, kMfpTimerB)) return 0;
  if (schedTimer(call, kMfpTimerA)) return 0;
  if (!call.driveAHoldsStx && schedFloppy(call)) return 0;
  if (schedKeyboard(call)) return 0;
  if (schedTimer(call, kMfpTimerC)) return 0;
  if (schedTimer(call, kMfpTimerD)) return 0;
  if (schedAutovector(call, g_vblTime, kFrameCycles, kVblLevel, SchedEventVbl, true)) return 0;
  const bool hblWaits = schedHblWaitsInCpu();
  if (schedHbl(call, !hblWaits)) return 0;
  s_hblWaitedInCpu = hblWaits;
  g_cpuMaskWakeLevel = std::max<uint32_t>(schedMaskWakeLevel(call), hblWaits ? kHblLevel : 0);
  g_cpuMaskFellAt = INT32_MIN;
  return (call.best - call.now + 3) & ~3;
}

void machineSetFastPaths(bool on) {
  g_mfpSkipQuietTimers = on;
  g_schedSkipBlockedHbl = on;
  g_rendererReuseFrames = on;
  g_hd6301IdleSkip = on;
}

void machineForgetFastPathState() {
  rendererForgetFrame();
  ikbdForgetIdle();
  s_hblWaitedInCpu = false;
  g_cpuMaskWakeLevel = 0;
  g_cpuMaskFellAt = INT32_MIN;
}

uint32_t machineRunFrame() {
  if (g_bMachineStopped) return kCpuResultHalted;
  int32_t cycles = schedNextEvent();
  while (cycles != kSchedFrameDone) {
    if (cycles != 0) {
      const uint32_t result = cpuExecute(cycles);
      if (result != kCpuResultNormal) return result;
    }
    mfpUpdateTimers(g_cpu.Odometer);
    cycles = schedNextEvent();
  }
  return kCpuResultNormal;
}
