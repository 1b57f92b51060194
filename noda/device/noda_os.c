#include "device/noda_os.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include "engine/noda_log.h"
#include "engine/noda_value.h"
#include "noda/noda.h"
#include "shim/noda_plat.h"

/* --- files ---------------------------------------------------------------- */

/* The data file's path (common/noda_common.h), with the failure logged. */
static int data_file_path(const char* name, char* out, size_t capacity) {
  if (NODA_data_file_path(name, out, capacity) == 0) return 0;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: not a data file name\n", __func__);
  return 1;
}

FILE* NODA_open_caller_file(const char* path, const char* mode) {
  if (!path || !mode) return NULL;
  char host[NODA_PATH_SIZE];
  if (noda_plat_host_path(path, host, sizeof host) != 0) return NULL;
  return NODA_open_owner_only(host, mode);
}

FILE* NODA_open_data_file_or_path(const char* name, const char* mode) {
  FILE* f = NODA_is_plain_file_name(name) ? NODA_file_open(name, mode) : NULL;
  return f ? f : NODA_open_caller_file(name, mode);
}

int NODA_remove_file(const char* name) {
  char path[NODA_PATH_SIZE];
  if (data_file_path(name, path, sizeof path) != 0) return 1;
  return unlink(path) == 0 ? 0 : 1;
}

int NODA_remove_caller_file(const char* path) {
  char host[NODA_PATH_SIZE];
  if (path && noda_plat_host_path(path, host, sizeof host) == 0 && unlink(host) == 0) return 0;
  return NODA_is_plain_file_name(path) ? NODA_remove_file(path) : 1;
}

int NODA_rename_file(const char* old_name, const char* new_name) {
  char old_path[NODA_PATH_SIZE], new_path[NODA_PATH_SIZE];
  if (data_file_path(old_name, old_path, sizeof old_path) != 0 ||
      data_file_path(new_name, new_path, sizeof new_path) != 0)
    return -1;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: old_path = %s ,new_path = %s\n", __func__, old_path, new_path);
  return rename(old_path, new_path);
}

/* --- network interface of a NIC function ------------------------------------ */

int NODA_host_mac_text(const char* mac, char* out) {
  uint8_t b[6];
  if (!out || !NODA_parse_mac_address(mac, b)) return 1;
  snprintf(out, 25, "%02X-%02X-%02X-%02X-%02X-%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
  return 0;
}

/* 1 found, 0 none, -1 the host could not be asked. */
static int find_interface(const char* mac_text, noda_netif* info) {
  memset(info, 0, sizeof *info);
  char normal[25];
  if (!mac_text) return -1;
  return noda_plat_find_netif(NODA_host_mac_text(mac_text, normal) == 0 ? normal : mac_text, info);
}

int NODA_get_inet_address(const char* mac_text, char* out, const char* inet_type, const char* address_name) {
  if (!out || !inet_type || !address_name) return 1;
  int ipv6;
  if (strcmp(inet_type, "IPv4") == 0)
    ipv6 = 0;
  else if (strcmp(inet_type, "IPv6") == 0 || strcmp(inet_type, "IPv4/v6") == 0)
    ipv6 = 1;
  else {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Invalid INET_TYPE\n", __func__);
    return 1;
  }
  noda_netif info;
  int found = find_interface(mac_text, &info);
  if (found < 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:GetAddapterAddress Failed.\n", __func__);
    return 1;
  }
  out[0] = '\0';
  if (found == 0) return 0;
  int gateway = strcmp(address_name, "GateWay") == 0;
  const char* text = gateway ? (ipv6 ? info.ipv6_gateway : info.ipv4_gateway)
                             : (ipv6 ? info.ipv6_address : info.ipv4_address);
  snprintf(out, NODA_VALUE_SIZE, "%s", text);
  return 0;
}

/* The NIC group's MACAddress, read through its accessor. */
static int function_mac(NODA_Node* nic_group, char* mac) {
  return NODA_get_child_property(nic_group, "MACAddress", mac) != 0 ? 1 : 0;
}

int NODA_get_function_ip_address(NODA_Node* nic_group, char* out, const char* inet_type) {
  if (!out || !inet_type) return 1;
  if (strcmp(inet_type, "N/A") == 0) {
    snprintf(out, NODA_VALUE_SIZE, "0.0.0.0");
    return 0;
  }
  char mac[NODA_VALUE_SIZE] = "";
  if (function_mac(nic_group, mac) != 0) return 1;
  if (NODA_get_inet_address(mac, out, inet_type, "IPAddress") != 0) return 1;
  if (!out[0]) snprintf(out, NODA_VALUE_SIZE, "%s", strcmp(inet_type, "IPv4") == 0 ? "0.0.0.0" : "0000:0000:0000:0000");
  return 0;
}

int NODA_get_adapter_ip_info(const char* item, char* out, const char* mac_text) {
  if (!item || !out) return 1;
  noda_netif info;
  int found = find_interface(mac_text, &info);
  if (found < 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "GetAdaptersInfo failed with error: %d\n", 1);
    return 1;
  }
  if (found == 0) return 0;
  if (strcmp(item, "SubnetMask") == 0)
    snprintf(out, NODA_VALUE_SIZE, "%s", info.ipv4_mask);
  else if (strcmp(item, "Gateway") == 0)
    snprintf(out, NODA_VALUE_SIZE, "%s", info.ipv4_gateway);
  else if (strcmp(item, "AddressOrigin") == 0)
    snprintf(out, NODA_VALUE_SIZE, "%s", info.dhcp_enabled ? "DHCP" : "Static");
  else if (strcmp(item, "IPv4Address") == 0 || strcmp(item, "IPProtocolEndPointName") == 0)
    snprintf(out, NODA_VALUE_SIZE, "%s", info.ipv4_address);
  return 0;
}

int NODA_get_ip_if_type(const char* item, char* out, const char* mac_text) {
  if (!item || !out) return 1;
  noda_netif info;
  int found = find_interface(mac_text, &info);
  if (found < 0) return 1;
  if (strcmp(item, "IPProtocolIfType") != 0) return 0;
  const char* type = "N/A";
  if (found > 0) {
    if (info.has_ipv4_index && info.has_ipv6_index)
      type = "IPv4/v6";
    else if (info.has_ipv4_index)
      type = "IPv4";
    else if (info.has_ipv6_index)
      type = "Ipv6";
  }
  snprintf(out, NODA_VALUE_SIZE, "%s", type);
  return 0;
}

int NODA_update_ip_protocol_if_type(NODA_Node* nic_group, NODA_Node* cim_group) {
  char mac[NODA_VALUE_SIZE] = "", value[NODA_VALUE_SIZE] = "";
  if (function_mac(nic_group, mac) != 0 || NODA_get_ip_if_type("IPProtocolIfType", value, mac) != 0) return 1;
  return NODA_set_child_value(cim_group, "IPProtocolIfType", "%s", value);
}

int NODA_update_subnet_mask(NODA_Node* nic_group, NODA_Node* cim_group) {
  char mac[NODA_VALUE_SIZE] = "", value[NODA_VALUE_SIZE] = "";
  if (function_mac(nic_group, mac) != 0 || NODA_get_adapter_ip_info("SubnetMask", value, mac) != 0) return 1;
  return NODA_set_child_value(cim_group, "SubnetMask", "%s", value[0] ? value : "0.0.0.0");
}

int NODA_update_gateway(NODA_Node* nic_group, NODA_Node* cim_group) {
  char mac[NODA_VALUE_SIZE] = "", value[NODA_VALUE_SIZE] = "";
  if (function_mac(nic_group, mac) != 0 || NODA_get_adapter_ip_info("Gateway", value, mac) != 0) return 1;
  int none = !value[0] || strcmp(value, "default") == 0;
  return NODA_set_child_value(cim_group, "GateWay", "%s", none ? "0.0.0.0" : value);
}

int NODA_update_ipv6_gateway(NODA_Node* nic_group, NODA_Node* cim_group) {
  char mac[NODA_VALUE_SIZE] = "", value[NODA_VALUE_SIZE] = "";
  if (function_mac(nic_group, mac) != 0 || NODA_get_inet_address(mac, value, "IPv6", "GateWay") != 0) return 1;
  return NODA_set_child_value(cim_group, "IPv6GateWay", "%s",
                              value[0] ? value : "0000:0000:0000:0000:0000:0000:0000:0000");
}

int NODA_update_address_origin(NODA_Node* cim_group, const char* if_name, const char* mac_text,
                               const char* ipv4_text) {
  (void)if_name;
  (void)ipv4_text;
  char value[NODA_VALUE_SIZE] = "";
  if (!mac_text || NODA_get_adapter_ip_info("AddressOrigin", value, mac_text) != 0) return 1;
  return NODA_set_child_value(cim_group, "AddressOrigin", "%s", value[0] ? value : "N/A");
}

/* --- system ----------------------------------------------------------------- */

int NODA_get_system_name(char* out) {
  char name[NODA_VALUE_SIZE];
  if (out && noda_plat_computer_name(name, sizeof name) == 0) snprintf(out, NODA_VALUE_SIZE, "%s", name);
  return 0;
}

int NODA_get_system_time(int16_t* month, int16_t* year, int16_t* hour, int16_t* day, int16_t* second,
                         int16_t* minute, int16_t* milliseconds, int16_t* utc_bias) {
  noda_plat_time t;
  noda_plat_local_time(&t);
  if (month) *month = (int16_t)t.month;
  if (year) *year = (int16_t)t.year;
  if (hour) *hour = (int16_t)t.hour;
  if (day) *day = (int16_t)t.day;
  if (second) *second = (int16_t)t.second;
  if (minute) *minute = (int16_t)t.minute;
  if (milliseconds) *milliseconds = (int16_t)t.milliseconds;
  if (utc_bias) *utc_bias = (int16_t)noda_plat_utc_offset_minutes();
  return 0;
}

static const struct {
  int32_t major, minor;
  const char* server;
  const char* workstation;
} k_os_releases[] = {
    {10, 0, "Windows Server 2016", "Windows 10"},
    {6, 3, "Windows Server 2012 R2", "Windows 8.1"},
    {6, 2, "Windows Server 2012", "Windows 8"},
    {6, 1, "Windows Server 2008 R2", "Windows 7"},
    {6, 0, "Windows Server 2008", "Windows Vista"},
};

int NODA_get_os_info(int32_t* major, int32_t* minor, char* release_name) {
  uint32_t maj = 0, min = 0;
  int workstation = 0;
  noda_plat_os_version(&maj, &min, &workstation);
  for (size_t i = 0; i < sizeof k_os_releases / sizeof k_os_releases[0]; ++i) {
    if ((int32_t)maj != k_os_releases[i].major || (int32_t)min != k_os_releases[i].minor) continue;
    if (major) *major = k_os_releases[i].major;
    if (minor) *minor = k_os_releases[i].minor;
    if (release_name)
      snprintf(release_name, NODA_VALUE_SIZE, "%s",
               workstation ? k_os_releases[i].workstation : k_os_releases[i].server);
    break;
  }
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: OS version %u.%u\n", __func__, maj, min);
  return 0;
}

/* Milliseconds stored per adapter instance. */
static uint64_t g_stopwatch[NODA_STOPWATCH_SLOTS];

void NODA_clear_stopwatches(void) { memset(g_stopwatch, 0, sizeof g_stopwatch); }

static int stopwatch_slot(NODA_Node* adapter_group) {
  int32_t n = NODA_instance_number(adapter_group);
  return n >= 0 && n < NODA_STOPWATCH_SLOTS ? n : -1;
}

int NODA_start_clock(NODA_Node* adapter_group) {
  int slot = stopwatch_slot(adapter_group);
  if (slot < 0) return 1;
  g_stopwatch[slot] = noda_plat_tick_ms();
  return 0;
}

int NODA_stop_clock(NODA_Node* adapter_group, int32_t* duration_ms) {
  int slot = stopwatch_slot(adapter_group);
  if (slot < 0 || !duration_ms) return 1;
  *duration_ms = (int32_t)(noda_plat_tick_ms() - g_stopwatch[slot]);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:duration = %d\n", __func__, *duration_ms);
  return 0;
}

/* --- compression ------------------------------------------------------------ */

int GetMaxCompressedLen(int length) {
  if (length < 0) return -1;
  long long n = length;
  long long bound = n + ((n + 16383) / 16384) * 5 + 6;
  if (bound > 0x7FFFFFFF) return -1;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:MaxCompressedLen = %d\n", __func__, (int)bound);
  return (int)bound;
}

int CompressData(const uint8_t* source, int source_length, uint8_t* destination, int destination_capacity) {
  if (!source || !destination || source_length < 0 || destination_capacity < 0) return -1;
  z_stream stream;
  memset(&stream, 0, sizeof stream);
  if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) return -1;
  stream.next_in = (Bytef*)source;
  stream.avail_in = (uInt)source_length;
  stream.next_out = destination;
  stream.avail_out = (uInt)destination_capacity;
  int status = deflate(&stream, Z_FINISH);
  int result = status == Z_STREAM_END ? (int)stream.total_out : -1;
  deflateEnd(&stream);
  if (result >= 0) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:Compression succeded.\n", __func__);
  return result;
}

/* --- platform hooks ----------------------------------------------------------- */

void NODA_os_startup(void) { NODA_clear_stopwatches(); }

int NODA_add_open_iscsi_target(NODA_Node* node) {
  (void)node;
  return 0;
}

int NODA_op_iscsi_logout(NODA_Node* node) {
  (void)node;
  return 0;
}

int NODA_op_iscsi_refresh_luns(NODA_Node* node) {
  (void)node;
  return 0;
}

/* --- private scratch files -------------------------------------------------- */

FILE* NODA_create_scratch_file(const char* stem, char* path) {
  char folder[NODA_PATH_SIZE];
  path[0] = '\0';
  if (!stem || NODA_get_data_folder(folder, sizeof folder) != 0) return NULL;
  if (snprintf(path, NODA_PATH_SIZE, "%s/%s.XXXXXX", folder, stem) >= NODA_PATH_SIZE) {
    path[0] = '\0';
    return NULL;
  }
  /* mkstemp creates with O_EXCL and mode 0600. */
  int fd = mkstemp(path);
  if (fd < 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: cannot create a scratch file (errno %d)\n", __func__, errno);
    path[0] = '\0';
    return NULL;
  }
  FILE* file = fdopen(fd, "w+b");
  if (!file) {
    close(fd);
    unlink(path);
    path[0] = '\0';
  }
  return file;
}

void NODA_discard_scratch_file(FILE* file, char* path) {
  if (file) fclose(file);
  if (path && path[0]) unlink(path);
  if (path) path[0] = '\0';
}
