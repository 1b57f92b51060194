// The two branches an RM_ operation can take besides the local layer: the
// remote client (the RRM_ operations, which send one management request to
// the agent of the host) and the CIM routes (which resolve the host handle
// to its CIM host entry and call the host's CIM provider).
//
// Each branch is an interface with one member per operation, taking the
// host handle and then the front operation's arguments in the same order.
// The base classes are the library's own branches:
//   remote: each member hands the call to the remote client's operation of
//           the same name (remote/ops/RemoteOps.h). A member whose remote
//           operation this build does not have yet answers as a host that
//           cannot be reached: 2 for an address whose kind byte is not 0xFF
//           (the exchange serves only hosts reached over TCP), else 301.
//   CIM:    the route resolves the host handle (1 when the CIM host table
//           has no entry for the host or there is no table, 301 for an
//           unknown table key); without the CIM client a resolved host
//           answers 405 "Cannot connect".
// The CIM client installs its routes with InstallCimBranch; tests install
// recording doubles of either branch. Members never see a null host; the
// front has made its own argument checks before it routes.
#pragma once
#include <cstdint>

#include "mgmtcore/rm_api.h"

namespace api {

class RemoteBranch {
 public:
  virtual ~RemoteBranch() = default;

  // Attribute lists: 'size' is the caller's buffer size in bytes (in/out).
  virtual uint32_t GetHbaAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetDiscoveryAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetPortAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetPortStatistics(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetServerAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetLunAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint64_t lun,
                                    RM_AttributeList* list, uint32_t* size);

  virtual uint32_t GetHBAFeature(RM_HostAddr host, HBA_WWN wwn, uint32_t feature, uint32_t* value);
  virtual uint32_t GetHBAFeatureList(RM_HostAddr host, HBA_WWN wwn, uint32_t size, uint8_t* features);
  virtual uint32_t GetDriverType(RM_HostAddr host, HBA_WWN wwn, uint32_t* driverType);
  virtual uint32_t Clear10GBaseTCounter(RM_HostAddr host, HBA_WWN wwn);
  virtual uint32_t QueryHBA(RM_HostAddr host, HBA_WWN wwn);
  virtual uint32_t getZdlLibraryVersion(RM_HostAddr host, HBA_WWN wwn, uint32_t* major, uint32_t* minor);
  virtual uint32_t mplGetAdapterDriverDeviceInstance(RM_HostAddr host, HBA_WWN wwn, int32_t* instance);
  virtual uint32_t mplGetAdapterWWN(RM_HostAddr host, HBA_WWN wwn, int32_t instance, HBA_WWN* adapterWwn);
  virtual uint32_t SetAdapterAttribute(RM_HostAddr host, HBA_WWN wwn, uint16_t id, void* value, uint32_t length);
  virtual uint32_t GetVPD(RM_HostAddr host, HBA_WWN wwn, void* vpd, uint32_t* size);
  virtual uint32_t GetVPDV2(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, void* vpd, uint32_t* size);
  virtual uint32_t GetSffData(RM_HostAddr host, HBA_WWN wwn, void* sff, uint32_t* size);
  // The one 8-byte value is the host address and the WWN at once.
  virtual uint32_t GetAllNodeAddr(RM_HostAddr host, RM_NodeAddrList* list);

  // The two values of the management command exchange that the library's
  // start sets: the no-swap flag (0: request words are converted to network
  // order) and the exchange tag counter (the next request's tag).
  virtual void SetNoSwapFlag(uint32_t flag);
  virtual void SetExchangeTag(uint32_t tag);

  // Host-level services of the remote client.
  // Registers this host (its computer name) with the management host.
  virtual uint32_t RegisterWithManagementHost(const RM_HostAddrV2& managementHost, const char* computerName,
                                              uint32_t option);
  // Logs the user on for the secure-management requests of this process:
  // 165 for an empty name (up to 32 characters) or password (up to 64).
  virtual uint32_t CheckUserLogon(const char* user, const char* password, uint32_t* privilegeLevel);
  // 0 when the node WWN is one of the maker's (by its company identifier,
  // else by the symbolic node name the fabric holds for it), else 190.
  virtual uint32_t CheckKorvatNodeName(RM_HostAddr host, HBA_WWN nodeWwn);

  // Adapter, port, firmware and binding operations.
  virtual uint32_t GetFcpTargetMapping(RM_HostAddr host, HBA_WWN wwn, RM_TargetMappingList* mapping);
  virtual uint32_t ScsiInquiry(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint64_t lun, void* data,
                               uint32_t size, void* sense, uint32_t senseSize);
  virtual uint32_t ScsiReadCapacity(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint64_t lun, void* data,
                                    uint32_t size, void* sense, uint32_t senseSize);
  virtual uint32_t ScsiReportLUNs(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, void* data, uint32_t size,
                                  void* sense, uint32_t senseSize);
  virtual uint32_t VpScsiInquiry(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint64_t lun,
                                 void* data, uint32_t size, void* sense, uint32_t senseSize);
  virtual uint32_t VpScsiReadCapacity(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint64_t lun,
                                      void* data, uint32_t size, void* sense, uint32_t senseSize);
  virtual uint32_t VpScsiReportLUNs(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, void* data,
                                    uint32_t size, void* sense, uint32_t senseSize);
  virtual uint32_t GetDriverParams(RM_HostAddr host, HBA_WWN wwn, RM_DriverParamEntry* entries, uint32_t* count);
  virtual uint32_t GetDriverParamsGlobal(RM_HostAddr host, HBA_WWN wwn, RM_DriverParamEntry* entries,
                                         uint32_t* count);
  virtual uint32_t SetDriverParam(RM_HostAddr host, HBA_WWN wwn, const char* text, uint32_t flags);
  virtual uint32_t GetAllNodeInfo(RM_HostAddr host, HBA_WWN wwn, RM_NodeInfoList* list);
  virtual uint32_t GetAllNodeInfoV2(RM_HostAddr host, HBA_WWN wwn, uint8_t selection, RM_NodeInfoList* list);
  virtual uint32_t SetBootBiosState(RM_HostAddr host, HBA_WWN wwn, uint32_t state);
  virtual uint32_t SetNetbootParams(RM_HostAddr host, HBA_WWN wwn, uint32_t value, const char* text);
  virtual uint32_t SetPersistentBinding(RM_HostAddr host, HBA_WWN wwn, uint32_t scope, RM_NodeInfoList* list);
  virtual uint32_t GetRangeValue(RM_HostAddr host, HBA_WWN wwn, void* range);
  virtual uint32_t AutoPBConfigure(RM_HostAddr host, HBA_WWN wwn, uint32_t flags);
  virtual uint32_t AutoPBState(RM_HostAddr host, HBA_WWN wwn, uint32_t* state);
  virtual uint32_t GetFwParams(RM_HostAddr host, HBA_WWN wwn, RM_FwParamEntry* entries, uint32_t* count);
  virtual uint32_t SetFwParam(RM_HostAddr host, HBA_WWN wwn, RM_FwParamEntry* entry);
  virtual uint32_t GetBindingCapability(RM_HostAddr host, HBA_WWN wwn, uint32_t* capability);
  virtual uint32_t GetBindingSupport(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, uint32_t* flags);
  virtual uint32_t SetBindingSupport(RM_HostAddr host, HBA_WWN wwn, uint32_t flags);
  virtual uint32_t GetPersistentBinding(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, RM_NodeInfoList* list);
  virtual uint32_t RemovePersistentBinding(RM_HostAddr host, HBA_WWN wwn, RM_NodeInfoList* list);
  virtual uint32_t RemoveAllPersistentBindings(RM_HostAddr host, HBA_WWN wwn);
  virtual uint32_t SetHBAAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list);
  virtual uint32_t SetPortAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list);
  virtual uint32_t SetServerAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list);
  virtual uint32_t GetStatus(RM_HostAddr host, HBA_WWN wwn, uint32_t value);
  // The version-2 lists: the exchange has no host address for them.
  virtual uint32_t GetHbaAttributes2(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetPortAttributes2(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetPortStatistics2(HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t Test(RM_HostAddr host, HBA_WWN wwn, void* test, uint64_t value);
  virtual uint32_t UpgradeFirmware(RM_HostAddr host, uint64_t value, HBA_WWN wwn, const char* fileName,
                                   uint32_t option);
  virtual uint32_t ResetHBA(RM_HostAddr host, HBA_WWN wwn, uint32_t kind);
  // Sends the repository file 'localName' to the agent, which stores it as
  // 'destination' (both plain base names): 200 when it does not open.
  virtual uint32_t SendSoftwareResource(RM_HostAddr host, HBA_WWN wwn, const char* destination,
                                        const char* localName);
  virtual uint32_t DownloadFirmware(RM_HostAddr host, HBA_WWN wwn, const char* resource, uint32_t flags);
  // The download as a diagnostic job of the agent (2: the agent has none)
  // and the job's 48-byte results record.
  virtual uint32_t DiagDownloadFirmware(RM_HostAddr host, HBA_WWN wwn, const char* resource, uint32_t zero,
                                        uint32_t* jobId);
  virtual uint32_t DiagGetResults(RM_HostAddr host, HBA_WWN wwn, uint32_t jobId, uint32_t* results);

 protected:
  static uint32_t Unreachable(const RM_HostAddr& host);
};

class CimBranch {
 public:
  virtual ~CimBranch() = default;

  virtual uint32_t GetHBAAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetPortAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetPortStatistics(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetServerAttributes(RM_HostAddr host, HBA_WWN wwn, RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetLunAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint64_t lun,
                                    RM_AttributeList* list, uint32_t* size);
  virtual uint32_t GetAllVersions(RM_HostAddr host, char* versions);
  virtual uint32_t GetHBAFeature(RM_HostAddr host, HBA_WWN wwn, uint32_t feature, uint32_t* value);
  virtual uint32_t GetHBAFeatureList(RM_HostAddr host, HBA_WWN wwn, uint32_t size, uint8_t* features);
  virtual uint32_t GetDriverType(RM_HostAddr host, HBA_WWN wwn, uint32_t* driverType);
  virtual uint32_t SetAdapterAttribute(RM_HostAddr host, HBA_WWN wwn, uint16_t id, void* value, uint32_t length);
  virtual uint32_t GetVPD(RM_HostAddr host, HBA_WWN wwn, void* vpd, uint32_t* size);
  virtual uint32_t GetVPDV2(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, void* vpd, uint32_t* size);
  virtual uint32_t GetSffData(RM_HostAddr host, HBA_WWN wwn, void* sff, uint32_t* size);
  virtual uint32_t GetAllNodeAddr(RM_HostAddr host, RM_NodeAddrList* list);
  virtual uint32_t ListAllDeadNicPorts(RM_HostAddr host, DeadNicPortEntry* list, uint32_t* count);
  // 0 when the host's CIM server answers.
  virtual uint32_t IsCIMServerRunning(RM_HostAddr host);
  // The host name the CIM server reports; 'name' is never null here.
  virtual uint32_t GetRemoteCimServerHostName(RM_HostAddr host, char* name);

  // Adapter, port, firmware and binding operations.
  virtual uint32_t GetFcpTargetMapping(RM_HostAddr host, HBA_WWN wwn, RM_TargetMappingList* mapping);
  virtual uint32_t ScsiInquiry(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint64_t lun, void* data,
                               uint32_t size, void* sense, uint32_t senseSize);
  virtual uint32_t ScsiReportLUNs(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, void* data, uint32_t size,
                                  void* sense, uint32_t senseSize);
  // The virtual-port commands take the target before the virtual port.
  virtual uint32_t VpScsiInquiry(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint64_t lun,
                                 void* data, uint32_t size, void* sense, uint32_t senseSize);
  virtual uint32_t VpScsiReadCapacity(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint64_t lun,
                                      void* data, uint32_t size, void* sense, uint32_t senseSize);
  virtual uint32_t VpScsiReportLUNs(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, HBA_WWN vport, void* data,
                                    uint32_t size, void* sense, uint32_t senseSize);
  virtual uint32_t GetDriverParams(RM_HostAddr host, HBA_WWN wwn, RM_DriverParamEntry* entries, uint32_t* count);
  virtual uint32_t GetDriverParamsGlobal(RM_HostAddr host, HBA_WWN wwn, RM_DriverParamEntry* entries,
                                         uint32_t* count);
  virtual uint32_t SetDriverParam(RM_HostAddr host, HBA_WWN wwn, const char* text, uint32_t flags);
  virtual uint32_t GetAllNodeInfo(RM_HostAddr host, HBA_WWN wwn, RM_NodeInfoList* list);
  virtual uint32_t SetBootBiosState(RM_HostAddr host, HBA_WWN wwn, uint32_t state);
  virtual uint32_t SetNetbootParams(RM_HostAddr host, HBA_WWN wwn, uint32_t value, const char* text);
  virtual uint32_t ResetHBA(RM_HostAddr host, HBA_WWN wwn, uint32_t kind);
  virtual uint32_t DownloadFirmware(RM_HostAddr host, HBA_WWN wwn, const char* fileName, uint32_t flags);

 protected:
  static uint32_t Unreachable(const RM_HostAddr& host);
};

// The installed branches. Installing null restores the unreachable base.
// Installation happens at start, before other threads use the library.
RemoteBranch& Remote();
CimBranch& Cim();
void InstallRemoteBranch(RemoteBranch* branch);
void InstallCimBranch(CimBranch* branch);

}  // namespace api
