// The dialog layer's file chooser: a modal box that lists one folder (the way up, its folders,
// then its files of the wanted kind), shows that folder's path, and has a name field that takes
// a name in the folder or a typed path, absolute, relative to the folder, or from "~/". Enter
// (or the Open/Save button) on the field opens a folder or chooses a file; with the field empty
// it acts on the entry selected in the list, as a double click on the entry does.
//
// Each kind of file keeps the folder its last choice was made in for the rest of the session,
// so the box opens there again.
#pragma once

#include <string>

#include "platform/dialog/dialog.h"

struct DlgFileChooser {
  const char* kind;        // the kind of file, the key of the folder kept for the session
  const char* filterText;  // the line under the path, "All Files (*.*)"
  const char* extension;   // the files listed end with it (case not counted); null: every file
  // Save: a name that names no file yet may be given (the extension is added when it is
  // missing), an existing file only once the user agreed to replace it. Open: existing files.
  bool bSave;
  // The first opening of the session starts here when the kind has no kept folder; empty: the
  // working folder. A Save box may start in a folder that does not exist yet: it is made when
  // a file is chosen in it.
  std::string startFolder;
  const char* questionCaption;  // caption of the replace question
};

// Runs the box in owner's window; true with the chosen absolute path, false when cancelled.
bool dlgChooseFile(DlgWindow* owner, const DlgFileChooser& chooser, std::string* path);

// The folder the box of this kind opens in next, ending with '/'.
std::string dlgChooserFolder(const DlgFileChooser& chooser);
// Forgets every kept folder (tests).
void dlgChooserForgetFolders();

// The box's controls.
constexpr int32_t kDlgChooserFolderText = 1100;  // the folder's path
constexpr int32_t kDlgChooserList = 1101;
constexpr int32_t kDlgChooserName = 1102;        // the name or path field
constexpr int32_t kDlgChooserOk = 1103;          // "Open" or "Save"
constexpr int32_t kDlgChooserMessage = 1104;     // why a typed path was not taken
constexpr int32_t kDlgChooserCancel = static_cast<int32_t>(kDlgIdCancel);
