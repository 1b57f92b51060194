/*
 * Writes a binary dump of controller segments into a file named by the caller, and in a separate
 * action the text answer of one firmware CLI command. A dump first asks for the controller's dump
 * information, settles the dump string, then writes the byte-code segments listed in templates and
 * after them the segments the firmware enumerates. Every instance passes through
 * NODA_write_each_segment_data, which appends a header and the data; a trailer ends the file. The
 * segment count and failure flag for that trailer are shared statics, so dumps must run one after
 * another. Callers start the adapter's clock before each instance because the writer stops it.
 */
#include "maint/noda_coredump.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_controller_record.h"
#include "device/noda_devstate.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_os.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "maint/noda_controller_type.h"
#include "maint/noda_coredump_templates.h"

/* The component numbers the dump treats apart. */
#define DUMP_BYTECODE_COMPONENT 1u
/* Used as the component count when the firmware is dead. The loop in dump_components stops below
   it and skips 5 and 6, so 4 is the highest number asked for. */
#define DUMP_DEAD_COMPONENTS 7u

/* Dump information answer (20 bytes). */
#define DUMP_INFO_SIZE 20u
enum { DI_LOW_VERSION = 0, DI_HIGH_VERSION = 1, DI_CHIP_STATE = 2, DI_SLI_INTF = 4, DI_ASIC_ID = 8, DI_COMPONENTS = 16 };
/* The trailer of a Korsit controller, whose components are not read. */
#define KORSIT_SLI_INTF 0xC0010A40u

/* Library-wide, cleared after each trailer: the segments written and
 * whether some part of the dump failed. */
static uint32_t g_segments_written;
/* Set when a segment read fails or no function 0 is found, and carried to the trailer as all ones. */
static int g_dump_failed;
/* Null until a caller sets one; compress_segment then uses CompressData. */
static NODA_Compressor g_compressor;

/* Passing null goes back to CompressData. */
void NODA_set_dump_compressor(NODA_Compressor compressor) { g_compressor = compressor; }

static int compress_segment(const uint8_t* source, int length, uint8_t* destination, int capacity) {
  return g_compressor ? g_compressor(source, length, destination, capacity)
                      : CompressData(source, length, destination, capacity);
}

/* --- the file ----------------------------------------------------------------------- */

/* Appends by open, write, close. 0; 1 when the file cannot be opened
 * ('*denied' set when the system refuses the write); 2 when the write
 * fails. */
static int append_to_file(const char* file, const void* data, size_t length, int* denied) {
  if (denied) *denied = 0;
  /* Cleared so that the value of an earlier failure cannot be taken for a refusal of this open. */
  errno = 0;
  FILE* f = NODA_open_caller_file(file, "ab");
  if (!f) {
    if (denied) *denied = errno == EACCES || errno == EPERM || errno == EROFS;
    return 1;
  }
  const int written = length == 0 || fwrite(data, 1, length, f) == length;
  /* fclose comes first in the test so that the file is closed after a short write too. Its result
     counts because buffered bytes may reach the disk only at this point. */
  return fclose(f) == 0 && written ? 0 : 2;
}

static int NODA_core_dump_segment_header(const char* file, const uint8_t* header) {
  return append_to_file(file, header, NODA_DUMP_HEADER_SIZE, NULL);
}

static int NODA_writing_segment_data(const char* file, const uint8_t* data, size_t length) {
  return append_to_file(file, data, length, NULL);
}

/* --- the controller's function 0 ----------------------------------------------------- */

/* The NIC function whose FunctionNumber is 0; null when there is none or
 * a function has no PCI group ('*no_pci' then set). */
static NODA_Node* function_zero(NODA_Node* adapter, int* no_pci) {
  *no_pci = 0;
  /* The walk ends at the first function without a PCI group, so a function 0 listed after it is
     not found; one listed before it is returned with no_pci still 0. */
  for (NODA_Node* nic = NODA_find_first_instance(adapter, "NICPhysicalHBA"); nic; nic = NODA_next_instance(nic)) {
    NODA_Node* pci = NODA_find_child(nic, "PCI", NODA_KIND_GROUP);
    if (!pci) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to get PCI Node.\n", "do_RetrieveArkavellonCoreDump");
      *no_pci = 1;
      return NULL;
    }
    char number[NODA_VALUE_SIZE] = "";
    /* The number is compared as text: "0x0" is the form in which the start-up code stores it, and
       plain "0" is accepted too. */
    if (NODA_get_child_property(pci, "FunctionNumber", number) == 0 &&
        (strcasecmp(number, "0x0") == 0 || strcmp(number, "0") == 0))
      return nic;
  }
  return NULL;
}

/* The PCI function number of function 0's FunctionNumber (a base prefix
 * allowed); -1 when it is no non-negative number. */
static int32_t pf_number(NODA_Node* nic) {
  NODA_Node* pci = nic ? NODA_find_child(nic, "PCI", NODA_KIND_GROUP) : NULL;
  char text[NODA_VALUE_SIZE] = "";
  if (!pci || NODA_get_child_property(pci, "FunctionNumber", text) != 0) return -1;
  char* end = NULL;
  long value = strtol(text, &end, 0);
  /* An empty text leaves end at the start and is refused, as is anything after the number. The
     upper limit keeps the value within the 16-bit field of the segment header. */
  return end == text || *end || value < 0 || value > 0xFFFF ? -1 : (int32_t)value;
}

/* --- generation ------------------------------------------------------------------------- */

int32_t NODA_get_asic_type(uint32_t sli_intf, uint32_t asic_id) {
  /* The generation is read from the sixth hexadecimal digit of the interface word printed without
     leading zeros: 0xC0010A40 prints as "c0010a40", whose sixth digit is 'a', so it is Korsit.
     Digits '2' and 'f' also need a matching ASIC id. A zero word gives VK_TYPE_UNKNOWN, while a
     word that fits no case gives 0. */
  if (sli_intf == 0) return VK_TYPE_UNKNOWN;
  char text[16];
  snprintf(text, sizeof text, "%x", sli_intf);
  /* A word that prints with fewer than six digits has no such digit and ends in the default case. */
  const char sixth = strlen(text) > 5 ? text[5] : '\0';
  const int kestrune_id = asic_id == 1040 || asic_id == 1041;
  switch (sixth) {
    case '0': return VK_TYPE_VK2;
    case '1': return VK_TYPE_VK3;
    case 'a':
    case 'b': return VK_TYPE_KORSIT;
    case '2': return kestrune_id ? VK_TYPE_KESTRUNE : 0;
    case 'f': return kestrune_id ? VK_TYPE_KESTRUNE : asic_id == 1280 ? VK_TYPE_GEN6 : 0;
    default: return 0;
  }
}

/* --- one segment instance ------------------------------------------------------------------ */

/* One segment-data request; 0 with the answer in 'request', else 1 (the
 * dump then records 269). */
static int get_coredump_segment(NODA_Node* nic, uint8_t* request, uint32_t component, uint32_t segment,
                                uint32_t instance, uint32_t offset, uint32_t length, uint32_t bytecode_words,
                                const uint32_t* bytecode) {
  /* The answer to the previous chunk came back in this same buffer, so it is cleared and filled
     anew for each request. */
  memset(request, 0, NODA_DUMP_REQUEST_SIZE);
  NODA_record_put_u32(request, 0, component);
  NODA_record_put_u32(request, 4, segment);
  NODA_record_put_u32(request, 8, instance);
  NODA_record_put_u32(request, 12, offset);
  NODA_record_put_u32(request, 16, length);
  if (component == DUMP_BYTECODE_COMPONENT && bytecode) {
    /* The capped count is both sent and used by the loop, so the two agree and the copy stays
       within the words the request has room for. */
    if (bytecode_words > NODA_DUMP_BYTECODE_MAX_WORDS) bytecode_words = NODA_DUMP_BYTECODE_MAX_WORDS;
    NODA_record_put_u32(request, 20, bytecode_words);
    for (uint32_t w = 0; w < bytecode_words; ++w)
      NODA_record_put_u32(request, NODA_DUMP_BYTECODE_AT + 4 * (size_t)w, bytecode[w]);
  }
  if (ioctl_get_coredump_segment(NODA_get_vk_port_number(nic), request, NODA_DUMP_REQUEST_SIZE, 0,
                                 (uint8_t)NODA_get_port_number(nic), NODA_PATH_NIC) != 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed for seg_id %d and instance %d\n", "NODA_get_coredump_segment",
             (int)segment, (int)instance);
    NODA_record_status(269);
    return 1;
  }
  return 0;
}

/* The data as written: compressed with its length after it, or as read
 * (the flag then says plain). */
typedef struct SegmentData {
  uint8_t* bytes;
  uint32_t length;
  uint8_t compressed;
  /* The buffer to free after writing, or null when bytes still points at the data as read, which
     the caller frees itself. */
  uint8_t* owned;
} SegmentData;

/* Leaves out unchanged on any failure, so the caller's plain description of the data stays valid
   and the segment is written uncompressed. On success out takes over the new buffer. */
static void compress_data(const uint8_t* read, uint32_t packed, SegmentData* out) {
  static const char* const fn = "NODA_write_each_segment_data";
  const int bound = GetMaxCompressedLen((int)packed + 1);
  if (bound <= 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:dist_len is zero.\n", fn);
    return;
  }
  /* The extra four bytes hold the uncompressed length, which is put after the compressed data and
     lies outside the capacity given to the compressor. */
  uint8_t* packed_data = (uint8_t*)NODA_malloc((size_t)bound + 4);
  const int n = packed_data ? compress_segment(read, (int)packed, packed_data, bound) : -1;
  if (n < 0) {
    /* Written as read, and the header says so. */
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Compression of Data failed.\n", fn);
    NODA_free(packed_data);
    return;
  }
  NODA_record_put_u32(packed_data, (size_t)n, packed);
  out->bytes = out->owned = packed_data;
  /* With 300 compressed bytes the length word sits at bytes 300 to 303, and the segment length in
     the header becomes 304. */
  out->length = (uint32_t)n + 4;
  out->compressed = 1;
}

/* Reads one segment instance in chunks, compresses it if asked and appends its header and data to
   the file. Returns 1 for a null adapter, no function 0, no memory or a failed file write. A
   failed firmware read does not return 1: what was read so far is still written, and the failure
   shows in the trailer through g_dump_failed. The caller must have started the adapter's clock. */
int NODA_write_each_segment_data(uint32_t component, uint32_t segment, uint32_t instance, uint32_t offset,
                                 uint32_t segment_length, uint32_t bytecode_words, const uint32_t* bytecode,
                                 const char* file, NODA_Node* adapter, uint8_t compress, uint8_t low_version,
                                 uint8_t high_version) {
  static const char* const fn = "NODA_write_each_segment_data";
  if (!adapter) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Invalid VK NODE.\n", fn);
    return 1;
  }
  int no_pci = 0;
  NODA_Node* nic = function_zero(adapter, &no_pci);
  /* With no function 0 the node is null and pf_number gives -1, so this one test covers that case
     as well. */
  const int32_t pf = pf_number(nic);
  if (pf < 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s: pf_num is invalid\n", fn);
    return 1;
  }
  /* The length is the firmware's: one beyond reason is refused rather
   * than allocated. */
  uint8_t* read = segment_length <= NODA_DUMP_MAX_SEGMENT ? (uint8_t*)NODA_malloc(segment_length) : NULL;
  uint8_t* request = read ? (uint8_t*)NODA_malloc(NODA_DUMP_REQUEST_SIZE) : NULL;
  /* The request is allocated only after the read buffer, so a null request stands for a refused
     length or either failed allocation, and all of them record status 16. */
  if (!request) {
    NODA_free(read);
    NODA_record_status(16);
    return 1;
  }
  uint32_t packed = 0, asked = 0, segment_status = 0;
  while (asked < segment_length) {
    /* The last chunk is the remainder: a segment of one full chunk and 100 bytes takes two
       requests, the second for 100 bytes. */
    const uint32_t chunk = segment_length - asked < NODA_DUMP_CHUNK ? segment_length - asked : NODA_DUMP_CHUNK;
    if (get_coredump_segment(nic, request, component, segment, instance, offset + asked, chunk, bytecode_words,
                             bytecode) != 0) {
      g_dump_failed = 1;
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Writing segid %d of instance %d is FAILED.\n", fn, (int)segment,
               (int)instance);
      break;
    }
    /* Overwritten at each chunk, so the header carries the status of the last request that was
       answered. */
    segment_status = NODA_record_u32(request, 0);
    /* The firmware's count; no more than the chunk asked fits. */
    uint32_t returned = NODA_record_u32(request, 4);
    if (returned > chunk) returned = chunk;
    memcpy(read + asked, request + NODA_DUMP_DATA_AT, returned);
    packed += returned;
    asked += chunk;
  }
  NODA_free(request);

  /* Starts out as the plain data with the flag at 0; compress_data changes it only when it
     succeeds. */
  SegmentData data = {read, packed, 0, NULL};
  if (compress) compress_data(read, packed, &data);
  int32_t duration = 0;
  /* The clock stops before the header is built, so the duration covers reading and compressing but
     not the file writes. */
  NODA_stop_clock(adapter, &duration);

  uint8_t header[NODA_DUMP_HEADER_SIZE] = {0};
  memcpy(header, NODA_DUMP_HEADER_MAGIC, 4);
  NODA_record_put_u32(header, NODA_DH_COMPONENT, component);
  NODA_record_put_u32(header, NODA_DH_SEGMENT, segment);
  NODA_record_put_u32(header, NODA_DH_COMPRESSED, data.compressed);
  header[NODA_DH_LOW_VERSION] = low_version;
  header[NODA_DH_HIGH_VERSION] = high_version;
  NODA_record_put_u16(header, NODA_DH_PCI_FUNCTION, (uint16_t)pf);
  NODA_record_put_u32(header, NODA_DH_LENGTH, data.length);
  NODA_record_put_u32(header, NODA_DH_SEGMENT_STATUS, segment_status);
  NODA_record_put_u32(header, NODA_DH_DURATION, (uint32_t)duration);
  NODA_record_put_u32(header, NODA_DH_HEADER_SIZE, NODA_DUMP_HEADER_SIZE);
  NODA_record_put_u32(header, NODA_DH_INSTANCE, instance);
  int result = 0;
  /* The header has to be appended before the data, and the data is not attempted if the header
     failed. The segment is counted only when both are written. */
  if (NODA_core_dump_segment_header(file, header) != 0 || NODA_writing_segment_data(file, data.bytes, data.length) != 0) {
    NODA_record_status(270);
    result = 1;
  } else {
    ++g_segments_written;
  }
  NODA_free(data.owned);
  NODA_free(read);
  return result;
}

/* --- the byte-code component ---------------------------------------------------------------- */

int NODA_get_byte_code_info(int32_t generation, const char* dump_string, const char* file, NODA_Node* adapter,
                            int user_request, int chip_dead) {
  static const char* const fn = "NODA_get_byte_code_info";
  if (generation == NODA_VK_TYPE_FAILED || !dump_string || !file || !adapter) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:INVALID input parameters.\n", fn);
    return 1;
  }
  /* Korsit has no byte-code pass, and leaving it out counts as success. */
  if (generation == VK_TYPE_KORSIT) return 0;
  const NODA_DumpTemplate* table = NODA_dump_template(dump_string, generation);
  if (!table) return 1;
  int no_pci = 0;
  NODA_Node* nic = function_zero(adapter, &no_pci);
  NODA_Node* pci = nic ? NODA_find_child(nic, "PCI", NODA_KIND_GROUP) : NULL;
  char bus[NODA_VALUE_SIZE] = "", device[NODA_VALUE_SIZE] = "";
  if (!pci || NODA_get_child_property(pci, "BusNumber", bus) != 0 ||
      NODA_get_child_property(pci, "DeviceNumber", device) != 0)
    return 1;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:0000:%02lx:%02lx.0\n", fn, strtoul(bus, NULL, 0),
           strtoul(device, NULL, 0));
  for (uint32_t s = 0; s < table->count; ++s) {
    /* The row's index in the table is also the segment number sent to the firmware, so rows must
       not be reordered; rows without byte code are skipped but keep their number. */
    const NODA_DumpTemplateRow* row = &table->rows[s];
    if (!row->bytecode) continue;
    /* Dead mode applies when the user asked for it or when the chip is dead; the row's matching
       flag then decides whether it is dumped. */
    const int dead_mode = user_request == 1 || (chip_dead && user_request == 0);
    if (!(dead_mode ? row->dead_mode : row->live_mode)) continue;
    /* The limit is inclusive, so a max_instance of 0 still writes one instance. The 64-bit counter
       lets the loop end even when the limit is the highest 32-bit value. */
    for (uint64_t instance = 0; instance <= row->max_instance; ++instance) {
      NODA_start_clock(adapter);
      /* The result is not used, so a segment that fails does not hold back the remaining ones. */
      NODA_write_each_segment_data(DUMP_BYTECODE_COMPONENT, s, (uint32_t)instance, row->offset, row->seg_len,
                                   row->bytecode_words, row->bytecode, file, adapter, row->compress_flag,
                                   row->low_version, row->high_version);
    }
  }
  return 0;
}

/* --- the dump ----------------------------------------------------------------------------------- */

typedef struct DumpInfo {
  uint8_t low_version, high_version, chip_state;
  uint32_t sli_intf, asic_id, max_components;
  int dead;
} DumpInfo;

/* Dump information through the first NIC function. A command that ends
 * with result 1 comes from firmware that no longer runs. */
static void read_dump_info(NODA_Node* nic, DumpInfo* info) {
  memset(info, 0, sizeof *info);
  uint8_t answer[DUMP_INFO_SIZE] = {0};
  const int32_t status = ioctl_get_coredump_props(NODA_get_vk_port_number(nic), answer, 0,
                                                  (uint8_t)NODA_get_port_number(nic), NODA_PATH_NIC);
  if (status == 1) {
    info->dead = 1;
    /* Dead firmware cannot give its component count, so a fixed one stands in, and the interface
       word and ASIC id stay 0. */
    info->max_components = DUMP_DEAD_COMPONENTS;
    info->low_version = 1;
    return;
  }
  /* Any other failure leaves everything zero, and a component count of 0 makes
     do_RetrieveArkavellonCoreDump skip both segment passes and go on to the trailer. */
  if (status != 0) return;
  info->low_version = answer[DI_LOW_VERSION];
  info->high_version = answer[DI_HIGH_VERSION];
  info->chip_state = answer[DI_CHIP_STATE];
  info->sli_intf = NODA_record_u32(answer, DI_SLI_INTF);
  info->asic_id = NODA_record_u32(answer, DI_ASIC_ID);
  info->max_components = NODA_record_u32(answer, DI_COMPONENTS);
  info->dead = info->chip_state != 0;
}

static int is_string(const char* text, const char* name) { return strcasecmp(text, name) == 0; }

/* The dump string as finally used and whether the dump runs in dead mode
 * at the user's request. */
static int settle_dump_string(char* text, DumpInfo* info) {
  /* An empty string becomes "Dead" or "live", and "Test" becomes "Test Dead" or "Test live",
     according to the state of the firmware. Any other string is kept: "live" and "Test live"
     return 0, and the rest count as a request for dead mode and return 1. The text buffer must
     hold NODA_VALUE_SIZE bytes because it is rewritten in place. */
  int user_request;
  if (text[0] && !is_string(text, "Test")) {
    user_request = is_string(text, "live") || is_string(text, "Test live") ? 0 : 1;
  } else {
    const int test = text[0] != '\0';
    snprintf(text, NODA_VALUE_SIZE, "%s", info->dead ? (test ? "Test Dead" : "Dead") : (test ? "Test live" : "live"));
    user_request = info->dead ? 1 : 0;
  }
  /* A user who asks for "Dead" gets a dump marked dead even if the firmware answered; this reaches
     the chip state in the trailer and the status recorded at the end. */
  if (is_string(text, "Dead")) info->dead = 1;
  return user_request;
}

/* Components 2 to max - 1 (not 5 and 6; 2 and 3 only while live). */
static void dump_components(NODA_Node* adapter, NODA_Node* nic, const char* text, const DumpInfo* info,
                            const char* file) {
  const int32_t index = NODA_get_vk_port_number(nic);
  const uint8_t port = (uint8_t)NODA_get_port_number(nic);
  /* The string decides here, not info->dead: with dead firmware and the string "live", components
     2, 3 and 4 are asked for, while with "Dead" only 4 is. */
  const int dead_string = is_string(text, "Dead") || is_string(text, "Test Dead");
  for (uint32_t c = 2; c < info->max_components; ++c) {
    if (c == 5 || c == 6 || ((c == 2 || c == 3) && dead_string)) continue;
    uint8_t component[8] = {0};
    NODA_record_put_u32(component, 0, c);
    /* The number sent in word 0 is replaced by the answer: word 0 becomes the segment count and
       word 1 a status. A component that cannot be queried is passed over. */
    if (ioctl_get_coredump_comp_props(index, component, 0, port, NODA_PATH_NIC) != 0) continue;
    const uint32_t segments = NODA_record_u32(component, 0);
    if (NODA_record_u32(component, 4) != 0 || segments == 0) continue;
    for (uint32_t s = 0; s < segments; ++s) {
      uint8_t props[16] = {0};
      NODA_record_put_u32(props, 0, c);
      NODA_record_put_u32(props, 4, s);
      if (ioctl_get_coredump_seg_props(index, props, 0, port, NODA_PATH_NIC) != 0 || NODA_record_u32(props, 4) != 0)
        continue;
      /* Word 2 is the highest instance number, not a count: 3 means the four instances 0 to 3. */
      const uint32_t instances = NODA_record_u32(props, 8), length = NODA_record_u32(props, 12);
      for (uint64_t instance = 0; instance <= instances; ++instance) {
        NODA_start_clock(adapter);
        /* These segments are written uncompressed and without byte code, and their header versions
           are the first two bytes of the answer. */
        NODA_write_each_segment_data(c, s, (uint32_t)instance, 0, length, 0, NULL, file, adapter, 0, props[0],
                                     props[1]);
      }
    }
  }
}

static void put_time(uint8_t* at) {
  int16_t month = 0, year = 0, hour = 0, day = 0, second = 0, minute = 0, ms = 0, bias = 0;
  NODA_get_system_time(&month, &year, &hour, &day, &second, &minute, &ms, &bias);
  /* The stored order is year, month, day, hour, minute, second, bias, which differs from the order
     of the call above; milliseconds are dropped. Seven 16-bit fields make the 14 bytes the caller
     must provide. A negative bias is kept as its 16-bit pattern, so -60 becomes 0xFFC4. */
  const int16_t fields[7] = {year, month, day, hour, minute, second, bias};
  for (int i = 0; i < 7; ++i) NODA_record_put_u16(at, 2 * (size_t)i, (uint16_t)fields[i]);
}

static int NODA_record_core_dump(const char* file, const char* text, const DumpInfo* info, const uint8_t* start_time) {
  uint8_t t[NODA_DUMP_TRAILER_SIZE] = {0};
  memcpy(t, NODA_DUMP_TRAILER_MAGIC, 4);
  t[NODA_DT_ONE] = 1;
  t[NODA_DT_CHIP_STATE] = info->dead ? 1 : 0;
  char host[NODA_VALUE_SIZE] = "";
  NODA_get_system_name(host);
  /* A longer host name is cut to 31 characters so that the field keeps its terminator. */
  snprintf((char*)t + NODA_DT_HOST_NAME, 32, "%s", host);
  memcpy(t + NODA_DT_START_TIME, start_time, 14);
  snprintf((char*)t + NODA_DT_DUMP_STRING, NODA_VALUE_SIZE, "%s", text);
  NODA_record_put_u32(t, NODA_DT_SEGMENTS, g_segments_written);
  int32_t major = 0, minor = 0;
  char os[NODA_VALUE_SIZE] = "";
  NODA_get_os_info(&major, &minor, os);
  NODA_record_put_u32(t, NODA_DT_OS_MAJOR, (uint32_t)major);
  NODA_record_put_u32(t, NODA_DT_OS_MINOR, (uint32_t)minor);
  snprintf((char*)t + NODA_DT_OS_NAME, 32, "%s", os);
  put_time(t + NODA_DT_WRITE_TIME);
  NODA_record_put_u32(t, NODA_DT_SLI_INTF, info->sli_intf);
  NODA_record_put_u32(t, NODA_DT_ASIC_ID, info->asic_id);
  NODA_record_put_u32(t, NODA_DT_FAILED, g_dump_failed ? 0xFFFFFFFFu : 0);
  t[NODA_DT_LOW_VERSION] = info->low_version;
  t[NODA_DT_HIGH_VERSION] = info->high_version;
  int denied = 0;
  const int status = append_to_file(file, t, sizeof t, &denied);
  /* Status 319 is recorded only when the system refused to open the file; other failed opens and
     failed writes record 257. */
  if (status != 0) NODA_record_status(status == 1 && denied ? 319 : 257);
  return status == 0 ? 0 : 1;
}

int do_RetrieveArkavellonCoreDump(NODA_Node* object, NODA_Node* action, char* params) {
  (void)action;
  const char* file = params;
  char text[NODA_VALUE_SIZE];
  /* Copied because the dump string is rewritten when it is settled; the file name in the first
     slot is used in place. */
  snprintf(text, sizeof text, "%s", params + NODA_VALUE_SIZE);
  /* Opening for append proves that the file can be written before any command is sent. It is then
     removed because the segments are appended, and an older dump would otherwise stay in front of
     the new one. */
  FILE* probe = NODA_open_caller_file(file, "ab");
  if (!probe) {
    NODA_record_status(257);
    return 1;
  }
  NODA_file_close(probe);
  NODA_remove_caller_file(file);
  uint8_t start_time[14];
  put_time(start_time);

  NODA_Node* adapter = NODA_find_enclosing_group(object, "Vandrel");
  const int32_t controller = NODA_get_controller_type(adapter);
  DumpInfo info = {0};
  if (controller == VK_TYPE_KORSIT) {
    /* For Korsit the file consists of the trailer alone, with fixed values in place of the dump
       information. */
    info.low_version = 1;
    info.sli_intf = KORSIT_SLI_INTF;
  } else {
    NODA_Node* nic = NODA_find_first_instance(adapter, "NICPhysicalHBA");
    if (!nic) return 1;
    int no_pci = 0;
    NODA_Node* zero = function_zero(adapter, &no_pci);
    if (no_pci) return 1;
    /* The information is asked through the first NIC function, which need not be function 0; the
       segments below go through function 0. */
    read_dump_info(nic, &info);
    if (!zero) {
      /* Without a function 0 no segment can be read, yet the trailer is still written and marked
         as failed. */
      g_dump_failed = 1;
    } else {
      const int32_t generation = NODA_get_asic_type(info.sli_intf, info.asic_id);
      if (info.max_components != 0) {
        /* This must run before the two passes, which both work from the settled string and the
           dead flag it may set. */
        const int user_request = settle_dump_string(text, &info);
        NODA_get_byte_code_info(generation, text, file, adapter, user_request, info.dead);
        dump_components(adapter, zero, text, &info, file);
      }
    }
  }
  /* This covers an empty string that was never settled because function 0 was missing, so the
     trailer still names a mode. */
  if (!text[0] && g_dump_failed) snprintf(text, sizeof text, "live");
  const int written = NODA_record_core_dump(file, text, &info, start_time);
  /* Reset whether or not the trailer was written, so the next dump starts from zero. */
  g_segments_written = 0;
  g_dump_failed = 0;
  if (written != 0) return 1;
  /* The dump succeeded and 0 is returned, but on these three generations status 239 still reports
     that the firmware was found or declared dead. */
  if (info.dead && (controller == VK_TYPE_VK2 || controller == VK_TYPE_VK3 || controller == VK_TYPE_KESTRUNE))
    NODA_record_status(239);
  return 0;
}

/* --- the firmware CLI ----------------------------------------------------------------------- */

int do_RetrieveFwCliData(NODA_Node* object, NODA_Node* action, char* params) {
  static const char* const fn = "do_RetrieveFwCliData";
  const char* output = params;
  const char* command = params + NODA_VALUE_SIZE;
  NODA_Node* adapter = NODA_find_enclosing_group(object, "Vandrel");
  if (noda_glob.virtual_function) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR,
             "%s:Failed to Retrieve FWCli dump on SR-IOV related virtual function.\n", fn);
    return 1;
  }
  if (NODA_get_controller_type(adapter) == VK_TYPE_KORSIT) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:On this adapter Retrieve FWCli dump is not supported.\n", fn);
    return 1;
  }
  NODA_remove_caller_file(output);
  NODA_Node* function = NODA_first_physical_function(adapter);
  if (!function) return 1;
  uint8_t* request = (uint8_t*)NODA_malloc(NODA_CLI_REQUEST_SIZE);
  if (!request) {
    NODA_record_status(31);
    return 1;
  }
  /* At most NODA_VALUE_SIZE - 1 characters are taken, and the text is sent with its length instead
     of a terminator. */
  size_t length = strnlen(command, NODA_VALUE_SIZE - 1);
  NODA_record_put_u32(request, 0, NODA_DUMP_CLI_COMPONENT);
  NODA_record_put_u32(request, 4, NODA_DUMP_CLI_SEGMENT);
  NODA_record_put_u32(request, 16, NODA_DUMP_CHUNK);
  NODA_record_put_u32(request, 20, (uint32_t)length);
  /* The command text takes the place that byte code has in a segment request, and word 20 counts
     its bytes where a segment request counts words. */
  memcpy(request + NODA_DUMP_BYTECODE_AT, command, length);
  int result = 1;
  /* The device index and path belong to the adapter, while logical HBA and port come from the
     action node. */
  const int32_t status = ioctl_get_coredump_segment(
      NODA_get_vk_port_number(function), request, NODA_CLI_REQUEST_SIZE, (uint8_t)NODA_get_logical_hba_number(action),
      (uint8_t)NODA_get_port_number(action), NODA_get_adapter_ioctl_path(NODA_get_adapter_number(adapter)));
  const uint32_t segment_status = NODA_record_u32(request, 0);
  /* The command's status is tested first, because word 0 carries the firmware's verdict only after
     a command that succeeded. */
  if (status != 0) {
    NODA_record_status(269);
  } else if (segment_status == NODA_DUMP_CLI_REFUSED) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Invalid FWCli String.\n", fn);
    NODA_record_status(331);
    result = 331;
  } else if (segment_status != 0) {
    NODA_record_status(269);
  } else {
    FILE* f = NODA_open_caller_file(output, "w");
    if (!f) {
      NODA_record_status(257);
    } else {
      /* The firmware's count; the text ends with the buffer. */
      uint32_t returned = NODA_record_u32(request, 4);
      /* The text starts at NODA_DUMP_DATA_AT, so what can be valid is the request size less that
         offset, and a larger count is cut to it. */
      if (returned > NODA_CLI_REQUEST_SIZE - NODA_DUMP_DATA_AT) returned = NODA_CLI_REQUEST_SIZE - NODA_DUMP_DATA_AT;
      fwrite(request + NODA_DUMP_DATA_AT, 1, returned, f);
      fclose(f);
      result = 0;
    }
  }
  NODA_free(request);
  return result;
}
