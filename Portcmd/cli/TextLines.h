// Console text laid out by hand and written at once. The listings and dumps
// print hundreds of short lines of a label and a value; a formatted print
// per line costs more than the library calls behind them.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/FileNames.h"
#include "cli/RunState.h"

namespace portcmd {

class TextLines {
 public:
  void Text(std::string_view text) {
    std::memcpy(Room(text.size()), text.data(), text.size());
    size_ += text.size();
  }
  // At most 'width' characters of a fixed-width field, up to its NUL ("%.*s"):
  // a field from an adapter or host, so its control characters are written
  // escaped (core::LoggableName); a plain field is copied as it is.
  void Field(const uint8_t* field, size_t width) {
    const char* text = reinterpret_cast<const char*>(field);
    const std::string_view view(text, strnlen(text, width));
    if (core::LoggableAsItIs(view)) Text(view);
    else Text(core::LoggableName(view));
  }
  void Char(char c) {
    *Room(1) = c;
    ++size_;
  }
  // Blanks up to 'column' of the line being written ("%-*s").
  void PadTo(size_t column) {
    const size_t at = size_ - lineStart_;
    if (at >= column) return;
    std::memset(Room(column - at), ' ', column - at);
    size_ += column - at;
  }
  void Label(std::string_view label, size_t column) {
    Text(label);
    PadTo(column);
  }
  // The low 'digits' hexadecimal digits of 'value', most significant first
  // ("%0*X" or "%0*x" of a value that fits them).
  void HexDigits(uint64_t value, int digits, bool upper = true) {
    WriteHexDigits(Room(static_cast<size_t>(digits)), value, digits, upper);
    size_ += static_cast<size_t>(digits);
  }
  // The same digits written over 'out' (text laid out earlier).
  static void WriteHexDigits(char* out, uint64_t value, int digits, bool upper = true) {
    const char* set = upper ? kUpper : kLower;
    for (int i = digits - 1; i >= 0; --i, value >>= 4) out[i] = set[value & 15];
  }
  // "0x" and the digits.
  void Hex(uint64_t value, int digits, bool upper = true) {
    Text("0x");
    HexDigits(value, digits, upper);
  }
  // Bytes as hexadecimal pairs with 'separator' between them ("%02x:%02x...").
  void HexBytes(const uint8_t* bytes, size_t count, char separator, bool upper = true) {
    for (size_t i = 0; i < count; ++i) {
      if (i != 0) Char(separator);
      HexDigits(bytes[i], 2, upper);
    }
  }
  void EndLine() {
    *Room(1) = '\n';
    lineStart_ = ++size_;
  }

  size_t size() const { return size_; }
  std::string_view View() const { return std::string_view(text_.get(), size_); }
  // The characters from 'at', to be written over in place.
  char* At(size_t at) { return text_.get() + at; }
  void Clear() { size_ = lineStart_ = 0; }
  void Print() const { OutText(View()); }

  static constexpr char kUpper[] = "0123456789ABCDEF";
  static constexpr char kLower[] = "0123456789abcdef";

 private:
  // Room for 'n' more characters at the end.
  char* Room(size_t n) {
    if (size_ + n > capacity_) {
      const size_t grown = std::max(2 * capacity_, size_ + n);
      auto bigger = std::make_unique_for_overwrite<char[]>(grown);
      std::memcpy(bigger.get(), text_.get(), size_);
      text_ = std::move(bigger);
      capacity_ = grown;
    }
    return text_.get() + size_;
  }
  size_t capacity_ = 4096;
  std::unique_ptr<char[]> text_ = std::make_unique_for_overwrite<char[]>(capacity_);
  size_t size_ = 0;
  size_t lineStart_ = 0;
};

}  // namespace portcmd
