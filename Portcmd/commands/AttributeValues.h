// Reading attribute lists the library fills: a caller-owned buffer, and one
// attribute at a time through RM_GetAttributeValue.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "mgmtcore/rm_api.h"

namespace portcmd::commands {

// A zeroed list buffer; Allocate() answers an empty buffer when memory runs out.
class AttributeBuffer {
 public:
  static AttributeBuffer Allocate(uint32_t bytes);
  // For a command: when memory runs out its line ("\nERROR: <command>:
  // Unable to allocate buffer\n") is printed and the buffer is empty.
  static AttributeBuffer AllocateFor(const char* failureLine, uint32_t bytes);
  explicit operator bool() const { return bytes_ != nullptr; }
  RM_AttributeList* list() { return reinterpret_cast<RM_AttributeList*>(bytes_.get()); }
  uint32_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t capacity_ = 0;
};

// One attribute read: the status of the read (0 found, 4 absent) and the
// value, which may be empty even when the read succeeded.
struct AttributeValue {
  uint32_t status = 4;
  const uint8_t* data = nullptr;
  uint16_t length = 0;

  bool ok() const { return status == 0; }
  bool hasValue() const { return status == 0 && data != nullptr; }
  // A 4-byte value as a number; any other length reads as 0.
  uint32_t number() const;
  // An 8-byte value as a number; any other length reads as 0.
  uint64_t number64() const;
  // The text up to its NUL, never past the value's length.
  std::string text() const;
  // The text as a printer shows it: a text from another host (or adapter)
  // with its control characters escaped (core::LoggableName), so it can
  // neither drive the terminal nor forge output lines.
  std::string shown() const;
};

// A text field of a record the library filled (up to its NUL, never past
// 'room' bytes) as a printer shows it, escaped as AttributeValue::shown.
std::string ShownField(const char* field, size_t room);
template <size_t N>
std::string ShownField(const char (&field)[N]) {
  return ShownField(field, N);
}

AttributeValue ReadAttribute(RM_AttributeList* list, uint16_t id);

// A printer's report of a value it could not read from its list: the
// list's own line, a format of the id ("%x") and the status ("%d"), e.g.
// "\nERROR: RM_GetPortAttributes: RM_GetAttributeValue call failed for
// Attribute ID %x (%d)\n", then the status line.
void ReportUnreadAttribute(const char* line, uint16_t id, uint32_t status);

// The HBA attribute of the adapter's driver name.
inline constexpr uint16_t kAttrDriverName = 0x20D;

// Function types of adapter functions (HBA attribute 0x22C, port 0x320).
enum FunctionType : uint32_t {
  kFunctionFc = 0,
  kFunctionIscsi = 1,
  kFunctionFcoe = 2,
  kFunctionNic = 3,
  kFunctionFcOfCna = 4,
  kFunctionNicRoce = 6,
};
// "iSCSI\n", "FCoE\n", "NIC\n", "NIC+RoCE\n" or "FC\n".
const char* FunctionTypeLine(uint32_t type);

}  // namespace portcmd::commands
