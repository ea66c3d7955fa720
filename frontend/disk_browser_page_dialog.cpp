// The disk browser's dialog: its controls and the procedure that hands the tree's and list's
// notifications and the buttons to the page logic and copies the results into the controls.
// Dialog tree nodes carry the page's node number as their parameter; list rows are added in the
// page's order, so a row's index is the page's item index.
#include <cstring>

#include "frontend/disk_browser_page.h"
#include "frontend/startup.h"

namespace {

constexpr int32_t kLabel = -1;
constexpr int32_t kTreeIcons[3] = {120, 121, 123};
constexpr int32_t kFolderIcon = 138;
constexpr int32_t kImageIcon = 152;
constexpr int32_t kDriveFullPicture = 116;
constexpr int32_t kDriveEmptyPicture = 139;

// The page's pictures, drawn by the dialog layer: the tree's 16 x 16 folder, image and archive
// icons, the two 32 x 32 header icons and the 200 x 206 drive pictures. They are registered
// before any template is made, as the templates name them.
struct DiskBrowserPictures {
  DiskBrowserPictures() {
    dlgRegisterPicture(kTreeIcons[0], {16, 16, 0x000000, 0x000000, kDlgTextColour, "", -1, DlgShapeFolder});
    dlgRegisterPicture(kTreeIcons[1], {16, 16, 0x000000, 0x000000, kDlgTextColour, "", -1, DlgShapeFloppy});
    dlgRegisterPicture(kTreeIcons[2], {16, 16, 0x000000, 0x000000, kDlgTextColour, "", -1, DlgShapeArchive});
    dlgRegisterPicture(kFolderIcon, {30, 32, 0x000000, 0x000000, kDlgTextColour, "", -1, DlgShapeFolder});
    dlgRegisterPicture(kImageIcon, {30, 32, 0x000000, 0x000000, kDlgTextColour, "", -1, DlgShapeFloppy});
    // 206 pixels high, so that they end above the "Image :" row.
    dlgRegisterPicture(kDriveFullPicture, {200, 206, 0x000000, 0x606080, kDlgTextColour, "Disk in drive A", 8, DlgShapeDriveFull});
    dlgRegisterPicture(kDriveEmptyPicture, {200, 206, 0x000000, 0x606080, kDlgTextColour, "No disk in drive A", 8, DlgShapeDriveEmpty});
  }
};
const DiskBrowserPictures s_diskBrowserPictures;

constexpr DlgControlTemplate kDiskBrowserControls[] = {
    {DlgPictureStatic, kLabel, "138", 0, 5, 5, 20, 20},
    {DlgStaticText, kLabel, "Select the directory containing disk images ( *.st *.msa etc.)", 0, 35, 10, 205, 8},
    {DlgPictureStatic, kLabel, "152", 0, 255, 5, 20, 20},
    {DlgTreeView, DiskBrowserTree, "", kDlgStyleSorted, 5, 25, 240, 265},
    {DlgStaticText, kLabel, "ATARI Floppy image", 0, 280, 10, 66, 8},
    {DlgListView, DiskBrowserImageList, "", 0, 255, 25, 125, 265},
    {DlgCheckBox, DiskBrowserAutoInsert, "Auto-insert image in drive A:", 0, 255, 295, 125, 10},
    {DlgCheckBox, DiskBrowserAskReset, "Ask RESET when inserting disk", 0, 255, 305, 125, 10},
    {DlgStaticText, DiskBrowserVersion, "", 0, 5, 295, 150, 10},
    {DlgPushButton, DiskBrowserInsert, "Insert", 0, 460, 15, 30, 10},
    {DlgPushButton, DiskBrowserEject, "Eject", 0, 490, 15, 30, 10},
    {DlgPictureStatic, DiskBrowserPictureFull, "116", kDlgStyleHidden, 390, 26, 133, 129},
    {DlgPictureStatic, DiskBrowserPictureEmpty, "139", 0, 390, 26, 133, 129},
    {DlgCheckBox, DiskBrowserProtect, "Write protect", 0, 390, 15, 65, 10},
    {DlgStaticText, kLabel, "Image :", 0, 390, 154, 24, 8},
    {DlgStaticText, DiskBrowserDriveName, "", 0, 420, 154, 100, 8},
    {DlgPushButton, DiskBrowserColdReset, "Cold Reset ( Shift F11 )", 0, 390, 165, 130, 10},
    {DlgPushButton, DiskBrowserWarmReset, "Warm Reset ( F11 )", 0, 390, 175, 130, 10},
    {DlgStaticText, kLabel, "Return to menu when running: F12", kDlgStyleCentre, 390, 185, 130, 10},
    {DlgStaticText, kLabel, "Disk Information :", 0, 395, 200, 56, 8},
    {DlgStaticText, kLabel, "Filename :", 0, 413, 215, 33, 8},
    {DlgStaticText, kLabel, "File Size :", 0, 415, 225, 31, 8},
    {DlgStaticText, kLabel, "File Format :", 0, 407, 234, 39, 8},
    {DlgStaticText, kLabel, "Tracks :", 0, 419, 245, 27, 8},
    {DlgStaticText, kLabel, "Sectors :", 0, 417, 255, 29, 8},
    {DlgStaticText, kLabel, "Sides :", 0, 423, 265, 22, 8},
    {DlgStaticText, kLabel, "Capacity :", 0, 413, 274, 32, 8},
    {DlgStaticText, kLabel, "Compression :", 0, 401, 285, 45, 8},
    {DlgStaticText, kLabel, "Write Flush :", 0, 403, 295, 40, 8},
    {DlgStaticText, DiskBrowserInfoName, "", 0, 451, 215, 78, 8},
    {DlgStaticText, DiskBrowserInfoSize, "", 0, 451, 225, 78, 8},
    {DlgStaticText, DiskBrowserInfoFormat, "", 0, 451, 234, 78, 8},
    {DlgStaticText, DiskBrowserInfoTracks, "", 0, 451, 245, 78, 8},
    {DlgStaticText, DiskBrowserInfoSectors, "", 0, 451, 255, 78, 8},
    {DlgStaticText, DiskBrowserInfoSides, "", 0, 451, 265, 78, 8},
    {DlgStaticText, DiskBrowserInfoCapacity, "", 0, 451, 274, 78, 8},
    {DlgStaticText, DiskBrowserInfoCompression, "", 0, 451, 285, 78, 8},
    {DlgStaticText, DiskBrowserInfoWriteFlush, "", 0, 451, 295, 78, 8},
};

constexpr int32_t kDiskBrowserTextIds[] = {
    DiskBrowserVersion,     DiskBrowserDriveName,   DiskBrowserInfoName,     DiskBrowserInfoSize,
    DiskBrowserInfoFormat,  DiskBrowserInfoTracks,  DiskBrowserInfoSectors,  DiskBrowserInfoSides,
    DiskBrowserInfoCapacity, DiskBrowserInfoCompression, DiskBrowserInfoWriteFlush,
};

// While a page call runs, selection changes that the procedure itself makes are not acted on.
bool g_bFilling = false;

void pushAll(DlgWindow* page) {
  pageControlsToDialog(page, g_diskBrowserControls, kDiskBrowserTextIds,
                       sizeof(kDiskBrowserTextIds) / sizeof(kDiskBrowserTextIds[0]));
}

void fillImageList(DlgWindow* page) {
  g_bFilling = true;
  dlgListViewClear(page, DiskBrowserImageList);
  for (size_t item = 0; item < g_imageListItems.size(); ++item) {
    dlgListViewAdd(page, DiskBrowserImageList, g_imageListItems[item].c_str(), static_cast<int64_t>(item));
  }
  g_bFilling = false;
}

// Adds the page's children of node (the dialog's node dialogNode) that the dialog lacks.
void addChildren(DlgWindow* page, int32_t dialogNode, int32_t node) {
  for (int32_t child : g_driveTree[static_cast<size_t>(node)].children) {
    const DriveTreeNode& entry = g_driveTree[static_cast<size_t>(child)];
    dlgTreeAdd(page, DiskBrowserTree, dialogNode, entry.text.c_str(), 0, entry.bHasChildren, child);
  }
}

// The dialog node of a page node, searched from the roots down (the page's tree only grows).
int32_t dialogNodeOf(DlgWindow* page, int32_t node, int32_t dialogParent) {
  const int32_t count = dlgTreeChildCount(page, DiskBrowserTree, dialogParent);
  for (int32_t index = 0; index < count; ++index) {
    const int32_t dialogNode = dlgTreeChild(page, DiskBrowserTree, dialogParent, index);
    if (dlgTreeParam(page, DiskBrowserTree, dialogNode) == node) return dialogNode;
    const int32_t below = dialogNodeOf(page, node, dialogNode);
    if (below >= 0) return below;
  }
  return -1;
}

// Copies the page's tree (after the reopening walk) into the dialog and selects its selection.
void fillTree(DlgWindow* page) {
  g_bFilling = true;
  dlgTreeClear(page, DiskBrowserTree);
  std::vector<std::pair<int32_t, int32_t>> pending;  // page node, dialog node
  for (int32_t root : g_driveTreeRoots) {
    const DriveTreeNode& entry = g_driveTree[static_cast<size_t>(root)];
    pending.emplace_back(root, dlgTreeAdd(page, DiskBrowserTree, -1, entry.text.c_str(), 0, entry.bHasChildren, root));
  }
  while (!pending.empty()) {
    const auto [node, dialogNode] = pending.back();
    pending.pop_back();
    const DriveTreeNode& entry = g_driveTree[static_cast<size_t>(node)];
    if (!entry.bExpandedOnce) continue;
    addChildren(page, dialogNode, node);
    for (int32_t index = 0; index < dlgTreeChildCount(page, DiskBrowserTree, dialogNode); ++index) {
      const int32_t dialogChild = dlgTreeChild(page, DiskBrowserTree, dialogNode, index);
      pending.emplace_back(static_cast<int32_t>(dlgTreeParam(page, DiskBrowserTree, dialogChild)), dialogChild);
    }
    if (!entry.children.empty()) dlgTreeExpand(page, DiskBrowserTree, dialogNode, true);
  }
  if (g_driveTreeSelection >= 0) {
    dlgTreeSelect(page, DiskBrowserTree, dialogNodeOf(page, g_driveTreeSelection, -1));
  }
  g_bFilling = false;
}

intptr_t notify(DlgWindow* page, const DlgNotifyHeader* header) {
  if (g_bFilling) {
    return 0;
  }
  if (header->id == DiskBrowserTree) {
    const auto* tree = reinterpret_cast<const DlgTreeViewNotify*>(header);
    const int32_t node = static_cast<int32_t>(tree->nodeParam);
    if (node < 0 || node >= static_cast<int32_t>(g_driveTree.size())) return 0;
    if (header->code == kDlgTreeViewItemExpanding && tree->action == kDlgTreeExpand &&
        !g_driveTree[static_cast<size_t>(node)].bExpandedOnce) {
      diskBrowserExpandNode(node);
      addChildren(page, tree->node, node);
      // A node that holds nothing loses its expand button: the expansion is refused.
      return g_driveTree[static_cast<size_t>(node)].children.empty() ? 1 : 0;
    }
    if (header->code == kDlgTreeViewSelectionChanged) {
      diskBrowserSelectNode(node);
      fillImageList(page);
      pushAll(page);
    }
    return 0;
  }
  if (header->id == DiskBrowserImageList && header->code == kDlgListViewItemChanged) {
    const auto* change = reinterpret_cast<const DlgListViewChange*>(header);
    diskBrowserItemChanged(change->item, (change->oldState & kDlgItemSelected) != 0,
                           (change->newState & kDlgItemSelected) != 0);
    if (dlgAlive(page)) pushAll(page);
  }
  return 0;
}

}  // namespace

const DlgTemplate g_diskBrowserPageTemplate = {105, 0, 39, 532, 329, kDiskBrowserControls,
                                               sizeof(kDiskBrowserControls) / sizeof(kDiskBrowserControls[0])};

intptr_t diskBrowserPageProc(DlgWindow* page, uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case kDlgMsgInitDialog: {
      dlgListViewAddColumn(page, DiskBrowserImageList, "Filename", 150);
      dlgTreeSetImages(page, DiskBrowserTree, kTreeIcons, 3);
      diskBrowserPageOpen();
      fillTree(page);
      fillImageList(page);
      pushAll(page);
      return 1;
    }
    case kDlgMsgCommand: {
      const int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
      g_diskBrowserControls[id].bChecked = dlgGetCheck(page, id);
      diskBrowserPageCommand(id);
      if (dlgAlive(page)) pushAll(page);
      return 0;
    }
    case kDlgMsgNotify: return notify(page, reinterpret_cast<const DlgNotifyHeader*>(lParam));
    case kDlgMsgCtlColorStatic: {
      auto* colours = reinterpret_cast<DlgStaticColours*>(wParam);
      colours->text = kDlgTextColour;
      colours->background = kDlgBackgroundColour;
      colours->transparent = true;
      return 0;
    }
    default: return 0;
  }
}
