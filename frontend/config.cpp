// Configuration stores and the load and save of every key.
#include "frontend/config.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "floppy/fdc.h"
#include "platform/host_file.h"
#include "frontend/rom_list.h"
#include "frontend/startup.h"
#include "machine/machine.h"
#include "platform/window.h"
#include "snapshot/snapshot_stream.h"
#include "sound/sound_mix.h"

// Section "Graphics"
int32_t ForceVBLSync = 0;
int32_t FrameSkip = 1;  // the value that a missing key reads as (0 is raised to 1)
int32_t VideoDevice = 0;
int32_t VideoAdapter = 0;
int32_t VideoRefresh = 0;
uint8_t bFullscreen = 0;
uint8_t bAskFullscreen = 1;
int32_t bConfirmQuit = 1;
int32_t g_currentSlot = -1;
int32_t bForceDesktop = 0;
// Section "Machine"
int32_t RAMSize = 2;
int32_t bProfile = 0;
int32_t bSoundDebug = 0;
int32_t bUseJoystick = 0;
int32_t bArrowForJoystick = 1;
int32_t bUseTexture = 0;
uint8_t bUseTextureFiltering = 0;
int32_t g_softwareMode = 1;
int32_t FullSpeed = 0;
int32_t bDontShow = 0;
int32_t bSoundStickyFocus = 0;
int32_t bDefautMemRun = 1;
// Section "Disks"
char DriveA[kConfigTextSize] = {};
char DriveB[kConfigTextSize] = {};
char Directory[kConfigTextSize] = {};
int32_t AutoInsertDiskA = 1;
int32_t AutoAskReset = 1;

namespace {

// Configuration files are small; anything larger is not one of ours and is taken as empty.
constexpr long kMaxStoreFileSize = 1 << 20;
// False while a store is read again only to be saved.
bool s_reportRefusedRead = true;
// The ROM list holds at most this many entries from a store (the count is read from a file).
constexpr int32_t kMaxStoredRoms = 1024;

void copyText(char* destination, size_t capacity, const char* text) {
  if (capacity == 0) return;
  const size_t length = std::min(std::strlen(text), capacity - 1);
  std::memcpy(destination, text, length);
  destination[length] = 0;
}

enum class StoreRead { Missing, Read, Refused };

// Reads a store file whole. A file that exists but is no regular file, cannot be read or is
// larger than any store of ours is refused: it is not taken as empty, and never rewritten.
StoreRead readWholeFile(const char* path, std::string& contents, std::string& reason) {
  contents.clear();
  HostFileStatus status = HostFileOk;
  std::FILE* file = hostFileOpenRead(path, &status);
  if (file == nullptr) {
    if (status == HostFileNotFound) return StoreRead::Missing;
    reason = hostFileStatusText(path, status);
    return StoreRead::Refused;
  }
  char block[4096];
  size_t count;
  StoreRead result = StoreRead::Read;
  while ((count = std::fread(block, 1, sizeof block, file)) > 0) {
    if (contents.size() + count > static_cast<size_t>(kMaxStoreFileSize)) {
      reason = std::string(path) + " is larger than " + std::to_string(kMaxStoreFileSize / 1024) +
               " KB, more than any configuration of this program";
      result = StoreRead::Refused;
      break;
    }
    contents.append(block, count);
  }
  if (result == StoreRead::Read && std::ferror(file) != 0) {
    reason = std::string(path) + " cannot be read";
    result = StoreRead::Refused;
  }
  std::fclose(file);
  if (result != StoreRead::Read) contents.clear();
  return result;
}

// Writes a store file back in one piece (its old contents stay when that fails); a store that
// was refused when read is left alone (the user heard of it then), and so is one whose new
// contents pass the size the read takes, so the next start never meets a file it refuses.
void writeStoreFile(const std::string& path, const std::string& contents, bool bRefused) {
  if (bRefused) return;
  if (contents.size() > static_cast<size_t>(kMaxStoreFileSize)) {
    configReport("The settings were not saved: " + path + " would be larger than the " +
                 std::to_string(kMaxStoreFileSize / 1024) + " KB a start reads. The old file keeps its contents.");
    return;
  }
  std::string reason;
  if (!hostFileReplace(path.c_str(), contents.data(), contents.size(), reason)) {
    configReport("The settings were not saved: " + reason + ". The old file keeps its contents.");
  }
}

std::string trim(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\t' || text[first] == '\r')) first += 1;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t' || text[last - 1] == '\r')) last -= 1;
  return text.substr(first, last - first);
}

// Decimal integer as the private-profile functions read it: leading blanks, a sign, digits;
// the value saturates at the limits of 32 bits.
int32_t parseProfileInt(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) at += 1;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
    negative = text[at] == '-';
    at += 1;
  }
  int64_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at] - '0');
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
    at += 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

bool makeFolders(const std::string& filePath) {
  for (size_t at = 1; at < filePath.size(); at += 1) {
    if (filePath[at] != '/') continue;
    const std::string folder = filePath.substr(0, at);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// INI store
// ---------------------------------------------------------------------------------------------

bool IniConfigStore::open(const char* location) {
  copyText(file, sizeof file, location);
  copyText(section, sizeof section, "Main");
  m_sections.clear();
  m_bDirty = false;
  m_bRefused = false;
  m_refusedReason.clear();
  std::string contents;
  const StoreRead read = readWholeFile(file, contents, m_refusedReason);
  if (read == StoreRead::Refused) {
    m_bRefused = true;
    if (s_reportRefusedRead) configReport("The settings were not read: " + m_refusedReason + ". The defaults apply.");
  }
  if (read != StoreRead::Read) return true;
  m_sections.push_back(Section{});  // lines before the first header
  size_t start = 0;
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    const bool bLastLine = end == std::string::npos;
    if (bLastLine) end = contents.size();
    std::string raw = contents.substr(start, end - start);
    start = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (bLastLine && raw.empty()) break;
    const std::string line = trim(raw);
    if (!line.empty() && line[0] == '[') {
      const size_t close = line.find(']');
      m_sections.push_back(
          Section{trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)), {}, raw});
      continue;
    }
    const size_t equals = line.find('=');
    if (line.empty() || line[0] == ';' || line[0] == '#' || equals == std::string::npos) {
      m_sections.back().entries.push_back(Entry{"", "", raw, true});  // kept as it is
      continue;
    }
    m_sections.back().entries.push_back(
        Entry{trim(line.substr(0, equals)), trim(line.substr(equals + 1)), raw, true});
  }
  return true;
}

void IniConfigStore::close() {
  if (!m_bDirty) return;
  m_bDirty = false;
  std::string contents;
  for (const Section& part : m_sections) {
    if (part.name.empty() && part.entries.empty() && part.rawHeader.empty()) continue;
    // A header as read stays, even one without a name ("[]"): its keys must not join the section
    // before it. Only the lines before the first header have no header at all.
    if (!part.name.empty() || !part.rawHeader.empty()) {
      // A new section is set off from the one before by a blank line.
      if (part.rawHeader.empty() && !contents.empty() &&
          (contents.size() < 2 || contents.compare(contents.size() - 2, 2, "\n\n") != 0)) {
        contents += "\n";
      }
      contents += (part.rawHeader.empty() ? "[" + part.name + "]" : part.rawHeader) + "\n";
    }
    for (const Entry& entry : part.entries) {
      contents += (entry.bRaw ? entry.raw : entry.key + "=" + entry.value) + "\n";
    }
  }
  writeStoreFile(file, contents, m_bRefused);
}

IniConfigStore::Entry* IniConfigStore::findEntry(const char* key) {
  for (Section& part : m_sections) {
    if (part.name.empty() || strcasecmp(part.name.c_str(), section) != 0) continue;
    for (Entry& entry : part.entries) {
      if (!entry.key.empty() && strcasecmp(entry.key.c_str(), key) == 0) return &entry;
    }
  }
  return nullptr;
}

bool IniConfigStore::openSection(const char* name, bool) {
  copyText(section, sizeof section, name);
  return true;
}

void IniConfigStore::closeSection() {}

int32_t IniConfigStore::readInt(const char* key, int32_t defaultValue) {
  const Entry* entry = findEntry(key);
  if (entry == nullptr || entry->value.empty()) return defaultValue;
  return parseProfileInt(entry->value);
}

char* IniConfigStore::readString(const char* key, char* buffer, uint32_t bufferSize, const char* defaultText) {
  const Entry* entry = findEntry(key);
  std::string text = entry != nullptr ? entry->value : std::string(defaultText != nullptr ? defaultText : "");
  // A value written in quotes is read without them.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    text = text.substr(1, text.size() - 2);
  }
  copyText(buffer, bufferSize, text.c_str());
  return buffer;
}

void IniConfigStore::writeInt(const char* key, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  writeString(key, text);
}

void IniConfigStore::writeString(const char* key, const char* text) {
  // Line breaks cannot be stored in a line-based file; they end the value.
  std::string value(text);
  const size_t lineBreak = value.find_first_of("\r\n");
  if (lineBreak != std::string::npos) value.resize(lineBreak);
  Entry* entry = findEntry(key);
  if (entry != nullptr) {
    if (entry->value == value) return;  // the line stays exactly as the user wrote it
    entry->value = value;
    entry->bRaw = false;
    m_bDirty = true;
    return;
  }
  m_bDirty = true;
  for (Section& part : m_sections) {
    if (!part.name.empty() && strcasecmp(part.name.c_str(), section) == 0) {
      // After the section's last key, before the blank lines and comments that end it.
      auto at = part.entries.end();
      while (at != part.entries.begin() && (at - 1)->key.empty()) --at;
      part.entries.insert(at, Entry{key, value, "", false});
      return;
    }
  }
  m_sections.push_back(Section{section, {Entry{key, value, "", false}}, ""});
}

void IniConfigStore::deleteKey(const char* key) {
  for (Section& part : m_sections) {
    if (part.name.empty() || strcasecmp(part.name.c_str(), section) != 0) continue;
    const auto removed = std::remove_if(part.entries.begin(), part.entries.end(), [key](const Entry& entry) {
      return !entry.key.empty() && strcasecmp(entry.key.c_str(), key) == 0;
    });
    if (removed != part.entries.end()) m_bDirty = true;
    part.entries.erase(removed, part.entries.end());
  }
}

// ---------------------------------------------------------------------------------------------
// Registry store
// ---------------------------------------------------------------------------------------------

std::string registryFilePath(const char* keyPath) {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return std::string();
    base = std::string(home) + "/.config";
  }
  std::string key(keyPath);
  for (char& c : key) {
    if (c == '\\') c = '/';
  }
  return base + "/Kalmo/registry/" + key + ".reg";
}

namespace {

// One value per line: "name=d:<decimal>" for an integer, "name=s:<text>" for a string with '\',
// line feed and carriage return escaped as \\, \n and \r; "[key]" starts a section key.
std::string escapeText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string unescapeText(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size(); at += 1) {
    if (text[at] != '\\' || at + 1 == text.size()) {
      out += text[at];
      continue;
    }
    at += 1;
    out += text[at] == 'n' ? '\n' : text[at] == 'r' ? '\r' : text[at];
  }
  return out;
}

}  // namespace

bool RegistryConfigStore::open(const char* location) {
  root = 0;
  sectionKey = 0;
  m_keys.clear();
  m_bDirty = false;
  m_bRefused = false;
  m_refusedReason.clear();
  m_path = registryFilePath(location);
  if (m_path.empty()) return true;  // no per-user folder: every read gives its default
  root = 1;
  std::string contents;
  const StoreRead read = readWholeFile(m_path.c_str(), contents, m_refusedReason);
  if (read == StoreRead::Refused) {
    m_bRefused = true;
    if (s_reportRefusedRead) configReport("The settings were not read: " + m_refusedReason + ". The defaults apply.");
  }
  if (read != StoreRead::Read) return true;
  Key* current = nullptr;
  size_t start = 0;
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    const std::string line = contents.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (line[0] == '[') {
      const size_t close = line.rfind(']');
      m_keys.push_back(Key{line.substr(1, close == std::string::npos || close == 0 ? std::string::npos : close - 1), {}});
      current = &m_keys.back();
      continue;
    }
    const size_t equals = line.find('=');
    if (current == nullptr || equals == std::string::npos) continue;
    Value value;
    value.name = line.substr(0, equals);
    const std::string body = line.substr(equals + 1);
    if (body.rfind("d:", 0) == 0) {
      char* endNumber = nullptr;
      errno = 0;
      const long long number = std::strtoll(body.c_str() + 2, &endNumber, 10);
      value.bInteger = endNumber != body.c_str() + 2 && *endNumber == 0 && errno == 0 && number >= INT32_MIN &&
                       number <= UINT32_MAX;
      value.number = static_cast<int32_t>(static_cast<uint32_t>(number));
      if (!value.bInteger) value.text = body;  // unreadable number: a value of another type
    } else if (body.rfind("s:", 0) == 0) {
      value.text = unescapeText(body.substr(2));
    } else {
      value.text = body;
    }
    current->values.push_back(value);
  }
  return true;
}

void RegistryConfigStore::close() {
  sectionKey = 0;
  if (root == 0) return;
  root = 0;
  if (!m_bDirty) return;
  m_bDirty = false;
  std::string contents;
  for (const Key& key : m_keys) {
    contents += "[" + key.name + "]\n";
    for (const Value& value : key.values) {
      contents += value.name + (value.bInteger ? "=d:" + std::to_string(value.number) : "=s:" + escapeText(value.text)) + "\n";
    }
  }
  if (!m_bRefused && !makeFolders(m_path)) {
    configReport("The settings were not saved: the folder of " + m_path + " cannot be made.");
    return;
  }
  writeStoreFile(m_path, contents, m_bRefused);
}

bool RegistryConfigStore::openSection(const char* name, bool create) {
  sectionKey = 0;
  if (root == 0) return false;
  for (size_t at = 0; at < m_keys.size(); at += 1) {
    if (strcasecmp(m_keys[at].name.c_str(), name) == 0) {
      sectionKey = static_cast<uint32_t>(at + 1);
      return true;
    }
  }
  if (!create) return false;
  m_keys.push_back(Key{name, {}});
  m_bDirty = true;
  sectionKey = static_cast<uint32_t>(m_keys.size());
  return true;
}

void RegistryConfigStore::closeSection() { sectionKey = 0; }

RegistryConfigStore::Value* RegistryConfigStore::findValue(const char* name) {
  if (sectionKey == 0 || sectionKey > m_keys.size()) return nullptr;
  for (Value& value : m_keys[sectionKey - 1].values) {
    if (strcasecmp(value.name.c_str(), name) == 0) return &value;
  }
  return nullptr;
}

RegistryConfigStore::Value& RegistryConfigStore::valueForWrite(const char* name) {
  Value* value = findValue(name);
  if (value != nullptr) return *value;
  m_keys[sectionKey - 1].values.push_back(Value{name, false, 0, ""});
  return m_keys[sectionKey - 1].values.back();
}

int32_t RegistryConfigStore::readInt(const char* key, int32_t defaultValue) {
  const Value* value = findValue(key);
  return value != nullptr && value->bInteger ? value->number : defaultValue;
}

char* RegistryConfigStore::readString(const char* key, char* buffer, uint32_t bufferSize, const char*) {
  const Value* value = findValue(key);
  if (value == nullptr || bufferSize == 0) return buffer;
  const std::string text = value->bInteger ? std::to_string(value->number) : value->text;
  // A value that does not fit the buffer is refused whole: the buffer keeps what it held.
  if (text.size() + 1 > bufferSize) return buffer;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

void RegistryConfigStore::writeInt(const char* key, int32_t value) {
  if (sectionKey == 0) return;
  Value& stored = valueForWrite(key);
  stored.bInteger = true;
  stored.number = value;
  stored.text.clear();
  m_bDirty = true;
}

void RegistryConfigStore::deleteKey(const char* key) {
  if (sectionKey == 0 || sectionKey > m_keys.size()) return;
  std::vector<Value>& values = m_keys[sectionKey - 1].values;
  const auto removed = std::remove_if(values.begin(), values.end(), [key](const Value& value) {
    return strcasecmp(value.name.c_str(), key) == 0;
  });
  if (removed != values.end()) m_bDirty = true;
  values.erase(removed, values.end());
}

void RegistryConfigStore::writeString(const char* key, const char* text) {
  if (sectionKey == 0) return;
  Value& stored = valueForWrite(key);
  stored.bInteger = false;
  stored.number = 0;
  stored.text = text;
  m_bDirty = true;
}

// ---------------------------------------------------------------------------------------------
// Load and save
// ---------------------------------------------------------------------------------------------

void configNormalisePath(char* path) {
  for (char* at = path; *at != 0; at += 1) {
    if (*at == '\\') *at = '/';
  }
}

namespace {

// Which store configLoad read, so that configSave writes the same one.
enum class ConfigSource { None, Ini, Registry };
ConfigSource s_source = ConfigSource::None;
// Keys whose stored value was refused when read (too long for its variable): written again
// only when the program has a value of its own for them, so the user's text is never cut.
std::vector<std::string> s_refusedKeys;

bool wasRefused(const char* key) {
  for (const std::string& refused : s_refusedKeys) {
    if (strcasecmp(refused.c_str(), key) == 0) return true;
  }
  return false;
}

// Reads a text key whole into a scratch buffer as large as any store; a value that does not fit
// its variable (capacity with the terminating zero) is refused with a message, never cut. False
// when refused (the variable keeps what it held).
bool readText(ConfigStore& store, const char* key, char* variable, size_t capacity, std::vector<char>& scratch) {
  std::fill(scratch.begin(), scratch.end(), '\0');
  store.readString(key, scratch.data(), static_cast<uint32_t>(scratch.size()), nullptr);
  const size_t length = std::strlen(scratch.data());
  if (length >= capacity) {
    s_refusedKeys.emplace_back(key);
    configReport("The configuration value " + std::string(key) + " is " + std::to_string(length) +
                 " characters long; at most " + std::to_string(capacity - 1) +
                 " fit. It is not used, and is kept in the configuration as it is.");
    return false;
  }
  std::memcpy(variable, scratch.data(), length + 1);
  configNormalisePath(variable);
  return true;
}

void loadRoms(ConfigStore& store, std::vector<char>& scratch) {
  if (!store.openSection("ROMS", false)) return;
  int32_t count = store.readInt("Count", 0);
  if (count > kMaxStoredRoms) count = kMaxStoredRoms;
  for (int32_t i = count - 1; i >= 0; i -= 1) {
    char key[32];
    char path[kConfigRomPathSize] = {};  // a value the store leaves alone reads as no path
    std::snprintf(key, sizeof key, "ROM%d", i);
    const bool bPath = readText(store, key, path, sizeof path, scratch);
    std::snprintf(key, sizeof key, "Active%d", i);
    const bool bActive = store.readInt(key, 0) != 0;
    RomAddStatus status = RomAddAdded;
    int32_t id = bPath ? romListAddChecked(path, &status) : -1;
    // A listed file that is not there now (an unmounted stick) stays in the list as missing.
    if (id < 0 && status == RomAddMissing && path[0] != '\0') {
      const int32_t kept = romListAddMissing(path, bActive);
      if (kept >= 0 && bActive) romListSelect(-1);
      continue;
    }
    if (bActive) romListSelect(id);
  }
  store.closeSection();
}

void loadGraphics(ConfigStore& store) {
  if (!store.openSection("Graphics", false)) return;
  ForceVBLSync = store.readInt("ForceVBLSync", 0);
  FrameSkip = store.readInt("FrameSkip", 0);
  if (FrameSkip < 1) FrameSkip = 1;
  if (FrameSkip > kFrameSkipMax) FrameSkip = kFrameSkipMax;
  VideoDevice = store.readInt("VideoDevice", 0);
  VideoAdapter = store.readInt("VideoAdapter", 0);
  VideoRefresh = store.readInt("VideoRefresh", 0);
  bFullscreen = store.readInt("bFullscreen", 0) != 0 ? 1 : 0;
  bAskFullscreen = store.readInt("bAskFullscreen", 1) != 0 ? 1 : 0;
  bConfirmQuit = store.readInt("bConfirmQuit", 1);
  // The selected snapshot slot; a value that names no slot selects none.
  g_currentSlot = store.readInt("nCurrentSlot", -1);
  if (g_currentSlot < 0 || g_currentSlot >= kSnapshotSlots) g_currentSlot = -1;
  bForceDesktop = store.readInt("bForceDesktop", 0);
  store.closeSection();
}

void loadMachine(ConfigStore& store) {
  if (!store.openSection("Machine", false)) return;
  RAMSize = store.readInt("RAMSize", 2);
  FastDisk = store.readInt("FastDisk", 0);
  YMSound = store.readInt("YMSound", 1);
  bDACSound = store.readInt("bDacSound", 1);
  bLowPass = store.readInt("bLowPass", 1);
  bProfile = store.readInt("bProfile", 0);
  bSoundDebug = store.readInt("bSoundDebug", 0);
  bUseJoystick = store.readInt("bUseJoystick", 0);
  bArrowForJoystick = store.readInt("bArrowForJoystick", 1);
  bUseTexture = store.readInt("bUseTexture", 0) != 0 ? 1 : 0;
  bUseTextureFiltering = store.readInt("bUseTextureFiltering", 0) != 0 ? 1 : 0;
  g_softwareMode = store.readInt("g_softwareMode", 1);
  FullSpeed = store.readInt("FullSpeed", 0);
  bDontShow = store.readInt("bDontShow", 0);
  bSoundStickyFocus = store.readInt("bSoundStickyFocus", 0);
  bSoundStereo = store.readInt("bSoundStereo", 0);
  DiskSound = store.readInt("DiskSound", 1);
  g_machineType = static_cast<uint32_t>(store.readInt("Machine", 0));
  bDefautMemRun = store.readInt("bDefautMemRun", 1);
  store.closeSection();
  // An index outside 0-3 names no size: the nearest one is taken, so that every snapshot saved
  // with it carries an index the RAM chunk loads.
  RAMSize = std::clamp<int32_t>(RAMSize, 0, 3);
}

void loadDisks(ConfigStore& store, std::vector<char>& scratch) {
  if (!store.openSection("Disks", false)) return;
  readText(store, "DriveA", DriveA, kConfigTextSize, scratch);
  readText(store, "DriveB", DriveB, kConfigTextSize, scratch);
  readText(store, "Directory", Directory, kConfigTextSize, scratch);
  AutoInsertDiskA = store.readInt("AutoInsertDiskA", 1);
  FloppyAProtected = store.readInt("FloppyAProtected", 0);
  AutoAskReset = store.readInt("AutoAskReset", 1);
  store.closeSection();
}

template <typename Store>
void saveTo(const char* location) {
  Store* store = new Store;
  // A store refused when read was reported then; reading it again to save is quiet.
  s_reportRefusedRead = false;
  store->open(location);
  s_reportRefusedRead = true;
  configWriteAll(*store);
  store->close();
  delete store;
}

bool iniFileHere() { return hostFileCheckRegular(kIniFileName) == HostFileOk; }

// A text key of the program's: left alone when its stored value was refused and the program
// has nothing in its place.
void writeText(ConfigStore& store, const char* key, const char* text) {
  if (text[0] == '\0' && wasRefused(key)) return;
  store.writeString(key, text);
}

}  // namespace

void configLoad() {
  ConfigStore* store;
  IniConfigStore* ini = nullptr;
  RegistryConfigStore* registry = nullptr;
  s_source = ConfigSource::None;
  if (g_bAutorun != 0) {
    ini = new IniConfigStore;
    ini->open(g_autorunConfigPath);
    store = ini;
  } else if (hostFileCheckRegular(kIniFileName) != HostFileNotFound) {
    // Also a Kalmo.ini that cannot be read is the store: it is refused, and never replaced.
    ini = new IniConfigStore;
    ini->open(kIniFileName);
    store = ini;
    s_source = ConfigSource::Ini;
  } else {
    registry = new RegistryConfigStore;
    registry->open(kRegistryKeyPath);
    store = registry;
    s_source = ConfigSource::Registry;
  }
  s_refusedKeys.clear();
  std::vector<char> scratch(static_cast<size_t>(kMaxStoreFileSize) + 1);
  loadRoms(*store, scratch);
  loadGraphics(*store);
  loadMachine(*store);
  loadDisks(*store, scratch);
  store->close();
  delete ini;
  delete registry;
}

void configSave() {
  if (g_bAutorun != 0) return;
  // Back to the store that was read; without a load, the one a load would read.
  ConfigSource source = s_source;
  if (source == ConfigSource::None) source = iniFileHere() ? ConfigSource::Ini : ConfigSource::Registry;
  if (source == ConfigSource::Ini) {
    saveTo<IniConfigStore>(kIniFileName);
  } else {
    saveTo<RegistryConfigStore>(kRegistryKeyPath);
  }
}

bool configKeyRefused(const char* key) { return wasRefused(key); }

void configReport(const std::string& text) {
  pfMessageBox(nullptr, text.c_str(), "Configuration Error", kPfMessageOk | kPfMessageIconExclamation);
}

std::string configDataFolder() {
  if (iniFileHere()) return ".";
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/Kalmo";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/Kalmo";
  return ".";
}

std::string configDataPath(const char* relative, bool create) {
  const std::string path = configDataFolder() + "/" + relative;
  if (create) makeFolders(path);
  return path;
}

void configWriteAll(ConfigStore& store) {
  store.openSection("ROMS", true);
  const int32_t count = romListCount();
  const int32_t storedCount = std::clamp(store.readInt("Count", 0), 0, kMaxStoredRoms);
  store.writeInt("Count", count);
  for (int32_t i = count - 1; i >= 0; i -= 1) {
    const int32_t id = romListIdAt(i);
    if (id < 0) continue;
    char key[32];
    std::snprintf(key, sizeof key, "ROM%d", i);
    store.writeString(key, romListGetPath(id));
    std::snprintf(key, sizeof key, "Active%d", i);
    store.writeInt(key, static_cast<int32_t>(romListIsActive(id)));
  }
  // Entries past the list's end are left from a longer list: they go.
  for (int32_t i = count; i < storedCount; i += 1) {
    char key[32];
    std::snprintf(key, sizeof key, "ROM%d", i);
    store.deleteKey(key);
    std::snprintf(key, sizeof key, "Active%d", i);
    store.deleteKey(key);
  }
  store.closeSection();

  store.openSection("Graphics", true);
  store.writeInt("ForceVBLSync", ForceVBLSync);
  store.writeInt("FrameSkip", FrameSkip);
  store.writeInt("VideoDevice", VideoDevice);
  store.writeInt("VideoAdapter", VideoAdapter);
  store.writeInt("VideoRefresh", VideoRefresh);
  store.writeInt("bFullscreen", bFullscreen);
  store.writeInt("bAskFullscreen", bAskFullscreen);
  store.writeInt("bConfirmQuit", bConfirmQuit);
  store.writeInt("nCurrentSlot", g_currentSlot);
  store.writeInt("bForceDesktop", bForceDesktop);
  store.closeSection();

  store.openSection("Machine", true);
  store.writeInt("RAMSize", RAMSize);
  store.writeInt("FastDisk", FastDisk);
  store.writeInt("YMSound", YMSound);
  store.writeInt("bDACSound", bDACSound);
  store.writeInt("bLowPass", bLowPass);
  store.writeInt("bProfile", bProfile);
  store.writeInt("bSoundDebug", bSoundDebug);
  store.writeInt("bUseJoystick", bUseJoystick);
  store.writeInt("bArrowForJoystick", bArrowForJoystick);
  store.writeInt("bUseTexture", bUseTexture);
  store.writeInt("bUseTextureFiltering", bUseTextureFiltering);
  store.writeInt("g_softwareMode", g_softwareMode);
  store.writeInt("FullSpeed", FullSpeed);
  store.writeInt("bDontShow", bDontShow);
  store.writeInt("bSoundStickyFocus", bSoundStickyFocus);
  store.writeInt("bSoundStereo", bSoundStereo);
  store.writeInt("DiskSound", DiskSound);
  store.writeInt("Machine", static_cast<int32_t>(g_machineType));
  store.writeInt("bDefautMemRun", bDefautMemRun);
  store.closeSection();

  store.openSection("Disks", true);
  writeText(store, "DriveA", DriveA);
  writeText(store, "DriveB", DriveB);
  writeText(store, "Directory", Directory);
  store.writeInt("AutoInsertDiskA", AutoInsertDiskA);
  store.writeInt("FloppyAProtected", FloppyAProtected);
  store.writeInt("AutoAskReset", AutoAskReset);
  store.closeSection();
}
