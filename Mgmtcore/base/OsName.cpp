#include "base/OsName.h"

#include <cstdio>
#include <string>

#include "plat/host.h"
#include "plat/text.h"

namespace core {

namespace {

struct Release {
  uint32_t major;
  uint32_t minor;
  const char* serverName;
  uint32_t serverCode;
  const char* workstationName;
  uint32_t workstationCode;
};

// Tried in this order; the first exact match names the release.
constexpr Release kReleases[] = {
    {10, 0, "Windows Server 2016", 0x1000E, "Windows 10", 0x1000D},
    {6, 3, "Windows Server 2012 R2", 0x1000C, "Windows 8.1", 0x1000B},
    {6, 2, "Windows Server 2012", 0x10009, "Windows 8", 0x1000A},
    {6, 1, "Windows Server 2008 R2", 0x10007, "Windows 7", 0x10008},
    {6, 0, "Windows Server 2008", 0x10006, "Windows Vista", 0x10005},
};

}  // namespace

uint32_t GetOsNameString(char* buffer, uint32_t size) {
  plat::OsVersion v = plat::osVersion();
  bool server = v.productType != plat::kWorkstation;
  std::string name;
  uint32_t code;
  if (v.major < 6) {
    name = "Unsupported Windows OS";
    code = kOsCodeUnsupported;
  } else {
    name = server ? "Windows Server vNext" : "Windows Client vNext";
    code = server ? kOsCodeServerNext : kOsCodeClientNext;
    for (const Release& r : kReleases) {
      if (r.major == v.major && r.minor == v.minor) {
        name = server ? r.serverName : r.workstationName;
        code = server ? r.serverCode : r.workstationCode;
        break;
      }
    }
  }
  if (v.servicePackMajor != 0) {
    code += (v.servicePackMajor & 0xFu) * 0x100;
    char pack[32];
    std::snprintf(pack, sizeof pack, " Service Pack %d", static_cast<int>(v.servicePackMajor));
    name += pack;
  }
  if (buffer != nullptr && size != 0) plat::copyText(buffer, size, name);
  return code;
}

}  // namespace core
