// The dialog layer's file chooser over the headless backend, answered as a user answers it: by
// typing into its name field and pressing Enter, Escape, or picking list entries. Typed
// absolute and relative paths, the folder shown, the folder kept for the next opening, the
// messages of a path it cannot take, and the Save box's own rules.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_file_chooser.h"
#include "platform/dialog/dialog_headless.h"
#include "platform/headless.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kEnter = 0x1C, kEscape = 0x01, kDown = 0xD0, kTab = 0x0F;

void postKey(uint32_t code) {
  dlgPostInput(kDlgMsgKeyDown, code, 0, 0);
  dlgPostInput(kDlgMsgKeyUp, code, 0, 0);
}

// Typing as the window delivers it: each character with its key down and up.
void type(const std::string& text) {
  for (char c : text) {
    dlgPostInput(kDlgMsgKeyDown, 0x10, 0, 0);
    dlgPostInput(kDlgMsgChar, static_cast<uint8_t>(c), 0, 0);
    dlgPostInput(kDlgMsgKeyUp, 0x10, 0, 0);
  }
}

std::string controlText(DlgWindow* box, int32_t id) {
  char text[1200];
  dlgGetText(box, id, text, sizeof text);
  return text;
}

std::vector<std::string> entries(DlgWindow* box) {
  std::vector<std::string> lines;
  char text[300];
  for (int32_t i = 0; i < dlgListCount(box, kDlgChooserList); ++i) {
    dlgListItemText(box, kDlgChooserList, i, text, sizeof text);
    lines.push_back(text);
  }
  return lines;
}

class FileChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kalmo-chooser-XXXXXX";
    root_ = mkdtemp(pattern);
    previous_ = fs::current_path();
    fs::current_path(root_);
    pfHeadlessReset();
    dlgResetAll();
    dlgChooserForgetFolders();
    fs::create_directories(root_ + "/tos/inner");
    fs::create_directories(root_ + "/other");
    for (const char* name : {"tos/etos192uk.img", "tos/B.img", "tos/notes.txt", "other/cart.img", "top.img"}) {
      std::ofstream(root_ + "/" + name) << "x";
    }
  }
  void TearDown() override {
    g_dlgHeadless.onModal = nullptr;
    dlgResetAll();
    dlgChooserForgetFolders();
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  // Runs the box; each time it waits for input the next step runs (steps read the box and post
  // input). A box still up after the last step is abandoned.
  bool run(const DlgFileChooser& chooser, std::vector<std::function<void(DlgWindow*)>> steps, std::string* path) {
    size_t next = 0;
    g_dlgHeadless.onModal = [&](DlgWindow* box) {
      if (next < steps.size()) steps[next++](box);
    };
    const bool chosen = dlgChooseFile(nullptr, chooser, path);
    g_dlgHeadless.onModal = nullptr;
    EXPECT_EQ(next, steps.size()) << "the box ended before its last step";
    return chosen;
  }
  std::string root_;
  fs::path previous_;
};

const DlgFileChooser kOpenRom{"rom", "All Files (*.*)", nullptr, false, "", "Kalmo"};

TEST_F(FileChooserTest, OpenTakesTypedPathsShowsTheFolderAndKeepsIt) {
  DlgFileChooser chooser = kOpenRom;
  chooser.startFolder = root_ + "/tos";
  std::string path;
  std::string shownFolder, message;
  std::vector<std::string> listed;
  int32_t focus = 0;
  ASSERT_TRUE(run(chooser,
                  {[&](DlgWindow* box) {
                     shownFolder = controlText(box, kDlgChooserFolderText);
                     listed = entries(box);
                     focus = dlgFocus(box);
                     type("../nothing-here.img");
                     postKey(kEnter);
                   },
                   [&](DlgWindow* box) {
                     message = controlText(box, kDlgChooserMessage);
                     dlgSetText(box, kDlgChooserName, "");
                     type("../other");  // a relative folder is opened
                     postKey(kEnter);
                   },
                   [&](DlgWindow* box) {
                     EXPECT_EQ(controlText(box, kDlgChooserFolderText), root_ + "/other/");
                     EXPECT_EQ(controlText(box, kDlgChooserName), "");
                     EXPECT_EQ(controlText(box, kDlgChooserMessage), "") << "a new folder clears the message";
                     type("cart.img");
                     postKey(kEnter);
                   }},
                  &path));
  EXPECT_EQ(shownFolder, root_ + "/tos/");
  EXPECT_EQ(listed, (std::vector<std::string>{"../", "inner/", "B.img", "etos192uk.img", "notes.txt"}));
  EXPECT_EQ(focus, kDlgChooserName) << "the name field takes the typing at once";
  EXPECT_EQ(message, "No such file or folder: ../nothing-here.img");
  EXPECT_EQ(path, root_ + "/other/cart.img");

  // The next opening of the kind starts where the choice was made; an absolute path is taken
  // from anywhere, and a path into a folder answers the file there.
  EXPECT_EQ(dlgChooserFolder(chooser), root_ + "/other/");
  ASSERT_TRUE(run(chooser,
                  {[&](DlgWindow* box) {
                     shownFolder = controlText(box, kDlgChooserFolderText);
                     type(root_ + "/tos/inner/../B.img");
                     postKey(kEnter);
                   }},
                  &path));
  EXPECT_EQ(shownFolder, root_ + "/other/");
  EXPECT_EQ(path, root_ + "/tos/B.img");
  EXPECT_EQ(dlgChooserFolder(chooser), root_ + "/tos/");
  // Another kind keeps its own folder; a kept folder that went away is not used.
  DlgFileChooser movies{"movie", "AVI Files (*.avi)", ".avi", true, "", "Kalmo"};
  EXPECT_EQ(dlgChooserFolder(movies), root_ + "/");
  fs::remove_all(root_ + "/tos");
  EXPECT_EQ(dlgChooserFolder(chooser), root_ + "/");

  // Escape cancels with a name typed, and keeps nothing.
  path = "unchanged";
  EXPECT_FALSE(run(chooser,
                   {[&](DlgWindow*) {
                      type("top.img");
                      postKey(kEscape);
                    }},
                   &path));
  EXPECT_EQ(path, "unchanged");
  EXPECT_EQ(dlgChooserFolder(chooser), root_ + "/");
}

// The list: Enter on an entry with the field empty goes up, enters a folder or chooses a file;
// selecting a file puts its name in the field; a file that went away since the listing is
// refused and the folder listed again.
TEST_F(FileChooserTest, OpenListEntriesAndAFileThatWentAway) {
  DlgFileChooser chooser = kOpenRom;
  chooser.startFolder = root_ + "/tos/inner";
  std::string path;
  std::string name, message;
  std::vector<std::string> listed;
  ASSERT_TRUE(run(chooser,
                  {[&](DlgWindow*) {
                     postKey(kTab);  // from the name field to the Open button, Cancel, the list
                     postKey(kTab);
                     postKey(kTab);
                     postKey(kDown);   // "../"
                     postKey(kEnter);  // up to tos/
                   },
                   [&](DlgWindow* box) {
                     EXPECT_EQ(controlText(box, kDlgChooserFolderText), root_ + "/tos/");
                     dlgListSetSelection(box, kDlgChooserList, 2);  // "B.img", then one down
                     postKey(kDown);
                   },
                   [&](DlgWindow* box) {
                     name = controlText(box, kDlgChooserName);
                     fs::remove(root_ + "/tos/etos192uk.img");
                     postKey(kEnter);
                   },
                   [&](DlgWindow* box) {
                     message = controlText(box, kDlgChooserMessage);
                     listed = entries(box);
                     dlgListSetSelection(box, kDlgChooserList, 2);
                     postKey(kEnter);
                   }},
                  &path));
  EXPECT_EQ(name, "etos192uk.img");
  EXPECT_EQ(message, "No such file or folder: etos192uk.img");
  EXPECT_EQ(listed, (std::vector<std::string>{"../", "inner/", "B.img", "notes.txt"}));
  EXPECT_EQ(path, root_ + "/tos/B.img");
}

// A Save box: the extension is added, an existing file is replaced only after Yes, a folder that
// does not exist is refused, and its own start folder is made when a file is chosen there.
TEST_F(FileChooserTest, SaveAddsTheExtensionAsksBeforeReplacingAndMakesItsFolder) {
  DlgFileChooser chooser{"movie", "AVI Files (*.avi)", ".avi", true, root_ + "/data/movie", "Kalmo"};
  std::ofstream(root_ + "/other/old.avi") << "keep";
  std::string path;
  std::vector<std::string> messages;
  std::vector<std::string> listed;
  g_pfHeadless.messageAnswers = {kPfAnswerNo, kPfAnswerYes};
  ASSERT_TRUE(run(chooser,
                  {[&](DlgWindow* box) {
                     messages.push_back(controlText(box, kDlgChooserFolderText));
                     messages.push_back(controlText(box, kDlgChooserMessage));
                     type("../../missing/clip");
                     postKey(kEnter);
                   },
                   [&](DlgWindow* box) {
                     messages.push_back(controlText(box, kDlgChooserMessage));
                     dlgSetText(box, kDlgChooserName, "");
                     type(root_ + "/other/");
                     postKey(kEnter);
                   },
                   [&](DlgWindow* box) {
                     listed = entries(box);
                     type("old");
                     postKey(kEnter);  // No: the box stays
                   },
                   [&](DlgWindow* box) {
                     messages.push_back(controlText(box, kDlgChooserName));
                     postKey(kEnter);  // Yes
                   }},
                  &path));
  EXPECT_EQ(messages, (std::vector<std::string>{root_ + "/data/movie/", "", "No such folder: " + root_ + "/missing/", "old"}));
  EXPECT_EQ(listed, (std::vector<std::string>{"../", "old.avi"})) << "only AVI files are listed";
  EXPECT_EQ(path, root_ + "/other/old.avi");
  ASSERT_EQ(g_pfHeadless.messages.size(), 2u);
  EXPECT_EQ(g_pfHeadless.messages[0].text, root_ + "/other/old.avi already exists.\nDo you want to replace it?");
  EXPECT_FALSE(fs::exists(root_ + "/data")) << "nothing is made for a choice elsewhere";

  // The first movie of a session saved in the start folder makes it.
  dlgChooserForgetFolders();
  ASSERT_TRUE(run(chooser,
                  {[&](DlgWindow*) {
                     type("clip.AVI");
                     postKey(kEnter);
                   }},
                  &path));
  EXPECT_EQ(path, root_ + "/data/movie/clip.AVI");
  EXPECT_TRUE(fs::is_directory(root_ + "/data/movie"));
  EXPECT_FALSE(fs::exists(path)) << "choosing a name writes no file";
}

// A folder path longer than the line gives up its start: the folder's own name stays shown.
TEST_F(FileChooserTest, ALongFolderPathShowsItsEnd) {
  std::string deep = root_;
  for (int32_t level = 0; level < 12; ++level) deep += "/folder-number-" + std::to_string(level);
  fs::create_directories(deep);
  DlgFileChooser chooser = kOpenRom;
  chooser.startFolder = deep;
  std::string shown;
  int32_t width = 0;
  std::string path;
  EXPECT_FALSE(run(chooser,
                   {[&](DlgWindow* box) {
                      shown = controlText(box, kDlgChooserFolderText);
                      DlgRect rect{};
                      dlgControlRect(box, kDlgChooserFolderText, &rect);
                      width = rect.right - rect.left;
                      postKey(kEscape);
                    }},
                   &path));
  EXPECT_EQ(shown.substr(0, 3), "...");
  EXPECT_LE(dlgTextWidth(shown.c_str()), width);
  EXPECT_EQ(shown.substr(shown.size() - 17), "folder-number-11/");
  EXPECT_GT(dlgTextWidth((shown.substr(0, 3) + "x" + shown.substr(3)).c_str()), width) << "no more is cut than needed";
}

}  // namespace
