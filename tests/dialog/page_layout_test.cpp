// The page templates measured with the dialog face as the program draws it: every control's
// text (and the longest texts the pages put into their value fields) fits its control, no two
// controls overlap, and a control inside a frame stays inside it.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cpu/cpu.h"
#include "floppy/disk.h"
#include "frontend/config.h"
#include "machine/machine.h"

#include "frontend/disk_browser_page.h"
#include "frontend/menu_bar.h"
#include "frontend/options_page.h"
#include "frontend/pages.h"
#include "frontend/startup.h"
#include "imgui.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_backend.h"
#include "platform/dialog/dialog_font.h"

namespace {

struct Face {
  ImFontAtlas atlas;
  ImFont* font = nullptr;
  int32_t width(const std::string& text) const {
    return static_cast<int32_t>(font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, dlgShownText(text).c_str()).x + 0.999f);
  }
  int32_t height() const { return static_cast<int32_t>(font->FontSize + 0.999f); }
  // A text drawn as it stands (no mnemonic marks taken out).
  int32_t raw(const std::string& text) const {
    return static_cast<int32_t>(font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.c_str()).x + 0.999f);
  }
  // Lines of text broken at blanks to fit width, as a check box tall enough for several lines
  // shows it; a word wider than width stays one line of its own.
  std::vector<std::string> lines(const std::string& text, int32_t width) const {
    std::vector<std::string> out(1);
    size_t start = 0;
    while (start <= text.size()) {
      const size_t end = std::min(text.find(' ', start), text.size());
      const std::string word = text.substr(start, end - start);
      const std::string joined = out.back().empty() ? word : out.back() + " " + word;
      if (!out.back().empty() && this->width(joined) > width) {
        out.push_back(word);
      } else {
        out.back() = joined;
      }
      start = end + 1;
    }
    return out;
  }
};

// A control's pixels; a picture static takes its picture's size.
DlgRect pixels(const DlgControlTemplate& control) {
  const int32_t left = dlgUnitsToPixelsX(control.x), top = dlgUnitsToPixelsY(control.y);
  if (control.kind == DlgPictureStatic) {
    const DlgPicture* picture = dlgFindPicture(static_cast<int32_t>(std::strtol(control.text, nullptr, 10)));
    if (picture != nullptr) return {left, top, left + picture->width, top + picture->height};
  }
  return {left, top, dlgUnitsToPixelsX(control.x + control.width), dlgUnitsToPixelsY(control.y + control.height)};
}

bool overlaps(const DlgRect& a, const DlgRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool contains(const DlgRect& outer, const DlgRect& inner) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top && inner.bottom <= outer.bottom;
}

// The width a control needs for text, beyond the text itself.
int32_t decoration(DlgControlKind kind) {
  switch (kind) {
    case DlgCheckBox:
    case DlgRadioButton: return kDlgCheckBoxSize + kDlgCheckBoxGap;
    case DlgPushButton: return 4;
    case DlgGroupBox: return 2 * kDlgGroupTitleLeft;
    case DlgDropDownList: return 20;  // the text's margin and the arrow
    default: return 0;
  }
}

// The longest texts the pages write into controls that the template leaves empty; each is shown
// whole.
struct ShownText {
  const DlgTemplate* page;
  int32_t id;
  const char* text;
};
const ShownText kShownTexts[] = {
    {&g_diskBrowserPageTemplate, DiskBrowserInfoSize, "1440KB"},
    {&g_diskBrowserPageTemplate, DiskBrowserInfoFormat, "Standard ST Disk Image."},
    {&g_diskBrowserPageTemplate, DiskBrowserInfoFormat, "Unknown image format."},
    {&g_diskBrowserPageTemplate, DiskBrowserInfoTracks, "84"},
    {&g_diskBrowserPageTemplate, DiskBrowserInfoCompression, "100.00%"},
    {&g_diskBrowserPageTemplate, DiskBrowserInfoWriteFlush, "Not supported"},
    {&g_diskBrowserPageTemplate, DiskBrowserVersion, kVersionText},
    {&g_optionsPageTemplate, OptionsDynamicTextureText, "(Dynamic-Texture supported)"},
    {&g_optionsPageTemplate, OptionsDesktopSizeText, "( 1920*1200 )"},
    {&g_optionsPageTemplate, OptionsRefreshList, "120 Hz"},
};

// A file name of 200 characters, as the Disk Menu shows it in drive A and for the chosen image.
const std::string kLongName = std::string(100, 'W') + "_disk_of_a_very_long_name_" + std::string(70, 'M') + ".st";

class PageLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (dlgFontFile() == nullptr) GTEST_SKIP() << "no dialog face installed (fonts-liberation2 or fonts-dejavu-core)";
    face_.font = dlgFontAdd(&face_.atlas);
    ASSERT_NE(face_.font, nullptr);
    ASSERT_TRUE(face_.atlas.Build());
  }
  Face face_;
};

std::vector<const DlgTemplate*> pageTemplates() {
  std::vector<const DlgTemplate*> templates;
  for (const MenuPageEntry& entry : g_menuPages) templates.push_back(entry.dialogTemplate);
  return templates;
}

TEST_F(PageLayoutTest, FaceIsSizedToTheDialogUnit) {
  const float average = face_.font->CalcTextSizeA(face_.font->FontSize, FLT_MAX, 0.0f,
                                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").x / 52.0f;
  EXPECT_NEAR(average, kDlgFontAverageWidth, 0.1f);
  // One text line fits a control of 8 vertical units.
  EXPECT_LE(face_.height(), dlgUnitsToPixelsY(8));
}

TEST_F(PageLayoutTest, EveryTextFitsItsControl) {
  for (const DlgTemplate* page : pageTemplates()) {
    for (size_t i = 0; i < page->controlCount; ++i) {
      const DlgControlTemplate& control = page->controls[i];
      if (control.text == nullptr || control.text[0] == '\0' || control.kind == DlgPictureStatic) continue;
      const DlgRect rect = pixels(control);
      const int32_t width = rect.right - rect.left - decoration(control.kind);
      const int32_t height = rect.bottom - rect.top;
      const bool multiLine = control.kind == DlgCheckBox && height >= 2 * face_.height();
      const std::vector<std::string> lines = multiLine ? face_.lines(control.text, width) : std::vector<std::string>{control.text};
      for (const std::string& line : lines) {
        EXPECT_LE(face_.width(line), width) << "page " << page->resourceId << " control " << control.id << " \"" << line << "\"";
      }
      EXPECT_LE(face_.height() * static_cast<int32_t>(lines.size()), height)
          << "page " << page->resourceId << " control " << control.id << " \"" << control.text << "\"";
    }
  }
  for (const ShownText& shown : kShownTexts) {
    bool found = false;
    for (size_t i = 0; i < shown.page->controlCount; ++i) {
      const DlgControlTemplate& control = shown.page->controls[i];
      if (control.id != shown.id) continue;
      found = true;
      const DlgRect rect = pixels(control);
      EXPECT_LE(face_.width(shown.text) + decoration(control.kind), rect.right - rect.left)
          << "page " << shown.page->resourceId << " control " << control.id << " \"" << shown.text << "\"";
    }
    EXPECT_TRUE(found) << shown.id;
  }
}

// The Disk Menu as it stands at run time, with a 200-character image name in drive A and another
// chosen in its list: every static text, as the page shows it in the face, stays inside its
// control; the two names are cut with "...", the short values shown whole.
TEST_F(PageLayoutTest, RunTimeValuesOfTheDiskMenuStayInsideTheirControls) {
  if (g_emuMemory == nullptr) {
    g_emuMemory = static_cast<uint8_t*>(std::calloc(1, kEmuMemorySize));
    memoryInitRegionLists();
    cpuBuildOpcodeTable();
  }
  char pattern[] = "/tmp/kalmo-layout-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string inDrive = folder + "/" + kLongName;
  const std::string chosen = folder + "/Z" + kLongName.substr(1);
  for (const std::string& path : {inDrive, chosen}) std::ofstream(path, std::ios::binary) << std::string(737280, '\0');
  std::snprintf(Directory, sizeof(Directory), "%s/", folder.c_str());
  std::snprintf(DriveA, sizeof(DriveA), "%s", inDrive.c_str());
  ASSERT_TRUE(diskInsert(g_driveA, DriveA));
  AutoInsertDiskA = 0;
  AutoAskReset = 0;
  dlgResetAll();
  DlgWindow* page = dlgCreate(g_diskBrowserPageTemplate, nullptr, diskBrowserPageProc, 0);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(dlgListViewCount(page, DiskBrowserImageList), 2);
  dlgListViewSelect(page, DiskBrowserImageList, 1);  // the "Z..." image
  const auto measure = [this](const std::string& text) { return face_.raw(text); };
  for (const DlgControl& control : page->controls) {
    if (control.kind != DlgStaticText || !control.visible || control.text.empty()) continue;
    const std::string shown = dlgStaticShownText(control, measure);
    EXPECT_LE(face_.raw(shown), control.rect.right - control.rect.left) << control.id << " \"" << shown << "\"";
  }
  struct Expected {
    int32_t id;
    std::string start;  // the text shown begins so (a cut one then ends with "...")
    bool bCut;
  };
  const Expected expected[] = {
      {DiskBrowserDriveName, kLongName.substr(0, 8), true}, {DiskBrowserInfoName, "ZWWWWWWW", true},
      {DiskBrowserInfoSize, "720KB", false},                {DiskBrowserInfoFormat, "Standard ST Disk Image.", false},
      {DiskBrowserInfoWriteFlush, "Supported", false},
  };
  for (const Expected& e : expected) {
    const DlgControl* control = dlgFindControl(page, e.id);
    ASSERT_NE(control, nullptr) << e.id;
    const std::string shown = dlgStaticShownText(*control, measure);
    EXPECT_EQ(shown.substr(0, e.start.size()), e.start) << e.id;
    if (e.bCut) {
      EXPECT_EQ(shown.substr(shown.size() - 3), "...") << e.id << " \"" << shown << "\"";
    } else {
      EXPECT_EQ(shown, control->text) << e.id;
    }
  }
  dlgResetAll();
  diskEject(g_driveA);
  DriveA[0] = Directory[0] = '\0';
  std::filesystem::remove_all(folder);
}

TEST_F(PageLayoutTest, ControlsNeitherOverlapNorLeaveTheirFrames) {
  for (const DlgTemplate* page : pageTemplates()) {
    const DlgRect pageRect = {0, 0, dlgUnitsToPixelsX(page->width), dlgUnitsToPixelsY(page->height)};
    for (size_t i = 0; i < page->controlCount; ++i) {
      const DlgControlTemplate& a = page->controls[i];
      const DlgRect ra = pixels(a);
      const std::string name = "page " + std::to_string(page->resourceId) + " control " + std::to_string(a.id) + " \"" +
                               (a.text != nullptr ? a.text : "") + "\"";
      // Pictures take their picture's size, the others their template's.
      EXPECT_TRUE(contains(pageRect, ra)) << name << " leaves the page";
      for (size_t j = 0; j < page->controlCount; ++j) {
        const DlgControlTemplate& b = page->controls[j];
        const DlgRect rb = pixels(b);
        if (i != j && a.kind == DlgPictureStatic && b.kind == DlgPictureStatic) {
          // Pictures lie on each other only as the two looks of one place (one shown at a time).
          EXPECT_TRUE(!overlaps(ra, rb) || (ra.left == rb.left && ra.top == rb.top)) << name << " overlaps picture " << b.id;
          continue;
        }
        if (i != j && overlaps(ra, rb) && (a.kind == DlgPictureStatic) != (b.kind == DlgPictureStatic) &&
            a.kind != DlgGroupBox && b.kind != DlgGroupBox) {
          ADD_FAILURE() << name << " overlaps control " << b.id << " \"" << (b.text != nullptr ? b.text : "") << "\"";
          continue;
        }
        if (i == j || !overlaps(ra, rb)) continue;
        if (b.kind == DlgGroupBox && a.kind == DlgGroupBox) {
          EXPECT_TRUE(contains(ra, rb) || contains(rb, ra)) << name << " crosses the frame \"" << b.text << "\"";
        } else if (b.kind == DlgGroupBox) {
          EXPECT_TRUE(contains(rb, ra)) << name << " crosses the frame \"" << b.text << "\"";
        } else if (i < j && a.kind != DlgGroupBox && b.kind != DlgGroupBox && a.kind != DlgPictureStatic &&
                   b.kind != DlgPictureStatic) {
          ADD_FAILURE() << name << " overlaps control " << b.id << " \"" << (b.text != nullptr ? b.text : "") << "\"";
        }
      }
    }
  }
}

}  // namespace
