/* Adapter properties asked from the adapter at every read: whether the
 * controller firmware is alive, the PCI Express link, the FFV name (which
 * can be set), whether a reboot is pending, and the FRU VPD as hexadecimal
 * text in eleven properties. Nothing is cached. */
#ifndef NODA_MAINT_NODA_ADAPTER_STATUS_H
#define NODA_MAINT_NODA_ADAPTER_STATUS_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* FFV name request and answer: word 0 bit 0 write, bits 8-15 the length;
 * the name from byte 4. */
#define NODA_FFV_SIZE 36
#define NODA_FFV_NAME 4
#define NODA_FFV_NAME_SIZE 32
/* Core-dump properties: byte 2 is 1 when the firmware is dead. */
#define NODA_DUMP_PROPS_SIZE 20
#define NODA_DUMP_PROPS_CHIP_STATE 2
/* FRU VPD: a 1,024-byte read, word 0 the size and word 1 the offset; the
 * answer's bytes go out as text in pieces of 127 bytes. */
#define NODA_FRU_VPD_SIZE 1024
#define NODA_FRU_PIECE 127

int handle_ControllerStatus(NODA_Node* property, char* value, int mode);
int handle_PCIExpressBusWidth(NODA_Node* property, char* value, int mode);
int handle_PCIExpressLinkSpeed(NODA_Node* property, char* value, int mode);
int handle_FFVName(NODA_Node* property, char* value, int mode);
int handle_RebootRequired(NODA_Node* property, char* value, int mode);
int handle_fru_vpd_data(NODA_Node* property, char* value, int mode);

/* Reads one FRU VPD block (0: FRUVPDData0-8, 1: FRUVPDData9-10) into the
 * FRUVPD group; 0 or 1. */
int NODA_read_FRU_VPD(uint32_t offset, uint32_t size, int block, NODA_Node* fru_vpd, NODA_Node* adapter);

#ifdef __cplusplus
}
#endif

#endif
