// The manager's adapter and port settings: personalities, transmit
// throttle, VN tag, PHY speed and erasing configuration. Throttle and VN
// tag exist on second-generation adapters only; PHY speed on later ones.
#include "core/converged/CnaMgmt.h"

namespace coremodel {

namespace {

bool SecondGeneration(const CnaAdapter* a) { return a && !a->generation.empty() && a->generation[0] == '2'; }

}  // namespace

uint32_t CKvtCNAMgmt::EraseAdapterConfiguration(const uint8_t* wwn) {
  const auto held = LockAdapterOf(wwn);
  CnaAdapter* a = GetAdapterByWwn(wwn);
  return a ? a->EraseAllConfiguration() : 1;
}

uint32_t CKvtCNAMgmt::ErasePortConfiguration(const uint8_t* wwn) {
  const auto held = LockAdapterOf(wwn);
  CnaPort* p = GetPortByWwn(wwn);
  return p ? p->ErasePortConfiguration() : 1;
}

uint32_t CKvtCNAMgmt::GetAdapterPersonalityInfo(const uint8_t* wwn, core::RM_PersonalityInfo* info) {
  const auto held = LockAdapterOf(wwn);
  if (!info) return 4;
  CnaAdapter* a = GetAdapterByWwn(wwn);
  return a ? a->GetAdapterPersonalityInfo(info) : 1;
}

uint32_t CKvtCNAMgmt::ChangeAdapterPersonality(const uint8_t* wwn, const char* personality) {
  const auto held = LockAdapterOf(wwn);
  if (!personality) return 4;
  CnaAdapter* a = GetAdapterByWwn(wwn);
  return a ? a->ChangeAdapterPersonality(personality) : 1;
}

uint32_t CKvtCNAMgmt::TxThrottle(const uint8_t* wwn, bool set, uint32_t* value) {
  const auto held = LockAdapterOf(wwn);
  if (!value) return 1;
  CnaPort* p = GetPortByWwn(wwn);
  if (!p || !SecondGeneration(GetAdapterByWwn(wwn))) return 251;
  return set ? p->SetTxThrottle(*value) : p->GetTxThrottle(value);
}

uint32_t CKvtCNAMgmt::SetVNTagState(const uint8_t* wwn, uint32_t state) {
  const auto held = LockAdapterOf(wwn);
  CnaAdapter* a = GetAdapterByWwn(wwn);
  return SecondGeneration(a) ? a->SetVNTagState(state) : 251;
}

uint32_t CKvtCNAMgmt::SetVNTagConfigInfo(const uint8_t* wwn, const core::VNTagConfigInfo* info) {
  const auto held = LockAdapterOf(wwn);
  CnaFunction* f = GetFunctionByWwn(wwn);
  CnaAdapter* a = GetAdapterByWwn(wwn);
  CnaPort* p = GetPortByWwn(wwn);
  if (!f || !a || !p || f->GetFunctionKind() != 3 || !SecondGeneration(a)) return 251;
  return p->SetVNTagConfigInfo(info, f->deviceAndFunction);
}

uint32_t CKvtCNAMgmt::SetPhyPortSpeed(const uint8_t* wwn, const char* speed, uint32_t mode, int32_t cableLength) {
  const auto held = LockAdapterOf(wwn);
  CnaPort* p = GetPortByWwn(wwn);
  if (!p) return 251;
  if (!p->adapter) return 1;
  if (SecondGeneration(p->adapter)) return 251;
  return p->SetPhyPortSpeed(speed, mode, cableLength);
}

}  // namespace coremodel
