// The two branches an RM_ operation can take besides the local layer: the
// remote client (the RRM_ operations, which send one management request to
// the agent of the host) and the CIM routes (which resolve the host handle
// to its CIM host entry and call the host's CIM provider).
//
// Each branch is an interface with one member per operation, taking the
// host handle and then the front operation's arguments in the same order.
// The base classes are the library's own branches:
//   remote: each member hands the call to the remote client's operation of
//           the same name (remote/ops/RemoteOps.h), which answers an address
//           that is no TCP host's itself. The DH-CHAP member sends the two
//           queries the client has; any other command code answers as a
//           host that cannot be reached: 2 for an address whose kind byte
//           is not 0xFF (the exchange serves only hosts reached over TCP),
//           else 301.
//   CIM:    each member is the operation's CIM route: it resolves the host
//           handle into its own copy of the host's CIM host entry (1 when
//           the CIM host table has no entry for the host or there is no
//           table, 301 for an unknown table key; nothing is sent) and calls
//           the operation's CIM wrapper (cim/CimWrapperCalls.h) with it; the
//           pattern routes are the rows of CimRoutes.def, the others are
//           written out in CimRouteBranches.cpp.
// Tests install recording doubles of either branch. Members never see a null host; the
// front has made its own argument checks before it routes.
#pragma once
#include <cstdint>

#include "mgmtcore/rm_api.h"
#include "mgmtcore/rm_cna.h"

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

  // DH-CHAP, diagnostics, WWNs and virtual ports. The authentication
  // request carries its command code (496 the configuration, 502 the
  // state); 'record' is the request and the reply.
  virtual uint32_t dhchapAuthentication(RM_HostAddr host, HBA_WWN wwn, uint32_t command, void* record);
  virtual uint32_t DiagReadPCIRegisters(RM_HostAddr host, HBA_WWN wwn, void* registers);
  virtual uint32_t DiagReadPCIRegistersV2(RM_HostAddr host, HBA_WWN wwn, RM_PciRegistersV2* registers);
  virtual uint32_t DiagGetLoadListParams(RM_HostAddr host, HBA_WWN wwn, void* loadList);
  virtual uint32_t DiagGetWakeupParams(RM_HostAddr host, HBA_WWN wwn, void* wakeup);
  virtual uint32_t DiagGetLoopMap(RM_HostAddr host, HBA_WWN wwn, void* loopMap);
  virtual uint32_t DiagBeacon(RM_HostAddr host, HBA_WWN wwn, uint32_t state);
  virtual uint32_t DiagBeaconState(RM_HostAddr host, HBA_WWN wwn, uint32_t* state);
  virtual uint32_t DiagRunPOST(RM_HostAddr host, HBA_WWN wwn, uint32_t* result);
  virtual uint32_t DiagLoopBackTest(RM_HostAddr host, HBA_WWN wwn, uint8_t type, uint32_t count, uint8_t stopOnError,
                                    uint32_t* result);
  virtual uint32_t DiagLoopBackTestV2(RM_HostAddr host, HBA_WWN wwn, uint8_t type, uint32_t count,
                                      uint8_t stopOnError, uint32_t* result, uint8_t runForever, const char* pattern);
  virtual uint32_t DiagLoopBackTestV3(RM_HostAddr host, HBA_WWN wwn, uint32_t type, uint32_t count,
                                      uint8_t stopOnError, uint32_t* result, uint8_t runForever, const char* pattern);
  virtual uint32_t DiagPciLoopBackTest(RM_HostAddr host, HBA_WWN wwn, uint32_t count, uint8_t stopOnError,
                                       uint32_t* result);
  virtual uint32_t DiagPciLoopBackTestV2(RM_HostAddr host, HBA_WWN wwn, uint32_t count, uint8_t stopOnError,
                                         uint32_t* result, uint8_t runForever, const char* pattern);
  virtual uint32_t DiagEchoTest(RM_HostAddr host, HBA_WWN wwn, HBA_WWN destination, uint32_t count,
                                uint8_t stopOnError, uint32_t* result);
  virtual uint32_t DiagEchoTestV2(RM_HostAddr host, HBA_WWN wwn, HBA_WWN destination, uint32_t count,
                                  uint8_t stopOnError, uint32_t* result, uint8_t runForever, const char* pattern);
  virtual uint32_t DiagGetResults(RM_HostAddr host, HBA_WWN wwn, uint32_t testId, RM_DiagResults* results);
  virtual uint32_t DiagCancelDiagnostic(RM_HostAddr host, HBA_WWN wwn, uint32_t testId);
  virtual uint32_t DiagMDIOSelfTest(RM_HostAddr host, HBA_WWN wwn, uint32_t* result);
  virtual uint32_t DiagRunTDR(RM_HostAddr host, HBA_WWN wwn, uint32_t* result, void* tdrData);
  virtual uint32_t DiagSetNVP(RM_HostAddr host, HBA_WWN wwn, uint32_t nvp);
  virtual uint32_t DiagDPortTest(RM_HostAddr host, HBA_WWN wwn, uint32_t mode, uint32_t* result);
  virtual uint32_t DiagGetResultsDPort(RM_HostAddr host, HBA_WWN wwn, uint32_t testId, RM_DiagResultsDPort* results);
  virtual uint32_t GetWWNCapability(RM_HostAddr host, HBA_WWN wwn, uint32_t* capability);
  virtual uint32_t ReadWWN(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, HBA_WWN* wwpn, HBA_WWN* wwnn,
                           uint32_t* detail);
  virtual uint32_t ChangeWWN(RM_HostAddr host, HBA_WWN wwn, HBA_WWN newWwpn, HBA_WWN newWwnn, uint32_t kind,
                             uint32_t* detail);
  virtual uint32_t RestoreWWN(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, uint32_t* detail);
  // The symbolic node name the fabric name server holds for a node WWN;
  // 'name' is never null here.
  virtual uint32_t GetSymbolicNodeName(RM_HostAddr host, HBA_WWN nodeWwn, char* name);
  virtual uint32_t VPCreate(RM_HostAddr host, HBA_WWN wwn, void* vport, const char* name);
  virtual uint32_t VPDelete(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn);
  virtual uint32_t VPList(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t VPListTargets(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, void* list);
  virtual uint32_t VPAutoGenGetNext(RM_HostAddr host, HBA_WWN wwn, char* name, void* next);
  virtual uint32_t VPAutoGenCreate(RM_HostAddr host, HBA_WWN wwn, void* vport, const char* name);
  virtual uint32_t VPGetAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, void* attributes);
  virtual uint32_t VPReadyStatus(RM_HostAddr host, HBA_WWN wwn, uint32_t* checklist, uint32_t* ready);
  virtual uint32_t VMGetHostInfo(RM_HostAddr host, HBA_WWN wwn, void* info);
  virtual uint32_t ListVM(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t GetVMInfo(RM_HostAddr host, HBA_WWN wwn, const char* vmName, void* info);
  virtual uint32_t GetVMFromVPort(RM_HostAddr host, HBA_WWN wwn, const void* vport, char* vmName);
  virtual uint32_t GetVPortFromVM(RM_HostAddr host, HBA_WWN wwn, const char* vmName, void* vport);

  // Host-level services of the remote client.
  // Registers this host (its computer name) with the management host.
  virtual uint32_t RegisterWithManagementHost(const RM_HostAddrV2& managementHost, const char* computerName,
                                              uint32_t option);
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

  // LUNs, optimized-access LUNs, the fabric priority list, the LUN mount
  // (no WWN: the mount runs on the host), dumps, boot parameters (by boot
  // kind: 1 x86, 2 EFI, 3 OpenBoot) and the older FCoE chip.
  virtual uint32_t GetLunList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint32_t source, void* list);
  virtual uint32_t SetLunMask(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint32_t destination, uint32_t firstLun,
                              uint32_t lunCount, uint32_t operation);
  virtual uint32_t GetLunUnMaskByHba(RM_HostAddr host, HBA_WWN wwn, uint32_t source, uint32_t* state);
  virtual uint32_t GetLunUnMaskByTarget(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint32_t source,
                                        uint32_t* state);
  virtual uint32_t RescanLuns(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target);
  virtual uint32_t SetOASLunState(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint32_t lun,
                                  uint32_t state, uint32_t destination);
  virtual uint32_t SetOASLunInfo(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint32_t lun,
                                 void* setting);
  virtual uint32_t GetOASLunList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint32_t source,
                                 void* list);
  virtual uint32_t GetOASLunListV2(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint32_t source,
                                   void* list);
  virtual uint32_t MountRemoteLun(RM_HostAddr host, const void* lun, uint32_t length, char16_t* mountPoint,
                                  uint8_t flag);
  virtual uint32_t GetPriorityLevelList(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t GetDumpRetentionCount(RM_HostAddr host, HBA_WWN wwn, uint32_t* count);
  virtual uint32_t SetDumpRetentionCount(RM_HostAddr host, HBA_WWN wwn, int32_t count);
  virtual uint32_t GetDumpDirectoryA(RM_HostAddr host, HBA_WWN wwn, char* folder, uint32_t size);
  virtual uint32_t GetDumpDirectoryW(RM_HostAddr host, HBA_WWN wwn, char16_t* folder, uint32_t sizeChars);
  virtual uint32_t SetDumpDirectory(RM_HostAddr host, HBA_WWN wwn, const char* folder);
  virtual uint32_t GetDumpFileNames(RM_HostAddr host, HBA_WWN wwn, RM_DumpFileList* list);
  virtual uint32_t DeleteDumpFiles(RM_HostAddr host, HBA_WWN wwn);
  virtual uint32_t GenerateDump(RM_HostAddr host, HBA_WWN wwn);
  // Stores the host's dump file 'fileName' (a plain name) in this host's
  // dump folder.
  virtual uint32_t GetDumpFile(RM_HostAddr host, HBA_WWN wwn, const char* fileName);
  virtual uint32_t GenerateEfdDump(RM_HostAddr host, HBA_WWN wwn, int32_t setting1, int32_t setting2);
  virtual uint32_t GenerateCoreDump(RM_HostAddr host, HBA_WWN wwn, const char* fileName);
  virtual uint32_t GetBootParams(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, void* record);
  virtual uint32_t SetBootParams(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, const void* record);
  virtual uint32_t GetOstrelParams(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t SetOstrelParam(RM_HostAddr host, HBA_WWN wwn, uint32_t id, uint32_t value);
  // 'fileName' is the repository file's base name and extension.
  virtual uint32_t OstrelDownload(RM_HostAddr host, HBA_WWN wwn, const char* fileName, uint32_t flags);
  virtual uint32_t OstrelTest(RM_HostAddr host, HBA_WWN wwn, uint32_t test);
  // Converged adapters: the iSCSI initiator and NIC network, DCB, FCoE, the
  // firmware event log, port and channel configuration, and the discovery
  // start. The target adds
  // pass the mode of the one request (0/1 a target, 2/3 a boot target; odd:
  // log in); the personality read copies the entries of one reply at
  // '*offset' and moves it on.
  virtual uint32_t iSCSI_GetSendTargetPortalProperties(RM_HostAddr host, HBA_WWN wwn, void* portal, void* properties);
  virtual uint32_t iSCSI_SetSendTargetPortalProperties(RM_HostAddr host, HBA_WWN wwn, void* portal, void* properties);
  virtual uint32_t iSCSI_GetSendTargetPortals(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t iSCSI_AddSendTargetPortal(RM_HostAddr host, HBA_WWN wwn, void* portal, uint8_t value, void* login,
                                             void* auth);
  virtual uint32_t iSCSI_RemoveSendTargetPortal(RM_HostAddr host, HBA_WWN wwn, void* portal);
  virtual uint32_t iSCSI_GetTargetProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, void* properties);
  virtual uint32_t iSCSI_SetTargetProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, void* properties);
  virtual uint32_t iSCSI_GetTargetLoginAuthProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, void* login,
                                                      void* auth);
  virtual uint32_t iSCSI_SetTargetLoginAuthProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, void* login,
                                                      void* auth);
  virtual uint32_t iSCSI_GetTargets(RM_HostAddr host, HBA_WWN wwn, uint8_t refresh, void* list);
  virtual uint32_t iSCSI_AddStandardTarget(RM_HostAddr host, HBA_WWN wwn, uint8_t login, const char* name,
                                           void* portal, void* options, void* auth);
  virtual uint32_t iSCSI_AddBootTarget(RM_HostAddr host, HBA_WWN wwn, uint8_t login, const char* name, void* portal,
                                       void* options, void* auth);
  virtual uint32_t iSCSI_RemoveTarget(RM_HostAddr host, HBA_WWN wwn, const char* name);
  virtual uint32_t iSCSI_TargetLogin(RM_HostAddr host, HBA_WWN wwn, const char* name, uint8_t value, void* portal,
                                     void* options, void* auth);
  virtual uint32_t iSCSI_TargetLogout(RM_HostAddr host, HBA_WWN wwn, const char* name, void* session);
  virtual uint32_t iSCSI_GetTargetPortals(RM_HostAddr host, HBA_WWN wwn, const char* name, void* list);
  virtual uint32_t iSCSI_SetTargetPortalProperties(RM_HostAddr host, HBA_WWN wwn, void* selection, void* properties);
  virtual uint32_t iSCSI_GetSessions(RM_HostAddr host, HBA_WWN wwn, const char* name, void* list);
  virtual uint32_t iSCSI_GetSessionInfo(RM_HostAddr host, HBA_WWN wwn, const char* name, void* session,
                                        void* properties);
  virtual uint32_t iSCSI_GetLuns(RM_HostAddr host, HBA_WWN wwn, const char* name, void* list);
  virtual uint32_t iSCSI_GetLunProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, uint32_t lun,
                                          void* properties);
  virtual uint32_t iSCSI_GetInitiatorProperties(RM_HostAddr host, HBA_WWN wwn, void* properties, void* auth);
  virtual uint32_t iSCSI_SetInitiatorProperties(RM_HostAddr host, HBA_WWN wwn, void* properties);
  virtual uint32_t iSCSI_GetPortStatistics(RM_HostAddr host, HBA_WWN wwn, void* statistics);
  virtual uint32_t Ping(RM_HostAddr host, HBA_WWN wwn, void* destination, void* result);
  virtual uint32_t iSCSI_GetNetworkProperties(RM_HostAddr host, HBA_WWN wwn, void* properties);
  virtual uint32_t iSCSI_SetNetworkProperties(RM_HostAddr host, HBA_WWN wwn, void* properties);
  virtual uint32_t iSCSI_GetiSNSServers(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t iSCSI_AddiSNSServer(RM_HostAddr host, HBA_WWN wwn, void* server);
  virtual uint32_t iSCSI_RemoveiSNSServer(RM_HostAddr host, HBA_WWN wwn, void* server);
  virtual uint32_t iSCSI_SetiSNSState(RM_HostAddr host, HBA_WWN wwn, uint8_t state);
  virtual uint32_t iSCSI_GetiSNSState(RM_HostAddr host, HBA_WWN wwn, uint8_t* state);
  virtual uint32_t iSCSI_DiscoveriSNSServersViaDHCP(RM_HostAddr host, HBA_WWN wwn);
  virtual uint32_t Ini_GetARPTable(RM_HostAddr host, HBA_WWN wwn, void* table);
  virtual uint32_t Ini_AddARPTableEntry(RM_HostAddr host, HBA_WWN wwn, void* entry);
  virtual uint32_t Ini_DeleteARPTableEntry(RM_HostAddr host, HBA_WWN wwn, void* entry);
  virtual uint32_t Ini_GetRouteTable(RM_HostAddr host, HBA_WWN wwn, void* table);
  virtual uint32_t Ini_AddRouteTableEntry(RM_HostAddr host, HBA_WWN wwn, void* entry);
  virtual uint32_t Ini_DeleteRouteTableEntry(RM_HostAddr host, HBA_WWN wwn, void* entry);
  virtual uint32_t iSCSI_SetBootSession(RM_HostAddr host, HBA_WWN wwn, const char* name, void* session, uint32_t boot);
  virtual uint32_t CEE_GetAddlParams(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t GetEtsPgInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t SetEtsPgInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t GetFcoeFipParams(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t SetFcoeFipParams(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t GetFcfList(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t CNA_GetLLDP(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_SetLLDP(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_GetDCBX(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_SetDCBX(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_GetPFC(RM_HostAddr host, HBA_WWN wwn, void* record, uint8_t view);
  virtual uint32_t CNA_SetPFC(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_GetPGPriorityBitmaps(RM_HostAddr host, HBA_WWN wwn, void* bitmaps, uint8_t view);
  virtual uint32_t CNA_SetPGPriorityBitmaps(RM_HostAddr host, HBA_WWN wwn, void* extendedBitmaps);
  virtual uint32_t CNA_GetPGBandwidth(RM_HostAddr host, HBA_WWN wwn, void* bandwidths, uint8_t view);
  virtual uint32_t CNA_SetPGBandwidth(RM_HostAddr host, HBA_WWN wwn, void* bandwidths);
  virtual uint32_t CNA_GetPGSetting(RM_HostAddr host, HBA_WWN wwn, void* setting, uint8_t view);
  virtual uint32_t CNA_SetPGSetting(RM_HostAddr host, HBA_WWN wwn, void* setting);
  virtual uint32_t CNA_GetTLV(RM_HostAddr host, HBA_WWN wwn, void* tlv, uint8_t view);
  virtual uint32_t CNA_SetTLV(RM_HostAddr host, HBA_WWN wwn, void* tlv);
  virtual uint32_t CNA_GetCEE_Params(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_SetCEE(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_GetQCN(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_SetQCN(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_FCOE_GetFIPParams(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_FCOE_SetFIPParams(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_FCOE_GetFCFConnectList(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t CNA_FCOE_SetFCFConnectList(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t CNA_FCOE_GetFcfList(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t CNA_GetEventLog(RM_HostAddr host, HBA_WWN wwn, void* log);
  virtual uint32_t CNA_ClearEventLog(RM_HostAddr host, HBA_WWN wwn);
  virtual uint32_t SetPortEnabled(RM_HostAddr host, HBA_WWN wwn, uint8_t enable, uint32_t* detail);
  virtual uint32_t GetQoS(RM_HostAddr host, HBA_WWN wwn, void* qos);
  virtual uint32_t SetQoS(RM_HostAddr host, HBA_WWN wwn, void* qos);
  virtual uint32_t ListProfiles(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t SetPortProtocols(RM_HostAddr host, HBA_WWN wwn, void* protocols, uint32_t key);
  virtual uint32_t GetAdapterPersonalityInfo(RM_HostAddr host, HBA_WWN wwn, void* info, uint32_t* offset);
  virtual uint32_t ChangeAdapterPersonality(RM_HostAddr host, HBA_WWN wwn, const char* personality);
  virtual uint32_t SetVNTagConfigInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t Get_VK_EventLogConfigDataAll(RM_HostAddr host, HBA_WWN wwn, void* configuration);
  virtual uint32_t Set_VK_EventLogConfigDataModule(RM_HostAddr host, HBA_WWN wwn, void* module);
  virtual uint32_t Set_VK_EventLogTraceLevel(RM_HostAddr host, HBA_WWN wwn, uint32_t level, uint32_t module,
                                             uint32_t destination1, uint32_t destination2, uint32_t destination3);
  virtual uint32_t Set_VK_DefaultLoggingConfig(RM_HostAddr host, HBA_WWN wwn);
  virtual uint32_t SetAdvertisedLineRate(RM_HostAddr host, HBA_WWN wwn, uint64_t rate);
  virtual uint32_t SetPhyPortSpeedSettings(RM_HostAddr host, HBA_WWN wwn, const char* speed, uint32_t count,
                                           uint32_t value);
  virtual uint32_t GetVirtualFunctionList(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t GetVirtualFunctionProperties(RM_HostAddr host, HBA_WWN wwn, uint64_t function, void* record);
  virtual uint32_t SetAriFuncs(RM_HostAddr host, HBA_WWN wwn, uint32_t setting);
  virtual uint32_t GetChannelMgmtCNAInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t SetChannelMgmtCNAInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t GetChannelMgmtPortInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t SetChannelMgmtPortInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t GetAdapterPortConfig(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t SetAdapterPortConfig(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t SetAdapterPortConfigDefaults(RM_HostAddr host, HBA_WWN wwn);
  virtual uint32_t GetPortLinkReConfigInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t SetPortLinkReConfigInfo(RM_HostAddr host, HBA_WWN wwn, uint32_t configuration, uint8_t value);
  virtual uint32_t StartDiscoveryDaemon(RM_HostAddr host, HBA_WWN wwn);
  virtual uint32_t GetComstarPortStatistics(RM_HostAddr host, HBA_WWN wwn, ComstarPortStatistics* statistics);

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
  // Diagnostics, WWNs and virtual ports. The loopback route starts the test
  // in the background and answers at once; the PCI loopback passes test
  // type 10 ahead of the count.
  virtual uint32_t DiagReadPCIRegistersV2(RM_HostAddr host, HBA_WWN wwn, RM_PciRegistersV2* registers);
  virtual uint32_t DiagGetLoadListParams(RM_HostAddr host, HBA_WWN wwn, void* loadList);
  virtual uint32_t DiagBeacon(RM_HostAddr host, HBA_WWN wwn, uint32_t state);
  virtual uint32_t DiagBeaconState(RM_HostAddr host, HBA_WWN wwn, uint32_t* state);
  virtual uint32_t DiagRunPOST(RM_HostAddr host, HBA_WWN wwn, uint32_t* result);
  virtual uint32_t StartCimLoopbackTest(RM_HostAddr host, HBA_WWN wwn, uint32_t type, uint32_t count,
                                        uint8_t stopOnError, uint32_t* result, uint8_t runForever,
                                        const char* pattern);
  virtual uint32_t DiagEchoTestV2(RM_HostAddr host, HBA_WWN wwn, HBA_WWN destination, uint32_t count,
                                  uint8_t stopOnError, uint32_t* result, uint8_t runForever, const char* pattern);
  virtual uint32_t DiagGetResults(RM_HostAddr host, HBA_WWN wwn, uint32_t testId, RM_DiagResults* results);
  // The route cancels the host's running test: it takes the host alone.
  virtual uint32_t DiagCancelDiagnostic(RM_HostAddr host);
  virtual uint32_t DiagDPortTest(RM_HostAddr host, HBA_WWN wwn, uint32_t* result);
  virtual uint32_t DiagGetResultsDPort(RM_HostAddr host, HBA_WWN wwn, uint32_t testId, RM_DiagResultsDPort* results);
  virtual uint32_t GetWWNCapability(RM_HostAddr host, HBA_WWN wwn, uint32_t* capability);
  virtual uint32_t ReadWWN(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, HBA_WWN* wwpn, HBA_WWN* wwnn,
                           uint32_t* detail);
  virtual uint32_t ChangeWWN(RM_HostAddr host, HBA_WWN wwn, HBA_WWN newWwpn, HBA_WWN newWwnn, uint32_t kind,
                             uint32_t* detail);
  virtual uint32_t RestoreWWN(RM_HostAddr host, HBA_WWN wwn, uint32_t kind, uint32_t* detail);
  virtual uint32_t VPList(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t VPListTargets(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, void* list);
  virtual uint32_t VPGetAttributes(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vportWwn, void* attributes);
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
  virtual uint32_t GetDriverParamsGlobal(RM_HostAddr host, HBA_WWN wwn, RM_DriverParamEntry* entries, uint32_t* count);
  virtual uint32_t SetDriverParam(RM_HostAddr host, HBA_WWN wwn, const char* text, uint32_t flags);
  virtual uint32_t GetAllNodeInfo(RM_HostAddr host, HBA_WWN wwn, RM_NodeInfoList* list);
  virtual uint32_t SetBootBiosState(RM_HostAddr host, HBA_WWN wwn, uint32_t state);
  virtual uint32_t SetNetbootParams(RM_HostAddr host, HBA_WWN wwn, uint32_t value, const char* text);
  virtual uint32_t ResetHBA(RM_HostAddr host, HBA_WWN wwn, uint32_t kind);
  virtual uint32_t DownloadFirmware(RM_HostAddr host, HBA_WWN wwn, const char* fileName, uint32_t flags);
  // The image is not sent: 248 when the host's provider is the converged
  // adapters' or older than major version 2, else the version query's
  // status.
  virtual uint32_t RouteCimVerifyFirmwareA(RM_HostAddr host, HBA_WWN wwn);

  // LUNs, optimized-access LUNs, the fabric priority list, dumps and the
  // older FCoE chip. The dump folder route fills a narrow text of 'size'
  // bytes; the dump file route downloads the host's file into 'folder'; the
  // FAT dump route takes an all-zero WWN for the host's every adapter; the
  // core dump route lower-cases the dump type in the caller's text and takes
  // "down" only (2 for another, the host not contacted).
  virtual uint32_t GetLunList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN target, uint32_t source, void* list);
  virtual uint32_t SetOASLunState(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint32_t lun,
                                  uint32_t state, uint32_t destination);
  virtual uint32_t SetOASLunInfo(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint32_t lun,
                                 void* setting);
  virtual uint32_t GetOASLunList(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint32_t source,
                                 void* list);
  virtual uint32_t GetOASLunListV2(RM_HostAddr host, HBA_WWN wwn, HBA_WWN vport, HBA_WWN target, uint32_t source,
                                   void* list);
  virtual uint32_t GetPriorityLevelList(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t GetDumpRetentionCount(RM_HostAddr host, HBA_WWN wwn, uint32_t* count);
  virtual uint32_t SetDumpRetentionCount(RM_HostAddr host, HBA_WWN wwn, int32_t count);
  virtual uint32_t GetDumpDirectory(RM_HostAddr host, HBA_WWN wwn, char* folder, uint32_t size);
  virtual uint32_t SetDumpDirectory(RM_HostAddr host, HBA_WWN wwn, const char* folder);
  virtual uint32_t GetDumpFileNames(RM_HostAddr host, HBA_WWN wwn, RM_DumpFileList* list);
  virtual uint32_t DeleteDumpFiles(RM_HostAddr host, HBA_WWN wwn);
  virtual uint32_t GenerateDump(RM_HostAddr host, HBA_WWN wwn);
  virtual uint32_t GetDumpFile(RM_HostAddr host, HBA_WWN wwn, const char* folder, const char* fileName);
  virtual uint32_t GenerateEfdDump(RM_HostAddr host, HBA_WWN wwn, int32_t setting1, int32_t setting2);
  virtual uint32_t GenerateCoreDump(RM_HostAddr host, HBA_WWN wwn, const char* fileName);
  virtual uint32_t RetrieveFATDump(RM_HostAddr host, HBA_WWN wwn);
  virtual uint32_t GetOstrelParams(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t SetOstrelParam(RM_HostAddr host, HBA_WWN wwn, uint32_t id, uint32_t value);
  virtual uint32_t OstrelDownload(RM_HostAddr host, HBA_WWN wwn, const char* fileName);
  // Converged adapters. The debug level takes the host alone; the extended
  // priority-group bitmaps (every group) have a route of their own.
  virtual uint32_t CNA_GetLldp(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_SetLldp(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_GetDcbxPortVars(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_SetDcbxPortVars(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_GetPFC(RM_HostAddr host, HBA_WWN wwn, void* record, uint8_t view);
  virtual uint32_t CNA_SetPFC(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_GetPGPriorityBitmaps(RM_HostAddr host, HBA_WWN wwn, void* bitmaps, uint8_t view);
  virtual uint32_t RouteCimSetPGPriorityBitmaps(RM_HostAddr host, HBA_WWN wwn, void* bitmaps);
  virtual uint32_t RouteCimSetPGPriorityBitmapsExt(RM_HostAddr host, HBA_WWN wwn, void* bitmaps);
  virtual uint32_t CNA_GetPGBandwidth(RM_HostAddr host, HBA_WWN wwn, void* bandwidths, uint8_t view);
  virtual uint32_t CNA_SetPGBandwidth(RM_HostAddr host, HBA_WWN wwn, void* bandwidths);
  virtual uint32_t CNA_GetPGSetting(RM_HostAddr host, HBA_WWN wwn, void* setting, uint8_t view);
  virtual uint32_t CNA_SetPGSetting(RM_HostAddr host, HBA_WWN wwn, void* setting);
  virtual uint32_t CNA_GetTLV(RM_HostAddr host, HBA_WWN wwn, void* tlv, uint8_t view);
  virtual uint32_t CNA_SetTLV(RM_HostAddr host, HBA_WWN wwn, void* tlv);
  virtual uint32_t CNA_GetCEE_Params(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_SetCEE_Params(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_FCOE_GetFIPParams(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_FCOE_SetFIPParams(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t CNA_FCOE_GetFCFConnectList(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t CNA_FCOE_SetFCFConnectList(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t CNA_FCOE_GetFcfList(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t SetPortEnabled(RM_HostAddr host, HBA_WWN wwn, uint8_t enable, uint32_t* detail);
  virtual uint32_t GetQoS(RM_HostAddr host, HBA_WWN wwn, void* qos);
  virtual uint32_t ListProfiles(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t GetAdapterPersonalityInfo(RM_HostAddr host, HBA_WWN wwn, void* info);
  virtual uint32_t ChangeAdapterPersonality(RM_HostAddr host, HBA_WWN wwn, const char* personality);
  virtual uint32_t SetVNTagConfigInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t Get_VK_EventLogConfigDataAll(RM_HostAddr host, HBA_WWN wwn, void* configuration);
  virtual uint32_t Set_VK_EventLogConfigDataModule(RM_HostAddr host, HBA_WWN wwn, void* module);
  // The route takes the trace level and three of the logging targets.
  virtual uint32_t Set_VK_EventLogTraceLevel(RM_HostAddr host, HBA_WWN wwn, uint32_t level, uint32_t module,
                                             uint32_t destination1, uint32_t destination2);
  virtual uint32_t Set_VK_DefaultLoggingConfig(RM_HostAddr host, HBA_WWN wwn);
  virtual uint32_t SetPhyPortSpeedSettings(RM_HostAddr host, HBA_WWN wwn, const char* speed, uint32_t count,
                                           uint32_t value);
  virtual uint32_t GetVirtualFunctionList(RM_HostAddr host, HBA_WWN wwn, void* list);
  virtual uint32_t GetVirtualFunctionProperties(RM_HostAddr host, HBA_WWN wwn, uint64_t function, void* record);
  virtual uint32_t SetAriFuncs(RM_HostAddr host, HBA_WWN wwn, uint32_t setting);
  virtual uint32_t GetChannelMgmtCNAInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t SetChannelMgmtCNAInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t GetChannelMgmtPortInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t SetChannelMgmtPortInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t GetAdapterPortConfig(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t SetAdapterPortConfig(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t SetAdapterPortConfigDefaults(RM_HostAddr host, HBA_WWN wwn);
  virtual uint32_t GetPortLinkReConfigInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
  virtual uint32_t SetPortLinkReConfigInfo(RM_HostAddr host, HBA_WWN wwn, uint32_t configuration, uint8_t value);
  virtual uint32_t SetDebugTraces(RM_HostAddr host, int32_t guard, uint32_t level);
};

// The installed branches. Installing null restores the library's own.
// Installation happens at start, before other threads use the library.
RemoteBranch& Remote();
CimBranch& Cim();
void InstallRemoteBranch(RemoteBranch* branch);
void InstallCimBranch(CimBranch* branch);

}  // namespace api
