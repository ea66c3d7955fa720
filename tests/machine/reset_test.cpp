// Machine reset (cold and warm), the I/O register reset and the RESET instruction's hook.
#include "keyboard/hd6301.h"
#include "keyboard/ikbd_mode.h"
#include "machine_fixture.h"
#include "sound/ym_page.h"
#include "video/renderer.h"
#include "video/shifter.h"

namespace {

// Fixture with a bootable ROM and a way to spoil the machine state, so that a test can tell what a
// reset rewrites from what it leaves.
class ResetTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // The keyboard is set up once per process, and tried again in the next test only if it failed.
    // A failed assertion here makes gtest skip the test body.
    static bool keyboardReady = false;
    if (!keyboardReady) keyboardReady = ikbdInit();
    ASSERT_TRUE(keyboardReady);
    // A ROM whose first 8 bytes give SSP 0x00007F00 and PC 0x00FC0030.
    putRomWord(0, 0x0000);
    putRomWord(2, 0x7F00);
    putRomWord(4, 0x00FC);
    putRomWord(6, 0x0030);
    putRomWord(0x30, 0x4E71);  // NOP
  }
  // The values differ from the reset values, so a field the reset forgets shows up. RAM is filled
  // from address 8, leaving the copied vectors alone.
  static void dirtyTheMachine() {
    std::memset(g_ramBase + 8, 0x77, kRamAreaSize - 8);
    g_mfpRegs[kMfpIera] = 0x12;
    g_mfpRegs[kMfpImra] = 0x34;
    g_mfpRegs[kMfpImrb] = 0x56;
    g_mfpRegs[kMfpVr] = 0x40;
    g_mfpRegs[kMfpGpip] = 0x81;
    g_mfpRegs[kMfpAer] = 0x04;
    g_mfpTimers[kMfpTimerD].control = 3;
    g_mfpTimers[kMfpTimerD].counter = 17;
    g_videoBase = 0x078000;
    g_shifterRegs[kShifterResolution] = 1;
    g_ymRegisters[7] = 0x3F;
    g_ymRegisters[8] = 0x0F;
    g_ikbdMode.mouseEnabled = 0;
    g_mmuConfig = 0x0A;
    g_cpu.Odometer = 1234;
    g_frameCounter = 400;
    g_vblTime = 80 + kFrameCycles;
  }
};

// The warm reset comes first, since it must preserve the fill; the machine is dirtied again before
// the cold one. Checking the last byte proves the clear ignores the fitted size.
TEST_F(ResetTest, ColdClearsAllOfRamWarmKeepsIt) {
  memorySetRamSize(0);  // 512 KB: a cold reset still clears the whole 4 MB area
  dirtyTheMachine();
  EXPECT_TRUE(machineReset(false));
  EXPECT_EQ(g_ramBase[0x100], 0x77);
  EXPECT_EQ(g_ramBase[kRamAreaSize - 1], 0x77);
  dirtyTheMachine();
  EXPECT_TRUE(machineReset(true));
  EXPECT_EQ(g_ramBase[8], 0);
  EXPECT_EQ(g_ramBase[0x100], 0);
  EXPECT_EQ(g_ramBase[kRamAreaSize - 1], 0);
  EXPECT_EQ(g_romBase[0], 0) << "the ROM area is not part of RAM";
}

// The vectors reach the CPU through their RAM copy at 0 to 7. SR 0x2700 means supervisor mode with
// interrupt mask 7.
TEST_F(ResetTest, BothResetsStartTheCpuFromTheRomVectors) {
  for (bool cold : {false, true}) {
    dirtyTheMachine();
    g_cpu.d[3] = 0x1234;
    EXPECT_TRUE(machineReset(cold));
    EXPECT_EQ(ramWord(2), 0x7F00u);
    EXPECT_EQ(ramWord(6), 0x0030u);
    EXPECT_EQ(g_cpu.PC, 0xFC0030u);
    EXPECT_EQ(g_cpu.a[7], 0x7F00u);
    EXPECT_EQ(g_cpu.SR, 0x2700);
    EXPECT_EQ(g_cpu.d[3], 0u);
    EXPECT_FALSE(g_bMachineStopped);
  }
}

// A warm reset is used. Time counters such as the odometer and vblTime have to keep their values
// together, as they are measured against each other.
TEST_F(ResetTest, RegisterImagesTakeTheirResetValues) {
  dirtyTheMachine();
  machineReset(false);
  EXPECT_EQ(g_mfpRegs[kMfpIera], 0xFF);
  EXPECT_EQ(g_mfpRegs[kMfpIerb], 0xFF);
  EXPECT_EQ(g_mfpRegs[kMfpImra], 0);
  EXPECT_EQ(g_mfpRegs[kMfpVr], 0x08);
  for (const MfpTimer& timer : g_mfpTimers) {
    EXPECT_EQ(timer.control, 0u);
    EXPECT_EQ(timer.counter, 255);
    EXPECT_EQ(timer.data, 255u);
  }
  EXPECT_EQ(g_videoBase, 0u);
  EXPECT_EQ(g_videoCounter, 0u);
  EXPECT_EQ(g_shifterRegs[kShifterResolution], 0);
  EXPECT_EQ(g_renderResolution, 0);
  EXPECT_EQ(g_ikbdMode.mouseEnabled, 1u);
  EXPECT_EQ(g_ymRegisters[7], 0xFF);
  EXPECT_EQ(g_ymRegisters[8], 0);
  // What a reset leaves alone.
  EXPECT_EQ(g_mfpRegs[kMfpGpip], 0x81);
  EXPECT_EQ(g_mfpRegs[kMfpAer], 0x04);
  EXPECT_EQ(g_mmuConfig, 0x0A);
  EXPECT_EQ(g_cpu.Odometer, 1234);
  EXPECT_EQ(g_frameCounter, 400);
  EXPECT_EQ(g_vblTime, 80 + kFrameCycles);
  EXPECT_EQ(g_writeWordRegions[1].high, kRamAreaSize - 1);
}

TEST_F(ResetTest, ResetInstructionHookLeavesTheCpuAndTimers) {
  machineReset(true);
  dirtyTheMachine();
  // CPU values are set after the full reset, since that clears the data registers. The hook must
  // leave them, because the program goes on after its RESET instruction.
  g_cpu.d[0] = 0xCAFE;
  g_cpu.PC = 0xFC0040;
  ASSERT_EQ(g_cpu.resetHook, onCpuResetInstruction);
  g_cpu.resetHook();
  EXPECT_EQ(g_cpu.d[0], 0xCAFEu);
  EXPECT_EQ(g_cpu.PC, 0xFC0040u);
  EXPECT_EQ(g_mfpRegs[kMfpImra], 0);
  EXPECT_EQ(g_mfpRegs[kMfpImrb], 0);
  EXPECT_EQ(g_mfpRegs[kMfpVr], 0x08);
  EXPECT_EQ(g_mfpTimers[kMfpTimerD].control, 3u) << "timer records are not reset";
  EXPECT_EQ(g_mfpTimers[kMfpTimerD].counter, 17);
  EXPECT_EQ(g_ramBase[0x100], 0x77) << "RAM is not touched";
  EXPECT_EQ(g_ikbdMode.mouseEnabled, 1u);
}

// A 68000 cannot run from an odd address, so machineReset reports failure and sets the stop flag.
// machineRunFrame then returns halted without advancing time, until a reset with an even PC
// succeeds.
TEST_F(ResetTest, FailedResetStopsTheMachine) {
  putRomWord(6, 0x0031);  // odd reset PC
  EXPECT_FALSE(machineReset(true));
  EXPECT_TRUE(g_bMachineStopped);
  const int32_t odometer = g_cpu.Odometer;
  EXPECT_EQ(machineRunFrame(), kCpuResultHalted);
  EXPECT_EQ(g_cpu.Odometer, odometer) << "nothing runs while stopped";
  putRomWord(6, 0x0030);
  EXPECT_TRUE(machineReset(true));
  EXPECT_FALSE(g_bMachineStopped);
}

}  // namespace
