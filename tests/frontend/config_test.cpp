// Configuration stores and keys: round trips of every key through both stores, defaults for
// missing stores and keys, conversions, over-long values, '\' paths and the written layout.
#include "frontend_test_support.h"

#include "floppy/fdc.h"
#include "sound/sound_mix.h"

namespace {

// Every configuration variable, with a value other than its default for the round trips.
struct KeyCase {
  const char* name;
  int32_t* variable;
  int32_t changed;
  int32_t defaultValue;
};

std::vector<KeyCase> integerKeys() {
  return {
      {"ForceVBLSync", &ForceVBLSync, 1, 0},   {"FrameSkip", &FrameSkip, 7, 1},
      {"VideoDevice", &VideoDevice, 3, 0},     {"VideoAdapter", &VideoAdapter, 2, 0},
      {"VideoRefresh", &VideoRefresh, 75, 0},  {"bConfirmQuit", &bConfirmQuit, 0, 1},
      {"bForceDesktop", &bForceDesktop, 1, 0}, {"RAMSize", &RAMSize, 1, 2},
      {"FastDisk", &FastDisk, 1, 0},           {"YMSound", &YMSound, 0, 1},
      {"bDACSound", &bDACSound, 0, 1},         {"bLowPass", &bLowPass, 0, 1},
      {"bProfile", &bProfile, 1, 0},           {"bSoundDebug", &bSoundDebug, 1, 0},
      {"bUseJoystick", &bUseJoystick, 1, 0},   {"bArrowForJoystick", &bArrowForJoystick, 0, 1},
      {"bUseTexture", &bUseTexture, 1, 0},     {"g_softwareMode", &g_softwareMode, 3, 1},
      {"FullSpeed", &FullSpeed, 1, 0},         {"bDontShow", &bDontShow, 1, 0},
      {"bSoundStickyFocus", &bSoundStickyFocus, 1, 0}, {"bSoundStereo", &bSoundStereo, 1, 0},
      {"DiskSound", &DiskSound, 0, 1},         {"bDefautMemRun", &bDefautMemRun, 0, 1},
      {"AutoInsertDiskA", &AutoInsertDiskA, 0, 1}, {"FloppyAProtected", &FloppyAProtected, 1, 0},
      {"AutoAskReset", &AutoAskReset, 0, 1},
  };
}

void setDefaults() {
  for (const KeyCase& key : integerKeys()) *key.variable = key.defaultValue;
  bFullscreen = 0;
  bAskFullscreen = 1;
  bUseTextureFiltering = 0;
  g_machineType = 0;
  g_currentSlot = -1;
  DriveA[0] = DriveB[0] = Directory[0] = 0;
  romListClear();
}

void setChanged() {
  for (const KeyCase& key : integerKeys()) *key.variable = key.changed;
  bFullscreen = 1;
  bAskFullscreen = 0;
  bUseTextureFiltering = 1;
  g_machineType = 1;
  g_currentSlot = 4;
  std::strcpy(DriveA, "disks/game.msa");
  std::strcpy(DriveB, "disks/data.st");
  std::strcpy(Directory, "/home/user/st disks");
}

void expectChanged(const char* store) {
  for (const KeyCase& key : integerKeys()) EXPECT_EQ(*key.variable, key.changed) << store << " " << key.name;
  EXPECT_EQ(bFullscreen, 1) << store;
  EXPECT_EQ(bAskFullscreen, 0) << store;
  EXPECT_EQ(bUseTextureFiltering, 1) << store;
  EXPECT_EQ(g_machineType, 1u) << store;
  EXPECT_EQ(g_currentSlot, -1) << store << ": a saved slot is not selected at start";
  EXPECT_STREQ(DriveA, "disks/game.msa") << store;
  EXPECT_STREQ(DriveB, "disks/data.st") << store;
  EXPECT_STREQ(Directory, "/home/user/st disks") << store;
}

void expectDefaults() {
  for (const KeyCase& key : integerKeys()) EXPECT_EQ(*key.variable, key.defaultValue) << key.name;
  EXPECT_EQ(bFullscreen, 0);
  EXPECT_EQ(bAskFullscreen, 1);
  EXPECT_EQ(g_machineType, 0u);
  EXPECT_STREQ(DriveA, "");
  EXPECT_EQ(romListCount(), 0);
}

// Two TOS images and a cartridge in the scratch folder.
void writeRomFiles() {
  std::string tos(64, '\0');
  tos[0] = '\x60';
  tos[1] = '\x2E';
  writeFile("tos1.img", tos);
  writeFile("tos2.img", tos);
  writeFile("cart.img", std::string("\xAB\xCD\xEF\x42", 4) + std::string(60, '\0'));
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { setDefaults(); }
  void TearDown() override {
    setDefaults();
    g_bAutorun = 0;
  }
  ScratchFolder folder;
};

}  // namespace

TEST_F(ConfigTest, EveryKeyRoundTripsThroughBothStores) {
  writeRomFiles();
  const int32_t first = romListAdd("tos1.img");
  const int32_t cart = romListAdd("cart.img");
  romListAdd("tos2.img");
  romListSelect(first);
  romListSelect(cart);
  setChanged();
  configSave();
  ASSERT_TRUE(std::filesystem::exists(kIniFileName));
  ASSERT_TRUE(std::filesystem::exists(registryFilePath(kRegistryKeyPath)));

  for (const char* store : {"ini", "registry"}) {
    if (std::string(store) == "registry") std::filesystem::remove(kIniFileName);
    setDefaults();
    configLoad();
    expectChanged(store);
    ASSERT_EQ(romListCount(), 3) << store;
    // The saved order comes back: index 0 is the newest entry.
    EXPECT_STREQ(romListGetPath(romListIdAt(0)), "tos2.img") << store;
    EXPECT_STREQ(romListGetPath(romListIdAt(1)), "cart.img") << store;
    EXPECT_STREQ(romListGetPath(romListIdAt(2)), "tos1.img") << store;
    EXPECT_STREQ(romListGetPath(romListFirstActive(false)), "tos1.img") << store;
    EXPECT_STREQ(romListGetPath(romListFirstActive(true)), "cart.img") << store;
  }
}

TEST_F(ConfigTest, NoStoreGivesEveryDefault) {
  setChanged();
  setDefaults();
  configLoad();
  expectDefaults();
  EXPECT_EQ(FrameSkip, 1);
}

TEST_F(ConfigTest, IniLayoutHasSectionsInOrderWithoutLeftoverKeys) {
  writeFile(kIniFileName, "[Disks]\nOldKey=1\nDriveA=x\n[Other]\nkeep=yes\n");
  configSave();
  const std::string text = readFile(kIniFileName);
  EXPECT_EQ(text.find("OldKey"), std::string::npos);
  EXPECT_NE(text.find("[Other]\nkeep=yes\n"), std::string::npos) << text;
  const size_t roms = text.find("[ROMS]");
  const size_t graphics = text.find("[Graphics]");
  const size_t machine = text.find("[Machine]");
  const size_t disks = text.find("[Disks]");
  ASSERT_NE(roms, std::string::npos);
  EXPECT_LT(roms, graphics);
  EXPECT_LT(graphics, machine);
  EXPECT_LT(machine, disks);
  EXPECT_NE(text.find("[Graphics]\nForceVBLSync=0\nFrameSkip=1\nVideoDevice=0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("bDACSound=1\n"), std::string::npos);
  EXPECT_NE(text.find("nCurrentSlot=-1\n"), std::string::npos);
  EXPECT_NE(text.find("[Disks]\nDriveA=\nDriveB=\nDirectory=\nAutoInsertDiskA=1\nFloppyAProtected=0\nAutoAskReset=1\n"),
            std::string::npos)
      << text;
}

TEST_F(ConfigTest, ConversionsOfReadValues) {
  struct Row {
    const char* ini;
    int32_t* variable;
    int32_t expected;
  };
  const Row rows[] = {
      {"[Graphics]\nFrameSkip=0\n", &FrameSkip, 1},       {"[Graphics]\nFrameSkip=-5\n", &FrameSkip, 1},
      {"[Graphics]\nFrameSkip=4\n", &FrameSkip, 4},       {"[Graphics]\nFrameSkip=1000\n", &FrameSkip, 9},
      {"[Machine]\nRAMSize=6\n", &RAMSize, 2},            {"[Machine]\nRAMSize=3\n", &RAMSize, 3},
      {"[Machine]\nbUseTexture=5\n", &bUseTexture, 1},    {"[machine]\nbdacsound=0\n", &bDACSound, 0},
      {"[Machine]\nYMSound=  -12xyz\n", &YMSound, -12},   {"[Machine]\nYMSound=\n", &YMSound, 1},
      {"[Machine]\nYMSound=99999999999\n", &YMSound, INT32_MAX},
      {"[Graphics]\nnCurrentSlot=4\n", &g_currentSlot, -1},
  };
  for (const Row& row : rows) {
    setDefaults();
    writeFile(kIniFileName, row.ini);
    configLoad();
    EXPECT_EQ(*row.variable, row.expected) << row.ini;
  }
  writeFile(kIniFileName, "[Graphics]\nbFullscreen=7\nbAskFullscreen=0\n");
  configLoad();
  EXPECT_EQ(bFullscreen, 1);
  EXPECT_EQ(bAskFullscreen, 0);
}

TEST_F(ConfigTest, BackslashPathsAndOverLongValues) {
  writeRomFiles();
  std::filesystem::create_directory("roms");
  std::filesystem::copy_file("tos1.img", "roms/tos1.img");
  const std::string longPath(700, 'p');
  writeFile(kIniFileName, "[ROMS]\nCount=1\nROM0=roms\\tos1.img\nActive0=1\n[Disks]\nDriveA=disks\\a.st\nDriveB=" +
                              longPath + "\nDirectory=\"quoted dir\"\n");
  configLoad();
  EXPECT_STREQ(DriveA, "disks/a.st");
  EXPECT_EQ(std::strlen(DriveB), kConfigTextSize - 1) << "cut to the buffer size less one";
  EXPECT_STREQ(Directory, "quoted dir");
  ASSERT_EQ(romListCount(), 1);
  EXPECT_STREQ(romListGetPath(romListIdAt(0)), "roms/tos1.img");
  EXPECT_EQ(romListIsActive(romListIdAt(0)), 1u);
}

TEST_F(ConfigTest, RegistryStoreRules) {
  RegistryConfigStore store;
  store.open("SOFTWARE\\KalmoTest");
  ASSERT_TRUE(store.openSection("Section", true));
  store.writeInt("Number", -42);
  store.writeString("Text", "a\\b\nline two");
  store.writeString("NotANumber", "17");
  store.writeString("Long", std::string(300, 'x').c_str());
  store.closeSection();
  store.close();

  RegistryConfigStore reader;
  reader.open("SOFTWARE\\KalmoTest");
  EXPECT_FALSE(reader.openSection("Missing", false));
  ASSERT_TRUE(reader.openSection("section", false));
  EXPECT_EQ(reader.readInt("number", 5), -42);
  EXPECT_EQ(reader.readInt("NotANumber", 5), 5) << "integers come only from integer values";
  EXPECT_EQ(reader.readInt("Absent", 5), 5);
  char buffer[256];
  std::strcpy(buffer, "untouched");
  reader.readString("Absent", buffer, sizeof buffer, "default");
  EXPECT_STREQ(buffer, "untouched") << "a missing string leaves the buffer alone";
  reader.readString("Long", buffer, sizeof buffer, nullptr);
  EXPECT_STREQ(buffer, "untouched") << "a value longer than the buffer is refused";
  reader.readString("Text", buffer, sizeof buffer, nullptr);
  EXPECT_STREQ(buffer, "a\\b\nline two");
  reader.closeSection();
  reader.close();
}

TEST_F(ConfigTest, AutorunReadsOnlyItsFileAndSavesNothing) {
  writeFile(kIniFileName, "[Machine]\nYMSound=0\n");
  writeFile("auto.ini", "[Machine]\nbSoundStereo=1\n");
  const std::string before = readFile(kIniFileName);
  g_bAutorun = 1;
  std::strcpy(g_autorunConfigPath, "./auto.ini");
  configLoad();
  EXPECT_EQ(YMSound, 1);
  EXPECT_EQ(bSoundStereo, 1);
  EXPECT_STREQ(DriveA, "") << "no Disks section leaves DriveA empty";
  configSave();
  EXPECT_EQ(readFile(kIniFileName), before);
  EXPECT_FALSE(std::filesystem::exists(registryFilePath(kRegistryKeyPath)));
}

TEST_F(ConfigTest, RomCountIsBoundedAndMissingEntriesAreSkipped) {
  writeRomFiles();
  writeFile(kIniFileName, "[ROMS]\nCount=2147483647\nROM0=tos1.img\nActive0=1\nROM5=missing.img\nActive5=1\n");
  configLoad();
  ASSERT_EQ(romListCount(), 1);
  EXPECT_EQ(romListIsActive(romListIdAt(0)), 1u);
  writeFile(kIniFileName, "[ROMS]\nCount=-3\nROM0=tos1.img\n");
  romListClear();
  configLoad();
  EXPECT_EQ(romListCount(), 0);
}
