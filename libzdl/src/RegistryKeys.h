// What the library's registry stores share: the driver's Parameters key
// of a board, WWN texts in key names read back into bytes, and the one
// value writer every store writes through, replaceable so that a test can
// make one write fail.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "plat/registry.h"

namespace zdl {

// "SYSTEM\CurrentControlSet\Services\<the board's driver name>\Parameters".
std::string driverParametersPath(uint32_t board);

// A hexadecimal digit of either case; any other character counts as 0.
uint32_t hexDigitValue(char c);
// The 8 bytes of a WWN from the 16 characters of a key name, two a byte in
// byte order (missing characters count as '0').
void parseWwnKeyName(std::string_view text, uint8_t* out);

// A REG_DWORD value; nullopt when it is missing, unreadable or of another
// type.
std::optional<uint32_t> readRegistryDword(const plat::reg::Key& key, std::string_view name);

using RegistryValueWriter =
    std::function<plat::Status(const plat::reg::Key&, std::string_view name, uint32_t type, const void*, uint32_t)>;
// Empty: the registry itself.
void setRegistryValueWriter(RegistryValueWriter writer);
plat::Status writeRegistryValue(const plat::reg::Key& key, std::string_view name, uint32_t type, const void* data,
                                uint32_t size);
plat::Status writeRegistryDword(const plat::reg::Key& key, std::string_view name, uint32_t value);

}  // namespace zdl
