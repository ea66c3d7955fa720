// One case of the public single-instruction suite, and helpers for the exclusion rules.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cpusuite {

struct SuiteState {
  uint32_t d[8] = {};
  uint32_t a[7] = {};
  uint32_t usp = 0;
  uint32_t ssp = 0;
  uint32_t sr = 0;
  uint32_t pc = 0;
  uint32_t prefetch[2] = {};
  std::vector<std::pair<uint32_t, uint8_t>> ram;
};

struct SuiteCase {
  std::string name;
  SuiteState initial;
  SuiteState final;
  uint32_t length = 0;  // duration on the real processor, in cycles
};

enum class RuleScope {
  kWholeCase,     // the case is not run; counted as excluded
  kFrameWords,    // the group-0 frame's status word, instruction-register word and pushed PC are not
                  // compared; everything else is
  kDurationOnly,  // the state is compared, the duration is not
};

struct SuiteRule {
  RuleScope scope;
  bool (*applies)(const SuiteCase& c);
  const char* reason;
};

// Defined in suite_rules.cpp.
extern const SuiteRule kSuiteRules[];
extern const size_t kSuiteRuleCount;
extern const char* const kSuiteFamilies[];
extern const size_t kSuiteFamilyCount;

enum class SuiteParseResult { kParsed, kUnreadable, kMalformed };
// Reads one family file (gzip-compressed JSON) into cases (suite_parse.cpp).
SuiteParseResult suiteParseFamily(const std::string& path, std::vector<SuiteCase>& cases);

// --- Helpers for predicates ---

inline uint32_t opcodeOf(const SuiteCase& c) { return c.initial.prefetch[0] & 0xFFFF; }
// Bits 5-3 and 2-0 of the opcode as one mode number: 0-6, then 7 + register for mode 7.
inline int sourceMode(uint32_t opcode) {
  const uint32_t mode = (opcode >> 3) & 7;
  return mode < 7 ? static_cast<int>(mode) : static_cast<int>(7 + (opcode & 7));
}
// The destination field of MOVE (mode in bits 8-6, register in bits 11-9).
inline int moveDestinationMode(uint32_t opcode) {
  const uint32_t mode = (opcode >> 6) & 7;
  return mode < 7 ? static_cast<int>(mode) : static_cast<int>(7 + ((opcode >> 9) & 7));
}
// The byte at an address in the initial RAM list (0 when not listed).
inline uint32_t initialByte(const SuiteCase& c, uint32_t address) {
  for (const auto& [a, b] : c.initial.ram) {
    if (a == address) return b;
  }
  return 0;
}
inline uint32_t initialLong(const SuiteCase& c, uint32_t address) {
  return (initialByte(c, address) << 24) | (initialByte(c, address + 1) << 16) | (initialByte(c, address + 2) << 8) |
         initialByte(c, address + 3);
}
// The instruction ends in the handler of the exception with this vector address (its vector is
// listed in the initial RAM).
inline bool endsInException(const SuiteCase& c, uint32_t vectorAddress) {
  bool listed = false;
  for (const auto& entry : c.initial.ram) listed = listed || entry.first == vectorAddress;
  return listed && c.final.pc == initialLong(c, vectorAddress);
}
inline bool isAddressError(const SuiteCase& c) { return endsInException(c, 0x0C); }

// The 14-byte frame of a bus or address error, as offsets from the final supervisor stack pointer.
constexpr uint32_t kFrameStatusWord = 0;
constexpr uint32_t kFrameFaultAddress = 2;
constexpr uint32_t kFrameInstructionWord = 6;
constexpr uint32_t kFrameStatusRegister = 8;
constexpr uint32_t kFrameProgramCounter = 10;
// The byte at an address in the final RAM list (0 when not listed).
inline uint32_t finalByte(const SuiteCase& c, uint32_t address) {
  for (const auto& [a, b] : c.final.ram) {
    if (a == address) return b;
  }
  return 0;
}
inline uint32_t finalFrameWord(const SuiteCase& c, uint32_t offset) {
  const uint32_t address = (c.final.ssp + offset) & 0xFFFFFF;
  return (finalByte(c, address) << 8) | finalByte(c, (address + 1) & 0xFFFFFF);
}

}  // namespace cpusuite
