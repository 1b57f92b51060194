/* Settings and states of an iSCSI port and its logical HBAs read (and
 * some written) with one firmware command each: the QoS limits of a
 * logical HBA, whether iSNS discovery is on, the iSCSI BIOS and the
 * active physical port. */
#ifndef NODA_ISCSI_NODA_PORT_PROPS_H
#define NODA_ISCSI_NODA_PORT_PROPS_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_QOS_READ_SIZE 32
#define NODA_QOS_READ_IOPS 8
#define NODA_QOS_READ_THROUGHPUT 12
#define NODA_QOS_WRITE_SIZE 36
#define NODA_QOS_WRITE_IOPS 12
#define NODA_QOS_WRITE_THROUGHPUT 16
#define NODA_QOS_MASK_IOPS 0x04
#define NODA_QOS_MASK_THROUGHPUT 0x40
/* Throughput units of the firmware per MBps. */
#define NODA_QOS_UNITS_PER_MBPS 1024

#define NODA_DISCOVERY_SIZE 888
#define NODA_DISCOVERY_FLAGS 544
#define NODA_DISCOVERY_ISNS 0x0001
#define NODA_BOOT_CONFIG_SIZE 8
#define NODA_ACTIVE_PORT_NONE 15

/* MaxBytesPerSecond and MaxIosPerSecond of the iSCSIQoS group. 0, or the
 * command's status (114). */
int get_iscsi_qos_props(int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* qos);
/* iSNSEnabled of the iSNS group. 0, or the command's status (80). */
int get_isns_enabled_prop(int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* isns);

int handle_MaxBytesPerSecond(NODA_Node* property, char* value, int mode);
int handle_MaxIosPerSecond(NODA_Node* property, char* value, int mode);
int handle_iSNSEnabled(NODA_Node* property, char* value, int mode);
int handle_iSCSIBIOSEnable(NODA_Node* property, char* value, int mode);
int handle_ActivePort(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
