#include "remote/address/AddressTable.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

CKvtIPAddrTable::~CKvtIPAddrTable() {
  for (const CKvtItemEntry* e = WalkFirst(); e; e = WalkNext()) {
    delete static_cast<RM_HostAddrV2*>(e->Value());
    e->Unlock();
  }
}

bool CKvtDupIPAddrTableEntry::Less(const CKvtDupIPAddrTableEntry& other) const {
  bool v6 = RM_IsIPv6(record_), otherV6 = RM_IsIPv6(other.record_);
  if (v6 != otherV6) return !v6;
  return std::memcmp(record_.address, other.record_.address, RM_AddressLength(record_)) < 0;
}

int CKvtIpAddrDupTable::Insert(int32_t key, const RM_HostAddrV2& record) {
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  return set_.insert(CKvtDupIPAddrTableEntry(record, key)).second ? 1 : 0;
}

bool CKvtIpAddrDupTable::Find(const RM_HostAddrV2& record, int32_t* key) {
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  auto it = set_.find(CKvtDupIPAddrTableEntry(record, 0));
  if (it == set_.end()) return false;
  if (key) *key = it->Key();
  return true;
}

int CKvtIpAddrDupTable::Remove(const RM_HostAddrV2& record) {
  std::lock_guard<core::CKvtThreadLock> guard(lock_);
  std::lock_guard<core::CKvtThreadLock> removal(removeLock_);
  return set_.erase(CKvtDupIPAddrTableEntry(record, 0)) ? 1 : 0;
}

namespace remote {

uint32_t OobAddressTable::add(RM_HostAddr* handle, const RM_HostAddrV2& record) {
  if (!handle) return 4;
  int32_t key = 0;
  if (!index_.Find(record, &key)) {
    auto* copy = new RM_HostAddrV2(record);
    if (!table_.Add(copy, &key)) {
      delete copy;
      return 1;
    }
    index_.Insert(key, record);
  }
  std::memset(handle, 0, sizeof(*handle));
  handle->kind = (record.flags & RM_HOSTADDRV2_CIM) ? RM_HOSTADDR_KIND_CIM : RM_HOSTADDR_KIND_TCP;
  handle->form = RM_HOSTADDR_TABLE_FORM;
  RM_SetHostAddrKey(*handle, static_cast<uint32_t>(key));
  return 0;
}

uint32_t OobAddressTable::remove(const RM_HostAddrV2& record) {
  int32_t key = 0;
  if (!index_.Find(record, &key)) return 0;
  // Take the stored record out before the entry goes, then release it.
  RM_HostAddrV2* stored = nullptr;
  if (const CKvtItemEntry* e = table_.Find(key)) {
    stored = static_cast<RM_HostAddrV2*>(e->Value());
    e->Unlock();
  }
  if (!table_.Remove(key)) return 1;
  delete stored;
  index_.Remove(record);
  return 0;
}

uint32_t OobAddressTable::get(const RM_HostAddr& handle, RM_HostAddrV2* record) {
  const CKvtItemEntry* e = table_.Find(static_cast<int32_t>(RM_HostAddrKey(handle)));
  if (!e) return 301;
  if (record) std::memcpy(record, e->Value(), sizeof(*record));
  e->Unlock();
  return 0;
}

void OobAddressTable::clear() {
  std::vector<RM_HostAddrV2> records;
  for (const CKvtItemEntry* e = table_.WalkFirst(); e; e = table_.WalkNext()) {
    records.push_back(*static_cast<const RM_HostAddrV2*>(e->Value()));
    e->Unlock();
  }
  for (const RM_HostAddrV2& r : records) remove(r);
}

OobAddressTable& OobAddressTable::process() {
  static OobAddressTable table;
  return table;
}

}  // namespace remote

uint32_t AddOOBAddressToTable(RM_HostAddr* handle, RM_HostAddrV2 record) {
  return remote::OobAddressTable::process().add(handle, record);
}

uint32_t RemoveOOBAddressFromTable(RM_HostAddrV2 record) { return remote::OobAddressTable::process().remove(record); }

uint32_t GetOOBAddressFromTable(RM_HostAddr handle, RM_HostAddrV2* record) {
  return remote::OobAddressTable::process().get(handle, record);
}

std::string remote::HostAddrText(const RM_HostAddr& host) {
  if (host.form == RM_HOSTADDR_TABLE_FORM) {
    RM_HostAddrV2 record{};
    char text[64] = {};
    if (GetOOBAddressFromTable(host, &record) == 0) IPAddrToStringA(&record, text);
    return text;
  }
  char text[24];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", host.address[0], host.address[1], host.address[2], host.address[3]);
  return text;
}
