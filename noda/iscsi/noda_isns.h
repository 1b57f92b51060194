/* iSNS servers of an iSCSI function: kept by the firmware in its
 * discovery parameter record (four slots), mirrored into the iSNSServer
 * instances of the function's iSNS group, and changed by the group's
 * ConfigureiSNSServer, DeleteiSNSServer and DiscoveryiSNSThruDHCP. Every
 * write starts from the record as read: only the fields a change names
 * are replaced. */
#ifndef NODA_ISCSI_NODA_ISNS_H
#define NODA_ISCSI_NODA_ISNS_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The discovery parameter record. */
#define NODA_DISCOVERY_RECORD_SIZE 888
enum {
  NODA_DR_FLAGS = 544,        /* u16: bit 0 iSNS on, bit 4 servers by hand, bit 6 servers from DHCP */
  NODA_DR_ENTITY_NAME = 548,  /* char[224] */
  NODA_DR_SERVER_COUNT = 772, /* u32 */
  NODA_DR_SERVERS = 776       /* 4 slots of 28 bytes: type at 3, address at 4, u16 port at 24 */
};
#define NODA_DR_SLOT_SIZE 28
#define NODA_DR_SLOTS 4
#define NODA_DR_BY_HAND 0x10u
#define NODA_DR_FROM_DHCP 0x40u

/* IPAddress (IPv4 or IPv6, a compressed IPv6 text kept as its 16 bytes),
 * PortNum (default 3205): slot 0 of the record. 0; 1 (81 a second server
 * on generation 3, 17 an address that is neither, 80 the record not
 * read), the write's status; 32 reachability is only reported. */
int do_ConfigureiSNSServer(NODA_Node* isns, NODA_Node* action, char* params);
/* InstanceNumber: that slot removed, the later ones moved down, the
 * instances rebuilt from the slots. 0; 1 (20 no such instance, nothing
 * sent) or the read's status. */
int do_DeleteiSNSServer(NODA_Node* isns, NODA_Node* action, char* params);
/* Servers from DHCP, for every logical HBA of the function. The status of
 * the last step done. */
int do_DiscoveryiSNSThruDHCP(NODA_Node* isns, NODA_Node* action, char* params);
/* The iSNS group's refresh. 0 or 1. */
int group_iSNS(NODA_Node* isns);
/* Mirrors slot 0 of the record: no server deletes every instance; a
 * server that the first instance does not show gets a new instance (the
 * old one stays). 0; 1 or the read's status. */
int get_all_isns(NODA_Node* function, int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* isns,
                 NODA_Node* action, char* params);

/* Reads the record (status 80 on failure, the command's status returned). */
int NODA_read_discovery_record(int32_t device_index, uint8_t logical_hba, uint8_t port, uint8_t* record);

#ifdef __cplusplus
}
#endif

#endif
