#include "server/RequestView.h"

#include <arpa/inet.h>

#include <cstring>

namespace agent {

RequestView::RequestView(const uint8_t* block, uint32_t size, uint32_t payloadOffset)
    : block_(block), size_(block ? size : 0), payload_(payloadOffset) {}

bool RequestView::Has(uint32_t offset, uint32_t length) const {
  // In 64 bits: offsets near 4 GiB must not wrap into the block.
  const uint64_t end = uint64_t{payload_} + offset + length;
  return end <= size_;
}

const uint8_t* RequestView::Bytes(uint32_t offset, uint32_t length) const {
  return Has(offset, length) ? block_ + payload_ + offset : nullptr;
}

bool RequestView::Copy(uint32_t offset, void* out, uint32_t length) const {
  const uint8_t* p = Bytes(offset, length);
  if (p == nullptr) return false;
  std::memcpy(out, p, length);
  return true;
}

std::optional<uint32_t> RequestView::Word(uint32_t offset) const {
  uint32_t w;
  if (!Copy(offset, &w, 4)) return std::nullopt;
  return w;
}

std::optional<uint32_t> RequestView::NetworkWord(uint32_t offset) const {
  std::optional<uint32_t> w = Word(offset);
  if (!w) return std::nullopt;
  return ntohl(*w);
}

std::optional<std::string> RequestView::Text(uint32_t offset, uint32_t fieldSize) const {
  if (fieldSize == 0 || !Has(offset, 1)) return std::nullopt;
  const uint64_t start = uint64_t{payload_} + offset;
  uint64_t room = size_ - start;
  if (room > fieldSize - 1) room = fieldSize - 1;
  const char* p = reinterpret_cast<const char*>(block_ + start);
  return std::string(p, strnlen(p, static_cast<size_t>(room)));
}

}  // namespace agent
