// The page table: for each MenuPage its dialog template and procedure.
#include "frontend/pages.h"

#include "debugger/debug_page.h"
#include "frontend/disk_browser_page.h"
#include "frontend/options_page.h"
#include "frontend/record_page.h"

const MenuPageEntry g_menuPages[kMenuPageCount] = {
    {"debugger", &g_debugPageTemplate, debugPageProc},
    {"disk browser", &g_diskBrowserPageTemplate, diskBrowserPageProc},
    {"options", &g_optionsPageTemplate, optionsPageProc},
    {"record", &g_recordPageTemplate, recordPageProc},
};
