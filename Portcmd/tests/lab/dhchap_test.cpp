// The DH-CHAP commands over the real library, the driver library and the
// simulated driver of this host: the records the program builds reach the
// driver as it reads them (pair, configuration block, password lengths and
// types), and a password, typed or read from standard input, shows in no
// output, trace, request log or other file of the root, with every trace on.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PortcmdLab.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/root.h"
#include "simhw/Fabric.h"
#include "simhw/Host.h"
#include "simhw/RequestLog.h"
#include "testsupport/SecretSearch.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kAuthPassword = 0x80000331;
// Distinctive passwords: no run of four characters in common with each
// other or with a text the programs print (the other host's test has its own).
constexpr const char* kLocalPassword = "Vq7hGlockenspiel";   // 16 characters
constexpr const char* kRemotePassword = "Zt3wMangrovePike";  // 16 characters
constexpr const char* kHexPassword = "5a8e31c07f2b9d46e1a3";  // 10 bytes: too short, refused

class DhchapLab : public PortcmdLab {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    simhw::Lab lab = simhw::currentLab();
    for (auto& a : lab.adapters)
      for (auto& p : a.ports)
        for (auto& f : p.functions)
          if (f.kind == simhw::FunctionKind::Fc && f.scsiPort == static_cast<int>(kFc0Port0))
            f.driverInfo.features |= kDriverDhchap;
    simhw::changeLab(lab);
    port_ = PortWwn(kFc0Port0);
  }
  std::string port_;
};

// The seven commands in the order an administrator uses them, each checked
// on what it printed and on what the driver now holds.
TEST_F(DhchapLab, TheSevenCommandsReachTheDriverOfThisHostsPort) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  struct Row {
    std::vector<std::string> args;
    std::string input;
    int code;
    const char* line;  // a line of the output
  };
  const std::vector<Row> rows = {
      {{"getauthconfig", port_, kSwitch}, "", 70, "     timeout :           45 seconds\n"},
      {{"setauthconfig", port_, kSwitch, "3", "0", "timeout", "20"}, "", 0,
       "\nSuccess setting authentication configuration.\n"},
      {{"setauthconfig", port_, kSwitch, "3", "0", "dh-priority", "4321"}, "", 0,
       "\nSuccess setting authentication configuration.\n"},
      {{"getauthconfig", port_, kSwitch}, "", 0, "     timeout :           20 seconds\n"},
      {{"getauthconfig", port_, kSwitch}, "", 0, "     dh-priority :       1536 : 1280 : 1024 : Null\n"},
      {{"authconfiglist", port_}, "", 0, "\nwwn # 0 = ff ff ff ff ff ff ff ff"},
      {{"setpassword", port_, kSwitch, "1", "3", "0", "1", "-"}, std::string(kLocalPassword) + "\n", 0,
       "\nSuccess setting new password.\n"},
      {{"setpassword", port_, kSwitch, "2", "3", "0", "1", kRemotePassword}, "", 0,
       "\nSuccess setting new password.\n"},
      // With the local password set the mode may be enabled.
      {{"setauthconfig", port_, kSwitch, "1", "-", "mode", "enabled"}, std::string(kLocalPassword) + "\n", 0,
       "\nSuccess setting authentication configuration.\n"},
      {{"getauthconfig", port_, kSwitch}, "", 0, "     mode :              enabled\n"},
      {{"initiateauth", port_, kSwitch}, "", 0, "\nSuccess initiating authentication.\n"},
      {{"deleteauthconfig", port_, kSwitch, "1", "-"}, std::string(kLocalPassword) + "\n", 0,
       "\nSuccess deleting authentication configuration.\n"},
      {{"authconfiglist", port_}, "", 0, "\nCurrently, no authentication configurations exist for this HBA.\n"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(std::to_string(i) + " " + row.args[0]);
    const RunResult r = run(row.args, row.input);
    EXPECT_EQ(r.code, row.code) << r.out;
    EXPECT_NE(r.out.find(row.line), std::string::npos) << r.out;
    for (const char* secret : {kLocalPassword, kRemotePassword})
      EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
    if (row.args[0] == "setpassword") {
      // The pair's passwords as the driver took them: the chosen side's
      // length and type; the other side unchanged (type 3).
      const std::vector<simhw::LoggedRequest> sent = simhw::requestsWithCode(kAuthPassword);
      ASSERT_FALSE(sent.empty());
      const nlohmann::json& f = sent.back().fields;
      const bool local = row.args[3] == "1";
      EXPECT_EQ(f.value(local ? "newLocalLength" : "newRemoteLength", 0), 16) << f.dump();
      EXPECT_EQ(f.value(local ? "newLocalType" : "newRemoteType", 0), 1) << f.dump();
      EXPECT_EQ(f.value(local ? "newRemoteType" : "newLocalType", 0), 3) << f.dump();
      EXPECT_EQ(f.value("local", ""), port_) << f.dump();
      EXPECT_EQ(f.value("remote", ""), kSwitch) << f.dump();
    }
  }
  EXPECT_EQ(clock.sleptMs(), 0u);  // nothing was refused
}

// A refused password costs three seconds on the clock before anything is
// sent; a refused flag costs none.
TEST_F(DhchapLab, RefusedPasswordsPauseAndSendNothing) {
  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  struct Row {
    std::vector<std::string> args;
    uint64_t pauseMs;
  };
  const std::vector<Row> rows = {
      {{"setpassword", port_, kSwitch, "1", "3", "0", "1", "Short-Pass1"}, 3000},
      {{"setpassword", port_, kSwitch, "1", "3", "0", "2", kHexPassword}, 3000},
      {{"setpassword", port_, kSwitch, "1", "3", "0", "3", kLocalPassword}, 3000},
      {{"setpassword", port_, kSwitch, "3", "3", "0", "1", kLocalPassword}, 0},
      {{"deleteauthconfig", port_, kSwitch, "1", "Short-Pass1"}, 3000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args.back());
    simhw::clearRequestLog();
    const uint64_t start = clock.sleptMs();
    const RunResult r = run(row.args);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(clock.sleptMs() - start, row.pauseMs);
    EXPECT_TRUE(simhw::requestsWithCode(kAuthPassword).empty());
    EXPECT_TRUE(simhw::requestsWithCode(0x80000330).empty());
  }
}

// The staged program in this root with 'input' on its standard input; its
// standard output and error together (the driver library's debugger
// trace goes to standard error). The input file is removed.
RunResult RunWithBothOutputs(const std::vector<std::string>& args, const std::string& input) {
  const fs::path in = plat::rootPath("dhchap-run.in");
  const fs::path out = plat::rootPath("dhchap-run.out");
  std::ofstream(in, std::ios::binary | std::ios::trunc) << input;
  std::vector<std::string> argv = {(kvttest::stageDir() / "Portcmd").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  plat::SpawnOptions options;
  options.stdinPath = in.string();
  options.stdoutPath = out.string();
  options.stderrToStdout = true;
  RunResult result;
  result.code = -1;
  const int pid = plat::spawnProcess(argv, options);
  EXPECT_GT(pid, 0);
  if (pid > 0) {
    EXPECT_TRUE(plat::waitProcess(pid, 60000, &result.code));
  }
  result.out = kvttest::readFile(out);
  fs::remove(in);
  fs::remove(out);
  return result;
}

TEST_F(DhchapLab, PasswordsReachNoOutputTraceOrFileOfTheRoot) {
  const fs::path install = plat::hostPath("C:\\Program Files\\Korvat\\SVManager\\");
  std::ofstream(install / "RM.INI", std::ios::trunc) << "LOG_MODE=0xFFFFFFFF\nDBG_MODE=0xFFFFFFFF\n";
  for (const fs::path& folder : {install, install / "Common"})
    std::ofstream(folder / "LIBZDL.ini", std::ios::trunc) << "DBG_PRINT=1\nKD_PRINT=1\n";
  const std::string local = std::string(kLocalPassword) + "\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
      {{"setpassword", port_, kSwitch, "1", "3", "0", "1", "-"}, local},
      {{"setpassword", port_, kSwitch, "2", "3", "0", "1", kRemotePassword}, ""},
      {{"setauthconfig", port_, kSwitch, "1", "-", "mode", "enabled"}, local},
      {{"setauthconfig", port_, kSwitch, "1", kLocalPassword, "timeout", "30"}, ""},
      {{"setpassword", port_, kSwitch, "2", "1", kRemotePassword, "2", kHexPassword}, ""},
      {{"deleteauthconfig", port_, kSwitch, "1", kLocalPassword}, ""},
  };
  std::vector<std::string> outputs;
  for (const auto& [args, input] : runs) {
    const RunResult r = RunWithBothOutputs(args, input);
    outputs.push_back(r.out);
    if (args[0] != "setpassword" || args[6] != "2") {
      EXPECT_EQ(r.code, 0) << r.out;
    }
  }
  // The driver library's debugger trace was on.
  EXPECT_NE(outputs.front().find("libZDL:"), std::string::npos) << outputs.front();
  // The traces were on for these operations.
  EXPECT_NE(kvttest::readFile(install / "RM.LOG").find("LRM_SetAuthenticationPassWord"), std::string::npos);
  ASSERT_FALSE(simhw::requestsWithCode(kAuthPassword).empty());

  const std::vector<kvttest::Secret> passwords = {
      {"the local password", kLocalPassword}, {"the remote password", kRemotePassword}, {"the hex password", kHexPassword}};
  for (size_t i = 0; i < outputs.size(); ++i)
    for (const kvttest::Secret& password : passwords)
      EXPECT_EQ(kvttest::FindSecret(outputs[i], password), "") << "in the output of run " << i << ":\n" << outputs[i];
  size_t files = 0;
  for (auto it = fs::recursive_directory_iterator(plat::systemRoot()); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file() || it->is_symlink()) continue;
    ++files;
    const std::string bytes = kvttest::readFile(it->path());
    for (const kvttest::Secret& password : passwords) EXPECT_EQ(kvttest::FindSecret(bytes, password), "") << it->path();
  }
  EXPECT_GT(files, 10u);
}

}  // namespace
}  // namespace portcmdtest
