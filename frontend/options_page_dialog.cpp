// The options page's dialog: its controls and the procedure that hands the dialog's messages to
// the page logic and copies the control records back into the controls.
#include <cstring>

#include "frontend/options_page.h"
#include "frontend/options_page_chooser.h"
#include "frontend/rom_list.h"

namespace {

// The id of captions and group boxes. It equals no OptionsControl value, so many controls can
// share it while the records address the others by id.
constexpr int32_t kLabel = -1;

// One line per control: kind, id, text, style, then left, top, width and height in dialog units.
// The first button of a radio group carries kDlgStyleGroup and its siblings follow directly, so a
// new button belongs next to its group.
constexpr DlgControlTemplate kOptionsControls[] = {
    {DlgGroupBox, kLabel, "Machine", 0, 5, 5, 115, 190},
    {DlgRadioButton, OptionsMachineStfm, "STFM", kDlgStyleGroup, 12, 16, 45, 10},
    {DlgRadioButton, OptionsMachineSte, "STE", 0, 62, 16, 45, 10},
    {DlgRadioButton, OptionsRam512K, "512K", kDlgStyleGroup, 12, 32, 45, 10},
    {DlgRadioButton, OptionsRam1MB, "1MB", 0, 62, 32, 45, 10},
    {DlgRadioButton, OptionsRam2MB, "2MB", 0, 12, 44, 45, 10},
    {DlgRadioButton, OptionsRam4MB, "4MB", kDlgStyleDisabled, 62, 44, 45, 10},
    {DlgStaticText, kLabel, "Drive Speed", 0, 12, 60, 100, 8},
    {DlgRadioButton, OptionsDriveRealTime, "Real Time", kDlgStyleGroup, 12, 70, 50, 10},
    {DlgRadioButton, OptionsDriveUltraFast, "Ultra Fast", 0, 62, 70, 50, 10},
    {DlgStaticText, kLabel, "Emu. Speed", 0, 12, 86, 100, 8},
    {DlgRadioButton, OptionsSpeedSt, "ST 8Mhz", kDlgStyleGroup, 12, 96, 100, 10},
    {DlgRadioButton, OptionsSpeedFull, "PC Full Speed", 0, 12, 108, 100, 10},
    {DlgCheckBox, OptionsDefaultSnapshot, "Run default memory snapshot at startup", 0, 12, 128, 105, 16},
    {DlgCheckBox, OptionsAskFullscreen, "Ask fullscreen-mode at startup", 0, 12, 146, 105, 10},
    {DlgCheckBox, OptionsFullscreen, "Run Kalmo in fullscreen", 0, 12, 158, 105, 10},
    {DlgCheckBox, OptionsConfirmQuit, "Confirm Quit", 0, 12, 170, 105, 10},

    {DlgGroupBox, kLabel, "Enable Sound", 0, 125, 5, 130, 190},
    {DlgCheckBox, OptionsYmSound, "YM2149", 0, 132, 16, 55, 10},
    {DlgCheckBox, OptionsDacSound, "STE DAC", 0, 190, 16, 55, 10},
    {DlgCheckBox, OptionsDiskSound, "Disk Dive", 0, 132, 28, 55, 10},
    {DlgCheckBox, OptionsLowPass, "Low Pass filter", 0, 190, 28, 60, 10},
    {DlgStaticText, kLabel, "Sound Engine", 0, 132, 44, 100, 8},
    {DlgRadioButton, OptionsSoundMono, "Mono", kDlgStyleGroup, 132, 54, 50, 10},
    {DlgRadioButton, OptionsSoundStereo, "Stereo", 0, 190, 54, 50, 10},
    {DlgStaticText, kLabel, "Loose focus:", 0, 132, 70, 45, 8},
    {DlgCheckBox, OptionsStickyFocus, "Keep playing sound", 0, 178, 69, 75, 10},
    {DlgCheckBox, OptionsProfile, "Display profiling infos", 0, 132, 90, 115, 10},
    {DlgCheckBox, OptionsSoundDebug, "Display sound engine output", 0, 132, 102, 115, 10},
    {DlgCheckBox, OptionsJoystick, "Use PC Joystick", 0, 132, 122, 115, 10},
    {DlgCheckBox, OptionsArrowKeys, "Use arrow keys as joystick", 0, 132, 134, 115, 10},

    {DlgGroupBox, kLabel, "Display", 0, 260, 5, 267, 190},
    {DlgStaticText, kLabel, "Hardware Adapter:", 0, 267, 17, 62, 8},
    {DlgDropDownList, OptionsAdapterList, "", 0, 330, 15, 190, 12},
    {DlgRadioButton, OptionsCpuRendering, "CPU Rendering", kDlgStyleGroup, 267, 32, 70, 10},
    {DlgRadioButton, OptionsGpuTexture, "GPU (Texture)", 0, 340, 32, 70, 10},
    {DlgStaticText, OptionsDynamicTextureText, "", 0, 415, 33, 105, 8},
    {DlgRadioButton, OptionsModeNormal, "Normal", kDlgStyleGroup, 267, 46, 60, 10},
    {DlgRadioButton, OptionsModeHalf, "Half (fastest)", 0, 330, 46, 60, 10},
    {DlgRadioButton, OptionsModeInterlace, "Interlace", 0, 393, 46, 60, 10},
    {DlgRadioButton, OptionsModeBlend, "Blend", 0, 456, 46, 60, 10},
    {DlgCheckBox, OptionsBilinear, "Bilinear Filtering", 0, 267, 60, 100, 10},
    {DlgGroupBox, kLabel, "Fullscreen", 0, 264, 78, 259, 110},
    {DlgCheckBox, OptionsForceVblSync, "Force PC Video sync.", 0, 271, 90, 100, 10},
    {DlgStaticText, kLabel, "VBL Sync", 0, 271, 106, 35, 8},
    {DlgEdit, OptionsVblSyncNumber, "", kDlgStyleReadOnly, 310, 104, 20, 12},
    {DlgUpDown, OptionsVblSyncSpin, "", 0, 331, 104, 10, 12},
    {DlgStaticText, kLabel, "Refresh Rate", 0, 271, 124, 45, 8},
    {DlgDropDownList, OptionsRefreshList, "", 0, 320, 122, 70, 12},
    {DlgCheckBox, OptionsDesktopResolution, "Use Desktop resolution ( PC laptop )", 0, 271, 142, 140, 10},
    {DlgStaticText, OptionsDesktopSizeText, "", 0, 415, 143, 100, 8},

    {DlgStaticText, kLabel, "ROM Images :", 0, 5, 200, 100, 8},
    {DlgListView, OptionsRomList, "", 0, 5, 210, 450, 115},
    {DlgPushButton, OptionsRomAdd, "&Add", 0, 465, 210, 60, 14},
    {DlgPushButton, OptionsRomSetActive, "&Set Active", 0, 465, 230, 60, 14},
    {DlgPushButton, OptionsRomDelete, "&Delete", 0, 465, 250, 60, 14},
};

// The controls whose text is taken from the records. A record's text is empty unless the page
// logic sets it, so copying it to the others would blank captions such as "STFM".
constexpr int32_t kOptionsTextIds[] = {OptionsDynamicTextureText, OptionsDesktopSizeText, OptionsVblSyncNumber};

// First and last id of each radio range, both inclusive. This relies on the enum's consecutive
// values: 1147 (2MB) lies within 1145-1148. The last pair spans 1190-1195 and so takes in the two
// rendering buttons as well as the four picture modes.
constexpr int32_t kRadioIds[][2] = {
    {OptionsMachineStfm, OptionsMachineSte},     {OptionsRam512K, OptionsRam4MB},
    {OptionsDriveRealTime, OptionsDriveUltraFast}, {OptionsSpeedSt, OptionsSpeedFull},
    {OptionsSoundMono, OptionsSoundStereo},      {OptionsCpuRendering, OptionsModeBlend},
};

// Rebuilds the list from g_optionsRomRows. A row is added without text and carries its ROM entry
// id as parameter; the cell texts are supplied later, when the list asks for them through
// displayInfo.
void fillRomRows(DlgWindow* page) {
  // Kept in a local because clearing removes the selected row; it is selected again once the rows
  // are back. The value -1 stands for no selection.
  const int32_t selection = g_optionsRomSelection;
  dlgListViewClear(page, OptionsRomList);
  for (const OptionsRomRow& row : g_optionsRomRows) {
    dlgListViewAdd(page, OptionsRomList, nullptr, row.id);
  }
  dlgListViewSelect(page, OptionsRomList, selection);
}

// Copies the whole set of records rather than the one control used, so that whatever else the page
// logic changed becomes visible too.
void pushAll(DlgWindow* page) {
  pageControlsToDialog(page, g_optionsControls, kOptionsTextIds, sizeof(kOptionsTextIds) / sizeof(kOptionsTextIds[0]));
}

// The row's cell: column 0 is the file name, the others the page's column texts.
void displayInfo(DlgListViewDisplayInfo* info) {
  // Without a buffer or room for at least the terminating zero there is nothing to fill in.
  if (info->text == nullptr || info->textMax <= 0) return;
  // The parameter fillRomRows gave the row: a ROM entry id, not a row index.
  const int32_t id = static_cast<int32_t>(info->itemParam);
  if (info->subItem == 0) {
    const char* path = romListGetPath(id);
    // An entry that is no longer in the list gives an empty cell, and a long name is cut to
    // textMax - 1 characters.
    std::snprintf(info->text, static_cast<size_t>(info->textMax), "%s", path != nullptr ? optionsRomFileName(path).c_str() : "");
    return;
  }
  optionsRomColumnText(id, info->subItem, info->text, static_cast<uint32_t>(info->textMax));
}

// Answers the spin control and the list's requests for cell text. With FrameSkip at 3, an up click
// arrives as delta +1, is passed on as -1, and the page's rule raises FrameSkip to 4.
intptr_t notify(DlgWindow* page, const DlgNotifyHeader* header) {
  if (header->id == OptionsVblSyncSpin && header->code == kDlgUpDownDeltaPosition) {
    // The dialog layer's up arrow steps by +1; the page's rule takes the step of a reversed
    // up-down, whose up arrow proposes -1.
    optionsPageSpin(-reinterpret_cast<const DlgUpDownNotify*>(header)->delta);
    pushAll(page);
    return 1;  // the number box shows FrameSkip; the control's own position stays
  }
  if (header->id == OptionsRomList && header->code == kDlgListViewGetDisplayInfo) {
    // The header is the start of a larger record, and the code tested above tells which one, so
    // the cast must stay behind that test. The const is dropped because the answer is written into
    // the record itself.
    displayInfo(const_cast<DlgListViewDisplayInfo*>(reinterpret_cast<const DlgListViewDisplayInfo*>(header)));
  }
  return 0;
}

// Runs one control's action in three steps: dialog state into the records, the page logic on the
// records, then the records back into the dialog.
void command(DlgWindow* page, int32_t id) {
  // The control has already changed: bring its state into the record first.
  PageControl& control = g_optionsControls[id];
  control.bChecked = dlgGetCheck(page, id);
  if (id == OptionsAdapterList || id == OptionsRefreshList) control.selected = dlgListSelection(page, id);
  for (const auto& group : kRadioIds) {
    // A used radio button is recorded as ticked whatever its control reports, so the page logic
    // finds the choice set.
    if (id >= group[0] && id <= group[1]) control.bChecked = true;
  }
  // Read on every command, whichever control was used, because notify does not record a change of
  // the list selection.
  g_optionsRomSelection = dlgListViewSelection(page, OptionsRomList);
  if (g_optionsRomSelection >= 0) {
    // The row's param names the entry; the record's rows are in the same order.
    const int64_t entryId = dlgListViewItemParam(page, OptionsRomList, g_optionsRomSelection);
    // Turns the list's row into the record's row by comparing entry ids. If the selected list row
    // carries id 7, the selection becomes the index of the record row with id 7.
    for (size_t row = 0; row < g_optionsRomRows.size(); ++row) {
      if (g_optionsRomRows[row].id == entryId) g_optionsRomSelection = static_cast<int32_t>(row);
    }
  }
  // Lets the code below notice when a control other than the ROM buttons has added or removed
  // rows.
  const size_t rowsBefore = g_optionsRomRows.size();
  if (id == OptionsRomAdd) {
    std::string path;
    // The box is modal, so the page may be gone when it returns; the chosen path is then dropped.
    if (optionsChooseRomFile(page, &path) && dlgAlive(page)) optionsAddRom(path.c_str());
  } else {
    optionsPageCommand(id);
  }
  // The three ROM buttons rebuild the list even when the row count stays the same; for other
  // controls a changed count is what triggers it.
  if (id == OptionsRomAdd || id == OptionsRomDelete || id == OptionsRomSetActive || rowsBefore != g_optionsRomRows.size()) {
    fillRomRows(page);
  }
  pushAll(page);
}

}  // namespace

// A const object is private to its source file by default; the extern declaration in
// options_page.h is what lets the page table refer to it. The control count follows from the
// array, so a new line there needs no change here.
const DlgTemplate g_optionsPageTemplate = {134, 0, 39, 532, 331, kOptionsControls,
                                           sizeof(kOptionsControls) / sizeof(kOptionsControls[0])};

void pageControlsToDialog(DlgWindow* page, const PageControls& controls, const int32_t* textIds, size_t textIdCount) {
  for (const auto& [id, control] : controls.byId) {
    // The records' operator[] creates an entry for whatever id it is given, so a record may have
    // no control in this dialog.
    if (!dlgControlExists(page, id)) continue;
    dlgEnableControl(page, id, control.bEnabled);
    dlgShowControl(page, id, control.bVisible);
    dlgSetCheck(page, id, control.bChecked);
    for (size_t index = 0; index < textIdCount; ++index) {
      if (textIds[index] == id) dlgSetText(page, id, control.text.c_str());
    }
  }
}

intptr_t optionsPageProc(DlgWindow* page, uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case kDlgMsgInitDialog:
      // Must come first: the columns, drop-down lists, ROM rows and ticks below are filled from
      // what it prepares.
      optionsPageOpen();
      for (int32_t column = 0; column < kOptionsRomColumnCount; ++column) {
        dlgListViewAddColumn(page, OptionsRomList, kOptionsRomColumnNames[column], kOptionsRomColumnWidths[column]);
      }
      // The drop-down lists get their entries and selection here and nowhere else in this dialog;
      // pushAll copies neither.
      for (int32_t id : {OptionsAdapterList, OptionsRefreshList}) {
        const PageControl& list = g_optionsControls[id];
        dlgListClear(page, id);
        for (const std::string& item : list.items) dlgListAdd(page, id, item.c_str());
        dlgListSetSelection(page, id, list.selected);
      }
      // The same 1-9 range that FrameSkip is kept in.
      dlgUpDownSetRange(page, OptionsVblSyncSpin, 1, 9);
      fillRomRows(page);
      pushAll(page);
      return 1;
    // The low 16 bits hold the control id. The upper bits are not looked at, so each command
    // message counts as a use of the control.
    case kDlgMsgCommand: command(page, static_cast<int32_t>(wParam & 0xFFFF)); return 0;
    case kDlgMsgNotify: return notify(page, reinterpret_cast<const DlgNotifyHeader*>(lParam));
    case kDlgMsgCtlColorStatic: dlgAnswerStaticColours(wParam, kDlgTextColour, true); return 0;
    default: return 0;
  }
}
