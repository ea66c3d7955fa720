// HD6301 peripherals through the register window: the timer, the SCI and its link timing to the
// keyboard ACIA, the ports on the key matrix and the joystick/mouse ports, the mouse spreading.
#include <gtest/gtest.h>

#include "hd6301_fixture.h"
#include "keyboard/ikbd_input.h"
#include "machine/mfp.h"

using namespace kbdtest;

namespace {

uint8_t& reg(uint16_t address) { return g_hd6301Memory[address]; }

// Runs the processor through NOPs from 0xF000 for a number of HD6301 cycles.
void runCycles(int32_t cycles) {
    g_hd6301.pc = 0xF000;
    ikbdRunToClock(g_hd6301Time + cycles * 32);
}

// --- Timer ----------------------------------------------------------------------------------

TEST(Hd6301Timer, OverflowFlagAndTwoStepClearing) {
    startProcessor();
    g_hd6301.ccr = 0xD0;
    // FRC high write presets 0xFFF8: TOF after eight counted cycles, the writer's own included.
    poke(0xF000, {0x97, 0x09});  // STAA $09 (3 cycles), then NOPs
    g_hd6301.pc = 0xF000;
    int32_t cycles = hd6301Step(0x7FFFFFFF);
    hd6301TimerStep(cycles);
    EXPECT_EQ(g_frc, 0xFFFBu);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(reg(kRegTcsr) & kTcsrTof) << i;
        hd6301TimerStep(hd6301Step(0x7FFFFFFF));
    }
    EXPECT_TRUE(reg(kRegTcsr) & kTcsrTof);
    EXPECT_EQ(g_frc, 0u);
    // An FRC high read without a TCSR read first leaves TOF; after one it clears TOF.
    reg(kRegTcsr) |= kTcsrEtoi;
    g_hd6301.pendingIrq = 0x02;
    hd6301ReadRegister(kRegFrcHigh);
    EXPECT_TRUE(reg(kRegTcsr) & kTcsrTof);
    EXPECT_EQ(hd6301ReadRegister(kRegTcsr) & kTcsrTof, kTcsrTof);
    hd6301ReadRegister(kRegFrcHigh);
    EXPECT_FALSE(reg(kRegTcsr) & kTcsrTof);
    EXPECT_EQ(g_hd6301.pendingIrq & 0x02, 0);
}

TEST(Hd6301Timer, FrcLatchAndOverflowInterrupt) {
    startProcessor();
    g_frc = 0x1234;
    EXPECT_EQ(hd6301ReadRegister(kRegFrcHigh), 0x12);
    g_frc = 0x1299;
    EXPECT_EQ(hd6301ReadRegister(kRegFrcLow), 0x34);  // the low byte latched by the high read
    // A low write sets the counter from the stored high byte.
    hd6301WriteRegister(kRegFrcHigh, 0x40);
    hd6301WriteRegister(kRegFrcLow, 0x21);
    EXPECT_EQ(g_frc, 0x4021u);
    // With ETOI, an overflow requests the interrupt; it also clears RAM control bit 7.
    hd6301WriteRegister(kRegTcsr, kTcsrEtoi);
    reg(kRegRamControl) = 0xFF;
    g_frc = 0xFFFF;
    hd6301TimerStep(1);
    EXPECT_EQ(g_hd6301.pendingIrq & 0x02, 0x02);
    EXPECT_EQ(reg(kRegRamControl), 0x7F);
}

TEST(Hd6301Timer, OutputCompareCountdowns) {
    struct Case {
        const char* name;
        uint8_t ocrHigh;
        uint8_t ocrLow;
        bool writeLow;  // which byte the test writes last
        int32_t countdown;
    };
    const Case cases[] = {
        {"low write matching next cycle", 0x12, 0x35, true, 0},
        {"high write of the same value", 0x12, 0x35, false, 65536},
        {"low write ahead", 0x12, 0x44, true, 0x0F},
        {"high write behind", 0x12, 0x00, false, 0xFFCB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startProcessor();
        g_frc = 0x1234;
        reg(kRegOcrHigh) = c.ocrHigh;
        reg(kRegOcrLow) = c.ocrLow;
        if (c.writeLow)
            hd6301WriteRegister(kRegOcrLow, c.ocrLow);
        else
            hd6301WriteRegister(kRegOcrHigh, c.ocrHigh);
        EXPECT_EQ(g_ocrCountdown, c.countdown);
    }
    // A countdown of 0 matches at the end of the same step; with EOCI the request follows and
    // P2 bit 1 takes OLVL when it is an output.
    startProcessor();
    g_frc = 0x1234;
    reg(kRegP2Ddr) = 0x02;
    reg(kRegP2Data) = 0x00;
    hd6301WriteRegister(kRegTcsr, kTcsrEoci | kTcsrOlvl);
    poke(0xF000, {0xCC, 0x12, 0x35, 0xDD, 0x0B});  // LDD #$1235; STD $0B (high then low byte)
    g_hd6301.pc = 0xF000;
    g_hd6301.ccr = 0xD0;
    hd6301TimerStep(hd6301Step(0x7FFFFFFF));
    EXPECT_FALSE(reg(kRegTcsr) & kTcsrOcf);
    g_frc = 0x1234;
    hd6301Step(0x7FFFFFFF);
    EXPECT_EQ(g_ocrCountdown, 0);
    hd6301TimerStep(4);
    EXPECT_TRUE(reg(kRegTcsr) & kTcsrOcf);
    EXPECT_EQ(g_hd6301.pendingIrq & 0x04, 0x04);
    EXPECT_EQ(reg(kRegP2Data) & 0x02, 0x02);
    EXPECT_EQ(g_ocrCountdown, 65536 - 4);  // the next match one full turn later
    // OCF clears after a TCSR read and an OCR write; a TCSR write of 0x08 drops the request.
    hd6301ReadRegister(kRegTcsr);
    hd6301WriteRegister(kRegOcrLow, 0x00);
    EXPECT_FALSE(reg(kRegTcsr) & kTcsrOcf);
    EXPECT_EQ(g_hd6301.pendingIrq & 0x04, 0);
    reg(kRegTcsr) |= kTcsrOcf;
    g_hd6301.pendingIrq |= 0x04;
    hd6301WriteRegister(kRegTcsr, 0x08);
    EXPECT_EQ(g_hd6301.pendingIrq & 0x04, 0);
}

TEST(Hd6301Timer, TcsrWriteRequestsFromTheWrittenValue) {
    startProcessor();
    reg(kRegTcsr) = kTcsrIcf | kTcsrOcf | kTcsrTof;
    hd6301WriteRegister(kRegTcsr, 0x1C);
    EXPECT_EQ(reg(kRegTcsr), 0xFC);
    EXPECT_EQ(g_hd6301.pendingIrq & 0x0E, 0);
    hd6301WriteRegister(kRegTcsr, 0xFC);
    EXPECT_EQ(g_hd6301.pendingIrq & 0x0E, 0x0E);
}

TEST(Hd6301Timer, InputCaptureOnPort2Edges) {
    struct Case {
        const char* name;
        uint8_t iedg;
        uint8_t before;
        uint8_t written;
        bool captures;
    };
    const Case cases[] = {
        {"falling edge, IEDG 0", 0, 1, 0, true},
        {"rising edge, IEDG 0", 0, 0, 1, false},
        {"rising edge, IEDG 1", kTcsrIedg, 0, 1, true},
        {"no change", kTcsrIedg, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startProcessor();
        reg(kRegP2Ddr) = 0x03;
        reg(kRegP2Data) = c.before;
        hd6301WriteRegister(kRegTcsr, static_cast<uint8_t>(kTcsrEici | c.iedg));
        g_frc = 0x2000;
        g_hd6301.stepCycles = 3;
        hd6301WriteRegister(kRegP2Data, c.written);
        EXPECT_EQ(static_cast<bool>(reg(kRegTcsr) & kTcsrIcf), c.captures);
        EXPECT_EQ(static_cast<bool>(g_hd6301.pendingIrq & 0x08), c.captures);
        if (c.captures) {
            EXPECT_EQ(reg(kRegIcrHigh), 0x20);
            EXPECT_EQ(reg(kRegIcrLow), 0x03);
            hd6301ReadRegister(kRegTcsr);
            hd6301ReadRegister(kRegIcrHigh);
            EXPECT_FALSE(reg(kRegTcsr) & kTcsrIcf);
            EXPECT_EQ(g_hd6301.pendingIrq & 0x08, 0);
        }
    }
}

// --- SCI registers ----------------------------------------------------------------------------

TEST(Hd6301Sci, RegisterReadsAndRmcrRates) {
    startProcessor();
    for (uint16_t address : {kRegP1Ddr, kRegP2Ddr, kRegP3Ddr, kRegP4Ddr, kRegRmcr, kRegTdr})
        EXPECT_EQ(hd6301ReadRegister(address), 0xFF) << address;
    EXPECT_EQ(hd6301ReadRegister(0x15), 0xFF);
    EXPECT_EQ(hd6301ReadRegister(0x7F), 0xFF);
    EXPECT_EQ(hd6301ReadRegister(kRegP3Csr), 0x27);
    EXPECT_EQ(hd6301ReadRegister(kRegTrcsr), kTrcsrTdre);

    struct Rate {
        uint8_t rmcr;
        int32_t byteTime;
        bool notE128;
        bool noise;
    };
    const Rate rates[] = {
        {0x05, 1380, false, false}, {0x04, 160, true, false}, {0x06, 10240, true, false},
        {0x07, 40960, true, false}, {0x01, 1380, true, true},
    };
    for (const Rate& r : rates) {
        SCOPED_TRACE(r.rmcr);
        startProcessor();
        EXPECT_TRUE(g_linkFlags & kLinkNoise);
        EXPECT_TRUE(g_linkFlags & kLinkSciNotE128);
        hd6301WriteRegister(kRegRmcr, r.rmcr);
        EXPECT_EQ(g_sciByteTime, r.byteTime);
        EXPECT_EQ(static_cast<bool>(g_linkFlags & kLinkSciNotE128), r.notE128);
        EXPECT_EQ(static_cast<bool>(g_linkFlags & kLinkNoise), r.noise);
    }
}

TEST(Hd6301Sci, TdrSendsOnlyAfterTdreWasSeen) {
    startProcessor();
    hd6301WriteRegister(kRegRmcr, 0x05);
    reg(kRegTrcsr) = kTrcsrTdre | kTrcsrTe;
    hd6301WriteRegister(kRegTdr, 0x11);  // right after reset TDRE counts as seen
    EXPECT_TRUE(g_linkFlags & kLinkSciToAcia);
    EXPECT_EQ(g_sciTxShift, 0x11);
    EXPECT_EQ(g_sciToAciaCountdown, 1380);
    // A second write without a TRCSR read stores the byte and sends nothing.
    hd6301WriteRegister(kRegTdr, 0x22);
    EXPECT_EQ(reg(kRegTrcsr) & kTrcsrTdre, kTrcsrTdre);
    // After a TRCSR read the byte waits in TDR behind the one in flight: TDRE clears.
    hd6301ReadRegister(kRegTrcsr);
    hd6301WriteRegister(kRegTdr, 0x33);
    EXPECT_EQ(reg(kRegTrcsr) & kTrcsrTdre, 0);
    EXPECT_EQ(g_sciTxShift, 0x11);
}

TEST(Hd6301Sci, WakeUpIsRefusedWhileAByteArrives) {
    startProcessor();
    g_aciaFlags |= kAciaKbdRunning;
    g_linkFlags |= kLinkAciaToSci;
    hd6301WriteRegister(kRegTrcsr, kTrcsrWu | kTrcsrRe);
    EXPECT_EQ(reg(kRegTrcsr) & kTrcsrWu, 0);
    EXPECT_FALSE(g_linkFlags & kLinkWakeUp);
    g_linkFlags &= static_cast<uint8_t>(~kLinkAciaToSci);
    hd6301WriteRegister(kRegTrcsr, kTrcsrWu | kTrcsrRe);
    EXPECT_EQ(reg(kRegTrcsr) & kTrcsrWu, kTrcsrWu);
    EXPECT_TRUE(g_linkFlags & kLinkWakeUp);
    EXPECT_EQ(g_wakeUpCountdown, g_sciByteTime);
    // The bit clears once the countdown has run out.
    serialLinkStep(g_sciByteTime + 1);
    EXPECT_EQ(reg(kRegTrcsr) & kTrcsrWu, 0);
}

TEST(Hd6301Sci, ReceiveFlagsClearByStatusThenDataRead) {
    startProcessor();
    reg(kRegTrcsr) = kTrcsrRdrf | kTrcsrOrfe | kTrcsrTdre | kTrcsrRie;
    reg(kRegRdr) = 0x5A;
    hd6301RecomputeSciIrq();
    EXPECT_EQ(g_hd6301.pendingIrq & 1, 1);
    // A data read alone clears nothing.
    EXPECT_EQ(hd6301ReadRegister(kRegRdr), 0x5A);
    EXPECT_EQ(reg(kRegTrcsr) & (kTrcsrRdrf | kTrcsrOrfe), kTrcsrRdrf | kTrcsrOrfe);
    hd6301ReadRegister(kRegTrcsr);
    hd6301ReadRegister(kRegRdr);
    EXPECT_EQ(reg(kRegTrcsr) & (kTrcsrRdrf | kTrcsrOrfe), 0);
    EXPECT_EQ(g_hd6301.pendingIrq & 1, 0);
}

// --- Ports, matrix and joystick/mouse ---------------------------------------------------------

TEST(Hd6301Ports, MatrixScans) {
    startProcessor();
    // No column selected: all inputs read 1.
    reg(kRegP3Data) = 0xFF;
    reg(kRegP4Data) = 0xFF;
    reg(kRegP1Ddr) = 0x00;
    EXPECT_EQ(hd6301ReadPort1(), 0xFF);
    ikbdSetKey(0x01);  // Esc: column 5, row 0x02
    ikbdSetKey(0x03);  // 2: column 6, row 0x02
    ikbdSetKey(0x04);  // 3: column 6, row 0x04
    ikbdSetKey(0x1D);  // Control: column 1, row 0x10
    ikbdSetKey(0x72);  // keypad Enter: column 15, row 0x80
    struct Scan {
        uint8_t p3;
        uint8_t p4;
        uint8_t rows;
    };
    const Scan scans[] = {
        {static_cast<uint8_t>(~(1 << 5)), 0xFF, 0xFD},                 // column 5
        {static_cast<uint8_t>(~(1 << 6)), 0xFF, 0xF9},                 // column 6
        {static_cast<uint8_t>(~((1 << 5) | (1 << 6))), 0xFF, 0xF9},    // both: AND
        {static_cast<uint8_t>(~(1 << 1)), 0xFF, 0xEF},                 // column 1
        {0xFF, static_cast<uint8_t>(~(1 << 7)), 0x7F},                 // column 15
        {0xFE, 0xFF, 0xFF},  // bit 0 of port 3 selects nothing
    };
    for (const Scan& s : scans) {
        reg(kRegP3Data) = s.p3;
        reg(kRegP4Data) = s.p4;
        EXPECT_EQ(hd6301ReadPort1(), s.rows) << int(s.p3) << " " << int(s.p4);
    }
    // Releasing a key restores its bit; an unmapped code changes nothing.
    ikbdSetKey(0x81);
    reg(kRegP3Data) = static_cast<uint8_t>(~(1 << 5));
    reg(kRegP4Data) = 0xFF;
    EXPECT_EQ(hd6301ReadPort1(), 0xFF);
    uint8_t matrix[16];
    for (int i = 0; i < 16; ++i) matrix[i] = g_hd6301Memory[0x31 + i];
    ikbdSetKey(0x37);
    ikbdSetKey(0x5A);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(g_hd6301Memory[0x31 + i], matrix[i]);
    // Output bits of port 1 answer the latch.
    reg(kRegP1Ddr) = 0x0F;
    reg(kRegP1Data) = 0x05;
    reg(kRegP3Data) = static_cast<uint8_t>(~(1 << 6));
    EXPECT_EQ(hd6301ReadPort1(), 0xF5);
}

TEST(Hd6301Ports, ReverseScans) {
    startProcessor();
    ikbdSetKey(0x3B);  // F1: column 2, row 0x01
    ikbdSetKey(0x48);  // Up: column 13, row 0x02
    reg(kRegP3Ddr) = 0x00;
    reg(kRegP4Ddr) = 0x00;
    reg(kRegP1Data) = 0xFE;  // rows driven: row 0x01 low
    // Port 3: bit k is 1 while column k shows no pressed key on the driven rows.
    EXPECT_EQ(hd6301ReadPort3(), 0xFB);
    reg(kRegP1Data) = 0xFD;
    EXPECT_EQ(hd6301ReadPort3(), 0xFF);
    // Port 4 scans columns 8-15 while P2 bit 0 is an output at 1.
    reg(kRegP2Ddr) = 0x01;
    reg(kRegP2Data) = 0x01;
    EXPECT_EQ(hd6301ReadPort4(), 0xDF);  // column 13 is bit 5
    reg(kRegP1Data) = 0xFE;
    EXPECT_EQ(hd6301ReadPort4(), 0xFF);
    // Both shared codes act on one bit: releasing either releases it.
    ikbdSetKey(0x44);
    ikbdSetKey(0x62);
    EXPECT_EQ(hd6301ReadPort4(), 0xF7);  // column 11 is bit 3
    ikbdSetKey(0xE2);
    EXPECT_EQ(hd6301ReadPort4(), 0xFF);
}

TEST(Hd6301Ports, DdrSwitchLoadsTheReadLevel) {
    startProcessor();
    ikbdSetKey(0x01);  // column 5, row 0x02
    reg(kRegP3Data) = static_cast<uint8_t>(~(1 << 5));
    reg(kRegP4Data) = 0xFF;
    reg(kRegP1Ddr) = 0x00;
    reg(kRegP1Data) = 0x00;
    hd6301WriteRegister(kRegP1Ddr, 0xFF);
    EXPECT_EQ(reg(kRegP1Data), 0xFD);
    // Data writes change only output bits.
    reg(kRegP3Ddr) = 0x0F;
    reg(kRegP3Data) = 0xF0;
    hd6301WriteRegister(kRegP3Data, 0x0A);
    EXPECT_EQ(reg(kRegP3Data), 0xFA);
}

TEST(Hd6301Ports, JoystickMouseAndButtons) {
    startProcessor();
    reg(kRegP2Ddr) = 0x00;
    reg(kRegP4Ddr) = 0x00;
    // No devices: all ones.
    EXPECT_EQ(hd6301ReadPort4(), 0xFF);
    EXPECT_EQ(hd6301ReadPort2(), 0xFE);
    g_hostInput.ports[0].device = kPortMouse;
    g_hostInput.ports[1].device = kPortJoystick;
    g_hostInput.ports[1].directions = 0x05;  // up and left
    // The mouse's Gray phases 0-3 in bits 0-1 (X) and 2-3 (Y).
    const uint8_t gray[4] = {0, 2, 3, 1};
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            g_mousePhase[0] = x - 8;  // negative phases wrap the same way
            g_mousePhase[1] = y + 4;
            EXPECT_EQ(hd6301ReadPort4(), 0xA0 | gray[x] | (gray[y] << 2)) << x << "," << y;
        }
    }
    g_mousePhase[0] = 1;
    g_mousePhase[1] = 2;
    EXPECT_EQ(hd6301ReadPort4(), 0xAE);
    // Buttons on port 2: bit 1 port 0, bit 2 port 1.
    struct Buttons {
        uint8_t device0, button0, device1, button1, port2;
    };
    const Buttons buttons[] = {
        {kPortMouse, 1, kPortJoystick, 0, 0xFC},
        {kPortMouse, 0, kPortJoystick, 1, 0xFA},
        {kPortNone, 1, kPortNone, 0, 0xFE},
        {kPortMouse, 0, kPortNone, 1, 0xFA},  // the right mouse button without a joystick
        {kPortNone, 0, kPortNone, 1, 0xFE},
    };
    for (const Buttons& b : buttons) {
        g_hostInput.ports[0].device = b.device0;
        g_hostInput.ports[0].button = b.button0;
        g_hostInput.ports[1].device = b.device1;
        g_hostInput.ports[1].button = b.button1;
        EXPECT_EQ(hd6301ReadPort2(), b.port2);
    }
}

TEST(Hd6301Ports, MouseMotionSpreading) {
    startProcessor();
    g_hd6301.ccr = 0xD0;
    HostPortInput& mouse = g_hostInput.ports[0];
    mouse.device = kPortMouse;
    auto report = [&mouse](int32_t dx, int32_t dy) {
        mouse.dx = dx;
        mouse.dy = dy;
        mouse.newMotion = 1;
    };
    // A first report with no interval behind it gives no period; the span counts the run.
    report(0, 0);
    runCycles(625);
    EXPECT_EQ(g_mouseSpan[0], 20000);
    // dx = 10 after 20000 units: one step every 2000 units, ten in the next 625 cycles.
    report(10, -5);
    runCycles(625);
    EXPECT_EQ(mouse.newMotion, 0);
    EXPECT_EQ(g_mouseAxes[0].period, 2000);
    EXPECT_EQ(g_mouseAxes[1].period, 4000);
    EXPECT_EQ(g_mousePhase[0], 10);
    EXPECT_EQ(g_mousePhase[1], -5);
    // A report without motion that finds nothing owed stops both axes.
    report(0, 0);
    runCycles(625);
    EXPECT_EQ(g_mouseAxes[0].period, 0);
    EXPECT_EQ(g_mousePhase[0], 10);
    EXPECT_EQ(g_mousePhase[1], -5);
    // Without a further report an axis keeps stepping at its period past the steps owed...
    report(4, 0);
    runCycles(1250);
    EXPECT_EQ(g_mouseAxes[0].period, 5000);
    EXPECT_EQ(g_mousePhase[0], 18);
    EXPECT_EQ(g_mouseAxes[0].remaining, -4);
    // ...and the next report works the overshoot off over the following interval.
    report(0, 0);
    runCycles(1250);
    EXPECT_EQ(g_mouseAxes[0].direction, 0);
    EXPECT_EQ(g_mouseAxes[0].period, 10000);
    EXPECT_EQ(g_mousePhase[0], 14);
    EXPECT_EQ(g_mouseAxes[0].remaining, 0);
    // A port without a mouse keeps its phases still.
    mouse.device = kPortJoystick;
    g_mouseAxes[0].period = 1;
    runCycles(10);
    EXPECT_EQ(g_mouseAxes[0].period, 0);
    EXPECT_EQ(g_mousePhase[0], 14);
}

}  // namespace
