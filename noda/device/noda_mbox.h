/* The mailbox command layer: builds the command buffer (16-byte header
 * area and payload), sends it on the chosen path, copies the response back
 * and turns the firmware's status and additional status into a NODA
 * status with its last-status message. Every command of the catalogue goes
 * through here. */
#ifndef NODA_DEVICE_NODA_MBOX_H
#define NODA_DEVICE_NODA_MBOX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Subsystem codes. */
enum {
  IOCTL_SUBSYSTEM_COMMON = 1,
  IOCTL_SUBSYSTEM_COMMON_ISCSI = 2,
  IOCTL_SUBSYSTEM_ISCSI_INI = 6,
  IOCTL_SUBSYSTEM_LOWLEVEL = 11,
  IOCTL_SUBSYSTEM_LLDP = 15,
  IOCTL_SUBSYSTEM_DCBX = 16,
  IOCTL_SUBSYSTEM_DIAG = 18,
  IOCTL_SUBSYSTEM_VENDOR = 19,
  IOCTL_SUBSYSTEM_OEM = 21
};

/* Firmware status values the layer itself names. */
enum {
  NODA_FW_SUCCESS = 0,
  NODA_FW_RESPONSE_TRUNCATED = 4, /* accepted by the size query */
  NODA_FW_NOT_PERMITTED = 5,
  NODA_FW_NOT_SUPPORTED = 66
};

/* The response header as the firmware writes it over the request header. */
typedef struct NODA_MailboxResponse {
  uint8_t opcode;
  uint8_t subsystem;
  uint8_t status;
  uint16_t additional_status;
  uint32_t actual_length;
} NODA_MailboxResponse;
void NODA_read_mailbox_response(const uint8_t* header, NODA_MailboxResponse* out);

/* Sends one command. The handle is entry device_index - 1 of the iSCSI
 * (path 1) or NIC (path 2) table. When 'payload' is given its
 * payload_length bytes are sent and, with a non-zero copy_back, the
 * response payload is copied back over it (also when the firmware failed).
 * buffer_size must hold the header and payload. The NODA status. */
int32_t NODA_prepare_mailbox_cmd(int32_t device_index, uint8_t opcode, uint8_t subsystem, uint32_t payload_length,
                                 uint16_t buffer_size, void* payload, uint8_t copy_back, uint8_t domain, uint8_t port,
                                 int32_t path);

/* As above for a size query: firmware status 4 counts as success, the
 * payload is always copied back and the actual response length stored. */
int32_t NODA_get_mailbox_cmd_size(int32_t device_index, uint8_t opcode, uint8_t subsystem, uint16_t payload_length,
                                  uint16_t buffer_size, void* payload, uint16_t* response_length, uint8_t domain,
                                  uint8_t port, int32_t path);

/* The NODA status of a firmware status for a command's opcode, recording
 * the last status where the map names one. The subsystem plays no part. */
int32_t NODA_map_mailbox_status(uint8_t status, uint16_t additional_status, uint8_t opcode);

/* --- the status map, one row per rule, first match wins ------------------- */

#define NODA_MAP_ANY_ADDITIONAL (-1)

typedef struct NODA_MboxStatusRule {
  uint8_t status;        /* firmware status */
  uint8_t status_also;   /* a second status the row takes (1 and 2 share rows) */
  int32_t additional;    /* additional status, or NODA_MAP_ANY_ADDITIONAL */
  const uint8_t* opcodes; /* the row's opcodes, ending with 0; NULL every opcode */
  int32_t result;
  uint32_t records;      /* catalogue code recorded as last status; 0 none */
  const uint8_t* record_except; /* opcodes for which nothing is recorded */
} NODA_MboxStatusRule;

extern const NODA_MboxStatusRule NODA_mbox_status_map[];
extern const int NODA_mbox_status_map_size;
/* Result of a firmware status the map has no row for. */
#define NODA_MAP_OTHER_STATUS 1

#ifdef __cplusplus
}
#endif

#endif
