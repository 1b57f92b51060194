/* SCSI commands to the LUNs of a logged-in session, through the iSCSI
 * firmware's pass-through command: REPORT LUNS, READ CAPACITY (10) and
 * (16), INQUIRY (standard data and the unit serial number page), READ (10)
 * and WRITE (10) of 512-byte blocks; and the LUN context a LUN group
 * keeps. */
#ifndef NODA_ISCSI_NODA_SCSI_H
#define NODA_ISCSI_NODA_SCSI_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The pass-through request: offsets, and what fits its 16-bit length. */
#define NODA_SCSI_HEADER_SIZE 292
enum {
  NODA_SCSI_HANDLE = 0,     /* u32; only the low 16 bits are passed */
  NODA_SCSI_LUN = 4,        /* 8 bytes in SCSI order */
  NODA_SCSI_DIRECTION = 12, /* 1 read, 2 write, 0 none */
  NODA_SCSI_STATUS = 15,    /* SCSI status of the answer; not 0: check condition */
  NODA_SCSI_CDB = 16,       /* 16 bytes */
  NODA_SCSI_DATA_LENGTH = 34 /* u16 */
};
#define NODA_SCSI_CDB_SIZE 16
#define NODA_SCSI_MAX_DATA (65535u - NODA_SCSI_HEADER_SIZE)
#define NODA_SCSI_BLOCK_SIZE 512u
/* Blocks one READ (10) or WRITE (10) can carry. */
#define NODA_SCSI_MAX_BLOCKS (NODA_SCSI_MAX_DATA / NODA_SCSI_BLOCK_SIZE)
enum { NODA_SCSI_NO_DATA = 0, NODA_SCSI_READ = 1, NODA_SCSI_WRITE = 2 };

/* REPORT LUNS: LUNs taken from one session. */
#define NODA_MAX_LUNS_PER_SESSION 255
#define NODA_STD_INQUIRY_SIZE 36
#define NODA_SERIAL_INQUIRY_SIZE 255
/* The serial number of page 0x80 starts at byte 4 of what is kept. */
#define NODA_MAX_SERIAL_LENGTH (NODA_SERIAL_INQUIRY_SIZE - 4)

/* The context of a LUN group (16 bytes): u32 0; the LUN as two u32, the
 * low word the big-endian value of SCSI LUN bytes 0-3, the high word that
 * of bytes 4-7; the u32 handle of the session that reported it. */
#define NODA_LUN_CONTEXT_SIZE 16
void NODA_fill_lun_context(uint8_t context[NODA_LUN_CONTEXT_SIZE], const uint8_t lun[8], uint32_t session_handle);
uint32_t NODA_lun_context_session(const uint8_t* context);
/* The 8-byte LUN value of a context (for comparisons). */
uint64_t NODA_lun_context_lun(const uint8_t* context);

/* One pass-through command. 0, with a new buffer of data_length bytes in
 * '*data' (free with NODA_free) when asked for; 90 when the mailbox command
 * fails; 1 for a check condition (no data) or a length that does not fit
 * the request. */
int NODA_send_scsi_command(int32_t device_index, uint8_t domain, uint8_t port, uint32_t session_handle,
                           const uint8_t* lun_context, uint8_t direction, const uint8_t* cdb, uint32_t data_length,
                           uint8_t** data);

/* REPORT LUNS through a session: 0 with the list (8-byte header, 8-byte
 * entries) and its buffer size; the failing result; 5 without data. The
 * second request asks for at most NODA_MAX_LUNS_PER_SESSION entries. */
int NODA_report_luns(int32_t device_index, uint8_t domain, uint8_t port, uint32_t session_handle, uint8_t** list,
                     uint32_t* list_size);
/* READ CAPACITY (10), or (16) with 'long_form': 8 or 12 bytes in '*data';
 * status 90 when the mailbox command fails. */
int NODA_read_capacity(int32_t device_index, uint8_t domain, uint8_t port, uint32_t session_handle,
                       const uint8_t* lun_context, uint8_t** data, int long_form);
/* BlockSize and LUNSize of a LUN group, through its target's first
 * session. 0, 1, or the failing command's result. */
int NODA_update_lun_size(uint8_t domain, uint8_t port, NODA_Node* lun);
/* READ (10) or WRITE (10) of 'count' blocks from 'block' (a write sends
 * zero blocks, the data read is dropped). Status 90 on a mailbox failure;
 * 7 (nothing sent) for more than NODA_SCSI_MAX_BLOCKS blocks. */
int NODA_read_write_blocks(int32_t device_index, uint8_t domain, uint8_t port, uint32_t session_handle,
                           const uint8_t* lun_context, uint8_t direction, uint32_t block, uint32_t count);
/* INQUIRY of the unit serial number page (the first 255 bytes) and of the
 * standard data (36 bytes); status 90 on a mailbox failure. */
int NODA_inquiry_serial_number(int32_t device_index, uint8_t domain, uint8_t port, uint32_t session_handle,
                               const uint8_t* lun_context, uint8_t out[NODA_SERIAL_INQUIRY_SIZE]);
int NODA_std_inquiry(int32_t device_index, uint8_t domain, uint8_t port, uint32_t session_handle,
                     const uint8_t* lun_context, uint8_t out[NODA_STD_INQUIRY_SIZE]);

#ifdef __cplusplus
}
#endif

#endif
