// Loading libraries at run time. Two kinds stand behind one handle type:
//   - built-in libraries: tables of entry points that the platform's own stand-ins register
//     under a file name ("ddraw.dll"); names are matched without regard to case;
//   - real shared objects, opened with dlopen, and only by absolute path (never through a
//     search path or the current directory).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/WinTypes.h"

namespace platform {

using TLibraryEntries = std::vector<std::pair<std::string, void*>>;

// Registers (or replaces) a built-in library. Handles already given out stay valid.
void RegisterBuiltinLibrary(std::string_view FileName, TLibraryEntries Entries);
// Removes a built-in library, so that loading it fails (for tests of a missing library).
void UnregisterBuiltinLibrary(std::string_view FileName);

// 0 when the library is neither registered nor an absolute path of a regular file that
// dlopen accepts.
HMODULE LoadLibraryA(std::string_view FileName);
// nullptr when the entry is missing or the handle is 0.
FARPROC GetProcAddress(HMODULE Module, std::string_view ProcName);
BOOL FreeLibrary(HMODULE Module);

// How many times LoadLibraryA has opened a library since start (for tests of caching).
int LibraryLoadCount();
// How many libraries are open now (for tests that a refused library was released).
int OpenLibraryCount();

}  // namespace platform
