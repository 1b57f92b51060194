#include "access/MiniportBoards.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "access/AccessTrace.h"
#include "adapterid/FamilyTests.h"
#include "plat/registry.h"
#include "plat/text.h"
#include "access/ZdlCalls.h"
#include "zdl/zdl.h"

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

const MiniportBoardEntry& FreeEntry() {
  static const MiniportBoardEntry entry{};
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

// What the driver says of a board: its information record (version 4)
// and its type. Asked once per scan.
boards::DriverFacts AskDriver(uint32_t board, uint32_t zdlBoard) {
  boards::DriverFacts facts;
  facts.read = true;
  ZDL_DriverInfo info{};
  info.version = 4;
  const int status = ZdlEntries().GetDrvInfo(zdlBoard, &info);
  if (status != 0) {
    if (TraceOn())
      TraceLine("[IsIssueMboxV2ExtSupported]ZDL_GetDrvInfo (v4)returned: %d for board: %d", status, board);
  } else {
    facts.answered = true;
    facts.extendedMailbox = info.sliMode == 4 && (info.featureList & ZDL_FEATURE_EXTENDED_MBOX) != 0;
    facts.variant = info.drvBytes4[3];
  }
  // A board the driver interface library does not know has no type (its
  // query would answer its error value 1 as if it were a type).
  if (zdlBoard == kNoZdlBoard) return facts;
  const int raw = KvtZdlQueryDriverType(zdlBoard);
  facts.type = raw;
  if (raw < 0) return facts;
  facts.typeStatus = 0;
  if (raw == kDriverStorport && facts.answered) {
    switch (facts.variant) {
      case 2: facts.type = kDriverFc; break;
      case 3: facts.type = kDriverFcoe; break;
      case 4: facts.type = kDriverFcoe2; break;
      default: break;
    }
  }
  return facts;
}

// The driver library board of each scanned board, and what its driver says.
void JoinZdl(boards::Table& t) {
  std::array<ZDL_BrdInfo, MAXHOSTADAPTERS> zdlBoards{};
  const uint32_t zdlCount =
      std::min<uint32_t>(ZdlEntries().InitDiagEnv(reinterpret_cast<uint32_t*>(zdlBoards.data()), MAXHOSTADAPTERS),
                         MAXHOSTADAPTERS);
  for (boards::Board& b : t.boards) {
    b.zdlBoard = kNoZdlBoard;
    b.driver = boards::DriverFacts{};
    if (!b.Scanned()) continue;
    const MiniportBoardEntry& e = b.location;
    for (uint32_t z = 0; z < zdlCount; ++z) {
      // The port WWN is the key; a port whose driver gave no WWN is found by
      // its SCSI port instead.
      const bool same = IsZeroWwn(e.portWwn) ? zdlBoards[z].scsiPort == static_cast<uint32_t>(e.scsiPort)
                                             : std::memcmp(zdlBoards[z].wwpn, e.portWwn, 8) == 0;
      if (same) {
        b.zdlBoard = z;
        break;
      }
    }
    if (b.zdlBoard != b.number && TraceOn()) {
      if (b.zdlBoard == kNoZdlBoard)
        TraceLine("[MapBoardsToZdl] board %u (SCSI port %d) has no driver library board\n", b.number, e.scsiPort);
      else
        TraceLine("[MapBoardsToZdl] board %u is driver library board %u\n", b.number, b.zdlBoard);
    }
    b.driver = AskDriver(b.number, b.zdlBoard);
  }
}

// The management core's join of a board found again: kept when the board
// is at the same place with the same port WWN.
void KeepJoin(boards::Board& now, const boards::Board* before) {
  if (before == nullptr || !before->joined || before->location.scsiPort != now.location.scsiPort ||
      std::memcmp(before->location.portWwn, now.location.portWwn, 8) != 0)
    return;
  now.joined = true;
  now.wwpn = before->wwpn;
  now.hbaapiIndex = before->hbaapiIndex;
  now.family = before->family;
  now.boardClass = before->boardClass;
  std::memcpy(now.serialNumber, before->serialNumber, sizeof now.serialNumber);
  now.record = before->record;
}

// The adapter reset by driver type: the plain control of the port driver,
// the miniport control otherwise. 0 or -1.
int ResetThrough(plat::dev::Handle handle, int32_t type) {
  if (type == kDriverPortSli2) {
    uint8_t zero[8] = {};
    uint32_t returned = 0;
    return plat::dev::ioControl(handle, kPortDriverReset, zero, sizeof zero, nullptr, 0, &returned) ? 0 : -1;
  }
  MiniportFrame frame(kFixedRequestSize, kMpResetAdapter);
  return frame.Send(handle) ? 0 : -1;
}

boards::BoardRef ScannedBoard(uint32_t board) {
  boards::BoardRef b = boards::At(static_cast<int32_t>(board));
  return b && b->Scanned() ? b : boards::BoardRef();
}

}  // namespace

uint32_t OpenMiniportBoards() {
  CloseMiniportBoards();
  uint32_t count = 0;
  boards::Update([&](boards::Table& t) {
    const boards::Table before = t;
    const bool joined = t.joined, recordsBuilt = t.recordsBuilt;
    t = boards::Table{};
    t.joined = joined;
    t.recordsBuilt = recordsBuilt;

    plat::reg::Key deviceMap;
    const bool haveMap =
        plat::reg::openKey(plat::reg::Hive::LocalMachine, kDeviceMapKey, plat::reg::kRead, deviceMap) == 0;

    for (uint32_t port = 0; port < kMaxScsiPorts && t.boards.size() < MAXHOSTADAPTERS; ++port) {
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
      boards::Board& b = t.Slot(static_cast<uint32_t>(t.boards.size()));
      b.handle = h;
      FillEntry(b.location, record, static_cast<int32_t>(port));
      if (t.firstScsiPort == -1) t.firstScsiPort = static_cast<int32_t>(port);
    }
    JoinZdl(t);
    for (boards::Board& b : t.boards) KeepJoin(b, before.At(b.number));
    count = static_cast<uint32_t>(t.boards.size());
  });
  return count;
}

int CloseMiniportBoards() {
  // Closed in the published table first, so that no lookup hands out a
  // handle that is about to close.
  std::vector<std::pair<uint32_t, plat::dev::Handle>> open;
  boards::Update([&](boards::Table& t) {
    for (boards::Board& b : t.boards) {
      if (b.handle == plat::dev::kInvalidHandle) continue;
      open.emplace_back(b.number, b.handle);
      b.handle = plat::dev::kInvalidHandle;
    }
  });
  const boards::TableRef closed = boards::Current();
  for (const auto& [board, handle] : open) {
    const boards::Board* b = closed->At(board);
    // A board left in maintenance mode is reset through its own handle.
    int32_t type = 0;
    if (b != nullptr && b->state->driverMode.exchange(0) == 2 && GetDriverType(board, &type) == 0)
      ResetThrough(handle, type);
    plat::dev::close(handle);
  }
  return 0;
}

uint32_t MiniportBoardCount() {
  const boards::TableRef t = boards::Current();
  uint32_t count = 0;
  for (const boards::Board& b : t->boards) count += b.Scanned() ? 1 : 0;
  return count;
}

MiniportBoardEntry MiniportBoard(uint32_t board) {
  const boards::BoardRef b = ScannedBoard(board);
  return b ? b->location : FreeEntry();
}

plat::dev::Handle MiniportHandle(uint32_t board) {
  // A download asks for one board's handle once per mailbox, tens of
  // thousands of times: the thread keeps its last answer until another
  // table is published (closing a handle publishes first).
  struct Last {
    uint64_t version = 0;  // 0: nothing kept
    uint32_t board = 0;
    plat::dev::Handle handle = nullptr;  // constant, so the record needs no guard to reach
  };
  thread_local Last last;
  const uint64_t version = boards::Version();
  if (version != 0 && last.version == version && last.board == board) return last.handle;
  const boards::BoardRef b = ScannedBoard(board);
  const plat::dev::Handle handle = b ? b->handle : plat::dev::kInvalidHandle;
  last = Last{version, board, handle};
  return handle;
}

int32_t FirstScsiPort() { return boards::Current()->firstScsiPort; }

uint32_t ZdlBoardOf(uint32_t board) {
  if (board >= MAXHOSTADAPTERS) return board;
  const boards::BoardRef b = ScannedBoard(board);
  return b ? b->zdlBoard : kNoZdlBoard;
}

void MapBoardsToZdl() { boards::Update(JoinZdl); }

boards::DriverFacts DriverFactsOf(uint32_t board) {
  if (const boards::BoardRef b = ScannedBoard(board)) return b->driver;
  return AskDriver(board, ZdlBoardOf(board));
}

int GetDriverType(uint32_t board, int32_t* type) {
  const boards::DriverFacts facts = DriverFactsOf(board);
  if (facts.typeStatus != 0) {
    if (type != nullptr && facts.type < 0) *type = facts.type;
    return facts.typeStatus;
  }
  if (type != nullptr) *type = facts.type;
  return 0;
}

int SetDriverMode(uint32_t board, uint32_t mode) {
  int32_t type = 0;
  const int status = GetDriverType(board, &type);
  if (status != 0) return status;
  if (type == kDriverPortSli2) return 0;
  const boards::BoardRef b = ScannedBoard(board);
  if (!b) return 0;
  switch (mode) {
    case 0:
      return static_cast<int>(b->state->driverMode.load());
    case 1:
      b->state->driverMode.store(1);
      return 0;
    case 2:
      if (b->handle != plat::dev::kInvalidHandle) {
        MiniportFrame frame(kFixedRequestSize, kMpEnterDriverMode2);
        frame.Send(b->handle);  // the driver's answer does not change the mode
      }
      b->state->driverMode.store(2);
      return 0;
    default:
      return 0;
  }
}

int ResetAdapterViaMiniport(uint32_t board) {
  int32_t type = 0;
  const int status = GetDriverType(board, &type);
  if (status != 0) return status;
  if (type == kDriverPortSli2 && board >= MAXHOSTADAPTERS) return -1;
  return ResetThrough(MiniportHandle(board), type);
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
