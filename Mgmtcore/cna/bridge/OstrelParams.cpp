#include "cna/bridge/OstrelParams.h"

#include <cstring>

#include "cna/bridge/OstrelCommands.h"
#include "cna/bridge/OstrelGate.h"
#include "cna/bridge/OstrelSettings.h"
#include "core/LocalAdapterTable.h"

namespace bridge {

namespace {

constexpr uint32_t kUnknownBoard = 190;
constexpr uint32_t kParameterValueInvalid = 21;

// The reads of the record, without the guard.
uint32_t ReadParams(uint32_t board, OstrelParams* out) {
  OstrelConfig config{};
  if (uint32_t status = CRM_OstrelCmd_GetConfig(board, &config); status != 0) return status;
  const uint32_t ch = TracedChannel(board);
  out->DcxPresent = config.DcxPresent[ch];
  out->LogConfigSize = config.LogConfigSize;
  out->PanicLogSize = config.PanicLogSize;
  out->FcoeFormatSupported = config.FcoeFormatSupported;
  out->ConfigPauseType = config.PauseType[ch];
  out->ConfigPriority = config.Priority[ch];
  out->ConfigFcoeCos = config.FcoeCos[ch];
  out->ConfigUifPortType = config.UifPortType[ch];
  out->FcoeFormat = config.FcoeFormat;
  out->CurrentPauseType = config.CurrentPauseType[ch];
  out->CurrentPriority = config.CurrentPriority[ch];
  out->CurrentFcoeCos = config.CurrentFcoeCos[ch];
  out->CurrentUifPortType = config.CurrentUifPortType[ch];
  out->FcoeFormatCurrent = config.FcoeFormatCurrent;
  OstrelInit init{};
  if (uint32_t status = CRM_OstrelCmd_GetInit(board, &init); status != 0) return status;
  std::memcpy(out->FwVersion, init.FwVersion, 4);
  out->ResetStatus = init.ResetStatus;
  out->MaintStatus = init.MaintStatus;
  out->FwType = init.FwType;
  return 0;
}

}  // namespace

uint32_t CRM_GetOstrelParams(uint32_t board, OstrelParams* out, uint32_t guard) {
  uint8_t wwn[8];
  if (core::KvtGetWwpn(static_cast<int32_t>(board), wwn) != 0) return kUnknownBoard;
  if (uint32_t status = CheckChipBoard(board, kFeatureCeeConfig); status != 0) return status;
  OstrelMaintenanceScope mode(board, guard != 0);
  if (mode.status() != 0) return mode.status();
  return ReadParams(board, out);
}

uint32_t CRM_OstrelCmd_SetPfcConfig(uint32_t board, uint32_t id, uint32_t value) {
  OstrelMaintenanceScope mode(board);
  if (mode.status() != 0) return mode.status();
  // The guard is held here: the read takes none of its own.
  OstrelParams current{};
  if (uint32_t status = CRM_GetOstrelParams(board, &current, 0); status != 0) return status;
  TracedChannel(board);
  uint32_t command[3] = {kOstrelSetPfcConfig, id == kParamPauseType ? value : current.ConfigPauseType,
                         id == kParamPauseType ? current.ConfigPriority : value};
  uint32_t reply = 0, replySize = 4;
  return CRM_OstrelCmd_Send(board, command, sizeof command, 3, &reply, &replySize);
}

namespace {

uint32_t GuardedValueCommand(uint32_t board, uint32_t code, uint32_t value) {
  OstrelMaintenanceScope mode(board);
  if (mode.status() != 0) return mode.status();
  return SendValueCommand(board, code, value);
}

}  // namespace

uint32_t CRM_OstrelCmd_SetFcoePriority(uint32_t board, uint32_t value) {
  return GuardedValueCommand(board, kOstrelSetFcoePriority, value);
}

uint32_t CRM_OstrelCmd_SetUifPortType(uint32_t board, uint32_t value) {
  return GuardedValueCommand(board, kOstrelSetUifPortType, value);
}

uint32_t CRM_OstrelCmd_SetParam25(uint32_t board, uint32_t value) {
  return GuardedValueCommand(board, kOstrelSetParam25, value);
}

uint32_t CRM_SetOstrelParam(uint32_t board, uint32_t id, uint32_t value) {
  if (uint32_t status = CheckChipBoard(board, kFeatureCeeConfig); status != 0) return status;
  switch (id) {
    case kParamPauseType:
    case kParamPfcBitmap:
      return CRM_OstrelCmd_SetPfcConfig(board, id, value);
    case kParamFcoePriority:
      return CRM_OstrelCmd_SetFcoePriority(board, value);
    case kParamPortType:
      return CRM_OstrelCmd_SetUifPortType(board, value);
    case kParam5:
      return CRM_OstrelCmd_SetParam25(board, value);
    case kParam6:
      return CRM_OstrelCmd_SetParam43(board, value);
    default:
      return kParameterValueInvalid;
  }
}

void SwapOstrelParamsData(OstrelParams* out, const uint32_t* in) {
  uint32_t words[18];
  for (int i = 0; i < 18; ++i) words[i] = __builtin_bswap32(in[i]);
  std::memcpy(out, words, sizeof words);
}

}  // namespace bridge
