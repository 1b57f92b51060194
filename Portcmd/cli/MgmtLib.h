// Lazy loading of the management library. The library is loaded on the
// first RM_ call (RM_InitLib) and each function is resolved by name on its
// first use, as the product's delayed import does. A library or function
// that cannot be found is reported (the caption is the program's name) and
// ends the program with -1.
//
// Call an RM_ operation as RMCALL(RM_GetHBAAttributes)(host, wwn, list, &size);
// its prototype comes from mgmtcore/rm_api.h.
#pragma once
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

}  // namespace portcmd::mgmt

#define RMCALL(fn) (::portcmd::mgmt::ResolveAs<decltype(&::fn)>(#fn))
