#include "cim/CimMatch.h"

#include <cctype>
#include <string>

#include "cim/CimText.h"

namespace cim {

bool HasWholeField(std::string_view text, std::string_view key) {
  if (key.empty()) return false;
  for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    const size_t end = at + key.size();
    const bool opens = at == 0 || text[at - 1] == ':';
    const bool closes = end == text.size() || text[end] == ':';
    if (opens && closes) return true;
  }
  return false;
}

bool HasWholeField(const kvtcim::String& text, const kvtcim::String& key) {
  const std::string t = text.getCString();
  const std::string k = key.getCString();
  return HasWholeField(std::string_view(t), std::string_view(k));
}

namespace {

std::string Normalized(const kvtcim::String& text) {
  // The comparison form is never longer than the text.
  std::string out(text.size() + 1, '\0');
  NormalizeCimString(text, out.data(), out.size());
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

}  // namespace

bool PortTextHoldsAddress(const kvtcim::String& portText, const kvtcim::String& providerText) {
  const std::string address = Normalized(providerText);
  size_t digits = 0;
  for (unsigned char c : address) digits += std::isxdigit(c) ? 1 : 0;
  if (digits < kMinAddressDigits) return false;
  return Normalized(portText).find(address) != std::string::npos;
}

}  // namespace cim
