/* A port's DCBX configuration: the record the firmware keeps per
 * parameter set (administrator, operational, peer), the translation
 * between the record and the property texts of the DCBX subtree, the
 * DCBX state and mode, the protocol counters and QCN. */
#ifndef NODA_PORTCFG_NODA_DCBX_H
#define NODA_PORTCFG_NODA_DCBX_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The DCBX configuration record (little-endian). Version 1 adds the QCN
 * priorities and ready map after the version-0 bytes. */
#define NODA_DCBX_RECORD_SIZE 312
#define NODA_DCBX_RECORD_V1_SIZE 368
enum {
  NODA_DCBX_STATE = 0,        /* read request: the parameter set */
  NODA_DCBX_WRITE_COUNT = 1,  /* write request: valid TLV entries */
  NODA_DCBX_COUNT = 2,        /* read response: valid TLV entries */
  NODA_DCBX_NUM_PG = 3,
  NODA_DCBX_PG_FLAGS = 4,
  NODA_DCBX_PFC_FLAGS = 8,
  NODA_DCBX_QCN_FLAGS = 12,
  NODA_DCBX_APP_FLAGS = 16,
  NODA_DCBX_BANDWIDTH = 24,   /* 8 bytes, PG 0-7 */
  NODA_DCBX_PRIORITY_PG = 32, /* 4-byte slot per priority, PG in its first byte */
  NODA_DCBX_PFC = 64,         /* 8 bytes, priority 0-7 */
  NODA_DCBX_TLV_TABLE = 72,
  NODA_DCBX_CNPV = 312,
  NODA_DCBX_READY = 316
};
#define NODA_DCBX_TLV_ENTRY 16
#define NODA_DCBX_TLV_ENTRIES 15
/* Entry fields: protocol u16, selector, valid, OUI u32, priority bytes. */
enum { NODA_TLV_PROTOCOL = 0, NODA_TLV_SELECTOR = 2, NODA_TLV_VALID = 3, NODA_TLV_OUI = 4, NODA_TLV_PRIORITIES = 8 };
#define NODA_DCBX_PG15 15
enum { NODA_DCBX_ADMINISTRATOR = 0, NODA_DCBX_OPERATIONAL = 1, NODA_DCBX_PEER = 2 };
/* Feature flag bits. */
#define NODA_FEATURE_ENABLED (1u << 0)
#define NODA_FEATURE_ADVERTISE (1u << 1)
#define NODA_FEATURE_WILLING (1u << 2)
#define NODA_FEATURE_SYNCED (1u << 3)
#define NODA_FEATURE_NOT_APPLICABLE (1u << 30)
#define NODA_FEATURE_ERROR (1u << 31)

/* The parameter set a group of the DCBX subtree reads. */
int NODA_dcbx_parameter_set(NODA_Node* group);
/* Reads parameter set 'set' of the port above 'node' into 'record'
 * (NODA_DCBX_RECORD_SIZE or, with 'version1', the larger form); the
 * command's status. */
int32_t NODA_dcbx_read(NODA_Node* node, int set, int version1, uint8_t* record);
/* Writes a request built with NODA_dcbx_write_request; the command's status. */
int32_t NODA_dcbx_write(NODA_Node* node, int version1, uint8_t* request);
/* The write request from a read response: only the fields a write
 * carries (the response's byte 2 goes into byte 1). */
void NODA_dcbx_write_request(const uint8_t* response, uint8_t* request, int version1);
/* Bit p set when priority byte p of a TLV entry is 1. */
uint8_t NODA_dcbx_tlv_priorities(const uint8_t* entry);

int NODA_get_feature_vars(int32_t vk_port, int32_t port, int32_t logical_hba, NODA_Node* group, int32_t adapter);
int NODA_set_feature_vars(int32_t vk_port, int32_t port, int32_t logical_hba, NODA_Node* property,
                          const char* value, int32_t adapter);
/* 'flag' becomes 1 (and the node's OperationalMode "N/A") when an
 * operating descriptor of mode 0 or 2 is found; 0, or 1 on failure. */
int NODA_get_operating_value(int32_t vk_port, int32_t logical_hba, int32_t port, NODA_Node* node, int* flag);
/* NODA_get_feature_vars / NODA_set_feature_vars with the addressing of
 * the node. */
int NODA_feature_vars_of(NODA_Node* group);
int NODA_set_feature_vars_of(NODA_Node* property, const char* value);

int get_port_vars(int32_t vk_port, int32_t port, int32_t logical_hba, NODA_Node* port_group);
int NODA_get_QCN_props(int32_t vk_port, int32_t port, int32_t logical_hba, NODA_Node* group, int32_t adapter);
int NODA_set_QCN_props(int32_t vk_port, int32_t port, int32_t logical_hba, NODA_Node* property, const char* value,
                       int32_t adapter);

int handle_pfc_feature_vars(NODA_Node* property, char* value, int mode);
int handle_pg_feature_vars(NODA_Node* property, char* value, int mode);
int handle_app_feature_vars(NODA_Node* property, char* value, int mode);
int handle_pg15_membership(NODA_Node* property, char* value, int mode);
int handle_bwg_props(NODA_Node* property, char* value, int mode);
int handle_DCBXState(NODA_Node* property, char* value, int mode);
int handle_DCBXMode(NODA_Node* property, char* value, int mode);
int handle_dcbx_port_vars(NODA_Node* property, char* value, int mode);
int handle_dcbx_stats_props(NODA_Node* property, char* value, int mode);
int handle_update_qcn_props(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
