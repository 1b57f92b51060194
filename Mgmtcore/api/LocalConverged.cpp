// The local converged-adapter operations: DCB (behind the DCB-availability
// check), FCoE initialisation, the firmware event log, VN-tag and PHY
// settings, SR-IOV virtual functions, erasing configuration, the interface
// library's debug level, channel management, personalities, profiles, port
// configurations, link reconfiguration, ARI and the firmware command line.
// They forward to the converged adapter functions (CnaRoutines) or to the
// adapter function facade, which answers without a converged-adapter
// manager (event log 2; personality, VN tag and PHY speed 251; debug level
// 248).
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "api/CnaRoutines.h"
#include "api/LocalGates.h"
#include "api/Status.h"
#include "core/AdapterFacade.h"
#include "mgmtcore/rm_cna.h"
#include "plat/export.h"
#include "plat/paths.h"

using namespace api;

namespace {

// The DCBX read answers this when the port's DCBX mode says DCB is off.

// The DCB-availability check: the DCBX variables are read into a scratch
// record only for their status. 222 ends the operation; any other answer,
// a failure included, lets it go on. The converged layer takes its lock for
// this read and again for the operation, so the state may change between.
bool DcbNotAvailable(const uint8_t* wwn) {
  std::array<int32_t, 16> scratch{};  // room for the DCBX port variables
  return Cna().cnaGetDcbxPortVars(wwn, scratch.data()) == kStatusDcbNotAvailable;
}

// The VN-tag file must exist and be 120 to 16,320 bytes; the manager reads
// it when it applies the record.
uint32_t CheckVnTagFile(uint8_t* record) {
  char* name = reinterpret_cast<char*>(record + RM_VNTAG_FILE_NAME_OFFSET);
  name[RM_VNTAG_FILE_NAME_BYTES - 1] = '\0';
  if (record[0] != RM_VNTAG_SOURCE_FILE || name[0] == '\0') return kStatusInvalidArgument;
  std::ifstream file(plat::hostPath(std::string(name)), std::ios::binary | std::ios::ate);
  if (!file.is_open()) return kStatusErrorOpeningResource;
  const std::streamoff size = file.tellg();
  if (size < RM_VNTAG_FILE_MIN_BYTES || size > RM_VNTAG_FILE_MAX_BYTES) return kStatusInvalidFile;
  return kStatusOk;
}

}  // namespace

// ---- DCB -----------------------------------------------------------------------

// The DCBX read is the availability check itself.
KVT_EXPORT RM_STATUS LRM_CNA_GetDcbxPortVars(HBA_WWN wwn, void* record) {
  TraceCall("LRM_CNA_GetDcbxPortVars:");
  return Cna().cnaGetDcbxPortVars(wwn.wwn, record);
}

KVT_EXPORT RM_STATUS LRM_CNA_SetDcbxPortVars(HBA_WWN wwn, void* record) {
  TraceCall("LRM_CNA_SetDcbxPortVars:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaSetDcbxPortVars(wwn.wwn, record);
}

KVT_EXPORT RM_STATUS LRM_CNA_GetLldp(HBA_WWN wwn, void* record) {
  TraceCall("LRM_CNA_GetLldp:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaGetLldp(wwn.wwn, record);
}

KVT_EXPORT RM_STATUS LRM_CNA_SetLldp(HBA_WWN wwn, void* record) {
  TraceCall("LRM_CNA_SetLldp:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaSetLldp(wwn.wwn, record);
}

KVT_EXPORT RM_STATUS LRM_CNA_GetPFC(HBA_WWN wwn, void* record, int32_t view) {
  TraceCall("LRM_CNA_GetPFC:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaGetPFC(wwn.wwn, record, view);
}

KVT_EXPORT RM_STATUS LRM_CNA_SetPFC(HBA_WWN wwn, void* record) {
  TraceCall("LRM_CNA_SetPFC:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaSetPFC(wwn.wwn, record);
}

KVT_EXPORT RM_STATUS LRM_CNA_GetPGPriorityBitmaps(HBA_WWN wwn, void* bitmaps, int32_t view) {
  TraceCall("LRM_CNA_GetPGPriorityBitmaps:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaGetPGPriorityBitmaps(wwn.wwn, bitmaps, view);
}

KVT_EXPORT RM_STATUS LRM_CNA_SetPGPriorityBitmaps(HBA_WWN wwn, void* bitmaps) {
  TraceCall("LRM_CNA_SetPGPriorityBitmaps:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaSetPGPriorityBitmaps(wwn.wwn, bitmaps);
}

KVT_EXPORT RM_STATUS LRM_CNA_SetPGPriorityBitmapsExt(HBA_WWN wwn, void* bitmaps) {
  TraceCall("LRM_CNA_SetPGPriorityBitmapsExt:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaSetPGPriorityBitmapsExt(wwn.wwn, bitmaps);
}

KVT_EXPORT RM_STATUS LRM_CNA_GetPGBandwidth(HBA_WWN wwn, void* bandwidths, int32_t view) {
  TraceCall("LRM_CNA_GetPGBandwidth:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaGetPGBandwidth(wwn.wwn, bandwidths, view);
}

KVT_EXPORT RM_STATUS LRM_CNA_SetPGBandwidth(HBA_WWN wwn, void* bandwidths) {
  TraceCall("LRM_CNA_SetPGBandwidth:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaSetPGBandwidth(wwn.wwn, bandwidths);
}

KVT_EXPORT RM_STATUS LRM_CNA_GetPGSetting(HBA_WWN wwn, void* setting, int32_t view) {
  TraceCall("LRM_CNA_GetPGSetting:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaGetPGSetting(wwn.wwn, setting, view);
}

KVT_EXPORT RM_STATUS LRM_CNA_SetPGSetting(HBA_WWN wwn, void* setting) {
  TraceCall("LRM_CNA_SetPGSetting:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaSetPGSetting(wwn.wwn, setting);
}

KVT_EXPORT RM_STATUS LRM_CNA_GetTLV(HBA_WWN wwn, void* tlv, int32_t view) {
  TraceCall("LRM_CNA_GetTLV:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaGetTLV(wwn.wwn, tlv, view);
}

KVT_EXPORT RM_STATUS LRM_CNA_SetTLV(HBA_WWN wwn, void* tlv) {
  TraceCall("LRM_CNA_SetTLV:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaSetTLV(wwn.wwn, tlv);
}

KVT_EXPORT RM_STATUS LRM_CNA_GetCEE_Params(HBA_WWN wwn, void* record) {
  TraceCall("LRM_CNA_GetCEE_Params:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaGetCEEParams(wwn.wwn, record);
}

KVT_EXPORT RM_STATUS LRM_CNA_SetCEE_Params(HBA_WWN wwn, void* record) {
  TraceCall("LRM_CNA_SetCEE_Params:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaSetCEEParams(wwn.wwn, record);
}

KVT_EXPORT RM_STATUS LRM_CNA_GetQCN_Params(HBA_WWN wwn, void* record) {
  TraceCall("LRM_CNA_GetQCN_Params:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaGetQCNParams(wwn.wwn, record);
}

KVT_EXPORT RM_STATUS LRM_CNA_SetQCN_Params(HBA_WWN wwn, void* record) {
  TraceCall("LRM_CNA_SetQCN_Params:");
  if (DcbNotAvailable(wwn.wwn)) return kStatusDcbNotAvailable;
  return Cna().cnaSetQCNParams(wwn.wwn, record);
}
// ---- FCoE, channels, port configuration, ARI, firmware command line ------------

// The FIP and FCF connection routines write through their buffer: a null
// one is refused as the routed forms refuse it (186).

KVT_EXPORT RM_STATUS LRM_CNA_FCOE_GetFIPParams(HBA_WWN wwn, void* record) {
  TraceCall("LRM_CNA_FCOE_GetFIPParams:");
  if (record == nullptr) return kStatusNullBuffer;
  return Cna().fcoeGetFIPParams(wwn.wwn, record);
}

KVT_EXPORT RM_STATUS LRM_CNA_FCOE_SetFIPParams(HBA_WWN wwn, void* record) {
  TraceCall("LRM_CNA_FCOE_SetFIPParams:");
  if (record == nullptr) return kStatusNullBuffer;
  return Cna().fcoeSetFIPParams(wwn.wwn, record);
}

KVT_EXPORT RM_STATUS LRM_CNA_FCOE_GetFCFConnectList(HBA_WWN wwn, void* list) {
  TraceCall("LRM_CNA_FCOE_GetFCFConnectList:");
  if (list == nullptr) return kStatusNullBuffer;
  return Cna().fcoeGetFCFConnectList(wwn.wwn, list);
}

KVT_EXPORT RM_STATUS LRM_CNA_FCOE_SetFCFConnectList(HBA_WWN wwn, void* list) {
  TraceCall("LRM_CNA_FCOE_SetFCFConnectList:");
  if (list == nullptr) return kStatusNullBuffer;
  return Cna().fcoeSetFCFConnectList(wwn.wwn, list);
}

KVT_EXPORT RM_STATUS LRM_CNA_FCOE_GetFcfList(HBA_WWN wwn, void* list) {
  TraceCall("LRM_CNA_FCOE_GetFcfList:");
  return Cna().fcoeGetFcfList(wwn.wwn, list);
}

KVT_EXPORT RM_STATUS LRM_GetChannelMgmtCNAInfo(HBA_WWN wwn, void* record) {
  TraceCall("LRM_GetChannelMgmtCNAInfo:");
  return Cna().getChannelMgmtCNAInfo(wwn.wwn, record);
}

KVT_EXPORT RM_STATUS LRM_SetChannelMgmtCNAInfo(HBA_WWN wwn, void* record) {
  TraceCall("LRM_SetChannelMgmtCNAInfo:");
  return Cna().setChannelMgmtCNAInfo(wwn.wwn, record);
}

KVT_EXPORT RM_STATUS LRM_GetChannelMgmtPortInfo(HBA_WWN wwn, void* record) {
  TraceCall("LRM_GetChannelMgmtPortInfo:");
  return Cna().getChannelMgmtPortInfo(wwn.wwn, record);
}

KVT_EXPORT RM_STATUS LRM_SetChannelMgmtPortInfo(HBA_WWN wwn, void* record) {
  TraceCall("LRM_SetChannelMgmtPortInfo:");
  return Cna().setChannelMgmtPortInfo(wwn.wwn, record);
}

KVT_EXPORT RM_STATUS LRM_GetAdapterPortConfig(HBA_WWN wwn, void* record) {
  TraceCall("LRM_GetAdapterPortConfig:");
  return Cna().getAdapterPortConfig(wwn.wwn, record);
}

KVT_EXPORT RM_STATUS LRM_SetAdapterPortConfig(HBA_WWN wwn, void* record) {
  TraceCall("LRM_SetAdapterPortConfig:");
  return Cna().setAdapterPortConfig(wwn.wwn, record);
}

KVT_EXPORT RM_STATUS LRM_SetAdapterPortConfigDefaults(HBA_WWN wwn) {
  TraceCall("LRM_SetAdapterPortConfigDefaults:");
  return Cna().setAdapterPortConfigDefaults(wwn.wwn);
}

KVT_EXPORT RM_STATUS LRM_GetPortLinkReConfigInfo(HBA_WWN wwn, void* record) {
  TraceCall("LRM_GetPortLinkReConfigInfo:");
  return Cna().getPortLinkReConfigInfo(wwn.wwn, record);
}

KVT_EXPORT RM_STATUS LRM_SetPortLinkReConfigInfo(HBA_WWN wwn, int32_t configuration, int32_t value) {
  TraceCall("LRM_SetPortLinkReConfigInfo:");
  return Cna().setPortLinkReConfigInfo(wwn.wwn, configuration, value);
}

KVT_EXPORT RM_STATUS LRM_SetAriFuncs(HBA_WWN wwn, int32_t count) {
  TraceCall("LRM_SetAriFuncs:");
  return Cna().setAriFuncs(wwn.wwn, count);
}

KVT_EXPORT RM_STATUS LRM_RunFwCli(HBA_WWN wwn, const char* command, char* result) {
  TraceCall("LRM_RunFwCli:");
  return Cna().runFwCli(wwn.wwn, command, result);
}
// No trace line for these two.
KVT_EXPORT RM_STATUS LRM_ListProfiles(HBA_WWN wwn, void* list) { return Cna().listProfiles(wwn.wwn, list); }

KVT_EXPORT RM_STATUS LRM_SetPortProtocols(HBA_WWN wwn, void* protocols, int32_t key) {
  return Cna().setPortProtocols(wwn.wwn, protocols, key);
}

// The converged layer's routine answers 0 only when it applied the rate
// (2 until it is built), never the status of a mere port lookup.
KVT_EXPORT RM_STATUS LRM_SetAdvertisedLineRate(HBA_WWN wwn, uint64_t rate) {
  return Cna().setAdvertisedLineRate(wwn.wwn, rate);
}

KVT_EXPORT RM_STATUS LRM_GetVirtualFunctionList(HBA_WWN wwn, void* list) {
  TraceCall("LRM_GetVirtualFunctionList:");
  if (list == nullptr) return kStatusInvalidArgument;
  return Cna().getVirtualFunctionList(wwn.wwn, list);
}

KVT_EXPORT RM_STATUS LRM_GetVirtualFunctionProperties(HBA_WWN wwn, uint64_t function, void* record) {
  TraceCall("LRM_GetVirtualFunctionProperties:");
  if (record == nullptr) return kStatusInvalidArgument;
  return Cna().getVirtualFunctionProperties(wwn.wwn, function, record);
}

// ---- Through the adapter function facade ----------------------------------------

KVT_EXPORT RM_STATUS LRM_CNA_GetEventLog(HBA_WWN wwn, void* log) {
  TraceCall("LRM_CNA_GetEventLog:");
  return Cna().getEventLog(wwn.wwn, log);
}

KVT_EXPORT RM_STATUS LRM_CNA_ClearEventLog(HBA_WWN wwn) {
  TraceCall("LRM_CNA_ClearEventLog:");
  return Cna().clearEventLog(wwn.wwn);
}

KVT_EXPORT RM_STATUS LRM_SetVNTagConfigInfo(HBA_WWN wwn, void* record) {
  TraceCall("LRM_SetVNTagConfigInfo:");
  if (record == nullptr) return kStatusInvalidArgument;
  if (const uint32_t refused = CheckVnTagFile(static_cast<uint8_t*>(record)); refused != kStatusOk) return refused;
  return core::CnaSetVNTagConfigInfo(wwn.wwn, static_cast<const core::VNTagConfigInfo*>(record));
}

KVT_EXPORT RM_STATUS LRM_SetPhyPortSpeedSettings(HBA_WWN wwn, const char* speed, int32_t mode, int32_t cableLength) {
  TraceCall("LRM_SetPhyPortSpeedSettings:");
  if (mode == 0) return kStatusInvalidArgument;
  return core::CnaSetPhyPortSpeed(wwn.wwn, speed, static_cast<uint32_t>(mode), cableLength);
}

KVT_EXPORT RM_STATUS LRM_EraseAdapterConfig(HBA_WWN wwn, int32_t scope, int32_t ignored) {
  TraceCall("LRM_EraseAdapterConfig:");
  return core::EraseAdapterConfig(wwn.wwn, static_cast<uint32_t>(scope), static_cast<uint32_t>(ignored));
}

KVT_EXPORT RM_STATUS LRM_SetDebugTraces(char guard, uint32_t level) {
  TraceCall("LRM_SetDebugTraces:");
  if (guard != RM_DEBUG_TRACES_GUARD || level > RM_DEBUG_LEVEL_MAX) return kStatusInvalidArgument;
  return core::SetInterfaceDebugLevel(static_cast<int32_t>(level));
}

KVT_EXPORT RM_STATUS LRM_GetAdapterPersonalityInfo(HBA_WWN wwn, void* info) {
  TraceCall("LRM_GetAdapterPersonalityInfo:");
  if (info == nullptr) return kStatusInvalidArgument;
  return core::GetCnaAdapterPersonalityInfo(wwn.wwn, static_cast<core::RM_PersonalityInfo*>(info));
}

KVT_EXPORT RM_STATUS LRM_ChangeAdapterPersonality(HBA_WWN wwn, const char* personality) {
  TraceCall("LRM_ChangeAdapterPersonality:");
  if (personality == nullptr) return kStatusInvalidArgument;
  return core::ChangeCnaAdapterPersonality(wwn.wwn, personality);
}
