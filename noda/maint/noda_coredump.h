/* Diagnostic data out of a controller's firmware into a host file: the
 * core dump (the firmware's dump components segment by segment, each
 * segment instance behind a 64-byte header, some compressed, then a
 * 1,024-byte trailer describing host, time, chip and outcome) and the
 * output of one firmware CLI command. Both use the core-dump command
 * family (subsystem 11, opcodes 21-24) through the controller's function-0
 * NIC function. */
#ifndef NODA_MAINT_NODA_COREDUMP_H
#define NODA_MAINT_NODA_COREDUMP_H

#include <stdint.h>

#include "engine/noda_tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Segment data request: component, segment, instance, offset, length,
 * byte-code length (words; text bytes for the CLI), then the byte code or
 * CLI text at 24. Answer: segment status, returned length, data from 8. */
#define NODA_DUMP_REQUEST_SIZE 64008u
#define NODA_CLI_REQUEST_SIZE 65000u
#define NODA_DUMP_CHUNK 64000u
#define NODA_DUMP_DATA_AT 8u
#define NODA_DUMP_BYTECODE_AT 24u
/* A segment longer than this is refused (last status 16). */
#define NODA_DUMP_MAX_SEGMENT (512u * 1024u * 1024u)
#define NODA_DUMP_CLI_COMPONENT 3u
#define NODA_DUMP_CLI_SEGMENT 0xFFFFFFFFu
#define NODA_DUMP_CLI_REFUSED 0x30004u

/* The header in front of each segment instance in the file. */
#define NODA_DUMP_HEADER_SIZE 64u
#define NODA_DUMP_HEADER_MAGIC "sEgM"
enum {
  NODA_DH_COMPONENT = 4, NODA_DH_SEGMENT = 8, NODA_DH_COMPRESSED = 12, NODA_DH_LOW_VERSION = 16,
  NODA_DH_HIGH_VERSION = 17, NODA_DH_PCI_FUNCTION = 18 /* u16 */, NODA_DH_START_OFFSET = 20, NODA_DH_LENGTH = 24,
  NODA_DH_SEGMENT_STATUS = 28, NODA_DH_DURATION = 32, NODA_DH_HEADER_SIZE = 36, NODA_DH_INSTANCE = 40
};

/* The last record of the file. */
#define NODA_DUMP_TRAILER_SIZE 1024u
#define NODA_DUMP_TRAILER_MAGIC "cOrE"
enum {
  NODA_DT_ONE = 9, NODA_DT_CHIP_STATE = 10, NODA_DT_HOST_NAME = 16 /* 32 */, NODA_DT_START_TIME = 48 /* 7 u16 */,
  NODA_DT_DUMP_STRING = 64 /* 256 */, NODA_DT_SEGMENTS = 320, NODA_DT_OS_MAJOR = 324, NODA_DT_OS_MINOR = 328,
  NODA_DT_OS_NAME = 336 /* 32 */, NODA_DT_WRITE_TIME = 368 /* 7 u16 */, NODA_DT_SLI_INTF = 384, NODA_DT_ASIC_ID = 388,
  NODA_DT_FAILED = 392 /* i32: -1 some part failed */, NODA_DT_LOW_VERSION = 396, NODA_DT_HIGH_VERSION = 397
};

/* Handler of RetrieveArkavellonCoreDump (CoreDumpFileName, CoreDumpString):
 * 0, with last status 239 after a dead controller; 1 on failure. */
int do_RetrieveArkavellonCoreDump(NODA_Node* object, NODA_Node* action, char* params);
/* Handler of RetrieveFwCliData (CliOutputFileName, FWCliString): 0, 1 or
 * 331 (the firmware does not know the command). */
int do_RetrieveFwCliData(NODA_Node* object, NODA_Node* action, char* params);

/* The generation the dump information's SLI interface word and ASIC id
 * tell (0xFFFF for a zero word, 0 when it names none). */
int32_t NODA_get_asic_type(uint32_t sli_intf, uint32_t asic_id);

/* Reads one segment instance in chunks of at most 64,000 bytes and appends
 * its header and data (compressed when asked) to the file; 0 or 1. */
int NODA_write_each_segment_data(uint32_t component, uint32_t segment, uint32_t instance, uint32_t offset,
                                 uint32_t segment_length, uint32_t bytecode_words, const uint32_t* bytecode,
                                 const char* file, NODA_Node* adapter, uint8_t compress, uint8_t low_version,
                                 uint8_t high_version);
/* Dumps the byte-code component by the template of the generation and
 * dump string; 0 or 1. */
int NODA_get_byte_code_info(int32_t generation, const char* dump_string, const char* file, NODA_Node* adapter,
                            int user_request, int chip_dead);

/* Tests only: the deflate the compressed segments go through (null puts
 * CompressData back). */
typedef int (*NODA_Compressor)(const uint8_t* source, int source_length, uint8_t* destination, int capacity);
void NODA_set_dump_compressor(NODA_Compressor compressor);

#ifdef __cplusplus
}
#endif

#endif
