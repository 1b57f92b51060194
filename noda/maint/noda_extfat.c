/*
 * Keeps a controller's trace log settings in step between the property tree and the firmware, and
 * writes the firmware's log to a file. Each entry point turns the adapter into an ExtFatTarget,
 * allocates one large buffer and uses it for both requests and answers. Settings are changed by
 * reading the configuration record, patching it in place and sending it back whole. Module and
 * mode groups are paired with records by position alone, so the groups must stay in the order in
 * which build_modules created them.
 */
#include "maint/noda_extfat.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "device/noda_controller_record.h"
#include "device/noda_mbox_catalog.h"
#include "device/noda_os.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "maint/noda_controller_type.h"
#include "maint/noda_record64.h"
#include "schema/noda_schema.h"

/* Indexed by the mode byte of an entry. store_trace_levels later compares the Mode property with
   "UART" and "RAM", so these spellings link the tree to the two action parameters. */
static const char* const k_mode_names[] = {"UART", "RAM", "NVRAM", "TFTP"};

/* The function every ExtFAT command goes through (the controller's first
 * iSCSI function, else its first NIC function) and its addressing. */
typedef struct ExtFatTarget {
  /* Taken from the chosen function, like the port; the adapter number comes from the controller
     itself. */
  int32_t device_index;
  uint8_t port;
  int32_t adapter_number;
} ExtFatTarget;

/* Returns 1 for a null adapter or one without a physical function, and then leaves '*t' unset.
   Callers must therefore stop before sending anything. */
static int extfat_target(NODA_Node* adapter, ExtFatTarget* t) {
  NODA_Node* function = adapter ? NODA_first_physical_function(adapter) : NULL;
  if (!function) return 1;
  t->device_index = NODA_get_vk_port_number(function);
  t->port = (uint8_t)NODA_get_port_number(function);
  t->adapter_number = NODA_get_adapter_number(adapter);
  return 0;
}

/* The signature shared by the commands that use the large buffer, which lets send_extfat supply
   size and addressing in one place. The snapshot configuration command has a different one and is
   called directly. */
typedef int32_t (*ExtFatCommand)(int32_t, void*, uint32_t, uint8_t, uint8_t, int32_t);

static int32_t send_extfat(ExtFatCommand command, const ExtFatTarget* t, uint8_t* buffer) {
  return command(t->device_index, buffer, NODA_EXTFAT_BUFFER_SIZE, 0, t->port, t->adapter_number);
}

/* The selector sits at offset 0, where the answer puts the most log entries. After a successful
   read that word is data again, so the record can go back to the firmware without being cleaned
   up. */
static int32_t read_config(const ExtFatTarget* t, uint8_t* buffer, uint32_t selector) {
  memset(buffer, 0, NODA_EXTFAT_CLEARED_HEAD);
  NODA_record_put_u32(buffer, NODA_EXTFAT_SELECTOR, selector);
  return send_extfat(ioctl_get_extfat_capabilites, t, buffer);
}

/* --- walking the configuration record --------------------------------------- */

/* Entries of a module record as the record's length counts them (1 to 4). */
static uint32_t mode_slots(uint32_t count) { return count == 0 ? 1 : count; }

/* The offset of module record 'index', or 0 when the record has no such
 * module or it lies past the answer's end. */
static size_t module_offset(const uint8_t* record, uint32_t index) {
  /* Module records vary in length, so a module can only be reached by walking over those before
     it. With two modes in the first module, which starts at 20, the second starts at 20 + 40 + 2 *
     16 = 92. Since modules start at 20, an offset of 0 is free to mean "none". */
  const uint32_t modules = NODA_record_u32(record, NODA_EXTFAT_MODULE_COUNT);
  size_t at = NODA_EXTFAT_MODULES;
  for (uint32_t i = 0; i < modules; ++i) {
    /* Covers the fixed 40 bytes of the module record, enough to read its text, id and mode count.
       Its entries are checked one by one in entry_offset. */
    if (at + NODA_EXTFAT_MODE_ENTRIES > NODA_EXTFAT_BUFFER_SIZE) return 0;
    if (i == index) return at;
    const uint32_t count = NODA_record_u32(record, at + NODA_EXTFAT_MODE_COUNT);
    /* A count above 4 gives no usable length, so the walk cannot find the next module and gives
       up. */
    if (count > NODA_EXTFAT_MAX_MODES) return 0;
    /* A module that counts no modes still occupies one entry, 40 + 16 = 56 bytes. */
    at += NODA_EXTFAT_MODE_ENTRIES + (size_t)NODA_EXTFAT_MODE_SIZE * mode_slots(count);
  }
  return 0;
}

/* The offset of entry 'index' of the module at 'module', or 0 when it
 * lies past the answer's end. */
static size_t entry_offset(size_t module, uint32_t index) {
  /* For a module at 20, entry 1 lies at 20 + 40 + 16 = 76. The index is not compared with the
     module's own mode count; that is left to the caller. */
  const size_t at = module + NODA_EXTFAT_MODE_ENTRIES + (size_t)NODA_EXTFAT_MODE_SIZE * index;
  /* The whole entry must fit, so the last accepted offset is 64000 - 16 = 63984. */
  return at + NODA_EXTFAT_MODE_SIZE <= NODA_EXTFAT_BUFFER_SIZE ? at : 0;
}

/* --- writing the properties --------------------------------------------------- */

static void fill_extfat_data(NODA_Node* extfat, const uint8_t* r) {
  const uint8_t type = r[NODA_EXTFAT_LOGGING_TYPE];
  /* The mask keeps the index inside the four names below: a word of 7 becomes 3 and reads
     "UART,RAM". */
  const uint32_t destinations = NODA_record_u32(r, NODA_EXTFAT_DESTINATIONS) & 0x3u;
  static const char* const k_destinations[] = {"Unknown", "UART", "RAM", "UART,RAM"};
  NODA_set_child_value(extfat, "MaxLogEntries", "%d", (int32_t)NODA_record_u32(r, NODA_EXTFAT_MAX_ENTRIES));
  NODA_set_child_value(extfat, "LogEntrySize", "%d", (int32_t)NODA_record_u32(r, NODA_EXTFAT_ENTRY_SIZE));
  NODA_set_child_value(extfat, "LoggingType", "%s", type == 0 ? "synchronous" : type == 1 ? "asynchronous" : "Unknown");
  NODA_set_child_value(extfat, "MaxLoggingFunctions", "%d", r[NODA_EXTFAT_MAX_FUNCTIONS]);
  NODA_set_child_value(extfat, "MaxLoggingPorts", "%d", r[NODA_EXTFAT_MAX_PORTS]);
  NODA_set_child_value(extfat, "SupportedModes", "%s", k_destinations[destinations]);
  NODA_set_child_value(extfat, "NumberOfModules", "%d", (int32_t)NODA_record_u32(r, NODA_EXTFAT_MODULE_COUNT));
}

static void fill_module(NODA_Node* module, const uint8_t* m) {
  /* One byte more than the field, which leaves room for a terminator when the text fills all 32
     bytes. */
  char text[NODA_EXTFAT_MODULE_TEXT_SIZE + 1];
  NODA_record_text(m, NODA_EXTFAT_MODULE_TEXT, NODA_EXTFAT_MODULE_TEXT_SIZE, text);
  NODA_set_child_value(module, "ModuleString", "%s", text);
  NODA_set_child_value(module, "ModuleId", "%d", (int32_t)NODA_record_u32(m, NODA_EXTFAT_MODULE_ID));
}

/* The three values of a mode; the masks with "0x" or as bare digits. */
static void fill_mode_values(NODA_Node* mode, const uint8_t* e, int prefixed) {
  NODA_set_child_value(mode, "TraceLevel", "%d", (int32_t)NODA_record_u32(e, NODA_EXTFAT_TRACE_LEVEL));
  NODA_set_child_value(mode, "PortMask", prefixed ? "0x%x" : "%x", NODA_record_u16(e, NODA_EXTFAT_PORT_MASK));
  /* The cast matches %llx on platforms where uint64_t is a plain unsigned long. */
  NODA_set_child_value(mode, "PCIFunctionMask", prefixed ? "0x%llx" : "%llx",
                       (unsigned long long)NODA_record_u64(e, NODA_EXTFAT_FUNCTION_MASK));
}

static void fill_mode(NODA_Node* mode, const uint8_t* e, int prefixed) {
  const uint8_t kind = e[NODA_EXTFAT_MODE];
  /* A kind of 4 or more has no name, and the Mode property is then left as it was. */
  if (kind < sizeof k_mode_names / sizeof k_mode_names[0]) NODA_set_child_value(mode, "Mode", "%s", k_mode_names[kind]);
  fill_mode_values(mode, e, prefixed);
}

/* --- start-up ------------------------------------------------------------------ */

/* The module and mode groups of a default configuration; 0, or 1 when a
 * group cannot be created. The walk stops where the answer ends. */
static int build_modules(NODA_Node* extfat, const uint8_t* record) {
  /* Walks the record like module_offset but in one pass, creating groups on the way. Groups made
     before a failure or an early stop stay in the tree. */
  const uint32_t modules = NODA_record_u32(record, NODA_EXTFAT_MODULE_COUNT);
  size_t at = NODA_EXTFAT_MODULES;
  for (uint32_t i = 0; i < modules; ++i) {
    if (at + NODA_EXTFAT_MODE_ENTRIES > NODA_EXTFAT_BUFFER_SIZE) break;
    NODA_Node* module = create_ExtFATModule(extfat, NULL, NULL, NULL);
    if (!module) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:initialize EXTFATModule failed\n", __func__);
      return 1;
    }
    fill_module(module, record + at);
    const uint32_t count = NODA_record_u32(record, at + NODA_EXTFAT_MODE_COUNT);
    /* The module group exists by now but gets no modes. The walk ends here without an error
       because the next record cannot be located. */
    if (count > NODA_EXTFAT_MAX_MODES) break;
    /* Two mode groups a module, from its first two entries. */
    for (uint32_t m = 0; m < 2; ++m) {
      const size_t e = entry_offset(at, m);
      if (e == 0) return 0;
      NODA_Node* mode = create_ExtFATMode(module, NULL, NULL, NULL);
      if (!mode) {
        NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:initialize_ExtFATMode failed\n", __func__);
        return 1;
      }
      fill_mode(mode, record + e, 1);
    }
    /* A module without modes ends the walk, so records after it get no groups. */
    if (count == 0) break;
    /* The count is 1 to 4 here, so it can be used directly where module_offset needs mode_slots. */
    at += NODA_EXTFAT_MODE_ENTRIES + (size_t)NODA_EXTFAT_MODE_SIZE * count;
  }
  return 0;
}

int NODA_extfat_modules(NODA_Node* adapter) {
  const int32_t type = NODA_get_controller_type(adapter);
  if (type == NODA_VK_TYPE_FAILED) return 1;
  /* Korsit controllers are turned away before any command is sent, with a status of their own
     (259). */
  if (type == VK_TYPE_KORSIT) {
    NODA_record_status(259);
    return 1;
  }
  ExtFatTarget t;
  /* The ExtFATData group has to be in the tree already; only the groups below it are created here. */
  NODA_Node* extfat = NODA_find_child(adapter, "ExtFATData", NODA_KIND_GROUP);
  if (!extfat || extfat_target(adapter, &t) != 0) return 1;
  uint8_t* buffer = NODA_malloc(NODA_EXTFAT_BUFFER_SIZE);
  if (!buffer) {
    NODA_record_status(16);
    return 1;
  }
  /* Stays 1 unless the configuration is read and its groups are built, so both ways through reach
     the single NODA_free. */
  int result = 1;
  if (read_config(&t, buffer, NODA_EXTFAT_SELECT_DEFAULT) != 0) {
    NODA_record_status(201);
  } else {
    fill_extfat_data(extfat, buffer);
    result = build_modules(extfat, buffer);
  }
  NODA_free(buffer);
  return result;
}

/* --- one mode ---------------------------------------------------------------------- */

/* The parts a mode group's accessor works with. */
typedef struct ModeContext {
  NODA_Node* mode;
  NODA_Node* module;
  NODA_Node* extfat;
  ExtFatTarget target;
} ModeContext;

/* Climbs from the mode group through module and ExtFATData to the controller, passing null upward
   if a parent is missing. A missing controller then makes extfat_target fail. */
static int mode_context(NODA_Node* mode, ModeContext* c) {
  c->mode = mode;
  c->module = mode ? mode->parent : NULL;
  c->extfat = c->module ? c->module->parent : NULL;
  NODA_Node* adapter = c->extfat ? c->extfat->parent : NULL;
  /* The instance numbers are later cast to unsigned and used as record indexes, so a negative one
     must be refused here. */
  if (NODA_instance_number(c->mode) < 0 || NODA_instance_number(c->module) < 0) return 1;
  return extfat_target(adapter, &c->target);
}

/* The current configuration read into 'buffer' and the offset of the
 * mode's entry among the module's first 'entries'; 0, or 1 (a failed
 * read records 201). */
static int find_mode_entry(const ModeContext* c, uint8_t* buffer, uint32_t entries, size_t* entry) {
  /* The buffer is left holding the whole current record, which set_extfat_data relies on when it
     patches an entry and sends the record back. */
  if (read_config(&c->target, buffer, NODA_EXTFAT_SELECT_CURRENT) != 0) {
    NODA_record_status(201);
    return 1;
  }
  const size_t module = module_offset(buffer, (uint32_t)NODA_instance_number(c->module));
  const uint32_t index = (uint32_t)NODA_instance_number(c->mode);
  /* 'entries' is the caller's limit: 2 for reading, matching the two mode groups of a module, and
     4 for writing. Neither failure on this line records a status. */
  if (module == 0 || index >= entries) return 1;
  *entry = entry_offset(module, index);
  return *entry == 0;
}

static int get_extfat_data(const ModeContext* c) {
  uint8_t* buffer = NODA_malloc(NODA_EXTFAT_BUFFER_SIZE);
  if (!buffer) {
    NODA_record_status(16);
    return 1;
  }
  size_t entry = 0;
  int result = find_mode_entry(c, buffer, 2, &entry);
  /* One read refreshes all three values of the mode, whichever of them was asked for. The accessor
     then takes its answer from the stored text. */
  if (result == 0) fill_mode_values(c->mode, buffer + entry, 1);
  NODA_free(buffer);
  return result;
}

/* Returns the status it sets, so that a check can end with "return reject(...)". */
static int reject(const char* message) {
  NODA_set_last_status(NODA_STATUS_INVALID_VALUE, message);
  return NODA_STATUS_INVALID_VALUE;
}

/* 2^bits - 1 as the firmware's bound, in floating point. */
static double mask_bound(long bits) {
  /* A bound of 4 gives 15 and one of 8 gives 255. Doubling a floating-point number avoids the
     integer shift by 64 that C leaves undefined. A bound of zero or less gives 0 and admits only
     an empty mask; 1024 doublings reach infinity, so further ones would change nothing. */
  double bound = 1.0;
  for (long i = 0; i < bits && i < 1024; ++i) bound *= 2.0;
  return bound - 1.0;
}

/* A mask text: "0x" or "0X" and hexadecimal digits. */
static int check_hex_text(const char* text) {
  if (strncasecmp(text, "0x", 2) != 0) return reject("Invalid value. Value should be in hex-decimal format.");
  /* The digits must run to the end of the text, so "0x1g" is refused instead of being read as 1. */
  if (strspn(text + 2, "0123456789abcdefABCDEF") != strlen(text + 2))
    return reject("Invalid value. The valid values are 0-9, a-f and A-F.");
  return 0;
}

/* Changes one field of one mode by read, patch and send. The value is checked before the buffer is
   allocated, so a rejected text causes no firmware command. A name other than the two masks is
   taken as the trace level. The stored property text is not touched here; the next get reads it
   back from the firmware. */
static int set_extfat_data(const ModeContext* c, const char* name, const char* text) {
  char functions[NODA_VALUE_SIZE] = "", ports[NODA_VALUE_SIZE] = "";
  if (NODA_get_child_property(c->extfat, "MaxLoggingFunctions", functions) != 0 ||
      NODA_get_child_property(c->extfat, "MaxLoggingPorts", ports) != 0)
    return 1;
  const int is_ports = strcasecmp(name, "PortMask") == 0;
  const int is_functions = strcasecmp(name, "PCIFunctionMask") == 0;
  uint16_t port_mask = 0;
  uint64_t function_mask = 0;
  if (is_ports || is_functions) {
    int status = check_hex_text(text);
    if (status != 0) return status;
  }
  if (is_ports) {
    port_mask = (uint16_t)(strtoull(text, NULL, 0) & 0xFFFFu);
    /* With MaxLoggingPorts at 4 the bound is 15: "0xF" passes and "0x10" is rejected. */
    if ((double)port_mask > mask_bound(strtol(ports, NULL, 10)))
      return reject("Invalid value. Please check MaxLoggingPorts property for valid PortMask.");
  } else if (is_functions) {
    /* Seventeen characters are taken unchecked; eighteen or more mean
     * every function. */
    const size_t length = strlen(text);
    /* The length includes "0x", so sixteen characters hold at most 14 digits. With
       MaxLoggingFunctions at 8 the bound is 255, and "0x100" is rejected. */
    function_mask = length < 18 ? strtoull(text, NULL, 16) : UINT64_MAX;
    if (length <= 16 && (double)function_mask > mask_bound(strtol(functions, NULL, 10)))
      return reject("Invalid value. Please check MaxLoggingFunctions property for valid PCIFunctionMask.");
  }

  uint8_t* buffer = NODA_malloc(NODA_EXTFAT_BUFFER_SIZE);
  if (!buffer) {
    NODA_record_status(16);
    return 1;
  }
  size_t entry = 0;
  int result = 1;
  if (find_mode_entry(c, buffer, NODA_EXTFAT_MAX_MODES, &entry) == 0) {
    /* Cannot be 0 here, because find_mode_entry has just found this module in the same buffer. */
    const size_t module = module_offset(buffer, (uint32_t)NODA_instance_number(c->module));
    const uint32_t count = NODA_record_u32(buffer, module + NODA_EXTFAT_MODE_COUNT);
    /* Narrows the limit of 4 used above to the entries this module really has. Writing beyond them
       would alter the module record that follows. */
    if ((uint32_t)NODA_instance_number(c->mode) < mode_slots(count)) {
      if (is_ports)
        NODA_record_put_u16(buffer, entry + NODA_EXTFAT_PORT_MASK, port_mask);
      else if (is_functions)
        NODA_record_put_u64(buffer, entry + NODA_EXTFAT_FUNCTION_MASK, function_mask);
      else
        NODA_record_put_u32(buffer, entry + NODA_EXTFAT_TRACE_LEVEL, (uint32_t)strtoul(text, NULL, 10));
      result = 0;
      /* The whole record goes back, so settings of other modules and modes are returned as they
         were just read. */
      if (send_extfat(ioctl_set_extfat_capabilites, &c->target, buffer) != 0) {
        NODA_record_status(203);
        result = 1;
      }
    }
  }
  NODA_free(buffer);
  return result;
}

/* A set hands the text to set_extfat_data and may return the invalid-value status. A get asks the
   firmware first and then copies the refreshed text into 'value', which must hold NODA_VALUE_SIZE
   bytes. */
int extfat_mode_accessor(NODA_Node* property, char* value, int mode) {
  ModeContext c;
  if (!property || mode_context(property->parent, &c) != 0) return 1;
  if (mode == NODA_ACCESS_SET) return set_extfat_data(&c, property->name, value);
  int status = get_extfat_data(&c);
  if (status != 0) return status;
  snprintf(value, NODA_VALUE_SIZE, "%s", NODA_stored_value(property));
  return 0;
}

/* --- every module ------------------------------------------------------------------- */

static int is_yes(const char* text) { return strcasecmp(text, "Yes") == 0; }

/* The trace level into the entries of the chosen modes ('kind' null:
 * every mode) of every module group beside its record. 0, or 1 when a
 * Mode cannot be read. */
static int store_trace_levels(NODA_Node* extfat, uint8_t* record, const char* kind, uint32_t level) {
  /* Counts module groups in step with module records; 'm' does the same for modes and also
     advances past modes that are not chosen. */
  uint32_t index = 0;
  for (NODA_Node* module = NODA_find_first_instance(extfat, "ExtFATModule"); module;
       module = NODA_next_instance(module), ++index) {
    const size_t at = module_offset(record, index);
    if (at == 0) break;
    const uint32_t entries = mode_slots(NODA_record_u32(record, at + NODA_EXTFAT_MODE_COUNT));
    uint32_t m = 0;
    for (NODA_Node* mode = NODA_find_first_instance(module, "ExtFATMode"); mode && m < entries;
         mode = NODA_next_instance(mode), ++m) {
      const size_t e = entry_offset(at, m);
      if (e == 0) break;
      char name[NODA_VALUE_SIZE] = "";
      /* Earlier entries in the buffer may already be changed, but the caller does not send the
         record after a failure, so the firmware keeps its settings. */
      if (NODA_get_child_property(mode, "Mode", name) != 0) return 1;
      if (!kind || strcasecmp(name, kind) == 0) NODA_record_put_u32(record, e + NODA_EXTFAT_TRACE_LEVEL, level);
    }
  }
  return 0;
}

/* Two empty answers or two "Yes" choose every mode, including those that are neither UART nor RAM.
   "Yes" for one alone chooses that destination, and "No" with an empty answer chooses none. */
static int set_extfat_modes(NODA_Node* extfat, uint32_t level, const char* uart, const char* ram) {
  const int uart_given = uart[0] != '\0', ram_given = ram[0] != '\0';
  /* Two refusals are a success with nothing to do, settled before the firmware is asked. */
  if (uart_given && ram_given && strcasecmp(uart, "No") == 0 && strcasecmp(ram, "No") == 0) return 0;
  ExtFatTarget t;
  if (!extfat || extfat_target(extfat->parent, &t) != 0) return 1;
  uint8_t* buffer = NODA_malloc(NODA_EXTFAT_BUFFER_SIZE);
  if (!buffer) {
    NODA_record_status(16);
    return 1;
  }
  /* A failed read passes the command's own status up without recording it; the two actions record
     211 or 212 for it. */
  int32_t result = read_config(&t, buffer, NODA_EXTFAT_SELECT_CURRENT);
  if (result == 0) {
    const int every = (!uart_given && !ram_given) || (is_yes(uart) && is_yes(ram));
    /* "" matches no mode: neither destination was asked for. */
    const char* kind = every ? NULL : is_yes(uart) ? "UART" : is_yes(ram) ? "RAM" : "";
    result = store_trace_levels(extfat, buffer, kind, level);
    if (result == 0 && send_extfat(ioctl_set_extfat_capabilites, &t, buffer) != 0) {
      NODA_log(NODA_LOG_INTERNAL, NODA_LOG_ERROR, "%s:Failed\n", __func__);
      NODA_record_status(203);
      result = 1;
    }
  }
  NODA_free(buffer);
  return result;
}

/* The parameters lie in one block of equal slots of NODA_VALUE_SIZE bytes, so number 2 starts at 2
   * NODA_VALUE_SIZE. */
#define PARAM(params, i) ((params) + (i) * NODA_VALUE_SIZE)

/* Takes the level, then the UART and the RAM answer. A level that is not a number is read as 0. */
int do_EnableLoggingOnAllModules(NODA_Node* object, NODA_Node* action, char* params) {
  (void)action;
  const uint32_t level = (uint32_t)strtoul(PARAM(params, 0), NULL, 10);
  int result = set_extfat_modes(object, level, PARAM(params, 1), PARAM(params, 2));
  if (result != 0) NODA_record_status(211);
  return result;
}

/* Disabling means storing level 255. There is no level parameter, so the UART answer is parameter
   0 here, not 1. */
int do_DisableLoggingOnAllModules(NODA_Node* object, NODA_Node* action, char* params) {
  (void)action;
  int result = set_extfat_modes(object, NODA_EXTFAT_DISABLED_LEVEL, PARAM(params, 0), PARAM(params, 1));
  if (result != 0) NODA_record_status(212);
  return result;
}

/* Rewrites the existing groups from a configuration, masks as bare
 * digits. 1 when there is no module group or one has no mode group. */
static int rewrite_groups(NODA_Node* extfat, const uint8_t* record) {
  /* Overwrites values in place and creates no groups, so modules in the record beyond the existing
     groups are not shown. */
  fill_extfat_data(extfat, record);
  NODA_Node* module = NODA_find_first_instance(extfat, "ExtFATModule");
  if (!module) return 1;
  int result = 0;
  for (uint32_t index = 0; module; module = NODA_next_instance(module), ++index) {
    const size_t at = module_offset(record, index);
    if (at == 0) break;
    fill_module(module, record + at);
    NODA_Node* mode = NODA_find_first_instance(module, "ExtFATMode");
    /* The missing mode group is remembered as a failure, while the remaining modules are still
       rewritten. */
    if (!mode) result = 1;
    for (uint32_t m = 0; mode; mode = NODA_next_instance(mode), ++m) {
      const size_t e = entry_offset(at, m);
      if (e == 0) break;
      fill_mode(mode, record + e, 0);
    }
  }
  return result;
}

/* Reads the default configuration and sends the same buffer back as the current one. The groups
   are rewritten only after the firmware has accepted it, so a refused configuration does not
   appear in the tree. */
int do_SetDefaultLoggingConfiguration(NODA_Node* object, NODA_Node* action, char* params) {
  (void)action, (void)params;
  ExtFatTarget t;
  if (!object || extfat_target(object->parent, &t) != 0) return 1;
  uint8_t* buffer = NODA_malloc(NODA_EXTFAT_BUFFER_SIZE);
  if (!buffer) {
    NODA_record_status(16);
    return 1;
  }
  int result = 1;
  if (read_config(&t, buffer, NODA_EXTFAT_SELECT_DEFAULT) != 0)
    NODA_record_status(201);
  else if (send_extfat(ioctl_set_extfat_capabilites, &t, buffer) != 0)
    NODA_record_status(203);
  else
    result = rewrite_groups(object, buffer);
  NODA_free(buffer);
  return result;
}

/* --- the ARM log ------------------------------------------------------------------- */

/* The firmware's string table into a new private scratch file (the file
 * stays open, at its start). Null when it cannot be had (207 when the
 * firmware failed). */
static FILE* read_extfat_string_table(const ExtFatTarget* t, uint8_t* buffer, char* path) {
  /* On success the caller owns both the open file and its path and has to discard them together. */
  FILE* file = NODA_create_scratch_file("arm_string_table", path);
  if (!file) return NULL;
  for (uint32_t offset = 0;;) {
    memset(buffer, 0, NODA_EXTFAT_CLEARED_HEAD);
    NODA_record_put_u32(buffer, NODA_STRINGS_OFFSET, offset);
    NODA_record_put_u32(buffer, NODA_STRINGS_WANTED, NODA_STRINGS_MOST);
    if (send_extfat(ioctl_read_extfat_string_table, t, buffer) != 0) {
      NODA_discard_scratch_file(file, path);
      NODA_record_status(207);
      return NULL;
    }
    uint32_t returned = NODA_record_u32(buffer, NODA_STRINGS_RETURNED);
    /* Limits the write to the buffer: 8 + 62992 = 63000 bytes, below 64000. */
    if (returned > NODA_STRINGS_MOST) returned = NODA_STRINGS_MOST;
    /* An empty answer ends the loop even if bytes are said to remain, since the same offset would
       be asked for again. */
    if (returned == 0) break;
    if (fwrite(buffer + NODA_STRINGS_DATA, 1, returned, file) != returned) {
      NODA_discard_scratch_file(file, path);
      return NULL;
    }
    /* A table of 150000 bytes can arrive as 62992, 62992 and 24016 bytes, asked for at offsets 0,
       62992 and 125984. */
    offset += returned;
    if (NODA_record_u32(buffer, NODA_STRINGS_REMAINING) == 0) break;
  }
  /* Flushing brings out delayed write errors before the table is used, and the rewind is needed
     because copy_file reads from the current position. */
  if (fflush(file) != 0 || fseek(file, 0, SEEK_SET) != 0) {
    NODA_discard_scratch_file(file, path);
    return NULL;
  }
  return file;
}

static int copy_file(FILE* from, FILE* to) {
  char chunk[8192];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, from)) > 0)
    if (fwrite(chunk, 1, n, to) != n) return 1;
  /* fread returns 0 both at the end and on an error; ferror tells them apart. */
  return ferror(from) ? 1 : 0;
}

/* One snapshot answer into 'buffer'; the entries it returned (never more
 * than asked or than the buffer holds), or -1 when the firmware failed. */
static int64_t retrieve_snapshot(const ExtFatTarget* t, uint8_t* buffer, uint32_t flash, uint32_t first) {
  memset(buffer, 0, NODA_EXTFAT_CLEARED_HEAD);
  NODA_record_put_u32(buffer, NODA_SNAPSHOT_FLASH, flash);
  NODA_record_put_u32(buffer, NODA_SNAPSHOT_FIRST, first);
  NODA_record_put_u32(buffer, NODA_SNAPSHOT_WANTED, NODA_SNAPSHOT_MOST);
  if (send_extfat(ioctl_retrieve_extfat_snapshot, t, buffer) != 0) return -1;
  uint32_t n = NODA_record_u32(buffer, NODA_SNAPSHOT_COUNT);
  /* 998 entries end at 4 + 998 * 64 = 63876, inside the buffer. */
  return n > NODA_SNAPSHOT_MOST ? NODA_SNAPSHOT_MOST : n;
}

static int write_entries(FILE* out, const uint8_t* buffer, int64_t n) {
  /* 'n' must not be negative, as the cast would turn it into a huge size; both callers rule out -1
     first. */
  const size_t bytes = (size_t)n * NODA_SNAPSHOT_ENTRY_SIZE;
  return fwrite(buffer + NODA_SNAPSHOT_ENTRIES, 1, bytes, out) == bytes ? 0 : 1;
}

/* RAM and DDR: as many entries as the configured snapshot holds. */
static int retrieve_volatile(const ExtFatTarget* t, FILE* out, uint8_t* buffer, uint32_t total) {
  for (uint32_t first = 0, remaining = total; remaining > 0;) {
    const int64_t n = retrieve_snapshot(t, buffer, 0, first);
    /* An answer without entries while some remain would ask for ever. */
    if (n <= 0) {
      NODA_record_status(206);
      return 1;
    }
    if (write_entries(out, buffer, n) != 0) return 1;
    /* Tested before subtracting, because 'remaining' is unsigned and would wrap. With a total of
       1500, a first answer of 998 leaves 502, and any second answer of 502 or more ends the loop.
       That last answer has already been written whole. */
    if ((uint32_t)n >= remaining) break;
    first += (uint32_t)n;
    remaining -= (uint32_t)n;
  }
  return 0;
}

/* FLASH: until an answer without entries. */
static int retrieve_flash(const ExtFatTarget* t, FILE* out, uint8_t* buffer) {
  for (uint32_t first = 0;;) {
    const int64_t n = retrieve_snapshot(t, buffer, 1, first);
    if (n < 0) {
      NODA_record_status(206);
      return 1;
    }
    /* A first answer of no entries or a single one counts as an empty log (205). It must come
       before the test for 0, which would report success. */
    if (first == 0 && n <= 1) {
      NODA_record_status(205);
      return 1;
    }
    if (n == 0) return 0;
    if (write_entries(out, buffer, n) != 0) return 1;
    first += (uint32_t)n;
  }
}

/* Writes the string table and then the log entries into the caller's file. A source other than
   "FLASH" takes the snapshot path. The string table and the entries share one buffer, so the table
   is moved to a scratch file first. */
int do_RetrieveARMLog(NODA_Node* object, NODA_Node* action, char* params) {
  (void)action;
  const char* name = PARAM(params, 0);
  const int flash = strcasecmp(PARAM(params, 1), "FLASH") == 0;
  ExtFatTarget t;
  if (!object || extfat_target(object->parent, &t) != 0) return 1;
  uint8_t* buffer = NODA_malloc(NODA_EXTFAT_BUFFER_SIZE);
  if (!buffer) {
    NODA_record_status(31);
    return 1;
  }
  char table_path[NODA_PATH_SIZE] = "";
  FILE* table = read_extfat_string_table(&t, buffer, table_path);
  /* The old file goes before retrieval starts, so a later failure does not leave earlier contents
     looking like the new log. */
  NODA_remove_caller_file(name);

  int result = 1;
  FILE* out = NULL;
  if (!flash) {
    uint8_t config[NODA_SNAPSHOT_CONFIG_SIZE] = {0};
    /* Uses a small buffer of its own; the first word of the answer is the number of entries
       retrieve_volatile has to fetch. */
    if (ioctl_configure_extfat_snapshot(t.device_index, config, 0, t.port, t.adapter_number) != 0) {
      NODA_record_status(204);
      goto done;
    }
    const uint32_t total = NODA_record_u32(config, 0);
    /* Checked before the caller's file is opened, so an empty log creates no file. */
    if (total == 0) {
      NODA_record_status(205);
      goto done;
    }
    if (!(out = NODA_open_caller_file(name, "wb"))) {
      NODA_record_status(257);
      goto done;
    }
    if (!table || copy_file(table, out) != 0) goto done;
    result = retrieve_volatile(&t, out, buffer, total);
  } else {
    if (!(out = NODA_open_caller_file(name, "wb"))) goto done;
    if (!table) {
      NODA_record_status(257);
      goto done;
    }
    if (copy_file(table, out) != 0) goto done;
    result = retrieve_flash(&t, out, buffer);
  }
/* Shared exit of both branches; 'out' is still null if the run failed before the file was opened. */
done:
  NODA_discard_scratch_file(table, table_path);
  if (out) fclose(out);
  NODA_free(buffer);
  return result;
}
