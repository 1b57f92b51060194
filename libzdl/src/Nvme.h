// NVMe over Fibre Channel inside the library: the port key of its table.
#pragma once
#include <cstdint>
#include <string>

namespace zdl::nvme {

// The port key of a board WWPN: "%x%x" of its two big-endian halves.
std::string portKey(const uint8_t* wwpn);

}  // namespace zdl::nvme
