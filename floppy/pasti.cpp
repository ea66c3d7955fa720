#include "floppy/pasti.h"

#include <algorithm>
#include <cstring>

#include "cpu/cpu.h"
#include "floppy/disk.h"
#include "frontend/main_window.h"
#include "machine/machine.h"
#include "machine/mfp.h"
#include "platform/library.h"
#include "platform/window.h"
#include "sound/drive_noise.h"
#include "sound/ym_page.h"

namespace {

uint32_t pastiDmaTransfer(PastiDmaRequest* request);
void pastiMotorChanged(uint32_t on);
void pastiIrqChanged(uint32_t asserted);
void pastiIdle(uint32_t) {}

const PastiFunctionTable* g_pastiFunctions = nullptr;
PfLibrary* g_pastiLibrary = nullptr;  // the loaded library: never unloaded

// The interrupt line: an assertion while the line was released is an edge for the scheduler.
void applyIrqLine(bool asserted) {
  if (asserted) {
    if ((g_mfpRegs[kMfpGpip] & kMfpGpipFdc) != 0) g_bPastiIrqEdge = 1;
    g_mfpRegs[kMfpGpip] &= static_cast<uint8_t>(~kMfpGpipFdc);
  } else {
    g_mfpRegs[kMfpGpip] |= kMfpGpipFdc;
  }
}

// Words go to RAM in the host layout, never at addresses 0-7 (the reset vectors) and never at
// or above the RAM size; the address is a 24-bit bus address on a word boundary.
uint32_t pastiDmaTransfer(PastiDmaRequest* request) {
  if (request == nullptr || request->bytes == nullptr) return 1;
  const uint64_t start = request->stAddress & 0xFFFFFEu;
  const uint64_t limit = std::min<uint64_t>(g_ramSize, kRamAreaSize);
  const uint32_t words = request->byteCount / 2;
  for (uint32_t k = 0; k < words; ++k) {
    const uint64_t address = start + 2ull * k;
    if (address + 2 > limit) break;
    if (address < 8) continue;
    const uint16_t word = static_cast<uint16_t>((request->bytes[2 * k] << 8) | request->bytes[2 * k + 1]);
    std::memcpy(g_ramBase + address, &word, sizeof(word));
  }
  return 1;
}

void pastiMotorChanged(uint32_t on) { driveNoisePlay(on != 0 ? &g_driveSoundMotorStart : &g_driveSoundMotorStop); }

void pastiIrqChanged(uint32_t asserted) { applyIrqLine(asserted != 0); }

void noteHeadTrack(const PastiStatusBlock& status) {
  const uint8_t track = status.bytes[kPastiStatusHeadTrack];
  if (track != g_pastiHeadTrack) {
    driveNoisePlay(&g_driveSoundHeadStep);
    g_pastiHeadTrack = track;
  }
}

void showLoadFailure() {
  pfMessageBox(g_hwndMain, "Unable to load Pasti.dll ( STX image disk file support).", "PASTI.DLL !",
               kPfMessageOk | kPfMessageIconExclamation);
}

PastiIoRequest ioRequest(uint32_t address, uint32_t data) {
  return PastiIoRequest{address, data, g_cpu.PC, pastiCycles(), 0, 0};
}

void restartClock() {
  g_pastiClock = 0;
  g_pastiLastOdometer = static_cast<uint32_t>(g_cpu.Odometer);
}

}  // namespace

PastiInitBlock g_pastiInitBlock = {};
const PastiCallbackTable g_pastiCallbacks = {pastiDmaTransfer, pastiMotorChanged, pastiIrqChanged, nullptr,
                                             pastiIdle,        pastiIdle,         nullptr};
uint8_t g_bPastiReady = 0;
uint8_t g_bPastiIrqEdge = 0;
uint32_t g_pastiClock = 0;
uint32_t g_pastiLastOdometer = 0;
uint8_t g_pastiHeadTrack = 0xFF;

// ---------------------------------------------------------------------------------------------
// Set-up and image hand-over
// ---------------------------------------------------------------------------------------------

bool pastiLoad() {
  if (g_bPastiReady != 0) return true;
  g_pastiInitBlock = PastiInitBlock{sizeof(PastiInitBlock), kPastiInterfaceVersion, kPastiCallerKind,
                                    &g_pastiCallbacks, 1, 0, nullptr};
  PfLibrary* library = pfLoadLibrary("pasti.dll");
  auto init = reinterpret_cast<PastiInitFunction>(pfGetProcAddress(library, "pastiInit"));
  // One box per attempt, whatever failed: the library is missing, lacks its export or refuses.
  if (init == nullptr || init(&g_pastiInitBlock) == 0 || g_pastiInitBlock.functions == nullptr) {
    showLoadFailure();
    return false;
  }
  g_pastiLibrary = library;
  g_pastiFunctions = g_pastiInitBlock.functions;
  g_bPastiReady = 1;
  return true;
}

bool pastiIsReady() { return g_bPastiReady != 0; }

bool pastiInsertImage(uint8_t* bytes, int32_t size, std::string* reason) {
  if (g_bPastiReady == 0 || bytes == nullptr || size <= 0) return false;
  g_pastiFunctions->reset(kPastiHardwareReset);
  restartClock();
  static const char kExtension[] = ".stx";
  PastiImageRequest request{2, 3, kExtension, bytes, static_cast<uint32_t>(size), static_cast<uint32_t>(size),
                            {0, 0, 0, 0, 0}};
  if (g_pastiFunctions->image(0, kPastiInsert, 1, 0, &request) == 0) {
    const char* why = g_pastiFunctions->refusal != nullptr ? g_pastiFunctions->refusal() : nullptr;
    if (reason != nullptr) *reason = why != nullptr && why[0] != 0 ? why : "it gives no reason";
    return false;
  }
  // The drive and side already selected stay selected for the new disk.
  g_pastiFunctions->portA(g_ymRegisters[14], pastiCycles());
  return true;
}

void pastiEjectImage() {
  if (g_bPastiReady == 0) return;
  PastiImageRequest request{2, 3, ".stx", nullptr, 0, 0, {0, 0, 0, 0, 0}};
  g_pastiFunctions->image(0, kPastiEject, 1, 0, &request);
}

// ---------------------------------------------------------------------------------------------
// Clock
// ---------------------------------------------------------------------------------------------

uint32_t pastiCycles() {
  const uint32_t odometer = static_cast<uint32_t>(g_cpu.Odometer);
  if (odometer != g_pastiLastOdometer) {
    const int64_t elapsed = static_cast<int64_t>(static_cast<int32_t>(odometer)) -
                            static_cast<int32_t>(g_pastiLastOdometer);
    // Lower than last time: a frame end lowered the Odometer by one frame in between.
    g_pastiClock += static_cast<uint32_t>(elapsed > 0 ? elapsed : elapsed + kFrameCycles);
    g_pastiLastOdometer = odometer;
  }
  return g_pastiClock;
}

// ---------------------------------------------------------------------------------------------
// Register access and hooks
// ---------------------------------------------------------------------------------------------

uint32_t pastiReadRegister(uint32_t address) {
  if (g_bPastiReady == 0) return 0xFFFF;
  PastiIoRequest request = ioRequest(address, 0);
  g_pastiFunctions->io(kPastiRegisterRead, &request);
  applyIrqLine(request.irqLine != 0);
  return request.data;
}

void pastiWriteRegister(uint32_t address, uint32_t value) {
  if (g_bPastiReady == 0) return;
  PastiIoRequest request = ioRequest(address, value);
  g_pastiFunctions->io(kPastiRegisterWrite, &request);
  applyIrqLine(request.irqLine != 0);
}

bool fdcDriveAHoldsStx() { return g_driveA.loaded != 0 && g_driveA.type == DiskImageStx; }

void fdcPortAWrite(uint32_t, uint32_t) {
  if (!fdcDriveAHoldsStx() || g_bPastiReady == 0) return;
  // The register image holds the port's byte whatever the width of the CPU's write.
  g_pastiFunctions->portA(g_ymRegisters[14], pastiCycles());
}

void pastiUpdate() {
  PastiIoRequest request = ioRequest(0, 0);
  g_pastiFunctions->io(kPastiUpdate, &request);
  applyIrqLine(request.irqLine != 0);
  PastiStatusBlock status{};
  g_pastiFunctions->status(&status);
  noteHeadTrack(status);
}

void fdcPastiPoll() {
  if (fdcDriveAHoldsStx() && g_bPastiReady != 0) pastiUpdate();
}

void pastiHardwareReset() {
  g_pastiFunctions->reset(kPastiHardwareReset);
  restartClock();
}

void fdcReset() {
  if (fdcDriveAHoldsStx() && g_bPastiReady != 0) pastiHardwareReset();
}

// ---------------------------------------------------------------------------------------------
// State block
// ---------------------------------------------------------------------------------------------

std::vector<uint8_t> pastiCaptureState() {
  std::vector<uint8_t> bytes;
  if (g_bPastiReady == 0) return bytes;
  // The library's clock brought up to the present first: the restored bridge counts on from the
  // restored Odometer, so the cycles since the last access must already be in the stored clock.
  pastiCycles();
  PastiStateBlock query{nullptr, 0, g_pastiClock};
  g_pastiFunctions->saveState(&query);
  if (query.size == 0) return bytes;
  bytes.resize(query.size);
  PastiStateBlock block{bytes.data(), query.size, g_pastiClock};
  if (g_pastiFunctions->saveState(&block) == 0) bytes.clear();
  return bytes;
}

bool pastiRestoreState(const uint8_t* bytes, uint32_t size) {
  if (g_bPastiReady == 0 && !pastiLoad()) return false;
  // The library copies what it needs: the buffer is released once the call returns.
  std::vector<uint8_t> buffer(bytes, bytes + size);
  PastiStateBlock block{buffer.data(), size, 0};
  if (g_pastiFunctions->loadState(&block) == 0) return false;
  g_pastiClock = block.cycles;
  g_pastiLastOdometer = static_cast<uint32_t>(g_cpu.Odometer);
  PastiStatusBlock status{};
  g_pastiFunctions->status(&status);
  const uint8_t* motorOn = status.bytes + kPastiStatusMotorOn;
  driveNoisePlay((motorOn[0] | motorOn[1] | motorOn[2] | motorOn[3]) != 0 ? &g_driveSoundMotorStart : &g_driveSoundMotorStop);
  noteHeadTrack(status);
  return true;
}
