#include "maint/noda_adapter_status.h"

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
#include "engine/noda_status.h"
#include "maint/noda_controller_type.h"

/* Stores 'text' in the property and hands it to the caller. */
static int answer(NODA_Node* property, char* value, const char* text) {
  NODA_set_own_value(property, "%s", text);
  snprintf(value, NODA_VALUE_SIZE, "%s", NODA_stored_value(property));
  return 0;
}

static int refused_on_virtual_function(char* value, int fill) {
  if (!noda_glob.virtual_function) return 0;
  if (fill) snprintf(value, NODA_VALUE_SIZE, "N/A");
  NODA_record_status(256);
  return 1;
}

static NODA_Node* adapter_of(NODA_Node* property) { return NODA_find_enclosing_group(property, "Vandrel"); }

int handle_ControllerStatus(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (refused_on_virtual_function(value, 0)) return 1;
  NODA_Node* adapter = adapter_of(property);
  if (NODA_get_controller_type(adapter) == VK_TYPE_KORSIT) return answer(property, value, "N/A");
  NODA_Node* nic = adapter ? NODA_find_first_instance(adapter, "NICPhysicalHBA") : NULL;
  if (!nic) return 1;
  uint8_t props[NODA_DUMP_PROPS_SIZE] = {0};
  if (ioctl_get_coredump_props(NODA_get_vk_port_number(nic), props, (uint8_t)NODA_get_logical_hba_number(nic),
                               (uint8_t)NODA_get_port_number(nic), NODA_PATH_NIC) != 0) {
    NODA_record_status(265);
    return 1;
  }
  const uint8_t state = props[NODA_DUMP_PROPS_CHIP_STATE];
  return answer(property, value, state == 1 ? "Dead" : state == 0 ? "Alive" : "N/A");
}

/* The function the PCI Express link is read through: the first iSCSI
 * function, else the NIC function that is PCI function 0, else the first
 * NIC function. 0, or 1 when a NIC function has no PCI group. */
static int pcie_function(NODA_Node* adapter, NODA_Node** function) {
  *function = NODA_find_first_instance(adapter, "iSCSIPhysicalHBA");
  if (*function) return 0;
  NODA_Node* first = NODA_find_first_instance(adapter, "NICPhysicalHBA");
  for (NODA_Node* nic = first; nic; nic = NODA_next_instance(nic)) {
    NODA_Node* pci = NODA_find_child(nic, "PCI", NODA_KIND_GROUP);
    if (!pci) return 1;
    char number[NODA_VALUE_SIZE] = "";
    if (NODA_get_child_property(pci, "FunctionNumber", number) == 0 && strcasecmp(number, "0x0") == 0) {
      *function = nic;
      return 0;
    }
  }
  *function = first;
  return first ? 0 : 1;
}

static int pcie_property(NODA_Node* property, char* value) {
  NODA_Node* adapter = adapter_of(property);
  NODA_Node* function = NULL;
  if (NODA_get_controller_type(adapter) == NODA_VK_TYPE_FAILED || pcie_function(adapter, &function) != 0) return 1;
  char text[NODA_VALUE_SIZE] = "";
  if (NODA_get_pcie_link_property(NODA_get_vk_port_number(function), (uint8_t)NODA_get_logical_hba_number(property),
                                  (uint8_t)NODA_get_port_number(function), 0, function, property->name, text) != 0)
    return 1;
  const int speed = strcasecmp(property->name, "PCIExpressBusWidth") != 0;
  return answer(property, value, speed && strcasecmp(text, "unknown") == 0 ? "N/A" : text);
}

int handle_PCIExpressBusWidth(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return pcie_property(property, value);
}
int handle_PCIExpressLinkSpeed(NODA_Node* property, char* value, int mode) {
  (void)mode;
  return pcie_property(property, value);
}

int handle_FFVName(NODA_Node* property, char* value, int mode) {
  if (noda_glob.virtual_function) snprintf(value, NODA_VALUE_SIZE, "N/A");
  NODA_Node* adapter = adapter_of(property);
  const int32_t type = NODA_get_controller_type(adapter);
  if (type == NODA_VK_TYPE_FAILED) return 1;
  if (type == VK_TYPE_VK2 || type == VK_TYPE_VK3) {
    if (mode == NODA_ACCESS_GET) return answer(property, value, "N/A");
    NODA_record_status(298);
    return 1;
  }
  if (mode != NODA_ACCESS_GET && mode != NODA_ACCESS_SET) return 0;
  NODA_Node* function = NODA_first_physical_function(adapter);
  if (!function) return 1;
  uint8_t record[NODA_FFV_SIZE] = {0};
  if (mode == NODA_ACCESS_SET) {
    NODA_record_put_u32(record, 0, 1u | NODA_FFV_NAME_SIZE << 8);
    /* The name's own bytes; the rest of the field stays zero. */
    memcpy(record + NODA_FFV_NAME, value, strnlen(value, NODA_FFV_NAME_SIZE));
  }
  const int32_t outcome =
      ioctl_get_ffv_name(NODA_get_vk_port_number(function), record, (uint8_t)NODA_get_logical_hba_number(property),
                         (uint8_t)NODA_get_port_number(function), NODA_get_adapter_number(adapter));
  if (outcome == 149) {
    answer(property, value, "N/A");
    return 1;
  }
  if (outcome != 0) return 1;
  if (mode == NODA_ACCESS_SET) return 0;
  uint32_t length = NODA_record_u32(record, 0) >> 8 & 0xFFu;
  if (length > NODA_FFV_NAME_SIZE) length = NODA_FFV_NAME_SIZE;
  char name[NODA_FFV_NAME_SIZE + 1];
  memcpy(name, record + NODA_FFV_NAME, length);
  name[length] = '\0';
  return answer(property, value, name);
}

int handle_RebootRequired(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (refused_on_virtual_function(value, 1)) return 1;
  NODA_Node* adapter = adapter_of(property);
  NODA_Node* function = adapter ? NODA_first_physical_function(adapter) : NULL;
  if (!function) return 1;
  uint8_t params[4] = {0};
  if (ioctl_get_reset_params(NODA_get_vk_port_number(function), params, (uint8_t)NODA_get_logical_hba_number(property),
                             (uint8_t)NODA_get_port_number(property), NODA_get_adapter_number(adapter)) != 0) {
    NODA_record_status(279);
    return 1;
  }
  return answer(property, value, NODA_record_u32(params, 0) != 0 ? "Yes" : "No");
}

int NODA_read_FRU_VPD(uint32_t offset, uint32_t size, int block, NODA_Node* fru_vpd, NODA_Node* adapter) {
  NODA_Node* function = adapter ? NODA_first_physical_function(adapter) : NULL;
  if (!function || !fru_vpd) return 1;
  uint8_t* payload = NODA_malloc(NODA_FRU_VPD_SIZE);
  if (!payload) {
    NODA_record_status(16);
    return 1;
  }
  memset(payload, 0, NODA_FRU_VPD_SIZE);
  NODA_record_put_u32(payload, 0, size);
  NODA_record_put_u32(payload, 4, offset);
  const int32_t outcome = ioctl_read_fru_vpd(
      NODA_get_vk_port_number(function), payload, NODA_FRU_VPD_SIZE, (uint8_t)NODA_get_logical_hba_number(function),
      (uint8_t)NODA_get_port_number(function), NODA_get_adapter_ioctl_path(NODA_get_adapter_number(adapter)));
  if (outcome != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Read FRU VPD failed with status = %d.\n", __func__, outcome);
    NODA_free(payload);
    return 1;
  }
  const int pieces = block == 0 ? 9 : 2;
  size_t from = 0;
  for (int i = 0; i < pieces; ++i) {
    const size_t to = i == pieces - 1 ? NODA_FRU_VPD_SIZE : (size_t)(i + 1) * NODA_FRU_PIECE;
    char text[NODA_VALUE_SIZE];
    size_t n = 0;
    for (size_t b = from; b < to && n + 1 < sizeof text; ++b) {
      static const char digits[] = "0123456789abcdef";
      text[n++] = digits[payload[b] >> 4];
      if (n + 1 < sizeof text) text[n++] = digits[payload[b] & 15];
    }
    text[n] = '\0';
    char name[24];
    snprintf(name, sizeof name, "FRUVPDData%d", i + (block == 0 ? 0 : 9));
    NODA_set_child_value(fru_vpd, name, "%s", text);
    from = to;
  }
  NODA_free(payload);
  return 0;
}

int handle_fru_vpd_data(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (refused_on_virtual_function(value, 1)) return 1;
  NODA_Node* fru_vpd = property ? property->parent : NULL;
  NODA_Node* adapter = fru_vpd ? fru_vpd->parent : NULL;
  if (NODA_get_controller_type(adapter) == NODA_VK_TYPE_FAILED) return 1;
  if (NODA_read_FRU_VPD(0, NODA_FRU_VPD_SIZE, 0, fru_vpd, adapter) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Reading Block Zero Data Failed.\n", __func__);
    return 1;
  }
  if (NODA_read_FRU_VPD(NODA_FRU_VPD_SIZE, 256, 1, fru_vpd, adapter) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Reading Block One Data Failed.\n", __func__);
    return 1;
  }
  snprintf(value, NODA_VALUE_SIZE, "%s", NODA_stored_value(property));
  return 0;
}
