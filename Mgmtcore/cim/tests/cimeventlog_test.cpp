// The firmware event log of a converged adapter over CIM (its settings and
// modules, a module's masks and levels, a level for chosen modes, the
// defaults) and the providers' own trace levels.
#include "CimPortMethodTest.h"

using namespace cimtest;
using cim::CimClientApi;

namespace eventlogtest {
namespace {

class CimEventLog : public ::testing::Test {
 protected:
  plat::FakeClock clock_{plat::FakeClock::Mode::Manual};
  plat::ScopedClock scoped_{clock_};
};

RM_VKEventLogModule moduleRecord(const char* name) {
  RM_VKEventLogModule m{};
  for (RM_VKEventLogMode& mode : m.Modes) mode = {-1, -1, 0, {}};
  std::snprintf(m.ModuleName, sizeof m.ModuleName, "%s", name);
  return m;
}

TEST_F(CimEventLog, SettingsAndModulesOfThePortsAdapter) {
  const ConvergedPorts cna = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  kvtcim::Array<kvtcim::CIMInstance> modules;
  modules.append(kvtcim::CIMInstance("Earlier"));
  kvtcim::CIMInstance settings;
  ASSERT_EQ(s.GetVKEventLogConfigDataAll(str(cna.fcoe0), modules, settings), 0u);
  EXPECT_EQ(prop(settings, "InstanceID"), "VIVOVUZ:" + cna.serial);
  ASSERT_EQ(modules.size(), 3u) << "appended to what the caller held";
  EXPECT_EQ(prop(modules[1], "InstanceID"), "VIVOVUZ:" + cna.serial + ":FCOE");
  EXPECT_EQ(prop(modules[2], "InstanceID"), "VIVOVUZ:" + cna.serial + ":NIC");
  kvtcim::Array<kvtcim::CIMInstance> none;
  EXPECT_EQ(s.GetVKEventLogConfigDataAll(str("1000FFFFFFFFFFFF"), none, settings), 1u) << "no serial";
}

TEST_F(CimEventLog, AModulesMasksAndLevelsInOneModify) {
  const ConvergedPorts cna = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  RM_VKEventLogModule m = moduleRecord("NIC");
  m.Modes[0] = {0x3, -1, 5, {}};           // mask set, level "info"
  m.Modes[1] = {0x7, 0x1, 0, {}};          // level 0: nothing changes
  m.Modes[2] = {-1, -1, 12, {}};           // no such level
  m.Modes[3] = {0x9, -1, -1, {}};          // the mask, the level kept
  ASSERT_EQ(s.SetVKEventLogConfigDataAll(str(cna.nic0), m), 0u);
  const std::vector<json> written = h.Requests("ModifyInstance");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_NE(written[0].value("path", "").find(":NIC"), std::string::npos);
  const json& p = written[0]["properties"];
  EXPECT_EQ(p["PortMask"], json::array({"3", "1", "1", "9", "1", "1"}));
  EXPECT_EQ(p["PCIFuncMask"], json::array({"15", "15", "15", "15", "15", "15"}));
  EXPECT_EQ(p["TraceLevel"], json::array({"info", "error", "Not Available", "error", "error", "error"}));
  EXPECT_EQ(s.SetVKEventLogConfigDataAll(str(cna.nic0), moduleRecord("ISCSI")), 426u);
  EXPECT_EQ(h.Count("ModifyInstance"), 1u);
}

TEST_F(CimEventLog, TraceLevelForModesAndTheDefaults) {
  const ConvergedPorts cna = convergedPorts();
  setCimDword("CimDumpTimeout", 100);
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  EXPECT_EQ(s.SetVKEventLogTraceLevel(str(cna.nic0), 12, 1, 0, 1), 410u);
  EXPECT_EQ(h.Count("InvokeMethod"), 0u);
  TimeoutsSeen seen;
  ASSERT_EQ(s.SetVKEventLogTraceLevel(str(cna.fcoe0), 5, 1, 0, 1), 0u);
  EXPECT_EQ(seen.invoke(), 100000u) << "100 times 20 s, capped";
  ASSERT_EQ(s.SetVKEventLogTraceLevel(str(cna.nic0), 0, 0, 1, 0), 0u);
  const std::vector<json> calls = h.Requests("InvokeMethod", "SetAdvancedFATDumpTraceLevel");
  ASSERT_EQ(calls.size(), 2u);
  auto params = paramsOf(calls[0]);
  ASSERT_EQ(params.size(), 3u);
  EXPECT_NE(params[0].second.find(cna.nic0), std::string::npos) << "the FCoE port's NIC function";
  EXPECT_EQ(params[1].second, "\"info\"");
  EXPECT_EQ(params[2].second, R"(["NVRAM","UART"])");
  EXPECT_EQ(paramsOf(calls[1])[1].second, "\"null\"");
  ASSERT_EQ(s.SetVKDefaultLoggingConfig(str(cna.nic1)), 0u);
  params = paramsOf(h.Requests("InvokeMethod", "RestoreAdvancedFATDumpSetting").at(0));
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].first, "Target");
  // An FC port beside a converged adapter: 2.
  MethodHost f(mixedHost());
  CimClientApi t = f.Session();
  const std::string fcPort = cimsim::wwnHex(mixedLab().adapters[0].ports[0].functions[0].fc.wwpn);
  EXPECT_EQ(t.SetVKEventLogTraceLevel(str(fcPort), 5, 1, 0, 0), 2u);
  EXPECT_EQ(f.Count("InvokeMethod"), 0u);
  setCimDword("CimDumpTimeout", 2000);
}

TEST_F(CimEventLog, ProviderTraceLevels) {
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  CimClientApi s = h.Session();
  ASSERT_EQ(s.SetDebugTraces(107, 4), 0u);
  std::vector<json> calls = h.Requests("InvokeMethod");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["method"], "RequestStateChange");
  EXPECT_NE(calls[0].value("path", "").find("VIVOVUZ:ProviderLog"), std::string::npos);
  EXPECT_EQ(paramsOf(calls[0]), (std::vector<std::pair<std::string, std::string>>{{"requestedstate", "\"2\""}}));
  EXPECT_EQ(paramsOf(calls[1]), (std::vector<std::pair<std::string, std::string>>{
                                    {"LogMode", "\"2\""}, {"TracePath", "\"/tmp/ucnaprovider.log\""}, {"LogLevel", "\"4\""}}));
  h.Forget();
  ASSERT_EQ(s.SetDebugTraces(107, 0), 0u);
  calls = h.Requests("InvokeMethod");
  ASSERT_EQ(calls.size(), 1u) << "switched off only";
  EXPECT_EQ(paramsOf(calls[0])[0].second, "\"3\"");
  h.Forget();
  ASSERT_EQ(s.SetDebugTraces(106, 0x10003), 0u);
  calls = h.Requests("InvokeMethod");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].value("path", "").find("DOVA NODA Record Log"), std::string::npos);
  EXPECT_EQ(paramsOf(calls[0]), (std::vector<std::pair<std::string, std::string>>{{"LogLevel", "\"3\""}}));
  h.Forget();
  EXPECT_EQ(s.SetDebugTraces(105, 1), 4u);
  EXPECT_TRUE(h.Requests().empty());
  // The FC provider's log has its own path; it has no interface library log.
  MethodHost f(baseHost(cimsim::BaseHost::Fc));
  CimClientApi t = f.Session();
  ASSERT_EQ(t.SetDebugTraces(107, 1), 0u);
  EXPECT_EQ(paramsOf(f.Requests("InvokeMethod", "SetLogParams").at(0))[1].second, "\"/tmp/fcprovider.log\"");
  EXPECT_EQ(t.SetDebugTraces(106, 1), 426u);
}

}  // namespace
}  // namespace eventlogtest
