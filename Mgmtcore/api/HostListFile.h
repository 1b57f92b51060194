// The host list file "hbahosts.lst" in the install folder: one managed host
// a line, "%-48s# %s\n" (the address text left-justified in 48 columns, "# "
// and the host name). This module is its only writer: every read-modify-
// write runs under the named lock "hbahost_lock" (5000 ms wait), an append
// is flushed before the lock is released, and a rewrite goes through
// "t_hbahosts.lst" in the same folder, renamed over the list in one step so
// that a failure at any point leaves the old list whole.
//
// Lines are written with LF; LF and CR LF lines are read. A host name must
// be 1-64 characters of letters, digits, '-', '.' and '_' (a name from the
// wire that could add or hide lines is refused before the file is touched).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "remote/address/HostAddr.h"

namespace api {

inline constexpr const char* kHostListFileName = "hbahosts.lst";
inline constexpr const char* kHostListLockName = "hbahost_lock";
inline constexpr size_t kMaxHostListName = 64;

// Statuses of the writers.
inline constexpr uint32_t kHostListOk = 0;
inline constexpr uint32_t kHostListFailed = 1;
inline constexpr uint32_t kHostListBadName = 4;

bool ValidHostListName(std::string_view name);

// One line as the writers read it. 'hostEntry' is false for a line that is
// kept as it is by a rewrite without naming a host (a comment line of seven
// or more characters, a leading token of digits and dots that is no IPv4
// address). Rejected lines (blank, shorter than seven characters, a name in
// place of the address, an unclosed bracket) give no value.
struct HostListLine {
  bool hostEntry = false;
  std::string address;
  std::optional<long> port;  // 1024-65535 when given
  std::string name;
};
std::optional<HostListLine> ParseHostListLine(std::string_view line);

// Register 'name' at 'address': appends its line, leaves an exact single
// line alone, or rewrites the list without every line naming the address
// or the name and appends the line. 0, 4 for a refused name, 1 for any
// failure (lock, open, write, rename) with the list as it was.
uint32_t AddHostListEntry(const RM_HostAddrV2& address, const char* name);
// Removes every line naming the address or the name; a missing list is
// success. Same statuses.
uint32_t RemoveHostListEntry(const RM_HostAddrV2& address, const char* name);

// Test hook: the rename of the temporary file over the list (default
// std::filesystem::rename). Returns true on success.
void SetHostListRenameForTest(std::function<bool(const std::string& from, const std::string& to)> rename);

}  // namespace api
