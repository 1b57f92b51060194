/* The few platform services NODA's C code uses, as plain C functions over
 * the C++ platform layer. Nothing else in noda includes plat headers. */
#ifndef NODA_SHIM_NODA_PLAT_H
#define NODA_SHIM_NODA_PLAT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Folder (host path) of the module that holds the NODA code, found with
 * dladdr. 0 and the folder in 'out', or 1 when it does not fit or cannot be
 * found. */
int noda_plat_module_folder(char* out, size_t capacity);
/* Tests only: use 'folder' instead of the module's folder; NULL restores. */
void noda_plat_set_module_folder(const char* folder);

/* Host path of a Windows path text (a caller-given file name). 0 or 1. */
int noda_plat_host_path(const char* windows_path, char* out, size_t capacity);

/* Lock or unlock the first byte of an open file without waiting; also a
 * second handle of this process is excluded. 0 on success, else 1 with the
 * system error in 'error'. */
int noda_plat_lock_first_byte(int fd, uint32_t* error);
int noda_plat_unlock_first_byte(int fd, uint32_t* error);

/* The computer name; 0, or 1 when it cannot be read. */
int noda_plat_computer_name(char* out, size_t capacity);

/* Operating-system release and product type (1 workstation). */
void noda_plat_os_version(uint32_t* major, uint32_t* minor, int* workstation);

typedef struct noda_plat_time {
  uint16_t year, month, day_of_week, day, hour, minute, second, milliseconds;
} noda_plat_time;
/* Local time of the host and its distance from UTC (local - UTC). */
void noda_plat_local_time(noda_plat_time* out);
int32_t noda_plat_utc_offset_minutes(void);

/* Milliseconds on the platform's monotonic clock. */
uint64_t noda_plat_tick_ms(void);

/* What the host knows of one network interface. */
#define NODA_NETIF_TEXT 128
typedef struct noda_netif {
  char name[256];
  char ipv4_address[NODA_NETIF_TEXT];  /* first unicast IPv4 address, "" none */
  char ipv4_mask[NODA_NETIF_TEXT];     /* its mask */
  char ipv4_gateway[NODA_NETIF_TEXT];  /* first IPv4 gateway */
  char ipv6_address[NODA_NETIF_TEXT];  /* first unicast IPv6 address */
  char ipv6_gateway[NODA_NETIF_TEXT];  /* first IPv6 gateway */
  int dhcp_enabled;
  int has_ipv4_index;
  int has_ipv6_index;
} noda_netif;
/* Find the host interface whose physical address, as six upper-case hex
 * pairs joined by '-', equals 'mac_text' (letter case ignored).
 * 1 found, 0 no such interface, -1 the host could not be asked. */
int noda_plat_find_netif(const char* mac_text, noda_netif* out);

#ifdef __cplusplus
}
#endif

#endif
