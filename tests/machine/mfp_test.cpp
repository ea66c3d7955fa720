// MFP 68901: register reads and writes, interrupt channel bits and the four timers.
#include <random>

#include "machine_fixture.h"

namespace {

constexpr uint32_t kMfp = 0xFFFA00;

// The cycle is the moment of the access. It matters for timer registers, whose counters are
// brought up to that time; other tests leave it at 0.
void writeMfp(uint32_t offset, uint32_t value, uint32_t cycle = 0) { mfpWriteByte(kMfp + offset, value, nullptr, cycle); }
uint32_t readMfp(uint32_t offset, uint32_t cycle = 0) { return mfpReadByte(kMfp + offset, nullptr, cycle) & 0xFF; }

class MfpRegisterTest : public MachineTest {};

// Registers and Timer C are set to other values first, so the checks prove that mfpReset writes
// them. Channels come out enabled but masked: IERA and IERB are 0xFF while IMRA is 0.
TEST_F(MfpRegisterTest, ResetValues) {
  g_mfpRegs[kMfpGpip] = 0x35;
  g_mfpRegs[kMfpImra] = 0xFF;
  g_mfpTimers[kMfpTimerC].control = 5;
  g_mfpTimers[kMfpTimerC].hitZero = 1;
  mfpReset();
  EXPECT_EQ(readMfp(kMfpIera), 0xFFu);
  EXPECT_EQ(readMfp(kMfpIerb), 0xFFu);
  EXPECT_EQ(readMfp(kMfpVr), 0x08u);
  EXPECT_EQ(readMfp(kMfpImra), 0u);
  EXPECT_EQ(g_mfpRegs[kMfpGpip], 0x35) << "GPIP keeps its lines";
  for (const MfpTimer& timer : g_mfpTimers) {
    EXPECT_EQ(timer.control, 0u);
    EXPECT_EQ(timer.counter, 255);
    EXPECT_EQ(timer.data, 255u);
    EXPECT_EQ(timer.last, 0);
    EXPECT_EQ(timer.remainder, 0);
  }
  EXPECT_EQ(g_mfpTimers[kMfpTimerC].hitZero, 1u) << "hit zero is left as it was";
}

TEST_F(MfpRegisterTest, ReadsByOffset) {
  g_mfpRegs[kMfpGpip] = 0x00;
  g_mfpRegs[kMfpAer] = 0x12;
  g_mfpRegs[kMfpUdr] = 0x34;
  // These two slots belong to no register. Values planted here must not show up in a read, which
  // has to give 0xFF instead of 0x56 or 0x78.
  g_mfpRegs[0x30] = 0x56;
  g_mfpRegs[0x02] = 0x78;
  struct Case {
    uint32_t offset;
    uint32_t expected;
  };
  const Case cases[] = {{kMfpGpip, 0x80}, {kMfpAer, 0x12}, {kMfpUdr, 0x34}, {0x31, 0xFF},
                        {0x30, 0xFF},     {0x02, 0xFF},    {0x00, 0xFF},    {0x3F, 0xFF}};
  for (const Case& c : cases) EXPECT_EQ(readMfp(c.offset), c.expected) << std::hex << c.offset;
  // The even address supplies 0xFF as the high byte and GPIP the low byte. Bit 7 of GPIP reads as
  // 1 whatever is stored: 0x00 gives 0x80 and 0x21 gives 0xA1.
  EXPECT_EQ(mfpReadWord(kMfp, nullptr, 0) & 0xFFFF, 0xFF80u);
  g_mfpRegs[kMfpGpip] = 0x21;
  EXPECT_EQ(mfpReadWord(kMfp, nullptr, 0) & 0xFFFF, 0xFFA1u);
}

// A write is ANDed with the register, so a 0 bit clears and a 1 bit leaves things alone: 0xF0 &
// 0xDF = 0xD0, and 0x21 & 0xFE = 0x20. Software can therefore clear one channel without disturbing
// the rest.
TEST_F(MfpRegisterTest, PendingAndInServiceWritesOnlyClear) {
  g_mfpRegs[kMfpIprb] = 0xF0;
  writeMfp(kMfpIprb, 0xDF);
  EXPECT_EQ(g_mfpRegs[kMfpIprb], 0xD0) << "only Timer C's pending bit is cleared";
  g_mfpRegs[kMfpIsra] = 0x21;
  writeMfp(kMfpIsra, 0xFF);
  EXPECT_EQ(g_mfpRegs[kMfpIsra], 0x21);
  writeMfp(kMfpIsra, 0xFE);
  EXPECT_EQ(g_mfpRegs[kMfpIsra], 0x20);
}

// Bit 3 of VR selects software end of interrupt. 0x48 has it set and keeps the in-service bits;
// 0x40 has it clear, and that write empties both in-service registers, since nothing would clear
// them later.
TEST_F(MfpRegisterTest, VectorRegisterEndOfInterruptMode) {
  g_mfpRegs[kMfpIsra] = 0x20;
  g_mfpRegs[kMfpIsrb] = 0x40;
  writeMfp(kMfpVr, 0x48);
  EXPECT_EQ(g_mfpRegs[kMfpIsra], 0x20);
  EXPECT_EQ(g_mfpRegs[kMfpIsrb], 0x40);
  writeMfp(kMfpVr, 0x40);
  EXPECT_EQ(g_mfpRegs[kMfpIsra], 0);
  EXPECT_EQ(g_mfpRegs[kMfpIsrb], 0);
  EXPECT_EQ(readMfp(kMfpVr), 0x40u);
}

// Clearing an enable bit drops a timer's pending bit, so a disabled timer cannot interrupt
// afterwards. The ACIA and FDC bits survive even with IERB at 0.
TEST_F(MfpRegisterTest, DisablingTimersDropsTheirPendingBitsOnly) {
  g_mfpRegs[kMfpIera] = 0xFF;
  g_mfpRegs[kMfpIerb] = 0xFF;
  g_mfpRegs[kMfpIpra] = kMfpChannelTimerB | kMfpChannelTimerA;
  g_mfpRegs[kMfpIprb] = kMfpChannelAcia | kMfpChannelFdc | kMfpChannelTimerD;
  writeMfp(kMfpIera, 0xFF & ~kMfpChannelTimerB);
  EXPECT_EQ(g_mfpRegs[kMfpIpra], kMfpChannelTimerA);
  writeMfp(kMfpIerb, 0x00);
  EXPECT_EQ(g_mfpRegs[kMfpIprb], kMfpChannelAcia | kMfpChannelFdc) << "channels 6 and 7 keep pending";
  EXPECT_EQ(g_mfpRegs[kMfpIerb], 0);
}

TEST_F(MfpRegisterTest, GpipWriteOverwritesInputLines) {
  g_mfpRegs[kMfpGpip] = 0x00;
  writeMfp(kMfpGpip, 0xFF);
  EXPECT_EQ(g_mfpRegs[kMfpGpip] & (kMfpGpipAcia | kMfpGpipFdc), kMfpGpipAcia | kMfpGpipFdc);
  EXPECT_EQ(readMfp(kMfpGpip), 0xFFu);
}

TEST_F(MfpRegisterTest, WordWritesAndBusError) {
  mfpWriteWord(kMfp + 0x40, 0x1234, nullptr, 0);
  EXPECT_TRUE(takeBusError());
  mfpWriteByte(kMfp + 0x41, 0x12, nullptr, 0);
  EXPECT_TRUE(takeBusError()) << "nothing answers past 0xFFFA3F";
  EXPECT_EQ(g_mfpRegs[0x41], 0);
  EXPECT_EQ(mfpReadByte(kMfp + 0x41, nullptr, 0), 0xFFu);
  EXPECT_TRUE(takeBusError());
  mfpWriteByte(kMfp + 0x31, 0x12, nullptr, 0);
  EXPECT_FALSE(takeBusError()) << "inside the MFP's select, no register: ignored";
  EXPECT_EQ(g_mfpRegs[0x31], 0);
  // The word starts at the even address before IMRA. Its high byte 0xAA has no register to go to
  // and is dropped without a bus error.
  mfpWriteWord(kMfp + kMfpImra - 1, 0xAA55, nullptr, 0);
  EXPECT_EQ(g_mfpRegs[kMfpImra], 0x55) << "the word's low byte goes to the odd register";
  EXPECT_FALSE(takeBusError());
}

// Timer C takes bits 6 to 4 and Timer D bits 2 to 0, so 0x71 gives 7 and 1. The register itself
// keeps the whole byte, which is why 0x88 reads back although both timers are stopped.
TEST_F(MfpRegisterTest, TimerCdControlSplitsTheByte) {
  writeMfp(kMfpTcdcr, 0x71);
  EXPECT_EQ(g_mfpTimers[kMfpTimerC].control, 7u);
  EXPECT_EQ(g_mfpTimers[kMfpTimerD].control, 1u);
  writeMfp(kMfpTcdcr, 0x88);
  EXPECT_EQ(g_mfpTimers[kMfpTimerC].control, 0u) << "bit 7 is ignored";
  EXPECT_EQ(g_mfpTimers[kMfpTimerD].control, 0u) << "bit 3 is ignored";
  EXPECT_EQ(readMfp(kMfpTcdcr), 0x88u);
}

TEST_F(MfpRegisterTest, TimerDataReadFollowsTheCounterAtTheReadsCycle) {
  writeMfp(kMfpTadr, 100);  // stopped: counter 100
  writeMfp(kMfpTacr, 1, 0);  // divide by 4: one tick per 125332 units, 13.055 cycles
  EXPECT_EQ(readMfp(kMfpTadr, 0), 100u);
  EXPECT_EQ(readMfp(kMfpTadr, 131), 90u);  // 131 x 9600 / 125332 = 10.03 ticks
  EXPECT_EQ(readMfp(kMfpTadr, 1306), 100u) << "100 ticks: reloaded from 100";
  // Written while the timer counts, 0 changes only the reload value; written again after the stop,
  // it sets the counter too. A data value of 0 stands for 256, whose low byte reads as 0.
  writeMfp(kMfpTadr, 0, 1306);
  writeMfp(kMfpTacr, 0, 1306);
  writeMfp(kMfpTadr, 0, 1306);
  EXPECT_EQ(g_mfpTimers[kMfpTimerA].counter, 256);
  EXPECT_EQ(readMfp(kMfpTadr, 2000), 0u) << "a stopped counter of 256 reads 0";
}

TEST_F(MfpRegisterTest, DataWriteToACountingTimerTakesEffectFromItsCycleOn) {
  writeMfp(kMfpTadr, 10);
  writeMfp(kMfpTacr, 1, 0);  // one tick per 13.055 cycles: the reload falls at 130.55
  // The write must first bring the timer up to cycle 200 and only then store 50. Storing first
  // would make the reload at tick 10 take 50, and the read would give 45 instead of 5.
  writeMfp(kMfpTadr, 50, 200);  // no update since cycle 0
  EXPECT_EQ(readMfp(kMfpTadr, 200), 5u) << "15 ticks: the reload before the write took 10";
  EXPECT_EQ(readMfp(kMfpTadr, 275), 49u) << "21 ticks: the next reload takes 50";
}

// With bit 3 of VR set, an acknowledge moves the channel from pending to in-service. With it
// clear, pending is cleared and no in-service bit is set.
TEST_F(MfpRegisterTest, AcknowledgeFollowsEndOfInterruptMode) {
  g_mfpRegs[kMfpIprb] = kMfpChannelTimerC;
  g_mfpRegs[kMfpVr] = 0x48;
  mfpAcknowledgeTimer(kMfpTimerC);
  EXPECT_EQ(g_mfpRegs[kMfpIprb], 0);
  EXPECT_EQ(g_mfpRegs[kMfpIsrb], kMfpChannelTimerC);
  g_mfpRegs[kMfpIpra] = kMfpChannelTimerA;
  g_mfpRegs[kMfpVr] = 0x40;
  mfpAcknowledgeTimer(kMfpTimerA);
  EXPECT_EQ(g_mfpRegs[kMfpIpra], 0);
  EXPECT_EQ(g_mfpRegs[kMfpIsra], 0);
}

class MfpTimerTest : public MachineTest {
 protected:
  static MfpTimer& timer(int index) { return g_mfpTimers[index]; }
  // Timer time is counted in fractions of a cycle, and 64 bits are needed because 400000 cycles
  // already exceed 32 bits in these units.
  static int64_t units(int64_t cycles) { return cycles * kMfpUnitsPerCycle; }
};

// 0x50 is 80 ticks of 125332 units, 10026560 in all, or 1044.4 cycles. The event is rounded down
// to 1044, while the timer keeps its own time in units and so loses no fraction.
TEST_F(MfpTimerTest, NextEventOfTimerD) {
  MfpTimer& d = timer(kMfpTimerD);
  mfpTimerWriteData(d, 0x50);
  mfpTimerWriteControl(d, 1, units(1000));
  EXPECT_EQ(mfpTimerNextEvent(kMfpTimerD, 1000), 1000 + 1044);
  mfpTimerUpdate(d, units(1000) + 10026560);  // exactly one period: reload with remainder 0
  EXPECT_EQ(d.counter, 0x50);
  EXPECT_EQ(d.remainder, 0);
  EXPECT_EQ(mfpTimerNextEvent(kMfpTimerD, 2044), 2044 + 1044);
}

// Control 7 makes a tick 6266600 units, about 652.8 cycles. At 400 cycles no tick has passed; by
// 700 one has, which takes the counter from 1 to 0, reloads it and sets pending.
TEST_F(MfpTimerTest, TimerAUnderflowSetsPendingWhenEnabled) {
  MfpTimer& a = timer(kMfpTimerA);
  g_mfpRegs[kMfpIera] = kMfpChannelTimerA;
  mfpTimerWriteData(a, 1);
  mfpTimerWriteControl(a, 7, 0);
  mfpTimerUpdate(a, units(400));
  EXPECT_EQ(a.counter, 1);
  EXPECT_EQ(g_mfpRegs[kMfpIpra], 0);
  mfpTimerUpdate(a, units(700));
  EXPECT_EQ(a.counter, 1);
  EXPECT_EQ(a.hitZero, 1u);
  EXPECT_EQ(g_mfpRegs[kMfpIpra], kMfpChannelTimerA);
  mfpTimerUpdate(a, units(700));
  EXPECT_EQ(a.hitZero, 1u) << "an update at the same time changes nothing";
}

// The enable bit gates only the interrupt. 100 cycles hold 7 ticks, so the counter goes through
// three reloads of 2 and keeps running.
TEST_F(MfpTimerTest, DisabledChannelReloadsWithoutPending) {
  MfpTimer& c = timer(kMfpTimerC);
  g_mfpRegs[kMfpIerb] = 0;
  mfpTimerWriteData(c, 2);
  mfpTimerWriteControl(c, 1, 0);
  mfpTimerUpdate(c, units(100));
  EXPECT_EQ(g_mfpRegs[kMfpIprb], 0);
  EXPECT_GE(c.counter, 1);
  EXPECT_LE(c.counter, 2);
}

// Three underflows within one update leave a single pending bit, so a caller that must see each
// one has to update at least once per period.
TEST_F(MfpTimerTest, SeveralUnderflowsInOneUpdateReloadEachTime) {
  MfpTimer& c = timer(kMfpTimerC);
  g_mfpRegs[kMfpIerb] = kMfpChannelTimerC;
  mfpTimerWriteData(c, 3);
  mfpTimerWriteControl(c, 1, 0);
  mfpTimerUpdate(c, 10 * 125332);  // ten ticks from 3: 3 -> underflows at 3, 6, 9 -> 2 left
  EXPECT_EQ(c.counter, 2);
  EXPECT_EQ(g_mfpRegs[kMfpIprb], kMfpChannelTimerC);
}

TEST_F(MfpTimerTest, DataWrites) {
  MfpTimer& b = timer(kMfpTimerB);
  mfpTimerWriteData(b, 0);
  EXPECT_EQ(b.data, 256u);
  EXPECT_EQ(b.counter, 256);
  mfpTimerWriteControl(b, 1, 0);
  mfpTimerUpdate(b, 125332 * 6);
  mfpTimerWriteData(b, 10);
  EXPECT_EQ(b.counter, 250) << "a counting timer keeps its counter";
  EXPECT_EQ(b.data, 10u);
}

// The hit-zero mark left by the last underflow decides the outcome: stopping then loads 256 rather
// than the data value 1, and clears the mark.
TEST_F(MfpTimerTest, StoppingAtZeroLoads256) {
  MfpTimer& a = timer(kMfpTimerA);
  mfpTimerWriteData(a, 1);
  mfpTimerWriteControl(a, 1, 0);
  mfpTimerUpdate(a, 125332);  // counter 1 -> 0 -> reload 1, hit zero
  ASSERT_EQ(a.hitZero, 1u);
  mfpTimerWriteControl(a, 0, 125332 + 100);  // the update sees less than a tick
  EXPECT_EQ(a.counter, 256);
  EXPECT_EQ(a.control, 0u);
  EXPECT_EQ(a.hitZero, 0u);
}

// Control 8 counts events, not time, so no cycle can be predicted and the largest int32 is
// returned, as for a stopped timer. Timer A has 332 units left, less than a cycle, and is held to
// the minimum of 4.
TEST_F(MfpTimerTest, NextEventBoundsAndEventCountMode) {
  MfpTimer& b = timer(kMfpTimerB);
  mfpTimerWriteData(b, 1);
  mfpTimerWriteControl(b, 8, 0);
  EXPECT_EQ(mfpTimerNextEvent(kMfpTimerB, 500), 0x7FFFFFFF);
  MfpTimer& a = timer(kMfpTimerA);
  mfpTimerWriteData(a, 1);
  mfpTimerWriteControl(a, 1, 0);
  mfpTimerUpdate(a, 125000);
  EXPECT_EQ(mfpTimerNextEvent(kMfpTimerA, 13), 13 + 4) << "never less than 4 cycles ahead";
  EXPECT_EQ(mfpTimerNextEvent(kMfpTimerC, 13), 0x7FFFFFFF) << "a stopped timer";
}

TEST_F(MfpTimerTest, EventCountMode) {
  struct Case {
    uint32_t data;
    int events;
    int pendingSets;
  };
  // One pending set is due per full run of the data value: 600 events at 200 give 3, 199 give
  // none, and 512 at data 0, meaning 256, give 2.
  const Case cases[] = {{1, 5, 5}, {200, 600, 3}, {200, 199, 0}, {0, 512, 2}};
  for (const Case& c : cases) {
    MfpTimer& b = timer(kMfpTimerB);
    mfpReset();
    g_mfpRegs[kMfpIera] = kMfpChannelTimerB;
    mfpTimerWriteData(b, c.data);
    mfpTimerWriteControl(b, 8, 0);
    int sets = 0;
    for (int i = 0; i < c.events; ++i) {
      mfpTimerCountEvent(kMfpTimerB);
      if (g_mfpRegs[kMfpIpra] & kMfpChannelTimerB) ++sets;
      // Clearing the bit after each event lets the next underflow be counted separately.
      g_mfpRegs[kMfpIpra] = 0;
    }
    EXPECT_EQ(sets, c.pendingSets) << "data " << c.data;
  }
  mfpTimerWriteControl(timer(kMfpTimerC), 1, 0);
  const int32_t counter = timer(kMfpTimerC).counter;
  mfpTimerCountEvent(kMfpTimerC);
  EXPECT_EQ(timer(kMfpTimerC).counter, counter) << "delay mode counts no events";
}

// Control 9 is bit 3 plus prescaler 1. Ten ticks of time take the counter from 100 to 90, and one
// event takes it to 89.
TEST_F(MfpTimerTest, PulseModeCountsTimeAndEvents) {
  MfpTimer& a = timer(kMfpTimerA);
  mfpTimerWriteData(a, 100);
  mfpTimerWriteControl(a, 9, 0);  // pulse width, prescaler 1
  mfpTimerUpdate(a, 125332 * 10);
  EXPECT_EQ(a.counter, 90);
  mfpTimerCountEvent(kMfpTimerA);
  EXPECT_EQ(a.counter, 89);
}

TEST_F(MfpTimerTest, LongSlicesPastTheFrameNeitherOverflowNorLoseTime) {
  // A slice that ends far past the frame (a long blit): 400000 cycles x 9600 exceeds 32 bits.
  MfpTimer& d = timer(kMfpTimerD);
  mfpTimerWriteData(d, 0);  // 256
  mfpTimerWriteControl(d, 7, 0);  // divide by 200: 6266600 units a tick
  mfpUpdateTimers(400000);
  // 400000 cycles hold 612 whole ticks. 612 % 256 = 100, so the counter ends at 256 - 100 = 156
  // after two reloads.
  const int64_t total = units(400000);
  EXPECT_EQ(d.remainder, total % 6266600);
  EXPECT_EQ(d.counter, static_cast<int32_t>(256 - (total / 6266600) % 256));
  // The frame end lowers the Odometer by one frame; the time after it is counted exactly.
  mfpRebaseTimers();
  mfpUpdateTimers(400000 - kFrameCycles + 1000);
  const int64_t total2 = units(401000);
  EXPECT_EQ(d.remainder, total2 % 6266600);
  EXPECT_EQ(d.counter, static_cast<int32_t>(256 - (total2 / 6266600) % 256));
}

// Property: however the time is cut into slices (and frames), a timer ends in the same state and
// raises the same interrupts as when it is brought up to date every 4 cycles.
TEST_F(MfpTimerTest, RandomSliceBoundariesGiveTheSameCounts) {
  struct TimerSetup {
    int index;
    uint32_t control;
    uint32_t data;
  };
  // Controls 1, 3, 5 and 7 divide by 4, 16, 64 and 200, so the four timers range from very short
  // periods to a long one.
  const TimerSetup setups[] = {{kMfpTimerA, 1, 7}, {kMfpTimerB, 3, 2}, {kMfpTimerC, 5, 192}, {kMfpTimerD, 7, 1}};
  // The fixed seed makes a failure repeatable, while the trials share one generator and so get
  // different slices.
  std::mt19937 random(12345);
  for (const TimerSetup& setup : setups) {
    struct Outcome {
      int32_t counter;
      int32_t remainder;
      int interrupts;
    };
    auto run = [&](bool randomSlices) {
      mfpReset();
      g_mfpRegs[kMfpIera] = 0xFF;
      g_mfpRegs[kMfpIerb] = 0xFF;
      g_mfpRegs[kMfpIpra] = 0;
      g_mfpRegs[kMfpIprb] = 0;
      MfpTimer& t = timer(setup.index);
      mfpTimerWriteData(t, setup.data);
      mfpTimerWriteControl(t, setup.control, 0);
      // The shortest period here is 125332 x 7 units (91 cycles): slices stay below that.
      std::uniform_int_distribution<int32_t> slice(1, 90);
      int32_t odometer = 0;
      int64_t elapsed = 0;
      int interrupts = 0;
      const int64_t end = 3LL * kFrameCycles + 777;
      while (elapsed < end) {
        const int32_t step = randomSlices ? slice(random) : 4;
        odometer += step;
        elapsed += step;
        mfpUpdateTimers(odometer);
        // Pending is tallied and cleared after each update. As a slice is shorter than the
        // shortest period, no two underflows can merge into one count here.
        if (g_mfpRegs[t.pendingReg] & t.mask) {
          ++interrupts;
          g_mfpRegs[t.pendingReg] = 0;
        }
        // The timers are already up to date at this point, and lowering the odometer must go
        // together with the rebase. With only one of them, the next update would measure a span
        // that is wrong by a frame.
        if (odometer >= kFrameCycles) {
          odometer -= kFrameCycles;
          mfpRebaseTimers();
        }
      }
      // Bring both runs to the same final time.
      odometer += static_cast<int32_t>(end + 100 - elapsed);
      mfpUpdateTimers(odometer);
      if (g_mfpRegs[t.pendingReg] & t.mask) ++interrupts;
      return Outcome{t.counter, t.remainder, interrupts};
    };
    const Outcome reference = run(false);
    for (int trial = 0; trial < 5; ++trial) {
      const Outcome sliced = run(true);
      EXPECT_EQ(sliced.counter, reference.counter) << "timer " << setup.index;
      EXPECT_EQ(sliced.remainder, reference.remainder) << "timer " << setup.index;
      EXPECT_EQ(sliced.interrupts, reference.interrupts) << "timer " << setup.index;
    }
    // Guards against an empty comparison, where runs agree only because the timer never fired.
    EXPECT_GT(reference.interrupts, 0);
  }
}

}  // namespace
