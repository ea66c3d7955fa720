#include "floppy/fdc.h"

#include <algorithm>
#include <cstring>

#include "floppy/disk.h"
#include "frontend/frontend.h"
#include "machine/machine.h"
#include "machine/mfp.h"
#include "sound/drive_noise.h"
#include "sound/sound_mix.h"
#include "sound/ym_page.h"

int32_t g_fdcEventTime = 0;
int32_t g_fdcPhase = kFdcPhaseNone;
uint8_t g_bFdcMotorOn = 0;
int32_t g_fdcTrack = 0;
uint32_t g_fdcSector = 0;
uint32_t g_fdcData = 0;
uint32_t g_fdcStatus = 0;
uint32_t g_fdcCompletionStatus = 0;
uint32_t g_fdcStepDirection = 0;
uint32_t g_dmaAddress = 0;
int32_t g_dmaNextAddress = -1;
uint32_t g_bDmaWrite = 0;
uint32_t g_bDmaDisabled = 0;
uint32_t g_dmaSectorCount = 0;
uint32_t g_fdcSectorsLeft = 0;
uint32_t g_fdcRegisterSelect = 0;
uint32_t g_bHdcSelected = 0;
const int32_t g_fdcStepRates[4] = {48000, 96000, 16000, 24000};

// Configuration: drive A is write-protected.
int32_t FloppyAProtected = 0;

// ---------------------------------------------------------------------------------------------
// Random delays
// ---------------------------------------------------------------------------------------------

namespace {

uint32_t g_randomState = 1;

// Linear congruential generator; bits 30-16 of the state give 0..32767.
uint32_t builtinRandom() {
  g_randomState = g_randomState * 1103515245u + 12345u;
  return (g_randomState >> 16) & 0x7FFF;
}

FdcRandomSource g_randomSource = builtinRandom;

}  // namespace

void fdcSetRandomSource(FdcRandomSource source) { g_randomSource = source != nullptr ? source : builtinRandom; }

void fdcSeedRandom(uint32_t seed) { g_randomState = seed; }

uint32_t fdcRandomState() { return g_randomState; }

uint32_t fdcRandom() { return g_randomSource() & 0x7FFF; }

int32_t fdcJitter(int32_t range) {
  return static_cast<int32_t>(static_cast<int64_t>(fdcRandom()) * range / 32767);
}

// ---------------------------------------------------------------------------------------------
// Common rules of the commands
// ---------------------------------------------------------------------------------------------

namespace {

// Port A bit 0 clear selects side 1.
int32_t selectedSide() { return 1 - (g_ymRegisters[14] & 1); }

void releaseInterruptLine() { g_mfpRegs[kMfpGpip] |= kMfpGpipFdc; }
void assertInterruptLine() { g_mfpRegs[kMfpGpip] &= static_cast<uint8_t>(~kMfpGpipFdc); }

bool controllerBusy() { return (g_fdcStatus & kFdcStatusBusy) != 0; }

void endCommand(int32_t now) {
  g_fdcPhase = kFdcPhaseCompletion;
  cpuReleaseTimeslice();
  if (FastDisk != 0) {
    g_fdcEventTime = now + kFdcShortCycles;
  }
}

// With no disk in the drive nothing turns under the head and the drive sends no index pulses.
// The WD1772 counts index pulses for its spin-up (6), for the sector search (5 revolutions
// before record not found) and to start the track commands, so each of these waits for ever,
// busy, until a FORCE INTERRUPT ends it. An empty drive reports write protection on its WPRT
// line, which the type I status shows and which ends a write at once.
bool driveEmpty() { return g_currentDrive.loaded == 0; }

uint32_t writeProtectLine() { return driveEmpty() ? kFdcStatusWriteProtect : 0; }

// The waits for index pulses of an empty drive. FastDisk, which replaces the drive's delays by
// the short command time, also cuts these short: the commands then end as on a disk without
// the sector (record not found).
bool waitsForIndexPulses() { return driveEmpty() && FastDisk == 0; }

// The command waits for an index pulse that never comes: busy, with no event pending.
void waitForIndexPulse() { g_fdcPhase = kFdcPhaseNone; }

// h (bit 3) clear: a stopped motor spins up first; a running one reports spin-up complete for
// the type I commands. Answers false when the spin-up never ends (no disk, no index pulses).
bool spinUp(uint32_t command, bool typeOne) {
  if ((command & 0x08) != 0) {
    return true;
  }
  if (g_bFdcMotorOn == 0) {
    g_fdcEventTime += kFdcSpinUpCycles + fdcJitter(kFdcSpinUpJitter);
    g_bFdcMotorOn = 1;
    driveNoisePlay(&g_driveSoundMotorStart);
    return !waitsForIndexPulses();
  }
  if (typeOne) {
    g_fdcStatus |= kFdcStatusSpinUp;
  }
  return true;
}

void playSeekNoise(int32_t distance) {
  if (distance == 0) {
    return;
  }
  const int32_t magnitude = distance < 0 ? -distance : distance;
  driveNoisePlay(magnitude > 5 ? &g_driveSoundLongSeek : &g_driveSoundHeadStep);
}

enum class TypeOne { Restore, Seek, StepIn, StepOut };

void runTypeOne(TypeOne kind, uint32_t command, int32_t now) {
  if (controllerBusy()) {
    return;
  }
  const int32_t rate = g_fdcStepRates[command & 3];
  const int32_t target = static_cast<int32_t>(g_fdcData & 0xFF);
  switch (kind) {
    case TypeOne::Restore: playSeekNoise(g_fdcTrack); break;
    case TypeOne::Seek: playSeekNoise(g_fdcTrack - target); break;
    case TypeOne::StepIn:
    case TypeOne::StepOut: driveNoisePlay(&g_driveSoundHeadStep); break;
  }
  if (kind == TypeOne::StepIn) {
    g_fdcStepDirection = 1;
  } else if (kind == TypeOne::StepOut) {
    g_fdcStepDirection = 0;
  }
  releaseInterruptLine();
  g_fdcEventTime = now;
  g_fdcStatus = (g_fdcTrack == 0 ? 0x85 : 0x81) | writeProtectLine();
  if (!spinUp(command, true)) {
    waitForIndexPulse();
    return;
  }
  if (kind == TypeOne::Seek) {
    if (g_fdcTrack > target) {
      g_fdcStepDirection = 0;
    } else if (g_fdcTrack < target) {
      g_fdcStepDirection = 1;
    }
  }
  switch (kind) {
    case TypeOne::Restore:
      // A track register below 0 (after a STEP OUT from track 0) needs no step to find track 0.
      g_fdcEventTime += rate * std::max(g_fdcTrack, 0) + fdcJitter(kFdcStepJitter) + kFdcHeadSettleCycles;
      g_fdcTrack = 0;
      break;
    case TypeOne::Seek: {
      const int32_t distance = g_fdcTrack > target ? g_fdcTrack - target : target - g_fdcTrack;
      g_fdcEventTime += rate * distance + fdcJitter(kFdcStepJitter) + kFdcHeadSettleCycles;
      g_fdcTrack = target;
      break;
    }
    case TypeOne::StepIn:
      g_fdcEventTime += rate + fdcJitter(kFdcStepJitter);
      g_fdcTrack += 1;
      break;
    case TypeOne::StepOut:
      g_fdcEventTime += rate + fdcJitter(kFdcStepJitter);
      g_fdcTrack -= 1;
      break;
  }
  if (kind == TypeOne::Restore || g_fdcTrack == 0) {
    g_fdcCompletionStatus = 0xA4;
  } else {
    g_fdcCompletionStatus = 0xA0;
  }
  g_fdcCompletionStatus |= writeProtectLine();
  endCommand(now);
}

// The DMA works on words: bit 0 of its address does not exist.
uint32_t dmaWordAddress() { return g_dmaAddress & 0xFFFFFE; }

uint32_t ramLimit() { return std::min<uint32_t>(g_ramSize, kRamAreaSize); }

// Copies the sector buffer of drive A into emulated RAM at the DMA address.
void readTransfer(int32_t amount) {
  const uint32_t address = dmaWordAddress();
  const uint32_t limit = ramLimit();
  if (g_currentDrive.loaded == 0 || g_bDmaDisabled != 0 || g_bDmaWrite != 0 || address >= limit) {
    return;
  }
  int64_t length = std::clamp<int64_t>(amount, 0, static_cast<int64_t>(sizeof(g_currentDrive.sectorBuffer)));
  length = std::min<int64_t>(length, limit - address);
  if (length <= 0) {
    return;
  }
  // The buffer holds ST words in the host layout of emulated memory, so it copies byte for
  // byte to an even address. Addresses 0-7 are the ROM's reset vectors: never written.
  const auto* source = reinterpret_cast<const uint8_t*>(g_currentDrive.sectorBuffer);
  const uint32_t skip = address < 8 ? 8 - address : 0;
  if (skip < length) {
    std::memcpy(g_ramBase + address + skip, source + skip, static_cast<size_t>(length - skip));
  }
  g_dmaNextAddress = static_cast<int32_t>((address + length) & 0xFFFFFF);
}

// The hard-disk port has nothing attached: its transfers fill RAM with zeros.
void hardDiskZeroFill() {
  const uint32_t address = dmaWordAddress();
  const uint32_t limit = ramLimit();
  if (address >= limit) {
    return;
  }
  const uint32_t length = std::min<uint32_t>(g_dmaSectorCount * 128, limit - address);
  const uint32_t skip = address < 8 ? 8 - address : 0;
  if (skip < length) {
    std::memset(g_ramBase + address + skip, 0, length - skip);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

void fdcCmdRestore(uint32_t command, int32_t now) { runTypeOne(TypeOne::Restore, command, now); }

void fdcCmdSeek(uint32_t command, int32_t now) { runTypeOne(TypeOne::Seek, command, now); }

void fdcCmdStep(uint32_t command, int32_t now) {
  if (controllerBusy()) {
    return;
  }
  driveNoisePlay(&g_driveSoundHeadStep);
  runTypeOne(g_fdcStepDirection == 1 ? TypeOne::StepIn : TypeOne::StepOut, command, now);
}

void fdcCmdStepIn(uint32_t command, int32_t now) { runTypeOne(TypeOne::StepIn, command, now); }

void fdcCmdStepOut(uint32_t command, int32_t now) { runTypeOne(TypeOne::StepOut, command, now); }

void fdcCmdReadSector(uint32_t command, int32_t now) {
  if (controllerBusy()) {
    return;
  }
  releaseInterruptLine();
  g_fdcEventTime = now;
  g_fdcStatus = 0x81;
  if (!spinUp(command, false) || waitsForIndexPulses()) {
    // No ID field ever passes and no index pulse counts the revolutions of the search.
    waitForIndexPulse();
    return;
  }
  if ((command & 0x04) != 0) {
    g_fdcEventTime += kFdcHeadSettleCycles;
  }
  if (!diskReadSector(g_currentDrive, g_fdcTrack, selectedSide(), static_cast<int32_t>(g_fdcSector))) {
    g_fdcEventTime += kFdcNotFoundCycles;
    g_fdcCompletionStatus = 0x90;
    endCommand(now);
    return;
  }
  const bool multiple = (command & 0x10) != 0;
  // A sector count of 0 still reads the one sector the command names.
  g_fdcSectorsLeft = multiple ? std::max<uint32_t>(g_dmaSectorCount, 1) : 1;
  g_fdcEventTime += kFdcSectorCycles * (g_currentDrive.sectorBytes / kDiskSectorSize) + fdcJitter(kFdcSectorJitter);
  readTransfer(g_currentDrive.sectorBytes);
  g_fdcSectorsLeft -= 1;
  g_fdcCompletionStatus = 0x80;
  g_fdcPhase = kFdcPhaseCompletion;
  if (multiple && g_fdcSectorsLeft > 0) {
    g_fdcSector += 1;
    g_fdcPhase = kFdcPhaseNextSector;
  }
  cpuReleaseTimeslice();
  if (FastDisk != 0) {
    g_fdcEventTime = now + kFdcShortCycles;
  }
}

void fdcReadNextSector(int32_t eventTime) {
  releaseInterruptLine();
  g_fdcEventTime = eventTime;
  g_fdcStatus = 0x81;
  if (!diskReadSector(g_currentDrive, g_fdcTrack, selectedSide(), static_cast<int32_t>(g_fdcSector))) {
    g_fdcEventTime += kFdcNotFoundCycles;
    g_fdcCompletionStatus = 0x90;
    g_fdcPhase = kFdcPhaseCompletion;
    cpuReleaseTimeslice();
    if (FastDisk != 0) {
      g_fdcEventTime = eventTime + kFdcShortCycles;
    }
    return;
  }
  g_fdcEventTime += kFdcSectorCycles + fdcJitter(kFdcSectorJitter);
  readTransfer(std::min<int32_t>(g_currentDrive.sectorBytes, static_cast<int32_t>(g_dmaSectorCount) * kDiskSectorSize));
  g_fdcSector += 1;
  g_fdcSectorsLeft -= 1;
  g_fdcCompletionStatus = 0x80;
  g_fdcPhase = g_fdcSectorsLeft > 0 ? kFdcPhaseNextSector : kFdcPhaseCompletion;
  cpuReleaseTimeslice();
  if (FastDisk != 0) {
    g_fdcEventTime = eventTime + kFdcShortCycles;
  }
}

void fdcCmdWriteSector(uint32_t, int32_t now) {
  if (controllerBusy()) {
    return;
  }
  g_fdcStatus = 0x80;
  g_fdcCompletionStatus = 0x80;
  g_fdcEventTime = now + kFdcShortCycles;
  if (diskWriteProtected(g_currentDrive) || driveEmpty()) {
    g_fdcEventTime += kFdcNotFoundCycles;
    g_fdcCompletionStatus = 0xC0;
  } else if (!diskWriteSector(g_currentDrive, g_fdcTrack, selectedSide(), static_cast<int32_t>(g_fdcSector))) {
    g_fdcEventTime += kFdcNotFoundCycles;
    g_fdcCompletionStatus = 0x90;
  } else {
    g_fdcEventTime += kFdcSectorCycles + fdcJitter(kFdcSectorJitter);
    g_dmaNextAddress = static_cast<int32_t>((dmaWordAddress() + kDiskSectorSize) & 0xFFFFFF);
  }
  endCommand(now);
}

namespace {

// The common start of the commands that complete after the short command time: status and
// completion status 0xA0, the slice ended so the completion is scheduled.
void startShortCommand(int32_t now) {
  g_fdcStatus = 0xA0;
  g_fdcCompletionStatus = 0xA0;
  g_fdcEventTime = now + kFdcShortCycles;
  g_fdcPhase = kFdcPhaseCompletion;
  cpuReleaseTimeslice();
}

// READ ADDRESS and READ TRACK begin at an index pulse: with no disk they never do.
bool waitsForeverWithoutDisk() {
  if (!waitsForIndexPulses()) {
    return false;
  }
  g_bFdcMotorOn = 1;
  g_fdcStatus = kFdcStatusMotorOn | kFdcStatusBusy;
  waitForIndexPulse();
  return true;
}

}  // namespace

void fdcCmdReadAddress(uint32_t, int32_t now) {
  if (controllerBusy() || waitsForeverWithoutDisk()) {
    return;
  }
  startShortCommand(now);
}

void fdcCmdForceInterrupt(uint32_t command, int32_t now) {
  if ((command & 0x0C) != 0) {
    // Immediate or index-pulse condition: the completion follows at once.
    g_fdcEventTime = now;
    g_fdcPhase = kFdcPhaseCompletion;
    g_fdcCompletionStatus = 0xA0;
    cpuReleaseTimeslice();
    return;
  }
  assertInterruptLine();
  g_fdcEventTime = now + kFdcMotorRunOnCycles + fdcJitter(kFdcForcedStopJitter);
  g_fdcPhase = kFdcPhaseMotorOff;
  g_fdcStatus = 0xA0;
  if (waitsForIndexPulses()) {
    // The motor stops after 9 idle revolutions, counted by index pulses: an empty drive sends
    // none, so it keeps turning.
    g_fdcPhase = kFdcPhaseNone;
  }
}

void fdcCmdReadTrack(uint32_t, int32_t now) {
  if (controllerBusy() || waitsForeverWithoutDisk()) {
    return;
  }
  startShortCommand(now);
  osdSetText(0, "FDC READ TRACK !");
}

void fdcCmdWriteTrack(uint32_t, int32_t now) {
  if (controllerBusy()) {
    return;
  }
  startShortCommand(now);
  if (diskWriteProtected(g_currentDrive) || driveEmpty()) {
    g_fdcEventTime += kFdcNotFoundCycles;
    g_fdcCompletionStatus = 0xC0;
    g_fdcPhase = kFdcPhaseCompletion;
    cpuReleaseTimeslice();
    if (FastDisk != 0) {
      g_fdcEventTime = now + kFdcShortCycles;
    }
    return;
  }
  g_fdcEventTime += kFdcFormatCycles;
  diskFormatTrack(g_currentDrive, g_fdcTrack, selectedSide());
  osdSetText(0, "FDC WRITE TRACK");
}

// ---------------------------------------------------------------------------------------------
// Register page 0xFF86
// ---------------------------------------------------------------------------------------------

namespace {

void runCommand(uint32_t value, int32_t now) {
  switch ((value >> 4) & 0x0F) {
    case 0x0: fdcCmdRestore(value, now); break;
    case 0x1: fdcCmdSeek(value, now); break;
    case 0x2:
    case 0x3: fdcCmdStep(value, now); break;
    case 0x4:
    case 0x5: fdcCmdStepIn(value, now); break;
    case 0x6:
    case 0x7: fdcCmdStepOut(value, now); break;
    case 0x8:
    case 0x9: fdcCmdReadSector(value, now); break;
    case 0xA:
    case 0xB: fdcCmdWriteSector(value, now); break;
    case 0xC: fdcCmdReadAddress(value, now); break;
    case 0xD: fdcCmdForceInterrupt(value, now); break;
    case 0xE: fdcCmdReadTrack(value, now); break;
    case 0xF: fdcCmdWriteTrack(value, now); break;
  }
}

}  // namespace

uint32_t dmaReadByte(uint32_t address, const MemoryRegion*, uint32_t) {
  if (fdcDriveAHoldsStx()) {
    return pastiReadRegister(address);
  }
  switch (address & 0xFF) {
    case 0x09: return (g_dmaAddress >> 16) & 0xFF;  // DMA address high (R/W)
    case 0x0B: return (g_dmaAddress >> 8) & 0xFF;   // DMA address middle (R/W)
    case 0x0D: return g_dmaAddress & 0xFF;          // DMA address low (R/W)
    default: return 0xFFFF;
  }
}

uint32_t dmaReadWord(uint32_t address, const MemoryRegion* region, uint32_t cycleTime) {
  if (fdcDriveAHoldsStx()) {
    return pastiReadRegister(address);
  }
  const uint32_t offset = address & 0xFF;
  switch (offset) {
    case 0x04:  // controller access (R/W): the register chosen by the mode word
      switch (g_fdcRegisterSelect) {
        case 0: return g_fdcStatus & 0xFFFF;
        case 1: return static_cast<uint32_t>(g_fdcTrack) & 0xFFFF;
        case 2: return g_fdcSector & 0xFFFF;
        case 3: return g_fdcData & 0xFFFF;
        default: return g_dmaSectorCount & 0xFFFF;
      }
    case 0x06: return 0xFFFF;  // DMA status (R): every bit set
    case 0x08:
    case 0x0A:
    case 0x0C: return 0xFF00 | (dmaReadByte(address + 1, region, cycleTime) & 0xFF);
    default: return 0xFFFF;
  }
}

void dmaWriteByte(uint32_t address, uint32_t value, const MemoryRegion*, uint32_t) {
  if (fdcDriveAHoldsStx()) {
    pastiWriteRegister(address, value & 0xFF);
    return;
  }
  const uint32_t byte = value & 0xFF;
  switch (address & 0xFF) {
    case 0x09: g_dmaAddress = (g_dmaAddress & 0x00FFFF) | (byte << 16); break;  // address high (W)
    case 0x0B: g_dmaAddress = (g_dmaAddress & 0xFF00FF) | (byte << 8); break;   // address middle (W)
    case 0x0D: g_dmaAddress = (g_dmaAddress & 0xFFFF00) | byte; break;          // address low (W)
    default: return;  // the controller is reached only by word writes
  }
  g_dmaNextAddress = -1;  // the CPU's address wins over a pending end address
}

void dmaWriteWord(uint32_t address, uint32_t value, const MemoryRegion* region, uint32_t cycleTime) {
  if (fdcDriveAHoldsStx()) {
    pastiWriteRegister(address, value);
    return;
  }
  const uint32_t offset = address & 0xFF;
  value &= 0xFFFF;
  switch (offset) {
    case 0x04:  // controller access (W)
      if (g_bHdcSelected != 0) {
        hardDiskZeroFill();
        return;
      }
      switch (g_fdcRegisterSelect) {
        case 0: runCommand(value & 0xFF, static_cast<int32_t>(cycleTime)); break;
        case 1: g_fdcTrack = static_cast<int32_t>(value & 0xFF); break;
        case 2: g_fdcSector = value & 0xFF; break;
        case 3: g_fdcData = value; break;
        default: g_dmaSectorCount = value; break;
      }
      break;
    case 0x06:  // DMA mode (W)
      g_bDmaDisabled = (value >> 6) & 1;
      g_bDmaWrite = (value >> 8) & 1;
      g_bHdcSelected = ((value & 0x08) != 0 || (value & 0x80) == 0) ? 1 : 0;
      g_fdcRegisterSelect = (value & 0x10) != 0 ? 4 : (value >> 1) & 3;
      break;
    case 0x08:
    case 0x0A:
    case 0x0C: dmaWriteByte(address + 1, value & 0xFF, region, cycleTime); break;
    default: break;
  }
}
