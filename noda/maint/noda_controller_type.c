/*
 * Tells controller generations apart by matching a PCI device id against a table of ranges; for an
 * adapter group the id is parsed from the DeviceID text stored under its first physical function.
 */
#include "maint/noda_controller_type.h"

#include <stdlib.h>

#include "engine/noda_context.h"
#include "engine/noda_status.h"

/* Device id ranges, inclusive, in the order they are tried. */
static const struct {
  /* Both ends belong to the range; a single id has the same value twice. */
  uint16_t first, last;
  int32_t type;
} k_generations[] = {
    {0x210, 0x217, VK_TYPE_VK2},      {0x700, 0x703, VK_TYPE_VK2},      {0x220, 0x227, VK_TYPE_VK3},
    {0x710, 0x710, VK_TYPE_VK3},      {0x712, 0x712, VK_TYPE_VK3},      {0x714, 0x714, VK_TYPE_VK3},
    {0xE220, 0xE220, VK_TYPE_KORSIT}, {0xE228, 0xE228, VK_TYPE_KORSIT}, {0x720, 0x720, VK_TYPE_KESTRUNE},
    {0x722, 0x723, VK_TYPE_KESTRUNE}, {0x728, 0x728, VK_TYPE_KESTRUNE}, {0x730, 0x730, VK_TYPE_GEN6},
};

/* 0x723 falls in the row 0x722 to 0x723 and gives Kestrune, while 0x721 matches no row and gives
   VK_TYPE_UNKNOWN. */
int32_t NODA_controller_type_of_device(uint32_t device_id) {
  for (size_t i = 0; i < sizeof k_generations / sizeof k_generations[0]; ++i)
    if (device_id >= k_generations[i].first && device_id <= k_generations[i].last) return k_generations[i].type;
  return VK_TYPE_UNKNOWN;
}

static int32_t failed(void) {
  NODA_record_status(163);
  return NODA_VK_TYPE_FAILED;
}

int32_t NODA_get_controller_type(NODA_Node* adapter) {
  NODA_Node* function = NODA_first_physical_function(adapter);
  NODA_Node* pci = function ? NODA_find_child(function, "PCI", NODA_KIND_GROUP) : NULL;
  char text[NODA_VALUE_SIZE] = "";
  if (!pci || NODA_get_child_property(pci, "DeviceID", text) != 0 || !text[0]) return failed();
  char* end = NULL;
  /* Base 16 also accepts the 0x prefix with which the id is stored: "0x0720" becomes 0x720. */
  long value = strtol(text, &end, 16);
  if (*end != '\0' || value < 0) return failed();
  return NODA_controller_type_of_device((uint32_t)value);
}
