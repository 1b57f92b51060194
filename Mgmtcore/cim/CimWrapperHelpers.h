// What the CIM operation wrappers share beside their frame: the host entry
// copy, port texts, small text helpers, and the reads of one property as
// the conversions need them (present, null, its text form).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cimclient/Cim.h"
#include "mgmtcore/rm_api.h"

namespace cim {

// The port text buffer every wrapper writes.
inline constexpr size_t kCimPortTextBytes = 32;

// A plain copy of the 324-byte record; returns 'destination'.
CIMCredentials* CopyCimHostEntry(CIMCredentials* destination, const CIMCredentials* source);

// The 8 bytes as 16 upper-case hexadecimal digits, the whole buffer cleared
// first; below 32 bytes nothing is done at all.
void WwnToHexString(const uint8_t* wwn, char* buffer, uint32_t size);
// A further WWN argument's text (16 digits), as the port text is made.
std::string WwnHex(const HBA_WWN& wwn);
// Bytes 0-5 as 12 digits, or as 17 characters with '-' between the pairs:
// 0, or 1 (buffer untouched) below 32 bytes.
int MacToHexString(const uint8_t* mac, char* buffer, uint32_t size);
int MacToDashedHexString(const uint8_t* mac, char* buffer, uint32_t size);

// Whether a provider's text holds a part (case-sensitive).
inline bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// True when every character is the digit 0 (also for an empty text).
bool IsAllZeroStr(const char* text);

// A driver's "name vversion" text split at its first " v"; without one the
// whole text is the name and the version is empty. Both cut to fit.
void SplitNameVersion(const kvtcim::CIMValue& value, char* name, size_t nameSize, char* version, size_t versionSize);

// The first 32 characters as 16 bytes, two a byte (high half first); a
// character that is no hexadecimal digit counts 0xFF. False (the output
// untouched) unless the text is exactly 32 hexadecimal digits.
bool HexStrToBytes16(const char* text, uint8_t* out);

// A hexadecimal text into at most 'width' bytes, two characters a byte
// (ConvertStrToWWPN of at most 2 * width characters); the bytes the text
// does not reach keep their values.
void HexTextInto(const std::string& text, uint8_t* out, size_t width);
// The leading decimal digits of a text (0 without any).
uint64_t LeadingNumber(const std::string& text);

// One property of an instance as a conversion reads it.
struct CimField {
  bool present = false;
  bool null = true;
  kvtcim::CIMType type = kvtcim::CIMTYPE_STRING;
  bool isArray = false;
  kvtcim::String text;  // the value's text form ("" when null)
  bool usable() const { return present && !null; }
};
CimField FieldOf(const kvtcim::CIMInstance& instance, const char* name);

// A property's value when it is present, not null and of exactly type T
// ('out' untouched otherwise).
template <class T>
bool ReadTyped(const kvtcim::CIMInstance& instance, const char* name, T& out) {
  if (instance.isUninitialized()) return false;
  const kvtcim::CIMValue* value = instance.findValue(name);
  if (value == nullptr) return false;
  const T* held = std::get_if<T>(&value->data());
  if (value->isNull() || held == nullptr) return false;
  out = *held;
  return true;
}

// The LUN a virtual-port volume names: the first four characters after the
// last ':' of its DeviceID, read as hexadecimal (reading stops at a
// character that is none).
uint16_t VolumeLunOf(const kvtcim::CIMInstance& volume);

// Text into a fixed field of a record: cut to size - 1, NUL-terminated.
void PutText(char* field, size_t size, const std::string& text);
void PutText(char* field, size_t size, const kvtcim::String& text);
template <size_t N>
void PutText(char (&field)[N], const kvtcim::String& text) {
  PutText(field, N, text);
}
template <size_t N>
void PutText(char (&field)[N], const std::string& text) {
  PutText(field, N, text);
}

}  // namespace cim
