// DCB parameters of the default lab's converged FCoE function over the
// real library: the table getdcbparams prints, and setdcbparam's checks
// and changes as the next getdcbparams shows them.
#include "AgentOfAnotherHost.h"
#include "PortcmdLab.h"

namespace portcmdtest {
namespace {

class DcbParams : public PortcmdLab {
 protected:
  std::string port() const { return PortWwn(kCna0Fcoe0); }
  RunResult set(const char* name, const char* value) { return run({"setdcbparam", port(), name, value}); }
  std::string show() {
    const RunResult r = run({"getdcbparams", port()});
    EXPECT_EQ(r.code, 0) << r.out;
    return r.out;
  }
};

constexpr const char* kSetUsageStart = "SetDCBParam <WWPN|MAC> <Param> <Value>\n";

TEST_F(DcbParams, TheTableOfAnFcoePort) {
  const std::string out = show();
  EXPECT_EQ(out.rfind("\nDCBX\n----\nOperating Version\t: ", 0), 0u) << out;
  EXPECT_NE(out.find("\nDCBX State\t\t\tdcbxstate\tEnabled \n\nLLDP\n----\nTransmit State\t\t\ttxstate\t\tEnabled \n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nParam Description\tParam Name\tActive\tConfigured\n"
                     "-----------------\t----------\t------\t----------\n"
                     "PFC Priorities\t\tpfcpriority\t"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nPriority Enabled\t-\t\t"), std::string::npos) << out;
  EXPECT_NE(out.find("\nPG Enabled\t\t-\t\t"), std::string::npos) << out;
  EXPECT_EQ(out.find("QCN"), std::string::npos) << out;
}

// The defaults are the port's own out of the box: restoring them on a new
// port changes nothing the table shows, and they undo a change.
TEST_F(DcbParams, DefaultsAreThePortsOwn) {
  const std::string factory = show();
  EXPECT_NE(factory.find("\nPFC Enabled\t\tpfcenable\tNo\tYes\n"), std::string::npos) << factory;
  EXPECT_NE(factory.find("\nTransmit Port Description\ttxportdesc\tDisabled\n"), std::string::npos) << factory;
  RunResult r = run({"setdcbparam", port(), "defaults"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\nCNA DCB defaults are set successfully.\n");
  EXPECT_EQ(show(), factory);
  ASSERT_EQ(set("pfcenable", "0").code, 0);
  EXPECT_NE(show(), factory);
  ASSERT_EQ(run({"setdcbparam", port(), "defaults"}).code, 0);
  EXPECT_EQ(show(), factory);
}

// pfcenable sets enabled, willing and advertise and leaves the priorities;
// the checks refuse before anything is written.
TEST_F(DcbParams, SetAndRefuse) {
  struct Case {
    const char* name;
    const char* value;
    int code;
    std::string outStart;
  };
  const Case cases[] = {
      {"pfcenable", "1", 0, "\nDCB parameter successfully set.\n"},
      {"PFCPriority", "3,4,6", 4, "\nERROR: Only two PFC priorities can be configured on this adapter.\n"},
      {"pfcpriority", "3", 0, "\nDCB parameter successfully set.\n"},
      {"fcoepriority", "8", 4, "\nERROR: FCoE priority valid range is 0 to 7\n\n\nERROR: Bad Parameter Value\n\n"},
      {"pgenable", "1", 4, "\nERROR: Invalid DCB parameter name.\n\n"},
      {"dcbxmode", "1", 2, "\nERROR: DCBX Mode is no longer supported.\n"},
      {"txstate", "0", 4, "\nERROR: Cannot disable txstate when DCBX is enabled.\n"},
      {"iscsipriority", "1", 4, "\nERROR: Cannot set iscsipriority on function not running iSCSI.\n"},
      {"qcnenable", "1", 4, "\nERROR: QCN is not supported when RoCE is not active on the adapter.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    const RunResult r = set(c.name, c.value);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << r.out;
  }
  const std::string out = show();
  EXPECT_NE(out.find("PFC Enabled\t\tpfcenable\t"), std::string::npos) << out;
  EXPECT_NE(out.find("\t3\nPFC Enabled\t\tpfcenable\t"), std::string::npos) << out;
  EXPECT_NE(out.find("\tYes\nPFC Sync'd"), std::string::npos) << out;
  const RunResult usage = run({"setdcbparam", port()});
  EXPECT_EQ(usage.code, 4);
  EXPECT_EQ(usage.out.rfind(std::string("\n\nERROR: Incorrect number of parameters\n\n") + kSetUsageStart, 0), 0u);
}

// Turning PFC off and on again keeps the configured priorities: the change
// names only the enabled, willing and advertise flags.
TEST_F(DcbParams, PfcEnableKeepsTheConfiguredPriorities) {
  ASSERT_EQ(set("pfcenable", "1").code, 0);
  ASSERT_EQ(set("pfcpriority", "4,6").code, 0);
  for (const char* value : {"0", "1"}) {
    SCOPED_TRACE(value);
    const RunResult r = set("pfcenable", value);
    EXPECT_EQ(r.code, 0) << r.out;
    const std::string out = show();
    const std::string enabled = std::string(value) == "1" ? "Yes" : "No";
    EXPECT_NE(out.find("\t4,6\nPFC Enabled\t\tpfcenable\t"), std::string::npos) << out;
    EXPECT_NE(out.find("\t" + enabled + "\nPFC Sync'd"), std::string::npos) << out;  // the configured column
  }
}

// Every refusal of the DCB, priority-group and FIP commands comes before
// any write: the port's settings read back as they were.
TEST_F(DcbParams, RefusalsChangeNothing) {
  auto settings = [&] {
    std::string all;
    for (const char* read : {"getdcbparams", "getpginfo", "getfipparams"}) all += run({read, port()}).out;
    return all;
  };
  const std::string before = settings();
  const std::vector<std::vector<std::string>> refused = {
      {"setdcbparam", port(), "PFCPriority", "3,4,6"},
      {"setdcbparam", port(), "fcoepriority", "8"},
      {"setdcbparam", port(), "pgenable", "1"},
      {"setdcbparam", port(), "txstate", "0"},
      {"setdcbparam", port(), "pfcenable", "2"},
      {"setdcbpriority", port(), "3", "3", "0,1,2", "-", "-", "-", "-", "-", "-"},
      {"setdcbpriority", port(), "3", "3,4", "0,1,2,5,6,7", "-", "-", "-", "-", "-", "-"},
      {"setdcbpriority", port(), "9", "3", "0,1,2,4,5,6,7", "-", "-", "-", "-", "-", "-"},
      {"setdcbpriority", port(), "3", "3", "0,1,2,4,5,6,7", "7", "-", "-", "-", "-", "-"},
      {"setcnapgbw", port(), "50", "50", "10", "0", "0", "0", "0", "0"},
      {"setcnapgbw", port(), "12a", "50", "0", "0", "0", "0", "0", "38"},
      {"setcnapgbw", port(), "0", "101", "0", "0", "0", "0", "0", "0"},
      {"setfipparam", port(), "fcmap", "0x0EFD00"},
      {"setfipparam", port(), "fcmap", "0x0EFC00x"},
      {"setfipparam", port(), "vlanid", "5000"},
      {"setfipparam", port(), "cinvlanid", "4096"},
  };
  for (const std::vector<std::string>& command : refused) {
    SCOPED_TRACE(command[0] + " " + command[2]);
    const RunResult r = run(command);
    EXPECT_NE(r.code, 0) << r.out;
  }
  EXPECT_EQ(settings(), before);
}

// Every parameter setdcbparam takes reads back from the adapter, on this
// host and through the agent of another: DCBX off (then the LLDP transmit
// settings may go off too) and on again, the PFC and FCoE priorities.
class DcbParamsReadBack : public AgentOfAnotherHost, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    if (!GetParam()) {
      port_ = PortWwn(kCna0Fcoe0);
      return;
    }
    StartAgent("HOSTB");
    agentRoot_->activate();
    port_ = FromLab("<wwpn:4>", simhw::currentLab());
    plat::setSystemRoot(client_);
  }
  RunResult on(std::vector<std::string> args) {
    if (GetParam()) args.insert(args.begin(), target());
    return run(args);
  }
  std::string port_;
};

TEST_P(DcbParamsReadBack, EverySettingReadsBack) {
  struct Change {
    const char* name;
    const char* value;
    std::string shown;  // its line in getdcbparams after the change
  };
  auto state = [](const char* description, const char* name, bool on) {
    return std::string(description) + name + "\t" + (on ? "Enabled " : "Disabled") + "\n";
  };
  const std::string lldp[][2] = {{"txportdesc", "Transmit Port Description\t"},
                                 {"txsysdesc", "Transmit System Description\t"},
                                 {"txsysname", "Transmit System Name\t\t"},
                                 {"txsyscap", "Transmit System Capabilities\t"}};
  // Each group of changes, in the order the checks allow, then one read.
  std::vector<std::vector<Change>> groups(4);
  groups[0].push_back({"dcbxstate", "0", state("DCBX State\t\t\t", "dcbxstate", false)});
  for (const auto& [name, description] : lldp)
    groups[0].push_back({name.c_str(), "0", state(description.c_str(), name.c_str(), false)});
  groups[0].push_back({"rxstate", "0", state("Receive State\t\t\t", "rxstate\t", false)});
  groups[0].push_back({"txstate", "0", state("Transmit State\t\t\t", "txstate\t", false)});
  groups[1].push_back({"txstate", "1", state("Transmit State\t\t\t", "txstate\t", true)});
  groups[1].push_back({"rxstate", "1", state("Receive State\t\t\t", "rxstate\t", true)});
  for (const auto& [name, description] : lldp)
    groups[1].push_back({name.c_str(), "1", state(description.c_str(), name.c_str(), true)});
  groups[1].push_back({"dcbxstate", "1", state("DCBX State\t\t\t", "dcbxstate", true)});
  groups[2] = {{"pfcenable", "1", "PFC Enabled\t\tpfcenable\tNo\tYes\n"},
               {"pfcpriority", "3", "PFC Priorities\t\tpfcpriority\tn/a\t3\n"},
               {"fcoepriority", "5", "FCoE Priority\t\tfcoepriority\tn/a\t5\n"}};
  groups[3] = {{"pfcenable", "0", "PFC Enabled\t\tpfcenable\tNo\tNo\n"}};
  for (const std::vector<Change>& group : groups) {
    for (const Change& change : group) {
      const RunResult set = on({"setdcbparam", port_, change.name, change.value});
      ASSERT_EQ(set.code, 0) << change.name << " " << change.value << ": " << set.out;
    }
    const RunResult shown = on({"getdcbparams", port_});
    for (const Change& change : group)
      EXPECT_NE(shown.out.find("\n" + change.shown), std::string::npos)
          << change.name << " " << change.value << shown.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, DcbParamsReadBack, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "AnotherHost" : "ThisHost";
});

}  // namespace
}  // namespace portcmdtest
