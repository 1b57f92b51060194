// The remote operations (RRM_): the remote branch of the RM_ front. Each
// takes the arguments of its RM_ counterpart in the same order (a host
// address, usually the adapter port's 8-byte WWN, then the operation's
// arguments), sends one management command to the host's agent and fills
// the caller's buffers; buffers and sizes are the caller's, sizes in bytes
// (capacity on entry, data length on return where an operation says so).
// An address whose kind byte is not 0xFF (a host reached over TCP) gives 2.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "mgmtcore/rm_api.h"
#include "plat/export.h"
#include "remote/address/HostAddr.h"

// Attribute lists (RM_AttributeList in host order).
uint32_t RRM_GetHbaAttributes(RM_HostAddr host, const uint8_t* wwn, void* buffer, uint32_t* size);
uint32_t RRM_GetDiscoveryAttributes(RM_HostAddr host, const uint8_t* wwn, void* buffer, uint32_t* size);
uint32_t RRM_GetPortAttributes(RM_HostAddr host, const uint8_t* wwn, void* buffer, uint32_t* size);
uint32_t RRM_GetServerAttributes(RM_HostAddr host, const uint8_t* wwn, void* buffer, uint32_t* size);
uint32_t RRM_GetLunAttributes(RM_HostAddr host, const uint8_t* portWwn, const uint8_t* targetWwn, uint64_t lun,
                              void* buffer, uint32_t* size);
// Statistics lists: the size is left as given. 0x0109 falls back to 0x0105
// when the agent does not know it.
uint32_t RRM_GetOriginalPortStatistics(RM_HostAddr host, const uint8_t* wwn, void* buffer, uint32_t* size);
uint32_t RRM_GetPortStatistics(RM_HostAddr host, const uint8_t* wwn, void* buffer, uint32_t* size);
// Version-2 requests: the exchange has no host address for them (2; 1 for
// the statistics); nothing is sent.
uint32_t RRM_GetHbaAttributes2(const uint8_t* wwn, void* buffer, uint32_t* size);
uint32_t RRM_GetPortAttributes2(const uint8_t* wwn, void* buffer, uint32_t* size);
uint32_t RRM_GetPortStatistics2(const uint8_t* wwn, void* buffer, uint32_t* size);

KVT_EXPORT uint32_t RRM_Clear10GBaseTCounter(RM_HostAddr host, const uint8_t* wwn);
uint32_t RRM_ResetHBA(RM_HostAddr host, const uint8_t* wwn, uint32_t resetType);
// The front passes flag 1. 'value' is the 8-byte argument of the request.
uint32_t RRM_UpgradeFirmware(RM_HostAddr host, const uint8_t* value, const uint8_t* wwn, const char* fileName,
                             uint32_t flag);
// Remote branches that send nothing: 251, and 2 for the setters a remote
// host does not offer.
uint32_t RRM_ResetPortStatistics(RM_HostAddr host, const uint8_t* wwn);
uint32_t RRM_SetHBAAttributes(RM_HostAddr host, const uint8_t* wwn, const void* buffer, uint32_t size);
uint32_t RRM_SetPortAttributes(RM_HostAddr host, const uint8_t* wwn, const void* buffer, uint32_t size);
uint32_t RRM_SetServerAttributes(RM_HostAddr host, const uint8_t* wwn, const void* buffer, uint32_t size);
uint32_t RRM_CreateSoftwareResource(RM_HostAddr host, const uint8_t* wwn, const void* buffer, uint32_t size);

// Host and adapter queries.
uint32_t RRM_GetStatus(RM_HostAddr host, const uint8_t* wwn, uint32_t token);
uint32_t RRM_GetDriverType(RM_HostAddr host, const uint8_t* wwn, uint32_t* type);
namespace remote::ops {
// The node-address list (the layout of the front's RM_NodeAddrList): u32
// NumberOfEntries (capacity on entry, names on return), u32 0, then 8-byte
// port names.
struct NodeAddrList {
  uint32_t NumberOfEntries;
  uint32_t Reserved;
  uint8_t Names[1][8];
};
static_assert(sizeof(NodeAddrList) == 16, "count, reserved word, 8-byte names");
}  // namespace remote::ops
uint32_t RRM_GetAllNodeAddr(RM_HostAddr host, remote::ops::NodeAddrList* list);
uint32_t RRM_getZdlLibraryVersion(RM_HostAddr host, const uint8_t* wwn, uint32_t* first, uint32_t* second);
uint32_t RRM_mplGetAdapterDriverDeviceInstance(RM_HostAddr host, const uint8_t* wwn, uint32_t* instance);
uint32_t RRM_mplGetAdapterWWN(RM_HostAddr host, const uint8_t* wwn, uint32_t instance, uint8_t* adapterWwn);

// Driver parameter tables (the port's, the driver's global ones) and the
// firmware parameter table: 'count' is the capacity in entries on entry and
// the entries copied on return (191 with the entries the table has when
// they do not fit, nothing copied; 188 for a reply without entries). The
// driver tables never list the authentication parameters ("enable-auth",
// "EnableAUTH"). A firmware count whose reply could not fit one frame
// gives 4 and sends nothing.
uint32_t RRM_GetDriverParams(RM_HostAddr host, const uint8_t* wwn, RM_DriverParamEntry* entries, uint32_t* count);
uint32_t RRM_GetDriverParamsGlobal(RM_HostAddr host, const uint8_t* wwn, RM_DriverParamEntry* entries,
                                   uint32_t* count);
// "name=value" with the scope flags (bit 0 permanent, bit 1 every adapter).
uint32_t RRM_SetDriverParam(RM_HostAddr host, const uint8_t* wwn, const char* text, uint32_t flags);
uint32_t RRM_GetFwParams(RM_HostAddr host, const uint8_t* wwn, RM_FwParamEntry* entries, uint32_t* count);
// Sets the entry's value; its activation word comes back into the entry
// after any reply (meaningful on 0). 2 when the agent does not know the
// command.
uint32_t RRM_SetFwParam(RM_HostAddr host, const uint8_t* wwn, RM_FwParamEntry* entry);

// Management-host registration (extended form, 30-second time-out): 0, the
// exchange's status, 2 when the management host does not know the command,
// or the status of its reject (305 for this host's own name, 301, the host
// list's 1 or 4). A name is cut to 63 characters.
uint32_t RRM_RegisterWithManagementHost(const RM_HostAddrV2* managementHost, const char* hostName, uint8_t unregister);
// The management host's addresses: 'count' is the capacity in records on
// entry and the number the host has on return (7 when they do not fit,
// nothing copied). A null count or array copies nothing and answers 0.
uint32_t RRM_GetHostIpAddrs(const RM_HostAddrV2* managementHost, uint32_t* count, RM_HostAddrV2* addresses);

// SCSI commands through a port (or one of its virtual ports). The LUN is
// sent as it lies in memory. Data and sense lengths are the caller's to
// read from the SCSI data itself.
uint32_t RRM_ScsiInquiry(RM_HostAddr host, const uint8_t* portWwn, const uint8_t* targetWwn, uint64_t lun, void* data,
                         uint32_t size, void* sense, uint32_t senseSize);
uint32_t RRM_VpScsiInquiry(RM_HostAddr host, const uint8_t* portWwn, const uint8_t* vportWwn,
                           const uint8_t* targetWwn, uint64_t lun, void* data, uint32_t size, void* sense,
                           uint32_t senseSize);
uint32_t RRM_ScsiReadCapacity(RM_HostAddr host, const uint8_t* portWwn, const uint8_t* targetWwn, uint64_t lun,
                              void* data, uint32_t size, void* sense, uint32_t senseSize);
uint32_t RRM_VpScsiReadCapacity(RM_HostAddr host, const uint8_t* portWwn, const uint8_t* vportWwn,
                                const uint8_t* targetWwn, uint64_t lun, void* data, uint32_t size, void* sense,
                                uint32_t senseSize);
uint32_t RRM_ScsiReportLUNs(RM_HostAddr host, const uint8_t* portWwn, const uint8_t* targetWwn, void* data,
                            uint32_t size, void* sense, uint32_t senseSize);
uint32_t RRM_VpScsiReportLUNs(RM_HostAddr host, const uint8_t* portWwn, const uint8_t* vportWwn,
                              const uint8_t* targetWwn, void* data, uint32_t size, void* sense, uint32_t senseSize);

// NPIV virtual ports of a port (records of mgmtcore/rm_api.h). A reject
// with reason 0x01 is 2, any other the agent's status word. RRM_VPList
// copies as many entries as the caller's count allows and gives 7 with the
// number of virtual ports when there are more; RRM_VPListTargets pages
// (any failed exchange 1). RRM_VPReadyStatus takes a refusal's status in
// the agent's byte order.
uint32_t RRM_VPCreate(RM_HostAddr host, const uint8_t* port, void* attributes, const char* name);
uint32_t RRM_VPAutoGenCreate(RM_HostAddr host, const uint8_t* port, void* attributes, const char* name);
uint32_t RRM_VPGetAttributes(RM_HostAddr host, const uint8_t* port, const uint8_t* vport, void* attributes);
uint32_t RRM_VPDelete(RM_HostAddr host, const uint8_t* port, const uint8_t* vport);
uint32_t RRM_VPList(RM_HostAddr host, const uint8_t* port, void* list);
uint32_t RRM_VPListTargets(RM_HostAddr host, const uint8_t* port, const uint8_t* vport, void* list);
uint32_t RRM_VPAutoGenGetNext(RM_HostAddr host, const uint8_t* port, uint8_t* wwpn, uint8_t* wwnn);
uint32_t RRM_VPReadyStatus(RM_HostAddr host, const uint8_t* port, uint32_t* checklist, uint32_t* featureList);

// Virtual-machine queries: a reject with reason 0xFF is its vendor-unique
// byte (an agent of this system answers 2 to each). RRM_ListVM pages a list
// larger than one reply.
uint32_t RRM_VMGetHostInfo(RM_HostAddr host, const uint8_t* port, void* info);
uint32_t RRM_ListVM(RM_HostAddr host, const uint8_t* port, void* list);
uint32_t RRM_GetVMInfo(RM_HostAddr host, const uint8_t* port, const char16_t* vmId, void* info);
uint32_t RRM_GetVMFromVPort(RM_HostAddr host, const uint8_t* port, const void* vport, void* vm);
uint32_t RRM_GetVPortFromVM(RM_HostAddr host, const uint8_t* port, const char* vmName, void* vports);

// Has the agent mount a LUN's volume with its mount utility ('data': the
// utility's identifier; 'path' the mount path, or with 'nextFree' the
// drive letter chosen, on return). Polls every 5 s while the agent answers
// 49; 1 when the utility has not ended 120 s after the first 49, 46 for a
// reply that is neither an accept nor a reject with reason 0xFF.
uint32_t RRM_MountRemoteLun(RM_HostAddr host, const void* data, uint32_t length, char16_t* path, uint8_t nextFree);

// LUN lists, LUN masking and optimized-access LUNs (lists and records of
// mgmtcore/rm_api.h: RM_LunList, RM_OASLunList, RM_OASLunListV2,
// RM_OASLunInfo; a list's count is its capacity on entry). A list too
// small gives 7 with the count needed. An OAS list whose pages stop short
// of the total after 100 follow-up requests gives 1 with the count of the
// entries that came.
uint32_t RRM_GetLunList(RM_HostAddr host, const uint8_t* port, const uint8_t* target, uint32_t option, void* list);
// The port's FCP target mapping (the RM_TargetMappingList layout: count,
// a word set to 0, 304-byte entries), read in pages: the total first, then
// entries from a start index until all have arrived. 191 with the total
// when the list is too small; a page that does not hold whole entries, or
// more than were counted, 188.
uint32_t RRM_GetFcpTargetMapping(RM_HostAddr host, const uint8_t* port, void* mapping);
// The port's node information and persistent bindings (RM_NodeInfoList:
// count, a word set to 0, 568-byte entries), read the same way. The node
// lists refuse a last flag while entries are still due (188); the
// bindings answer a list too small with 7, and mode 1 asks for the
// bindings in effect in the driver. Version 2 carries the level (its low
// 8 bits) in its entry requests.
uint32_t RRM_GetAllNodeInfo(RM_HostAddr host, const uint8_t* port, void* list);
uint32_t RRM_GetAllNodeInfoV2(RM_HostAddr host, const uint8_t* port, uint32_t level, void* list);
uint32_t RRM_GetPersistentBinding(RM_HostAddr host, const uint8_t* port, uint32_t mode, void* list);
// The port's 948-byte transceiver record into 'record' of 'size' bytes
// (the size is not updated): the agent's status; 1 for a reply too short,
// a buffer smaller than the agent's data or a failed exchange; 188 for a
// data length past the reply.
uint32_t RRM_GetSffData(RM_HostAddr host, const uint8_t* port, void* record, uint32_t size);

// Persistent bindings, boot and the older FCoE chip (ops/BindingOps.cpp).
// A refusal gives the reject's vendor-unique byte (1 for 0), except the
// automatic binding service and the binding ranges, where any reply but an
// accept is 1. Set and remove take an RM_NodeInfoList (type 1 the store, 2
// the driver, 3 both; another type sends 0) and give each entry its
// status back; a list beyond the 65,535-byte frame is 4, nothing sent.
uint32_t RRM_SetPersistentBinding(RM_HostAddr host, const uint8_t* wwn, uint32_t type, void* list);
uint32_t RRM_RemovePersistentBinding(RM_HostAddr host, const uint8_t* wwn, void* list);
uint32_t RRM_RemoveAllPersistentBindings(RM_HostAddr host, const uint8_t* wwn);
uint32_t RRM_GetBindingCapability(RM_HostAddr host, const uint8_t* wwn, uint32_t* capability);
// Mode 1: the support in effect in the driver; else the stored setting.
uint32_t RRM_GetBindingSupport(RM_HostAddr host, const uint8_t* wwn, uint32_t mode, uint32_t* support);
uint32_t RRM_SetBindingSupport(RM_HostAddr host, const uint8_t* wwn, uint32_t support);
uint32_t RRM_AutoPBState(RM_HostAddr host, const uint8_t* wwn, uint32_t* state);
uint32_t RRM_AutoPBConfigure(RM_HostAddr host, const uint8_t* wwn, uint32_t flags);
// Seven words; the seventh 0 when the agent sends fewer than 28 data bytes.
uint32_t RRM_GetRangeValue(RM_HostAddr host, const uint8_t* wwn, void* range);
uint32_t RRM_SetBootBiosState(RM_HostAddr host, const uint8_t* wwn, uint32_t state);
// The method text in a 16-byte field: longer texts are 4, nothing sent.
uint32_t RRM_SetNetbootParams(RM_HostAddr host, const uint8_t* wwn, uint32_t value, const char* text);
// Boot records of type 1 (x86), 2 (EFI), 3 (OpenBoot); another type is 4.
uint32_t RRM_GetBootParams(RM_HostAddr host, const uint8_t* wwn, void* record, uint32_t type);
uint32_t RRM_SetBootParams(RM_HostAddr host, const uint8_t* wwn, const void* record, uint32_t type);
uint32_t RRM_GetOstrelParams(RM_HostAddr host, const uint8_t* wwn, void* params);
uint32_t RRM_SetOstrelParam(RM_HostAddr host, const uint8_t* wwn, uint32_t id, uint32_t value);
uint32_t RRM_OstrelTest(RM_HostAddr host, const uint8_t* wwn, uint32_t test);
// The chip's firmware through the remote firmware download.
uint32_t RRM_OstrelDownload(RM_HostAddr host, const uint8_t* wwn, const char* fileName, uint32_t flags);
uint32_t RRM_SetLunMask(RM_HostAddr host, const uint8_t* port, const uint8_t* target, uint32_t option,
                        uint32_t firstLun, uint32_t count, uint32_t operation);
uint32_t RRM_GetLunUnMaskByHba(RM_HostAddr host, const uint8_t* port, uint32_t option, uint32_t* state);
uint32_t RRM_GetLunUnMaskByTarget(RM_HostAddr host, const uint8_t* port, const uint8_t* target, uint32_t option,
                                  uint32_t* state);
uint32_t RRM_RescanLuns(RM_HostAddr host, const uint8_t* port, const uint8_t* target);
uint32_t RRM_SetOASLunState(RM_HostAddr host, const uint8_t* port, const uint8_t* vport, const uint8_t* target,
                            uint32_t lun, uint32_t state, uint32_t option);
uint32_t RRM_SetOASLunInfo(RM_HostAddr host, const uint8_t* port, const uint8_t* vport, const uint8_t* target,
                           uint32_t option, const void* info);
uint32_t RRM_GetOASLunList(RM_HostAddr host, const uint8_t* port, const uint8_t* vport, const uint8_t* target,
                           uint32_t option, void* list);
uint32_t RRM_GetOASLunListV2(RM_HostAddr host, const uint8_t* port, const uint8_t* vport, const uint8_t* target,
                             uint32_t option, void* list);

// The iSCSI initiator of converged adapters' iSCSI functions (the
// cna/iscsi records, passed as they lie in the caller's memory). Hosts of
// another kind than TCP answer 106 before anything is sent. Requests carry
// CHAP secrets enciphered in a copy: the caller's records never change,
// and a secret with a byte set past its first 16 answers 4 unsent.
uint32_t RRM_iSCSI_GetSendTargetPortals(RM_HostAddr host, const uint8_t* wwn, void* list);
uint32_t RRM_iSCSI_AddSendTargetPortal(RM_HostAddr host, const uint8_t* wwn, const void* portal, uint8_t flag,
                                       const void* login, const void* auth);
uint32_t RRM_iSCSI_RemoveSendTargetPortal(RM_HostAddr host, const uint8_t* wwn, const void* portal);
uint32_t RRM_iSCSI_GetSendTargetPortalProperties(RM_HostAddr host, const uint8_t* wwn, const void* portal,
                                                 void* out);
uint32_t RRM_iSCSI_SetSendTargetPortalProperties(RM_HostAddr host, const uint8_t* wwn, const void* portal,
                                                 const void* in);
uint32_t RRM_iSCSI_GetTargets(RM_HostAddr host, const uint8_t* wwn, uint8_t refresh, void* list);
// 'options': bit 0 log in after adding, bit 1 a boot target.
uint32_t RRM_iSCSI_AddTarget(RM_HostAddr host, const uint8_t* wwn, uint8_t options, const char* name,
                             const void* portal, const void* login, const void* auth);
// A target (options 0) or a boot target (options 2), logged in after the
// add (bit 0) when 'loginAfterAdd' is not 0.
uint32_t RRM_iSCSI_AddStandardTarget(RM_HostAddr host, const uint8_t* wwn, uint8_t loginAfterAdd, const char* name,
                                     const void* portal, const void* login, const void* auth);
uint32_t RRM_iSCSI_AddBootTarget(RM_HostAddr host, const uint8_t* wwn, uint8_t loginAfterAdd, const char* name,
                                 const void* portal, const void* login, const void* auth);
uint32_t RRM_iSCSI_RemoveTarget(RM_HostAddr host, const uint8_t* wwn, const char* name);
uint32_t RRM_iSCSI_GetTargetProperties(RM_HostAddr host, const uint8_t* wwn, const char* name, void* out);
uint32_t RRM_iSCSI_SetTargetProperties(RM_HostAddr host, const uint8_t* wwn, const char* name, const void* in);
uint32_t RRM_iSCSI_GetTargetLoginAuthProperties(RM_HostAddr host, const uint8_t* wwn, const char* name, void* auth,
                                                void* login);
uint32_t RRM_iSCSI_SetTargetLoginAuthProperties(RM_HostAddr host, const uint8_t* wwn, const char* name,
                                                const void* auth, const void* login);
uint32_t RRM_iSCSI_TargetLogin(RM_HostAddr host, const uint8_t* wwn, const char* name, uint8_t flag,
                               const void* portal, const void* login, const void* auth);
uint32_t RRM_iSCSI_TargetLogout(RM_HostAddr host, const uint8_t* wwn, const char* name, const void* session);
uint32_t RRM_iSCSI_GetTargetPortals(RM_HostAddr host, const uint8_t* wwn, const char* name, void* list);
uint32_t RRM_iSCSI_SetTargetPortalProperties(RM_HostAddr host, const uint8_t* wwn, const void*, const void*);
uint32_t RRM_iSCSI_GetSessions(RM_HostAddr host, const uint8_t* wwn, const char* name, void* list);
uint32_t RRM_iSCSI_GetSessionInfo(RM_HostAddr host, const uint8_t* wwn, const char* name, const void* session,
                                  void* out);
uint32_t RRM_iSCSI_GetLuns(RM_HostAddr host, const uint8_t* wwn, const char* name, void* list);
uint32_t RRM_iSCSI_GetLunProperties(RM_HostAddr host, const uint8_t* wwn, const char* name, uint32_t lun, void* out);
uint32_t RRM_iSCSI_GetInitiatorProperties(RM_HostAddr host, const uint8_t* wwn, void* properties, void* defaults);
uint32_t RRM_iSCSI_SetInitiatorProperties(RM_HostAddr host, const uint8_t* wwn, const void* properties);
uint32_t RRM_iSCSI_GetPortStatistics(RM_HostAddr host, const uint8_t* wwn, void* out);
// The 164-byte record; an agent that knows only the 80-byte one fills those.
uint32_t RRM_Ini_GetNetworkProperties(RM_HostAddr host, const uint8_t* wwn, void* out);
uint32_t RRM_Ini_SetNetworkProperties(RM_HostAddr host, const uint8_t* wwn, const void* in);
uint32_t RRM_SetPortEnabled(RM_HostAddr host, const uint8_t* wwn, uint8_t enable, uint32_t* result);
uint32_t RRM_iSCSI_GetiSNSServers(RM_HostAddr host, const uint8_t* wwn, void* list);
uint32_t RRM_iSCSI_AddiSNSServer(RM_HostAddr host, const uint8_t* wwn, const void* server);
uint32_t RRM_iSCSI_RemoveiSNSServer(RM_HostAddr host, const uint8_t* wwn, const void* server);
uint32_t RRM_iSCSI_SetiSNSState(RM_HostAddr host, const uint8_t* wwn, uint8_t state);
uint32_t RRM_iSCSI_GetiSNSState(RM_HostAddr host, const uint8_t* wwn, uint8_t* state);
uint32_t RRM_iSCSI_DiscoveriSNSServersViaDHCP(RM_HostAddr host, const uint8_t* wwn);
uint32_t RRM_GetQoS(RM_HostAddr host, const uint8_t* wwn, void* qos);
uint32_t RRM_SetQoS(RM_HostAddr host, const uint8_t* wwn, const void* qos);
// '*result' is 0 unless an accepted reply says the target answered.
uint32_t RRM_Ping(RM_HostAddr host, const uint8_t* wwn, const void* target, uint8_t* result);
uint32_t RRM_Ini_GetARPTable(RM_HostAddr host, const uint8_t* wwn, void* table);
uint32_t RRM_Ini_AddARPTableEntry(RM_HostAddr host, const uint8_t* wwn, const void* entry);
uint32_t RRM_Ini_DeleteARPTableEntry(RM_HostAddr host, const uint8_t* wwn, const void* entry);
uint32_t RRM_Ini_GetRouteTable(RM_HostAddr host, const uint8_t* wwn, void* table);
uint32_t RRM_Ini_AddRouteTableEntry(RM_HostAddr host, const uint8_t* wwn, const void* entry);
uint32_t RRM_Ini_DeleteRouteTableEntry(RM_HostAddr host, const uint8_t* wwn, const void* entry);

// DCB, CEE and FCoE settings of converged adapters (the cna/dcb records,
// passed as they lie in the caller's memory). The selectors of the PG
// bandwidth, PG setting and PFC reads are not sent (the agent reads the
// stored values).
uint32_t RRM_CNA_FCOE_GetFIPParams(RM_HostAddr host, const uint8_t* wwn, void* record);
uint32_t RRM_CNA_FCOE_SetFIPParams(RM_HostAddr host, const uint8_t* wwn, void* record);
uint32_t RRM_CNA_GetLLDP(RM_HostAddr host, const uint8_t* wwn, void* record);
uint32_t RRM_CNA_SetLLDP(RM_HostAddr host, const uint8_t* wwn, void* record);
uint32_t RRM_CNA_GetDCBX(RM_HostAddr host, const uint8_t* wwn, void* record);
uint32_t RRM_CNA_SetDCBX(RM_HostAddr host, const uint8_t* wwn, void* record);
uint32_t RRM_CNA_GetPGBandwidth(RM_HostAddr host, const uint8_t* wwn, void* bandwidths, uint8_t view);
uint32_t RRM_CNA_SetPGBandwidth(RM_HostAddr host, const uint8_t* wwn, void* bandwidths);
uint32_t RRM_CNA_GetPGPriorityBitmaps(RM_HostAddr host, const uint8_t* wwn, void* bitmaps, uint8_t view);
// Nine 32-bit memberships: priority groups 0-7, then group 15.
uint32_t RRM_CNA_SetPGPriorityBitmaps(RM_HostAddr host, const uint8_t* wwn, void* extendedBitmaps);
uint32_t RRM_CNA_GetPGSetting(RM_HostAddr host, const uint8_t* wwn, void* setting, uint8_t view);
uint32_t RRM_CNA_SetPGSetting(RM_HostAddr host, const uint8_t* wwn, void* setting);
uint32_t RRM_CNA_GetPFC(RM_HostAddr host, const uint8_t* wwn, void* record, uint8_t view);
uint32_t RRM_CNA_SetPFC(RM_HostAddr host, const uint8_t* wwn, void* record);
uint32_t RRM_CNA_GetTLV(RM_HostAddr host, const uint8_t* wwn, void* tlv, uint8_t view);
uint32_t RRM_CNA_SetTLV(RM_HostAddr host, const uint8_t* wwn, void* tlv);
uint32_t RRM_CNA_GetCEE_Params(RM_HostAddr host, const uint8_t* wwn, void* record);
uint32_t RRM_CNA_SetCEE(RM_HostAddr host, const uint8_t* wwn, void* record);
uint32_t RRM_CNA_GetQCN(RM_HostAddr host, const uint8_t* wwn, void* record);
uint32_t RRM_CNA_SetQCN(RM_HostAddr host, const uint8_t* wwn, void* record);
uint32_t RRM_CNA_FCOE_GetFCFConnectList(RM_HostAddr host, const uint8_t* wwn, void* list);
// An empty list (count byte 0) is 350, nothing sent.
uint32_t RRM_CNA_FCOE_SetFCFConnectList(RM_HostAddr host, const uint8_t* wwn, void* list);
uint32_t RRM_CNA_FCOE_GetFcfList(RM_HostAddr host, const uint8_t* wwn, void* list);

// The older FCoE chip's CEE, ETS, FIP and FCF records (the bridge records);
// an absent record is 4, nothing sent.
uint32_t RRM_CEE_GetAddlParams(RM_HostAddr host, const uint8_t* wwn, void* record);
uint32_t RRM_GetEtsPgInfo(RM_HostAddr host, const uint8_t* wwn, void* record);
uint32_t RRM_SetEtsPgInfo(RM_HostAddr host, const uint8_t* wwn, void* set);
uint32_t RRM_GetFcoeFipParams(RM_HostAddr host, const uint8_t* wwn, void* record);
uint32_t RRM_SetFcoeFipParams(RM_HostAddr host, const uint8_t* wwn, void* record);
uint32_t RRM_GetFcfList(RM_HostAddr host, const uint8_t* wwn, void* list);

// File transfer and firmware download. The local file is 'folder' (a
// Windows path ending in a separator: the library's or the agent's
// repository folder) followed by 'localName'; the agent stores it under
// 'destination', which must be a plain file name (4 otherwise, nothing
// sent). 200 when the local file does not open; 174 when the agent
// refuses the name, 177 when the local file cannot be read to its end,
// 179 when the agent rejects a fragment.
uint32_t RRM_SendSoftwareResource(RM_HostAddr host, const uint8_t* wwn, const char* destination,
                                  const char* localName, const char* folder);
uint32_t RRM_DownloadFirmware(RM_HostAddr host, const uint8_t* wwn, const char* resource, uint32_t ccw);
uint32_t RRM_DiagDownloadFirmware(RM_HostAddr host, const uint8_t* wwn, const char* resource, uint32_t flags,
                                  uint32_t* testId);
// The exchange's status alone: 0 for any reply.
uint32_t RRM_QueryHBA(RM_HostAddr host, const uint8_t* wwn);

// Diagnostics of a port on another host (records of mgmtcore/rm_api.h,
// in host order). Each answers 1 when the exchange fails, 0 for an
// accept, the vendor-unique byte of a reject with reason 0xFF, else 1;
// the test starts give the test's id in 'handle'.
uint32_t RRM_DiagReadPCIRegisters(RM_HostAddr host, const uint8_t* wwn, void* registers);
namespace remote::ops {
// What the longer register read learns of the remote port from its HBA
// attributes: the diagnostics level (attribute 0x0220, 1 when absent), the
// PCI device id (0x020E, 0 when absent) and the model name (0x0219, empty
// when absent); then a feature of the port and the class of those facts.
struct PciPortFacts {
  uint32_t level = 1;
  uint32_t deviceId = 0;
  std::string model;
};
struct PciClassProbe {
  std::function<uint32_t(PciPortFacts& facts)> attributes;
  std::function<uint32_t(uint32_t feature, uint32_t* value)> feature;
  // The adapter class of those facts.
  std::function<uint32_t(const PciPortFacts& facts)> deviceClass;
};
// 'length' bytes of the port's PCI configuration space as host-order words.
uint32_t ReadPciRegisterWords(RM_HostAddr host, const uint8_t* wwn, uint32_t length, void* out);
}  // namespace remote::ops
// 2 for a host whose diagnostics level is below 2 (nothing sent); 316
// bytes for adapter classes above 3, else 256; a refused read falls back
// to the 256 bytes unless the port has feature 404.
uint32_t RRM_DiagReadPCIRegistersV2(RM_HostAddr host, const uint8_t* wwn, RM_PciRegistersV2* record,
                                    const remote::ops::PciClassProbe& probe);
// A converted count above 64 is 1.
uint32_t RRM_DiagGetLoadListParams(RM_HostAddr host, const uint8_t* wwn, void* loadList);
uint32_t RRM_DiagGetWakeupParams(RM_HostAddr host, const uint8_t* wwn, void* wakeup);
uint32_t RRM_DiagGetLoopMap(RM_HostAddr host, const uint8_t* wwn, void* loopMap);
uint32_t RRM_DiagBeacon(RM_HostAddr host, const uint8_t* wwn, uint32_t state);
uint32_t RRM_DiagBeaconState(RM_HostAddr host, const uint8_t* wwn, uint32_t* state);
uint32_t RRM_DiagRunPOST(RM_HostAddr host, const uint8_t* wwn, uint32_t* handle);
uint32_t RRM_DiagLoopBackTest(RM_HostAddr host, const uint8_t* wwn, uint8_t internal, uint32_t cycles,
                              uint8_t stopOnErrors, uint32_t* handle);
uint32_t RRM_DiagLoopBackTestV2(RM_HostAddr host, const uint8_t* wwn, uint8_t internal, uint32_t cycles,
                                uint8_t stopOnErrors, uint32_t* handle, uint8_t infinite, const char* pattern);
// Types 0-4 (external, internal, host-to-DDR DMA, MAC, PHY); another is 4,
// nothing sent.
uint32_t RRM_DiagLoopBackTestV3(RM_HostAddr host, const uint8_t* wwn, uint32_t type, uint32_t cycles,
                                uint8_t stopOnErrors, uint32_t* handle, uint8_t infinite, const char* pattern);
uint32_t RRM_DiagPciLoopBackTest(RM_HostAddr host, const uint8_t* wwn, uint32_t cycles, uint8_t stopOnErrors,
                                 uint32_t* handle);
uint32_t RRM_DiagPciLoopBackTestV2(RM_HostAddr host, const uint8_t* wwn, uint32_t cycles, uint8_t stopOnErrors,
                                   uint32_t* handle, uint8_t infinite, const char* pattern);
uint32_t RRM_DiagEchoTest(RM_HostAddr host, const uint8_t* wwn, const uint8_t* target, uint32_t cycles,
                          uint8_t stopOnErrors, uint32_t* handle);
uint32_t RRM_DiagEchoTestV2(RM_HostAddr host, const uint8_t* wwn, const uint8_t* target, uint32_t cycles,
                            uint8_t stopOnErrors, uint32_t* handle, uint8_t infinite, const char* pattern);
// Up to 5 attempts of at most 10 exchanges in all: 302 starts the next
// attempt, 301 is sent again after 250 ms. 0 or 60 (the test still runs)
// with the results; a reject with reason 5 is 64.
uint32_t RRM_DiagGetResults(RM_HostAddr host, const uint8_t* wwn, uint32_t handle, RM_DiagResults* results);
uint32_t RRM_DiagCancelDiagnostic(RM_HostAddr host, const uint8_t* wwn, uint32_t handle);

// WWN management of a remote port (ops/IdentityOps.cpp): an accept fills
// the outputs; a reject with reason 0xFF gives its explanation byte and
// still sets the WWN status (the capability word stays as it was).
uint32_t RRM_GetWWNCapability(RM_HostAddr host, const uint8_t* wwn, uint32_t* capability);
uint32_t RRM_ReadWWN(RM_HostAddr host, const uint8_t* wwn, uint32_t kind, uint8_t* wwpn, uint8_t* wwnn,
                     uint32_t* wwnStatus);
uint32_t RRM_ChangeWWN(RM_HostAddr host, const uint8_t* wwn, const uint8_t* newWwpn, const uint8_t* newWwnn,
                       uint32_t flags, uint32_t* wwnStatus);
uint32_t RRM_RestoreWWN(RM_HostAddr host, const uint8_t* wwn, uint32_t kind, uint32_t* wwnStatus);
// VPD bytes: 188 without data, 7 (nothing copied) when *size is short; *size
// is the data length in all cases; 231 with the data of a stopped adapter.
uint32_t RRM_GetVPD(RM_HostAddr host, const uint8_t* wwn, void* vpd, uint32_t* size);
uint32_t RRM_GetVPDV2(RM_HostAddr host, const uint8_t* wwn, uint32_t selector, void* vpd, uint32_t* size);
// One feature value, or 'size' bytes of the feature-list text.
uint32_t RRM_GetHBAFeature(RM_HostAddr host, const uint8_t* wwn, uint32_t tag, uint32_t* value);
uint32_t RRM_GetHBAFeatureList(RM_HostAddr host, const uint8_t* wwn, uint32_t size, uint8_t* features);
// The agent's dump folder: a refusal gives its vendor-unique byte, 1 for 0.
uint32_t RRM_DeleteDumpFiles(RM_HostAddr host, const uint8_t* wwn);
uint32_t RRM_GenerateDump(RM_HostAddr host, const uint8_t* wwn);
// An EFD dump of the option byte's type (1 RAM, 0 flash): 2 from an agent
// that does not know the request.
uint32_t RRM_GenerateEfdDump(RM_HostAddr host, const uint8_t* wwn, uint32_t option);
// A core dump is taken of this host's adapters only: 122, nothing sent.
uint32_t RRM_GenerateCoreDump(RM_HostAddr host, const uint8_t* wwn, const char* fileName);
// The retention count (any refusal 1) and the agent's dump folder text
// (cut to the caller's size; a refusal gives its vendor byte, 1 for 0).
uint32_t RRM_GetDumpRetentionCount(RM_HostAddr host, const uint8_t* wwn, uint32_t* count);
uint32_t RRM_SetDumpRetentionCount(RM_HostAddr host, const uint8_t* wwn, uint32_t count);
uint32_t RRM_GetDumpDirectoryA(RM_HostAddr host, const uint8_t* wwn, char* folder, uint32_t size);
uint32_t RRM_GetDumpDirectoryW(RM_HostAddr host, const uint8_t* wwn, char16_t* folder, uint32_t sizeChars);
uint32_t RRM_SetDumpDirectory(RM_HostAddr host, const uint8_t* wwn, const char* folder);
// The agent's dump file names (ops/DumpFileOps.cpp): 191 with the number
// needed when the list's count is smaller; 1 for a failed page or a page
// without names; 188 for a page longer than its reply.
uint32_t RRM_GetDumpFileNames(RM_HostAddr host, const uint8_t* wwn, RM_DumpFileList* list);
// One of the agent's dump files copied into this host's dump folder under
// its name: 4 for a name that is not plain (nothing sent), 179 when the
// local file cannot be written, the agent's status byte for its refusals,
// 188 for a chunk longer than its reply or the rest of the file; a failure
// removes the local file.
uint32_t RRM_GetDumpFile(RM_HostAddr host, const uint8_t* wwn, const char* fileName);
// DH-CHAP queries (ops/AuthOps.cpp): the 40-byte configuration record and
// the state record of a port towards its destination.
uint32_t RRM_GetAuthenticationConfig(RM_HostAddr host, const uint8_t* wwn, void* config);
uint32_t RRM_GetAuthenticationState(RM_HostAddr host, const uint8_t* wwn, void* state);

// The firmware event log of a converged adapter (ops/EventLogOps.cpp): the
// caller's record is a count (capacity in) and 524-byte entries; 7 with the
// total when it is too small, 2 for a host not reached over TCP.
uint32_t RRM_CNA_GetEventLog(RM_HostAddr host, const uint8_t* wwn, void* log);
uint32_t RRM_CNA_ClearEventLog(RM_HostAddr host, const uint8_t* wwn);
// The controller's firmware event-log configuration (the 7,220-byte record,
// one 112-byte module record); the setters give 106 for a host not reached
// over TCP. 'values': the level and the four destination flags.
uint32_t RRM_Get_VK_EventLogConfigDataAll(RM_HostAddr host, const uint8_t* wwn, void* configuration);
uint32_t RRM_Set_VK_EventLogConfigDataModule(RM_HostAddr host, const uint8_t* wwn, const void* module);
uint32_t RRM_Set_VK_EventLogTraceLevel(RM_HostAddr host, const uint8_t* wwn, const uint32_t values[5]);
uint32_t RRM_Set_VK_DefaultLoggingConfig(RM_HostAddr host, const uint8_t* wwn);
// The 384-byte statistics record of a port in target mode.
uint32_t RRM_GetComstarPortStatistics(RM_HostAddr host, const uint8_t* wwn, void* statistics);

// PHY settings, cable tests and the D_Port (ops/PhyDiagOps.cpp). The line
// rate and the MDIO self-test are not offered to another host (2, nothing
// sent). The D_Port start takes at least a second, whatever its answer;
// its results are polled as RRM_DiagGetResults polls.
uint32_t RRM_SetAdvertisedLineRate(RM_HostAddr host, const uint8_t* wwn, uint64_t rate);
uint32_t RRM_DiagMDIOSelfTest(RM_HostAddr host, const uint8_t* wwn, uint32_t* result);
uint32_t RRM_SetPhyPortSpeedSettings(RM_HostAddr host, const uint8_t* wwn, const char* speed, uint32_t mode,
                                     uint32_t cableLength);
uint32_t RRM_DiagRunTDR(RM_HostAddr host, const uint8_t* wwn, uint32_t* testId);
uint32_t RRM_DiagSetNVP(RM_HostAddr host, const uint8_t* wwn, uint32_t nvp);
uint32_t RRM_DiagDPortTest(RM_HostAddr host, const uint8_t* wwn, uint32_t* testId);
uint32_t RRM_DiagGetResultsDPort(RM_HostAddr host, const uint8_t* wwn, uint32_t testId, RM_DiagResultsDPort* results);
// The management path's test with the caller's record (data bytes sent,
// data bytes the agent returns, pattern, its constant, sequence number):
// 0 when the agent returned the complement of what was sent, 1 when a byte
// differs.
uint32_t RRM_Test(RM_HostAddr host, const uint8_t* wwn, void* test);

// Converged adapter configuration (ops/CnaConfigOps.cpp), in the extended
// block form but for the ARI count. The records are the converged layer's
// (cna/records/ConfigRecords.h) and travel as remote/ops/CnaConfigWire.h
// says. The setters answer an agent's refusal with its status.
// 'protocols' null sends none (the word 0xFFFFFFFF).
uint32_t RRM_SetPortProtocols(RM_HostAddr host, const uint8_t* wwn, const void* protocols, uint32_t value);
// The 2,456-byte protocol information of the port's adapter; a reject is
// its vendor byte (1 when that is 0), a reply of 2,564 bytes 188.
uint32_t RRM_GetProtocolInfo(RM_HostAddr host, const uint8_t* wwn, void* info);
// One page of the personality list from '*index' on (moved past the
// entries copied); 7 with the total in word 0 when the record's capacity
// is smaller.
uint32_t RRM_GetAdapterPersonalityInfo(RM_HostAddr host, const uint8_t* wwn, void* info, uint32_t* index);
uint32_t RRM_ChangeAdapterPersonality(RM_HostAddr host, const uint8_t* wwn, const char* personality);
// 247 when the agent applied the value for the next reboot.
uint32_t RRM_SetAdapterAttribute(RM_HostAddr host, const uint8_t* wwn, uint16_t id, const void* value,
                                 uint32_t length);
namespace remote::ops {
// This host's repository as the VN-tag provisioning uses it: 'import'
// copies a file into the repository ('path' becomes the copy's path),
// 'send' sends the repository file 'name' to the agent under that name.
struct RepositoryTransfer {
  std::function<uint32_t(std::string& path)> import;
  std::function<uint32_t(const std::string& name)> send;
};
}  // namespace remote::ops
// The provisioning file (record byte 0 = 1, its path from byte 4) is copied
// into this host's repository, the copy sent to the agent's, then named to
// the agent: 4, 200 or 428 (size outside 120-16,320 bytes) before anything
// is copied; the copy's or the transfer's status; 31 for a name of 256
// characters or more.
uint32_t RRM_SetVNTagConfigInfo(RM_HostAddr host, const uint8_t* wwn, void* record,
                                const remote::ops::RepositoryTransfer& repository);
uint32_t RRM_GetVirtualFunctionList(RM_HostAddr host, const uint8_t* wwn, void* list);
uint32_t RRM_GetVirtualFunctionProperties(RM_HostAddr host, const uint8_t* wwn, uint64_t function, void* properties);
// Marks the session to the target as the boot session (boot 1) or not; a
// name of 256 characters or more is 4, nothing sent.
uint32_t RRM_iSCSI_SetBootSession(RM_HostAddr host, const uint8_t* wwn, const char* targetName, const void* session,
                                  uint32_t boot);
uint32_t RRM_StartDiscoveryDaemon(RM_HostAddr host, const uint8_t* wwn);
// The 24-byte list: word 0, the pair count (at most 4), pairs from 16.
// Rejected with 351 or 376 the list's word 0 is still filled.
uint32_t RRM_GetPriorityLevelList(RM_HostAddr host, const uint8_t* wwn, void* list);
uint32_t RRM_GetChannelMgmtCNAInfo(RM_HostAddr host, const uint8_t* wwn, void* info);
uint32_t RRM_SetChannelMgmtCNAInfo(RM_HostAddr host, const uint8_t* wwn, const void* info);
uint32_t RRM_GetChannelMgmtPortInfo(RM_HostAddr host, const uint8_t* wwn, void* info);
// With bandwidths settable (flags bit 3) on an agent whose feature 438 is
// not 1, every channel is enabled first and, when a channel's link is
// down, the enables are set from the link states after the request; only
// the request itself makes the status.
uint32_t RRM_SetChannelMgmtPortInfo(RM_HostAddr host, const uint8_t* wwn, const void* info);
uint32_t RRM_GetAdapterPortConfig(RM_HostAddr host, const uint8_t* wwn, void* config);
// Records before version 4 are sent twice.
uint32_t RRM_SetAdapterPortConfig(RM_HostAddr host, const uint8_t* wwn, const void* config);
uint32_t RRM_SetAdapterPortConfigDefaults(RM_HostAddr host, const uint8_t* wwn);
uint32_t RRM_ListProfiles(RM_HostAddr host, const uint8_t* wwn, void* list);
uint32_t RRM_GetPortLinkReConfigInfo(RM_HostAddr host, const uint8_t* wwn, void* info);
uint32_t RRM_SetPortLinkReConfigInfo(RM_HostAddr host, const uint8_t* wwn, uint32_t configuration, uint8_t flag);
// Plain form: an accept 0, a reject with reason 0xFF its vendor byte, any
// other reply 28.
uint32_t RRM_SetAriFuncs(RM_HostAddr host, const uint8_t* wwn, uint32_t count);
