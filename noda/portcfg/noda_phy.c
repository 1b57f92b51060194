/*
 * Serves the physical-layer properties of a port: a handler resolves the port's route with
 * NODA_port_route, sends a mailbox command along it and turns the little-endian answer into text.
 * The set paths first call their own handler in get mode and send nothing when the text is already
 * the same. The 10GBASE-T diagnostics work by group: one read fills them all, and g_last_refresh
 * keeps the time and the raw record per adapter and port. NODA_start_10GbaseT_clock has to run at
 * each library start before those diagnostics are read, since its counter tells a rebuilt tree
 * from the one that was filled.
 */
#include "portcfg/noda_phy.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_controller_record.h"
#include "device/noda_devstate.h"
#include "device/noda_function_props.h"
#include "device/noda_mbox_catalog.h"
#include "engine/noda_context.h"
#include "engine/noda_value.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "maint/noda_controller_type.h"
#include "portcfg/noda_port_route.h"
#include "portcfg/noda_profile_desc.h"
#include "shim/noda_plat.h"

#define LINK_STATUS_SIZE 12
#define LINK_STATUS_PHYSICAL_SPEED 2
#define PHY_DETAILS_SIZE 24
#define NOT_SUPPORTED_BY_FIRMWARE 149
#define BASET_REFRESH_MS 10000
#define BASET_STATS_V1_SIZE 112 /* the version-0 record is its first 84 bytes */
#define BASET_STATS_V0_SIZE 84

/* ---- link status and PHY type ---------------------------------------------- */

/* "%d" of an answer's first word as the property's value. */
static int show_word(NODA_Node* property, char* value, const uint8_t* word) {
  /* The longest text is "-2147483648", 11 characters and the terminator. A word with its top bit
     set shows as negative: 0xFFFFFFFF reads "-1". */
  char text[16];
  snprintf(text, sizeof text, "%d", (int32_t)NODA_le32(word));
  return NODA_show_value(property, value, text);
}

int handle_PhysicalLinkStatus(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_PortRoute r;
  NODA_port_route(property, &r);
  uint8_t status_record[LINK_STATUS_SIZE] = {0};
  const int32_t status = ioctl_link_status_query_v1(r.device_index, status_record, r.domain, r.port, r.path);
  /* The command's own status goes back to the caller, not a plain 1. */
  if (status != 0) {
    NODA_record_status(93);
    return status;
  }
  /* Any nonzero speed byte counts as a link that is up. */
  return NODA_show_value(property, value, status_record[LINK_STATUS_PHYSICAL_SPEED] ? "Up" : "Down");
}

int handle_PHYType(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_PortRoute r;
  NODA_port_route(property, &r);
  uint8_t details[PHY_DETAILS_SIZE] = {0};
  const int32_t status = ioctl_get_phy_details(r.device_index, details, r.domain, r.port, r.path);
  if (status != 0) {
    /* A failed command still leaves a readable "N/A" in the value, while the nonzero status tells
       the caller that it is no real answer. */
    NODA_show_value(property, value, "N/A");
    return status;
  }
  char text[16];
  snprintf(text, sizeof text, "0x%x", NODA_record_u16(details, 0));
  return NODA_show_value(property, value, text);
}

/* ---- 10GBASE-T diagnostics ---------------------------------------------------- */

/* The diagnostics by offset in the statistics record, with their format. */
typedef struct BaseTField {
  /* The child property of the group that receives the text. */
  const char* name;
  uint32_t offset;
  /* Must consume exactly one 32-bit argument, because write_10GbaseT_fields passes one word per
     entry. */
  const char* format;
} BaseTField;
/* Every entry here ends by byte 76, within the 84 bytes of a version-0 record, so one table serves
   both versions. PHYFrameCounter is kept out because its width depends on the version. */
static const BaseTField k_baset_fields[] = {
    {"10GBaseTDiagStatus", 0, "0x%x"},  {"Temperature", 4, "%d"},         {"PairASNR", 8, "0x%x"},
    {"PairBSNR", 12, "0x%x"},           {"PairCSNR", 16, "0x%x"},         {"PairDSNR", 20, "0x%x"},
    {"TimeSinceLinkHigh", 24, "%d"},    {"TimeSinceLinkLow", 28, "%d"},   {"AverageMSEPairA", 32, "%d"},
    {"AverageMSEPairB", 36, "%d"},      {"AverageMSEPairC", 40, "%d"},    {"AverageMSEPairD", 44, "%d"},
    {"LDPCFrameHigh", 48, "%u"},        {"LDPCFrameLow", 52, "%u"},       {"PHYCRC8High", 56, "%u"},
    {"PHYCRC8Low", 60, "%u"},           {"MDIPLLEventCounter", 64, "%d"}, {"10GEMIEventCounter", 72, "%d"},
};
#define BASET_FRAME_LOW 76
/* Starts exactly where a version-0 record ends, so this word may be read from a version-1 record
   only. */
#define BASET_FRAME_HIGH 84
#define BASET_FIELD_COUNT (sizeof k_baset_fields / sizeof k_baset_fields[0])

/* Last refresh per adapter and port, on the process clock (0 at the
 * library's first start in the process). An exit and a new start keep
 * both, so the ten-second window does not open again. A port not read yet
 * in this process has no window: its first read asks the PHY. Each refresh
 * also keeps what it read, because a new start builds a new tree whose
 * groups hold the initial texts: a read inside the window in that tree
 * writes the kept readings into it instead of showing those texts. */
enum { BASET_KEPT_NA, BASET_KEPT_V0, BASET_KEPT_V1 };
typedef struct {
  /* Milliseconds since g_clock_origin, not a raw tick; it has a meaning only while done is 1. */
  uint64_t at_ms;
  /* Tells a refresh made at time 0 from a slot that was never filled. */
  int done;
  unsigned start;  /* the library start whose tree holds the readings */
  int kept;        /* BASET_KEPT_*: what the refresh found */
  /* Raw bytes, not texts, so they can be formatted again for another tree. A version-0 record
     fills the first 84 bytes and the rest stay zero. */
  uint8_t record[BASET_STATS_V1_SIZE];
} BaseTRefresh;
static int g_clock_started;
static uint64_t g_clock_origin;
static unsigned g_start;
static BaseTRefresh g_last_refresh[NODA_MAX_ADAPTERS][NODA_PORTS_PER_ADAPTER];

void NODA_start_10GbaseT_clock(void) {
  /* Counted before the early return: a later start keeps the clock's zero but must still make the
     slots of the earlier tree look old. */
  ++g_start;
  if (g_clock_started) return;
  g_clock_origin = noda_plat_tick_ms();
  g_clock_started = 1;
}

void NODA_reset_10GbaseT_refresh(void) {
  g_clock_started = 0;
  /* g_start keeps its count. With the done flags cleared no slot has a window, so the counter's
     value does not matter until the next refresh stamps it. */
  memset(g_last_refresh, 0, sizeof g_last_refresh);
}

static int64_t process_ms(void) { return (int64_t)(noda_plat_tick_ms() - g_clock_origin); }

static BaseTRefresh* refresh_slot(NODA_Node* group) {
  NODA_PortRoute r;
  NODA_port_route(group, &r);
  /* A port outside the table has no slot. The callers take NULL as "no window", so its reads go to
     the PHY each time and nothing is kept. */
  if (r.adapter_number < 0 || r.adapter_number >= NODA_MAX_ADAPTERS || r.port >= NODA_PORTS_PER_ADAPTER) return NULL;
  return &g_last_refresh[r.adapter_number][r.port];
}

static void stamp_refresh(NODA_Node* group, int kept, const uint8_t* record, size_t size) {
  BaseTRefresh* slot = refresh_slot(group);
  if (!slot) return;
  slot->at_ms = (uint64_t)process_ms();
  slot->done = 1;
  slot->start = g_start;
  slot->kept = kept;
  /* Cleared first, so a version-0 record stored after a version-1 record leaves no old bytes
     behind it. The size given must not exceed BASET_STATS_V1_SIZE. */
  memset(slot->record, 0, sizeof slot->record);
  if (record) memcpy(slot->record, record, size);
}

/* The diagnostics' texts from a record of either version, or "N/A". */
static int write_10GbaseT_fields(NODA_Node* group, const uint8_t* v0, const uint8_t* v1) {
  const uint8_t* record = v1 ? v1 : v0;
  /* Failures are gathered, not returned at once: one missing property does not keep the others
     from being written. */
  int failed = 0;
  if (!record) {
    for (size_t i = 0; i < BASET_FIELD_COUNT; ++i) failed |= NODA_set_child_value(group, k_baset_fields[i].name, "N/A");
    failed |= NODA_set_child_value(group, "PHYFrameCounter", "N/A");
    return failed;
  }
  for (size_t i = 0; i < BASET_FIELD_COUNT; ++i)
    failed |= NODA_set_child_value(group, k_baset_fields[i].name, k_baset_fields[i].format,
                                   NODA_record_u32(record, k_baset_fields[i].offset));
  const uint32_t low = NODA_record_u32(record, BASET_FRAME_LOW);
  /* The cast applies before the shift and the shift before the "or", so the sum is made in 64
     bits: high 1 and low 5 give 4294967296 + 5 = 4294967301. Version 0 has the low word alone. */
  if (v1)
    failed |= NODA_set_child_value(group, "PHYFrameCounter", "%llu",
                                   (unsigned long long)NODA_record_u32(record, BASET_FRAME_HIGH) << 32 | low);
  else
    failed |= NODA_set_child_value(group, "PHYFrameCounter", "%u", low);
  return failed;
}

int NODA_update_10GbaseT_properties(NODA_Node* group, const uint8_t* v0, const uint8_t* v1, int stamp_only) {
  /* Without a record there are two cases. A plain call writes "N/A" and leaves the window as it
     was; with stamp_only the "N/A" is also kept as the result of a refresh, and a missing property
     is not reported. */
  if (!v0 && !v1) {
    const int failed = write_10GbaseT_fields(group, NULL, NULL);
    if (!stamp_only) return failed;
    stamp_refresh(group, BASET_KEPT_NA, NULL, 0);
    return 0;
  }
  /* The stamp comes before the texts, so the window opens even when a property of the group turns
     out to be missing. */
  if (v1)
    stamp_refresh(group, BASET_KEPT_V1, v1, BASET_STATS_V1_SIZE);
  else
    stamp_refresh(group, BASET_KEPT_V0, v0, BASET_STATS_V0_SIZE);
  return write_10GbaseT_fields(group, v0, v1);
}

/* Inside the window: a tree built since the refresh gets its readings. */
static void restore_kept_readings(NODA_Node* group, BaseTRefresh* slot) {
  /* The same start means the same tree, which already holds these texts. */
  if (slot->start == g_start) return;
  slot->start = g_start;
  /* With BASET_KEPT_NA both arguments are NULL, which writes "N/A" again into the new tree. */
  write_10GbaseT_fields(group, slot->kept == BASET_KEPT_V0 ? slot->record : NULL,
                        slot->kept == BASET_KEPT_V1 ? slot->record : NULL);
}

int handle_10GbaseT_properties(NODA_Node* property, char* value, int mode) {
  (void)mode;
  NODA_Node* group = property->parent;
  NODA_PortRoute r;
  const int no_generation = NODA_port_route(property, &r);
  if (!group || !r.port_group || !r.adapter || no_generation) return 1;
  /* No command is sent for these generations. The "N/A" is written without a stamp, so they never
     open a window. */
  if (r.generation == VK_TYPE_VK2 || r.generation == VK_TYPE_KORSIT) {
    NODA_update_10GbaseT_properties(group, NULL, NULL, 0);
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }
  char clear_counters[NODA_VALUE_SIZE];
  if (NODA_get_child_property(group, "IsClearCountersSupported", clear_counters) != 0) return 1;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s: clr_counter = %s\n", __func__, clear_counters);
  BaseTRefresh* slot = refresh_slot(group);
  /* A slot that is missing or not yet filled counts as exactly expired. For a refresh at 4000, a
     read at 13999 gives 9999 and is served from the tree; a read at 14000 gives 10000 and asks the
     PHY. */
  const int64_t elapsed = slot && slot->done ? process_ms() - (int64_t)slot->at_ms : BASET_REFRESH_MS;
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "total time = %d milliseconds\n", (int)elapsed);
  /* A negative time counts as expired too. The slot cannot be NULL inside this branch, because
     without one elapsed equals BASET_REFRESH_MS. */
  if (elapsed >= 0 && elapsed < BASET_REFRESH_MS) {
    restore_kept_readings(group, slot);
    return NODA_default_accessor(property, value, NODA_ACCESS_GET);
  }

  uint8_t record[BASET_STATS_V1_SIZE] = {0};
  int32_t status;
  if (strcasecmp(clear_counters, "True") == 0) {
    /* The same buffer is request and answer: the port goes in as the first word and the statistics
       come back over it. */
    NODA_put_le32(record, r.port);
    status = ioctl_get_baseT_stats_v1(r.device_index, record, r.domain, r.port, r.path);
    if (status == 0) {
      if (NODA_update_10GbaseT_properties(group, NULL, record, 0) != 0) return 1;
      return NODA_default_accessor(property, value, NODA_ACCESS_GET);
    }
    /* Only the "not supported" status leads on to the version-0 command. Any other failure ends
       here without a stamp, so the next read tries again at once. */
    if (status != NOT_SUPPORTED_BY_FIRMWARE) {
      NODA_record_status(215);
      return 1;
    }
  }
  /* The first attempt left its request in the buffer, so it is built anew for the version-0
     command. */
  memset(record, 0, sizeof record);
  NODA_put_le32(record, r.port);
  status = ioctl_get_baseT_stats(r.device_index, record, r.domain, r.port, r.path);
  /* The refusal is stamped as well: for the next ten seconds reads take "N/A" from the tree and
     return the accessor's result instead of this status. */
  if (status == NOT_SUPPORTED_BY_FIRMWARE) {
    NODA_update_10GbaseT_properties(group, NULL, NULL, 1);
    NODA_default_accessor(property, value, NODA_ACCESS_GET);
    return status;
  }
  if (status != 0) {
    NODA_record_status(215);
    return 1;
  }
  if (NODA_update_10GbaseT_properties(group, record, NULL, 0) != 0) return 1;
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

/* ---- link-down reason and NVP ---------------------------------------------------- */

int handle_PHYLinkDownReason(NODA_Node* property, char* value, int mode) {
  (void)mode;
  if (NODA_in_virtual_function()) snprintf(value, NODA_VALUE_SIZE, "N/A");
  NODA_PortRoute r;
  if (NODA_port_route(property, &r) != 0) return 1;
  /* The accessor below answers from the tree, so this step has to come before it. */
  if (r.generation == VK_TYPE_VK2)
    NODA_set_own_value(property, "N/A");
  else
    NODA_get_over_temperature(property->parent, r.device_index);
  return NODA_default_accessor(property, value, NODA_ACCESS_GET);
}

int handle_10baseT_nvpvalue(NODA_Node* property, char* value, int mode) {
  char port_text[NODA_VALUE_SIZE];
  NODA_PortRoute r;
  NODA_port_route(property, &r);
  /* The port number in the request's payload comes from the group's PortNumber text; the route's
     port only addresses the command. */
  if (!r.port_group || NODA_get_child_property(r.port_group, "PortNumber", port_text) != 0) return 1;
  const uint32_t port = (uint32_t)strtoul(port_text, NULL, 10);
  if (mode != NODA_ACCESS_SET) {
    if (NODA_in_virtual_function()) {
      NODA_set_own_value(property, "N/A");
      return NODA_vf_refuse(value);
    }
    if (r.generation == NODA_VK_TYPE_FAILED) return 1;
    if (r.generation == VK_TYPE_VK2) return NODA_show_value(property, value, "N/A");
    uint8_t word[4];
    /* The word carries the port out and the NVP back. */
    NODA_put_le32(word, port);
    const int32_t status = ioctl_get_baseT_nvpvalue(r.device_index, word, r.domain, r.port, r.path);
    if (status == NOT_SUPPORTED_BY_FIRMWARE) return NODA_show_value(property, value, "N/A");
    if (status != 0) {
      NODA_record_status(220);
      return 1;
    }
    return show_word(property, value, word);
  }
  /* The property is kept as a string: its value is checked here as the
   * percentage it is, whole, before anything is sent. */
  const NODA_PropertyData* range = NODA_property_data(property);
  int32_t nvp = 0;
  if (!range || NODA_read_set_number(value, range->min, range->max, &nvp) != 0) return 1;
  /* The result of this read is not checked. If it fails, the text is empty or "N/A", which no
     accepted number equals, and the write goes ahead. */
  char current[NODA_VALUE_SIZE] = "";
  handle_10baseT_nvpvalue(property, current, NODA_ACCESS_GET);
  if (strcasecmp(current, value) == 0) return 0;
  /* Port in bytes 0 to 3, percentage in bytes 4 to 7, both little-endian: port 1 with 70 is 01 00
     00 00 46 00 00 00. */
  uint8_t request[8];
  NODA_put_le32(request, port);
  NODA_put_le32(request + 4, (uint32_t)nvp);
  if (ioctl_set_baseT_nvpvalue(r.device_index, request, r.domain, r.port, r.path) != 0) {
    NODA_record_status(221);
    return 1;
  }
  return 0;
}

/* ---- TX throttle ------------------------------------------------------------------ */

static int fcoe_personality(NODA_Node* adapter, int* fcoe) {
  char personality[NODA_VALUE_SIZE];
  NODA_Node* group = NODA_find_child(adapter, "Personality", NODA_KIND_GROUP);
  /* The output is written only on success, so callers must check the result before they use it. */
  if (!group || NODA_read_prop(group, "CurrentPersonality", personality) != 0) return 1;
  *fcoe = strcasecmp(personality, "FcoE") == 0;
  return 0;
}

int handle_TXThrottle(NODA_Node* property, char* value, int mode) {
  if (NODA_in_virtual_function()) return NODA_vf_refuse(value);
  NODA_PortRoute r;
  if (NODA_port_route(property, &r) != 0) return 1;
  if (r.generation == VK_TYPE_KESTRUNE) {
    if (mode != NODA_ACCESS_SET) return NODA_show_value(property, value, "N/A");
    NODA_record_status(210);
    return 1;
  }
  int fcoe = 0;
  if (fcoe_personality(r.adapter, &fcoe) != 0) return 1;
  if (mode != NODA_ACCESS_SET) {
    /* Only a VK2 adapter with the FCoE personality is asked; others read "N/A" without a command. */
    if (r.generation != VK_TYPE_VK2 || !fcoe) return NODA_show_value(property, value, "N/A");
    uint8_t word[4] = {0};
    if (ioctl_get_tx_throttel(r.device_index, word, r.domain, r.port, r.path) != 0) {
      NODA_record_status(208);
      return 1;
    }
    return show_word(property, value, word);
  }
  char current[NODA_VALUE_SIZE] = "";
  handle_TXThrottle(property, current, NODA_ACCESS_GET);
  /* This comes before the generation check, so writing "N/A" back to a port that reads "N/A"
     succeeds and sends nothing. */
  if (strcasecmp(current, value) == 0) return 0;
  if (r.generation == VK_TYPE_VK3 || (r.generation == VK_TYPE_VK2 && !fcoe)) {
    NODA_record_status(210);
    return 1;
  }
  /* Read whole: "1x" is no throttle value. */
  char* end = NULL;
  const long throttle = strtol(value, &end, 10);
  /* An end equal to the start means that no digit was found, as in "abc"; a character left at the
     end means that only part of the text was a number. */
  if (end == value || *end != '\0' || (throttle != 1 && throttle != 2)) {
    NODA_set_last_status(6, "Invalid Value. Valid values are 1 or 2.");
    return 1;
  }
  uint8_t word[4];
  NODA_put_le32(word, (uint32_t)throttle);
  if (ioctl_set_tx_throttel(r.device_index, word, r.domain, r.port, r.path) != 0) {
    NODA_record_status(209);
    return 1;
  }
  return 0;
}
