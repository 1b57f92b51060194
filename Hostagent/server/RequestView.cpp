#include "server/RequestView.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace agent {

RequestView::RequestView(const uint8_t* block, uint32_t size, uint32_t payloadOffset)
    : payload_(plat::ByteView(block, size).From(payloadOffset)) {}

std::optional<uint32_t> RequestView::Read(NetworkWordField field) const {
  const std::optional<uint32_t> word = payload_.U32(field.offset);
  if (!word) return std::nullopt;
  return ntohl(*word);
}

std::optional<std::string> RequestView::Read(TextField field) const {
  if (field.size == 0 || !payload_.Has(field.offset, 1)) return std::nullopt;
  const uint64_t room = std::min<uint64_t>(payload_.size() - field.offset, field.size - 1);
  const char* text = reinterpret_cast<const char*>(payload_.Bytes(field.offset, room));
  return std::string(text, strnlen(text, static_cast<size_t>(room)));
}

}  // namespace agent
