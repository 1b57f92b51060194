#include "access/DriverBindings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "access/AccessStatus.h"
#include "access/AccessTrace.h"
#include "access/BoardPredicates.h"
#include "access/CoreServices.h"
#include "access/DriverParams.h"
#include "access/MiniportBoards.h"
#include "access/MiniportRequests.h"
#include "access/PortDriverDevices.h"
#include "access/UpperServices.h"
#include "boards/Registry.h"
#include "plat/device.h"
#include "plat/types.h"
#include "zdl/zdl_fabric.h"

namespace kvtaccess {

namespace {

constexpr uint32_t kSemaphoreTraceBit = 0x1000;
constexpr uint32_t kGeneralTraceBit = 0x2;
constexpr uint32_t kOsNameRoom = 256;
constexpr uint32_t kOsNamePrefix = 235;
constexpr uint32_t kHbaStatusStale = 8;  // HBA_STATUS_ERROR_STALE_DATA

// One entry of the miniport binding list (36 bytes from byte 4).
struct DriverBindingEntry {
  uint32_t bus;
  uint32_t target;
  uint32_t lun;
  uint32_t flags;
  uint32_t did;
  uint8_t wwnn[8];
  uint8_t wwpn[8];
};
static_assert(sizeof(DriverBindingEntry) == kBindingEntrySize, "binding entry");

// One entry of the port driver's node list.
struct PortNodeEntry {
  uint8_t wwpn[8];
  uint8_t wwnn[8];
  uint32_t did;
  uint8_t targetId;
  uint8_t mapped;
  uint8_t unused22[6];
  uint32_t flags;
  uint8_t unused32[8];
};
static_assert(sizeof(PortNodeEntry) == kPortNodeEntrySize, "port node entry");
constexpr uint32_t kPortNodeListed = 0x4;

// The input of the port driver's set-binding control.
struct PortSetBinding {
  uint8_t wwpn[8];
  uint8_t wwnn[8];
  uint32_t did;
  uint8_t targetId;
  uint8_t zero[3];
};
static_assert(sizeof(PortSetBinding) == 24, "port set binding");

// The miniport list as the driver answered: count, flags and the entries it
// copied (at most the capacity asked).
struct MiniportBindingList {
  uint16_t count = 0;
  uint16_t flags = 0;
  std::vector<DriverBindingEntry> entries;
};

bool IsZero(const uint8_t* name) {
  static const uint8_t zero[8] = {};
  return std::memcmp(name, zero, 8) == 0;
}

void SemaphoreTrace(const char* operation, const char* step) {
  if (TraceOn(kSemaphoreTraceBit)) TracePrintf("\n%s: calling %s: ", operation, step);
}

// The board's semaphore around one binding list request with room for
// 'capacity' entries: 0; 64 when busy; kBindingListFailed when the request
// fails; 193 without memory.
uint32_t ReadMiniportBindingList(const char* operation, uint32_t board, uint32_t capacity, MiniportBindingList& out) {
  const uint32_t room = std::clamp<uint32_t>(capacity, 1, 0xFFFF);
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(8 + kBindingEntrySize * static_cast<size_t>(room), 0);
  } catch (const std::bad_alloc&) {
    return kRmBufferAllocation;
  }
  const uint16_t asked = static_cast<uint16_t>(std::min<uint32_t>(capacity, 0xFFFF));
  std::memcpy(buffer.data(), &asked, 2);
  SemaphoreTrace(operation, "acquireHbaSemaphoreByBoardNumber");
  if (acquireHbaSemaphoreByBoardNumber(static_cast<int32_t>(board)) != 0) return 64;
  const int result = GetMiniportBindingList(buffer.data(), MiniportHandle(board));
  SemaphoreTrace(operation, "releaseHbaSemaphoreByBoardNumber");
  releaseHbaSemaphoreByBoardNumber(static_cast<int32_t>(board));
  if (result != 0) return kBindingListFailed;
  std::memcpy(&out.count, buffer.data(), 2);
  std::memcpy(&out.flags, buffer.data() + 2, 2);
  const uint32_t copied = std::min<uint32_t>(out.count, asked);
  out.entries.resize(copied);
  if (copied > 0) std::memcpy(out.entries.data(), buffer.data() + 4, copied * kBindingEntrySize);
  return kRmOk;
}

// The port driver's node list: 0 with the entries, 193 without memory, or
// the system error code of the device control.
uint32_t ReadPortNodeList(plat::dev::Handle handle, std::vector<PortNodeEntry>& out) {
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(kPortNodeListSize, 0);
  } catch (const std::bad_alloc&) {
    return kRmBufferAllocation;
  }
  uint32_t returned = 0;
  if (!plat::dev::ioControl(handle, kPortDriverNodeList, nullptr, 0, buffer.data(), kPortNodeListSize,
                            &returned))
    return plat::lastError();
  const uint32_t n = std::min<uint32_t>(returned, kPortNodeListSize) / kPortNodeEntrySize;
  out.resize(n);
  if (n > 0) std::memcpy(out.data(), buffer.data(), n * kPortNodeEntrySize);
  return kRmOk;
}

// The port's OS device name from its HBA API port attributes, read under
// the port's HBA semaphore: 0, 5 when the adapter cannot be opened, 64 when
// busy, or the HBA API's status.
uint32_t ReadOsDeviceName(const char* operation, const uint8_t* wwn, char (&name)[kOsNameRoom]) {
  const uint32_t handle = OpenLocalAdapterByWwn(wwn, 1);
  if (handle == 0) return kRmInvalidWwn;
  SemaphoreTrace(operation, "acquireHbaSemaphore");
  if (acquireHbaSemaphore(wwn) != 0) {
    if (TraceOn(kGeneralTraceBit)) TracePrintf("\n%s: adapter busy", operation);
    CloseLocalAdapter(handle);
    return 64;
  }
  HBA_PortAttributes attributes{};
  uint32_t status = HbaGetAdapterPortAttributes(handle, 0, &attributes);
  if (status == kHbaStatusStale) {
    HbaRefreshInformation(handle);
    status = HbaGetAdapterPortAttributes(handle, 0, &attributes);
  }
  SemaphoreTrace(operation, "releaseHbaSemaphore");
  releaseHbaSemaphore(wwn);
  CloseLocalAdapter(handle);
  if (status != 0) return status;
  std::memcpy(name, attributes.OSDeviceName, kOsNameRoom);
  name[kOsNameRoom - 1] = 0;
  return kRmOk;
}

// The node's OS device name: the port's own, or its first 235 characters
// followed by bus and target.
void NodeOsDeviceName(RM_NodeInfoEntry& e, const char* portName, bool underPortName) {
  char* out = e.ScsiId.cOSDeviceName;
  if (underPortName) {
    std::snprintf(out, kOsNameRoom, "%s", portName);
  } else {
    std::snprintf(out, kOsNameRoom, "%.*s%u:%u", static_cast<int>(kOsNamePrefix), portName, e.ScsiId.nSCSIBusNumber,
                  e.ScsiId.nSCSITargetNumber);
  }
}

uint32_t BoardOf(const uint8_t* wwn, uint32_t* board) {
  const int32_t n = boards::NumberOfWwn(wwn);
  if (n < 0) return kRmInvalidHandle;
  *board = static_cast<uint32_t>(n);
  return kRmOk;
}

// The port a binding request addresses. The management scan does not take
// the port driver's ports, so such a port is no board: its own device
// reporting the WWN makes it a local port of type 0, and its controls go to
// that device. It has no HBA API adapter and no semaphore of the core.
struct BindingPort {
  bool located = false;  // a board, or a port-driver device reports the WWN
  uint32_t board = 0;
  int32_t type = -1;
  PortDriverDevice device;  // open only for a port that is no board
  bool OfPortDriverDevice() const { return device.IsOpen(); }
  plat::dev::Handle Handle() const { return device.IsOpen() ? device.Handle() : MiniportHandle(board); }
};

// 0; 3 when the WWN is no board and no port-driver device reports it; or
// the board's driver type query's status.
uint32_t FindBindingPort(const uint8_t* wwn, BindingPort& port) {
  if (BoardOf(wwn, &port.board) == kRmOk) {
    port.located = true;
    return static_cast<uint32_t>(GetDriverType(port.board, &port.type));
  }
  if (FindPortDriverDevice(wwn, port.device) != PortDriverLookup::Found) return kRmInvalidHandle;
  port.located = true;
  port.type = kDriverPortSli2;
  return kRmOk;
}

// The port driver's bindings in effect from its node list on 'handle'.
uint32_t PortBindingsInEffect(plat::dev::Handle handle, void* list) {
  std::vector<PortNodeEntry> nodes;
  if (const uint32_t st = ReadPortNodeList(handle, nodes)) return st;
  const uint32_t capacity = NodeListCount(list);
  RM_NodeInfoEntry* out = NodeListEntries(list);
  uint32_t count = 0;
  uint32_t status = kRmOk;
  for (const PortNodeEntry& n : nodes) {
    if (n.mapped == 0 || (n.flags & kPortNodeListed) == 0) continue;
    if (++count > capacity) {
      status = kRmMoreData;
      continue;
    }
    RM_NodeInfoEntry& e = out[count - 1];
    std::memset(&e, 0, sizeof e);
    e.Type = kBindByWwpn;
    PortDriverNameField(n.wwpn, e.FcpId.PortWWN.wwn);
    PortDriverNameField(n.wwnn, e.FcpId.NodeWWN.wwn);
    e.FcpId.nFcpId = n.did;
    e.ScsiId.nSCSITargetNumber = n.targetId;
  }
  NodeListCount(list) = count;
  return status;
}

// The port driver's node list of a port. A board's list is read under its
// semaphore and named after its HBA API port; a port-driver device has
// neither, so its nodes carry the OS name of its own SCSI port.
uint32_t PortNodeInfo(const uint8_t* wwn, const BindingPort& port, void* list) {
  char portName[kOsNameRoom] = {};
  std::vector<PortNodeEntry> nodes;
  if (port.OfPortDriverDevice()) {
    std::snprintf(portName, sizeof portName, "\\\\.\\Scsi%u:", port.device.ScsiPort());
    if (const uint32_t st = ReadPortNodeList(port.Handle(), nodes)) return st;
  } else {
    if (const uint32_t st = ReadOsDeviceName("GetPortAllNodeInfo", wwn, portName)) return st;
    if (port.board >= MAXHOSTADAPTERS) return kRmInvalidHandle;
    SemaphoreTrace("GetPortAllNodeInfo", "acquireHbaSemaphoreByBoardNumber");
    if (acquireHbaSemaphoreByBoardNumber(static_cast<int32_t>(port.board)) != 0) return 64;
    const uint32_t st = ReadPortNodeList(port.Handle(), nodes);
    SemaphoreTrace("GetPortAllNodeInfo", "releaseHbaSemaphoreByBoardNumber");
    releaseHbaSemaphoreByBoardNumber(static_cast<int32_t>(port.board));
    if (st != kRmOk) return st;
  }
  std::erase_if(nodes, [](const PortNodeEntry& n) { return (n.flags & kPortNodeListed) == 0; });
  const uint32_t capacity = NodeListCount(list);
  if (nodes.size() > capacity) {
    NodeListCount(list) = static_cast<uint32_t>(nodes.size());
    return kRmMoreData;
  }
  uint32_t automap = 0;
  if (const uint32_t param = GetDriverParamByName(wwn, "AutoMap", &automap)) return param;
  // Bit 2 is automap, as in the miniport list's flags word.
  const uint32_t type = kBindByWwpn | (automap != 0 ? 0x4 : 0);
  RM_NodeInfoEntry* out = NodeListEntries(list);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const PortNodeEntry& n = nodes[i];
    RM_NodeInfoEntry& e = out[i];
    std::memset(&e, 0, sizeof e);
    PortDriverNameField(n.wwnn, e.FcpId.NodeWWN.wwn);
    PortDriverNameField(n.wwpn, e.FcpId.PortWWN.wwn);
    e.FcpId.nFcpId = n.did;
    e.ScsiId.nSCSITargetNumber = n.targetId;
    e.NodeState = n.mapped != 0 ? 0x11 : 0x09;
    e.Type = type;
    NodeOsDeviceName(e, portName, (e.NodeState & kNodeUnderPortName) != 0);
  }
  NodeListCount(list) = static_cast<uint32_t>(nodes.size());
  return kRmOk;
}

// The port driver's immediate bindings through 'handle': it binds only by
// WWPN, and stops with 2 at the first D_ID or WWNN entry.
uint32_t PortBindingsNow(plat::dev::Handle handle, void* list) {
  RM_NodeInfoEntry* entries = NodeListEntries(list);
  uint32_t status = kRmOk;
  for (uint32_t i = 0; i < NodeListCount(list); ++i) {
    RM_NodeInfoEntry& e = entries[i];
    if (e.Type == kBindByDid || e.Type == kBindByWwnn) return kRmNotSupported;
    PortSetBinding request{};
    if (e.Type == kBindByWwpn) {
      PortDriverNameField(e.FcpId.PortWWN.wwn, request.wwpn);
      PortDriverNameField(e.FcpId.NodeWWN.wwn, request.wwnn);
    }
    request.did = e.FcpId.nFcpId;
    request.targetId = static_cast<uint8_t>(e.ScsiId.nSCSITargetNumber);
    uint32_t returned = 0;
    const bool sent = plat::dev::ioControl(handle, kPortDriverSetBinding, &request, sizeof request, nullptr, 0, &returned);
    status = sent ? uint32_t{kRmOk} : plat::lastError();
    e.NodeState = status;
  }
  return status;
}


uint32_t SwapWord(uint32_t v, bool swap) { return swap ? __builtin_bswap32(v) : v; }

void CopyText(char* out, const char* in, size_t room) {
  const size_t n = strnlen(in, room - 1);
  std::memmove(out, in, n);
  out[n] = 0;
}

}  // namespace

bool IsMiniportDriverType(int32_t type) {
  return type == kDriverNdis || type == kDriverStorport || type == kDriverFcoe || type == kDriverFc ||
         type == kDriverFcoe2;
}

uint32_t GetDriverTypeByWwn(const uint8_t* wwn, int32_t* type) {
  BindingPort port;
  const uint32_t st = FindBindingPort(wwn, port);
  if (port.located) *type = port.type;
  return st;
}

void PortDriverNameField(const uint8_t* from, uint8_t* to) {
  uint8_t t[8];
  for (int i = 0; i < 4; ++i) {
    t[i] = from[3 - i];
    t[4 + i] = from[7 - i];
  }
  std::memcpy(to, t, 8);
}

// ---- binding support in effect ----

uint32_t GetCurrentBindingSupport(const uint8_t* wwn, uint32_t /*handle*/, uint32_t* flags) {
  if (flags == nullptr) return kRmNullBuffer;
  *flags = 0;
  uint32_t board = 0;
  if (BoardOf(wwn, &board) == kRmOk && IsBoardInTargetMode(board) != 0) return kRmTargetMode;
  BindingPort port;
  if (const uint32_t st = FindBindingPort(wwn, port)) return st;
  const int32_t type = port.type;
  if (IsMiniportDriverType(type)) {
    MiniportBindingList list;
    if (const uint32_t st = ReadMiniportBindingList("GetCurrentBindingSupport", board, 1, list)) return st;
    if (list.flags & 0x4) *flags |= kBindingAutomap;
    switch (list.flags & 0x3) {
      case 0: *flags |= kBindByDid; break;
      case 1: *flags |= kBindByWwnn; break;
      case 2: *flags |= kBindByWwpn; break;
      default: break;
    }
    return kRmOk;
  }
  if (type == kDriverPortSli2) {
    uint32_t automap = 0;
    if (const uint32_t st = GetDriverParamByName(wwn, "AutoMap", &automap)) return st;
    *flags = kBindByWwpn | (automap != 0 ? kBindingAutomap : 0);
  }
  return kRmOk;
}

// ---- bindings in effect ----

uint32_t GetCurrentPersistentBindings(const uint8_t* wwn, uint32_t /*handle*/, void* list) {
  if (list == nullptr) return kRmNullBuffer;
  BindingPort port;
  if (const uint32_t st = FindBindingPort(wwn, port)) return st;
  if (IsMiniportDriverType(port.type)) return GetMiniPortCurPersistentBindings(port.board, port.type, list);
  if (port.type == kDriverPortSli2) return PortBindingsInEffect(port.Handle(), list);
  if (port.type == 9) return kRmTargetMode;
  return kRmOk;
}

uint32_t GetMiniPortCurPersistentBindings(uint32_t board, int32_t /*driverType*/, void* list) {
  if (board >= MAXHOSTADAPTERS) return kRmInvalidHandle;
  const uint32_t capacity = NodeListCount(list);
  MiniportBindingList driver;
  const uint32_t st = ReadMiniportBindingList("GetMiniPortCurPersistentBindings", board, capacity, driver);
  if (st == kRmBufferAllocation) return st;
  if (st != kRmOk) {
    NodeListCount(list) = 0;
    return st;
  }
  if (driver.count > capacity) {
    NodeListCount(list) = driver.count;
    return kRmMoreData;
  }
  RM_NodeInfoEntry* out = NodeListEntries(list);
  uint32_t stored = 0;
  for (const DriverBindingEntry& b : driver.entries) {
    if ((b.flags & kNodeBound) == 0) continue;
    RM_NodeInfoEntry& e = out[stored++];
    std::memset(&e, 0, sizeof e);
    switch (driver.flags & 0x3) {
      case 0:
        e.Type = kBindByDid;
        e.FcpId.nFcpId = b.did;
        break;
      case 1:
        e.Type = kBindByWwnn;
        std::memcpy(e.FcpId.NodeWWN.wwn, b.wwnn, 8);
        break;
      case 2:
        e.Type = kBindByWwpn;
        std::memcpy(e.FcpId.PortWWN.wwn, b.wwpn, 8);
        break;
      default: break;  // no binding mode: neither a type nor a name
    }
    e.ScsiId.nSCSIBusNumber = b.bus;
    e.ScsiId.nSCSITargetNumber = b.target;
    e.ScsiId.nSCSIOSLun = b.lun;
  }
  NodeListCount(list) = stored;
  return kRmOk;
}

uint32_t GetPortCurPersistentBindings(const uint8_t* /*wwn*/, uint32_t board, void* list) {
  if (board >= MAXHOSTADAPTERS) return kRmInvalidHandle;
  return PortBindingsInEffect(MiniportHandle(board), list);
}

// ---- every node the driver sees ----

uint32_t GetAllNodeInfoByDriver(const uint8_t* wwn, uint32_t /*handle*/, void* list) {
  if (list == nullptr) return kRmNullBuffer;
  BindingPort port;
  if (FindBindingPort(wwn, port) != kRmOk) return port.located ? 185 : kRmInvalidHandle;
  if (IsMiniportDriverType(port.type)) return GetMiniPortAllNodeInfo(wwn, port.type, port.board, list);
  if (port.type == kDriverPortSli2) return PortNodeInfo(wwn, port, list);
  if (port.type == 9) return kRmTargetMode;
  return 185;
}

uint32_t GetMiniPortAllNodeInfo(const uint8_t* wwn, int32_t /*driverType*/, uint32_t board, void* list) {
  const uint32_t capacity = NodeListCount(list);
  NodeListCount(list) = 0;
  if (board >= MAXHOSTADAPTERS) return kRmInvalidHandle;
  char portName[kOsNameRoom] = {};
  if (const uint32_t st = ReadOsDeviceName("GetMiniPortAllNodeInfo", wwn, portName)) return st;
  MiniportBindingList driver;
  if (const uint32_t st = ReadMiniportBindingList("GetMiniPortAllNodeInfo", board, capacity, driver)) return st;
  if (driver.count > capacity) {
    NodeListCount(list) = driver.count;
    return kRmMoreData;
  }
  RM_NodeInfoEntry* out = NodeListEntries(list);
  uint32_t stored = 0;
  for (const DriverBindingEntry& b : driver.entries) {
    // A node the driver has not named fully is left out.
    if (IsZero(b.wwnn) || IsZero(b.wwpn) || b.did == 0) continue;
    RM_NodeInfoEntry& e = out[stored++];
    std::memset(&e, 0, sizeof e);
    e.NodeState = b.flags;
    std::memcpy(e.FcpId.NodeWWN.wwn, b.wwnn, 8);
    std::memcpy(e.FcpId.PortWWN.wwn, b.wwpn, 8);
    e.FcpId.nFcpId = b.did;
    e.ScsiId.nSCSITargetNumber = b.target;
    e.ScsiId.nSCSIOSLun = b.lun;
    e.ScsiId.nSCSIBusNumber = b.bus;
    e.Type = driver.flags;
    NodeOsDeviceName(e, portName, (b.flags & kNodeUnderPortName) != 0);
  }
  NodeListCount(list) = stored;
  return kRmOk;
}

uint32_t GetPortAllNodeInfo(const uint8_t* wwn, uint32_t board, void* list) {
  BindingPort port;
  port.located = true;
  port.board = board;
  port.type = kDriverPortSli2;
  return PortNodeInfo(wwn, port, list);
}

// ---- target nodes by level ----

uint32_t GetNodeInfoList(const uint8_t* wwn, uint32_t handle, uint32_t level, void* list) {
  level &= 0xFF;
  uint32_t nvme = 0;
  const bool answered = _IntGetHBAFeature(wwn, kFeatureNvme, &nvme) == 0;
  if (answered && nvme == 1) {
    if (level >= 1 && level <= 3) return GetAllTgtNodes(wwn, handle, level, list);
    return kRmInvalidArgument;
  }
  if (answered && nvme == 0 && level == 2) return kRmNotSupportedByHardware;
  return GetAllNodeInfoByDriver(wwn, handle, list);
}

uint32_t GetAllTgtNodes(const uint8_t* wwn, uint32_t handle, uint32_t level, void* list) {
  if (list == nullptr) return kRmNullBuffer;
  if (TraceOn(kGeneralTraceBit)) TracePrintf("\nGetAllTgtNodes: Entered NumEntries=%08x", NodeListCount(list));
  BindingPort port;
  FindBindingPort(wwn, port);
  if (!port.located) return kRmInvalidHandle;
  std::vector<uint8_t> all;
  uint32_t status = kRmOk;
  try {
    all.assign(kNodeListHeader + sizeof(RM_NodeInfoEntry), 0);
    NodeListCount(all.data()) = 1;
    status = GetAllNodeInfoByDriver(wwn, handle, all.data());
    if (status == kRmMoreData) {
      const uint32_t needed = NodeListCount(all.data());
      all.assign(kNodeListHeader + sizeof(RM_NodeInfoEntry) * static_cast<size_t>(needed), 0);
      NodeListCount(all.data()) = needed;
      status = GetAllNodeInfoByDriver(wwn, handle, all.data());
    }
  } catch (const std::bad_alloc&) {
    NodeListCount(list) = 0;
    return 35;
  }
  if (status != kRmOk) {
    NodeListCount(list) = 0;
    return status;
  }
  const uint32_t capacity = NodeListCount(list);
  const RM_NodeInfoEntry* nodes = NodeListEntries(all.data());
  RM_NodeInfoEntry* out = NodeListEntries(list);
  uint32_t matches = 0;
  for (uint32_t i = 0; i < NodeListCount(all.data()); ++i) {
    const RM_NodeInfoEntry& n = nodes[i];
    const bool nvme = (n.NodeState & kNodeNvmeTarget) != 0;
    const bool wanted = ((level & 0x2) && nvme) || ((level & 0x1) && (n.NodeState & kNodeFcpTarget));
    if (!wanted) continue;
    if (++matches > capacity) continue;
    out[matches - 1] = n;
    out[matches - 1].nvmeDevice = nvme ? 1 : 0;
  }
  NodeListCount(list) = matches;
  return matches > capacity ? kRmMoreData : kRmOk;
}

// ---- FC target ports ----

uint32_t KVT_GetAllFCTargetPorts(const uint8_t* wwn, uint16_t kind, void* list) {
  if (list == nullptr) return kRmNullBuffer;
  uint32_t board = 0;
  if (const uint32_t st = BoardOf(wwn, &board)) return st;
  auto* caller = static_cast<ZDL_FCTargetPortList*>(list);
  const uint32_t capacity = caller->count;
  if (capacity == 0) return 35;
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(offsetof(ZDL_FCTargetPortList, entries) + sizeof(ZDL_FCTargetPortEntry) * size_t{capacity}, 0);
  } catch (const std::bad_alloc&) {
    return 35;
  }
  auto* ours = reinterpret_cast<ZDL_FCTargetPortList*>(buffer.data());
  ours->version = 1;
  ours->count = capacity;
  const uint32_t zdl = ZDL_GetFCTargetPortList(ZdlBoardOf(board), kind, ours);
  if (zdl == 0) {
    const auto* from = reinterpret_cast<const ZDL_FCTargetPortEntry*>(buffer.data() + offsetof(ZDL_FCTargetPortList, entries));
    auto* to = reinterpret_cast<ZDL_FCTargetPortEntry*>(static_cast<uint8_t*>(list) + offsetof(ZDL_FCTargetPortList, entries));
    const uint32_t n = std::min(ours->count, capacity);
    for (uint32_t i = 0; i < n; ++i) {
      to[i].portType = from[i].portType;
      to[i].fcpWord = from[i].fcpWord;
      to[i].fcId = from[i].fcId;
      std::memcpy(to[i].portWwn, from[i].portWwn, 8);
      std::memcpy(to[i].nodeWwn, from[i].nodeWwn, 8);
    }
    caller->count = n;
    return kRmOk;
  }
  if (zdl == 7) {
    caller->count = ours->count;
    return kRmMoreData;
  }
  if (TraceOn(kGeneralTraceBit))
    TracePrintf("\nKVT_GetAllFCTargetPorts: ZDL_GetFCTargetPortList failed board = %u, zdlStatus=%u", board, zdl);
  switch (zdl) {
    case 1: return kRmError;
    case 2: return kRmNotSupported;
    case 3: return 351;
    default: return 28;
  }
}

// ---- bindings applied at once ----

uint32_t SetPersistentBindingImmediate(const uint8_t* wwn, void* list) {
  if (list == nullptr) return kRmNullBuffer;
  BindingPort port;
  uint32_t status = FindBindingPort(wwn, port);
  // A port-driver device is no adapter of the core: nothing to open.
  if (port.OfPortDriverDevice()) return PortBindingsNow(port.Handle(), list);
  const uint32_t handle = OpenLocalAdapterByWwn(wwn, 1);
  if (handle == 0) return kRmInvalidWwn;
  if (status == kRmOk) {
    if (IsMiniportDriverType(port.type))
      status = SetMiniPortBindingImmediate(handle, wwn, list);
    else if (port.type == kDriverPortSli2)
      status = SetPortBindingImmediate(port.board, wwn, list);
    else if (port.type == 9)
      status = kRmTargetMode;
  }
  CloseLocalAdapter(handle);
  return status;
}

uint32_t SetMiniPortBindingImmediate(uint32_t handle, const uint8_t* wwn, void* list) {
  uint32_t support = 0;
  const uint32_t mode = GetCurrentBindingSupport(wwn, handle, &support) == kRmOk ? support & 0x7 : 0;
  uint32_t board = 0;
  if (BoardOf(wwn, &board) != kRmOk || board >= MAXHOSTADAPTERS) return kRmInvalidHandle;
  RM_NodeInfoEntry* entries = NodeListEntries(list);
  for (uint32_t i = 0; i < NodeListCount(list); ++i) {
    RM_NodeInfoEntry& e = entries[i];
    uint8_t request[16] = {};
    std::memcpy(request, &e.ScsiId.nSCSIBusNumber, 4);
    std::memcpy(request + 4, &e.ScsiId.nSCSITargetNumber, 4);
    if (e.Type == kBindByDid) std::memcpy(request + 8, &e.FcpId.nFcpId, 4);
    if (e.Type == kBindByWwnn) std::memcpy(request + 8, e.FcpId.NodeWWN.wwn, 8);
    if (e.Type == kBindByWwpn) std::memcpy(request + 8, e.FcpId.PortWWN.wwn, 8);
    if (mode != 0 && mode != e.Type) {
      // The driver binds by another kind: the binding waits for a restart.
      e.NodeState = kRmNodeBindReboot;
      continue;
    }
    const int rc = AddMiniportBinding(request, MiniportHandle(board));
    e.NodeState = rc == 0 ? uint32_t{kRmOk} : rc == 2 ? kRmNodeBindReboot : kRmNodeBindImmediateFailed;
  }
  return kRmOk;
}

uint32_t SetPortBindingImmediate(uint32_t /*board*/, const uint8_t* wwn, void* list) {
  uint32_t board = 0;
  if (BoardOf(wwn, &board) != kRmOk || board >= MAXHOSTADAPTERS) return kRmInvalidHandle;
  return PortBindingsNow(MiniportHandle(board), list);
}

// ---- the remote protocol's byte order ----

uint32_t SwapBindingData(void* out, const void* in, uint32_t length) {
  const uint32_t entries = length / sizeof(RM_NodeInfoEntry);
  const bool swap = !NoSwapSetting();
  const bool trace = TraceOn(kGeneralTraceBit);
  if (trace)
    TracePrintf("\nSwapBindingData: nLength = %08lx, NumEntries=%08lx", static_cast<unsigned long>(length),
                static_cast<unsigned long>(entries));
  // The three traces of an entry, of the source and of the result.
  struct EntryTraces {
    const char* fields;
    const char* wwpn;
    const char* wwnn;
  };
  static constexpr EntryTraces kSource = {
      "\nSwapBindingData(SOURCE): Type=%08lx, pathID=%08lx, targetID=%08lx, lun=%08lx,nodeState=%08lx, d_id=%08lx",
      "\nSwapBindingData(SOURCE): wwpn=", "\nSwapBindingData(SOURCE): wwnn= "};
  static constexpr EntryTraces kDest = {
      "\nSwapBindingData(DEST): Type=%08lx, pathID=%08lx, targetID=%08lx, lun=%08lx,nodeState=%08lx, d_id=%08lx",
      "\nSwapBindingData(DEST): wwpn=", "\nSwapBindingData(DEST): wwnn= "};
  auto traceEntry = [](const EntryTraces& texts, const RM_NodeInfoEntry& e) {
    auto word = [](uint32_t v) { return static_cast<unsigned long>(v); };
    TracePrintf(texts.fields, word(e.Type), word(e.ScsiId.nSCSIBusNumber), word(e.ScsiId.nSCSITargetNumber),
                word(e.ScsiId.nSCSIOSLun), word(e.NodeState), word(e.FcpId.nFcpId));
    TracePrintf("%s", texts.wwpn);
    for (uint8_t b : e.FcpId.PortWWN.wwn) TracePrintf("%02x:", b);
    TracePrintf("%s", texts.wwnn);
    for (uint8_t b : e.FcpId.NodeWWN.wwn) TracePrintf("%02x:", b);
  };
  auto* dst = static_cast<uint8_t*>(out);
  const auto* src = static_cast<const uint8_t*>(in);
  for (uint32_t i = 0; i < entries; ++i) {
    RM_NodeInfoEntry s;
    std::memcpy(&s, src + i * sizeof s, sizeof s);
    RM_NodeInfoEntry d;
    std::memcpy(&d, dst + i * sizeof d, sizeof d);
    if (trace) traceEntry(kSource, s);
    d.Type = SwapWord(s.Type, swap);
    CopyText(d.ScsiId.cOSDeviceName, s.ScsiId.cOSDeviceName, sizeof d.ScsiId.cOSDeviceName);
    d.ScsiId.nSCSIBusNumber = SwapWord(s.ScsiId.nSCSIBusNumber, swap);
    d.ScsiId.nSCSITargetNumber = SwapWord(s.ScsiId.nSCSITargetNumber, swap);
    d.ScsiId.nSCSIOSLun = SwapWord(s.ScsiId.nSCSIOSLun, swap);
    d.FcpId.nFcpId = SwapWord(s.FcpId.nFcpId, swap);
    d.FcpId.NodeWWN = s.FcpId.NodeWWN;
    d.FcpId.PortWWN = s.FcpId.PortWWN;
    d.FcpId.FcpLun = swap ? __builtin_bswap64(s.FcpId.FcpLun) : s.FcpId.FcpLun;
    CopyText(reinterpret_cast<char*>(d.LUID.buffer), reinterpret_cast<const char*>(s.LUID.buffer), sizeof d.LUID.buffer);
    d.NodeState = SwapWord(s.NodeState, swap);
    if (trace) traceEntry(kDest, d);
    std::memcpy(dst + i * sizeof d, &d, sizeof d);
  }
  return 1;
}

// ---- SCSI ranges ----

uint32_t GetRangeValue(const uint8_t* wwn, uint32_t /*handle*/, BindingRangeRecord* range) {
  if (range == nullptr) return kRmNullBuffer;
  int32_t type = -1;
  if (const uint32_t st = GetDriverTypeByWwn(wwn, &type)) return st;
  const int32_t board = boards::NumberOfWwn(wwn);
  auto set = [range](uint32_t lowBus, uint32_t highBus, uint32_t highTarget, uint32_t option) {
    *range = BindingRangeRecord{lowBus, highBus, 0, highTarget, {0, 0}, option};
  };
  switch (type) {
    case kDriverNdis: {
      // An option that cannot be read counts as clear.
      uint32_t option = 0;
      if (GetDriverParamByName(wwn, "KorvatOption", &option) != kRmOk) option = 0;
      const bool narrow = (option & 0x200) != 0;
      set(narrow ? 1 : 0, 2, narrow ? 127 : 255, 1);
      break;
    }
    case kDriverStorport:
    case kDriverFcoe:
    case kDriverFc:
    case kDriverFcoe2: {
      const bool wide = IsF10BFamilyBoard(board) || IsF100OrFC40Board(board) || IsCnaBoard(board);
      set(0, wide ? 7 : 3, 127, 0);
      break;
    }
    case kDriverPortSli2: set(0, 0, 127, 0); break;
    case 3: case 6: case 9: set(0, 0, 511, 0); break;
    case 4: case 5: case 7: case 8: case 13: set(0, 0, 254, 0); break;
    default: break;
  }
  return kRmOk;
}

}  // namespace kvtaccess
