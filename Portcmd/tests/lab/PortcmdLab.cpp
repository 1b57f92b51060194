#include "PortcmdLab.h"

#include <filesystem>
#include <fstream>

#include "cli/RunState.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "simhw/Host.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {

namespace fs = std::filesystem;

std::string DefaultLabListOfAgent(const std::string& hostName) {
  struct Port {
    const char* wwn;  // the last three bytes of the port and node WWNs
    const char* fabric;
    const char* flags;
    const char* serial;
    const char* portNumber;
    const char* bus;
    const char* function;
    const char* type;
    const char* model;
  };
  const Port ports[] = {
      {"00:00:00", "f0:00:00", "0000f100", "KV00001000", "0", "4", "n/a", "FC", "KVF-8202"},
      {"00:01:00", "f0:00:00", "0000f100", "KV00001000", "1", "4", "n/a", "FC", "KVF-8202"},
      {"01:00:00", "f0:00:01", "0000e200", "KV00001001", "0", "5", "n/a", "FC", "KVF-16202"},
      {"01:01:00", "f0:00:01", "0000e200", "KV00001001", "1", "5", "n/a", "FC", "KVF-16202"},
      {"02:00:03", "f0:00:02", "00000724", "KV00001002", "Not Available", "6", "4", "FCoE", "KVC-10202"},
      {"02:01:03", "f0:00:02", "00000724", "KV00001002", "Not Available", "6", "5", "FCoE", "KVC-10202"},
  };
  std::string list = "\nManageable HBA List\n\n";
  for (const Port& p : ports) {
    list += std::string("Port WWN       : 10:00:00:1f:2b:") + p.wwn + "\n";
    list += std::string("Node WWN       : 20:00:00:1f:2b:") + p.wwn + "\n";
    list += std::string("Fabric Name    : 10:00:00:1f:2b:") + p.fabric + "\n";
    list += std::string("Flags          : ") + p.flags + "\n";
    list += "Host Name      : " + hostName + "\n";
    list += "Mfg            : Korvat\n";
    list += std::string("Serial No.     : ") + p.serial + "\n";
    list += std::string("Port Number    : ") + p.portNumber + "\n";
    list += "Mode           : Initiator\n";
    list += std::string("PCI Bus Number : ") + p.bus + "\n";
    list += std::string("PCI Function   : ") + p.function + "\n";
    list += std::string("Port Type      : ") + p.type + "\n";
    list += std::string("Model          : ") + p.model + "\n";
    list += "Discovery      : RM\n\n";
  }
  return list;
}

void PortcmdLab::SetUp() {
  portcmd::ResetRunState();
  ASSERT_EQ(prepareRoot(plat::systemRoot()), 0) << "kvtroot setup failed";
}

int PortcmdLab::prepareRoot(const fs::path& root, const std::vector<std::string>& options) {
  std::vector<std::string> argv = {(kvttest::stageDir() / "kvtroot").string(), "setup"};
  argv.insert(argv.end(), options.begin(), options.end());
  plat::SpawnOptions spawn;
  spawn.extraEnv[plat::kSystemRootEnv] = root.string();
  spawn.stdoutPath = (root / "kvtroot-setup.out").string();
  const int pid = plat::spawnProcess(argv, spawn);
  int code = -1;
  if (pid <= 0 || !plat::waitProcess(pid, 60000, &code)) return -1;
  return code;
}

void PortcmdLab::TearDown() { portcmd::Con() = portcmd::Console{}; }

RunResult PortcmdLab::run(std::vector<std::string> args, const std::string& input) {
  return RunCli(std::move(args), input);
}

RunResult PortcmdLab::runProgram(const std::vector<std::string>& args, const std::string& input,
                                 const fs::path& root, const std::map<std::string, std::string>& env) {
  // The input and output files sit in this test's root.
  const fs::path in = plat::rootPath("portcmd-program.in");
  const fs::path out = plat::rootPath("portcmd-program.out");
  std::ofstream(in, std::ios::binary) << input;
  std::error_code ec;
  fs::remove(out, ec);
  std::vector<std::string> argv = {(kvttest::stageDir() / "Portcmd").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  plat::SpawnOptions options;
  options.stdinPath = in.string();
  options.stdoutPath = out.string();
  options.extraEnv.insert(env.begin(), env.end());
  if (!root.empty()) options.extraEnv[plat::kSystemRootEnv] = root.string();
  RunResult result;
  result.code = -1;
  const int pid = plat::spawnProcess(argv, options);
  EXPECT_GT(pid, 0) << "cannot start " << argv[0];
  if (pid <= 0) return result;
  EXPECT_TRUE(plat::waitProcess(pid, 60000, &result.code)) << "the program did not end";
  result.out = kvttest::readFile(out);
  return result;
}

void PortcmdLab::setSetting(const char* name, uint32_t value) {
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, name, value), 0u);
}

void PortcmdLab::setBoardState(uint32_t scsiPort, const char* key, const nlohmann::json& value) {
  ASSERT_TRUE(simhw::updateBoardState(scsiPort, [&](nlohmann::json& state) { state[key] = value; }));
}

}  // namespace portcmdtest
