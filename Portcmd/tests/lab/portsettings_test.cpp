// The port setting commands over the simulated lab: on this host and
// through the agent of another host, as that host's own program runs them.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "AgentOfAnotherHost.h"
#include "PortSettingsTexts.h"
#include "plat/clock.h"
#include "plat/root.h"
#include "simhw/Lab.h"

namespace portcmdtest {
namespace {

namespace fs = std::filesystem;
using namespace portsettings_texts;

const std::string kInvalidSpeed =
    "\nERROR: Invalid link speed value specified. Use PortAttributes\ncommand to see list of supported speed "
    "values\n\nERROR: <4>: Invalid Argument\n";

// Its lab: one 8Gb board without a configurable link speed (feature 200).
class PortSettingsOfAnotherHost : public AgentOfAnotherHost {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    StartOnePortAgent();
  }
};

// The feature is read from the port's own host before the speed is looked at.
TEST_F(PortSettingsOfAnotherHost, APortWithoutAConfigurableSpeedRefusesItOnEitherHost) {
  for (const char* speed : {"8", "banana"}) {
    const RunResult remote = run({target(), "setportspeed", kAgentPort0, speed});
    EXPECT_EQ(remote.code, 248) << speed;
    EXPECT_EQ(remote.out, "\nERROR: <248>: Hardware does not support command.\n") << speed;
    const RunResult local = runProgram({"setportspeed", kAgentPort0, speed}, "", agentRoot_->path());
    EXPECT_EQ(local.out, remote.out + "\n") << speed;
  }
}

// The WWPN "10:00:00:1f:2b:HH:00:PP" of host HH's board PP.
std::string Wwpn(uint8_t host, uint8_t board) {
  return simhw::wwnText({0x10, 0x00, 0x00, 0x1f, 0x2b, host, 0x00, board});
}

// A host's boards: an 8Gb port without a configurable link speed (board 1),
// the two ports of a 16Gb adapter whose firmware forces the link speed, the
// second of them without 16Gb/s among its speeds (boards 2 and 3), and the
// FCoE functions of a first-family converged adapter running FCoE (boards
// 4 and 5): only that family has a transmit throttle.
simhw::Lab SettingsLab(uint8_t host) {
  simhw::LabBuilder lab;
  lab.fcAdapter("fc8", 0xF100, 1);
  auto name = [&](simhw::Function& f, uint8_t board) {
    const simhw::Wwn wwpn{0x10, 0x00, 0x00, 0x1f, 0x2b, host, 0x00, board};
    f.fc.wwpn = wwpn;
    f.fc.wwnn = wwpn;
    f.fc.wwnn[0] = 0x20;
  };
  name(lab.function(0, simhw::FunctionKind::Fc), 1);
  lab.fcAdapter("fc16", 0xE200, 2);
  lab.adapter().firmwareLinkSpeed = true;
  name(lab.function(0, simhw::FunctionKind::Fc), 2);
  simhw::Function& slower = lab.function(1, simhw::FunctionKind::Fc);
  name(slower, 3);
  slower.fc.speedGb = 8;
  slower.fc.supportedSpeedsGb = {4, 8};
  lab.convergedAdapter("cna-first", 2);
  for (uint32_t port = 0; port < 2; ++port) {
    lab.function(port, simhw::FunctionKind::Nic).ids.deviceId = 0x0211;
    lab.function(port, simhw::FunctionKind::Iscsi).ids.deviceId = 0x0212;
    simhw::Function& fcoe = lab.function(port, simhw::FunctionKind::Fcoe);
    fcoe.ids.deviceId = 0x0214;
    name(fcoe, static_cast<uint8_t>(4 + port));
  }
  lab.adapter().controller["profiles"]["personality"] = "FCoE";
  return lab.build();
}

// This host (0x0b) and host A (0x0a, the agent on 127.0.0.2) with the
// same boards.
// The line that starts with 'label' in a command's output.
std::string LineOf(const RunResult& r, const std::string& label) {
  const size_t at = r.out.find("\n" + label);
  return at == std::string::npos ? "(none) " + r.out : r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
}

// The default lab as kvtroot lays it out: fc1's firmware keeps a forced
// link speed, at which the port links after its reset. The older fc0
// (its speed is a driver setting) and the FCoE function (10 Gb/s is no FC
// speed) refuse.
class PortSpeedOfTheDefaultLab : public PortcmdLab {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    scoped_.emplace(clock_);
  }
  void TearDown() override {
    scoped_.reset();
    PortcmdLab::TearDown();
  }
  std::string Attribute(uint32_t board, const std::string& label) {
    return LineOf(run({"portattributes", PortWwn(board)}), label);
  }
  plat::FakeClock clock_;
  std::optional<plat::ScopedClock> scoped_;
};

TEST_F(PortSpeedOfTheDefaultLab, AnSli4PortTakesAForcedSpeed) {
  for (const uint32_t board : {kFc1Port0, kFc1Port1}) {
    SCOPED_TRACE(PortWwn(board));
    EXPECT_EQ(Attribute(board, "Configured Port Speed"), "Configured Port Speed     : Auto Detect");
    RunResult r = run({"setportspeed", PortWwn(board), "8"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, kSpeedChanged);
    EXPECT_EQ(Attribute(board, "Configured Port Speed"), "Configured Port Speed     : 8 Gbit/sec");
    EXPECT_EQ(Attribute(board, "Port Speed "), "Port Speed                : 16 Gbit/sec") << "until the reset";
    ASSERT_EQ(run({"reset", PortWwn(board)}).code, 0);
    EXPECT_EQ(Attribute(board, "Port Speed "), "Port Speed                : 8 Gbit/sec");

    r = run({"setportspeed", PortWwn(board), "0"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, kSpeedChanged);
    EXPECT_EQ(Attribute(board, "Configured Port Speed"), "Configured Port Speed     : Auto Detect");
    ASSERT_EQ(run({"reset", PortWwn(board)}).code, 0);
    EXPECT_EQ(Attribute(board, "Port Speed "), "Port Speed                : 16 Gbit/sec");
  }
}

TEST_F(PortSpeedOfTheDefaultLab, RefusalsStayWhereTheAdapterRefuses) {
  struct Row {
    uint32_t board;
    const char* speed;
    int code;
    std::string out;
  };
  const Row rows[] = {
      {kFc0Port0, "8", 248, "\nERROR: <248>: Hardware does not support command.\n"},
      {kFc1Port0, "32", 4, kInvalidSpeed},
      {kCna0Fcoe0, "10", 4, kInvalidSpeed},
  };
  for (const Row& row : rows) {
    const RunResult r = run({"setportspeed", PortWwn(row.board), row.speed});
    EXPECT_EQ(r.code, row.code) << PortWwn(row.board) << " " << row.speed;
    EXPECT_EQ(r.out, row.out) << PortWwn(row.board) << " " << row.speed;
  }
  EXPECT_EQ(Attribute(kFc1Port0, "Configured Port Speed"), "Configured Port Speed     : Auto Detect");
}

class PortSettingsOverTheLab : public AgentOfAnotherHost {
 protected:
  void SetUp() override {
    AgentOfAnotherHost::SetUp();
    const fs::path file = plat::systemRoot() / "settings-lab.json";
    std::ofstream(file) << simhw::toJson(SettingsLab(0x0b)).dump(2);
    ASSERT_EQ(prepareRoot(plat::systemRoot(), {"--lab", file.string()}), 0);
    StartAgent(kAgentHostName, SettingsLab(0x0a));
  }
  // The command on this host's board and on host A's.
  std::vector<RunResult> OnBothHosts(const std::string& command, uint8_t board, const std::string& value) {
    return {run({command, Wwpn(0x0b, board), value}), run({target(), command, Wwpn(0x0a, board), value})};
  }
  // The line of 'label' that portattributes shows.
  std::string PortAttribute(const std::vector<std::string>& hostAndWwn, const std::string& label) {
    std::vector<std::string> args = hostAndWwn;
    args.insert(args.end() - 1, "portattributes");
    return LineOf(run(args), label);
  }
  std::string ConfiguredSpeed(const std::vector<std::string>& hostAndWwn) {
    return PortAttribute(hostAndWwn, "Configured Port Speed");
  }
};

TEST_F(PortSettingsOverTheLab, SetPortEnabled) {
  struct Row {
    const char* state;
    int code;
    std::string out;
  };
  const std::vector<Row> rows = {
      {"2", 1, "\nInvalid value for \"state\" specified: 2\n\n" + kEnableUsage + "\n"},
      // Disabled at the next reset: the driver's activation code 5.
      {"0", 0, "\nPORTCMD_SetPortEnabled:Success\nPlease reset the HBA to activate the new setting\n"},
      {"1", 0, "\nPORTCMD_SetPortEnabled:Success\n"},
  };
  for (const Row& row : rows)
    for (const RunResult& r : OnBothHosts("setportenabled", 1, row.state)) {
      EXPECT_EQ(r.code, row.code) << row.state;
      EXPECT_EQ(r.out, row.out) << row.state;
    }
}

TEST_F(PortSettingsOverTheLab, SetPortSpeed) {
  struct Row {
    uint8_t board;
    const char* speed;
    int code;
    std::string out;
  };
  const std::vector<Row> rows = {
      {2, "0", 0, kSpeedChanged},
      {2, "10", 4, kInvalidSpeed},
      {3, "16", 4, kInvalidSpeed},
      {2, "8x", 4, "\nERROR: Invalid link speed value specified (must be a number)\n\n" + kSpeedUsage},
      {1, "8", 248, "\nERROR: <248>: Hardware does not support command.\n"},
  };
  for (const Row& row : rows)
    for (const RunResult& r : OnBothHosts("setportspeed", row.board, row.speed)) {
      EXPECT_EQ(r.code, row.code) << int{row.board} << " " << row.speed;
      EXPECT_EQ(r.out, row.out) << int{row.board} << " " << row.speed;
    }
}

TEST_F(PortSettingsOverTheLab, SetPfcThrottle) {
  struct Row {
    const char* value;
    int code;
    std::string out;
    const char* throttle;  // what portattributes shows afterwards
  };
  const std::vector<Row> rows = {
      {"0", 0, "PFC throttle has been disabled.\n", "Disabled"},
      {"1", 0, "PFC throttle has been enabled.\n", "Enabled"},
      {"yes", 1, "\nERROR: Bad value for PFC Throttle!\n" + kPfcThrottleUsage + "\n", "Enabled"},
  };
  for (const Row& row : rows) {
    const std::vector<RunResult> runs = OnBothHosts("setpfcthrottle", 4, row.value);
    for (size_t host = 0; host < runs.size(); ++host) {
      EXPECT_EQ(runs[host].code, row.code) << row.value << " host " << host;
      EXPECT_EQ(runs[host].out, row.out) << row.value << " host " << host;
    }
    EXPECT_EQ(PortAttribute({Wwpn(0x0b, 4)}, "PFC Throttle"),
              std::string("PFC Throttle              : ") + row.throttle);
    EXPECT_EQ(PortAttribute({target(), Wwpn(0x0a, 4)}, "PFC Throttle"),
              std::string("PFC Throttle              : ") + row.throttle);
  }
}

// A speed the command lets through but the port's layer refuses ("08"
// travels as typed, "08 Gbit/sec", which names no speed) leaves the
// configured speed as it was, here and on host A.
TEST_F(PortSettingsOverTheLab, ARefusedSpeedKeepsTheConfiguredOne) {
  for (const std::vector<std::string>& host : {std::vector<std::string>{}, std::vector<std::string>{target()}}) {
    const std::string wwpn = Wwpn(host.empty() ? 0x0b : 0x0a, 2);
    std::vector<std::string> port = host;
    port.push_back(wwpn);
    std::vector<std::string> set = host;
    set.insert(set.end(), {"setportspeed", wwpn, "8"});
    ASSERT_EQ(run(set).code, 0);
    const std::string before = ConfiguredSpeed(port);
    EXPECT_EQ(before, "Configured Port Speed     : 8 Gbit/sec");
    set.back() = "08";
    const RunResult r = run(set);
    EXPECT_EQ(r.code, 4) << r.out;
    EXPECT_EQ(r.out, "\nERROR: <4>: Invalid Argument\n");
    EXPECT_EQ(ConfiguredSpeed(port), before);
  }
}

// The speed set through host A's agent is A's: this host's port keeps its own.
TEST_F(PortSettingsOverTheLab, SetPortSpeedOfAnotherHostChangesThatHostOnly) {
  const std::string autoDetect = ConfiguredSpeed({Wwpn(0x0b, 2)});
  EXPECT_EQ(ConfiguredSpeed({target(), Wwpn(0x0a, 2)}), autoDetect);
  const RunResult r = run({target(), "setportspeed", Wwpn(0x0a, 2), "8"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, kSpeedChanged);
  EXPECT_EQ(ConfiguredSpeed({target(), Wwpn(0x0a, 2)}), "Configured Port Speed     : 8 Gbit/sec");
  EXPECT_EQ(ConfiguredSpeed({Wwpn(0x0b, 2)}), autoDetect);
}

}  // namespace
}  // namespace portcmdtest
