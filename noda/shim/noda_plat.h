/* The few platform services NODA's C code uses, as plain C functions over
 * the C++ platform layer. Nothing else in noda includes plat headers. */
#ifndef NODA_SHIM_NODA_PLAT_H
#define NODA_SHIM_NODA_PLAT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Folder (host path) of the module that holds the NODA code as this root's
 * host sees it (plat::hostModuleFolder: a library outside the system root
 * stands for its copy in the root's install folder), created when missing.
 * 0 and the folder in 'out', or 1 when it does not fit or cannot be found. */
int noda_plat_module_folder(char* out, size_t capacity);
/* Tests only: use 'folder' instead of the module's folder; NULL restores. */
void noda_plat_set_module_folder(const char* folder);

/* Host path of a Windows path text (a caller-given file name). 0 or 1. */
int noda_plat_host_path(const char* windows_path, char* out, size_t capacity);

/* Runs a program of the host's system folder ("<Windows>\System32\"
 * 'program', e.g. "diskpart.exe") with 'count' arguments and waits for it,
 * at most 'timeout_ms' of real time (then it is ended). 0 with its exit
 * code; otherwise the platform error of the launch (2 when the program does
 * not exist) or 1460 when it did not end in time. */
uint32_t noda_plat_run_system_program(const char* program, const char* const* args, int count, uint32_t timeout_ms,
                                      int* exit_code);

/* Lock or unlock the first byte of an open file without waiting; also a
 * second handle of this process is excluded. 0 on success, else 1 with the
 * system error in 'error'. */
int noda_plat_lock_first_byte(int fd, uint32_t* error);
int noda_plat_unlock_first_byte(int fd, uint32_t* error);

/* The host's data protection: 'clear' as a protected text that every
 * process of the host reads back (base64, no comma or line break), into
 * 'out'. 0, or 1 when it cannot be made or does not fit. */
int noda_plat_protect_secret(const char* clear, char* out, size_t capacity);
/* 1 with the secret in 'out' when 'text' is a protected text of this
 * host; 0 when it is not one (clear text); -1 when it does not fit. */
int noda_plat_unprotect_secret(const char* text, char* out, size_t capacity);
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

/* Named semaphores shared by every process of the host. A name given
 * with the "Global\\" prefix is one object for all sessions; without it
 * the object belongs to the caller's session. */
typedef struct noda_plat_semaphore noda_plat_semaphore;
#define NODA_GLOBAL_PREFIX "Global\\"
/* Creates or opens; NULL when it cannot. */
noda_plat_semaphore* noda_plat_semaphore_create(const char* name, int32_t initial, int32_t maximum);
enum { NODA_WAIT_TAKEN = 0, NODA_WAIT_TIMED_OUT = 1, NODA_WAIT_FAILED = 2 };
/* Waits at most 'timeout_ms' on the platform clock. */
int noda_plat_semaphore_wait(noda_plat_semaphore* semaphore, uint32_t timeout_ms);
/* Releases one unit; 0, or 1 when it cannot (never past the maximum). */
int noda_plat_semaphore_release(noda_plat_semaphore* semaphore);
void noda_plat_semaphore_close(noda_plat_semaphore* semaphore);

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

/* --- devices ---------------------------------------------------------------
 * Device I/O to the adapter functions' drivers, the device inventory in the
 * two styles the discovery uses (configuration manager and setup lists) and
 * the registry keys it reads (HKEY_LOCAL_MACHINE only). Results are the
 * Win32 and configuration-manager codes the callers trace. */

/* An open device; NULL is "no handle". */
typedef struct noda_plat_device noda_plat_device;

#define NODA_GENERIC_READ 0x80000000u
#define NODA_GENERIC_WRITE 0x40000000u
#define NODA_FILE_SHARE_READ 0x1u
#define NODA_FILE_SHARE_WRITE 0x2u
#define NODA_IOCTL_SCSI_MINIPORT 0x0004D008u
#define NODA_IOCTL_NDIS_QUERY_GLOBAL_STATS 0x00170002u

/* Opens an existing device; NULL with the Win32 error in 'error'. */
noda_plat_device* noda_plat_dev_open(const char* path, uint32_t access, uint32_t share, uint32_t* error);
void noda_plat_dev_close(noda_plat_device* device);
/* One device control; 0 when the driver accepted it, else 1 with the Win32
 * error in 'error'. A NULL device is refused. */
int noda_plat_dev_control(noda_plat_device* device, uint32_t code, const void* in, uint32_t in_size, void* out,
                          uint32_t out_size, uint32_t* returned, uint32_t* error);

/* Configuration-manager results. */
#define NODA_CR_SUCCESS 0x00u
#define NODA_CR_NO_SUCH_DEVNODE 0x0Du
#define NODA_CR_BUFFER_SMALL 0x1Au
#define NODA_CR_NO_SUCH_VALUE 0x25u
/* Property ids: the device instance id of an interface, and of a device
 * node its hardware ids (list), bus number (u32), address (u32: device in
 * the high 16 bits, function in the low 16) and physical device object
 * name (text). */
#define NODA_DEVPROP_INSTANCE_ID 256u
#define NODA_DEVPROP_HARDWARE_IDS 3u
#define NODA_DEVPROP_PDO_NAME 16u
#define NODA_DEVPROP_BUS_NUMBER 23u
#define NODA_DEVPROP_ADDRESS 30u

/* Present interfaces of an interface class as one list of NUL-terminated
 * paths ended by one more NUL: first its size in characters, then the
 * list into a buffer of that size. */
uint32_t noda_plat_cm_interface_list_size(const char* interface_class, uint32_t* chars);
uint32_t noda_plat_cm_interface_list(const char* interface_class, char* buffer, uint32_t chars);
/* Property of an interface / of a device node into 'out' of '*size' bytes;
 * CR_BUFFER_SMALL with the size needed in '*size' when it does not fit. */
uint32_t noda_plat_cm_interface_property(const char* interface_path, uint32_t property, void* out, uint32_t* size);
uint32_t noda_plat_cm_locate_devnode(const char* instance_id, uint32_t* devnode);
uint32_t noda_plat_cm_devnode_property(uint32_t devnode, uint32_t property, void* out, uint32_t* size);

/* Setup-style device lists: the present devices of every class, of one
 * enumerator when 'enumerator' is not NULL, in a stable order. */
typedef struct noda_plat_devlist noda_plat_devlist;
#define NODA_SPDRP_HARDWAREID 0x01u
#define NODA_SPDRP_FRIENDLYNAME 0x0Cu
#define NODA_SPDRP_PHYSICAL_DEVICE_OBJECT_NAME 0x0Eu
#define NODA_SPDRP_BUSNUMBER 0x15u
#define NODA_SPDRP_ADDRESS 0x1Cu
/* NULL when the list cannot be made. */
noda_plat_devlist* noda_plat_setup_device_list(const char* enumerator);
void noda_plat_setup_destroy_list(noda_plat_devlist* list);
/* 1 when the list has an entry 'index', 0 past its end. */
int noda_plat_setup_enum_device(noda_plat_devlist* list, uint32_t index);
/* Registry property of an entry: 0; 122 (insufficient buffer) with the size
 * needed in '*required'; 13 (invalid data) when the device has none. Texts
 * and lists end with their NULs. */
uint32_t noda_plat_setup_device_property(noda_plat_devlist* list, uint32_t index, uint32_t property, void* buffer,
                                         uint32_t size, uint32_t* required);

/* Registry keys of HKEY_LOCAL_MACHINE. */
typedef struct noda_plat_key noda_plat_key;
#define NODA_REG_SZ 1u
#define NODA_REG_MULTI_SZ 7u
#define NODA_ERROR_NO_MORE_ITEMS 259u
#define NODA_ERROR_MORE_DATA 234u
uint32_t noda_plat_reg_open(const char* subkey, noda_plat_key** out);
uint32_t noda_plat_reg_open_sub(noda_plat_key* parent, const char* subkey, noda_plat_key** out);
/* The driver key of a setup list entry (the device class key that holds
 * its driver's values). */
uint32_t noda_plat_setup_open_driver_key(noda_plat_devlist* list, uint32_t index, noda_plat_key** out);
/* Name of subkey 'index' into 'name' of 'capacity' bytes; ERROR_MORE_DATA
 * when it does not fit, ERROR_NO_MORE_ITEMS past the last one. */
uint32_t noda_plat_reg_enum_key(noda_plat_key* key, uint32_t index, char* name, uint32_t capacity);
/* A value into 'data' of '*size' bytes (texts with their NUL). */
uint32_t noda_plat_reg_query_value(noda_plat_key* key, const char* name, uint32_t* type, void* data, uint32_t* size);
void noda_plat_reg_close(noda_plat_key* key);

#ifdef __cplusplus
}
#endif

#endif
