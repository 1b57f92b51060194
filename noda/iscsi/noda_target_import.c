#include "iscsi/noda_target_import.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "iscsi/noda_datafile.h"
#include "iscsi/noda_target_file.h"
#include "iscsi/noda_targets.h"
#include "maint/noda_controller_type.h"

/* --- import ---------------------------------------------------------------------- */

static uint32_t u32_at(const uint8_t* b) {
  uint32_t v;
  memcpy(&v, b, sizeof v);
  return v;
}

/* Adds one portal record of an entry (unless the target has it) and its
 * file line. 0, or 1 when the portal cannot be made. */
static int import_portal(NODA_Node* logical_hba, NODA_Node* target, const char* name, const uint8_t* record) {
  char address[NODA_ADDRESS_TEXT_SIZE], port[8], tag[12];
  ipaddr_to_string(record + 4, address, record[3]);
  uint16_t port_number;
  memcpy(&port_number, record + 24, sizeof port_number);
  snprintf(port, sizeof port, "%u", port_number);
  snprintf(tag, sizeof tag, "%u", u32_at(record + 28));
  if (NODA_find_target_portal(target, address, port)) return 0;
  if (!setup_portal(target, address, port, tag)) return 1;
  NODA_add_target_into_file(logical_hba, target, name, address, port, NULL, "");
  return 0;
}

int BuildTargetInfoList(const uint8_t* list, uint32_t length, NODA_Node* logical_hba, NODA_Node* send_target_portal,
                        NODA_Node* action, const char* params) {
  NODA_Node* function = NODA_find_enclosing_group(logical_hba, "iSCSIPhysicalHBA");
  NODA_Node* adapter = NODA_find_enclosing_group(logical_hba, "Vandrel");
  if (!list || !logical_hba || !function || !adapter) return 1;
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  if (length < 4) return 0;
  uint32_t count = u32_at(list);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:targetcount returned from f/w = %d\n", __func__, (int)count);
  if ((generation == VK_TYPE_VK2 || generation == VK_TYPE_VK3) && count > NODA_TL_OLDER_LIMIT)
    count = NODA_TL_OLDER_LIMIT;
  uint32_t added = 0, at = 4, i = 0;
  for (; i < count && at + NODA_TL_ENTRY_HEAD <= length; ++i) {
    const uint8_t* entry = list + at;
    const uint32_t claimed = u32_at(entry);
    /* The portals that lie within the list; the next entry follows the
     * claimed ones. */
    const uint32_t room = (length - at - NODA_TL_ENTRY_HEAD) / NODA_TL_PORTAL;
    const uint32_t portals = claimed < room ? claimed : room;
    char name[NODA_TL_NAME_SIZE + 1];
    snprintf(name, sizeof name, "%.*s", (int)strnlen((const char*)entry + 4, NODA_TL_NAME_SIZE),
             (const char*)entry + 4);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "targetname returned from f/w = %s, num_addr_entries = %d\n:", name,
             (int)claimed);
    const uint64_t size = NODA_TL_ENTRY_HEAD + (uint64_t)NODA_TL_PORTAL * (claimed ? claimed : 1);
    at = size > length - at ? length : at + (uint32_t)size;
    if (!name[0] || !NODA_data_text_ok(name)) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: entry %u has a name that cannot be kept, skipped\n", __func__,
               i);
      continue;
    }
    NODA_Node* target = NODA_find_target_by_name(logical_hba, name);
    if (!target) {
      target = setup_target(logical_hba, name, send_target_portal, action, params, NODA_TARGET_DISCOVERED);
      if (!target) continue;
      ++added;
    }
    for (uint32_t j = 0; j < portals; ++j)
      if (import_portal(logical_hba, target, name, entry + NODA_TL_ENTRY_HEAD + NODA_TL_PORTAL * j) != 0) return 1;
  }
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:Only %d of %d targets added.\n", __func__, (int)added, (int)count);
  return 0;
}

/* --- ISID qualifiers ------------------------------------------------------------------- */

typedef struct IsidUse {
  const char* target_name;
  const char* initiator_name;
  uint8_t used[65536 / 8];
  int all_taken; /* a matching session without both properties */
} IsidUse;

static void note_session(IsidUse* u, NODA_Node* session) {
  const char* initiator = NODA_stored_value(NODA_find_child(session, "SessionInitiatorName", NODA_KIND_PROPERTY));
  const char* qualifier = NODA_stored_value(NODA_find_child(session, "ISIDQualifier", NODA_KIND_PROPERTY));
  if (!initiator || !qualifier) {
    u->all_taken = 1;
    return;
  }
  if (strcasecmp(initiator, u->initiator_name) != 0) return;
  const unsigned long q = strtoul(qualifier, NULL, 16);
  if (q < 65536) u->used[q / 8] |= (uint8_t)(1u << (q % 8));
}

/* Every session of every target of that name in the tree. */
static void collect_isids(IsidUse* u) {
  NODA_Node* root = NODA_node_by_tag(0);
  for (NODA_Node* a = root ? NODA_find_first_instance(root, "Vandrel") : NULL; a; a = NODA_next_instance(a))
    for (NODA_Node* f = NODA_find_first_instance(a, "iSCSIPhysicalHBA"); f; f = NODA_next_instance(f))
      for (NODA_Node* l = NODA_find_first_instance(f, "LogicalHBA"); l; l = NODA_next_instance(l))
        for (NODA_Node* t = NODA_find_first_instance(l, "Target"); t; t = NODA_next_instance(t)) {
          const char* name = NODA_stored_value(NODA_find_child(t, "TargetISCSIName", NODA_KIND_PROPERTY));
          if (!name || strcasecmp(name, u->target_name) != 0) continue;
          for (NODA_Node* s = NODA_find_first_instance(t, "Session"); s; s = NODA_next_instance(s))
            note_session(u, s);
        }
}

static IsidUse* isid_use(const char* target_name, const char* initiator_name) {
  if (!target_name || !initiator_name) return NULL;
  IsidUse* u = (IsidUse*)NODA_malloc(sizeof *u);
  if (!u) return NULL;
  u->target_name = target_name;
  u->initiator_name = initiator_name;
  collect_isids(u);
  return u;
}

int NODA_isid_in_use(uint16_t qualifier, const char* target_name, const char* initiator_name) {
  IsidUse* u = isid_use(target_name, initiator_name);
  if (!u) return 1;
  const int used = u->all_taken || (u->used[qualifier / 8] >> (qualifier % 8) & 1);
  NODA_free(u);
  return used;
}

uint16_t NODA_get_free_isid(const char* target_name, const char* initiator_name) {
  IsidUse* u = isid_use(target_name, initiator_name);
  uint16_t q = NODA_ISID_NONE_FREE;
  if (u && !u->all_taken)
    for (uint32_t i = 0; i < NODA_ISID_NONE_FREE; ++i)
      if (!(u->used[i / 8] >> (i % 8) & 1)) {
        q = (uint16_t)i;
        break;
      }
  NODA_free(u);
  return q;
}
