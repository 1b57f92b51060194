#include "access/MiniportBoards.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "access/AccessTrace.h"
#include "adapterid/FamilyTests.h"
#include "access/CoreServices.h"
#include "plat/registry.h"
#include "plat/text.h"
#include "access/ZdlCalls.h"

namespace kvtaccess {
namespace {

constexpr const char kDeviceMapKey[] = "HARDWARE\\DEVICEMAP\\Scsi";
constexpr uint32_t kDriverNameRoom = 128;

// Driver names that discovery takes; the converged ones only for a
// converged function of the 16 Gb FC chip.
struct AcceptedDriver {
  const char* name;
  bool convergedOnly;
};
constexpr AcceptedDriver kAcceptedDrivers[] = {
    {"kvtstor", false}, {"kvtfc", false}, {"gnfcoe", false}, {"kvtfcoe", true}, {"kvtcna", true},
};

// Service names by driver type.
struct DriverService {
  int32_t type;
  const char* service;
};
constexpr DriverService kDriverServices[] = {
    {kDriverPortSli2, "kvtsli2"}, {kDriverNdis, "gnxnds"}, {kDriverStorport, "kvtstor"},
    {kDriverFcoe, "kvtfcoe"},     {kDriverFc, "kvtfc"},     {kDriverFcoe2, "gnfcoe"},
};

struct BoardTable {
  std::array<plat::dev::Handle, MAXHOSTADAPTERS> handles;
  std::array<MiniportBoardEntry, MAXHOSTADAPTERS> entries;
  std::array<uint32_t, MAXHOSTADAPTERS> driverMode{};
  std::array<uint32_t, MAXHOSTADAPTERS> zdlBoard;
  uint32_t count = 0;
  int32_t firstScsiPort = -1;

  BoardTable() { Clear(); }
  void Clear() {
    handles.fill(plat::dev::kInvalidHandle);
    for (MiniportBoardEntry& e : entries) {
      e = MiniportBoardEntry{};
      e.scsiPort = -1;
    }
    driverMode.fill(0);
    zdlBoard.fill(kNoZdlBoard);
    count = 0;
    firstScsiPort = -1;
  }
};

// Built by discovery during the single-threaded start, read afterwards.
BoardTable& Table() {
  static BoardTable table;
  return table;
}

const MiniportBoardEntry& FreeEntry() {
  static const MiniportBoardEntry entry = [] {
    MiniportBoardEntry e{};
    e.scsiPort = -1;
    return e;
  }();
  return entry;
}

const AcceptedDriver* AcceptedDriverNamed(std::string_view name) {
  for (const AcceptedDriver& d : kAcceptedDrivers)
    if (plat::iequals(name, d.name)) return &d;
  return nullptr;
}

// The "Driver" value of "Scsi Port <port>": the accepted driver, or null
// when the port is to be skipped.
const AcceptedDriver* DriverOfPort(const plat::reg::Key& deviceMap, uint32_t port) {
  plat::reg::Key portKey;
  if (plat::reg::openKey(deviceMap, plat::format("Scsi Port %u", port), plat::reg::kRead, portKey) != 0)
    return nullptr;
  char name[kDriverNameRoom] = {};
  uint32_t size = sizeof name - 1;
  uint32_t type = 0;
  if (plat::reg::queryValue(portKey, "Driver", &type, name, &size) != 0) return nullptr;
  if (type != plat::reg::kSz && type != plat::reg::kExpandSz) return nullptr;
  name[std::min<uint32_t>(size, sizeof name - 1)] = 0;
  if (name[0] == 0) return nullptr;
  return AcceptedDriverNamed(name);
}

void FillEntry(MiniportBoardEntry& e, const MiniportAdapterRecord& record, int32_t scsiPort) {
  e.memoryBaseHigh = static_cast<uint32_t>(record.memoryBase >> 32);
  e.memoryBaseLow = static_cast<uint32_t>(record.memoryBase);
  e.controlRegBaseHigh = static_cast<uint32_t>(record.controlRegBase >> 32);
  e.controlRegBaseLow = static_cast<uint32_t>(record.controlRegBase);
  std::memcpy(&e.pciIds, record.pciConfig, 4);
  e.pciBus = record.pciBus;
  e.pciSlot = record.pciSlot;
  e.boardFlags = kDiscoveredBoardFlags;
  e.scsiPort = scsiPort;
  std::memcpy(e.portWwn, record.portWwn, 8);
}

bool IsZeroWwn(const uint8_t* wwn) {
  static const uint8_t zero[8] = {};
  return std::memcmp(wwn, zero, 8) == 0;
}

}  // namespace

uint32_t OpenMiniportBoards() {
  CloseMiniportBoards();
  BoardTable& t = Table();
  t.Clear();

  plat::reg::Key deviceMap;
  const bool haveMap =
      plat::reg::openKey(plat::reg::Hive::LocalMachine, kDeviceMapKey, plat::reg::kRead, deviceMap) == 0;

  for (uint32_t port = 0; port < kMaxScsiPorts && t.count < MAXHOSTADAPTERS; ++port) {
    const AcceptedDriver* driver = nullptr;
    if (haveMap) {
      driver = DriverOfPort(deviceMap, port);
      if (driver == nullptr) continue;
    }
    const std::string device = plat::format("\\\\.\\Scsi%u:", port);
    plat::dev::Handle h = plat::dev::open(device, plat::dev::kGenericRead | plat::dev::kGenericWrite,
                                          plat::dev::kShareRead | plat::dev::kShareWrite);
    if (h == plat::dev::kInvalidHandle) continue;
    MiniportAdapterRecord record{};
    if (GetMiniportHbaInfo(&record, h) != 0) {
      plat::dev::close(h);
      continue;
    }
    // A converged driver's port counts only for a converged function of the
    // 16 Gb FC chip; the device id is this port's own, from its record.
    if (driver != nullptr && driver->convergedOnly) {
      uint16_t deviceId;
      std::memcpy(&deviceId, record.pciConfig + 2, 2);
      if (!adapterid::IsFc16GbChipConvergedDeviceId(deviceId)) {
        plat::dev::close(h);
        continue;
      }
    }
    const uint32_t board = t.count;
    t.handles[board] = h;
    FillEntry(t.entries[board], record, static_cast<int32_t>(port));
    if (t.firstScsiPort == -1) t.firstScsiPort = static_cast<int32_t>(port);
    ++t.count;
  }
  MapBoardsToZdl();
  return t.count;
}

int CloseMiniportBoards() {
  BoardTable& t = Table();
  for (uint32_t board = 0; board < MAXHOSTADAPTERS; ++board) {
    if (t.handles[board] == plat::dev::kInvalidHandle) continue;
    if (t.driverMode[board] == 2) ResetAdapterViaMiniport(board);
    plat::dev::close(t.handles[board]);
    t.handles[board] = plat::dev::kInvalidHandle;
    t.driverMode[board] = 0;
  }
  return 0;
}

uint32_t MiniportBoardCount() { return Table().count; }

const MiniportBoardEntry& MiniportBoard(uint32_t board) {
  return board < MAXHOSTADAPTERS ? Table().entries[board] : FreeEntry();
}

plat::dev::Handle MiniportHandle(uint32_t board) {
  return board < MAXHOSTADAPTERS ? Table().handles[board] : plat::dev::kInvalidHandle;
}

int32_t FirstScsiPort() { return Table().firstScsiPort; }

uint32_t ZdlBoardOf(uint32_t board) { return board < MAXHOSTADAPTERS ? Table().zdlBoard[board] : board; }

void MapBoardsToZdl() {
  BoardTable& t = Table();
  t.zdlBoard.fill(kNoZdlBoard);
  std::array<ZDL_BrdInfo, MAXHOSTADAPTERS> zdlBoards{};
  const uint32_t zdlCount =
      std::min<uint32_t>(ZdlEntries().InitDiagEnv(reinterpret_cast<uint32_t*>(zdlBoards.data()), MAXHOSTADAPTERS),
                         MAXHOSTADAPTERS);
  for (uint32_t board = 0; board < t.count; ++board) {
    const MiniportBoardEntry& e = t.entries[board];
    for (uint32_t z = 0; z < zdlCount; ++z) {
      // The port WWN is the key; a port whose driver gave no WWN is found by
      // its SCSI port instead.
      const bool same = IsZeroWwn(e.portWwn) ? zdlBoards[z].scsiPort == static_cast<uint32_t>(e.scsiPort)
                                             : std::memcmp(zdlBoards[z].wwpn, e.portWwn, 8) == 0;
      if (same) {
        t.zdlBoard[board] = z;
        break;
      }
    }
    if (t.zdlBoard[board] != board && TraceOn()) {
      if (t.zdlBoard[board] == kNoZdlBoard)
        TraceLine("[MapBoardsToZdl] board %u (SCSI port %d) has no driver library board\n", board, e.scsiPort);
      else
        TraceLine("[MapBoardsToZdl] board %u is driver library board %u\n", board, t.zdlBoard[board]);
    }
  }
}

int SetDriverMode(uint32_t board, uint32_t mode) {
  int32_t type = 0;
  const int status = GetDriverType(board, &type);
  if (status != 0) return status;
  if (type == kDriverPortSli2) return 0;
  BoardTable& t = Table();
  if (board >= MAXHOSTADAPTERS) return 0;
  switch (mode) {
    case 0:
      return static_cast<int>(t.driverMode[board]);
    case 1:
      t.driverMode[board] = 1;
      return 0;
    case 2:
      if (t.handles[board] != plat::dev::kInvalidHandle) {
        MiniportFrame frame(kFixedRequestSize, kMpEnterDriverMode2);
        frame.Send(t.handles[board]);  // the driver's answer does not change the mode
      }
      t.driverMode[board] = 2;
      return 0;
    default:
      return 0;
  }
}

int ResetAdapterViaMiniport(uint32_t board) {
  int32_t type = 0;
  const int status = GetDriverType(board, &type);
  if (status != 0) return status;
  if (type == kDriverPortSli2) {
    if (board >= MAXHOSTADAPTERS) return -1;
    uint8_t zero[8] = {};
    uint32_t returned = 0;
    return plat::dev::ioControl(MiniportHandle(board), kPortDriverReset, zero, sizeof zero, nullptr, 0, &returned)
               ? 0
               : -1;
  }
  MiniportFrame frame(kFixedRequestSize, kMpResetAdapter);
  return frame.Send(MiniportHandle(board)) ? 0 : -1;
}

int GetDriverServiceName(uint32_t board, char* name) {
  int32_t type = 0;
  const int status = GetDriverType(board, &type);
  if (status != 0) return status;
  for (const DriverService& d : kDriverServices) {
    if (d.type != type) continue;
    if (name != nullptr) plat::copyText(name, 9, d.service);
    return 0;
  }
  return 1;
}

}  // namespace kvtaccess
