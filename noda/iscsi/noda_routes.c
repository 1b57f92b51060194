#include "iscsi/noda_routes.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/noda_common.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "engine/noda_value.h"
#include "iscsi/noda_iscsi_bytes.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_net_checks.h"
#include "schema/noda_schema.h"

#define ROUTE_LIMIT_STATUS 245

static char* param(char* params, int i) { return params + (size_t)i * NODA_VALUE_SIZE; }

/* --- route table ------------------------------------------------------------------- */

/* A route as its three texts, joined so that one comparison matches all
 * three ("a.b.c.d/e.f.g.h/i.j.k.l" fits in 48 bytes). */
#define ROUTE_KEY_SIZE 48
typedef struct RouteKey {
  char text[ROUTE_KEY_SIZE];
  int32_t index; /* firmware route index, or -1 for an instance */
  NODA_Node* instance;
} RouteKey;

static int compare_keys(const void* a, const void* b) {
  const RouteKey* x = a;
  const RouteKey* y = b;
  const int c = strcmp(x->text, y->text);
  return c ? c : (x->index > y->index) - (x->index < y->index);
}

static void route_key(const uint8_t* table, uint32_t i, RouteKey* key) {
  const uint8_t* d = table + NODA_ROUTE_DESTINATION + (size_t)i * NODA_ROUTE_STRIDE;
  const uint8_t* m = table + NODA_ROUTE_MASK + (size_t)i * NODA_ROUTE_STRIDE;
  const uint8_t* g = table + NODA_ROUTE_GATEWAY + (size_t)i * NODA_ROUTE_STRIDE;
  snprintf(key->text, sizeof key->text, "%d.%d.%d.%d/%d.%d.%d.%d/%d.%d.%d.%d", d[0], d[1], d[2], d[3], m[0], m[1],
           m[2], m[3], g[0], g[1], g[2], g[3]);
  key->index = (int32_t)i;
  key->instance = NULL;
}

/* The first key of 'sorted' with 'text', or n when none. */
static size_t lower_bound(const RouteKey* sorted, size_t n, const char* text) {
  size_t lo = 0, hi = n;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (strcmp(sorted[mid].text, text) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < n && strcmp(sorted[lo].text, text) == 0 ? lo : n;
}

static int has_key(const RouteKey* sorted, size_t n, const char* text) { return lower_bound(sorted, n, text) < n; }

/* Reads the three texts of every instance into 'keys'; the count, or -1
 * when a Gateway cannot be read. */
static int32_t instance_keys(NODA_Node* route_table, RouteKey* keys, int32_t capacity) {
  int32_t n = 0;
  for (NODA_Node* e = NODA_find_first_instance(route_table, "RouteTableEntry"); e && n < capacity;
       e = NODA_next_instance(e)) {
    char d[NODA_VALUE_SIZE] = "", m[NODA_VALUE_SIZE] = "", g[NODA_VALUE_SIZE] = "";
    NODA_get_child_property(e, "Destination", d);
    NODA_get_child_property(e, "SubnetMask", m);
    if (NODA_get_child_property(e, "Gateway", g) != 0) return -1;
    /* Texts that do not fit a key match no route. */
    if (snprintf(keys[n].text, ROUTE_KEY_SIZE, "%s/%s/%s", d, m, g) >= ROUTE_KEY_SIZE) keys[n].text[0] = '\0';
    keys[n].index = -1;
    keys[n].instance = e;
    ++n;
  }
  return n;
}

static int store_route(NODA_Node* entry, const uint8_t* table, uint32_t i) {
  int failed = 0;
  static const struct {
    const char* name;
    size_t at;
  } k_fields[] = {{"Destination", NODA_ROUTE_DESTINATION}, {"SubnetMask", NODA_ROUTE_MASK}, {"Gateway", NODA_ROUTE_GATEWAY}};
  for (size_t f = 0; f < sizeof k_fields / sizeof k_fields[0]; ++f) {
    const uint8_t* b = table + k_fields[f].at + (size_t)i * NODA_ROUTE_STRIDE;
    const int status = NODA_set_child_value(entry, k_fields[f].name, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "status - %d\n", status);
    failed |= status;
  }
  return failed;
}

int NODA_refresh_route_table(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* tcpip) {
  uint8_t* table = NODA_malloc(NODA_ROUTE_TABLE_SIZE);
  if (!table) {
    NODA_record_status(16);
    return 1;
  }
  int result = 1;
  RouteKey* routes = NULL;
  RouteKey* entries = NULL;
  if (ioctl_get_route_table(device_index, table, NODA_ROUTE_TABLE_SIZE, logical_hba, port, NODA_PATH_ISCSI) != 0) {
    NODA_record_status(100);
    goto done;
  }
  uint32_t count = NODA_le32(table, 0);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "RoutesCount is :%d\n", (int)count);
  if (count > NODA_ROUTE_MAX) count = NODA_ROUTE_MAX;
  NODA_Node* route_table = tcpip ? NODA_find_child(tcpip, "RouteTable", NODA_KIND_GROUP) : NULL;
  if (!route_table) goto done;

  routes = NODA_malloc(sizeof *routes * (count ? count : 1));
  entries = NODA_malloc(sizeof *entries * NODA_MAX_INSTANCES);
  if (!routes || !entries) {
    NODA_record_status(16);
    goto done;
  }
  for (uint32_t i = 0; i < count; ++i) route_key(table, i, &routes[i]);
  qsort(routes, count, sizeof *routes, compare_keys);
  const int32_t n = instance_keys(route_table, entries, NODA_MAX_INSTANCES);
  if (n < 0) goto done;
  /* Instances of routes the firmware no longer has go. */
  for (int32_t e = 0; e < n; ++e)
    if (!has_key(routes, count, entries[e].text)) {
      NODA_delete_node(entries[e].instance);
      entries[e].text[0] = '\0';
    }
  qsort(entries, (size_t)n, sizeof *entries, compare_keys);
  /* In table order, a route without an instance gets one; identical routes
   * share it (the first of a run in 'routes' is marked once served). */
  for (uint32_t i = 0; i < count; ++i) {
    RouteKey key;
    route_key(table, i, &key);
    RouteKey* first = &routes[lower_bound(routes, count, key.text)];
    if (first->instance || has_key(entries, (size_t)n, key.text)) continue;
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "routeEntry init called\n");
    NODA_Node* entry = create_RouteTableEntry(route_table, NULL, NULL, NULL);
    if (!entry || store_route(entry, table, i) != 0) goto done;
    first->instance = entry;
  }
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "routeEntry init success\n");
  result = 0;
done:
  NODA_free(entries);
  NODA_free(routes);
  NODA_free(table);
  return result;
}

/* --- ARP table ------------------------------------------------------------------------ */

int NODA_refresh_arp_table(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* tcpip,
                           NODA_Node* action, NODA_Node* action_group, const char* params) {
  uint8_t table[NODA_ARP_TABLE_SIZE] = {0};
  if (ioctl_get_arp_table(device_index, table, sizeof table, logical_hba, port, NODA_PATH_ISCSI) != 0) {
    NODA_record_status(97);
    return 1;
  }
  const uint32_t count = NODA_le32(table, 0);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "ArpsCount is :%d\n", (int)count);
  if (count > NODA_ARP_MAX) return 1;
  NODA_Node* arp_table = tcpip ? NODA_find_child(tcpip, "ARPTable", NODA_KIND_GROUP) : NULL;
  if (!arp_table || NODA_delete_group_instances(arp_table, "ARPTableEntry") != 0) return 1;
  for (uint32_t i = 0; i < count; ++i) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "ArpEntry init called\n");
    NODA_Node* entry = i == 0 ? create_ARPTableEntry(arp_table, action_group, action, params)
                              : create_ARPTableEntry(arp_table, NULL, NULL, NULL);
    if (!entry) return 1;
    const uint8_t* a = table + NODA_ARP_ADDRESS + (size_t)i * NODA_ARP_STRIDE;
    const uint8_t* m = table + NODA_ARP_MAC + (size_t)i * NODA_ARP_STRIDE;
    int status = NODA_set_child_value(entry, "IPAddress", "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    status |= NODA_set_child_value(entry, "MACAddress", "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4],
                                   m[5]);
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "status - %d\n", status);
    if (status != 0) return 1;
  }
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "Arpentry init success\n");
  return 0;
}

/* --- actions --------------------------------------------------------------------------- */

/* TCPIPConfiguration above a RouteTable or ARPTable group. */
static NODA_Node* tcpip_above(NODA_Node* table) { return table ? table->parent : NULL; }

static int refresh_routes_of(NODA_Node* routes) {
  const NODA_Route r = NODA_route_of(routes);
  return NODA_refresh_route_table(r.device_index, r.domain, r.port, tcpip_above(routes));
}

static int refresh_arps_of(NODA_Node* arps, NODA_Node* action, const char* params) {
  const NODA_Route r = NODA_route_of(arps);
  return NODA_refresh_arp_table(r.device_index, r.domain, r.port, tcpip_above(arps), action, action ? arps : NULL,
                                params);
}

/* Destination, mask and gateway into the request; 0 when one is refused. */
static int route_request(uint8_t request[NODA_ROUTE_ENTRY_SIZE], uint32_t operation, const char* destination,
                         const char* mask, const char* gateway) {
  memset(request, 0, NODA_ROUTE_ENTRY_SIZE);
  NODA_put_le32(request, 0, operation);
  return NODA_validate_ipv4_address(destination, request + NODA_ROUTE_DESTINATION, NODA_IPV4_INTERFACE) &&
         NODA_validate_ipv4_address(mask, request + NODA_ROUTE_MASK, NODA_IPV4_ANY_NONZERO) &&
         NODA_validate_ipv4_address(gateway, request + NODA_ROUTE_GATEWAY, NODA_IPV4_INTERFACE);
}

static int send_route(NODA_Node* routes, uint8_t* request) {
  const NODA_Route r = NODA_route_of(routes);
  return ioctl_set_route_entry(r.device_index, request, r.domain, r.port, NODA_PATH_ISCSI);
}

int do_AddRouteTableEntry(NODA_Node* routes, NODA_Node* action, char* params) {
  (void)action;
  if (!routes || !params) return 1;
  uint8_t request[NODA_ROUTE_ENTRY_SIZE];
  if (!route_request(request, 1, param(params, 0), param(params, 1), param(params, 2))) {
    NODA_record_status(17);
    return 1;
  }
  const uint8_t* g = request + NODA_ROUTE_GATEWAY;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "gateway is %d %d  %d %d\n", g[0], g[1], g[2], g[3]);
  const int32_t status = send_route(routes, request);
  if (status != 0) {
    NODA_record_status(status == ROUTE_LIMIT_STATUS ? ROUTE_LIMIT_STATUS : 129);
    return 1;
  }
  return refresh_routes_of(routes);
}

/* The entry group named by the InstanceNumber parameter; null with 20. */
static NODA_Node* entry_by_number(NODA_Node* table, const char* type, const char* number) {
  NODA_Node* entry = NODA_find_group_instance(table, type, number);
  if (!entry) NODA_record_status(20);
  return entry;
}

int do_DeleteRouteTableEntry(NODA_Node* routes, NODA_Node* action, char* params) {
  (void)action;
  if (!routes || !params) return 1;
  NODA_Node* entry = entry_by_number(routes, "RouteTableEntry", param(params, 0));
  if (!entry) return 1;
  char d[NODA_VALUE_SIZE], m[NODA_VALUE_SIZE], g[NODA_VALUE_SIZE];
  if (NODA_get_child_property(entry, "Destination", d) != 0 || NODA_get_child_property(entry, "SubnetMask", m) != 0 ||
      NODA_get_child_property(entry, "Gateway", g) != 0)
    return 1;
  /* Zero bytes for a text that no longer converts could delete another
   * route: such an entry is refused. */
  uint8_t request[NODA_ROUTE_ENTRY_SIZE];
  if (!route_request(request, 2, d, m, g)) {
    NODA_record_status(17);
    return 1;
  }
  if (send_route(routes, request) != 0) {
    NODA_record_status(129);
    return 1;
  }
  return refresh_routes_of(routes);
}

int do_RefreshRouteTableEntry(NODA_Node* routes, NODA_Node* action, char* params) {
  (void)action, (void)params;
  return refresh_routes_of(routes);
}

static int arp_request(uint8_t request[NODA_ARP_ENTRY_SIZE], uint32_t operation, const char* address,
                       const char* mac) {
  memset(request, 0, NODA_ARP_ENTRY_SIZE);
  NODA_put_le32(request, 0, operation);
  return NODA_validate_ipv4_address(address, request + NODA_ARP_ADDRESS, NODA_IPV4_INTERFACE) &&
         NODA_parse_mac_address(mac, request + NODA_ARP_MAC);
}

static int send_arp(NODA_Node* arps, uint8_t* request) {
  const NODA_Route r = NODA_route_of(arps);
  if (ioctl_set_arp_entry(r.device_index, request, r.domain, r.port, NODA_PATH_ISCSI) == 0) return 0;
  NODA_record_status(130);
  return 1;
}

int do_AddARPTableEntry(NODA_Node* arps, NODA_Node* action, char* params) {
  if (!arps || !params) return 1;
  uint8_t request[NODA_ARP_ENTRY_SIZE];
  if (!arp_request(request, 1, param(params, 0), param(params, 1))) {
    NODA_record_status(17);
    return 1;
  }
  if (send_arp(arps, request) != 0) return 1;
  return refresh_arps_of(arps, action, params);
}

int do_DeleteARPTableEntry(NODA_Node* arps, NODA_Node* action, char* params) {
  (void)action;
  if (!arps || !params) return 1;
  NODA_Node* entry = entry_by_number(arps, "ARPTableEntry", param(params, 0));
  if (!entry) return 1;
  char address[NODA_VALUE_SIZE], mac[NODA_VALUE_SIZE];
  if (NODA_get_child_property(entry, "IPAddress", address) != 0 || NODA_get_child_property(entry, "MACAddress", mac) != 0)
    return 1;
  uint8_t request[NODA_ARP_ENTRY_SIZE];
  if (!arp_request(request, 2, address, mac)) {
    NODA_record_status(17);
    return 1;
  }
  if (send_arp(arps, request) != 0) return 1;
  return refresh_arps_of(arps, NULL, NULL);
}

int do_RefreshARPTableEntry(NODA_Node* arps, NODA_Node* action, char* params) {
  (void)action, (void)params;
  return refresh_arps_of(arps, NULL, NULL);
}

int do_Ping(NODA_Node* tcpip, NODA_Node* action, char* params) {
  (void)action;
  if (!tcpip || !params) return 1;
  const char* address = param(params, 0);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:params[0] = %s\n", __func__, address);
  uint8_t request[NODA_PING_SIZE] = {0};
  if (strchr(address, ':') && strlen(address) > 2) {
    char full[NODA_IPV6_TEXT_SIZE];
    snprintf(full, sizeof full, "%s", address);
    if (strlen(address) >= sizeof full || NODA_expand_ipv6_address(full) != 0) {
      NODA_record_status(17);
      return 1;
    }
    NODA_ipv6_string_to_bytes(full, request + 4);
    request[3] = 16;
  } else {
    if (!NODA_validate_ipv4_address(address, request + 4, NODA_IPV4_INTERFACE)) {
      NODA_record_status(17);
      return 1;
    }
    request[3] = 1;
  }
  const NODA_Route r = NODA_route_of(tcpip);
  if (ioctl_ping(r.device_index, request, r.domain, r.port, NODA_PATH_ISCSI) != 0) {
    NODA_record_status(53);
    return 1;
  }
  return 0;
}
