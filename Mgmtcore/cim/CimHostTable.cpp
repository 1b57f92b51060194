/*
 * Keeps the credentials of CIM hosts in one ordered, process-wide set and hands out copies of its
 * records. Each exported operation first takes its own shared reference to the table, then works
 * under the table's own lock, so deleting or replacing the table does not pull it from under a
 * running call. Lookups by handle or address are turned into host text and end in the same text
 * search, with a second search by parsed address for IPv6. InitCimLookupTable has to run before
 * the other operations can succeed, apart from the delete.
 */
#include "cim/CimHostTable.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "hostfiles/Readers.h"
#include "plat/export.h"
#include "remote/address/AddressTable.h"

namespace {

constexpr size_t kKeyBytes = 63;

// The table of the process. The start and the exits replace the pointer;
// each operation works on the table it found, so a table being deleted is
// freed only after the last operation that holds it.
std::mutex gTableMu;
std::shared_ptr<CCimList> gTable;

std::shared_ptr<CCimList> Table() {
  std::lock_guard<std::mutex> lock(gTableMu);
  return gTable;
}

CIMCredentials KeyRecord(const char* host) {
  CIMCredentials record{};
  std::strncpy(record.IpAddress, host, kKeyBytes);
  return record;
}

}  // namespace

// A plain memset of a dying object may be left out by the compiler.
CCimCredentialsEntry::~CCimCredentialsEntry() { explicit_bzero(&record_, sizeof record_); }

bool CCimCredentialsEntry::operator<(const CCimCredentialsEntry& other) const {
  const size_t a = strnlen(record_.IpAddress, sizeof record_.IpAddress);
  const size_t b = strnlen(other.record_.IpAddress, sizeof other.record_.IpAddress);
  const size_t n = std::min(std::max(a, b), kKeyBytes);
  return std::memcmp(record_.IpAddress, other.record_.IpAddress, n) < 0;
}

CCimList::~CCimList() { clear(); }

int CCimList::Add(const CIMCredentials* record) {
  if (record == nullptr) return 0;
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  return emplace(*record).second ? 1 : 0;
}

int CCimList::Remove(const CIMCredentials& record) {
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  return erase(CCimCredentialsEntry(record)) > 0 ? 1 : 0;
}

void CCimList::Replace(const CIMCredentials& record) {
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  // The erase is needed: a set does not insert an element equal to one it holds, so emplace alone
  // would keep the old credentials.
  erase(CCimCredentialsEntry(record));
  emplace(record);
}

bool CCimList::CopyOut(const char* host, CIMCredentials* out) {
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  auto it = find(CCimCredentialsEntry(KeyRecord(host)));
  if (it == end()) return false;
  *out = it->Record();
  return true;
}

bool CCimList::CopyOutIPv6(const uint8_t* address, CIMCredentials* out) {
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  for (const CCimCredentialsEntry& entry : *this) {
    const CIMCredentials& record = entry.Record();
    // One byte longer than the field and zeroed, so the text ends even when the field is filled to
    // its last byte.
    char text[sizeof record.IpAddress + 1] = {};
    std::memcpy(text, record.IpAddress, strnlen(record.IpAddress, sizeof record.IpAddress));
    in6_addr parsed{};
    // IPv4 texts and host names do not parse as IPv6 and are passed over. "FE80::1" and
    // "fe80:0:0:0:0:0:0:1" parse to the same 16 bytes and both match.
    if (inet_pton(AF_INET6, text, &parsed) == 1 && std::memcmp(&parsed, address, sizeof parsed) == 0) {
      *out = record;
      return true;
    }
  }
  return false;
}

void CCimList::ResetCursor() { current_ = next_ = begin(); }

const CCimCredentialsEntry* CCimList::GetFirst() {
  ResetCursor();
  return GetNext();
}

const CCimCredentialsEntry* CCimList::GetNext() {
  current_ = next_;
  if (current_ == end()) return nullptr;
  // Moves on before the entry is returned, so next_ stays valid even if the caller erases that
  // entry. The returned pointer does not survive such an erase.
  ++next_;
  return &*current_;
}

KVT_EXPORT RM_STATUS InitCimLookupTable(void) {
  std::shared_ptr<CCimList> table(new (std::nothrow) CCimList);
  std::lock_guard<std::mutex> lock(gTableMu);
  // Replaces a table that already exists, with its entries. If the allocation failed, this stores
  // null and no table is left.
  gTable = std::move(table);
  return gTable ? kStatusOk : kStatusBufferAllocation;
}

KVT_EXPORT RM_STATUS DeleteCimLookupTable(void) {
  std::lock_guard<std::mutex> lock(gTableMu);
  gTable.reset();
  return kStatusOk;
}

bool CimLookupTableExists() { return Table() != nullptr; }

KVT_EXPORT RM_STATUS ClearCimLookupTable(void) {
  auto table = Table();
  if (!table) return kStatusError;
  table->Lock();
  table->clear();
  // clear() invalidates the cursor's iterators, so they must be set again before the lock is
  // released.
  table->ResetCursor();
  table->Unlock();
  return kStatusOk;
}

KVT_EXPORT RM_STATUS HandleCimHostEntry(const CIMCredentials* record, int32_t operation) {
  auto table = Table();
  if (!table || record == nullptr) return kStatusError;
  if (operation == RM_CIM_ENTRY_REMOVE) return table->Remove(*record) ? kStatusOk : kStatusError;
  if (operation != RM_CIM_ENTRY_ADD && operation != RM_CIM_ENTRY_REPLACE) return kStatusError;
  CIMCredentials stored{};
  uint32_t status = kStatusError;
  // Every copy the table hands out is read as text: only a record whose
  // texts end within their fields is stored.
  if (hostfiles::CopyBoundedCimRecord(*record, &stored)) {
    if (operation == RM_CIM_ENTRY_ADD) {
      status = table->Add(&stored) ? kStatusOk : kStatusError;
    } else {
      // Under one hold of the lock: a lookup meanwhile finds the old entry
      // or the new one, never none.
      table->Replace(stored);
      status = kStatusOk;
    }
  }
  // The local copy holds credentials, so it is wiped on both the stored and the refused path.
  explicit_bzero(&stored, sizeof stored);
  return status;
}

KVT_EXPORT RM_STATUS GetCimHostEntry(const char* host, CIMCredentials* out) {
  auto table = Table();
  if (!table || host == nullptr || out == nullptr) return kStatusError;
  return table->CopyOut(host, out) ? kStatusOk : kStatusError;
}

KVT_EXPORT RM_STATUS GetCimHostEntryByProxyAddr(RM_HostAddr handle, CIMCredentials* out) {
  if (handle.kind != RM_HOSTADDR_KIND_CIM || out == nullptr) return kStatusError;
  char key[20];
  std::snprintf(key, sizeof key, "%u.%u.%u.%u", handle.address[0], handle.address[1], handle.address[2],
                handle.address[3]);
  return GetCimHostEntry(key, out);
}

KVT_EXPORT RM_STATUS GetCimHostEntryByIpAddr(const RM_HostAddrV2* address, CIMCredentials* out) {
  if (address == nullptr || !(address->flags & RM_HOSTADDRV2_CIM) || out == nullptr) return kStatusError;
  char key[64];
  if (!RM_IsIPv6(*address)) {
    std::snprintf(key, sizeof key, "%u.%u.%u.%u", address->address[0], address->address[1], address->address[2],
                  address->address[3]);
    return GetCimHostEntry(key, out);
  }
  IPAddrToStringA(address, key);
  // The exact text is tried first through the ordered search. The fallback below parses entries
  // one by one.
  if (GetCimHostEntry(key, out) == kStatusOk) return kStatusOk;
  // The entry keeps the text its user wrote ("FE80::1", groups written
  // out), which this text need not match.
  auto table = Table();
  return table && table->CopyOutIPv6(address->address, out) ? kStatusOk : kStatusError;
}

uint32_t GetCimHostEntryByHandle(RM_HostAddr handle, CIMCredentials* out) {
  if (handle.form == RM_HOSTADDR_TABLE_FORM) {
    RM_HostAddrV2 record{};
    const uint32_t status = GetOOBAddressFromTable(handle, &record);
    // Passed on unchanged, so the caller can tell an unknown handle from a host that has no entry.
    if (status != 0) return status;
    return GetCimHostEntryByIpAddr(&record, out);
  }
  return GetCimHostEntryByProxyAddr(handle, out);
}

KVT_EXPORT RM_STATUS GetCimCount(uint32_t* count) {
  auto table = Table();
  if (!table) return kStatusError;
  // Count() does not take the lock itself, so it is held here around the read.
  table->Lock();
  const uint32_t n = table->Count();
  table->Unlock();
  if (count != nullptr) *count = n;
  return kStatusOk;
}

// Fills caller-owned records in host order under one hold of the lock. A null slot is skipped but
// still uses up its entry. With 3 entries and a count of 5, slots 0 to 2 are copied and slots 3
// and 4 zeroed; surplus entries are left out without an error.
KVT_EXPORT RM_STATUS GetCimEntries(uint32_t count, CIMCredentials** records) {
  auto table = Table();
  if (!table || records == nullptr || count == 0) return kStatusError;
  table->Lock();
  uint32_t slot = 0;
  for (const CCimCredentialsEntry* e = table->GetFirst(); e != nullptr && slot < count; e = table->GetNext(), ++slot)
    if (records[slot] != nullptr) *records[slot] = e->Record();
  for (; slot < count; ++slot)
    if (records[slot] != nullptr) std::memset(records[slot], 0, sizeof(CIMCredentials));
  table->Unlock();
  return kStatusOk;
}
