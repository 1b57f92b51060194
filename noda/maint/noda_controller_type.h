/* The generation of converged controller an adapter group stands for,
 * told by the PCI device id of its first physical function. Callers test
 * for NODA_VK_TYPE_FAILED before they test a generation. */
#ifndef NODA_MAINT_NODA_CONTROLLER_TYPE_H
#define NODA_MAINT_NODA_CONTROLLER_TYPE_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  NODA_VK_TYPE_FAILED = 1, /* the device id cannot be read */
  VK_TYPE_VK2 = 2,
  VK_TYPE_VK3 = 3,
  VK_TYPE_KORSIT = 4,
  VK_TYPE_KESTRUNE = 5,
  VK_TYPE_GEN6 = 6,
  VK_TYPE_UNKNOWN = 0xFFFF
};

/* The generation of an adapter group (a Vandrel instance) from the
 * DeviceID of the PCI group of its lowest-numbered iSCSI function, else
 * NIC function. Not cached: every call reads the stored id again. 1 with
 * last status 163 when there is no function, PCI group or readable
 * hexadecimal id. */
int32_t NODA_get_controller_type(NODA_Node* adapter);
/* The generation of a PCI device id (never 1). */
int32_t NODA_controller_type_of_device(uint32_t device_id);

#ifdef __cplusplus
}
#endif

#endif
