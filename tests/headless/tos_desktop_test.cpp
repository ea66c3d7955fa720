// The free TOS (EmuTOS) run headless as real software: each image boots to its desktop on the ST
// and the STE with every RAM size, the 200 Hz counter runs, and the screenshot shows the menu bar
// and the desktop's icons; each image boots EmuTOS's own boot floppy to the RAM-resident TOS's
// desktop; a scripted mouse opens the first menu and a held key reaches the OS.
// The images live outside the repository (../shared/tos, or the folder in KALMO_TOS_DIR); the
// tests skip with a message when they are missing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kRunner = std::string(KALMO_BINARY_DIR) + "/kalmo-headless";

// The desktop appears after about 1230 frames without a disk in drive A (the OS waits for the
// empty drive's commands to time out); the runs go 350 frames further.
constexpr int kDesktopFrames = 1600;
constexpr uint32_t kHz200Counter = 0x4BA;
constexpr uint32_t kTosHeaderKbshift = 0x24;  // ROM header: address of the shift-key state
constexpr uint32_t kKbshiftAlternate = 0x08;
constexpr uint8_t kScanAlternate = 0x38;

std::string tosFolder() {
  if (const char* folder = std::getenv("KALMO_TOS_DIR")) return folder;
  return std::string(KALMO_SOURCE_DIR) + "/../shared/tos";
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct HeadlessRun {
  int exitCode = -1;
  std::string output;
  std::vector<std::pair<uint32_t, uint32_t>> peeks;
};

HeadlessRun runHeadless(const std::string& arguments) {
  HeadlessRun run;
  std::FILE* pipe = popen((kRunner + " " + arguments + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    run.output += line;
    unsigned address = 0;
    unsigned value = 0;
    if (std::sscanf(line, "peek 0x%x=0x%x", &address, &value) == 2) run.peeks.emplace_back(address, value);
  }
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The 24-bit bottom-up BMP that --shot writes, read as pixel classes.
class Shot {
 public:
  explicit Shot(const Bytes& bmp) : m_bmp(bmp) {
    if (m_bmp.size() < 54 || m_bmp[0] != 'B' || m_bmp[1] != 'M') return;
    m_width = le32(18);
    m_height = le32(22);
    m_pixels = le32(10);
    m_valid = m_width > 0 && m_height > 0 && m_pixels + static_cast<size_t>(m_width) * m_height * 3 <= m_bmp.size();
  }
  bool valid() const { return m_valid; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  // Black (text, lines, icons) and white-ish (menu bar, boxes); the rest is the desktop pattern.
  bool dark(int x, int y) const { return sum(x, y) < 150; }
  bool light(int x, int y) const { return red(x, y) >= 200 && green(x, y) >= 200 && blue(x, y) >= 200; }
  bool pattern(int x, int y) const { return !dark(x, y) && !light(x, y); }

  template <typename Test>
  int count(int x0, int y0, int x1, int y1, Test test) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += test(x, y) ? 1 : 0;
    }
    return n;
  }

 private:
  int le32(size_t at) const {
    return static_cast<int>(m_bmp[at] | (m_bmp[at + 1] << 8) | (m_bmp[at + 2] << 16) | (m_bmp[at + 3] << 24));
  }
  size_t at(int x, int y) const { return m_pixels + (static_cast<size_t>(m_height - 1 - y) * m_width + x) * 3; }
  int red(int x, int y) const { return m_bmp[at(x, y) + 2]; }
  int green(int x, int y) const { return m_bmp[at(x, y) + 1]; }
  int blue(int x, int y) const { return m_bmp[at(x, y)]; }
  int sum(int x, int y) const { return red(x, y) + green(x, y) + blue(x, y); }

  const Bytes& m_bmp;
  bool m_valid = false;
  int m_width = 0;
  int m_height = 0;
  size_t m_pixels = 0;
};

// Where the desktop's 640-pixel screen sits in the frame, found from the menu bar's underline:
// the first row that is dark across the whole screen width.
struct Desktop {
  int left = 0;
  int underline = -1;
};

constexpr int kScreenWidth = 640;

Desktop findDesktop(const Shot& shot) {
  Desktop desktop;
  desktop.left = (shot.width() - kScreenWidth) / 2;
  const auto isDark = [&](int x, int y) { return shot.dark(x, y); };
  for (int y = 10; y < shot.height() / 2; ++y) {
    if (shot.count(desktop.left, y, desktop.left + kScreenWidth, y + 1, isDark) >= kScreenWidth - 8) {
      desktop.underline = y;
      break;
    }
  }
  return desktop;
}

// The first menu title ("Desk") and the place where its menu drops down, relative to the
// screen's left edge and the menu bar's underline.
struct Area {
  int x0, y0, x1, y1;
};
constexpr Area kFirstTitle = {36, -8, 122, -2};
constexpr Area kFirstMenu = {40, 2, 340, 8};

double fraction(const Shot& shot, const Desktop& desktop, const Area& area, bool (Shot::*test)(int, int) const) {
  const int x0 = desktop.left + area.x0;
  const int y0 = desktop.underline + area.y0;
  const int x1 = desktop.left + area.x1;
  const int y1 = desktop.underline + area.y1;
  const int n = shot.count(x0, y0, x1, y1, [&](int x, int y) { return (shot.*test)(x, y); });
  return static_cast<double>(n) / ((x1 - x0) * (y1 - y0));
}

// The desktop as it first appears: a menu bar with its titles over the underline, the drive
// icons below it on the pattern, the first menu closed.
void expectDesktop(const Shot& shot, const Desktop& desktop, const std::string& what) {
  ASSERT_GE(desktop.underline, 0) << what << ": no menu bar underline";
  const int left = desktop.left;
  const int right = desktop.left + kScreenWidth;
  const auto isDark = [&](int x, int y) { return shot.dark(x, y); };
  const auto isLight = [&](int x, int y) { return shot.light(x, y); };
  const auto isPattern = [&](int x, int y) { return shot.pattern(x, y); };
  const int top = desktop.underline;
  EXPECT_GE(shot.count(left, top - 9, right, top, isDark), 150) << what << ": menu titles";
  EXPECT_GE(shot.count(left, top - 9, right, top, isLight), 3000) << what << ": menu bar background";
  // Drive icons and their labels are drawn in black; the pattern has none.
  EXPECT_GE(shot.count(left, top + 1, right, top + 50, isDark), 300) << what << ": icon pixels";
  EXPECT_GE(shot.count(left, top + 60, right, top + 120, isPattern), kScreenWidth * 60 / 3)
      << what << ": desktop pattern";
  EXPECT_LT(fraction(shot, desktop, kFirstTitle, &Shot::dark), 0.45) << what << ": first title not selected";
  EXPECT_GT(fraction(shot, desktop, kFirstMenu, &Shot::pattern), 0.3) << what << ": first menu closed";
}

struct Image {
  const char* file;
  const char* machine;
};

struct BootCase {
  Image image;
  int ramKb;
};

std::string caseName(const Image& image) {
  std::string name = image.file;
  name = name.substr(0, name.find('.'));
  return name + "_" + image.machine;
}

class TosImageTest : public ::testing::Test {
 protected:
  // The image's path, or empty (with the test skipped) when the folder lacks it.
  std::string imagePath(const Image& image) {
    const std::string path = tosFolder() + "/" + image.file;
    if (!std::filesystem::exists(path)) return {};
    return path;
  }
  std::string shotPath(const std::string& name) const {
    // The process id keeps runs of other build trees on the same machine apart.
    return (std::filesystem::temp_directory_path() /
            ("kalmo_tos_" + std::to_string(getpid()) + "_" + name + ".bmp"))
        .string();
  }
};

class TosDesktopBoot : public TosImageTest, public ::testing::WithParamInterface<BootCase> {};

TEST_P(TosDesktopBoot, ReachesTheDesktop) {
  const BootCase& c = GetParam();
  const std::string rom = imagePath(c.image);
  if (rom.empty()) GTEST_SKIP() << "no free TOS image " << c.image.file << " in " << tosFolder();
  const std::string what = caseName(c.image) + " " + std::to_string(c.ramKb) + " KB";
  const std::string shot = shotPath(caseName(c.image) + "_" + std::to_string(c.ramKb));
  const HeadlessRun run = runHeadless("--rom " + rom + " --machine " + c.image.machine + " --ram " + std::to_string(c.ramKb) +
                              " --frames " + std::to_string(kDesktopFrames) + " --peek 0x4BA:4 --shot " + shot);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_EQ(run.peeks.size(), 1u) << run.output;
  EXPECT_EQ(run.peeks[0].first, kHz200Counter);
  // 200 ticks a second for most of the 32 emulated seconds.
  EXPECT_GE(run.peeks[0].second, 5000u) << what << ": the 200 Hz counter";
  const Bytes bmp = readFile(shot);
  std::filesystem::remove(shot);
  const Shot picture(bmp);
  ASSERT_TRUE(picture.valid()) << what;
  expectDesktop(picture, findDesktop(picture), what);
}

const Image kImageForSt = {"etos192uk.img", "st"};
const Image kImageForSte = {"etos256uk.img", "ste"};
const Image kImageForStOnSte = {"etos192uk.img", "ste"};
const Image kImageForSteOnSt = {"etos256uk.img", "st"};

std::vector<BootCase> bootCases() {
  std::vector<BootCase> cases;
  for (const Image& image : {kImageForSt, kImageForSte, kImageForStOnSte, kImageForSteOnSt}) {
    for (int ram : {512, 1024, 2048}) cases.push_back({image, ram});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Images, TosDesktopBoot, ::testing::ValuesIn(bootCases()),
                         [](const ::testing::TestParamInfo<BootCase>& info) {
                           return caseName(info.param.image) + "_" + std::to_string(info.param.ramKb);
                         });

// EmuTOS's own boot floppy in drive A: the ROM TOS boots it, and the RAM-resident EmuTOS it
// loads probes the optional chips of the later models (each answers an ST or STE with a bus
// error), then comes up to its desktop with its OS header in RAM and its 200 Hz counter running.
constexpr const char* kBootFloppy = "emutos-uk-floppy.st";
constexpr int kFloppyDesktopFrames = 2000;  // the desktop is up at about frame 1700
constexpr uint32_t kOsHeaderPointer = 0x4F2;

class TosFloppyBoot : public TosImageTest, public ::testing::WithParamInterface<Image> {};

TEST_P(TosFloppyBoot, RamTosReachesItsDesktop) {
  const Image& image = GetParam();
  const std::string rom = imagePath(image);
  const std::string floppy = tosFolder() + "/" + kBootFloppy;
  if (rom.empty() || !std::filesystem::exists(floppy)) {
    GTEST_SKIP() << "no free TOS image " << image.file << " or " << kBootFloppy << " in " << tosFolder();
  }
  const std::string what = caseName(image) + " booting " + kBootFloppy;
  // The emulator may write the disk back: it runs on a copy in a scratch folder of its own.
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("kalmo_floppy_" + std::to_string(getpid()) + "_" + caseName(image));
  std::filesystem::create_directories(scratch);
  const std::filesystem::path disk = scratch / kBootFloppy;
  std::filesystem::copy_file(floppy, disk, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(disk, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string shot = (scratch / "desktop.bmp").string();
  const HeadlessRun run = runHeadless("--rom " + rom + " --machine " + image.machine + " --ram 1024 --disk " +
                                      disk.string() + " --frames " + std::to_string(kFloppyDesktopFrames) +
                                      " --peek 0x4F2:4 --peek 0x4BA:4 --shot " + shot);
  const Bytes bmp = readFile(shot);
  std::filesystem::remove_all(scratch);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_EQ(run.peeks.size(), 2u) << run.output;
  EXPECT_EQ(run.peeks[0].first, kOsHeaderPointer);
  EXPECT_NE(run.peeks[0].second, 0u) << what << ": the OS header pointer";
  EXPECT_LT(run.peeks[0].second, 0x100000u) << what << ": the OS header lies in RAM, not in the ROM";
  // The RAM TOS starts its counter afresh at about frame 1130: 4 ticks a frame since then.
  EXPECT_EQ(run.peeks[1].first, kHz200Counter);
  EXPECT_GE(run.peeks[1].second, 2000u) << what << ": the 200 Hz counter";
  const Shot picture(bmp);
  ASSERT_TRUE(picture.valid()) << what;
  expectDesktop(picture, findDesktop(picture), what);
}

INSTANTIATE_TEST_SUITE_P(Images, TosFloppyBoot,
                         ::testing::Values(kImageForSt, kImageForSte, kImageForStOnSte, kImageForSteOnSt),
                         [](const ::testing::TestParamInfo<Image>& info) { return caseName(info.param); });

// On the desktop: the pointer is driven into the top-left corner, then onto the first title,
// and clicked; the Alternate key is then pressed and held to the end of the run.
class TosDesktopInput : public TosImageTest, public ::testing::WithParamInterface<Image> {};

TEST_P(TosDesktopInput, MouseOpensTheFirstMenuAndAKeyReachesTheOs) {
  const Image& image = GetParam();
  const std::string rom = imagePath(image);
  if (rom.empty()) GTEST_SKIP() << "no free TOS image " << image.file << " in " << tosFolder();
  const Bytes romBytes = readFile(rom);
  ASSERT_GE(romBytes.size(), kTosHeaderKbshift + 4);
  uint32_t kbshift = 0;
  for (uint32_t i = 0; i < 4; ++i) kbshift = (kbshift << 8) | romBytes[kTosHeaderKbshift + i];
  ASSERT_LT(kbshift, 0x80000u) << "the shift-key state lives in RAM";

  std::string input;
  int frame = kDesktopFrames;
  for (int i = 0; i < 8; ++i, frame += 2) input += " --mouse " + std::to_string(frame) + ":-60,-30";
  frame += 10;
  input += " --mouse " + std::to_string(frame) + ":30,2";  // onto "Desk"
  frame += 20;
  input += " --mouse " + std::to_string(frame) + ":0,0,1 --mouse " + std::to_string(frame + 4) + ":0,0,0";
  frame += 10;
  char key[32];
  std::snprintf(key, sizeof key, " --key %d:0x%02X", frame, kScanAlternate);
  input += key;
  frame += 20;

  const std::string shot = shotPath("input_" + caseName(image));
  char peek[32];
  std::snprintf(peek, sizeof peek, " --peek 0x%X:1", kbshift);
  const HeadlessRun run = runHeadless("--rom " + rom + " --machine " + image.machine + " --ram 1024 --frames " +
                              std::to_string(frame) + input + peek + " --shot " + shot);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_EQ(run.peeks.size(), 1u) << run.output;
  EXPECT_EQ(run.peeks[0].second & kKbshiftAlternate, kKbshiftAlternate) << "the OS saw Alternate held";

  const Bytes bmp = readFile(shot);
  std::filesystem::remove(shot);
  const Shot picture(bmp);
  ASSERT_TRUE(picture.valid());
  const Desktop desktop = findDesktop(picture);
  ASSERT_GE(desktop.underline, 0) << "no menu bar";
  // The title is drawn inverted and the menu box, white with its entry's text, covers the
  // pattern under it.
  EXPECT_GT(fraction(picture, desktop, kFirstTitle, &Shot::dark), 0.55) << "first title selected";
  EXPECT_LT(fraction(picture, desktop, kFirstMenu, &Shot::pattern), 0.05) << "first menu dropped down";
  EXPECT_GT(fraction(picture, desktop, kFirstMenu, &Shot::dark), 0.02) << "the menu's entry";
}

INSTANTIATE_TEST_SUITE_P(Images, TosDesktopInput, ::testing::Values(kImageForSt, kImageForSte),
                         [](const ::testing::TestParamInfo<Image>& info) { return caseName(info.param); });

}  // namespace
