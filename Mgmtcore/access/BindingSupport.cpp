#include "access/BindingSupport.h"

#include <optional>
#include <string>

#include "access/AccessStatus.h"
#include "access/BindingStore.h"
#include "access/CoreServices.h"
#include "access/DriverBindings.h"
#include "access/DriverParams.h"
#include "access/MiniportBoards.h"
#include "boards/Registry.h"
#include "plat/clock.h"
#include "plat/registry.h"
#include "plat/service.h"
#include "plat/text.h"
#include "zdl/zdl.h"

namespace kvtaccess {

namespace reg = plat::reg;

namespace {

constexpr reg::Hive kHklm = reg::Hive::LocalMachine;
constexpr uint32_t kModeMask = 0xF;
constexpr uint32_t kFlagAutomapBit = 0x1;
constexpr uint32_t kStopPolls = 20;
constexpr uint32_t kStopPollMs = 500;

// The "Driver" value of the first SCSI port where discovery found a board
// must be readable.
bool ReadFirstPortDriverName() {
  return reg::getString(kHklm, plat::format("hardware\\devicemap\\Scsi\\Scsi Port %d", FirstScsiPort()), "Driver")
      .has_value();
}

uint32_t ReadFilterBindingSupport(uint32_t board, const uint8_t* wwn, uint32_t* support) {
  *support = 0;
  if (!ReadFirstPortDriverName()) return kRmError;
  uint8_t wwpn[8] = {};
  if (boards::WwnOfNumber(static_cast<int32_t>(board), wwpn) != 0) return kRmError;
  uint32_t hardAddress = 0, mapNodeName = 0;
  if (const uint32_t st = GetDriverParamByName(wwpn, "HardAddress", &hardAddress)) return st;
  if (hardAddress == 0)
    if (const uint32_t st = GetDriverParamByName(wwpn, "MapNodeName", &mapNodeName)) return st;
  if (hardAddress > 1 || mapNodeName > 1) {
    *support = kBindByWwpn;
    return kRmError;
  }
  *support = hardAddress == 1 ? kBindByDid : mapNodeName == 1 ? kBindByWwnn : kBindByWwpn;
  int32_t slot = -1;
  bool isNew = false;
  if (!ChooseFilterMapSlot(board, wwn, false, &slot, &isNew)) return kRmError;
  if (slot < 0) {
    *support |= kBindingAutomap;
    return kRmOk;
  }
  // Automap is off only when "Flag" says so.
  const std::optional<uint32_t> flag = reg::getDword(kHklm, FilterMapScsiMapKey(slot), "Flag");
  if (!flag || (*flag & kFlagAutomapBit) != 0) *support |= kBindingAutomap;
  return kRmOk;
}

uint32_t ReadMiniportBindingSupport(uint32_t board, uint32_t* support) {
  *support = 0;
  uint8_t wwpn[8] = {};
  if (boards::WwnOfNumber(static_cast<int32_t>(board), wwpn) != 0) return kRmError;
  uint32_t automap = 0;
  if (const uint32_t st = GetDriverParamByName(wwpn, "AutoMap", &automap)) return st;
  constexpr uint32_t kByValue[] = {0, kBindingAutomap | kBindByWwnn, kBindingAutomap | kBindByWwpn,
                                   kBindingAutomap | kBindByDid};
  if (automap >= 4) return kRmError;
  *support = kByValue[automap];
  return kRmOk;
}

uint32_t ReadPortBindingSupport(const std::string& boardKey, uint32_t* support) {
  std::optional<uint32_t> automap = reg::getDword(kHklm, boardKey, "Automap");
  if (!automap) automap = reg::getDword(kHklm, kPortDriverServiceKey, "Automap");
  *support = kBindByWwpn | (!automap || *automap == 1 ? kBindingAutomap : 0);
  return kRmOk;
}

uint32_t SetParameter(const uint8_t* wwpn, const char* text) {
  std::string setting = text;
  return SetMiniportDriverParam(wwpn, setting.data(), kSetPersistent);
}

// Bit 0 of the slot's "Flag" follows automap; a new slot of a WWPN-keyed
// driver gets the adapter's "WWPN".
uint32_t StoreAutomapFlag(uint32_t board, const uint8_t* wwn, uint32_t support) {
  int32_t slot = -1;
  bool isNew = false;
  if (!ChooseFilterMapSlot(board, wwn, true, &slot, &isNew) || slot < 0) return kRmError;
  reg::Key map;
  bool created = false;
  if (reg::createKey(kHklm, FilterMapScsiMapKey(slot), reg::kAllAccess, map, &created) != 0) return kRmError;
  uint32_t flag = 0;
  if (!created) {
    uint32_t type = 0, size = sizeof flag;
    if (reg::queryValue(map, "Flag", &type, &flag, &size) != 0) flag = 0;
  }
  flag = (support & kBindingAutomap) ? flag | kFlagAutomapBit : flag & ~kFlagAutomapBit;
  if (reg::setValue(map, "Flag", reg::kDword, &flag, sizeof flag) != 0) return kRmError;
  if (isNew && WriteFilterMapSlotWwpn(slot, wwn) != kRmOk) return kRmError;
  return kRmOk;
}

uint32_t StoreFilterBindingSupport(uint32_t board, const uint8_t* wwn, uint32_t support) {
  if (!ReadFirstPortDriverName()) return kRmError;
  uint8_t wwpn[8] = {};
  if (boards::WwnOfNumber(static_cast<int32_t>(board), wwpn) != 0) return kRmError;
  const char* texts[2] = {nullptr, nullptr};
  switch (support & ~kBindingAutomap) {
    case 0: break;
    case kBindByDid: texts[0] = "HardAddress=1", texts[1] = "MapNodeName=0"; break;
    case kBindByWwpn: texts[0] = "HardAddress=0", texts[1] = "MapNodeName=0"; break;
    case kBindByWwnn: texts[0] = "HardAddress=0", texts[1] = "MapNodeName=1"; break;
    default: return kRmInvalidArgument;
  }
  for (const char* text : texts)
    if (text != nullptr && SetParameter(wwpn, text) != kRmOk) return kRmError;
  return StoreAutomapFlag(board, wwn, support);
}

uint32_t StoreMiniportBindingSupport(uint32_t board, const uint8_t* wwn, uint32_t support) {
  uint8_t wwpn[8] = {};
  if (boards::WwnOfNumber(static_cast<int32_t>(board), wwpn) != 0) return kRmError;
  const char* text = nullptr;
  switch (support) {
    case 0: text = "Automap=0"; break;
    case kBindingAutomap | kBindByWwnn: text = "Automap=1"; break;
    case kBindingAutomap | kBindByWwpn: text = "Automap=2"; break;
    case kBindingAutomap | kBindByDid: text = "Automap=3"; break;
    default: return kRmInvalidArgument;
  }
  if (const uint32_t st = SetParameter(wwpn, text)) return st;
  return StoreAutomapFlag(board, wwn, support);
}

uint32_t StorePortBindingSupport(const std::string& boardKey, uint32_t support) {
  if (support != 0 && support != kBindingAutomap) return kRmInvalidArgument;
  reg::Key key;
  if (reg::createKey(kHklm, boardKey, reg::kAllAccess, key) != 0) return kRmError;
  const uint32_t value = support == kBindingAutomap ? 1 : 0;
  return reg::setValue(key, "Automap", reg::kDword, &value, sizeof value) == 0 ? kRmOk : kRmError;
}

}  // namespace

uint32_t GetBindingCapability(uint32_t /*handle*/, const uint8_t* wwn, uint32_t* capability) {
  if (capability == nullptr) return kRmNullBuffer;
  uint32_t enabled = 0;
  if (_IntGetHBAFeature(wwn, kFeatureTargetMap, &enabled) == 0 && enabled == 0) return kRmNotSupportedByHardware;
  BindingStoreOf store;
  if (const uint32_t st = LocateBindingStore(wwn, store)) return st;
  *capability = kBindingConfigured | kBindingAutomap | kBindByWwpn |
                (IsMiniportDriverType(store.type) ? kBindByWwnn | kBindByDid : 0);
  return kRmOk;
}

uint32_t ReadBindingSupport(uint32_t /*handle*/, const uint8_t* wwn, uint32_t* support) {
  if (support == nullptr) return kRmNullBuffer;
  BindingStoreOf store;
  if (const uint32_t st = LocateBindingStore(wwn, store)) return st;
  if (store.type == kDriverNdis) return ReadFilterBindingSupport(store.board, wwn, support);
  if (IsMiniportDriverType(store.type)) return ReadMiniportBindingSupport(store.board, support);
  return ReadPortBindingSupport(store.portDriverKey, support);
}

uint32_t StoreBindingSupport(uint32_t handle, const uint8_t* wwn, uint32_t support) {
  BindingStoreOf store;
  if (const uint32_t st = LocateBindingStore(wwn, store)) return st;
  const uint32_t board = store.board;
  const int32_t type = store.type;
  uint32_t old = 0;
  const uint32_t readStatus = ReadBindingSupport(handle, wwn, &old);
  const uint32_t oldMode = old & kModeMask;
  uint32_t stored = kRmOk;
  if (type == kDriverNdis)
    stored = StoreFilterBindingSupport(board, wwn, support);
  else if (IsMiniportDriverType(type))
    stored = StoreMiniportBindingSupport(board, wwn, support);
  else
    stored = StorePortBindingSupport(store.portDriverKey, support);
  // A value the driver type cannot hold is the caller's mistake, not a
  // failed store.
  if (stored == kRmInvalidArgument) return stored;
  if (stored != kRmOk || readStatus != kRmOk) return kStatusLunMaskMoveFailed;
  const uint32_t newMode = support & kModeMask;
  if (IsMiniportDriverType(type) && oldMode != 0 && newMode != 0 && oldMode != newMode &&
      ZDL_MoveRegLUNMask(ZdlBoardOf(board), oldMode, newMode) != 0)
    return kStatusLunMaskMoveFailed;
  return kRmOk;
}

// ---- the AutoPB service ----

uint32_t GetAutoPBState(uint32_t* state) {
  if (state == nullptr) return kRmNullBuffer;
  *state = kAutoPbUnavailable;
  namespace svc = plat::svc;
  if (svc::openManager(svc::kManagerConnect) != 0 ||
      svc::openService(kAutoPbServiceName, svc::kServiceQueryConfig | svc::kServiceQueryStatus) != 0)
    return kRmError;
  *state = 0;
  svc::Config config;
  if (svc::queryConfig(kAutoPbServiceName, config) == 0 && config.startType == svc::kAutoStart) *state |= 0x2;
  svc::StatusInfo status;
  if (svc::queryStatus(kAutoPbServiceName, status) == 0 && (status.state & 0x4) != 0) *state |= 0x1;
  return kRmOk;
}

uint32_t ConfigureAutoPB(uint32_t flags) {
  namespace svc = plat::svc;
  if (svc::openManager(svc::kManagerAllAccess) != 0 ||
      svc::openService(kAutoPbServiceName, svc::kServiceAllAccess) != 0)
    return kRmError;
  uint32_t result = kRmOk;
  svc::Config config;
  if (svc::queryConfig(kAutoPbServiceName, config) == 0) {
    const bool automatic = config.startType == svc::kAutoStart;
    const bool wantAutomatic = (flags & 0x2) != 0;
    if (automatic != wantAutomatic &&
        svc::changeStartType(kAutoPbServiceName, wantAutomatic ? svc::kAutoStart : svc::kDemandStart) != 0)
      result = kRmError;
  }
  svc::StatusInfo status;
  // Without the state it is not known whether to start or stop.
  if (svc::queryStatus(kAutoPbServiceName, status) != 0) return kRmError;
  const bool active = (status.state & 0x4) != 0;
  // Flags 0 stop the service; any other flags start a stopped one, and stop
  // a running one unless both bits are set.
  const uint32_t f = flags & 0x3;
  if (f != 0 && !active) {
    if (svc::start(kAutoPbServiceName) != 0) return kRmError;
    return result;
  }
  if (f == 0x3) return result;
  if (status.state == svc::kStopped) return result;
  if (svc::control(kAutoPbServiceName, svc::kControlStop) != 0) return kRmError;
  for (uint32_t poll = 0; poll < kStopPolls; ++poll) {
    plat::sleepMs(kStopPollMs);
    if (svc::queryStatus(kAutoPbServiceName, status) != 0) return kRmError;
    if (status.state == svc::kStopped) return result;
  }
  return kRmError;  // still not stopped
}

}  // namespace kvtaccess
