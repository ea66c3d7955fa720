// Program start-up, in its fixed order, and shut-down.
#include "frontend/startup.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu/cpu.h"
#include "floppy/disk.h"
#include "platform/host_file.h"
#include "frontend/config.h"
#include "frontend/emu_state.h"
#include "frontend/main_window.h"
#include "frontend/osd.h"
#include "frontend/rom_list.h"
#include "host/host.h"
#include "keyboard/hd6301.h"
#include "machine/machine.h"
#include "platform/window.h"
#include "snapshot/data_folder.h"
#include "snapshot/snapshot.h"
#include "sound/dma_sound.h"
#include "sound/ym_page.h"
#include "video/shifter.h"

uint8_t g_bDebugMode = 0;
uint8_t g_bAutorun = 0;
char g_autorunConfigPath[kAutorunPathSize] = {};

void* (*g_startupAllocate)(size_t bytes) = std::malloc;
bool (*g_startupKeyboardInit)() = ikbdInit;

namespace {

constexpr uint32_t kErrorBox = kPfMessageOk | kPfMessageIconExclamation;

enum class CommandLine { Ok, AutorunNameTooLong, Help };

CommandLine readCommandLine(int argc, char** argv) {
  CommandLine result = CommandLine::Ok;
  for (int i = 1; i < argc; i += 1) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return CommandLine::Help;
  }
  for (int i = 1; i < argc; i += 1) {
    if (strcasecmp(argv[i], "-autorun") == 0) {
      g_bAutorun = 1;
      // The next word is the file name, whatever it is; it is still compared as a switch.
      const char* name = i + 1 < argc ? argv[i + 1] : "";
      if (std::strlen(name) + 3 > kAutorunPathSize) {
        result = CommandLine::AutorunNameTooLong;
        g_autorunConfigPath[0] = 0;
      } else {
        result = CommandLine::Ok;
        // A relative name is looked for in the working folder; an absolute one is taken as it is.
        std::snprintf(g_autorunConfigPath, sizeof g_autorunConfigPath, name[0] == '/' ? "%s" : "./%s", name);
      }
    } else if (strcasecmp(argv[i], "-debug") == 0) {
      g_bDebugMode = 1;
    }
  }
  return result;
}

// Only a regular file holds a configuration (a folder or a FIFO is refused without blocking).
bool autorunFileReadable() {
  std::FILE* file = hostFileOpenRead(g_autorunConfigPath, nullptr);
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

void reportWriteBackInWindow(const char* text, bool failed) {
  pfMessageBox(g_hwndMain, text, failed ? "Disk Write Error" : "Kalmo Message",
               kPfMessageOk | (failed ? kPfMessageIconExclamation : 0u));
}

void askFullscreen() {
  const int32_t answer = pfMessageBox(nullptr, "Do you want to run Kalmo in fullscreen ?", kVersionText,
                                      kPfMessageYesNo | kPfMessageIconQuestion);
  bFullscreen = answer != kPfAnswerNo ? 1 : 0;
}

void insertDriveA() {
  if (diskInsert(g_driveA, DriveA)) return;
  // An image that is simply not there falls back quietly; one that is refused says why.
  if (DriveA[0] != '\0' && hostFileCheckRegular(DriveA) != HostFileNotFound) {
    pfMessageBox(nullptr, diskLastError(), "Disk Error", kErrorBox);
  }
  // A DriveA too long to use stays in the configuration as the user wrote it.
  if (configKeyRefused("DriveA")) {
    diskInsert(g_driveA, kDefaultDiskName);
    return;
  }
  std::snprintf(DriveA, kConfigTextSize, "%s", kDefaultDiskName);
  diskInsert(g_driveA, DriveA);
}

void loadTos() {
  const int32_t id = romListFirstActive(false);
  const char* path = id >= 0 ? romListGetPath(id) : kDefaultTosName;
  tosLoadImage(path != nullptr ? path : kDefaultTosName);
  if (g_bTosLoaded == 0 && g_tosLoadError[0] != 0) pfMessageBox(nullptr, g_tosLoadError, "TOS Error", kErrorBox);
}

void loadCartridge() {
  // Bytes past the end of a shorter cartridge read as 0xFF, as with no cartridge at all.
  std::memset(g_cartridgeBase, 0xFF, kCartridgeAreaSize);
  const int32_t id = romListFirstActive(true);
  const char* path = id >= 0 ? romListGetPath(id) : nullptr;
  if (path == nullptr) return;
  HostFileStatus status = HostFileOk;
  const int32_t size = loadSwappedFile(path, g_cartridgeBase, kCartridgeAreaSize, &status);
  // A cartridge that is simply not there (an unmounted stick) is no error worth a message.
  if (size < 0 && !(size == kLoadCannotOpen && status == HostFileNotFound)) {
    const std::string text = loadSwappedFileError(size, status, "The cartridge image", path, kCartridgeAreaSize, "cartridge area") + ".";
    pfMessageBox(nullptr, text.c_str(), "Cartridge Error", kErrorBox);
  }
}

void restartFrameLogs() {
  g_videoCounter = g_videoBase;
  videoRestartEventLog();
  ymQueueRestart();
}

void chooseFirstState() {
  if (g_bAutorun != 0) {
    emuSetState(EmuStateRunning);
    return;
  }
  // Running without a TOS image is refused by emuSetState with its message.
  const std::string path = configDataPath(kDefaultSnapshotPath, false);
  if (snapshotFile(path.c_str(), true)) {
    if (g_snapshotNote[0] != 0) pfMessageBox(g_hwndMain, g_snapshotNote, "Kalmo Message", kPfMessageOk);
    g_lastPage = MenuPageRecord;
    emuSetState(bDefautMemRun != 0 ? EmuStateRunning : EmuStateMenu);
    return;
  }
  // No default snapshot is the usual first start; one that is there and refused says why.
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    char text[600];
    std::snprintf(text, sizeof text, "The default snapshot %.200s was not loaded: %s.", path.c_str(), g_snapshotError);
    pfMessageBox(g_hwndMain, text, "Kalmo Message", kPfMessageOk);
  }
  emuSetState(EmuStateMenu);
}

}  // namespace

void emuShutdown() {
  if (g_emuState != EmuStateNone) {
    if (g_emuState == EmuStateRunning || g_emuState == EmuStateDebugRun) {
      soundStop();
      inputUnacquire();
    }
    g_emuState = EmuStateNone;
    g_lastEnteredState = EmuStateNone;
  }
  // Releasing the sound output finishes a music recording.
  if (g_musicRecorder != nullptr) {
    musicStop(g_musicRecorder);
    musicDestroy(g_musicRecorder);
  }
  soundShutdown();
  inputShutdown();
  d3dShutdown();
  destroyMenuWindows();
  destroyMainWindow();
  std::free(g_emuMemory);
  g_emuMemory = nullptr;
}

int32_t WinMain(int argc, char** argv) {
  const CommandLine commandLine = readCommandLine(argc, argv);
  if (commandLine == CommandLine::Help) {
    std::fputs(kUsageText, stdout);
    return 0;
  }
  // From here a termination signal ends the program through the shut-down below.
  pfCatchQuitSignals();
  if (commandLine == CommandLine::AutorunNameTooLong) {
    pfMessageBox(nullptr, "The autorun file name is too long.", "Autorun path error", kErrorBox);
    return 0;
  }
  if (g_bAutorun != 0 && !autorunFileReadable()) {
    pfMessageBox(nullptr, "Unable to find specified autorun file !", "Autorun path error", kErrorBox);
    return 0;
  }
  hostFileIgnoreSizeLimitSignal();
  configLoad();
  dataFolderSet(configDataFolder().c_str());
  if (bAskFullscreen != 0) askFullscreen();
  g_emuMemory = static_cast<uint8_t*>(g_startupAllocate(kEmuMemorySize));
  if (g_emuMemory == nullptr) {
    pfMessageBox(nullptr, "Insufficient RAM to run Kalmo!", "Memory Error...", kErrorBox);
    return 0;
  }
  memoryInitRegionLists();
  cpuBuildOpcodeTable();
  // The folders shot, sound and MemoryShot are made when something is first written to them
  // (configDataPath).
  memorySetRamSize(static_cast<uint32_t>(RAMSize));
  machineRegisterSnapshotChunks();
  if (!g_startupKeyboardInit()) {
    pfMessageBox(nullptr, "Unable to init low level keyboard emulation", "Keyboard error", kErrorBox);
    std::free(g_emuMemory);
    g_emuMemory = nullptr;
    return 0;
  }
  void (*previousReport)(const char*, bool) = g_diskWriteBackReport;
  g_diskWriteBackReport = reportWriteBackInWindow;
  insertDriveA();
  loadTos();
  loadCartridge();
  createMainWindow();
  if (g_hwndMain == nullptr) {
    // No window, so no box could be seen: the reason goes to standard error.
    std::fprintf(stderr, "kalmo: cannot open the display: %s\n", pfWindowError());
    g_diskWriteBackReport = previousReport;
    emuShutdown();
    return -1;
  }
  if (!d3dInit(g_hwndMain) || !inputInit(g_hwndMain) || !soundInit(g_hwndMain)) {
    g_diskWriteBackReport = previousReport;
    emuShutdown();
    return -1;
  }
  restartFrameLogs();
  dmaSoundReset();
  machineReset(true);
  measureTscTicksPerMs();
  chooseFirstState();
  osdShow("", -1, 0);
  osdShow("", -1, 0);

  mainLoopRun();

  if (g_movieRecorder.bRecording) movieStop();
  if (screenCaptureHasGrab()) snapshotFile(configDataPath(kDefaultSnapshotPath, true).c_str(), false);
  // Drive A is written back while the window can still say what became of it.
  diskEject(g_driveA);
  g_diskWriteBackReport = previousReport;
  emuShutdown();
  if (g_bAutorun == 0) configSave();
  return 0;
}
