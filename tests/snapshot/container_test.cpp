// The snapshot container over chunks of the test's own: framing, order, staging and rollback,
// the stream helpers' bounds, the atomic save and the slots.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "snapshot/data_folder.h"
#include "snapshot/snapshot_stream.h"

namespace {

// Two components: A holds three words, B a string and a packed block.
uint32_t s_a[3];
char s_bText[32];
uint8_t s_bBlock[1000];
bool s_bFailApply = false;

bool aSave(SnapshotStream* stream) {
  snapWriteU32(stream, 1);
  for (uint32_t value : s_a) snapWriteU32(stream, value);
  return true;
}

bool aLoad(SnapshotStream* stream) {
  snapReadU32(stream);
  uint32_t staged[3];
  for (uint32_t& value : staged) value = snapReadU32(stream);
  if (staged[0] > 1000) return false;  // the component's own range check
  if (!snapStaging(stream)) std::memcpy(s_a, staged, sizeof staged);
  return true;
}

bool bSave(SnapshotStream* stream) {
  snapWriteU32(stream, 1);
  snapWriteString(stream, s_bText);
  snapWriteCompressed(stream, s_bBlock, sizeof s_bBlock);
  return true;
}

bool bLoad(SnapshotStream* stream) {
  snapReadU32(stream);
  char text[32] = {};
  if (!snapReadString(stream, text, sizeof text)) return false;
  std::vector<uint8_t> block(sizeof s_bBlock);
  uint32_t raw = 0;
  if (!snapReadCompressed(stream, block.data(), sizeof s_bBlock, &raw) || raw != sizeof s_bBlock) return false;
  if (snapStaging(stream)) return true;
  if (s_bFailApply) return false;
  std::memcpy(s_bText, text, sizeof text);
  std::memcpy(s_bBlock, block.data(), sizeof s_bBlock);
  return true;
}

int s_afterLoads = 0;

class SnapshotContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    snapshotRegistryInit();
    ASSERT_TRUE(snapshotRegisterChunk(snapshotTag("AAAA"), aLoad, aSave));
    ASSERT_TRUE(snapshotRegisterChunk(snapshotTag("B!B "), bLoad, bSave));
    g_snapshotAfterLoad = [] { s_afterLoads += 1; };
    s_afterLoads = 0;
    s_bFailApply = false;
    setState(1);
    folder = std::filesystem::temp_directory_path() / ("kalmo_snapshot_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    g_snapshotAfterLoad = nullptr;
    std::filesystem::remove_all(folder);
  }
  static void setState(uint32_t seed) {
    for (uint32_t i = 0; i < 3; ++i) s_a[i] = seed * 10 + i;
    std::memset(s_bText, 0, sizeof s_bText);
    std::snprintf(s_bText, sizeof s_bText, "text %u", seed);
    for (size_t i = 0; i < sizeof s_bBlock; ++i) s_bBlock[i] = static_cast<uint8_t>((i * seed) >> 3);
  }
  static std::vector<uint8_t> stateBytes() {
    std::vector<uint8_t> bytes(sizeof s_a + sizeof s_bText + sizeof s_bBlock);
    std::memcpy(bytes.data(), s_a, sizeof s_a);
    std::memcpy(bytes.data() + sizeof s_a, s_bText, sizeof s_bText);
    std::memcpy(bytes.data() + sizeof s_a + sizeof s_bText, s_bBlock, sizeof s_bBlock);
    return bytes;
  }
  std::filesystem::path folder;
};

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

}  // namespace

TEST_F(SnapshotContainerTest, FramingOrderAndRoundTrip) {
  std::vector<uint8_t> file;
  ASSERT_TRUE(snapshotSaveToBytes(file));
  // Tag characters in reading order, each length equal to its body.
  ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "AAAA");
  EXPECT_EQ(le32(file, 4), 16u);
  ASSERT_EQ(std::string(file.begin() + 24, file.begin() + 28), "B!B ");
  EXPECT_EQ(24 + 8 + le32(file, 28), file.size());
  const std::vector<uint8_t> saved = stateBytes();
  setState(7);
  ASSERT_TRUE(snapshotLoadFromBytes(file)) << g_snapshotError;
  EXPECT_EQ(stateBytes(), saved);
  EXPECT_EQ(s_afterLoads, 1);

  // The chunks in the other order give the same state.
  std::vector<uint8_t> swapped(file.begin() + 24, file.end());
  swapped.insert(swapped.end(), file.begin(), file.begin() + 24);
  setState(9);
  ASSERT_TRUE(snapshotLoadFromBytes(swapped)) << g_snapshotError;
  EXPECT_EQ(stateBytes(), saved);
}

TEST_F(SnapshotContainerTest, HostileFilesAreRefusedUntouched) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(snapshotSaveToBytes(good));
  const size_t bStart = 24;
  struct Row {
    const char* name;
    std::vector<uint8_t> file;
  };
  std::vector<Row> rows;
  rows.push_back({"empty", {}});
  rows.push_back({"no chunk B", std::vector<uint8_t>(good.begin(), good.begin() + bStart)});
  rows.push_back({"no chunk A", std::vector<uint8_t>(good.begin() + bStart, good.end())});
  rows.push_back({"truncated inside a header", std::vector<uint8_t>(good.begin(), good.begin() + 5)});
  rows.push_back({"truncated inside a body", std::vector<uint8_t>(good.begin(), good.end() - 3)});
  rows.push_back({"trailing bytes", good});
  rows.back().file.insert(rows.back().file.end(), {'A', 'A'});
  {
    std::vector<uint8_t> file = good;
    file[4] = 20;  // the first body claims more than its loader reads
    rows.push_back({"length too long", file});
  }
  {
    std::vector<uint8_t> file = good;
    file[4] = 12;  // the first loader reads past its body
    rows.push_back({"length too short", file});
  }
  {
    std::vector<uint8_t> file = good;
    file[bStart + 4] = 0xFF;
    file[bStart + 7] = 0x7F;
    rows.push_back({"length past the end of the file", file});
  }
  {
    std::vector<uint8_t> file = good;
    file[0] = 'Z';
    rows.push_back({"unknown tag", file});
  }
  {
    std::vector<uint8_t> file(good.begin(), good.begin() + 24);
    file.insert(file.end(), good.begin(), good.end());
    rows.push_back({"chunk twice", file});
  }
  {
    std::vector<uint8_t> file = good;
    file[12] = 0xE9;  // s_a[0] = 1001 + ...: out of the component's range
    file[13] = 0x03;
    rows.push_back({"value out of range", file});
  }
  {
    std::vector<uint8_t> file = good;
    file[bStart + 12] = 200;  // string length beyond the body
    rows.push_back({"string too long", file});
  }
  {
    std::vector<uint8_t> file = good;
    const size_t block = bStart + 12 + 4 + le32(good, bStart + 12);
    file[block + 1] = 0x10;  // raw size 4096 + ...: more than the destination holds
    rows.push_back({"raw size above capacity", file});
  }
  {
    std::vector<uint8_t> file = good;
    const size_t block = bStart + 12 + 4 + le32(good, bStart + 12);
    file[block + 6] = 0x01;  // packed size beyond the body
    rows.push_back({"packed size too long", file});
  }
  {
    std::vector<uint8_t> file = good;
    const size_t block = bStart + 12 + 4 + le32(good, bStart + 12);
    file[block] = 0x10;  // raw size 1000 -> 1000 & ~0xFF | 0x10: the data expands past it
    file[block + 1] = 0x00;
    rows.push_back({"block expands too far", file});
  }
  {
    std::vector<uint8_t> file = good;
    file[file.size() - 2] ^= 0x5A;  // inside the packed bytes
    file[file.size() - 5] ^= 0xA5;
    rows.push_back({"damaged packed bytes", file});
  }
  for (const Row& row : rows) {
    setState(5);
    const std::vector<uint8_t> before = stateBytes();
    EXPECT_FALSE(snapshotLoadFromBytes(row.file)) << row.name;
    EXPECT_NE(g_snapshotError[0], 0) << row.name;
    EXPECT_EQ(stateBytes(), before) << row.name;
    EXPECT_EQ(s_afterLoads, 0) << row.name;
  }
  // The reason names what is missing.
  EXPECT_FALSE(snapshotLoadFromBytes(std::vector<uint8_t>(good.begin(), good.begin() + bStart)));
  EXPECT_STREQ(g_snapshotError, "the snapshot is incomplete: it has no chunk B!B ");
  EXPECT_FALSE(snapshotLoadFromBytes({}));
  EXPECT_STREQ(g_snapshotError, "the snapshot file is empty");
}

TEST_F(SnapshotContainerTest, FailureWhileApplyingRollsBack) {
  std::vector<uint8_t> file;
  ASSERT_TRUE(snapshotSaveToBytes(file));
  setState(3);
  const std::vector<uint8_t> before = stateBytes();
  s_bFailApply = true;
  EXPECT_FALSE(snapshotLoadFromBytes(file));
  s_bFailApply = false;
  // Chunk A had been applied from the file; the rollback brought the state before back.
  EXPECT_EQ(stateBytes(), before);
  EXPECT_EQ(s_afterLoads, 1);
}

TEST_F(SnapshotContainerTest, StreamHelpers) {
  SnapshotStream stream;
  snapWriteString(&stream, "A");
  EXPECT_EQ(stream.bytes, (std::vector<uint8_t>{2, 0, 0, 0, 0x41, 0}));
  stream.end = stream.bytes.size();
  char text[1] = {'x'};
  EXPECT_TRUE(snapReadString(&stream, text, sizeof text));
  EXPECT_EQ(text[0], 0);
  // At the end of the body a u32 reads as 0 and marks the stream.
  EXPECT_EQ(snapReadU32(&stream), 0u);
  EXPECT_TRUE(stream.bOverrun);

  SnapshotStream part;
  part.bytes = {1, 2, 3};
  part.end = 3;
  EXPECT_EQ(snapReadU32(&part), 0x030201u);
  EXPECT_TRUE(part.bOverrun);

  // A zero-length string is no counted string.
  SnapshotStream empty;
  snapWriteU32(&empty, 0);
  empty.end = 4;
  char into[8];
  EXPECT_FALSE(snapReadString(&empty, into, sizeof into));
}

TEST_F(SnapshotContainerTest, FileSaveIsAtomicAndLoadChecksTheFile) {
  const std::string path = (folder / "one.Kalmo").string();
  ASSERT_TRUE(snapshotFile(path.c_str(), false)) << g_snapshotError;
  const std::vector<uint8_t> saved = stateBytes();
  setState(4);
  ASSERT_TRUE(snapshotFile(path.c_str(), true)) << g_snapshotError;
  EXPECT_EQ(stateBytes(), saved);
  // Only the snapshot is left in the folder: the temporary file was renamed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

  // A save into a folder that does not exist fails, says so, and writes nothing.
  const std::string missing = (folder / "no" / "two.Kalmo").string();
  EXPECT_FALSE(snapshotFile(missing.c_str(), false));
  EXPECT_NE(std::string(g_snapshotError).find("cannot"), std::string::npos);

  // A save whose chunk fails leaves the old file as it was.
  const auto oldSize = std::filesystem::file_size(path);
  ASSERT_TRUE(snapshotRegisterChunk(snapshotTag("FAIL"), aLoad, [](SnapshotStream*) { return false; }));
  EXPECT_FALSE(snapshotFile(path.c_str(), false));
  EXPECT_EQ(std::filesystem::file_size(path), oldSize);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

  // A folder or a FIFO is no snapshot file.
  EXPECT_FALSE(snapshotFile(folder.string().c_str(), true));
  const std::string fifo = (folder / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(snapshotFile(fifo.c_str(), true));
  EXPECT_FALSE(snapshotFile((folder / "absent").string().c_str(), true));
}

TEST_F(SnapshotContainerTest, RegistryLimits) {
  snapshotRegistryInit();
  EXPECT_TRUE(snapshotRegisterChunk(1, aLoad, aSave));
  EXPECT_FALSE(snapshotRegisterChunk(1, aLoad, aSave));  // a tag is registered once
  for (uint32_t tag = 2; tag <= kSnapshotMaxChunks; ++tag) EXPECT_TRUE(snapshotRegisterChunk(tag, aLoad, aSave));
  EXPECT_FALSE(snapshotRegisterChunk(100, aLoad, aSave));
  EXPECT_EQ(g_snapshotRegistry.count, kSnapshotMaxChunks);
}

TEST_F(SnapshotContainerTest, Slots) {
  EXPECT_STREQ(snapshotSlotPath(0), "MemoryShot/KalmoMemoryShot_1.Kalmo");
  EXPECT_STREQ(snapshotSlotPath(9), "MemoryShot/KalmoMemoryShot_10.Kalmo");
  EXPECT_STREQ(snapshotSlotPath(10), "");
  EXPECT_FALSE(snapshotSaveSlot(-1));
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  std::filesystem::create_directory("MemoryShot");
  EXPECT_TRUE(snapshotSaveSlot(2));
  EXPECT_TRUE(std::filesystem::exists("MemoryShot/KalmoMemoryShot_3.Kalmo"));
  setState(8);
  EXPECT_TRUE(snapshotLoadSlot(2));
  EXPECT_EQ(s_a[0], 10u);
  // No SHOT chunk in these files: no thumbnail.
  EXPECT_FALSE(snapshotLoadPreview(2));
  EXPECT_TRUE(snapshotEraseSlot(2));
  EXPECT_FALSE(snapshotEraseSlot(2));
  EXPECT_FALSE(snapshotLoadSlot(2));
  std::filesystem::current_path(cwd);

  // In the program's data folder, whose folders are made by the first save.
  const std::string data = (folder / "data" / "Kalmo").string();
  dataFolderSet(data.c_str());
  EXPECT_EQ(std::string(snapshotSlotPath(0)), data + "/MemoryShot/KalmoMemoryShot_1.Kalmo");
  EXPECT_TRUE(snapshotSaveSlot(0));
  EXPECT_TRUE(std::filesystem::exists(data + "/MemoryShot/KalmoMemoryShot_1.Kalmo"));
  EXPECT_TRUE(snapshotLoadSlot(0));
  // A folder too long for a path names no slot file.
  dataFolderSet(std::string(5000, 'x').c_str());
  EXPECT_STREQ(snapshotSlotPath(0), "");
  EXPECT_FALSE(snapshotSaveSlot(0));
  dataFolderSet("");
}
