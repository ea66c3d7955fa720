// The page table. The record page is not built yet: it is an empty stand-in page (its title
// only) with a procedure that does nothing but the default handling, so the menu bar can already
// switch to it.
#include "frontend/pages.h"

#include "debugger/debug_page.h"
#include "frontend/disk_browser_page.h"
#include "frontend/options_page.h"

namespace {

intptr_t standInPageProc(DlgWindow*, uint32_t, uint64_t, int64_t) { return 0; }

constexpr DlgControlTemplate kRecordControls[] = {
    {DlgStaticText, 1000, "Record (not built yet)", kDlgStyleCentre, 0, 150, kPageWidth, 12}};

constexpr DlgTemplate kRecordTemplate = {143, 0, kPageTop, kPageWidth, kPageHeight, kRecordControls, 1};

}  // namespace

const MenuPageEntry g_menuPages[kMenuPageCount] = {
    {"debugger", &g_debugPageTemplate, debugPageProc, false},
    {"disk browser", &g_diskBrowserPageTemplate, diskBrowserPageProc, false},
    {"options", &g_optionsPageTemplate, optionsPageProc, false},
    {"record", &kRecordTemplate, standInPageProc, true},
};
