/* Properties of the NIC and iSCSI physical functions that are neither
 * profile nor boot settings: the function's own vNIC as the adapter
 * reports it, the live values of the NIC function and of its SR-IOV
 * virtual functions from the NIC driver, and the descriptive and host IP
 * values of the NICCIM and CIM groups. */
#ifndef NODA_PORTCFG_NODA_NIC_PROPS_H
#define NODA_PORTCFG_NODA_NIC_PROPS_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* --- vNIC of a physical function ------------------------------------------------ */

#define NODA_VNIC_CONFIG_SIZE 92
#define NODA_VNIC_STATUS_SIZE 24
/* vNICEnabled and vNICName of a vNIC group ("False" and empty when the
 * function has no vNIC configuration); 0, or 1 with status 186. */
int NODA_get_vnic_config(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* vnic, int32_t path);
/* OuterVLANID, MinBandwidth and MaxBandwidth; 0, or 1 with status 185. */
int NODA_get_vnic_status(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* vnic, int32_t path);

int handle_NIC_vNIC_config(NODA_Node* property, char* value, int mode);
int handle_iSCSI_vNIC_config(NODA_Node* property, char* value, int mode);
int handle_NIC_vNIC_bandwidth(NODA_Node* property, char* value, int mode);
int handle_iSCSI_vNIC_bandwidth(NODA_Node* property, char* value, int mode);

/* --- the NIC function and its virtual functions ------------------------------------ */

/* Rebuilds the NICLogicalHBA groups from the driver's allocation; 0. */
int group_NICPhysicalHBA(NODA_Node* group);
int handle_niclogicalhba_macaddress(NODA_Node* property, char* value, int mode);
int handle_niclogicalhba_vlanid(NODA_Node* property, char* value, int mode);
int handle_niclogicalhba_txrate(NODA_Node* property, char* value, int mode);
int handle_LinkStatus(NODA_Node* property, char* value, int mode);
int handle_NICPhysicalHBA_LogicalLinkStatus(NODA_Node* property, char* value, int mode);
int handle_NICPhysicalHBA_MTUSize(NODA_Node* property, char* value, int mode);

/* --- NICCIM and CIM ------------------------------------------------------------------- */

int handle_NICCIM_PortControllerName(NODA_Node* property, char* value, int mode);
int handle_NICCIM_ControllerType(NODA_Node* property, char* value, int mode);
int handle_NICCIM_ProtocolSupported(NODA_Node* property, char* value, int mode);
int handle_NICCIM_MaxSupportedController(NODA_Node* property, char* value, int mode);
int handle_CIM_ProtocolIfType(NODA_Node* property, char* value, int mode);
int handle_CIM_LinkTechnology(NODA_Node* property, char* value, int mode);
int handle_CIM_Capabilities(NODA_Node* property, char* value, int mode);
int handle_CIM_EnabledCapabilities(NODA_Node* property, char* value, int mode);
int handle_CIM_IPProtocolIfType(NODA_Node* property, char* value, int mode);
int handle_CIM_IPProtocolEndPointName(NODA_Node* property, char* value, int mode);
int handle_CIM_IPv4Address(NODA_Node* property, char* value, int mode);
int handle_CIM_IPv6Address(NODA_Node* property, char* value, int mode);
int handle_CIM_SubnetMask(NODA_Node* property, char* value, int mode);
int handle_CIM_GateWay(NODA_Node* property, char* value, int mode);
int handle_CIM_IPv6GateWay(NODA_Node* property, char* value, int mode);
int handle_CIM_AddressOrigin(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
