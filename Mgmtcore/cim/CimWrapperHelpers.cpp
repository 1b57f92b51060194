#include "cim/CimWrapperHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cim/CimProperties.h"
#include "cim/CimText.h"

namespace cim {

CIMCredentials* CopyCimHostEntry(CIMCredentials* destination, const CIMCredentials* source) {
  std::memcpy(destination, source, sizeof(CIMCredentials));
  return destination;
}

namespace {

void HexPairs(const uint8_t* bytes, size_t count, const char* separator, char* buffer, uint32_t size) {
  std::memset(buffer, 0, size);
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && separator) buffer[at++] = *separator;
    // Upper-case "%02X" pairs; the callers' 32 bytes hold the longest text.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    buffer[at++] = kDigits[bytes[i] >> 4];
    buffer[at++] = kDigits[bytes[i] & 0xF];
  }
}

int HexNibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void WwnToHexString(const uint8_t* wwn, char* buffer, uint32_t size) {
  if (size < kCimPortTextBytes) return;
  HexPairs(wwn, 8, nullptr, buffer, size);
}

std::string WwnHex(const HBA_WWN& wwn) {
  char text[kCimPortTextBytes] = {};
  WwnToHexString(wwn.wwn, text, sizeof text);
  return text;
}

int MacToHexString(const uint8_t* mac, char* buffer, uint32_t size) {
  if (size < kCimPortTextBytes) return 1;
  HexPairs(mac, 6, nullptr, buffer, size);
  return 0;
}

int MacToDashedHexString(const uint8_t* mac, char* buffer, uint32_t size) {
  if (size < kCimPortTextBytes) return 1;
  HexPairs(mac, 6, "-", buffer, size);
  return 0;
}

bool IsAllZeroStr(const char* text) {
  for (; *text; ++text)
    if (*text != '0') return false;
  return true;
}

void SplitNameVersion(const kvtcim::CIMValue& value, char* name, size_t nameSize, char* version, size_t versionSize) {
  const std::string all = Text(value.toString());
  const size_t at = all.find(" v");
  if (at == std::string::npos) {
    CopyCut(all, name, nameSize);
    CopyCut("", version, versionSize);
    return;
  }
  CopyCut(all.substr(0, at), name, nameSize);
  CopyCut(all.substr(at + 2), version, versionSize);
}

bool HexStrToBytes16(const char* text, uint8_t* out) {
  if (std::strlen(text) != 32) return false;
  for (size_t i = 0; i < 32; ++i)
    if (HexNibble(text[i]) < 0) return false;
  for (size_t i = 0; i < 16; ++i)
    out[i] = static_cast<uint8_t>(HexNibble(text[2 * i]) * 16 + HexNibble(text[2 * i + 1]));
  return true;
}

void HexTextInto(const std::string& text, uint8_t* out, size_t width) {
  ConvertStrToWWPN(text.c_str(), static_cast<uint32_t>(std::min(text.size(), 2 * width)), out);
}

uint64_t LeadingNumber(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

CimField FieldOf(const kvtcim::CIMInstance& instance, const char* name) {
  CimField f;
  if (instance.isUninitialized()) return f;
  const kvtcim::CIMValue* value = instance.findValue(name);
  if (value == nullptr) return f;
  f.present = true;
  f.null = value->isNull();
  f.type = value->getType();
  f.isArray = value->isArray();
  if (!f.null) f.text = value->toString();
  return f;
}

void PutText(char* field, size_t size, const std::string& text) { CopyCut(text, field, size); }
void PutText(char* field, size_t size, const kvtcim::String& text) { CopyCut(Text(text), field, size); }

uint16_t VolumeLunOf(const kvtcim::CIMInstance& volume) {
  const std::string id = Text(GetStringProperty(&volume, "DeviceID"));
  const size_t colon = id.rfind(':');
  const std::string digits = id.substr(colon == std::string::npos ? 0 : colon + 1, 4);
  return static_cast<uint16_t>(std::strtoul(digits.c_str(), nullptr, 16));
}

}  // namespace cim
