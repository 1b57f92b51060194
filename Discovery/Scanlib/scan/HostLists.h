// The discovery engine's work on the host list files (module hostfiles):
// the readers behind the host exports, the membership tests of the adds,
// the removals (which need no running engine), and the CIM host table
// entries the engine registers from the CIM host file.
//
// Contract: the CIM host table is changed by difference: the file's
// entries are added or replaced, and only entries the engine registered
// that have left the file are removed, so entries other users of the
// process registered stay. Readers read without the file's lock; every
// change of a file holds it.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mgmtcore/rm_api.h"
#include "scanlib/scanlib.h"

namespace scan {

class COobIpAddressList;

// The most CIM host file entries the table update export registers (a
// cycle registers every entry of the file).
inline constexpr uint32_t kMaxCimEntries = 1000;

// A CIM record with a clear password, overwritten when it goes.
struct WipedRecord {
  CIMCredentials record{};
  WipedRecord() = default;
  explicit WipedRecord(const CIMCredentials& from) : record(from) {}
  WipedRecord(const WipedRecord&) = delete;
  WipedRecord& operator=(const WipedRecord&) = delete;
  ~WipedRecord() { explicit_bzero(&record, sizeof record); }
};

uint32_t ReadOOBHostList(OOBHostListBuffer* list);
uint32_t CountCimEntries(uint32_t* count);
uint32_t ReadCimEntries(uint32_t count, CIMCredentials** entries);
uint32_t UpdateCimTable();

// Registers 'entries' in the CIM host table: absent ones added, changed
// ones replaced, equal ones left; then removes the entries registered
// before that 'entries' lack. 'log' writes the engine's lines. 1 when an add
// or replace failed, else 0.
uint32_t RegisterCimEntries(const std::vector<CIMCredentials>& entries, bool log);
// Forgets (and removes from the table) every entry the engine registered.
void ForgetCimEntries();

// Whether the host list file names 'address' (as ParseOOBHostLine reads
// it), and whether the CIM host file does (its IpAddress field); exact
// comparisons, under the file's lock (not listed when it is not taken).
bool IsInHostListFile(const std::string& address);
bool IsInCimHostFile(const std::string& address);

// The removals behind HBADisc_RemoveOOBHostA and HBADisc_RemoveCimHost: 1
// when the file was rewritten without at least one line, else 0.
// 'unreachable' (may be none) loses the host.
uint32_t RemoveOOBHost(const char* text, uint16_t defaultPort, COobIpAddressList* unreachable);
uint32_t RemoveCimHost(const char* text, COobIpAddressList* unreachable);

// A host's port WWNs: the list grows once to the count the host gives, and
// an answer of 303 (busy) is asked again 100 ms later, 'attempts' times in
// all while 'going' holds; 'retrying' hears the attempts left before each
// repeat. The last status; nullopt when a list could not be had, after
// 'noRoom' heard its room in entries and whether it was the first room.
std::optional<uint32_t> ListHostPorts(RM_HostAddr handle, int attempts, const std::function<bool()>& going,
                                      const std::function<void(int)>& retrying,
                                      const std::function<void(uint32_t, bool)>& noRoom,
                                      std::vector<HBA_WWN>* wwns);

}  // namespace scan
