// The text of a report record field: 16 bytes whatever it holds. Most
// report values are short ("n/a", numbers, hex words), so up to 15 bytes are
// kept in place; a longer text gets one heap block of its own. Always
// NUL-terminated UTF-8. A report holds hundreds of these per port, so the
// record, not the text, is what a large report's memory is made of.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace report {

class Text {
 public:
  static constexpr size_t kInPlace = 15;

  Text() noexcept { SetEmpty(); }
  explicit Text(std::string_view s) { SetEmpty(); Assign(s); }
  Text(const char* s) : Text(std::string_view(s != nullptr ? s : "")) {}
  Text(const std::string& s) : Text(std::string_view(s)) {}
  Text(const Text& other) : Text(other.view()) {}
  Text(Text&& other) noexcept {
    memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.SetEmpty();
  }
  ~Text() { Release(); }

  Text& operator=(const Text& other) {
    if (this != &other) Assign(other.view());
    return *this;
  }
  Text& operator=(Text&& other) noexcept {
    if (this != &other) {
      Release();
      memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.SetEmpty();
    }
    return *this;
  }
  Text& operator=(std::string_view s) { return Assign(s); }
  Text& operator=(const char* s) { return Assign(std::string_view(s != nullptr ? s : "")); }
  Text& operator=(const std::string& s) { return Assign(std::string_view(s)); }

  // Replaces the text (the old one may hold 's').
  Text& Assign(std::string_view s);
  void clear() noexcept {
    Release();
    SetEmpty();
  }

  const char* data() const noexcept { return OnHeap() ? HeapPointer() : reinterpret_cast<const char*>(bytes_); }
  const char* c_str() const noexcept { return data(); }
  size_t size() const noexcept { return OnHeap() ? HeapSize() : kInPlace - bytes_[kInPlace]; }
  bool empty() const noexcept { return size() == 0; }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  char front() const noexcept { return data()[0]; }
  char back() const noexcept { return data()[size() - 1]; }
  char operator[](size_t i) const noexcept { return data()[i]; }

  friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const Text& a, const std::string& b) noexcept { return a.view() == std::string_view(b); }
  friend bool operator==(const Text& a, const char* b) noexcept { return a.view() == std::string_view(b); }

 private:
  // In place: the bytes, then NUL, and in the last byte 15 minus the
  // length (0 for 15 bytes, the terminator itself). On the heap: the
  // block's address, its length, and kHeap in the last byte.
  static constexpr uint8_t kHeap = 0xFF;

  bool OnHeap() const noexcept { return bytes_[kInPlace] == kHeap; }
  char* HeapPointer() const noexcept {
    char* p;
    memcpy(&p, bytes_, sizeof p);
    return p;
  }
  size_t HeapSize() const noexcept {
    uint32_t n;
    memcpy(&n, bytes_ + sizeof(char*), sizeof n);
    return n;
  }
  void SetEmpty() noexcept {
    bytes_[0] = 0;
    bytes_[kInPlace] = kInPlace;
  }
  void Release() noexcept {
    if (OnHeap()) delete[] HeapPointer();
  }

  alignas(8) uint8_t bytes_[16];
};

static_assert(sizeof(Text) == 16);

inline std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.view(); }

inline Text& Text::Assign(std::string_view s) {
  if (s.size() <= kInPlace) {
    char copy[kInPlace];
    if (!s.empty()) memcpy(copy, s.data(), s.size());  // 's' may lie in the old text
    Release();
    if (!s.empty()) memcpy(bytes_, copy, s.size());
    bytes_[s.size()] = 0;
    bytes_[kInPlace] = static_cast<uint8_t>(kInPlace - s.size());
    return *this;
  }
  char* block = new char[s.size() + 1];
  memcpy(block, s.data(), s.size());
  block[s.size()] = '\0';
  Release();
  const auto n = static_cast<uint32_t>(s.size());
  memcpy(bytes_, &block, sizeof block);
  memcpy(bytes_ + sizeof block, &n, sizeof n);
  bytes_[kInPlace] = kHeap;
  return *this;
}

}  // namespace report
