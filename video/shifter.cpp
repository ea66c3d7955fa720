#include "video/shifter.h"

#include <cstring>

#include "machine/machine.h"
#include "video/renderer.h"
#include "video/video_counter.h"

VideoEvent g_videoEventLog[kVideoEventLogCapacity + 1];
uint32_t g_videoEventWrite = 0;
int32_t g_videoEventLastTime = 0;
uint32_t g_videoEventsDropped = 0;

uint8_t g_shifterRegs[256];
uint32_t g_videoBase = 0;
uint32_t g_videoCounter = 0;
int32_t g_bDisplayEnable = 0;
int32_t g_bTopBorderOpen = 0;
int32_t g_bBottomBorderOpen = 0;
int32_t g_bBottomLine60Hz = 0;
int32_t g_b50Hz = 2;
LineWindow g_lineWindows[kVideoFrameLines];
alignas(64) uint8_t g_screenCopy[kScreenCopySize];
uint32_t g_screenCopyOrigin = 0;

namespace {

bool isSte() { return (g_machineType & 1) != 0; }

// The line window of the line containing t, or null past the last line (a CPU access may
// overshoot the frame end by part of an instruction).
LineWindow* lineWindowAt(int32_t t) {
  int32_t line = t >> 9;
  if (t < 0 || line >= kVideoFrameLines) return nullptr;
  return &g_lineWindows[line];
}

int32_t cycleOf(uint32_t cycleTime) { return static_cast<int32_t>(cycleTime); }

void storeByteOfWord(uint32_t& word, uint32_t shift, uint32_t byte) {
  word = (word & ~(0xFFu << shift)) | ((byte & 0xFF) << shift);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Event log
// ---------------------------------------------------------------------------------------------

void videoCloseEventLog() {
  if (g_videoEventWrite > kVideoEventLogCapacity) g_videoEventWrite = kVideoEventLogCapacity;
  g_videoEventLog[g_videoEventWrite].delta = kVideoEventLogEnd;
}

void videoRestartEventLog() {
  g_videoEventWrite = 0;
  g_videoEventLastTime = 0;
  g_videoEventsDropped = 0;
}

static void appendEvent(int32_t delta, uint32_t type, uint32_t data, uint32_t value) {
  if (g_videoEventWrite >= kVideoEventLogCapacity) {
    // The last array record stays free for the closing record.
    ++g_videoEventsDropped;
    return;
  }
  VideoEvent& record = g_videoEventLog[g_videoEventWrite++];
  record.delta = delta;
  record.type = static_cast<uint16_t>(type * 2);
  record.data = static_cast<uint16_t>(data);
  record.value = value;
  g_videoEventLastTime += delta;
}

void videoLogEvent(int32_t t, uint32_t type, uint32_t data, uint32_t value) {
  appendEvent(t - g_videoEventLastTime, type, data, value);
}

// Screen writes never share a cycle with the previous record: a delta of 0 or less becomes 4.
static void logScreenEvent(int32_t t, uint32_t type, uint32_t data, uint32_t value) {
  int32_t delta = t - g_videoEventLastTime;
  if (delta <= 0) delta = 4;
  appendEvent(delta, type, data, value);
}

// ---------------------------------------------------------------------------------------------
// Set-up and reset
// ---------------------------------------------------------------------------------------------

void videoReset() {
  g_lineWidth = 0;
  g_videoBase = 0;
  g_videoCounter = 0;
  g_shifterRegs[0x01] = 0;
  g_shifterRegs[0x03] = 0;
}

void videoResetLineWindows() {
  for (LineWindow& window : g_lineWindows) {
    window.start = kLineWindowDefaultStart;
    window.end = kLineWindowDefaultEnd;
  }
  g_screenCopyOrigin = g_videoCounter & kVideoAddressMask & ~1u;
  videoRestartCounter();
}

// ---------------------------------------------------------------------------------------------
// Register operations
// ---------------------------------------------------------------------------------------------

uint32_t shifterReadRegister(uint32_t offset) { return g_shifterRegs[offset & 0xFF]; }

uint32_t shifterReadSteRegister(uint32_t offset) {
  return isSte() ? g_shifterRegs[offset & 0xFF] : 0xFF;
}

// High counter byte at 0x05, middle byte (of result + 10) at 0x07, low byte at 0x09.
uint32_t shifterReadCounter(uint32_t offset, int32_t t) {
  videoUpdateCounter(t);
  uint32_t result = g_videoCounterModel.result;
  switch (offset & 0xFE) {
    case 0x04: return (result >> 16) & 0xFF;
    case 0x06: return ((result + 10) >> 8) & 0xFF;
    default: return result & 0xFF;
  }
}

// Base bits 16-23 (0x01), 8-15 (0x03), STE bits 0-7 (0x0D). Nothing is logged: the base is
// used from the next frame on. The STE base low byte has no bit 0: the Shifter fetches words.
void shifterWriteBase(uint32_t offset, uint32_t byte) {
  byte &= 0xFF;
  switch (offset) {
    case 0x01: storeByteOfWord(g_videoBase, 16, byte); break;
    case 0x03: storeByteOfWord(g_videoBase, 8, byte); break;
    case 0x0D:
      byte &= 0xFE;
      storeByteOfWord(g_videoBase, 0, byte);
      break;
    default: return;
  }
  g_shifterRegs[offset] = static_cast<uint8_t>(byte);
}

// STE counter bits 16-23 (0x05), 8-15 (0x07), 0-7 (0x09); bit 0 does not exist. The picture
// continues at the new address.
void shifterWriteCounter(uint32_t offset, uint32_t byte, int32_t t) {
  byte &= 0xFF;
  switch (offset) {
    case 0x05: storeByteOfWord(g_videoCounter, 16, byte); break;
    case 0x07: storeByteOfWord(g_videoCounter, 8, byte); break;
    case 0x09: storeByteOfWord(g_videoCounter, 0, byte & 0xFE); break;
    default: return;
  }
  videoLogEvent(t, VideoEventSetPointer, 0, g_videoCounter & kVideoAddressMask);
}

void shifterWriteSync(uint32_t value, int32_t t) {
  uint32_t sync = value & 3;
  g_shifterRegs[kShifterSync] = static_cast<uint8_t>(sync);
  if (sync & 2) return;  // 50 Hz: stored, never logged

  // A 60 Hz write at the last lines of the bottom border or at the end of line 33 keeps the
  // display running past where the 50 Hz frame would stop or start it. A display that closed
  // at the 60 Hz bottom line stays closed.
  if (t >= 133924 && t <= 134752 && !g_bBottomLine60Hz) {
    g_bDisplayEnable = 1;
    g_bBottomBorderOpen = 1;
  }
  if (t >= 17184 && t <= 17424) {
    g_bDisplayEnable = 1;
    g_bTopBorderOpen = 1;
  }
  if ((t >> 9) == 63) g_bDisplayEnable = 1;

  if (!g_bDisplayEnable || sync != 0) return;
  LineWindow* window = lineWindowAt(t);
  int32_t position = t & 511;
  if (position == 40) {
    videoLogEvent(t, VideoEventBlankLine, 0, 0);
  } else if (position == 388 || position == 392) {
    if (window) window->end += 88;
    videoLogEvent(t, VideoEventOpenRightBorder, 0, 0);
  } else if (position >= 160 && position <= 384) {
    if (window) window->end -= 4;
    videoLogEvent(t, VideoEventShortenLine, 0, 0);
  }
}

void shifterWriteResolution(uint32_t value, int32_t t) {
  uint32_t resolution = value & 3;
  g_shifterRegs[kShifterResolution] = static_cast<uint8_t>(resolution);
  if ((t >> 9) == 63) g_bDisplayEnable = 1;
  if (!g_bDisplayEnable) {
    videoLogEvent(t, VideoEventResolution, 0, resolution);
    return;
  }
  LineWindow* window = lineWindowAt(t);
  int32_t position = t & 511;
  if (resolution == 1 && position == 24) {
    videoLogEvent(t, VideoEventMediumSwitch, 0, 1);
  } else if (resolution == 0 && (position == 32 || position == 36 || position == 40 ||
                                 position == 44)) {
    videoLogEvent(t, VideoEventLowSwitch, 0, static_cast<uint32_t>(position - 32));
  } else if (resolution >= 2 && (position == 8 || position == 12 || position == 16)) {
    if (window) window->start -= 52;
    videoLogEvent(t, VideoEventOpenLeftBorder, 0, 0);
  } else if (resolution >= 2 && position >= 164 && position <= 176 && (position & 3) == 0) {
    if (window) window->end -= 212;
    videoLogEvent(t, VideoEventEndLineEarly, 0, 0);
  } else {
    videoLogEvent(t, VideoEventResolution, 0, resolution);
  }
}

// The event carries the whole register as its two image bytes read as a little-endian u16.
void shifterWritePalette(uint32_t offset, uint32_t value, bool isWord, int32_t t) {
  uint32_t even = offset & 0xFE;
  if (isWord) {
    g_shifterRegs[even] = static_cast<uint8_t>(value >> 8);
    g_shifterRegs[even + 1] = static_cast<uint8_t>(value);
  } else {
    g_shifterRegs[offset & 0xFF] = static_cast<uint8_t>(value);
  }
  uint32_t swapped = g_shifterRegs[even] | (static_cast<uint32_t>(g_shifterRegs[even + 1]) << 8);
  videoLogEvent(t, VideoEventPalette + ((offset & 0x1E) >> 1), 0, swapped);
}

// Stored and logged on every machine; the renderer applies it only on an STE.
void shifterWriteLineWidth(uint32_t byte, int32_t t) {
  g_shifterRegs[kShifterLineWidth] = static_cast<uint8_t>(byte);
  videoLogEvent(t, VideoEventLineWidth, byte & 0xFF, 0);
}

// ---------------------------------------------------------------------------------------------
// Page handlers
// ---------------------------------------------------------------------------------------------

uint32_t shifterPageReadByte(uint32_t address, const MemoryRegion*, uint32_t cycleTime) {
  uint32_t offset = address & 0xFF;
  switch (offset) {
    case 0x01:  // video base high (R/W)
    case 0x03:  // video base middle (R/W)
    case 0x0A:  // sync mode (R/W)
    case 0x60:  // resolution (R/W)
      return shifterReadRegister(offset);
    case 0x05:  // video counter high (R)
    case 0x07:  // video counter middle (R)
    case 0x09:  // video counter low (R)
      return shifterReadCounter(offset, cycleOf(cycleTime));
    case 0x0D:  // STE video base low (R/W)
    case 0x0F:  // STE line width (R/W)
    case 0x64:  // STE horizontal scroll (R)
    case 0x65:
      return shifterReadSteRegister(offset);
    default:
      if (offset >= kShifterPalette && offset < kShifterPalette + 0x20) {
        return shifterReadRegister(offset);  // colour registers 0-15 (R/W)
      }
      return 0xFF;
  }
}

uint32_t shifterPageReadWord(uint32_t address, const MemoryRegion*, uint32_t cycleTime) {
  uint32_t offset = address & 0xFE;
  switch (offset) {
    case 0x00:  // video base high (R/W)
    case 0x02:  // video base middle (R/W)
    case 0x0A:  // sync mode (R/W)
    case 0x60:  // resolution (R/W)
      return (shifterReadRegister(offset) << 8) | shifterReadRegister(offset + 1);
    case 0x04:  // video counter high (R)
    case 0x06:  // video counter middle (R)
    case 0x08:  // video counter low (R)
      return 0xFF00 | shifterReadCounter(offset, cycleOf(cycleTime));
    case 0x0C:  // STE video base low (R/W)
    case 0x0E:  // STE line width (R/W)
    case 0x64:  // STE horizontal scroll (R)
      return (shifterReadSteRegister(offset) << 8) | shifterReadSteRegister(offset + 1);
    default:
      if (offset >= kShifterPalette && offset < kShifterPalette + 0x20) {
        return (shifterReadRegister(offset) << 8) | shifterReadRegister(offset + 1);
      }
      return 0xFFFF;
  }
}

void shifterPageWriteByte(uint32_t address, uint32_t value, const MemoryRegion*,
                          uint32_t cycleTime) {
  uint32_t offset = address & 0xFF;
  int32_t t = cycleOf(cycleTime);
  value &= 0xFF;
  switch (offset) {
    case 0x01:  // video base high (W)
    case 0x03:  // video base middle (W)
      shifterWriteBase(offset, value);
      break;
    case 0x05:  // STE video counter high (W)
    case 0x07:  // STE video counter middle (W)
    case 0x09:  // STE video counter low (W)
      if (isSte()) shifterWriteCounter(offset, value, t);
      break;
    case 0x0A:  // sync mode (W)
      shifterWriteSync(value, t);
      break;
    case 0x0D:  // STE video base low (W)
      if (isSte()) shifterWriteBase(offset, value);
      break;
    case 0x0F:  // line width (W, stored on both machines)
      shifterWriteLineWidth(value, t);
      break;
    case 0x60:  // resolution (W)
      shifterWriteResolution(value, t);
      break;
    default:
      if (offset >= kShifterPalette && offset < kShifterPalette + 0x20) {
        shifterWritePalette(offset, value, false, t);  // colour registers 0-15 (W)
      }
      break;  // everything else, HSCROLL included, is ignored
  }
}

void shifterPageWriteWord(uint32_t address, uint32_t value, const MemoryRegion*,
                          uint32_t cycleTime) {
  uint32_t offset = address & 0xFE;
  int32_t t = cycleOf(cycleTime);
  value &= 0xFFFF;
  switch (offset) {
    case 0x00:  // video base high (W, low byte)
    case 0x02:  // video base middle (W, low byte)
      shifterWriteBase(offset + 1, value & 0xFF);
      break;
    case 0x04:  // STE video counter high (W, low byte)
    case 0x06:  // STE video counter middle (W, low byte)
    case 0x08:  // STE video counter low (W, low byte)
      if (isSte()) shifterWriteCounter(offset + 1, value & 0xFF, t);
      break;
    case 0x0A:  // sync mode (W, high byte)
      shifterWriteSync(value >> 8, t);
      break;
    case 0x0C:  // STE video base low (W, low byte)
      if (isSte()) shifterWriteBase(0x0D, value & 0xFF);
      break;
    case 0x0E:  // line width (W, low byte)
      shifterWriteLineWidth(value & 0xFF, t);
      break;
    case 0x60:  // resolution (W, high byte)
      shifterWriteResolution(value >> 8, t);
      break;
    default:
      if (offset >= kShifterPalette && offset < kShifterPalette + 0x20) {
        shifterWritePalette(offset, value, true, t);
      }
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Logged screen window
// ---------------------------------------------------------------------------------------------

void screenWindowWriteByte(uint32_t address, uint32_t value, const MemoryRegion*,
                           uint32_t cycleTime) {
  uint32_t ramAddress = address & kVideoAddressMask;
  logScreenEvent(cycleOf(cycleTime), VideoEventScreenByte, value & 0xFF, ramAddress);
  g_ramBase[ramAddress ^ 1] = static_cast<uint8_t>(value);
}

void screenWindowWriteWord(uint32_t address, uint32_t value, const MemoryRegion*,
                           uint32_t cycleTime) {
  uint32_t ramAddress = address & kVideoAddressMask & ~1u;
  logScreenEvent(cycleOf(cycleTime), VideoEventScreenWord, value & 0xFFFF, ramAddress);
  uint16_t word = static_cast<uint16_t>(value);
  std::memcpy(g_ramBase + ramAddress, &word, sizeof word);
}
