// The STE Blitter. Each destination word is combined from a source operand (all ones, the
// halftone word, the shifted source word, or both ANDed) and the old destination word by one of
// sixteen logic operations, then merged through the line's end mask. The blit runs to the end
// inside one register write; its cycles are charged to the CPU as time the Blitter held the bus.
//
// Source words pass through a 32-bit buffer, as in Atari's Blitter manual: each read shifts the
// buffer by 16 bits (towards the high word when the source X increment is positive, towards the
// low word with the new word on top when it is negative), and the source word is the low 16 bits
// of the buffer shifted right by the skew count. FXSR reads one extra word at the start of each
// line to prime the buffer; NFSR leaves out the read for the last word of a line, whose bits
// all come from the word read before (the buffer still shifts, nothing new enters). The source
// address steps by the X increment between the reads of a line and by the Y increment after the
// last one. The halftone line number steps by one at the end of every line (down when the
// destination Y increment is negative) and is kept in the control register; with SMUDGE the
// halftone line of each word is the low 4 bits of its source word instead.
//
// Not modelled: the shared-bus and HOG modes, and the end-of-blit interrupt.
#include "machine/blitter.h"

#include <cstring>

#include "cpu/cpu.h"
#include "machine/machine.h"

uint8_t g_blitterRegs[256];

namespace {

// The Blitter drives a 24-bit address bus and word accesses.
constexpr uint32_t kAddressMask = 0xFFFFFE;

// A blit may take far longer than a frame (up to 8 + 65535 x 65535 x 12 cycles); the budget is
// lowered at most to 2^30 cycles (about two minutes of CPU time) below zero, so the slice budget
// and the frame's cycle counter stay inside 32 bits.
constexpr int64_t kMinCyclesLeft = -(int64_t{1} << 30);

// Extra cycles per word of the operations that read the destination.
constexpr uint32_t kOpReadsDestinationCycles[16] = {0, 4, 4, 0, 4, 0, 4, 4, 4, 4, 4, 4, 0, 4, 4, 0};

uint32_t regWord(uint32_t offset) {
  return (static_cast<uint32_t>(g_blitterRegs[offset]) << 8) | g_blitterRegs[offset + 1];
}

uint32_t regLong(uint32_t offset) { return (regWord(offset) << 16) | regWord(offset + 2); }

void setRegWord(uint32_t offset, uint32_t value) {
  g_blitterRegs[offset] = static_cast<uint8_t>(value >> 8);
  g_blitterRegs[offset + 1] = static_cast<uint8_t>(value);
}

void setRegLong(uint32_t offset, uint32_t value) {
  setRegWord(offset, value >> 16);
  setRegWord(offset + 2, value & 0xFFFF);
}

// Signed increment register with bit 0 cleared.
uint32_t regIncrement(uint32_t offset) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(regWord(offset) & 0xFFFE)));
}

// The memory a blit reaches, taken once per blit: RAM is read and written, the ROM range and the
// cartridge are only read, every other address (the I/O area, unmapped space) reads as all ones
// and is never written.
struct BlitMemory {
  uint8_t* ram;
  const uint8_t* rom;
  const uint8_t* cartridge;
  uint32_t romStart;

  bool inRomRange(uint32_t address) const { return address - romStart < kRomAreaSize; }

  uint16_t read(uint32_t address) const {
    const uint8_t* host;
    if (address < kRamAreaSize) {
      host = ram + address;
    } else if (inRomRange(address)) {
      host = rom + (address - romStart);
    } else if (address - kCartridgeStart < kCartridgeAreaSize) {
      host = cartridge + (address - kCartridgeStart);
    } else {
      return 0xFFFF;
    }
    uint16_t word;
    std::memcpy(&word, host, sizeof(word));
    return word;
  }

  void write(uint32_t address, uint16_t word) const {
    if (address < kRamAreaSize && !inRomRange(address)) {
      std::memcpy(ram + address, &word, sizeof(word));
    }
  }
};

uint16_t combine(uint32_t op, uint16_t s, uint16_t d) {
  switch (op) {
    case 0: return 0;
    case 1: return s & d;
    case 2: return s & ~d;
    case 3: return s;
    case 4: return ~s & d;
    case 5: return d;
    case 6: return s ^ d;
    case 7: return s | d;
    case 8: return ~s & ~d;
    case 9: return ~s ^ d;
    case 10: return ~d;
    case 11: return s | ~d;
    case 12: return ~s;
    case 13: return ~s | d;
    case 14: return ~s | ~d;
    default: return 0xFFFF;
  }
}

// The 32-bit source buffer and the source address it reads from.
struct BlitSource {
  const BlitMemory& memory;
  uint32_t address;
  uint32_t xInc;
  uint32_t yInc;
  uint32_t skew;
  uint32_t buffer = 0;
  uint64_t reads = 0;
  bool lineStarted = false;

  // One read: the X increment comes before every read of a line but the first, so the last
  // read of a line is followed only by the Y increment of endLine.
  void read() {
    if (lineStarted) address = (address + xInc) & kAddressMask;
    lineStarted = true;
    const uint32_t word = memory.read(address);
    if (static_cast<int32_t>(xInc) < 0) {
      buffer = (buffer >> 16) | (word << 16);
    } else {
      buffer = (buffer << 16) | word;
    }
    ++reads;
  }
  // NFSR's last word: the buffer still shifts by 16 bits but nothing is read, so the half that
  // would take the new word keeps the word it held.
  void shiftWithoutRead() {
    if (static_cast<int32_t>(xInc) < 0) {
      buffer = (buffer & 0xFFFF0000u) | (buffer >> 16);
    } else {
      buffer = (buffer << 16) | (buffer & 0xFFFFu);
    }
  }
  void endLine() {
    address = (address + yInc) & kAddressMask;
    lineStarted = false;
  }
  uint16_t word() const { return static_cast<uint16_t>(buffer >> skew); }
};

}  // namespace

void blitterReset() { std::memset(g_blitterRegs, 0, sizeof(g_blitterRegs)); }

void blitterExecute() {
  if ((g_blitterRegs[kBlitControl] & kBlitControlBusy) == 0) {
    return;
  }
  uint64_t cost = 8;
  uint32_t lines = regWord(kBlitYCount);
  uint32_t line = g_blitterRegs[kBlitControl] & kBlitControlLine;
  if (lines > 0) {
    const uint32_t destXInc = regIncrement(kBlitDestXInc);
    const uint32_t destYInc = regIncrement(kBlitDestYInc);
    uint32_t dest = regLong(kBlitDestAddress) & kAddressMask;
    const uint32_t op = g_blitterRegs[kBlitOp] & 15;
    const uint32_t hop = g_blitterRegs[kBlitHop] & 3;
    const uint8_t skew = g_blitterRegs[kBlitSkew];
    const bool fxsr = (skew & kBlitSkewFxsr) != 0;
    const bool nfsr = (skew & kBlitSkewNfsr) != 0;
    const bool smudge = (g_blitterRegs[kBlitControl] & kBlitControlSmudge) != 0;
    const bool sourceUsed = hop >= 2;
    const uint32_t lineStep = static_cast<int32_t>(destYInc) < 0 ? 15 : 1;
    const uint16_t masks[3] = {static_cast<uint16_t>(regWord(kBlitEndMask1)),
                               static_cast<uint16_t>(regWord(kBlitEndMask2)),
                               static_cast<uint16_t>(regWord(kBlitEndMask3))};
    const uint64_t wordCost = 4 + kOpReadsDestinationCycles[op];
    const BlitMemory memory{g_ramBase, g_romBase, g_cartridgeBase, g_romStart};
    BlitSource source{memory, regLong(kBlitSourceAddress) & kAddressMask, regIncrement(kBlitSourceXInc),
                      regIncrement(kBlitSourceYInc), static_cast<uint32_t>(skew & kBlitSkewCount)};

    for (; lines > 0; --lines) {
      const uint32_t words = regWord(kBlitXCount);
      if (fxsr && sourceUsed) source.read();
      for (uint32_t w = 1; w <= words; ++w) {
        const uint16_t mask = w == 1 ? masks[0] : w < words ? masks[1] : masks[2];
        const uint16_t d = memory.read(dest);
        if (sourceUsed) {
          if (nfsr && w == words) {
            source.shiftWithoutRead();
          } else {
            source.read();
          }
        }
        const uint16_t sourceWord = source.word();
        const uint32_t halftoneLine = smudge ? sourceWord & 15u : line;
        const uint16_t halftone = static_cast<uint16_t>(regWord(kBlitHalftoneRam + 2 * halftoneLine));
        uint16_t s;
        switch (hop) {
          case 0: s = 0xFFFF; break;
          case 1: s = halftone; break;
          case 2: s = sourceWord; break;
          default: s = static_cast<uint16_t>(sourceWord & halftone); break;
        }
        const uint16_t r = combine(op, s, d);
        memory.write(dest, static_cast<uint16_t>((r & mask) | (d & ~mask)));
        if (w < words) dest = (dest + destXInc) & kAddressMask;
      }
      cost += wordCost * words;
      if (sourceUsed) source.endLine();
      dest = (dest + destYInc) & kAddressMask;
      line = (line + lineStep) & kBlitControlLine;
    }
    // Every source read is a bus access of 4 cycles.
    cost += 4 * source.reads;
    setRegLong(kBlitSourceAddress, source.address);
    setRegLong(kBlitDestAddress, dest);
  }
  g_blitterRegs[kBlitControl] =
      static_cast<uint8_t>((g_blitterRegs[kBlitControl] & ~kBlitControlLine) | line);
  setRegWord(kBlitYCount, 0);
  g_blitterRegs[kBlitControl] &= static_cast<uint8_t>(~kBlitControlBusy);

  // The cost is at most 8 + 65535 x 65535 x 12 cycles, so it is counted in 64 bits.
  const int64_t before = g_cpuCyclesLeft;
  int64_t cyclesLeft = before - static_cast<int64_t>(cost);
  if (cyclesLeft < kMinCyclesLeft) cyclesLeft = before < kMinCyclesLeft ? before : kMinCyclesLeft;
  g_cpuCyclesLeft = static_cast<int32_t>(cyclesLeft);
}
