// Every chunk of the machine: round trips of the whole machine, the older bodies the loaders
// accept, hostile values refused with the machine untouched, and the paths MAIN restores.
#include <cstring>
#include <fstream>
#include <iterator>

#include "cpu/cpu.h"
#include "debugger/breakpoints.h"
#include "floppy/disk.h"
#include "floppy/fdc.h"
#include "keyboard/ikbd_input.h"
#include "frontend/config.h"
#include "frontend/rom_list.h"
#include "frontend/startup.h"
#include "keyboard/hd6301.h"
#include "keyboard/hd6301_io.h"
#include "machine/machine.h"
#include "machine/mfp.h"
#include "snapshot/snapshot.h"
#include "snapshot_fixture.h"
#include "sound/sound_mix.h"
#include "sound/ym2149.h"
#include "sound/ym_page.h"
#include "video/renderer.h"
#include "video/shifter.h"

namespace {

const char* const kTags[13] = {"MAIN", "SHOT", "68K!", "MFP!", "IT! ", "FDC!", "SHFT",
                               "KEYB", "SND!", "RAM!", "BLT!", "DAC!", "ACIA"};

Bytes bodyOf(const Bytes& file, const char* tag) {
  for (size_t at = 0; at + 8 <= file.size();) {
    const uint32_t length = le32At(file, at + 4);
    if (std::memcmp(file.data() + at, tag, 4) == 0) return Bytes(file.begin() + at + 8, file.begin() + at + 8 + length);
    at += 8 + length;
  }
  return {};
}

void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 360 KB single-sided ST image and a TOS image whose header the ROM list recognises.
std::string makeDisk(const std::string& path) {
  Bytes image(80 * 9 * 512, 0);
  image[0] = 0x60;
  writeBytes(path, image);
  return path;
}

std::string makeTos(const std::string& path) {
  Bytes image(0x30000, 0);
  image[0] = 0x60;
  image[1] = 0x2E;
  image[8] = 0x00;
  image[9] = 0xFC;  // base address 0xFC0000
  image[4] = 0x00;
  image[5] = 0xFC;
  image[7] = 0x30;  // reset PC 0xFC0030
  writeBytes(path, image);
  return path;
}

}  // namespace

TEST_F(SnapshotMachineTest, WholeMachineRoundTripsFieldByField) {
  scrambleMachine(1);
  const Bytes saved = saveAll();
  ASSERT_EQ(saved.size() > 0, true);
  // Thirteen chunks in file order.
  size_t at = 0;
  for (const char* tag : kTags) {
    ASSERT_LE(at + 8, saved.size());
    EXPECT_EQ(std::string(saved.begin() + at, saved.begin() + at + 4), tag);
    at += 8 + le32At(saved, at + 4);
  }
  EXPECT_EQ(at, saved.size());

  scrambleMachine(2);
  ASSERT_TRUE(snapshotLoadFromBytes(saved)) << g_snapshotError;
  const Bytes again = saveAll();
  for (const char* tag : kTags) {
    const Bytes before = bodyOf(saved, tag);
    const Bytes after = bodyOf(again, tag);
    size_t differs = 0;
    while (differs < before.size() && differs < after.size() && before[differs] == after[differs]) ++differs;
    EXPECT_EQ(differs, before.size()) << tag << ": bodies differ from byte " << differs;
    EXPECT_EQ(after.size(), before.size()) << tag;
  }

  // What the loaders derive from the loaded state.
  const bool supervisor = (g_cpu.SR & kSrSupervisor) != 0;
  EXPECT_EQ(g_cpu.activeSet.fetch, supervisor ? g_cpu.supervisorSet.fetch : g_cpu.userSet.fetch);
  EXPECT_EQ(std::memcmp(g_paletteActive, g_palette, sizeof g_palette), 0);
  EXPECT_EQ(g_lineWidth, g_machineType != 0 ? static_cast<int8_t>(g_shifterRegs[kShifterLineWidth]) : 0);
  EXPECT_EQ(std::memcmp(g_screenCopy, g_ramBase + (g_videoCounter & 0x3FFFFF), kScreenCopySize), 0);
  EXPECT_EQ(std::memcmp(g_ramBase, g_romBase, 8), 0);
  // The synthesiser took its register copies through its own writes (R13 last, so the shape
  // counts as written), then its phases: the bodies above are equal.
  EXPECT_NE(g_ym.shapeWritten, 0u);
}

TEST_F(SnapshotMachineTest, OlderBodiesLoad) {
  scrambleMachine(3);
  const Bytes cpu = chunkBody("68K!");
  const Bytes mfp = chunkBody("MFP!");
  const Bytes shifter = chunkBody("SHFT");
  const Bytes fdc = chunkBody("FDC!");
  const Bytes acia = chunkBody("ACIA");
  const MfpTimer timers[4] = {g_mfpTimers[0], g_mfpTimers[1], g_mfpTimers[2], g_mfpTimers[3]};

  // 68K! version 1: 29 values, and the breakpoints are cleared.
  Bytes cpuV1(cpu.begin(), cpu.begin() + 29 * 4);
  putLe32At(cpuV1, 0, 1);
  g_breakpointCount = 5;
  ASSERT_TRUE(snapshotLoadFromBytes(machineWith("68K!", cpuV1))) << g_snapshotError;
  EXPECT_EQ(g_breakpointCount, 0);

  // MFP! versions 1 and 2: the page, then 52 or 56 skipped bytes; the timers keep running.
  for (uint32_t version : {1u, 2u}) {
    Bytes old(mfp.begin(), mfp.begin() + 4 + 256);
    putLe32At(old, 0, version);
    old.resize(old.size() + (version == 2 ? 56 : 52), 0xEE);
    std::memset(g_mfpRegs, 0, sizeof g_mfpRegs);
    ASSERT_TRUE(snapshotLoadFromBytes(machineWith("MFP!", old))) << version << g_snapshotError;
    EXPECT_EQ(std::memcmp(g_mfpRegs, mfp.data() + 4, 256), 0);
    EXPECT_EQ(g_mfpTimers[2].counter, timers[2].counter);
    EXPECT_EQ(g_mfpTimers[3].remainder, timers[3].remainder);
  }

  // SHFT version 1 ends after the page and keeps the render resolution.
  Bytes shifterV1(shifter.begin(), shifter.end() - 4);
  putLe32At(shifterV1, 0, 1);
  g_renderResolution = (le32At(shifter, shifter.size() - 4) + 1) & 3;
  const int32_t resolution = g_renderResolution;
  ASSERT_TRUE(snapshotLoadFromBytes(machineWith("SHFT", shifterV1))) << g_snapshotError;
  EXPECT_EQ(g_renderResolution, resolution);

  // FDC! version 1: 16 fields; port A stays.
  Bytes fdcV1(fdc.begin(), fdc.begin() + 16 * 4);
  putLe32At(fdcV1, 0, 1);
  g_ymRegisters[14] = static_cast<uint8_t>(~fdc[16 * 4]);
  const uint8_t portA = g_ymRegisters[14];
  ASSERT_TRUE(snapshotLoadFromBytes(machineWith("FDC!", fdcV1))) << g_snapshotError;
  EXPECT_EQ(g_ymRegisters[14], portA);

  // ACIA version 1 without the last three values keeps them.
  Bytes aciaV1(acia.begin(), acia.end() - 12);
  putLe32At(aciaV1, 0, 1);
  g_tcsrFlagsSeen = static_cast<uint8_t>(~acia[acia.size() - 12]);
  const uint8_t seen = g_tcsrFlagsSeen;
  ASSERT_TRUE(snapshotLoadFromBytes(machineWith("ACIA", aciaV1))) << g_snapshotError;
  EXPECT_EQ(g_tcsrFlagsSeen, seen);

  // A host input block of 13 bytes fills port 0 and leaves port 1 empty.
  Bytes shortInput = acia;
  putLe32At(shortInput, 4, 13);
  shortInput.erase(shortInput.begin() + 8 + 13, shortInput.begin() + 8 + 28);
  ASSERT_TRUE(snapshotLoadFromBytes(machineWith("ACIA", shortInput))) << g_snapshotError;
  EXPECT_EQ(g_hostInput.ports[1].device, 0);
  EXPECT_EQ(g_hostInput.ports[1].dx, 0);
  EXPECT_EQ(g_hostInput.ports[0].device, acia[8]);
}

// With YMSound off the frame's mix replays none of the page's writes into the synthesiser, so
// the page and the synthesiser's copies differ; SND! holds the synthesiser's, which its load
// writes back.
// SND! holds the synthesiser's register copies. With YMSound off the frame's writes still reach
// them, so a snapshot restores what the program reads back; in the frame after a reset the
// synthesiser discards the frame's writes, and the chunk holds what it kept.
TEST_F(SnapshotMachineTest, SoundChunkHoldsTheSynthesiserRegisters) {
  const uint8_t before[14] = {0x12, 0x03, 0x34, 0x05, 0x56, 0x07, 0x11, 0x38, 0x0F, 0x0A, 0x05, 0x40, 0x01, 0x09};
  const uint8_t page[14] = {0x21, 0x0C, 0x43, 0x0B, 0x65, 0x0D, 0x1E, 0x3F, 0x10, 0x00, 0x1F, 0x04, 0x10, 0x0E};
  struct Row {
    const char* name;
    bool resetFirst;
    const uint8_t* expected;  // the synthesiser's copies after the frame
  };
  uint8_t afterReset[14];
  std::memcpy(afterReset, before, sizeof afterReset);
  afterReset[7] = 0x7F;  // the reset turns every tone and noise channel off
  afterReset[8] = afterReset[9] = afterReset[10] = 0;
  const Row rows[] = {{"YMSound off", false, page}, {"the frame after a reset", true, afterReset}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (uint32_t r = 0; r < 14; ++r) ymWriteRegister(r, before[r]);
    if (row.resetFirst) {
      ymReset();
    } else {
      g_ym.skipNextRender = false;
    }
    YMSound = row.resetFirst ? 1 : 0;
    ymQueueRestart();
    for (uint32_t r = 0; r < 14; ++r) {
      ymWriteSelect(0xFF8800, r, nullptr, 64 * r);
      ymWriteData(0xFF8802, page[r], nullptr, 64 * r + 8);
    }
    ymQueueClose();
    soundMixFrame(882);
    YMSound = 1;
    for (uint32_t r = 0; r < 14; ++r) ASSERT_EQ(g_ymRegisters[r], page[r]) << "the page took the write to R" << r;
    uint8_t synthesiser[14];
    ymGetRegisters(synthesiser, nullptr);

    const Bytes body = chunkBody("SND!");
    ASSERT_GT(body.size(), 22u + 4 + 4 + 14);
    EXPECT_EQ(le32At(body, 0), 2u);
    EXPECT_EQ(le32At(body, 4), 1u);
    for (uint32_t r = 0; r < 14; ++r) {
      EXPECT_EQ(synthesiser[r], row.expected[r]) << "R" << r;
      EXPECT_EQ(body[8 + r], synthesiser[r]) << "R" << r;
      EXPECT_EQ(body[22 + 8 + r], page[r]) << "the page's R" << r;  // after the select and port B
    }

    // Version 2 restores both the synthesiser's copies and the page as the CPU left it; a
    // version 1 body holds the copies alone, and the page then reads them back.
    Bytes version1(body.begin(), body.begin() + 22);
    putLe32At(version1, 0, 1);
    for (const Bytes& loaded : {body, version1}) {
      const bool whole = loaded.size() == body.size();
      for (uint32_t r = 0; r < 14; ++r) ymWriteRegister(r, 0);
      ASSERT_TRUE(snapshotLoadFromBytes(machineWith("SND!", loaded))) << g_snapshotError;
      uint8_t restored[14];
      ymGetRegisters(restored, nullptr);
      for (uint32_t r = 0; r < 14; ++r) {
        EXPECT_EQ(restored[r], synthesiser[r]) << "R" << r << (whole ? "" : " of version 1");
        EXPECT_EQ(g_ymRegisters[r], whole ? page[r] : synthesiser[r]) << "the page reads back R" << r << (whole ? "" : " of version 1");
      }
    }
  }
}

TEST_F(SnapshotMachineTest, HostileValuesAreRefusedWithTheMachineUntouched) {
  scrambleMachine(4);
  const Bytes good = saveAll();
  struct Row {
    const char* name;
    const char* tag;
    size_t offset;  // of the u32 changed in the body
    uint32_t value;
  };
  const Row rows[] = {
      {"MAIN of a newer version", "MAIN", 0, 3},
      {"Odometer below 0", "68K!", 27 * 4, 0xFFFFFFF0},
      {"breakpoint count past the body", "68K!", 29 * 4, 100000},
      {"timer block of another version", "MFP!", 4 + 256, 2},
      {"timer data 0", "MFP!", 4 + 256 + 4 + 2 * 4, 0},
      {"timer counter 257", "MFP!", 4 + 256 + 4 + 4, 257},
      {"event id 9", "IT! ", 4, 9},
      {"display line 313", "IT! ", 4 + 3 * 4, 313},
      {"HBL time far behind", "IT! ", 4 + 5 * 4, 0x80000000},
      {"floppy phase 4", "FDC!", 2 * 4, 4},
      {"DMA end address past 24 bits", "FDC!", 11 * 4, 0x1000000},
      {"render resolution 4", "SHFT", 4 + 8 + 64 + 256, 4},
      {"RAM size index 4", "RAM!", 4, 4},
      {"RAM image larger than 4 MB", "RAM!", 8, 0x400001},
      {"DMA sound period 0", "DAC!", 4 + 256 + 7 * 4, 0},
      {"DMA sound volume 300", "DAC!", 4 + 256 + 3 * 4, 300},
      {"host input block of 29 bytes", "ACIA", 4, 29},
      {"keyboard processor clock far behind", "ACIA", 8 + 28, 0x80000000},
  };
  for (const Row& row : rows) {
    char tag[5];
    std::memcpy(tag, row.tag, 5);
    Bytes body = bodyOf(good, tag);
    ASSERT_LT(row.offset + 4, body.size() + 1) << row.name;
    putLe32At(body, row.offset, row.value);
    const Bytes file = withChunkReplaced(good, reinterpret_cast<const char(&)[5]>(tag), body);
    scrambleMachine(5);
    const Bytes before = saveAll();
    EXPECT_FALSE(snapshotLoadFromBytes(file)) << row.name;
    EXPECT_EQ(saveAll(), before) << row.name;
  }

  // The keyboard processor's image must unpack to exactly 256 bytes.
  for (uint32_t rawSize : {255u, 257u}) {
    Bytes acia = bodyOf(good, "ACIA");
    putLe32At(acia, 8 + 28 + 4, rawSize);
    scrambleMachine(6);
    const Bytes before = saveAll();
    EXPECT_FALSE(snapshotLoadFromBytes(withChunkReplaced(good, "ACIA", acia))) << rawSize;
    EXPECT_EQ(saveAll(), before) << rawSize;
  }
}

// A snapshot holds the whole machine or it is refused before anything changes: an empty file,
// a file without any one chunk (but the thumbnail), and a file cut at any chunk boundary.
TEST_F(SnapshotMachineTest, IncompleteFilesAreRefusedWithTheMachineUntouched) {
  scrambleMachine(12);
  const Bytes good = saveAll();
  struct Row {
    std::string name;
    Bytes file;
    std::string reason;
  };
  std::vector<Row> rows;
  rows.push_back({"empty", {}, "the snapshot file is empty"});
  size_t at = 0;
  for (const char* tag : kTags) {
    const size_t end = at + 8 + le32At(good, at + 4);
    if (std::string(tag) != "SHOT") {
      Bytes without(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at));
      without.insert(without.end(), good.begin() + static_cast<std::ptrdiff_t>(end), good.end());
      rows.push_back({std::string("without ") + tag, without, std::string("it has no chunk ") + tag});
    }
    // Cut just before this chunk: the first chunk missing is this one, or the next after SHOT.
    if (at > 0) {
      const char* missing = std::string(tag) == "SHOT" ? "68K!" : tag;
      rows.push_back({std::string("cut before ") + tag, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at)),
                      std::string("it has no chunk ") + missing});
    }
    at = end;
  }
  for (const Row& row : rows) {
    scrambleMachine(13);
    const Bytes before = saveAll();
    EXPECT_FALSE(snapshotLoadFromBytes(row.file)) << row.name;
    EXPECT_NE(std::string(g_snapshotError).find(row.reason), std::string::npos) << row.name << ": " << g_snapshotError;
    EXPECT_EQ(saveAll(), before) << row.name;
  }
  // The thumbnail alone may be missing.
  const size_t shotStart = 8 + le32At(good, 4);
  Bytes withoutShot(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(shotStart));
  withoutShot.insert(withoutShot.end(), good.begin() + static_cast<std::ptrdiff_t>(shotStart + 8 + le32At(good, shotStart + 4)),
                     good.end());
  EXPECT_TRUE(snapshotLoadFromBytes(withoutShot)) << g_snapshotError;
}

// Every chunk judges its version alike: 0 is a damaged body and one above this program's is a
// newer program's; both refuse the snapshot, naming the chunk.
TEST_F(SnapshotMachineTest, ChunkVersionsAreJudgedAlike) {
  scrambleMachine(14);
  const Bytes good = saveAll();
  for (const char* tag : kTags) {
    char name[5];
    std::memcpy(name, tag, 5);
    const Bytes body = bodyOf(good, name);
    const uint32_t newest = le32At(body, 0);
    for (uint32_t version : {0u, newest + 1}) {
      Bytes changed = body;
      putLe32At(changed, 0, version);
      scrambleMachine(15);
      const Bytes before = saveAll();
      EXPECT_FALSE(snapshotLoadFromBytes(withChunkReplaced(good, reinterpret_cast<const char(&)[5]>(name), changed)))
          << tag << " version " << version;
      const std::string expected = std::string("chunk ") + tag + " of the snapshot " +
                                   (version == 0 ? "is damaged (it has no version)" : "was written by a newer version");
      EXPECT_EQ(std::string(g_snapshotError), expected) << tag;
      EXPECT_EQ(saveAll(), before) << tag << " version " << version;
    }
  }
}

// Index 3, the configuration's fourth RAM choice, is 2 MB: snapshots saved with it load.
TEST_F(SnapshotMachineTest, RamIndex3LoadsAsTwoMegabytes) {
  scrambleMachine(16);
  RAMSize = 3;
  memorySetRamSize(3);
  const Bytes saved = saveAll();
  EXPECT_EQ(le32At(bodyOf(saved, "RAM!"), 4), 3u);
  EXPECT_EQ(le32At(bodyOf(saved, "RAM!"), 8), 0x200000u);  // the raw size of the packed image
  RAMSize = 0;
  memorySetRamSize(0);
  ASSERT_TRUE(snapshotLoadFromBytes(saved)) << g_snapshotError;
  EXPECT_EQ(RAMSize, 3);
  EXPECT_EQ(g_ramSize, 0x200000u);
}

// After a read-modify-write instruction on one of its registers the keyboard processor keeps
// the register's address beside the target of the RAM byte before: a state it reaches in use,
// which loads again as it was.
TEST_F(SnapshotMachineTest, KeyboardProcessorAfterARegisterReadModifyWriteLoads) {
  scrambleMachine(17);
  g_hd6301.rmwTarget = RmwTarget::ramByte;
  g_hd6301.rmwIsRegister = true;
  g_hd6301.rmwAddress = 0x05;
  const Bytes saved = saveAll();
  scrambleMachine(18);
  ASSERT_TRUE(snapshotLoadFromBytes(saved)) << g_snapshotError;
  EXPECT_EQ(g_hd6301.rmwTarget, RmwTarget::ramByte);
  EXPECT_TRUE(g_hd6301.rmwIsRegister);
  EXPECT_EQ(g_hd6301.rmwAddress, 0x05);
  // Without the register mark an address below the RAM is no state of the processor.
  g_hd6301.rmwIsRegister = false;
  const Bytes damaged = saveAll();
  scrambleMachine(19);
  const Bytes before = saveAll();
  EXPECT_FALSE(snapshotLoadFromBytes(damaged));
  EXPECT_EQ(saveAll(), before);
}

TEST_F(SnapshotMachineTest, LoadedValuesAreClamped) {
  scrambleMachine(7);
  Bytes cpu = chunkBody("68K!");
  putLe32At(cpu, 28 * 4, 0xFFFF);  // SR with undefined bits
  // 300 breakpoints stored: the list keeps the first 256.
  const Bytes pipeline(cpu.end() - 6 * 4, cpu.end());  // the six values after the list
  cpu.resize(29 * 4);
  appendLe32(cpu, 300);
  for (uint32_t i = 0; i < 300; ++i) appendLe32(cpu, 0xAB000000 | (i * 2));
  cpu.insert(cpu.end(), pipeline.begin(), pipeline.end());
  Bytes sched = chunkBody("IT! ");
  putLe32At(sched, 4 + 7 * 4, 5);  // frame counter below 330
  Bytes fdc = chunkBody("FDC!");
  putLe32At(fdc, 10 * 4, 0xFFFFFFFF);  // DMA address
  const Bytes file = withChunkReplaced(withChunkReplaced(machineWith("68K!", cpu), "IT! ", sched), "FDC!", fdc);
  ASSERT_TRUE(snapshotLoadFromBytes(file)) << g_snapshotError;
  EXPECT_EQ(g_cpu.SR, 0xA71F);
  EXPECT_EQ(g_breakpointCount, kMaxBreakpoints);
  EXPECT_EQ(g_breakpoints[255], 255u * 2);
  EXPECT_EQ(g_frameCounter, 330);
  EXPECT_EQ(g_dmaAddress, 0xFFFFFFu);
}

TEST_F(SnapshotMachineTest, CpuModesAndStoppedStateRestore) {
  scrambleMachine(8);
  g_cpu.SR = 0x0700;  // user mode
  g_cpu.irq[0] = 0x41;  // level 6 pending, stopped
  g_cpu.irq[6] = 0x46;
  const Bytes saved = saveAll();
  g_cpu.SR = 0x2700;
  g_cpu.activeSet = g_cpu.supervisorSet;
  g_cpu.irq[0] = 0;
  ASSERT_TRUE(snapshotLoadFromBytes(saved)) << g_snapshotError;
  EXPECT_EQ(g_cpu.SR, 0x0700);
  EXPECT_EQ(g_cpu.activeSet.readWord, g_cpu.userSet.readWord);
  EXPECT_EQ(g_cpu.irq[0], 0x41);
  EXPECT_EQ(g_cpu.irq[6], 0x46);

  // A machine whose reset failed runs a loaded machine; a halted CPU stays stopped.
  g_bMachineStopped = true;
  ASSERT_TRUE(snapshotLoadFromBytes(saved)) << g_snapshotError;
  EXPECT_EQ(g_bMachineStopped, (g_cpu.PC & 1) != 0);
  g_cpu.PC |= 1;
  const Bytes halted = saveAll();
  g_cpu.PC &= ~1u;
  ASSERT_TRUE(snapshotLoadFromBytes(halted)) << g_snapshotError;
  EXPECT_TRUE(g_bMachineStopped);
  g_bMachineStopped = false;
}

TEST_F(SnapshotMachineTest, SmallerRamImageLeavesTheRestAndTakesTheRomVectors) {
  scrambleMachine(9);
  RAMSize = 0;
  memorySetRamSize(0);
  const Bytes ram = chunkBody("RAM!");
  EXPECT_EQ(le32At(ram, 8), 0x80000u);
  RAMSize = 2;
  memorySetRamSize(2);
  g_ramBase[0x100000] = 0x5A;
  g_ramBase[3] = 0x77;
  g_romBase[3] = 0x11;
  ASSERT_TRUE(snapshotLoadFromBytes(machineWith("RAM!", ram))) << g_snapshotError;
  EXPECT_EQ(g_ramSize, 0x80000u);
  EXPECT_EQ(RAMSize, 0);
  EXPECT_EQ(g_ramBase[0x100000], 0x5A);
  EXPECT_EQ(g_ramBase[3], 0x11);
}

TEST_F(SnapshotMachineTest, MainRestoresOnlyUsablePaths) {
  const std::string disk = makeDisk(scratch("Game.st"));
  const std::string tos = makeTos(scratch("tos.img"));
  tosLoadImage(tos.c_str());
  ASSERT_EQ(g_bTosLoaded, 1);
  ASSERT_TRUE(diskInsert(g_driveA, disk.c_str()));
  ASSERT_EQ(g_driveA.writable, 1);
  const Bytes saved = saveAll();

  // The same image in the drive: nothing is inserted again and it stays writable.
  ASSERT_TRUE(snapshotLoadFromBytes(saved)) << g_snapshotError;
  EXPECT_EQ(g_driveA.loaded, 1);
  EXPECT_EQ(g_driveA.writable, 1);
  EXPECT_STREQ(DriveA, disk.c_str());

  // Another image in the drive: the snapshot's image comes back write-protected.
  const std::string other = makeDisk(scratch("Other.st"));
  ASSERT_TRUE(diskInsert(g_driveA, other.c_str()));
  ASSERT_TRUE(snapshotLoadFromBytes(saved)) << g_snapshotError;
  EXPECT_EQ(g_driveA.path, disk);
  EXPECT_EQ(g_driveA.writable, 0);

  // A drive A image that cannot be used: the snapshot loads with the drive empty and says which
  // file and why. A TOS image that cannot be used refuses the whole snapshot with the reason,
  // and the machine stays as it was.
  std::filesystem::create_directory(scratch("folder"));
  const std::string notTos = scratch("not_a_tos.img");
  writeBytes(notTos, Bytes(1024, 0));
  const std::string cutTos = scratch("cut.img");
  {
    std::ifstream in(tos, std::ios::binary);
    Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    image[0x15] = 0xFE;  // the header points at 0xFE0010, past a cut at 128 KB
    image[0x17] = 0x10;
    image.resize(0x20000);
    writeBytes(cutTos, image);
  }
  struct Row {
    const char* name;
    std::string drive;
    std::string tos;
    const char* reason;  // of the refusal, or in the note; "" for neither
  };
  const std::string longDrive = scratch(std::string(600, 'a'));
  const Row rows[] = {
      {"a missing disk", scratch("gone.st"), tos, "gone.st"},
      {"a folder as disk", scratch("folder"), tos, "it is not a file"},
      {"a disk path too long", longDrive, tos, "its name is too long"},
      {"a missing TOS", disk, scratch("gone.img"), "gone.img was not found"},
      {"a folder as TOS", disk, scratch("folder"), "is a folder"},
      {"a TOS path too long", disk, scratch(std::string(300, 'b')), "path too long"},
      {"a disk image as TOS", disk, notTos, "is not a TOS image"},
      {"a TOS image cut short", disk, cutTos, "cut short"},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(diskInsert(g_driveA, other.c_str()));
    Bytes file;
    {
      SnapshotStream stream;
      snapWriteU32(&stream, 2);
      snapWriteU32(&stream, 0);
      snapWriteString(&stream, "test");
      snapWriteString(&stream, row.drive.c_str());
      snapWriteU32(&stream, 0xFFFFFFFF);
      snapWriteString(&stream, row.tos.c_str());
      file = machineWith("MAIN", stream.bytes);
    }
    const bool tosUsable = row.tos == tos;
    const Bytes before = saveAll();
    EXPECT_EQ(snapshotLoadFromBytes(file), tosUsable) << row.name << ": " << g_snapshotError;
    if (tosUsable) {
      EXPECT_EQ(g_driveA.loaded, 0) << row.name;
      EXPECT_STREQ(DriveA, "") << row.name;
      EXPECT_NE(std::string(g_snapshotNote).find("Drive A is empty"), std::string::npos) << row.name << g_snapshotNote;
      EXPECT_NE(std::string(g_snapshotNote).find(row.reason), std::string::npos) << row.name << g_snapshotNote;
    } else {
      EXPECT_NE(std::string(g_snapshotError).find(row.reason), std::string::npos) << row.name << ": " << g_snapshotError;
      EXPECT_EQ(saveAll(), before) << row.name;
      EXPECT_EQ(g_driveA.path, other) << row.name;
    }
    EXPECT_EQ(g_bTosLoaded, 1) << row.name;
    EXPECT_STREQ(g_tosPath, tos.c_str()) << row.name;
  }
}

TEST_F(SnapshotMachineTest, SlotThumbnailIsReadAlone) {
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(scratch(""));
  std::filesystem::create_directory("MemoryShot");
  ASSERT_TRUE(snapshotSaveSlot(4)) << g_snapshotError;
  // Without a grab the thumbnail is black.
  std::memset(g_snapshotPreview, 0xAB, sizeof g_snapshotPreview);
  scrambleMachine(10);
  const Bytes machine = saveAll();
  EXPECT_TRUE(snapshotLoadPreview(4));
  EXPECT_EQ(g_snapshotPreview[0], 0);
  EXPECT_EQ(g_snapshotPreview[kSnapshotPreviewBytes / 2 - 1], 0);
  EXPECT_EQ(saveAll(), machine) << "only the thumbnail is read";

  // A damaged thumbnail block leaves the shown thumbnail as it was.
  Bytes file;
  {
    std::ifstream in(snapshotSlotPath(4), std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), {});
  }
  Bytes shot = bodyOf(file, "SHOT");
  putLe32At(shot, 4, 1000);  // raw size
  writeBytes(snapshotSlotPath(4), withChunkReplaced(file, "SHOT", shot));
  std::memset(g_snapshotPreview, 0xAB, sizeof g_snapshotPreview);
  EXPECT_FALSE(snapshotLoadPreview(4));
  EXPECT_EQ(g_snapshotPreview[0], 0xABAB);
  std::filesystem::current_path(cwd);
}

TEST_F(SnapshotMachineTest, FloppyLibraryStateIsBoundedByTheChunk) {
  scrambleMachine(11);
  Bytes fdc = chunkBody("FDC!");
  ASSERT_EQ(fdc.size(), 22u * 4);
  putLe32At(fdc, 21 * 4, 1);  // drive A held an STX image
  struct Row {
    const char* name;
    uint32_t size;
    size_t stored;
    bool loads;
  };
  const Row rows[] = {
      {"library not ready: size 0", 0, 0, true},
      {"a block the library would take", 5, 5, true},
      {"size past the chunk", 1000, 5, false},
  };
  for (const Row& row : rows) {
    Bytes body = fdc;
    appendLe32(body, row.size);
    body.resize(body.size() + row.stored, 0x42);
    EXPECT_EQ(snapshotLoadFromBytes(machineWith("FDC!", body)), row.loads) << row.name;
  }
}
