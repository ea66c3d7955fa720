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

// Without a face, a text is taken at the dialog font's average width (a horizontal dialog unit
// is a quarter of it) and one line at its height.
int32_t dlgBackendTextWidth(const std::string& text) { return static_cast<int32_t>(dlgShownText(text).size()) * 6; }

int32_t dlgBackendLineHeight() { return 13; }

bool dlgBackendCanDraw(PfWindow*) { return false; }

void dlgBackendReleaseRenderer(void*) {}
