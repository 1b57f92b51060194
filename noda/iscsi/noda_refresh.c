#include "iscsi/noda_refresh.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_discovered.h"
#include "iscsi/noda_ipv4.h"
#include "iscsi/noda_ipv6.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_luns.h"
#include "iscsi/noda_routes.h"
#include "iscsi/noda_sendtargets.h"
#include "iscsi/noda_session_list.h"
#include "iscsi/noda_target_file.h"

#define ROUTABLE_ADDRESSES 48u

static void keep_first(int* first, int status) {
  if (*first == 0) *first = status;
}

/* The LUNs of every target (no host rescan); results not used. */
static void refresh_all_luns(NODA_Node* logical_hba, uint8_t number, uint8_t port, char* params) {
  for (NODA_Node* t = NODA_find_first_instance(logical_hba, "Target"); t; t = NODA_next_instance(t)) {
    char changed[NODA_VALUE_SIZE] = "";
    NODA_refresh_target_luns(t, number, port, t, NODA_find_child(t, "ReScanLUNS", NODA_KIND_ACTION), params, changed);
  }
}

int do_RefreshAvailableTargets(NODA_Node* discovery, NODA_Node* action, char* params) {
  NODA_Node* logical_hba = discovery ? discovery->parent : NULL;
  char enabled[NODA_VALUE_SIZE] = "";
  if (!logical_hba || NODA_get_child_property(logical_hba, "Enabled", enabled) != 0) return 1;
  if (strcasecmp(enabled, "False") == 0) {
    NODA_record_status(46);
    return 1;
  }
  const NODA_Route r = NODA_route_of(action ? action : discovery);
  return refresh_targets(logical_hba, r.domain, r.port, discovery, action, params);
}

int refresh_targets(NODA_Node* logical_hba, uint8_t number, uint8_t port, NODA_Node* group, NODA_Node* action,
                    char* params) {
  (void)group, (void)action;
  if (!logical_hba || !params) return 1;
  if (add_target_from_file(logical_hba) != 0 || NODA_sync_targets_with_file(logical_hba) != 0) return 1;
  const int32_t device_index = NODA_get_vk_port_number(logical_hba);
  memset(params, 0, NODA_PARAMS_SIZE);
  const int status = get_all_targets(logical_hba, device_index, number, port, 1, NULL, NULL, params);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:get_all_targets failed with status = %d\n", __func__, status);
    return 1;
  }
  int portals = 0, failed = 0;
  NODA_Node* discovery = NODA_find_child(logical_hba, "Discovery", NODA_KIND_GROUP);
  for (NODA_Node* p = NODA_find_first_instance(discovery, "SendTargetPortal"); p; p = NODA_next_instance(p)) {
    ++portals;
    memset(params, 0, NODA_PARAMS_SIZE);
    if (discover_targets(p, NODA_find_child(p, "DiscoverTargets", NODA_KIND_ACTION), params) != 0) ++failed;
  }
  for (NODA_Node* t = NODA_find_first_instance(logical_hba, "Target"); t; t = NODA_next_instance(t))
    NODA_delete_group_instances(t, "Session");
  memset(params, 0, NODA_PARAMS_SIZE);
  get_all_sessions(logical_hba, device_index, number, port, NULL, NULL, params);
  refresh_all_luns(logical_hba, number, port, params);
  if (failed == 0) return 0;
  NODA_set_last_status_fmt(79, "%d out of %d SendTargetsPortals are failed to discover targets.", failed, portals);
  return 1;
}

/* InitiatorRoutableAddress1 and 2 from the adapter's routable addresses. */
static void routable_addresses(NODA_Node* ipv6, int32_t device_index, uint8_t number, uint8_t port) {
  static const char* const k_names[] = {"InitiatorRoutableAddress1", "InitiatorRoutableAddress2"};
  for (int i = 0; i < 2; ++i) {
    char address[NODA_VALUE_SIZE] = "";
    if (NODA_get_IPv6configuration_properties(device_index, number, port, ROUTABLE_ADDRESSES, address, i) != 0)
      address[0] = '\0';
    if (i == 0)
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:route_addr_0 = %s strlen(route_addr_0) = %d\n", __func__, address,
               (int)strlen(address));
    else
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:route_addr_1 = %s strlen(route_addr_1) = %d\n", __func__, address,
               (int)strlen(address));
    NODA_set_child_value(ipv6, k_names[i], "%s", address[0] ? address : NODA_IPV6_ZERO_ADDRESS);
  }
}

int setup_iscsi(NODA_Node* logical_hba, const char* enable, NODA_Node* group, NODA_Node* action, char* params) {
  (void)group, (void)action;
  NODA_Node* function = logical_hba ? logical_hba->parent : NULL;
  if (!function || !enable || !params || !NODA_find_enclosing_group(function, "Vandrel")) return 1;
  const uint8_t number = (uint8_t)NODA_instance_number(logical_hba);
  const uint8_t port = (uint8_t)NODA_get_port_number(function);
  const int32_t device_index = NODA_get_vk_port_number(function);
  NODA_log(NODA_LOG_INTERNAL, 6, "%s:be_port_number = %d\n", __func__, port);
  if (NODA_set_child_value(logical_hba, "Enabled", "%s", enable) != 0) return 1;
  NODA_Node* network = NODA_find_child(function, "Network", NODA_KIND_GROUP);
  NODA_Node* tcpip = network ? NODA_find_child(network, "TCPIPConfiguration", NODA_KIND_GROUP) : NULL;
  NODA_Node* nic = network ? NODA_find_child(network, "NICConfiguration", NODA_KIND_GROUP) : NULL;
  NODA_Node* ipv6 = tcpip ? NODA_find_child(tcpip, "IPv6Configuration", NODA_KIND_GROUP) : NULL;
  if (!tcpip || !nic) return 1;
  char mac[NODA_VALUE_SIZE];
  const int read = NODA_get_child_property(nic, "MACAddress", mac);
  if (read != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get iSCSI MACAddress.\n", __func__);
    return read;
  }
  if (!ipv6) return 1;
  routable_addresses(ipv6, device_index, number, port);
  int first = 0;
  keep_first(&first, get_all_interfaces(device_index, port, number, tcpip));
  keep_first(&first, NODA_refresh_route_table(device_index, number, port, tcpip));
  keep_first(&first, NODA_refresh_arp_table(device_index, number, port, tcpip, NULL, NULL, NULL));
  memset(params, 0, NODA_PARAMS_SIZE);
  keep_first(&first, get_all_targets(logical_hba, device_index, number, port, 0, NULL, NULL, params));
  if (first != 0) return first;
  memset(params, 0, NODA_PARAMS_SIZE);
  get_all_sessions(logical_hba, device_index, number, port, NULL, NULL, params);
  refresh_all_luns(logical_hba, number, port, params);
  return 0;
}
