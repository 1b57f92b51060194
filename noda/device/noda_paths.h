/* The two request paths that carry a mailbox command to the adapter: the
 * SCSI miniport of the iSCSI function and the NDIS driver of the NIC
 * function; the choice of path for an adapter or a port; and the small
 * device operations beside them. */
#ifndef NODA_DEVICE_NODA_PATHS_H
#define NODA_DEVICE_NODA_PATHS_H

#include <stdint.h>

#include "device/noda_devstate.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Path codes. */
enum {
  NODA_PATH_ISCSI = 1, /* SCSI miniport of the iSCSI function */
  NODA_PATH_NIC = 2,   /* NDIS driver of the NIC function */
  NODA_PATH_OTHER = 3, /* a function kind without a carrier */
  NODA_PATH_NONE = 4   /* no function known */
};

/* Envelope constants of the two paths. */
#define NODA_MBOX_HEADER_SIZE 16u
#define NODA_SRB_HEADER_SIZE 28u
#define NODA_SCSI_SIGNATURE "VKISCSI"
#define NODA_SCSI_CONTROL_CODE 24u
#define NODA_SCSI_SRB_TIMEOUT 1000u
#define NODA_SCSI_ENVELOPE_SIZE (NODA_SRB_HEADER_SIZE + NODA_MBOX_HEADER_SIZE) /* 44 */
#define NODA_NDIS_MAILBOX_OID 0xFF020201u
#define NODA_NDIS_ENVELOPE_SIZE 65636u
#define NODA_NDIS_HEADER_OFFSET 100u
#define NODA_NDIS_MAX_PAYLOAD (NODA_NDIS_ENVELOPE_SIZE - NODA_NDIS_HEADER_OFFSET - NODA_MBOX_HEADER_SIZE) /* 65520 */
#define NODA_NDIS_ATTEMPTS 3
#define NODA_NDIS_PCI_OID 0xFF0202B1u

/* Sends one mailbox command. 'command' holds a 16-byte header area and the
 * payload; on success the response header and payload (payload_length +
 * 16 bytes) are copied over it. 0 when the driver carried the request,
 * 1 otherwise (path 1: last status 5; allocation: last status 16). */
int32_t NODA_IssueIOCTL(NODA_DeviceHandle handle, uint8_t opcode, uint8_t subsystem, uint16_t payload_length,
                        uint8_t* command, uint8_t domain, uint8_t port, int32_t path, int32_t device_index);

/* Path of an adapter instance: 1 iSCSI function, else 2 NIC, else 3, else 4. */
int32_t NODA_get_adapter_ioctl_path(int32_t adapter);
/* Path of a port (0-3) of an adapter: 1 iSCSI, else 2 NIC, else 4. */
int32_t NODA_get_port_ioctl_path(int32_t adapter, int32_t port);

/* PCI configuration space of a NIC function of the flash-object family as
 * hexadecimal text (600 bytes); 0 or 1. */
#define NODA_PCI_TEXT_SIZE 600
int NODA_get_korsit_pci_data(int32_t device_index, uint32_t offset, uint32_t length, char* out);

/* Looks for the disk of a LUN before the iSCSI logout; nothing is done to
 * it: always 1. */
int os_prepare_device_for_removal(const char* vendor, const char* model);

/* Cuts trailing white space off 'text' in place; returns it (NULL for NULL). */
char* NODA_trim_trailing_blanks(char* text);

#ifdef __cplusplus
}
#endif

#endif
