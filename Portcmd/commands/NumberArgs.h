// Number arguments of the settings commands.
#pragma once
#include <cstdint>
#include <optional>

namespace portcmd::commands {

// The whole text as one number: decimal, "0x" hexadecimal or leading-0
// octal (leading blanks allowed, nothing may follow). False for an empty
// text, a sign or anything after the digits.
bool ParseWholeNumber(const char* text, uint64_t* value);

// The leading decimal number of a text (blanks and a sign before it,
// anything after it ignored; no digits read as 0) as a 32-bit reading
// gives it: unsigned, where a magnitude past 32 bits reads as 0xFFFFFFFF
// and a minus sign negates modulo 2^32; or signed, where a number past the
// 32-bit range reads as the nearer end. A number past 32 bits never wraps
// into a small value that a range check would let through.
uint32_t LeadingUnsigned32(const char* text);
int32_t LeadingSigned32(const char* text);

// The one rule of a decimal argument: the whole text is one decimal number
// (blanks and a sign before its digits, nothing after them). None for any
// other text, so that an argument with characters after its number
// ("12abc") is refused, never taken as the number it begins with, and for
// a number past 64 bits. A caller that takes no negative number refuses
// one itself.
std::optional<int64_t> WholeDecimal(const char* text);

}  // namespace portcmd::commands
