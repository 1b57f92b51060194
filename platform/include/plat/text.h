// Text helpers: UTF-8 narrow texts, UTF-16 wide texts (char16_t), and the
// case-insensitive comparisons Windows names use.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

// Length of a NUL-terminated UTF-16 text (0 for null).
size_t u16len(const char16_t* text);
// A NUL-terminated UTF-16 text as a view; null gives an empty view.
std::u16string_view u16view(const char16_t* text);

// ASCII case folding, as Windows compares registry, file and service names.
char asciiLower(char c);
std::string toLowerAscii(std::string_view text);
std::string toUpperAscii(std::string_view text);
bool iequals(std::string_view a, std::string_view b);
int icompare(std::string_view a, std::string_view b);
bool istartsWith(std::string_view text, std::string_view prefix);

// Copy a text into a fixed buffer of 'capacity' bytes, always NUL-terminated
// when capacity > 0, truncating if needed. Returns the length written.
size_t copyText(char* dst, size_t capacity, std::string_view src);
size_t copyText(char16_t* dst, size_t capacity /*characters*/, std::u16string_view src);

// printf into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace plat
