/*
 * Reads and writes the firmware's name parameter block, a fixed buffer holding both the iSCSI name
 * and the alias. handle_name_params is the property's entry point: a get refreshes both properties
 * from one logical HBA and then returns the stored one, while a set goes through
 * NODA_set_initatorIQN_alias to write_port for each port. As the block is written whole,
 * write_port reads it first and changes only the text asked for.
 */
#include "iscsi/noda_initiator_name.h"

#include <stdio.h>
#include <string.h>

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_net_checks.h"

#define FLAG_BIT0 0x01

/* Copies a fixed-size field that may lack a terminator: strnlen stops at the field's end, and
   snprintf cuts the text to 'out' and terminates it. */
static void field_text(const uint8_t* params, size_t at, size_t size, char* out, size_t out_size) {
  const size_t n = strnlen((const char*)params + at, size);
  snprintf(out, out_size, "%.*s", (int)n, (const char*)params + at);
}

int get_name_params(int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* logical_hba) {
  NODA_Node* group = logical_hba ? NODA_find_child(logical_hba, "InitiatoriSCSIName", NODA_KIND_GROUP) : NULL;
  if (!group) return 1;
  uint8_t params[NODA_NAME_PARAMS_SIZE] = {0};
  const int32_t status = ioctl_get_initiator_name_params(device_index, params, domain, port, NODA_PATH_ISCSI);
  if (status != 0) {
    NODA_record_status(110);
    return status;
  }
  char name[NODA_ISCSI_NAME_SIZE], alias[NODA_NAME_PARAMS_ALIAS_SIZE];
  field_text(params, NODA_NAME_PARAMS_ALIAS, NODA_NAME_PARAMS_ALIAS_SIZE - 1, alias, sizeof alias);
  field_text(params, NODA_NAME_PARAMS_NAME, NODA_ISCSI_NAME_SIZE, name, sizeof name);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:device %d name %s\n", __func__, (int)device_index, name);
  /* The single '|' is deliberate in effect: both properties are stored even when the first one
     fails, and either failure makes the result non-zero. */
  return NODA_set_child_value(group, "InitiatorAlias", "%s", alias) |
         NODA_set_child_value(group, "InitiatoriSCSIName", "%s", name);
}

/* One port's LogicalHBA0: read, replace the name or the alias, write. */
static int write_port(NODA_Node* function, int is_name, const char* value) {
  const int32_t device_index = NODA_get_vk_port_number(function);
  const uint8_t port = (uint8_t)NODA_get_port_number(function);
  uint8_t params[NODA_NAME_PARAMS_SIZE] = {0};
  int32_t status = ioctl_get_initiator_name_params(device_index, params, 0, port, NODA_PATH_ISCSI);
  if (status != 0) {
    NODA_record_status(110);
    return status;
  }
  char name[NODA_ISCSI_NAME_SIZE], alias[NODA_NAME_PARAMS_ALIAS_SIZE];
  /* Both texts are taken out before the fields are cleared, so the one not being set goes back
     unchanged. */
  field_text(params, NODA_NAME_PARAMS_NAME, NODA_ISCSI_NAME_SIZE, name, sizeof name);
  field_text(params, NODA_NAME_PARAMS_ALIAS, NODA_NAME_PARAMS_ALIAS_SIZE, alias, sizeof alias);
  if (is_name)
    snprintf(name, sizeof name, "%s", value);
  else
    snprintf(alias, sizeof alias, "%s", value);
  /* Clearing the whole fields first keeps the tail of a longer old text from surviving behind a
     shorter new one. The alias field runs from 228 to 260, the end of the block, and its text is
     at most 31 characters, so a terminator fits. */
  memset(params + NODA_NAME_PARAMS_NAME, 0, NODA_ISCSI_NAME_SIZE);
  memset(params + NODA_NAME_PARAMS_ALIAS, 0, NODA_NAME_PARAMS_ALIAS_SIZE);
  memcpy(params + NODA_NAME_PARAMS_NAME, name, strlen(name));
  memcpy(params + NODA_NAME_PARAMS_ALIAS, alias, strlen(alias));
  /* Clears bit 0 of the first byte and keeps the other bits as read, so 0x03 becomes 0x02. */
  params[0] &= (uint8_t)~FLAG_BIT0;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:iscsiname=%s iscsialias=%s\n", __func__, name, alias);
  status = ioctl_set_initiator_name_params(device_index, params, 0, port, NODA_PATH_ISCSI);
  if (status != 0) {
    NODA_record_status(111);
    return status;
  }
  return 0;
}

int NODA_set_initatorIQN_alias(NODA_Node* property, const char* value) {
  if (!property || !value) return 1;
  NODA_Node* root = NODA_node_by_tag(0);
  NODA_Node* adapter = root ? NODA_find_first_instance(root, "Vandrel") : NULL;
  if (!adapter) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get vandrel node.\n", __func__);
    return 1;
  }
  /* The property's name picks the field: any name other than InitiatoriSCSIName writes the alias. */
  const int is_name = strcmp(property->name, "InitiatoriSCSIName") == 0;
  for (; adapter; adapter = NODA_next_instance(adapter))
    for (NODA_Node* f = NODA_find_first_instance(adapter, "iSCSIPhysicalHBA"); f; f = NODA_next_instance(f)) {
      NODA_Node* first = NODA_find_first_instance(f, "LogicalHBA");
      /* write_port addresses domain 0, so a port whose first LogicalHBA is not number 0 is passed
         over without an error. */
      if (!first || NODA_instance_number(first) != 0) continue;
      const int status = write_port(f, is_name, value);
      if (status != 0) return status;
    }
  return 0;
}

int handle_name_params(NODA_Node* property, char* value, int mode) {
  if (!property || !value) return 1;
  if (mode == NODA_ACCESS_SET) {
    if (strcmp(property->name, "InitiatoriSCSIName") == 0) {
      char name[NODA_ISCSI_NAME_SIZE];
      const int refused = NODA_validate_iscsi_name(value, name);
      if (refused) return refused;
      /* The text the validator produced replaces the caller's, so the engine and the firmware get
         the same name. 'value' must therefore be a writable buffer of NODA_VALUE_SIZE bytes. */
      snprintf(value, NODA_VALUE_SIZE, "%s", name);
    }
    /* Failing command statuses become 1 here, whereas a refused name above returns the validator's
       own code. */
    return NODA_set_initatorIQN_alias(property, value) != 0 ? 1 : 0;
  }
  /* The property sits in the InitiatoriSCSIName group, whose parent is the logical HBA. If either
     level is absent, get_name_params receives null and the get fails with 1. */
  NODA_Node* logical_hba = property->parent ? property->parent->parent : NULL;
  const NODA_Route r = NODA_route_of(property);
  if (get_name_params(r.device_index, r.domain, r.port, logical_hba) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int NODA_get_lhba_initiator_name(NODA_Node* node, char* out, int32_t n) {
  if (!node || !node->parent || !out) return 1;
  char number[16];
  snprintf(number, sizeof number, "%d", (int)n);
  /* The search starts at the parent, so 'node' only marks the place: for n = 2 it finds the
     sibling LogicalHBA whose instance text is "2". */
  NODA_Node* logical_hba = NODA_find_group_instance(node->parent, "LogicalHBA", number);
  NODA_Node* group = logical_hba ? NODA_find_child(logical_hba, "InitiatoriSCSIName", NODA_KIND_GROUP) : NULL;
  return group && NODA_get_child_property(group, "InitiatoriSCSIName", out) == 0 ? 0 : 1;
}
