// The two MC6850 ACIAs of page 0xFFFC00 (keyboard and MIDI), the serial link between the
// keyboard ACIA and the HD6301's SCI, and their shared interrupt line on MFP GPIP bit 4.
#pragma once

#include <cstdint>

struct MemoryRegion;

struct AciaRegisters {
    uint8_t status;       // 0 RDRF, 1 TDRE, 4 FE, 5 OVRN, 6 PE, 7 IRQ
    uint8_t control;
    uint8_t receiveData;
};

// Status bits.
constexpr uint8_t kAciaRdrf = 0x01;
constexpr uint8_t kAciaTdre = 0x02;
constexpr uint8_t kAciaFe = 0x10;
constexpr uint8_t kAciaOvrn = 0x20;
constexpr uint8_t kAciaPe = 0x40;
constexpr uint8_t kAciaIrq = 0x80;

extern AciaRegisters g_kbdAcia;
extern AciaRegisters g_midiAcia;

extern uint8_t g_kbdTxState;   // 0 idle, 1 one byte shifting, 2 one shifting and one waiting
extern uint8_t g_kbdTxShift;
extern uint8_t g_kbdTxQueued;
extern int32_t g_aciaToSciCountdown;
extern int32_t g_kbdByteTime;

extern uint8_t g_midiTxState;
extern uint8_t g_midiTxByte;
extern int32_t g_midiTxCountdown;
extern int32_t g_midiByteTime;
extern int16_t g_midiInputWord;  // -1: no MIDI input source

// Called with every byte the serial link delivers to the keyboard ACIA (null: nobody listens);
// g_hd6301Time then holds the keyboard processor's clock of the delivery. For tests.
extern void (*g_kbdAciaReceiveObserver)(uint8_t byte);

// CPU cycle of the frame at which the scheduler next runs the keyboard processor.
extern int32_t g_aciaEventTime;

// I/O page 0xFFFC handlers (byte accesses).
uint32_t aciaReadByte(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
void aciaWriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);

// Register access at a CPU cycle of the frame (the keyboard processor is run up to it first).
uint8_t aciaReadRegister(uint8_t offset, int32_t cycleTime);
void aciaWriteRegister(uint8_t offset, uint8_t value, int32_t cycleTime);

// The keyboard ACIA receives a byte from the SCI.
void aciaKbdReceive(uint8_t byte);

// The shared interrupt line.
void aciaKbdRaiseIrq();
void aciaMidiRaiseIrq();
void aciaKbdClearIrq();
void aciaMidiClearIrq();

// Called by the keyboard processor's runs.
void serialLinkStep(int32_t cycles);
void midiInputStep();
int32_t serialLinkNextEvent();  // HD6301 cycles (1-626) until the link next needs a run

// Start-up and processor reset parts of the link.
void aciaInit();
void aciaOnProcessorReset();

// Snapshot chunk "ACIA": the whole running state of the keyboard processor, its peripherals,
// the ACIA pair, the serial link, the mouse spreading and the host input block.
struct SnapshotStream;
bool aciaSaveState(SnapshotStream* stream);
bool aciaLoadState(SnapshotStream* stream);
