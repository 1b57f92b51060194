/* The mailbox command functions: one `ioctl_` function per firmware
 * command, each fixing subsystem, opcode, header version, payload length
 * and path rule from its row in noda_mbox_catalog.def. Property accessors,
 * actions, maintenance and diagnostics call only these. All return a NODA
 * status (the mailbox layer's), except where a comment says otherwise. */
#ifndef NODA_DEVICE_NODA_MBOX_CATALOG_H
#define NODA_DEVICE_NODA_MBOX_CATALOG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_MBOX_LEN_CALLER (-1)
#define NODA_MBOX_LEN_RECORD (-2)

typedef enum NODA_MboxPathRule {
  NODA_RULE_CALLER,  /* the last argument is a path code */
  NODA_RULE_ADAPTER, /* the last argument is an adapter instance */
  NODA_RULE_ISCSI,   /* always path 1; the argument is ignored */
  NODA_RULE_NIC      /* always path 2; the argument is ignored */
} NODA_MboxPathRule;

typedef enum NODA_MboxForm {
  NODA_FORM_FIXED,
  NODA_FORM_VARIABLE,
  NODA_FORM_SIZE,
  NODA_FORM_FIXED_OWN,
  NODA_FORM_VARIABLE_OWN,
  NODA_FORM_OWN
} NODA_MboxForm;

typedef struct NODA_MboxCommand {
  const char* name;
  uint8_t subsystem;
  uint8_t opcode;
  uint8_t version;
  int32_t payload; /* bytes, NODA_MBOX_LEN_CALLER or NODA_MBOX_LEN_RECORD */
  NODA_MboxPathRule path;
  NODA_MboxForm form;
} NODA_MboxCommand;

typedef enum NODA_MboxCommandId {
#define NODA_MBOX_COMMAND(name, sub, op, ver, len, path, form) NODA_CMD_##name,
#include "device/noda_mbox_catalog.def"
#undef NODA_MBOX_COMMAND
  NODA_MBOX_COMMAND_COUNT
} NODA_MboxCommandId;

extern const NODA_MboxCommand NODA_mbox_catalog[NODA_MBOX_COMMAND_COUNT];

/* The row of a command by name; NULL for an unknown name. */
const NODA_MboxCommand* NODA_find_mbox_command(const char* name);
/* The path a command goes on for its last argument. */
int32_t NODA_mbox_command_path(const NODA_MboxCommand* command, int32_t path_or_adapter);

/* The functions of the plain forms. */
#define NODA_MBOX_DECL_FIXED(name) \
  int32_t name(int32_t device_index, void* payload, uint8_t domain, uint8_t port, int32_t path_or_adapter);
#define NODA_MBOX_DECL_FIXED_OWN(name) NODA_MBOX_DECL_FIXED(name)
#define NODA_MBOX_DECL_VARIABLE(name)                                                                    \
  int32_t name(int32_t device_index, void* payload, uint32_t payload_length, uint8_t domain, uint8_t port, \
               int32_t path_or_adapter);
#define NODA_MBOX_DECL_VARIABLE_OWN(name) NODA_MBOX_DECL_VARIABLE(name)
#define NODA_MBOX_DECL_SIZE(name) \
  int32_t name(int32_t device_index, void* payload, uint16_t* response_length, uint8_t domain, uint8_t port);
#define NODA_MBOX_DECL_OWN(name)
#define NODA_MBOX_COMMAND(name, sub, op, ver, len, path, form) NODA_MBOX_DECL_##form(name)
#include "device/noda_mbox_catalog.def"
#undef NODA_MBOX_COMMAND

/* Commands with a behaviour of their own (declared above by form):
 *
 * ioctl_get_available_personalities (buffer of 16 + 512 bytes) and
 * ioctl_get_configured_personality (buffer of 16 + payload_length bytes)
 * send the caller's own buffer: its first 16 bytes are the header area and
 * receive the response header.
 *
 * ioctl_get_flash_component_details (24-byte record) returns the firmware
 * status byte itself; status 0 copies the 24 response bytes back.
 *
 * ioctl_get_config_marker / ioctl_set_config_marker: an adapter reached
 * through its NIC function sends nothing and gives 0; otherwise the marker
 * goes through the iSCSI function.
 *
 * ioctl_get_flow_control / ioctl_set_flow_control take a buffer that starts
 * with a 16-byte header area; the payload is the bytes after it. */

/* Marks the adapter's iSCSI configuration as this host's (the marker with
 * first word 1, kept by the iSCSI function). 0 without sending when the
 * adapter is reached through its NIC function; 1 when it has no carrier;
 * else the command's status. */
int32_t NODA_set_iscsi_config_flag(int32_t device_index, int32_t adapter);

/* Writes a firmware image in chunks of at most 32,768 bytes. 'record':
 * operation u32, flash type u32, total length u32, start offset u32, then
 * the image data. With 'offset_flag' each chunk carries its flash offset.
 * 0, 1 (not carried), 336 / 337 (signature refused) or the firmware status
 * byte of the failed chunk. */
#define NODA_FLASH_CHUNK 32768u
int32_t ioctl_upgrade_flash(int32_t device_index, void* record, uint8_t domain, uint8_t port, int32_t path,
                            uint8_t offset_flag);

/* The permanent MAC list of PCI function 'pf' (sent with PF number pf + 1). */
int32_t ioctl_get_mac_list_pf(int32_t device_index, void* payload, uint8_t pf, uint8_t domain, uint8_t port,
                              int32_t path);

#undef NODA_MBOX_DECL_FIXED
#undef NODA_MBOX_DECL_FIXED_OWN
#undef NODA_MBOX_DECL_VARIABLE
#undef NODA_MBOX_DECL_VARIABLE_OWN
#undef NODA_MBOX_DECL_SIZE
#undef NODA_MBOX_DECL_OWN

#ifdef __cplusplus
}
#endif

#endif
