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

// Personality, feature list, profiles and port configuration.
KVT_CIM_PENDING(GetAdapterPersonalityInfo, void*, const char*)
KVT_CIM_PENDING(ChangeAdapterPersonality, const char*, const char*)
KVT_CIM_PENDING(GetHBAFeatureList, const String&, Array<kvtcim::Uint8>&)
KVT_CIM_PENDING(GetProfilesInstance, const String&, CIMInstance&)
KVT_CIM_PENDING(GetAdapterConfig, const String&, CIMInstance&, const char*)
KVT_CIM_PENDING(SetAdapterConfig, const String&, const void*)
KVT_CIM_PENDING(SetAdapterConfigDefaults, const String&)
KVT_CIM_PENDING(SetAriFuncs, const String&, int32_t)
// FIP, FCF and DCB.
KVT_CIM_PENDING(GetFipFCFParams, const String&, CIMInstance&)
KVT_CIM_PENDING(SetFipParams, const String&, const void*)
KVT_CIM_PENDING(SetFCFConnectList, const String&, const void*)
KVT_CIM_PENDING(GetFCFList, const String&, Array<CIMInstance>&)
KVT_CIM_PENDING(GetDCBXLLDP, const String&, CIMInstance&)
KVT_CIM_PENDING(GetPGInfo, const String&, CIMInstance&, int32_t)
KVT_CIM_PENDING(SetLldp, const String&, const void*)
KVT_CIM_PENDING(SetDcbx, const String&, const void*)
KVT_CIM_PENDING(SetPFC, const String&, const void*)
KVT_CIM_PENDING(SetPGBandwidth, const String&, const uint32_t*)
KVT_CIM_PENDING(SetPGBitmaps, const String&, const int32_t*)
KVT_CIM_PENDING(SetPGBitmapsExt, const String&, const int32_t*)
KVT_CIM_PENDING(SetTlv, const String&, const void*)
// Port, function and channel settings.
KVT_CIM_PENDING(TxThrottle, const String&, uint32_t, uint8_t&)
KVT_CIM_PENDING(SetFECState, const String&, uint8_t)
KVT_CIM_PENDING(SetVEPAState, const String&, uint8_t)
KVT_CIM_PENDING(SetVNTag, const String&, uint32_t, void*)
KVT_CIM_PENDING(SetPhyPortSpeedSettings, const String&, const char*, uint32_t, uint32_t)
KVT_CIM_PENDING(SetConfigSpeed, const String&, const String&)
KVT_CIM_PENDING(GetChannelMgmtCNAInfo, const String&, void*)
KVT_CIM_PENDING(SetChannelMgmtCNAInfo, const String&, const void*)
KVT_CIM_PENDING(GetChannelMgmtPortInfo, const String&, void*)
KVT_CIM_PENDING(SetChannelMgmtPortInfo, const String&, const void*)
// Firmware of the older FCoE chip, dumps, echo.
KVT_CIM_PENDING(GetFirmwareDownloadMethod, uint32_t&)
KVT_CIM_PENDING(CEEUpgradeFirmware, String, String)
KVT_CIM_PENDING(CEEUpgradeFirmwareByteStream, String, String)
KVT_CIM_PENDING(GenerateEfdDump, const String&, int32_t, int32_t)
KVT_CIM_PENDING(GenerateCoreDump, const String&, char*)
KVT_CIM_PENDING(RetrieveFATDump, const String&)
KVT_CIM_PENDING(DiagEchoTest, const String&, const String&, uint32_t, uint8_t, char*, uint8_t, const char*)

#undef KVT_CIM_PENDING

}  // namespace cim::pending
