#include "PortcmdLab.h"

#include <cstdio>
#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include "cli/MgmtLib.h"
#include "cli/RunState.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/text.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "testsupport/DriverBoards.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {

namespace fs = std::filesystem;

namespace {

const simhw::Function& BoardOn(const simhw::Lab& lab, uint32_t scsiPort, const simhw::Adapter** adapter = nullptr) {
  for (const auto& a : lab.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if (f.kind != simhw::FunctionKind::Nic && f.scsiPort == static_cast<int>(scsiPort)) {
          if (adapter) *adapter = &a;
          return f;
        }
  ADD_FAILURE() << "no board on SCSI port " << scsiPort;
  static const simhw::Function none;
  return none;
}

std::string Bytes(const simhw::Wwn& w) {
  std::string out;
  for (uint8_t b : w) out += plat::format("%02x ", b);
  return out;
}

}  // namespace

std::string PortWwn(uint32_t scsiPort) { return simhw::wwnText(BoardOn(simhw::currentLab(), scsiPort).fc.wwpn); }

std::string FromLab(std::string text) { return FromLab(std::move(text), simhw::currentLab()); }

std::string FromLab(std::string text, const simhw::Lab& lab) {
  for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    const size_t end = text.find('>', at);
    const size_t colon = text.find(':', at);
    if (end == std::string::npos || colon == std::string::npos || colon > end) continue;
    const std::string name = text.substr(at + 1, colon - at - 1);
    const uint32_t scsiPort = static_cast<uint32_t>(std::stoul(text.substr(colon + 1, end - colon - 1)));
    const simhw::Adapter* adapter = nullptr;
    const simhw::Function& f = BoardOn(lab, scsiPort, &adapter);
    std::string value;
    if (name == "wwpn") value = simhw::wwnText(f.fc.wwpn);
    else if (name == "wwnn") value = simhw::wwnText(f.fc.wwnn);
    else if (name == "fabric") value = simhw::wwnText(f.fc.fabric.name);
    else if (name == "wwpn bytes") value = Bytes(f.fc.wwpn);
    else if (name == "wwnn bytes") value = Bytes(f.fc.wwnn);
    else if (name == "fabric bytes") value = Bytes(f.fc.fabric.name);
    else if (name == "ieee bytes") value = Bytes(f.fc.wwpn).substr(6);
    else if (name == "serial" && adapter) value = adapter->serial;
    else continue;
    text.replace(at, end - at + 1, value);
  }
  return text;
}

std::string DefaultLabListOfAgent(const std::string& hostName, const simhw::Lab& lab) {
  struct Port {
    const char* flags;
    const char* portNumber;
    const char* bus;
    const char* function;
    const char* type;
    const char* model;
  };
  const Port ports[] = {
      {"0000f100", "0", "4", "n/a", "FC", "KVF-8202"},
      {"0000f100", "1", "4", "n/a", "FC", "KVF-8202"},
      {"0000e200", "0", "5", "n/a", "FC", "KVF-16202"},
      {"0000e200", "1", "5", "n/a", "FC", "KVF-16202"},
      {"00000724", "0", "6", "4", "FCoE", "KVC-10202"},
      {"00000724", "1", "6", "5", "FCoE", "KVC-10202"},
  };
  std::string list = "\nManageable HBA List\n\n";
  for (uint32_t n = 0; n < std::size(ports); ++n) {
    const Port& p = ports[n];
    const std::string board = std::to_string(n);
    list += "Port WWN       : <wwpn:" + board + ">\n";
    list += "Node WWN       : <wwnn:" + board + ">\n";
    list += "Fabric Name    : <fabric:" + board + ">\n";
    list += std::string("Flags          : ") + p.flags + "\n";
    list += "Host Name      : " + hostName + "\n";
    list += "Mfg            : Korvat\n";
    list += "Serial No.     : <serial:" + board + ">\n";
    list += std::string("Port Number    : ") + p.portNumber + "\n";
    list += "Mode           : Initiator\n";
    list += std::string("PCI Bus Number : ") + p.bus + "\n";
    list += std::string("PCI Function   : ") + p.function + "\n";
    list += std::string("Port Type      : ") + p.type + "\n";
    list += std::string("Model          : ") + p.model + "\n";
    list += "Discovery      : RM\n\n";
  }
  // The iSCSI initiators of the converged adapter (Logical HBA 0 of each
  // iSCSI function), then the NIC functions of the flash-object adapter,
  // all named by their MACs.
  auto macBlock = [&](const simhw::Adapter& a, uint32_t portNumber, const simhw::Function& f, bool iscsi) {
    const std::string mac = simhw::macText(f.mac);
    char flags[16];
    std::snprintf(flags, sizeof flags, "0000%04x", iscsi ? f.ids.deviceId : 0xE220u);
    list += "Permanent MAC  : " + mac + "\n";
    list += "Current MAC    : " + mac + "\n";
    if (iscsi) list += "Logical HBA#   : 0\n";
    list += std::string("Flags          : ") + flags + "\n";
    list += "Host Name      : " + hostName + "\n";
    list += "Mfg            : Korvat\n";
    list += "Serial No.     : " + a.serial + "\n";
    list += "Port Number    : " + std::to_string(portNumber) + "\n";
    list += "Mode           : Initiator\n";
    list += "PCI Bus Number : " + std::to_string(a.bus) + "\n";
    list += "PCI Function   : " + std::to_string(f.pciFunction) + "\n";
    list += std::string("Port Type      : ") + (iscsi ? "iSCSI" : "NIC") + "\n";
    list += "Model          : " + a.model + "\n";
    list += "Discovery      : RM\n\n";
  };
  for (const bool iscsi : {true, false})
    for (const auto& a : lab.adapters)
      for (const auto& port : a.ports)
        for (const auto& f : port.functions) {
          const bool wanted = iscsi ? f.kind == simhw::FunctionKind::Iscsi
                                    : f.kind == simhw::FunctionKind::Nic && f.ids.deviceId == 0xE220;
          if (wanted) macBlock(a, port.number, f, iscsi);
        }
  return FromLab(list, lab);
}

void PortcmdLab::SetUp() {
  portcmd::ResetRunState();
  // Each test starts from a host of its own: what an earlier test of this
  // process left (a name change waiting for a reboot, adapter settings,
  // host files, dumps) would change what the next one sees.
  ASSERT_EQ(prepareRoot(plat::systemRoot(), {"--fresh"}), 0) << "kvtroot setup failed";
  // The management library stays loaded from one test to the next; its
  // driver library scanned the boards of an earlier test's root.
  kvttest::ForgetDriverLibraryBoards();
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

void PortcmdLab::TearDown() {
  portcmd::Con() = portcmd::Console{};
  // A test process ends here, and with it every start of the library that a
  // run ending early did not exit (an exit without a start answers 1011).
  // This process keeps the library for the next test.
  if (void* library = dlopen(portcmd::mgmt::kLibraryFile, RTLD_NOW | RTLD_NOLOAD)) {
    if (auto exitLib = reinterpret_cast<decltype(&RM_ExitLib)>(dlsym(library, "RM_ExitLib")))
      for (int starts = 0; starts < 64 && exitLib() != 1011; ++starts) {
      }
    dlclose(library);
  }
}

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

void PortcmdLab::forgetHostAddress(const std::string& address) {
  RM_HostAddrV2 record{};
  if (RMCALL(RM_RemoteOOBHostAddrV2)(address.c_str(), 0, &record) == 0)
    RMCALL(RM_RemoveOOBAddrFromLookupTable)(record);
}

void PortcmdLab::setBoardState(uint32_t scsiPort, const char* key, const nlohmann::json& value) {
  ASSERT_TRUE(simhw::updateBoardState(scsiPort, [&](nlohmann::json& state) { state[key] = value; }));
}

}  // namespace portcmdtest
