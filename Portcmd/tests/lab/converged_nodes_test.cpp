// The default lab's converged controller through the node-tree commands
// and the port attributes: the cable NVP of cna0's 10GBASE-T port (port 0)
// set and read back, and the alias its static iSCSI target (the lab's
// array) announces while a session is open.
#include <sstream>
#include <string>
#include <vector>

#include "PortcmdLab.h"
#include "simhw/Cna.h"
#include "simhw/Lab.h"
#include "simhw/RequestLog.h"

namespace portcmdtest {
namespace {

// cna0 is the tree's first controller, its iSCSI function the first one.
constexpr const char* kNvpPath = "/Vandrel0/PortDiscoveryAndConfiguration0/BaseT10G/NVPValue";
constexpr const char* kArrayPath = "/Vandrel0/iSCSIPhysicalHBA0/LogicalHBA0/Target0";

class ConvergedNodes : public PortcmdLab {
 protected:
  // The MAC of cna0's iSCSI function on port 0, as Portcmd takes it.
  static std::string Cna0IscsiPort0() {
    for (const simhw::Adapter& a : simhw::currentLab().adapters)
      if (a.id == "cna0")
        for (const simhw::Function& f : a.ports.at(0).functions)
          if (f.kind == simhw::FunctionKind::Iscsi) return simhw::macText(f.mac);
    return {};
  }
  // The output's line that begins with 'label'.
  static std::string LineOf(const std::string& out, const std::string& label) {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(label, 0) == 0) return line;
    return "<no line " + label + ">";
  }
};

TEST_F(ConvergedNodes, CableNvpOfThe10GBaseTPortReadsBack) {
  const std::string port = Cna0IscsiPort0();
  EXPECT_EQ(LineOf(run({"portattributes", port}).out, "Cable NVP"), "Cable NVP                 : 72 %");
  simhw::clearRequestLog();
  RunResult r = run({"setnodaprop", kNvpPath, "66"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "NODA property value successfully set.\n");
  std::vector<std::string> sets;
  for (const simhw::LoggedRequest& q : simhw::readRequestLog())
    if (q.fields.value("subsystem", 0) == 18 && q.fields.value("opcode", 0) == 10)
      sets.push_back(std::to_string(q.fields.value("nvpPort", -1)) + "=" + std::to_string(q.fields.value("nvpValue", -1)));
  EXPECT_EQ(sets, std::vector<std::string>{"0=66"});
  r = run({"getnodaprop", kNvpPath});
  EXPECT_EQ(r.out, "66\n");
  EXPECT_EQ(LineOf(run({"portattributes", port}).out, "Cable NVP"), "Cable NVP                 : 66 %");
}

TEST_F(ConvergedNodes, TheArrayShowsItsAliasWhileLoggedIn) {
  const std::string alias = simhw::cna::controllerState("cna0").at("iscsiTargets").at(0).at("alias");
  const std::string aliasPath = std::string(kArrayPath) + "/TargetAlias";
  EXPECT_EQ(run({"getnodaprop", aliasPath}).out, "\n") << "no session, no alias";
  RunResult r = run({"nodaaction", std::string(kArrayPath) + "/Login"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(run({"getnodaprop", aliasPath}).out, alias + "\n");
  r = run({"nodaaction", std::string(kArrayPath) + "/Logout", "InstanceNumber=0"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(run({"getnodaprop", aliasPath}).out, "\n");
}

}  // namespace
}  // namespace portcmdtest
