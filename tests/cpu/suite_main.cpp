// The public single-instruction suite: every case of the built families runs one instruction from
// its initial state; registers, SR, PC, the listed RAM bytes and the charged duration are compared.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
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

bool readGzip(const std::string& path, std::string& out) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return false;
  char buffer[1 << 16];
  int got;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
  const bool ok = got == 0;
  gzclose(file);
  return ok;
}

// Builds the cases straight from the parser's events (no document tree).
class CaseReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit CaseReader(std::vector<SuiteCase>& cases) : cases_(cases) {}

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t value) override { return number(static_cast<uint64_t>(value)); }
  bool number_unsigned(number_unsigned_t value) override { return number(value); }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t& value) override {
    if (depth_ == 2 && caseKey_ == "name") cases_.back().name = value;
    return true;
  }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    ++depth_;
    if (depth_ == 2) cases_.emplace_back();
    if (depth_ == 3) {
      state_ = caseKey_ == "initial" ? &cases_.back().initial : caseKey_ == "final" ? &cases_.back().final : nullptr;
    }
    return true;
  }
  bool end_object() override {
    if (depth_ == 3) state_ = nullptr;
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    ++depth_;
    if (state_ && depth_ == 4) index_ = 0;
    if (state_ && depth_ == 5 && stateKey_ == "ram") {
      state_->ram.emplace_back(0, 0);
      index_ = 0;
    }
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& value) override {
    if (depth_ == 2) caseKey_ = value;
    if (depth_ == 3) stateKey_ = value;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool number(uint64_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    if (depth_ == 2) {
      if (caseKey_ == "length") cases_.back().length = v;
      return true;
    }
    if (!state_) return true;
    if (depth_ == 3) {
      const std::string& k = stateKey_;
      if (k.size() == 2 && k[0] == 'd' && k[1] >= '0' && k[1] <= '7') state_->d[k[1] - '0'] = v;
      else if (k.size() == 2 && k[0] == 'a' && k[1] >= '0' && k[1] <= '6') state_->a[k[1] - '0'] = v;
      else if (k == "usp") state_->usp = v;
      else if (k == "ssp") state_->ssp = v;
      else if (k == "sr") state_->sr = v;
      else if (k == "pc") state_->pc = v;
    } else if (depth_ == 4 && stateKey_ == "prefetch") {
      if (index_ < 2) state_->prefetch[index_++] = v;
    } else if (depth_ == 5 && stateKey_ == "ram") {
      if (index_ == 0) state_->ram.back().first = v & 0xFFFFFF;
      else if (index_ == 1) state_->ram.back().second = static_cast<uint8_t>(v);
      ++index_;
    }
    return true;
  }

  std::vector<SuiteCase>& cases_;
  int depth_ = 0;
  std::string caseKey_;
  std::string stateKey_;
  SuiteState* state_ = nullptr;
  int index_ = 0;
};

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

TEST(CpuSuite, BuiltFamiliesMatchTheProcessor) {
  const std::string folder = suiteFolder();
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << "no suite folder " << folder;
  cputest::Bus bus(0x1000000, 0, 0);
  uint64_t totalPassed = 0;
  uint64_t totalFailed = 0;
  for (size_t f = 0; f < kSuiteFamilyCount; ++f) {
    const std::string family = kSuiteFamilies[f];
    if (!familySelected(family)) continue;
    std::string text;
    ASSERT_TRUE(readGzip(folder + "/" + family + ".json.gz", text)) << family;
    std::vector<SuiteCase> cases;
    CaseReader reader(cases);
    ASSERT_TRUE(nlohmann::json::sax_parse(text, &reader)) << family;
    ASSERT_FALSE(cases.empty()) << family;
    int passed = 0, failed = 0, excluded = 0, shown = 0;
    for (const SuiteCase& c : cases) {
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
  std::printf("%llu passed, %llu failed\n", static_cast<unsigned long long>(totalPassed),
              static_cast<unsigned long long>(totalFailed));
}

}  // namespace
}  // namespace cpusuite
