// The file chooser of the options page's Add button: a modal dialog listing the folders and
// files of one folder ("All Files", *.*); choosing a folder enters it, choosing a file answers
// its path. Only existing files can be chosen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"

struct RomChooser {
  std::string folder;                // ends with '/'
  std::vector<std::string> entries;  // "../" first below the root, then folders ("name/"), then files
};

// Lists folder (a missing or unreadable folder lists nothing but "../").
void romChooserOpen(RomChooser& chooser, const std::string& folder);
// Chooses entry index: a folder is entered and false answered; a file answers true and its path.
bool romChooserChoose(RomChooser& chooser, int32_t index, std::string* path);
// The modal dialog, owned by page, starting in the current folder; false when cancelled.
bool optionsChooseRomFile(DlgWindow* page, std::string* path);
