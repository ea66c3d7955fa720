// Fuzz target: an arbitrary file as a zip archive in the disk browser's two ways: its listing
// (every entry by its local headers, streamed entries through the central directory) and, for
// each listed name, the path walk "archive.zip/name", which must open an entry of that name and
// probe it as an image without fault.
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "floppy/disk.h"
#include "floppy/zip.h"
#include "fuzz_scratch.h"

namespace {

constexpr size_t kMaxEntries = 32;

std::vector<std::string> listEntries(const std::string& archive) {
  std::vector<std::string> names;
  ZipFile* zip = zipFileOpen(archive.c_str(), "rb");
  if (zip == nullptr) std::abort();  // a regular file always opens
  while (names.size() < kMaxEntries) {
    const char* name = zipFileEntryName(zip);
    if (name == nullptr || name[0] == '\0') break;
    names.emplace_back(name);
    uint8_t first[512];
    zipFileRead(first, 1, sizeof first, zip);
    if (zipFileNextEntry(zip) == -1) break;
  }
  zipFileClose(zip);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string archive = fuzzscratch::folder() + "/a.zip";
  fuzzscratch::writeFile(archive, data, size);
  for (const std::string& name : listEntries(archive)) {
    ZipFile* entry = diskOpenFile((archive + "/" + name).c_str());
    // The walk stops at the first entry of that name (without case); a listed name is found,
    // unless an entry before it cannot be walked past in the same way.
    if (entry != nullptr) {
      const char* found = zipFileEntryName(entry);
      if (found == nullptr || strcasecmp(found, name.c_str()) != 0) std::abort();
      zipFileClose(entry);
    }
    DiskImageInfo info;
    diskProbe((archive + "/" + name).c_str(), &info);
  }
  return 0;
}
