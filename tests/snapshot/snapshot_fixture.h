// Shared set-up of the machine snapshot tests: a memory block with region lists, the keyboard
// processor, the thirteen registered chunks, and helpers that fill every chunk's state with
// valid values from a seed, build chunk files by hand and read little-endian fields.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

class SnapshotMachineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Every saved field of every chunk set from seed (valid values only); drive A is left alone.
  static void scrambleMachine(uint32_t seed);
  // The whole machine as the chunks save it.
  static Bytes saveAll();
  // The body of one chunk as saved now.
  static Bytes chunkBody(const char (&tag)[5]);
  // The whole machine as saved now with one chunk's body replaced.
  static Bytes machineWith(const char (&tag)[5], const Bytes& body);
  std::string scratch(const std::string& name) const { return (m_folder / name).string(); }

 private:
  Bytes m_block;
  std::filesystem::path m_folder;
};

// A file of one chunk.
Bytes chunkFile(const char (&tag)[5], const Bytes& body);
Bytes withChunkReplaced(const Bytes& file, const char (&tag)[5], const Bytes& body);
uint32_t le32At(const Bytes& bytes, size_t offset);
void putLe32At(Bytes& bytes, size_t offset, uint32_t value);
void appendLe32(Bytes& bytes, uint32_t value);
