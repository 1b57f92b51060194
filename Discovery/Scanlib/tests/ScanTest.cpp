/*
 * Replaces the management library under the discovery engine with a scripted one and gives the
 * tests their tools to drive the engine and read its log. The replaced calls answer from one
 * shared FakeHost, which holds boards, ports and remote hosts under a single mutex, and they count
 * themselves there. A test can arm one call name, so that the next thread making that call is held
 * until the test lets it go. Time is moved by DrivenClock, which jumps to the deadlines the
 * engine's threads wait for, while real time only limits how long a test may hang.
 */
#include "ScanTest.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "plat/bytes.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "scan/DiscoLog.h"
#include "scan/Engine.h"
#include "simhw/Host.h"
#include "testsupport/DriverBoards.h"

namespace scantest {

namespace {

constexpr size_t kTimePrefix = 10;  // "HH:MM:SS: "

// The handle's eight bytes are read as one little-endian number, in which the port takes bits 16
// to 31; the mask clears them and keeps the kind and the four address bytes.
uint64_t HandleKey(const RM_HostAddr& handle) {
  uint64_t key = 0;
  std::memcpy(&key, &handle, sizeof key);
  return key & ~uint64_t{0xFFFF0000};  // the port does not tell hosts apart
}

FakePort* Find(FakeHost& h, const HBA_WWN& wwn) {
  auto it = h.ports.find(scan::WwnKey(wwn));
  return it == h.ports.end() ? nullptr : &it->second;
}

// Takes the next scripted status, or the fallback once the queue is empty. A queued 0 is one
// successful call: with 64 and 0 queued, the first call fails with 64, the second succeeds and
// later ones get the fallback. The caller must hold the host's mutex.
uint32_t Pop(std::deque<uint32_t>& statuses, uint32_t otherwise = 0) {
  if (statuses.empty()) return otherwise;
  const uint32_t s = statuses.front();
  statuses.pop_front();
  return s;
}

// A list of 'n' entries of 'bytes' each after a 'header' whose first u32 is
// the capacity: 7 with the count needed when they do not fit.
uint32_t PutList(void* list, size_t header, size_t bytes, size_t n, const std::function<void(uint8_t*, size_t)>& put) {
  auto* b = static_cast<uint8_t*>(list);
  // The capacity has to be read first, since the count is stored over the same word. With room for
  // 2 and 3 entries, the word becomes 3 and no entry is copied.
  const uint32_t room = plat::LoadU32(b, 0);
  plat::StoreU32(b, 0, static_cast<uint32_t>(n));
  if (room < n) return kStatusMoreData;
  for (size_t i = 0; i < n; ++i) put(b + header + i * bytes, i);
  return 0;
}

uint32_t AttributeList(const HBA_WWN& wwn, RM_AttributeList* list, uint32_t* size, const char* name) {
  FakeHost& h = FakeHost::Get();
  // Count locks the same mutex, and may hold the thread at the gate, so it has to come before the
  // lock here and in the scripted calls below.
  h.Count(name);
  std::lock_guard<std::mutex> g(h.mu);
  FakePort* p = Find(h, wwn);
  if (p == nullptr) return kStatusNotKorvatPort;
  const uint32_t status = Pop(p->attributeStatuses, p->attributeStatus);
  // An overheat status still comes with data: the list is filled and that status is returned at
  // the end, while any other failure leaves list and size untouched.
  if (status != kStatusOk && status != kStatusOverheat) return status;
  if (p->attributes.empty()) return kStatusNotSupported;
  // On input the size is the caller's buffer in bytes; on return it is the size needed or the size
  // copied, so a caller can ask, grow its buffer and ask again.
  if (*size < p->attributes.size()) {
    *size = static_cast<uint32_t>(p->attributes.size());
    return kStatusInsufficientBuffer;
  }
  std::memcpy(list, p->attributes.data(), p->attributes.size());
  *size = static_cast<uint32_t>(p->attributes.size());
  return status;
}

// Starts from the exported table, so a call not replaced below keeps its exported version.
scan::RmCalls ScriptedCalls() {
  scan::RmCalls c = scan::ExportedRmCalls();
  c.InitLib = [] { FakeHost::Get().Count("InitLib"); return RM_STATUS{0}; };
  c.ExitLib = [] { FakeHost::Get().Count("ExitLib"); return RM_STATUS{0}; };
  c.GetAllLocalHBAInstances = [](uint32_t* count, uint32_t* boards) -> RM_STATUS {
    FakeHost& h = FakeHost::Get();
    h.Count("GetAllLocalHBAInstances");
    std::lock_guard<std::mutex> g(h.mu);
    const auto n = static_cast<uint32_t>(h.boards.size());
    // The capacity comes in through the count and the number of boards goes out through it, also
    // when the array is too small and nothing is copied.
    if (*count < n) {
      *count = n;
      return kStatusMoreData;
    }
    for (uint32_t i = 0; i < n; ++i) boards[i] = h.boards[i];
    *count = n;
    return 0;
  };
  c.GetLocalHBAInfoV4 = [](RM_LocalPortEntry* entry, HBA_info2_V4* info) -> RM_STATUS {
    FakeHost& h = FakeHost::Get();
    h.Count("GetLocalHBAInfoV4");
    std::lock_guard<std::mutex> g(h.mu);
    // The board number leads to a WWN and that to the port, so a board taken away by RemoveBoard
    // answers kStatusNoLocalHba even though its port entry is still there.
    auto board = h.boardWwns.find(entry->BoardNumber);
    if (board == h.boardWwns.end()) return kStatusNoLocalHba;
    FakePort& p = h.ports[board->second];
    if (const uint32_t s = Pop(p.infoStatuses)) return s;
    *info = p.info;
    // The link value goes back in the caller's entry, at byte 20, not in the info record, and only
    // when the call succeeds.
    plat::StoreU32(reinterpret_cast<uint8_t*>(entry), 20, p.link);
    return 0;
  };
  c.iSCSI_GetInitiatorProperties = [](RM_HostAddr, HBA_WWN wwn, void* properties, void*) -> RM_STATUS {
    FakeHost& h = FakeHost::Get();
    h.Count("iSCSI_GetInitiatorProperties");
    std::lock_guard<std::mutex> g(h.mu);
    FakePort* p = Find(h, wwn);
    if (p == nullptr) return kStatusNotKorvatPort;
    if (p->namesStatus != 0) return p->namesStatus;
    auto* b = static_cast<char*>(properties);
    // The three texts sit 256 bytes apart and at most 255 bytes of each are copied, so one cannot
    // run into the next.
    std::strncpy(b, p->initiator.c_str(), 255);
    std::strncpy(b + 256, p->alias.c_str(), 255);
    std::strncpy(b + 512, p->defaultName.c_str(), 255);
    return 0;
  };
  c.iSCSI_GetTargets = [](RM_HostAddr, HBA_WWN wwn, uint8_t, void* list) -> RM_STATUS {
    FakeHost& h = FakeHost::Get();
    h.Count("iSCSI_GetTargets");
    std::lock_guard<std::mutex> g(h.mu);
    FakePort* p = Find(h, wwn);
    if (p == nullptr) return kStatusNotKorvatPort;
    return PutList(list, 8, scan::kIscsiTargetBytes, p->iscsiTargets.size(),
                   [&](uint8_t* at, size_t i) { std::memcpy(at, p->iscsiTargets[i].data(), scan::kIscsiTargetBytes); });
  };
  c.GetVirtualFunctionList = [](RM_HostAddr, HBA_WWN wwn, void* list) -> RM_STATUS {
    FakeHost& h = FakeHost::Get();
    h.Count("GetVirtualFunctionList");
    std::lock_guard<std::mutex> g(h.mu);
    FakePort* p = Find(h, wwn);
    if (p == nullptr) return kStatusNotKorvatPort;
    if (const uint32_t s = Pop(p->vfStatuses)) return s;
    return PutList(list, 4, 8, p->vfs.size(), [&](uint8_t* at, size_t i) { std::memcpy(at, p->vfs[i].wwn, 8); });
  };
  c.GetAllNodeInfo = [](RM_HostAddr, HBA_WWN wwn, RM_NodeInfoList* list) -> RM_STATUS {
    FakeHost& h = FakeHost::Get();
    h.Count("GetAllNodeInfo");
    std::lock_guard<std::mutex> g(h.mu);
    FakePort* p = Find(h, wwn);
    // A port that is not known gives an empty list and success here, where the other list calls
    // answer kStatusNotKorvatPort.
    if (p == nullptr) {
      list->NumberOfEntries = 0;
      return 0;
    }
    if (const uint32_t s = Pop(p->targetStatuses)) return s;
    return PutList(list, 8, sizeof(RM_NodeInfoEntry), p->targets.size(),
                   [&](uint8_t* at, size_t i) { std::memcpy(at, &p->targets[i], sizeof(RM_NodeInfoEntry)); });
  };
  // Zero means yes. A WWN of bytes 10 00 00 1f 2b f0 00 01 matches in its third to fifth byte and
  // gives 0; the targets made in SetUp give 1.
  c.IsKorvatPort = [](const HBA_WWN* wwn) -> uint32_t {
    return wwn->wwn[2] == 0x00 && wwn->wwn[3] == 0x1f && wwn->wwn[4] == 0x2b ? 0 : 1;
  };
  c.GetDiscoveryAttributes = [](RM_HostAddr, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
    return AttributeList(wwn, list, size, "GetDiscoveryAttributes");
  };
  c.GetHBAAttributes = [](RM_HostAddr, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
    return AttributeList(wwn, list, size, "GetHBAAttributes");
  };
  c.GetPortAttributes = [](RM_HostAddr, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size) {
    return AttributeList(wwn, list, size, "GetPortAttributes");
  };
  c.GetAdapterType = [](uint32_t model, char* name) -> RM_STATUS {
    std::snprintf(name, 80, "KVMODEL-%X", model);
    return 0;
  };
  c.GetDriverType = [](RM_HostAddr, HBA_WWN wwn, uint32_t* type) -> RM_STATUS {
    FakeHost& h = FakeHost::Get();
    h.Count("GetDriverType");
    uint32_t delay = 0;
    {
      // The delay is copied out so that the mutex is free during the wait below; otherwise one
      // slow port would stop every other scripted call.
      std::lock_guard<std::mutex> g(h.mu);
      FakePort* p = Find(h, wwn);
      *type = p != nullptr ? p->driverType : 0;
      delay = p != nullptr ? p->driverTypeDelayMs : 0;
    }
    if (delay != 0) {
      // A wait the test's clock lists, as an adapter taking its time.
      std::mutex m;
      // Nothing notifies this condition and its predicate stays false, so the wait ends only when
      // its time is up.
      std::condition_variable never;
      std::unique_lock<std::mutex> lock(m);
      plat::waitFor(never, lock, delay, [] { return false; });
    }
    return 0;
  };
  c.GetBindingSupport = [](RM_HostAddr, HBA_WWN, uint32_t, uint32_t* flags) -> RM_STATUS {
    *flags = 0x2;
    return 0;
  };
  c.VPList = [](RM_HostAddr, HBA_WWN wwn, void* list) -> RM_STATUS {
    FakeHost& h = FakeHost::Get();
    h.Count("VPList");
    std::lock_guard<std::mutex> g(h.mu);
    FakePort* p = Find(h, wwn);
    if (p == nullptr) return kStatusNotKorvatPort;
    return PutList(list, 4, 24, p->vports.size(), [&](uint8_t* at, size_t i) {
      // The node name is the port name with its first byte set to 0x20. Each entry is 24 bytes, of
      // which the last 8 are left as the caller had them.
      HBA_WWN node = p->vports[i];
      node.wwn[0] = 0x20;
      std::memcpy(at, p->vports[i].wwn, 8);
      std::memcpy(at + 8, node.wwn, 8);
    });
  };
  c.VPListTargets = [](RM_HostAddr, HBA_WWN, HBA_WWN, void* list) -> RM_STATUS {
    // With no entries the capacity is always enough, so the count becomes 0 and the call succeeds.
    return PutList(list, 8, 304, 0, [](uint8_t*, size_t) {});
  };
  c.AddOOBAddressToLookupTable = [](RM_HostAddr* handle, RM_HostAddrV2 address) -> RM_STATUS {
    // A direct-form handle of the address's last four bytes: the tests'
    // hosts differ there.
    const bool ipv6 = (address.flags & RM_HOSTADDRV2_IPV6) != 0;
    // An IPv6 address has 16 bytes, so its last four start at 12; an IPv4 address is just the
    // first four.
    const uint8_t* bytes = address.address + (ipv6 ? 12 : 0);
    const uint8_t kind = (address.flags & RM_HOSTADDRV2_CIM) ? RM_HOSTADDR_KIND_CIM : RM_HOSTADDR_KIND_TCP;
    *handle = RM_HostAddr{kind, 0,
                          address.port, {bytes[0], bytes[1], bytes[2], bytes[3]}};
    FakeHost& h = FakeHost::Get();
    char text[64] = {};
    RM_IPtoStrA(&address, text);
    std::lock_guard<std::mutex> g(h.mu);
    // This text is what HostOf returns and what the remotes are looked up by, so the address given
    // to AddRemote must be spelled as RM_IPtoStrA writes it. Addresses of one kind with the same
    // last four bytes share a key, and the later one replaces the earlier.
    h.handles[HandleKey(*handle)] = text;
    return 0;
  };
  c.GetAllNodeAddr = [](RM_HostAddr handle, RM_NodeAddrList* list) -> RM_STATUS {
    FakeHost& h = FakeHost::Get();
    // HostOf takes the mutex itself, so it runs before the lock. The host is part of the counted
    // name below, which lets a test count or hold the query of a single host.
    const std::string host = h.HostOf(handle);
    h.Count("GetAllNodeAddr " + host);
    std::lock_guard<std::mutex> g(h.mu);
    auto it = h.remotes.find(host);
    if (it == h.remotes.end()) return kStatusHostNotFound;
    FakeRemote& r = it->second;
    if (const uint32_t s = Pop(r.nodeStatuses, r.nodeStatus)) return s;
    // Lets a host claim more ports than it then lists. With reportedPorts 5 and two WWNs, a buffer
    // for 4 is refused with 5 as the count needed, and a buffer for 5 gets two entries and a count
    // of 2.
    if (list->Count < r.reportedPorts) {
      list->Count = r.reportedPorts;
      return kStatusInsufficientBuffer;
    }
    const auto n = static_cast<uint32_t>(r.wwns.size());
    if (list->Count < n) {
      list->Count = n;
      return kStatusInsufficientBuffer;
    }
    for (uint32_t i = 0; i < n; ++i) list->Wwn[i] = Wwn(r.wwns[i]);
    list->Count = n;
    return 0;
  };
  c.GetServerAttributes = [](RM_HostAddr handle, HBA_WWN, RM_AttributeList* list, uint32_t* size) -> RM_STATUS {
    FakeHost& h = FakeHost::Get();
    const std::string host = h.HostOf(handle);
    std::lock_guard<std::mutex> g(h.mu);
    auto it = h.remotes.find(host);
    if (it == h.remotes.end()) return kStatusNotSupported;
    AttrBuilder b;
    if (!it->second.name.empty()) b.Text(0x101, it->second.name);
    const std::vector<uint8_t> bytes = b.Bytes();
    // The copy is cut to the caller's buffer, and the size is not updated. A remote without a name
    // gives a list that has only its count, 0.
    std::memcpy(list, bytes.data(), std::min<size_t>(bytes.size(), *size));
    return 0;
  };
  c.IsLocalHBA = [](HBA_WWN wwn, uint32_t* local) -> RM_STATUS {
    FakeHost& h = FakeHost::Get();
    std::lock_guard<std::mutex> g(h.mu);
    *local = 0;
    // Only WWNs of boards are local; ports added by AddPort or AddRemote alone are not.
    for (const auto& [board, key] : h.boardWwns)
      if (key == scan::WwnKey(wwn)) *local = 1;
    return 0;
  };
  c.OOBHandleCacheControl = [](int32_t* mode) -> RM_STATUS {
    FakeHost& h = FakeHost::Get();
    std::lock_guard<std::mutex> g(h.mu);
    const int32_t before = h.cacheMode;
    // A mode of -1 only asks. Any other is recorded as given but takes effect without bit 1: from
    // mode 1, a request of 3 records 3, leaves the mode at 1 and returns the earlier 1.
    if (*mode != -1) {
      h.cacheModes.push_back(*mode);
      h.cacheMode = *mode & ~2;
    }
    *mode = before;
    return 0;
  };
  c.SetOOBTimeout = [](uint32_t) { FakeHost::Get().Count("SetOOBTimeout"); };
  c.RemoveOOBAddrFromLookupTable = [](RM_HostAddrV2) -> RM_STATUS {
    FakeHost::Get().Count("RemoveOOBAddrFromLookupTable");
    return 0;
  };
  c.HandleCimHostEntry = [](CIMCredentials* entry, uint32_t operation) -> RM_STATUS {
    FakeHost& h = FakeHost::Get();
    h.Count("HandleCimHostEntry " + std::to_string(operation));
    std::lock_guard<std::mutex> g(h.mu);
    const std::string key(entry->IpAddress);
    const bool present = h.cimTable.count(key) != 0;
    // Adding fails when the address is already in the table and removing fails when it is not;
    // every other operation writes the entry in either case.
    if (operation == RM_CIM_ENTRY_ADD) {
      if (present) return 1;
      h.cimTable[key] = *entry;
    } else if (operation == RM_CIM_ENTRY_REMOVE) {
      if (!present) return 1;
      h.cimTable.erase(key);
    } else {
      h.cimTable[key] = *entry;
    }
    return 0;
  };
  c.GetCimHostEntry = [](CIMCredentials* host, CIMCredentials* entry) -> RM_STATUS {
    FakeHost& h = FakeHost::Get();
    std::lock_guard<std::mutex> g(h.mu);
    auto it = h.cimTable.find(host->IpAddress);
    if (it == h.cimTable.end()) return 1;
    *entry = it->second;
    return 0;
  };
  c.IsCIMServerRunning = [](RM_HostAddr handle) -> RM_STATUS {
    FakeHost& h = FakeHost::Get();
    const std::string host = h.HostOf(handle);
    std::lock_guard<std::mutex> g(h.mu);
    auto it = h.remotes.find(host);
    // An unknown host answers 1, the others whatever the test put in cimRunning.
    return it == h.remotes.end() ? 1 : it->second.cimRunning;
  };
  c.GetRemoteCimServerHostName = [](RM_HostAddr handle, char* name) -> RM_STATUS {
    FakeHost& h = FakeHost::Get();
    const std::string host = h.HostOf(handle);
    std::lock_guard<std::mutex> g(h.mu);
    auto it = h.remotes.find(host);
    if (it == h.remotes.end()) return kStatusHostNotFound;
    if (it->second.cimNameStatus != 0) return it->second.cimNameStatus;
    std::snprintf(name, 256, "%s", it->second.name.c_str());
    return 0;
  };
  c.GetSecureMgmtConfig = [](uint32_t* mode) -> RM_STATUS {
    FakeHost& h = FakeHost::Get();
    std::lock_guard<std::mutex> g(h.mu);
    *mode = h.secure;
    return 0;
  };
  return c;
}

}  // namespace

HBA_WWN Wwn(uint64_t value) { return scan::WwnOfKey(value); }

// The node name differs from the port name in one bit of the first byte, so 0x30 becomes 0x31. The
// device name ends in the low byte of the port name in hex, so targets that share that byte share
// the device name.
RM_NodeInfoEntry Target(uint64_t wwpn, uint32_t nodeState, uint64_t lun) {
  RM_NodeInfoEntry t{};
  t.FcpId.PortWWN = Wwn(wwpn);
  t.FcpId.NodeWWN = Wwn(wwpn ^ 0x0100000000000000ull);
  t.FcpId.FcpLun = lun;
  t.NodeState = nodeState;
  std::snprintf(t.ScsiId.cOSDeviceName, sizeof t.ScsiId.cOSDeviceName, "\\\\.\\Scsi2:%llx",
                static_cast<unsigned long long>(wwpn & 0xFF));
  return t;
}

// The record starts as zeros, so the name, cut at 255 bytes, and the portal text at byte 256 are
// both terminated.
std::vector<uint8_t> IscsiTarget(const std::string& name, uint32_t state) {
  std::vector<uint8_t> r(scan::kIscsiTargetBytes, 0);
  std::memcpy(r.data(), name.data(), std::min<size_t>(name.size(), 255));
  std::memcpy(r.data() + 256, "portal", 6);
  plat::StoreU32(r.data(), scan::kIscsiStateAt, state);
  return r;
}

// Appends id, length and value, with a length that leaves out the four bytes of id and length. A
// U32 therefore adds 8 bytes and has length 4. Nothing is padded here; Text and Wide round their
// values up themselves.
AttrBuilder& AttrBuilder::Raw(uint16_t id, const void* value, uint16_t length) {
  const size_t at = entries_.size();
  entries_.resize(at + 4 + length);
  plat::StoreU16(entries_.data(), at, id);
  plat::StoreU16(entries_.data(), at + 2, length);
  std::memcpy(entries_.data() + at + 4, value, length);
  ++count_;
  return *this;
}
AttrBuilder& AttrBuilder::U32(uint16_t id, uint32_t value) { return Raw(id, &value, 4); }
AttrBuilder& AttrBuilder::Text(uint16_t id, const std::string& text) {
  std::vector<uint8_t> v(text.begin(), text.end());
  // Rounds up to a multiple of 4 with at least one zero at the end: 9 characters take 12 bytes,
  // and 4 characters take 8, not 4.
  v.resize((text.size() + 4) & ~size_t{3}, 0);
  return Raw(id, v.data(), static_cast<uint16_t>(v.size()));
}
AttrBuilder& AttrBuilder::Wide(uint16_t id, const std::u16string& text) {
  std::vector<uint8_t> v((text.size() + 1) * 2, 0);
  for (size_t i = 0; i < text.size(); ++i) plat::StoreU16(v.data(), i * 2, text[i]);
  // The terminator is already counted, so this only pads: 2 characters need 6 bytes and take 8, 3
  // characters need 8 and stay at 8.
  v.resize((v.size() + 3) & ~size_t{3}, 0);
  return Raw(id, v.data(), static_cast<uint16_t>(v.size()));
}
AttrBuilder& AttrBuilder::Wwn(uint16_t id, const HBA_WWN& wwn) { return Raw(id, wwn.wwn, 8); }
// The entry count goes in front of the entries, so a builder with nothing added gives four zero
// bytes.
std::vector<uint8_t> AttrBuilder::Bytes() const {
  std::vector<uint8_t> out(4 + entries_.size(), 0);
  plat::StoreU32(out.data(), 0, count_);
  if (!entries_.empty()) std::memcpy(out.data() + 4, entries_.data(), entries_.size());
  return out;
}

// Only the host name and the model vary; both WWNs and the serial number are fixed, so ports given
// this list do not differ in them.
AttrBuilder FcAttributes(const std::string& host, uint32_t modelId) {
  AttrBuilder b;
  b.Text(0x201, host).Text(0x202, "Korvat").U32(0x20F, modelId).Text(0x203, "KV0001");
  b.Wwn(0x206, scantest::Wwn(0x2000001f2b000001)).Wwn(0x217, scantest::Wwn(0x1000001f2bf00001));
  b.Text(0x229, "0").Text(0x219, "KVF-16202").U32(0x306, 2);
  return b;
}

FakeHost& FakeHost::Get() {
  // Never deleted, so a thread still inside a scripted call while the process ends does not find
  // the host destroyed.
  static FakeHost* host = new FakeHost;
  return *host;
}

void FakeHost::Reset() {
  // ClearRemotes locks the mutex itself and must run before the lock below. Reset wakes nobody, so
  // a thread held in Count has to be released beforehand.
  ClearRemotes();
  std::lock_guard<std::mutex> g(mu);
  boards.clear();
  boardWwns.clear();
  ports.clear();
  secure = 0;
  calls.clear();
  handles.clear();
  armed_.clear();
  blocked_ = false;
  released_ = false;
}

// Lists the board and fills its port with default info; the returned port is there for the test to
// script further. A WWN that already has a port keeps its scripted lists and statuses.
FakePort& FakeHost::AddBoard(uint32_t board, uint64_t wwn, uint32_t flags, const std::string& host) {
  std::lock_guard<std::mutex> g(mu);
  boards.push_back(board);
  boardWwns[board] = wwn;
  FakePort& p = ports[wwn];
  p.info.PortWWN = Wwn(wwn);
  // Turns a leading byte of 0x10 into 0x20 and keeps the rest.
  p.info.NodeWWN = Wwn(wwn ^ 0x3000000000000000ull);
  p.info.nFlags = 0xE200 | RM_INFO_NFLAG_VALID;
  std::snprintf(p.info.cName, sizeof p.info.cName, "%s", host.c_str());
  std::snprintf(p.info.cMfg, sizeof p.info.cMfg, "Korvat");
  std::snprintf(p.info.cModel_ID, sizeof p.info.cModel_ID, "KVF-16202");
  std::snprintf(p.info.SerialNumber, sizeof p.info.SerialNumber, "KV%llu", static_cast<unsigned long long>(wwn & 0xFFFF));
  p.info.PortNumber[0] = '0';
  p.info.Flags = flags;
  p.info.PciFuncNumber = 0;
  p.info.PciBusNumber = 4;
  return p;
}

FakePort& FakeHost::AddPort(uint64_t wwn) {
  std::lock_guard<std::mutex> g(mu);
  return ports[wwn];
}

// The port entry stays, so calls by WWN go on answering; only the board list, the info by board
// number and the local check lose it.
void FakeHost::RemoveBoard(uint32_t board) {
  std::lock_guard<std::mutex> g(mu);
  boards.erase(std::remove(boards.begin(), boards.end(), board), boards.end());
  boardWwns.erase(board);
}

// Creates an empty port when the WWN is new, after which calls that refuse unknown ports accept
// it.
FakePort& FakeHost::Port(uint64_t wwn) {
  std::lock_guard<std::mutex> g(mu);
  return ports[wwn];
}

void FakeHost::SetSecureMgmt(uint32_t mode) {
  std::lock_guard<std::mutex> g(mu);
  secure = mode;
}

FakeRemote& FakeHost::AddRemote(const std::string& address, const std::vector<uint64_t>& wwns, const std::string& name) {
  // The ports come first because AddPort locks the mutex itself. Adding the same address again
  // replaces its WWNs and name but keeps its scripted statuses.
  for (uint64_t wwn : wwns) {
    FakePort& p = AddPort(wwn);
    p.attributes = FcAttributes(name).Bytes();
  }
  std::lock_guard<std::mutex> g(mu);
  FakeRemote& r = remotes[address];
  r.wwns = wwns;
  r.name = name;
  return r;
}

std::string FakeHost::HostOf(const RM_HostAddr& handle) {
  std::lock_guard<std::mutex> g(mu);
  auto it = handles.find(HandleKey(handle));
  return it == handles.end() ? std::string() : it->second;
}

// Handles are left in place, so an address registered earlier still resolves until Reset, though
// its remote is gone.
void FakeHost::ClearRemotes() {
  std::lock_guard<std::mutex> g(mu);
  remotes.clear();
  cimTable.clear();
  cacheModes.clear();
  cacheMode = 1;
}

// Names must be given as counted, including the host or operation number some calls append. A name
// never counted gives 0.
uint32_t FakeHost::Calls(const std::string& name) {
  std::lock_guard<std::mutex> g(mu);
  return calls[name];
}

void FakeHost::ClearCalls() {
  std::lock_guard<std::mutex> g(mu);
  calls.clear();
}

// Counts the call and, when its name is armed, holds the thread until Release. The wait gives up
// the mutex, so other threads' calls go on meanwhile.
void FakeHost::Count(const std::string& name) {
  std::unique_lock<std::mutex> g(mu);
  ++calls[name];
  if (armed_ != name) return;
  // Disarmed before the wait, so only one thread is held and a second call of the same name
  // passes.
  armed_.clear();
  blocked_ = true;
  gateCv_.notify_all();
  gateCv_.wait(g, [&] { return released_; });
  // Both flags are cleared by the held thread as it leaves, ready for the next Arm.
  released_ = false;
  blocked_ = false;
}

void FakeHost::Arm(const std::string& name) {
  std::lock_guard<std::mutex> g(mu);
  armed_ = name;
  // Drops a Release made while no thread was held, as TearDown does; left set, it would let the
  // next armed call straight through.
  released_ = false;
}

// Waits in real time and moves no clock, so it suits calls that are reached without a timed wait.
bool FakeHost::WaitBlocked(int seconds) {
  std::unique_lock<std::mutex> g(mu);
  return gateCv_.wait_for(g, std::chrono::seconds(seconds), [&] { return blocked_; });
}

bool FakeHost::Blocked() {
  std::lock_guard<std::mutex> g(mu);
  return blocked_;
}

void FakeHost::Release() {
  std::lock_guard<std::mutex> g(mu);
  released_ = true;
  gateCv_.notify_all();
}

ScriptedLibrary::ScriptedLibrary() {
  // The host is emptied before the calls are installed, so nothing scripted by an earlier test
  // answers through them.
  FakeHost::Get().Reset();
  scan::InstallRmCalls(ScriptedCalls());
}
ScriptedLibrary::~ScriptedLibrary() { scan::ResetRmCalls(); }

void Reasons::Callback(uint32_t reason, void* self) {
  auto* r = static_cast<Reasons*>(self);
  {
    std::lock_guard<std::mutex> g(r->mu_);
    r->seen_.push_back(reason);
  }
  // The hook runs without the mutex, so it may call Seen or Count, and the reason it is given is
  // already recorded by then.
  if (r->hook) r->hook(reason);
}

std::vector<uint32_t> Reasons::Seen() {
  std::lock_guard<std::mutex> g(mu_);
  return seen_;
}

size_t Reasons::Count() {
  std::lock_guard<std::mutex> g(mu_);
  return seen_.size();
}

DrivenClock::DrivenClock() = default;
DrivenClock::~DrivenClock() = default;

// Moves the clock to the next deadline after now, if it lies within the horizon. At 100 with
// deadlines 100, 350 and 900 and a horizon of 500, it skips 100 and advances by 250. Taking the
// first later one relies on the deadlines being in ascending order.
bool DrivenClock::Step(uint64_t horizonMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < end) {
    const std::vector<uint64_t> waits = clock_.waitDeadlines();
    const uint64_t now = clock_.tickMs();
    for (uint64_t w : waits) {
      if (w <= now) continue;
      if (w - now > horizonMs) break;
      clock_.advance(w - now);
      return true;
    }
    // No deadline is usable yet, so the engine's threads get real time to reach their next wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Checks the condition before each move, so the clock goes no further once it holds. At most one
// deadline is taken per round, which gives the woken threads' effects a chance to be seen, and a
// last check follows after 30 real seconds.
bool DrivenClock::RunUntil(const std::function<bool()>& done, uint64_t horizonMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    const std::vector<uint64_t> waits = clock_.waitDeadlines();
    const uint64_t now = clock_.tickMs();
    bool moved = false;
    for (uint64_t w : waits) {
      if (w <= now) continue;
      if (w - now <= horizonMs) {
        clock_.advance(w - now);
        moved = true;
      }
      break;
    }
    if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

void EngineTest::SetUp() {
  InstallProduct();
  SetLogMode(0xFFFFFFFF);
  FakeHost& h = FakeHost::Get();
  h.AddBoard(0, kBoard0).targets = {Target(0x3000000000000001)};
  h.AddBoard(1, kBoard1).targets = {Target(0x3000000000000002)};
}

void EngineTest::TearDown() {
  // A thread still held at the gate has to get out before the engine is ended, or it would stay
  // inside its library call.
  FakeHost::Get().Release();
  HBADisc_Terminate();
  // The engine was given the address of reasons_, so the callback is withdrawn before the fixture
  // goes.
  HBADisc_RegisterCallBack(nullptr, 0, nullptr);
}

void EngineTest::Start(uint32_t inBand, uint32_t filter, uint32_t localOnly) {
  // Registered before the start so that the first reasons are not missed.
  HBADisc_RegisterCallBack(&Reasons::Callback, filter, &reasons_);
  HBADisc_StartupEx(inBand, 0xFFFFFFFF, localOnly);
}

// The number is the total since the fixture was made, not how many more are to come.
bool EngineTest::WaitReasons(size_t n) {
  return clock_.RunUntil([&] { return reasons_.Count() >= n; });
}

bool EngineTest::WaitCycles(size_t n) {
  return clock_.RunUntil([&] { return CyclesDone() >= n; });
}

// Reads the whole log each time and counts the lines that begin with the cycle mark, so it depends
// on the log mode SetUp turns on.
size_t EngineTest::CyclesDone() {
  size_t n = 0;
  for (const std::string& line : LogLines()) n += line.rfind("** DISCOVERY CYCLE DONE", 0) == 0 ? 1 : 0;
  return n;
}

// Unlike the wait of FakeHost, this one moves the clock, for a call the engine makes only after a
// timed wait.
bool EngineTest::WaitBlocked() {
  return clock_.RunUntil([] { return FakeHost::Get().Blocked(); });
}

void PrepareLabHost(const simhw::Lab& lab) {
  simhw::prepareRoot(lab);
  // The driver library looked for boards when it was loaded, before this root had any.
  kvttest::ForgetDriverLibraryBoards();
  InstallProduct();
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "SecureMgmt", 0);
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
}

// Sets both the registry value and the real directory behind it, in whichever root is current.
void InstallProduct() {
  plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue,
                       plat::kDefaultInstallFolder);
  std::filesystem::create_directories(plat::hostPath(plat::kDefaultInstallFolder));
}

std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  const std::string path = scan::DiscoLogPath();
  if (path.empty()) return lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Keeps only lines with a time in front and cuts it off: "12:34:56: text" becomes "text". The
    // length test comes first so that the three positions exist; it also drops lines with nothing
    // after the time.
    if (line.size() > kTimePrefix && line[2] == ':' && line[5] == ':' && line[8] == ':') lines.push_back(line.substr(kTimePrefix));
  }
  return lines;
}

// The whole line must match, without its time; LogHas accepts a part of a line.
bool Logged(const std::string& text) {
  for (const std::string& line : LogLines())
    if (line == text) return true;
  return false;
}

bool LogHas(const std::string& part) {
  for (const std::string& line : LogLines())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

std::string WithWwn(uint64_t wwn, const std::string& text) {
  return " HBA " + scan::WwnText(Wwn(wwn)) + " -  " + text;
}

void SetLogMode(uint32_t mode) {
  plat::reg::setDword(plat::reg::Hive::LocalMachine, "SOFTWARE\\Korvat\\SVManager\\Discovery", "DiscoveryLogMode", mode);
  // An earlier test of the process built the engine with its own root's settings.
  scan::ReadEngineSettingsAgain();
}

// Linux lists one entry per thread here, the calling thread included.
size_t ThreadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

}  // namespace scantest

namespace scantest {

// Waits up to five real seconds for threads to end. The count must match exactly, so it has to be
// taken before the engine starts, and having fewer threads fails as well.
bool ThreadCountReturnsTo(size_t count) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ThreadCount() != count && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ThreadCount() == count;
}

}  // namespace scantest
