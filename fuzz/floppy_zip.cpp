// Fuzz target: the zip stream over an arbitrary file: walk every entry, read parts of each,
// seek, verify and close.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "floppy/zip.h"

namespace {

// The file that holds the input, removed when the run ends.
struct ScratchFile {
  std::string path;
  ScratchFile() {
    // mkstemp replaces the X's in place and creates the file, so the array must be writable. Its
    // descriptor is closed at once because each input reopens the file by path.
    char pattern[] = "/tmp/kalmo-fuzz-zip-XXXXXX";
    const int descriptor = mkstemp(pattern);
    if (descriptor < 0) {
      std::abort();
    }
    close(descriptor);
    path = pattern;
  }
  ~ScratchFile() { std::remove(path.c_str()); }
};

std::string scratchPath() {
  // One file serves all inputs of the process; opening it with "wb" cuts off what the previous
  // input left.
  static ScratchFile file;
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = scratchPath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::abort();
  }
  ZipFile* zip = zipFileOpen(path.c_str(), "rb");
  if (zip == nullptr) {
    return 0;
  }
  std::vector<uint8_t> buffer(70000);
  for (int entry = 0; entry < 64; ++entry) {
    const char* name = zipFileEntryName(zip);
    // A zip header stores the name's length in 16 bits, so no longer name can be genuine.
    if (name != nullptr && std::strlen(name) > 65535) {
      std::abort();
    }
    const size_t got = zipFileRead(buffer.data(), 1, 512, zip);
    if (got > 512) {
      std::abort();
    }
    if (zipFileSeek(zip, 0, SEEK_END) == 0) {
      const int64_t end = zipFileTell(zip);
      if (end < 0) {
        std::abort();
      }
      // With an end of 5000 the read starts at 4000. It asks for 7 * 10000 bytes, exactly the
      // buffer's 70000, and so runs into the entry's end.
      zipFileSeek(zip, end > 1000 ? end - 1000 : 0, SEEK_SET);
      zipFileRead(buffer.data(), 7, 10000, zip);
    }
    zipFileSeek(zip, 0, SEEK_SET);
    zipFileRead(buffer.data(), 1, buffer.size(), zip);
    // Only even entries are verified, so the step to the next entry is tried both with and without
    // a verify before it.
    if (entry % 2 == 0) {
      zipFileVerifyEntry(zip);
    }
    if (zipFileNextEntry(zip) != 0) {
      break;
    }
  }
  zipFileClose(zip);
  return 0;
}
