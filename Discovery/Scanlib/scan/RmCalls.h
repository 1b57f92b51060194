// The management library's operations as the engine calls them: one table
// of function pointers, the exported RM_ operations by default. Tests
// install a table of their own to script what the library answers.
//
// Install a table only while no engine thread runs (before the start,
// after the termination).
#pragma once
#include <cstdint>

#include "mgmtcore/rm_api.h"

namespace scan {

struct RmCalls {
  RM_STATUS (*InitLib)();
  RM_STATUS (*ExitLib)();
  RM_STATUS (*GetAllLocalHBAInstances)(uint32_t* count, uint32_t* boards);
  RM_STATUS (*GetLocalHBAInfoV4)(RM_LocalPortEntry* entry, HBA_info2_V4* info);
  RM_STATUS (*iSCSI_GetInitiatorProperties)(RM_HostAddr host, HBA_WWN wwn, void* properties, void* defaults);
  RM_STATUS (*iSCSI_GetTargets)(RM_HostAddr host, HBA_WWN wwn, uint8_t refresh, void* list);
  RM_STATUS (*GetVirtualFunctionList)(RM_HostAddr host, HBA_WWN wwn, void* list);
  RM_STATUS (*GetAllNodeInfo)(RM_HostAddr host, HBA_WWN wwn, RM_NodeInfoList* list);
  uint32_t (*IsKorvatPort)(const HBA_WWN* wwn);
  RM_STATUS (*GetDiscoveryAttributes)(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  RM_STATUS (*GetHBAAttributes)(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  RM_STATUS (*GetPortAttributes)(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  RM_STATUS (*GetServerAttributes)(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  void* (*GetAttributeValue)(RM_AttributeList* list, uint16_t id, uint16_t* length, uint32_t* status);
  RM_STATUS (*GetAdapterType)(uint32_t modelId, char* name);
  RM_STATUS (*AddOOBAddressToLookupTable)(RM_HostAddr* handle, RM_HostAddrV2 address);
  RM_STATUS (*GetDriverType)(RM_HostAddr host, HBA_WWN wwn, uint32_t* driverType);
  RM_STATUS (*GetBindingSupport)(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, uint32_t* flags);
  RM_STATUS (*VPList)(RM_HostAddr host, HBA_WWN wwn, void* list);
  RM_STATUS (*VPListTargets)(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, void* list);
  RM_STATUS (*GetSecureMgmtConfig)(uint32_t* mode);
  RM_STATUS (*GetAppInstallDirA)(char* buffer, uint32_t sizeBytes);
  // The out-of-band engine and the host lists.
  RM_STATUS (*GetAllNodeAddr)(RM_HostAddr host, RM_NodeAddrList* list);
  RM_STATUS (*RemoteOOBHostAddrV2)(const char* host, uint16_t port, RM_HostAddrV2* address);
  RM_STATUS (*RemoteCimHostAddrV2)(const char* host, uint16_t port, RM_HostAddrV2* address);
  RM_STATUS (*RemoveOOBAddrFromLookupTable)(RM_HostAddrV2 address);
  RM_STATUS (*IsLocalHBA)(HBA_WWN wwn, uint32_t* isLocal);
  RM_STATUS (*OOBHandleCacheControl)(int32_t* mode);
  void (*SetOOBTimeout)(uint32_t timeout);
  char* (*IPtoStrA)(const RM_HostAddrV2* address, char* text);
  RM_STATUS (*HandleCimHostEntry)(CIMCredentials* entry, uint32_t operation);
  RM_STATUS (*GetCimHostEntry)(CIMCredentials* host, CIMCredentials* entry);
  RM_STATUS (*IsCIMServerRunning)(RM_HostAddr host);
  RM_STATUS (*GetRemoteCimServerHostName)(RM_HostAddr host, char* name);
};

// The exported operations of libMgmtcore.
RmCalls ExportedRmCalls();

// The table in use.
const RmCalls& Rm();
void InstallRmCalls(const RmCalls& calls);
void ResetRmCalls();

}  // namespace scan
