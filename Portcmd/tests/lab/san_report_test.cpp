// exportsaninfo over the real library: this host's default lab and the
// agent of another host named in the host list file, each format to
// standard output, read back by xmllint (against the document's schema)
// and by Python's csv. The report writes to the process's own standard
// output, not the console's, so the staged program runs with it in a file.
#include "AgentOfAnotherHost.h"
#include "PortcmdLab.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "plat/paths.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {
namespace {

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

class SanReport : public AgentOfAnotherHost {};

TEST_F(SanReport, BothFormatsOverThisHostAndAnAgent) {
  StartOnePortAgent();
  std::ofstream(plat::hostPath(std::string(plat::kDefaultInstallFolder) + "hbahosts.lst"))
      << kAgentAddress << " : " << port_ << " # " << kAgentHostName << "\n";
  const fs::path dir = plat::rootPath("san");
  fs::create_directories(dir);
  const RunResult xml = runProgram({"exportsaninfo"});
  EXPECT_EQ(xml.code, 0);
  std::ofstream(dir / "r.xml") << xml.out;
  fs::path here(__FILE__);  // relative to the build folder, the parent of the staged tree
  if (here.is_relative()) here = kvttest::stageDir().parent_path() / here;
  const auto schema = (here.parent_path() / "../../../Mgmtcore/report/tests/SanReport.rng").lexically_normal();
  EXPECT_EQ(Shell("xmllint --noout --relaxng " + schema.string() + " " + (dir / "r.xml").string()), 0) << xml.out;
  EXPECT_NE(xml.out.find("<Host Name=\"" + std::string(kAgentHostName) + "\">"), std::string::npos);
  EXPECT_NE(xml.out.find("<Port PortWWN=\"10:00:00:1F:2B:0A:00:01\">"), std::string::npos);

  const RunResult csv = runProgram({"exportsaninfo", "csv"});
  EXPECT_EQ(csv.code, 0);
  std::ofstream(dir / "r.csv") << csv.out;
  // The agent's port is a PortInformation row of the agent's host (columns
  // found by the section's header).
  const std::string check =
      "python3 -c \"import csv,sys; r=list(csv.reader(open(sys.argv[1])));"
      "s=[i for i,x in enumerate(r) if x[1:2]==['PortInformation']][0]; h=r[s+1];"
      "w=h.index('PortWWN'); n=h.index('HostName'); rows=r[s+2:r.index([],s)];"
      "p=[x for x in rows if x[w]=='10:00:00:1F:2B:0A:00:01'];"
      "sys.exit(0 if len(p)==1 and p[0][n]=='" + std::string(kAgentHostName) + "' else 1)\" " + (dir / "r.csv").string();
  EXPECT_EQ(Shell(check), 0) << csv.out.substr(0, 2000);
}

}  // namespace
}  // namespace portcmdtest
