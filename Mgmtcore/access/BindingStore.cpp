#include "access/BindingStore.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "access/AccessStatus.h"
#include "access/DriverBindings.h"
#include "access/MiniportBoards.h"
#include "access/MiniportRequests.h"
#include "access/PortDriverDevices.h"
#include "access/UpperServices.h"
#include "boards/Registry.h"
#include "plat/registry.h"
#include "plat/text.h"
#include "plat/types.h"

namespace kvtaccess {

namespace reg = plat::reg;

namespace {

constexpr reg::Hive kHklm = reg::Hive::LocalMachine;
constexpr uint32_t kMaxBus = 8;
constexpr uint32_t kMaxTarget = 128;
constexpr uint32_t kMaxDid = 0xFFFFFF;
constexpr uint32_t kBadBus = 17;
constexpr uint32_t kBadTarget = 18;
constexpr uint32_t kIdAlreadyBound = 20;
constexpr uint32_t kNoSuchBinding = 26;
constexpr size_t kBindingNameRoom = 128;
constexpr size_t kStoredNameRoom = 80;
constexpr size_t kSlotNameRoom = 256;
constexpr uint32_t kDriverVersionOffset = 1160;
constexpr uint32_t kDriverVersionRoom = 256;

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly 2 n hexadecimal digits into n bytes (first pair first).
bool ParseHexBytes(std::string_view text, uint8_t* out, size_t n) {
  if (text.size() != 2 * n) return false;
  for (size_t i = 0; i < n; ++i) {
    const int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

std::string HexOf(const uint8_t* wwn) {
  char text[17];
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02x", wwn[i]);
  return std::string(text, 16);
}

// A binding key name read back: its type and name, or nothing for a name of
// another form.
struct StoredName {
  uint32_t type = 0;
  uint32_t did = 0;
  uint8_t wwn[8] = {};
};
bool HasBindingPrefix(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view prefix = name.substr(0, 4);
  return plat::iequals(prefix, "WWPN") || plat::iequals(prefix, "WWNN") || plat::iequals(prefix, "D_ID");
}

std::optional<StoredName> ParseBindingKeyName(std::string_view name) {
  if (name.size() < 4) return std::nullopt;
  const std::string_view prefix = name.substr(0, 4), rest = name.substr(4);
  StoredName out;
  if (plat::iequals(prefix, "WWPN") || plat::iequals(prefix, "WWNN")) {
    out.type = plat::iequals(prefix, "WWPN") ? kBindByWwpn : kBindByWwnn;
    if (!ParseHexBytes(rest, out.wwn, 8)) return std::nullopt;
    return out;
  }
  if (plat::iequals(prefix, "D_ID")) {
    uint8_t id[3];
    if (!ParseHexBytes(rest, id, 3)) return std::nullopt;
    out.type = kBindByDid;
    out.did = static_cast<uint32_t>(id[0]) << 16 | id[1] << 8 | id[2];
    return out;
  }
  return std::nullopt;
}

std::optional<uint32_t> ReadDword(const reg::Key& key, std::string_view name) {
  uint32_t type = 0, value = 0, size = sizeof value;
  if (reg::queryValue(key, name, &type, &value, &size) != 0 || type != reg::kDword || size != sizeof value)
    return std::nullopt;
  return value;
}

uint32_t WriteDword(const reg::Key& key, std::string_view name, uint32_t value) {
  return reg::setValue(key, name, reg::kDword, &value, sizeof value) == 0 ? kRmOk : kRmError;
}

// SCSI ids taken, per binding type.
class TakenIds {
 public:
  static int TypeIndex(uint32_t type) { return type == kBindByDid ? 0 : type == kBindByWwpn ? 1 : type == kBindByWwnn ? 2 : -1; }
  bool Taken(uint32_t type, uint32_t bus, uint32_t target) const {
    const int t = TypeIndex(type);
    return t >= 0 && bus < kMaxBus && target < kMaxTarget && taken_[t][bus][target];
  }
  void Take(uint32_t type, uint32_t bus, uint32_t target) {
    const int t = TypeIndex(type);
    if (t >= 0 && bus < kMaxBus && target < kMaxTarget) taken_[t][bus][target] = true;
  }

 private:
  bool taken_[3][kMaxBus][kMaxTarget] = {};
};

struct ListView {
  explicit ListView(void* list) : count(NodeListCount(list)), entries(NodeListEntries(list)) {}
  uint32_t& count;
  RM_NodeInfoEntry* entries;
};

void FillReadEntry(RM_NodeInfoEntry& e, const StoredName& name, uint32_t bus, uint32_t target) {
  std::memset(&e, 0, sizeof e);
  e.Type = name.type;
  if (name.type == kBindByDid) e.FcpId.nFcpId = name.did;
  if (name.type == kBindByWwpn) std::memcpy(e.FcpId.PortWWN.wwn, name.wwn, 8);
  if (name.type == kBindByWwnn) std::memcpy(e.FcpId.NodeWWN.wwn, name.wwn, 8);
  e.ScsiId.nSCSIBusNumber = bus;
  e.ScsiId.nSCSITargetNumber = target;
}

// ---- the filter map ----

// The "ScsiMap" key of the adapter's existing slot.
enum class SlotMap { Opened, None, Failed };
SlotMap OpenSlotScsiMap(uint32_t board, const uint8_t* wwn, reg::Key& map) {
  int32_t slot = -1;
  bool isNew = false;
  if (!ChooseFilterMapSlot(board, wwn, false, &slot, &isNew)) return SlotMap::Failed;
  if (slot < 0) return SlotMap::None;
  const plat::Status st = reg::openKey(kHklm, FilterMapScsiMapKey(slot), reg::kAllAccess, map);
  if (st == 0) return SlotMap::Opened;
  return st == plat::err::kFileNotFound ? SlotMap::None : SlotMap::Failed;
}

uint32_t ReadFilterBindings(uint32_t board, const uint8_t* wwn, void* list) {
  ListView out(list);
  const uint32_t capacity = out.count;
  out.count = 0;
  reg::Key map;
  if (const SlotMap opened = OpenSlotScsiMap(board, wwn, map); opened != SlotMap::Opened)
    return opened == SlotMap::None ? kRmOk : kRmError;
  uint32_t count = 0;
  uint32_t status = kRmOk;
  for (uint32_t index = 0;; ++index) {
    std::string name;
    const plat::Status st = reg::enumKey(map, index, name);
    if (st == plat::err::kNoMoreItems) break;
    if (st != 0) {
      status = kRmError;
      break;
    }
    if (name.size() > kBindingNameRoom) continue;
    const auto parsed = ParseBindingKeyName(name);
    if (!parsed) continue;
    reg::Key binding;
    if (reg::openKey(map, name, reg::kAllAccess, binding) != 0) continue;
    const auto scsiId = ReadDword(binding, "ScsiID");
    if (!scsiId) continue;
    if (count < capacity)
      FillReadEntry(out.entries[count], *parsed, *scsiId >> 16, *scsiId & 0xFFFF);
    else
      status = kRmMoreData;
    ++count;
  }
  out.count = count;
  return status;
}

// The binding keys already in a slot's "ScsiMap": how many, and the SCSI
// ids they take.
uint32_t CountStoredFilterBindings(const reg::Key& map, TakenIds& taken) {
  uint32_t count = 0;
  std::string name;
  for (uint32_t index = 0; reg::enumKey(map, index, name) == 0; ++index) {
    if (name.size() > kStoredNameRoom) continue;
    const auto parsed = ParseBindingKeyName(name);
    if (!parsed) continue;
    ++count;
    reg::Key binding;
    if (reg::openKey(map, name, reg::kAllAccess, binding) != 0) continue;
    if (const auto id = ReadDword(binding, "ScsiID")) taken.Take(parsed->type, *id >> 16, *id & 0xFFFF);
  }
  return count;
}

uint32_t WriteFilterBindings(uint32_t board, const uint8_t* wwn, void* list) {
  ListView in(list);
  int32_t slot = -1;
  bool isNew = false;
  if (!ChooseFilterMapSlot(board, wwn, true, &slot, &isNew) || slot < 0) return kRmError;
  TakenIds requested;
  std::vector<bool> valid(in.count, false);
  bool any = false;
  for (uint32_t i = 0; i < in.count; ++i) {
    RM_NodeInfoEntry& e = in.entries[i];
    const uint32_t bus = e.ScsiId.nSCSIBusNumber, target = e.ScsiId.nSCSITargetNumber;
    e.NodeState = kRmOk;
    if (bus >= kMaxBus)
      e.NodeState = kBadBus;
    else if (target >= kMaxTarget)
      e.NodeState = kBadTarget;
    else if (TakenIds::TypeIndex(e.Type) < 0 || (e.Type == kBindByDid && e.FcpId.nFcpId > kMaxDid))
      e.NodeState = kRmInvalidArgument;  // a wider D_ID has no key name the drivers read
    else if (requested.Taken(e.Type, bus, target))
      e.NodeState = kIdAlreadyBound;
    if (e.NodeState != kRmOk) continue;
    requested.Take(e.Type, bus, target);
    valid[i] = any = true;
  }
  if (!any) return kRmOk;

  TakenIds stored;
  uint32_t already = 0;
  reg::Key map;
  if (reg::openKey(kHklm, FilterMapScsiMapKey(slot), reg::kAllAccess, map) == 0)
    already = CountStoredFilterBindings(map, stored);

  uint32_t created = 0;
  for (uint32_t i = 0; i < in.count; ++i) {
    if (!valid[i]) continue;
    RM_NodeInfoEntry& e = in.entries[i];
    const uint32_t bus = e.ScsiId.nSCSIBusNumber, target = e.ScsiId.nSCSITargetNumber;
    if (stored.Taken(e.Type, bus, target)) {
      e.NodeState = kIdAlreadyBound;
      continue;
    }
    reg::Key binding;
    bool isNewKey = false;
    if (reg::createKey(kHklm, FilterMapBindingKey(slot, FormatBindingKeyName(e)), reg::kAllAccess, binding,
                       &isNewKey) != 0) {
      e.NodeState = kRmError;
      continue;
    }
    if (isNewKey) ++created;
    uint32_t size = 0;
    if (!isNewKey && reg::queryValue(binding, "ScsiID", nullptr, nullptr, &size) == 0) {
      e.NodeState = kRmError;  // the target is bound already
      continue;
    }
    e.NodeState = WriteDword(binding, "ScsiID", bus << 16 | target);
  }
  uint32_t status = kRmOk;
  if (created > 0) {
    reg::Key scsiMap;
    if (reg::createKey(kHklm, FilterMapScsiMapKey(slot), reg::kAllAccess, scsiMap) != 0 ||
        WriteDword(scsiMap, "NumOfPorts", already + created) != kRmOk)
      status = kRmError;
  }
  if (isNew && WriteFilterMapSlotWwpn(slot, wwn) != kRmOk) status = kRmError;
  return status;
}

uint32_t RemoveFilterBindings(uint32_t board, const uint8_t* wwn, void* list) {
  ListView in(list);
  int32_t slot = -1;
  bool isNew = false;
  if (!ChooseFilterMapSlot(board, wwn, false, &slot, &isNew)) return kRmError;
  if (slot < 0) {
    for (uint32_t i = 0; i < in.count; ++i) in.entries[i].NodeState = kNoSuchBinding;
    return kRmOk;
  }
  reg::Key map;
  const bool mapOpen = reg::openKey(kHklm, FilterMapScsiMapKey(slot), reg::kAllAccess, map) == 0;
  uint32_t deleted = 0;
  for (uint32_t i = 0; i < in.count; ++i) {
    RM_NodeInfoEntry& e = in.entries[i];
    const std::string name = FormatBindingKeyName(e);
    reg::Key binding;
    const plat::Status st = name.empty() ? plat::err::kFileNotFound
                                         : reg::openKey(kHklm, FilterMapBindingKey(slot, name),
                                                        reg::kAllAccess, binding);
    if (st != 0) {
      e.NodeState = st == plat::err::kFileNotFound ? kNoSuchBinding : uint32_t{kRmError};
      continue;
    }
    const auto id = ReadDword(binding, "ScsiID");
    if (!id || (*id >> 16) != e.ScsiId.nSCSIBusNumber || (*id & 0xFFFF) != e.ScsiId.nSCSITargetNumber) {
      e.NodeState = kNoSuchBinding;
      continue;
    }
    if (reg::deleteValue(binding, "ScsiID") != 0) {
      e.NodeState = kRmError;
      continue;
    }
    e.NodeState = kRmOk;
    uint32_t subkeys = 0, values = 0;
    if (mapOpen && reg::queryInfo(binding, &subkeys, &values) == 0 && values == 0 && subkeys == 0 &&
        reg::deleteKey(map, name) == 0)
      ++deleted;
  }
  if (deleted > 0 && mapOpen) {
    if (const auto ports = ReadDword(map, "NumOfPorts"); ports && *ports >= deleted)
      WriteDword(map, "NumOfPorts", *ports - deleted);
  }
  return kRmOk;
}

uint32_t RemoveAllFilterBindings(uint32_t board, const uint8_t* wwn) {
  reg::Key map;
  if (const SlotMap opened = OpenSlotScsiMap(board, wwn, map); opened != SlotMap::Opened)
    return opened == SlotMap::None ? kRmOk : kRmError;
  uint32_t counted = 0, deleted = 0;
  uint32_t index = 0;
  for (;;) {
    std::string name;
    const plat::Status st = reg::enumKey(map, index, name);
    if (st == plat::err::kNoMoreItems) break;
    if (st != 0) return kRmError;
    if (!HasBindingPrefix(name)) {
      ++index;
      continue;
    }
    ++counted;
    reg::Key binding;
    bool removed = false;
    if (reg::openKey(map, name, reg::kAllAccess, binding) == 0) {
      reg::deleteValue(binding, "ScsiID");
      uint32_t subkeys = 0, values = 0;
      if (reg::queryInfo(binding, &subkeys, &values) == 0 && values == 0 && subkeys == 0 &&
          reg::deleteKey(map, name) == 0)
        removed = true;
    }
    if (removed) {
      ++deleted;  // the keys behind it moved up: read the same index again
    } else {
      ++index;
    }
  }
  if (deleted > 0 && counted >= deleted) WriteDword(map, "NumOfPorts", counted - deleted);
  return kRmOk;
}

// ---- the port driver's store ----

std::string PortScsiMapKey(const std::string& boardKey) { return boardKey + "\\ScsiMap"; }

bool IsStoredPortValue(const std::string& name, uint32_t type) {
  uint8_t wwn[8];
  return type == reg::kDword && ParseHexBytes(name, wwn, 8);
}

uint32_t ReadPortBindings(const std::string& boardKey, void* list) {
  ListView out(list);
  const uint32_t capacity = out.count;
  out.count = 0;
  reg::Key map;
  if (const plat::Status st = reg::openKey(kHklm, PortScsiMapKey(boardKey), reg::kAllAccess, map))
    return st == plat::err::kFileNotFound ? kRmOk : kRmError;
  uint32_t count = 0, status = kRmOk;
  for (uint32_t index = 0;; ++index) {
    std::string name;
    uint32_t type = 0;
    const plat::Status st = reg::enumValue(map, index, name, &type);
    if (st == plat::err::kNoMoreItems) break;
    if (st != 0) {
      status = kRmError;
      break;
    }
    if (name.size() > kBindingNameRoom || !IsStoredPortValue(name, type)) continue;
    const auto target = ReadDword(map, name);
    if (!target) continue;
    if (count < capacity) {
      StoredName parsed;
      parsed.type = kBindByWwpn;
      ParseHexBytes(name, parsed.wwn, 8);
      FillReadEntry(out.entries[count], parsed, 0, *target);
    } else {
      status = kRmMoreData;
    }
    ++count;
  }
  out.count = count;
  return status;
}

uint32_t WritePortBindings(const std::string& boardKey, void* list) {
  ListView in(list);
  bool requested[kMaxTarget] = {};
  std::vector<bool> valid(in.count, false);
  bool any = false;
  for (uint32_t i = 0; i < in.count; ++i) {
    RM_NodeInfoEntry& e = in.entries[i];
    const uint32_t target = e.ScsiId.nSCSITargetNumber;
    e.NodeState = kRmOk;
    if (e.Type != kBindByWwpn)
      e.NodeState = kRmInvalidArgument;
    else if (e.ScsiId.nSCSIBusNumber != 0)
      e.NodeState = kBadBus;
    else if (target >= kMaxTarget)
      e.NodeState = kBadTarget;
    else if (requested[target])
      e.NodeState = kIdAlreadyBound;
    if (e.NodeState != kRmOk) continue;
    requested[target] = true;
    valid[i] = any = true;
  }
  if (!any) return kRmOk;
  reg::Key map;
  if (reg::createKey(kHklm, PortScsiMapKey(boardKey), reg::kAllAccess, map) != 0) return kRmError;
  bool taken[kMaxTarget] = {};
  std::string name;
  uint32_t type = 0;
  for (uint32_t index = 0; reg::enumValue(map, index, name, &type) == 0; ++index) {
    if (!IsStoredPortValue(name, type)) continue;
    if (const auto target = ReadDword(map, name); target && *target < kMaxTarget) taken[*target] = true;
  }
  for (uint32_t i = 0; i < in.count; ++i) {
    if (!valid[i]) continue;
    RM_NodeInfoEntry& e = in.entries[i];
    const std::string value = HexOf(e.FcpId.PortWWN.wwn);
    uint32_t size = 0;
    if (taken[e.ScsiId.nSCSITargetNumber])
      e.NodeState = kIdAlreadyBound;
    else if (reg::queryValue(map, value, nullptr, nullptr, &size) == 0)
      e.NodeState = kRmError;  // the target is bound already
    else
      e.NodeState = WriteDword(map, value, e.ScsiId.nSCSITargetNumber);
  }
  return kRmOk;
}

uint32_t RemovePortBindings(const std::string& boardKey, void* list) {
  ListView in(list);
  reg::Key map;
  if (const plat::Status st = reg::openKey(kHklm, PortScsiMapKey(boardKey), reg::kAllAccess, map)) {
    if (st != plat::err::kFileNotFound) return kRmError;
    for (uint32_t i = 0; i < in.count; ++i) in.entries[i].NodeState = kNoSuchBinding;
    return kRmOk;
  }
  for (uint32_t i = 0; i < in.count; ++i) {
    RM_NodeInfoEntry& e = in.entries[i];
    const std::string value = HexOf(e.FcpId.PortWWN.wwn);
    // Only a WWPN entry names a binding of this store.
    const auto target = e.Type == kBindByWwpn ? ReadDword(map, value) : std::nullopt;
    if (!target || e.ScsiId.nSCSIBusNumber != 0 || *target != e.ScsiId.nSCSITargetNumber) {
      e.NodeState = kNoSuchBinding;
      continue;
    }
    e.NodeState = reg::deleteValue(map, value) == 0 ? kRmOk : kRmError;
  }
  return kRmOk;
}

uint32_t RemoveAllPortBindings(const std::string& boardKey) {
  reg::Key map;
  if (const plat::Status st = reg::openKey(kHklm, PortScsiMapKey(boardKey), reg::kAllAccess, map))
    return st == plat::err::kFileNotFound ? kRmOk : kRmError;
  uint32_t index = 0;
  for (;;) {
    std::string name;
    uint32_t type = 0;
    const plat::Status st = reg::enumValue(map, index, name, &type);
    if (st == plat::err::kNoMoreItems) return kRmOk;
    if (st != 0) return kRmError;
    if (name.size() <= kBindingNameRoom && IsStoredPortValue(name, type) && reg::deleteValue(map, name) == 0)
      continue;  // the values behind it moved up
    ++index;
  }
}

// Deletes subkey 0 until none is left: 0, or 4 when one cannot be read or
// deleted.
uint32_t DeleteSubkeys(const reg::Key& key) {
  for (;;) {
    std::string name;
    const plat::Status st = reg::enumKey(key, 0, name);
    if (st == plat::err::kNoMoreItems) return 0;
    if (st != 0 || reg::deleteKey(key, name) != 0) return 4;
  }
}

// The port WWN of board n's HBA API adapter: 1 with it; 0 when the local
// adapter table has no board n; -1 when the adapter cannot be opened or
// read now. A board of the scan without an HBA API adapter (the HBA API
// did not load, or did not list it) is still there.
int AdapterWwpnOfSlot(int32_t n, uint8_t* wwpn) {
  const boards::BoardRef board = boards::At(n);
  if (!board || !board->Scanned()) return 0;
  const int32_t index = GetHbaapiBoardNumber(n);
  if (index < 0) return -1;
  uint32_t handle = 0;
  if (OpenLocalAdapter(static_cast<uint32_t>(index), &handle) != 0 || handle == 0) return -1;
  HBA_PortAttributes attributes{};
  const uint32_t status = HbaGetAdapterPortAttributes(handle, 0, &attributes);
  CloseLocalAdapter(handle);
  if (status != 0) return -1;
  std::memcpy(wwpn, attributes.PortWWN.wwn, 8);
  return 1;
}

}  // namespace

// ---- slots ----

std::string FilterMapSlotKey(int32_t slot) {
  return plat::format("System\\CurrentControlSet\\Services\\gnxftr\\%02d", slot);
}
std::string FilterMapScsiMapKey(int32_t slot) {
  return plat::format("System\\CurrentControlSet\\Services\\gnxftr\\%02d\\ScsiMap", slot);
}
std::string FilterMapBindingKey(int32_t slot, const std::string& name) {
  return plat::format("System\\CurrentControlSet\\Services\\gnxftr\\%02d\\ScsiMap\\%s", slot, name.c_str());
}

std::string PortDriverBusSlotKey(uint32_t bus, uint32_t slot) {
  return plat::format("System\\CurrentControlSet\\Services\\kvtsli2\\Bus%dSlot%d", static_cast<int>(bus),
                      static_cast<int>(slot));
}
std::string PortDriverBoardKey(uint32_t board) {
  const MiniportBoardEntry e = MiniportBoard(board);
  return PortDriverBusSlotKey(e.pciBus, e.pciSlot);
}

uint32_t LocateBindingStore(const uint8_t* wwn, BindingStoreOf& out) {
  out = BindingStoreOf{};
  if (const int32_t n = boards::NumberOfWwn(wwn); n >= 0) {
    out.board = static_cast<uint32_t>(n);
    if (const int32_t st = GetDriverType(out.board, &out.type)) return static_cast<uint32_t>(st);
    out.portDriverKey = PortDriverBoardKey(out.board);
    return kRmOk;
  }
  PortDriverDevice device;
  if (FindPortDriverDevice(wwn, device) != PortDriverLookup::Found) return kRmInvalidHandle;
  uint32_t bus = 0, slot = 0;
  if (!device.AskBusSlot(&bus, &slot)) return kRmIoctlGet;
  out.type = kDriverPortSli2;
  out.portDriverKey = PortDriverBusSlotKey(bus, slot);
  return kRmOk;
}

uint32_t WriteFilterMapSlotWwpn(int32_t slot, const uint8_t* wwn) {
  reg::Key key;
  if (reg::openKey(kHklm, FilterMapSlotKey(slot), reg::kAllAccess, key) != 0) return kRmError;
  const std::string text = HexOf(wwn);
  // 16 bytes without the NUL: the drivers compare exactly that.
  return reg::setValue(key, "WWPN", reg::kSz, text.data(), 16) == 0 ? kRmOk : kRmError;
}

uint32_t FindFilterMapSlot(uint32_t board, const uint8_t* wwn, int32_t* slot, uint32_t* found, int32_t* highest) {
  *slot = -1;
  *found = 0;
  *highest = -1;
  reg::Key map;
  if (const plat::Status st = reg::openKey(kHklm, kFilterMapKey, reg::kAllAccess, map))
    return st == plat::err::kFileNotFound ? 0 : 255;
  const std::string wanted = HexOf(wwn);
  for (uint32_t index = 0;; ++index) {
    std::string name;
    const plat::Status st = reg::enumKey(map, index, name);
    if (st == plat::err::kNoMoreItems) return 0;
    if (st != 0) return 255;
    if (!IsDigits(name) || name.size() > 9) continue;
    const int32_t n = std::stoi(name);
    if (n > *highest) *highest = n;
    if (n == static_cast<int32_t>(board)) *found |= kSlotOfBoardExists;
    reg::Key slotKey;
    if (reg::openKey(map, name, reg::kAllAccess, slotKey) != 0) continue;
    char text[64] = {};
    uint32_t type = 0, size = sizeof text - 1;
    if (reg::queryValue(slotKey, "WWPN", &type, text, &size) != 0 || type != reg::kSz) continue;
    const std::string_view value(text, strnlen(text, std::min<uint32_t>(size, sizeof text - 1)));
    if ((*found & kSlotFoundByWwpn) == 0 && plat::iequals(value, wanted)) {
      *slot = n;
      *found |= kSlotFoundByWwpn;
    }
  }
}

int IsWwpnKeyedFilterMap(uint32_t board) {
  if (board >= MAXHOSTADAPTERS) return 0;
  std::vector<uint8_t> record(kHbaApiDataSize, 0);
  // Without the version text the driver counts as one of the current
  // generation, as a version without "-" does.
  if (GetMiniportHbaApiData(MiniportHandle(board), record.data()) != 0) return 1;
  const char* version = reinterpret_cast<const char*>(record.data() + kDriverVersionOffset);
  const std::string_view text(version, strnlen(version, kDriverVersionRoom));
  if (text.find('-') == std::string_view::npos) return 1;
  if (text.size() < 6) return 0;
  const int major = text[2] - '0';
  const int minor = (text[4] - '0') * 10 + (text[5] - '0');
  int32_t type = -1;
  const bool miniport = GetDriverType(board, &type) == 0 && IsMiniportDriverType(type);
  const int fromMajor = miniport ? 1 : 5, fromMinor = miniport ? 3 : 20;
  return major > fromMajor || (major == fromMajor && minor >= fromMinor) ? 1 : 0;
}

bool ChooseFilterMapSlot(uint32_t board, const uint8_t* wwn, bool creating, int32_t* slot, bool* isNew) {
  *slot = -1;
  *isNew = false;
  int32_t byWwpn = -1, highest = -1;
  uint32_t found = 0;
  if (FindFilterMapSlot(board, wwn, &byWwpn, &found, &highest) != 0) return false;
  if (IsWwpnKeyedFilterMap(board)) {
    if (found & kSlotFoundByWwpn) {
      *slot = byWwpn;
    } else if (creating) {
      *slot = highest + 1;
      *isNew = true;
    }
  } else if ((found & kSlotOfBoardExists) || creating) {
    *slot = static_cast<int32_t>(board);
  }
  return true;
}

std::string FormatBindingKeyName(const RM_NodeInfoEntry& binding) {
  switch (binding.Type) {
    case kBindByWwpn: {
      const uint8_t* w = binding.FcpId.PortWWN.wwn;
      return plat::format("WWPN%02x%02x%02x%02x%02x%02x%02x%02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    }
    case kBindByWwnn: {
      const uint8_t* w = binding.FcpId.NodeWWN.wwn;
      return plat::format("WWNN%02x%02x%02x%02x%02x%02x%02x%02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    }
    case kBindByDid: return plat::format("D_ID%06x", binding.FcpId.nFcpId);
    default: return {};
  }
}

// ---- the four operations ----

namespace {

// Runs the store of the WWN's driver type: the filter map for the miniport
// family, the port driver's store for the others.
template <class FilterMap, class PortStore>
uint32_t OnStoreOf(const uint8_t* wwn, FilterMap filterMap, PortStore portStore) {
  BindingStoreOf store;
  if (const uint32_t st = LocateBindingStore(wwn, store)) return st;
  return IsMiniportDriverType(store.type) ? filterMap(store.board) : portStore(store.portDriverKey);
}

}  // namespace

uint32_t GetStoredPersistentBindings(uint32_t /*handle*/, const uint8_t* wwn, void* list) {
  if (list == nullptr) return kRmNullBuffer;
  return OnStoreOf(
      wwn, [&](uint32_t board) { return ReadFilterBindings(board, wwn, list); },
      [&](const std::string& key) { return ReadPortBindings(key, list); });
}

uint32_t SetStoredPersistentBinding(uint32_t /*handle*/, const uint8_t* wwn, void* list) {
  if (list == nullptr) return kRmNullBuffer;
  return OnStoreOf(
      wwn, [&](uint32_t board) { return WriteFilterBindings(board, wwn, list); },
      [&](const std::string& key) { return WritePortBindings(key, list); });
}

uint32_t RemoveStoredPersistentBinding(uint32_t /*handle*/, const uint8_t* wwn, void* list) {
  if (list == nullptr) return kRmNullBuffer;
  return OnStoreOf(
      wwn, [&](uint32_t board) { return RemoveFilterBindings(board, wwn, list); },
      [&](const std::string& key) { return RemovePortBindings(key, list); });
}

uint32_t RemoveAllStoredPersistentBindings(uint32_t /*handle*/, const uint8_t* wwn) {
  return OnStoreOf(
      wwn, [&](uint32_t board) { return RemoveAllFilterBindings(board, wwn); },
      [&](const std::string& key) { return RemoveAllPortBindings(key); });
}

// ---- the agent's conversion ----

uint32_t ConvertFilterMapToWwpn() {
  reg::Key map;
  if (const plat::Status st = reg::openKey(kHklm, kFilterMapKey, reg::kAllAccess, map))
    return st == plat::err::kFileNotFound ? 0 : kConvertOpenFailed;
  uint32_t flags = 0;
  uint32_t index = 0;
  for (;;) {
    std::string name;
    const plat::Status st = reg::enumKey(map, index, name);
    if (st == plat::err::kNoMoreItems) break;
    if (st != 0 || name.size() > kSlotNameRoom) {
      flags |= kConvertEnumFailed;
      break;
    }
    if (!IsDigits(name) || name.size() > 9) {
      ++index;
      continue;
    }
    const int32_t n = std::stoi(name);
    reg::Key slot;
    uint32_t size = 0;
    if (reg::openKey(map, name, reg::kAllAccess, slot) != 0 || reg::queryValue(slot, "WWPN", nullptr, nullptr, &size) == 0) {
      ++index;
      continue;
    }
    uint8_t wwpn[8] = {};
    const int adapter = AdapterWwpnOfSlot(n, wwpn);
    if (adapter < 0) {
      // The adapter is there but cannot be read now: keep its bindings.
      ++index;
      continue;
    }
    if (adapter == 0) {
      reg::Key scsiMap;
      if (reg::openKey(slot, "ScsiMap", reg::kAllAccess, scsiMap) == 0 && DeleteSubkeys(scsiMap) == 0)
        reg::deleteKey(slot, "ScsiMap");
      DeleteSubkeys(slot);
      slot.close();
      if (reg::deleteKey(map, name) != 0) {
        flags |= kConvertDeleteFailed;
        ++index;
      } else {
        flags |= kConvertedDeletedSlot;  // the keys behind it moved up: same index
      }
      continue;
    }
    const std::string text = HexOf(wwpn);
    if (reg::setValue(slot, "WWPN", reg::kSz, text.data(), 16) != 0) flags |= kConvertWriteFailed;
    flags |= kConvertedWwpn;
    ++index;
  }
  return flags;
}

}  // namespace kvtaccess
