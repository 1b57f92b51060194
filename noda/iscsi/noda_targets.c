#include "iscsi/noda_targets.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "device/noda_controller_record.h"
#include "device/noda_devstate.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "engine/noda_value.h"
#include "iscsi/noda_iscsi_tree.h"
#include "schema/noda_schema.h"

/* A property read through its accessor into 'out'; 0 or the failure. */
static int read_prop(NODA_Node* group, const char* name, char out[NODA_VALUE_SIZE]) {
  out[0] = '\0';
  return NODA_get_child_property(group, name, out);
}

/* "" matches any value. */
static int matches_exactly(const char* wanted, const char* have) { return !wanted[0] || strcmp(wanted, have) == 0; }

NODA_Node* NODA_find_target_by_name(NODA_Node* logical_hba, const char* name) {
  if (!logical_hba || !name) return NULL;
  char have[NODA_VALUE_SIZE];
  for (NODA_Node* t = NODA_find_first_instance(logical_hba, "Target"); t; t = NODA_next_instance(t))
    if (read_prop(t, "TargetISCSIName", have) == 0 && strcasecmp(have, name) == 0) return t;
  return NULL;
}

int validate_target_portal(NODA_Node* target, int32_t* instance, const char* address, const char* port) {
  if (!target || !address || !port) return 1;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s: looking for %s port %s\n", __func__, address, port);
  char have_address[NODA_VALUE_SIZE], have_port[NODA_VALUE_SIZE];
  for (NODA_Node* p = NODA_find_first_instance(target, "TargetPortal"); p; p = NODA_next_instance(p)) {
    if (read_prop(p, "TargetIPAddress", have_address) != 0 || read_prop(p, "TargetPortNumber", have_port) != 0)
      continue;
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s: portal %s port %s\n", __func__, have_address, have_port);
    if (strcmp(have_address, address) == 0 && matches_exactly(port, have_port)) {
      if (instance) *instance = NODA_instance_number(p);
      return 0;
    }
  }
  return 1;
}

NODA_Node* NODA_find_target_portal(NODA_Node* target, const char* address, const char* port) {
  if (!target || !address || !port) return NULL;
  char have_address[NODA_VALUE_SIZE], have_port[NODA_VALUE_SIZE];
  for (NODA_Node* p = NODA_find_first_instance(target, "TargetPortal"); p; p = NODA_next_instance(p)) {
    if (read_prop(p, "TargetIPAddress", have_address) != 0 || read_prop(p, "TargetPortNumber", have_port) != 0)
      continue;
    if (matches_exactly(address, have_address) && matches_exactly(port, have_port)) return p;
  }
  return NULL;
}

int NODA_find_send_target_portal(NODA_Node* discovery, const char* address, const char* port) {
  if (!discovery || !address || !port) return 0;
  char have_address[NODA_VALUE_SIZE], have_port[NODA_VALUE_SIZE];
  for (NODA_Node* p = NODA_find_first_instance(discovery, "SendTargetPortal"); p; p = NODA_next_instance(p)) {
    if (read_prop(p, "IPAddress", have_address) != 0 || read_prop(p, "PortNumber", have_port) != 0) return 0;
    if (strcasecmp(have_address, address) == 0 && strcasecmp(have_port, port) == 0) return 1;
  }
  return 0;
}

NODA_Node* NODA_find_instance_by_value(NODA_Node* parent, const char* group, const char* property,
                                       const char* value) {
  if (!parent || !group || !property || !value) return NULL;
  char have[NODA_VALUE_SIZE];
  for (NODA_Node* n = NODA_find_first_instance(parent, group); n; n = NODA_next_instance(n)) {
    if (read_prop(n, property, have) != 0) return NULL;
    if (strcasecmp(have, value) == 0) return n;
  }
  return NULL;
}

NODA_Node* NODA_find_session_by_destination(NODA_Node* target, const char* address, const char* port) {
  if (!target || !address || !port) return NULL;
  char have_address[NODA_VALUE_SIZE], have_port[NODA_VALUE_SIZE];
  for (NODA_Node* s = NODA_find_first_instance(target, "Session"); s; s = NODA_next_instance(s)) {
    NODA_Node* c = NODA_find_first_instance(s, "Connection");
    if (!c) return NULL;
    for (; c; c = NODA_next_instance(c)) {
      if (read_prop(c, "DestinationIPAddress", have_address) != 0 ||
          read_prop(c, "DestinationPortNumber", have_port) != 0)
        return NULL;
      if (strcasecmp(have_address, address) == 0 && strcasecmp(have_port, port) == 0) return s;
    }
  }
  return NULL;
}

int NODA_adapter_has_no_eto(int32_t device_index) {
  if (device_index < 1 || device_index > NODA_MAX_FUNCTIONS) return 0;
  return (noda_glob.iscsi_info[device_index - 1].flags & NODA_ISCSI_NO_LDTO) != 0;
}

int NODA_set_default_eto(NODA_Node* target, const NODA_Route* r) {
  uint8_t record[NODA_CNTR_ATTRIBS_SIZE] = {0};
  if (ioctl_fetch_controller_attribs(r->device_index, record, r->domain, r->port, NODA_PATH_ISCSI) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "ioctl_fetch_controller_attribs for ETO failed\n");
    return 1;
  }
  uint32_t eto;
  memcpy(&eto, record + NODA_CA_DEFAULT_ETO, sizeof eto);
  int failed = NODA_adapter_has_no_eto(r->device_index) ? NODA_set_child_value(target, "ETO", "N/A")
                                                         : NODA_set_child_value(target, "ETO", "%u", eto);
  if (failed) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "set ETO failed\n");
  return failed;
}

static NODA_Node* abandon(NODA_Node* group) {
  NODA_delete_group_with_contexts(group);
  return NULL;
}

NODA_Node* setup_target(NODA_Node* logical_hba, const char* name, NODA_Node* creator, NODA_Node* action,
                        const char* params, int kind) {
  if (!logical_hba || !name) return NULL;
  const NODA_Route r = NODA_route_of(logical_hba);
  if (NODA_find_target_by_name(logical_hba, name)) return NULL;
  NODA_Node* target = create_Target(logical_hba, creator, action, params);
  if (!target) {
    NODA_record_status(156);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: initialize_Target failed ,MAX Targets Reached!!\n", __func__);
    return NULL;
  }
  if (NODA_set_child_property(target, "TargetISCSIName", name) != 0 ||
      NODA_set_child_value(target, "TargetType", "%s", kind == NODA_TARGET_STATIC ? "Static" : "Discovered") != 0)
    return abandon(target);
  if (NODA_set_default_eto(target, &r) != 0) return abandon(target);
  NODA_Node* to = NODA_find_child(target, "TargetLoginOptions", NODA_KIND_GROUP);
  NODA_Node* from = NODA_find_child(logical_hba, "InitiatorLoginOptions", NODA_KIND_GROUP);
  if (!to || !from || NODA_copy_login_options(to, from, 0) != 0) return abandon(target);
  return target;
}

NODA_Node* setup_portal(NODA_Node* target, const char* address, const char* port, const char* tag) {
  if (!target || !address || !port || !tag) return NULL;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:ip:port = %s:%s\n", __func__, address, port);
  NODA_Node* portal = create_TargetPortal(target, NULL, NULL, NULL);
  if (!portal) return NULL;
  if (NODA_set_child_property(portal, "TargetIPAddress", address) != 0 ||
      NODA_set_child_property(portal, "TargetPortNumber", port) != 0 ||
      NODA_set_child_property(portal, "PortalGroupTag", tag) != 0)
    return abandon(portal);
  return portal;
}

static const char* const k_chap_values[] = {"AuthenticationMethod", "InitiatorCHAPName", "InitiatorSecret",
                                            "TargetCHAPName", "TargetSecret"};
static const char* const k_stored_options[] = {"ImmediateData", "DataDigest", "HeaderDigest"};

int NODA_copy_login_options(NODA_Node* destination, NODA_Node* source, int mode) {
  if (mode < 0 || mode > 3 || !destination || !source) return 1;
  NODA_Node* to = NODA_find_child(destination, "Authentication", NODA_KIND_GROUP);
  NODA_Node* from = NODA_find_child(source, "Authentication", NODA_KIND_GROUP);
  if (!to || !from) return 1;
  char text[NODA_VALUE_SIZE];
  for (size_t i = 0; i < sizeof k_chap_values / sizeof k_chap_values[0]; ++i) {
    read_prop(from, k_chap_values[i], text);
    NODA_set_child_value(to, k_chap_values[i], "%s", text);
  }
  if (mode == 3) return 0;
  if (read_prop(source, "InitialR2T", text) == 0) NODA_set_child_property(destination, "InitialR2T", text);
  /* A target's own accessors rewrite its file line and log in again; a
   * copy into a target stores the texts only. */
  const int into_target = strcasecmp(destination->name, "TargetLoginOptions") == 0;
  for (size_t i = 0; i < sizeof k_stored_options / sizeof k_stored_options[0]; ++i) {
    if (read_prop(source, k_stored_options[i], text) != 0) continue;
    if (into_target)
      NODA_set_child_value(destination, k_stored_options[i], "%s", text);
    else
      NODA_set_child_property(destination, k_stored_options[i], text);
  }
  return 0;
}

void ipaddr_to_string(const uint8_t address[16], char* out, uint8_t type) {
  if (!out) return;
  out[0] = '\0';
  if (!address) return;
  if (type == NODA_ADDRESS_NONE)
    snprintf(out, NODA_ADDRESS_TEXT_SIZE, "0.0.0.0");
  else if (type & 0x7)
    snprintf(out, NODA_ADDRESS_TEXT_SIZE, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
  else {
    NODA_ipv6_bytes_to_string(address, out);
    if (out[0] && NODA_expand_ipv6_address(out) != 0) out[0] = '\0';
  }
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: type %d: %s\n", __func__, type, out);
}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int NODA_hex_to_bytes(const char* text, size_t length, uint8_t* out) {
  if (!text || !out) return -1;
  for (size_t i = 0; i < length / 2; ++i) {
    const int high = hex_digit(text[2 * i]);
    const int low = high < 0 ? -1 : hex_digit(text[2 * i + 1]);
    out[i] = (uint8_t)(high < 0 ? 0 : low < 0 ? high : high << 4 | low);
  }
  return 0;
}

int NODA_is_hex_text(const char* text, size_t n) {
  if (!text) return 0;
  for (size_t i = 0; i < n; ++i)
    if (hex_digit(text[i]) < 0) return 0;
  return 1;
}
