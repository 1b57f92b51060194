// The command-line program's own files, which users edit by hand: the CIM
// credential defaults file, the CIM host file and the host list file. Each
// reader gets damaged forms of a good file (testsupport/Damage.h): it must
// stay inside its fields, end every text inside its field, and answer with
// an exit code and a message, never a crash.
#include <cstring>
#include <fstream>
#include <sstream>

#include "PortcmdTest.h"
#include "commands/HostLists.h"
#include "testsupport/Damage.h"

namespace portcmdtest {
namespace {

using DamagedFiles = PortcmdTest;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  return lines;
}

void expectTerminated(const CIMCredentials& r) {
  for (const char* field : {r.IpAddress, r.UserName, r.NameSpace, r.HostName})
    EXPECT_LT(strnlen(field, 64), 64u);
}

TEST_F(DamagedFiles, DefaultsFileGivesAnAnswerForEveryForm) {
  const std::string sample = "username:admin\npassword:abc\nnamespace:root/kvt\nportnumber:5988\n";
  for (const auto& form : kvttest::damagedForms(sample)) {
    SCOPED_TRACE(form.what);
    std::ofstream(installFile("kvtucim.dll"), std::ios::binary | std::ios::trunc) << form.text;
    RunResult r = run({"getcimcred"});
    EXPECT_TRUE(r.code == 0 || r.code == 1 || r.code == 255) << r.code;
  }
}

TEST_F(DamagedFiles, HostFileLinesStayInsideTheirFields) {
  const std::string hostSample =
      "10.0.0.1 # alpha\n[fe80::1]:5989 #beta\n192.168.1.20:5988\nfe80::2 # gamma\n";
  const std::string cimSample =
      "10.0.0.1,5988,root,secret,root/kvt\n10.0.0.2,5989,admin,,ns # comment\nhost3,5988,u,p,n,\n";
  for (const std::string* sample : {&hostSample, &cimSample}) {
    for (const auto& form : kvttest::damagedForms(*sample, 5)) {
      SCOPED_TRACE(form.what);
      for (const std::string& line : linesOf(form.text)) {
        portcmd::commands::HostFileLine host;
        portcmd::commands::ParseHostFileLine(line, &host);
        EXPECT_LE(host.address.size(), line.size());
        CIMCredentials record;
        if (portcmd::commands::ReadCimHostLine(line, &record)) expectTerminated(record);
        bool emptyPassword = false;
        portcmd::commands::CheckCimHostLine(line, &emptyPassword);
      }
    }
  }
}

}  // namespace
}  // namespace portcmdtest
