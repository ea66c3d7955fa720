// STE DMA sound (page 0xFF8900-0xFF89FF) with the LMC1992 volume control behind the microwire.
// The chip plays 8-bit signed samples from RAM on its own sample clock; register writes are
// stored at once and queued with their cycle, and the replay runs the chip in time order with
// them whenever the page is read and at the frame end. Each end of the sample frame counts one
// event on MFP Timer A.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"
#include "sound/ym_page.h"

constexpr uint32_t kDmaSoundQueueRecords = 20032;
constexpr uint32_t kDmaSoundEndMarker = 0x7FFFFFFF;
constexpr uint32_t kDmaSoundMaxSamples = 1001;
constexpr uint32_t kDmaSoundFrameCycles = 160256;

// Register offsets in the page image.
constexpr uint32_t kDmaSoundControl = 0x01;
constexpr uint32_t kDmaSoundStartHigh = 0x03;
constexpr uint32_t kDmaSoundStartMiddle = 0x05;
constexpr uint32_t kDmaSoundStartLow = 0x07;
constexpr uint32_t kDmaSoundCounterHigh = 0x09;
constexpr uint32_t kDmaSoundCounterMiddle = 0x0B;
constexpr uint32_t kDmaSoundCounterLow = 0x0D;
constexpr uint32_t kDmaSoundEndHigh = 0x0F;
constexpr uint32_t kDmaSoundEndMiddle = 0x11;
constexpr uint32_t kDmaSoundEndLow = 0x13;
constexpr uint32_t kDmaSoundMode = 0x21;
constexpr uint32_t kDmaSoundMicrowireData = 0x22;
constexpr uint32_t kDmaSoundMicrowireMask = 0x24;

struct DmaSound {
  uint32_t address;    // address of the next sample
  uint32_t start;      // frame start latched from the registers
  uint32_t end;        // frame end
  uint32_t period;     // CPU cycles per sample
  uint32_t phase;      // cycles elapsed in the current sample period
  uint32_t time;       // cycle of the frame up to which the replay has run
  TimedRegisterWrite* queueRead;  // next record to apply; null before the first frame
  bool frameOpen;
};

extern DmaSound g_dmaSound;
extern uint8_t g_dmaSoundRegisters[256];  // page image in bus byte order
extern TimedRegisterWrite g_dmaSoundQueue[kDmaSoundQueueRecords + 1];
extern TimedRegisterWrite* g_dmaSoundQueueWrite;
extern uint32_t g_dmaSoundQueueTime;
extern const uint32_t g_dmaSoundPeriods[4];
extern int32_t g_dmaSoundVolumeLeft;   // 0-128 from the microwire; 256 until the first command
extern int32_t g_dmaSoundVolumeRight;
extern int32_t g_dmaSoundSamples[kDmaSoundMaxSamples * 2];  // fetched (left, right) pairs
extern uint32_t g_dmaSoundSampleCount;

// Set-up and reset
void dmaSoundReset();

// Register access (page 0xFF89, STE only: the page dispatch answers a bus error on an ST)
uint32_t dmaSoundPageReadByte(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
uint32_t dmaSoundPageReadWord(uint32_t address, const MemoryRegion* region, uint32_t cycleTime);
void dmaSoundPageWriteByte(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);
void dmaSoundPageWriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime);

// The per-frame step
void dmaSoundBeginFrame();
void dmaSoundEndFrame();
void dmaSoundSyncForRead(uint32_t cycleTime);
void dmaSoundRunUntil(uint32_t cycleTime);
// Adds the frame's samples, stretched to n, to a stereo (left, right) buffer.
void dmaSoundMix(int32_t* stereo, int32_t n);

// Snapshot chunk "DAC!": the page image and the replay state (taken between frames).
struct SnapshotStream;
bool dmaSoundSaveState(SnapshotStream* stream);
bool dmaSoundLoadState(SnapshotStream* stream);
