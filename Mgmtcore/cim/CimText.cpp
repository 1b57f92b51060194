#include "cim/CimText.h"

#include <algorithm>
#include <cstring>

#include "cim/CimTrace.h"

namespace cim {

namespace {

uint8_t DigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return 0;
}

void HexToBytes(const char* place, const char* text, uint32_t count, uint8_t* out) {
  CimDebugTracef(place, __LINE__, "Converting %s", text ? text : "");
  if (text == nullptr || out == nullptr) return;
  for (uint32_t k = 0; k < count; ++k) {
    uint8_t& byte = out[k / 2];
    if (k % 2 == 0)
      byte = static_cast<uint8_t>(DigitValue(text[k]) << 4);
    else
      byte = static_cast<uint8_t>(byte + DigitValue(text[k]));
  }
}

}  // namespace

void ConvertStrToWWPN(const char* text, uint32_t count, uint8_t* out) {
  HexToBytes("ConvertStrToWWPN", text, count, out);
}

void ConvertStrToMAC(const char* text, uint32_t count, uint8_t* out) { HexToBytes("ConvertStrToMAC", text, count, out); }

void WwnTextToBytes(const kvtcim::String& text, uint8_t* out) {
  constexpr size_t kBytes = 8;
  const std::string utf8 = text.getCString();
  std::memset(out, 0, kBytes);
  ConvertStrToWWPN(utf8.c_str(), static_cast<uint32_t>(std::min(utf8.size(), 2 * kBytes)), out);
}

void NormalizeCimString(const kvtcim::String& text, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  size_t n = 0;
  for (char16_t c : text.u16()) {
    if (c == u':' || c == u'-') continue;
    if (n + 1 >= outSize) break;
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    out[n++] = static_cast<char>(c & 0xFF);
  }
  out[n] = '\0';
}

void RemoveColons(const char* in, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  size_t n = 0;
  for (const char* p = in ? in : ""; *p != '\0' && n + 1 < outSize; ++p)
    if (*p != ':') out[n++] = *p;
  out[n] = '\0';
}

bool StripMacDashes(const char* mac, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return false;
  size_t n = 0;
  const char* p = mac ? mac : "";
  for (; *p != '\0'; ++p) {
    if (*p == '-') continue;
    if (n + 1 >= outSize) break;
    out[n++] = *p;
  }
  out[n] = '\0';
  return *p == '\0';
}

bool CopyWhole(const std::string& text, char* out, size_t size) {
  if (out == nullptr || text.size() >= size) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

void CopyCut(const std::string& text, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

uint32_t HexTextToNumber(const char* text) {
  if (text == nullptr) return 0;
  uint32_t value = 0, place = 1;
  for (size_t i = std::strlen(text); i-- > 0; place *= 16) value += DigitValue(text[i]) * place;
  return value;
}

}  // namespace cim
