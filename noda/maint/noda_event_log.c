#include "maint/noda_event_log.h"

#include <stdio.h>
#include <string.h>

#include "device/noda_controller_record.h"
#include "device/noda_devstate.h"
#include "device/noda_mbox_catalog.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "maint/noda_controller_type.h"
#include "schema/noda_schema.h"

/* Description texts by event code; the entry's five arguments fill the
 * conversions from the left. */
static const char* const k_descriptions[NODA_EVENT_DESCRIBED_CODES] = {
    "Management firmware load successful",
    "Management firmware out of pre allocated resources",
    "Management firmware out of dynamic memory",
    "Invalid IRB:%x",
    "Invalid CIB:%x",
    "Ioctl with page code:%x timed out, IRB:%x",
    "Session with session_id:%x is in recovery",
    "Ioctl failed: page code:%x, subsystem:%x, IRB:%x, status:%x, addnl status:%x",
    "CRC mismatch stored:%x, calc:%x",
    "Configuration area in flash erased",
    "Multiple spare sector",
    "Missing spare sector",
    "Invalid Sector #:%x",
    "Invalid State #:%x",
    "Invalid Entry",
    "Session count mismatch Error stored:%x, calculated:%x",
    "Config Data Initialized",
    "ISNS initialization error",
    "ISNS resume failed",
    "ISNS terminate failed",
    "Server add failed ip address:%x",
    "Initialization Success",
    "Target redirected to new portal ip Address:%x, port:%x",
    "Initiator Error in Login Response Status Class:%x, Status Detail:%x",
    "Target Error in Login Response Status Class:%x, Status Detail:%x",
    "Check Condition received from target for SCSI CMD opcode:%x",
    "CHAP Negotiation Failed for Target Ip Address:%x, port:%x",
    "ISCSI PDU Format Error for session id:%x",
    "Connection closed unexpectedly for session id:%x",
    "iSCSI Protocol Error, Connection Reset",
    "No reference to this command:%x",
    "Invalid URL in SLP request",
    "SLP Registration failed, error code:%x",
    "SLP DeRegistration failed, error code:%x",
    "SLP FindAttr command failed, error code:%x",
    "SLP FindSrvs command failed, error code:%x",
    "Nucleus failed to create Task",
    "Nucleus failed to create Queue",
    "Send message to queue failed",
    "Receive message from queue failed",
    "Ethernet link is down on Port :%d",
    "Ethernet link is up on Port :%d",
    "No more NET Buffer",
    "DHCP Renew request was NAK'd; But, continue to use current IP",
    "DHCP IP Lease expired; But, continue to use current IP",
    "Port failover to %d success",
    "Port failover to %d failed",
    "Port failover info: 0x%x %d %d %d",
    "Tessguard: XML Loaded: %d bytes",
    "Tessguard: Policy rules loaded",
    "Tessguard: Reconfiguration failed",
    "Tessguard: XML: Could not query EK providers",
    "Tessguard: XML: Unknown IKE algorithm",
    "Tessguard: XML: Unsupported transform option",
    "Tessguard: XML: Unknown transform flag",
    "Tessguard: XML: Could not create tunnel object",
    "Tessguard: XML: Could not allocate tunnel object",
    "Tessguard: XML: Unknown algorithm",
    "Tessguard: XML: Could not set algorithm properties",
    "Tessguard: XML: Could not create policy rule",
    "Tessguard: XML: Invalid IKE group specified",
    "Tessguard: Diffie-Hellman group %u (%u bits)",
    "Tessguard: Lifetime: %u seconds",
    "Tessguard: IKE SA Destroyed",
    "Tessguard: IPSec SA destroyed:",
    "Tessguard: AH inbound [%08x] | outbound [%08x]",
    "Tessguard: ESP inbound [%08x] | outbound [%08x]",
    "Tessguard: Rule selection failure, mask[%04x]",
    "Tessguard: SA selection failure, mask[%04x]",
    "Tessguard: CMI selection failure, mask[%04x]",
    "Tessguard: The maximum number of active Phase-1 SAs reached",
    "Tessguard: The maximum number of active Phase-1 negotiations reached",
    "Tessguard: Maximum QMode negotiations reached, rekey not done",
    "Tessguard: Maximum QMode negotiations reached, incoming rejected",
    "Tessguard: IPSec SA negotiations: %u done, %u successful, %u failed",
    "Tessguard: Rule commit fail",
    "Tessguard: Removing unused rules failed",
    "Tessguard: Overlapping policy block",
    "Tessguard: Too large policy block: size=%u, available size=%u",
    "Tessguard: Could not create service object",
    "Tessguard: Could not allocate service object",
    "Tessguard: Unknown CA flag",
    "Tessguard: Could not store certificate name",
    "Tessguard: Get certificate failed",
    "Tessguard: Get certificate o.k.",
    "Tessguard: Error adding certificate",
    "Tessguard: Error adding CRL",
    "Tessguard: Could not set certificate for tunnel",
    "Tessguard: Could not add aggressive mode secret",
    "Tessguard: Too many active aggressive mode negotiations",
    "Tessguard: Could not store certificate request result",
    "Tessguard: No more authentication keys available",
    "Tessguard: Out of memory while allocating local Phase-1 responder ID",
    "Tessguard: Aborting negotiation",
    "Tessguard: Could not start certificate request operation",
};

static const char* const k_severities[] = {"Informational", "Warning", "Error", "Fatal"};

const char* NODA_event_description_format(uint32_t code) {
  return code < NODA_EVENT_DESCRIBED_CODES ? k_descriptions[code] : NULL;
}

void NODA_describe_event(const uint8_t* entry, char* severity, char* description) {
  const uint16_t level = NODA_record_u16(entry, NODA_EVENT_SEVERITY);
  if (level >= sizeof k_severities / sizeof k_severities[0]) {
    snprintf(severity, NODA_VALUE_SIZE, "INVALID SEVERITY LEVEL!");
    snprintf(description, NODA_VALUE_SIZE, "INVALID Description!!");
    return;
  }
  snprintf(severity, NODA_VALUE_SIZE, "%s", k_severities[level]);
  const char* format = NODA_event_description_format(NODA_record_u16(entry, NODA_EVENT_CODE));
  if (!format) {
    /* The entry's own text may fill its 48 bytes without a terminator. */
    size_t n = strnlen((const char*)entry + NODA_EVENT_ARGS, NODA_EVENT_TEXT_SIZE);
    memcpy(description, entry + NODA_EVENT_ARGS, n);
    description[n] = '\0';
    return;
  }
  uint32_t a[NODA_EVENT_ARG_COUNT];
  for (int i = 0; i < NODA_EVENT_ARG_COUNT; ++i) a[i] = NODA_record_u32(entry, NODA_EVENT_ARGS + 4 * (size_t)i);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  snprintf(description, NODA_VALUE_SIZE, format, a[0], a[1], a[2], a[3], a[4]);
#pragma GCC diagnostic pop
}

/* One EventLogEntry group with its five values; 0, or 1 when the group
 * cannot be created (the 1,025th, for one). */
static int add_entry(NODA_Node* event_log, const uint8_t* entry) {
  NODA_Node* group = create_EventLogEntry(event_log, NULL, NULL, NULL);
  if (!group) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed to create EventLogEntry\n", __func__);
    return 1;
  }
  char severity[NODA_VALUE_SIZE], description[NODA_VALUE_SIZE];
  NODA_describe_event(entry, severity, description);
  NODA_set_child_value(group, "ErrorCode", "%d", NODA_record_u16(entry, NODA_EVENT_CODE));
  NODA_set_child_value(group, "SequenceNumber", "%d", (int32_t)NODA_record_u32(entry, NODA_EVENT_SEQUENCE));
  NODA_set_child_value(group, "TimeStamp", "%d", (int32_t)NODA_record_u32(entry, NODA_EVENT_TIME));
  NODA_set_child_value(group, "Severity", "%s", severity);
  NODA_set_child_value(group, "Description", "%s", description);
  return 0;
}

/* The entries of one answer, never more than the buffer holds. */
static int add_entries(NODA_Node* event_log, const uint8_t* buffer) {
  const uint32_t fit = (NODA_EVENT_LOG_BUFFER_SIZE - NODA_EVENT_LOG_ENTRIES) / NODA_EVENT_ENTRY_SIZE;
  uint32_t count = NODA_record_u32(buffer, NODA_EVENT_LOG_COUNT);
  if (count > fit) count = fit;
  for (uint32_t i = 0; i < count; ++i)
    if (add_entry(event_log, buffer + NODA_EVENT_LOG_ENTRIES + (size_t)i * NODA_EVENT_ENTRY_SIZE) != 0) return 1;
  return 0;
}

/* Deletes every EventLogEntry, walking the instance ring once. */
static int delete_entries(NODA_Node* event_log) {
  NODA_Node* entry = NODA_find_first_instance(event_log, "EventLogEntry");
  while (entry) {
    NODA_Node* next = NODA_next_instance(entry);
    int status = NODA_delete_node(entry);
    if (status != 0) return status;
    entry = next;
  }
  return 0;
}

static int32_t read_log(int32_t device_index, uint8_t* buffer, uint32_t start, uint8_t domain, uint8_t port,
                        int32_t adapter) {
  memset(buffer, 0, NODA_EVENT_LOG_BUFFER_SIZE);
  NODA_record_put_u32(buffer, NODA_EVENT_LOG_START, start);
  return ioctl_get_event_log(device_index, buffer, NODA_EVENT_LOG_BUFFER_SIZE, domain, port, adapter);
}

int NODA_read_event_log(int32_t device_index, uint8_t domain, uint8_t port, NODA_Node* adapter) {
  NODA_Node* event_log = adapter ? NODA_find_child(adapter, "EventLog", NODA_KIND_GROUP) : NULL;
  if (!event_log) return 1;
  int status = delete_entries(event_log);
  if (status != 0) return status;
  uint8_t* buffer = NODA_malloc(NODA_EVENT_LOG_BUFFER_SIZE);
  if (!buffer) {
    NODA_record_status(16);
    return 1;
  }
  const int32_t adapter_number = NODA_get_adapter_number(adapter);
  int result = 1;
  int32_t outcome = read_log(device_index, buffer, 0, domain, port, adapter_number);
  if (outcome != 0 && outcome != 31) {
    NODA_record_status(112);
    goto done;
  }
  if (add_entries(event_log, buffer) != 0) goto done;
  if (outcome == 31) {
    /* More entries than one buffer holds: once more from the next one. */
    const uint32_t received = NODA_record_u32(buffer, NODA_EVENT_LOG_COUNT);
    outcome = read_log(device_index, buffer, received + 1, domain, port, adapter_number);
    if (outcome != 0 && outcome != 31) {
      NODA_record_status(112);
      goto done;
    }
    if (add_entries(event_log, buffer) != 0) goto done;
  }
  result = 0;
done:
  NODA_free(buffer);
  return result;
}

/* The adapter of an EventLog action and the function it is asked through;
 * 0, or the action's result. */
static int event_log_target(NODA_Node* object, NODA_Node** adapter, NODA_Node** function) {
  *adapter = object ? NODA_find_enclosing_group(object, "Vandrel") : NULL;
  if (!*adapter) return 1;
  const int32_t type = NODA_get_controller_type(*adapter);
  if (type == NODA_VK_TYPE_FAILED) return 1;
  if (type == VK_TYPE_KORSIT) {
    NODA_record_status(259);
    return 1;
  }
  *function = NODA_first_physical_function(*adapter);
  return *function ? 0 : 1;
}

static int read_through(NODA_Node* adapter, NODA_Node* function) {
  return NODA_read_event_log(NODA_get_vk_port_number(function), 0, (uint8_t)NODA_get_port_number(function), adapter);
}

int do_RefreshEventLog(NODA_Node* object, NODA_Node* action, char* params) {
  (void)action, (void)params;
  if (noda_glob.virtual_function) {
    NODA_record_status(256);
    return 1;
  }
  NODA_Node *adapter = NULL, *function = NULL;
  int status = event_log_target(object, &adapter, &function);
  return status != 0 ? status : read_through(adapter, function);
}

int do_ClearEventLog(NODA_Node* object, NODA_Node* action, char* params) {
  (void)action, (void)params;
  NODA_Node *adapter = NULL, *function = NULL;
  int status = event_log_target(object, &adapter, &function);
  if (status != 0) return status;
  uint8_t request[NODA_EVENT_LOG_CLEAR_SIZE] = {0};
  int32_t outcome = ioctl_clear_event_log(NODA_get_vk_port_number(function), request, 0,
                                          (uint8_t)NODA_get_port_number(function), NODA_get_adapter_number(adapter));
  if (outcome != 0) {
    NODA_record_status(113);
    return outcome;
  }
  return read_through(adapter, function);
}
