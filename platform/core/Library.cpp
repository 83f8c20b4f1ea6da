/*
 * Emulates the module loader over one process-wide registry guarded by a single mutex.
 * LoadLibraryA first reuses an open module with the same lower-cased name, then a registered
 * built-in entry table, and otherwise dlopens an absolute path. Handles are counter values rather
 * than addresses, and GetProcAddress and FreeLibrary look them up in the open map. A module is
 * dropped, with its dlopen handle closed, when its count reaches zero.
 */
#include "platform/core/Library.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/core/RegularFile.h"
#include "platform/core/SysUtils.h"

namespace platform {
namespace {

struct TModule {
  std::string Key;           // lower-cased name of a built-in library, or the path
  TLibraryEntries Entries;   // built-in entry points
  void* Dl = nullptr;        // dlopen handle of a real shared object
  int RefCount = 0;
};

struct TRegistry {
  std::mutex Lock;
  std::map<std::string, TLibraryEntries> Builtins;  // by lower-cased file name
  std::map<std::uintptr_t, std::unique_ptr<TModule>> Open;
  // Handles start here and step by 0x10 (0x1000, 0x1010, ...), so their values only grow.
  std::uintptr_t NextHandle = 0x1000;
  int Loads = 0;
};

TRegistry& Registry() {
  static TRegistry r;
  return r;
}

}  // namespace

void RegisterBuiltinLibrary(std::string_view FileName, TLibraryEntries Entries) {
  auto& r = Registry();
  std::lock_guard<std::mutex> g(r.Lock);
  r.Builtins[AnsiLowerCase(FileName)] = std::move(Entries);
}

void UnregisterBuiltinLibrary(std::string_view FileName) {
  auto& r = Registry();
  std::lock_guard<std::mutex> g(r.Lock);
  r.Builtins.erase(AnsiLowerCase(FileName));
}

HMODULE LoadLibraryA(std::string_view FileName) {
  auto& r = Registry();
  std::lock_guard<std::mutex> g(r.Lock);
  std::string key = AnsiLowerCase(FileName);
  // An open module of the same name is shared, as the system loader does.
  for (auto& [h, m] : r.Open) {
    if (m->Key == key) {
      ++m->RefCount;
      return reinterpret_cast<HMODULE>(h);
    }
  }
  auto m = std::make_unique<TModule>();
  m->Key = key;
  auto it = r.Builtins.find(key);
  if (it != r.Builtins.end()) {
    m->Entries = it->second;
  } else {
    std::string path(FileName);
    // A name that is neither a built-in nor an absolute path fails.
    if (path.empty() || path[0] != '/') return nullptr;  // never a search path
    // The loader would wait for good on a named pipe of that name.
    const int fd = OpenRegularFile(path.c_str(), O_RDONLY);
    if (fd < 0) return nullptr;
    ::close(fd);
    m->Dl = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m->Dl) return nullptr;
  }
  m->RefCount = 1;
  // Counts fresh loads only; a shared reuse above raises RefCount but not Loads.
  ++r.Loads;
  std::uintptr_t h = r.NextHandle;
  r.NextHandle += 0x10;
  r.Open[h] = std::move(m);
  return reinterpret_cast<HMODULE>(h);
}

FARPROC GetProcAddress(HMODULE Module, std::string_view ProcName) {
  auto& r = Registry();
  std::lock_guard<std::mutex> g(r.Lock);
  auto it = r.Open.find(reinterpret_cast<std::uintptr_t>(Module));
  if (it == r.Open.end()) return nullptr;
  TModule& m = *it->second;
  // Real modules resolve through dlsym; built-ins match by exact, case-sensitive entry name.
  if (m.Dl) return ::dlsym(m.Dl, std::string(ProcName).c_str());
  for (auto& [name, fn] : m.Entries)
    if (name == ProcName) return fn;
  return nullptr;
}

BOOL FreeLibrary(HMODULE Module) {
  auto& r = Registry();
  std::lock_guard<std::mutex> g(r.Lock);
  auto it = r.Open.find(reinterpret_cast<std::uintptr_t>(Module));
  // An unknown or already freed handle gives FALSE and changes nothing.
  if (it == r.Open.end()) return FALSE;
  if (--it->second->RefCount == 0) {
    if (it->second->Dl) ::dlclose(it->second->Dl);
    r.Open.erase(it);
  }
  return TRUE;
}

int LibraryLoadCount() {
  auto& r = Registry();
  std::lock_guard<std::mutex> g(r.Lock);
  return r.Loads;
}

int OpenLibraryCount() {
  auto& r = Registry();
  std::lock_guard<std::mutex> g(r.Lock);
  return static_cast<int>(r.Open.size());
}

}  // namespace platform
