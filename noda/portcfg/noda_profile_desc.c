/*
 * Decodes the packed little-endian buffers that describe an adapter's profiles and supplies the
 * tree, type-name and route helpers used around them. Asking for an adapter's profile resolves a
 * route through its first physical function, packs a request word and sends it; the answer comes
 * back in the same heap buffer. A walk then hands out one descriptor at a time, and the field
 * readers check offsets against that descriptor's length. Descriptors point into the buffer, so it
 * must stay allocated until the last one has been read.
 */
#include "portcfg/noda_profile_desc.h"
#include "portcfg/noda_port_route.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "common/noda_common.h"
#include "device/noda_devstate.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_tree.h"
#include "maint/noda_controller_type.h"

/* Building the value from single bytes makes it independent of host byte order and alignment;
   bytes 01 02 00 00 give 0x201. Each byte is widened before its shift, so a top byte of 0x80 or
   more does not overflow a signed int. */
uint32_t NODA_le32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t NODA_le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
void NODA_put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
void NODA_put_le16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

uint8_t NODA_desc_u8(NODA_Desc d, uint32_t offset) { return offset < d.length ? d.p[offset] : 0; }
/* All four bytes must lie inside the descriptor, otherwise the whole word reads 0 rather than a
   partial value. With length 52 the last readable word starts at 48. */
uint32_t NODA_desc_u32(NODA_Desc d, uint32_t offset) { return offset + 4 <= d.length ? NODA_le32(d.p + offset) : 0; }
uint8_t NODA_desc_type(NODA_Desc d) { return NODA_desc_u8(d, 0); }
/* The number is the 10-bit field at bits 16 to 25 of the word at byte 4: 0x00030000 gives function
   3. */
uint16_t NODA_desc_pf(NODA_Desc d) { return (uint16_t)(NODA_desc_u32(d, 4) >> 16 & 0x3FF); }
int NODA_desc_vf_template(NODA_Desc d) { return (NODA_desc_u32(d, 0) & NODA_DESC_VF_TEMPLATE) != 0; }

int32_t NODA_desc_link_offset(uint8_t type) {
  return type == NODA_DESC_NIC ? 44 : type == NODA_DESC_ISCSI ? 32 : type == NODA_DESC_FCOE ? 52 : -1;
}
int32_t NODA_desc_mac_offset(uint8_t type) {
  return type == NODA_DESC_NIC ? 10 : type == NODA_DESC_ISCSI ? 14 : type == NODA_DESC_FCOE ? 40 : -1;
}
int32_t NODA_desc_min_bw_offset(uint8_t type) {
  return type == NODA_DESC_NIC ? 48 : type == NODA_DESC_ISCSI ? 36 : type == NODA_DESC_FCOE ? 56 : -1;
}
uint32_t NODA_desc_link(NODA_Desc d) {
  /* The -1 for a type without a link word has to be caught while still signed; cast to unsigned it
     would become a huge offset. */
  const int32_t at = NODA_desc_link_offset(NODA_desc_type(d));
  return at < 0 ? 0 : NODA_desc_u32(d, (uint32_t)at);
}

void NODA_desc_walk_begin(NODA_DescWalk* w, const uint8_t* buffer, uint32_t size, uint32_t first, uint32_t count) {
  w->base = buffer;
  w->size = size;
  w->offset = first;
  w->left = count;
}

void NODA_profile_walk_begin(NODA_DescWalk* w, const uint8_t* profile) {
  NODA_desc_walk_begin(w, profile, NODA_PROFILE_BUFFER, 4, NODA_le16(profile));
}

int NODA_desc_next(NODA_DescWalk* w, NODA_Desc* d) {
  if (!w->base || w->left == 0 || w->offset + 2 > w->size) return 0;
  const uint32_t length = w->base[w->offset + 1];
  /* A zero length would keep the walk on the same bytes, so it ends the list just as an overlong
     one does. Clearing left makes later calls return 0 as well. */
  if (length == 0 || w->offset + length > w->size) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_WARNING, "%s:descriptor at %u of length %u ends the list\n", __func__,
             w->offset, length);
    w->left = 0;
    return 0;
  }
  d->p = w->base + w->offset;
  d->length = length;
  w->offset += length;
  --w->left;
  return 1;
}

const char* NODA_desc_protocol(uint8_t type) {
  return type == NODA_DESC_NIC ? "NIC" : type == NODA_DESC_ISCSI ? "iSCSI" : "FCoE";
}

void NODA_set_mac_property(NODA_Node* group, const uint8_t* m) { NODA_set_mac_value(group, "MACAddress", m); }

int NODA_set_mac_value(NODA_Node* group, const char* name, const uint8_t* m) {
  return NODA_set_child_value(group, name, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

int NODA_parse_function_number(const char* text, uint32_t* number) {
  uint32_t value = 0;
  /* The limit equals the 10-bit field that NODA_desc_pf extracts, so an accepted number can match
     a descriptor; 0x400 is refused. */
  if (NODA_parse_c_number(text, &value) != 0 || value > 0x3FF) return 1;
  if (number) *number = value;
  return 0;
}

int NODA_pci_function_number(NODA_Node* function, char* text, uint32_t* number, const char* caller) {
  char scratch[NODA_VALUE_SIZE];
  char* out = text ? text : scratch;
  out[0] = '\0';
  NODA_Node* pci = function ? NODA_find_child(function, "PCI", NODA_KIND_GROUP) : NULL;
  if (!pci) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get pci node\n", caller);
    return 1;
  }
  if (NODA_read_prop(pci, "FunctionNumber", out) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get function number\n", caller);
    return 1;
  }
  /* A caller that passes no number gets the text unchecked; on an invalid number the text buffer
     still holds what was read. */
  if (number && NODA_parse_function_number(out, number) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: pf_number is invalid\n", caller);
    return 1;
  }
  return 0;
}

NODA_Node* NODA_add_profile_function(NODA_Node* port, NODA_FunctionBuilder create, const char* caller) {
  NODA_Node* fn = create(port, NULL, NULL, NULL);
  if (!fn) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to initialize Port Function.\n", caller);
  return fn;
}

NODA_Node* NODA_find_nic_profile_function(NODA_Node* port, const char* number) {
  for (NODA_Node* fn = NODA_find_first_instance(port, "Function"); fn; fn = NODA_next_instance(fn)) {
    char protocol[256], fnum[256];
    NODA_read_prop(fn, "Protocol", protocol);
    NODA_read_prop(fn, "FunctionNumber", fnum);
    /* The numbers are compared as text, so 0x3 finds 0x3 but not 3; the caller must format its
       number the way it was stored. A failed read leaves an empty string, which matches no NIC. */
    if (strcasecmp(protocol, "NIC") == 0 && strcasecmp(fnum, number) == 0) return fn;
  }
  return NULL;
}

/* --- multichannel types ------------------------------------------------------ */

static const struct {
  const char* name;
  uint8_t code;
} k_mc_types[] = {{"None", 1},  {"UMC", 2},  {"JXFlex", 3},    {"vNIC1", 4}, {"NPAR", 5},
                  {"UFP", 6},   {"vNIC2", 7}, {"JXFlexQBG", 8}, {"JXUMC", 10}};

uint8_t NODA_mc_type_code(const char* name) {
  for (size_t i = 0; name && i < sizeof k_mc_types / sizeof k_mc_types[0]; ++i)
    if (strcasecmp(name, k_mc_types[i].name) == 0) return k_mc_types[i].code;
  return 0;
}

const char* NODA_mc_type_name(uint8_t code) {
  for (size_t i = 0; i < sizeof k_mc_types / sizeof k_mc_types[0]; ++i)
    if (k_mc_types[i].code == code) return k_mc_types[i].name;
  return NULL;
}

const char* NODA_mc_profile_text(uint8_t code) {
  /* Position is the code, so entries cannot be reordered, and the null at 9 keeps JXUMC at 10.
     Some spellings differ from k_mc_types only in letter case, which NODA_mc_type_code ignores. */
  static const char* const k_texts[] = {"None", "None", "UMC", "JXFLEX", "vNIC1", "NPAR",
                                        "UFP",  "vNIC2", "JXFlEXQBG", NULL,    "JXUMC"};
  return code < sizeof k_texts / sizeof k_texts[0] ? k_texts[code] : NULL;
}

int NODA_mc_type_listed(const char* list, const char* type) {
  const size_t n = strlen(type);
  for (const char* item = list; item && *item;) {
    const char* end = strchr(item, ',');
    const size_t len = end ? (size_t)(end - item) : strlen(item);
    /* Comparing lengths first stops a type from matching a longer item that begins with it. Spaces
       are not trimmed: in "NPAR, UMC" the second item is " UMC" and does not match UMC. */
    if (len == n && strncmp(item, type, n) == 0) return 1;
    item = end ? end + 1 : NULL;
  }
  return 0;
}

/* --- route and query ---------------------------------------------------------- */

int NODA_adapter_route(NODA_Node* adapter, NODA_AdapterRoute* route) {
  memset(route, 0, sizeof *route);
  route->function = adapter ? NODA_first_physical_function(adapter) : NULL;
  if (!route->function) return 1;
  const NODA_Route r = NODA_route_of(route->function);
  route->device_index = r.device_index;
  route->domain = r.domain;
  route->port = r.port;
  route->adapter = NODA_instance_number(adapter);
  route->path = NODA_get_adapter_ioctl_path(route->adapter);
  return 0;
}

uint8_t* NODA_query_profile(const NODA_AdapterRoute* route, uint32_t type, uint32_t id, uint32_t flag,
                            int32_t* status) {
  uint8_t* buffer = (uint8_t*)NODA_malloc(NODA_PROFILE_BUFFER);
  if (!buffer) {
    NODA_record_status(16);
    if (status) *status = 1;
    return NULL;
  }
  memset(buffer, 0, NODA_PROFILE_BUFFER);
  /* The id takes bits 0 to 7, the type bits 8 and 9, the flag bit 10; type 2 with id 5 packs to
     0x205, and type 0 with the flag to 0x400. Higher bits of each argument are dropped. */
  NODA_put_le32(buffer, (id & 0xFF) | (type & 3) << 8 | (flag & 1) << 10);
  const int32_t s = ioctl_get_profile_config(route->device_index, buffer, NODA_PROFILE_BUFFER, route->domain,
                                             route->port, route->path);
  if (status) *status = s;
  if (s != 0) {
    NODA_free(buffer);
    NODA_record_status(278);
    return NULL;
  }
  return buffer;
}

uint8_t* NODA_get_profile(NODA_Node* adapter, uint32_t type, uint32_t id, uint32_t flag) {
  NODA_AdapterRoute route;
  if (NODA_adapter_route(adapter, &route) != 0) return NULL;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG,
           "%s:vk_port_number = %d,port_number = %d,logical_hba = %d,profile_id = %u,query_type = %u\n", __func__,
           route.device_index, route.port, route.domain, id, type);
  return NODA_query_profile(&route, type, id, flag, NULL);
}

NODA_Node* NODA_ancestor(NODA_Node* node, int generations) {
  for (int i = 0; node && i < generations; ++i) {
    NODA_Node* parent = node->parent;
    /* A node that is its own parent counts as the end of the chain, so asking for too many
       generations gives null instead of that node again. */
    if (!parent || parent == node) return NULL;
    node = parent;
  }
  return node;
}

int NODA_read_prop(NODA_Node* group, const char* name, char* out) {
  out[0] = '\0';
  if (!group || NODA_get_child_property(group, name, out) != 0) {
    out[0] = '\0';
    return 1;
  }
  return 0;
}

int32_t NODA_generation_above(NODA_Node* node, int levels, NODA_Node** adapter) {
  NODA_Node* a = NODA_ancestor(node, levels);
  if (adapter) *adapter = a;
  return a ? NODA_get_controller_type(a) : NODA_VK_TYPE_FAILED;
}

int NODA_show_value(NODA_Node* property, char* value, const char* text) {
  NODA_set_own_value(property, "%s", text);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int NODA_profiles_unsupported(int32_t generation) { return generation >= 2 && generation <= 4; }

int NODA_in_virtual_function(void) { return noda_glob.virtual_function != 0; }

int NODA_vf_refuse(char* value) {
  if (value) snprintf(value, NODA_VALUE_SIZE, "N/A");
  NODA_record_status(256);
  return 1;
}
