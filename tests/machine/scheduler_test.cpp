// Event scheduler: answers, the fixed source order and ties, the interrupt-posting rules, line
// ends and the frame end's rebase.
#include "floppy/fdc.h"
#include "frontend/frontend.h"
#include "host/host.h"
#include "snapshot/snapshot.h"
#include "sound/sound_mix.h"
#include "keyboard/acia.h"
#include "keyboard/hd6301.h"
#include "machine_fixture.h"
#include "platform/headless.h"
#include "sound/drive_noise.h"
#include "video/shifter.h"

namespace {

// Each test puts the machine's globals at a chosen cycle of the frame, calls schedNextEvent and
// checks its answer. The answer is the number of cycles from g_cpu.Odometer to the next event, 0
// when an interrupt was just posted, negative when the event has already passed, or
// kSchedFrameDone at the frame's end. The call also does the work that is due, so g_nextEventId,
// the event times, the MFP registers and g_cpu.irq are checked with it, and a second call at the
// same cycle can answer differently. The tests that run code pass the answer to cpuExecute as the
// slice, then call mfpUpdateTimers before asking again.
class SchedulerTest : public MachineTest {
 protected:
  // Moves the keyboard and floppy events out of the way, so a test meets just the sources it sets
  // up. The defaults here are 50 Hz, closed borders and mask 3.
  void SetUp() override {
    MachineTest::SetUp();
    g_cpu.SR = 0x2300;  // supervisor, mask 3
    std::memset(g_cpu.irq, 0, sizeof g_cpu.irq);
    g_aciaEventTime = 100000000;  // the keyboard processor far away
    g_fdcPhase = kFdcPhaseNone;
    g_bDisplayEnable = 0;
    g_bTopBorderOpen = 0;
    g_bBottomBorderOpen = 0;
    g_shifterRegs[kShifterSync] = 2;  // 50 Hz
    videoResetLineWindows();
  }
  // g_cpu.irq[0] holds one bit for each pending level, and g_cpu.irq[level] holds the vector
  // number posted for it.
  static bool levelPending(int level) { return (g_cpu.irq[0] & (1 << level)) != 0; }
  static void clearCpuInterrupts() { std::memset(g_cpu.irq, 0, sizeof g_cpu.irq); }
  // Makes an MFP channel enabled, unmasked and pending.
  static void raiseChannel(int channel) {
    // Channels 8 to 15 use the A registers and 0 to 7 the B registers, two places further on.
    // Channel 13 gives bit 0x20 in the A set; channel 5 gives the same bit in the B set.
    const uint32_t bit = 1u << (channel & 7);
    const uint32_t offsetA = channel >= 8 ? 0 : 2;
    g_mfpRegs[kMfpIera + offsetA] |= bit;
    g_mfpRegs[kMfpImra + offsetA] |= bit;
    g_mfpRegs[kMfpIpra + offsetA] |= bit;
  }
  // Cycle 100000 lies far behind the first line ends but still inside the frame, so these two
  // sources cannot be the earliest in a test of the first lines.
  static void keepVblAndHblAway() {
    g_vblTime = 100000;
    g_hblTime = 100000;
  }
};

// Posting an interrupt moves its source's time on, the HBL by one line of 512 cycles and the VBL
// by a whole frame. That is why the second call at cycle 16 can look past the HBL to the VBL at 80
// and answer 64.
TEST_F(SchedulerTest, FreshFrameAnswersTheHblThenTheVbl) {
  EXPECT_EQ(schedNextEvent(), 16);
  EXPECT_EQ(g_nextEventId, SchedEventHbl);
  g_cpu.Odometer = 16;
  EXPECT_EQ(schedNextEvent(), 0);
  EXPECT_EQ(g_nextEventId, SchedEventHbl);
  EXPECT_TRUE(levelPending(2));
  EXPECT_EQ(g_cpu.irq[2], 24 + 2) << "autovector";
  EXPECT_EQ(g_hblTime, 16 + 512);
  EXPECT_EQ(schedNextEvent(), 64);
  EXPECT_EQ(g_nextEventId, SchedEventVbl);
  g_cpu.Odometer = 80;
  EXPECT_EQ(schedNextEvent(), 0);
  EXPECT_EQ(g_nextEventId, SchedEventVbl);
  EXPECT_TRUE(levelPending(4));
  EXPECT_EQ(g_vblTime, 80 + kFrameCycles);
}

// The exact distances are 15 and 3 cycles. Rounding up gives 16 and 4, so the slice does not end
// before the event is due.
TEST_F(SchedulerTest, AnswersRoundUpToFourCycles) {
  keepVblAndHblAway();
  g_cpu.Odometer = 401;  // line 0 ends at 416
  EXPECT_EQ(schedNextEvent(), 16);
  g_cpu.Odometer = 413;
  EXPECT_EQ(schedNextEvent(), 4);
}

TEST_F(SchedulerTest, TieKeepsTheSourceExaminedFirst) {
  keepVblAndHblAway();
  // Timer C due at exactly cycle 416, the end of line 0.
  MfpTimer& c = g_mfpTimers[kMfpTimerC];
  c.control = 1;
  c.counter = 32;
  // Timer time is kept in units of 1/9600 cycle, and one count at control 1 takes 125332 of them.
  // 32 counts are 4010624 units; starting with 17024 already elapsed leaves 3993600, which is
  // exactly 416 cycles.
  c.remainder = 125332 * 32 - 416 * 9600;
  ASSERT_EQ(mfpTimerNextEvent(kMfpTimerC, 0), 416);
  // Both sources are due at 416. The line end is examined first, and a later source replaces it
  // only by being strictly earlier.
  EXPECT_EQ(schedNextEvent(), 416);
  EXPECT_EQ(g_nextEventId, SchedEventLineEndOrTimerB);
  g_lineWindows[0].end = 500;  // the line end later: Timer C alone
  EXPECT_EQ(schedNextEvent(), 416);
  EXPECT_EQ(g_nextEventId, SchedEventTimerC);
}

// At cycle 100 the HBL of 16 and the VBL of 80 are overdue along with the three raised timers, so
// five calls are needed to post them all. Timer B comes before Timer A although its channel number
// is lower: the order of examination decides, not the MFP priority.
TEST_F(SchedulerTest, SourceOrderDecidesWhichInterruptIsPosted) {
  // Several sources due at once: one post per call, in the fixed order.
  g_cpu.Odometer = 100;
  // With automatic end-of-interrupt a posted channel leaves no in-service bit, which would
  // otherwise hold back Timer C after Timer A.
  g_mfpRegs[kMfpVr] = 0x40;  // automatic end-of-interrupt
  raiseChannel(8);   // Timer B
  raiseChannel(13);  // Timer A
  raiseChannel(5);   // Timer C
  struct Expected {
    int32_t eventId;
    int32_t level;
  };
  const Expected order[] = {{SchedEventLineEndOrTimerB, 6}, {SchedEventTimerA, 6}, {SchedEventTimerC, 6},
                            {SchedEventVbl, 4},             {SchedEventHbl, 2}};
  for (const Expected& e : order) {
    EXPECT_EQ(schedNextEvent(), 0);
    EXPECT_EQ(g_nextEventId, e.eventId);
    EXPECT_TRUE(levelPending(e.level));
    // Clearing the CPU's side after each call makes the next levelPending check prove a new post,
    // since three of the posts share level 6.
    clearCpuInterrupts();
  }
  EXPECT_EQ(g_mfpRegs[kMfpIpra], 0);
  EXPECT_EQ(g_mfpRegs[kMfpIprb], 0);
  EXPECT_EQ(schedNextEvent(), 416 - 100);
}

// A channel is posted only if neither it nor a higher channel is in service. The CPU mask holds
// back the timers, which stay pending in the MFP, but not the ACIA and floppy channels: those are
// handed to the CPU even behind mask 6 or 7.
TEST_F(SchedulerTest, InServiceChannelsAndCpuMaskGatePosting) {
  keepVblAndHblAway();
  struct Case {
    const char* what;
    uint16_t sr;
    uint8_t isra;
    uint8_t isrb;
    int channel;
    bool posted;
  };
  // The in-service values are channel bits: 0x01 in ISRA is channel 8 (Timer B), 0x20 is 13 (Timer
  // A), 0x40 in ISRB is 6 (ACIA) and 0x80 is 7 (floppy). So Timer B, channel 8, may interrupt the
  // ACIA handler, while Timer C, channel 5, may not.
  const Case cases[] = {
      {"Timer A while Timer B in service", 0x2500, 0x01, 0x00, 13, true},
      {"Timer C while the ACIA is in service", 0x2500, 0x00, 0x40, 5, false},
      {"Timer B while the ACIA is in service", 0x2500, 0x00, 0x40, 8, true},
      {"Timer B while Timer B in service", 0x2500, 0x01, 0x00, 8, false},
      {"Timer C while Timer A in service", 0x2500, 0x20, 0x00, 5, false},
      {"Timer C with the CPU mask at 6", 0x2600, 0x00, 0x00, 5, false},
      {"ACIA with the CPU mask at 6", 0x2600, 0x00, 0x00, 6, true},
      {"floppy with the CPU mask at 7", 0x2700, 0x00, 0x00, 7, true},
      {"ACIA while the floppy is in service", 0x2300, 0x00, 0x80, 6, false},
  };
  for (const Case& c : cases) {
    // raiseChannel only sets bits, so without this wipe a channel refused in one row would still
    // be pending in the next.
    std::memset(g_mfpRegs, 0, sizeof g_mfpRegs);
    g_mfpRegs[kMfpVr] = 0x48;  // software end-of-interrupt, vector base 0x40
    g_mfpRegs[kMfpIsra] = c.isra;
    g_mfpRegs[kMfpIsrb] = c.isrb;
    clearCpuInterrupts();
    g_cpu.SR = c.sr;
    raiseChannel(c.channel);
    const int32_t answer = schedNextEvent();
    EXPECT_EQ(levelPending(6), c.posted) << c.what;
    const uint8_t bit = static_cast<uint8_t>(1u << (c.channel & 7));
    const uint8_t pending = g_mfpRegs[c.channel >= 8 ? kMfpIpra : kMfpIprb] & bit;
    const uint8_t inService = g_mfpRegs[c.channel >= 8 ? kMfpIsra : kMfpIsrb] & bit;
    if (c.posted) {
      EXPECT_EQ(answer, 0) << c.what;
      // The vector is the base from the vector register with the channel in its low bits: Timer A,
      // channel 13, gives 0x4D. Posting moves the channel's bit from pending to in service.
      EXPECT_EQ(g_cpu.irq[6], 0x40 | c.channel) << c.what;
      EXPECT_EQ(pending, 0) << c.what;
      EXPECT_NE(inService, 0) << c.what;
    } else {
      EXPECT_NE(pending, 0) << c.what << ": stays pending";
    }
  }
}

TEST_F(SchedulerTest, LateLineEndAnswersANegativeMultipleOfFour) {
  keepVblAndHblAway();
  g_cpu.Odometer = 416 + 8;
  EXPECT_EQ(schedNextEvent(), -8);
  EXPECT_EQ(g_nextEventId, SchedEventLineEndOrTimerB);
  EXPECT_EQ(g_displayLine, 1);
  EXPECT_EQ(g_lineStartTime, 512);
  EXPECT_EQ(schedNextEvent(), 512 + 416 + g_lineJitter[(330 - 1) % 33] - 424) << "the next line's end";
}

// Timer B counts line ends here. With a data value of 1 every counted line end underflows it and
// sets its pending bit, which the loop tallies and clears.
TEST_F(SchedulerTest, DisplayEnableAndTimerBLineCount) {
  keepVblAndHblAway();
  // The channel is enabled but this test does not unmask it, so the underflow can be read from the
  // pending register.
  g_mfpRegs[kMfpIera] = kMfpChannelTimerB;
  mfpTimerWriteData(g_mfpTimers[kMfpTimerB], 1);
  g_mfpRegs[kMfpTbcr] = 8;
  mfpTimerWriteControl(g_mfpTimers[kMfpTimerB], 8, 0);
  int counted = 0;
  int enabledFrom = -1;
  int disabledFrom = -1;
  for (int line = 0; line < 300; ++line) {
    // Run to this line's end, whatever its jitter.
    g_cpu.Odometer = g_lineStartTime + 420;
    schedNextEvent();
    ASSERT_EQ(g_displayLine, line + 1);
    if (g_bDisplayEnable != 0 && enabledFrom < 0) enabledFrom = line;
    if (g_bDisplayEnable == 0 && enabledFrom >= 0 && disabledFrom < 0) disabledFrom = line;
    if (g_mfpRegs[kMfpIpra] & kMfpChannelTimerB) {
      ++counted;
      g_mfpRegs[kMfpIpra] = 0;
    }
  }
  EXPECT_EQ(enabledFrom, 63);
  EXPECT_EQ(disabledFrom, 263) << "the end of line 263 makes the line 264";
  EXPECT_EQ(counted, 263 - 63) << "line ends making the line 64 to 263 are counted";
}

TEST_F(SchedulerTest, SixtyHertzOpensTheTopBorderAndEnablesAtLine34) {
  keepVblAndHblAway();
  g_shifterRegs[kShifterSync] = 0;
  for (int line = 0; line < 36; ++line) {
    g_cpu.Odometer = g_lineStartTime + 420;
    schedNextEvent();
  }
  EXPECT_EQ(g_bTopBorderOpen, 1);
  EXPECT_EQ(g_bDisplayEnable, 1);
}

// With all lines done and both the VBL and HBL moved into the next frame, the frame end itself
// limits the slice. A frame is 160256 cycles, so 256 remain, and no event id goes with them.
TEST_F(SchedulerTest, NoLineEndPastTheLastLine) {
  g_vblTime = kFrameCycles + 80;
  g_hblTime = kFrameCycles + 16;
  g_displayLine = kFrameLines;
  g_lineStartTime = kFrameLines * 512;
  g_cpu.Odometer = 160000;
  EXPECT_EQ(schedNextEvent(), kFrameCycles - 160000);
  EXPECT_EQ(g_nextEventId, SchedEventNone);
  EXPECT_EQ(g_displayLine, kFrameLines);
}

// A VBL that falls due while level 4 is still pending is dropped, yet its time moves on by a
// frame. Freeing the level at cycle 200 therefore brings no late VBL.
TEST_F(SchedulerTest, RefusedVblIsLost) {
  g_cpu.irq[0] = 1 << 4;  // level 4 still pending
  g_hblTime = 100000;
  g_cpu.Odometer = 80;
  EXPECT_EQ(schedNextEvent(), 416 - 80);
  EXPECT_EQ(g_vblTime, 80 + kFrameCycles);
  g_cpu.irq[0] = 0;
  g_cpu.Odometer = 200;
  schedNextEvent();
  EXPECT_FALSE(levelPending(4)) << "no second VBL in this frame";
}

// A timer whose channel is disabled would only cut the slices short, so its underflows are left
// out of the answer. Two counts of 125332 units take about 26.1 cycles, which rounds up to 28.
TEST_F(SchedulerTest, TimersThatCannotInterruptOfferNoEvents) {
  keepVblAndHblAway();
  MfpTimer& d = g_mfpTimers[kMfpTimerD];
  d.control = 1;  // the baud-rate clock: an underflow every 26 cycles
  d.counter = 2;
  d.data = 2;
  g_mfpRegs[kMfpIerb] = static_cast<uint8_t>(~kMfpChannelTimerD);
  EXPECT_EQ(schedNextEvent(), 416) << "the line end";
  g_mfpSkipQuietTimers = false;
  EXPECT_EQ(schedNextEvent(), 28) << "with the fast path off, every underflow";
  // The switch is a global, so it is put back before the enabled channel is tried with the fast
  // path on.
  g_mfpSkipQuietTimers = true;
  g_mfpRegs[kMfpIerb] = 0xFF;
  EXPECT_EQ(schedNextEvent(), 28) << "an enabled channel can interrupt";
  EXPECT_EQ(g_nextEventId, SchedEventTimerD);
}

// A timer interrupt that waits for the CPU's mask is posted right after the instruction that
// lowers the mask, however far away the next event is.
TEST_F(SchedulerTest, LoweringTheMaskEndsTheSliceForAWaitingTimer) {
  struct Row {
    const char* name;
    uint16_t opcode;  // with the immediate 0x2300
  };
  // The three opcodes share one immediate. ANDI gives the same result as the loads because 0x2700
  // & 0x2300 is 0x2300, so each row ends with mask 3.
  for (const Row& row : {Row{"MOVE to SR", 0x46FC}, Row{"STOP", 0x4E72}, Row{"ANDI to SR", 0x027C}}) {
    SCOPED_TRACE(row.name);
    keepVblAndHblAway();
    clearCpuInterrupts();
    g_cpu.Odometer = 0;
    g_displayLine = 0;
    g_lineStartTime = 0;
    // Drops any in-service bit the row before left for Timer C, which would block this row's post.
    g_mfpRegs[kMfpIsrb] = 0;
    uint16_t* code = reinterpret_cast<uint16_t*>(g_ramBase + 0x1000);
    code[0] = row.opcode;
    code[1] = 0x2300;
    // 198 NOPs of 4 cycles last 792 cycles, longer than the slice. If the mask change did not end
    // the slice, execution would run to 416 and the check for under 40 would fail.
    for (int i = 2; i < 200; ++i) code[i] = 0x4E71;  // NOP
    g_cpu.PC = 0x1000;
    g_cpu.SR = 0x2700;
    raiseChannel(5);  // Timer C pending, enabled and unmasked
    const int32_t slice = schedNextEvent();
    ASSERT_EQ(slice, 416) << "not posted behind mask 7";
    ASSERT_EQ(cpuExecute(slice), kCpuResultNormal);
    // The opcode and its immediate take four bytes, so 0x1004 shows that nothing after the
    // instruction has run.
    EXPECT_EQ(g_cpu.PC, 0x1004u);
    EXPECT_LT(g_cpu.Odometer, 40) << "the slice ended after the instruction";
    mfpUpdateTimers(g_cpu.Odometer);
    EXPECT_EQ(schedNextEvent(), 0);
    EXPECT_EQ(g_nextEventId, SchedEventTimerC);
    EXPECT_TRUE(levelPending(6));
  }
  // Nothing waits: the same instruction runs on in its slice.
  clearCpuInterrupts();
  g_cpu.Odometer = 0;
  g_mfpRegs[kMfpIprb] = 0;
  g_cpu.PC = 0x1000;
  g_cpu.SR = 0x2700;
  uint16_t* code = reinterpret_cast<uint16_t*>(g_ramBase + 0x1000);
  // The last row left ANDI in place. MOVE to SR is written back over the same NOPs, and with Timer
  // C no longer pending the slice runs its full length.
  code[0] = 0x46FC;
  ASSERT_EQ(schedNextEvent(), 416);
  cpuExecute(416);
  EXPECT_GE(g_cpu.Odometer, 416);
}

// An HBL pending in the CPU behind mask 3 ends no slice; the one that falls before the mask is
// lowered is lost as it would be at its own time.
TEST_F(SchedulerTest, HblWaitingInTheCpuEndsNoSlice) {
  g_vblTime = 100000;
  // The HBL bit is set by hand with its autovector 26. Level 2 being occupied, the HBL due at 16
  // would be refused, so stopping there would gain nothing and the line end is offered instead.
  g_cpu.irq[0] |= 1 << 2;
  g_cpu.irq[2] = 26;
  EXPECT_EQ(schedNextEvent(), 416) << "the line end, not the HBL at 16";
  // The scheduler notes the level that is waiting in the CPU, and execution stops once the mask
  // falls far enough to let it through.
  EXPECT_EQ(g_cpuMaskWakeLevel, 2u);
  g_schedSkipBlockedHbl = false;
  EXPECT_EQ(schedNextEvent(), 16);
  g_schedSkipBlockedHbl = true;

  // 60 NOPs, then MOVE #$2100,SR at cycle 240: the HBL of cycle 16 was refused and is lost.
  uint16_t* code = reinterpret_cast<uint16_t*>(g_ramBase + 0x1000);
  // 60 NOPs of 4 cycles put the MOVE at cycle 240. Its value 0x2100 keeps supervisor mode and
  // lowers the mask to 1, which admits level 2.
  for (int i = 0; i < 60; ++i) code[i] = 0x4E71;
  code[60] = 0x46FC;
  code[61] = 0x2100;
  for (int i = 62; i < 200; ++i) code[i] = 0x4E71;
  // Vector 26 is read from 26 * 4 = 0x68, high word first, giving 0x00002000.
  const uint16_t handler[2] = {0x0000, 0x2000};  // level 2 autovector at 0x68 -> 0x2000
  std::memcpy(g_ramBase + 0x68, handler, sizeof handler);
  reinterpret_cast<uint16_t*>(g_ramBase + 0x2000)[0] = 0x4E71;
  g_cpu.PC = 0x1000;
  g_cpu.a[7] = 0x8000;
  const int32_t slice = schedNextEvent();
  ASSERT_EQ(slice, 416);
  ASSERT_EQ(cpuExecute(slice), kCpuResultNormal);
  EXPECT_LT(g_cpu.Odometer, 416) << "the slice ended after the mask fell";
  EXPECT_EQ(g_cpu.irq[0] & (1 << 2), 0) << "the waiting HBL was taken";
  // The HBL of cycle 16 was due while level 2 was still occupied, but by the next scheduler call
  // the level is free. The cycle at which the mask fell tells the two apart; without it that HBL
  // would be posted a second time.
  EXPECT_EQ(g_cpuMaskFellAt, 240);
  mfpUpdateTimers(g_cpu.Odometer);
  EXPECT_NE(schedNextEvent(), 0) << "nothing posted";
  EXPECT_EQ(g_hblTime, 16 + 512) << "the HBL of cycle 16 is lost";
  EXPECT_EQ(g_cpu.irq[0] & (1 << 2), 0);
}

// One call at cycle 200 completes the command: the status and DMA address are published, the next
// address becomes -1, the active-low GPIP line falls and the motor-off phase begins. Because the
// channel is disabled nothing is posted, and the call goes on to answer the line end.
TEST_F(SchedulerTest, FloppyCompletionAndMotorOff) {
  keepVblAndHblAway();
  g_mfpRegs[kMfpGpip] = 0xFF;
  g_mfpRegs[kMfpIerb] = 0;  // floppy channel disabled
  g_fdcPhase = kFdcPhaseCompletion;
  g_fdcEventTime = 200;
  g_fdcCompletionStatus = 0x80;
  g_bFdcMotorOn = 1;
  g_dmaNextAddress = 0x12344;
  g_cpu.Odometer = 100;
  EXPECT_EQ(schedNextEvent(), 100);
  EXPECT_EQ(g_nextEventId, SchedEventFdc);
  g_cpu.Odometer = 200;
  EXPECT_EQ(schedNextEvent(), 216);  // the line end at 416
  EXPECT_EQ(g_fdcStatus, 0x80u);
  EXPECT_EQ(g_dmaAddress, 0x12344u);
  EXPECT_EQ(g_dmaNextAddress, -1);
  EXPECT_EQ(g_mfpRegs[kMfpGpip] & kMfpGpipFdc, 0) << "interrupt line asserted";
  EXPECT_EQ(g_mfpRegs[kMfpIprb] & kMfpChannelFdc, 0) << "disabled: no pending bit";
  EXPECT_EQ(g_fdcPhase, kFdcPhaseMotorOff);
  EXPECT_EQ(g_fdcEventTime, 200 + kFdcMotorOffDelay);
  // The motor-off event at 300 is handled at 304, and its own time still counts in the answer: 300
  // - 304 is -4, earlier than the line end at 416.
  g_fdcEventTime = 300;  // bring the motor-off event into this frame
  g_driveNoiseCurrent = nullptr;
  g_cpu.Odometer = 304;
  EXPECT_EQ(schedNextEvent(), -4) << "the motor-off time just passed stays the earliest";
  EXPECT_EQ(g_fdcPhase, kFdcPhaseNone);
  EXPECT_EQ(g_bFdcMotorOn, 0);
  EXPECT_EQ(g_fdcStatus, 0u);
  EXPECT_EQ(g_driveNoiseCurrent, &g_driveSoundMotorStop);
}

TEST_F(SchedulerTest, FloppyCompletionPostsWhenEnabled) {
  keepVblAndHblAway();
  // The same completion with the channel enabled and unmasked goes through to the CPU within one
  // call. Channel 7 over base 0x40 gives vector 0x47.
  g_mfpRegs[kMfpIerb] = kMfpChannelFdc;
  g_mfpRegs[kMfpImrb] = kMfpChannelFdc;
  g_mfpRegs[kMfpVr] = 0x48;
  g_fdcPhase = kFdcPhaseCompletion;
  g_fdcEventTime = 200;
  g_cpu.Odometer = 200;
  EXPECT_EQ(schedNextEvent(), 0);
  EXPECT_EQ(g_nextEventId, SchedEventFdc);
  EXPECT_EQ(g_cpu.irq[6], 0x47);
  EXPECT_EQ(g_mfpRegs[kMfpIsrb], kMfpChannelFdc);
  EXPECT_EQ(g_mfpRegs[kMfpIprb] & kMfpChannelFdc, 0);
}

TEST_F(SchedulerTest, FrameEndRebasesEveryTime) {
  ikbdInit();
  g_videoBase = 0x078000;
  // RAM keeps its words in host byte order, so the byte at an even address is stored at the index
  // with bit 0 flipped.
  g_ramBase[0x078000 ^ 1] = 0x5A;
  g_cpu.Odometer = 160300;
  g_hblTime = 160272;
  // These times lie beyond the frame's 160256 cycles and stay positive after the rebase: 161000
  // becomes 744 and 170000 becomes 9744. g_hd6301Time runs in a finer unit, so a frame takes
  // 639326 off it.
  g_aciaEventTime = 161000;
  g_hd6301Time = 700000;
  g_fdcPhase = kFdcPhaseMotorOff;
  g_fdcEventTime = 170000;
  g_frameCounter = 340;
  g_displayLine = 312;
  g_bDisplayEnable = 1;
  EXPECT_EQ(schedNextEvent(), kSchedFrameDone);
  EXPECT_EQ(g_nextEventId, SchedEventNone);
  EXPECT_EQ(g_cpu.Odometer, 44);
  EXPECT_EQ(g_hblTime, 16);
  EXPECT_EQ(g_vblTime, 80);
  EXPECT_EQ(g_aciaEventTime, 161000 - kFrameCycles);
  EXPECT_EQ(g_hd6301Time, 700000 - 639326);
  EXPECT_EQ(g_fdcEventTime, 170000 - kFrameCycles);
  EXPECT_EQ(g_frameCounter, 341);
  EXPECT_EQ(g_displayLine, 0);
  // The new frame's first line takes its jitter from the counter before it is raised, entry 340 %
  // 33 = 10.
  EXPECT_EQ(g_lineStartTime, g_lineJitter[340 % 33]);
  EXPECT_EQ(g_bDisplayEnable, 0);
  EXPECT_EQ(g_videoCounter, 0x078000u);
  EXPECT_EQ(g_screenCopy[1], 0x5A) << "the copy keeps the host byte order";
  // The write regions follow the screen base and span 64 KB, from 0x078000 to 0x087FFF.
  EXPECT_EQ(g_writeWordRegions[0].low, 0x078000u);
  EXPECT_EQ(g_writeWordRegions[0].high, 0x087FFFu);
  EXPECT_EQ(g_writeByteRegions[0].low, 0x078000u);
  g_fdcPhase = kFdcPhaseNone;
  g_fdcEventTime = 5;
  g_cpu.Odometer = kFrameCycles;
  EXPECT_EQ(schedNextEvent(), kSchedFrameDone);
  EXPECT_EQ(g_fdcEventTime, 5) << "an idle controller's time is not rebased";
}

// The clock drops from 160300 to 44 at the frame end, but the timer must count 161300 cycles in
// total. That is 772 counts of 2005312 units with 379136 left over; 772 % 192 is 4, so the counter
// reads 188.
TEST_F(SchedulerTest, FrameEndKeepsTimersCounting) {
  ikbdInit();
  MfpTimer& c = g_mfpTimers[kMfpTimerC];
  mfpTimerWriteData(c, 192);
  mfpTimerWriteControl(c, 5, 0);  // the system timer: divide by 64, 192 -> 200 Hz
  g_cpu.Odometer = 160300;
  mfpUpdateTimers(g_cpu.Odometer);
  schedNextEvent();  // frame end
  g_cpu.Odometer += 1000;
  mfpUpdateTimers(g_cpu.Odometer);
  const int64_t units = static_cast<int64_t>(161300) * 9600;
  EXPECT_EQ(c.remainder, units % 2005312);
  EXPECT_EQ(c.counter, static_cast<int32_t>(192 - (units / 2005312) % 192));
}

// With no audio device soundInit still succeeds but g_bSoundReady stays 0, so the frame end has to
// sleep on the host clock. The test measures the time slept in total rather than frame by frame.
TEST_F(SchedulerTest, FrameEndWithoutSoundPacesByTheClock) {
  ikbdInit();
  soundShutdown();
  pfHeadlessReset();
  g_pfHeadless.audioOpenResult = kPfAudioNoDevice;
  PfWindow* window = pfWindowCreate("pacing", 800, 600);
  ASSERT_TRUE(soundInit(window));
  ASSERT_EQ(g_bSoundReady, 0);
  soundRestart();  // entering the running state
  g_b50Hz = 2;
  const uint32_t start = g_pfHeadless.clockMs;
  for (int32_t frame = 0; frame < 100; ++frame) {
    g_cpu.Odometer = kFrameCycles;
    ASSERT_EQ(schedNextEvent(), kSchedFrameDone);
  }
  // 100 frames of 882 samples at 44100 Hz: two seconds, within one frame.
  EXPECT_NEAR(static_cast<double>(g_pfHeadless.clockMs - start), 2000.0, 20.0);
  // Right Ctrl held lifts the pacing.
  g_keyState[kHostKeyRightControl] = 0x80;
  // Forgets the sleeps of the paced frames, so an empty list afterwards speaks for the frames with
  // the key held.
  g_pfHeadless.sleeps.clear();
  for (int32_t frame = 0; frame < 100; ++frame) {
    g_cpu.Odometer = kFrameCycles;
    ASSERT_EQ(schedNextEvent(), kSchedFrameDone);
  }
  EXPECT_TRUE(g_pfHeadless.sleeps.empty());
  g_keyState[kHostKeyRightControl] = 0;
  soundStop();
  soundShutdown();
  pfWindowDestroy(window);
}

// A paced frame mixes 44100 / 50 = 882 or 44100 / 60 = 735 samples. Recording forces 882 and
// outranks right Ctrl; full speed counts only in a window, and display pacing only in full screen
// with a vertical blank.
TEST_F(SchedulerTest, FrameEndSampleCountAndPacing) {
  ikbdInit();
  struct Case {
    const char* what;
    int32_t b50Hz;
    bool musicRecording;
    bool movieRecording;
    uint8_t fullscreen;
    int32_t fullSpeed;
    int32_t forceVblSync;
    bool rightControl;
    int32_t mixed;  // samples mixed, -1 when nothing is mixed
    bool noVBlank = false;  // full screen on a display without a vertical blank
  };
  // An unpaced frame mixes what the sound output reports played (0: nothing is mixed). The
  // 60 Hz rows tell it from the paced 735.
  constexpr int32_t kUnpaced = -2;
  const Case cases[] = {
      {"50 Hz", 2, false, false, 0, 0, 0, false, 882},
      {"60 Hz", 0, false, false, 0, 0, 0, false, 735},
      {"60 Hz while music records", 0, true, false, 0, 0, 0, false, 882},
      {"60 Hz while a movie records", 0, false, true, 0, 0, 0, false, 882},
      {"full speed in a window", 0, false, false, 0, 1, 0, false, kUnpaced},
      {"full speed in full screen has no effect", 0, false, false, 1, 1, 0, false, 735},
      {"display pacing in full screen", 0, false, false, 1, 0, 1, false, kUnpaced},
      {"display pacing on a display without a vertical blank: paced", 0, false, false, 1, 0, 1, false, 735, true},
      {"display pacing in a window has no effect", 0, false, false, 0, 0, 1, false, 735},
      {"right Ctrl", 0, false, false, 0, 0, 0, true, kUnpaced},
      {"right Ctrl while music records", 0, true, false, 0, 0, 0, true, 882},
  };
  // A recorder that takes no frames (as after a failure) counts as recording.
  static MusicRecorder recorder = {};
  recorder.state = MusicFailed;
  PfWindow* window = pfWindowCreate("pacing", 800, 600);
  for (const Case& c : cases) {
    // A full-screen device over the headless display, which has a vertical blank unless the
    // row takes it away.
    bFullscreen = c.fullscreen;
    if (c.fullscreen != 0) {
      PfAdapterDescription adapter = {};
      adapter.desktop = {1024, 768, 60, kPfFormatR5G6B5};
      adapter.modes[adapter.modeCount++] = {800, 600, 60, kPfFormatR5G6B5};
      adapter.halWindowedFormats = adapter.halFullscreenFormats = pfFormatBit(kPfFormatR5G6B5);
      g_pfHeadless.adapters = {adapter};
      g_pfHeadless.noVBlank = c.noVBlank;
      ASSERT_TRUE(d3dInit(window)) << c.what;
    }
    g_b50Hz = c.b50Hz;
    g_shifterRegs[kShifterSync] = static_cast<uint8_t>(c.b50Hz);  // a rendered frame settles the rate from it
    g_musicRecorder = c.musicRecording ? &recorder : nullptr;
    g_movieRecorder.bRecording = c.movieRecording;
    bFullscreen = c.fullscreen;
    FullSpeed = c.fullSpeed;
    ForceVBLSync = c.forceVblSync;
    g_keyState[kHostKeyRightControl] = c.rightControl ? 0x80 : 0;
    // -1 is no possible sample count, so it survives only when the frame end mixes nothing.
    g_soundSampleCount = -1;
    int32_t expected = c.mixed;
    if (expected == kUnpaced) {
      // The count is read just before the frame end. Outside 1 to 4096 nothing is expected to be
      // mixed, so the -1 must remain.
      const int32_t played = soundSamplesPlayed();
      ASSERT_NE(played, 735) << "the unpaced rows must differ from the paced count";
      expected = played > 0 && played <= 4096 ? played : -1;
    }
    g_cpu.Odometer = kFrameCycles;
    EXPECT_EQ(schedNextEvent(), kSchedFrameDone) << c.what;
    EXPECT_EQ(g_soundSampleCount, expected) << c.what;
    d3dShutdown();
  }
  pfWindowDestroy(window);
  // These globals outlive the test, so they are put back to the values other tests start from.
  g_pfHeadless.noVBlank = false;
  g_shifterRegs[kShifterSync] = 2;
  g_musicRecorder = nullptr;
  g_movieRecorder.bRecording = false;
  bFullscreen = 0;
  FullSpeed = 0;
  ForceVBLSync = 0;
  g_keyState[kHostKeyRightControl] = 0;
  g_b50Hz = 2;
}

}  // namespace
