// The text conversions the CIM methods share: hexadecimal text to WWN and
// MAC bytes, and the comparison form of WWN, MAC and serial-number texts.
// Provider texts are outside input: every writer is told its buffer's size
// and never writes past it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "cimclient/Cim.h"

namespace cim {

// 'count' characters of 'text' to (count + 1) / 2 bytes of 'out': two
// characters a byte, high half first. A character that is no hexadecimal
// digit adds nothing but still takes its place (10:00 with count 5 gives
// 10 00 00), so callers strip separators first. Nothing is checked.
void ConvertStrToWWPN(const char* text, uint32_t count, uint8_t* out);
// The same, traced under its own name (MAC texts).
void ConvertStrToMAC(const char* text, uint32_t count, uint8_t* out);
// A WWN or port address text as the 8 bytes at 'out': ConvertStrToWWPN of
// at most its first 16 characters (never past the 8 bytes); the bytes the
// text does not reach are 0 (021122334455 gives 02 11 22 33 44 55 00 00).
void WwnTextToBytes(const kvtcim::String& text, uint8_t* out);

// The text lower-cased, without ':' and '-', each character narrowed to its
// low byte, NUL-terminated: 10:00:A1:B2:C3:D4:E5:F6 gives 1000a1b2c3d4e5f6.
// At most outSize - 1 characters are written (nothing when outSize is 0).
void NormalizeCimString(const kvtcim::String& text, char* out, size_t outSize);

// 'in' without its ':' characters, NUL-terminated, at most outSize - 1
// characters.
void RemoveColons(const char* in, char* out, size_t outSize);

// A client text as a std::string (for formats and comparisons).
inline std::string Text(const kvtcim::String& s) { return s.getCString(); }

// A MAC text without its '-' characters (02-00-00-12-34-56 gives
// 020000123456), NUL-terminated, at most outSize - 1 characters: false when
// the text did not fit whole (or there is no buffer).
bool StripMacDashes(const char* mac, char* out, size_t outSize);

// 'text' and its NUL into a caller's buffer of 'size' bytes: false, the
// buffer unchanged, when it does not fit.
bool CopyWhole(const std::string& text, char* out, size_t size);
// 'text' cut to fit, NUL-terminated (nothing without a buffer).
void CopyCut(const std::string& text, char* out, size_t size);

// A provider's hexadecimal text as a number: from the last character to the
// first, each hexadecimal digit counts at its place (16 to the power of its
// distance from the end); any other character counts 0 but keeps its place,
// so 0x1F gives 31 and 1g gives 16. Unsigned 32-bit, wrapping (only the last
// eight characters count).
uint32_t HexTextToNumber(const char* text);

}  // namespace cim
