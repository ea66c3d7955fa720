// HD6301 on-chip peripherals: ports 1-4, the 16-bit timer, the SCI, port 3 control and RAM
// control, as seen through the register window 0x00-0x14; the keyboard matrix on the ports,
// the joystick/mouse ports and the spreading of host mouse motion into quadrature steps.
#pragma once

#include <array>
#include <cstdint>

// Register addresses of the window.
enum Hd6301Register : uint16_t {
    kRegP1Ddr = 0x00,
    kRegP2Ddr = 0x01,
    kRegP1Data = 0x02,
    kRegP2Data = 0x03,
    kRegP3Ddr = 0x04,
    kRegP4Ddr = 0x05,
    kRegP3Data = 0x06,
    kRegP4Data = 0x07,
    kRegTcsr = 0x08,
    kRegFrcHigh = 0x09,
    kRegFrcLow = 0x0A,
    kRegOcrHigh = 0x0B,
    kRegOcrLow = 0x0C,
    kRegIcrHigh = 0x0D,
    kRegIcrLow = 0x0E,
    kRegP3Csr = 0x0F,
    kRegRmcr = 0x10,
    kRegTrcsr = 0x11,
    kRegRdr = 0x12,
    kRegTdr = 0x13,
    kRegRamControl = 0x14,
};

// TCSR bits.
constexpr uint8_t kTcsrIcf = 0x80, kTcsrOcf = 0x40, kTcsrTof = 0x20, kTcsrEici = 0x10,
                  kTcsrEoci = 0x08, kTcsrEtoi = 0x04, kTcsrIedg = 0x02, kTcsrOlvl = 0x01;
// TRCSR bits.
constexpr uint8_t kTrcsrRdrf = 0x80, kTrcsrOrfe = 0x40, kTrcsrTdre = 0x20, kTrcsrRie = 0x10,
                  kTrcsrRe = 0x08, kTrcsrTie = 0x04, kTrcsrTe = 0x02, kTrcsrWu = 0x01;

// g_linkFlags bits.
constexpr uint8_t kLinkAciaToSci = 0x01;    // a byte travels from the keyboard ACIA to the SCI
constexpr uint8_t kLinkReceiveError = 0x02; // never set; counts as a receive error
constexpr uint8_t kLinkSciToAcia = 0x04;    // a byte travels from the SCI to the keyboard ACIA
constexpr uint8_t kLinkSciNotE128 = 0x08;   // the SCI's rate is not E/128
constexpr uint8_t kLinkWakeUp = 0x10;       // the wake-up countdown runs
constexpr uint8_t kLinkNoise = 0x20;        // SCI clock control 00: noise mode
constexpr uint8_t kLinkKbdMismatch = 0x40;  // keyboard ACIA setting does not match the SCI
constexpr uint8_t kLinkMidiTx = 0x80;       // a MIDI byte is being sent
constexpr uint8_t kLinkActivityMask = kLinkAciaToSci | kLinkSciToAcia | kLinkWakeUp | kLinkNoise |
                                      kLinkMidiTx;

// g_aciaFlags bits.
constexpr uint8_t kAciaKbdRunning = 0x01;
constexpr uint8_t kAciaMidiRunning = 0x02;
constexpr uint8_t kAciaMidiTxIrq = 0x04;
constexpr uint8_t kAciaKbdTxIrq = 0x08;
constexpr uint8_t kAciaKbdResetSeen = 0x10;
constexpr uint8_t kAciaMidiResetSeen = 0x20;
constexpr uint8_t kAciaSerialActivity = 0x40;
constexpr uint8_t kAciaMidiMismatch = 0x80;

struct MouseAxis {
    int32_t accumulator;  // clock units (1/32 cycle)
    int32_t period;       // clock units per step, 0 = standing still
    int32_t remaining;    // steps still owed (signed)
    uint8_t direction;    // 1 = count up
};

struct KeyMatrixEntry {
    uint8_t column;   // 1-16; column 16 is never scanned
    uint8_t rowMask;  // 0 for an unmapped code
};

extern const std::array<KeyMatrixEntry, 128> keyMatrixTable;

extern uint32_t g_frc;
extern int32_t g_ocrCountdown;
extern uint8_t g_tcsrFlagsSeen;
extern uint8_t g_trcsrFlagsSeen;

// Serial link state shared with the ACIA pair.
extern int32_t g_sciByteTime;
extern uint8_t g_sciTxShift;
extern int32_t g_sciToAciaCountdown;
extern int32_t g_wakeUpCountdown;
extern int32_t g_noiseCountdown;
extern int32_t g_noisePeriod;
extern uint8_t g_linkFlags;
extern uint8_t g_aciaFlags;

extern int32_t g_mousePhase[4];  // port 0 X, port 0 Y, port 1 X, port 1 Y
extern MouseAxis g_mouseAxes[4];
extern int32_t g_mouseSpan[2];

// Register window (addresses below 0x80)
uint8_t hd6301ReadRegister(uint16_t address);
void hd6301WriteRegister(uint16_t address, uint8_t value);

// Ports as read
uint8_t hd6301ReadPort1();
uint8_t hd6301ReadPort2();
uint8_t hd6301ReadPort3();
uint8_t hd6301ReadPort4();

// Per-run and per-step work
void hd6301TimerStep(int32_t cycles);
void hd6301MouseSetup(int32_t target);
void hd6301MouseStep(int32_t units);
// True while some mouse axis has steps to make (set up by hd6301MouseSetup for the run).
bool hd6301MouseMoving();
void hd6301RecomputeSciIrq();
void hd6301ResetPeripherals();

// Clears link-flag bits; clears the serial-activity flag once no activity bit remains.
void linkFlagsClear(uint8_t bits);
void linkFlagsSet(uint8_t bits);  // also sets serial activity

// Keyboard matrix
void ikbdSetKey(uint8_t scanCode);
