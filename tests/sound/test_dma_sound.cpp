// STE DMA sound: registers, replay timing, sample counts per rate, frame ends and Timer A,
// LMC1992 volumes, the stretch onto the output samples.
#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"
#include "machine/mfp.h"
#include "sound/dma_sound.h"

namespace {

constexpr uint32_t kPage = 0xFF8900;

// Emulated RAM for the DMA fetches, in the host word layout (byte A at host A XOR 1).
struct DmaSoundTest : ::testing::Test {
  std::vector<uint8_t> memory = std::vector<uint8_t>(kEmuMemorySize, 0);
  // Some tests call this again inside a loop to start each row from a reset chip. It leaves the
  // contents of memory alone, so poked samples survive such a call.
  void SetUp() override {
    g_emuMemory = memory.data();
    g_ramBase = memory.data();
    for (auto& b : g_dmaSoundRegisters) b = 0;
    g_dmaSoundVolumeLeft = 256;
    g_dmaSoundVolumeRight = 256;
    dmaSoundReset();
    dmaSoundBeginFrame();
    // In event count mode Timer A counts the ends of sample frames, so the distance of its counter
    // from 100 tells how many have passed.
    g_mfpTimers[kMfpTimerA].control = 8;  // event count
    g_mfpTimers[kMfpTimerA].counter = 100;
    g_mfpTimers[kMfpTimerA].data = 100;
  }
  void TearDown() override {
    g_emuMemory = nullptr;
    g_ramBase = nullptr;
  }
  void poke(uint32_t address, int8_t value) { memory[address ^ 1] = static_cast<uint8_t>(value); }
  void writeWord(uint32_t offset, uint32_t value, uint32_t cycle) {
    dmaSoundPageWriteWord(kPage + offset, value, nullptr, cycle);
  }
  void writeByte(uint32_t offset, uint32_t value, uint32_t cycle) {
    dmaSoundPageWriteByte(kPage + offset, value, nullptr, cycle);
  }
  uint32_t readByte(uint32_t offset, uint32_t cycle) { return dmaSoundPageReadByte(kPage + offset, nullptr, cycle); }
  uint32_t readWord(uint32_t offset, uint32_t cycle) { return dmaSoundPageReadWord(kPage + offset, nullptr, cycle); }
  // Each address goes out as three word writes holding its high, middle and low byte: 0x4028 is
  // written as 0x00, 0x40 and 0x28.
  void setFrame(uint32_t start, uint32_t end, uint32_t cycle) {
    writeWord(0x02, start >> 16, cycle);
    writeWord(0x04, (start >> 8) & 0xFF, cycle);
    writeWord(0x06, start & 0xFF, cycle);
    writeWord(0x0E, end >> 16, cycle);
    writeWord(0x10, (end >> 8) & 0xFF, cycle);
    writeWord(0x12, end & 0xFF, cycle);
  }
  // A read first brings the replay up to the given cycle. Several tests call this only for that
  // effect, before they look at samples, volumes or the timer.
  uint32_t counter(uint32_t cycle) {
    return (readByte(0x09, cycle) << 16) | (readByte(0x0B, cycle) << 8) | readByte(0x0D, cycle);
  }
  void nextFrame() {
    dmaSoundEndFrame();
    dmaSoundBeginFrame();
  }
};

TEST_F(DmaSoundTest, SampleCountsPerRate) {
  struct Row {
    uint32_t mode;
    uint32_t expected;
  };
  // A frame of 160256 cycles holds 130, 250, 500 or 1001 whole periods of 1227, 640, 320 or 160
  // cycles. Bit 7 selects mono, which changes the bytes per sample but not the count.
  for (Row row : {Row{0, 130}, Row{1, 250}, Row{2, 500}, Row{3, 1001}, Row{0x83, 1001}, Row{0x80, 130}}) {
    SetUp();
    setFrame(0x10000, 0x30000, 0);
    writeWord(0x20, row.mode, 0);
    writeWord(0x00, 1, 0);
    nextFrame();  // the first frame starts playback at cycle 0
    dmaSoundEndFrame();
    EXPECT_EQ(g_dmaSoundSampleCount, row.expected) << row.mode;
    uint32_t bytesPerSample = (row.mode & 0x80) ? 1 : 2;
    uint32_t period = g_dmaSoundPeriods[row.mode & 3];
    // Two frames have played by now. The part of a period left over at a frame's end is not
    // carried on: at rate 0 the 746 spare cycles would otherwise give the second frame 131 samples
    // instead of 130.
    uint32_t fetched = 160256 / period + std::min(160256 / period, 1001u);
    EXPECT_EQ(g_dmaSound.address, 0x10000 + fetched * bytesPerSample) << row.mode;
  }
}

TEST_F(DmaSoundTest, CounterReadsFollowTheFetchedSamples) {
  setFrame(0x20000, 0x30000, 0);
  writeWord(0x20, 3, 0);
  writeWord(0x00, 1, 0);
  EXPECT_EQ(counter(0), 0x20000u);
  EXPECT_EQ(counter(160 * 10 + 5), 0x20000u + 20) << "ten stereo samples by cycle 1605";
  // The counter bytes sit at odd offsets, so a word read shows 0xFF in the high half. The low
  // halves are the middle byte, 0x00, and the low byte, 20 samples x 2 = 40.
  EXPECT_EQ(readWord(0x0A, 160 * 20), 0xFF00u | 0x00);
  EXPECT_EQ(readWord(0x0C, 160 * 20), 0xFF00u | 40);
  writeByte(0x21, 0x83, 160 * 20);  // mono from here on
  // Twenty stereo samples took 40 bytes, and the ten mono samples since the mode change took one
  // byte each.
  EXPECT_EQ(counter(160 * 30), 0x20000u + 40 + 10);
  EXPECT_EQ(g_dmaSoundSampleCount, 30u);
}

TEST_F(DmaSoundTest, ModeReadsAsAWordOnly) {
  writeWord(0x20, 0x0082, 0);
  // The same register reads as 0xFF by byte and as its value by word.
  EXPECT_EQ(readByte(0x21, 10), 0xFFu);
  EXPECT_EQ(readWord(0x20, 10), 0x0082u);
  writeWord(0x00, 0xFF03, 20);
  EXPECT_EQ(readWord(0x00, 30), 0xFF03u) << "the high byte is not masked";
  EXPECT_EQ(g_dmaSoundRegisters[kDmaSoundControl], 3);
  EXPECT_EQ(readWord(0x22, 40), 0u) << "the microwire is never busy";
  EXPECT_EQ(readWord(0x26, 40), 0xFFFFu);
  EXPECT_EQ(readByte(0x15, 40), 0xFFu);
  // The counter is read-only and unassigned offsets ignore writes: nothing stored or queued.
  TimedRegisterWrite* before = g_dmaSoundQueueWrite;
  writeByte(0x09, 0x12, 50);
  writeWord(0x08, 0x1234, 50);
  writeByte(0x20, 0x80, 50);
  writeWord(0x26, 0x5555, 50);
  EXPECT_EQ(g_dmaSoundQueueWrite, before);
  EXPECT_EQ(g_dmaSoundRegisters[0x09], 0);
  EXPECT_EQ(g_dmaSoundRegisters[0x20], 0);
  EXPECT_EQ(g_dmaSoundRegisters[0x26], 0);
}

// Control 1 plays the frame once and clears itself at the end, while 3 repeats it. Either way the
// address is back at the start as soon as the last sample has been fetched.
TEST_F(DmaSoundTest, FrameEndStopsOrRepeatsAndCountsTimerA) {
  for (uint32_t control : {1u, 3u}) {
    SetUp();
    poke(0x1000, 10);
    poke(0x1001, 20);
    setFrame(0x1000, 0x1008, 0);  // four stereo samples
    writeWord(0x20, 3, 0);
    writeWord(0x00, control, 0);
    EXPECT_EQ(counter(160 * 4), 0x1000u) << "the fourth sample reached the end address";
    EXPECT_EQ(g_mfpTimers[kMfpTimerA].counter, 99);
    EXPECT_EQ(g_dmaSoundRegisters[kDmaSoundControl], control == 1 ? 0 : 3);
    // Ten samples by cycle 1600 are two full rounds of four and two more, so the repeating case
    // stands 2 x 2 bytes past the start and has counted two events.
    EXPECT_EQ(counter(160 * 10), control == 1 ? 0x1000u : 0x1004u);
    // Samples are stored as left and right pairs, so index 8 is the left half of sample 4. When
    // repeating, that is the byte 10 from the start address times the volume 256.
    EXPECT_EQ(g_dmaSoundSamples[8], control == 1 ? 0 : 10 * 256) << "sample 4: silence or the start again";
    EXPECT_EQ(g_mfpTimers[kMfpTimerA].counter, control == 1 ? 99 : 98) << "one event per frame end";
  }
}

TEST_F(DmaSoundTest, ControlWriteRestartsAndStartLatchWaitsForTheFrameEnd) {
  setFrame(0x4000, 0x4028, 0);  // twenty stereo samples
  writeWord(0x20, 3, 0);
  writeWord(0x00, 3, 0);
  EXPECT_EQ(counter(1600), 0x4014u);
  writeWord(0x00, 3, 1600);  // restart while playing
  EXPECT_EQ(counter(1600), 0x4000u);
  // Only the middle address byte is written, which turns the start from 0x4000 into 0x8000.
  writeWord(0x04, 0x80, 1700);  // start 0x8000
  EXPECT_EQ(counter(3200), 0x4014u) << "a new start address while playing changes only the latch";
  EXPECT_EQ(g_dmaSound.start, 0x8000u);
  // The restart at 1600 plus twenty periods of 160 cycles reaches the end at 0x4028, and only
  // there is the new start taken over.
  EXPECT_EQ(counter(1600 + 160 * 20), 0x8000u) << "the end of the sample frame moves to the new start";
  EXPECT_EQ(counter(1600 + 160 * 21), 0x8002u);
}

TEST_F(DmaSoundTest, WriteDueWithASampleComesFirst) {
  poke(0x2000, 50);
  poke(0x3000, -70);
  setFrame(0x2000, 0x9000, 0);
  writeWord(0x20, 3, 0);
  writeWord(0x00, 1, 0);
  writeWord(0x02, 0, 100);
  writeWord(0x04, 0x30, 100);  // start latch 0x3000
  // The first sample is also due at cycle 160. Handling the write first makes it read -70 from
  // 0x3000 instead of 50 from 0x2000.
  writeWord(0x00, 1, 160);     // restart at the cycle of the first sample
  dmaSoundEndFrame();
  EXPECT_EQ(g_dmaSoundSamples[0], -70 * 256) << "the restart happened before the sample";
}

TEST_F(DmaSoundTest, PlayBitGovernsTheFrameFromWhereTheReplayStood) {
  poke(0x6000, 33);
  setFrame(0x6000, 0x9000, 0);
  writeWord(0x20, 0x80, 0);  // mono, rate 0
  nextFrame();
  // Playback started at cycle 80000 of a frame in which the page is not read.
  writeWord(0x00, 1, 80000);
  dmaSoundEndFrame();
  EXPECT_EQ(g_dmaSoundSampleCount, 130u);
  EXPECT_EQ(g_dmaSoundSamples[0], 33 * 128) << "fetched from the frame start, from where the address stood";
  // 80000 / 1227 gives 65 samples before the write. They are fetched although play was set only
  // later, because the control register already holds the play bit when the frame is replayed. The
  // restart then discards their progress, leaving 130 - 65 = 65 bytes.
  uint32_t before = 80000 / 1227;
  uint32_t after = 130 - before;
  EXPECT_EQ(g_dmaSound.address, 0x6000u + after) << "restarted at the start address at cycle 80000";
}

TEST_F(DmaSoundTest, WriteAfterAMidFrameReadTakesEffectAtItsOwnCycle) {
  setFrame(0x7000, 0x9000, 0);
  writeWord(0x20, 3, 0);
  writeWord(0x00, 3, 1000);
  // Samples fall on multiples of 160 cycles. Six of them lie before the start at cycle 1000 and
  // 312 before 50000, so 306 samples, or 612 bytes, have been fetched.
  EXPECT_EQ(counter(50000), 0x7000u + 2 * (50000 / 160 - 1000 / 160));
  // Cycle 60080 lies halfway between samples 375 and 376, so the seven samples that follow are
  // those due from 60160 to 61120.
  writeWord(0x00, 3, 60080);  // restart at cycle 60080
  EXPECT_EQ(counter(60080 + 160 * 7), 0x7000u + 2 * 7) << "seven samples after the restart";
  // A second read and write pair in the same frame.
  EXPECT_EQ(counter(100000), 0x7000u + 2 * ((100000 / 160) - (60000 / 160)));
  // Mono from cycle 110000: the mode bit in the image already governs the samples after the
  // last read, the way the chip's fetch reads it.
  writeWord(0x20, 0x80 | 3, 110000);
  dmaSoundEndFrame();
  // From the restart to the last read there are 625 - 375 = 250 stereo samples. The remaining 1001
  // - 625 = 376 count as mono, although the mode is written at cycle 110000, which gives 500 + 376
  // = 876 bytes.
  uint32_t stereoSamples = 100000 / 160 - 60000 / 160;
  uint32_t monoSamples = std::min(160256u / 160, 1001u) - 100000 / 160;
  EXPECT_EQ(g_dmaSound.address, 0x7000u + 2 * stereoSamples + monoSamples);
}

TEST_F(DmaSoundTest, WritesBeyondTheFrameAreStoredButNotReplayed) {
  // The frame ends at cycle 160256. A later write still changes the register at once, but the
  // period keeps its earlier 160.
  writeWord(0x20, 1, 160300);
  EXPECT_EQ(g_dmaSoundRegisters[kDmaSoundMode], 1);
  dmaSoundEndFrame();
  EXPECT_EQ(g_dmaSound.period, 160u) << "the record was not replayed";
  dmaSoundBeginFrame();
  EXPECT_EQ(g_dmaSoundQueueWrite, g_dmaSoundQueue);
}

TEST_F(DmaSoundTest, ResetInsideAFrameEmptiesTheReplayToo) {
  setFrame(0x1000, 0x2000, 0);
  for (uint32_t i = 0; i < 40; i++) writeWord(0x24, i, 100 + i);
  // Replays the forty queued writes, so the reset meets a queue that is already partly worked
  // through.
  counter(500);
  dmaSoundReset();
  writeWord(0x20, 1, 9000);
  dmaSoundEndFrame();
  EXPECT_EQ(g_dmaSound.period, 640u) << "the write after the reset was replayed";
  // The reset leaves the register bytes alone: 39 is the low byte of the last word written to
  // 0x24.
  EXPECT_EQ(g_dmaSoundRegisters[0x25], 39);
}

TEST_F(DmaSoundTest, MicrowireVolumes) {
  // Entry n is n x 128 / 20 rounded down, so 3 gives 19 and 10 gives 64. Values above 20 count as
  // 20.
  const int32_t steps[21] = {0, 6, 12, 19, 25, 32, 38, 44, 51, 57, 64, 70, 76, 83, 89, 96, 102, 108, 115, 121, 128};
  uint32_t cycle = 0;
  for (uint32_t n = 0; n < 32; n++) {
    // 0x0540 addresses the left volume and 0x0500 the right. One rises while the other falls, so
    // swapped channels would show.
    writeWord(0x22, 0x0540 + n, cycle++);
    writeWord(0x22, 0x0500 + (31 - n), cycle++);
    counter(cycle);
    EXPECT_EQ(g_dmaSoundVolumeLeft, steps[std::min(n, 20u)]) << n;
    EXPECT_EQ(g_dmaSoundVolumeRight, steps[std::min(31 - n, 20u)]) << n;
  }
  writeWord(0x22, 0x0554, cycle++);
  counter(cycle);
  EXPECT_EQ(g_dmaSoundVolumeLeft, 128);
  for (uint32_t other : {0x04C0u + 10, 0x0480u + 3, 0x0440u + 5, 0x0400u + 1}) {
    writeWord(0x22, other, cycle++);  // master, treble, bass, mixer: ignored
  }
  // A byte write is stored in the register but does not send a microwire command.
  writeByte(0x23, 0x54, cycle++);
  counter(cycle);
  EXPECT_EQ(g_dmaSoundVolumeLeft, 128);
  EXPECT_EQ(g_dmaSoundVolumeRight, 0) << "the last right command set 0";
  EXPECT_EQ(g_dmaSoundRegisters[0x23], 0x54);
}

TEST_F(DmaSoundTest, VolumesApplyToStereoOnly) {
  poke(0x5000, 100);
  poke(0x5001, -100);
  // The frame is a single stereo sample that repeats, so each fetch reads the same pair, 100 and
  // -100.
  setFrame(0x5000, 0x5002, 0);
  writeWord(0x20, 3, 0);
  writeWord(0x00, 3, 0);
  counter(200);
  EXPECT_EQ(g_dmaSoundSamples[0], 100 * 256) << "256 before any microwire command";
  EXPECT_EQ(g_dmaSoundSamples[1], -100 * 256);
  writeWord(0x22, 0x0540 | 10, 200);
  writeWord(0x22, 0x0500 | 20, 200);
  counter(400);
  EXPECT_EQ(g_dmaSoundSamples[2], 100 * 64);
  EXPECT_EQ(g_dmaSoundSamples[3], -100 * 128);
  writeWord(0x20, 0x83, 400);
  // The sample at cycle 480 is the third, at indices 4 and 5. Its mono byte is 100 again, because
  // the address returned to the start after each stereo pair.
  counter(600);
  EXPECT_EQ(g_dmaSoundSamples[4], 100 * 128) << "mono ignores the volumes";
  EXPECT_EQ(g_dmaSoundSamples[5], 100 * 128);
}

TEST_F(DmaSoundTest, StretchOntoTheFrameSamples) {
  struct Row {
    uint32_t mode;
    int32_t n;
    uint32_t lastSource;  // the fetched sample that the frame's last output sample takes
  };
  // The last column is (n - 1) x count / n rounded down: 881 x 1001 / 882 gives 999.
  for (Row row : {Row{3, 882, 999}, Row{3, 735, 999}, Row{2, 882, 499}, Row{1, 735, 249}, Row{0, 882, 129}}) {
    SetUp();
    // A ramp: sample k holds k & 0x7F on the left.
    for (uint32_t k = 0; k < 1001; k++) poke(0x10000 + 2 * k, static_cast<int8_t>(k & 0x7F));
    setFrame(0x10000, 0x20000, 0);
    writeWord(0x20, row.mode, 0);
    writeWord(0x00, 1, 0);
    dmaSoundEndFrame();
    // Filled with 1 instead of 0 to show that the mix adds to what is there; the 1 is taken off
    // again below.
    std::vector<int32_t> stereo(static_cast<size_t>(row.n) * 2, 1);
    dmaSoundMix(stereo.data(), row.n);
    uint32_t count = g_dmaSoundSampleCount;
    for (int32_t i = 0; i < row.n; i++) {
      // The nearest fetched sample at or below output i's position i x count / n.
      uint32_t source = static_cast<uint32_t>(static_cast<uint64_t>(i) * count / row.n);
      int32_t got = stereo[static_cast<size_t>(i) * 2] - 1;
      uint32_t gotSource = static_cast<uint32_t>(got / 256);
      // The source may be one sample behind the exact position, which leaves room for rounding in
      // the stretch. The ramp repeats every 128 samples, so the comparison is modulo 128.
      ASSERT_TRUE(gotSource == (source & 0x7F) || gotSource == ((source - 1) & 0x7F)) << row.mode << " " << i;
    }
    EXPECT_EQ(static_cast<uint32_t>((stereo[static_cast<size_t>(row.n - 1) * 2] - 1) / 256), row.lastSource & 0x7F);
  }
}

TEST_F(DmaSoundTest, AddressStaysInsideEmulatedMemory) {
  setFrame(0x3FFFF0, 0x000100, 0);  // the end lies below the start: never matched
  writeWord(0x20, 0x80, 0);
  writeWord(0x00, 1, 0);
  dmaSoundEndFrame();
  // 0x3FFFF0 + 130 is 0x400072, which wraps to 0x72. That is still below the end at 0x100, so no
  // frame end interferes.
  EXPECT_EQ(g_dmaSound.address, (0x3FFFF0u + 130) & 0x3FFFFF) << "the 22-bit counter wraps";
}

}  // namespace
