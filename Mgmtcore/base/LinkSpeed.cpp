#include "base/LinkSpeed.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace core {

namespace {

constexpr LinkSpeedRow kRows[] = {
    {0x01, "1 Gbit/sec", "1 GBIT/SEC"},   {0x02, "2 Gbit/sec", "2 GBIT/SEC"},
    {0x04, "4 Gbit/sec", "4 GBIT/SEC"},   {0x08, "8 Gbit/sec", "8 GBIT/SEC"},
    {0x10, "10 Gbit/sec", "10 GBIT/SEC"}, {0x11, "16 Gbit/sec", "16 GBIT/SEC"},
    {0x14, "32 Gbit/sec", "32 GBIT/SEC"},
};

constexpr uint32_t kWorkRoom = 256;
// A bare number gets the unit appended only while the result still fits
// the work buffer.
constexpr size_t kAppendLimit = 246;

}  // namespace

std::span<const LinkSpeedRow> LinkSpeedTable() { return kRows; }

uint32_t LinkSpeedCodeToText(uint32_t code, char* text, uint32_t size) {
  if (text == nullptr || size == 0) return 4;
  for (const LinkSpeedRow& row : kRows) {
    if (row.code != code) continue;
    size_t n = std::min<size_t>(std::strlen(row.text), size - 1);
    std::memcpy(text, row.text, n);
    text[n] = '\0';
    return 0;
  }
  return 4;
}

uint32_t LinkSpeedTextToCode(uint16_t* code, const char* text, uint32_t size) {
  if (code == nullptr || text == nullptr) return 4;
  std::string work(text, ::strnlen(text, std::min<uint32_t>(size, kWorkRoom - 1)));
  for (char& c : work) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (work.find("AUTO") != std::string::npos) {
    *code = kLinkSpeedAuto;
    return 0;
  }
  if (work.find("GBIT") == std::string::npos && work.size() < kAppendLimit) work += " GBIT/SEC";
  for (const LinkSpeedRow& row : kRows) {
    if (work.compare(0, std::strlen(row.upper), row.upper) == 0) {
      *code = static_cast<uint16_t>(row.code);
      return 0;
    }
  }
  return 4;
}

}  // namespace core
