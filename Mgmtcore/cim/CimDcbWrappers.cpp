// DCB settings of converged ports from CIM: the conversions of the
// provider's DCBX/LLDP and priority-group data into the DCB records, their
// defaults, and the FCF list of an FCoE function.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cim/CimProperties.h"
#include "cim/CimText.h"
#include "cim/CimWrapperFrame.h"
#include "cim/CimWrapperHelpers.h"
#include "cim/CimWrappers.h"
#include "plat/bytes.h"

namespace cim {

using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMValue;
using kvtcim::PropertyKey;
using kvtcim::String;
using W = CimWrapperId;

namespace {

// Each conversion names the properties it reads in a table of keys and
// finds them together (PropertyValues): a combined read converts some
// seventy properties.

// A flag: 1 when the text of the string value holds the word (with case);
// a missing property reads "Not Available" and gives 0. The word is ASCII:
// its bytes are found among the text's UTF-16 units as among its UTF-8
// bytes.
int32_t FlagOf(const CIMValue* value, std::string_view word) {
  const String* text = StringIn(value);
  if (text == nullptr) return std::string_view(kCimNotAvailable).find(word) != std::string_view::npos ? 1 : 0;
  const std::u16string& units = text->u16();
  const size_t size = word.size();
  for (size_t at = 0; at + size <= units.size(); ++at) {
    size_t k = 0;
    while (k < size && units[at + k] == static_cast<char16_t>(word[k])) ++k;
    if (k == size) return 1;
  }
  return 0;
}

// One priority as a bitmap; 32 or more (and the missing value) give 0.
int32_t PriorityBitmap(uint32_t priority) { return priority < 32 ? static_cast<int32_t>(1u << priority) : 0; }

// Adds the priorities of a uint32 array value to 'word' (bit p mod 32 when
// 'wrap', else bit p, nothing for 32 or more); anything but a uint32 array
// adds nothing.
void AddPriorities(const CIMValue* value, int32_t& word, bool wrap) {
  const Array<kvtcim::Uint32>* priorities = Uint32ArrayIn(value);
  if (priorities == nullptr) return;
  for (kvtcim::Uint32 p : *priorities) word |= PriorityBitmap(wrap ? p % 32 : p);
}

// The Yes/No flags of a PFC or priority-group setting: the first
// properties of its table, in this order.
enum SettingFlag : size_t { kEnabled, kWilling, kAdvertise, kSynced, kError, kSettingFlags };
template <class Setting, size_t N>
void SettingFlagsFrom(const PropertyValues<N>& v, Setting& setting) {
  setting.Enabled = FlagOf(v[kEnabled], "Yes");
  setting.Willing = FlagOf(v[kWilling], "Yes");
  setting.Advertise = FlagOf(v[kAdvertise], "Yes");
  setting.Synced = FlagOf(v[kSynced], "Yes");
  setting.Error = FlagOf(v[kError], "Yes");
}

constexpr PropertyKey kPriorityGroups[8] = {u"PriorityGroupOne",   u"PriorityGroupTwo",   u"PriorityGroupThree",
                                            u"PriorityGroupFour",  u"PriorityGroupFive",  u"PriorityGroupSix",
                                            u"PriorityGroupSeven", u"PriorityGroupEight"};

// The application priorities and the protocol of each, in the same order.
constexpr PropertyKey kAppPriorities[] = {u"FCoEPriority", u"iSCSIPriority", u"RoCEPriority", u"RoCEv2Priority"};
struct AppProtocol {
  int32_t selector;  // 0 Ethertype, 1 TCP port
  int32_t protocolId;
};
constexpr AppProtocol kAppProtocols[std::size(kAppPriorities)] = {{0, 0x8906}, {1, 3260}, {0, 0x8915}, {0, 4791}};

constexpr uint32_t kVlanIds = 4096;

}  // namespace

void LldpFromCimInstance(const CIMInstance& instance, dcb::CnaLldp& lldp) {
  enum { kTx, kRx, kPortDesc, kSysDesc, kSysName, kSysCap };
  static constexpr PropertyKey kNames[] = {u"LLDPtxState",   u"LLDPrxState",   u"LLDPtxPortDesc",
                                           u"LLDPtxSysDesc", u"LLDPtxSysName", u"LLDPtxSysCap"};
  const PropertyValues v(instance, kNames);
  lldp.TxState = FlagOf(v[kTx], "Enabled");
  lldp.RxState = FlagOf(v[kRx], "Enabled");
  lldp.PortDescriptionTLV = FlagOf(v[kPortDesc], "Enabled");
  lldp.SystemDescriptionTLV = FlagOf(v[kSysDesc], "Enabled");
  lldp.SystemNameTLV = FlagOf(v[kSysName], "Enabled");
  lldp.SystemCapabilitiesTLV = FlagOf(v[kSysCap], "Enabled");
}

void DcbxFromCimInstance(const CIMInstance& instance, dcb::CnaDcbxPortVars& dcbx) {
  enum { kState, kMode, kMaxVersion, kOperatingVersion };
  static constexpr PropertyKey kNames[] = {u"DCBXState", u"DCBXMode", u"DCBXMaximumVersion", u"DCBXOperatingVersion"};
  const PropertyValues v(instance, kNames);
  dcbx.DCBXState = FlagOf(v[kState], "Enabled");
  dcbx.DCBXMode = FlagOf(v[kMode], "DCB");
  dcbx.MaxVersion = static_cast<int32_t>(Uint32Of(v[kMaxVersion]));
  dcbx.OperatingVersion = static_cast<int32_t>(Uint32Of(v[kOperatingVersion]));
}

void PfcFromCimInstance(const CIMInstance& instance, dcb::CnaPfc& pfc) {
  enum { kPriority = kSettingFlags };
  static constexpr PropertyKey kNames[] = {u"PFCEnabled", u"PFCWilling", u"PFCAdvertise",
                                           u"PFCSyncd",   u"PFCError",   u"PFCPriority"};
  const PropertyValues v(instance, kNames);
  SettingFlagsFrom(v, pfc);
  const CIMValue* priority = v[kPriority];
  if (priority == nullptr) return;
  if (priority->isArray())
    AddPriorities(priority, pfc.PriorityBitMap, false);
  else
    pfc.PriorityBitMap = PriorityBitmap(Uint32Of(priority));
}

void PgFlagsFromCimInstance(const CIMInstance& instance, dcb::CnaPgSetting& pg) {
  enum { kMaxGroups = kSettingFlags };
  static constexpr PropertyKey kNames[] = {u"PGEnabled", u"PGWilling", u"PGAdvertise",
                                           u"PGSyncd",   u"PGError",   u"MaxSupportedPG"};
  const PropertyValues v(instance, kNames);
  SettingFlagsFrom(v, pg);
  const uint32_t groups = Uint32Of(v[kMaxGroups]);
  pg.NumPGSupported = groups == 0xFFFFFFFFu ? 8 : static_cast<int32_t>(groups);
}

void PgBitmapsFromCimInstance(const CIMInstance& instance, int32_t* bitmaps) {
  const PropertyValues v(instance, kPriorityGroups);
  for (size_t g = 0; g < std::size(kPriorityGroups); ++g) AddPriorities(v[g], bitmaps[g], true);
}

void Pg15BitmapFromCimInstance(const CIMInstance& instance, dcb::CnaPgSetting& pg) {
  static constexpr PropertyKey kNames[] = {u"PriorityGroupFifteen"};
  AddPriorities(PropertyValues(instance, kNames)[0], pg.PG15PriorityMembership, true);
}

void PgBandwidthFromCimInstance(const CIMInstance& instance, int32_t* bandwidths) {
  static constexpr PropertyKey kNames[] = {u"PriorityBandwidth"};
  const Array<kvtcim::Uint32>* shares = Uint32ArrayIn(PropertyValues(instance, kNames)[0]);
  if (shares == nullptr) return;
  // Eight groups: a longer array's surplus has no place in the record.
  for (kvtcim::Uint32 i = 0; i < shares->size() && i < RM_CEE_PRIORITY_GROUPS; ++i)
    bandwidths[i] = static_cast<int32_t>((*shares)[i]);
}

void AppTlvFromCimInstance(const CIMInstance& instance, dcb::CnaTlvSetting& tlv) {
  enum { kTlvEnabled, kTlvSynced, kTlvError };
  static constexpr PropertyKey kNames[] = {u"FCoEPriorityEnabled", u"FCoEPrioritySyncd", u"FCoEPriorityError"};
  const PropertyValues v(instance, kNames);
  tlv.Enabled = FlagOf(v[kTlvEnabled], "Yes");
  tlv.Synced = FlagOf(v[kTlvSynced], "Yes");
  tlv.Error = FlagOf(v[kTlvError], "Yes");
  const PropertyValues apps(instance, kAppPriorities);
  size_t next = 0;
  for (size_t a = 0; a < std::size(kAppPriorities); ++a) {
    const uint32_t priority = Uint32Of(apps[a]);
    if (priority == 0xFFFFFFFFu) continue;
    dcb::CnaTlvEntry& e = tlv.entries[next++];
    e.ProtocolSelector = kAppProtocols[a].selector;
    e.ProtocolID = kAppProtocols[a].protocolId;
    e.PriorityBitMap = PriorityBitmap(priority);
  }
}

void FillCeeParamsDefaults(dcb::CnaCeeParams& params) {
  std::memset(&params, 0, sizeof params);
  params.lldp = {1, 1, 1, 1, 1, 1, {}};
  params.dcbx.DCBXState = 1;
  params.dcbx.DCBXMode = 1;
  dcb::CnaPfc& pfc = params.adminPfc;
  pfc.PriorityBitMap = 0x08;
  pfc.Enabled = pfc.Willing = pfc.Advertise = 1;
  dcb::CnaTlvSetting& tlv = params.adminTlv;
  tlv.valid = 2;
  tlv.Enabled = tlv.Willing = tlv.Advertise = 1;
  tlv.entries[0].PriorityBitMap = 0x08;
  dcb::CnaPgSetting& pg = params.adminPg;
  pg.valid = 1;
  pg.Enabled = pg.Willing = pg.Advertise = 1;
  pg.Bandwidth[0] = pg.Bandwidth[1] = 50;
  pg.PriorityMembership[0] = 0xF7;
  pg.PriorityMembership[1] = 0x08;
}

uint32_t FcfListFromCimInstances(const Array<CIMInstance>& fcfs, dcb::CnaFcfList* list) {
  const uint32_t room = list->count;
  list->count = fcfs.size();
  if (fcfs.size() == 0) return kStatusOk;
  kvtcim::Uint32 active = 0;
  if (ReadTyped(fcfs[0], "ActiveFCFs", active)) list->activeFcfs = active;
  dcb::CnaFcfEntry* entries = list->entries;  // 'count' entries follow the header
  for (kvtcim::Uint32 j = 0; j < fcfs.size() && j < room; ++j) {
    const CIMInstance& fcf = fcfs[j];
    dcb::CnaFcfEntry& e = entries[j];
    char plain[64];
    for (auto [name, field] : {std::pair{"PrimaryFabricName", e.fabricName}, std::pair{"PrimarySwitchName", e.switchName}}) {
      const CimField f = FieldOf(fcf, name);
      if (!f.usable()) continue;
      NormalizeCimString(f.text, plain, sizeof plain);
      HexTextInto(plain, field, 8);
    }
    if (const CimField mac = FieldOf(fcf, "Mac"); mac.usable()) {
      NormalizeCimString(mac.text, plain, sizeof plain);
      const std::string digits(plain, std::min<size_t>(std::strlen(plain), 12));
      ConvertStrToMAC(digits.c_str(), static_cast<uint32_t>(digits.size()), e.mac);
    }
    Array<kvtcim::Uint32> vlans;
    if (GetUint32ArrayProperty(&fcf, "VlanID", vlans) == kStatusOk) {
      std::memset(e.vlanBitmap, 0, sizeof e.vlanBitmap);
      // VLAN ids run to 4095: a larger one has no bit.
      for (kvtcim::Uint32 id : vlans)
        if (id < kVlanIds) e.vlanBitmap[id / 8] |= static_cast<uint8_t>(1u << (id % 8));
    }
    kvtcim::Uint32 number = 0;
    if (ReadTyped(fcf, "Period", number)) e.keepAlivePeriod = number;
    if (ReadTyped(fcf, "State", number))
      plat::StoreU16(&e, offsetof(dcb::CnaFcfEntry, state), static_cast<uint16_t>(number));
    if (ReadTyped(fcf, "Priority", number)) e.priority = static_cast<uint16_t>(number);
    if (const CimField map = FieldOf(fcf, "FCMap"); map.usable()) {
      const std::string text = Text(map.text);
      for (size_t b = 0; b < 3; ++b) {
        if (text.size() < 2 + 2 * b) break;
        const std::string piece = "0x" + text.substr(2 + 2 * b, 2);
        unsigned value = 0;
        if (std::sscanf(piece.c_str(), "0x%X", &value) == 1) e.fcMap[b] = static_cast<uint8_t>(value);
      }
    }
  }
  // More forwarders than room: as the local list, the number found and 7.
  return fcfs.size() > room ? kStatusMoreData : kStatusOk;
}

// ---- Wrappers -------------------------------------------------------------------

namespace {

// A read: the method, then the conversion in the same attempt (an
// exception in either is what leads to a second attempt).
template <class Read, class Convert>
uint32_t DcbRead(CimWrapperId id, const CIMCredentials& entry, HBA_WWN wwn, Read&& read, Convert&& convert) {
  return RunCimWrapper(id, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         CIMInstance data;
                         const uint32_t status = read(s, port, data);
                         if (status == kStatusOk) convert(data);
                         return status;
                       }});
}

template <class Convert>
uint32_t PgRead(CimWrapperId id, const CIMCredentials& entry, HBA_WWN wwn, uint8_t mode, Convert&& convert) {
  return DcbRead(
      id, entry, wwn,
      [&](CimClientApi& s, const String& port, CIMInstance& data) { return s.GetPGInfo(port, data, mode ? 1 : 0); },
      convert);
}

uint32_t DcbWrite(CimWrapperId id, const CIMCredentials& entry, HBA_WWN wwn,
                  const std::function<uint32_t(CimClientApi&, const String&)>& write) {
  return RunCimWrapper(id, entry, wwn.wwn, {.attempt = write});
}

// The conversions of one priority-group data instance into the combined
// block's records.
void PgDataInto(const CIMInstance& data, dcb::CnaPfc& pfc, dcb::CnaTlvSetting& tlv, dcb::CnaPgSetting& pg) {
  PfcFromCimInstance(data, pfc);
  AppTlvFromCimInstance(data, tlv);
  PgFlagsFromCimInstance(data, pg);
  PgBitmapsFromCimInstance(data, pg.PriorityMembership);
  Pg15BitmapFromCimInstance(data, pg);
  PgBandwidthFromCimInstance(data, pg.Bandwidth);
}

}  // namespace

uint32_t CimCNA_FCOE_GetFcfList(CIMCredentials entry, HBA_WWN wwn, dcb::CnaFcfList* list) {
  Array<CIMInstance> fcfs;
  return RunCimWrapper(W::CimCNA_FCOE_GetFcfList, entry, wwn.wwn,
                       {.gate = [](CimClientApi& s, const String&) { return RefuseProviderBelowMajor2(s); },
                        .attempt = [&](CimClientApi& s, const String& port) {
                          fcfs.clear();
                          return s.GetFCFList(port, fcfs);
                        },
                        .convert = [&] { return FcfListFromCimInstances(fcfs, list); }});
}

uint32_t CimCNA_GetLldp(CIMCredentials entry, HBA_WWN wwn, dcb::CnaLldp* lldp) {
  return DcbRead(
      W::CimCNA_GetLldp, entry, wwn,
      [](CimClientApi& s, const String& port, CIMInstance& data) { return s.GetDCBXLLDP(port, data); },
      [&](const CIMInstance& data) { LldpFromCimInstance(data, *lldp); });
}

uint32_t CimCNA_SetLldp(CIMCredentials entry, HBA_WWN wwn, dcb::CnaLldp* lldp) {
  return DcbWrite(W::CimCNA_SetLldp, entry, wwn, [&](CimClientApi& s, const String& port) { return s.SetLldp(port, lldp); });
}

uint32_t CimCNA_GetDcbxPortVars(CIMCredentials entry, HBA_WWN wwn, dcb::CnaDcbxPortVars* dcbx) {
  return DcbRead(
      W::CimCNA_GetDcbxPortVars, entry, wwn,
      [](CimClientApi& s, const String& port, CIMInstance& data) { return s.GetDCBXLLDP(port, data); },
      [&](const CIMInstance& data) { DcbxFromCimInstance(data, *dcbx); });
}

uint32_t CimCNA_SetDcbxPortVars(CIMCredentials entry, HBA_WWN wwn, dcb::CnaDcbxPortVars* dcbx) {
  return DcbWrite(W::CimCNA_SetDcbxPortVars, entry, wwn,
                  [&](CimClientApi& s, const String& port) { return s.SetDcbx(port, dcbx); });
}

uint32_t CimCNA_GetPFC(CIMCredentials entry, HBA_WWN wwn, dcb::CnaPfc* pfc, uint8_t mode) {
  return PgRead(W::CimCNA_GetPFC, entry, wwn, mode, [&](const CIMInstance& data) { PfcFromCimInstance(data, *pfc); });
}

uint32_t CimCNA_SetPFC(CIMCredentials entry, HBA_WWN wwn, dcb::CnaPfc* pfc) {
  return DcbWrite(W::CimCNA_SetPFC, entry, wwn, [&](CimClientApi& s, const String& port) { return s.SetPFC(port, pfc); });
}

uint32_t CimCNA_GetPGPriorityBitmaps(CIMCredentials entry, HBA_WWN wwn, int32_t* bitmaps, uint8_t mode) {
  return PgRead(W::CimCNA_GetPGPriorityBitmaps, entry, wwn, mode,
                [&](const CIMInstance& data) { PgBitmapsFromCimInstance(data, bitmaps); });
}

uint32_t CimCNA_SetPGPriorityBitmaps(CIMCredentials entry, HBA_WWN wwn, const int32_t* bitmaps) {
  return DcbWrite(W::CimCNA_SetPGPriorityBitmaps, entry, wwn,
                  [&](CimClientApi& s, const String& port) { return s.SetPGBitmaps(port, bitmaps); });
}

uint32_t CimCNA_SetPGPriorityBitmapsExt(CIMCredentials entry, HBA_WWN wwn, const int32_t* bitmaps) {
  return DcbWrite(W::CimCNA_SetPGPriorityBitmapsExt, entry, wwn,
                  [&](CimClientApi& s, const String& port) { return s.SetPGBitmapsExt(port, bitmaps); });
}

uint32_t CimCNA_GetPGBandwidth(CIMCredentials entry, HBA_WWN wwn, int32_t* bandwidths, uint8_t mode) {
  return PgRead(W::CimCNA_GetPGBandwidth, entry, wwn, mode,
                [&](const CIMInstance& data) { PgBandwidthFromCimInstance(data, bandwidths); });
}

uint32_t CimCNA_SetPGBandwidth(CIMCredentials entry, HBA_WWN wwn, const int32_t* bandwidths) {
  return DcbWrite(W::CimCNA_SetPGBandwidth, entry, wwn, [&](CimClientApi& s, const String& port) {
    return s.SetPGBandwidth(port, reinterpret_cast<const uint32_t*>(bandwidths));
  });
}

uint32_t CimCNA_GetPGSetting(CIMCredentials entry, HBA_WWN wwn, dcb::CnaPgSetting* pg, uint8_t mode) {
  return PgRead(W::CimCNA_GetPGSetting, entry, wwn, mode, [&](const CIMInstance& data) { PgFlagsFromCimInstance(data, *pg); });
}

uint32_t CimCNA_SetPGSetting(CIMCredentials entry, HBA_WWN wwn, dcb::CnaPgSetting* pg) {
  const uint32_t bitmaps = CimCNA_SetPGPriorityBitmaps(entry, wwn, pg->PriorityMembership);
  const uint32_t bandwidth = CimCNA_SetPGBandwidth(entry, wwn, pg->Bandwidth);
  return bandwidth != kStatusOk ? bandwidth : bitmaps;
}

uint32_t CimCNA_GetTLV(CIMCredentials entry, HBA_WWN wwn, dcb::CnaTlvSetting* tlv, uint8_t mode) {
  return PgRead(W::CimCNA_GetTLV, entry, wwn, mode, [&](const CIMInstance& data) { AppTlvFromCimInstance(data, *tlv); });
}

uint32_t CimCNA_SetTLV(CIMCredentials entry, HBA_WWN wwn, dcb::CnaTlvSetting* tlv) {
  return DcbWrite(W::CimCNA_SetTLV, entry, wwn, [&](CimClientApi& s, const String& port) { return s.SetTlv(port, tlv); });
}

uint32_t CimCNA_GetCEE_Params(CIMCredentials entry, HBA_WWN wwn, dcb::CnaCeeParams* params) {
  if (params == nullptr) return kStatusInvalidArgument;
  if (params->requestDefaults == 1) {
    FillCeeParamsDefaults(*params);
    return kStatusOk;
  }
  return RunCimWrapper(W::CimCNA_GetCEE_Params, entry, wwn.wwn, {.attempt = [&](CimClientApi& s, const String& port) {
                         CIMInstance data;
                         uint32_t status = s.GetDCBXLLDP(port, data);
                         if (status != kStatusOk) return status;
                         DcbxFromCimInstance(data, params->dcbx);
                         LldpFromCimInstance(data, params->lldp);
                         CIMInstance active;
                         status = s.GetPGInfo(port, active, 0);
                         if (status != kStatusOk) return status;
                         PgDataInto(active, params->operPfc, params->operTlv, params->operPg);
                         CIMInstance configured;
                         status = s.GetPGInfo(port, configured, 1);
                         if (status != kStatusOk) return status;
                         PgDataInto(configured, params->adminPfc, params->adminTlv, params->adminPg);
                         return kStatusOk;
                       }});
}

uint32_t CimCNA_SetCEE_Params(CIMCredentials entry, HBA_WWN wwn, dcb::CnaCeeParams* params) {
  const uint32_t lldp = CimCNA_SetLldp(entry, wwn, &params->lldp);
  const uint32_t dcbx = CimCNA_SetDcbxPortVars(entry, wwn, &params->dcbx);
  const uint32_t pfc = CimCNA_SetPFC(entry, wwn, &params->adminPfc);
  const uint32_t pg = CimCNA_SetPGSetting(entry, wwn, &params->adminPg);
  const uint32_t tlv = CimCNA_SetTLV(entry, wwn, &params->adminTlv);
  // Every part is written; the first failure in this order is the answer.
  for (uint32_t status : {tlv, pg, pfc, dcbx, lldp})
    if (status != kStatusOk) return status;
  return kStatusOk;
}

}  // namespace cim
