#include "cna/mal/NodaAccess.h"

#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "base/Trace.h"
#include "cna/mal/MalStatus.h"
#include "noda/noda.h"

namespace mal {

namespace {

constexpr uint32_t kNodaBusy = NODA_STATUS_BUSY;
constexpr size_t kActionEntryLimit = 511;  // an action's entry is cut here

std::mutex& accessLock() {
  static std::mutex lock;
  return lock;
}

bool tracing() { return core::LogOn(core::kLogMal); }

void writeEntry(const std::string& text) { core::LogLine(core::RmLogFile.load(), text.c_str()); }

void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > 0) out.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

void cut(std::string& text, size_t limit) {
  if (text.size() > limit) text.resize(limit);
}

// 0, 64 for NODA's busy status, else 114 (or the status itself when raw).
uint32_t mapStatus(uint32_t noda, bool busyIs64, bool raw = false) {
  if (noda == 0) return kMalOk;
  if (noda == kNodaBusy && busyIs64) return kMalAdapterBusy;
  return raw ? noda : kMalNodaError;
}

// The CHAP secrets by name, for a node NODA does not mark; the CHAP names
// are no secrets and are traced.
bool isSecretName(const char* name) {
  for (const char* secret : {"InitiatorSecret", "TargetSecret"})
    if (strcasecmp(name, secret) == 0) return true;
  return false;
}

// Whether a property holds a secret, as NODA marks it (its name as the
// fallback). Called under the lock and before the call it guards, since
// every NODA export resets the last status.
bool propertyIsSecret(uint32_t property) {
  NODA_NodeDescription description;
  if (NODA_get_node_description(static_cast<int32_t>(property), &description) == 0 &&
      (description.reserved[0] & NODA_NODE_SECRET) != 0)
    return true;
  char name[NODA_NAME_SIZE] = "";
  return NODA_get_node_name(static_cast<int32_t>(property), name, NODA_KIND_PROPERTY) == 0 && isSecretName(name);
}

// Bit i set: parameter i of the action holds a secret, known by its name
// (a parameter descriptor says only whether the parameter is required).
uint32_t secretParameters(uint32_t action) {
  static thread_local NODA_ParamInfo info;
  if (NODA_get_param_info(static_cast<int32_t>(action), &info) != 0) return 0;
  uint32_t mask = 0;
  const int32_t count = std::min<int32_t>(info.count, NODA_PARAM_COUNT);
  for (int32_t i = 0; i < count; ++i) {
    const NODA_ParamDescriptor& d = info.params[i];
    if (isSecretName(d.name)) mask |= 1u << i;
  }
  return mask;
}

// The parameter lines of an action entry: the first five given parameters,
// a secret without its line.
void appendParameterLines(std::string& out, const char* params, uint32_t secrets) {
  if (!params) return;
  static constexpr const char* kLines[] = {"  params[0]: %.*s\n", "  params[1]: %.*s\n", "  params[2]: %.*s\n",
                                           "  params[3]: %.*s\n", "  params[4]: %.*s\n"};
  for (uint32_t i = 0; i < 5; ++i) {
    const char* p = params + i * kNodaValueSize;
    if (p[0] == '\0' || static_cast<uint8_t>(p[0]) == kNodaParamAbsent || (secrets & (1u << i)) != 0) continue;
    appendf(out, kLines[i], static_cast<int>(strnlen(p, kNodaValueSize)), p);
  }
}

// The outcome piece of an entry: 'okText', or 'errorFormat' with the NODA
// status.
void appendOutcome(std::string& out, uint32_t noda, const char* okText,
                   const char* errorFormat = "ERROR: status=%d\n") {
  if (noda == 0)
    out += okText;
  else
    appendf(out, errorFormat, static_cast<int32_t>(noda));
}

}  // namespace

void LockNodaAccess() { accessLock().lock(); }

bool property_is_secret(uint32_t property) {
  NodaAccessGuard guard;
  return propertyIsSecret(property);
}
void UnlockNodaAccess() { accessLock().unlock(); }

uint32_t get_last_status(uint32_t* code, char* text) {
  uint32_t noda;
  {
    NodaAccessGuard guard;
    noda = NODA_get_last_status(code, text);
  }
  if (tracing()) {
    std::string entry = "get_last_status: ";
    if (noda == 0)
      appendf(entry, "string=%s\n", text);
    else
      appendOutcome(entry, noda, "");
    writeEntry(entry);
  }
  return noda;
}

int32_t trace_last_status(int32_t status) {
  if (status != 0) {
    uint32_t code = 0;
    char text[kNodaStatusTextSize] = "";
    get_last_status(&code, text);
  }
  return status;
}

uint32_t get_node_tag(uint32_t parent, const char* name, int32_t* tag, uint32_t kind) {
  uint32_t noda;
  {
    NodaAccessGuard guard;
    noda = NODA_get_node_tag(static_cast<int32_t>(parent), name, tag, static_cast<int32_t>(kind));
  }
  if (tracing()) {
    std::string entry;
    appendf(entry, "get_node_tag:     parent=%d, name=%s, type=%d: ", static_cast<int32_t>(parent),
            name ? name : "(null)", static_cast<int32_t>(kind));
    if (noda == 0)
      appendf(entry, "tag=%d\n", *tag);
    else
      appendOutcome(entry, noda, "");
    writeEntry(entry);
  }
  trace_last_status(static_cast<int32_t>(noda));
  return mapStatus(noda, false);
}

uint32_t get_property_val(uint32_t parent, uint32_t property, char* value, uint32_t length) {
  const bool trace = tracing();
  bool secret = false;
  uint32_t noda;
  {
    NodaAccessGuard guard;
    if (trace) secret = propertyIsSecret(property);
    noda = NODA_get_property_val(static_cast<int32_t>(parent), static_cast<int32_t>(property), value,
                                 static_cast<int32_t>(length));
  }
  if (trace) {
    std::string entry;
    appendf(entry, "get_property_val: parent=%d, tag=%d:  ", static_cast<int32_t>(parent),
            static_cast<int32_t>(property));
    if (noda == 0 && secret)
      entry += "OK\n";
    else if (noda == 0)
      appendf(entry, "val=%.*s\n", static_cast<int>(strnlen(value, length)), value);
    else
      appendOutcome(entry, noda, "");
    writeEntry(entry);
  }
  trace_last_status(static_cast<int32_t>(noda));
  return mapStatus(noda, true);
}

uint32_t get_valid_inst(uint32_t parent, const char* group, int32_t* instances, uint32_t* count) {
  int32_t found = 0;
  uint32_t noda;
  {
    NodaAccessGuard guard;
    noda = NODA_get_valid_instances(static_cast<int32_t>(parent), group, instances, &found);
  }
  if (noda == 0) *count = static_cast<uint32_t>(found);
  if (tracing()) {
    std::string entry;
    appendf(entry, "get_valid_inst:   parent=%d, name=%s:  ", static_cast<int32_t>(parent), group ? group : "(null)");
    if (noda == 0)
      appendf(entry, "count=%d\n", found);
    else
      appendOutcome(entry, noda, "");
    writeEntry(entry);
  }
  trace_last_status(static_cast<int32_t>(noda));
  return mapStatus(noda, false);
}

uint32_t refresh_group(uint32_t group) {
  uint32_t noda;
  {
    NodaAccessGuard guard;
    noda = NODA_refresh_group(static_cast<int32_t>(group));
  }
  if (tracing()) {
    std::string entry;
    appendf(entry, "refresh_group:    group=%d: ", static_cast<int32_t>(group));
    appendOutcome(entry, noda, "OK\n");
    writeEntry(entry);
  }
  trace_last_status(static_cast<int32_t>(noda));
  return mapStatus(noda, true);
}

uint32_t set_property_val(uint32_t parent, uint32_t property, const char* value, uint32_t length) {
  const bool trace = tracing();
  bool secret = false;
  uint32_t noda;
  {
    NodaAccessGuard guard;
    if (trace) secret = propertyIsSecret(property);
    noda = NODA_set_property_val(static_cast<int32_t>(parent), static_cast<int32_t>(property), value,
                                 static_cast<int32_t>(length));
  }
  if (trace) {
    std::string entry;
    // A secret's head leaves out the value.
    if (secret)
      appendf(entry, "set_property_val: parent=%d, tag=%d, len=%d:  ", static_cast<int32_t>(parent),
              static_cast<int32_t>(property), static_cast<int32_t>(length));
    else
      appendf(entry, "set_property_val: parent=%d, tag=%d, val=%.256s, len=%d:  ", static_cast<int32_t>(parent),
              static_cast<int32_t>(property), value ? value : "", static_cast<int32_t>(length));
    appendOutcome(entry, noda, "OK\n");
    writeEntry(entry);
  }
  trace_last_status(static_cast<int32_t>(noda));
  return mapStatus(noda, true);
}

uint32_t do_action(uint32_t parent, uint32_t action, char* params, void* output, int32_t raw) {
  const bool trace = tracing();
  std::string entry;
  uint32_t noda;
  {
    NodaAccessGuard guard;
    if (trace) {
      appendf(entry, "do_action:        parent=%d, action=%d:  \n", static_cast<int32_t>(parent),
              static_cast<int32_t>(action));
      appendParameterLines(entry, params, secretParameters(action));
    }
    noda = NODA_do_action(static_cast<int32_t>(parent), static_cast<int32_t>(action), params,
                          static_cast<int32_t*>(output));
  }
  if (trace) {
    appendOutcome(entry, noda, "OK\n");
    cut(entry, kActionEntryLimit);
    writeEntry(entry);
  }
  trace_last_status(static_cast<int32_t>(noda));
  return mapStatus(noda, true, raw != 0);
}

uint32_t do_action_with_status(uint32_t parent, uint32_t action, char* params, void* output, uint32_t* code,
                               char* text) {
  const bool trace = tracing();
  std::string entry;
  uint32_t noda;
  uint32_t statusRead;
  {
    NodaAccessGuard guard;
    if (trace) {
      appendf(entry, "do_action_with_status:        parent=%d, action=%d:  \n", static_cast<int32_t>(parent),
              static_cast<int32_t>(action));
      appendParameterLines(entry, params, secretParameters(action));
    }
    noda = NODA_do_action(static_cast<int32_t>(parent), static_cast<int32_t>(action), params,
                          static_cast<int32_t*>(output));
    statusRead = NODA_get_last_status(code, text);
  }
  if (statusRead != 0) *code = static_cast<uint32_t>(-1);
  if (trace) {
    appendOutcome(entry, noda, "  NODA_do_action: OK\n", "  NODA_do_action: ERROR: status=%d\n");
    cut(entry, kActionEntryLimit);
    writeEntry(entry);
    std::string second;
    appendOutcome(second, statusRead, "  NODA_get_last_status: OK\n", "  NODA_get_last_status: ERROR: status=%d\n");
    appendf(second, "  status_code = %d\n", static_cast<int32_t>(*code));
    appendf(second, "  status_string = %s\n", statusRead == 0 ? text : "");
    cut(second, kActionEntryLimit);
    writeEntry(second);
  }
  return mapStatus(noda, true, true);
}

uint32_t MAL_NODA_init(char* serviceVersion, char* hierarchyVersion) {
  uint32_t noda;
  {
    NodaAccessGuard guard;
    noda = NODA_init();
  }
  if (tracing()) {
    std::string entry = "MAL_NODA_init:\n";
    if (noda == 0)
      entry += "OK\n";
    else
      appendf(entry, "ERROR: NODA_init: status=%d\n", static_cast<int32_t>(noda));
    writeEntry(entry);
  }
  if (noda == kNodaBusy) return kMalAdapterBusy;
  if (noda != 0) return kMalNodaError;

  char versions[2][kNodaValueSize] = {};
  const char* names[2] = {"NODAServiceVersion", "NODAHierarchyVersion"};
  for (int i = 0; i < 2; ++i) {
    int32_t tag = 0;
    if (uint32_t status = get_node_tag(0, names[i], &tag, kNodaProperty)) return status;
    if (uint32_t status = get_property_val(0, static_cast<uint32_t>(tag), versions[i], kNodaValueSize)) return status;
  }
  std::memcpy(serviceVersion, versions[0], kNodaValueSize);
  std::memcpy(hierarchyVersion, versions[1], kNodaValueSize);
  return kMalOk;
}

uint32_t MAL_NODA_exit() {
  if (tracing()) writeEntry("MAL_NODA_exit:\n");
  uint32_t noda;
  {
    NodaAccessGuard guard;
    noda = NODA_exit();
  }
  if (tracing()) {
    std::string entry;
    if (noda == 0)
      entry = "OK\n";
    else
      appendf(entry, "ERROR: NODA_exit: status=%d\n", static_cast<int32_t>(noda));
    writeEntry(entry);
  }
  return noda == 0 ? kMalOk : kMalNodaError;
}

}  // namespace mal
