// The four WWN operations of a local port, on the manager's records.
#include <cstring>

#include "core/LocalAdapterTable.h"
#include "wwn/WwnManager.h"

namespace wwn {
namespace {

constexpr uint32_t kOk = 0;
constexpr uint32_t kError = 1;
constexpr uint32_t kInvalidWwn = 5;
constexpr uint32_t kTargetMode = 9;
constexpr uint32_t kNotSupported = 89;
constexpr uint32_t kNotValid = 90;
constexpr uint32_t kDuplicate = 91;
constexpr uint32_t kNotAvailable = 92;
constexpr uint32_t kInProgress = 97;
constexpr uint32_t kNullBuffer = 186;
constexpr uint32_t kNotOurPort = 190;
constexpr uint32_t kNotSupportedByHardware = 251;

// WWN states.
constexpr int32_t kWwnStateVolatileActive = 1;
constexpr int32_t kWwnStateNvWhileVolatile = 2;
constexpr int32_t kWwnStateCurrentVolatile = 3;
constexpr int32_t kWwnStateCurrentNonVolatile = 4;
constexpr int32_t kWwnStateConfiguredVolatileReboot = 5;
constexpr int32_t kWwnStateConfiguredNvReboot = 6;
constexpr int32_t kWwnStateConfiguredVolatileReset = 7;
constexpr int32_t kWwnStateConfiguredNvReset = 8;
constexpr int32_t kWwnStateNone = 9;
constexpr int32_t kWwnStateDuplicate = 10;
constexpr int32_t kWwnStateNvNotVolatile = 12;
constexpr int32_t kWwnStateFactoryNotVolatile = 13;
constexpr int32_t kWwnStateFabricAssigned = 14;

Name ToName(const uint8_t* bytes) {
  Name n{};
  std::memcpy(n.data(), bytes, 8);
  return n;
}
void Out(uint8_t* to, const Name& name) { std::memcpy(to, name.data(), 8); }

const char* PortTypeText(int32_t type) {
  switch (type) {
    case 2: return "Other";
    case 3: return "Not Present";
    case 5: return "N_Port (Fabric)";
    case 6: return "NL_Port (Public Loop)";
    case 7: return "FL_Port";
    case 8: return "FPort (Fabric Port)";
    case 9: return "E_Port (Fabric Expansion port)";
    case 10: return "G_Port (Generic Fabric Port)";
    case 20: return "L_Port (Private Loop)";
    case 21: return "Point to Point";
    case 0xFFF0: return "Virtual WWPN";
    case 0xFFF1: return "Virtual WWNN";
    case 0xFFF2: return "Target WWPN on virtual port";
    case 0xFFF3: return "Target WWNN on virtual port";
    default: return "Unknown";
  }
}
std::string Quoted(int32_t type) { return std::string("\"") + PortTypeText(type) + "\""; }

}  // namespace

bool CKvtWWNMgmt::FaPwwnInForce(const uint8_t* wwn) {
  uint8_t value = 0;
  return hw_.firmwareParameter(wwn, "FA-PWWN", &value) == 0 && value == 1;
}

uint32_t CKvtWWNMgmt::WWNMgmtCapability(const uint8_t* wwn, uint32_t* capability) {
  std::lock_guard<core::CKvtThreadLock> hold(lock_);
  CKvtWWN* r = GetWWNObject(wwn);
  if (r == nullptr) return kNotOurPort;
  if (capability == nullptr) return kNullBuffer;
  if (!r->available) return kNotAvailable;
  uint32_t word = kCapNonVolatile;
  if (r->rebootActivates) word |= kCapRebootActivates;
  if (r->resetActivates) word |= kCapResetActivates;
  if (r->volatileSupported) word |= kCapVolatile;
  *capability = word;
  return kOk;
}

uint32_t CKvtWWNMgmt::WWNMgmtRead(const uint8_t* wwn, uint32_t kind, uint8_t* wwpn, uint8_t* wwnn, int32_t* wwnStatus) {
  std::lock_guard<core::CKvtThreadLock> hold(lock_);
  CKvtWWN* r = GetWWNObject(wwn);
  if (r == nullptr) return kNotOurPort;
  if (wwpn == nullptr || wwnn == nullptr || wwnStatus == nullptr) return kNullBuffer;
  *wwnStatus = 0;
  if (!r->available) return kNotAvailable;
  // Reads the named kind from the adapter unless the last full read stands.
  const auto fresh = [&](uint32_t what) { return r->allRead ? kOk : r->ReadWWNs(hw_, what); };
  switch (kind) {
    case kReadVolatile: {
      if (!r->volatileSupported) return kNotSupported;
      if (const uint32_t s = fresh(kReadVolatile); s != kOk) return s;
      if (!r->volatileRunning) {
        *wwnStatus = kWwnStateNone;
        return kOk;
      }
      *wwnStatus = kWwnStateVolatileActive;
      Out(wwpn, r->volatileWwpn), Out(wwnn, r->volatileWwnn);
      if (FaPwwnInForce(wwn)) *wwnStatus = kWwnStateNone;
      return kOk;
    }
    case kReadNonVolatile:
      if (const uint32_t s = fresh(kReadNonVolatile); s != kOk) return s;
      Out(wwpn, r->nvWwpn), Out(wwnn, r->nvWwnn);
      *wwnStatus = r->volatileRunning ? kWwnStateNvWhileVolatile : kWwnStateVolatileActive;
      return kOk;
    case kReadFactory:
      if (const uint32_t s = fresh(kReadFactory); s != kOk) return s;
      Out(wwpn, r->factoryWwpn), Out(wwnn, r->factoryWwnn);
      return kOk;
    case kReadCurrent:
      if (const uint32_t s = fresh(kAllNames); s != kOk) return s;
      Out(wwpn, r->currentWwpn), Out(wwnn, r->currentWwnn);
      if (r->volatileRunning)
        *wwnStatus = FaPwwnInForce(wwn) ? kWwnStateFabricAssigned : kWwnStateCurrentVolatile;
      else
        *wwnStatus = kWwnStateCurrentNonVolatile;
      return kOk;
    case kReadConfigured: {
      if (const uint32_t s = fresh(kAllNames); s != kOk) return s;
      r->ReadWWNs(hw_, kReadVolatile);
      const Name port = r->currentWwpn;
      Resync(1, true, port);
      if (r->configType == kConfigNone) {
        *wwnStatus = kWwnStateNone;
        return kOk;
      }
      Out(wwpn, r->configuredWwpn), Out(wwnn, r->configuredWwnn);
      const bool isVolatile = r->configType == kConfigVolatile;
      if (r->rebootActivates)
        *wwnStatus = FaPwwnInForce(wwn) ? kWwnStateNone
                                        : (isVolatile ? kWwnStateConfiguredVolatileReboot : kWwnStateConfiguredNvReboot);
      else if (r->resetActivates)
        *wwnStatus = isVolatile ? kWwnStateConfiguredVolatileReset : kWwnStateConfiguredNvReset;
      return kOk;
    }
    default:
      return kOk;
  }
}

uint32_t CKvtWWNMgmt::WWNMgmtChange(const uint8_t* wwn, const uint8_t* newWwpnBytes, const uint8_t* newWwnnBytes,
                            uint32_t flags, int32_t* wwnStatus) {
  std::lock_guard<core::CKvtThreadLock> hold(lock_);
  CKvtWWN* r = GetWWNObject(wwn);
  if (r == nullptr) return kNotOurPort;
  if (wwnStatus == nullptr || newWwpnBytes == nullptr || newWwnnBytes == nullptr) return kNullBuffer;
  *wwnStatus = 0;
  if (r->changePending) {
    Line("[WWNMgmtChange] Callback (change) in progress. Returning RM_STATUS_ERROR_WWN_MGMT_IN_PROGRESS");
    return kInProgress;
  }
  if (r->changeDone) {
    // The outcome of the change asked before; this call's names are not
    // looked at.
    r->changeDone = 0;
    *wwnStatus = r->changeWwnStatus;
    Line("[WWNMgmtChange] Callback (change) DONE. rmStatus=" + std::to_string(r->changeStatus) +
         " .wwnStatus=" + std::to_string(r->changeWwnStatus));
    return r->changeStatus;
  }
  if (pendingChanges_ > 0) {
    Line("[WWNMgmtChange] WWNMgmt is performing changes on other port(s). Returning  "
         "RM_STATUS_ERROR_WWN_MGMT_IN_PROGRESS.");
    return kInProgress;
  }
  if (!r->available) {
    Line("[WWNMgmtChange] Returning RM_STATUS_ERROR_WWN_MGMT_NOT_AVAIL");
    return kNotAvailable;
  }
  const Name newWwpn = ToName(newWwpnBytes), newWwnn = ToName(newWwnnBytes);
  const bool isVolatile = (flags & 0xFFFF) == 0;
  if (isVolatile && r->configType == kConfigVolatile) {
    Line("[WWNMgmtChange] No volatile change allowed when volatile is pending. Returning "
         "RM_STATUS_ERROR_WWN_NOT_SUPPORTED");
    return kNotSupported;
  }
  bool restore = false;
  if (newWwpn == r->factoryWwpn && newWwnn == r->factoryWwnn) {
    if (isVolatile) {
      *wwnStatus = kWwnStateFactoryNotVolatile;
      Line("[WWNMgmtChange] Restore Defaults with Volatile flag. Returning RM_STATUS_ERROR_WWN_NOT_SUPPORTED");
      return kNotSupported;
    }
    restore = true;
  } else if (newWwpn == r->nvWwpn && newWwnn == r->nvWwnn) {
    if (isVolatile) {
      *wwnStatus = kWwnStateNvNotVolatile;
      Line("[WWNMgmtChange] Restore NV with Volatile flag. Returning RM_STATUS_ERROR_WWN_NOT_SUPPORTED");
      return kNotSupported;
    }
    restore = !(newWwpn == r->currentWwpn && newWwnn == r->currentWwnn);
  }
  if (restore && !m_bInitialzied) {
    Line("[WWNMgmtChange(Restore)] m_bInitialzied == KVT_FALSE. RM_STATUS_ERROR_WWN_MGMT_IN_PROGRESS");
    return kInProgress;
  }
  if (!restore) {
    if (isVolatile && !r->volatileSupported) {
      Line("[WWNMgmtChange] Returning RM_STATUS_ERROR_WWN_NOT_SUPPORTED");
      return kNotSupported;
    }
    if ((flags & kSkipChecks) == 0) {
      if (!discoveryDone_) {
        if (m_bDoingDiscovery) {
          Line("[WWNMgmtChange] Discovery in progress. Returning RM_STATUS_ERROR_WWN_MGMT_IN_PROGRESS");
        } else if (!m_bInitialzied) {
          Line("[WWNMgmtChange] m_bInitialzied == KVT_FALSE. RM_STATUS_ERROR_WWN_MGMT_IN_PROGRESS");
        } else {
          m_bDoingDiscovery = true;
          {
            std::lock_guard<std::mutex> idle(idleMutex_);
            ++changeRequests_;
          }
          changeThread_.Signal();
          Line("[WWNMgmtChange] Discovery not started. Starting Discovery. Returning "
               "RM_STATUS_ERROR_WWN_MGMT_IN_PROGRESS");
        }
        return kInProgress;
      }
      // One discovery serves one request.
      discoveryDone_ = false;
      Line("[WWNMgmtChange] Items discovered: " + std::to_string(discovered_.size()));
      for (const CKvtWWNDisco& d : discovered_)
        Line("[WWNMgmtChange] Item: " + NameText(d.wwn) + " .PortType: " + Quoted(d.portType) +
             " .Board: " + std::to_string(d.board));
      for (const CKvtWWNDisco& d : discovered_) {
        if (d.wwn != newWwpn || d.board == r->board) continue;
        *wwnStatus = kWwnStateDuplicate;
        Line("[WWNMgmtChange] Duplicate found !!! RM_STATUS_ERROR_WWN_DUPLICATE. PortType: " + Quoted(d.portType));
        Line("[WWNMgmtChange] PortWWN: " + NameText(newWwpn));
        Line("[WWNMgmtChange] NodeWWN: " + NameText(newWwnn));
        Line("[WWNMgmtChange] Local board: " + std::to_string(r->board) + " TempPtr->Board: " + std::to_string(d.board));
        return kDuplicate;
      }
      if (const uint32_t s = ValidateWWN(*r, newWwpn, newWwnn, wwnStatus); s != kOk) return s;
    }
  }
  r->changePending = 1;
  r->newWwpn = newWwpn;
  r->newWwnn = newWwnn;
  r->changeType = static_cast<int32_t>(flags & 0xFFFF);
  ++pendingChanges_;
  {
    std::lock_guard<std::mutex> idle(idleMutex_);
    ++changeRequests_;
  }
  changeThread_.Signal();
  return kInProgress;
}

uint32_t CKvtWWNMgmt::ValidateWWN(CKvtWWN& r, const Name& wwpn, const Name& wwnn, int32_t* wwnStatus) {
  if (wwnStatus == nullptr) return kError;
  const std::string board = std::to_string(r.board);
  if (core::ValidateWwnFormat(wwpn.data()) != 0 || core::ValidateWwnFormat(wwnn.data()) != 0) {
    Line("[ValidateWWN] ValidateWwn() FALSE on Board " + board);
    Line("[ValidateWWN] newPortName:  " + NameText(wwpn) + ". newNodeName: " + NameText(wwnn));
    return kInvalidWwn;
  }
  if (wwpn == wwnn) {
    Line("[ValidateWWN] RM_WWN_STATUS_DUPLICATE_CURRENT on Board (newPortName == newNodeName)" + board);
    return kNotValid;
  }
  return CheckDuplicateWWN(r, wwpn, wwnStatus);
}

uint32_t CKvtWWNMgmt::CheckDuplicateWWN(const CKvtWWN& r, const Name& wwpn, int32_t* wwnStatus) {
  for (const CKvtWWN& other : records_) {
    if (other.board == r.board || other.board < 0) continue;
    if (other.currentWwpn == wwpn || other.nvWwpn == wwpn || other.volatileWwpn == wwpn || other.factoryWwpn == wwpn) {
      *wwnStatus = kWwnStateDuplicate;
      Line("[ValidateWWN] RM_STATUS_ERROR_WWN_DUPLICATE on Board " + std::to_string(r.board) + " with Board " +
           std::to_string(other.board));
      return kDuplicate;
    }
  }
  return kOk;
}

uint32_t CKvtWWNMgmt::WWNMgmtRestore(const uint8_t* wwn, int32_t kind, int32_t* wwnStatus) {
  std::lock_guard<core::CKvtThreadLock> hold(lock_);
  CKvtWWN* r = GetWWNObject(wwn);
  if (r == nullptr) return kNotOurPort;
  if (wwnStatus == nullptr) return kNullBuffer;
  *wwnStatus = 0;
  if (log_) Banner("Restore WWN. Time: " + core::GetCtimeString());
  if (!r->available) {
    Line("[WWNMgmtRestore] Returning RM_STATUS_ERROR_WWN_MGMT_NOT_AVAIL");
    return kNotAvailable;
  }
  Name port{}, node{};
  switch (static_cast<uint32_t>(kind) & 0xFFFF) {
    case 0:
      if (!r->allRead)
        if (const uint32_t s = r->ReadWWNs(hw_, kReadFactory); s != kOk) return s;
      port = r->factoryWwpn, node = r->factoryWwnn;
      break;
    case 1:
      if (!r->allRead)
        if (const uint32_t s = r->ReadWWNs(hw_, kReadNonVolatile); s != kOk) return s;
      port = r->nvWwpn, node = r->nvWwnn;
      break;
    default:
      return kOk;
  }
  const uint32_t flags = 1 | (kind < 0 ? kSkipChecks : 0);
  return WWNMgmtChange(wwn, port.data(), node.data(), flags, wwnStatus);
}

// ---- the process's operations -----------------------------------------------------

CKvtWWNMgmt& ProcessManager() {
  static CKvtWWNMgmt manager;
  return manager;
}

namespace {
// The manager is made when the library is loaded: its log is opened (and
// emptied) then, not at the first WWN operation.
[[maybe_unused]] const bool kManagerBuiltAtLoad = (ProcessManager(), true);
}  // namespace

uint32_t FeatureGate(const WwnHardware& hw, const uint8_t* wwn) {
  uint32_t value = 0;
  if (hw.feature(wwn, kFeatureComstar, &value) == 0 && value == 1) return kTargetMode;
  value = 1;
  if (hw.feature(wwn, kFeatureChangeWwn, &value) == 0 && value == 0) return kNotSupportedByHardware;
  return kOk;
}

namespace {
const WwnHardware& GateHardware() {
  static const WwnHardware hw = DefaultHardware();
  return hw;
}
}  // namespace

uint32_t _IntGetWWNCapability(const uint8_t* wwn, uint32_t* capability) {
  if (const uint32_t s = FeatureGate(GateHardware(), wwn); s != kOk) return s;
  return ProcessManager().WWNMgmtCapability(wwn, capability);
}
uint32_t _IntReadWWN(const uint8_t* wwn, uint32_t kind, uint8_t* wwpn, uint8_t* wwnn, int32_t* wwnStatus) {
  if (const uint32_t s = FeatureGate(GateHardware(), wwn); s != kOk) return s;
  return ProcessManager().WWNMgmtRead(wwn, kind, wwpn, wwnn, wwnStatus);
}
uint32_t _IntChangeWWN(const uint8_t* wwn, const uint8_t* newWwpn, const uint8_t* newWwnn, uint32_t flags,
                       int32_t* wwnStatus) {
  if (const uint32_t s = FeatureGate(GateHardware(), wwn); s != kOk) return s;
  return ProcessManager().WWNMgmtChange(wwn, newWwpn, newWwnn, flags, wwnStatus);
}
uint32_t _IntRestoreWWN(const uint8_t* wwn, int32_t kind, int32_t* wwnStatus) {
  if (const uint32_t s = FeatureGate(GateHardware(), wwn); s != kOk) return s;
  return ProcessManager().WWNMgmtRestore(wwn, kind, wwnStatus);
}

}  // namespace wwn
