// CIM methods the wrappers read that are not built yet: each answers 2 ("Not
// Supported"), so its wrapper takes the fallback its field has (the
// feature list: ConfiguredPortSpeed "Not Available"; the VN-tag state,
// the PFC transmit throttle and the FEC state: 255). The work that builds
// a method replaces its call here and removes the line.
#pragma once
#include <cstdint>

#include "cim/CimClientApi.h"
#include "mgmtcore/rm_api.h"

namespace cim::pending {

// CimGetHBAFeatureList: the port's feature bytes.
inline uint32_t HbaFeatureList(const CIMCredentials&, HBA_WWN, uint8_t*) { return kStatusNotSupported; }
// CimClientApi::SetVNTag with type 2: the VN-tag state of a NIC function.
inline uint32_t ReadVnTagState(CimClientApi&, const kvtcim::String&, uint8_t*) { return kStatusNotSupported; }
// CimClientApi::TxThrottle read: the FCoE function's PFC throttle.
inline uint32_t ReadTxThrottle(CimClientApi&, const kvtcim::String&, uint8_t*) { return kStatusNotSupported; }
// CimClientApi::GetFECState.
inline uint32_t ReadFecState(CimClientApi&, const kvtcim::String&, uint8_t*) { return kStatusNotSupported; }

}  // namespace cim::pending
