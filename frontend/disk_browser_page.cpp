/*
 * Builds and updates the page's state in plain globals: a folder tree, a sorted image list, the
 * information texts and the drive A controls. Opening the page rebuilds the tree and walks back to
 * the saved Directory. Selecting a node rewrites Directory and refills the list, picking a list
 * item joins Directory and the name into g_selectedImagePath and probes that image, and inserting
 * copies the path to DriveA and loads it. Each step reads what the one before it stored, so the
 * order matters. Nodes are named by their index in g_driveTree, which stays valid until the next
 * opening, while a reference into that vector may not survive adding a node.
 */
#include "frontend/disk_browser_page.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <system_error>

#include "floppy/disk.h"
#include "floppy/fdc.h"
#include "platform/host_file.h"
#include "floppy/zip.h"
#include "frontend/emu_state.h"
#include "frontend/main_window.h"
#include "frontend/menu_bar.h"
#include "frontend/startup.h"
#include "machine/machine.h"

namespace {

// No extension here is the ending of another ("a.stx" does not end in ".st"), so listing a folder
// once per extension adds a file only once.
constexpr const char* kImageExtensions[5] = {".msa", ".st", ".dim", ".fdi", ".stx"};

bool endsWithNoCase(const std::string& text, const char* ending) {
  const size_t length = std::strlen(ending);
  // The size test comes first because the subtraction would otherwise point before the text. For
  // "A.ST" and ".st" the compare starts at offset 4 - 3 = 1 and sees ".ST", a match.
  return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, ending) == 0;
}

bool lessNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }

// An FDI file is listed only when the loader recognises it, since the loader has no FDI format
// of its own: only raw sector files named .fdi open. The probe opens only a regular file, so a
// FIFO named .fdi never blocks the listing.
bool isListableImage(const std::string& name, const std::string& fullPath) {
  for (const char* extension : kImageExtensions) {
    if (endsWithNoCase(name, extension)) {
      if (std::strcmp(extension, ".fdi") == 0) {
        DiskImageInfo info;
        return diskProbe(fullPath.c_str(), &info);
      }
      return true;
    }
  }
  return false;
}

// A list item: the name must fit the list's text and, after Directory, the selection path.
void addListItem(const std::string& name) {
  // The bound is >= because the joined path also needs its terminator. Directory must already hold
  // the folder being listed, or the length is measured against the wrong path.
  if (name.empty() || name.size() > kImageListTextMax ||
      std::strlen(Directory) + name.size() >= sizeof(g_selectedImagePath)) {
    return;
  }
  // upper_bound puts a name after those equal to it without regard to case, so "a.st" and "A.ST"
  // both stay, in order of arrival.
  g_imageListItems.insert(std::upper_bound(g_imageListItems.begin(), g_imageListItems.end(), name, lessNoCase), name);
}

int32_t addNode(int32_t parent, const std::string& text) {
  const int32_t index = static_cast<int32_t>(g_driveTree.size());
  // The node goes in before its place among the siblings is sought: the comparison looks up its
  // text by index, and push_back may move the vector, which would leave an earlier reference to
  // the children dangling. It starts with an expand button, as its contents are not yet known.
  g_driveTree.push_back(DriveTreeNode{text, parent, {}, true, false});
  std::vector<int32_t>& siblings = parent < 0 ? g_driveTreeRoots : g_driveTree[static_cast<size_t>(parent)].children;
  const auto at = std::upper_bound(siblings.begin(), siblings.end(), index, [](int32_t a, int32_t b) {
    return lessNoCase(g_driveTree[static_cast<size_t>(a)].text, g_driveTree[static_cast<size_t>(b)].text);
  });
  siblings.insert(at, index);
  return index;
}

// Returns what follows the last slash of either kind, so "/disks/a.zip/games/b.st" gives "b.st"; a
// path that ends in a slash gives an empty name.
std::string baseName(const char* path) {
  const char* name = path;
  for (const char* at = path; *at != '\0'; ++at) {
    if (*at == '/' || *at == '\\') {
      name = at + 1;
    }
  }
  return name;
}

void setText(int32_t id, const std::string& text) { g_diskBrowserControls[id].text = text; }

void showDriveFull(bool bFull) {
  // An image file that cannot be written protects the drive whatever the box says.
  PageControl& protect = g_diskBrowserControls[DiskBrowserProtect];
  const bool bFileReadOnly = bFull && g_driveA.readOnlyFile != 0;
  protect.bEnabled = bFull && !bFileReadOnly;
  // A read-only file checks the box without touching FloppyAProtected, so the user's own setting
  // shows again with the next writable image.
  protect.bChecked = bFull && (FloppyAProtected != 0 || bFileReadOnly);
  g_diskBrowserControls[DiskBrowserPictureFull].bVisible = bFull;
  g_diskBrowserControls[DiskBrowserPictureEmpty].bVisible = !bFull;
  setText(DiskBrowserDriveName, bFull ? baseName(DriveA) : std::string());
}

// The format field doubles as the place for the reason. The file name is left alone, so the user
// still sees which item was refused.
void clearInformation(const char* format) {
  for (int32_t id : {DiskBrowserInfoSize, DiskBrowserInfoTracks, DiskBrowserInfoSectors, DiskBrowserInfoSides,
                     DiskBrowserInfoCapacity, DiskBrowserInfoCompression, DiskBrowserInfoWriteFlush}) {
    setText(id, "");
  }
  setText(DiskBrowserInfoFormat, format);
}

const char* formatText(uint32_t type) {
  switch (type) {
    case DiskImageSt: return "Standard ST Disk Image.";
    case DiskImageMsa: return "MSA Disk Image.";
    case DiskImageDim: return "FCopy Disk Image.";
    case DiskImageStx: return "Pasti STX Image";
    default: return "Unknown ?";
  }
}

void showInformation(const DiskImageInfo& info) {
  char text[64];
  // Integer division drops a partial kilobyte: 737280 bytes show as "720KB", and 1023 bytes as
  // "0KB".
  std::snprintf(text, sizeof(text), "%dKB", info.fileSize / 1024);
  setText(DiskBrowserInfoSize, text);
  setText(DiskBrowserInfoSides, std::to_string(static_cast<uint32_t>(info.sides)));
  setText(DiskBrowserInfoTracks, std::to_string(static_cast<uint32_t>(info.tracks)));
  setText(DiskBrowserInfoSectors, std::to_string(static_cast<uint32_t>(info.sectorsPerTrack)));
  std::snprintf(text, sizeof(text), "%.02f%%", static_cast<double>(info.fillPercent));
  setText(DiskBrowserInfoCompression, text);
  // Changes reach only an image file that may be written.
  const bool bFlush = info.writable != 0 && hostFileWritable(hostFileResolve(g_selectedImagePath).c_str());
  setText(DiskBrowserInfoWriteFlush, bFlush ? "Supported" : "Not supported");
  setText(DiskBrowserInfoFormat, formatText(info.type));
}

void listArchive(const std::string& archivePath) {
  ZipFile* zip = zipFileOpen(archivePath.c_str(), "rb");
  if (zip == nullptr) {
    return;
  }
  const std::string prefix = archivePath + "/";
  for (;;) {
    // The first entry is read before any move to the next one. A null or empty name ends the
    // listing, and each way out of the loop reaches zipFileClose.
    const char* name = zipFileEntryName(zip);
    if (name == nullptr || name[0] == '\0') {
      break;
    }
    const std::string entry(name);
    if (isListableImage(entry, prefix + entry)) {
      addListItem(entry);
    }
    if (zipFileNextEntry(zip) == -1) {
      break;
    }
  }
  zipFileClose(zip);
}

// The node among siblings for a component of a saved path: the exact name first, else one
// equal without regard to case (paths saved on a case-blind file system).
int32_t findChild(const std::vector<int32_t>& siblings, const std::string& component) {
  for (int32_t node : siblings) {
    if (g_driveTree[static_cast<size_t>(node)].text == component) return node;
  }
  for (int32_t node : siblings) {
    if (strcasecmp(g_driveTree[static_cast<size_t>(node)].text.c_str(), component.c_str()) == 0) return node;
  }
  return -1;
}

// Reopens Directory: the root it starts with (the home folder before "/"), then one component
// at a time; a missing component ends the walk and nothing is selected.
void reopenDirectory() {
  // The walk uses a copy with forward slashes. When it fails, Directory itself keeps the saved
  // text, since only diskBrowserSelectNode rewrites it.
  std::string saved(Directory);
  std::replace(saved.begin(), saved.end(), '\\', '/');
  if (saved.empty() || saved[0] != '/') {
    return;
  }
  int32_t node = -1;
  std::string rest;
  for (int32_t root : g_driveTreeRoots) {
    const std::string& text = g_driveTree[static_cast<size_t>(root)].text;
    // "/" matches any absolute path, so it is only the fallback, and the search goes on for a
    // closer root. With a root "/home/user", "/home/user/disks/" leaves "disks/" to walk; the
    // added slash in the comparison keeps "/home/user2/" from matching.
    if (text == "/") {
      if (node < 0) {
        node = root;
        rest = saved.substr(1);
      }
    } else if (saved.compare(0, text.size() + 1, text + "/") == 0) {
      node = root;
      rest = saved.substr(text.size() + 1);
      break;
    }
  }
  if (node < 0) {
    return;
  }
  size_t at = 0;
  while (at < rest.size()) {
    // min turns a failed find into the end of the text. "games//a.zip/" yields "games", an empty
    // component that is skipped, and "a.zip".
    const size_t end = std::min(rest.find('/', at), rest.size());
    const std::string component = rest.substr(at, end - at);
    at = end + 1;
    if (component.empty()) {
      continue;
    }
    // Children exist only after an expansion, so each level must be read before its component can
    // be found.
    diskBrowserExpandNode(node);
    const int32_t child = findChild(g_driveTree[static_cast<size_t>(node)].children, component);
    if (child < 0) {
      return;
    }
    node = child;
  }
  diskBrowserSelectNode(node);
}

}  // namespace

PageControls g_diskBrowserControls;
std::vector<DriveTreeNode> g_driveTree;
std::vector<int32_t> g_driveTreeRoots;
int32_t g_driveTreeSelection = -1;
std::vector<std::string> g_imageListItems;
int32_t g_imageListSelection = -1;
char g_selectedImagePath[kConfigTextSize] = "";

bool diskBrowserNodePath(int32_t node, char* path, uint32_t capacity) {
  std::vector<const std::string*> texts;
  // Climbs from the node to its root, then joins the texts in reverse. The root "/" already ends
  // in a slash and gets no second one: "/", "disks" and "a.zip" give "/disks/a.zip/".
  for (int32_t at = node; at >= 0 && at < static_cast<int32_t>(g_driveTree.size());
       at = g_driveTree[static_cast<size_t>(at)].parent) {
    texts.push_back(&g_driveTree[static_cast<size_t>(at)].text);
  }
  std::string joined;
  for (auto text = texts.rbegin(); text != texts.rend(); ++text) {
    joined += **text;
    if (joined.empty() || joined.back() != '/') {
      joined += '/';
    }
  }
  // A node number outside the tree collects no texts and fails here. On failure the caller's
  // buffer is left unwritten.
  if (texts.empty() || joined.size() >= capacity) {
    return false;
  }
  std::memcpy(path, joined.c_str(), joined.size() + 1);
  return true;
}

void diskBrowserExpandNode(int32_t node) {
  if (node < 0 || node >= static_cast<int32_t>(g_driveTree.size()) ||
      g_driveTree[static_cast<size_t>(node)].bExpandedOnce) {
    return;
  }
  // Set before reading, so a folder that cannot be read is not tried again, and folders created
  // later appear only when the page is reopened.
  g_driveTree[static_cast<size_t>(node)].bExpandedOnce = true;
  char path[kConfigTextSize];
  bool bAdded = false;
  std::error_code error;
  if (diskBrowserNodePath(node, path, sizeof(path))) {
    const size_t pathLength = std::strlen(path);
    // The error_code overloads keep an unreadable folder from throwing; the loop just ends. An
    // archive node also ends here, being a file and not a directory.
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      std::error_code kindError;
      const bool bFolder = it->is_directory(kindError);
      // The dot test that follows hides folders only, so an archive whose name starts with a dot
      // is still added.
      const bool bArchive = !bFolder && endsWithNoCase(name, ".zip") && it->is_regular_file(kindError);
      // A child's own path (with its '/') must fit, and its text must come back whole.
      if ((bFolder && name[0] != '.') || bArchive) {
        if (name.size() <= kDriveTreeTextMax && pathLength + name.size() + 1 < kConfigTextSize) {
          addNode(node, name);
          bAdded = true;
        }
      }
    }
  }
  // Reached for empty folders, unreadable ones and archives alike; clearing the flag takes away
  // the expand button.
  if (!bAdded) {
    g_driveTree[static_cast<size_t>(node)].bHasChildren = false;
  }
}

void diskBrowserListFiles(const char* folder, const char* extension) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // Only regular files are images: a FIFO, device or socket is never listed, nor opened.
    std::error_code kindError;
    if (!it->is_regular_file(kindError)) {
      continue;
    }
    const std::string name = it->path().filename().string();
    if (!endsWithNoCase(name, extension)) {
      continue;
    }
    // The name already matched, so only .fdi needs the further probe and other files are listed
    // unopened. The folder must end in '/', because the name is appended directly.
    if (std::strcmp(extension, ".fdi") == 0 && !isListableImage(name, std::string(folder) + name)) {
      continue;
    }
    addListItem(name);
  }
}

void diskBrowserSelectNode(int32_t node) {
  char path[kConfigTextSize];
  // A path that cannot be built leaves the previous selection, Directory and list as they were.
  if (!diskBrowserNodePath(node, path, sizeof(path))) {
    return;
  }
  g_driveTreeSelection = node;
  // Stored before the listing, because addListItem measures names against Directory.
  std::snprintf(Directory, sizeof(Directory), "%s", path);
  g_imageListItems.clear();
  g_imageListSelection = -1;
  std::string folder(path);
  std::error_code error;
  // A real folder may also be named "x.zip", so the ending alone does not decide. For an archive
  // the slash is dropped to open the file, while Directory keeps it for joining entry names.
  if (endsWithNoCase(folder, ".zip/") && !std::filesystem::is_directory(folder, error)) {
    folder.pop_back();
    listArchive(folder);
    return;
  }
  for (const char* extension : kImageExtensions) {
    diskBrowserListFiles(path, extension);
  }
}

void diskBrowserItemChanged(int32_t item, bool bWasSelected, bool bIsSelected) {
  // Only a selection acts: the loss of selection that comes with the next click never
  // re-inserts the image that was selected before.
  if (!bIsSelected || bWasSelected || item < 0 || item >= static_cast<int32_t>(g_imageListItems.size())) {
    return;
  }
  g_imageListSelection = item;
  const std::string& name = g_imageListItems[static_cast<size_t>(item)];
  setText(DiskBrowserInfoName, name);
  // Directory ends in '/', so a plain join is enough, and addListItem admitted only names that
  // fit.
  std::snprintf(g_selectedImagePath, sizeof(g_selectedImagePath), "%s%s", Directory, name.c_str());
  // The image already in the drive is not inserted again, so picking it does not raise the reset
  // question.
  if (g_driveA.loaded != 0 && g_driveA.path == g_selectedImagePath) {
    return;
  }
  DiskImageInfo info;
  // Checked before diskProbe, so that something like a FIFO is reported and not opened.
  if (hostFileCheckRegular(g_selectedImagePath) == HostFileNotRegular) {
    clearInformation("Not a regular file.");
    return;
  }
  if (!diskProbe(g_selectedImagePath, &info)) {
    clearInformation("Unknown image format.");
    return;
  }
  showInformation(info);
  if (AutoInsertDiskA != 0) {
    diskBrowserInsertSelected();
  }
}

void diskBrowserInsertSelected() {
  if (g_selectedImagePath[0] == '\0') {
    return;
  }
  std::snprintf(DriveA, sizeof(DriveA), "%s", g_selectedImagePath);
  if (!diskInsert(g_driveA, DriveA)) {
    // A refused image leaves the drive empty, and the page and the configuration say so.
    const std::string reason = diskLastError();
    diskEject(g_driveA);
    DriveA[0] = '\0';
    showDriveFull(false);
    g_pageMessageBox(reason.c_str(), "Disk Error", kPageBoxOk | kPageBoxIconExclamation);
    return;
  }
  showDriveFull(true);
  // With the question turned off, the disk is simply changed under the current machine state.
  if (AutoAskReset == 0) {
    return;
  }
  if (g_pageMessageBox("Do you want to RESET and run the ST ?", DriveA, kPageBoxYesNo) != kPageAnswerYes) {
    return;
  }
  machineReset(true);
  g_hoverButton = -1;
  // The page is left before running is requested. If the machine cannot run, emuSetState shows a
  // message and marks the menu as not yet entered, so the next turn opens the last page again.
  showMenuPage(-1);
  emuSetState(EmuStateRunning);
}

// The check box cases read bChecked, so the caller must copy the box's new state into the control
// record first.
void diskBrowserPageCommand(int32_t id) {
  switch (id) {
    case DiskBrowserInsert: diskBrowserInsertSelected(); break;
    case DiskBrowserEject:
      // The configured path is cleared along with the drive, so the two agree that no disk is in.
      DriveA[0] = '\0';
      diskEject(g_driveA);
      showDriveFull(false);
      break;
    case DiskBrowserProtect: FloppyAProtected = g_diskBrowserControls[id].bChecked ? 1 : 0; break;
    case DiskBrowserWarmReset: machineReset(false); break;
    case DiskBrowserColdReset: machineReset(true); break;
    case DiskBrowserAutoInsert: AutoInsertDiskA = g_diskBrowserControls[id].bChecked ? 1 : 0; break;
    case DiskBrowserAskReset: AutoAskReset = g_diskBrowserControls[id].bChecked ? 1 : 0; break;
    default: break;
  }
}

void diskBrowserPageOpen() {
  g_selectedImagePath[0] = '\0';
  g_diskBrowserControls.clear();
  setText(DiskBrowserVersion, kVersionText);
  g_imageListItems.clear();
  g_imageListSelection = -1;
  g_diskBrowserControls[DiskBrowserAutoInsert].bChecked = AutoInsertDiskA != 0;
  g_diskBrowserControls[DiskBrowserAskReset].bChecked = AutoAskReset != 0;
  g_driveTree.clear();
  g_driveTreeRoots.clear();
  g_driveTreeSelection = -1;
  addNode(-1, "/");
  const char* home = std::getenv("HOME");
  // Only an absolute HOME can be a root, since node paths are built from the root's text.
  if (home != nullptr && home[0] == '/') {
    std::string folder(home);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // A home of "/" would repeat the first root, and the length must leave room for the slash that
    // diskBrowserNodePath adds and the terminator.
    if (folder != "/" && folder.size() + 1 < kConfigTextSize) {
      addNode(-1, folder);
    }
  }
  // Needs both roots in place, and may itself fill the list and set the selection cleared above.
  reopenDirectory();
  showDriveFull(g_driveA.loaded != 0);
}
