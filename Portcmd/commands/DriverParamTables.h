// What the driver parameter commands and the driver configuration files
// share: the scope bits of a set, the first room of a table read, and the
// rules that tie a .dpv file to the driver it came from.
#pragma once
#include <cstdint>
#include <string>

#include "mgmtcore/rm_api.h"

namespace portcmd::commands {

// Scope word of RM_SetDriverParam.
inline constexpr uint32_t kScopePermanent = 0x1;
inline constexpr uint32_t kScopeGlobal = 0x2;

// Table reads start with room for this many entries.
inline constexpr uint32_t kFirstTableRoom = 52;

// The driver type whose family the messages call the Linux 8.x driver.
inline constexpr uint32_t kDriverTypeLinux8x = 5;

// The driver name a .dpv file of a port of 'type' records; 'adapterDriver'
// is the adapter's driver name attribute (it tells the two drivers of
// types 6 and 9 apart).
std::string DpvDriverName(uint32_t type, const std::string& adapterDriver);
// The driver version a .dpv file keeps (at most 15 characters).
std::string DpvVersionText(uint32_t type, const std::string& version);
// Whether 'name' is a driver name a .dpv file records or is accepted with.
bool IsDpvDriverName(const std::string& name);
// True when a file recording 'fileDriver' may be applied to a port of 'type'.
bool DpvDriverFits(uint32_t type, const std::string& fileDriver, const std::string& adapterDriver);

}  // namespace portcmd::commands
