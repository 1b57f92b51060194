// The chip's per-port parameters (pause type, PFC priority bitmap, FCoE
// priority, port type) with its firmware identity, and the setters of one
// parameter at a time.
#pragma once
#include <cstdint>

#include "cna/records/OstrelRecords.h"

namespace bridge {

// Parameter ids of CRM_SetOstrelParam.
enum OstrelParamId : uint32_t {
  kParamPauseType = 1,
  kParamPfcBitmap = 2,
  kParamFcoePriority = 3,
  kParamPortType = 4,
  kParam5 = 5,
  kParam6 = 6,
};

// 190 unknown WWN, 251 no chip or feature 22 off, the guard's status, 1 a
// failed chip command (the record keeps what was filled before). 'guard'
// wraps the reads in the maintenance-mode guard.
uint32_t CRM_GetOstrelParams(uint32_t board, OstrelParams* out, uint32_t guard);
// 251, 21 an unknown id, 248 parameter 6 on firmware below major 1.
uint32_t CRM_SetOstrelParam(uint32_t board, uint32_t id, uint32_t value);

// The setters of one parameter, each inside the maintenance-mode guard:
// ids 1 (pause type) and 2 (PFC bitmap) send the chip's SetPfcConfig with
// the other value of the pair as the record reads now; the others send
// their command with the value.
uint32_t CRM_OstrelCmd_SetPfcConfig(uint32_t board, uint32_t id, uint32_t value);
uint32_t CRM_OstrelCmd_SetFcoePriority(uint32_t board, uint32_t value);
uint32_t CRM_OstrelCmd_SetUifPortType(uint32_t board, uint32_t value);
uint32_t CRM_OstrelCmd_SetParam25(uint32_t board, uint32_t value);

// The record received from a remote host (eighteen big-endian words).
void SwapOstrelParamsData(OstrelParams* out, const uint32_t* in);

}  // namespace bridge
