// The process-wide host address table: any 20-byte RM_HostAddrV2 gets a
// short key, so that the 8-byte RM_HostAddr can carry an IPv6 host (the
// table form: kind, 0xAE, 0, 0, key). A reverse index keeps one key per
// address. Keys start at 101 and are never reused in a process, so a
// handle stays meaningful for the life of the process that made it.
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "base/Threads.h"
#include "remote/address/AddressText.h"
#include "remote/address/HostAddr.h"
#include "remote/address/ItemList.h"

// Key -> heap copy of the record (owned by the table).
class CKvtIPAddrTable : public CKvtItemList {
 public:
  static constexpr uint32_t kBaseKey = 100;
  CKvtIPAddrTable() : CKvtItemList(kBaseKey) {}
  ~CKvtIPAddrTable() override;
};

// An entry of the reverse index: one address and its key.
class CKvtDupIPAddrTableEntry {
 public:
  CKvtDupIPAddrTableEntry(const RM_HostAddrV2& record, int32_t key) : record_(record), key_(key) {}
  virtual ~CKvtDupIPAddrTableEntry() = default;
  // IPv4 before IPv6; within a family the address bytes (4 or 16) decide,
  // compared as unsigned bytes. Port and the CIM bit take no part.
  virtual bool Less(const CKvtDupIPAddrTableEntry& other) const;

  const RM_HostAddrV2& Record() const { return record_; }
  int32_t Key() const { return key_; }

 private:
  RM_HostAddrV2 record_;
  int32_t key_;
};

// The reverse index: address -> key.
class CKvtIpAddrDupTable {
 public:
  CKvtIpAddrDupTable() = default;
  virtual ~CKvtIpAddrDupTable() = default;
  // 1 when stored, 0 when the address is already present.
  int Insert(int32_t key, const RM_HostAddrV2& record);
  // The key of that address, or false.
  bool Find(const RM_HostAddrV2& record, int32_t* key);
  // 1 when an entry was removed.
  int Remove(const RM_HostAddrV2& record);

 private:
  struct ByLess {
    bool operator()(const CKvtDupIPAddrTableEntry& a, const CKvtDupIPAddrTableEntry& b) const { return a.Less(b); }
  };
  std::set<CKvtDupIPAddrTableEntry, ByLess> set_;
  core::CKvtThreadLock lock_;
  core::CKvtThreadLock removeLock_;
};

namespace remote {

// The table and its reverse index, kept consistent by these operations.
// The process has one (OobAddressTable::process()); tests make their own.
class OobAddressTable {
 public:
  OobAddressTable() = default;
  // 4 when 'handle' is null; 1 when the table refuses the key; else 0.
  uint32_t add(RM_HostAddr* handle, const RM_HostAddrV2& record);
  // 0, or 1 when the table lacks the key the index names.
  uint32_t remove(const RM_HostAddrV2& record);
  // Reads the key from bytes 4-7 only; 301 when no entry has it.
  uint32_t get(const RM_HostAddr& handle, RM_HostAddrV2* record);
  // Drops every address; the keys handed out stay unused. For tests: the
  // table keeps an address's first record, port included, and a test's
  // agents listen on ports of their own.
  void clear();

  static OobAddressTable& process();

 private:
  CKvtIPAddrTable table_;
  CKvtIpAddrDupTable index_;
};

}  // namespace remote

uint32_t AddOOBAddressToTable(RM_HostAddr* handle, RM_HostAddrV2 record);
uint32_t RemoveOOBAddressFromTable(RM_HostAddrV2 record);
uint32_t GetOOBAddressFromTable(RM_HostAddr handle, RM_HostAddrV2* record);

namespace remote {
// A host address as the traces name it: the dotted IPv4 address of the
// direct form, the address text of the table's record for the table form
// (empty when the key is unknown).
std::string HostAddrText(const RM_HostAddr& host);
}  // namespace remote
