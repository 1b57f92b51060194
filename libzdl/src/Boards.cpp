#include "Boards.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "DriverEvents.h"
#include "Request.h"
#include "Trace.h"
#include "plat/export.h"
#include "plat/types.h"

namespace zdl {

namespace {

BoardTable* g_table = nullptr;
std::atomic<uint32_t> g_count{0};
std::atomic<bool> g_closeFlag{false};

// Board-information answer (IOCTL_ZK7300_RETURN_INFO), offsets from the
// buffer start.
namespace brd {
constexpr uint32_t kRequestSize = 18492;
constexpr uint32_t kOffLinkWord = 28;
constexpr uint32_t kOffGenInfo = 92;
constexpr uint32_t kOffSystemIoBus = 220;
constexpr uint32_t kOffDevFunc = 224;
constexpr uint32_t kOffPciConfig = 228;
constexpr uint32_t kOffWord484 = 484;
constexpr uint32_t kOffSlimBase = 492;
}  // namespace brd

std::string scsiDeviceName(uint32_t port) { return "\\\\.\\Scsi" + std::to_string(port) + ":"; }
std::string mgmtDeviceName(uint32_t port) {
  char name[32];
  std::snprintf(name, sizeof name, "\\\\.\\KvtRma%d", static_cast<int>(port));
  return name;
}

// Back to what a freshly allocated entry holds; the event lock and the
// registration slots are made ready again.
void resetEntry(BoardEntry& e) {
  std::memset(e.mgmtDeviceName, 0, sizeof e.mgmtDeviceName);
  std::memset(e.genInfo, 0, sizeof e.genInfo);
  e.linkWord = 0;
  e.scsiHandle = kNoDevice;
  std::memset(e.pciConfig, 0, sizeof e.pciConfig);
  e.brdInfo = {};
  e.drvInfo = {};
  zdlLockInit(e.eventLock);
  for (DrvEventReg& r : e.eventRegs) {
    r.eventMask = 0;
    r.callback = nullptr;
    r.context = 0;
    r.thread = nullptr;
    r.notifyEvent = nullptr;
    r.stopFlag = 0;
    r.board = 0;
    r.outSize = 0;
    r.workerId = 0;
    r.ownStop = false;
  }
  e.driverKind = kDriverKindUnknown;
}

// Give back the board number the scan handed out and close what was opened.
void rejectBoard(BoardEntry& e, ZdlAdapter* adapter, DeviceHandle mgmt) {
  if (mgmt != kNoDevice && mgmt != e.scsiHandle) closeDevice(mgmt);
  closeDevice(e.scsiHandle);
  e.scsiHandle = kNoDevice;
  delete adapter;
  --g_count;
}

template <size_t N>
void copyField(char (&dst)[N], const char* src, size_t srcSize) {
  std::memcpy(dst, src, std::min(N, srcSize));
}

}  // namespace

// ---- board workers ----

uint64_t BoardWorkers::add(std::function<void()> stopAndJoin) {
  std::lock_guard<std::mutex> lock(mu_);
  uint64_t id = next_++;
  workers_.emplace(id, std::move(stopAndJoin));
  return id;
}

void BoardWorkers::remove(uint64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  workers_.erase(id);
}

size_t BoardWorkers::count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return workers_.size();
}

void BoardWorkers::stopAndJoinAll() {
  std::map<uint64_t, std::function<void()>> workers;
  {
    std::lock_guard<std::mutex> lock(mu_);
    workers.swap(workers_);
  }
  // Signal every thread first, so that they leave side by side, then join.
  for (auto& [id, stopAndJoin] : workers) stopAndJoin();
}

// ---- the table ----

BoardTable* boardTable() { return g_table; }

bool allocateBoardTable() {
  if (!g_table) g_table = new (std::nothrow) BoardTable();
  return g_table != nullptr;
}

void freeBoardTable() {
  delete g_table;
  g_table = nullptr;
}

void setBoardCount(uint32_t count) { g_count = count; }
uint32_t boardCount() { return g_count; }
bool closeFlag() { return g_closeFlag; }

bool validBoard(uint32_t board) { return g_table != nullptr && board < g_count; }

BoardEntry& boardEntry(uint32_t board) { return g_table->entries[board]; }

bool boardHasRegistrations(uint32_t board) {
  if (!validBoard(board)) return false;
  if (g_table->workers[board].count() > 0) return true;
  BoardEntry& e = boardEntry(board);
  {
    ZdlLockGuard guard(e.eventLock);
    for (const DrvEventReg& r : e.eventRegs) {
      if (r.eventMask != 0) return true;
    }
  }
  if (ZdlAdapter* adapter = g_table->adapters[board]) {
    ZdlLockGuard guard(adapter->lock);
    if (!adapter->registered.empty()) return true;
  }
  return boardHasWmiRegistrations(board);
}

// ---- board information ----

int LibzdlReturnBrdInfo(DeviceHandle scsiHandle, uint32_t board) {
  ZdlTrace("LibzdlReturnBrdInfo: board=%x\n", board);
  Request req(brd::kRequestSize, cc::kReturnInfo);
  if (!req.ok()) return 10;
  ZdlTrace("IOCTL_ZK7300_RETURN_INFO: opCode=%x size=%x\n", cc::kReturnInfo, req.size());
  if (!req.send(scsiHandle)) {
    ZdlTrace("IOCTL_ZK7300_RETURN_INFO: DeviceIoControl failed. GetLastError = 0x%08X\n", plat::lastError());
    return 1;
  }
  // The answer is taken as it is: the driver's ReturnCode is not examined.
  BoardEntry& e = boardEntry(board);
  const uint8_t* a = req.data();
  std::memcpy(e.genInfo, a + brd::kOffGenInfo, sizeof e.genInfo);
  e.linkWord = req.u32(brd::kOffLinkWord);
  std::memcpy(e.pciConfig, a + brd::kOffPciConfig, sizeof e.pciConfig);
  ZDL_BrdInfo& bi = e.brdInfo;
  bi.zero0 = 0;
  bi.slimBase = req.u32(brd::kOffSlimBase);
  bi.zero8 = 0;
  bi.allOnes12 = 0xFFFFFFFF;
  bi.zero16 = 0;
  bi.word20 = req.u32(brd::kOffWord484);
  bi.allOnes24 = 0xFFFFFFFF;
  uint16_t vendor = plat::LoadU16(e.pciConfig, 0);
  uint16_t device = plat::LoadU16(e.pciConfig, 2);
  bi.pciIds = (static_cast<uint32_t>(device) << 16) | vendor;
  bi.systemIoBus = req.u32(brd::kOffSystemIoBus);
  uint32_t devFunc = req.u32(brd::kOffDevFunc);
  bi.pciDevice = devFunc & 0x1F;
  bi.pciFunction = static_cast<uint8_t>((devFunc >> 5) & 0x7);
  bi.zero41 = 0;
  bi.fixed705 = 705;
  bi.fixed423 = 423;
  ZdlTrace(
      "IO_RETURN_INFO: pciConfig 0x%08X, 0x%08X, 0x%08X, 0x%08X, 0x%08X, 0x%08X, systemIoBus(busid)=0x%08X, "
      "pciSlot(dev_id)=0x%08X, pciFunc=0x%08X,\n",
      plat::LoadU32(e.pciConfig, 16), plat::LoadU32(e.pciConfig, 20), plat::LoadU32(e.pciConfig, 24),
      plat::LoadU32(e.pciConfig, 28), plat::LoadU32(e.pciConfig, 32), plat::LoadU32(e.pciConfig, 36), bi.systemIoBus,
      bi.pciDevice, bi.pciFunction);
  return 0;
}

// ---- the scan ----

bool InitHBAResources(BoardTable* table) {
  if (!table) {
    ZdlTrace("InitHBAResources: pAdapterArray ptr is NULL\n");
    return false;
  }
  for (uint32_t i = 0; i < g_count; ++i) {
    if (table->entries[i].scsiHandle != kNoDevice) {
      ZdlTrace("InitHBAResources: Port file handle already open at index %d.\n", i);
      return true;
    }
  }
  g_count = 0;
  g_closeFlag = false;
  EventState& events = eventState();

  for (uint32_t port = 0; port < kMaxBoards; ++port) {
    events.dataCollectFlag[port] = 0;
    DeviceHandle scsi = openBoardDevice(scsiDeviceName(port));
    if (scsi == kNoDevice) continue;

    uint32_t board = g_count++;
    BoardEntry& e = table->entries[board];
    resetEntry(e);
    e.scsiHandle = scsi;
    e.brdInfo.scsiPort = static_cast<uint16_t>(port);
    e.drvInfo.version = 5;
    e.drvInfo.interfaceWord &= ~0xF000u;

    int sts = ZDL_GetDrvInfo(board, &e.drvInfo);
    if (sts != 0 && sts != 2) {
      ZdlTrace("InitHBAResources: ZDL_GetDrvInfo failed: sts=%x\n", sts);
      rejectBoard(e, nullptr, kNoDevice);
      continue;
    }
    uint32_t ifType = (e.drvInfo.interfaceWord >> 12) & 0xF;
    if ((e.drvInfo.sliMode == 4 && ifType == 0) || e.drvInfo.version < 4) {
      ZdlTrace("InitHBAResources: Board or version not supported...\n");
      rejectBoard(e, nullptr, kNoDevice);
      continue;
    }
    if (sts == 2) {
      ZdlTrace("InitHBAResources: ZDL_GetDrvInfo wrong version: sts=%x\n", sts);
    } else {
      ZdlTrace("InitHBAResources: DriverName=%.*s DrvVer=%.*s Type=%d\n", 8, e.drvInfo.drvName, 16, e.drvInfo.drvVer,
               e.drvInfo.drvType);
    }

    ZdlAdapter* adapter = new (std::nothrow) ZdlAdapter();
    if (!adapter) {
      ZdlTrace("InitHBAResources: malloc ZDLADAPTER Failed %s\n", scsiDeviceName(port).c_str());
      rejectBoard(e, nullptr, kNoDevice);
      continue;
    }
    if (LibzdlReturnBrdInfo(scsi, board) != 0) {
      ZdlTrace("InitHBAResources: ReturnBrdInfo failed\n");
      rejectBoard(e, adapter, kNoDevice);
      continue;
    }
    // Without a management device of its own the SCSI port device serves.
    DeviceHandle mgmt = openBoardDevice(mgmtDeviceName(port));
    if (mgmt == kNoDevice) mgmt = scsi;
    adapter->transportType = 2;

    std::unique_ptr<ZDL_HbaAdapterAttributes> attrs(new (std::nothrow) ZDL_HbaAdapterAttributes());
    int result = attrs ? static_cast<int>(ZDL_GetAdapterAttributes(board, attrs.get())) : 10;
    if (result != 0) {
      result = 2;
    } else {
      const uint8_t* w = attrs->NodeWWN;
      ZdlTrace("InitHBAResources: DrvName=%.*s NodeWWn=%02X%02X%02X%02X%02X%02X%02X%02X\n", 256, attrs->DriverName,
               w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
      if (attrs->DriverName[0] == '\0') {
        ZdlTrace("InitHBAResources: Invalid DrivrName\n");
        result = 1;
      } else if (std::strncmp(attrs->DriverName, kPortDriverName, sizeof attrs->DriverName) == 0) {
        e.driverKind = kDriverKindPort;
        ZdlTrace("DriverType=Port\n");
      } else {
        e.driverKind = kDriverKindMiniport;
        ZdlTrace("DriverType=Mini\n");
      }
    }
    if (result != 0) {
      ZdlTrace("InitHBAResources: ZDL_GetAdapterAttributes failed: sts=%x\n", result);
      rejectBoard(e, adapter, mgmt);
      continue;
    }

    ZdlTrace("InitHBAResources: Validated board has completed\n");
    copyField(e.brdInfo.driverVersion, attrs->DriverVersion, 16);
    copyField(e.brdInfo.firmwareVersion, attrs->FirmwareVersion, 32);
    std::snprintf(e.mgmtDeviceName, sizeof e.mgmtDeviceName, "%s", mgmtDeviceName(port).c_str());
    table->adapters[board] = adapter;
    adapter->mgmtHandle = mgmt;
    adapter->scsiHandle = scsi;
    adapter->adapterNumber = board;
    adapter->scsiPortNumber = port;
    ZdlTrace("InitHBAResources: AdapterNum=%x AdapterCnt=%x\n", board, g_count.load());
    InitZdlAdapter(*adapter);
    sendControl(mgmt, cc::kMgmtDeviceStart, nullptr, 0, nullptr, 0);  // the driver's answer does not matter
  }

  events.sdRegCnt = 0;
  events.sdFabricRegCnt = 0;
  events.sdScsiRegCnt = 0;
  events.sdBoardRegCnt = 0;
  zdlLockInit(events.queueLock);
  zdlLockInit(events.reassemblyLock);
  for (ZDL_Lock& lock : events.boardRegLock) zdlLockInit(lock);
  return true;
}

// ---- the release ----

void ReleaseHBAResources() {
  if (!g_table) {
    if (!g_closeFlag) ZdlTrace("ReleaseHBAResources: *** closeFlag should be set ***\n");
    ZdlTrace("ReleaseHBAResources: Resources are already released\n");
    return;
  }
  g_closeFlag = true;
  uint32_t count = g_count;
  // Every thread the library runs for a board leaves before anything it
  // may touch is closed or freed.
  for (uint32_t board = 0; board < count; ++board) g_table->workers[board].stopAndJoinAll();
  // Nor does the WMI event thread: it reads the registrations freed below.
  stopWmiEventDelivery();
  // The in-band receive threads may use the SCSI port device (it stands in
  // for a missing management device): they are joined before it closes.
  KvtZdlClose();
  EventState& events = eventState();
  for (uint32_t board = 0; board < count; ++board) {
    BoardEntry& e = g_table->entries[board];
    ZdlTrace("ReleaseHBAResources: FileHandle=%x\n", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e.scsiHandle)));
    closeDevice(e.scsiHandle);
    e.scsiHandle = kNoDevice;
    freeBoardWmiRegistrations(board);
    zdlLockDelete(events.boardRegLock[board]);
  }
  zdlLockDelete(events.queueLock);
  zdlLockDelete(events.reassemblyLock);
}

void LibZdlClose() {
  ZdlTrace("LibZdlClose\n");
  ReleaseHBAResources();
}

void LibZDLFreeLibrary() {
  ZdlTrace("LibZDLFreeLibrary: [ENTER]\n");
  if (!g_closeFlag) {
    ZdlTrace("LibZDLFreeLibrary: user did not close the resources, do it now\n");
    LibZdlClose();
  }
  freeBoardTable();
}

}  // namespace zdl

using namespace zdl;

KVT_EXPORT uint32_t ZDL_InitDiagEnv(uint32_t* boardInfo, uint32_t capacity) {
  ZdlTrace("ZDL_InitDiagEnv [ENTER]- AdapCnt=%x cnt=%x\n", boardCount(), capacity);
  BoardTable* table = boardTable();
  if (!table) return 0;
  InitHBAResources(table);
  uint32_t count = boardCount();
  uint32_t n = std::min(count, capacity);
  auto* records = reinterpret_cast<uint8_t*>(boardInfo);
  for (uint32_t board = 0; board < n; ++board) {
    ZDL_HbaPortAttributes attrs;
    GetAdapterPortAttributes(board, 0, reinterpret_cast<uint8_t*>(&attrs));  // zero-filled on failure
    BoardEntry& e = boardEntry(board);
    std::memcpy(e.brdInfo.wwpn, attrs.PortWWN, 8);
    const uint8_t* w = e.brdInfo.wwpn;
    ZdlTrace("ZDL_InitDiagEnv: bi wwpn=%02X%02X%02X%02X%02X%02X%02X%02X\n", w[0], w[1], w[2], w[3], w[4], w[5], w[6],
             w[7]);
    if (records)
      std::memcpy(records + static_cast<size_t>(board) * sizeof(ZDL_BrdInfo), &e.brdInfo, sizeof(ZDL_BrdInfo));
  }
  ZdlTrace("ZDL_InitDiagEnv [EXIT]- return AdapterCount = %d \n", count);
  return count;
}

KVT_EXPORT uint32_t ZDL_FreeDiagEnv() {
  ZdlTrace("ZDL_FreeDiagEnv [ENTER]\n");
  // A registration's thread may be running a caller's callback right now;
  // the release would pull the board away under it. Callers unregister
  // first (the unload path stops and joins such threads itself).
  for (uint32_t board = 0; board < boardCount(); ++board) {
    events::reapDriverEventThreads(board);
    if (boardHasRegistrations(board)) {
      ZdlTrace("ZDL_FreeDiagEnv: board %x still has registrations, release refused\n", board);
      ZdlTrace("ZDL_FreeDiagEnv [EXIT]\n");
      return 1;
    }
  }
  WmiRelease();
  LibZdlClose();
  ZdlTrace("ZDL_FreeDiagEnv [EXIT]\n");
  return 0;
}
