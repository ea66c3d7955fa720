// A whole assembled 68000 program (program_full.s) run from the reset vector until it stops: every
// result it leaves in memory is compared with the same computation done here on the program's own
// input tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/cpu/test_support.h"

namespace {

using cputest::Bus;

// Addresses shared with program_full.s.
constexpr uint32_t kImage = 0x1000;
// Offsets passed to result() and resultWord() count from here, while the tables below are the
// inputs the expected values are computed from.
constexpr uint32_t kResults = 0x2000;
constexpr uint32_t kTables = 0x1800;
// These 0x40 bytes are read in three ways: as 32 words, as 64 bytes and as 16 longs.
constexpr uint32_t kWords = kTables + 0x00;
constexpr uint32_t kDividends = kTables + 0x40;
constexpr uint32_t kMul = kTables + 0x80;
constexpr uint32_t kStringA = kTables + 0xC0;
constexpr uint32_t kStringB = kTables + 0xD0;
constexpr uint32_t kValue64 = kTables + 0xE8;

// Puts one decimal digit in each nibble, lowest first, so 1234 becomes 0x1234. Eight digits fill
// the long, and anything above them is dropped.
uint32_t toBcd(uint32_t value) {
  uint32_t bcd = 0;
  for (int digit = 0; digit < 8; ++digit) {
    bcd |= (value % 10) << (4 * digit);
    value /= 10;
  }
  return bcd;
}

// Works bit by bit from the top, starting at 0xFFFF, which is also the result for no bytes. The
// casts cut the int that the shift yields back to 16 bits.
uint16_t crc16(const std::vector<uint8_t>& bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t byte : bytes) {
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// GoogleTest builds a new fixture for each test, so every test runs the whole program again and
// then only reads what it left in memory and in g_cpu.
class WholeProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // The image starts with the program's vector table, which the program copies to address 0.
    ASSERT_TRUE(bus.loadImage(cputest::fixturePath("cpu_fixture_program_full"), kImage));
    // The first two longs of a 68000 vector table are the initial stack pointer and PC. They are
    // read from the image because address 0 has no copy until the program runs.
    ASSERT_EQ(bus.reset(lng(kImage), lng(kImage + 4)), kCpuResetDone);
    // Run in scheduler-sized slices until the program stops.
    for (int slice = 0; slice < 20000 && !(g_cpu.irq[0] & 1); ++slice) ASSERT_EQ(cpuExecute(512), kCpuResultNormal);
    // The loop also ends when its slices run out, so this tells a finished program from a hung
    // one. A fatal failure here keeps the test body from running.
    ASSERT_TRUE(g_cpu.irq[0] & 1) << "the program did not reach its STOP";
  }
  // Widening to 32 bits keeps the callers' shifts and products unsigned. Two uint16_t factors
  // would be promoted to int, and 0xFFFF * 0xFFFF overflows that.
  uint32_t word(uint32_t address) const { return bus.peekWord(address); }
  uint32_t lng(uint32_t address) const { return bus.peekLong(address); }
  uint32_t result(uint32_t offset) const { return bus.peekLong(kResults + offset); }
  uint32_t resultWord(uint32_t offset) const { return bus.peekWord(kResults + offset); }

  Bus bus;
};

TEST_F(WholeProgram, ReachesItsEndInSupervisorModeWithoutStrayExceptions) {
  EXPECT_EQ(result(0x3C), 0x600DC0DEu);
  EXPECT_EQ(resultWord(0x38), 0u);
  EXPECT_EQ(g_cpu.SR, 0x2700);
  EXPECT_EQ(g_cpu.a[7], 0x8000u);
  EXPECT_EQ(g_cpu.ASP, 0x7000u);
}

TEST_F(WholeProgram, ChecksumsAndCrc) {
  uint32_t checksum = 0;
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < 32; ++i) {
    // Rotates left by one within 16 bits before each add, so 0x8001 becomes 0x0003 and the order
    // of the words matters.
    checksum = ((checksum << 1) | (checksum >> 15)) & 0xFFFF;
    checksum = (checksum + word(kWords + 2 * i)) & 0xFFFF;
  }
  for (uint32_t i = 0; i < 64; ++i) bytes.push_back(static_cast<uint8_t>(bus.peekByte(kWords + i)));
  // The sum needs 64 bits because the program stores the carries out of the low long as a separate
  // high long.
  uint64_t sum = 0;
  for (uint32_t i = 0; i < 16; ++i) sum += lng(kWords + 4 * i);
  EXPECT_EQ(result(0x00), checksum);
  EXPECT_EQ(result(0x04), static_cast<uint32_t>(sum >> 32));
  EXPECT_EQ(result(0x08), static_cast<uint32_t>(sum));
  EXPECT_EQ(resultWord(0x0C), crc16(bytes));
}

TEST_F(WholeProgram, DecimalCounters) {
  EXPECT_EQ(result(0x10), toBcd(1234));
  EXPECT_EQ(result(0x14), toBcd(9999 - 50 * 137));
  // Subtracting 1234 from zero in eight decimal digits wraps to 99998766.
  EXPECT_EQ(result(0x18), toBcd(100000000 - 1234));
}

TEST_F(WholeProgram, SortKeepsTheSavedRegisters) {
  // Signed elements make 0x8000 sort before 0.
  std::vector<int16_t> expected;
  for (uint32_t i = 0; i < 32; ++i) expected.push_back(static_cast<int16_t>(word(kWords + 2 * i)));
  std::sort(expected.begin(), expected.end());
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(static_cast<int16_t>(resultWord(0x100 + 2 * i)), expected[i]) << i;
  EXPECT_EQ(bus.peekByte(kResults + 0x3A), 0xFFu);
}

TEST_F(WholeProgram, DivideAndMultiplyTables) {
  uint32_t overflows = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t dividend = lng(kDividends + 4 * i);
    const uint32_t divisor = i + 1;
    // On overflow DIVU leaves its destination unchanged, so the dividend itself is expected.
    // Otherwise the remainder is in the high word: 100000 / 3 gives 33333 remainder 1, or
    // 0x00018235. The divisor runs from 1 to 16 and is never zero.
    uint32_t expected = dividend;
    if (dividend / divisor > 0xFFFF) ++overflows;
    else expected = ((dividend % divisor) << 16) | (dividend / divisor);
    EXPECT_EQ(result(0x180 + 4 * i), expected) << "DIVU " << i;

    const int32_t signedDividend = -static_cast<int32_t>(dividend);
    const int32_t signedDivisor = -static_cast<int32_t>(divisor);
    const int64_t quotient = static_cast<int64_t>(signedDividend) / signedDivisor;
    uint32_t signedExpected = static_cast<uint32_t>(signedDividend);
    // The signed range is narrower: -100000 / -3 gives 33333, which fits DIVU but overflows here.
    if (quotient < -32768 || quotient > 32767) {
      ++overflows;
    } else {
      // The remainder takes the dividend's sign, in C++ as in DIVS: -7 / -2 gives 3 remainder -1,
      // stored as 0xFFFF0003.
      const int32_t remainder = signedDividend % signedDivisor;
      signedExpected = (static_cast<uint32_t>(remainder) << 16) | (static_cast<uint32_t>(quotient) & 0xFFFF);
    }
    EXPECT_EQ(result(0x1C0 + 4 * i), signedExpected) << "DIVS " << i;
  }
  // Without an overflow in the table, the comparison of the counter would pass on zero.
  EXPECT_GT(overflows, 0u);
  EXPECT_EQ(resultWord(0x36), overflows);
  // Factors are neighbouring words, so 16 products use 17 words. For 0xFFFF and 2 the unsigned
  // product is 0x0001FFFE and the signed one 0xFFFFFFFE.
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t a = word(kMul + 2 * i);
    const uint32_t b = word(kMul + 2 * i + 2);
    EXPECT_EQ(result(0x200 + 4 * i), a * b) << i;
    EXPECT_EQ(result(0x240 + 4 * i), static_cast<uint32_t>(int32_t{static_cast<int16_t>(a)} * static_cast<int16_t>(b))) << i;
  }
}

TEST_F(WholeProgram, SieveOfBits) {
  std::vector<uint8_t> sieve(64, 0);
  // A set bit means not prime; n = 10 is bit 2 of byte 1.
  auto mark = [&sieve](uint32_t n) { sieve[n / 8] |= static_cast<uint8_t>(1u << (n % 8)); };
  mark(0);
  mark(1);
  for (uint32_t p = 2; p * p < 512; ++p) {
    if (sieve[p / 8] & (1u << (p % 8))) continue;
    // Starting at p * p is enough, since smaller multiples have a smaller prime factor and are
    // already marked.
    for (uint32_t m = p * p; m < 512; m += p) mark(m);
  }
  // Must be counted before bit 2 is set below, or the prime 2 would be missed.
  uint32_t primes = 0;
  for (uint32_t n = 0; n < 512; ++n) primes += (sieve[n / 8] & (1u << (n % 8))) ? 0 : 1;
  mark(2);  // the BCLR and BSET of bit 2 at the end
  EXPECT_EQ(resultWord(0x6A), primes);
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(bus.peekByte(kResults + 0x300 + i), sieve[i]) << i;
}

TEST_F(WholeProgram, RecursionShiftsAndNegation) {
  uint32_t factorial = 1;
  for (uint32_t n = 2; n <= 8; ++n) factorial *= n;
  EXPECT_EQ(result(0x40), factorial);
  const uint64_t value = (static_cast<uint64_t>(lng(kValue64)) << 32) | lng(kValue64 + 4);
  // Bits shifted out at the top are lost, so this is not a plain shift by 2: the top three bits
  // end up clear, and the arithmetic shift that follows brings in zeros.
  const uint64_t shifted = (value << 5) >> 3;
  const uint64_t arithmetic = static_cast<uint64_t>(static_cast<int64_t>(shifted) >> 2);
  // The borrow has to cross from the low long to the high one: negating 1 sets all 64 bits.
  const uint64_t negated = 0 - arithmetic;
  EXPECT_EQ(result(0x44), static_cast<uint32_t>(shifted >> 32));
  EXPECT_EQ(result(0x48), static_cast<uint32_t>(shifted));
  EXPECT_EQ(result(0x4C), static_cast<uint32_t>(arithmetic >> 32));
  EXPECT_EQ(result(0x50), static_cast<uint32_t>(arithmetic));
  EXPECT_EQ(result(0x54), static_cast<uint32_t>(negated >> 32));
  EXPECT_EQ(result(0x58), static_cast<uint32_t>(negated));
  const uint32_t first = word(kWords);
  const uint32_t firstLong = lng(kWords);
  // Rotates left by four: 0x1234 becomes 0x2341.
  EXPECT_EQ(resultWord(0x6C), ((first << 4) | (first >> 12)) & 0xFFFF);
  EXPECT_EQ(result(0x70), (firstLong >> 8) | (firstLong << 24));
  EXPECT_EQ(result(0x74), lng(kWords + 4) << 3);
}

TEST_F(WholeProgram, StringCompareJumpTableAndStatusRegister) {
  uint32_t equal = 0;
  while (equal < 16 && bus.peekByte(kStringA + equal) == bus.peekByte(kStringB + equal)) ++equal;
  EXPECT_EQ(bus.peekByte(kResults + 0x5C), equal < 16 ? 0xFFu : 0x00u);
  // Matches a loop counter that starts at 15 and drops once per equal pair: a difference at index
  // 3 leaves 12, and 16 equal bytes leave 0xFFFF.
  EXPECT_EQ(resultWord(0x5E), (15 - equal) & 0xFFFF);
  // The value goes 1, 0x10, 0x5A4A and finally 0xFFFFA5B5, as the complement covers the whole
  // long.
  uint32_t dispatch = 0;
  dispatch += 1;
  dispatch <<= 4;
  dispatch ^= 0x5A5A;
  dispatch = ~dispatch;
  EXPECT_EQ(result(0x60), dispatch);
  EXPECT_EQ(resultWord(0x64), 0x2700u | 0x1F);
  // Clearing the five flags gives 0x2700, setting X gives 0x2710, and toggling Z and C gives
  // 0x2715.
  EXPECT_EQ(resultWord(0x66), ((0x271Fu & 0xFFE0) | 0x10) ^ 0x05);
  EXPECT_EQ(resultWord(0x68), 0x2700u | 0x11);
}

TEST_F(WholeProgram, ExceptionsReturnToTheProgram) {
  EXPECT_EQ(result(0x20), 5u);  // TRAP #0, #5, #14, #1 from user mode, #15
  // The user-mode TRAP #1 stacked a user-mode SR with the mask still 7.
  EXPECT_EQ(resultWord(0x24) & 0xFF00, 0x0700u);
  // Each of these words must be exactly 1, so a missing count and a repeated one both fail.
  for (uint32_t offset : {0x28u, 0x2Au, 0x2Cu, 0x2Eu, 0x30u, 0x32u, 0x34u}) {
    EXPECT_EQ(resultWord(offset), 1u) << std::hex << offset;
  }
}

}  // namespace
