/* Properties of a converged adapter's functions that come from the host
 * and the function's driver rather than from the firmware alone: the NIC
 * function's interface name, frame size, current MAC address and PHY
 * link-down reason; the PCI identity and PCI Express link of a function;
 * the driver name and version of a function's Driver group. Each fills
 * one property (or one output text) and returns 0, or 1 with the property
 * left unchanged. */
#ifndef NODA_DEVICE_NODA_FUNCTION_PROPS_H
#define NODA_DEVICE_NODA_FUNCTION_PROPS_H

#include <stdint.h>

#include "device/noda_devstate.h"
#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Function kinds as the enumeration numbers them. */
enum { NODA_KIND_ISCSI_FUNCTION = 1, NODA_KIND_NIC_FUNCTION = 2 };

/* NIC function group 'node'; 'nic_index' the 1-based NIC device index. */
int NODA_update_nic_ifname(NODA_Node* node, int32_t nic_index);
int NODA_update_nic_mtu(NODA_Node* node, int32_t nic_index);
/* "MACAddress" = the current address of the node's NIC handle. */
int NODA_update_nic_mac_address(NODA_Node* node);
/* The setter of properties this platform cannot change: last status 70, 1. */
int NODA_set_not_supported_in_os(NODA_Node* node, const char* value);
/* "PHYLinkDownReason" = the driver's link-down reason in decimal, -1 when
 * the query fails; always 0. */
int NODA_get_over_temperature(NODA_Node* node, int32_t nic_index);

/* PCI location and serial of function 'index' (texts of 256 bytes): from
 * the controller attributes when they were read (status 0), else, for a
 * NIC function, from discovery's PCI location table with serial "0". */
int NODA_get_pci_bdf(int32_t index, int32_t unused, char* bus, char* device, char* function, char* serial,
                     int32_t kind, const uint8_t* record, int32_t status);
/* Discovery's device id of NIC function 'index' as "0x%04x"; 0. */
int NODA_get_pci_ids(int32_t index, char* device_id);
/* "PCIExpressBusWidth" or the link speed (any other name) of a function
 * group into 'out': NIC functions ask their driver, iSCSI functions the
 * firmware (last status 199 when it fails). Other groups: 0, nothing
 * written. */
int NODA_get_pcie_link_property(int32_t index, uint8_t domain, uint8_t port, int32_t unused, NODA_Node* group,
                                const char* property, char* out);

/* "DriverName" of the node's Driver group by function kind. */
int NODA_update_driver_name(NODA_Node* node, int32_t unused, int32_t kind);
/* "DriverVersion" of the node's Driver group from the attributes record. */
int NODA_get_driver_version(NODA_Node* node, int32_t unused1, int32_t unused2, const uint8_t* record,
                            int32_t status);

#define NODA_OID_LINK_DOWN_REASON 0xFF0202B0u
#define NODA_OID_PCIE_LINK_SPEED 0xFF020283u
#define NODA_OID_PCIE_LINK_WIDTH 0xFF020284u

#ifdef __cplusplus
}
#endif

#endif
