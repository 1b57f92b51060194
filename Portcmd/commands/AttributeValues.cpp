#include "commands/AttributeValues.h"

#include <cstring>
#include <new>

#include "base/FileNames.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"

namespace portcmd::commands {

AttributeBuffer AttributeBuffer::Allocate(uint32_t bytes) {
  AttributeBuffer buffer;
  buffer.bytes_.reset(new (std::nothrow) uint8_t[bytes]());
  if (buffer.bytes_) buffer.capacity_ = bytes;
  return buffer;
}

AttributeBuffer AttributeBuffer::AllocateFor(const char* failureLine, uint32_t bytes) {
  AttributeBuffer buffer = Allocate(bytes);
  if (!buffer) Out("%s", failureLine);
  return buffer;
}

uint32_t AttributeValue::number() const {
  if (!data || length != 4) return 0;
  uint32_t value;
  std::memcpy(&value, data, 4);
  return value;
}

uint64_t AttributeValue::number64() const {
  if (!data || length != 8) return 0;
  uint64_t value;
  std::memcpy(&value, data, 8);
  return value;
}

std::string AttributeValue::text() const {
  if (!data) return {};
  const char* chars = reinterpret_cast<const char*>(data);
  return std::string(chars, strnlen(chars, length));
}

std::string AttributeValue::shown() const { return core::LoggableName(text()); }

std::string ShownField(const char* field, size_t room) {
  return core::LoggableName(std::string_view(field, strnlen(field, room)));
}

AttributeValue ReadAttribute(RM_AttributeList* list, uint16_t id) {
  AttributeValue value;
  void* data = RMCALL(RM_GetAttributeValue)(list, id, &value.length, &value.status);
  value.data = static_cast<const uint8_t*>(data);
  if (!value.data) value.length = 0;
  return value;
}

const char* FunctionTypeLine(uint32_t type) {
  switch (type) {
    case kFunctionIscsi: return "iSCSI\n";
    case kFunctionFcoe: return "FCoE\n";
    case kFunctionNic: return "NIC\n";
    case kFunctionNicRoce: return "NIC+RoCE\n";
    default: return "FC\n";
  }
}

void ReportUnreadAttribute(const char* line, uint16_t id, uint32_t status) {
  Out(line, id, static_cast<int>(status));
  PrintRmError(static_cast<int32_t>(status));
}

}  // namespace portcmd::commands
