// Settings over CIM: optimized-access LUNs (listing, one LUN on and off,
// every LUN of a pair off), link reconfiguration of a converged adapter,
// an FC port's priority setting data, and the older FCoE chip's CEE
// parameters.
#include "CimPortMethodTest.h"

using namespace cimtest;
using cim::CimClientApi;
using kvtcim::Array;
using kvtcim::CIMInstance;

namespace settingstest {
namespace {

struct OasPair {
  std::string port, target;
  std::string id(const char* kind, int lun) const {
    return std::string("KVT:Brtway:") + kind + ":" + port + ":" + target + ":" + std::to_string(lun);
  }
};
OasPair oasPair() {
  const simhw::Lab lab = cimsim::baseLab(cimsim::BaseHost::Fc);
  const simhw::Function& f = lab.adapters[0].ports[0].functions[0];
  return {cimsim::wwnHex(f.fc.wwpn), cimsim::wwnHex(f.fc.targets.at(0).wwpn)};
}

std::vector<std::string> idsOf(const Array<CIMInstance>& instances) {
  std::vector<std::string> out;
  for (const CIMInstance& i : instances) out.push_back(prop(i, "InstanceID"));
  return out;
}

TEST(CimOas, ListingNeedsTheDriversMarker) {
  const OasPair p = oasPair();
  json fixture = baseHost(cimsim::BaseHost::Fc);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  Array<CIMInstance> list;
  ASSERT_EQ(s.GetOASLunList(str(p.port), str(p.port), str(p.target), list), 0u);
  EXPECT_EQ(idsOf(list), (std::vector<std::string>{p.id("Config", 1), p.id("Driver", 1), p.id("Config", 10)}));
  // A virtual port's listing: the physical port's ids suffice.
  Array<CIMInstance> virtualList;
  ASSERT_EQ(s.GetOASLunList("FFFFFFFFFFFFFFFF", str(p.port), str(p.target), virtualList), 0u)
      << "an unclassified port reads the FC class";
  EXPECT_EQ(virtualList.size(), 3u);
  Array<CIMInstance> none;
  EXPECT_EQ(s.GetOASLunList(str(p.port), str(p.port), "5000001F2BFFFFFF", none), 0u);
  EXPECT_EQ(none.size(), 0u);

  removeInstances(fixture, [](const json& i) {
    return i["properties"].value("InstanceID", "").find("EnableBway") != std::string::npos;
  });
  MethodHost u(fixture);
  CimClientApi t = u.Session();
  Array<CIMInstance> unmarked;
  EXPECT_EQ(t.GetOASLunList(str(p.port), str(p.port), str(p.target), unmarked), 2u);
  EXPECT_EQ(unmarked.size(), 3u) << "the instances stay appended";

  const ConvergedPorts cna = convergedPorts();
  MethodHost c(baseHost(cimsim::BaseHost::Converged));
  CimClientApi v = c.Session();
  EXPECT_EQ(v.GetOASLunList(str(cna.nic0), str(cna.nic0), str(p.target), none), 251u);
  EXPECT_EQ(c.Count("EnumerateInstances", "VIVOVUZ_DriverParameterSettingData"), 0u);
  EXPECT_EQ(c.Count("EnumerateInstances", "REDIVU_DriverParams"), 0u);
  // An FCoE port reads the converged class.
  EXPECT_EQ(v.GetOASLunList(str(cna.fcoe0), str(cna.fcoe0), str(p.target), none), 2u) << "no marker there";
  EXPECT_EQ(c.Count("EnumerateInstances", "VIVOVUZ_DriverParameterSettingData"), 1u);

  MethodHost w(baseHost(cimsim::BaseHost::Fc));
  w.host.server.addFault(unreadable("REDIVU_DriverParams", "InstanceID"));
  CimClientApi x = w.Session();
  EXPECT_EQ(x.GetOASLunList(str(p.port), str(p.port), str(p.target), none), 1u) << "absorbed, not thrown";
}

TEST(CimOas, OneLunOnAndOff) {
  const OasPair p = oasPair();
  json fixture = baseHost(cimsim::BaseHost::Fc);
  // LUN 10's id listed before LUN 1's: it holds LUN 1's id as a prefix.
  json& ten = instanceWith(fixture, "REDIVU_DriverParams", "InstanceID", p.id("Config", 10));
  json tenCopy = ten;
  removeInstances(fixture, [&](const json& i) { return i == tenCopy; });
  fixture["instances"].insert(fixture["instances"].begin(), tenCopy);
  MethodHost h(fixture);
  CimClientApi s = h.Session();

  ASSERT_EQ(s.SetOASLunState(str(p.id("Config", 3)), 3, 1, "REDIVU_DriverParams"), 0u);
  const std::vector<json> created = h.Requests("CreateInstance");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["properties"], json({{"InstanceID", p.id("Config", 3)}}));

  ASSERT_EQ(s.SetOASLunState(str(p.id("Config", 1)), 1, 0, "REDIVU_DriverParams"), 0u);
  const std::vector<json> deleted = h.Requests("DeleteInstance");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_NE(deleted[0].value("path", "").find(p.id("Config", 1) + "\""), std::string::npos) << deleted[0].dump();
  Array<CIMInstance> list;
  ASSERT_EQ(s.GetOASLunList(str(p.port), str(p.port), str(p.target), list), 0u);
  EXPECT_EQ(idsOf(list), (std::vector<std::string>{p.id("Config", 10), p.id("Driver", 1), p.id("Config", 3)}));

  EXPECT_EQ(s.SetOASLunState(str(p.id("Config", 1)), 1, 0, "REDIVU_DriverParams"), 412u) << "gone";
  EXPECT_EQ(h.Count("DeleteInstance"), 1u);
}

TEST(CimOas, EveryLunOfThePairOff) {
  const OasPair p = oasPair();
  {
    TimeoutsSeen seen;
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    CimClientApi s = h.Session();
    ASSERT_EQ(s.SetOASLunState(str(p.id("Config", 1)), -1, 0, "REDIVU_DriverParams"), 0u);
    const std::vector<json> calls = h.Requests("InvokeMethod", "DisableAllBrtwayLuns");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(paramsOf(calls[0]),
              (std::vector<std::pair<std::string, std::string>>{
                  {"InitiatorWWPN", "\"" + p.port + "\""}, {"TargetWWPN", "\"" + p.target + "\""}, {"Option", "\"1\""}}));
    EXPECT_EQ(calls[0]["params"][2]["type"], "uint8");
    EXPECT_EQ(seen.invoke(), 600000u) << "30 times the session's 20 s";
    Array<CIMInstance> list;
    ASSERT_EQ(s.GetOASLunList(str(p.port), str(p.port), str(p.target), list), 0u);
    EXPECT_EQ(idsOf(list), (std::vector<std::string>{p.id("Driver", 1)})) << "the persistent ones are off";
    ASSERT_EQ(s.SetOASLunState(str(p.id("Driver", 1)), -1, 0, "REDIVU_DriverParams"), 0u);
    EXPECT_EQ(h.Requests("InvokeMethod", "DisableAllBrtwayLuns").back()["params"][2]["value"], "0");

    h.Forget();
    EXPECT_EQ(s.SetOASLunState(str(p.id("Config", 1)), -1, 1, "REDIVU_DriverParams"), 4u);
    EXPECT_EQ(s.SetOASLunState("KVT:Brtway:Config", -1, 0, "REDIVU_DriverParams"), 4u) << "no pair in the id";
    EXPECT_TRUE(h.Requests().empty());
  }
  struct Row {
    json returnType, value;
    uint32_t status;
  };
  for (const Row& row : std::vector<Row>{{"uint32", 40375, 375}, {"uint16", 0, 1}}) {
    json fixture = baseHost(cimsim::BaseHost::Fc);
    json& script = methodScript(fixture, "REDIVU_FCHBADriverParamService", "DisableAllBrtwayLuns");
    script["returnType"] = row.returnType;
    script["return"] = row.value;
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    EXPECT_EQ(s.SetOASLunState(str(p.id("Config", 1)), -1, 0, "REDIVU_DriverParams"), row.status) << row.value;
  }
  // The converged class goes through the converged service.
  json fixture = baseHost(cimsim::BaseHost::Converged);
  MethodHost c(fixture);
  CimClientApi s = c.Session();
  const ConvergedPorts cna = convergedPorts();
  ASSERT_EQ(s.SetOASLunState(str("KVT:Brtway:Driver:" + cna.fcoe0 + ":" + p.target + ":2"), -1, 0,
                             "VIVOVUZ_DriverParameterSettingData"),
            0u);
  const std::vector<json> calls = c.Requests("InvokeMethod", "DisableAllBrtwayLuns");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].value("path", "").find("VIVOVUZ_DriverParameterService"), 12u) << calls[0].dump();
  removeInstancesOf(fixture, "REDIVU_FCHBADriverParamService");
  MethodHost g(fixture);
  CimClientApi t = g.Session();
  EXPECT_EQ(t.SetOASLunState(str(p.id("Config", 1)), -1, 0, "REDIVU_DriverParams"), 412u) << "no service";
}

// ---- Link reconfiguration ------------------------------------------------------

json& linkData(json& fixture, const std::string& which, const std::string& serial) {
  return instanceWith(fixture, "VIVOVUZ_LinkReConfigSettingData", "InstanceID",
                      "VIVOVUZ:LinkReConfig:" + which + ":" + serial)["properties"];
}

TEST(CimLinkReConfig, ActiveConfiguredAndOffered) {
  const ConvergedPorts cna = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  // A longer serial's configured data ahead of the adapter's own.
  const json longer = {{"class", "VIVOVUZ_LinkReConfigSettingData"},
                       {"properties",
                        {{"InstanceID", "VIVOVUZ:LinkReConfig:Config:" + cna.serial + "5"}, {"LinkID", {{"uint32", 99}}}}}};
  fixture["instances"].insert(fixture["instances"].begin(), longer);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  cim::CimLinkReConfigInfo info;
  std::memset(&info, 0xEE, sizeof info);
  ASSERT_EQ(s.GetPortLinkReConfigInfo(str(cna.nic0), info), 0u);
  EXPECT_EQ(info.activeId, 1u);
  EXPECT_EQ(info.configuredId, 2u) << "not the longer serial's 99";
  ASSERT_EQ(info.count, 3u);
  const std::vector<std::pair<uint32_t, std::string>> offered = {{1, "2 x 25G"}, {2, "4 x 10G"}, {4, "1 x 100G"}};
  for (size_t i = 0; i < offered.size(); ++i) {
    EXPECT_EQ(info.configs[i].id, offered[i].first);
    EXPECT_STREQ(info.configs[i].description, offered[i].second.c_str());
  }
  EXPECT_EQ(info.configs[3].id, 0xEEEEEEEEu);

  // Forty on offer: 32, descriptions cut to 31 characters; none on offer.
  json many = baseHost(cimsim::BaseHost::Converged);
  json ids = json::array(), descriptions = json::array();
  for (int i = 0; i < 40; ++i) {
    ids.push_back(i + 1);
    descriptions.push_back(std::string(40, static_cast<char>('a' + i % 26)));
  }
  linkData(many, "Active", cna.serial)["AvailLinkConfigID"] = {{"uint32[]", ids}};
  linkData(many, "Active", cna.serial)["AvailLinkConfigDesc"] = {{"string[]", descriptions}};
  MethodHost m(many);
  CimClientApi t = m.Session();
  ASSERT_EQ(t.GetPortLinkReConfigInfo(str(cna.nic0), info), 0u);
  EXPECT_EQ(info.count, 32u);
  EXPECT_EQ(info.configs[31].id, 32u);
  EXPECT_EQ(std::string(info.configs[31].description), std::string(31, 'f'));

  json bare = baseHost(cimsim::BaseHost::Converged);
  linkData(bare, "Active", cna.serial).erase("AvailLinkConfigID");
  MethodHost b(bare);
  CimClientApi u = b.Session();
  ASSERT_EQ(u.GetPortLinkReConfigInfo(str(cna.nic0), info), 0u);
  EXPECT_EQ(info.count, 0u);

  // Descriptions fewer than the ids: 1 after the entries that have both.
  json short_ = baseHost(cimsim::BaseHost::Converged);
  linkData(short_, "Active", cna.serial)["AvailLinkConfigDesc"] = {{"string[]", json::array({"only"})}};
  MethodHost d(short_);
  CimClientApi v = d.Session();
  EXPECT_EQ(v.GetPortLinkReConfigInfo(str(cna.nic0), info), 1u);
  EXPECT_STREQ(info.configs[0].description, "only");

  // A reply the client cannot read: 1, nothing thrown.
  MethodHost w(baseHost(cimsim::BaseHost::Converged));
  w.host.server.addFault(unreadable("VIVOVUZ_LinkReConfigSettingData", "InstanceID"));
  CimClientApi x = w.Session();
  EXPECT_EQ(x.GetPortLinkReConfigInfo(str(cna.nic0), info), 1u);
  EXPECT_EQ(x.SetPortLinkReConfigInfo(str(cna.nic0), 1, 0), 1u);
}

TEST(CimLinkReConfig, WithoutASerialNothingIsReadOrWritten) {
  const ConvergedPorts cna = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  for (json* port : instancesOf(fixture, "VIVOVUZ_EthernetPort"))
    if ((*port)["properties"]["DeviceID"] == cna.nic0) (*port)["properties"].erase("IdentifyingDescriptions");
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  cim::CimLinkReConfigInfo info{};
  info.count = 77;
  EXPECT_EQ(s.GetPortLinkReConfigInfo(str(cna.nic0), info), 1u);
  EXPECT_EQ(s.SetPortLinkReConfigInfo(str(cna.nic0), 2, 0), 1u);
  EXPECT_EQ(info.count, 77u);
  EXPECT_EQ(h.Count("EnumerateInstances", "VIVOVUZ_LinkReConfigSettingData"), 0u);
  EXPECT_EQ(h.Count("ModifyInstance"), 0u);
  cim::CimLinkReConfigInfo none{};
  EXPECT_EQ(s.GetPortLinkReConfigInfo("FFFFFFFFFFFFFFFF", none), 412u) << "no port";
}

TEST(CimLinkReConfig, NextConfigurationOrTheFactoryDefault) {
  const ConvergedPorts cna = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  ASSERT_EQ(s.SetPortLinkReConfigInfo(str(cna.nic0), 7, 0), 0u) << "an id not on offer goes to the provider";
  ASSERT_EQ(s.SetPortLinkReConfigInfo(str(cna.nic0), 9, 0x101), 0u) << "the low byte asks the factory default";
  const std::vector<json> writes = h.Requests("ModifyInstance");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_NE(writes[0].value("path", "").find("Config:" + cna.serial), std::string::npos);
  EXPECT_EQ(writes[0]["properties"]["LinkID"], "7");
  EXPECT_EQ(writes[1]["properties"]["FactoryDefault"], "1");
  EXPECT_EQ(writes[1]["properties"]["LinkID"], "7") << "the id is left as it is";
  const cimsim::Store after = h.host.server.store();
  for (const cimsim::Instance& i : after.instances) {
    const cimsim::Property* id = i.find("InstanceID");
    if (id && id->value.items[0] == "VIVOVUZ:LinkReConfig:Config:" + cna.serial) {
      EXPECT_EQ(i.find("FactoryDefault")->value.type, "sint32");
    }
  }

  linkData(fixture, "Config", cna.serial).erase("FactoryDefault");
  MethodHost f(fixture);
  CimClientApi t = f.Session();
  EXPECT_EQ(t.SetPortLinkReConfigInfo(str(cna.nic0), 9, 1), 1u);
  EXPECT_EQ(f.Count("ModifyInstance"), 0u);
  EXPECT_EQ(t.SetPortLinkReConfigInfo(str(cna.fcoe0), 9, 0), 412u) << "not an Ethernet port";
}

// ---- Priority ----------------------------------------------------------------

TEST(CimPriority, LevelAndValueOfThePortsSettingData) {
  const FcPorts fc = fcPorts();
  json fixture = baseHost(cimsim::BaseHost::Fc);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  ASSERT_EQ(s.SetPriorityLevel(str(fc.port1), "High"), 0u);
  ASSERT_EQ(s.SetTidemarkPriority(str(fc.port1), 6), 0u);
  const std::vector<json> writes = h.Requests("ModifyInstance");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_NE(writes[0].value("path", "").find("Priority:" + fc.port1), std::string::npos);
  EXPECT_EQ(writes[0]["properties"]["PriorityLevel"], "High");
  EXPECT_EQ(writes[1]["properties"]["PriorityValue"], "6");

  EXPECT_EQ(s.SetPriorityLevel("FFFFFFFFFFFFFFFF", "Low"), 412u);
  EXPECT_EQ(s.SetTidemarkPriority("FFFFFFFFFFFFFFFF", 1), 412u);
  for (const char* missing : {"PriorityLevel", "PriorityValue"}) {
    json edited = baseHost(cimsim::BaseHost::Fc);
    instanceWith(edited, "REDIVU_PriorityLevelSettingData", "ElementName", "Priority " + fc.port1)["properties"].erase(
        missing);
    MethodHost e(edited);
    CimClientApi t = e.Session();
    EXPECT_EQ(t.SetPriorityLevel(str(fc.port1), "Medium"), std::string(missing) == "PriorityLevel" ? 1u : 0u);
    EXPECT_EQ(t.SetTidemarkPriority(str(fc.port1), 2), std::string(missing) == "PriorityValue" ? 1u : 0u);
    EXPECT_EQ(e.Count("ModifyInstance"), 1u) << missing << ": only the setter that has its property writes";
  }
}

// ---- CEE parameters ----------------------------------------------------------

TEST(CimCee, ParametersThenTheCallersThenTheFirmware) {
  const simhw::Lab lab = ceeLab();
  const std::string port0 = cimsim::wwnHex(lab.adapters[0].ports[0].functions[0].fc.wwpn);
  const std::string port1 = cimsim::wwnHex(lab.adapters[0].ports[1].functions[0].fc.wwpn);
  json fixture = ceeHost();
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  Array<CIMInstance> result;
  result.append(CIMInstance(kvtcim::CIMName("Caller_Class")));
  ASSERT_EQ(s.GetOstrelParams(str(port0), result), 0u);
  ASSERT_EQ(result.size(), 6u);
  const std::string prefix = "REDIVU:CEE:" + port0 + ":";
  EXPECT_EQ(idsOf(result)[0], prefix + "PauseType");
  EXPECT_EQ(idsOf(result)[3], prefix + "UifPortType");
  EXPECT_EQ(result[4].getClassName().getString(), str("Caller_Class"));
  EXPECT_EQ(idsOf(result)[5], "REDIVU:CEE Firmware " + port0);

  // Only the other port's parameters: 249; none at all: 412, though the
  // firmware identities are there.
  json others = ceeHost();
  removeInstances(others, [&](const json& i) {
    return i["class"] == "REDIVU_CEEDriverParameter" && i["properties"]["InstanceID"].get<std::string>().find(port0) !=
                                                            std::string::npos;
  });
  MethodHost o(others);
  CimClientApi t = o.Session();
  Array<CIMInstance> mine;
  EXPECT_EQ(t.GetOstrelParams(str(port0), mine), 249u);
  removeInstancesOf(others, "REDIVU_CEEDriverParameter");
  MethodHost n(others);
  CimClientApi u = n.Session();
  Array<CIMInstance> nothing;
  EXPECT_EQ(u.GetOstrelParams(str(port1), nothing), 412u);
  EXPECT_EQ(nothing.size(), 1u) << "the firmware identity was appended";
}

TEST(CimCee, OneParameterOfThePortWhoseIdIsTheText) {
  const simhw::Lab lab = ceeLab();
  const std::string port0 = cimsim::wwnHex(lab.adapters[0].ports[0].functions[0].fc.wwpn);
  MethodHost h(ceeHost());
  CimClientApi s = h.Session();
  ASSERT_EQ(s.SetOstrelParam(str(port0), 7, -1), 0u);
  const std::vector<json> calls = h.Requests("InvokeMethod", "CEESetDriverParameter");
  ASSERT_EQ(calls.size(), 1u);
  const auto params = paramsOf(calls[0]);
  ASSERT_EQ(params.size(), 3u);
  EXPECT_NE(params[0].second.find("DeviceID=\\\"" + port0 + "\\\""), std::string::npos) << params[0].second;
  EXPECT_EQ(params[1], (std::pair<std::string, std::string>{"strParam", "\"UifPortType\""}));
  EXPECT_EQ(params[2], (std::pair<std::string, std::string>{"strValue", "\"-1\""}));
  for (const auto& [kind, name] : std::vector<std::pair<uint32_t, std::string>>{
           {1, "PauseType"}, {2, "PfcPriority"}, {3, "FcoePriority"}, {0, "UifPortType"}}) {
    ASSERT_EQ(s.SetOstrelParam(str(port0), kind, 65536), 0u);
    EXPECT_EQ(paramsOf(h.Requests("InvokeMethod", "CEESetDriverParameter").back())[1].second, "\"" + name + "\"");
  }
  EXPECT_EQ(s.SetOstrelParam(str(port0.substr(0, 15)), 1, 1), 301u) << "a prefix is no port";
  EXPECT_EQ(s.SetOstrelParam(str(lower(port0)), 1, 1), 301u);
  EXPECT_EQ(h.Requests("InvokeMethod", "CEESetDriverParameter").size(), 5u);
}

}  // namespace
}  // namespace settingstest
