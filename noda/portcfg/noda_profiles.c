/*
 * Fills an adapter's ProfileManagement and LinkReconfiguration groups from the adapter's answers
 * and carries out the actions that change the selected profile or link configuration. The readers
 * follow a common path: find the group, take the route of the first physical function, send a
 * request, then turn the entries of the answer into child nodes. For the active and the next-boot
 * profile, one port routine creates the Port nodes and passes each on to a function walk. The
 * actions write a four-byte word and then delete and re-read the configured ports, so that the
 * tree follows the adapter.
 */
#include "portcfg/noda_profiles.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "common/noda_common.h"
#include "device/noda_mbox_catalog.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_tree.h"
#include "maint/noda_controller_type.h"
#include "portcfg/noda_config_prof.h"
#include "portcfg/noda_profile_desc.h"
#include "schema/noda_schema.h"

/* Four bytes of count and 101 entries of 516 bytes make exactly 52120, so the size, entry length
   and maximum have to change together. The link sizes below are tied likewise: 8 + 33 * 36 is
   1196. */
#define PROFILE_LIST_SIZE 52120
#define PROFILE_LIST_ENTRY 516
#define PROFILE_LIST_MOST 101
#define CAPACITIES_SIZE 10284
#define LINK_RECONFIG_SIZE 1196
#define LINK_ENTRY 36
#define LINK_MOST 33

static void* cleared(size_t n) {
  void* p = NODA_malloc(n);
  if (p) memset(p, 0, n);
  return p;
}

static NODA_Node* profile_management(NODA_Node* adapter, const char* caller) {
  NODA_Node* pm = NODA_find_child(adapter, "ProfileManagement", NODA_KIND_GROUP);
  if (!pm) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get ProfileManagement Node.\n", caller);
  return pm;
}

/* --- offered profiles ------------------------------------------------------------------ */

int NODA_list_available_profiles(NODA_Node* adapter) {
  if (NODA_profiles_unsupported(NODA_get_controller_type(adapter))) return 1;
  NODA_Node* pm = profile_management(adapter, __func__);
  NODA_AdapterRoute route;
  if (!pm || NODA_adapter_route(adapter, &route) != 0) return 1;
  uint8_t* list = (uint8_t*)cleared(PROFILE_LIST_SIZE);
  if (!list) {
    NODA_record_status(31);
    return 1;
  }
  if (ioctl_get_profile_list(route.device_index, list, PROFILE_LIST_SIZE, route.domain, route.port, route.adapter) !=
      0) {
    NODA_free(list);
    NODA_record_status(275);
    return 1;
  }
  uint32_t count = NODA_le32(list);
  /* The count comes from the adapter, and entries past 101 would lie outside the buffer: the entry
     at index 100 starts at byte 51604 and ends at 52120. */
  if (count > PROFILE_LIST_MOST) count = PROFILE_LIST_MOST;
  int result = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = list + 4 + i * PROFILE_LIST_ENTRY;
    NODA_Node* profile = create_Profile(pm, NULL, NULL, NULL);
    if (!profile) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to initialize profile.\n", __func__);
      result = 1;
      break;
    }
    /* The 512 text bytes may fill the entry without a terminator, so they are copied into 513
       bytes and ended there before being used with %s. */
    char text[PROFILE_LIST_ENTRY - 4 + 1];
    memcpy(text, entry + 4, PROFILE_LIST_ENTRY - 4);
    text[PROFILE_LIST_ENTRY - 4] = '\0';
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:profile id = %u,profile index = %u\n", __func__, entry[0],
             entry[2]);
    NODA_set_child_value(profile, "ProfileId", "%d", entry[0]);
    NODA_set_child_value(profile, "ProfileDescription", "%s", text);
    NODA_get_profile_capacities(entry[0], profile, adapter);
  }
  NODA_free(list);
  return result;
}

static NODA_Node* add_protocol(NODA_Node* profile, const char* name, uint32_t count, const char* caller) {
  NODA_Node* p = create_Protocol(profile, NULL, NULL, NULL);
  if (!p) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to initialize Protocol Node.\n", caller);
    return NULL;
  }
  NODA_set_child_value(p, "ProtocolName", "%s", name);
  NODA_set_child_value(p, "FunctionCount", "%u", count);
  return p;
}

/* Needs two answers: the port descriptors of the profile give the function counts, summed over the
   ports, and the capacity descriptors decide which protocols get a Protocol node. A protocol
   counted in the first but absent from the second is not shown. */
int NODA_get_profile_capacities(uint32_t profile_id, NODA_Node* profile, NODA_Node* adapter) {
  uint8_t* ports = NODA_get_profile(adapter, 1, profile_id, 0);
  if (!ports) return 1;
  uint32_t nic = 0, iscsi = 0, fcoe = 0, roce = 0;
  NODA_DescWalk w;
  NODA_Desc d;
  for (NODA_profile_walk_begin(&w, ports); NODA_desc_next(&w, &d);) {
    if (NODA_desc_type(d) != NODA_DESC_PORT) continue;
    /* Each word holds two 12-bit counts, one in bits 0 to 11 and one in bits 16 to 27; 0x00020004
       at byte 16 adds 4 NIC and 2 RoCE functions. */
    nic += NODA_desc_u32(d, 16) & 0xFFF;
    roce += NODA_desc_u32(d, 16) >> 16 & 0xFFF;
    iscsi += NODA_desc_u32(d, 20) & 0xFFF;
    fcoe += NODA_desc_u32(d, 20) >> 16 & 0xFFF;
  }
  NODA_free(ports);
  NODA_AdapterRoute route;
  if (NODA_adapter_route(adapter, &route) != 0) return 1;
  uint8_t* caps = (uint8_t*)cleared(CAPACITIES_SIZE);
  if (!caps) {
    NODA_record_status(31);
    return 1;
  }
  caps[0] = (uint8_t)profile_id;
  if (ioctl_get_profile_capacities(route.device_index, caps, CAPACITIES_SIZE, route.domain, route.port,
                                   route.adapter) != 0) {
    NODA_free(caps);
    NODA_record_status(276);
    return 1;
  }
  int result = 0;
  NODA_desc_walk_begin(&w, caps, CAPACITIES_SIZE, 4, NODA_le32(caps));
  while (!result && NODA_desc_next(&w, &d)) {
    const uint8_t type = NODA_desc_type(d);
    if (type == 0x90) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:mission roles = 0x%x,total functions = %u\n", __func__,
               NODA_desc_u8(d, 6), NODA_desc_u8(d, 8) | NODA_desc_u8(d, 9) << 8);
    } else if (type >= 0x91 && type <= 0x93) {
      /* Both arrays are indexed by type minus 0x91, so their order must agree: 0x92 picks iSCSI
         and the iSCSI sum. */
      static const char* const names[] = {"NIC", "iSCSI", "FCoE"};
      const uint32_t counts[] = {nic, iscsi, fcoe};
      if (!add_protocol(profile, names[type - 0x91], counts[type - 0x91], __func__)) result = 1;
    } else if (type == 0x94) {
      /* RoCE gets its own node only while the profile has no Protocol yet. Otherwise the NIC node
         is renamed to NIC+RoCE and keeps its NIC function count, so the outcome depends on the NIC
         descriptor coming before this one. */
      NODA_Node* first = NODA_find_first_instance(profile, "Protocol");
      if (!first) {
        if (!add_protocol(profile, "RoCE", roce, __func__)) result = 1;
        continue;
      }
      for (NODA_Node* p = first; p; p = NODA_next_instance(p)) {
        char name[256];
        NODA_read_prop(p, "ProtocolName", name);
        if (strcasecmp(name, "NIC") == 0) {
          NODA_set_child_value(p, "ProtocolName", "NIC+RoCE");
          break;
        }
      }
    }
  }
  NODA_free(caps);
  return result;
}

/* --- active and configured profile ------------------------------------------------------- */

/* The active and next-boot profile ids. 0, or 1 with status 277. */
static int active_profile_ids(const NODA_AdapterRoute* route, uint32_t* active, uint32_t* next) {
  /* Two little-endian halves come back, the active id first: bytes 02 00 05 00 mean profile 2 now
     and profile 5 after the next boot. */
  uint8_t word[4] = {0};
  if (ioctl_get_active_profile(route->device_index, word, route->domain, route->port, route->adapter) != 0) {
    NODA_record_status(277);
    return 1;
  }
  *active = NODA_le16(word);
  *next = NODA_le16(word + 2);
  return 0;
}

/* The ProfileManagement child 'name' of a profile-based adapter, its
 * route and the active and next-boot profile ids; null on failure (a
 * missing child traced with the format 'missing' and the caller). */
static NODA_Node* profile_tree(NODA_Node* adapter, const char* name, const char* missing, const char* caller,
                               NODA_AdapterRoute* route, uint32_t* active, uint32_t* next) {
  if (NODA_profiles_unsupported(NODA_get_controller_type(adapter))) return NULL;
  NODA_Node* pm = profile_management(adapter, caller);
  if (!pm) return NULL;
  NODA_Node* tree = NODA_find_child(pm, name, NODA_KIND_GROUP);
  if (!tree) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, missing, caller);
    return NULL;
  }
  if (NODA_adapter_route(adapter, route) != 0 || active_profile_ids(route, active, next) != 0) return NULL;
  return tree;
}

int NODA_get_active_profiles(NODA_Node* adapter) {
  NODA_AdapterRoute route;
  uint32_t id = 0, next = 0;
  NODA_Node* active =
      profile_tree(adapter, "ActiveProfile", "%s:Failed to get active profile Node.\n", __func__, &route, &id,
                   &next);
  if (!active) return 1;
  NODA_set_child_value(active, "ProfileId", "%u", id);
  uint8_t ari[4] = {0};
  uint32_t max_pf = 0;
  /* When this request fails the limit stays 0, which the function walk takes as no limit.
     Otherwise it is bits 16 to 23: 0x00070000 gives 7. */
  if (ioctl_get_ari_settings(route.device_index, ari, route.domain, route.port, route.path) == 0)
    max_pf = NODA_le32(ari) >> 16 & 0xFF;
  return NODA_get_port_profile(adapter, active, id, 2, max_pf) != 0;
}

int NODA_get_configured_profiles(NODA_Node* adapter) {
  NODA_AdapterRoute route;
  uint32_t id = 0, next = 0;
  NODA_Node* configured = profile_tree(adapter, "ConfiguredProfile", "%s:Failed to get configured profile Node.\n",
                                       __func__, &route, &id, &next);
  if (!configured) return 1;
  NODA_set_child_value(configured, "ProfileId", "%u", next);
  return NODA_get_port_profile(adapter, configured, next, 0, 0) != 0;
}

int NODA_reload_configured_profile(NODA_Node* adapter) {
  NODA_Node* pm = adapter ? NODA_find_child(adapter, "ProfileManagement", NODA_KIND_GROUP) : NULL;
  NODA_Node* configured = pm ? NODA_find_child(pm, "ConfiguredProfile", NODA_KIND_GROUP) : NULL;
  /* The port routine only adds Port nodes, so the old ones must go first or a reload would add
     duplicates. If the re-read then fails, the group is left without its former ports. */
  if (!configured || NODA_delete_group_instances(configured, "Port") != 0) return 1;
  return NODA_get_configured_profiles(adapter);
}

int NODA_update_max_pf_count(NODA_Node* adapter, NODA_Node* profile_group, NODA_Node* port, uint32_t* max_pf_count) {
  uint8_t* profile = NODA_get_profile(adapter, 0, 0, 1);
  if (!profile) return 1;
  const int active = strcmp(profile_group->name, "ActiveProfile") == 0;
  NODA_DescWalk w;
  NODA_Desc d;
  for (NODA_profile_walk_begin(&w, profile); NODA_desc_next(&w, &d);) {
    if (NODA_desc_type(d) != NODA_DESC_PORT) continue;
    const uint32_t w12 = NODA_desc_u32(d, 12), w16 = NODA_desc_u32(d, 16), w20 = NODA_desc_u32(d, 20);
    /* The per-protocol limits are published only under ActiveProfile; a configured port just gets
       the total passed back in max_pf_count. That value is not touched when no port descriptor is
       found, so the caller has to preset it. */
    if (active) {
      NODA_set_child_value(port, "MaxStoragePFCount", "%u", w12 >> 16 & 0xFFF);
      NODA_set_child_value(port, "MaxNICPFCount", "%u", w16 & 0xFFF);
      NODA_set_child_value(port, "MaxRoCEPFCount", "%u", w16 >> 16 & 0xFFF);
      NODA_set_child_value(port, "MaxiSCSIPFCount", "%u", w20 & 0xFFF);
      NODA_set_child_value(port, "MaxFCoEPFCount", "%u", w20 >> 16 & 0xFFF);
    }
    *max_pf_count = w12 & 0xFFF;
  }
  NODA_free(profile);
  return 0;
}

/* Works as a small state machine, because one function is spread over several descriptors: a PCIe
   descriptor sets the state, and the protocol descriptors after it use that state until the next
   PCIe one. A RoCE descriptor is matched by the link of the protocol descriptor before it, not by
   one of its own. The descriptors must therefore be visited in list order. */
int NODA_enumerate_profile_port_function(NODA_Node* adapter, NODA_Node* port, uint32_t link, uint32_t query_type,
                                         uint32_t profile_id, uint32_t active_max_pf, uint32_t max_pf_count) {
  uint8_t* profile = NODA_get_profile(adapter, query_type, profile_id, 0);
  if (!profile) return 1;
  int result = 0;
  uint32_t created = 0, last_link = 0;
  uint8_t state = 0, mac[6] = {0};
  NODA_DescWalk w;
  NODA_Desc d;
  NODA_profile_walk_begin(&w, profile);
  while (NODA_desc_next(&w, &d)) {
    if (created >= max_pf_count) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:function count > max_pf_count.\n", __func__);
      break;
    }
    /* A limit of 0 means none. With a limit of 7 the first descriptor for function 8 ends the walk
       instead of being skipped, so nothing after it is shown. */
    if (active_max_pf != 0 && active_max_pf < NODA_desc_pf(d)) break;
    const uint8_t type = NODA_desc_type(d);
    char number[16];
    snprintf(number, sizeof number, "0x%x", NODA_desc_pf(d));
    if (type == NODA_DESC_PCIE) {
      state = NODA_desc_u8(d, 13);
    } else if (type == NODA_DESC_NIC || type == NODA_DESC_ISCSI || type == NODA_DESC_FCOE) {
      /* Stored before the filter, so that a RoCE descriptor following a skipped function of
         another port is skipped as well. */
      last_link = NODA_desc_link(d) & 0x3F;
      if (last_link != link || NODA_desc_vf_template(d)) continue;
      NODA_Node* fn = NODA_add_profile_function(port, create_ActiveProfile_Function, __func__);
      if (!fn) {
        result = 1;
        break;
      }
      ++created;
      memcpy(mac, d.p + NODA_desc_mac_offset(type), 6);
      NODA_set_child_value(fn, "Protocol", "%s", state == 1 ? NODA_desc_protocol(type) : "None");
      NODA_set_child_value(fn, "FunctionNumber", "%s", number);
      NODA_set_mac_property(fn, mac);
    } else if (type == NODA_DESC_ROCE) {
      if (last_link != link || NODA_desc_vf_template(d)) continue;
      /* On a port that already has functions, RoCE is treated as a second role of the NIC with the
         same number, not as a function of its own. The number was formatted as 0x%x above, just as
         it was stored, so the text comparison can find it. */
      if (NODA_find_first_instance(port, "Function")) {
        NODA_Node* nic = NODA_find_nic_profile_function(port, number);
        if (nic) NODA_set_child_value(nic, "Protocol", "%s", state == 1 ? "NIC+RoCE" : "None");
        continue;
      }
      NODA_Node* fn = NODA_add_profile_function(port, create_ActiveProfile_Function, __func__);
      if (!fn) {
        result = 1;
        break;
      }
      ++created;
      NODA_set_child_value(fn, "Protocol", "%s", state == 1 ? "RoCE" : "None");
      NODA_set_child_value(fn, "FunctionNumber", "%s", number);
      NODA_set_mac_property(fn, mac);
    }
  }
  NODA_free(profile);
  return result;
}

int NODA_get_port_profile(NODA_Node* adapter, NODA_Node* profile_group, uint32_t profile_id, uint32_t query_type,
                          uint32_t active_max_pf) {
  const int configured = strcmp(profile_group->name, "ConfiguredProfile") == 0;
  NODA_CprofRebuild rebuild;
  /* From here a successful begin must be paired with one end on each path, including the early
     return below, where 0 marks the rebuild as incomplete. */
  if (configured && NODA_cprofile_rebuild_begin(adapter, &rebuild) != 0) return 1;
  uint8_t* profile = NODA_get_profile(adapter, query_type, profile_id, 0);
  if (!profile) {
    if (configured) NODA_cprofile_rebuild_end(&rebuild, 0);
    return 1;
  }
  int result = 0, complete = 1;
  char mc_text[256] = "";
  char id_text[16];
  snprintf(id_text, sizeof id_text, "%u", profile_id);
  NODA_DescWalk w;
  NODA_Desc d;
  for (NODA_profile_walk_begin(&w, profile); NODA_desc_next(&w, &d);) {
    if (NODA_desc_type(d) != NODA_DESC_PORT) continue;
    NODA_Node* port = configured ? create_ConfiguredProfile_Port(profile_group, NULL, NULL, NULL)
                                 : create_ActiveProfile_Port(profile_group, NULL, NULL, NULL);
    if (!port) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to initialize port.\n", __func__);
      result = 1;
      complete = 0;
      break;
    }
    const char* text = NODA_mc_profile_text(NODA_desc_u8(d, 5));
    if (text) {
      NODA_set_child_value(port, "MCType", "%s", text);
      snprintf(mc_text, sizeof mc_text, "%s", text);
    }
    uint32_t max_pf = 0;
    if (NODA_update_max_pf_count(adapter, profile_group, port, &max_pf) != 0) {
      complete = 0;
      break;
    }
    /* Only the low six bits are the link number, the same mask the function walk puts on its link
       word: 0x41 gives link 1. */
    const uint32_t link = NODA_desc_u8(d, 4) & 0x3F;
    if (configured)
      NODA_enum_cfg_profile_port_function(adapter, port, link, query_type, profile_id, max_pf, mc_text, &rebuild);
    else
      NODA_enumerate_profile_port_function(adapter, port, link, query_type, profile_id, active_max_pf, max_pf);
  }
  /* Ends the rebuild whether or not the loop ran through; complete tells it which. A failure here
     is reported even when the ports were read. */
  if (configured && NODA_cprofile_rebuild_end(&rebuild, complete) != 0) result = 1;
  NODA_free(profile);
  return result;
}

/* --- AvailableProtocols ------------------------------------------------------------------ */

static NODA_Desc first_pcie(const uint8_t* profile, uint32_t pf, int* found) {
  NODA_DescWalk w;
  NODA_Desc d = {NULL, 0};
  *found = 0;
  for (NODA_profile_walk_begin(&w, profile); NODA_desc_next(&w, &d);)
    if (NODA_desc_type(d) == NODA_DESC_PCIE && NODA_desc_pf(d) == pf) {
      *found = 1;
      return d;
    }
  /* Without a match d may still hold the last descriptor the walk saw, so a caller has to test
     found first. A match points into the profile and must be read before that is freed. */
  return d;
}

/* Ignores the mode and recomputes the list on each access from two profile queries: the flagged
   one gives the roles the function can take, the unflagged one whether None is offered too. */
int handle_AvailableProtocols(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* function = property->parent;
  NODA_Node* adapter = NODA_ancestor(property, 5);
  if (!adapter) return 1;
  char number[256];
  if (NODA_read_prop(function, "FunctionNumber", number) != 0) return 1;
  char* end = NULL;
  const long pf = strtol(number, &end, 0);
  if (end == number || *end != '\0' || pf < 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:pf_num is invalid\n", __func__);
    return 1;
  }
  uint8_t* profile = NODA_get_profile(adapter, 0, 0, 1);
  if (!profile) return 1;
  int found = 0;
  NODA_Desc d = first_pcie(profile, (uint32_t)pf, &found);
  char text[64] = "";
  if (found) {
    static const char* const roles[] = {"NIC", "iSCSI", "FCoE", "RoCE"};
    const uint32_t bits = NODA_desc_u32(d, 20) & 0xFF;
    /* Bit i stands for roles[i], and a comma goes in once text is not empty: bits 0x9 give
       NIC,RoCE. All four roles need 19 characters, well inside the 64. */
    for (int i = 0; i < 4; ++i)
      if (bits & (1u << i)) snprintf(text + strlen(text), sizeof text - strlen(text), "%s%s", text[0] ? "," : "", roles[i]);
  }
  NODA_free(profile);
  NODA_set_own_value(property, "%s", text);
  profile = NODA_get_profile(adapter, 0, 0, 0);
  if (!profile) return 1;
  d = first_pcie(profile, (uint32_t)pf, &found);
  /* Bit 27 of the same word adds None at the end, so NIC,iSCSI becomes NIC,iSCSI,None. The plain
     list was stored before this query and stays when the bit is clear. */
  if (found && (NODA_desc_u32(d, 20) & (1u << 27))) NODA_set_own_value(property, "%s,None", text);
  NODA_free(profile);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

/* --- link configurations ----------------------------------------------------------------- */

static void set_id_or_na(NODA_Node* group, const char* name, uint8_t id) {
  if (id == 0)
    NODA_set_child_value(group, name, "N/A");
  else
    NODA_set_child_value(group, name, "%u", id);
}

int NODA_get_link_reconfig_details(NODA_Node* adapter, int ids_only) {
  NODA_Node* links = adapter ? NODA_find_child(adapter, "LinkReconfiguration", NODA_KIND_GROUP) : NULL;
  if (!links) return 1;
  if (NODA_profiles_unsupported(NODA_get_controller_type(adapter))) {
    NODA_set_child_value(links, "ActiveLinkConfigID", "N/A");
    return 1;
  }
  NODA_AdapterRoute route;
  if (NODA_adapter_route(adapter, &route) != 0) return 1;
  uint8_t* info = (uint8_t*)cleared(LINK_RECONFIG_SIZE);
  if (!info) {
    NODA_record_status(31);
    return 1;
  }
  if (ioctl_get_reconfig_link_info(route.device_index, info, LINK_RECONFIG_SIZE, route.domain, route.port,
                                   route.adapter) != 0) {
    NODA_free(info);
    NODA_record_status(332);
    return 1;
  }
  set_id_or_na(links, "ActiveLinkConfigID", info[0]);
  set_id_or_na(links, "ConfiguredLinkConfigID", info[2]);
  int result = 0;
  /* With ids_only no LinkConfig node is created, so the ids can be refreshed repeatedly without
     adding the same configurations again. */
  if (!ids_only) {
    /* Read as signed, so a count with the top bit set is negative and the loop does not run;
       larger counts are cut to the 33 entries the buffer holds. */
    int32_t count = (int32_t)NODA_le32(info + 4);
    if (count > LINK_MOST) count = LINK_MOST;
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* entry = info + 8 + i * LINK_ENTRY;
      NODA_Node* link = create_LinkConfig(links, NULL, NULL, NULL);
      if (!link) {
        NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to initialize link_config.\n", __func__);
        result = 1;
        break;
      }
      char text[LINK_ENTRY - 4 + 1];
      memcpy(text, entry + 4, LINK_ENTRY - 4);
      text[LINK_ENTRY - 4] = '\0';
      /* The id is the entry's fourth byte, reached as the top byte of its first word: bytes 00 00
         00 05 give 5. */
      NODA_set_child_value(link, "LinkConfigID", "%u", NODA_le32(entry) >> 24);
      NODA_set_child_value(link, "LinkConfigDescription", "%s", text);
    }
  }
  NODA_free(info);
  return result;
}

int handle_ConfiguredLinkConfigID(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* adapter = NODA_ancestor(property, 2);
  if (!adapter) return 1;
  if (NODA_profiles_unsupported(NODA_get_controller_type(adapter)))
    NODA_set_own_value(property, "N/A");
  else if (NODA_get_link_reconfig_details(adapter, 1) != 0)
    return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

/* --- actions ------------------------------------------------------------------------------ */

int do_SetProfileId(NODA_Node* group, NODA_Node* action, char* params) {
  NODA_Node* adapter = group->parent;
  const int32_t generation = NODA_get_controller_type(adapter);
  /* NODA_VK_TYPE_FAILED is 1 and lies outside the 2 to 4 that NODA_profiles_unsupported covers, so
     an unreadable generation needs its own test. */
  if (generation == NODA_VK_TYPE_FAILED || NODA_profiles_unsupported(generation)) return 1;
  if (!NODA_find_child(group, "ConfiguredProfile", NODA_KIND_GROUP)) return 1;
  const long id = strtol(params, NULL, 10);
  /* The request carries the id in one byte: 256 would select profile 0. */
  if (id < 1 || id > 255) {
    NODA_set_last_status_fmt(7, "ProfileId: Value out of range. Valid range is from 1 to 255.");
    return 7;
  }
  NODA_AdapterRoute route;
  if (NODA_adapter_route(adapter, &route) != 0) return 1;
  const NODA_Route at = NODA_route_of(action);
  uint8_t word[4] = {(uint8_t)id, 0, 0, 0};
  if (ioctl_set_active_profile(route.device_index, word, at.domain, at.port, route.adapter) != 0) {
    NODA_record_status(281);
    return 1;
  }
  /* Status 280 is recorded only after the tree was re-read; if that fails the call returns 1
     although the request to set the new id has already succeeded. */
  if (NODA_reload_configured_profile(adapter) != 0) return 1;
  NODA_record_status(280);
  return 0;
}

int do_SetFactoryDefaults(NODA_Node* group, NODA_Node* action, char* params) {
  (void)params;
  NODA_Node* adapter = group->parent;
  const int32_t generation = NODA_get_controller_type(adapter);
  if (NODA_profiles_unsupported(generation)) return 1;
  if (NODA_in_virtual_function()) return NODA_vf_refuse(NULL);
  NODA_AdapterRoute route;
  if (NODA_adapter_route(adapter, &route) != 0) return 1;
  if (generation != VK_TYPE_KESTRUNE) {
    NODA_record_status(301);
    return 1;
  }
  const NODA_Route at = NODA_route_of(action);
  uint8_t word[4] = {0};
  /* Bit 31 takes the place of a profile id in the request; the bytes sent are 00 00 00 80. */
  NODA_put_le32(word, 0x80000000u);
  if (ioctl_set_active_profile(route.device_index, word, at.domain, at.port, route.adapter) != 0) {
    NODA_record_status(281);
    return 1;
  }
  return NODA_reload_configured_profile(adapter) != 0;
}

/* Shared by both link actions, which differ only in the word they send: an id in the low byte, or
   bit 31 alone for the defaults. The checks come before the request, so a refused call sends
   nothing to the adapter. */
static int set_link_config(NODA_Node* group, NODA_Node* action, uint32_t word_value) {
  if (NODA_in_virtual_function()) return NODA_vf_refuse(NULL);
  NODA_Node* adapter = NODA_ancestor(group, 1);
  if (!adapter) return 1;
  if (NODA_profiles_unsupported(NODA_get_controller_type(adapter))) {
    NODA_record_status(333);
    return 1;
  }
  NODA_AdapterRoute route;
  if (NODA_adapter_route(adapter, &route) != 0) return 1;
  const NODA_Route at = NODA_route_of(action);
  uint8_t word[4];
  NODA_put_le32(word, word_value);
  if (ioctl_set_reconfig_link_id(route.device_index, word, at.domain, at.port, route.adapter) != 0) {
    NODA_record_status(334);
    return 1;
  }
  return NODA_reload_configured_profile(adapter) != 0;
}

int do_SetLinkConfigFactoryDefaults(NODA_Node* group, NODA_Node* action, char* params) {
  (void)params;
  return set_link_config(group, action, 0x80000000u);
}

int do_SetLinkConfigID(NODA_Node* group, NODA_Node* action, char* params) {
  /* The mask keeps the id in the low byte, so no parameter can set bit 31 and turn the request
     into the defaults one. */
  return set_link_config(group, action, (uint32_t)strtol(params, NULL, 10) & 0xFF);
}
