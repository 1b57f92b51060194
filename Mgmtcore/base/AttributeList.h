// Attribute lists: the self-describing record in which host, adapter,
// port, statistics and discovery attributes reach every front end, locally
// and over the remote protocol.
//
// Layout, in host byte order: u32 entry count, then the entries back to
// back (not aligned): u16 id, u16 value length L, L value bytes. Texts are
// NUL-terminated and zero-padded to a multiple of 4; UTF-16 texts take 2
// bytes a character plus a 2-byte terminator, padded to 4. The whole list
// is at most 65,535 bytes. A reader takes the first entry with the id it
// wants and steps over ids it does not know.
#pragma once
#include <cstddef>
#include <cstdint>

namespace core {

inline constexpr uint32_t kAttributeListHeaderBytes = 4;
inline constexpr uint32_t kAttributeListMaxBytes = 65535;

// Status values of the attribute operations.
inline constexpr uint32_t kAttrStatusOk = 0;
inline constexpr uint32_t kAttrStatusNotFound = 4;       // lookup of an absent id
inline constexpr uint32_t kAttrStatusNoRoom = 191;       // "Insufficient Buffer Size"

// The capacity to build into a caller's buffer of 'bufferSize' bytes: the
// size itself, at most the list's own limit of 65,535 bytes (a 64 KiB
// buffer holds a full list instead of none).
uint16_t AttributeCapacity(uint32_t bufferSize);

// Entry writers. Each appends one entry at 'where' when it fits
// (size + 4 + L <= capacity): counts it, adds its bytes to 'size' and
// returns the address after it. When it does not fit it writes nothing,
// leaves counter and size alone and returns null. A null text counts as "".
uint8_t* PutAttributeBytes(uint32_t* counter, uint8_t* where, uint16_t id, const void* value, uint16_t length,
                           uint16_t* size, uint16_t capacity);
uint8_t* PutAttributeUint16(uint32_t* counter, uint8_t* where, uint16_t id, uint16_t value, uint16_t* size,
                            uint16_t capacity);
uint8_t* PutAttributeUint32(uint32_t* counter, uint8_t* where, uint16_t id, uint32_t value, uint16_t* size,
                            uint16_t capacity);
uint8_t* PutAttributeUint64(uint32_t* counter, uint8_t* where, uint16_t id, uint64_t value, uint16_t* size,
                            uint16_t capacity);
uint8_t* PutAttributeString(uint32_t* counter, uint8_t* where, uint16_t id, const char* text, uint16_t* size,
                            uint16_t capacity);
uint8_t* PutAttributeWideString(uint32_t* counter, uint8_t* where, uint16_t id, const char16_t* text,
                                uint16_t* size, uint16_t capacity);

// Value lengths the writers use for texts.
uint32_t AttributeTextLength(size_t characters);      // strlen + 1, rounded up to 4
uint32_t AttributeWideTextLength(size_t characters);  // 2 x len + 2, rounded up to 4

// Reads the entry at 'entry' and returns the address of the next one. It
// does not know where the list ends: callers count entries against the
// count word and stay within the list's size.
const uint8_t* GetNextAttribute(const uint8_t* entry, uint16_t* id, const uint8_t** value, uint16_t* length);

// The first entry with 'id': kAttrStatusOk with its value and length, or
// kAttrStatusNotFound (also for a null list). The walk stops at the count,
// and at 'listSize' bytes (at most 65,535) so that a bad length never reads
// past the list.
uint32_t FindAttribute(const void* list, uint16_t id, const uint8_t** value, uint16_t* length,
                       uint32_t listSize = kAttributeListMaxBytes);

// The builder contract over a caller's list: entries from 'entries', the
// counter and size reported through the caller's variables (count 0 and
// size 4 at the start). After the first refusal every later entry is
// refused too, so a builder that checks ok() at the end of a block stops
// as if it had stopped at the refused entry.
class EntrySink {
 public:
  EntrySink(uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t capacity,
            uint16_t startSize = kAttributeListHeaderBytes);

  bool Bytes(uint16_t id, const void* value, uint16_t length);
  bool Wwn(uint16_t id, const void* wwn) { return Bytes(id, wwn, 8); }
  bool Uint16(uint16_t id, uint16_t value);
  bool Uint32(uint16_t id, uint32_t value);
  bool Uint64(uint16_t id, uint64_t value);
  bool Text(uint16_t id, const char* text);
  // A fixed text field of a record, which may fill its array without a
  // terminator.
  template <size_t N>
  bool Field(uint16_t id, const char (&field)[N]) {
    return BoundedText(id, field, N);
  }
  bool BoundedText(uint16_t id, const char* text, size_t limit);
  bool WideText(uint16_t id, const char16_t* text);

  bool ok() const { return ok_; }

 private:
  bool accept(uint8_t* next);

  uint8_t* where_;
  uint32_t* count_;
  uint16_t* size_;
  uint16_t capacity_;
  bool ok_ = true;
};

// A builder's view of a caller's buffer: entries from byte 4, the count word
// stored by Finish. After the first refusal every later write is refused
// too (a builder stops at once with 191).
class AttributeListWriter {
 public:
  AttributeListWriter(void* buffer, uint32_t bufferSize);
  AttributeListWriter(const AttributeListWriter&) = delete;
  AttributeListWriter& operator=(const AttributeListWriter&) = delete;

  bool Bytes(uint16_t id, const void* value, uint16_t length) { return sink_.Bytes(id, value, length); }
  bool Uint16(uint16_t id, uint16_t value) { return sink_.Uint16(id, value); }
  bool Uint32(uint16_t id, uint32_t value) { return sink_.Uint32(id, value); }
  bool Uint64(uint16_t id, uint64_t value) { return sink_.Uint64(id, value); }
  bool Text(uint16_t id, const char* text) { return sink_.Text(id, text); }
  bool WideText(uint16_t id, const char16_t* text) { return sink_.WideText(id, text); }

  bool ok() const { return sink_.ok(); }
  uint32_t count() const { return counter_; }
  uint16_t size() const { return size_; }
  // Stores the count word and returns the list's size in bytes; 0 (nothing
  // stored) when the buffer cannot hold even the count word.
  uint32_t Finish();

 private:
  uint8_t* start_;
  uint32_t bufferSize_;
  uint32_t counter_ = 0;
  uint16_t size_ = kAttributeListHeaderBytes;
  EntrySink sink_;  // after the counter and size it writes through
};

}  // namespace core
