// The converged iSCSI operations (CRM_) behind the local layer's iSCSI
// and initiator network operations. Each names the iSCSI function by the
// WWN of one of its ports, answers 106 for a WWN of another kind before
// touching a node, and returns the statuses of IscsiCommon.h or the MAL_
// layer's. Optional records may be null; the one-byte flags of the portal
// add and the target login are carried, not read.
#pragma once
#include <cstdint>

#include "base/AttributeServices.h"
#include "cna/iscsi/IscsiRecords.h"

namespace iscsi {

// ---- send-target portals -------------------------------------------------
uint32_t CRM_iSCSI_GetSendTargetPortals(const uint8_t* wwn, RM_ListHead* list);
uint32_t CRM_iSCSI_GetSendTargetPortalProperties(const uint8_t* wwn, const RM_IPAddress* portal,
                                                 RM_iSCSI_SendTargetPortal* out);
// Matches on the address alone; only the options of 'in' are used.
uint32_t CRM_iSCSI_SetSendTargetPortalProperties(const uint8_t* wwn, const RM_IPAddress* portal,
                                                 const RM_iSCSI_SendTargetPortal* in);
// The portal stays when a later step fails (116 for a failed discovery).
uint32_t CRM_iSCSI_AddSendTargetPortal(const uint8_t* wwn, const RM_IPAddress* portal, uint8_t flag,
                                       const RM_iSCSI_LoginOptions* login, const RM_iSCSI_AuthOptions* auth);
uint32_t CRM_iSCSI_RemoveSendTargetPortal(const uint8_t* wwn, const RM_IPAddress* portal);
// 1 for an unknown portal.
uint32_t iSCSI_getSendTargetPortalTag(uint32_t logicalTag, const RM_IPAddress* portal, uint32_t* portalTag);

// ---- targets ---------------------------------------------------------------
// start and count both 0 or more bound the entries written (each at its own
// index); otherwise every target is written.
uint32_t CRM_iSCSI_GetTargets(const uint8_t* wwn, uint8_t refresh, RM_ListHead* list, int32_t start, int32_t count);
uint32_t CRM_iSCSI_GetTargetProperties(const uint8_t* wwn, const char* name, RM_iSCSI_TargetProperties* out);
// Only ETO (0-3600, else 107) is applied.
uint32_t CRM_iSCSI_SetTargetProperties(const uint8_t* wwn, const char* name, RM_iSCSI_TargetProperties* in);
uint32_t CRM_iSCSI_GetTargetLoginAuthProperties(const uint8_t* wwn, const char* name, RM_iSCSI_AuthOptions* auth,
                                                RM_iSCSI_LoginOptions* login);
uint32_t CRM_iSCSI_SetTargetLoginAuthProperties(const uint8_t* wwn, const char* name,
                                                const RM_iSCSI_AuthOptions* auth, const RM_iSCSI_LoginOptions* login);
// No rollback: a target added stays when a later step fails.
uint32_t CRM_iSCSI_AddTarget(const uint8_t* wwn, uint8_t login, uint8_t boot, const char* name,
                             const RM_IPAddress* portal, const RM_iSCSI_LoginOptions* options,
                             const RM_iSCSI_AuthOptions* auth);
uint32_t CRM_AddTargetPortalToTarget(const uint8_t* wwn, const char* name, const RM_IPAddress* portal);
uint32_t CRM_iSCSI_RemoveTarget(const uint8_t* wwn, const char* name);
uint32_t CRM_iSCSI_GetTargetPortals(const uint8_t* wwn, const char* name, RM_ListHead* list);
// Not supported: 2 once the function is found.
uint32_t CRM_iSCSI_SetTargetPortalProperties(const uint8_t* wwn, const void*, const void*);

// ---- sessions --------------------------------------------------------------
uint32_t CRM_iSCSI_TargetLogin(const uint8_t* wwn, const char* name, uint8_t flag, const RM_IPAddress* portal,
                               const RM_iSCSI_LoginOptions* login, const RM_iSCSI_AuthOptions* auth);
uint32_t CRM_iSCSI_TargetLogout(const uint8_t* wwn, const char* name, const RM_iSCSI_SessionId* session);
uint32_t CRM_iSCSI_GetSessions(const uint8_t* wwn, const char* name, RM_ListHead* list);
uint32_t CRM_iSCSI_GetSessionInfo(const uint8_t* wwn, const char* name, const RM_iSCSI_SessionId* session,
                                  RM_iSCSI_SessionInfo* out);
uint32_t CRM_iSCSI_SetBootSession(const uint8_t* wwn, const char* name, const RM_iSCSI_SessionId* session,
                                  int32_t enable);
// A session whose boot state reads "N/A" counts as a boot session.
uint32_t CRM_iSCSI_HasBootSession(const uint8_t* wwn, uint8_t* hasBootSession);
bool iSCSI_HasDuplicateTsih(const uint32_t* sessionTags, uint32_t count);

// ---- LUNs ------------------------------------------------------------------
uint32_t CRM_iSCSI_GetLuns(const uint8_t* wwn, const char* name, RM_ListHead* list);
uint32_t CRM_iSCSI_GetLunProperties(const uint8_t* wwn, const char* name, uint32_t lun, RM_iSCSI_LunProperties* out);

// ---- initiator -------------------------------------------------------------
uint32_t CRM_iSCSI_GetInitiatorProperties(const uint8_t* wwn, RM_iSCSI_InitiatorProperties* props,
                                          RM_iSCSI_DefaultLoginOptions* defaults);
// Writes only what differs from the current values.
uint32_t CRM_iSCSI_SetInitiatorProperties(const uint8_t* wwn, const RM_iSCSI_InitiatorProperties* props);
uint32_t CRM_iSCSI_GetQoS(const uint8_t* wwn, core::RM_QoS* qos);
uint32_t CRM_iSCSI_GetPortStatistics(const uint8_t* wwn, RM_iSCSI_PortStatistics* out);

// ---- QoS dispatch, boot BIOS, VPD ------------------------------------------
// By the function's kind: a NIC function's own QoS; 251 for an iSCSI
// function (its values travel in the port attributes); 106 for neither
// (or, on a set, a record type of the other kind).
uint32_t CRM_GetQoS(const uint8_t* wwn, core::RM_QoS* qos);
uint32_t CRM_SetQoS(const uint8_t* wwn, const core::RM_QoS* qos);
// "yes" for any nonzero 'enable'.
uint32_t CRM_iSCSI_SetBootBiosEnabled(const uint8_t* wwn, uint32_t enable);
// The raw VPD of a converged function (*length cleared first): 106 when
// the WWN names none, 7 below 1024 bytes or when the data does not fit, 4
// above 1536.
uint32_t CRM_GetCNAVPD(const uint8_t* wwn, uint8_t* buffer, uint32_t* length);

// ---- network and ping ------------------------------------------------------
uint32_t CRM_Ini_GetNetworkProperties(const uint8_t* wwn, RM_Ini_NetworkProperties* out);
uint32_t CRM_Ini_SetNetworkProperties(const uint8_t* wwn, const RM_Ini_NetworkProperties* in);
uint32_t CRM_Ping(const uint8_t* wwn, const RM_IPAddress* target, uint8_t* reachable);

// ---- iSNS, ARP and routes --------------------------------------------------
uint32_t CRM_iSCSI_GetiSNSServers(const uint8_t* wwn, RM_ListHead* list);
uint32_t CRM_iSCSI_AddiSNSServer(const uint8_t* wwn, const RM_IPAddress* server);
uint32_t CRM_iSCSI_RemoveiSNSServer(const uint8_t* wwn, const RM_IPAddress* server);
uint32_t CRM_iSCSI_SetiSNSState(const uint8_t* wwn, uint8_t enable);
uint32_t CRM_iSCSI_GetiSNSState(const uint8_t* wwn, uint8_t* enabled);
uint32_t CRM_iSCSI_DiscoveriSNSServersViaDHCP(const uint8_t* wwn);
uint32_t CRM_Ini_GetARPTable(const uint8_t* wwn, RM_ListHead* table);
uint32_t CRM_Ini_AddARPTableEntry(const uint8_t* wwn, const RM_Ini_ARPEntry* entry);
uint32_t CRM_Ini_DeleteARPTableEntry(const uint8_t* wwn, const RM_Ini_ARPEntry* entry);
uint32_t CRM_Ini_GetRouteTable(const uint8_t* wwn, RM_ListHead* table);
uint32_t CRM_Ini_AddRouteTableEntry(const uint8_t* wwn, const RM_Ini_RouteEntry* entry);
uint32_t CRM_Ini_DeleteRouteTableEntry(const uint8_t* wwn, const RM_Ini_RouteEntry* entry);

}  // namespace iscsi
