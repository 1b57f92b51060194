#include "startup/noda_enumerate.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "device/noda_controller_record.h"
#include "device/noda_devstate.h"
#include "device/noda_function_props.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_startup.h"
#include "maint/noda_adapter_attribs.h"
#include "maint/noda_controller_attribs.h"
#include "maint/noda_controller_type.h"
#include "maint/noda_event_log.h"
#include "maint/noda_vfs.h"
#include "schema/noda_schema.h"
#include "portcfg/noda_mac.h"

static NODA_Node* root(void) { return NODA_main_hierarchy()->root; }

/* --- which adapter a function belongs to ------------------------------------------ */

/* BusNumber and DeviceNumber of the PCI group of a function group. */
static int pci_location_of(NODA_Node* function, char* bus, char* device) {
  NODA_Node* pci = function ? NODA_find_child(function, "PCI", NODA_KIND_GROUP) : NULL;
  if (!pci) return 1;
  return NODA_get_child_property(pci, "BusNumber", bus) != 0 || NODA_get_child_property(pci, "DeviceNumber", device);
}

static int belongs(NODA_Node* adapter, char* adapter_text, const char* bus, const char* serial) {
  int32_t number = NODA_instance_number(adapter);
  snprintf(adapter_text, NODA_VALUE_SIZE, "%d", number);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:%s:%s belongs to adapter Vandrel%d.\n", __func__, bus, serial,
           number);
  return NODA_KNOWN_ADAPTER;
}

/* The PCI location and serial of a function and the first adapter group. */
typedef struct FunctionLocation {
  char bus[NODA_VALUE_SIZE], device[NODA_VALUE_SIZE], function[NODA_VALUE_SIZE], serial[NODA_VALUE_SIZE];
  NODA_Node* first_adapter;
} FunctionLocation;

/* 0 when some adapter exists to hold the function and its location is
 * known; else NODA_NEW_ADAPTER (no adapter yet) or NODA_NO_LOCATION. */
static int locate_function(int32_t index, int32_t kind, const uint8_t* record, int32_t status, FunctionLocation* at,
                           const char* caller) {
  at->first_adapter = NODA_find_first_instance(root(), "Vandrel");
  if (!at->first_adapter) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:Adapter node not found.\n", caller);
    return NODA_NEW_ADAPTER;
  }
  if (NODA_get_pci_bdf(index, 0, at->bus, at->device, at->function, at->serial, kind, record, status) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get PCI information.\n", caller);
    return NODA_NO_LOCATION;
  }
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:bus = %s, device = %s, function = %s, serial = %s\n", caller, at->bus,
           at->device, at->function, at->serial);
  return 0;
}

int NODA_get_nic_node_info(int32_t index, char* adapter_text, const uint8_t* record, int32_t status) {
  FunctionLocation at;
  int located = locate_function(index, NODA_KIND_NIC_FUNCTION, record, status, &at, __func__);
  if (located != 0) return located;
  const char *bus = at.bus, *device = at.device, *serial = at.serial;
  for (NODA_Node* adapter = at.first_adapter; adapter; adapter = NODA_next_instance(adapter)) {
    NODA_Node* first = NODA_first_physical_function(adapter);
    char a_bus[NODA_VALUE_SIZE] = "", a_device[NODA_VALUE_SIZE] = "", a_serial[NODA_VALUE_SIZE] = "";
    if (!first || !NODA_find_child(first, "PCI", NODA_KIND_GROUP)) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get PCI node.\n", __func__);
      return NODA_NEW_ADAPTER;
    }
    if (pci_location_of(first, a_bus, a_device) != 0 || NODA_get_child_property(adapter, "SerialNumber", a_serial)) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get PCI information from NIC PHBA group.\n", __func__);
      return NODA_NEW_ADAPTER;
    }
    /* A serial tells adapters on one bus apart; without one (attributes
     * unreadable, or an adapter whose serial reads N/A) the device number. */
    int same_bus = strcasecmp(bus, a_bus) == 0;
    int match = strcmp(serial, "0") != 0 && strcmp(a_serial, "N/A") != 0 ? same_bus && !strcasecmp(serial, a_serial)
                                                                        : same_bus && !strcasecmp(device, a_device);
    if (match) return belongs(adapter, adapter_text, bus, serial);
  }
  return NODA_NEW_ADAPTER;
}

int NODA_get_iscsi_node_info(int32_t index, char* adapter_text, const uint8_t* record, int32_t status) {
  if (!record) return NODA_NO_LOCATION;
  FunctionLocation at;
  int located = locate_function(index, NODA_KIND_ISCSI_FUNCTION, record, status, &at, __func__);
  if (located != 0) return located;
  const char *bus = at.bus, *device = at.device, *serial = at.serial;
  for (NODA_Node* adapter = at.first_adapter; adapter; adapter = NODA_next_instance(adapter)) {
    NODA_Node* first = NODA_find_first_instance(adapter, "iSCSIPhysicalHBA");
    if (!first) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get iSCSI PHBA first instance.\n", __func__);
      return NODA_NEW_ADAPTER;
    }
    char a_bus[NODA_VALUE_SIZE] = "", a_device[NODA_VALUE_SIZE] = "", a_function[NODA_VALUE_SIZE] = "",
         a_serial[NODA_VALUE_SIZE] = "";
    NODA_Node* pci = NODA_find_child(first, "PCI", NODA_KIND_GROUP);
    if (!pci || pci_location_of(first, a_bus, a_device) != 0 ||
        NODA_get_child_property(pci, "FunctionNumber", a_function) != 0 ||
        NODA_get_child_property(adapter, "SerialNumber", a_serial) != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get PCI information from iSCSI PHBA group.\n",
               __func__);
      return NODA_NEW_ADAPTER;
    }
    if (strcasecmp(bus, a_bus) != 0) continue;
    int match = strcmp(serial, "0") == 0 ? !strcasecmp(device, a_device) : !strcasecmp(serial, a_serial);
    if (match) return belongs(adapter, adapter_text, bus, serial);
  }
  return NODA_NEW_ADAPTER;
}

/* --- function and port flags -------------------------------------------------------------- */

void NODA_mark_adapter_function(int32_t adapter, int32_t kind) {
  if (adapter < 0 || adapter >= NODA_MAX_ADAPTERS || kind < 1 || kind > 3) return;
  noda_glob.adapter_flags[adapter] |= (uint8_t)(1u << (kind - 1));
}

static NODA_Node* first_on_port(NODA_Node* adapter, const char* type, const char* port_text, int* unreadable) {
  for (NODA_Node* f = NODA_find_first_instance(adapter, type); f; f = NODA_next_instance(f)) {
    char port[NODA_VALUE_SIZE] = "";
    if (NODA_get_child_property(f, "PortNumber", port) != 0) {
      *unreadable = 1;
      return NULL;
    }
    if (strcasecmp(port, port_text) == 0) return f;
  }
  return NULL;
}

NODA_Node* NODA_find_port_group(NODA_Node* adapter, const char* port_text) {
  int unreadable = 0;
  NODA_Node* f = first_on_port(adapter, "iSCSIPhysicalHBA", port_text, &unreadable);
  if (f || unreadable) return f;
  return first_on_port(adapter, "NICPhysicalHBA", port_text, &unreadable);
}

void NODA_build_port_function_map(void) {
  for (NODA_Node* adapter = NODA_find_first_instance(root(), "Vandrel"); adapter; adapter = NODA_next_instance(adapter)) {
    const int32_t a = NODA_instance_number(adapter);
    if (a < 0 || a >= NODA_MAX_ADAPTERS) continue;
    for (int port = 0; port < NODA_PORTS_PER_ADAPTER; ++port) {
      char text[8];
      snprintf(text, sizeof text, "%d", port);
      NODA_Node* f = NODA_find_port_group(adapter, text);
      if (!f) continue;
      noda_glob.port_flags[a][port] |= strcmp(f->name, "iSCSIPhysicalHBA") == 0 ? NODA_FUNCTION_ISCSI : NODA_FUNCTION_NIC;
    }
  }
}

/* --- probes ------------------------------------------------------------------------------------ */

/* The firmware's refusals to a virtual function (mailbox status 5). */
#define NODA_REFUSED_TO_VF_A 196
#define NODA_REFUSED_TO_VF_B 195

int NODA_check_for_vm(int32_t index, NODA_Node* function, NODA_Node* adapter) {
  const int32_t type = NODA_get_controller_type(adapter);
  int32_t status = 0;
  if (type == VK_TYPE_VK3 || type == VK_TYPE_KORSIT) {
    uint32_t request[66] = {0, 64}; /* 264 bytes: offset 0, length 64 */
    const int32_t path =
        type == VK_TYPE_KORSIT ? NODA_get_adapter_ioctl_path(NODA_get_adapter_number(adapter)) : NODA_PATH_NIC;
    status = ioctl_read_pci_config(index, request, 0, 0, path);
  } else if (type == VK_TYPE_KESTRUNE) {
    uint8_t props[20] = {0};
    status = ioctl_get_coredump_props(index, props, (uint8_t)NODA_get_logical_hba_number(function),
                                      (uint8_t)NODA_get_port_number(function), NODA_PATH_NIC);
  } else {
    return 0;
  }
  if (status == NODA_REFUSED_TO_VF_A || status == NODA_REFUSED_TO_VF_B) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:NODA is running on VM\n", __func__);
    noda_glob.virtual_function = 1;
  }
  return status != 0 && (type == VK_TYPE_VK3 || type == VK_TYPE_KESTRUNE) ? 1 : 0;
}

int NODA_init_event_log(NODA_Node* adapter) {
  const int32_t type = NODA_get_controller_type(adapter);
  if (type == NODA_VK_TYPE_FAILED) return 1;
  if (type == VK_TYPE_KORSIT) return 0;
  NODA_Node* function = NODA_first_physical_function(adapter);
  if (!function) return 1;
  if (NODA_read_event_log(NODA_get_vk_port_number(function), 0, (uint8_t)NODA_get_port_number(function), adapter) != 0)
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_CRITICAL, "Eventlog failure\n");
  return 0;
}

/* --- the enumeration ----------------------------------------------------------------------------- */

typedef struct FunctionKind {
  int32_t kind; /* NODA_KIND_ISCSI_FUNCTION / NODA_KIND_NIC_FUNCTION */
  int32_t path;
  NODA_Node* (*create)(NODA_Node*, NODA_Node*, NODA_Node*, const char*);
  int (*node_info)(int32_t, char*, const uint8_t*, int32_t);
  const char* created_trace;
  const char* failed_trace;
} FunctionKind;

static const FunctionKind k_iscsi = {NODA_KIND_ISCSI_FUNCTION,         NODA_PATH_ISCSI,
                                     create_iSCSIPhysicalHBA,          NODA_get_iscsi_node_info,
                                     "%s:initialized iSCSI PHBA %d\n", "%s:Failed to initialize iscsi phba.\n"};
static const FunctionKind k_nic = {NODA_KIND_NIC_FUNCTION,         NODA_PATH_NIC,
                                   create_NICPhysicalHBA,          NODA_get_nic_node_info,
                                   "%s:initialized NIC PHBA %d\n", "%s:Failed to initialize iscsi phba.\n"};

/* The adapter group of function 'index', made when the adapter is new. */
static NODA_Node* adapter_of(const FunctionKind* k, int32_t index, const uint8_t* record, int32_t status) {
  char text[NODA_VALUE_SIZE] = "";
  switch (k->node_info(index, text, record, status)) {
    case NODA_KNOWN_ADAPTER: {
      char name[NODA_VALUE_SIZE + 8];
      snprintf(name, sizeof name, "Vandrel%s", text);
      NODA_Node* adapter = NODA_find_child(root(), name, NODA_KIND_GROUP);
      if (!adapter) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:Adapter node not found.\n", __func__);
      return adapter;
    }
    case NODA_NEW_ADAPTER: {
      NODA_Node* adapter = create_Vandrel(root(), NULL, NULL, NULL);
      if (!adapter) {
        NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to initialize adapter node.\n", __func__);
        return NULL;
      }
      const int32_t number = NODA_instance_number(adapter);
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:initialized controller %d\n", __func__, number);
      NODA_mark_adapter_function(number, k->kind);
      ioctl_adapter_init_command(index, NULL, 0, 0, k->path);
      NODA_update_cntr_attribs(adapter, record, status);
      return adapter;
    }
    default: return NULL;
  }
}

/* The function group of 'index' below its adapter, filled; null when the
 * function is left out. */
static NODA_Node* place_function(const FunctionKind* k, int32_t index, const uint8_t* record, int32_t status,
                                 NODA_Node** adapter_out) {
  NODA_Node* adapter = adapter_of(k, index, record, status);
  if (!adapter) return NULL;
  NODA_Node* function = k->create(adapter, NULL, NULL, NULL);
  if (!function) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_CRITICAL, k->failed_trace, __func__);
    return NULL;
  }
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, k->created_trace, __func__, NODA_instance_number(function));
  if (NODA_attach_adapter_context(function, (uint32_t)index) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_CRITICAL, "%s:Failed to allocate memory of nhandle.\n", __func__);
    NODA_delete_node(function);
    return NULL;
  }
  NODA_update_driver_attribs(index, function, k->kind, record, status);
  NODA_update_vpd_data(function, index, k->path);
  NODA_update_fd_mac(index, function, k->kind);
  *adapter_out = adapter;
  return function;
}

void NODA_enumerate_iscsi_functions(void) {
  for (int32_t n = 1; n <= noda_glob.iscsi_valid_hba; ++n) {
    uint8_t record[NODA_CNTR_ATTRIBS_SIZE];
    if (NODA_get_cntr_attribs(n, 0, 0, NODA_PATH_ISCSI, record) != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:NODA_get_cntr_attribs failed for i = %d.\n", __func__, n);
      continue;
    }
    NODA_Node* adapter = NULL;
    place_function(&k_iscsi, n, record, 0, &adapter);
  }
}

/* Korsit OEM answers that carry no usable serial: the adapter is then
 * locked and matched by its PCI location. */
static int oem_serial_unusable(const uint8_t* a) {
  return a[0] == 0 || a[0] == 0xFF || a[NODA_OEM_SERIAL] == 0xFF || a[NODA_OEM_SERIAL + 1] == 0;
}

void NODA_enumerate_nic_functions(void) {
  for (int32_t n = 1; n <= noda_glob.nic_valid_hba; ++n) {
    /* No per-function platform hook is needed on this platform. */
    uint8_t record[NODA_CNTR_ATTRIBS_SIZE];
    const int32_t status = NODA_get_cntr_attribs(n, 0, 0, NODA_PATH_NIC, record);
    NODA_Node* adapter = NULL;
    NODA_Node* function = place_function(&k_nic, n, record, status, &adapter);
    if (!function) continue;
    if (NODA_instance_number(function) == 0 && NODA_get_controller_type(adapter) == VK_TYPE_KORSIT) {
      uint8_t oem[NODA_OEM_ATTRIBS_SIZE] = {0};
      if (ioctl_get_oem_attributes(n, oem, 0, 0, NODA_get_adapter_number(adapter)) == 0 && oem_serial_unusable(oem))
        NODA_set_child_value(adapter, "SerialNumber", "N/A");
    }
    int32_t vfs = 0;
    NODA_count_vfs(function, n, &vfs, 1);
    noda_glob.valid_lhba[n - 1] = (uint8_t)vfs;
    NODA_check_for_vm(n, function, adapter);
    NODA_set_child_value(function, "IsVF", "%s", noda_glob.virtual_function ? "True" : "False");
  }
}
