// The zip stream over archives written by Python's zipfile module, and over archives damaged on
// purpose after writing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "floppy/zip.h"
#include "floppy_fixtures.h"

namespace {

using floppytest::Bytes;
using floppytest::makeZip;
using floppytest::mixedBytes;
using floppytest::readFile;
using floppytest::ScratchDir;
using floppytest::writeFile;

Bytes readAll(ZipFile* zip, size_t expected) {
  Bytes out(expected + 16);
  const size_t got = zipFileRead(out.data(), 1, out.size(), zip);
  out.resize(got);
  return out;
}

// Offset of the first local header's compressed-size field etc.
constexpr size_t kFlagsField = 6;
constexpr size_t kCrcField = 14;
constexpr size_t kCompressedField = 18;
constexpr size_t kUncompressedField = 22;

TEST(ZipFile, PlainFileReadsAsItself) {
  ScratchDir dir;
  const Bytes data = mixedBytes(3000, 1);
  writeFile(dir.path("plain.st"), data);
  ZipFile* zip = zipFileOpen(dir.path("plain.st").c_str(), "rb");
  ASSERT_NE(zip, nullptr);
  EXPECT_FALSE(zipFileIsArchive(zip));
  EXPECT_EQ(zipFileEntryName(zip), nullptr);
  EXPECT_TRUE(zipFileVerifyEntry(zip));
  ASSERT_EQ(zipFileSeek(zip, 0, SEEK_END), 0);
  EXPECT_EQ(zipFileTell(zip), 3000);
  ASSERT_EQ(zipFileSeek(zip, 100, SEEK_SET), 0);
  uint8_t four[4];
  ASSERT_EQ(zipFileRead(four, 2, 2, zip), 2u);
  EXPECT_EQ(0, std::memcmp(four, data.data() + 100, 4));
  EXPECT_EQ(zipFileTell(zip), 104);
  // Seeks outside the data, or with an unknown origin, change nothing.
  EXPECT_EQ(zipFileSeek(zip, -105, SEEK_CUR), -1);
  EXPECT_EQ(zipFileSeek(zip, 1, SEEK_END), -1);
  EXPECT_EQ(zipFileSeek(zip, 0, 7), -1);
  EXPECT_EQ(zipFileTell(zip), 104);
  // Only whole items are read at the end.
  ASSERT_EQ(zipFileSeek(zip, -5, SEEK_END), 0);
  uint8_t items[8];
  EXPECT_EQ(zipFileRead(items, 2, 4, zip), 2u);
  EXPECT_EQ(zipFileNextEntry(zip), -1);
  EXPECT_EQ(zipFileRead(items, 1, 1, zip), 0u);
  EXPECT_EQ(zipFileTell(zip), -1);
  zipFileClose(zip);
  EXPECT_EQ(zipFileOpen(dir.path("missing.st").c_str(), "rb"), nullptr);
}

TEST(ZipFile, StoredAndDeflatedEntriesInOrder) {
  ScratchDir dir;
  const Bytes stored = mixedBytes(5000, 2);
  const Bytes small = mixedBytes(262143, 3);
  const Bytes large = mixedBytes(262144, 4);
  const std::string longName = std::string(300, 'n') + ".st";
  makeZip(dir.path("a.zip"), {{"STORED.ST", stored, false},
                               {"games/small.msa", small, true},
                               {"large.st", large, true},
                               {longName, stored, true}});
  ZipFile* zip = zipFileOpen(dir.path("a.zip").c_str(), "rb");
  ASSERT_NE(zip, nullptr);
  ASSERT_TRUE(zipFileIsArchive(zip));
  EXPECT_STREQ(zipFileEntryName(zip), "STORED.ST");
  EXPECT_EQ(zip->decoder, nullptr);
  EXPECT_TRUE(readAll(zip, stored.size()) == stored);
  EXPECT_TRUE(zipFileVerifyEntry(zip));

  ASSERT_EQ(zipFileNextEntry(zip), 0);
  EXPECT_STREQ(zipFileEntryName(zip), "games/small.msa");
  // Seeking to the end decodes nothing.
  ASSERT_EQ(zipFileSeek(zip, 0, SEEK_END), 0);
  EXPECT_EQ(zipFileTell(zip), 262143);
  EXPECT_EQ(zip->consumed, 0u);
  ASSERT_EQ(zipFileSeek(zip, 0, SEEK_SET), 0);
  EXPECT_EQ(zip->output, ZipOutputChunks);
  EXPECT_TRUE(readAll(zip, small.size()) == small);
  EXPECT_TRUE(zipFileVerifyEntry(zip));

  ASSERT_EQ(zipFileNextEntry(zip), 0);
  EXPECT_STREQ(zipFileEntryName(zip), "large.st");
  EXPECT_EQ(zip->output, ZipOutputTempFile);
  // Reading from the middle first, then from the start, both come from the decoded data.
  ASSERT_EQ(zipFileSeek(zip, 200000, SEEK_SET), 0);
  uint8_t middle[1000];
  ASSERT_EQ(zipFileRead(middle, 1, sizeof(middle), zip), sizeof(middle));
  EXPECT_EQ(0, std::memcmp(middle, large.data() + 200000, sizeof(middle)));
  ASSERT_EQ(zipFileSeek(zip, 0, SEEK_SET), 0);
  EXPECT_TRUE(readAll(zip, large.size()) == large);
  EXPECT_TRUE(zipFileVerifyEntry(zip));

  ASSERT_EQ(zipFileNextEntry(zip), 0);
  EXPECT_EQ(std::string(zipFileEntryName(zip)), longName);
  EXPECT_TRUE(readAll(zip, stored.size()) == stored);
  // After the last entry the walk ends at the central directory.
  EXPECT_EQ(zipFileNextEntry(zip), -1);
  EXPECT_EQ(zipFileEntryName(zip), nullptr);
  uint8_t byte;
  EXPECT_EQ(zipFileRead(&byte, 1, 1, zip), 0u);
  zipFileClose(zip);
}

TEST(ZipFile, PartialReadOfALongEntryFeedsOnlyWhatItNeeds) {
  ScratchDir dir;
  const Bytes noisy = mixedBytes(400000, 5);
  makeZip(dir.path("long.zip"), {{"long.st", noisy, true}});
  ZipFile* zip = zipFileOpen(dir.path("long.zip").c_str(), "rb");
  ASSERT_NE(zip, nullptr);
  uint8_t boot[512];
  ASSERT_EQ(zipFileRead(boot, 1, sizeof(boot), zip), sizeof(boot));
  EXPECT_EQ(0, std::memcmp(boot, noisy.data(), sizeof(boot)));
  EXPECT_EQ(zip->consumed, 8192u);
  // The stream did not reach its end: closing answers 1 and checks no CRC.
  EXPECT_EQ(zipFileClose(zip), 1);
}

// Writes a one-entry archive, applies the damage to its bytes, and opens it.
struct Damaged {
  ScratchDir dir;
  Bytes data;
  ZipFile* zip = nullptr;
  Damaged(bool deflate, void (*damage)(Bytes&)) {
    data = mixedBytes(20000, 6);
    makeZip(dir.path("d.zip"), {{"disk.st", data, deflate}});
    Bytes archive = readFile(dir.path("d.zip"));
    damage(archive);
    writeFile(dir.path("d.zip"), archive);
    zip = zipFileOpen(dir.path("d.zip").c_str(), "rb");
  }
};

TEST(ZipFile, DamagedEntriesAreRefusedAtVerification) {
  struct Case {
    const char* what;
    bool deflate;
    void (*damage)(Bytes&);
    bool readsWhole;  // the data itself can still be read in full
  };
  const Case cases[] = {
      {"deflated, wrong CRC", true, [](Bytes& a) { a[kCrcField] ^= 1; }, true},
      {"stored, wrong CRC", false, [](Bytes& a) { a[kCrcField] ^= 1; }, true},
      {"deflated, stream cut short", true,
       [](Bytes& a) { floppytest::putLe32(a, kCompressedField, floppytest::le32(a, kCompressedField) / 2); },
       false},
      {"deflated, decodes to more than announced", true,
       [](Bytes& a) { floppytest::putLe32(a, kUncompressedField, 19000); }, false},
      {"deflated, claims gigabytes", true, [](Bytes& a) { floppytest::putLe32(a, kUncompressedField, 0xF0000000); },
       true},
      {"stored, sizes disagree", false,
       [](Bytes& a) { floppytest::putLe32(a, kUncompressedField, 0xF0000000); }, false},
      {"encrypted", true, [](Bytes& a) { a[kFlagsField] |= 1; }, false},
      {"method 12", true, [](Bytes& a) { a[8] = 12; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Damaged d(c.deflate, c.damage);
    ASSERT_NE(d.zip, nullptr);
    EXPECT_STREQ(zipFileEntryName(d.zip), "disk.st");  // listed by name in every case
    Bytes got(d.data.size());
    const size_t read = zipFileRead(got.data(), 1, got.size(), d.zip);
    if (c.readsWhole) {
      EXPECT_EQ(read, d.data.size());
      EXPECT_TRUE(got == d.data);
    } else {
      EXPECT_EQ(read, 0u);
    }
    EXPECT_FALSE(zipFileVerifyEntry(d.zip));
    EXPECT_EQ(zipFileClose(d.zip), 1);
  }
}

// An archive written by a stream: the local headers hold no sizes (flags bit 3); they and the
// CRC come from the central directory and must agree with the descriptor after the data.
TEST(ZipFile, StreamedEntriesWithDataDescriptorsAreRead) {
  ScratchDir dir;
  const Bytes first = mixedBytes(737280, 31);
  const Bytes second = mixedBytes(4000, 32);
  makeZip(dir.path("s.zip"), {{"first.st", first, true}, {"second.msa", second, false}}, true);
  Bytes archive = readFile(dir.path("s.zip"));
  ASSERT_NE(archive[kFlagsField] & 8, 0) << "the fixture is not a streamed archive";
  EXPECT_EQ(floppytest::le32(archive, kCompressedField), 0u);

  ZipFile* zip = zipFileOpen(dir.path("s.zip").c_str(), "rb");
  ASSERT_NE(zip, nullptr);
  EXPECT_STREQ(zipFileEntryName(zip), "first.st");
  EXPECT_TRUE(readAll(zip, first.size()) == first);
  EXPECT_TRUE(zipFileVerifyEntry(zip));
  ASSERT_EQ(zipFileNextEntry(zip), 0);
  EXPECT_STREQ(zipFileEntryName(zip), "second.msa");
  EXPECT_TRUE(readAll(zip, second.size()) == second);
  EXPECT_TRUE(zipFileVerifyEntry(zip));
  EXPECT_EQ(zipFileNextEntry(zip), -1);
  zipFileClose(zip);

  // A descriptor that disagrees with the central directory refuses the entry.
  // The first entry's descriptor ends where the second local header begins.
  size_t secondHeader = 4;
  while (secondHeader + 4 <= archive.size() && floppytest::le32(archive, secondHeader) != kZipLocalSignature) {
    secondHeader += 1;
  }
  const size_t descriptor = secondHeader - 16;
  ASSERT_EQ(floppytest::le32(archive, descriptor), kZipDescriptorSignature);
  archive[descriptor + 4] ^= 1;
  writeFile(dir.path("bad.zip"), archive);
  zip = zipFileOpen(dir.path("bad.zip").c_str(), "rb");
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(zipFileRead(archive.data(), 1, 16, zip), 0u);
  EXPECT_EQ(zipFileClose(zip), 1);
}

TEST(ZipFile, TheWalkOnlyMovesForward) {
  ScratchDir dir;
  const Bytes data = mixedBytes(3000, 8);
  makeZip(dir.path("w.zip"), {{"one.st", data, false}, {"two.st", data, false}});
  Bytes archive = readFile(dir.path("w.zip"));
  // A compressed size that points past the end of the file ends the walk.
  floppytest::putLe32(archive, kCompressedField, 0xFFFFFFFF);
  writeFile(dir.path("w.zip"), archive);
  ZipFile* zip = zipFileOpen(dir.path("w.zip").c_str(), "rb");
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(zipFileNextEntry(zip), -1);
  EXPECT_EQ(zipFileNextEntry(zip), -1);
  zipFileClose(zip);
}

}  // namespace
