// Setters and actions of the MAL_ layer: TCP/IP configuration, DCB
// settings, iSCSI options, the iSCSI tables, discovery and sessions, and
// port, function and controller settings.
//
// In the records they take, -1 in a 32-bit field, an address that is all
// 0x00 or all 0xFF and an empty text leave that setting as it is. Steps
// apply one after another without rollback: a failing step leaves the
// earlier ones applied. Results: 0, 21 for a refused value, 4 for a
// missing address or port, else the first failing call's status (114 or
// 64) or the translation an operation names.
#pragma once
#include <cstdint>

#include "cna/mal/MalRecords.h"

namespace mal {

// ---- TCP/IP ------------------------------------------------------------

// 215 when the record asks for nothing; 121 when DHCP got no address; 21
// for a refused DHCP value or gateway.
uint32_t MAL_SetTcpIpConfig(uint32_t iscsiFunction, const MalTcpIpConfig* config);
// Renews DHCP on the "TCPIPConfiguration" group when it is enabled: 0, 121
// without an address, or the status of the action that failed.
uint32_t MAL_RestartDhcp(uint32_t tcpipGroup);

// ---- DCB of a port -----------------------------------------------------

uint32_t MAL_GetLLDPProperties(uint32_t port, MalLldpProperties* p);
uint32_t MAL_SetLLDPProperties(uint32_t port, const MalLldpProperties* p);
uint32_t MAL_GetDcbxPortVars(uint32_t port, MalDcbxPortVars* p);
uint32_t MAL_SetDcbxPortVars(uint32_t port, const MalDcbxPortVars* p);
uint32_t MAL_GetPFCNodes(uint32_t port, uint32_t* admin, uint32_t* oper);
uint32_t MAL_GetPFCProperties(uint32_t port, MalDcbPfcProperties* p);
uint32_t MAL_SetPFCProperties(uint32_t port, const MalDcbPfcProperties* p);
uint32_t MAL_GetPGNodes(uint32_t port, uint32_t* admin, uint32_t* oper);
uint32_t MAL_GetPGProperties(uint32_t port, MalPgProperties* p);
uint32_t MAL_SetPGProperties(uint32_t port, const MalPgProperties* p);
uint32_t MAL_SetPGSettings(uint32_t port, const MalPgProperties* p);
uint32_t MAL_SetPGBandwidth(uint32_t port, const MalPgProperties* p);
uint32_t MAL_GetQCNNodes(uint32_t port, uint32_t* admin, uint32_t* oper, uint32_t* peer);
uint32_t MAL_GetQCNProperties(uint32_t port, MalQcnProperties* p);
uint32_t MAL_SetQCNProperties(uint32_t port, const MalQcnProperties* p);
uint32_t MAL_GetAppTLVProperties(uint32_t port, MalAppTlvProperties* p);
uint32_t MAL_SetAppTLVProperties(uint32_t port, const MalAppTlvProperties* p);
uint32_t MAL_AddApplicationTLV(uint32_t port, const MalAppTlvRequest* tlv);
// Deletes instances 14 down to 0; the first failure of an instance that
// exists is returned (absent ones are ignored).
uint32_t MAL_DeleteAllApplicationTLVs(uint32_t port);

// ---- iSCSI options -----------------------------------------------------

uint32_t MAL_SetiSCSIAuthOptions(uint32_t logicalHba, const MalAuthOptions* auth);
uint32_t MAL_SetSendTargetPortalAuthOptions(uint32_t sendTargetPortal, const MalAuthOptions* auth);
uint32_t MAL_SetTargetAuthOptions(uint32_t target, const MalAuthOptions* auth);
uint32_t MAL_SetiSCSILoginOptions(uint32_t logicalHba, const MalLoginOptions* options);
uint32_t MAL_SetSendTargetPortalLoginOptions(uint32_t sendTargetPortal, const MalLoginOptions* options);
uint32_t MAL_SetTargetLoginOptions(uint32_t target, const MalLoginOptions* options);
uint32_t MAL_SetiSCSILogicalProperties(uint32_t logicalHba, const MalInitiatorNames* names);
uint32_t MAL_SetTargetProperties(uint32_t target, const int32_t* eto);
uint32_t MAL_SetiSCSIPhysicalProperties(uint32_t iscsiFunction, const int32_t* biosEnable);
uint32_t MAL_SetiSNSState(uint32_t iscsiFunction, int32_t enabled);
// On an "Authentication" group: checks the method and secret lengths (12
// to 16 characters), merges with the current values, runs "ConfigureCHAP".
uint32_t MAL_ConfigureChap(uint32_t authenticationGroup, const MalAuthOptions* auth);
uint32_t MAL_DeleteChap(uint32_t authenticationGroup);

// ---- iSCSI tables, discovery, sessions -----------------------------------

uint32_t MAL_AddArpTableEntry(uint32_t iscsiFunction, const MalArpEntry* entry);
uint32_t MAL_DeleteArpTableEntry(uint32_t iscsiFunction, uint32_t entryTag);
uint32_t MAL_AddRouteTableEntry(uint32_t iscsiFunction, const MalRouteEntry* entry);
uint32_t MAL_DeleteRouteTableEntry(uint32_t iscsiFunction, uint32_t entryTag);
uint32_t MAL_AddiSNSServer(uint32_t iscsiFunction, const MaliSNSServer* server);
uint32_t MAL_DeleteiSNSServer(uint32_t iscsiFunction, uint32_t serverTag);
uint32_t MAL_DiscoveriSNSServers(uint32_t iscsiFunction);
// 0 when the address answered.
uint32_t MAL_Ping(uint32_t iscsiFunction, const uint8_t address[4]);
uint32_t MAL_PingIPv6(uint32_t iscsiFunction, const uint8_t address[16]);
// 120 for a portal that exists.
uint32_t MAL_AddSendTargetPortal(uint32_t logicalHba, const MalPortalAddress* portal);
uint32_t MAL_DelSendTargetPortal(uint32_t logicalHba, uint32_t portalTag);
uint32_t MAL_RefreshAvailableTargets(uint32_t logicalHba);
uint32_t MAL_DiscoverTargets(uint32_t sendTargetPortal);
// 120 for a target that exists; NODA's own code for other failures; the
// new target's tag in the record (0 when the action recorded none).
uint32_t MAL_AddTarget(uint32_t logicalHba, MalTargetToAdd* target);
uint32_t MAL_DelTarget(uint32_t logicalHba, uint32_t targetTag);
// 98, refined to 206 (authentication) or 201 (session exists).
uint32_t MAL_TargetLogin(uint32_t target, const MalLoginRequest* request);
// 126 for an active boot session.
uint32_t MAL_TargetLogout(uint32_t target, uint32_t sessionTag);
uint32_t MAL_RescanLUNs(uint32_t target);

// ---- port, function and controller settings ------------------------------

// 147 when another port of the adapter beacons.
uint32_t MAL_SetPortPhysicalProperties(uint32_t port, const MalPortSettings* settings);
uint32_t MAL_SetNicPhysicalProperties(uint32_t nicFunction, const MalNicSettings* settings);
// Type 1 MAC, 2 PHY, 3 one-port loopback.
uint32_t MAL_EnterLoopBackMode(uint32_t controller, uint32_t sourcePort, uint32_t destinationPort, int32_t type);
uint32_t MAL_ExitLoopBackMode(uint32_t controller, uint32_t sourcePort, uint32_t destinationPort);
// 311 / 312 when NODA could not read the personalities.
uint32_t MAL_GetAdapterPersonalityInfo(uint32_t controller, MalPersonalityInfo* info);
// 320 for a personality the adapter refuses.
uint32_t MAL_ChangeAdapterPersonality(uint32_t controller, const char* personality);
// At most kMalMaxLinkConfigs configurations, by instance number.
uint32_t MAL_GetLinkConfigInfo(uint32_t controller, PortLinkReConfigInfo* info);
uint32_t MAL_SetLinkConfig(uint32_t controller, uint32_t configId, bool factoryDefaults);

}  // namespace mal
