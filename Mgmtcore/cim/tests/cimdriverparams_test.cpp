// Driver parameters over CIM: the instances read per port and globally by
// the two providers' models, the FC provider's SetDriverParameter with its
// value conversion, and the converged setting data's modify.
#include "CimManualClock.h"
#include "CimPortMethodTest.h"
#include "plat/clock.h"

using namespace cimtest;
using cim::CimClientApi;
using kvtcim::Array;
using kvtcim::CIMInstance;

namespace {

std::vector<std::string> texts(const Array<CIMInstance>& list, const char* name) {
  std::vector<std::string> out;
  for (const CIMInstance& i : list) out.push_back(prop(i, name));
  return out;
}

// The converged setting of a parameter and value kind of an owner (a port
// address or "Global").
json& setting(json& fixture, const std::string& owner, const std::string& name, const std::string& kind) {
  return instanceWith(fixture, "VIVOVUZ_DriverParameterSettingData", "InstanceID",
                      "VIVOVUZ:DriverParam:" + owner + ":" + name + ":" + kind)["properties"];
}

TEST(CimDriverParameters, ReadsByTheProvidersModel) {
  const FcPorts ports = fcPorts();
  json fixture = baseHost(cimsim::BaseHost::Fc);
  // Equal in any case counts; a DeviceID that merely holds the port does not.
  instanceWith(fixture, "REDIVU_DriverParams", "paramname", "topology")["properties"]["DeviceID"] = lower(ports.port0);
  json longer = instanceWith(fixture, "REDIVU_DriverParams", "paramname", "link-speed");
  longer["properties"]["DeviceID"] = ports.port0 + "-1";
  longer["properties"]["paramname"] = "other";
  fixture["instances"].push_back(longer);
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  uint32_t count = 0;
  Array<CIMInstance> params;
  ASSERT_EQ(s.GetDriverParameters(str(ports.port0), 0, count, params), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(texts(params, "paramname"), std::vector<std::string>({"log-verbose", "link-speed", "topology"}));
  Array<CIMInstance> global;
  ASSERT_EQ(s.GetDriverParameters(str(ports.port0), 1, count, global), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(prop(global[0], "glbl"), "0");
  // Nothing for the port: 249, count and list as they were.
  count = 77;
  Array<CIMInstance> none;
  none.append(CIMInstance("Kept"));
  EXPECT_EQ(s.GetDriverParameters("1000FFFFFFFFFFFF", 0, count, none), 1u) << "no such port";
  json empty = baseHost(cimsim::BaseHost::Fc);
  removeInstancesOf(empty, "REDIVU_DriverParams");
  MethodHost e(empty);
  CimClientApi t = e.Session();
  EXPECT_EQ(t.GetDriverParameters(str(ports.port0), 0, count, none), 249u);
  EXPECT_EQ(count, 77u);
  EXPECT_EQ(none.size(), 1u);
}

TEST(CimDriverParameters, ConvergedPortsReadTheSettingDataUnlessTheFcProviderAnswers) {
  const ConvergedPorts cna = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  uint32_t count = 0;
  Array<CIMInstance> params;
  ASSERT_EQ(s.GetDriverParameters(str(cna.fcoe0), 0, count, params), 0u);
  EXPECT_EQ(count, 12u) << "three parameters, four value kinds each";
  EXPECT_EQ(prop(params[0], "InstanceID"), "VIVOVUZ:DriverParam:" + cna.fcoe0 + ":LinkSpeed:Current");
  Array<CIMInstance> global;
  ASSERT_EQ(s.GetDriverParameters(str(cna.nic0), 1, count, global), 0u);
  EXPECT_EQ(count, 12u);
  EXPECT_EQ(prop(global[0], "InstanceID"), "VIVOVUZ:DriverParam:Global:LinkSpeed:Current");

  // The same FCoE port answered by the FC provider reads the FC classes.
  json fcProvider = baseHost(cimsim::BaseHost::Converged);
  instanceWith(fcProvider, "VIVOVUZ_SoftwareIdentity", "InstanceID",
               "VIVOVUZ:Korvat CMPI DOVA Provider")["properties"]["InstanceID"] = "VIVOVUZ:Korvat CMPI HBA Provider";
  fcProvider["instances"].push_back(
      {{"class", "REDIVU_DriverParams"}, {"properties", {{"DeviceID", cna.fcoe0}, {"paramname", "fcoe-param"}}}});
  MethodHost f(fcProvider);
  CimClientApi t = f.Session();
  Array<CIMInstance> fc;
  ASSERT_EQ(t.GetDriverParameters(str(cna.fcoe0), 0, count, fc), 0u);
  EXPECT_EQ(texts(fc, "paramname"), std::vector<std::string>({"fcoe-param"}));
  EXPECT_EQ(f.Count("EnumerateInstances", "VIVOVUZ_DriverParameterSettingData"), 0u);

  MethodHost w(baseHost(cimsim::BaseHost::Converged));
  w.host.server.addFault(unreadable("VIVOVUZ_DriverParameterSettingData", "ParameterName"));
  CimClientApi u = w.Session();
  throwsFailed([&] { u.GetDriverParameters(str(cna.fcoe0), 0, count, fc); });
}

TEST(CimDriverParameters, FcSetInvokesTheServiceWithTheValueInDecimal) {
  const FcPorts ports = fcPorts();
  struct Row {
    const char* assignment;
    uint32_t mode;
    uint32_t status;
    const char* value;  // strValue sent; null: no invoke
  };
  const std::vector<Row> rows = {
      {"log-verbose=0x20", 1, 0, "32"},
      {"log-verbose=0xFFFFFFFF", 0, 156, "4294967295"},  // past the parameter's range: the provider's 40156
      {"==link-speed=8=x", 2, 1, nullptr},                // an "x" text that is no number
      {"topology=32", 3, 156, "32"},
      {"topology=12abc", 0, 156, "12abc"},  // passed on as it stands
      {"log-verbose=0xZZ", 0, 1, nullptr},
      {"log-verbose=0x2G", 0, 1, nullptr},
      {"log-verbose", 0, 1, nullptr},
      {"log-verbose=", 0, 1, nullptr},
      {"=", 0, 1, nullptr},
      {"log-verbose=1", 4, 1, nullptr},
  };
  for (const Row& row : rows) {
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    CimClientApi s = h.Session();
    EXPECT_EQ(s.SetDriverParameters(str(ports.port0), row.assignment, row.mode), row.status) << row.assignment;
    // The lookups run before the assignment is read.
    EXPECT_EQ(h.Count("EnumerateInstanceNames", "REDIVU_FCPort"), 1u) << row.assignment;
    const std::vector<json> invokes = h.Requests("InvokeMethod", "SetDriverParameter");
    ASSERT_EQ(invokes.size(), row.value ? 1u : 0u) << row.assignment;
    if (!row.value) continue;
    const auto params = paramsOf(invokes[0]);
    ASSERT_EQ(params.size(), 5u);
    EXPECT_EQ(params[0],
              std::make_pair(std::string("bPermanent"), std::string((row.mode & 1) ? "\"TRUE\"" : "\"FALSE\"")));
    EXPECT_EQ(params[1].first, "Target");
    EXPECT_NE(params[1].second.find(ports.port0), std::string::npos);
    EXPECT_EQ(params[2],
              std::make_pair(std::string("bGlobal"), std::string((row.mode & 2) ? "\"TRUE\"" : "\"FALSE\"")));
    EXPECT_EQ(params[3].first, "strParam");
    EXPECT_EQ(params[4], std::make_pair(std::string("strValue"), json(row.value).dump())) << row.assignment;
  }
  // The provider's answers, mapped; a lower-case port names no instance.
  for (const auto& [answer, status] : std::vector<std::pair<uint32_t, uint32_t>>{{40191, 191}, {32968, 4}, {0, 0}}) {
    json fixture = baseHost(cimsim::BaseHost::Fc);
    methodScript(fixture, "REDIVU_FCHBADriverParamService", "SetDriverParameter")["return"] = answer;
    MethodHost h(fixture);
    CimClientApi s = h.Session();
    EXPECT_EQ(s.SetDriverParameters(str(ports.port0), "topology=2", 0), status) << answer;
    EXPECT_EQ(s.SetDriverParameters(str(lower(ports.port0)), "topology=2", 0), 1u) << "no such port to classify";
  }
}

// The stand-in's FC provider changes the parameter a set names, as the
// read-back shows, and refuses a name its driver lacks or a value outside
// the parameter's range (40000 + the status), changing nothing.
TEST(CimDriverParameters, FcSetChangesTheNamedParameterOrIsRefused) {
  const FcPorts ports = fcPorts();
  struct Row {
    const char* assignment;
    uint32_t mode;
    uint32_t status;
    std::string port0, port1, global;  // topology's current values afterwards
  };
  const std::vector<Row> rows = {
      {"topology=2", 1, 0, "2", "0", "0"},
      {"TOPOLOGY=0x4", 0, 0, "4", "0", "0"},
      {"topology=3", 3, 0, "0", "0", "3"},
      {"NoSuchParam=5", 1, 208, "0", "0", "0"},
      {"NoSuchParam=5", 3, 208, "0", "0", "0"},
      {"topology=7", 1, 156, "0", "0", "0"},
      {"topology=2x", 1, 1, "0", "0", "0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.assignment);
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    CimClientApi s = h.Session();
    EXPECT_EQ(s.SetDriverParameters(str(ports.port0), row.assignment, row.mode), row.status);
    auto topology = [&](const std::string& port, uint8_t global) {
      uint32_t count = 0;
      Array<CIMInstance> params;
      EXPECT_EQ(s.GetDriverParameters(str(port), global, count, params), 0u);
      for (const CIMInstance& p : params)
        if (prop(p, "paramname") == "topology") return prop(p, "current");
      return std::string("none");
    };
    EXPECT_EQ(topology(ports.port0, 0), row.port0);
    EXPECT_EQ(topology(ports.port1, 0), row.port1);
    EXPECT_EQ(topology(ports.port0, 1), row.global);
  }
}

TEST(CimDriverParameters, FcSetFailuresAndTheCappedWait) {
  const FcPorts ports = fcPorts();
  // No service: the method fails as CIM_ERR_FAILED.
  json serviceless = baseHost(cimsim::BaseHost::Fc);
  removeInstancesOf(serviceless, "REDIVU_FCHBADriverParamService");
  MethodHost n(serviceless);
  CimClientApi s = n.Session();
  throwsFailed([&] { s.SetDriverParameters(str(ports.port0), "topology=2", 0); });
  EXPECT_EQ(n.Count("InvokeMethod"), 0u);

  // A port name the FC ports do not carry exactly: 301.
  json other = baseHost(cimsim::BaseHost::Fc);
  instanceWith(other, "REDIVU_FCPort", "DeviceID", ports.port0)["properties"]["DeviceID"] = ports.port0 + "-A";
  MethodHost o(other);
  CimClientApi t = o.Session();
  EXPECT_EQ(t.SetDriverParameters(str(ports.port0), "topology=2", 0), 301u);

  // The wait: 1000 times the client's time-out, capped at 120 s.
  {
    TimeoutsSeen seen;
    MethodHost h(baseHost(cimsim::BaseHost::Fc));
    CimClientApi u = h.Session();
    ASSERT_EQ(u.SetDriverParameters(str(ports.port0), "topology=2", 0), 0u);
    EXPECT_EQ(seen.invoke(), 120000u);
  }
  // A provider that never answers: the invoke's time-out at the cap (2 s
  // here). The clock moves only when the test moves it, once the stand-in
  // holds the invoke: to just short of the cap (the call still waits), then
  // to it.
  setCimDword("CimParameterSetTimeout", 2);
  ManualClock clock;
  MethodHost h(baseHost(cimsim::BaseHost::Fc));
  h.host.server.addFault(stalled("SetDriverParameter"));
  CimClientApi u = h.Session();
  EXPECT_EQ(clock.Run([&] { return u.SetDriverParameters(str(ports.port0), "topology=2", 0); }, {1999, 1}), 407u);
  EXPECT_EQ(clock.elapsedMs(), 2000u);
  h.host.server.stop();
}

TEST(CimDriverParameters, ConvergedSetModifiesTheParametersOwnCurrentSetting) {
  const ConvergedPorts cna = convergedPorts();
  struct Row {
    const char* assignment;
    uint32_t mode;
    uint32_t status;
    const char* value;       // the Current setting's Value after; null: unchanged
    const char* changeable;  // its ChangeableType after
  };
  const std::vector<Row> rows = {
      {"Speed=0x20", 1, 0, "32", "0"},         {"Speed=20", 0, 0, "20", "1"},
      {"Speed=0x1F", 0, 0, "31", "1"},         {"Speed", 0, 1, nullptr, nullptr},
      {"Speed=4", 4, 1, nullptr, nullptr},     {"Speed=0xZZ", 0, 1, nullptr, nullptr},
      {"Speed=12abc", 0, 1, nullptr, nullptr}, {"Speed=-3", 0, 1, nullptr, nullptr},
      {"Mystery=3", 0, 301, nullptr, nullptr},
  };
  for (const Row& row : rows) {
    MethodHost h(baseHost(cimsim::BaseHost::Converged));
    CimClientApi s = h.Session();
    EXPECT_EQ(s.SetDriverParameters(str(cna.fcoe0), row.assignment, row.mode), row.status) << row.assignment;
    const bool enumerated = row.status == 0 || row.status == 301;
    EXPECT_EQ(h.Count("EnumerateInstances", "VIVOVUZ_DriverParameterSettingData"), enumerated ? 1u : 0u)
        << row.assignment;
    const std::vector<json> modifies = h.Requests("ModifyInstance");
    ASSERT_EQ(modifies.size(), row.value ? 1u : 0u) << row.assignment;
    cimsim::Store store = h.host.server.store();
    auto after = [&](const std::string& name, const char* property) {
      const std::string id = "VIVOVUZ:DriverParam:" + cna.fcoe0 + ":" + name + ":Current";
      for (const cimsim::Instance& i : store.instances)
        if (const cimsim::Property* p = i.find("InstanceID"); p && p->value.items[0] == id)
          return i.find(property)->value.items[0];
      return std::string("?");
    };
    EXPECT_EQ(after("Speed", "Value"), row.value ? row.value : "8") << row.assignment;
    EXPECT_EQ(after("Speed", "ChangeableType"), row.changeable ? row.changeable : "1") << row.assignment;
    EXPECT_EQ(after("LinkSpeed", "Value"), "10") << "the name inside another stays as it was";
  }
  // Global modes change the Global setting; a setting without
  // ChangeableType is refused before the modify.
  json fixture = baseHost(cimsim::BaseHost::Converged);
  setting(fixture, cna.nic0, "QueueDepth", "Current").erase("ChangeableType");
  MethodHost h(fixture);
  CimClientApi s = h.Session();
  EXPECT_EQ(s.SetDriverParameters(str(cna.nic0), "QueueDepth=64", 0), 1u);
  EXPECT_EQ(s.SetDriverParameters(str(cna.nic0), "QueueDepth=64", 3), 0u);
  const std::vector<json> modifies = h.Requests("ModifyInstance");
  ASSERT_EQ(modifies.size(), 1u);
  EXPECT_NE(modifies[0].dump().find("Global:QueueDepth:Current"), std::string::npos);

  // Replies the client cannot read: both set paths fail as CIM_ERR_FAILED.
  MethodHost w(baseHost(cimsim::BaseHost::Converged));
  w.host.server.addFault(unreadable("VIVOVUZ_DriverParameterSettingData", "ParameterName"));
  CimClientApi u = w.Session();
  throwsFailed([&] { u.SetDriverParameters(str(cna.nic0), "QueueDepth=64", 0); });
  MethodHost f(baseHost(cimsim::BaseHost::Fc));
  f.host.server.addFault(unreadable("REDIVU_FCHBADriverParamService", "Name"));
  CimClientApi v = f.Session();
  throwsFailed([&] { v.SetDriverParameters(str(fcPorts().port0), "topology=2", 0); });
}

}  // namespace
