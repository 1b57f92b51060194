#include "cna/config/FruVpdForm.h"

#include <cstring>
#include <vector>

namespace cnaconfig {

namespace {

constexpr uint32_t kBufferTooSmall = 29;

struct FruVpdKeyword {
  char name[3];
  uint32_t offset;
  uint32_t length;
};
constexpr FruVpdKeyword kKeywords[] = {{"PA", 270, 128}, {"SN", 84, 12},  {"PN", 60, 12}, {"MN", 96, 4},
                                       {"DM", 107, 4},   {"UU", 159, 16}, {"CF", 215, 1}, {"RI", 101, 1},
                                       {"FN", 72, 12},   {"FW", 1030, 36}};
constexpr uint32_t kSerialHalf = 6;

}  // namespace

uint32_t FormatFruVpd(const uint8_t* record, uint8_t* out, uint32_t* length) {
  std::vector<uint8_t> form(kFruVpdRecordSize, 0);
  uint32_t at = 0;
  for (const FruVpdKeyword& k : kKeywords) {
    if (at + 2 >= kFruVpdRecordSize) return kBufferTooSmall;
    form[at++] = static_cast<uint8_t>(k.name[0]);
    form[at++] = static_cast<uint8_t>(k.name[1]);
    form[at++] = static_cast<uint8_t>(k.length);
    if (at >= kFruVpdRecordSize || at + k.length >= kFruVpdRecordSize) return kBufferTooSmall;
    if (std::strcmp(k.name, "SN") == 0) {
      // The record keeps the serial number's halves the other way round.
      std::memcpy(&form[at], record + k.offset + kSerialHalf, kSerialHalf);
      std::memcpy(&form[at + kSerialHalf], record + k.offset, kSerialHalf);
    } else {
      std::memcpy(&form[at], record + k.offset, k.length);
    }
    at += k.length;
  }
  if (*length < at) return kBufferTooSmall;
  std::memcpy(out, form.data(), at);
  *length = at;
  return 0;
}

}  // namespace cnaconfig
