// The diagnostic, inspection and converged-adapter commands over the
// simulated lab: on this host's default lab, and through the agent of
// another host (its own default lab) named with h=, alike; and the
// answers of a CIM host nobody serves.
#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "AgentOfAnotherHost.h"
#include "plat/clock.h"
#include "plat/root.h"
#include "plat/registry.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"

namespace portcmdtest {
namespace {

// This host's runs pass their waits on a clock of their own; each pause
// also lets a few real milliseconds go by for the library's own threads.
struct PollingClock : plat::FakeClock {
  void sleepMs(uint64_t ms) override {
    plat::FakeClock::sleepMs(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
};

// The names of a host's default lab the runs use.
struct LabNames {
  std::string fc0, fc0Port1, fc1, fc0Target, cna0Iscsi, cna0Fcoe, cna1Nic;
  uint32_t fc0ScsiPort = 0;
};

LabNames NamesOf(const simhw::Lab& lab) {
  LabNames n;
  auto function = [&](size_t adapter, simhw::FunctionKind kind) -> const simhw::Function& {
    for (const simhw::Function& f : lab.adapters[adapter].ports[0].functions)
      if (f.kind == kind) return f;
    return lab.adapters[adapter].ports[0].functions[0];
  };
  const simhw::Function& fc0 = function(0, simhw::FunctionKind::Fc);
  n.fc0 = simhw::wwnText(fc0.fc.wwpn);
  n.fc0ScsiPort = static_cast<uint32_t>(fc0.scsiPort);
  n.fc0Port1 = simhw::wwnText(lab.adapters[0].ports[1].functions.at(0).fc.wwpn);
  n.fc0Target = simhw::wwnText(fc0.fc.targets.at(0).wwpn);
  n.fc1 = simhw::wwnText(function(1, simhw::FunctionKind::Fc).fc.wwpn);
  n.cna0Iscsi = simhw::macText(function(2, simhw::FunctionKind::Iscsi).mac);
  n.cna0Fcoe = simhw::wwnText(lab.adapters[2].ports[1].functions.back().fc.wwpn);
  n.cna1Nic = simhw::macText(function(3, simhw::FunctionKind::Nic).mac);
  return n;
}

class DiagnosticsOnBothHosts : public AgentOfAnotherHost, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    if (remote()) {
      StartAgent(kAgentHostName);
      agentRoot_->activate();
      names_ = NamesOf(simhw::currentLab());
      plat::setSystemRoot(client_);
    } else {
      clock_.emplace();
      scoped_.emplace(*clock_);
      names_ = NamesOf(simhw::currentLab());
    }
  }
  void TearDown() override {
    scoped_.reset();
    AgentOfAnotherHost::TearDown();
  }
  bool remote() const { return GetParam(); }
  RunResult Portcmd(std::vector<std::string> args) {
    if (remote()) args.insert(args.begin(), target());
    return run(args);
  }
  // 'fn' on the simulated host of the runs.
  void OnHost(const std::function<void()>& fn) {
    if (remote()) agentRoot_->activate();
    fn();
    if (remote()) plat::setSystemRoot(client_);
  }
  static bool Matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
  }
  static bool StartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

  LabNames names_;
  std::optional<PollingClock> clock_;
  std::optional<plat::ScopedClock> scoped_;
};

TEST_P(DiagnosticsOnBothHosts, TestsRunAndReport) {
  RunResult r = Portcmd({"posttest", names_.fc0});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Matches(r.out, "Power-On-Self-Test status: \nTest pending\\. Polling for results\\.\\.\\.[.\n]*"
                             "(Test running\\.+)?\nPower-On-Self-Test Succeeded; time to execute = [0-9]+ ms\\.\n"))
      << r.out;

  // The lab's link decides each D_Port phase: the default lab's passes;
  // one whose link traffic fails ends with 1, so a script sees it.
  const std::string header =
      "Test Phase                Result    Latency   Local Errors   Remote Errors  \n" + std::string(81, '=') + "\n" +
      "Electrical Loopback       Passed    64                                      \n"
      "Optical Loopback          Passed    65                                      \n";
  const struct {
    simhw::PhaseResult linkTraffic;
    int code;
    const char* status;
    std::string last;
  } runs[] = {
      {simhw::PhaseResult::Passed, 0, "Passed", "Link Traffic              Passed    0                                       \n"},
      {simhw::PhaseResult::Failed, 1, "Failed",
       "Link Traffic              Failed    n/a       CRC            GENERIC        \n"
       "                                                             CRC            \n"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.status);
    OnHost([&] {
      simhw::Lab lab = simhw::currentLab();
      lab.adapters[1].ports[0].functions[0].fc.dport.linkTraffic = run.linkTraffic;
      simhw::changeLab(lab);
    });
    r = Portcmd({"dporttest", names_.fc1});
    EXPECT_EQ(r.code, run.code) << r.out;
    EXPECT_NE(r.out.find(std::string("\n\nD_Port Test Status:     ") + run.status + "\nBuffers Required:       12\n"),
              std::string::npos)
        << r.out;
    const std::string phases = header + run.last;
    ASSERT_GE(r.out.size(), phases.size());
    EXPECT_EQ(r.out.substr(r.out.size() - phases.size()), phases);
  }
  r = Portcmd({"dporttest", names_.fc0});
  EXPECT_EQ(r.code, 248);
  EXPECT_EQ(r.out, "\nError: D_Port Test is not supported on this adapter.\n");

  r = Portcmd({"echotest", names_.fc0, names_.fc0Target, "10", "0"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Matches(r.out, "\nTest runs with default test pattern\n\nEcho test status:  \nTest pending\\. Polling for "
                             "results\\.\\.\\.[^\n]*(\nTest running\\.+)?\nEcho Test Succeeded; cycles complete = 10; "
                             "time to execute = [0-9]+ ms\\.\n"))
      << r.out;
  // The other port of fc0 is no target of the fabric: the test fails with
  // its result code.
  r = Portcmd({"echotest", names_.fc0, names_.fc0Port1, "5", "1"});
  EXPECT_EQ(r.code, 10) << r.out;
  EXPECT_TRUE(Matches(r.out, "[\\s\\S]*\nEcho test - Result = Error: Target Unreachable, cycles complete = 1; error "
                             "cycles = 1; time to execute = [0-9]+ ms\\.\n"))
      << r.out;

  // Behind a fabric no loopback plug is found.
  r = Portcmd({"loopbacktest", names_.fc0, "2", "1", "0"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "\nTest to be run: External Loopback\nTest runs with default test pattern\n\nExternal Loopback Test: \n"
            "    Loopback plug not detected. Unable to run test. Possible problems:\n"
            "    1. Loopback plug is not installed.\n       Resolution: Install a loopback plug.\n"
            "    2. Loopback plug is installed, but the HBA port is not ready\n"
            "       (if this test is run repeatedly)\n       Resolution: Wait a few seconds before re-running test.\n");
  // A disabled port starts none.
  ASSERT_EQ(Portcmd({"setportenabled", names_.cna0Fcoe, "0"}).code, 0);
  r = Portcmd({"loopbacktest", names_.cna0Fcoe, "2", "1", "0"});
  EXPECT_EQ(r.code, 351);
  EXPECT_EQ(r.out, "\nTest to be run: External Loopback\n\nSource HBA port is disabled. Unable to start loopback test.\n");
  EXPECT_EQ(Portcmd({"setportenabled", names_.cna0Fcoe, "1"}).code, 0);
}

TEST_P(DiagnosticsOnBothHosts, InspectionReads) {
  OnHost([&] {
    // A load list of two programs (the last entry is not shown) and the
    // wakeup region.
    auto program = [](uint32_t id0, const char* version, uint32_t flash) {
      return nlohmann::json{{"id", {id0, 1}}, {"flash", flash}, {"size", 0x4000}, {"header3", 0},
                            {"linkBase", 0x2000}, {"version", version}, {"pointerLowBits", 3}};
    };
    setBoardState(names_.fc0ScsiPort, "loadList",
                  {{"programs", {program(0x02C11200, "2.01a1", 0x100000), program(0x07C31200, "SLI2 7.0", 0x200000)}},
                   {"loop", false},
                   {"empty", false}});
    std::vector<uint8_t> wakeup(60, 0);
    for (size_t i = 0; i < wakeup.size(); i += 4) wakeup[i] = static_cast<uint8_t>(0x10 + i / 4);
    ASSERT_TRUE(simhw::setConfigRegion(names_.fc0ScsiPort, 4, wakeup));
  });
  RunResult r = Portcmd({"pcidata", names_.fc0});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(StartsWith(r.out, "Vendor ID:            0x1F2B        Device ID:            0xF100\n")) << r.out;
  EXPECT_NE(r.out.find("\nFeatureEnable:                    0x"), std::string::npos) << r.out;

  r = Portcmd({"loadlist", names_.fc0});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(StartsWith(r.out, "Flash Load List:\n  Entry 0\n")) << r.out;
  EXPECT_NE(r.out.find("    Description:      2.01a1\n    Program ID:       02C11200 00000001\n"
                       "    Start Address:    0x00100000 \n    Length:           16384\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("  Entry 1"), std::string::npos) << "the last entry is not shown";

  r = Portcmd({"wakeup", names_.fc0});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(StartsWith(r.out, "Wakeup Parameters:\n   Initial Load:      0x00000010 0x00000011 \n"
                               "   Flags:             0x00000012\n"))
      << r.out;
  EXPECT_NE(r.out.find("   Has Expansion Rom: "), std::string::npos);

  r = Portcmd({"loopmap", names_.fc0});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "No loop map entries for this adapter; \nplease verify adapter topology is FC-AL and adapter link is up.\n");

  r = Portcmd({"getxcvrdata", names_.fc1});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Matches(r.out, "\n VendorName:    KORVAT OPTICS   \n VendorOui:     00-1f-2b\n VendorPN:      KVT-SFP-16G-SR  "
                             "\n VendorRev:     A   \n VendorSN:      [A-Z0-9 ]+\n DateCode:      [0-9]+"
                             "\n Identifier:    3h\n ExtIdentifier: 4h\n Connector:     7h\n Wavelength:    850 nm"
                             "\n Speed:         4 8 16 Gbit/sec\n Temperature:   [0-9.]+ +C\n Vcc:           3\\.30   V"
                             "\n TxBiasCurrent: [0-9.]+ +mA\n TxPower:       [0-9.]+ +mW\n RxPower:       [0-9.]+ +mW"))
      << r.out;
  r = Portcmd({"getxcvrdata", names_.fc1, "2"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(StartsWith(r.out, "\n\nRaw SFP Diagnostic Data for Page 0xA0:\n\nByte Dump\n0000: 03 04 07 00 00 00"))
      << r.out;
  EXPECT_NE(r.out.find("\n\nRaw SFP Diagnostic Data for Page 0xA2:\n\nByte Dump\n0000: "), std::string::npos);

  r = Portcmd({"getboardtemp", names_.fc1});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\n Adapter " + names_.fc1 +
                       " current temperature is 40 degrees.\n\n Additional board temperature data :\n"
                       " 'Critical' temperature value for this adapter is 95 degrees.\n"
                       " 'Warning'  temperature value for this adapter is 85 degrees.\n");

  r = Portcmd({"setbeacon", names_.cna1Nic, "1"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "Beacon state successfully set to ON.\n");
  r = Portcmd({"getbeacon", names_.cna1Nic});
  EXPECT_EQ(r.out, "Beacon state = 'On'\n");
}

// fwcli, the erase, the node tree and the trace level are this host's:
// another host answers 122, -1, 2 and 2.
TEST_P(DiagnosticsOnBothHosts, ConvergedCommands) {
  RunResult r = Portcmd({"fecenable", names_.fc1, "1"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "FEC has been enabled.\n");

  r = Portcmd({"fwcli", names_.cna0Iscsi, "version"});
  if (remote()) {
    EXPECT_EQ(r.code, 122);
    EXPECT_EQ(r.out, "\nERROR: This command only runs on local adapters.\n");
  } else {
    EXPECT_EQ(r.code, 0) << r.out;
    const simhw::Adapter cna0 = simhw::currentLab().adapters[2];
    EXPECT_EQ(r.out, "\n> version\nfirmware " + cna0.firmwareVersion + "\nboot " + cna0.bootVersion + "\n");
  }
  // The flash-object family's firmware takes no such command.
  r = Portcmd({"fwcli", names_.cna1Nic, "version"});
  EXPECT_EQ(r.code, remote() ? 122 : 1) << r.out;

  r = Portcmd({"eraseconfig", names_.cna0Iscsi, "ALL"});
  EXPECT_EQ(r.code, remote() ? -1 : 247) << r.out;
  EXPECT_EQ(r.out, remote() ? "\nERROR: Remote access not supported for this command.\n"
                            : "\nErase configuration complete. Reboot required for changes to take effect.\n");

  const std::string property = "/Vandrel0/FATData/FatDataValid";
  const std::string other = "\nERROR: This request is supported for local HBA's only.\n";
  r = Portcmd({"getnodaprop", property});
  EXPECT_EQ(r.code, remote() ? 2 : 0);
  EXPECT_EQ(r.out, remote() ? other : "No\n");
  r = Portcmd({"nodaaction", "/Vandrel0/FATData/ClearFATData"});
  EXPECT_EQ(r.code, remote() ? 2 : 0);
  EXPECT_EQ(r.out, remote() ? other : "Performing NODA action...\nNODA action successfully completed.\n");
  r = Portcmd({"setdebugtraces", "106", "3"});
  EXPECT_EQ(r.code, remote() ? 2 : 0);
  EXPECT_EQ(r.out, remote() ? other : "\nSet debug Traces successfully.\n");
  if (!remote()) {
    r = Portcmd({"setdebugtraces", "107", "3"});
    EXPECT_EQ(r.code, 4) << "the provider's level is a CIM host's";
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, DiagnosticsOnBothHosts, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "AnotherHost" : "ThisHost";
                         });

// A CIM host that does not answer: the tests and reads report the failed
// connection; a command outside the CIM set is refused before any call.
TEST_F(PortcmdLab, DiagnosticsOfACimHostNobodyServes) {
  const char* key = "SOFTWARE\\Korvat\\SVManager\\CimDefaults";
  for (const char* name : {"UserName", "Password", "NameSpace"})
    plat::reg::setString(plat::reg::Hive::LocalMachine, key, name, "cim");
  plat::reg::setString(plat::reg::Hive::LocalMachine, key, "PortNumber", "5988");
  const std::string port = "10:00:00:1f:2b:0a:00:01";
  RunResult r = run({"h=127.0.0.9", "m=cim", "posttest", port});
  EXPECT_EQ(r.code, 405);
  EXPECT_EQ(r.out, "\nUnable to start Power-On-Self-Test, ERROR 405.\n\nERROR: <405>: Cannot connect\n");
  // The registers' wrapper first reads the port's type: the ports cannot be
  // listed.
  r = run({"h=127.0.0.9", "m=cim", "pcidata", port});
  EXPECT_EQ(r.code, 429);
  EXPECT_EQ(r.out, "\nERROR: <429>\n");
  r = run({"h=127.0.0.9", "m=cim", "wakeup", port});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "\nThis command is currently not supported via the CIM interface.\n");
}

}  // namespace
}  // namespace portcmdtest
