// The options page over its control records: each control's variable and the configuration
// written at exit, the enabling rules, the video lists, the spin control, and the ROM list's
// rows, column texts, Add, Set Active and Delete with their messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "frontend/config.h"
#include "frontend/options_page.h"
#include "frontend/options_page_chooser.h"
#include "platform/dialog/dialog_file_chooser.h"
#include "platform/dialog/dialog_headless.h"
#include "frontend/rom_list.h"
#include "host/adapters.h"
#include "host/display.h"
#include "host/input.h"
#include "machine/machine.h"
#include "sound/sound_mix.h"

namespace {

// One message box as the page asked for it. Text and caption are copied into strings, so the tests
// compare contents and don't depend on how long the caller's buffers live.
struct ShownBox {
  std::string text;
  std::string caption;
  uint32_t flags;
};
// The boxes in the order they were asked for. Tests clear this before a step, so that its size
// counts the boxes of that step alone.
std::vector<ShownBox> g_boxes;

// Installed in g_pageMessageBox so that no test waits for a user. A yes/no box is answered No,
// other boxes get OK.
int32_t recordBox(const char* text, const char* caption, uint32_t flags) {
  g_boxes.push_back({text, caption, flags});
  return (flags & kPageBoxYesNo) != 0 ? kPageAnswerNo : kPageAnswerOk;
}

const char* kRestart = "You must restart Kalmo to validate that change.";

// Builds a 256 KB image that is zero except for its header, which is enough for the ROM list to
// recognise it and for a reset to start from it. Multi-byte fields are stored high byte first
// whatever the host's order: base 0xFC0000 becomes 00 FC 00 00 at bytes 4 to 7.
std::vector<uint8_t> tosImage(uint8_t major, uint8_t minor, uint32_t base, uint16_t countryWord) {
  std::vector<uint8_t> image(0x40000, 0);
  image[0] = 0x60;
  image[1] = 0x2E;
  image[2] = major;
  image[3] = minor;
  image[4] = static_cast<uint8_t>(base >> 24);  // reset PC: the base itself
  image[5] = static_cast<uint8_t>(base >> 16);
  image[6] = static_cast<uint8_t>(base >> 8);
  image[7] = static_cast<uint8_t>(base);
  // Writes the same base again at bytes 8 to 11; the shift runs 24, 16, 8, 0, so the high byte
  // comes first here too.
  for (int i = 0; i < 4; ++i) image[8 + i] = static_cast<uint8_t>(base >> (24 - 8 * i));
  // The date is held as decimal digits in hex: 11 20 19 85 is what the ROM list's date column
  // shows as 20/11/1985.
  image[24] = 0x11;  // month 11
  image[25] = 0x20;  // day 20
  image[26] = 0x19;
  // The low bit of this word selects PAL (1) or NTSC (0) and the bits above it are the country
  // code, so 5 means code 2 with PAL.
  image[27] = 0x85;
  image[28] = static_cast<uint8_t>(countryWord >> 8);
  image[29] = static_cast<uint8_t>(countryWord);
  return image;
}

// Puts the globals that the page reads into a known state before each test, because they outlive a
// test. Not every option is reset here: a test that depends on another one, such as bDACSound or
// YMSound, sets it itself.
class OptionsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's real name over the X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/kalmo-options-XXXXXX";
    folder_ = mkdtemp(pattern);
    // The emulated memory and the tables built with it are made by the first test that finds none,
    // then kept for the tests after it. Set Active resets the machine, which needs them.
    if (g_emuMemory == nullptr) {
      g_emuMemory = static_cast<uint8_t*>(std::calloc(1, kEmuMemorySize));
      memoryInitRegionLists();
      cpuBuildOpcodeTable();
    }
    romListClear();
    romListInit();
    g_boxes.clear();
    g_pageMessageBox = recordBox;
    // Clearing the table first leaves the second adapter with no rates and no capabilities; only
    // the first one is filled in below.
    std::memset(g_adapters, 0, sizeof(g_adapters));
    g_adapterCount = 2;
    std::strcpy(g_adapters[0].identifier.description, "First card");
    std::strcpy(g_adapters[1].identifier.description, "Second card");
    // VideoRefresh starts at 75, which is one of these rates, so a test that wants a rate that
    // isn't offered must set its own.
    g_adapters[0].rateCount = 3;
    g_adapters[0].rates[0] = 60;
    g_adapters[0].rates[1] = 75;
    g_adapters[0].rates[2] = 85;
    g_adapters[0].b16BitMode = 1;
    g_adapters[0].bTextureCapable = 1;
    g_adapters[0].bDynamicTextures = 1;
    g_adapters[0].desktopWidth = 1280;
    g_adapters[0].desktopHeight = 1024;
    g_currentAdapter = &g_adapters[0];
    g_bTexturesReady = true;
    g_bJoystickPresent = 0;
    g_machineType = 0;
    RAMSize = 1;
    bFullscreen = 0;
    ForceVBLSync = 0;
    FrameSkip = 1;
    VideoAdapter = 0;
    VideoRefresh = 75;
    bUseTexture = 0;
    g_softwareMode = 0;
    FullSpeed = 0;
  }
  void TearDown() override {
    // The list is emptied before the folder is removed, so that no entry naming a deleted file
    // reaches the next test.
    g_pageMessageBox = recordBox;
    romListClear();
    romListInit();
    std::filesystem::remove_all(folder_);
  }
  // Answers the full path of the written file. The name may include a subfolder, which must exist
  // already because ofstream creates none. The stream is a temporary, closed at the end of its
  // statement, so the file is complete when the path is returned.
  std::string writeRom(const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  // Writes the whole configuration to a new file and answers the value stored under the key, so a
  // test sees what would be saved and not just the variable. With VideoRefresh at 85 the line
  // "VideoRefresh=85" gives "85". A key that isn't there gives "(missing)", which matches no
  // expected value.
  std::string written(const char* key) {
    const std::string path = folder_ + "/written.ini";
    // Without this the store would open the file of an earlier call and could carry old values
    // over.
    std::filesystem::remove(path);
    IniConfigStore store;
    store.open(path.c_str());
    configWriteAll(store);
    // Closed before the file is opened for reading, so that the values are on disk by then.
    store.close();
    std::ifstream in(path);
    std::string line;
    const std::string prefix = std::string(key) + "=";
    while (std::getline(in, line)) {
      // Searching backwards from position 0 can match only at the start of the line. With the "="
      // in the prefix, a key that merely ends or begins with the wanted name is not taken for it.
      if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    }
    return "(missing)";
  }
  // Does what a click does: the control's new state is stored first, then the command runs, since
  // the command takes the new value of a check box from bChecked.
  void click(int32_t id, bool bTicked) {
    g_optionsControls[id].bChecked = bTicked;
    optionsPageCommand(id);
  }
  std::string folder_;
};

// Each check box sets its variable both ways and the configuration written at exit holds it.
TEST_F(OptionsPageTest, CheckBoxesSetTheirVariablesAndTheWrittenConfiguration) {
  struct Row {
    int32_t id;
    const char* key;
    // A lambda without captures converts to this pointer only if it returns exactly int32_t, hence
    // the casts for variables of other types.
    int32_t (*read)();
  };
  const Row rows[] = {
      {OptionsYmSound, "YMSound", [] { return YMSound; }},
      {OptionsDacSound, "bDACSound", [] { return bDACSound; }},
      {OptionsDiskSound, "DiskSound", [] { return DiskSound; }},
      {OptionsLowPass, "bLowPass", [] { return bLowPass; }},
      {OptionsStickyFocus, "bSoundStickyFocus", [] { return bSoundStickyFocus; }},
      {OptionsProfile, "bProfile", [] { return bProfile; }},
      {OptionsSoundDebug, "bSoundDebug", [] { return bSoundDebug; }},
      {OptionsJoystick, "bUseJoystick", [] { return bUseJoystick; }},
      {OptionsArrowKeys, "bArrowForJoystick", [] { return bArrowForJoystick; }},
      {OptionsDefaultSnapshot, "bDefautMemRun", [] { return bDefautMemRun; }},
      {OptionsAskFullscreen, "bAskFullscreen", [] { return static_cast<int32_t>(bAskFullscreen); }},
      {OptionsFullscreen, "bFullscreen", [] { return static_cast<int32_t>(bFullscreen); }},
      {OptionsConfirmQuit, "bConfirmQuit", [] { return bConfirmQuit; }},
      {OptionsBilinear, "bUseTextureFiltering", [] { return static_cast<int32_t>(bUseTextureFiltering); }},
      {OptionsForceVblSync, "ForceVBLSync", [] { return ForceVBLSync; }},
      {OptionsDesktopResolution, "bForceDesktop", [] { return bForceDesktop; }},
  };
  optionsPageOpen();
  for (const Row& row : rows) {
    // Three clicks change the variable in both directions whatever it held before: if it starts at
    // 1 the first tick proves little, but the untick and the last tick do.
    for (bool bTicked : {true, false, true}) {
      click(row.id, bTicked);
      EXPECT_EQ(row.read(), bTicked ? 1 : 0) << row.key;
      EXPECT_EQ(written(row.key), bTicked ? "1" : "0") << row.key;
    }
  }
}

// Radio groups: the variable is the button's place in its group.
TEST_F(OptionsPageTest, RadioGroupsSetTheirVariables) {
  struct Row {
    int32_t id;
    const char* key;
    const char* expected;
  };
  // Each key is clicked through two different buttons, so the second row of a pair fails if the
  // variable stays where the first one left it. RAMSize gets 2 and then 0, the places of the third
  // and first buttons.
  const Row rows[] = {
      {OptionsRam2MB, "RAMSize", "2"},           {OptionsRam512K, "RAMSize", "0"},
      {OptionsDriveUltraFast, "FastDisk", "1"},  {OptionsDriveRealTime, "FastDisk", "0"},
      {OptionsSpeedFull, "FullSpeed", "1"},      {OptionsSpeedSt, "FullSpeed", "0"},
      {OptionsSoundStereo, "bSoundStereo", "1"}, {OptionsSoundMono, "bSoundStereo", "0"},
      {OptionsModeBlend, "g_softwareMode", "3"}, {OptionsModeHalf, "g_softwareMode", "1"},
      {OptionsMachineSte, "Machine", "1"},       {OptionsMachineStfm, "Machine", "0"},
  };
  optionsPageOpen();
  for (const Row& row : rows) {
    click(row.id, true);
    EXPECT_EQ(written(row.key), row.expected) << row.key;
  }
}

// The click must also change g_ramSize, which is in bytes: place 0 gives 524288 and place 2 gives
// 2097152.
TEST_F(OptionsPageTest, RamSizeActsAtOnce) {
  optionsPageOpen();
  click(OptionsRam512K, true);
  EXPECT_EQ(g_ramSize, 512u * 1024);
  click(OptionsRam2MB, true);
  EXPECT_EQ(g_ramSize, 2048u * 1024);
  // A RAMSize of 3 from the configuration checks the disabled 4MB button.
  RAMSize = 3;
  // Changing RAMSize directly doesn't touch the controls; opening the page again loads them from
  // the variables.
  optionsPageOpen();
  EXPECT_TRUE(g_optionsControls[OptionsRam4MB].bChecked);
  EXPECT_FALSE(g_optionsControls[OptionsRam4MB].bEnabled);
  EXPECT_FALSE(g_optionsControls[OptionsRam2MB].bChecked);
}

TEST_F(OptionsPageTest, SteShowsItsWarningEveryTimeAndStfmDisablesTheDac) {
  // Set before the page opens to show that STFM greys the box out without clearing the user's
  // setting, which is checked again at the end.
  bDACSound = 1;
  optionsPageOpen();
  EXPECT_FALSE(g_optionsControls[OptionsDacSound].bEnabled);
  // The second round clicks STE while it is already the machine type, and the warning must appear
  // again.
  for (int round = 0; round < 2; ++round) {
    g_boxes.clear();
    click(OptionsMachineSte, true);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].caption, "Warning !");
    EXPECT_EQ(g_boxes[0].text,
              "Kalmo STE mode is far to be perfect. Use STFM mode with TOS 1.0 if you encounter compatibility problem.");
    EXPECT_EQ(g_boxes[0].flags, kPageBoxOk | kPageBoxIconExclamation);
    EXPECT_EQ(g_machineType, 1u);
    EXPECT_TRUE(g_optionsControls[OptionsDacSound].bEnabled);
  }
  click(OptionsMachineStfm, true);
  EXPECT_EQ(g_machineType, 0u);
  EXPECT_FALSE(g_optionsControls[OptionsDacSound].bEnabled);
  EXPECT_EQ(bDACSound, 1);
}

// Controls that the display set-up reads only at start-up answer with the restart notice.
TEST_F(OptionsPageTest, RestartNoticesAndTheDesktopMessage) {
  optionsPageOpen();
  click(OptionsStickyFocus, true);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, kRestart);
  EXPECT_EQ(g_boxes[0].caption, "Kalmo Message");
  EXPECT_EQ(g_boxes[0].flags, kPageBoxOk);

  g_boxes.clear();
  click(OptionsFullscreen, true);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, kRestart);
  // The full-screen section stays disabled until the page opens again.
  EXPECT_FALSE(g_optionsControls[OptionsForceVblSync].bEnabled);
  EXPECT_FALSE(g_optionsControls[OptionsRefreshList].bEnabled);

  // Ticking shows the explanation first and the restart notice second; unticking shows the restart
  // notice alone.
  g_boxes.clear();
  click(OptionsDesktopResolution, true);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0].text, "The screen will be streched to the desktop resolution only in GPU mode. (not CPU)");
  EXPECT_EQ(g_boxes[1].text, kRestart);
  g_boxes.clear();
  click(OptionsDesktopResolution, false);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, kRestart);
}

// Opens the page for the four combinations of full screen and forced sync. The section follows
// full screen alone, and the spin control needs both.
TEST_F(OptionsPageTest, FullscreenSectionEnablingOnOpen) {
  struct Row {
    uint8_t bFull;
    int32_t forceSync;
    bool bSectionEnabled;
    bool bSpinEnabled;
    bool bSpeedEnabled;
    // The number follows forced sync alone: in a window it still shows FrameSkip, though its
    // control is disabled.
    const char* number;
  };
  const Row rows[] = {
      {0, 0, false, false, true, ""},
      {0, 1, false, false, true, "4"},
      {1, 0, true, false, false, ""},
      {1, 1, true, true, false, "4"},
  };
  for (const Row& row : rows) {
    bFullscreen = row.bFull;
    ForceVBLSync = row.forceSync;
    FrameSkip = 4;
    // Set again for every row, so that no row depends on what opening the page in full screen did
    // to it.
    FullSpeed = 1;
    optionsPageOpen();
    for (int32_t id : {OptionsForceVblSync, OptionsRefreshList, OptionsDesktopResolution}) {
      EXPECT_EQ(g_optionsControls[id].bEnabled, row.bSectionEnabled) << id;
    }
    EXPECT_EQ(g_optionsControls[OptionsVblSyncSpin].bEnabled, row.bSpinEnabled);
    EXPECT_EQ(g_optionsControls[OptionsVblSyncNumber].bEnabled, row.bSpinEnabled);
    EXPECT_EQ(g_optionsControls[OptionsVblSyncNumber].text, row.number);
    EXPECT_EQ(g_optionsControls[OptionsSpeedSt].bEnabled, row.bSpeedEnabled);
    // Full screen always shows "ST 8Mhz".
    EXPECT_EQ(g_optionsControls[OptionsSpeedFull].bChecked, row.bFull == 0);
  }
}

TEST_F(OptionsPageTest, SpinKeepsFrameSkipWithinOneToNine) {
  ForceVBLSync = 1;
  optionsPageOpen();
  // The step is subtracted and the result is held between 1 and 9: 5 with step 1 gives 4, 5 with
  // -100 would be 105 and stops at 9, and 5 with 100 would be -95 and stops at 1.
  const struct {
    int32_t start;
    int32_t step;
    int32_t expected;
  } rows[] = {{1, -1, 2}, {8, -1, 9}, {9, -1, 9}, {1, 1, 1}, {5, 1, 4}, {5, -100, 9}, {5, 100, 1}};
  for (const auto& row : rows) {
    FrameSkip = row.start;
    optionsPageSpin(row.step);
    EXPECT_EQ(FrameSkip, row.expected);
    EXPECT_EQ(g_optionsControls[OptionsVblSyncNumber].text, std::to_string(row.expected));
  }
  click(OptionsForceVblSync, false);
  EXPECT_EQ(g_optionsControls[OptionsVblSyncNumber].text, "");
  EXPECT_FALSE(g_optionsControls[OptionsVblSyncSpin].bEnabled);
}

TEST_F(OptionsPageTest, VideoListsAndTheirRestartNotices) {
  bFullscreen = 1;
  VideoRefresh = 70;  // not offered: the first rate replaces it in full screen
  optionsPageOpen();
  // The parentheses around the vector are needed: the macro would otherwise split its arguments at
  // the commas inside the braces.
  EXPECT_EQ(g_optionsControls[OptionsAdapterList].items, (std::vector<std::string>{"First card", "Second card"}));
  EXPECT_EQ(g_optionsControls[OptionsAdapterList].selected, 0);
  EXPECT_EQ(g_optionsControls[OptionsRefreshList].items, (std::vector<std::string>{"60 Hz", "75 Hz", "85 Hz"}));
  EXPECT_EQ(g_optionsControls[OptionsRefreshList].selected, 0);
  EXPECT_EQ(VideoRefresh, 60);
  EXPECT_EQ(g_optionsControls[OptionsDynamicTextureText].text, "(Dynamic-Texture supported)");
  EXPECT_EQ(g_optionsControls[OptionsDesktopSizeText].text, "( 1280*1024 )");

  // A choice in a list is made as the dialog would make it: the selection is stored, then the
  // command runs. Index 2 is the 85 Hz entry.
  g_optionsControls[OptionsRefreshList].selected = 2;
  optionsPageCommand(OptionsRefreshList);
  EXPECT_EQ(VideoRefresh, 85);
  EXPECT_EQ(written("VideoRefresh"), "85");
  ASSERT_EQ(g_boxes.size(), 1u);
  g_optionsControls[OptionsRefreshList].selected = 2;  // unchanged: no notice
  optionsPageCommand(OptionsRefreshList);
  EXPECT_EQ(g_boxes.size(), 1u);

  g_optionsControls[OptionsAdapterList].selected = 1;
  optionsPageCommand(OptionsAdapterList);
  EXPECT_EQ(VideoAdapter, 1);
  EXPECT_EQ(written("VideoAdapter"), "1");
  // One box came from the new rate, none from choosing the same rate again, and one from the new
  // adapter.
  EXPECT_EQ(g_boxes.size(), 2u);
}

// Filtering belongs to the GPU renderer and the mode buttons to the CPU renderer, so switching
// between them enables one set and disables the other.
TEST_F(OptionsPageTest, RendererControls) {
  optionsPageOpen();
  click(OptionsGpuTexture, true);
  EXPECT_EQ(bUseTexture, 1);
  EXPECT_TRUE(g_optionsControls[OptionsBilinear].bEnabled);
  EXPECT_FALSE(g_optionsControls[OptionsModeNormal].bEnabled);
  click(OptionsCpuRendering, true);
  EXPECT_EQ(bUseTexture, 0);
  EXPECT_FALSE(g_optionsControls[OptionsBilinear].bEnabled);
  EXPECT_TRUE(g_optionsControls[OptionsModeBlend].bEnabled);
  // Without screen textures "GPU (Texture)" does nothing and the CPU button stays ticked.
  g_bTexturesReady = false;
  click(OptionsGpuTexture, true);
  EXPECT_EQ(bUseTexture, 0);
  EXPECT_TRUE(g_optionsControls[OptionsCpuRendering].bChecked);
  // click() ticked this button before the command ran, so finding it unticked proves that the
  // command put the group back.
  EXPECT_FALSE(g_optionsControls[OptionsGpuTexture].bChecked);
}

TEST_F(OptionsPageTest, RomRowsAndColumnTexts) {
  // Country word (2 << 1) | 1 is 5: code 2 with the PAL bit set, which column 5 shows as "France
  // (PAL)".
  const std::string tos = writeRom("tos104.img", tosImage(1, 4, 0xFC0000, (2 << 1) | 1));
  const std::string odd = writeRom("odd.img", tosImage(1, 0, 0xE00000, 0xFFFE));  // code 32767
  std::vector<uint8_t> cartridge(0x100, 0);
  // These four leading bytes get the file listed as a cartridge. The Add test's junk.bin, filled
  // with another value, is refused as neither kind.
  cartridge[0] = 0xAB, cartridge[1] = 0xCD, cartridge[2] = 0xEF, cartridge[3] = 0x42;
  const std::string cart = writeRom("Cart.stc", cartridge);
  const int32_t tosId = romListAdd(tos.c_str());
  const int32_t oddId = romListAdd(odd.c_str());
  const int32_t cartId = romListAdd(cart.c_str());
  optionsPageOpen();
  ASSERT_EQ(g_optionsRomRows.size(), 3u);
  // Rows are sorted by file name, not by the order of adding: the cartridge was added last and
  // comes first. Each row carries its entry's id, which is how the page finds the entry behind a
  // row.
  EXPECT_EQ(g_optionsRomRows[0].text, "Cart.stc");
  EXPECT_EQ(g_optionsRomRows[1].text, "odd.img");
  EXPECT_EQ(g_optionsRomRows[2].text, "tos104.img");
  EXPECT_EQ(g_optionsRomRows[2].id, tosId);

  struct Row {
    int32_t id;
    int32_t column;
    const char* text;
  };
  const Row rows[] = {
      {tosId, 1, "TOS ROM"},        {tosId, 2, "$FC0000"}, {tosId, 3, "1.4"},      {tosId, 4, "20/11/1985"},
      {tosId, 5, "France (PAL)"},   {tosId, 6, ""},        {oddId, 2, "$E00000"},  {oddId, 3, "1.0"},
      {oddId, 5, "Unknown (NTSC)"}, {cartId, 1, "Application"}, {cartId, 2, "$FA0000"}, {cartId, 3, ""},
      {cartId, 4, ""},              {cartId, 5, ""},
  };
  char text[64];
  for (const Row& row : rows) {
    // Must stop the test on failure, since text would still hold the previous row's answer.
    ASSERT_TRUE(optionsRomColumnText(row.id, row.column, text, sizeof(text)));
    EXPECT_STREQ(text, row.text) << row.id << " column " << row.column;
  }
  // No entry has id 99; an unknown id is answered with false.
  EXPECT_FALSE(optionsRomColumnText(99, 1, text, sizeof(text)));
  // An entry whose file was missing at start (an unmounted stick) shows as missing and cannot be
  // made active.
  const int32_t missingId = romListAddMissing("/media/stick/tos.img", true);
  // Opened again so that the rows include the entry just added.
  optionsPageOpen();
  ASSERT_TRUE(optionsRomColumnText(missingId, 1, text, sizeof(text)));
  EXPECT_STREQ(text, "Missing");
  ASSERT_TRUE(optionsRomColumnText(missingId, 2, text, sizeof(text)));
  EXPECT_STREQ(text, "");
  ASSERT_TRUE(optionsRomColumnText(missingId, 6, text, sizeof(text)));
  EXPECT_STREQ(text, "Yes") << "it keeps its saved active flag";
  // The row's place depends on the sorting, so it is looked up by id.
  for (size_t row = 0; row < g_optionsRomRows.size(); ++row) {
    if (g_optionsRomRows[row].id == missingId) g_optionsRomSelection = static_cast<int32_t>(row);
  }
  g_boxes.clear();
  optionsPageCommand(OptionsRomSetActive);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].text.find("is missing"), std::string::npos) << g_boxes[0].text;
  // Backslashes count as separators too, so paths in the Windows style give their last part; a
  // name without a separator comes back whole.
  EXPECT_EQ(optionsRomFileName("C:\\TOS\\TOS100.IMG"), "TOS100.IMG");
  EXPECT_EQ(optionsRomFileName("plain.img"), "plain.img");
}

TEST_F(OptionsPageTest, AddShowsTheNoteAndTheWarningForAnythingButTos100) {
  const std::string tos100 = writeRom("tos100.img", tosImage(1, 0, 0xFC0000, 0));
  const std::string tos104 = writeRom("tos104.img", tosImage(1, 4, 0xFC0000, 0));
  const std::string junk = writeRom("junk.bin", std::vector<uint8_t>(64, 0x11));
  const char* note = "Don't forget to activate the new ROM by clicking on the Set-Active button";
  optionsPageOpen();

  optionsAddRom(tos100.c_str());
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, note);
  EXPECT_EQ(g_boxes[0].caption, "Note");
  EXPECT_EQ(g_boxes[0].flags, kPageBoxOk | kPageBoxIconExclamation);

  g_boxes.clear();
  optionsAddRom(tos104.c_str());
  // The version warning comes before the note, and the image is added all the same.
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0].text, "Kalmo prefer TOS 1.00 version. If you encounter problems, please use a TOS 1.00 instead.");
  EXPECT_EQ(g_boxes[0].caption, "TOS Warning !");
  EXPECT_EQ(g_boxes[1].text, note);
  EXPECT_EQ(g_optionsRomRows.size(), 2u);

  // Refused: already listed, of no known kind, missing, a folder; each says why, and no row.
  g_boxes.clear();
  const struct {
    std::string path;
    const char* reason;
  } refused[] = {{tos100, "is in the ROM list already"},
                 {junk, "is neither a TOS image nor a cartridge image"},
                 {folder_ + "/missing.img", "was not found"},
                 {folder_, "is a folder"}};
  for (const auto& row : refused) {
    g_boxes.clear();
    optionsAddRom(row.path.c_str());
    // Exactly one box: the reason is shown, and the note about activating a new ROM is not.
    ASSERT_EQ(g_boxes.size(), 1u) << row.path;
    EXPECT_NE(g_boxes[0].text.find(row.reason), std::string::npos) << g_boxes[0].text;
  }
  EXPECT_EQ(g_optionsRomRows.size(), 2u);
  EXPECT_EQ(romListCount(), 2);
}

TEST_F(OptionsPageTest, SetActiveAndDelete) {
  const std::string tos = writeRom("tos100.img", tosImage(1, 0, 0xFC0000, 0));
  std::vector<uint8_t> cartridge(0x200, 0x5A);
  cartridge[0] = 0xAB, cartridge[1] = 0xCD, cartridge[2] = 0xEF, cartridge[3] = 0x42;
  const std::string cart = writeRom("cart.stc", cartridge);
  const int32_t tosId = romListAdd(tos.c_str());
  const int32_t cartId = romListAdd(cart.c_str());
  optionsPageOpen();

  // -1 means that no row is selected; the command must then ask for a selection instead of using
  // the value as an index.
  g_optionsRomSelection = -1;
  optionsPageCommand(OptionsRomSetActive);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Please select a line in the ROM-List before clicking on the SET-Active button.");
  EXPECT_EQ(g_boxes[0].caption, "Note");

  g_optionsRomSelection = 1;  // tos100.img sorts after cart.stc
  ASSERT_EQ(g_optionsRomRows[1].id, tosId);
  optionsPageCommand(OptionsRomSetActive);
  EXPECT_TRUE(g_bTosLoaded);
  EXPECT_EQ(romListIsActive(tosId), 1u);
  // The 68000 has 24 address lines, so the top byte of PC is masked off before comparing with the
  // image's reset address.
  EXPECT_EQ(g_cpu.PC & 0xFFFFFF, 0xFC0000u);  // the cold reset started the new image

  g_optionsRomSelection = 0;
  optionsPageCommand(OptionsRomSetActive);
  // Byte pairs swapped into the area: host byte 0 holds the file's byte 1.
  EXPECT_EQ(g_cartridgeBase[0], 0xCD);
  EXPECT_EQ(g_cartridgeBase[1], 0xAB);
  EXPECT_EQ(romListIsActive(cartId), 1u);
  // Set Active on a cartridge that is already active turns it off again.
  optionsPageCommand(OptionsRomSetActive);
  EXPECT_EQ(romListIsActive(cartId), 0u);

  // A deleted file: the load fails with its reason, the machine still resets and the entry is
  // still marked.
  std::filesystem::remove(tos);
  romListSelect(cartId);
  g_optionsRomSelection = 1;
  g_boxes.clear();
  optionsPageCommand(OptionsRomSetActive);
  EXPECT_FALSE(g_bTosLoaded);
  EXPECT_EQ(romListIsActive(tosId), 1u);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].text.find("was not found"), std::string::npos) << g_boxes[0].text;

  g_optionsRomSelection = 1;
  optionsPageCommand(OptionsRomDelete);
  EXPECT_EQ(romListCount(), 1);
  ASSERT_EQ(g_optionsRomRows.size(), 1u);
  EXPECT_EQ(g_optionsRomRows[0].id, cartId);
  optionsPageCommand(OptionsRomDelete);  // nothing selected now
  EXPECT_EQ(romListCount(), 1);
}

}  // namespace

namespace {

// The page as a dialog: a box clicked in the dialog sets its variable, the ROM rows' cells come
// from the page, and the spin control's up arrow raises FrameSkip.
TEST_F(OptionsPageTest, DialogControlsReachTheirVariables) {
  const std::string tos = writeRom("tos104.img", tosImage(1, 4, 0xFC0000, 0));
  romListAdd(tos.c_str());
  bFullscreen = 1;
  ForceVBLSync = 1;
  FrameSkip = 3;
  // Clears dialog state that an earlier test may have left; the same call at the end does so for
  // the next one.
  dlgResetAll();
  DlgWindow* page = dlgCreate(g_optionsPageTemplate, nullptr, optionsPageProc, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(dlgListCount(page, OptionsRefreshList), 3);
  ASSERT_EQ(dlgListViewCount(page, OptionsRomList), 1);
  char text[64];
  dlgListViewCellText(page, OptionsRomList, 0, 0, text, sizeof(text));
  EXPECT_STREQ(text, "tos104.img");
  // Column 3 is the version, with the same numbering as optionsRomColumnText.
  dlgListViewCellText(page, OptionsRomList, 0, 3, text, sizeof(text));
  EXPECT_STREQ(text, "1.4");

  // Starting from 0 means that the 1 below can come only from the click. The box is ticked first
  // because dlgSend delivers just the command, as in click().
  YMSound = 0;
  dlgSetCheck(page, OptionsYmSound, true);
  dlgSend(page, kDlgMsgCommand, dlgCommandParam(OptionsYmSound, kDlgButtonClicked), 0);
  EXPECT_EQ(YMSound, 1);
  dlgSend(page, kDlgMsgCommand, dlgCommandParam(OptionsSoundStereo, kDlgButtonClicked), 0);
  EXPECT_EQ(bSoundStereo, 1);

  // An up step of 1 raises FrameSkip from 3 to 4. The sign is the opposite of optionsPageSpin's,
  // where -1 raises it.
  dlgUpDownStep(page, OptionsVblSyncSpin, 1);
  EXPECT_EQ(FrameSkip, 4);
  dlgGetText(page, OptionsVblSyncNumber, text, sizeof(text));
  EXPECT_STREQ(text, "4");

  // Delete works on the selected row, so the selection must reach the page first. Both the ROM
  // list and the rows shown must then be empty.
  dlgListViewSelect(page, OptionsRomList, 0);
  dlgSend(page, kDlgMsgCommand, dlgCommandParam(OptionsRomDelete, kDlgButtonClicked), 0);
  EXPECT_EQ(romListCount(), 0);
  EXPECT_EQ(dlgListViewCount(page, OptionsRomList), 0);
  dlgDestroy(page);
  dlgResetAll();
}

}  // namespace

namespace {

// The Add button's box opens in the folder of the newest listed ROM, takes a typed name there,
// and the next Add opens where that choice was made.
TEST_F(OptionsPageTest, AddOpensWhereTheRomsAreAndKeepsTheFolderOfTheChoice) {
  // The folders come first because writeRom can't create them.
  std::filesystem::create_directories(folder_ + "/roms");
  std::filesystem::create_directories(folder_ + "/carts");
  const std::string tos104 = writeRom("roms/tos104.img", tosImage(1, 4, 0xFC0000, 0));
  // This image and the next are written but not listed, so that the Add box has something to
  // choose.
  writeRom("roms/tos100.img", tosImage(1, 0, 0xFC0000, 0));
  writeRom("carts/tos102.img", tosImage(1, 2, 0xFC0000, 0));
  romListAddMissing((folder_ + "/gone/tos.img").c_str(), false);  // missing: its folder is no start
  romListAdd(tos104.c_str());
  romListAddMissing((folder_ + "/gone/tos2.img").c_str(), false);
  // The newest entry, gone/tos2.img, is missing and is passed over, which leaves the folder of
  // tos104.img.
  EXPECT_EQ(optionsRomStartFolder(), folder_ + "/roms");
  // A folder remembered from an earlier choice would otherwise be used instead of the one worked
  // out from the ROM list.
  dlgChooserForgetFolders();
  dlgResetAll();
  DlgWindow* page = dlgCreate(g_optionsPageTemplate, nullptr, optionsPageProc, 0);
  ASSERT_NE(page, nullptr);
  std::vector<std::string> shown;
  // Prepares the answer to the next box that opens: the hook notes the folder shown, types the
  // answer key by key and presses Enter. It must be called before the Add command, which opens the
  // box.
  const auto typeAnswer = [&shown](const std::string& answer) {
    // The answer is captured by copy because the hook runs after typeAnswer has returned, when the
    // argument may be gone; shown outlives the hook and is captured by reference.
    g_dlgHeadless.onModal = [&shown, answer](DlgWindow* box) {
      char text[600];
      dlgGetText(box, kDlgChooserFolderText, text, sizeof text);
      shown.push_back(text);
      for (char c : answer) {
        // The same key code serves for every character, since the text comes from the character
        // message between key down and key up.
        dlgPostInput(kDlgMsgKeyDown, 0x10, 0, 0);
        dlgPostInput(kDlgMsgChar, static_cast<uint8_t>(c), 0, 0);
        dlgPostInput(kDlgMsgKeyUp, 0x10, 0, 0);
      }
      dlgPostInput(kDlgMsgKeyDown, 0x1C, 0, 0);  // Enter
      dlgPostInput(kDlgMsgKeyUp, 0x1C, 0, 0);
      // The hook removes itself so that it answers one box only. This stays the last statement: it
      // may destroy the running lambda along with its captures.
      g_dlgHeadless.onModal = nullptr;
    };
  };
  typeAnswer("tos100.img");
  dlgSend(page, kDlgMsgCommand, dlgCommandParam(OptionsRomAdd, kDlgButtonClicked), 0);
  // The relative path starts from the roms folder that the box opened in, so it leads to the carts
  // folder.
  typeAnswer("../carts/tos102.img");
  dlgSend(page, kDlgMsgCommand, dlgCommandParam(OptionsRomAdd, kDlgButtonClicked), 0);
  // An empty answer adds nothing; this round only shows which folder the box opens in after the
  // choice from carts.
  typeAnswer("");
  dlgSend(page, kDlgMsgCommand, dlgCommandParam(OptionsRomAdd, kDlgButtonClicked), 0);
  g_dlgHeadless.onModal = nullptr;
  EXPECT_EQ(shown, (std::vector<std::string>{folder_ + "/roms/", folder_ + "/roms/", folder_ + "/carts/"}));
  // Three entries were listed before the page opened and two were added through the box.
  EXPECT_EQ(romListCount(), 5);
  // The newest entry is at the head of the list, and its path is stored with the ".." already
  // resolved.
  EXPECT_EQ(std::string(g_romList.head->path), folder_ + "/carts/tos102.img");
  dlgDestroy(page);
  dlgResetAll();
  dlgChooserForgetFolders();
}

}  // namespace
