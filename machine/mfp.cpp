// MFP 68901: register page, interrupt channels and timers.
#include "machine/mfp.h"

// At power-on no chip drives its interrupt line: the ACIAs' line (GPIP 4) and the floppy and
// hard disk line (GPIP 5) are pulled up and read 1 until a chip asserts them. The OS reads GPIP 5
// right after addressing the hard disk bus to find an ICD clock, which answers by pulling it low.
static_assert(kMfpGpip == 1);
uint8_t g_mfpRegs[256] = {0, kMfpGpipAcia | kMfpGpipFdc};

MfpTimer g_mfpTimers[4] = {
    {kMfpIera, kMfpIpra, kMfpIsra, kMfpChannelTimerA, 0, 0, 0, 0, 0, 0},
    {kMfpIera, kMfpIpra, kMfpIsra, kMfpChannelTimerB, 0, 0, 0, 0, 0, 0},
    {kMfpIerb, kMfpIprb, kMfpIsrb, kMfpChannelTimerC, 0, 0, 0, 0, 0, 0},
    {kMfpIerb, kMfpIprb, kMfpIsrb, kMfpChannelTimerD, 0, 0, 0, 0, 0, 0},
};

bool g_mfpSkipQuietTimers = true;

// Units per prescaler tick: one MFP clock (31333 units) times the divisor 4, 10, 16, 50, 64,
// 100, 200; index 0 does not count.
const int32_t g_mfpPrescale[8] = {0, 125332, 313330, 501328, 1566650, 2005312, 3133300, 6266600};

namespace {

int64_t mfpNow(uint32_t cycleTime) { return static_cast<int64_t>(static_cast<int32_t>(cycleTime)) * kMfpUnitsPerCycle; }

void mfpRaiseTimerPending(const MfpTimer& timer) {
  g_mfpRegs[timer.pendingReg] |= g_mfpRegs[timer.enableReg] & timer.mask;
}

int mfpTimerIndexOfData(uint32_t offset) { return static_cast<int>((offset - kMfpTadr) / 2); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reset
// ---------------------------------------------------------------------------------------------

// The interrupt and timer-control registers at their reset values; the other bytes of the page
// keep theirs.
void mfpResetRegisterImage() {
  g_mfpRegs[kMfpIera] = 0xFF;
  g_mfpRegs[kMfpIerb] = 0xFF;
  g_mfpRegs[kMfpIpra] = 0;
  g_mfpRegs[kMfpIprb] = 0;
  g_mfpRegs[kMfpIsra] = 0;
  g_mfpRegs[kMfpIsrb] = 0;
  g_mfpRegs[kMfpImra] = 0;
  g_mfpRegs[kMfpImrb] = 0;
  g_mfpRegs[kMfpTacr] = 0;
  g_mfpRegs[kMfpTbcr] = 0;
  g_mfpRegs[kMfpTcdcr] = 0;
  g_mfpRegs[kMfpVr] = 0x08;
}

void mfpReset() {
  for (MfpTimer& timer : g_mfpTimers) {
    timer.control = 0;
    timer.counter = 255;
    timer.data = 255;
    timer.last = 0;
    timer.remainder = 0;
    // hit zero keeps its value
  }
  mfpResetRegisterImage();
}

// ---------------------------------------------------------------------------------------------
// Register access
// ---------------------------------------------------------------------------------------------

uint32_t mfpReadByte(uint32_t address, const MemoryRegion*, uint32_t cycleTime) {
  const uint32_t offset = address & 0xFF;
  if (offset >= kMfpDecodedEnd) {
    cpuSignalBusError();
    return 0xFF;
  }
  switch (offset) {
    case kMfpGpip:  // GPIP (R/W): bit 7 always reads 1
      return g_mfpRegs[kMfpGpip] | 0x80;
    case kMfpTadr:  // TADR (R/W)
    case kMfpTbdr:  // TBDR (R/W)
    case kMfpTcdr:  // TCDR (R/W)
    case kMfpTddr: {  // TDDR (R/W): the counter as of the access
      MfpTimer& timer = g_mfpTimers[mfpTimerIndexOfData(offset)];
      mfpTimerUpdate(timer, mfpNow(cycleTime));
      return static_cast<uint32_t>(timer.counter) & 0xFF;
    }
    default:
      if ((offset & 1) != 0 && offset >= 0x03 && offset <= 0x2F) return g_mfpRegs[offset];
      return 0xFF;
  }
}

uint32_t mfpReadWord(uint32_t address, const MemoryRegion*, uint32_t cycleTime) {
  return 0xFF00 | (mfpReadByte(address + 1, nullptr, cycleTime) & 0xFF);
}

void mfpWriteByte(uint32_t address, uint32_t value, const MemoryRegion*, uint32_t cycleTime) {
  const uint32_t offset = address & 0xFF;
  if (offset >= kMfpDecodedEnd) {
    cpuSignalBusError();
    return;
  }
  const uint8_t v = static_cast<uint8_t>(value);
  const int64_t now = mfpNow(cycleTime);
  switch (offset) {
    case kMfpGpip:  // GPIP (R/W): the whole byte, lines driven by other chips included
    case kMfpAer:   // AER (R/W)
    case kMfpDdr:   // DDR (R/W)
    case kMfpImra:  // IMRA (R/W)
    case kMfpImrb:  // IMRB (R/W)
    case kMfpScr:   // SCR (R/W)
    case kMfpUcr:   // UCR (R/W)
    case kMfpRsr:   // RSR (R/W)
    case kMfpTsr:   // TSR (R/W)
    case kMfpUdr:   // UDR (R/W)
      g_mfpRegs[offset] = v;
      break;
    case kMfpIera:  // IERA (R/W): a disabled timer loses its pending bit
      mfpTimerWriteEnable(g_mfpTimers[kMfpTimerA], v, now);
      mfpTimerWriteEnable(g_mfpTimers[kMfpTimerB], v, now);
      g_mfpRegs[kMfpIera] = v;
      break;
    case kMfpIerb:  // IERB (R/W): channels 6 and 7 keep their pending bits
      mfpTimerWriteEnable(g_mfpTimers[kMfpTimerC], v, now);
      mfpTimerWriteEnable(g_mfpTimers[kMfpTimerD], v, now);
      g_mfpRegs[kMfpIerb] = v;
      break;
    case kMfpIpra:  // IPRA (R/W): writing 0 clears a bit, 1 leaves it
    case kMfpIprb:  // IPRB (R/W)
    case kMfpIsra:  // ISRA (R/W)
    case kMfpIsrb:  // ISRB (R/W)
      g_mfpRegs[offset] &= v;
      break;
    case kMfpVr:  // VR (R/W): automatic end-of-interrupt clears the in-service registers
      g_mfpRegs[kMfpVr] = v;
      if ((v & 0x08) == 0) {
        g_mfpRegs[kMfpIsra] = 0;
        g_mfpRegs[kMfpIsrb] = 0;
      }
      break;
    case kMfpTacr:  // TACR (R/W)
      g_mfpRegs[offset] = v;
      mfpTimerWriteControl(g_mfpTimers[kMfpTimerA], v, now);
      break;
    case kMfpTbcr:  // TBCR (R/W)
      g_mfpRegs[offset] = v;
      mfpTimerWriteControl(g_mfpTimers[kMfpTimerB], v, now);
      break;
    case kMfpTcdcr:  // TCDCR (R/W): Timer C bits 4-6, Timer D bits 0-2
      g_mfpRegs[offset] = v;
      mfpTimerWriteControl(g_mfpTimers[kMfpTimerC], (v >> 4) & 7, now);
      mfpTimerWriteControl(g_mfpTimers[kMfpTimerD], v & 7, now);
      break;
    case kMfpTadr:  // TADR (R/W)
    case kMfpTbdr:  // TBDR (R/W)
    case kMfpTcdr:  // TCDR (R/W)
    case kMfpTddr:  // TDDR (R/W)
    {
      // Reloads before the write take the old value: the timer is brought up to the write's
      // cycle first, so the result does not depend on when it was last updated.
      MfpTimer& timer = g_mfpTimers[mfpTimerIndexOfData(offset)];
      mfpTimerUpdate(timer, now);
      g_mfpRegs[offset] = v;
      mfpTimerWriteData(timer, v);
      break;
    }
    default:
      break;
  }
  // Any MFP write may bring an interrupt forward: the scheduler looks again after this instruction.
  cpuReleaseTimeslice();
}

void mfpWriteWord(uint32_t address, uint32_t value, const MemoryRegion*, uint32_t cycleTime) {
  mfpWriteByte(address + 1, value & 0xFF, nullptr, cycleTime);
}

// ---------------------------------------------------------------------------------------------
// Interrupt channels
// ---------------------------------------------------------------------------------------------

void mfpAcknowledgeTimer(int timerIndex) {
  const MfpTimer& timer = g_mfpTimers[timerIndex & 3];
  g_mfpRegs[timer.pendingReg] &= static_cast<uint8_t>(~timer.mask);
  if ((g_mfpRegs[kMfpVr] & 0x08) != 0) g_mfpRegs[timer.inServiceReg] |= static_cast<uint8_t>(timer.mask);
}

// ---------------------------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------------------------

void mfpTimerUpdate(MfpTimer& timer, int64_t now) {
  // The frame end lowers every last-update time with the Odometer (mfpRebaseTimers), so the
  // elapsed time is exact however far a slice ran past the frame. A time before the last update
  // (only possible from restored state) counts nothing.
  int64_t elapsed = now - timer.last;
  if (elapsed == 0) return;
  timer.last = now;
  timer.hitZero = 0;
  if (elapsed < 0) return;
  const uint32_t prescaler = timer.control & 7;
  if (prescaler == 0) return;  // stopped or event count: time passes uncounted
  const int64_t period = g_mfpPrescale[prescaler];
  const int64_t total = elapsed + timer.remainder;
  if (total < period) {  // the usual short slice: no prescaler tick
    timer.remainder = static_cast<int32_t>(total);
    return;
  }
  const int64_t ticks = total / period;
  timer.remainder = static_cast<int32_t>(total - ticks * period);
  int64_t counter = timer.counter - ticks;
  if (counter == 0) timer.hitZero = 1;
  if (counter > 0) {
    timer.counter = static_cast<int32_t>(counter);
    return;
  }
  // One or more underflows: reload as often as needed, set the pending bit once.
  const int64_t data = timer.data == 0 ? 256 : timer.data;
  counter += ((-counter) / data + 1) * data;
  timer.counter = static_cast<int32_t>(counter);
  mfpRaiseTimerPending(timer);
}

void mfpUpdateTimers(int32_t cycle) {
  const int64_t now = static_cast<int64_t>(cycle) * kMfpUnitsPerCycle;
  for (MfpTimer& timer : g_mfpTimers) mfpTimerUpdate(timer, now);
}

void mfpTimerWriteControl(MfpTimer& timer, uint32_t value, int64_t now) {
  const uint32_t newControl = value & 15;
  if (newControl == timer.control) return;
  if (newControl == 0) {
    const uint32_t hitBefore = timer.hitZero;
    mfpTimerUpdate(timer, now);
    // A timer stopped while its counter sits at zero reads as 0 (256) from then on.
    if (hitBefore != 0 || timer.hitZero != 0) {
      timer.hitZero = 0;
      timer.counter = 256;
    }
    timer.control = 0;
    return;
  }
  if (timer.control == 0) {
    timer.control = newControl;
    timer.last = now;
    return;
  }
  mfpTimerUpdate(timer, now);
  timer.control = newControl;
}

void mfpTimerWriteEnable(MfpTimer& timer, uint8_t newEnable, int64_t now) {
  mfpTimerUpdate(timer, now);
  const bool wasEnabled = (g_mfpRegs[timer.enableReg] & timer.mask) != 0;
  const bool nowEnabled = (newEnable & timer.mask) != 0;
  if (wasEnabled && !nowEnabled) g_mfpRegs[timer.pendingReg] &= static_cast<uint8_t>(~timer.mask);
}

void mfpTimerWriteData(MfpTimer& timer, uint32_t value) {
  uint32_t data = value & 0xFF;
  if (data == 0) data = 256;
  timer.data = data;
  if (timer.control == 0) {
    timer.counter = static_cast<int32_t>(data);
    timer.remainder = 0;
  }
}

void mfpTimerCountEvent(int timerIndex) {
  MfpTimer& timer = g_mfpTimers[timerIndex & 3];
  if ((timer.control & 8) == 0) return;
  timer.counter -= 1;
  if (timer.counter <= 0) {
    timer.counter = static_cast<int32_t>(timer.data == 0 ? 256 : timer.data);
    mfpRaiseTimerPending(timer);
  }
}

void mfpRebaseTimers() {
  for (MfpTimer& timer : g_mfpTimers) timer.last -= kMfpFrameUnits;
}
