/* The iSCSI boot configuration in the adapter's flash objects
 * "/iscsidata/Port%x/Instance0/Region%d": region 3 holds the boot target
 * as a TLV built from a session record, region 2 the initiator's CHAP
 * name and secret for mutual CHAP. A region image is a 16-byte header (its
 * u32 at 4 the TLV area length) and the TLVs (u8 type, u16 length, the
 * value); a pad TLV (type 0xFF) ends the area at a multiple of four. The
 * secrets are stored as the firmware's format has them and never traced. */
#ifndef NODA_ISCSI_NODA_BOOT_REGIONS_H
#define NODA_ISCSI_NODA_BOOT_REGIONS_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_REGION_HEADER_SIZE 16
#define NODA_REGION_READ_SIZE 32876
#define NODA_REGION_MAX_IMAGE (NODA_REGION_READ_SIZE - 8)
#define NODA_REGION_BOOT 3
#define NODA_REGION_CHAP 2
#define NODA_TLV_PAD 0xFF
#define NODA_TLV_BOOT_TARGET 3
#define NODA_TLV_BOOT_TARGET_2 4
#define NODA_TLV_CHAP_NAME 2
#define NODA_TLV_CHAP_SECRET 3

/* A region image and its size (16 + TLV area length). */
typedef struct NODA_Region {
  uint8_t* image;
  uint32_t size;
} NODA_Region;

/* The TLV area length of an image. */
uint32_t NODA_region_tlv_length(const NODA_Region* r);
void NODA_free_region(NODA_Region* r);

/* Reads a region: 0 with a new image; 1 when the firmware has none, it did
 * not end or it does not fit. */
int NODA_read_iscsi_region(int32_t device_index, uint8_t domain, uint8_t port, int region, NODA_Region* out);
/* Writes the image: 0, 1 without image, or the mailbox status. */
int NODA_write_iscsi_region(int32_t device_index, uint8_t domain, uint8_t port, int region, const NODA_Region* r);

/* Image edits, in place (the image is reallocated as needed): 0, or 1 when
 * memory runs out. A TLV that would run past the area ends the walk. */
int NODA_remove_pad_tlv(NODA_Region* r);
int NODA_add_pad_tlv(NODA_Region* r);
/* Mode 1: every boot-target TLV (types 3 and 4); mode 2: those of the
 * session of 'record' (by name, ISID qualifier, address). */
int NODA_remove_boot_tlv(NODA_Region* r, const uint8_t* record, int mode);
int NODA_add_initiator_chap_tlv(NODA_Region* r, const uint8_t* record);
int NODA_delete_initiator_chap_tlv(NODA_Region* r);

/* The boot-target TLV of a session record (free with NODA_free) and its
 * size (length field + 3 bytes), or null. */
uint8_t* NODA_build_boottarget_tlv(const uint8_t* record, uint32_t* size);

/* Makes the Session the boot target of region 3 (and its mutual CHAP
 * values those of region 2). 0 or 1. */
int NODA_add_boottarget_tlv(int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* session);
/* Removes the session's boot target from region 3 (and region 2's CHAP
 * TLVs with mutual CHAP). 0 or 1. */
int NODA_delete_boottarget_tlv(int32_t device_index, uint8_t domain, uint8_t port, const uint8_t* record);
int NODA_update_initiator_chap_region(int32_t device_index, uint8_t domain, uint8_t port, const uint8_t* record);
int NODA_delete_initiator_chap_region(int32_t device_index, uint8_t domain, uint8_t port, const uint8_t* record);

#ifdef __cplusplus
}
#endif

#endif
