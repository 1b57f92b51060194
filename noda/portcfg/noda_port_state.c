/* A physical port's enable state. Korsit addresses the port inside the
 * request word (bits 16-21); the older controllers take the port from the
 * request path. */
#include "portcfg/noda_port_state.h"

#include <string.h>
#include <strings.h>

#include "device/noda_devstate.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_status.h"
#include "maint/noda_controller_type.h"
#include "portcfg/noda_profile_desc.h"

#define PORT_STATE_ENABLED 0x1u
#define PORT_STATE_PORT_SHIFT 16
#define PORT_STATE_PORT_MASK 0x3Fu

/* The mask keeps six bits, so the number cannot spill into the bits above its field: port 5 gives
   0x00050000. */
static uint32_t port_word(int32_t port) { return ((uint32_t)port & PORT_STATE_PORT_MASK) << PORT_STATE_PORT_SHIFT; }

int handle_PortState(NODA_Node* property, char* value, int mode) {
  NODA_Node* adapter = NULL;
  const int32_t generation = NODA_generation_above(property, 2, &adapter);
  if (generation == NODA_VK_TYPE_FAILED) return 1;
  /* On a set the value is the caller's input, not a buffer for an answer, so NULL is passed in its
     place. */
  if (NODA_in_virtual_function()) return NODA_vf_refuse(mode == NODA_ACCESS_SET ? NULL : value);
  NODA_Node* port_group = property->parent;
  const int32_t device_index = NODA_get_vk_port_number(port_group);
  const int32_t port = NODA_get_port_number(port_group);
  const int32_t path = NODA_get_port_ioctl_path(NODA_get_adapter_number(adapter), port);
  const int korsit = generation == VK_TYPE_KORSIT;
  if (mode != NODA_ACCESS_SET) {
    uint8_t word[4] = {0};
    /* Korsit has to find the port in the word even for a read; the others get a zero word. */
    if (korsit) NODA_put_le32(word, port_word(port));
    const int32_t status = korsit ? ioctl_get_port_state_v1(device_index, word, 0, (uint8_t)port, path)
                                  : ioctl_get_port_state(device_index, word, 0, (uint8_t)port, path);
    if (status != 0) {
      NODA_record_status(72);
      return 1;
    }
    /* Korsit tests bit 0 alone, so port bits in the answer do no harm: 0x00050001 is enabled. For
       the others the whole word must be 1. */
    const int enabled = korsit ? (NODA_le32(word) & PORT_STATE_ENABLED) != 0 : NODA_le32(word) == 1;
    return NODA_show_value(property, value, enabled ? "Enabled" : "Disabled");
  }
  char shown[NODA_VALUE_SIZE];
  /* The current state must be readable before anything is written, and a state that is already set
     sends no command. */
  if (handle_PortState(property, shown, 0) != 0) return 1;
  if (strcasecmp(shown, value) == 0) return 0;
  const uint32_t enable = strcasecmp(value, "Enabled") == 0 ? PORT_STATE_ENABLED : 0;
  uint8_t word[4] = {0};
  /* For port 5 on Korsit, enabling sends 0x00050001 and disabling 0x00050000; the others get 1 or
     0. */
  NODA_put_le32(word, korsit ? enable | port_word(port) : enable);
  const int32_t status = korsit ? ioctl_set_port_state_v1(device_index, word, 0, (uint8_t)port, path)
                                : ioctl_set_port_state(device_index, word, 0, (uint8_t)port, path);
  if (status != 0) {
    NODA_record_status(73);
    return 1;
  }
  return 0;
}
