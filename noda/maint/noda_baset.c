/*
 * Each action reads the port number from the object's parent group, fills one fixed-size record
 * and sends it to the PHY through the path that target_of works out. The driver answers in the
 * same buffer, so the cable test and the self-test read their results from the record they sent
 * and store them as properties of the object. Clearing counters stores nothing and first checks
 * the controller generation and a support property.
 */
#include "maint/noda_baset.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_controller_record.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_paths.h"
#include "engine/noda_context.h"
#include "engine/noda_status.h"
#include "maint/noda_controller_type.h"

/* Parameters lie back to back in slots of NODA_VALUE_SIZE bytes, so params must reach at least to
   the end of the highest slot used, which is slot 2 in do_SelfTest. */
#define PARAM(params, i) ((params) + (i) * NODA_VALUE_SIZE)

static const char* const k_pairs[] = {"PairA", "PairB", "PairC", "PairD"};

static int pair_code(const char* name) {
  for (int i = 0; i < 4; ++i)
    if (strcasecmp(name, k_pairs[i]) == 0) return i;
  /* An unknown or empty name gives 0, the same code as PairA; a caller that must tell them apart
     has to test the text first. */
  return 0;
}

/* The port group's PortNumber; 0, or the accessor's status. */
static int port_number(NODA_Node* port_group, uint32_t* number) {
  char text[NODA_VALUE_SIZE] = "";
  /* A null group gives 1 without touching the number. */
  int status = port_group ? NODA_get_child_property(port_group, "PortNumber", text) : 1;
  if (status == 0) *number = (uint32_t)strtoul(text, NULL, 10);
  return status;
}

/* Where a node's commands go: its device index, logical HBA and port, on
 * the path of that port. */
typedef struct PhyTarget {
  int32_t device_index;
  uint8_t logical_hba, port;
  int32_t path;
} PhyTarget;

static PhyTarget target_of(NODA_Node* node) {
  PhyTarget t;
  t.device_index = NODA_get_vk_port_number(node);
  t.logical_hba = (uint8_t)NODA_get_logical_hba_number(node);
  t.port = (uint8_t)NODA_get_port_number(node);
  /* The path depends on the port, so the port has to be filled in first. */
  t.path = NODA_get_port_ioctl_path(NODA_get_adapter_number(node), t.port);
  return t;
}

int do_RunTDR(NODA_Node* object, NODA_Node* action, char* params) {
  (void)params;
  uint32_t port = 0;
  /* The port number comes from the object's parent, while the command is routed by the action
     node. */
  int status = port_number(object ? object->parent : NULL, &port);
  if (status != 0) return status;
  const PhyTarget t = target_of(action);
  uint8_t answer[NODA_TDR_SIZE] = {0};
  NODA_record_put_u32(answer, 0, port);
  if (ioctl_run_tdr_test(t.device_index, answer, t.logical_hba, t.port, t.path) != 0) {
    NODA_record_status(218);
    return 1;
  }
  const uint32_t statuses = NODA_record_u32(answer, NODA_TDR_STATUS);
  for (int i = 0; i < 4; ++i) {
    /* A status word of 0x0010 gives PairA 0, PairB 1 and the other two 0, so PairB alone gets no
       length. */
    const uint32_t pair = statuses >> (4 * i) & 0xFu;
    char name[32];
    snprintf(name, sizeof name, "%sResult", k_pairs[i]);
    NODA_set_child_value(object, name, "%u", pair);
    /* A pair without an estimate keeps the length of an earlier run. */
    if (pair != NODA_TDR_NO_LENGTH) {
      snprintf(name, sizeof name, "%sLengthEstimation", k_pairs[i]);
      /* Each length is a word of its own, scaled by ten: PairC is read at byte 4 + 4 * 2 = 12, and
         a raw 3 is stored as 30. */
      NODA_set_child_value(object, name, "%u", NODA_record_u32(answer, NODA_TDR_LENGTHS + 4 * (size_t)i) * 10u);
    }
  }
  NODA_set_child_value(object, "NVPUsed", "%u", NODA_record_u32(answer, NODA_TDR_NVP));
  return 0;
}

int do_SelfTest(NODA_Node* object, NODA_Node* action, char* params) {
  uint32_t port = 0;
  int status = port_number(object ? object->parent : NULL, &port);
  if (status != 0) return status;
  const char* kind = PARAM(params, 0);
  /* Any kind other than Noise and NonLinear, an empty one included, runs the crosstalk test. */
  const uint32_t type = strcasecmp(kind, "Noise") == 0       ? NODA_SELFTEST_NOISE
                        : strcasecmp(kind, "NonLinear") == 0 ? NODA_SELFTEST_NONLINEAR
                                                             : NODA_SELFTEST_CROSSTALK;
  const char* target_pair = PARAM(params, 2);
  /* Without this test pair_code would turn the empty target into PairA. */
  if (type == NODA_SELFTEST_CROSSTALK && target_pair[0] == '\0') {
    NODA_record_status(216);
    return 1;
  }
  uint8_t request[NODA_SELFTEST_SIZE] = {0};
  NODA_record_put_u32(request, 0, port);
  NODA_record_put_u32(request, 4, type);
  NODA_record_put_u32(request, 8, (uint32_t)pair_code(PARAM(params, 1)));
  NODA_record_put_u32(request, 12, type == NODA_SELFTEST_CROSSTALK ? (uint32_t)pair_code(target_pair) : 0);
  const PhyTarget t = target_of(action);
  if (t.path == NODA_PATH_NONE || ioctl_run_selftest(t.device_index, request, t.logical_hba, t.port, t.path) != 0) {
    NODA_record_status(217);
    return 1;
  }
  /* Word 0 carried the port on the way out and holds the result now. */
  NODA_set_child_value(object, "SelfTestResult", "%u", NODA_record_u32(request, 0));
  return 0;
}

int do_ClearCounters(NODA_Node* object, NODA_Node* action, char* params) {
  (void)action, (void)params;
  NODA_Node* port_group = object ? object->parent : NULL;
  if (NODA_get_controller_type(port_group ? port_group->parent : NULL) != VK_TYPE_KESTRUNE) {
    NODA_record_status(325);
    return 1;
  }
  char supported[NODA_VALUE_SIZE] = "";
  int status = NODA_get_child_property(object, "IsClearCountersSupported", supported);
  if (status != 0) return status;
  if (strcasecmp(supported, "True") != 0) {
    NODA_record_status(325);
    return 1;
  }
  uint32_t port = 0;
  if ((status = port_number(port_group, &port)) != 0) return status;
  uint8_t request[NODA_BASET_STATS_SIZE] = {0};
  NODA_record_put_u32(request, 0, port);
  NODA_record_put_u32(request, 4, 1);
  const PhyTarget t = target_of(port_group);
  /* The command's status goes back as it is, with no last status recorded here. */
  return ioctl_get_baseT_stats_v1(t.device_index, request, t.logical_hba, t.port, t.path);
}
