// NVMe over Fibre Channel inside the library: the registry write the
// subsystem table goes through, replaceable so that tests can make one
// value's write fail.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "plat/registry.h"

namespace zdl::nvme {

using ValueWriter =
    std::function<plat::Status(const plat::reg::Key&, std::string_view name, uint32_t type, const void*, uint32_t)>;
// Empty: the registry itself.
void setValueWriter(ValueWriter writer);

// The port key of a board WWPN: "%x%x" of its two big-endian halves.
std::string portKey(const uint8_t* wwpn);

}  // namespace zdl::nvme
