// The configuration: one store interface with an INI-file and a registry-file implementation,
// the configuration variables (plain globals named like their keys), and the load and save of
// every key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Store interface
// ---------------------------------------------------------------------------------------------

// No virtual destructor: the caller deletes the concrete object after close.
class ConfigStore {
 public:
  virtual bool open(const char* location) = 0;
  virtual void close() = 0;
  virtual bool openSection(const char* name, bool create) = 0;
  virtual void closeSection() = 0;
  virtual int32_t readInt(const char* key, int32_t defaultValue) = 0;
  virtual char* readString(const char* key, char* buffer, uint32_t bufferSize, const char* defaultText) = 0;
  virtual void writeInt(const char* key, int32_t value) = 0;
  virtual void writeString(const char* key, const char* text) = 0;
  // Removes a key of the open section (a ROM entry past the list's end); nothing when absent.
  virtual void deleteKey(const char* key) = 0;

 protected:
  ~ConfigStore() = default;
};

// Private-profile INI file: "[Section]" headers and "key=value" lines; section and key names
// compare without regard to case; the file is read at open and written back at close when
// something changed. Only the keys written change: comments, blank lines, unknown keys and
// other sections stay as they were, and of several copies of a section a key is read from and
// written to the first copy that holds it. A file that could not be read whole (too large,
// unreadable, not a regular file) is never written.
class IniConfigStore final : public ConfigStore {
 public:
  bool open(const char* location) override;
  void close() override;
  bool openSection(const char* name, bool create) override;
  void closeSection() override;
  int32_t readInt(const char* key, int32_t defaultValue) override;
  char* readString(const char* key, char* buffer, uint32_t bufferSize, const char* defaultText) override;
  void writeInt(const char* key, int32_t value) override;
  void writeString(const char* key, const char* text) override;
  void deleteKey(const char* key) override;

  char file[260] = {};
  char section[260] = {};

 private:
  struct Entry {
    std::string key;    // empty for a comment, blank or stray line
    std::string value;
    std::string raw;    // the line as read; written again as it stands until the key changes
    bool bRaw = false;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
    std::string rawHeader;  // the header line as read (empty for a new section)
  };
  Entry* findEntry(const char* key);
  std::vector<Section> m_sections;
  bool m_bDirty = false;
  bool m_bRefused = false;  // the file exists but was not read: it must not be rewritten
  std::string m_refusedReason;
};

// The registry: one per-user file of typed values (integers and strings) grouped in section
// keys. Integers read only from integer values; a missing string leaves the buffer alone;
// values are never deleted, only added or overwritten.
class RegistryConfigStore final : public ConfigStore {
 public:
  bool open(const char* location) override;
  void close() override;
  bool openSection(const char* name, bool create) override;
  void closeSection() override;
  int32_t readInt(const char* key, int32_t defaultValue) override;
  char* readString(const char* key, char* buffer, uint32_t bufferSize, const char* defaultText) override;
  void writeInt(const char* key, int32_t value) override;
  void writeString(const char* key, const char* text) override;
  void deleteKey(const char* key) override;

  // Key handles: 1-based index of the open key, 0 when none.
  uint32_t root = 0;
  uint32_t sectionKey = 0;

 private:
  struct Value {
    std::string name;
    bool bInteger = false;
    int32_t number = 0;
    std::string text;
  };
  struct Key {
    std::string name;
    std::vector<Value> values;
  };
  Value* findValue(const char* name);
  Value& valueForWrite(const char* name);
  std::string m_path;
  std::vector<Key> m_keys;
  bool m_bDirty = false;
  bool m_bRefused = false;
  std::string m_refusedReason;
};

// Where the registry file of a key path lives: $XDG_CONFIG_HOME (else $HOME/.config) +
// "/Kalmo/registry/" + the key path with '\' as '/' + ".reg". Empty when no folder is known.
std::string registryFilePath(const char* keyPath);

// ---------------------------------------------------------------------------------------------
// Load and save
// ---------------------------------------------------------------------------------------------

constexpr const char* kIniFileName = "Kalmo.ini";
constexpr const char* kRegistryKeyPath = "SOFTWARE\\Kalmo";
constexpr uint32_t kConfigTextSize = 512;
constexpr uint32_t kConfigRomPathSize = 256;
constexpr int32_t kFrameSkipMax = 9;

// configLoad reads one store: the autorun file, else Kalmo.ini in the working directory when
// there is one, else the per-user registry file; configSave writes back to that same store
// (nothing with "-autorun"). A store that cannot be written keeps its old contents and the user
// is told.
void configLoad();
void configSave();
void configWriteAll(ConfigStore& store);
// The folder of the program's own files (shot/, sound/, MemoryShot/): the working directory
// when it holds Kalmo.ini, else $XDG_DATA_HOME/Kalmo (or ~/.local/share/Kalmo).
std::string configDataFolder();
// folder/relative under the data folder; with create, the folders on the way are made.
std::string configDataPath(const char* relative, bool create);
// The stored value of key was refused when read (too long to use); it is kept in the store until
// the program has a value of its own for the key.
bool configKeyRefused(const char* key);
// Shows a problem with the user's configuration (a message box; tests read it from the
// headless platform).
void configReport(const std::string& text);
// Replaces every '\' of a path read from a configuration file by '/'.
void configNormalisePath(char* path);

// ---------------------------------------------------------------------------------------------
// Configuration variables (defaults as initial values). The sound keys live in sound/sound_mix.h
// and FloppyAProtected in floppy/fdc.h; Machine is g_machineType (machine/machine.h).
// ---------------------------------------------------------------------------------------------

// Section "Graphics"
extern int32_t ForceVBLSync;
extern int32_t FrameSkip;
extern int32_t VideoDevice;
extern int32_t VideoAdapter;
extern int32_t VideoRefresh;
extern uint8_t bFullscreen;
extern uint8_t bAskFullscreen;
extern int32_t bConfirmQuit;
extern int32_t g_currentSlot;  // key "nCurrentSlot"; -1 no slot selected
extern int32_t bForceDesktop;
// Section "Machine"
extern int32_t RAMSize;
extern int32_t bProfile;
extern int32_t bSoundDebug;
extern int32_t bUseJoystick;
extern int32_t bArrowForJoystick;
extern int32_t bUseTexture;
extern uint8_t bUseTextureFiltering;
extern int32_t g_softwareMode;
extern int32_t FullSpeed;
extern int32_t bDontShow;
extern int32_t bSoundStickyFocus;
extern int32_t bDefautMemRun;
// Section "Disks"
extern char DriveA[kConfigTextSize];
extern char DriveB[kConfigTextSize];
extern char Directory[kConfigTextSize];
extern int32_t AutoInsertDiskA;
extern int32_t AutoAskReset;
