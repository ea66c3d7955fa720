// The record page: its dialog and procedure.
#include "frontend/record_page.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "frontend/config.h"
#include "frontend/emu_state.h"
#include "frontend/main_window.h"
#include "frontend/menu_bar.h"
#include "frontend/startup.h"
#include "machine/machine.h"
#include "platform/window.h"
#include "snapshot/snapshot.h"
#include "sound/sound_mix.h"
#include "sound/ym2149.h"

// Nonzero saves screenshots as GIF, zero as BMP. This and the next two variables set the page's
// ticks when it opens and follow the clicks afterwards.
int32_t g_bScreenshotGif = 1;
// 1 records sound as WAV, 0 as YM.
int32_t g_bRecordWav = 1;
int32_t g_bWaitYmWrite = 1;
// Nonzero while sound is being recorded. recordUpdateStatus chooses the button's caption by it, so
// it goes back to 0 when a recorder cannot start.
int32_t g_bSoundRecording = 0;

namespace {

constexpr int32_t kLabel = -1;
// Must match the text "151" of the picture control in the table below, which names the picture by
// number.
constexpr int32_t kLogoPicture = 151;
constexpr int32_t kPreviewWidth = 400;
constexpr int32_t kPreviewHeight = 300;
constexpr int32_t kMovieFps = 50;

// The page's 128 x 106 picture, drawn by the dialog layer.
struct RecordPictures {
  // Done in the constructor of a static object, so the picture is registered during program start
  // and not each time the page opens.
  RecordPictures() { dlgRegisterPicture(kLogoPicture, {128, 106, 0x000000, 0x606080, kDlgTextColour, "Kalmo", -1, DlgShapePlain}); }
};
const RecordPictures s_recordPictures;

// The recorder's questions are the page's dialogs unless something else (a test) set its own.
struct RecordChoosers {
  RecordChoosers() {
    // Each question is tested separately, so replacing one still leaves the page's own dialog for
    // the other.
    if (g_movieAskFile == nullptr) g_movieAskFile = recordAskMovieFile;
    if (g_movieAskCodec == nullptr) g_movieAskCodec = recordAskMovieCodec;
  }
};
const RecordChoosers s_recordChoosers;

// The slot buttons' ids run without a gap from RecordFirstSlot, because the command handler
// subtracts that id to get a slot number counted from 0: "Slot 1" is slot 0. The doubled ampersand
// in a caption shows as a single one, since one alone marks a shortcut letter.
constexpr DlgControlTemplate kRecordControls[] = {
    {DlgStaticText, kLabel, "Memory Snapshot :", 0, 5, 5, 100, 8},
    {DlgRadioButton, RecordFirstSlot + 0, "Slot 1", kDlgStyleGroup, 12, 18, 50, 10},
    {DlgRadioButton, RecordFirstSlot + 1, "Slot 2", 0, 12, 30, 50, 10},
    {DlgRadioButton, RecordFirstSlot + 2, "Slot 3", 0, 12, 42, 50, 10},
    {DlgRadioButton, RecordFirstSlot + 3, "Slot 4", 0, 12, 54, 50, 10},
    {DlgRadioButton, RecordFirstSlot + 4, "Slot 5", 0, 12, 66, 50, 10},
    {DlgRadioButton, RecordFirstSlot + 5, "Slot 6", 0, 72, 18, 50, 10},
    {DlgRadioButton, RecordFirstSlot + 6, "Slot 7", 0, 72, 30, 50, 10},
    {DlgRadioButton, RecordFirstSlot + 7, "Slot 8", 0, 72, 42, 50, 10},
    {DlgRadioButton, RecordFirstSlot + 8, "Slot 9", 0, 72, 54, 50, 10},
    {DlgRadioButton, RecordFirstSlot + 9, "Slot 10", 0, 72, 66, 50, 10},
    {DlgPushButton, RecordLoadSlot, "Load && Run Slot !", 0, 135, 18, 105, 14},
    {DlgPushButton, RecordOverwriteSlot, "Overwrite Slot", 0, 135, 38, 105, 14},
    {DlgPushButton, RecordEraseSlot, "Erase Slot", 0, 135, 58, 105, 14},
    {DlgGroupBox, kLabel, "", 0, 5, 82, 240, 1},
    {DlgStaticText, kLabel, "Screen Shot :", 0, 5, 90, 100, 8},
    {DlgPushButton, RecordSaveScreenshot, "Save Screenshot", 0, 12, 103, 105, 14},
    {DlgStaticText, kLabel, "Picture Format :", 0, 135, 90, 100, 8},
    {DlgRadioButton, RecordBmp, "BMP", kDlgStyleGroup, 140, 105, 40, 10},
    {DlgRadioButton, RecordGif, "GIF", 0, 185, 105, 40, 10},
    {DlgGroupBox, kLabel, "", 0, 5, 125, 240, 1},
    {DlgStaticText, kLabel, "Movie recorder", 0, 5, 133, 100, 8},
    {DlgPushButton, RecordMovieButton, "Start Recording", 0, 12, 146, 105, 14},
    {DlgStaticText, kLabel, "Status :", 0, 135, 149, 30, 8},
    {DlgStaticText, RecordMovieStatus, "", 0, 165, 149, 85, 8},
    {DlgGroupBox, kLabel, "", 0, 5, 168, 240, 1},
    {DlgStaticText, kLabel, "Sound Recorder", 0, 5, 176, 100, 8},
    {DlgPushButton, RecordSoundButton, "Start Recording", 0, 12, 189, 105, 14},
    {DlgStaticText, kLabel, "Sound Format", 0, 135, 176, 100, 8},
    {DlgRadioButton, RecordWav, "WAV", kDlgStyleGroup, 140, 191, 40, 10},
    {DlgRadioButton, RecordYm, "YM", 0, 185, 191, 40, 10},
    {DlgCheckBox, RecordWaitYm, "Wait YM write", 0, 140, 205, 100, 10},
    {DlgStaticText, kLabel, "Recording Status :", 0, 5, 222, 70, 8},
    {DlgStaticText, RecordSoundStatus, "", 0, 12, 234, 238, 8},
    {DlgStaticText, RecordPreviewCaption, "", 0, 260, 5, 265, 8},
    {DlgOwnerDrawButton, RecordPreview, "", 0, 260, 18, 267, 185},
    {DlgStaticText, RecordUnusedText, "", 0, 260, 210, 130, 8},
    {DlgPictureStatic, kLabel, "151", 0, 440, 240, 85, 65},
};

// The format must hold exactly one %d; text beyond 159 characters is cut.
void messageBox(const char* format, int32_t number) {
  char text[160];
  std::snprintf(text, sizeof text, format, number);
  pfMessageBox(g_hwndMain, text, kVersionText, kPfMessageOk);
}

// The format must hold exactly one %s. File names and reasons are passed as the value, never as
// the format, so a percent sign in them is shown as it is.
void setTextf(DlgWindow* page, int32_t id, const char* format, const char* value) {
  char text[600];
  std::snprintf(text, sizeof text, format, value);
  dlgSetText(page, id, text);
}

void showPreviewCaption(DlgWindow* page) {
  const int32_t width = g_screenCapture.width;
  // A capture 800 pixels wide is captioned as 600 high, whatever height it records.
  const int32_t height = width == 800 ? 600 : g_screenCapture.height;
  char text[96];
  std::snprintf(text, sizeof text, "Screen Shot Preview (%d*%d, %d color%s", width, height, g_screenCapture.colourCount,
                g_screenCapture.colourCount < 2 ? ") :" : "s) :");
  dlgSetText(page, RecordPreviewCaption, text);
}

void enableSlotButtons(DlgWindow* page, bool load, bool overwrite, bool erase) {
  dlgEnableControl(page, RecordLoadSlot, load);
  dlgEnableControl(page, RecordOverwriteSlot, overwrite);
  dlgEnableControl(page, RecordEraseSlot, erase);
}

// Paints at once instead of waiting for the dialog's draw message, and does nothing when the
// control has no rectangle.
void redrawPreview(DlgWindow* page) {
  DlgRect rect = {};
  if (dlgControlRect(page, RecordPreview, &rect)) recordDrawPreview(page, rect, g_snapshotPreview);
}

// Shows the slot's thumbnail (black for an empty slot) and enables the buttons that act on it;
// true when the slot holds a snapshot.
bool showSlot(DlgWindow* page, int32_t slot) {
  const bool saved = snapshotLoadPreview(slot);
  if (saved) {
    enableSlotButtons(page, true, true, true);
  } else {
    // A zero pixel is black, and clearing also removes the picture of the slot shown before.
    std::memset(g_snapshotPreview, 0, sizeof g_snapshotPreview);
    // An empty slot can be written to, but has nothing to load or erase.
    enableSlotButtons(page, false, true, false);
  }
  redrawPreview(page);
  return saved;
}

void recordPageOpen(DlgWindow* page) {
  recordUpdateStatus(page);
  showPreviewCaption(page);
  dlgSetCheck(page, g_bScreenshotGif != 0 ? RecordGif : RecordBmp, true);
  dlgSetCheck(page, g_bRecordWav > 0 ? RecordWav : RecordYm, true);
  dlgSetCheck(page, RecordWaitYm, g_bWaitYmWrite != 0);
  dlgEnableControl(page, RecordSaveScreenshot, screenCaptureHasGrab());
  // Puts the capture's thumbnail in the preview. With a slot selected, showSlot below replaces it,
  // so this step must come first.
  if (screenCaptureHasGrab()) screenCaptureThumbnail(reinterpret_cast<uint8_t*>(g_snapshotPreview));
  const bool slotSelected = g_currentSlot >= 0 && g_currentSlot < kSnapshotSlots;
  if (slotSelected) {
    // The selected slot (also the one the configuration kept) opens as a click leaves it: its
    // button ticked, its picture shown and the buttons of a saved or an empty slot enabled.
    // The screenshot button keeps the capture's state, since it saves the capture.
    dlgSetCheck(page, RecordFirstSlot + g_currentSlot, true);
    showSlot(page, g_currentSlot);
  } else {
    enableSlotButtons(page, false, false, false);
  }
}

void selectSlot(DlgWindow* page, int32_t slot) {
  g_currentSlot = slot;
  // A saved slot's picture takes the place of the capture, so the screenshot button is disabled;
  // an empty slot leaves the button as it was.
  if (showSlot(page, slot)) dlgEnableControl(page, RecordSaveScreenshot, false);
}

void loadAndRunSlot() {
  // Only a slot that will load resets the machine; a refused one leaves the session running.
  const char* path = g_currentSlot >= 0 && g_currentSlot < kSnapshotSlots ? snapshotSlotPath(g_currentSlot) : "";
  // Everything that leaves the page comes after this test: on a refusal the message gives the
  // reason and the function returns with the page still open.
  if (!machineLoadSnapshotFromReset(path)) {
    char text[400];
    std::snprintf(text, sizeof text, "ERROR: Unable to load slot %d: %s.", static_cast<int>(g_currentSlot + 1), g_snapshotError);
    pfMessageBox(g_hwndMain, text, kVersionText, kPfMessageOk);
    return;
  }
  if (g_snapshotNote[0] != 0) pfMessageBox(g_hwndMain, g_snapshotNote, "Kalmo Message", kPfMessageOk);
  g_hoverButton = -1;
  // Comes after the message boxes, and the emulation is set running last, once the menu has been
  // dealt with.
  showMenuPage(-1);
  emuSetState(EmuStateRunning);
}

void overwriteSlot() {
  // Puts the current capture into the shared preview picture before saving; the save call is
  // handed nothing but the slot number.
  screenCaptureThumbnail(reinterpret_cast<uint8_t*>(g_snapshotPreview));
  if (snapshotSaveSlot(g_currentSlot)) {
    messageBox("Slot %d has been overwritten.", g_currentSlot + 1);
  } else {
    messageBox("ERROR: Unable to owerwrite slot %d", g_currentSlot + 1);
  }
}

void eraseSlot(DlgWindow* page) {
  // A failed erase returns early, so the slot's picture stays on view.
  if (!snapshotEraseSlot(g_currentSlot)) {
    messageBox("ERROR: Unable to erase slot %d", g_currentSlot + 1);
    return;
  }
  std::memset(g_snapshotPreview, 0, sizeof g_snapshotPreview);
  redrawPreview(page);
}

// "ERROR: Unable to <verb> <name> ! (<the reason>)"
std::string failureText(const char* verb, const std::string& name, const std::string& reason) {
  return std::string("ERROR: Unable to ") + verb + " " + name + " ! (" + reason + ")";
}

void saveScreenshot(DlgWindow* page) {
  const char* name = nullptr;
  std::string reason;
  // The name comes back through the pointer and may still be null, so both messages below put an
  // empty text in its place.
  const bool saved = screenshotSave(&name, g_bScreenshotGif != 0, &reason);
  if (saved) setTextf(page, RecordPreviewCaption, "%s saved.", name != nullptr ? name : "");
  else setTextf(page, RecordPreviewCaption, "%s", failureText("create", name != nullptr ? name : "", reason).c_str());
}

// Ends the recording, reports the outcome in the status line and frees the recorder. Without a
// recorder it leaves the status untouched.
void stopMusic(DlgWindow* page) {
  if (g_musicRecorder == nullptr) return;
  // Copied before stopping, so that each message names the file regardless of what happens to the
  // recorder.
  const std::string path = g_musicRecorder->path;
  // Only a file that was written is called saved.
  switch (musicStop(g_musicRecorder)) {
    case MusicResult::Saved:
      setTextf(page, RecordSoundStatus, "Music file %s saved.", path.c_str());
      break;
    case MusicResult::Canceled:
      dlgSetText(page, RecordSoundStatus, "Recording canceled.");
      break;
    case MusicResult::Failed:
      setTextf(page, RecordSoundStatus, "%s", failureText("write", path, g_musicRecorder->reason).c_str());
      break;
    case MusicResult::NothingMore:
      setTextf(page, RecordSoundStatus, "ERROR: Unable to write %s !", path.c_str());
      break;
  }
  // Must follow the switch, because the failure text still reads the recorder's reason. Clearing
  // the pointer afterwards makes a second call return at once.
  musicDestroy(g_musicRecorder);
  g_musicRecorder = nullptr;
}

// Flips the flag, then starts or stops to match. recordUpdateStatus rewrites the sound status
// line, so the more specific texts have to be set after it.
void toggleSoundRecording(DlgWindow* page) {
  g_bSoundRecording = g_bSoundRecording != 0 ? 0 : 1;
  recordUpdateStatus(page);
  if (g_bSoundRecording == 0) {
    stopMusic(page);
    return;
  }
  // A recorder still present is closed and freed without a report, since the assignment below
  // would otherwise lose it.
  if (g_musicRecorder != nullptr) {
    musicStop(g_musicRecorder);
    musicDestroy(g_musicRecorder);
  }
  // A null first argument goes with WAV; for YM the recorder is given the sound chip g_ym.
  g_musicRecorder = musicStart(g_bRecordWav != 0 ? nullptr : &g_ym, bSoundStereo != 0, g_bWaitYmWrite != 0);
  if (g_musicRecorder->state == MusicFailed) {
    // The file name was refused: nothing records.
    const std::string text = failureText("create", g_musicRecorder->path, g_musicRecorder->reason);
    musicDestroy(g_musicRecorder);
    g_musicRecorder = nullptr;
    // Reset before the update so that the button reads "Start Recording" again; the error text
    // comes last because the update blanks the status line.
    g_bSoundRecording = 0;
    recordUpdateStatus(page);
    setTextf(page, RecordSoundStatus, "%s", text.c_str());
    return;
  }
  setTextf(page, RecordSoundStatus, "Recording music file %s ...", g_musicRecorder->path.c_str());
}

void toggleMovieRecording(DlgWindow* page) {
  if (!g_movieRecorder.bRecording) {
    // Cleared so that a reason left by an earlier recording is not shown. A start that fails
    // without giving a reason shows no box.
    g_movieRecorder.reason.clear();
    if (!movieStart(page, kMovieFps) && !g_movieRecorder.reason.empty()) {
      const std::string text = "ERROR: The AVI file could not be created. (" + g_movieRecorder.reason + ")";
      pfMessageBox(g_hwndMain, text.c_str(), kVersionText, kPfMessageOk);
    }
    // Starting can bring up the file and codec questions, and the page may be closed by the time
    // they return.
    if (dlgAlive(page)) recordUpdateStatus(page);
    return;
  }
  // Read while the recording still runs, before movieStop ends it.
  const int32_t seconds = movieElapsedSeconds();
  const bool written = movieStop();
  // Done before the message box, so the page already shows the stopped state while the box is
  // open.
  recordUpdateStatus(page);
  char text[96];
  std::string message;
  if (written) {
    // Minutes and seconds: 125 seconds are shown as 02:05.
    std::snprintf(text, sizeof text, "AVI file has been saved. ( %02d:%02d )", seconds / 60, seconds % 60);
    message = text;
  } else {
    message = "ERROR: The AVI file could not be written completely. (" + g_movieRecorder.reason + ")";
  }
  pfMessageBox(g_hwndMain, message.c_str(), kVersionText, kPfMessageOk);
}

void recordPageCommand(DlgWindow* page, int32_t id) {
  // The slot number may lie outside the valid range when nothing is selected; load, overwrite and
  // erase are then ignored.
  const bool slotSelected = g_currentSlot >= 0 && g_currentSlot < kSnapshotSlots;
  if (id >= RecordFirstSlot && id < RecordFirstSlot + kSnapshotSlots) {
    // For example, RecordFirstSlot + 3 selects slot 3, the button labelled "Slot 4".
    selectSlot(page, id - RecordFirstSlot);
    return;
  }
  switch (id) {
    case RecordLoadSlot:
      if (slotSelected) loadAndRunSlot();
      break;
    case RecordOverwriteSlot:
      if (slotSelected) overwriteSlot();
      break;
    case RecordEraseSlot:
      if (slotSelected) eraseSlot(page);
      break;
    case RecordSaveScreenshot:
      saveScreenshot(page);
      break;
    case RecordBmp:
    case RecordGif:
      g_bScreenshotGif = id == RecordGif ? 1 : 0;  // the button clicked is the one checked
      break;
    case RecordWav:
    case RecordYm:
      g_bRecordWav = id == RecordWav ? 1 : 0;
      break;
    case RecordWaitYm:
      // Flips the variable without reading the box. The two agree because recordPageOpen ticks the
      // box from the same variable.
      g_bWaitYmWrite = g_bWaitYmWrite != 0 ? 0 : 1;
      break;
    case RecordSoundButton:
      toggleSoundRecording(page);
      break;
    case RecordMovieButton:
      toggleMovieRecording(page);
      break;
    default:
      break;
  }
}

}  // namespace

const DlgTemplate g_recordPageTemplate = {143, 0, 39, 532, 329, kRecordControls, sizeof(kRecordControls) / sizeof(kRecordControls[0])};

// Sets both recorders' buttons and status texts from their current state. It overwrites the sound
// status line, so callers write their own message there afterwards.
void recordUpdateStatus(DlgWindow* page) {
  if (g_bSoundRecording != 0) {
    dlgSetText(page, RecordSoundButton, "Stop Recording");
    dlgSetText(page, RecordSoundStatus, "SOUND is actually recording !");
  } else {
    dlgSetText(page, RecordSoundButton, "Start Recording");
    dlgSetText(page, RecordSoundStatus, "");
  }
  if (!g_movieRecorder.bRecording) {
    dlgSetText(page, RecordMovieButton, "Start Recording");
    dlgSetText(page, RecordMovieStatus, std::string(36, ' ').c_str());
    // The elapsed time below is asked for only while a movie is being recorded.
    return;
  }
  const int32_t seconds = movieElapsedSeconds();
  char text[64];
  std::snprintf(text, sizeof text, "Recording... ( %02d:%02d )", seconds / 60, seconds % 60);
  dlgSetText(page, RecordMovieButton, "Stop Recording");
  dlgSetText(page, RecordMovieStatus, text);
}

// Converts a 400 x 300 picture of 16-bit pixels to 32 bits and paints it at the rectangle's top
// left corner. The rectangle's size is not used. Without a picture the area is painted black.
void recordDrawPreview(DlgWindow* page, const DlgRect& rect, const uint16_t* picture) {
  std::vector<uint32_t> pixels(static_cast<size_t>(kPreviewWidth) * kPreviewHeight, 0);
  if (picture != nullptr) {
    for (int32_t row = 0; row < kPreviewHeight; row += 1) {
      // The picture is stored bottom row first, so output row 0 reads input row 299 and output row
      // 299 reads input row 0.
      const uint16_t* in = picture + static_cast<size_t>(kPreviewHeight - 1 - row) * kPreviewWidth;
      uint32_t* out = pixels.data() + static_cast<size_t>(row) * kPreviewWidth;
      for (int32_t x = 0; x < kPreviewWidth; x += 1) {
        const uint32_t p = in[x];
        // Five bits per colour: red in bits 10-14, green in 5-9, blue in 0-4.
        const uint32_t red = (p >> 10) & 31, green = (p >> 5) & 31, blue = p & 31;
        // Widens each colour to 8 bits by repeating its top three bits below, so that 31 becomes
        // 248 + 7 = 255 and full white is reached; a plain shift would stop at 248. The pixel
        // 0x4010, red 16 and blue 16, becomes 0x840084.
        out[x] = (((red << 3) | (red >> 2)) << 16) | (((green << 3) | (green >> 2)) << 8) | ((blue << 3) | (blue >> 2));
      }
    }
  }
  dlgPaintPixels(page, rect.left, rect.top, kPreviewWidth, kPreviewHeight, pixels.data());
}

intptr_t recordPageProc(DlgWindow* page, uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case kDlgMsgInitDialog:
      recordPageOpen(page);
      return 1;
    case kDlgMsgDrawItem: {
      const auto* item = reinterpret_cast<const DlgDrawItem*>(lParam);
      // Repaints from the shared preview picture, which therefore has to hold whatever should
      // currently be on view.
      if (item != nullptr && item->id == RecordPreview) recordDrawPreview(page, item->rect, g_snapshotPreview);
      return 1;
    }
    case kDlgMsgCtlColorStatic:
      dlgAnswerStaticColours(wParam, kDlgTextColour, false);  // opaque black behind the texts
      return 1;
    case kDlgMsgCommand: {
      const int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
      // Bits 16-31 tell what happened to the control. Notices other than a click are dropped;
      // otherwise they would flip the toggles a second time.
      const uint32_t code = static_cast<uint32_t>(wParam >> 16) & 0xFFFF;
      if (code == kDlgButtonClicked) recordPageCommand(page, id);
      return 0;
    }
    default:
      return 0;
  }
}
