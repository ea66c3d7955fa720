// The machine core: the ST memory map over one host block, the I/O page dispatch, the event
// scheduler with its frame end, and the machine reset. The MFP lives in machine/mfp.h, the
// Blitter in machine/blitter.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cpu/cpu.h"

// ---------------------------------------------------------------------------------------------
// Memory block and map
// ---------------------------------------------------------------------------------------------

// One host block holds 4 MB of RAM, 256 KB of TOS ROM and 128 KB of cartridge, each in the
// host word layout (the 68000 byte at address A is host byte A XOR 1).
constexpr uint32_t kRamAreaSize = 0x400000;
constexpr uint32_t kRomAreaSize = 0x40000;
constexpr uint32_t kCartridgeAreaSize = 0x20000;
constexpr uint32_t kEmuMemorySize = kRamAreaSize + kRomAreaSize + kCartridgeAreaSize;  // 0x460000
constexpr uint32_t kRomDefaultStart = 0xFC0000;
constexpr uint32_t kCartridgeStart = 0xFA0000;
constexpr uint32_t kIoAreaStart = 0xFF8000;
constexpr uint32_t kScreenWindowSize = 0x10000;
constexpr uint32_t kTosHeaderSize = 64;

extern uint8_t* g_emuMemory;       // the block, allocated by the start-up (kEmuMemorySize bytes)
extern uint8_t* g_ramBase;         // g_emuMemory + 0
extern uint8_t* g_romBase;         // g_emuMemory + 0x400000
extern uint8_t* g_cartridgeBase;   // g_emuMemory + 0x440000
extern uint32_t g_ramSize;         // emulated RAM size in bytes
extern uint32_t g_romStart;        // 68000 address of the first ROM byte
extern uint32_t g_machineType;     // bit 0 set: STE
extern const uint32_t kRamSizes[4];

// The six region lists (each ends with a record whose low and high are 0xFFFFFFFF).
extern FetchRegion g_fetchRegions[4];
extern MemoryRegion g_readByteRegions[7];
extern MemoryRegion g_readWordRegionsSuper[7];
extern MemoryRegion g_readWordRegionsUser[8];
extern MemoryRegion g_writeByteRegions[4];
extern MemoryRegion g_writeWordRegions[4];

// Set-up: area pointers from g_emuMemory, the six lists, both RegionListSets of g_cpu, the
// Odometer at 0 and the RESET instruction hook.
void memoryInitRegionLists();
// RAM size by index (only the two low bits count, 3 is taken as 2); moves the RAM read and
// fetch records' high bounds; RAM contents stay.
void memorySetRamSize(uint32_t index);
MemoryRegion* memoryFindRegionByHost(MemoryRegion* list, const uint8_t* hostBase);
// Moves the ROM records to base..base+size-1 and sets g_romStart; then copies the first 8 ROM
// bytes (reset SSP and PC) to RAM 0-7.
void memoryMoveRom(uint32_t base, uint32_t size);
// Re-aims the logged screen window of both write lists at start (masked to 22 bits); the window
// never reaches past the top of the 4 MB RAM area.
void memoryAimScreenWindow(uint32_t start);

// Loads a file into emulated memory at destination with each byte pair swapped (file order
// becomes 68000 address order). Answers the file size, or one of the negative codes below;
// nothing is written on failure. capacity is the size of the area from destination on.
// The file is opened without blocking and only when it is a regular file; status (when given)
// says why it could not be had (a missing file is kLoadCannotOpen, a folder, FIFO or device
// kLoadNotRegular).
constexpr int32_t kLoadCannotOpen = -1;
constexpr int32_t kLoadTooLarge = -2;
constexpr int32_t kLoadNotRegular = -4;
enum HostFileStatus : int32_t;
int32_t loadSwappedFile(const char* path, uint8_t* destination, uint32_t capacity, HostFileStatus* status = nullptr);
// A sentence for an answer of 0 or below of loadSwappedFile: what and path, then why ("is
// larger than the 128 KB cartridge area", "is a folder, not a file", ...).
std::string loadSwappedFileError(int32_t result, HostFileStatus status, const char* what, const char* path,
                                 uint32_t capacity, const char* area);
// Loads a TOS image into the ROM area and moves the ROM records to its base address (bytes 8-11
// of its header). Answers the image size, or a negative code (kLoadCannotOpen, kLoadTooLarge,
// kLoadBadImage) and a message in errorText (capacity errorSize) on failure; a refused image
// leaves the ROM area and records as they were.
constexpr int32_t kLoadBadImage = -3;
int32_t memoryLoadTosImage(const char* path, char* errorText, size_t errorSize);
// Reads and checks a TOS image as memoryLoadTosImage does, into image (the ROM area's layout)
// instead of the ROM area; the same answers.
int32_t memoryReadTosImage(const char* path, std::vector<uint8_t>& image, char* errorText, size_t errorSize);
// Why a TOS image of size bytes whose header (in file order, at least 24 bytes) is given cannot
// run: shorter than its header, a base address the map cannot hold, or a reset address outside
// the image (an image cut short). Null when it can.
const char* memoryTosLayoutFault(const uint8_t* header, uint32_t size);

// User-mode word reads of 0-0xF: bus error.
uint32_t userLowMemoryBusError(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
// Reads of 0x400000-0xF9FFFF and 0xFF0000-0xFF7FFF outside the ROM (no chip answers there):
// bus error.
uint32_t unmappedReadBusError(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);

// ---------------------------------------------------------------------------------------------
// I/O area 0xFF8000-0xFFFFFF, dispatched by 256-byte page
// ---------------------------------------------------------------------------------------------

extern uint8_t g_mmuConfig;  // memory configuration register 0xFF8001 (stored only)

// Page tables: entry p serves page 0xFF80 + p, index (address & 0x7F00) >> 8.
extern const std::array<MemoryReadHandler, 128> g_ioPageReadByte;
extern const std::array<MemoryWriteHandler, 128> g_ioPageWriteByte;
extern const std::array<MemoryReadHandler, 128> g_ioPageReadWord;
extern const std::array<MemoryWriteHandler, 128> g_ioPageWriteWord;

uint32_t ioReadByte(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
uint32_t ioReadWord(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
void ioWriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);
void ioWriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);

// The debugger's look at a handler region: the word a read would give, with no side effect
// (installed as the CPU's debugger peek).
uint32_t ioPeekWord(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);

// Unassigned offsets of an assigned page: reads answer all ones, writes are ignored.
uint32_t ioReadUnmapped(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
void ioWriteIgnored(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);
// Pages with no chip behind them: every access raises a bus error.
uint32_t ioReadUnmappedPage(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
void ioWriteUnmappedPage(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);

// ---------------------------------------------------------------------------------------------
// Event scheduler and frame end
// ---------------------------------------------------------------------------------------------

constexpr int32_t kFrameCycles = 160256;   // 313 lines of 512 cycles
constexpr int32_t kLineCycles = 512;
constexpr int32_t kFrameLines = 313;
constexpr int32_t kVblCycle = 80;
constexpr int32_t kHblFirstCycle = 16;
constexpr int32_t kHd6301FrameRebase = 639326;  // 160256 x 3.9894046399518674, truncated
constexpr int32_t kFdcMotorOffDelay = 14400000;
constexpr int32_t kSchedFrameDone = -1;

// Event sources, also the index of the debugger's break-on-interrupt switches.
enum SchedEvent : int32_t {
  SchedEventVbl = 0,
  SchedEventHbl = 1,
  SchedEventTimerA = 2,
  SchedEventLineEndOrTimerB = 3,
  SchedEventTimerC = 4,
  SchedEventTimerD = 5,
  SchedEventAcia = 6,
  SchedEventFdc = 7,
  SchedEventNone = 8,
};

extern int32_t g_nextEventId;      // SchedEvent of the last call's post, or earliest event found
extern int32_t g_vblTime;          // cycle of the next VBL inside the frame
extern int32_t g_hblTime;          // cycle of the next HBL
extern int32_t g_frameCounter;     // frames since program start, from 330
extern int32_t g_displayLine;      // line whose end is awaited
extern int32_t g_lineStartTime;    // cycle at which that line started
extern int32_t g_schedReserved;    // carried by the scheduler snapshot chunk only
extern const int32_t g_lineJitter[33];
// Set (the default): an HBL pending in the CPU behind its mask does not end CPU slices (the
// next one is lost all the same); cleared only by tests that compare both ways.
extern bool g_schedSkipBlockedHbl;

// Fires due events, posts at most one interrupt; answers the cycles to the next event rounded
// up to a multiple of 4 (0 or negative when an event is due now or passed), or -1 after the
// frame end.
int32_t schedNextEvent();

// The 24-bit picture handed to the movie recorder (400 x 300 x 3); keeps the last grabbed frame.
constexpr uint32_t kMovieFrameBytes = 360000;
extern uint8_t g_movieFrameBuffer[kMovieFrameBytes];

// One whole frame through the main loop's frame step: scheduler, CPU slices, MFP timer updates.
// Answers 0x80000000 when the frame completed, else the failing cpuExecute result (the frame is
// left unfinished).
uint32_t machineRunFrame();

// The shortcuts that save host work without changing what the machine does: MFP timers whose
// channel cannot interrupt end no CPU slice, the keyboard processor jumps over its idle loop, the
// renderer reuses an unchanged frame. On from the start; the tests switch them off to prove that
// the machine does exactly the same either way.
void machineSetFastPaths(bool on);
// Forgets what the fast paths derived from earlier frames and slices (the renderer's kept frame,
// the keyboard processor's recorded idle loop, the scheduler's note of an HBL waiting in the
// CPU): for whoever sets the machine's state other than by running it, as a loaded snapshot
// does. Also done by machineReset.
void machineForgetFastPathState();

// ---------------------------------------------------------------------------------------------
// Reset
// ---------------------------------------------------------------------------------------------

// Cold or warm reset of the whole machine. Answers false when the CPU could not start from the
// ROM's reset vector (no ROM there or an odd PC): the CPU is then halted and the caller must
// stop running the machine until another ROM is loaded.
bool machineReset(bool cold);
// Set by a machine reset whose CPU reset failed, cleared by one that succeeded: while set,
// machineRunFrame runs nothing and answers 0xFFFFFFFF (halted).
extern bool g_bMachineStopped;
void ioResetRegisters();
void onCpuResetInstruction();

// ---------------------------------------------------------------------------------------------
// Snapshot chunks of the machine core, and the registration of every chunk
// ---------------------------------------------------------------------------------------------

struct SnapshotStream;
bool machineSaveState(SnapshotStream* stream);  // "MAIN": machine type, drive A image, TOS image
bool machineLoadState(SnapshotStream* stream);
bool schedSaveState(SnapshotStream* stream);    // "IT! ": the scheduler's times
bool schedLoadState(SnapshotStream* stream);
bool ramSaveState(SnapshotStream* stream);      // "RAM!": RAM size and image
bool ramLoadState(SnapshotStream* stream);
// Registers the thirteen chunks in file order and the rebuild after a load.
void machineRegisterSnapshotChunks();
// After a load: what the chips derive from their loaded state (line width, screen copy,
// line windows, frame logs) is rebuilt through their own functions.
void machineSnapshotRestored();
// Loads a snapshot file into the running machine from a cold reset: the file is read and
// checked whole first, and only one that will load resets the machine. A refused file leaves
// the machine as it was (reason in g_snapshotError); should the load still fail after the
// reset, the machine as it was before the reset comes back.
bool machineLoadSnapshotFromReset(const char* path);
