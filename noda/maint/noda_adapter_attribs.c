#include "maint/noda_adapter_attribs.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "device/noda_controller_record.h"
#include "device/noda_devstate.h"
#include "device/noda_mbox.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "maint/noda_controller_type.h"

#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

/* --- VPD ------------------------------------------------------------------------ */

/* The function number of a function's PCI group; 0, or 1 when it cannot
 * be read or is no non-negative number. */
static int function_number(NODA_Node* pci, int32_t* number) {
  char text[NODA_VALUE_SIZE] = "";
  if (NODA_get_child_property(pci, "FunctionNumber", text) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get function number\n", __func__);
    return 1;
  }
  char* end = NULL;
  long value = strtol(text, &end, 0);
  if (end == text || *end != '\0' || value < 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: pf_num is invalid\n", __func__);
    return 1;
  }
  *number = (int32_t)value;
  return 0;
}

/* VK2 NIC functions name their VPD by port: 2 for port 0, 3 for port 1. */
static uint16_t vpd_selector(int32_t type, int32_t path, int32_t port, int32_t function) {
  if (path != NODA_PATH_NIC || type != VK_TYPE_VK2) return (uint16_t)function;
  return port == 0 ? 2 : port == 1 ? 3 : 0;
}

/* The request: the function selector (u16) and the path flag (1 iSCSI). */
static void vpd_request(uint8_t* buffer, uint16_t selector, int32_t path) {
  memset(buffer, 0, NODA_VPD_BUFFER_SIZE);
  buffer[0] = (uint8_t)selector;
  buffer[1] = (uint8_t)(selector >> 8);
  buffer[2] = path == NODA_PATH_ISCSI;
}

static void write_vpd_segments(NODA_Node* vpd, const uint8_t* data) {
  char name[16], text[2 * NODA_VPD_SEGMENT + 1];
  for (int segment = 0; segment * NODA_VPD_SEGMENT < NODA_VPD_DATA_SIZE; ++segment) {
    int first = segment * NODA_VPD_SEGMENT;
    int n = NODA_VPD_DATA_SIZE - first < NODA_VPD_SEGMENT ? NODA_VPD_DATA_SIZE - first : NODA_VPD_SEGMENT;
    for (int i = 0; i < n; ++i) snprintf(text + 2 * i, 3, "%02x", data[first + i]);
    text[2 * n] = '\0';
    snprintf(name, sizeof name, "VPDData%d", segment);
    NODA_set_child_value(vpd, name, "%s", text);
  }
}

int NODA_update_vpd_data(NODA_Node* function, int32_t device_index, int32_t path) {
  NODA_Node* adapter = function ? function->parent : NULL;
  const int32_t type = NODA_get_controller_type(adapter);
  if (type == NODA_VK_TYPE_FAILED) return 1;
  const uint8_t logical_hba = (uint8_t)NODA_get_logical_hba_number(function);
  const int32_t port = NODA_get_port_number(function);
  NODA_Node* pci = NODA_find_child(function, "PCI", NODA_KIND_GROUP);
  NODA_Node* vpd = NODA_find_child(function, "VPD", NODA_KIND_GROUP);
  if (!pci) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get pci node\n", __func__);
    return 1;
  }
  if (!vpd) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to get vpd node\n", __func__);
    return 1;
  }
  int32_t number = 0;
  if (function_number(pci, &number) != 0) return 1;

  uint8_t buffer[NODA_VPD_BUFFER_SIZE];
  int32_t status = 1;
  if (type == VK_TYPE_KORSIT) {
    vpd_request(buffer, (uint16_t)number, path);
    status = ioctl_get_korsit_vpd_data(device_index, buffer, sizeof buffer, logical_hba, (uint8_t)port, path);
  }
  if (status != 0) {
    vpd_request(buffer, vpd_selector(type, path, port, number), path);
    status = ioctl_get_vpd_data(device_index, buffer, sizeof buffer, logical_hba, (uint8_t)port, path);
    if (status != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:ioctl_get_vpd_data failed with status = %d.\n", __func__,
               status);
      return status;
    }
  }
  write_vpd_segments(vpd, buffer);
  return 0;
}

/* --- OEM attributes ---------------------------------------------------------------- */

/* The OEM attributes through the adapter's first physical function; 0,
 * or the command's status with last status 74. */
static int32_t read_oem_attributes(NODA_Node* adapter, uint8_t* answer) {
  memset(answer, 0, NODA_OEM_ATTRIBS_SIZE);
  const int32_t device_index = NODA_get_vk_port_number(NODA_first_physical_function(adapter));
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s: vk_port_number = %d\n", __func__, device_index);
  int32_t status = ioctl_get_oem_attributes(device_index, answer, 0, 0, NODA_get_adapter_number(adapter));
  if (status != 0) NODA_record_status(74);
  return status;
}

/* The OEM serial text: up to its first 0 or 0xFF byte. */
static void oem_serial_text(const uint8_t* answer, char* out) {
  size_t n = 0;
  while (n < NODA_OEM_SERIAL_WIDTH && answer[NODA_OEM_SERIAL + n] && answer[NODA_OEM_SERIAL + n] != 0xFF) ++n;
  memcpy(out, answer + NODA_OEM_SERIAL, n);
  out[n] = '\0';
}

int NODA_update_oem_props(NODA_Node* adapter) {
  NODA_Node* oem = adapter ? NODA_find_child(adapter, "OEM", NODA_KIND_GROUP) : NULL;
  if (!oem) return 1;
  if (noda_glob.virtual_function) {
    NODA_set_child_value(oem, "KorvatSerialNumber", "N/A");
    NODA_set_child_value(oem, "OEMSerialNumber", "N/A");
    NODA_set_child_value(oem, "PersonalityManagementWord", "N/A");
    return 1;
  }
  const int32_t type = NODA_get_controller_type(adapter);
  if (type == NODA_VK_TYPE_FAILED || type == VK_TYPE_UNKNOWN) return 1;
  uint8_t a[NODA_OEM_ATTRIBS_SIZE];
  if (read_oem_attributes(adapter, a) != 0) return 1;

  char maker[NODA_VALUE_SIZE], serial[NODA_OEM_SERIAL_WIDTH + 1];
  oem_serial_text(a, serial);
  if (type == VK_TYPE_KORSIT) {
    if (a[0] == 0 || a[0] == 0xFF)
      snprintf(maker, sizeof maker, "N/A");
    else
      snprintf(maker, sizeof maker, "%c%c%02x%02x%02x%02x", a[0], a[1], a[2], a[3], a[4], a[5]);
    if (a[NODA_OEM_SERIAL] == 0xFF || a[NODA_OEM_SERIAL + 1] == 0) snprintf(serial, sizeof serial, "N/A");
  } else {
    int n = snprintf(maker, sizeof maker, "%c%c", a[0], a[1]);
    for (int i = 2; i < 12; ++i) n += snprintf(maker + n, sizeof maker - (size_t)n, "%02x", a[i]);
  }
  int failed = NODA_set_child_value(oem, "KorvatSerialNumber", "%s", maker);
  failed |= NODA_set_child_value(oem, "OEMSerialNumber", "%s", serial);
  failed |= NODA_set_child_value(oem, "PersonalityManagementWord", "0x%08x",
                                 NODA_record_u32(a, NODA_OEM_PERSONALITY_WORD));
  if (failed) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: failed to update the properties with status %d\n", __func__,
             failed);
    return 1;
  }
  return 0;
}

/* --- personalities -------------------------------------------------------------------- */

static const char* const k_personality_flags[] = {"NIC", "iSCSI", "FCoE", "RDMA"};

void NODA_personality_flag_names(uint32_t flags, char* out) {
  size_t used = 0;
  out[0] = '\0';
  for (size_t bit = 0; bit < COUNT(k_personality_flags); ++bit) {
    if (!(flags & (1u << bit))) continue;
    int n = snprintf(out + used, NODA_VALUE_SIZE - used, "%s%s", used ? "/" : "", k_personality_flags[bit]);
    if (n > 0) used += (size_t)n;
  }
}

int NODA_update_available_personalities(NODA_Node* adapter) {
  NODA_Node* personality = adapter ? NODA_find_child(adapter, "Personality", NODA_KIND_GROUP) : NULL;
  if (!personality) return 1;
  if (noda_glob.virtual_function) {
    NODA_set_child_value(personality, "AvailablePersonalities", "N/A");
    NODA_record_status(256);
    return 1;
  }
  const int32_t type = NODA_get_controller_type(adapter);
  if (type == VK_TYPE_VK2 || type == VK_TYPE_VK3) {
    uint8_t buffer[NODA_MBOX_HEADER_SIZE + 512] = {0};
    const int32_t device_index = NODA_get_vk_port_number(NODA_first_physical_function(adapter));
    const int32_t path = NODA_get_adapter_ioctl_path(NODA_get_adapter_number(adapter));
    if (ioctl_get_available_personalities(device_index, buffer, 0, 0, path) != 0) {
      NODA_record_status(176);
      return 1;
    }
    NODA_MailboxResponse response;
    NODA_read_mailbox_response(buffer, &response);
    char text[NODA_VALUE_SIZE];
    size_t n = response.actual_length < NODA_VALUE_SIZE - 1 ? response.actual_length : NODA_VALUE_SIZE - 1;
    memcpy(text, buffer + NODA_MBOX_HEADER_SIZE, n);
    text[n] = '\0';
    return NODA_set_child_value(personality, "AvailablePersonalities", "%s", text);
  }
  if (type == VK_TYPE_KORSIT) {
    uint8_t a[NODA_OEM_ATTRIBS_SIZE];
    if (read_oem_attributes(adapter, a) != 0) return 1;
    const uint32_t word = NODA_record_u32(a, NODA_OEM_PERSONALITY_FLAGS);
    char names[NODA_VALUE_SIZE];
    NODA_personality_flag_names((word & 0xFF0u) >> 8, names);
    return NODA_set_child_value(personality, "AvailablePersonalities", "%s", names);
  }
  return 0;
}

/* --- diagnostics and counters ------------------------------------------------------------ */

int NODA_update_diagnostics_prop(NODA_Node* adapter) {
  NODA_Node* port_group = NODA_find_first_instance(adapter, "PortDiscoveryAndConfiguration");
  NODA_Node* diagnostics = adapter ? NODA_find_child(adapter, "Diagnostics", NODA_KIND_GROUP) : NULL;
  if (!port_group || !diagnostics) return 1;
  const int32_t port = NODA_get_port_number(port_group);
  uint8_t mode[4] = {(uint8_t)port, 0, 0, 0};
  int32_t status =
      ioctl_get_loopbackmode(NODA_get_vk_port_number(port_group), mode, (uint8_t)NODA_get_logical_hba_number(port_group),
                             (uint8_t)port, NODA_get_port_ioctl_path(NODA_get_adapter_number(adapter), port));
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Get Loopback IOCTL failed with status %d\n", __func__, status);
    return 1;
  }
  /* Mode 254 is the firmware's answer where no loopback exists. */
  return NODA_set_child_value(diagnostics, "IsLoopbackSupported", "%s", mode[0] == 254 ? "False" : "True");
}

int NODA_update_is_clear_counter(int32_t device_index, NODA_Node* port_group) {
  NODA_Node* base_t = port_group ? NODA_find_child(port_group, "BaseT10G", NODA_KIND_GROUP) : NULL;
  if (!base_t) return 1;
  NODA_Node* adapter = NODA_find_enclosing_group(port_group, "Vandrel");
  if (NODA_get_controller_type(adapter) != VK_TYPE_KESTRUNE)
    return NODA_set_child_value(base_t, "IsClearCountersSupported", "N/A") ? 1 : 0;
  const int32_t port = NODA_get_port_number(port_group);
  uint8_t stats[112] = {(uint8_t)port};
  int32_t status = ioctl_get_baseT_stats_v1(device_index, stats, (uint8_t)NODA_get_logical_hba_number(port_group),
                                            (uint8_t)port, NODA_get_port_ioctl_path(NODA_get_adapter_number(adapter), port));
  return NODA_set_child_value(base_t, "IsClearCountersSupported", "%s", status == 0 ? "True" : "False") ? 1 : 0;
}

/* --- Omnilect ----------------------------------------------------------------------------- */

int handle_Omnilect(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* adapter = NODA_find_enclosing_group(property, "Vandrel");
  NODA_Node* nic = NODA_find_first_instance(adapter, "NICPhysicalHBA");
  uint8_t answer[16] = {0};
  int32_t status = nic ? ioctl_get_omnilect_params(NODA_get_vk_port_number(nic), answer, 0, 0,
                                                   NODA_get_adapter_number(adapter))
                       : 1;
  if (status == 149) {
    NODA_set_own_value(property, "N/A");
  } else if (status != 0) {
    NODA_record_status(340);
    return 1;
  } else {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:JXEOmnilect = %d\n", __func__, answer[0] & 1);
    NODA_set_own_value(property, "%s", answer[0] & 1 ? "Enabled" : "Disabled");
  }
  snprintf(value, NODA_VALUE_SIZE, "%s", NODA_stored_value(property));
  return 0;
}
