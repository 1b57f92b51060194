// The RM_ operations of the iSCSI initiator family: one row each (trace
// line, null checks, routing without a CIM test), the legs beside it. None
// has a CIM form: a CIM address with a port of another host reaches the
// remote exchange, which serves TCP hosts only. The only step of their own:
// the two target adds share one remote request and pass a mode for it (0
// or 1 an ordinary target, 2 or 3 a boot target; the odd mode logs in).
// The records pass through; traces name the operation only, so no CHAP
// secret of an authentication record reaches a log.
#include <cstdint>

#include "api/Branches.h"
#include "api/FrontTable.h"
#include "api/Status.h"
#include "mgmtcore/rm_cna.h"
#include "plat/export.h"

using namespace api;

namespace {

constexpr CheckStep kOut{ArgumentCheck::NullOut, kStatusNullBuffer};
constexpr CheckStep kSecond{ArgumentCheck::NullSecond, kStatusNullBuffer};
constexpr CheckStep kName{ArgumentCheck::NullName, kStatusNullBuffer};
constexpr CheckStep kBoth{ArgumentCheck::BothNull, kStatusNullBuffer};

constexpr FrontRow Row(const char* name, const char* trace, std::array<CheckStep, 3> checks = {}) {
  return TracedRow(name, Variant::WithoutCim, trace, checks);
}

constexpr FrontRow kRows[] = {
    Row("RM_iSCSI_GetSendTargetPortalProperties", "RM_iSCSI_GetSendTargetPortalProperties:", {kOut, kSecond}),
    Row("RM_iSCSI_SetSendTargetPortalProperties", "RM_iSCSI_SetSendTargetPortalProperties:", {kOut, kSecond}),
    Row("RM_iSCSI_GetSendTargetPortals", "RM_iSCSI_GetSendTargetPortals:", {kOut}),
    Row("RM_iSCSI_AddSendTargetPortal", "RM_iSCSI_AddSendTargetPortal:", {kOut}),
    Row("RM_iSCSI_RemoveSendTargetPortal", "RM_iSCSI_RemoveSendTargetPortal:", {kOut}),
    Row("RM_iSCSI_GetTargetProperties", "RM_iSCSI_GetTargetProperties:", {kName, kOut}),
    Row("RM_iSCSI_SetTargetProperties", "RM_iSCSI_SetTargetProperties:", {kName, kOut}),
    Row("RM_iSCSI_GetTargetLoginAuthProperties", "RM_iSCSI_GetTargetLoginAuthProperties:", {kName, kOut, kSecond}),
    Row("RM_iSCSI_SetTargetLoginAuthProperties", "RM_iSCSI_SetTargetLoginAuthProperties:", {kName, kBoth}),
    Row("RM_iSCSI_GetTargets", "RM_iSCSI_GetTargets:", {kOut}),
    Row("RM_iSCSI_AddTarget", "RM_iSCSI_AddTarget:", {kName, kOut}),
    Row("RM_iSCSI_AddBootTarget", "RM_iSCSI_AddBootTarget:", {kName, kOut}),
    Row("RM_iSCSI_RemoveTarget", "RM_iSCSI_RemoveTarget:", {kName}),
    Row("RM_iSCSI_TargetLogin", "RM_iSCSI_TargetLogin:", {kName}),
    Row("RM_iSCSI_TargetLogout", "RM_iSCSI_TargetLogout:", {kName}),
    Row("RM_iSCSI_GetTargetPortals", "RM_iSCSI_GetTargetPortals:", {kName, kOut}),
    Row("RM_iSCSI_SetTargetPortalProperties", "RM_iSCSI_SetTargetPortalProperties:", {kOut, kSecond}),
    Row("RM_iSCSI_GetSessions", "RM_iSCSI_GetSessions:", {kName, kOut}),
    Row("RM_iSCSI_GetSessionInfo", "RM_iSCSI_GetSessionInfo:", {kName, kOut}),
    Row("RM_iSCSI_GetLuns", "RM_iSCSI_GetLuns:", {kName, kOut}),
    Row("RM_iSCSI_GetLunProperties", "RM_iSCSI_GetLunProperties:", {kName, kOut}),
    Row("RM_iSCSI_GetInitiatorProperties", "RM_iSCSI_GetInitiatorProperties:", {kOut, kSecond}),
    Row("RM_iSCSI_SetInitiatorProperties", "RM_iSCSI_SetInitiatorProperties:", {kOut}),
    Row("RM_iSCSI_GetPortStatistics", "RM_iSCSI_GetPortStatistics:", {kOut}),
    Row("RM_Ping", "RM_Ping:", {kOut, kSecond}),
    Row("RM_Ini_GetNetworkProperties", "RM_Ini_GetNetworkProperties:", {kOut}),
    Row("RM_Ini_SetNetworkProperties", "RM_Ini_SetNetworkProperties:", {kOut}),
    Row("RM_iSCSI_GetiSNSServers", "RM_iSCSI_GetiSNSServers:", {kOut}),
    Row("RM_iSCSI_AddiSNSServer", "RM_iSCSI_AddiSNSServer:", {kOut}),
    Row("RM_iSCSI_RemoveiSNSServer", "RM_iSCSI_RemoveiSNSServer:", {kOut}),
    Row("RM_iSCSI_SetiSNSState", "RM_iSCSI_SetiSNSState:"),
    Row("RM_iSCSI_GetiSNSState", "RM_iSCSI_GetiSNSState:"),
    Row("RM_iSCSI_DiscoveriSNSServersViaDHCP", "RM_iSCSI_DiscoveriSNSServersViaDHCP:"),
    Row("RM_Ini_GetARPTable", "RM_Ini_GetARPTable:", {kOut}),
    Row("RM_Ini_AddARPTableEntry", "RM_Ini_AddARPTableEntry:", {kOut}),
    Row("RM_Ini_DeleteARPTableEntry", "RM_Ini_DeleteARPTableEntry:", {kOut}),
    Row("RM_Ini_GetRouteTable", "RM_Ini_GetRouteTable:", {kOut}),
    Row("RM_Ini_AddRouteTableEntry", "RM_Ini_AddRouteTableEntry:", {kOut}),
    Row("RM_Ini_DeleteRouteTableEntry", "RM_Ini_DeleteRouteTableEntry:", {kOut}),
    // No trace line and no null check; a CIM host is refused.
    TracedRow("RM_iSCSI_SetBootSession", Variant::CimRefused, nullptr),
};

consteval const FrontRow& Find(std::string_view name) { return FindRow(kRows, name); }

}  // namespace

KVT_EXPORT RM_STATUS RM_iSCSI_GetSendTargetPortalProperties(RM_HostAddr host, HBA_WWN wwn, void* portal,
                                                            void* properties) {
  return RouteRow(
      Find("RM_iSCSI_GetSendTargetPortalProperties"), host, wwn.wwn, {.out = portal, .second = properties},
      {.local = [&] { return LRM_iSCSI_GetSendTargetPortalProperties(wwn, portal, properties); },
       .remote = [&] { return Remote().iSCSI_GetSendTargetPortalProperties(host, wwn, portal, properties); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_SetSendTargetPortalProperties(RM_HostAddr host, HBA_WWN wwn, void* portal,
                                                            void* properties) {
  return RouteRow(
      Find("RM_iSCSI_SetSendTargetPortalProperties"), host, wwn.wwn, {.out = portal, .second = properties},
      {.local = [&] { return LRM_iSCSI_SetSendTargetPortalProperties(wwn, portal, properties); },
       .remote = [&] { return Remote().iSCSI_SetSendTargetPortalProperties(host, wwn, portal, properties); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_GetSendTargetPortals(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RouteRow(Find("RM_iSCSI_GetSendTargetPortals"), host, wwn.wwn, {.out = list},
                  {.local = [&] { return LRM_iSCSI_GetSendTargetPortals(wwn, list); },
                   .remote = [&] { return Remote().iSCSI_GetSendTargetPortals(host, wwn, list); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_AddSendTargetPortal(RM_HostAddr host, HBA_WWN wwn, void* portal, uint8_t value,
                                                  void* login, void* auth) {
  return RouteRow(
      Find("RM_iSCSI_AddSendTargetPortal"), host, wwn.wwn, {.out = portal},
      {.local = [&] { return LRM_iSCSI_AddSendTargetPortal(wwn, portal, value, auth, login); },
       .remote = [&] { return Remote().iSCSI_AddSendTargetPortal(host, wwn, portal, value, login, auth); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_RemoveSendTargetPortal(RM_HostAddr host, HBA_WWN wwn, void* portal) {
  return RouteRow(Find("RM_iSCSI_RemoveSendTargetPortal"), host, wwn.wwn, {.out = portal},
                  {.local = [&] { return LRM_iSCSI_RemoveSendTargetPortal(wwn, portal); },
                   .remote = [&] { return Remote().iSCSI_RemoveSendTargetPortal(host, wwn, portal); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_GetTargetProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, void* properties) {
  return RouteRow(Find("RM_iSCSI_GetTargetProperties"), host, wwn.wwn, {.out = properties, .name = name},
                  {.local = [&] { return LRM_iSCSI_GetTargetProperties(wwn, name, properties); },
                   .remote = [&] { return Remote().iSCSI_GetTargetProperties(host, wwn, name, properties); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_SetTargetProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, void* properties) {
  return RouteRow(Find("RM_iSCSI_SetTargetProperties"), host, wwn.wwn, {.out = properties, .name = name},
                  {.local = [&] { return LRM_iSCSI_SetTargetProperties(wwn, name, properties); },
                   .remote = [&] { return Remote().iSCSI_SetTargetProperties(host, wwn, name, properties); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_GetTargetLoginAuthProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, void* login,
                                                           void* auth) {
  return RouteRow(
      Find("RM_iSCSI_GetTargetLoginAuthProperties"), host, wwn.wwn, {.out = login, .name = name, .second = auth},
      {.local = [&] { return LRM_iSCSI_GetTargetLoginAuthProperties(wwn, name, login, auth); },
       .remote = [&] { return Remote().iSCSI_GetTargetLoginAuthProperties(host, wwn, name, login, auth); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_SetTargetLoginAuthProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, void* login,
                                                           void* auth) {
  return RouteRow(
      Find("RM_iSCSI_SetTargetLoginAuthProperties"), host, wwn.wwn, {.out = login, .name = name, .second = auth},
      {.local = [&] { return LRM_iSCSI_SetTargetLoginAuthProperties(wwn, name, login, auth); },
       .remote = [&] { return Remote().iSCSI_SetTargetLoginAuthProperties(host, wwn, name, login, auth); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_GetTargets(RM_HostAddr host, HBA_WWN wwn, uint8_t refresh, void* list) {
  return RouteRow(Find("RM_iSCSI_GetTargets"), host, wwn.wwn, {.out = list},
                  {.local = [&] { return LRM_iSCSI_GetTargets(wwn, refresh, list); },
                   .remote = [&] { return Remote().iSCSI_GetTargets(host, wwn, refresh, list); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_AddTarget(RM_HostAddr host, HBA_WWN wwn, uint8_t login, const char* name, void* portal,
                                        void* options, void* auth) {
  return RouteRow(Find("RM_iSCSI_AddTarget"), host, wwn.wwn, {.out = portal, .name = name},
                  {.local = [&] { return LRM_iSCSI_AddTarget(wwn, login, name, portal, auth, options); },
                   .remote =
                       [&] {
                         return Remote().iSCSI_AddStandardTarget(host, wwn, login, name, portal, options, auth);
                       }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_AddBootTarget(RM_HostAddr host, HBA_WWN wwn, uint8_t login, const char* name,
                                            void* portal, void* options, void* auth) {
  return RouteRow(Find("RM_iSCSI_AddBootTarget"), host, wwn.wwn, {.out = portal, .name = name},
                  {.local = [&] { return LRM_iSCSI_AddBootTarget(wwn, login, name, portal, auth, options); },
                   .remote =
                       [&] {
                         return Remote().iSCSI_AddBootTarget(host, wwn, login, name, portal, options, auth);
                       }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_RemoveTarget(RM_HostAddr host, HBA_WWN wwn, const char* name) {
  return RouteRow(Find("RM_iSCSI_RemoveTarget"), host, wwn.wwn, {.name = name},
                  {.local = [&] { return LRM_iSCSI_RemoveTarget(wwn, name); },
                   .remote = [&] { return Remote().iSCSI_RemoveTarget(host, wwn, name); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_TargetLogin(RM_HostAddr host, HBA_WWN wwn, const char* name, uint8_t value, void* portal,
                                          void* options, void* auth) {
  return RouteRow(
      Find("RM_iSCSI_TargetLogin"), host, wwn.wwn, {.name = name},
      {.local = [&] { return LRM_iSCSI_TargetLogin(wwn, name, value, portal, auth, options); },
       .remote = [&] { return Remote().iSCSI_TargetLogin(host, wwn, name, value, portal, options, auth); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_TargetLogout(RM_HostAddr host, HBA_WWN wwn, const char* name, void* session) {
  return RouteRow(Find("RM_iSCSI_TargetLogout"), host, wwn.wwn, {.name = name},
                  {.local = [&] { return LRM_iSCSI_TargetLogout(wwn, name, session); },
                   .remote = [&] { return Remote().iSCSI_TargetLogout(host, wwn, name, session); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_GetTargetPortals(RM_HostAddr host, HBA_WWN wwn, const char* name, void* list) {
  return RouteRow(Find("RM_iSCSI_GetTargetPortals"), host, wwn.wwn, {.out = list, .name = name},
                  {.local = [&] { return LRM_iSCSI_GetTargetPortals(wwn, name, list); },
                   .remote = [&] { return Remote().iSCSI_GetTargetPortals(host, wwn, name, list); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_SetTargetPortalProperties(RM_HostAddr host, HBA_WWN wwn, void* selection,
                                                        void* properties) {
  return RouteRow(
      Find("RM_iSCSI_SetTargetPortalProperties"), host, wwn.wwn, {.out = selection, .second = properties},
      {.local = [&] { return LRM_iSCSI_SetTargetPortalProperties(wwn, selection, properties); },
       .remote = [&] { return Remote().iSCSI_SetTargetPortalProperties(host, wwn, selection, properties); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_GetSessions(RM_HostAddr host, HBA_WWN wwn, const char* name, void* list) {
  return RouteRow(Find("RM_iSCSI_GetSessions"), host, wwn.wwn, {.out = list, .name = name},
                  {.local = [&] { return LRM_iSCSI_GetSessions(wwn, name, list); },
                   .remote = [&] { return Remote().iSCSI_GetSessions(host, wwn, name, list); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_GetSessionInfo(RM_HostAddr host, HBA_WWN wwn, const char* name, void* session,
                                             void* properties) {
  return RouteRow(Find("RM_iSCSI_GetSessionInfo"), host, wwn.wwn, {.out = properties, .name = name},
                  {.local = [&] { return LRM_iSCSI_GetSessionInfo(wwn, name, session, properties); },
                   .remote = [&] { return Remote().iSCSI_GetSessionInfo(host, wwn, name, session, properties); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_GetLuns(RM_HostAddr host, HBA_WWN wwn, const char* name, void* list) {
  return RouteRow(Find("RM_iSCSI_GetLuns"), host, wwn.wwn, {.out = list, .name = name},
                  {.local = [&] { return LRM_iSCSI_GetLuns(wwn, name, list); },
                   .remote = [&] { return Remote().iSCSI_GetLuns(host, wwn, name, list); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_GetLunProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, uint32_t lun,
                                               void* properties) {
  return RouteRow(
      Find("RM_iSCSI_GetLunProperties"), host, wwn.wwn, {.out = properties, .name = name},
      {.local = [&] { return LRM_iSCSI_GetLunProperties(wwn, name, static_cast<int32_t>(lun), properties); },
       .remote = [&] { return Remote().iSCSI_GetLunProperties(host, wwn, name, lun, properties); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_GetInitiatorProperties(RM_HostAddr host, HBA_WWN wwn, void* properties, void* auth) {
  return RouteRow(Find("RM_iSCSI_GetInitiatorProperties"), host, wwn.wwn, {.out = properties, .second = auth},
                  {.local = [&] { return LRM_iSCSI_GetInitiatorProperties(wwn, properties, auth); },
                   .remote = [&] { return Remote().iSCSI_GetInitiatorProperties(host, wwn, properties, auth); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_SetInitiatorProperties(RM_HostAddr host, HBA_WWN wwn, void* properties) {
  return RouteRow(Find("RM_iSCSI_SetInitiatorProperties"), host, wwn.wwn, {.out = properties},
                  {.local = [&] { return LRM_iSCSI_SetInitiatorProperties(wwn, properties); },
                   .remote = [&] { return Remote().iSCSI_SetInitiatorProperties(host, wwn, properties); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_GetPortStatistics(RM_HostAddr host, HBA_WWN wwn, void* statistics) {
  return RouteRow(Find("RM_iSCSI_GetPortStatistics"), host, wwn.wwn, {.out = statistics},
                  {.local = [&] { return LRM_iSCSI_GetPortStatistics(wwn, statistics); },
                   .remote = [&] { return Remote().iSCSI_GetPortStatistics(host, wwn, statistics); }});
}

KVT_EXPORT RM_STATUS RM_Ping(RM_HostAddr host, HBA_WWN wwn, void* destination, void* result) {
  return RouteRow(Find("RM_Ping"), host, wwn.wwn, {.out = destination, .second = result},
                  {.local = [&] { return LRM_Ping(wwn, destination, result); },
                   .remote = [&] { return Remote().Ping(host, wwn, destination, result); }});
}

KVT_EXPORT RM_STATUS RM_Ini_GetNetworkProperties(RM_HostAddr host, HBA_WWN wwn, void* properties) {
  return RouteRow(Find("RM_Ini_GetNetworkProperties"), host, wwn.wwn, {.out = properties},
                  {.local = [&] { return LRM_Ini_GetNetworkProperties(wwn, properties); },
                   .remote = [&] { return Remote().iSCSI_GetNetworkProperties(host, wwn, properties); }});
}

KVT_EXPORT RM_STATUS RM_Ini_SetNetworkProperties(RM_HostAddr host, HBA_WWN wwn, void* properties) {
  return RouteRow(Find("RM_Ini_SetNetworkProperties"), host, wwn.wwn, {.out = properties},
                  {.local = [&] { return LRM_Ini_SetNetworkProperties(wwn, properties); },
                   .remote = [&] { return Remote().iSCSI_SetNetworkProperties(host, wwn, properties); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_GetiSNSServers(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RouteRow(Find("RM_iSCSI_GetiSNSServers"), host, wwn.wwn, {.out = list},
                  {.local = [&] { return LRM_iSCSI_GetiSNSServers(wwn, list); },
                   .remote = [&] { return Remote().iSCSI_GetiSNSServers(host, wwn, list); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_AddiSNSServer(RM_HostAddr host, HBA_WWN wwn, void* server) {
  return RouteRow(Find("RM_iSCSI_AddiSNSServer"), host, wwn.wwn, {.out = server},
                  {.local = [&] { return LRM_iSCSI_AddiSNSServer(wwn, server); },
                   .remote = [&] { return Remote().iSCSI_AddiSNSServer(host, wwn, server); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_RemoveiSNSServer(RM_HostAddr host, HBA_WWN wwn, void* server) {
  return RouteRow(Find("RM_iSCSI_RemoveiSNSServer"), host, wwn.wwn, {.out = server},
                  {.local = [&] { return LRM_iSCSI_RemoveiSNSServer(wwn, server); },
                   .remote = [&] { return Remote().iSCSI_RemoveiSNSServer(host, wwn, server); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_SetiSNSState(RM_HostAddr host, HBA_WWN wwn, uint8_t state) {
  return RouteRow(Find("RM_iSCSI_SetiSNSState"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_iSCSI_SetiSNSState(wwn, state); },
                   .remote = [&] { return Remote().iSCSI_SetiSNSState(host, wwn, state); }});
}

// Routed without a null check: the local layer refuses a null buffer.
KVT_EXPORT RM_STATUS RM_iSCSI_GetiSNSState(RM_HostAddr host, HBA_WWN wwn, uint8_t* state) {
  return RouteRow(Find("RM_iSCSI_GetiSNSState"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_iSCSI_GetiSNSState(wwn, state); },
                   .remote = [&] { return Remote().iSCSI_GetiSNSState(host, wwn, state); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_DiscoveriSNSServersViaDHCP(RM_HostAddr host, HBA_WWN wwn) {
  return RouteRow(Find("RM_iSCSI_DiscoveriSNSServersViaDHCP"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_iSCSI_DiscoveriSNSServersViaDHCP(wwn); },
                   .remote = [&] { return Remote().iSCSI_DiscoveriSNSServersViaDHCP(host, wwn); }});
}

KVT_EXPORT RM_STATUS RM_Ini_GetARPTable(RM_HostAddr host, HBA_WWN wwn, void* table) {
  return RouteRow(Find("RM_Ini_GetARPTable"), host, wwn.wwn, {.out = table},
                  {.local = [&] { return LRM_Ini_GetARPTable(wwn, table); },
                   .remote = [&] { return Remote().Ini_GetARPTable(host, wwn, table); }});
}

KVT_EXPORT RM_STATUS RM_Ini_AddARPTableEntry(RM_HostAddr host, HBA_WWN wwn, void* entry) {
  return RouteRow(Find("RM_Ini_AddARPTableEntry"), host, wwn.wwn, {.out = entry},
                  {.local = [&] { return LRM_Ini_AddARPTableEntry(wwn, entry); },
                   .remote = [&] { return Remote().Ini_AddARPTableEntry(host, wwn, entry); }});
}

KVT_EXPORT RM_STATUS RM_Ini_DeleteARPTableEntry(RM_HostAddr host, HBA_WWN wwn, void* entry) {
  return RouteRow(Find("RM_Ini_DeleteARPTableEntry"), host, wwn.wwn, {.out = entry},
                  {.local = [&] { return LRM_Ini_DeleteARPTableEntry(wwn, entry); },
                   .remote = [&] { return Remote().Ini_DeleteARPTableEntry(host, wwn, entry); }});
}

KVT_EXPORT RM_STATUS RM_Ini_GetRouteTable(RM_HostAddr host, HBA_WWN wwn, void* table) {
  return RouteRow(Find("RM_Ini_GetRouteTable"), host, wwn.wwn, {.out = table},
                  {.local = [&] { return LRM_Ini_GetRouteTable(wwn, table); },
                   .remote = [&] { return Remote().Ini_GetRouteTable(host, wwn, table); }});
}

KVT_EXPORT RM_STATUS RM_Ini_AddRouteTableEntry(RM_HostAddr host, HBA_WWN wwn, void* entry) {
  return RouteRow(Find("RM_Ini_AddRouteTableEntry"), host, wwn.wwn, {.out = entry},
                  {.local = [&] { return LRM_Ini_AddRouteTableEntry(wwn, entry); },
                   .remote = [&] { return Remote().Ini_AddRouteTableEntry(host, wwn, entry); }});
}

KVT_EXPORT RM_STATUS RM_Ini_DeleteRouteTableEntry(RM_HostAddr host, HBA_WWN wwn, void* entry) {
  return RouteRow(Find("RM_Ini_DeleteRouteTableEntry"), host, wwn.wwn, {.out = entry},
                  {.local = [&] { return LRM_Ini_DeleteRouteTableEntry(wwn, entry); },
                   .remote = [&] { return Remote().Ini_DeleteRouteTableEntry(host, wwn, entry); }});
}

KVT_EXPORT RM_STATUS RM_iSCSI_SetBootSession(RM_HostAddr host, HBA_WWN wwn, const char* name, void* session,
                                             uint32_t boot) {
  return RouteRow(Find("RM_iSCSI_SetBootSession"), host, wwn.wwn, {},
                  {.local = [&] { return LRM_iSCSI_SetBootSession(wwn, name, session, static_cast<int32_t>(boot)); },
                   .remote = [&] { return Remote().iSCSI_SetBootSession(host, wwn, name, session, boot); }});
}
