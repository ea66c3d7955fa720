// The list of ROM image files (TOS images and cartridges), classified by their first bytes, with
// at most one active TOS and one active cartridge; and the loading of a TOS image into the ROM
// area.
#pragma once

#include <cstdint>
#include <string>

enum RomKind : int32_t {
  RomKindNone = -1,
  RomKindTos = 0,
  RomKindDiagnosticCartridge = 1,
  RomKindApplicationCartridge = 2,
};

constexpr uint32_t kRomHeaderSize = 64;
constexpr uint32_t kRomPathSize = 256;  // 255 characters and the terminating zero

struct RomEntry {
  uint32_t active;
  uint32_t id;
  RomKind kind;
  char path[kRomPathSize];
  uint8_t header[kRomHeaderSize];  // zero past the end of a shorter file
  RomEntry* next;                  // the next older entry
  uint32_t missing;                // listed in the configuration, but the file was not there
};

// What romListAddChecked did with a path.
enum RomAddStatus : int32_t {
  RomAddAdded = 0,
  RomAddDuplicate,    // the path is listed already
  RomAddTooLong,      // longer than an entry holds
  RomAddMissing,      // no file of that name
  RomAddNotReadable,  // a folder, a FIFO or device, or no permission
  RomAddUnknownKind,  // neither a TOS image nor a cartridge
  RomAddBadTos,       // a TOS image that cannot run (cut short, or a base the map cannot hold)
};

struct RomList {
  uint32_t nextId = 0;
  RomEntry* head = nullptr;  // the newest entry
  ~RomList();
};

extern RomList g_romList;

// Kind of a file from its first bytes (count valid bytes of header).
RomKind romClassify(const uint8_t* header, uint32_t count);

// List operations (ids; index 0 is the newest entry).
void romListInit();
void romListClear();
int32_t romListAdd(const char* path);
// romListAdd saying why a path was refused (reason, when given, in a sentence).
int32_t romListAddChecked(const char* path, RomAddStatus* status, std::string* reason = nullptr);
// Keeps a listed entry whose file is missing now, with its active flag: it is saved again,
// shown as missing, never loaded or selected. Answers its id (-1 for a duplicate or over-long
// path).
int32_t romListAddMissing(const char* path, bool active);
// The entry's file was missing when it was listed.
bool romListIsMissing(int32_t id);
void romListRemove(int32_t id);
const uint8_t* romListGetHeader(int32_t id);
RomKind romListGetKind(int32_t id);
int32_t romListCount();
int32_t romListIdAt(int32_t index);
const char* romListGetPath(int32_t id);
uint32_t romListIsActive(int32_t id);
void romListSelect(int32_t id);
int32_t romListFirstActive(bool cartridge);

// TOS image loading: success shows in g_bTosLoaded. A refused image (larger than the ROM area,
// shorter than its header, a base address the map cannot hold, a path longer than g_tosPath)
// leaves its reason in g_tosLoadError; a file that cannot be opened leaves it empty.
constexpr uint32_t kTosPathSize = 260;
extern uint8_t g_bTosLoaded;
extern char g_tosPath[kTosPathSize];
extern char g_tosLoadError[512];
void tosLoadImage(const char* path);
