/*
 * Reads and switches the forwarding mode of a NIC function's port, and reads or changes the
 * adapter's maximum PCI function number. Each entry point first turns away a virtual function and
 * then finds the adapter by climbing a fixed number of parents, so the code depends on where its
 * nodes hang in the tree. The three number properties share one reader, which stores what it
 * decodes in the property. The action later consults that stored text instead of asking the
 * firmware again.
 */
#include "portcfg/noda_vepa.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_tree.h"
#include "maint/noda_controller_type.h"
#include "portcfg/noda_profile_desc.h"
#include "portcfg/noda_profiles.h"

#define SWITCH_SELECT 0x80000000u
/* The mode fills bits 6 to 8 of its word, hence the three-bit mask after the shift. */
#define SWITCH_MODE_SHIFT 6
#define SWITCH_MODE_MASK 0x7u
#define ARI_SETTABLE 0x80000000u

/* --- VEPA --------------------------------------------------------------------------- */

int handle_VEPAState(NODA_Node* property, char* value, int mode) {
  /* A get asks the firmware directly. A set first reads SRIOVState and the present value through
     the tree and sends a command only when something changes. */
  if (NODA_in_virtual_function()) return NODA_vf_refuse(value);
  NODA_Node* function = property->parent;
  NODA_Node* adapter = NULL;
  const int32_t generation = NODA_generation_above(property, 2, &adapter);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  if (NODA_profiles_unsupported(generation)) {
    if (mode != NODA_ACCESS_SET) return NODA_show_value(property, value, "N/A");
    NODA_record_status(297);
    return 1;
  }
  const NODA_Route r = NODA_route_of(function);
  const uint32_t select = SWITCH_SELECT | (r.port & 0xFFFFu);
  if (mode != NODA_ACCESS_SET) {
    uint8_t config[NODA_SWITCH_GET_SIZE] = {0};
    NODA_put_le32(config, select);
    const int32_t status = ioctl_get_vepa_state(r.device_index, config, r.domain, r.port, NODA_PATH_NIC);
    /* Status 149 still puts "N/A" in the value but answers 1, unlike the unsupported generations
       above, where a get answers with the result of showing it. */
    if (status == 149) {
      NODA_show_value(property, value, "N/A");
      return 1;
    }
    if (status != 0) return 1;
    /* The reply overwrites the word that carried the selector. A word of 0xC0 gives 0xC0 >> 6 & 7
       = 3, VEPA, so "Enabled"; 0x80 gives 2 and "Disabled", as does every other mode. */
    const uint32_t forwarding = NODA_le32(config) >> SWITCH_MODE_SHIFT & SWITCH_MODE_MASK;
    return NODA_show_value(property, value, forwarding == NODA_SWITCH_MODE_VEPA ? "Enabled" : "Disabled");
  }
  char sriov[NODA_VALUE_SIZE], shown[NODA_VALUE_SIZE];
  if (NODA_read_prop(function, "SRIOVState", sriov) != 0) return 1;
  /* The mode can be changed only while SR-IOV reads as enabled on the same function; a get has no
     such condition. */
  if (strcasecmp(sriov, "Enabled") != 0) {
    NODA_record_status(297);
    return 1;
  }
  if (NODA_read_prop(function, property->name, shown) != 0) return 1;
  /* Setting the value already shown succeeds without a firmware command. */
  if (strcasecmp(shown, value) == 0) return 0;
  uint8_t config[NODA_SWITCH_SET_SIZE] = {0};
  NODA_put_le32(config, select);
  /* Anything but "Enabled" selects VEB. The selector stays in the first word and the mode goes in
     the second: VEPA is 3 << 6 = 0xC0, VEB 2 << 6 = 0x80. */
  const uint32_t forwarding = strcasecmp(value, "Enabled") == 0 ? NODA_SWITCH_MODE_VEPA : NODA_SWITCH_MODE_VEB;
  NODA_put_le32(config + 4, forwarding << SWITCH_MODE_SHIFT);
  return ioctl_set_vepa_state(r.device_index, config, r.domain, r.port, NODA_PATH_NIC) != 0;
}

/* --- the highest PCI function number ------------------------------------------------------ */

static int ari_property(NODA_Node* property, char* value) {
  /* One query returns all three values, so the property's name picks the field. The port number
     comes from the adapter's first physical function, while domain and port come from the
     property's own route. */
  if (NODA_in_virtual_function()) return NODA_vf_refuse(value);
  NODA_Node* cp = property->parent;
  NODA_Node* adapter = NULL;
  const int32_t generation = NODA_generation_above(property, 3, &adapter);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  if (NODA_profiles_unsupported(generation)) return NODA_show_value(property, value, "N/A");
  NODA_Node* function = NODA_first_physical_function(adapter);
  if (!function) return 1;
  const NODA_Route at = NODA_route_of(property);
  uint8_t ari[4] = {0};
  const int32_t status = ioctl_get_ari_settings(NODA_get_vk_port_number(function), ari, at.domain, at.port,
                                                NODA_get_adapter_ioctl_path(NODA_instance_number(adapter)));
  /* Status 213 counts as not available rather than as an error; other failures record 314. */
  if (status == 213) return NODA_show_value(property, value, "N/A");
  if (status != 0) {
    NODA_record_status(314);
    return 1;
  }
  /* One byte per number, with the flag in bit 31. For example 0x80070F07 reads as active 7,
     IPLMaxFunctionNumber 15, MaxFunctionNumber 7 and settable "Yes". */
  const uint32_t word = NODA_le32(ari);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:active maximum function number = %u\n", __func__, word >> 16 & 0xFF);
  if (strcmp(property->name, "IPLMaxFunctionNumber") == 0)
    NODA_set_own_value(property, "%d", (int)(word >> 8 & 0xFF));
  else if (strcmp(property->name, "MaxFunctionNumber") == 0)
    NODA_set_own_value(property, "%d", (int)(word & 0xFF));
  else
    NODA_set_own_value(property, "%s", word & ARI_SETTABLE ? "Yes" : "No");
  (void)cp;
  /* The value was stored on the property just above, so the default get returns the fresh text. */
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_IPLMaxFunctionNumber(NODA_Node* property, char* value, int mode) {
  (void)mode;
  /* The mode is ignored here and in the two handlers below: every access is a read. */
  return ari_property(property, value);
}

int handle_SettableMaxFunctionNumber(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return ari_property(property, value);
}

int handle_MaxFunctionNumber(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return ari_property(property, value);
}

/* The group lies two levels below the adapter, its properties three, which is why the climb here
   is one shorter than in the reader. */
int do_SetMaxFunctionNumber(NODA_Node* group, NODA_Node* action, char* params) {
  if (NODA_in_virtual_function()) return NODA_vf_refuse(NULL);
  NODA_Node* adapter = NODA_ancestor(group, 2);
  if (!adapter) return 1;
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == NODA_VK_TYPE_FAILED || NODA_profiles_unsupported(generation)) return 1;
  /* Decided on the value last shown: the action is refused until a read
   * has shown "Yes". */
  const char* settable = NODA_stored_value(NODA_find_child(group, "SettableMaxFunctionNumber", NODA_KIND_PROPERTY));
  if (!settable) return 1;
  if (strcasecmp(settable, "No") == 0) {
    NODA_record_status(316);
    return 1;
  }
  const char* number = params;
  long wanted = -1;
  if (number[0]) {
    /* Base 0 also takes hexadecimal and octal, so "15", "0xF" and "017" are all 15. An empty
       parameter skips this and leaves -1. */
    wanted = strtol(number, NULL, 0);
    if (wanted != 7 && wanted != 15) {
      NODA_set_last_status(6, "Invalid Value.");
      return 1;
    }
  }
  NODA_Node* function = NODA_first_physical_function(adapter);
  if (!function) return 1;
  const NODA_Route at = NODA_route_of(action);
  uint8_t ari[4] = {0};
  /* A given number goes in the low byte with bit 31 clear, so 15 is sent as 0x0000000F. Without a
     number, bit 31 is sent alone. */
  NODA_put_le32(ari, wanted < 0 ? ARI_SETTABLE : (uint32_t)wanted & 0xFF);
  if (ioctl_set_ari_settings(NODA_get_vk_port_number(function), ari, at.domain, at.port,
                             NODA_get_adapter_ioctl_path(NODA_instance_number(adapter))) != 0) {
    NODA_record_status(315);
    return 1;
  }
  /* The firmware has already taken the setting here, so a failed reload answers 1 although the
     change was sent. */
  if (NODA_reload_configured_profile(adapter) != 0) return 1;
  NODA_record_status(280);
  return 0;
}
