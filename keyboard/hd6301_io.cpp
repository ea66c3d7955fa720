// HD6301 on-chip peripherals: register window, ports, timer, SCI registers, key matrix, mouse.
#include "keyboard/hd6301_io.h"

#include <array>

#include "keyboard/acia.h"
#include "keyboard/hd6301.h"
#include "keyboard/hd6301_idle.h"
#include "keyboard/ikbd_input.h"

// Models the chip's peripherals as bytes in page 0 of g_hd6301Memory plus a few globals for what
// those bytes can't hold. Firmware accesses go through hd6301ReadRegister and hd6301WriteRegister,
// whose side effects move flags, countdowns and the request bits in g_hd6301.pendingIrq. Time
// enters through hd6301TimerStep and hd6301MouseStep. The host enters through ikbdSetKey, which
// edits the matrix bytes, and through g_hostInput, which the port reads turn into pin levels.
// hd6301MouseSetup has to turn new motion into axis periods before hd6301MouseStep can move the
// phases. Accesses tied to the counter's value also raise g_hd6301TimedAccesses, which keeps them
// out of replayed idle periods.
uint32_t g_frc = 0;
// Holds the cycles to the next compare match minus one, so the match comes when it drops below
// zero. 0xFFFE is what ocrCountdownFrom gives for a counter of 0 and a compare value of 0xFFFF.
int32_t g_ocrCountdown = 0xFFFE;
// The flags the firmware has read as set. The chip clears a flag in two steps, a status read and
// then a data access, and this remembers the first step; g_trcsrFlagsSeen does the same for the
// serial flags.
uint8_t g_tcsrFlagsSeen = 0;
uint8_t g_trcsrFlagsSeen = 0x20;

int32_t g_sciByteTime = 40960;
uint8_t g_sciTxShift = 0;
int32_t g_sciToAciaCountdown = 0;
int32_t g_wakeUpCountdown = 0;
int32_t g_noiseCountdown = 0;
int32_t g_noisePeriod = 65535;
// linkFlagsSet and linkFlagsClear keep the kAciaSerialActivity bit of g_aciaFlags in step with
// these bits. A direct write is fit only for bits outside kLinkActivityMask.
uint8_t g_linkFlags = 0;
uint8_t g_aciaFlags = 0;

int32_t g_mousePhase[4] = {0, 0, 0, 0};
MouseAxis g_mouseAxes[4] = {};
int32_t g_mouseSpan[2] = {0, 0};

namespace {

// The keyboard matrix, row by row: the scan code at each of columns 1-15 (0 where there is none).
// Codes 0x44 and 0x62 share column 11 of row 0x01.
constexpr uint8_t kMatrixRows[8][15] = {
    /* 0x01 */ {0x00, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x61, 0x63, 0x65, 0x00},
    /* 0x02 */ {0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x0D, 0x0E, 0x48, 0x64, 0x66},
    /* 0x04 */ {0x00, 0x00, 0x00, 0x00, 0x02, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x29, 0x53, 0x47, 0x67, 0x69},
    /* 0x08 */ {0x00, 0x00, 0x00, 0x00, 0x0F, 0x11, 0x13, 0x15, 0x16, 0x18, 0x1A, 0x52, 0x4B, 0x68, 0x4A},
    /* 0x10 */ {0x1D, 0x00, 0x00, 0x00, 0x10, 0x12, 0x14, 0x22, 0x17, 0x19, 0x1B, 0x2B, 0x50, 0x6A, 0x6C},
    /* 0x20 */ {0x00, 0x2A, 0x00, 0x00, 0x1E, 0x1F, 0x21, 0x23, 0x24, 0x26, 0x27, 0x1C, 0x4D, 0x6B, 0x4E},
    /* 0x40 */ {0x00, 0x00, 0x38, 0x00, 0x60, 0x20, 0x2E, 0x30, 0x25, 0x33, 0x34, 0x28, 0x6D, 0x6E, 0x6F},
    /* 0x80 */ {0x00, 0x00, 0x00, 0x36, 0x2C, 0x2D, 0x2F, 0x31, 0x32, 0x39, 0x3A, 0x35, 0x70, 0x71, 0x72},
};

// Inverts kMatrixRows, so that a scan code leads straight to its column and row bit. Code 0x1C
// stands at index 11 of row 0x20 and gets {12, 0x20}: its key is bit 5 of the byte at 0x3C.
constexpr std::array<KeyMatrixEntry, 128> buildKeyMatrixTable() {
    std::array<KeyMatrixEntry, 128> table{};
    // The zero row mask is what makes ikbdSetKey ignore a code that has no key.
    for (auto& entry : table) entry = {16, 0};  // unmapped: column 16, no row
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 15; ++column) {
            uint8_t code = kMatrixRows[row][column];
            if (code != 0)
                table[code] = {static_cast<uint8_t>(column + 1),
                                       static_cast<uint8_t>(1 << row)};
        }
    }
    table[0x62] = table[0x44];
    return table;
}

// Raw access to the stored byte, without the side effects of hd6301ReadRegister and
// hd6301WriteRegister.
uint8_t& reg(uint16_t address) { return g_hd6301Memory[address]; }

// A column's byte has one bit for each row, 0 while the key there is pressed. Columns 1-15 lie at
// 0x31-0x3F, where the register window has no registers.
uint8_t matrixColumn(int column) { return g_hd6301Memory[0x30 + column]; }

uint16_t ocrValue() { return static_cast<uint16_t>((reg(kRegOcrHigh) << 8) | reg(kRegOcrLow)); }

// Cycles until the output compare matches, minus one; a result of 0 becomes 65536 unless
// keepZero (the match then falls on the next cycle).
int32_t ocrCountdownFrom(uint32_t counter, bool keepZero) {
    // The 16-bit mask handles a compare value behind the counter. With the counter at 0x0FF0 and a
    // compare value of 0x1000 the result is 15, and the 16th cycle takes it below zero. Equal
    // values give 65535, a match one full turn later.
    int32_t countdown = static_cast<int32_t>((ocrValue() - counter - 1) & 0xFFFF);
    if (countdown == 0 && !keepZero) countdown = 65536;
    return countdown;
}

void clearOcfAfterOcrWrite() {
    // The flag goes only if a TCSR read has shown it set; a match the firmware hasn't seen yet
    // survives the write.
    if (g_tcsrFlagsSeen & kTcsrOcf) {
        g_tcsrFlagsSeen &= static_cast<uint8_t>(~kTcsrOcf);
        reg(kRegTcsr) &= static_cast<uint8_t>(~kTcsrOcf);
        g_hd6301.pendingIrq &= static_cast<uint8_t>(~0x04);
    }
}

void inputCapture() {
    ++g_hd6301TimedAccesses;
    reg(kRegTcsr) |= kTcsrIcf;
    // g_frc moves on only when hd6301TimerStep is given the step's cycles, so those spent so far
    // in this instruction are added. The sum can pass 0xFFFF, hence the mask.
    uint32_t captured = (g_frc + static_cast<uint32_t>(g_hd6301.stepCycles)) & 0xFFFF;
    reg(kRegIcrHigh) = static_cast<uint8_t>(captured >> 8);
    reg(kRegIcrLow) = static_cast<uint8_t>(captured);
    if (reg(kRegTcsr) & kTcsrEici) g_hd6301.pendingIrq |= 0x08;
}

uint8_t readPort(int port) {
    switch (port) {
    case 1: return hd6301ReadPort1();
    case 2: return hd6301ReadPort2();
    case 3: return hd6301ReadPort3();
    default: return hd6301ReadPort4();
    }
}

uint8_t mergeWithInput(uint16_t dataAddress, uint16_t ddrAddress, uint8_t input) {
    // Output pins read back the latch and input pins the outside level. A latch of 0xA5 with
    // direction 0xF0 and input 0x3C reads 0xAC.
    uint8_t ddr = reg(ddrAddress);
    return static_cast<uint8_t>((reg(dataAddress) & ddr) | (input & ~ddr));
}

// A DDR write: pins turning from input to output start at the level they were reading.
void writeDdr(uint16_t ddrAddress, uint16_t dataAddress, int port, uint8_t value) {
    uint8_t oldDdr = reg(ddrAddress);
    // Bits that go from 0 to 1: an old direction of 0x0F and a new one of 0x3C give 0x30.
    uint8_t newOut = static_cast<uint8_t>((oldDdr ^ value) & value);
    if (newOut == 0) {
        reg(ddrAddress) = value;
        return;
    }
    if (ddrAddress == kRegP2Ddr && ((oldDdr ^ value) & 1) && !(value & 1) &&
        !(reg(kRegTcsr) & kTcsrIedg))
        inputCapture();
    // Must come before the new direction is stored: the port read merges by direction, and would
    // return the old latch bits for the very pins whose outside level is wanted.
    uint8_t levels = readPort(port);
    reg(ddrAddress) = value;
    reg(dataAddress) = static_cast<uint8_t>((reg(dataAddress) & ~newOut) | (levels & newOut));
}

void writePortData(uint16_t dataAddress, uint16_t ddrAddress, uint8_t value) {
    // Only output pins take the new value. The latch bit of an input pin stays as it was, until
    // writeDdr loads it with the pin's level.
    uint8_t ddr = reg(ddrAddress);
    reg(dataAddress) = static_cast<uint8_t>((reg(dataAddress) & ~ddr) | (value & ddr));
}

void writeRmcr(uint8_t value) {
    reg(kRegRmcr) = value;
    uint8_t rate = value & 3;
    if (value & 0x0C) {
        linkFlagsClear(kLinkNoise);
        if (rate == 1) linkFlagsClear(kLinkSciNotE128);
    } else {
        // A noise countdown already running isn't restarted, so repeated writes of the same mode
        // don't put off its end.
        if (!(g_linkFlags & kLinkNoise)) g_noiseCountdown = g_noisePeriod;
        linkFlagsSet(kLinkNoise);
    }
    // The new byte time applies to transfers started from now on; a byte already under way keeps
    // the countdown it was given.
    switch (rate) {
    case 0: g_linkFlags |= kLinkSciNotE128; g_sciByteTime = 160; break;
    case 1: g_sciByteTime = 1380; break;
    case 2: g_linkFlags |= kLinkSciNotE128; g_sciByteTime = 10240; break;
    default: g_linkFlags |= kLinkSciNotE128; g_sciByteTime = 40960; break;
    }
}

void writeTrcsr(uint8_t value) {
    uint8_t trcsr = reg(kRegTrcsr);
    // Only a change of the wake-up bit from 0 to 1 starts the countdown, so writing it again while
    // it is set doesn't extend the wait.
    if (!(trcsr & kTrcsrWu) && (value & kTrcsrWu) && (g_aciaFlags & kAciaKbdRunning)) {
        if (g_linkFlags & kLinkAciaToSci) {
            value &= static_cast<uint8_t>(~kTrcsrWu);  // no wake-up while a byte is arriving
        } else {
            linkFlagsSet(kLinkWakeUp);
            g_wakeUpCountdown = g_sciByteTime;
        }
    }
    // The upper three bits are status and keep their value; the lower five come from the firmware.
    // As these include the interrupt enables, the request is worked out again afterwards.
    reg(kRegTrcsr) = static_cast<uint8_t>((trcsr & 0xE0) | (value & 0x1F));
    hd6301RecomputeSciIrq();
}

void writeTdr(uint8_t value) {
    reg(kRegTdr) = value;
    if (!(g_trcsrFlagsSeen & kTrcsrTdre)) return;  // TDRE was not seen: nothing is sent
    // Each send uses up the sighting of TDRE, so the firmware has to read TRCSR again before its
    // next write to TDR can send.
    g_trcsrFlagsSeen &= static_cast<uint8_t>(~kTrcsrTdre);
    if (g_linkFlags & kLinkSciToAcia) {
        reg(kRegTrcsr) &= static_cast<uint8_t>(~kTrcsrTdre);  // the byte waits in TDR
        hd6301RecomputeSciIrq();
    } else {
        // With the shifter free the byte moves there at once and TDRE stays set in TRCSR, so a
        // second byte can be queued while this one goes out.
        linkFlagsSet(kLinkSciToAcia);
        g_sciToAciaCountdown = g_sciByteTime;
        g_sciTxShift = value;
    }
}

void writeRamControl(uint8_t value) {
    reg(kRegRamControl) = static_cast<uint8_t>(value | 0x3F);
    if (value & 0x40) return;
    // With the RAM switched off the processor runs through 0x00-0xFF as through 0xFF bytes.
    while (g_hd6301.pc <= 0x00FF) {
        // Each 0xFF is a three-byte instruction of 5 cycles. From 0x0080 it takes 43 of them, 215
        // cycles, to leave the page at 0x0101.
        g_hd6301.pc = static_cast<uint16_t>(g_hd6301.pc + 3);
        g_hd6301.stepCycles += 5;
    }
}

uint8_t gray(int32_t phase) {
    // Neighbouring phases differ in one bit, as the two signals of a quadrature encoder do, and
    // the order of the codes tells the direction. The mask also wraps negative phases: -1 gives
    // index 3.
    constexpr uint8_t kGray[4] = {0, 2, 3, 1};
    return kGray[phase & 3];
}

// One joystick/mouse port's nibble in bits 0-3.
uint8_t portNibble(int port) {
    // Lines are active low: a joystick direction pulls its bit to 0, and an empty port reads 0x0F.
    // A mouse puts its X phase in bits 0-1 and its Y phase in bits 2-3, so phases 1 and 2 read as
    // 0x0E.
    const HostPortInput& input = g_hostInput.ports[port];
    switch (input.device) {
    case kPortJoystick: return static_cast<uint8_t>(~input.directions & 0x0F);
    case kPortMouse:
        return static_cast<uint8_t>(gray(g_mousePhase[port * 2]) |
                                    (gray(g_mousePhase[port * 2 + 1]) << 2));
    default: return 0x0F;
    }
}

void setupAxis(MouseAxis& axis, int32_t motion, int32_t span) {
    // Steps not yet made carry over into the new motion, and steps made beyond the last goal are
    // taken off it.
    axis.remaining += motion;
    axis.accumulator = 0;
    if (axis.remaining < 0) {
        axis.direction = 0;
        // Spreads the steps evenly over the span: 4 steps over 16000 units give one every 4000.
        // With more steps than units the division gives 0, which leaves the axis still and its
        // steps in remaining for the next motion.
        axis.period = span / -axis.remaining;
    } else if (axis.remaining > 0) {
        axis.direction = 1;
        axis.period = span / axis.remaining;
    } else {
        axis.period = 0;
    }
}

}  // namespace

constexpr std::array<KeyMatrixEntry, 128> keyMatrixTable = buildKeyMatrixTable();

void linkFlagsClear(uint8_t bits) {
    g_linkFlags &= static_cast<uint8_t>(~bits);
    // The activity bit is shared by all the links in the mask, so it falls only when the last of
    // them has stopped.
    if ((bits & kLinkActivityMask) && !(g_linkFlags & kLinkActivityMask))
        g_aciaFlags &= static_cast<uint8_t>(~kAciaSerialActivity);
}

void linkFlagsSet(uint8_t bits) {
    g_linkFlags |= bits;
    if (bits & kLinkActivityMask) g_aciaFlags |= kAciaSerialActivity;
}

void hd6301RecomputeSciIrq() {
    uint8_t trcsr = reg(kRegTrcsr);
    // The serial request is a level worked out from TRCSR, not a latched event, so whatever
    // changes a flag or an enable there has to call this again. Only bit 0 of pendingIrq is
    // touched; bits 1 to 3 belong to the timer.
    bool request = ((trcsr & (kTrcsrRdrf | kTrcsrOrfe)) && (trcsr & kTrcsrRie)) ||
                   ((trcsr & kTrcsrTdre) && (trcsr & kTrcsrTie));
    g_hd6301.pendingIrq = static_cast<uint8_t>((g_hd6301.pendingIrq & ~0x01) | (request ? 1 : 0));
}

uint8_t hd6301ReadRegister(uint16_t address) {
    switch (address) {
    case kRegP1Ddr:                 // P1DDR (W)
    case kRegP2Ddr:                 // P2DDR (W)
    case kRegP3Ddr:                 // P3DDR (W)
    case kRegP4Ddr:                 // P4DDR (W)
    case kRegRmcr:                  // RMCR (W)
    case kRegTdr: return 0xFF;      // TDR (W)
    case kRegP1Data: return hd6301ReadPort1();  // port 1 data (R/W)
    case kRegP2Data: return hd6301ReadPort2();  // port 2 data (R/W)
    case kRegP3Data: return hd6301ReadPort3();  // port 3 data (R/W)
    case kRegP4Data: return hd6301ReadPort4();  // port 4 data (R/W)
    case kRegTcsr:                              // TCSR (R/W)
        // First half of clearing a timer flag: reading counter high, writing the compare value or
        // reading capture high clears only the flags noted here.
        g_tcsrFlagsSeen |= static_cast<uint8_t>(reg(kRegTcsr) & 0xE0);
        return reg(kRegTcsr);
    case kRegFrcHigh:  // FRC high (R/W): latches the low byte
        ++g_hd6301TimedAccesses;
        // A later read of the low byte gets this latched value, so the two halves belong to one
        // moment even if the counter has carried in between. At 0x12FF the pair reads 0x12 and
        // 0xFF.
        reg(kRegFrcLow) = static_cast<uint8_t>(g_frc);
        if (g_tcsrFlagsSeen & kTcsrTof) {
            g_tcsrFlagsSeen &= static_cast<uint8_t>(~kTcsrTof);
            reg(kRegTcsr) &= static_cast<uint8_t>(~kTcsrTof);
            g_hd6301.pendingIrq &= static_cast<uint8_t>(~0x02);
        }
        return static_cast<uint8_t>(g_frc >> 8);
    case kRegFrcLow:       // FRC low latch (R/W)
    case kRegOcrHigh:      // OCR high (R/W)
    case kRegOcrLow:       // OCR low (R/W)
    case kRegIcrLow:       // ICR low (R)
    case kRegRamControl:   // RAM control (R/W)
        return reg(address);
    case kRegIcrHigh:  // ICR high (R)
        if (g_tcsrFlagsSeen & kTcsrIcf) {
            g_tcsrFlagsSeen &= static_cast<uint8_t>(~kTcsrIcf);
            reg(kRegTcsr) &= static_cast<uint8_t>(~kTcsrIcf);
            g_hd6301.pendingIrq &= static_cast<uint8_t>(~0x08);
        }
        return reg(kRegIcrHigh);
    case kRegP3Csr: return static_cast<uint8_t>((reg(kRegP3Csr) & 0x58) | 0x27);  // P3CSR (R/W)
    case kRegTrcsr:  // TRCSR (R/W)
        g_trcsrFlagsSeen |= static_cast<uint8_t>(reg(kRegTrcsr) & 0xE0);
        return reg(kRegTrcsr);
    case kRegRdr: {  // RDR (R): completes the flag clearing begun by a TRCSR read
        uint8_t value = reg(kRegRdr);
        // Clears only the receive flags that a TRCSR read has shown; one raised since then stays
        // for the next round.
        reg(kRegTrcsr) &= static_cast<uint8_t>(~(g_trcsrFlagsSeen & (kTrcsrRdrf | kTrcsrOrfe)));
        // Forgets the two receive flags but keeps the sighting of TDRE, which writeTdr needs.
        g_trcsrFlagsSeen &= 0x3F;
        hd6301RecomputeSciIrq();
        return value;
    }
    default: return 0xFF;  // 0x15-0x7F: no registers
    }
}

void hd6301WriteRegister(uint16_t address, uint8_t value) {
    if (address >= kRegTcsr && address <= kRegIcrLow) ++g_hd6301TimedAccesses;
    switch (address) {
    case kRegP1Ddr: writeDdr(kRegP1Ddr, kRegP1Data, 1, value); break;  // P1DDR (W)
    case kRegP2Ddr: writeDdr(kRegP2Ddr, kRegP2Data, 2, value); break;  // P2DDR (W)
    case kRegP3Ddr: writeDdr(kRegP3Ddr, kRegP3Data, 3, value); break;  // P3DDR (W)
    case kRegP4Ddr: writeDdr(kRegP4Ddr, kRegP4Data, 4, value); break;  // P4DDR (W)
    case kRegP1Data: writePortData(kRegP1Data, kRegP1Ddr, value); break;  // port 1 (R/W)
    case kRegP2Data: {                                                    // port 2 (R/W)
        // Taken before the write, as the edge test needs the old level of the bit.
        uint8_t oldBit = reg(kRegP2Data) & 1;
        writePortData(kRegP2Data, kRegP2Ddr, value);
        if (reg(kRegP2Ddr) & 0x02) {
            uint8_t newBit = value & reg(kRegP2Ddr) & 1;
            bool risingEdge = reg(kRegTcsr) & kTcsrIedg;
            if (risingEdge ? (oldBit == 0 && newBit == 1) : (oldBit == 1 && newBit == 0))
                inputCapture();
        }
        break;
    }
    case kRegP3Data: writePortData(kRegP3Data, kRegP3Ddr, value); break;  // port 3 (R/W)
    case kRegP4Data: writePortData(kRegP4Data, kRegP4Ddr, value); break;  // port 4 (R/W)
    case kRegTcsr: {  // TCSR (R/W): flags 7-5 are read-only
        reg(kRegTcsr) = static_cast<uint8_t>((reg(kRegTcsr) & 0xE0) | (value & 0x1F));
        uint8_t requests = static_cast<uint8_t>(((value & 0x20) && (value & 0x04) ? 0x02 : 0) |
                                                ((value & 0x40) && (value & 0x08) ? 0x04 : 0) |
                                                ((value & 0x80) && (value & 0x10) ? 0x08 : 0));
        g_hd6301.pendingIrq = static_cast<uint8_t>((g_hd6301.pendingIrq & ~0x0E) | requests);
        break;
    }
    case kRegFrcHigh:  // FRC high (R/W): a write presets the counter to 0xFFF8
        g_frc = 0xFFF8;
        g_ocrCountdown = ocrCountdownFrom(0xFFF8, false);
        // Kept for the low-byte write, which joins both halves: 0x12 followed by 0x34 sets the
        // counter to 0x1234. The countdown is derived from the counter, so each of the two writes
        // works it out anew.
        reg(kRegFrcHigh) = value;
        break;
    case kRegFrcLow:  // FRC low (R/W)
        g_frc = static_cast<uint32_t>((reg(kRegFrcHigh) << 8) | value);
        g_ocrCountdown = ocrCountdownFrom(g_frc, false);
        break;
    case kRegOcrHigh:  // OCR high (R/W)
        reg(kRegOcrHigh) = value;
        g_ocrCountdown = ocrCountdownFrom(g_frc, false);
        clearOcfAfterOcrWrite();
        break;
    case kRegOcrLow:  // OCR low (R/W)
        reg(kRegOcrLow) = value;
        // Unlike the high-byte write, this one lets a countdown of 0 stand, so a compare value one
        // ahead of the counter matches on the next cycle and not a full turn later.
        g_ocrCountdown = ocrCountdownFrom(g_frc, true);
        clearOcfAfterOcrWrite();
        break;
    case kRegP3Csr: reg(kRegP3Csr) = value; break;    // P3CSR (R/W)
    case kRegRmcr: writeRmcr(value); break;           // RMCR (W)
    case kRegTrcsr: writeTrcsr(value); break;         // TRCSR (R/W)
    case kRegTdr: writeTdr(value); break;             // TDR (W)
    case kRegRamControl: writeRamControl(value); break;  // RAM control (R/W)
    default: break;  // ICR, RDR (read-only) and 0x15-0x7F
    }
}

uint8_t hd6301ReadPort1() {
    // A 0 in the port 3 or port 4 latch selects a column, and the selected columns are ANDed, so a
    // pressed key in any of them pulls its row low. With port 3 at 0xFB, port 4 at 0xFF and only
    // key 0x3B down, column 2 gives 0xFE.
    uint8_t input = 0xFF;
    uint8_t columns3 = reg(kRegP3Data), columns4 = reg(kRegP4Data);
    for (int column = 1; column <= 7; ++column)
        if (!(columns3 & (1 << column))) input &= matrixColumn(column);
    for (int column = 8; column <= 15; ++column)
        if (!(columns4 & (1 << (column - 8)))) input &= matrixColumn(column);
    return mergeWithInput(kRegP1Data, kRegP1Ddr, input);
}

uint8_t hd6301ReadPort2() {
    const HostPortInput& port0 = g_hostInput.ports[0];
    const HostPortInput& port1 = g_hostInput.ports[1];
    uint8_t input = 0xF8;
    if (!(port0.device != kPortNone && port0.button)) input |= 0x02;
    // The fire line of port 1 also works with nothing plugged in there while port 0 has a mouse,
    // because the mouse's second button shares that line.
    bool fire1 = port1.button && (port1.device != kPortNone || port0.device == kPortMouse);
    if (!fire1) input |= 0x04;
    return mergeWithInput(kRegP2Data, kRegP2Ddr, input);
}

// Reverse scan: the rows are driven from the port 1 latch and a column line reads 0 while a
// pressed key joins it to a row driven low.
static bool columnIdle(int column) { return (matrixColumn(column) | g_hd6301Memory[kRegP1Data]) == 0xFF; }

uint8_t hd6301ReadPort3() {
    // Bit 0 has no column behind it and reads 1.
    uint8_t input = 0x01;
    for (int column = 1; column <= 7; ++column)
        if (columnIdle(column)) input |= static_cast<uint8_t>(1 << column);
    return mergeWithInput(kRegP3Data, kRegP3Ddr, input);
}

uint8_t hd6301ReadPort4() {
    uint8_t input;
    // Port 2's bit 0, driven high, switches this port to matrix columns 8-15; otherwise it carries
    // the two joystick ports, port 0 in the low nibble and port 1 in the high one.
    if ((reg(kRegP2Ddr) & 1) && (reg(kRegP2Data) & 1)) {
        input = 0;
        for (int k = 0; k < 8; ++k)
            if (columnIdle(8 + k)) input |= static_cast<uint8_t>(1 << k);
    } else {
        input = static_cast<uint8_t>((0xF0 | portNibble(0)) & (0x0F | (portNibble(1) << 4)));
    }
    return mergeWithInput(kRegP4Data, kRegP4Ddr, input);
}

void hd6301TimerStep(int32_t cycles) {
    g_frc += static_cast<uint32_t>(cycles);
    if (g_frc > 0xFFFF) {
        g_frc &= 0xFFFF;
        reg(kRegTcsr) |= kTcsrTof;
        reg(kRegRamControl) &= 0x7F;
        if (reg(kRegTcsr) & kTcsrEtoi) g_hd6301.pendingIrq |= 0x02;
    }
    g_ocrCountdown -= cycles;
    if (g_ocrCountdown < 0) {
        // Keeps the cycles by which the step overshot the match: -3 becomes 65533, so the next
        // match is 65534 cycles away, one full turn after the last.
        g_ocrCountdown &= 0xFFFF;  // the next match one full counter turn later
        reg(kRegTcsr) |= kTcsrOcf;
        if (reg(kRegTcsr) & kTcsrEoci) g_hd6301.pendingIrq |= 0x04;
        // The match copies the output level bit to port 2's bit 1, but only while that pin is an
        // output.
        if (reg(kRegP2Ddr) & 0x02)
            reg(kRegP2Data) = static_cast<uint8_t>((reg(kRegP2Data) & ~0x02) |
                                                   ((reg(kRegTcsr) & kTcsrOlvl) << 1));
    }
}

void hd6301MouseSetup(int32_t target) {
    for (int port = 0; port < 2; ++port) {
        HostPortInput& input = g_hostInput.ports[port];
        MouseAxis& axisX = g_mouseAxes[port * 2];
        MouseAxis& axisY = g_mouseAxes[port * 2 + 1];
        if (input.device != kPortMouse) {
            axisX.period = 0;
            axisY.period = 0;
            continue;
        }
        if (input.newMotion) {
            // Each motion is taken once. It is spread over the run time gathered since the
            // previous motion, so the span is used and cleared before the coming run is added to
            // it below.
            input.newMotion = 0;
            setupAxis(axisX, input.dx, g_mouseSpan[port]);
            setupAxis(axisY, input.dy, g_mouseSpan[port]);
            g_mouseSpan[port] = 0;
        }
        if (g_hd6301Time < target) g_mouseSpan[port] += target - g_hd6301Time;
    }
}

bool hd6301MouseMoving() {
    for (const MouseAxis& axis : g_mouseAxes)
        if (axis.period != 0) return true;
    return false;
}

void hd6301MouseStep(int32_t units) {
    for (int axisIndex = 0; axisIndex < 4; ++axisIndex) {
        MouseAxis& axis = g_mouseAxes[axisIndex];
        if (axis.period == 0) continue;
        axis.accumulator += units;
        // One call can cover several steps, and the rest is kept for the next. With a period of
        // 4000, an accumulator of 3000 and 6000 more units, two steps are made and 1000 units
        // stay.
        while (axis.accumulator >= axis.period) {
            axis.accumulator -= axis.period;
            if (axis.direction) {
                ++g_mousePhase[axisIndex];
                // This may run past zero if no new motion arrives in time; setupAxis then takes
                // the excess off the next motion.
                --axis.remaining;
            } else {
                --g_mousePhase[axisIndex];
                ++axis.remaining;
            }
        }
    }
}

void hd6301ResetPeripherals() {
    g_frc = 0;
    g_ocrCountdown = 0xFFFE;
    g_sciByteTime = 40960;
    reg(kRegTcsr) = 0;
    reg(kRegFrcHigh) = 0;
    reg(kRegFrcLow) = 0;
    reg(kRegP3Csr) = 0x27;
    reg(kRegTrcsr) = kTrcsrTdre;
    g_tcsrFlagsSeen = 0;
    // Counts TDRE as already seen, so the first byte written to TDR after a reset is sent without
    // a TRCSR read before it.
    g_trcsrFlagsSeen = kTrcsrTdre;
    g_sciTxShift = 0;
}

void ikbdSetKey(uint8_t scanCode) {
    const KeyMatrixEntry& entry = keyMatrixTable[scanCode & 0x7F];
    if (entry.rowMask == 0) return;
    uint8_t& column = g_hd6301Memory[0x30 + entry.column];
    // Bit 7 marks a release: 0x3B clears bit 0 at 0x32 and 0xBB sets it again. Codes 0x44 and 0x62
    // share one bit, so releasing either lifts both.
    if (scanCode & 0x80)
        column |= entry.rowMask;
    else
        column &= static_cast<uint8_t>(~entry.rowMask);
}
