// The recording double of libMgmtcore.so for the Portcmd tests.
#include "double/RmDouble.h"
#include "mgmtcore/rm_cna.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "base/AttributeList.h"
#include "plat/export.h"

using rmdouble::Port;
using rmdouble::State;

namespace {

// The one state behind the exported calls and the tests. It is built on first use, so it is ready
// even for a call made during static initialisation. Nothing here resets it, and access is not
// locked in general: CallsMutex guards the call record and the progress of the diagnostic tests.
State& S() {
  static State state;
  return state;
}

// Lower-case pairs with colons, such as 10:00:00:1f:2b:aa:bb:01. This is the form in which port
// names appear in the call record, so tests that compare records depend on it. The text takes 23
// characters and fits the buffer.
std::string WwnText(HBA_WWN wwn) {
  char text[32];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", wwn.wwn[0], wwn.wwn[1], wwn.wwn[2],
                wwn.wwn[3], wwn.wwn[4], wwn.wwn[5], wwn.wwn[6], wwn.wwn[7]);
  return text;
}

// The host text a handle names: "" for this host.
std::string HostOf(RM_HostAddr handle) {
  // Kind 0 is this host; the address of such a handle is not looked at.
  if (handle.kind == 0) return "";
  uint32_t key;
  std::memcpy(&key, handle.address, 4);
  // The key is the host's place in hostsByKey plus one: the first host resolved has key 1 and lies
  // at index 0. A zeroed address therefore names no host instead of naming the first one.
  if (key == 0 || key > S().hostsByKey.size()) return "<unknown>";
  return S().hostsByKey[key - 1];
}

// The host as the call record shows it. HostOf's empty text would be hard to see there, so this
// host is written as "local".
std::string HostLabel(RM_HostAddr handle) {
  std::string host = HostOf(handle);
  return host.empty() ? "local" : host;
}

// The mutex is not recursive, and Record takes it. Code that needs it for a port's test progress
// must therefore finish its recording first, as StartTest and RM_DiagCancelDiagnostic do;
// recording while holding it would block the thread on itself.
std::mutex& CallsMutex() {
  static std::mutex mu;
  return mu;
}

// Calls are kept in the order in which they arrive, with the lock held so that calls from several
// threads do not damage the list.
void Record(const std::string& call) {
  std::lock_guard lock(CallsMutex());
  S().calls.push_back(call);
}

// A child Portcmd run by a test (KVT_RMDOUBLE_CMDLINE names a file): each
// of its calls of the library's start and exit appends the process's own
// command line as the system shows it, one record per line ('\0' between
// arguments kept).
void RecordCommandLine() {
  const char* file = std::getenv("KVT_RMDOUBLE_CMDLINE");
  if (!file) return;
  // Read and written in binary so that the zero bytes between the arguments pass through
  // unchanged.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Opened for appending: start and exit both write to the same file, and the second record must
  // not replace the first.
  std::ofstream(file, std::ios::app | std::ios::binary) << line << '\n';
}

// Looks at the eight name bytes and not at the host; whether the caller may get at the port is
// Reach's decision. If two ports carry the same name, the first one registered is found.
Port* FindPort(HBA_WWN wwn) {
  for (Port& port : S().ports) {
    if (std::memcmp(port.wwn.wwn, wwn.wwn, 8) == 0) return &port;
  }
  return nullptr;
}

// The port an addressed call reaches: a port of this host whatever the
// handle, a remote port only through its own host. Else the status.
Port* Reach(RM_HostAddr host, HBA_WWN wwn, uint32_t* status) {
  Port* port = FindPort(wwn);
  std::string target = HostOf(host);
  if (port && (port->host.empty() || port->host == target)) return port;
  *status = target.empty() ? 2 : 301;
  return nullptr;
}

// The size is room on entry and length on return. A list of 40 bytes asked for with 16 sets the
// size to 40, copies nothing and answers 191; the same call with 40 then succeeds. A status set by
// the test comes first and leaves the size as it was.
uint32_t CopyList(const std::vector<uint8_t>& list, uint32_t status, RM_AttributeList* out, uint32_t* size) {
  if (status != 0) return status;
  if (list.size() > *size) {
    *size = static_cast<uint32_t>(list.size());
    return 191;
  }
  // An empty list is a success of length 0; its data pointer may be null, so memcpy is not called
  // with it.
  if (!list.empty()) std::memcpy(out, list.data(), list.size());
  *size = static_cast<uint32_t>(list.size());
  return 0;
}

// Makes up an address for a host text instead of asking the network. Success adds the text to
// hostsByKey, if it is new, and writes its key into the record; the same text gets the same key
// each time. A refusal leaves both the table and the record alone.
uint32_t Resolve(const char* host, uint16_t port, uint16_t defaultPort, bool cim, RM_HostAddrV2* record) {
  if (port == 0) port = defaultPort;
  // Tested after the default has been put in, so port 0 passes while 1 to 1023 are refused.
  if (port < 1024) return 4;
  std::string text = host ? host : "";
  auto& unresolved = S().unresolved;
  // Tests list in 'unresolved' the names that are to fail, with the same answer as for an empty or
  // null host.
  if (text.empty() || std::find(unresolved.begin(), unresolved.end(), text) != unresolved.end()) return 4;
  auto& hosts = S().hostsByKey;
  auto it = std::find(hosts.begin(), hosts.end(), text);
  // Taken before push_back: for a new host the iterator stands at the end, so the index is the
  // slot the text is about to fill. Afterwards the iterator may no longer be valid.
  size_t index = it - hosts.begin();
  if (it == hosts.end()) hosts.push_back(text);
  std::memset(record, 0, sizeof *record);
  record->address[0] = 10;
  record->address[2] = static_cast<uint8_t>((index + 1) >> 8);
  record->address[3] = static_cast<uint8_t>(index + 1);
  record->port = port;
  // A colon in the text is taken as the sign of an IPv6 address; the text is not examined further.
  record->flags = static_cast<uint16_t>((cim ? RM_HOSTADDRV2_CIM : 0) |
                                        (text.find(':') != std::string::npos ? RM_HOSTADDRV2_IPV6 : 0));
  return 0;
}

// The host text a record of Resolve stands for.
std::string TextOf(const RM_HostAddrV2& record) {
  const size_t key = size_t{record.address[2]} << 8 | record.address[3];
  // The leading 10 marks a record that Resolve filled; other records, key 0 and keys beyond the
  // table give a visible placeholder instead of a wrong host.
  if (record.address[0] != 10 || key == 0 || key > S().hostsByKey.size()) return "<unknown>";
  return S().hostsByKey[key - 1];
}

}  // namespace

// C linkage keeps the name unmangled, so it can be looked up by this plain name in the loaded
// library. The pointer leads to the live state: what a test changes through it is what the next
// call answers with.
extern "C" KVT_VISIBLE State* RmDoubleState() { return &S(); }

// Recorded before the status is returned, so a start that is told to fail still shows in the
// record.
KVT_EXPORT RM_STATUS RM_InitLib() {
  Record("RM_InitLib()");
  RecordCommandLine();
  return S().initStatus;
}
KVT_EXPORT RM_STATUS RM_ExitLib() {
  Record("RM_ExitLib()");
  RecordCommandLine();
  return 0;
}
KVT_EXPORT uint8_t RM_RunningInVM() { return S().inVirtualMachine; }
KVT_EXPORT RM_STATUS RM_GetSecureMgmtConfig(uint32_t* mode) {
  if (!mode) return 4;
  *mode = S().secureMode;
  return 0;
}
// The password is kept in lastPassword but left out of the call record. A status set by the test
// goes before the check for empty input, which answers 165. The level is written on success alone,
// and both texts must be non-null.
KVT_EXPORT RM_STATUS RM_AuthenticateUser(const char* user, const char* password, uint32_t* level) {
  Record("RM_AuthenticateUser(" + std::string(user) + ")");
  S().lastUser = user;
  S().lastPassword = password;
  if (S().authStatus != 0) return S().authStatus;
  if (!*user || !*password) return 165;
  *level = S().privilegeLevel;
  return 0;
}
KVT_EXPORT RM_STATUS RM_LoadKvtSecLibrary() { return 1; }
KVT_EXPORT RM_STATUS RM_GetELunInformation(RM_HostAddr, HBA_WWN, const char* lun, void* information) {
  Record(std::string("RM_GetELunInformation(") + lun + ")");
  // Status 7 comes with a count: four bytes at offset 292 of the caller's record. With other
  // statuses the record is not touched.
  if (S().elunStatus == 7) std::memcpy(static_cast<uint8_t*>(information) + 292, &S().elunRangesAsked, 4);
  return S().elunStatus;
}
KVT_EXPORT const char* RM_GetKvtSecErrorString(RM_HostAddr, HBA_WWN) { return ""; }
KVT_EXPORT RM_STATUS RM_CloseKvtSecLibrary() { return 0; }
// An empty installDir stands for a directory that is not known (30).
KVT_EXPORT RM_STATUS RM_GetAppInstallDirA(char* buffer, uint32_t size) {
  const std::string& dir = S().installDir;
  if (dir.empty()) return 30;
  // Room for the terminating zero is needed too: a directory of 10 characters wants a size of 11.
  // When it is too small, the last byte of the buffer is set to zero but no part of the path is
  // copied; size 0 writes nothing.
  if (dir.size() + 1 > size) {
    if (size) buffer[size - 1] = '\0';
    return 31;
  }
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return 0;
}

KVT_EXPORT RM_STATUS RM_StatusString(int32_t status, char* text, uint32_t size) {
  // Cleared first, so a status without a text leaves an empty string beside the 4. A text that is
  // too long is cut to the size by snprintf.
  if (size) text[0] = '\0';
  auto it = S().statusTexts.find(status);
  if (it == S().statusTexts.end()) return 4;
  std::snprintf(text, size, "%s", it->second.c_str());
  return 0;
}

KVT_EXPORT RM_STATUS RM_RemoteOOBHostAddrV2(const char* host, uint16_t port, RM_HostAddrV2* record) {
  // The port is noted as it was passed: port 0 appears as ":0" here, while the record that comes
  // back carries 23333.
  Record("RM_RemoteOOBHostAddrV2(" + std::string(host ? host : "") + ":" + std::to_string(port) + ")");
  return Resolve(host, port, 23333, false, record);
}
KVT_EXPORT RM_STATUS RM_RemoteCimHostAddrV2(const char* host, uint16_t port, RM_HostAddrV2* record) {
  Record("RM_RemoteCimHostAddrV2(" + std::string(host ? host : "") + ":" + std::to_string(port) + ")");
  // Works as the call above, with its own default port and with the CIM flag, which later decides
  // the kind of the handle.
  return Resolve(host, port, 5988, true, record);
}
// Second half of the way from a host text to a handle: Resolve has put the key in the record, and
// here it moves into the handle's address, from where HostOf reads it to find the text again.
KVT_EXPORT RM_STATUS RM_AddOOBAddressToLookupTable(RM_HostAddr* handle, RM_HostAddrV2 record) {
  std::memset(handle, 0, sizeof *handle);
  handle->kind = (record.flags & RM_HOSTADDRV2_CIM) ? RM_HOSTADDR_KIND_CIM : RM_HOSTADDR_KIND_TCP;
  handle->form = RM_HOSTADDR_TABLE_FORM;
  handle->port = record.port;
  // The two bytes are joined into a number and copied in the machine's own byte order, the way
  // HostOf reads it back. A record that does not start with 10 gets key 0, which HostOf reports as
  // unknown.
  uint32_t key = record.address[0] == 10 ? (record.address[2] << 8 | record.address[3]) : 0;
  std::memcpy(handle->address, &key, 4);
  return 0;
}
KVT_EXPORT RM_STATUS RM_HandleCimHostEntry(CIMCredentials* entry, uint32_t operation) {
  Record("RM_HandleCimHostEntry(" + std::string(entry->IpAddress) + "," + std::to_string(operation) + ")");
  // The entry is kept even if the call is told to fail, so a test can look at what was handed over
  // in either case. Entries are appended without removing an older one for the same address.
  S().cimEntries.push_back(*entry);
  return S().cimEntryStatus;
}
KVT_EXPORT char* RM_IPtoStrA(const RM_HostAddrV2* record, char* text) {
  // The caller's buffer must hold 64 bytes; longer texts are cut.
  std::snprintf(text, 64, "%s", TextOf(*record).c_str());
  return text;
}
KVT_EXPORT char16_t* RM_IPtoStrW(const RM_HostAddrV2* record, char16_t* text) {
  const std::string narrow = TextOf(*record);
  size_t i = 0;
  // At most 63 units and the closing zero. Each byte becomes one unit, which is right for ASCII
  // host texts.
  for (; i < narrow.size() && i < 63; ++i) text[i] = static_cast<char16_t>(narrow[i]);
  text[i] = 0;
  return text;
}
KVT_EXPORT RM_STATUS RM_GetCimHostEntry(CIMCredentials* host, CIMCredentials* entry) {
  // Searched from the back, so the entry handed over last for an address is the one that is found.
  for (auto it = S().cimEntries.rbegin(); it != S().cimEntries.rend(); ++it) {
    if (std::strcmp(it->IpAddress, host->IpAddress) != 0) continue;
    *entry = *it;
    return 0;
  }
  return 1;
}
KVT_EXPORT RM_STATUS RM_IsCIMServerRunning(RM_HostAddr host) {
  Record("RM_IsCIMServerRunning(" + HostLabel(host) + ":" + std::to_string(host.port) + ")");
  // The key is built from HostOf, not from the label in the record: for this host it starts with
  // the colon, as in ":5988". A server the test has not listed answers 0.
  auto it = S().cimRunning.find(HostOf(host) + ":" + std::to_string(host.port));
  return it == S().cimRunning.end() ? 0 : it->second;
}
KVT_EXPORT RM_STATUS RM_GetRemoteCimServerHostName(RM_HostAddr host, char* name) {
  auto it = S().cimServerNames.find(HostOf(host));
  if (it == S().cimServerNames.end()) return 1;
  std::snprintf(name, 256, "%s", it->second.c_str());
  return 0;
}
KVT_EXPORT RM_STATUS RM_IsLocalHBA(HBA_WWN wwn, uint32_t* isLocal) {
  // A name that is not registered is reported as not local, with status 0; the call has no failure
  // for it.
  Port* port = FindPort(wwn);
  *isLocal = port && port->host.empty();
  return 0;
}

// Count is room on entry and number of boards on return. With two boards and a count of 0 the
// answer is 7 and a count of 2, and the array is not touched, so a caller can ask for the size
// first. A status set by the test leaves both alone.
KVT_EXPORT RM_STATUS RM_GetAllLocalHBAInstances(uint32_t* count, uint32_t* boards) {
  Record("RM_GetAllLocalHBAInstances(" + std::to_string(*count) + ")");
  if (S().boardsStatus != 0) return S().boardsStatus;
  uint32_t needed = static_cast<uint32_t>(S().boards.size());
  if (*count < needed) {
    *count = needed;
    return 7;
  }
  for (uint32_t i = 0; i < needed; ++i) boards[i] = S().boards[i].board;
  *count = needed;
  return 0;
}
// The board is searched by its number, not taken by position, and 192 means no board has it. Its
// record is copied even if the board's own status is a failure.
KVT_EXPORT RM_STATUS RM_GetLocalHBAInfoV4(RM_LocalPortEntry* entry, HBA_info2_V4* info) {
  for (const auto& board : S().boards) {
    if (board.board != entry->BoardNumber) continue;
    *info = board.record;
    return board.status;
  }
  return 192;
}
KVT_EXPORT RM_STATUS RM_ListAllDeadNicPorts(RM_HostAddr host, DeadNicPortEntry* list, uint32_t* count) {
  Record("RM_ListAllDeadNicPorts(" + HostLabel(host) + "," + std::to_string(*count) + ")");
  // Copies what fits and reports that number, not the number needed: three entries with room for
  // two give a count of 2 and the usual status. A caller does not learn from this call that
  // something was left out.
  uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(S().deadNics.size()));
  for (uint32_t i = 0; i < n; ++i) list[i] = S().deadNics[i];
  *count = n;
  return S().deadNicStatus;
}
KVT_EXPORT RM_STATUS RM_GetAllNodeAddr(RM_HostAddr host, RM_NodeAddrList* list) {
  std::string target = HostOf(host);
  // Recorded before the checks below, so calls that ask again after a 191 show up one by one.
  Record("RM_GetAllNodeAddr(" + HostLabel(host) + ")");
  // A status set for a host wins over its ports; it is stored under the host text, which is empty
  // for this host.
  auto status = S().nodeAddrStatus.find(target);
  if (status != S().nodeAddrStatus.end()) return status->second;
  auto reported = S().nodeAddrReported.find(target);
  // Lets a test claim more ports than are registered. With 5 claimed, a caller with room for 2 is
  // told 5 and 191; once it comes back with room for 5, the call goes on to the names that really
  // exist.
  if (reported != S().nodeAddrReported.end() && list->Count < reported->second) {
    list->Count = reported->second;
    return 191;
  }
  std::vector<HBA_WWN> wwns;
  for (const Port& port : S().ports) {
    // The host must match exactly, so a handle for another host does not list the ports of this
    // one, although Reach would let it use them.
    if (port.host == target) wwns.push_back(port.wwn);
  }
  if (list->Count < wwns.size()) {
    list->Count = static_cast<uint32_t>(wwns.size());
    return 191;
  }
  for (size_t i = 0; i < wwns.size(); ++i) list->Wwn[i] = wwns[i];
  list->Count = static_cast<uint32_t>(wwns.size());
  return 0;
}
KVT_EXPORT RM_STATUS RM_GetAdapterType(uint32_t type, char* name) {
  // The low 24 bits alone select the name: 0x12ABCDEF is looked up as 0xABCDEF.
  auto it = S().adapterTypes.find(type & 0xFFFFFF);
  if (it == S().adapterTypes.end()) {
    name[0] = '\0';
    return 4;
  }
  // No size is passed, so the caller's buffer must be long enough for the text the test has set.
  std::strcpy(name, it->second.c_str());
  return 0;
}

// The result points into the caller's list and is not a copy, so it lasts as long as that list. On
// failure the length keeps its old value; the status is optional, but the length must be given,
// since success writes it unchecked.
KVT_EXPORT void* RM_GetAttributeValue(RM_AttributeList* list, uint16_t id, uint16_t* length, uint32_t* status) {
  const uint8_t* value = nullptr;
  uint16_t found = 0;
  uint32_t result = core::FindAttribute(list, id, &value, &found);
  if (status) *status = result;
  if (result != 0) return nullptr;
  *length = found;
  return const_cast<uint8_t*>(value);
}

// Writes out a whole entry point from the name and the two port members that answer it. The call
// is recorded before the port is looked up, so a refused call is in the record as well. The size
// follows the rules of CopyList.
#define KVT_DOUBLE_LIST(Name, member, statusMember)                                                         \
  KVT_EXPORT RM_STATUS Name(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {        \
    Record(#Name "(" + HostLabel(host) + "," + WwnText(wwn) + ")");                                         \
    uint32_t status = 0;                                                                                     \
    Port* port = Reach(host, wwn, &status);                                                                 \
    return port ? CopyList(port->member, port->statusMember, list, size) : status;                          \
  }
KVT_DOUBLE_LIST(RM_GetHBAAttributes, hbaList, hbaStatus)
KVT_DOUBLE_LIST(RM_GetPortAttributes, portList, portStatus)
KVT_DOUBLE_LIST(RM_GetPortStatistics, statisticsList, statisticsStatus)
KVT_DOUBLE_LIST(RM_GetDiscoveryAttributes, discoveryList, discoveryStatus)

KVT_EXPORT RM_STATUS RM_GetServerAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
  Record("RM_GetServerAttributes(" + HostLabel(host) + "," + WwnText(wwn) + ")");
  // The answer belongs to the host, not the port: one list serves for whatever port and handle
  // were given, and an unknown port is no failure.
  return CopyList(S().serverList, S().serverStatus, list, size);
}

// These calls take no host handle, so the port is found by its name alone, even if it belongs to
// another host. The three entry points have a list each but share the one status version2Status.
#define KVT_DOUBLE_LIST2(Name, member)                                                      \
  KVT_EXPORT RM_STATUS Name(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {          \
    Record(#Name "(" + WwnText(wwn) + ")");                                                 \
    Port* port = FindPort(wwn);                                                             \
    if (!port) return 2;                                                                    \
    return CopyList(port->member, port->version2Status, list, size);                        \
  }
KVT_DOUBLE_LIST2(RM_GetHBAAttributes2, hbaList2)
KVT_DOUBLE_LIST2(RM_GetPortAttributes2, portList2)
KVT_DOUBLE_LIST2(RM_GetPortStatistics2, statisticsList2)

KVT_EXPORT RM_STATUS RM_GetHBAFeature(RM_HostAddr host, HBA_WWN wwn, uint32_t feature, uint32_t* value) {
  Record("RM_GetHBAFeature(" + WwnText(wwn) + "," + std::to_string(feature) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  if (port->featureStatus != 0) return port->featureStatus;
  // A feature the test has not set reads as 0 with a good status, so "absent" and "off" look alike
  // to the caller.
  auto it = port->features.find(feature);
  *value = it == port->features.end() ? 0 : it->second;
  return 0;
}
KVT_EXPORT RM_STATUS RM_SetAdapterAttribute(RM_HostAddr host, HBA_WWN wwn, uint16_t id, void* value, uint32_t length) {
  Record("RM_SetAdapterAttribute(" + WwnText(wwn) + "," + std::to_string(id) + "," + std::to_string(length) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  if (port->setAttributeStatus != 0) return port->setAttributeStatus;
  const auto* bytes = static_cast<const uint8_t*>(value);
  // The bytes replace what was stored under this id before. They go into a map of their own for
  // the test to inspect; the list that RM_GetHBAAttributes returns is not changed by them.
  port->adapterAttributes[id].assign(bytes, bytes + length);
  return 0;
}
KVT_EXPORT RM_STATUS RM_SetPortEnabled(RM_HostAddr host, HBA_WWN wwn, uint8_t enable, uint32_t* detail) {
  Record("RM_SetPortEnabled(" + WwnText(wwn) + "," + std::to_string(enable) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  // With a status set by the test the detail is not written, so the caller's starting value
  // remains.
  if (port->portEnableStatus != 0) return port->portEnableStatus;
  *detail = port->portEnableActivation;
  return 0;
}
KVT_EXPORT RM_STATUS RM_CNA_GetCEE_Params(RM_HostAddr host, HBA_WWN wwn, void* record) {
  Record("RM_CNA_GetCEE_Params(" + WwnText(wwn) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  if (port->ceeStatus != 0) return port->ceeStatus;
  // The length comes from the test's data, not from the caller, whose record must have room for as
  // many bytes as the test put into cee.
  std::memcpy(record, port->cee.data(), port->cee.size());
  return 0;
}
KVT_EXPORT RM_STATUS RM_CNA_GetQCN_Params(RM_HostAddr host, HBA_WWN wwn, void*) {
  Record("RM_CNA_GetQCN_Params(" + WwnText(wwn) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  // The record is an unnamed parameter because nothing is written to it: even on success the
  // caller reads back its own bytes.
  return port ? port->qcnStatus : status;
}
KVT_EXPORT RM_STATUS RM_GetChannelMgmtCNAInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  if (port->channelStatus != 0) return port->channelStatus;
  // Four bytes at the start of the record carry the mode; the rest keeps what the caller put
  // there. This call leaves no trace in the call record.
  std::memcpy(record, &port->channelMode, 4);
  return 0;
}
// The DCB setters record their call and answer the port's dcbSetStatus.
#define RMDOUBLE_DCB_SETTER(name)                                      \
  KVT_EXPORT RM_STATUS name(RM_HostAddr host, HBA_WWN wwn, void*) {    \
    Record(std::string(#name) + "(" + WwnText(wwn) + ")");            \
    uint32_t status = 0;                                               \
    Port* port = Reach(host, wwn, &status);                            \
    return port ? port->dcbSetStatus : status;                         \
  }
// The eight setters share one status, so a test cannot make one of them fail and let another pass
// on the same port. The parameter block is not looked at or recorded.
RMDOUBLE_DCB_SETTER(RM_CNA_SetCEE_Params)
RMDOUBLE_DCB_SETTER(RM_CNA_SetPFC)
RMDOUBLE_DCB_SETTER(RM_CNA_SetLldp)
RMDOUBLE_DCB_SETTER(RM_CNA_SetDcbxPortVars)
RMDOUBLE_DCB_SETTER(RM_CNA_SetTLV)
RMDOUBLE_DCB_SETTER(RM_CNA_SetQCN_Params)
RMDOUBLE_DCB_SETTER(RM_CNA_SetPGPriorityBitmapsExt)
RMDOUBLE_DCB_SETTER(RM_CNA_SetPGBandwidth)
#undef RMDOUBLE_DCB_SETTER
KVT_EXPORT RM_STATUS RM_GetDriverType(RM_HostAddr host, HBA_WWN wwn, uint32_t* type) {
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  *type = port->driverType;
  return 0;
}
KVT_EXPORT RM_STATUS RM_Clear10GBaseTCounter(RM_HostAddr host, HBA_WWN wwn) {
  Record("RM_Clear10GBaseTCounter(" + WwnText(wwn) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  return port ? port->clearStatus : status;
}
KVT_EXPORT RM_STATUS RM_ResetHBA(RM_HostAddr host, HBA_WWN wwn) {
  Record("RM_ResetHBA(" + WwnText(wwn) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  return port ? port->resetHbaStatus : status;
}
// The path is both input and output. The record shows it as the caller gave it, since recording
// comes before the change.
KVT_EXPORT RM_STATUS RM_ImportHBAFileA(char* path) {
  Record(std::string("RM_ImportHBAFileA(") + path + ")");
  constexpr size_t kPathRoom = 260;
  // With a name set by the test the path is overwritten in place; copy returns the number of
  // characters written, which is where the closing zero belongs. At most 259 characters and the
  // zero are written, so the caller's buffer needs 260 bytes. Without a name the path stays.
  if (!S().importedName.empty()) path[S().importedName.copy(path, kPathRoom - 1)] = '\0';
  return 0;
}
// This call and the two that follow succeed for whatever port they are given: no port is looked
// up. What a test can check is the order of the three in the record and the file names and flags
// noted there.
KVT_EXPORT RM_STATUS RM_VerifyFirmwareA(RM_HostAddr, HBA_WWN wwn, const char* fileName) {
  Record("RM_VerifyFirmwareA(" + WwnText(wwn) + "," + fileName + ")");
  return 0;
}
KVT_EXPORT RM_STATUS RM_SendHBAFileA(RM_HostAddr, HBA_WWN wwn, const char* destination, const char* localFile) {
  Record("RM_SendHBAFileA(" + WwnText(wwn) + "," + destination + "," + localFile + ")");
  return 0;
}
KVT_EXPORT RM_STATUS RM_DownloadFirmwareA(RM_HostAddr, HBA_WWN wwn, const char* fileName, uint32_t flags) {
  Record("RM_DownloadFirmwareA(" + WwnText(wwn) + "," + fileName + "," + std::to_string(flags) + ")");
  return 0;
}
KVT_EXPORT RM_STATUS RM_SetBootBiosState(RM_HostAddr host, HBA_WWN wwn, uint32_t state) {
  Record("RM_SetBootBiosState(" + WwnText(wwn) + "," + std::to_string(state) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  // The same status answers RM_SetNetbootParams, so setting it makes both calls fail.
  return port ? port->bootStatus : status;
}
KVT_EXPORT RM_STATUS RM_SetNetbootParams(RM_HostAddr host, HBA_WWN wwn, uint32_t value, const char* text) {
  // A null text is written as "none" to keep it apart from an empty one; building the string from
  // a null pointer would be undefined.
  Record("RM_SetNetbootParams(" + WwnText(wwn) + "," + std::to_string(value) + "," + (text ? text : "none") + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  return port ? port->bootStatus : status;
}
KVT_EXPORT RM_STATUS RM_ResetPortStatistics(RM_HostAddr host, HBA_WWN wwn) {
  Record("RM_ResetPortStatistics(" + WwnText(wwn) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  return port ? port->resetStatus : status;
}
// The counters are copied even when the status is a failure, so the caller must go by the status
// and not by whether the structure was filled.
KVT_EXPORT RM_STATUS RM_GetComstarPortStatistics(RM_HostAddr host, HBA_WWN wwn, ComstarPortStatistics* statistics) {
  Record("RM_GetComstarPortStatistics(" + WwnText(wwn) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  *statistics = port->comstar;
  return port->comstarStatus;
}
KVT_EXPORT RM_STATUS RM_GetFwParams(RM_HostAddr host, HBA_WWN wwn, RM_FwParamEntry* entries, uint32_t* count) {
  // The count is noted as it came in, so the record shows how a caller settled on its room: a
  // first try, then a second call with the number it was told.
  Record("RM_GetFwParams(" + WwnText(wwn) + "," + std::to_string(*count) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  if (port->fwStatus != 0) return port->fwStatus;
  // Three parameters with room for one give a count of 3 and status 7, and no entry is written.
  if (*count < port->fwParams.size()) {
    *count = static_cast<uint32_t>(port->fwParams.size());
    return 7;
  }
  std::copy(port->fwParams.begin(), port->fwParams.end(), entries);
  *count = static_cast<uint32_t>(port->fwParams.size());
  return 0;
}
KVT_EXPORT RM_STATUS RM_SetFwParam(RM_HostAddr host, HBA_WWN wwn, RM_FwParamEntry* entry) {
  Record("RM_SetFwParam(" + WwnText(wwn) + "," + std::string(entry->Name) + "," +
         std::to_string(entry->CurrentValue) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  // Activation is filled in before the status is known to the caller, so it is set on failure too.
  // The new value is in the call record alone: fwParams is not changed, and a later read gives the
  // old value.
  entry->Activation = port->fwActivation;
  return port->fwSetStatus;
}

namespace {
uint32_t CopyDriverTable(const std::vector<RM_DriverParamEntry>& table, uint32_t status, RM_DriverParamEntry* entries,
                         uint32_t* count) {
  // The same rules as for RM_GetFwParams: a set status first, then 7 with the number needed, then
  // the copy with the number written.
  if (status != 0) return status;
  if (*count < table.size()) {
    *count = static_cast<uint32_t>(table.size());
    return 7;
  }
  std::copy(table.begin(), table.end(), entries);
  *count = static_cast<uint32_t>(table.size());
  return 0;
}
}  // namespace

KVT_EXPORT RM_STATUS RM_GetDriverParams(RM_HostAddr host, HBA_WWN wwn, RM_DriverParamEntry* entries, uint32_t* count) {
  Record("RM_GetDriverParams(" + WwnText(wwn) + "," + std::to_string(*count) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  return port ? CopyDriverTable(port->driverParams, port->driverParamsStatus, entries, count) : status;
}
KVT_EXPORT RM_STATUS RM_GetDriverParamsGlobal(RM_HostAddr host, HBA_WWN wwn, RM_DriverParamEntry* entries,
                                              uint32_t* count) {
  Record("RM_GetDriverParamsGlobal(" + WwnText(wwn) + "," + std::to_string(*count) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  // The global table is separate from the port's own, but both reads answer with the same status.
  return port ? CopyDriverTable(port->globalDriverParams, port->driverParamsStatus, entries, count) : status;
}
KVT_EXPORT RM_STATUS RM_SetDriverParam(RM_HostAddr host, HBA_WWN wwn, const char* text, uint32_t scope) {
  Record("RM_SetDriverParam(" + WwnText(wwn) + "," + text + "," + std::to_string(scope) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  // The name is what stands before the first '=', so "name=30" gives "name". Without a '=' find
  // returns npos and substr takes the whole text.
  const std::string name = std::string(text).substr(0, std::string(text).find('='));
  auto it = port->driverSetStatus.find(name);
  // Statuses are set for single parameters, so one can fail among several that succeed; a name
  // that is not listed succeeds. The value itself is not stored.
  return it == port->driverSetStatus.end() ? 0 : it->second;
}

KVT_EXPORT RM_STATUS RM_GenerateSANReport(const char* fileName, uint8_t format) {
  // A null file name is written out as "null" because a std::string may not be built from it.
  Record("RM_GenerateSANReport(" + std::string(fileName ? fileName : "null") + "," + std::to_string(format) + ")");
  return S().sanReportStatus;
}
KVT_EXPORT RM_STATUS RM_NodaReport(uint32_t selector, FILE* file) {
  // The record tells whether a file was passed; nothing is written to it.
  Record("RM_NodaReport(" + std::to_string(selector) + "," + (file ? "file" : "null") + ")");
  return S().nodaReportStatus;
}
KVT_EXPORT RM_STATUS RM_RegisterMgmtHost(const char* host, uint16_t port, uint32_t option) {
  Record("RM_RegisterMgmtHost(" + std::string(host) + "," + std::to_string(port) + "," + std::to_string(option) + ")");
  return S().registerMgmtHostStatus;
}

KVT_EXPORT RM_STATUS RM_GetAllVersions(RM_HostAddr host, char* versions) {
  Record("RM_GetAllVersions(" + HostLabel(host) + ")");
  if (S().versionsStatus != 0) return S().versionsStatus;
  for (int i = 0; i < RM_VERSION_TEXT_COUNT; ++i) {
    // The buffer is one block of equal slots: text i starts at i times the slot size. Each text is
    // cut to its slot and closed with a zero, so the block must have room for the full number of
    // slots.
    std::snprintf(versions + i * RM_VERSION_TEXT_BYTES, RM_VERSION_TEXT_BYTES, "%s", S().versions[i].c_str());
  }
  return 0;
}

// ---- WWN management and VPD -------------------------------------------------------

namespace {

uint32_t NextWwnWrite(Port& port, uint32_t* state) {
  // The writes play a script: with two answers set, the first call gets the first, and the second
  // and later calls get the second. Changing and restoring draw from the same script and the same
  // counter. The script must hold at least one answer, because size() - 1 would wrap round on an
  // empty one.
  const size_t i = std::min(port.wwnWriteCalls++, port.wwnWrites.size() - 1);
  *state = port.wwnWrites[i].state;
  return port.wwnWrites[i].status;
}

// A node list of the double's pairs: u32 count, u32 reserved, entries of
// 'entrySize' whose FCP id lies at 'fcpIdAt'.
uint32_t PutTargets(const std::vector<std::pair<HBA_WWN, HBA_WWN>>& pairs, void* list, size_t entrySize,
                    size_t fcpIdAt) {
  auto* bytes = static_cast<uint8_t*>(list);
  uint32_t room;
  // memcpy is used because the caller's list is raw memory here, which need not be aligned or
  // typed for the access.
  std::memcpy(&room, bytes, 4);
  const uint32_t count = static_cast<uint32_t>(pairs.size());
  // The number needed goes out before the room is compared, so a caller that gets 7 finds in the
  // same field how much to bring next time.
  std::memcpy(bytes, &count, 4);
  if (room < count) return 7;
  for (uint32_t i = 0; i < count; ++i) {
    RM_ScsiId scsi{};
    scsi.nSCSITargetNumber = i;
    scsi.nSCSIOSLun = i;
    // The SCSI part is placed from the position of the FCP id backwards: it ends four bytes before
    // it.
    std::memcpy(bytes + 8 + i * entrySize + fcpIdAt - 4 - sizeof scsi, &scsi, sizeof scsi);
    RM_FcpId id{};
    id.nFcpId = 0x010200 + i;
    id.PortWWN = pairs[i].first;
    id.NodeWWN = pairs[i].second;
    // The number sits in the top 16 bits, so entry 1 holds 0x0001000000000000 and not 1.
    id.FcpLun = uint64_t{i} << 48;  // the LUN as a number, as the library holds it
    std::memcpy(bytes + 8 + i * entrySize + fcpIdAt, &id, sizeof id);
  }
  return 0;
}

// Answers 7 no matter how much room the caller brought, so that a test can see what a command does
// when a list keeps asking for more.
uint32_t ReportMore(uint32_t count, void* list) {
  std::memcpy(list, &count, 4);
  return 7;
}

// Unlike CopyList this one cuts: 300 bytes asked for with a size of 256 copy 256, set the size to
// 300 and still answer 0. A caller has to compare the size with its own buffer to notice.
uint32_t CopyVpd(const std::vector<uint8_t>& vpd, uint32_t status, void* out, uint32_t* size) {
  if (status != 0) return status;
  std::memcpy(out, vpd.data(), std::min<size_t>(vpd.size(), *size));
  *size = static_cast<uint32_t>(vpd.size());
  return 0;
}

}  // namespace

KVT_EXPORT RM_STATUS RM_ReadWWN(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, HBA_WWN* wwpn, HBA_WWN* wwnn,
                                uint32_t* state) {
  Record("RM_ReadWWN(" + HostLabel(host) + "," + WwnText(wwn) + "," + std::to_string(kind) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  // Answers are kept by kind, so a test can let one kind of read succeed and another fail on the
  // same port.
  const Port::WwnAnswer answer = port->wwnReads[kind];
  *state = answer.state;
  // The comma joins the two assignments into one statement, so both depend on the condition: on
  // failure neither name is written, while the state is.
  if (answer.status == 0) *wwpn = port->readWwpn, *wwnn = port->readWwnn;
  return answer.status;
}

KVT_EXPORT RM_STATUS RM_GetWWNCapability(RM_HostAddr host, HBA_WWN wwn, uint32_t* capability) {
  // The capability is an input as well: its old value is read for the record, so the caller must
  // have set it before the call.
  Record("RM_GetWWNCapability(" + HostLabel(host) + "," + WwnText(wwn) + "," + std::to_string(*capability) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  if (port->wwnCapabilityStatus == 0) *capability = port->wwnCapability;
  return port->wwnCapabilityStatus;
}

KVT_EXPORT RM_STATUS RM_ChangeWWN(RM_HostAddr host, HBA_WWN wwn, HBA_WWN newWwpn, HBA_WWN newWwnn, uint32_t flags,
                                  uint32_t* state) {
  char f[16];
  // Flags are recorded as eight hex digits with leading zeros: 3 appears as 00000003.
  std::snprintf(f, sizeof f, "%08x", flags);
  Record("RM_ChangeWWN(" + HostLabel(host) + "," + WwnText(wwn) + "," + WwnText(newWwpn) + "," + WwnText(newWwnn) +
         "," + f + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  // The new names are recorded and not applied: the port is still found under its old name
  // afterwards, and RM_ReadWWN goes on giving the names the test has set.
  return port ? NextWwnWrite(*port, state) : status;
}

KVT_EXPORT RM_STATUS RM_RestoreWWN(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, uint32_t* state) {
  Record("RM_RestoreWWN(" + HostLabel(host) + "," + WwnText(wwn) + "," + std::to_string(kind) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  return port ? NextWwnWrite(*port, state) : status;
}

KVT_EXPORT RM_STATUS RM_ValidateWwn(const HBA_WWN* wwn) {
  // The upper half of the first byte holds the naming format. Format 1 has to start with exactly
  // 10:00, so 10:01 and 11:00 give 5; 50:... passes by its format alone, and 40:... is refused.
  const uint8_t naa = wwn->wwn[0] >> 4;
  if (naa == 1) return wwn->wwn[0] == 0x10 && wwn->wwn[1] == 0 ? 0 : 5;
  return (naa == 2 || naa == 3 || naa == 5 || naa >= 0xC) ? 0 : 5;
}

KVT_EXPORT uint32_t RM_GetNumberOfLocalAdapters(void) { return static_cast<uint32_t>(S().boards.size()); }

KVT_EXPORT RM_STATUS RM_GetLocalHBAInfo(RM_LocalPortEntry* entry, HBA_info2* info) {
  // The board number is used as a position in the list here, whereas RM_GetLocalHBAInfoV4 searches
  // for it. The two agree as long as the boards are numbered from 0 in order.
  if (entry->BoardNumber >= S().boards.size()) return 190;
  const rmdouble::LocalBoard& b = S().boards[entry->BoardNumber];
  // Copies the first sizeof(HBA_info2) bytes of the stored V4 record, so the older structure must
  // match the start of the newer one. On failure nothing is copied, unlike in the V4 call.
  if (b.status == 0) std::memcpy(info, &b.record, sizeof *info);
  return b.status;
}

KVT_EXPORT RM_STATUS RM_VPList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  Record("RM_VPList(" + WwnText(wwn) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  // Comes before the status set by name, so a port told to report more does so even if a failure
  // is set for the call.
  if (port->listsReportMore != 0) return ReportMore(port->listsReportMore, list);
  if (auto answer = S().answers.find("RM_VPList"); answer != S().answers.end() && answer->second != 0)
    return answer->second;
  // No virtual ports means 2 on a port without NPIV; with NPIV the same empty list is a success
  // with a count of 0.
  if (port->vports.empty() && !port->npiv) return 2;
  auto* bytes = static_cast<uint8_t*>(list);
  uint32_t room;
  std::memcpy(&room, bytes, 4);
  const uint32_t count = static_cast<uint32_t>(port->vports.size());
  std::memcpy(bytes, &count, 4);
  if (room < count) return 7;
  for (uint32_t i = 0; i < count; ++i) {
    RM_VirtualPortEntry e{};
    e.wwpn = port->vports[i];
    // Just the port name is stored, so the node name is derived: the same bytes with 0x20 in
    // front. The ids count up from 0x010300, so the second port has 0x010301.
    e.wwnn = port->vports[i];
    e.wwnn.wwn[0] = 0x20;
    e.fcId = 0x010300 + i;
    // The entries follow the four-byte count directly; the target lists of PutTargets have eight
    // bytes in front instead.
    std::memcpy(bytes + 4 + sizeof e * i, &e, sizeof e);
  }
  return 0;
}

// The virtual port's own name is not looked at: vportTargets of the physical port answers for
// whichever one is asked. A status entered for this call ends it even if it is 0, and the list is
// then left as it was.
KVT_EXPORT RM_STATUS RM_VPListTargets(RM_HostAddr host, HBA_WWN wwn, HBA_WWN, void* list) {
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  // A status set for the call answers it (the call is not recorded).
  if (auto it = S().answers.find("RM_VPListTargets"); it != S().answers.end()) return it->second;
  if (port->listsReportMore != 0) return ReportMore(port->listsReportMore, list);
  return PutTargets(port->vportTargets, list, sizeof(RM_TargetMappingEntry), offsetof(RM_TargetMappingEntry, FcpId));
}

KVT_EXPORT RM_STATUS RM_GetFcpTargetMapping(RM_HostAddr host, HBA_WWN wwn, RM_TargetMappingList* mapping) {
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  if (port->listsReportMore != 0) return ReportMore(port->listsReportMore, mapping);
  // The same layout as for the targets of a virtual port, filled from the port's own pairs; the
  // entry size and the position of the id tell PutTargets where to write.
  return PutTargets(port->targets, mapping, sizeof(RM_TargetMappingEntry), offsetof(RM_TargetMappingEntry, FcpId));
}

// Node and FCF lists play only their answer of "more data" with a count,
// else an empty list.
namespace {
uint32_t EmptyOrMore(const std::string& call, RM_HostAddr host, HBA_WWN wwn, void* list) {
  Record(call);
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  if (port->listsReportMore != 0) return ReportMore(port->listsReportMore, list);
  // Clears the first eight bytes, the count among them. Callers must provide at least that much,
  // even for a list they expect to be empty.
  std::memset(list, 0, 8);
  return 0;
}
}  // namespace

KVT_EXPORT RM_STATUS RM_GetPersistentBinding(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, RM_NodeInfoList* list) {
  return EmptyOrMore("RM_GetPersistentBinding(" + WwnText(wwn) + "," + std::to_string(kind) + ")", host, wwn, list);
}
KVT_EXPORT RM_STATUS RM_GetAllNodeInfoV2(RM_HostAddr host, HBA_WWN wwn, uint8_t selection, RM_NodeInfoList* list) {
  // Saved now because EmptyOrMore overwrites the head of the list, and with it the room the caller
  // stated.
  const uint32_t room = list->NumberOfEntries;
  const uint32_t status =
      EmptyOrMore("RM_GetAllNodeInfoV2(" + WwnText(wwn) + "," + std::to_string(selection) + ")", host, wwn, list);
  uint32_t unreached = 0;
  // The port is looked up again since EmptyOrMore returns just a status. With status 0 this finds
  // the same port, so 'unreached' is there to satisfy the signature.
  Port* port = status == 0 ? Reach(host, wwn, &unreached) : nullptr;
  // Without nodes, or when told to report more, the answer EmptyOrMore has already written stands.
  if (port == nullptr || port->nodes.empty() || port->listsReportMore != 0) return status;
  const auto count = static_cast<uint32_t>(port->nodes.size());
  if (count > room) return ReportMore(count, list);
  list->NumberOfEntries = count;
  std::memcpy(list->Entry, port->nodes.data(), count * sizeof(RM_NodeInfoEntry));
  return 0;
}
KVT_EXPORT RM_STATUS RM_GetFcfList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return EmptyOrMore("RM_GetFcfList(" + WwnText(wwn) + ")", host, wwn, list);
}
KVT_EXPORT RM_STATUS RM_CNA_FCOE_GetFcfList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return EmptyOrMore("RM_CNA_FCOE_GetFcfList(" + WwnText(wwn) + ")", host, wwn, list);
}

KVT_EXPORT RM_STATUS RM_ScsiReportLUNs(RM_HostAddr host, HBA_WWN wwn, HBA_WWN, void* data, uint32_t size, void*,
                                       uint32_t) {
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  // Sizes are noted before the check, so a request that is refused as too small is in the list
  // too. A test can follow from it how a command enlarges its buffer.
  port->reportLunsSizes.push_back(size);
  if (size < 4) return 191;  // the library's smallest
  const uint32_t length = port->reportLunsLength.value_or(8);  // one LUN, LUN 0
  // Sixteen bytes are the eight-byte head and one eight-byte entry, which reads as LUN 0 when
  // zeroed. A smaller buffer is cleared as far as it goes.
  std::memset(data, 0, std::min<uint32_t>(size, 16));
  auto* head = static_cast<uint8_t*>(data);
  // The length is written high byte first, so 8 becomes 00 00 00 08. It is the length the test
  // chose, not what was written: it may exceed the buffer, which tells a caller to ask again with
  // more.
  for (int i = 0; i < 4; ++i) head[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  return 0;
}

KVT_EXPORT RM_STATUS RM_GetLunAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN, uint64_t, RM_AttributeList* list,
                                         uint32_t* size) {
  Record("RM_GetLunAttributes(" + HostLabel(host) + "," + WwnText(wwn) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  if (port->lunAttributesStatus != 0) return port->lunAttributesStatus;
  if (*size < 4) return 7;
  // Answers an empty attribute list, which is four bytes long: the count and nothing behind it.
  list->NumberOfEntries = 0;
  *size = 4;
  return 0;
}

KVT_EXPORT RM_STATUS RM_ScsiInquiry(RM_HostAddr host, HBA_WWN wwn, HBA_WWN, uint64_t, void* data, uint32_t size, void*,
                                    uint32_t) {
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  // The buffer is cleared in full first, so inquiry data shorter than the request is followed by
  // zeros and not by the caller's old bytes.
  std::memset(data, 0, size);
  std::memcpy(data, port->inquiry.data(), std::min<size_t>(size, port->inquiry.size()));
  return 0;
}

KVT_EXPORT RM_STATUS RM_ScsiReadCapacity(RM_HostAddr host, HBA_WWN wwn, HBA_WWN, uint64_t, void* data, uint32_t size,
                                         void*, uint32_t) {
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  if (size < 8) return 7;
  auto* bytes = static_cast<uint8_t*>(data);
  for (int i = 0; i < 4; ++i) {
    // Both numbers are written high byte first: a block size of 512 becomes 00 00 02 00 in bytes 4
    // to 7. Eight bytes are written, hence the check of the size above.
    bytes[i] = static_cast<uint8_t>(port->lastLba >> (24 - 8 * i));
    bytes[4 + i] = static_cast<uint8_t>(port->blockSize >> (24 - 8 * i));
  }
  return 0;
}

KVT_EXPORT RM_STATUS RM_GetVPD(RM_HostAddr host, HBA_WWN wwn, void* vpd, uint32_t* size) {
  Record("RM_GetVPD(" + HostLabel(host) + "," + WwnText(wwn) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  return port ? CopyVpd(port->vpd, port->vpdStatus, vpd, size) : status;
}

KVT_EXPORT RM_STATUS RM_GetVPDV2(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, void* vpd, uint32_t* size) {
  Record("RM_GetVPDV2(" + HostLabel(host) + "," + WwnText(wwn) + "," + std::to_string(kind) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  // The kind is recorded but does not choose the data: one block, separate from that of RM_GetVPD,
  // answers for whatever kind is asked.
  return port ? CopyVpd(port->fruVpd, port->fruVpdStatus, vpd, size) : status;
}

// Keyword lists: two keyword bytes, a length byte, the data.
KVT_EXPORT const uint8_t* RM_GetNextVpdEntry(const uint8_t* cursor, char* keyword, uint32_t keywordSize,
                                             uint8_t* data, uint32_t dataSize) {
  // A null cursor, a zero keyword byte or a zero length ends the walk. Data needs 256 bytes since
  // a length byte can say 255; with the clearing below, a zero is then left at the end.
  if (cursor == nullptr || cursor[0] == 0 || cursor[2] == 0 || keywordSize < 4 || dataSize < 256) return nullptr;
  std::memset(keyword, 0, keywordSize);
  std::memset(data, 0, dataSize);
  keyword[0] = static_cast<char>(cursor[0]);
  keyword[1] = static_cast<char>(cursor[1]);
  std::memcpy(data, cursor + 3, cursor[2]);
  // The result is the cursor for the next call. For 'V','1',3,'a','b','c' it lies six bytes on,
  // just past the data. The list itself must end in a zero byte, as there is no length to stop at.
  return cursor + 3 + cursor[2];
}

// ---- DH-CHAP ----------------------------------------------------------------------------

namespace {

// The common frame of the DH-CHAP calls: record, find the port, give way to a status set for the
// port, and then run the body that does the work of the single call. A body can therefore rely on
// a port that was reached.
template <class Body>
uint32_t Dhchap(const char* name, RM_HostAddr host, HBA_WWN wwn, Body body) {
  Record(std::string(name) + "(" + HostLabel(host) + "," + WwnText(wwn) + ")");
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  if (port->dhchapStatus != 0) return port->dhchapStatus;
  return body(*port);
}

// Copies the caller's memory, which may be gone or wiped by the time the test looks at it. The
// caller of this helper vouches for the length.
std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

}  // namespace

KVT_EXPORT RM_STATUS RM_GetAuthenticationConfig(RM_HostAddr host, HBA_WWN wwn, void* config) {
  return Dhchap("RM_GetAuthenticationConfig", host, wwn, [&](Port& p) -> uint32_t {
    // 70 is the answer for a port without a configuration, which is how a port starts and what
    // deleting leads back to.
    if (p.authConfig.empty()) return 70;
    // Bytes 16 to 39 are filled. The first 16 belong to the caller and stay as they are.
    std::memcpy(static_cast<uint8_t*>(config) + 16, p.authConfig.data() + 16, 24);
    return 0;
  });
}

KVT_EXPORT RM_STATUS RM_SetAuthenticationConfig(RM_HostAddr host, HBA_WWN wwn, void* config, void* password) {
  return Dhchap("RM_SetAuthenticationConfig", host, wwn, [&](Port& p) -> uint32_t {
    p.authConfigSet = Bytes(config, 40);
    p.authPasswordSet = Bytes(password, 132);
    // What was set becomes what is read, so a command that reads the configuration back sees its
    // own change. authConfigSet keeps the bytes for the test even after a delete clears the other
    // copy.
    p.authConfig = p.authConfigSet;
    return 0;
  });
}

KVT_EXPORT RM_STATUS RM_DeleteAuthenticationConfig(RM_HostAddr host, HBA_WWN wwn, HBA_WWN, void* password) {
  return Dhchap("RM_DeleteAuthenticationConfig", host, wwn, [&](Port& p) -> uint32_t {
    p.authPasswordSet = Bytes(password, 132);
    // From here on reading the configuration answers 70 and the list of configurations is empty.
    p.authConfig.clear();
    return 0;
  });
}

KVT_EXPORT RM_STATUS RM_InitiateAuthentication(RM_HostAddr host, HBA_WWN wwn, HBA_WWN) {
  return Dhchap("RM_InitiateAuthentication", host, wwn, [](Port&) { return 0u; });
}

KVT_EXPORT RM_STATUS RM_GetAuthenticationPassWord(RM_HostAddr host, HBA_WWN wwn, void* password) {
  return Dhchap("RM_GetAuthenticationPassWord", host, wwn, [&](Port& p) -> uint32_t {
    // Two bytes at offset 18 are the whole answer; the rest of the structure stays as the caller
    // left it.
    std::memcpy(static_cast<uint8_t*>(password) + 18, &p.localPasswordType, 2);
    return 0;
  });
}

KVT_EXPORT RM_STATUS RM_SetAuthenticationPassWord(RM_HostAddr host, HBA_WWN wwn, void* password) {
  return Dhchap("RM_SetAuthenticationPassWord", host, wwn, [&](Port& p) -> uint32_t {
    p.passwordRequestSet = Bytes(password, 544);
    return 0;
  });
}

KVT_EXPORT RM_STATUS RM_GetAuthenticationState(RM_HostAddr host, HBA_WWN wwn, void* state) {
  return Dhchap("RM_GetAuthenticationState", host, wwn, [&](Port& p) -> uint32_t {
    // Bytes 16 to 31 are the answer, copied from the same place in the test's data; the head is
    // the caller's.
    std::memcpy(static_cast<uint8_t*>(state) + 16, p.authState.data() + 16, 16);
    return 0;
  });
}

KVT_EXPORT RM_STATUS RM_GetAuthConfigList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return Dhchap("RM_GetAuthConfigList", host, wwn, [&](Port& p) -> uint32_t {
    // The list has one entry or none. The entry is the eight bytes at offset 8 of the stored
    // configuration, and it is written without a look at the caller's room.
    const uint32_t count = p.authConfig.empty() ? 0 : 1;
    std::memcpy(list, &count, 4);
    if (count) std::memcpy(static_cast<uint8_t*>(list) + 4, p.authConfig.data() + 8, 8);
    return 0;
  });
}

// ---- dumps ------------------------------------------------------------------------

namespace {
uint32_t DumpAnswer(const char* name, const std::string& arguments) {
  Record(std::string(name) + "(" + arguments + ")");
  // The dump calls have a status table of their own, apart from the one Answer reads. A call that
  // is not listed there succeeds, and no port is looked up, so an unknown port is no failure for
  // these calls.
  auto it = S().dumpStatus.find(name);
  return it == S().dumpStatus.end() ? 0 : it->second;
}
// The beginning shared by many recorded calls: host, comma, port name. What is added after it has
// to bring its own comma.
std::string On(RM_HostAddr host, HBA_WWN wwn) { return HostLabel(host) + "," + WwnText(wwn); }
}  // namespace

KVT_EXPORT RM_STATUS RM_GenerateDump(RM_HostAddr host, HBA_WWN wwn) { return DumpAnswer("RM_GenerateDump", On(host, wwn)); }
KVT_EXPORT RM_STATUS RM_GenerateEfdDump(RM_HostAddr host, HBA_WWN wwn, int32_t source, int32_t unused) {
  return DumpAnswer("RM_GenerateEfdDump", On(host, wwn) + "," + std::to_string(source) + "," + std::to_string(unused));
}
KVT_EXPORT RM_STATUS RM_RetrieveFATDump2(RM_HostAddr host, HBA_WWN wwn) {
  return DumpAnswer("RM_RetrieveFATDump2", On(host, wwn));
}
KVT_EXPORT RM_STATUS RM_GenerateCoreDump(RM_HostAddr host, HBA_WWN wwn, const char* options) {
  return DumpAnswer("RM_GenerateCoreDump", On(host, wwn) + "," + options);
}
KVT_EXPORT RM_STATUS RM_DeleteDumpFiles(RM_HostAddr host, HBA_WWN wwn) {
  return DumpAnswer("RM_DeleteDumpFiles", On(host, wwn));
}
KVT_EXPORT RM_STATUS RM_GetDumpDirectoryA(RM_HostAddr host, HBA_WWN wwn, char* folder, uint32_t size) {
  const uint32_t status = DumpAnswer("RM_GetDumpDirectoryA", On(host, wwn) + "," + std::to_string(size));
  // On failure the caller's folder text is not touched; on success it is cut to the size given.
  if (status == 0) std::snprintf(folder, size, "%s", S().dumpDirectory.c_str());
  return status;
}
KVT_EXPORT RM_STATUS RM_SetDumpDirectory(RM_HostAddr host, HBA_WWN wwn, const char* folder) {
  return DumpAnswer("RM_SetDumpDirectory", On(host, wwn) + "," + folder);
}
KVT_EXPORT RM_STATUS RM_GetDumpRetentionCount(RM_HostAddr host, HBA_WWN wwn, uint32_t* count) {
  const uint32_t status = DumpAnswer("RM_GetDumpRetentionCount", On(host, wwn));
  // One count serves for the whole double, not one per port: what is set through one port is read
  // back through another.
  if (status == 0) *count = S().retentionCount;
  return status;
}
KVT_EXPORT RM_STATUS RM_SetDumpRetentionCount(RM_HostAddr host, HBA_WWN wwn, int32_t count) {
  const uint32_t status = DumpAnswer("RM_SetDumpRetentionCount", On(host, wwn) + "," + std::to_string(count));
  if (status == 0) S().retentionCount = static_cast<uint32_t>(count);
  return status;
}
KVT_EXPORT RM_STATUS RM_GetDumpFileNames(RM_HostAddr host, HBA_WWN wwn, RM_DumpFileList* list) {
  const uint32_t status = DumpAnswer("RM_GetDumpFileNames", On(host, wwn) + "," + std::to_string(list->Count));
  if (status != 0) return status;
  // Claims a number of names and answers 191 however much room there is, so a caller that keeps
  // enlarging its list would not get to an end.
  if (S().dumpNamesReportMore != 0) {
    list->Count = S().dumpNamesReportMore;
    return 191;
  }
  const auto& names = S().dumpFileNames;
  // The room has to be saved before the count is overwritten, because both live in the same field.
  // With three names and room for one, the caller gets a count of 3 and 191, and no name is
  // written.
  const uint32_t room = list->Count;
  list->Count = static_cast<uint32_t>(names.size());
  if (names.size() > room) return 191;
  for (size_t i = 0; i < names.size(); ++i) std::snprintf(list->Names[i], RM_DUMP_NAME_BYTES, "%s", names[i].c_str());
  return 0;
}
KVT_EXPORT RM_STATUS RM_GetDumpFile(RM_HostAddr host, HBA_WWN wwn, const char* name) {
  return DumpAnswer("RM_GetDumpFile", On(host, wwn) + "," + name);
}
// The firmware event-log setters record the record's fields as the
// commands filled them: module, mode, port mask, function mask, level.
KVT_EXPORT RM_STATUS RM_Set_VK_EventLogConfigDataModule(RM_HostAddr host, HBA_WWN wwn, void* module) {
  const auto* b = static_cast<const uint8_t*>(module);
  uint32_t words[3];
  std::memcpy(words, b, sizeof words);
  char masks[48];
  // The first two words are masks and shown in hex; the third is shown as a signed number, so a
  // word of all one bits reads -1. A record may end in "f,1,-1", for example.
  std::snprintf(masks, sizeof masks, "%x,%x,%d", words[0], words[1], static_cast<int32_t>(words[2]));
  // strnlen stops at the end of the field, so a name that fills its 32 bytes without a closing
  // zero does not run on into the next field. The mode below is read in the same way from its 8
  // bytes.
  const std::string name(reinterpret_cast<const char*>(b + 80), strnlen(reinterpret_cast<const char*>(b + 80), 32));
  const std::string mode(reinterpret_cast<const char*>(b + 12), strnlen(reinterpret_cast<const char*>(b + 12), 8));
  return DumpAnswer("RM_Set_VK_EventLogConfigDataModule", On(host, wwn) + "," + name + "," + mode + "," + masks);
}
KVT_EXPORT RM_STATUS RM_Set_VK_EventLogTraceLevel(RM_HostAddr host, HBA_WWN wwn, uint32_t level, uint32_t module,
                                                  uint32_t destination1, uint32_t destination2, uint32_t destination3) {
  return DumpAnswer("RM_Set_VK_EventLogTraceLevel", On(host, wwn) + "," + std::to_string(level) + "," +
                                                        std::to_string(module) + "," + std::to_string(destination1) +
                                                        "," + std::to_string(destination2) + "," +
                                                        std::to_string(destination3));
}
KVT_EXPORT RM_STATUS RM_SecretCommand(RM_HostAddr host, HBA_WWN wwn, int32_t type, int32_t v1, int32_t v2, int32_t v3) {
  return DumpAnswer("RM_SecretCommand", On(host, wwn) + "," + std::to_string(type) + "," + std::to_string(v1) + "," +
                                            std::to_string(v2) + "," + std::to_string(v3));
}

// ---- diagnostics ------------------------------------------------------------------

namespace {

// The answer of a call that answers by name: the call recorded, then its
// status (absent: 0).
uint32_t Answer(const std::string& name, const std::string& arguments) {
  Record(name + "(" + arguments + ")");
  auto it = S().answers.find(name);
  return it == S().answers.end() ? 0 : it->second;
}

// A port's call: the port reached (else the status), then the answer.
Port* ReachFor(const std::string& name, RM_HostAddr host, HBA_WWN wwn, const std::string& more, uint32_t* status) {
  *status = Answer(name, On(host, wwn) + more);
  // A status set by name wins over the port: a call told to fail does so without the port being
  // looked up, even if it could not have been reached.
  if (*status != 0) return nullptr;
  return Reach(host, wwn, status);
}

// A call answered from the port's state alone: 'answer' runs once the port
// is reached and the call has not been told to fail.
template <typename Answer>
uint32_t AnswerFromPort(const std::string& name, RM_HostAddr host, HBA_WWN wwn, const std::string& more,
                        Answer&& answer) {
  uint32_t status = 0;
  // When a port comes back the status is 0: Answer gave 0, and Reach writes just on failure. So
  // the same variable serves for both ways out.
  if (Port* port = ReachFor(name, host, wwn, more, &status)) answer(port);
  return status;
}

uint32_t StartTest(const std::string& name, RM_HostAddr host, HBA_WWN wwn, const std::string& more, uint32_t* id) {
  uint32_t status = 0;
  Port* port = ReachFor(name, host, wwn, more, &status);
  if (!port) return status;
  // Locked after ReachFor has recorded the call, since recording takes the same lock. Resetting
  // the count and the cancel mark lets a new test play the port's results from the beginning.
  std::lock_guard lock(CallsMutex());
  port->polls = 0;
  port->canceled = false;
  *id = port->testId;
  return 0;
}

// Shows a missing pattern as "(null)", so that a test can tell it from an empty one.
std::string Pattern(const char* pattern) { return pattern ? pattern : "(null)"; }

}  // namespace

KVT_EXPORT RM_STATUS RM_DiagRunPOST(RM_HostAddr host, HBA_WWN wwn, uint32_t* id) {
  return StartTest("RM_DiagRunPOST", host, wwn, "", id);
}
KVT_EXPORT RM_STATUS RM_DiagDPortTest(RM_HostAddr host, HBA_WWN wwn, uint32_t mode, uint32_t* id) {
  // The extra arguments start with a comma because they are put straight behind the host and port.
  return StartTest("RM_DiagDPortTest", host, wwn, "," + std::to_string(mode), id);
}
KVT_EXPORT RM_STATUS RM_DiagEchoTest(RM_HostAddr host, HBA_WWN wwn, HBA_WWN destination, uint32_t count,
                                     uint8_t stop, uint32_t* id) {
  return StartTest("RM_DiagEchoTest", host, wwn,
                   "," + WwnText(destination) + "," + std::to_string(count) + "," + std::to_string(stop), id);
}
KVT_EXPORT RM_STATUS RM_DiagEchoTestV2(RM_HostAddr host, HBA_WWN wwn, HBA_WWN destination, uint32_t count,
                                       uint8_t stop, uint32_t* id, uint8_t endless, const char* pattern) {
  return StartTest("RM_DiagEchoTestV2", host, wwn,
                   "," + WwnText(destination) + "," + std::to_string(count) + "," + std::to_string(stop) + "," +
                       std::to_string(endless) + "," + Pattern(pattern),
                   id);
}
KVT_EXPORT RM_STATUS RM_DiagLoopBackTest(RM_HostAddr host, HBA_WWN wwn, uint8_t type, uint32_t count, uint8_t stop,
                                         uint32_t* id) {
  return StartTest("RM_DiagLoopBackTest", host, wwn,
                   "," + std::to_string(type) + "," + std::to_string(count) + "," + std::to_string(stop), id);
}
KVT_EXPORT RM_STATUS RM_DiagLoopBackTestV2(RM_HostAddr host, HBA_WWN wwn, uint8_t type, uint32_t count, uint8_t stop,
                                           uint32_t* id, uint8_t endless, const char* pattern) {
  return StartTest("RM_DiagLoopBackTestV2", host, wwn,
                   "," + std::to_string(type) + "," + std::to_string(count) + "," + std::to_string(stop) + "," +
                       std::to_string(endless) + "," + Pattern(pattern),
                   id);
}
KVT_EXPORT RM_STATUS RM_DiagLoopBackTestV3(RM_HostAddr host, HBA_WWN wwn, uint32_t type, uint32_t count, uint8_t stop,
                                           uint32_t* id, uint8_t endless, const char* pattern) {
  return StartTest("RM_DiagLoopBackTestV3", host, wwn,
                   "," + std::to_string(type) + "," + std::to_string(count) + "," + std::to_string(stop) + "," +
                       std::to_string(endless) + "," + Pattern(pattern),
                   id);
}
KVT_EXPORT RM_STATUS RM_DiagPciLoopBackTest(RM_HostAddr host, HBA_WWN wwn, uint32_t count, uint8_t stop,
                                            uint32_t* id) {
  return StartTest("RM_DiagPciLoopBackTest", host, wwn, "," + std::to_string(count) + "," + std::to_string(stop), id);
}
KVT_EXPORT RM_STATUS RM_DiagPciLoopBackTestV2(RM_HostAddr host, HBA_WWN wwn, uint32_t count, uint8_t stop,
                                              uint32_t* id, uint8_t endless, const char* pattern) {
  return StartTest("RM_DiagPciLoopBackTestV2", host, wwn,
                   "," + std::to_string(count) + "," + std::to_string(stop) + "," + std::to_string(endless) + "," +
                       Pattern(pattern),
                   id);
}
// Polls are not recorded one by one (a test may poll many times); the
// port counts them.
KVT_EXPORT RM_STATUS RM_DiagGetResults(RM_HostAddr host, HBA_WWN wwn, uint32_t id, RM_DiagResults* results) {
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  // The count and the cancel mark are also changed by the calls that start and cancel a test,
  // possibly from another thread.
  std::lock_guard lock(CallsMutex());
  Port::DiagAnswer answer;
  // State 6 is what a poll reports when the test has set no results.
  answer.results.State = 6;
  // Once canceled, the answer set for that case takes over. Without one the normal results go on
  // as if nothing had happened, which plays a test that does not react to the cancel.
  if (port->canceled && port->afterCancel) {
    answer = *port->afterCancel;
  } else if (!port->results.empty()) {
    // Each poll moves on by one and the last result repeats: with three results the polls see the
    // first, second, third, third and so on. The size is known not to be 0 here, so the
    // subtraction cannot wrap.
    answer = port->results[std::min(port->polls, port->results.size() - 1)];
  }
  ++port->polls;
  // A wrong id answers 61 and leaves the results unwritten, but the poll has been counted all the
  // same.
  if (id != port->testId) return 61;
  *results = answer.results;
  return answer.status;
}
KVT_EXPORT RM_STATUS RM_DiagGetResultsDPort(RM_HostAddr host, HBA_WWN wwn, uint32_t id, RM_DiagResultsDPort* results) {
  uint32_t status = 0;
  Port* port = Reach(host, wwn, &status);
  if (!port) return status;
  std::lock_guard lock(CallsMutex());
  Port::DPortAnswer answer;
  if (!port->dportResults.empty())
    answer = port->dportResults[std::min(port->dportPolls, port->dportResults.size() - 1)];
  // D-Port results have a script and a counter of their own, and a cancel does not change what
  // they answer.
  ++port->dportPolls;
  if (id != port->testId) return 61;
  *results = answer.results;
  return answer.status;
}
KVT_EXPORT RM_STATUS RM_DiagCancelDiagnostic(RM_HostAddr host, HBA_WWN wwn, uint32_t id) {
  uint32_t status = 0;
  Port* port = ReachFor("RM_DiagCancelDiagnostic", host, wwn, "," + std::to_string(id), &status);
  if (!port) return status;
  std::lock_guard lock(CallsMutex());
  // Just leaves a mark; the next poll of RM_DiagGetResults acts on it. The id is recorded but not
  // compared with the port's.
  port->canceled = true;
  return 0;
}

KVT_EXPORT RM_STATUS RM_DiagReadPCIRegistersV2(RM_HostAddr host, HBA_WWN wwn, RM_PciRegistersV2* registers) {
  return AnswerFromPort("RM_DiagReadPCIRegistersV2", host, wwn, "",
                        [&](Port* port) { *registers = port->pciRegisters; });
}
KVT_EXPORT RM_STATUS RM_DiagGetLoadListParams(RM_HostAddr host, HBA_WWN wwn, void* list) {
  // The whole of the test's data is copied and no size is passed, so the caller's structure must
  // be at least that long.
  return AnswerFromPort("RM_DiagGetLoadListParams", host, wwn, "",
                        [&](Port* port) { std::memcpy(list, port->loadList.data(), port->loadList.size()); });
}
KVT_EXPORT RM_STATUS RM_DiagGetWakeupParams(RM_HostAddr host, HBA_WWN wwn, void* wakeup) {
  return AnswerFromPort("RM_DiagGetWakeupParams", host, wwn, "",
                        [&](Port* port) { std::memcpy(wakeup, port->wakeup, sizeof port->wakeup); });
}
KVT_EXPORT RM_STATUS RM_DiagGetLoopMap(RM_HostAddr host, HBA_WWN wwn, void* map) {
  return AnswerFromPort("RM_DiagGetLoopMap", host, wwn, "",
                        [&](Port* port) { std::memcpy(map, port->loopMap.data(), port->loopMap.size()); });
}
KVT_EXPORT RM_STATUS RM_DiagBeaconState(RM_HostAddr host, HBA_WWN wwn, uint32_t* state) {
  return AnswerFromPort("RM_DiagBeaconState", host, wwn, "", [&](Port* port) { *state = port->beaconState; });
}
KVT_EXPORT RM_STATUS RM_DiagBeacon(RM_HostAddr host, HBA_WWN wwn, uint32_t state) {
  return AnswerFromPort("RM_DiagBeacon", host, wwn, "," + std::to_string(state),
                        [&](Port* port) { port->beaconState = state; });
}
KVT_EXPORT RM_STATUS RM_GetSffData(RM_HostAddr host, HBA_WWN wwn, void* sff, uint32_t* size) {
  return AnswerFromPort("RM_GetSffData", host, wwn, "," + std::to_string(*size), [&](Port* port) {
    // Copies no more than the caller's size and does not change it, so a short answer cannot be
    // told from the size.
    std::memcpy(sff, port->sff.data(), std::min<size_t>(port->sff.size(), *size));
  });
}

// ---- port events --------------------------------------------------------------------

KVT_EXPORT RM_STATUS RM_RegisterForAdapterPortEvents(RM_AdapterPortEventCallback callback, HBA_WWN wwn,
                                                     uint32_t* type, RM_EventHandle* handle) {
  const uint32_t status = Answer("RM_RegisterForAdapterPortEvents", WwnText(wwn) + "," + std::to_string(*type));
  if (status != 0) return status;
  *handle = reinterpret_cast<RM_EventHandle>(static_cast<uintptr_t>(0x1000 + *type));
  // An event prepared for this type is delivered at once, from inside the registration and on the
  // caller's thread. The handle has been written by then, so the callback may already use it; a
  // lock that the caller holds and the callback wants would block.
  auto it = S().eventsOnRegistration.find(*type);
  if (it != S().eventsOnRegistration.end())
    callback(wwn, *type, it->second.data(), static_cast<uint32_t>(it->second.size()));
  return 0;
}
KVT_EXPORT RM_STATUS RM_UnRegisterForAdapterPortEvents(RM_EventHandle handle) {
  char text[32];
  // The handle is shown in hex and was made from 0x1000 plus the event type, so for type 0x20 the
  // record reads "1020" and tells which registration was ended.
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)));
  return Answer("RM_UnRegisterForAdapterPortEvents", text);
}

// ---- converged adapters ---------------------------------------------------------------

KVT_EXPORT RM_STATUS RM_ListProfiles(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return AnswerFromPort("RM_ListProfiles", host, wwn, "",
                        [&](Port* port) { std::memcpy(list, port->profiles.data(), port->profiles.size()); });
}
KVT_EXPORT RM_STATUS RM_GetAdapterPortConfig(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return AnswerFromPort("RM_GetAdapterPortConfig", host, wwn, "",
                        [&](Port* port) { std::memcpy(record, port->portConfig.data(), port->portConfig.size()); });
}
KVT_EXPORT RM_STATUS RM_SetAdapterPortConfig(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return AnswerFromPort("RM_SetAdapterPortConfig", host, wwn, "", [&](Port* port) {
    // The record is kept apart from portConfig, so reading after a write still gives what the test
    // prepared. The caller must pass the full 10932 bytes.
    port->portConfigSet.assign(static_cast<uint8_t*>(record), static_cast<uint8_t*>(record) + 10932);
  });
}
KVT_EXPORT RM_STATUS RM_EraseAdapterConfig(RM_HostAddr host, HBA_WWN wwn, uint32_t scope, uint32_t value) {
  // Answered by name alone: no port is looked up, so the call succeeds for an unknown one unless a
  // status is set.
  return Answer("RM_EraseAdapterConfig", On(host, wwn) + "," + std::to_string(scope) + "," + std::to_string(value));
}
KVT_EXPORT RM_STATUS RM_SetDebugTraces(RM_HostAddr host, int32_t component, uint32_t level) {
  return Answer("RM_SetDebugTraces", HostLabel(host) + "," + std::to_string(component) + "," + std::to_string(level));
}
KVT_EXPORT RM_STATUS RM_GetNodaPropValFromPath(const char* path, char* value, uint32_t* length, int32_t* nodaStatus) {
  *nodaStatus = 0;
  const uint32_t status = Answer("RM_GetNodaPropValFromPath", std::string(path) + "," + std::to_string(*length));
  if (status != 0) {
    *nodaStatus = -1;
    return status;
  }
  auto it = S().nodaProperties.find(path);
  // A path that the test has not listed answers 27 with the second status still 0; a failure set
  // by name puts -1 there. The two can thus be told apart.
  if (it == S().nodaProperties.end()) return 27;
  std::snprintf(value, *length, "%s", it->second.c_str());
  return 0;
}
KVT_EXPORT RM_STATUS RM_SetNodaPropValFromPath(const char* path, const char* value, int32_t length,
                                               int32_t* nodaStatus) {
  *nodaStatus = 0;
  const uint32_t status =
      Answer("RM_SetNodaPropValFromPath", std::string(path) + "," + value + "," + std::to_string(length));
  if (status != 0) {
    *nodaStatus = -1;
    return status;
  }
  auto it = S().nodaProperties.find(path);
  // Properties can be changed but not created: an unknown path answers 27. The new value is what
  // RM_GetNodaPropValFromPath returns from then on.
  if (it == S().nodaProperties.end()) return 27;
  it->second = value;
  return 0;
}
KVT_EXPORT RM_STATUS RM_DoNodaActionFromPath(const char* path, uint32_t count, const char* const* parameters,
                                             int32_t* nodaStatus) {
  std::string arguments = std::string(path) + "," + std::to_string(count);
  for (uint32_t i = 0; i < count; ++i) arguments += std::string(",") + parameters[i];
  *nodaStatus = 0;
  const uint32_t status = Answer("RM_DoNodaActionFromPath", arguments);
  // Of the failures, 4 and 27 leave the second status at 0; the others set it to -1.
  if (status != 0 && status != 4 && status != 27) *nodaStatus = -1;
  return status;
}
// The answer goes to the caller's file; the file's name and its folder's
// mode are kept, so that a test sees where the answer went.
KVT_EXPORT RM_STATUS RM_RunFwCli(RM_HostAddr host, HBA_WWN wwn, const char* command, char* file) {
  uint32_t status = 0;
  Port* port = ReachFor("RM_RunFwCli", host, wwn, std::string(",") + command, &status);
  if (!port) return status;
  // "w" empties a file that is already there, so the caller's file ends up holding this answer and
  // nothing else. If it cannot be opened the call answers 1 and notes neither the file nor its
  // folder.
  std::FILE* out = std::fopen(file, "w");
  if (!out) return 1;
  std::fputs(S().fwCliAnswer.c_str(), out);
  std::fclose(out);
  S().fwCliFiles.push_back(file);
  struct stat folder {};
  const std::string name = file;
  const size_t slash = name.rfind('/');
  // A name without a slash has no folder to ask about, so no mode is kept for it. The mask drops
  // the file type and keeps the permission bits, so a private folder reads 0700.
  if (slash != std::string::npos && ::stat(name.substr(0, slash).c_str(), &folder) == 0)
    S().fwCliFolderModes.push_back(folder.st_mode & 07777);
  return 0;
}

// ---- virtual ports, virtual machines, NVMe, Brightway and the VMID tables ------

namespace {

// No padding: 5 becomes 0x5, unlike the flags of RM_ChangeWWN.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// A list of 'entry'-byte entries whose u32 count (room in, count out) is at
// byte 'countAt' and whose entries start at 'header': 7 with the count when
// the room is short.
uint32_t PutEntries(void* list, size_t countAt, size_t header, size_t entry, const std::vector<const void*>& entries) {
  auto* bytes = static_cast<uint8_t*>(list);
  uint32_t room;
  std::memcpy(&room, bytes + countAt, 4);
  const uint32_t count = static_cast<uint32_t>(entries.size());
  // Written before the comparison, so the number needed is in the list even when the answer is 7.
  // The virtual machine lists have it at byte 0 with entries from 4, the NVMe lists at byte 4 with
  // entries from 12.
  std::memcpy(bytes + countAt, &count, 4);
  if (room < count) return 7;
  for (uint32_t i = 0; i < count; ++i) std::memcpy(bytes + header + i * entry, entries[i], entry);
  return 0;
}

// The same for a table whose room and count are its byte 1.
uint32_t PutByteCounted(void* table, size_t header, size_t entry, const std::vector<uint8_t>& entries) {
  auto* bytes = static_cast<uint8_t*>(table);
  // The entries are one run of bytes, so their number is the length divided by the entry size: 24
  // bytes of 12-byte entries make 2. The number has to fit a byte, which limits a table to 255
  // entries.
  const uint8_t count = static_cast<uint8_t>(entries.size() / entry);
  const uint8_t room = bytes[1];
  bytes[1] = count;
  if (room < count) return 7;
  if (!entries.empty()) std::memcpy(bytes + header, entries.data(), entries.size());
  return 0;
}

uint32_t CreateVport(const char* call, RM_HostAddr host, HBA_WWN wwn, void* vport, const char* name, bool generated) {
  uint32_t status = 0;
  Port* port = ReachFor(call, host, wwn, std::string(",") + name, &status);
  auto& record = *static_cast<RM_VPortAttributes*>(vport);
  // The flags go out even if the call is told to fail, so that a refused creation can still carry
  // them. FindPort is used because ReachFor returns null in that case.
  if (Port* p = FindPort(wwn)) record.checklist = p->vportFlags;
  if (!port) return status;
  // With generated names the port supplies both; otherwise the record must already hold the
  // caller's.
  if (generated) {
    record.wwpn = port->nextVport;
    record.wwnn = port->nextVport;
    record.wwnn.wwn[0] = 0x20;
  }
  // The number of ports before the new one is added is also its place in the list, so RM_VPList
  // shows the same id for it as long as no earlier port is deleted.
  record.fcId = 0x010300 + static_cast<uint32_t>(port->vports.size());
  std::snprintf(record.name, sizeof record.name, "%s", name);
  port->vports.push_back(record.wwpn);
  return 0;
}

}  // namespace

KVT_EXPORT RM_STATUS RM_VPCreate(RM_HostAddr host, HBA_WWN wwn, void* vport, const char* name) {
  return CreateVport("RM_VPCreate", host, wwn, vport, name, false);
}
KVT_EXPORT RM_STATUS RM_VPAutoGenCreate(RM_HostAddr host, HBA_WWN wwn, void* vport, const char* name) {
  return CreateVport("RM_VPAutoGenCreate", host, wwn, vport, name, true);
}
KVT_EXPORT RM_STATUS RM_VPDelete(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport) {
  uint32_t status = 0;
  Port* port = ReachFor("RM_VPDelete", host, wwn, "," + WwnText(vport), &status);
  if (!port) return status;
  auto& v = port->vports;
  // Removing a name that is not in the list changes nothing and still answers 0.
  v.erase(std::remove_if(v.begin(), v.end(), [&](const HBA_WWN& w) { return std::memcmp(w.wwn, vport.wwn, 8) == 0; }),
          v.end());
  return 0;
}
KVT_EXPORT RM_STATUS RM_VPReadyStatus(RM_HostAddr host, HBA_WWN wwn, uint32_t* checklist, uint32_t* ready) {
  uint32_t status = 0;
  Port* port = ReachFor("RM_VPReadyStatus", host, wwn, "", &status);
  if (!port) return status;
  *checklist = 0;
  *ready = port->vportReady;
  return 0;
}

KVT_EXPORT RM_STATUS RM_VMGetHostInfo(RM_HostAddr host, HBA_WWN wwn, void* info) {
  uint32_t status = 0;
  Port* port = ReachFor("RM_VMGetHostInfo", host, wwn, "", &status);
  if (!port) return status;
  // The length is fixed, so vmHostInfo must hold at least 772 bytes, and the caller's structure as
  // many.
  std::memcpy(info, port->vmHostInfo.data(), 772);
  return 0;
}
KVT_EXPORT RM_STATUS RM_ListVM(RM_HostAddr host, HBA_WWN wwn, void* list) {
  uint32_t room = 0;
  std::memcpy(&room, list, 4);
  uint32_t status = 0;
  Port* port = ReachFor("RM_ListVM", host, wwn, "," + std::to_string(room), &status);
  if (!port) return status;
  std::vector<std::vector<char>> entries;
  std::vector<const void*> at;
  for (const std::string& name : port->vms) {
    entries.emplace_back(512, '\0');
    // At most 511 of the 512 bytes are taken, so a zero is left to close the name.
    std::memcpy(entries.back().data(), name.data(), std::min<size_t>(name.size(), 511));
  }
  for (const auto& e : entries) at.push_back(e.data());
  return PutEntries(list, 0, 4, 512, at);
}
KVT_EXPORT RM_STATUS RM_GetVMInfo(RM_HostAddr host, HBA_WWN wwn, const char* vmName, void* info) {
  uint32_t status = 0;
  Port* port = ReachFor("RM_GetVMInfo", host, wwn, std::string(",") + vmName, &status);
  if (!port) return status;
  std::memcpy(info, port->vmInfo.data(), 1296);
  return 0;
}
KVT_EXPORT RM_STATUS RM_GetVMFromVPort(RM_HostAddr host, HBA_WWN wwn, const void* vport, char* vmName) {
  HBA_WWN key{};
  // The name to look for stands at byte 8 of the caller's record; the first eight bytes are not
  // read.
  std::memcpy(key.wwn, static_cast<const uint8_t*>(vport) + 8, 8);
  uint32_t status = 0;
  Port* port = ReachFor("RM_GetVMFromVPort", host, wwn, "," + WwnText(key), &status);
  if (!port) return status;
  std::memset(vmName, 0, 512);
  // The answer is two texts in one block of 512 bytes, the second starting at byte 256; each is
  // cut to its half.
  std::snprintf(vmName, 256, "%s", port->vmOfVportId.c_str());
  std::snprintf(vmName + 256, 256, "%s", port->vmOfVportName.c_str());
  return 0;
}
KVT_EXPORT RM_STATUS RM_GetVPortFromVM(RM_HostAddr host, HBA_WWN wwn, const char* vmName, void* vport) {
  uint32_t room = 0;
  std::memcpy(&room, vport, 4);
  uint32_t status = 0;
  Port* port = ReachFor("RM_GetVPortFromVM", host, wwn, std::string(",") + vmName + "," + std::to_string(room), &status);
  if (!port) return status;
  std::vector<std::array<uint8_t, 24>> entries;
  std::vector<const void*> at;
  for (const auto& [p, n] : port->vmVports) {
    std::array<uint8_t, 24> e{};
    std::memcpy(e.data(), p.wwn, 8);
    std::memcpy(e.data() + 8, n.wwn, 8);
    entries.push_back(e);
  }
  // The pointers are collected once the entries are complete: adding to the vector may move the
  // arrays and would leave earlier pointers dangling.
  for (const auto& e : entries) at.push_back(e.data());
  return PutEntries(vport, 0, 4, 24, at);
}

KVT_EXPORT RM_STATUS RM_GetNvmeSubsystemList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, void* list, uint8_t kind,
                                             uint8_t merge) {
  uint32_t status = 0;
  Port* port = ReachFor("RM_GetNvmeSubsystemList", host, wwn,
                        "," + WwnText(target) + "," + std::to_string(kind) + "," + std::to_string(merge), &status);
  if (!port) return status;
  // A status set for the kind comes before the search, and an entry of 0 also ends the call here,
  // with the list untouched.
  if (auto it = port->nvmeListStatus.find(kind); it != port->nvmeListStatus.end()) return it->second;
  // Eight bytes of 0xFF stand for "any target"; another value must match a subsystem's target
  // exactly.
  const bool every = std::all_of(target.wwn, target.wwn + 8, [](uint8_t b) { return b == 0xFF; });
  std::vector<std::array<uint8_t, 284>> entries;
  for (const Port::NvmeSubsystem& sub : port->nvme) {
    // Kind 1 lists the subsystems marked as configured, other kinds those that are not, so one
    // subsystem does not appear in both.
    if (sub.configured != (kind == 1)) continue;
    if (!every && std::memcmp(sub.target.wwn, target.wwn, 8) != 0) continue;
    std::array<uint8_t, 284> e{};
    // The name takes up to 255 bytes of a zeroed 256-byte field, so it stays terminated. The
    // target's two names follow at 256 and 264, and the controller id at 272.
    std::memcpy(e.data(), sub.nqn.data(), std::min<size_t>(sub.nqn.size(), 255));
    std::memcpy(e.data() + 256, sub.target.wwn, 8);
    std::memcpy(e.data() + 264, sub.targetNode.wwn, 8);
    std::memcpy(e.data() + 272, &sub.controllerId, 2);
    entries.push_back(e);
  }
  // An empty result is reported by a status of its own, which depends on the kind, and the
  // caller's count is then not rewritten.
  if (entries.empty()) return kind == 1 ? 823 : 824;
  std::vector<const void*> at;
  for (const auto& e : entries) at.push_back(e.data());
  return PutEntries(list, 4, 12, 284, at);
}
KVT_EXPORT RM_STATUS RM_GetNvmeControllerAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, const char* nqn,
                                                    uint16_t controllerId, void* identify, uint32_t size,
                                                    uint8_t useDefault) {
  uint32_t status = 0;
  Port* port = ReachFor("RM_GetNvmeControllerAttributes", host, wwn,
                        "," + WwnText(target) + "," + nqn + "," + Hex(controllerId) + "," + std::to_string(size) + "," +
                            std::to_string(useDefault),
                        &status);
  if (!port) return status;
  // Copies up to 4096 bytes however large the size is, so nvmeIdentify must hold that many. A
  // larger buffer keeps its tail.
  std::memcpy(identify, port->nvmeIdentify.data(), std::min<size_t>(size, 4096));
  return 0;
}
KVT_EXPORT RM_STATUS RM_GetNvmeNamespaceAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, const char* nqn,
                                                   uint16_t controllerId, uint32_t nsid, uint32_t type, void* identify,
                                                   uint32_t size, uint8_t useDefault) {
  uint32_t status = 0;
  Port* port = ReachFor("RM_GetNvmeNamespaceAttributes", host, wwn,
                        "," + WwnText(target) + "," + nqn + "," + Hex(controllerId) + "," + Hex(nsid) + "," +
                            std::to_string(type) + "," + std::to_string(useDefault),
                        &status);
  if (!port) return status;
  std::memcpy(identify, port->nvmeNamespace.data(), std::min<size_t>(size, 4096));
  return 0;
}
KVT_EXPORT RM_STATUS RM_GetNvmeControllerList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, const char* nqn,
                                              uint32_t nsid, void* list) {
  uint32_t status = 0;
  Port* port = ReachFor("RM_GetNvmeControllerList", host, wwn, "," + WwnText(target) + "," + nqn + "," + Hex(nsid),
                        &status);
  if (!port) return status;
  std::vector<std::array<uint8_t, 4>> entries;
  // Low byte first, so id 0x0102 becomes 02 01 00 00; the upper two bytes stay zero.
  for (uint16_t id : port->nvmeControllers) entries.push_back({static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)});
  std::vector<const void*> at;
  for (const auto& e : entries) at.push_back(e.data());
  return PutEntries(list, 4, 12, 4, at);
}
KVT_EXPORT RM_STATUS RM_GetNvmeNamespaceList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, const char* nqn,
                                             uint16_t controllerId, uint32_t selector, void* list, uint8_t flag) {
  uint32_t status = 0;
  Port* port = ReachFor("RM_GetNvmeNamespaceList", host, wwn,
                        "," + WwnText(target) + "," + nqn + "," + Hex(controllerId) + "," + std::to_string(selector) +
                            "," + std::to_string(flag),
                        &status);
  if (!port) return status;
  std::vector<std::array<uint32_t, 2>> entries;
  // Selector 1 gives the allocated namespaces, other values the active ones. The second word of an
  // entry is 0.
  for (uint32_t id : selector == 1 ? port->allocatedNamespaces : port->activeNamespaces) entries.push_back({id, 0});
  std::vector<const void*> at;
  for (const auto& e : entries) at.push_back(e.data());
  return PutEntries(list, 4, 12, 8, at);
}
KVT_EXPORT RM_STATUS RM_GetNvmeFeatures(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, const char* nqn,
                                        uint16_t controllerId, uint32_t nsid, void* features, uint8_t useDefault) {
  auto* bytes = static_cast<uint8_t*>(features);
  uint32_t count = 0;
  std::memcpy(&count, bytes + 4, 4);
  std::string entries;
  // The requests are read before the call is recorded so that they become part of the record: an
  // entry with 3 in byte 0, 1 in byte 1 and a parameter of 0 adds ",0x3/1/0x0". Entries are 24
  // bytes long and start at byte 16.
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = bytes + 16 + 24 * i;
    uint16_t parameter;
    std::memcpy(&parameter, e + 2, 2);
    entries += "," + Hex(e[0]) + "/" + std::to_string(e[1]) + "/" + Hex(parameter);
  }
  uint32_t status = 0;
  Port* port = ReachFor("RM_GetNvmeFeatures", host, wwn,
                        "," + WwnText(target) + "," + nqn + "," + Hex(controllerId) + "," + Hex(nsid) + "," +
                            std::to_string(useDefault) + entries,
                        &status);
  if (!port) return status;
  static const std::map<uint8_t, size_t> kDataBytes = {{0x03, 64}, {0x0C, 8}, {0x0D, 4096}, {0x81, 16}};
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* e = bytes + 16 + 24 * i;
    // The value is chosen by byte 1 of the request, not by byte 0, so two entries that agree in
    // byte 1 get the same value. One the test has not set is 0.
    auto dword = port->featureDword.find(e[1]);
    const uint32_t value = dword == port->featureDword.end() ? 0 : dword->second;
    std::memcpy(e + 4, &value, 4);
    void* data = nullptr;
    std::memcpy(&data, e + 8, sizeof data);
    // The entry carries the caller's own pointer at byte 8. It is filled just for the values in
    // the table and when it is not null, and the buffer must have the length listed there.
    if (auto size = kDataBytes.find(e[0]); size != kDataBytes.end() && data) std::memset(data, port->featureData, size->second);
  }
  return 0;
}
KVT_EXPORT RM_STATUS RM_CreateNamespace(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, const char* nqn,
                                        uint16_t controllerId, uint64_t settings, uint32_t* nsid, uint8_t useDefault) {
  uint32_t status = 0;
  Port* port = ReachFor("RM_CreateNamespace", host, wwn,
                        "," + WwnText(target) + "," + nqn + "," + Hex(controllerId) + "," + std::to_string(useDefault),
                        &status);
  if (!port) return status;
  // The settings arrive as an address in a 64-bit number. The 4096 bytes are copied during the
  // call, because the caller's buffer need not outlive it.
  const auto* data = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(settings));
  port->namespaceSettings.assign(data, data + 4096);
  *nsid = port->newNamespace;
  return 0;
}
KVT_EXPORT RM_STATUS RM_DeleteNamespace(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, const char* nqn,
                                        uint16_t controllerId, uint32_t nsid, uint8_t useDefault) {
  uint32_t status = 0;
  ReachFor("RM_DeleteNamespace", host, wwn,
           "," + WwnText(target) + "," + nqn + "," + Hex(controllerId) + "," + Hex(nsid) + "," + std::to_string(useDefault),
           &status);
  // The port itself is not needed: ReachFor has already put the failure or 0 into the status.
  // Nothing is removed from the port's namespace lists.
  return status;
}
namespace {
uint32_t Attachment(const char* call, RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, const char* nqn, uint64_t list,
                    uint32_t nsid) {
  uint32_t status = 0;
  Port* port = ReachFor(call, host, wwn, "," + WwnText(target) + "," + nqn + "," + Hex(nsid), &status);
  if (!port) return status;
  const auto* data = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(list));
  // Attaching and detaching keep their controller list in the same place, so a test that does both
  // sees the list of the later call; the record tells the two apart.
  port->controllerList.assign(data, data + 4096);
  return 0;
}
}  // namespace
KVT_EXPORT RM_STATUS RM_AttachNamespace(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, const char* nqn, uint64_t list,
                                        uint32_t nsid) {
  return Attachment("RM_AttachNamespace", host, wwn, target, nqn, list, nsid);
}
KVT_EXPORT RM_STATUS RM_DetachNamespace(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, const char* nqn, uint64_t list,
                                        uint32_t nsid) {
  return Attachment("RM_DetachNamespace", host, wwn, target, nqn, list, nsid);
}
KVT_EXPORT RM_STATUS RM_SetNvmeSubystemTable(RM_HostAddr host, HBA_WWN wwn, uint8_t action, void* list) {
  uint32_t status = 0;
  Port* port = ReachFor("RM_SetNvmeSubystemTable", host, wwn, "," + std::to_string(action), &status);
  auto* bytes = static_cast<uint8_t*>(list);
  // Done before the status is looked at: the entry is kept for the test and its own status, at
  // byte 276 of the entry, is written back even if the call is told to fail.
  if (Port* p = FindPort(wwn)) {
    p->tableEntry.assign(bytes + 12, bytes + 12 + 284);
    std::memcpy(bytes + 12 + 276, &p->tableEntryStatus, 4);
  }
  if (!port) return status;
  // 1 stands for "see the entry": the cause is in the status just written into it.
  return port->tableEntryStatus != 0 ? 1 : 0;
}

KVT_EXPORT RM_STATUS RM_GetPriorityLevelList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  uint32_t status = 0;
  Port* port = ReachFor("RM_GetPriorityLevelList", host, wwn, "", &status);
  if (!port) return status;
  std::memcpy(list, port->priorityLevels.data(), 24);
  return 0;
}
KVT_EXPORT RM_STATUS RM_GetOASLunListV2(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint32_t source,
                                        void* list) {
  uint32_t room = 0;
  // The room is read for the record; PutEntries reads it again and then puts the count in its
  // place.
  std::memcpy(&room, static_cast<uint8_t*>(list) + 4, 4);
  uint32_t status = 0;
  Port* port = ReachFor("RM_GetOASLunListV2", host, wwn,
                        "," + WwnText(vport) + "," + WwnText(target) + "," + std::to_string(source) + "," +
                            std::to_string(room),
                        &status);
  if (!port) return status;
  std::vector<const void*> at;
  // The stored entries are already in the layout of the list, so their addresses are passed on
  // without a copy.
  for (const auto& e : port->oasLuns) at.push_back(&e);
  return PutEntries(list, 4, 8, sizeof(RM_OASLunEntryV2), at);
}
KVT_EXPORT RM_STATUS RM_SetOASLunInfo(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint32_t option,
                                      void* setting) {
  const auto* bytes = static_cast<const uint8_t*>(setting);
  const RM_OASLunInfo& info = *static_cast<const RM_OASLunInfo*>(setting);
  uint32_t status = 0;
  Port* port = ReachFor("RM_SetOASLunInfo", host, wwn,
                        "," + WwnText(vport) + "," + WwnText(target) + "," + std::to_string(option) + "," +
                            Hex(static_cast<uint32_t>(info.osLun)) + "," + std::to_string(info.priority) + "," +
                            std::to_string(info.oasState),
                        &status);
  if (!port) return status;
  // The fields are in the record in readable form; the raw 12 bytes are kept as well, so a test
  // can check those that the record leaves out.
  port->oasSetting.assign(bytes, bytes + 12);
  return 0;
}
KVT_EXPORT RM_STATUS RM_GetQFPAPriorityList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  // Read before the answer is made, since PutByteCounted replaces this byte with the count.
  const uint8_t room = static_cast<uint8_t*>(list)[1];
  uint32_t status = 0;
  Port* port = ReachFor("RM_GetQFPAPriorityList", host, wwn, "," + std::to_string(room), &status);
  return port ? PutByteCounted(list, 4, 12, port->qfpaGroups) : status;
}
KVT_EXPORT RM_STATUS RM_GetVMIDMapping(RM_HostAddr host, HBA_WWN wwn, void* table) {
  const uint8_t room = static_cast<uint8_t*>(table)[1];
  uint32_t status = 0;
  Port* port = ReachFor("RM_GetVMIDMapping", host, wwn, "," + std::to_string(room), &status);
  // Entries of 304 bytes follow a head of 8, twice the head of the priority list above.
  return port ? PutByteCounted(table, 8, 304, port->vmidMappings) : status;
}
KVT_EXPORT RM_STATUS RM_UpdateVMIDMapping(RM_HostAddr host, HBA_WWN wwn, void* update) {
  uint32_t status = 0;
  Port* port = ReachFor("RM_UpdateVMIDMapping", host, wwn, "", &status);
  if (!port) return status;
  const auto* bytes = static_cast<const uint8_t*>(update);
  // Keeps the head and exactly one mapping, 312 bytes in all, which the caller must have provided.
  // The table that RM_GetVMIDMapping returns is not changed by the update.
  port->vmidUpdate.assign(bytes, bytes + 8 + 304);
  return 0;
}
