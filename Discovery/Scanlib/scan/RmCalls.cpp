#include "scan/RmCalls.h"

#include "mgmtcore/rm_cna.h"

namespace scan {

RmCalls ExportedRmCalls() {
  return RmCalls{
      .InitLib = RM_InitLib,
      .ExitLib = RM_ExitLib,
      .GetAllLocalHBAInstances = RM_GetAllLocalHBAInstances,
      .GetLocalHBAInfoV4 = RM_GetLocalHBAInfoV4,
      .iSCSI_GetInitiatorProperties = RM_iSCSI_GetInitiatorProperties,
      .iSCSI_GetTargets = RM_iSCSI_GetTargets,
      .GetVirtualFunctionList = RM_GetVirtualFunctionList,
      .GetAllNodeInfo = RM_GetAllNodeInfo,
      .IsKorvatPort = RM_IsKorvatPort,
      .GetDiscoveryAttributes = RM_GetDiscoveryAttributes,
      .GetHBAAttributes = RM_GetHBAAttributes,
      .GetPortAttributes = RM_GetPortAttributes,
      .GetServerAttributes = RM_GetServerAttributes,
      .GetAttributeValue = RM_GetAttributeValue,
      .GetAdapterType = RM_GetAdapterType,
      .AddOOBAddressToLookupTable = RM_AddOOBAddressToLookupTable,
      .GetDriverType = RM_GetDriverType,
      .GetBindingSupport = RM_GetBindingSupport,
      .VPList = RM_VPList,
      .VPListTargets = RM_VPListTargets,
      .GetSecureMgmtConfig = RM_GetSecureMgmtConfig,
      .GetAppInstallDirA = RM_GetAppInstallDirA,
      .GetAllNodeAddr = RM_GetAllNodeAddr,
      .RemoteOOBHostAddrV2 = RM_RemoteOOBHostAddrV2,
      .RemoteCimHostAddrV2 = RM_RemoteCimHostAddrV2,
      .RemoveOOBAddrFromLookupTable = RM_RemoveOOBAddrFromLookupTable,
      .IsLocalHBA = RM_IsLocalHBA,
      .OOBHandleCacheControl = RM_OOBHandleCacheControl,
      .SetOOBTimeout = RM_SetOOBTimeout,
      .IPtoStrA = RM_IPtoStrA,
      .HandleCimHostEntry = RM_HandleCimHostEntry,
      .GetCimHostEntry = RM_GetCimHostEntry,
      .IsCIMServerRunning = RM_IsCIMServerRunning,
      .GetRemoteCimServerHostName = RM_GetRemoteCimServerHostName,
  };
}

namespace {
RmCalls& Table() {
  static RmCalls table = ExportedRmCalls();
  return table;
}
}  // namespace

const RmCalls& Rm() { return Table(); }
void InstallRmCalls(const RmCalls& calls) { Table() = calls; }
void ResetRmCalls() { Table() = ExportedRmCalls(); }

}  // namespace scan
