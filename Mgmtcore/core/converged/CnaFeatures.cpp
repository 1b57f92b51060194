// The feature answers of converged functions, computed on every query;
// the channel, DCB, QCN and profile tags read NODA each time.
#include <cstring>

#include "adapterid/FamilyTests.h"
#include "cna/mal/MalReaders.h"
#include "core/FeatureList.h"
#include "core/converged/CnaMgmt.h"

namespace coremodel {

using namespace adapterid;

namespace {

bool AnyFamily(uint32_t id) {
  return IsFirstCnaFamilyDeviceId(id) || IsSecondCnaFamilyDeviceId(id) || IsThirdCnaFamilyDeviceId(id);
}

}  // namespace

uint8_t CKvtCNAMgmt::FeatureValue(const uint8_t* wwn, uint32_t tag) {
  CnaFunction* f = GetFunctionByWwn(wwn);
  CnaPort* port = f ? f->port : nullptr;
  CnaAdapter* adapter = f ? f->adapter : nullptr;
  const uint32_t kind = f ? f->GetFunctionKind() : 0;
  const bool fcoe = IsFcoeFunction(wwn);
  const bool iscsi = kind == 1;
  const bool nic = kind == 3 || kind == 6;
  bool korsit = false;
  if (!GetKorsitFlag(wwn, &korsit)) korsit = owner_ && owner_->IsKorsitCnaWwn(wwn);
  const bool third = IsThirdFamily(wwn);
  const bool baseT = port && port->baseT10G;
  const uint32_t device = f ? f->deviceId : 0;
  const int generation = adapter && !adapter->generation.empty() ? adapter->generation[0] - '0' : 0;
  switch (tag) {
    case 1: case 3: case 4: case 5: case 6: case 17: case 18: case 19: case 20: case 22: case 105:
      return fcoe;
    case 2: case 7: case 8: case 10: case 11: case 13: case 14: case 15: case 21: case 29:
    case 101: case 102: case 103: case 104: case 106: case 107: case 108: case 109: case 110: case 111: case 112:
    case 411: case 433: case 450: case 453: case 454: case 455: case 456: case 457: case 458:
      return 0;
    case 9: case 12: case 24: case 25: case 30: case 32: case 410: case 415: case 416: case 438:
      return 1;
    case 16: return !port || !baseT;
    case 23: return 2;
    case 26: return fcoe || baseT;
    case 27: return port && port->phyType != 19 && !baseT;
    case 28: return korsit || fcoe || generation > 2;
    case 31: return fcoe && !korsit ? 0 : 1;
    case 201: return korsit;
    case 380: ForceRefresh(); return 0;
    case 400: return 1;
    case 401: return iscsi;
    case 402: return nic;
    case 403: return fcoe;
    case 404: return iscsi || nic;
    case 405: return static_cast<uint8_t>(adapterCount_);
    case 406: return static_cast<uint8_t>(iscsiCount_);
    case 407: return static_cast<uint8_t>(fcoeCount_);
    case 408: return static_cast<uint8_t>(nicCount_);
    case 412: return PortHasFcoeAndNic(wwn);
    case 413: return PortHasIscsiAndNic(wwn);
    case 414: return !korsit;
    case 417:
      if (korsit) return 1;
      if (!port || !port->adapter) return 0;
      return port->adapter->generation == "2" && port->iscsiCount == 0 && port->fcoeCount == 0 ? 0 : 1;
    case 421: return AnyFamily(device);
    case 422: return !korsit;
    case 424: case 430: return f != nullptr || fcoe;
    case 425: return IsSecondCnaFamilyDeviceId(device) != 0;
    case 426: return baseT && port->phyType != 19;
    case 427: case 428: case 429: return baseT;
    case 434: return HasSriovNicFunction(wwn);
    case 436: case 437: return third;
    case 439: case 442: return kind == 6;
    case 443:
      if (korsit || third) return 1;
      return adapter && (generation >= 3 || !(port && port->nicCount > 0 && port->iscsiCount > 0));
    case 447: return adapter && adapter->loopbackSupported;
    case 451: case 452: {
      const core::CBoardFeatureRecord* r = fcoe && owner_ ? owner_->FindRecord(wwn) : nullptr;
      return r && (r->m_drvFeatureList & (tag == 451 ? 0x2000u : 0x4000u)) != 0;
    }
    case 431: return generation > 2 && IsChannelMgmtSupported(wwn);
    case 432: return IsUmcActive(wwn);
    case 435:
      if (!f || (port && port->phyType == 19)) return 0;
      if (IsSecondCnaFamilyDeviceId(device)) return !IsChannelModeSet(wwn);
      return IsThirdCnaFamilyDeviceId(device) && IsSriovStateAvailable(wwn);
    case 440: return IsDcbxAvailable(wwn, korsit, third);
    case 441:
      if (third) return IsPgOperational(wwn);
      return (f != nullptr || korsit) && !IsChannelMgmtActive(wwn);
    case 445: return IsQcnAvailable(wwn);
    case 446: return IsJxFlexMode(wwn, third);
    case 448: return HasProfilePortWithoutProtocols(wwn);
    case 449: return third && HasLinkConfigs(wwn);
    default:
      return 255;
  }
}

uint32_t CKvtCNAMgmt::GetFeature(const uint8_t* wwn, uint32_t tag, uint32_t* value) {
  if (!GetFunctionByWwn(wwn) && !IsFcoeFunction(wwn)) return kStatusNotKorvatPort;
  *value = FeatureValue(wwn, tag);
  return 0;
}

uint32_t CKvtCNAMgmt::GetFeatureList(const uint8_t* wwn, uint32_t size, uint8_t* table) {
  if (!GetFunctionByWwn(wwn) && !IsFcoeFunction(wwn)) return kStatusNotKorvatPort;
  uint8_t all[512] = {};
  for (uint32_t tag = 0; tag < 512; ++tag) {
    const uint8_t v = FeatureValue(wwn, tag);
    if (v != 0) all[tag] = v;
  }
  std::memcpy(table, all, std::min<uint32_t>(size, sizeof all));
  return 0;
}

}  // namespace coremodel
