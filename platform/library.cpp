#include "platform/library.h"

#include <strings.h>

#include <cstddef>
#include <string>
#include <deque>

#include "platform/stx/stx_library.h"

struct PfLibrary {
  std::string name;
  PfLibrarySymbolLookup lookup;
};

namespace {

// The registered libraries, and every handle handed out. Neither is ever freed (not even at
// exit), so a handle stays valid for the rest of the process, as a loaded library does.
std::deque<PfLibrary>& libraryTable() {
  static auto* table = new std::deque<PfLibrary>{{"pasti.dll", stxLibrarySymbol}};
  return *table;
}

std::deque<PfLibrary>& loadedLibraries() {
  static auto* loaded = new std::deque<PfLibrary>;
  return *loaded;
}

PfLibrary* findLibrary(const char* name) {
  for (PfLibrary& library : libraryTable()) {
    if (strcasecmp(library.name.c_str(), name) == 0) return &library;
  }
  return nullptr;
}

}  // namespace

PfLibrary* pfLoadLibrary(const char* name) {
  if (name == nullptr) return nullptr;
  PfLibrary* library = findLibrary(name);
  if (library == nullptr || library->lookup == nullptr) return nullptr;
  // The handle keeps the lookup of this moment, whatever is registered later.
  loadedLibraries().push_back(PfLibrary{library->name, library->lookup});
  return &loadedLibraries().back();
}

void* pfGetProcAddress(PfLibrary* library, const char* symbol) {
  if (library == nullptr || symbol == nullptr || library->lookup == nullptr) return nullptr;
  return library->lookup(symbol);
}

void pfRegisterLibrary(const char* name, PfLibrarySymbolLookup lookup) {
  if (name == nullptr) return;
  PfLibrary* library = findLibrary(name);
  if (library != nullptr) {
    library->lookup = lookup;
  } else {
    libraryTable().push_back(PfLibrary{name, lookup});
  }
}
