#include "core/converged/CnaText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace coremodel {

std::string MacText(const uint8_t* m) {
  char text[24];
  std::snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
  return text;
}

bool MacPresent(const uint8_t* mac) {
  for (int i = 0; i < 6; ++i)
    if (mac[i] != 0) return true;
  return false;
}

std::string WwnToText(const uint8_t* w) {
  if (w == nullptr) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x", w[0], w[1], w[2], w[3], w[4], w[5],
                w[6], w[7]);
  return text;
}

uint32_t LinkStateOf(const char* text, bool notApplicable) {
  if (std::strcmp(text, "Down") == 0) return 6;
  if (std::strcmp(text, "Up") == 0) return 2;
  if (notApplicable && std::strcmp(text, "n/a") == 0) return 23;
  return 1;
}

bool RewordSpeed(const std::string& in, std::string* out) {
  for (const auto& [unit, wide] : {std::pair{"Gb", " Gbit/sec"}, std::pair{"Mb", " Mbit/sec"}}) {
    const size_t at = in.find(unit);
    if (at != std::string::npos) {
      *out = in.substr(0, at) + wide + in.substr(at + 2);
      return true;
    }
  }
  return false;
}

uint32_t TextToNumber(const char* text) {
  if (std::strstr(text, "0x") != nullptr) return static_cast<uint32_t>(std::strtoul(text + 2, nullptr, 16));
  return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

int32_t PortNameNumber(const char* text) {
  if (text[0] >= 'A' && text[0] <= 'Z') return text[0];
  return static_cast<int32_t>(TextToNumber(text));
}

bool ParseWwnText(const char* text, uint8_t* wwn) {
  unsigned int b[8];
  if (std::sscanf(text, "%2x%*c%2x%*c%2x%*c%2x%*c%2x%*c%2x%*c%2x%*c%2x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                  &b[6], &b[7]) != 8)
    return false;
  for (int i = 0; i < 8; ++i) wwn[i] = static_cast<uint8_t>(b[i]);
  return true;
}

bool IsNotAvailableText(const std::string& t) {
  for (const char* na : {"Not Available", "not available", "na", "NA", "n/a", "N/A"})
    if (t == na) return true;
  return false;
}

std::string QosLinkSpeedText(uint16_t speed) {
  if (speed == 0xFFFF) return "No Limit";
  const double mbits = speed * 10.0;
  char text[64];
  if (mbits >= 1000)
    std::snprintf(text, sizeof text, "%.2g Gbit/sec", mbits / 1000);
  else
    std::snprintf(text, sizeof text, "%g Mbit/sec", mbits);
  return text;
}

bool PcieTextsSettled(const std::string& linkSpeed, const std::string& busWidth) {
  auto settled = [](const std::string& t) { return t.empty() || (t[0] != 'N' && t[0] != 'n'); };
  return settled(linkSpeed) && settled(busWidth);
}

}  // namespace coremodel
