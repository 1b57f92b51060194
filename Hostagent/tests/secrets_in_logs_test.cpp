// No secret reaches a log, a console or a file others can read. Two hosts
// prepared by the staged kvtroot with every trace switched on (RM.INI
// LOG_MODE and DBG_MODE all bits, LIBZDL.ini DBG_PRINT=1, the agent in the
// console with its trace): an agent on 127.0.0.2 in secure management with
// fresh installation keys, and a client root holding the same keys. The
// flows that carry secrets run end to end with distinctive values:
// accounts added with kvtroot, a secure logon and a protected command from
// the management library, the same with a wrong password, the command-line
// program's m=sec logon against the agent, and its CIM credentials
// (setcimcred, getcimcred, the CimDefaults it falls back on). Then every file
// under both roots and every captured output is searched for each secret as
// text, as UTF-16 and as hex digits (the way the dumps print them, with any
// spacing); only the secret stores may hold one, and those are owner-only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plat/paths.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "remote/secure/SecureKeys.h"
#include "simhw/Lab.h"
#include "testsupport/Agent.h"
#include "testsupport/SecretSearch.h"
#include "testsupport/TempRoot.h"
#include "InstallFolder.h"

namespace {

namespace fs = std::filesystem;
namespace reg = plat::reg;

constexpr const char* kAgentAddress = "127.0.0.2";
constexpr const char* kAgentWwpn = "1000001f2b0a0001";
constexpr const char* kAgentWwpnText = "10:00:00:1f:2b:0a:00:01";
using agenttest::kInstall;

// Distinctive secrets: no two share a run of four characters, and none
// shares one with a user name or a text the programs print.
constexpr const char* kAdminPassword = "Qx4vTrompeLoeil#91";
constexpr const char* kWrongPassword = "Jm8kHippogryphe$27";
constexpr const char* kCimPassword = "Wd2zMarzipanKoi!63";
// Given to setcimcred's "-" on standard input.
constexpr const char* kCimPromptPassword = "Qx7vLanternFjord!29";
constexpr const char* kCimDefaultPassword = "Ny6pOrangutanBex%45";
// DH-CHAP passwords of the agent host's port and the switch (16 letters
// and digits each: the command line takes no other characters).
constexpr const char* kChapLocalPassword = "Ku9rZeppelinMoth";
constexpr const char* kChapRemotePassword = "Fy2dNarwhalQuoll";
constexpr const char* kSwitch = "ff:ff:ff:ff:ff:ff:ff:ff";
constexpr uint64_t kDriverDhchap = 0x4;  // the driver's DH-CHAP feature bit

using kvttest::FindSecret;
using kvttest::Secret;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool OwnerOnly(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) == 0;
}

// Runs a staged program (or a test helper: a full path) in 'root' with
// 'input' on its standard input; its exit code and whole output.
struct RunResult {
  int code = -1;
  std::string out;
};
int g_runs = 0;
RunResult RunIn(const fs::path& root, const fs::path& program, const std::vector<std::string>& args,
          const std::string& input = "") {
  const std::string tag = std::to_string(++g_runs) + "-" + program.filename().string();
  const fs::path in = root / ("run-" + tag + ".in");
  const fs::path out = root / ("run-" + tag + ".out");
  std::ofstream(in, std::ios::binary) << input;
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  plat::SpawnOptions options;
  options.extraEnv[plat::kSystemRootEnv] = root.string();
  options.stdinPath = in.string();
  options.stdoutPath = out.string();
  options.stderrToStdout = true;
  RunResult run;
  const int pid = plat::spawnProcess(argv, options);
  EXPECT_GT(pid, 0) << argv[0];
  if (pid > 0) {
    EXPECT_TRUE(plat::waitProcess(pid, 60000, &run.code)) << argv[0] << " did not end";
  }
  run.out = kvttest::readFile(out);
  fs::remove(in);  // an input holding a password is the test's, not the product's
  return run;
}

// The search sees a secret in each form the logs and dumps print it.
TEST(SecretSearch, FindsEachFormOfASecret) {
  const Secret secret{"pw", "Qx4vTrompe"};
  const struct {
    std::string text;
    const char* found;
  } cases[] = {
      {"user=a pw=Qx4vTrompe end", "pw as text"},
      {"  0010: 4f4f5178 3476 5472\n  0018: 6f6d7065 | OOQx4vTrompe", "pw as text"},
      {"  0010: 4f 4f 51 78 34 76 54 72 6f 6d\n  001a: 70 65", "pw as hex of its text"},
      {"0000: 5178 3476 5472 6F6D 7065", "pw as hex of its text"},
      {std::string("x") + kvttest::Utf16("Qx4vTrompe"), "pw as UTF-16"},
      {"51 00 78 00 34 00 76 00 54 00 72 00 6f 00 6d 00", "pw as hex of its UTF-16"},
      {"pw=********  51 78 34 76 54 72 6f", ""},  // seven bytes are not a run
  };
  for (const auto& c : cases) EXPECT_EQ(FindSecret(c.text, secret), c.found) << c.text;
}

class SecretsInLogs : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = plat::systemRoot();
    agentRoot_ = std::make_unique<kvttest::TempRoot>("hosta");
    port_ = kvttest::freeTcpPort();
    ASSERT_NE(port_, 0);

    // The agent's host: its own name and a board with a WWN of its own.
    simhw::LabBuilder lab;
    lab.fcAdapter("fc-hosta", 0xF100, 1);
    const uint8_t wwpn[8] = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0a, 0x00, 0x01};
    std::copy(std::begin(wwpn), std::end(wwpn), lab.function(0, simhw::FunctionKind::Fc).fc.wwpn.begin());
    lab.function(0, simhw::FunctionKind::Fc).driverInfo.features |= kDriverDhchap;
    const fs::path labFile = agentRoot_->path() / "hosta-lab.json";
    std::ofstream(labFile) << simhw::toJson(lab.build()).dump(2);
    ASSERT_EQ(Kvtroot(agentRoot_->path(), {"setup", "--name", "HOSTA", "--lab", labFile.string()}).code, 0);
    ASSERT_EQ(Kvtroot(client_, {"setup"}).code, 0);

    // Fresh installation keys on the agent's host, the same on the client.
    ASSERT_EQ(Kvtroot(agentRoot_->path(), {"securekeys", "--new"}).code, 0);
    plat::setSystemRoot(agentRoot_->path());
    const fs::path agentKeys = remote::secure::SecureKeysPath();
    kvttest::serveAgentOn(kAgentAddress, port_);
    PrepareHost();
    plat::setSystemRoot(client_);
    const fs::path clientKeys = remote::secure::SecureKeysPath();
    fs::copy_file(agentKeys, clientKeys, fs::copy_options::overwrite_existing);
    fs::permissions(clientKeys, fs::perms::owner_read | fs::perms::owner_write);
    PrepareHost();
    const std::string keyFile = ReadBytes(clientKeys);
    for (const char* name : {"key1", "key2", "key3", "antireplay"}) {
      const size_t at = keyFile.find(std::string(name) + "=");
      ASSERT_NE(at, std::string::npos) << keyFile.size();
      std::string bytes;
      for (size_t i = at + std::strlen(name) + 1; i + 1 < keyFile.size() && std::isxdigit(keyFile[i]); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(keyFile.substr(i, 2), nullptr, 16)));
      ASSERT_EQ(bytes.size(), remote::secure::kSecureKeyBytes) << name;
      secrets_.push_back({std::string("secure-management ") + name, bytes});
    }

    agent_ = std::make_unique<kvttest::AgentProcess>(std::vector<std::string>{"-debug"}, agentRoot_->path());
    ASSERT_GT(agent_->pid(), 0);
    ASSERT_TRUE(agent_->WaitUntilServing(port_)) << agent_->Output();
  }

  void TearDown() override {
    if (agent_) agent_->Stop();
  }

  static RunResult Kvtroot(const fs::path& root, const std::vector<std::string>& args, const std::string& input = "") {
    return RunIn(root, kvttest::stageDir() / "kvtroot", args, input);
  }
  RunResult Portcmd(const std::vector<std::string>& args) { return RunIn(client_, kvttest::stageDir() / "Portcmd", args); }
  RunResult Library(const std::string& password) {
    return RunIn(client_, kvttest::helperPath("agent_rm_client"),
                 {"secure", kAgentAddress, std::to_string(port_), kAgentWwpn, "admin", password});
  }

  // The current root: every trace on, secure management on, the accounts
  // added through kvtroot, a CIM default password of its own.
  void PrepareHost() {
    const fs::path install = plat::hostPath(kInstall);
    std::ofstream(install / "RM.INI", std::ios::trunc) << "LOG_MODE=0xFFFFFFFF\nDBG_MODE=0xFFFFFFFF\n";
    for (const fs::path& folder : {install, install / "Common"})
      std::ofstream(folder / "LIBZDL.ini", std::ios::trunc) << "DBG_PRINT=1\nKD_PRINT=1\n";
    ASSERT_EQ(reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "SecureMgmt", 1), 0u);
    ASSERT_EQ(reg::setString(reg::Hive::LocalMachine, "SOFTWARE\\Korvat\\SVManager\\CimDefaults", "Password",
                             kCimDefaultPassword),
              0u);
    const RunResult add = Kvtroot(plat::systemRoot(), {"user", "add", "admin", "--group", "svmadmin"},
                            std::string(kAdminPassword) + "\n");
    ASSERT_EQ(add.code, 0) << add.out;
  }

  fs::path client_;
  std::unique_ptr<kvttest::TempRoot> agentRoot_;
  uint16_t port_ = 0;
  std::unique_ptr<kvttest::AgentProcess> agent_;
  std::vector<Secret> secrets_ = {{"the account password", kAdminPassword},
                                  {"the wrong password", kWrongPassword},
                                  {"the CIM password", kCimPassword},
                                  {"the CIM password read from standard input", kCimPromptPassword},
                                  {"the CIM default password", kCimDefaultPassword},
                                  {"the DH-CHAP local password", kChapLocalPassword},
                                  {"the DH-CHAP remote password", kChapRemotePassword}};
};

TEST_F(SecretsInLogs, NoSecretInAnyLogOutputOrOpenFile) {
  std::vector<std::pair<std::string, std::string>> outputs;  // what each run printed

  // The management library: a logon and a protected command (clear
  // counters, which the agent checks and refuses for a port that is no
  // converged function: 2), then a logon with a wrong password.
  RunResult run = Library(kAdminPassword);
  EXPECT_NE(run.out.find("\nauth 0 "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nclear 2\n"), std::string::npos) << run.out;
  outputs.emplace_back("library logon", run.out);
  run = Library(kWrongPassword);
  EXPECT_EQ(run.out.find("\nauth 0 "), std::string::npos) << run.out;
  outputs.emplace_back("library logon with a wrong password", run.out);

  // The command-line program against the agent in secure management.
  const std::string target = std::string("h=") + kAgentAddress + ":" + std::to_string(port_);
  run = Portcmd({target, "m=sec", "u=admin", std::string("p=") + kAdminPassword, "hbaattributes", kAgentWwpnText});
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("HOSTA"), std::string::npos) << run.out;
  outputs.emplace_back("portcmd m=sec", run.out);
  run = Portcmd({target, "m=sec", "u=admin", std::string("p=") + kWrongPassword, "hbaattributes", kAgentWwpnText});
  EXPECT_NE(run.code, 0) << run.out;
  outputs.emplace_back("portcmd m=sec with a wrong password", run.out);

  // CIM credentials: the defaults written into a missing file, then a set
  // and a get.
  fs::remove(plat::hostPath(std::string(kInstall) + "kvtucim.dll"));
  run = Portcmd({"getcimcred"});
  outputs.emplace_back("portcmd getcimcred (defaults)", run.out);
  run = RunIn(client_, kvttest::stageDir() / "Portcmd", {"setcimcred", "cimadmin", "-", "root/korvat", "5989"},
              std::string(kCimPromptPassword) + "\n");
  EXPECT_EQ(run.code, 0) << run.out;
  outputs.emplace_back("portcmd setcimcred - (standard input)", run.out);
  run = Portcmd({"getcimcred"});
  EXPECT_EQ(run.code, 0) << run.out;
  outputs.emplace_back("portcmd getcimcred after the standard-input password", run.out);
  run = Portcmd({"setcimcred", "cimadmin", kCimPassword, "root/korvat", "5989"});
  EXPECT_EQ(run.code, 0) << run.out;
  outputs.emplace_back("portcmd setcimcred", run.out);
  run = Portcmd({"getcimcred"});
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("username:cimadmin\npassword:****\n"), std::string::npos) << run.out;
  outputs.emplace_back("portcmd getcimcred", run.out);

  // DH-CHAP on the agent's host, from its own command line: the two
  // passwords (one typed on standard input), a configuration that needs
  // the local one, the deletion; then the same from this host through the
  // agent, which is not sent (another host's DH-CHAP is local only).
  const fs::path portcmd = kvttest::stageDir() / "Portcmd";
  const std::string local = std::string(kChapLocalPassword) + "\n";
  const struct {
    std::vector<std::string> args;
    std::string input;
  } chapRuns[] = {
      {{"setpassword", kAgentWwpnText, kSwitch, "1", "3", "0", "1", "-"}, local},
      {{"setpassword", kAgentWwpnText, kSwitch, "2", "3", "0", "1", kChapRemotePassword}, ""},
      {{"setauthconfig", kAgentWwpnText, kSwitch, "1", "-", "timeout", "30"}, local},
      {{"setauthconfig", kAgentWwpnText, kSwitch, "1", kChapLocalPassword, "mode", "enabled"}, ""},
  };
  for (const auto& chap : chapRuns) {
    run = RunIn(agentRoot_->path(), portcmd, chap.args, chap.input);
    EXPECT_EQ(run.code, 0) << run.out;
    outputs.emplace_back("portcmd " + chap.args[0] + " on the agent's host", run.out);
  }
  run = Portcmd({target, "m=sec", "u=admin", std::string("p=") + kAdminPassword, "setpassword", kAgentWwpnText, kSwitch,
                 "2", "1", kChapRemotePassword, "1", kChapLocalPassword});
  EXPECT_NE(run.code, 0) << run.out;
  outputs.emplace_back("portcmd setpassword through the agent", run.out);
  // A configuration change carries the current local password to the
  // agent, which refuses it.
  run = Portcmd({target, "m=sec", "u=admin", std::string("p=") + kAdminPassword, "setauthconfig", kAgentWwpnText,
                 kSwitch, "1", kChapLocalPassword, "timeout", "30"});
  EXPECT_EQ(run.code, 86) << run.out;
  outputs.emplace_back("portcmd setauthconfig through the agent", run.out);
  run = RunIn(agentRoot_->path(), portcmd, {"deleteauthconfig", kAgentWwpnText, kSwitch, "1", kChapLocalPassword});
  EXPECT_EQ(run.code, 0) << run.out;
  outputs.emplace_back("portcmd deleteauthconfig on the agent's host", run.out);

  // The agent ends, so its logs are complete.
  agent_->Interrupt();
  EXPECT_EQ(agent_->Wait(20000), 0) << agent_->Output();
  outputs.emplace_back("the agent's console", agent_->Output());

  // The traces were on: the logs the flows write are there to be searched.
  const fs::path agentInstall = agentRoot_->path() / "drives/c/Program Files/Korvat/SVManager";
  EXPECT_NE(kvttest::readFile(agentInstall / "RM.LOG").find("SM_EnforceSecurityServer"), std::string::npos);
  EXPECT_NE(kvttest::readFile(agentInstall / "RM.LOG").find("LRM_SetAuthenticationPassWord"), std::string::npos);
  EXPECT_FALSE(kvttest::readFile(client_ / "drives/c/Program Files/Korvat/SVManager/RM.LOG").empty());

  for (const auto& [what, text] : outputs)
    for (const Secret& secret : secrets_) {
      const std::string found = FindSecret(text, secret);
      EXPECT_EQ(found, "") << "in the output of " << what << ":\n" << text;
    }

  // Every file under both roots. The secret stores may hold secrets (in
  // whatever form they keep them) and are owner-only.
  const std::vector<std::string> stores = {"SecureMgmt.keys", "kvtucim.dll", "accounts.json"};
  size_t files = 0;
  for (const fs::path& root : {client_, agentRoot_->path()}) {
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      if (!it->is_regular_file()) continue;
      const fs::path& path = it->path();
      if (it->is_symlink()) {
        // The staged programs and libraries are linked in; a log or any
        // other file of the host is the host's own, never a link out of it.
        if ((it->status().permissions() & fs::perms::owner_exec) != fs::perms::none) continue;
        ADD_FAILURE() << path << " is a link to " << fs::read_symlink(path);
      }
      ++files;
      const bool store = std::find(stores.begin(), stores.end(), path.filename().string()) != stores.end() ||
                         path.parent_path().filename() == "registry";
      if (store) {
        EXPECT_TRUE(OwnerOnly(path)) << path;
        continue;
      }
      const std::string bytes = ReadBytes(path);
      for (const Secret& secret : secrets_) {
        const std::string found = FindSecret(bytes, secret);
        EXPECT_EQ(found, "") << "in " << path;
      }
    }
  }
  EXPECT_GT(files, 10u);
  // The stores themselves: written by the flows above, owner-only.
  for (const fs::path& root : {client_, agentRoot_->path()}) {
    for (const char* store : {"drives/c/ProgramData/Korvat/SVManager/SecureMgmt.keys", "security/accounts.json",
                              "registry/HKLM.reg"}) {
      EXPECT_TRUE(fs::is_regular_file(root / store) && OwnerOnly(root / store)) << root / store;
    }
  }
  const fs::path cimFile = client_ / "drives/c/Program Files/Korvat/SVManager/kvtucim.dll";
  EXPECT_TRUE(fs::is_regular_file(cimFile) && OwnerOnly(cimFile));
}

}  // namespace
