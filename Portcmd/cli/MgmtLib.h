// Lazy loading of the management library. The library is loaded on the
// first RM_ call (RM_InitLib) and each function is resolved by name on its
// first use, as the product's delayed import does. A library or function
// that cannot be found is reported (the caption is the program's name) and
// ends the program with -1.
//
// Call an RM_ operation as RMCALL(RM_GetHBAAttributes)(host, wwn, list, &size);
// its prototype comes from mgmtcore/rm_api.h.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mgmtcore/rm_api.h"

namespace portcmd::mgmt {

inline constexpr const char* kLibraryFile = "libMgmtcore.so";

// The folders searched for the library, in order: the install folder's
// Common folder (registry SVManagerDir), the program's own folder and the
// Common folder beside it.
std::vector<std::filesystem::path> LibrarySearchFolders();

// Address of an exported function; ends the program (ProgramExit -1) when
// the library or the function cannot be found.
void* Resolve(const char* name);

// Forget the loaded library and the resolved functions (tests load another
// library, or none, in the same process).
void Unload();

template <typename Fn>
Fn ResolveAs(const char* name) {
  return reinterpret_cast<Fn>(Resolve(name));
}

// The number of the library's loading: Unload() starts the next one.
uint64_t LoadingNumber();

// One call site's function, kept for the loading it was resolved in (a
// command calls a few functions per run, some in loops).
struct CallSite {
  std::atomic<uint64_t> loading{0};
  std::atomic<void*> function{nullptr};
};
template <typename Fn>
Fn ResolveAt(CallSite& site, const char* name) {
  const uint64_t loading = LoadingNumber();
  if (site.loading.load(std::memory_order_acquire) == loading)
    return reinterpret_cast<Fn>(site.function.load(std::memory_order_relaxed));
  void* function = Resolve(name);
  site.function.store(function, std::memory_order_relaxed);
  site.loading.store(loading, std::memory_order_release);
  return reinterpret_cast<Fn>(function);
}

}  // namespace portcmd::mgmt

#define RMCALL(fn)                                                                                       \
  (::portcmd::mgmt::ResolveAt<decltype(&::fn)>(                                                          \
      []() -> ::portcmd::mgmt::CallSite& {                                                               \
        static ::portcmd::mgmt::CallSite site;                                                           \
        return site;                                                                                     \
      }(),                                                                                               \
      #fn))
