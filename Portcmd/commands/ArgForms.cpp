#include "commands/ArgForms.h"

#include <cstdlib>

#include "base/Trace.h"
#include "cli/MgmtLib.h"
#include "cli/RunState.h"
#include "cli/TextChecks.h"
#include "commands/AttributeValues.h"
#include "commands/NumberArgs.h"

namespace portcmd {

namespace {
constexpr size_t kMaxNameValueText = 256;
constexpr size_t kMaxDecimalDigits = 10;
constexpr size_t kMaxZeroDigits = 257;
// Its values are names, digits or not.
constexpr std::string_view kTextOnlyName = "initiator_alias";
constexpr uint16_t kAttrServerKind = 0x109;
constexpr uint32_t kServerListBytes = 784;
}  // namespace

bool IsWwnText(std::string_view text) {
  for (size_t at : {2, 5, 8, 11, 14, 17, 20}) {
    if (at >= text.size() || (text[at] != ':' && text[at] != ' ')) return false;
  }
  return true;
}

std::optional<NameValue> ParseNameValue(std::string_view text) {
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos || text.size() >= kMaxNameValueText) return std::nullopt;
  size_t start = eq + 1;
  while (start < text.size() && text[start] == ' ') ++start;
  NameValue out;
  out.name = std::string(text.substr(0, eq));
  const std::string_view value = text.substr(start);
  if (!value.empty() && out.name != kTextOnlyName && IsDecimalText(value)) {
    out.integer = commands::LeadingUnsigned32(std::string(value).c_str());
    out.type = ValueType::Integer;
  } else {
    out.value = std::string(value);
  }
  return out;
}

int32_t ParseDecimalInRange(std::string_view text, uint32_t lowest, uint32_t highest) {
  if (text.empty() || text.size() > kMaxDecimalDigits || !IsDecimalText(text)) return 1;
  const uint64_t value = std::stoull(std::string(text));
  return value >= lowest && value <= highest ? 0 : 1;
}

namespace {

// The digits after the prefix as a number of at most 'bits' bits.
int32_t ParseHex(uint64_t* value, std::string_view text, uint32_t bits) {
  if (text.size() <= 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return kStatusParameterInvalid;
  const std::string_view digits = text.substr(2);
  if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) return kStatusParameterInvalid;
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) {
    if (digits.size() > kMaxZeroDigits) return kStatusParameterInvalid;
    *value = 0;
    return 0;
  }
  const std::string_view significant = digits.substr(first);
  if (significant.size() > bits / 4) return kStatusParameterInvalid;  // wider than the field
  *value = std::stoull(std::string(significant), nullptr, 16);
  return 0;
}

}  // namespace

int32_t ParseHex16(uint16_t* value, std::string_view text) {
  uint64_t number = 0;
  if (const int32_t status = ParseHex(&number, text, 16); status != 0) return status;
  *value = static_cast<uint16_t>(number);
  return 0;
}

int32_t ParseHex32(uint32_t* value, std::string_view text) {
  uint64_t number = 0;
  if (const int32_t status = ParseHex(&number, text, 32); status != 0) return status;
  *value = static_cast<uint32_t>(number);
  return 0;
}

int32_t PrintByteDumpAt(const uint8_t* bytes, int32_t length, uint32_t base) {
  std::string text;
  core::AppendByteDumpAscii(text, bytes, length > 0 ? static_cast<uint32_t>(length) : 0, {},
                            core::ByteDumpForm{.firstOffset = base});
  OutText(text);
  return length;
}

void PrintByteDump(const uint8_t* bytes, uint32_t length) {
  std::string text;
  core::AppendByteDumpAscii(text, bytes, length, {}, core::ByteDumpForm{.blankAsItself = true});
  OutText(text);
}

DecimalArg ReadDecimalArg(const char* text) {
  DecimalArg out;
  out.value = commands::LeadingUnsigned32(text);
  out.valid = (out.value != 0 || text[0] == '0') && commands::WholeDecimal(text).has_value();
  return out;
}

namespace {
// The kind, or 'failed' with the read's status in it when the server
// attributes cannot be read.
int32_t ReadServerKind(RM_HostAddr host, HBA_WWN port, bool failedAsNone) {
  commands::AttributeBuffer buffer = commands::AttributeBuffer::Allocate(kServerListBytes);
  if (!buffer) return failedAsNone ? 0 : 1;
  uint32_t size = buffer.capacity();
  const int32_t status = RMCALL(RM_GetServerAttributes)(host, port, buffer.list(), &size);
  if (status != 0) return failedAsNone ? 0 : status;
  const commands::AttributeValue kind = commands::ReadAttribute(buffer.list(), kAttrServerKind);
  if (!kind.hasValue() || kind.length == 0) return 0;
  return kind.data[0] == 1 || kind.data[0] == 2 ? kind.data[0] : 0;
}
}  // namespace

int32_t QueryServerKind(RM_HostAddr host, HBA_WWN port) { return ReadServerKind(host, port, false); }
int32_t GetVmSupportKind(RM_HostAddr host, HBA_WWN port) { return ReadServerKind(host, port, true); }

}  // namespace portcmd
