// Management-host registration's entries of the host list file
// "hbahosts.lst" (module hostfiles: paths, lock, appends and rewrites): one
// line a registered host, "%-48s# %s\n" (the address text left-justified in
// 48 columns, "# " and the host name).
//
// A host name must be 1-64 characters of letters, digits, '-', '.' and '_'
// (a name from the wire that could add or hide lines is refused before the
// file is touched).
#pragma once
#include <cstdint>
#include <string_view>

#include "remote/address/HostAddr.h"

namespace api {

inline constexpr size_t kMaxHostListName = 64;

// Statuses of the writers.
inline constexpr uint32_t kHostListOk = 0;
inline constexpr uint32_t kHostListFailed = 1;
inline constexpr uint32_t kHostListBadName = 4;

bool ValidHostListName(std::string_view name);

// Register 'name' at 'address': appends its line, leaves an exact single
// line alone, or rewrites the list without every line naming the address
// or the name and appends the line. 0, 4 for a refused name, 1 for any
// failure (lock, open, write, rename) with the list as it was.
uint32_t AddHostListEntry(const RM_HostAddrV2& address, const char* name);
// Removes every line naming the address or the name; a missing list is
// success. Same statuses.
uint32_t RemoveHostListEntry(const RM_HostAddrV2& address, const char* name);

}  // namespace api
