/*
 * Reads and changes the SR-IOV state of a PCI function, for the physical NIC and for the active
 * and configured profiles. The NIC accessor tries the profile commands first; when these return
 * NODA_SRIOV_OTHER_ROUTE or NODA_SRIOV_UNKNOWN_OPCODE, it turns to the older per-generation
 * functions. Readers store their result as the SRIOVState child, which the default accessor then
 * hands out. The active profile has no such second route, and the configured profile works on its
 * file instead of asking the adapter.
 */
#include "portcfg/noda_sriov.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "common/noda_common.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_tree.h"
#include "maint/noda_controller_type.h"
#include "portcfg/noda_config_prof.h"
#include "portcfg/noda_profile_desc.h"

#define FW_CONFIG_SIZE 156
#define FW_CAPABILITIES 120
#define FW_NO_SRIOV 0x40u
#define PCIE_SRIOV 12
#define PCIE_STATE 13
#define PCIE_TYPE 14
#define PCIE_VFS 16
#define PCIE_FLAGS 20
#define PCIE_CHANGEABLE (1u << 28)
#define PCIE_TYPE_NIC 1
#define SET_ONE_SIZE 22624
#define PORT_TYPES_FIRST 52
#define COMMON_TYPE 0x40

static int same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }
static int enabling(const char* value) { return !same(value, "Disabled"); }

int NODA_sriov_capability_off(NODA_Node* function) {
  const NODA_Route r = NODA_route_of(function);
  uint8_t config[FW_CONFIG_SIZE] = {0};
  /* A failed query leaves the capability word zero, so the result is 0 and the callers go on to
     ask for the state itself. */
  if (ioctl_get_fw_config(r.device_index, config, r.domain, r.port, NODA_PATH_NIC) != 0) memset(config, 0, sizeof config);
  return (NODA_le32(config + FW_CAPABILITIES) & FW_NO_SRIOV) != 0;
}

/* --- the profile route ------------------------------------------------------------------ */

int NODA_get_SRIOVState(int32_t generation, NODA_Node* function, NODA_Node* adapter, const char* number,
                        uint32_t query_type, NODA_Node* target) {
  (void)adapter;
  /* Returned before anything is logged or recorded, since the NIC accessor takes it as a signal to
     use the Korsit query, not as an error. Further down, 'function' supplies only the route; the
     result goes to 'target'. */
  if (generation == VK_TYPE_KORSIT) return NODA_SRIOV_OTHER_ROUTE;
  uint32_t pf = 0;
  if (NODA_parse_function_number(number, &pf) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:pf_number is invalid\n", __func__);
    return 1;
  }
  uint8_t* profile = (uint8_t*)NODA_malloc(NODA_PROFILE_BUFFER);
  if (!profile) {
    NODA_record_status(16);
    return 1;
  }
  memset(profile, 0, NODA_PROFILE_BUFFER);
  /* The query type sits in bits 8 and 9: type 2, which the active profile asks for, becomes 0x200,
     and the NIC's type 0 leaves the word zero. */
  NODA_put_le32(profile, (query_type & 3) << 8);
  const NODA_Route r = NODA_route_of(function);
  const int32_t status =
      ioctl_get_profile_config(r.device_index, profile, NODA_PROFILE_BUFFER, r.domain, r.port, NODA_PATH_NIC);
  if (status != 0) {
    NODA_free(profile);
    /* Passed back without recording a status, so that the fallback can report its own outcome. */
    if (status == NODA_SRIOV_UNKNOWN_OPCODE) return status;
    NODA_record_status(278);
    return 1;
  }
  NODA_DescWalk w;
  NODA_Desc d;
  /* The last matching descriptor decides. */
  for (NODA_profile_walk_begin(&w, profile); NODA_desc_next(&w, &d);) {
    if (NODA_desc_type(d) != NODA_DESC_PCIE || NODA_desc_pf(d) != pf) continue;
    const uint8_t state = NODA_desc_u8(d, PCIE_SRIOV);
    /* With the changeable bit clear, N/A wins over whatever the state byte holds. With it set, a
       byte above 1 stores nothing; without a matching descriptor the earlier value stays too, and
       the result is still 0. */
    if (!(NODA_desc_u32(d, PCIE_FLAGS) & PCIE_CHANGEABLE))
      NODA_set_child_value(target, "SRIOVState", "N/A");
    else if (state <= 1)
      NODA_set_child_value(target, "SRIOVState", "%s", state ? "Enabled" : "Disabled");
  }
  NODA_free(profile);
  return 0;
}

/* One PCIe function descriptor of 88 bytes at 'out' from 'source'. */
static void put_pcie(uint8_t* out, NODA_Desc source) {
  memset(out, 0, NODA_DESC_LENGTH);
  /* A short source leaves the tail zero and a long one is cut, so the type and length are written
     afterwards to make the header agree with the 88 bytes stored. */
  memcpy(out, source.p, source.length < NODA_DESC_LENGTH ? source.length : NODA_DESC_LENGTH);
  out[0] = NODA_DESC_PCIE;
  out[1] = NODA_DESC_LENGTH;
  out[3] &= (uint8_t)~0xC0; /* word 0 bits 30 and 31 */
}

/* Changes the state by the command the generation takes: VK3 gets a single descriptor, generations
   past the first test get a full list through NODA_set_sli_sriov_state. Returns 0, 1 or one of the
   two route codes; with a route code no status was recorded here and the caller may try
   NODA_set_legacy_sriov_state. */
int NODA_set_SRIOVState(int32_t generation, NODA_Node* function, int32_t device_index, uint8_t logical_hba,
                        uint8_t port, const char* value, NODA_Node* adapter) {
  if (generation == VK_TYPE_VK2 || generation == VK_TYPE_KORSIT) return NODA_SRIOV_OTHER_ROUTE;
  char state[NODA_VALUE_SIZE];
  if (NODA_read_prop(function, "SRIOVState", state) != 0) return 1;
  /* N/A stands for a state that cannot be changed, so the request ends before anything is sent. */
  if (same(state, "N/A")) {
    NODA_record_status(247);
    return 1;
  }
  uint32_t pf = 0;
  if (NODA_pci_function_number(function, NULL, &pf, __func__) != 0) return 1;
  if (generation == VK_TYPE_VK3) {
    uint8_t* request = (uint8_t*)NODA_malloc(SET_ONE_SIZE);
    if (!request) {
      NODA_record_status(16);
      return 1;
    }
    memset(request, 0, SET_ONE_SIZE);
    NODA_put_le32(request + 4, 1);
    uint8_t* d = request + 8;
    d[0] = NODA_DESC_PCIE;
    d[1] = NODA_DESC_LENGTH;
    /* The function number fills the ten bits from 16 to 25: function 3 becomes 0x00030000. */
    NODA_put_le32(d + 4, (pf & 0x3FF) << 16);
    d[PCIE_SRIOV] = enabling(value) ? 1 : 0;
    d[PCIE_STATE] = 255;
    d[PCIE_TYPE] = PCIE_TYPE_NIC;
    const int32_t status = ioctl_set_profile_config(device_index, request, SET_ONE_SIZE, logical_hba, port, NODA_PATH_NIC);
    NODA_free(request);
    if (status == NODA_SRIOV_UNKNOWN_OPCODE) return status;
    if (status != 0) {
      NODA_record_status(283);
      return 1;
    }
  } else if (NODA_set_sli_sriov_state(adapter, pf, value, device_index, logical_hba, port, NODA_PATH_NIC) != 0) {
    return 1;
  }
  NODA_record_status(252);
  return 0;
}

/* The PCIe descriptors of the flagged query, merged with the current list. */
typedef struct PcieEntries {
  /* One block of fixed 88-byte rows, owned by the caller of collect_entries and released with
     NODA_free. */
  uint8_t (*d)[NODA_DESC_LENGTH];
  uint32_t count;
} PcieEntries;

static int collect_entries(const uint8_t* flagged, PcieEntries* e) {
  NODA_DescWalk w;
  NODA_Desc d;
  uint32_t k = 0;
  /* A first pass counts the PCIe descriptors so that one allocation holds them; the second fills
     the rows in list order, which merge_current relies on. */
  for (NODA_profile_walk_begin(&w, flagged); NODA_desc_next(&w, &d);) k += NODA_desc_type(d) == NODA_DESC_PCIE;
  e->count = 0;
  e->d = (uint8_t(*)[NODA_DESC_LENGTH])NODA_malloc((k ? k : 1) * NODA_DESC_LENGTH);
  if (!e->d) {
    NODA_record_status(16);
    return 1;
  }
  for (NODA_profile_walk_begin(&w, flagged); NODA_desc_next(&w, &d);)
    if (NODA_desc_type(d) == NODA_DESC_PCIE) put_pcie(e->d[e->count++], d);
  return 0;
}

static uint16_t entry_pf(const uint8_t* d) { return (uint16_t)(NODA_le32(d + 4) >> 16 & 0x3FF); }

/* Merges the current list into the entries in step with a cursor; returns
 * the number of port descriptors of the current list. */
static uint32_t merge_current(const uint8_t* current, PcieEntries* e) {
  /* Both lists must name the functions in the same order, because neither the cursor nor the walk
     goes back. */
  NODA_DescWalk w;
  NODA_Desc d;
  uint32_t total = 0, ports = 0;
  for (NODA_profile_walk_begin(&w, current); NODA_desc_next(&w, &d);) {
    ++total;
    ports += NODA_desc_type(d) == NODA_DESC_PORT;
  }
  NODA_profile_walk_begin(&w, current);
  int have = NODA_desc_next(&w, &d);
  uint32_t cursor = 0;
  for (uint32_t step = 0; have && step < total; ++step) {
    /* The cursor test also keeps entry_pf from reading past the last entry once all of them are
       used. */
    if (NODA_desc_type(d) != NODA_DESC_PCIE || cursor >= e->count) {
      have = NODA_desc_next(&w, &d);
      continue;
    }
    /* On a match the current settings replace the flagged ones and both sides advance. On a
       mismatch only the cursor moves, so the same descriptor meets the next entry: with entries 0,
       1, 2 and a current list of functions 0 and 2 followed by a port, entry 1 is marked and
       function 2 then meets entry 2. */
    if (NODA_desc_pf(d) == entry_pf(e->d[cursor])) {
      put_pcie(e->d[cursor++], d);
      have = NODA_desc_next(&w, &d);
    } else {
      /* A function the current list lacks stays as configured, disabled. */
      e->d[cursor][PCIE_STATE] = 0;
      e->d[cursor][PCIE_TYPE] = PCIE_TYPE_NIC;
      ++cursor;
    }
  }
  return ports;
}

/* The request holds a row for each PCIe function of the flagged query, not just for 'pf', so the
   settings of the others are gathered first and sent along with the change. The tree must already
   hold a ConfiguredProfile with a ProfileId. */
int NODA_set_sli_sriov_state(NODA_Node* adapter, uint32_t pf, const char* value, int32_t device_index,
                             uint8_t logical_hba, uint8_t port, int32_t path) {
  NODA_Node* pm = NODA_find_child(adapter, "ProfileManagement", NODA_KIND_GROUP);
  NODA_Node* cp = pm ? NODA_find_child(pm, "ConfiguredProfile", NODA_KIND_GROUP) : NULL;
  char id[NODA_VALUE_SIZE];
  if (!cp || NODA_read_prop(cp, "ProfileId", id) != 0) return 1;
  uint8_t* flagged = NODA_get_profile(adapter, 0, 0, 1);
  if (!flagged) return 1;
  PcieEntries e = {NULL, 0};
  if (collect_entries(flagged, &e) != 0) {
    NODA_free(flagged);
    return 1;
  }
  NODA_free(flagged);
  uint8_t* current = NODA_get_profile(adapter, 0, 0, 0);
  if (!current) {
    NODA_free(e.d);
    return 1;
  }
  uint32_t ports = merge_current(current, &e);
  NODA_free(current);
  /* The port types descriptor holds a code for 16 ports at most. */
  if (ports > NODA_PORT_TYPES_LENGTH - PORT_TYPES_FIRST) ports = NODA_PORT_TYPES_LENGTH - PORT_TYPES_FIRST;
  const uint32_t length = NODA_DESC_LENGTH * e.count + 8 + NODA_PORT_TYPES_LENGTH;
  uint8_t* request = (uint8_t*)NODA_malloc(length);
  if (!request) {
    NODA_free(e.d);
    NODA_record_status(16);
    return 1;
  }
  memset(request, 0, length);
  /* The profile id goes into the low eight bits and the top bit is set, so id 5 gives 0x80000005. */
  NODA_put_le32(request, 0x80000000u | ((uint32_t)atoi(id) & 0xFF));
  NODA_put_le32(request + 4, e.count + 1);
  for (uint32_t i = 0; i < e.count; ++i) {
    uint8_t* d = request + 8 + NODA_DESC_LENGTH * i;
    memcpy(d, e.d[i], NODA_DESC_LENGTH);
    if (entry_pf(d) != pf) continue;
    d[PCIE_SRIOV] = enabling(value) ? 1 : 0;
    NODA_put_le16(d + PCIE_VFS, enabling(value) ? 255 : 0);
  }
  NODA_free(e.d);
  uint8_t* types = request + 8 + NODA_DESC_LENGTH * e.count;
  types[0] = NODA_DESC_PORT_TYPES;
  types[1] = NODA_PORT_TYPES_LENGTH;
  for (uint32_t i = 0; i < ports; ++i) types[PORT_TYPES_FIRST + i] = NODA_mc_type_code("None");
  const int32_t status = ioctl_set_profile_config(device_index, request, length, logical_hba, port, path);
  NODA_free(request);
  if (status != 0) {
    NODA_record_status(305);
    return 1;
  }
  /* The tree follows only after the adapter took the request. The result is ignored, since the
     change stands even when the tree has no such function to update. */
  NODA_conf_sriov_state(adapter, pf, value);
  return 0;
}

/* Copies a new state to the first function of ConfiguredProfile whose number is 'pf', so the tree
   agrees with the adapter. Returns 1 when there is none, and also as soon as a port without
   functions is met; the ports after it are not searched. */
int NODA_conf_sriov_state(NODA_Node* adapter, uint32_t pf, const char* value) {
  NODA_Node* pm = NODA_find_child(adapter, "ProfileManagement", NODA_KIND_GROUP);
  NODA_Node* cp = pm ? NODA_find_child(pm, "ConfiguredProfile", NODA_KIND_GROUP) : NULL;
  NODA_Node* port = cp ? NODA_find_first_instance(cp, "Port") : NULL;
  if (!port) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:no configured port\n", __func__);
    return 1;
  }
  for (; port; port = NODA_next_instance(port)) {
    NODA_Node* fn = NODA_find_first_instance(port, "Function");
    if (!fn) return 1;
    for (; fn; fn = NODA_next_instance(fn)) {
      char number[NODA_VALUE_SIZE];
      uint32_t n = 0;
      if (NODA_read_prop(fn, "FunctionNumber", number) == 0 && NODA_parse_function_number(number, &n) == 0 && n == pf)
        return NODA_set_child_value(fn, "SRIOVState", "%s", value);
    }
  }
  return 1;
}

/* --- the older routes -------------------------------------------------------------------- */

static int pf_text_matches(uint32_t pf, const char* text) {
  /* Text is compared, not numbers, so the form must be the unpadded one: function 10 matches "0xa"
     and "0xA", but not "0x0a" or "10". */
  char formatted[16];
  snprintf(formatted, sizeof formatted, "0x%x", pf);
  return same(formatted, text);
}

/* The VK3 adapter configuration and the entry describing the function
 * itself (null when none). */
static uint8_t* vk_conf_entry(uint8_t* conf, const char* number) {
  /* The count comes from the adapter and is capped at NODA_VK_CONF_MOST entries. The pointer
     returned leads into 'conf' itself, which lets the setter change the entry in place. */
  uint32_t count = NODA_le32(conf);
  if (count > NODA_VK_CONF_MOST) count = NODA_VK_CONF_MOST;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* e = conf + 4 + NODA_VK_CONF_ENTRY * i;
    if (e[0] == 0 && pf_text_matches(e[4], number) && e[5] == 0 && e[6] == 0) return e;
  }
  return NULL;
}

static int read_vk_conf(const NODA_Route* r, uint8_t* conf) {
  memset(conf, 0, NODA_VK_CONF_V1_SIZE);
  if (ioctl_get_vk_conf_V1(r->device_index, conf, NODA_VK_CONF_V1_SIZE, r->domain, r->port, NODA_PATH_NIC) != 0) {
    NODA_record_status(241);
    return 1;
  }
  return 0;
}

/* The Korsit state text of the function; null when no descriptor is its. */
static const char* common_profile_state(const uint8_t* buffer, const char* number) {
  /* A count above NODA_COMMON_CLAIM_LIMIT is not walked at all and reads as N/A; any other is
     walked up to NODA_COMMON_MOST entries. */
  const uint32_t claimed = NODA_le32(buffer);
  if (claimed > NODA_COMMON_CLAIM_LIMIT) return "N/A";
  const uint32_t count = claimed < NODA_COMMON_MOST ? claimed : NODA_COMMON_MOST;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* d = buffer + 4 + NODA_COMMON_ENTRY * i;
    const uint32_t pf = NODA_le32(d + 4) >> 16 & 0x3FF;
    if (d[0] != COMMON_TYPE || !pf_text_matches(pf, number) || d[PCIE_TYPE] != 1 || d[PCIE_STATE] != 1) continue;
    /* These are string constants, so the caller may free the buffer before it uses the text. */
    return d[PCIE_SRIOV] == 0 ? "Disabled" : d[PCIE_SRIOV] == 1 ? "Enabled" : "N/A";
  }
  return NULL;
}

/* Reads the state by the older query of the generation and stores it at the function. A generation
   other than VK3 and Korsit makes no query and gets N/A. */
int NODA_get_legacy_sriov_state(int32_t generation, NODA_Node* function, int32_t device_index, uint8_t logical_hba,
                                uint8_t port, NODA_Node* adapter) {
  char number[NODA_VALUE_SIZE];
  if (NODA_pci_function_number(function, number, NULL, __func__) != 0) return 1;
  const NODA_Route r = {device_index, logical_hba, port};
  const char* state = NULL;
  /* Tells two cases of a null 'state' apart: no entry found, which ends as N/A, and an entry with
     an unlisted byte, which leaves the stored value alone. */
  int taken = 0;
  if (generation == VK_TYPE_VK3) {
    uint8_t conf[NODA_VK_CONF_V1_SIZE];
    if (read_vk_conf(&r, conf) != 0) return 1;
    const uint8_t* e = vk_conf_entry(conf, number);
    if (e) {
      taken = 1;
      state = e[PCIE_SRIOV] == 0 ? "Disabled" : e[PCIE_SRIOV] == 1 ? "Enabled" : e[PCIE_SRIOV] == 255 ? "N/A" : NULL;
    }
  } else if (generation == VK_TYPE_KORSIT) {
    uint8_t* buffer = (uint8_t*)NODA_malloc(NODA_COMMON_PROFILE_SIZE);
    if (!buffer) {
      NODA_record_status(16);
      return 1;
    }
    memset(buffer, 0, NODA_COMMON_PROFILE_SIZE);
    NODA_put_le32(buffer, 2u << 8);
    const int32_t status = ioctl_get_common_profile_config(device_index, buffer, NODA_COMMON_PROFILE_SIZE, logical_hba,
                                                           port, NODA_instance_number(adapter));
    if (status != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: ioctl_get_common_profile_config failed with status = %d\n",
               __func__, status);
      NODA_free(buffer);
      NODA_record_status(140);
      return 1;
    }
    state = common_profile_state(buffer, number);
    taken = state != NULL;
    NODA_free(buffer);
  }
  if (!taken) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "SRIOV State is not supported for given pf.\n");
    state = "N/A";
  }
  if (state) NODA_set_child_value(function, "SRIOVState", "%s", state);
  return 0;
}

int NODA_set_legacy_sriov_state(int32_t generation, NODA_Node* function, int32_t device_index, uint8_t logical_hba,
                                uint8_t port, const char* value, NODA_Node* adapter) {
  (void)adapter;
  if (generation == VK_TYPE_KORSIT) {
    NODA_record_status(247);
    return 1;
  }
  if (generation == VK_TYPE_VK3) {
    char number[NODA_VALUE_SIZE];
    if (NODA_pci_function_number(function, number, NULL, __func__) != 0) return 1;
    const NODA_Route r = {device_index, logical_hba, port};
    uint8_t conf[NODA_VK_CONF_V1_SIZE];
    if (read_vk_conf(&r, conf) != 0) return 1;
    uint8_t* e = vk_conf_entry(conf, number);
    /* Nothing to write is no change made: say so rather than report it. */
    if (!e) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:no configuration entry for function %s\n", __func__, number);
      NODA_record_status(242);
      return 1;
    }
    /* The configuration was read whole and goes back whole; changing one byte of it sends the
       other functions' entries back as they were read. */
    e[PCIE_SRIOV] = enabling(value) ? 1 : 0;
    const int32_t status =
        ioctl_set_vk_conf_V1(device_index, conf, NODA_VK_CONF_V1_SIZE, logical_hba, port, NODA_PATH_NIC);
    if (status != 0) {
      NODA_record_status(status == 253 ? 253 : 242);
      return 1;
    }
  }
  NODA_record_status(252);
  return 0;
}

/* --- accessors ---------------------------------------------------------------------------- */

static int read_nic_state(NODA_Node* property, char* value, NODA_Node* function, NODA_Node* adapter,
                          int32_t generation) {
  if (generation == VK_TYPE_VK2) return NODA_show_value(property, value, "N/A");
  char number[NODA_VALUE_SIZE];
  if (NODA_pci_function_number(function, number, NULL, __func__) != 0) return 1;
  if (generation != VK_TYPE_KORSIT && NODA_sriov_capability_off(function)) return NODA_show_value(property, value, "N/A");
  const int status = NODA_get_SRIOVState(generation, function, adapter, number, 0, function);
  if (status == NODA_SRIOV_UNKNOWN_OPCODE || status == NODA_SRIOV_OTHER_ROUTE) {
    const NODA_Route r = NODA_route_of(function);
    /* The profile route stored nothing in these two cases, so the older reader supplies the
       SRIOVState that the accessor below returns. */
    if (NODA_get_legacy_sriov_state(generation, function, r.device_index, r.domain, r.port, adapter) != 0) return 1;
  } else if (status != 0) {
    return 1;
  }
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_NICPhysicalHBA_SRIOVState(NODA_Node* property, char* value, int mode) {
  if (mode != NODA_ACCESS_GET && mode != NODA_ACCESS_SET) return 0;
  if (NODA_in_virtual_function()) return NODA_vf_refuse(value);
  NODA_Node* function = property->parent;
  NODA_Node* adapter = NULL;
  const int32_t generation = NODA_generation_above(property, 2, &adapter);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  if (mode == NODA_ACCESS_GET) return read_nic_state(property, value, function, adapter, generation);
  if (generation == VK_TYPE_VK2) {
    NODA_record_status(247);
    return 1;
  }
  if (NODA_pci_function_number(function, NULL, NULL, __func__) != 0) return 1;
  const NODA_Route r = NODA_route_of(function);
  const int status = NODA_set_SRIOVState(generation, function, r.device_index, r.domain, r.port, value, adapter);
  /* Only these two codes lead to the older route; an ordinary failure is final, so its recorded
     status is kept. */
  if (status == NODA_SRIOV_UNKNOWN_OPCODE || status == NODA_SRIOV_OTHER_ROUTE)
    return NODA_set_legacy_sriov_state(generation, function, r.device_index, r.domain, r.port, value, adapter) ? 1 : 0;
  return status == 0 ? 0 : 1;
}

int handle_AProf_SRIOVState(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* function = property->parent;
  NODA_Node* adapter = NULL;
  const int32_t generation = NODA_generation_above(property, 5, &adapter);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  if (NODA_profiles_unsupported(generation)) return NODA_show_value(property, value, "N/A");
  /* The adapter's first NIC carries the query, while the result is stored at the profile's own
     function. */
  NODA_Node* nic = NODA_find_first_instance(adapter, "NICPhysicalHBA");
  if (!nic) return 1;
  if (NODA_sriov_capability_off(nic)) return NODA_show_value(property, value, "N/A");
  char number[NODA_VALUE_SIZE];
  if (NODA_read_prop(function, "FunctionNumber", number) != 0) return 1;
  /* The route codes count as failures here, as there is no older route for the active profile. */
  if (NODA_get_SRIOVState(generation, nic, adapter, number, 2, function) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_CProf_SRIOVState(NODA_Node* property, char* value, int mode) {
  if (mode != NODA_ACCESS_GET && mode != NODA_ACCESS_SET) return 0;
  NODA_Node* function = property->parent;
  NODA_Node* adapter = NULL;
  const int32_t generation = NODA_generation_above(property, 5, &adapter);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  if (NODA_profiles_unsupported(generation)) return NODA_show_value(property, value, "N/A");
  char number[NODA_VALUE_SIZE];
  if (NODA_read_prop(function, "FunctionNumber", number) != 0) return 1;
  if (mode == NODA_ACCESS_SET) {
    /* The value is the file's: one that could not be stored is not shown. */
    if (NODA_set_config_prof_prop(adapter, number, value, 1, NODA_CPROF_SRIOV) != 0) return 1;
    return NODA_default_accessor(property, value, NODA_ACCESS_SET);
  }
  NODA_CprofRecord record;
  /* When no record can be read, the property keeps its stored value, and that is what the accessor
     gets to return. */
  if (NODA_get_config_prof_prop(adapter, number, record, 1) == 0)
    NODA_set_own_value(property, "%s", record[NODA_CPROF_SRIOV]);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}
