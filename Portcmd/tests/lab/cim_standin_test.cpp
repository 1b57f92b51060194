// The CIM server stand-in as a user meets it, with the program's m=cim:
// the cimsim program serving a base host or a lab file's host on an
// address of its own (the account's password in a file), whose converged
// ports answer the feature lists this suite's library gives them; a base
// host that starts as one just booted (POST runs); the FC provider's
// answers to a driver parameter it has and one it lacks; and a host that
// goes silent while its ports are listed.
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CimStandIn.h"
#include "plat/clock.h"
#include "plat/root.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "testsupport/Agent.h"

namespace portcmdtest {
namespace {

// The base lab's port names as the program takes them.
std::string FunctionWwn(cimsim::BaseHost host, simhw::FunctionKind kind) {
  for (const simhw::Adapter& a : cimsim::baseLab(host).adapters)
    for (const simhw::Port& p : a.ports)
      for (const simhw::Function& f : p.functions)
        if (f.kind == kind) return simhw::wwnText(f.fc.wwpn);
  ADD_FAILURE() << "no such port";
  return "";
}

class CimStandInProgram : public CimStandInLab {
 protected:
  // The staged cimsim serving 'host' ("--base converged", "--lab FILE") over
  // HTTP on 5988 of an address of its own, with the runs' account.
  void Serve(const std::vector<std::string>& host) {
    address_ = cimsim::freeLoopbackAddress({kHttpPort});
    const std::string passwordFile = plat::rootPath("cimsim-password").string();
    std::ofstream(passwordFile, std::ios::trunc) << kCimPassword << "\n";
    std::vector<std::string> args = host;
    args.insert(args.end(), {"--address", address_, "--http", std::to_string(kHttpPort), "--user", kCimUser,
                             "--password-file", passwordFile});
    program_ = std::make_unique<kvttest::StagedProcess>("cimsim", args, plat::systemRoot());
    ASSERT_GT(program_->pid(), 0);
    ASSERT_TRUE(program_->WaitForOutput("cimsim serving " + address_ + " http=5988 https=-1\n", 60000))
        << program_->Output();
  }
  void TearDown() override {
    if (program_) program_->Stop();
    CimStandInLab::TearDown();
  }
  static constexpr uint16_t kHttpPort = 5988;
  std::string address_;
  std::unique_ptr<kvttest::StagedProcess> program_;
};

class CimStandInAnswers : public CimStandInLab {};

// getdcbparams, getfipparams, getfcfinfo and getpginfo of a converged
// host's FCoE port read its data: each port's feature list offers them.
TEST_F(CimStandInProgram, TheConvergedBaseAndALabsHostAnswerTheConvergedReads) {
  struct Read {
    const char* command;
    std::string says;
  };
  const std::vector<Read> reads = {
      {"getdcbparams", "DCBX State\t\t\tdcbxstate\tEnabled \n"},
      {"getfipparams", "DCB VLan ID            vlanid          Any VLAN ID is valid\n"},
      {"getfcfinfo", "Number of FCFs: 1\n"},
      {"getpginfo", " PFC State\t\t: Enabled\n"},
  };
  // The base host, and the host the default lab's file makes.
  const std::string labFile = plat::rootPath("cimsim-lab.json").string();
  simhw::saveLabFile(simhw::currentLab(), labFile);
  std::string labFcoe;
  for (const simhw::Adapter& a : simhw::currentLab().adapters)
    for (const simhw::Port& p : a.ports)
      for (const simhw::Function& f : p.functions)
        if (f.kind == simhw::FunctionKind::Fcoe && labFcoe.empty()) labFcoe = simhw::wwnText(f.fc.wwpn);
  struct Host {
    std::vector<std::string> serve;
    std::string fcoe;
  };
  const std::vector<Host> hosts = {
      {{"--base", "converged"}, FunctionWwn(cimsim::BaseHost::Converged, simhw::FunctionKind::Fcoe)},
      {{"--lab", labFile}, labFcoe},
  };
  simhw::changeLab(OtherLabThanTheStandIns());
  for (const Host& host : hosts) {
    SCOPED_TRACE(host.serve[1]);
    Serve(host.serve);
    if (HasFatalFailure()) return;
    for (const Read& read : reads) {
      SCOPED_TRACE(read.command);
      const RunResult r = runCim(address_, kHttpPort, {read.command, host.fcoe});
      EXPECT_EQ(r.code, 0) << r.out;
      EXPECT_NE(r.out.find(read.says), std::string::npos) << r.out;
    }
    program_->Stop();
  }
}

// The base FC host starts as a host just booted: no name change waits for
// a reboot, so POST runs.
TEST_F(CimStandInAnswers, TheBaseFcHostRunsPost) {
  StandInPollClock clock;
  plat::ScopedClock scoped(clock);
  {
    cimsim::TestHost host(cimsim::baseFixture(cimsim::BaseHost::Fc, kCimUser, kCimPassword), "");
    simhw::changeLab(OtherLabThanTheStandIns());
    const RunResult r = runCim(host, {"posttest", FunctionWwn(cimsim::BaseHost::Fc, simhw::FunctionKind::Fc)});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Power-On-Self-Test Succeeded; time to execute = "), std::string::npos) << r.out;
  }  // the host stops before the clock goes
}

// The FC provider keeps a parameter it has, as the read-back shows, and
// refuses one its driver lacks, as the driver refuses it.
TEST_F(CimStandInAnswers, TheFcProviderSetsTheParametersItHas) {
  cimsim::TestHost host(StandIn(), "");
  const std::string port = PortWwn(kFc1Port0);
  simhw::changeLab(OtherLabThanTheStandIns());
  RunResult r = runCim(host, {"setdriverparam", port, "l", "p", "NoSuchParam", "5"});
  EXPECT_EQ(r.code, 208) << r.out;
  EXPECT_NE(r.out.find("\nERROR: <208>: Driver Params: Bad Param Name\n"), std::string::npos) << r.out;
  const std::string before = runCim(host, {"getdriverparams", port}).out;
  EXPECT_NE(before.find("02:                  topology        0        6        0        0    1    0\n"),
            std::string::npos)
      << before;
  r = runCim(host, {"setdriverparam", port, "l", "p", "topology", "2"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("Driver Parameter 'topology' successfully set to '2' for this adapter."), std::string::npos)
      << r.out;
  const std::string after = runCim(host, {"getdriverparams", port}).out;
  EXPECT_NE(after.find("02:                  topology        0        6        0        2    1    0\n"),
            std::string::npos)
      << after;
}

// The converged provider keeps the beacon state its beacon test is given
// where the state is read, for an FCoE port and a NIC function alike.
TEST_F(CimStandInAnswers, TheConvergedProviderKeepsTheBeaconItIsGiven) {
  cimsim::TestHost host(cimsim::baseFixture(cimsim::BaseHost::Converged, kCimUser, kCimPassword), "");
  simhw::changeLab(OtherLabThanTheStandIns());
  std::string nic;
  for (const simhw::Adapter& a : cimsim::baseLab(cimsim::BaseHost::Converged).adapters)
    for (const simhw::Function& f : a.ports[0].functions)
      if (f.kind == simhw::FunctionKind::Nic) nic = simhw::macText(f.mac);
  for (const std::string& port : {FunctionWwn(cimsim::BaseHost::Converged, simhw::FunctionKind::Fcoe), nic}) {
    SCOPED_TRACE(port);
    for (const char* state : {"1", "0"}) {
      const bool on = state[0] == '1';
      RunResult r = runCim(host, {"setbeacon", port, state});
      EXPECT_EQ(r.code, 0) << r.out;
      EXPECT_EQ(r.out, std::string("Beacon state successfully set to ") + (on ? "ON" : "OFF") + ".\n");
      r = runCim(host, {"getbeacon", port});
      EXPECT_EQ(r.out, std::string("Beacon state = '") + (on ? "On" : "Off") + "'\n");
    }
  }
}

// The converged provider refuses a value outside the parameter's range as
// it refuses a setting (CIM error 4, 410 here), and keeps the value; an
// unknown name finds no setting to change (301, the client's answer).
TEST_F(CimStandInAnswers, TheConvergedProviderRefusesValuesOutsideTheRange) {
  cimsim::TestHost host(cimsim::baseFixture(cimsim::BaseHost::Converged, kCimUser, kCimPassword), "");
  simhw::changeLab(OtherLabThanTheStandIns());
  const std::string port = FunctionWwn(cimsim::BaseHost::Converged, simhw::FunctionKind::Fcoe);
  const auto current = [&] {
    const std::string out = runCim(host, {"getdriverparams", port}).out;
    const size_t at = out.find("QueueDepth");
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
  };
  const std::string set = "\nSet Driver Parameter QueueDepth=";
  const struct {
    const char* value;
    int code;
    std::string after;  // the banner and what follows it
    const char* current;
  } rows[] = {
      {"1000", 410,
       "\n\nERROR: PORTCMD_SetDriverParam: RM_SetDriverParam call failed (410)\n\n"
       "ERROR: <410>: One or more parameter values passed to the method were invalid.\n",
       "QueueDepth        1       fe       20       20    1    1"},
      {"0", 410,
       "\n\nERROR: PORTCMD_SetDriverParam: RM_SetDriverParam call failed (410)\n\n"
       "ERROR: <410>: One or more parameter values passed to the method were invalid.\n",
       "QueueDepth        1       fe       20       20    1    1"},
      {"100", 0,
       "\nDriver Parameter 'QueueDepth' successfully set to '100' for this adapter.\n\n"
       "Reboot system to activate new driver parameter setting.\n",
       "QueueDepth        1       fe       20       64    1    0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    const RunResult r = runCim(host, {"setdriverparam", port, "l", "p", "QueueDepth", row.value});
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.out, set + row.value + " (l p) for " + port + "\n" + row.after);
    EXPECT_EQ(current(), row.current);
  }
  const RunResult unknown = runCim(host, {"setdriverparam", port, "l", "p", "bogusparam", "40"});
  EXPECT_EQ(unknown.code, 301);
  EXPECT_NE(unknown.out.find("\nERROR: <301>: Host not found or unreachable.\n"), std::string::npos) << unknown.out;
}

// A host that answers its first requests and then goes silent fails
// listhbas with the time-out, as a host that never answers does, after
// one time-out on the platform clock, not one for each port.
TEST_F(CimStandInAnswers, AHostThatGoesSilentFailsTheListing) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  const nlohmann::json fixture = StandIn();
  simhw::changeLab(OtherLabThanTheStandIns());
  struct Case {
    uint32_t answered;  // connections served before the host goes silent
    RunResult result;
    uint64_t waitedMs = 0;
  };
  std::vector<Case> cases = {{0, {}}, {2, {}}};
  for (Case& c : cases) {
    cimsim::TestHost host(fixture, "");
    cimsim::Fault silent;
    silent.kind = "silent";
    silent.when = "from";
    silent.nth = c.answered + 1;
    host.server.addFault(silent);
    const uint64_t start = clock.tickMs();
    c.result = runCim(host, {"listhbas"});
    c.waitedMs = clock.tickMs() - start;
    host.server.stop();
  }
  const RunResult& never = cases[0].result;
  const RunResult& later = cases[1].result;
  EXPECT_EQ(never.code, 407) << never.out;
  EXPECT_NE(never.out.find("\nERROR: <407>: Connection timeout\n"), std::string::npos) << never.out;
  EXPECT_EQ(later.code, never.code) << later.out;
  const std::string failure = never.out.substr(never.out.find("Unable to get HBAs for host"));
  EXPECT_EQ(later.out.substr(later.out.size() - std::min(later.out.size(), failure.size())), failure) << later.out;
  EXPECT_EQ(later.out.find("No HBA ports discovered"), std::string::npos) << later.out;
  EXPECT_LE(cases[1].waitedMs, 2 * cases[0].waitedMs) << "one time-out, not one for each port";
}

}  // namespace
}  // namespace portcmdtest
