/* The converged-adapter operations of the management library: the iSCSI
 * initiator and NIC network operations, DCB, FCoE and the firmware event
 * log, the port, function and channel configuration, and the host-level
 * services beside them; the RM_ operations and the LRM_ local operations
 * behind them.
 *
 * The iSCSI, DCB, FCoE, channel and configuration records are the
 * converged-adapter layer's own and pass through as void*; only the
 * priority bitmaps (eight 32-bit words, or the 48-byte extended record:
 * those, the PG15 word and three zero words), the FCF list
 * capacity and the VN-tag record's file part are looked at here. */
#ifndef KVT_MGMTCORE_RM_CNA_H
#define KVT_MGMTCORE_RM_CNA_H

#include "mgmtcore/rm_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The component LRM_SetDebugTraces sets the level of: the interface
 * library (106); any other (the CIM provider is 107) is refused here, so a
 * stray call cannot change the interface library's debug level. */
#define RM_DEBUG_TRACES_GUARD 106
#define RM_DEBUG_LEVEL_MAX 6

/* Views of the DCB reads: 0, 1 or 2 (operational, configured, peer). */
#define RM_CNA_VIEW_MAX 2
/* The plain priority bitmaps (one per priority group) and the extended
 * record that begins with them. */
#define RM_PG_PRIORITY_BITMAPS_BYTES 32
#define RM_PG_PRIORITY_BITMAPS_EXT_BYTES 48
/* RM_GetFcfList: the first u32 of the list is its capacity, 1 to 128. */
#define RM_FCF_LIST_MAX_ENTRIES 128

/* The VN-tag configuration record: the source kind at byte 0 (1: from a
 * file), the file name text from byte 4, then the settings. */
#define RM_VNTAG_SOURCE_FILE 1
#define RM_VNTAG_FILE_NAME_OFFSET 4
#define RM_VNTAG_FILE_NAME_BYTES 512
#define RM_VNTAG_FILE_MIN_BYTES 120
#define RM_VNTAG_FILE_MAX_BYTES 16320

/* Erase scopes of RM_EraseAdapterConfig. */
#define RM_ERASE_ADAPTER 101
#define RM_ERASE_PORT 102
#define RM_ERASE_FUNCTION 103

/* ---- iSCSI initiator (fronts) ------------------------------------------ */

RM_STATUS RM_iSCSI_GetSendTargetPortalProperties(RM_HostAddr host, HBA_WWN wwn, void* portal, void* properties);
RM_STATUS RM_iSCSI_SetSendTargetPortalProperties(RM_HostAddr host, HBA_WWN wwn, void* portal, void* properties);
RM_STATUS RM_iSCSI_GetSendTargetPortals(RM_HostAddr host, HBA_WWN wwn, void* list);
RM_STATUS RM_iSCSI_AddSendTargetPortal(RM_HostAddr host, HBA_WWN wwn, void* portal, uint8_t value, void* login,
                                       void* auth);
RM_STATUS RM_iSCSI_RemoveSendTargetPortal(RM_HostAddr host, HBA_WWN wwn, void* portal);
RM_STATUS RM_iSCSI_GetTargetProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, void* properties);
RM_STATUS RM_iSCSI_SetTargetProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, void* properties);
RM_STATUS RM_iSCSI_GetTargetLoginAuthProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, void* login,
                                                void* auth);
/* Either record may be null (that setting is kept), not both. */
RM_STATUS RM_iSCSI_SetTargetLoginAuthProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, void* login,
                                                void* auth);
RM_STATUS RM_iSCSI_GetTargets(RM_HostAddr host, HBA_WWN wwn, uint8_t refresh, void* list);
/* 'login' non-zero: log in to the target after adding it. */
RM_STATUS RM_iSCSI_AddTarget(RM_HostAddr host, HBA_WWN wwn, uint8_t login, const char* name, void* portal,
                             void* options, void* auth);
RM_STATUS RM_iSCSI_AddBootTarget(RM_HostAddr host, HBA_WWN wwn, uint8_t login, const char* name, void* portal,
                                 void* options, void* auth);
RM_STATUS RM_iSCSI_RemoveTarget(RM_HostAddr host, HBA_WWN wwn, const char* name);
RM_STATUS RM_iSCSI_TargetLogin(RM_HostAddr host, HBA_WWN wwn, const char* name, uint8_t value, void* portal,
                               void* options, void* auth);
RM_STATUS RM_iSCSI_TargetLogout(RM_HostAddr host, HBA_WWN wwn, const char* name, void* session);
RM_STATUS RM_iSCSI_GetTargetPortals(RM_HostAddr host, HBA_WWN wwn, const char* name, void* list);
RM_STATUS RM_iSCSI_SetTargetPortalProperties(RM_HostAddr host, HBA_WWN wwn, void* selection, void* properties);
RM_STATUS RM_iSCSI_GetSessions(RM_HostAddr host, HBA_WWN wwn, const char* name, void* list);
RM_STATUS RM_iSCSI_GetSessionInfo(RM_HostAddr host, HBA_WWN wwn, const char* name, void* session, void* properties);
RM_STATUS RM_iSCSI_GetLuns(RM_HostAddr host, HBA_WWN wwn, const char* name, void* list);
RM_STATUS RM_iSCSI_GetLunProperties(RM_HostAddr host, HBA_WWN wwn, const char* name, uint32_t lun,
                                    void* properties);
RM_STATUS RM_iSCSI_GetInitiatorProperties(RM_HostAddr host, HBA_WWN wwn, void* properties, void* auth);
RM_STATUS RM_iSCSI_SetInitiatorProperties(RM_HostAddr host, HBA_WWN wwn, void* properties);
RM_STATUS RM_iSCSI_GetPortStatistics(RM_HostAddr host, HBA_WWN wwn, void* statistics);
RM_STATUS RM_Ping(RM_HostAddr host, HBA_WWN wwn, void* destination, void* result);
RM_STATUS RM_Ini_GetNetworkProperties(RM_HostAddr host, HBA_WWN wwn, void* properties);
RM_STATUS RM_Ini_SetNetworkProperties(RM_HostAddr host, HBA_WWN wwn, void* properties);
RM_STATUS RM_iSCSI_GetiSNSServers(RM_HostAddr host, HBA_WWN wwn, void* list);
RM_STATUS RM_iSCSI_AddiSNSServer(RM_HostAddr host, HBA_WWN wwn, void* server);
RM_STATUS RM_iSCSI_RemoveiSNSServer(RM_HostAddr host, HBA_WWN wwn, void* server);
RM_STATUS RM_iSCSI_SetiSNSState(RM_HostAddr host, HBA_WWN wwn, uint8_t state);
RM_STATUS RM_iSCSI_GetiSNSState(RM_HostAddr host, HBA_WWN wwn, uint8_t* state);
RM_STATUS RM_iSCSI_DiscoveriSNSServersViaDHCP(RM_HostAddr host, HBA_WWN wwn);
RM_STATUS RM_Ini_GetARPTable(RM_HostAddr host, HBA_WWN wwn, void* table);
RM_STATUS RM_Ini_AddARPTableEntry(RM_HostAddr host, HBA_WWN wwn, void* entry);
RM_STATUS RM_Ini_DeleteARPTableEntry(RM_HostAddr host, HBA_WWN wwn, void* entry);
RM_STATUS RM_Ini_GetRouteTable(RM_HostAddr host, HBA_WWN wwn, void* table);
RM_STATUS RM_Ini_AddRouteTableEntry(RM_HostAddr host, HBA_WWN wwn, void* entry);
RM_STATUS RM_Ini_DeleteRouteTableEntry(RM_HostAddr host, HBA_WWN wwn, void* entry);
RM_STATUS RM_iSCSI_SetBootSession(RM_HostAddr host, HBA_WWN wwn, const char* name, void* session, uint32_t boot);

/* ---- DCB, FCoE and the firmware event log (fronts) --------------------- */

RM_STATUS RM_CEE_GetAddlParams(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_GetEtsPgInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_SetEtsPgInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_GetFcoeFipParams(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_SetFcoeFipParams(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_GetFcfList(RM_HostAddr host, HBA_WWN wwn, void* list);
RM_STATUS RM_CNA_GetLldp(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_CNA_SetLldp(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_CNA_GetDcbxPortVars(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_CNA_SetDcbxPortVars(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_CNA_GetPFC(RM_HostAddr host, HBA_WWN wwn, void* record, uint8_t view);
RM_STATUS RM_CNA_SetPFC(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_CNA_GetPGPriorityBitmaps(RM_HostAddr host, HBA_WWN wwn, void* bitmaps, uint8_t view);
RM_STATUS RM_CNA_SetPGPriorityBitmaps(RM_HostAddr host, HBA_WWN wwn, uint8_t* bitmaps);
RM_STATUS RM_CNA_SetPGPriorityBitmapsExt(RM_HostAddr host, HBA_WWN wwn, void* bitmaps);
RM_STATUS RM_CNA_GetPGBandwidth(RM_HostAddr host, HBA_WWN wwn, void* bandwidths, uint8_t view);
RM_STATUS RM_CNA_SetPGBandwidth(RM_HostAddr host, HBA_WWN wwn, void* bandwidths);
RM_STATUS RM_CNA_GetPGSetting(RM_HostAddr host, HBA_WWN wwn, void* setting, uint8_t view);
RM_STATUS RM_CNA_SetPGSetting(RM_HostAddr host, HBA_WWN wwn, void* setting);
RM_STATUS RM_CNA_GetTLV(RM_HostAddr host, HBA_WWN wwn, void* tlv, uint8_t view);
RM_STATUS RM_CNA_SetTLV(RM_HostAddr host, HBA_WWN wwn, void* tlv);
RM_STATUS RM_CNA_GetCEE_Params(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_CNA_SetCEE_Params(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_CNA_GetQCN_Params(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_CNA_SetQCN_Params(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_CNA_FCOE_GetFIPParams(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_CNA_FCOE_SetFIPParams(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_CNA_FCOE_GetFCFConnectList(RM_HostAddr host, HBA_WWN wwn, void* list);
RM_STATUS RM_CNA_FCOE_SetFCFConnectList(RM_HostAddr host, HBA_WWN wwn, void* list);
RM_STATUS RM_CNA_FCOE_GetFcfList(RM_HostAddr host, HBA_WWN wwn, void* list);
RM_STATUS RM_CNA_GetEventLog(RM_HostAddr host, HBA_WWN wwn, void* log);
RM_STATUS RM_CNA_ClearEventLog(RM_HostAddr host, HBA_WWN wwn);

/* ---- Port, function and channel configuration (fronts) ----------------- */

/* Waits for the port to answer again after a change that timed out. */
RM_STATUS RM_SetPortEnabled(RM_HostAddr host, HBA_WWN wwn, uint8_t enable, uint32_t* detail);
RM_STATUS RM_GetQoS(RM_HostAddr host, HBA_WWN wwn, void* qos);
RM_STATUS RM_SetQoS(RM_HostAddr host, HBA_WWN wwn, void* qos);
RM_STATUS RM_ListProfiles(RM_HostAddr host, HBA_WWN wwn, void* list);
RM_STATUS RM_SetPortProtocols(RM_HostAddr host, HBA_WWN wwn, void* protocols, uint32_t key);
/* The record's count: capacity in, the adapter's number of personalities
 * out (7 when the capacity is smaller). */
RM_STATUS RM_GetAdapterPersonalityInfo(RM_HostAddr host, HBA_WWN wwn, void* info);
RM_STATUS RM_ChangeAdapterPersonality(RM_HostAddr host, HBA_WWN wwn, const char* personality);
RM_STATUS RM_SetVNTagConfigInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
/* The firmware event-log configuration of a converged controller. */
RM_STATUS RM_Get_VK_EventLogConfigDataAll(RM_HostAddr host, HBA_WWN wwn, void* configuration);
RM_STATUS RM_Set_VK_EventLogConfigDataModule(RM_HostAddr host, HBA_WWN wwn, void* module);
RM_STATUS RM_Set_VK_EventLogTraceLevel(RM_HostAddr host, HBA_WWN wwn, uint32_t level, uint32_t module,
                                       uint32_t destination1, uint32_t destination2, uint32_t destination3);
RM_STATUS RM_Set_VK_DefaultLoggingConfig(RM_HostAddr host, HBA_WWN wwn);
RM_STATUS RM_SetAdvertisedLineRate(RM_HostAddr host, HBA_WWN wwn, uint64_t rate);
RM_STATUS RM_SetPhyPortSpeedSettings(RM_HostAddr host, HBA_WWN wwn, const char* speed, uint32_t count,
                                     uint32_t value);
RM_STATUS RM_GetVirtualFunctionList(RM_HostAddr host, HBA_WWN wwn, void* list);
/* The properties of one virtual function (48 bytes): the caller sets the
 * version to 1. */
typedef struct RM_VirtualFunctionProperties {
  uint8_t Version;
  uint8_t Reserved1[3];
  uint32_t Flags;
  uint32_t VlanId;
  int32_t LinkState; /* 1 up, 0 down, -1 other */
  char TxRate[32];   /* "%d Mbit/sec" or "%d Gbit/sec" */
} RM_VirtualFunctionProperties;
RM_STATUS RM_GetVirtualFunctionProperties(RM_HostAddr host, HBA_WWN wwn, uint64_t function, void* record);
RM_STATUS RM_SetAriFuncs(RM_HostAddr host, HBA_WWN wwn, uint32_t setting);
RM_STATUS RM_EraseAdapterConfig(RM_HostAddr host, HBA_WWN wwn, uint32_t scope, uint32_t value);
RM_STATUS RM_GetChannelMgmtCNAInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_SetChannelMgmtCNAInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_GetChannelMgmtPortInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_SetChannelMgmtPortInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_GetAdapterPortConfig(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_SetAdapterPortConfig(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_SetAdapterPortConfigDefaults(RM_HostAddr host, HBA_WWN wwn);
RM_STATUS RM_GetPortLinkReConfigInfo(RM_HostAddr host, HBA_WWN wwn, void* record);
RM_STATUS RM_SetPortLinkReConfigInfo(RM_HostAddr host, HBA_WWN wwn, uint32_t configuration, uint8_t value);
RM_STATUS RM_RunFwCli(RM_HostAddr host, HBA_WWN wwn, const char* command, char* response);

/* ---- Host-level and maintenance services ------------------------------- */

RM_STATUS RM_StartDiscoveryDaemon(RM_HostAddr host, HBA_WWN wwn);
RM_STATUS RM_SetDebugTraces(RM_HostAddr host, int32_t guard, uint32_t level);
RM_STATUS RM_SecretCommand(RM_HostAddr host, HBA_WWN wwn, int32_t type, int32_t v1, int32_t v2, int32_t v3);
RM_STATUS RM_KorsitTest(RM_HostAddr host, HBA_WWN wwn, uint32_t subCommand, const char* p1, const char* p2,
                        const char* p3, const char* p4, const char* p5, const char* p6);
/* The WWN of an SES device behind a local port: 0 when found, else 1. */
RM_STATUS RM_GetAdapterFiSpySwitch(HBA_WWN wwn, HBA_WWN* device);

/* ---- Local iSCSI initiator and NIC network operations ------------------ */

RM_STATUS LRM_iSCSI_GetSendTargetPortals(HBA_WWN wwn, void* list);
RM_STATUS LRM_iSCSI_GetSendTargetPortalProperties(HBA_WWN wwn, void* portal, void* properties);
RM_STATUS LRM_iSCSI_SetSendTargetPortalProperties(HBA_WWN wwn, void* portal, void* properties);
RM_STATUS LRM_iSCSI_AddSendTargetPortal(HBA_WWN wwn, void* portal, int32_t value, void* auth, void* login);
RM_STATUS LRM_iSCSI_RemoveSendTargetPortal(HBA_WWN wwn, void* portal);
RM_STATUS LRM_iSCSI_GetTargets(HBA_WWN wwn, int32_t refresh, void* list);
RM_STATUS LRM_iSCSI_GetTargetProperties(HBA_WWN wwn, const char* name, void* properties);
RM_STATUS LRM_iSCSI_SetTargetProperties(HBA_WWN wwn, const char* name, void* properties);
RM_STATUS LRM_iSCSI_GetTargetLoginAuthProperties(HBA_WWN wwn, const char* name, void* login, void* auth);
RM_STATUS LRM_iSCSI_SetTargetLoginAuthProperties(HBA_WWN wwn, const char* name, void* login, void* auth);
RM_STATUS LRM_iSCSI_AddTarget(HBA_WWN wwn, int32_t login, const char* name, void* portal, void* auth,
                              void* options);
RM_STATUS LRM_iSCSI_AddBootTarget(HBA_WWN wwn, int32_t login, const char* name, void* portal, void* auth,
                                  void* options);
RM_STATUS LRM_iSCSI_RemoveTarget(HBA_WWN wwn, const char* name);
RM_STATUS LRM_iSCSI_TargetLogin(HBA_WWN wwn, const char* name, int32_t value, void* portal, void* auth,
                                void* options);
RM_STATUS LRM_iSCSI_TargetLogout(HBA_WWN wwn, const char* name, void* session);
RM_STATUS LRM_iSCSI_GetTargetPortals(HBA_WWN wwn, const char* name, void* list);
/* Not supported by the converged layer: 2. */
RM_STATUS LRM_iSCSI_SetTargetPortalProperties(HBA_WWN wwn, const void* selection, const void* properties);
RM_STATUS LRM_iSCSI_GetSessions(HBA_WWN wwn, const char* name, void* list);
RM_STATUS LRM_iSCSI_GetSessionInfo(HBA_WWN wwn, const char* name, void* session, void* record);
RM_STATUS LRM_iSCSI_SetBootSession(HBA_WWN wwn, const char* name, void* session, int32_t boot);
RM_STATUS LRM_iSCSI_GetLuns(HBA_WWN wwn, const char* name, void* list);
RM_STATUS LRM_iSCSI_GetLunProperties(HBA_WWN wwn, const char* name, int32_t lun, void* record);
RM_STATUS LRM_iSCSI_GetInitiatorProperties(HBA_WWN wwn, void* properties, void* options);
RM_STATUS LRM_iSCSI_SetInitiatorProperties(HBA_WWN wwn, void* properties);
RM_STATUS LRM_iSCSI_GetPortStatistics(HBA_WWN wwn, void* statistics);
RM_STATUS LRM_iSCSI_GetiSNSServers(HBA_WWN wwn, void* list);
RM_STATUS LRM_iSCSI_AddiSNSServer(HBA_WWN wwn, void* server);
RM_STATUS LRM_iSCSI_RemoveiSNSServer(HBA_WWN wwn, void* server);
RM_STATUS LRM_iSCSI_SetiSNSState(HBA_WWN wwn, int32_t state);
RM_STATUS LRM_iSCSI_GetiSNSState(HBA_WWN wwn, uint8_t* state);
RM_STATUS LRM_iSCSI_DiscoveriSNSServersViaDHCP(HBA_WWN wwn);
RM_STATUS LRM_Ping(HBA_WWN wwn, void* address, void* result);
RM_STATUS LRM_GetQoS(HBA_WWN wwn, void* qos);
RM_STATUS LRM_SetQoS(HBA_WWN wwn, void* qos);
RM_STATUS LRM_Ini_GetNetworkProperties(HBA_WWN wwn, void* properties);
RM_STATUS LRM_Ini_SetNetworkProperties(HBA_WWN wwn, void* properties);
RM_STATUS LRM_Ini_GetARPTable(HBA_WWN wwn, void* table);
RM_STATUS LRM_Ini_AddARPTableEntry(HBA_WWN wwn, void* entry);
RM_STATUS LRM_Ini_DeleteARPTableEntry(HBA_WWN wwn, void* entry);
RM_STATUS LRM_Ini_GetRouteTable(HBA_WWN wwn, void* table);
RM_STATUS LRM_Ini_AddRouteTableEntry(HBA_WWN wwn, void* entry);
RM_STATUS LRM_Ini_DeleteRouteTableEntry(HBA_WWN wwn, void* entry);
/* Only the low 8 bits of 'enable' are passed on. */
RM_STATUS LRM_SetPortEnabled(HBA_WWN wwn, uint32_t enable, void* detail);

/* ---- Local converged-adapter operations -------------------------------- */

RM_STATUS LRM_CNA_GetDcbxPortVars(HBA_WWN wwn, void* record);
RM_STATUS LRM_CNA_SetDcbxPortVars(HBA_WWN wwn, void* record);
RM_STATUS LRM_CNA_GetLldp(HBA_WWN wwn, void* record);
RM_STATUS LRM_CNA_SetLldp(HBA_WWN wwn, void* record);
RM_STATUS LRM_CNA_GetPFC(HBA_WWN wwn, void* record, int32_t view);
RM_STATUS LRM_CNA_SetPFC(HBA_WWN wwn, void* record);
RM_STATUS LRM_CNA_GetPGPriorityBitmaps(HBA_WWN wwn, void* bitmaps, int32_t view);
RM_STATUS LRM_CNA_SetPGPriorityBitmaps(HBA_WWN wwn, void* bitmaps);
RM_STATUS LRM_CNA_SetPGPriorityBitmapsExt(HBA_WWN wwn, void* bitmaps);
RM_STATUS LRM_CNA_GetPGBandwidth(HBA_WWN wwn, void* bandwidths, int32_t view);
RM_STATUS LRM_CNA_SetPGBandwidth(HBA_WWN wwn, void* bandwidths);
RM_STATUS LRM_CNA_GetPGSetting(HBA_WWN wwn, void* setting, int32_t view);
RM_STATUS LRM_CNA_SetPGSetting(HBA_WWN wwn, void* setting);
RM_STATUS LRM_CNA_GetTLV(HBA_WWN wwn, void* tlv, int32_t view);
RM_STATUS LRM_CNA_SetTLV(HBA_WWN wwn, void* tlv);
RM_STATUS LRM_CNA_GetCEE_Params(HBA_WWN wwn, void* record);
RM_STATUS LRM_CNA_SetCEE_Params(HBA_WWN wwn, void* record);
RM_STATUS LRM_CNA_GetQCN_Params(HBA_WWN wwn, void* record);
RM_STATUS LRM_CNA_SetQCN_Params(HBA_WWN wwn, void* record);
RM_STATUS LRM_CNA_FCOE_GetFIPParams(HBA_WWN wwn, void* record);
RM_STATUS LRM_CNA_FCOE_SetFIPParams(HBA_WWN wwn, void* record);
RM_STATUS LRM_CNA_FCOE_GetFCFConnectList(HBA_WWN wwn, void* list);
RM_STATUS LRM_CNA_FCOE_SetFCFConnectList(HBA_WWN wwn, void* list);
RM_STATUS LRM_CNA_FCOE_GetFcfList(HBA_WWN wwn, void* list);
RM_STATUS LRM_CNA_GetEventLog(HBA_WWN wwn, void* log);
RM_STATUS LRM_CNA_ClearEventLog(HBA_WWN wwn);
RM_STATUS LRM_SetVNTagConfigInfo(HBA_WWN wwn, void* record);
RM_STATUS LRM_SetPhyPortSpeedSettings(HBA_WWN wwn, const char* speed, int32_t mode, int32_t cableLength);
RM_STATUS LRM_SetAdvertisedLineRate(HBA_WWN wwn, uint64_t rate);
RM_STATUS LRM_GetVirtualFunctionList(HBA_WWN wwn, void* list);
RM_STATUS LRM_GetVirtualFunctionProperties(HBA_WWN wwn, uint64_t function, void* record);
RM_STATUS LRM_EraseAdapterConfig(HBA_WWN wwn, int32_t scope, int32_t ignored);
RM_STATUS LRM_SetDebugTraces(char guard, uint32_t level);
RM_STATUS LRM_GetChannelMgmtCNAInfo(HBA_WWN wwn, void* record);
RM_STATUS LRM_SetChannelMgmtCNAInfo(HBA_WWN wwn, void* record);
RM_STATUS LRM_GetChannelMgmtPortInfo(HBA_WWN wwn, void* record);
RM_STATUS LRM_SetChannelMgmtPortInfo(HBA_WWN wwn, void* record);
RM_STATUS LRM_GetAdapterPersonalityInfo(HBA_WWN wwn, void* info);
RM_STATUS LRM_ChangeAdapterPersonality(HBA_WWN wwn, const char* personality);
RM_STATUS LRM_ListProfiles(HBA_WWN wwn, void* list);
RM_STATUS LRM_SetPortProtocols(HBA_WWN wwn, void* protocols, int32_t key);
RM_STATUS LRM_GetAdapterPortConfig(HBA_WWN wwn, void* record);
RM_STATUS LRM_SetAdapterPortConfig(HBA_WWN wwn, void* record);
RM_STATUS LRM_SetAdapterPortConfigDefaults(HBA_WWN wwn);
RM_STATUS LRM_GetPortLinkReConfigInfo(HBA_WWN wwn, void* record);
RM_STATUS LRM_SetPortLinkReConfigInfo(HBA_WWN wwn, int32_t configuration, int32_t value);
RM_STATUS LRM_SetAriFuncs(HBA_WWN wwn, int32_t count);
RM_STATUS LRM_RunFwCli(HBA_WWN wwn, const char* command, char* result);

#ifdef __cplusplus
} /* extern "C" */
static_assert(sizeof(RM_VirtualFunctionProperties) == 48, "RM_VirtualFunctionProperties is 48 bytes");
static_assert(__builtin_offsetof(RM_VirtualFunctionProperties, TxRate) == 16, "transmit rate at 16");
#endif

#endif /* KVT_MGMTCORE_RM_CNA_H */
