/* The profile resource descriptors of converged adapters: the query
 * buffer, bounded walks over descriptor lists, field access by layout,
 * the multichannel type names and codes, and the route adapter-wide
 * commands take (the first physical function, the adapter's path). Every
 * multichannel, profile and personality routine reads descriptors only
 * through these. */
#ifndef NODA_PORTCFG_NODA_PROFILE_DESC_H
#define NODA_PORTCFG_NODA_PROFILE_DESC_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_PROFILE_BUFFER 22620
#define NODA_PROFILE_SET_ONE 184 /* word 0, count, one 88-byte descriptor */
#define NODA_DESC_LENGTH 88
#define NODA_PORT_TYPES_LENGTH 68

enum {
  NODA_DESC_PCIE = 0x50,
  NODA_DESC_NIC = 0x51,
  NODA_DESC_ISCSI = 0x52,
  NODA_DESC_FCOE = 0x53,
  NODA_DESC_ROCE = 0x54,
  NODA_DESC_PORT = 0x55,
  NODA_DESC_PORT_TYPES = 0x56
};

/* Word 0 flags of a descriptor. */
#define NODA_DESC_LINK_WRITTEN (1u << 23)
#define NODA_DESC_BIT25 (1u << 25)
#define NODA_DESC_VLAN_WRITTEN (1u << 26)
#define NODA_DESC_VF_TEMPLATE (1u << 27)
#define NODA_DESC_BIT28 (1u << 28)
#define NODA_DESC_ACTIVE_NOW (1u << 30)
#define NODA_DESC_BIT31 (1u << 31)
#define NODA_LINK_DISABLED (1u << 9)

/* Little-endian fields of a buffer. */
uint32_t NODA_le32(const uint8_t* p);
uint16_t NODA_le16(const uint8_t* p);
void NODA_put_le32(uint8_t* p, uint32_t v);
void NODA_put_le16(uint8_t* p, uint16_t v);

/* One descriptor of a list: its bytes and length. Fields past the length
 * read 0, so a short descriptor never reads its neighbour. */
typedef struct NODA_Desc {
  const uint8_t* p;
  uint32_t length;
} NODA_Desc;
uint8_t NODA_desc_u8(NODA_Desc d, uint32_t offset);
uint32_t NODA_desc_u32(NODA_Desc d, uint32_t offset);
uint8_t NODA_desc_type(NODA_Desc d);
uint16_t NODA_desc_pf(NODA_Desc d);
int NODA_desc_vf_template(NODA_Desc d);
/* The link word, MAC address and bandwidth words of a NIC, iSCSI or FCoE
 * descriptor (offsets by type; -1 for another type). */
int32_t NODA_desc_link_offset(uint8_t type);
int32_t NODA_desc_mac_offset(uint8_t type);
int32_t NODA_desc_min_bw_offset(uint8_t type);
uint32_t NODA_desc_link(NODA_Desc d);

/* A walk over 'count' descriptors from byte 'first' of a buffer of 'size'
 * bytes. It ends at the count, at a descriptor of length 0, and at one
 * that would reach past the buffer, whatever the count claims. */
typedef struct NODA_DescWalk {
  const uint8_t* base;
  uint32_t size;
  uint32_t offset;
  uint32_t left;
} NODA_DescWalk;
void NODA_desc_walk_begin(NODA_DescWalk* w, const uint8_t* buffer, uint32_t size, uint32_t first, uint32_t count);
/* The walk over a profile query answer (u16 count at 0, from byte 4). */
void NODA_profile_walk_begin(NODA_DescWalk* w, const uint8_t* profile);
/* 1 with the next descriptor in 'd', 0 at the end. */
int NODA_desc_next(NODA_DescWalk* w, NODA_Desc* d);

/* "NIC", "iSCSI" or "FCoE" for a protocol descriptor type. */
const char* NODA_desc_protocol(uint8_t type);
/* MACAddress of a group as six lower-case hex bytes joined by '-'. */
void NODA_set_mac_property(NODA_Node* group, const uint8_t* mac);
/* The same text into the property 'name' of a group; 0, or 1 when missing. */
int NODA_set_mac_value(NODA_Node* group, const char* name, const uint8_t* mac);

/* A function number in any C base ("0x3", "3", "03"): 0 with the number;
 * 1 for an empty text, a negative number or trailing characters. */
int NODA_parse_function_number(const char* text, uint32_t* number);
/* FunctionNumber of the PCI group of a function group, as read ('text',
 * 256 bytes, may be null) and as a number ('number', may be null). 1 when
 * the group or property is missing or the number invalid, logged under
 * 'caller'. */
int NODA_pci_function_number(NODA_Node* function, char* text, uint32_t* number, const char* caller);

/* Function instances of a profile Port: one created by 'create' (logged
 * and null when none can be), and the first whose Protocol is "NIC" and
 * FunctionNumber 'number' (null when none). */
typedef NODA_Node* (*NODA_FunctionBuilder)(NODA_Node*, NODA_Node*, NODA_Node*, const char*);
NODA_Node* NODA_add_profile_function(NODA_Node* port, NODA_FunctionBuilder create, const char* caller);
NODA_Node* NODA_find_nic_profile_function(NODA_Node* port, const char* number);

/* --- multichannel types ------------------------------------------------------ */

/* The code of a type name (letter case ignored); 0 for none of them. */
uint8_t NODA_mc_type_code(const char* name);
/* The name of a code; null for 0, 9 and codes above 10. */
const char* NODA_mc_type_name(uint8_t code);
/* The text the port walk writes for a code (0 and 1 "None", 3 "JXFLEX",
 * 8 "JXFlEXQBG"); null for a code it does not write. */
const char* NODA_mc_profile_text(uint8_t code);
/* 1 when 'type' equals one item of the comma-separated list (letter case
 * significant). */
int NODA_mc_type_listed(const char* list, const char* type);

/* --- route of adapter-wide commands ---------------------------------------------- */

typedef struct NODA_AdapterRoute {
  NODA_Node* function; /* first iSCSIPhysicalHBA, else NICPhysicalHBA */
  int32_t device_index;
  uint8_t domain;
  uint8_t port;
  int32_t path;    /* the adapter instance's request path */
  int32_t adapter; /* the adapter's instance number */
} NODA_AdapterRoute;
/* 0 with the route of the adapter's first physical function; 1 when the
 * adapter has none (nothing recorded). */
int NODA_adapter_route(NODA_Node* adapter, NODA_AdapterRoute* route);

/* A cleared 22,620-byte profile query (type, id, flag in word 0) through
 * 'route'; the caller frees it with NODA_free. Null with status 16 when
 * no memory, with 278 when the query fails ('status' receives the
 * query's status when given). */
uint8_t* NODA_query_profile(const NODA_AdapterRoute* route, uint32_t type, uint32_t id, uint32_t flag,
                            int32_t* status);
/* The profile of the adapter's first physical function; null also
 * without one (nothing recorded then). */
uint8_t* NODA_get_profile(NODA_Node* adapter, uint32_t type, uint32_t id, uint32_t flag);

/* The generation of the adapter 'levels' above a node, the adapter into
 * 'adapter' (may be null); 1 (NODA_VK_TYPE_FAILED) when there is none or
 * its generation cannot be read. */
int32_t NODA_generation_above(NODA_Node* node, int levels, NODA_Node** adapter);
/* 'text' into a property's stored value and out to the caller; 0. */
int NODA_show_value(NODA_Node* property, char* value, const char* text);

/* 1 for the generations without profiles (VK2, VK3, Korsit). */
int NODA_profiles_unsupported(int32_t generation);
/* 1 when the library runs inside an SR-IOV virtual function. */
int NODA_in_virtual_function(void);
/* The guard of a callback inside a virtual function: "N/A" into 'value'
 * when given, last status 256; 1. */
int NODA_vf_refuse(char* value);

/* The ancestors of a node by generations (1 the parent); null when the
 * chain ends at ROOT first. */
NODA_Node* NODA_ancestor(NODA_Node* node, int generations);
/* A property read through its accessor into 'out' (256 bytes); 1 when
 * missing or failed ('out' empty then). */
int NODA_read_prop(NODA_Node* group, const char* name, char* out);

#ifdef __cplusplus
}
#endif

#endif
