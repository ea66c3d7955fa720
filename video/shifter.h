// The Shifter on the CPU side: the register page 0xFF8200-0xFF82FF, the recognition of border
// and sync tricks from the cycle of a sync or resolution write, the per-line display windows,
// the display flags, the logged screen window and the time-stamped video event log that the
// renderer (video/renderer.h) replays at the frame end.
//
// Times are CPU cycles inside the current frame (313 lines of 512 cycles): line t >> 9,
// line position t & 511.
#pragma once

#include <cstdint>

struct MemoryRegion;

// ---------------------------------------------------------------------------------------------
// Frame geometry
// ---------------------------------------------------------------------------------------------

constexpr int32_t kVideoFrameLines = 313;
constexpr int32_t kVideoLineCycles = 512;
constexpr int32_t kLineWindowDefaultStart = 96;
constexpr int32_t kLineWindowDefaultEnd = 416;
constexpr uint32_t kScreenCopySize = 0x10000;
constexpr uint32_t kVideoAddressMask = 0x3FFFFF;  // the Shifter addresses 4 MB

// The display window in lines of the frame. At 50 Hz it opens at line 63 and closes when the
// line count reaches 264 (200 lines); with the sync at 60 Hz at the top it opens at line 34, and
// a frame whose sync is 60 Hz when the line count reaches 235 closes there, 200 lines later. A
// 60 Hz write at the last lines of the 50 Hz bottom border keeps it open to 311.
constexpr int32_t kVideoFirstLine50Hz = 63;
constexpr int32_t kVideoFirstLine60Hz = 34;
constexpr int32_t kVideoBottomLine50Hz = 264;
constexpr int32_t kVideoBottomLine60Hz = 235;
constexpr int32_t kVideoBottomLineOpen = 311;

// ---------------------------------------------------------------------------------------------
// Video event log
// ---------------------------------------------------------------------------------------------

enum VideoEventType : uint16_t {
  VideoEventPalette = 0,  // 0-15: colour register n
  VideoEventSetPointer = 16,
  VideoEventResolution = 17,
  VideoEventOpenRightBorder = 18,
  VideoEventOpenLeftBorder = 19,
  VideoEventEndLineEarly = 20,
  VideoEventShortenLine = 21,
  VideoEventLineWidth = 22,
  VideoEventScreenByte = 23,
  VideoEventScreenWord = 24,
  VideoEventMediumSwitch = 25,
  VideoEventLowSwitch = 26,
  VideoEventBlankLine = 27,
  VideoEventTypeCount = 28,
};

// One 12-byte record. type holds the VideoEventType times 2.
struct VideoEvent {
  int32_t delta;   // cycles since the previous record (since cycle 0 for the first)
  uint16_t type;   // VideoEventType x 2
  uint16_t data;   // small operand
  uint32_t value;  // larger operand
};
static_assert(sizeof(VideoEvent) == 12);

// One record per two cycles of a frame: a bus write takes at least 4 cycles, so a frame's writes
// fit. The array has one more record so that the closing record always has a place.
constexpr uint32_t kVideoEventLogCapacity = 80128;
constexpr int32_t kVideoEventLogEnd = 0x7FFFFFFF;  // delta of the record that closes a frame's log

extern VideoEvent g_videoEventLog[kVideoEventLogCapacity + 1];
extern uint32_t g_videoEventWrite;     // index of the next free record (0 .. capacity)
extern int32_t g_videoEventLastTime;   // cycle from which the next delta is taken
extern uint32_t g_videoEventsDropped;  // events refused this frame because the log was full

// Closes the frame's log: the record at the write position gets kVideoEventLogEnd as its delta;
// the write position does not move. (Equivalent to writing the delta directly.)
void videoCloseEventLog();
// Restarts the log for a new frame: write position 0, last time 0.
void videoRestartEventLog();
// Appends one record at cycle time t with the plain delta (may be 0 or negative). A full log
// drops the record; the frame keeps its earlier records.
void videoLogEvent(int32_t t, uint32_t type, uint32_t data, uint32_t value);

// ---------------------------------------------------------------------------------------------
// Registers, display flags and line windows
// ---------------------------------------------------------------------------------------------

// Page image in bus byte order: byte k is address 0xFF8200 + k; word registers big-endian.
extern uint8_t g_shifterRegs[256];

constexpr uint32_t kShifterSync = 0x0A;
constexpr uint32_t kShifterLineWidth = 0x0F;
constexpr uint32_t kShifterPalette = 0x40;
constexpr uint32_t kShifterResolution = 0x60;
constexpr uint32_t kShifterHScroll = 0x64;

extern uint32_t g_videoBase;     // loaded into the counter at every frame start
extern uint32_t g_videoCounter;  // the counter at the frame start, changed by STE counter writes

extern int32_t g_bDisplayEnable;     // the frame is inside its displayed lines
extern int32_t g_bTopBorderOpen;     // the top border was opened this frame
extern int32_t g_bBottomBorderOpen;  // the bottom border was opened this frame
extern int32_t g_bBottomLine60Hz;    // the display closed at the 60 Hz bottom line this frame
extern int32_t g_b50Hz;              // 2 or 0: refresh rate settled by the last rendering

// First and end cycle, counted from the line start, of the displayed part of one line.
struct LineWindow {
  int32_t start;
  int32_t end;
};
extern LineWindow g_lineWindows[kVideoFrameLines];

// The 64 KB of RAM at the frame-start counter, copied by the frame end for the next frame
// (host word layout kept). g_screenCopyOrigin is the 22-bit address the copy starts at; it is
// taken from the counter when the line windows are reset at the frame start, so screen-write
// patches still land right after an STE counter write changed g_videoCounter mid-frame.
alignas(64) extern uint8_t g_screenCopy[kScreenCopySize];
extern uint32_t g_screenCopyOrigin;

// ---------------------------------------------------------------------------------------------
// Set-up and reset
// ---------------------------------------------------------------------------------------------

// Machine reset: line width as replayed, base and counter 0, base image bytes 0.
void videoReset();
// Every line window back to {96, 416}; the counter model restarts at its next read. Called at
// display set-up and by every frame end after the new screen copy is taken (it also records
// g_screenCopyOrigin from g_videoCounter).
void videoResetLineWindows();

// ---------------------------------------------------------------------------------------------
// Register page 0xFF82 (handlers of the I/O page dispatch; address may be the full address or
// the page offset, only its low 8 bits are used)
// ---------------------------------------------------------------------------------------------

uint32_t shifterPageReadByte(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
uint32_t shifterPageReadWord(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
void shifterPageWriteByte(uint32_t address, uint32_t value, const MemoryRegion* region,
                          uint32_t cycleTime);
void shifterPageWriteWord(uint32_t address, uint32_t value, const MemoryRegion* region,
                          uint32_t cycleTime);

// The register operations behind the page handlers.
uint32_t shifterReadRegister(uint32_t offset);
uint32_t shifterReadSteRegister(uint32_t offset);
uint32_t shifterReadCounter(uint32_t offset, int32_t t);
void shifterWriteBase(uint32_t offset, uint32_t byte);
void shifterWriteCounter(uint32_t offset, uint32_t byte, int32_t t);
void shifterWriteSync(uint32_t value, int32_t t);
void shifterWriteResolution(uint32_t value, int32_t t);
void shifterWritePalette(uint32_t offset, uint32_t value, bool isWord, int32_t t);
void shifterWriteLineWidth(uint32_t byte, int32_t t);

// ---------------------------------------------------------------------------------------------
// Logged screen window (first records of the byte-write and word-write region lists)
// ---------------------------------------------------------------------------------------------

// Log the write for the renderer and store it into emulated RAM at address AND 0x3FFFFF.
void screenWindowWriteByte(uint32_t address, uint32_t value, const MemoryRegion* region,
                           uint32_t cycleTime);
void screenWindowWriteWord(uint32_t address, uint32_t value, const MemoryRegion* region,
                           uint32_t cycleTime);

// ---------------------------------------------------------------------------------------------
// Snapshot chunk "SHFT"
// ---------------------------------------------------------------------------------------------

struct SnapshotStream;
bool shifterSaveState(SnapshotStream* stream);
bool shifterLoadState(SnapshotStream* stream);
// After a whole load (RAM included): the replayed line width, the screen copy, the logged
// screen window, the line windows and the event log, as a frame start leaves them.
void shifterSnapshotRestored();
