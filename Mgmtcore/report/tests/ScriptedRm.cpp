/*
 * Answers the report's management calls from one global script and keeps a log of their names.
 * Install hands the report a table whose entries log the call and forward it to the gScript member
 * of the same name, found at call time, so members may be set before or after Install. Lab::Play
 * fills the members that build the host chain with answers from a copy of its boards and hosts.
 * Install clears the log but not the script, which a test resets through Current(). gLock guards
 * the log only, so the script must not be changed while calls run on another thread.
 */
#include "ScriptedRm.h"

#include <cstring>
#include <memory>

#include "base/AttributeList.h"
#include "plat/bytes.h"

namespace reporttest {

namespace {

std::mutex gLock;
std::vector<std::string> gCalls;
bool gLogCalls = true;
Script gScript;

void Log(const char* name) {
  std::lock_guard<std::mutex> g(gLock);
  if (!gLogCalls) return;
  gCalls.emplace_back(name);
}

// Host handles of the lab: table form, key = the host's index + 1.
RM_HostAddr HandleOf(size_t index) {
  RM_HostAddr h{};
  h.kind = 1;
  h.form = RM_HOSTADDR_TABLE_FORM;
  plat::StoreU32(h.address, 0, static_cast<uint32_t>(index + 1));
  return h;
}

// Undoes HandleOf: key 1 is index 0. Another form of handle, or key 0, gives -1.
int IndexOf(const RM_HostAddr& h) {
  if (h.form != RM_HOSTADDR_TABLE_FORM) return -1;
  return static_cast<int>(plat::LoadU32(h.address, 0)) - 1;
}

// The memset comes first: with each strncpy stopping one byte short of its field, it guarantees
// the closing zero, and longer names are cut.
void FillInfo(const LabFunction& f, HBA_info2_V3* info) {
  memset(info, 0, sizeof *info);
  memcpy(info->PortWWN.wwn, f.id.data(), 8);
  info->NodeWWN.wwn[0] = 0x20;
  info->nFlags = f.type;
  strncpy(info->cName, f.hostName.c_str(), sizeof info->cName - 1);
  strncpy(info->cMfg, "Korvat", sizeof info->cMfg - 1);
  strncpy(info->SerialNumber, f.serial.c_str(), sizeof info->SerialNumber - 1);
  info->CnaPortNumber = f.port;
  info->PciFuncNumber = f.pciFunction;
  info->Flags = f.flags;
}

// With several flags set the first match wins: iSCSI, then FCoE, then NIC. No flag gives 0.
uint32_t FunctionType(uint32_t flags) {
  if (flags & RM_INFO_FLAG_ISCSI) return 1;
  if (flags & RM_INFO_FLAG_FCOE) return 2;
  if (flags & RM_INFO_FLAG_NIC) return 3;
  return 0;
}

// Entries follow the 4-byte count, so both the write position and used start at 4. Each Put call
// returns the place for the next entry, and the count is stored once all are in. size is the
// caller's whole buffer, which is zeroed.
void NodeAttributes(const LabFunction& f, RM_AttributeList* list, uint32_t size) {
  memset(list, 0, size);
  uint32_t count = 0;
  auto* where = reinterpret_cast<uint8_t*>(list) + 4;
  uint16_t used = 4;
  const uint16_t cap = core::AttributeCapacity(size);
  where = core::PutAttributeString(&count, where, 0x201, f.hostName.c_str(), &used, cap);
  where = core::PutAttributeString(&count, where, 0x202, "Korvat", &used, cap);
  where = core::PutAttributeString(&count, where, 0x203, f.serial.c_str(), &used, cap);
  where = core::PutAttributeUint32(&count, where, 0x20F, f.type, &used, cap);
  where = core::PutAttributeUint32(&count, where, 0x219, f.type, &used, cap);
  where = core::PutAttributeUint32(&count, where, 0x22F, static_cast<uint32_t>(f.port), &used, cap);
  where = core::PutAttributeUint32(&count, where, 0x230, static_cast<uint32_t>(f.pciFunction), &used, cap);
  core::PutAttributeUint32(&count, where, 0x22C, FunctionType(f.flags), &used, cap);
  list->NumberOfEntries = count;
}

}  // namespace

Script& Current() { return gScript; }

void Install(report::ReportReach reach) {
  {
    std::lock_guard<std::mutex> g(gLock);
    gCalls.clear();
  }
  report::RmCalls calls;
// The lambda captures nothing, as gScript and Log are reachable without it; one generic body thus
// fits every signature in the call list.
#define KVT_REPORT_SCRIPT_INSTALL(name) \
  calls.name = [](auto... a) -> RM_STATUS {       \
    Log(#name);                                    \
    auto& f = gScript.name;                        \
    return f ? f(a...) : kStatusNotSupported;      \
  };
  KVT_REPORT_RM_CALLS(KVT_REPORT_SCRIPT_INSTALL)
#undef KVT_REPORT_SCRIPT_INSTALL
  calls.reach = reach;
  report::InstallRmCalls(calls);
}

void LogCalls(bool on) {
  std::lock_guard<std::mutex> g(gLock);
  gLogCalls = on;
}

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> g(gLock);
  return gCalls;
}

size_t CallCount(const std::string& name) {
  std::lock_guard<std::mutex> g(gLock);
  size_t n = 0;
  for (const auto& c : gCalls) n += c == name ? 1 : 0;
  return n;
}

std::array<uint8_t, 8> Id(uint8_t a, uint8_t b) { return {a, 0x00, 0x00, 0x1F, 0x2B, 0x10, 0x20, b}; }

// The closures hold a copy of the lab, so the object may go away after Play, and later changes to
// it show only after another Play. Resetting Current() afterwards discards what was set here.
void Lab::Play() {
  Script& s = Current();
  const Lab lab = *this;
  s.GetAllLocalHBAInstances = [lab](uint32_t* count, uint32_t* boards) {
    // Fills what fits but reports the full number: with three boards and room for two, the caller
    // gets 100 and 101 and a count of 3.
    const uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(lab.boards.size()));
    for (uint32_t i = 0; i < n; ++i) boards[i] = 100 + i;
    *count = static_cast<uint32_t>(lab.boards.size());
    return kStatusOk;
  };
  s.GetLocalHBAInfoV3 = [lab](RM_LocalPortEntry* entry, HBA_info2_V3* info) {
    // Unsigned, so a board number below 100 wraps to a huge value and fails the range check too.
    const uint32_t b = entry->BoardNumber - 100;
    if (b >= lab.boards.size()) return kStatusInvalidArgument;
    entry->DiscoveredPorts = static_cast<uint32_t>(lab.boards[b].discovered.size());
    FillInfo(lab.boards[b].function, info);
    return kStatusOk;
  };
  s.GetDiscoveredAdapterInfoV3 = [lab](RM_AdapterRef* ref, HBA_info2_V3* info) {
    const uint32_t b = ref->AdapterIndex - 100;
    if (b >= lab.boards.size() || ref->DiscoveredIndex >= lab.boards[b].discovered.size()) return kStatusInvalidArgument;
    FillInfo(lab.boards[b].discovered[ref->DiscoveredIndex], info);
    return kStatusOk;
  };
  // First of two steps to a handle: the host's index + 1 travels in the V2 address, and
  // AddOOBAddressToLookupTable turns it into a table handle. For the second host the key is 2 in
  // both. An address outside the lab is refused.
  auto hostAddress = [lab](const char* address, uint16_t port, RM_HostAddrV2* v2) {
    for (size_t i = 0; i < lab.hosts.size(); ++i)
      if (lab.hosts[i].address == address) {
        memset(v2, 0, sizeof *v2);
        plat::StoreU32(v2->address, 0, static_cast<uint32_t>(i + 1));
        v2->port = port != 0 ? port : 23333;
        return kStatusOk;
      }
    return kStatusInvalidArgument;
  };
  s.RemoteOOBHostAddrV2 = hostAddress;
  s.RemoteCimHostAddrV2 = hostAddress;
  s.AddOOBAddressToLookupTable = [](RM_HostAddr* handle, RM_HostAddrV2 v2) {
    *handle = HandleOf(plat::LoadU32(v2.address, 0) - 1);
    return kStatusOk;
  };
  // The all-zero handle is this host, as the library takes it: its boards.
  auto thisHost = std::make_shared<LabHost>();
  // Only each board's own function counts as a node of this host; the discovered ones are reached
  // through GetDiscoveredAdapterInfoV3.
  for (const LabBoard& b : lab.boards) thisHost->nodes.push_back(b.function);
  // The pointer returned leads into data the closure itself holds, so it stays valid for the call
  // that asked. Null means no such host.
  auto hostOf = [lab, thisHost](RM_HostAddr h) -> const LabHost* {
    if (h.kind == 0 && h.form == 0 && h.port == 0 && plat::LoadU32(h.address, 0) == 0) return thisHost.get();
    const int i = IndexOf(h);
    return i >= 0 && static_cast<size_t>(i) < lab.hosts.size() ? &lab.hosts[static_cast<size_t>(i)] : nullptr;
  };
  s.GetAllNodeAddr = [hostOf](RM_HostAddr h, RM_NodeAddrList* list) {
    const LabHost* host = hostOf(h);
    // An unknown handle and a host marked unreachable give the same status.
    if (host == nullptr || !host->reachable) return kStatusRemoteNotResponding;
    const uint32_t n = std::min<uint32_t>(list->Count, static_cast<uint32_t>(host->nodes.size()));
    for (uint32_t i = 0; i < n; ++i) memcpy(list->Wwn[i].wwn, host->nodes[i].id.data(), 8);
    list->Count = static_cast<uint32_t>(host->nodes.size());
    return kStatusOk;
  };
  s.GetDiscoveryAttributes = [hostOf](RM_HostAddr h, HBA_WWN node, RM_AttributeList* list, uint32_t* size) {
    const LabHost* host = hostOf(h);
    if (host == nullptr) return kStatusInvalidArgument;
    // Nodes are matched on all 8 bytes of the id, so ids within one host must differ or the first
    // one answers.
    for (const auto& f : host->nodes)
      if (memcmp(f.id.data(), node.wwn, 8) == 0) {
        NodeAttributes(f, list, *size);
        return kStatusOk;
      }
    return kStatusWwnNotFound;
  };
  s.GetAdapterType = [](uint32_t type, char* name) {
    // Knows only the default type of LabFunction; another type set by a test gets an error here.
    if (type != 0xF100) return kStatusInvalidArgument;
    strcpy(name, "LPK-1");
    return kStatusOk;
  };
}

}  // namespace reporttest
