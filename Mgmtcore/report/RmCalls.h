// The management operations the SAN report calls, as one table of function
// pointers. The management library installs its own RM_ operations at
// start; tests install scripted ones. A member left unset answers 2 ("Not
// Supported"), as an operation of a layer not built yet would.
#pragma once
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"

namespace report {

#define KVT_REPORT_RM_CALLS(X)                                                                                 \
  X(GetAllLocalHBAInstances) X(GetLocalHBAInfoV3) X(GetDiscoveredAdapterInfoV3) X(GetAllNodeAddr)              \
  X(GetHBAFeature) X(GetDiscoveryAttributes) X(GetHBAAttributes) X(GetAdapterType) X(HandleCimHostEntry)       \
  X(GetServerAttributes) X(GetPortAttributes) X(GetPortStatistics) X(GetDriverType)                            \
  X(GetComstarPortStatistics) X(GetDriverParams) X(DiagReadPCIRegistersV2) X(DiagGetLoadListParams)            \
  X(GetFcpTargetMapping) X(ScsiReportLUNs) X(GetLunAttributes) X(ScsiInquiry) X(ScsiReadCapacity)              \
  X(GetAuthenticationConfig) X(GetAuthenticationState) X(GetVPD) X(GetSffData) X(GetOstrelParams)              \
  X(CEE_GetAddlParams) X(GetEtsPgInfo) X(GetFcoeFipParams) X(CNA_FCOE_GetFIPParams)                            \
  X(CNA_FCOE_GetFCFConnectList) X(DiagGetLoopMap) X(ReadWWN) X(ListVM) X(GetVMInfo) X(VPList)                  \
  X(VPListTargets) X(RemoteOOBHostAddrV2) X(RemoteCimHostAddrV2) X(AddOOBAddressToLookupTable)                 \
  X(GetKeyManagerVersion) X(GetSelectedKeyManagerClient) X(GetKeyManagerClientParamsFile) X(GetPolicyFile)     \
  X(GetKvtSecInfo) X(ListKeyManagerClients) X(ListCryptoParams) X(ListELuns) X(ListEAdapters)                  \
  X(GetAdapterPersonalityInfo) X(GetVirtualFunctionList) X(GetVirtualFunctionProperties)                       \
  X(GetChannelMgmtCNAInfo) X(GetChannelMgmtPortInfo) X(GetAdapterPortConfig) X(CNA_GetCEE_Params) X(GetQoS)    \
  X(Ini_GetNetworkProperties) X(iSCSI_GetPortStatistics) X(iSCSI_GetInitiatorProperties) X(iSCSI_GetTargets)   \
  X(iSCSI_GetTargetPortals) X(iSCSI_GetSessions) X(iSCSI_GetSessionInfo) X(iSCSI_GetLuns)                      \
  X(iSCSI_GetLunProperties) X(Ini_GetRouteTable) X(Ini_GetARPTable)

struct RmCalls {
#define KVT_REPORT_RM_MEMBER(name) decltype(&::RM_##name) name = nullptr;
  KVT_REPORT_RM_CALLS(KVT_REPORT_RM_MEMBER)
#undef KVT_REPORT_RM_MEMBER
};

// The installed table (every member set: unset ones answer 2).
const RmCalls& Rm();
// Replaces the table; members left null answer 2.
void InstallRmCalls(const RmCalls& calls);
// A table whose every member answers 2.
RmCalls NotAvailableRmCalls();

}  // namespace report
