#include "iscsi/noda_session_list.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_eto.h"
#include "iscsi/noda_iscsi_bytes.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_login.h"
#include "iscsi/noda_luns.h"
#include "iscsi/noda_sessions.h"
#include "iscsi/noda_targets.h"
#include "schema/noda_schema.h"

/* The connection entry of a session record seen as a login parameter
 * block: its negotiated part starts at the block's connection part. */
#define RECORD_BLOCK (NODA_SR_CX_NEGOTIATED - NODA_LP_CONNECTION_PART)
/* Most sessions a Target refresh removes at once. */
#define MAX_DROPPED_SESSIONS 1024

static NODA_Node* group_of(NODA_Node* node, const char* name) {
  return node ? NODA_find_child(node, name, NODA_KIND_GROUP) : NULL;
}

static const char* yes_no(int set) { return set ? "Yes" : "No"; }
static const char* digest(uint8_t v) { return v == 1 ? "CRC32C" : "None"; }

/* "None", "One-Way CHAP", "Mutual CHAP"; null for any other combination. */
static const char* chap_method(const uint8_t* block) {
  const uint8_t chap = block[NODA_LP_CHAP];
  const uint32_t mutual = NODA_le32(block, NODA_LP_MUTUAL_CHAP);
  if (chap == 0) return "None";
  if (chap == 1 && mutual == 0) return "One-Way CHAP";
  if (chap == 1 && mutual == 1) return "Mutual CHAP";
  return NULL;
}

/* A CHAP value of the block: its length word bounds it, and the field
 * bounds the length (names 255 characters, secrets 16 bytes). */
static int set_chap_text(NODA_Node* group, const char* name, const uint8_t* block, size_t at, size_t length_at,
                         size_t most) {
  size_t n = NODA_le16(block, length_at);
  if (n > most) n = most;
  n = strnlen((const char*)block + at, n);
  return NODA_set_child_value(group, name, "%.*s", (int)n, (const char*)block + at) != 0;
}

int NODA_set_session_negotiated_props(NODA_Node* group, const uint8_t* p) {
  if (!group || !p) return 1;
  const uint8_t flags = p[NODA_LP_FLAGS];
  int failed = NODA_set_child_value(group, "InitialR2T", "%s", yes_no(flags & NODA_LP_R2T));
  failed |= NODA_set_child_value(group, "ImmediateData", "%s", yes_no(flags & NODA_LP_IMMEDIATE_DATA));
  char r2t[NODA_VALUE_SIZE] = "", immediate[NODA_VALUE_SIZE] = "";
  failed |= NODA_get_child_property(group, "InitialR2T", r2t);
  failed |= NODA_get_child_property(group, "ImmediateData", immediate);
  /* Without immediate data and with R2T first, no burst goes unsolicited. */
  if (strcasecmp(immediate, "No") == 0 && strcasecmp(r2t, "Yes") == 0)
    failed |= NODA_set_child_value(group, "FirstBurstLength", "Irrelevant");
  else
    failed |= NODA_set_child_value(group, "FirstBurstLength", "%u", NODA_le32(p, NODA_LP_FIRST_BURST));
  failed |= NODA_set_child_value(group, "MaxConnections", "%u", NODA_le16(p, NODA_LP_MAX_CONNECTIONS));
  failed |= NODA_set_child_value(group, "MaxBurstLength", "%u", NODA_le32(p, NODA_LP_MAX_BURST));
  failed |= NODA_set_child_value(group, "MaxOutstandingR2T", "%u", NODA_le16(p, NODA_LP_MAX_R2T));
  failed |= NODA_set_child_value(group, "DataPDUInOrder", "%s", yes_no(flags & 0x04));
  failed |= NODA_set_child_value(group, "DataSequenceInOrder", "%s", yes_no(flags & 0x08));
  failed |= NODA_set_child_value(group, "DefaultTime2Wait", "%u", NODA_le16(p, NODA_LP_TIME2WAIT));
  failed |= NODA_set_child_value(group, "DefaultTime2Retain", "%u", NODA_le16(p, NODA_LP_TIME2RETAIN));
  failed |= NODA_set_child_value(group, "ErrorRecoveryLevel", "%u", p[NODA_LP_ERROR_RECOVERY]);
  return failed;
}

int NODA_set_login_options_from_connection(NODA_Node* node, const uint8_t* block) {
  if (!node || !block) return 1;
  const int is_target = strcasecmp(node->name, "Target") == 0;
  NODA_Node* options = group_of(node, is_target ? "TargetLoginOptions" : "SessionLoginOptions");
  NODA_Node* auth = group_of(options, "Authentication");
  if (!options || !auth) return 1;
  NODA_set_child_value(options, "HeaderDigest", "%s", digest(block[NODA_LP_HEADER_DIGEST]));
  NODA_set_child_value(options, "DataDigest", "%s", digest(block[NODA_LP_DATA_DIGEST]));
  const char* method = chap_method(block);
  if (method) NODA_set_child_value(auth, "AuthenticationMethod", "%s", method);
  int failed = set_chap_text(auth, "InitiatorCHAPName", block, NODA_LP_INITIATOR_CHAP_NAME,
                             NODA_LP_INITIATOR_NAME_LENGTH, NODA_LP_CHAP_NAME_SIZE - 1);
  failed |= set_chap_text(auth, "InitiatorSecret", block, NODA_LP_INITIATOR_SECRET, NODA_LP_INITIATOR_SECRET_LENGTH,
                          NODA_LP_SECRET_SIZE);
  failed |= set_chap_text(auth, "TargetCHAPName", block, NODA_LP_TARGET_CHAP_NAME, NODA_LP_TARGET_NAME_LENGTH,
                          NODA_LP_CHAP_NAME_SIZE - 1);
  failed |= set_chap_text(auth, "TargetSecret", block, NODA_LP_TARGET_SECRET, NODA_LP_TARGET_SECRET_LENGTH,
                          NODA_LP_SECRET_SIZE);
  return failed;
}

int NODA_set_connection_negotiated_props(NODA_Node* group, const uint8_t* block) {
  if (!group || !block) return 1;
  int failed = NODA_set_child_value(group, "HeaderDigest", "%s", digest(block[NODA_LP_HEADER_DIGEST]));
  failed |= NODA_set_child_value(group, "DataDigest", "%s", digest(block[NODA_LP_DATA_DIGEST]));
  failed |= NODA_set_child_value(group, "TCPMSS", "%u", NODA_le32(block, NODA_LP_TCP_MSS));
  const char* method = chap_method(block);
  if (method) failed |= NODA_set_child_value(group, "AuthenticationMethod", "%s", method);
  return failed;
}

/* --- sessions and connections ------------------------------------------------------------ */

NODA_Node* NODA_add_session(NODA_Node* target, int32_t device_index, uint32_t session_handle, const uint8_t* negotiated,
                            NODA_Node* creator, NODA_Node* action, char* work, const char* portal_group_tag) {
  NODA_Node* s = create_Session(target, creator, action, work);
  if (!s) return NULL;
  NODA_SessionContext* sc = (NODA_SessionContext*)NODA_malloc(sizeof *sc);
  if (!sc) {
    NODA_record_status(16);
    NODA_delete_group_with_contexts(s);
    return NULL;
  }
  memset(sc, 0, sizeof *sc);
  sc->device_index = (uint32_t)device_index;
  sc->session_handle = session_handle;
  sc->portal_group_tag = portal_group_tag ? (uint32_t)strtoul(portal_group_tag, NULL, 10) : 0;
  NODA_group_data(s)->adapter_context = sc;
  if (negotiated) NODA_set_session_negotiated_props(group_of(s, "SessionNegotiatedLoginOptions"), negotiated);
  NODA_Node* to = group_of(s, "SessionLoginOptions");
  NODA_Node* from = group_of(target, "TargetLoginOptions");
  if (!to || !from || NODA_copy_login_options(to, from, 0) != 0) {
    NODA_delete_group_with_contexts(s);
    return NULL;
  }
  return s;
}

NODA_Node* NODA_add_connection(NODA_Node* session, uint32_t connection_handle, const uint8_t* negotiated) {
  NODA_Node* c = create_Connection(session, NULL, NULL, NULL);
  if (!c) return NULL;
  NODA_ConnectionContext* cc = (NODA_ConnectionContext*)NODA_malloc(sizeof *cc);
  if (!cc) {
    NODA_record_status(16);
    NODA_delete_node(c);
    return NULL;
  }
  memset(cc, 0, sizeof *cc);
  cc->connection_handle = connection_handle;
  NODA_group_data(c)->adapter_context = cc;
  if (negotiated) NODA_set_connection_negotiated_props(group_of(c, "ConnectionNegotiatedLoginOptions"), negotiated);
  return c;
}

/* The work-block texts of a record's connection entry. */
static void describe_connection(const uint8_t* record, char* work) {
  memset(work, 0, NODA_SESSION_WORK_SIZE);
  ipaddr_to_string(record + NODA_SR_CX_DESTINATION_TYPE + 1, work + NODA_SW_ADDRESS,
                   record[NODA_SR_CX_DESTINATION_TYPE]);
  snprintf(work + NODA_SW_PORT, NODA_VALUE_SIZE, "%u", NODA_le16(record, NODA_SR_CX_DESTINATION_PORT));
  snprintf(work + NODA_SW_INITIATOR, NODA_VALUE_SIZE, "%.*s",
           (int)strnlen((const char*)record + NODA_SR_INITIATOR_NAME, NODA_SR_NAME_SIZE),
           (const char*)record + NODA_SR_INITIATOR_NAME);
  snprintf(work + NODA_SW_ISID, NODA_VALUE_SIZE, "%02x%02x", record[NODA_SR_ISID + 4], record[NODA_SR_ISID + 5]);
}

int NODA_check_for_duplicate_session(NODA_Node* target, int32_t device_index, uint8_t domain, uint8_t port,
                                     const char* work, int* found, NODA_Node** session, NODA_Node** connection) {
  *found = 0;
  for (NODA_Node* s = NODA_find_first_instance(target, "Session"); s; s = NODA_next_instance(s)) {
    const NODA_SessionContext* sc = NODA_session_context(s);
    if (!sc) return 335;
    uint8_t* record = NODA_get_session_params(sc->session_handle, device_index, domain, port);
    if (!record) return 1;
    char seen[NODA_SESSION_WORK_SIZE];
    describe_connection(record, seen);
    const uint32_t handle = NODA_le32(record, NODA_SR_CONNECTION);
    NODA_free(record);
    for (NODA_Node* c = NODA_find_first_instance(s, "Connection"); c; c = NODA_next_instance(c)) {
      const NODA_ConnectionContext* cc = NODA_connection_context(c);
      if (!cc || cc->connection_handle != handle) continue;
      if (strcmp(seen + NODA_SW_ADDRESS, work + NODA_SW_ADDRESS) == 0 &&
          strcmp(seen + NODA_SW_PORT, work + NODA_SW_PORT) == 0 &&
          strtoul(seen + NODA_SW_ISID, NULL, 16) == strtoul(work + NODA_SW_ISID, NULL, 16) &&
          strcasecmp(seen + NODA_SW_INITIATOR, work + NODA_SW_INITIATOR) == 0) {
        *found = 1;
        *session = s;
        *connection = c;
        return 0;
      }
    }
  }
  return 0;
}

/* A new Session with its Connection for the record's connection entry. */
static int mirror_session(NODA_Node* target, const uint8_t* record, int32_t device_index, uint8_t domain, uint8_t port,
                          NODA_Node* login, char* work, const char* tag) {
  const uint8_t* block = record + RECORD_BLOCK;
  const uint32_t state = NODA_le32(record, NODA_SR_STATE);
  const uint32_t options = NODA_le32(record, NODA_SR_OPTIONS);
  if (state & NODA_SESSION_OPEN) NODA_set_login_options_from_connection(target, block);
  char address[NODA_VALUE_SIZE], port_text[NODA_VALUE_SIZE];
  snprintf(address, sizeof address, "%.*s", NODA_VALUE_SIZE - 1, work + NODA_SW_ADDRESS);
  snprintf(port_text, sizeof port_text, "%.*s", NODA_VALUE_SIZE - 1, work + NODA_SW_PORT);
  NODA_Node* s = NODA_add_session(target, device_index, NODA_le32(record, NODA_SR_HANDLE),
                                  record + NODA_SR_NEGOTIATED, target, login, work, tag);
  if (!s) return 1;
  int failed = NODA_set_child_value(s, "iSCSIBoot", "%s", options & 0x100u ? "True" : "False");
  if (domain == 0)
    failed |= NODA_set_child_value(s, "Persistent", "%s", options & NODA_SESSION_NOT_PERSISTENT ? "False" : "True");
  NODA_set_login_options_from_connection(target, block);
  if (get_eto_prop(device_index, domain, port, target) != 0) return 1;
  NODA_Node* c = NODA_add_connection(s, NODA_le32(record, NODA_SR_CONNECTION), block);
  if (!c) return 1;
  failed |= NODA_set_child_value(s, "ISIDQualifier", "%02x%02x", record[NODA_SR_ISID + 4], record[NODA_SR_ISID + 5]);
  failed |= NODA_set_child_value(s, "SessionInitiatorName", "%.*s",
                                 (int)strnlen((const char*)record + NODA_SR_INITIATOR_NAME, NODA_SR_NAME_SIZE),
                                 (const char*)record + NODA_SR_INITIATOR_NAME);
  failed |= NODA_set_child_value(c, "DestinationIPAddress", "%s", address);
  failed |= NODA_set_child_value(c, "DestinationPortNumber", "%s", port_text);
  failed |= NODA_set_child_value(s, "SessionStatus", "%s", NODA_session_state_text(state));
  return failed ? 1 : 0;
}

/* One active session: its target found, its one connection mirrored or
 * updated. 0, 1 to end the walk, or -1 for a session of another target. */
static int mirror_one(NODA_Node* logical_hba, NODA_Node* only, const uint8_t* record, int32_t device_index,
                      uint8_t domain, uint8_t port, char* work) {
  char name[NODA_SR_NAME_SIZE + 1];
  snprintf(name, sizeof name, "%.*s", (int)strnlen((const char*)record + NODA_SR_TARGET_NAME, NODA_SR_NAME_SIZE),
           (const char*)record + NODA_SR_TARGET_NAME);
  NODA_Node* target = only;
  if (only) {
    char have[NODA_VALUE_SIZE] = "";
    if (NODA_get_child_property(only, "TargetISCSIName", have) != 0 || strcasecmp(have, name) != 0) return -1;
  } else if (!(target = NODA_find_target_by_name(logical_hba, name))) {
    NODA_record_status(19);
    return 1;
  }
  NODA_Node* login = NODA_find_child(target, "Login", NODA_KIND_ACTION);
  /* The record has room for one connection: a surplus the count claims is
   * not there to mirror. */
  if (NODA_le16(record, NODA_SR_CONNECTIONS) == 0) return 0;
  describe_connection(record, work);
  NODA_Node* portal = NODA_find_target_portal(target, work + NODA_SW_ADDRESS, work + NODA_SW_PORT);
  char tag[NODA_VALUE_SIZE] = "";
  if (!portal || NODA_get_child_property(portal, "PortalGroupTag", tag) != 0) return 1;
  int found = 0;
  NODA_Node *session = NULL, *connection = NULL;
  if (NODA_check_for_duplicate_session(target, device_index, domain, port, work, &found, &session, &connection) != 0)
    return 1;
  const uint8_t* block = record + RECORD_BLOCK;
  if (!found) return mirror_session(target, record, device_index, domain, port, login, work, tag);
  NODA_set_login_options_from_connection(session, block);
  NODA_set_connection_negotiated_props(group_of(connection, "ConnectionNegotiatedLoginOptions"), block);
  return 0;
}

int get_all_sessions(NODA_Node* logical_hba, int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* target,
                     NODA_Node* action, char* work) {
  (void)action;
  char own[NODA_SESSION_WORK_SIZE];
  if (!work) work = own;
  uint32_t count = 0;
  int32_t status = 0;
  uint32_t* handles = NODA_active_session_ids(device_index, domain, port, &count, &status);
  if (!handles) return status;
  if (count == 0 && target) NODA_delete_group_instances(target, "Session");
  int result = 0;
  for (uint32_t i = 0; i < count && result == 0; ++i) {
    uint8_t* record = NODA_get_session_params(handles[i], device_index, domain, port);
    if (!record) {
      result = 1;
      break;
    }
    const int one = mirror_one(logical_hba, target, record, device_index, domain, port, work);
    NODA_free(record);
    if (one > 0) result = 1;
  }
  NODA_free(handles);
  return result;
}

/* --- the Target refresh ---------------------------------------------------------------------- */

int group_Target(NODA_Node* target) {
  if (!target) return 0;
  const NODA_Route r = NODA_route_of(target);
  char work[NODA_SESSION_WORK_SIZE] = "";
  /* Sessions the adapter no longer answers for go first: their records
   * cannot be read, and the duplicate test of the mirror would stop at
   * them (after an adapter restart every old handle is such a one). */
  NODA_Node* dropped[MAX_DROPPED_SESSIONS];
  int n = 0;
  for (NODA_Node* s = NODA_find_first_instance(target, "Session"); s && n < MAX_DROPPED_SESSIONS;
       s = NODA_next_instance(s)) {
    const NODA_SessionContext* sc = NODA_session_context(s);
    if (sc && get_session_attribs((int32_t)sc->device_index, r.domain, r.port, s) != 0) dropped[n++] = s;
  }
  for (int i = 0; i < n; ++i) NODA_delete_group_with_contexts(dropped[i]);
  get_all_sessions(target->parent, r.device_index, r.domain, r.port, target, NULL, work);
  char changed[NODA_VALUE_SIZE] = "";
  NODA_Node* rescan = NODA_find_child(target, "ReScanLUNS", NODA_KIND_ACTION);
  const int status = NODA_refresh_target_luns(target, r.domain, r.port, target, rescan, work, changed);
  if ((status == 0 || status == 90) && strcmp(changed, "1") == 0) NODA_rescan_disks(target, r.domain, r.port);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "Leaving %s\n", __func__);
  return 0;
}

/* The session's attributes, through its own context: -1 without one. */
static int refresh_session(NODA_Node* session) {
  const NODA_SessionContext* sc = NODA_session_context(session);
  if (!sc) return -1;
  const NODA_Route r = NODA_route_of(session);
  return get_session_attribs((int32_t)sc->device_index, r.domain, r.port, session) != 0;
}

int group_Session(NODA_Node* session) { return refresh_session(session) == 1 ? 1 : 0; }

int group_LUN(NODA_Node* lun) {
  NODA_Node* target = lun ? lun->parent : NULL;
  for (NODA_Node* s = target ? NODA_find_first_instance(target, "Session") : NULL; s; s = NODA_next_instance(s))
    if (refresh_session(s) == 0) return 0;
  return 1;
}
