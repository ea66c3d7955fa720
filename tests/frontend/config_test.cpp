// Configuration stores and keys: round trips of every key through both stores, defaults for
// missing stores and keys, conversions, over-long values, '\' paths and the written layout.
#include "frontend_test_support.h"

#include <unistd.h>

#include <cerrno>
#include <functional>
#include <set>

#include "floppy/fdc.h"
#include "platform/host_file.h"
#include "sound/sound_mix.h"

namespace {

// Every integer configuration variable with its section, a value other than its default for the
// round trips, and its default.
struct KeyCase {
  const char* section;
  const char* name;
  // Points at the live global, so reads and writes through the table act on the configuration
  // itself.
  int32_t* variable;
  // Has to be a value that loading passes through unaltered, or the round trip fails: FrameSkip is
  // held to 1 to 9 and RAMSize to 0 to 3, so 7 and 1 survive.
  int32_t changed;
  int32_t defaultValue;
};

// Builds a new list on each call. ConfigValues::integers has no names and is matched to this list
// by position, so the snapshot, set and compare helpers depend on the rows keeping one order.
std::vector<KeyCase> integerKeys() {
  return {
      {"Graphics", "ForceVBLSync", &ForceVBLSync, 1, 0},
      {"Graphics", "FrameSkip", &FrameSkip, 7, 1},
      {"Graphics", "VideoDevice", &VideoDevice, 3, 0},
      {"Graphics", "VideoAdapter", &VideoAdapter, 2, 0},
      {"Graphics", "VideoRefresh", &VideoRefresh, 75, 0},
      {"Graphics", "bConfirmQuit", &bConfirmQuit, 0, 1},
      {"Graphics", "bForceDesktop", &bForceDesktop, 1, 0},
      {"Machine", "RAMSize", &RAMSize, 1, 2},
      {"Machine", "FastDisk", &FastDisk, 1, 0},
      {"Machine", "YMSound", &YMSound, 0, 1},
      {"Machine", "bDACSound", &bDACSound, 0, 1},
      {"Machine", "bLowPass", &bLowPass, 0, 1},
      {"Machine", "bProfile", &bProfile, 1, 0},
      {"Machine", "bSoundDebug", &bSoundDebug, 1, 0},
      {"Machine", "bUseJoystick", &bUseJoystick, 1, 0},
      {"Machine", "bArrowForJoystick", &bArrowForJoystick, 0, 1},
      {"Machine", "bUseTexture", &bUseTexture, 1, 0},
      {"Machine", "g_softwareMode", &g_softwareMode, 3, 1},
      {"Machine", "FullSpeed", &FullSpeed, 1, 0},
      {"Machine", "bDontShow", &bDontShow, 1, 0},
      {"Machine", "bSoundStickyFocus", &bSoundStickyFocus, 1, 0},
      {"Machine", "bSoundStereo", &bSoundStereo, 1, 0},
      {"Machine", "DiskSound", &DiskSound, 0, 1},
      {"Machine", "bDefautMemRun", &bDefautMemRun, 0, 1},
      {"Disks", "AutoInsertDiskA", &AutoInsertDiskA, 0, 1},
      {"Disks", "FloppyAProtected", &FloppyAProtected, 1, 0},
      {"Disks", "AutoAskReset", &AutoAskReset, 0, 1},
  };
}

// The byte keys and the machine type, stored as integers, with their defaults.
struct StoredDefault {
  const char* section;
  const char* name;
  int32_t value;
};
// These keys cannot go through the int32_t pointer of KeyCase. The table serves only the check of
// what a first save stores; the variables themselves are compared through the named fields of
// ConfigValues, so a changed default has to be entered here and in defaultValues().
const StoredDefault kOtherIntegerDefaults[] = {
    {"Graphics", "bFullscreen", 0},
    {"Graphics", "bAskFullscreen", 1},
    {"Machine", "bUseTextureFiltering", 0},
    {"Machine", "Machine", 0},
};

// The values of every configuration variable.
struct ConfigValues {
  std::vector<int32_t> integers;  // in the order of integerKeys()
  // From here on the order of the fields matters: defaultValues() and changedValues() fill them by
  // position in a braced list.
  uint8_t fullscreen;
  uint8_t askFullscreen;
  uint8_t textureFiltering;
  uint32_t machineType;
  int32_t currentSlot;
  std::string driveA, driveB, directory;
};

// The paths are copied into strings, so a snapshot stays as it was when the buffers are
// overwritten later.
ConfigValues valuesNow() {
  ConfigValues values;
  for (const KeyCase& key : integerKeys()) values.integers.push_back(*key.variable);
  values.fullscreen = bFullscreen;
  values.askFullscreen = bAskFullscreen;
  values.textureFiltering = bUseTextureFiltering;
  values.machineType = g_machineType;
  values.currentSlot = g_currentSlot;
  values.driveA = DriveA;
  values.driveB = DriveB;
  values.directory = Directory;
  return values;
}

// Needs one integer for each row of integerKeys(), since the loop indexes without a check, and
// paths that fit the fixed buffers together with their terminating zero, since strcpy does not
// measure them.
void setValues(const ConfigValues& values) {
  const std::vector<KeyCase> keys = integerKeys();
  for (size_t i = 0; i < keys.size(); ++i) *keys[i].variable = values.integers[i];
  bFullscreen = values.fullscreen;
  bAskFullscreen = values.askFullscreen;
  bUseTextureFiltering = values.textureFiltering;
  g_machineType = values.machineType;
  g_currentSlot = values.currentSlot;
  std::strcpy(DriveA, values.driveA.c_str());
  std::strcpy(DriveB, values.driveB.c_str());
  std::strcpy(Directory, values.directory.c_str());
}

// Uses EXPECT and not ASSERT, so one run reports every variable that differs. The context names
// the store or row, because the same comparison runs in loops.
void expectValues(const ConfigValues& expected, const std::string& context) {
  const std::vector<KeyCase> keys = integerKeys();
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(*keys[i].variable, expected.integers[i]) << context << ": " << keys[i].name;
  }
  EXPECT_EQ(bFullscreen, expected.fullscreen) << context;
  EXPECT_EQ(bAskFullscreen, expected.askFullscreen) << context;
  EXPECT_EQ(bUseTextureFiltering, expected.textureFiltering) << context;
  EXPECT_EQ(g_machineType, expected.machineType) << context;
  EXPECT_EQ(g_currentSlot, expected.currentSlot) << context;
  // The expected side is a std::string, so this compares the characters and not the address of the
  // buffer.
  EXPECT_EQ(DriveA, expected.driveA) << context;
  EXPECT_EQ(DriveB, expected.driveB) << context;
  EXPECT_EQ(Directory, expected.directory) << context;
}

ConfigValues defaultValues() {
  // The empty first brace leaves the integers to the loop below. The rest is positional: only
  // askFullscreen is 1, and the slot is -1, the value that loading also gives for a slot out of
  // range.
  ConfigValues values{{}, 0, 1, 0, 0, -1, "", "", ""};
  for (const KeyCase& key : integerKeys()) values.integers.push_back(key.defaultValue);
  return values;
}

ConfigValues changedValues() {
  // Slot 4 lies in the accepted range of 0 to 9. The paths use '/' because loading turns '\' into
  // it, and the space in the directory has to survive the round trip.
  ConfigValues values{{}, 1, 0, 1, 1, 4, "disks/game.msa", "disks/data.st", "/home/user/st disks"};
  for (const KeyCase& key : integerKeys()) values.integers.push_back(key.changed);
  return values;
}

// Every configuration variable as the program starts, taken before any code of the program or of
// these tests runs: all of them have constant initialisers, which take effect before any
// initialiser that runs code, such as this one.
const ConfigValues kStartValues = valuesNow();

// The ROM list is not part of ConfigValues, so it is emptied separately; otherwise entries of an
// earlier load would be counted by the next check.
void setDefaults() {
  setValues(defaultValues());
  romListClear();
}

// The variables as a new run of the program has them, before its configuration is read.
void setStartValues() {
  // Unlike setDefaults(), this takes the values from the program's own initialisers and not from
  // the tables here, so an initialiser that differs from the expected default shows up when no
  // store sets the variable.
  setValues(kStartValues);
  romListClear();
}

void setChanged() { setValues(changedValues()); }

void expectChanged(const char* store) {
  expectValues(changedValues(), store);  // the saved slot is selected again too
}

// The ROM list has to be checked on its own, as the value snapshot does not cover it.
void expectDefaults(const std::string& context) {
  expectValues(defaultValues(), context);
  EXPECT_EQ(romListCount(), 0) << context;
}

// Two TOS images and a cartridge in the scratch folder.
void writeRomFiles() {
  std::string tos(64, '\0');
  tos[0] = '\x60';
  tos[1] = '\x2E';
  writeFile("tos1.img", tos);
  writeFile("tos2.img", tos);
  // 4 + 60 bytes make 64, the length of the TOS images too, so size does not tell the two kinds
  // apart.
  writeFile("cart.img", std::string("\xAB\xCD\xEF\x42", 4) + std::string(60, '\0'));
}

// The configuration lives in globals that outlast a test, so it is reset on both sides of each
// one. The folder is a member: it is made before SetUp runs and destroyed after TearDown.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { setDefaults(); }
  void TearDown() override {
    setDefaults();
    // setDefaults() does not touch this flag. Left at 1 by the autorun test, it would make later
    // tests read the autorun file and save nothing.
    g_bAutorun = 0;
  }
  ScratchFolder folder;
};

}  // namespace

TEST_F(ConfigTest, EveryKeyRoundTripsThroughBothStores) {
  writeRomFiles();
  for (const char* store : {"ini", "registry"}) {
    const bool bIni = std::string(store) == "ini";
    std::filesystem::remove(kIniFileName);
    std::filesystem::remove(registryFilePath(kRegistryKeyPath));
    // The existence of the INI file selects the store, so an empty one is enough; without it the
    // registry file is used.
    if (bIni) writeFile(kIniFileName, "");
    setDefaults();
    // This load comes before the save because configSave() writes to the store that was read last.
    configLoad();
    // Added in the order tos1, cart, tos2 and listed newest first, the entries must come back as
    // tos2, cart, tos1. Only tos1 and cart are selected: a TOS and a cartridge can be active
    // together, and tos2 must stay inactive.
    const int32_t first = romListAdd("tos1.img");
    const int32_t cart = romListAdd("cart.img");
    romListAdd("tos2.img");
    romListSelect(first);
    romListSelect(cart);
    setChanged();
    configSave();
    // Saved to the store that was read, and only there.
    EXPECT_EQ(std::filesystem::exists(kIniFileName), bIni) << store;
    EXPECT_EQ(std::filesystem::exists(registryFilePath(kRegistryKeyPath)), !bIni) << store;
    // Wipes the variables and the ROM list, so what is checked next can only have come from the
    // file.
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

// A first start: every key has its default with no store, with an empty store and with empty
// sections, in either store; and the first save stores the defaults.
TEST_F(ConfigTest, NoStoreGivesEveryDefault) {
  const std::string registry = registryFilePath(kRegistryKeyPath);
  const std::string emptySections = "[ROMS]\n[Graphics]\n[Machine]\n[Disks]\n";
  struct Row {
    const char* name;
    const char* file;  // the store file written, none for no store
    std::string contents;
  };
  const Row rows[] = {
      {"no store", nullptr, ""},
      {"an empty INI file", kIniFileName, ""},
      {"an empty registry file", registry.c_str(), ""},
      {"empty INI sections", kIniFileName, emptySections},
      {"empty registry sections", registry.c_str(), emptySections},
  };
  for (const Row& row : rows) {
    std::filesystem::remove(kIniFileName);
    // Removes the folder as well as the file, so the row without a store starts with neither.
    std::filesystem::remove_all(std::filesystem::path(registry).parent_path());
    if (row.file != nullptr) {
      std::filesystem::create_directories(std::filesystem::path(registry).parent_path());
      writeFile(row.file, row.contents);
    }
    setStartValues();
    configLoad();
    expectDefaults(row.name);
    if (!row.contents.empty()) {
      // The sections are read: each key takes its default whatever the variable held.
      setChanged();
      configLoad();
      expectDefaults(std::string(row.name) + ", read over other values");
    }
  }

  // What the first start saves: every key with its default, as stored.
  std::filesystem::remove(kIniFileName);
  std::filesystem::remove_all(std::filesystem::path(registry).parent_path());
  setStartValues();
  // With no INI file the save goes to the registry store and has to create its folder too, which
  // is why the values are read back through RegistryConfigStore.
  configLoad();
  configSave();
  RegistryConfigStore store;
  store.open(kRegistryKeyPath);
  auto expectStored = [&](const char* section, const char* name, int32_t value) {
    // Inside a lambda a failed ASSERT leaves only the lambda, so the remaining keys are still
    // checked.
    ASSERT_TRUE(store.openSection(section, false)) << section;
    // The fallback INT32_MIN is no key's default, so a key that was not saved fails here instead
    // of passing as its default.
    EXPECT_EQ(store.readInt(name, INT32_MIN), value) << "saved " << name;
    store.closeSection();
  };
  for (const KeyCase& key : integerKeys()) expectStored(key.section, key.name, key.defaultValue);
  for (const StoredDefault& key : kOtherIntegerDefaults) expectStored(key.section, key.name, key.value);
  store.close();
}

TEST_F(ConfigTest, IniLayoutHasSectionsInOrder) {
  writeFile(kIniFileName, "");
  configLoad();
  configSave();
  const std::string text = readFile(kIniFileName);
  const size_t roms = text.find("[ROMS]");
  const size_t graphics = text.find("[Graphics]");
  const size_t machine = text.find("[Machine]");
  const size_t disks = text.find("[Disks]");
  ASSERT_NE(roms, std::string::npos) << text;
  // A header that is not found gives npos, the largest size_t. A missing [Graphics] or [Machine]
  // therefore fails the comparison after its own, and a missing [Disks] fails the search for its
  // full text below.
  EXPECT_LT(roms, graphics);
  EXPECT_LT(graphics, machine);
  EXPECT_LT(machine, disks);
  EXPECT_NE(text.find("[Graphics]\nForceVBLSync=0\nFrameSkip=1\nVideoDevice=0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("bDACSound=1\n"), std::string::npos);
  EXPECT_NE(text.find("nCurrentSlot=-1\n"), std::string::npos);
  // Empty strings are written as keys with nothing after the '=', not left out.
  EXPECT_NE(text.find("[Disks]\nDriveA=\nDriveB=\nDirectory=\nAutoInsertDiskA=1\nFloppyAProtected=0\nAutoAskReset=1\n"),
            std::string::npos)
      << text;
}

// A set is sorted, so two listings compare equal whatever order the directory iterator gives.
std::set<std::string> folderNames(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A full disk for the store files: every write fails with ENOSPC (nothing real can make one
// for a test run as root).
ssize_t writeOntoFullDisk(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

// Saving keeps the user's data: each row is a store file as the user left it, what the program
// changes before saving, and what the file must hold afterwards.
TEST_F(ConfigTest, SavingKeepsTheUsersData) {
  writeRomFiles();
  // The run of 1100000 characters alone passes the limit of 1048576 bytes. It sits in a comment
  // line, so only the size of the file can be the cause of the refusal.
  const std::string huge = "[Machine]\nYMSound=0\n; " + std::string(1100000, 'x') + "\n";
  // The indented key with spaces round its '=' is in a form the program does not write itself: the
  // changed line is rewritten as YMSound=1 while the lines around it stay.
  const std::string commented =
      "; my settings\n[Machine]\n  YMSound = 0\n; keep this comment\nMyOwnKey=hello\n\n[Other]\nkeep=yes\n";
  // Each copy of [Machine] holds a different known key. Changing bLowPass must edit the line in
  // the second copy and not add the key to the first.
  const std::string duplicated =
      "[Machine]\nYMSound=0\nMine=1\n[Disks]\nDriveA=a.st\n[Machine]\nbLowPass=0\nTheirs=2\n";
  // ROM1 stands before ROM0 and names a file that does not exist. It must keep its number, path
  // and active flag through the save.
  const std::string missingRom = "[ROMS]\nCount=2\nROM1=/media/stick/tos.img\nActive1=1\nROM0=tos1.img\nActive0=0\n";
  const std::string longDrive = "[Disks]\nDriveA=" + std::string(10000, 'd') + "\n";
  // A file that holds every key already, as a first save leaves it.
  writeFile(kIniFileName, commented);
  configLoad();
  configSave();
  const std::string complete = readFile(kIniFileName);
  struct Row {
    const char* name;
    bool bRegistry;
    std::string before;
    // Runs after the load and before the save, so a write hook set here affects only the save.
    std::function<void()> change;  // what the program changes before saving
    std::function<void(const std::string& after)> check;
    bool bTold;  // the user is told of a problem
  };
  // The lambdas hold the texts above by reference, so those strings have to outlive this table.
  const Row rows[] = {
      {"over 1 MiB: not read, not rewritten", false, huge, [] { YMSound = 1; },
       [&](const std::string& after) { EXPECT_TRUE(after == huge); }, true},
      {"registry over 1 MiB: not rewritten", true, huge, [] { YMSound = 1; },
       [&](const std::string& after) { EXPECT_TRUE(after == huge); }, true},
      {"unknown keys, comments and other sections stay", false, commented, [] { YMSound = 1; },
       [](const std::string& after) {
         // Position 0 shows that nothing was put in front of the user's first lines. The checks
         // look for fragments because a save also adds the keys the file lacks.
         EXPECT_EQ(after.find("; my settings\n[Machine]\n"), 0u) << after;
         EXPECT_NE(after.find("YMSound=1\n; keep this comment\nMyOwnKey=hello\n"), std::string::npos) << after;
         EXPECT_NE(after.find("\n[Other]\nkeep=yes\n"), std::string::npos) << after;
         EXPECT_EQ(after.find("YMSound = 0"), std::string::npos) << after;
       },
       false},
      {"nothing changed: the file stays byte for byte", false, complete, [] {},
       [&](const std::string& after) { EXPECT_EQ(after, complete); }, false},
      {"two copies of a section: both keep their keys", false, duplicated, [] { bLowPass = 1; },
       [](const std::string& after) {
         EXPECT_NE(after.find("[Machine]\nYMSound=0\nMine=1\n"), std::string::npos) << after;
         EXPECT_NE(after.find("[Machine]\nbLowPass=1\nTheirs=2\n"), std::string::npos) << after;
       },
       false},
      {"a header without a name stays, and its keys stay out of the section before it", false,
       "[Machine]\nYMSound=0\n[ ]\nbLowPass=0\n[]\nMine=3\n", [] { YMSound = 1; },
       [](const std::string& after) {
         EXPECT_EQ(after.find("[Machine]\nYMSound=1\n"), 0u) << after;
         EXPECT_NE(after.find("\n[ ]\nbLowPass=0\n[]\nMine=3\n"), std::string::npos) << after;
       },
       false},
      {"a ROM whose file is missing stays listed", false, missingRom, [] {},
       [](const std::string& after) {
         EXPECT_NE(after.find("ROM1=/media/stick/tos.img\nActive1=1\n"), std::string::npos) << after;
         EXPECT_NE(after.find("ROM0=tos1.img\n"), std::string::npos) << after;
       },
       false},
      {"an over-long path is refused and kept whole", false, longDrive, [] {},
       [&](const std::string& after) {
         EXPECT_NE(after.find("DriveA=" + std::string(10000, 'd') + "\n"), std::string::npos);
         // The refused path leaves the variable empty, and the save must not write that empty
         // value over the user's long one.
         EXPECT_STREQ(DriveA, "");
       },
       true},
      {"full disk: the old file stays", false, commented,
       [] {
         YMSound = 1;
         g_hostFileWrite = writeOntoFullDisk;
       },
       [&](const std::string& after) { EXPECT_EQ(after, commented); }, true},
      {"registry on a full disk: the old file stays", true, "[Machine]\nYMSound=d:0\n",
       [] {
         YMSound = 1;
         g_hostFileWrite = writeOntoFullDisk;
       },
       [](const std::string& after) { EXPECT_EQ(after, "[Machine]\nYMSound=d:0\n"); }, true},
  };
  const std::string registry = registryFilePath(kRegistryKeyPath);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(kIniFileName);
    // Clears both stores, so the row's file is the only one present and the last check can tell
    // whether a save made the other.
    std::filesystem::remove_all(std::filesystem::path(registry).parent_path());
    const std::string file = row.bRegistry ? registry : std::string(kIniFileName);
    std::filesystem::create_directories(std::filesystem::path(registry).parent_path());
    writeFile(file, row.before);
    setDefaults();
    // Cleared before the load, so bTold covers messages from the load as well as from the save.
    g_pfHeadless.messages.clear();
    configLoad();
    row.change();
    // Made absolute first, because a bare file name has an empty parent path that could not be
    // listed.
    const std::filesystem::path folder = std::filesystem::absolute(file).parent_path();
    const std::set<std::string> namesBefore = folderNames(folder);
    configSave();
    // Put back after every row, before any check, so a failing write cannot reach the next row.
    g_hostFileWrite = ::write;
    EXPECT_EQ(folderNames(folder), namesBefore) << "nothing is left beside the file";
    row.check(readFile(file));
    EXPECT_EQ(!g_pfHeadless.messages.empty(), row.bTold);
    // Saved to the store it came from: the other one is never made.
    EXPECT_FALSE(std::filesystem::exists(row.bRegistry ? std::string(kIniFileName) : registry));
  }
}

// The read and the write take the same limit: a file just under it that a save would grow past
// it is kept as it is (the user is told), so the next start still reads it; a file refused
// when read is reported once, not again when the program ends.
TEST_F(ConfigTest, TheStoreNeverWritesAFileItsNextStartRefuses) {
  const std::string head = "[Machine]\nYMSound=0\n; ";
  // The head is 22 bytes and the final newline 1, so 1048553 fill characters bring the file to
  // exactly 1048576, the largest size that is still read.
  const std::string nearLimit = head + std::string((1u << 20) - head.size() - 1, 'x') + "\n";
  ASSERT_EQ(nearLimit.size(), 1u << 20);
  writeFile(kIniFileName, nearLimit);
  g_pfHeadless.messages.clear();
  configLoad();
  EXPECT_TRUE(g_pfHeadless.messages.empty());
  EXPECT_EQ(YMSound, 0);
  // Swapping 0 for 1 keeps the length, so the growth past the limit comes from the added keys
  // alone.
  YMSound = 1;
  configSave();  // every other key is added: the file would pass the limit
  ASSERT_EQ(g_pfHeadless.messages.size(), 1u);
  EXPECT_NE(g_pfHeadless.messages[0].text.find("larger than the 1024 KB"), std::string::npos) << g_pfHeadless.messages[0].text;
  EXPECT_TRUE(readFile(kIniFileName) == nearLimit);
  g_pfHeadless.messages.clear();
  // Memory still holds 1 here, so finding 0 afterwards proves that the file was read again.
  configLoad();
  EXPECT_TRUE(g_pfHeadless.messages.empty()) << "the next start reads the file";
  EXPECT_EQ(YMSound, 0);

  // One byte over the limit, 1048577 in all, is enough for the file to be refused.
  const std::string over = nearLimit + "x";
  writeFile(kIniFileName, over);
  g_pfHeadless.messages.clear();
  configLoad();
  configSave();
  ASSERT_EQ(g_pfHeadless.messages.size(), 1u);
  EXPECT_NE(g_pfHeadless.messages[0].text.find("were not read"), std::string::npos) << g_pfHeadless.messages[0].text;
  EXPECT_TRUE(readFile(kIniFileName) == over);
}

TEST_F(ConfigTest, ConversionsOfReadValues) {
  struct Row {
    const char* ini;
    int32_t* variable;
    int32_t expected;
  };
  // FrameSkip is held to 1 to 9 and RAMSize to 0 to 3, and bUseTexture becomes 1 for a nonzero
  // value. Section and key names match in either case. A number may follow spaces and ends at the
  // first character that does not belong to it, so "  -12xyz" gives -12; one too large stops at
  // INT32_MAX. An empty value takes the default, but text without digits gives 0. Slots outside 0
  // to 9 become -1.
  const Row rows[] = {
      {"[Graphics]\nFrameSkip=0\n", &FrameSkip, 1},       {"[Graphics]\nFrameSkip=-5\n", &FrameSkip, 1},
      {"[Graphics]\nFrameSkip=4\n", &FrameSkip, 4},       {"[Graphics]\nFrameSkip=1000\n", &FrameSkip, 9},
      {"[Machine]\nRAMSize=6\n", &RAMSize, 3},            {"[Machine]\nRAMSize=3\n", &RAMSize, 3},
      {"[Machine]\nRAMSize=7\n", &RAMSize, 3},            {"[Machine]\nRAMSize=-1\n", &RAMSize, 0},
      {"[Machine]\nbUseTexture=5\n", &bUseTexture, 1},    {"[machine]\nbdacsound=0\n", &bDACSound, 0},
      {"[Machine]\nYMSound=  -12xyz\n", &YMSound, -12},   {"[Machine]\nYMSound=\n", &YMSound, 1},
      {"[Machine]\nYMSound=99999999999\n", &YMSound, INT32_MAX},
      {"[Graphics]\nnCurrentSlot=4\n", &g_currentSlot, 4},    {"[Graphics]\nnCurrentSlot=9\n", &g_currentSlot, 9},
      {"[Graphics]\nnCurrentSlot=10\n", &g_currentSlot, -1},  {"[Graphics]\nnCurrentSlot=-2\n", &g_currentSlot, -1},
      {"[Graphics]\nnCurrentSlot=x\n", &g_currentSlot, 0},
  };
  for (const Row& row : rows) {
    // Each row names a single key, so the reset keeps the result of the row before from passing as
    // this one's.
    setDefaults();
    writeFile(kIniFileName, row.ini);
    configLoad();
    EXPECT_EQ(*row.variable, row.expected) << row.ini;
  }
  // These two are byte variables and do not fit the int32_t pointers of the table. Any nonzero
  // value, here 7, is stored as 1.
  writeFile(kIniFileName, "[Graphics]\nbFullscreen=7\nbAskFullscreen=0\n");
  configLoad();
  EXPECT_EQ(bFullscreen, 1);
  EXPECT_EQ(bAskFullscreen, 0);
}

TEST_F(ConfigTest, BackslashPathsAndOverLongValues) {
  writeRomFiles();
  std::filesystem::create_directory("roms");
  // The copy gives the converted path a real file to name, so the entry is loaded as a present ROM
  // and can be active.
  std::filesystem::copy_file("tos1.img", "roms/tos1.img");
  const std::string longPath(700, 'p');
  // Each doubled backslash is a single one in the file. The quotes round the directory are not
  // part of its value, and the space inside them is kept.
  writeFile(kIniFileName, "[ROMS]\nCount=1\nROM0=roms\\tos1.img\nActive0=1\n[Disks]\nDriveA=disks\\a.st\nDriveB=" +
                              longPath + "\nDirectory=\"quoted dir\"\n");
  configLoad();
  EXPECT_STREQ(DriveA, "disks/a.st");
  EXPECT_STREQ(DriveB, "") << "refused, never cut";
  EXPECT_STREQ(Directory, "quoted dir");
  ASSERT_EQ(romListCount(), 1);
  EXPECT_STREQ(romListGetPath(romListIdAt(0)), "roms/tos1.img");
  EXPECT_EQ(romListIsActive(romListIdAt(0)), 1u);
}

TEST_F(ConfigTest, RegistryStoreRules) {
  RegistryConfigStore store;
  store.open("SOFTWARE\\KalmoTest");
  // With true the section is created when it does not exist; the reader below passes false, which
  // makes a missing section an error.
  ASSERT_TRUE(store.openSection("Section", true));
  store.writeInt("Number", -42);
  store.writeString("Text", "a\\b\nline two");
  store.writeString("NotANumber", "17");
  // 300 characters cannot fit the 256-byte buffer used for reading below.
  store.writeString("Long", std::string(300, 'x').c_str());
  store.closeSection();
  store.close();

  // A second object, opened after the first is closed, so the values have to come from storage and
  // not from the writer's memory.
  RegistryConfigStore reader;
  reader.open("SOFTWARE\\KalmoTest");
  EXPECT_FALSE(reader.openSection("Missing", false));
  // Opened as "section" though it was written as "Section", and the key likewise: names ignore
  // case in this store too.
  ASSERT_TRUE(reader.openSection("section", false));
  EXPECT_EQ(reader.readInt("number", 5), -42);
  EXPECT_EQ(reader.readInt("NotANumber", 5), 5) << "integers come only from integer values";
  EXPECT_EQ(reader.readInt("Absent", 5), 5);
  char buffer[256];
  // A marker text, so a read that writes anything to the buffer is noticed, even the default
  // passed with it.
  std::strcpy(buffer, "untouched");
  reader.readString("Absent", buffer, sizeof buffer, "default");
  EXPECT_STREQ(buffer, "untouched") << "a missing string leaves the buffer alone";
  reader.readString("Long", buffer, sizeof buffer, nullptr);
  EXPECT_STREQ(buffer, "untouched") << "a value longer than the buffer is refused";
  reader.readString("Text", buffer, sizeof buffer, nullptr);
  // The backslash and the line break come back unchanged: no path conversion takes place at this
  // level.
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
  // The main INI file holds 0 and the autorun file does not name the key, so the default 1 shows
  // that the main file was not read.
  EXPECT_EQ(YMSound, 1);
  EXPECT_EQ(bSoundStereo, 1);
  EXPECT_STREQ(DriveA, "") << "no Disks section leaves DriveA empty";
  configSave();
  EXPECT_EQ(readFile(kIniFileName), before);
  EXPECT_FALSE(std::filesystem::exists(registryFilePath(kRegistryKeyPath)));
}

TEST_F(ConfigTest, RomCountIsBoundedAndMissingEntriesAreKept) {
  writeRomFiles();
  // The huge count must not be taken as a number of entries. Numbers 1 to 4 are absent and are
  // skipped, so ROM0 and ROM5 become the entries at index 0 and 1.
  writeFile(kIniFileName, "[ROMS]\nCount=2147483647\nROM0=tos1.img\nActive0=1\nROM5=missing.img\nActive5=1\n");
  configLoad();
  ASSERT_EQ(romListCount(), 2);
  EXPECT_STREQ(romListGetPath(romListIdAt(0)), "tos1.img");
  EXPECT_EQ(romListIsActive(romListIdAt(0)), 1u);
  EXPECT_TRUE(romListIsMissing(romListIdAt(1)));
  EXPECT_EQ(romListFirstActive(false), romListIdAt(0)) << "a missing entry is never the active TOS";
  // A negative count means no entries, even though ROM0 is there to be read.
  writeFile(kIniFileName, "[ROMS]\nCount=-3\nROM0=tos1.img\n");
  // Drops the two entries of the first load, so the count below reflects the second file alone.
  romListClear();
  configLoad();
  EXPECT_EQ(romListCount(), 0);
}
