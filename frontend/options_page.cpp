/*
 * Keeps the state of the options page as plain data: one record per control, the sorted ROM rows
 * and the selected row. Opening the page rebuilds all of it from the configuration variables, the
 * adapter data and the ROM list. A command then goes the other way: the control's new tick or
 * selection must already be in its record, the handler copies it to the configuration variable,
 * and some commands also act at once on the memory, the input mapping or the machine. Where one
 * setting governs other controls, the handler refreshes their ticks, text or enabled state too.
 */
#include "frontend/options_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/host_file.h"
#include "frontend/config.h"
#include "frontend/main_window.h"
#include "frontend/rom_list.h"
#include "host/adapters.h"
#include "host/display.h"
#include "host/input.h"
#include "machine/machine.h"
#include "platform/window.h"
#include "sound/sound_mix.h"

namespace {

int32_t pageMessageBoxOverMainWindow(const char* text, const char* caption, uint32_t flags) {
  return pfMessageBox(g_hwndMain, text, caption, flags);
}

constexpr const char* kMessageCaption = "Kalmo Message";
constexpr const char* kRestartText = "You must restart Kalmo to validate that change.";
constexpr const char* kSteWarningText =
    "Kalmo STE mode is far to be perfect. Use STFM mode with TOS 1.0 if you encounter compatibility problem.";
constexpr const char* kDesktopText =
    "The screen will be streched to the desktop resolution only in GPU mode. (not CPU)";
constexpr const char* kTosWarningText =
    "Kalmo prefer TOS 1.00 version. If you encounter problems, please use a TOS 1.00 instead.";
constexpr const char* kActivateNoteText =
    "Don't forget to activate the new ROM by clicking on the Set-Active button";
constexpr const char* kSelectLineText =
    "Please select a line in the ROM-List before clicking on the SET-Active button.";

// Indexed by RomKind, so the order must follow that enum; optionsRomColumnText checks the range
// before it reads here.
const char* const kRomKindNames[3] = {"TOS ROM", "Diagnostic", "Application"};

void setChecked(int32_t id, bool bChecked) { g_optionsControls[id].bChecked = bChecked; }
void setEnabled(int32_t id, bool bEnabled) { g_optionsControls[id].bEnabled = bEnabled; }
bool isChecked(int32_t id) { return g_optionsControls[id].bChecked; }

// Ticks the button of value among the group's buttons first..last, clearing the others.
void checkRadio(int32_t first, int32_t last, int32_t value) {
  // The ids of a group must be consecutive, in the order of the values they stand for. With three
  // buttons and value 1, only the second is ticked; a value outside the group leaves them all
  // clear.
  for (int32_t id = first; id <= last; ++id) {
    setChecked(id, id - first == value);
  }
}

// The number is blank while the sync is off, but FrameSkip keeps its value, so it shows again when
// the box is ticked.
void showFrameSkip() {
  if (ForceVBLSync != 0) {
    g_optionsControls[OptionsVblSyncNumber].text = std::to_string(FrameSkip);
  } else {
    g_optionsControls[OptionsVblSyncNumber].text.clear();
  }
}

// Rows sort ascending by their text without regard to case, as a sorted list view orders them.
void insertRomRow(int32_t id) {
  const char* path = romListGetPath(id);
  if (path == nullptr) {
    return;
  }
  OptionsRomRow row{optionsRomFileName(path), id};
  // upper_bound puts a row behind those with an equal name, so equal names keep the order in which
  // they were inserted. With "a.img" and "C.img" present, "B.img" goes between them.
  auto at = std::upper_bound(g_optionsRomRows.begin(), g_optionsRomRows.end(), row,
                             [](const OptionsRomRow& a, const OptionsRomRow& b) {
                               return strcasecmp(a.text.c_str(), b.text.c_str()) < 0;
                             });
  g_optionsRomRows.insert(at, row);
}

void restartNotice() { optionsNeedRestart(); }

void setMachineControls() {
  checkRadio(OptionsMachineStfm, OptionsMachineSte, g_machineType != 0 ? 1 : 0);
  setEnabled(OptionsDacSound, g_machineType == 1);
  // An out-of-range RAMSize only has its tick moved to the nearest button here; the variable
  // itself is not corrected.
  checkRadio(OptionsRam512K, OptionsRam4MB, std::clamp<int32_t>(RAMSize, 0, 3));
  // The button cannot be picked, yet it still shows the tick when RAMSize is already 3.
  setEnabled(OptionsRam4MB, false);
  checkRadio(OptionsDriveRealTime, OptionsDriveUltraFast, FastDisk != 0 ? 1 : 0);
}

void setSoundAndInputControls() {
  setChecked(OptionsYmSound, YMSound != 0);
  setChecked(OptionsDacSound, bDACSound != 0);
  setChecked(OptionsDiskSound, DiskSound != 0);
  setChecked(OptionsLowPass, bLowPass != 0);
  checkRadio(OptionsSoundMono, OptionsSoundStereo, bSoundStereo != 0 ? 1 : 0);
  setChecked(OptionsStickyFocus, bSoundStickyFocus != 0);
  setChecked(OptionsProfile, bProfile != 0);
  setChecked(OptionsSoundDebug, bSoundDebug != 0);
  setChecked(OptionsJoystick, bUseJoystick != 0);
  setEnabled(OptionsJoystick, g_bJoystickPresent != 0);
  setChecked(OptionsArrowKeys, bArrowForJoystick != 0);
  setChecked(OptionsDefaultSnapshot, bDefautMemRun != 0);
  setChecked(OptionsAskFullscreen, bAskFullscreen != 0);
  setChecked(OptionsFullscreen, bFullscreen != 0);
  setChecked(OptionsConfirmQuit, bConfirmQuit != 0);
}

// Shows the display settings together with what the current adapter offers. With no adapter the
// desktop size stays empty and the texture line reads as unsupported.
void setDisplayControls() {
  const AdapterInfo* adapter = g_currentAdapter;
  g_optionsControls[OptionsDynamicTextureText].text =
      adapter != nullptr && adapter->bDynamicTextures != 0 ? "(Dynamic-Texture supported)" : "(No Dynamic-Texture)";
  char size[64] = "";
  if (adapter != nullptr) {
    std::snprintf(size, sizeof(size), "( %d*%d )", static_cast<int>(adapter->desktopWidth),
                  static_cast<int>(adapter->desktopHeight));
  }
  g_optionsControls[OptionsDesktopSizeText].text = size;
  setChecked(OptionsForceVblSync, ForceVBLSync != 0);
  setChecked(OptionsDesktopResolution, bForceDesktop != 0);
  showFrameSkip();
  const bool bFull = bFullscreen != 0;
  setEnabled(OptionsForceVblSync, bFull);
  setEnabled(OptionsRefreshList, bFull);
  setEnabled(OptionsDesktopResolution, bFull);
  // The frame-skip number and its spin control need both conditions: full screen, and the sync
  // switched on.
  setEnabled(OptionsVblSyncNumber, bFull && ForceVBLSync != 0);
  setEnabled(OptionsVblSyncSpin, bFull && ForceVBLSync != 0);
  setEnabled(OptionsSpeedSt, !bFull);
  setEnabled(OptionsSpeedFull, !bFull);
  // In full screen the speed buttons are disabled and the ST speed is ticked whatever FullSpeed
  // holds. FullSpeed is not changed, so the choice comes back in a window.
  checkRadio(OptionsSpeedSt, OptionsSpeedFull, !bFull && FullSpeed != 0 ? 1 : 0);
}

// Loads the selected ROM, as a TOS image or into the cartridge area, then resets the machine and
// marks the entry in the ROM list. With no valid selection, or with a missing file, it returns
// before the machine is touched.
void commandRomSetActive() {
  if (g_optionsRomSelection < 0 || g_optionsRomSelection >= static_cast<int32_t>(g_optionsRomRows.size())) {
    g_pageMessageBox(kSelectLineText, "Note", kPageBoxOk | kPageBoxIconExclamation);
    return;
  }
  const int32_t id = g_optionsRomRows[static_cast<size_t>(g_optionsRomSelection)].id;
  const char* path = romListGetPath(id);
  if (path == nullptr) {
    return;
  }
  if (romListIsMissing(id)) {
    const std::string text = std::string(path) + " is missing: it cannot be made active until the file is back.";
    g_pageMessageBox(text.c_str(), "Note", kPageBoxOk | kPageBoxIconExclamation);
    return;
  }
  if (romListGetKind(id) == RomKindTos) {
    tosLoadImage(path);
    if (g_bTosLoaded == 0) {
      // The loader's own message comes first; when it left none, the text is built from a check of
      // the file itself.
      const std::string text = g_tosLoadError[0] != '\0' ? std::string(g_tosLoadError)
                                                     : hostFileStatusText(path, hostFileCheckRegular(path)) + ".";
      g_pageMessageBox(text.c_str(), "TOS Error", kPageBoxOk | kPageBoxIconExclamation);
    }
  } else {
    HostFileStatus status = HostFileOk;
    // The area size is passed as the limit for the load, and the same limit goes into the error
    // text. A size of zero counts as a failure just like a negative one.
    const int32_t size = loadSwappedFile(path, g_cartridgeBase, kCartridgeAreaSize, &status);
    if (size <= 0) {
      const std::string text = loadSwappedFileError(size, status, "The cartridge image", path, kCartridgeAreaSize, "cartridge area") + ".";
      g_pageMessageBox(text.c_str(), "Cartridge Error", kPageBoxOk | kPageBoxIconExclamation);
    }
  }
  // The reset has to follow the load, because the machine must start with the image that was just
  // put in place.
  machineReset(true);
  romListSelect(id);
}

void commandRomDelete() {
  if (g_optionsRomSelection < 0 || g_optionsRomSelection >= static_cast<int32_t>(g_optionsRomRows.size())) {
    return;
  }
  const auto row = g_optionsRomRows.begin() + g_optionsRomSelection;
  // The id is read through the row, so the list entry must go before erase makes the iterator
  // invalid.
  romListRemove(row->id);
  g_optionsRomRows.erase(row);
  // The old index would now name the following row, or lie past the end, so a second delete
  // without a new selection does nothing.
  g_optionsRomSelection = -1;
}

void commandListSelection(int32_t id) {
  const int32_t index = g_optionsControls[id].selected;
  if (id == OptionsAdapterList) {
    // An empty selection (-1) is ignored, and picking the current adapter again brings up no
    // restart notice.
    if (index >= 0 && index != VideoAdapter) {
      VideoAdapter = index;
      restartNotice();
    }
    return;
  }
  // The list holds texts such as "60 Hz", so the rate is looked up again by its index in the
  // adapter data and compared as a number.
  const uint32_t rate = d3dRefreshRateAt(g_currentAdapter, index);
  if (static_cast<int32_t>(rate) != VideoRefresh) {
    VideoRefresh = static_cast<int32_t>(rate);
    restartNotice();
  }
}

// Check boxes that only store their state.
bool commandPlainBox(int32_t id) {
  const int32_t ticked = isChecked(id) ? 1 : 0;
  switch (id) {
    case OptionsYmSound: YMSound = ticked; return true;
    case OptionsDacSound: bDACSound = ticked; return true;
    case OptionsDiskSound: DiskSound = ticked; return true;
    case OptionsLowPass: bLowPass = ticked; return true;
    case OptionsProfile: bProfile = ticked; return true;
    case OptionsSoundDebug: bSoundDebug = ticked; return true;
    case OptionsJoystick: bUseJoystick = ticked; return true;
    case OptionsDefaultSnapshot: bDefautMemRun = ticked; return true;
    case OptionsAskFullscreen: bAskFullscreen = static_cast<uint8_t>(ticked); return true;
    case OptionsConfirmQuit: bConfirmQuit = ticked; return true;
    case OptionsBilinear: bUseTextureFiltering = static_cast<uint8_t>(ticked); return true;
    default: return false;
  }
}

// Radio buttons and the boxes with a side effect.
void commandOther(int32_t id) {
  switch (id) {
    case OptionsMachineSte:
      // The box only informs: its answer is not used, and the switch to STE follows in any case.
      g_pageMessageBox(kSteWarningText, "Warning !", kPageBoxOk | kPageBoxIconExclamation);
      g_machineType = 1;
      setEnabled(OptionsDacSound, true);
      checkRadio(OptionsMachineStfm, OptionsMachineSte, 1);
      break;
    case OptionsMachineStfm:
      g_machineType = 0;
      setEnabled(OptionsDacSound, false);
      checkRadio(OptionsMachineStfm, OptionsMachineSte, 0);
      break;
    case OptionsRam512K:
    case OptionsRam1MB:
    case OptionsRam2MB:
    case OptionsRam4MB:
      // The distance from the first button is the size index, so these four ids must stay
      // consecutive: the third button gives 2. The same index goes to the memory set-up.
      RAMSize = id - OptionsRam512K;
      memorySetRamSize(static_cast<uint32_t>(RAMSize));
      checkRadio(OptionsRam512K, OptionsRam4MB, RAMSize);
      break;
    case OptionsDriveRealTime:
    case OptionsDriveUltraFast: FastDisk = id - OptionsDriveRealTime; break;
    case OptionsSpeedSt:
    case OptionsSpeedFull: FullSpeed = id == OptionsSpeedFull ? 1 : 0; break;
    case OptionsSoundMono:
    case OptionsSoundStereo: bSoundStereo = id - OptionsSoundMono; break;
    case OptionsStickyFocus:
      bSoundStickyFocus = isChecked(id) ? 1 : 0;
      restartNotice();
      break;
    case OptionsArrowKeys:
      bArrowForJoystick = isChecked(id) ? 1 : 0;
      inputMapArrowKeys();
      break;
    case OptionsFullscreen:
      bFullscreen = isChecked(id) ? 1 : 0;
      restartNotice();
      break;
    case OptionsModeNormal:
    case OptionsModeHalf:
    case OptionsModeInterlace:
    case OptionsModeBlend:
      // The mode is the button's distance from the first one, 0 to 3, and the refresh below ticks
      // the buttons from the same number.
      g_softwareMode = id - OptionsModeNormal;
      optionsUpdateRendererControls();
      break;
    case OptionsGpuTexture:
      // Without ready textures bUseTexture keeps its value, and the refresh below sets the ticks
      // from it. A click that cannot be honoured while the CPU draws therefore jumps back to the
      // CPU button.
      if (g_bTexturesReady) {
        bUseTexture = 1;
      }
      optionsUpdateRendererControls();
      break;
    case OptionsCpuRendering:
      bUseTexture = 0;
      optionsUpdateRendererControls();
      break;
    case OptionsDesktopResolution:
      bForceDesktop = isChecked(id) ? 1 : 0;
      // The explanation appears only when the box is ticked; the restart notice follows either
      // change.
      if (bForceDesktop != 0) {
        g_pageMessageBox(kDesktopText, kMessageCaption, kPageBoxOk);
      }
      restartNotice();
      break;
    case OptionsForceVblSync:
      ForceVBLSync = isChecked(id) ? 1 : 0;
      setEnabled(OptionsVblSyncSpin, ForceVBLSync != 0);
      setEnabled(OptionsVblSyncNumber, ForceVBLSync != 0);
      showFrameSkip();
      break;
    case OptionsAdapterList:
    case OptionsRefreshList: commandListSelection(id); break;
    case OptionsRomSetActive: commandRomSetActive(); break;
    case OptionsRomDelete: commandRomDelete(); break;
    default: break;
  }
}

}  // namespace

// The handlers here show their messages through this pointer, so another function can be put in
// its place. The default opens the box over the main window.
int32_t (*g_pageMessageBox)(const char* text, const char* caption, uint32_t flags) = pageMessageBoxOverMainWindow;

const char* const kOptionsRomColumnNames[kOptionsRomColumnCount] = {"Filename", "Type", "Base", "Ver",
                                                                    "Date",     "Country", "Active"};
// Pairs by index with the column names above.
const int32_t kOptionsRomColumnWidths[kOptionsRomColumnCount] = {100, 80, 60, 40, 70, 100, 60};
// Indexed by the country code, which is the header word without its lowest bit.
const char* const kTosCountryNames[17] = {
    "USA",    "Germany", "France",  "United Kingdom", "Spain",        "Italy",   "Sweden",
    "Switzerland - French)",        "Switzerland - German)",          "Turkey",  "Finland",
    "Norway", "Denmark", "Saudi Arabia",              "Holland",      "Czechoslovakia", "Hungary"};

PageControls g_optionsControls;
std::vector<OptionsRomRow> g_optionsRomRows;
int32_t g_optionsRomSelection = -1;

// Both separators count, so "C:\roms\tos100.img" and "roms/tos100.img" both give "tos100.img". A
// path that ends in a separator gives an empty name, and a null path is not allowed.
std::string optionsRomFileName(const char* path) {
  const char* name = path;
  for (const char* at = path; *at != '\0'; ++at) {
    if (*at == '/' || *at == '\\') {
      name = at + 1;
    }
  }
  return name;
}

// Only tells the user; callers have already stored the new setting.
void optionsNeedRestart() { g_pageMessageBox(kRestartText, kMessageCaption, kPageBoxOk); }

// Fills the adapter and refresh-rate lists. It can also change a setting: in full screen,
// VideoRefresh is replaced by the rate that ends up selected.
void optionsFillVideoCombos() {
  PageControl& adapters = g_optionsControls[OptionsAdapterList];
  adapters.items.clear();
  for (int32_t index = 0; index < std::clamp<int32_t>(g_adapterCount, 0, kMaxAdapters); ++index) {
    adapters.items.emplace_back(g_adapters[index].identifier.description);
  }
  // A stored adapter number that no longer fits the list shows as no selection; VideoAdapter
  // itself is left alone.
  adapters.selected = VideoAdapter >= 0 && VideoAdapter < static_cast<int32_t>(adapters.items.size()) ? VideoAdapter : -1;

  PageControl& rates = g_optionsControls[OptionsRefreshList];
  rates.items.clear();
  rates.selected = -1;
  const AdapterInfo* adapter = g_currentAdapter;
  if (adapter == nullptr) {
    return;
  }
  const int32_t count = std::clamp<int32_t>(adapter->rateCount, 0, 32);
  for (int32_t index = 0; index < count; ++index) {
    rates.items.push_back(std::to_string(adapter->rates[index]) + " Hz");
    if (static_cast<int32_t>(adapter->rates[index]) == VideoRefresh) {
      rates.selected = index;
    }
  }
  // A stored rate that the adapter lacks falls back to the first one. With rates 60 and 75 and
  // VideoRefresh 72, entry 0 is selected, and in full screen VideoRefresh becomes 60.
  if (rates.selected < 0 && count > 0) {
    rates.selected = 0;
  }
  if (bFullscreen != 0 && rates.selected >= 0) {
    VideoRefresh = static_cast<int32_t>(adapter->rates[rates.selected]);
  }
}

// Sets the ticks and enabled states from bUseTexture and g_softwareMode, so it must run after
// either of them changes. The four drawing modes belong to CPU rendering and the bilinear filter
// to textures, so one side is disabled whenever the other is in use.
void optionsUpdateRendererControls() {
  checkRadio(OptionsCpuRendering, OptionsGpuTexture, bUseTexture != 0 ? 1 : 0);
  setChecked(OptionsBilinear, bUseTextureFiltering != 0);
  checkRadio(OptionsModeNormal, OptionsModeBlend, g_softwareMode);
  const AdapterInfo* adapter = g_currentAdapter;
  setEnabled(OptionsCpuRendering, adapter != nullptr && adapter->b16BitMode != 0);
  setEnabled(OptionsGpuTexture, adapter != nullptr && adapter->bTextureCapable != 0);
  for (int32_t id = OptionsModeNormal; id <= OptionsModeBlend; ++id) {
    setEnabled(id, bUseTexture == 0);
  }
  setEnabled(OptionsBilinear, bUseTexture != 0);
}

// Starts from empty records, so nothing of an earlier visit remains, not even the selected row.
// Reading the ROM list from its end makes entries with equal file names appear in reverse list
// order.
void optionsPageOpen() {
  g_optionsControls.clear();
  g_optionsRomRows.clear();
  g_optionsRomSelection = -1;
  optionsFillVideoCombos();
  for (int32_t index = romListCount() - 1; index >= 0; --index) {
    insertRomRow(romListIdAt(index));
  }
  setMachineControls();
  setSoundAndInputControls();
  setDisplayControls();
  optionsUpdateRendererControls();
}

void optionsPageCommand(int32_t id) {
  if (!commandPlainBox(id)) {
    commandOther(id);
  }
}

void optionsPageSpin(int32_t proposedStep) {
  // The step is subtracted, so a negative step raises the number. Limiting the step first keeps
  // the subtraction within range for extreme values. With FrameSkip 1 a step of 1 gives 0, which
  // is raised back to 1.
  FrameSkip = std::clamp<int32_t>(FrameSkip - std::clamp<int32_t>(proposedStep, -kFrameSkipMax, kFrameSkipMax), 1,
                                  kFrameSkipMax);
  showFrameSkip();
}

// Writes the text of columns 1 to 6 for one ROM. It returns false for an unknown header, an empty
// buffer or another column; column 0 is such a case, as the row itself holds the file name. True
// with an empty text means the column has nothing to show for this ROM.
bool optionsRomColumnText(int32_t id, int32_t column, char* text, uint32_t textSize) {
  const uint8_t* header = romListGetHeader(id);
  if (header == nullptr || textSize == 0) {
    return false;
  }
  const RomKind kind = romListGetKind(id);
  const bool bTos = kind == RomKindTos;
  text[0] = '\0';
  switch (column) {
    case 1:
      if (romListIsMissing(id)) {
        std::snprintf(text, textSize, "Missing");
        break;
      }
      std::snprintf(text, textSize, "%s", kind >= RomKindTos && kind <= RomKindApplicationCartridge ? kRomKindNames[kind] : "");
      break;
    case 2:
      if (bTos) {
        // The address is stored high byte first: the bytes 00 FC 00 00 give "$FC0000".
        const uint32_t base = (uint32_t{header[8]} << 24) | (uint32_t{header[9]} << 16) | (uint32_t{header[10]} << 8) | header[11];
        std::snprintf(text, textSize, "$%X", base);
      } else if (!romListIsMissing(id)) {
        // Cartridge images carry no base of their own here; they all show the fixed address of the
        // ST's cartridge area.
        std::snprintf(text, textSize, "$FA0000");
      }
      break;
    case 3:
      if (bTos) std::snprintf(text, textSize, "%X.%X", header[2], header[3]);
      break;
    case 4:
      // The date is packed decimal, two digits to a byte, so printing in hex gives the decimal
      // digits. Month comes before day in the header and they are swapped here: 04 22 19 87 shows
      // as "22/4/1987".
      if (bTos) std::snprintf(text, textSize, "%X/%X/%X%X", header[25], header[24], header[26], header[27]);
      break;
    case 5:
      if (bTos) {
        // The header word is the file's own: only codes the table names get a name.
        const uint32_t word = (uint32_t{header[28]} << 8) | header[29];
        // The lowest bit is the video standard and the rest is the country: word 3 gives code 1
        // and a set bit, shown as "Germany (PAL)".
        const uint32_t code = word >> 1;
        std::snprintf(text, textSize, "%s (%s)", code < 17 ? kTosCountryNames[code] : "Unknown",
                      (word & 1) != 0 ? "PAL" : "NTSC");
      }
      break;
    case 6: std::snprintf(text, textSize, "%s", romListIsActive(id) != 0 ? "Yes" : ""); break;
    default: return false;
  }
  return true;
}

// Adds a file to the ROM list and to the shown rows, but does not load it; the closing note points
// the user to the button that does. An empty path is ignored without a message.
void optionsAddRom(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    return;
  }
  RomAddStatus status = RomAddAdded;
  std::string reason;
  const int32_t id = romListAddChecked(path, &status, &reason);
  if (id == -1) {
    g_pageMessageBox(reason.c_str(), "ROM Error", kPageBoxOk | kPageBoxIconExclamation);
    return;
  }
  insertRomRow(id);
  const uint8_t* header = romListGetHeader(id);
  // Bytes 2 and 3 are the version shown in the "Ver" column. Anything but 1 and 0, or no header at
  // all, brings the warning, and the entry stays in the list regardless.
  if (header == nullptr || header[2] != 1 || header[3] != 0) {
    g_pageMessageBox(kTosWarningText, "TOS Warning !", kPageBoxOk | kPageBoxIconExclamation);
  }
  g_pageMessageBox(kActivateNoteText, "Note", kPageBoxOk | kPageBoxIconExclamation);
}
