// The staged Hostagent program as a process: in the console with -debug,
// and as a service of the service manager stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "AgentTestSupport.h"
#include "plat/eventlog.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/service.h"
#include "remote/transport/OobClient.h"
#include "remote/transport/OobSocket.h"
#include "service/AgentEvents.h"
#include "service/InterfaceService.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "testsupport/Agent.h"
#include "testsupport/TempRoot.h"
#include "InstallFolder.h"

namespace {

namespace fs = std::filesystem;
namespace svc = plat::svc;
namespace reg = plat::reg;
using kvttest::AgentProcess;

using agenttest::kInstall;

// The current root as a prepared host: install folder (with the interface
// program), trace settings, and the agent's settings.
void PrepareHost(uint32_t procRmReqs, uint32_t port) {
  reg::setString(reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, kInstall);
  fs::create_directories(plat::hostPath(std::string(kInstall) + "Common"));
  fs::create_symlink(kvttest::stageDir() / "Common" / "NODA2Service",
                     plat::hostPath(std::string(kInstall) + "Common\\NODA2Service"));
  std::ofstream(plat::hostPath(std::string(kInstall) + "RM.INI")) << "LOG_MODE=0x3\n";
  reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "ProcRmReqs", procRmReqs);
  reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "IpPort", port);
}

// One request to an agent; the reply as it came off the wire.
std::vector<uint8_t> Exchange(uint16_t port, agenttest::WireRequest& request) {
  remote::OobClientHalf client;
  EXPECT_EQ(client.start(), 0u);
  uint32_t handle = 0;
  const RM_HostAddrV2 address = *remote::OobParseAddress("127.0.0.1", port);
  EXPECT_EQ(client.open(&handle, address, 0), 0u);
  std::vector<uint8_t> reply(9216);
  uint32_t length = static_cast<uint32_t>(reply.size());
  const uint32_t status = client.request(handle, request.bytes().data(), static_cast<uint32_t>(request.bytes().size()),
                                         reply.data(), &length, 10);
  EXPECT_EQ(status, 0u);
  reply.resize(status == 0 ? length : 0);
  client.close(handle);
  client.stop();
  return reply;
}

agenttest::SentReply AsReply(std::vector<uint8_t> bytes) { return {0, 0, std::move(bytes)}; }

TEST(AgentProcess, DebugModeServesAndStopsOnCtrlC) {
  const uint16_t port = kvttest::freeTcpPort();
  PrepareHost(1, port);
  simhw::prepareRoot(simhw::defaultLab());
  AgentProcess agent({"-debug"}, plat::systemRoot());
  ASSERT_TRUE(agent.WaitUntilServing(port)) << agent.Output();

  agenttest::WireRequest unknown(0x0120);
  agenttest::SentReply reject = AsReply(Exchange(port, unknown));
  ASSERT_EQ(reject.bytes.size(), 108u);
  EXPECT_EQ(reject.Reason(), 1);
  EXPECT_EQ(reject.Word(20), agenttest::kExchangeWord);

  agenttest::WireRequest version(0x0183);
  agenttest::SentReply accept = AsReply(Exchange(port, version));
  ASSERT_EQ(accept.bytes.size(), 120u);
  EXPECT_EQ(accept.Code(), CT_RESPONSE_ACC);
  EXPECT_EQ(accept.Word(116), 1u);

  agent.Interrupt();
  EXPECT_EQ(agent.Wait(), 0);
  const std::string out = agent.Output();
  const size_t stopping = out.find("\nStopping Korvat HBA Management.");
  ASSERT_NE(stopping, std::string::npos) << out;
  EXPECT_NE(out.find("\nStopping...", stopping), std::string::npos) << out;
  const std::string log = kvttest::readFile(plat::hostPath(std::string(kInstall) + "RM.LOG"));
  EXPECT_NE(log.find("EPT: ProcessReceivedCmd: "), std::string::npos);
  ASSERT_GE(log.size(), std::string("HOSTAGENT: stopped\n").size());
  EXPECT_EQ(log.substr(log.size() - std::string("HOSTAGENT: stopped\n").size()), "HOSTAGENT: stopped\n");
  EXPECT_TRUE(plat::evt::readLog("Application").empty());  // console mode writes no events
}

TEST(AgentProcess, PortBelow1024StartsNoServerButKeepsTheAgentUp) {
  PrepareHost(1, 1023);
  simhw::prepareRoot(simhw::defaultLab());
  AgentProcess agent({"-debug"}, plat::systemRoot());
  ASSERT_TRUE(agent.WaitForOutput("\nOOB not registered to start!")) << agent.Output();
  agent.Interrupt();
  EXPECT_EQ(agent.Wait(), 0);
  // It was still waiting for its stop when interrupted, not on its way out.
  const std::string out = agent.Output();
  EXPECT_NE(out.find("\nStopping...", out.find("\nOOB not registered to start!")), std::string::npos) << out;
}

// Installed with /INSTALL /NODA /AUTO and started by the service manager,
// on a host without adapters: the agent quits after its delay, with its
// event in the host's event log; -remove -noda removes both services.
TEST(AgentProcess, ServiceOnAHostWithoutAdapters) {
  PrepareHost(1, kvttest::freeTcpPort());
  {
    AgentProcess install({"/INSTALL", "/NODA", "/AUTO"}, plat::systemRoot());
    ASSERT_EQ(install.Wait(), 0);
  }
  svc::Config config;
  ASSERT_EQ(svc::queryConfig(agent::kAgentServiceName, config), plat::err::kSuccess);
  EXPECT_EQ(config.startType, svc::kAutoStart);
  EXPECT_EQ(config.commandLine, "\"" + plat::windowsPath(kvttest::stageDir() / "Hostagent") + "\"");
  EXPECT_TRUE(svc::exists(agent::kInterfaceServiceName));

  ASSERT_EQ(svc::start(agent::kAgentServiceName), plat::err::kSuccess);
  svc::StatusInfo status;
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(svc::queryStatus(agent::kAgentServiceName, status), plat::err::kSuccess);
    if (status.state == svc::kStopped && status.pid == 0) break;
    // A bounded poll: the agent is another process, which reports its
    // state through the service manager's files only.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status.state, svc::kStopped);
  EXPECT_EQ(status.win32ExitCode, 0u);
  const std::string out = kvttest::readFile(svc::logPath(agent::kAgentServiceName));
  EXPECT_NE(out.find("\nNo Local Adapters! quitting...\n"), std::string::npos) << out;
  bool event = false;
  for (const plat::evt::Record& r : plat::evt::readLog("Application"))
    event = event || (r.eventId == agent::kEventNoLocalAdapters && r.source == agent::kAgentServiceName);
  EXPECT_TRUE(event);

  AgentProcess remove({"-remove", "-noda"}, plat::systemRoot());
  ASSERT_EQ(remove.Wait(), 0);
  EXPECT_FALSE(svc::exists(agent::kAgentServiceName));
  EXPECT_FALSE(svc::exists(agent::kInterfaceServiceName));
}

// On the default lab every Fibre Channel board (0-3; 4 and 5 are the
// converged adapter's FCoE functions) gets a dump and a temperature
// registration from the driver interface library, and both end at stop.
TEST(AgentProcess, DriverEventsOfEveryFibreChannelBoard) {
  const uint16_t port = kvttest::freeTcpPort();
  PrepareHost(1, port);
  simhw::prepareRoot(simhw::defaultLab());
  AgentProcess agent({"-debug"}, plat::systemRoot());
  ASSERT_TRUE(agent.WaitForOutput("\nCalling ZDL_RegisterForEvent: hbaNum=3, EventType=20 (nEventId=")) << agent.Output();
  agent.Interrupt();
  EXPECT_EQ(agent.Wait(), 0);
  const std::string out = agent.Output();
  for (uint32_t board = 0; board < 4; ++board) {
    for (const char* type : {"10", "20"}) {
      SCOPED_TRACE(std::to_string(board) + " " + type);
      const std::regex registered("\nCalling ZDL_RegisterForEvent: hbaNum=" + std::to_string(board) +
                                  ", EventType=" + type + " \\(nEventId=([0-9a-f]+)\\)");
      std::smatch id;
      ASSERT_TRUE(std::regex_search(out, id, registered)) << out;
      EXPECT_NE(id[1].str(), "0");
      EXPECT_NE(out.find("\nCalling ZDL_unRegisterForEvent: hbaNum=" + std::to_string(board) + ", eventId=" +
                         id[1].str()),
                std::string::npos)
          << out;
    }
  }
  EXPECT_EQ(out.find("hbaNum=4"), std::string::npos) << out;
}

}  // namespace
