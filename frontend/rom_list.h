// The list of ROM image files (TOS images and cartridges), classified by their first bytes, with
// at most one active TOS and one active cartridge; and the loading of a TOS image into the ROM
// area.
#pragma once

#include <cstdint>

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
