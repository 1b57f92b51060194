// The local iSCSI initiator and NIC network operations: each writes its
// call trace and forwards to one converged adapter function with its
// arguments unchanged (the converged layer holds its lock around each
// call, finds the function by its WWN and checks most records). The local
// layer adds only the no-range pair of the target list, the boot flag of
// the two target adds, the 8-bit port enable and the null checks of the
// routines that would write through a null buffer (186, as the routed
// forms answer).
#include <cstdint>

#include "api/CnaRoutines.h"
#include "api/LocalGates.h"
#include "api/Status.h"
#include "mgmtcore/rm_cna.h"
#include "plat/export.h"

using namespace api;

namespace {

// The target list without a range limit.
constexpr int32_t kAllTargets = -1;
constexpr int32_t kOrdinaryTarget = 0;
constexpr int32_t kBootTarget = 1;

}  // namespace

KVT_EXPORT RM_STATUS LRM_iSCSI_GetSendTargetPortals(HBA_WWN wwn, void* list) {
  TraceCall("LRM_iSCSI_GetSendTargetPortals:");
  if (list == nullptr) return kStatusNullBuffer;
  return Cna().iscsiGetSendTargetPortals(wwn.wwn, list);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_GetSendTargetPortalProperties(HBA_WWN wwn, void* portal, void* properties) {
  TraceCall("LRM_iSCSI_GetSendTargetPortalProperties:");
  if (portal == nullptr || properties == nullptr) return kStatusNullBuffer;
  return Cna().iscsiGetSendTargetPortalProperties(wwn.wwn, portal, properties);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_SetSendTargetPortalProperties(HBA_WWN wwn, void* portal, void* properties) {
  TraceCall("LRM_iSCSI_SetSendTargetPortalProperties:");
  if (portal == nullptr || properties == nullptr) return kStatusNullBuffer;
  return Cna().iscsiSetSendTargetPortalProperties(wwn.wwn, portal, properties);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_AddSendTargetPortal(HBA_WWN wwn, void* portal, int32_t value, void* auth, void* login) {
  TraceCall("LRM_iSCSI_AddSendTargetPortal:");
  if (portal == nullptr) return kStatusNullBuffer;
  // The local entry takes the authentication record before the login
  // options; the converged routine takes them the other way round.
  return Cna().iscsiAddSendTargetPortal(wwn.wwn, portal, value, login, auth);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_RemoveSendTargetPortal(HBA_WWN wwn, void* portal) {
  TraceCall("LRM_iSCSI_RemoveSendTargetPortal:");
  if (portal == nullptr) return kStatusNullBuffer;
  return Cna().iscsiRemoveSendTargetPortal(wwn.wwn, portal);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_GetTargets(HBA_WWN wwn, int32_t refresh, void* list) {
  TraceCall("LRM_iSCSI_GetTargets:");
  if (list == nullptr) return kStatusNullBuffer;
  return Cna().iscsiGetTargets(wwn.wwn, refresh, list, kAllTargets, kAllTargets);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_GetTargetProperties(HBA_WWN wwn, const char* name, void* properties) {
  TraceCall("LRM_iSCSI_GetTargetProperties:");
  if (name == nullptr || properties == nullptr) return kStatusNullBuffer;
  return Cna().iscsiGetTargetProperties(wwn.wwn, name, properties);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_SetTargetProperties(HBA_WWN wwn, const char* name, void* properties) {
  TraceCall("LRM_iSCSI_SetTargetProperties:");
  if (name == nullptr || properties == nullptr) return kStatusNullBuffer;
  return Cna().iscsiSetTargetProperties(wwn.wwn, name, properties);
}

// The local entries below take the login options before the
// authentication record (the target add and login the other way round);
// the converged routines take the login options first for an add or a
// login and the authentication record first for the CHAP settings.
KVT_EXPORT RM_STATUS LRM_iSCSI_GetTargetLoginAuthProperties(HBA_WWN wwn, const char* name, void* login, void* auth) {
  TraceCall("LRM_iSCSI_GetTargetLoginAuthProperties:");
  if (name == nullptr || login == nullptr || auth == nullptr) return kStatusNullBuffer;
  return Cna().iscsiGetTargetLoginAuthProperties(wwn.wwn, name, auth, login);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_SetTargetLoginAuthProperties(HBA_WWN wwn, const char* name, void* login, void* auth) {
  TraceCall("LRM_iSCSI_SetTargetLoginAuthProperties:");
  if (name == nullptr || (login == nullptr && auth == nullptr)) return kStatusNullBuffer;
  return Cna().iscsiSetTargetLoginAuthProperties(wwn.wwn, name, auth, login);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_AddTarget(HBA_WWN wwn, int32_t login, const char* name, void* portal, void* auth,
                                         void* options) {
  TraceCall("LRM_iSCSI_AddTarget:");
  if (name == nullptr || portal == nullptr) return kStatusNullBuffer;
  return Cna().iscsiAddTarget(wwn.wwn, login, kOrdinaryTarget, name, portal, options, auth);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_AddBootTarget(HBA_WWN wwn, int32_t login, const char* name, void* portal, void* auth,
                                             void* options) {
  TraceCall("LRM_iSCSI_AddBootTarget:");
  if (name == nullptr || portal == nullptr) return kStatusNullBuffer;
  return Cna().iscsiAddTarget(wwn.wwn, login, kBootTarget, name, portal, options, auth);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_RemoveTarget(HBA_WWN wwn, const char* name) {
  TraceCall("LRM_iSCSI_RemoveTarget:");
  if (name == nullptr) return kStatusNullBuffer;
  return Cna().iscsiRemoveTarget(wwn.wwn, name);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_TargetLogin(HBA_WWN wwn, const char* name, int32_t value, void* portal, void* auth,
                                           void* options) {
  TraceCall("LRM_iSCSI_TargetLogin:");
  if (name == nullptr) return kStatusNullBuffer;
  return Cna().iscsiTargetLogin(wwn.wwn, name, value, portal, options, auth);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_TargetLogout(HBA_WWN wwn, const char* name, void* session) {
  TraceCall("LRM_iSCSI_TargetLogout:");
  if (name == nullptr || session == nullptr) return kStatusNullBuffer;
  return Cna().iscsiTargetLogout(wwn.wwn, name, session);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_GetTargetPortals(HBA_WWN wwn, const char* name, void* list) {
  TraceCall("LRM_iSCSI_GetTargetPortals:");
  if (name == nullptr || list == nullptr) return kStatusNullBuffer;
  return Cna().iscsiGetTargetPortals(wwn.wwn, name, list);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_SetTargetPortalProperties(HBA_WWN wwn, const void* selection, const void* properties) {
  TraceCall("LRM_iSCSI_SetTargetPortalProperties:");
  if (selection == nullptr || properties == nullptr) return kStatusNullBuffer;
  return Cna().iscsiSetTargetPortalProperties(wwn.wwn, selection, properties);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_GetSessions(HBA_WWN wwn, const char* name, void* list) {
  TraceCall("LRM_iSCSI_GetSessions:");
  if (name == nullptr || list == nullptr) return kStatusNullBuffer;
  return Cna().iscsiGetSessions(wwn.wwn, name, list);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_GetSessionInfo(HBA_WWN wwn, const char* name, void* session, void* record) {
  TraceCall("LRM_iSCSI_GetSessionInfo:");
  if (name == nullptr || session == nullptr || record == nullptr) return kStatusNullBuffer;
  return Cna().iscsiGetSessionInfo(wwn.wwn, name, session, record);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_GetLuns(HBA_WWN wwn, const char* name, void* list) {
  TraceCall("LRM_iSCSI_GetLuns:");
  if (name == nullptr || list == nullptr) return kStatusNullBuffer;
  return Cna().iscsiGetLuns(wwn.wwn, name, list);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_GetLunProperties(HBA_WWN wwn, const char* name, int32_t lun, void* record) {
  TraceCall("LRM_iSCSI_GetLunProperties:");
  if (name == nullptr || record == nullptr) return kStatusNullBuffer;
  return Cna().iscsiGetLunProperties(wwn.wwn, name, lun, record);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_GetInitiatorProperties(HBA_WWN wwn, void* properties, void* options) {
  TraceCall("LRM_iSCSI_GetInitiatorProperties:");
  if (properties == nullptr || options == nullptr) return kStatusNullBuffer;
  return Cna().iscsiGetInitiatorProperties(wwn.wwn, properties, options);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_SetInitiatorProperties(HBA_WWN wwn, void* properties) {
  TraceCall("LRM_iSCSI_SetInitiatorProperties:");
  if (properties == nullptr) return kStatusNullBuffer;
  return Cna().iscsiSetInitiatorProperties(wwn.wwn, properties);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_GetPortStatistics(HBA_WWN wwn, void* statistics) {
  TraceCall("LRM_iSCSI_GetPortStatistics:");
  if (statistics == nullptr) return kStatusNullBuffer;
  return Cna().iscsiGetPortStatistics(wwn.wwn, statistics);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_GetiSNSServers(HBA_WWN wwn, void* list) {
  TraceCall("LRM_iSCSI_GetiSNSServers:");
  if (list == nullptr) return kStatusNullBuffer;
  return Cna().iscsiGetiSNSServers(wwn.wwn, list);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_AddiSNSServer(HBA_WWN wwn, void* server) {
  TraceCall("LRM_iSCSI_AddiSNSServer:");
  if (server == nullptr) return kStatusNullBuffer;
  return Cna().iscsiAddiSNSServer(wwn.wwn, server);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_RemoveiSNSServer(HBA_WWN wwn, void* server) {
  TraceCall("LRM_iSCSI_RemoveiSNSServer:");
  if (server == nullptr) return kStatusNullBuffer;
  return Cna().iscsiRemoveiSNSServer(wwn.wwn, server);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_SetiSNSState(HBA_WWN wwn, int32_t state) {
  TraceCall("LRM_iSCSI_SetiSNSState:");
  return Cna().iscsiSetiSNSState(wwn.wwn, state);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_DiscoveriSNSServersViaDHCP(HBA_WWN wwn) {
  TraceCall("LRM_iSCSI_DiscoveriSNSServersViaDHCP:");
  return Cna().iscsiDiscoveriSNSServersViaDHCP(wwn.wwn);
}

KVT_EXPORT RM_STATUS LRM_Ping(HBA_WWN wwn, void* address, void* result) {
  TraceCall("LRM_Ping:");
  if (address == nullptr || result == nullptr) return kStatusNullBuffer;
  return Cna().ping(wwn.wwn, address, result);
}

KVT_EXPORT RM_STATUS LRM_GetQoS(HBA_WWN wwn, void* qos) {
  TraceCall("LRM_GetQoS:");
  if (qos == nullptr) return kStatusNullBuffer;
  return Cna().getQoS(wwn.wwn, qos);
}

KVT_EXPORT RM_STATUS LRM_SetQoS(HBA_WWN wwn, void* qos) {
  TraceCall("LRM_SetQoS:");
  if (qos == nullptr) return kStatusNullBuffer;
  return Cna().setQoS(wwn.wwn, qos);
}

KVT_EXPORT RM_STATUS LRM_Ini_GetNetworkProperties(HBA_WWN wwn, void* properties) {
  TraceCall("LRM_Ini_GetNetworkProperties:");
  if (properties == nullptr) return kStatusNullBuffer;
  return Cna().iniGetNetworkProperties(wwn.wwn, properties);
}

KVT_EXPORT RM_STATUS LRM_Ini_SetNetworkProperties(HBA_WWN wwn, void* properties) {
  TraceCall("LRM_Ini_SetNetworkProperties:");
  if (properties == nullptr) return kStatusNullBuffer;
  return Cna().iniSetNetworkProperties(wwn.wwn, properties);
}

KVT_EXPORT RM_STATUS LRM_Ini_GetARPTable(HBA_WWN wwn, void* table) {
  TraceCall("LRM_Ini_GetARPTable:");
  if (table == nullptr) return kStatusNullBuffer;
  return Cna().iniGetARPTable(wwn.wwn, table);
}

KVT_EXPORT RM_STATUS LRM_Ini_AddARPTableEntry(HBA_WWN wwn, void* entry) {
  TraceCall("LRM_Ini_AddARPTableEntry:");
  if (entry == nullptr) return kStatusNullBuffer;
  return Cna().iniAddARPTableEntry(wwn.wwn, entry);
}

KVT_EXPORT RM_STATUS LRM_Ini_DeleteARPTableEntry(HBA_WWN wwn, void* entry) {
  TraceCall("LRM_Ini_DeleteARPTableEntry:");
  if (entry == nullptr) return kStatusNullBuffer;
  return Cna().iniDeleteARPTableEntry(wwn.wwn, entry);
}

KVT_EXPORT RM_STATUS LRM_Ini_GetRouteTable(HBA_WWN wwn, void* table) {
  TraceCall("LRM_Ini_GetRouteTable:");
  if (table == nullptr) return kStatusNullBuffer;
  return Cna().iniGetRouteTable(wwn.wwn, table);
}

KVT_EXPORT RM_STATUS LRM_Ini_AddRouteTableEntry(HBA_WWN wwn, void* entry) {
  TraceCall("LRM_Ini_AddRouteTableEntry:");
  if (entry == nullptr) return kStatusNullBuffer;
  return Cna().iniAddRouteTableEntry(wwn.wwn, entry);
}

KVT_EXPORT RM_STATUS LRM_Ini_DeleteRouteTableEntry(HBA_WWN wwn, void* entry) {
  TraceCall("LRM_Ini_DeleteRouteTableEntry:");
  if (entry == nullptr) return kStatusNullBuffer;
  return Cna().iniDeleteRouteTableEntry(wwn.wwn, entry);
}

// The two operations whose front routes a null buffer: refused here
// before the converged layer would write through it.
KVT_EXPORT RM_STATUS LRM_iSCSI_GetiSNSState(HBA_WWN wwn, uint8_t* state) {
  TraceCall("LRM_iSCSI_GetiSNSState:");
  if (state == nullptr) return kStatusInvalidArgument;
  return Cna().iscsiGetiSNSState(wwn.wwn, state);
}

KVT_EXPORT RM_STATUS LRM_iSCSI_SetBootSession(HBA_WWN wwn, const char* name, void* session, int32_t boot) {
  TraceCall("LRM_iSCSI_SetBootSession:");
  if (name == nullptr || session == nullptr) return kStatusInvalidArgument;
  return Cna().iscsiSetBootSession(wwn.wwn, name, session, boot);
}

// Only the low 8 bits of the enable value are passed on (0x100 disables).
KVT_EXPORT RM_STATUS LRM_SetPortEnabled(HBA_WWN wwn, uint32_t enable, void* detail) {
  TraceCall("LRM_SetPortEnabled:");
  return Cna().setPortEnabled(wwn.wwn, static_cast<uint8_t>(enable & 0xFFu), detail);
}
