#include "engine/noda_startup.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_locks.h"

static NODA_Hierarchy g_hierarchy;

/* ROOT and its three properties are static records: the tree is freed down
 * to them and they are built again by the next first NODA_init. */
static NODA_Node g_root;
static NODA_GroupData g_root_data;

static struct {
  NODA_Node node;
  NODA_PropertyData data;
} g_root_properties[3];

static const struct {
  const char* name;
  const char* value;
  int32_t flags;
  uint8_t type;
  int32_t min, max;
  const char* allowed;
  NODA_PropertyAccessor accessor;
  const char* description;
} k_root_properties[3] = {
    {"NODAServiceVersion", "0", NODA_FLAG_READ_ONLY, NODA_TYPE_STRING, 5, 32, "", NODA_default_accessor,
     "This property specifies the version number of the NodaService."},
    {"NODAHierarchyVersion", "0", NODA_FLAG_READ_ONLY, NODA_TYPE_STRING, 3, 32, "", NODA_default_accessor,
     "This property specifies the version number of the NODA hierarchy."},
    {"NODADebugLevel", "3", NODA_FLAG_READ_WRITE, NODA_TYPE_LIST, 5, 11, "0,1,2,3,4,5,6", NODA_debug_level_accessor,
     "This property specifies the NODADebugLevel. Possible values are 0 - Disabled, 1 - FATAL, 2 - CRITICAL, 3 - "
     "ERROR, 4 - WARNING, 5 - INFORMATION, 6 - DEBUG. By default NODADebugLevel is 3 - Error. If NODA or system is "
     "restarted NODADebugLevel will be the default value."},
};

NODA_Hierarchy* NODA_main_hierarchy(void) { return &g_hierarchy; }

int NODA_build_tree(NODA_Backend backend) {
  memset(&g_hierarchy, 0, sizeof g_hierarchy);
  memset(&g_root, 0, sizeof g_root);
  memset(&g_root_data, 0, sizeof g_root_data);
  g_hierarchy.root = &g_root;
  g_hierarchy.capacity_limit = NODA_CAPACITY_LIMIT;
  if (NODA_hierarchy_setup(&g_hierarchy) != 0) return 1;

  g_root.kind = NODA_KIND_GROUP;
  g_root.name = (char*)"ROOT";
  g_root.description = (char*)" ";
  g_root.payload = &g_root_data;
  g_root.node_flags = NODA_NODE_STATIC;
  g_root_data.first_child = g_root_data.last_child = &g_root;
  if (NODA_insert_node(&g_root, &g_hierarchy) != 0) {
    NODA_free_hierarchies();
    return 1;
  }
  for (int i = 0; i < 3; ++i) {
    NODA_Node* n = &g_root_properties[i].node;
    NODA_PropertyData* p = &g_root_properties[i].data;
    memset(&g_root_properties[i], 0, sizeof g_root_properties[i]);
    n->kind = NODA_KIND_PROPERTY;
    n->name = (char*)k_root_properties[i].name;
    n->description = (char*)k_root_properties[i].description;
    n->parent = &g_root;
    n->payload = p;
    n->node_flags = NODA_NODE_STATIC;
    snprintf(p->value, sizeof p->value, "%s", k_root_properties[i].value);
    snprintf(p->allowed, sizeof p->allowed, "%s", k_root_properties[i].allowed);
    p->accessor = k_root_properties[i].accessor;
    p->flags = k_root_properties[i].flags;
    p->value_type = k_root_properties[i].type;
    p->min = k_root_properties[i].min;
    p->max = k_root_properties[i].max;
    if (NODA_insert_node(n, &g_hierarchy) < 0) {
      NODA_free_hierarchies();
      return 1;
    }
  }
  g_hierarchy.description_limit = NODA_DESCRIPTION_SIZE;
  g_hierarchy.name_limit = NODA_NAME_SIZE;
  g_hierarchy.params_limit = NODA_PARAM_COUNT;
  if (backend && backend() != 0) {
    NODA_free_hierarchies();
    return 1;
  }
  return 0;
}

int NODA_get_pci_bus_number(NODA_Node* adapter, char* out) {
  NODA_Node* function = NODA_first_physical_function(adapter);
  NODA_Node* pci = function ? NODA_find_child(function, "PCI", NODA_KIND_GROUP) : NULL;
  if (!pci || !out) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get NIC/iSCSI nodes.\n", __func__);
    return 1;
  }
  return NODA_get_child_property(pci, "BusNumber", out) != 0;
}

/* The lock name of an adapter group. */
static int lock_name_of(NODA_Node* adapter, char* out) {
  char value[NODA_VALUE_SIZE] = "";
  if (NODA_get_child_property(adapter, "SerialNumber", value) == 0 && value[0] && strcasecmp(value, "N/A") != 0) {
    snprintf(out, NODA_VALUE_SIZE, "%s", value);
    return 0;
  }
  value[0] = '\0';
  if (NODA_get_pci_bus_number(adapter, value) == 0 && value[0]) {
    snprintf(out, NODA_VALUE_SIZE, "%s", value);
    return 0;
  }
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get serial number of adapters\n", __func__);
  return 1;
}

int NODA_get_asic_serial_number(NODA_Node* node, char* out) {
  NODA_Node* adapter = NODA_find_enclosing_group(node, "Vandrel");
  if (!adapter || !out) return 1;
  return lock_name_of(adapter, out);
}

int NODA_enumerate_serial_numbers(int32_t* count, char (*names)[NODA_VALUE_SIZE]) {
  if (!count || !names) return 1;
  int32_t room = *count < NODA_MAX_LOCKED_ADAPTERS ? *count : NODA_MAX_LOCKED_ADAPTERS;
  *count = 0;
  NODA_Node* adapter = NODA_find_first_instance(&g_root, "Vandrel");
  if (!adapter) return 1;
  /* An adapter without a lock name is worked on unlocked; the adapters
   * after it still get their names. */
  int failed = 0;
  for (; adapter && *count < room; adapter = NODA_next_instance(adapter)) {
    if (lock_name_of(adapter, names[*count]) != 0)
      failed = 1;
    else
      ++*count;
  }
  return failed;
}
