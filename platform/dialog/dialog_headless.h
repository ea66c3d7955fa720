// The headless dialog backend: no host input and no drawing. Tests post input with
// dlgPostInput, answer modal dialogs through onModal and count the frames drawn.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/dialog/dialog.h"

struct DlgHeadlessState {
  // Called with the innermost modal dialog whenever its loop finds no message waiting; it may
  // post input or end the dialog. A loop left waiting after it returns ends with
  // kDlgHeadlessAbandoned, so a test never hangs.
  std::function<void(DlgWindow* modal)> onModal;
  uint32_t framesDrawn = 0;
  uint32_t modalIdles = 0;
};
constexpr intptr_t kDlgHeadlessAbandoned = -2;

extern DlgHeadlessState g_dlgHeadless;
