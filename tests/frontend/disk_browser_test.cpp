// The disk browser over a fixture folder: the tree (roots, folders, archives, hidden folders,
// names that do not fit), the image lists of folders and archives, the information panel,
// Insert and Eject, and the reset question's paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "floppy/disk.h"
#include "floppy/fdc.h"
#include "frontend/config.h"
#include "frontend/disk_browser_page.h"
#include "frontend/emu_state.h"
#include "frontend/rom_list.h"
#include "machine/machine.h"
#include "tests/floppy/stx_fixtures.h"

namespace {

const std::string kFixtures = PAGES_FIXTURE_DIR;

struct ShownBox {
  std::string text;
  std::string caption;
};
std::vector<ShownBox> g_boxes;
int32_t g_answer = kPageAnswerNo;

int32_t recordBox(const char* text, const char* caption, uint32_t) {
  g_boxes.push_back({text, caption});
  return g_answer;
}

class DiskBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (g_emuMemory == nullptr) {
      g_emuMemory = static_cast<uint8_t*>(std::calloc(1, kEmuMemorySize));
      memoryInitRegionLists();
      cpuBuildOpcodeTable();
    }
    diskEject(g_driveA);
    DriveA[0] = '\0';
    g_boxes.clear();
    g_answer = kPageAnswerNo;
    g_pageMessageBox = recordBox;
    AutoInsertDiskA = 1;
    AutoAskReset = 0;
    FloppyAProtected = 0;
    g_emuState = EmuStateMenu;
    std::snprintf(Directory, sizeof(Directory), "%s/", kFixtures.c_str());
  }
  void TearDown() override { diskEject(g_driveA); }

  // Opens the page on the fixture folder and chooses the image named name.
  void choose(const std::string& name) {
    const auto at = std::find(g_imageListItems.begin(), g_imageListItems.end(), name);
    ASSERT_NE(at, g_imageListItems.end()) << name;
    const int32_t item = static_cast<int32_t>(at - g_imageListItems.begin());
    if (g_imageListSelection >= 0) diskBrowserItemChanged(g_imageListSelection, true, false);
    diskBrowserItemChanged(item, false, true);
  }
  std::vector<std::string> childTexts(int32_t node) {
    std::vector<std::string> texts;
    for (int32_t child : g_driveTree[static_cast<size_t>(node)].children) texts.push_back(g_driveTree[child].text);
    return texts;
  }
  std::string text(int32_t id) { return g_diskBrowserControls[id].text; }
};

TEST_F(DiskBrowserTest, OpeningReopensTheSavedFolderAndListsItsImages) {
  diskBrowserPageOpen();
  ASSERT_GE(g_driveTreeRoots.size(), 1u);
  EXPECT_EQ(g_driveTree[g_driveTreeRoots[0]].text, "/");
  ASSERT_GE(g_driveTreeSelection, 0);
  EXPECT_EQ(std::string(Directory), kFixtures + "/");
  EXPECT_EQ(text(DiskBrowserVersion), "Kalmo 0.1");
  // Mixed-case endings are found; folders named like images, text files, unrecognised .fdi
  // files and names whose path would not fit are not.
  EXPECT_EQ(g_imageListItems, (std::vector<std::string>{"copy.dim", "double.st", "Game1.ST", "junk.st", "MIXED.Msa",
                                                         "prot.stx", "raw.fdi"}));
  // The children: folders without the hidden one, the archive (any case), the folder named
  // x.zip, and no folder whose name is longer than the tree gives back.
  diskBrowserExpandNode(g_driveTreeSelection);
  const std::vector<std::string> children = childTexts(g_driveTreeSelection);
  EXPECT_EQ(std::count(children.begin(), children.end(), ".hidden"), 0);
  EXPECT_EQ(std::count(children.begin(), children.end(), "games.ZIP"), 1);
  EXPECT_EQ(std::count(children.begin(), children.end(), "x.zip"), 1);
  EXPECT_EQ(std::count(children.begin(), children.end(), "folder.st"), 1);
  EXPECT_EQ(std::count(children.begin(), children.end(), std::string(130, 'n')), 0);
}

TEST_F(DiskBrowserTest, ExpandingAndSelectingNodes) {
  diskBrowserPageOpen();
  const int32_t folder = g_driveTreeSelection;
  diskBrowserExpandNode(folder);
  auto child = [&](const char* name) {
    for (int32_t node : g_driveTree[folder].children) {
      if (g_driveTree[node].text == name) return node;
    }
    return -1;
  };
  // An archive shows an expand button until its expansion finds nothing in it.
  const int32_t archive = child("games.ZIP");
  ASSERT_GE(archive, 0);
  EXPECT_TRUE(g_driveTree[archive].bHasChildren);
  diskBrowserExpandNode(archive);
  EXPECT_FALSE(g_driveTree[archive].bHasChildren);
  // Selecting it lists the image entries, folder part included; the stored and deflated ones.
  diskBrowserSelectNode(archive);
  EXPECT_EQ(std::string(Directory), kFixtures + "/games.ZIP/");
  EXPECT_EQ(g_imageListItems, (std::vector<std::string>{"A.ST", "GAMES/DISK1.ST"}));
  // A folder named x.zip is a folder, not an archive.
  const int32_t fakeArchive = child("x.zip");
  diskBrowserSelectNode(fakeArchive);
  EXPECT_EQ(g_imageListItems, (std::vector<std::string>{"plain.st"}));
  diskBrowserExpandNode(fakeArchive);
  EXPECT_FALSE(g_driveTree[fakeArchive].bHasChildren);
  // A deep chain: the file whose full path would pass the selection path's room is not listed.
  int32_t node = folder;
  for (int depth = 0; depth < 4; ++depth) {
    diskBrowserExpandNode(node);
    const auto& kids = g_driveTree[node].children;
    const auto next = std::find_if(kids.begin(), kids.end(), [](int32_t k) { return g_driveTree[k].text == std::string(100, 'd'); });
    ASSERT_NE(next, kids.end()) << depth;
    node = *next;
  }
  diskBrowserSelectNode(node);
  EXPECT_EQ(g_imageListItems, (std::vector<std::string>{"short.st"}));
  EXPECT_LT(std::strlen(Directory), sizeof(Directory));
}

TEST_F(DiskBrowserTest, ReopeningAcceptsBackslashesAndStopsAtAMissingFolder) {
  std::string saved = kFixtures + "\\sub\\";
  std::snprintf(Directory, sizeof(Directory), "%s", saved.c_str());
  diskBrowserPageOpen();
  ASSERT_GE(g_driveTreeSelection, 0);
  EXPECT_EQ(std::string(Directory), kFixtures + "/sub/");
  EXPECT_EQ(g_imageListItems, (std::vector<std::string>{"inner.msa"}));

  std::snprintf(Directory, sizeof(Directory), "%s/gone/", kFixtures.c_str());
  diskBrowserPageOpen();
  EXPECT_EQ(g_driveTreeSelection, -1);
  EXPECT_TRUE(g_imageListItems.empty());
}

TEST_F(DiskBrowserTest, InformationPanelByFormat) {
  AutoInsertDiskA = 0;
  diskBrowserPageOpen();
  struct Row {
    const char* name;
    const char* size;
    const char* format;
    const char* tracks;
    const char* sectors;
    const char* sides;
    const char* compression;
    const char* flush;
  };
  const Row rows[] = {
      {"Game1.ST", "360KB", "Standard ST Disk Image.", "80", "9", "1", "100.00%", "Supported"},
      {"double.st", "800KB", "Standard ST Disk Image.", "80", "10", "2", "100.00%", "Supported"},
      {"MIXED.Msa", "0KB", "MSA Disk Image.", "82", "9", "2", "0.08%", "Supported"},
      {"copy.dim", "1KB", "FCopy Disk Image.", "80", "9", "2", "0.14%", "Not supported"},
      {"prot.stx", "1KB", "Pasti STX Image", "0", "0", "0", "100.00%", "Not supported"},
      {"junk.st", "", "Unknown image format.", "", "", "", "", ""},
  };
  for (const Row& row : rows) {
    choose(row.name);
    EXPECT_EQ(text(DiskBrowserInfoName), row.name);
    EXPECT_EQ(text(DiskBrowserInfoSize), row.size) << row.name;
    EXPECT_EQ(text(DiskBrowserInfoFormat), row.format) << row.name;
    EXPECT_EQ(text(DiskBrowserInfoTracks), row.tracks) << row.name;
    EXPECT_EQ(text(DiskBrowserInfoSectors), row.sectors) << row.name;
    EXPECT_EQ(text(DiskBrowserInfoSides), row.sides) << row.name;
    EXPECT_EQ(text(DiskBrowserInfoCompression), row.compression) << row.name;
    EXPECT_EQ(text(DiskBrowserInfoWriteFlush), row.flush) << row.name;
    EXPECT_EQ(text(DiskBrowserInfoCapacity), "");
    EXPECT_EQ(g_driveA.loaded, 0);
  }
}

uint8_t stxPattern(int track, int side, int sector, int index) {
  return static_cast<uint8_t>(track + side * 3 + sector * 5 + index);
}

// A generated STX image in a folder of its own: its information panel, then the choice that
// inserts it into drive A through the STX library.
TEST_F(DiskBrowserTest, StxImageInformationAndInsert) {
  floppytest::ScratchDir dir;
  std::vector<floppytest::StxTrackLayout> tracks;
  for (uint8_t track = 0; track < 80; ++track) tracks.push_back(floppytest::plainStxTrack(track, 0, 9, stxPattern));
  const floppytest::Bytes file = floppytest::makeStx(tracks);
  floppytest::writeFile(dir.path("game.stx"), file);
  std::snprintf(Directory, sizeof(Directory), "%s/", dir.path("").c_str());
  AutoInsertDiskA = 0;
  diskBrowserPageOpen();
  choose("game.stx");
  EXPECT_EQ(text(DiskBrowserInfoName), "game.stx");
  EXPECT_EQ(text(DiskBrowserInfoSize), std::to_string(file.size() / 1024) + "KB");
  EXPECT_EQ(text(DiskBrowserInfoFormat), "Pasti STX Image");
  EXPECT_EQ(text(DiskBrowserInfoTracks), "0");
  EXPECT_EQ(text(DiskBrowserInfoSectors), "0");
  EXPECT_EQ(text(DiskBrowserInfoSides), "0");
  EXPECT_EQ(text(DiskBrowserInfoCompression), "100.00%");
  EXPECT_EQ(text(DiskBrowserInfoWriteFlush), "Not supported");
  EXPECT_EQ(g_driveA.loaded, 0);

  AutoInsertDiskA = 1;
  diskBrowserItemChanged(g_imageListSelection, true, false);
  choose("game.stx");
  ASSERT_EQ(g_driveA.loaded, 1);
  EXPECT_EQ(g_driveA.type, static_cast<uint32_t>(DiskImageStx));
  EXPECT_TRUE(fdcDriveAHoldsStx());
  EXPECT_EQ(text(DiskBrowserDriveName), "game.stx");
  diskEject(g_driveA);
}

TEST_F(DiskBrowserTest, ChoosingInsertsAndActsOnlyOnASelection) {
  diskBrowserPageOpen();
  choose("Game1.ST");
  ASSERT_EQ(g_driveA.loaded, 1);
  EXPECT_EQ(std::string(DriveA), kFixtures + "/Game1.ST");
  EXPECT_EQ(text(DiskBrowserDriveName), "Game1.ST");
  EXPECT_TRUE(g_diskBrowserControls[DiskBrowserPictureFull].bVisible);
  EXPECT_FALSE(g_diskBrowserControls[DiskBrowserPictureEmpty].bVisible);

  // Eject, then a click on another image: its selection inserts it; the old item's loss of
  // selection does not bring the ejected image back.
  FloppyAProtected = 1;
  g_diskBrowserControls[DiskBrowserProtect].bChecked = true;
  diskBrowserPageCommand(DiskBrowserEject);
  EXPECT_EQ(g_driveA.loaded, 0);
  EXPECT_EQ(text(DiskBrowserDriveName), "");
  EXPECT_FALSE(g_diskBrowserControls[DiskBrowserProtect].bEnabled);
  EXPECT_FALSE(g_diskBrowserControls[DiskBrowserProtect].bChecked);
  EXPECT_EQ(FloppyAProtected, 1);
  EXPECT_TRUE(g_diskBrowserControls[DiskBrowserPictureEmpty].bVisible);
  AutoAskReset = 1;
  choose("double.st");
  EXPECT_EQ(g_driveA.path, kFixtures + "/double.st");
  EXPECT_EQ(g_boxes.size(), 1u);
  EXPECT_TRUE(g_diskBrowserControls[DiskBrowserProtect].bChecked);

  // Choosing the image already in the drive changes nothing but the name field.
  g_boxes.clear();
  diskBrowserItemChanged(g_imageListSelection, false, true);
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(DiskBrowserTest, ArchiveEntriesInsertFromStoredAndDeflatedEntries) {
  diskBrowserPageOpen();
  diskBrowserExpandNode(g_driveTreeSelection);
  for (int32_t node : g_driveTree[g_driveTreeSelection].children) {
    if (g_driveTree[node].text == "games.ZIP") diskBrowserSelectNode(node);
  }
  for (const char* name : {"A.ST", "GAMES/DISK1.ST"}) {
    choose(name);
    EXPECT_EQ(std::string(g_selectedImagePath), kFixtures + "/games.ZIP/" + name);
    EXPECT_EQ(g_driveA.loaded, 1) << name;
    EXPECT_EQ(text(DiskBrowserInfoWriteFlush), "Not supported");
  }
  EXPECT_EQ(text(DiskBrowserDriveName), "DISK1.ST");
}

TEST_F(DiskBrowserTest, ARefusedInsertShowsAnEmptyDrive) {
  AutoInsertDiskA = 0;
  diskBrowserPageOpen();
  choose("Game1.ST");
  diskBrowserPageCommand(DiskBrowserInsert);
  ASSERT_EQ(g_driveA.loaded, 1);
  // The file goes away between the choice and Insert.
  std::snprintf(g_selectedImagePath, sizeof(g_selectedImagePath), "%s/vanished.st", kFixtures.c_str());
  g_boxes.clear();
  diskBrowserPageCommand(DiskBrowserInsert);
  EXPECT_EQ(g_driveA.loaded, 0);
  EXPECT_EQ(std::string(DriveA), "");
  EXPECT_EQ(text(DiskBrowserDriveName), "");
  ASSERT_EQ(g_boxes.size(), 1u) << "the refusal says why";
  EXPECT_EQ(g_boxes[0].text, kFixtures + "/vanished.st was not found");
  EXPECT_EQ(g_boxes[0].caption, "Disk Error");
  EXPECT_FALSE(g_diskBrowserControls[DiskBrowserPictureFull].bVisible);
  EXPECT_FALSE(g_diskBrowserControls[DiskBrowserProtect].bEnabled);
  // Insert with nothing chosen does nothing.
  diskBrowserPageOpen();
  diskBrowserPageCommand(DiskBrowserInsert);
  EXPECT_EQ(g_driveA.loaded, 0);
}

TEST_F(DiskBrowserTest, ResetQuestionAnswers) {
  AutoAskReset = 1;
  diskBrowserPageOpen();
  g_answer = kPageAnswerNo;
  choose("Game1.ST");
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Do you want to RESET and run the ST ?");
  EXPECT_EQ(g_boxes[0].caption, kFixtures + "/Game1.ST");
  EXPECT_EQ(g_driveA.loaded, 1);
  EXPECT_EQ(g_emuState, EmuStateMenu);

  g_answer = kPageAnswerYes;
  g_bTosLoaded = 1;  // the machine can run
  choose("double.st");
  EXPECT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_emuState, EmuStateRunning);
  EXPECT_EQ(g_driveA.path, kFixtures + "/double.st");
  g_bTosLoaded = 0;

  // Without the question nothing is asked.
  g_emuState = EmuStateMenu;
  g_diskBrowserControls[DiskBrowserAskReset].bChecked = false;
  diskBrowserPageCommand(DiskBrowserAskReset);
  EXPECT_EQ(AutoAskReset, 0);
  choose("Game1.ST");
  EXPECT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_emuState, EmuStateMenu);
}

TEST_F(DiskBrowserTest, BoxesSetTheirVariables) {
  diskBrowserPageOpen();
  const struct {
    int32_t id;
    int32_t* variable;
  } rows[] = {{DiskBrowserAutoInsert, &AutoInsertDiskA}, {DiskBrowserAskReset, &AutoAskReset}, {DiskBrowserProtect, &FloppyAProtected}};
  for (const auto& row : rows) {
    for (bool bTicked : {false, true}) {
      g_diskBrowserControls[row.id].bChecked = bTicked;
      diskBrowserPageCommand(row.id);
      EXPECT_EQ(*row.variable, bTicked ? 1 : 0) << row.id;
    }
  }
}

}  // namespace

namespace {

int32_t rowOf(DlgWindow* page, const char* name) {
  char text[256];
  for (int32_t row = 0; row < dlgListViewCount(page, DiskBrowserImageList); ++row) {
    dlgListViewCellText(page, DiskBrowserImageList, row, 0, text, sizeof(text));
    if (std::strcmp(text, name) == 0) return row;
  }
  return -1;
}

std::string dialogText(DlgWindow* page, int32_t id) {
  char text[512];
  dlgGetText(page, id, text, sizeof(text));
  return text;
}

// The page as a dialog: the reopened folder's images are rows, a selection inserts, a second
// click on another row after Eject inserts only that one, and the controls show it.
TEST_F(DiskBrowserTest, DialogSelectionInsertsAndEjectShowsTheEmptyDrive) {
  dlgResetAll();
  DlgWindow* page = dlgCreate(g_diskBrowserPageTemplate, nullptr, diskBrowserPageProc, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(dialogText(page, DiskBrowserVersion), "Kalmo 0.1");
  ASSERT_GE(dlgTreeSelection(page, DiskBrowserTree), 0);
  EXPECT_TRUE(dlgControlVisible(page, DiskBrowserPictureEmpty));
  EXPECT_FALSE(dlgControlEnabled(page, DiskBrowserProtect));

  const int32_t first = rowOf(page, "Game1.ST");
  ASSERT_GE(first, 0);
  dlgListViewSelect(page, DiskBrowserImageList, first);
  EXPECT_EQ(g_driveA.path, kFixtures + "/Game1.ST");
  EXPECT_EQ(dialogText(page, DiskBrowserDriveName), "Game1.ST");
  EXPECT_EQ(dialogText(page, DiskBrowserInfoFormat), "Standard ST Disk Image.");
  EXPECT_TRUE(dlgControlVisible(page, DiskBrowserPictureFull));
  EXPECT_FALSE(dlgControlVisible(page, DiskBrowserPictureEmpty));
  EXPECT_TRUE(dlgControlEnabled(page, DiskBrowserProtect));

  dlgSend(page, kDlgMsgCommand, dlgCommandParam(DiskBrowserEject, kDlgButtonClicked), 0);
  EXPECT_EQ(g_driveA.loaded, 0);
  EXPECT_EQ(dialogText(page, DiskBrowserDriveName), "");
  EXPECT_TRUE(dlgControlVisible(page, DiskBrowserPictureEmpty));

  const int32_t second = rowOf(page, "double.st");
  dlgListViewSelect(page, DiskBrowserImageList, second);
  EXPECT_EQ(g_driveA.path, kFixtures + "/double.st");

  // The write-protect box and the auto-insert box through the dialog's own check state.
  dlgSetCheck(page, DiskBrowserProtect, true);
  dlgSend(page, kDlgMsgCommand, dlgCommandParam(DiskBrowserProtect, kDlgButtonClicked), 0);
  EXPECT_EQ(FloppyAProtected, 1);
  dlgSetCheck(page, DiskBrowserAutoInsert, false);
  dlgSend(page, kDlgMsgCommand, dlgCommandParam(DiskBrowserAutoInsert, kDlgButtonClicked), 0);
  EXPECT_EQ(AutoInsertDiskA, 0);
  dlgDestroy(page);
  dlgResetAll();
}

// Expanding a folder node in the dialog adds its children; an archive node lists its entries.
TEST_F(DiskBrowserTest, DialogTreeExpandsAndSelectsArchives) {
  dlgResetAll();
  DlgWindow* page = dlgCreate(g_diskBrowserPageTemplate, nullptr, diskBrowserPageProc, 0);
  ASSERT_NE(page, nullptr);
  const int32_t folder = dlgTreeSelection(page, DiskBrowserTree);
  ASSERT_GE(folder, 0);
  dlgTreeExpand(page, DiskBrowserTree, folder, true);
  int32_t archive = -1;
  char text[256];
  for (int32_t index = 0; index < dlgTreeChildCount(page, DiskBrowserTree, folder); ++index) {
    const int32_t child = dlgTreeChild(page, DiskBrowserTree, folder, index);
    dlgTreeText(page, DiskBrowserTree, child, text, sizeof(text));
    if (std::strcmp(text, "games.ZIP") == 0) archive = child;
  }
  ASSERT_GE(archive, 0);
  dlgTreeSelect(page, DiskBrowserTree, archive);
  ASSERT_EQ(dlgListViewCount(page, DiskBrowserImageList), 2);
  EXPECT_GE(rowOf(page, "GAMES/DISK1.ST"), 0);
  dlgListViewSelect(page, DiskBrowserImageList, rowOf(page, "GAMES/DISK1.ST"));
  EXPECT_EQ(g_driveA.loaded, 1);
  EXPECT_EQ(std::string(DriveA), kFixtures + "/games.ZIP/GAMES/DISK1.ST");
  dlgDestroy(page);
  dlgResetAll();
}

}  // namespace

namespace {

// An image file the user may not write (chmod 0444; the mode bits decide, also for root): the
// panel says its changes cannot be saved, and the drive shows write-protected with the box
// greyed, whatever the user's own protection setting is.
TEST_F(DiskBrowserTest, AReadOnlyImageFileShowsAsWriteProtected) {
  char pattern[] = "/tmp/kalmo-browser-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  std::filesystem::copy_file(kFixtures + "/double.st", folder + "/locked.st");
  std::filesystem::permissions(folder + "/locked.st", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::others_read);
  std::snprintf(Directory, sizeof(Directory), "%s/", folder.c_str());
  g_imageListItems.clear();
  diskBrowserListFiles(Directory, ".st");
  choose("locked.st");
  EXPECT_EQ(g_driveA.loaded, 1);
  EXPECT_EQ(text(DiskBrowserInfoWriteFlush), "Not supported");
  EXPECT_TRUE(diskWriteProtected(g_driveA));
  EXPECT_TRUE(g_diskBrowserControls[DiskBrowserProtect].bChecked);
  EXPECT_FALSE(g_diskBrowserControls[DiskBrowserProtect].bEnabled);
  EXPECT_EQ(FloppyAProtected, 0);
  diskEject(g_driveA);
  std::filesystem::remove_all(folder);
}

}  // namespace
