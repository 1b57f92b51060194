// Two agents on one machine, each a host of its own (its own system root,
// lab and address: 127.0.0.2 and 127.0.0.3), asked by the remote client
// of a third process: a front end of libMgmtcore in a root of its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/CnaBranches.h"
#include "api/LibraryState.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/security.h"
#include "imagegen/ImageGen.h"
#include "plat/clock.h"
#include "plat/bytes.h"
#include "plat/filewrite.h"
#include "remote/exchange/ClientOperations.h"
#include "remote/exchange/CommandBlock.h"
#include "remote/ops/CnaConfigWire.h"
#include "remote/ops/RemoteFrame.h"
#include "remote/ops/RemoteOps.h"
#include "remote/secure/SecureKeys.h"
#include "remote/secure/SecureMgmt.h"
#include "remote/transport/OobCache.h"
#include "remote/transport/OobSocket.h"
#include "simhw/Cna.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/Lab.h"
#include "simhw/MountUtility.h"
#include "simhw/RequestLog.h"
#include "testsupport/Agent.h"
#include "testsupport/TempRoot.h"
#include "InstallFolder.h"

namespace {

namespace fs = std::filesystem;
namespace reg = plat::reg;
namespace cw = remote::wire::cna;
using kvttest::AgentProcess;

using agenttest::kInstall;
const uint16_t kAgentPort = kvttest::freeTcpPort();

struct HostSpec {
  const char* address;
  const char* computerName;
  std::array<uint8_t, 8> wwpn;
  uint16_t deviceId;
};
const HostSpec kHosts[] = {
    {"127.0.0.2", "HOSTA", {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0a, 0x00, 0x01}, 0xF100},
    {"127.0.0.3", "HOSTB", {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0b, 0x00, 0x01}, 0xE200},
};

// Accounts of the logon stand-in, the same on every host.
void AddAccounts() {
  namespace sec = plat::sec;
  ASSERT_EQ(sec::addUser(sec::Scope::Local, "admin", "Admin-pw1"), 0u);
  ASSERT_EQ(sec::addGroupMember(sec::Scope::Local, "svmlocaladmin", "admin"), 0u);
  ASSERT_EQ(sec::addUser(sec::Scope::Local, "viewer", "Viewer-pw1"), 0u);
  ASSERT_EQ(sec::addGroupMember(sec::Scope::Local, "svmuser", "viewer"), 0u);
}

// One agent host: its root prepared (install folder, settings, identity,
// lab) and its agent running in the console.
class AgentHost {
 public:
  // 'lab': the host's lab instead of one FC adapter whose port has the HostSpec's WWPN;
  // 'configure' adds settings of its own before the agent starts.
  AgentHost(const HostSpec& spec, bool secure, const std::optional<simhw::Lab>& lab = std::nullopt,
            const std::function<void()>& configure = {})
      : spec_(spec), root_(spec.computerName) {
    root_.activate();
    reg::setString(reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, kInstall);
    fs::create_directories(plat::hostPath(kInstall));
    std::ofstream(plat::hostPath(std::string(kInstall) + "RM.INI")) << "LOG_MODE=0x4021\n";
    kvttest::serveAgentOn(spec.address, kAgentPort);
    reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "SecureMgmt", secure ? 1 : 0);
    reg::setString(reg::Hive::LocalMachine, plat::kHostFactsKey, "ComputerName", spec.computerName);
    EXPECT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
    AddAccounts();
    if (lab) {
      simhw::prepareRoot(*lab);
    } else {
      simhw::LabBuilder builder;
      builder.fcAdapter(std::string("fc-") + spec.computerName, spec.deviceId, 1);
      std::memcpy(builder.function(0, simhw::FunctionKind::Fc).fc.wwpn.data(), spec.wwpn.data(), 8);
      simhw::prepareRoot(builder.build());
    }
    if (configure) configure();
    Restart();
  }
  void Restart() {
    if (agent_) agent_->Stop();
    agent_ = std::make_unique<AgentProcess>(std::vector<std::string>{"-debug"}, root_.path());
  }
  // Until the trace log holds 'text' 'times' times: a bounded poll, since
  // the agents are other processes.
  bool WaitForTrace(const std::string& text, size_t times = 1) const {
    for (int waited = 0; waited < 20000; waited += 5) {
      const std::string log = TraceLog();
      size_t found = 0;
      for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
      if (found >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::string HostList() const {
    return kvttest::readFile(root_.path() / "drives/c/Program Files/Korvat/SVManager/hbahosts.lst");
  }
  const fs::path& root() const { return root_.path(); }
  bool Serving() const {
    return agent_->WaitUntilServing(kAgentPort);
  }
  std::string Output() const { return agent_->Output(); }
  std::string TraceLog() const {
    return kvttest::readFile(root_.path() / "drives/c/Program Files/Korvat/SVManager/RM.LOG");
  }
  const HostSpec& spec() const { return spec_; }

 private:
  HostSpec spec_;
  kvttest::TempRoot root_;
  std::unique_ptr<AgentProcess> agent_;
};

std::string WwnHex(const std::array<uint8_t, 8>& wwn) {
  char text[17];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x%02x%02x", wwn[0], wwn[1], wwn[2], wwn[3], wwn[4], wwn[5],
                wwn[6], wwn[7]);
  return text;
}

// The direct-form address of a host's agent, as this process reaches it.
RM_HostAddr AgentAddress(const AgentHost& host) {
  RM_HostAddr out{};
  const std::optional<RM_HostAddrV2> address = remote::OobParseAddress(host.spec().address, kAgentPort);
  EXPECT_TRUE(address) << host.spec().address;
  if (!address) return out;
  out.kind = RM_HOSTADDR_KIND_TCP;
  out.port = address->port;
  std::memcpy(out.address, address->address, 4);
  return out;
}

// A program run to its end in a root: its exit code and what it printed.
struct ProgramRun {
  int code = -1;
  std::string out;
};
ProgramRun RunProgramIn(const fs::path& root, const fs::path& program, const std::vector<std::string>& args) {
  const fs::path out = root / "program.out";
  fs::remove(out);
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  plat::SpawnOptions options;
  options.extraEnv[plat::kSystemRootEnv] = root.string();
  options.stdoutPath = out.string();
  ProgramRun run;
  const int pid = plat::spawnProcess(argv, options);
  EXPECT_TRUE(pid > 0 && plat::waitProcess(pid, 60000, &run.code));
  run.out = kvttest::readFile(out);
  return run;
}

// The third process: a front end of libMgmtcore in the client's root. Its
// answer lines by operation name ("hba" -> "0 HOSTA").
std::map<std::string, std::string> AskWithTheLibrary(const fs::path& clientRoot, const std::vector<std::string>& args) {
  const ProgramRun run = RunProgramIn(clientRoot, kvttest::helperPath("agent_rm_client"), args);
  EXPECT_EQ(run.code, 0);
  std::map<std::string, std::string> answers;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    const size_t blank = line.find(' ');
    if (blank != std::string::npos) answers[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return answers;
}

class TwoAgents : public ::testing::Test {
 protected:
  void Start(bool secure) {
    client_ = plat::systemRoot();
    for (const HostSpec& spec : kHosts) hosts_.push_back(std::make_unique<AgentHost>(spec, secure));
    plat::setSystemRoot(client_);
    ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
    AddAccounts();
    reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "SecureMgmt", secure ? 1 : 0);
    for (const auto& h : hosts_) ASSERT_TRUE(h->Serving()) << h->Output();
  }
  // Host A (127.0.0.2) of the default lab alone, both sides in secure
  // management; 'first' is given the WWPN of its first function of 'kind'.
  void StartSecureDefaultHostA(simhw::FunctionKind kind, std::array<uint8_t, 8>* first);
  std::map<std::string, std::string> Ask(const AgentHost& host, std::vector<std::string> args,
                                         const std::array<uint8_t, 8>* wwn = nullptr) {
    args.insert(args.begin() + 1, {host.spec().address, std::to_string(kAgentPort),
                                   WwnHex(wwn ? *wwn : host.spec().wwpn)});
    return AskWithTheLibrary(client_, args);
  }
  fs::path client_;
  std::vector<std::unique_ptr<AgentHost>> hosts_;
};

TEST_F(TwoAgents, EachHostAnswersWithItsOwnAttributes) {
  Start(false);
  for (const auto& host : hosts_) {
    SCOPED_TRACE(host->spec().computerName);
    std::map<std::string, std::string> answers = Ask(*host, {"attrs"});
    EXPECT_EQ(answers["init"], "0");
    EXPECT_EQ(answers["hba"], std::string("0 ") + host->spec().computerName);
    EXPECT_EQ(answers["port"], "0 " + WwnHex(host->spec().wwpn));
    EXPECT_EQ(answers["stats"].rfind("0 ", 0), 0u) << answers["stats"];
    EXPECT_NE(answers["stats"], "0 0");
    EXPECT_EQ(answers["server"], std::string("0 ") + host->spec().computerName);
  }
  // The second host asked about a WWN of the first: the builder's 72.
  std::map<std::string, std::string> answers = Ask(*hosts_[1], {"attrs"}, &kHosts[0].wwpn);
  EXPECT_EQ(answers["hba"], "72 ");
  EXPECT_EQ(answers["port"], "72 ");
  // The second host's reject on the wire (its dump of the reply): the
  // builder form, reason 9 with explanation 72 in bytes 12-15.
  const std::string log = hosts_[1]->TraceLog();
  const size_t gpat = log.rfind("EPT: ProcessCmdGpat: ");
  ASSERT_NE(gpat, std::string::npos);
  const size_t response = log.find("CT Response", gpat);
  ASSERT_NE(response, std::string::npos);
  EXPECT_NE(log.find("00094800", response), std::string::npos) << log.substr(response, 300);
}

// Diagnostic data and tests of a port through its host's agent; a WWN of
// the other host is not that agent's port.
TEST_F(TwoAgents, DiagnosticsThroughTheAgent) {
  Start(false);
  std::map<std::string, std::string> answers = Ask(*hosts_[0], {"diag"});
  EXPECT_EQ(answers["pci"], "0 1f2b") << "the maker's vendor id from the configuration space";
  EXPECT_EQ(answers["pci2"], "0 5 1f2b") << "the longer register set of a class-5 board";
  EXPECT_EQ(answers["beacon"].rfind("0 ", 0), 0u) << answers["beacon"];
  EXPECT_EQ(answers["post"], "0");
  EXPECT_EQ(answers["query"], "0");
  answers = Ask(*hosts_[1], {"diag"}, &kHosts[0].wwpn);
  EXPECT_NE(answers["pci"].rfind("0 ", 0), 0u) << answers["pci"];
  EXPECT_NE(answers["post"], "0");
}

// A port without the self test, or in target mode, refuses the test at
// its host's agent: the client reads the refusal's status.
TEST_F(TwoAgents, SelfTestRefusedByThePortsFeatures) {
  client_ = plat::systemRoot();
  const struct {
    const char* what;
    simhw::FeatureSwitch feature;
    const char* post;
  } rows[] = {{"no self test", {8, 0}, "251"}, {"target mode", {104, 1}, "9"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    simhw::LabBuilder b;
    b.fcAdapter("fc-HOSTA", kHosts[0].deviceId, 1);
    simhw::Function& fc = b.function(0, simhw::FunctionKind::Fc);
    std::memcpy(fc.fc.wwpn.data(), kHosts[0].wwpn.data(), 8);
    fc.featureSwitches = {row.feature};
    hosts_.clear();
    hosts_.push_back(std::make_unique<AgentHost>(kHosts[0], false, b.build()));
    plat::setSystemRoot(client_);
    ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
    ASSERT_TRUE(hosts_[0]->Serving()) << hosts_[0]->Output();
    EXPECT_EQ(Ask(*hosts_[0], {"diag"})["post"], row.post);
  }
}

// A port's transceiver record through its host's agent is, byte for byte,
// the record that host reads for itself: the numbers the agent sends in
// network order come back in this host's order.
TEST_F(TwoAgents, TransceiverRecordThroughTheAgentIsTheHostsOwn) {
  Start(false);
  for (const auto& host : hosts_) {
    SCOPED_TRACE(host->spec().computerName);
    const std::string remote = Ask(*host, {"sff"})["sff"];
    const std::string local = AskWithTheLibrary(host->root(), {"sfflocal", host->spec().address, std::to_string(kAgentPort),
                                                               WwnHex(host->spec().wwpn)})["sff"];
    ASSERT_EQ(remote.rfind("0 ", 0), 0u) << remote.substr(0, 40);
    EXPECT_EQ(remote, local);
  }
}

// A file of the client's repository sent to the first host lands there
// whole, under its own name, and nowhere else: 20,000 bytes take three
// fragments.
TEST_F(TwoAgents, FileTransferLandsInTheNamedHostsRepositoryOnly) {
  Start(false);
  std::string bytes(20000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  const auto repository = [](const fs::path& root) {
    return root / "drives/c/Program Files/Korvat/SVManager/Korvat Repository";
  };
  reg::setString(reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, kInstall);
  const fs::path clientFile = repository(client_) / "transfer.bin";
  fs::create_directories(clientFile.parent_path());
  std::ofstream(clientFile, std::ios::binary) << bytes;

  std::map<std::string, std::string> answers = Ask(*hosts_[0], {"send", "transfer.bin"});
  EXPECT_EQ(answers["send"], "0");
  EXPECT_EQ(kvttest::readFile(repository(hosts_[0]->root()) / "transfer.bin"), bytes);
  EXPECT_FALSE(fs::exists(repository(hosts_[1]->root()) / "transfer.bin"));
}

// A disk that fails on either side ends the transfer: the agent that
// cannot store a fragment refuses it (179), a file this host cannot read
// to its end goes no further (177); neither leaves a part of the file
// under its name.
TEST_F(TwoAgents, FileTransferFaultsOfEitherSide) {
  Start(false);
  const std::string bytes(20000, 'f');
  const auto repository = [](const fs::path& root) {
    return root / "drives/c/Program Files/Korvat/SVManager/Korvat Repository";
  };
  reg::setString(reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, kInstall);
  fs::create_directories(repository(client_));
  std::ofstream(repository(client_) / "faulty.bin", std::ios::binary) << bytes;
  const struct {
    const char* what;
    bool onAgent;
    const char* setting;
    uint32_t status;
    bool fileLeft;
  } rows[] = {
      {"the agent's disk fills up", true, "ShortWriteBytes", 179, false},
      {"this host's file cannot be read", false, "ReadErrorAtByte", 177, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path faultRoot = row.onAgent ? hosts_[0]->root() : client_;
    const auto setFault = [&](uint32_t value) {
      plat::setSystemRoot(faultRoot);
      reg::setDword(reg::Hive::LocalMachine, plat::kFileWriteSettingsKey, row.setting, value);
      plat::setSystemRoot(client_);
    };
    fs::remove(repository(hosts_[0]->root()) / "faulty.bin");
    setFault(row.onAgent ? 1000 : 10000);
    std::map<std::string, std::string> answers = Ask(*hosts_[0], {"send", "faulty.bin"});
    setFault(0);
    EXPECT_EQ(answers["send"], std::to_string(row.status));
    const fs::path landed = repository(hosts_[0]->root()) / "faulty.bin";
    EXPECT_EQ(fs::exists(landed), row.fileLeft);
    if (fs::exists(landed)) {
      EXPECT_LT(fs::file_size(landed), bytes.size()) << "never the whole file";
    }
  }
  // Without the faults the file lands whole.
  EXPECT_EQ(Ask(*hosts_[0], {"send", "faulty.bin"})["send"], "0");
  EXPECT_EQ(kvttest::readFile(repository(hosts_[0]->root()) / "faulty.bin"), bytes);
}

// The download request on its own (not as a diagnostic test) to a
// flash-object adapter, which is not reset after a download: what its
// firmware and its driver answer reaches the client through the agent's
// reject codes (vendor 21, 19, 20 for a flash mailbox failed 0xFC, 0xFD,
// 0xFE, 8 for an image the adapter's own program list refuses, 3 for a
// file the agent lacks).
TEST_F(TwoAgents, DownloadRequestOutcomesOfAFlashObjectAdapter) {
  client_ = plat::systemRoot();
  simhw::LabBuilder b;
  b.fcAdapter("fc-HOSTA", 0xE200, 1);
  std::memcpy(b.function(0, simhw::FunctionKind::Fc).fc.wwpn.data(), kHosts[0].wwpn.data(), 8);
  hosts_.push_back(std::make_unique<AgentHost>(kHosts[0], false, b.build()));
  plat::setSystemRoot(client_);
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  ASSERT_TRUE(hosts_[0]->Serving()) << hosts_[0]->Output();
  reg::setString(reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, kInstall);
  const fs::path repository = client_ / "drives/c/Program Files/Korvat/SVManager/Korvat Repository";
  fs::create_directories(repository);
  imagegen::Program program = imagegen::ProgramOf(2, 0x09);
  program.bodyBytes = 200;
  ASSERT_TRUE(imagegen::WriteFile((repository / "fw.prg").string(), imagegen::BuildProgram(program)));
  ASSERT_EQ(Ask(*hosts_[0], {"send", "fw.prg"})["send"], "0");

  constexpr uint32_t kMbxDownload = 0x1C;
  const struct {
    const char* what;
    std::function<void()> answer;  // on the agent's host
    const char* file;
    const char* status;
  } rows[] = {
      // Its firmware knows no download mailbox: a status no rule names.
      {"the firmware refuses the command", [] {}, "fw.prg", "1"},
      {"the erase fails 0xFC", [] { simhw::faults::onMailbox("\\\\.\\Scsi0:", kMbxDownload, {0xFC}); }, "fw.prg", "148"},
      // Busy through all 16 tries of the library (half a second apart).
      {"the erase stays busy 0xFD",
       [] { simhw::faults::onMailbox("\\\\.\\Scsi0:", kMbxDownload, std::vector<uint32_t>(16, 0xFD)); }, "fw.prg", "150"},
      {"the erase fails 0xFE", [] { simhw::faults::onMailbox("\\\\.\\Scsi0:", kMbxDownload, {0xFE}); }, "fw.prg", "149"},
      {"the adapter's program list lacks the program",
       [] { simhw::updateBoardState(0, [](nlohmann::json& s) { s["vpdProgramTypes"] = "T2:0x07,0x08"; }); }, "fw.prg",
       "207"},
      {"the file never reached the agent", [] {}, "none.prg", "151"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    plat::setSystemRoot(hosts_[0]->root());
    simhw::faults::clear();
    simhw::updateBoardState(0, [](nlohmann::json& s) { s.erase("vpdProgramTypes"); });
    row.answer();
    plat::setSystemRoot(client_);
    EXPECT_EQ(Ask(*hosts_[0], {"dfw", row.file})["dfw"], row.status);
  }
}

// The wakeup parameters, loop map, echo, a cancel and the download status
// of host A's port through A's agent, the beacon of B's port through B's;
// then a download A's agent forwards to B's agent.
TEST_F(TwoAgents, DiagnosticCodesAndAForwardedUpgrade) {
  Start(false);
  ASSERT_EQ(InitOOBTransport(), 0u);
  remote::secure::SecureClient::process().setMode(false);
  const RM_HostAddr agents[2] = {AgentAddress(*hosts_[0]), AgentAddress(*hosts_[1])};
  const uint8_t* portA = kHosts[0].wwpn.data();
  // A's board keeps wakeup parameters.
  plat::setSystemRoot(hosts_[0]->root());
  simhw::updateBoardState(0, [](nlohmann::json& s) { s["regions"]["4"] = std::string(15 * 8, '0'); });
  plat::setSystemRoot(client_);
  std::vector<uint8_t> record(6404, 0xEE);
  EXPECT_EQ(RRM_DiagGetWakeupParams(agents[0], portA, record.data()), 0u);
  EXPECT_EQ(RRM_DiagGetLoopMap(agents[0], portA, record.data()), 0u);
  // B's SLI-4 board keeps its beacon (3 on, 2 off).
  const uint8_t* portB = kHosts[1].wwpn.data();
  for (const uint32_t on : {3u, 2u}) {
    uint32_t state = 7;
    EXPECT_EQ(RRM_DiagBeacon(agents[1], portB, on), 0u) << on;
    EXPECT_EQ(RRM_DiagBeaconState(agents[1], portB, &state), 0u) << on;
    EXPECT_EQ(state, on);
  }
  // The echo: 64 bytes of a pattern, answered complemented.
  uint8_t echo[20] = {};
  plat::StoreU32(echo, 0, 64);
  plat::StoreU32(echo, 4, 64);
  plat::StoreU32(echo, 8, 1);
  plat::StoreU32(echo, 12, 0x5A);
  EXPECT_EQ(RRM_Test(agents[0], portA, echo), 0u);
  EXPECT_EQ(plat::LoadU32(echo, 16), 1u) << "the sequence number moved on";
  uint32_t test = 0;
  ASSERT_EQ(RRM_DiagRunPOST(agents[0], portA, &test), 0u);
  const uint32_t cancelled = RRM_DiagCancelDiagnostic(agents[0], portA, test);
  EXPECT_TRUE(cancelled == 0 || cancelled == 62 || cancelled == 63) << cancelled;
  EXPECT_EQ(RRM_GetStatus(agents[0], portA, 0), 0u) << "tag 0: the slot's entry";
  // Host B's port on host A is no port of A.
  EXPECT_NE(RRM_DiagGetWakeupParams(agents[0], kHosts[1].wwpn.data(), record.data()), 0u);

  // A's repository file goes on to B by its base name. The request's one
  // eight-byte value names B's agent for both the transfer and the
  // download, so B's agent, which has no port of that name, refuses the
  // download: the file has landed, the forward reports the refusal.
  reg::setString(reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, kInstall);
  const auto repository = [](const fs::path& root) {
    return root / "drives/c/Program Files/Korvat/SVManager/Korvat Repository";
  };
  fs::create_directories(repository(client_));
  std::string bytes(12000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + 1);
  std::ofstream(repository(client_) / "up.all", std::ios::binary) << bytes;
  ASSERT_EQ(Ask(*hosts_[0], {"send", "up.all"})["send"], "0");
  uint8_t target[8];
  std::memcpy(target, &agents[1], 8);
  const uint8_t value[8] = {};
  const uint32_t forwarded = RRM_UpgradeFirmware(agents[0], value, target, "..\\up.all", 1);
  EXPECT_EQ(forwarded, 1u);
  EXPECT_TRUE(kvttest::readFile(repository(hosts_[1]->root()) / "up.all") == bytes);
  EXPECT_TRUE(hosts_[1]->WaitForTrace("EPT: ProcessCmdDfw: "));
  ExitOOBTransport();
}

// Every node a port sees, through its host's agent: 21 targets overflow
// the agent's first driver list of 20 and come in a second read, then in
// two replies to the client; a port that sees none answers an empty list.
TEST_F(TwoAgents, NodeListsThroughTheAgent) {
  client_ = plat::systemRoot();
  simhw::Lab withNodes;
  for (const HostSpec& spec : kHosts) {
    simhw::LabBuilder b;
    b.fcAdapter(std::string("fc-") + spec.computerName, spec.deviceId, 1);
    if (&spec == &kHosts[0]) b.targets(0, 21, 1);
    std::memcpy(b.function(0, simhw::FunctionKind::Fc).fc.wwpn.data(), spec.wwpn.data(), 8);
    simhw::Lab lab = b.build();
    if (&spec == &kHosts[0]) withNodes = lab;
    hosts_.push_back(std::make_unique<AgentHost>(spec, false, lab));
  }
  plat::setSystemRoot(client_);
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  for (const auto& h : hosts_) ASSERT_TRUE(h->Serving()) << h->Output();

  const auto& targets = withNodes.adapters[0].ports[0].functions[0].fc.targets;
  ASSERT_EQ(targets.size(), 21u);
  std::array<uint8_t, 8> first{}, last{};
  std::copy(targets.front().wwpn.begin(), targets.front().wwpn.end(), first.begin());
  std::copy(targets.back().wwpn.begin(), targets.back().wwpn.end(), last.begin());
  std::map<std::string, std::string> answers = Ask(*hosts_[0], {"nodes"});
  EXPECT_EQ(answers["nodes"], "0 21 " + WwnHex(first) + " " + WwnHex(last));
  answers = Ask(*hosts_[1], {"nodes"});
  EXPECT_EQ(answers["nodes"], "0 0 - -");

  // The count request reads the first host's driver list with room for one
  // node; each of the two entry requests with room for 20, then, told of
  // 21, again with room for all.
  plat::setSystemRoot(hosts_[0]->root());
  std::vector<uint32_t> capacities;
  for (const simhw::LoggedRequest& r : simhw::readRequestLog())
    if (r.code == 0x8001011E) capacities.push_back(r.fields.value("capacity", 0u));
  plat::setSystemRoot(client_);
  EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 20, 21, 20, 21}));
}

// Both sides in secure management: a user of an administrator group runs
// a protected command (0x011F, clear counters), a user of a user group gets
// 181.
TEST_F(TwoAgents, SecureManagementOnBothSides) {
  Start(true);
  std::map<std::string, std::string> viewer = Ask(*hosts_[0], {"secure", "viewer", "Viewer-pw1"});
  EXPECT_EQ(viewer["auth"].rfind("0 ", 0), 0u) << viewer["auth"];
  EXPECT_EQ(viewer["clear"], "181");
  EXPECT_EQ(hosts_[0]->TraceLog().find("SUCCESS authentication"), std::string::npos);

  std::map<std::string, std::string> admin = Ask(*hosts_[0], {"secure", "admin", "Admin-pw1"});
  EXPECT_EQ(admin["auth"].rfind("0 ", 0), 0u) << admin["auth"];
  // The check passes and the command reaches its handler, which refuses to
  // clear the counters of a port that is no converged function (2).
  EXPECT_EQ(admin["clear"], "2");
  EXPECT_NE(hosts_[0]->TraceLog().find("SM_EnforceSecurityServer: SUCCESS authentication."), std::string::npos);
}

// Host B (127.0.0.3) registers with host A (127.0.0.2), an agent in
// management-host mode, and then serves only A's addresses; a host C
// registers and leaves with Portcmd.
TEST_F(TwoAgents, ManagedHostRegistersAndThenServesOnlyItsManagementHost) {
  client_ = plat::systemRoot();
  hosts_.push_back(std::make_unique<AgentHost>(kHosts[0], false, std::nullopt, [] {
    reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "ProcRmReqs", 2);
  }));
  hosts_.push_back(std::make_unique<AgentHost>(kHosts[1], false, std::nullopt, [] {
    reg::setString(reg::Hive::LocalMachine, plat::kProductKey, "MgmtHost", "127.0.0.2");
    reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "RestrictMH", 1);
  }));
  plat::setSystemRoot(client_);
  AgentHost& a = *hosts_[0];
  AgentHost& b = *hosts_[1];
  ASSERT_TRUE(a.Serving()) << a.Output();
  ASSERT_TRUE(b.Serving()) << b.Output();
  ASSERT_TRUE(b.WaitForTrace("HOSTAGENT: Mgmt. host registration succeeded")) << b.TraceLog();
  std::string line = "127.0.0.3";
  line.resize(48, ' ');
  const std::string bLine = line + "# HOSTB\n";
  EXPECT_EQ(a.HostList(), bLine);
  b.Restart();
  ASSERT_TRUE(b.WaitForTrace("HOSTAGENT: Mgmt. host registration succeeded", 2)) << b.TraceLog();
  EXPECT_EQ(a.HostList(), bLine) << "registering again leaves one line";

  // After B's fetch of A's addresses: A's requests pass, another host's not.
  ASSERT_TRUE(b.WaitForTrace("HOSTAGENT: Saved management host addresses")) << b.TraceLog();
  std::map<std::string, std::string> fromA = AskWithTheLibrary(a.root(), {"attrs", "127.0.0.3", std::to_string(kAgentPort),
                                                                          WwnHex(kHosts[1].wwpn)});
  EXPECT_EQ(fromA["hba"], "0 HOSTB");
  kvttest::TempRoot other("hostd");
  other.activate();
  kvttest::serveAgentOn("127.0.0.4", kAgentPort);
  plat::setSystemRoot(client_);
  std::map<std::string, std::string> fromOther =
      AskWithTheLibrary(other.path(), {"attrs", "127.0.0.3", std::to_string(kAgentPort), WwnHex(kHosts[1].wwpn)});
  EXPECT_EQ(fromOther["hba"], "306 ") << "the refusal of an unregistered peer (vendor 25)";
  EXPECT_NE(b.TraceLog().find("EPT: ProcessCmdGhat"), std::string::npos);

  // Host C through the library: registered, then removed. (The command
  // line's regmgmthost always asks the agents' standard port 23333, which
  // no agent of a test serves.)
  kvttest::TempRoot third("hostc");
  ASSERT_EQ(RunProgramIn(third.path(), kvttest::stageDir() / "kvtroot", {"setup", "--name", "HOSTC"}).code, 0);
  third.activate();
  kvttest::serveAgentOn("127.0.0.5", kAgentPort);
  reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "LocalModeOnly", 0);
  plat::setSystemRoot(client_);
  const std::string port = std::to_string(kAgentPort);
  EXPECT_EQ(AskWithTheLibrary(third.path(), {"regmgmthost", "127.0.0.2", port, "0000000000000000", "reg"})["register"],
            "0");
  line = "127.0.0.5";
  line.resize(48, ' ');
  EXPECT_EQ(a.HostList(), bLine + line + "# HOSTC\n");
  EXPECT_EQ(AskWithTheLibrary(third.path(), {"regmgmthost", "127.0.0.2", port, "0000000000000000", "unreg"})["register"],
            "0");
  EXPECT_EQ(a.HostList(), bLine);
}

// The older FCoE chip of a host's 0xFE05 adapter read and written through
// its agent: the records cross packed, the FCF list of 40 entries comes
// in two reads (32, then 40), the FIP setting sticks on that host.
TEST_F(TwoAgents, OlderChipSettingsThroughTheAgent) {
  client_ = plat::systemRoot();
  const HostSpec chipHost{"127.0.0.3", "HOSTC", {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0c, 0x00, 0x01}, 0xFE05};
  hosts_.push_back(std::make_unique<AgentHost>(chipHost, false));
  simhw::updateBoardState(0, [](nlohmann::json& s) { s["chip"]["fcfCount"] = 40; });
  plat::setSystemRoot(client_);
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  ASSERT_TRUE(hosts_[0]->Serving()) << hosts_[0]->Output();
  std::map<std::string, std::string> answers = Ask(*hosts_[0], {"chip"});
  EXPECT_EQ(answers["cee"], "0 1 2");
  EXPECT_EQ(answers["ets"].rfind("0 ", 0), 0u) << answers["ets"];
  EXPECT_EQ(answers["fip"].rfind("0 ", 0), 0u) << answers["fip"];
  EXPECT_EQ(answers["setfip"], "0");
  EXPECT_EQ(answers["fipoff"], "0 0 0efc05 1005");
  EXPECT_EQ(answers["fcfsmall"], "7 40");
  EXPECT_EQ(answers["fcf"], "0 40 167");
}

// The chip's parameters and console of that adapter through its agent:
// a parameter change lands on that host's chip, the refusals of an
// unknown parameter and an unknown test come back.
TEST_F(TwoAgents, OlderChipParametersAndConsoleThroughTheAgent) {
  client_ = plat::systemRoot();
  const HostSpec chipHost{"127.0.0.3", "HOSTC", {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0c, 0x00, 0x01}, 0xFE05};
  hosts_.push_back(std::make_unique<AgentHost>(chipHost, false, std::nullopt, [] {
    reg::setDword(reg::Hive::LocalMachine, plat::kHostFactsKey, "IsAdministrator", 1);
  }));
  plat::setSystemRoot(client_);
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  ASSERT_TRUE(hosts_[0]->Serving()) << hosts_[0]->Output();
  std::map<std::string, std::string> answers = Ask(*hosts_[0], {"ostrel"});
  EXPECT_EQ(answers["params"], "0 2 8 abcd0001") << "operational firmware";
  EXPECT_EQ(answers["setcos"], "0");
  EXPECT_EQ(answers["cos"], "0 5");
  EXPECT_EQ(answers["badid"], "21");
  EXPECT_EQ(answers["logconfig"], "0");
  EXPECT_EQ(answers["badtest"], "4");
  plat::setSystemRoot(hosts_[0]->root());
  const nlohmann::json state = simhw::readBoardState(0);
  plat::setSystemRoot(client_);
  EXPECT_EQ(state["chip"]["channels"][0]["fcoeCos"], 5) << state.dump();
}

// The automatic-binding service of each host's lab, asked and started
// through its agent: only that host's service runs afterwards.
TEST_F(TwoAgents, AutomaticBindingServiceOfEachHost) {
  Start(false);
  std::map<std::string, std::string> a = Ask(*hosts_[0], {"autopb"});
  EXPECT_EQ(a["state"], "0 0");
  EXPECT_EQ(a["configure"], "0");
  EXPECT_EQ(a["after"], "0 3");
  std::map<std::string, std::string> b = Ask(*hosts_[1], {"autopb"});
  EXPECT_EQ(b["state"], "0 0") << "host B's service is its own";
}

// A converged FCoE function of the default lab read and changed through
// its host's agent: the DCB block crosses converted (PFC enabled, as the
// port leaves the factory), a PFC change keeps PFC enabled there (willing
// and advertise with it), the FCF list comes whole.
TEST_F(TwoAgents, ConvergedDcbSettingsThroughTheAgent) {
  client_ = plat::systemRoot();
  HostSpec spec{"127.0.0.3", "HOSTD", {}, 0};
  hosts_.push_back(std::make_unique<AgentHost>(spec, false, simhw::defaultLab("HOSTD")));
  std::array<uint8_t, 8> fcoe{};
  for (const simhw::Adapter& a : simhw::currentLab().adapters)
    for (const auto& p : a.ports)
      for (const simhw::Function& f : p.functions)
        if (f.kind == simhw::FunctionKind::Fcoe && fcoe == std::array<uint8_t, 8>{})
          std::memcpy(fcoe.data(), f.fc.wwpn.data(), 8);
  plat::setSystemRoot(client_);
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  ASSERT_TRUE(hosts_[0]->Serving()) << hosts_[0]->Output();
  std::map<std::string, std::string> answers = Ask(*hosts_[0], {"dcb"}, &fcoe);
  EXPECT_EQ(answers["cee"], "0 1 1 1");
  EXPECT_EQ(answers["setpfc"], "0");
  EXPECT_EQ(answers["pfc"], "0 1 1 1");
  EXPECT_EQ(answers["fcf"], "0 1 128");
}

// The first port of this kind in the active root's lab: an iSCSI or NIC
// function by its MAC (the name the library gives its logical HBA), an FC
// port by its WWPN.
std::array<uint8_t, 8> FirstPortOf(simhw::FunctionKind kind) {
  std::array<uint8_t, 8> wwn{};
  for (const simhw::Adapter& a : simhw::currentLab().adapters)
    for (const auto& p : a.ports)
      for (const simhw::Function& f : p.functions)
        if (f.kind == kind && wwn == std::array<uint8_t, 8>{}) {
          if (kind == simhw::FunctionKind::Iscsi || kind == simhw::FunctionKind::Nic)
            std::copy(f.mac.begin(), f.mac.end(), wwn.begin());
          else
            std::memcpy(wwn.data(), f.fc.wwpn.data(), 8);
        }
  return wwn;
}

void TwoAgents::StartSecureDefaultHostA(simhw::FunctionKind kind, std::array<uint8_t, 8>* first) {
  client_ = plat::systemRoot();
  hosts_.push_back(std::make_unique<AgentHost>(HostSpec{"127.0.0.2", "HOSTA", {}, 0}, true, simhw::defaultLab("HOSTA")));
  *first = FirstPortOf(kind);
  plat::setSystemRoot(client_);
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  AddAccounts();
  reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "SecureMgmt", 1);
  ASSERT_TRUE(hosts_[0]->Serving()) << hosts_[0]->Output();
}

// Every attribute list of every Fibre Channel and FCoE port of a host
// (HBA, discovery, port, statistics, server, a LUN's), read through its agent, is byte for
// byte the list that host reads for itself: both ends convert each value
// by its id, and the agent's builders are the host's own.
TEST_F(TwoAgents, AttributeListsThroughTheAgentAreTheHostsOwn) {
  client_ = plat::systemRoot();
  hosts_.push_back(
      std::make_unique<AgentHost>(HostSpec{"127.0.0.3", "HOSTE", {}, 0}, false, simhw::defaultLab("HOSTE")));
  // Each port with its first target's WWN and first LUN (as the target
  // mappings give it), where it has one.
  struct Port {
    std::array<uint8_t, 8> wwpn{};
    std::vector<std::string> target;
  };
  std::vector<Port> ports;
  for (const simhw::Adapter& a : simhw::currentLab().adapters)
    for (const auto& p : a.ports)
      for (const simhw::Function& f : p.functions)
        if (f.kind == simhw::FunctionKind::Fc || f.kind == simhw::FunctionKind::Fcoe) {
          Port port;
          std::memcpy(port.wwpn.data(), f.fc.wwpn.data(), 8);
          if (!f.fc.targets.empty() && !f.fc.targets[0].luns.empty()) {
            std::array<uint8_t, 8> target{};
            std::memcpy(target.data(), f.fc.targets[0].wwpn.data(), 8);
            char lun[17];
            std::snprintf(lun, sizeof lun, "%016llx",
                          static_cast<unsigned long long>(f.fc.targets[0].luns[0].lun << 48));
            port.target = {WwnHex(target), lun};
          }
          ports.push_back(port);
        }
  plat::setSystemRoot(client_);
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  ASSERT_TRUE(hosts_[0]->Serving()) << hosts_[0]->Output();
  ASSERT_GE(ports.size(), 6u) << "the FC and the FCoE ports of the lab";
  size_t lunLists = 0;
  for (const Port& port : ports) {
    SCOPED_TRACE(WwnHex(port.wwpn));
    std::vector<std::string> args = {"lists"};
    args.insert(args.end(), port.target.begin(), port.target.end());
    std::map<std::string, std::string> remote = Ask(*hosts_[0], args, &port.wwpn);
    std::vector<std::string> localArgs = {"listslocal", hosts_[0]->spec().address, std::to_string(kAgentPort),
                                          WwnHex(port.wwpn)};
    localArgs.insert(localArgs.end(), port.target.begin(), port.target.end());
    std::map<std::string, std::string> local = AskWithTheLibrary(hosts_[0]->root(), localArgs);
    std::vector<const char*> lists = {"hbalist", "discoverylist", "portlist", "statslist", "serverlist"};
    if (!port.target.empty()) {
      lists.push_back("lunlist");
      ++lunLists;
    }
    for (const char* list : lists) {
      SCOPED_TRACE(list);
      EXPECT_EQ(remote[list].rfind("0 ", 0), 0u) << remote[list].substr(0, 40);
      EXPECT_GT(remote[list].size(), 20u) << "a list with entries";
      EXPECT_EQ(remote[list], local[list]);
    }
  }
  EXPECT_GE(lunLists, 1u) << "a LUN behind some port";
}

// A converged function's event log of 40 entries comes through the agent
// in three pages; cleared, it is empty. Its port is disabled and enabled
// through the agent too.
TEST_F(TwoAgents, ConvergedEventLogAndPortEnableThroughTheAgent) {
  client_ = plat::systemRoot();
  HostSpec spec{"127.0.0.3", "HOSTD", {}, 0};
  hosts_.push_back(std::make_unique<AgentHost>(spec, false, simhw::defaultLab("HOSTD"), [] {
    nlohmann::json entries = nlohmann::json::array();
    for (uint32_t i = 0; i < 40; ++i)
      entries.push_back({{"code", 0x100 + i}, {"time", 1700000000 + i}, {"sequence", 500 + i}, {"severity", 1}});
    simhw::cna::updateControllerState("cna0", [&](nlohmann::json& s) { s["eventLog"] = entries; });
  }));
  const std::array<uint8_t, 8> fcoe = FirstPortOf(simhw::FunctionKind::Fcoe);
  plat::setSystemRoot(client_);
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  ASSERT_TRUE(hosts_[0]->Serving()) << hosts_[0]->Output();
  std::map<std::string, std::string> answers = Ask(*hosts_[0], {"eventlog"}, &fcoe);
  EXPECT_EQ(answers["small"], "7 40");
  EXPECT_EQ(answers["log"], "0 40 500 539");
  EXPECT_EQ(answers["clear"], "0");
  EXPECT_EQ(answers["after"], "0 0");
  EXPECT_EQ(answers["disable"], "0 1");
  EXPECT_EQ(answers["enable"], "0 1");
  EXPECT_EQ(hosts_[0]->TraceLog().find("ProcessCmdCNA_GEL: Reject"), std::string::npos);
}

// The cable TDR test of a converged function's 10GBASE-T port through its
// host's agent: the pair results (good with a length, open, short, good
// without a length) keep their byte order over both hops, the lengths
// come in this host's order. The SFP+ port's refusal reaches the client
// as its status.
TEST_F(TwoAgents, CableTestOfAConvergedPortThroughTheAgent) {
  client_ = plat::systemRoot();
  HostSpec spec{"127.0.0.2", "HOSTC", {}, 0};
  simhw::LabBuilder b;
  b.convergedAdapter("cna0", 2, false);
  b.adapter().controller["phyInterface"] = {{"p0", 6}, {"p1", 3}};
  b.adapter().controller["tdr"] = {{"status", 0x1320}, {"lengths", {3, 5, 7, 9}}};
  hosts_.push_back(std::make_unique<AgentHost>(spec, false, b.build()));
  std::array<uint8_t, 8> iscsi[2] = {};
  const simhw::Lab lab = simhw::currentLab();
  for (uint32_t port = 0; port < 2; ++port)
    for (const simhw::Function& f : lab.adapters.at(0).ports.at(port).functions)
      if (f.kind == simhw::FunctionKind::Iscsi) std::copy(f.mac.begin(), f.mac.end(), iscsi[port].begin());
  plat::setSystemRoot(client_);
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  ASSERT_TRUE(hosts_[0]->Serving()) << hosts_[0]->Output();
  std::map<std::string, std::string> answers = Ask(*hosts_[0], {"tdr"}, &iscsi[0]);
  EXPECT_EQ(answers["tdr"], "0");
  EXPECT_EQ(answers["tdrresults"], "0 6 0 00020301 30 50 70 0");
  EXPECT_EQ(Ask(*hosts_[0], {"tdr"}, &iscsi[1])["tdr"], "251");
}

// The cable NVP of a default-lab host's 10GBASE-T port (cna0 port 0)
// through that host's agent: the host's adapter receives the set for its
// port and answers the value in the port's attributes; this host's
// adapters receive nothing.
TEST_F(TwoAgents, CableNvpIsSetByTheAgentsHost) {
  client_ = plat::systemRoot();
  hosts_.push_back(std::make_unique<AgentHost>(HostSpec{"127.0.0.2", "HOSTA", {}, 0}, false,
                                               simhw::defaultLab("HOSTA")));
  const std::array<uint8_t, 8> iscsi = FirstPortOf(simhw::FunctionKind::Iscsi);
  plat::setSystemRoot(client_);
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  ASSERT_TRUE(hosts_[0]->Serving()) << hosts_[0]->Output();
  const auto nvpSets = [&](const fs::path& root) {
    plat::setSystemRoot(root);
    std::vector<std::string> sets;
    for (const simhw::LoggedRequest& r : simhw::readRequestLog())
      if (r.fields.value("subsystem", 0) == 18 && r.fields.value("opcode", 0) == 10)
        sets.push_back(std::to_string(r.fields.value("nvpPort", -1)) + "=" +
                       std::to_string(r.fields.value("nvpValue", -1)));
    plat::setSystemRoot(client_);
    return sets;
  };

  std::map<std::string, std::string> answers = Ask(*hosts_[0], {"nvp", "66"}, &iscsi);
  EXPECT_EQ(answers["setnvp"], "0");
  EXPECT_EQ(answers["cablenvp"], "0 66");
  EXPECT_EQ(nvpSets(hosts_[0]->root()), std::vector<std::string>{"0=66"});
  EXPECT_TRUE(nvpSets(client_).empty());
}

// A target's alias in the iSCSI target list through the agent: the lab's
// array is listed without one until a session to it reports the alias it
// announced at login, and again without one once logged out.
TEST_F(TwoAgents, TargetAliasThroughTheAgent) {
  client_ = plat::systemRoot();
  hosts_.push_back(std::make_unique<AgentHost>(HostSpec{"127.0.0.2", "HOSTA", {}, 0}, false,
                                               simhw::defaultLab("HOSTA")));
  const std::array<uint8_t, 8> iscsi = FirstPortOf(simhw::FunctionKind::Iscsi);
  const nlohmann::json array = simhw::cna::controllerState("cna0").at("iscsiTargets").at(0);
  plat::setSystemRoot(client_);
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  ASSERT_TRUE(hosts_[0]->Serving()) << hosts_[0]->Output();

  std::map<std::string, std::string> answers = Ask(*hosts_[0], {"alias", array.at("name").get<std::string>()}, &iscsi);
  EXPECT_EQ(answers["before"], "");
  EXPECT_EQ(answers["login"], "0");
  EXPECT_EQ(answers["while"], array.at("alias").get<std::string>());
  EXPECT_EQ(answers["logout"], "0");
  EXPECT_EQ(answers["after"], "");
}

// The converged configuration changes that secure management protects
// reach their handlers on host A for an administrator, in the form they
// were built in (the extended form but for the ARI count), and are refused
// for a user.
TEST_F(TwoAgents, ProtectedConvergedChangesInSecureManagement) {
  std::array<uint8_t, 8> fcoe{};
  ASSERT_NO_FATAL_FAILURE(StartSecureDefaultHostA(simhw::FunctionKind::Fcoe, &fcoe));

  std::map<std::string, std::string> viewer = Ask(*hosts_[0], {"cnasecure", "viewer", "Viewer-pw1"}, &fcoe);
  EXPECT_EQ(viewer["auth"].rfind("0 ", 0), 0u) << viewer["auth"];
  for (const char* change : {"protocols", "discovery", "link", "ari"}) EXPECT_EQ(viewer[change], "181") << change;

  std::map<std::string, std::string> admin = Ask(*hosts_[0], {"cnasecure", "admin", "Admin-pw1"}, &fcoe);
  EXPECT_EQ(admin["auth"].rfind("0 ", 0), 0u) << admin["auth"];
  EXPECT_EQ(admin["protocols"], "0");
  EXPECT_EQ(admin["discovery"], "0");
  EXPECT_EQ(admin["link"], "0");
  EXPECT_EQ(admin["ari"], "0");
}

// The 10GBASE-T counters of another host's converged port are cleared by
// that host's adapter, for an administrator only: a user's request is
// refused (181) before anything reaches the adapter, and nothing is sent
// to this host's adapters either way.
TEST_F(TwoAgents, TenGBaseTCountersAreClearedOnTheAgentsHostForAnAdministrator) {
  std::array<uint8_t, 8> fcoe{};
  ASSERT_NO_FATAL_FAILURE(StartSecureDefaultHostA(simhw::FunctionKind::Fcoe, &fcoe));
  // The PHY counter clears a root's adapters received: their port numbers.
  const auto clearsIn = [&](const fs::path& root) {
    plat::setSystemRoot(root);
    std::vector<int> ports;
    for (const simhw::LoggedRequest& r : simhw::readRequestLog())
      if (r.fields.value("subsystem", 0) == 18 && r.fields.value("opcode", 0) == 8 &&
          r.fields.value("statsClear", false))
        ports.push_back(r.fields.value("statsPort", -1));
    plat::setSystemRoot(client_);
    return ports;
  };

  std::map<std::string, std::string> viewer = Ask(*hosts_[0], {"secure", "viewer", "Viewer-pw1"}, &fcoe);
  EXPECT_EQ(viewer["auth"].rfind("0 ", 0), 0u) << viewer["auth"];
  EXPECT_EQ(viewer["clear"], "181");
  EXPECT_TRUE(clearsIn(hosts_[0]->root()).empty());

  std::map<std::string, std::string> admin = Ask(*hosts_[0], {"secure", "admin", "Admin-pw1"}, &fcoe);
  EXPECT_EQ(admin["auth"].rfind("0 ", 0), 0u) << admin["auth"];
  EXPECT_EQ(admin["clear"], "0");
  EXPECT_EQ(clearsIn(hosts_[0]->root()), std::vector<int>{0});
  EXPECT_TRUE(clearsIn(client_).empty());
}

// A port whose NIC function boots from the network must stay up: the
// agent refuses to disable it with 221 (enabling it is fine); without the
// network boot the port is disabled.
TEST_F(TwoAgents, PortOfANetworkBootingNicStaysEnabled) {
  client_ = plat::systemRoot();
  simhw::LabBuilder lab;
  simhw::cna::flashObjectAdapter(lab, "cnak", 1);
  hosts_.push_back(std::make_unique<AgentHost>(HostSpec{"127.0.0.3", "HOSTD", {}, 0}, false, lab.build(),
                                               [] { simhw::cna::setNetworkBoot("cnak", true); }));
  const std::array<uint8_t, 8> nic = FirstPortOf(simhw::FunctionKind::Nic);
  plat::setSystemRoot(client_);
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  ASSERT_TRUE(hosts_[0]->Serving()) << hosts_[0]->Output();
  std::map<std::string, std::string> answers = Ask(*hosts_[0], {"portenable"}, &nic);
  EXPECT_EQ(answers["disable"], "221 0");
  EXPECT_EQ(answers["enable"], "0 0");

  // The agent's library reads a function's boot state when it builds its
  // adapters: a host whose boot was switched off starts its agent again.
  plat::setSystemRoot(hosts_[0]->root());
  simhw::cna::setNetworkBoot("cnak", false);
  hosts_[0]->Restart();
  plat::setSystemRoot(client_);
  ASSERT_TRUE(hosts_[0]->Serving()) << hosts_[0]->Output();
  answers = Ask(*hosts_[0], {"portenable"}, &nic);
  EXPECT_EQ(answers["disable"], "0 1");
}

// Any 4-byte run of 'secret' in a dump's hex groups, or 6 of its characters
// as text or UTF-16: a dump cuts a secret at its line ends and groups.
bool HoldsSecret(const std::string& log, const std::string& secret) {
  char hex[9];
  for (size_t i = 0; i + 4 <= secret.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", static_cast<uint8_t>(secret[i]),
                  static_cast<uint8_t>(secret[i + 1]), static_cast<uint8_t>(secret[i + 2]),
                  static_cast<uint8_t>(secret[i + 3]));
    if (log.find(hex) != std::string::npos) return true;
  }
  for (size_t i = 0; i + 6 <= secret.size(); ++i) {
    std::string wide;
    for (char c : secret.substr(i, 6)) wide += {c, '\0'};
    if (log.find(secret.substr(i, 6)) != std::string::npos || log.find(wide) != std::string::npos) return true;
  }
  return false;
}

// The iSCSI initiator of host A's function through its agent, the dumps
// and iSCSI traces on at both ends: the secrets of a CHAP login reach the
// firmware plain (the agent deciphered them) and the same after a retry
// with the same record, which the caller finds unchanged; a longer
// secret never leaves; replies carry no secret and neither root's RM.LOG
// holds one. Host B's function keeps its own targets; another kind of
// port is refused by the agent's local operation.
TEST_F(TwoAgents, IscsiInitiatorThroughTheAgent) {
  client_ = plat::systemRoot();
  auto logEverything = [] {
    std::ofstream(plat::hostPath(std::string(kInstall) + "RM.INI")) << "LOG_MODE=0xFFFFFFFF\n";
  };
  hosts_.push_back(std::make_unique<AgentHost>(HostSpec{"127.0.0.2", "HOSTA", {}, 0}, false,
                                               simhw::defaultLab("HOSTA"), logEverything));
  const std::array<uint8_t, 8> iscsiA = FirstPortOf(simhw::FunctionKind::Iscsi);
  const std::array<uint8_t, 8> fcA = FirstPortOf(simhw::FunctionKind::Fc);
  hosts_.push_back(std::make_unique<AgentHost>(HostSpec{"127.0.0.3", "HOSTB", {}, 0}, false,
                                               simhw::defaultLab("HOSTB")));
  const std::array<uint8_t, 8> iscsiB = FirstPortOf(simhw::FunctionKind::Iscsi);
  plat::setSystemRoot(client_);
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  reg::setString(reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, kInstall);
  fs::create_directories(plat::hostPath(kInstall));
  std::ofstream(plat::hostPath(std::string(kInstall) + "RM.INI")) << "LOG_MODE=0xFFFFFFFF\n";
  for (const auto& h : hosts_) ASSERT_TRUE(h->Serving()) << h->spec().address << h->Output() << h->TraceLog().substr(0, 3000);

  std::map<std::string, std::string> a = Ask(*hosts_[0], {"iscsi"}, &iscsiA);
  EXPECT_EQ(a["ini"].substr(0, 4), "0 1 ");
  EXPECT_EQ(a["add"], "0 1");
  EXPECT_EQ(a["login"], "0 1");
  EXPECT_EQ(a["sessions"], "0 1");
  EXPECT_EQ(a["session"], "0 0 192.168.10.30");
  EXPECT_EQ(a["auth"], "0 1 initiator-name");
  EXPECT_EQ(a["logout"], "0");
  EXPECT_EQ(a["relogin"], "0 1");
  EXPECT_EQ(a["longsecret"], "4");
  EXPECT_EQ(a["targets"], "0 2") << "the lab's array and the CHAP target";
  EXPECT_EQ(a["network"].substr(0, 2), "0 ");
  EXPECT_EQ(a["arp"].substr(0, 2), "0 ");
  EXPECT_EQ(a["routes"].substr(0, 2), "0 ");
  EXPECT_EQ(a["stats"], "0");
  EXPECT_EQ(a["portal"], "116");
  EXPECT_EQ(a["portals"], "0 1") << "a failed add keeps its portal";
  plat::setSystemRoot(hosts_[0]->root());
  const nlohmann::json sessions = simhw::cna::iscsiInitiator("cna0", 0).value("sessions", nlohmann::json::array());
  plat::setSystemRoot(client_);
  ASSERT_EQ(sessions.size(), 1u) << sessions.dump();
  EXPECT_EQ(sessions[0].value("chapSecret", ""), "s3cr3t-chap-pw16");

  EXPECT_EQ(Ask(*hosts_[1], {"targets"}, &iscsiB)["targets"], "0 1") << "host B has only its own lab's array";
  EXPECT_EQ(Ask(*hosts_[0], {"targets"}, &fcA)["targets"], "106 0");

  for (const fs::path& root : {hosts_[0]->root(), client_}) {
    const std::string log = kvttest::readFile(root / "drives/c/Program Files/Korvat/SVManager/RM.LOG");
    EXPECT_FALSE(log.empty()) << root;
    EXPECT_FALSE(HoldsSecret(log, "s3cr3t-chap-pw16")) << root;
    EXPECT_FALSE(HoldsSecret(log, "tgt-secret-00016")) << root;
  }
  // The CHAP name is no secret: the agent's host traces it.
  EXPECT_NE(kvttest::readFile(hosts_[0]->root() / "drives/c/Program Files/Korvat/SVManager/RM.LOG").find("initiator-name"),
            std::string::npos);
}

// Virtual ports made, listed, read and deleted through each host's agent
// stay that host's; the target list pages; a list with no room gives only
// the count; every virtual-machine query answers 2.
TEST_F(TwoAgents, VirtualPortsThroughEachHostsAgent) {
  client_ = plat::systemRoot();
  for (const HostSpec& spec : kHosts) {
    simhw::LabBuilder b;
    b.fcAdapter(std::string("fc-") + spec.computerName, spec.deviceId, 1).targets(0, 5, 1);
    std::memcpy(b.function(0, simhw::FunctionKind::Fc).fc.wwpn.data(), spec.wwpn.data(), 8);
    hosts_.push_back(std::make_unique<AgentHost>(spec, false, b.build()));
  }
  plat::setSystemRoot(client_);
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  for (const auto& h : hosts_) ASSERT_TRUE(h->Serving()) << h->Output();
  for (const auto& host : hosts_) {
    SCOPED_TRACE(host->spec().computerName);
    std::array<uint8_t, 8> vport = host->spec().wwpn;
    vport[0] = 0x24;
    std::map<std::string, std::string> answers = Ask(*host, {"vports"});
    EXPECT_EQ(answers["create"], "0 " + WwnHex(vport) + " 1");
    EXPECT_EQ(answers["listnone"], "7 1 238") << "the count word alone";
    EXPECT_EQ(answers["list"], "0 1 " + WwnHex(vport)) << "only this host's virtual port";
    EXPECT_EQ(answers["targetsshort"], "7 5");
    EXPECT_EQ(answers["targets"], "0 5 0");
    std::array<uint8_t, 8> node = vport;
    node[1] = 0;
    EXPECT_EQ(answers["attrs"], "0 remote-vp " + WwnHex(node));
    EXPECT_EQ(answers["next"].rfind("0 ", 0), 0u) << answers["next"];
    EXPECT_EQ(answers["ready"], "0 1");
    EXPECT_EQ(answers["delete"], "0");
    EXPECT_EQ(answers["deleteagain"], "1") << "no targets to look at: refused";
    EXPECT_EQ(answers["listafter"], "0 0");
    for (const char* query : {"vmhost", "vmlist", "vminfo", "vmofvport", "vportsofvm"})
      EXPECT_EQ(answers[query], "2") << query;
  }
}

// The LUN mount through the agent of 127.0.0.2 and the stand-in utility in
// its folder, asked by the remote client of this process on a fake clock:
// the utility holds until the client has waited ten seconds, so the
// client sees the start, one poll still running and the end.
TEST_F(TwoAgents, LunMountThroughTheAgentWithTheStandInUtility) {
  client_ = plat::systemRoot();
  hosts_.push_back(std::make_unique<AgentHost>(kHosts[0], false));
  const AgentHost& host = *hosts_[0];
  simhw::setMountUtilityPlan({0x45000000, true}, host.root());
  plat::setSystemRoot(client_);
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  ASSERT_TRUE(host.Serving()) << host.Output();
  ASSERT_EQ(InitOOBTransport(), 0u);
  const std::optional<RM_HostAddrV2> address = remote::OobParseAddress(host.spec().address, kAgentPort);
  ASSERT_TRUE(address);
  RM_HostAddr agent{};
  agent.kind = RM_HOSTADDR_KIND_TCP;
  agent.port = address->port;
  std::memcpy(agent.address, address->address, 4);

  plat::FakeClock clock;
  plat::ScopedClock scoped(clock);
  std::atomic<bool> released{false};
  const uint64_t hook = plat::onClockAdvance([&] {
    if (clock.sleptMs() >= 10000 && !released.exchange(true)) simhw::releaseMountUtility(host.root());
  });
  constexpr char kId[] = "1F2B0000000000000000000000000000000000AB";
  char16_t letter[256] = {};
  EXPECT_EQ(RRM_MountRemoteLun(agent, kId, sizeof kId, letter, 1), 0u);
  plat::removeClockAdvance(hook);
  EXPECT_EQ(std::u16string(letter), u"E");
  EXPECT_EQ(clock.sleptMs(), 10000u) << "two polls, five seconds apart";

  // A folder path, and an identifier with quotes and blanks: one argument each.
  simhw::setMountUtilityPlan({0, false}, host.root());
  constexpr char kQuoted[] = "1F2B \"a b\" \\\" ; & | 00000000000000000000";
  static_assert(sizeof kQuoted == 41);
  char16_t folder[256] = u"C:\\mnt";
  EXPECT_EQ(RRM_MountRemoteLun(agent, kQuoted, sizeof kQuoted, folder, 0), 0u);
  // An empty path without the drive-letter flag is not sent.
  char16_t empty[256] = {};
  EXPECT_EQ(RRM_MountRemoteLun(agent, kId, sizeof kId, empty, 0), 4u);
  ExitOOBTransport();

  const std::vector<simhw::MountUtilityRun> runs = simhw::mountUtilityRuns(host.root());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{kId, "-nadl"}));
  EXPECT_EQ(runs[1].args, (std::vector<std::string>{kQuoted, "C:\\mnt\\"}));
}

}  // namespace

// ---- the converged configuration of two hosts -----------------------------------------

// A function of 'lab' by adapter, port and kind: an FCoE function by its
// WWPN, a NIC or iSCSI function by its MAC (the name the library gives it).
std::array<uint8_t, 8> FunctionOf(const simhw::Lab& lab, const std::string& adapter, simhw::FunctionKind kind) {
  std::array<uint8_t, 8> wwn{};
  for (const simhw::Adapter& a : lab.adapters)
    if (a.id == adapter)
      for (const simhw::Function& f : a.ports.at(0).functions)
        if (f.kind == kind) {
          if (kind == simhw::FunctionKind::Fcoe)
            std::memcpy(wwn.data(), f.fc.wwpn.data(), 8);
          else
            std::copy(f.mac.begin(), f.mac.end(), wwn.begin());
        }
  return wwn;
}

// A host of the converged configuration runs: the built-in lab, whose cna0
// offers 'userProfiles' user profiles (ids 16 on) and nothing else, whose
// cna1 has virtual functions 0-2 behind its first NIC function, and a
// first-family controller "cnaf" running FCoE that offers 'personalities'.
simhw::Lab ConvergedConfigLab(const std::string& host, uint32_t userProfiles, const std::string& personalities) {
  simhw::Lab lab = simhw::defaultLab(host);
  for (simhw::Adapter& a : lab.adapters) {
    if (a.id == "cna0") {
      nlohmann::json& offered = a.controller["profiles"]["offered"];
      nlohmann::json profile = offered.at(3);  // a user profile: "2 NIC"
      nlohmann::json user = nlohmann::json::array();
      for (uint32_t i = 0; i < userProfiles; ++i) {
        profile["id"] = 16 + i;
        profile["description"] = "user profile " + std::to_string(i);
        user.push_back(profile);
      }
      offered = user;
    }
    if (a.id == "cna1") a.controller["vfs"]["p0"] = nlohmann::json::array({0, 1, 2});
  }
  simhw::LabBuilder first;
  first.convergedAdapter("cnaf", 2);
  for (uint32_t port = 0; port < 2; ++port) {
    first.function(port, simhw::FunctionKind::Nic).ids.deviceId = 0x0211;
    first.function(port, simhw::FunctionKind::Iscsi).ids.deviceId = 0x0212;
    first.function(port, simhw::FunctionKind::Fcoe).ids.deviceId = 0x0214;
  }
  simhw::Adapter cnaf = first.build().adapters.at(0);
  cnaf.bus = 0x40;
  // Its SCSI ports follow the host's others.
  for (simhw::Port& p : cnaf.ports)
    for (simhw::Function& f : p.functions) f.scsiPort = -1;
  cnaf.serial = "KV" + host + "F";
  cnaf.controller = {{"profiles", {{"personality", "FCoE"}}}, {"availablePersonalities", personalities}};
  lab.adapters.push_back(cnaf);
  if (std::string problem = lab.normalize(); !problem.empty()) ADD_FAILURE() << problem;
  return lab;
}

// What the agent answered an extended request sent raw: accepted or the
// status of the reject, and the reply's bytes (header words in host order).
struct RawReply {
  bool sent = false;
  bool accepted = false;
  uint32_t status = 0;
  std::vector<uint8_t> bytes;
  // A word the exchange converted (the row's first reply words), and one
  // that travels in network order.
  uint32_t HostWord(uint32_t offset) const {
    return offset + 4 <= bytes.size() ? plat::LoadU32(bytes.data(), offset) : 0xDEADBEEF;
  }
  uint32_t Word(uint32_t offset) const { return ntohl(HostWord(offset)); }
  bool ZeroFrom(uint32_t offset) const {
    for (size_t i = offset; i < bytes.size(); ++i)
      if (bytes[i] != 0) return false;
    return true;
  }
};

// The extended request of 'operation' as its client builds it: the prefix
// (201, the port, the host) and what 'fill' writes at payload offsets
// (words big-endian).
RawReply SendExtended(const remote::ClientOperation& operation, RM_HostAddr host, const std::array<uint8_t, 8>& wwn,
                      uint32_t requestSize,
                      const std::function<void(remote::ops::RemoteRequest&, uint32_t)>& fill = {}) {
  constexpr uint32_t kGs4 = remote::kCtSecurePayloadOffset - remote::kCtPayloadOffset;
  remote::ops::RemoteRequest request(operation, requestSize, remote::ops::kMaxReplyTcp, 5);
  request.word(kGs4, remote::kCtPayloadMark);
  request.bytes(kGs4 + 8, wwn.data(), 8);
  request.bytes(kGs4 + 16, &host, sizeof host);
  if (fill) fill(request, kGs4);
  RawReply out;
  if (request.issue(host, wwn.data()) != 0) return out;
  const remote::ops::ReplyView reply = request.reply();
  out.sent = true;
  out.accepted = reply.accepted();
  out.status = reply.has(112, 4) && !out.accepted ? remote::CtGetWord(reply.at(0), 112) : 0;
  out.bytes.assign(reply.at(0), reply.at(0) + reply.effective());
  return out;
}

std::string Answer(const RawReply& r) {
  if (!r.sent) return "not sent";
  return r.accepted ? "accept " + std::to_string(r.bytes.size()) : "reject " + std::to_string(r.status);
}

// Host A (127.0.0.2) and host B (127.0.0.3), each in its own root with its
// own agent, asked by the remote client of this process: the rows of the
// converged configuration that the real agents and simulated controllers
// answer, each on the host it names. A's first-family controller offers
// six personalities, B's four; A's cna0 offers 32 user profiles, B's 33;
// A's cna1 answers the virtual functions and the port configuration.
TEST_F(TwoAgents, ConvergedConfigurationOfEachHost) {
  client_ = plat::systemRoot();
  const simhw::Lab labs[] = {ConvergedConfigLab("HOSTA", 32, "NIC/iSCSI/FCoE/RDMA/iSER/NVMe"),
                             ConvergedConfigLab("HOSTB", 33, "NIC/iSCSI/FCoE/RDMA")};
  hosts_.push_back(std::make_unique<AgentHost>(HostSpec{"127.0.0.2", "HOSTA", {}, 0}, false, labs[0]));
  hosts_.push_back(std::make_unique<AgentHost>(HostSpec{"127.0.0.3", "HOSTB", {}, 0}, false, labs[1]));
  plat::setSystemRoot(client_);
  ASSERT_EQ(remote::secure::ProvisionSecureKeys(false), 0u);
  reg::setString(reg::Hive::LocalMachine, plat::kProductKey, plat::kInstallDirValue, kInstall);
  fs::create_directories(plat::hostPath(kInstall));
  for (const auto& h : hosts_) ASSERT_TRUE(h->Serving()) << h->spec().address << h->Output();
  ASSERT_EQ(InitOOBTransport(), 0u);
  remote::secure::SecureClient::process().setMode(false);
  const RM_HostAddr agents[2] = {AgentAddress(*hosts_[0]), AgentAddress(*hosts_[1])};
  using FunctionKind = simhw::FunctionKind;
  auto fcoe = [&](int h) { return FunctionOf(labs[h], "cnaf", FunctionKind::Fcoe); };
  auto cna0 = [&](int h) { return FunctionOf(labs[h], "cna0", FunctionKind::Iscsi); };
  auto cna1 = [&](int h) { return FunctionOf(labs[h], "cna1", FunctionKind::Nic); };
  // How often host h's agent ran 'handler' so far.
  auto handled = [&](int h, const std::string& handler) {
    const std::string log = hosts_[h]->TraceLog();
    size_t n = 0;
    for (size_t at = log.find(handler); at != std::string::npos; at = log.find(handler, at + 1)) ++n;
    return n;
  };
  // The personality list of host h's first-family controller read into a
  // record of 'capacity' entries: status, count word, next index, the last
  // name read and the configured entry's index.
  auto personalities = [&](int h, uint32_t capacity) {
    std::vector<uint8_t> info(16 + 64 * 8, 0);
    plat::StoreU32(info.data(), 0, capacity);
    uint32_t index = 0;
    const uint32_t s = RRM_GetAdapterPersonalityInfo(agents[h], fcoe(h).data(), info.data(), &index);
    const uint32_t count = plat::LoadU32(info.data(), 0);
    const std::string last =
        index > 0 && index <= 8 ? reinterpret_cast<const char*>(&info[16 + 64 * (index - 1)]) : "-";
    return std::to_string(s) + " " + std::to_string(count) + " " + std::to_string(index) + " " + last + " " +
           std::to_string(plat::LoadU32(info.data(), 8));
  };
  auto personalityPage = [&](int h, uint32_t first) {
    const RawReply r =
        SendExtended(remote::sends::RRM_GetAdapterPersonalityInfo, agents[h], fcoe(h), 268,
                     [&](remote::ops::RemoteRequest& q, uint32_t at) { q.bigEndianWord(at + 24, first); });
    return Answer(r) + " carries " + std::to_string(r.HostWord(remote::kCtSecurePayloadOffset + 8));
  };
  auto localFile = [&](const std::string& name, size_t bytes) {
    const std::string path = "C:\\vntag\\" + name;
    fs::create_directories(plat::hostPath(std::string("C:\\vntag\\")));
    std::ofstream(plat::hostPath(path), std::ios::binary) << std::string(bytes, 'v');
    return path;
  };
  // A VN-Tag file of this host provisioned on host h's port: status,
  // whether a provisioning request reached the agent and whether this
  // host's repository holds a copy.
  const fs::path localRepository = client_ / "drives/c/Program Files/Korvat/SVManager/Korvat Repository";
  api::SetUpLibraryFolders(256);  // this host's repository, as the library's start makes it
  auto vnTagFile = [&](int h, const std::string& name, size_t bytes) {
    std::vector<uint8_t> record(516, 0);
    record[0] = 1;
    const std::string path = localFile(name, bytes);
    std::snprintf(reinterpret_cast<char*>(&record[4]), 512, "%s", path.c_str());
    const size_t before = handled(h, "EPT: ProcessCmdVNTP");
    fs::remove(localRepository / name);
    HBA_WWN port{};
    std::memcpy(port.wwn, cna1(h).data(), 8);
    const uint32_t s =
        RRM_SetVNTagConfigInfo(agents[h], port.wwn, record.data(), api::LocalRepositoryTransfer(agents[h], port));
    return std::to_string(s) + (handled(h, "EPT: ProcessCmdVNTP") > before ? " asked" : " not asked") +
           (fs::exists(localRepository / name) ? " copied" : "");
  };
  // A VN-Tag request naming 'name' in the agent's repository, sent raw.
  auto vnTagName = [&](int h, const std::string& name) {
    const uint32_t length = static_cast<uint32_t>(name.size()) + 1;
    return Answer(SendExtended(remote::sends::RRM_SetVNTagConfigInfo, agents[h], cna1(h), 276 + length,
                               [&](remote::ops::RemoteRequest& q, uint32_t at) {
                                 q.bigEndianWord(at + 28, length);
                                 q.bytes(at + 32, name.c_str(), length);
                               }));
  };
  // A file of this host's C:\vntag sent to host h's repository by the file
  // transfer, then named by a VN-Tag request.
  auto repositoryFile = [&](int h, const std::string& name) {
    const uint32_t sent =
        RRM_SendSoftwareResource(agents[h], cna1(h).data(), name.c_str(), name.c_str(), "C:\\vntag\\");
    return std::to_string(sent) + " " + vnTagName(h, name);
  };
  auto vfList = [&](int h, uint32_t capacity) {
    const RawReply r =
        SendExtended(remote::sends::RRM_GetVirtualFunctionList, agents[h], cna1(h), 268,
                     [&](remote::ops::RemoteRequest& q, uint32_t at) { q.bigEndianWord(at + 24, capacity); });
    return Answer(r) + (r.accepted ? " count " + std::to_string(r.Word(248)) : "");
  };
  auto profiles = [&](int h) {
    std::vector<uint8_t> list(cw::kProfileListBytes, 0);
    plat::StoreU32(list.data(), 8, cw::kMaxProfiles);  // room for 32
    const uint32_t s = RRM_ListProfiles(agents[h], cna0(h).data(), list.data());
    return std::to_string(s) + " " + std::to_string(plat::LoadU32(list.data(), 8));
  };
  constexpr uint32_t kRecordAt = remote::kCtSecurePayloadOffset + 8;  // a read record's offset 0
  auto channelInfo = [&](int h) {
    const RawReply r = SendExtended(remote::sends::RRM_GetChannelMgmtPortInfo, agents[h], cna0(h), 264);
    const uint32_t n = std::min(r.Word(kRecordAt + cw::kChannelCountAt), cw::kMaxChannels);
    return Answer(r) +
           (r.ZeroFrom(kRecordAt + cw::kChannelEntriesAt + n * cw::kChannelEntryBytes) ? " zero past n" : "");
  };
  auto channelSet = [&](int h, uint32_t channels) {
    return Answer(SendExtended(
        remote::sends::RRM_SetChannelMgmtPortInfo, agents[h], cna0(h),
        264 + cw::kChannelEntriesAt + channels * cw::kChannelEntryBytes,
        [&](remote::ops::RemoteRequest& q, uint32_t at) { q.bigEndianWord(at + 24 + cw::kChannelCountAt, channels); }));
  };
  auto portConfig = [&](int h) {
    const RawReply r = SendExtended(remote::sends::RRM_GetAdapterPortConfig, agents[h], cna1(h), 264);
    const uint32_t n = std::min(r.Word(kRecordAt + cw::kPortCountAt), cw::kMaxConfigPorts);
    bool zero = true;
    for (uint32_t i = n; i < cw::kMaxConfigPorts; ++i)
      for (uint32_t half : {cw::kActivePortsAt, cw::kConfiguredPortsAt}) {
        const uint32_t from = kRecordAt + half + i * cw::kPortEntryBytes;
        for (uint32_t b = from; b < from + cw::kPortEntryBytes && b < r.bytes.size(); ++b)
          zero = zero && r.bytes[b] == 0;
      }
    return Answer(r) + " ports " + std::to_string(n) + (zero ? " zero past n" : "");
  };
  // The port configuration of host h read and set back in 'version': the
  // read's status and how many requests the set sent (whatever the
  // controller makes of the record).
  auto portConfigSet = [&](int h, uint32_t version) {
    std::vector<uint8_t> record(cw::kPortConfigBytes, 0);
    const uint32_t got = RRM_GetAdapterPortConfig(agents[h], cna1(h).data(), record.data());
    plat::StoreU32(record.data(), 0, version);
    const size_t before = handled(h, "EPT: ProcessCmd_PM_SAPC");
    RRM_SetAdapterPortConfig(agents[h], cna1(h).data(), record.data());
    return std::to_string(got) + " sent " + std::to_string(handled(h, "EPT: ProcessCmd_PM_SAPC") - before);
  };
  // A set that changes the protocol of host h's first configured function,
  // then the configuration read again: the set's status, and whether the
  // configuration read back is the one read before.
  auto portConfigChange = [&](int h) {
    std::vector<uint8_t> before(cw::kPortConfigBytes, 0), after(cw::kPortConfigBytes, 0);
    const uint32_t got = RRM_GetAdapterPortConfig(agents[h], cna1(h).data(), before.data());
    std::vector<uint8_t> change = before;
    const uint32_t protocol = cw::kConfiguredPortsAt + cw::kFunctionEntriesAt;
    plat::StoreU32(change.data(), protocol, plat::LoadU32(change.data(), protocol) == 1 ? 2 : 1);
    const uint32_t set = RRM_SetAdapterPortConfig(agents[h], cna1(h).data(), change.data());
    const uint32_t again = RRM_GetAdapterPortConfig(agents[h], cna1(h).data(), after.data());
    return std::to_string(got) + " " + std::to_string(set) + " " + std::to_string(again) +
           (after == before ? " kept" : after == change ? " changed" : " other");
  };
  // Channel settings of host h's cna0 with bandwidths to set (flags bit 3)
  // and a channel whose link is down: the status, and how many requests the
  // agent handled (one where the port's feature 438 reads 1).
  auto channelSettings = [&](int h) {
    std::vector<uint8_t> info(cw::kLocalChannelPortInfoBytes, 0);
    plat::StoreU32(info.data(), 0, 0x8);
    plat::StoreU32(info.data(), cw::kChannelCountAt, 2);
    plat::StoreU32(info.data(), cw::kChannelEntriesAt + cw::kChannelLinkStateAt, 50);
    const size_t before = handled(h, "EPT: ProcessCmd_CM_SCMPI");
    const uint32_t s = RRM_SetChannelMgmtPortInfo(agents[h], cna0(h).data(), info.data());
    return std::to_string(s) + " sent " + std::to_string(handled(h, "EPT: ProcessCmd_CM_SCMPI") - before);
  };
  // Port protocols for host h's cna0: two ports of one function each, of
  // 'first' and 'second' (0: a port without functions). The agent's
  // refusal is the client's status.
  auto portProtocols = [&](int h, uint32_t first, uint32_t second) {
    constexpr uint32_t kPortsAt = 4, kPortBytes = 68;
    std::vector<uint8_t> request(1092, 0);
    plat::StoreU32(request.data(), 0, 2);
    const uint32_t protocols[] = {first, second};
    for (uint32_t i = 0; i < 2; ++i) {
      plat::StoreU32(request.data(), kPortsAt + i * kPortBytes, protocols[i] != 0 ? 1 : 0);
      plat::StoreU32(request.data(), kPortsAt + i * kPortBytes + 4, protocols[i]);
    }
    return std::to_string(RRM_SetPortProtocols(agents[h], cna0(h).data(), request.data(), 0));
  };
  struct Row {
    const char* what;
    int host;
    std::function<std::string(int host)> ask;
    std::string answer;
  };
  const std::vector<Row> rows = {
      {"six personalities into room for four", 0, [&](int h) { return personalities(h, 4); }, "7 6 0 - 0"},
      {"six personalities into room for six", 0, [&](int h) { return personalities(h, 6); }, "0 6 6 NVMe 2"},
      {"four personalities from index 0", 1, [&](int h) { return personalityPage(h, 0); }, "accept 540 carries 4"},
      {"four personalities from index 4", 1, [&](int h) { return personalityPage(h, 4); }, "accept 284 carries 0"},
      {"a personality change on host A", 0,
       [&](int h) { return std::to_string(RRM_ChangeAdapterPersonality(agents[h], fcoe(h).data(), "NIC")); }, "0"},
      {"host A's configured personality", 0, [&](int h) { return personalities(h, 8); }, "0 6 6 NVMe 0"},
      {"a personality host A does not offer", 0,
       [&](int h) { return std::to_string(RRM_ChangeAdapterPersonality(agents[h], fcoe(h).data(), "NoSuch")); },
       "320"},
      {"host A keeps its configured personality", 0, [&](int h) { return personalities(h, 8); }, "0 6 6 NVMe 0"},
      {"host B keeps its configured personality", 1, [&](int h) { return personalities(h, 8); }, "0 4 4 RDMA 2"},
      // The block travels in whole words: a name of 8 bytes and its
      // terminator reach past 4 bytes sent.
      {"a personality name past the block", 0,
       [&](int h) {
         return Answer(SendExtended(remote::sends::RRM_ChangeAdapterPersonality, agents[h], fcoe(h), 269 + 4,
                                    [](remote::ops::RemoteRequest& q, uint32_t at) {
                                      q.bigEndianWord(at + 24, 8);
                                      q.bytes(at + 28, "PERS", 4);
                                    }));
       },
       "reject 4"},
      // The files travel to the agent's repository first; f stays there for
      // the names below. cna1's controller provisions no VN-Tag: a file the
      // agent accepts reaches the converged layer, which answers 251 (a name
      // not reduced to the repository's f would answer 200).
      {"a VN-Tag file of 120 bytes", 0, [&](int h) { return vnTagFile(h, "f", 120); }, "251 asked copied"},
      {"a VN-Tag file of 16,320 bytes", 0, [&](int h) { return vnTagFile(h, "most", 16320); }, "251 asked copied"},
      {"a VN-Tag file of 119 bytes", 0, [&](int h) { return vnTagFile(h, "short", 119); }, "428 not asked"},
      {"a VN-Tag file of 16,321 bytes", 0, [&](int h) { return vnTagFile(h, "long", 16321); }, "428 not asked"},
      // A file too long that reaches the repository by the file transfer
      // alone is refused by the agent (the transfer moves whole words: the
      // agent's copy has 16,324 bytes).
      {"the repository's 16,321-byte file", 0, [&](int h) { return repositoryFile(h, "long"); }, "0 reject 428"},
      {"the repository's f named ..\\f", 0, [&](int h) { return vnTagName(h, "..\\f"); }, "reject 251"},
      {"the repository's f named a/f", 0, [&](int h) { return vnTagName(h, "a/f"); }, "reject 251"},
      {"a VN-Tag name .", 0, [&](int h) { return vnTagName(h, "."); }, "reject 4"},
      {"a VN-Tag name a/..", 0, [&](int h) { return vnTagName(h, "a/.."); }, "reject 4"},
      {"a VN-Tag name C:f", 0, [&](int h) { return vnTagName(h, "C:f"); }, "reject 4"},
      {"a VN-Tag name with a control character", 0, [&](int h) { return vnTagName(h, "f\x01"); }, "reject 4"},
      {"three virtual functions", 0, [&](int h) { return vfList(h, 8); }, "accept 276 count 3"},
      {"room for no virtual function, at the agent", 0, [&](int h) { return vfList(h, 0); }, "reject 4"},
      {"room for no virtual function, at the client", 0,
       [&](int h) {
         std::vector<uint8_t> list(4 + 8 * 4, 0);
         const size_t before = handled(h, "EPT: ProcessCmdGVFS");
         const uint32_t s = RRM_GetVirtualFunctionList(agents[h], cna1(h).data(), list.data());
         return std::to_string(s) + (handled(h, "EPT: ProcessCmdGVFS") > before ? " asked" : " not asked");
       },
       "4 not asked"},
      {"channel port information", 0, [&](int h) { return channelInfo(h); }, "accept 2372 zero past n"},
      {"seventeen channels", 0, [&](int h) { return channelSet(h, 17); }, "reject 4"},
      {"channel settings where feature 438 reads 1", 0, [&](int h) { return channelSettings(h); }, "114 sent 1"},
      {"32 profiles", 0, [&](int h) { return profiles(h); }, "0 32"},
      // The interface layer's profile list holds 32: a 33rd profile fails
      // there (191) before the agent's own room check (7) is reached.
      {"33 profiles", 1, [&](int h) { return profiles(h); }, "191 32"},
      {"the port configuration", 0, [&](int h) { return portConfig(h); }, "accept 9216 ports 2 zero past n"},
      {"a version 2 port configuration", 0, [&](int h) { return portConfigSet(h, 2); }, "0 sent 2"},
      {"a version 4 port configuration", 0, [&](int h) { return portConfigSet(h, 4); }, "0 sent 1"},
      // The adapter objects set no VN-Tag state, and only the first-family
      // controller has a transmit throttle (feature 403).
      {"a VN-Tag state", 0,
       [&](int h) {
         const uint32_t on = 1;
         return std::to_string(RRM_SetAdapterAttribute(agents[h], cna1(h).data(), 0x0248, &on, 4));
       },
       "251"},
      {"a transmit throttle of a later controller", 0,
       [&](int h) {
         const uint32_t enabled = 2;
         return std::to_string(RRM_SetAdapterAttribute(agents[h], cna1(h).data(), 0x0337, &enabled, 4));
       },
       "251"},
      // The interface library has no action that applies protocols: the
      // profile id is set, and the action is not found.
      {"port protocols of a fitting profile", 0, [&](int h) { return portProtocols(h, 1, 1); }, "114"},
      {"port protocols of no profile", 0, [&](int h) { return portProtocols(h, 3, 0); }, "251"},
      {"a refused port configuration change", 0, [&](int h) { return portConfigChange(h); }, "0 114 0 kept"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.ask(row.host), row.answer) << row.what << " (host " << "AB"[row.host] << ")";
  ExitOOBTransport();
}
