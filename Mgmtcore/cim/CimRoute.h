// The frame of every CIM route: the caller's host handle resolved into a
// copy of its CIMCredentials entry (1 when the CIM host table has none or
// there is no table, 301 for a table key that names no host: nothing sent,
// no caller buffer written), the call made with that copy, which a change
// of the table during the call does not touch, and the copy wiped after.
#pragma once
#include <cstdint>
#include <cstring>
#include <utility>

#include "cim/CimHostTable.h"
#include "mgmtcore/rm_api.h"

namespace cim {

// The route's own copy of the host entry; it holds the host's password
// until the call ends.
class RouteEntry {
 public:
  RouteEntry() = default;
  RouteEntry(const RouteEntry&) = delete;
  RouteEntry& operator=(const RouteEntry&) = delete;
  // A plain memset of a dying local may be left out by the compiler.
  ~RouteEntry() { explicit_bzero(&entry_, sizeof entry_); }

  uint32_t Resolve(RM_HostAddr host) { return GetCimHostEntryByHandle(host, &entry_); }
  const CIMCredentials& get() const { return entry_; }

 private:
  CIMCredentials entry_{};
};

template <class Call>
uint32_t RouteToCim(RM_HostAddr host, Call&& call) {
  RouteEntry entry;
  if (const uint32_t status = entry.Resolve(host); status != kStatusOk) return status;
  return std::forward<Call>(call)(entry.get());
}

}  // namespace cim
