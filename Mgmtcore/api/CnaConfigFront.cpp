// The RM_ operations of the converged port, function and channel
// configuration family: one row each (trace line, checks, variant), the
// legs beside it. Steps of their own: the port enable waits for another
// host's port to answer again, the remote personality list comes in
// pieces, and the virtual functions go to the local layer only for this
// host's address. RM_GetPortState and RM_SetAdapterAttribute of the same
// family are in FrontOperations.cpp.
#include <cstdint>
#include <cstring>

#include "api/Branches.h"
#include "api/FrontTable.h"
#include "api/HostAddress.h"
#include "api/Status.h"
#include "mgmtcore/rm_cna.h"
#include "plat/clock.h"
#include "plat/export.h"

using namespace api;

namespace {

constexpr CheckStep kOut186{ArgumentCheck::NullOut, kStatusNullBuffer};
constexpr CheckStep kOut4{ArgumentCheck::NullOut, kStatusInvalidArgument};
constexpr CheckStep kName4{ArgumentCheck::NullName, kStatusInvalidArgument};
constexpr CheckStep kCount4{ArgumentCheck::ZeroCount, kStatusInvalidArgument};

constexpr FrontRow Row(const char* name, Variant variant, const char* trace = nullptr,
                       std::array<CheckStep, 3> checks = {}) {
  return {name, variant, checks, kStatusNotSupported, trace};
}

constexpr FrontRow kRows[] = {
    TracedRow("RM_SetPortEnabled", Variant::Full, "RM_SetPortEnabled:"),
    TracedRow("RM_GetQoS", Variant::Full, "RM_GetQoS:", {kOut186}),
    TracedRow("RM_SetQoS", Variant::WithoutCim, "RM_SetQoS:", {kOut186}),
    TracedRow("RM_ListProfiles", Variant::Full, "RM_ListProfiles"),
    TracedRow("RM_SetPortProtocols", Variant::CimRefused, "RM_SetPortProtocols"),
    TracedRow("RM_GetAdapterPersonalityInfo", Variant::Full, "RM_GetAdapterPersonalityInfo:", {kOut4}),
    TracedRow("RM_ChangeAdapterPersonality", Variant::Full, "RM_ChangeAdapterPersonality:", {kName4}),
    TracedRow("RM_SetVNTagConfigInfo", Variant::Full),
    TracedRow("RM_Get_VK_EventLogConfigDataAll", Variant::Full, nullptr, {kOut4}),
    TracedRow("RM_Set_VK_EventLogConfigDataModule", Variant::Full, nullptr, {kOut4}),
    TracedRow("RM_Set_VK_EventLogTraceLevel", Variant::Full),
    TracedRow("RM_Set_VK_DefaultLoggingConfig", Variant::Full),
    TracedRow("RM_SetAdvertisedLineRate", Variant::WithoutCim),
    TracedRow("RM_SetPhyPortSpeedSettings", Variant::Full, nullptr, {kCount4}),
    TracedRow("RM_GetVirtualFunctionList", Variant::Full, nullptr, {kOut4}),
    TracedRow("RM_GetVirtualFunctionProperties", Variant::Full, nullptr, {kOut4}),
    TracedRow("RM_SetAriFuncs", Variant::Full),
    // Served on this host's ports only: another host's port gets 122.
    TracedRow("RM_EraseAdapterConfig", Variant::CimRefused),
    TracedRow("RM_GetChannelMgmtCNAInfo", Variant::Full),
    TracedRow("RM_SetChannelMgmtCNAInfo", Variant::Full),
    TracedRow("RM_GetChannelMgmtPortInfo", Variant::Full),
    TracedRow("RM_SetChannelMgmtPortInfo", Variant::Full),
    TracedRow("RM_GetAdapterPortConfig", Variant::Full),
    TracedRow("RM_SetAdapterPortConfig", Variant::Full),
    TracedRow("RM_SetAdapterPortConfigDefaults", Variant::Full),
    TracedRow("RM_GetPortLinkReConfigInfo", Variant::Full),
    TracedRow("RM_SetPortLinkReConfigInfo", Variant::Full),
    // Served on this host's ports only: another host's port gets 2.
    TracedRow("RM_RunFwCli", Variant::CimRefused),
};

consteval const FrontRow& Find(std::string_view name) { return FindRow(kRows, name); }

// A port restarting after the change that did not answer in time: the
// low byte 252 or 254, or 302.
bool PortRestarting(uint32_t status) {
  const uint32_t low = status & 0xFFu;
  return low == 252 || low == 254 || status == kStatusRemoteTimeout;
}

constexpr uint64_t kRestartSettleMs = 500;
constexpr uint64_t kPollPauseMs = 1000;
constexpr int kPolls = 90;

// Polls the port until it answers (0) or the polls run out; the last
// answer is the operation's.
uint32_t WaitForPort(RM_HostAddr host, HBA_WWN wwn) {
  plat::sleepMs(kRestartSettleMs);
  uint32_t status = kStatusError;
  for (int poll = 0; poll < kPolls; ++poll) {
    status = RM_QueryHBA(host, wwn);
    if (status == kStatusOk) break;
    plat::sleepMs(kPollPauseMs);
  }
  return status;
}

uint32_t EntryCount(const void* info) {
  uint32_t count = 0;
  std::memcpy(&count, info, sizeof count);
  return count;
}

// Each remote reply copies the entries that fit at the offset and moves
// it on; the first one also sets the record's count to the adapter's
// total (7 when the caller's capacity is smaller). A reply that adds no
// entry ends the read with 1: asking again would get the same reply.
uint32_t GetAllAdapterPersonalityInfo(RM_HostAddr host, HBA_WWN wwn, void* info) {
  uint32_t offset = 0;
  for (;;) {
    const uint32_t before = offset;
    const uint32_t status = Remote().GetAdapterPersonalityInfo(host, wwn, info, &offset);
    if (status != kStatusOk || offset >= EntryCount(info)) return status;
    if (offset <= before) return kStatusError;
  }
}

}  // namespace

// A local port's status comes back unchanged: the local layer has already
// waited for the change, and a poll of this host's port always answers 0.
KVT_EXPORT RM_STATUS RM_SetPortEnabled(RM_HostAddr host, HBA_WWN wwn, uint8_t enable, uint32_t* detail) {
  bool remote = false;
  const uint32_t status = RouteRow(Find("RM_SetPortEnabled"), host, wwn.wwn, {},
                                   {.cim = [&] { return Cim().SetPortEnabled(host, wwn, enable, detail); },
                                    .local =
                                        [&] {
                                          // The local layer writes a one-byte outcome; the caller's
                                          // word gets it whole (0 after a refusal: nothing changed).
                                          uint8_t outcome = 0;
                                          const uint32_t s = LRM_SetPortEnabled(wwn, enable, &outcome);
                                          if (detail != nullptr) *detail = outcome;
                                          return s;
                                        },
                                    .remote =
                                        [&] {
                                          remote = true;
                                          return Remote().SetPortEnabled(host, wwn, enable, detail);
                                        }});
  return remote && PortRestarting(status) ? WaitForPort(host, wwn) : status;
}

KVT_EXPORT RM_STATUS RM_GetQoS(RM_HostAddr host, HBA_WWN wwn, void* qos) {
  return RouteRow(Find("RM_GetQoS"), host, wwn.wwn, {.out = qos},
                  {.cim = [&] { return Cim().GetQoS(host, wwn, qos); },
                   .local = [&] { return LRM_GetQoS(wwn, qos); },
                   .remote = [&] { return Remote().GetQoS(host, wwn, qos); }});
}

KVT_EXPORT RM_STATUS RM_SetQoS(RM_HostAddr host, HBA_WWN wwn, void* qos) {
  return RouteRow(
      Find("RM_SetQoS"), host, wwn.wwn, {.out = qos},
      {.local = [&] { return LRM_SetQoS(wwn, qos); }, .remote = [&] { return Remote().SetQoS(host, wwn, qos); }});
}

KVT_EXPORT RM_STATUS RM_ListProfiles(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RouteRow(Find("RM_ListProfiles"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().ListProfiles(host, wwn, list); },
                   .local = [&] { return LRM_ListProfiles(wwn, list); },
                   .remote = [&] { return Remote().ListProfiles(host, wwn, list); }});
}

KVT_EXPORT RM_STATUS RM_SetPortProtocols(RM_HostAddr host, HBA_WWN wwn, void* protocols, uint32_t key) {
  return RouteRow(Find("RM_SetPortProtocols"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_SetPortProtocols(wwn, protocols, static_cast<int32_t>(key)); },
                   .remote = [&] { return Remote().SetPortProtocols(host, wwn, protocols, key); }});
}

KVT_EXPORT RM_STATUS RM_GetAdapterPersonalityInfo(RM_HostAddr host, HBA_WWN wwn, void* info) {
  return RouteRow(Find("RM_GetAdapterPersonalityInfo"), host, wwn.wwn, {.out = info},
                  {.cim = [&] { return Cim().GetAdapterPersonalityInfo(host, wwn, info); },
                   .local = [&] { return LRM_GetAdapterPersonalityInfo(wwn, info); },
                   .remote = [&] { return GetAllAdapterPersonalityInfo(host, wwn, info); }});
}

KVT_EXPORT RM_STATUS RM_ChangeAdapterPersonality(RM_HostAddr host, HBA_WWN wwn, const char* personality) {
  return RouteRow(Find("RM_ChangeAdapterPersonality"), host, wwn.wwn, {.name = personality},
                  {.cim = [&] { return Cim().ChangeAdapterPersonality(host, wwn, personality); },
                   .local = [&] { return LRM_ChangeAdapterPersonality(wwn, personality); },
                   .remote = [&] { return Remote().ChangeAdapterPersonality(host, wwn, personality); }});
}

KVT_EXPORT RM_STATUS RM_SetVNTagConfigInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_SetVNTagConfigInfo"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().SetVNTagConfigInfo(host, wwn, record); },
                   .local = [&] { return LRM_SetVNTagConfigInfo(wwn, record); },
                   .remote = [&] { return Remote().SetVNTagConfigInfo(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_Get_VK_EventLogConfigDataAll(RM_HostAddr host, HBA_WWN wwn, void* configuration) {
  return RouteRow(Find("RM_Get_VK_EventLogConfigDataAll"), host, wwn.wwn, {.out = configuration},
                  {.cim = [&] { return Cim().Get_VK_EventLogConfigDataAll(host, wwn, configuration); },
                   .local = [&] { return LRM_Get_VK_EventLogConfigDataAll(wwn, configuration); },
                   .remote = [&] { return Remote().Get_VK_EventLogConfigDataAll(host, wwn, configuration); }});
}

KVT_EXPORT RM_STATUS RM_Set_VK_EventLogConfigDataModule(RM_HostAddr host, HBA_WWN wwn, void* module) {
  return RouteRow(Find("RM_Set_VK_EventLogConfigDataModule"), host, wwn.wwn, {.out = module},
                  {.cim = [&] { return Cim().Set_VK_EventLogConfigDataModule(host, wwn, module); },
                   .local = [&] { return LRM_Set_VK_EventLogConfigDataModule(wwn, module); },
                   .remote = [&] { return Remote().Set_VK_EventLogConfigDataModule(host, wwn, module); }});
}

// The CIM route takes the first four values only.
KVT_EXPORT RM_STATUS RM_Set_VK_EventLogTraceLevel(RM_HostAddr host, HBA_WWN wwn, uint32_t level, uint32_t module,
                                                  uint32_t destination1, uint32_t destination2, uint32_t destination3) {
  const auto i = [](uint32_t v) { return static_cast<int32_t>(v); };
  return RouteRow(
      Find("RM_Set_VK_EventLogTraceLevel"), host, wwn.wwn, {},
      {.cim = [&] { return Cim().Set_VK_EventLogTraceLevel(host, wwn, level, module, destination1, destination2); },
       .local =
           [&] {
             return LRM_Set_VK_EventLogTraceLevel(wwn, i(level), i(module), i(destination1), i(destination2),
                                                  i(destination3));
           },
       .remote =
           [&] {
             return Remote().Set_VK_EventLogTraceLevel(host, wwn, level, module, destination1, destination2,
                                                       destination3);
           }});
}

KVT_EXPORT RM_STATUS RM_Set_VK_DefaultLoggingConfig(RM_HostAddr host, HBA_WWN wwn) {
  return RouteRow(Find("RM_Set_VK_DefaultLoggingConfig"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().Set_VK_DefaultLoggingConfig(host, wwn); },
                   .local = [&] { return LRM_Set_VK_DefaultLoggingConfig(wwn); },
                   .remote = [&] { return Remote().Set_VK_DefaultLoggingConfig(host, wwn); }});
}

KVT_EXPORT RM_STATUS RM_SetAdvertisedLineRate(RM_HostAddr host, HBA_WWN wwn, uint64_t rate) {
  return RouteRow(Find("RM_SetAdvertisedLineRate"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_SetAdvertisedLineRate(wwn, rate); },
                   .remote = [&] { return Remote().SetAdvertisedLineRate(host, wwn, rate); }});
}

KVT_EXPORT RM_STATUS RM_SetPhyPortSpeedSettings(RM_HostAddr host, HBA_WWN wwn, const char* speed, uint32_t count,
                                                uint32_t value) {
  return RouteRow(Find("RM_SetPhyPortSpeedSettings"), host, wwn.wwn, {.count = count},
                  {.cim = [&] { return Cim().SetPhyPortSpeedSettings(host, wwn, speed, count, value); },
                   .local =
                       [&] {
                         return LRM_SetPhyPortSpeedSettings(wwn, speed, static_cast<int32_t>(count),
                                                            static_cast<int32_t>(value));
                       },
                   .remote = [&] { return Remote().SetPhyPortSpeedSettings(host, wwn, speed, count, value); }});
}

// Only this host's address (kind byte 0) reaches the local layer; any
// other, a TCP host naming a port of this host included, goes out.
KVT_EXPORT RM_STATUS RM_GetVirtualFunctionList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  const auto remote = [&] { return Remote().GetVirtualFunctionList(host, wwn, list); };
  return RouteRow(Find("RM_GetVirtualFunctionList"), host, wwn.wwn, {.out = list},
                  {.cim = [&] { return Cim().GetVirtualFunctionList(host, wwn, list); },
                   .local = [&] { return IsThisHostAddress(host) ? LRM_GetVirtualFunctionList(wwn, list) : remote(); },
                   .remote = remote});
}

KVT_EXPORT RM_STATUS RM_GetVirtualFunctionProperties(RM_HostAddr host, HBA_WWN wwn, uint64_t function, void* record) {
  const auto remote = [&] { return Remote().GetVirtualFunctionProperties(host, wwn, function, record); };
  return RouteRow(
      Find("RM_GetVirtualFunctionProperties"), host, wwn.wwn, {.out = record},
      {.cim = [&] { return Cim().GetVirtualFunctionProperties(host, wwn, function, record); },
       .local =
           [&] { return IsThisHostAddress(host) ? LRM_GetVirtualFunctionProperties(wwn, function, record) : remote(); },
       .remote = remote});
}

KVT_EXPORT RM_STATUS RM_SetAriFuncs(RM_HostAddr host, HBA_WWN wwn, uint32_t setting) {
  return RouteRow(Find("RM_SetAriFuncs"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().SetAriFuncs(host, wwn, setting); },
                   .local = [&] { return LRM_SetAriFuncs(wwn, static_cast<int32_t>(setting)); },
                   .remote = [&] { return Remote().SetAriFuncs(host, wwn, setting); }});
}

KVT_EXPORT RM_STATUS RM_EraseAdapterConfig(RM_HostAddr host, HBA_WWN wwn, uint32_t scope, uint32_t value) {
  return RouteRow(
      Find("RM_EraseAdapterConfig"), host, wwn.wwn, {},
      {.local = [&] { return LRM_EraseAdapterConfig(wwn, static_cast<int32_t>(scope), static_cast<int32_t>(value)); },
       .remote = [] { return kStatusLocalOnly; }});
}

KVT_EXPORT RM_STATUS RM_GetChannelMgmtCNAInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_GetChannelMgmtCNAInfo"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().GetChannelMgmtCNAInfo(host, wwn, record); },
                   .local = [&] { return LRM_GetChannelMgmtCNAInfo(wwn, record); },
                   .remote = [&] { return Remote().GetChannelMgmtCNAInfo(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_SetChannelMgmtCNAInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_SetChannelMgmtCNAInfo"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().SetChannelMgmtCNAInfo(host, wwn, record); },
                   .local = [&] { return LRM_SetChannelMgmtCNAInfo(wwn, record); },
                   .remote = [&] { return Remote().SetChannelMgmtCNAInfo(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_GetChannelMgmtPortInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_GetChannelMgmtPortInfo"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().GetChannelMgmtPortInfo(host, wwn, record); },
                   .local = [&] { return LRM_GetChannelMgmtPortInfo(wwn, record); },
                   .remote = [&] { return Remote().GetChannelMgmtPortInfo(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_SetChannelMgmtPortInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_SetChannelMgmtPortInfo"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().SetChannelMgmtPortInfo(host, wwn, record); },
                   .local = [&] { return LRM_SetChannelMgmtPortInfo(wwn, record); },
                   .remote = [&] { return Remote().SetChannelMgmtPortInfo(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_GetAdapterPortConfig(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_GetAdapterPortConfig"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().GetAdapterPortConfig(host, wwn, record); },
                   .local = [&] { return LRM_GetAdapterPortConfig(wwn, record); },
                   .remote = [&] { return Remote().GetAdapterPortConfig(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_SetAdapterPortConfig(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_SetAdapterPortConfig"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().SetAdapterPortConfig(host, wwn, record); },
                   .local = [&] { return LRM_SetAdapterPortConfig(wwn, record); },
                   .remote = [&] { return Remote().SetAdapterPortConfig(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_SetAdapterPortConfigDefaults(RM_HostAddr host, HBA_WWN wwn) {
  return RouteRow(Find("RM_SetAdapterPortConfigDefaults"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().SetAdapterPortConfigDefaults(host, wwn); },
                   .local = [&] { return LRM_SetAdapterPortConfigDefaults(wwn); },
                   .remote = [&] { return Remote().SetAdapterPortConfigDefaults(host, wwn); }});
}

KVT_EXPORT RM_STATUS RM_GetPortLinkReConfigInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_GetPortLinkReConfigInfo"), host, wwn.wwn, {},
                  {.cim = [&] { return Cim().GetPortLinkReConfigInfo(host, wwn, record); },
                   .local = [&] { return LRM_GetPortLinkReConfigInfo(wwn, record); },
                   .remote = [&] { return Remote().GetPortLinkReConfigInfo(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_SetPortLinkReConfigInfo(RM_HostAddr host, HBA_WWN wwn, uint32_t configuration, uint8_t value) {
  return RouteRow(
      Find("RM_SetPortLinkReConfigInfo"), host, wwn.wwn, {},
      {.cim = [&] { return Cim().SetPortLinkReConfigInfo(host, wwn, configuration, value); },
       .local = [&] { return LRM_SetPortLinkReConfigInfo(wwn, static_cast<int32_t>(configuration), value); },
       .remote = [&] { return Remote().SetPortLinkReConfigInfo(host, wwn, configuration, value); }});
}

KVT_EXPORT RM_STATUS RM_RunFwCli(RM_HostAddr host, HBA_WWN wwn, const char* command, char* response) {
  return RouteRow(
      Find("RM_RunFwCli"), host, wwn.wwn, {},
      {.local = [&] { return LRM_RunFwCli(wwn, command, response); }, .remote = [] { return kStatusNotSupported; }});
}
