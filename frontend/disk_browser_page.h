// The disk browser page (menu page 1): a tree of folders and zip archives, the floppy images of
// the selected folder or archive, the image's information, and drive A with Insert, Eject, the
// write-protect box and the reset buttons.
//
// The tree's roots are "/" and the user's home folder. A node's path is rebuilt from its text and
// its ancestors' texts, each followed by '/'; an archive is a folder whose path ends ".zip/", and
// an image inside it is the archive's path, '/' and the entry name (which may hold the archive's
// own folders). Like the options page, the logic runs over plain control records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/config.h"
#include "frontend/options_page.h"

enum DiskBrowserControl : int32_t {
  DiskBrowserTree = 1005,
  DiskBrowserEject = 1006,
  DiskBrowserInsert = 1007,
  DiskBrowserProtect = 1011,
  DiskBrowserInfoName = 1019,
  DiskBrowserInfoSize = 1020,
  DiskBrowserInfoFormat = 1021,
  DiskBrowserInfoTracks = 1022,
  DiskBrowserInfoSectors = 1023,
  DiskBrowserInfoSides = 1024,
  DiskBrowserInfoCapacity = 1026,
  DiskBrowserInfoCompression = 1027,
  DiskBrowserInfoWriteFlush = 1028,
  DiskBrowserImageList = 1029,
  DiskBrowserPictureFull = 1043,
  DiskBrowserPictureEmpty = 1044,
  DiskBrowserDriveName = 1050,
  DiskBrowserWarmReset = 1169,
  DiskBrowserColdReset = 1170,
  DiskBrowserAutoInsert = 1198,
  DiskBrowserAskReset = 1199,
  DiskBrowserVersion = 1203,
};

// The longest node text the tree gives back, and the longest list item text.
constexpr uint32_t kDriveTreeTextMax = 127;
constexpr uint32_t kImageListTextMax = 255;

struct DriveTreeNode {
  std::string text;
  int32_t parent;                  // -1 for a root
  std::vector<int32_t> children;   // sorted by text
  bool bHasChildren = true;        // shows an expand button
  bool bExpandedOnce = false;
};

extern PageControls g_diskBrowserControls;
extern std::vector<DriveTreeNode> g_driveTree;
extern std::vector<int32_t> g_driveTreeRoots;
extern int32_t g_driveTreeSelection;           // node, -1 none
extern std::vector<std::string> g_imageListItems;  // sorted by text
extern int32_t g_imageListSelection;           // item, -1 none
extern char g_selectedImagePath[kConfigTextSize];

// The dialog: its template (resource 105) and procedure, which mirror the control records.
extern const DlgTemplate g_diskBrowserPageTemplate;
intptr_t diskBrowserPageProc(DlgWindow* page, uint32_t message, uint64_t wParam, int64_t lParam);

// Opening: rebuilds the tree, reopens Directory, shows drive A.
void diskBrowserPageOpen();
// Tree notifications: the first expansion of a node lists its folders and archives; a selection
// stores its path in Directory and lists its images.
void diskBrowserExpandNode(int32_t node);
void diskBrowserSelectNode(int32_t node);
// List notification: the state of item changed; only a newly gained selection acts.
void diskBrowserItemChanged(int32_t item, bool bWasSelected, bool bIsSelected);
// Inserts g_selectedImagePath into drive A (also the Insert button).
void diskBrowserInsertSelected();
void diskBrowserPageCommand(int32_t id);
// Appends the files (not folders) of folder whose names end with extension (no case).
void diskBrowserListFiles(const char* folder, const char* extension);
// The path of a node: its ancestors' texts and its own, each followed by '/'. False when it
// does not fit in capacity characters with the terminator.
bool diskBrowserNodePath(int32_t node, char* path, uint32_t capacity);
