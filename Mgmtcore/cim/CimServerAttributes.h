// The server record the CIM wrapper fills for the CIM route of
// RM_GetServerAttributes.
#pragma once
#include <cstddef>

namespace cim {

struct CimServerAttributes {
  char SystemName[32];
  char VersionString[32];
  char16_t SystemNameW[32];
  char OSVersion[64];
};
static_assert(sizeof(CimServerAttributes) == 192, "CIM server attributes record");
static_assert(offsetof(CimServerAttributes, SystemNameW) == 64);
static_assert(offsetof(CimServerAttributes, OSVersion) == 128);

}  // namespace cim
