#include "wwn/WwnManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/RmSettings.h"
#include "plat/paths.h"
#include "plat/text.h"

namespace wwn {
namespace {

constexpr uint32_t kNoBoard = 1;
constexpr uint32_t kSemaphoreBusy = 64;
constexpr uint32_t kNullBuffer = 186;

// The set-up's log texts, as the lazy set-up and the initialise thread
// write them.
struct SetUpTexts {
  const char* v4Failed;
  const char* v2Failed;
  const char* volatileSupported;
  const char* resetSupported;
  const char* banner;
};
constexpr SetUpTexts kInitTexts = {
    "[WWNMgmtInit]ZDL_GetDrvInfo (v4) failed. Lower the version to v2 and call again.",
    "[WWNMgmtInit]ZDL_GetDrvInfo (v2) failed.",
    "[WWNMgmtInit] drvInfo.featureList has bit VOLATILE_SUPPORTED turned ON.",
    "[WWNMgmtInit] drvInfo.featureList has bit RESET_SUPPORTED turned ON. Set back to REBOOT_REQUIRED",
    "New object (before resync.)"};
constexpr SetUpTexts kThreadTexts = {
    "[InitializeProc] ZDL_GetDrvInfo (v4) failed. Lower the version to v2 and call again.",
    "[InitializeProc] ZDL_GetDrvInfo (v2) failed.",
    "[InitializeProc] drvInfo.featureList has bit VOLATILE_SUPPORTED turned ON.",
    "[InitializeProc] drvInfo.featureList has bit RESET_SUPPORTED turned ON. Set back to REBOOT_REQUIRED",
    "[InitializeProc] New object (before resync)"};

bool Equal(const uint8_t* a, const Name& b) { return std::memcmp(a, b.data(), 8) == 0; }

}  // namespace

// Adapter read and write failures as management statuses.
uint32_t MapAdapterStatus(int status) {
  switch (status) {
    case 0: return 0;
    case 250: return 231;
    case 252: return 148;
    case 253:
    case 255: return 150;
    case 254: return 149;
    default: return 1;
  }
}

WwnPaths DefaultPaths() {
  WwnPaths p;
  char16_t folder[256] = {};
  if (core::GetAppInstallDirW(folder, 256) != 0) {
    p.dataFile = "wwnmgmt.dat";
    return p;
  }
  const std::string base = plat::toUtf8(std::u16string(folder));
  p.dataFile = plat::hostPath(base + "Korvat Repository\\wwnmgmt.dat");
  p.logFile = plat::hostPath(base + "wwnmgmt.log");
  p.logEnabled = core::SideLogEnabled(plat::hostPath(base + "Common\\RM.INI"));
  return p;
}

// ---- construction -----------------------------------------------------------------

CKvtWWNMgmt::CKvtWWNMgmt(WwnHardware hardware, WwnPaths paths) : hw_(std::move(hardware)), paths_(std::move(paths)) {
  if (!paths_.logEnabled || paths_.logFile.empty()) return;
  auto log = std::make_unique<core::TraceLogFile>(paths_.logFile);
  if (!log->IsOpen()) return;
  log->WriteHeader("World Wide Name Management");
  log_ = std::move(log);
}

CKvtWWNMgmt::~CKvtWWNMgmt() {
  stopping_ = true;
  initThread_.Stop();
  changeThread_.Stop();
}

bool CKvtWWNMgmt::IsStopping() const {
  return stopping_ || initThread_.IsStopping() || changeThread_.IsStopping();
}

void CKvtWWNMgmt::Line(std::string_view text) {
  if (log_) log_->WriteLine(text);
}
void CKvtWWNMgmt::Banner(std::string_view text) {
  if (log_) log_->WriteBanner(text);
}
void CKvtWWNMgmt::Dump(const CKvtWWN& r) {
  if (log_) log_->WriteLine(DumpText(r));
}

void CKvtWWNMgmt::MarkIdle() { idle_.notify_all(); }

void CKvtWWNMgmt::WaitIdle() {
  std::unique_lock<std::mutex> hold(idleMutex_);
  idle_.wait(hold, [&] { return initRequests_ == 0 && changeRequests_ == 0; });
}

// ---- lookups and the lazy set-up --------------------------------------------------

uint32_t CKvtWWNMgmt::ServeThread(core::CKvtThread& thread, void (CKvtWWNMgmt::*pass)(), int32_t& requests) {
  while (true) {
    thread.WaitForWork(core::kThreadWaitInfinite);
    if (IsStopping()) break;
    (this->*pass)();
    {
      std::lock_guard<std::mutex> idle(idleMutex_);
      requests = 0;
    }
    MarkIdle();
  }
  std::lock_guard<std::mutex> idle(idleMutex_);
  requests = 0;
  MarkIdle();
  return 0;
}

uint32_t CKvtWWNMgmt::InitializeProc() {
  return ServeThread(initThread_, &CKvtWWNMgmt::SetUpRemainingPorts, initRequests_);
}

uint32_t CKvtWWNMgmt::DiscoveryProc() { return ServeThread(changeThread_, &CKvtWWNMgmt::CarryOutChanges, changeRequests_); }

uint32_t CKvtWWNMgmt::WWNMgmtInit(const uint8_t* wwn) {
  std::lock_guard<core::CKvtThreadLock> hold(lock_);
  if (m_bInitialzied && EveryBoardNamed()) return 0;
  if (!started_) {
    const uint32_t count = hw_.boardCount();
    if (count == 0) return kNoBoard;
    try {
      records_.assign(count, CKvtWWN{});
    } catch (const std::bad_alloc&) {
      return kNullBuffer;
    }
    started_ = true;
    initThread_.Start([this] { return InitializeProc(); });
    changeThread_.Start([this] { return DiscoveryProc(); });
  }
  for (int32_t i = 0; i < static_cast<int32_t>(records_.size()) && !IsStopping(); ++i) {
    CKvtWWN& r = records_[i];
    // After the thread's pass only a board it could not name is looked for.
    if (m_bInitialzied && r.board >= 0) continue;
    Name boardWwpn{};
    if (!hw_.boardWwpn(i, boardWwpn) || !Equal(wwn, boardWwpn)) continue;
    if (r.allRead) return 0;
    SetUpPort(r, i, boardWwpn, false);
    ApplyVolatileRunning(r);
    {
      std::lock_guard<std::mutex> idle(idleMutex_);
      ++initRequests_;
    }
    initThread_.Signal();
    return 0;
  }
  return 0;
}

CKvtWWN* CKvtWWNMgmt::GetWWNObject(const uint8_t* wwn) {
  if (wwn == nullptr) return nullptr;
  if (!m_bInitialzied || !EveryBoardNamed()) WWNMgmtInit(wwn);
  for (CKvtWWN& r : records_)
    if (r.board >= 0 && Equal(wwn, r.currentWwpn)) return &r;
  return nullptr;
}

bool CKvtWWNMgmt::EveryBoardNamed() const {
  return std::all_of(records_.begin(), records_.end(), [](const CKvtWWN& r) { return r.board >= 0; });
}

CKvtWWN* CKvtWWNMgmt::GetWWNObjectByBoard(int32_t board) {
  for (CKvtWWN& r : records_)
    if (r.board == board) return &r;
  return nullptr;
}

bool CKvtWWNMgmt::Snapshot(const uint8_t* wwn, CKvtWWN& out) {
  std::lock_guard<core::CKvtThreadLock> hold(lock_);
  const CKvtWWN* r = GetWWNObject(wwn);
  if (r) out = *r;
  return r != nullptr;
}

void CKvtWWNMgmt::SetUpPort(CKvtWWN& r, int32_t board, const Name& wwpn, bool fromThread) {
  const SetUpTexts& texts = fromThread ? kThreadTexts : kInitTexts;
  r.board = board;
  r.currentWwpn = wwpn;
  if (IsStopping()) return;
  ZDL_DriverInfo info{};
  info.version = 4;
  int status = hw_.driverInfo(board, info);
  if (status != 0) {
    Line(texts.v4Failed);
    info = ZDL_DriverInfo{};
    info.version = 2;
    status = hw_.driverInfo(board, info);
  }
  const bool driverRead = status == 0;
  if (!driverRead) {
    Line(texts.v2Failed);
    r.available = 1;
  } else {
    std::memcpy(r.currentWwnn.data(), info.bytes100, 8);
    if (info.version >= 4) {
      r.available = 1;
      if (info.featureList & kDriverVolatileSupported) {
        Line(texts.volatileSupported);
        r.volatileSupported = 1;
        r.sliMode = static_cast<int32_t>(info.sliMode);
        if (r.sliMode < 4 && hw_.boardClass(board) < 3) r.volatileSupported = 0;
      }
      if (info.featureList & kDriverResetSupported)
        Line(texts.resetSupported);
    }
  }
  // A configured change is always announced as active after a reboot.
  r.resetActivates = 0;
  r.rebootActivates = 1;
  if (r.available && !IsStopping()) {
    r.ReadWWNs(hw_, kAllNames);
    Name port{}, node{};
    if (!driverRead && hw_.readNames(board, kReadVolatile, port.data(), node.data()) == 0) r.currentWwnn = node;
  }
  Banner(texts.banner);
  Dump(r);
  Resync(1, true, r.currentWwpn);
}

void CKvtWWNMgmt::ApplyVolatileRunning(CKvtWWN& r) {
  if (r.volatileSupported && r.nvRead && r.volatileRead && (r.currentWwpn != r.nvWwpn || r.currentWwnn != r.nvWwnn))
    r.volatileRunning = 1;
}

uint32_t CKvtWWN::ReadWWNs(const WwnHardware& hw, uint32_t kind) {
  CKvtWWN& r = *this;
  int last = 0;
  int errors = 0;
  const auto failed = [&] {
    r.allRead = 0;
    ++errors;
  };
  const auto factory = [&] {
    Name port{}, node{};
    last = hw.readNames(r.board, kReadFactory, port.data(), node.data());
    if (last == 0) {
      r.factoryWwpn = port, r.factoryWwnn = node, r.factoryRead = 1;
    } else {
      r.factoryRead = 0;
      failed();
    }
  };
  const auto nonVolatile = [&] {
    Name port{}, node{};
    last = hw.readNames(r.board, kReadNonVolatile, port.data(), node.data());
    if (last == 0) {
      r.nvWwpn = port, r.nvWwnn = node, r.nvRead = 1;
    } else if (r.factoryRead) {
      // No stored names: the adapter runs with its factory names.
      r.nvWwpn = r.factoryWwpn, r.nvWwnn = r.factoryWwnn, r.nvRead = 1;
      last = 0;
    } else {
      r.nvRead = 0;
      failed();
    }
  };
  const auto volatileNames = [&] {
    Name port{}, node{};
    last = hw.readNames(r.board, kReadVolatile, port.data(), node.data());
    if (last != 0) {
      r.volatileRead = 0;
      failed();
      return;
    }
    if (!r.volatileSupported) {
      const uint32_t family = hw.family(r.board);
      const bool capable = hw.boardClass(r.board) > 2 || family == 0xE10A || family == 0xE10C || family == 0xFC50 ||
                           family == 0xE100 || family == 0xE131;
      if (!capable) return;
      r.volatileSupported = 1;
    }
    r.volatileWwpn = port, r.volatileWwnn = node, r.volatileRead = 1;
  };
  switch (kind) {
    case kReadVolatile: volatileNames(); break;
    case kReadNonVolatile: nonVolatile(); break;
    case kReadFactory: factory(); break;
    case kAllNames:
      factory();
      nonVolatile();
      volatileNames();
      if (errors == 0) r.allRead = 1;
      break;
    default: break;
  }
  return MapAdapterStatus(last);
}

// ---- the data file merge ----------------------------------------------------------

void CKvtWWNMgmt::Resync(int mode, bool singlePort, const Name& wwn) {
  std::lock_guard<core::CKvtThreadLock> hold(lock_);
  const LogLine log = [this](std::string_view text) { Line(text); };
  if (mode == 2) {
    WriteExecute(paths_.dataFile, records_, log);
    if (log_) {
      Banner("Write objects to file. (after a name change or restore). Time: " + core::GetCtimeString());
      for (const CKvtWWN& r : records_) Dump(r);
    }
    return;
  }
  std::vector<CKvtWWN> stored(records_.size());
  ReadExecute(paths_.dataFile, stored, log);
  for (size_t i = 0; i < records_.size() && !IsStopping(); ++i) {
    CKvtWWN& live = records_[i];
    const CKvtWWN& file = stored[i];
    if (singlePort && live.currentWwpn != wwn) continue;
    if (!file.SamePort(live)) continue;
    if (live.volatileSupported && live.volatileWwpn == live.nvWwpn && live.volatileWwnn == live.nvWwnn &&
        live.configType == kConfigNone && file.configType == kConfigVolatile) {
      live.ClearConfigured();
      Line("[Resync] Non-Volalatile = Running WWNs (cold reboot detected. Configured Volatile WWN lost!). Board " +
           std::to_string(live.board));
    } else if (live.currentWwpn == file.configuredWwpn && live.currentWwnn == file.configuredWwnn) {
      live.ClearConfigured();
      Line("[Resync] Configured = Running WWNs (activation detected). Board " + std::to_string(live.board));
    } else {
      if (file.configType != kConfigNone) {
        live.configuredWwpn = file.configuredWwpn;
        live.configuredWwnn = file.configuredWwnn;
        live.configType = file.configType;
      }
      if (!(live.configuredWwpn == file.nvWwpn && live.configuredWwnn == file.nvWwnn)) {
        live.nvWwpn = file.nvWwpn;
        live.nvWwnn = file.nvWwnn;
      }
    }
  }
}

// ---- the threads ------------------------------------------------------------------

void CKvtWWNMgmt::SetUpRemainingPorts() {
  std::lock_guard<core::CKvtThreadLock> hold(lock_);
  for (CKvtWWN& r : records_) {
    if (IsStopping()) return;
    if (r.allRead) continue;
    const int32_t board = static_cast<int32_t>(&r - records_.data());
    Name wwpn{};
    // A board that cannot be named now (the library stopped before this
    // pass ran) stays without a record: a lookup sets it up instead.
    if (!hw_.boardWwpn(board, wwpn)) continue;
    SetUpPort(r, board, wwpn, true);
    ApplyVolatileRunning(r);
  }
  if (log_) {
    Banner("[InitializeProc] All objects (after resync.)");
    for (const CKvtWWN& r : records_) Dump(r);
  }
  m_bInitialzied = true;
}

void CKvtWWNMgmt::CarryOutChanges() {
  std::lock_guard<core::CKvtThreadLock> hold(lock_);
  for (int32_t i = 0; i < static_cast<int32_t>(records_.size()) && !IsStopping() && pendingChanges_ > 0; ++i) {
    CKvtWWN* r = GetWWNObjectByBoard(i);
    if (r == nullptr || !r->changePending) continue;
    const std::string board = std::to_string(r->board);
    Line("[WWNMgmtChange(DiscoveryProc)] Ready to acquire semaphor. Board = " + board +
         ". ChangeType = " + std::to_string(r->changeType));
    uint32_t status = 0;
    int32_t wwnStatus = 0;
    const Name port = r->currentWwpn;
    if (!hw_.acquirePort(port)) {
      status = kSemaphoreBusy;
      Line("[WWNMgmtChange(DiscoveryProc)] Failed to acquired semaphor on Board " + board);
    } else {
      const bool isVolatile = r->changeType == 0;
      const int written = hw_.writeNames(r->board, r->newWwpn, r->newWwnn, static_cast<uint32_t>(r->changeType));
      if (written == 0) {
        r->configuredWwpn = r->newWwpn;
        r->configuredWwnn = r->newWwnn;
        r->configType = isVolatile ? kConfigVolatile : kConfigNonVolatile;
        r->rebootActivates = 1;
        wwnStatus = isVolatile ? 5 : 6;
        Resync(2, false, port);
        if (!isVolatile && r->volatileSupported && r->volatileRunning) {
          // The volatile names would otherwise hide the new ones; a failure
          // here leaves the change configured.
          const int zeroed = hw_.writeNames(r->board, Name{}, Name{}, 0);
          Line("[WWNMgmtChange(DiscoveryProc)] Write zeros to Volatile memory on Board " + board +
               ". ReturnStat: " + std::to_string(zeroed));
        }
      } else {
        Line("[WWNMgmtChange(DiscoveryProc)] Low-level error encountered on Board " + board +
             ". ReturnStat: " + std::to_string(written));
        status = MapAdapterStatus(written);
      }
      hw_.releasePort(port);
    }
    r->changeStatus = status;
    r->changeWwnStatus = wwnStatus;
    r->changePending = 0;
    r->changeDone = 1;
    pendingChanges_ = std::max(0, pendingChanges_ - 1);
  }
  if (m_bDoingDiscovery) {
    RunDiscovery();
    m_bDoingDiscovery = false;
    discoveryDone_ = true;
  }
}

void CKvtWWNMgmt::RunDiscovery() {
  Line("[WWNMgmtChange(DiscoveryProc)] m_bDoingDiscovery == KVT_TRUE ");
  discovered_.clear();
  const auto add = [&](const HBA_WWN& name, uint32_t type, int32_t portName, int32_t board) {
    CKvtWWNDisco d;
    std::memcpy(d.wwn.data(), name.wwn, 8);
    d.portType = static_cast<int32_t>(type);
    d.portName = portName;
    d.board = board;
    discovered_.push_back(d);
  };
  for (int32_t j = 0; j < static_cast<int32_t>(records_.size()) && !IsStopping(); ++j) {
    const HBA_HANDLE handle = hw_.openAdapter(j);
    if (handle == 0) continue;
    if (!hw_.acquireBoard(j)) {
      hw_.closeAdapter(handle);
      continue;
    }
    HBA_PORTATTRIBUTES port{};
    HBA_STATUS status = hw_.portAttributes(handle, &port);
    if (status == HBA_STATUS_ERROR_STALE_DATA) {
      Line("[WWNMgmtChange(DiscoveryProc)] HBA_GetAdapterPortAttributes STALE ");
      hw_.refresh(handle);
      status = hw_.portAttributes(handle, &port);
    }
    // A port whose attributes cannot be read adds nothing (its names would
    // read as zero).
    if (status == HBA_STATUS_OK) {
      if (port.NumberofDiscoveredPorts == 0) {
        Line("[WWNMgmtChange(DiscoveryProc)] NumberofDiscoveredPorts = 0 ");
        add(port.PortWWN, port.PortType, 1, j);
        add(port.NodeWWN, port.PortType, 0, j);
      } else {
        Line("[WWNMgmtChange(DiscoveryProc)] cPortAttributes.NumberofDiscoveredPorts = " +
             std::to_string(port.NumberofDiscoveredPorts));
      }
      for (uint32_t k = 0; k < port.NumberofDiscoveredPorts && !IsStopping(); ++k) {
        HBA_PORTATTRIBUTES seen{};
        HBA_STATUS s = hw_.discoveredPort(handle, k, &seen);
        if (s != HBA_STATUS_OK) {
          Line("[WWNMgmtChange(DiscoveryProc)] HBA_GetDiscoveredPortAttributes != HBA_STATUS_OK");
          if (s == HBA_STATUS_ERROR_STALE_DATA) {
            hw_.refresh(handle);
            s = hw_.discoveredPort(handle, k, &seen);
          }
        }
        if (s != HBA_STATUS_OK) continue;
        add(seen.PortWWN, seen.PortType, 1, j);
        add(seen.NodeWWN, seen.PortType, 0, j);
        static constexpr HBA_WWN kZero{};
        if (std::memcmp(seen.FabricName.wwn, kZero.wwn, 8) != 0) add(seen.FabricName, seen.PortType, 0, j);
      }
    }
    hw_.closeAdapter(handle);
    hw_.releaseBoard(j);
  }
}

}  // namespace wwn
