#include "device/noda_devstate.h"

#include <string.h>

NODA_DeviceState noda_glob;

static void close_all(NODA_DeviceHandle* table) {
  for (int i = 0; i < NODA_MAX_FUNCTIONS; ++i) {
    if (table[i]) noda_plat_dev_close(table[i]);
    table[i] = NULL;
  }
}

void NODA_reset_device_state(void) {
  close_all(noda_glob.nic_handles);
  close_all(noda_glob.iscsi_handles);
  memset(&noda_glob, 0, sizeof noda_glob);
}

NODA_DeviceHandle NODA_nic_handle(int32_t device_index) {
  return device_index >= 1 && device_index <= NODA_MAX_FUNCTIONS ? noda_glob.nic_handles[device_index - 1] : NULL;
}

NODA_DeviceHandle NODA_iscsi_handle(int32_t device_index) {
  return device_index >= 1 && device_index <= NODA_MAX_FUNCTIONS ? noda_glob.iscsi_handles[device_index - 1] : NULL;
}
