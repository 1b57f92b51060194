// The management operations the SAN report calls, as one table of function
// pointers. The management library installs its own RM_ operations at
// start, the local-only library its LRM_ operations; tests install
// scripted ones. A member left unset answers 2 ("Not Supported") and
// writes nothing.
#pragma once
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"

namespace report {

// This host's own operations (no host address).
#define KVT_REPORT_RM_THIS_HOST_CALLS(X) X(GetAllLocalHBAInstances) X(GetLocalHBAInfoV3) X(GetAdapterType)

// Operations on a port of any host: the host address first, then what the
// local operation of the same name takes (at most the port WWN less).
#define KVT_REPORT_RM_ROUTED_CALLS(X)                                                                          \
  X(GetAllNodeAddr) X(GetHBAFeature) X(GetDiscoveryAttributes) X(GetHBAAttributes) X(GetServerAttributes)      \
  X(GetPortAttributes) X(GetPortStatistics) X(GetDriverType) X(GetComstarPortStatistics) X(GetDriverParams)    \
  X(DiagReadPCIRegistersV2) X(DiagGetLoadListParams) X(GetFcpTargetMapping) X(ScsiReportLUNs)                  \
  X(GetLunAttributes) X(ScsiInquiry) X(ScsiReadCapacity) X(GetAuthenticationConfig) X(GetAuthenticationState)  \
  X(GetVPD) X(GetSffData) X(GetOstrelParams) X(CEE_GetAddlParams) X(GetEtsPgInfo) X(GetFcoeFipParams)          \
  X(CNA_FCOE_GetFIPParams) X(CNA_FCOE_GetFCFConnectList) X(DiagGetLoopMap) X(ReadWWN) X(ListVM) X(GetVMInfo)   \
  X(VPList) X(VPListTargets) X(GetKeyManagerVersion) X(GetSelectedKeyManagerClient)                            \
  X(GetKeyManagerClientParamsFile) X(GetPolicyFile) X(GetKvtSecInfo) X(ListKeyManagerClients)                  \
  X(ListCryptoParams) X(ListELuns) X(ListEAdapters) X(GetAdapterPersonalityInfo) X(GetVirtualFunctionList)     \
  X(GetVirtualFunctionProperties) X(GetChannelMgmtCNAInfo) X(GetChannelMgmtPortInfo) X(GetAdapterPortConfig)   \
  X(CNA_GetCEE_Params) X(GetQoS) X(Ini_GetNetworkProperties) X(iSCSI_GetPortStatistics)                        \
  X(iSCSI_GetInitiatorProperties) X(iSCSI_GetTargets) X(iSCSI_GetTargetPortals) X(iSCSI_GetSessions)           \
  X(iSCSI_GetSessionInfo) X(iSCSI_GetLuns) X(iSCSI_GetLunProperties) X(Ini_GetRouteTable) X(Ini_GetARPTable)

// What reaches other hosts only: ports seen in band, CIM host entries,
// host addresses.
#define KVT_REPORT_RM_OTHER_HOST_CALLS(X)                                                                      \
  X(GetDiscoveredAdapterInfoV3) X(HandleCimHostEntry) X(RemoteOOBHostAddrV2) X(RemoteCimHostAddrV2)            \
  X(AddOOBAddressToLookupTable)

#define KVT_REPORT_RM_CALLS(X) \
  KVT_REPORT_RM_THIS_HOST_CALLS(X) KVT_REPORT_RM_ROUTED_CALLS(X) KVT_REPORT_RM_OTHER_HOST_CALLS(X)

// Which hosts a report covers: every host the library reaches (the host
// files' hosts with their adapters, CIM hosts registered, ports seen in
// band), or, in the local-only library, this host's boards alone (the
// host files' IPv4 and CIM lines listed without adapters, nothing
// registered).
enum class ReportReach { AllHosts, ThisHostOnly };

struct RmCalls {
#define KVT_REPORT_RM_MEMBER(name) decltype(&::RM_##name) name = nullptr;
  KVT_REPORT_RM_CALLS(KVT_REPORT_RM_MEMBER)
#undef KVT_REPORT_RM_MEMBER
  ReportReach reach = ReportReach::AllHosts;
};

// The installed table (every member set: unset ones answer 2).
const RmCalls& Rm();
// Replaces the table; members left null answer 2.
void InstallRmCalls(const RmCalls& calls);
// A table whose every member answers 2.
RmCalls NotAvailableRmCalls();

}  // namespace report
