#include "cna/mal/MalNodes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace mal {

namespace {

uint32_t findChild(uint32_t parent, const char* name, uint32_t kind, uint32_t* tag) {
  int32_t found = 0;
  const uint32_t status = get_node_tag(parent, name, &found, kind);
  if (status == 0) *tag = static_cast<uint32_t>(found);
  return status;
}

}  // namespace

uint32_t findGroup(uint32_t parent, const char* name, uint32_t* tag) { return findChild(parent, name, kNodaGroup, tag); }
uint32_t findProperty(uint32_t parent, const char* name, uint32_t* tag) {
  return findChild(parent, name, kNodaProperty, tag);
}
uint32_t findAction(uint32_t parent, const char* name, uint32_t* tag) {
  return findChild(parent, name, kNodaAction, tag);
}

uint32_t findGroupPath(uint32_t start, std::initializer_list<const char*> path, uint32_t* tag) {
  uint32_t node = start;
  for (const char* name : path)
    if (uint32_t status = findGroup(node, name, &node)) return status;
  *tag = node;
  return kMalOk;
}

uint32_t readText(uint32_t group, const char* name, char* value, uint32_t length) {
  uint32_t property = 0;
  if (uint32_t status = findProperty(group, name, &property)) return status;
  return get_property_val(group, property, value, length);
}

uint32_t writeText(uint32_t group, const char* name, const char* value) {
  uint32_t property = 0;
  if (uint32_t status = findProperty(group, name, &property)) return status;
  return set_property_val(group, property, value, static_cast<uint32_t>(strnlen(value, kNodaValueSize - 1) + 1));
}

uint32_t writeTextf(uint32_t group, const char* name, const char* format, ...) {
  char text[kNodaValueSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return writeText(group, name, text);
}

uint32_t limitedInstanceTags(uint32_t parent, const char* group, uint32_t limit, std::vector<uint32_t>* tags) {
  std::vector<int32_t> numbers(kMalTagArrayMin);
  uint32_t count = 0;
  if (uint32_t s = get_valid_inst(parent, group, numbers.data(), &count)) return s;
  count = std::min(count, limit);
  tags->clear();
  for (uint32_t i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%d", group, numbers[i]);
    uint32_t tag = 0;
    if (uint32_t s = findGroup(parent, name, &tag)) return s;
    tags->push_back(tag);
  }
  return kMalOk;
}

void markUnavailable(uint32_t status, std::initializer_list<MAL_PropertyRequest> texts) {
  if (status == 0 || status == kMalAdapterBusy) return;
  for (const MAL_PropertyRequest& r : texts) {
    char* field = static_cast<char*>(r.dest);
    if (field[0] == '\0') copyText(field, r.size, "Not Available");
  }
}

bool lastStatusCode(uint32_t* code) {
  char text[kNodaStatusTextSize] = "";
  return get_last_status(code, text) == 0;
}

bool lastStatusIs(uint32_t code) {
  uint32_t last = 0;
  return lastStatusCode(&last) && last == code;
}

uint32_t actionOutcome(uint32_t status) { return static_cast<uint32_t>(trace_last_status(static_cast<int32_t>(status))); }

bool fitsParameter(const char* text) { return strnlen(text, kNodaValueSize) < kNodaValueSize; }

ActionBlock::ActionBlock() {
  params_.fill(0);
  output_.fill(0);
}

void ActionBlock::set(uint32_t index, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(params_.data() + index * kNodaValueSize, kNodaValueSize, format, args);
  va_end(args);
}

void ActionBlock::copy(uint32_t index, const char* text, uint32_t max) {
  char* p = params_.data() + index * kNodaValueSize;
  std::memset(p, 0, kNodaValueSize);
  std::memcpy(p, text, strnlen(text, std::min(max, kNodaValueSize - 1)));
}

void ActionBlock::absent(uint32_t index) {
  char* p = params_.data() + index * kNodaValueSize;
  std::memset(p, 0, kNodaValueSize);
  p[0] = static_cast<char>(kNodaParamAbsent);
}

int32_t ActionBlock::firstOutputWord() const { return output_[0]; }

uint32_t runAction(uint32_t group, const char* action, ActionBlock& block, int32_t raw) {
  uint32_t tag = 0;
  if (uint32_t status = findAction(group, action, &tag)) return status;
  return do_action(group, tag, block.params(), block.output(), raw);
}

void formatIPv4(const uint8_t a[4], char* text, uint32_t size) {
  std::snprintf(text, size, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
}

void formatIPv6(const uint8_t a[16], char* text, uint32_t size) {
  std::snprintf(text, size, "%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x", a[0], a[1],
                a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
}

void formatMac(const uint8_t m[6], char* text, uint32_t size) {
  std::snprintf(text, size, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

void copyText(char* field, uint32_t size, const char* text) {
  if (size == 0) return;
  const size_t n = strnlen(text, size - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

}  // namespace mal
