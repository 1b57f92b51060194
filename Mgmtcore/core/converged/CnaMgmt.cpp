#include "core/converged/CnaMgmt.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "adapterid/FamilyTests.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalValues.h"
#include "cna/mal/NodaAccess.h"
#include "core/FeatureList.h"
#include "core/FeatureTags.h"
#include "core/converged/CnaText.h"

namespace coremodel {

using namespace adapterid;

namespace {

Wwn8 Key(const uint8_t* bytes) {
  Wwn8 k{};
  if (bytes) std::memcpy(k.data(), bytes, 8);
  return k;
}

template <class Map>
auto Lookup(const Map& map, const typename Map::key_type& key) -> typename Map::mapped_type {
  auto it = map.find(key);
  return it == map.end() ? nullptr : it->second;
}

// "TSN-" and the MAC text without dashes and leading zeros, upper case.
std::string SerialFromMac(const std::string& macText) {
  std::string hex;
  for (char c : macText)
    if (c != '-') hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  hex.erase(0, hex.find_first_not_of('0') == std::string::npos ? hex.size() : hex.find_first_not_of('0'));
  return "TSN-" + hex;
}

}  // namespace

CKvtCNAMgmt::CKvtCNAMgmt(core::CKvtFeatureList* owner, const std::filesystem::path& logPath) : owner_(owner) {
  if (!logPath.empty()) {
    log_ = std::make_unique<TraceLogFile>(logPath);
    if (!log_->IsOpen()) log_.reset();
    if (log_) log_->WriteHeader("CNA Board Management");
  }
  if (owner_ && !owner_->IsInitialized()) owner_->InitFeatureList();
  {
    std::lock_guard<std::mutex> guard(lock_);
    InitVandrelMgmt();
    for (auto& a : adapters_) {
      a->Init(&nextBoard_);
      fcoeCount_ += static_cast<uint32_t>(a->fcoeCount);
      iscsiCount_ += static_cast<uint32_t>(a->logicalIscsiCount);
      nicCount_ += static_cast<uint32_t>(a->nicCount);
    }
    if (adapters_.size() > 1) FormContainers();
    if (!CnaSerialNumMap.empty()) NumberContainers();
  }
  DumpMaps();
}

CKvtCNAMgmt::~CKvtCNAMgmt() {
  CnaSerialNumMap.clear();
  adapters_.clear();
  CnaHbaNameMap.clear();
  CnaBoardNumMap.clear();
  CnaTempMACMap.clear();
  if (nodaStarted_) {
    const uint32_t status = mal::MAL_NODA_exit();
    nodaStarted_ = false;
    Trace("[~CKvtCNAMgmt] MAL_NODA_Exit. rmStatus=" + std::to_string(status) + " . Time: " + core::GetCtimeString());
  }
}

void CKvtCNAMgmt::Trace(const std::string& text) const {
  if (log_) log_->WriteLine(text);
}

void CKvtCNAMgmt::InitVandrelMgmt() {
  Trace("Calling MAL_NODA_Init(). Time: " + core::GetCtimeString());
  // NODA's service and hierarchy versions land in the process's version
  // record, where the version operations read them.
  char* service = core::GetNodaVersionBuffer();
  char* hierarchy = service + core::kNodaVersionTextBytes;
  if (uint32_t s = mal::MAL_NODA_init(service, hierarchy)) {
    Trace("[InitVandrelMgmt]MAL_NODA_Init failed. Error= " + std::to_string(s));
    Trace("MAL_NODA_Init() failed. Time: " + core::GetCtimeString());
    return;
  }
  nodaStarted_ = true;
  Trace("MAL_NODA_Init() returned OK. Time: " + core::GetCtimeString());
  std::vector<int32_t> tags(1024);
  uint32_t count = 1024;
  if (uint32_t s = mal::MAL_EnumerateVandrels(&count, tags.data())) {
    Trace("[InitVandrelMgmt]MAL_EnumerateVandrels failed. Error= " + std::to_string(s));
    return;
  }
  Trace("[InitVandrelMgmt]MAL_EnumerateVandrels OK. Number of Vandrels=  " + std::to_string(count));
  for (uint32_t i = 0; i < count; ++i) {
    auto a = std::make_unique<CnaAdapter>(static_cast<uint32_t>(tags[i]), log_.get(), this);
    if (uint32_t s = a->GetProps()) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%x", static_cast<uint32_t>(tags[i]));
      Trace("[InitVandrelMgmt]GetProps failed. Error= " + std::to_string(s) + " tag= 0x" + hex);
      continue;
    }
    a->pcieSettled = PcieTextsSettled(a->pcieLinkSpeed, a->pcieBusWidth);
    adapters_.push_back(std::move(a));
    ++adapterCount_;
  }
  initialized_ = true;
  Trace("[InitVandrelMgmt] ***DONE***. Time: " + core::GetCtimeString());
}

void CKvtCNAMgmt::FormContainers() {
  for (auto& a : adapters_) {
    if (!a->name.empty() && !IsNotAvailableText(a->name)) {
      for (auto& c : adapters_) {
        if (c.get() == a.get() || c->name != a->name) continue;
        if (a->portText.empty())
          for (auto& p : a->ports) a->portText += p->portName;
        if (a->container == nullptr) {
          auto& container = CnaSerialNumMap[a->name];
          if (!container) container = std::make_unique<core::AsicContainerBase>(a->name);
          container->Add(a.get());
        }
      }
      continue;
    }
    const CnaFunction* first = !a->nics.empty()     ? static_cast<const CnaFunction*>(a->nics.front().get())
                               : !a->iscsis.empty() ? a->iscsis.front().get()
                                                    : nullptr;
    if (first) a->name = SerialFromMac(first->currentMacText);
  }
}

// Positions on a card follow the primary port names (the container's order).
void CKvtCNAMgmt::NumberContainers() {
  for (auto& [serial, container] : CnaSerialNumMap)
    if (!container->adapters.empty()) container->NumberAdapters();
}

void CKvtCNAMgmt::DumpMaps() {
  if (!log_) return;
  Trace("Is CNA Board map initialized : " + std::to_string(initialized_ ? 1 : 0));
  Trace("CNA port count (iSCSI+NIC)   : " + std::to_string(nextBoard_ - 256));
  Trace("FCoE port count              : " + std::to_string(fcoeCount_));
  Trace("iSCSI count                  : " + std::to_string(iscsiCount_));
  Trace("NIC count                    : " + std::to_string(nicCount_));
  Trace("CNA Count                    : " + std::to_string(adapterCount_));
  for (auto& a : adapters_) {
    a->LogProperties();
    for (auto& p : a->ports)
      Trace("Physical Port: " + std::to_string(p->portNumber) + "   NIC count: " + std::to_string(p->nicCount));
  }
  Trace("FC/FCoE devices dump...");
  if (owner_)
    for (const core::CBoardFeatureRecord* r : owner_->Records()) {
      char line[160];
      std::snprintf(line, sizeof line, "Board: %d  PortType: %u  DevId: 0x%04x  HbaName: %s  DefaultWWPN: %s", r->board,
                    static_cast<unsigned>(r->m_PortType), static_cast<unsigned>(r->m_DevId),
                    WwnToText(r->m_HbaName.data()).c_str(), WwnToText(r->m_DefaultWWPN.data()).c_str());
      Trace(line);
    }
  Trace("Done FC/FCoE devices.");
  Trace("CnaHbaNameMap dump...");
  for (auto& [k, f] : CnaHbaNameMap) Trace("first:" + WwnToText(k.data()) + " .second: " + WwnToText(f->wwn.data()));
  Trace("CnaBoardNumMap dump...");
  for (auto& [k, f] : CnaBoardNumMap) Trace("first:" + std::to_string(k) + " .second: " + WwnToText(f->wwn.data()));
  Trace("CnaTempMACMap dump...");
  for (auto& [k, f] : CnaTempMACMap) Trace("first:" + WwnToText(k.data()) + " .second: " + f->currentMacText);
}

// ---- lookups --------------------------------------------------------------------

CnaFunction* CKvtCNAMgmt::GetFunctionByWwn(const uint8_t* wwn) const { return wwn ? Lookup(CnaHbaNameMap, Key(wwn)) : nullptr; }
CnaAdapter* CKvtCNAMgmt::GetAdapterByWwn(const uint8_t* wwn) const {
  CnaFunction* f = GetFunctionByWwn(wwn);
  return f ? f->adapter : nullptr;
}
CnaPort* CKvtCNAMgmt::GetPortByWwn(const uint8_t* wwn) const {
  CnaFunction* f = GetFunctionByWwn(wwn);
  return f ? f->port : nullptr;
}
CnaFunction* CKvtCNAMgmt::GetFunctionByBoardNum(int32_t board) const { return Lookup(CnaBoardNumMap, board); }
CnaAdapter* CKvtCNAMgmt::GetAdapterByBoardNum(int32_t board) const {
  CnaFunction* f = GetFunctionByBoardNum(board);
  return f ? f->adapter : nullptr;
}
CnaPort* CKvtCNAMgmt::GetPortByBoardNum(int32_t board) const {
  CnaFunction* f = GetFunctionByBoardNum(board);
  return f ? f->port : nullptr;
}
NIC* CKvtCNAMgmt::GetFunctionByTempMac(const uint8_t* key) const { return key ? Lookup(CnaTempMACMap, Key(key)) : nullptr; }

bool CKvtCNAMgmt::KindIs(const uint8_t* wwn, uint32_t kind) const {
  CnaFunction* f = GetFunctionByWwn(wwn);
  return f && f->GetFunctionKind() == kind;
}

bool CKvtCNAMgmt::IsFcoeFunction(const uint8_t* wwn) const {
  if (KindIs(wwn, 2)) return true;
  if (!owner_ || !wwn) return false;
  if (!owner_->IsInitialized()) owner_->InitFeatureList();
  const core::CBoardFeatureRecord* r = owner_->FindRecord(wwn);
  return r && (IsFirstCnaFamilyFcoeDeviceId(r->m_DevId) || IsSecondCnaFamilyFcoeDeviceId(r->m_DevId) ||
               IsThirdCnaFamilyFcoeDeviceId(r->m_DevId) || IsFc16GbChipFcoeDeviceId(r->m_DevId));
}

bool CKvtCNAMgmt::IsCnaFunction(const uint8_t* wwn) const {
  return IsIscsiFunction(wwn) || IsFcoeFunction(wwn) || IsNicFunction(wwn) || IsRoceNicFunction(wwn);
}

bool CKvtCNAMgmt::HasVandrelGroup() {
  std::vector<int32_t> instances(1024);
  uint32_t count = 1024;
  return mal::get_valid_inst(0, "Vandrel", instances.data(), &count) == 0;
}

uint32_t CKvtCNAMgmt::SetNodaDebugLevel(int32_t level) {
  return mal::MAL_SetNodaDebugLevel(static_cast<uint32_t>(level));
}

bool CKvtCNAMgmt::NameFromTempMac(const uint8_t* key, uint8_t* name) const {
  NIC* f = GetFunctionByTempMac(key);
  if (!f) return false;
  std::memcpy(name, f->wwn.data(), 8);
  return true;
}

// ---- board numbers and tags -------------------------------------------------------

uint32_t CKvtCNAMgmt::GetBoardNumber(const uint8_t* wwn, uint32_t* board) {
  CnaFunction* f = GetFunctionByWwn(wwn);
  if (!f || !board) return 2;
  switch (f->GetFunctionKind()) {
    case 3:
    case 6:
      *board = static_cast<NIC*>(f)->boardNumber;
      return 0;
    case 1:
      for (const auto& h : static_cast<iSCSI*>(f)->logicalHbas)
        if (h.wwn == Key(wwn)) {
          *board = h.boardNumber;
          return 0;
        }
      return 2;
    case 2:
      *board = static_cast<uint32_t>(static_cast<FCoE*>(f)->fcBoardNumber);
      return 0;
    default:
      return 2;
  }
}

uint32_t CKvtCNAMgmt::GetWwnFromBoardNum(int32_t board, uint8_t* wwn) {
  CnaFunction* f = GetFunctionByBoardNum(board);
  if (!f || !wwn) return 2;
  if (f->GetFunctionKind() == 1) {
    for (const auto& h : static_cast<iSCSI*>(f)->logicalHbas)
      if (static_cast<int32_t>(h.boardNumber) == board) {
        std::memcpy(wwn, h.wwn.data(), 8);
        return 0;
      }
    return 2;
  }
  std::memcpy(wwn, f->wwn.data(), 8);
  return 0;
}

uint32_t CKvtCNAMgmt::GetCnaTags(const uint8_t* wwn, uint32_t* adapterTag, uint32_t* functionTag,
                                 uint32_t* logicalTag, uint32_t* logicalIndex) {
  CnaFunction* f = GetFunctionByWwn(wwn);
  if (!f || !f->adapter) return 1;
  const uint32_t kind = f->GetFunctionKind();
  if (kind == 3 || kind == 6) {
    if (adapterTag) *adapterTag = f->adapter->tag;
    if (functionTag) *functionTag = f->GetTag();
    return 0;
  }
  if (kind != 1) return 2;
  auto* is = static_cast<iSCSI*>(f);
  const uint32_t n = static_cast<uint32_t>(is->logicalHbas.size());
  if (is->wwn == Key(wwn)) {
    if (adapterTag) *adapterTag = f->adapter->tag;
    if (functionTag) *functionTag = is->tag;
    if (!logicalTag || !logicalIndex) return 1;
    const uint32_t index = *logicalIndex;
    *logicalIndex = n;
    if (index > 15 || index >= n) return 6;
    *logicalTag = is->logicalHbas[index].tag;
    return 0;
  }
  for (const auto& h : is->logicalHbas)
    if (h.wwn == Key(wwn)) {
      if (adapterTag) *adapterTag = f->adapter->tag;
      if (functionTag) *functionTag = is->tag;
      if (!logicalTag) return 1;
      *logicalTag = h.tag;
      return 0;
    }
  return 2;
}

uint32_t CKvtCNAMgmt::GetAdapterAndPortTags(const uint8_t* wwn, uint32_t* adapterTag, uint32_t* portTag) {
  CnaFunction* f = GetFunctionByWwn(wwn);
  if (!f || !f->adapter || !f->port) return 2;
  *adapterTag = f->adapter->tag;
  *portTag = f->port->tag;
  return 0;
}

uint32_t CKvtCNAMgmt::GetAdapterAndPortTagsByBoardNum(int32_t board, uint32_t* adapterTag, uint32_t* portTag) {
  CnaFunction* f = GetFunctionByBoardNum(board);
  if (!f || !f->adapter || !f->port) return 2;
  *adapterTag = f->adapter->tag;
  *portTag = f->port->tag;
  return 0;
}

uint32_t CKvtCNAMgmt::GetAdapterFirstFcoeWwn(const uint8_t* wwn, uint8_t* out) {
  CnaAdapter* a = GetAdapterByWwn(wwn);
  if (!a || a->fcoes.empty()) return 1;
  std::memcpy(out, a->fcoes.front()->wwn.data(), 8);
  return 0;
}

int32_t CKvtCNAMgmt::GetAdapterPrimaryFunctionWwn(const uint8_t* wwn, uint8_t* out) {
  CnaAdapter* a = GetAdapterByWwn(wwn);
  if (!a) return -1;
  if (!a->primaryFunction) return 1;
  std::memcpy(out, a->primaryFunction->wwn.data(), 8);
  return 0;
}

int32_t CKvtCNAMgmt::GetAdapterPosition(const uint8_t* wwn) {
  CnaAdapter* a = GetAdapterByWwn(wwn);
  return a ? static_cast<int32_t>(a->position) : -1;
}

uint32_t CKvtCNAMgmt::GetFunctionPciIds(int32_t board, uint16_t* deviceId, uint16_t* vendorId, uint16_t* subsystemId,
                                        uint16_t* subsystemVendorId, uint8_t* revisionId) {
  CnaFunction* f = GetFunctionByBoardNum(board);
  if (!f) return 1;
  *deviceId = f->deviceId;
  *vendorId = f->vendorId;
  *subsystemId = f->subsystemDeviceId;
  *subsystemVendorId = f->subsystemVendorId;
  *revisionId = f->revisionId;
  return 0;
}

int32_t CKvtCNAMgmt::GetFunctionDeviceId(const uint8_t* wwn) {
  CnaFunction* f = GetFunctionByWwn(wwn);
  return f ? f->deviceId : -1;
}

uint32_t CKvtCNAMgmt::GetSerialNumberText(const uint8_t* wwn, char* text, uint32_t size) {
  if (!text) return 4;
  CnaFunction* f = GetFunctionByWwn(wwn);
  if (!f) return 190;
  if (size > 0) std::snprintf(text, size, "%s", f->adapterSerial.c_str());
  return 0;
}

bool CKvtCNAMgmt::GetKorsitFlag(const uint8_t* wwn, bool* korsit) {
  CnaAdapter* a = GetAdapterByWwn(wwn);
  if (!a) return false;
  *korsit = a->korsit;
  return true;
}

bool CKvtCNAMgmt::IsThirdFamily(const uint8_t* wwn) {
  CnaAdapter* a = GetAdapterByWwn(wwn);
  return a && a->thirdFamily;
}

uint32_t CKvtCNAMgmt::ReadPciRegisters(const uint8_t* wwn, uint8_t* buffer, uint32_t size) {
  const auto held = LockAdapterOf(wwn);
  CnaFunction* f = GetFunctionByWwn(wwn);
  return f ? f->ReadPCIRegisters(buffer, size) : 2;
}

uint32_t CKvtCNAMgmt::GetPortFunctionWwns(const uint8_t* wwn, uint8_t* names, uint32_t* count) {
  CnaPort* p = GetPortByWwn(wwn);
  if (!names || !count || !p) return 1;
  const uint32_t capacity = *count;
  *count = static_cast<uint32_t>(p->functions.size());
  if (capacity < *count) return 7;
  for (size_t i = 0; i < p->functions.size(); ++i) std::memcpy(names + 8 * i, p->functions[i]->wwn.data(), 8);
  return 0;
}

core::CnaFunctionPlace CKvtCNAMgmt::DescribeFunction(const uint8_t* wwn) {
  core::CnaFunctionPlace place;
  CnaFunction* f = GetFunctionByWwn(wwn);
  if (!f) return place;
  place.found = true;
  place.hasPort = f->port != nullptr;
  place.hasAdapter = f->adapter != nullptr;
  place.kind = static_cast<int32_t>(f->GetFunctionKind());
  return place;
}

uint32_t CKvtCNAMgmt::EraseFunctionConfiguration(const uint8_t* wwn) {
  const auto held = LockAdapterOf(wwn);
  CnaFunction* f = GetFunctionByWwn(wwn);
  return f ? f->EraseConfiguration() : 2;
}

void CKvtCNAMgmt::ForceRefresh() {
  std::lock_guard<std::mutex> guard(lock_);
  refreshForced_ = true;
}

std::unique_lock<std::recursive_mutex> CKvtCNAMgmt::LockAdapterOf(const uint8_t* wwn) const {
  CnaAdapter* a = GetAdapterByWwn(wwn);
  return a ? std::unique_lock<std::recursive_mutex>(a->callLock) : std::unique_lock<std::recursive_mutex>();
}

bool CKvtCNAMgmt::TakeForcedRefresh() {
  std::lock_guard<std::mutex> guard(lock_);
  const bool was = refreshForced_;
  refreshForced_ = false;
  return was;
}

void InstallCnaManager() {
  core::SetCnaManagerFactory([](core::CKvtFeatureList& owner, const std::filesystem::path& logPath) {
    return std::unique_ptr<core::CnaManager>(std::make_unique<CKvtCNAMgmt>(&owner, logPath));
  });
}

}  // namespace coremodel
