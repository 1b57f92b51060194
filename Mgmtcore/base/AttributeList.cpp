#include "base/AttributeList.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace core {

namespace {

uint32_t roundUp4(uint64_t n) { return static_cast<uint32_t>(std::min<uint64_t>((n + 3) & ~uint64_t{3}, 0xFFFFFFFFu)); }

// The common part of every writer: fit check in full width, header, value.
uint8_t* putEntry(uint32_t* counter, uint8_t* where, uint16_t id, const void* value, uint32_t valueBytes,
                  uint32_t length, uint16_t* size, uint16_t capacity) {
  if (counter == nullptr || where == nullptr || size == nullptr) return nullptr;
  if (length > 0xFFFF) return nullptr;
  if (uint64_t{*size} + 4 + length > capacity) return nullptr;
  uint16_t len16 = static_cast<uint16_t>(length);
  std::memcpy(where, &id, 2);
  std::memcpy(where + 2, &len16, 2);
  if (length > valueBytes) std::memset(where + 4 + valueBytes, 0, length - valueBytes);
  if (valueBytes != 0) std::memcpy(where + 4, value, valueBytes);
  *size = static_cast<uint16_t>(*size + 4 + length);
  *counter += 1;
  return where + 4 + length;
}

}  // namespace

uint16_t AttributeCapacity(uint32_t bufferSize) {
  return static_cast<uint16_t>(std::min<uint32_t>(bufferSize, kAttributeListMaxBytes));
}

uint32_t AttributeTextLength(size_t characters) { return roundUp4(uint64_t{characters} + 1); }

uint32_t AttributeWideTextLength(size_t characters) { return roundUp4(uint64_t{characters} * 2 + 2); }

uint8_t* PutAttributeBytes(uint32_t* counter, uint8_t* where, uint16_t id, const void* value, uint16_t length,
                           uint16_t* size, uint16_t capacity) {
  if (value == nullptr && length != 0) return nullptr;
  return putEntry(counter, where, id, value, length, length, size, capacity);
}

uint8_t* PutAttributeUint16(uint32_t* counter, uint8_t* where, uint16_t id, uint16_t value, uint16_t* size,
                            uint16_t capacity) {
  return putEntry(counter, where, id, &value, 2, 2, size, capacity);
}

uint8_t* PutAttributeUint32(uint32_t* counter, uint8_t* where, uint16_t id, uint32_t value, uint16_t* size,
                            uint16_t capacity) {
  return putEntry(counter, where, id, &value, 4, 4, size, capacity);
}

uint8_t* PutAttributeUint64(uint32_t* counter, uint8_t* where, uint16_t id, uint64_t value, uint16_t* size,
                            uint16_t capacity) {
  return putEntry(counter, where, id, &value, 8, 8, size, capacity);
}

uint8_t* PutAttributeString(uint32_t* counter, uint8_t* where, uint16_t id, const char* text, uint16_t* size,
                            uint16_t capacity) {
  if (text == nullptr) text = "";
  size_t n = std::strlen(text);
  uint32_t length = AttributeTextLength(n);
  // The terminator and the fill are the zeros of the padded value.
  uint32_t copied = static_cast<uint32_t>(std::min<size_t>(n, length));
  return putEntry(counter, where, id, text, copied, length, size, capacity);
}

uint8_t* PutAttributeWideString(uint32_t* counter, uint8_t* where, uint16_t id, const char16_t* text,
                                uint16_t* size, uint16_t capacity) {
  if (text == nullptr) text = u"";
  size_t n = 0;
  while (text[n] != u'\0') ++n;
  uint32_t length = AttributeWideTextLength(n);
  uint32_t copied = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{n} * 2, length));
  return putEntry(counter, where, id, text, copied, length, size, capacity);
}

const uint8_t* GetNextAttribute(const uint8_t* entry, uint16_t* id, const uint8_t** value, uint16_t* length) {
  uint16_t i, l;
  std::memcpy(&i, entry, 2);
  std::memcpy(&l, entry + 2, 2);
  if (id != nullptr) *id = i;
  if (length != nullptr) *length = l;
  if (value != nullptr) *value = entry + 4;
  return entry + 4 + l;
}

uint32_t FindAttribute(const void* list, uint16_t id, const uint8_t** value, uint16_t* length, uint32_t listSize) {
  if (list == nullptr) return kAttrStatusNotFound;
  listSize = std::min(listSize, kAttributeListMaxBytes);
  if (listSize < kAttributeListHeaderBytes) return kAttrStatusNotFound;
  const auto* base = static_cast<const uint8_t*>(list);
  uint32_t count;
  std::memcpy(&count, base, 4);
  uint32_t offset = kAttributeListHeaderBytes;
  for (uint32_t i = 0; i < count; ++i) {
    if (offset + 4 > listSize) break;
    uint16_t entryId, entryLength;
    const uint8_t* entryValue;
    GetNextAttribute(base + offset, &entryId, &entryValue, &entryLength);
    if (offset + 4 + uint32_t{entryLength} > listSize) break;
    if (entryId == id) {
      if (value != nullptr) *value = entryValue;
      if (length != nullptr) *length = entryLength;
      return kAttrStatusOk;
    }
    offset += 4 + entryLength;
  }
  return kAttrStatusNotFound;
}

// ---------------------------------------------------------------- EntrySink

EntrySink::EntrySink(uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t capacity, uint16_t startSize)
    : where_(entries), count_(count), size_(size), capacity_(capacity) {
  *count_ = 0;
  *size_ = startSize;
}

bool EntrySink::accept(uint8_t* next) {
  if (next == nullptr) {
    ok_ = false;
    return false;
  }
  where_ = next;
  return true;
}

bool EntrySink::Bytes(uint16_t id, const void* value, uint16_t length) {
  return ok_ && accept(PutAttributeBytes(count_, where_, id, value, length, size_, capacity_));
}
bool EntrySink::Uint16(uint16_t id, uint16_t value) {
  return ok_ && accept(PutAttributeUint16(count_, where_, id, value, size_, capacity_));
}
bool EntrySink::Uint32(uint16_t id, uint32_t value) {
  return ok_ && accept(PutAttributeUint32(count_, where_, id, value, size_, capacity_));
}
bool EntrySink::Uint64(uint16_t id, uint64_t value) {
  return ok_ && accept(PutAttributeUint64(count_, where_, id, value, size_, capacity_));
}
bool EntrySink::Text(uint16_t id, const char* text) {
  return ok_ && accept(PutAttributeString(count_, where_, id, text, size_, capacity_));
}
bool EntrySink::BoundedText(uint16_t id, const char* text, size_t limit) {
  std::string bounded(text, ::strnlen(text, limit));
  return Text(id, bounded.c_str());
}
bool EntrySink::WideText(uint16_t id, const char16_t* text) {
  return ok_ && accept(PutAttributeWideString(count_, where_, id, text, size_, capacity_));
}

// ------------------------------------------------------ AttributeListWriter

AttributeListWriter::AttributeListWriter(void* buffer, uint32_t bufferSize)
    : start_(static_cast<uint8_t*>(buffer)),
      bufferSize_(buffer != nullptr ? bufferSize : 0),
      sink_(start_ != nullptr ? start_ + kAttributeListHeaderBytes : nullptr, &counter_, &size_,
            AttributeCapacity(bufferSize_)) {}

uint32_t AttributeListWriter::Finish() {
  if (start_ == nullptr || bufferSize_ < kAttributeListHeaderBytes) return 0;
  std::memcpy(start_, &counter_, 4);
  return size_;
}

}  // namespace core
