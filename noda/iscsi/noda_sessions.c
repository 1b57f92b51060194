/*
 * Asks the adapter for session, connection and statistics data and stores it as text in the
 * matching groups of the tree. The property handlers at the end start this: each finds the owning
 * Session or initiator, takes device index, domain and port from the property's route, runs one
 * updater, and then returns the stored text through the default accessor. The updaters fill a raw
 * buffer with an ioctl call and pick fields out of it by byte offset. A Session or Connection is
 * tied to its adapter counterpart by the handle in its group's adapter context, so that context
 * has to be set before a refresh can find its data.
 */
#include "iscsi/noda_sessions.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_targets.h"

/* Copies with memcpy because the callers pass plain byte offsets, so the field need not be aligned
   for its type. The value is taken in host byte order, and the caller must make sure that the
   offset plus the field size stays inside the buffer. */
static uint16_t u16_at(const uint8_t* b, size_t at) {
  uint16_t v;
  memcpy(&v, b + at, sizeof v);
  return v;
}
static uint32_t u32_at(const uint8_t* b, size_t at) {
  uint32_t v;
  memcpy(&v, b + at, sizeof v);
  return v;
}
static uint64_t u64_at(const uint8_t* b, size_t at) {
  uint64_t v;
  memcpy(&v, b + at, sizeof v);
  return v;
}

/* A text field of the firmware, cut to its field when it has no NUL. */
static int set_text_field(NODA_Node* group, const char* name, const uint8_t* field, size_t size) {
  return NODA_set_child_value(group, name, "%.*s", (int)strnlen((const char*)field, size), (const char*)field);
}

/* The address text of a type byte and the 16 bytes after it. */
static int set_address(NODA_Node* group, const char* name, const uint8_t* record, size_t type_at) {
  char text[NODA_ADDRESS_TEXT_SIZE];
  ipaddr_to_string(record + type_at + 1, text, record[type_at]);
  return NODA_set_child_value(group, name, "%s", text);
}

/* Reads the adapter context as an array of 32-bit words, and word 1 is used as the handle for both
   sessions and connections. Moving the handle within either context struct would break the lookups
   here. Returns 0 when the group has no context, which get_session_attribs takes to mean that
   there is no handle. */
static uint32_t context_word(NODA_Node* group, int word) {
  NODA_GroupData* g = NODA_group_data(group);
  return g && g->adapter_context ? ((const uint32_t*)g->adapter_context)[word] : 0;
}

/* The pointer belongs to the group's data, so callers must not free it; null when the group has no
   data or no context. */
NODA_SessionContext* NODA_session_context(NODA_Node* session) {
  NODA_GroupData* g = NODA_group_data(session);
  return g ? (NODA_SessionContext*)g->adapter_context : NULL;
}

NODA_ConnectionContext* NODA_connection_context(NODA_Node* connection) {
  NODA_GroupData* g = NODA_group_data(connection);
  return g ? (NODA_ConnectionContext*)g->adapter_context : NULL;
}

/* Compares without regard to case against two of the texts of k_session_states, so a change to
   those texts must be made here too. A null status, "Logout failed" and "Deleted" all count as not
   down. */
int NODA_session_is_down(const char* status) {
  return status && (strcasecmp(status, "Closed") == 0 || strcasecmp(status, "Login failed") == 0);
}

/* --- the session record ------------------------------------------------------------ */

uint8_t* NODA_get_session_params(uint32_t session_handle, int32_t device_index, uint8_t logical_hba, uint8_t port) {
  uint8_t* record = (uint8_t*)NODA_malloc(NODA_SESSION_RECORD_SIZE);
  if (!record) {
    NODA_record_status(16);
    return NULL;
  }
  /* The record serves as request and reply: the handle written here tells the adapter which
     session to describe, and the same buffer is read back afterwards. */
  memcpy(record + NODA_SR_HANDLE, &session_handle, sizeof session_handle);
  int32_t status =
      ioctl_get_a_session(device_index, record, NODA_SESSION_RECORD_SIZE, logical_hba, port, NODA_PATH_ISCSI);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:ioctl_get_a_session failed with status = %d\n", __func__, status);
    NODA_record_status(85);
    NODA_free(record);
    return NULL;
  }
  /* Ownership passes to the caller, who releases the record with NODA_free. */
  return record;
}

/* The order is the priority, since the lookup stops at the first entry whose bit is set. Two
   different bits share the text "In Recovery". */
static const struct {
  uint32_t bit;
  const char* text;
} k_session_states[] = {{0x1, "Open"},         {0x20, "Closed"},         {0x2, "Login in Progress"},
                        {0x100, "Login failed"}, {0x800, "Logout failed"}, {0x1000, "In Recovery"},
                        {0x40, "In Recovery"},  {0x2000, "Deleted"}};

/* Several bits may be set at once and the earliest table entry wins: 0x21 gives "Open" although
   the "Closed" bit is set too, and 0x60 gives "Closed" rather than "In Recovery". With no known
   bit set, as for 0, the result is "Unknown". */
const char* NODA_session_state_text(uint32_t bits) {
  for (size_t i = 0; i < sizeof k_session_states / sizeof k_session_states[0]; ++i)
    if (bits & k_session_states[i].bit) return k_session_states[i].text;
  return "Unknown";
}

/* Finds the Connection under the session whose context holds the handle named in the record, then
   overwrites its attributes. Returns 1 when no Connection matches or when a store fails; a failed
   store does not stop the later ones, so the node may be partly updated. */
int NODA_update_connection_props(const uint8_t* record, NODA_Node* session) {
  if (!record || !session) return 1;
  /* The record has room for one connection, whatever the count says. */
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:Connection count is:%d\n", __func__,
           u16_at(record, NODA_SR_CONNECTIONS));
  const uint32_t handle = u32_at(record, NODA_SR_CONNECTION);
  NODA_Node* c = NODA_find_first_instance(session, "Connection");
  while (c && context_word(c, 1) != handle) c = NODA_next_instance(c);
  if (!c) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Invalid connection node.\n", __func__);
    return 1;
  }
  const uint32_t flags = u32_at(record, NODA_SR_CX_FLAGS);
  int failed = NODA_set_child_value(c, "iSCSIConnectionID", "%d", u16_at(record, NODA_SR_CX_ID));
  failed |= NODA_set_child_value(c, "Status", "%s",
                                 flags & NODA_CONNECTION_LOGGED_IN ? "Logged-in" : "Connection closed");
  failed |= NODA_set_child_value(c, "SourcePortNumber", "%d", u16_at(record, NODA_SR_CX_SOURCE_PORT));
  failed |= NODA_set_child_value(c, "DestinationPortNumber", "%d", u16_at(record, NODA_SR_CX_DESTINATION_PORT));
  failed |= set_address(c, "SourceIPAddress", record, NODA_SR_CX_SOURCE_TYPE);
  failed |= set_address(c, "DestinationIPAddress", record, NODA_SR_CX_DESTINATION_TYPE);
  /* Both branches write the two redirect properties, so a connection that is no longer redirected
     does not keep the old address and port. */
  if (flags & NODA_CONNECTION_REDIRECTED) {
    failed |= NODA_set_child_value(c, "RedirectedDestinationPort", "%d", u16_at(record, NODA_SR_CX_REDIRECTED_PORT));
    failed |= set_address(c, "RedirectedDestinationIPAddress", record, NODA_SR_CX_REDIRECTED_TYPE);
  } else {
    failed |= NODA_set_child_value(c, "RedirectedDestinationPort", "N/A");
    failed |= NODA_set_child_value(c, "RedirectedDestinationIPAddress", "N/A");
  }
  if (failed) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to set connection related properties.\n", __func__);
    return 1;
  }
  return 0;
}

/* Fetches one session record and uses it for both the Connection and the Session. Returns 1
   without calling the adapter when the session has no handle. */
int get_session_attribs(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* session) {
  const uint32_t handle = context_word(session, 1);
  if (!handle) return 1;
  uint8_t* record = NODA_get_session_params(handle, device_index, logical_hba, port);
  if (!record) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:pGetASessionParams is NULL.\n", __func__);
    NODA_record_status(85);
    return 1;
  }
  /* A failure here is only remembered, so the session's own attributes are still refreshed when
     its Connection is missing, though the function then returns 1. */
  int failed = NODA_update_connection_props(record, session);
  const uint8_t* isid = record + NODA_SR_ISID;
  failed |= NODA_set_child_value(session, "SessionTSIH", "%d", u16_at(record, NODA_SR_TSIH));
  /* The qualifier is the last two bytes of the ISID. For the bytes 40 00 01 37 00 0a, the ISID
     reads "40000137000a" and the qualifier "000a". */
  failed |= NODA_set_child_value(session, "ISIDQualifier", "%02x%02x", isid[4], isid[5]);
  failed |= NODA_set_child_value(session, "ISID", "%02x%02x%02x%02x%02x%02x", isid[0], isid[1], isid[2], isid[3],
                                 isid[4], isid[5]);
  failed |= NODA_set_child_value(session, "SessionStatus", "%s", NODA_session_state_text(u32_at(record, NODA_SR_STATE)));
  failed |= set_text_field(session, "SessionInitiatorName", record + NODA_SR_INITIATOR_NAME, NODA_SR_NAME_SIZE);
  /* The flag is a negative one: set means "False". For any logical HBA other than 0 the property
     is left as it was. */
  if (logical_hba == 0)
    failed |= NODA_set_child_value(session, "Persistent", "%s",
                                   u32_at(record, NODA_SR_OPTIONS) & NODA_SESSION_NOT_PERSISTENT ? "False" : "True");
  NODA_free(record);
  return failed ? 1 : 0;
}

/* --- statistics of the initiator --------------------------------------------------------- */

static NODA_Node* statistics_group(NODA_Node* initiator) {
  return initiator ? NODA_find_child(initiator, "iSCSIStatistics", NODA_KIND_GROUP) : NULL;
}

/* Returns 1 when the initiator is null, has no iSCSIStatistics group, or the adapter call fails,
   and in those cases nothing is stored. The return value otherwise depends on the stores from
   PortRowStatus onwards. */
int NODA_update_node_statistics(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* initiator) {
  NODA_Node* g = statistics_group(initiator);
  if (!g) return 1;
  uint8_t a[760] = {0};
  if (ioctl_get_node_attributes(device_index, a, logical_hba, port, NODA_PATH_ISCSI) != 0) {
    NODA_record_status(91);
    return 1;
  }
  /* The 16-bit value is sign-extended before it is printed in hex, so 0x8001 appears as ffff8001,
     while 0x0003 appears as 3. */
  NODA_set_child_value(g, "NodeRoles", "%x", (int)(int16_t)u16_at(a, 12));
  NODA_set_child_value(g, "PortalCount", "%x", u16_at(a, 14));
  NODA_set_child_value(g, "NodeCount", "%d", (int)u32_at(a, 0));
  int failed = NODA_set_child_value(g, "PortRowStatus", "%d", (int)u32_at(a, 724));
  failed |= NODA_set_child_value(g, "PortalRole", "%x", a[728]);
  failed |= NODA_set_child_value(g, "PortalProtocol", "%x", a[729]);
  failed |= NODA_set_child_value(g, "PortalTag", "%d", u16_at(a, 732));
  return failed ? 1 : 0;
}

/* Text of a failure-type code from a table; null above it (the text stays). */
static const char* table_text(const char* const* table, size_t n, uint32_t code) {
  return code < n ? table[code] : NULL;
}

/* Indexed by the failure code at byte 16 of the initiator statistics, so the order is fixed by the
   adapter's codes: code 1 gives "DigestErrors". The length 4 is passed separately at the call and
   must follow any change to the table. */
static const char* const k_session_failures[] = {"OtherErrors", "DigestErrors", "ConnectionTimeoutErrors",
                                                 "FormatErrors"};
/* Indexed by the failure code at byte 232 of the login statistics: code 3 gives
   "LoginRedirectFailure". Code 7 and above have no text, so the property keeps its previous value.
   The length 7 at the call has to match. */
static const char* const k_login_failures[] = {"UnknownFailure",
                                               "LoginAcceptFailure",
                                               "OtherFailure",
                                               "LoginRedirectFailure",
                                               "LoginAuthorizationFailure",
                                               "LoginAuthenticationFailure",
                                               "LoginNegotiationFailure"};

int NODA_update_initiator_statistics(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* initiator) {
  NODA_Node* g = statistics_group(initiator);
  if (!g) return 1;
  uint8_t a[264] = {0};
  if (ioctl_get_initiator_stats(device_index, a, logical_hba, port, NODA_PATH_ISCSI) != 0) {
    NODA_record_status(95);
    return 1;
  }
  int failed = NODA_set_child_value(g, "SessionCount", "%d", (int)u32_at(a, 8));
  failed |= NODA_set_child_value(g, "SessionFailureCount", "%d", (int)u32_at(a, 12));
  /* The name field takes bytes 20 to 243, directly before the digest error counter at 244. */
  failed |= set_text_field(g, "LastSessionRmtNodeName", a + 20, 224);
  const char* type = table_text(k_session_failures, 4, u32_at(a, 16));
  if (type) failed |= NODA_set_child_value(g, "LastSessionFailureType", "%s", type);
  failed |= NODA_set_child_value(g, "SessionDigestErrors", "%d", (int)u32_at(a, 244));
  failed |= NODA_set_child_value(g, "SessionFormatErrors", "%d", (int)u32_at(a, 252));
  failed |= NODA_set_child_value(g, "SessionConnectionTimeout", "%d", (int)u32_at(a, 248));
  return failed ? 1 : 0;
}

/* Property names in the order of the adapter's consecutive 32-bit counters. An entry's position
   gives its offset, so inserting or reordering names would put counts under the wrong property. */
static const char* const k_login_counters[] = {"LoginAcceptRsps", "LoginOtherFailRsps", "LoginRedirectRsps",
                                               "LoginAuthFailRsps", "LoginAuthFails",    "LoginNegoFails",
                                               "LogoutNormals",   "LogoutOthers"};

int NODA_update_login_statistics(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* initiator) {
  NODA_Node* g = statistics_group(initiator);
  if (!g) return 1;
  uint8_t a[520] = {0};
  if (ioctl_get_login_stats(device_index, a, logical_hba, port, NODA_PATH_ISCSI) != 0) {
    NODA_record_status(96);
    return 1;
  }
  int failed = NODA_set_child_value(g, "LoginFailures", "%d", (int)u32_at(a, 224));
  failed |= NODA_set_child_value(g, "LastFailureTime", "%d", (int)u32_at(a, 228));
  const char* type = table_text(k_login_failures, 7, u32_at(a, 232));
  if (type) failed |= NODA_set_child_value(g, "LastFailureType", "%s", type);
  failed |= set_text_field(g, "LastTgtFailureName", a + 236, 224);
  /* The type byte is at 467 and the 16 address bytes follow at 468 to 483. */
  failed |= set_address(g, "LastTgtFailureAddr", a, 467);
  /* Counter i is at byte 488 + 4 * i: "LoginAcceptRsps" at 488 and "LogoutOthers" at 516. The last
     one ends at 520, exactly the size of the buffer, so another name needs a larger buffer too. */
  for (size_t i = 0; i < sizeof k_login_counters / sizeof k_login_counters[0]; ++i)
    failed |= NODA_set_child_value(g, k_login_counters[i], "%d", (int)u32_at(a, 488 + 4 * i));
  return failed ? 1 : 0;
}

/* --- statistics of a session ---------------------------------------------------------------- */

uint32_t* NODA_active_session_ids(int32_t device_index, uint8_t logical_hba, uint8_t port, uint32_t* count,
                                    int32_t* status) {
  uint8_t query[12] = {0};
  const uint32_t kind = NODA_ACTIVE_SESSION_IDS_KIND;
  memcpy(query, &kind, sizeof kind);
  uint16_t size = 0;
  *status = ioctl_get_active_session_ids_size(device_index, query, &size, logical_hba, port);
  /* The status of the size query is left for the caller. A successful query with size 0 therefore
     gives null with status 0, which NODA_update_session_statistics returns as success without
     touching the tree. */
  if (*status != 0 || size == 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_WARNING, "session_buffer_size = 0\n");
    NODA_record_status(31);
    return NULL;
  }
  /* At least the 8-byte header is allocated. This keeps the read of the count inside the buffer
     and stops the unsigned length - 8 below from wrapping around. */
  const uint32_t length = size < 8 ? 8 : size;
  uint8_t* list = (uint8_t*)NODA_malloc(length);
  if (!list) {
    NODA_record_status(16);
    *status = 1;
    return NULL;
  }
  /* The first word carries the kind on the way in and is read as the number of sessions after the
     call. */
  memcpy(list, &kind, sizeof kind);
  if (ioctl_get_active_session_ids(device_index, list, length, logical_hba, port, NODA_PATH_ISCSI) != 0) {
    NODA_record_status(84);
    NODA_free(list);
    *status = 1;
    return NULL;
  }
  /* The count is the firmware's; the handles are what the list holds. */
  uint32_t n = u32_at(list, 0);
  /* For a list of 24 bytes there is room for (24 - 8) / 4 = 4 handles, so a reported count of 10
     is cut to 4 and the copy below stays within the list. */
  if (n > (length - 8) / 4) n = (length - 8) / 4;
  /* Room for one handle is taken even when there are none, so that an empty list still gives a
     non-null result and null keeps its meaning of nothing delivered. The caller frees the array. */
  uint32_t* handles = (uint32_t*)NODA_malloc((n ? n : 1) * sizeof *handles);
  if (!handles) {
    NODA_record_status(16);
    NODA_free(list);
    *status = 1;
    return NULL;
  }
  memcpy(handles, list + 8, n * sizeof *handles);
  NODA_free(list);
  *count = n;
  *status = 0;
  return handles;
}

/* Takes one record of the session attributes reply, already matched to the session by its handle.
   Returns 1 when the session has no iSCSISessionStatistics group or a store fails. */
static int store_session_counters(NODA_Node* session, const uint8_t* r) {
  NODA_Node* g = NODA_find_child(session, "iSCSISessionStatistics", NODA_KIND_GROUP);
  if (!g) return 1;
  int failed = set_text_field(g, "SessionTargetAlias", r + 40, 32);
  failed |= NODA_set_child_value(g, "SessionDirection", "%d", (int)u32_at(r, 4));
  failed |= NODA_set_child_value(g, "CmdPdus", "%ld", (long)u32_at(r, 72));
  failed |= NODA_set_child_value(g, "RspPdus", "%ld", (long)u32_at(r, 76));
  failed |= NODA_set_child_value(g, "TxDataOctetsHigh", "%llu", (unsigned long long)u64_at(r, 80));
  failed |= NODA_set_child_value(g, "RxDataOctetsHigh", "%llu", (unsigned long long)u64_at(r, 88));
  failed |= NODA_set_child_value(g, "CxnTimeoutErrors", "%d", (int)u32_at(r, 100));
  failed |= NODA_set_child_value(g, "DigestErrors", "%d", (int)u32_at(r, 96));
  return failed ? 1 : 0;
}

/* Lists the active handles, then asks for their attributes batch by batch until the record of this
   session turns up. Returns the adapter's own status when a call fails, and 1 when the session is
   not among the active ones. */
int NODA_update_session_statistics(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* session) {
  uint32_t count = 0;
  int32_t status = 0;
  uint32_t* handles = NODA_active_session_ids(device_index, logical_hba, port, &count, &status);
  if (!handles) return status;
  uint8_t* payload = (uint8_t*)NODA_malloc(NODA_SESSION_ATTRIBS_SIZE);
  if (!payload) {
    NODA_record_status(16);
    NODA_free(handles);
    return 1;
  }
  /* Kept apart from the handle because context_word gives 0 both for a missing context and for a
     handle of 0. */
  const int has_context = NODA_group_data(session) && NODA_group_data(session)->adapter_context;
  const uint32_t wanted = context_word(session, 1);
  int result = 1; /* not found in any batch */
  for (uint32_t first = 0; first < count; first += NODA_SESSION_ATTRIBS_BATCH) {
    /* The last round asks only for the handles that remain: if the count is one above the batch
       size, the second round asks for a single handle. The subtraction cannot wrap, since first is
       below count here. */
    const uint32_t n = count - first < NODA_SESSION_ATTRIBS_BATCH ? count - first : NODA_SESSION_ATTRIBS_BATCH;
    /* The reply of the previous round is still in this buffer, so it is cleared before the next
       request is built. Handles go out from byte 8, and the reply's records start at the same
       place. */
    memset(payload, 0, NODA_SESSION_ATTRIBS_SIZE);
    const uint32_t magic = NODA_SESSION_ATTRIBS_MAGIC;
    memcpy(payload, &magic, 4);
    memcpy(payload + 4, &n, 4);
    memcpy(payload + 8, handles + first, n * 4);
    status = ioctl_get_session_attributes(device_index, payload, NODA_SESSION_ATTRIBS_SIZE, logical_hba, port,
                                          NODA_PATH_ISCSI);
    if (status != 0) {
      /* Status 35 is recorded as it is, any other failure as 92; the caller still gets the
         unchanged status. */
      NODA_record_status(status == 35 ? 35 : 92);
      result = status;
      break;
    }
    /* Without a context there is no handle to look for, so a successful first call ends the search
       with 0 and nothing is stored. */
    if (!has_context) {
      result = status;
      break;
    }
    const uint8_t* found = NULL;
    for (uint32_t i = 0; i < n && !found; ++i) {
      const uint8_t* r = payload + 8 + (size_t)i * NODA_SESSION_ATTRIBS_RECORD;
      /* Matches on the handle in the first word of each record rather than on position, so the
         reply need not keep the order of the request. */
      if (u32_at(r, 0) == wanted) found = r;
    }
    if (found) {
      result = store_session_counters(session, found);
      break;
    }
  }
  /* The loop leaves by break and not by return, so that both buffers are released here on every
     outcome. */
  NODA_free(payload);
  NODA_free(handles);
  return result;
}

/* --- accessors ------------------------------------------------------------------------------- */

typedef int (*GroupUpdater)(int32_t, uint8_t, uint8_t, NODA_Node*);

/* Refreshes the group two levels above the property (its LogicalHBA or
 * Session), then copies the stored text. */
static int refresh_and_copy(NODA_Node* property, char* value, GroupUpdater update) {
  /* The property sits in a statistics group, whose parent is the node the updater expects. */
  NODA_Node* owner = property && property->parent ? property->parent->parent : NULL;
  const NODA_Route r = NODA_route_of(property);
  /* Any failure of the updater becomes 1 here, and the value buffer is not filled with the old
     text. */
  if (!owner || update(r.device_index, r.domain, r.port, owner) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

/* Reading a single property refreshes the whole set that its updater covers, so each read costs at
   least one adapter call. The mode is ignored, and the access is always handled as a get. */
int handle_NodeStatistics(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return refresh_and_copy(property, value, NODA_update_node_statistics);
}
int handle_initiator_statistics_props(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return refresh_and_copy(property, value, NODA_update_initiator_statistics);
}
int handle_LoginStatistics(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return refresh_and_copy(property, value, NODA_update_login_statistics);
}
int handle_SessionStatistics(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return refresh_and_copy(property, value, NODA_update_session_statistics);
}

/* The alias the target announced, as its first session's statistics
 * report it (the firmware is asked); a target without a session has none. */
int handle_TargetAlias(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* target = property ? property->parent : NULL;
  if (!target) return 1;
  /* Stays empty when the target has no session, so an alias stored earlier is replaced by an empty
     text. */
  char alias[NODA_VALUE_SIZE] = "";
  NODA_Node* session = NODA_find_first_instance(target, "Session");
  if (session) {
    NODA_Node* statistics = NODA_find_child(session, "iSCSISessionStatistics", NODA_KIND_GROUP);
    if (!statistics || NODA_get_child_property(statistics, "SessionTargetAlias", alias) != 0) return 1;
  }
  /* The alias is first stored in the property itself, because the default accessor then answers
     from the property's own value. */
  if (NODA_set_own_value(property, "%s", alias) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

/* The session of a Session or Connection property: the refresh's own
 * status when it fails. */
static int session_props(NODA_Node* property, NODA_Node* session, char* value) {
  const NODA_Route r = NODA_route_of(property);
  const int status = get_session_attribs(r.device_index, r.domain, r.port, session);
  if (status != 0) return status;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_session_props(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return session_props(property, property ? property->parent : NULL, value);
}
/* A Connection property goes up two levels to its Session, because the adapter is asked by session
   handle and the session record also carries the connection's data. */
int handle_connection_props(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return session_props(property, property && property->parent ? property->parent->parent : NULL, value);
}
