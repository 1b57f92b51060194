/* The library's device state `noda_glob`: the handle tables of the NIC and
 * iSCSI functions found by discovery, what discovery learnt of each NIC
 * function, the request modifiers every mailbox command reads, and the
 * function flags that choose a request path. One per process. */
#ifndef NODA_DEVICE_NODA_DEVSTATE_H
#define NODA_DEVICE_NODA_DEVSTATE_H

#include <stdint.h>

#include "shim/noda_plat.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An open device of a function's driver; NULL is no handle. */
typedef noda_plat_device* NODA_DeviceHandle;

#define NODA_MAX_FUNCTIONS 128 /* entries of each handle table */
#define NODA_MAX_ADAPTERS 16
#define NODA_PORTS_PER_ADAPTER 4
#define NODA_IFNAME_SIZE 256

/* Adapter function flags (one byte per adapter instance). */
#define NODA_FUNCTION_ISCSI 0x01u
#define NODA_FUNCTION_NIC 0x02u
#define NODA_FUNCTION_OTHER 0x04u

/* PCI location of a NIC function, as discovery found it. */
typedef struct NODA_PciLocation {
  uint8_t bus;
  uint8_t device;
  uint8_t function;
  uint16_t domain; /* stays 0 */
  uint16_t device_id;
} NODA_PciLocation;

/* Per iSCSI function: its PCI domain and flags (bit 1: the link-down
 * time-out is not reported). Discovery leaves both 0. */
#define NODA_ISCSI_NO_LDTO 0x02u
typedef struct NODA_IscsiFunctionInfo {
  uint16_t domain;
  uint8_t flags;
} NODA_IscsiFunctionInfo;

typedef struct NODA_DeviceState {
  /* Entry i is function number i+1 (the 1-based device index). */
  NODA_DeviceHandle nic_handles[NODA_MAX_FUNCTIONS];
  NODA_DeviceHandle iscsi_handles[NODA_MAX_FUNCTIONS];
  int32_t nic_valid_hba;   /* NIC handles opened by the last start-up */
  int32_t iscsi_valid_hba; /* iSCSI handles opened by the last start-up */
  NODA_PciLocation nic_pci[NODA_MAX_FUNCTIONS];
  NODA_IscsiFunctionInfo iscsi_info[NODA_MAX_FUNCTIONS];
  /* Physical device object name of each NIC function (its interface name). */
  char nic_ifname[NODA_MAX_FUNCTIONS][NODA_IFNAME_SIZE];

  /* Request modifiers: 0 in normal operation; the commands that change
   * them put them back before they return. */
  int8_t pf_number; /* > 0: its low 10 bits go into the header's PF field */
  uint8_t version;  /* header version byte, 0 or 1 */

  /* Which function kinds each adapter instance and each of its ports has
   * (NODA_FUNCTION_ISCSI / NODA_FUNCTION_NIC / NODA_FUNCTION_OTHER). */
  uint8_t adapter_flags[NODA_MAX_ADAPTERS];
  uint8_t port_flags[NODA_MAX_ADAPTERS][NODA_PORTS_PER_ADAPTER];

  /* 1 once a probe of the function enumeration was refused as coming from
   * an SR-IOV virtual function: the library runs in a guest. Never cleared
   * while the tree lives; most adapter-level accessors refuse then. */
  uint8_t virtual_function;
  /* Allocated virtual functions behind each NIC function (same numbering
   * as the NIC handle table). */
  uint8_t valid_lhba[NODA_MAX_FUNCTIONS];
} NODA_DeviceState;

extern NODA_DeviceState noda_glob;

/* Closes every open handle and zeroes the whole state. */
void NODA_reset_device_state(void);

/* The handle of a 1-based device index in a table; NULL outside 1..128. */
NODA_DeviceHandle NODA_nic_handle(int32_t device_index);
NODA_DeviceHandle NODA_iscsi_handle(int32_t device_index);

#ifdef __cplusplus
}
#endif

#endif
