/* Adapter attributes read once from the firmware at start-up: the VPD of
 * each physical function, the OEM serial numbers, the available
 * personalities, loopback and clear-counters support; and the Omnilect
 * accessor. Each leaves its properties at the builders' values when the
 * firmware does not answer, records the catalogue code the failure names,
 * and returns 0 or 1. */
#ifndef NODA_MAINT_NODA_ADAPTER_ATTRIBS_H
#define NODA_MAINT_NODA_ADAPTER_ATTRIBS_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The OEM attributes answer (44 bytes). */
#define NODA_OEM_ATTRIBS_SIZE 44
enum {
  NODA_OEM_MAKER_SERIAL = 0,        /* 12 bytes: two characters, then bytes shown in hex */
  NODA_OEM_SERIAL = 12,             /* text of 24, ends at 0 or 0xFF */
  NODA_OEM_PERSONALITY_WORD = 36,   /* u32 */
  NODA_OEM_PERSONALITY_FLAGS = 40   /* u32: bits 8-11 NIC, iSCSI, FCoE, RDMA (Korsit) */
};
#define NODA_OEM_SERIAL_WIDTH 24

/* The VPD answer: 1,024 bytes shown as eight texts of 127 bytes and one
 * of 8, two hexadecimal digits a byte. */
#define NODA_VPD_BUFFER_SIZE 1032
#define NODA_VPD_DATA_SIZE 1024
#define NODA_VPD_SEGMENT 127

/* VPDData0-8 of a physical function group; 'path' 1 iSCSI, 2 NIC. */
int NODA_update_vpd_data(NODA_Node* function, int32_t device_index, int32_t path);
/* KorvatSerialNumber, OEMSerialNumber, PersonalityManagementWord of OEM. */
int NODA_update_oem_props(NODA_Node* adapter);
/* AvailablePersonalities of Personality. */
int NODA_update_available_personalities(NODA_Node* adapter);
/* IsLoopbackSupported of Diagnostics, from the first port's loopback mode. */
int NODA_update_diagnostics_prop(NODA_Node* adapter);
/* IsClearCountersSupported of the port group's BaseT10G. */
int NODA_update_is_clear_counter(int32_t device_index, NODA_Node* port_group);

/* Names of the personality flags joined with '/' (flag bits 0-3). */
void NODA_personality_flag_names(uint32_t flags, char* out);

/* Accessor of the adapter property Omnilect. */
int handle_Omnilect(NODA_Node* property, char* value, int mode);

#ifdef __cplusplus
}
#endif

#endif
