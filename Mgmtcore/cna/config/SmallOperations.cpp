// Dead NIC ports, FRU VPD, the firmware command line, link
// reconfiguration, the advertised line rate, the cable NVP and driver
// parameter values.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "access/BoardPredicates.h"
#include "access/DriverParams.h"
#include "access/FruVpd.h"
#include "access/SliConfig.h"
#include "cna/config/ConfigCommon.h"
#include "cna/config/ConfigOperations.h"
#include "cna/config/FruVpdForm.h"
#include "cna/mal/MalNodes.h"
#include "cna/mal/MalOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalSetters.h"
#include "core/AdapterFacade.h"
#include "core/LocalAdapterTable.h"
#include "plat/bytes.h"
#include "remote/fabric/FabricQueries.h"

namespace cnaconfig {

namespace {

constexpr uint32_t kNoLocalAdapter = 5;
constexpr uint32_t kNoDriverType = 185;
constexpr uint32_t kDriverParamRoom = 52;
constexpr uint32_t kAttributeSliLevel = 549;
constexpr uint32_t kSliLevelMailboxReader = 4;
constexpr uint32_t kAsicMovesFirmwareField = 1;

bool AnyByte(const uint8_t* mac) {
  for (int i = 0; i < 6; ++i)
    if (mac[i] != 0) return true;
  return false;
}

bool IsMiniportType(uint32_t type) { return type == 1 || type == 2 || type == 11 || type == 12 || type == 14; }

uint32_t ControllerTag(const uint8_t* wwn, uint32_t* controller) {
  uint32_t port = 0;
  return Lookup().portTags(wwn, controller, &port);
}

// The controller and port tags of a 10GBASE-T operation; a failed lookup
// is traced and returned.
uint32_t GetTags10GBaseT(const uint8_t* wwn, uint32_t* controller, uint32_t* port) {
  const uint32_t s = Lookup().portTags(wwn, controller, port);
  if (s != 0)
    Trace(kTraceBaseT, "\n%s: KVT_CNA_GetPortDiscoConfigTags() returned %d", "GetTags_10GBaseT()", static_cast<int>(s));
  return s;
}

uint32_t ReadLinkConfigs(const uint8_t* wwn, PortLinkReConfigInfo* info) {
  uint32_t controller = 0;
  if (const uint32_t s = ControllerTag(wwn, &controller)) return s;
  mal::PortLinkReConfigInfo work{};
  if (const uint32_t s = mal::MAL_GetLinkConfigInfo(controller, &work)) return s;
  info->activeId = work.ActiveLinkConfigID;
  info->configuredId = work.ConfiguredLinkConfigID;
  info->count = std::min<uint32_t>(work.count, kMaxLinkConfigs);
  // The count leaves out entries with id 0, which keep their places.
  for (uint32_t i = 0; i < kMaxLinkConfigs; ++i) {
    info->configs[i].id = work.configs[i].linkConfigID;
    std::memcpy(info->configs[i].description, work.configs[i].description, sizeof info->configs[i].description);
  }
  return info->count == 0 ? kStatusHardwareOrFirmwareNotSupported : 0;
}

// The Mbit/s of a configured-speed text ("10Gb", "100Mb"); 0 when it names
// no single speed.
uint64_t SpeedOfText(const char* text) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text) return 0;
  if (std::strcmp(end, "Gb") == 0) return static_cast<uint64_t>(value) * 1000;
  if (std::strcmp(end, "Mb") == 0) return value;
  return 0;
}

}  // namespace

uint32_t CRM_ListDeadNicPorts(DeadNicPortEntry* list, uint32_t* count) {
  Trace(kTraceCalls, "CRM_ListDeadNicPorts:");
  if (list == nullptr) return kStatusNullBuffer;
  if (count == nullptr) return kStatusInvalidArgument;
  const uint32_t room = *count;
  std::vector<int32_t> controllers;
  uint32_t status = EnumerateTags(mal::MAL_EnumerateVandrels, &controllers);
  if (status != 0) {
    Trace(kTraceDetail, "CRM_ListDeadNicPorts: MAL_EnumerateVandrels failed: error=%u", status);
    *count = 0;
    return status;
  }
  Trace(kTraceDetail, "CRM_ListDeadNicPorts: VkCount=%zu", controllers.size());
  uint32_t written = 0;
  for (int32_t controller : controllers) {
    const uint32_t tag = static_cast<uint32_t>(controller);
    char state[mal::kNodaValueSize] = {};
    const bool dead = mal::readText(tag, "ControllerStatus", state) == 0 && strcasecmp(state, "Dead") == 0;
    Trace(kTraceDetail, "CRM_ListDeadNicPorts: Vandrel Tag=%u, ControllerStatus=%s", tag, dead ? "Dead" : "Alive");
    if (!dead) continue;
    auto vk = std::make_unique<mal::MalVKProperties>();
    std::memset(vk.get(), 0, sizeof *vk);
    if ((status = mal::MAL_GetVKProperties(tag, vk.get())) != 0) {
      Trace(kTraceDetail, "CRM_ListDeadNicPorts: MAL_GetVKProperties failed: error=%u", status);
      *count = 0;
      return status;
    }
    std::vector<int32_t> functions;
    if ((status = EnumerateTags(
             [&](uint32_t* n, int32_t* tags) { return mal::MAL_EnumerateHbas(tag, mal::kMalNicFunctions, n, tags); },
             &functions)) != 0) {
      Trace(kTraceDetail, "CRM_ListDeadNicPorts: MAL_EnumerateHbas(MAL_GID_NicPhysicalHBA) failed: error=%u", status);
      *count = 0;
      return status;
    }
    for (int32_t function : functions) {
      if (written == room) {
        Trace(kTraceDetail, "CRM_ListDeadNicPorts: ERROR: The number of dead NIC ports exceeds the buffer size.");
        return kStatusInsufficientBuff;
      }
      mal::MalNicProperties nic;
      std::memset(&nic, 0, sizeof nic);
      if ((status = mal::MAL_GetNicPropertiesAndPciIds(static_cast<uint32_t>(function), &nic)) != 0) {
        *count = written;
        return status;
      }
      const uint8_t* mac = AnyByte(nic.PermanentMACAddress) ? nic.PermanentMACAddress
                           : AnyByte(nic.MACAddress)        ? nic.MACAddress
                                                            : nullptr;
      if (mac == nullptr) {
        status = kStatusPartialData;
        Trace(kTraceDetail, "CRM_ListDeadNicPorts: Failed to get a MAC Address for Vandrel Tag=%u, NIC Phys Tag=%d.  Skipping.",
              tag, function);
        continue;
      }
      DeadNicPortEntry& e = list[written++];
      std::memset(&e, 0, sizeof e);
      std::memcpy(e.MacAddress, mac, 6);
      mal::copyText(e.SerialNumber, sizeof e.SerialNumber, vk->SerialNumber);
      mal::copyText(e.ModelNumber, sizeof e.ModelNumber, vk->ModelNumber);
    }
  }
  *count = written;
  return status;
}

namespace {

// The path resolution cuts the text at its separators: it works on a copy.
template <typename Call>
uint32_t OnPathCopy(const char* path, int32_t* nodaStatus, Call call) {
  if (nodaStatus == nullptr) return kStatusInvalidArgument;
  *nodaStatus = 0;
  if (path == nullptr) return kStatusInvalidArgument;
  std::string copy(path);
  return call(copy.data());
}

}  // namespace

uint32_t CRM_GetNodaPropValFromPath(const char* path, char* value, uint32_t* length, int32_t* nodaStatus) {
  return OnPathCopy(path, nodaStatus,
                    [&](char* p) { return mal::MAL_GetNodaPropValFromPath(p, value, length, nodaStatus); });
}

uint32_t CRM_SetNodaPropValFromPath(const char* path, const char* value, int32_t length, int32_t* nodaStatus) {
  return OnPathCopy(path, nodaStatus,
                    [&](char* p) { return mal::MAL_SetNodaPropValFromPath(p, value, length, nodaStatus); });
}

uint32_t CRM_DoNodaActionFromPath(const char* path, uint32_t count, const char* const* parameters,
                                  int32_t* nodaStatus) {
  return OnPathCopy(path, nodaStatus,
                    [&](char* p) { return mal::MAL_DoNodaActionFromPath(p, count, parameters, nodaStatus); });
}

uint32_t CRM_GetFRUVPD(const uint8_t* wwn, uint8_t* buffer, uint32_t* length) {
  if (buffer == nullptr || length == nullptr) return kStatusInvalidArgument;
  std::memset(buffer, 0, *length);
  uint8_t port[8];
  std::memcpy(port, wwn, 8);
  Trace(kTraceVpd, "[CRM_GetFRUVPD] FRU VPD requested for port %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n", port[0],
        port[1], port[2], port[3], port[4], port[5], port[6], port[7]);
  const uint32_t asic = core::GetAdapterAsicType(wwn);
  uint8_t primary[8];
  if (core::GetFruVpdPortWwn(wwn, primary) == 0) std::memcpy(port, primary, 8);
  Trace(kTraceVpd, "[CRM_GetFRUVPD] Fetching FRU VPD for port %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n", port[0],
        port[1], port[2], port[3], port[4], port[5], port[6], port[7]);
  const int32_t board = core::GetBoardNumberFromWwn(port);
  Trace(kTraceVpd, "[CRM_GetFRUVPD] board = %d, asic = %u\n", board, asic);
  if (board < 0) return kStatusNotKorvatPort;
  std::vector<uint8_t> record(kFruVpdRecordSize, 0);
  uint32_t size = kFruVpdRecordSize;
  uint32_t status = 0;
  if (kvtaccess::IsCnaBoard(board) != 0 && (board & 0x100) != 0) {
    Trace(kTraceVpd, "[CRM_GetFRUVPD] Calling MAL_GetFRUVPD\n");
    uint32_t controller = 0, physical = 0, logical = 0, index = 0;
    status = Lookup().functionTags(port, &controller, &physical, &logical, &index);
    if (status == 0) status = mal::MAL_GetFRUVPD(controller, record.data(), &size);
  } else {
    uint32_t sli = 0;
    if (core::HbaGetAttributeValueByBoardNum(board, kAttributeSliLevel, &sli) != 0) sli = 0;
    status = sli < kSliLevelMailboxReader
                 ? static_cast<uint32_t>(kvtaccess::GetFRUVPD(static_cast<uint32_t>(board), record.data(), &size))
                 : kvtaccess::SC_GetFRUVPD(static_cast<uint32_t>(board), record.data(), &size);
  }
  if (asic > kAsicMovesFirmwareField) std::memmove(record.data() + 1030, record.data() + 1066, 36);
  if (status != 0) return status;
  return FormatFruVpd(record.data(), buffer, length);
}

uint32_t CRM_RunFwCli(const uint8_t* wwn, const char* command, const char* fileName) {
  Trace(kTraceCalls, "CRM_RunFwCli:");
  uint32_t controller = 0;
  if (const uint32_t s = ControllerTag(wwn, &controller)) return s;
  return mal::MAL_RetrieveFwCliData(controller, command, fileName);
}

uint32_t CRM_GetPortLinkReConfigInfo(const uint8_t* wwn, PortLinkReConfigInfo* info) {
  if (info == nullptr) return kStatusInvalidArgument;
  return ReadLinkConfigs(wwn, info);
}

uint32_t CRM_SetPortLinkReConfigInfo(const uint8_t* wwn, int32_t id, uint8_t factoryDefaults) {
  auto list = std::make_unique<PortLinkReConfigInfo>();
  std::memset(list.get(), 0, sizeof *list);
  if (const uint32_t s = ReadLinkConfigs(wwn, list.get())) return s;
  bool listed = false;
  for (const auto& entry : list->configs)
    if (entry.id != 0 && entry.id == static_cast<uint32_t>(id)) listed = true;
  if (factoryDefaults == 0 && (!listed || id == 0)) return kStatusInvalidArgument;
  uint32_t controller = 0;
  if (const uint32_t s = ControllerTag(wwn, &controller)) return s;
  return mal::MAL_SetLinkConfig(controller, static_cast<uint32_t>(id), factoryDefaults != 0);
}

uint32_t CRM_SetAdvertisedLineRate(const uint8_t* wwn, uint64_t rate) {
  Trace(kTraceBaseT, "\n%s: executing...", "CRM_SetAdvertisedLineRate()");
  uint32_t controller = 0, port = 0;
  if (const uint32_t s = GetTags10GBaseT(wwn, &controller, &port)) return s;
  mal::MalPortSpeedSettings speed{};
  if (mal::MAL_GetPhyPortSpeedSettings(port, &speed) != 0) return kStatusNotSupported;
  const uint64_t configured = SpeedOfText(speed.ConfiguredSpeed);
  return configured != 0 && configured == rate ? 0 : kStatusNotSupported;
}

uint32_t CRM_DiagSetNVP(const uint8_t* wwn, int32_t nvp) {
  Trace(kTraceBaseT, "\n%s: executing...", "CRM_DiagSetNVP()");
  uint32_t controller = 0, port = 0;
  if (const uint32_t s = GetTags10GBaseT(wwn, &controller, &port)) return s;
  const uint32_t s = mal::MAL_10GBaseT_SetCableNVP(port, nvp);
  if (s != 0) Trace(kTraceBaseT, "\n%s: MAL_10GBaseT_SetCableNVP() returned %d", "CRM_DiagSetNVP()", static_cast<int>(s));
  return s;
}

uint32_t getDriverParamVal(const uint8_t* wwn, const char* name, uint32_t* value) {
  if (name == nullptr || value == nullptr) return kStatusInvalidArgument;
  HBA_HANDLE handle = core::OpenLocalAdapterByWwn(wwn);
  if (handle == 0) return kNoLocalAdapter;
  uint32_t type = 0;
  const uint32_t typeStatus = Lookup().driverType(wwn, &type);
  core::CloseLocalAdapter(handle);
  if (typeStatus != 0) return kNoDriverType;
  uint32_t count = kDriverParamRoom;
  uint32_t s = kvtaccess::GetDriverParamCount(wwn, &count);
  if (s == kStatusMoreData || s == 191) s = kvtaccess::GetDriverParamCount(wwn, &count);
  if (s != 0) return s;
  // The list is this thread's own: another thread's count cannot refill it.
  const kvtaccess::DriverParamList& list = kvtaccess::ThreadDriverParamList();
  if (IsMiniportType(type)) {
    for (const kvtaccess::MiniportParamEntry& e : list.miniport)
      if (strncasecmp(e.name, name, sizeof e.name) == 0) {
        *value = e.currentValue;
        return 0;
      }
  } else {
    for (const kvtaccess::DriverParamEntry& e : list.port)
      if (strncasecmp(e.name, name, sizeof e.name) == 0) {
        *value = e.currentValue;
        return 0;
      }
  }
  Trace(kTraceDetail, "getDriverParamVal: driver param %s not found", name);
  return kStatusNotSupported;
}

uint32_t CRM_GetPriorityLevelList(const uint8_t* wwn, void* record) {
  Trace(kTraceCalls, "CRM_GetPriorityLevelList:");
  if (record == nullptr) return kStatusNullBuffer;
  uint32_t enabled = 0;
  if (Feature(wwn, kFeatureKorsitFc, &enabled) == 0 && enabled == 0) return kStatusHardwareNotSupported;
  plat::StoreU32(record, 0, 0);
  uint32_t level = 0;
  const uint32_t s = getDriverParamVal(wwn, "BwayPriority", &level);
  if (s == 0) plat::StoreU32(record, 0, level);
  // A driver without the parameter leaves the port's level at 0.
  else if (s != kStatusNotSupported) return s;
  return remote::fabric::GetFabricObject(wwn, record);
}

}  // namespace cnaconfig
