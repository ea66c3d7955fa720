// The ROM list (classification, ids, activation rules) and TOS loading with relocation.
#include "frontend_test_support.h"

namespace {

// Builds a file image of exactly `size` bytes: the given values first, zeros after them. There
// must be no more values than `size`, since the copy doesn't check. The default of 64 gives a
// header long enough to classify, while bytes({0x60, 0x2E}, 2) gives a file that ends right after
// its two mark bytes.
std::string bytes(std::initializer_list<int> values, size_t size = 64) {
  std::string out(size, '\0');
  size_t at = 0;
  for (int v : values) out[at++] = static_cast<char>(v);
  return out;
}

// The ROM list is global state, so it is emptied on both sides of each test; a leftover entry
// would shift counts and indices, or make a path count as a duplicate.
class RomListTest : public ::testing::Test {
 protected:
  void SetUp() override { romListClear(); }
  void TearDown() override { romListClear(); }
  ScratchFolder folder;
};

}  // namespace

TEST_F(RomListTest, ClassificationByFirstBytes) {
  struct Row {
    std::string header;
    RomKind kind;
  };
  const Row rows[] = {
      {bytes({0x60, 0x2E}), RomKindTos},
      {bytes({0x60, 0x1E}), RomKindTos},
      {bytes({0x60, 0x2F}), RomKindNone},
      {bytes({0xFA, 0x52, 0x23, 0x5F}), RomKindDiagnosticCartridge},
      {bytes({0xAB, 0xCD, 0xEF, 0x42}), RomKindApplicationCartridge},
      {bytes({0xAB, 0xCD, 0xEF, 0x43}), RomKindNone},
      {bytes({0x60, 0x2E}, 2), RomKindNone},              // a TOS image of two bytes is cut short
      {bytes({0xFA, 0x52, 0x23}, 3), RomKindNone},        // too short for the cartridge mark
      {std::string(), RomKindNone},                       // empty file
  };
  // Each row gets its own file name, because the list refuses a path it already holds.
  int n = 0;
  for (const Row& row : rows) {
    const std::string name = "rom" + std::to_string(n++) + ".img";
    writeFile(name, row.header);
    const int32_t id = romListAdd(name.c_str());
    // For a refused file the id is -1, and asking for the kind of that id must give RomKindNone.
    EXPECT_EQ(romListGetKind(id), row.kind) << name;
    EXPECT_EQ(id >= 0, row.kind != RomKindNone) << name;
    if (id >= 0) {
      EXPECT_EQ(std::memcmp(romListGetHeader(id), row.header.data(), row.header.size()), 0);
      // If the file is shorter than kRomHeaderSize, the rest of the stored header must read as
      // zeros.
      for (size_t at = row.header.size(); at < kRomHeaderSize; at += 1) EXPECT_EQ(romListGetHeader(id)[at], 0);
    }
  }
  EXPECT_EQ(romListAdd("no-such-file.img"), -1);
  EXPECT_EQ(romListAdd(std::string(kRomPathSize, 'a').c_str()), -1) << "a path longer than an entry holds";
}

// The list refuses a TOS image cut short as the loader does, saying why.
TEST_F(RomListTest, CutTosImageIsRefusedWithItsReason) {
  // The image's long words are big-endian: the reset address at offset 4 and the base at offset 8.
  // With base 0xFC0000 and 0x1000 bytes, the image covers 0xFC0000 to 0xFC0FFF.
  std::string image(0x1000, '\0');
  image[0] = 0x60;
  image[1] = 0x2E;
  image[5] = static_cast<char>(0xFC);
  image[6] = 0x10;  // reset address 0xFC1000: one byte past the image
  image[9] = static_cast<char>(0xFC);
  writeFile("cut.img", image);
  // Starts as the success value, so the check below passes only if the call writes the status.
  RomAddStatus status = RomAddAdded;
  std::string reason;
  EXPECT_EQ(romListAddChecked("cut.img", &status, &reason), -1);
  EXPECT_EQ(status, RomAddBadTos);
  EXPECT_EQ(reason, "TOS image cut.img is cut short or damaged: its reset address lies outside the image.");
  image[6] = 0x0F;
  image[7] = static_cast<char>(0xFE);  // 0xFC0FFE: the last word
  writeFile("whole.img", image);
  EXPECT_GE(romListAdd("whole.img"), 0);
}

TEST_F(RomListTest, IdsDuplicatesAndIndices) {
  writeFile("Tos.img", bytes({0x60, 0x2E}));
  writeFile("cart.img", bytes({0xFA, 0x52, 0x23, 0x5F}));
  const int32_t tos = romListAdd("Tos.img");
  EXPECT_EQ(romListAdd("TOS.IMG"), -1) << "the same path in another case";
  EXPECT_EQ(romListCount(), 1);
  const int32_t cart = romListAdd("cart.img");
  EXPECT_NE(tos, cart);
  // An index is a position in the list, not an id or the order of adding: cart.img was added
  // second but stands first.
  EXPECT_EQ(romListIdAt(0), cart);
  EXPECT_EQ(romListIdAt(1), tos);
  EXPECT_EQ(romListIdAt(2), -1) << "an index equal to the count";
  EXPECT_EQ(romListIdAt(-1), -1);
  romListRemove(cart);
  EXPECT_EQ(romListCount(), 1);
  EXPECT_EQ(romListGetPath(cart), nullptr);
  EXPECT_EQ(romListAdd("cart.img"), cart + 1) << "ids are never reused";
}

// At most one entry is active in each class, TOS or cartridge. Selecting an active TOS leaves it
// on, while selecting an active cartridge turns it off. The argument of romListFirstActive picks
// the class: true for cartridges, false for TOS.
TEST_F(RomListTest, ActivationRules) {
  writeFile("t1.img", bytes({0x60, 0x2E}));
  writeFile("t2.img", bytes({0x60, 0x1E}));
  writeFile("c1.img", bytes({0xFA, 0x52, 0x23, 0x5F}));
  writeFile("c2.img", bytes({0xAB, 0xCD, 0xEF, 0x42}));
  const int32_t t1 = romListAdd("t1.img");
  const int32_t t2 = romListAdd("t2.img");
  const int32_t c1 = romListAdd("c1.img");
  const int32_t c2 = romListAdd("c2.img");
  EXPECT_EQ(romListFirstActive(false), -1);

  romListSelect(t1);
  romListSelect(t1);
  EXPECT_EQ(romListIsActive(t1), 1u) << "selecting a TOS entry again keeps it active";
  romListSelect(c1);
  EXPECT_EQ(romListFirstActive(true), c1);
  romListSelect(t2);
  EXPECT_EQ(romListIsActive(t1), 0u);
  EXPECT_EQ(romListFirstActive(false), t2);
  EXPECT_EQ(romListIsActive(c1), 1u) << "the other class is left alone";
  romListSelect(c2);
  EXPECT_EQ(romListIsActive(c1), 0u);
  romListSelect(c2);
  EXPECT_EQ(romListFirstActive(true), -1) << "selecting an active cartridge switches it off";
  // c1 is made active first, so that the unknown id has a cartridge to switch off.
  romListSelect(c1);
  romListSelect(-1);
  EXPECT_EQ(romListFirstActive(true), -1) << "an unknown id switches every cartridge off";
  EXPECT_EQ(romListFirstActive(false), t2);
}

class TosLoadTest : public MachineTest {};

TEST_F(TosLoadTest, ImagesRelocateToTheirBase) {
  struct Row {
    const char* fixture;
    uint32_t base;
    uint32_t size;
    uint32_t markerLong;
  };
  const Row rows[] = {
      {"frontend_tos_fc0000.bin", 0xFC0000, 0x30000, 0xC0DEFC00},
      {"frontend_tos_e00000.bin", 0xE00000, 0x40000, 0xC0DEE000},
  };
  for (const Row& row : rows) {
    startMachine(fixturePath(row.fixture));
    EXPECT_EQ(g_romStart, row.base);
    EXPECT_STREQ(g_tosPath, fixturePath(row.fixture).c_str());
    // The upper bound is inclusive: 0xFC0000 + 0x30000 - 1 = 0xFEFFFF.
    const uint32_t high = row.base + row.size - 1;
    EXPECT_EQ(g_fetchRegions[1].low, row.base);
    EXPECT_EQ(g_fetchRegions[1].high, high);
    for (MemoryRegion* list : {g_readByteRegions, g_readWordRegionsSuper, g_readWordRegionsUser}) {
      const MemoryRegion* record = memoryFindRegionByHost(list, g_romBase);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->low, row.base);
      EXPECT_EQ(record->high, high);
    }
    // Joins the last four bytes of the image from two words at even addresses, 0xFEFFFC and
    // 0xFEFFFE for the first row. This shows that the image is mapped right up to its end.
    const uint32_t marker = (cpuDebugReadWord(high - 3) << 16) | cpuDebugReadWord(high - 1);
    EXPECT_EQ(marker, row.markerLong) << row.fixture;
    // Addresses 0-7 read the image's first 8 bytes.
    const std::string image = readFile(fixturePath(row.fixture));
    for (uint32_t a = 0; a < 8; a += 2) {
      // The casts to uint8_t keep bytes of 0x80 and above from being sign-extended before they are
      // joined high byte first.
      EXPECT_EQ(cpuDebugReadWord(a), (static_cast<uint8_t>(image[a]) << 8) | static_cast<uint8_t>(image[a + 1]));
    }
    // The image runs from its base: it counts in RAM.
    for (int frame = 0; frame < 2; frame += 1) ASSERT_EQ(machineRunFrame(), kCpuResultNormal);
    EXPECT_GT(ramLong(0x600), 1000u) << row.fixture;
    // The next row starts another machine, so this one is shut down inside the loop.
    emuShutdown();
  }
}

TEST_F(TosLoadTest, RefusedImagesKeepTheLoadedOne) {
  startMachine(fixturePath("frontend_tos_fc0000.bin"));
  const std::string good = g_tosPath;
  std::string tooLong = readFile(fixturePath("frontend_tos_e00000.bin"));
  // One word more than the 0x40000 bytes of the fixture, which loads when left as it is.
  tooLong.append(2, '\0');
  writeFile("long.img", tooLong);
  writeFile("short.img", bytes({0x60, 0x2E}, 32));
  struct Row {
    std::string path;
    const char* reasonPart;  // empty: no message (the file is only absent)
  };
  const Row rows[] = {
      {"long.img", "larger than"},
      {"short.img", "shorter than"},
      {"missing.img", ""},
      {std::string(kTosPathSize, 'x'), "too long"},
  };
  for (const Row& row : rows) {
    // Loads the good image again before each row, so the flag is 1 beforehand and the 0 below
    // comes from the refused path.
    tosLoadImage(g_tosPath);
    ASSERT_EQ(g_bTosLoaded, 1);
    tosLoadImage(row.path.c_str());
    EXPECT_EQ(g_bTosLoaded, 0) << row.path;
    // A refusal clears the loaded flag but leaves the path of the last good image, which the next
    // round loads from.
    EXPECT_STREQ(g_tosPath, good.c_str());
    if (row.reasonPart[0] == 0) {
      EXPECT_STREQ(g_tosLoadError, "");
    } else {
      EXPECT_NE(std::string(g_tosLoadError).find(row.reasonPart), std::string::npos) << g_tosLoadError;
    }
  }
  // Nothing past the ROM area was written: the cartridge area still reads 0xFF.
  for (uint32_t at = 0; at < 16; at += 1) EXPECT_EQ(g_cartridgeBase[at], 0xFF);
}
