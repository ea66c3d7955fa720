// The options page (menu page 2): the machine, sound, display and input settings and the ROM
// list. Every control writes its configuration variable at once; the configuration is stored
// only when the program ends.
//
// The page's logic runs over a plain record of its controls (text, ticked, enabled, shown, list
// items and selection by control id) so that it works the same whatever draws the controls;
// questions and notices go through g_pageMessageBox.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"

// ---------------------------------------------------------------------------------------------
// Control records shared by the menu pages
// ---------------------------------------------------------------------------------------------

struct PageControl {
  std::string text;
  bool bChecked = false;
  bool bEnabled = true;
  bool bVisible = true;
  std::vector<std::string> items;  // drop-down list entries
  int32_t selected = -1;           // drop-down selection, -1 none
};

struct PageControls {
  std::map<int32_t, PageControl> byId;
  PageControl& operator[](int32_t id) { return byId[id]; }
  void clear() { byId.clear(); }
};

// Message boxes of the pages: buttons and icon in flags, the answer is one of the answers below.
constexpr uint32_t kPageBoxOk = 0x0;
constexpr uint32_t kPageBoxYesNo = 0x4;
constexpr uint32_t kPageBoxIconQuestion = 0x20;
constexpr uint32_t kPageBoxIconExclamation = 0x30;
constexpr int32_t kPageAnswerOk = 1;
constexpr int32_t kPageAnswerYes = 6;
constexpr int32_t kPageAnswerNo = 7;
// Shows a message box (the platform's, over the main window; tests replace it).
extern int32_t (*g_pageMessageBox)(const char* text, const char* caption, uint32_t flags);

// ---------------------------------------------------------------------------------------------
// Control ids
// ---------------------------------------------------------------------------------------------

enum OptionsControl : int32_t {
  OptionsRomList = 1042,
  OptionsRomDelete = 1052,
  OptionsRomAdd = 1053,
  OptionsRomSetActive = 1054,
  OptionsYmSound = 1142,
  OptionsDiskSound = 1143,
  OptionsDacSound = 1144,
  OptionsRam512K = 1145,
  OptionsRam1MB = 1146,
  OptionsRam2MB = 1147,
  OptionsRam4MB = 1148,
  OptionsMachineStfm = 1149,
  OptionsMachineSte = 1150,
  OptionsDriveRealTime = 1153,
  OptionsDriveUltraFast = 1154,
  OptionsAdapterList = 1155,
  OptionsRefreshList = 1156,
  OptionsSpeedSt = 1157,
  OptionsSpeedFull = 1158,
  OptionsVblSyncNumber = 1161,
  OptionsVblSyncSpin = 1164,
  OptionsSoundDebug = 1184,
  OptionsJoystick = 1186,
  OptionsProfile = 1187,
  OptionsLowPass = 1188,
  OptionsArrowKeys = 1189,
  OptionsCpuRendering = 1190,
  OptionsGpuTexture = 1191,
  OptionsModeNormal = 1192,
  OptionsModeHalf = 1193,
  OptionsModeInterlace = 1194,
  OptionsModeBlend = 1195,
  OptionsBilinear = 1196,
  OptionsForceVblSync = 1197,
  OptionsAskFullscreen = 1198,
  OptionsFullscreen = 1199,
  OptionsDefaultSnapshot = 1200,
  OptionsConfirmQuit = 1201,
  OptionsSoundMono = 1202,
  OptionsSoundStereo = 1203,
  OptionsDynamicTextureText = 1204,
  OptionsDesktopResolution = 1205,
  OptionsDesktopSizeText = 1206,
  OptionsStickyFocus = 1207,
};

// ---------------------------------------------------------------------------------------------
// The ROM list view: one row per ROM list entry, kept sorted by file name
// ---------------------------------------------------------------------------------------------

struct OptionsRomRow {
  std::string text;  // the file name part of the entry's path
  int32_t id;        // the entry's id
};

constexpr int32_t kOptionsRomColumnCount = 7;
extern const char* const kOptionsRomColumnNames[kOptionsRomColumnCount];
extern const int32_t kOptionsRomColumnWidths[kOptionsRomColumnCount];
extern const char* const kTosCountryNames[17];

extern PageControls g_optionsControls;
extern std::vector<OptionsRomRow> g_optionsRomRows;
extern int32_t g_optionsRomSelection;  // row index, -1 none

// ---------------------------------------------------------------------------------------------
// The page
// ---------------------------------------------------------------------------------------------

// Opening: fills the ROM rows and the video lists and sets every control from its variable.
void optionsPageOpen();
// A control was used (after the control itself has changed: a box ticked, a list selection).
void optionsPageCommand(int32_t id);
// The VBL sync spin control proposes a step (its up arrow proposes -1, as an up-down control
// with the default reversed range does); FrameSkip moves the other way and stays within 1-9.
void optionsPageSpin(int32_t proposedStep);
// Text of column 1-6 of the row of ROM entry id; false when the entry does not exist.
bool optionsRomColumnText(int32_t id, int32_t column, char* text, uint32_t textSize);
// The row text of a ROM path: what follows its last '/' or '\'.
std::string optionsRomFileName(const char* path);
// Adds a file chosen with Add (the file chooser's answer): the list entry, its row and notes.
void optionsAddRom(const char* path);

// The dialog: its template (resource 134) and procedure, which mirror the control records.
extern const DlgTemplate g_optionsPageTemplate;
intptr_t optionsPageProc(DlgWindow* page, uint32_t message, uint64_t wParam, int64_t lParam);
// Copies the control records into the dialog's controls (texts only for textIds).
void pageControlsToDialog(DlgWindow* page, const PageControls& controls, const int32_t* textIds, size_t textIdCount);

void optionsFillVideoCombos();
void optionsUpdateRendererControls();
void optionsNeedRestart();
