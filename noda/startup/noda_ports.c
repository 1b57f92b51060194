/* The port groups of an adapter as far as the start-up needs them: the
 * diagnostics property and the port actions work on a port's group. The
 * port and DCB configuration fills the rest of each group (interface
 * type, speeds, priority groups, application TLVs, channels). */
#include <stdio.h>
#include <strings.h>

#include "device/noda_devstate.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "maint/noda_adapter_attribs.h"
#include "maint/noda_controller_type.h"
#include "schema/noda_schema.h"
#include "startup/noda_backend.h"

/* The physical function of port 'port': iSCSI functions first, then NIC
 * functions, each in instance order, with a context. */
static NODA_Node* function_of_port(NODA_Node* adapter, int port) {
  static const char* const kinds[] = {"iSCSIPhysicalHBA", "NICPhysicalHBA"};
  char text[8];
  snprintf(text, sizeof text, "%d", port);
  for (int k = 0; k < 2; ++k)
    for (NODA_Node* f = NODA_find_first_instance(adapter, kinds[k]); f; f = NODA_next_instance(f)) {
      char value[NODA_VALUE_SIZE] = "";
      if (NODA_get_child_property(f, "PortNumber", value) == 0 && strcasecmp(value, text) == 0 &&
          NODA_get_vk_port_number(f) > 0)
        return f;
    }
  return NULL;
}

int NODA_update_port_name(int32_t device_index, NODA_Node* port_group) {
  NODA_Node* adapter = NODA_find_enclosing_group(port_group, "Vandrel");
  const int32_t type = NODA_get_controller_type(adapter);
  if (type == NODA_VK_TYPE_FAILED || type == VK_TYPE_UNKNOWN) return 1;
  if (noda_glob.virtual_function) NODA_set_child_value(port_group, "PortName", "N/A");
  const int32_t port = NODA_get_port_number(port_group);
  const int32_t path = NODA_get_port_ioctl_path(NODA_get_adapter_number(adapter), port);
  uint8_t names[4] = {0};
  int32_t status = type == VK_TYPE_VK2 ? ioctl_get_port_name(device_index, names, 0, (uint8_t)port, path)
                                       : ioctl_get_port_name_v1(device_index, names, 0, (uint8_t)port, path);
  if (status != 0) {
    NODA_record_status(75);
    return 1;
  }
  /* The older firmware names two ports only. */
  const int32_t named = type == VK_TYPE_VK2 ? 2 : 4;
  if (port < 0 || port >= named) return 0;
  return NODA_set_child_value(port_group, "PortName", "%c", names[port]);
}

int NODA_get_port_discovery_config(NODA_Node* adapter) {
  const int32_t number = NODA_get_adapter_number(adapter);
  for (int port = 0; port < NODA_PORTS_PER_ADAPTER; ++port) {
    NODA_Node* function = function_of_port(adapter, port);
    if (!function) continue;
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:j = %d phba = %s%d bitmap = %d\n", __func__, port, function->name,
             NODA_instance_number(function),
             number >= 0 && number < NODA_MAX_ADAPTERS ? noda_glob.port_flags[number][port] : 0);
    NODA_Node* group = create_PortDiscoveryAndConfiguration(adapter, NULL, NULL, NULL);
    if (!group) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_CRITICAL, "%s:Failed to initialize PortDiscoveryAndConfiguration group.\n",
               __func__);
      continue;
    }
    const int32_t device_index = NODA_get_vk_port_number(function);
    /* The port keeps a context of its own with the function's device
     * index; the teardown frees it with the function's. */
    NODA_attach_adapter_context(group, (uint32_t)device_index);
    NODA_set_child_value(group, "PortNumber", "%d", port);
    NODA_update_port_name(device_index, group);
    NODA_update_is_clear_counter(device_index, group);
  }
  return 0;
}
