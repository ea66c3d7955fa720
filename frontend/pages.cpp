// The page table. The debugger, disk browser, options and record pages are not built yet: each
// is an empty stand-in page (its title only) with a procedure that does nothing but the default
// handling, so the menu bar can already switch between them.
#include "frontend/pages.h"

namespace {

intptr_t standInPageProc(DlgWindow*, uint32_t, uint64_t, int64_t) { return 0; }

constexpr DlgControlTemplate kDebuggerControls[] = {
    {DlgStaticText, 1000, "Debugger (not built yet)", kDlgStyleCentre, 0, 150, kPageWidth, 12}};
constexpr DlgControlTemplate kDiskBrowserControls[] = {
    {DlgStaticText, 1000, "Disk browser (not built yet)", kDlgStyleCentre, 0, 150, kPageWidth, 12}};
constexpr DlgControlTemplate kOptionsControls[] = {
    {DlgStaticText, 1000, "Options (not built yet)", kDlgStyleCentre, 0, 150, kPageWidth, 12}};
constexpr DlgControlTemplate kRecordControls[] = {
    {DlgStaticText, 1000, "Record (not built yet)", kDlgStyleCentre, 0, 150, kPageWidth, 12}};

constexpr DlgTemplate kDebuggerTemplate = {135, 0, kPageTop, kPageWidth, kPageHeight, kDebuggerControls, 1};
constexpr DlgTemplate kDiskBrowserTemplate = {105, 0, kPageTop, kPageWidth, kPageHeight, kDiskBrowserControls, 1};
constexpr DlgTemplate kOptionsTemplate = {134, 0, kPageTop, kPageWidth, kPageHeight, kOptionsControls, 1};
constexpr DlgTemplate kRecordTemplate = {143, 0, kPageTop, kPageWidth, kPageHeight, kRecordControls, 1};

}  // namespace

const MenuPageEntry g_menuPages[kMenuPageCount] = {
    {"debugger", &kDebuggerTemplate, standInPageProc, true},
    {"disk browser", &kDiskBrowserTemplate, standInPageProc, true},
    {"options", &kOptionsTemplate, standInPageProc, true},
    {"record", &kRecordTemplate, standInPageProc, true},
};
