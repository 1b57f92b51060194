/* Host-facing services of the library: the files of the data folder
 * beyond opening them (common/noda_common.h holds the folder, plain names
 * and opening), the host's view of a NIC function's network interface,
 * host name, local time and OS release, the per-adapter stopwatch, the
 * compression wrappers and the platform hooks. */
#ifndef NODA_DEVICE_NODA_OS_H
#define NODA_DEVICE_NODA_OS_H

#include <stdint.h>
#include <stdio.h>

#include "common/noda_common.h"
#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* --- files -------------------------------------------------------------- */

/* The data folder, its files and the plain-name rule: common/noda_common.h. */

/* Opens a file a caller named (an action's output file): a Windows path
 * text or a host path. New files are owner-only. */
FILE* NODA_open_caller_file(const char* path, const char* mode);
/* The data-folder open of the older product: a plain name is opened in
 * the data folder, and when that fails (or for any other name) the name
 * itself as a caller's path. */
FILE* NODA_open_data_file_or_path(const char* name, const char* mode);
/* Deletes a file of the data folder (plain names only). 0 when deleted,
 * 1 otherwise. */
int NODA_remove_file(const char* name);
/* Deletes the file a caller named; when there is none, the file of that
 * name in the data folder. 0 when a file was deleted, 1 otherwise. */
int NODA_remove_caller_file(const char* path);
/* Renames within the data folder: rename()'s result; -1 when either name
 * is not a plain name or the data folder is unknown. */
int NODA_rename_file(const char* old_name, const char* new_name);

/* --- network interface of a NIC function ---------------------------------- */

/* 'inet_type' "IPv4", "IPv6" or "IPv4/v6" (the IPv6 family); 'address_name'
 * "GateWay" for the gateway, anything else for the first unicast address.
 * 0 with the text ("" when there is none or no such interface), 1 on a bad
 * type or when the host cannot be asked. 'out' holds 256 bytes. */
int NODA_get_inet_address(const char* mac_text, char* out, const char* inet_type, const char* address_name);
/* The NIC group's first unicast address of a family ("0.0.0.0" /
 * "0000:0000:0000:0000" when none; "N/A" as type gives "0.0.0.0"). */
int NODA_get_function_ip_address(NODA_Node* nic_group, char* out, const char* inet_type);
/* "SubnetMask", "Gateway", "AddressOrigin", "IPv4Address" or
 * "IPProtocolEndPointName" of the interface; no match leaves 'out'. */
int NODA_get_adapter_ip_info(const char* item, char* out, const char* mac_text);
/* "IPProtocolIfType": "N/A", "IPv4", "Ipv6" or "IPv4/v6". */
int NODA_get_ip_if_type(const char* item, char* out, const char* mac_text);

/* Property updates of a NIC function's CIM group; 0, or 1 when the
 * function's MACAddress or the host query fails. */
int NODA_update_ip_protocol_if_type(NODA_Node* nic_group, NODA_Node* cim_group);
int NODA_update_subnet_mask(NODA_Node* nic_group, NODA_Node* cim_group);
int NODA_update_gateway(NODA_Node* nic_group, NODA_Node* cim_group);
int NODA_update_ipv6_gateway(NODA_Node* nic_group, NODA_Node* cim_group);
int NODA_update_address_origin(NODA_Node* cim_group, const char* if_name, const char* mac_text,
                               const char* ipv4_text);
/* "AA-BB-CC-DD-EE-FF" of a MAC text in any common form (25 bytes); 0 or 1. */
int NODA_host_mac_text(const char* mac, char* out);

/* --- system --------------------------------------------------------------- */

int NODA_get_system_name(char* out /* 256 */);
int NODA_get_system_time(int16_t* month, int16_t* year, int16_t* hour, int16_t* day, int16_t* second,
                         int16_t* minute, int16_t* milliseconds, int16_t* utc_bias);
int NODA_get_os_info(int32_t* major, int32_t* minor, char* release_name /* 256 */);

#define NODA_STOPWATCH_SLOTS 16
void NODA_clear_stopwatches(void);
int NODA_start_clock(NODA_Node* adapter_group);
int NODA_stop_clock(NODA_Node* adapter_group, int32_t* duration_ms);

/* --- compression ---------------------------------------------------------- */

int GetMaxCompressedLen(int length);
/* Deflates 'source' in one call; the compressed length, or -1. */
int CompressData(const uint8_t* source, int source_length, uint8_t* destination, int destination_capacity);

/* --- platform hooks --------------------------------------------------------- */

/* Start-up hook: clears the stopwatch table. */
void NODA_os_startup(void);
/* The open-iSCSI tool hooks do nothing on this platform. */
int NODA_add_open_iscsi_target(NODA_Node* node);
int NODA_op_iscsi_logout(NODA_Node* node);
int NODA_op_iscsi_refresh_luns(NODA_Node* node);

/* --- private scratch files -------------------------------------------------- */

/* Creates a new file of the data folder exclusively, owner-only, under a
 * unique name that starts with 'stem' (an existing file or link of that
 * name is never opened), opened for reading and writing. Its full path
 * goes to 'path' (NODA_PATH_SIZE bytes); null on failure. */
FILE* NODA_create_scratch_file(const char* stem, char* path);
/* Closes (when open) and deletes a scratch file; an empty path is none. */
void NODA_discard_scratch_file(FILE* file, char* path);

#ifdef __cplusplus
}
#endif

#endif
