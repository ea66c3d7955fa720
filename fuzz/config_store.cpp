// Fuzz target: an arbitrary file as an INI store (first byte even) or a registry store (odd):
// every section and key named in it is read, one key of the program's is written and the store
// saved; read again, every value must be as before and the written key as written.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frontend/config.h"
#include "fuzz_scratch.h"
#include "platform/headless.h"

namespace {

// Bounds the work for one input: readAll clears a 70000-byte buffer for every pair, so namesIn
// stops collecting at 64.
constexpr size_t kMaxNames = 64;

// The carriage return counts as blank, so a line with a CRLF end gives the same names as one with
// LF. Text of blanks alone comes back empty.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Section and key names as they stand in the file (the stores' own parsers are under test).
std::vector<std::pair<std::string, std::string>> namesIn(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> names;
  // Keys that stand before the first header are looked up under this section.
  std::string section = "Main";
  size_t start = 0;
  while (start < text.size() && names.size() < kMaxNames) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = trimmed(text.substr(start, end - start));
    // For a last line without a newline, end is the text's size, so start passes it and the loop
    // ends.
    start = end + 1;
    if (!line.empty() && line[0] == '[') {
      const size_t close = line.find(']');
      // "[A]" has its bracket at 2 and gives substr(1, 1), "A"; without a closing bracket the rest
      // of the line is the name.
      section = trimmed(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      continue;
    }
    const size_t equals = line.find('=');
    // A line such as "=x" has no key and is passed over. A section name holding a NUL is left out
    // because readAll hands it on through c_str(), which would cut it short.
    if (equals != std::string::npos && equals > 0 && section.find('\0') == std::string::npos) {
      names.emplace_back(section, trimmed(line.substr(0, equals)));
    }
  }
  return names;
}

// Entry i of both vectors belongs to pair i of the name list, so two readings of the same list
// compare position by position.
struct Values {
  std::vector<std::string> texts;
  std::vector<int32_t> numbers;
};

Values readAll(ConfigStore& store, const std::vector<std::pair<std::string, std::string>>& names) {
  Values values;
  static std::vector<char> buffer(70000);
  for (const auto& [section, key] : names) {
    store.openSection(section.c_str(), false);
    // The buffer is shared by all reads, so it is cleared to keep the tail of an earlier, longer
    // value out of this one.
    std::memset(buffer.data(), 0, buffer.size());
    store.readString(key.c_str(), buffer.data(), static_cast<uint32_t>(buffer.size()), "default");
    values.texts.emplace_back(buffer.data());
    values.numbers.push_back(store.readInt(key.c_str(), -7));
    store.closeSection();
  }
  return values;
}

// The first store is closed before a second object opens the same location, so the second reading
// depends on what was saved and not on the first object's memory.
template <typename Store>
void roundTrip(const char* location, const std::string& text) {
  const auto names = namesIn(text);
  Store first;
  first.open(location);
  const Values before = readAll(first, names);
  first.openSection("Machine", true);
  first.writeInt("FuzzWritten", 1234);
  first.closeSection();
  first.close();

  Store second;
  second.open(location);
  const Values after = readAll(second, names);
  second.openSection("Machine", false);
  const int32_t written = second.readInt("FuzzWritten", 0);
  second.closeSection();
  second.close();
  // If the input names the written key itself, its value rightly changes, say from 5 to 1234, so
  // the before and after comparison is skipped. The check for 1234 still applies.
  bool ownKey = false;
  for (const auto& [section, key] : names) {
    ownKey = ownKey || (strcasecmp(key.c_str(), "FuzzWritten") == 0 && strcasecmp(section.c_str(), "Machine") == 0);
  }
  if (!ownKey && (before.texts != after.texts || before.numbers != after.numbers)) std::abort();
  if (written != 1234) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string& folder = fuzzscratch::folder();
  // Set before registryFilePath is called, so that a path built from the configuration home lies
  // in the scratch folder.
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  g_pfHeadless.messages.clear();
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    const std::string path = folder + "/Kalmo.ini";
    fuzzscratch::writeFile(path, data + 1, size - 1);
    roundTrip<IniConfigStore>(path.c_str(), text);
  } else {
    const std::string path = registryFilePath("SOFTWARE\\Kalmo");
    // fopen creates no folders and writeFile aborts when it cannot open the file, so the parents
    // must exist first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    fuzzscratch::writeFile(path, data + 1, size - 1);
    roundTrip<RegistryConfigStore>("SOFTWARE\\Kalmo", text);
  }
  return 0;
}
