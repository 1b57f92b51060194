// Number arguments of the settings commands.
#pragma once
#include <cstdint>

namespace portcmd::commands {

// The whole text as one number: decimal, "0x" hexadecimal or leading-0
// octal (leading blanks allowed, nothing may follow). False for an empty
// text, a sign or anything after the digits.
bool ParseWholeNumber(const char* text, uint64_t* value);
// The whole text as a decimal number only.
bool ParseWholeDecimal(const char* text, uint64_t* value);

}  // namespace portcmd::commands
