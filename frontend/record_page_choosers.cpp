// The record page's modal dialogs for the movie recorder: the AVI file to write (a Save box of
// the dialog layer, first in the data folder's movie/ folder) and the video compression.
#include "frontend/main_window.h"
#include "frontend/record_page.h"
#include "frontend/startup.h"
#include "platform/avi_writer.h"
#include "platform/dialog/dialog_file_chooser.h"
#include "snapshot/data_folder.h"

namespace {

// Asks the two questions that precede a movie recording: the file to write and the frame
// compression. Both run as modal dialogs over an owner window and report acceptance as a bool. The
// file question goes to the shared file chooser, while the compression dialog is built from a
// template here and writes its answer into the caller's options.
constexpr int32_t kCodecRaw = 1310;
constexpr int32_t kCodecPng = 1311;
constexpr int32_t kCodecOk = 1312;
constexpr int32_t kCodecCancel = static_cast<int32_t>(kDlgIdCancel);

constexpr DlgControlTemplate kCodecControls[] = {
    {DlgStaticText, -1, "Video Compression :", 0, 5, 5, 150, 8},
    {DlgRadioButton, kCodecRaw, "Full Frames (Uncompressed)", kDlgStyleGroup, 10, 20, 150, 10},
    {DlgRadioButton, kCodecPng, "PNG-compressed frames", 0, 10, 33, 150, 10},
    {DlgPushButton, kCodecOk, "OK", kDlgStyleDefault, 50, 52, 50, 14},
    {DlgPushButton, kCodecCancel, "Cancel", 0, 105, 52, 50, 14},
};
constexpr DlgTemplate kCodecTemplate = {903, 150, 100, 165, 72, kCodecControls, sizeof(kCodecControls) / sizeof(kCodecControls[0])};

// The options pointer arrives only with the init message and is kept in a static for later
// commands, so just one such dialog can be open at a time. Cancel leaves the options untouched.
intptr_t movieCodecProc(DlgWindow* dialog, uint32_t message, uint64_t wParam, int64_t lParam) {
  static AviCompressOptions* options = nullptr;
  if (message == kDlgMsgInitDialog) {
    options = reinterpret_cast<AviCompressOptions*>(lParam);
    // Any handler other than PNG shows as uncompressed.
    dlgSetCheck(dialog, options->handler == kAviHandlerPng ? kCodecPng : kCodecRaw, true);
    return 1;
  }
  if (message != kDlgMsgCommand || options == nullptr) return 0;
  // The control id is the low 16 bits: 0x00010520 gives 0x520, which is 1312, the OK button.
  const int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
  if (id == kCodecOk) {
    options->handler = dlgGetCheck(dialog, kCodecPng) ? kAviHandlerPng : kAviHandlerRaw;
    dlgEndDialog(dialog, 1);
  } else if (id == kCodecCancel) {
    dlgEndDialog(dialog, 0);
  }
  return 0;
}

// A null owner falls back to the current menu page.
DlgWindow* ownerDialog(void* owner) { return owner != nullptr ? static_cast<DlgWindow*>(owner) : g_hwndPage; }

}  // namespace

std::string recordMovieFolder() { return dataFolderPath("movie/", false); }

bool recordAskMovieFile(void* owner, std::string* path) {
  const DlgFileChooser chooser{"movie", "AVI Files (*.avi)", ".avi", true, recordMovieFolder(), kVersionText};
  return dlgChooseFile(ownerDialog(owner), chooser, path);
}

bool recordAskMovieCodec(void* owner, AviCompressOptions* options) {
  return dlgModal(kCodecTemplate, ownerDialog(owner), movieCodecProc, reinterpret_cast<int64_t>(options)) == 1;
}
