// The firmware event-log (advanced dump) settings of the default lab's
// converged adapter over the real library, on this host and through the
// agent of another host: what the commands print, refuse and change.
#include "AgentOfAnotherHost.h"
#include "PortcmdLab.h"

#include <filesystem>
#include <fstream>

namespace portcmdtest {
namespace {

// The usage: the command's help after an empty line.
constexpr const char* kSetUsage =
    "\nSetAdvancedDumpSettings <WWPN|MAC> module=module_name mode=mode_name [portmask=hex_value] "
    "[funcmask=hex_value] [tracelevel=string]\n";
constexpr const char* kLevelUsage = "\nSetAdvancedDumpTraceLevel <WWPN|MAC> <tracelevel=string> <ram|uart>\n";

// A module's block as the settings print it, its UART and RAM rows.
std::string ModuleBlock(const std::string& name, const std::string& uartRow, const std::string& ramRow) {
  return "\n\n     Module Name : " + name +
         "\n\n     Mode     PortMask     FuncMask     TraceLevel\n"
         "     ----     --------     --------     ----------\n" +
         uartRow + ramRow;
}
const std::string kDefaultUart = "     UART        3             f        enterfunction\n";
const std::string kDefaultRam = "      RAM        3             f          verbose\n";

class AdvancedDumpSettings : public PortcmdLab {
 protected:
  std::string port() const { return PortWwn(kCna0Fcoe0); }
};

TEST_F(AdvancedDumpSettings, TheSettingsOfTheLabsController) {
  RunResult r = run({"getadvanceddumpsettings", port()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\n\n\n  Maximum Log Entries : 4096\n  Log Entry Size      : 64\n  Log Type            : asynchronous\n\n\n" +
                       ModuleBlock("iSCSI", kDefaultUart, kDefaultRam) + ModuleBlock("NIC", kDefaultUart, kDefaultRam) +
                       ModuleBlock("Management", kDefaultUart, kDefaultRam));
  r = run({"getadvanceddumpsettings", port(), "MANAGEMENT"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, ModuleBlock("Management", kDefaultUart, kDefaultRam));
  r = run({"getadvanceddumpsettings", port(), "nomodule"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nERROR: Invalid parameter. No match found for module name nomodule.\n");
  r = run({"getadvanceddumpsettings", PortWwn(kFc0Port0)});
  EXPECT_EQ(r.code, 2) << "an adapter without a firmware event log";
  EXPECT_EQ(r.out.rfind("\nERROR: Unable to retrieve advanced dump configuration settings.\n", 0), 0u) << r.out;
}

// Each refusal comes before anything is sent; the accepted settings show
// in the next listing.
TEST_F(AdvancedDumpSettings, SetAndRefuse) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
  };
  const Case cases[] = {
      {{"module=nic", "mode=ram"}, 1, std::string("\nERROR: Insufficient number of parameters\n\n") + kSetUsage},
      {{"module=nic", "mode=flash", "portmask=1"},
       1,
       std::string("\nERROR: Invalid parameter = mode; mode must be either 'ram' or 'uart'.\n\n") + kSetUsage},
      {{"module=nic", "mode=ram", "portmask=10"},
       1,
       std::string("\nERROR: port mask hex value invalid; value = 10.\n\n"
                   "Port mask value must be a hex value between 0 and f inclusive.\n\n") +
           kSetUsage},
      {{"module=nic", "mode=ram", "funcmask=1f"},
       1,
       std::string("\nERROR: function mask hex value invalid; value = 1f.\n\n"
                   "Function mask value must be a hex value between 0 and f inclusive.\n\n") +
           kSetUsage},
      {{"module=nic", "mode=ram", "tracelevel=warn"},
       1,
       std::string("\nERROR: Invalid trace level parameter value = warn.\n\n") + kSetUsage},
      {{"module=nic", "mode=ram", "colour=blue"}, 1, std::string("\nERROR: Invalid parameter = colour=blue.\n\n") + kSetUsage},
      {{"module=nic", "mode=ram", "x"},
       1,
       std::string("\nERROR: Invalid Parameter = x; length too short.\n\n") + kSetUsage},
      {{"module=NIC", "mode=RAM", "tracelevel=warnin", "portmask=1"}, 0,
       "\nAdvanced dump settings configured successfully.\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"setadvanceddumpsettings", port()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args[2] + " " + args.back());
    const RunResult r = run(args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
  }
  RunResult r = run({"getadvanceddumpsettings", port(), "nic"});
  EXPECT_EQ(r.out, ModuleBlock("NIC", kDefaultUart, "      RAM        1             f          warning\n"));
  r = run({"setadvanceddumpsettings", port(), "default"});
  EXPECT_EQ(r.code, 0);
  r = run({"getadvanceddumpsettings", port(), "nic"});
  EXPECT_EQ(r.out, ModuleBlock("NIC", kDefaultUart, kDefaultRam));
}

// A board that allows the wide function mask (feature 425 = 1) takes masks
// up to ff; without it (the default lab above) 1f is refused.
TEST_F(AdvancedDumpSettings, WideFunctionMaskFollowsTheFeature) {
  simhw::Lab lab = simhw::currentLab();
  for (simhw::Adapter& a : lab.adapters)
    if (a.id == "cna0")
      for (simhw::Function& f : a.ports[0].functions)
        if (f.kind == simhw::FunctionKind::Fcoe) f.featureSwitches.push_back({425, 1, false});
  const std::filesystem::path file = plat::systemRoot() / "wide-mask-lab.json";
  std::ofstream(file) << simhw::toJson(lab).dump(2);
  ASSERT_EQ(prepareRoot(plat::systemRoot(), {"--lab", file.string()}), 0);
  const struct {
    const char* mask;
    int code;
    std::string out;
  } cases[] = {
      {"funcmask=100", 1,
       std::string("\nERROR: function mask hex value invalid; value = 100.\n\n"
                   "Function mask value must be a hex value between 0 and ff inclusive.\n\n") +
           kSetUsage},
      {"funcmask=1f", 0, "\nAdvanced dump settings configured successfully.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    const RunResult r = run({"setadvanceddumpsettings", port(), "module=nic", "mode=ram", c.mask});
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
  }
  const RunResult r = run({"getadvanceddumpsettings", port(), "nic"});
  // The controller's own mask (ff) now shows whole, not cut to one digit.
  EXPECT_EQ(r.out, ModuleBlock("NIC", "     UART        3            ff        enterfunction\n",
                               "      RAM        3            1f          verbose\n"));
}

TEST_F(AdvancedDumpSettings, TraceLevelOfEveryModule) {
  RunResult r = run({"setadvanceddumptracelevel", port(), "tracelevel=error", "ram", "xyz"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, std::string("\nERROR: Invalid parameter: xyz.\n\n") + kLevelUsage);
  r = run({"setadvanceddumptracelevel", port(), "tracelevel=alwaysx", "ram", "uart"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nTrace level successfully set for all modules.\n");
  r = run({"getadvanceddumpsettings", port(), "iscsi"});
  EXPECT_EQ(r.out, ModuleBlock("iSCSI", "     UART        3             f           always\n",
                               "      RAM        3             f           always\n"));
}

// Through the agent of another host the settings read and change as on
// that host; its Fibre Channel port has no firmware event log (2).
class RemoteAdvancedDumpSettings : public AgentOfAnotherHost {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    StartAgent("HOSTB");
    agentRoot_->activate();
    const simhw::Lab lab = simhw::currentLab();
    port_ = FromLab("<wwpn:4>", lab);
    fcPort_ = FromLab("<wwpn:0>", lab);
    plat::setSystemRoot(client_);
  }
  std::string port_, fcPort_;
};

TEST_F(RemoteAdvancedDumpSettings, ReadAndChangeThroughTheAgent) {
  const RunResult local = runProgram({"getadvanceddumpsettings", port_}, "", agentRoot_->path());
  RunResult r = run({target(), "getadvanceddumpsettings", port_});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out + "\n", local.out);
  r = run({target(), "setadvanceddumptracelevel", port_, "tracelevel=fatal", "uart"});
  EXPECT_EQ(r.code, 0) << r.out;
  r = run({target(), "setadvanceddumpsettings", port_, "module=management", "mode=ram", "tracelevel=info"});
  EXPECT_EQ(r.code, 0) << r.out;
  r = run({target(), "getadvanceddumpsettings", port_, "management"});
  EXPECT_EQ(r.out, ModuleBlock("Management", "     UART        3             f            fatal\n",
                               "      RAM        3             f             info\n"));
  r = run({target(), "setadvanceddumpsettings", port_, "default"});
  EXPECT_EQ(r.code, 0) << r.out;
  const RunResult after = runProgram({"getadvanceddumpsettings", port_}, "", agentRoot_->path());
  EXPECT_EQ(after.out, local.out);
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"getadvanceddumpsettings", fcPort_},
        std::vector<std::string>{"setadvanceddumptracelevel", fcPort_, "tracelevel=fatal", "uart"},
        std::vector<std::string>{"setadvanceddumpsettings", fcPort_, "default"}}) {
    std::vector<std::string> args = {target()};
    args.insert(args.end(), command.begin(), command.end());
    r = run(args);
    EXPECT_EQ(r.code, 2) << command[0];
    EXPECT_NE(r.out.find("\nERROR: <2>: Not Supported\n"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace portcmdtest
