/*
 * Wraps the firmware commands for interfaces, IP entries, default gateways and DHCP, building each
 * request at fixed little-endian offsets in a zeroed buffer. The command's answer comes back in
 * the buffer that carried the request. The plain wrappers return the raw command status and record
 * nothing, which leaves reporting to their callers; NODA_first_interface_id and
 * NODA_delete_ip_from_firmware record a last status and return 0 or 1. NODA_check_boot_session
 * works on the tree alone.
 */
#include "iscsi/noda_ip_config.h"

#include <string.h>
#include <strings.h>

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_bytes.h"

/* Returns the group's own context pointer, not a copy, so changes through it are seen by other
   users of the group. Null when there is no node, no group data or no context. */
NODA_InterfaceContext* NODA_interface_context(NODA_Node* tcpip) {
  NODA_GroupData* g = tcpip ? NODA_group_data(tcpip) : NULL;
  return g ? (NODA_InterfaceContext*)g->adapter_context : NULL;
}

/* Word 0 of the answer is the interface count and word 1 the first id. On failure '*id' is left
   untouched and 98 is recorded. */
int NODA_first_interface_id(int32_t device_index, uint8_t domain, uint8_t port, uint32_t* id) {
  uint8_t ids[NODA_IF_IDS_SIZE] = {0};
  if (ioctl_get_all_if_id(device_index, ids, sizeof ids, domain, port, NODA_PATH_ISCSI) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "ioctl_get_all_if_id failed\n");
    NODA_record_status(98);
    return 1;
  }
  const uint32_t count = NODA_le32(ids, 0);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "InterfaceCount is :%d\n", (int)count);
  /* Without an interface the id word is not an id. */
  if (count == 0) {
    NODA_record_status(98);
    return 1;
  }
  *id = NODA_le32(ids, 4);
  return 0;
}

int32_t NODA_read_interface_info(int32_t device_index, uint8_t domain, uint8_t port, uint32_t id, uint32_t kind,
                                 int version, uint8_t* info) {
  /* 'info' must hold NODA_IF_INFO_SIZE bytes. Clearing it removes an earlier answer, so a reused
     buffer sends only the id and the kind. */
  memset(info, 0, NODA_IF_INFO_SIZE);
  NODA_put_le32(info, 0, id);
  NODA_put_le32(info, 4, kind);
  return version == 1 ? ioctl_get_if_info_params_v1(device_index, info, NODA_IF_INFO_SIZE, domain, port, NODA_PATH_ISCSI)
                      : ioctl_get_if_info_params(device_index, info, NODA_IF_INFO_SIZE, domain, port, NODA_PATH_ISCSI);
}

/* Caps the firmware's count at NODA_IF_MAX_RECORDS, which makes it fit as the loop bound for
   NODA_interface_record. */
uint32_t NODA_interface_record_count(const uint8_t* info) {
  const uint32_t count = NODA_le32(info, NODA_IF_INFO_COUNT);
  return count < NODA_IF_MAX_RECORDS ? count : NODA_IF_MAX_RECORDS;
}

/* The index is not checked here: i must be below NODA_interface_record_count. The pointer refers
   into 'info' and lasts only as long as that buffer. */
const uint8_t* NODA_interface_record(const uint8_t* info, uint32_t i) {
  return info + NODA_IF_INFO_RECORDS + (size_t)i * NODA_IF_RECORD_SIZE;
}

int32_t NODA_modify_ip_entry(int32_t device_index, uint8_t domain, uint8_t port, uint32_t id, uint32_t action,
                             uint8_t kind, const uint8_t address[16], const uint8_t mask[16],
                             uint32_t* address_status) {
  uint8_t entry[NODA_IP_ENTRY_SIZE] = {0};
  NODA_put_le32(entry, 0, 1);
  NODA_put_le32(entry, 4, action);
  NODA_put_le32(entry, 8, id);
  NODA_put_le16(entry, 12, NODA_IF_RECORD_SIZE);
  entry[14] = kind;
  /* A null address or mask is allowed and leaves its 16 bytes zero. */
  if (address) memcpy(entry + 16, address, 16);
  if (mask) memcpy(entry + 32, mask, 16);
  const int32_t status = ioctl_modify_ip_entry(device_index, entry, sizeof entry, domain, port, NODA_PATH_ISCSI);
  /* Copied out even when the command fails, so a caller can look at the entry's own status beside
     the command's. */
  if (address_status) *address_status = NODA_le32(entry, NODA_IP_ENTRY_STATUS);
  return status;
}

int32_t NODA_read_default_gateway(int32_t device_index, uint8_t domain, uint8_t port, uint32_t kind,
                                  uint8_t address[16], uint8_t* answered_kind) {
  uint8_t query[NODA_GATEWAY_QUERY_SIZE] = {0};
  NODA_put_le32(query, 0, kind);
  const int32_t status = ioctl_get_default_gateway(device_index, query, domain, port, NODA_PATH_ISCSI);
  /* The address is filled in on failure too, so it means something only when the returned status
     is 0. The answered kind is byte 3, the top byte of the word that carried the requested kind. */
  memcpy(address, query + 4, 16);
  if (answered_kind) *answered_kind = query[3];
  return status;
}

int32_t NODA_write_default_gateway(int32_t device_index, uint8_t domain, uint8_t port, uint32_t action, uint8_t kind,
                                   const uint8_t address[16], uint16_t record_length) {
  uint8_t request[NODA_GATEWAY_SET_SIZE] = {0};
  NODA_put_le32(request, 0, action);
  NODA_put_le16(request, 4, record_length);
  request[7] = kind;
  /* Unlike in NODA_modify_ip_entry, the address is copied unconditionally and must not be null. */
  memcpy(request + 8, address, 16);
  return ioctl_set_default_gateway(device_index, request, domain, port, NODA_PATH_ISCSI);
}

int32_t NODA_switch_dhcp(int32_t device_index, uint8_t domain, uint8_t port, uint32_t id, uint32_t kind, int on) {
  uint8_t request[16] = {0};
  NODA_put_le32(request, 0, id);
  NODA_put_le32(request, 4, kind);
  /* Switching off sends only the id and the kind; the two words at 8 and 12 are set to 1 only when
     switching on. */
  if (!on) return ioctl_disable_dhcp(device_index, request, domain, port, NODA_PATH_ISCSI);
  NODA_put_le32(request, 8, 1);
  NODA_put_le32(request, 12, 1);
  return ioctl_config_dhcp(device_index, request, domain, port, NODA_PATH_ISCSI);
}

int NODA_check_boot_session(NODA_Node* port) {
  for (NODA_Node* lhba = port ? NODA_find_first_instance(port, "LogicalHBA") : NULL; lhba;
       lhba = NODA_next_instance(lhba))
    for (NODA_Node* target = NODA_find_first_instance(lhba, "Target"); target; target = NODA_next_instance(target))
      for (NODA_Node* session = NODA_find_first_instance(target, "Session"); session;
           session = NODA_next_instance(session)) {
        char boot[NODA_VALUE_SIZE] = "";
        /* A session whose iSCSIBoot cannot be read is passed over and so counts as not booted
           from. */
        if (NODA_get_child_property(session, "iSCSIBoot", boot) != 0) continue;
        NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "iscsi_boot = %s\n", boot);
        /* The first boot session ends the search with 1 and last status 44; a null port, or one
           without such a session, gives 0. */
        if (strcasecmp(boot, "True") == 0) {
          NODA_record_status(44);
          return 1;
        }
      }
  return 0;
}

int NODA_delete_ip_from_firmware(int32_t device_index, uint32_t id, uint8_t domain, uint8_t port,
                                 const uint8_t address[16], const uint8_t mask[16]) {
  /* The entry's own status is not asked for, and a failing command status is reduced to 1 with 122
     recorded. */
  if (NODA_modify_ip_entry(device_index, domain, port, id, NODA_IP_DELETE, NODA_ADDRESS_IPV4, address, mask, NULL) !=
      0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s: ioctl_modify_ip_entry failed\n", __func__);
    NODA_record_status(122);
    return 1;
  }
  return 0;
}
