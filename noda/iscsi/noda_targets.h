/* Targets, portals, send-target portals and sessions of an initiator:
 * lookups by property values, creation of a target or portal with its
 * first values, copies of login options and CHAP values between
 * login-options groups, and the address texts of the adapter's records. */
#ifndef NODA_ISCSI_NODA_TARGETS_H
#define NODA_ISCSI_NODA_TARGETS_H

#include <stddef.h>
#include <stdint.h>

#include "engine/noda_tree.h"
#include "iscsi/noda_iscsi_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Address records of the firmware: a type byte and 16 address bytes. Type
 * 0 none; any of the three lowest bits set IPv4 (first four bytes, in
 * network order); anything else IPv6. */
#define NODA_ADDRESS_NONE 0
#define NODA_ADDRESS_IPV4 1
#define NODA_ADDRESS_IPV6 16
#define NODA_ADDRESS_TEXT_SIZE 40

/* The parameter block of AddTarget that a target keeps: name, address and
 * port texts at these offsets of 1536 bytes. */
#define NODA_TARGET_PARAMS_SIZE 1536
#define NODA_TARGET_PARAM_NAME 0
#define NODA_TARGET_PARAM_ADDRESS 256
#define NODA_TARGET_PARAM_PORT 512

enum { NODA_TARGET_STATIC = 0, NODA_TARGET_DISCOVERED = 1 };

/* The first Target of the initiator whose TargetISCSIName equals 'name'
 * (letter case ignored); null when none. */
NODA_Node* NODA_find_target_by_name(NODA_Node* logical_hba, const char* name);
/* 0 with the instance number of the first TargetPortal whose address and
 * port equal the texts exactly (an empty port matches any); 1 when none. */
int validate_target_portal(NODA_Node* target, int32_t* instance, const char* address, const char* port);
/* The first TargetPortal whose address and port equal the texts exactly;
 * an empty text matches any value. */
NODA_Node* NODA_find_target_portal(NODA_Node* target, const char* address, const char* port);
/* 1 when a SendTargetPortal of 'discovery' has that IPAddress and
 * PortNumber (letter case ignored), else 0. */
int NODA_find_send_target_portal(NODA_Node* discovery, const char* address, const char* port);
/* The first instance of 'group' under 'parent' whose 'property' equals
 * 'value' (letter case ignored); null when none or at the first instance
 * whose property cannot be read. */
NODA_Node* NODA_find_instance_by_value(NODA_Node* parent, const char* group, const char* property, const char* value);
/* The Session whose Connection has that destination address and port
 * (letter case ignored); null when none, at an unreadable property or at
 * the first session without a connection. */
NODA_Node* NODA_find_session_by_destination(NODA_Node* target, const char* address, const char* port);

/* A new Target with its name, type, default ETO and the initiator's login
 * options. Null when a target of that name exists (last status untouched),
 * when all targets are in use (last status 156) or when a step fails (the
 * half-built target deleted). */
NODA_Node* setup_target(NODA_Node* logical_hba, const char* name, NODA_Node* creator, NODA_Node* action,
                        const char* params, int kind);
/* A new TargetPortal with address, port and portal group tag; null (and
 * nothing left) on failure. */
NODA_Node* setup_portal(NODA_Node* target, const char* address, const char* port, const char* tag);

/* Copies the CHAP values of the Authentication groups and, for modes 0-2,
 * the login options (a Target's stored directly). 0; 1 for a mode outside
 * 0-3 or a missing Authentication group. */
int NODA_copy_login_options(NODA_Node* destination, NODA_Node* source, int mode);

/* 1 when the adapter of a device index reports no extended time-out. */
int NODA_adapter_has_no_eto(int32_t device_index);
/* The target's ETO becomes the controller's default (or "N/A" on an
 * adapter without ETO). 0 or 1. */
int NODA_set_default_eto(NODA_Node* target, const NODA_Route* r);

/* The address text of a firmware record ("0.0.0.0" for type 0, dotted
 * IPv4, full-form IPv6, "" for an all-zero IPv6 address); 'out' holds
 * NODA_ADDRESS_TEXT_SIZE bytes. */
void ipaddr_to_string(const uint8_t address[16], char* out, uint8_t type);

/* Pairs of hex digits into bytes (a pair converts up to its first
 * non-digit); an odd last character is ignored. 0, or -1 for a null
 * pointer. */
int NODA_hex_to_bytes(const char* text, size_t length, uint8_t* out);
/* 1 when the first n characters are all hexadecimal digits. */
int NODA_is_hex_text(const char* text, size_t n);

#ifdef __cplusplus
}
#endif

#endif
