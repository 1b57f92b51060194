/* The static route table and the ARP table of an iSCSI port (RouteTable
 * and ARPTable under TCPIPConfiguration), brought in line with the
 * firmware's tables, the actions that add, delete and refresh their
 * entries, and Ping. Routes that still exist keep their instances; ARP
 * entries are rebuilt every time. */
#ifndef NODA_ISCSI_NODA_ROUTES_H
#define NODA_ISCSI_NODA_ROUTES_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Payloads of the route and ARP tables. */
#define NODA_ROUTE_TABLE_SIZE 64000
#define NODA_ROUTE_STRIDE 64
#define NODA_ROUTE_DESTINATION 12
#define NODA_ROUTE_MASK 28
#define NODA_ROUTE_GATEWAY 52
/* The whole 64-byte route records the 64,000-byte answer holds (999). */
#define NODA_ROUTE_MAX ((NODA_ROUTE_TABLE_SIZE - NODA_ROUTE_DESTINATION) / NODA_ROUTE_STRIDE)
#define NODA_ARP_TABLE_SIZE 2568
#define NODA_ARP_STRIDE 40
#define NODA_ARP_ADDRESS 12
#define NODA_ARP_MAC 34
#define NODA_ARP_MAX 64
#define NODA_ROUTE_ENTRY_SIZE 72
#define NODA_ARP_ENTRY_SIZE 48
#define NODA_PING_SIZE 24

/* RouteTableEntry instances of the RouteTable below 'tcpip' matched to
 * the firmware's routes by their three texts: instances of routes gone are
 * deleted, routes without an instance get one. 0, or 1 (100 recorded when
 * the table cannot be read). */
int NODA_refresh_route_table(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* tcpip);
/* ARPTableEntry instances rebuilt from the firmware's table; the first
 * one created records the running action (any of the three may be null).
 * More than 64 entries: 1 and the old instances stay. 0 or 1 (97). */
int NODA_refresh_arp_table(int32_t device_index, uint8_t logical_hba, uint8_t port, NODA_Node* tcpip,
                           NODA_Node* action, NODA_Node* action_group, const char* params);

int do_AddRouteTableEntry(NODA_Node* routes, NODA_Node* action, char* params);
int do_DeleteRouteTableEntry(NODA_Node* routes, NODA_Node* action, char* params);
int do_RefreshRouteTableEntry(NODA_Node* routes, NODA_Node* action, char* params);
int do_AddARPTableEntry(NODA_Node* arps, NODA_Node* action, char* params);
int do_DeleteARPTableEntry(NODA_Node* arps, NODA_Node* action, char* params);
int do_RefreshARPTableEntry(NODA_Node* arps, NODA_Node* action, char* params);
int do_Ping(NODA_Node* tcpip, NODA_Node* action, char* params);

#ifdef __cplusplus
}
#endif

#endif
