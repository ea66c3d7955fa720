// The file chooser of the options page's Add button: the dialog layer's Open box over every
// file ("All Files", *.*). It opens where the last ROM image of the session was chosen, at first
// in the folder of the newest ROM list entry whose folder still exists.
#pragma once

#include <string>

#include "platform/dialog/dialog.h"

// The folder the first Add of a session opens in; empty when no listed ROM's folder exists.
std::string optionsRomStartFolder();
// The modal box, owned by page; false when cancelled.
bool optionsChooseRomFile(DlgWindow* page, std::string* path);
