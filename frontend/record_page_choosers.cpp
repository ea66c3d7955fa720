// The record page's modal dialogs for the movie recorder: the AVI file to write and the video
// compression.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "frontend/main_window.h"
#include "frontend/record_page.h"
#include "frontend/startup.h"
#include "platform/avi_writer.h"
#include "platform/window.h"

namespace {

constexpr int32_t kFileFolder = 1300;
constexpr int32_t kFileList = 1301;
constexpr int32_t kFileName = 1302;
constexpr int32_t kFileSave = 1303;
constexpr int32_t kFileCancel = static_cast<int32_t>(kDlgIdCancel);  // Escape presses it

constexpr DlgControlTemplate kFileControls[] = {
    {DlgStaticText, kFileFolder, "", 0, 5, 5, 290, 8},
    {DlgStaticText, -1, "AVI Files (*.avi)", 0, 5, 16, 290, 8},
    {DlgListBox, kFileList, "", 0, 5, 27, 290, 160},
    {DlgStaticText, -1, "File name :", 0, 5, 194, 40, 8},
    {DlgEdit, kFileName, "", 0, 48, 192, 247, 12},
    {DlgPushButton, kFileSave, "Save", kDlgStyleDefault, 180, 212, 55, 14},
    {DlgPushButton, kFileCancel, "Cancel", 0, 240, 212, 55, 14},
};
constexpr DlgTemplate kFileTemplate = {902, 100, 60, 300, 232, kFileControls, sizeof(kFileControls) / sizeof(kFileControls[0])};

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

struct MovieFileSession {
  std::string folder;                // ends with '/'
  std::vector<std::string> entries;  // "../", folders ("name/"), then the .avi files
  std::string* path;
};

bool hasAviExtension(const std::string& name) {
  return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".avi") == 0;
}

void listFolder(DlgWindow* dialog, MovieFileSession* session) {
  session->entries.clear();
  std::vector<std::string> folders;
  std::vector<std::string> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(session->folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (it->is_directory(error)) {
      folders.push_back(name + "/");
    } else if (hasAviExtension(name)) {
      files.push_back(name);
    }
  }
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  if (session->folder != "/") session->entries.push_back("../");
  session->entries.insert(session->entries.end(), folders.begin(), folders.end());
  session->entries.insert(session->entries.end(), files.begin(), files.end());
  dlgSetText(dialog, kFileFolder, session->folder.c_str());
  dlgListClear(dialog, kFileList);
  for (const std::string& entry : session->entries) dlgListAdd(dialog, kFileList, entry.c_str());
}

// A file entry becomes the name; a folder entry is entered when open is set (a double click).
void chooseEntry(DlgWindow* dialog, MovieFileSession* session, bool open) {
  const int32_t index = dlgListSelection(dialog, kFileList);
  if (index < 0 || index >= static_cast<int32_t>(session->entries.size())) return;
  const std::string entry = session->entries[static_cast<size_t>(index)];
  if (entry.back() != '/') {
    dlgSetText(dialog, kFileName, entry.c_str());
  } else if (!open) {
    return;
  } else if (entry == "../") {
    std::filesystem::path parent = std::filesystem::path(session->folder).parent_path().parent_path();
    session->folder = parent.string();
    if (session->folder.empty() || session->folder.back() != '/') session->folder += '/';
    listFolder(dialog, session);
  } else {
    session->folder += entry;
    listFolder(dialog, session);
  }
}

// The typed name in the shown folder (".avi" added when missing); an existing file only when
// the user agrees to replace it.
void saveChosen(DlgWindow* dialog, MovieFileSession* session) {
  char typed[256];
  dlgGetText(dialog, kFileName, typed, sizeof typed);
  std::string name = typed;
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return;
  if (!hasAviExtension(name)) name += ".avi";
  const std::string path = session->folder + name;
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    const std::string question = path + " already exists.\nDo you want to replace it?";
    if (pfMessageBox(g_hwndMain, question.c_str(), kVersionText, kPfMessageYesNo | kPfMessageIconQuestion) != kPfAnswerYes) {
      return;
    }
  }
  *session->path = path;
  dlgEndDialog(dialog, 1);
}

intptr_t movieFileProc(DlgWindow* dialog, uint32_t message, uint64_t wParam, int64_t lParam) {
  static MovieFileSession* session = nullptr;
  if (message == kDlgMsgInitDialog) {
    session = reinterpret_cast<MovieFileSession*>(lParam);
    listFolder(dialog, session);
    dlgSetFocus(dialog, kFileName);  // the name is typed at once
    return 0;
  }
  if (message != kDlgMsgCommand || session == nullptr) return 0;
  const int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
  const uint32_t code = static_cast<uint32_t>(wParam >> 16) & 0xFFFF;
  if (id == kFileCancel) {
    dlgEndDialog(dialog, 0);
  } else if (id == kFileSave) {
    saveChosen(dialog, session);
  } else if (id == kFileList && (code == kDlgListDoubleClick || code == kDlgSelectionChanged)) {
    chooseEntry(dialog, session, code == kDlgListDoubleClick);
  }
  return 0;
}

intptr_t movieCodecProc(DlgWindow* dialog, uint32_t message, uint64_t wParam, int64_t lParam) {
  static AviCompressOptions* options = nullptr;
  if (message == kDlgMsgInitDialog) {
    options = reinterpret_cast<AviCompressOptions*>(lParam);
    dlgSetCheck(dialog, options->handler == kAviHandlerPng ? kCodecPng : kCodecRaw, true);
    return 1;
  }
  if (message != kDlgMsgCommand || options == nullptr) return 0;
  const int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
  if (id == kCodecOk) {
    options->handler = dlgGetCheck(dialog, kCodecPng) ? kAviHandlerPng : kAviHandlerRaw;
    dlgEndDialog(dialog, 1);
  } else if (id == kCodecCancel) {
    dlgEndDialog(dialog, 0);
  }
  return 0;
}

DlgWindow* ownerDialog(void* owner) { return owner != nullptr ? static_cast<DlgWindow*>(owner) : g_hwndPage; }

}  // namespace

bool recordAskMovieFile(void* owner, std::string* path) {
  std::error_code error;
  MovieFileSession session;
  session.folder = std::filesystem::current_path(error).string();
  if (session.folder.empty() || session.folder.back() != '/') session.folder += '/';
  session.path = path;
  return dlgModal(kFileTemplate, ownerDialog(owner), movieFileProc, reinterpret_cast<int64_t>(&session)) == 1;
}

bool recordAskMovieCodec(void* owner, AviCompressOptions* options) {
  return dlgModal(kCodecTemplate, ownerDialog(owner), movieCodecProc, reinterpret_cast<int64_t>(options)) == 1;
}
