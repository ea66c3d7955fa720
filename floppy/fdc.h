// The ST's DMA chip and the WD1772 floppy controller at 0xFF8600-0xFF86FF: the register page
// and the cycle-timed model of the controller's eleven commands. A command acts at once on the
// registers, the disk image of drive A and emulated RAM, then schedules one controller event
// at the cycle at which the real drive would have finished; the scheduler runs that event.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"
#include "floppy/pasti.h"

// Controller phases: what the next controller event does.
constexpr int32_t kFdcPhaseNone = 0;
constexpr int32_t kFdcPhaseCompletion = 1;
constexpr int32_t kFdcPhaseMotorOff = 2;
constexpr int32_t kFdcPhaseNextSector = 3;

// Delays in CPU cycles.
constexpr int32_t kFdcSpinUpCycles = 9600000;
constexpr int32_t kFdcSpinUpJitter = 4000000;
constexpr int32_t kFdcStepJitter = 4000;
constexpr int32_t kFdcHeadSettleCycles = 120000;
constexpr int32_t kFdcSectorCycles = 160000;
constexpr int32_t kFdcSectorJitter = 8000;
constexpr int32_t kFdcNotFoundCycles = 6400000;
constexpr int32_t kFdcShortCycles = 1024;
constexpr int32_t kFdcFormatCycles = 1440000;
constexpr int32_t kFdcMotorRunOnCycles = 14400000;
constexpr int32_t kFdcForcedStopJitter = 160000;

// WD1772 status bits.
constexpr uint32_t kFdcStatusMotorOn = 0x80;
constexpr uint32_t kFdcStatusWriteProtect = 0x40;
constexpr uint32_t kFdcStatusSpinUp = 0x20;
constexpr uint32_t kFdcStatusRecordNotFound = 0x10;
constexpr uint32_t kFdcStatusTrack0 = 0x04;
constexpr uint32_t kFdcStatusBusy = 0x01;

// Controller and DMA state (not reset by a machine reset).
extern int32_t g_fdcEventTime;          // cycle in the frame of the next controller event
extern int32_t g_fdcPhase;              // kFdcPhase*
extern uint8_t g_bFdcMotorOn;
extern int32_t g_fdcTrack;              // track register; STEP OUT from 0 makes it -1
extern uint32_t g_fdcSector;            // sector register
extern uint32_t g_fdcData;              // data register: the whole 16-bit value last written
extern uint32_t g_fdcStatus;            // status register as the CPU reads it
extern uint32_t g_fdcCompletionStatus;  // status that the completion event makes visible
extern uint32_t g_fdcStepDirection;     // 1 in (towards higher tracks), 0 out
extern uint32_t g_dmaAddress;           // 24 bits
extern int32_t g_dmaNextAddress;        // end address of a transfer, taken over by the next event; -1 none
extern uint32_t g_bDmaWrite;            // mode bit 8: memory to disk
extern uint32_t g_bDmaDisabled;         // mode bit 6
extern uint32_t g_dmaSectorCount;       // DMA sector count: the whole 16-bit value last written
extern uint32_t g_fdcSectorsLeft;       // sectors still to read in a multi-sector read
extern uint32_t g_fdcRegisterSelect;    // 0 status/command, 1 track, 2 sector, 3 data, 4 sector count
extern uint32_t g_bHdcSelected;         // the mode word selects the hard-disk controller
extern const int32_t g_fdcStepRates[4];

// Configuration variable (key "FloppyAProtected"): drive A is write-protected.
extern int32_t FloppyAProtected;

// Register page 0xFF86
uint32_t dmaReadByte(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
uint32_t dmaReadWord(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
void dmaWriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);
void dmaWriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);

// Commands, given the value written to the command register and the cycle of that write
void fdcCmdRestore(uint32_t command, int32_t now);
void fdcCmdSeek(uint32_t command, int32_t now);
void fdcCmdStep(uint32_t command, int32_t now);
void fdcCmdStepIn(uint32_t command, int32_t now);
void fdcCmdStepOut(uint32_t command, int32_t now);
void fdcCmdReadSector(uint32_t command, int32_t now);
void fdcCmdWriteSector(uint32_t command, int32_t now);
void fdcCmdReadAddress(uint32_t command, int32_t now);
void fdcCmdForceInterrupt(uint32_t command, int32_t now);
void fdcCmdReadTrack(uint32_t command, int32_t now);
void fdcCmdWriteTrack(uint32_t command, int32_t now);

// The next sector of a multi-sector read, run by the scheduler for a kFdcPhaseNextSector event.
void fdcReadNextSector(int32_t eventTime);

// Random delays: a 15-bit generator (0..32767) of our own. Tests may install another source.
using FdcRandomSource = uint32_t (*)();
void fdcSetRandomSource(FdcRandomSource source);  // nullptr restores the built-in generator
void fdcSeedRandom(uint32_t seed);
uint32_t fdcRandomState();  // the built-in generator's state, which fdcSeedRandom sets again
uint32_t fdcRandom();
int32_t fdcJitter(int32_t range);  // random x range / 32767, truncated: 0..range

// Snapshot chunk "FDC!": the controller and DMA state, YM2149 port A and, while drive A holds
// an STX image, the outside library's own state.
struct SnapshotStream;
bool fdcSaveState(SnapshotStream* stream);
bool fdcLoadState(SnapshotStream* stream);
