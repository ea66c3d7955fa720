// The STE Blitter: a table of blits over known words (each HOP and OP, end masks, increments,
// FXSR, the ROM range, zero counts), the registers after a blit, the charged cycles, and the
// bounds of what a blit may touch.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "cpu/cpu.h"
#include "machine/blitter.h"
#include "machine/machine.h"

namespace {

class BlitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Exactly the size of the emulated block, so the address sanitizer sees any host access
    // outside it.
    m_block.assign(kEmuMemorySize, 0);
    g_emuMemory = m_block.data();
    memoryInitRegionLists();
    memorySetRamSize(2);
    g_romStart = kRomDefaultStart;
    blitterReset();
    g_cpuCyclesLeft = 100000;
  }
  void TearDown() override { g_cpuCyclesLeft = -1; }

  static void putWord(uint32_t address, uint16_t word) {
    uint8_t* host = nullptr;
    if (address < kRamAreaSize) host = g_ramBase + address;
    else if (address - g_romStart < kRomAreaSize) host = g_romBase + (address - g_romStart);
    else if (address - kCartridgeStart < kCartridgeAreaSize) host = g_cartridgeBase + (address - kCartridgeStart);
    ASSERT_NE(host, nullptr);
    std::memcpy(host, &word, 2);
  }
  static uint16_t word(uint32_t address) {
    const uint8_t* host = address < kRamAreaSize ? g_ramBase + address : g_romBase + (address - g_romStart);
    uint16_t w;
    std::memcpy(&w, host, 2);
    return w;
  }
  static void putWords(uint32_t address, const std::vector<uint16_t>& words) {
    for (uint16_t w : words) {
      putWord(address, w);
      address += 2;
    }
  }
  static void setReg(uint32_t offset, uint32_t value) {
    g_blitterRegs[offset] = static_cast<uint8_t>(value >> 8);
    g_blitterRegs[offset + 1] = static_cast<uint8_t>(value);
  }
  static void setRegLong(uint32_t offset, uint32_t value) {
    setReg(offset, value >> 16);
    setReg(offset + 2, value & 0xFFFF);
  }
  static uint32_t reg(uint32_t offset) { return (g_blitterRegs[offset] << 8) | g_blitterRegs[offset + 1]; }
  static uint32_t regLong(uint32_t offset) { return (reg(offset) << 16) | reg(offset + 2); }

  struct Setup {
    uint32_t source, dest;
    int16_t sourceXInc, sourceYInc, destXInc, destYInc;
    uint16_t xCount, yCount;
    uint8_t hop, op;
    uint8_t control;  // without BUSY
    uint8_t skew;
    uint16_t mask1 = 0xFFFF, mask2 = 0xFFFF, mask3 = 0xFFFF;
  };

  // Loads the registers, starts the blit by setting BUSY and answers the cycles charged.
  static int32_t blit(const Setup& s) {
    setRegLong(kBlitSourceAddress, s.source);
    setRegLong(kBlitDestAddress, s.dest);
    setReg(kBlitSourceXInc, static_cast<uint16_t>(s.sourceXInc));
    setReg(kBlitSourceYInc, static_cast<uint16_t>(s.sourceYInc));
    setReg(kBlitDestXInc, static_cast<uint16_t>(s.destXInc));
    setReg(kBlitDestYInc, static_cast<uint16_t>(s.destYInc));
    setReg(kBlitXCount, s.xCount);
    setReg(kBlitYCount, s.yCount);
    setReg(kBlitEndMask1, s.mask1);
    setReg(kBlitEndMask2, s.mask2);
    setReg(kBlitEndMask3, s.mask3);
    g_blitterRegs[kBlitHop] = s.hop;
    g_blitterRegs[kBlitOp] = s.op;
    g_blitterRegs[kBlitSkew] = s.skew;
    g_blitterRegs[kBlitControl] = s.control;
    int32_t idle = g_cpuCyclesLeft;
    blitterExecute();  // BUSY clear: nothing happens
    EXPECT_EQ(g_cpuCyclesLeft, idle);
    g_blitterRegs[kBlitControl] = static_cast<uint8_t>(s.control | kBlitControlBusy);
    int32_t before = g_cpuCyclesLeft;
    blitterExecute();
    // After every blit: BUSY clear, the halftone line number stepped once per line (down when
    // the destination Y increment is negative), the other control bits kept; Y count 0.
    const int lineStep = s.destYInc < 0 ? -1 : 1;
    const int line = ((s.control & 15) + lineStep * s.yCount) & 15;
    EXPECT_EQ(g_blitterRegs[kBlitControl], (s.control & 0xF0) | line);
    EXPECT_EQ(reg(kBlitYCount), 0u);
    return before - g_cpuCyclesLeft;
  }

  std::vector<uint8_t> m_block;
};

constexpr uint32_t kSource = 0x10000;
constexpr uint32_t kDest = 0x20000;

// One word, s = 0x3333 and d = 0x5555: the result of operation n is n in every nibble, since
// the bit pairs (s, d) = (1,1), (1,0), (0,1), (0,0) of each nibble pick bits 0, 1, 2, 3 of n.
TEST_F(BlitterTest, EveryOperationOnOneWord) {
  const uint32_t readsDestination[16] = {0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0};
  for (uint8_t op = 0; op < 16; ++op) {
    putWord(kSource, 0x3333);
    putWord(kDest, 0x5555);
    int32_t cycles = blit({kSource, kDest, 2, 2, 2, 2, 1, 1, /*hop*/ 2, op, 0, 0});
    EXPECT_EQ(word(kDest), 0x1111 * op) << "op " << int(op);
    EXPECT_EQ(cycles, static_cast<int32_t>(8 + 4 + 4 + 4 * readsDestination[op])) << "op " << int(op);
    g_cpuCyclesLeft = 100000;
  }
}

struct HopCase {
  uint8_t hop;
  uint16_t expected;
  int32_t cycles;
};

// Halftone word for line 3 is 0x0FF0 (line 0 holds something else); source 0xCCCC; OP 3 (s).
TEST_F(BlitterTest, EveryHalftoneOperation) {
  const HopCase cases[] = {{0, 0xFFFF, 12}, {1, 0x0FF0, 12}, {2, 0xCCCC, 16}, {3, 0x0CC0, 16}};
  setReg(kBlitHalftoneRam + 0, 0x1234);
  setReg(kBlitHalftoneRam + 6, 0x0FF0);
  for (const HopCase& c : cases) {
    putWord(kSource, 0xCCCC);
    putWord(kDest, 0xAAAA);
    EXPECT_EQ(blit({kSource, kDest, 2, 2, 2, 2, 1, 1, c.hop, 3, /*line*/ 0x03, 0}), c.cycles);
    EXPECT_EQ(word(kDest), c.expected) << "hop " << int(c.hop);
    // The source address moves only when the source is read.
    EXPECT_EQ(regLong(kBlitSourceAddress), c.hop >= 2 ? kSource + 2 : kSource);
    g_cpuCyclesLeft = 100000;
  }
}

struct MaskCase {
  uint16_t xCount;
  std::vector<uint16_t> expected;  // fill with 0xFFFF over 0x1234 words
};

// mask 1 for the first word, mask 3 for the last, mask 2 between; a one-word line uses mask 1.
TEST_F(BlitterTest, EndMasks) {
  const MaskCase cases[] = {
      {1, {0xFF34, 0x1234}},
      {2, {0xFF34, 0x123F, 0x1234}},
      {3, {0xFF34, 0x1FF4, 0x123F, 0x1234}},
      {4, {0xFF34, 0x1FF4, 0x1FF4, 0x123F, 0x1234}},
  };
  for (const MaskCase& c : cases) {
    putWords(kDest, std::vector<uint16_t>(8, 0x1234));
    Setup s{kSource, kDest, 2, 2, 2, 2, c.xCount, 1, 0, 15, 0, 0};
    s.mask1 = 0xFF00;
    s.mask2 = 0x0FF0;
    s.mask3 = 0x000F;
    EXPECT_EQ(blit(s), static_cast<int32_t>(8 + 4 * c.xCount));
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(word(kDest + 2 * static_cast<uint32_t>(i)), c.expected[i]) << c.xCount << " words, word " << i;
    }
    g_cpuCyclesLeft = 100000;
  }
}

// 10 x 10 fill: 8 + 100 x 4 cycles; the destination ends after the last Y increment.
TEST_F(BlitterTest, FillCostsFourCyclesPerWord) {
  putWords(kDest, std::vector<uint16_t>(101, 0x0000));
  EXPECT_EQ(blit({kSource, kDest, 2, 2, 2, 2, 10, 10, 0, 15, 0, 0}), 408);
  for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(word(kDest + 2 * i), 0xFFFF) << i;
  EXPECT_EQ(word(kDest + 200), 0x0000);
  EXPECT_EQ(regLong(kBlitDestAddress), kDest + 200);
  EXPECT_EQ(regLong(kBlitSourceAddress), kSource);
}

// 20 x 200 copy: 8 + 4000 x 8 cycles.
TEST_F(BlitterTest, CopyCostsEightCyclesPerWord) {
  std::vector<uint16_t> source(4000);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint16_t>(i * 0x9E37 + 1);
  putWords(kSource, source);
  EXPECT_EQ(blit({kSource, kDest + 0x10000, 2, 2, 2, 2, 20, 200, 2, 3, 0, 0}), 32008);
  for (uint32_t i = 0; i < 4000; ++i) ASSERT_EQ(word(kDest + 0x10000 + 2 * i), source[i]) << i;
  EXPECT_EQ(regLong(kBlitSourceAddress), kSource + 8000);
  EXPECT_EQ(regLong(kBlitDestAddress), kDest + 0x10000 + 8000);
}

// OP 5 keeps every word and does not read the destination for the charge.
TEST_F(BlitterTest, DestinationOperationRewritesWordsUnchanged) {
  putWords(kDest, {0x1111, 0x2222, 0x3333, 0x4444});
  EXPECT_EQ(blit({kSource, kDest, 2, 2, 2, 2, 2, 2, 1, 5, 0, 0}), 8 + 4 * 4);
  EXPECT_EQ(word(kDest), 0x1111);
  EXPECT_EQ(word(kDest + 6), 0x4444);
}

// Source walking backwards, destination in lines of 0x100 bytes; the X increment is not
// applied after the last word of a line, only the Y increment. Walking backwards, each word
// read enters the high half of the source buffer and the source word is its low half, so
// without FXSR every word written is the one read before (the first one the empty buffer).
TEST_F(BlitterTest, NegativeAndLineIncrements) {
  putWords(kSource, {0x0A00, 0x0A01, 0x0A02, 0x0A03, 0x0A04, 0x0A05, 0x0A06, 0x0A07, 0x0A08});
  EXPECT_EQ(blit({kSource + 0x10, kDest, -2, -2, 2, 0xFC, 3, 2, 2, 3, 0, 0}), 8 + 6 * 8);
  EXPECT_EQ(word(kDest + 0), 0x0000);
  EXPECT_EQ(word(kDest + 2), 0x0A08);
  EXPECT_EQ(word(kDest + 4), 0x0A07);
  EXPECT_EQ(word(kDest + 0x100), 0x0A06);
  EXPECT_EQ(word(kDest + 0x102), 0x0A05);
  EXPECT_EQ(word(kDest + 0x104), 0x0A04);
  EXPECT_EQ(regLong(kBlitSourceAddress), kSource + 4);
  EXPECT_EQ(regLong(kBlitDestAddress), kDest + 0x200);
}

// Bit 0 of the increments and of the start addresses is ignored.
TEST_F(BlitterTest, OddIncrementsAndAddressesAreMadeEven) {
  putWords(kSource, {0x1111, 0x2222});
  EXPECT_EQ(blit({kSource + 1, kDest + 1, 3, 1, 3, 1, 2, 1, 2, 3, 0, 0}), 8 + 2 * 8);
  EXPECT_EQ(word(kDest), 0x1111);
  EXPECT_EQ(word(kDest + 2), 0x2222);
  EXPECT_EQ(regLong(kBlitDestAddress), kDest + 2);
}

// FXSR: one extra source read at the start of each line (skew 0, so it only primes the buffer).
TEST_F(BlitterTest, FxsrSkipsOneSourceWordPerLine) {
  putWords(kSource, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6});
  EXPECT_EQ(blit({kSource, kDest, 2, 2, 2, 2, 2, 2, 2, 3, 0, kBlitSkewFxsr}), 8 + 4 * 8 + 2 * 4);
  EXPECT_EQ(word(kDest + 0), 0xA1);
  EXPECT_EQ(word(kDest + 2), 0xA2);
  EXPECT_EQ(word(kDest + 4), 0xA4);
  EXPECT_EQ(word(kDest + 6), 0xA5);
  EXPECT_EQ(regLong(kBlitSourceAddress), kSource + 12);
  // Without a source the FXSR step does not move it.
  g_cpuCyclesLeft = 100000;
  blit({kSource, kDest, 2, 2, 2, 2, 2, 2, 1, 3, 0, kBlitSkewFxsr});
  EXPECT_EQ(regLong(kBlitSourceAddress), kSource);
}

// A destination in the ROM range is read for the merge and charged, never written.
TEST_F(BlitterTest, RomDestinationIsReadButNotWritten) {
  const uint32_t rom = kRomDefaultStart + 0x100;
  putWords(rom, {0x5A5A, 0x1234});
  setReg(kBlitHalftoneRam, 0xFFFF);
  EXPECT_EQ(blit({kSource, rom, 2, 2, 2, 2, 2, 1, 1, 6, 0, 0}), 8 + 2 * 8);
  EXPECT_EQ(word(rom), 0x5A5A);
  EXPECT_EQ(word(rom + 2), 0x1234);
  EXPECT_EQ(regLong(kBlitDestAddress), rom + 4);
  // A ROM moved by a TOS image moves the range: 0xFC0000 is no longer protected ROM, and the
  // new base is.
  g_romStart = 0xE00000;
  putWord(0xE00000, 0x7777);
  g_cpuCyclesLeft = 100000;
  blit({kSource, 0xE00000, 2, 2, 2, 2, 1, 1, 0, 15, 0, 0});
  EXPECT_EQ(word(0xE00000), 0x7777);
}

// Y count 0: no lines, 8 cycles, the addresses are left as they are.
TEST_F(BlitterTest, ZeroYCount) {
  putWord(kDest, 0x1234);
  EXPECT_EQ(blit({kSource, kDest, 2, 2, 2, 2, 5, 0, 0, 15, 0x45, 0}), 8);
  EXPECT_EQ(word(kDest), 0x1234);
  EXPECT_EQ(regLong(kBlitDestAddress), kDest);
  EXPECT_EQ(g_blitterRegs[kBlitControl], 0x45);
}

// X count 0: no words, but the FXSR read (the only read of a line, so followed by the Y
// increment alone) and the Y increments still move the addresses.
TEST_F(BlitterTest, ZeroXCount) {
  putWord(kDest, 0x1234);
  EXPECT_EQ(blit({kSource, kDest, 2, 0x10, 2, 0x20, 0, 3, 2, 3, 0, kBlitSkewFxsr}), 8 + 3 * 4);
  EXPECT_EQ(word(kDest), 0x1234);
  EXPECT_EQ(regLong(kBlitSourceAddress), kSource + 3 * 0x10);
  EXPECT_EQ(regLong(kBlitDestAddress), kDest + 3 * 0x20);
}

// A register image restored with BUSY set blits at the next write to any byte of the page.
TEST_F(BlitterTest, BusyImageBlitsAtTheNextWrite) {
  setRegLong(kBlitDestAddress, kDest);
  setReg(kBlitDestXInc, 2);
  setReg(kBlitXCount, 1);
  setReg(kBlitYCount, 1);
  setReg(kBlitEndMask1, 0xFFFF);
  g_blitterRegs[kBlitOp] = 15;
  g_blitterRegs[kBlitControl] = kBlitControlBusy;
  g_blitterRegs[0x10] = 0x55;  // the write to the page
  blitterExecute();
  EXPECT_EQ(word(kDest), 0xFFFF);
  EXPECT_EQ(g_blitterRegs[kBlitControl], 1);  // BUSY clear, halftone line stepped once
  EXPECT_EQ(g_cpuCyclesLeft, 100000 - 12);
}

TEST_F(BlitterTest, ResetClearsTheWholePage) {
  std::memset(g_blitterRegs, 0xA5, sizeof(g_blitterRegs));
  blitterReset();
  for (uint8_t b : g_blitterRegs) ASSERT_EQ(b, 0);
}

// Addresses are 24 bits: the upper byte of the address registers is ignored, the stepped
// addresses wrap within 24 bits, and only RAM is ever written. Reads outside RAM, ROM and the
// cartridge answer all ones; the cartridge is read but not written. The ROM sits at 0xE00000
// as with the STE's TOS, so that the top of the address space is outside the 256 KB ROM range.
TEST_F(BlitterTest, AddressesStayInsideEmulatedMemory) {
  g_romStart = 0xE00000;
  putWord(kSource, 0x4321);
  EXPECT_EQ(blit({0xFF000000 | kSource, 0x12000000 | kDest, 2, 2, 2, 2, 1, 1, 2, 3, 0, 0}), 16);
  EXPECT_EQ(word(kDest), 0x4321);
  EXPECT_EQ(regLong(kBlitSourceAddress), kSource + 2);
  EXPECT_EQ(regLong(kBlitDestAddress), kDest + 2);

  // Destination from the top of the address space across the wrap to RAM address 0; the source
  // steps downward from 2 across 0 into the I/O area, which reads as all ones.
  putWords(0, {0x0000, 0xBEEF});
  g_cpuCyclesLeft = 100000;
  blit({0x000002, 0xFFFFFC, -2, -2, 2, 2, 3, 1, 2, 3, 0, 0});
  // Walking backwards the word written is the one read before: the third word written, at
  // address 0, is the second read (address 0); the third read, at 0xFFFFFE, only fills the buffer.
  EXPECT_EQ(word(0x000000), 0x0000);
  EXPECT_EQ(regLong(kBlitSourceAddress), 0xFFFFFCu);
  EXPECT_EQ(regLong(kBlitDestAddress), 0x000002u);

  // Copies from the cartridge, the I/O area and unmapped space into RAM, and a fill over them.
  putWord(kCartridgeStart + 0x20, 0xCA57);
  const uint32_t sources[3] = {kCartridgeStart + 0x20, 0xFF8240, 0x500000};
  const uint16_t expected[3] = {0xCA57, 0xFFFF, 0xFFFF};
  for (int i = 0; i < 3; ++i) {
    g_cpuCyclesLeft = 100000;
    blit({sources[i], kDest, 2, 2, 2, 2, 1, 1, 2, 3, 0, 0});
    EXPECT_EQ(word(kDest), expected[i]) << i;
    g_cpuCyclesLeft = 100000;
    EXPECT_EQ(blit({kSource, sources[i], 2, 2, 2, 2, 1, 1, 0, 0, 0, 0}), 12);
  }
  uint16_t cartridge;
  std::memcpy(&cartridge, g_cartridgeBase + 0x20, 2);
  EXPECT_EQ(cartridge, 0xCA57);
}

// The cost of a blit can exceed 32 bits' worth of cycles; it is counted in 64 bits and the
// budget is lowered at most to a bound (about two minutes of CPU time below zero), never
// wrapping into a gain of cycles.
TEST_F(BlitterTest, HugeBlitChargeDoesNotWrap) {
  // 65535 x 2732 words at 12 cycles each: more than 2^31 cycles.
  const int32_t startBudget = 1000;
  g_cpuCyclesLeft = startBudget;
  setRegLong(kBlitSourceAddress, kSource);
  setRegLong(kBlitDestAddress, kDest);
  setReg(kBlitXCount, 65535);
  setReg(kBlitYCount, 2732);
  g_blitterRegs[kBlitHop] = 2;
  g_blitterRegs[kBlitOp] = 6;
  g_blitterRegs[kBlitControl] = kBlitControlBusy;
  blitterExecute();
  EXPECT_LT(g_cpuCyclesLeft, startBudget - (1 << 29));
  EXPECT_LT(g_cpuCyclesLeft, 0);
  EXPECT_EQ(g_blitterRegs[kBlitControl], 2732 % 16);  // the halftone line stepped per line
  // At the bound, a further blit neither gives cycles back nor goes past it.
  int32_t after = g_cpuCyclesLeft;
  EXPECT_EQ(blit({kSource, kDest, 2, 2, 2, 2, 1, 1, 0, 15, 0, 0}), 0);
  EXPECT_EQ(g_cpuCyclesLeft, after);
}

// A small model of the source path, written pixel by pixel: the last two words read form a
// 32-pixel row (the earlier read on the left when walking forwards, on the right when walking
// backwards), and the source word is the 16 pixels starting 16 - skew pixels into that row.
// The reads of a line are FXSR's extra one plus one per word but the last when NFSR is set,
// X increments between them and the Y increment after the last; for NFSR's last word the
// word read last moves over and stays in both halves.
struct ShiftCase {
  uint16_t xCount, yCount;
  uint8_t skew;  // FXSR, NFSR and the skew count
  int16_t sourceXInc, sourceYInc, destYInc;
  uint8_t hop;
  uint8_t control;  // SMUDGE and the halftone line number
};

struct ShiftModel {
  std::vector<uint16_t> words;  // destination words, line after line
  uint32_t sourceAddress;
  uint32_t reads;
  uint8_t line;
};

uint16_t modelMemoryWord(uint32_t address) { return static_cast<uint16_t>(address * 0x9E37u ^ 0x5A3Cu); }

ShiftModel modelShiftBlit(const ShiftCase& c, uint32_t source, const uint16_t halftone[16]) {
  ShiftModel m{{}, source, 0, static_cast<uint8_t>(c.control & 15)};
  const bool fxsr = (c.skew & 0x80) != 0;
  const bool nfsr = (c.skew & 0x40) != 0;
  const int shift = c.skew & 15;
  uint16_t older = 0, newer = 0;  // the last two words read
  for (int y = 0; y < c.yCount; ++y) {
    bool first = true;
    auto read = [&] {
      if (!first) m.sourceAddress += static_cast<uint32_t>(static_cast<int32_t>(c.sourceXInc));
      first = false;
      older = newer;
      newer = modelMemoryWord(m.sourceAddress);
      ++m.reads;
    };
    if (fxsr) read();
    for (int w = 1; w <= c.xCount; ++w) {
      if (!(nfsr && w == c.xCount)) {
        read();
      } else {
        older = newer;  // NFSR: the last word read moves over, nothing new comes in
      }
      const uint16_t left = c.sourceXInc >= 0 ? older : newer;
      const uint16_t right = c.sourceXInc >= 0 ? newer : older;
      uint16_t sourceWord = 0;
      for (int k = 0; k < 16; ++k) {
        const int pixel = 16 - shift + k;  // 0 = leftmost pixel of the row
        const uint16_t half = pixel < 16 ? left : right;
        const int bit = 15 - (pixel & 15);
        if ((half >> bit) & 1) sourceWord = static_cast<uint16_t>(sourceWord | (0x8000 >> k));
      }
      const int halftoneLine = (c.control & 0x20) ? (sourceWord & 15) : m.line;
      m.words.push_back(c.hop == 2 ? sourceWord : static_cast<uint16_t>(sourceWord & halftone[halftoneLine]));
    }
    m.sourceAddress += static_cast<uint32_t>(static_cast<int32_t>(c.sourceYInc));
    m.line = static_cast<uint8_t>((m.line + (c.destYInc < 0 ? 15 : 1)) & 15);
  }
  return m;
}

TEST_F(BlitterTest, SkewFxsrNfsrAndHalftoneLines) {
  const ShiftCase cases[] = {
      // Every skew count, forwards, FXSR and NFSR in all four combinations.
      {3, 2, 0x00, 2, 2, 0x100, 2, 0x00},  {3, 2, 0x01, 2, 2, 0x100, 2, 0x00},
      {3, 2, 0x82, 2, 2, 0x100, 2, 0x00},  {3, 2, 0x43, 2, 2, 0x100, 2, 0x00},
      {3, 2, 0xC4, 2, 2, 0x100, 2, 0x00},  {4, 3, 0x85, 2, 8, 0x100, 2, 0x00},
      {4, 3, 0x06, 2, 8, 0x100, 2, 0x00},  {4, 3, 0xC7, 2, 8, 0x100, 2, 0x00},
      {2, 2, 0x48, 2, 2, 0x100, 2, 0x00},  {2, 2, 0x89, 2, 2, 0x100, 2, 0x00},
      {5, 2, 0x0A, 2, 2, 0x100, 2, 0x00},  {5, 2, 0xCB, 2, 2, 0x100, 2, 0x00},
      {1, 3, 0x8C, 2, 4, 0x100, 2, 0x00},  {1, 3, 0x4D, 2, 4, 0x100, 2, 0x00},
      {3, 2, 0x8E, 2, 2, 0x100, 2, 0x00},  {3, 2, 0xCF, 2, 2, 0x100, 2, 0x00},
      // Backwards through the source, with and without FXSR and NFSR.
      {3, 2, 0x03, -2, -2, 0x100, 2, 0x00}, {3, 2, 0x87, -2, -2, 0x100, 2, 0x00},
      {3, 2, 0x4B, -2, -2, 0x100, 2, 0x00}, {4, 2, 0xCF, -2, 0x20, 0x100, 2, 0x00},
      {1, 2, 0x81, -4, -2, 0x100, 2, 0x00},
      // Halftone lines stepping up, down (negative destination Y increment) and wrapping.
      {2, 5, 0x84, 2, 2, 0x100, 3, 0x0E}, {2, 5, 0x84, 2, 2, -0x100, 3, 0x02},
      {1, 18, 0x00, 2, 0, 0x100, 3, 0x07},
      // SMUDGE: the halftone line is the low 4 bits of each shifted source word.
      {3, 3, 0x85, 2, 2, 0x100, 3, 0x25}, {3, 3, 0x4A, -2, -2, -0x100, 3, 0x29},
  };
  uint16_t halftone[16];
  for (int n = 0; n < 16; ++n) {
    halftone[n] = static_cast<uint16_t>(0x1111u * static_cast<unsigned>(n) ^ 0x8421u);
    setReg(kBlitHalftoneRam + 2 * static_cast<uint32_t>(n), halftone[n]);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const ShiftCase& c = cases[i];
    const uint32_t source = kSource + 0x800;
    const uint32_t dest = c.destYInc < 0 ? kDest + 0x2000 : kDest;
    for (uint32_t a = kSource; a < kSource + 0x1000; a += 2) putWord(a, modelMemoryWord(a));
    const ShiftModel m = modelShiftBlit(c, source, halftone);
    g_cpuCyclesLeft = 100000;
    const int32_t cycles =
        blit({source, dest, c.sourceXInc, c.sourceYInc, 2, c.destYInc, c.xCount, c.yCount, c.hop, 3, c.control, c.skew});
    // Per word the write; per source read 4 more.
    EXPECT_EQ(cycles, static_cast<int32_t>(8 + 4 * c.xCount * c.yCount + 4 * m.reads)) << "case " << i;
    EXPECT_EQ(regLong(kBlitSourceAddress), m.sourceAddress) << "case " << i;
    EXPECT_EQ(g_blitterRegs[kBlitControl] & 15, m.line) << "case " << i;
    for (uint32_t y = 0; y < c.yCount; ++y) {
      for (uint32_t w = 0; w < c.xCount; ++w) {
        // The destination Y increment follows the last word of a line, after X - 1 steps of 2.
        const int32_t lineStart = (2 * (c.xCount - 1) + c.destYInc) * static_cast<int32_t>(y);
        const uint32_t address = dest + static_cast<uint32_t>(lineStart) + 2 * w;
        EXPECT_EQ(word(address), m.words[y * c.xCount + w]) << "case " << i << " line " << y << " word " << w;
      }
    }
  }
}

}  // namespace
