#include "commands/ArgForms.h"

#include <cstdlib>

#include "cli/MgmtLib.h"
#include "commands/AttributeValues.h"
#include "commands/NumberArgs.h"

namespace portcmd {

namespace {
constexpr size_t kMaxNameValueText = 256;
constexpr uint16_t kAttrServerKind = 0x109;
constexpr uint32_t kServerListBytes = 784;
}  // namespace

bool IsWwnText(std::string_view text) {
  for (size_t at : {2, 5, 8, 11, 14, 17, 20}) {
    if (at >= text.size() || (text[at] != ':' && text[at] != ' ')) return false;
  }
  return true;
}

std::optional<NameValue> ParseNameValueArg(std::string_view text) {
  const size_t eq = text.find('=');
  if (eq == std::string_view::npos || text.size() >= kMaxNameValueText) return std::nullopt;
  size_t value = eq + 1;
  while (value < text.size() && text[value] == ' ') ++value;
  return NameValue{std::string(text.substr(0, eq)), std::string(text.substr(value))};
}

DecimalArg ReadDecimalArg(const char* text) {
  DecimalArg out;
  out.value = commands::LeadingUnsigned32(text);
  out.valid = out.value != 0 || text[0] == '0';
  return out;
}

int32_t QueryServerKind(RM_HostAddr host, HBA_WWN port) {
  commands::AttributeBuffer buffer = commands::AttributeBuffer::Allocate(kServerListBytes);
  if (!buffer) return 1;
  uint32_t size = buffer.capacity();
  const int32_t status = RMCALL(RM_GetServerAttributes)(host, port, buffer.list(), &size);
  if (status != 0) return status;
  const commands::AttributeValue kind = commands::ReadAttribute(buffer.list(), kAttrServerKind);
  if (!kind.hasValue() || kind.length == 0) return 0;
  return kind.data[0] == 1 || kind.data[0] == 2 ? kind.data[0] : 0;
}

}  // namespace portcmd
