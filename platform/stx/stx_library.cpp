#include "platform/stx/stx_library.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/stx/stx_format.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Constants of the drive and the controller
// ---------------------------------------------------------------------------------------------

constexpr uint32_t kMsCycles = kStxCpuHz / 1000;
constexpr int32_t kHighestTrack = kStxMaxTracks - 1;
constexpr uint32_t kSpinUpRevolutions = 6;       // index pulses before a spun-up motor counts
constexpr uint32_t kMotorOffRevolutions = 10;    // idle index pulses before the motor stops
constexpr uint32_t kSearchRevolutions = 5;       // an ID field is searched for this long
constexpr uint32_t kIndexPulseCycles = 4 * kMsCycles;
constexpr uint32_t kSettleCycles = 15 * kMsCycles;
constexpr uint32_t kIdToDataBytes = 48;          // ID field, gap 2, sync and data mark
constexpr uint32_t kIdMarkBytes = 4;             // A1 A1 A1 FE before the ID's six bytes
constexpr uint32_t kStepRateMs[4] = {6, 12, 2, 3};
constexpr uint32_t kFifoBytes = 16;
constexpr uint32_t kDmaBlockBytes = 512;

// WD1772 status bits.
constexpr uint32_t kStatusBusy = 0x01;
constexpr uint32_t kStatusIndex = 0x02;
constexpr uint32_t kStatusTrack0 = 0x04;
constexpr uint32_t kStatusCrcError = 0x08;
constexpr uint32_t kStatusRecordNotFound = 0x10;
constexpr uint32_t kStatusSpinUp = 0x20;
constexpr uint32_t kStatusRecordType = 0x20;
constexpr uint32_t kStatusWriteProtect = 0x40;
constexpr uint32_t kStatusMotorOn = 0x80;

enum StxPhase : uint32_t {
  kPhaseIdle = 0,
  kPhaseWait = 1,       // the command ends at eventTime
  kPhaseTransfer = 2,   // bytes flow from transferStart for transferCycles; the command ends at eventTime
  kPhaseIndexIrq = 3,   // no command: the interrupt line is asserted at every index pulse
};

enum StxTransferKind : uint32_t {
  kTransferSector = 0,
  kTransferAddress = 1,
  kTransferTrack = 2,
};

// The whole state of the controller, the DMA chip and the drive: saved as it stands, one u32
// per field in this order, by the state calls.
struct StxState {
  uint32_t now;             // the last cycle count seen
  // WD1772 registers
  uint32_t status;
  uint32_t track;
  uint32_t sector;
  uint32_t data;
  uint32_t command;
  uint32_t typeOneStatus;   // the status shows the live type I bits (index, track 0)
  uint32_t irq;             // the interrupt line is asserted
  uint32_t stepDirection;   // 1 towards higher tracks
  // DMA chip
  uint32_t dmaAddress;
  uint32_t dmaMode;
  uint32_t sectorCount;
  uint32_t blockBytes;      // bytes of the current 512-byte block already in memory
  uint32_t fifoCount;
  // Drive
  uint32_t headTrack;
  uint32_t side;            // selected by port A, bit 0 low = side 1
  uint32_t driveSelected;
  uint32_t motorOn;
  uint32_t spunUp;
  uint32_t idleSince;       // when the last command ended
  // The command in progress
  uint32_t phase;
  uint32_t eventTime;
  uint32_t finalStatus;     // status bits set when the command ends
  uint32_t transferKind;
  uint32_t transferSector;  // sector index of the transfer source
  uint32_t transferStart;
  uint32_t transferCycles;
  uint32_t transferBytes;
  uint32_t transferDone;
  uint32_t multiple;        // a multi-sector read goes on with the next sector
  uint32_t random;          // generator of the fuzzy bits
  uint8_t fifo[kFifoBytes];
};

constexpr uint32_t kStateMagic = 0x53545853;  // "STXS"
constexpr uint32_t kStateVersion = 1;
constexpr uint32_t kStateWords = offsetof(StxState, fifo) / sizeof(uint32_t);
constexpr uint32_t kStateBytes = 8 + kStateWords * 4 + kFifoBytes;

StxState g_stx;
bool g_stxDiskInserted = false;
const PastiCallbackTable* g_stxCallbacks = nullptr;
// Allocated once and never destroyed, so that a drive ejected while the program ends (by a
// destructor of static lifetime) still finds them.
StxDisk& g_stxDisk = *new StxDisk;
std::vector<uint8_t>& g_stxTransfer = *new std::vector<uint8_t>;  // the running transfer's bytes
std::string& g_stxRefusal = *new std::string;  // why the last image was refused

int32_t since(uint32_t later, uint32_t earlier) { return static_cast<int32_t>(later - earlier); }
uint32_t bytesToCycles(uint64_t bytes) { return static_cast<uint32_t>(bytes * kStxCpuHz / 31250); }

const StxTrack* currentTrack() {
  if (!g_stxDiskInserted || g_stx.driveSelected == 0 || g_stx.headTrack > static_cast<uint32_t>(kHighestTrack)) {
    return nullptr;
  }
  const StxTrack& track = g_stxDisk.tracks[g_stx.side & 1][g_stx.headTrack];
  return track.present ? &track : nullptr;
}

// The first time at or after `after` at which byte position `position` of a track of
// `trackLength` bytes passes under the head.
uint32_t nextPassage(uint32_t after, uint32_t position, uint32_t trackLength) {
  const uint32_t angle = static_cast<uint32_t>(static_cast<uint64_t>(position) * kStxRevolutionCycles / trackLength);
  const uint32_t current = after % kStxRevolutionCycles;
  return after + (angle + kStxRevolutionCycles - current) % kStxRevolutionCycles;
}

uint32_t nextIndex(uint32_t after) { return nextPassage(after, 0, 1); }

uint32_t nextRandom() {
  g_stx.random = g_stx.random * 1103515245u + 12345u;
  return g_stx.random >> 16;
}

// ---------------------------------------------------------------------------------------------
// Lines to the caller
// ---------------------------------------------------------------------------------------------

void setIrq(bool asserted) {
  const uint32_t value = asserted ? 1 : 0;
  if (g_stx.irq == value) return;
  g_stx.irq = value;
  if (g_stxCallbacks != nullptr && g_stxCallbacks->irqChanged != nullptr) g_stxCallbacks->irqChanged(value);
}

void setMotor(bool on) {
  const uint32_t value = on ? 1 : 0;
  if (g_stx.motorOn == value) return;
  g_stx.motorOn = value;
  if (!on) g_stx.spunUp = 0;
  if (g_stxCallbacks != nullptr && g_stxCallbacks->motorChanged != nullptr) g_stxCallbacks->motorChanged(value);
}

// ---------------------------------------------------------------------------------------------
// DMA chip: bytes from the controller collect in the FIFO and go to memory 16 at a time while
// the sector count is not zero and the direction is disk to memory.
// ---------------------------------------------------------------------------------------------

void dmaFlushFifo() {
  g_stx.fifoCount = 0;
  if (g_stx.sectorCount == 0 || (g_stx.dmaMode & 0x100) != 0) return;  // the burst is lost
  if (g_stxCallbacks != nullptr && g_stxCallbacks->dmaTransfer != nullptr) {
    PastiDmaRequest request{0, kFifoBytes, g_stx.fifo, g_stx.dmaAddress & 0xFFFFFF};
    g_stxCallbacks->dmaTransfer(&request);
  }
  g_stx.dmaAddress = (g_stx.dmaAddress + kFifoBytes) & 0xFFFFFF;
  g_stx.blockBytes += kFifoBytes;
  if (g_stx.blockBytes >= kDmaBlockBytes) {
    g_stx.blockBytes = 0;
    g_stx.sectorCount = (g_stx.sectorCount - 1) & 0xFFFF;
  }
}

void dmaPushByte(uint8_t byte) {
  g_stx.fifo[g_stx.fifoCount++] = byte;
  if (g_stx.fifoCount >= kFifoBytes) dmaFlushFifo();
}

// ---------------------------------------------------------------------------------------------
// Transfer sources
// ---------------------------------------------------------------------------------------------

uint16_t crcAdd(uint16_t crc, uint8_t byte) {
  crc ^= static_cast<uint16_t>(byte << 8);
  for (int32_t bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  return crc;
}

void appendRun(std::vector<uint8_t>& out, uint8_t value, uint32_t count) { out.insert(out.end(), count, value); }

void appendField(std::vector<uint8_t>& out, uint8_t mark, const uint8_t* body, uint32_t length, bool badCrc) {
  appendRun(out, 0x00, 12);
  uint16_t crc = 0xFFFF;
  for (int32_t i = 0; i < 3; ++i) crc = crcAdd(crc, 0xA1);
  appendRun(out, 0xA1, 3);
  out.push_back(mark);
  crc = crcAdd(crc, mark);
  for (uint32_t i = 0; i < length; ++i) crc = crcAdd(crc, body[i]);
  out.insert(out.end(), body, body + length);
  if (badCrc) crc = static_cast<uint16_t>(~crc);
  out.push_back(static_cast<uint8_t>(crc >> 8));
  out.push_back(static_cast<uint8_t>(crc));
}

// A track as READ TRACK sees it when the image holds no track image: the sectors of the
// descriptors in the standard layout, with 0x4E gaps. One revolution holds at most the longest
// track a record can state; sectors beyond it are not on the track.
void buildTrack(const StxTrack& track, std::vector<uint8_t>& out) {
  constexpr size_t kLongestTrack = 0xFFFF;
  constexpr size_t kLargestSectorField = 60 + 7 + 22 + 1 + 1024 + 2 + 40;
  out.clear();
  appendRun(out, 0x4E, 60);
  for (uint32_t index = 0; index < track.sectorCount && out.size() + kLargestSectorField <= kLongestTrack; ++index) {
    const StxSector& sector = g_stxDisk.sectors[track.firstSector + index];
    const uint8_t id[4] = {sector.idTrack, sector.idSide, sector.idSector, sector.idSize};
    appendField(out, 0xFE, id, 4, false);
    appendRun(out, 0x4E, 22);
    if (sector.dataOffset >= 0 && (sector.flags & kStxSectorNotFound) == 0) {
      appendField(out, (sector.flags & kStxSectorDeleted) != 0 ? 0xF8 : 0xFB, g_stxDisk.bytes + sector.dataOffset,
                  sector.size, (sector.flags & kStxSectorCrcError) != 0);
    }
    appendRun(out, 0x4E, 40);
  }
  if (out.size() < track.trackLength) appendRun(out, 0x4E, track.trackLength - static_cast<uint32_t>(out.size()));
}

// Prepares g_stxTransfer for the transfer described by g_stx.
void prepareTransfer() {
  g_stxTransfer.clear();
  const StxTrack* track = currentTrack();
  switch (g_stx.transferKind) {
    case kTransferSector:
    case kTransferAddress: {
      if (g_stx.transferSector >= g_stxDisk.sectors.size()) break;
      const StxSector& sector = g_stxDisk.sectors[g_stx.transferSector];
      if (g_stx.transferKind == kTransferAddress) {
        g_stxTransfer = {sector.idTrack, sector.idSide, sector.idSector, sector.idSize,
                         static_cast<uint8_t>(sector.idCrc >> 8), static_cast<uint8_t>(sector.idCrc)};
        break;
      }
      if (sector.dataOffset < 0) break;
      const uint8_t* data = g_stxDisk.bytes + sector.dataOffset;
      g_stxTransfer.assign(data, data + sector.size);
      if (sector.fuzzyOffset >= 0) {
        const uint8_t* mask = g_stxDisk.bytes + sector.fuzzyOffset;
        for (uint32_t i = 0; i < sector.size; ++i) {
          g_stxTransfer[i] = static_cast<uint8_t>((data[i] & mask[i]) | (nextRandom() & ~mask[i]));
        }
      }
      break;
    }
    case kTransferTrack:
      if (track == nullptr) break;
      if (track->imageOffset >= 0) {
        const uint8_t* image = g_stxDisk.bytes + track->imageOffset;
        g_stxTransfer.assign(image, image + track->imageSize);
      } else {
        buildTrack(*track, g_stxTransfer);
      }
      break;
    default: break;
  }
  g_stx.transferBytes = static_cast<uint32_t>(g_stxTransfer.size());
}

void startTransfer(uint32_t kind, uint32_t sectorIndex, uint32_t start, uint32_t cycles, uint32_t end) {
  g_stx.phase = kPhaseTransfer;
  g_stx.transferKind = kind;
  g_stx.transferSector = sectorIndex;
  g_stx.transferStart = start;
  g_stx.transferCycles = std::max<uint32_t>(cycles, 1);
  g_stx.transferDone = 0;
  g_stx.eventTime = end;
  prepareTransfer();
}

void deliverTransfer(uint32_t until) {
  if (g_stx.phase != kPhaseTransfer || since(until, g_stx.transferStart) <= 0) return;
  const uint64_t elapsed = static_cast<uint64_t>(std::min<uint32_t>(until - g_stx.transferStart, g_stx.transferCycles));
  const uint32_t due = static_cast<uint32_t>(elapsed * g_stx.transferBytes / g_stx.transferCycles);
  const uint32_t available = std::min<uint32_t>(due, static_cast<uint32_t>(g_stxTransfer.size()));
  while (g_stx.transferDone < available) dmaPushByte(g_stxTransfer[g_stx.transferDone++]);
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

// Start of the command's work: the motor runs, and it spins up first unless it was running or
// the command's h bit asks for no spin-up.
uint32_t motorStart(uint32_t now, uint32_t command) {
  const bool wasOn = g_stx.motorOn != 0;
  setMotor(true);
  g_stx.idleSince = now;
  if (wasOn || (command & 0x08) != 0) {
    g_stx.spunUp = 1;
    return now;
  }
  return now + kSpinUpRevolutions * kStxRevolutionCycles;
}

void endCommand(uint32_t now, uint32_t status) {
  g_stx.phase = kPhaseIdle;
  if (g_stx.motorOn != 0) g_stx.spunUp = 1;  // every command waits for the spin-up first
  g_stx.status = (status & ~kStatusBusy) | (g_stx.motorOn != 0 ? kStatusMotorOn : 0);
  g_stx.idleSince = now;
  g_stxTransfer.clear();
  setIrq(true);
}

void waitThenEnd(uint32_t when, uint32_t status) {
  g_stx.phase = kPhaseWait;
  g_stx.eventTime = when;
  g_stx.finalStatus = status;
}

// An ID field whose CRC is wrong: the descriptor says record not found and CRC error.
bool badIdField(const StxSector& sector) {
  return (sector.flags & kStxSectorNotFound) != 0 && (sector.flags & kStxSectorCrcError) != 0;
}

// Which ID fields a search takes.
enum StxMatch : uint32_t {
  kMatchSector,  // READ SECTOR: track and sector registers, with a readable data field
  kMatchAnyId,   // READ ADDRESS: any ID field, a bad one too (it reports the CRC error)
  kMatchTrack,   // verify: the track register, with a good CRC
};

bool idMatches(const StxSector& sector, StxMatch match) {
  switch (match) {
    case kMatchSector:
      return sector.idTrack == g_stx.track && sector.idSector == g_stx.sector &&
             (sector.flags & kStxSectorNotFound) == 0 && sector.dataOffset >= 0;
    case kMatchTrack: return sector.idTrack == g_stx.track && !badIdField(sector);
    default: return true;
  }
}

// The first sector of the current track whose ID field matches, passing after `after`;
// -1 when none does (or the drive has no disk or is not selected).
int64_t findSector(uint32_t after, StxMatch match, uint32_t* passage) {
  const StxTrack* track = currentTrack();
  if (track == nullptr) return -1;
  int64_t best = -1;
  uint32_t bestTime = 0;
  for (uint32_t index = 0; index < track->sectorCount; ++index) {
    const uint32_t at = track->firstSector + index;
    const StxSector& sector = g_stxDisk.sectors[at];
    if (!idMatches(sector, match)) continue;
    const uint32_t time = nextPassage(after, sector.bytePosition, track->trackLength);
    if (best < 0 || since(time, bestTime) < 0) {
      best = at;
      bestTime = time;
    }
  }
  *passage = bestTime;
  return best;
}

// The sector found from `after` on; when none passes, the command ends with record not found
// after its revolutions of search, and -1 is answered.
int64_t findOrGiveUp(uint32_t after, StxMatch match, uint32_t* passage) {
  const int64_t found = findSector(after, match, passage);
  if (found < 0) waitThenEnd(after + kSearchRevolutions * kStxRevolutionCycles, kStatusRecordNotFound);
  return found;
}

void moveHead(int32_t steps) {
  if (g_stx.driveSelected == 0) return;
  const int32_t target = std::clamp(static_cast<int32_t>(g_stx.headTrack) + steps, 0, kHighestTrack);
  g_stx.headTrack = static_cast<uint32_t>(target);
}

void typeOneCommand(uint32_t now, uint32_t command) {
  g_stx.typeOneStatus = 1;
  uint32_t time = motorStart(now, command);
  const uint32_t stepCycles = kStepRateMs[command & 3] * kMsCycles;
  int32_t steps = 0;  // signed head movement
  bool seekError = false;
  switch (command >> 4) {
    case 0x0: {  // RESTORE: step out until track 0 shows, at most 255 times
      const int32_t needed = g_stx.driveSelected != 0 ? static_cast<int32_t>(g_stx.headTrack) : 255;
      steps = -std::min(needed, 255);
      seekError = needed > 255 || g_stx.driveSelected == 0;
      g_stx.track = 0;
      g_stx.stepDirection = 0;
      break;
    }
    case 0x1: {  // SEEK: to the track in the data register
      const int32_t delta = static_cast<int32_t>(g_stx.data & 0xFF) - static_cast<int32_t>(g_stx.track);
      steps = delta;
      if (delta != 0) g_stx.stepDirection = delta > 0 ? 1 : 0;
      g_stx.track = g_stx.data & 0xFF;
      break;
    }
    default: {  // STEP (2, 3), STEP IN (4, 5), STEP OUT (6, 7); odd values update the track register
      const uint32_t kind = command >> 5;
      if (kind == 2) g_stx.stepDirection = 1;
      if (kind == 3) g_stx.stepDirection = 0;
      steps = g_stx.stepDirection != 0 ? 1 : -1;
      if ((command & 0x10) != 0) g_stx.track = (g_stx.track + static_cast<uint32_t>(steps)) & 0xFF;
      break;
    }
  }
  moveHead(steps);
  time += static_cast<uint32_t>(std::abs(steps)) * stepCycles;
  uint32_t status = kStatusSpinUp;
  if (seekError) status |= kStatusRecordNotFound;
  if ((command & 0x04) != 0 && !seekError) {  // verify: an ID field of this track must pass
    time += kSettleCycles;
    uint32_t passage = 0;
    if (findSector(time, kMatchTrack, &passage) >= 0) {
      time = passage + bytesToCycles(10);  // the ID field read whole
    } else {
      time += kSearchRevolutions * kStxRevolutionCycles;
      status |= kStatusRecordNotFound;
    }
  }
  waitThenEnd(time, status);
}

// READ SECTOR from `after` on: the data field of the matching sector, or record not found.
void readSectorFrom(uint32_t after) {
  uint32_t passage = 0;
  const int64_t found = findOrGiveUp(after, kMatchSector, &passage);
  if (found < 0) return;
  const StxSector& sector = g_stxDisk.sectors[static_cast<size_t>(found)];
  const uint32_t dataStart = passage + bytesToCycles(kIdToDataBytes);
  const uint32_t cycles = sector.readTimeUs != 0
                              ? static_cast<uint32_t>(static_cast<uint64_t>(sector.readTimeUs) * kStxCpuHz / 1000000)
                              : bytesToCycles(sector.size);
  uint32_t status = 0;
  if ((sector.flags & kStxSectorCrcError) != 0) status |= kStatusCrcError;
  if ((sector.flags & kStxSectorDeleted) != 0) status |= kStatusRecordType;
  g_stx.finalStatus = status;
  startTransfer(kTransferSector, static_cast<uint32_t>(found), dataStart, cycles, dataStart + cycles + bytesToCycles(2));
}

// Type II and III commands start alike: the motor, then the head settles when the E bit asks.
uint32_t dataCommandStart(uint32_t now, uint32_t command) {
  g_stx.typeOneStatus = 0;
  g_stx.multiple = 0;
  const uint32_t time = motorStart(now, command);
  return (command & 0x04) != 0 ? time + kSettleCycles : time;
}

void typeTwoCommand(uint32_t now, uint32_t command) {
  const uint32_t time = dataCommandStart(now, command);
  if ((command & 0x20) != 0) {  // WRITE SECTOR: the image is never written
    waitThenEnd(time, kStatusWriteProtect);
    return;
  }
  g_stx.multiple = (command & 0x10) != 0 ? 1 : 0;
  readSectorFrom(time);
}

void typeThreeCommand(uint32_t now, uint32_t command) {
  const uint32_t time = dataCommandStart(now, command);
  switch (command >> 4) {
    case 0xC: {  // READ ADDRESS: the next ID field; its track number goes to the sector register
      uint32_t passage = 0;
      const int64_t found = findOrGiveUp(time, kMatchAnyId, &passage);
      if (found < 0) return;
      const StxSector& sector = g_stxDisk.sectors[static_cast<size_t>(found)];
      g_stx.finalStatus = badIdField(sector) ? kStatusCrcError : 0;
      const uint32_t start = passage + bytesToCycles(kIdMarkBytes);
      startTransfer(kTransferAddress, static_cast<uint32_t>(found), start, bytesToCycles(6), start + bytesToCycles(6));
      break;
    }
    case 0xE: {  // READ TRACK: one revolution from the next index pulse
      const uint32_t start = nextIndex(time);
      g_stx.finalStatus = 0;
      startTransfer(kTransferTrack, 0, start, kStxRevolutionCycles, start + kStxRevolutionCycles);
      break;
    }
    default:  // WRITE TRACK: the image is never written
      waitThenEnd(time, kStatusWriteProtect);
      break;
  }
}

void forceInterrupt(uint32_t now, uint32_t command) {
  const bool busy = g_stx.phase == kPhaseWait || g_stx.phase == kPhaseTransfer;
  if (busy) {
    g_stx.status &= ~kStatusBusy;
  } else {
    g_stx.typeOneStatus = 1;
  }
  g_stx.phase = kPhaseIdle;
  g_stx.idleSince = now;
  g_stxTransfer.clear();
  if ((command & 0x08) != 0) {
    setIrq(true);
  } else if ((command & 0x04) != 0) {
    g_stx.phase = kPhaseIndexIrq;
    g_stx.eventTime = nextIndex(now + 1);
  }
}

void writeCommand(uint32_t now, uint32_t command) {
  command &= 0xFF;
  if ((command & 0xF0) == 0xD0) {
    setIrq(false);
    forceInterrupt(now, command);
    return;
  }
  if (g_stx.phase == kPhaseWait || g_stx.phase == kPhaseTransfer) return;  // busy: ignored
  setIrq(false);
  g_stx.command = command;
  g_stx.status = kStatusBusy | kStatusMotorOn;
  if ((command & 0x80) == 0) {
    typeOneCommand(now, command);
  } else if ((command & 0x40) == 0) {
    typeTwoCommand(now, command);
  } else {
    typeThreeCommand(now, command);
  }
}

// ---------------------------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------------------------

void finishEvent() {
  const uint32_t at = g_stx.eventTime;
  if (g_stx.phase == kPhaseIndexIrq) {
    setIrq(true);
    g_stx.eventTime = nextIndex(at + 1);
    return;
  }
  if (g_stx.phase == kPhaseTransfer) {
    deliverTransfer(at);
    if (g_stx.transferKind == kTransferSector && g_stx.multiple != 0 && g_stx.finalStatus == 0) {
      g_stx.sector = (g_stx.sector + 1) & 0xFF;
      readSectorFrom(at);
      return;
    }
    if (g_stx.transferKind == kTransferAddress && g_stx.transferSector < g_stxDisk.sectors.size()) {
      g_stx.sector = g_stxDisk.sectors[g_stx.transferSector].idTrack;
    }
  }
  endCommand(at, g_stx.finalStatus);
}

void advance(uint32_t now) {
  for (int32_t guard = 0; guard < 1024; ++guard) {
    if (g_stx.phase == kPhaseIdle || since(now, g_stx.eventTime) < 0) break;
    finishEvent();
  }
  deliverTransfer(now);
  const bool idle = g_stx.phase == kPhaseIdle || g_stx.phase == kPhaseIndexIrq;
  if (idle && g_stx.motorOn != 0 &&
      since(now, g_stx.idleSince) >= static_cast<int32_t>(kMotorOffRevolutions * kStxRevolutionCycles)) {
    setMotor(false);
    g_stx.status &= ~kStatusMotorOn;
  }
  g_stx.now = now;
}

// ---------------------------------------------------------------------------------------------
// Register page 0xFF86
// ---------------------------------------------------------------------------------------------

bool hardDiskSelected() { return (g_stx.dmaMode & 0x08) != 0 || (g_stx.dmaMode & 0x80) == 0; }

uint32_t registerSelect() { return (g_stx.dmaMode & 0x10) != 0 ? 4 : (g_stx.dmaMode >> 1) & 3; }

uint32_t readStatus() {
  uint32_t status = g_stx.status;
  if (g_stx.phase == kPhaseWait || g_stx.phase == kPhaseTransfer) status |= kStatusBusy;
  status = g_stx.motorOn != 0 ? status | kStatusMotorOn : status & ~kStatusMotorOn;
  if (g_stx.typeOneStatus != 0) {
    status &= ~(kStatusIndex | kStatusTrack0 | kStatusWriteProtect | kStatusSpinUp);
    if (g_stx.driveSelected != 0 && g_stx.headTrack == 0) status |= kStatusTrack0;
    if (g_stxDiskInserted && g_stx.driveSelected != 0) status |= kStatusWriteProtect;
    if (g_stx.spunUp != 0) status |= kStatusSpinUp;
    if (g_stxDiskInserted && g_stx.motorOn != 0 && g_stx.now % kStxRevolutionCycles < kIndexPulseCycles) {
      status |= kStatusIndex;
    }
  }
  setIrq(false);  // reading the status register releases the interrupt line
  return status & 0xFF;
}

uint32_t readRegister(uint32_t address) {
  switch (address & 0xFF) {
    case 0x04:  // controller access (R)
      if (hardDiskSelected()) return 0xFFFF;
      switch (registerSelect()) {
        case 0: return readStatus();
        case 1: return g_stx.track & 0xFF;
        case 2: return g_stx.sector & 0xFF;
        case 3: return g_stx.data & 0xFF;
        default: return g_stx.sectorCount & 0xFFFF;
      }
    case 0x05: return readRegister(address - 1) & 0xFF;
    case 0x06:  // DMA status (R): bit 0 no error, bit 1 sector count not zero
      return 0xFFF9 | (g_stx.sectorCount != 0 ? 2 : 0);
    case 0x07: return readRegister(address - 1) & 0xFF;
    case 0x08:
    case 0x0A:
    case 0x0C: return 0xFF00 | readRegister(address + 1);
    case 0x09: return (g_stx.dmaAddress >> 16) & 0xFF;  // DMA address high (R/W)
    case 0x0B: return (g_stx.dmaAddress >> 8) & 0xFF;   // DMA address middle (R/W)
    case 0x0D: return g_stx.dmaAddress & 0xFF;          // DMA address low (R/W)
    default: return 0xFFFF;
  }
}

void writeRegister(uint32_t now, uint32_t address, uint32_t value) {
  switch (address & 0xFF) {
    case 0x04:  // controller access (W)
      if (hardDiskSelected()) return;
      switch (registerSelect()) {
        case 0: writeCommand(now, value); break;
        case 1: g_stx.track = value & 0xFF; break;
        case 2: g_stx.sector = value & 0xFF; break;
        case 3: g_stx.data = value & 0xFF; break;
        default: g_stx.sectorCount = value & 0xFFFF; g_stx.blockBytes = 0; break;
      }
      break;
    case 0x06: {  // DMA mode (W): turning the direction bit over clears the FIFO
      const uint32_t mode = value & 0xFFFF;
      if (((mode ^ g_stx.dmaMode) & 0x100) != 0) {
        g_stx.fifoCount = 0;
        g_stx.blockBytes = 0;
      }
      g_stx.dmaMode = mode;
      break;
    }
    case 0x08:
    case 0x0A:
    case 0x0C: writeRegister(now, address + 1, value & 0xFF); break;
    case 0x09: g_stx.dmaAddress = (g_stx.dmaAddress & 0x00FFFF) | ((value & 0xFF) << 16); break;
    case 0x0B: g_stx.dmaAddress = (g_stx.dmaAddress & 0xFF00FF) | ((value & 0xFF) << 8); break;
    case 0x0D: g_stx.dmaAddress = (g_stx.dmaAddress & 0xFFFF00) | (value & 0xFF); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------
// The function table
// ---------------------------------------------------------------------------------------------

uint32_t libIo(uint32_t mode, PastiIoRequest* request) {
  if (request == nullptr) return 0;
  advance(request->cycles);
  if (mode == kPastiRegisterRead) {
    request->data = readRegister(request->address);
  } else if (mode == kPastiRegisterWrite) {
    writeRegister(request->cycles, request->address, request->data);
  }
  request->result = 1;
  request->irqLine = g_stx.irq;
  return 1;
}

void libPortA(uint32_t value, uint32_t cycles) {
  advance(cycles);
  g_stx.side = (value & 1) != 0 ? 0 : 1;           // bit 0 low selects side 1
  g_stx.driveSelected = (value & 2) != 0 ? 0 : 1;  // bit 1 low selects drive A
}

void resetState() {
  const uint32_t random = g_stx.random;
  const uint32_t headTrack = g_stx.headTrack;
  const uint32_t side = g_stx.side;
  const uint32_t selected = g_stx.driveSelected;
  const bool motorWasOn = g_stx.motorOn != 0;
  g_stx = StxState{};
  g_stx.random = random != 0 ? random : 0x2545F491u;
  g_stx.headTrack = headTrack;  // the head stays where it is
  g_stx.side = side;
  g_stx.driveSelected = selected;
  g_stx.motorOn = motorWasOn ? 1 : 0;
  setMotor(false);
  setIrq(false);
  g_stxTransfer.clear();
}

void libReset(uint32_t) { resetState(); }

uint32_t libImage(uint32_t drive, uint32_t action, uint32_t, uint32_t, PastiImageRequest* request) {
  if (drive != 0) return 0;
  g_stx.phase = kPhaseIdle;
  g_stxTransfer.clear();
  g_stxDiskInserted = false;
  stxClear(&g_stxDisk);  // the caller's bytes are never kept past an eject
  if (action == kPastiEject || request == nullptr || request->bytes == nullptr) {
    // Without a disk no index pulse would ever stop the motor: it stops with the eject.
    setMotor(false);
    g_stx.status &= ~kStatusMotorOn;
    return 1;
  }
  g_stxRefusal.clear();
  g_stxDiskInserted = stxParse(request->bytes, request->size, &g_stxDisk, &g_stxRefusal);
  return g_stxDiskInserted ? 1 : 0;
}

const char* libRefusal() { return g_stxRefusal.c_str(); }

void putWord(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value >> 16);
  out[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t getWord(const uint8_t* in) {
  return in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

uint32_t libSaveState(PastiStateBlock* block) {
  if (block == nullptr) return 0;
  if (block->buffer == nullptr || block->size < kStateBytes) {
    block->size = kStateBytes;
    return block->buffer == nullptr ? 1 : 0;
  }
  g_stx.now = block->cycles;
  uint32_t words[kStateWords];
  std::memcpy(words, &g_stx, sizeof(words));
  putWord(block->buffer, kStateMagic);
  putWord(block->buffer + 4, kStateVersion);
  for (uint32_t i = 0; i < kStateWords; ++i) putWord(block->buffer + 8 + 4 * i, words[i]);
  std::memcpy(block->buffer + 8 + 4 * kStateWords, g_stx.fifo, kFifoBytes);
  block->size = kStateBytes;
  return 1;
}

// A state block from a snapshot file: every field is brought into its range.
uint32_t libLoadState(PastiStateBlock* block) {
  if (block == nullptr || block->buffer == nullptr || block->size < kStateBytes ||
      getWord(block->buffer) != kStateMagic || getWord(block->buffer + 4) != kStateVersion) {
    return 0;
  }
  const bool motorWasOn = g_stx.motorOn != 0;
  uint32_t words[kStateWords];
  for (uint32_t i = 0; i < kStateWords; ++i) words[i] = getWord(block->buffer + 8 + 4 * i);
  std::memcpy(&g_stx, words, sizeof(words));
  std::memcpy(g_stx.fifo, block->buffer + 8 + 4 * kStateWords, kFifoBytes);
  g_stx.fifoCount = std::min<uint32_t>(g_stx.fifoCount, kFifoBytes - 1);
  g_stx.blockBytes %= kDmaBlockBytes;
  g_stx.headTrack = std::min<uint32_t>(g_stx.headTrack, kHighestTrack);
  g_stx.phase = g_stx.phase <= kPhaseIndexIrq ? g_stx.phase : kPhaseIdle;
  g_stx.transferKind = std::min<uint32_t>(g_stx.transferKind, kTransferTrack);
  g_stx.irq = g_stx.irq != 0 ? 1 : 0;
  g_stx.motorOn = g_stx.motorOn != 0 ? 1 : 0;
  g_stx.dmaAddress &= 0xFFFFFF;
  g_stx.sectorCount &= 0xFFFF;
  g_stxTransfer.clear();
  if (g_stx.phase == kPhaseTransfer) {
    prepareTransfer();
    g_stx.transferDone = std::min(g_stx.transferDone, g_stx.transferBytes);
    g_stx.transferCycles = std::max<uint32_t>(g_stx.transferCycles, 1);
  }
  if (motorWasOn != (g_stx.motorOn != 0) && g_stxCallbacks != nullptr && g_stxCallbacks->motorChanged != nullptr) {
    g_stxCallbacks->motorChanged(g_stx.motorOn);
  }
  block->cycles = g_stx.now;
  return 1;
}

uint32_t libStatus(PastiStatusBlock* block) {
  if (block == nullptr) return 0;
  std::memset(block->bytes, 0, sizeof(block->bytes));
  putWord(block->bytes + kPastiStatusMotorOn, g_stx.motorOn);
  putWord(block->bytes + kPastiStatusRegister, g_stx.status);
  block->bytes[kPastiStatusSide] = static_cast<uint8_t>(g_stx.side);
  block->bytes[kPastiStatusHeadTrack] = static_cast<uint8_t>(g_stx.headTrack);
  block->bytes[kPastiStatusDriveSelected] = static_cast<uint8_t>(g_stx.driveSelected);
  block->bytes[kPastiStatusBusy] = g_stx.phase == kPhaseWait || g_stx.phase == kPhaseTransfer ? 1 : 0;
  return 1;
}

const PastiFunctionTable kFunctionTable = {
    libIo, libPortA, nullptr, nullptr, libReset, libRefusal, libImage, nullptr, nullptr, nullptr, nullptr,
    libSaveState, libLoadState, nullptr, nullptr, libStatus,
};

}  // namespace

extern "C" uint32_t pastiInit(PastiInitBlock* block) {
  if (block == nullptr || block->size != sizeof(PastiInitBlock) || block->interfaceVersion != kPastiInterfaceVersion ||
      block->callerKind != kPastiCallerKind || block->callbacks == nullptr) {
    return 0;
  }
  g_stxCallbacks = block->callbacks;
  g_stx = StxState{};
  g_stx.random = 0x2545F491u;
  g_stx.driveSelected = 0;
  g_stxDiskInserted = false;
  stxClear(&g_stxDisk);
  block->functions = &kFunctionTable;
  return 1;
}

void* stxLibrarySymbol(const char* name) {
  if (name != nullptr && std::strcmp(name, "pastiInit") == 0) return reinterpret_cast<void*>(&pastiInit);
  return nullptr;
}
