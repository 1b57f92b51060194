#include "RegistryKeys.h"

#include <cstring>

#include "Boards.h"

namespace zdl {

namespace {
RegistryValueWriter g_writer;
}  // namespace

std::string driverParametersPath(uint32_t board) {
  const ZDL_DriverInfo& di = boardEntry(board).drvInfo;
  return "SYSTEM\\CurrentControlSet\\Services\\" + std::string(di.drvName, strnlen(di.drvName, sizeof di.drvName)) +
         "\\Parameters";
}

uint32_t hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  return 0;
}

void parseWwnKeyName(std::string_view text, uint8_t* out) {
  for (size_t i = 0; i < 8; ++i) {
    const char hi = 2 * i < text.size() ? text[2 * i] : '0';
    const char lo = 2 * i + 1 < text.size() ? text[2 * i + 1] : '0';
    out[i] = static_cast<uint8_t>(hexDigitValue(hi) << 4 | hexDigitValue(lo));
  }
}

std::optional<uint32_t> readRegistryDword(const plat::reg::Key& key, std::string_view name) {
  uint32_t v = 0, size = 4, type = 0;
  if (plat::reg::queryValue(key, name, &type, &v, &size) != plat::err::kSuccess || type != plat::reg::kDword)
    return std::nullopt;
  return v;
}

void setRegistryValueWriter(RegistryValueWriter writer) { g_writer = std::move(writer); }

plat::Status writeRegistryValue(const plat::reg::Key& key, std::string_view name, uint32_t type, const void* data,
                                uint32_t size) {
  return g_writer ? g_writer(key, name, type, data, size) : plat::reg::setValue(key, name, type, data, size);
}

plat::Status writeRegistryDword(const plat::reg::Key& key, std::string_view name, uint32_t value) {
  return writeRegistryValue(key, name, plat::reg::kDword, &value, 4);
}

}  // namespace zdl
