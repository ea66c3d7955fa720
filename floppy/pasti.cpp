#include "floppy/pasti.h"

#include "floppy/disk.h"

uint8_t g_bPastiReady = 0;
uint8_t g_bPastiIrqEdge = 0;

// The outside STX library does not exist on this platform: loading it always fails, so
// diskLoadStx refuses every STX image and none of the hooks below ever has work to do.
bool pastiLoad() { return g_bPastiReady != 0; }

bool pastiIsReady() { return g_bPastiReady != 0; }

bool pastiInsertImage(uint8_t*, int32_t) { return false; }

uint32_t pastiReadRegister(uint32_t) { return 0xFFFF; }

void pastiWriteRegister(uint32_t, uint32_t) {}

bool fdcDriveAHoldsStx() { return g_driveA.loaded != 0 && g_driveA.type == DiskImageStx; }

void fdcPortAWrite(uint32_t, uint32_t) {}

void fdcPastiPoll() {}

void fdcReset() {}
