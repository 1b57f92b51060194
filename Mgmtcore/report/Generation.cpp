#include "report/Generation.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "adapterid/VendorIds.h"
#include "base/AttributeList.h"
#include "base/FileNames.h"
#include "base/RmSettings.h"
#include "base/Threads.h"
#include "hostfiles/HostFiles.h"
#include "hostfiles/Readers.h"
#include "maint/diag/ReportHostWorker.h"
#include "plat/bytes.h"
#include "plat/paths.h"
#include "report/Collectors.h"
#include "report/CollectorSupport.h"
#include "report/FlatTables.h"
#include "report/ReportLog.h"
#include "report/ReportText.h"
#include "report/RmCalls.h"
#include "report/XmlReport.h"

namespace report {

namespace {

constexpr uint32_t kMaxBoards = 512;
constexpr uint32_t kNodeListCapacity = 256;
constexpr uint32_t kDiscoveryAttributesBytes = 4096;
constexpr uint16_t kOemMixedVendor = adapterid::OemVendorIdB;
constexpr uint32_t kDefaultHostPort = 23333;  // a line without a port, CIM lines too
constexpr uint32_t kOemMixedSubDevices[] = {0x3391, 0x3392};

// The shared list the workers drain (taken from the end, as the pool's
// procedure pops), and the progress counter the workers clear.
struct SharedHostList {
  std::mutex lock;
  std::vector<HostRecord*> records;
  size_t count = 0;
};
SharedHostList gHostList;
diag::ReportHostList gWorkerList;  // hostCounter is the report's progress
std::mutex gProgressLock;
std::mutex gReportRun;              // one report at a time

void ListAdd(HostRecord* host) {
  std::lock_guard<std::mutex> g(gHostList.lock);
  gHostList.records.push_back(host);
  gHostList.count = gHostList.records.size();
}

HostRecord* ListPop() {
  std::lock_guard<std::mutex> g(gHostList.lock);
  if (gHostList.count == 0) return nullptr;
  return gHostList.records[--gHostList.count];
}

void ListClear() {
  std::lock_guard<std::mutex> g(gHostList.lock);
  gHostList.records.clear();
  gHostList.count = 0;
}

std::string InstallFolder() {
  char folder[1024] = {};
  if (core::GetAppInstallDirA(folder, sizeof folder) != core::kInstallDirOk) return {};
  return folder;
}

// Lines of a host file of the install folder (none when it cannot be
// opened); a line longer than the readers take is passed over.
template <typename Fn>
void ForEachLine(hostfiles::HostFile file, Fn&& fn) {
  hostfiles::ReadEachLine(file, [&](std::string_view text) {
    std::string line(text);
    fn(line);
    explicit_bzero(line.data(), line.size());
  });
}

// A host of a host file as its line names it.
struct FileHost {
  std::string name;     // empty when the line names none
  std::string address;  // IPv4, or IPv6 without brackets
  uint32_t port = 0;    // 0 when the line gives none
};

// An IPv4-mapped IPv6 address ("::ffff:127.0.0.104") is the IPv4 address
// it maps: one host whichever way a line writes it, reached over IPv4.
std::string PlainAddress(const std::string& address) {
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) != 1 || !IN6_IS_ADDR_V4MAPPED(&v6)) return address;
  char v4[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &v6.s6_addr[12], v4, sizeof v4) != nullptr ? std::string(v4) : address;
}

// A host list line the report takes; the local-only library takes dotted
// IPv4 addresses alone.
bool ReadHostListLine(const std::string& line, bool ipv4Only, FileHost* host) {
  ReportLogLine("ParseHostNameAndIP() : ");
  const std::optional<hostfiles::RegistrationLine> read = hostfiles::ParseRegistrationLine(line);
  if (!read || !read->hostEntry) return false;
  if (ipv4Only && read->form != hostfiles::AddressForm::Ipv4) return false;
  host->name = read->name;
  host->address = PlainAddress(read->address);
  host->port = read->port ? static_cast<uint32_t>(*read->port) : 0;
  return true;
}

// A CIM host line: its entry (the password in clear) and the host it names
// (address, port as the line gives it, host name).
bool ReadCimHostLine(const std::string& line, CIMCredentials* entry, FileHost* host) {
  ReportLogLine("NewParseCimHostEntry() : ");
  bool portGiven = false;
  if (!hostfiles::ParseCimHostLine(line, entry, &portGiven)) return false;
  ReportLogLine("ParseCIMHostNameAndIP() : ");
  host->name = entry->HostName;
  host->address = PlainAddress(entry->IpAddress);
  host->port = portGiven ? entry->PortNumber : 0;
  return true;
}

// The record of a host seen in band by its name, never this host's own
// record: a port of another host of this host's name is that host's.
HostRecord* FindInBandHost(HostChain& chain, std::string_view name, const HostRecord* thisHost) {
  for (auto& h : chain)
    if (h.get() != thisHost && h->HostName == name) return h.get();
  return nullptr;
}

// A port WWN as a set key: its eight bytes as one word.
uint64_t WwnKey(const uint8_t* wwn) { return plat::LoadU64(wwn, 0); }

enum class Function { Fc, Iscsi, Nic, Fcoe };

Function FunctionOf(const HBA_info2_V3& info) {
  if (info.Flags & RM_INFO_FLAG_ISCSI) return Function::Iscsi;
  if (info.Flags & RM_INFO_FLAG_NIC) return Function::Nic;
  if (info.Flags & RM_INFO_FLAG_FCOE) return Function::Fcoe;
  return Function::Fc;
}

// An adapter's records hold ports of one converged kind. An iSCSI or FCoE
// function of an adapter whose record is of another kind (FCoE and iSCSI
// functions side by side on its ports) would be lost among that kind's
// ports (hung on one as a NIC function, or made a NIC port), so it goes to
// a record of its own kind for the same adapter.
bool TakesFunction(const AdapterRecord& adapter, Function kind) {
  if (!adapter.IsConverged()) return true;
  if (kind == Function::Iscsi) return adapter.IsIscsiAdapter != 0;
  if (kind == Function::Fcoe) return adapter.IsFcoeAdapter != 0;
  return true;
}

AdapterRecord* FindOrAddAdapter(HostRecord& host, std::string_view serial, const HBA_info2_V3& info) {
  const Function kind = FunctionOf(info);
  for (auto& a : host.adapters)
    if (a->SerialNumber == serial && TakesFunction(*a, kind)) return a.get();
  host.adapters.push_back(std::make_unique<AdapterRecord>());
  return host.adapters.back().get();
}

std::string DeviceIdText(uint32_t type) { return Format("%04X", type); }

// The texts an adapter takes from the function record once a port is made.
void SetAdapterTexts(AdapterRecord& adapter, const HBA_info2_V3& info) {
  adapter.DeviceId = DeviceIdText(info.nFlags);
  PutNarrow(adapter.Manufacturer, info.cMfg, sizeof info.cMfg, 128);
  if (info.SerialNumber[0] != '\0')
    PutNarrow(adapter.SerialNumber, info.SerialNumber, sizeof info.SerialNumber, 64);
  else
    adapter.SerialNumber = "n/a";
}

// A node of a file host as a function record; false when the node lacks
// its host name, manufacturer or HBA type.
bool InfoFromAttributes(const AttributeReader& a, const uint8_t nodeWwn[8], bool cimHost, HBA_info2_V3* info,
                        Text* adapterName, Text* key) {
  memset(info, 0, sizeof *info);
  uint32_t hbaType = 0;
  if (!a.CopyText(0x201, info->cName, 31) || !a.CopyText(0x202, info->cMfg, 31) || !a.U32(0x20F, &hbaType)) return false;
  const RmCalls& rm = Rm();
  memcpy(info->PortWWN.wwn, nodeWwn, 8);
  uint32_t subVendor = 0, subDevice = 0;
  const bool oem = a.U32(0x231, &subVendor) && a.U32(0x22D, &subDevice) && subVendor == kOemMixedVendor &&
                   std::find(std::begin(kOemMixedSubDevices), std::end(kOemMixedSubDevices), subDevice) !=
                       std::end(kOemMixedSubDevices);
  char wide[33] = {};
  if (a.CopyText(0x218, wide, 16)) {
    for (size_t i = 0; i < 16 && wide[i] != '\0'; ++i) info->cNameUC[i] = static_cast<unsigned char>(wide[i]);
  }
  const uint8_t* v = nullptr;
  uint16_t n = 0;
  if (a.Find(0x206, &v, &n)) memcpy(info->NodeWWN.wwn, v, std::min<uint16_t>(n, 8));
  char typeName[128] = {};
  info->nFlags = (rm.GetAdapterType(hbaType, typeName) == kStatusOk || cimHost) ? hbaType : 0;
  a.CopyText(0x203, info->SerialNumber, 59);
  a.CopyText(0x229, info->PortNumber, 7);
  uint32_t number = 0;
  if (a.U32(0x22F, &number)) info->CnaPortNumber = static_cast<int16_t>(number);
  if (a.U32(0x230, &number)) info->PciFuncNumber = static_cast<int16_t>(number);
  uint32_t functionType = 0;
  if (a.U32(0x22C, &functionType)) {
    info->Flags = functionType == 1 ? 0x06 : functionType == 2 ? 0x12 : functionType == 3 ? 0x0A : 0;
  }
  if (oem) info->Flags |= RM_INFO_FLAG_OEM_MODEL;

  *adapterName = "Unknown";
  uint32_t model = 0;
  char modelName[128] = {};
  if (a.U32(0x219, &model) && rm.GetAdapterType(model, modelName) == kStatusOk) *adapterName = FromNarrow(modelName, sizeof modelName);
  char serial[64] = {};
  *key = a.CopyText(0x203, serial, 63) ? FromNarrow(serial, sizeof serial) : Text("Unknown");
  return true;
}

// The adapters of a host of a host file; a failed node list drops the host.
// '*agentName' is the host name its first node read gives.
uint32_t GetRemoteHostAdapters(HostRecord& host, int32_t* total, std::string* agentName,
                               std::vector<uint64_t>* ports) {
  // An address that makes no management address is not this host's:
  // such a host is not reached (all zero would reach this host).
  const std::optional<RM_HostAddr> address = ReportHostAddress(host);
  if (!address) return kStatusHostNotFound;
  host.Address = address;
  const RM_HostAddr handle = *address;
  const RmCalls& rm = Rm();
  std::vector<uint8_t> nodes(8 + kNodeListCapacity * 8, 0);
  auto* list = reinterpret_cast<RM_NodeAddrList*>(nodes.data());
  list->Count = kNodeListCapacity;
  uint32_t status = rm.GetAllNodeAddr(handle, list);
  if (status != kStatusOk) return status;
  const uint32_t count = std::min(list->Count, kNodeListCapacity);
  *total += static_cast<int32_t>(count);
  std::vector<uint8_t> attributes(kDiscoveryAttributesBytes);
  status = kStatusOk;
  bool anyRead = false;
  for (uint32_t i = 0; i < count; ++i) ports->push_back(WwnKey(list->Wwn[i].wwn));
  for (uint32_t i = 0; i < count; ++i) {
    const HBA_WWN node = list->Wwn[i];
    uint32_t feature = 0;
    const bool feature425 = rm.GetHBAFeature(handle, node, kFeatureSecondCnaLine, &feature) == kStatusOk && feature == 1;
    std::fill(attributes.begin(), attributes.end(), 0);
    auto* attrs = reinterpret_cast<RM_AttributeList*>(attributes.data());
    uint32_t size = kDiscoveryAttributesBytes;
    status = rm.GetDiscoveryAttributes(handle, node, attrs, &size);
    if (status == kStatusNotSupported) {
      std::fill(attributes.begin(), attributes.end(), 0);
      size = kDiscoveryAttributesBytes;
      status = rm.GetHBAAttributes(handle, node, attrs, &size);
    }
    if (status != kStatusOk) continue;
    anyRead = true;
    HBA_info2_V3 info;
    Text adapterName, key;
    if (!InfoFromAttributes(AttributeReader{attributes.data(), kDiscoveryAttributesBytes}, node.wwn,
                            host.IsCimHost != 0, &info, &adapterName, &key))
      continue;
    if (agentName->empty()) *agentName = FromNarrow(info.cName, sizeof info.cName);
    AdapterRecord* adapter = FindOrAddAdapter(host, key, info);
    adapter->SerialNumber = key;
    adapter->AdapterName = adapterName;
    if (CreatePort(*adapter, info) != 0) {
      adapter->HasFeature425 = feature425 ? 1 : 0;
      SetAdapterTexts(*adapter, info);
    }
  }
  // A host stays when any of its nodes could be read.
  return anyRead ? kStatusOk : status;
}

// A host line of a host file, with the management address its address and
// port make (none when they make none, or in the local-only library), and
// the reach it shares with the earlier lines of that address.
struct ListedHost {
  FileHost named;
  bool cim = false;
  std::optional<RM_HostAddrV2> address;
  size_t reach = 0;
};
constexpr size_t kNotReached = SIZE_MAX;  // the reach of a line without a management address

// One host of the host files reached: its record as GetRemoteHostAdapters
// filled it (taken by the first line the chain takes it under), the status
// of the reach, its nodes and the name its agent gives.
struct HostReach {
  std::unique_ptr<HostRecord> host;
  uint32_t status = kStatusOk;
  int32_t nodes = 0;
  std::string agentName;
  std::vector<uint64_t> ports;  // the port WWNs its node list gave
  bool traced = false;
};

std::optional<RM_HostAddrV2> AddressOf(const FileHost& named, bool cim) {
  const RmCalls& rm = Rm();
  RM_HostAddrV2 v2{};
  const uint16_t port = static_cast<uint16_t>(named.port);
  const RM_STATUS built = cim ? rm.RemoteCimHostAddrV2(named.address.c_str(), port, &v2)
                              : rm.RemoteOOBHostAddrV2(named.address.c_str(), port, &v2);
  if (built != kStatusOk) return std::nullopt;
  return v2;
}

// Two lines name one host: the same management address, or the same IP
// address in both files (a host with an agent and a CIM provider). Lines of
// one address and two TCP ports are two hosts (two agents), and lines that
// give one name to two addresses are two hosts too.
bool SameHost(const ListedHost& a, const ListedHost& b) {
  if (!a.address || !b.address) return false;
  const RM_HostAddrV2& x = *a.address;
  const RM_HostAddrV2& y = *b.address;
  const bool ipv6 = (x.flags & RM_HOSTADDRV2_IPV6) != 0;
  if (ipv6 != ((y.flags & RM_HOSTADDRV2_IPV6) != 0) || memcmp(x.address, y.address, ipv6 ? 16 : 4) != 0) return false;
  return a.cim != b.cim || x.port == y.port;
}

// Reaches every host at once, up to the fleet the discovery engine serves:
// a host that never answers costs its time-out alongside the others', so
// the reach of silent hosts takes about one time-out whatever their number.
void ReachHosts(std::vector<HostReach>& reaches) {
  std::atomic<size_t> next{0};
  auto reachEach = [&]() -> uint32_t {
    for (size_t i = next++; i < reaches.size(); i = next++) {
      HostReach& r = reaches[i];
      r.status = OneStep([&] { return GetRemoteHostAdapters(*r.host, &r.nodes, &r.agentName, &r.ports); });
    }
    return 0;
  };
  const size_t workers = std::min<size_t>(reaches.size(), kMaxHostsReachedAtOnce);
  std::vector<std::unique_ptr<core::CKvtThread>> threads;
  for (size_t w = 1; w < workers; ++w) {
    auto thread = std::make_unique<core::CKvtThread>();
    if (thread->Start(reachEach) != nullptr) threads.push_back(std::move(thread));
  }
  reachEach();  // the caller's thread is a worker too (and the only one when none starts)
  for (auto& thread : threads) thread->Join(core::kThreadWaitInfinite);
}

std::string MacText(const uint8_t* id, size_t bytes) { return FormatBytes(id, bytes, '-'); }

NicFunctionRecord NewNicFunction(const HBA_info2_V3& info) {
  NicFunctionRecord f;
  f.MACAddress = MacText(info.PortWWN.wwn, 6);
  f.PCIFunction = Dec(info.PciFuncNumber);
  return f;
}

FcPortRecord NewFcPort(const HBA_info2_V3& info) {
  FcPortRecord p;
  p.PortWWN = FormatBytes(info.PortWWN.wwn, 8, ':');
  return p;
}

bool AddLogicalHba(AdapterRecord& adapter, const HBA_info2_V3& info) {
  for (auto& port : adapter.iscsiPorts) {
    if (port.portNumber != info.CnaPortNumber) continue;
    uint8_t mac[8] = {};
    if (ParseWwnText(port.MACAddress, mac) != 0) continue;
    if (memcmp(mac, info.PortWWN.wwn, 6) == 0 && info.PortWWN.wwn[6] != 0) {
      LogicalHbaRecord hba;
      hba.MACAddress = MacText(info.PortWWN.wwn, 8);
      port.LogicalHbas.push_back(std::move(hba));
      return true;
    }
  }
  return false;
}

int CreateIscsiPort(AdapterRecord& adapter, const HBA_info2_V3& info, Function kind) {
  if (kind == Function::Iscsi) {
    if (!AddLogicalHba(adapter, info)) {
      IscsiPortRecord port;
      port.MACAddress = MacText(info.PortWWN.wwn, 6);
      port.PCIFunction = Dec(info.PciFuncNumber);
      port.portNumber = info.CnaPortNumber;
      LogicalHbaRecord hba;
      hba.MACAddress = port.MACAddress;
      port.LogicalHbas.push_back(std::move(hba));
      adapter.iscsiPorts.push_back(std::move(port));
    }
    ++adapter.PortCount;
    return 1;
  }
  for (auto& port : adapter.iscsiPorts) {
    if (port.portNumber == info.CnaPortNumber) {
      port.NicFunctions.push_back(NewNicFunction(info));
      return 1;
    }
  }
  return 1;
}

int CreateFcoePort(AdapterRecord& adapter, const HBA_info2_V3& info, Function kind) {
  if (kind == Function::Fcoe) {
    FcoePortRecord port;
    port.portNumber = static_cast<uint16_t>(info.CnaPortNumber);
    port.PCIFunction = Dec(info.PciFuncNumber);
    port.fc = NewFcPort(info);
    adapter.fcoePorts.push_back(std::move(port));
    ++adapter.PortCount;
    return 1;
  }
  for (auto& port : adapter.fcoePorts) {
    if (port.portNumber == static_cast<uint16_t>(info.CnaPortNumber)) {
      port.NicFunctions.push_back(NewNicFunction(info));
      return 1;
    }
  }
  return 1;
}

int CreateNicPort(AdapterRecord& adapter, const HBA_info2_V3& info, bool withPortNumber) {
  NicPortRecord port;
  if (withPortNumber) port.portNumber = info.CnaPortNumber;
  port.function = std::make_unique<NicFunctionRecord>(NewNicFunction(info));
  adapter.nicPorts.push_back(std::move(port));
  ++adapter.PortCount;
  return 1;
}

// The pool's collectors over the report's records.
AdapterRecord* AdapterOf(const diag::ReportHost& host, const uint8_t* adapter) {
  auto* record = static_cast<HostRecord*>(host.records);
  for (size_t i = 0; i < host.adapters.size() && i < record->adapters.size(); ++i)
    if (host.adapters[i].data() == adapter) return record->adapters[i].get();
  return nullptr;
}

void InstallCollectors() {
  gWorkerList.pop = [](diag::ReportHost* out) {
    HostRecord* host = ListPop();
    if (host == nullptr) return false;
    out->address = host->HostName;
    out->records = host;
    out->adapters.assign(host->adapters.size(), {});
    return true;
  };
  diag::ReportCollectors c;
  c.collectHostDetails = [](const diag::ReportHost& host) {
    return OneStep([&] {
      GetHostSecurityData(*static_cast<HostRecord*>(host.records));
      return kStatusOk;
    });
  };
  c.getAdditionalHBAAttributes = [](const diag::ReportHost& host, const uint8_t* adapter) {
    return OneStep([&] {
      AdapterRecord* record = AdapterOf(host, adapter);
      return record != nullptr ? GetAdditionalHBAAttributes(*record, *static_cast<HostRecord*>(host.records))
                               : kStatusInvalidArgument;
    });
  };
  c.getAdapterDetails = [](const diag::ReportHost& host, const uint8_t* adapter) {
    return OneStep([&] {
      AdapterRecord* record = AdapterOf(host, adapter);
      if (record != nullptr) GetAdapterDetails(*record, *static_cast<HostRecord*>(host.records));
      return kStatusOk;
    });
  };
  diag::InstallReportCollectors(c);
}

void RunReportWorkers() {
  size_t n = 0;
  {
    std::lock_guard<std::mutex> g(gHostList.lock);
    n = gHostList.count;
  }
  if (n == 0) return;
  InstallCollectors();
  gWorkerList.hostsToReport.store(static_cast<uint32_t>(n));
  core::CKvtThreadPool pool;
  pool.SetWorkers(static_cast<int>(std::min<size_t>(n, kMaxReportWorkers)), diag::ReportHostWorker, &gWorkerList);
  pool.PostAll();
  pool.WaitIdle();
  pool.StopAll();
  diag::ResetReportCollectors();
}

}  // namespace

std::string InstallFolderFile(const char* name) {
  const std::string folder = InstallFolder();
  return folder.empty() ? std::string() : plat::hostPath(folder + name).string();
}

void ProgressAdd(int32_t n) {
  std::lock_guard<std::mutex> g(gProgressLock);
  gWorkerList.hostCounter.fetch_add(static_cast<uint32_t>(n));
}

void ProgressSubtract(int32_t n) {
  std::lock_guard<std::mutex> g(gProgressLock);
  gWorkerList.hostCounter.fetch_sub(static_cast<uint32_t>(n));
}

int32_t ProgressGet() {
  std::lock_guard<std::mutex> g(gProgressLock);
  return static_cast<int32_t>(gWorkerList.hostCounter.load());
}

uint8_t GetReportHostCount() { return static_cast<uint8_t>(ProgressGet() & 0xFF); }

int CreatePort(AdapterRecord& adapter, const HBA_info2_V3& info) {
  const Function kind = FunctionOf(info);
  const bool oem = (info.Flags & RM_INFO_FLAG_OEM_MODEL) != 0;
  if (!adapter.IsIscsiAdapter && !adapter.IsNicAdapter && !adapter.IsFcoeAdapter && !adapter.HasNicFunctions) {
    if (kind == Function::Iscsi) adapter.IsIscsiAdapter = 1;
    if (kind == Function::Fcoe) adapter.IsFcoeAdapter = 1;
    if (kind == Function::Nic && !oem) adapter.IsNicAdapter = 1;
  }
  ReportLogLine("CreatePort(): Is Iscsi Port? %d\n Is NIC Only Port? %d \n Is FCOE Port? %d ", adapter.IsIscsiAdapter,
                adapter.IsNicAdapter, adapter.IsFcoeAdapter);
  if (adapter.IsIscsiAdapter) return CreateIscsiPort(adapter, info, kind);
  if (adapter.IsNicAdapter) return CreateNicPort(adapter, info, true);
  if (adapter.IsFcoeAdapter) return CreateFcoePort(adapter, info, kind);
  if (oem) {
    adapter.HasNicFunctions = 1;
    if (kind == Function::Nic) return CreateNicPort(adapter, info, false);
    adapter.fcPorts.push_back(NewFcPort(info));
    ++adapter.PortCount;
    return 1;
  }
  adapter.fcPorts.push_back(NewFcPort(info));
  ++adapter.PortCount;
  return 1;
}

int32_t GetHostList(HostChain* chain) {
  HostChain hosts;
  gWorkerList.hostCounter.store(0);
  int32_t total = 0;
  const RmCalls& rm = Rm();
  std::vector<uint32_t> boards(kMaxBoards);
  uint32_t boardCount = kMaxBoards;
  if (rm.GetAllLocalHBAInstances(&boardCount, boards.data()) != kStatusOk) boardCount = 0;
  boardCount = std::min(boardCount, kMaxBoards);
  total += static_cast<int32_t>(boardCount);
  // This host's own ports: a file host that answers with one of them is
  // this host, whatever name it gives.
  std::unordered_set<uint64_t> localPorts;
  for (uint32_t b = 0; b < boardCount; ++b) {
    RM_LocalPortEntry entry{};
    entry.BoardNumber = boards[b];
    HBA_info2_V3 info{};
    if (rm.GetLocalHBAInfoV3(&entry, &info) != kStatusOk) continue;
    total += static_cast<int32_t>(entry.DiscoveredPorts);
    localPorts.insert(WwnKey(info.PortWWN.wwn));
  }
  ReportLogLine("GetHostList():");

  // The hosts of the host files, in file order: a line whose name is taken,
  // or whose address an earlier line has, is the same host again. They are
  // reached all at once; a host joins the report when its adapters were
  // read (the local-only library reaches none: it lists the host as the line
  // names it), under its line's name or, without one, its agent's.
  const bool allHosts = rm.reach == ReportReach::AllHosts;
  std::vector<ListedHost> listed;
  std::vector<HostReach> reaches;
  auto list = [&](const FileHost& named, bool cim) {
    ListedHost line{named, cim, allHosts ? AddressOf(named, cim) : std::nullopt, reaches.size()};
    if (allHosts && !line.address) {
      line.reach = kNotReached;
      listed.push_back(std::move(line));
      return;
    }
    for (const ListedHost& earlier : listed) {
      if (!SameHost(earlier, line)) continue;
      line.reach = earlier.reach;
      break;
    }
    if (line.reach == reaches.size()) {
      HostReach reach;
      reach.host = std::make_unique<HostRecord>();
      reach.host->IsCimHost = cim ? 1 : 0;
      Put(reach.host->IPAddress, named.address, 64);
      reach.host->PortNumber = Dec(named.port != 0 ? named.port : kDefaultHostPort);
      reaches.push_back(std::move(reach));
    }
    listed.push_back(std::move(line));
  };
  ForEachLine(hostfiles::HostFile::HostList, [&](const std::string& line) {
    FileHost named;
    if (ReadHostListLine(line, !allHosts, &named)) list(named, false);
  });
  ForEachLine(hostfiles::HostFile::CimHosts, [&](const std::string& line) {
    CIMCredentials entry;
    FileHost named;
    const bool ok = ReadCimHostLine(line, &entry, &named);
    if (ok && allHosts) rm.HandleCimHostEntry(&entry, RM_CIM_ENTRY_REPLACE);
    explicit_bzero(&entry, sizeof entry);
    if (ok) list(named, true);
  });
  if (allHosts) ReachHosts(reaches);
  for (const ListedHost& line : listed) {
    // A host is known by its address, never by its name: two lines of one
    // name and two addresses are two hosts.
    const std::string shown = core::LoggableName(line.named.address);
    if (line.reach == kNotReached) {
      // No management address: reaching it would reach this host again.
      ReportLogLine("GetHostList(): host %s port %u makes no host address: passed over", shown.c_str(), line.named.port);
      continue;
    }
    HostReach& reach = reaches[line.reach];
    if (allHosts && reach.status != kStatusOk) {
      if (!reach.traced) ReportLogLine("GetHostList(): host %s not reached: %u", shown.c_str(), reach.status);
      reach.traced = true;
      continue;
    }
    if (!reach.host) {
      ReportLogLine("GetHostList(): host %s listed again as %s: passed over", shown.c_str(),
                    core::LoggableName(line.named.name).c_str());
      continue;
    }
    if (std::any_of(reach.ports.begin(), reach.ports.end(), [&](uint64_t p) { return localPorts.count(p) != 0; })) {
      // Its ports are this host's: they are listed once, as this host's.
      ReportLogLine("GetHostList(): host %s is this host: passed over", shown.c_str());
      reach.host.reset();
      continue;
    }
    reach.host->HostName = allHosts && line.named.name.empty() ? reach.agentName : line.named.name;
    total += reach.nodes;
    ListAdd(reach.host.get());
    hosts.push_back(std::move(reach.host));
  }
  ProgressAdd(total);

  boardCount = kMaxBoards;
  if (rm.GetAllLocalHBAInstances(&boardCount, boards.data()) != kStatusOk) boardCount = 0;
  boardCount = std::min(boardCount, kMaxBoards);
  ReportLogLine("RM_GetNumberOfLocalAdapters() returned %d no of local adapters ", static_cast<int>(boardCount));
  std::unordered_set<uint64_t> seen;
  // This host's ports go to its own record, which no host of the files
  // joins, whatever names they give: a host whose agent answers with this
  // host's computer name is another host, under its address.
  HostRecord* thisHost = nullptr;
  auto take = [&](const HBA_info2_V3& info, bool local) {
    if (!seen.insert(WwnKey(info.PortWWN.wwn)).second) return;
    const std::string name = FromNarrow(info.cName, sizeof info.cName);
    HostRecord* host = local ? thisHost : FindInBandHost(hosts, name, thisHost);
    if (host == nullptr) {
      hosts.push_back(std::make_unique<HostRecord>());
      host = hosts.back().get();
      host->HostName = name;
      ListAdd(host);
      if (local) thisHost = host;
    }
    const std::string serial = FromNarrow(info.SerialNumber, sizeof info.SerialNumber);
    AdapterRecord* adapter = FindOrAddAdapter(*host, serial, info);
    if (CreatePort(*adapter, info) != 0) SetAdapterTexts(*adapter, info);
  };
  auto takeOnce = [&](const HBA_info2_V3& info, bool local) { OneVoidStep([&] { take(info, local); }); };
  for (uint32_t b = 0; b < boardCount; ++b) {
    RM_LocalPortEntry entry{};
    entry.BoardNumber = boards[b];
    HBA_info2_V3 info{};
    if (rm.GetLocalHBAInfoV3(&entry, &info) != kStatusOk) continue;
    takeOnce(info, true);
    for (uint32_t d = 0; allHosts && d < entry.DiscoveredPorts; ++d) {
      RM_AdapterRef ref{};
      ref.AdapterIndex = boards[b];
      ref.Valid = 1;
      ref.DiscoveredIndex = d;
      HBA_info2_V3 discovered{};
      if (rm.GetDiscoveredAdapterInfoV3(&ref, &discovered) == kStatusOk) takeOnce(discovered, false);
    }
  }

  RunReportWorkers();
  ListClear();
  const auto count = static_cast<int32_t>(hosts.size());
  if (count > 0) *chain = std::move(hosts);
  return count;
}

uint32_t GenerateSANReportFile(const char* fileName, uint8_t format) {
  std::lock_guard<std::mutex> run(gReportRun);
  OpenReportLog();
  const std::string name = fileName != nullptr ? std::string(fileName).substr(0, 1023) : std::string();
  if (ReportLogActive()) ReportLogLine("Report file name %s with XML format : %d", name.c_str(), format);
  const std::string path = name.empty() ? std::string() : plat::hostPath(name).string();
  if (format == kReportFormatXml)
    CreateAllNodes(path);
  else
    WriteFlatTableReport(path);
  CloseReportLog();
  return kStatusOk;
}

}  // namespace report
