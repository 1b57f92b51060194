/*
 * Copies the host list file and the CIM host file into caller records, removes hosts from them,
 * and keeps the CIM host table in step with the CIM file. Each file access parses line by line and
 * skips lines that do not parse. UpdateCimTable counts, reads and then registers, and
 * RegisterCimEntries compares the result with the set of keys remembered from the run before,
 * which gRegisteredMu guards. Removals clean the in-memory lists first and rewrite the file last,
 * under its lock. Asking a host for its port WWNs, with retries, stands apart from the files.
 */
#include "scan/HostLists.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "hostfiles/HostFiles.h"
#include "plat/clock.h"
#include "hostfiles/Readers.h"
#include "plat/text.h"
#include "scan/DiscoLog.h"
#include "scan/OobEngine.h"
#include "scan/RmCalls.h"

namespace scan {
namespace {

using hostfiles::HostFile;

constexpr uint32_t kWideEntryBytes = sizeof(OOBHostEntryW);
constexpr uint32_t kNarrowEntryBytes = sizeof(OOBHostEntryA);
constexpr uint32_t kListHeadBytes = 8;

// explicit_bzero is used because a plain memset before the memory is released may be optimized
// away, which would leave passwords behind. Only the records still inside the vector are covered.
void WipeAll(std::vector<CIMCredentials>& records) {
  if (!records.empty()) explicit_bzero(records.data(), records.size() * sizeof(CIMCredentials));
}

// Fills a fixed text field: zeros first, then at most N - 1 characters, so the text is terminated
// and no old bytes remain behind it. The cast through unsigned char stops sign extension in wide
// fields: byte 0xE9 becomes 0x00E9, not 0xFFE9.
template <class Char, size_t N>
void Store(Char (&field)[N], const std::string& text, size_t most) {
  std::memset(field, 0, sizeof field);
  const size_t n = std::min({text.size(), most, N - 1});
  for (size_t i = 0; i < n; ++i) field[i] = static_cast<Char>(static_cast<unsigned char>(text[i]));
}

// The CIM host table entries this engine registered, by host key.
std::mutex gRegisteredMu;
// The set is built on first use. Callers hold gRegisteredMu for as long as they use the reference.
std::set<std::string>& Registered() {
  static std::set<std::string> keys;
  return keys;
}

// The length is bounded, so a field without a terminator is still read within 63 characters.
std::string KeyOf(const CIMCredentials& entry) { return std::string(entry.IpAddress, strnlen(entry.IpAddress, 63)); }

}  // namespace

// Count and Size together tell which entry form the caller uses: for Count 4, Size must be 8 plus
// four wide or four narrow entries, and anything else answers 2. Count 0 with Size 8 fits both
// forms, which does no harm because nothing is stored then.
uint32_t ReadOOBHostList(OOBHostListBuffer* list) {
  if (list == nullptr) return 2;
  // Held in 64 bits so that the products below are not computed in 32 bits, where a huge Count
  // could wrap round to a small Size.
  const uint64_t capacity = list->Count;
  const bool wide = list->Size == capacity * kWideEntryBytes + kListHeadBytes;
  if (!wide && list->Size != capacity * kNarrowEntryBytes + kListHeadBytes) return 2;
  const hostfiles::FileLines read = hostfiles::ReadLines(HostFile::HostList);
  uint32_t count = 0;
  for (const std::string& line : read.lines) {
    hostfiles::HostListEntry entry;
    if (!hostfiles::ParseHostListLine(line, &entry)) continue;
    if (count < capacity) {
      if (wide) {
        auto* at = reinterpret_cast<OOBHostEntryW*>(list->Entries) + count;
        Store(at->Address, entry.address, 47);
        Store(at->HostName, entry.hostName, 31);
      } else {
        auto* at = reinterpret_cast<OOBHostEntryA*>(list->Entries) + count;
        Store(at->Address, entry.address, 47);
        Store(at->HostName, entry.hostName, 31);
      }
    }
    // Counts entries that did not fit as well. With room for 3 and 5 valid lines, three are
    // stored, Count becomes 5 and the answer is 1, so the caller knows the room to bring next
    // time.
    ++count;
  }
  list->Count = count;
  return count > capacity ? 1 : 0;
}

uint32_t CountCimEntries(uint32_t* count) {
  if (count == nullptr) return 1;
  const hostfiles::FileLines read = hostfiles::ReadLines(HostFile::CimHosts);
  uint32_t n = 0;
  for (const std::string& line : read.lines) {
    // Declared inside the loop so that each parsed password is overwritten before the next line is
    // read.
    WipedRecord entry;
    if (hostfiles::ParseCimHostLine(line, &entry.record)) ++n;
  }
  *count = n;
  return 0;
}

// Fills the caller's records in file order and stops at count. When the file has fewer entries the
// remaining records stay as they were and the answer is still 0. A null pointer is noticed only
// when its turn comes, so earlier records may already be filled.
uint32_t ReadCimEntries(uint32_t count, CIMCredentials** entries) {
  if (entries == nullptr || count == 0) return 1;
  const hostfiles::FileLines read = hostfiles::ReadLines(HostFile::CimHosts);
  uint32_t filled = 0;
  for (const std::string& line : read.lines) {
    if (filled == count) break;
    WipedRecord entry;
    if (!hostfiles::ParseCimHostLine(line, &entry.record)) continue;
    if (entries[filled] == nullptr) return 1;
    *entries[filled++] = entry.record;
  }
  return 0;
}

uint32_t UpdateCimTable() {
  uint32_t count = 0;
  if (CountCimEntries(&count) != 0) return 1;
  // The count and the read are separate passes over the file, so it may change between them.
  // Records start zeroed, which lets an unfilled one be recognized by its empty IpAddress.
  count = std::min(count, kMaxCimEntries);
  std::vector<CIMCredentials> records(count);
  std::vector<CIMCredentials*> pointers(count);
  for (uint32_t i = 0; i < count; ++i) pointers[i] = &records[i];
  if (count > 0) {
    if (const uint32_t status = ReadCimEntries(count, pointers.data()); status != 0) {
      WipeAll(records);
      return status;
    }
  }
  // An entry that left the file between the count and the read is no entry.
  records.erase(std::remove_if(records.begin(), records.end(), [](const CIMCredentials& r) { return r.IpAddress[0] == '\0'; }),
                records.end());
  const uint32_t result = RegisterCimEntries(records, false);
  WipeAll(records);
  return result;
}

uint32_t RegisterCimEntries(const std::vector<CIMCredentials>& entries, bool log) {
  // Held over the whole comparison, so two updates cannot mix their views of the registered set.
  std::lock_guard<std::mutex> g(gRegisteredMu);
  uint32_t result = 0;
  std::set<std::string> now;
  for (const CIMCredentials& file : entries) {
    WipedRecord entry;
    entry.record = file;
    WipedRecord held;
    const std::string key = KeyOf(entry.record);
    // held receives the table's present record for this host, which is compared byte by byte
    // below. If the file lists a host twice, the second line meets the record of the first: an
    // equal one changes nothing, a different one replaces it.
    const bool present = Rm().GetCimHostEntry(&entry.record, &held.record) == 0;
    uint32_t status = 0;
    if (!present) {
      if (log) DiscoLog(logclass::kOob, nullptr, "OOB: Adding Cim host %s in MGMTCORE/CIMAPI List", key.c_str());
      status = Rm().HandleCimHostEntry(&entry.record, RM_CIM_ENTRY_ADD);
    } else if (std::memcmp(&held.record, &entry.record, sizeof entry.record) != 0) {
      if (log) DiscoLog(logclass::kOob, nullptr, "OOB: Updating Cim host %s in MGMTCORE/CIMAPI List", key.c_str());
      status = Rm().HandleCimHostEntry(&entry.record, RM_CIM_ENTRY_REPLACE);
    } else if (log) {
      DiscoLog(logclass::kOob, nullptr, "OOB: Duplicate Cim host %s in MGMTCORE/CIMAPI List", key.c_str());
    }
    if (status != 0) {
      result = 1;
      // A failed replace leaves the entry of before, which is still ours.
      if (present && Registered().count(key)) now.insert(key);
      continue;
    }
    now.insert(key);
  }
  // Example: with A and B registered before and only B and C in the file, now holds B and C, and A
  // alone is removed. This runs after the adds, when now is complete.
  for (const std::string& key : Registered()) {
    if (now.count(key)) continue;
    WipedRecord gone;
    Store(gone.record.IpAddress, key, 63);
    if (log) DiscoLog(logclass::kOob, nullptr, "OOB: Removing Cim host %s from MGMTCORE/CIMAPI List", key.c_str());
    Rm().HandleCimHostEntry(&gone.record, RM_CIM_ENTRY_REMOVE);
  }
  // From here on, now is the baseline of the next comparison.
  Registered().swap(now);
  return result;
}

void ForgetCimEntries() {
  std::lock_guard<std::mutex> g(gRegisteredMu);
  Registered().clear();
}

bool IsInHostListFile(const std::string& address) {
  hostfiles::LockScope lock(HostFile::HostList);
  // A lock that cannot be taken answers false, the same as an address that is not listed.
  if (!lock.Held()) return false;
  const hostfiles::FileLines read = hostfiles::ReadLines(HostFile::HostList);
  for (const std::string& line : read.lines) {
    uint16_t port = 0;
    std::string listed;
    if (hostfiles::ParseOOBHostLine(line, &port, &listed) && listed == address) return true;
  }
  return false;
}

bool IsInCimHostFile(const std::string& address) {
  hostfiles::LockScope lock(HostFile::CimHosts);
  if (!lock.Held()) return false;
  const hostfiles::FileLines read = hostfiles::ReadLines(HostFile::CimHosts);
  for (const std::string& line : read.lines) {
    WipedRecord entry;
    if (hostfiles::ParseCimHostLine(line, &entry.record) && KeyOf(entry.record) == address) return true;
  }
  return false;
}

// Works on two levels: the resolved address is taken out of the in-memory lists, while file lines
// are matched by exact text. A host that no longer resolves can therefore still be removed from
// the file.
uint32_t RemoveOOBHost(const char* text, uint16_t defaultPort, COobIpAddressList* unreachable) {
  if (text == nullptr) return 0;
  std::string host(text);
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos) return 0;
    // Takes the text between the brackets: in "[name]:80" the closing one is at 5, so four
    // characters from 1 give "name".
    host = host.substr(1, close - 1);
  } else {
    host = host.substr(0, host.find_first_of(" \t"));
    // A single colon starts a port, so "name:80" becomes "name". Two or more mean an IPv6 address
    // without brackets, which must stay whole.
    if (std::count(host.begin(), host.end(), ':') < 2) host = host.substr(0, host.find(':'));
  }
  RM_HostAddrV2 address{};
  if (Rm().RemoteOOBHostAddrV2(host.c_str(), defaultPort, &address) == 0) {
    if (unreachable != nullptr) {
      std::lock_guard<core::CKvtThreadLock> g(unreachable->Lock());
      unreachable->Remove(address);
    }
    Rm().RemoveOOBAddrFromLookupTable(address);
  }
  // Held from the read to the rewrite, because the rewrite works from the lines read here and
  // would lose a change made in between.
  hostfiles::LockScope lock(HostFile::HostList);
  if (!lock.Held()) return 0;
  const hostfiles::FileLines read = hostfiles::ReadLines(HostFile::HostList);
  if (!read.exists || !read.readable) return 0;
  const hostfiles::Rewrite result = hostfiles::RewriteWithout(HostFile::HostList, read, [&](const std::string& line) {
    uint16_t port = 0;
    std::string listed;
    return hostfiles::ParseOOBHostLine(line, &port, &listed) && listed == host;
  });
  return result == hostfiles::Rewrite::Removed ? 1 : 0;
}

uint32_t RemoveCimHost(const char* text, COobIpAddressList* unreachable) {
  if (text == nullptr) return 0;
  const std::string host(text);
  // Only text made of digits, dots and colons is resolved, so a host name causes no lookup here.
  // The file comparison below uses the whole text, including anything after a colon.
  const bool dotted = !host.empty() && host.find_first_not_of("0123456789.:") == std::string::npos;
  RM_HostAddrV2 address{};
  if (dotted && unreachable != nullptr && Rm().RemoteCimHostAddrV2(host.substr(0, host.find(':')).c_str(), 0, &address) == 0) {
    std::lock_guard<core::CKvtThreadLock> g(unreachable->Lock());
    unreachable->Remove(address);
  }
  hostfiles::LockScope lock(HostFile::CimHosts);
  if (!lock.Held()) return 0;
  const hostfiles::FileLines read = hostfiles::ReadLines(HostFile::CimHosts);
  if (!read.exists || !read.readable) return 0;
  const hostfiles::Rewrite result = hostfiles::RewriteWithout(HostFile::CimHosts, read, [&](const std::string& line) {
    WipedRecord entry;
    return hostfiles::ParseCimHostLine(line, &entry.record) && KeyOf(entry.record) == host;
  });
  return result == hostfiles::Rewrite::Removed ? 1 : 0;
}

std::optional<uint32_t> ListHostPorts(RM_HostAddr handle, int attempts, const std::function<bool()>& going,
                                      const std::function<void(int)>& retrying,
                                      const std::function<void(uint32_t, bool)>& noRoom,
                                      std::vector<HBA_WWN>* wwns) {
  constexpr uint32_t kFirstRoom = 256;
  // The count comes from the other host: far more than any host has ports
  // is not asked for.
  constexpr uint32_t kMostRoom = uint32_t{1} << 20;
  constexpr uint32_t kRetryMs = 100;
  uint32_t room = kFirstRoom;
  bool grown = false;
  std::vector<uint8_t> buffer;
  uint32_t status = kStatusError;
  // If attempts is 0 or going() is false at the start, no call is made and kStatusError is
  // returned.
  while (attempts > 0 && going()) {
    try {
      if (room > kMostRoom) throw std::bad_alloc();
      // The structure already contains one WWN, which is subtracted before room for all of them is
      // added.
      buffer.assign(sizeof(RM_NodeAddrList) - sizeof(HBA_WWN) + size_t{room} * sizeof(HBA_WWN), 0);
    } catch (const std::bad_alloc&) {
      noRoom(room, !grown);
      return std::nullopt;
    }
    auto* list = reinterpret_cast<RM_NodeAddrList*>(buffer.data());
    list->Count = room;
    status = Rm().GetAllNodeAddr(handle, list);
    // Growing costs no attempt and happens once: with 300 ports the first call offers 256, the
    // second 300. If the list is still too small then, that status is returned.
    if (status == kStatusInsufficientBuffer && !grown && list->Count > room) {
      room = list->Count;
      grown = true;
      continue;
    }
    // The count is limited to the room offered, so a larger one from the host cannot read past the
    // buffer.
    if (status == 0) wwns->assign(list->Wwn, list->Wwn + std::min(list->Count, room));
    // With 3 attempts and a host that stays busy there are three calls and two waits, and retrying
    // hears 2, then 1.
    if (status != kStatusRemoteNotResponding || --attempts == 0) break;
    retrying(attempts);
    plat::sleepMs(kRetryMs);
  }
  return status;
}

}  // namespace scan
