/* The application TLVs of a port's DCBX settings as ApplicationTLV
 * instances (instance n is table entry n), their refresh and properties,
 * and the DCB actions: ConfigurePGSettings, AddApplicationTLV and
 * DeleteApplicationTLV. */
#ifndef NODA_PORTCFG_NODA_APP_TLV_H
#define NODA_PORTCFG_NODA_APP_TLV_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef NODA_Node* (*NODA_TlvBuilder)(NODA_Node*, NODA_Node*, NODA_Node*, const char*);
/* One ApplicationTLV instance under 'setting' per valid entry of a DCBX
 * record, each numbered by its entry, with its four properties. With the
 * administrator's AddApplicationTLV action node as 'add' the instances
 * carry it and the entry's parameters. 0, or 1 when one cannot be
 * created. */
int NODA_create_tlv_instances(NODA_Node* setting, NODA_TlvBuilder builder, const uint8_t* record, NODA_Node* add);

int group_AdministratorTLVSetting(NODA_Node* group);
int group_PeerTLVSetting(NODA_Node* group);
int group_OperationalTLVSettings(NODA_Node* group);
int handle_apptlv_feature_vars(NODA_Node* property, char* value, int mode);
int do_ConfigurePGSettings(NODA_Node* pg, NODA_Node* action, char* params);
int do_AddApplicationTLV(NODA_Node* setting, NODA_Node* action, char* params);
int do_DeleteApplicationTLV(NODA_Node* setting, NODA_Node* action, char* params);
/* The version-0 add ('add' set) or delete of instance 'instance'. */
int NODA_get_dcbx_cfg_v0(NODA_Node* setting, NODA_Node* action, char* params, NODA_Node* instance, uint32_t map,
                         uint32_t oui, int32_t path, int add);

#ifdef __cplusplus
}
#endif

#endif
