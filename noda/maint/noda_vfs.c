#include "maint/noda_vfs.h"

#include <string.h>

#include "device/noda_discovery.h"
#include "engine/noda_log.h"
#include "schema/noda_schema.h"

int NODA_Get_VF_Info(NODA_DeviceHandle handle, int32_t* count, int create, NODA_Node* nic_group) {
  int32_t found = 0;
  uint8_t record[NODA_VF_INFO_SIZE];
  for (int id = 0; id < NODA_MAX_VFS; ++id) {
    memset(record, 0, sizeof record);
    record[0] = (uint8_t)id;
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:hDevHandle = %d,VFID = %d\n", __func__, handle ? 1 : 0, id);
    if (!handle || NODA_ndis_query_oid(handle, NODA_OID_VF_INFO, record, sizeof record) != 0) continue;
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_INFO, "%s:allocated = %d\n", __func__, record[2]);
    if (record[2] != 1) continue;
    if (create) {
      NODA_Node* vf = create_NICLogicalHBA(nic_group, NULL, NULL, NULL);
      if (!vf) {
        NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "Failed to initialize NICLogicalHBA.\n");
        continue;
      }
      NODA_set_child_value(vf, "VFID", "%d", id);
    }
    ++found;
  }
  if (count) *count = found;
  return 0;
}

int NODA_count_vfs(NODA_Node* nic_group, int32_t index, int32_t* count, int create) {
  return NODA_Get_VF_Info(NODA_nic_handle(index), count, create, nic_group);
}
