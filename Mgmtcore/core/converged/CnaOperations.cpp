// The manager's operations on one converged function, its port or its
// adapter: attribute texts and values, speeds, refreshes.
#include <cstdio>
#include <cstring>
#include <string>

#include "access/MiniportBoards.h"
#include "core/FeatureList.h"
#include "core/converged/CnaMgmt.h"
#include "core/converged/CnaText.h"
#include "plat/clock.h"
#include "zdl/zdl.h"

namespace coremodel {

namespace {

// The copy rule: the text and its NUL, cut to the buffer (always terminated).
void CopyCut(const std::string& text, char* out, uint32_t size) {
  if (size == 0) return;
  const size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

bool KindServed(uint32_t kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 6; }

// Bandwidth in units of 10 Mbit/s.
std::string BandwidthText(uint32_t units) {
  char text[32];
  if (units < 100)
    std::snprintf(text, sizeof text, "%d Mbit/sec", static_cast<int>(units * 10));
  else
    std::snprintf(text, sizeof text, "%.2f Gbit/sec", units * 10 / 1000.0);
  return text;
}

}  // namespace

bool CKvtCNAMgmt::OsSupportsSriov(const uint8_t* wwn) const {
  uint32_t os = 0;
  return owner_ && owner_->GetHbaFeature(wwn, 35, &os) == 0 && os == 1;
}

std::string CKvtCNAMgmt::GetAsicRevisionText(const uint8_t* wwn) const {
  CnaFunction* f = GetFunctionByWwn(wwn);
  if (!f || !f->adapter) return "Unknown";
  const uint8_t r = f->revisionId;
  char text[32];
  if (f->adapter->korsit) {
    if (r == 0) return "A0";
    if (r == 16) return "B0";
    if (r == 48) return "P3";
    std::snprintf(text, sizeof text, "0x%x", r);
    return text;
  }
  std::snprintf(text, sizeof text, "E%s %c%x", f->adapter->generation.c_str(), 'A' + r / 16, r % 16);
  return text;
}

uint32_t CKvtCNAMgmt::GetAttributeText(const uint8_t* wwn, uint32_t id, char* text, uint32_t size) {
  const auto held = LockAdapterOf(wwn);
  if (text == nullptr) return 1;
  CnaFunction* f = GetFunctionByWwn(wwn);
  if (!f || !KindServed(f->GetFunctionKind()) || !f->adapter || !f->port) return 1;
  if (size > 256) return 1;
  const CnaAdapter& a = *f->adapter;
  const CnaPort& p = *f->port;
  const uint32_t kind = f->GetFunctionKind();
  const bool nic = kind == 3 || kind == 6;
  const bool iscsi = kind == 1;
  auto* n = nic ? static_cast<NIC*>(f) : nullptr;
  auto put = [&](const std::string& s) {
    CopyCut(s, text, size);
    return 0u;
  };
  // 8-byte values: fewer bytes than that cannot hold one.
  auto putBytes = [&](const uint8_t* bytes) {
    if (size < 8) return 1u;
    std::memcpy(text, bytes, 8);
    return 0u;
  };
  switch (id) {
    case 0x202: return put(a.manufacturer);
    case 0x203: return put(a.name);
    case 0x204: return put(a.model);
    case 0x205: return put(a.modelDescription);
    case 0x208: return put(GetAsicRevisionText(wwn));
    case 0x209: return put(a.bootCodeVersion);
    case 0x20A: case 0x210: return put(a.activeFirmware);
    case 0x20D: return nic || iscsi ? put(f->driverName) : 0;
    case 0x213: {
      if (kind != 2) return 0;
      const core::CBoardFeatureRecord* r = owner_ ? owner_->FindRecord(wwn) : nullptr;
      if (!r) return 0;
      uint8_t ieee[8] = {};
      std::memcpy(ieee, r->m_HbaName.data() + 2, 6);
      return putBytes(ieee);
    }
    case 0x215: return nic || iscsi ? put(f->driverVersion) : 0;
    case 0x216: return put(a.biosVersion);
    case 0x237: return nic ? put(a.portControllerName) : 0;
    case 0x238: return nic ? put(a.controllerType) : 0;
    case 0x239: return nic ? put(a.protocolSupported) : 0;
    case 0x23C: return put(a.iplFileName);
    case 0x23D: return put(a.ncsiVersion);
    case 0x23E: return put(a.fcoeUniversalVersion);
    case 0x23F: return put(a.fcoeX86BiosVersion);
    case 0x240: return put(a.fcoeEfiVersion);
    case 0x241: return put(a.fcoeFcodeVersion);
    case 0x242: return put(a.uefiBiosVersion);
    case 0x243: return put(a.uefiNicVersion);
    case 0x244: return put(a.uefiFcodeVersion);
    case 0x245: return put(a.uefiIscsiVersion);
    case 0x246: return put(a.pcieLinkSpeed);
    case 0x247: return put(a.pcieBusWidth);
    case 0x24A: return a.portText.empty() ? 251 : put(a.portText);
    case 0x24F: return put(a.flashFirmware);
    case 0x250: return nic ? put(n->availableBootMethods) : 0;
    case 0x251: return nic ? put(n->bootMethod) : 0;
    case 0x254: return put(a.pxeBiosVersion);
    case 0x302: return nic || iscsi ? putBytes(f->wwn.data()) : 0;
    case 0x323: return nic ? put(n->ifName) : 0;
    case 0x324: return nic || iscsi ? put(f->primaryMacText) : 0;
    case 0x326: return nic ? put(n->protocolIfType) : 0;
    case 0x327: return nic ? put(n->linkTechnology) : 0;
    case 0x328: return nic ? put(n->capabilities) : 0;
    case 0x329: return nic ? put(n->enabledCapabilities) : 0;
    case 0x32A: return nic ? put(n->ipEndPointName) : 0;
    case 0x32B: return nic ? put(n->ipIfType) : 0;
    case 0x32C: return nic ? put(n->ipv4Address) : 0;
    case 0x32D: return nic ? put(n->subnetMask) : 0;
    case 0x34B: return nic ? put(n->gateway) : 0;
    case 0x32E: return nic ? put(n->addressOrigin) : 0;
    case 0x34C: return nic ? put(n->ipv6Address) : 0;
    case 0x359: return nic ? put(n->ipv6Gateway) : 0;
    case 0x331: return nic || iscsi ? put(f->currentMacText) : 0;
    case 0x333: return nic || iscsi ? put(f->vnicName) : 0;
    case 0x335:
    case 0x336: {
      if (!(nic || (iscsi && size > 20))) return put("N/A");
      const uint32_t b = id == 0x335 ? f->minBandwidth : f->maxBandwidth;
      if (id == 0x336 && (b == 0 || b == 0xFFFF || b == 0xFFFFFFFFu)) return put("No Limit");
      return put(BandwidthText(b));
    }
    case 0x34A: return put(p.spareText);
    case 0x34D: return put(a.phyConfigurationId);
    case 0x34E: return put(a.phyFirmwareVersion);
    case 0x34F: return put(p.autoNegSpeeds);
    case 0x350: return put(p.forcedSpeeds);
    case 0x351: return put(p.configuredSpeed);
    default: return 1;
  }
}

uint32_t CKvtCNAMgmt::GetAttributeValue(const uint8_t* wwn, uint32_t id, uint32_t* value) {
  const auto held = LockAdapterOf(wwn);
  if (value == nullptr) return 1;
  CnaFunction* f = GetFunctionByWwn(wwn);
  if (!f || !KindServed(f->GetFunctionKind()) || !f->adapter || !f->port) return 1;
  const CnaAdapter& a = *f->adapter;
  const CnaPort& p = *f->port;
  const uint32_t kind = f->GetFunctionKind();
  const bool nic = kind == 3 || kind == 6;
  const bool iscsi = kind == 1;
  const bool fn = nic || iscsi;  // the functions with PCI data of their own
  auto* n = nic ? static_cast<NIC*>(f) : nullptr;
  auto* is = iscsi ? static_cast<iSCSI*>(f) : nullptr;
  auto set = [&](uint32_t v) {
    *value = v;
    return 0u;
  };
  switch (id) {
    case 0x20B: return fn ? set(f->vendorId) : 0;
    case 0x20C:
      if (iscsi) return set(static_cast<uint32_t>(a.iscsis.size()));
      return nic ? set(static_cast<uint32_t>(a.nics.size())) : 0;
    case 0x20E: case 0x20F: return fn ? set(f->deviceId) : 0;
    case 0x214: return nic ? set(n->bootState) : 0;
    case 0x227: return !a.generation.empty() && a.generation[0] == '2' ? 251 : set(a.temperature);
    case 0x22B: return fn ? set(f->busNumber) : 0;
    case 0x22C: case 0x320: return set(kind);
    case 0x22D: return fn ? set(f->subsystemDeviceId) : 0;
    case 0x22E: return set(static_cast<uint32_t>(fn ? f->instance : p.instance));
    case 0x22F: return set(static_cast<uint32_t>(fn ? f->portNameNumber : p.portNameNumber));
    case 0x230: return fn ? set(f->deviceAndFunction) : 0;
    case 0x231: return fn ? set(f->subsystemVendorId) : 0;
    case 0x232: return set(a.status);
    case 0x23A: return nic ? set(a.maxSupportedControllers) : 0;
    case 0x248: return 251;
    case 0x252: return set(f->revisionId);
    case 0x253: return set(static_cast<uint32_t>(fn ? f->portNumber : p.portNumber));
    case 0x255: return set(a.oemIndicator);
    case 0x306:
      if (p.portState == 0) return set(22);
      return set(fn ? f->linkState : p.fcoePortState);
    case 0x30A:
      if (iscsi) return set(is->maxSpeedCode);
      return nic ? set(4) : 1;
    case 0x310: return fn ? set(f->maxMtu) : 0;
    case 0x311: return iscsi ? set(static_cast<uint32_t>(is->ldto)) : 1;
    case 0x312: return iscsi ? set(static_cast<uint32_t>(is->defaultEto)) : 1;
    case 0x321: return iscsi ? set(is->maxCdbLength) : 1;
    case 0x356: return iscsi ? set(is->biosEnable) : 1;
    case 0x322: {
      if (p.portState == 0) return set(22);
      uint32_t state = p.linkState;
      if (state != 2 && p.nicCount > 1) {
        const uint32_t own = fn ? f->linkState : p.fcoePortState;
        if (own == 2 || AnyPortFunctionLinkUp(wwn)) state = 2;
      }
      return set(state);
    }
    case 0x325: return nic ? set(n->mtu) : 0;
    case 0x332: return fn ? set(f->vnicEnabled) : 0;
    case 0x334: return fn ? set(f->outerVlanId) : 0;
    case 0x338: return set(p.baseT.statusBit5);
    case 0x348: return set(p.baseT.statusBit3);
    case 0x349: return set(p.baseT.statusBit0);
    case 0x339: return set(p.baseT.statusLineRates);
    case 0x33A: return set(p.baseT.statusTopByte);
    case 0x33B: return set(p.baseT.temperature);
    case 0x347: return set(p.baseT.nvpValue);
    case 0x357: return set(p.baseT.linkDownReason);
    case 0x33C: case 0x33D: case 0x33E: case 0x33F: return set(p.baseT.pairSnr[id - 0x33C]);
    case 0x341: case 0x342: case 0x343: case 0x344: return set(p.baseT.averageMse[id - 0x341]);
    case 0x424: return set(p.baseT.mdiPllEvents);
    case 0x426: return set(p.baseT.emiEvents);
    case 0x425: return set(p.baseT.spareCounter1);
    case 0x428: return set(p.baseT.spareCounter2);
    case 0x352: return set(p.speedMode);
    case 0x353: {
      // Only the direct-attach media have a cable length.
      const uint32_t media = core::GetMediaTypeCode(p.interfaceType.c_str());
      if (media == 3 || media == 4 || media == 11) return set(p.dacCableLength);
      return media >= 1 && media <= 11 ? set(0xFFFFFFFFu) : 0;
    }
    case 0x354: return p.interfaceType.empty() ? 1 : set(core::GetMediaTypeCode(p.interfaceType.c_str()));
    case 0x355:
      if (!nic || n->sriovState == 2 || !OsSupportsSriov(wwn)) return 2;
      return set(n->sriovState);
    case 0x361:
      if (!nic) return 0;
      if (n->sriovState == 2 || !OsSupportsSriov(wwn)) return 2;
      return set(n->vepaState);
    case 0x362: return set(p.phyType);
    default: return 1;
  }
}

uint32_t CKvtCNAMgmt::GetAttributeValue64(const uint8_t* wwn, uint32_t id, uint64_t* value) {
  const auto held = LockAdapterOf(wwn);
  if (value == nullptr) return 1;
  CnaFunction* f = GetFunctionByWwn(wwn);
  if (!f || !KindServed(f->GetFunctionKind()) || !f->adapter || !f->port) return 1;
  const BaseT10GValues& t = f->port->baseT;
  switch (id) {
    case 0x340: *value = t.timeSinceLink; return 0;
    case 0x345: *value = t.ldpcFrameErrors; return 0;
    case 0x346: *value = t.phyCrcErrors; return 0;
    case 0x427: *value = t.phyFrames; return 0;
    default: return 1;
  }
}

uint32_t CKvtCNAMgmt::GetPortSpeed(const uint8_t* wwn, char* text, uint32_t id, uint32_t size) {
  const auto held = LockAdapterOf(wwn);
  if (text == nullptr) return 1;
  CnaFunction* f = GetFunctionByWwn(wwn);
  if (!f) return 2;
  const uint32_t kind = f->GetFunctionKind();
  const uint32_t room = std::min<uint32_t>(size, 255);
  auto put = [&](const std::string& s) {
    CopyCut(s, text, room);
    return 0u;
  };
  if (kind == 3 || kind == 6) {
    auto* n = static_cast<NIC*>(f);
    if (id == 0x32F) return put(n->linkSpeed);
    if (id != 0x330 && id != 0x358) return 2;
    const float t = static_cast<float>(static_cast<uint32_t>((id == 0x330 ? n->maxBitsPerSecond : n->minBitsPerSecond) * 100u));
    char out[64];
    if (t >= 1000)
      std::snprintf(out, sizeof out, "%.4g Gbit/sec", t / 1000);
    else if (t == 0 && id == 0x330)
      return put(n->linkSpeed);
    else
      std::snprintf(out, sizeof out, "%g Mbit/sec", t);
    return put(out);
  }
  if (kind == 1) return id == 0x32F ? put(static_cast<iSCSI*>(f)->linkSpeed) : 2;
  if (kind == 2) {
    if (id == 0x330) return put(QosSpeedText(static_cast<FCoE*>(f)->fcBoardNumber));
    if (id != 0x32F) return 2;
    CnaPort* p = f->port;
    const uint32_t state = !p || p->portState == 0 ? 22 : p->fcoePortState;
    if (state != 2) return put("Not Available");
    RefreshProperties(wwn, 2);
    std::string speed;
    return put(RewordSpeed(p->fcoeLinkSpeed, &speed) ? speed : "Not Available");
  }
  return 2;
}

std::string CKvtCNAMgmt::QosSpeedText(int32_t board) const {
  uint16_t speed = 0;
  // The driver library numbers its boards itself: ask it for its board of
  // the same port, as every other call of the core does.
  const uint32_t status =
      board < 0 ? 3 : ZDL_GetQoSLinkSpeed(kvtaccess::ZdlBoardOf(static_cast<uint32_t>(board)), &speed);
  if (status != 0) {
    Trace("[GetPortSpeed] ZDL_GetQoSLinkSpeed failed. returnStat=" + std::to_string(status));
    return "Not Available";
  }
  return QosLinkSpeedText(speed);
}

uint32_t CKvtCNAMgmt::RefreshProperties(const uint8_t* wwn, int32_t mode) {
  const auto held = LockAdapterOf(wwn);
  CnaFunction* f = GetFunctionByWwn(wwn);
  if (!f) return 1;
  if (mode == 8 && f->port) {
    f->port->UpdateLinkState();
    return f->UpdateLinkState();
  }
  if (mode == 4) {
    if (f->propertiesRead) return 0;
    if (!f->adapter) return 1;
    if (uint32_t s = f->adapter->GetProps()) return s;
    if (!f->port) return 1;
    if (uint32_t s = f->port->GetPortProps()) return s;
    return f->GetProps(true);
  }
  if (!TakeForcedRefresh()) {
    std::lock_guard<std::mutex> guard(lock_);
    const int64_t now = static_cast<int64_t>(plat::tickCountMs());
    if (f->lastRefresh != 0 && now - f->lastRefresh < 3000) return 0;
  }
  bool ok = false;
  if (mode == 1 || mode == 10) ok = f->adapter && f->adapter->GetProps() == 0;
  if (mode == 2 || mode == 10) {
    if (f->port) f->port->GetPortProps();
    ok = f->GetProps(false) == 0 || ok;
  }
  if (!ok) return 1;
  std::lock_guard<std::mutex> guard(lock_);
  f->lastRefresh = static_cast<int64_t>(plat::tickCountMs());
  if (f->lastRefresh == 0) f->lastRefresh = 1;  // 0 means never refreshed
  return 0;
}

uint32_t CKvtCNAMgmt::GetEventLog(const uint8_t* wwn, core::CnaEventLogRecord* record) {
  if (record == nullptr) return 1;
  CnaFunction* f = GetFunctionByWwn(wwn);
  if (!f) return 2;
  if (!f->adapter) return 1;
  EventLog& log = f->adapter->eventLog;
  std::lock_guard<std::mutex> guard(log.Lock());
  const uint32_t status = log.Read();
  if (status == 64) {  // busy: an empty answer would pass for an empty log
    log.ClearCache();
    return 64;
  }
  const uint32_t n = log.GetCount();
  const uint32_t capacity = record->count;
  record->count = n;
  if (capacity < n) {
    log.ClearCache();
    return 7;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const mal::MalEventLogEntry& e = log.Entry(i);
    core::CnaEventLogEntry& out = record->entries[i];
    out.SequenceNumber = static_cast<uint32_t>(e.SequenceNumber);
    out.TimeStamp = static_cast<uint32_t>(e.TimeStamp);
    CopyCut(e.Severity, out.Severity, sizeof out.Severity);
    CopyCut(e.Description, out.Description, sizeof out.Description);
    out.ErrorCode = static_cast<uint32_t>(e.ErrorCode);
  }
  log.ClearCache();
  return 0;
}

uint32_t CKvtCNAMgmt::ClearEventLog(const uint8_t* wwn) {
  CnaAdapter* a = GetAdapterByWwn(wwn);
  return a ? a->eventLog.Clear() : 2;
}

uint32_t CKvtCNAMgmt::PortBeacon(const uint8_t* wwn, uint32_t operation, uint32_t* state) {
  const auto held = LockAdapterOf(wwn);
  if (state == nullptr) return 1;
  CnaPort* p = GetPortByWwn(wwn);
  if (!p) return 2;
  const uint32_t current = p->GetBeaconState();
  if (operation == 0) {
    *state = current;
    return 0;
  }
  if (operation != 1) return 2;
  if (current == 1) return 251;
  return p->SetBeaconState(*state);
}

uint32_t CKvtCNAMgmt::PortLoopbackTest(const uint8_t* wwn, uint32_t kind, uint32_t cycles, uint32_t stopOnErrors,
                                       uint32_t infinite, uint8_t* pattern, core::RM_DiagResults* results) {
  if (results == nullptr) return 1;
  CnaPort* p = GetPortByWwn(wwn);
  return p ? p->CNALoopback(kind, cycles, stopOnErrors, infinite, pattern, results) : 2;
}

uint32_t CKvtCNAMgmt::PortMdioSelfTest(const uint8_t* wwn, core::RM_DiagResults* results) {
  const auto held = LockAdapterOf(wwn);
  if (results == nullptr) return 1;
  CnaPort* p = GetPortByWwn(wwn);
  return p ? p->CNAMDIOSelfTest(results) : 2;
}

uint32_t CKvtCNAMgmt::PortTdrTest(const uint8_t* wwn, core::RM_DiagResults* results, core::TdrResults* tdr) {
  const auto held = LockAdapterOf(wwn);
  if (results == nullptr) return 1;
  CnaPort* p = GetPortByWwn(wwn);
  return p ? p->CNATDRTest(results, tdr) : 2;
}

bool CKvtCNAMgmt::AnyPortFunctionLinkUp(const uint8_t* wwn) {
  CnaPort* p = GetPortByWwn(wwn);
  if (!p) return false;
  for (CnaFunction* f : p->functions) {
    if (f->GetFunctionKind() == 2) {
      if (f->GetProps(true) == 0 && p->fcoePortState == 2) return true;
      continue;
    }
    if (f->GetProps(false) == 0 && f->linkState == 2) return true;
  }
  return false;
}

}  // namespace coremodel
