// The record page through the dialog layer, on the machine running a fixture TOS image: its
// opening state, the slots (save, select, load and run, erase, a failed load), screenshots, the
// music and movie buttons with their texts and messages, and the movie's file and codec dialogs.
#include "frontend_test_support.h"

#include <sys/stat.h>

#include "frontend/pages.h"
#include "keyboard/hd6301_io.h"
#include "frontend/record_page.h"
#include "platform/dialog/dialog_file_chooser.h"
#include "platform/dialog/dialog_headless.h"
#include "snapshot/snapshot.h"
#include "sound/sound_mix.h"

namespace {

std::string s_movieFile;
bool answerMovieFile(void*, std::string* path) {
  if (s_movieFile.empty()) return false;
  *path = s_movieFile;
  return true;
}
bool acceptCodec(void*, AviCompressOptions* options) {
  options->handler = kAviHandlerRaw;
  return true;
}

class RecordPageTest : public MachineTest {
 protected:
  void SetUp() override {
    startMachine(fixturePath("frontend_tos_fc0000.bin"));
    machineRegisterSnapshotChunks();
    // The tests run frames in the menu state, in which the host input bridge sends no mouse
    // report, so the keyboard processor's mouse span grows by a frame each frame; a snapshot's
    // ACIA chunk accepts at most two frames of it, so the slot test saves soon after this reset.
    g_mouseSpan[0] = 0;
    g_mouseSpan[1] = 0;
    for (const char* name : {"shot", "sound", "MemoryShot"}) std::filesystem::create_directory(name);
    DriveA[0] = 0;
    g_currentSlot = -1;
    g_bScreenshotGif = 1;
    g_bRecordWav = 1;
    g_bWaitYmWrite = 1;
    g_bSoundRecording = 0;
    screenCaptureDestroy();
    g_movieAskFile = answerMovieFile;
    g_movieAskCodec = acceptCodec;
    movieRecorderInit();
    dlgChooserForgetFolders();
    s_movieFile.clear();
    emuSetState(EmuStateMenu);
  }
  void TearDown() override {
    if (g_musicRecorder != nullptr) musicDestroy(g_musicRecorder);
    g_musicRecorder = nullptr;
    movieRecorderDestroy();
    g_dlgHeadless.onModal = nullptr;
    MachineTest::TearDown();
  }
  // Runs frames of the machine, paints the shown frame with two colours (the fixture's screen
  // is black) and grabs it, as F12 does.
  void runAndGrab(int32_t frames) {
    for (int32_t i = 0; i < frames; i += 1) ASSERT_EQ(machineRunFrame(), kCpuResultNormal);
    int32_t pitch = 0;
    uint16_t* pixels = d3dLockFrameForWrite(&pitch);
    ASSERT_NE(pixels, nullptr);
    for (int32_t line = 0; line < 300; line += 1) {
      for (int32_t x = 0; x < 800; x += 1) pixels[static_cast<ptrdiff_t>(line) * pitch + x] = line < 150 ? 0xF800 : 0x001F;
    }
    d3dUnlockFrame();
    screenCaptureGrab();
  }
  DlgWindow* openPage() {
    showMenuPage(-1);
    showMenuPage(MenuPageRecord);
    EXPECT_NE(g_hwndPage, nullptr);
    return g_hwndPage;
  }
  void click(int32_t id) { dlgSend(g_hwndPage, kDlgMsgCommand, dlgCommandParam(id, kDlgButtonClicked), 0); }
  // A real click at the control's centre, taken by the message pump and the dialog manager.
  void clickRadio(int32_t id) {
    DlgRect control = {};
    ASSERT_TRUE(dlgControlRect(g_hwndPage, id, &control));
    const DlgRect page = dlgWindowRect(g_hwndPage);
    const int32_t x = page.left + control.left + 4;
    const int32_t y = page.top + (control.top + control.bottom) / 2;
    dlgPostInput(kDlgMsgLButtonDown, 0, x, y);
    dlgPostInput(kDlgMsgLButtonUp, 0, x, y);
    pumpMessages();
    ASSERT_TRUE(dlgGetCheck(g_hwndPage, id));
  }
  std::string text(int32_t id) {
    char buffer[256];
    dlgGetText(g_hwndPage, id, buffer, sizeof buffer);
    return buffer;
  }
  bool enabled(int32_t id) { return dlgControlEnabled(g_hwndPage, id); }
  static bool previewBlack() {
    for (uint16_t pixel : g_snapshotPreview) {
      if (pixel != 0) return false;
    }
    return true;
  }
  std::string lastBox() { return g_pfHeadless.messages.empty() ? "" : g_pfHeadless.messages.back().text; }
};

TEST_F(RecordPageTest, OpeningShowsTheChoicesTheCaptureAndNoSlot) {
  runAndGrab(30);
  openPage();
  EXPECT_EQ(text(RecordPreviewCaption), "Screen Shot Preview (400*300, 2 colors) :");
  EXPECT_TRUE(dlgGetCheck(g_hwndPage, RecordGif));
  EXPECT_FALSE(dlgGetCheck(g_hwndPage, RecordBmp));
  EXPECT_TRUE(dlgGetCheck(g_hwndPage, RecordWav));
  EXPECT_TRUE(dlgGetCheck(g_hwndPage, RecordWaitYm));
  EXPECT_TRUE(enabled(RecordSaveScreenshot));
  for (int32_t id : {RecordLoadSlot, RecordOverwriteSlot, RecordEraseSlot}) EXPECT_FALSE(enabled(id)) << id;
  EXPECT_EQ(text(RecordMovieButton), "Start Recording");
  EXPECT_EQ(text(RecordMovieStatus), std::string(36, ' '));
  EXPECT_EQ(text(RecordSoundButton), "Start Recording");
  // The preview first shows the current screen.
  std::vector<uint8_t> thumbnail(kThumbnailBytes);
  screenCaptureThumbnail(thumbnail.data());
  EXPECT_EQ(std::memcmp(thumbnail.data(), g_snapshotPreview, kThumbnailBytes), 0);
  EXPECT_FALSE(previewBlack());

  // The picture format and the boxes reach their variables.
  clickRadio(RecordBmp);
  EXPECT_EQ(g_bScreenshotGif, 0);
  EXPECT_FALSE(dlgGetCheck(g_hwndPage, RecordGif));
  clickRadio(RecordYm);
  EXPECT_EQ(g_bRecordWav, 0);
  click(RecordWaitYm);
  EXPECT_EQ(g_bWaitYmWrite, 0);
  // Without a capture the screenshot button is off; one colour is "color".
  screenCaptureDestroy();
  openPage();
  EXPECT_FALSE(enabled(RecordSaveScreenshot));
  EXPECT_EQ(text(RecordPreviewCaption), "Screen Shot Preview (0*0, 0 color) :");
  EXPECT_TRUE(dlgGetCheck(g_hwndPage, RecordBmp));
  EXPECT_TRUE(dlgGetCheck(g_hwndPage, RecordYm));
}

TEST_F(RecordPageTest, SlotsAreSavedSelectedLoadedAndErased) {
  runAndGrab(1);
  openPage();
  clickRadio(RecordFirstSlot + 2);
  EXPECT_EQ(g_currentSlot, 2);
  EXPECT_TRUE(previewBlack()) << "an empty slot shows black";
  EXPECT_FALSE(enabled(RecordLoadSlot));
  EXPECT_FALSE(enabled(RecordEraseSlot));
  EXPECT_TRUE(enabled(RecordOverwriteSlot));
  click(RecordOverwriteSlot);
  EXPECT_EQ(lastBox(), "Slot 3 has been overwritten.");
  EXPECT_EQ(g_pfHeadless.messages.back().caption, kVersionText);
  EXPECT_TRUE(std::filesystem::exists(snapshotSlotPath(2)));
  EXPECT_FALSE(enabled(RecordLoadSlot)) << "the buttons stay until the slot is selected again";

  clickRadio(RecordFirstSlot + 2);
  EXPECT_TRUE(enabled(RecordLoadSlot));
  EXPECT_TRUE(enabled(RecordEraseSlot));
  EXPECT_FALSE(enabled(RecordSaveScreenshot)) << "the preview shows the slot, not the screen";
  EXPECT_FALSE(previewBlack());

  // Load and run: the menu closes and the machine runs from the slot.
  const uint32_t savedPc = g_cpu.PC;
  ASSERT_EQ(machineRunFrame(), kCpuResultNormal);
  click(RecordLoadSlot);
  EXPECT_EQ(g_emuState, EmuStateRunning) << lastBox() << ": " << g_snapshotError;
  EXPECT_EQ(g_currentPage, -1);
  EXPECT_EQ(g_cpu.PC, savedPc);

  // Erase: the file goes and the preview turns black.
  emuSetState(EmuStateMenu);
  openPage();
  clickRadio(RecordFirstSlot + 2);
  click(RecordEraseSlot);
  EXPECT_FALSE(std::filesystem::exists(snapshotSlotPath(2)));
  EXPECT_TRUE(previewBlack());
  // A slot that cannot be loaded: the machine runs on untouched, the menu stays open, and the
  // box says why.
  g_pfHeadless.messages.clear();
  const uint32_t runningPc = g_cpu.PC;
  click(RecordLoadSlot);
  EXPECT_EQ(lastBox(), "ERROR: Unable to load slot 3: cannot open " + std::string(snapshotSlotPath(2)) + ".");
  EXPECT_EQ(g_emuState, EmuStateMenu);
  EXPECT_NE(g_hwndPage, nullptr);
  EXPECT_EQ(g_cpu.PC, runningPc);
}

// Load & Run of a damaged slot keeps the running session: the file is checked whole before the
// machine is reset.
std::vector<uint8_t> withoutThumbnail(std::vector<uint8_t> snapshot) {
  for (size_t at = 0; at + 8 <= snapshot.size();) {
    const size_t length = snapshot[at + 4] | (snapshot[at + 5] << 8) | (snapshot[at + 6] << 16) |
                          (static_cast<size_t>(snapshot[at + 7]) << 24);
    if (std::string(snapshot.begin() + static_cast<std::ptrdiff_t>(at), snapshot.begin() + static_cast<std::ptrdiff_t>(at + 4)) == "SHOT") {
      snapshot.erase(snapshot.begin() + static_cast<std::ptrdiff_t>(at), snapshot.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
      break;
    }
    at += 8 + length;
  }
  return snapshot;
}

TEST_F(RecordPageTest, DamagedSlotLeavesTheRunningMachine) {
  runAndGrab(1);
  openPage();
  clickRadio(RecordFirstSlot + 4);
  click(RecordOverwriteSlot);
  ASSERT_TRUE(std::filesystem::exists(snapshotSlotPath(4)));
  // The slot file cut inside its last chunk.
  const std::string path = snapshotSlotPath(4);
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 10);
  for (int frame = 0; frame < 20; ++frame) ASSERT_EQ(machineRunFrame(), kCpuResultNormal);
  std::vector<uint8_t> before;
  ASSERT_TRUE(snapshotSaveToBytes(before));
  const int32_t frameCounter = g_frameCounter;
  clickRadio(RecordFirstSlot + 4);
  g_pfHeadless.messages.clear();
  click(RecordLoadSlot);
  EXPECT_EQ(lastBox(), "ERROR: Unable to load slot 5: chunk ACIA is longer than the rest of the snapshot.");
  EXPECT_EQ(g_emuState, EmuStateMenu);
  EXPECT_EQ(g_frameCounter, frameCounter) << "no reset: the frame count goes on";
  std::vector<uint8_t> after;
  ASSERT_TRUE(snapshotSaveToBytes(after));
  // The thumbnail is the slot's now; every other chunk is the machine as it ran.
  EXPECT_EQ(withoutThumbnail(after), withoutThumbnail(before));
}

// After a restart the configuration's slot opens selected: a saved slot with its picture and
// its three buttons, an empty one black with only Overwrite.
TEST_F(RecordPageTest, TheConfiguredSlotOpensSelectedWithItsPreview) {
  runAndGrab(1);
  g_currentSlot = 6;
  openPage();
  click(RecordOverwriteSlot);
  ASSERT_TRUE(std::filesystem::exists(snapshotSlotPath(6)));
  showMenuPage(-1);
  screenCaptureDestroy();  // the preview can then only come from the slot
  std::memset(g_snapshotPreview, 0, sizeof g_snapshotPreview);
  struct Row {
    int32_t slot;
    bool bSaved;
  };
  for (const Row& row : {Row{6, true}, Row{1, false}}) {
    g_currentSlot = -1;
    writeFile(kIniFileName, "[Graphics]\nnCurrentSlot=" + std::to_string(row.slot) + "\n");
    configLoad();
    ASSERT_EQ(g_currentSlot, row.slot);
    openPage();
    for (int32_t slot = 0; slot < kSnapshotSlots; slot += 1) {
      EXPECT_EQ(dlgGetCheck(g_hwndPage, RecordFirstSlot + slot), slot == row.slot) << row.slot << " " << slot;
    }
    EXPECT_EQ(dlgFocus(g_hwndPage), RecordFirstSlot + row.slot) << "the arrow keys start from the selected slot";
    EXPECT_EQ(previewBlack(), !row.bSaved) << row.slot;
    EXPECT_EQ(enabled(RecordLoadSlot), row.bSaved) << row.slot;
    EXPECT_TRUE(enabled(RecordOverwriteSlot)) << row.slot;
    EXPECT_EQ(enabled(RecordEraseSlot), row.bSaved) << row.slot;
    showMenuPage(-1);
  }
  // With a capture, the screenshot button stays on beside a saved slot's picture.
  runAndGrab(1);
  g_currentSlot = 6;
  openPage();
  EXPECT_TRUE(enabled(RecordSaveScreenshot));
  EXPECT_TRUE(enabled(RecordLoadSlot));
  // The picture shown is the slot's own.
  std::vector<uint16_t> shown(g_snapshotPreview, g_snapshotPreview + kThumbnailBytes / 2);
  ASSERT_TRUE(snapshotLoadPreview(6));
  EXPECT_EQ(std::memcmp(shown.data(), g_snapshotPreview, kThumbnailBytes), 0);
}

TEST_F(RecordPageTest, ScreenshotButtonReportsTheFileOrTheFailure) {
  runAndGrab(30);
  openPage();
  click(RecordSaveScreenshot);
  EXPECT_EQ(text(RecordPreviewCaption), "shot/blank_000.gif saved.");
  EXPECT_TRUE(std::filesystem::exists("shot/blank_000.gif"));
  // The folder is made when missing; a file in its place cannot be made into one.
  std::filesystem::remove_all("shot");
  EXPECT_TRUE(std::ofstream("shot").good());
  click(RecordSaveScreenshot);
  EXPECT_EQ(text(RecordPreviewCaption).rfind("ERROR: Unable to create shot/blank_000.gif ! (", 0), 0u);
  EXPECT_NE(text(RecordPreviewCaption).find("Not a directory"), std::string::npos);
}

TEST_F(RecordPageTest, SoundButtonStartsAndStopsTheMusicRecorder) {
  openPage();
  click(RecordSoundButton);
  ASSERT_NE(g_musicRecorder, nullptr);
  EXPECT_EQ(g_bSoundRecording, 1);
  EXPECT_EQ(text(RecordSoundButton), "Stop Recording");
  EXPECT_EQ(text(RecordSoundStatus), "Recording music file sound/song_000.wav ...");
  for (int32_t i = 0; i < 3; i += 1) ASSERT_EQ(machineRunFrame(), kCpuResultNormal);
  click(RecordSoundButton);
  EXPECT_EQ(g_musicRecorder, nullptr);
  EXPECT_EQ(text(RecordSoundButton), "Start Recording");
  EXPECT_EQ(text(RecordSoundStatus), "Music file sound/song_000.wav saved.");
  EXPECT_EQ(readFile("sound/song_000.wav").size(), 44u + 3 * 882 * (bSoundStereo != 0 ? 4 : 2));

  // A YM recording of a chip that never plays writes nothing and is not called saved.
  clickRadio(RecordYm);
  click(RecordSoundButton);
  ASSERT_NE(g_musicRecorder, nullptr);
  EXPECT_EQ(g_musicRecorder->path, "sound/song_000.ym");
  ASSERT_EQ(machineRunFrame(), kCpuResultNormal);
  click(RecordSoundButton);
  EXPECT_EQ(text(RecordSoundStatus), "Recording canceled.");
  EXPECT_FALSE(std::filesystem::exists("sound/song_000.ym"));

  // With "Wait YM write" cleared the recording starts with the first frame.
  click(RecordWaitYm);
  click(RecordSoundButton);
  ASSERT_EQ(machineRunFrame(), kCpuResultNormal);
  click(RecordSoundButton);
  EXPECT_EQ(text(RecordSoundStatus), "Music file sound/song_000.ym saved.");
  EXPECT_TRUE(std::filesystem::exists("sound/song_000.ym"));

  // A name the writer refuses (a file stands where the folder should be): nothing records, and
  // the status says why.
  std::filesystem::remove_all("sound");
  EXPECT_TRUE(std::ofstream("sound").good());
  click(RecordSoundButton);
  EXPECT_EQ(g_musicRecorder, nullptr);
  EXPECT_EQ(g_bSoundRecording, 0);
  EXPECT_EQ(text(RecordSoundButton), "Start Recording");
  EXPECT_EQ(text(RecordSoundStatus).rfind("ERROR: Unable to create sound/song_000.ym ! (", 0), 0u) << text(RecordSoundStatus);
  EXPECT_NE(text(RecordSoundStatus).find("Not a directory"), std::string::npos) << text(RecordSoundStatus);
}

TEST_F(RecordPageTest, MovieButtonRecordsUntilPressedAgain) {
  openPage();
  click(RecordMovieButton);  // the file question cancelled
  EXPECT_FALSE(g_movieRecorder.bRecording);
  EXPECT_EQ(text(RecordMovieButton), "Start Recording");

  s_movieFile = folder.path() + "/clip.avi";
  click(RecordMovieButton);
  ASSERT_TRUE(g_movieRecorder.bRecording);
  EXPECT_EQ(text(RecordMovieButton), "Stop Recording");
  EXPECT_EQ(text(RecordMovieStatus), "Recording... ( 00:00 )");
  for (int32_t i = 0; i < 152; i += 1) ASSERT_EQ(machineRunFrame(), kCpuResultNormal);
  openPage();
  EXPECT_EQ(text(RecordMovieStatus), "Recording... ( 00:03 )");
  click(RecordMovieButton);
  EXPECT_FALSE(g_movieRecorder.bRecording);
  EXPECT_EQ(lastBox(), "AVI file has been saved. ( 00:03 )");
  EXPECT_EQ(text(RecordMovieButton), "Start Recording");
  EXPECT_GT(std::filesystem::file_size(s_movieFile), 150u * 360000);

  // A FIFO as the movie file is refused at once, never opened: no recording, and the box says why.
  s_movieFile = folder.path() + "/pipe.avi";
  ASSERT_EQ(mkfifo(s_movieFile.c_str(), 0644), 0);
  click(RecordMovieButton);
  EXPECT_FALSE(g_movieRecorder.bRecording);
  EXPECT_EQ(lastBox().rfind("ERROR: The AVI file could not be created. (", 0), 0u) << lastBox();
  EXPECT_NE(lastBox().find("is not a regular file"), std::string::npos) << lastBox();
}

// The real dialogs, answered through the dialog layer's modal loop. The movie's box opens in the
// data folder's movie/ (made once a movie is to be saved there), then where the last one went.
TEST_F(RecordPageTest, MovieFileDialogTakesANameAndAsksBeforeReplacing) {
  DlgWindow* page = openPage();
  const std::string movies = folder.path() + "/movie/";
  EXPECT_EQ(recordMovieFolder(), "movie/") << "the data folder is the working folder here";
  std::string path;
  static std::string shown;
  g_dlgHeadless.onModal = [](DlgWindow* modal) {
    char text[600];
    dlgGetText(modal, kDlgChooserFolderText, text, sizeof text);
    shown = text;
    dlgSetText(modal, kDlgChooserName, "clip");
    dlgSend(modal, kDlgMsgCommand, dlgCommandParam(kDlgChooserOk, kDlgButtonClicked), 0);
  };
  ASSERT_TRUE(recordAskMovieFile(page, &path));
  EXPECT_EQ(shown, movies);
  EXPECT_EQ(path, movies + "clip.avi");
  EXPECT_TRUE(std::filesystem::is_directory(movies));
  EXPECT_FALSE(std::filesystem::exists(path)) << "choosing a name writes nothing";

  // An existing file: the answer No keeps the dialog open, which is then cancelled.
  writeFile(movies + "clip.avi", "keep");
  g_pfHeadless.messageAnswers = {kPfAnswerNo};
  static int32_t turns = 0;
  turns = 0;
  g_dlgHeadless.onModal = [](DlgWindow* modal) {
    turns += 1;
    const int32_t button = turns == 1 ? kDlgChooserOk : kDlgChooserCancel;
    if (turns == 1) dlgSetText(modal, kDlgChooserName, "clip.avi");
    dlgSend(modal, kDlgMsgCommand, dlgCommandParam(button, kDlgButtonClicked), 0);
    if (turns == 1) dlgPostInput(kDlgMsgMouseMove, 0, 0, 0);  // the loop goes on to a second turn
  };
  path.clear();
  EXPECT_FALSE(recordAskMovieFile(page, &path));
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(turns, 2);
  ASSERT_FALSE(g_pfHeadless.messages.empty());
  EXPECT_NE(lastBox().find("clip.avi already exists."), std::string::npos);
  EXPECT_EQ(readFile(movies + "clip.avi"), "keep");
}

TEST_F(RecordPageTest, CodecDialogOffersRawAndPngFrames) {
  DlgWindow* page = openPage();
  AviCompressOptions options = {kAviHandlerRaw};
  g_dlgHeadless.onModal = [](DlgWindow* modal) {
    EXPECT_TRUE(dlgGetCheck(modal, 1310));
    dlgSetCheck(modal, 1310, false);
    dlgSetCheck(modal, 1311, true);
    dlgSend(modal, kDlgMsgCommand, dlgCommandParam(1312, kDlgButtonClicked), 0);
  };
  ASSERT_TRUE(recordAskMovieCodec(page, &options));
  EXPECT_EQ(options.handler, kAviHandlerPng);
  g_dlgHeadless.onModal = [](DlgWindow* modal) { dlgSend(modal, kDlgMsgCommand, dlgCommandParam(static_cast<int32_t>(kDlgIdCancel), kDlgButtonClicked), 0); };
  options.handler = kAviHandlerRaw;
  EXPECT_FALSE(recordAskMovieCodec(page, &options));
  EXPECT_EQ(options.handler, kAviHandlerRaw);
}

}  // namespace
