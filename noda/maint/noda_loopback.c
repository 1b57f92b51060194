#include "maint/noda_loopback.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_controller_record.h"
#include "device/noda_devstate.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "engine/noda_value.h"
#include "maint/noda_controller_type.h"
#include "maint/noda_record64.h"
#include "shim/noda_plat.h"

#define PARAM(params, i) ((params) + (i) * NODA_VALUE_SIZE)

static const char* const k_type_names[] = {"MacLoopBack", "PhyLoopBack", "OnePortLoopBack", "TwoPortLoopBack"};

static int type_of(const char* name) {
  for (int i = 0; i < 4; ++i)
    if (strcasecmp(name, k_type_names[i]) == 0) return i;
  return -1;
}

static int fail(uint32_t code) {
  NODA_record_status(code);
  return 1;
}
static int fail_with(uint32_t code, const char* message) {
  NODA_set_last_status(code, message);
  return 1;
}

/* --- the results ----------------------------------------------------------------- */

static int64_t not_negative(int64_t v) { return v < 0 ? 0 : v; }

void NODA_compute_test_results(uint32_t loops, int64_t send_errors, int64_t receive_errors, int64_t ticks,
                               NODA_TestResults* out) {
  const int64_t n = loops ? (int64_t)loops : 1;
  out->send_errors = not_negative(send_errors);
  out->receive_errors = not_negative(receive_errors);
  out->complete_count = not_negative((int64_t)loops - out->receive_errors - out->send_errors);
  out->test_cycles = ticks;
  /* Multiplied before divided, as the firmware's own figures are. */
  out->complete_cycles = ticks * out->complete_count / n;
  out->error_cycles = (out->receive_errors + out->send_errors) * ticks / n;
}

static const char* const k_result_names[] = {"TotalTestCycles", "TotalCompleteCycles", "TotalErrorCycles",
                                             "SendErrorCount",  "ReceiveErrorCount",   "DataMiscompareCount",
                                             "TotalCompleteCount"};

static int write_results(NODA_Node* diagnostics, const NODA_TestResults* r) {
  const int64_t values[] = {r->test_cycles,    r->complete_cycles, r->error_cycles,  r->send_errors,
                            r->receive_errors, r->receive_errors,  r->complete_count};
  int failed = 0;
  for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i)
    failed |= NODA_set_child_value(diagnostics, k_result_names[i], "%lld", (long long)values[i]);
  return failed;
}

static void zero_results(NODA_Node* diagnostics) {
  for (size_t i = 0; i < sizeof k_result_names / sizeof k_result_names[0]; ++i)
    NODA_set_child_value(diagnostics, k_result_names[i], "0");
}

int set_loopback_test_status(uint32_t word) {
  static const uint32_t k_codes[] = {0, 248, 249, 250, 251, 52};
  if (word == 0) return 0;
  return fail(word < sizeof k_codes / sizeof k_codes[0] ? k_codes[word] : 62);
}

/* --- the common checks ------------------------------------------------------------ */

/* A port number text: decimal, 0x hexadecimal or 0 octal, all of it, not
 * negative. */
static int parse_port(const char* text, int32_t* port) {
  char* end = NULL;
  errno = 0;
  const long v = strtol(text, &end, 0);
  if (!text[0] || *end != '\0' || errno != 0 || v < 0 || v > INT32_MAX) return 1;
  *port = (int32_t)v;
  return 0;
}

/* The port pair of a loopback action and where its commands go. */
typedef struct LoopTarget {
  NODA_Node* adapter;
  NODA_Node* diagnostics;
  NODA_Node* port_group;
  int32_t type;
  int32_t source, destination;
  int32_t device_index;
  uint8_t logical_hba, port;
  int32_t path;
} LoopTarget;

/* The first PortDiscoveryAndConfiguration whose PortNumber is 'number';
 * 0, or the action's result. */
static int find_port_group(NODA_Node* adapter, int32_t number, NODA_Node** group) {
  NODA_Node* p = NODA_find_first_instance(adapter, "PortDiscoveryAndConfiguration");
  if (!p) return 1;
  for (; p; p = NODA_next_instance(p)) {
    char text[NODA_VALUE_SIZE] = "";
    int status = NODA_get_child_property(p, "PortNumber", text);
    if (status != 0) return status;
    if (strtol(text, NULL, 10) == number) {
      *group = p;
      return 0;
    }
  }
  return fail(170);
}

/* 'exit_wording': ExitLoopBackMode and the test name a missing destination
 * function with the firmware tool's wording. */
static int loopback_prelude(NODA_Node* object, const char* source, const char* destination, int exit_wording,
                            LoopTarget* t) {
  memset(t, 0, sizeof *t);
  if (noda_glob.virtual_function) return fail(256);
  t->adapter = object ? object->parent : NULL;
  t->diagnostics = t->adapter ? NODA_find_child(t->adapter, "Diagnostics", NODA_KIND_GROUP) : NULL;
  if (!t->diagnostics) return 1;
  char supported[NODA_VALUE_SIZE] = "";
  int status = NODA_get_child_property(t->diagnostics, "IsLoopbackSupported", supported);
  if (status != 0) return status;
  if (strstr(supported, "False")) return fail(324);
  t->type = NODA_get_controller_type(t->adapter);
  if (t->type == NODA_VK_TYPE_FAILED) return 1;
  if (parse_port(source, &t->source) != 0)
    return fail_with(NODA_STATUS_INVALID_VALUE, "SourcePortNumber: Invalid Value.");
  if (parse_port(destination, &t->destination) != 0)
    return fail_with(NODA_STATUS_INVALID_VALUE, "DestinationPortNumber: Invalid Value.");
  const int32_t adapter_number = NODA_get_adapter_number(t->adapter);
  t->path = NODA_get_port_ioctl_path(adapter_number, t->source);
  if (t->path == NODA_PATH_NONE) return fail(231);
  if (NODA_get_port_ioctl_path(adapter_number, t->destination) == NODA_PATH_NONE)
    return fail_with(231, exit_wording ? "There is no PhysicalHBA for thie given DestinationPortNumber."
                                       : "There is no PhysicalHBA for the given DestinationPortNumber.");
  status = find_port_group(t->adapter, t->source, &t->port_group);
  if (status != 0) return status;
  t->device_index = NODA_get_vk_port_number(t->port_group);
  t->logical_hba = (uint8_t)NODA_get_logical_hba_number(t->port_group);
  t->port = (uint8_t)NODA_get_port_number(t->port_group);
  return 0;
}

/* MAC, PHY and one-port loopback loop a port onto itself; two-port
 * loopback needs two ports. */
static int check_pair(int32_t type, int32_t source, int32_t destination) {
  if (type == NODA_LOOPBACK_TWO_PORT) return source == destination ? fail(68) : 0;
  return source != destination ? fail(67) : 0;
}

/* The loopback type the adapter has set on the source port; 0, or the
 * action's result. */
static int current_mode(const LoopTarget* t, uint8_t* mode) {
  uint8_t request[NODA_LOOPBACK_MODE_SIZE] = {(uint8_t)t->source, 0, 0, 0};
  const int32_t outcome = ioctl_get_loopbackmode(t->device_index, request, t->logical_hba, t->port, t->path);
  if (outcome == 153) return outcome;
  if (outcome != 0) return fail(234);
  *mode = request[0];
  return 0;
}

/* PHY loopback needs the controller's support (Korsit is not asked). */
static int check_phy_support(const LoopTarget* t) {
  if (t->type == VK_TYPE_KORSIT) return 0;
  uint8_t attributes[NODA_CONTROLLER_ATTRIBS_SIZE] = {0};
  const int32_t outcome =
      ioctl_fetch_controller_attribs(t->device_index, attributes, t->logical_hba, (uint8_t)t->source, t->path);
  if (outcome != 0) {
    NODA_record_status(109);
    return outcome;
  }
  if (!(NODA_record_u32(attributes, NODA_ATTRIB_FUNCTIONALITIES) & NODA_FUNCTIONALITY_PHY_LOOPBACK)) return fail(168);
  return 0;
}

static int32_t set_mode(const LoopTarget* t, uint8_t type, uint8_t state) {
  uint8_t request[NODA_LOOPBACK_MODE_SIZE] = {(uint8_t)t->source, (uint8_t)t->destination, type, state};
  return ioctl_set_loopbackmode(t->device_index, request, t->logical_hba, t->port, t->path);
}

/* --- the actions ----------------------------------------------------------------------- */

int do_EnterLoopBackMode(NODA_Node* object, NODA_Node* action, char* params) {
  (void)action;
  LoopTarget t;
  int status = loopback_prelude(object, PARAM(params, 0), PARAM(params, 1), 0, &t);
  if (status != 0) return status;
  const int type = type_of(PARAM(params, 2));
  if (type < 0) return fail_with(NODA_STATUS_INVALID_VALUE, "LoopbackType: Invalid value.");
  if ((status = check_pair(type, t.source, t.destination)) != 0) return status;
  uint8_t mode = 0;
  if ((status = current_mode(&t, &mode)) != 0) return status;
  if (mode == type) return fail(172);
  if (type == NODA_LOOPBACK_PHY && (status = check_phy_support(&t)) != 0) return status;
  const int32_t outcome = set_mode(&t, (uint8_t)type, 1);
  if (outcome == 153 || outcome == 154) return outcome;
  return outcome != 0 ? fail(232) : 0;
}

int do_ExitLoopBackMode(NODA_Node* object, NODA_Node* action, char* params) {
  (void)action;
  LoopTarget t;
  int status = loopback_prelude(object, PARAM(params, 0), PARAM(params, 1), 1, &t);
  if (status != 0) return status;
  uint8_t mode = 0;
  if ((status = current_mode(&t, &mode)) != 0) return status;
  /* The pair is judged against the type the adapter has set. */
  if (mode == NODA_LOOPBACK_NONE) return fail(171);
  if ((status = check_pair(mode, t.source, t.destination)) != 0) return status;
  const int32_t outcome = set_mode(&t, NODA_LOOPBACK_NONE, 0);
  if (outcome == 153) return outcome;
  return outcome != 0 ? fail(233) : 0;
}

/* An unsigned 64-bit hexadecimal pattern; 0, or the action's result. */
static int parse_pattern(const char* text, uint64_t* pattern) {
  char* end = NULL;
  errno = 0;
  *pattern = strtoull(text, &end, 16);
  if (*end != '\0') return fail(78);
  if (errno == ERANGE) return fail_with(NODA_STATUS_VALUE_OUT_OF_RANGE, "Value out of range.");
  return 0;
}

static uint64_t parse_count(const char* text) { return strtoull(text, NULL, 0); }

int do_NetworkLoopBackTest(NODA_Node* object, NODA_Node* action, char* params) {
  (void)action;
  LoopTarget t;
  int status = loopback_prelude(object, PARAM(params, 3), PARAM(params, 4), 1, &t);
  if (status != 0) return status;
  const int type = type_of(PARAM(params, 5));
  if (type < 0) return fail_with(NODA_STATUS_INVALID_VALUE, "LoopbackType: Invalid value.");
  if (type == NODA_LOOPBACK_PHY && (status = check_phy_support(&t)) != 0) return status;
  uint64_t pattern = 0;
  if ((status = parse_pattern(PARAM(params, 0), &pattern)) != 0) return status;
  if ((status = check_pair(type, t.source, t.destination)) != 0) return status;
  const uint32_t bytes = (uint32_t)parse_count(PARAM(params, 1));
  if (type == NODA_LOOPBACK_MAC && bytes > NODA_MAC_LOOPBACK_MOST_BYTES) return fail(167);
  const uint32_t loops = (uint32_t)parse_count(PARAM(params, 2));

  uint8_t request[NODA_LOOPBACK_TEST_SIZE] = {0};
  NODA_record_put_u32(request, NODA_LOOPBACK_TYPE, (uint32_t)type);
  NODA_record_put_u32(request, NODA_LOOPBACK_COUNT, loops);
  NODA_record_put_u64(request, NODA_LOOPBACK_PATTERN, pattern);
  NODA_record_put_u32(request, NODA_LOOPBACK_SOURCE, (uint32_t)t.source);
  NODA_record_put_u32(request, NODA_LOOPBACK_DEST, (uint32_t)t.destination);
  NODA_record_put_u32(request, NODA_LOOPBACK_BYTES, bytes);
  const int32_t outcome = ioctl_run_loopback_test(t.device_index, request, t.logical_hba, t.port, t.path);
  if (outcome == 153) return outcome;
  if (outcome != 0) {
    zero_results(t.diagnostics);
    return fail(outcome == 155 || outcome == 198 ? (uint32_t)outcome : 62);
  }
  if ((status = set_loopback_test_status(NODA_record_u32(request, NODA_LOOPBACK_TYPE))) != 0) return status;
  const uint32_t ticks = NODA_record_u32(request, NODA_LOOPBACK_TICKS);
  NODA_TestResults r;
  NODA_compute_test_results(loops, (int64_t)loops - NODA_record_u32(request, NODA_LOOPBACK_SENT),
                            (int64_t)loops - NODA_record_u32(request, NODA_LOOPBACK_RECEIVED), ticks ? ticks : 1, &r);
  return write_results(t.diagnostics, &r);
}

int do_HostToDDRDMATest(NODA_Node* object, NODA_Node* action, char* params) {
  NODA_Node* adapter = object ? object->parent : NULL;
  NODA_Node* diagnostics = object;
  if (!adapter) return 1;
  const int32_t type = NODA_get_controller_type(adapter);
  if (type == NODA_VK_TYPE_FAILED) return 1;
  if (type == VK_TYPE_KORSIT) return fail(259);
  NODA_Node* function = NODA_first_physical_function(adapter);
  if (!function) return 1;
  const int32_t device_index = NODA_get_vk_port_number(function);
  const uint8_t logical_hba = (uint8_t)NODA_get_logical_hba_number(action);
  const uint8_t port = (uint8_t)NODA_get_port_number(action);
  uint64_t pattern = 0;
  int status = parse_pattern(PARAM(params, 0), &pattern);
  if (status != 0) return status;
  uint32_t bytes = (uint32_t)parse_count(PARAM(params, 1)) & ~7u;
  if (bytes > NODA_DMA_BUFFER_SIZE) bytes = NODA_DMA_BUFFER_SIZE;

  uint8_t* record = NODA_malloc(NODA_DMA_TEST_SIZE);
  uint8_t* sent = NODA_malloc(NODA_DMA_BUFFER_SIZE);
  if (!record || !sent) {
    NODA_free(record);
    NODA_free(sent);
    return fail(16);
  }
  memset(record, 0, NODA_DMA_TEST_SIZE);
  NODA_record_put_u64(record, NODA_DMA_PATTERN, pattern);
  NODA_record_put_u32(record, NODA_DMA_BYTES, bytes);
  for (uint32_t i = 0; i < bytes; ++i) record[NODA_DMA_SEND + i] = (uint8_t)(pattern >> (8 * (i % 8)));
  memcpy(sent, record + NODA_DMA_SEND, NODA_DMA_BUFFER_SIZE);

  const uint32_t loops = (uint32_t)parse_count(PARAM(params, 2));
  const int32_t adapter_number = NODA_get_adapter_number(adapter);
  const uint64_t start = noda_plat_tick_ms();
  int64_t miscompares = 0, send_errors = 0;
  int result = 0;
  for (uint32_t i = 0; i < loops; ++i) {
    /* The answer replaces the record; the next loop sends it as it stands. */
    if (ioctl_run_dma_test(device_index, record, logical_hba, port, adapter_number) != 0) {
      zero_results(diagnostics);
      result = fail(63);
      break;
    }
    if (memcmp(record + NODA_DMA_RECEIVE, sent, bytes) != 0) ++miscompares;
    if (NODA_record_u32(record, NODA_DMA_SEND_ERROR) != 0) ++send_errors;
  }
  if (result == 0) {
    const int64_t elapsed = (int64_t)(noda_plat_tick_ms() - start);
    NODA_log(NODA_LOG_INTERNAL, 5, "%s:elapsed %lld ms\n", __func__, (long long)elapsed);
    NODA_TestResults r;
    NODA_compute_test_results(loops, send_errors, miscompares, elapsed, &r);
    result = write_results(diagnostics, &r);
  }
  NODA_free(record);
  NODA_free(sent);
  return result;
}
