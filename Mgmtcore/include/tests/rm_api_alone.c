/* The exported header, included alone by a plain C program: the layouts a
 * C front end sees are the layouts the library was built with. */
#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"

#include <stddef.h>

_Static_assert(sizeof(HBA_WWN) == 8, "HBA_WWN");
_Static_assert(sizeof(HBA_PORTATTRIBUTES) == 632, "HBA_PORTATTRIBUTES");
_Static_assert(sizeof(RM_HostAddr) == 8, "RM_HostAddr");
_Static_assert(sizeof(RM_HostAddrV2) == 20, "RM_HostAddrV2");
_Static_assert(sizeof(CIMCredentials) == 324, "CIMCredentials");
_Static_assert(offsetof(CIMCredentials, Password) == 132, "CIMCredentials.Password");
_Static_assert(sizeof(RM_LocalPortEntry) == 24, "RM_LocalPortEntry");
_Static_assert(sizeof(RM_AdapterRef) == 20, "RM_AdapterRef");
_Static_assert(sizeof(HBA_info2) == 236, "HBA_info2");
_Static_assert(sizeof(HBA_info2_V4) == 348, "HBA_info2_V4");
_Static_assert(sizeof(RM_NodeInfoEntry) == 568, "RM_NodeInfoEntry");
_Static_assert(sizeof(BootParam) == 16, "BootParam");
_Static_assert(sizeof(BootParamsX86) == BOOT_PARAMS_X86_SIZE, "BootParamsX86");
_Static_assert(offsetof(BootParamsX86, BootDevices) == 228, "BootParamsX86.BootDevices");
_Static_assert(sizeof(BootParamsEFI) == BOOT_PARAMS_EFI_SIZE, "BootParamsEFI");
_Static_assert(offsetof(BootParamsEFI, BootDevices) == 200, "BootParamsEFI.BootDevices");
_Static_assert(offsetof(BootDeviceEFI, LUN) == 16, "BootDeviceEFI.LUN");
_Static_assert(sizeof(BootParamsOB) == BOOT_PARAMS_OB_SIZE, "BootParamsOB");
_Static_assert(offsetof(BootParamsOB, TargetWwpn) == 152, "BootParamsOB.TargetWwpn");
_Static_assert(offsetof(BootParamsOB, Lun64) == 168, "BootParamsOB.Lun64");
_Static_assert(sizeof(RM_CeeParams) == 1520, "RM_CeeParams");
_Static_assert(offsetof(RM_CeeParams, TlvConfigured) == 1208, "RM_CeeParams.TlvConfigured");
_Static_assert(sizeof(RM_QcnParams) == 228, "RM_QcnParams");
_Static_assert(sizeof(RM_FcfConnectList) == 32, "RM_FcfConnectList");
_Static_assert(sizeof(RM_ChannelMgmtPortInfo) == 2124, "RM_ChannelMgmtPortInfo");
_Static_assert(sizeof(RM_AdapterConfigInfo) == 10932, "RM_AdapterConfigInfo");
_Static_assert(offsetof(RM_AdapterConfigInfo, Configured) == 5608, "RM_AdapterConfigInfo.Configured");
_Static_assert(sizeof(RM_ProfileEntry) == 72, "RM_ProfileEntry");
_Static_assert(sizeof(RM_PortLinkReConfigInfo) == 1164, "RM_PortLinkReConfigInfo");
_Static_assert(sizeof(RM_VKEventLogConfig) == 7220, "RM_VKEventLogConfig");
_Static_assert(sizeof(RM_FcoeFipParams) == 32, "RM_FcoeFipParams");
_Static_assert(offsetof(RM_FcoeFipParams, VlanId) == 28, "RM_FcoeFipParams.VlanId");
_Static_assert(sizeof(RM_OstrelParams) == 72, "RM_OstrelParams");
_Static_assert(sizeof(RM_PriorityLevelList) == 32, "RM_PriorityLevelList");

/* The status and feature-tag names are the tables' numbers. */
_Static_assert(RM_STATUS_MoreData == 7, "RM_STATUS_MoreData");
_Static_assert(RM_STATUS_NoMemory == RM_STATUS_StaleData, "RM_STATUS_NoMemory");
_Static_assert(RM_STATUS_RemoteOnlyLocalPort == -1, "RM_STATUS_RemoteOnlyLocalPort");
_Static_assert(RM_FEATURE_KorsitFc == 200, "RM_FEATURE_KorsitFc");

/* A front end takes the operations' addresses as it would after loading
 * the library by name. */
typedef RM_STATUS (*GetHbaAttributesFn)(RM_HostAddr, HBA_WWN, RM_AttributeList*, uint32_t*);

int main(void) {
  GetHbaAttributesFn get = 0;
  return get == 0 ? 0 : 1;
}
