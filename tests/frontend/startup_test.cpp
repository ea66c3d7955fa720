// The start-up's failure paths, its messages, captions and exit codes, and a whole autorun run,
// each in a child process (the start-up sets process-wide state once).
#include "frontend_test_support.h"

#include <sys/stat.h>

#include <csignal>

#include <functional>

#include "keyboard/ikbd_input.h"
#include "snapshot/snapshot.h"

namespace {

uint32_t s_stepMs = 0;
uint32_t steppingClock() { return s_stepMs += 50; }
void* failingAllocate(size_t) { return nullptr; }
bool failingKeyboardInit() { return false; }

// What the child leaves for the parent: every message box and a few globals.
void writeReport() {
  std::ofstream out("report.txt");
  for (const PfHeadlessMessage& message : g_pfHeadless.messages) {
    out << "box|" << message.caption << "|" << message.text << "|" << message.flags << "\n";
  }
  out << "bFullscreen=" << int(bFullscreen) << "\n";
  out << "debug=" << int(g_bDebugMode) << "\n";
  out << "state=" << g_emuState << "\n";
  out << "page=" << g_lastPage << "\n";
  out << "chunks=";
  for (int32_t i = 0; i < g_snapshotRegistry.count; i += 1) {
    const uint32_t tag = g_snapshotRegistry.chunks[i].tag;
    out << char(tag >> 24) << char(tag >> 16) << char(tag >> 8) << char(tag) << ",";
  }
  out << "\n";
}

[[noreturn]] void runStartup(std::vector<std::string> words, const std::function<void()>& prepare = {}) {
  pfHeadlessReset();
  g_pfHeadless.adapters.push_back(frontendTestAdapter());
  if (prepare) prepare();
  g_clockMs = steppingClock;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  const int32_t code = WinMain(static_cast<int>(argv.size()), argv.data());
  writeReport();
  std::_Exit(code & 0xFF);
}

std::string box(const std::string& caption, const std::string& text, uint32_t flags) {
  return "box|" + caption + "|" + text + "|" + std::to_string(flags) + "\n";
}

constexpr uint32_t kError = kPfMessageOk | kPfMessageIconExclamation;

class StartupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "fast"); }
  // The program starts without a screen capture (earlier tests in this process took some).
  void SetUp() override { screenCaptureDestroy(); }
  std::string report() { return readFile("report.txt"); }
  ScratchFolder folder;
};

}  // namespace

TEST_F(StartupTest, AutorunPathErrors) {
  struct Row {
    std::vector<std::string> words;
    const char* text;
  };
  const Row rows[] = {
      {{"kalmo", "-AutoRun", "nothere.ini"}, "Unable to find specified autorun file !"},
      {{"kalmo", "-debug", "-autorun"}, "Unable to find specified autorun file !"},
      {{"kalmo", "-autorun", std::string(300, 'n')}, "The autorun file name is too long."},
  };
  for (const Row& row : rows) {
    EXPECT_EXIT(runStartup(row.words), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(report().substr(0, report().find("bFullscreen")), box("Autorun path error", row.text, kError))
        << row.words.back().substr(0, 20);
  }
}

TEST_F(StartupTest, MemoryAndKeyboardFailuresEndWithTheirBoxes) {
  writeFile("auto.ini", "[Graphics]\nbAskFullscreen=0\n");
  EXPECT_EXIT((g_startupAllocate = failingAllocate, runStartup({"kalmo", "-autorun", "auto.ini"})),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(report().substr(0, report().find("bFullscreen")),
            box("Memory Error...", "Insufficient RAM to run Kalmo!", kError));
  EXPECT_EXIT((g_startupKeyboardInit = failingKeyboardInit, runStartup({"kalmo", "-autorun", "auto.ini"})),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(report().substr(0, report().find("bFullscreen")),
            box("Keyboard error", "Unable to init low level keyboard emulation", kError));
}

TEST_F(StartupTest, NoToFullScreenClearsItAndAGraphicsFailureEndsWithMinusOne) {
  const std::string ini = "[Graphics]\nbFullscreen=1\nbAskFullscreen=1\n";
  writeFile(kIniFileName, ini);
  EXPECT_EXIT(runStartup({"kalmo"}, [] {
                g_pfHeadless.messageAnswers = {kPfAnswerNo};
                g_pfHeadless.failDisplayCreate = true;
              }), ::testing::ExitedWithCode(255), "");
  const std::string text = report();
  EXPECT_EQ(text.find(box(kVersionText, "Do you want to run Kalmo in fullscreen ?",
                          kPfMessageYesNo | kPfMessageIconQuestion)),
            0u)
      << text;
  EXPECT_NE(text.find("box|Graphics Error|"), std::string::npos) << text;
  EXPECT_NE(text.find("bFullscreen=0\n"), std::string::npos) << text;
  EXPECT_EQ(readFile(kIniFileName), ini) << "nothing is saved after a device failure";
}

// Without a window nothing could show a box: the reason goes to standard error and the
// program ends at once with -1, saving nothing.
TEST_F(StartupTest, NoWindowEndsAtOnceWithTheReasonOnStandardError) {
  const std::string ini = "[Graphics]\nbAskFullscreen=0\n";
  writeFile(kIniFileName, ini);
  EXPECT_EXIT(runStartup({"kalmo"}, [] { g_pfHeadless.failWindowCreate = true; }), ::testing::ExitedWithCode(255),
              "kalmo: cannot open the display: no display");
  EXPECT_EQ(report().find("box|"), std::string::npos) << report();
  EXPECT_EQ(readFile(kIniFileName), ini);
}

// SIGTERM, SIGINT and SIGHUP at the menu end the main loop; the shut-down saves the
// configuration and the exit code is 0.
TEST_F(StartupTest, TerminationSignalsEndThroughTheShutDown) {
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    writeFile(kIniFileName, "[Graphics]\nbAskFullscreen=0\n");
    EXPECT_EXIT(runStartup({"kalmo"}, [signalNumber] {
                  g_pfHeadless.onSleep = [signalNumber](uint32_t) { raise(signalNumber); };
                }), ::testing::ExitedWithCode(0), "");
    EXPECT_NE(readFile(kIniFileName).find("FrameSkip="), std::string::npos) << "the configuration was saved";
    EXPECT_NE(report().find("state=-1\n"), std::string::npos) << report();
  }
}

// True when the frame end's host input poll refreshes the host key state (the hot keys of a
// running machine are read from it).
TEST_F(StartupTest, AutorunRunsAndF12QuitsWithoutSaving) {
  const std::string ini = "[ROMS]\nCount=1\nROM0=" + fixturePath("frontend_tos_fc0000.bin") +
                          "\nActive0=1\n[Graphics]\nbAskFullscreen=0\n[Machine]\nFullSpeed=1\n";
  writeFile("auto.ini", ini);
  EXPECT_EXIT(runStartup({"kalmo", "-DEBUG", "-autorun", "auto.ini"}, [] { g_pfHeadless.keys[kHostKeyF12] = 0x80; }),
              ::testing::ExitedWithCode(0), "");
  const std::string text = report();
  EXPECT_EQ(text.find("box|"), std::string::npos) << text;
  EXPECT_NE(text.find("debug=1\n"), std::string::npos);
  EXPECT_NE(text.find("state=-1\n"), std::string::npos);
  EXPECT_NE(text.find("chunks=MAIN,SHOT,68K!,MFP!,IT! ,FDC!,SHFT,KEYB,SND!,RAM!,BLT!,DAC!,ACIA,\n"), std::string::npos)
      << text;
  EXPECT_EQ(readFile("auto.ini"), ini);
  EXPECT_FALSE(std::filesystem::exists(kIniFileName));
  EXPECT_FALSE(std::filesystem::exists(registryFilePath(kRegistryKeyPath)));
  // The program's folders are made where its files go, and only when something is written.
  for (const char* name : {"shot", "sound", "MemoryShot"}) EXPECT_FALSE(std::filesystem::exists(name)) << name;

  // An absolute name is found wherever the program is started.
  const std::string absolute = std::filesystem::absolute("auto.ini").string();
  std::filesystem::create_directory("elsewhere");
  std::filesystem::current_path("elsewhere");
  EXPECT_EXIT(runStartup({"kalmo", "-autorun", absolute}, [] { g_pfHeadless.keys[kHostKeyF12] = 0x80; }),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(report().find("box|"), std::string::npos) << report();
  std::filesystem::current_path("..");
}

// A grab (Pause) makes the shut-down save the default snapshot, even with "-autorun"; the next
// start-up without "-autorun" loads it and opens the menu on the record page, unless the file
// is refused.
TEST_F(StartupTest, DefaultSnapshotIsSavedAtExitAndLoadedAtStart) {
  const std::string roms = "[ROMS]\nCount=1\nROM0=" + fixturePath("frontend_tos_fc0000.bin") + "\nActive0=1\n";
  writeFile("auto.ini", roms + "[Graphics]\nbAskFullscreen=0\n[Machine]\nFullSpeed=1\n");
  EXPECT_EXIT(runStartup({"kalmo", "-autorun", "auto.ini"},
                         [] {
                           g_pfHeadless.keys[kHostKeyPause] = 0x80;
                           // A few frames with Pause held, then F12 ends the run.
                           g_pfHeadless.onPlayCursor = [] {
                             static int frames = 0;
                             if (++frames == 5) {
                               g_pfHeadless.keys[kHostKeyPause] = 0;
                               g_pfHeadless.keys[kHostKeyF12] = 0x80;
                             }
                           };
                         }),
              ::testing::ExitedWithCode(0), "");
  // Without a Kalmo.ini in the working folder the program's files go to the per-user data folder.
  const std::string snapshotPath = configDataPath(kDefaultSnapshotPath, false);
  EXPECT_EQ(snapshotPath, std::string(getenv("XDG_DATA_HOME")) + "/Kalmo/" + kDefaultSnapshotPath);
  const std::string saved = readFile(snapshotPath);
  ASSERT_GT(saved.size(), 8u) << report();
  EXPECT_EQ(saved.substr(0, 4), "MAIN");

  struct Row {
    const char* name;
    bool damage;
    const char* expected;
  };
  const Row rows[] = {
      {"loaded", false, "state=0\npage=3\n"},
      {"refused", true, "state=0\npage=1\n"},  // the disk browser, as without a snapshot
  };
  for (const Row& row : rows) {
    std::string file = saved;
    if (row.damage) file.resize(file.size() - 3);
    // With a Kalmo.ini in the working folder the program's files are beside it.
    writeFile(kIniFileName, roms + "[Graphics]\nbAskFullscreen=0\n[Machine]\nbDefautMemRun=0\n");
    writeFile(configDataPath(kDefaultSnapshotPath, true), file);
    EXPECT_EXIT(runStartup({"kalmo"}, [] { g_pfHeadless.onSleep = [](uint32_t) { writeReport(); std::_Exit(7); }; }),
                ::testing::ExitedWithCode(7), "");
    EXPECT_NE(report().find(row.expected), std::string::npos) << row.name << "\n" << report();
  }
}

TEST_F(StartupTest, NoTosAnywhereOpensTheMenuWithItsMessage) {
  writeFile("auto.ini", "[Graphics]\nbAskFullscreen=0\n");
  // The menu's idle sleep is where the child stops.
  EXPECT_EXIT(runStartup({"kalmo", "-autorun", "auto.ini"},
                         [] { g_pfHeadless.onSleep = [](uint32_t) { writeReport(); std::_Exit(7); }; }),
              ::testing::ExitedWithCode(7), "");
  const std::string text = report();
  EXPECT_EQ(text.substr(0, text.find("bFullscreen")), box(kCantRunCaption, kNoTosText, kError));
  EXPECT_NE(text.find("state=0\n"), std::string::npos) << text;
}

// A FIFO named by DriveA (made here with mkfifo, with no writer) is refused at once with its
// reason, and start-up goes on with the default disk; an over-long DriveB is refused, not cut.
TEST_F(StartupTest, AFifoAsDriveAIsRefusedWithoutBlocking) {
  ASSERT_EQ(mkfifo("pipe.st", 0644), 0);
  writeFile(kIniFileName, "[Graphics]\nbAskFullscreen=0\n[Disks]\nDriveA=pipe.st\nDriveB=" + std::string(10000, 'b') + "\n");
  EXPECT_EXIT(runStartup({"kalmo"},
                         [] {
                           alarm(20);  // a start-up that blocks ends here instead of hanging
                           g_pfHeadless.onSleep = [](uint32_t) { writeReport(); std::_Exit(7); };
                         }),
              ::testing::ExitedWithCode(7), "");
  const std::string text = report();
  EXPECT_NE(text.find("box|Disk Error|pipe.st is not a regular file|"), std::string::npos) << text;
  EXPECT_NE(text.find("box|Configuration Error|The configuration value DriveB is 10000 characters long"),
            std::string::npos)
      << text;
}
