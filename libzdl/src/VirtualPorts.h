// Virtual ports (NPIV) inside the library: the driver's index of a local
// port, the control-code bits that address it, the request layout test by
// driver version, and the VirtualPort registry record of a physical port.
#pragma once
#include <cstdint>

#include "zdl/zdl.h"

namespace zdl::vport {

// Answers of zdlFindVPIid besides an index (0 is the physical port).
inline constexpr uint32_t kRequestFailed = 0xFFFFFD;
inline constexpr uint32_t kNotSupported = 0xFFFFFE;  // the driver answered ReturnCode 2
inline constexpr uint32_t kUnknownWwpn = 0xFFFFFF;

// The driver's index of the local port with this WWPN.
uint32_t zdlFindVPIid(uint32_t board, const uint8_t* wwpn);

// A request for a virtual port carries the port's index in bits 20-27 of
// its control code.
inline uint32_t vpBits(uint32_t index) { return (index << 20) & 0x0FF00000u; }

// The local port of a request by WWN: 0 and *bits for it, or the status
// callers give for a port they cannot address (1 the lookup failed, 2 the
// driver has no virtual ports, 5 an unknown WWPN).
uint32_t localPortBits(uint32_t board, const uint8_t* localWwpn, uint32_t* bits);

// Which of the two request layouts the driver of this version text expects
// (the adapter attributes' DriverVersion field, 256 bytes): 1 current, 0 old.
int getDriverVer(const char* driverVersion);

// The VirtualPort value of the board's physical port: option 1 adds the
// record (a WWPN already recorded leaves the value as it is), option 2
// removes every record with its WWPN. 0, 1 (port attributes unreadable),
// 5 (remove: not recorded), 17 (value unreadable or no memory), 18 (a key
// cannot be opened or created), 19 (the value cannot be written or deleted).
inline constexpr int kRegistryAdd = 1;
inline constexpr int kRegistryRemove = 2;
uint32_t updateRegistry(uint32_t board, const ZDL_VPortRegistryEntry& entry, int option);

}  // namespace zdl::vport
