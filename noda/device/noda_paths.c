/*
 * Wraps a mailbox command in the envelope that the chosen driver expects, sends it, and copies the
 * answer back over the caller's command buffer. The path functions turn the function flags in
 * noda_glob into a path code, and NODA_IssueIOCTL takes such a code to pick the SCSI or the NDIS
 * sender. Both senders share one header builder but differ in envelope, timeout and retry. The PCI
 * dump uses the same NIC handles as the NDIS sender, while the disk lookup stands apart and works
 * on the platform's device list.
 */
#include "device/noda_paths.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "device/noda_discovery.h"
#include "engine/noda_log.h"

#define ALLOCATION_FAILED "Memory allocation failed."
#define DEVICE_IOCTL_FAILED "Device IOCTL failed. Please check noda2d.log file fore more information."

/* Header timeouts: the loopback test opcode waits 15 s on both paths. */
#define LOOPBACK_TEST_OPCODE 18
/* Opcodes other than the loopback test get this value on the SCSI path and 0 on the NDIS path. */
#define SCSI_HEADER_TIMEOUT 120u
#define LOOPBACK_HEADER_TIMEOUT 15u

/* Stores the value lowest byte first, whatever the host's byte order or the alignment of 'at':
   0x12345678 becomes 78 56 34 12. */
static void put_u32(uint8_t* at, uint32_t v) {
  at[0] = (uint8_t)v;
  at[1] = (uint8_t)(v >> 8);
  at[2] = (uint8_t)(v >> 16);
  at[3] = (uint8_t)(v >> 24);
}

/* The request header as the firmware reads it. */
static void fill_mailbox_header(uint8_t* h, uint8_t opcode, uint8_t subsystem, uint8_t port, uint8_t domain,
                                uint32_t timeout, uint32_t request_length) {
  h[0] = opcode;
  h[1] = subsystem;
  h[2] = port;
  h[3] = domain;
  put_u32(h + 4, timeout);
  put_u32(h + 8, request_length);
  /* The last word shares its bits: the version sits at the bottom and the function number in bits
     16 to 25. Version 1 with function 3 gives 0x00030001; function 0 or a negative number leaves
     the version alone. */
  uint32_t word = noda_glob.version;
  if (noda_glob.pf_number > 0) word |= ((uint32_t)noda_glob.pf_number & 0x3FFu) << 16;
  put_u32(h + 12, word);
}

/* Uses one buffer for request and response: 28 bytes of SRB header, 16 of mailbox header, then the
   payload. A payload of 512 bytes makes 556. On failure 'command' keeps its contents. */
static int32_t issue_scsi(NODA_DeviceHandle handle, uint8_t opcode, uint8_t subsystem, uint16_t payload_length,
                          uint8_t* command, uint8_t domain, uint8_t port) {
  const uint32_t size = NODA_SCSI_ENVELOPE_SIZE + payload_length;
  uint8_t* buffer = (uint8_t*)NODA_malloc(size);
  if (!buffer) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Memory allocation failed.\n", "NODA_IssueIOCTL");
    NODA_set_last_status(16, ALLOCATION_FAILED);
    return 1;
  }
  put_u32(buffer + 0, NODA_SRB_HEADER_SIZE);
  /* Seven letters and the NUL fill bytes 4 to 11 exactly, so the timeout can follow at 12. */
  memcpy(buffer + 4, NODA_SCSI_SIGNATURE, sizeof NODA_SCSI_SIGNATURE); /* with its NUL */
  put_u32(buffer + 12, NODA_SCSI_SRB_TIMEOUT);
  put_u32(buffer + 16, NODA_SCSI_CONTROL_CODE);
  put_u32(buffer + 20, 0xFFFFu);
  put_u32(buffer + 24, payload_length + NODA_MBOX_HEADER_SIZE);
  fill_mailbox_header(buffer + NODA_SRB_HEADER_SIZE, opcode, subsystem, port, domain,
                      opcode == LOOPBACK_TEST_OPCODE ? LOOPBACK_HEADER_TIMEOUT : SCSI_HEADER_TIMEOUT, payload_length);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:Physical port number in IOCTLHeader = %d\n", "NODA_IssueIOCTL", port);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:noda_glob.pf_number = 0x%x\n", "NODA_IssueIOCTL",
           (unsigned)noda_glob.pf_number);
  /* The first 16 bytes of 'command' are skipped, because the header was just built from the
     arguments. What a caller leaves there is not sent, but it is overwritten by the response
     header. */
  memcpy(buffer + NODA_SCSI_ENVELOPE_SIZE, command + NODA_MBOX_HEADER_SIZE, payload_length);

  uint32_t returned = 0, error = 0;
  if (noda_plat_dev_control(handle, NODA_IOCTL_SCSI_MINIPORT, buffer, size, buffer, size, &returned, &error) != 0) {
    NODA_free(buffer);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR,
             "%s:ERROR:Unable to process IOCTL command. Failed with driver status = %d\n", "NODA_IssueIOCTL",
             (int)error);
    NODA_set_last_status(5, DEVICE_IOCTL_FAILED);
    return 1;
  }
  /* The SRB return code is not the verdict: the firmware's is in the header. */
  memcpy(command, buffer + NODA_SRB_HEADER_SIZE, (size_t)payload_length + NODA_MBOX_HEADER_SIZE);
  NODA_free(buffer);
  return 0;
}

/* Works with an envelope of fixed size: mailbox header at offset 100, payload from 116. The driver
   is given the whole envelope whatever the payload length. */
static int32_t issue_ndis(NODA_DeviceHandle handle, uint8_t opcode, uint8_t subsystem, uint16_t payload_length,
                          uint8_t* command, int32_t device_index) {
  /* A 16-bit length can reach 65,535, so lengths from 65,521 up have to be stopped here. */
  if (payload_length > NODA_NDIS_MAX_PAYLOAD) {
    /* The envelope has room for 65,520 payload bytes; a longer payload
     * would be written past its end. */
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:payload length %u exceeds the NDIS envelope\n", "NODA_IssueIOCTL",
             (unsigned)payload_length);
    return 1;
  }
  uint8_t* buffer = (uint8_t*)NODA_malloc(NODA_NDIS_ENVELOPE_SIZE);
  if (!buffer) {
    NODA_set_last_status(16, ALLOCATION_FAILED);
    return 1;
  }
  put_u32(buffer + 0, 0xCAFEBABEu);
  put_u32(buffer + 4, 0xBADDDADDu);
  put_u32(buffer + 80, 0x80000000u);
  /* On this path the mailbox header's own length also counts the 16 header bytes; the SCSI path
     passes the payload length alone there. */
  put_u32(buffer + 96, payload_length + NODA_MBOX_HEADER_SIZE);
  /* Port and domain are not sent on this path. */
  fill_mailbox_header(buffer + NODA_NDIS_HEADER_OFFSET, opcode, subsystem, 0, 0,
                      opcode == LOOPBACK_TEST_OPCODE ? LOOPBACK_HEADER_TIMEOUT : 0,
                      payload_length + NODA_MBOX_HEADER_SIZE);
  memcpy(buffer + NODA_NDIS_HEADER_OFFSET + NODA_MBOX_HEADER_SIZE, command + NODA_MBOX_HEADER_SIZE, payload_length);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:noda_glob.pf_number = 0x%x\n", "NODA_IssueIOCTL",
           (unsigned)noda_glob.pf_number);

  /* The input is just the OID. The request itself lies in the output buffer, which is also where
     the response is read from. */
  uint8_t oid[4];
  put_u32(oid, NODA_NDIS_MAILBOX_OID);
  /* Sends at most three times, with a reopening after the first and the second failure. The third
     failure gives up at once and leaves the last status as it was. */
  for (int attempt = 1;; ++attempt) {
    uint32_t returned = 0, error = 0;
    if (noda_plat_dev_control(handle, NODA_IOCTL_NDIS_QUERY_GLOBAL_STATS, oid, sizeof oid, buffer,
                              NODA_NDIS_ENVELOPE_SIZE, &returned, &error) == 0)
      break;
    if (attempt == NODA_NDIS_ATTEMPTS) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:ioctl failure\n", "NODA_IssueIOCTL");
      NODA_free(buffer);
      return 1;
    }
    /* The NIC driver may have been restarted: reopen every NIC function
     * and send the same envelope on the refreshed handle. */
    NODA_close_nic_handles(noda_glob.nic_handles, NODA_MAX_FUNCTIONS);
    NODA_open_nic_handles(noda_glob.nic_handles, NODA_MAX_FUNCTIONS);
    /* The handle must be fetched again because the table's handles were just closed. The caller's
       own copy is not updated, so a handle it took from the table earlier must not be used after
       this. */
    handle = NODA_nic_handle(device_index);
  }
  memcpy(command, buffer + NODA_NDIS_HEADER_OFFSET, (size_t)payload_length + NODA_MBOX_HEADER_SIZE);
  NODA_free(buffer);
  return 0;
}

/* A result of 0 speaks for the transport only; the firmware's verdict has to be read from the
   response header now in 'command'. Domain and port matter only to the SCSI path, 'device_index'
   only to the NDIS path. */
int32_t NODA_IssueIOCTL(NODA_DeviceHandle handle, uint8_t opcode, uint8_t subsystem, uint16_t payload_length,
                        uint8_t* command, uint8_t domain, uint8_t port, int32_t path, int32_t device_index) {
  if (!command) return 1;
  switch (path) {
    case NODA_PATH_ISCSI: return issue_scsi(handle, opcode, subsystem, payload_length, command, domain, port);
    case NODA_PATH_NIC: return issue_ndis(handle, opcode, subsystem, payload_length, command, device_index);
    /* NODA_PATH_OTHER and NODA_PATH_NONE end here, without a new last status. */
    default: return 1;
  }
}

int32_t NODA_get_adapter_ioctl_path(int32_t adapter) {
  if (adapter < 0 || adapter >= NODA_MAX_ADAPTERS) return NODA_PATH_NONE;
  const uint8_t flags = noda_glob.adapter_flags[adapter];
  /* The flags are bits and several may be set, so the order of the tests is the preference: an
     adapter with both iSCSI and NIC answers 1. */
  if (flags & NODA_FUNCTION_ISCSI) return NODA_PATH_ISCSI;
  if (flags & NODA_FUNCTION_NIC) return NODA_PATH_NIC;
  if (flags & NODA_FUNCTION_OTHER) return NODA_PATH_OTHER;
  return NODA_PATH_NONE;
}

/* Has no answer 3: a port with only NODA_FUNCTION_OTHER set gives 4, where the adapter's function
   gives 3. */
int32_t NODA_get_port_ioctl_path(int32_t adapter, int32_t port) {
  if (adapter < 0 || adapter >= NODA_MAX_ADAPTERS || port < 0 || port >= NODA_PORTS_PER_ADAPTER) return NODA_PATH_NONE;
  const uint8_t flags = noda_glob.port_flags[adapter][port];
  if (flags & NODA_FUNCTION_ISCSI) return NODA_PATH_ISCSI;
  if (flags & NODA_FUNCTION_NIC) return NODA_PATH_NIC;
  return NODA_PATH_NONE;
}

#define PCI_DATA_BUFFER 4104u
#define PCI_DATA_OFFSET 8u
#define PCI_DATA_MAX 256u

/* 'out' must have room for NODA_PCI_TEXT_SIZE bytes. It is first written after the query has
   succeeded, so a failure leaves it untouched. */
int NODA_get_korsit_pci_data(int32_t device_index, uint32_t offset, uint32_t length, char* out) {
  if (!out) return 1;
  uint8_t* buffer = (uint8_t*)NODA_malloc(PCI_DATA_BUFFER);
  if (!buffer) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: malloc failed\n", __func__);
    return 1;
  }
  put_u32(buffer, offset);
  put_u32(buffer + 4, length);
  /* The request fields travel in the output buffer, the OID in the input. */
  if (NODA_ndis_query_oid(NODA_nic_handle(device_index), NODA_NDIS_PCI_OID, buffer, PCI_DATA_BUFFER) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: status = %d\n", __func__, -1);
    NODA_free(buffer);
    return 1;
  }
  const uint32_t n = length < PCI_DATA_MAX ? length : PCI_DATA_MAX;
  size_t used = 0;
  out[0] = '\0';
  /* Two limits apply: 256 data bytes and 599 characters. The text limit is met first: twelve rows
     of 16 take 48 + 11 * 49 = 587 characters, and four more bytes fill the rest, so a long request
     shows 196 bytes. */
  for (uint32_t i = 0; i < n && used < NODA_PCI_TEXT_SIZE - 1; ++i) {
    char item[8];
    /* The line break goes before bytes 16, 32 and so on, so a full last row is not followed by an
       empty line. */
    int len = snprintf(item, sizeof item, "%s%02x ", i > 0 && i % 16 == 0 ? "\n" : "", buffer[PCI_DATA_OFFSET + i]);
    size_t room = NODA_PCI_TEXT_SIZE - 1 - used;
    size_t take = (size_t)len < room ? (size_t)len : room;
    memcpy(out + used, item, take);
    used += take;
    out[used] = '\0';
  }
  NODA_free(buffer);
  return 0;
}

char* NODA_trim_trailing_blanks(char* text) {
  if (!text) return NULL;
  /* The cast in the loop matters: isspace is undefined for negative values, which a plain char
     above 127 can have. Text of blanks alone becomes empty. */
  size_t n = strlen(text);
  while (n > 0 && isspace((unsigned char)text[n - 1])) text[--n] = '\0';
  return text;
}

int os_prepare_device_for_removal(const char* vendor, const char* model) {
  /* Trimming works in place, so the model is copied first and the caller's string stays as it is. */
  char trimmed[NODA_VALUE_SIZE];
  snprintf(trimmed, sizeof trimmed, "%s", model ? model : "");
  NODA_trim_trailing_blanks(trimmed);
  char expected[2 * NODA_VALUE_SIZE + 32];
  snprintf(expected, sizeof expected, "%s %s SCSI Disk Device", vendor ? vendor : "", trimmed);

  noda_plat_devlist* list = noda_plat_setup_device_list("SCSI");
  if (!list) {
    printf("FindExistingDevice: Invalid Handle Value\n");
    return 1;
  }
  for (uint32_t entry = 0; noda_plat_setup_enum_device(list, entry); ++entry) {
    char* friendly = NODA_get_registry_property(list, entry, NODA_SPDRP_FRIENDLYNAME);
    if (!friendly) break;
    /* Compares only the length of the expected name, ignoring case, so a friendly name with more
       text after "SCSI Disk Device" matches too. A match is logged and the search goes on. */
    if (strncasecmp(friendly, expected, strlen(expected)) == 0)
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s: Found the lun for safe removal:%s\n", __func__, friendly);
    NODA_free(friendly);
  }
  noda_plat_setup_destroy_list(list);
  return 1;
}
