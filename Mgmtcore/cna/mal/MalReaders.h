// Readers of the MAL_ layer: NODA groups of controllers, ports, NIC and
// iSCSI functions, targets, portals, sessions and LUNs into the records of
// MalRecords.h, plus the maintenance actions and register dumps.
//
// Each reader starts from a node tag (MalValues.h finds them), reads with
// the typed readers and their fallbacks, and returns a status: 114 for a
// missing group or property, 64 for a busy adapter, else what the reader's
// own rule says. The caller clears the record first; a reader that stops
// early leaves the rest as it was.
#pragma once
#include <cstdint>

#include "cna/mal/MalRecords.h"

namespace mal {

// ---- controller, ports, NIC functions ---------------------------------

// 0 unless busy (64); fields that failed read "Not Available" or 0.
uint32_t MAL_GetVKProperties(uint32_t controller, MalVKProperties* p);
// 0 only for a readable ControllerStatus equal to "Dead" (any case).
uint32_t MAL_IsControllerAlive(uint32_t controller);
// Entry 0 refreshes the log first.
uint32_t MAL_GetEventLog(uint32_t controller, uint32_t index, MalEventLogEntry* entry);
// 600 when FATDataValid reads false.
uint32_t MAL_RetrieveFATData(uint32_t controller, const char* fileName);
uint32_t MAL_Diagnostics_GetAttributes(uint32_t controller, int32_t* loopbackSupported);
uint32_t MAL_GetGroup_PortDiscoveryAndConfiguration(uint32_t port, MalPortProperties* p);
// Port state 0 disabled, 1 enabled, 2 not supported or unknown; 114 for
// any other text (state untouched).
uint32_t MAL_GetPortLinkState(uint32_t port, char* physicalLinkStatus, int32_t* portState);
uint32_t MAL_GetNicLinkStatus(uint32_t nicFunction, char* linkStatus);
uint32_t MAL_GetiSCSILinkStatus(uint32_t iscsiFunction, char* linkStatus);
uint32_t MAL_GetNicBasicProperties(uint32_t nicFunction, MalNicProperties* p);
uint32_t MAL_GetGroup_PCI(uint32_t function, MalPciIds* ids);
uint32_t MAL_GetGroup_Driver(uint32_t function, MalDriverInfo* driver);
uint32_t MAL_GetGroup_CIM(uint32_t nicFunction, MalNicCimProperties* cim);
uint32_t MAL_GetGroup_vNIC(uint32_t node, MalVNicInfo* vnic);
uint32_t MAL_GetGroup_NetworkBootConfiguration(uint32_t nicFunction, MalNetworkBootConfig* boot);
uint32_t MAL_GetGroup_NICConfiguration(uint32_t node, MalNicConfig* config);
uint32_t MAL_GetNicConfigProperties(uint32_t iscsiFunction, MalNicConfig* config);

// ---- iSCSI initiator --------------------------------------------------

uint32_t MAL_GetiSCSILogicalProperties(uint32_t logicalHba, MaliSCSILogicalProperties* p);
uint32_t MAL_GetiSCSIPhysicalProperties(uint32_t iscsiFunction, MaliSCSIPhysicalProperties* p);
uint32_t MAL_GetiSCSIPhysicalBase(uint32_t iscsiFunction, MaliSCSIPhysicalProperties* p);
uint32_t MAL_GetGroup_TCPIPConfiguration(uint32_t iscsiFunction, MalTcpIpConfig* config);
// At most kMalMaxArpEntries entries.
uint32_t MAL_GetArpTable(uint32_t iscsiFunction, uint32_t* count, MalArpEntry* entries);
// At most kMalMaxIsnsServers servers.
uint32_t MAL_GetiSNSProperties(uint32_t iscsiFunction, uint32_t* count, MaliSNSProperties* p);
uint32_t MAL_GetiSCSIStatistics(uint32_t logicalHba, MaliSCSIStatistics* s);
uint32_t MAL_GetGroup_iSCSIStatistics(uint32_t logicalHba, MaliSCSIStatistics* s);
uint32_t MAL_GetGroup_Authentication(uint32_t authenticationGroup, MalAuthOptions* auth);
// The group named prefix + "LoginOptions" ("Initiator", "InitiatorDefault",
// "SendTargetPortal", "Target").
uint32_t MAL_GetGroup_LoginOptions(uint32_t parent, const char* prefix, MalLoginOptions* options);
uint32_t MAL_GetGroup_InitiatorDefaultLoginOptions(uint32_t logicalHba, MalDefaultLoginOptions* options);
uint32_t MAL_GetGroup_InitiatoriSCSIName(uint32_t logicalHba, MaliSCSILogicalProperties* p);
uint32_t MAL_GetGroup_iSCSIQoS(uint32_t logicalHba, MaliSCSIQoS* qos);

// ---- targets, portals, sessions, LUNs ---------------------------------

uint32_t MAL_GetTargetNames(uint32_t target, MalTargetProperties* p);
uint32_t MAL_GetGroup_TargetPortal(uint32_t targetPortal, MalTargetPortal* portal);
uint32_t MAL_GetGroup_SendTargetPortal(uint32_t sendTargetPortal, MalSendTargetPortal* portal);
uint32_t MAL_GetSessionBasics(uint32_t session, MalSessionProperties* p);
uint32_t MAL_GetGroup_SessionNegotiatedLoginOptions(uint32_t session, MalSessionProperties* p);
uint32_t MAL_GetGroup_iSCSISessionStatistics(uint32_t session, MalSessionStatistics* s);
uint32_t MAL_GetGroup_Connection(uint32_t session, MalConnectionProperties* c);
uint32_t MAL_GetGroup_ConnectionNegotiatedLoginOptions(uint32_t session, MalConnectionProperties* c);
uint32_t MAL_GetGroup_LUN(uint32_t lun, MalLunProperties* p);

// ---- composite readers -------------------------------------------------

// The basic part must succeed; every later part is optional (returns 0).
uint32_t MAL_GetNicPhysicalProperties(uint32_t nicFunction, MalNicProperties* p);
uint32_t MAL_GetNicPropertiesAndPciIds(uint32_t nicFunction, MalNicProperties* p);
// At most kMalMaxRouteEntries entries; the count is written only on success.
uint32_t MAL_GetRouteTable(uint32_t iscsiFunction, uint32_t* count, MalRouteEntry* entries);
// A capacity below 64 gives 29; the array must hold 128 entries.
uint32_t MAL_GetSendTargetPortals(uint32_t logicalHba, uint32_t* count, MalSendTargetPortal* portals);
uint32_t MAL_GetSendTargetPortalProperties(uint32_t sendTargetPortal, MalSendTargetPortalProperties* p);
uint32_t MAL_GetSessionProperties(uint32_t session, MalSessionProperties* p);
uint32_t MAL_GetGroup_Target(uint32_t target, MalTargetProperties* p);
uint32_t MAL_GetLunProperties(uint32_t lun, MalLunProperties* p);
uint32_t MAL_GetTcpIpConfig(uint32_t iscsiFunction, MalTcpIpConfig* config);

// ---- maintenance actions and register dumps -----------------------------

uint32_t MAL_ClearEventLog(uint32_t controller);
uint32_t MAL_ClearFATData(uint32_t controller);
uint32_t MAL_SetNodaDebugLevel(uint32_t level);
uint32_t MAL_RunEraseConfiguration(uint32_t iscsiFunction);
// NODA's code space: 0 success, the code that explains a failure, 55 when
// a successful flash leaves no readable status, 0xFFFFFFFF when a failure
// leaves none.
uint32_t MAL_UpgradeFlash(uint32_t controller, const char* fileName);
// 'action' is "DumpNICPCIConfigRegion" or "DumpiSCSIPCIConfigRegion".
uint32_t MAL_DumpPCIConfigRegion(uint32_t function, const char* action, uint8_t out[256]);
// 'page' is "A0" or "A2".
uint32_t MAL_DumpTransceiverPage(uint32_t port, const char* page, uint32_t out[64]);
uint32_t MAL_GetTransceiverData(uint32_t port, MalPortProperties* p);

}  // namespace mal
