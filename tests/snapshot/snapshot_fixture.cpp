/*
 * Stands up an emulated machine for the snapshot tests, overwrites its global state with
 * pseudo-random values, and takes chunk files apart or puts them together byte by byte. One
 * generator runs by reference through the CPU, core, chip and keyboard steps, so inserting or
 * moving a single draw changes the values that follow it for the same seed. SetUp has to come
 * first, because it supplies the memory block and region lists that the RAM fill and the save work
 * on. A chunk file is a run of records, each a four-byte tag, a little-endian 32-bit body length
 * and the body, with no padding between them.
 */
#include "snapshot_fixture.h"

#include <unistd.h>

#include <cstring>
#include <random>

#include "cpu/cpu.h"
#include "cpu/cpu_internal.h"
#include "debugger/breakpoints.h"
#include "floppy/disk.h"
#include "floppy/fdc.h"
#include "frontend/config.h"
#include "frontend/rom_list.h"
#include "keyboard/acia.h"
#include "keyboard/hd6301.h"
#include "keyboard/hd6301_io.h"
#include "keyboard/ikbd_input.h"
#include "keyboard/ikbd_mode.h"
#include "machine/blitter.h"
#include "machine/machine.h"
#include "machine/mfp.h"
#include "snapshot/snapshot.h"
#include "floppy/pasti.h"
#include "sound/dma_sound.h"
#include "sound/drive_noise.h"
#include "sound/sound_mix.h"
#include "sound/ym2149.h"
#include "sound/ym_page.h"
#include "video/renderer.h"
#include "video/shifter.h"

namespace {

// The engine gives the same raw numbers for a seed everywhere, but the standard leaves the
// algorithm of uniform_int_distribution open, so values from range() can differ between standard
// libraries.
struct Seeded {
  std::mt19937 random;
  explicit Seeded(uint32_t seed) : random(seed) {}
  uint32_t any() { return static_cast<uint32_t>(random()); }
  // Both ends are included, so an array index needs its length minus one as the high end. low must
  // not exceed high.
  int32_t range(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); }
  uint8_t byte() { return static_cast<uint8_t>(random()); }
  void fill(uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) bytes[i] = byte();
  }
};

void scrambleCpu(Seeded& s) {
  for (uint32_t& value : g_cpu.d) value = s.any();
  for (uint32_t& value : g_cpu.a) value = s.any();
  for (uint8_t& value : g_cpu.irq) value = s.byte();
  g_cpu.ASP = s.any();
  g_cpu.PC = s.any();
  g_cpu.Odometer = s.range(0, kFrameCycles);
  // The mask keeps bits 15, 13, 10-8 and 4-0: trace, supervisor, interrupt level and the five
  // condition flags. The other bits do not exist in a 68000 status register.
  g_cpu.SR = static_cast<uint16_t>(s.any() & 0xA71F);
  g_breakpointCount = s.range(0, kMaxBreakpoints);
  // Every slot gets a 24-bit address, including those at or beyond the drawn count.
  for (uint32_t& address : g_breakpoints) address = s.any() & 0xFFFFFF;
  g_cpuPairCredit = (s.any() & 1) != 0 ? 4 : 0;
  g_cpuLastRaw = static_cast<uint32_t>(s.range(0, 200));
  // About one seed in four gets the no-prefetch marker. The second draw happens only in the other
  // case, so the two cases leave the generator one step apart.
  g_cpuPrefetchAddress = (s.any() & 3) == 0 ? kCpuNoPrefetch : s.any();
  g_cpuPrefetchWords[0] = static_cast<uint16_t>(s.any());
  g_cpuPrefetchWords[1] = static_cast<uint16_t>(s.any());
}

void scrambleMachineCore(Seeded& s) {
  s.fill(g_mfpRegs, sizeof g_mfpRegs);
  for (MfpTimer& timer : g_mfpTimers) {
    timer.control = static_cast<uint32_t>(s.range(0, 15));
    timer.counter = s.range(1, 256);
    timer.data = static_cast<uint32_t>(s.range(1, 256));
    // The LL suffix makes the product 64-bit. The result is a whole multiple of 9600 and may be
    // negative.
    timer.last = s.range(-kFrameCycles, kFrameCycles) * 9600LL;
    timer.remainder = s.range(0, g_mfpPrescale[7] - 1);
    timer.hitZero = s.any() & 1;
  }
  g_nextEventId = s.range(0, 8);
  g_aciaEventTime = s.range(0, kFrameCycles);
  g_vblTime = s.range(0, kFrameCycles);
  g_displayLine = s.range(0, kFrameLines - 1);
  g_schedReserved = static_cast<int32_t>(s.any());
  g_hblTime = s.range(0, kFrameCycles);
  g_lineStartTime = s.range(0, kFrameCycles);
  g_frameCounter = s.range(330, 1 << 20);
  RAMSize = s.range(0, 2);
  memorySetRamSize(static_cast<uint32_t>(RAMSize));
  // The whole RAM area is filled, whatever size was drawn. The copy of the ROM's first bytes has
  // to follow, since this fill would overwrite it.
  s.fill(g_ramBase, kRamAreaSize);
  std::memcpy(g_ramBase, g_romBase, 8);  // a load puts the ROM's first 8 bytes into RAM 0-7
  s.fill(g_blitterRegs, sizeof g_blitterRegs);
  // Clears the top byte and the lowest bit of both big-endian address registers, leaving an even
  // 24-bit address: bytes AB 12 34 57 become 00 12 34 56, which is 0x123456.
  for (uint32_t address : {kBlitSourceAddress, kBlitDestAddress}) {
    g_blitterRegs[address] = 0;
    g_blitterRegs[address + 3] &= 0xFE;
  }
  g_machineType = s.any() & 1;
}

// The synthesiser's own state: register copies apart from the page (a held volume), phases,
// noise, envelope, the running mean and the low-pass history.
void scrambleSynthesiser(Seeded& s) {
  g_ymSelect = s.byte();
  // These writes come before the direct assignments below, so anything they change in those fields
  // is replaced by the drawn values.
  for (uint32_t r = 0; r < 14; ++r) ymWriteRegister(r, s.byte());
  g_ym.samplePhase = s.any();
  for (uint32_t& phase : g_ym.tonePhase) phase = s.any();
  g_ym.noisePhase = s.any();
  g_ym.noiseShift = s.any() & 0x1FFFF;
  g_ym.noiseOutput = (s.any() & 1) != 0 ? 0xFFFF : 0;
  g_ym.envelopePhase = s.any();
  g_ym.envelopeSegment = s.any() & 1;
  for (int32_t& volume : g_ym.pendingVolume) volume = s.range(-1, 255);
  g_ym.volumeHoldActive = (s.any() & 1) != 0;
  g_ym.volumeHoldElapsed = s.range(0, 1 << 20);
  g_ym.skipNextRender = (s.any() & 1) != 0;
  // The sum must equal the total of the ring, because a running mean is kept by adding and
  // subtracting single samples and would carry a wrong start along. Even 512 samples of 65535
  // total 33,553,920, which fits in an int32_t.
  int32_t sum = 0;
  for (uint32_t& sample : g_ymRunningMean.ring) {
    sample = s.any() & 0xFFFF;
    sum += static_cast<int32_t>(sample);
  }
  g_ymRunningMean.index = s.any() & 511;
  g_ymRunningMean.sum = sum;
  // Braced initialisers are evaluated from left to right, so the four draws have a fixed order;
  // function arguments would not guarantee that.
  const int32_t lowPass[4] = {static_cast<int32_t>(s.any()), static_cast<int32_t>(s.any()), static_cast<int32_t>(s.any()),
                              static_cast<int32_t>(s.any())};
  soundSetLowPassHistory(lowPass);
  DriveNoiseSample* const sounds[5] = {&g_driveSoundMotorLoop, &g_driveSoundMotorStart, &g_driveSoundHeadStep,
                                       &g_driveSoundLongSeek, &g_driveSoundMotorStop};
  for (DriveNoiseSample* sound : sounds) sound->position = static_cast<uint32_t>(s.range(0, static_cast<int32_t>(sound->length)));
  // 0 stands for no current sound and 1 to 5 pick from the list above, so 3 selects sounds[2], the
  // head step.
  const int32_t current = s.range(0, 5);
  g_driveNoiseCurrent = current == 0 ? nullptr : sounds[current - 1];
}

void scrambleChips(Seeded& s) {
  g_fdcEventTime = s.range(0, 1 << 24);
  g_fdcPhase = s.range(0, 3);
  g_bFdcMotorOn = s.any() & 1;
  g_fdcTrack = s.range(-1, 255);
  g_fdcSector = s.byte();
  g_fdcData = s.any() & 0xFFFF;
  g_fdcStatus = s.byte();
  g_fdcCompletionStatus = s.byte();
  g_fdcStepDirection = s.any() & 1;
  g_dmaAddress = s.any() & 0xFFFFFF;
  g_dmaNextAddress = s.range(-1, 0xFFFFFF);
  g_bDmaWrite = s.any() & 1;
  g_bDmaDisabled = s.any() & 1;
  g_dmaSectorCount = s.any() & 0xFFFF;
  g_fdcSectorsLeft = s.any() & 0xFF;
  // Seeding from this generator ties the controller's own random numbers to the test seed as well.
  fdcSeedRandom(s.any());
  g_fdcRegisterSelect = static_cast<uint32_t>(s.range(0, 4));
  g_bHdcSelected = s.any() & 1;
  g_bPastiIrqEdge = static_cast<uint8_t>(s.any() & 1);
  s.fill(g_ymRegisters, sizeof g_ymRegisters);
  scrambleSynthesiser(s);
  g_videoCounter = s.any() & 0x3FFFFF;
  g_videoBase = s.any() & 0x3FFFFF;
  for (uint32_t& colour : g_palette) colour = s.any();
  s.fill(g_shifterRegs, sizeof g_shifterRegs);
  g_renderResolution = s.range(0, 3);
  uint32_t mode[17];
  for (uint32_t& field : mode) field = s.any();
  // Copies 17 words, 68 bytes, over the structure as a raw image, so g_ikbdMode must be at least
  // that large and trivially copyable.
  std::memcpy(&g_ikbdMode, mode, sizeof mode);
  s.fill(g_dmaSoundRegisters, sizeof g_dmaSoundRegisters);
  g_dmaSound.start = s.any() & 0x3FFFFF;
  g_dmaSound.end = s.any() & 0x3FFFFF;
  g_dmaSound.address = s.any() & 0x3FFFFF;
  g_dmaSoundVolumeLeft = s.range(0, 256);
  g_dmaSoundVolumeRight = s.range(0, 256);
  g_dmaSound.time = static_cast<uint32_t>(s.range(0, kFrameCycles));
  // The period comes from the rate table instead of a free draw, and it has to be set before the
  // phase, whose upper limit it is.
  g_dmaSound.period = g_dmaSoundPeriods[s.range(0, 3)];
  g_dmaSound.phase = static_cast<uint32_t>(s.range(0, static_cast<int32_t>(g_dmaSound.period)));
}

void scrambleKeyboard(Seeded& s) {
  for (HostPortInput& port : g_hostInput.ports) {
    port = {s.byte(), s.byte(), s.byte(), static_cast<int32_t>(s.any()), static_cast<int32_t>(s.any()), s.byte()};
  }
  g_hd6301Time = s.range(0, kHd6301UnitsPerFrame);
  s.fill(g_hd6301Memory, 256);
  g_kbdAcia = {s.byte(), s.byte(), s.byte()};
  g_midiAcia = {s.byte(), s.byte(), s.byte()};
  g_aciaFlags = s.byte();
  Hd6301State& cpu = g_hd6301;
  cpu.a = s.byte();
  cpu.b = s.byte();
  cpu.x = static_cast<uint16_t>(s.any());
  cpu.sp = static_cast<uint16_t>(s.any());
  cpu.pc = static_cast<uint16_t>(s.any());
  cpu.ccr = s.byte();
  cpu.pendingIrq = s.byte() & 0x7F;
  cpu.opcode = s.byte();
  cpu.writeSink = s.byte();
  cpu.stepCycles = s.range(0, 12);
  cpu.rmwIsRegister = (s.any() & 1) != 0;
  const RmwTarget targets[5] = {RmwTarget::ramByte, RmwTarget::accumulatorA, RmwTarget::accumulatorB,
                                RmwTarget::writeSink, RmwTarget::none};
  cpu.rmwTarget = targets[s.range(0, 4)];
  // The address depends on the target drawn just before: a RAM target needs one inside the
  // HD6301's internal RAM at 0x80-0xFF, while the other targets take any 16-bit value.
  cpu.rmwAddress = cpu.rmwTarget == RmwTarget::ramByte ? static_cast<uint16_t>(s.range(0x80, 0xFF))
                                                        : static_cast<uint16_t>(s.any());
  g_frc = static_cast<uint32_t>(s.range(0, 0xFFFF));
  g_ocrCountdown = s.range(0, 0xFFFF);
  g_linkFlags = s.byte();
  for (int32_t* countdown : {&g_aciaToSciCountdown, &g_sciToAciaCountdown, &g_wakeUpCountdown, &g_noiseCountdown,
                             &g_midiTxCountdown}) {
    *countdown = s.range(-10, 50000);
  }
  // Unlike the countdowns above, which may already be below zero, these durations start at 1 and
  // so cannot be zero.
  for (int32_t* time : {&g_sciByteTime, &g_kbdByteTime, &g_midiByteTime, &g_noisePeriod}) *time = s.range(1, 40960);
  g_kbdTxState = static_cast<uint8_t>(s.range(0, 2));
  g_kbdTxQueued = s.byte();
  g_kbdTxShift = s.byte();
  for (int32_t& phase : g_mousePhase) phase = static_cast<int32_t>(s.any());
  for (MouseAxis& axis : g_mouseAxes) {
    axis = {s.range(0, 600000), s.range(0, 600000), s.range(-5000, 5000), static_cast<uint8_t>(s.any() & 1)};
  }
  for (int32_t& span : g_mouseSpan) span = s.range(0, 600000);
  g_midiInputWord = static_cast<int16_t>(s.any());
  g_midiTxState = static_cast<uint8_t>(s.range(0, 2));
  g_midiTxByte = s.byte();
  g_tcsrFlagsSeen = s.byte();
  g_trcsrFlagsSeen = s.byte();
  g_sciTxShift = s.byte();
}

}  // namespace

// The opcode table and the keyboard processor are set up once per process, while the memory block
// is new for each test. A failed ikbdInit leaves SetUp before built is set, so the next test tries
// again.
void SnapshotMachineTest::SetUp() {
  static bool built = false;
  m_block.assign(kEmuMemorySize, 0);
  // Taken after assign, which may move the vector's storage.
  g_emuMemory = m_block.data();
  memoryInitRegionLists();
  if (!built) {
    cpuBuildOpcodeTable();
    ASSERT_TRUE(ikbdInit());
    built = true;
  }
  machineRegisterSnapshotChunks();
  diskEject(g_driveA);
  DriveA[0] = 0;
  g_bTosLoaded = 0;
  g_tosPath[0] = 0;
  // The process id keeps test programs running side by side out of each other's folder. Tests
  // within one process reuse the name, which works because TearDown removes the folder.
  m_folder = std::filesystem::temp_directory_path() / ("kalmo_snapmachine_" + std::to_string(getpid()));
  std::filesystem::create_directories(m_folder);
}

void SnapshotMachineTest::TearDown() {
  diskEject(g_driveA);
  g_emuMemory = nullptr;
  std::filesystem::remove_all(m_folder);
}

void SnapshotMachineTest::scrambleMachine(uint32_t seed) {
  Seeded s(seed);
  scrambleCpu(s);
  scrambleMachineCore(s);
  scrambleChips(s);
  scrambleKeyboard(s);
}

Bytes SnapshotMachineTest::saveAll() {
  Bytes bytes;
  // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value. After a failure the caller still gets whatever is in bytes.
  EXPECT_TRUE(snapshotSaveToBytes(bytes)) << g_snapshotError;
  return bytes;
}

// Saves the machine afresh, then steps from header to header: a chunk at 0 with a 20-byte body
// puts the next header at 28. The first match wins, and a missing tag fails the test and gives an
// empty body.
Bytes SnapshotMachineTest::chunkBody(const char (&tag)[5]) {
  const Bytes file = saveAll();
  for (size_t at = 0; at + 8 <= file.size();) {
    const uint32_t length = le32At(file, at + 4);
    if (std::memcmp(file.data() + at, tag, 4) == 0) return Bytes(file.begin() + at + 8, file.begin() + at + 8 + length);
    at += 8 + length;
  }
  ADD_FAILURE() << "no chunk " << tag;
  return {};
}

Bytes SnapshotMachineTest::machineWith(const char (&tag)[5], const Bytes& body) {
  return withChunkReplaced(saveAll(), tag, body);
}

Bytes chunkFile(const char (&tag)[5], const Bytes& body) {
  Bytes file(tag, tag + 4);
  appendLe32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// Copies chunks in their order and rebuilds those whose tag matches, so the new body may have
// another length. A tag that is not found raises no failure: the chunks come back unchanged.
Bytes withChunkReplaced(const Bytes& file, const char (&tag)[5], const Bytes& body) {
  Bytes result;
  for (size_t at = 0; at + 8 <= file.size();) {
    const uint32_t length = le32At(file, at + 4);
    if (std::memcmp(file.data() + at, tag, 4) == 0) {
      const Bytes replaced = chunkFile(tag, body);
      result.insert(result.end(), replaced.begin(), replaced.end());
    } else {
      result.insert(result.end(), file.begin() + at, file.begin() + at + 8 + length);
    }
    at += 8 + length;
  }
  return result;
}

// Bytes 78 56 34 12 give 0x12345678. The last byte is widened to unsigned first, because as a
// promoted int a value of 0x80 or more shifted by 24 would not fit. The caller must make sure that
// four bytes exist at offset.
uint32_t le32At(const Bytes& bytes, size_t offset) {
  return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
         (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// Overwrites four existing bytes and does not grow the vector, unlike appendLe32.
void putLe32At(Bytes& bytes, size_t offset, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<uint8_t>(value >> (8 * k));
}

void appendLe32(Bytes& bytes, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
}
