#include "core/converged/CnaAdapter.h"

#include <cstdio>
#include <cstring>

#include "access/SliConfig.h"
#include "adapterid/FamilyTests.h"
#include "adapterid/VendorIds.h"
#include "cna/mal/MalReaders.h"
#include "cna/mal/MalValues.h"
#include "core/FeatureList.h"
#include "core/Vpd.h"
#include "core/converged/CnaMgmt.h"
#include "core/converged/CnaText.h"
#include "plat/clock.h"

namespace coremodel {

using namespace adapterid;

namespace {

constexpr uint32_t kTagCapacity = 1024;

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// The enumeration of one group under a parent: the instance tags, or the
// status of the failed enumeration.
uint32_t Enumerate(uint32_t parent, uint32_t selector, std::vector<int32_t>* tags) {
  tags->assign(kTagCapacity, 0);
  uint32_t count = kTagCapacity;
  const uint32_t status = mal::MAL_EnumerateHbas(parent, selector, &count, tags->data());
  tags->resize(status == 0 ? count : 0);
  return status;
}

// One model name of the maker per generation; generation "0" has none.
const char* DefaultModel(const std::string& generation) {
  if (generation == "2") return "UF1102";
  if (generation == "3") return "UF2102";
  if (generation == "4") return "UF3102";
  return nullptr;
}

std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }
#define KVT_FIELD(x) Field(x, sizeof(x))

// The VPD override's traces by the enumeration that asks.
constexpr CnaAdapter::VpdTraces kNicVpdTraces = {
    "[InitNICMgmt]NIC GetVPD failed. Error= ", "[InitNICMgmt]No VPD data", "[InitNICMgmt]Replace current model: ",
    "[InitNICMgmt]Replace current model desc: ", "[InitNICMgmt]Replaced current empty VK serial number: "};
constexpr CnaAdapter::VpdTraces kIscsiVpdTraces = {
    "[InitiSCSIMgmt]iSCSI GetVPD failed. Error= ", "[InitiSCSIMgmt]No VPD data",
    "[InitiSCSIMgmt]Replace current model: ", "[InitiSCSIMgmt]Replace current model desc: ",
    "[InitiSCSIMgmt]Replaced current empty VK serial number: "};

}  // namespace

void CnaAdapter::Trace(const std::string& text) const {
  if (traceLog) traceLog->WriteLine(text);
}

void CnaAdapter::Banner(const std::string& text) const {
  if (traceLog) traceLog->WriteBanner(text);
}

void CnaAdapter::Init(int32_t* nextBoard) {
  // Functions link to ports, so the ports come first; logical iSCSI HBAs
  // take board numbers before the NIC functions.
  InitPhysicalPortMgmt();
  InitiSCSIMgmt(nextBoard);
  InitNICMgmt(nextBoard);
  InitFCoEMgmt();
  initialised = true;
}

void CnaAdapter::InitPhysicalPortMgmt() {
  std::vector<int32_t> tags;
  if (uint32_t s = Enumerate(tag, mal::kMalPorts, &tags)) {
    Trace("[InitPhysicalPortMgmt]MAL_EnumerateHbas (MAL_GID_PortDiscoveryAndConfiguration) failed. Error= " +
          std::to_string(s) + " " + Hex(tag));
  }
  for (size_t i = 0; i < tags.size(); ++i) {
    auto port = std::make_unique<CnaPort>(static_cast<uint32_t>(tags[i]), traceLog);
    port->instance = static_cast<int32_t>(i);
    port->adapterSerial = name;
    port->adapter = this;
    if (uint32_t s = port->GetPortProps())
      Trace("[InitPhysicalPortMgmt]GetPortProps failed. Error= " + std::to_string(s) + " " + Hex(port->tag));
    ports.push_back(std::move(port));
  }
  int32_t state = 0;
  if (mal::MAL_Diagnostics_GetAttributes(tag, &state) == 0) loopbackSupported = state != 0;
}

void CnaAdapter::LinkToPort(CnaFunction& f, bool nic) {
  for (auto& p : ports) {
    if (p->portNumber != f.portNumber) continue;
    f.port = p.get();
    f.portNameNumber = p->portNameNumber;
    ++(nic ? p->nicCount : p->iscsiCount);
    p->functions.push_back(&f);
    return;
  }
}

void CnaAdapter::ApplyVpdOverride(CnaFunction& f, const VpdTraces& traces) {
  uint8_t vpd[1024] = {};
  uint32_t length = sizeof vpd;
  if (uint32_t s = mal::MAL_GetVPDData(f.GetTag(), vpd, &length)) {
    Trace(traces.getVpdFailed + std::to_string(s));
    return;
  }
  // A malformed image leaves a zeroed list, which reads as no entries.
  if (core::ConvertVpdToKeywordList(vpd, length) != 0) std::memset(vpd, 0, sizeof vpd);
  char keyword[4];
  uint8_t value[256];
  const uint8_t* cursor = vpd;
  bool any = false;
  while ((cursor = core::GetNextVpdEntry(cursor, keyword, sizeof keyword, value, sizeof value)) != nullptr) {
    any = true;
    const std::string text = Field(reinterpret_cast<const char*>(value), sizeof value);
    const std::string key = keyword;
    if (key == "V2" && text != model) {
      model = text;
      Trace(traces.replaceModel + text);
    } else if (key == "V1" && text != modelDescription) {
      modelDescription = text;
      Trace(traces.replaceDescription + text);
    } else if (key == "SN" && (name.empty() || name == "0")) {
      // Only a missing serial is filled in; a real one is never replaced.
      name = text;
      f.adapterSerial = text;
      Trace(traces.replaceSerial + text);
    }
  }
  if (!any) Trace(traces.noVpd);
}

void CnaAdapter::SetTemperatureLimits(uint8_t high) {
  if ((temperature & 0xFF) == 0 || (temperature & 0xFF00) != 0) return;
  temperature = (temperature & 0xFF) | uint32_t{high} << 8 | uint32_t{0x64} << 16;
}

void CnaAdapter::ClassifyGeneration(uint32_t deviceId, int (*first)(uint32_t), int (*second)(uint32_t),
                                    int (*third)(uint32_t)) {
  if (generationKnown) return;
  if (first(deviceId)) {
    generation = "2";
  } else if (second(deviceId)) {
    generation = "3";
  } else if (third(deviceId)) {
    generation = "4";
    thirdFamily = true;
  } else {
    return;
  }
  generationKnown = true;
}

void CnaAdapter::TakeAsPrimary(CnaFunction& f) {
  if (f.deviceAndFunction != 0) return;
  primaryFunction = &f;
  primaryPortName = static_cast<uint32_t>(f.portNameNumber);
}

void CnaAdapter::ClassifyMakerNic(const NIC& f) {
  if (f.vendorId != MakerVendorId) return;
  if (f.deviceId == 0x0720) generation = "4";
  if (f.deviceId == 0xE220 || f.deviceId == 0xE228) {
    generation = "0";
    korsit = true;
  }
}

void CnaAdapter::InitiSCSIMgmt(int32_t* nextBoard) {
  std::vector<int32_t> tags;
  if (uint32_t s = Enumerate(tag, mal::kMalIscsiFunctions, &tags)) {
    Trace("[InitiSCSIMgmt]MAL_EnumerateHbas (MAL_GID_iSCSIPhysicalHBA)failed. Error= " + std::to_string(s) + " " +
          Hex(tag));
    return;
  }
  for (size_t i = 0; i < tags.size(); ++i) {
    const uint32_t t = static_cast<uint32_t>(tags[i]);
    auto f = std::make_unique<iSCSI>(t, traceLog);
    f->instance = static_cast<int32_t>(i);
    f->adapterSerial = name;
    f->adapter = this;
    if (uint32_t s = f->GetProps(false))
      Trace("[InitiSCSIMgmt]GetiSCSIProps failed. Error= " + std::to_string(s) + " " + Hex(t));
    if (i == 0) {
      ApplyVpdOverride(*f, kIscsiVpdTraces);
      SetTemperatureLimits(0x69);
    }
    std::vector<int32_t> logical;
    if (uint32_t s = Enumerate(t, mal::kMalLogicalHbas, &logical)) {
      Trace("[InitiSCSIMgmt]MAL_EnumerateHbas (MAL_GID_iSCSILogicalHBA) failed. Error= " + std::to_string(s) + " " +
            Hex(tag) + " " + Hex(t));
    }
    if (f->wwn == Wwn8{} && !logical.empty()) {
      Trace("[InitiSCSIMgmt]No MAC address. Logical HBAs skipped. tag= " + Hex(t));
      logical.clear();
    }
    for (size_t j = 0; j < logical.size(); ++j) {
      iSCSILogicalHba h;
      h.tag = static_cast<uint32_t>(logical[j]);
      h.instance = static_cast<int32_t>(j);
      h.boardNumber = static_cast<uint32_t>((*nextBoard)++);
      h.wwn = f->wwn;
      h.wwn[6] = static_cast<uint8_t>(j);
      f->logicalHbas.push_back(h);
      ++logicalIscsiCount;
      manager_->AddBoardNumber(static_cast<int32_t>(h.boardNumber), f.get());
      manager_->AddFunctionName(h.wwn, f.get());
    }
    LinkToPort(*f, false);
    ClassifyGeneration(f->deviceId, IsFirstCnaFamilyIscsiDeviceId, IsSecondCnaFamilyIscsiDeviceId,
                       IsThirdCnaFamilyIscsiDeviceId);
    TakeAsPrimary(*f);
    iscsis.push_back(std::move(f));
  }
}

void CnaAdapter::InitNICMgmt(int32_t* nextBoard) {
  std::vector<int32_t> tags;
  if (uint32_t s = Enumerate(tag, mal::kMalNicFunctions, &tags)) {
    Trace("[InitNICMgmt]MAL_EnumerateHbas (MAL_GID_NicPhysicalHBA) failed. Error= " + std::to_string(s) + " " +
          Hex(tag));
    return;
  }
  for (size_t i = 0; i < tags.size(); ++i) {
    const uint32_t t = static_cast<uint32_t>(tags[i]);
    auto f = std::make_unique<NIC>(t, traceLog);
    f->instance = static_cast<int32_t>(i);
    f->adapterSerial = name;
    f->adapter = this;
    if (uint32_t s = f->GetProps(true))
      Trace("[InitNICMgmt]GetNICProps failed. Error= " + std::to_string(s) + " " + Hex(t));
    // Without a MAC address the function has no name to be found by; a zero
    // key would stand for every such function at once. Its ids still name
    // the generation, as every NIC function's do.
    if (f->wwn == Wwn8{}) {
      Trace("[InitNICMgmt]No MAC address. NIC function skipped. tag= " + Hex(t));
      ClassifyMakerNic(*f);
      continue;
    }
    ++nicCount;
    f->boardNumber = static_cast<uint32_t>((*nextBoard)++);
    const uint8_t zero[6] = {};
    if (std::memcmp(baseMac, zero, 6) == 0 || std::memcmp(baseMac, f->wwn.data(), 6) > 0) {
      std::memcpy(baseMac, f->wwn.data(), 6);
      baseMacText.assign(reinterpret_cast<const char*>(baseMac), 6);
    }
    LinkToPort(*f, true);
    if (i == 0) {
      ApplyVpdOverride(*f, kNicVpdTraces);
      SetTemperatureLimits(f->deviceId == 0xE220 || f->deviceId == 0xE228 ? 0x6E : 0x69);
    }
    ClassifyGeneration(f->deviceId, IsFirstCnaFamilyNicDeviceId, IsSecondCnaFamilyNicDeviceId,
                       IsThirdCnaFamilyNicDeviceId);
    if (model.empty() || IsNotAvailableText(model))
      if (const char* m = DefaultModel(generation)) model = m;
    manager_->AddBoardNumber(static_cast<int32_t>(f->boardNumber), f.get());
    manager_->AddFunctionName(f->wwn, f.get());
    manager_->AddTempMac(f->currentMacKey, f.get());
    TakeAsPrimary(*f);
    ClassifyMakerNic(*f);
    nics.push_back(std::move(f));
  }
}

void CnaAdapter::InitFCoEMgmt() {
  core::CKvtFeatureList* list = manager_->Owner();
  if (list == nullptr) return;
  for (core::CBoardFeatureRecord* r : list->Records()) {
    const Wwn8 zero{};
    if (r->m_DefaultWWPN == zero) {
      Trace("[InitFCoEMgmt] Warning: HbaPort DefaultWWPN is invalid " + std::to_string(r->board) + " " +
            WwnToText(r->m_HbaName.data()) + " " + WwnToText(r->m_DefaultWWPN.data()));
      continue;
    }
    if (r->m_PortType != core::kKindCnaFcoe && r->m_PortType != core::kKindFc16GbChipFcoe) continue;
    CnaPort* port = nullptr;
    for (auto& p : ports) {
      if (p->fcoeWwpn != r->m_DefaultWWPN) continue;
      // First come: a claimed record is never taken by another port or adapter.
      uint8_t expected = 0;
      if (!r->cnaFcoeClaim.compare_exchange_strong(expected, 1)) break;
      port = p.get();
      Trace("[InitFCoEMgmt] NODA FCoEWWPN == HbaPort DefaultWWPN " + WwnToText(r->m_HbaName.data()) + " " +
            WwnToText(r->m_DefaultWWPN.data()) + " " + WwnToText(p->fcoeWwpn.data()));
      break;
    }
    if (port == nullptr) continue;
    port->fcoeWwpn = r->m_HbaName;
    port->fcoeBoardNumber = r->board;
    ++port->fcoeCount;
    ++fcoeCount;
    if (r->vpdModel.empty()) {
      r->vpdModel = model;
      r->vpdSerialNumber = name;
      r->vpdPortNumber = port->portNameNumber;
      r->portNumberValid = 1;
    } else {
      model = r->vpdModel;
      port->modelText = r->vpdModel;
    }
    if (!oemIndicatorRead) {
      oemIndicator = static_cast<uint32_t>(kvtaccess::SLI_CFG_GetOEMIndicator(r->board));
      oemIndicatorRead = true;
    }
    r->portNumber = port->portNumber;
    r->portName = port->portNameNumber;

    auto f = std::make_unique<FCoE>(r->m_HbaName.data(), traceLog);
    f->adapterSerial = r->vpdSerialNumber;
    f->portNumber = r->vpdPortNumber;
    f->portNameNumber = port->portNameNumber;
    f->tag = port->tag;
    f->fcBoardNumber = port->fcoeBoardNumber;
    f->deviceId = r->m_DevId;
    f->vendorId = r->m_VendorId;
    f->subsystemVendorId = r->m_SubVendorId;
    f->subsystemDeviceId = r->m_SubDeviceId;
    f->revisionId = r->m_RevisionId;
    f->busNumber = r->pciBus;
    f->deviceAndFunction = r->pciFunction;
    f->port = port;
    f->adapter = this;
    if (!pcieSettled && r->pcieLinkValid) {
      pcieLinkSpeed = r->pcieLinkSpeed;
      pcieBusWidth = r->pcieLinkWidth;
      pcieSettled = true;
    }
    port->functions.push_back(f.get());
    manager_->AddFunctionName(f->wwn, f.get());
    manager_->AddBoardNumber(f->fcBoardNumber, f.get());
    TakeAsPrimary(*f);
    ClassifyGeneration(f->deviceId, IsFirstCnaFamilyFcoeDeviceId, IsSecondCnaFamilyFcoeDeviceId,
                       IsThirdCnaFamilyFcoeDeviceId);
    fcoes.push_back(std::move(f));
  }
}

uint32_t CnaAdapter::GetProps() {
  const int64_t now = static_cast<int64_t>(plat::tickCountMs());
  if (lastRefresh >= 0 && now - lastRefresh < 3000) return lastPropertyStatus;
  if (mal::MAL_IsControllerAlive(tag) == 0) {  // 0: the controller status reads "Dead"
    lastPropertyStatus = 1;
    return 1;
  }
  mal::MalVKProperties p{};
  if (uint32_t s = mal::MAL_GetVKProperties(tag, &p)) {
    Trace("[GetProps]MAL_GetVKProperties returned status= " + std::to_string(s) + " " + Hex(tag));
    return s;
  }
  activeFirmware = KVT_FIELD(p.ActiveFirmwareVersion);
  flashFirmware = KVT_FIELD(p.FirmwareVersionOnFlash);
  biosVersion = KVT_FIELD(p.BIOSVersion);
  bootCodeVersion = KVT_FIELD(p.BootCodeVersion);
  static const std::pair<const char*, uint32_t> kStatus[] = {
      {"Ready", 1}, {"Working", 3}, {"Degraded", 4}, {"Critical", 5}, {"Failed", 6}};
  status = 2;
  for (const auto& [text, code] : kStatus)
    if (std::strcmp(p.FirmwareStatus, text) == 0) status = code;
  if (modelDescription.empty()) modelDescription = KVT_FIELD(p.Description);
  if (model.empty()) model = KVT_FIELD(p.ModelNumber);
  for (auto& port : ports)
    if (port->fcoeCount > 0 && port->fcoeBoardNumber != -1 && !port->modelText.empty() && port->modelText != model) {
      model = port->modelText;
      break;
    }
  manufacturer = KVT_FIELD(p.Manufacturer);
  makerSerial = KVT_FIELD(p.KorvatSerialNumber);
  oemSerial = KVT_FIELD(p.OEMSerialNumber);
  if (name.empty() || name == "0") {
    auto missing = [](const std::string& s) { return s.empty() || s == "N/A" || s == "n/a"; };
    name = KVT_FIELD(p.SerialNumber);
    if (missing(name)) name = !missing(oemSerial) ? oemSerial : !missing(makerSerial) ? makerSerial : "N/A";
  }
  personalityWord = p.PersonalityManagementWord;
  capabilities = KVT_FIELD(p.Capabilities);
  iplFileName = KVT_FIELD(p.IPLFileName);
  ncsiVersion = KVT_FIELD(p.NCSIVersion);
  fcoeUniversalVersion = KVT_FIELD(p.FCoEUniversalVersion);
  fcoeX86BiosVersion = KVT_FIELD(p.FCoEx86BIOSVersion);
  fcoeEfiVersion = KVT_FIELD(p.FCoEEFIVersion);
  fcoeFcodeVersion = KVT_FIELD(p.FCoEFCODEVersion);
  uefiBiosVersion = KVT_FIELD(p.UEFIBIOSVersion);
  uefiNicVersion = KVT_FIELD(p.UEFINICVersion);
  uefiFcodeVersion = KVT_FIELD(p.UEFIFCODEVersion);
  uefiIscsiVersion = KVT_FIELD(p.UEFISCSIVersion);
  phyConfigurationId = KVT_FIELD(p.PHYConfigurationId);
  phyFirmwareVersion = KVT_FIELD(p.PHYFirmwareVersion);
  pxeBiosVersion = KVT_FIELD(p.PXEBIOSVersion);
  const std::string prefix = "Vandrel ";
  if (modelDescription.find(prefix) != std::string::npos) {
    generationKnown = true;
    if (modelDescription.size() > prefix.size()) generation = std::string(1, modelDescription[prefix.size()]);
  }
  controllerType = KVT_FIELD(p.ControllerType);
  portControllerName = KVT_FIELD(p.PortControllerName);
  protocolSupported = KVT_FIELD(p.ProtocolSupported);
  maxSupportedControllers = static_cast<uint32_t>(p.MaxSupportedController);
  if (!pcieSettled) {
    pcieLinkSpeed = KVT_FIELD(p.PCIExpressLinkSpeed);
    pcieBusWidth = KVT_FIELD(p.PCIExpressBusWidth);
  }
  temperature = (temperature & 0x00FFFF00) | (static_cast<uint32_t>(p.OnDieTemperature) & 0xFF);
  lastRefresh = static_cast<int64_t>(plat::tickCountMs());
  lastPropertyStatus = 0;
  return 0;
}

}  // namespace coremodel
