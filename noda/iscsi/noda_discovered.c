/*
 * Mirrors the adapter's target list into the tree and adds a target file line for each portal that
 * is new there. get_all_targets drives the run: it writes the entity name, fetches the id list,
 * then takes one target record at a time, sets up the target and hands the record to
 * mirror_portals. Firmware answers are raw little-endian buffers, and their counts are cut to what
 * the buffer can hold before they are used as loop bounds. Each record is freed in the same pass
 * that fetched it.
 */
#include "iscsi/noda_discovered.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_datafile.h"
#include "iscsi/noda_initiator_name.h"
#include "iscsi/noda_iscsi_bytes.h"
#include "iscsi/noda_isns.h"
#include "iscsi/noda_sessions.h"
#include "iscsi/noda_target_file.h"
#include "iscsi/noda_targets.h"

#define TARGET_IDS_SIZE 64000u
#define TARGET_IDS_FLAGS 0x0Eu
#define TARGET_ID_ENTRY 8u
#define TARGET_SIZE_QUERY 816u
/* Byte offsets into a target record, whose groups follow one another from 264 on. A record with
   one group takes 264 + 552 = 816 bytes, one with two takes 1368. */
enum { TR_NAME = 4, TR_GROUP_COUNT = 260, TR_GROUPS = 264 };
#define TR_NAME_SIZE 224
#define TR_GROUP_SIZE 552u
/* Offsets inside a group. Within the portal at PG_PORTAL, byte 3 is the address type given to
   ipaddr_to_string, the address starts at byte 4 and the port is the 16-bit value at byte 24. */
enum { PG_TAG = 0, PG_COUNT = 2, PG_PORTAL = 4 };
#define NAME_SIZE 256

int NODA_get_tgt_persistent_val(NODA_Node* logical_hba, const char* name, char* out) {
  const NODA_Route r = NODA_route_of(logical_hba);
  uint32_t count = 0;
  int32_t status = 0;
  uint32_t* handles = NODA_active_session_ids(r.device_index, r.domain, r.port, &count, &status);
  /* No handles with status 0 means no active session: the result is 0 and 'out' keeps what the
     caller put there, so it must be preset. */
  if (!handles) return status != 0;
  int result = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* record = NODA_get_session_params(handles[i], r.device_index, r.domain, r.port);
    if (!record) {
      result = 1;
      break;
    }
    char target[TR_NAME_SIZE + 1];
    /* The precision bounds the read, because the name field may fill its 224 bytes without a
       terminator. */
    snprintf(target, sizeof target, "%.*s", TR_NAME_SIZE, (const char*)record + NODA_SR_TARGET_NAME);
    const uint32_t options = NODA_le32(record, NODA_SR_OPTIONS);
    NODA_free(record);
    /* The first session whose target name matches, letter case ignored, decides; later sessions to
       the same target are not looked at. */
    if (strcasecmp(target, name) == 0) {
      snprintf(out, 35, "%s", options & 0x1u ? "False" : "True");
      break;
    }
  }
  NODA_free(handles);
  return result;
}

/* The entity name of the discovery record becomes the logical HBA's
 * initiator name; nothing else of the record changes. */
static int name_the_entity(NODA_Node* function, int32_t device_index, uint8_t number, uint8_t port, int* unreachable) {
  uint8_t record[NODA_DISCOVERY_RECORD_SIZE];
  int status = NODA_read_discovery_record(device_index, number, port, record);
  if (status != 0) return status;
  char name[NODA_VALUE_SIZE];
  NODA_Node* isns = NODA_find_child(function, "iSNS", NODA_KIND_GROUP);
  if (NODA_get_lhba_initiator_name(isns ? isns : function, name, number) != 0) return 1;
  NODA_log(NODA_LOG_INTERNAL, 6, "%s:entity %s of logical HBA %d\n", __func__, name, number);
  memset(record + NODA_DR_ENTITY_NAME, 0, 224);
  /* At most 223 bytes go into the cleared 224-byte field, so a zero byte always ends the name. */
  memcpy(record + NODA_DR_ENTITY_NAME, name, strnlen(name, 223));
  /* Status 32 does not end the run: it is passed on through 'unreachable', and get_all_targets
     then asks for the ids with a different first word. Other failures record 81 and stop. */
  status = ioctl_set_discovery_params(device_index, record, number, port, NODA_PATH_ISCSI);
  *unreachable = status == 32;
  if (status != 0 && status != 32) {
    NODA_record_status(81);
    return status;
  }
  return 0;
}

/* One target record by id (free with NODA_free), its size in 'size'. */
static uint8_t* target_record(int32_t device_index, uint8_t number, uint8_t port, uint32_t id, uint32_t* size) {
  uint8_t query[TARGET_SIZE_QUERY] = {0};
  NODA_put_le32(query, 0, id);
  uint16_t length = 0;
  if (ioctl_get_target_size(device_index, query, &length, number, port) != 0 || length == 0) {
    NODA_record_status(31);
    return NULL;
  }
  /* At least 264 bytes are allocated even for a shorter reported length, so the group count at
     offset 260 can be read and 'size - TR_GROUPS' in mirror_portals cannot wrap below zero. */
  const uint32_t full = length < TR_GROUPS ? TR_GROUPS : length;
  uint8_t* record = (uint8_t*)NODA_malloc(full);
  if (!record) return NULL;
  memset(record, 0, full);
  NODA_put_le32(record, 0, id);
  if (ioctl_get_a_target(device_index, record, full, number, port, NODA_PATH_ISCSI) != 0) {
    NODA_record_status(83);
    NODA_free(record);
    return NULL;
  }
  *size = full;
  return record;
}

/* The portals of a record's groups that lie within it (one entry each).
 * 0; 1 when a portal cannot be made (the caller deletes the target); 2
 * when a portal's line could not be written (that portal deleted again). */
static int mirror_portals(NODA_Node* logical_hba, NODA_Node* target, const char* name, const uint8_t* record,
                          uint32_t size) {
  int result = 0;
  uint32_t groups = NODA_le32(record, TR_GROUP_COUNT);
  /* Only whole groups count: a size of 1000 leaves 736 bytes after the header, room for one group,
     whatever count the record claims. */
  const uint32_t room = (size - TR_GROUPS) / TR_GROUP_SIZE;
  if (groups > room) groups = room;
  for (uint32_t g = 0; g < groups; ++g) {
    const uint8_t* group = record + TR_GROUPS + g * TR_GROUP_SIZE;
    const uint8_t* portal = group + PG_PORTAL;
    char address[NODA_ADDRESS_TEXT_SIZE], port[8], tag[8];
    ipaddr_to_string(portal + 4, address, portal[3]);
    snprintf(port, sizeof port, "%u", NODA_le16(portal, 24));
    snprintf(tag, sizeof tag, "%u", NODA_le16(group, PG_TAG));
    /* A portal already under the target is skipped, so a repeated run adds neither a second
       instance nor a second file line for it. */
    if (!address[0] || NODA_find_target_portal(target, address, port)) continue;
    NODA_Node* made = setup_portal(target, address, port, tag);
    if (!made) return 1;
    /* Starts empty because NODA_get_tgt_persistent_val leaves it alone when the target has no
       active session. */
    char persistent[35] = "";
    NODA_get_tgt_persistent_val(logical_hba, name, persistent);
    if (NODA_add_target_into_file(logical_hba, target, name, address, port, NULL, persistent) != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:portal line not written\n", __func__);
      /* Only this portal is taken back, so that the tree shows no portal the file lacks; the
         remaining groups are still mirrored. */
      NODA_delete_group_with_contexts(made);
      result = 2;
    }
  }
  return result;
}

int get_all_targets(NODA_Node* logical_hba, int32_t device_index, uint8_t number, uint8_t port, int kind,
                    NODA_Node* unused_a, NODA_Node* unused_b, char* work) {
  (void)unused_a, (void)unused_b;
  NODA_Node* function = NODA_find_enclosing_group(logical_hba, "iSCSIPhysicalHBA");
  if (!function || !work) return 1;
  int unreachable = 0;
  int status = name_the_entity(function, device_index, number, port, &unreachable);
  if (status != 0) return status;
  uint8_t* ids = (uint8_t*)NODA_malloc(TARGET_IDS_SIZE);
  if (!ids) {
    NODA_record_status(16);
    return 1;
  }
  memset(ids, 0, TARGET_IDS_SIZE);
  /* Request and answer share this buffer: the two words written here are replaced by the count and
     the first entry. */
  NODA_put_le32(ids, 0, unreachable ? 0u : (uint32_t)kind);
  NODA_put_le32(ids, 4, TARGET_IDS_FLAGS);
  if (ioctl_get_target_ids(device_index, ids, TARGET_IDS_SIZE, number, port, NODA_PATH_ISCSI) != 0) {
    NODA_record_status(82);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s failure\n", __func__);
    NODA_free(ids);
    return 1;
  }
  uint32_t count = NODA_le32(ids, 0);
  /* The buffer holds (64000 - 4) / 8 = 7999 entries, so a larger count is cut to that. */
  if (count > (TARGET_IDS_SIZE - 4) / TARGET_ID_ENTRY) count = (TARGET_IDS_SIZE - 4) / TARGET_ID_ENTRY;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:target count = %u\n", __func__, count);
  NODA_Node* action = NODA_find_child(logical_hba, "AddTarget", NODA_KIND_ACTION);
  int unwritten = 0;
  for (uint32_t i = 0; i < count && action && status == 0; ++i) {
    uint32_t size = 0;
    /* Entry i starts at 4 + 8 * i, so the third id is read at offset 20. A record that cannot be
       fetched ends the loop, while targets mirrored before it stay. */
    uint8_t* record = target_record(device_index, number, port, NODA_le32(ids, 4 + i * TARGET_ID_ENTRY), &size);
    if (!record) {
      status = 1;
      break;
    }
    char name[NAME_SIZE], address[NODA_ADDRESS_TEXT_SIZE] = "";
    snprintf(name, sizeof name, "%.223s", (const char*)record + TR_NAME);
    /* The first portal is read only when the record really holds a whole group; otherwise the
       address stays empty and the target is skipped below. */
    if (NODA_le32(record, TR_GROUP_COUNT) > 0 && size >= TR_GROUPS + TR_GROUP_SIZE)
      ipaddr_to_string(record + TR_GROUPS + PG_PORTAL + 4, address, record[TR_GROUPS + PG_PORTAL + 3]);
    if (!name[0] || !address[0] || !NODA_data_text_ok(name)) {
      NODA_free(record);
      continue;
    }
    /* 'work' is reused for each target, so it is cleared to keep one target's parameters out of
       the next. */
    memset(work, 0, NODA_TARGET_PARAMS_SIZE);
    snprintf(work + NODA_TARGET_PARAM_NAME, 256, "%s", name);
    snprintf(work + NODA_TARGET_PARAM_ADDRESS, 256, "%s", address);
    snprintf(work + NODA_TARGET_PARAM_PORT, 256, "%u", NODA_le16(record, TR_GROUPS + PG_PORTAL + 24));
    NODA_Node* target = setup_target(logical_hba, name, logical_hba, action, work, kind);
    /* A target of that name already in the tree is used when setup_target returns none, so portals
       new to it are still mirrored. */
    if (!target) target = NODA_find_target_by_name(logical_hba, name);
    if (!target) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "find target passed\n");
    } else {
      const int mirrored = mirror_portals(logical_hba, target, name, record, size);
      if (mirrored == 1) NODA_delete_group_with_contexts(target);
      if (mirrored == 2) unwritten = 1;
    }
    NODA_free(record);
  }
  NODA_free(ids);
  if (!action || unwritten) return 1;
  if (status == 0) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s success\n", __func__);
  return status;
}
