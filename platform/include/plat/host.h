// Facts about the (simulated) host. Each has a default and an override in
// the registry stand-in under HKLM\SOFTWARE\KvtPlatform\Host, so a root is
// a host of its own: its computer name, OS version, and so on. The root's
// own addresses (BindToHostAddress, HostAddresses under the same key) are
// product settings: rows of the settings catalogue (Mgmtcore/base/Settings.def).
// Nothing here comes from the real Linux host except the process and thread
// ids, the effective user id and the root folder's owner (administrator
// check) and the time.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

inline constexpr const char* kHostFactsKey = "SOFTWARE\\KvtPlatform\\Host";

// Computer name (value "ComputerName", default "KVTHOST"). Fails (false,
// lastError kGenFailure) when "FailComputerName" is 1.
bool computerName(std::string& out);
bool computerNameW(std::u16string& out);

enum ProductType : uint8_t { kWorkstation = 1, kDomainController = 2, kServer = 3 };

struct OsVersion {
  uint32_t major = 10;
  uint32_t minor = 0;
  uint32_t build = 17763;
  uint16_t servicePackMajor = 0;
  uint16_t servicePackMinor = 0;
  uint8_t productType = kServer;
  uint16_t suiteMask = 0;
  std::string csdVersion;   // "Service Pack 1", or empty
  std::string productName;  // "Windows Server 2019 Standard"
  std::string releaseId;    // e.g. "1809"
};
// Values "OsMajor", "OsMinor", "OsBuild", "OsServicePackMajor",
// "OsServicePackMinor", "OsProductType", "OsSuiteMask", "OsCsdVersion",
// "OsProductName", "OsReleaseId". Default: 10.0 server.
OsVersion osVersion();

// "WindowsFolder" (default "C:\Windows") and "LogicalDriveMask" (default
// bit 2, drive C:).
std::string windowsFolder();
uint32_t logicalDriveMask();

// The processor and memory facts of the native system information: values
// "ProcessorArchitecture" (default 9, x64), "ProcessorRevision" (default
// 0x5507), "NumberOfProcessors" (default 4) and "PhysicalMemoryMB" (default
// 16384).
struct SystemInfo {
  uint16_t processorArchitecture = 9;
  uint16_t processorRevision = 0x5507;
  uint32_t numberOfProcessors = 4;
  uint64_t totalPhysicalMemoryBytes = 16384ull << 20;
};
SystemInfo systemInfo();

// The account that set up the system root (the owner of the root folder)
// and the machine's root account (effective uid 0) are the host's
// administrators; other accounts (of the root's group) are not. The value
// "IsAdministrator" (0 or 1) overrides; the environment variable
// KVT_NOT_ADMIN=1 makes a process a non-administrator.
bool isAdministrator();

// A name of the reserved top-level domain "invalid" (RFC 6761: no resolver
// may find one), with or without a final dot, in any letter case. Resolvers
// are not asked for such a name.
bool isReservedInvalidName(std::string_view name);

struct SystemTime {
  uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
SystemTime utcTime();
SystemTime localTime();
// Minutes to add to local time to get UTC ("TimeZoneBias", default 0).
int32_t timeZoneBiasMinutes();
SystemTime toSystemTime(int64_t utcMicros, int32_t biasMinutes);

}  // namespace plat
