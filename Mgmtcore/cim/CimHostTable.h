// The process-wide table of CIM hosts: one CIMCredentials record per host,
// keyed by its address text. The library's start creates it, the exits
// delete it; the front ends change it through the library's exports, and
// every CIM route resolves its host handle to a copy of an entry here.
//
// Answers: 0, or 1 for every failure of the table itself (no table, null
// argument, duplicate on add, absent on remove or lookup, unknown
// operation); 193 when the table cannot be allocated; 301 when a
// table-form handle's key is not in the address table.
#pragma once
#include <cstdint>
#include <set>

#include "mgmtcore/rm_api.h"  // CIMCredentials, the exported operations
#include "base/Threads.h"
#include "remote/address/HostAddr.h"

// One entry: the record by value. Entries sort by their host text compared
// byte by byte over the longer text's length, at most 63 bytes, so a
// prefix sorts first (10.0.0.1 before 10.0.0.10), case counts, and texts
// equal in their first 63 bytes are one host.
class CCimCredentialsEntry {
 public:
  explicit CCimCredentialsEntry(const CIMCredentials& record) : record_(record) {}
  // Wipes the record: the memory it goes back with holds no password.
  virtual ~CCimCredentialsEntry();
  CCimCredentialsEntry(const CCimCredentialsEntry&) = default;
  CCimCredentialsEntry& operator=(const CCimCredentialsEntry&) = default;

  bool operator<(const CCimCredentialsEntry& other) const;
  const CIMCredentials& Record() const { return record_; }

 private:
  CIMCredentials record_;
};

// The ordered set with its lock and a walk cursor. Every member but Count
// takes the lock itself; a walk (GetFirst/GetNext) runs under Lock().
class CCimList : public std::set<CCimCredentialsEntry> {
 public:
  CCimList() = default;
  virtual ~CCimList();

  // 1 when inserted, 0 when the host is present or the record is null.
  int Add(const CIMCredentials* record);
  // 1 when erased, 0 when absent.
  int Remove(const CIMCredentials& record);
  // The host's entry becomes 'record' in one step (added when absent).
  void Replace(const CIMCredentials& record);
  // Copies the entry of 'host' (its first 63 bytes) into 'out' under the
  // lock; false when there is none.
  bool CopyOut(const char* host, CIMCredentials* out);
  // Copies the first entry whose host text is an IPv6 address equal to
  // 'address' (16 bytes), however the text writes it; false when none.
  bool CopyOutIPv6(const uint8_t* address, CIMCredentials* out);
  uint32_t Count() const { return static_cast<uint32_t>(size()); }

  void ResetCursor();
  const CCimCredentialsEntry* GetFirst();
  const CCimCredentialsEntry* GetNext();

  void Lock() { lock_.Lock(); }
  void Unlock() { lock_.Unlock(); }

 private:
  core::CKvtThreadLock lock_;
  const_iterator current_ = end();
  const_iterator next_ = end();
};

// The table's exported operations (InitCimLookupTable ... GetCimEntries)
// are declared in mgmtcore/rm_api.h.

// Table form through the address table (301 for an unknown key), else the
// proxy address. The first step of every CIM route.
uint32_t GetCimHostEntryByHandle(RM_HostAddr handle, CIMCredentials* out);
// Whether the table exists (the start and the tests).
bool CimLookupTableExists();
