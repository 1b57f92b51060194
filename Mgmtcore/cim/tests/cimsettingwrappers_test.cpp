// The driver-parameter and optimized-access LUN wrappers over CIM: both
// providers' parameter shapes into the table, the room of the caller's
// table, the set with its priority path; the OAS lists (physical and
// through a virtual port, both stores, both versions) and the setters'
// gates, stores and identifiers.
#include "CimWrapperTest.h"

using namespace cimtest;
using namespace cim;

namespace settingwrapperstest {
namespace {

// ---- Driver parameters -------------------------------------------------------------

json setting(const std::string& owner, const std::string& name, const std::string& kind, unsigned value,
             const char* element = nullptr) {
  return {{"class", "VIVOVUZ_DriverParameterSettingData"},
          {"properties",
           {{"InstanceID", "VIVOVUZ:DriverParam:" + owner + ":" + name + ":" + kind},
            {"ParameterName", name},
            {"ElementName", element ? element : kind.c_str()},
            {"Value", {{"uint32", value}}},
            {"ChangeableType", {{"uint16", 1}}}}}};
}

// A converged host whose FCoE port has exactly these settings.
json convergedWith(const std::vector<json>& settings) {
  const ConvergedPorts cna = convergedPorts();
  json fixture = baseHost(cimsim::BaseHost::Converged);
  removeInstances(fixture, [&](const json& i) {
    return i.value("class", "") == "VIVOVUZ_DriverParameterSettingData" &&
           i["properties"].value("InstanceID", "").find(cna.fcoe0) != std::string::npos;
  });
  for (const json& s : settings) fixture["instances"].push_back(s);
  return fixture;
}

std::vector<RM_DriverParamEntry> readParams(const json& fixture, const std::string& port, uint32_t global,
                                            uint32_t room, uint32_t* status = nullptr) {
  MethodHost h(fixture);
  std::vector<RM_DriverParamEntry> entries(room + 1);
  std::memset(entries.data(), 0, entries.size() * sizeof(RM_DriverParamEntry));
  uint32_t count = room;
  const uint32_t s = CimGetDriverParams(entryOf(h), portId(port), global, entries.data(), &count);
  if (status) *status = s;
  entries.resize(s == 0 ? count : 0);
  return entries;
}

TEST(CimDriverParamWrappers, ConvergedSettingsGatherByName) {
  const std::string p = convergedPorts().fcoe0;
  std::vector<RM_DriverParamEntry> e =
      readParams(convergedWith({setting(p, "LinkSpeed", "Current", 0), setting(p, "LinkSpeed", "Maximum", 16),
                                setting(p, "LinkSpeed", "Default", 0)}),
                 p, 0, 4);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(field(e[0].Name), "LinkSpeed");
  EXPECT_EQ(e[0].CurrentValue, 0u);
  EXPECT_EQ(e[0].HighLimit, 16u);
  EXPECT_EQ(e[0].DefaultValue, 0u);
  EXPECT_EQ(e[0].Flags, 1u);
  EXPECT_EQ(e[0].Activation, 1u);

  // A name inside another gathers only its own settings, in either order.
  const std::vector<json> lim = {setting(p, "Lim", "Current", 1), setting(p, "Lim", "Maximum", 2)};
  const std::vector<json> limit = {setting(p, "Limit", "Current", 10), setting(p, "Limit", "Maximum", 20)};
  for (bool limFirst : {true, false}) {
    std::vector<json> all = limFirst ? lim : limit;
    for (const json& s : limFirst ? limit : lim) all.push_back(s);
    e = readParams(convergedWith(all), p, 0, 4);
    ASSERT_EQ(e.size(), 2u) << limFirst;
    const RM_DriverParamEntry& l = field(e[0].Name) == "Lim" ? e[0] : e[1];
    const RM_DriverParamEntry& m = field(e[0].Name) == "Lim" ? e[1] : e[0];
    EXPECT_EQ(field(l.Name), "Lim");
    EXPECT_EQ(l.CurrentValue, 1u);
    EXPECT_EQ(l.HighLimit, 2u);
    EXPECT_EQ(field(m.Name), "Limit");
    EXPECT_EQ(m.CurrentValue, 10u);
    EXPECT_EQ(m.HighLimit, 20u);
  }

  // A maximum marked current in its ElementName also gives the current
  // value; the fixture's three parameters, global too.
  e = readParams(convergedWith({setting(p, "Depth", "Maximum", 64, "Current"), setting(p, "Depth", "Minimum", 1)}), p,
                 0, 4);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].CurrentValue, 64u);
  EXPECT_EQ(e[0].LowLimit, 1u);
  EXPECT_EQ(readParams(baseHost(cimsim::BaseHost::Converged), p, 1, 4).size(), 3u);
}

TEST(CimDriverParamWrappers, RoomFcProviderAndFailures) {
  // Room for 1 of 3: 7 with the count, nothing written.
  const std::string p = convergedPorts().fcoe0;
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  std::vector<RM_DriverParamEntry> entries(2);
  std::memset(entries.data(), 0xEE, 2 * sizeof(RM_DriverParamEntry));
  uint32_t count = 1;
  EXPECT_EQ(CimGetDriverParams(entryOf(h), portId(p), 0, entries.data(), &count), 7u);
  EXPECT_EQ(count, 3u);
  const auto* bytes = reinterpret_cast<const uint8_t*>(entries.data());
  EXPECT_TRUE(std::all_of(bytes, bytes + 2 * sizeof(RM_DriverParamEntry), [](uint8_t b) { return b == 0xEE; }));

  // The FC provider's instances, one entry each; the default of the port or
  // the global one.
  const FcPorts fc = fcPorts();
  json fixture = baseHost(cimsim::BaseHost::Fc);
  json& verbose = instanceWith(fixture, "REDIVU_DriverParams", "paramname", "log-verbose")["properties"];
  verbose.update({{"paramname", "LogErrors"},
                  {"lowRange", {{"uint32", 0}}},
                  {"highRange", {{"uint32", 0x7F}}},
                  {"def", {{"uint32", 3}}},
                  {"glbl", {{"uint32", 5}}}});
  instanceWith(fixture, "REDIVU_DriverParamGlobal", "paramname", "log-verbose")["properties"]["glbl"] = {{"uint32", 5}};
  std::vector<RM_DriverParamEntry> e = readParams(fixture, fc.port0, 0, 8);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(field(e[0].Name), "LogErrors");
  EXPECT_EQ(e[0].DefaultValue, 3u);
  EXPECT_EQ(e[0].HighLimit, 0x7Fu);
  EXPECT_EQ(field(e[0].HelpText), "Verbose logging bit-mask");
  e = readParams(fixture, fc.port0, 1, 8);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].DefaultValue, 5u);

  // A converged provider asked for an FC port converts per instance.
  json mixed = mixedHost();
  const std::string fcPort = cimsim::wwnHex(mixedLab().adapters[0].ports[0].functions[0].fc.wwpn);
  EXPECT_EQ(readParams(mixed, fcPort, 0, 8).size(), 3u);

  uint32_t status = 0;
  readParams(fixture, "1000FFFFFFFFFFFF", 0, 8, &status);
  EXPECT_NE(status, 0u) << "no such port";
}

TEST(CimDriverParamWrappers, SetWithThePriorityPathFirst) {
  const FcPorts fc = fcPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Fc));
  EXPECT_EQ(CimSetDriverParam(entryOf(h), portId(fc.port0), "link-speed=8", 4), 1u) << "another scope";
  ASSERT_EQ(CimSetDriverParam(entryOf(h), portId(fc.port0), "link-speed=8", 3), 0u);
  std::vector<json> calls = h.Requests("InvokeMethod", "SetDriverParameter");
  ASSERT_EQ(calls.size(), 1u);
  h.Forget();
  // The level setter takes it: no driver-parameter call.
  ASSERT_EQ(CimSetDriverParam(entryOf(h), portId(fc.port0), "BwayPriority=64", 0), 0u);
  EXPECT_EQ(h.Count("InvokeMethod", "SetDriverParameter"), 0u);
  EXPECT_EQ(h.Count("ModifyInstance"), 1u);
  // No level holds 0: the general path.
  h.Forget();
  CimSetDriverParam(entryOf(h), portId(fc.port0), "BwayPriority=0", 0);
  EXPECT_EQ(h.Count("InvokeMethod", "SetDriverParameter"), 1u);
  EXPECT_EQ(h.Count("ModifyInstance"), 0u);
}

// ---- Optimized-access LUNs -----------------------------------------------------------

constexpr const char* kPhys = "1000001F2BA00001";
constexpr const char* kVport = "2801001F2BA00001";

template <class Entry>
struct OasList {
  explicit OasList(uint32_t room, size_t head) : bytes(head + room * sizeof(Entry) + sizeof(Entry), 0xEE), head(head) {
    plat::StoreU32(bytes.data(), head - 4, room);
  }
  uint32_t count() const { return plat::LoadU32(bytes.data(), head - 4); }
  const Entry& at(size_t i) const { return *reinterpret_cast<const Entry*>(bytes.data() + head + i * sizeof(Entry)); }
  std::vector<uint8_t> bytes;
  size_t head;
};
using V1 = OasList<RM_OASLunEntry>;
using V2 = OasList<RM_OASLunEntryV2>;

template <class Entry>
std::vector<std::string> lunsOf(const OasList<Entry>& l) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < l.count(); ++i) {
    const Entry& e = l.at(i);
    char t[48];
    std::snprintf(t, sizeof t, "%02X%02X/%u%s", e.fcpLun[0], e.fcpLun[1], e.osLun[0], e.oasState ? "*" : "");
    std::string s = t;
    if constexpr (std::is_same_v<Entry, RM_OASLunEntryV2>) s += ":" + std::to_string(e.priority);
    out.push_back(s);
  }
  return out;
}

TEST(CimOasWrappers, ThroughAVirtualPort) {
  MethodHost h(methodHost("vports"));
  const HBA_WWN phys = portId(kPhys), vport = portId(kVport), target = portId("5000001F2BE00003");
  using S = std::vector<std::string>;
  // Sorted by LUN number (invisible volumes are not listed); version 2 in
  // the volumes' order, a set-state id naming no priority (0).
  const S v1Expected[] = {{"0003/3", "0012/18*"}, {"0003/3*", "0012/18"}, {"0003/3", "0012/18"}};
  const S v2Expected[] = {{"0012/18*:0", "0003/3:0"}, {"0012/18:0", "0003/3*:64"}, {"0012/18:0", "0003/3:0"}};
  for (int option : {0, 1, 2}) {
    V1 v1(4, 4);
    ASSERT_EQ(CimGetOASLunList(entryOf(h), phys, vport, target, option,
                               reinterpret_cast<RM_OASLunList*>(v1.bytes.data())),
              0u);
    EXPECT_EQ(lunsOf(v1), v1Expected[option]) << option;
    V2 v2(4, 8);
    ASSERT_EQ(CimGetOASLunListV2(entryOf(h), phys, vport, target, option,
                                 reinterpret_cast<RM_OASLunListV2*>(v2.bytes.data())),
              0u);
    EXPECT_EQ(lunsOf(v2), v2Expected[option]) << option;
    EXPECT_EQ(plat::LoadU32(v2.bytes.data(), 0), 0u) << "the reserved word cleared";
  }
  // A target no volume names: an empty list.
  V1 none(2, 4);
  ASSERT_EQ(CimGetOASLunList(entryOf(h), phys, vport, portId("5000001F2BE00009"), 0,
                             reinterpret_cast<RM_OASLunList*>(none.bytes.data())),
            0u);
  EXPECT_EQ(none.count(), 0u);
}

// An FC host of one port whose first target has 'luns' LUNs, without OAS
// settings until added.
struct OasHost {
  explicit OasHost(uint32_t luns) {
    lab = simhw::LabBuilder().fcAdapter("fc0", 0xE200, 1).targets(0, 1, luns).build();
    cimsim::HostProfile p;
    p.user = kUser;
    p.password = kPassword;
    p.providerRevision = 10;  // the LUN fields' four digits
    fixture = cimsim::fixtureFromLab(lab, p);
    port = cimsim::wwnHex(lab.adapters[0].ports[0].functions[0].fc.wwpn);
    target = cimsim::wwnHex(lab.adapters[0].ports[0].functions[0].fc.targets[0].wwpn);
    removeInstances(fixture, [](const json& i) {
      return i["properties"].value("InstanceID", "").find("KVT:Brtway:") == 0;
    });
  }
  void add(const std::string& id) {
    fixture["instances"].push_back({{"class", "REDIVU_DriverParams"}, {"properties", {{"InstanceID", id}}}});
  }
  std::string id(const char* store, int lun) const {
    return std::string("KVT:Brtway:") + store + ":" + port + ":" + target + ":" + std::to_string(lun);
  }
  simhw::Lab lab;
  json fixture;
  std::string port, target;
};

TEST(CimOasWrappers, PhysicalPortRoomAndStores) {
  OasHost five(5);
  MethodHost h(five.fixture);
  V1 small(3, 4);
  EXPECT_EQ(CimGetOASLunList(entryOf(h), portId(five.port), portId(five.port), portId(five.target), 0,
                             reinterpret_cast<RM_OASLunList*>(small.bytes.data())),
            7u);
  EXPECT_EQ(small.count(), 5u);
  EXPECT_TRUE(std::all_of(small.bytes.begin() + 4, small.bytes.end(), [](uint8_t b) { return b == 0xEE; }));

  OasHost stores(8);
  stores.add(stores.id("Driver", 5));
  stores.add(stores.id("Config", 7));
  MethodHost m(stores.fixture);
  using S = std::vector<std::string>;
  for (int option : {0, 1, 2}) {
    V1 list(8, 4);
    ASSERT_EQ(CimGetOASLunList(entryOf(m), portId(stores.port), portId(stores.port), portId(stores.target), option,
                               reinterpret_cast<RM_OASLunList*>(list.bytes.data())),
              0u);
    S expected;
    for (int lun = 0; lun < 8; ++lun) {
      char t[16];
      const bool on = (option == 0 && lun == 5) || (option == 1 && lun == 7);
      std::snprintf(t, sizeof t, "00%02X/%d%s", lun, lun, on ? "*" : "");
      expected.push_back(t);
    }
    EXPECT_EQ(lunsOf(list), expected) << option;
    EXPECT_TRUE(list.at(8).fcpLun[0] == 0xEE) << "nothing past the room";
  }
}

TEST(CimOasWrappers, SettersGatesStoresAndIds) {
  OasHost base(8);
  const HBA_WWN port = portId(base.port), target = portId(base.target);
  {
    MethodHost h(base.fixture);
    EXPECT_EQ(CimSetOASLunState(entryOf(h), port, port, target, 5, 1, 3), 4u);
    RM_OASLunInfo info{1, 64, {0, 0}, 5, 1};
    EXPECT_EQ(CimSetOASLunInfo(entryOf(h), port, port, target, -1, &info), 4u);
    EXPECT_TRUE(h.Requests().empty()) << "another store: nothing sent";

    ASSERT_EQ(CimSetOASLunState(entryOf(h), port, port, target, 5, 1, 0), 0u);
    ASSERT_EQ(CimSetOASLunInfo(entryOf(h), port, port, target, 1, &info), 0u);
    info.oasState = 0;
    ASSERT_EQ(CimSetOASLunInfo(entryOf(h), port, port, target, 0, &info), 0u) << "the driver's LUN 5 off";
    const std::vector<json> created = h.Requests("CreateInstance");
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0]["properties"]["InstanceID"], base.id("Driver", 5));
    EXPECT_EQ(created[1]["properties"]["InstanceID"], base.id("Config", 5) + ":64");
    ASSERT_EQ(h.Count("DeleteInstance"), 1u);

    // Every LUN of the pair off through the service.
    ASSERT_EQ(CimSetOASLunState(entryOf(h), port, port, target, -1, 0, 0), 0u);
    const std::vector<json> off = h.Requests("InvokeMethod", "DisableAllBrtwayLuns");
    ASSERT_EQ(off.size(), 1u);
    EXPECT_NE(off[0].dump().find(base.port), std::string::npos) << off[0].dump();
  }
  {
    // Both stores: the configuration's failure is the answer, and both
    // were asked.
    MethodHost h(base.fixture);
    cimsim::Fault f = fault("cimError", "CreateInstance", "REDIVU_DriverParams", 11);
    f.when = "once";
    h.host.server.addFault(f);
    EXPECT_EQ(CimSetOASLunState(entryOf(h), port, port, target, 6, 1, 2), 417u);
    const std::vector<json> created = h.Requests("CreateInstance");
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].value("cimError", 0), 11) << "the configuration's, refused";
    EXPECT_EQ(created[1]["properties"]["InstanceID"], base.id("Driver", 6));
    std::set<std::string> ids;
    for (const cimsim::Instance& i : h.host.server.store().instances)
      if (const cimsim::Property* id = i.find("InstanceID")) ids.insert(id->value.items.at(0));
    EXPECT_EQ(ids.count(base.id("Config", 6)), 0u);
    EXPECT_EQ(ids.count(base.id("Driver", 6)), 1u);
  }
  {
    // EnableBway off: 23, nothing set.
    OasHost off(8);
    instanceWith(off.fixture, "REDIVU_DriverParams", "paramname", "EnableBway")["properties"]["Current"] = {{"uint32", 0}};
    MethodHost h(off.fixture);
    EXPECT_EQ(CimSetOASLunState(entryOf(h), port, port, target, 5, 1, 0), 23u);
    RM_OASLunInfo info{1, 0, {0, 0}, 5, 1};
    EXPECT_EQ(CimSetOASLunInfo(entryOf(h), port, port, target, 0, &info), 23u);
    EXPECT_EQ(h.Count("CreateInstance"), 0u);
  }
  {
    // An adapter without the capability: 2.
    OasHost incapable(8);
    for (json* chip : instancesOf(incapable.fixture, "REDIVU_Chip")) (*chip)["properties"]["OASCapability"] = {{"sint32", 0}};
    MethodHost h(incapable.fixture);
    EXPECT_EQ(CimSetOASLunState(entryOf(h), port, port, target, 5, 1, 0), 2u);
    RM_OASLunInfo info{1, 0, {0, 0}, 5, 1};
    EXPECT_EQ(CimSetOASLunInfo(entryOf(h), port, port, target, 0, &info), 0u) << "the info setter reads BrtwayCapability";
  }
  {
    // An Ethernet function: the state setter refuses it, the info setter
    // goes on with the converged class.
    const ConvergedPorts cna = convergedPorts();
    MethodHost h(baseHost(cimsim::BaseHost::Converged));
    const HBA_WWN nic = portId(cna.nic0);
    EXPECT_EQ(CimSetOASLunState(entryOf(h), nic, nic, target, 5, 1, 0), 251u);
    EXPECT_EQ(h.Count("EnumerateInstances", "VIVOVUZ_DriverParameterSettingData"), 0u);
    RM_OASLunInfo info{1, 0, {0, 0}, 5, 1};
    EXPECT_NE(CimSetOASLunInfo(entryOf(h), nic, nic, target, 0, &info), 251u);
    EXPECT_EQ(h.Count("EnumerateInstances", "VIVOVUZ_DriverParameterSettingData"), 1u);
  }
}

}  // namespace
}  // namespace settingwrapperstest
