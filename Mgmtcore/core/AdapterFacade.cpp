#include "core/AdapterFacade.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "access/CoreServices.h"
#include "access/UpperServices.h"
#include "core/FeatureList.h"
#include "core/FeatureTags.h"
#include "core/HbaApiLibrary.h"
#include "core/HbaSemaphores.h"
#include "core/LocalAdapterTable.h"
#include "core/MaintServices.h"
#include "core/PortAttributes.h"

namespace core {
namespace {

constexpr uint32_t kNoManager = 2;
constexpr uint32_t kNoManagerSettings = 251;
constexpr uint32_t kNoManagerDebugLevel = 248;
constexpr uint32_t kNotServed = 2;

// Attribute ids that the board records answer.
enum RecordAttribute : uint32_t {
  kAttrSerialNumber = 0x203,
  kAttrDeviceId = 0x20E,
  kAttrVpdModel = 0x219,
  kAttrVpdV3 = 0x223,
  kAttrSliMode = 0x225,
  kAttrDriverFeatures = 0x226,
  kAttrPortNumber = 0x229,
  kAttrPciBus = 0x22B,
  kAttrFunctionType = 0x22C,
  kAttrPciFunction = 0x230,
  kAttrPortText = 0x24A,
  kAttrRevisionId = 0x252,
  kAttrOemIndicator = 0x255,
  kAttrFunctionType2 = 0x320,
};

// Copies a text with its terminator, cut to 'size' (a cut text ends in a
// terminator in the buffer's last byte).
void CopyText(const std::string& text, char* out, uint32_t size) {
  if (size == 0) return;
  const size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The name to work with: a NIC function's MAC-based key becomes the
// function's name.
void ResolveName(CnaManager& m, const uint8_t* wwn, uint8_t* name) {
  if (!m.NameFromTempMac(wwn, name)) std::memcpy(name, wwn, 8);
}

uint32_t RecordValue(const CBoardFeatureRecord* r, uint32_t id, uint32_t* value) {
  if (value == nullptr) return 4;
  if (r == nullptr) return 190;
  switch (id) {
    case kAttrDeviceId:
      *value = r->m_DevId;
      return 0;
    case kAttrSliMode:
      if (!r->DriverAnswered()) return kNotServed;
      *value = r->sliMode;
      return 0;
    case kAttrPciBus:
      *value = r->pciBus;
      return 0;
    case kAttrFunctionType:
    case kAttrFunctionType2:
      if (!r->DriverAnswered())
        *value = 0;
      else if (r->cnaFcoeClaim.load() || r->m_PortType == kKindCnaFcoe || r->m_PortType == kKindFc16GbChipFcoe)
        *value = 2;
      else
        *value = r->m_PortType == kKindFc16Or32Gb ? 4 : 0;
      return 0;
    case kAttrPciFunction:
      *value = r->pciFunction;
      return 0;
    case kAttrRevisionId:
      *value = r->m_RevisionId;
      return 0;
    case kAttrOemIndicator:
      *value = r->adapter ? r->adapter->oemIndicator : 0;
      return 0;
    default:
      return kNotServed;
  }
}

uint32_t RecordValue64(const CBoardFeatureRecord* r, uint32_t id, uint64_t* value) {
  if (value == nullptr) return 4;
  if (r == nullptr) return 190;
  if (id != kAttrDriverFeatures || !r->DriverAnswered()) return kNotServed;
  *value = r->m_drvFeatureList;
  return 0;
}

uint32_t RecordText(const CBoardFeatureRecord* r, uint32_t id, char* text, uint32_t size) {
  if (text == nullptr) return 4;
  if (r == nullptr) return 190;
  switch (id) {
    case kAttrSerialNumber:
      CopyText(r->adapter ? r->adapter->name : r->serialNumber, text, size);
      return 0;
    case kAttrVpdModel:
      if (!r->vpdPresent || r->vpdModel.empty()) return 1;
      CopyText(r->vpdModel, text, size);
      return 0;
    case kAttrVpdV3:
      if (!r->vpdPresent || r->vpdV3.empty() || r->m_PortType == kKindCnaFcoe) return 1;
      CopyText(r->vpdV3, text, size);
      return 0;
    case kAttrPortNumber:
      if (!r->portNumberValid || r->portNumber == -1) {
        if (size > 0) text[0] = '\0';
        return 1;
      }
      CopyText(std::to_string(r->portNumber), text, size);
      return 0;
    case kAttrPortText:
      if (r->adapter == nullptr) return 0;
      if (r->adapter->portText.empty()) return 251;
      CopyText(r->adapter->portText, text, size);
      return 0;
    default:
      return kNotServed;
  }
}

}  // namespace

// ---- feature list and manager ---------------------------------------------

uint32_t _IntGetHBAFeature(const uint8_t* wwn, uint32_t tag, uint32_t* value) {
  return FeatureList().GetHbaFeature(wwn, tag, value);
}

uint32_t _IntGetHBAFeature(const boards::Port& port, uint32_t tag, uint32_t* value) {
  return FeatureList().GetHbaFeature(port, tag, value);
}

uint32_t _IntGetHBAFeatureList(const uint8_t* wwn, uint32_t size, uint8_t* table) {
  return FeatureList().GetHbaFeatureList(wwn, size, table);
}

int32_t InitCnaMgmt(int32_t recreate) { return FeatureList().CreateCnaManager(recreate != 0); }

std::shared_ptr<CnaManager> GetCnaMgmt() { return FeatureList().Manager(); }

uint32_t GetCnaBoardCount(uint32_t* count) {
  if (count == nullptr) return 4;
  *count = 0;
  if (auto m = GetCnaMgmt(); m && m->IsInitialized() && m->HasVandrelGroup()) *count = m->IscsiCount() + m->NicCount();
  return 0;
}

int32_t IsVandrelPresent() {
  auto m = GetCnaMgmt();
  return m && m->HasVandrelGroup() ? 1 : 0;
}

int32_t IsNicVirtualFunctionSeen() { return FeatureList().VirtualNicFunctionSeen() ? 1 : 0; }

uint32_t SetInterfaceDebugLevel(int32_t level) {
  auto m = GetCnaMgmt();
  return m ? m->SetNodaDebugLevel(level) : kNoManagerDebugLevel;
}

// ---- board number and WWN translation ---------------------------------------

uint32_t GetCnaBoardNumber(const uint8_t* wwn, uint32_t* board) {
  auto m = GetCnaMgmt();
  if (!m) return kNoManager;
  uint8_t name[8];
  ResolveName(*m, wwn, name);
  return m->GetBoardNumber(name, board);
}

uint32_t GetCnaWwnFromBoardNumber(int32_t board, uint8_t* wwn) {
  auto m = GetCnaMgmt();
  return m ? m->GetWwnFromBoardNum(board, wwn) : kNoManager;
}

uint32_t GetCnaFunctionWwn(uint8_t* out, const uint8_t* wwn) {
  auto m = GetCnaMgmt();
  if (!m || out == nullptr || wwn == nullptr) return 1;
  uint8_t name[8];
  if (m->KnowsFunction(wwn))
    std::memcpy(name, wwn, 8);
  else if (!m->NameFromTempMac(wwn, name))
    return 1;
  std::memcpy(out, name, 8);
  return 0;
}

uint32_t KvtGetCNATags(const uint8_t* wwn, uint32_t* adapterTag, uint32_t* functionTag, uint32_t* logicalTag,
                       uint32_t* logicalIndex) {
  auto m = GetCnaMgmt();
  return m ? m->GetCnaTags(wwn, adapterTag, functionTag, logicalTag, logicalIndex) : kNoManager;
}

uint32_t KVT_CNA_GetPortDiscoConfigTags(const uint8_t* wwn, uint32_t* adapterTag, uint32_t* portTag) {
  auto m = GetCnaMgmt();
  return m ? m->GetAdapterAndPortTags(wwn, adapterTag, portTag) : kNoManager;
}

uint32_t KvtGetCNAPortDiscoConfigTagsByBoardNum(int32_t board, uint32_t* adapterTag, uint32_t* portTag) {
  auto m = GetCnaMgmt();
  return m ? m->GetAdapterAndPortTagsByBoardNum(board, adapterTag, portTag) : kNoManager;
}

uint32_t GetCnaAdapterFirstWwn(const uint8_t* wwn, uint8_t* out) {
  auto m = GetCnaMgmt();
  return m ? m->GetAdapterFirstFcoeWwn(wwn, out) : 1;
}

uint32_t GetFruVpdPortWwn(const uint8_t* wwn, uint8_t* out) {
  if (auto m = GetCnaMgmt()) {
    const int32_t r = m->GetAdapterPrimaryFunctionWwn(wwn, out);
    if (r >= 0) return static_cast<uint32_t>(r);
  }
  const CBoardFeatureRecord* r = FeatureList().FindRecord(wwn);
  if (r == nullptr || r->adapter == nullptr || r->adapter->primaryPort == nullptr || out == nullptr) return 1;
  std::memcpy(out, r->adapter->primaryPort->m_HbaName.data(), 8);
  return 0;
}

uint32_t GetAdapterAsicType(const uint8_t* wwn) {
  if (auto m = GetCnaMgmt()) {
    const int32_t position = m->GetAdapterPosition(wwn);
    if (position >= 0) return static_cast<uint32_t>(position);
  }
  const CBoardFeatureRecord* r = FeatureList().FindRecord(wwn);
  return r && r->adapter ? r->adapter->position : 0;
}

// ---- converged functions, ports and adapters --------------------------------

#define CNA_CALL(noManager, call)          \
  do {                                     \
    auto m = GetCnaMgmt();                 \
    return m ? m->call : (noManager);      \
  } while (0)

uint32_t GetCnaEventLog(const uint8_t* wwn, CnaEventLogRecord* log) { CNA_CALL(kNoManager, GetEventLog(wwn, log)); }
uint32_t ClearCnaEventLog(const uint8_t* wwn) { CNA_CALL(kNoManager, ClearEventLog(wwn)); }
uint32_t CnaRefreshProperties(const uint8_t* wwn, int32_t mode) { CNA_CALL(kNoManager, RefreshProperties(wwn, mode)); }
uint32_t CnaGetAttributeText(const uint8_t* wwn, uint32_t id, char* text, uint32_t size) {
  CNA_CALL(kNoManager, GetAttributeText(wwn, id, text, size));
}
uint32_t CnaGetAttributeValue(const uint8_t* wwn, uint32_t id, uint32_t* value) {
  CNA_CALL(kNoManager, GetAttributeValue(wwn, id, value));
}
uint32_t CnaGetAttributeValue64(const uint8_t* wwn, uint32_t id, uint64_t* value) {
  CNA_CALL(kNoManager, GetAttributeValue64(wwn, id, value));
}
uint32_t CnaReadPciRegisters(const uint8_t* wwn, uint8_t* buffer, uint32_t size) {
  CNA_CALL(kNoManager, ReadPciRegisters(wwn, buffer, size));
}
uint32_t CnaGetPortSpeed(const uint8_t* wwn, char* text, uint32_t id, uint32_t size) {
  CNA_CALL(kNoManager, GetPortSpeed(wwn, text, id, size));
}
uint32_t CnaPortBeacon(const uint8_t* wwn, uint32_t operation, uint32_t* state) {
  CNA_CALL(kNoManager, PortBeacon(wwn, operation, state));
}
uint32_t CnaPortLoopbackTest(const uint8_t* wwn, uint32_t kind, uint32_t cycles, uint32_t stopOnErrors,
                             uint32_t infinite, uint8_t* pattern, RM_DiagResults* results) {
  CNA_CALL(kNoManager, PortLoopbackTest(wwn, kind, cycles, stopOnErrors, infinite, pattern, results));
}
uint32_t CnaPortMdioSelfTest(const uint8_t* wwn, RM_DiagResults* results) {
  CNA_CALL(kNoManager, PortMdioSelfTest(wwn, results));
}
uint32_t CnaPortTdrTest(const uint8_t* wwn, RM_DiagResults* results, TdrResults* tdr) {
  CNA_CALL(kNoManager, PortTdrTest(wwn, results, tdr));
}
uint32_t CnaGetPortFunctionWwns(const uint8_t* wwn, uint8_t* names, uint32_t* count) {
  CNA_CALL(kNoManager, GetPortFunctionWwns(wwn, names, count));
}

uint32_t GetCnaAdapterPersonalityInfo(const uint8_t* wwn, RM_PersonalityInfo* info) {
  CNA_CALL(kNoManagerSettings, GetAdapterPersonalityInfo(wwn, info));
}
uint32_t ChangeCnaAdapterPersonality(const uint8_t* wwn, const char* personality) {
  CNA_CALL(kNoManagerSettings, ChangeAdapterPersonality(wwn, personality));
}
uint32_t CnaGetTxThrottle(const uint8_t* wwn, uint32_t* value) { CNA_CALL(kNoManagerSettings, TxThrottle(wwn, false, value)); }
uint32_t CnaSetTxThrottle(const uint8_t* wwn, uint32_t value) {
  CNA_CALL(kNoManagerSettings, TxThrottle(wwn, true, &value));
}
uint32_t CnaSetVNTagState(const uint8_t* wwn, uint32_t state) { CNA_CALL(kNoManagerSettings, SetVNTagState(wwn, state)); }
uint32_t CnaSetVNTagConfigInfo(const uint8_t* wwn, const VNTagConfigInfo* info) {
  CNA_CALL(kNoManagerSettings, SetVNTagConfigInfo(wwn, info));
}
uint32_t CnaSetPhyPortSpeed(const uint8_t* wwn, const char* speed, uint32_t mode, int32_t cableLength) {
  CNA_CALL(kNoManagerSettings, SetPhyPortSpeed(wwn, speed, mode, cableLength));
}

#undef CNA_CALL

uint32_t EraseAdapterConfig(const uint8_t* wwn, uint32_t scope, uint32_t /*ignored*/) {
  auto m = GetCnaMgmt();
  if (!m) return 251;
  const CnaFunctionPlace f = m->DescribeFunction(wwn);
  if (!f.found) return 251;
  switch (scope) {
    case 101:
      // Nothing to erase is not a success.
      if (!f.hasPort || !f.hasAdapter) return 1;
      return m->EraseAdapterConfiguration(wwn);
    case 102:
      if (!f.hasPort) return 1;
      return m->ErasePortConfiguration(wwn);
    case 103:
      if (f.kind == kCnaKindIscsi || f.kind == kCnaKindNic || f.kind == kCnaKindRoceNic)
        return m->EraseFunctionConfiguration(wwn);
      return 251;
    default:
      return 4;
  }
}

// ---- Fibre Channel board records -----------------------------------------------

uint32_t HbaGetAttributeValue(const uint8_t* wwn, uint32_t id, uint32_t* value) {
  return RecordValue(FeatureList().FindRecord(wwn), id, value);
}
uint32_t HbaGetAttributeValueByBoardNum(int32_t board, uint32_t id, uint32_t* value) {
  return RecordValue(FeatureList().FindRecordByBoard(board), id, value);
}
uint32_t HbaGetAttributeValue64(const uint8_t* wwn, uint32_t id, uint64_t* value) {
  return RecordValue64(FeatureList().FindRecord(wwn), id, value);
}
uint32_t HbaGetAttributeValue64ByBoardNum(int32_t board, uint32_t id, uint64_t* value) {
  return RecordValue64(FeatureList().FindRecordByBoard(board), id, value);
}
uint32_t HbaGetAttributeText(const uint8_t* wwn, uint32_t id, char* text, uint32_t size) {
  return RecordText(FeatureList().FindRecord(wwn), id, text, size);
}
uint32_t HbaGetAttributeTextByBoardNum(int32_t board, uint32_t id, char* text, uint32_t size) {
  return RecordText(FeatureList().FindRecordByBoard(board), id, text, size);
}

const CBoardFeatureRecord* RecordOf(const boards::Port& port) {
  if (!port.board) return nullptr;
  // The records may have been built after the port was resolved.
  if (const CBoardFeatureRecord* r = port.record()) return r;
  return FeatureList().FindRecordByBoard(port.number);
}
uint32_t HbaGetAttributeValue(const boards::Port& port, uint32_t id, uint32_t* value) {
  return RecordValue(RecordOf(port), id, value);
}
uint32_t HbaGetAttributeValue64(const boards::Port& port, uint32_t id, uint64_t* value) {
  return RecordValue64(RecordOf(port), id, value);
}
uint32_t HbaGetAttributeText(const boards::Port& port, uint32_t id, char* text, uint32_t size) {
  return RecordText(RecordOf(port), id, text, size);
}

int32_t GetBoardPortNumber(int32_t board) { return boards::PortNumberOfNumber(board); }

int32_t IsSli4Board(int32_t board) { return boards::IsSli4Number(board) ? 1 : 0; }

int32_t IsBoardClaimedByCna(int32_t board) {
  const CBoardFeatureRecord* r = FeatureList().FindRecordByBoard(board);
  return r && r->cnaFcoeClaim.load() ? 1 : 0;
}

uint32_t GetPciIdsFromFeatureList(int32_t board, uint16_t* deviceId, uint16_t* vendorId, uint16_t* subsystemId,
                                  uint16_t* subsystemVendorId, uint8_t* revisionId, uint8_t* singleFunction) {
  if (!deviceId || !vendorId || !subsystemId || !subsystemVendorId || !revisionId || !singleFunction) return 4;
  boards::PciIds ids;
  if (boards::PciIdsOfNumber(board, ids) != 0) return 1;
  *deviceId = ids.deviceId;
  *vendorId = ids.vendorId;
  *subsystemId = ids.subsystemId;
  *subsystemVendorId = ids.subsystemVendorId;
  *revisionId = ids.revisionId;
  *singleFunction = ids.singleFunction;
  return 0;
}

uint32_t GetAdapterSerialNumber(const uint8_t* wwn, char* text, uint32_t size) {
  if (text == nullptr) return 4;
  if (const CBoardFeatureRecord* r = FeatureList().FindRecord(wwn)) {
    if (!r->vpdPresent || r->vpdSerialNumber.empty()) return 1;
    CopyText(r->vpdSerialNumber, text, size);
    return 0;
  }
  auto m = GetCnaMgmt();
  return m ? m->GetSerialNumberText(wwn, text, size) : 190;
}

int32_t IsCna0700SeriesFunction(const uint8_t* wwn) {
  auto m = GetCnaMgmt();
  if (!m) return 0;
  const int32_t device = m->GetFunctionDeviceId(wwn);
  return device == 0x0700 || device == 0x0702 || device == 0x0704 ? 1 : 0;
}

// ---- the access layer's view of the core ------------------------------------

namespace {

// The converged functions the manager numbers (256 and above), as the board
// registry asks for them until they register as entries.
class ManagerFunctions final : public boards::FunctionDirectory {
 public:
  int32_t NumberOf(const uint8_t* wwn) const override {
    uint32_t value = 0;
    if (_IntGetHBAFeature(wwn, kFeatureCnaFunction, &value) != 0 || value != 1) return -1;
    uint32_t board = 0;
    return GetCnaBoardNumber(wwn, &board) == 0 ? static_cast<int32_t>(board) : -1;
  }
  uint32_t WwnOf(int32_t number, uint8_t* wwn) const override { return GetCnaWwnFromBoardNumber(number, wwn); }
  uint32_t FamilyOf(int32_t number) const override {
    uint8_t wwn[8] = {};
    uint32_t type = 0;
    return GetCnaWwnFromBoardNumber(number, wwn) == 0 && CnaGetAttributeValue(wwn, 0x20F, &type) == 0 ? type : 0;
  }
  uint32_t PciIdsOf(int32_t number, boards::PciIds& ids) const override {
    auto m = GetCnaMgmt();
    if (!m) return 1;
    uint8_t revision = 0;
    if (m->GetFunctionPciIds(number, &ids.deviceId, &ids.vendorId, &ids.subsystemId, &ids.subsystemVendorId,
                             &revision) != 0)
      return 1;
    ids.revisionId = revision;
    ids.singleFunction = 0;
    return 0;
  }
};

}  // namespace

void InstallAccessCoreServices() {
  kvtaccess::CoreServices s;
  s.intGetHbaFeature = [](const uint8_t* wwn, uint32_t tag, uint32_t* value) {
    return static_cast<int>(_IntGetHBAFeature(wwn, tag, value));
  };
  s.checkExpRomFamily = [](uint32_t family) { return CheckExpRomFamily(family); };
  kvtaccess::InstallCoreServices(s);
  boards::SetFunctionDirectory(std::make_shared<ManagerFunctions>());

  // The port attribute list, HBA API handles and per-port semaphores.
  kvtaccess::UpperServices u;
  u.buildPortAttributes = [](const uint8_t* wwn, uint8_t* entries, uint32_t* count, uint16_t* size, uint16_t room) {
    return buildPortAttributes(wwn, entries, count, size, room);
  };
  u.openLocalAdapterByWwn = [](const uint8_t* wwn, int32_t mode) -> uint32_t { return OpenLocalAdapterByWwn(wwn, mode); };
  u.getAdapterPortAttributes = [](uint32_t handle, uint32_t port, HBA_PORTATTRIBUTES* attributes) -> uint32_t {
    return HbaApiGetAdapterPortAttributes(handle, port, attributes);
  };
  u.refreshInformation = [](uint32_t handle) { HbaApiRefreshInformation(handle); };
  u.closeLocalAdapter = [](uint32_t handle) { CloseLocalAdapter(handle); };
  u.acquireHbaSemaphore = [](const uint8_t* wwn) { return acquireHbaSemaphore(wwn); };
  u.releaseHbaSemaphore = [](const uint8_t* wwn) { return releaseHbaSemaphore(wwn); };
  u.acquireHbaSemaphoreByBoardNumber = [](int32_t board) { return acquireHbaSemaphoreByBoardNumber(board); };
  u.releaseHbaSemaphoreByBoardNumber = [](int32_t board) { return releaseHbaSemaphoreByBoardNumber(board); };
  u.getHbaapiBoardNumber = [](int32_t board) { return GetHbaapiBoardNumber(board); };
  u.openLocalAdapter = [](uint32_t index, uint32_t* handle) { return OpenLocalAdapter(index, handle); };
  kvtaccess::InstallUpperServices(u);
}

}  // namespace core
