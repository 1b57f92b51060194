#include "access/DriverParams.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "access/AccessStatus.h"
#include "access/CoreServices.h"
#include "access/DriverParamStrings.h"
#include "access/MiniportBoards.h"
#include "access/MiniportRequests.h"
#include "access/PortDriverParams.h"
#include "access/UpperServices.h"
#include "access/ZdlCalls.h"
#include "base/Trace.h"
#include "boards/Registry.h"
#include "plat/types.h"
#include "plat/text.h"

namespace kvtaccess {

namespace {

struct MiniportTable {
  uint32_t count;
  MiniportParamEntry entries[kMaxDriverParams];
};
static_assert(sizeof(MiniportTable) == kParamTableSize, "miniport parameter table");

constexpr uint32_t kNoSuchFeature = 0xFFFFFFFFu;

bool IsMiniportFamily(int32_t type) {
  return type == kDriverNdis || type == kDriverStorport || type == kDriverFcoe || type == kDriverFc ||
         type == kDriverFcoe2;
}

// The first 64 entries of the driver's table (a longer table is cut).
uint32_t EntriesOf(const MiniportTable& t) { return std::min<uint32_t>(t.count, kMaxDriverParams); }

int BoardOfWwn(const uint8_t* wwn) { return boards::NumberOfWwn(wwn); }

// The API front's GetDriverTypeByWwn: 3 when the WWN is no local board.
uint32_t DriverTypeByWwn(const uint8_t* wwn, int32_t* type) {
  const int board = BoardOfWwn(wwn);
  if (board < 0) return kRmInvalidHandle;
  return static_cast<uint32_t>(GetDriverType(static_cast<uint32_t>(board), type));
}

// Opens the adapter by WWN and asks its driver type: 0, 5 when it cannot
// be opened, or the type query's status. A port of the port driver is no
// board of the management scan (nor of the management core's adapter
// table): its own device reporting the WWN makes it a local port of type 0.
uint32_t OpenAndAskDriverType(const uint8_t* wwn, int32_t* type) {
  if (BoardOfWwn(wwn) < 0 && IsPortDriverPort(wwn)) {
    *type = kDriverPortSli2;
    return kRmOk;
  }
  const uint32_t handle = OpenLocalAdapterByWwn(wwn, 1);
  if (handle == 0) return kRmInvalidWwn;
  const uint32_t status = DriverTypeByWwn(wwn, type);
  CloseLocalAdapter(handle);
  return status;
}

// The common head of the count and set operations.
uint32_t CommonHead(const uint8_t* wwn, int32_t* type) {
  uint32_t enabled = kNoSuchFeature;
  if (_IntGetHBAFeature(wwn, kFeatureDriverParams, &enabled) == 0 && enabled == 0) return kRmNotSupportedByHardware;
  return OpenAndAskDriverType(wwn, type);
}

// The board of a request: 'board', or the WWN's board for -1.
uint32_t ResolveBoard(int32_t board, const uint8_t* wwn, uint32_t* out) {
  if (board == -1) {
    const uint32_t handle = OpenLocalAdapterByWwn(wwn, 1);
    if (handle == 0) return kRmInvalidWwn;
    board = BoardOfWwn(wwn);
    CloseLocalAdapter(handle);
  }
  if (board < 0 || board >= static_cast<int32_t>(MAXHOSTADAPTERS)) return kRmInvalidHandle;
  *out = static_cast<uint32_t>(board);
  return kRmOk;
}

const MiniportParamEntry* FindEntry(const MiniportTable& t, std::string_view name, bool ignoreCase) {
  for (uint32_t i = 0; i < EntriesOf(t); ++i) {
    const std::string_view entry(t.entries[i].name, strnlen(t.entries[i].name, sizeof t.entries[i].name));
    if (ignoreCase ? plat::iequals(entry, name) : entry == name) return &t.entries[i];
  }
  return nullptr;
}

// A value text of the global string: "0x" hexadecimal, else signed decimal;
// false when it holds no number (the entry is then skipped).
bool ParseValueText(const std::string& text, uint32_t& value) {
  const bool hex = text.rfind("0x", 0) == 0;
  const char* digits = text.c_str() + (hex ? 2 : 0);
  char* end = nullptr;
  const long long parsed = hex ? static_cast<long long>(std::strtoull(digits, &end, 16)) : std::strtoll(digits, &end, 10);
  if (end == digits) return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

void Append(std::vector<MiniportParamEntry>& list, const MiniportParamEntry& e) {
  MiniportParamEntry copy = e;
  copy.name[sizeof copy.name - 1] = 0;
  copy.help[sizeof copy.help - 1] = 0;
  copy.activation = MiniportActivationClass(e.activation);
  list.push_back(copy);
}

// Overlays the global string's values onto the list (names without regard
// to case). 158 for a name without a value text.
uint32_t OverlayGlobalString(const std::string& text, std::vector<MiniportParamEntry>& list) {
  size_t at = 0;
  const size_t entries = static_cast<size_t>(std::count(text.begin(), text.end(), ';'));
  for (size_t n = 0; n < entries; ++n) {
    while (at < text.size() && (text[at] == ';' || text[at] == '=')) ++at;
    if (at >= text.size()) break;
    const size_t eq = text.find('=', at);
    if (eq == std::string::npos) return kRmDriverParamInternal;
    const std::string name = text.substr(at, eq - at);
    size_t valueAt = eq + 1;
    while (valueAt < text.size() && text[valueAt] == '=') ++valueAt;
    const size_t semi = text.find(';', valueAt);
    if (valueAt >= text.size() || semi == valueAt) return kRmDriverParamInternal;
    const std::string valueText = text.substr(valueAt, semi - valueAt);
    at = semi == std::string::npos ? text.size() : semi + 1;
    uint32_t value = 0;
    if (!ParseValueText(valueText, value)) continue;
    for (MiniportParamEntry& e : list)
      if (plat::iequals(std::string_view(e.name, strnlen(e.name, sizeof e.name)), name)) {
        e.currentValue = value;
        break;
      }
  }
  return kRmOk;
}

// Switches authentication of one local board: value non-zero enables.
uint32_t SwitchAuthentication(uint32_t board, uint32_t value) {
  const uint32_t zdlBoard = ZdlBoardOf(board);
  return value != 0 ? ZdlEntries().EnableAuthentication(zdlBoard) : ZdlEntries().DisableAuthentication(zdlBoard);
}

// The boards of the local board table whose WWPN reads and whose driver
// is of 'type'; 'fn' gets each board and its WWPN. 'unreadWwpn' is the
// walk's log line when a WWPN cannot be read.
template <typename Fn>
uint32_t ForEachBoardOfType(int32_t type, const char* unreadWwpn, Fn&& fn) {
  for (uint32_t board = 0; board < MiniportBoardCount(); ++board) {
    uint8_t wwpn[8] = {};
    if (boards::WwnOfNumber(static_cast<int32_t>(board), wwpn) != 0) {
      core::LogLine(core::RmLogFile.load(), unreadWwpn);
      continue;
    }
    int32_t boardType = -1;
    if (GetDriverType(board, &boardType) != 0 || boardType != type) continue;
    if (const uint32_t st = fn(board, wwpn)) return st;
  }
  return kRmOk;
}

}  // namespace

uint32_t ParseParamSetting(const char* text, std::string& name, uint32_t& value, bool& fits) {
  const char* eq = std::strchr(text, '=');
  if (eq == nullptr) return kRmParameterInvalid;
  name.assign(text, eq);
  const char* digits = eq + 1;
  const bool hex = digits[0] == '0' && digits[1] == 'x';
  if (hex) digits += 2;
  char* end = nullptr;
  errno = 0;
  if (hex) {
    const unsigned long long parsed = std::strtoull(digits, &end, 16);
    fits = errno != ERANGE && parsed <= UINT32_MAX;
    value = static_cast<uint32_t>(parsed);
  } else {
    // A negative value is the 32-bit number it stands for (-1 is 0xFFFFFFFF).
    const long long parsed = std::strtoll(digits, &end, 10);
    fits = errno != ERANGE && parsed >= INT32_MIN && parsed <= static_cast<long long>(UINT32_MAX);
    value = static_cast<uint32_t>(parsed);
  }
  if (end == digits) return kRmParameterInvalid;
  // After "0x" hexadecimal digits only (the reader would also take blanks,
  // a sign or a second "0x").
  const auto isHexDigit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (hex && !std::all_of(digits, static_cast<const char*>(end), isHexDigit)) return kRmParameterInvalid;
  // Only the line end that closes the last entry of a driver configuration
  // file may follow the number: a value such as "12abc" is no value, not
  // the number it begins with.
  if (std::strcmp(end, "\n") != 0 && std::strcmp(end, "\r\n") != 0 && *end != '\0') return kRmParameterInvalid;
  return kRmOk;
}

bool ListedPerAdapter(uint16_t flags) {
  if (flags & 0xF000) return (flags & 3) != 0 && (flags & 4) != 0;
  return (flags & 0xD) == 1;
}
bool ListedGlobal(uint16_t flags) {
  if (flags & 0xF000) return (flags & 3) != 0 && (flags & 8) != 0;
  return (flags & 0xD) == 1;
}
bool SettablePerAdapter(uint16_t flags) {
  if (flags & 0xF000) return (flags & 3) != 0 || (flags & 4) != 0;
  return (flags & 0xD) != 0;
}
uint16_t MiniportActivationClass(uint16_t activation) {
  switch (activation) {
    case 0: return 0;
    case 1: return 1;
    case 2:
    case 3: return 5;
    default: return 0;
  }
}

DriverParamList& ThreadDriverParamList() {
  thread_local DriverParamList list;
  return list;
}

DriverParamList& ClearedDriverParamList() {
  DriverParamList& list = ThreadDriverParamList();
  list.miniport.clear();
  list.port.clear();
  return list;
}

uint32_t GetDriverParamTable(void* table, int32_t board, const uint8_t* wwn) {
  uint32_t b = 0;
  if (const uint32_t st = ResolveBoard(board, wwn, &b)) return st;
  if (GetMiniportParamTable(table, MiniportHandle(b), 1) != 0) {
    core::DebugPrintf(", GetLastError: %d", static_cast<int>(plat::lastError()));
    return kRmIoctlGet;
  }
  return kRmOk;
}

uint32_t SetDriverParamDynamic(const char* text, int32_t board, const uint8_t* wwn) {
  uint32_t b = 0;
  if (const uint32_t st = ResolveBoard(board, wwn, &b)) return st;
  uint32_t result = 0;
  if (SetMiniportDynamicParam(text, MiniportHandle(b), &result) != 0) {
    core::DebugPrintf(", GetLastError: %d", static_cast<int>(plat::lastError()));
    return kRmIoctlSet;
  }
  if (result == 2) return kRmVportsDefined;
  return result == 0 ? kRmOk : kRmIoctlSet;
}

uint32_t BuildLocalDriverParamList(const uint8_t* wwn, uint32_t* count) {
  MiniportTable table{};
  std::vector<MiniportParamEntry>& list = ClearedDriverParamList().miniport;
  if (const uint32_t st = GetDriverParamTable(&table, -1, wwn)) return st;
  for (uint32_t i = 0; i < EntriesOf(table); ++i)
    if (ListedPerAdapter(table.entries[i].flags)) Append(list, table.entries[i]);
  *count = static_cast<uint32_t>(list.size());
  return kRmOk;
}

uint32_t BuildGlobalDriverParamList(const uint8_t* wwn, uint32_t* count) {
  MiniportTable table{};
  std::vector<MiniportParamEntry>& list = ClearedDriverParamList().miniport;
  if (const uint32_t st = GetDriverParamTable(&table, -1, wwn)) return st;
  for (uint32_t i = 0; i < EntriesOf(table); ++i)
    if (ListedGlobal(table.entries[i].flags)) Append(list, table.entries[i]);
  for (MiniportParamEntry& e : list) e.currentValue = e.defaultValue;
  *count = static_cast<uint32_t>(list.size());
  const int board = BoardOfWwn(wwn);
  if (board < 0) return kRmInvalidHandle;
  char service[16] = {};
  if (const int st = GetDriverServiceName(static_cast<uint32_t>(board), service)) return static_cast<uint32_t>(st);
  const std::optional<std::string> global = ReadGlobalParamString(static_cast<uint32_t>(board));
  if (!global) return kRmOk;
  return OverlayGlobalString(*global, list);
}

uint32_t GetDriverParamCount(const uint8_t* wwn, uint32_t* count) {
  int32_t type = -1;
  if (const uint32_t st = CommonHead(wwn, &type)) return st;
  if (type == kDriverPortSli2) return BuildSli2DriverParamList(wwn, count);
  if (IsMiniportFamily(type)) return BuildLocalDriverParamList(wwn, count);
  return kRmError;
}

uint32_t GetGlobalDriverParams(const uint8_t* wwn, uint32_t* count) {
  int32_t type = -1;
  if (const uint32_t st = CommonHead(wwn, &type)) return st;
  if (IsMiniportFamily(type)) return BuildGlobalDriverParamList(wwn, count);
  return kRmError;
}

uint32_t SetLocalDriverParam(const uint8_t* wwn, char* text, int32_t flags) {
  int32_t type = -1;
  if (const uint32_t st = CommonHead(wwn, &type)) return st;
  if (type == kDriverPortSli2) return SetPortDriverParam(wwn, text, flags);
  if (IsMiniportFamily(type)) return SetMiniportDriverParam(wwn, text, flags);
  return kRmError;
}

uint32_t ConvertDriverParamTable(DriverParamEntry* out, const MiniportParamEntry* list, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    DriverParamEntry e{};
    std::memcpy(e.name, list[i].name, strnlen(list[i].name, sizeof list[i].name));
    std::memcpy(e.help, list[i].help, strnlen(list[i].help, sizeof list[i].help - 1));
    e.low = list[i].low;
    e.high = list[i].high;
    e.defaultValue = list[i].defaultValue;
    e.currentValue = list[i].currentValue;
    e.flags = list[i].flags;
    e.activation = list[i].activation;
    out[i] = e;
  }
  return kRmOk;
}

uint32_t CopyDriverParamTable(DriverParamEntry* out, const DriverParamEntry* list, uint32_t count) {
  if (count > 0) std::memcpy(out, list, sizeof(DriverParamEntry) * count);
  return kRmOk;
}

uint32_t SwapDriverParamTable(DriverParamEntry* out, const DriverParamEntry* in, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    DriverParamEntry e{};
    std::memcpy(e.name, in[i].name, strnlen(in[i].name, sizeof in[i].name - 1));
    std::memcpy(e.help, in[i].help, strnlen(in[i].help, sizeof in[i].help - 1));
    e.low = __builtin_bswap32(in[i].low);
    e.high = __builtin_bswap32(in[i].high);
    e.defaultValue = __builtin_bswap32(in[i].defaultValue);
    e.currentValue = __builtin_bswap32(in[i].currentValue);
    e.flags = __builtin_bswap16(in[i].flags);
    e.activation = __builtin_bswap16(in[i].activation);
    out[i] = e;
  }
  return kRmOk;
}

uint32_t SdpMiniportDyn(const uint8_t* wwn, const char* text, int32_t flags) {
  if ((flags & kSetGlobal) == 0) return SetDriverParamDynamic(text, -1, wwn);
  int32_t type = -1;
  if (const uint32_t st = DriverTypeByWwn(wwn, &type)) return st;
  constexpr const char* kUnreadWwpn = "ERROR: SdpMiniportDyn: KvtGetWwpn() failed";
  return ForEachBoardOfType(type, kUnreadWwpn, [&](uint32_t board, const uint8_t* wwpn) {
    return SetDriverParamDynamic(text, static_cast<int32_t>(board), wwpn);
  });
}

uint32_t SdpMiniportGlobal(const uint8_t* wwn, const char* name, uint32_t value) {
  MiniportTable table{};
  if (const uint32_t st = GetDriverParamTable(&table, -1, wwn)) return st;
  const MiniportParamEntry* entry = FindEntry(table, name, false);
  if (entry == nullptr) return kRmBadParamName;
  const bool isDefault = value == entry->defaultValue;
  const int boardOfWwn = BoardOfWwn(wwn);
  if (boardOfWwn < 0) return kRmInvalidHandle;
  int32_t type = -1;
  if (const int st = GetDriverType(static_cast<uint32_t>(boardOfWwn), &type)) return static_cast<uint32_t>(st);

  const ParamStringPlace global{ParamScope::Global, static_cast<uint32_t>(boardOfWwn), {}};
  const uint32_t globalCode = (isDefault ? 16u : 0u) + (DrvParamRegValueExists(global) ? 8u : 0u) +
                              (DrvParamRegValueContains(global, name) ? 4u : 0u);
  int st = 0;
  switch (globalCode) {
    case 0: st = DrvParamRegWriteSingle(global, name, value); break;
    case 8: st = DrvParamRegInsertEntry(global, name, value); break;
    case 12: st = DrvParamRegReplaceEntry(global, name, value); break;
    case 28:
      st = DrvParamRegRemoveEntry(global, name);
      if (st == 0) st = DrvParamRegRemoveEmptyValue(global);
      break;
    case 16:
    case 24: break;
    default: return kRmDriverParamInternal;
  }
  if (st != 0) return static_cast<uint32_t>(st);

  constexpr const char* kUnreadWwpn = "ERROR: SdpMiniportGlobal: KvtGetWwpn() failed";
  return ForEachBoardOfType(type, kUnreadWwpn, [&](uint32_t board, const uint8_t* wwpn) -> uint32_t {
    const std::string key = AdapterKeyName(wwpn);
    const ParamStringPlace adapter{ParamScope::Adapter, board, key};
    const uint32_t code =
        globalCode + (DrvParamRegValueExists(adapter) ? 2u : 0u) + (DrvParamRegValueContains(adapter, name) ? 1u : 0u);
    int result = 0;
    switch (code) {
      case 2: case 10: case 14: result = DrvParamRegInsertEntry(adapter, name, value); break;
      case 3: case 11: case 15: result = DrvParamRegReplaceEntry(adapter, name, value); break;
      case 19: case 27: case 31:
        result = DrvParamRegRemoveEntry(adapter, name);
        if (result == 0) result = DrvParamRegRemoveEmptyValue(adapter);
        break;
      case 0: case 8: case 12: case 16: case 18: case 24: case 26: case 28: case 30: return kRmOk;
      default: return kRmDriverParamInternal;
    }
    if (result == 0) result = DrvParamRegRemoveRedundantKey(board, key);
    if (result == 0) result = DrvParamRegDeleteBoardKey(board, key);
    return static_cast<uint32_t>(result);
  });
}

uint32_t SdpMiniportLocal(const uint8_t* wwn, const char* name, uint32_t value) {
  MiniportTable table{};
  if (const uint32_t st = GetDriverParamTable(&table, -1, wwn)) return st;
  const MiniportParamEntry* entry = FindEntry(table, name, false);
  if (entry == nullptr) return kRmBadParamName;
  const int boardOfWwn = BoardOfWwn(wwn);
  if (boardOfWwn < 0) return kRmInvalidHandle;
  const uint32_t board = static_cast<uint32_t>(boardOfWwn);
  const std::string key = AdapterKeyName(wwn);
  const ParamStringPlace global{ParamScope::Global, board, {}};
  const ParamStringPlace adapter{ParamScope::Adapter, board, key};
  const uint32_t code = (value == entry->defaultValue ? 16u : 0u) + (DrvParamRegValueExists(global) ? 8u : 0u) +
                        (DrvParamRegValueContains(global, name) ? 4u : 0u) +
                        (DrvParamRegValueExists(adapter) ? 2u : 0u) + (DrvParamRegValueContains(adapter, name) ? 1u : 0u);
  int st = 0;
  switch (code) {
    case 0:
      st = DrvParamRegWriteSingle(adapter, name, value);
      if (st == 0) st = DrvParamRegDeleteBoardKey(board, key);
      return static_cast<uint32_t>(st);
    case 2: case 10: case 14: case 30: st = DrvParamRegInsertEntry(adapter, name, value); break;
    case 3: case 11: case 15: case 31: st = DrvParamRegReplaceEntry(adapter, name, value); break;
    case 8:
      st = DrvParamRegCopyGlobal(adapter);
      if (st == 0) st = DrvParamRegInsertEntry(adapter, name, value);
      break;
    case 12:
      st = DrvParamRegCopyGlobal(adapter);
      if (st == 0) st = DrvParamRegReplaceEntry(adapter, name, value);
      break;
    case 28:
      st = DrvParamRegCopyGlobal(adapter);
      if (st == 0) st = DrvParamRegReplaceEntry(adapter, name, value);
      if (st == 0) st = DrvParamRegRemoveEmptyValue(adapter);
      break;
    case 19: case 27:
      st = DrvParamRegRemoveEntry(adapter, name);
      if (st == 0) st = DrvParamRegRemoveEmptyValue(adapter);
      break;
    case 16: case 18: case 24: case 26: return kRmOk;
    default: return kRmDriverParamInternal;
  }
  if (st == 0) st = DrvParamRegRemoveRedundantKey(board, key);
  if (st == 0) st = DrvParamRegDeleteBoardKey(board, key);
  return static_cast<uint32_t>(st);
}

uint32_t SetMiniportDriverParam(const uint8_t* wwn, char* text, int32_t flags) {
  static constexpr char kNpiv[] = "EnableNPIV";
  if (std::strlen(text) >= 10 && plat::iequals(std::string_view(text, 10), kNpiv)) std::memcpy(text, kNpiv, 10);
  MiniportTable table{};
  if (const uint32_t st = GetDriverParamTable(&table, -1, wwn)) return st;
  std::string name;
  uint32_t value = 0;
  bool fits = true;
  if (const uint32_t st = ParseParamSetting(text, name, value, fits)) return st;
  const MiniportParamEntry* entry = FindEntry(table, name, true);
  if (entry == nullptr) return kRmBadParamName;
  if ((flags & kSetGlobal) == 0 && !SettablePerAdapter(entry->flags)) return kRmBadParamName;
  if (!fits || value < entry->low || value > entry->high) return kRmValueOutOfRange;
  const std::string driverName(entry->name, strnlen(entry->name, sizeof entry->name));

  uint32_t authStatus = 0;
  if (!plat::iequals(name, "EnableAUTH")) {
    if (const uint32_t st = SdpMiniportDyn(wwn, text, flags)) return st;
  } else if ((flags & kSetGlobal) != 0) {
    for (uint32_t board = 0; board < MiniportBoardCount(); ++board)
      if (const uint32_t st = SwitchAuthentication(board, value)) authStatus = st;
  } else {
    const int board = BoardOfWwn(wwn);
    if (board < 0) return kRmInvalidHandle;
    if (value == 0 || value == 1) authStatus = SwitchAuthentication(static_cast<uint32_t>(board), value);
  }

  uint32_t persistent = kRmOk;
  if ((flags & kSetPersistent) != 0)
    persistent = (flags & kSetGlobal) != 0 ? SdpMiniportGlobal(wwn, driverName.c_str(), value)
                                           : SdpMiniportLocal(wwn, driverName.c_str(), value);
  if (authStatus != 0) {
    MapAuthStatus(&authStatus);
    return authStatus;
  }
  return persistent;
}

uint32_t GetDriverParamByName(const uint8_t* wwn, const char* name, uint32_t* value) {
  int32_t type = -1;
  if (const uint32_t st = OpenAndAskDriverType(wwn, &type)) return st;
  if (type == kDriverPortSli2) {
    Sli2ParamTable table{};
    if (const uint32_t st = GetSli2DriverParamTable(&table, wwn)) return st;
    const DriverParamEntry* entry = FindSli2Entry(table, name, false);
    if (entry == nullptr) return kRmDriverParamInternal;
    *value = entry->currentValue;
    return kRmOk;
  }
  if (!IsMiniportFamily(type)) return kRmError;
  MiniportTable table{};
  if (const uint32_t st = GetDriverParamTable(&table, -1, wwn)) return st;
  const MiniportParamEntry* entry = FindEntry(table, name, false);
  if (entry == nullptr) return kRmDriverParamInternal;
  *value = entry->currentValue;
  return kRmOk;
}

}  // namespace kvtaccess
