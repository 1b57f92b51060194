#include "api/StatusTexts.h"

#include <cstring>

#include "api/Status.h"
#include "plat/export.h"

namespace api {
namespace {

constexpr StatusTextRow kRows[] = {
#define KVT_STATUS_TEXT(code, name, text) {code, text},
#define KVT_STATUS_NO_TEXT(code, name)
#define KVT_STATUS_ALIAS(name, other)
#include "mgmtcore/rm_status.def"
#undef KVT_STATUS_TEXT
#undef KVT_STATUS_NO_TEXT
#undef KVT_STATUS_ALIAS
    {kTextTableEndCode, "LAST ERR MARKER"},
};

}  // namespace

std::span<const StatusTextRow> StatusTextRows() { return {kRows, std::size(kRows) - 1}; }

uint32_t LookupStatusText(int32_t code, char* text, uint32_t size) {
  if (text != nullptr && size > 0) text[0] = '\0';
  for (const StatusTextRow& row : kRows) {
    if (row.code == kTextTableEndCode) break;
    if (row.code != code) continue;
    if (text != nullptr && size > 0) {
      const size_t length = std::min<size_t>(std::strlen(row.text), size - 1);
      std::memcpy(text, row.text, length);
      text[length] = '\0';
    }
    return kStatusOk;
  }
  return kStatusInvalidArgument;
}

}  // namespace api

KVT_EXPORT uint32_t RM_StatusString(int32_t status, char* text, uint32_t sizeBytes) {
  return api::LookupStatusText(status, text, sizeBytes);
}
