#include "access/PortDriverParams.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "access/AccessStatus.h"
#include "access/AccessTrace.h"
#include "access/MiniportRequests.h"
#include "access/PortDriverDevices.h"
#include "base/Trace.h"
#include "plat/text.h"
#include "plat/types.h"

namespace kvtaccess {

const char kPortDriverServiceKey[] = "System\\CurrentControlSet\\Services\\kvtsli2";

namespace {

static_assert(sizeof(Sli2ParamTable) == kSli2ParamTableSize, "port driver parameter table");

namespace reg = plat::reg;

// The parameters the running driver takes, each through a control of its
// own (exact names).
struct DynamicControl {
  const char* name;
  uint32_t code;
};
constexpr DynamicControl kDynamicControls[] = {{"DriverTraceMask", kPdSetTraceMask}, {"Network", kPdSetNetwork}};

uint32_t EntriesOf(const Sli2ParamTable& t) { return std::min<uint32_t>(t.count, kMaxDriverParams); }

std::string_view NameOf(const DriverParamEntry& e) { return std::string_view(e.name, strnlen(e.name, sizeof e.name)); }

// The table request on an open port-driver device: 0 or 164.
uint32_t ReadTable(Sli2ParamTable* table, plat::dev::Handle device) {
  if (GetSli2MiniportParamTable(table, device, 1) != 0) {
    core::DebugPrintf(", GetLastError: %d", static_cast<int>(plat::lastError()));
    return kRmIoctlGet;
  }
  return kRmOk;
}

// A persistent value: the REG_DWORD of that name; absent when it cannot be
// read or is of another type.
std::optional<uint32_t> ReadNumber(const reg::Key& key, std::string_view name) {
  uint32_t type = 0, value = 0, size = sizeof value;
  if (reg::queryValue(key, name, &type, &value, &size) != 0 || type != reg::kDword || size != sizeof value)
    return std::nullopt;
  return value;
}
uint32_t WriteNumber(const reg::Key& key, std::string_view name, uint32_t value) {
  return reg::setValue(key, name, reg::kDword, &value, sizeof value);
}

// The parameter a text names, checked against the driver's table: 0 with
// the entry and the value; 21, 156, or 'unknown' for a name the table
// does not list.
uint32_t CheckedSetting(const Sli2ParamTable& table, const char* text, uint32_t unknown,
                        const DriverParamEntry*& entry, uint32_t& value) {
  std::string name;
  bool fits = true;
  if (const uint32_t st = ParseParamSetting(text, name, value, fits)) return st;
  entry = FindSli2Entry(table, name, true);
  if (entry == nullptr) return unknown;
  if (!fits || value < entry->low || value > entry->high) return kRmValueOutOfRange;
  return kRmOk;
}

// Where one board's value stands against the service key's (G) and the
// board key's (B), d the driver default:
//   1 no G, no B          2 no G, B = d          3 no G, B other
//   4 G = d, no B         5 G = d, B = d         6 G = d, B other
//   7 G other, no B       8 G other, B = d       9 G other, B other
uint32_t BoardValueState(std::optional<uint32_t> global, std::optional<uint32_t> board, uint32_t d) {
  const uint32_t row = !global ? 0 : *global == d ? 1 : 2;
  const uint32_t column = !board ? 0 : *board == d ? 1 : 2;
  return 1 + 3 * row + column;
}

// The persistent change of one board's value to v: the first registry
// failure, else 0.
uint32_t ChangeBoardValue(const reg::Key& service, const reg::Key& board, const std::string& name, uint32_t v,
                          uint32_t d) {
  const std::optional<uint32_t> global = ReadNumber(service, name);
  const std::optional<uint32_t> current = ReadNumber(board, name);
  const uint32_t state = BoardValueState(global, current, d);
  if (TraceOn()) TraceLine("[SdpPortLocal] %s: state %u\n", name.c_str(), state);
  switch (state) {
    case 1:
      return v == d ? 0 : WriteNumber(board, name, v);
    case 2:
    case 3:
      return v == d ? reg::deleteValue(board, name) : WriteNumber(board, name, v);
    case 4:
      if (const uint32_t st = reg::deleteValue(service, name)) return st;
      return v == d ? 0 : WriteNumber(board, name, v);
    case 5:
    case 6:
      if (const uint32_t st = reg::deleteValue(service, name)) return st;
      return v == d ? reg::deleteValue(board, name) : WriteNumber(board, name, v);
    case 7:
      return v == d || v != *global ? WriteNumber(board, name, v) : 0;
    default:  // 8, 9
      return v == *global ? reg::deleteValue(board, name) : WriteNumber(board, name, v);
  }
}

// The board key of a port-driver device, opened with full access: 0, 164
// when the device does not tell its bus and slot, or the registry's error.
uint32_t OpenBoardKey(const PortDriverDevice& device, const std::string& servicePath, reg::Key& board) {
  uint32_t bus = 0, slot = 0;
  if (!device.AskBusSlot(&bus, &slot)) return kRmIoctlGet;
  return reg::openKey(reg::Hive::LocalMachine, servicePath + "\\" + BusSlotKeyName(bus, slot), reg::kAllAccess, board);
}

}  // namespace

const DriverParamEntry* FindSli2Entry(const Sli2ParamTable& t, std::string_view name, bool ignoreCase) {
  for (uint32_t i = 0; i < EntriesOf(t); ++i)
    if (ignoreCase ? plat::iequals(NameOf(t.entries[i]), name) : NameOf(t.entries[i]) == name) return &t.entries[i];
  return nullptr;
}

uint16_t PortDriverActivationClass(uint16_t activation) {
  switch (activation) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 5;
    default: return 0;
  }
}

bool IsPortDriverPort(const uint8_t* wwn) {
  PortDriverDevice device;
  return FindPortDriverDevice(wwn, device) == PortDriverLookup::Found;
}

uint32_t GetSli2DriverParamTable(void* table, const uint8_t* wwn) {
  PortDriverDevice device;
  switch (FindPortDriverDevice(wwn, device)) {
    case PortDriverLookup::Found: break;
    case PortDriverLookup::IdentityFailed: return kRmIoctlGet;
    default: return kRmInvalidHandle;
  }
  return ReadTable(static_cast<Sli2ParamTable*>(table), device.Handle());
}

uint32_t BuildSli2DriverParamList(const uint8_t* wwn, uint32_t* count) {
  *count = 0;
  std::vector<DriverParamEntry>& list = ClearedDriverParamList().port;
  Sli2ParamTable table{};
  if (const uint32_t st = GetSli2DriverParamTable(&table, wwn)) return st;
  for (uint32_t i = 0; i < EntriesOf(table); ++i) {
    DriverParamEntry e = table.entries[i];
    e.name[sizeof e.name - 1] = 0;
    e.help[sizeof e.help - 1] = 0;
    e.activation = PortDriverActivationClass(e.activation);
    list.push_back(e);
  }
  *count = static_cast<uint32_t>(list.size());
  return kRmOk;
}

uint32_t SetSli2DynamicParam(plat::dev::Handle device, const char* name, uint32_t value) {
  for (const DynamicControl& c : kDynamicControls) {
    if (std::string_view(name) != c.name) continue;
    uint32_t returned = 0;
    return plat::dev::ioControl(device, c.code, &value, sizeof value, nullptr, 0, &returned) ? kRmOk : kRmIoctlSet;
  }
  return kRmOk;
}

uint32_t SdpPortLocal(const uint8_t* wwn, const char* text, int32_t flags, const std::string& servicePath,
                      const reg::Key& service) {
  PortDriverDevice device;
  uint32_t mapError = 0;
  switch (FindPortDriverDevice(wwn, device, &mapError)) {
    case PortDriverLookup::Found: break;
    case PortDriverLookup::NotFound: return kRmBadParamName;
    case PortDriverLookup::IdentityFailed: return kRmIoctlGet;
    case PortDriverLookup::MapFailed: return mapError;
  }
  reg::Key board;
  if (const uint32_t st = OpenBoardKey(device, servicePath, board)) return st;
  Sli2ParamTable table{};
  if (const uint32_t st = ReadTable(&table, device.Handle())) return st;
  const DriverParamEntry* entry = nullptr;
  uint32_t value = 0;
  if (const uint32_t st = CheckedSetting(table, text, kRmBadParamName, entry, value)) return st;
  const std::string name(NameOf(*entry));

  uint32_t registry = kRmOk;
  if ((flags & kSetPersistent) != 0) registry = ChangeBoardValue(service, board, name, value, entry->defaultValue);
  // The running driver gets the value also when the registry change
  // failed; a failure of either is reported.
  if (const uint32_t st = SetSli2DynamicParam(device.Handle(), name.c_str(), value)) return st;
  return registry;
}

uint32_t SdpPortGlobal(const uint8_t* wwn, const char* text, int32_t flags, const std::string& servicePath,
                       const reg::Key& service) {
  Sli2ParamTable table{};
  if (const uint32_t st = GetSli2DriverParamTable(&table, wwn)) return st;
  const DriverParamEntry* entry = nullptr;
  uint32_t value = 0;
  if (const uint32_t st = CheckedSetting(table, text, kRmDriverParamInternal, entry, value)) return st;
  const std::string name(NameOf(*entry));
  const bool persistent = (flags & kSetPersistent) != 0;

  // Every board of the port driver, its key named by its own device; the
  // boards done keep their change when a later one fails.
  uint32_t failure = kRmOk;
  const uint32_t walk = ForEachPortDriverDevice([&](PortDriverDevice& device) {
    reg::Key board;
    if ((failure = OpenBoardKey(device, servicePath, board)) != 0) return false;
    // The board's own value goes, so that the service key's applies.
    if (persistent && ReadNumber(board, name)) reg::deleteValue(board, name);
    if (SetSli2DynamicParam(device.Handle(), name.c_str(), value) != 0) {
      failure = kRmIoctlSet;
      return false;
    }
    return true;
  });
  if (walk != 0) return walk;
  if (failure != 0) return failure;
  if (!persistent) return kRmOk;

  if (value != entry->defaultValue) return WriteNumber(service, name, value);
  uint32_t type = 0, size = 0;
  const uint32_t present = reg::queryValue(service, name, &type, nullptr, &size);
  if (present == plat::err::kFileNotFound) return kRmOk;
  if (present != 0) return present;
  if (type != reg::kDword) return kRmOk;
  return reg::deleteValue(service, name);
}

uint32_t SetPortDriverParam(const uint8_t* wwn, const char* text, int32_t flags) {
  const std::string servicePath = kPortDriverServiceKey;
  reg::Key service;
  if (const uint32_t st = reg::openKey(reg::Hive::LocalMachine, servicePath, reg::kAllAccess, service)) return st;
  return (flags & kSetGlobal) != 0 ? SdpPortGlobal(wwn, text, flags, servicePath, service)
                                   : SdpPortLocal(wwn, text, flags, servicePath, service);
}

}  // namespace kvtaccess
