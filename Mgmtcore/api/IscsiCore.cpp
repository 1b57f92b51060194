// The converged iSCSI operations behind the local layer's iSCSI and
// initiator network operations, the port switch's boot-session question
// and the attribute builders' QoS values.
#include "api/CnaRoutines.h"
#include "api/LocalHelpers.h"
#include "base/AttributeServices.h"
#include "cna/dcb/FcoeOperations.h"
#include "cna/iscsi/IscsiOperations.h"

namespace api {

namespace {

using namespace iscsi;

template <typename T>
T* As(void* p) {
  return static_cast<T*>(p);
}
RM_ListHead* List(void* p) { return static_cast<RM_ListHead*>(p); }

}  // namespace

void InstallIscsiRoutines() {
  CnaRoutines r;
  r.iscsiGetSendTargetPortals = [](const uint8_t* wwn, void* list) {
    return CRM_iSCSI_GetSendTargetPortals(wwn, List(list));
  };
  r.iscsiGetSendTargetPortalProperties = [](const uint8_t* wwn, void* portal, void* out) {
    return CRM_iSCSI_GetSendTargetPortalProperties(wwn, As<RM_IPAddress>(portal), As<RM_iSCSI_SendTargetPortal>(out));
  };
  r.iscsiSetSendTargetPortalProperties = [](const uint8_t* wwn, void* portal, void* in) {
    return CRM_iSCSI_SetSendTargetPortalProperties(wwn, As<RM_IPAddress>(portal), As<RM_iSCSI_SendTargetPortal>(in));
  };
  r.iscsiAddSendTargetPortal = [](const uint8_t* wwn, void* portal, int32_t flag, void* login, void* auth) {
    return CRM_iSCSI_AddSendTargetPortal(wwn, As<RM_IPAddress>(portal), static_cast<uint8_t>(flag),
                                         As<RM_iSCSI_LoginOptions>(login), As<RM_iSCSI_AuthOptions>(auth));
  };
  r.iscsiRemoveSendTargetPortal = [](const uint8_t* wwn, void* portal) {
    return CRM_iSCSI_RemoveSendTargetPortal(wwn, As<RM_IPAddress>(portal));
  };
  r.iscsiGetTargets = [](const uint8_t* wwn, int32_t refresh, void* list, int32_t start, int32_t count) {
    return CRM_iSCSI_GetTargets(wwn, static_cast<uint8_t>(refresh), List(list), start, count);
  };
  r.iscsiGetTargetProperties = [](const uint8_t* wwn, const char* name, void* out) {
    return CRM_iSCSI_GetTargetProperties(wwn, name, As<RM_iSCSI_TargetProperties>(out));
  };
  r.iscsiSetTargetProperties = [](const uint8_t* wwn, const char* name, void* in) {
    return CRM_iSCSI_SetTargetProperties(wwn, name, As<RM_iSCSI_TargetProperties>(in));
  };
  r.iscsiGetTargetLoginAuthProperties = [](const uint8_t* wwn, const char* name, void* auth, void* login) {
    return CRM_iSCSI_GetTargetLoginAuthProperties(wwn, name, As<RM_iSCSI_AuthOptions>(auth),
                                                  As<RM_iSCSI_LoginOptions>(login));
  };
  r.iscsiSetTargetLoginAuthProperties = [](const uint8_t* wwn, const char* name, void* auth, void* login) {
    return CRM_iSCSI_SetTargetLoginAuthProperties(wwn, name, As<RM_iSCSI_AuthOptions>(auth),
                                                  As<RM_iSCSI_LoginOptions>(login));
  };
  r.iscsiAddTarget = [](const uint8_t* wwn, int32_t login, int32_t boot, const char* name, void* portal,
                        void* options, void* auth) {
    return CRM_iSCSI_AddTarget(wwn, static_cast<uint8_t>(login), static_cast<uint8_t>(boot), name,
                               As<RM_IPAddress>(portal), As<RM_iSCSI_LoginOptions>(options),
                               As<RM_iSCSI_AuthOptions>(auth));
  };
  r.iscsiRemoveTarget = [](const uint8_t* wwn, const char* name) { return CRM_iSCSI_RemoveTarget(wwn, name); };
  r.iscsiTargetLogin = [](const uint8_t* wwn, const char* name, int32_t flag, void* portal, void* login, void* auth) {
    return CRM_iSCSI_TargetLogin(wwn, name, static_cast<uint8_t>(flag), As<RM_IPAddress>(portal),
                                 As<RM_iSCSI_LoginOptions>(login), As<RM_iSCSI_AuthOptions>(auth));
  };
  r.iscsiTargetLogout = [](const uint8_t* wwn, const char* name, void* session) {
    return CRM_iSCSI_TargetLogout(wwn, name, As<RM_iSCSI_SessionId>(session));
  };
  r.iscsiGetTargetPortals = [](const uint8_t* wwn, const char* name, void* list) {
    return CRM_iSCSI_GetTargetPortals(wwn, name, List(list));
  };
  r.iscsiSetTargetPortalProperties = [](const uint8_t* wwn, const void* selection, const void* properties) {
    return CRM_iSCSI_SetTargetPortalProperties(wwn, selection, properties);
  };
  r.iscsiGetSessions = [](const uint8_t* wwn, const char* name, void* list) {
    return CRM_iSCSI_GetSessions(wwn, name, List(list));
  };
  r.iscsiGetSessionInfo = [](const uint8_t* wwn, const char* name, void* session, void* out) {
    return CRM_iSCSI_GetSessionInfo(wwn, name, As<RM_iSCSI_SessionId>(session), As<RM_iSCSI_SessionInfo>(out));
  };
  r.iscsiSetBootSession = [](const uint8_t* wwn, const char* name, void* session, int32_t enable) {
    return CRM_iSCSI_SetBootSession(wwn, name, As<RM_iSCSI_SessionId>(session), enable);
  };
  r.iscsiGetLuns = [](const uint8_t* wwn, const char* name, void* list) {
    return CRM_iSCSI_GetLuns(wwn, name, List(list));
  };
  r.iscsiGetLunProperties = [](const uint8_t* wwn, const char* name, int32_t lun, void* out) {
    return CRM_iSCSI_GetLunProperties(wwn, name, static_cast<uint32_t>(lun), As<RM_iSCSI_LunProperties>(out));
  };
  r.iscsiGetInitiatorProperties = [](const uint8_t* wwn, void* props, void* defaults) {
    return CRM_iSCSI_GetInitiatorProperties(wwn, As<RM_iSCSI_InitiatorProperties>(props),
                                            As<RM_iSCSI_DefaultLoginOptions>(defaults));
  };
  r.iscsiSetInitiatorProperties = [](const uint8_t* wwn, void* props) {
    return CRM_iSCSI_SetInitiatorProperties(wwn, As<RM_iSCSI_InitiatorProperties>(props));
  };
  r.iscsiGetPortStatistics = [](const uint8_t* wwn, void* out) {
    return CRM_iSCSI_GetPortStatistics(wwn, As<RM_iSCSI_PortStatistics>(out));
  };
  r.iscsiGetiSNSServers = [](const uint8_t* wwn, void* list) { return CRM_iSCSI_GetiSNSServers(wwn, List(list)); };
  r.iscsiAddiSNSServer = [](const uint8_t* wwn, void* server) {
    return CRM_iSCSI_AddiSNSServer(wwn, As<RM_IPAddress>(server));
  };
  r.iscsiRemoveiSNSServer = [](const uint8_t* wwn, void* server) {
    return CRM_iSCSI_RemoveiSNSServer(wwn, As<RM_IPAddress>(server));
  };
  r.iscsiSetiSNSState = [](const uint8_t* wwn, int32_t enable) {
    return CRM_iSCSI_SetiSNSState(wwn, static_cast<uint8_t>(enable));
  };
  r.iscsiGetiSNSState = [](const uint8_t* wwn, void* state) {
    return CRM_iSCSI_GetiSNSState(wwn, As<uint8_t>(state));
  };
  r.iscsiDiscoveriSNSServersViaDHCP = [](const uint8_t* wwn) { return CRM_iSCSI_DiscoveriSNSServersViaDHCP(wwn); };
  r.ping = [](const uint8_t* wwn, void* target, void* reachable) {
    return CRM_Ping(wwn, As<RM_IPAddress>(target), As<uint8_t>(reachable));
  };
  r.iniGetNetworkProperties = [](const uint8_t* wwn, void* out) {
    return CRM_Ini_GetNetworkProperties(wwn, As<RM_Ini_NetworkProperties>(out));
  };
  r.iniSetNetworkProperties = [](const uint8_t* wwn, void* in) {
    return CRM_Ini_SetNetworkProperties(wwn, As<RM_Ini_NetworkProperties>(in));
  };
  r.iniGetARPTable = [](const uint8_t* wwn, void* table) { return CRM_Ini_GetARPTable(wwn, List(table)); };
  r.iniAddARPTableEntry = [](const uint8_t* wwn, void* entry) {
    return CRM_Ini_AddARPTableEntry(wwn, As<RM_Ini_ARPEntry>(entry));
  };
  r.iniDeleteARPTableEntry = [](const uint8_t* wwn, void* entry) {
    return CRM_Ini_DeleteARPTableEntry(wwn, As<RM_Ini_ARPEntry>(entry));
  };
  r.iniGetRouteTable = [](const uint8_t* wwn, void* table) { return CRM_Ini_GetRouteTable(wwn, List(table)); };
  r.iniAddRouteTableEntry = [](const uint8_t* wwn, void* entry) {
    return CRM_Ini_AddRouteTableEntry(wwn, As<RM_Ini_RouteEntry>(entry));
  };
  r.iniDeleteRouteTableEntry = [](const uint8_t* wwn, void* entry) {
    return CRM_Ini_DeleteRouteTableEntry(wwn, As<RM_Ini_RouteEntry>(entry));
  };
  InstallCnaRoutines(r);

  dcb::IscsiBootQuery boot;
  boot.hasBootSession = [](const uint8_t* wwn, uint8_t* has) { return CRM_iSCSI_HasBootSession(wwn, has); };
  dcb::InstallIscsiBootQuery(boot);

  core::AttributeServices attributes;
  attributes.iscsiGetQoS = [](const uint8_t* wwn, core::RM_QoS* qos) { return iscsi::CRM_iSCSI_GetQoS(wwn, qos); };
  core::InstallAttributeServices(attributes);
}

}  // namespace api
