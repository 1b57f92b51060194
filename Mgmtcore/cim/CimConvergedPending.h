// CIM methods the converged wrappers call that are not built yet: each
// answers 2 ("Not Supported") without a request, so its wrapper answers 2.
// The work that builds a method calls it from the wrapper instead and
// removes its line here.
#pragma once
#include <cstdint>

#include "cim/CimClientApi.h"

namespace cim::pending {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::String;

#define KVT_CIM_PENDING(name, ...) \
  inline uint32_t name(CimClientApi&, __VA_ARGS__) { return kStatusNotSupported; }

// Firmware of the older FCoE chip.
KVT_CIM_PENDING(GetFirmwareDownloadMethod, uint32_t&)
KVT_CIM_PENDING(CEEUpgradeFirmware, String, String)
KVT_CIM_PENDING(CEEUpgradeFirmwareByteStream, String, String)

#undef KVT_CIM_PENDING

}  // namespace cim::pending
