// Reading a family file of the suite: gzip-compressed JSON, parsed straight into cases.
#include <zlib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cpu/suite_case.h"

namespace cpusuite {
namespace {

bool readGzip(const std::string& path, std::string& out) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return false;
  char buffer[1 << 16];
  int got;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
  // gzread gives 0 at the end of the data and a negative value on an error, so a failed read
  // returns false even when out already holds part of the text.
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
  // A negative number wraps modulo 2^32 on its way through number(): -1 is stored as 0xFFFFFFFF.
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
      // The pointer into cases_.back() stays valid while it is set, because cases_ grows only at
      // depth 2 and end_object clears the pointer first. An object under another key gets nullptr,
      // which makes number() skip its values.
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
    // Each inner array of "ram" opens a new entry, which number() then fills: [4096, 18] becomes
    // address 0x1000 with byte 0x12.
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
  // Returning false makes sax_parse return false, which suiteParseFamily reports as kMalformed.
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
      // Addresses are cut to 24 bits, as the lookup helpers expect: 0xFF000010 is stored as
      // 0x000010.
      if (index_ == 0) state_->ram.back().first = v & 0xFFFFFF;
      else if (index_ == 1) state_->ram.back().second = static_cast<uint8_t>(v);
      ++index_;
    }
    return true;
  }

  std::vector<SuiteCase>& cases_;
  // Open objects and arrays together: 1 in the outer array, 2 in a case, 3 in its initial or final
  // state, 4 in that state's "ram" or "prefetch" array, 5 in one [address, byte] pair.
  int depth_ = 0;
  std::string caseKey_;
  std::string stateKey_;
  SuiteState* state_ = nullptr;
  // Position of the next number within the current prefetch array or RAM pair; numbers past the
  // second are dropped.
  int index_ = 0;
};

}  // namespace

// Appends to cases without clearing it, and on kMalformed the cases begun before the error remain
// there.
SuiteParseResult suiteParseFamily(const std::string& path, std::vector<SuiteCase>& cases) {
  std::string text;
  if (!readGzip(path, text)) return SuiteParseResult::kUnreadable;
  CaseReader reader(cases);
  return nlohmann::json::sax_parse(text, &reader) ? SuiteParseResult::kParsed : SuiteParseResult::kMalformed;
}

}  // namespace cpusuite
