/*
 * Turns a function's minimum and maximum share of its port into throughput text, or on VK2 takes
 * the maximum straight from the QoS query. A request enters at one of the two handle functions,
 * which find the adapter generation and the route before they call NODA_get_bw_softcap. That reads
 * the link speed, looks up the function's descriptor in the adapter's profile and stores the text
 * as a child value. The default accessor has to run after this, because it hands the stored value
 * to the caller.
 */
#include "portcfg/noda_softcap.h"

#include <stdio.h>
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

#define LINK_STATUS_SIZE 12
#define LINK_SPEED_CODE 2
#define QOS_SIZE 32

uint32_t NODA_softcap_speed_gbps(uint8_t code) {
  static const uint32_t k_gbps[] = {0, 0, 0, 1, 10, 20, 25, 40, 100};
  /* The bound is tested first, so a code past the table yields 0 just as codes 0 to 2 do; code 6,
     for example, gives 25. */
  return code < sizeof k_gbps / sizeof k_gbps[0] ? k_gbps[code] : 0;
}

void NODA_softcap_text(uint32_t gbps, uint32_t percent, char* out) {
  /* Gb/s times percent counts units of 10 Mb/s, so a tenth of it is the unit shown: 25 Gb/s at 50
     percent is 1250 and prints "125", at 25 percent it is 625 and prints "62.5". */
  const uint32_t u = gbps * percent;
  if (u % 10 == 0)
    snprintf(out, NODA_VALUE_SIZE, "%d", (int32_t)(u / 10));
  else
    snprintf(out, NODA_VALUE_SIZE, "%.1f", u / 10.0);
}

int NODA_get_bw_softcap(NODA_Node* target, NODA_Node* adapter, int32_t device_index, uint8_t logical_hba,
                        uint8_t port, uint8_t descriptor_type, const char* number, NODA_Node* property, int32_t path) {
  uint8_t link[LINK_STATUS_SIZE] = {0};
  if (ioctl_link_status_query(device_index, link, logical_hba, port, path) != 0) {
    NODA_record_status(93);
    return 1;
  }
  const uint32_t gbps = NODA_softcap_speed_gbps(link[LINK_SPEED_CODE]);
  /* Without a speed no share can be turned into throughput, so both limits become 0 and the
     profile is not read. */
  if (gbps == 0) {
    NODA_set_child_value(target, "MinBitsPerSecond", "0");
    NODA_set_child_value(target, "MaxBitsPerSecond", "0");
    return 0;
  }
  uint8_t* profile = NODA_get_profile(adapter, 2, 0, 0);
  if (!profile) return 1;
  const int32_t min_at = NODA_desc_min_bw_offset(descriptor_type);
  NODA_DescWalk w;
  NODA_Desc d;
  /* A negative offset keeps the loop from running at all. In that case, and when no descriptor
     matches, the stored value stays as it was and the result is still 0. */
  for (NODA_profile_walk_begin(&w, profile); min_at >= 0 && NODA_desc_next(&w, &d);) {
    char pf[16];
    snprintf(pf, sizeof pf, "0x%x", NODA_desc_pf(d));
    if (NODA_desc_type(d) != descriptor_type || strcasecmp(pf, number) != 0) continue;
    const int min = strcmp(property->name, "MinBitsPerSecond") == 0;
    if (min || strcmp(property->name, "MaxBitsPerSecond") == 0) {
      char text[NODA_VALUE_SIZE];
      /* The maximum lies four bytes after the minimum. Only the limit named by the property is
         stored, so each of the two needs its own call. */
      NODA_softcap_text(gbps, NODA_desc_u32(d, (uint32_t)min_at + (min ? 0 : 4)), text);
      NODA_set_child_value(target, property->name, "%s", text);
    }
    break;
  }
  NODA_free(profile);
  return 0;
}

int NODA_get_nic_max_bps(int32_t device_index, NODA_Node* nic_group) {
  NODA_Node* adapter = NULL;
  const int32_t generation = NODA_generation_above(nic_group, 1, &adapter);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  if (generation == VK_TYPE_KORSIT) {
    NODA_record_status(259);
    return 1;
  }
  const NODA_Route r = NODA_route_of(nic_group);
  uint8_t qos[QOS_SIZE] = {0};
  const int32_t status = ioctl_get_iscsi_qos(device_index, qos, r.domain, r.port, NODA_PATH_NIC);
  if (status != 0) {
    NODA_record_status(114);
    return status;
  }
  return NODA_set_child_value(nic_group, "MaxBitsPerSecond", "%d", (int32_t)NODA_le32(qos));
}

int handle_nic_bandwidth_softcap(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (NODA_in_virtual_function()) return NODA_vf_refuse(value);
  NODA_Node* function = property->parent;
  NODA_Node* adapter = NODA_ancestor(property, 2);
  if (!adapter) return 1;
  const int32_t generation = NODA_get_controller_type(adapter);
  if (generation == VK_TYPE_VK2 || generation == VK_TYPE_KORSIT) {
    if (strcmp(property->name, "MinBitsPerSecond") == 0) {
      NODA_set_own_value(property, "N/A");
      return NODA_default_accessor(property, value, NODA_ACCESS_GET);
    }
    const int result = NODA_get_nic_max_bps(NODA_get_vk_port_number(function), function);
    /* The accessor runs even when the query failed: the caller gets the stored text along with the
       failure code. */
    NODA_default_accessor(property, value, NODA_ACCESS_GET);
    return result;
  }
  char number[NODA_VALUE_SIZE];
  if (NODA_pci_function_number(function, number, NULL, __func__) != 0) return 1;
  const NODA_Route r = NODA_route_of(function);
  if (NODA_get_bw_softcap(function, adapter, r.device_index, r.domain, r.port, NODA_DESC_NIC, number, property,
                          NODA_PATH_NIC) != 0)
    return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_iscsi_bandwidth_softcap(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* qos = property->parent;
  NODA_Node* function = NODA_ancestor(property, 3);
  NODA_Node* adapter = NULL;
  const int32_t generation = NODA_generation_above(property, 4, &adapter);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  if (generation == VK_TYPE_VK2 || generation == VK_TYPE_KORSIT) {
    NODA_set_child_value(qos, "MinBitsPerSecond", "N/A");
    NODA_set_child_value(qos, "MaxBitsPerSecond", "N/A");
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  char number[NODA_VALUE_SIZE];
  if (NODA_pci_function_number(function, number, NULL, __func__) != 0) return 1;
  const NODA_Route r = NODA_route_of(function);
  if (NODA_get_bw_softcap(qos, adapter, r.device_index, r.domain, r.port, NODA_DESC_ISCSI, number, property,
                          NODA_PATH_ISCSI) != 0) {
    /* A failure replaces both limits with N/A, so an earlier throughput is not shown as current,
       and the 1 still reports it. */
    NODA_set_child_value(qos, "MinBitsPerSecond", "N/A");
    NODA_set_child_value(qos, "MaxBitsPerSecond", "N/A");
    NODA_default_accessor(property, value, NODA_ACCESS_GET);
    return 1;
  }
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}
