// The headless dialog backend (see dialog_headless.h).
#include "platform/dialog/dialog_headless.h"

#include "platform/dialog/dialog_backend.h"

DlgHeadlessState g_dlgHeadless;

namespace {

DlgWindow* innermostModal() {
  const auto& dialogs = dlgAllDialogs();
  for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
    if ((*it)->modal) return *it;
  }
  return nullptr;
}

}  // namespace

void dlgBackendCollectInput() {}

void dlgBackendDraw() { ++g_dlgHeadless.framesDrawn; }

void dlgBackendModalIdle() {
  ++g_dlgHeadless.modalIdles;
  DlgWindow* modal = innermostModal();
  if (modal == nullptr) return;
  if (g_dlgHeadless.onModal) g_dlgHeadless.onModal(modal);
  // Input the hook posted is taken by the loop's next round; without any, nothing will come.
  if (dlgAlive(modal) && !modal->ended && !dlgInputWaiting()) dlgEndDialog(modal, kDlgHeadlessAbandoned);
}
