// NIC function settings (network boot, transmit-rate limit, SR-IOV, VEPA)
// and the function's SR-IOV virtual functions.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "cna/config/ConfigCommon.h"
#include "cna/config/ConfigOperations.h"
#include "cna/mal/MalOperations.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalSetters.h"

namespace cnaconfig {

namespace {

constexpr int32_t kStateUnknown = 2;
constexpr uint16_t kQosVersion = 1;
constexpr uint16_t kQosTypeNic = 1;
constexpr int32_t kMinRate = 10;
constexpr int32_t kMaxRate = 1000;

// The NIC function's physical tag; 106 when the WWN names no converged
// function, any other failing lookup's own status.
uint32_t NicTag(const uint8_t* wwn, const char* caller, uint32_t* physical) {
  uint32_t controller = 0, logical = 0, index = 0;
  const uint32_t s = Lookup().functionTags(wwn, &controller, physical, &logical, &index);
  if (s != 0) {
    Trace(kTraceNic, "%s: KvtGetCNATags returned error 0x%08x.", caller, s);
    return NoSuchFunction(s) ? kStatusIllegalMac : s;
  }
  Trace(kTraceNic, "%s: KvtGetCNATags returned: beTag=%u, PHTag=%u, LHTag=%u, LHIdx=%u", caller, controller, *physical,
        logical, index);
  return 0;
}

// The feature query of 380 marks the adapter's cached attributes for refresh.
uint32_t Refresh(const uint8_t* wwn) {
  uint32_t value = 0;
  return Feature(wwn, kFeatureRefreshAttrs, &value);
}

uint32_t ReadNic(uint32_t physical, const char* caller, mal::MalNicProperties* p) {
  std::memset(p, 0, sizeof *p);
  const uint32_t s = mal::MAL_GetNicPhysicalProperties(physical, p);
  if (s != 0) Trace(kTraceNic, "%s: MAL_GetNicPhysicalProperties returned error 0x%08x.", caller, s);
  return s;
}

// A set request that leaves every field but the ones the caller fills.
mal::MalNicSettings Unchanged() {
  mal::MalNicSettings settings{};
  settings.unused = -1;
  settings.MaxBitsPerSecond = -1;
  settings.SRIOVState = -1;
  settings.VEPAState = -1;
  return settings;
}

uint32_t Send(uint32_t physical, const char* caller, const mal::MalNicSettings& settings) {
  const uint32_t s = mal::MAL_SetNicPhysicalProperties(physical, &settings);
  if (s != 0) Trace(kTraceNic, "%s: MAL_SetNicPhysicalProperties returned error 0x%08x.", caller, s);
  return s;
}

// The prelude of the network-boot setters: refresh, tags, properties.
uint32_t BootPrelude(const uint8_t* wwn, const char* caller, uint32_t* physical, mal::MalNicProperties* p) {
  if (Refresh(wwn) != 0) return kStatusError;
  if (const uint32_t s = NicTag(wwn, caller, physical)) return s;
  if (const uint32_t s = ReadNic(*physical, caller, p)) return s;
  return p->networkBoot.NetworkBootState == kStateUnknown ? kStatusNotForThisNicFunction : 0;
}

bool FeatureOffOrUnreadable(const uint8_t* wwn, uint32_t tag) { return !FeatureOn(wwn, tag); }

// The prelude of the SR-IOV and VEPA setters: the feature, refresh, tags
// (any failing lookup's own status), properties.
uint32_t StatePrelude(const uint8_t* wwn, uint32_t feature, const char* caller, uint32_t* physical,
                      mal::MalNicProperties* p) {
  if (FeatureOffOrUnreadable(wwn, feature)) return kStatusHardwareOrFirmwareNotSupported;
  if (const uint32_t s = Refresh(wwn)) return s;
  uint32_t controller = 0, logical = 0, index = 0;
  if (const uint32_t s = Lookup().functionTags(wwn, &controller, physical, &logical, &index)) return s;
  return ReadNic(*physical, caller, p);
}

}  // namespace

uint32_t CRM_NIC_SetBootEnabled(const uint8_t* wwn, uint8_t enable) {
  uint32_t physical = 0;
  mal::MalNicProperties p;
  if (const uint32_t s = BootPrelude(wwn, "CRM_NIC_SetBootEnabled", &physical, &p)) return s;
  const int32_t wanted = enable != 0 ? 1 : 0;
  if (p.networkBoot.NetworkBootState == wanted) return 0;
  return mal::MAL_SetNetbootParams(physical, wanted ? p.networkBoot.NetworkBootMethod : nullptr, wanted);
}

uint32_t CRM_NIC_SetNetbootParams(const uint8_t* wwn, int32_t enable, const char* parameter) {
  uint32_t physical = 0;
  mal::MalNicProperties p;
  if (const uint32_t s = BootPrelude(wwn, "CRM_NIC_SetNetbootParams", &physical, &p)) return s;
  if (enable == 0 && p.networkBoot.NetworkBootState == 0) return 0;
  return mal::MAL_SetNetbootParams(physical, parameter, enable);
}

uint32_t CRM_NIC_GetQoS(const uint8_t* wwn, NicQoS* qos) {
  constexpr const char* kName = "CRM_NIC_GetQoS()";
  uint32_t physical = 0;
  if (const uint32_t s = NicTag(wwn, kName, &physical)) return s;
  mal::MalNicProperties p;
  if (const uint32_t s = ReadNic(physical, kName, &p)) return s;
  qos->Version = kQosVersion;
  qos->Type = kQosTypeNic;
  qos->MaxBitsPerSecond = static_cast<uint16_t>(p.MaxBitsPerSecond & 0xFFFF);
  Trace(kTraceNic, "%s: Current QoS Information\n  MaxBitsPerSecond  = %d\n", kName, p.MaxBitsPerSecond);
  return 0;
}

uint32_t CRM_NIC_SetQoS(const uint8_t* wwn, const NicQoS* qos) {
  constexpr const char* kName = "CRM_NIC_SetQoS()";
  uint32_t physical = 0;
  if (const uint32_t s = NicTag(wwn, kName, &physical)) return s;
  if (qos->Version != kQosVersion) {
    Trace(kTraceNic, "\n%s: QoS structure version 0x%x, expected 0x%x", kName, qos->Version, kQosVersion);
    return kStatusQosVersionMismatch;
  }
  const int32_t rate = qos->MaxBitsPerSecond;
  if (rate < kMinRate || rate > kMaxRate) {
    Trace(kTraceNic, "\n%s: MaxBitsPerSecond of 0x%x not in valid range of 0x%x to 0x%x", kName, rate, kMinRate,
          kMaxRate);
    return kStatusCnaMaximumExceeded;
  }
  Trace(kTraceNic, "%s: New QoS Information\n  MaxBitsPerSecond  = %d\n", kName, rate);
  mal::MalNicSettings settings = Unchanged();
  settings.MaxBitsPerSecond = rate;
  return Send(physical, kName, settings);
}

uint32_t CRM_NIC_SetSRIOVEnabled(const uint8_t* wwn, uint8_t state) {
  constexpr const char* kName = "CRM_NIC_SetSRIOVEnabled";
  uint32_t physical = 0;
  mal::MalNicProperties p;
  if (const uint32_t s = StatePrelude(wwn, kFeatureNicFunction, kName, &physical, &p)) return s;
  if (p.SRIOVState == kStateUnknown) return kStatusHardwareOrFirmwareNotSupported;
  mal::MalNicSettings settings = Unchanged();
  settings.SRIOVState = state != 0 ? 1 : 0;
  return Send(physical, kName, settings);
}

uint32_t CRM_NIC_SetVEPAState(const uint8_t* wwn, uint8_t state) {
  constexpr const char* kName = "CRM_NIC_SetVEPAState";
  uint32_t physical = 0;
  mal::MalNicProperties p;
  if (const uint32_t s = StatePrelude(wwn, kFeatureProfileChannels, kName, &physical, &p)) return s;
  if (p.VEPAState == kStateUnknown || p.SRIOVState == kStateUnknown) return kStatusHardwareOrFirmwareNotSupported;
  if (p.SRIOVState == 0) return kStatusVepaRefused;
  mal::MalNicSettings settings = Unchanged();
  settings.VEPAState = state != 0 ? 1 : 0;
  return Send(physical, kName, settings);
}

uint32_t CRM_GetVirtualFunctionList(const uint8_t* wwn, VirtualFunctionList* list) {
  if (list == nullptr || list->count == 0) return kStatusInvalidArgument;
  if (FeatureOffOrUnreadable(wwn, kFeatureNicFunction)) return kStatusHardwareOrFirmwareNotSupported;
  uint32_t controller = 0, physical = 0, logical = 0, index = 0;
  if (const uint32_t s = Lookup().functionTags(wwn, &controller, &physical, &logical, &index)) return s;
  uint32_t count = list->count;
  std::vector<uint8_t> macs(6 * static_cast<size_t>(count));
  const uint32_t s = mal::MAL_GetNicLogicalHbaMacs(physical, &count, macs.data());
  const uint32_t room = list->count;
  list->count = count;
  if (s != 0) return s;
  for (uint32_t i = 0; i < count && i < room; ++i) {
    list->entries[i] = {};
    std::memcpy(list->entries[i].mac, macs.data() + 6 * i, 6);
  }
  return 0;
}

uint32_t CRM_GetVirtualFunctionProperties(const uint8_t* wwn, uint64_t mac, VirtualFunctionProperties* props) {
  if (props == nullptr) return kStatusInvalidArgument;
  if (FeatureOffOrUnreadable(wwn, kFeatureNicFunction)) return kStatusHardwareOrFirmwareNotSupported;
  if (props->version != 1) {
    props->version = 1;
    return kStatusBadVersion;
  }
  uint32_t controller = 0, physical = 0, logical = 0, index = 0;
  if (const uint32_t s = Lookup().functionTags(wwn, &controller, &physical, &logical, &index)) return s;
  uint8_t address[6];
  std::memcpy(address, &mac, 6);
  mal::MalLogicalNicLink link{};
  if (const uint32_t s = mal::MAL_GetNicLogicalHbaLinkInfo(physical, address, &link)) return s;
  props->flags = 0;
  props->vlanId = static_cast<uint32_t>(link.VLANID);
  props->linkState = strcasecmp(link.LinkStatus, "up") == 0 ? 1 : strcasecmp(link.LinkStatus, "down") == 0 ? 0 : -1;
  if (link.TxRate >= 1000)
    std::snprintf(props->txRate, sizeof props->txRate, "%d Gbit/sec", static_cast<int>(link.TxRate / 1000));
  else
    std::snprintf(props->txRate, sizeof props->txRate, "%d Mbit/sec", static_cast<int>(link.TxRate));
  return 0;
}

uint8_t CRM_RunningInVM() { return Lookup().nicVirtualFunctionSeen() ? 1 : 0; }

}  // namespace cnaconfig
