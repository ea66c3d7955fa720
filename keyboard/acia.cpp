// MC6850 ACIA pair, the keyboard serial link and the shared interrupt line.
#include "keyboard/acia.h"

#include <algorithm>

#include "cpu/cpu.h"
#include "keyboard/hd6301.h"
#include "keyboard/hd6301_io.h"
#include "machine/mfp.h"

// Emulates the two ACIAs and moves bytes over the serial link by counting down HD6301 cycles. A
// register access first runs the keyboard processor up to the access's cycle, then works on the
// chip's status, control and transmitter state. A data write starts or queues a byte;
// serialLinkStep later finishes it, sets TDRE again or hands the byte to the SCI, and the way back
// ends in aciaKbdReceive. Bits in g_linkFlags tell which countdowns are running. The two IRQ bits
// together decide the one interrupt line, so while running they are changed through the raise and
// clear functions.
AciaRegisters g_kbdAcia = {0, 0, 0};
AciaRegisters g_midiAcia = {0, 0, 0};

uint8_t g_kbdTxState = 0;
uint8_t g_kbdTxShift = 0;
uint8_t g_kbdTxQueued = 0;
int32_t g_aciaToSciCountdown = 0;
// Ten-bit frame at 128 cycles per bit, as byteTime gives for divide 64: 10 * 128 = 1280.
int32_t g_kbdByteTime = 1280;

uint8_t g_midiTxState = 0;
uint8_t g_midiTxByte = 0;
int32_t g_midiTxCountdown = 0;
// Ten-bit frame at divide 16: 10 * 32 = 320 cycles.
int32_t g_midiByteTime = 320;
// A value of 0 or more makes the MIDI data register read as 0 and lets midiInputStep, not the
// countdown, advance a matching MIDI transmitter.
int16_t g_midiInputWord = -1;

int32_t g_aciaEventTime = 5013;

namespace {

// Control register fields.
constexpr uint8_t kControlDivideMask = 0x03;
// Both divide bits set are a command, not a rate. The control writes return on it before they
// reach byteTime.
constexpr uint8_t kControlMasterReset = 0x03;
constexpr uint8_t kControlTxMask = 0x60;
constexpr uint8_t kControlTxIrq = 0x20;
constexpr uint8_t kControlRxIrq = 0x80;

// Upper limit of serialLinkNextEvent, and its answer while the link has no serial activity.
constexpr int kIdleRunResult = 626;

uint8_t& sciRegister(uint16_t address) { return g_hd6301Memory[address]; }

// Bits 2-4 of the control register. Control 0x96 gives (0x96 >> 2) & 7 = 5: 8 bits, no parity, 1
// stop.
uint8_t wordSelect(const AciaRegisters& acia) { return (acia.control >> 2) & 7; }
bool sevenBits(const AciaRegisters& acia) { return wordSelect(acia) < 4; }
// Means something only for formats with parity; both callers ask sevenBits first.
bool oddParity(const AciaRegisters& acia) { return wordSelect(acia) & 1; }
// 10-bit frames: 7 bits with parity and 1 stop (010, 011), 8 bits without parity, 1 stop (101).
bool tenBitFrame(const AciaRegisters& acia) {
    uint8_t select = wordSelect(acia);
    return select == 2 || select == 3 || select == 5;
}

bool receiveIrqEnabled(const AciaRegisters& acia) { return acia.control & kControlRxIrq; }
bool transmitIrqEnabled(const AciaRegisters& acia) {
    // The two bits are compared as one field: only 01 enables the transmit interrupt, 10 and 11 do
    // not.
    return (acia.control & kControlTxMask) == kControlTxIrq;
}

// The level IRQ should have by the present status and control. It changes nothing; the recompute
// functions compare it with the IRQ bit.
bool irqWanted(const AciaRegisters& acia) {
    return (transmitIrqEnabled(acia) && (acia.status & kAciaTdre)) ||
           (receiveIrqEnabled(acia) && (acia.status & (kAciaRdrf | kAciaOvrn)));
}

int parityOnes(uint8_t value) { return __builtin_popcount(value); }

// The byte as it goes on the line: 7-bit words carry their parity in bit 7.
uint8_t lineByte(const AciaRegisters& acia, uint8_t value) {
    if (!sevenBits(acia)) return value;
    uint8_t data = value & 0x7F;
    bool oddOnes = parityOnes(data) & 1;
    // The parity bit makes the total count of ones odd or even. 0x41 has two ones: it goes out as
    // 0x41 with even parity and as 0xC1 with odd.
    bool parityBit = oddParity(acia) ? !oddOnes : oddOnes;
    return static_cast<uint8_t>(data | (parityBit ? 0x80 : 0));
}

// Both ACIAs drive GPIP bit 4 low (active) while either has IRQ.
void assertLine() {
    g_mfpRegs[kMfpGpip] &= static_cast<uint8_t>(~kMfpGpipAcia);
    // The pending bit is latched only while the channel is enabled in IERB; with the channel off,
    // only the GPIP level shows the request.
    if (g_mfpRegs[kMfpIerb] & kMfpChannelAcia) g_mfpRegs[kMfpIprb] |= kMfpChannelAcia;
    cpuReleaseTimeslice();
}

// Only the level goes back to high. A request already latched in IPRB stays pending.
void releaseLine() {
    g_mfpRegs[kMfpGpip] |= kMfpGpipAcia;
    cpuReleaseTimeslice();
}

// Acts only when the wanted level and the IRQ bit differ. Raising an IRQ that is already set could
// latch the MFP's pending bit a second time for one event.
void recomputeKbdIrq() {
    bool wanted = irqWanted(g_kbdAcia);
    bool set = g_kbdAcia.status & kAciaIrq;
    if (wanted && !set) aciaKbdRaiseIrq();
    else if (!wanted && set) aciaKbdClearIrq();
}

void recomputeMidiIrq() {
    bool wanted = irqWanted(g_midiAcia);
    bool set = g_midiAcia.status & kAciaIrq;
    if (wanted && !set) aciaMidiRaiseIrq();
    else if (!wanted && set) aciaMidiClearIrq();
}

// HD6301 cycles for one whole frame, two for each ACIA clock: divide 1, 16 and 64 give 2, 32 and
// 128 per bit. Control 0x96 has divide 64 and ten bits, so 1280.
int32_t byteTime(const AciaRegisters& acia) {
    int32_t bitTime;
    switch (acia.control & kControlDivideMask) {
    case 0: bitTime = 2; break;
    case 1: bitTime = 32; break;
    default: bitTime = 128; break;
    }
    return bitTime * (tenBitFrame(acia) ? 10 : 11);
}

// Reading the data register clears RDRF, OVRN and PE and releases the line unless a transmit
// interrupt still wants it.
void afterDataRead(AciaRegisters& acia, void (*clearIrq)()) {
    // FE is left alone here; for the keyboard it is set or cleared when the next SCI byte arrives.
    // The flags must go before the test below, which leaves only the transmit side as a reason to
    // keep IRQ.
    acia.status &= static_cast<uint8_t>(~(kAciaRdrf | kAciaOvrn | kAciaPe));
    if ((acia.status & kAciaIrq) && !(transmitIrqEnabled(acia) && (acia.status & kAciaTdre)))
        clearIrq();
}

// Until the first master reset a write only stores the control value and its derived flags. The
// first other value after a reset starts the chip.
void writeKbdControl(uint8_t value) {
    g_kbdAcia.control = value;
    if ((value & kControlTxMask) == kControlTxIrq)
        g_aciaFlags |= kAciaKbdTxIrq;
    else
        g_aciaFlags &= static_cast<uint8_t>(~kAciaKbdTxIrq);
    if (((value >> 3) & 3) == 3)
        g_linkFlags |= kLinkKbdMismatch;  // 8 bits with parity
    else
        g_linkFlags &= static_cast<uint8_t>(~kLinkKbdMismatch);
    if ((value & kControlDivideMask) == kControlMasterReset) {
        // With the running flag off, data writes are dropped until a control write without master
        // reset.
        g_aciaFlags &= static_cast<uint8_t>(~kAciaKbdRunning);
        g_aciaFlags |= kAciaKbdResetSeen;
        // The old IRQ bit is read before the status is wiped. Without it the shared line would
        // stay low with no chip asking for it.
        bool hadIrq = g_kbdAcia.status & kAciaIrq;
        g_kbdAcia.status = 0;
        if (hadIrq) aciaKbdClearIrq();
        return;
    }
    if (!(g_aciaFlags & kAciaKbdResetSeen)) return;
    // Applies changed interrupt enables to the status as it stands, for a chip that is already
    // running.
    recomputeKbdIrq();
    if (!(g_aciaFlags & kAciaKbdRunning)) {
        // A started transmitter is empty. TDRE can itself be a reason for an interrupt, so the IRQ
        // is worked out again after it is set.
        g_kbdAcia.status |= kAciaTdre;
        g_aciaFlags |= kAciaKbdRunning;
        recomputeKbdIrq();
    }
    // The receiver sleeps for one more SCI byte time, then stepWakeUp clears WU. The flag test
    // keeps repeated control writes from restarting the wait.
    if ((sciRegister(kRegTrcsr) & kTrcsrWu) && !(g_linkFlags & kLinkWakeUp)) {
        linkFlagsSet(kLinkWakeUp);
        g_wakeUpCountdown = g_sciByteTime;
    }
    int32_t time = byteTime(g_kbdAcia);
    switch (value & kControlDivideMask) {
    case 0:
    case 1:
        // The SCI's receiver follows the ACIA's clock: its byte time becomes the ACIA's.
        g_linkFlags |= kLinkKbdMismatch;
        g_sciByteTime = time;
        break;
    default: break;
    }
    g_kbdByteTime = time;
}

// Follows the keyboard's steps, master reset first and start second, but touches no SCI state.
void writeMidiControl(uint8_t value) {
    g_midiAcia.control = value;
    if ((value & kControlTxMask) == kControlTxIrq)
        g_aciaFlags |= kAciaMidiTxIrq;
    else
        g_aciaFlags &= static_cast<uint8_t>(~kAciaMidiTxIrq);
    if (((value >> 3) & 3) == 3)
        g_aciaFlags |= kAciaMidiMismatch;
    else
        g_aciaFlags &= static_cast<uint8_t>(~kAciaMidiMismatch);
    if ((value & kControlDivideMask) == kControlMasterReset) {
        g_aciaFlags &= static_cast<uint8_t>(~kAciaMidiRunning);
        g_aciaFlags |= kAciaMidiResetSeen;
        bool hadIrq = g_midiAcia.status & kAciaIrq;
        g_midiAcia.status = 0;
        if (hadIrq) aciaMidiClearIrq();
        return;
    }
    // Before the first master reset neither the status nor the byte time may change.
    if (!(g_aciaFlags & kAciaMidiResetSeen)) return;
    recomputeMidiIrq();
    if (!(g_aciaFlags & kAciaMidiRunning)) {
        g_midiAcia.status |= kAciaTdre;
        g_aciaFlags |= kAciaMidiRunning;
        recomputeMidiIrq();
    }
    // MIDI runs at divide 16 (31250 baud); divide 1 and 64 do not match the far end.
    if ((value & kControlDivideMask) != 1) g_aciaFlags |= kAciaMidiMismatch;
    g_midiByteTime = byteTime(g_midiAcia);
}

// A second byte waits: TDRE clears and a transmit interrupt lets the line go.
void queueClearsTdre(AciaRegisters& acia, void (*clearIrq)()) {
    // TDRE must be cleared first. The line is kept if a received byte or an overrun still asks for
    // an interrupt.
    acia.status &= static_cast<uint8_t>(~kAciaTdre);
    if (transmitIrqEnabled(acia) && (acia.status & kAciaIrq) &&
        !(receiveIrqEnabled(acia) && (acia.status & (kAciaRdrf | kAciaOvrn))))
        clearIrq();
}

// The first byte goes straight to the shifter and leaves TDRE set, so a second can follow at once.
// The second waits and clears TDRE; a further one replaces the waiting byte.
void writeKbdData(uint8_t value) {
    if (!(g_aciaFlags & kAciaKbdRunning)) return;
    uint8_t byte = lineByte(g_kbdAcia, value);
    switch (g_kbdTxState) {
    case 0:
        g_kbdTxShift = byte;
        g_kbdTxState = 1;
        g_aciaToSciCountdown = g_kbdByteTime;
        linkFlagsSet(kLinkAciaToSci);
        break;
    case 1:
        g_kbdTxQueued = byte;
        g_kbdTxState = 2;
        queueClearsTdre(g_kbdAcia, aciaKbdClearIrq);
        break;
    default: g_kbdTxQueued = byte; break;
    }
}

void writeMidiData(uint8_t value) {
    if (!(g_aciaFlags & kAciaMidiRunning)) return;
    uint8_t byte = lineByte(g_midiAcia, value);
    switch (g_midiTxState) {
    case 0:
        g_midiTxState = 1;
        // The countdown is needed only when midiInputStep will not move the transmitter: with no
        // MIDI input, or with a format that does not match.
        if ((g_aciaFlags & kAciaMidiMismatch) || g_midiInputWord < 0) {
            linkFlagsSet(kLinkMidiTx);
            g_midiTxCountdown = g_midiByteTime;
        }
        break;
    case 1:
        g_midiTxByte = byte;
        g_midiTxState = 2;
        queueClearsTdre(g_midiAcia, aciaMidiClearIrq);
        break;
    default: g_midiTxByte = byte; break;
    }
}

void stepMidiTransmission(int32_t cycles) {
    // A byte ends when the count falls below 0, not at 0. The rest is carried on: count 3 less 8
    // cycles is -5, and the next byte of 320 starts at 315, so run lengths do not add up to drift.
    g_midiTxCountdown -= cycles;
    if (g_midiTxCountdown >= 0) return;
    if (g_midiTxState > 0) --g_midiTxState;
    if (g_midiTxState == 0) {
        linkFlagsClear(kLinkMidiTx);
        return;
    }
    g_midiTxCountdown += g_midiByteTime;
    g_midiAcia.status |= kAciaTdre;
    if ((g_aciaFlags & kAciaMidiTxIrq) && !(g_midiAcia.status & kAciaIrq)) aciaMidiRaiseIrq();
}

void stepAciaToSci(int32_t cycles) {
    g_aciaToSciCountdown -= cycles;
    if (g_aciaToSciCountdown >= 0) return;
    // Kept now, because the waiting byte takes over the shifter before this one is delivered.
    uint8_t finished = g_kbdTxShift;
    if (g_kbdTxState > 0) --g_kbdTxState;
    if (g_kbdTxState != 0) {
        g_kbdTxShift = g_kbdTxQueued;
        // The waiting place is free again as its byte starts shifting.
        g_kbdAcia.status |= kAciaTdre;
        g_aciaToSciCountdown += g_kbdByteTime;
        if ((g_aciaFlags & kAciaKbdTxIrq) && !(g_kbdAcia.status & kAciaIrq)) aciaKbdRaiseIrq();
    } else {
        linkFlagsClear(kLinkAciaToSci);
    }
    uint8_t& trcsr = sciRegister(kRegTrcsr);
    // A byte that ends while the SCI's receiver is off is lost without any flag.
    if ((g_aciaFlags & kAciaKbdRunning) && (trcsr & kTrcsrRe)) {
        bool receiveError = g_linkFlags & (kLinkReceiveError | kLinkNoise | kLinkKbdMismatch);
        // RDR takes the byte only if the previous one was read and the line is good. Otherwise RDR
        // keeps its old value and ORFE reports the loss; both outcomes can interrupt the HD6301.
        if (!(trcsr & kTrcsrRdrf) && !receiveError) {
            trcsr |= kTrcsrRdrf;
            sciRegister(kRegRdr) = finished;
        } else {
            trcsr |= kTrcsrOrfe;
        }
        if (trcsr & kTrcsrRie) g_hd6301.pendingIrq |= 0x01;
    }
}

void stepSciToAcia(int32_t cycles) {
    g_sciToAciaCountdown -= cycles;
    if (g_sciToAciaCountdown >= 0) return;
    uint8_t& trcsr = sciRegister(kRegTrcsr);
    // During noise, or with the transmitter off, the byte is not delivered, yet the code below
    // still moves the SCI's transmitter on.
    if (!(g_linkFlags & kLinkNoise) && (trcsr & kTrcsrTe)) {
        uint8_t byte = g_sciTxShift;
        // The free-running counter supplies the damage: byte 0xF0 with g_frc 0x1234 gives (0xF0 &
        // 0x34) | 0x12 = 0x32. FE is settled before delivery, so it is right when the interrupt is
        // raised.
        if (g_linkFlags & (kLinkSciNotE128 | kLinkKbdMismatch)) {
            // The ACIA samples the SCI's bits at the wrong rate: the byte arrives garbled.
            byte = static_cast<uint8_t>((byte & (g_frc & 0xFF)) | ((g_frc >> 8) & 0xFF));
            g_kbdAcia.status |= kAciaFe;
        } else {
            g_kbdAcia.status &= static_cast<uint8_t>(~kAciaFe);
        }
        aciaKbdReceive(byte);
    }
    // TDRE still set means the program put nothing new in TDR, so the link goes idle. Otherwise
    // TDR moves to the shifter and TDRE tells the program that it may write again.
    if (trcsr & kTrcsrTdre) {
        linkFlagsClear(kLinkSciToAcia);
    } else {
        g_sciTxShift = sciRegister(kRegTdr);
        trcsr |= kTrcsrTdre;
        g_sciToAciaCountdown += g_sciByteTime;
        if (trcsr & kTrcsrTie) g_hd6301.pendingIrq |= 0x01;
    }
}

void stepWakeUp(int32_t cycles) {
    g_wakeUpCountdown -= cycles;
    if (g_wakeUpCountdown >= 0) return;
    linkFlagsClear(kLinkWakeUp);
    sciRegister(kRegTrcsr) &= static_cast<uint8_t>(~kTrcsrWu);
}

// An undriven line makes the ACIA see a byte with a framing error once per period. The count
// restarts at the full period, so cycles past the end are dropped.
void stepNoise(int32_t cycles) {
    g_noiseCountdown -= cycles;
    if (g_noiseCountdown >= 0) return;
    g_noiseCountdown = g_noisePeriod;
    uint8_t byte = static_cast<uint8_t>(((g_noisePeriod & 0xFF) & (g_frc & 0xFF)) |
                                        ((g_frc >> 8) & 0xFF));
    g_kbdAcia.status |= kAciaFe;
    aciaKbdReceive(byte);
}

}  // namespace

// The line is pulled low only by the first chip to ask. If the MIDI chip already holds it, only
// the status bit changes and nothing new is latched in the MFP.
void aciaKbdRaiseIrq() {
    g_kbdAcia.status |= kAciaIrq;
    if (!(g_midiAcia.status & kAciaIrq)) assertLine();
}

void aciaMidiRaiseIrq() {
    g_midiAcia.status |= kAciaIrq;
    if (!(g_kbdAcia.status & kAciaIrq)) assertLine();
}

// The bit goes first, then the line is released only if the MIDI chip does not hold it too.
void aciaKbdClearIrq() {
    g_kbdAcia.status &= static_cast<uint8_t>(~kAciaIrq);
    if (!(g_midiAcia.status & kAciaIrq)) releaseLine();
}

void aciaMidiClearIrq() {
    g_midiAcia.status &= static_cast<uint8_t>(~kAciaIrq);
    if (!(g_kbdAcia.status & kAciaIrq)) releaseLine();
}

// Running the keyboard processor first lets bytes due by this cycle arrive, so the status is the
// one the CPU would see at that moment.
uint8_t aciaReadRegister(uint8_t offset, int32_t cycleTime) {
    ikbdRunToCycle(cycleTime);
    switch (offset) {
    case 0x00: return g_kbdAcia.status;  // keyboard status (R)
    case 0x02:                           // keyboard receive data (R)
        // Clears flags only; receiveData is untouched and can still be returned afterwards.
        afterDataRead(g_kbdAcia, aciaKbdClearIrq);
        return g_kbdAcia.receiveData;
    case 0x04: return g_midiAcia.status;  // MIDI status (R)
    case 0x06: {                          // MIDI receive data (R)
        uint8_t value = g_midiInputWord >= 0 ? 0 : g_midiAcia.receiveData;
        afterDataRead(g_midiAcia, aciaMidiClearIrq);
        return value;
    }
    default: return 0xFF;
    }
}

// The catch-up run comes first, so cycles before the write are counted under the old control value
// and transmitter state.
void aciaWriteRegister(uint8_t offset, uint8_t value, int32_t cycleTime) {
    ikbdRunToCycle(cycleTime);
    switch (offset) {
    case 0x00: writeKbdControl(value); break;   // keyboard control (W)
    case 0x02: writeKbdData(value); break;      // keyboard transmit data (W)
    case 0x04: writeMidiControl(value); break;  // MIDI control (W)
    case 0x06: writeMidiData(value); break;     // MIDI transmit data (W)
    default: break;
    }
}

// The low address byte is the register offset: 0xFFFC02 selects 0x02, the keyboard data register.
uint32_t aciaReadByte(uint32_t address, const MemoryRegion*, uint32_t cycleTime) {
    return aciaReadRegister(static_cast<uint8_t>(address), static_cast<int32_t>(cycleTime));
}

void aciaWriteByte(uint32_t address, uint32_t value, const MemoryRegion*, uint32_t cycleTime) {
    aciaWriteRegister(static_cast<uint8_t>(address), static_cast<uint8_t>(value),
                      static_cast<int32_t>(cycleTime));
}

void (*g_kbdAciaReceiveObserver)(uint8_t byte) = nullptr;

// The observer gets the byte as it came over the line, before parity is checked and bit 7 removed.
void aciaKbdReceive(uint8_t byte) {
    if (g_kbdAciaReceiveObserver != nullptr) g_kbdAciaReceiveObserver(byte);
    g_kbdAcia.receiveData = byte;
    if (sevenBits(g_kbdAcia)) {
        bool oddOnes = parityOnes(byte) & 1;
        // The count includes the parity bit: 0xC1 has three ones, so it passes with odd parity and
        // is stored as 0x41, but sets PE with even.
        bool parityError = oddParity(g_kbdAcia) ? !oddOnes : oddOnes;
        if (parityError)
            g_kbdAcia.status |= kAciaPe;
        else
            g_kbdAcia.status &= static_cast<uint8_t>(~kAciaPe);
        g_kbdAcia.receiveData = byte & 0x7F;
    }
    // A byte that comes before the last one was read adds OVRN and raises nothing here; the unread
    // byte has already set RDRF.
    if (g_kbdAcia.status & kAciaRdrf) {
        g_kbdAcia.status |= kAciaOvrn;
    } else {
        g_kbdAcia.status |= kAciaRdrf;
        if (receiveIrqEnabled(g_kbdAcia) && !(g_kbdAcia.status & kAciaIrq)) aciaKbdRaiseIrq();
    }
}

// Each part gets the same cycles and runs only while its flag is set, so an idle countdown stands
// still.
void serialLinkStep(int32_t cycles) {
    if (g_linkFlags & kLinkMidiTx) stepMidiTransmission(cycles);
    if (g_linkFlags & kLinkAciaToSci) stepAciaToSci(cycles);
    if (g_linkFlags & kLinkSciToAcia) stepSciToAcia(cycles);
    if (g_linkFlags & kLinkWakeUp) stepWakeUp(cycles);
    if (g_linkFlags & kLinkNoise) stepNoise(cycles);
}

void midiInputStep() {
    if (g_midiInputWord < 0) return;
    // An unread byte blocks the next, without an overrun.
    if (!(g_midiAcia.status & kAciaRdrf)) {
        g_midiAcia.status |= kAciaRdrf;
        if (g_aciaFlags & kAciaMidiMismatch) g_midiAcia.status |= kAciaFe;
        if (receiveIrqEnabled(g_midiAcia) && !(g_midiAcia.status & kAciaIrq)) aciaMidiRaiseIrq();
    }
    // One byte leaves per call. If another was waiting, its place is free and TDRE returns, with
    // an interrupt if enabled.
    if (g_midiTxState != 0) {
        --g_midiTxState;
        if (g_midiTxState != 0) {
            g_midiAcia.status |= kAciaTdre;
            if ((g_aciaFlags & kAciaMidiTxIrq) && !(g_midiAcia.status & kAciaIrq))
                aciaMidiRaiseIrq();
        }
    }
}

// Steps finish a byte only below 0, hence the extra cycle: a countdown of 100 gives 101. Overdue
// ones count as 0 and give 1, and the start value of 625 caps the result at 626.
int32_t serialLinkNextEvent() {
    if (!(g_aciaFlags & kAciaSerialActivity)) return kIdleRunResult;
    int32_t next = kIdleRunResult - 1;
    auto consider = [&next](int32_t countdown) { next = std::min(next, std::max(countdown, 0)); };
    if (g_linkFlags & kLinkMidiTx) consider(g_midiTxCountdown);
    if (g_linkFlags & kLinkAciaToSci) consider(g_aciaToSciCountdown);
    if (g_linkFlags & kLinkSciToAcia) consider(g_sciToAciaCountdown);
    if (g_linkFlags & kLinkNoise) consider(g_noiseCountdown);
    return next + 1;
}

// Clearing the link flags stops the countdowns whatever they hold. Both chips then need a master
// reset before they accept data.
void aciaInit() {
    g_linkFlags = 0;
    g_aciaFlags = 0;
    g_kbdAcia.status = 0;
    g_midiAcia.status = 0;
}

void aciaOnProcessorReset() {
    // Must be read before the flag is cleared on the next line.
    bool midiByteCut = g_linkFlags & kLinkMidiTx;
    linkFlagsClear(kLinkSciNotE128 | kLinkNoise | kLinkMidiTx);
    // The link starts noisy: until kLinkNoise goes, SCI bytes do not reach the ACIA and bytes sent
    // to the SCI count as receive errors.
    g_linkFlags |= kLinkSciNotE128 | kLinkNoise;
    g_aciaFlags |= kAciaSerialActivity;
    if (midiByteCut) {
        // The byte in flight is abandoned: the transmitter is idle and ready for the next one.
        g_midiTxState = 0;
        if (g_aciaFlags & kAciaMidiRunning) {
            // A waiting byte may have cleared TDRE, and with the countdown stopped nothing else
            // would set it; a program polling it would wait forever.
            g_midiAcia.status |= kAciaTdre;
            recomputeMidiIrq();
        }
    }
}
