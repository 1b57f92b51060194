// Numbers inside byte buffers: request and reply blocks, mailbox command
// blocks, driver request frames. Every module that reads or writes a word
// at a byte offset does it here.
//
// - LoadU16/U32/U64 and StoreU16/U32/U64: a value at any byte offset (no
//   alignment asked), in the host's order. The caller knows the buffer
//   holds the field (a buffer it built, of a fixed size).
// - ByteView: bounded reads of a buffer that arrived from outside. Every
//   read names its offset and width and answers only when the buffer holds
//   the whole field; offsets are added in 64 bits, so none wraps.
// - ZeroFill: a small fixed block zero-filled with plain stores.
// - mbox: the adapters' mailbox command block, which the driver library and
//   the adapter access layer both build: 32-bit words from byte 0, byte 1
//   the command, bytes 2-3 the status the adapter writes back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

namespace plat {

template <class T>
inline T LoadAt(const void* base, size_t offset) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(base) + offset, sizeof value);
  return value;
}
template <class T>
inline void StoreAt(void* base, size_t offset, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(static_cast<uint8_t*>(base) + offset, &value, sizeof value);
}

inline uint16_t LoadU16(const void* base, size_t offset) { return LoadAt<uint16_t>(base, offset); }
inline uint32_t LoadU32(const void* base, size_t offset) { return LoadAt<uint32_t>(base, offset); }
inline uint64_t LoadU64(const void* base, size_t offset) { return LoadAt<uint64_t>(base, offset); }
inline void StoreU16(void* base, size_t offset, uint16_t value) { StoreAt(base, offset, value); }
inline void StoreU32(void* base, size_t offset, uint32_t value) { StoreAt(base, offset, value); }
inline void StoreU64(void* base, size_t offset, uint64_t value) { StoreAt(base, offset, value); }

// Zero-fills the first N bytes (a multiple of 8) with plain stores: for a
// small block made or cleaned once per request, where the string store a
// zero-fill of fixed size compiles to costs more to start than the bytes.
template <size_t... I>
[[gnu::always_inline]] inline void ZeroWords(void* base, std::index_sequence<I...>) {
  (StoreU64(base, 8 * I, 0), ...);
}
template <size_t N>
[[gnu::always_inline]] inline void ZeroFill(void* base) {
  static_assert(N % 8 == 0);
  ZeroWords(base, std::make_index_sequence<N / 8>());
}

class ByteView {
 public:
  ByteView() = default;
  ByteView(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

  size_t size() const { return size_; }
  // The view holds bytes [offset, offset + length).
  bool Has(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  // The bytes, or null when the view does not hold them all.
  const uint8_t* Bytes(uint64_t offset, uint64_t length) const {
    return Has(offset, length) ? data_ + offset : nullptr;
  }
  bool Copy(uint64_t offset, void* out, uint64_t length) const {
    const uint8_t* p = Bytes(offset, length);
    if (p == nullptr) return false;
    if (length) std::memcpy(out, p, static_cast<size_t>(length));
    return true;
  }
  // Values in the host's order.
  std::optional<uint16_t> U16(uint64_t offset) const { return Read<uint16_t>(offset); }
  std::optional<uint32_t> U32(uint64_t offset) const { return Read<uint32_t>(offset); }
  std::optional<uint64_t> U64(uint64_t offset) const { return Read<uint64_t>(offset); }
  // The bytes from 'offset' on; empty when the view ends before it.
  ByteView From(uint64_t offset) const {
    return offset < size_ ? ByteView(data_ + offset, size_ - static_cast<size_t>(offset)) : ByteView();
  }

 private:
  template <class T>
  std::optional<T> Read(uint64_t offset) const {
    const uint8_t* p = Bytes(offset, sizeof(T));
    if (p == nullptr) return std::nullopt;
    return LoadAt<T>(p, 0);
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

namespace mbox {

inline uint8_t Command(const uint8_t* mailbox) { return mailbox[1]; }
inline uint16_t Status(const uint8_t* mailbox) { return LoadU16(mailbox, 2); }
inline void SetStatus(uint8_t* mailbox, uint16_t status) { StoreU16(mailbox, 2, status); }
// Word n sits at byte 4n (word 0 holds the flags, the command and the status).
inline uint32_t Word(const uint8_t* mailbox, size_t n) { return LoadU32(mailbox, 4 * n); }
inline void SetWord(uint8_t* mailbox, size_t n, uint32_t value) { StoreU32(mailbox, 4 * n, value); }

}  // namespace mbox
}  // namespace plat
