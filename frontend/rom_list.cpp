// The ROM list and TOS image loading.
#include "frontend/rom_list.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/host_file.h"
#include "machine/machine.h"

// Keeps a singly linked list of ROM files, newest first, and loads a TOS image into the machine.
// Paths are checked and classified by their first bytes before an entry is linked, and callers
// then refer to entries by id. Selection keeps at most one usable TOS and one usable cartridge
// active. Entries listed as missing hold their place and flag but are passed over when selecting
// or picking the active one. Loading works from a path alone and reports through the globals
// below, without touching the list.
RomList g_romList;
uint8_t g_bTosLoaded = 0;
char g_tosPath[kTosPathSize] = {};
char g_tosLoadError[512] = {};

RomList::~RomList() { romListClear(); }

namespace {

bool isCartridgeKind(RomKind kind) {
  return kind == RomKindDiagnosticCartridge || kind == RomKindApplicationCartridge;
}

// Negative ids are turned away before the cast; otherwise -1 would be compared as 4294967295.
RomEntry* findEntry(int32_t id) {
  if (id < 0) return nullptr;
  for (RomEntry* entry = g_romList.head; entry != nullptr; entry = entry->next) {
    if (entry->id == static_cast<uint32_t>(id)) return entry;
  }
  return nullptr;
}

}  // namespace

// The count guards each read, so a file of 0 or 1 bytes is of no kind, and one of 2 or 3 bytes can
// only match as TOS.
RomKind romClassify(const uint8_t* header, uint32_t count) {
  // A TOS image starts with a 68000 short branch over its header.
  if (count >= 2 && header[0] == 0x60 && (header[1] == 0x2E || header[1] == 0x1E)) return RomKindTos;
  if (count >= 4) {
    if (header[0] == 0xFA && header[1] == 0x52 && header[2] == 0x23 && header[3] == 0x5F) {
      return RomKindDiagnosticCartridge;
    }
    if (header[0] == 0xAB && header[1] == 0xCD && header[2] == 0xEF && header[3] == 0x42) {
      return RomKindApplicationCartridge;
    }
  }
  return RomKindNone;
}

// Entries are not freed here, so the list must be empty already; romListClear is the call that
// frees them.
void romListInit() {
  g_romList.head = nullptr;
  g_romList.nextId = 0;
}

void romListClear() {
  RomEntry* entry = g_romList.head;
  while (entry != nullptr) {
    // The link is read before the delete, since the entry's memory is gone afterwards.
    RomEntry* next = entry->next;
    delete entry;
    entry = next;
  }
  g_romList.head = nullptr;
  // Ids start again at 0, so an id kept from before a clear may name a different entry.
  g_romList.nextId = 0;
}

namespace {

// Takes ownership of the entry. The path must have passed checkNewPath, which ensures that it fits
// with its terminator. After three additions to an empty list the ids run 2, 1, 0 from the head.
// Removal never lowers nextId, so an id is not reused until the list is cleared or initialised.
int32_t linkEntry(RomEntry* entry, const char* path) {
  std::memcpy(entry->path, path, std::strlen(path) + 1);
  entry->id = g_romList.nextId;
  entry->next = g_romList.head;
  g_romList.head = entry;
  g_romList.nextId += 1;
  return static_cast<int32_t>(entry->id);
}

// Null is reported as too long. The comparison ignores ASCII case, so "TOS.IMG" and "tos.img"
// count as duplicates, and entries marked missing are compared too.
RomAddStatus checkNewPath(const char* path) {
  if (path == nullptr || std::strlen(path) >= kRomPathSize) return RomAddTooLong;
  for (RomEntry* entry = g_romList.head; entry != nullptr; entry = entry->next) {
    if (strcasecmp(entry->path, path) == 0) return RomAddDuplicate;
  }
  return RomAddAdded;
}

}  // namespace

int32_t romListAdd(const char* path) { return romListAddChecked(path, nullptr); }

// The list changes only in the last step, after every check has passed; a refusal returns -1 and
// leaves it as it was. Status and reason are filled in either way, with an empty reason on
// success.
int32_t romListAddChecked(const char* path, RomAddStatus* status, std::string* reason) {
  RomAddStatus result = checkNewPath(path);
  std::string text;
  RomEntry* entry = nullptr;
  if (result == RomAddTooLong) {
    text = "The path is longer than the " + std::to_string(kRomPathSize - 1) + " characters a ROM list entry holds.";
  } else if (result == RomAddDuplicate) {
    text = std::string(path) + " is in the ROM list already.";
  } else {
    HostFileStatus opened = HostFileOk;
    std::FILE* file = hostFileOpenRead(path, &opened);
    if (file == nullptr) {
      result = opened == HostFileNotFound ? RomAddMissing : RomAddNotReadable;
      text = hostFileStatusText(path, opened) + ".";
    } else {
      // Value initialisation zeroes the entry, so a short file leaves zeros in the rest of the
      // header and the missing flag starts clear.
      entry = new RomEntry{};
      const size_t count = std::fread(entry->header, 1, kRomHeaderSize, file);
      // The seek comes after the header read because it moves the file position. A failed seek
      // gives -1, which refuses a TOS image but does not matter for a cartridge.
      const long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
      std::fclose(file);
      entry->kind = romClassify(entry->header, static_cast<uint32_t>(count));
      // A TOS image cut short would start the CPU in a hole: it is refused as the loader refuses it.
      const char* fault = entry->kind != RomKindTos ? nullptr
                          : size < 0                ? "cannot be read"
                                                    : memoryTosLayoutFault(entry->header, static_cast<uint32_t>(size));
      if (entry->kind == RomKindNone) {
        delete entry;
        entry = nullptr;
        result = RomAddUnknownKind;
        text = std::string(path) + " is neither a TOS image nor a cartridge image.";
      } else if (fault != nullptr) {
        delete entry;
        entry = nullptr;
        result = RomAddBadTos;
        text = "TOS image " + std::string(path) + " " + fault + ".";
      }
    }
  }
  if (status != nullptr) *status = result;
  if (reason != nullptr) *reason = text;
  if (entry == nullptr) return -1;
  // A new entry starts switched off; romListSelect turns it on.
  entry->active = 0;
  return linkEntry(entry, path);
}

// The file is not opened, so the kind stays RomKindNone and the header all zeros.
int32_t romListAddMissing(const char* path, bool active) {
  if (checkNewPath(path) != RomAddAdded) return -1;
  RomEntry* entry = new RomEntry{};
  entry->kind = RomKindNone;
  entry->missing = 1;
  entry->active = active ? 1 : 0;
  return linkEntry(entry, path);
}

bool romListIsMissing(int32_t id) {
  const RomEntry* entry = findEntry(id);
  return entry != nullptr && entry->missing != 0;
}

// Walks the links rather than the entries, so the head and a middle entry are unlinked the same
// way. An unknown id changes nothing.
void romListRemove(int32_t id) {
  RomEntry** link = &g_romList.head;
  while (*link != nullptr) {
    if (id >= 0 && (*link)->id == static_cast<uint32_t>(id)) {
      RomEntry* entry = *link;
      *link = entry->next;
      delete entry;
      return;
    }
    link = &(*link)->next;
  }
}

const uint8_t* romListGetHeader(int32_t id) {
  const RomEntry* entry = findEntry(id);
  return entry != nullptr ? entry->header : nullptr;
}

RomKind romListGetKind(int32_t id) {
  const RomEntry* entry = findEntry(id);
  return entry != nullptr ? entry->kind : RomKindNone;
}

int32_t romListCount() {
  int32_t count = 0;
  for (const RomEntry* entry = g_romList.head; entry != nullptr; entry = entry->next) count += 1;
  return count;
}

// Turns a position into an id. With ids 2, 1, 0 in the list, index 0 gives 2; once id 1 is
// removed, index 1 gives 0. Past the end the answer is -1.
int32_t romListIdAt(int32_t index) {
  if (index < 0) return -1;
  const RomEntry* entry = g_romList.head;
  for (int32_t at = 0; entry != nullptr; at += 1, entry = entry->next) {
    if (at == index) return static_cast<int32_t>(entry->id);
  }
  return -1;
}

const char* romListGetPath(int32_t id) {
  const RomEntry* entry = findEntry(id);
  return entry != nullptr ? entry->path : nullptr;
}

// Gives the stored flag even for a missing entry, so this can be 1 for an entry that
// romListFirstActive skips.
uint32_t romListIsActive(int32_t id) {
  const RomEntry* entry = findEntry(id);
  return entry != nullptr ? entry->active : 0;
}

// Acts on one class at a time: choosing a TOS leaves the cartridges alone, and the reverse.
void romListSelect(int32_t id) {
  RomEntry* chosen = findEntry(id);
  if (chosen != nullptr && chosen->missing != 0) return;  // nothing to load
  // An unknown id stands for the cartridge class: every cartridge is switched off.
  const bool cartridgeClass = chosen == nullptr || isCartridgeKind(chosen->kind);
  // Choosing an active cartridge again switches it off, while a TOS stays on however often it is
  // chosen.
  if (chosen != nullptr) chosen->active = cartridgeClass ? (chosen->active != 0 ? 0 : 1) : 1;
  for (RomEntry* entry = g_romList.head; entry != nullptr; entry = entry->next) {
    // A missing entry keeps its flag: it is active again once its file is back.
    if (entry != chosen && entry->missing == 0 && isCartridgeKind(entry->kind) == cartridgeClass) entry->active = 0;
  }
}

// Returns the newest usable match, or -1 when the class has none active.
int32_t romListFirstActive(bool cartridge) {
  for (const RomEntry* entry = g_romList.head; entry != nullptr; entry = entry->next) {
    if (entry->active != 0 && entry->missing == 0 && isCartridgeKind(entry->kind) == cartridge) {
      return static_cast<int32_t>(entry->id);
    }
  }
  return -1;
}

// On failure g_tosPath keeps the path of the last image that loaded, so it describes the current
// image only while g_bTosLoaded is 1.
void tosLoadImage(const char* path) {
  g_tosLoadError[0] = 0;
  if (path == nullptr || std::strlen(path) >= kTosPathSize) {
    g_bTosLoaded = 0;
    std::snprintf(g_tosLoadError, sizeof g_tosLoadError, "The TOS image path is too long.");
    return;
  }
  char reason[512];
  const int32_t size = memoryLoadTosImage(path, reason, sizeof reason);
  // A size of zero counts as a failure, just like the negative codes.
  if (size <= 0) {
    g_bTosLoaded = 0;
    // A file that cannot be opened is an ordinary absence (no default ROM); anything else is a
    // refused image whose reason the caller shows.
    if (size != kLoadCannotOpen) std::snprintf(g_tosLoadError, sizeof g_tosLoadError, "%s", reason);
    return;
  }
  // The length check at the top makes this copy fit, terminator included.
  std::memcpy(g_tosPath, path, std::strlen(path) + 1);
  g_bTosLoaded = 1;
}
