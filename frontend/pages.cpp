// The page table. The debugger page is not built yet: it is an empty stand-in page (its title
// only) with a procedure that does nothing but the default handling, so the menu bar can
// already switch to it.
#include "frontend/pages.h"

#include "frontend/disk_browser_page.h"
#include "frontend/options_page.h"
#include "frontend/record_page.h"

namespace {

intptr_t standInPageProc(DlgWindow*, uint32_t, uint64_t, int64_t) { return 0; }

constexpr DlgControlTemplate kDebuggerControls[] = {
    {DlgStaticText, 1000, "Debugger (not built yet)", kDlgStyleCentre, 0, 150, kPageWidth, 12}};

constexpr DlgTemplate kDebuggerTemplate = {135, 0, kPageTop, kPageWidth, kPageHeight, kDebuggerControls, 1};

}  // namespace

const MenuPageEntry g_menuPages[kMenuPageCount] = {
    {"debugger", &kDebuggerTemplate, standInPageProc, true},
    {"disk browser", &g_diskBrowserPageTemplate, diskBrowserPageProc, false},
    {"options", &g_optionsPageTemplate, optionsPageProc, false},
    {"record", &g_recordPageTemplate, recordPageProc, false},
};
