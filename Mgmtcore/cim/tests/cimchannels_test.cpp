// Channel management over CIM: a current provider's channel service and
// setting data, and an older provider's UMC settings on the logical ports.
#include <array>

#include "CimConvergedTest.h"
#include "cim/CimConvergedRecords.h"

using namespace cimtest;
using cim::CimClientApi;

namespace channelstest {
namespace {

const std::vector<std::string> kUmcOnly = {"VIVOVUZ_ChannelMgmtService", "VIVOVUZ_ChannelSettingData"};

// The adapter record (32 bytes) and the port record (2,124), 0xEE-filled.
struct CnaRecord {
  CnaRecord() { bytes.fill(0xEE); }
  uint32_t word(size_t at) const { return plat::LoadU32(bytes.data(), at); }
  void set(size_t at, uint32_t v) { plat::StoreU32(bytes.data(), at, v); }
  std::array<uint8_t, 32> bytes;
};
struct PortRecord {
  PortRecord() : bytes(2124, 0) {}
  uint32_t word(size_t at) const { return plat::LoadU32(bytes.data(), at); }
  uint32_t field(uint32_t channel, size_t at) const { return word(12 + 132 * channel + at); }
  void setField(uint32_t channel, size_t at, uint32_t v) { plat::StoreU32(bytes.data(), 12 + 132 * channel + at, v); }
  std::string name(uint32_t channel) const { return reinterpret_cast<const char*>(bytes.data() + 12 + 132 * channel + 32); }
  std::vector<uint8_t> bytes;
};

json& portSetting(json& fixture, const std::string& nic) {
  return instanceWith(fixture, "VIVOVUZ_ChannelSettingData", "InstanceID", "VIVOVUZ:ChannelMgmt:" + nic)["properties"];
}

TEST(CimChannelTypes, ProviderTextsByTheirStart) {
  const std::vector<std::pair<const char*, uint32_t>> rows = {
      {"JXFLEXQBG", 8}, {"JXFLEX", 6}, {"JXUMC", 7}, {"VNIC1-x", 2}, {"VNIC2", 3}, {"vnic1", 0},
      {"UMC", 1},       {"UFP", 4},    {"NPAR", 5},  {"", 0},         {"NONE", 0}};
  for (const auto& [text, number] : rows) {
    uint32_t type = 99;
    cim::ConvertStrToMgmtType(type, text);
    EXPECT_EQ(type, number) << text;
  }
}

TEST(CimChannelMgmtCnaInfo, CurrentProviderAndUmc) {
  const ConvergedPorts cna = convergedPorts();
  struct Row {
    std::function<void(json&)> edit;
    uint32_t current, configured, mask;
  };
  const std::vector<Row> rows = {
      {[](json&) {}, 5, 5, 0x11},
      {[](json& p) {
         p["AvailableMgmtTypes"] = {{"uint8[]", {2, 3, 6}}};
         p["ManagementType"] = {{"uint8", 3}};
         p.erase("ConfiguredMgmtType");
       },
       3, 255, 0x6},
      {[](json& p) { p.erase("AvailableMgmtTypes"); }, 5, 5, 0x100},
  };
  for (const Row& row : rows) {
    json fixture = baseHost(cimsim::BaseHost::Converged);
    row.edit(portSetting(fixture, cna.nic0));
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    CnaRecord r;
    r.set(12, 0x100);
    ASSERT_EQ(s.GetChannelMgmtCNAInfo(str(cna.nic0), r.bytes.data()), 0u);
    EXPECT_EQ(r.word(0), row.current);
    EXPECT_EQ(r.word(4), 1u);
    EXPECT_EQ(r.word(8), 1u);
    EXPECT_EQ(r.word(12), row.mask | 0x100) << "only OR-ed into";
    EXPECT_EQ(r.word(16), row.configured);
  }
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  CnaRecord r;
  EXPECT_EQ(s.GetChannelMgmtCNAInfo("FFFFFFFFFFFFFFFF", r.bytes.data()), 251u);
  EXPECT_EQ(r.word(0), 0xEEEEEEEEu);

  TwoAdapters umc(kUmcOnly);
  umc.port("VIVOVUZ_EthernetPort", umc.ports.nic0)["UMCState"] = {{"uint8", 0}};
  MethodHost u(umc.fixture);
  CimClientApi t = u.Session();
  CnaRecord q;
  ASSERT_EQ(t.GetChannelMgmtCNAInfo(str(umc.ports.nic0), q.bytes.data()), 0u);
  EXPECT_EQ(q.word(0), 1u) << "UMC";
  EXPECT_EQ(q.word(4), 0u);
  EXPECT_EQ(q.word(8), 1u);
  EXPECT_EQ(q.word(12), 0xEEEEEEEEu) << "mask and configured type untouched";
  EXPECT_EQ(q.word(16), 0xEEEEEEEEu);
  EXPECT_EQ(t.GetChannelMgmtCNAInfo("FFFFFFFFFFFFFFFF", q.bytes.data()), 412u);
}

TEST(CimChannelMgmtCnaInfo, Set) {
  const ConvergedPorts cna = convergedPorts();
  struct Row {
    json managementType;
    uint32_t type;
    json sent;
    std::string sentType;
  };
  for (const Row& row : std::vector<Row>{{{{"uint8", 3}}, 2, "2", "uint8"},
                                         {"VNIC2", 2, "vNIC1", "string"},
                                         {nullptr, 0, "NONE", "string"}}) {
    json fixture = baseHost(cimsim::BaseHost::Converged);
    if (row.managementType.is_null())
      portSetting(fixture, cna.nic0).erase("ManagementType");
    else
      portSetting(fixture, cna.nic0)["ManagementType"] = row.managementType;
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    CnaRecord r;
    r.set(16, row.type);
    ASSERT_EQ(s.SetChannelMgmtCNAInfo(str(cna.nic0), r.bytes.data()), 0u);
    const std::vector<json> calls = h.Requests("InvokeMethod", "SetCMMode");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].value("path", "").find("VIVOVUZ_ChannelMgmtService"), 12u);
    EXPECT_NE(calls[0]["params"][0]["value"].get<std::string>().find("ChannelMgmt:" + cna.nic0), std::string::npos);
    EXPECT_EQ(calls[0]["params"][1]["value"], row.sent);
    EXPECT_EQ(calls[0]["params"][1]["type"], row.sentType);
  }
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  CnaRecord r;
  r.set(16, 6);
  EXPECT_EQ(s.SetChannelMgmtCNAInfo(str(cna.nic0), r.bytes.data()), 4u) << "not a type to configure";
  EXPECT_EQ(h.Count("InvokeMethod"), 0u);
  r.set(16, 1);
  EXPECT_EQ(s.SetChannelMgmtCNAInfo("FFFFFFFFFFFFFFFF", r.bytes.data()), 412u);

  TwoAdapters umc(kUmcOnly);
  MethodHost u(umc.fixture);
  CimClientApi t = u.Session();
  r.set(8, 0);
  ASSERT_EQ(t.SetChannelMgmtCNAInfo(str(umc.ports.nic0), r.bytes.data()), 0u);
  const std::vector<json> calls = u.Requests("InvokeMethod", "SetUMCState");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(paramsOf(calls[0])[1], (std::pair<std::string, std::string>{"EnableState", "\"FALSE\""}));
  json serviceless = umc.fixture;
  removeInstances(serviceless, [](const json& i) { return i.value("class", "").find("InstallationService") != std::string::npos; });
  MethodHost n(serviceless);
  CimClientApi v = n.Session();
  EXPECT_EQ(v.SetChannelMgmtCNAInfo(str(umc.ports.nic0), r.bytes.data()), 1u);
}

TEST(CimChannelMgmtPortInfo, TheChannelsOfThePort) {
  TwoAdapters t;
  // 20 channels of port 0: 16 are listed; a longer serial's are not.
  for (int c = 3; c < 20; ++c)
    t.fixture["instances"].push_back(
        {{"class", "VIVOVUZ_ChannelSettingData"},
         {"properties",
          {{"InstanceID", "VIVOVUZ:Channel:AB1234:0:" + std::to_string(c)},
           {"PortNumber", {{"uint16", 0}}},
           {"FunctionNumber", {{"uint8", c}}},
           {"ElementName", "02001F2B0C" + std::to_string(10 + c) + "FFFF"},
           {"ChannelType", {{"uint8", 1}}},
           {"VNICName", std::string(40, 'n')},
           {"UpdateMask", {{"uint8", 0x1C}}}}}});
  MethodHost h(t.fixture);
  CimClientApi s = h.Session();
  PortRecord r;
  ASSERT_EQ(s.GetChannelMgmtPortInfo(str(t.ports.nic0), r.bytes.data()), 0u);
  EXPECT_EQ(r.word(4), 16u);
  EXPECT_EQ(r.word(0), 0x1Cu) << "the provider's update mask";
  EXPECT_EQ(r.field(0, 0), 1u) << "NIC";
  EXPECT_EQ(r.field(1, 0), 4u) << "iSCSI";
  EXPECT_EQ(r.field(2, 0), 2u) << "FCoE";
  EXPECT_EQ(r.field(0, 20), 2u) << "a NIC channel's LPVID";
  EXPECT_EQ(r.field(2, 20), 0u) << "not an FCoE channel's";
  EXPECT_EQ(r.field(0, 24), 50u);
  EXPECT_EQ(r.field(0, 28), 100u);
  EXPECT_EQ(r.name(0), "Port 0 Channel 0");
  EXPECT_EQ(r.name(5), std::string(31, 'n')) << "cut to the field";
  EXPECT_EQ(cimtest::hex8(r.bytes.data() + 12 + 132 * 5 + 12).substr(0, 16), "02001F2B0C150000") << "6 bytes";
  EXPECT_EQ(r.field(15, 4), 15u) << "the 16th entry is the 16th channel";

  const ConvergedPorts second = convergedPorts(t.lab, 1);
  PortRecord other;
  ASSERT_EQ(s.GetChannelMgmtPortInfo(str(second.nic0), other.bytes.data()), 0u);
  EXPECT_EQ(other.word(4), 3u) << "AB12345's own three";
  PortRecord none;
  EXPECT_EQ(s.GetChannelMgmtPortInfo("FFFFFFFFFFFFFFFF", none.bytes.data()), 1u);

  TwoAdapters serialless;
  json& p = serialless.port("VIVOVUZ_EthernetPort", serialless.ports.nic0);
  p["OtherIdentifyingInfo"]["string[]"][0] = "";
  MethodHost u(serialless.fixture);
  CimClientApi v = u.Session();
  EXPECT_EQ(v.GetChannelMgmtPortInfo(str(serialless.ports.nic0), none.bytes.data()), 1u)
      << "without a serial every adapter's channels would be listed";
}

TEST(CimChannelMgmtPortInfo, UmcFunctions) {
  TwoAdapters t(kUmcOnly);
  MethodHost h(t.fixture);
  CimClientApi s = h.Session();
  PortRecord r;
  ASSERT_EQ(s.GetChannelMgmtPortInfo(str(t.ports.nic0), r.bytes.data()), 0u);
  EXPECT_EQ(r.word(0), 13u);
  ASSERT_EQ(r.word(4), 3u) << "NIC, iSCSI, FCoE; the virtual functions (255) take no entry";
  std::vector<uint32_t> types;
  for (uint32_t c = 0; c < 3; ++c) types.push_back(r.field(c, 0));
  EXPECT_EQ(types, (std::vector<uint32_t>{1, 4, 2}));
  EXPECT_EQ(cimtest::hex8(r.bytes.data() + 12 + 12).substr(0, 12), t.ports.nic0Mac);
  EXPECT_EQ(r.field(0, 28), 100u);
  const ConvergedPorts second = convergedPorts(t.lab, 1);
  PortRecord other;
  ASSERT_EQ(s.GetChannelMgmtPortInfo(str(second.nic0), other.bytes.data()), 0u);
  EXPECT_EQ(other.word(4), 3u) << "AB1234's functions are not AB12345's";
}

TEST(CimChannelMgmtPortInfo, Set) {
  const ConvergedPorts cna = convergedPorts();
  PortRecord r;
  const uint32_t types[] = {1, 2, 0, 1};
  for (uint32_t c = 0; c < 4; ++c) {
    r.setField(c, 0, types[c]);
    r.setField(c, 8, 1);
    r.setField(c, 20, 100 + c);
    r.setField(c, 24, 10 * c);
    r.setField(c, 28, 50 + c);
    r.setField(c, 64, 200 + c);
  }
  plat::StoreU32(r.bytes.data(), 4, 4);
  struct Row {
    uint32_t mask;
    const char* method;  // null: nothing sent
    uint32_t status;
    std::vector<std::pair<std::string, std::string>> params;  // after Target
  };
  const std::vector<Row> rows = {
      {0x5, nullptr, 0, {}},
      {0x4, "SetCMLPVIDs", 0, {{"LPVIDValues", "[\"100\",\"101\",\"103\"]"}}},
      {0x20, "SetCMLPVIDs", 0, {{"LPVIDValues", "[\"200\",\"201\",\"202\",\"203\"]"}}},
      {0x8, "SetCMBandwidths", 0, {{"MinBWValues", "[\"0\",\"10\",\"30\"]"}, {"MaxBWValues", "[\"50\",\"51\",\"53\"]"}}},
      {0x10, "SetCMChannelType", 0, {{"ChannelType1", "\"2\""}, {"ChannelType2", "\"0\""}}},
      {0x40, nullptr, 1, {}},
  };
  for (const Row& row : rows) {
    MethodHost h(baseHost(cimsim::BaseHost::Converged));
    CimClientApi s = h.Session();
    plat::StoreU32(r.bytes.data(), 0, row.mask);
    EXPECT_EQ(s.SetChannelMgmtPortInfo(str(cna.nic0), r.bytes.data()), row.status) << row.mask;
    const std::vector<json> calls = h.Requests("InvokeMethod");
    ASSERT_EQ(calls.size(), row.method ? 1u : 0u) << row.mask;
    if (!row.method) continue;
    EXPECT_EQ(calls[0].value("method", ""), row.method);
    std::vector<std::pair<std::string, std::string>> params = paramsOf(calls[0]);
    EXPECT_EQ(params.front().first, "Target");
    params.erase(params.begin());
    EXPECT_EQ(params, row.params) << row.mask;
  }
  // UMC: the link states go to the installation service.
  TwoAdapters umc(kUmcOnly);
  MethodHost u(umc.fixture);
  CimClientApi t = u.Session();
  plat::StoreU32(r.bytes.data(), 0, 0x1);
  ASSERT_EQ(t.SetChannelMgmtPortInfo(str(umc.ports.nic0), r.bytes.data()), 0u);
  const std::vector<json> calls = u.Requests("InvokeMethod", "SetUMCLinkStates");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(paramsOf(calls[0])[1], (std::pair<std::string, std::string>{"EnableStates", "[\"1\",\"1\",\"1\",\"1\"]"}));
  json fixture = baseHost(cimsim::BaseHost::Converged);
  methodScript(fixture, "VIVOVUZ_ChannelMgmtService", "SetCMLPVIDs")["return"] = 40004;
  MethodHost refused(fixture);
  CimClientApi v = refused.Session();
  plat::StoreU32(r.bytes.data(), 0, 0x4);
  EXPECT_EQ(v.SetChannelMgmtPortInfo(str(cna.nic0), r.bytes.data()), 4u);
}

}  // namespace
}  // namespace channelstest
