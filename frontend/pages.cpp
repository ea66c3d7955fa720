// The page table: for each MenuPage its dialog template and procedure.
#include "frontend/pages.h"

#include "debugger/debug_page.h"
#include "frontend/disk_browser_page.h"
#include "frontend/options_page.h"
#include "frontend/record_page.h"

const MenuPageEntry g_menuPages[kMenuPageCount] = {
    {"debugger", &g_debugPageTemplate, debugPageProc, false},
    {"disk browser", &g_diskBrowserPageTemplate, diskBrowserPageProc, false},
    {"options", &g_optionsPageTemplate, optionsPageProc, false},
    {"record", &g_recordPageTemplate, recordPageProc, false},
};
