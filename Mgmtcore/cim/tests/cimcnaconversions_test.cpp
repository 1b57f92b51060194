// The conversions of the converged wrappers, on instances made here: DCB
// and the FCF list, FIP and the older FCoE chip, the firmware event-log
// configuration, profiles and the adapter port configuration.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cim/CimProperties.h"
#include "cim/CimWrappers.h"

using namespace cim;
using kvtcim::Array;
using kvtcim::CIMInstance;
using kvtcim::CIMName;
using kvtcim::CIMProperty;
using kvtcim::CIMValue;
using kvtcim::String;

namespace {

using CnaProps = std::vector<std::pair<const char*, CIMValue>>;

CIMInstance CnaInstance(const char* cls, const CnaProps& props) {
  CIMInstance i{CIMName(cls)};
  for (const auto& [name, value] : props) i.addProperty(CIMProperty(CIMName(name), value));
  return i;
}

Array<kvtcim::Uint32> U32s(std::initializer_list<kvtcim::Uint32> v) { return Array<kvtcim::Uint32>(v); }
Array<String> Texts(std::initializer_list<const char*> v) {
  Array<String> a;
  for (const char* t : v) a.append(String(t));
  return a;
}

std::string CnaField(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

}  // namespace

// ---- DCB -------------------------------------------------------------------------

TEST(CimDcbConversions, FlagsVersionsAndMissingProperties) {
  dcb::CnaLldp lldp;
  std::memset(&lldp, 0x55, sizeof lldp);
  LldpFromCimInstance(CnaInstance("VIVOVUZ_DcbxLldpData", {{"LLDPtxState", CIMValue("Enabled")},
                                                           {"LLDPrxState", CIMValue("Disabled")},
                                                           {"LLDPtxPortDesc", CIMValue("enabled")},
                                                           {"LLDPtxSysDesc", CIMValue("Enabled")},
                                                           {"LLDPtxSysName", CIMValue("Is Enabled")}}),
                      lldp);
  EXPECT_EQ(lldp.TxState, 1);
  EXPECT_EQ(lldp.RxState, 0);
  EXPECT_EQ(lldp.PortDescriptionTLV, 0) << "the word is matched with case";
  EXPECT_EQ(lldp.SystemDescriptionTLV, 1);
  EXPECT_EQ(lldp.SystemNameTLV, 1);
  EXPECT_EQ(lldp.SystemCapabilitiesTLV, 0) << "missing reads Not Available";
  EXPECT_EQ(lldp.spare[0], 0x55555555) << "words not converted keep the caller's";

  dcb::CnaDcbxPortVars dcbx{};
  DcbxFromCimInstance(CnaInstance("VIVOVUZ_DcbxLldpData", {{"DCBXState", CIMValue("Enabled")},
                                                           {"DCBXMode", CIMValue("CEE DCBX")},
                                                           {"DCBXMaximumVersion", CIMValue(kvtcim::Uint32(2))}}),
                      dcbx);
  EXPECT_EQ(dcbx.DCBXState, 1);
  EXPECT_EQ(dcbx.DCBXMode, 1);
  EXPECT_EQ(dcbx.MaxVersion, 2);
  EXPECT_EQ(static_cast<uint32_t>(dcbx.OperatingVersion), 0xFFFFFFFFu);
}

TEST(CimDcbConversions, PriorityBitmapsSingleAndLists) {
  struct Row {
    CIMValue priority;
    int32_t before, after;
  };
  const Row rows[] = {
      {CIMValue(kvtcim::Uint32(3)), 0x41, 0x08},    // a single value replaces the word
      {CIMValue(U32s({3, 4})), 0x01, 0x19},          // a list adds to it
      {CIMValue(kvtcim::Uint32(32)), 0x41, 0},       // no bit for 32
      {CIMValue(U32s({40})), 0x02, 0x02},            // nor in a list
      {CIMValue(kvtcim::Uint16(3)), 0x41, 0},        // another type reads as missing
  };
  for (const Row& r : rows) {
    dcb::CnaPfc pfc{};
    pfc.PriorityBitMap = r.before;
    PfcFromCimInstance(CnaInstance("VIVOVUZ_PGData", {{"PFCPriority", r.priority}, {"PFCEnabled", CIMValue("Yes")}}),
                       pfc);
    EXPECT_EQ(pfc.PriorityBitMap, r.after) << r.priority.toString().getCString();
    EXPECT_EQ(pfc.Enabled, 1);
  }
  dcb::CnaPfc untouched{};
  untouched.PriorityBitMap = 0x30;
  PfcFromCimInstance(CnaInstance("VIVOVUZ_PGData", {}), untouched);
  EXPECT_EQ(untouched.PriorityBitMap, 0x30);

  dcb::CnaPgSetting pg{};
  pg.PriorityMembership[0] = 0x100;
  PgBitmapsFromCimInstance(CnaInstance("VIVOVUZ_PGData", {{"PriorityGroupOne", CIMValue(U32s({0, 33}))},
                                                          {"PriorityGroupEight", CIMValue(U32s({7}))},
                                                          {"PriorityGroupTwo", CIMValue("1")}}),
                           pg.PriorityMembership);
  EXPECT_EQ(pg.PriorityMembership[0], 0x103) << "p mod 32, added";
  EXPECT_EQ(pg.PriorityMembership[1], 0);
  EXPECT_EQ(pg.PriorityMembership[7], 0x80);
  Pg15BitmapFromCimInstance(CnaInstance("VIVOVUZ_PGData", {{"PriorityGroupFifteen", CIMValue(U32s({2, 5}))}}), pg);
  EXPECT_EQ(pg.PG15PriorityMembership, 0x24);
}

TEST(CimDcbConversions, GroupsBandwidthsAndApplicationPriorities) {
  dcb::CnaPgSetting pg{};
  PgFlagsFromCimInstance(CnaInstance("VIVOVUZ_PGData", {{"PGEnabled", CIMValue("Yes")}, {"PGWilling", CIMValue("No")}}),
                         pg);
  EXPECT_EQ(pg.Enabled, 1);
  EXPECT_EQ(pg.Willing, 0);
  EXPECT_EQ(pg.NumPGSupported, 8) << "no MaxSupportedPG";
  PgFlagsFromCimInstance(CnaInstance("VIVOVUZ_PGData", {{"MaxSupportedPG", CIMValue(kvtcim::Uint32(4))}}), pg);
  EXPECT_EQ(pg.NumPGSupported, 4);

  int32_t bandwidths[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  PgBandwidthFromCimInstance(
      CnaInstance("VIVOVUZ_PGData", {{"PriorityBandwidth", CIMValue(U32s({10, 20, 30, 40, 0, 0, 0, 0, 99, 98}))}}),
      bandwidths);
  EXPECT_EQ(bandwidths[0], 10);
  EXPECT_EQ(bandwidths[7], 0);
  EXPECT_EQ(bandwidths[8], -1) << "a ninth share has no place";

  dcb::CnaTlvSetting tlv;
  std::memset(&tlv, 0x7F, sizeof tlv);
  AppTlvFromCimInstance(CnaInstance("VIVOVUZ_PGData", {{"iSCSIPriority", CIMValue(kvtcim::Uint32(4))}}), tlv);
  EXPECT_EQ(tlv.entries[0].ProtocolSelector, 1);
  EXPECT_EQ(tlv.entries[0].ProtocolID, 3260);
  EXPECT_EQ(tlv.entries[0].PriorityBitMap, 0x10);
  EXPECT_EQ(tlv.entries[0].OUI, 0x7F7F7F7F) << "the third word is left";
  EXPECT_EQ(tlv.entries[1].ProtocolID, 0x7F7F7F7F);
  EXPECT_EQ(tlv.Enabled, 0);
  EXPECT_EQ(tlv.Willing, 0x7F7F7F7F) << "willing and advertise are left";

  AppTlvFromCimInstance(CnaInstance("VIVOVUZ_PGData", {{"RoCEv2Priority", CIMValue(kvtcim::Uint32(5))},
                                                       {"FCoEPriority", CIMValue(kvtcim::Uint32(3))},
                                                       {"FCoEPriorityEnabled", CIMValue("Yes")}}),
                        tlv);
  EXPECT_EQ(tlv.entries[0].ProtocolID, 0x8906);
  EXPECT_EQ(tlv.entries[0].PriorityBitMap, 0x08);
  EXPECT_EQ(tlv.entries[1].ProtocolID, 4791);
  EXPECT_EQ(tlv.entries[1].ProtocolSelector, 0);
  EXPECT_EQ(tlv.Enabled, 1);
}

TEST(CimDcbConversions, DefaultsClearTheBlock) {
  dcb::CnaCeeParams p;
  std::memset(&p, 0xAB, sizeof p);
  p.requestDefaults = 1;
  FillCeeParamsDefaults(p);
  EXPECT_EQ(p.requestDefaults, 0);
  EXPECT_EQ(p.lldp.TxState, 1);
  EXPECT_EQ(p.lldp.SystemCapabilitiesTLV, 1);
  EXPECT_EQ(p.dcbx.DCBXState, 1);
  EXPECT_EQ(p.dcbx.DCBXMode, 1);
  EXPECT_EQ(p.dcbx.OperatingVersion, 0);
  EXPECT_EQ(p.adminPfc.PriorityBitMap, 0x08);
  EXPECT_EQ(p.adminPfc.zero, 0);
  EXPECT_EQ(p.adminPfc.Advertise, 1);
  EXPECT_EQ(p.adminTlv.valid, 2);
  EXPECT_EQ(p.adminTlv.entries[0].PriorityBitMap, 0x08);
  EXPECT_EQ(p.adminTlv.entries[0].ProtocolID, 0);
  EXPECT_EQ(p.adminPg.valid, 1);
  EXPECT_EQ(p.adminPg.Bandwidth[0], 50);
  EXPECT_EQ(p.adminPg.Bandwidth[1], 50);
  EXPECT_EQ(p.adminPg.PriorityMembership[0], 0xF7);
  EXPECT_EQ(p.adminPg.PriorityMembership[1], 0x08);
  EXPECT_EQ(p.adminPg.PriorityMembership[2], 0);
  EXPECT_EQ(p.adminPg.NumPGSupported, 0);
  EXPECT_EQ(p.operPfc.Enabled, 0);
  EXPECT_EQ(p.room6[0], 0);
}

TEST(CimDcbConversions, FcfListEntriesAndRoom) {
  auto fcf = [](uint32_t active, std::initializer_list<kvtcim::Uint32> vlans) {
    return CnaInstance("VIVOVUZ_FIPFCFData", {{"ActiveFCFs", CIMValue(kvtcim::Uint32(active))},
                                              {"PrimaryFabricName", CIMValue("10:00:00:1F:2B:01:02:03")},
                                              {"PrimarySwitchName", CIMValue("20-00-00-1f-2b-0a-0b-0c")},
                                              {"Mac", CIMValue("0E:FC:00:01:02:03")},
                                              {"VlanID", CIMValue(U32s(vlans))},
                                              {"FCMap", CIMValue("0x0EFC00")},
                                              {"Period", CIMValue(kvtcim::Uint32(8000))},
                                              {"State", CIMValue(kvtcim::Uint32(0x10002))},
                                              {"Priority", CIMValue(kvtcim::Uint32(128))}});
  };
  std::vector<uint8_t> buffer(dcb::kCnaFcfListHeaderSize + 3 * sizeof(dcb::CnaFcfEntry), 0xCC);
  auto* list = reinterpret_cast<dcb::CnaFcfList*>(buffer.data());
  dcb::CnaFcfEntry* entries = list->entries;

  // None: count 0, activeFcfs untouched.
  list->count = 2;
  EXPECT_EQ(FcfListFromCimInstances({}, list), 0u);
  EXPECT_EQ(list->count, 0u);
  EXPECT_EQ(list->activeFcfs, 0xCCCCCCCCu);

  // Three into room for two: 7, the count found, two entries.
  list->count = 2;
  const Array<CIMInstance> three{fcf(2, {1, 1002, 5000}), fcf(9, {7}), fcf(9, {8})};
  EXPECT_EQ(FcfListFromCimInstances(three, list), 7u);
  EXPECT_EQ(list->count, 3u);
  EXPECT_EQ(list->activeFcfs, 2u) << "from the first instance";
  const dcb::CnaFcfEntry& e = entries[0];
  const uint8_t fabric[8] = {0x10, 0, 0, 0x1F, 0x2B, 0x01, 0x02, 0x03};
  const uint8_t sw[8] = {0x20, 0, 0, 0x1F, 0x2B, 0x0A, 0x0B, 0x0C};
  const uint8_t mac[6] = {0x0E, 0xFC, 0, 1, 2, 3};
  EXPECT_EQ(std::memcmp(e.fabricName, fabric, 8), 0);
  EXPECT_EQ(std::memcmp(e.switchName, sw, 8), 0);
  EXPECT_EQ(std::memcmp(e.mac, mac, 6), 0);
  for (size_t b = 0; b < sizeof e.vlanBitmap; ++b) {
    const uint8_t want = b == 0 ? 0x02 : b == 125 ? 0x04 : 0;
    ASSERT_EQ(e.vlanBitmap[b], want) << "byte " << b << " (5000 has no bit)";
  }
  EXPECT_EQ(e.fcMap[0], 0x0E);
  EXPECT_EQ(e.fcMap[1], 0xFC);
  EXPECT_EQ(e.fcMap[2], 0x00);
  EXPECT_EQ(e.keepAlivePeriod, 8000u);
  EXPECT_EQ(e.state, 2) << "the low 16 bits";
  EXPECT_EQ(e.reserved, 0);
  EXPECT_EQ(e.priority, 128);
  EXPECT_EQ(entries[1].vlanBitmap[0], 0x80);
  EXPECT_EQ(entries[2].vlanBitmap[0], 0xCC) << "no room: not written";

  // An instance without the properties leaves the entry.
  list->count = 1;
  std::memset(entries, 0xCC, sizeof(dcb::CnaFcfEntry));
  EXPECT_EQ(FcfListFromCimInstances({CnaInstance("VIVOVUZ_FIPFCFData", {})}, list), 0u);
  EXPECT_EQ(entries[0].vlanBitmap[7], 0xCC);
  EXPECT_EQ(entries[0].priority, 0xCCCC);
}

// ---- FIP and the older FCoE chip ------------------------------------------------

TEST(CimFcoeConversions, FipParametersAndConnectList) {
  dcb::CnaFipParams fip;
  std::memset(&fip, 0x11, sizeof fip);
  FipParamsFromCimInstance(CnaInstance("VIVOVUZ_FIPData", {{"FCMap", CIMValue("0x0EFC00")}}), fip);
  EXPECT_EQ(fip.fcMap[0], 0x0E);
  EXPECT_EQ(fip.fcMap[1], 0xFC);
  EXPECT_EQ(fip.fcMap[2], 0x00);
  EXPECT_EQ(fip.vlanValid, 0);
  EXPECT_EQ(fip.vlanId, 0);
  EXPECT_EQ(fip.version, 0x11) << "not written";
  FipParamsFromCimInstance(CnaInstance("VIVOVUZ_FIPData", {{"FCMap", CIMValue("0x0EzzA0")},
                                                           {"CinVlanID", CIMValue(kvtcim::Uint32(1002))}}),
                           fip);
  EXPECT_EQ(fip.fcMap[1], 0xFC) << "a pair that is no number leaves its byte";
  EXPECT_EQ(fip.fcMap[2], 0xA0);
  EXPECT_EQ(fip.vlanId, 1002);

  struct Row {
    const char* vlan;
    uint32_t flags;
    uint16_t id;
  };
  const Row rows[] = {{"Any", 0x01, 7}, {"any", 0x01, 7}, {"100", 0x21, 100}};
  for (const Row& r : rows) {
    dcb::CnaFcfConnectList list{};
    list.flags = 0x21;
    list.vlanId = 7;
    FcfConnectListFromCimInstance(CnaInstance("VIVOVUZ_FIPData", {{"VlanID", CIMValue(r.vlan)},
                                                                  {"PrimaryFabricName", CIMValue("1000001f2b010203")}}),
                                  list);
    EXPECT_EQ(list.flags, r.flags) << r.vlan;
    EXPECT_EQ(list.vlanId, r.id) << r.vlan;
    EXPECT_EQ(list.fabricName[0], 0x10);
    EXPECT_EQ(list.fabricName[7], 0x03);
    EXPECT_EQ(list.switchName[0], 0) << "missing: left";
  }
}

TEST(CimFcoeConversions, ChipFirmwareVersionAndParameters) {
  struct Row {
    const char* text;
    uint8_t rev[4];
  };
  const Row rows[] = {
      {"1.50a9", {9, 'a', 50, 1}}, {"A1.2.3", {3, 2, 1, 'A'}}, {"150", {0, 0, 0, 0}},
      {"2.1", {0, 0, 1, 2}},       {"1.2.3.4", {0, 0, 0, 0}},  {"V1.2.", {0, 2, 1, 'V'}},
  };
  for (const Row& r : rows) {
    uint8_t rev[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    FirmwareRevFromElementName(r.text, rev);
    EXPECT_EQ(std::vector<uint8_t>(rev, rev + 4), std::vector<uint8_t>(r.rev, r.rev + 4)) << r.text;
  }

  bridge::OstrelParams p;
  std::memset(&p, 0xEE, sizeof p);
  auto parameter = [](const char* id, kvtcim::Uint32 current, kvtcim::Uint32 configured) {
    return CnaInstance("REDIVU_CEEDriverParameter", {{"InstanceID", CIMValue(id)},
                                                     {"Current", CIMValue(current)},
                                                     {"Configured", CIMValue(configured)}});
  };
  OstrelParamsFromCimInstances({parameter("REDIVU:CEE:1000:PauseType", 1, 2), parameter("REDIVU:CEE:1000:PfcPriority", 3, 4),
                                parameter("REDIVU:CEE:1000:FcoePriority", 5, 6),
                                parameter("REDIVU:CEE:1000:UifPortType", 7, 8),
                                CnaInstance("REDIVU_SOFTWAREIDENTITY", {{"ElementName", CIMValue("1.50a9")}}),
                                CnaInstance("REDIVU_CEEDriverParameter", {{"Current", CIMValue(kvtcim::Uint32(9))}})},
                               p);
  EXPECT_EQ(p.CurrentPauseType, 1u);
  EXPECT_EQ(p.ConfigPauseType, 2u);
  EXPECT_EQ(p.CurrentPriority, 3u);
  EXPECT_EQ(p.ConfigPriority, 4u);
  EXPECT_EQ(p.CurrentFcoeCos, 5u);
  EXPECT_EQ(p.ConfigFcoeCos, 6u);
  EXPECT_EQ(p.CurrentUifPortType, 7u);
  EXPECT_EQ(p.ConfigUifPortType, 8u);
  EXPECT_EQ(p.FwVersion[0], 9);
  EXPECT_EQ(p.FwVersion[3], 1);
  EXPECT_EQ(p.ResetStatus, 0xEEEEEEEEu) << "only the local path reads the rest";
  EXPECT_EQ(p.FcoeFormatCurrent, 0xEEEEEEEEu);

  OstrelParamsFromCimInstances({parameter("REDIVU:CEE:1000:Other", 11, 12),
                                CnaInstance("REDIVU_CEEDriverParameter", {{"InstanceID", CIMValue("x:PauseType")},
                                                                          {"Current", CIMValue(kvtcim::Uint16(1))}})},
                               p);
  EXPECT_EQ(p.CurrentPriority, 11u) << "any other name is the PFC priorities";
  EXPECT_EQ(p.ConfigPriority, 12u);
  EXPECT_EQ(p.CurrentPauseType, 1u) << "a value that is no uint32 is skipped";
}

// ---- Firmware event log ---------------------------------------------------------

namespace {

CIMInstance EventLogModule(const char* description, std::vector<const char*> modes, std::vector<kvtcim::Uint32> ports,
                           std::vector<kvtcim::Uint32> functions, std::vector<const char*> levels) {
  Array<String> m, l;
  Array<kvtcim::Uint32> p, f;
  for (const char* x : modes) m.append(String(x));
  for (const char* x : levels) l.append(String(x));
  for (auto x : ports) p.append(x);
  for (auto x : functions) f.append(x);
  CnaProps props = {{"Modes", CIMValue(m)}, {"PortMask", CIMValue(p)}, {"PCIFuncMask", CIMValue(f)},
                    {"TraceLevel", CIMValue(l)}};
  if (description) props.push_back({"Description", CIMValue(description)});
  return CnaInstance("VIVOVUZ_ExtFATDumpAdvancedData", props);
}

}  // namespace

TEST(CimEventLogConversion, DestinationsLevelsAndCounts) {
  const CIMInstance config = CnaInstance("VIVOVUZ_ExtFATDumpData", {{"MaxLogEntries", CIMValue(kvtcim::Uint32(512))},
                                                                    {"LogEntrySize", CIMValue(kvtcim::Uint16(64))},
                                                                    {"LogType", CIMValue(Texts({"Circular", "x"}))}});
  auto info = std::make_unique<dump::VKEventLogInfo>();
  std::memset(info.get(), 0, sizeof *info);
  info->logEntrySize = 7;
  std::snprintf(info->modules[1].moduleName, sizeof info->modules[1].moduleName, "caller's");
  info->modules[1].modes[0].traceLevel = 42;
  const Array<CIMInstance> modules{
      EventLogModule("ISCSI", {"UART", "RAM", "NVRAM", "TFTP"}, {3, 1, 0, 0}, {15, 1, 0, 0}, {"warning", "info", "errors", "fatal"}),
      EventLogModule(nullptr, {"NVRAM", "TFTP", "X", "Y"}, {1, 1, 1, 1}, {2, 2, 2, 2}, {"trace", "all", "always", "show"}),
      EventLogModule("FCOE", {"UART", "RAM"}, {5}, {6, 7}, {"verbose", "enterfunctions"})};
  EventLogConfigFromCimInstances(config, modules, *info);
  const uint32_t maxEntries = info->maxLogEntries, entrySize = info->logEntrySize;
  EXPECT_EQ(maxEntries, 512u);
  EXPECT_EQ(entrySize, 7u) << "a uint16 is no uint32";
  EXPECT_EQ(CnaField(info->loggingType, 32), "Circular");
  const uint32_t moduleCount = info->moduleCount, modeCount = info->modeCount, destinations = info->destinations;
  EXPECT_EQ(moduleCount, 3u);
  EXPECT_EQ(modeCount, 2u) << "the last module's";
  EXPECT_EQ(destinations, 0x3u);
  const dump::VKEventLogModuleInfo& m0 = info->modules[0];
  EXPECT_EQ(CnaField(m0.moduleName, 32), "ISCSI");
  const std::vector<std::tuple<int32_t, int32_t, int32_t, std::string>> want = {
      {3, 15, 8, "UART"}, {1, 1, 5, "RAM"}, {0, 0, 9, "NVRAM"}, {0, 0, 10, "TFTP"}};
  for (size_t j = 0; j < want.size(); ++j) {
    const dump::VKEventLogModeInfo& d = m0.modes[j];
    const int32_t portMask = d.portMask, functionMask = d.pciFunctionMask, level = d.traceLevel;
    EXPECT_EQ(std::make_tuple(portMask, functionMask, level, CnaField(d.mode, 8)), want[j]) << j;
  }
  EXPECT_EQ(CnaField(info->modules[1].moduleName, 32), "caller's") << "no Description";
  const int32_t trace = info->modules[1].modes[0].traceLevel, all = info->modules[1].modes[1].traceLevel,
                always = info->modules[1].modes[2].traceLevel;
  EXPECT_EQ(trace, 42) << "\"trace\" matches no level";
  EXPECT_EQ(all, 2);
  EXPECT_EQ(always, 11);
  const dump::VKEventLogModuleInfo& m2 = info->modules[2];
  const int32_t ports0 = m2.modes[0].portMask, ports1 = m2.modes[1].portMask;
  const int32_t functions1 = m2.modes[1].pciFunctionMask;
  const int32_t level0 = m2.modes[0].traceLevel, level1 = m2.modes[1].traceLevel;
  EXPECT_EQ(ports0, 5);
  EXPECT_EQ(ports1, 0) << "a shorter mask array leaves its field";
  EXPECT_EQ(functions1, 7);
  EXPECT_EQ(level0, 4);
  EXPECT_EQ(level1, 3);

  int32_t code = -5;
  EXPECT_FALSE(TraceLevelCodeOf("null", code));
  EXPECT_EQ(code, -5);
}

TEST(CimEventLogConversion, SeventyModulesOfSixModesFillTheSlots) {
  Array<CIMInstance> modules;
  for (int i = 0; i < 70; ++i)
    modules.append(EventLogModule(("MOD" + std::to_string(i)).c_str(), {"UART", "RAM", "NVRAM", "TFTP", "A", "B"},
                                  {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {"all", "all", "all", "all", "all", "all"}));
  auto info = std::make_unique<dump::VKEventLogInfo>();
  std::memset(info.get(), 0, sizeof *info);
  EventLogConfigFromCimInstances(CnaInstance("VIVOVUZ_ExtFATDumpData", {}), modules, *info);
  const uint32_t moduleCount = info->moduleCount, modeCount = info->modeCount;
  EXPECT_EQ(moduleCount, 64u);
  EXPECT_EQ(modeCount, 4u);
  EXPECT_EQ(CnaField(info->modules[63].moduleName, 32), "MOD63");
  const int32_t lastMask = info->modules[63].modes[3].portMask;
  EXPECT_EQ(lastMask, 4);
}

// ---- Profiles and the adapter port configuration ---------------------------------

namespace {

std::vector<uint8_t> ProfileListBuffer(uint32_t room) {
  std::vector<uint8_t> b(12 + room * sizeof(cnaconfig::ProfileEntry), 0);
  reinterpret_cast<cnaconfig::ProfileList*>(b.data())->count = room;
  return b;
}

Array<kvtcim::Uint16> U16s(std::initializer_list<kvtcim::Uint16> v) { return Array<kvtcim::Uint16>(v); }

}  // namespace

TEST(CimProfileConversion, EntriesRoomAndMissingArrays) {
  std::vector<uint8_t> b = ProfileListBuffer(8);
  auto* list = reinterpret_cast<cnaconfig::ProfileList*>(b.data());
  const CIMInstance four = CnaInstance(
      "VIVOVUZ_PIDData", {{"ActivePID", CIMValue(kvtcim::Uint8(3))},
                          {"PIDNumbers", CIMValue(U16s({1, 3, 7, 9}))},
                          {"PIDDescriptions", CIMValue(Texts({"NIC", "NIC+FCoE", "NIC+iSCSI"}))},
                          {"PIDRoCE", CIMValue(Array<kvtcim::Boolean>({true, false, true}))},
                          {"PIDNICOnly", CIMValue(Array<kvtcim::Boolean>({true}))}});
  EXPECT_EQ(ProfileListFromCimInstance(four, *list), 0u);
  EXPECT_EQ(list->activeId, 3u);
  EXPECT_EQ(list->configuredId, 255u);
  EXPECT_EQ(list->count, 3u);
  const cnaconfig::ProfileEntry* entries = list->entries;
  EXPECT_EQ(entries[1].profileId, 3u);
  EXPECT_EQ(CnaField(entries[1].description, 64), "NIC+FCoE");
  EXPECT_EQ(entries[0].flags, 0x3u);
  EXPECT_EQ(entries[1].flags, 0x0u);
  EXPECT_EQ(entries[2].flags, 0x1u) << "no NIC-only element: its bit left";

  std::vector<uint8_t> small = ProfileListBuffer(2);
  auto* two = reinterpret_cast<cnaconfig::ProfileList*>(small.data());
  const CIMInstance five = CnaInstance("VIVOVUZ_PIDData", {{"PIDNumbers", CIMValue(U16s({1, 2, 3, 4, 5}))},
                                                           {"PIDDescriptions", CIMValue(Texts({"a", "b", "c", "d", "e"}))}});
  EXPECT_EQ(ProfileListFromCimInstance(five, *two), 7u);
  EXPECT_EQ(two->count, 5u);
  const cnaconfig::ProfileEntry* twoEntries = two->entries;
  EXPECT_EQ(twoEntries[1].profileId, 2u);

  list->count = 8;
  EXPECT_EQ(ProfileListFromCimInstance(CnaInstance("VIVOVUZ_PIDData", {{"PIDNumbers", CIMValue(U16s({1}))}}), *list), 0u);
  EXPECT_EQ(list->count, 0u) << "without descriptions no profile, not the room";
}

TEST(CimPortConfigHelpers, ProtocolsFunctionsAndPorts) {
  cnaconfig::PortConfigEntry port{};
  ParsePortProtocols(port, Texts({"NIC", "FOO", "FCOE", "nic", "NIC+ROCE", "ISCSI", "NONE"}));
  ASSERT_EQ(port.functionCount, 5u);
  const int32_t protocols[] = {1, 3, 4, 2, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(port.functions[i].protocol, protocols[i]) << i;

  Array<String> twenty;
  for (int i = 0; i < 20; ++i) twenty.append(String("NIC"));
  cnaconfig::PortConfigEntry full{};
  full.functions[15].flags = 0;
  ParsePortProtocols(full, twenty);
  EXPECT_EQ(full.functionCount, 16u) << "a port has room for 16";
  MergeFunctionProtocolFlags(full, twenty);
  EXPECT_EQ(full.functions[15].flags, cnaconfig::kFunctionNicAvailable);

  cnaconfig::PortConfigEntry merged{};
  merged.functions[0].flags = cnaconfig::kFunctionSriov;
  MergeFunctionProtocolFlags(merged, Texts({"NIC+ROCE", "FCOE,ISCSI,NONE"}));
  EXPECT_EQ(merged.functions[0].flags, cnaconfig::kFunctionSriov | cnaconfig::kFunctionNicAvailable);
  EXPECT_EQ(merged.functions[1].flags, cnaconfig::kFunctionFcoeAvailable | cnaconfig::kFunctionIscsiAvailable |
                                           cnaconfig::kFunctionMayBeNone);

  cnaconfig::PortConfigEntry numbered{};
  numbered.functionCount = 3;
  std::memset(numbered.functions[1].mac, 0xEE, 6);
  std::memset(numbered.functions[2].mac, 0xEE, 6);
  FillFunctionNumbersAndMacs(numbered, Array<kvtcim::Sint8>({0, -1}), Texts({"00-1F-2B-01-02-03"}));
  EXPECT_EQ(numbered.functions[0].functionNumber, 0u);
  EXPECT_EQ(numbered.functions[0].mac[1], 0x1F);
  EXPECT_EQ(numbered.functions[0].mac[5], 0x03);
  EXPECT_EQ(static_cast<int32_t>(numbered.functions[1].functionNumber), -1);
  EXPECT_EQ(numbered.functions[1].mac[0], 0) << "no MAC text: zeros";
  EXPECT_EQ(numbered.functions[2].mac[0], 0xEE) << "beyond the numbers: left";
}

TEST(CimPortConfigHelpers, PortsOfTheAdapterGenerationAndPortNumbers) {
  auto logical = [](const char* id, const char* serial, kvtcim::Uint64 generation, kvtcim::Uint16 sriov,
                    kvtcim::Uint16 number) {
    return CnaInstance("CIM_LogicalPort", {{"DeviceID", CIMValue(id)},
                                           {"IdentifyingDescriptions", CIMValue(Texts({"SerialNumber + Sub-AdapterID"}))},
                                           {"OtherIdentifyingInfo", CIMValue(Texts({serial}))},
                                           {"Generation", CIMValue(generation)},
                                           {"SRIOVState", CIMValue(sriov)},
                                           {"PortNumber", CIMValue(number)}});
  };
  Array<CIMInstance> ports{logical("A1", "SERA", 5, 1, 0), logical("B1", "SERB", 1, 2, 0), logical("B2", "serb", 1, 2, 1),
                           logical("A2", "sera", 4, 3, 1)};
  KeepPortsOfSameAdapter(String("a2"), ports);
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(GetStringProperty(&ports[0], "DeviceID"), String("A1"));
  EXPECT_EQ(GetStringProperty(&ports[1], "DeviceID"), String("A2"));
  EXPECT_EQ(GetLowestGenerationSriovState(ports), 3) << "generation 4 is the lowest";
  Array<CIMInstance> unknown = ports;
  KeepPortsOfSameAdapter(String("C1"), unknown);
  EXPECT_EQ(unknown.size(), 2u) << "no such port: kept";
  EXPECT_EQ(GetLowestGenerationSriovState({logical("X", "S", 65535, 9, 0)}), 0) << "65535 does not qualify";
  EXPECT_EQ(GetLowestGenerationSriovState({logical("X", "S", 2, 7, 0), logical("Y", "S", 2, 8, 0)}), 7)
      << "the first of a tie";

  cnaconfig::PortConfigEntry port{};
  port.portNumber = 9;
  const uint8_t mac[6] = {0x00, 0x1F, 0x2B, 0x01, 0x02, 0x03};
  std::memcpy(port.functions[0].mac, mac, 6);
  FindPortNumberByMac(port, {logical("001F2B0102030000", "S", 1, 0, 2)});
  EXPECT_EQ(port.portNumber, 2);
  port.functions[0].pad[0] = 1;
  FindPortNumberByMac(port, {logical("001F2B0102030000", "S", 1, 0, 3)});
  EXPECT_EQ(port.portNumber, 2) << "the two bytes after the MAC count too";
}

TEST(CimPortConfigConversion, CurrentPendingAndAvailable) {
  const CIMInstance current = CnaInstance(
      "VIVOVUZ_PortConfigData", {{"ProfileVersion", CIMValue(kvtcim::Uint8(5))},
                                 {"MaxPorts", CIMValue(kvtcim::Uint8(2))},
                                 {"ConcurrentModeAllowed", CIMValue(kvtcim::Boolean(false))},
                                 {"PID", CIMValue(kvtcim::Uint8(7))},
                                 {"SRIOV", CIMValue(kvtcim::Boolean(true))},
                                 {"MCType", CIMValue(kvtcim::Uint8(5))},
                                 {"MaxFunctionCount", CIMValue(kvtcim::Uint8(16))},
                                 {"IPLMaxFunctionCount", CIMValue(kvtcim::Uint8(0x48))},
                                 {"ConfigPort0", CIMValue(Texts({"NIC", "FCOE"}))},
                                 {"ConfigPort1", CIMValue(Texts({"NIC", "FOO"}))},
                                 {"FuncNumPort0", CIMValue(Array<kvtcim::Sint8>({0, 2}))},
                                 {"MACAddrPort0", CIMValue(Texts({"00:1F:2B:01:02:03", "00:1F:2B:01:02:05"}))}});
  const CIMInstance pending = CnaInstance("VIVOVUZ_PortConfigData", {{"PID", CIMValue(kvtcim::Uint8(9))},
                                                                     {"ConfigPort0", CIMValue(Texts({"ISCSI"}))}});
  const CIMInstance available =
      CnaInstance("VIVOVUZ_PortConfigData", {{"FuncProtocolsPort0", CIMValue(Texts({"NIC,ISCSI", "FCOE"}))}});
  const Array<CIMInstance> ports{CnaInstance("CIM_LogicalPort", {{"DeviceID", CIMValue("001F2B0102030000")},
                                                                 {"PortNumber", CIMValue(kvtcim::Uint16(1))},
                                                                 {"Generation", CIMValue(kvtcim::Uint64(3))},
                                                                 {"SRIOVState", CIMValue(kvtcim::Uint16(1))}})};
  auto config = std::make_unique<cnaconfig::AdapterConfigInfo>();
  std::memset(config.get(), 0, sizeof *config);
  ASSERT_EQ(AdapterPortConfigFromCimInstances(current, available, pending, ports, *config), 0u);
  EXPECT_EQ(config->profileVersion, 5u);
  EXPECT_EQ(config->maxPorts, 2u);
  EXPECT_EQ(config->minPorts, 255u);
  EXPECT_EQ(config->capabilities, cnaconfig::kCapMixedMode) << "MixedModeAllowed unreported sets its bit";
  const cnaconfig::ProfileSection& a = config->active;
  EXPECT_EQ(a.profileId, 7);
  EXPECT_EQ(a.flags, cnaconfig::kProfileSriov | (16u << 2) | (8u << 8));
  ASSERT_EQ(a.portCount, 2u);
  EXPECT_EQ(a.ports[0].functionCount, 2u);
  EXPECT_EQ(a.ports[0].functions[1].protocol, 3);
  EXPECT_EQ(a.ports[0].functions[1].functionNumber, 2u);
  EXPECT_EQ(a.ports[0].functions[1].mac[5], 0x05);
  EXPECT_EQ(a.ports[0].functions[0].flags, cnaconfig::kFunctionSriov);
  EXPECT_EQ(a.ports[1].functionCount, 1u);
  EXPECT_EQ(a.ports[0].mcType, 5);
  EXPECT_EQ(a.ports[1].mcType, 5);
  EXPECT_EQ(a.ports[0].portNumber, 1) << "by the first function's MAC";
  const cnaconfig::ProfileSection& p = config->configured;
  EXPECT_EQ(p.profileId, 9);
  EXPECT_EQ(p.flags, cnaconfig::kProfileSriov | (63u << 2) | (63u << 8))
      << "SR-IOV from the lowest generation's state; unreported counts read 255";
  EXPECT_EQ(static_cast<int32_t>(config->rebootRequired), -1);
  EXPECT_EQ(p.portCount, 1u);
  EXPECT_EQ(p.ports[0].functions[0].protocol, 2);
  EXPECT_EQ(p.ports[0].functions[0].flags,
            cnaconfig::kFunctionSriov | cnaconfig::kFunctionNicAvailable | cnaconfig::kFunctionIscsiAvailable)
      << "an unreported SRIOV of the pending instance reads -1";
  EXPECT_EQ(p.ports[0].functions[1].flags, cnaconfig::kFunctionFcoeAvailable);

  EXPECT_EQ(AdapterPortConfigFromCimInstances(CIMInstance(), available, CIMInstance(), ports, *config), 1u);
}
