/* The read side of the initiator's sessions: the session record the
 * firmware keeps for a session handle, the Session and Connection
 * properties made from it, and the statistics of an initiator and of a
 * session. Every value is asked for when one of its group's properties is
 * read; nothing is kept beyond the stored texts. */
#ifndef NODA_ISCSI_NODA_SESSIONS_H
#define NODA_ISCSI_NODA_SESSIONS_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Contexts of a Session and of its Connection (16 bytes each, owned by
 * the group). */
typedef struct NODA_SessionContext {
  uint32_t device_index;
  uint32_t session_handle;
  uint32_t reserved;
  uint32_t portal_group_tag;
} NODA_SessionContext;
typedef struct NODA_ConnectionContext {
  uint32_t reserved;
  uint32_t connection_handle;
  uint32_t reserved2[2];
} NODA_ConnectionContext;

/* The session record (answer of the session query), offsets. */
#define NODA_SESSION_RECORD_SIZE 1164
enum {
  NODA_SR_HANDLE = 0,
  NODA_SR_STATE = 4,          /* u32 state bits */
  NODA_SR_ISID = 8,           /* 6 bytes; 12 and 13 the qualifier */
  NODA_SR_TSIH = 14,          /* u16 */
  NODA_SR_OPTIONS = 16,       /* u32: 0x1 not persistent, 0x100 boot, 0x400 second boot kind */
  NODA_SR_CONNECTIONS = 20,   /* u16 */
  NODA_SR_TARGET_NAME = 24,   /* char[224] */
  NODA_SR_INITIATOR_NAME = 248, /* char[224] */
  NODA_SR_NEGOTIATED = 472,   /* session part of the login parameter block */
  NODA_SR_CONNECTION = 492,   /* the first (only) connection record */
  NODA_SR_CX_FLAGS = 496,     /* u32: 0x1 logged in, 0x4 redirected */
  NODA_SR_CX_SOURCE_PORT = 500,
  NODA_SR_CX_DESTINATION_PORT = 502,
  NODA_SR_CX_REDIRECTED_PORT = 504,
  NODA_SR_CX_ID = 506,
  NODA_SR_CX_SOURCE_TYPE = 515, /* address type, 16 bytes after it */
  NODA_SR_CX_DESTINATION_TYPE = 539,
  NODA_SR_CX_REDIRECTED_TYPE = 563,
  NODA_SR_CX_NEGOTIATED = 584 /* connection part of the login parameter block */
};
#define NODA_SR_NAME_SIZE 224
#define NODA_SESSION_OPEN 0x1u
#define NODA_SESSION_NOT_PERSISTENT 0x1u
#define NODA_CONNECTION_LOGGED_IN 0x1u
#define NODA_CONNECTION_REDIRECTED 0x4u

/* Session attributes: request and answer. */
#define NODA_SESSION_ATTRIBS_SIZE 62916
#define NODA_SESSION_ATTRIBS_MAGIC 0xA1B2C3D4u
#define NODA_SESSION_ATTRIBS_RECORD 1276
#define NODA_SESSION_ATTRIBS_BATCH 49
#define NODA_ACTIVE_SESSION_IDS_KIND 0xC0u

/* The context of a Session or Connection group; null when it has none. */
NODA_SessionContext* NODA_session_context(NODA_Node* session);
NODA_ConnectionContext* NODA_connection_context(NODA_Node* connection);
/* 1 for the SessionStatus texts of a session that is not logged in
 * ("Closed", "Login failed"; letter case ignored). */
int NODA_session_is_down(const char* status);
/* The SessionStatus text of a record's state bits, the first bit that is
 * set deciding: 0x1 "Open", 0x20 "Closed", 0x2, 0x100, 0x800, 0x1000 and
 * 0x40, 0x2000; "Unknown" for none. */
const char* NODA_session_state_text(uint32_t bits);

/* The handles of the active sessions (free with NODA_free) and their
 * count, or null with 'status' set: the size query's result (0 for an empty
 * list; last status 31) or 1 (last status 16 or 84). */
uint32_t* NODA_active_session_ids(int32_t device_index, uint8_t logical_hba, uint8_t port, uint32_t* count,
                                  int32_t* status);
/* A new session record (free with NODA_free), or null (last status 85). */
uint8_t* NODA_get_session_params(uint32_t session_handle, int32_t device_index, uint8_t logical_hba, uint8_t port);
/* The Session group's properties and its connection from a fresh record.
 * 0 or 1. */
int get_session_attribs(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* session);
/* The Connection whose context holds the record's connection handle. */
int NODA_update_connection_props(const uint8_t* record, NODA_Node* session);

/* The iSCSIStatistics group of a LogicalHBA: node attributes, initiator
 * counters and login counters; the iSCSISessionStatistics of a Session.
 * 0 or 1, or the status of the failed step. */
int NODA_update_node_statistics(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* initiator);
int NODA_update_initiator_statistics(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* initiator);
int NODA_update_login_statistics(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* initiator);
int NODA_update_session_statistics(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* session);

/* Accessors: statistics of the initiator and the session, the session's
 * and the connection's own properties (read-only; the mode is ignored). */
int handle_NodeStatistics(NODA_Node* property, char* value, int mode);
int handle_initiator_statistics_props(NODA_Node* property, char* value, int mode);
int handle_LoginStatistics(NODA_Node* property, char* value, int mode);
int handle_SessionStatistics(NODA_Node* property, char* value, int mode);
int handle_session_props(NODA_Node* property, char* value, int mode);
int handle_connection_props(NODA_Node* property, char* value, int mode);
/* TargetAlias of a Target: its first session's SessionTargetAlias, read
 * through that property's accessor; "" without a session. */
int handle_TargetAlias(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
