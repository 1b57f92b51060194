#include "frame/ListWalk.h"

#include <algorithm>
#include <cstring>

namespace jnibridge {

namespace {

uint16_t LoadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

const uint8_t* findTlv(const RM_AttributeList* list, size_t bytes, uint16_t id, uint16_t* length,
                       uint32_t* status) {
  if (list == nullptr || bytes < 4) return nullptr;
  const auto* base = reinterpret_cast<const uint8_t*>(list);
  uint32_t count;
  std::memcpy(&count, base, sizeof count);
  size_t at = 4;
  for (uint32_t i = 0; i < count && at + 4 <= bytes; ++i) {
    const uint16_t entryId = LoadU16(base + at);
    const uint16_t entryLength = LoadU16(base + at + 2);
    if (at + 4 + entryLength > bytes) return nullptr;
    if (entryId == id) {
      if (length) *length = entryLength;
      if (status) *status = 0;
      return base + at + 4;
    }
    at += 4 + static_cast<size_t>(entryLength);
  }
  return nullptr;
}

AttributeList::AttributeList(const void* buffer, size_t bufferBytes, uint32_t sizeWritten)
    : base_(static_cast<const uint8_t*>(buffer)) {
  const size_t bytes = std::min<size_t>(bufferBytes, sizeWritten);
  if (base_ == nullptr || bytes < 4) return;
  uint32_t count;
  std::memcpy(&count, base_, sizeof count);
  entries_.reserve(std::min<size_t>(count, (bytes - 4) / 4));
  size_t at = 4;
  for (uint32_t i = 0; i < count && at + 4 <= bytes; ++i) {
    const uint16_t length = LoadU16(base_ + at + 2);
    // An entry past the bytes ends the walk: nothing after it is reached.
    if (at + 4 + length > bytes) break;
    entries_.push_back({LoadU16(base_ + at), length, static_cast<uint32_t>(at + 4)});
    at += 4 + static_cast<size_t>(length);
  }
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.id != b.id ? a.id < b.id : a.at < b.at; });
}

std::optional<std::span<const uint8_t>> AttributeList::find(uint16_t id) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                   [](const Entry& e, uint16_t wanted) { return e.id < wanted; });
  if (it == entries_.end() || it->id != id) return std::nullopt;
  return std::span<const uint8_t>(base_ + it->at, it->length);
}

std::optional<std::span<const uint8_t>> AttributeList::bytes(uint16_t id, size_t n) const {
  auto value = find(id);
  if (!value || value->size() < n) return std::nullopt;
  return value->first(n);
}

std::optional<uint32_t> AttributeList::u32(uint16_t id) const {
  auto value = bytes(id, 4);
  if (!value) return std::nullopt;
  uint32_t v;
  std::memcpy(&v, value->data(), 4);
  return v;
}

std::optional<uint64_t> AttributeList::u64(uint16_t id) const {
  auto value = bytes(id, 8);
  if (!value) return std::nullopt;
  uint64_t v;
  std::memcpy(&v, value->data(), 8);
  return v;
}

std::optional<std::string_view> AttributeList::text(uint16_t id) const {
  auto value = find(id);
  if (!value) return std::nullopt;
  std::string_view all(reinterpret_cast<const char*>(value->data()), value->size());
  return all.substr(0, all.find('\0'));
}

}  // namespace jnibridge
