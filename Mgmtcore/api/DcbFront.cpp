// The RM_ operations of the DCB, FCoE and firmware event-log family: one
// row each (trace line of the RM_CNA_ rows, view-selector and null checks,
// variant), the legs beside it. Steps of their own: the FCF list's
// capacity word is checked before anything else, and the plain priority
// bitmaps go to another host inside the 48-byte record of the extended
// form.
#include <array>
#include <cstdint>
#include <cstring>

#include "api/Branches.h"
#include "api/FrontTable.h"
#include "api/Status.h"
#include "mgmtcore/rm_cna.h"
#include "plat/export.h"

using namespace api;

namespace {

constexpr CheckStep kOut{ArgumentCheck::NullOut, kStatusNullBuffer};
constexpr CheckStep kView{ArgumentCheck::BadView, 21};  // "Parameter Value Invalid"

constexpr FrontRow Row(const char* name, Variant variant, const char* trace, std::array<CheckStep, 3> checks = {}) {
  return {name, variant, checks, kStatusNotSupported, trace};
}

constexpr FrontRow kRows[] = {
    // The older FCoE chip's records: no trace, no check, a CIM host refused.
    TracedRow("RM_CEE_GetAddlParams", Variant::CimRefused, nullptr),
    TracedRow("RM_GetEtsPgInfo", Variant::CimRefused, nullptr),
    TracedRow("RM_SetEtsPgInfo", Variant::CimRefused, nullptr),
    TracedRow("RM_GetFcoeFipParams", Variant::CimRefused, nullptr),
    TracedRow("RM_SetFcoeFipParams", Variant::CimRefused, nullptr),
    TracedRow("RM_GetFcfList", Variant::WithoutCim, nullptr),

    TracedRow("RM_CNA_GetLldp", Variant::Full, "RM_CNA_GetLldp:", {kOut}),
    TracedRow("RM_CNA_SetLldp", Variant::Full, "RM_CNA_SetLldp:", {kOut}),
    TracedRow("RM_CNA_GetDcbxPortVars", Variant::Full, "RM_CNA_GetDcbxPortVars:", {kOut}),
    TracedRow("RM_CNA_SetDcbxPortVars", Variant::Full, "RM_CNA_SetDcbxPortVars:", {kOut}),
    TracedRow("RM_CNA_GetPFC", Variant::Full, "RM_CNA_GetPFC:", {kView, kOut}),
    TracedRow("RM_CNA_SetPFC", Variant::Full, "RM_CNA_SetPFC:", {kOut}),
    TracedRow("RM_CNA_GetPGPriorityBitmaps", Variant::Full, "RM_CNA_GetPGPriorityBitmaps:", {kView, kOut}),
    TracedRow("RM_CNA_SetPGPriorityBitmaps", Variant::Full, "RM_CNA_SetPGPriorityBitmaps:", {kOut}),
    TracedRow("RM_CNA_SetPGPriorityBitmapsExt", Variant::Full, "RM_CNA_SetPGPriorityBitmapsExt:", {kOut}),
    TracedRow("RM_CNA_GetPGBandwidth", Variant::Full, "RM_CNA_GetPGBandwidth:", {kView, kOut}),
    TracedRow("RM_CNA_SetPGBandwidth", Variant::Full, "RM_CNA_SetPGBandwidth:", {kOut}),
    TracedRow("RM_CNA_GetPGSetting", Variant::Full, "RM_CNA_GetPGSetting:", {kView, kOut}),
    TracedRow("RM_CNA_SetPGSetting", Variant::Full, "RM_CNA_SetPGSetting:", {kOut}),
    TracedRow("RM_CNA_GetTLV", Variant::Full, "RM_CNA_GetTLV:", {kView, kOut}),
    TracedRow("RM_CNA_SetTLV", Variant::Full, "RM_CNA_SetTLV:", {kOut}),
    TracedRow("RM_CNA_GetCEE_Params", Variant::Full, "RM_CNA_GetCEE_Params:", {kOut}),
    TracedRow("RM_CNA_SetCEE_Params", Variant::Full, "RM_CNA_SetCEE_Params:", {kOut}),
    TracedRow("RM_CNA_GetQCN_Params", Variant::WithoutCim, "RM_CNA_GetQCN_Params:", {kOut}),
    TracedRow("RM_CNA_SetQCN_Params", Variant::WithoutCim, "RM_CNA_SetQCN_Params:", {kOut}),
    TracedRow("RM_CNA_FCOE_GetFIPParams", Variant::Full, "RM_CNA_FCOE_GetFIPParams:", {kOut}),
    TracedRow("RM_CNA_FCOE_SetFIPParams", Variant::Full, "RM_CNA_FCOE_SetFIPParams:", {kOut}),
    TracedRow("RM_CNA_FCOE_GetFCFConnectList", Variant::Full, "RM_CNA_FCOE_GetFCFConnectList:", {kOut}),
    TracedRow("RM_CNA_FCOE_SetFCFConnectList", Variant::Full, "RM_CNA_FCOE_SetFCFConnectList:", {kOut}),
    TracedRow("RM_CNA_FCOE_GetFcfList", Variant::Full, "RM_CNA_FCOE_GetFcfList:", {kOut}),
    TracedRow("RM_CNA_GetEventLog", Variant::WithoutCim, "RM_CNA_GetEventLog:", {kOut}),
    TracedRow("RM_CNA_ClearEventLog", Variant::WithoutCim, "RM_CNA_ClearEventLog:"),
};

consteval const FrontRow& Find(std::string_view name) { return FindRow(kRows, name); }

}  // namespace

// ---- The older FCoE chip -----------------------------------------------------

KVT_EXPORT RM_STATUS RM_CEE_GetAddlParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_CEE_GetAddlParams"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_CEE_GetAddlParams(wwn, record); },
                   .remote = [&] { return Remote().CEE_GetAddlParams(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_GetEtsPgInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_GetEtsPgInfo"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_GetEtsPgInfo(wwn, record); },
                   .remote = [&] { return Remote().GetEtsPgInfo(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_SetEtsPgInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_SetEtsPgInfo"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_SetEtsPgInfo(wwn, record); },
                   .remote = [&] { return Remote().SetEtsPgInfo(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_GetFcoeFipParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_GetFcoeFipParams"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_GetFcoeFipParams(wwn, record); },
                   .remote = [&] { return Remote().GetFcoeFipParams(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_SetFcoeFipParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_SetFcoeFipParams"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_SetFcoeFipParams(wwn, record); },
                   .remote = [&] { return Remote().SetFcoeFipParams(host, wwn, record); }});
}

// The capacity word comes first, before the port gate; a null list is
// refused before the word is read.
KVT_EXPORT RM_STATUS RM_GetFcfList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  if (list == nullptr) return kStatusNullBuffer;
  uint32_t capacity = 0;
  std::memcpy(&capacity, list, sizeof capacity);
  if (capacity == 0 || capacity > RM_FCF_LIST_MAX_ENTRIES) return kStatusInvalidArgument;
  return RouteRow(Find("RM_GetFcfList"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_GetFcfList(wwn, list); },
                   .remote = [&] { return Remote().GetFcfList(host, wwn, list); }});
}

// ---- DCB ---------------------------------------------------------------------

KVT_EXPORT RM_STATUS RM_CNA_GetLldp(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_CNA_GetLldp"), host, wwn.wwn, {.out = record},
                  {.cim = [&] { return Cim().CNA_GetLldp(host, wwn, record); },
                   .local = [&] { return LRM_CNA_GetLldp(wwn, record); },
                   .remote = [&] { return Remote().CNA_GetLLDP(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_CNA_SetLldp(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_CNA_SetLldp"), host, wwn.wwn, {.out = record},
                  {.cim = [&] { return Cim().CNA_SetLldp(host, wwn, record); },
                   .local = [&] { return LRM_CNA_SetLldp(wwn, record); },
                   .remote = [&] { return Remote().CNA_SetLLDP(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_CNA_GetDcbxPortVars(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_CNA_GetDcbxPortVars"), host, wwn.wwn, {.out = record},
                  {.cim = [&] { return Cim().CNA_GetDcbxPortVars(host, wwn, record); },
                   .local = [&] { return LRM_CNA_GetDcbxPortVars(wwn, record); },
                   .remote = [&] { return Remote().CNA_GetDCBX(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_CNA_SetDcbxPortVars(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_CNA_SetDcbxPortVars"), host, wwn.wwn, {.out = record},
                  {.cim = [&] { return Cim().CNA_SetDcbxPortVars(host, wwn, record); },
                   .local = [&] { return LRM_CNA_SetDcbxPortVars(wwn, record); },
                   .remote = [&] { return Remote().CNA_SetDCBX(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_CNA_GetPFC(RM_HostAddr host, HBA_WWN wwn, void* record, uint8_t view) {
  return RouteRow(Find("RM_CNA_GetPFC"), host, wwn.wwn, {.out = record, .view = view},
                  {.cim = [&] { return Cim().CNA_GetPFC(host, wwn, record, view); },
                   .local = [&] { return LRM_CNA_GetPFC(wwn, record, view); },
                   .remote = [&] { return Remote().CNA_GetPFC(host, wwn, record, view); }});
}

KVT_EXPORT RM_STATUS RM_CNA_SetPFC(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_CNA_SetPFC"), host, wwn.wwn, {.out = record},
                  {.cim = [&] { return Cim().CNA_SetPFC(host, wwn, record); },
                   .local = [&] { return LRM_CNA_SetPFC(wwn, record); },
                   .remote = [&] { return Remote().CNA_SetPFC(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_CNA_GetPGPriorityBitmaps(RM_HostAddr host, HBA_WWN wwn, void* bitmaps, uint8_t view) {
  return RouteRow(Find("RM_CNA_GetPGPriorityBitmaps"), host, wwn.wwn, {.out = bitmaps, .view = view},
                  {.cim = [&] { return Cim().CNA_GetPGPriorityBitmaps(host, wwn, bitmaps, view); },
                   .local = [&] { return LRM_CNA_GetPGPriorityBitmaps(wwn, bitmaps, view); },
                   .remote = [&] { return Remote().CNA_GetPGPriorityBitmaps(host, wwn, bitmaps, view); }});
}

// Another host always receives the extended record: the caller's eight
// bitmaps followed by zeroes.
KVT_EXPORT RM_STATUS RM_CNA_SetPGPriorityBitmaps(RM_HostAddr host, HBA_WWN wwn, uint8_t* bitmaps) {
  return RouteRow(Find("RM_CNA_SetPGPriorityBitmaps"), host, wwn.wwn, {.out = bitmaps},
                  {.cim = [&] { return Cim().RouteCimSetPGPriorityBitmaps(host, wwn, bitmaps); },
                   .local = [&] { return LRM_CNA_SetPGPriorityBitmaps(wwn, bitmaps); },
                   .remote =
                       [&] {
                         std::array<uint8_t, RM_PG_PRIORITY_BITMAPS_EXT_BYTES> extended{};
                         std::memcpy(extended.data(), bitmaps, RM_PG_PRIORITY_BITMAPS_BYTES);
                         return Remote().CNA_SetPGPriorityBitmaps(host, wwn, extended.data());
                       }});
}

KVT_EXPORT RM_STATUS RM_CNA_SetPGPriorityBitmapsExt(RM_HostAddr host, HBA_WWN wwn, void* bitmaps) {
  return RouteRow(Find("RM_CNA_SetPGPriorityBitmapsExt"), host, wwn.wwn, {.out = bitmaps},
                  {.cim = [&] { return Cim().RouteCimSetPGPriorityBitmapsExt(host, wwn, bitmaps); },
                   .local = [&] { return LRM_CNA_SetPGPriorityBitmapsExt(wwn, bitmaps); },
                   .remote = [&] { return Remote().CNA_SetPGPriorityBitmaps(host, wwn, bitmaps); }});
}

KVT_EXPORT RM_STATUS RM_CNA_GetPGBandwidth(RM_HostAddr host, HBA_WWN wwn, void* bandwidths, uint8_t view) {
  return RouteRow(Find("RM_CNA_GetPGBandwidth"), host, wwn.wwn, {.out = bandwidths, .view = view},
                  {.cim = [&] { return Cim().CNA_GetPGBandwidth(host, wwn, bandwidths, view); },
                   .local = [&] { return LRM_CNA_GetPGBandwidth(wwn, bandwidths, view); },
                   .remote = [&] { return Remote().CNA_GetPGBandwidth(host, wwn, bandwidths, view); }});
}

KVT_EXPORT RM_STATUS RM_CNA_SetPGBandwidth(RM_HostAddr host, HBA_WWN wwn, void* bandwidths) {
  return RouteRow(Find("RM_CNA_SetPGBandwidth"), host, wwn.wwn, {.out = bandwidths},
                  {.cim = [&] { return Cim().CNA_SetPGBandwidth(host, wwn, bandwidths); },
                   .local = [&] { return LRM_CNA_SetPGBandwidth(wwn, bandwidths); },
                   .remote = [&] { return Remote().CNA_SetPGBandwidth(host, wwn, bandwidths); }});
}

KVT_EXPORT RM_STATUS RM_CNA_GetPGSetting(RM_HostAddr host, HBA_WWN wwn, void* setting, uint8_t view) {
  return RouteRow(Find("RM_CNA_GetPGSetting"), host, wwn.wwn, {.out = setting, .view = view},
                  {.cim = [&] { return Cim().CNA_GetPGSetting(host, wwn, setting, view); },
                   .local = [&] { return LRM_CNA_GetPGSetting(wwn, setting, view); },
                   .remote = [&] { return Remote().CNA_GetPGSetting(host, wwn, setting, view); }});
}

KVT_EXPORT RM_STATUS RM_CNA_SetPGSetting(RM_HostAddr host, HBA_WWN wwn, void* setting) {
  return RouteRow(Find("RM_CNA_SetPGSetting"), host, wwn.wwn, {.out = setting},
                  {.cim = [&] { return Cim().CNA_SetPGSetting(host, wwn, setting); },
                   .local = [&] { return LRM_CNA_SetPGSetting(wwn, setting); },
                   .remote = [&] { return Remote().CNA_SetPGSetting(host, wwn, setting); }});
}

KVT_EXPORT RM_STATUS RM_CNA_GetTLV(RM_HostAddr host, HBA_WWN wwn, void* tlv, uint8_t view) {
  return RouteRow(Find("RM_CNA_GetTLV"), host, wwn.wwn, {.out = tlv, .view = view},
                  {.cim = [&] { return Cim().CNA_GetTLV(host, wwn, tlv, view); },
                   .local = [&] { return LRM_CNA_GetTLV(wwn, tlv, view); },
                   .remote = [&] { return Remote().CNA_GetTLV(host, wwn, tlv, view); }});
}

KVT_EXPORT RM_STATUS RM_CNA_SetTLV(RM_HostAddr host, HBA_WWN wwn, void* tlv) {
  return RouteRow(Find("RM_CNA_SetTLV"), host, wwn.wwn, {.out = tlv},
                  {.cim = [&] { return Cim().CNA_SetTLV(host, wwn, tlv); },
                   .local = [&] { return LRM_CNA_SetTLV(wwn, tlv); },
                   .remote = [&] { return Remote().CNA_SetTLV(host, wwn, tlv); }});
}

KVT_EXPORT RM_STATUS RM_CNA_GetCEE_Params(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_CNA_GetCEE_Params"), host, wwn.wwn, {.out = record},
                  {.cim = [&] { return Cim().CNA_GetCEE_Params(host, wwn, record); },
                   .local = [&] { return LRM_CNA_GetCEE_Params(wwn, record); },
                   .remote = [&] { return Remote().CNA_GetCEE_Params(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_CNA_SetCEE_Params(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_CNA_SetCEE_Params"), host, wwn.wwn, {.out = record},
                  {.cim = [&] { return Cim().CNA_SetCEE_Params(host, wwn, record); },
                   .local = [&] { return LRM_CNA_SetCEE_Params(wwn, record); },
                   .remote = [&] { return Remote().CNA_SetCEE(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_CNA_GetQCN_Params(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_CNA_GetQCN_Params"), host, wwn.wwn, {.out = record},
                  {.local = [&] { return LRM_CNA_GetQCN_Params(wwn, record); },
                   .remote = [&] { return Remote().CNA_GetQCN(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_CNA_SetQCN_Params(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_CNA_SetQCN_Params"), host, wwn.wwn, {.out = record},
                  {.local = [&] { return LRM_CNA_SetQCN_Params(wwn, record); },
                   .remote = [&] { return Remote().CNA_SetQCN(host, wwn, record); }});
}

// ---- FCoE --------------------------------------------------------------------

KVT_EXPORT RM_STATUS RM_CNA_FCOE_GetFIPParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_CNA_FCOE_GetFIPParams"), host, wwn.wwn, {.out = record},
                  {.cim = [&] { return Cim().CNA_FCOE_GetFIPParams(host, wwn, record); },
                   .local = [&] { return LRM_CNA_FCOE_GetFIPParams(wwn, record); },
                   .remote = [&] { return Remote().CNA_FCOE_GetFIPParams(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_CNA_FCOE_SetFIPParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RouteRow(Find("RM_CNA_FCOE_SetFIPParams"), host, wwn.wwn, {.out = record},
                  {.cim = [&] { return Cim().CNA_FCOE_SetFIPParams(host, wwn, record); },
                   .local = [&] { return LRM_CNA_FCOE_SetFIPParams(wwn, record); },
                   .remote = [&] { return Remote().CNA_FCOE_SetFIPParams(host, wwn, record); }});
}

KVT_EXPORT RM_STATUS RM_CNA_FCOE_GetFCFConnectList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RouteRow(Find("RM_CNA_FCOE_GetFCFConnectList"), host, wwn.wwn, {.out = list},
                  {.cim = [&] { return Cim().CNA_FCOE_GetFCFConnectList(host, wwn, list); },
                   .local = [&] { return LRM_CNA_FCOE_GetFCFConnectList(wwn, list); },
                   .remote = [&] { return Remote().CNA_FCOE_GetFCFConnectList(host, wwn, list); }});
}

KVT_EXPORT RM_STATUS RM_CNA_FCOE_SetFCFConnectList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RouteRow(Find("RM_CNA_FCOE_SetFCFConnectList"), host, wwn.wwn, {.out = list},
                  {.cim = [&] { return Cim().CNA_FCOE_SetFCFConnectList(host, wwn, list); },
                   .local = [&] { return LRM_CNA_FCOE_SetFCFConnectList(wwn, list); },
                   .remote = [&] { return Remote().CNA_FCOE_SetFCFConnectList(host, wwn, list); }});
}

KVT_EXPORT RM_STATUS RM_CNA_FCOE_GetFcfList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RouteRow(Find("RM_CNA_FCOE_GetFcfList"), host, wwn.wwn, {.out = list},
                  {.cim = [&] { return Cim().CNA_FCOE_GetFcfList(host, wwn, list); },
                   .local = [&] { return LRM_CNA_FCOE_GetFcfList(wwn, list); },
                   .remote = [&] { return Remote().CNA_FCOE_GetFcfList(host, wwn, list); }});
}

// ---- Firmware event log -------------------------------------------------------

KVT_EXPORT RM_STATUS RM_CNA_GetEventLog(RM_HostAddr host, HBA_WWN wwn, void* log) {
  return RouteRow(Find("RM_CNA_GetEventLog"), host, wwn.wwn, {.out = log},
                  {.local = [&] { return LRM_CNA_GetEventLog(wwn, log); },
                   .remote = [&] { return Remote().CNA_GetEventLog(host, wwn, log); }});
}

KVT_EXPORT RM_STATUS RM_CNA_ClearEventLog(RM_HostAddr host, HBA_WWN wwn) {
  return RouteRow(Find("RM_CNA_ClearEventLog"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_CNA_ClearEventLog(wwn); },
                   .remote = [&] { return Remote().CNA_ClearEventLog(host, wwn); }});
}
