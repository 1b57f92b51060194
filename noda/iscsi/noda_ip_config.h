/* What the IPv4 and IPv6 settings of an iSCSI port share: the firmware's
 * interface records (interface ids, interface information, address
 * records, default gateways), the interface context the TCPIPConfiguration
 * group keeps, the boot-session guard and the deletion of an IPv4 address
 * record. */
#ifndef NODA_ISCSI_NODA_IP_CONFIG_H
#define NODA_ISCSI_NODA_IP_CONFIG_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Address kinds of the firmware's records; the DHCP commands name what
 * they switch with 5 (IPv4 DHCP) and 144 (IPv6 automatic assignment). */
enum {
  NODA_ADDRESS_IPV4 = 1,
  NODA_ADDRESS_IPV6 = 16, /* gateways and the IPv6 state query */
  NODA_ADDRESS_IPV6_ROUTABLE = 48,
  NODA_ADDRESS_IPV6_LINK_LOCAL = 80,
  NODA_DHCP_IPV4 = 5,
  NODA_DHCP_IPV6_AUTO = 144
};

/* Payloads of the network subsystem. */
#define NODA_IF_IDS_SIZE 132
#define NODA_IF_INFO_SIZE 1296
#define NODA_IF_INFO_VLAN 4   /* u32 tag word, 0xFFFF none */
#define NODA_IF_INFO_COUNT 8  /* u32 address records */
#define NODA_IF_INFO_STATE 12 /* u32 DHCP state; version 1: IPv6 state bits */
#define NODA_IF_INFO_RECORDS 16
#define NODA_IF_RECORD_SIZE 40
#define NODA_IF_RECORD_KIND 2
#define NODA_IF_RECORD_ADDRESS 4
#define NODA_IF_RECORD_MASK 20
/* The records the 1,296-byte answer holds. */
#define NODA_IF_MAX_RECORDS ((NODA_IF_INFO_SIZE - NODA_IF_INFO_RECORDS) / NODA_IF_RECORD_SIZE)
#define NODA_IPV6_AUTO_ASSIGN 0x400
#define NODA_IPV6_DHCP 0x200
#define NODA_IPV6_STATIC 0x100
#define NODA_VLAN_OFF 0xFFFF

#define NODA_IP_ENTRY_SIZE 56
#define NODA_IP_ENTRY_STATUS 52 /* answer: u32 status of the address */
#define NODA_IP_STATUS_DUPLICATE 47
#define NODA_IP_ADD 1
#define NODA_IP_DELETE 2

#define NODA_GATEWAY_QUERY_SIZE 24
#define NODA_GATEWAY_SET_SIZE 28
#define NODA_GATEWAY_RECORD_LENGTH 24

/* The context of a TCPIPConfiguration group: the device index (first word,
 * as every context) and the first interface id the firmware reported. */
typedef struct NODA_InterfaceContext {
  uint32_t device_index;
  uint32_t interface_id;
  uint32_t reserved[2];
} NODA_InterfaceContext;
/* The group's context, or null (then an action answers 1 silently). */
NODA_InterfaceContext* NODA_interface_context(NODA_Node* tcpip);

/* The first interface id of the port. 1 with last status 98 when the
 * query fails or the firmware reports no interface. */
int NODA_first_interface_id(int32_t device_index, uint8_t domain, uint8_t port, uint32_t* id);
/* The interface information of kind 'kind' (header version 0 or 1) into
 * 'info' (NODA_IF_INFO_SIZE bytes); the NODA status of the command. */
int32_t NODA_read_interface_info(int32_t device_index, uint8_t domain, uint8_t port, uint32_t id, uint32_t kind,
                                 int version, uint8_t* info);
/* The address records the answer claims, bounded by what it holds. */
uint32_t NODA_interface_record_count(const uint8_t* info);
const uint8_t* NODA_interface_record(const uint8_t* info, uint32_t i);

/* One address record added or deleted; the firmware's status of the
 * address into 'address_status' (may be null). The NODA status. */
int32_t NODA_modify_ip_entry(int32_t device_index, uint8_t domain, uint8_t port, uint32_t id, uint32_t action,
                             uint8_t kind, const uint8_t address[16], const uint8_t mask[16],
                             uint32_t* address_status);

/* The default gateway of a kind: 16 address bytes and the kind answered. */
int32_t NODA_read_default_gateway(int32_t device_index, uint8_t domain, uint8_t port, uint32_t kind,
                                  uint8_t address[16], uint8_t* answered_kind);
/* Adds (1) or deletes (2) a default gateway; 'record_length' 24, or 0 for
 * the IPv4 delete. The NODA status. */
int32_t NODA_write_default_gateway(int32_t device_index, uint8_t domain, uint8_t port, uint32_t action, uint8_t kind,
                                   const uint8_t address[16], uint16_t record_length);

/* Switches IPv4 DHCP (kind 5) or IPv6 automatic assignment (144) on (the
 * request's two words of value 1 after the kind) or off. The NODA status. */
int32_t NODA_switch_dhcp(int32_t device_index, uint8_t domain, uint8_t port, uint32_t id, uint32_t kind, int on);

/* 1 with last status 44 when a session of any LogicalHBA and Target below
 * the port group has iSCSIBoot "True" (whatever its state); 0 otherwise,
 * also for a session whose flag cannot be read. */
int NODA_check_boot_session(NODA_Node* port);

/* Deletes the IPv4 record 'address'/'mask' of the interface. 0, or 1 with
 * last status 122. */
int NODA_delete_ip_from_firmware(int32_t device_index, uint32_t id, uint8_t domain, uint8_t port,
                                 const uint8_t address[16], const uint8_t mask[16]);

#ifdef __cplusplus
}
#endif

#endif
