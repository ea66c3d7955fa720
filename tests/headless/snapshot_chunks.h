// Snapshot files read back chunk by chunk, and the chunks in which two files differ: the tag,
// both lengths and the first differing byte of each, with SHOT (the thumbnail) left out.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace snapshottest {

using Bytes = std::vector<uint8_t>;

// Tag -> body; a file whose framing is broken gives the chunks before the break and a "?" entry.
inline std::map<std::string, Bytes> readChunks(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, Bytes> chunks;
  size_t at = 0;
  while (at < file.size()) {
    if (file.size() - at < 8) {
      chunks["?"] = Bytes();
      break;
    }
    const std::string tag(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 4));
    const uint32_t length = file[at + 4] | (file[at + 5] << 8) | (file[at + 6] << 16) | (static_cast<uint32_t>(file[at + 7]) << 24);
    at += 8;
    if (length > file.size() - at) {
      chunks["?"] = Bytes();
      break;
    }
    chunks[tag] = Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  return chunks;
}

// "" when every chunk but SHOT is the same in both files (and both hold the same chunks).
inline std::string chunkDifferences(const std::string& expectedPath, const std::string& actualPath) {
  const std::map<std::string, Bytes> expected = readChunks(expectedPath);
  const std::map<std::string, Bytes> actual = readChunks(actualPath);
  std::string report;
  auto describe = [&](const std::string& tag, const Bytes* a, const Bytes* b) {
    report += tag + ": ";
    if (a == nullptr || b == nullptr) {
      report += a == nullptr ? "missing from the first file; " : "missing from the second file; ";
      return;
    }
    size_t first = 0;
    while (first < a->size() && first < b->size() && (*a)[first] == (*b)[first]) first += 1;
    report += std::to_string(a->size()) + " and " + std::to_string(b->size()) + " bytes, first difference at byte " +
              std::to_string(first) + "; ";
  };
  for (const auto& [tag, body] : expected) {
    if (tag == "SHOT") continue;
    const auto other = actual.find(tag);
    if (other == actual.end()) describe(tag, &body, nullptr);
    else if (other->second != body) describe(tag, &body, &other->second);
  }
  for (const auto& [tag, body] : actual) {
    if (tag != "SHOT" && expected.find(tag) == expected.end()) describe(tag, nullptr, &body);
  }
  if (expected.empty()) report += "the first file holds no chunk; ";
  return report;
}

}  // namespace snapshottest
