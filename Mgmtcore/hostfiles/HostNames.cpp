/*
 * Asks the ports in turn for their server attributes and makes a host name from the first
 * successful answer. That answer is final: without a usable name in it the result is empty, and
 * later ports are not asked. One buffer serves the whole loop, so it is cleared before each read.
 */
#include "hostfiles/HostNames.h"

#include <algorithm>
#include <cstring>

#include "base/AttributeList.h"
#include "plat/bytes.h"
#include "plat/text.h"

namespace hostfiles {

namespace {
constexpr uint32_t kServerListBytes = 4096;
constexpr size_t kMostNameChars = 128;
}  // namespace

std::string HostNameOfPorts(const std::vector<HBA_WWN>& wwns,
                            const std::function<uint32_t(const HBA_WWN&, RM_AttributeList*, uint32_t*)>& read) {
  std::vector<uint8_t> buffer(kServerListBytes);
  for (const HBA_WWN& wwn : wwns) {
    std::fill(buffer.begin(), buffer.end(), 0);
    uint32_t size = kServerListBytes;
    if (read(wwn, reinterpret_cast<RM_AttributeList*>(buffer.data()), &size) != 0) continue;
    const uint8_t* value = nullptr;
    uint16_t length = 0;
    if (core::FindAttribute(buffer.data(), 0x105, &value, &length, kServerListBytes) == 0) {
      std::u16string name;
      // An odd last byte is ignored: a length of 5 gives two units, at offsets 0 and 2.
      for (size_t i = 0; i + 1 < length; i += 2) {
        const char16_t unit = plat::LoadU16(value, i);
        if (unit == 0) break;
        name += unit;
      }
      if (!name.empty()) return plat::toUtf8(name);
    }
    if (core::FindAttribute(buffer.data(), 0x101, &value, &length, kServerListBytes) == 0) {
      const auto* text = reinterpret_cast<const char*>(value);
      return std::string(text, strnlen(text, std::min<size_t>(length, kMostNameChars)));
    }
    return "";
  }
  return "";
}

}  // namespace hostfiles
