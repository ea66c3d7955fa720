// Bridge to the STX floppy library. While drive A holds an STX image the library takes the
// whole floppy path: the DMA/WD1772 page, YM2149 port A and a poll at every display line; it
// drives the floppy interrupt line, DMA into RAM and the drive noises through callbacks.
// The library is loaded by name through the platform layer on first need and never unloaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/stx/pasti_api.h"

extern PastiInitBlock g_pastiInitBlock;         // its last field receives the function table
extern const PastiCallbackTable g_pastiCallbacks;
extern uint8_t g_bPastiReady;                   // the library is loaded and initialised
extern uint8_t g_bPastiIrqEdge;                 // the library asserted the interrupt line; the scheduler consumes it
extern uint32_t g_pastiClock;                   // monotonic CPU cycle count handed to the library
extern uint32_t g_pastiLastOdometer;            // the Odometer at the last clock reading
extern uint8_t g_pastiHeadTrack;                // head track last reported, 0xFF at program start

// Library set-up and image hand-over
bool pastiLoad();
bool pastiIsReady();
// False when the library refuses the image; reason (when given) then says why, as the library
// tells it.
bool pastiInsertImage(uint8_t* bytes, int32_t size, std::string* reason = nullptr);
void pastiEjectImage();  // the drive is empty: the library lets go of the file bytes

// Register access while drive A holds an STX image
uint32_t pastiReadRegister(uint32_t address);
void pastiWriteRegister(uint32_t address, uint32_t value);

// Hooks of the machine: each does nothing unless drive A holds an STX image.
void fdcPortAWrite(uint32_t address, uint32_t value);  // after each write of YM2149 register 14
void fdcPastiPoll();                                    // at every display line end
void fdcReset();                                        // machine reset

// The library's steps behind the hooks.
void pastiUpdate();
void pastiHardwareReset();
uint32_t pastiCycles();

// The library's state block: captured (empty when the library is not ready) and handed back
// (loading the library first when needed; false when it cannot be had or refuses the block).
std::vector<uint8_t> pastiCaptureState();
bool pastiRestoreState(const uint8_t* bytes, uint32_t size);

// Drive A holds a loaded STX image.
bool fdcDriveAHoldsStx();

// The outside library's own state in the floppy snapshot chunk: a u32 size, then that many
// bytes (size 0 while the library is not ready). The load reads no more than the chunk holds,
// loads the library when needed and skips the block when the library cannot be had; while the
// stream stages it only checks the block.
struct SnapshotStream;
bool pastiSaveState(SnapshotStream* stream);
bool pastiLoadState(SnapshotStream* stream);
