// The remote branch's members for the converged-adapter operations: the
// iSCSI initiator and NIC network, DCB, FCoE, the firmware event log, port,
// function and channel configuration, and the host-level services beside
// them. Each remote member calls the agent through the remote client's
// operation of the same name.
#include "api/CnaBranches.h"

#include <cstring>
#include <string>

#include "api/Branches.h"
#include "api/Status.h"
#include "plat/paths.h"
#include "remote/ops/RemoteOps.h"

namespace api {

// ---- remote ----------------------------------------------------------------

uint32_t RemoteBranch::iSCSI_GetSendTargetPortalProperties(RM_HostAddr host, HBA_WWN wwn, void* portal,
                                                           void* properties) {
  return RRM_iSCSI_GetSendTargetPortalProperties(host, wwn.wwn, portal, properties);
}
uint32_t RemoteBranch::iSCSI_SetSendTargetPortalProperties(RM_HostAddr host, HBA_WWN wwn, void* portal,
                                                           void* properties) {
  return RRM_iSCSI_SetSendTargetPortalProperties(host, wwn.wwn, portal, properties);
}
uint32_t RemoteBranch::iSCSI_GetSendTargetPortals(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RRM_iSCSI_GetSendTargetPortals(host, wwn.wwn, list);
}
uint32_t RemoteBranch::iSCSI_AddSendTargetPortal(RM_HostAddr host, HBA_WWN wwn, void* portal, uint8_t value,
                                                 void* login, void* auth) {
  return RRM_iSCSI_AddSendTargetPortal(host, wwn.wwn, portal, value, login, auth);
}
uint32_t RemoteBranch::iSCSI_RemoveSendTargetPortal(RM_HostAddr host, HBA_WWN wwn, void* portal) {
  return RRM_iSCSI_RemoveSendTargetPortal(host, wwn.wwn, portal);
}
uint32_t RemoteBranch::iSCSI_GetTargetProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, void* properties) {
  return RRM_iSCSI_GetTargetProperties(host, wwn.wwn, name, properties);
}
uint32_t RemoteBranch::iSCSI_SetTargetProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, void* properties) {
  return RRM_iSCSI_SetTargetProperties(host, wwn.wwn, name, properties);
}
// The front takes the login options first, the remote operations the
// authentication record first.
uint32_t RemoteBranch::iSCSI_GetTargetLoginAuthProperties(RM_HostAddr host, HBA_WWN wwn, const char* name,
                                                          void* login, void* auth) {
  return RRM_iSCSI_GetTargetLoginAuthProperties(host, wwn.wwn, name, auth, login);
}
uint32_t RemoteBranch::iSCSI_SetTargetLoginAuthProperties(RM_HostAddr host, HBA_WWN wwn, const char* name,
                                                          void* login, void* auth) {
  return RRM_iSCSI_SetTargetLoginAuthProperties(host, wwn.wwn, name, auth, login);
}
uint32_t RemoteBranch::iSCSI_GetTargets(RM_HostAddr host, HBA_WWN wwn, uint8_t refresh, void* list) {
  return RRM_iSCSI_GetTargets(host, wwn.wwn, refresh, list);
}
uint32_t RemoteBranch::iSCSI_AddStandardTarget(RM_HostAddr host, HBA_WWN wwn, uint8_t login, const char* name,
                                               void* portal, void* options, void* auth) {
  return RRM_iSCSI_AddStandardTarget(host, wwn.wwn, login, name, portal, options, auth);
}
uint32_t RemoteBranch::iSCSI_AddBootTarget(RM_HostAddr host, HBA_WWN wwn, uint8_t login, const char* name,
                                           void* portal, void* options, void* auth) {
  return RRM_iSCSI_AddBootTarget(host, wwn.wwn, login, name, portal, options, auth);
}
uint32_t RemoteBranch::iSCSI_RemoveTarget(RM_HostAddr host, HBA_WWN wwn, const char* name) {
  return RRM_iSCSI_RemoveTarget(host, wwn.wwn, name);
}
uint32_t RemoteBranch::iSCSI_TargetLogin(RM_HostAddr host, HBA_WWN wwn, const char* name, uint8_t value,
                                         void* portal, void* options, void* auth) {
  return RRM_iSCSI_TargetLogin(host, wwn.wwn, name, value, portal, options, auth);
}
uint32_t RemoteBranch::iSCSI_TargetLogout(RM_HostAddr host, HBA_WWN wwn, const char* name, void* session) {
  return RRM_iSCSI_TargetLogout(host, wwn.wwn, name, session);
}
uint32_t RemoteBranch::iSCSI_GetTargetPortals(RM_HostAddr host, HBA_WWN wwn, const char* name, void* list) {
  return RRM_iSCSI_GetTargetPortals(host, wwn.wwn, name, list);
}
uint32_t RemoteBranch::iSCSI_SetTargetPortalProperties(RM_HostAddr host, HBA_WWN wwn, void* selection,
                                                       void* properties) {
  return RRM_iSCSI_SetTargetPortalProperties(host, wwn.wwn, selection, properties);
}
uint32_t RemoteBranch::iSCSI_GetSessions(RM_HostAddr host, HBA_WWN wwn, const char* name, void* list) {
  return RRM_iSCSI_GetSessions(host, wwn.wwn, name, list);
}
uint32_t RemoteBranch::iSCSI_GetSessionInfo(RM_HostAddr host, HBA_WWN wwn, const char* name, void* session,
                                            void* properties) {
  return RRM_iSCSI_GetSessionInfo(host, wwn.wwn, name, session, properties);
}
uint32_t RemoteBranch::iSCSI_GetLuns(RM_HostAddr host, HBA_WWN wwn, const char* name, void* list) {
  return RRM_iSCSI_GetLuns(host, wwn.wwn, name, list);
}
uint32_t RemoteBranch::iSCSI_GetLunProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, uint32_t lun,
                                              void* properties) {
  return RRM_iSCSI_GetLunProperties(host, wwn.wwn, name, lun, properties);
}
uint32_t RemoteBranch::iSCSI_GetInitiatorProperties(RM_HostAddr host, HBA_WWN wwn, void* properties,
                                                    void* defaults) {
  return RRM_iSCSI_GetInitiatorProperties(host, wwn.wwn, properties, defaults);
}
uint32_t RemoteBranch::iSCSI_SetInitiatorProperties(RM_HostAddr host, HBA_WWN wwn, void* properties) {
  return RRM_iSCSI_SetInitiatorProperties(host, wwn.wwn, properties);
}
uint32_t RemoteBranch::iSCSI_GetPortStatistics(RM_HostAddr host, HBA_WWN wwn, void* statistics) {
  return RRM_iSCSI_GetPortStatistics(host, wwn.wwn, statistics);
}
uint32_t RemoteBranch::Ping(RM_HostAddr host, HBA_WWN wwn, void* destination, void* result) {
  return RRM_Ping(host, wwn.wwn, destination, static_cast<uint8_t*>(result));
}
uint32_t RemoteBranch::iSCSI_GetNetworkProperties(RM_HostAddr host, HBA_WWN wwn, void* properties) {
  return RRM_Ini_GetNetworkProperties(host, wwn.wwn, properties);
}
uint32_t RemoteBranch::iSCSI_SetNetworkProperties(RM_HostAddr host, HBA_WWN wwn, void* properties) {
  return RRM_Ini_SetNetworkProperties(host, wwn.wwn, properties);
}
uint32_t RemoteBranch::iSCSI_GetiSNSServers(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RRM_iSCSI_GetiSNSServers(host, wwn.wwn, list);
}
uint32_t RemoteBranch::iSCSI_AddiSNSServer(RM_HostAddr host, HBA_WWN wwn, void* server) {
  return RRM_iSCSI_AddiSNSServer(host, wwn.wwn, server);
}
uint32_t RemoteBranch::iSCSI_RemoveiSNSServer(RM_HostAddr host, HBA_WWN wwn, void* server) {
  return RRM_iSCSI_RemoveiSNSServer(host, wwn.wwn, server);
}
uint32_t RemoteBranch::iSCSI_SetiSNSState(RM_HostAddr host, HBA_WWN wwn, uint8_t state) {
  return RRM_iSCSI_SetiSNSState(host, wwn.wwn, state);
}
uint32_t RemoteBranch::iSCSI_GetiSNSState(RM_HostAddr host, HBA_WWN wwn, uint8_t* state) {
  return RRM_iSCSI_GetiSNSState(host, wwn.wwn, state);
}
uint32_t RemoteBranch::iSCSI_DiscoveriSNSServersViaDHCP(RM_HostAddr host, HBA_WWN wwn) {
  return RRM_iSCSI_DiscoveriSNSServersViaDHCP(host, wwn.wwn);
}
uint32_t RemoteBranch::Ini_GetARPTable(RM_HostAddr host, HBA_WWN wwn, void* table) {
  return RRM_Ini_GetARPTable(host, wwn.wwn, table);
}
uint32_t RemoteBranch::Ini_AddARPTableEntry(RM_HostAddr host, HBA_WWN wwn, void* entry) {
  return RRM_Ini_AddARPTableEntry(host, wwn.wwn, entry);
}
uint32_t RemoteBranch::Ini_DeleteARPTableEntry(RM_HostAddr host, HBA_WWN wwn, void* entry) {
  return RRM_Ini_DeleteARPTableEntry(host, wwn.wwn, entry);
}
uint32_t RemoteBranch::Ini_GetRouteTable(RM_HostAddr host, HBA_WWN wwn, void* table) {
  return RRM_Ini_GetRouteTable(host, wwn.wwn, table);
}
uint32_t RemoteBranch::Ini_AddRouteTableEntry(RM_HostAddr host, HBA_WWN wwn, void* entry) {
  return RRM_Ini_AddRouteTableEntry(host, wwn.wwn, entry);
}
uint32_t RemoteBranch::Ini_DeleteRouteTableEntry(RM_HostAddr host, HBA_WWN wwn, void* entry) {
  return RRM_Ini_DeleteRouteTableEntry(host, wwn.wwn, entry);
}
uint32_t RemoteBranch::iSCSI_SetBootSession(RM_HostAddr host, HBA_WWN wwn, const char* name, void* session,
                                             uint32_t boot) {
  return RRM_iSCSI_SetBootSession(host, wwn.wwn, name, session, boot);
}
uint32_t RemoteBranch::CNA_GetEventLog(RM_HostAddr host, HBA_WWN wwn, void* log) {
  return RRM_CNA_GetEventLog(host, wwn.wwn, log);
}
uint32_t RemoteBranch::CNA_ClearEventLog(RM_HostAddr host, HBA_WWN wwn) { return RRM_CNA_ClearEventLog(host, wwn.wwn); }
uint32_t RemoteBranch::SetPortEnabled(RM_HostAddr host, HBA_WWN wwn, uint8_t enable, uint32_t* result) {
  return RRM_SetPortEnabled(host, wwn.wwn, enable, result);
}
uint32_t RemoteBranch::GetQoS(RM_HostAddr host, HBA_WWN wwn, void* qos) { return RRM_GetQoS(host, wwn.wwn, qos); }
uint32_t RemoteBranch::SetQoS(RM_HostAddr host, HBA_WWN wwn, void* qos) { return RRM_SetQoS(host, wwn.wwn, qos); }
uint32_t RemoteBranch::ListProfiles(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RRM_ListProfiles(host, wwn.wwn, list);
}
uint32_t RemoteBranch::SetPortProtocols(RM_HostAddr host, HBA_WWN wwn, void* protocols, uint32_t key) {
  return RRM_SetPortProtocols(host, wwn.wwn, protocols, key);
}
uint32_t RemoteBranch::GetAdapterPersonalityInfo(RM_HostAddr host, HBA_WWN wwn, void* info, uint32_t* offset) {
  return RRM_GetAdapterPersonalityInfo(host, wwn.wwn, info, offset);
}
uint32_t RemoteBranch::ChangeAdapterPersonality(RM_HostAddr host, HBA_WWN wwn, const char* personality) {
  return RRM_ChangeAdapterPersonality(host, wwn.wwn, personality);
}
uint32_t RemoteBranch::SetVNTagConfigInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_SetVNTagConfigInfo(host, wwn.wwn, record, LocalRepositoryTransfer(host, wwn));
}

remote::ops::RepositoryTransfer LocalRepositoryTransfer(RM_HostAddr host, HBA_WWN wwn) {
  remote::ops::RepositoryTransfer transfer;
  transfer.import = [](std::string& path) {
    char inRepository[plat::kMaxPath] = {};
    if (path.size() >= sizeof inRepository) return static_cast<uint32_t>(kStatusPathLength);
    std::memcpy(inRepository, path.c_str(), path.size() + 1);
    const uint32_t status = RM_ImportHBAFileA(inRepository);
    if (status == kStatusOk) path = inRepository;
    return status;
  };
  transfer.send = [host, wwn](const std::string& name) {
    return RM_SendHBAFileA(host, wwn, name.c_str(), name.c_str());
  };
  return transfer;
}
uint32_t RemoteBranch::SetAdvertisedLineRate(RM_HostAddr host, HBA_WWN wwn, uint64_t rate) {
  return RRM_SetAdvertisedLineRate(host, wwn.wwn, rate);
}
uint32_t RemoteBranch::SetPhyPortSpeedSettings(RM_HostAddr host, HBA_WWN wwn, const char* speed, uint32_t mode,
                                               uint32_t cableLength) {
  return RRM_SetPhyPortSpeedSettings(host, wwn.wwn, speed, mode, cableLength);
}
uint32_t RemoteBranch::GetVirtualFunctionList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RRM_GetVirtualFunctionList(host, wwn.wwn, list);
}
uint32_t RemoteBranch::GetVirtualFunctionProperties(RM_HostAddr host, HBA_WWN wwn, uint64_t function, void* record) {
  return RRM_GetVirtualFunctionProperties(host, wwn.wwn, function, record);
}
uint32_t RemoteBranch::SetAriFuncs(RM_HostAddr host, HBA_WWN wwn, uint32_t setting) {
  return RRM_SetAriFuncs(host, wwn.wwn, setting);
}
uint32_t RemoteBranch::GetChannelMgmtCNAInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_GetChannelMgmtCNAInfo(host, wwn.wwn, record);
}
uint32_t RemoteBranch::SetChannelMgmtCNAInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_SetChannelMgmtCNAInfo(host, wwn.wwn, record);
}
uint32_t RemoteBranch::GetChannelMgmtPortInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_GetChannelMgmtPortInfo(host, wwn.wwn, record);
}
uint32_t RemoteBranch::SetChannelMgmtPortInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_SetChannelMgmtPortInfo(host, wwn.wwn, record);
}
uint32_t RemoteBranch::GetAdapterPortConfig(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_GetAdapterPortConfig(host, wwn.wwn, record);
}
uint32_t RemoteBranch::SetAdapterPortConfig(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_SetAdapterPortConfig(host, wwn.wwn, record);
}
uint32_t RemoteBranch::SetAdapterPortConfigDefaults(RM_HostAddr host, HBA_WWN wwn) {
  return RRM_SetAdapterPortConfigDefaults(host, wwn.wwn);
}
uint32_t RemoteBranch::GetPortLinkReConfigInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_GetPortLinkReConfigInfo(host, wwn.wwn, record);
}
uint32_t RemoteBranch::SetPortLinkReConfigInfo(RM_HostAddr host, HBA_WWN wwn, uint32_t configuration, uint8_t value) {
  return RRM_SetPortLinkReConfigInfo(host, wwn.wwn, configuration, value);
}
uint32_t RemoteBranch::StartDiscoveryDaemon(RM_HostAddr host, HBA_WWN wwn) {
  return RRM_StartDiscoveryDaemon(host, wwn.wwn);
}
uint32_t RemoteBranch::GetComstarPortStatistics(RM_HostAddr host, HBA_WWN wwn, ComstarPortStatistics* statistics) {
  return RRM_GetComstarPortStatistics(host, wwn.wwn, statistics);
}

uint32_t RemoteBranch::Get_VK_EventLogConfigDataAll(RM_HostAddr host, HBA_WWN wwn, void* configuration) {
  return RRM_Get_VK_EventLogConfigDataAll(host, wwn.wwn, configuration);
}
uint32_t RemoteBranch::Set_VK_EventLogConfigDataModule(RM_HostAddr host, HBA_WWN wwn, void* module) {
  return RRM_Set_VK_EventLogConfigDataModule(host, wwn.wwn, module);
}
uint32_t RemoteBranch::Set_VK_EventLogTraceLevel(RM_HostAddr host, HBA_WWN wwn, uint32_t level, uint32_t module,
                                                 uint32_t destination1, uint32_t destination2,
                                                 uint32_t destination3) {
  const uint32_t values[] = {level, module, destination1, destination2, destination3};
  return RRM_Set_VK_EventLogTraceLevel(host, wwn.wwn, values);
}
uint32_t RemoteBranch::Set_VK_DefaultLoggingConfig(RM_HostAddr host, HBA_WWN wwn) {
  return RRM_Set_VK_DefaultLoggingConfig(host, wwn.wwn);
}

// DCB, CEE and FCoE settings go to the host's agent.
uint32_t RemoteBranch::CEE_GetAddlParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_CEE_GetAddlParams(host, wwn.wwn, record);
}
uint32_t RemoteBranch::GetEtsPgInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_GetEtsPgInfo(host, wwn.wwn, record);
}
uint32_t RemoteBranch::SetEtsPgInfo(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_SetEtsPgInfo(host, wwn.wwn, record);
}
uint32_t RemoteBranch::GetFcoeFipParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_GetFcoeFipParams(host, wwn.wwn, record);
}
uint32_t RemoteBranch::SetFcoeFipParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_SetFcoeFipParams(host, wwn.wwn, record);
}
uint32_t RemoteBranch::GetFcfList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RRM_GetFcfList(host, wwn.wwn, list);
}
uint32_t RemoteBranch::CNA_GetLLDP(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_CNA_GetLLDP(host, wwn.wwn, record);
}
uint32_t RemoteBranch::CNA_SetLLDP(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_CNA_SetLLDP(host, wwn.wwn, record);
}
uint32_t RemoteBranch::CNA_GetDCBX(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_CNA_GetDCBX(host, wwn.wwn, record);
}
uint32_t RemoteBranch::CNA_SetDCBX(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_CNA_SetDCBX(host, wwn.wwn, record);
}
uint32_t RemoteBranch::CNA_GetPFC(RM_HostAddr host, HBA_WWN wwn, void* record, uint8_t view) {
  return RRM_CNA_GetPFC(host, wwn.wwn, record, view);
}
uint32_t RemoteBranch::CNA_SetPFC(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_CNA_SetPFC(host, wwn.wwn, record);
}
uint32_t RemoteBranch::CNA_GetPGPriorityBitmaps(RM_HostAddr host, HBA_WWN wwn, void* bitmaps, uint8_t view) {
  return RRM_CNA_GetPGPriorityBitmaps(host, wwn.wwn, bitmaps, view);
}
uint32_t RemoteBranch::CNA_SetPGPriorityBitmaps(RM_HostAddr host, HBA_WWN wwn, void* bitmaps) {
  return RRM_CNA_SetPGPriorityBitmaps(host, wwn.wwn, bitmaps);
}
uint32_t RemoteBranch::CNA_GetPGBandwidth(RM_HostAddr host, HBA_WWN wwn, void* bandwidths, uint8_t view) {
  return RRM_CNA_GetPGBandwidth(host, wwn.wwn, bandwidths, view);
}
uint32_t RemoteBranch::CNA_SetPGBandwidth(RM_HostAddr host, HBA_WWN wwn, void* bandwidths) {
  return RRM_CNA_SetPGBandwidth(host, wwn.wwn, bandwidths);
}
uint32_t RemoteBranch::CNA_GetPGSetting(RM_HostAddr host, HBA_WWN wwn, void* setting, uint8_t view) {
  return RRM_CNA_GetPGSetting(host, wwn.wwn, setting, view);
}
uint32_t RemoteBranch::CNA_SetPGSetting(RM_HostAddr host, HBA_WWN wwn, void* setting) {
  return RRM_CNA_SetPGSetting(host, wwn.wwn, setting);
}
uint32_t RemoteBranch::CNA_GetTLV(RM_HostAddr host, HBA_WWN wwn, void* tlv, uint8_t view) {
  return RRM_CNA_GetTLV(host, wwn.wwn, tlv, view);
}
uint32_t RemoteBranch::CNA_SetTLV(RM_HostAddr host, HBA_WWN wwn, void* tlv) {
  return RRM_CNA_SetTLV(host, wwn.wwn, tlv);
}
uint32_t RemoteBranch::CNA_GetCEE_Params(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_CNA_GetCEE_Params(host, wwn.wwn, record);
}
uint32_t RemoteBranch::CNA_SetCEE(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_CNA_SetCEE(host, wwn.wwn, record);
}
uint32_t RemoteBranch::CNA_GetQCN(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_CNA_GetQCN(host, wwn.wwn, record);
}
uint32_t RemoteBranch::CNA_SetQCN(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_CNA_SetQCN(host, wwn.wwn, record);
}
uint32_t RemoteBranch::CNA_FCOE_GetFIPParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_CNA_FCOE_GetFIPParams(host, wwn.wwn, record);
}
uint32_t RemoteBranch::CNA_FCOE_SetFIPParams(RM_HostAddr host, HBA_WWN wwn, void* record) {
  return RRM_CNA_FCOE_SetFIPParams(host, wwn.wwn, record);
}
uint32_t RemoteBranch::CNA_FCOE_GetFCFConnectList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RRM_CNA_FCOE_GetFCFConnectList(host, wwn.wwn, list);
}
uint32_t RemoteBranch::CNA_FCOE_SetFCFConnectList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RRM_CNA_FCOE_SetFCFConnectList(host, wwn.wwn, list);
}
uint32_t RemoteBranch::CNA_FCOE_GetFcfList(RM_HostAddr host, HBA_WWN wwn, void* list) {
  return RRM_CNA_FCOE_GetFcfList(host, wwn.wwn, list);
}

}  // namespace api
