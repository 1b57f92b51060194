// The persistent link-down flag (driver parameters plus a request to the
// running driver) and the latency thresholds, both under keys named by the
// port's WWPN.
#include "PortSettings.h"

#include <cstdio>
#include <cstring>

#include "Boards.h"
#include "Request.h"
#include "Trace.h"
#include "plat/export.h"
#include "plat/registry.h"
#include "zdl/zdl.h"

namespace zdl {

namespace {

namespace reg = plat::reg;

constexpr const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr const char kParametersKey[] = "Parameters";
constexpr const char kParametersValue[] = "Parameters";
constexpr const char kLinkDownItem[] = "PersistLnkDn";
// The stored parameter text, its terminating zero included, must fit this.
constexpr uint32_t kParameterTextRoom = 2048;

// IOCTL_ZK7300_ISSUE_PARSE: the header, then the item text at 28 without
// its terminating zero.
constexpr uint32_t kParseRequestSize = 18464;
constexpr uint32_t kOffParseItem = 28;

constexpr const char kLatencyServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\kvtlatency";
constexpr uint32_t kLatencyServiceKeyFailed = 0x800E;
constexpr uint32_t kLatencyParametersKeyFailed = 0x800F;
constexpr uint32_t kLatencyPortKeyFailed = 0x8020;

// Value names in the field order of ZDL_LatencyInfo.
constexpr const char* kLatencyValueNames[] = {
    "LatencyEnable",   "defaultReadLatency", "defaultWriteLatency", "ReadLatency512",  "ReadLatency2K",
    "ReadLatency4K",   "ReadLatency8K",      "ReadLatency16K",      "ReadLatency32K",  "ReadLatency64K",
    "ReadLatencyLarge", "WriteLatency512",   "WriteLatency2K",      "WriteLatency4K",  "WriteLatency8K",
    "WriteLatency16K", "WriteLatency32K",    "WriteLatency64K",     "WriteLatencyLarge",
};
static_assert(sizeof kLatencyValueNames / sizeof kLatencyValueNames[0] == sizeof(ZDL_LatencyInfo) / 4);

// The item with its value, as the driver request carries it and as the
// parameter text holds it (with its ";").
const char* linkDownItem(uint16_t flag) { return flag ? "PersistLnkDn=1" : "PersistLnkDn=0"; }
const char* linkDownEntry(uint16_t flag) { return flag ? "PersistLnkDn=1;" : "PersistLnkDn=0;"; }

// Calls 'visit(item)' for each item of a text that ends with ";"
// (the item without its ";").
template <typename Visit>
void forEachItem(std::string_view text, Visit&& visit) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    visit(text.substr(pos, end - pos));
    pos = end + 1;
  }
}

bool isLinkDownItem(std::string_view item) { return item.substr(0, item.find('=')) == kLinkDownItem; }

// Open (reading) or create (writing) one key below 'parent', a hive or a key.
template <typename Parent>
plat::Status openOrCreate(const Parent& parent, const std::string& name, bool create, reg::Key& out) {
  return create ? reg::createKey(parent, name, reg::kAllAccess, out) : reg::openKey(parent, name, reg::kAllAccess, out);
}

}  // namespace

int portWwpn(uint32_t board, uint8_t* wwpn) {
  ZDL_HbaPortAttributes attrs;
  int status = GetAdapterPortAttributes(board, 0, reinterpret_cast<uint8_t*>(&attrs));
  if (status == 0) std::memcpy(wwpn, attrs.PortWWN, 8);
  return status;
}

std::string wwnKeyName(const uint8_t* wwn) {
  char text[17];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x%02x%02x", wwn[0], wwn[1], wwn[2], wwn[3], wwn[4], wwn[5],
                wwn[6], wwn[7]);
  return text;
}

std::optional<uint16_t> linkDownFlagOf(std::string_view text) {
  std::optional<uint16_t> flag;
  forEachItem(text, [&](std::string_view item) {
    if (flag || !isLinkDownItem(item)) return;
    flag = item.starts_with(linkDownItem(0)) ? 0 : 1;
  });
  return flag;
}

std::string withLinkDownFlag(std::string_view text, uint16_t flag) {
  std::string out;
  bool found = false;
  forEachItem(text, [&](std::string_view item) {
    if (isLinkDownItem(item)) {
      out += linkDownItem(flag);
      found = true;
    } else {
      out += item;
    }
    out += ';';
  });
  if (!found) out += linkDownEntry(flag);
  return out;
}

int rwRegistryKey(uint32_t board, uint32_t mode, uint16_t* flag) {
  if (!validBoard(board)) return 3;
  if (mode > 1) return 2;
  const bool write = mode == 1;
  uint8_t wwpn[8];
  if (int status = portWwpn(board, wwpn); status != 0) {
    ZdlTrace("rwRegistryKey: GetAdapterPortAttributes error %x\n", static_cast<uint32_t>(status));
    return 1;
  }
  const ZDL_DriverInfo& drv = boardEntry(board).drvInfo;
  const std::string service = kServicesKey + std::string(drv.drvName, strnlen(drv.drvName, sizeof drv.drvName));

  // A key that cannot be opened for reading means the flag was never set.
  auto keyFailed = [&]() {
    if (write) return 1;
    *flag = 0;
    return 0;
  };
  reg::Key serviceKey, parametersKey, portKey;
  if (plat::Status st = openOrCreate(reg::Hive::LocalMachine, service, write, serviceKey)) {
    ZdlTrace("rwRegistryKey: Create/Open %s key failed. status = %xh\n", service.c_str(), st);
    return keyFailed();
  }
  if (plat::Status st = openOrCreate(serviceKey, kParametersKey, write, parametersKey)) {
    ZdlTrace("rwRegistryKey: Create %s parameter key failed. status = %xh\n", service.c_str(), st);
    return keyFailed();
  }
  if (plat::Status st = openOrCreate(parametersKey, wwnKeyName(wwpn), write, portKey)) {
    ZdlTrace("rwRegistryKey: Create/open %s wwpn key failed. status = %xh\n", service.c_str(), st);
    return keyFailed();
  }

  char stored[kParameterTextRoom] = {};
  uint32_t size = sizeof stored;
  const plat::Status read = reg::queryValue(portKey, kParametersValue, nullptr, stored, &size);
  const bool present = read == plat::err::kSuccess && stored[0] != '\0';
  if (read != plat::err::kSuccess && read != plat::err::kFileNotFound) {
    // A text too long for the room is neither read nor rewritten.
    ZdlTrace("rwRegistryKey: Parameters value unreadable, status = %xh\n", read);
    return 1;
  }
  const std::string_view text(stored, strnlen(stored, sizeof stored));

  if (!write) {
    if (!present) {
      ZdlTrace("rwRegistryKey: Parameters value doesn't exist, so get failed\n");
      *flag = 0;
      return 0;
    }
    std::optional<uint16_t> found = linkDownFlagOf(text);
    if (!found) ZdlTrace("rwRegistryKey: PersistLnkDn parameter doesn't exist\n");
    *flag = found.value_or(0);
    return 0;
  }

  const std::string updated = present ? withLinkDownFlag(text, *flag) : linkDownEntry(*flag);
  if (updated.size() >= kParameterTextRoom) {
    ZdlTrace("rwRegistryKey: Parameters text of %u characters does not fit, not changed\n",
             static_cast<uint32_t>(updated.size()));
    return 1;
  }
  if (plat::Status st = reg::setValue(portKey, kParametersValue, reg::kSz, updated.data(),
                                      static_cast<uint32_t>(updated.size()))) {
    ZdlTrace("rwRegistryKey: Parameters exist, but set value failed %x\n", st);
    return 1;
  }
  return 0;
}

}  // namespace zdl

using namespace zdl;

KVT_EXPORT int ZDL_GetPersistLinkDown(uint32_t board, uint16_t* flag) {
  ZdlTrace("ZDL_GetPersistLinkDown: board=%x\n", board);
  if (!validBoard(board)) return 3;
  if (!flag) return 1;
  uint16_t value = 0;
  int status = rwRegistryKey(board, 0, &value);
  if (status == 0) *flag = value;
  ZdlTrace("ZDL_GetPersistLinkDown: flag=%x status=%x\n", value, static_cast<uint32_t>(status));
  return status;
}

KVT_EXPORT int ZDL_SetPersistLinkDown(uint32_t board, uint32_t flag) {
  ZdlTrace("ZDL_SetPersistLinkDown: board=%x flag=%x\n", board, flag);
  uint16_t value = static_cast<uint16_t>(flag);
  if (value > 1) return 4;
  if (!validBoard(board)) return 3;
  // The registry first: the driver reads it at its next start, even when
  // the running driver is not told.
  int status = rwRegistryKey(board, 1, &value);
  ZdlTrace("ZDL_SetPersistLinkDown: update Registry status=%x\n", static_cast<uint32_t>(status));
  if (status != 0) return status;

  Request req(kParseRequestSize, cc::kIssueParse);
  if (!req.ok()) return 17;
  const std::string item = linkDownItem(value);
  std::memcpy(req.data() + kOffParseItem, item.data(), item.size());
  if (!req.send(boardEntry(board).scsiHandle)) {
    ZdlTrace("ZDL_SetPersistLinkDown: IOCTL_ZK7300_ISSUE_PARSE Failed Error=0x%x\n", plat::lastError());
    return 1;
  }
  ZdlTrace("ZDL_SetPersistLinkDown: exit rtnCode=%x\n", req.returnCode());
  return static_cast<int>(req.returnCode());
}

KVT_EXPORT uint32_t ZDL_SetLatency(uint32_t board, ZDL_LatencyInfo* info) {
  if (!validBoard(board)) return 3;
  if (!info) return 1;
  uint8_t wwpn[8];
  if (int status = portWwpn(board, wwpn); status != 0) {
    ZdlTrace("ZDL_SetLatency: GetAdapterPortAttributes error %x\n", static_cast<uint32_t>(status));
    return 1;
  }
  reg::Key serviceKey, parametersKey, portKey;
  if (reg::createKey(reg::Hive::LocalMachine, kLatencyServiceKey, reg::kAllAccess,
                     serviceKey)) {
    ZdlTrace("ZDL_SetLatency: Create kvtlatency key failed\n");
    return kLatencyServiceKeyFailed;
  }
  if (reg::createKey(serviceKey, kParametersKey, reg::kAllAccess, parametersKey)) {
    ZdlTrace("ZDL_SetLatency: Create Parameters key failed\n");
    return kLatencyParametersKeyFailed;
  }
  if (reg::createKey(parametersKey, wwnKeyName(wwpn), reg::kAllAccess, portKey)) {
    ZdlTrace("ZDL_SetLatency: Create wwpn key failed\n");
    return kLatencyPortKeyFailed;
  }
  uint32_t values[sizeof(ZDL_LatencyInfo) / 4];
  std::memcpy(values, info, sizeof values);
  uint32_t result = 0;
  // Every value is tried: the latency driver uses what is there.
  for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {
    if (plat::Status st = reg::setValue(portKey, kLatencyValueNames[i], reg::kDword, &values[i], 4)) {
      ZdlTrace("ZDL_SetLatency: SetValue %s failed %x\n", kLatencyValueNames[i], st);
      result = 1;
    }
  }
  return result;
}
