// Memory map and region lists: lookups, RAM size, ROM relocation, screen window, loaders.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine_fixture.h"

namespace {

// Fixture for the map and loader tests. m_files collects the path of each file a test writes, so
// TearDown can delete them after a failed test too.
class MemoryMapTest : public MachineTest {
 protected:
  // The stream closes on return, so the bytes are in the file before a loader opens it. A second
  // write under the same name replaces the first.
  std::string writeTempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (std::filesystem::temp_directory_path() / ("kalmo_memory_" + name)).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    m_files.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::string& path : m_files) std::remove(path.c_str());
    MachineTest::TearDown();
  }
  std::vector<std::string> m_files;
};

// RAM is record 0 in the fetch, byte-read and supervisor lists but record 1 in the user word-read
// and write lists. Size index 1 gives 0x100000, so the last address that can be read or fetched is
// 0x0FFFFF.
TEST_F(MemoryMapTest, RamSizeIndexSelectsSizeAndMovesReadBounds) {
  struct Case {
    uint32_t index;
    uint32_t size;
  };
  // Index 4 acts like 0 and index 7 like 3, so an index above 3 still selects a valid size.
  const Case cases[] = {{0, 0x80000}, {1, 0x100000}, {2, 0x200000}, {3, 0x200000}, {7, 0x200000}, {4, 0x80000}};
  for (const Case& c : cases) {
    memorySetRamSize(c.index);
    EXPECT_EQ(g_ramSize, c.size) << "index " << c.index;
    EXPECT_EQ(g_fetchRegions[0].high, c.size - 1);
    EXPECT_EQ(g_readByteRegions[0].high, c.size - 1);
    EXPECT_EQ(g_readWordRegionsSuper[0].high, c.size - 1);
    EXPECT_EQ(g_readWordRegionsUser[1].high, c.size - 1);
    EXPECT_EQ(g_writeWordRegions[1].high, kRamAreaSize - 1) << "write records always reach 4 MB";
  }
}

// With 512 KB fitted, 0x07FFFE is the last readable word and 0x080000 the first beyond it. The
// write there lands because write records ignore the fitted size; the read limit alone hides it.
TEST_F(MemoryMapTest, WritesAboveRamSizeAreStoredButReadAsOnes) {
  memorySetRamSize(0);
  EXPECT_EQ(readWord(g_readWordRegionsSuper, 0x080000), 0xFFFFu);
  EXPECT_TRUE(writeWord(g_writeWordRegions, 0x080000, 0x1234));
  EXPECT_EQ(ramWord(0x080000), 0x1234u);
  EXPECT_EQ(readWord(g_readWordRegionsSuper, 0x080000), 0xFFFFu);
  EXPECT_EQ(readWord(g_readWordRegionsSuper, 0x07FFFE), 0u);
}

TEST_F(MemoryMapTest, LookupTable) {
  putRomWord(0, 0x602E);
  std::memset(g_cartridgeBase, 0xAB, 2);
  // RAM keeps words in host byte order, so copying a uint16_t plants the word the guest reads. A
  // guest byte read at even address 4 must still return the high half, 0x4E.
  const uint16_t ramWordValue = 0x4E71;
  std::memcpy(g_ramBase + 0x10, &ramWordValue, 2);
  std::memcpy(g_ramBase + 4, &ramWordValue, 2);
  struct Case {
    const char* what;
    const MemoryRegion* list;
    uint32_t address;
    bool word;
    uint32_t expected;
    bool busError;
  };
  // The flag separates two kinds of 0xFFFF: 0x3FFFFE is above the fitted RAM but below 4 MB and
  // raises nothing, while 0x500000 has no record and raises a bus error. Address 4 is refused only
  // to the user word list.
  const Case cases[] = {
      {"supervisor word read of low RAM", g_readWordRegionsSuper, 0x000004, true, 0x4E71, false},
      {"user word read of address 4", g_readWordRegionsUser, 0x000004, true, 0xFFFF, true},
      {"user byte read of address 4", g_readByteRegions, 0x000004, false, 0x4E, false},
      {"user word read of 0x10", g_readWordRegionsUser, 0x000010, true, 0x4E71, false},
      {"ROM word", g_readWordRegionsSuper, 0xFC0000, true, 0x602E, false},
      {"ROM word in user mode", g_readWordRegionsUser, 0xFC0000, true, 0x602E, false},
      {"cartridge word", g_readWordRegionsSuper, 0xFA0000, true, 0xABAB, false},
      {"RAM above the fitted size, below 4 MB", g_readWordRegionsSuper, 0x3FFFFE, true, 0xFFFF, false},
      {"unmapped word", g_readWordRegionsSuper, 0x500000, true, 0xFFFF, true},
      {"unmapped byte", g_readByteRegions, 0x400000, false, 0xFF, true},
      {"the Falcon's IDE port on an ST", g_readByteRegions, 0xF00039, false, 0xFF, true},
      {"unmapped in user mode", g_readWordRegionsUser, 0xE00000, true, 0xFFFF, true},
      {"unmapped gap below I/O", g_readWordRegionsSuper, 0xFF0000, true, 0xFFFF, true},
      {"last word of the gap below I/O", g_readWordRegionsSuper, 0xFF7FFE, true, 0xFFFF, true},
      {"last word of the default ROM range", g_readWordRegionsSuper, 0xFF0000 - 2, true, 0, false},
  };
  for (const Case& c : cases) {
    const uint32_t value = c.word ? readWord(c.list, c.address) : readByte(c.list, c.address);
    EXPECT_EQ(value, c.expected) << c.what;
    // Taking the flag also clears it, so one case's bus error does not carry over into the next.
    EXPECT_EQ(takeBusError(), c.busError) << c.what;
  }
}

TEST_F(MemoryMapTest, WritesWithoutRecordRaiseBusError) {
  // Until it is aimed, the window covers low memory and would accept the write to address 4. Moved
  // away, it leaves that address without a write record, while address 8 still belongs to RAM.
  memoryAimScreenWindow(0x078000);
  const uint32_t refused[] = {0xFC0000, 0xFA0000, 0x500000, 0x000004, 0x400000, 0xFF7FFE};
  for (uint32_t address : refused) EXPECT_FALSE(writeWord(g_writeWordRegions, address, 0x1234)) << std::hex << address;
  EXPECT_TRUE(writeWord(g_writeWordRegions, 0x000008, 0x1234));
  EXPECT_EQ(ramWord(8), 0x1234u);
}

// The window spans 0x10000 bytes: aimed at 0x078000 it ends at 0x078000 + 0xFFFF = 0x087FFF. It is
// record 0 in both write lists, and the two must move together.
TEST_F(MemoryMapTest, ScreenWindowCoversLowMemoryUntilFirstFrameEnd) {
  EXPECT_TRUE(writeWord(g_writeWordRegions, 0x000004, 0xBEEF));
  EXPECT_EQ(ramWord(4), 0xBEEFu);
  memoryAimScreenWindow(0x078000);
  EXPECT_FALSE(writeWord(g_writeWordRegions, 0x000004, 0x1111));
  EXPECT_EQ(ramWord(4), 0xBEEFu);
  EXPECT_EQ(g_writeByteRegions[0].low, 0x078000u);
  EXPECT_EQ(g_writeByteRegions[0].high, 0x087FFFu);
  EXPECT_EQ(g_writeWordRegions[0].low, 0x078000u);
  EXPECT_EQ(g_writeWordRegions[0].high, 0x087FFFu);
}

// 0x3F8000 + 0xFFFF would be 0x407FFF, past the 4 MB area, so the end is cut to 0x3FFFFF. Words 0
// and 0x7FFE are where writes to 0x400000 and 0x407FFE would land if addresses wrapped.
TEST_F(MemoryMapTest, ScreenWindowAtTopOfRamNeverWrapsIntoLowRam) {
  memoryAimScreenWindow(0x3F8000);
  EXPECT_EQ(g_writeWordRegions[0].high, 0x3FFFFFu);
  EXPECT_TRUE(writeWord(g_writeWordRegions, 0x3FFFFE, 0x5555));
  EXPECT_EQ(ramWord(0x3FFFFE), 0x5555u);
  EXPECT_FALSE(writeWord(g_writeWordRegions, 0x400000, 0x7777));
  EXPECT_FALSE(writeWord(g_writeWordRegions, 0x407FFE, 0x7777));
  EXPECT_EQ(ramWord(0), 0u);
  EXPECT_EQ(ramWord(0x7FFE), 0u);
}

TEST_F(MemoryMapTest, RomRelocationMovesEveryRomRecord) {
  putRomWord(0, 0x602E);
  putRomWord(0x3FFFE, 0x1234);
  memoryMoveRom(0xE00000, kRomAreaSize);
  EXPECT_EQ(g_romStart, 0xE00000u);
  // Each list has its own ROM record; if one were missed, supervisor and user reads would see ROM
  // at different addresses.
  const MemoryRegion* lists[] = {g_readWordRegionsSuper, g_readWordRegionsUser};
  for (const MemoryRegion* list : lists) {
    EXPECT_EQ(readWord(list, 0xE00000), 0x602Eu);
    EXPECT_EQ(readWord(list, 0xE3FFFE), 0x1234u);
    EXPECT_EQ(readWord(list, 0xFC0000), 0xFFFFu);
  }
  const FetchRegion* fetch = fetchRegion(0xE3FFFE);
  ASSERT_NE(fetch, nullptr);
  uint16_t fetched;
  // The region's offset turns a guest address into a host pointer, so it has to change with the
  // ROM start for 0xE3FFFE to reach ROM offset 0x3FFFE.
  std::memcpy(&fetched, reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(0xE3FFFE) + fetch->offset), 2);
  EXPECT_EQ(fetched, 0x1234u);
  EXPECT_EQ(fetchRegion(0xFC0000), nullptr);
  EXPECT_EQ(ramWord(0), 0x602Eu) << "the first 8 ROM bytes are copied to RAM";
}

// The file holds big-endian words, so AA BB loads as 0xAABB. CC becomes the high half of the next
// word, whose low half has no file byte and keeps its old 0x22. The result is the true byte count,
// 3.
TEST_F(MemoryMapTest, LoadSwappedFileOddLengthKeepsLastLowByte) {
  const std::string path = writeTempFile("odd.bin", {0xAA, 0xBB, 0xCC});
  uint8_t* destination = g_ramBase + 0x1000;
  const uint16_t before[2] = {0x1111, 0x2222};
  std::memcpy(destination, before, 4);
  EXPECT_EQ(loadSwappedFile(path.c_str(), destination, 0x100), 3);
  EXPECT_EQ(ramWord(0x1000), 0xAABBu);
  EXPECT_EQ(ramWord(0x1002), 0xCC22u);
}

// The limit is inclusive: 17 bytes are refused at 16 and accepted at 17. The size is checked
// before anything is stored, and an empty file counts as a load of 0 bytes.
TEST_F(MemoryMapTest, LoadSwappedFileRefusals) {
  const std::string path = writeTempFile("big.bin", std::vector<uint8_t>(17, 0x55));
  EXPECT_EQ(loadSwappedFile(path.c_str(), g_ramBase, 16), kLoadTooLarge);
  EXPECT_EQ(ramWord(0), 0u) << "nothing is written when the file does not fit";
  EXPECT_EQ(loadSwappedFile(path.c_str(), g_ramBase, 17), 17);
  EXPECT_EQ(loadSwappedFile("x", g_ramBase, 16), kLoadCannotOpen);
  EXPECT_EQ(loadSwappedFile("/nonexistent/kalmo.rom", g_ramBase, 16), kLoadCannotOpen);
  const std::string empty = writeTempFile("empty.bin", {});
  EXPECT_EQ(loadSwappedFile(empty.c_str(), g_ramBase, 16), 0);
}

// Writes the reset address, base + 0x30, at bytes 4 to 7 and the base at 8 to 11, both big-endian.
// The 0x30 does not carry into byte 6, so the base's low byte must stay below 0xD0.
std::vector<uint8_t> tosImage(uint32_t size, uint32_t base) {
  std::vector<uint8_t> image(size, 0);
  image[0] = 0x60;
  image[1] = 0x2E;
  image[4] = static_cast<uint8_t>(base >> 24);
  image[5] = static_cast<uint8_t>(base >> 16);
  image[6] = static_cast<uint8_t>(base >> 8);
  image[7] = static_cast<uint8_t>(base + 0x30);
  for (int i = 0; i < 4; ++i) image[8 + i] = static_cast<uint8_t>(base >> (24 - 8 * i));
  return image;
}

// The last ROM address is 0xFC0000 + 0x30000 - 1 = 0xFEFFFF. RAM words 4 and 6 show the reset
// address 0x00FC0030 copied down from the image.
TEST_F(MemoryMapTest, TosImageLoadSizesRomRecordsFromImage) {
  const std::string path = writeTempFile("tos.img", tosImage(0x30000, 0xFC0000));
  char error[256] = "";
  EXPECT_EQ(memoryLoadTosImage(path.c_str(), error, sizeof error), 0x30000);
  EXPECT_EQ(g_romStart, 0xFC0000u);
  EXPECT_EQ(g_fetchRegions[1].high, 0xFEFFFFu);
  EXPECT_EQ(readWord(g_readWordRegionsSuper, 0xFC0000), 0x602Eu);
  EXPECT_EQ(ramWord(4), 0x00FCu);
  EXPECT_EQ(ramWord(6), 0x0030u);

  const std::string small = writeTempFile("small.img", tosImage(0x1000, 0xE00000));
  EXPECT_EQ(memoryLoadTosImage(small.c_str(), error, sizeof error), 0x1000);
  EXPECT_EQ(readWord(g_readWordRegionsSuper, 0xE00FFE), 0u);
  EXPECT_EQ(readWord(g_readWordRegionsSuper, 0xE01000), 0xFFFFu) << "ROM records end at the image's end";
  EXPECT_TRUE(takeBusError()) << "past the image nothing answers";
}

TEST_F(MemoryMapTest, TosImageRefusals) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t result;
  };
  std::vector<uint8_t> oddBase = tosImage(0x1000, 0xFC0001);
  // The last image would end at 0xFF0000 + 0x20000 = 0x1010000, beyond the 68000's 24-bit
  // addresses.
  const Case cases[] = {
      {"too_large.img", tosImage(kRomAreaSize + 2, 0xFC0000), kLoadTooLarge},
      {"short.img", std::vector<uint8_t>(kTosHeaderSize - 1, 0x60), kLoadBadImage},
      {"odd_base.img", oddBase, kLoadBadImage},
      {"past_top.img", tosImage(0x20000, 0xFF0000), kLoadBadImage},
  };
  for (const Case& c : cases) {
    const std::string path = writeTempFile(c.name, c.bytes);
    char error[256] = "";
    EXPECT_EQ(memoryLoadTosImage(path.c_str(), error, sizeof error), c.result) << c.name;
    EXPECT_NE(error[0], '\0') << c.name;
    EXPECT_EQ(g_romStart, kRomDefaultStart) << c.name;
    EXPECT_EQ(g_fetchRegions[1].low, kRomDefaultStart) << c.name;
  }
  EXPECT_EQ(g_romBase[kRomAreaSize - 1], 0) << "a refused oversized image writes nothing";
  EXPECT_EQ(g_cartridgeBase[0], 0);
}

}  // namespace

// A TOS image cut short (its reset address, or a ROM address its header holds, past its end)
// is refused before the ROM area changes: the image loaded before stays whole and in place.
TEST_F(MemoryMapTest, CutTosImageLeavesTheLoadedOne) {
  const std::string good = writeTempFile("good.img", tosImage(0x30000, 0xFC0000));
  char error[256] = "";
  ASSERT_EQ(memoryLoadTosImage(good.c_str(), error, sizeof error), 0x30000) << error;
  g_romBase[0x2FFFF] = 0x5A;  // a byte only the loaded image has
  std::vector<uint8_t> resetPastEnd = tosImage(0x1000, 0xE00000);
  resetPastEnd[6] = 0x10;  // reset address 0xE01030
  // The reset address stays at 0xE00030, inside the image, so only the header pointer can cause
  // the refusal.
  std::vector<uint8_t> headerPastEnd = tosImage(0x1000, 0xE00000);
  headerPastEnd[0x15] = 0xE2;  // GEM's parameter block at 0xE20000
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"reset.img", resetPastEnd, "its reset address lies outside the image"},
      {"header.img", headerPastEnd, "its header points past its end"},
  };
  for (const Case& c : cases) {
    const std::string path = writeTempFile(c.name, c.bytes);
    EXPECT_EQ(memoryLoadTosImage(path.c_str(), error, sizeof error), kLoadBadImage) << c.name;
    // Both cases return the same code, so the message is what shows which check refused the image.
    EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(g_romStart, 0xFC0000u) << c.name;
    EXPECT_EQ(g_fetchRegions[1].high, 0xFEFFFFu) << c.name;
    EXPECT_EQ(g_romBase[0x2FFFF], 0x5A) << c.name;
    EXPECT_EQ(readWord(g_readWordRegionsSuper, 0xFC0000), 0x602Eu) << c.name;
  }
}
