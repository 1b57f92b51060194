/*
 * Edits the boot-target and CHAP entries that an iSCSI port keeps in numbered regions, by reading
 * a whole region, changing it in memory and writing it back. An update takes the pad TLV off,
 * drops the old TLVs, appends new ones if needed, pads the area again and writes it. The
 * NODA_Region passed from step to step owns the image, and edits that change the area replace that
 * buffer and its length word, so pointers into it do not outlive them. Adding or deleting a boot
 * target writes the boot region first and touches the CHAP region only when the session record
 * uses mutual CHAP.
 */
#include "iscsi/noda_boot_regions.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_iscsi_bytes.h"
#include "iscsi/noda_sessions.h"

/* The request holds two 32-bit words, then the object name, then the data to write: 8 + 104 = 112,
   so these three offsets must change together. */
#define OBJECT_NAME_AT 8
#define OBJECT_NAME_SIZE 104
#define WRITE_DATA_AT 112
/* The top bit of a word marks the end of the object: a read finds it in the second word of the
   reply, a write sets it in the first word above the length. */
#define OBJECT_END 0x80000000u
#define TLV_HEADER 3
/* The boot-target table before its address: fixed fields. */
#define BOOT_TLV_FIXED 27
/* CHAP values as the regions hold them: names in a u8 length, secrets of
 * the session's 16-byte fields. */
#define MAX_CHAP_NAME 255u
/* Both limits keep a length within one byte, as the boot-target TLV stores it, and also size the
   stack buffer that holds the initiator's CHAP TLVs. */
#define MAX_CHAP_SECRET 16u

/* Gives the number of TLV bytes that may be walked, the smaller of the header's word and the bytes
   held after the header. With 100 bytes after the header, a word of 500 gives 100 and a word of 60
   gives 60. A missing or too short image counts as an empty area. */
uint32_t NODA_region_tlv_length(const NODA_Region* r) {
  if (!r || !r->image || r->size < NODA_REGION_HEADER_SIZE) return 0;
  const uint32_t length = NODA_le32(r->image, 4);
  /* The header's word never takes a walk past the bytes that were read. */
  return length < r->size - NODA_REGION_HEADER_SIZE ? length : r->size - NODA_REGION_HEADER_SIZE;
}

/* Leaves the region empty rather than dangling: a later length query gives 0 and a write is
   refused. */
void NODA_free_region(NODA_Region* r) {
  if (!r) return;
  NODA_free(r->image);
  r->image = NULL;
  r->size = 0;
}

static void object_name(char* out, uint8_t port, int region) {
  /* The port is printed in hexadecimal and the region in decimal, so port 10 and region 2 give
     "/iscsidata/Porta/Instance0/Region2". */
  snprintf(out, OBJECT_NAME_SIZE, "/iscsidata/Port%x/Instance0/Region%d", port, region);
}

/* On success 'out' owns a new image that the caller releases with NODA_free_region. On failure it
   stays empty, since it is cleared before anything can go wrong. */
int NODA_read_iscsi_region(int32_t device_index, uint8_t domain, uint8_t port, int region, NODA_Region* out) {
  out->image = NULL;
  out->size = 0;
  uint8_t* payload = (uint8_t*)NODA_malloc(NODA_REGION_READ_SIZE);
  if (!payload) {
    NODA_record_status(31);
    return 1;
  }
  memset(payload, 0, NODA_REGION_READ_SIZE);
  object_name((char*)payload + OBJECT_NAME_AT, port, region);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: object_name = %s\n", __func__, (char*)payload + OBJECT_NAME_AT);
  const int32_t status = ioctl_common_read_object_version1(device_index, payload, NODA_REGION_READ_SIZE, domain, port,
                                                           NODA_PATH_ISCSI);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: ioctl_common_read_object_version1 failed with status = %d\n",
             __func__, status);
    NODA_free(payload);
    return 1;
  }
  /* The reply comes back in the request's buffer: the length read, the word with the end flag,
     then the data from byte 8, where the object name stood. */
  const uint32_t length = NODA_le32(payload, 0);
  const int eof = (NODA_le32(payload, 4) & OBJECT_END) != 0;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: actual_read_length = %u and eof = %d\n", __func__, length, eof);
  /* The region has to arrive whole in one read. An empty reply, one without the end flag, one
     above the image limit or one too short for the header is refused, because later steps read the
     header without checking again. */
  if (length == 0 || !eof || length > NODA_REGION_MAX_IMAGE || length < NODA_REGION_HEADER_SIZE) {
    if (length && !eof) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: eof not reached\n", __func__);
    NODA_free(payload);
    return 1;
  }
  out->image = (uint8_t*)NODA_malloc(length);
  if (!out->image) {
    NODA_record_status(31);
    NODA_free(payload);
    return 1;
  }
  memcpy(out->image, payload + 8, length);
  out->size = length;
  NODA_free(payload);
  return 0;
}

int NODA_write_iscsi_region(int32_t device_index, uint8_t domain, uint8_t port, int region, const NODA_Region* r) {
  if (!r || !r->image) return 1;
  /* Only the header and the TLV area go out; bytes the image holds beyond the area named by its
     header are left behind. */
  const uint32_t size = NODA_REGION_HEADER_SIZE + NODA_region_tlv_length(r);
  uint8_t* payload = (uint8_t*)NODA_malloc(WRITE_DATA_AT + size);
  if (!payload) {
    NODA_record_status(31);
    return 1;
  }
  memset(payload, 0, WRITE_DATA_AT);
  /* The length takes the low 24 bits and the end flag the top bit, so 300 bytes give 0x8000012C. */
  NODA_put_le32(payload, 0, (size & 0xFFFFFFu) | OBJECT_END);
  object_name((char*)payload + OBJECT_NAME_AT, port, region);
  memcpy(payload + WRITE_DATA_AT, r->image, size);
  const int32_t status = ioctl_common_write_object_version1(device_index, payload, WRITE_DATA_AT + size, domain, port,
                                                            NODA_PATH_ISCSI);
  if (status != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: ioctl_common_write_object_version1 failed with status = %d\n",
             __func__, status);
  } else {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: ChangeStatus = %d and actual_write_length = %u\n", __func__,
             payload[4], NODA_le32(payload, 0));
  }
  NODA_free(payload);
  return status;
}

/* --- TLV edits ------------------------------------------------------------------------------ */

/* Sets the TLV area to 'area' bytes (the header kept), reallocating. */
static int resize_area(NODA_Region* r, uint32_t area) {
  /* The new image is complete before the old one is freed, so a failed allocation leaves the
     region as it was. Bytes gained by growing are zero, and shrinking cuts from the end. */
  uint8_t* image = (uint8_t*)NODA_malloc(NODA_REGION_HEADER_SIZE + area);
  if (!image) return 1;
  const uint32_t keep = NODA_REGION_HEADER_SIZE + NODA_region_tlv_length(r);
  memset(image, 0, NODA_REGION_HEADER_SIZE + area);
  memcpy(image, r->image, keep < NODA_REGION_HEADER_SIZE + area ? keep : NODA_REGION_HEADER_SIZE + area);
  NODA_put_le32(image, 4, area);
  NODA_free(r->image);
  r->image = image;
  r->size = NODA_REGION_HEADER_SIZE + area;
  return 0;
}

/* Appends bytes to the TLV area. */
static int append(NODA_Region* r, const uint8_t* bytes, uint32_t n) {
  /* The old area length is taken first because resize_area overwrites it, and it is where the new
     bytes start. 'bytes' must not point into the region's own image, which is freed before the
     copy. */
  const uint32_t area = NODA_region_tlv_length(r);
  if (resize_area(r, area + n) != 0) return 1;
  memcpy(r->image + NODA_REGION_HEADER_SIZE + area, bytes, n);
  return 0;
}

/* Returns nonzero for a TLV to drop. 'size' includes the three header bytes and has been checked
   against the area, but a filter must still check it before reading further fields. */
typedef int (*TlvFilter)(const uint8_t* tlv, uint32_t size, const void* arg);

/* Drops the TLVs the filter names, each traced with 'trace' (the caller's
 * name and the TLV's length); the others stay in their order. A TLV that
 * would run past the area ends the walk (it and what follows stay). */
static int remove_tlvs(NODA_Region* r, TlvFilter drop, const void* arg, const char* caller, const char* trace) {
  const uint32_t area = NODA_region_tlv_length(r);
  uint8_t* tlvs = r->image + NODA_REGION_HEADER_SIZE;
  uint32_t at = 0, kept = 0;
  while (at + TLV_HEADER <= area) {
    const uint32_t size = TLV_HEADER + NODA_le16(tlvs, at + 1);
    if (size > area - at) break;
    if (drop(tlvs + at, size, arg)) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, trace, caller, (int)size);
    } else {
      /* Kept TLVs slide down over dropped ones in the same buffer, and the ranges can overlap,
         hence memmove. With TLVs of 5, 8 and 7 bytes and the second dropped, the third moves from
         13 to 5 and 12 bytes are kept. */
      memmove(tlvs + kept, tlvs + at, size);
      kept += size;
    }
    at += size;
  }
  memmove(tlvs + kept, tlvs + at, area - at);
  kept += area - at;
  /* The length word changes only here. If this fails, the bytes have already moved under the old
     length, so the region must be discarded, as the callers do. */
  return resize_area(r, kept);
}

/* Walks TLV by TLV to the first pad, because a pad's type value may also occur inside another
   TLV's data. With no pad, or with a TLV that runs past the area, the region is left unchanged and
   the result is still 0. */
int NODA_remove_pad_tlv(NODA_Region* r) {
  const uint32_t area = NODA_region_tlv_length(r);
  const uint8_t* tlvs = r->image + NODA_REGION_HEADER_SIZE;
  uint32_t at = 0;
  while (at + TLV_HEADER <= area && tlvs[at] != NODA_TLV_PAD) {
    const uint32_t size = TLV_HEADER + NODA_le16(tlvs, at + 1);
    if (size > area - at) return 0;
    at += size;
  }
  if (at + TLV_HEADER > area) return 0;
  /* The pad is the last TLV: what it takes is cut from the end. */
  uint32_t pad = TLV_HEADER + NODA_le16(tlvs, at + 1);
  if (pad > area) pad = area;
  return resize_area(r, area - pad);
}

/* Brings the area to a multiple of four. The pad costs three header bytes itself, so the fill
   depends on the remainder: 21 takes 3 + 0 and gives 24, 22 takes 3 + 3 and gives 28, 23 takes 3 +
   2 and gives 28. An aligned area gets no pad. */
int NODA_add_pad_tlv(NODA_Region* r) {
  const uint32_t area = NODA_region_tlv_length(r);
  static const uint8_t fill[] = {0, 3, 2};
  if (area % 4 == 0) return 0;
  const uint8_t c = fill[area % 4 - 1];
  uint8_t pad[TLV_HEADER + 3] = {NODA_TLV_PAD, c, 0};
  return append(r, pad, TLV_HEADER + c);
}

/* --- boot-target TLVs ------------------------------------------------------------------------- */

static uint32_t bounded(uint32_t n, uint32_t most) { return n < most ? n : most; }
static int uses_chap(const uint8_t* s) { return s[NODA_SR_CX_NEGOTIATED + 20] == 1; }
/* Mutual CHAP counts only on top of CHAP, so a record with the mutual word set but CHAP off is
   treated as having neither. */
static int uses_mutual_chap(const uint8_t* s) { return uses_chap(s) && NODA_le32(s, 608) == 1; }
static uint32_t address_size(const uint8_t* s) { return s[NODA_SR_CX_DESTINATION_TYPE] == 16 ? 16 : 4; }

/* Returns a new buffer that the caller frees with NODA_free, or NULL with 'size' untouched. The
   variable parts follow the fixed fields without separators, so their order and the lengths in the
   fixed fields must agree with what sessions_boot_target reads back. */
uint8_t* NODA_build_boottarget_tlv(const uint8_t* s, uint32_t* size) {
  const uint32_t a = address_size(s);
  const uint32_t n = (uint32_t)strnlen((const char*)s + NODA_SR_TARGET_NAME, NODA_SR_NAME_SIZE);
  const int chap = uses_chap(s), mutual = uses_mutual_chap(s);
  const uint32_t tn = chap ? bounded(NODA_le16(s, 1160), MAX_CHAP_NAME) : 0;
  const uint32_t ts = chap ? bounded(NODA_le16(s, 1162), MAX_CHAP_SECRET) : 0;
  const uint32_t in = mutual ? bounded(NODA_le16(s, 1156), MAX_CHAP_NAME) : 0;
  const uint32_t is = mutual ? bounded(NODA_le16(s, 1158), MAX_CHAP_SECRET) : 0;
  /* The fixed 27 bytes include the TLV header. An IPv4 target with a 20-character name and no CHAP
     gives 27 + 4 + 20 + 2 = 53, and the whole TLV takes 56 bytes, the size by which the walks step
     over it. */
  const uint32_t length = BOOT_TLV_FIXED + a + n + tn + ts + 2 + in + is;
  uint8_t* t = (uint8_t*)NODA_malloc(length + TLV_HEADER);
  if (!t) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: new_boot_tlv is NULL\n", __func__);
    return NULL;
  }
  memset(t, 0, length + TLV_HEADER);
  t[0] = NODA_TLV_BOOT_TARGET;
  NODA_put_le16(t, 1, (uint16_t)length);
  t[3] = 3;
  t[4] = 1;
  t[5] = 1;
  t[7] = 1;
  t[16] = mutual ? 2 : chap ? 1 : 0;
  /* The last two ISID bytes form one number, the first as its high byte: 0x12 and 0x34 become
     0x1234, which the session match later prints as "1234". */
  NODA_put_le16(t, 17, (uint16_t)(s[NODA_SR_ISID + 4] << 8 | s[NODA_SR_ISID + 5]));
  t[19] = s[585];
  t[20] = s[586];
  NODA_put_le16(t, 21, NODA_le16(s, NODA_SR_CX_DESTINATION_PORT));
  t[23] = a == 16 ? 1 : 0;
  t[24] = (uint8_t)n;
  t[25] = (uint8_t)tn;
  t[26] = (uint8_t)ts;
  uint32_t at = BOOT_TLV_FIXED;
  memcpy(t + at, s + NODA_SR_CX_DESTINATION_TYPE + 1, a);
  at += a;
  memcpy(t + at, s + NODA_SR_TARGET_NAME, n);
  at += n;
  memcpy(t + at, s + 884, tn);
  at += tn;
  memcpy(t + at, s + 1140, ts);
  at += ts;
  /* The two lengths of the mutual CHAP name and secret are present even when both are zero, which
     is the 2 in the length sum. */
  t[at++] = (uint8_t)in;
  t[at++] = (uint8_t)is;
  memcpy(t + at, s + 612, in);
  at += in;
  memcpy(t + at, s + 868, is);
  *size = length + TLV_HEADER;
  return t;
}

static int any_boot_target(const uint8_t* tlv, uint32_t size, const void* arg) {
  (void)size, (void)arg;
  return tlv[0] == NODA_TLV_BOOT_TARGET || tlv[0] == NODA_TLV_BOOT_TARGET_2;
}

/* The session's own boot-target TLV: kind by its option flags, then name,
 * ISID qualifier, address family and address. */
static int sessions_boot_target(const uint8_t* tlv, uint32_t size, const void* arg) {
  const uint8_t* s = (const uint8_t*)arg;
  const uint32_t options = NODA_le32(s, NODA_SR_OPTIONS);
  /* The option flags choose which kind of boot TLV can belong to the session; a record with
     neither flag matches nothing. */
  const int kind = (tlv[0] == NODA_TLV_BOOT_TARGET_2 && (options & 0x400u)) ||
                   (tlv[0] == NODA_TLV_BOOT_TARGET && (options & 0x100u));
  if (!kind || size < BOOT_TLV_FIXED) return 0;
  /* The TLV's own family byte gives the address length and so the place of the name. Both are
     checked against the TLV's size before the name or address is read. */
  const uint32_t a = tlv[23] == 1 ? 16 : 4;
  const uint32_t n = tlv[24];
  if (BOOT_TLV_FIXED + a + n > size) return 0;
  char name[NODA_SR_NAME_SIZE + 1];
  snprintf(name, sizeof name, "%.*s", (int)strnlen((const char*)s + NODA_SR_TARGET_NAME, NODA_SR_NAME_SIZE),
           (const char*)s + NODA_SR_TARGET_NAME);
  char tlv_isid[8], session_isid[8];
  snprintf(tlv_isid, sizeof tlv_isid, "%04x", NODA_le16(tlv, 17));
  snprintf(session_isid, sizeof session_isid, "%02x%02x", s[NODA_SR_ISID + 4], s[NODA_SR_ISID + 5]);
  const uint8_t family = s[NODA_SR_CX_DESTINATION_TYPE] == 16 ? 1 : 0;
  /* Names and ISID digits compare without regard to case. The family test stands before memcmp so
     that 'a' is also the length of the session's address when the bytes are compared. */
  return strlen(name) == n && strncasecmp((const char*)tlv + BOOT_TLV_FIXED + a, name, n) == 0 &&
         strcasecmp(tlv_isid, session_isid) == 0 && tlv[23] == family &&
         memcmp(tlv + BOOT_TLV_FIXED, s + NODA_SR_CX_DESTINATION_TYPE + 1, a) == 0;
}

/* Mode 1 drops boot targets of both kinds and ignores the record; mode 2 drops only those of the
   record's session. Another mode, or mode 2 without a record, changes nothing and still returns 0. */
int NODA_remove_boot_tlv(NODA_Region* r, const uint8_t* record, int mode) {
  static const char* const boot_trace = "%s:boot tlv detected continuing to next tlv and boot_length = %d\n";
  if (mode == 1) return remove_tlvs(r, any_boot_target, NULL, __func__, boot_trace);
  if (mode == 2 && record) return remove_tlvs(r, sessions_boot_target, record, __func__, boot_trace);
  return 0;
}

static int chap_tlv(const uint8_t* tlv, uint32_t size, const void* arg) {
  (void)size, (void)arg;
  return tlv[0] == NODA_TLV_CHAP_NAME || tlv[0] == NODA_TLV_CHAP_SECRET;
}

int NODA_delete_initiator_chap_tlv(NODA_Region* r) {
  return remove_tlvs(r, chap_tlv, NULL, __func__,
                     "%s:chap tlv detected continuing to next tlv and chap_tlv_length = %d\n");
}

/* Appends without looking for existing entries, so the old pair has to be deleted first, as
   chap_region does. */
int NODA_add_initiator_chap_tlv(NODA_Region* r, const uint8_t* s) {
  const uint32_t in = bounded(NODA_le16(s, 1156), MAX_CHAP_NAME);
  const uint32_t is = bounded(NODA_le16(s, 1158), MAX_CHAP_SECRET);
  uint8_t tlvs[2 * (TLV_HEADER + 1) + MAX_CHAP_NAME + MAX_CHAP_SECRET];
  uint32_t at = 0;
  tlvs[at] = NODA_TLV_CHAP_NAME;
  /* The length counts the byte after the header as well as the value: a 10-character name is
     stored with length 11 and takes 14 bytes in all. */
  NODA_put_le16(tlvs, at + 1, (uint16_t)(in + 1));
  tlvs[at + 3] = 3;
  memcpy(tlvs + at + 4, s + 612, in);
  at += 4 + in;
  tlvs[at] = NODA_TLV_CHAP_SECRET;
  NODA_put_le16(tlvs, at + 1, (uint16_t)(is + 1));
  tlvs[at + 3] = 3;
  memcpy(tlvs + at + 4, s + 868, is);
  at += 4 + is;
  return append(r, tlvs, at);
}

/* --- region updates ---------------------------------------------------------------------------- */

/* Reads a region that has TLVs and takes its pad off. 0 or 1 (traced). */
static int open_region(int32_t device_index, uint8_t domain, uint8_t port, int region, NODA_Region* r,
                       const char* caller) {
  if (NODA_read_iscsi_region(device_index, domain, port, region, r) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Could not read iscsi region\n", caller);
    return 1;
  }
  if (NODA_le32(r->image, 4) == 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR,
             "%s: The Length from iSCSI Region header is zero, means there are no TLV's present.\n", caller);
    NODA_free_region(r);
    return 1;
  }
  /* The pad has to go before an edit, since new TLVs are appended at the end and would otherwise
     follow it. */
  if (NODA_remove_pad_tlv(r) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to delete pad tlv from the iscsi region\n", caller);
    NODA_free_region(r);
    return 1;
  }
  return 0;
}

/* Pads and writes a region; the image is freed. 0 or 1 (traced). */
static int close_region(int32_t device_index, uint8_t domain, uint8_t port, int region, NODA_Region* r,
                        const char* caller) {
  int failed = NODA_add_pad_tlv(r) != 0;
  if (failed) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: iscsi_add_padtlv is NULL\n", caller);
  if (!failed && NODA_write_iscsi_region(device_index, domain, port, region, r) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Could not write iscsi region\n", caller);
    failed = 1;
  }
  /* The image is released whether or not the write worked, so callers do not free the region after
     this call. */
  NODA_free_region(r);
  return failed;
}

/* Replaces or removes the CHAP pair in one read and one write. A failure before close_region
   leaves the stored region untouched, because edits are made only on the image in memory. */
static int chap_region(int32_t device_index, uint8_t domain, uint8_t port, const uint8_t* record, int add,
                       const char* caller) {
  NODA_Region r;
  if (open_region(device_index, domain, port, NODA_REGION_CHAP, &r, caller) != 0) return 1;
  if (NODA_delete_initiator_chap_tlv(&r) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to remove chap tlv's from the iscsi region\n", caller);
    NODA_free_region(&r);
    return 1;
  }
  if (add && NODA_add_initiator_chap_tlv(&r, record) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to add chap tlv's to the iscsi region\n", caller);
    NODA_free_region(&r);
    return 1;
  }
  return close_region(device_index, domain, port, NODA_REGION_CHAP, &r, caller);
}

int NODA_update_initiator_chap_region(int32_t device_index, uint8_t domain, uint8_t port, const uint8_t* record) {
  return record ? chap_region(device_index, domain, port, record, 1, __func__) : 1;
}

int NODA_delete_initiator_chap_region(int32_t device_index, uint8_t domain, uint8_t port, const uint8_t* record) {
  return record ? chap_region(device_index, domain, port, record, 0, __func__) : 1;
}

int NODA_add_boottarget_tlv(int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* session) {
  const NODA_SessionContext* sc = NODA_session_context(session);
  if (!sc || !sc->session_handle) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed: Invalid session handle.\n", __func__);
    return 1;
  }
  uint8_t* record = NODA_get_session_params(sc->session_handle, device_index, domain, port);
  if (!record) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: could not get session info\n", __func__);
    return 1;
  }
  uint32_t tlv_size = 0;
  uint8_t* tlv = NODA_build_boottarget_tlv(record, &tlv_size);
  /* Starts empty because the shared failure path frees the region even when the TLV could not be
     built and the region was never opened. */
  NODA_Region r = {NULL, 0};
  int failed = !tlv;
  if (failed) NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: could not get new_boot_tlv\n", __func__);
  if (!failed) failed = open_region(device_index, domain, port, NODA_REGION_BOOT, &r, __func__);
  /* Boot targets of both kinds go, whichever session they belong to, so the new TLV becomes the
     only one. */
  if (!failed && NODA_remove_boot_tlv(&r, NULL, 1) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to delete boot target tlv's from the iscsi region\n",
             __func__);
    failed = 1;
  }
  if (!failed && append(&r, tlv, tlv_size) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Could not allocate memory for iscsi_region_new\n", __func__);
    failed = 1;
  }
  if (!failed) {
    failed = close_region(device_index, domain, port, NODA_REGION_BOOT, &r, __func__);
  } else {
    NODA_free_region(&r);
  }
  /* Runs only after the boot region has been written. A failure here returns 1 while the new boot
     target stays stored. */
  if (!failed && uses_mutual_chap(record) &&
      NODA_update_initiator_chap_region(device_index, domain, port, record) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Could not update iscsi region 2\n", __func__);
    failed = 1;
  }
  NODA_free(tlv);
  NODA_free(record);
  return failed;
}

int NODA_delete_boottarget_tlv(int32_t device_index, uint8_t domain, uint8_t port, const uint8_t* record) {
  if (!record) return 1;
  NODA_Region r;
  if (open_region(device_index, domain, port, NODA_REGION_BOOT, &r, __func__) != 0) return 1;
  /* Finding no matching TLV is not an error: the region is padded and written back with its other
     TLVs in place. */
  if (NODA_remove_boot_tlv(&r, record, 2) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Failed to delete boot target tlv's from the iscsi region\n",
             __func__);
    NODA_free_region(&r);
    return 1;
  }
  if (close_region(device_index, domain, port, NODA_REGION_BOOT, &r, __func__) != 0) return 1;
  /* The CHAP pair is removed last and without comparing it to the record; a failure returns 1 with
     the boot target already gone. */
  if (uses_mutual_chap(record) && NODA_delete_initiator_chap_region(device_index, domain, port, record) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: Could not delete iscsi region 2\n", __func__);
    return 1;
  }
  return 0;
}
