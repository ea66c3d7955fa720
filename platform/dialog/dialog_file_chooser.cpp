// The dialog layer's file chooser (see dialog_file_chooser.h).
#include "platform/dialog/dialog_file_chooser.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "platform/dialog/dialog_backend.h"
#include "platform/window.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kFilterText = 1105;

constexpr DlgControlTemplate kChooserControls[] = {
    {DlgStaticText, kDlgChooserFolderText, "", 0, 5, 5, 290, 8},
    {DlgStaticText, kFilterText, "", 0, 5, 16, 290, 8},
    {DlgListBox, kDlgChooserList, "", 0, 5, 27, 290, 150},
    {DlgStaticText, kDlgChooserMessage, "", 0, 5, 180, 290, 8},
    {DlgStaticText, -1, "File name :", 0, 5, 194, 40, 8},
    {DlgEdit, kDlgChooserName, "", 0, 48, 192, 247, 12},
    {DlgPushButton, kDlgChooserOk, "Open", kDlgStyleDefault, 180, 212, 55, 14},
    {DlgPushButton, kDlgChooserCancel, "Cancel", kDlgStyleCancel, 240, 212, 55, 14},
};
constexpr DlgTemplate kChooserTemplate = {901, 100, 60, 300, 232, kChooserControls,
                                          sizeof(kChooserControls) / sizeof(kChooserControls[0])};

// The folder each kind of file was last chosen in, for the rest of the session.
std::map<std::string, std::string>& keptFolders() {
  static std::map<std::string, std::string> folders;
  return folders;
}

struct ChooserSession {
  const DlgFileChooser* chooser;
  std::string folder;                // absolute, ends with '/'
  std::vector<std::string> entries;  // "../" below the root, folders ("name/"), then files
  std::string* path;
};

std::string withSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The absolute, normalised form of a folder, ending with '/'.
std::string absoluteFolder(const fs::path& folder) {
  std::error_code error;
  fs::path absolute = fs::absolute(folder, error);
  if (error) absolute = folder;
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return withSlash(text);
}

bool isFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool hasExtension(const std::string& name, const char* extension) {
  if (extension == nullptr) return true;
  const size_t length = std::char_traits<char>::length(extension);
  return name.size() > length && strcasecmp(name.c_str() + name.size() - length, extension) == 0;
}

bool lessNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }

bool isStartFolder(const DlgFileChooser& chooser, const std::string& folder) {
  return !chooser.startFolder.empty() && folder == absoluteFolder(chooser.startFolder);
}

void setMessage(DlgWindow* dialog, const std::string& text) { dlgSetText(dialog, kDlgChooserMessage, text.c_str()); }

// The folder's path, its start given up for "..." when the whole does not fit, so that the
// folder's own name stays in view.
void showFolder(DlgWindow* dialog, const std::string& folder) {
  DlgRect rect{};
  dlgControlRect(dialog, kDlgChooserFolderText, &rect);
  const int32_t width = rect.right - rect.left;
  std::string shown = folder;
  size_t start = 0;
  while (dlgTextWidth(shown.c_str()) > width && start < folder.size()) {
    start += 1;
    while (start < folder.size() && (static_cast<uint8_t>(folder[start]) & 0xC0) == 0x80) start += 1;
    shown = "..." + folder.substr(start);
  }
  dlgSetText(dialog, kDlgChooserFolderText, shown.c_str());
}

void listFolder(DlgWindow* dialog, ChooserSession* session) {
  session->entries.clear();
  std::vector<std::string> folders;
  std::vector<std::string> files;
  std::error_code error;
  for (fs::directory_iterator it(session->folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code kindError;
    if (it->is_directory(kindError)) {
      folders.push_back(name + "/");
    } else if (it->is_regular_file(kindError) && hasExtension(name, session->chooser->extension)) {
      files.push_back(name);
    }
  }
  std::sort(folders.begin(), folders.end(), lessNoCase);
  std::sort(files.begin(), files.end(), lessNoCase);
  if (session->folder != "/") session->entries.emplace_back("../");
  session->entries.insert(session->entries.end(), folders.begin(), folders.end());
  session->entries.insert(session->entries.end(), files.begin(), files.end());
  showFolder(dialog, session->folder);
  dlgListClear(dialog, kDlgChooserList);
  for (const std::string& entry : session->entries) dlgListAdd(dialog, kDlgChooserList, entry.c_str());
  // A Save box's own start folder may not exist yet; any other folder that cannot be listed says so.
  const bool toBeMade = isStartFolder(*session->chooser, session->folder) && !isFolder(session->folder);
  setMessage(dialog, error && !toBeMade ? "This folder cannot be read." : "");
}

void enterFolder(DlgWindow* dialog, ChooserSession* session, const fs::path& folder) {
  session->folder = absoluteFolder(folder);
  listFolder(dialog, session);
  dlgSetText(dialog, kDlgChooserName, "");
}

// The typed text as a path: absolute, from the home folder ("~", "~/..."), or in the folder shown.
fs::path typedPath(const ChooserSession* session, const std::string& text) {
  if (text == "~" || text.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return fs::path(home) / text.substr(text.size() > 1 ? 2 : 1);
  }
  if (text.front() == '/') return fs::path(text);
  return fs::path(session->folder) / text;
}

// Takes a file: a Save box first asks before an existing file is replaced and makes its start
// folder when the file is to be written there.
void chooseFile(DlgWindow* dialog, ChooserSession* session, const fs::path& file) {
  const DlgFileChooser& chooser = *session->chooser;
  const std::string path = file.lexically_normal().string();
  const std::string folder = absoluteFolder(file.parent_path());
  std::error_code error;
  if (chooser.bSave && fs::exists(path, error)) {
    const std::string question = path + " already exists.\nDo you want to replace it?";
    if (pfMessageBox(dialog->owner, question.c_str(), chooser.questionCaption, kPfMessageYesNo | kPfMessageIconQuestion) !=
        kPfAnswerYes) {
      return;
    }
  }
  if (chooser.bSave && !isFolder(folder)) {
    fs::create_directories(folder, error);
    if (error) {
      setMessage(dialog, "The folder " + folder + " cannot be made.");
      return;
    }
  }
  keptFolders()[chooser.kind] = folder;
  *session->path = path;
  dlgEndDialog(dialog, 1);
}

// A typed name or path: a folder is opened; a file is chosen when the box can take it.
void takeTyped(DlgWindow* dialog, ChooserSession* session, const std::string& text) {
  const DlgFileChooser& chooser = *session->chooser;
  fs::path path = typedPath(session, text);
  if (isFolder(path)) {
    enterFolder(dialog, session, path);
    return;
  }
  std::error_code error;
  if (!chooser.bSave) {
    if (!fs::exists(path, error)) {
      setMessage(dialog, "No such file or folder: " + text);
    } else if (!fs::is_regular_file(path, error)) {
      setMessage(dialog, "Not a file: " + text);
    } else {
      chooseFile(dialog, session, path);
    }
    return;
  }
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") {
    setMessage(dialog, "No such folder: " + text);
    return;
  }
  if (!hasExtension(name, chooser.extension)) path += chooser.extension;
  const std::string folder = absoluteFolder(path.parent_path());
  if (!isFolder(folder) && !isStartFolder(chooser, folder)) {
    setMessage(dialog, "No such folder: " + folder);
  } else if (fs::exists(path, error) && !fs::is_regular_file(path, error)) {
    setMessage(dialog, "Not a file: " + path.string());
  } else {
    chooseFile(dialog, session, path);
  }
}

// The list's entry: "../" goes up, a folder is entered, a file is chosen.
void takeEntry(DlgWindow* dialog, ChooserSession* session) {
  const int32_t index = dlgListSelection(dialog, kDlgChooserList);
  if (index < 0 || index >= static_cast<int32_t>(session->entries.size())) return;
  const std::string entry = session->entries[static_cast<size_t>(index)];
  std::error_code error;
  if (entry == "../") {
    enterFolder(dialog, session, fs::path(session->folder).parent_path().parent_path());
  } else if (entry.back() == '/') {
    enterFolder(dialog, session, session->folder + entry);
  } else if (!session->chooser->bSave && !fs::is_regular_file(session->folder + entry, error)) {
    // The file went away since the listing: the folder is shown as it is now.
    listFolder(dialog, session);
    setMessage(dialog, "No such file or folder: " + entry);
  } else {
    takeTyped(dialog, session, entry);
  }
}

// A file selected in the list becomes the name; a folder selected in an Open box empties the
// name, so that the button enters it.
void entrySelected(DlgWindow* dialog, const ChooserSession* session) {
  const int32_t index = dlgListSelection(dialog, kDlgChooserList);
  if (index < 0 || index >= static_cast<int32_t>(session->entries.size())) return;
  const std::string& entry = session->entries[static_cast<size_t>(index)];
  if (entry.back() != '/') {
    dlgSetText(dialog, kDlgChooserName, entry.c_str());
  } else if (!session->chooser->bSave) {
    dlgSetText(dialog, kDlgChooserName, "");
  }
}

intptr_t chooserProc(DlgWindow* dialog, uint32_t message, uint64_t wParam, int64_t lParam) {
  static ChooserSession* session = nullptr;
  if (message == kDlgMsgInitDialog) {
    session = reinterpret_cast<ChooserSession*>(lParam);
    dlgSetText(dialog, kFilterText, session->chooser->filterText);
    dlgSetText(dialog, kDlgChooserOk, session->chooser->bSave ? "Save" : "Open");
    listFolder(dialog, session);
    dlgSetFocus(dialog, kDlgChooserName);  // a name or path is typed at once
    return 0;
  }
  if (message != kDlgMsgCommand || session == nullptr) return 0;
  const int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
  const uint32_t code = static_cast<uint32_t>(wParam >> 16) & 0xFFFF;
  if (id == kDlgChooserCancel) {
    dlgEndDialog(dialog, 0);
  } else if (id == kDlgChooserOk) {
    char typed[1024];
    dlgGetText(dialog, kDlgChooserName, typed, sizeof typed);
    if (typed[0] != '\0') {
      takeTyped(dialog, session, typed);
    } else {
      takeEntry(dialog, session);
    }
  } else if (id == kDlgChooserList && code == kDlgListDoubleClick) {
    takeEntry(dialog, session);
  } else if (id == kDlgChooserList && code == kDlgSelectionChanged) {
    entrySelected(dialog, session);
  }
  return 0;
}

}  // namespace

std::string dlgChooserFolder(const DlgFileChooser& chooser) {
  const auto kept = keptFolders().find(chooser.kind);
  if (kept != keptFolders().end() && isFolder(kept->second)) return kept->second;
  // A Save box may start in its own folder before that is made; an Open box needs it to exist.
  if (!chooser.startFolder.empty() && (chooser.bSave || isFolder(chooser.startFolder))) {
    return absoluteFolder(chooser.startFolder);
  }
  std::error_code error;
  return absoluteFolder(fs::current_path(error));
}

void dlgChooserForgetFolders() { keptFolders().clear(); }

bool dlgChooseFile(DlgWindow* owner, const DlgFileChooser& chooser, std::string* path) {
  ChooserSession session{&chooser, dlgChooserFolder(chooser), {}, path};
  return dlgModal(kChooserTemplate, owner, chooserProc, reinterpret_cast<int64_t>(&session)) == 1;
}
