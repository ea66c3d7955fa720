// The public single-instruction suite: every case of the built families runs one instruction from
// its initial state; registers, SR, PC, the listed RAM bytes and the charged duration are compared.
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

std::string suiteFolder() {
  if (const char* folder = std::getenv("KALMO_CPU_TESTS")) return folder;
  return std::string(KALMO_SOURCE_DIR) + "/../shared/cpu-tests/68000";
}

// The suite's machine has nothing for RESET to reset.
void suiteResetHook() {}

const SuiteRule* findRule(const SuiteCase& c, RuleScope scope) {
  for (size_t i = 0; i < kSuiteRuleCount; ++i) {
    if (kSuiteRules[i].scope == scope && kSuiteRules[i].applies(c)) return &kSuiteRules[i];
  }
  return nullptr;
}

// Runs one case on the bus; an empty answer means it passed.
std::string runCase(cputest::Bus& bus, const SuiteCase& c) {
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

  std::ostringstream diff;
  const SuiteState& out = c.final;
  const bool finalSupervisor = (g_cpu.SR & 0x2000) != 0;
  const uint32_t usp = finalSupervisor ? g_cpu.ASP : g_cpu.a[7];
  const uint32_t ssp = finalSupervisor ? g_cpu.a[7] : g_cpu.ASP;
  auto check = [&diff](const char* what, uint32_t got, uint32_t expected) {
    if (got != expected) diff << " " << what << "=" << std::hex << got << " want " << expected << std::dec;
  };
  if (result != kCpuResultNormal) diff << " result=" << std::hex << result << std::dec;
  for (int i = 0; i < 8; ++i) check(("d" + std::to_string(i)).c_str(), g_cpu.d[i], out.d[i]);
  for (int i = 0; i < 7; ++i) check(("a" + std::to_string(i)).c_str(), g_cpu.a[i], out.a[i]);
  check("usp", usp, out.usp);
  check("ssp", ssp, out.ssp);
  check("sr", g_cpu.SR, out.sr);
  check("pc", g_cpu.PC, out.pc);
  for (const auto& [address, value] : out.ram) {
    if (bus.peekByte(address) != value) {
      diff << " ram[" << std::hex << address << "]=" << bus.peekByte(address) << " want " << unsigned(value) << std::dec;
    }
  }
  if (!findRule(c, RuleScope::kDurationOnly)) {
    check("cycles", static_cast<uint32_t>(g_cpu.Odometer), (c.length + 3) & ~3u);
  }
  // Leave the memory clean for the next case.
  for (const auto& entry : in.ram) bus.pokeByte(entry.first, 0);
  for (const auto& entry : out.ram) bus.pokeByte(entry.first, 0);
  bus.pokeWord(in.pc & 0xFFFFFE, 0);
  bus.pokeWord((in.pc + 2) & 0xFFFFFE, 0);
  return diff.str();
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
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << "no suite folder " << folder;
  std::vector<std::string> families;
  for (size_t f = 0; f < kSuiteFamilyCount; ++f) {
    if (familySelected(kSuiteFamilies[f])) families.push_back(kSuiteFamilies[f]);
  }
  cputest::Bus bus(0x1000000, 0, 0);
  uint64_t totalPassed = 0;
  uint64_t totalFailed = 0;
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
        if (findRule(c, RuleScope::kWholeCase)) {
          ++excluded;
          continue;
        }
        const std::string diff = runCase(bus, c);
        if (diff.empty()) {
          ++passed;
        } else {
          ++failed;
          if (shown++ < 5) std::printf("  %s:%s\n", c.name.c_str(), diff.c_str());
        }
      }
      std::printf("%s: %d passed, %d failed, %d excluded\n", family.c_str(), passed, failed, excluded);
      EXPECT_EQ(failed, 0) << family;
      totalPassed += static_cast<uint64_t>(passed);
      totalFailed += static_cast<uint64_t>(failed);
    }
  }
  std::printf("%llu passed, %llu failed\n", static_cast<unsigned long long>(totalPassed),
              static_cast<unsigned long long>(totalFailed));
}

}  // namespace
}  // namespace cpusuite
