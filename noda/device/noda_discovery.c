#include "device/noda_discovery.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "device/noda_os.h"
#include "engine/noda_log.h"

#define NIC_PATTERN(dev) "PCI\\VEN_" NODA_MAKER_VENDOR_TEXT "&DEV_" dev

const NODA_DevicePattern NODA_nic_patterns[] = {
    {NIC_PATTERN("E220"), NODA_MAKER_VENDOR_ID, 0xE220},
    {NIC_PATTERN("E228"), NODA_MAKER_VENDOR_ID, 0xE228},
    {NULL, 0, 0},
};

/* Network adapter device interface class. */
#define NET_INTERFACE_CLASS "{CAC88484-7515-4C03-82E6-71A87ABAC361}"
#define SCSI_DEVICE_MAP "HARDWARE\\DEVICEMAP\\Scsi"
#define SCSI_PORT_PREFIX "Scsi Port "
#define ISCSI_DRIVER "vk2iscsi"
/* Key names and the "Driver" value are read into buffers of this size. */
#define SCSI_MAP_TEXT 80

/* Bounds of the configuration-manager property reads. */
#define CM_INSTANCE_ID_SIZE 400
#define CM_HARDWARE_IDS_SIZE 512
#define CM_PDO_NAME_SIZE 512

void NODA_free_device_information(NODA_DeviceInformation* info) {
  if (!info) return;
  NODA_free(info->PDOName);
  NODA_free(info);
}

const NODA_DevicePattern* NODA_match_device_pattern(const NODA_DevicePattern* patterns, const char* hardware_id) {
  if (!patterns || !hardware_id) return NULL;
  for (const NODA_DevicePattern* p = patterns; p->pattern; ++p)
    if (strncmp(hardware_id, p->pattern, strlen(p->pattern)) == 0) return p;
  return NULL;
}

static NODA_DeviceInformation* new_device_information(uint32_t device_number, const NODA_DevicePattern* row) {
  NODA_DeviceInformation* info = (NODA_DeviceInformation*)NODA_malloc(sizeof *info);
  if (!info) return NULL;
  info->device_number = device_number;
  info->device_id = row->device_id;
  info->vendor_id = row->vendor_id;
  return info;
}

static void set_location(NODA_DeviceInformation* info, uint32_t bus, uint32_t address) {
  info->PCIBus = bus;
  info->PCIDevice = (uint16_t)(address >> 16);
  info->PCIFunction = (uint16_t)(address & 0xFFFFu);
}

static int copy_path(NODA_DeviceInformation* info, const char* prefix, const char* path) {
  int n = snprintf(info->DevicePath, sizeof info->DevicePath, "%s%s", prefix, path);
  if (n < 0 || (size_t)n >= sizeof info->DevicePath) {
    info->DevicePath[0] = '\0'; /* a cut path would open another device */
    return 1;
  }
  return 0;
}

/* --- configuration manager method ------------------------------------------ */

/* Reads the location, object name and path of the wanted device. A value
 * that cannot be read leaves the path empty, so the caller skips it. */
static void fill_cm_device(NODA_DeviceInformation* info, uint32_t devnode, const char* interface_path) {
  static const char* const fn = "EnumDeviceInformation";
  uint32_t bus = 0, address = 0, size = sizeof bus;
  uint32_t cr = noda_plat_cm_devnode_property(devnode, NODA_DEVPROP_BUS_NUMBER, &bus, &size);
  if (cr == NODA_CR_SUCCESS) {
    size = sizeof address;
    cr = noda_plat_cm_devnode_property(devnode, NODA_DEVPROP_ADDRESS, &address, &size);
  }
  char pdo[CM_PDO_NAME_SIZE] = "";
  if (cr == NODA_CR_SUCCESS) {
    size = sizeof pdo - 1;
    cr = noda_plat_cm_devnode_property(devnode, NODA_DEVPROP_PDO_NAME, pdo, &size);
  }
  if (cr != NODA_CR_SUCCESS) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: CM_Get_DevNode_PropertyW failed with status = %d\n cr = %d\n", fn,
             (int)cr, (int)cr);
    return;
  }
  set_location(info, bus, address);
  info->PDOName = NODA_strdup(pdo);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: pDeviceInformation->PCIBus = %d\n", fn, (int)info->PCIBus);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: PCI device = %hu ,PCI function = %hu\n", fn, info->PCIDevice,
           info->PCIFunction);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: pDeviceInformation->PDOName = %s \n", fn, pdo);
  if (copy_path(info, "", interface_path) == 0)
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: pDeviceInformation->DevicePath = %s\n", fn, info->DevicePath);
}

NODA_DeviceInformation* NODA_enum_net_devices_cm(const NODA_DevicePattern* patterns, int32_t* count) {
  static const char* const fn = "EnumDeviceInformation";
  if (!patterns || !count) return NULL;
  uint32_t chars = 0;
  uint32_t cr = noda_plat_cm_interface_list_size(NET_INTERFACE_CLASS, &chars);
  if (cr != NODA_CR_SUCCESS) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: CM_Get_Device_ID_List_Size failed with status = %d\n", fn, (int)cr);
    return NULL;
  }
  char* list = (char*)NODA_malloc((size_t)chars + 2); /* zero-filled: always ends with two NULs */
  if (!list) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to allocate memory\n", fn);
    return NULL;
  }
  cr = noda_plat_cm_interface_list(NET_INTERFACE_CLASS, list, chars);
  if (cr != NODA_CR_SUCCESS) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: CM_Get_Device_ID_ListW failed with status = %d and cr = %d\n", fn,
             (int)cr, (int)cr);
    NODA_free(list);
    return NULL;
  }

  NODA_DeviceInformation* found = NULL;
  int32_t position = 0;
  for (const char* path = list; *path; path += strlen(path) + 1) {
    char instance[CM_INSTANCE_ID_SIZE + 1] = "";
    uint32_t size = CM_INSTANCE_ID_SIZE;
    cr = noda_plat_cm_interface_property(path, NODA_DEVPROP_INSTANCE_ID, instance, &size);
    if (cr != NODA_CR_SUCCESS) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: CM_Get_Device_Interface_Property failed status = %d\n", fn,
               (int)cr);
      break;
    }
    uint32_t devnode = 0;
    cr = noda_plat_cm_locate_devnode(instance, &devnode);
    if (cr != NODA_CR_SUCCESS) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: CM_Locate_DevNodeW failed with status = %d\n", fn, (int)cr);
      break;
    }
    char hardware_ids[CM_HARDWARE_IDS_SIZE + 1] = "";
    size = CM_HARDWARE_IDS_SIZE;
    cr = noda_plat_cm_devnode_property(devnode, NODA_DEVPROP_HARDWARE_IDS, hardware_ids, &size);
    if (cr != NODA_CR_SUCCESS) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: CM_Get_DevNode_PropertyW failed with status = %d\n cr = %d\n", fn,
               (int)cr, (int)cr);
      break;
    }
    const NODA_DevicePattern* row = NODA_match_device_pattern(patterns, hardware_ids);
    if (!row || position++ != *count) continue;
    found = new_device_information(devnode, row);
    if (found) fill_cm_device(found, devnode, path);
    ++*count;
    break;
  }
  NODA_free(list);
  return found;
}

/* --- setup method ---------------------------------------------------------- */

char* NODA_get_registry_property(noda_plat_devlist* list, uint32_t entry, uint32_t property) {
  uint32_t required = 0;
  uint32_t st = noda_plat_setup_device_property(list, entry, property, NULL, 0, &required);
  if (st != 122 /* insufficient buffer */ || required == 0) return NULL;
  /* Two spare NULs keep a text or list terminated whatever the driver wrote. */
  char* buffer = (char*)NODA_malloc((size_t)required + 2);
  if (!buffer) return NULL;
  if (noda_plat_setup_device_property(list, entry, property, buffer, required, &required) != 0) {
    NODA_free(buffer);
    return NULL;
  }
  return buffer;
}

static uint32_t setup_u32(noda_plat_devlist* list, uint32_t entry, uint32_t property) {
  uint32_t value = 0, required = 0;
  if (noda_plat_setup_device_property(list, entry, property, &value, sizeof value, &required) != 0) return 0;
  return value;
}

/* "\\.\" and the first text of the driver's Linkage\RootDevice value; the
 * path stays empty when the driver key or the value is missing. */
static void fill_root_device_path(NODA_DeviceInformation* info, noda_plat_devlist* list, uint32_t entry) {
  noda_plat_key* driver = NULL;
  uint32_t st = noda_plat_setup_open_driver_key(list, entry, &driver);
  if (st != 0) {
    printf("registry open failed %d %x\n", (int)st, (unsigned)st);
    return;
  }
  noda_plat_key* linkage = NULL;
  if (noda_plat_reg_open_sub(driver, "Linkage", &linkage) == 0) {
    char root[NODA_DEVICE_PATH_SIZE + 2] = "";
    uint32_t type = 0, size = NODA_DEVICE_PATH_SIZE;
    if (noda_plat_reg_query_value(linkage, "RootDevice", &type, root, &size) == 0 &&
        (type == NODA_REG_SZ || type == NODA_REG_MULTI_SZ) && root[0])
      copy_path(info, "\\\\.\\", root);
    noda_plat_reg_close(linkage);
  }
  noda_plat_reg_close(driver);
}

NODA_DeviceInformation* NODA_enum_net_devices_setupapi(const NODA_DevicePattern* patterns, int32_t* count) {
  if (!patterns || !count) return NULL;
  noda_plat_devlist* list = noda_plat_setup_device_list(NULL);
  if (!list) {
    printf("FindExistingDevice: Invalid Handle Value\n");
    return NULL;
  }
  NODA_DeviceInformation* found = NULL;
  int32_t position = 0;
  for (uint32_t entry = 0;; ++entry) {
    if (!noda_plat_setup_enum_device(list, entry)) {
      *count = -1;
      break;
    }
    char* hardware_id = NODA_get_registry_property(list, entry, NODA_SPDRP_HARDWAREID);
    const NODA_DevicePattern* row = NODA_match_device_pattern(patterns, hardware_id);
    NODA_free(hardware_id);
    if (!row || position++ != *count) continue;
    found = new_device_information(entry, row);
    if (found) {
      set_location(found, setup_u32(list, entry, NODA_SPDRP_BUSNUMBER), setup_u32(list, entry, NODA_SPDRP_ADDRESS));
      found->PDOName = NODA_get_registry_property(list, entry, NODA_SPDRP_PHYSICAL_DEVICE_OBJECT_NAME);
      fill_root_device_path(found, list, entry);
    }
    ++*count;
    break;
  }
  noda_plat_setup_destroy_list(list);
  return found;
}

/* --- handle tables ---------------------------------------------------------- */

static int use_cm_method(void) {
  char release[NODA_VALUE_SIZE] = "";
  int32_t major = 0, minor = 0;
  if (NODA_get_os_info(&major, &minor, release) != 0) return 0;
  return strcasecmp(release, "Windows Server 2016") == 0 || strcasecmp(release, "Windows 10") == 0;
}

int32_t NODA_open_nic_handles(NODA_DeviceHandle* table, int32_t capacity) {
  if (!table) return 0;
  if (capacity > NODA_MAX_FUNCTIONS) capacity = NODA_MAX_FUNCTIONS;
  const int cm = use_cm_method();
  int32_t count = 0, opened = 0;
  while (opened < capacity && count >= 0) {
    NODA_DeviceInformation* info = cm ? NODA_enum_net_devices_cm(NODA_nic_patterns, &count)
                                      : NODA_enum_net_devices_setupapi(NODA_nic_patterns, &count);
    if (!info) break;
    uint32_t error = 0;
    NODA_DeviceHandle h = info->DevicePath[0]
                              ? noda_plat_dev_open(info->DevicePath, NODA_GENERIC_READ | NODA_GENERIC_WRITE, 0, &error)
                              : NULL;
    if (!h) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s: cannot open %s, error %u\n", __func__, info->DevicePath, error);
      NODA_free_device_information(info);
      continue;
    }
    table[opened] = h;
    NODA_PciLocation* pci = &noda_glob.nic_pci[opened];
    pci->bus = (uint8_t)info->PCIBus;
    pci->device = (uint8_t)info->PCIDevice;
    pci->function = (uint8_t)info->PCIFunction;
    pci->device_id = info->device_id;
    snprintf(noda_glob.nic_ifname[opened], NODA_IFNAME_SIZE, "%s", info->PDOName ? info->PDOName : "");
    ++opened;
    NODA_free_device_information(info);
  }
  return opened;
}

void NODA_close_nic_handles(NODA_DeviceHandle* table, int32_t count) {
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "Inside close OS handles\n");
  if (table) {
    if (count > NODA_MAX_FUNCTIONS) count = NODA_MAX_FUNCTIONS;
    for (int32_t i = 0; i < count; ++i) {
      if (table[i]) noda_plat_dev_close(table[i]);
      table[i] = NULL;
    }
  }
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "Returning from close OS handles\n");
}

int32_t NODA_close_iscsi_handles(NODA_DeviceHandle* table, int32_t count) {
  if (table) {
    int32_t n = count > NODA_MAX_FUNCTIONS ? NODA_MAX_FUNCTIONS : count;
    for (int32_t i = 0; i < n; ++i) {
      if (table[i]) noda_plat_dev_close(table[i]);
      table[i] = NULL;
    }
  }
  return count;
}

int32_t NODA_open_iscsi_handles(NODA_DeviceHandle* table, int32_t capacity) {
  if (!table) return 0;
  if (capacity > NODA_MAX_FUNCTIONS) capacity = NODA_MAX_FUNCTIONS;
  noda_plat_key* map = NULL;
  if (noda_plat_reg_open(SCSI_DEVICE_MAP, &map) != 0) return 0;
  int32_t opened = 0;
  char name[SCSI_MAP_TEXT];
  for (uint32_t index = 0; opened < capacity; ++index) {
    uint32_t st = noda_plat_reg_enum_key(map, index, name, sizeof name);
    if (st == NODA_ERROR_MORE_DATA) continue; /* longer than any port key */
    if (st != 0) break;
    if (strncmp(name, SCSI_PORT_PREFIX, strlen(SCSI_PORT_PREFIX)) != 0) continue;
    noda_plat_key* port = NULL;
    if (noda_plat_reg_open_sub(map, name, &port) != 0) {
      /* The walk ends with none; the handles opened so far stay in the
       * table, which the exit closes whole. */
      noda_plat_reg_close(map);
      return 0;
    }
    char driver[SCSI_MAP_TEXT + 1] = "";
    uint32_t type = 0, size = SCSI_MAP_TEXT;
    const int is_iscsi = noda_plat_reg_query_value(port, "Driver", &type, driver, &size) == 0 &&
                         type == NODA_REG_SZ && strcmp(driver, ISCSI_DRIVER) == 0;
    noda_plat_reg_close(port);
    if (!is_iscsi) continue;
    char path[SCSI_MAP_TEXT + 16];
    snprintf(path, sizeof path, "\\\\.\\Scsi%s:", name + strlen(SCSI_PORT_PREFIX));
    uint32_t error = 0;
    NODA_DeviceHandle h = noda_plat_dev_open(path, NODA_GENERIC_READ | NODA_GENERIC_WRITE,
                                             NODA_FILE_SHARE_READ | NODA_FILE_SHARE_WRITE, &error);
    if (!h) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s: cannot open %s, error %u\n", __func__, path, error);
      continue;
    }
    table[opened++] = h;
  }
  noda_plat_reg_close(map);
  return opened;
}

/* --- NDIS queries -------------------------------------------------------------- */

int NODA_ndis_query_oid(NODA_DeviceHandle handle, uint32_t oid, void* buffer, uint32_t length) {
  if (!buffer) return -1;
  uint32_t in_size = length < sizeof oid ? (uint32_t)sizeof oid : length;
  uint8_t* in = (uint8_t*)NODA_malloc(in_size);
  if (!in) return -1;
  memcpy(in, &oid, sizeof oid);
  uint32_t returned = 0, error = 0;
  int refused = noda_plat_dev_control(handle, NODA_IOCTL_NDIS_QUERY_GLOBAL_STATS, in, in_size, buffer, length,
                                      &returned, &error);
  NODA_free(in);
  return refused ? -1 : 0;
}

uint32_t NODA_ndis_query_value(NODA_DeviceHandle handle, uint32_t oid) {
  uint32_t value = 0;
  return NODA_ndis_query_oid(handle, oid, &value, sizeof value) == 0 ? value : 0xFFFFFFFFu;
}

const char* NODA_media_state_name(uint32_t value) {
  switch (value) {
    case 0: return "NdisMediaStateConnected";
    case 1: return "NdisMediaStateDisconnected";
    default: return "Unknown";
  }
}

int NODA_get_media_state(NODA_DeviceHandle handle) {
  uint32_t value = NODA_ndis_query_value(handle, NODA_OID_GEN_MEDIA_CONNECT_STATUS);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: %s\n", __func__, NODA_media_state_name(value));
  switch (value) {
    case 0: return NODA_MEDIA_CONNECTED;
    case 1: return NODA_MEDIA_DISCONNECTED;
    default: return NODA_MEDIA_UNKNOWN;
  }
}

int NODA_ndis_query_address(NODA_DeviceHandle handle, uint32_t oid, uint8_t* address) {
  return NODA_ndis_query_oid(handle, oid, address, 6);
}

int NODA_get_current_address(NODA_DeviceHandle handle, uint8_t* address) {
  return NODA_ndis_query_address(handle, NODA_OID_802_3_CURRENT_ADDRESS, address);
}

uint32_t NODA_get_max_frame_size(NODA_DeviceHandle handle) {
  return NODA_ndis_query_value(handle, NODA_OID_GEN_MAXIMUM_FRAME_SIZE);
}
