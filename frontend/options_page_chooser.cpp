#include "frontend/options_page_chooser.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>
#include <system_error>

namespace {

constexpr int32_t kChooserList = 1100;
constexpr int32_t kChooserOpen = 1101;
constexpr int32_t kChooserCancel = 1102;
constexpr int32_t kChooserFolder = 1103;

constexpr DlgControlTemplate kChooserControls[] = {
    {DlgStaticText, kChooserFolder, "", 0, 5, 5, 290, 8},
    {DlgStaticText, -1, "All Files (*.*)", 0, 5, 16, 290, 8},
    {DlgListBox, kChooserList, "", 0, 5, 27, 290, 180},
    {DlgPushButton, kChooserOpen, "Open", kDlgStyleDefault, 180, 212, 55, 14},
    {DlgPushButton, kChooserCancel, "Cancel", kDlgStyleCancel, 240, 212, 55, 14},
};
constexpr DlgTemplate kChooserTemplate = {901, 100, 60, 300, 232, kChooserControls,
                                          sizeof(kChooserControls) / sizeof(kChooserControls[0])};

struct ChooserSession {
  RomChooser chooser;
  std::string* path;
};

void fillList(DlgWindow* dialog, const RomChooser& chooser) {
  dlgSetText(dialog, kChooserFolder, chooser.folder.c_str());
  dlgListClear(dialog, kChooserList);
  for (const std::string& entry : chooser.entries) dlgListAdd(dialog, kChooserList, entry.c_str());
}

void chooseSelection(DlgWindow* dialog, ChooserSession* session) {
  const int32_t index = dlgListSelection(dialog, kChooserList);
  if (index < 0) return;
  if (romChooserChoose(session->chooser, index, session->path)) {
    dlgEndDialog(dialog, 1);
  } else {
    fillList(dialog, session->chooser);
  }
}

intptr_t chooserProc(DlgWindow* dialog, uint32_t message, uint64_t wParam, int64_t lParam) {
  static ChooserSession* session = nullptr;
  if (message == kDlgMsgInitDialog) {
    session = reinterpret_cast<ChooserSession*>(lParam);
    fillList(dialog, session->chooser);
    return 1;
  }
  if (message != kDlgMsgCommand || session == nullptr) return 0;
  const int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
  const uint32_t code = static_cast<uint32_t>(wParam >> 16) & 0xFFFF;
  if (id == kChooserCancel) {
    dlgEndDialog(dialog, 0);
  } else if (id == kChooserOpen || (id == kChooserList && code == kDlgListDoubleClick)) {
    chooseSelection(dialog, session);
  }
  return 0;
}

bool lessNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }

}  // namespace

void romChooserOpen(RomChooser& chooser, const std::string& folder) {
  chooser.folder = folder.empty() ? "/" : folder;
  if (chooser.folder.back() != '/') chooser.folder += '/';
  chooser.entries.clear();
  std::vector<std::string> folders;
  std::vector<std::string> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(chooser.folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code kindError;
    if (it->is_directory(kindError)) {
      folders.push_back(name + "/");
    } else if (it->is_regular_file(kindError)) {
      files.push_back(name);
    }
  }
  std::sort(folders.begin(), folders.end(), lessNoCase);
  std::sort(files.begin(), files.end(), lessNoCase);
  if (chooser.folder != "/") chooser.entries.emplace_back("../");
  chooser.entries.insert(chooser.entries.end(), folders.begin(), folders.end());
  chooser.entries.insert(chooser.entries.end(), files.begin(), files.end());
}

bool romChooserChoose(RomChooser& chooser, int32_t index, std::string* path) {
  if (index < 0 || index >= static_cast<int32_t>(chooser.entries.size())) return false;
  const std::string entry = chooser.entries[static_cast<size_t>(index)];
  if (entry == "../") {
    std::string parent = chooser.folder.substr(0, chooser.folder.size() - 1);
    parent = parent.substr(0, parent.find_last_of('/') + 1);
    romChooserOpen(chooser, parent);
    return false;
  }
  if (entry.back() == '/') {
    romChooserOpen(chooser, chooser.folder + entry);
    return false;
  }
  const std::string chosen = chooser.folder + entry;
  std::error_code error;
  if (!std::filesystem::is_regular_file(chosen, error)) {
    romChooserOpen(chooser, chooser.folder);  // it went away: show the folder as it is now
    return false;
  }
  *path = chosen;
  return true;
}

bool optionsChooseRomFile(DlgWindow* page, std::string* path) {
  ChooserSession session{{}, path};
  std::error_code error;
  romChooserOpen(session.chooser, std::filesystem::current_path(error).string());
  return dlgModal(kChooserTemplate, page, chooserProc, reinterpret_cast<int64_t>(&session)) == 1;
}
