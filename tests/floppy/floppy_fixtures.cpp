/*
 * Gives tests a temporary folder to work in, repeatable test data, and archives built by running a
 * generated Python script through the shell. makeZip uses writeFile for its script and entry files
 * and leaves them beside the archive, so a path inside a ScratchDir lets the destructor clear them
 * away too. The little-endian helpers work directly on a buffer and need the caller to keep the
 * whole field inside it.
 */
#include "floppy_fixtures.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace floppytest {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kalmo-floppy-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  // mkdtemp has replaced the X's in pattern in place, so the real folder name is known only after
  // the call.
  root_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

// A file that cannot be opened gives an empty result, not an exception.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes mixedBytes(size_t count, uint32_t seed) {
  Bytes out;
  out.reserve(count);
  // Xorshift never leaves state zero; the + 1 makes seed 0 start from 1.
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  static const char kText[] = "The quick brown fox jumps over the lazy dog. ATARI ST 520 STFM ";
  while (out.size() < count) {
    const uint32_t kind = next() % 4;
    const size_t length = 1 + next() % 300;
    for (size_t i = 0; i < length && out.size() < count; ++i) {
      switch (kind) {
        case 0: out.push_back(static_cast<uint8_t>(next())); break;       // noise
        case 1: out.push_back(static_cast<uint8_t>(length)); break;       // a run
        case 2: out.push_back(static_cast<uint8_t>(kText[i % (sizeof(kText) - 1)])); break;
        // Offsets divisible by 16 store their low byte, the others 0xE5: i = 16 gives 0x10, i = 17
        // gives 0xE5, i = 256 gives 0.
        default: out.push_back(static_cast<uint8_t>(i & 0x0F ? 0xE5 : i)); break;
      }
    }
  }
  return out;
}

void makeZip(const std::string& path, const std::vector<ZipEntrySpec>& entries, bool streamed) {
  std::string script = path + ".py";
  // Written to a pipe, zipfile cannot seek back: each entry then carries flags bit 3 and its
  // sizes and CRC in a data descriptor after the data.
  std::string command = streamed ? "import sys, zipfile\nz = zipfile.ZipFile(sys.stdout.buffer, 'w')\n"
                                 : "import zipfile\nz = zipfile.ZipFile(r'" + path + "', 'w')\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string dataPath = path + ".entry" + std::to_string(i);
    writeFile(dataPath, entries[i].data);
    command += "z.write(r'" + dataPath + "', arcname=r'" + entries[i].name + "', compress_type=" +
               (entries[i].deflate ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED") + ")\n";
  }
  command += "z.close()\n";
  writeFile(script, Bytes(command.begin(), command.end()));
  const std::string run = "python3 '" + script + "'" + (streamed ? " | cat > '" + path + "'" : std::string());
  if (std::system(run.c_str()) != 0) {
    throw std::runtime_error("python3 zipfile failed");
  }
}

uint32_t le32(const Bytes& bytes, size_t offset) {
  // The top byte is widened to unsigned first, since shifting it as an int could reach the sign
  // bit.
  return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
         (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

void putLe16(Bytes& bytes, size_t offset, uint32_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void putLe32(Bytes& bytes, size_t offset, uint32_t value) {
  putLe16(bytes, offset, value & 0xFFFF);
  putLe16(bytes, offset + 2, value >> 16);
}

}  // namespace floppytest
