// The disk browser page through the dialog layer: a folder reopened deep in the tree and a
// folder of many images are both shown where the selection is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "floppy/disk.h"
#include "frontend/config.h"
#include "frontend/disk_browser_page.h"
#include "frontend/emu_state.h"
#include "platform/dialog/dialog.h"
#include "platform/headless.h"

namespace {

class PageScrollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pfHeadlessReset();
    dlgResetAll();
    char scratch[] = "/tmp/kalmo_page_scroll_XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    root_ = scratch;
    diskEject(g_driveA);
    DriveA[0] = '\0';
    AutoInsertDiskA = 0;
    AutoAskReset = 0;
    g_emuState = EmuStateMenu;
  }
  void TearDown() override {
    dlgResetAll();
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }
  std::string root_;
};

// The line of node in the tree as shown (expanded nodes only), -1 when hidden.
int32_t lineOf(DlgWindow* page, int32_t node) {
  int32_t line = 0;
  int32_t found = -1;
  auto walk = [&](auto&& self, int32_t parent) -> void {
    for (int32_t index = 0; index < dlgTreeChildCount(page, DiskBrowserTree, parent) && found < 0; ++index) {
      const int32_t child = dlgTreeChild(page, DiskBrowserTree, parent, index);
      if (child == node) found = line;
      ++line;
      if (dlgTreeExpanded(page, DiskBrowserTree, child)) self(self, child);
    }
  };
  walk(walk, -1);
  return found;
}

TEST_F(PageScrollTest, ReopenedDeepFolderAndLastImageAreInView) {
  // Twelve folders deep, each level with twenty folders before the one walked into, and 200
  // images at the bottom.
  std::string folder = root_;
  for (int32_t depth = 0; depth < 12; ++depth) {
    for (int32_t sibling = 0; sibling < 20; ++sibling) {
      std::filesystem::create_directories(folder + "/a" + std::to_string(sibling));
    }
    folder += "/z" + std::to_string(depth);
    std::filesystem::create_directories(folder);
  }
  for (int32_t image = 0; image < 200; ++image) {
    char name[32];
    std::snprintf(name, sizeof name, "/game%03d.st", image);
    FILE* file = std::fopen((folder + name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  std::snprintf(Directory, sizeof Directory, "%s/", folder.c_str());
  DlgWindow* page = dlgCreate(g_diskBrowserPageTemplate, nullptr, diskBrowserPageProc, 0);
  ASSERT_NE(page, nullptr);
  const int32_t selected = dlgTreeSelection(page, DiskBrowserTree);
  ASSERT_GE(selected, 0);
  char text[256];
  dlgTreeText(page, DiskBrowserTree, selected, text, sizeof text);
  EXPECT_STREQ(text, "z11");
  const int32_t line = lineOf(page, selected);
  const int32_t first = dlgScrollPosition(page, DiskBrowserTree);
  ASSERT_GT(line, dlgVisibleLines(page, DiskBrowserTree)) << "the fixture must reach below the first rows";
  EXPECT_GE(line, first);
  EXPECT_LT(line, first + dlgVisibleLines(page, DiskBrowserTree));

  // The images: End selects the last and shows it, with the notifications the page acts on.
  ASSERT_EQ(dlgListViewCount(page, DiskBrowserImageList), 200);
  dlgSetFocus(page, DiskBrowserImageList);
  dlgPostInput(kDlgMsgKeyDown, kDlgKeyEnd, 0, 0);
  DlgMessage message;
  while (dlgPeekMessage(&message)) dlgIsDialogMessage(page, &message);
  EXPECT_EQ(dlgListViewSelection(page, DiskBrowserImageList), 199);
  EXPECT_EQ(dlgScrollPosition(page, DiskBrowserImageList), 200 - dlgVisibleLines(page, DiskBrowserImageList));
  char shown[64];
  dlgGetText(page, DiskBrowserInfoName, shown, sizeof shown);
  EXPECT_STREQ(shown, "game199.st");
  dlgDestroy(page);
}

}  // namespace
