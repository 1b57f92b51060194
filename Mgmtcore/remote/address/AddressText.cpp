#include "remote/address/AddressText.h"

#include <cstdio>
#include <string>

namespace {

// Both widths share one formatter; the wide one widens the ASCII result.
void formatAddress(const RM_HostAddrV2& a, char* out) {
  if (!RM_IsIPv6(a)) {
    std::snprintf(out, 40, "%u.%u.%u.%u", a.address[0], a.address[1], a.address[2], a.address[3]);
    return;
  }
  std::string text;
  bool compressed = false, inRun = false;
  char group[8];
  for (int i = 0; i < 8; ++i) {
    uint8_t hi = a.address[2 * i], lo = a.address[2 * i + 1];
    if (hi || lo) {
      if (hi)
        std::snprintf(group, sizeof group, "%x%02x", hi, lo);
      else
        std::snprintf(group, sizeof group, "%x", lo);
      if (i) text += ':';
      text += group;
      inRun = false;
    } else if (!inRun && !compressed) {
      text += ':';
      compressed = inRun = true;
    } else if (!inRun) {
      text += ":0";
    } else if (i == 7) {
      text += ":0";
    }
  }
  // A lone zero last group taken as the run would end the text in a single
  // ':'; write the group out ("1:2:3:4:5:6:7:0") so the text stays valid.
  if (text.size() >= 2 && text.back() == ':' && text[text.size() - 2] != ':') text += '0';
  std::snprintf(out, 40, "%s", text.c_str());
}

}  // namespace

char* IPAddrToStringA(const RM_HostAddrV2* record, char* text) {
  formatAddress(*record, text);
  return text;
}

char16_t* IPAddrToStringW(const RM_HostAddrV2* record, char16_t* text) {
  char narrow[40];
  formatAddress(*record, narrow);
  size_t i = 0;
  for (; narrow[i]; ++i) text[i] = static_cast<char16_t>(narrow[i]);
  text[i] = 0;
  return text;
}
