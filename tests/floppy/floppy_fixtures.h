// Helpers shared by the floppy tests: scratch folders, files, and zip archives made with
// Python's zipfile module.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace floppytest {

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  std::string path(const std::string& name) const { return (root_ / name).string(); }

 private:
  std::filesystem::path root_;
};

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);

// Bytes that compress to some degree: runs, text and noise from a fixed seed.
Bytes mixedBytes(size_t count, uint32_t seed);

struct ZipEntrySpec {
  std::string name;
  Bytes data;
  bool deflate;
};
// Writes an archive with Python's zipfile (stored or deflated entries, in this order); streamed
// writes it through a pipe, as a program that cannot seek does.
void makeZip(const std::string& path, const std::vector<ZipEntrySpec>& entries, bool streamed = false);

// Little-endian fields of a file in memory.
uint32_t le32(const Bytes& bytes, size_t offset);
void putLe16(Bytes& bytes, size_t offset, uint32_t value);
void putLe32(Bytes& bytes, size_t offset, uint32_t value);

}  // namespace floppytest
