// Bridge to the outside STX floppy library. While drive A holds an STX image the library takes
// the whole floppy path: the DMA/WD1772 page, YM2149 port A and a poll at every display line.
// No library is available on this platform, so it is never ready and STX images are refused.
#pragma once

#include <cstdint>

extern uint8_t g_bPastiReady;    // the library is loaded and initialised
extern uint8_t g_bPastiIrqEdge;  // the library asserted the interrupt line; the scheduler consumes it

// Library set-up and image hand-over
bool pastiLoad();
bool pastiIsReady();
bool pastiInsertImage(uint8_t* bytes, int32_t size);

// Register access while drive A holds an STX image
uint32_t pastiReadRegister(uint32_t address);
void pastiWriteRegister(uint32_t address, uint32_t value);

// Hooks of the machine: each does nothing unless drive A holds an STX image.
void fdcPortAWrite(uint32_t address, uint32_t value);  // after each write of YM2149 register 14
void fdcPastiPoll();                                    // at every display line end
void fdcReset();                                        // machine reset

// Drive A holds a loaded STX image.
bool fdcDriveAHoldsStx();

// The outside library's own state in the floppy snapshot chunk: a u32 size, then that many
// bytes (size 0 while the library is not ready). The load reads no more than the chunk holds,
// loads the library when needed and skips the block when the library cannot be had; while the
// stream stages it only checks the block.
struct SnapshotStream;
bool pastiSaveState(SnapshotStream* stream);
bool pastiLoadState(SnapshotStream* stream);
