#include "api/CnaRoutines.h"

#include "api/NotSupportedSeam.h"

namespace api {
namespace {

// Every routine, listed once: the seam's members.
using Set = NotSupportedSeam<CnaRoutines, 
    &CnaRoutines::iscsiGetSendTargetPortals, &CnaRoutines::iscsiGetSendTargetPortalProperties,
    &CnaRoutines::iscsiSetSendTargetPortalProperties, &CnaRoutines::iscsiAddSendTargetPortal,
    &CnaRoutines::iscsiRemoveSendTargetPortal, &CnaRoutines::iscsiGetTargets, &CnaRoutines::iscsiGetTargetProperties,
    &CnaRoutines::iscsiSetTargetProperties, &CnaRoutines::iscsiGetTargetLoginAuthProperties,
    &CnaRoutines::iscsiSetTargetLoginAuthProperties, &CnaRoutines::iscsiAddTarget, &CnaRoutines::iscsiRemoveTarget,
    &CnaRoutines::iscsiTargetLogin, &CnaRoutines::iscsiTargetLogout, &CnaRoutines::iscsiGetTargetPortals,
    &CnaRoutines::iscsiSetTargetPortalProperties, &CnaRoutines::iscsiGetSessions, &CnaRoutines::iscsiGetSessionInfo,
    &CnaRoutines::iscsiSetBootSession, &CnaRoutines::iscsiGetLuns, &CnaRoutines::iscsiGetLunProperties,
    &CnaRoutines::iscsiGetInitiatorProperties, &CnaRoutines::iscsiSetInitiatorProperties,
    &CnaRoutines::iscsiGetPortStatistics, &CnaRoutines::iscsiGetiSNSServers, &CnaRoutines::iscsiAddiSNSServer,
    &CnaRoutines::iscsiRemoveiSNSServer, &CnaRoutines::iscsiSetiSNSState, &CnaRoutines::iscsiGetiSNSState,
    &CnaRoutines::iscsiDiscoveriSNSServersViaDHCP, &CnaRoutines::ping, &CnaRoutines::getQoS, &CnaRoutines::setQoS,
    &CnaRoutines::iniGetNetworkProperties, &CnaRoutines::iniSetNetworkProperties, &CnaRoutines::iniGetARPTable,
    &CnaRoutines::iniAddARPTableEntry, &CnaRoutines::iniDeleteARPTableEntry, &CnaRoutines::iniGetRouteTable,
    &CnaRoutines::iniAddRouteTableEntry, &CnaRoutines::iniDeleteRouteTableEntry, &CnaRoutines::setPortEnabled,
    &CnaRoutines::getEventLog, &CnaRoutines::clearEventLog,
    &CnaRoutines::cnaGetDcbxPortVars, &CnaRoutines::cnaSetDcbxPortVars, &CnaRoutines::cnaGetLldp,
    &CnaRoutines::cnaSetLldp, &CnaRoutines::cnaGetPFC, &CnaRoutines::cnaSetPFC, &CnaRoutines::cnaGetPGPriorityBitmaps,
    &CnaRoutines::cnaSetPGPriorityBitmaps, &CnaRoutines::cnaSetPGPriorityBitmapsExt, &CnaRoutines::cnaGetPGBandwidth,
    &CnaRoutines::cnaSetPGBandwidth, &CnaRoutines::cnaGetPGSetting, &CnaRoutines::cnaSetPGSetting,
    &CnaRoutines::cnaGetTLV, &CnaRoutines::cnaSetTLV, &CnaRoutines::cnaGetCEEParams, &CnaRoutines::cnaSetCEEParams,
    &CnaRoutines::cnaGetQCNParams, &CnaRoutines::cnaSetQCNParams, &CnaRoutines::fcoeGetFIPParams,
    &CnaRoutines::fcoeSetFIPParams, &CnaRoutines::fcoeGetFCFConnectList, &CnaRoutines::fcoeSetFCFConnectList,
    &CnaRoutines::fcoeGetFcfList, &CnaRoutines::setAdvertisedLineRate, &CnaRoutines::getVirtualFunctionList,
    &CnaRoutines::getVirtualFunctionProperties, &CnaRoutines::getChannelMgmtCNAInfo,
    &CnaRoutines::setChannelMgmtCNAInfo, &CnaRoutines::getChannelMgmtPortInfo, &CnaRoutines::setChannelMgmtPortInfo,
    &CnaRoutines::listProfiles, &CnaRoutines::setPortProtocols, &CnaRoutines::getAdapterPortConfig,
    &CnaRoutines::setAdapterPortConfig, &CnaRoutines::setAdapterPortConfigDefaults,
    &CnaRoutines::getPortLinkReConfigInfo, &CnaRoutines::setPortLinkReConfigInfo, &CnaRoutines::setAriFuncs,
    &CnaRoutines::runFwCli>;

Set::Seam& Seam() {
  static Set::Seam seam(Set::Defaults);
  return seam;
}

}  // namespace

void InstallCnaRoutines(const CnaRoutines& routines) { Seam().Install(routines); }

void ResetCnaRoutines() { Seam().Reset(); }

const CnaRoutines& Cna() { return Seam().Get(); }

}  // namespace api
