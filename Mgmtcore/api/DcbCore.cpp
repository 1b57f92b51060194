// The DCB and FCoE routines of converged adapters behind the local layer's
// DCB and FCoE operations.
#include "api/CnaRoutines.h"
#include "api/LocalHelpers.h"
#include "cna/dcb/DcbOperations.h"
#include "cna/dcb/FcoeOperations.h"

namespace api {

namespace {

// A routine of one record of type R.
template <typename R, uint32_t (*Op)(const uint8_t*, R*)>
uint32_t OnRecord(const uint8_t* wwn, void* record) {
  return Op(wwn, static_cast<R*>(record));
}
template <typename R, uint32_t (*Op)(const uint8_t*, const R*)>
uint32_t OnConstRecord(const uint8_t* wwn, void* record) {
  return Op(wwn, static_cast<const R*>(record));
}
// A read of one side ('view': 1 administrator, 0 operational).
template <typename R, uint32_t (*Op)(const uint8_t*, R*, uint32_t)>
uint32_t OnView(const uint8_t* wwn, void* record, int32_t view) {
  return Op(wwn, static_cast<R*>(record), static_cast<uint32_t>(view));
}

}  // namespace

void InstallDcbRoutines() {
  using namespace dcb;
  CnaRoutines r;
  r.cnaGetDcbxPortVars = OnRecord<CnaDcbxPortVars, CRM_CNA_GetDcbxPortVars>;
  r.cnaSetDcbxPortVars = OnConstRecord<CnaDcbxPortVars, CRM_CNA_SetDcbxPortVars>;
  r.cnaGetLldp = OnRecord<CnaLldp, CRM_CNA_GetLldp>;
  r.cnaSetLldp = OnConstRecord<CnaLldp, CRM_CNA_SetLldp>;
  r.cnaGetPFC = OnView<CnaPfc, CRM_CNA_GetPFC>;
  r.cnaSetPFC = OnConstRecord<CnaPfc, CRM_CNA_SetPFC>;
  r.cnaGetPGPriorityBitmaps = OnView<int32_t, CRM_CNA_GetPGPriorityBitmaps>;
  r.cnaSetPGPriorityBitmaps = OnConstRecord<int32_t, CRM_CNA_SetPGPriorityBitmaps>;
  r.cnaSetPGPriorityBitmapsExt = OnConstRecord<int32_t, CRM_CNA_SetPGPriorityBitmapsExt>;
  r.cnaGetPGBandwidth = OnView<int32_t, CRM_CNA_GetPGBandwidth>;
  r.cnaSetPGBandwidth = OnConstRecord<int32_t, CRM_CNA_SetPGBandwidth>;
  r.cnaGetPGSetting = OnView<CnaPgSetting, CRM_CNA_GetPGSetting>;
  r.cnaSetPGSetting = OnConstRecord<CnaPgSetting, CRM_CNA_SetPGSetting>;
  r.cnaGetTLV = OnView<CnaTlvSetting, CRM_CNA_GetTLV>;
  r.cnaSetTLV = OnRecord<CnaTlvSetting, CRM_CNA_SetTLV>;
  r.cnaGetCEEParams = OnRecord<CnaCeeParams, CRM_CNA_GetCEE_Params>;
  r.cnaSetCEEParams = OnRecord<CnaCeeParams, CRM_CNA_SetCEE_Params>;
  r.cnaGetQCNParams = OnRecord<CnaQcnParams, CRM_CNA_GetQCN_Params>;
  r.cnaSetQCNParams = OnConstRecord<CnaQcnSetting, CRM_CNA_SetQCN_Params>;
  r.fcoeGetFIPParams = OnRecord<CnaFipParams, CRM_CNA_FCOE_GetFIPParams>;
  r.fcoeSetFIPParams = OnConstRecord<CnaFipParams, CRM_CNA_FCOE_SetFIPParams>;
  r.fcoeGetFCFConnectList = OnRecord<CnaFcfConnectList, CRM_CNA_FCOE_GetFCFConnectList>;
  r.fcoeSetFCFConnectList = OnRecord<CnaFcfConnectList, CRM_CNA_FCOE_SetFCFConnectList>;
  r.fcoeGetFcfList = OnRecord<CnaFcfList, CRM_CNA_FCOE_GetFcfList>;
  InstallCnaRoutines(r);
}

}  // namespace api
