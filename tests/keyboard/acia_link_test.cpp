// The ACIA pair as the 68000 sees it, the serial link to the HD6301's SCI with its byte times,
// garbling and noise, the shared interrupt line on the MFP, and an echo program on the HD6301.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "hd6301_fixture.h"
#include "machine/mfp.h"

using namespace kbdtest;

namespace {

uint8_t& reg(uint16_t address) { return g_hd6301Memory[address]; }

// The CPU cycle at which the processor's clock first reaches a number of HD6301 cycles.
int32_t cpuCycleOfHd6301(double hd6301Cycles) {
    return static_cast<int32_t>(hd6301Cycles * kCpuCyclesPerHd6301Cycle) + 1;
}

void resetMfpImage() {
    for (auto& byte : g_mfpRegs) byte = 0;
    g_mfpRegs[kMfpGpip] = 0xFF;
    g_mfpRegs[kMfpIerb] = kMfpChannelAcia;
}

bool lineAsserted() { return !(g_mfpRegs[kMfpGpip] & kMfpGpipAcia); }

// The processor runs NOPs with interrupts masked; the SCI is set up by direct register writes.
void startLink(uint8_t aciaControl = 0x96, uint8_t rmcr = 0x05) {
    startProcessor();
    resetMfpImage();
    hd6301WriteRegister(kRegRmcr, rmcr);
    hd6301WriteRegister(kRegTrcsr, kTrcsrRe | kTrcsrTe);
    aciaWriteRegister(0x00, 0x03, 0);
    aciaWriteRegister(0x00, aciaControl, 0);
}

// Runs to a time given in HD6301 cycles since start.
void runTo(double hd6301Cycles) {
    g_cpu.Odometer = cpuCycleOfHd6301(hd6301Cycles);
    ikbdRun();
}

// The SCI sends a byte at the present time, as the firmware does (status read, then TDR).
void sciSend(uint8_t byte) {
    hd6301ReadRegister(kRegTrcsr);
    hd6301WriteRegister(kRegTdr, byte);
}

TEST(AciaRegisters, MasterResetThenControl) {
    startProcessor();
    resetMfpImage();
    // Before a master reset the ACIA ignores control writes and sends nothing.
    aciaWriteRegister(0x00, 0x96, 0);
    EXPECT_EQ(aciaReadRegister(0x00, 0), 0x00);
    aciaWriteRegister(0x02, 0x12, 0);
    EXPECT_EQ(g_kbdTxState, 0);
    aciaWriteRegister(0x00, 0x03, 0);
    aciaWriteRegister(0x00, 0x96, 0);
    EXPECT_EQ(aciaReadRegister(0x00, 0), kAciaTdre);
    EXPECT_EQ(g_kbdByteTime, 1280);
    EXPECT_FALSE(lineAsserted());
    // Unused offsets read 0xFF.
    EXPECT_EQ(aciaReadRegister(0x01, 0), 0xFF);
    EXPECT_EQ(aciaReadRegister(0x08, 0), 0xFF);
    // The byte times of the settings.
    struct Setting {
        uint8_t control;
        int32_t byteTime;
    };
    const Setting settings[] = {{0x94, 20}, {0x90, 22}, {0x95, 320}, {0x81, 352},
                                {0x96, 1280}, {0x8A, 1280}, {0x82, 1408}, {0x9E, 1408}};
    for (const Setting& s : settings) {
        aciaWriteRegister(0x00, s.control, 0);
        EXPECT_EQ(g_kbdByteTime, s.byteTime) << int(s.control);
    }
}

TEST(AciaRegisters, TransmitInterruptAfterMasterReset) {
    startProcessor();
    resetMfpImage();
    aciaWriteRegister(0x00, 0x03, 0);
    aciaWriteRegister(0x00, 0xB6, 0);  // transmit interrupt on: TDRE asks at once
    EXPECT_EQ(aciaReadRegister(0x00, 0), kAciaTdre | kAciaIrq);
    EXPECT_TRUE(lineAsserted());
    aciaWriteRegister(0x00, 0x96, 0);
    EXPECT_FALSE(lineAsserted());
}

TEST(AciaLink, TwoBytesBackToBackReachTheSci) {
    startLink();
    aciaWriteRegister(0x02, 0xA5, 0);
    EXPECT_EQ(aciaReadRegister(0x00, 0) & kAciaTdre, kAciaTdre);
    aciaWriteRegister(0x02, 0x5A, 0);
    EXPECT_EQ(aciaReadRegister(0x00, 0) & kAciaTdre, 0);
    EXPECT_TRUE(g_linkFlags & kLinkAciaToSci);
    runTo(1279);
    EXPECT_EQ(reg(kRegTrcsr) & kTrcsrRdrf, 0);
    EXPECT_EQ(aciaReadRegister(0x00, cpuCycleOfHd6301(1279)) & kAciaTdre, 0);
    runTo(1282);
    EXPECT_EQ(reg(kRegTrcsr) & kTrcsrRdrf, kTrcsrRdrf);
    EXPECT_EQ(reg(kRegRdr), 0xA5);
    EXPECT_EQ(aciaReadRegister(0x00, cpuCycleOfHd6301(1282)) & kAciaTdre, kAciaTdre);
    EXPECT_EQ(g_kbdTxShift, 0x5A);
    // The second byte finds RDRF still set: it is lost with ORFE.
    runTo(2565);
    EXPECT_EQ(reg(kRegTrcsr) & kTrcsrOrfe, kTrcsrOrfe);
    EXPECT_EQ(reg(kRegRdr), 0xA5);
    EXPECT_FALSE(g_linkFlags & kLinkAciaToSci);
}

TEST(AciaLink, SciByteRaisesTheMfpLine) {
    startLink();
    runTo(100);
    sciSend(0x3C);
    double sent = g_hd6301Time / 32.0;
    runTo(sent + 1378);
    EXPECT_EQ(g_kbdAcia.status & kAciaRdrf, 0);
    EXPECT_FALSE(lineAsserted());
    runTo(sent + 1384);
    EXPECT_EQ(g_kbdAcia.status & (kAciaRdrf | kAciaIrq | kAciaFe), kAciaRdrf | kAciaIrq);
    EXPECT_TRUE(lineAsserted());
    EXPECT_EQ(g_mfpRegs[kMfpIprb] & kMfpChannelAcia, kMfpChannelAcia);
    // Reading the data register clears RDRF and releases the line.
    EXPECT_EQ(aciaReadRegister(0x02, cpuCycleOfHd6301(sent + 1384)), 0x3C);
    EXPECT_EQ(g_kbdAcia.status & kAciaRdrf, 0);
    EXPECT_FALSE(lineAsserted());
    // With channel 6 disabled the line still moves but nothing becomes pending.
    g_mfpRegs[kMfpIerb] = 0;
    g_mfpRegs[kMfpIprb] = 0;
    sciSend(0x3D);
    runTo(sent + 1384 + 1390);
    EXPECT_TRUE(lineAsserted());
    EXPECT_EQ(g_mfpRegs[kMfpIprb], 0);
}

TEST(AciaLink, OverrunUntilTheDataRead) {
    startLink();
    sciSend(0x11);
    runTo(1390);
    sciSend(0x22);
    runTo(2800);
    EXPECT_EQ(g_kbdAcia.status & (kAciaRdrf | kAciaOvrn), kAciaRdrf | kAciaOvrn);
    EXPECT_EQ(aciaReadRegister(0x00, cpuCycleOfHd6301(2800)) & kAciaOvrn, kAciaOvrn);
    EXPECT_EQ(aciaReadRegister(0x02, cpuCycleOfHd6301(2800)), 0x22);
    EXPECT_EQ(g_kbdAcia.status & (kAciaRdrf | kAciaOvrn), 0);
}

TEST(AciaLink, MidiHoldingTheLine) {
    startLink();
    aciaWriteRegister(0x04, 0x03, 0);
    aciaWriteRegister(0x04, 0xB5, 0);  // MIDI transmit interrupt on: the MIDI ACIA asserts
    EXPECT_TRUE(lineAsserted());
    g_mfpRegs[kMfpIprb] = 0;
    sciSend(0x44);
    runTo(1400);
    EXPECT_EQ(g_kbdAcia.status & kAciaIrq, kAciaIrq);
    EXPECT_EQ(g_mfpRegs[kMfpIprb], 0);  // the line did not change
    EXPECT_EQ(aciaReadRegister(0x02, cpuCycleOfHd6301(1400)), 0x44);
    EXPECT_TRUE(lineAsserted());
    aciaWriteRegister(0x04, 0x95, cpuCycleOfHd6301(1400));
    EXPECT_FALSE(lineAsserted());
}

// How the settings of both sides decide what arrives.
TEST(AciaLink, SettingsGarbleOrPass) {
    struct Case {
        const char* name;
        uint8_t aciaControl;
        uint8_t rmcr;
        bool sciBytesGarbled;
        bool aciaBytesRejected;
        int32_t sciByteTime;
    };
    const Case cases[] = {
        {"divide 64, 8 bits", 0x96, 0x05, false, false, 1380},
        {"divide 64, 8 bits even parity", 0x9A, 0x05, true, true, 1380},
        {"divide 16", 0x95, 0x05, true, true, 320},
        {"SCI not at E/128", 0x96, 0x06, true, false, 10240},
        {"SCI clock control 00: noise", 0x96, 0x01, false, true, 1380},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startLink(c.aciaControl, c.rmcr);
        EXPECT_EQ(g_sciByteTime, c.sciByteTime);
        g_noiseCountdown = 1 << 30;  // keep noise bytes out of this comparison
        g_frc = 0;
        aciaWriteRegister(0x02, 0x6B, 0);
        sciSend(0x6B);
        runTo(c.sciByteTime + 1500);
        if (c.aciaBytesRejected) {
            EXPECT_EQ(reg(kRegTrcsr) & (kTrcsrRdrf | kTrcsrOrfe), kTrcsrOrfe);
        } else {
            EXPECT_EQ(reg(kRegTrcsr) & (kTrcsrRdrf | kTrcsrOrfe), kTrcsrRdrf);
            EXPECT_EQ(reg(kRegRdr), 0x6B);
        }
        if (c.rmcr == 0x01) {
            EXPECT_EQ(g_kbdAcia.status & kAciaRdrf, 0);  // noise mode drops the SCI's bytes
            continue;
        }
        EXPECT_EQ(g_kbdAcia.status & kAciaRdrf, kAciaRdrf);
        EXPECT_EQ(static_cast<bool>(g_kbdAcia.status & kAciaFe), c.sciBytesGarbled);
        if (!c.sciBytesGarbled) {
            EXPECT_EQ(g_kbdAcia.receiveData, 0x6B);
        }
    }
}

TEST(AciaLink, SevenBitParity) {
    // 7 bits, even parity, 1 stop, divide 64: bit 7 carries the parity.
    startLink(0x8A);
    aciaWriteRegister(0x02, 0x01, 0);
    EXPECT_EQ(g_kbdTxShift, 0x81);
    aciaWriteRegister(0x00, 0x8E, 0);  // odd parity
    g_kbdTxState = 0;
    aciaWriteRegister(0x02, 0x01, 0);
    EXPECT_EQ(g_kbdTxShift, 0x01);
    // Received bytes lose bit 7; a wrong parity bit sets PE, which the data read clears.
    aciaKbdReceive(0x81);
    EXPECT_EQ(g_kbdAcia.receiveData, 0x01);
    EXPECT_EQ(g_kbdAcia.status & kAciaPe, kAciaPe);
    aciaReadRegister(0x02, 0);
    EXPECT_EQ(g_kbdAcia.status & kAciaPe, 0);
}

TEST(AciaLink, NoiseBeforeTheFirmwareSetsTheSci) {
    startProcessor();
    resetMfpImage();
    aciaWriteRegister(0x00, 0x03, 0);
    aciaWriteRegister(0x00, 0x96, 0);
    runTo(10);
    EXPECT_EQ(g_kbdAcia.status & (kAciaRdrf | kAciaFe), kAciaRdrf | kAciaFe);
    aciaReadRegister(0x02, cpuCycleOfHd6301(10));
    runTo(65530);
    EXPECT_EQ(g_kbdAcia.status & kAciaRdrf, 0);
    runTo(65545);
    EXPECT_EQ(g_kbdAcia.status & (kAciaRdrf | kAciaFe), kAciaRdrf | kAciaFe);
    // Noise is the only activity: the run asks to be woken for the next noise byte.
    int32_t next = ikbdRun();
    EXPECT_GE(next, 1);
    EXPECT_LE(next, 626);
}

TEST(AciaLink, RunResultWhenIdle) {
    startLink();
    EXPECT_EQ(g_aciaFlags & kAciaSerialActivity, 0);
    EXPECT_EQ(ikbdRun(), 626);
    aciaWriteRegister(0x02, 0x12, 0);
    EXPECT_EQ(ikbdRun(), 626);  // a countdown longer than 625 is answered as 625 + 1
    runTo(1000);
    EXPECT_EQ(ikbdRun(), g_aciaToSciCountdown + 1);
    // A run for the same Odometer executes nothing.
    int32_t clock = g_hd6301Time;
    ikbdRun();
    EXPECT_EQ(g_hd6301Time, clock);
}

// An ACIA access runs the processor up to the access's own cycle, not to the slice start.
TEST(AciaLink, AccessRunsToItsOwnCycle) {
    startLink();
    g_cpu.Odometer = 0;
    aciaReadRegister(0x00, 40000);
    EXPECT_GE(g_hd6301Time, ikbdClockAtCycle(40000));
    EXPECT_LT(g_hd6301Time, ikbdClockAtCycle(40000) + 32 * 12);
    aciaReadByte(0xFFFC00, nullptr, 80000);
    EXPECT_GE(g_hd6301Time, ikbdClockAtCycle(80000));
}

TEST(AciaLink, ProcessorResetKeepsTheLinkSane) {
    startLink();
    // Stale requests do not survive a reset.
    g_hd6301.pendingIrq = 0x7F;
    ikbdReset();
    EXPECT_EQ(g_hd6301.pendingIrq, 0);
    EXPECT_TRUE(g_linkFlags & kLinkNoise);
    EXPECT_TRUE(g_linkFlags & kLinkSciNotE128);
    EXPECT_EQ(g_sciByteTime, 40960);
    // A reset during a MIDI byte leaves the transmitter ready for the next byte.
    aciaWriteRegister(0x04, 0x03, 0);
    aciaWriteRegister(0x04, 0x95, 0);
    aciaWriteRegister(0x06, 0x01, 0);
    aciaWriteRegister(0x06, 0x02, 0);
    EXPECT_EQ(g_midiAcia.status & kAciaTdre, 0);
    ikbdReset();
    EXPECT_EQ(g_midiAcia.status & kAciaTdre, kAciaTdre);
    aciaWriteRegister(0x06, 0x03, 0);
    EXPECT_TRUE(g_linkFlags & kLinkMidiTx);
    runTo(330);
    EXPECT_FALSE(g_linkFlags & kLinkMidiTx);
    EXPECT_EQ(g_midiTxState, 0);
}

TEST(AciaLink, MidiByteTimes) {
    startLink();
    aciaWriteRegister(0x04, 0x03, 0);
    aciaWriteRegister(0x04, 0x95, 0);
    EXPECT_EQ(g_midiByteTime, 320);
    EXPECT_FALSE(g_aciaFlags & kAciaMidiMismatch);
    aciaWriteRegister(0x06, 0x10, 0);
    aciaWriteRegister(0x06, 0x20, 0);
    EXPECT_EQ(g_midiAcia.status & kAciaTdre, 0);
    runTo(322);
    EXPECT_EQ(g_midiAcia.status & kAciaTdre, kAciaTdre);
    EXPECT_TRUE(g_linkFlags & kLinkMidiTx);
    runTo(645);
    EXPECT_FALSE(g_linkFlags & kLinkMidiTx);
    aciaWriteRegister(0x04, 0x96, 0);
    EXPECT_TRUE(g_aciaFlags & kAciaMidiMismatch);
    EXPECT_EQ(g_midiByteTime, 1280);
}

// The echo program returns every byte the 68000 side sends, one byte time each way.
TEST(AciaLink, EchoProgramRoundTrips) {
    std::ifstream file(std::string(KALMO_BINARY_DIR) + "/tests/keyboard/keyboard_echo.bin",
                       std::ios::binary);
    ASSERT_TRUE(file.good());
    std::vector<uint8_t> program((std::istreambuf_iterator<char>(file)), {});
    ASSERT_EQ(program.size(), 4096u);
    std::array<uint8_t, 4096> image;
    std::copy(program.begin(), program.end(), image.begin());
    startProcessor(image);
    resetMfpImage();
    aciaWriteRegister(0x00, 0x03, 0);
    aciaWriteRegister(0x00, 0x96, 0);
    // Let the program set up its SCI (and take the noise byte the unset SCI delivers).
    runTo(200);
    aciaReadRegister(0x02, cpuCycleOfHd6301(200));
    ASSERT_FALSE(lineAsserted());
    double start = 200;
    const uint8_t bytes[] = {0x80, 0x01, 0x00, 0xFF, 0x5A, 0x16};
    for (uint8_t byte : bytes) {
        SCOPED_TRACE(byte);
        aciaWriteRegister(0x02, byte, cpuCycleOfHd6301(start));
        // 1280 cycles to the SCI, the program's few cycles, 1380 back.
        runTo(start + 1280 + 1380);
        EXPECT_EQ(g_kbdAcia.status & kAciaRdrf, 0);
        EXPECT_FALSE(lineAsserted());
        runTo(start + 1280 + 1380 + 40);
        EXPECT_EQ(g_kbdAcia.status & (kAciaRdrf | kAciaFe | kAciaOvrn), kAciaRdrf);
        EXPECT_TRUE(lineAsserted());
        EXPECT_EQ(g_mfpRegs[kMfpIprb] & kMfpChannelAcia, kMfpChannelAcia);
        g_mfpRegs[kMfpIprb] = 0;
        start += 1280 + 1380 + 40;
        EXPECT_EQ(aciaReadRegister(0x02, cpuCycleOfHd6301(start)), byte);
        EXPECT_FALSE(lineAsserted());
    }
}

}  // namespace
