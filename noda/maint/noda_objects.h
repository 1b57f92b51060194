/* Named flash objects of the Korsit controllers: the check of a firmware
 * object file, its download into the object "/prg", and the chunked read
 * of the firmware's dump object "/dbg/dump.bin" into a file. */
#ifndef NODA_MAINT_NODA_OBJECTS_H
#define NODA_MAINT_NODA_OBJECTS_H

#include <stddef.h>
#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Object file header, 184 bytes, in either byte order: total size u32,
 * two u16 magics (one of them 0xFEAA), the type word (top byte 0xF7),
 * then the revision name (128), date (12) and revision (32) texts. */
#define NODA_OBJ_HEADER_SIZE 184u
#define NODA_OBJ_MAGIC 0xFEAAu
#define NODA_OBJ_FILE_TYPE 0xF7u
enum { NODA_OBJ_SIZE = 0, NODA_OBJ_MAGIC_A = 4, NODA_OBJ_MAGIC_B = 6, NODA_OBJ_TYPE = 8, NODA_OBJ_REVISION_NAME = 12,
       NODA_OBJ_DATE = 140, NODA_OBJ_REVISION = 152 };

/* Object requests: write 32,880 bytes (length word with the last-piece
 * bit 31, offset, name of 104, data from 112), read 32,876 bytes (length,
 * offset, name; the data comes back from 8, the end flag in bit 31 of the
 * word at 4). At most 32,768 bytes a piece. */
#define NODA_OBJ_WRITE_REQUEST 32880u
#define NODA_OBJ_READ_REQUEST 32876u
#define NODA_OBJ_CHUNK 32768u
#define NODA_OBJ_NAME_AT 8u
#define NODA_OBJ_NAME_SIZE 104u
#define NODA_OBJ_WRITE_DATA_AT 112u
#define NODA_OBJ_READ_DATA_AT 8u
#define NODA_OBJ_LAST_PIECE 0x80000000u
#define NODA_OBJ_LENGTH_MASK 0x00FFFFFFu
#define NODA_FIRMWARE_OBJECT "/prg"
#define NODA_DUMP_OBJECT "/dbg/dump.bin"

/* 0 when the file (data folder first, then the name) holds a valid object
 * header; 1 with last status 39, 31 or 263. */
int process_korsit_flash(const char* path);
/* 0 when the header of 'length' bytes is valid (copied, byte order fixed,
 * into 'header' when given); 1 with last status 263. */
int process_obj_file(const uint8_t* buffer, size_t length, uint8_t* header);
/* Downloads the file into "/prg": 0 written, 55 written and the
 * controller needs a reboot, 1 failure (last status 39 or 31 when the
 * file cannot be read). */
int32_t NODA_korsit_fw_download(NODA_Node* node, int32_t device_index, const char* path, uint8_t domain, uint8_t port,
                                int32_t request_path);
/* The chunked write of 'size' bytes; 0, 55 or 1. */
int32_t flash_korsit_image(NODA_Node* node, int32_t device_index, const uint8_t* data, size_t size, uint8_t domain,
                           uint8_t port, int32_t request_path);
/* Appends "/dbg/dump.bin" to the output file (a plain name in the data
 * folder, else the caller's path); 0, or 1 with last status 16, 65 or 271. */
int korsit_get_read_object(NODA_Node* node, int32_t device_index, const char* output, uint8_t domain, uint8_t port,
                           int32_t request_path);
/* The object's length (the answer to a read of length 0); the command's
 * status. */
int32_t NODA_korsit_object_length(int32_t device_index, const char* name, uint8_t domain, uint8_t port,
                                  int32_t request_path, uint32_t* length);

#ifdef __cplusplus
}
#endif

#endif
