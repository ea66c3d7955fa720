// STE DMA sound and the LMC1992 volumes.
#include "sound/dma_sound.h"

#include <cstdint>

#include "machine/machine.h"
#include "machine/mfp.h"

DmaSound g_dmaSound = {0, 0, 0, 160, 0, 0, nullptr, false};
uint8_t g_dmaSoundRegisters[256];
TimedRegisterWrite g_dmaSoundQueue[kDmaSoundQueueRecords + 1];
TimedRegisterWrite* g_dmaSoundQueueWrite = g_dmaSoundQueue;
uint32_t g_dmaSoundQueueTime;
// Sample periods in CPU cycles for 6258, 12517, 25033 and 50066 Hz.
const uint32_t g_dmaSoundPeriods[4] = {1227, 640, 320, 160};
int32_t g_dmaSoundVolumeLeft = 256;
int32_t g_dmaSoundVolumeRight = 256;
int32_t g_dmaSoundSamples[kDmaSoundMaxSamples * 2];
uint32_t g_dmaSoundSampleCount;

// The chip's address counter has 22 bits; samples are fetched from the 4 MB RAM area.
constexpr uint32_t kDmaSoundAddressMask = 0x3FFFFF;

namespace {

uint32_t dmaSoundImageAddress(uint32_t high, uint32_t middle, uint32_t low) {
  return ((g_dmaSoundRegisters[high] & 0x3Fu) << 16) | (g_dmaSoundRegisters[middle] << 8) |
         (g_dmaSoundRegisters[low] & 0xFEu);
}

void dmaSoundRefreshCounter() {
  uint32_t address = g_dmaSound.address;
  g_dmaSoundRegisters[kDmaSoundCounterHigh] = static_cast<uint8_t>((address >> 16) & 0x3F);
  g_dmaSoundRegisters[kDmaSoundCounterMiddle] = static_cast<uint8_t>((address >> 8) & 0xFF);
  g_dmaSoundRegisters[kDmaSoundCounterLow] = static_cast<uint8_t>(address & 0xFE);
}

bool dmaSoundPlaying() { return (g_dmaSoundRegisters[kDmaSoundControl] & 1) != 0; }

// The emulated byte at address A is host byte A XOR 1.
int32_t dmaSoundReadSample(uint32_t address) {
  return static_cast<int8_t>(g_ramBase[(address & kDmaSoundAddressMask) ^ 1]);
}

// LMC1992 volume command: 0 to 20 steps of 2 dB, as 0-128.
int32_t dmaSoundMicrowireVolume(uint32_t value) {
  uint32_t steps = value & 31;
  if (steps > 20) steps = 20;
  return static_cast<int32_t>(steps * 128 / 20);
}

void dmaSoundApplyRecord(const TimedRegisterWrite& record) {
  uint32_t value = record.value;
  switch (record.reg & 0xFE) {
    case 0x00:  // control (W): bit 0 play, bit 1 repeat
      g_dmaSoundRegisters[kDmaSoundControl] = static_cast<uint8_t>(value & 3);
      if (value & 1) {
        g_dmaSound.address = g_dmaSound.start;
        dmaSoundRefreshCounter();
      }
      break;
    case 0x02: case 0x04: case 0x06:  // frame start high, middle, low (W)
      if ((record.reg & 0xFE) == 0x02) g_dmaSoundRegisters[kDmaSoundStartHigh] = static_cast<uint8_t>(value & 0x3F);
      if ((record.reg & 0xFE) == 0x04) g_dmaSoundRegisters[kDmaSoundStartMiddle] = static_cast<uint8_t>(value & 0xFF);
      if ((record.reg & 0xFE) == 0x06) g_dmaSoundRegisters[kDmaSoundStartLow] = static_cast<uint8_t>(value & 0xFE);
      g_dmaSound.start = dmaSoundImageAddress(kDmaSoundStartHigh, kDmaSoundStartMiddle, kDmaSoundStartLow);
      if (!dmaSoundPlaying()) {
        g_dmaSound.address = g_dmaSound.start;
        dmaSoundRefreshCounter();
      }
      break;
    case 0x0E: case 0x10: case 0x12:  // frame end high, middle, low (W)
      if ((record.reg & 0xFE) == 0x0E) g_dmaSoundRegisters[kDmaSoundEndHigh] = static_cast<uint8_t>(value & 0x3F);
      if ((record.reg & 0xFE) == 0x10) g_dmaSoundRegisters[kDmaSoundEndMiddle] = static_cast<uint8_t>(value & 0xFF);
      if ((record.reg & 0xFE) == 0x12) g_dmaSoundRegisters[kDmaSoundEndLow] = static_cast<uint8_t>(value & 0xFE);
      g_dmaSound.end = dmaSoundImageAddress(kDmaSoundEndHigh, kDmaSoundEndMiddle, kDmaSoundEndLow);
      break;
    case 0x20:  // sound mode (W): bit 7 mono, bits 0-1 rate
      g_dmaSoundRegisters[kDmaSoundMode] = static_cast<uint8_t>(value & 0x83);
      g_dmaSound.period = g_dmaSoundPeriods[value & 3];
      if (g_dmaSound.phase > g_dmaSound.period) g_dmaSound.phase = g_dmaSound.period;
      break;
    case 0x22:  // microwire data (W): LMC1992 address 10, command in bits 8-6
      g_dmaSoundRegisters[0x22] = static_cast<uint8_t>((value >> 8) & 0xFF);
      g_dmaSoundRegisters[0x23] = static_cast<uint8_t>(value & 0xFF);
      if ((value & 0x540) == 0x540) g_dmaSoundVolumeLeft = dmaSoundMicrowireVolume(value);
      if ((value & 0x540) == 0x500) g_dmaSoundVolumeRight = dmaSoundMicrowireVolume(value);
      break;
    case 0x24:  // microwire mask (W)
      g_dmaSoundRegisters[0x24] = static_cast<uint8_t>((value >> 8) & 0xFF);
      g_dmaSoundRegisters[0x25] = static_cast<uint8_t>(value & 0xFF);
      break;
    default:
      break;
  }
}

void dmaSoundFetchSample() {
  int32_t left = 0;
  int32_t right = 0;
  if (dmaSoundPlaying()) {
    if (g_dmaSoundRegisters[kDmaSoundMode] & 0x80) {
      // Mono: the LMC1992 volumes do not apply.
      left = right = dmaSoundReadSample(g_dmaSound.address) * 128;
      g_dmaSound.address = (g_dmaSound.address + 1) & kDmaSoundAddressMask;
    } else {
      left = dmaSoundReadSample(g_dmaSound.address) * g_dmaSoundVolumeLeft;
      right = dmaSoundReadSample(g_dmaSound.address + 1) * g_dmaSoundVolumeRight;
      g_dmaSound.address = (g_dmaSound.address + 2) & kDmaSoundAddressMask;
    }
    if (g_dmaSound.address == g_dmaSound.end) {
      mfpTimerCountEvent(kMfpTimerA);
      g_dmaSound.address = g_dmaSound.start;
      if ((g_dmaSoundRegisters[kDmaSoundControl] & 2) == 0) g_dmaSoundRegisters[kDmaSoundControl] &= ~1u;
    }
  }
  g_dmaSoundSamples[g_dmaSoundSampleCount * 2] = left;
  g_dmaSoundSamples[g_dmaSoundSampleCount * 2 + 1] = right;
  g_dmaSoundSampleCount++;
  dmaSoundRefreshCounter();
}

// Appends one record. When the replay has already applied every record (a read of the page
// ran it up to its cycle), the new record counts from where the replay stands, so that it takes
// effect at its own cycle.
void dmaSoundQueueAppend(uint32_t offset, uint32_t value, uint32_t cycleTime) {
  if (g_dmaSoundQueueWrite >= g_dmaSoundQueue + kDmaSoundQueueRecords) return;  // full: dropped
  uint32_t from = g_dmaSoundQueueTime;
  if (g_dmaSound.queueRead == g_dmaSoundQueueWrite && g_dmaSound.time > from) from = g_dmaSound.time;
  g_dmaSoundQueueWrite->delta = cycleTime >= from ? cycleTime - from : 0;
  g_dmaSoundQueueWrite->reg = offset;
  g_dmaSoundQueueWrite->value = value;
  if (cycleTime > g_dmaSoundQueueTime) g_dmaSoundQueueTime = cycleTime;
  g_dmaSoundQueueWrite++;
  g_dmaSoundQueueWrite->delta = kDmaSoundEndMarker;
}

void dmaSoundEmptyQueue() {
  g_dmaSoundQueueWrite = g_dmaSoundQueue;
  g_dmaSoundQueueTime = 0;
  g_dmaSoundQueue[0].delta = kDmaSoundEndMarker;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up and reset
// ---------------------------------------------------------------------------------------------

void dmaSoundReset() {
  g_dmaSound.start = 0;
  g_dmaSound.end = 0;
  g_dmaSound.address = 0;
  g_dmaSoundRegisters[kDmaSoundControl] = 0;
  g_dmaSoundRegisters[kDmaSoundMode] = 0;
  g_dmaSound.period = 160;
  dmaSoundEmptyQueue();
  // The replay must not go on reading records of the queue that was just emptied.
  if (g_dmaSound.queueRead != nullptr) g_dmaSound.queueRead = g_dmaSoundQueue;
}

// ---------------------------------------------------------------------------------------------
// Register access
// ---------------------------------------------------------------------------------------------

uint32_t dmaSoundPageReadByte(uint32_t address, const MemoryRegion*, uint32_t cycleTime) {
  uint32_t offset = address & 0xFF;
  switch (offset) {
    case 0x01:  // control (R)
    case 0x03: case 0x05: case 0x07:  // frame start (R)
    case 0x09: case 0x0B: case 0x0D:  // frame address counter (R)
    case 0x0F: case 0x11: case 0x13:  // frame end (R)
    case 0x22: case 0x23:  // microwire data (R)
    case 0x24: case 0x25:  // microwire mask (R)
    case 0x26:
      dmaSoundSyncForRead(cycleTime);
      return g_dmaSoundRegisters[offset];
    default:
      return 0xFF;  // unassigned (the mode register 0x21 reads only as a word)
  }
}

uint32_t dmaSoundPageReadWord(uint32_t address, const MemoryRegion*, uint32_t cycleTime) {
  uint32_t offset = address & 0xFE;
  switch (offset) {
    case 0x00:  // control (R)
    case 0x02: case 0x04: case 0x06:  // frame start (R)
    case 0x0E: case 0x10: case 0x12:  // frame end (R)
    case 0x20:  // sound mode (R)
    case 0x24:  // microwire mask (R)
      dmaSoundSyncForRead(cycleTime);
      return (static_cast<uint32_t>(g_dmaSoundRegisters[offset]) << 8) | g_dmaSoundRegisters[offset + 1];
    case 0x08: case 0x0A: case 0x0C:  // frame address counter (R)
      dmaSoundSyncForRead(cycleTime);
      return 0xFF00u | g_dmaSoundRegisters[offset + 1];
    case 0x22:  // microwire data (R): a transfer is always complete
      return 0;
    default:
      return 0xFFFF;
  }
}

void dmaSoundPageWriteByte(uint32_t address, uint32_t value, const MemoryRegion*, uint32_t cycleTime) {
  uint32_t offset = address & 0xFF;
  switch (offset) {
    case 0x01:  // control (W)
    case 0x03: case 0x05: case 0x07:  // frame start (W)
    case 0x0F: case 0x11: case 0x13:  // frame end (W)
    case 0x21:  // sound mode (W)
    case 0x23:  // microwire data, low byte (W)
    case 0x25:  // microwire mask, low byte (W)
      g_dmaSoundRegisters[offset] = static_cast<uint8_t>(value);
      dmaSoundQueueAppend(offset, value & 0xFF, cycleTime);
      break;
    default:
      break;
  }
}

void dmaSoundPageWriteWord(uint32_t address, uint32_t value, const MemoryRegion*, uint32_t cycleTime) {
  uint32_t offset = address & 0xFE;
  switch (offset) {
    case 0x00:  // control (W)
    case 0x02: case 0x04: case 0x06:  // frame start (W)
    case 0x0E: case 0x10: case 0x12:  // frame end (W)
    case 0x20:  // sound mode (W)
    case 0x22:  // microwire data (W)
    case 0x24:  // microwire mask (W)
      g_dmaSoundRegisters[offset] = static_cast<uint8_t>(value >> 8);
      g_dmaSoundRegisters[offset + 1] = static_cast<uint8_t>(value);
      dmaSoundQueueAppend(offset, value & 0xFFFF, cycleTime);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// The per-frame step
// ---------------------------------------------------------------------------------------------

void dmaSoundBeginFrame() {
  g_dmaSoundSampleCount = 0;
  g_dmaSound.time = 0;
  g_dmaSound.phase = 0;
  dmaSoundEmptyQueue();
  g_dmaSound.queueRead = g_dmaSoundQueue;
  g_dmaSound.frameOpen = true;
}

void dmaSoundEndFrame() {
  if (!g_dmaSound.frameOpen) dmaSoundBeginFrame();
  dmaSoundRunUntil(kDmaSoundFrameCycles);
  g_dmaSound.frameOpen = false;
}

void dmaSoundSyncForRead(uint32_t cycleTime) { dmaSoundRunUntil(cycleTime); }

// Jumps from event to event: the next queued write or the next sample of the sample clock.
// A write due at the same cycle as a sample comes first; every write and sample due at the
// target cycle itself is included.
void dmaSoundRunUntil(uint32_t cycleTime) {
  DmaSound& dma = g_dmaSound;
  if (dma.queueRead == nullptr || dma.time > cycleTime) return;
  if (dma.phase > dma.period) dma.phase = 0;
  uint32_t remaining = cycleTime - dma.time;
  for (;;) {
    uint32_t toSample = dma.period - dma.phase;
    // No write is due past the last record (the end marker).
    TimedRegisterWrite* record = dma.queueRead;
    bool haveRecord = record < g_dmaSoundQueueWrite;
    uint32_t toWrite = haveRecord ? record->delta : UINT32_MAX;
    if (remaining < toSample && remaining < toWrite) {
      dma.time += remaining;
      dma.phase += remaining;
      if (haveRecord) record->delta -= remaining;
      return;
    }
    if (toWrite <= toSample) {
      dma.time += toWrite;
      dma.phase += toWrite;
      remaining -= toWrite;
      dmaSoundApplyRecord(*record);
      dma.queueRead = record + 1;
    } else {
      if (haveRecord) record->delta -= toSample;
      dma.time += toSample;
      remaining -= toSample;
      dma.phase = 0;
      if (g_dmaSoundSampleCount < kDmaSoundMaxSamples) dmaSoundFetchSample();
    }
  }
}

void dmaSoundMix(int32_t* stereo, int32_t n) {
  if (n <= 0 || g_dmaSoundSampleCount == 0) return;
  int32_t step = static_cast<int32_t>(g_dmaSoundSampleCount * 65536u) / n;
  for (int32_t i = 0; i < n; i++) {
    uint32_t source = static_cast<uint32_t>(i * step) >> 16;
    stereo[i * 2] += g_dmaSoundSamples[source * 2];
    stereo[i * 2 + 1] += g_dmaSoundSamples[source * 2 + 1];
  }
}
