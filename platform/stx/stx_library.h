// Our STX floppy library: the floppy controller (WD1772), the DMA chip and drive A for STX
// images, behind the library interface of pasti_api.h. It is a built-in library of the platform
// layer, loaded by name ("pasti.dll") through pfLoadLibrary; its one export is "pastiInit".
//
// Time is the caller's monotonic CPU cycle count (8021248 Hz): the disk turns at 300 rpm, sector
// positions and read times come from the image's sector descriptors, and every command runs
// against that clock. Data reaches emulated memory through the DMA callback in 16-byte bursts as
// the DMA chip's FIFO fills, counted against the DMA sector count.
#pragma once

#include <cstdint>

#include "platform/stx/pasti_api.h"

// The export lookup of the built-in library: "pastiInit", else null.
void* stxLibrarySymbol(const char* name);

// The export itself.
extern "C" uint32_t pastiInit(PastiInitBlock* block);

// Clock constants shared with tests.
constexpr uint32_t kStxCpuHz = 8021248;
constexpr uint32_t kStxRevolutionCycles = kStxCpuHz / 5;  // 300 rpm
