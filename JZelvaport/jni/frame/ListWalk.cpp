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
  heads_.fill(kNone);
  const size_t bytes = std::min<size_t>(bufferBytes, sizeWritten);
  if (base_ == nullptr || bytes < 4) return;
  uint32_t count;
  std::memcpy(&count, base_, sizeof count);
  entries_.reserve(std::min<size_t>(count, (bytes - 4) / 4));
  std::array<uint32_t, kBuckets> tails{};  // each bucket's last entry
  size_t at = 4;
  for (uint32_t i = 0; i < count && at + 4 <= bytes; ++i) {
    const uint16_t length = LoadU16(base_ + at + 2);
    // An entry past the bytes ends the walk: nothing after it is reached.
    if (at + 4 + length > bytes) break;
    const uint16_t id = LoadU16(base_ + at);
    const auto index = static_cast<uint32_t>(entries_.size());
    entries_.push_back({id, length, static_cast<uint32_t>(at + 4), kNone});
    const size_t bucket = id % kBuckets;
    if (heads_[bucket] == kNone)
      heads_[bucket] = index;
    else
      entries_[tails[bucket]].next = index;
    tails[bucket] = index;
    at += 4 + static_cast<size_t>(length);
  }
}

std::optional<std::span<const uint8_t>> AttributeList::find(uint16_t id) const {
  // A bucket holds its entries in list order: the first one with the id is the list's first.
  for (uint32_t k = heads_[id % kBuckets]; k != kNone; k = entries_[k].next)
    if (entries_[k].id == id) return std::span<const uint8_t>(base_ + entries_[k].at, entries_[k].length);
  return std::nullopt;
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
