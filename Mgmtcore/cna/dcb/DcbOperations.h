// The DCB settings of a converged adapter's physical port: LLDP, DCBX
// port variables, PFC, priority groups, QCN, application TLVs and the two
// combined blocks. Each operation is named by the WWN of one of the
// port's functions (5 when it is not a function of this host) and works
// on the port's node group through the MAL_ layer. A null record gives
// 186 (CRM_CNA_SetQCN_Params: 4). 'type' selects the side: 1
// administrator, 0 operational, 2 peer (QCN only).
#pragma once
#include <cstdint>

#include "cna/records/DcbRecords.h"

namespace dcb {

inline constexpr uint32_t kDcbNotAvailable = 222;

uint32_t CRM_CNA_GetLldp(const uint8_t* wwn, CnaLldp* out);
uint32_t CRM_CNA_SetLldp(const uint8_t* wwn, const CnaLldp* in);
// 222 with DCBXState -1 when the port's DCBX state is unknown: the local
// layer's test whether DCB is available at all.
uint32_t CRM_CNA_GetDcbxPortVars(const uint8_t* wwn, CnaDcbxPortVars* out);
uint32_t CRM_CNA_SetDcbxPortVars(const uint8_t* wwn, const CnaDcbxPortVars* in);
uint32_t CRM_CNA_GetPFC(const uint8_t* wwn, CnaPfc* out, uint32_t type);
uint32_t CRM_CNA_SetPFC(const uint8_t* wwn, const CnaPfc* in);
uint32_t CRM_CNA_GetPGPriorityBitmaps(const uint8_t* wwn, int32_t* bitmaps8, uint32_t type);
uint32_t CRM_CNA_SetPGPriorityBitmaps(const uint8_t* wwn, const int32_t* bitmaps8);
// The ninth value: the membership of priority group 15 (where settable).
uint32_t CRM_CNA_SetPGPriorityBitmapsExt(const uint8_t* wwn, const int32_t* bitmaps9);
uint32_t CRM_CNA_GetPGBandwidth(const uint8_t* wwn, int32_t* percent8, uint32_t type);
uint32_t CRM_CNA_SetPGBandwidth(const uint8_t* wwn, const int32_t* percent8);
uint32_t CRM_CNA_GetPGSetting(const uint8_t* wwn, CnaPgSetting* out, uint32_t type);
uint32_t CRM_CNA_SetPGSetting(const uint8_t* wwn, const CnaPgSetting* in);
uint32_t CRM_CNA_GetTLV(const uint8_t* wwn, CnaTlvSetting* out, uint32_t type);
// Changes the caller's record: an RDMA pair takes one priority bitmap.
uint32_t CRM_CNA_SetTLV(const uint8_t* wwn, CnaTlvSetting* in);
uint32_t CRM_CNA_GetQCN(const uint8_t* wwn, CnaQcnSetting* out, uint32_t type);
uint32_t CRM_CNA_SetQCN(const uint8_t* wwn, const CnaQcnSetting* in);
uint32_t CRM_CNA_GetCEE_Params(const uint8_t* wwn, CnaCeeParams* params);
uint32_t CRM_CNA_SetCEE_Params(const uint8_t* wwn, CnaCeeParams* params);
uint32_t CRM_CNA_GetCEE_Defaults(const uint8_t* wwn, CnaCeeParams* out);
uint32_t CRM_CNA_GetQCN_Params(const uint8_t* wwn, CnaQcnParams* params);
uint32_t CRM_CNA_GetQCN_Defaults(const uint8_t* wwn, CnaQcnParams* out);
uint32_t CRM_CNA_SetQCN_Params(const uint8_t* wwn, const CnaQcnSetting* admin);

// The same operations on a port already found: its function's WWN (for
// the feature and adapter questions) and the port's node tag.
struct DcbPort {
  const uint8_t* wwn;
  uint32_t tag;
};
uint32_t GetLldp(const DcbPort& p, CnaLldp* out);
uint32_t SetLldp(const DcbPort& p, const CnaLldp* in);
uint32_t GetDcbxPortVars(const DcbPort& p, CnaDcbxPortVars* out);
uint32_t SetDcbxPortVars(const DcbPort& p, const CnaDcbxPortVars* in);
uint32_t GetPfc(const DcbPort& p, CnaPfc* out, uint32_t type);
uint32_t SetPfc(const DcbPort& p, const CnaPfc* in);
uint32_t GetPgBitmaps(const DcbPort& p, int32_t* bitmaps8, uint32_t type);
uint32_t SetPgBitmaps(const DcbPort& p, const int32_t* bitmaps, bool withPg15);
uint32_t GetPgBandwidth(const DcbPort& p, int32_t* percent8, uint32_t type);
uint32_t SetPgBandwidth(const DcbPort& p, const int32_t* percent8);
uint32_t GetPgSetting(const DcbPort& p, CnaPgSetting* out, uint32_t type);
uint32_t SetPgSetting(const DcbPort& p, const CnaPgSetting* in);
uint32_t GetTlv(const DcbPort& p, CnaTlvSetting* out, uint32_t type);
uint32_t SetTlv(const DcbPort& p, CnaTlvSetting* in);
uint32_t GetQcn(const DcbPort& p, CnaQcnSetting* out, uint32_t type);
uint32_t SetQcn(const DcbPort& p, const CnaQcnSetting* in);
uint32_t GetCeeParams(const DcbPort& p, CnaCeeParams* params);
uint32_t SetCeeParams(const DcbPort& p, CnaCeeParams* params);
uint32_t GetCeeDefaults(const DcbPort& p, CnaCeeParams* out);
uint32_t GetQcnParams(const DcbPort& p, CnaQcnParams* params);
uint32_t GetQcnDefaults(const DcbPort& p, CnaQcnParams* out);

}  // namespace dcb
