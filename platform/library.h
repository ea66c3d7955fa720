// Libraries loaded at run time by name, and the addresses of their exports. The libraries this
// program can load are built in: each is a name and a function that answers the address of an
// export by its name. Names compare without case ("Pasti.dll" finds "pasti.dll").
#pragma once

struct PfLibrary;

// Answers the address of the export called name, or null when the library has none.
using PfLibrarySymbolLookup = void* (*)(const char* name);

// Set-up: null when no library of that name can be loaded.
PfLibrary* pfLoadLibrary(const char* name);
// The export called symbol, or null.
void* pfGetProcAddress(PfLibrary* library, const char* symbol);

// Adds a library under name, or replaces the one of that name; a null lookup removes it, so
// that loading it fails. Libraries already loaded keep the lookup they were loaded with.
void pfRegisterLibrary(const char* name, PfLibrarySymbolLookup lookup);
