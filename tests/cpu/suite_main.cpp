// The public single-instruction suite: every case of the built families runs one instruction from
// its initial state; registers, SR, PC, the listed RAM bytes and the charged duration are compared,
// except what the exclusion rules name. Each rule's line reports the cases it took out and how many
// of them would have matched anyway, which must be none.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cpu/suite_case.h"
#include "tests/cpu/test_support.h"

namespace cpusuite {
namespace {

// The suite's folder: KALMO_CPU_TESTS, else the shared folder beside the source tree (a checkout of
// its own, or a worktree one level further down); empty when none exists.
std::string suiteFolder() {
  if (const char* folder = std::getenv("KALMO_CPU_TESTS")) return folder;
  for (const char* relative : {"/../shared/cpu-tests/68000", "/../../shared/cpu-tests/68000"}) {
    const std::string folder = std::string(KALMO_SOURCE_DIR) + relative;
    if (std::filesystem::is_directory(folder)) return folder;
  }
  return "";
}

// The suite's machine has nothing for RESET to reset.
void suiteResetHook() {}

const SuiteRule* findRule(const SuiteCase& c, RuleScope scope) {
  for (size_t i = 0; i < kSuiteRuleCount; ++i) {
    if (kSuiteRules[i].scope == scope && kSuiteRules[i].applies(c)) return &kSuiteRules[i];
  }
  return nullptr;
}

// What one case did differently from the processor, by kind; all empty when it matched.
struct CaseDiff {
  std::string state;     // registers, SR, PC and the RAM bytes that are compared
  std::string frame;     // the masked words of a group-0 frame
  std::string duration;  // the charged cycles
};

void describe(std::string& out, const std::string& what, uint32_t got, uint32_t expected) {
  if (got == expected) return;
  std::ostringstream text;
  text << " " << what << "=" << std::hex << got << " want " << expected;
  out += text.str();
}

// The RAM addresses of the frame words that kFrameWords rules leave uncompared.
bool inMaskedFrameWord(const SuiteCase& c, uint32_t address) {
  for (uint32_t offset : {kFrameStatusWord, kFrameInstructionWord, kFrameProgramCounter, kFrameProgramCounter + 2}) {
    const uint32_t word = (c.final.ssp + offset) & 0xFFFFFF;
    if (address == word || address == ((word + 1) & 0xFFFFFF)) return true;
  }
  return false;
}

// Runs one case on the bus. With maskFrame, differences in the frame words go to frame rather than
// state.
CaseDiff runCase(cputest::Bus& bus, const SuiteCase& c, bool maskFrame) {
  const SuiteState& in = c.initial;
  for (const auto& [address, value] : in.ram) bus.pokeByte(address, value);
  bus.pokeWord(in.pc & 0xFFFFFE, in.prefetch[0]);
  bus.pokeWord((in.pc + 2) & 0xFFFFFE, in.prefetch[1]);
  for (int i = 0; i < 8; ++i) g_cpu.d[i] = in.d[i];
  for (int i = 0; i < 7; ++i) g_cpu.a[i] = in.a[i];
  const bool supervisor = (in.sr & 0x2000) != 0;
  g_cpu.a[7] = supervisor ? in.ssp : in.usp;
  g_cpu.ASP = supervisor ? in.usp : in.ssp;
  g_cpu.SR = static_cast<uint16_t>(in.sr);
  g_cpu.PC = in.pc;
  for (uint8_t& byte : g_cpu.irq) byte = 0;
  g_cpu.Odometer = 0;
  g_cpu.resetHook = suiteResetHook;
  bus.install();
  g_cpuPairCredit = 0;
  g_cpuLastRaw = 0;
  g_cpuPrefetchAddress = kCpuNoPrefetch;
  const uint32_t result = cpuExecute(0);

  CaseDiff diff;
  const SuiteState& out = c.final;
  const bool finalSupervisor = (g_cpu.SR & 0x2000) != 0;
  const uint32_t usp = finalSupervisor ? g_cpu.ASP : g_cpu.a[7];
  const uint32_t ssp = finalSupervisor ? g_cpu.a[7] : g_cpu.ASP;
  describe(diff.state, "result", result, kCpuResultNormal);
  for (int i = 0; i < 8; ++i) describe(diff.state, "d" + std::to_string(i), g_cpu.d[i], out.d[i]);
  for (int i = 0; i < 7; ++i) describe(diff.state, "a" + std::to_string(i), g_cpu.a[i], out.a[i]);
  describe(diff.state, "usp", usp, out.usp);
  describe(diff.state, "ssp", ssp, out.ssp);
  describe(diff.state, "sr", g_cpu.SR, out.sr);
  describe(diff.state, "pc", g_cpu.PC, out.pc);
  for (const auto& [address, value] : out.ram) {
    if (bus.peekByte(address) == value) continue;
    std::ostringstream name;
    name << "ram[" << std::hex << address << "]";
    describe(maskFrame && inMaskedFrameWord(c, address) ? diff.frame : diff.state, name.str(), bus.peekByte(address),
             value);
  }
  describe(diff.duration, "cycles", static_cast<uint32_t>(g_cpu.Odometer), (c.length + 3) & ~3u);
  // Leave the memory clean for the next case.
  for (const auto& entry : in.ram) bus.pokeByte(entry.first, 0);
  for (const auto& entry : out.ram) bus.pokeByte(entry.first, 0);
  bus.pokeWord(in.pc & 0xFFFFFE, 0);
  bus.pokeWord((in.pc + 2) & 0xFFFFFE, 0);
  return diff;
}

// Per rule: the cases it applied to, and how many of them would have matched without it (a rule
// whose reason is exact removes none that would).
struct RuleCount {
  uint64_t applied = 0;
  uint64_t wouldMatch = 0;
};

// Judges one case against the rules. Excluded cases are run too, so that each rule's count of cases
// that would have matched is known.
enum class CaseOutcome { kPassed, kFailed, kExcluded };
CaseOutcome judgeCase(cputest::Bus& bus, const SuiteCase& c, std::vector<RuleCount>& counts, std::string& failure) {
  const SuiteRule* whole = findRule(c, RuleScope::kWholeCase);
  const SuiteRule* frame = findRule(c, RuleScope::kFrameWords);
  const SuiteRule* duration = findRule(c, RuleScope::kDurationOnly);
  const CaseDiff diff = runCase(bus, c, frame != nullptr);
  const bool stateMatches = diff.state.empty();
  const bool frameMatches = diff.frame.empty();
  const bool durationMatches = diff.duration.empty();
  auto count = [&counts](const SuiteRule* rule, bool wouldMatch) {
    RuleCount& entry = counts[static_cast<size_t>(rule - kSuiteRules)];
    ++entry.applied;
    if (wouldMatch) ++entry.wouldMatch;
  };
  if (whole) {
    count(whole, stateMatches && (frame || frameMatches) && (duration || durationMatches));
    return CaseOutcome::kExcluded;
  }
  if (frame) count(frame, stateMatches && frameMatches && (duration || durationMatches));
  if (duration) count(duration, stateMatches && (frame || frameMatches) && durationMatches);
  const bool passed = stateMatches && (frame || frameMatches) && (duration || durationMatches);
  if (!passed) failure = diff.state + (frame ? "" : diff.frame) + (duration ? "" : diff.duration);
  return passed ? CaseOutcome::kPassed : CaseOutcome::kFailed;
}

bool familySelected(const std::string& family) {
  const char* only = std::getenv("KALMO_CPU_SUITE_ONLY");
  if (!only || !*only) return true;
  std::stringstream list(only);
  std::string item;
  while (std::getline(list, item, ',')) {
    if (item == family) return true;
  }
  return false;
}

struct ParsedFamily {
  bool read = false;
  bool parsed = false;
  std::vector<SuiteCase> cases;
};

ParsedFamily parseFamily(const std::string& path) {
  ParsedFamily family;
  const SuiteParseResult result = suiteParseFamily(path, family.cases);
  family.read = result != SuiteParseResult::kUnreadable;
  family.parsed = result == SuiteParseResult::kParsed;
  return family;
}

TEST(CpuSuite, BuiltFamiliesMatchTheProcessor) {
  const std::string folder = suiteFolder();
  if (folder.empty()) GTEST_SKIP() << "no cpu-tests folder beside the source tree (set KALMO_CPU_TESTS)";
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << "no suite folder " << folder;
  std::vector<std::string> families;
  for (size_t f = 0; f < kSuiteFamilyCount; ++f) {
    if (familySelected(kSuiteFamilies[f])) families.push_back(kSuiteFamilies[f]);
  }
  cputest::Bus bus(0x1000000, 0, 0);
  uint64_t totalPassed = 0;
  uint64_t totalFailed = 0;
  uint64_t totalExcluded = 0;
  std::vector<RuleCount> counts(kSuiteRuleCount);
  // Files are decompressed and parsed a batch at a time on worker threads; the cases run here, in
  // order, on the one CPU.
  constexpr size_t kBatch = 8;
  for (size_t first = 0; first < families.size(); first += kBatch) {
    std::vector<std::future<ParsedFamily>> batch;
    for (size_t f = first; f < families.size() && f < first + kBatch; ++f) {
      batch.push_back(std::async(std::launch::async, parseFamily, folder + "/" + families[f] + ".json.gz"));
    }
    for (size_t i = 0; i < batch.size(); ++i) {
      const std::string& family = families[first + i];
      const ParsedFamily parsed = batch[i].get();
      ASSERT_TRUE(parsed.read) << family;
      ASSERT_TRUE(parsed.parsed) << family;
      ASSERT_FALSE(parsed.cases.empty()) << family;
      int passed = 0, failed = 0, excluded = 0, shown = 0;
      for (const SuiteCase& c : parsed.cases) {
        std::string failure;
        switch (judgeCase(bus, c, counts, failure)) {
          case CaseOutcome::kPassed:
            ++passed;
            break;
          case CaseOutcome::kExcluded:
            ++excluded;
            break;
          case CaseOutcome::kFailed:
            ++failed;
            if (shown++ < 5) std::printf("  %s:%s\n", c.name.c_str(), failure.c_str());
            break;
        }
      }
      std::printf("%s: %d passed, %d failed, %d excluded\n", family.c_str(), passed, failed, excluded);
      EXPECT_EQ(failed, 0) << family;
      totalPassed += static_cast<uint64_t>(passed);
      totalFailed += static_cast<uint64_t>(failed);
      totalExcluded += static_cast<uint64_t>(excluded);
    }
  }
  std::printf("%llu passed, %llu failed, %llu excluded\n", static_cast<unsigned long long>(totalPassed),
              static_cast<unsigned long long>(totalFailed), static_cast<unsigned long long>(totalExcluded));
  static const char* const kScopeNames[] = {"excludes", "masks frame words of", "masks the duration of"};
  for (size_t i = 0; i < kSuiteRuleCount; ++i) {
    std::printf("rule %zu %s %llu cases (%llu would match without it): %s\n", i + 1,
                kScopeNames[static_cast<int>(kSuiteRules[i].scope)],
                static_cast<unsigned long long>(counts[i].applied),
                static_cast<unsigned long long>(counts[i].wouldMatch), kSuiteRules[i].reason);
    // A rule removes only cases its reason makes differ.
    EXPECT_EQ(counts[i].wouldMatch, 0u) << "rule " << i + 1 << " is broader than its reason: " << kSuiteRules[i].reason;
  }
}

}  // namespace
}  // namespace cpusuite
