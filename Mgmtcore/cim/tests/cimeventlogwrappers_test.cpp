// The firmware event-log and provider trace wrappers on a converged
// stand-in host: the configuration read into its record, a module slot
// written as the provider's module, a level for chosen modes, the defaults
// and the provider trace levels; a returned failure ends each at once.
#include <memory>

#include "CimPortMethodTest.h"
#include "CimWrapperTest.h"
#include "plat/clock.h"

using namespace cimtest;
using namespace cim;

namespace eventlogwrapperstest {
namespace {

class CimEventLogWrappers : public ::testing::Test {
 protected:
  plat::FakeClock clock_{plat::FakeClock::Mode::Manual};
  plat::ScopedClock scoped_{clock_};
};

TEST_F(CimEventLogWrappers, ConfigurationReadAndAModuleWritten) {
  const ConvergedPorts cna = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  auto info = std::make_unique<dump::VKEventLogInfo>();
  std::memset(info.get(), 0, sizeof *info);
  ASSERT_EQ(CimGet_VK_EventLogConfigDataAll(entryOf(h), portId(cna.fcoe0), info.get()), 0u);
  EXPECT_EQ(info->maxLogEntries, 1024u);
  EXPECT_EQ(info->logEntrySize, 64u);
  EXPECT_EQ(field(info->loggingType), "Circular");
  ASSERT_EQ(info->moduleCount, 2u);
  EXPECT_EQ(field(info->modules[1].moduleName), "NIC");
  EXPECT_EQ(info->modeCount, 4u) << "the NIC module's six modes, four kept";
  EXPECT_EQ(info->destinations, 0x3u);
  const dump::VKEventLogModeInfo& ram = info->modules[0].modes[1];
  EXPECT_EQ(field(ram.mode), "RAM");
  EXPECT_EQ(ram.portMask, 1);
  EXPECT_EQ(ram.pciFunctionMask, 0xF);
  EXPECT_EQ(ram.traceLevel, 9) << "error";

  // The module slot reaches the provider as its module's masks and levels.
  dump::VKEventLogModuleInfo module{};
  for (dump::VKEventLogModeInfo& m : module.modes) m = {-1, -1, 0, {}};
  module.modes[0] = {0x3, -1, 5, {}};
  std::snprintf(module.moduleName, sizeof module.moduleName, "NIC");
  h.Forget();
  ASSERT_EQ(CimSet_VK_EventLogConfigDataModule(entryOf(h), portId(cna.nic0), &module), 0u);
  const std::vector<json> written = h.Requests("ModifyInstance");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_NE(written[0].value("path", "").find(":NIC"), std::string::npos);
  EXPECT_EQ(written[0]["properties"]["PortMask"][0], "3");
  EXPECT_EQ(written[0]["properties"]["TraceLevel"][0], "info");

  // A failure the method answers is final, the record untouched.
  cimsim::Fault once = fault("cimError", "EnumerateInstances", "VIVOVUZ_ExtFATDumpAdvancedData", 6);
  once.when = "once";
  cim::GetCimInstanceCache().Clear();
  h.Forget();
  h.host.server.addFault(once);
  std::memset(info.get(), 0xEE, sizeof *info);
  EXPECT_NE(CimGet_VK_EventLogConfigDataAll(entryOf(h), portId(cna.fcoe0), info.get()), 0u);
  EXPECT_EQ(h.Count("EnumerateInstances", "VIVOVUZ_ExtFATDumpAdvancedData"), 1u);
  EXPECT_EQ(info->maxLogEntries, 0xEEEEEEEEu);
}

TEST_F(CimEventLogWrappers, LevelsDefaultsAndProviderTraces) {
  const ConvergedPorts cna = convergedPorts();
  MethodHost h(baseHost(cimsim::BaseHost::Converged));
  EXPECT_EQ(CimSet_VK_EventLogTraceLevel(entryOf(h), portId(cna.nic0), 12, 1, 0, 0), 410u);
  EXPECT_EQ(h.Count("InvokeMethod"), 0u) << "refused once, nothing sent";
  ASSERT_EQ(CimSet_VK_EventLogTraceLevel(entryOf(h), portId(cna.nic0), 5, 1, 0, 0), 0u);
  const std::vector<json> levels = h.Requests("InvokeMethod", "SetAdvancedFATDumpTraceLevel");
  ASSERT_EQ(levels.size(), 1u);
  const auto params = paramsOf(levels[0]);
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[1].second, "\"info\"");
  EXPECT_EQ(params[2].second, R"(["UART"])");
  ASSERT_EQ(CimSet_VK_DefaultLoggingConfig(entryOf(h), portId(cna.nic0)), 0u);
  EXPECT_EQ(h.Count("InvokeMethod", "RestoreAdvancedFATDumpSetting"), 1u);

  h.Forget();
  ASSERT_EQ(CimSetDebugTraces(entryOf(h), 107, 4), 0u);
  EXPECT_EQ(h.Count("InvokeMethod", "RequestStateChange"), 1u);
  EXPECT_EQ(h.Count("InvokeMethod", "SetLogParams"), 1u);
  h.Forget();
  EXPECT_EQ(CimSetDebugTraces(entryOf(h), 105, 1), 4u);
  EXPECT_TRUE(h.Requests().empty());
  MethodHost f(baseHost(cimsim::BaseHost::Fc));
  EXPECT_EQ(CimSetDebugTraces(entryOf(f), 106, 1), 426u) << "no interface library log on an FC host";
  EXPECT_EQ(f.Count("EnumerateInstances", "CIM_RecordLog"), 1u) << "one attempt";
}

}  // namespace
}  // namespace eventlogwrapperstest
