// The dump files and settings of another host through its agent on
// 127.0.0.2 (a root of its own), and the same settings on this host: the
// names listed in pages, a file copied byte for byte into this host's dump
// folder, names that could reach outside it, two fetches at once.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AgentOfAnotherHost.h"
#include "cli/MgmtLib.h"
#include "plat/clock.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "simhw/Dumps.h"

namespace portcmdtest {
namespace {

namespace fs = std::filesystem;

const std::string kDumpFolder = std::string(plat::kDefaultInstallFolder) + "Dump";

std::vector<char> Pattern(size_t size, uint8_t seed) {
  std::vector<char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 31 + i / 253);
  return bytes;
}

// The dump folder of the current root.
fs::path DumpFile(const std::string& name) { return plat::hostPath(kDumpFolder + "\\" + name); }

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names getdumpfilenames printed, each checked for its running number.
std::set<std::string> ListedNames(const std::string& out) {
  const std::string head = "\nPORTCMD_GetDumpFileNames: Success\n";
  EXPECT_EQ(out.substr(0, head.size()), head);
  std::set<std::string> printed;
  std::istringstream lines(out.substr(std::min(head.size(), out.size())));
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line.rfind("No of Dump Files", 0) == 0) continue;
    const std::string prefix = std::to_string(++number) + ".   ";
    EXPECT_EQ(line.substr(0, prefix.size()), prefix);
    printed.insert(line.substr(std::min(prefix.size(), line.size())));
  }
  return printed;
}

class RemoteDumps : public AgentOfAnotherHost {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    StartAgent(kAgentHostName);
  }
  // Files in the agent's dump folder.
  void WriteAgentFile(const std::string& name, const std::vector<char>& bytes) {
    OnAgentHost([&] { simhw::dumps::writeDumpFile(name, bytes); });
  }
  void OnAgentHost(const std::function<void()>& fn) {
    agentRoot_->activate();
    fn();
    plat::setSystemRoot(client_);
  }
  std::optional<uint32_t> AgentRetention() {
    agentRoot_->activate();
    auto value = plat::reg::getDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "RetentionCount");
    plat::setSystemRoot(client_);
    return value;
  }
};

// 100 files of which only the ".txt" names are listed; the agent answers
// them in pages of 35, 35 and 30.
TEST_F(RemoteDumps, FileNamesOfAnotherHost) {
  std::vector<std::string> names;
  OnAgentHost([&] { names = simhw::dumps::writeDumpFiles("HOSTA_fc0_", 100, {".txt", ".txt", ".txt", ".TXT", ".log"}); });
  std::set<std::string> listed;
  for (const std::string& name : names)
    if (name.substr(name.size() - 4) == ".txt") listed.insert(name);
  const RunResult r = run({target(), "getdumpfilenames"});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(ListedNames(r.out), listed);
  EXPECT_EQ(r.out.substr(r.out.size() - 25), "\n\nNo of Dump Files:   60\n");
}

// A file of 20,000 bytes arrives whole in this host's dump folder; names
// that could reach outside it are refused with nothing written.
TEST_F(RemoteDumps, FileCopiedIntoThisHostsDumpFolder) {
  const std::vector<char> bytes = Pattern(20000, 9);
  WriteAgentFile("HOSTA_fc0_1.dmp", bytes);
  RunResult r = run({target(), "getdumpfile", "HOSTA_fc0_1.dmp"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\nPORTCMD_GetDumpFile: Success\n");
  EXPECT_EQ(Contents(DumpFile("HOSTA_fc0_1.dmp")), std::string(bytes.begin(), bytes.end()));

  // Files of this host each name could reach: a refused fetch neither
  // writes over them nor removes them.
  WriteAgentFile("x", {'s', 'e', 'c', 'r', 'e', 't'});
  const fs::path outside = plat::hostPath(std::string(plat::kDefaultInstallFolder) + "x");
  const fs::path nested = DumpFile("a") / "b";
  fs::create_directories(nested.parent_path());
  for (const fs::path& mine : {outside, nested}) std::ofstream(mine) << "mine";
  for (const char* name : {"..\\x", "a/b"}) {
    SCOPED_TRACE(name);
    r = run({target(), "getdumpfile", name});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, "\nERROR: PORTCMD_GetDumpFile: RM_GetDumpFile call failed (4)\n\nERROR: <4>: Invalid Argument\n");
  }
  EXPECT_EQ(Contents(outside), "mine");
  EXPECT_EQ(Contents(nested), "mine");
  r = run({target(), "getdumpfile", "missing.dmp"});
  EXPECT_EQ(r.code, 178);
  EXPECT_FALSE(fs::exists(DumpFile("missing.dmp")));
}

// A link in the agent's dump folder is no dump file of it, whatever its
// name (one like a real dump's too): never listed, never served, and the
// file it leads to (an owner-only file of that host) is not read.
TEST_F(RemoteDumps, LinksInTheAgentsDumpFolderAreNeitherListedNorServed) {
  const std::vector<std::string> links = {"shadow.txt", "HOSTA_1000001F2B000001_20260101-000000000.txt"};
  OnAgentHost([&] {
    const fs::path secret = plat::rootPath("secret-of-host-a");
    std::ofstream(secret) << "root:secret";
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    simhw::dumps::writeDumpFile("HOSTA_real.txt", {'o', 'k'});
    for (const std::string& name : links) fs::create_symlink(secret, DumpFile(name));
  });
  RunResult r = run({target(), "getdumpfilenames"});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(ListedNames(r.out), std::set<std::string>{"HOSTA_real.txt"});
  EXPECT_EQ(r.out.substr(r.out.size() - 24), "\n\nNo of Dump Files:   1\n");
  for (const std::string& name : links) {
    SCOPED_TRACE(name);
    r = run({target(), "getdumpfile", name});
    EXPECT_EQ(r.code, 178) << r.out;
    EXPECT_FALSE(fs::exists(fs::symlink_status(DumpFile(name))));
  }
}

// A link in this host's dump folder under the fetched file's name is
// replaced by the copy, never written through; a fetch that fails leaves
// what stood under its name as it was.
TEST_F(RemoteDumps, AFetchReplacesALinkAndAFailedOneKeepsTheEarlierCopy) {
  const std::vector<char> bytes = Pattern(20000, 3);
  WriteAgentFile("HOSTA_fc0_2.dmp", bytes);
  const fs::path mine = plat::rootPath("mine");
  std::ofstream(mine) << "mine";
  fs::create_directories(DumpFile("x").parent_path());
  fs::create_symlink(mine, DumpFile("HOSTA_fc0_2.dmp"));
  RunResult r = run({target(), "getdumpfile", "HOSTA_fc0_2.dmp"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_FALSE(fs::is_symlink(DumpFile("HOSTA_fc0_2.dmp")));
  EXPECT_EQ(Contents(DumpFile("HOSTA_fc0_2.dmp")), std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(Contents(mine), "mine");

  std::ofstream(DumpFile("HOSTA_gone.dmp")) << "earlier copy";
  r = run({target(), "getdumpfile", "HOSTA_gone.dmp"});
  EXPECT_EQ(r.code, 178);
  EXPECT_EQ(Contents(DumpFile("HOSTA_gone.dmp")), "earlier copy");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(DumpFile("x").parent_path())) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"HOSTA_fc0_2.dmp", "HOSTA_gone.dmp"})) << "no partial file";
}

// Two programs fetching two files at the same time each get their own.
TEST_F(RemoteDumps, TwoFetchesAtOnceGetTheirOwnBytes) {
  const std::vector<char> first = Pattern(30000, 1), second = Pattern(25000, 2);
  WriteAgentFile("HOSTA_a.dmp", first);
  WriteAgentFile("HOSTA_b.dmp", second);
  auto a = std::async(std::launch::async, [&] { return runProgram({target(), "getdumpfile", "HOSTA_a.dmp"}); });
  auto b = std::async(std::launch::async, [&] { return runProgram({target(), "getdumpfile", "HOSTA_b.dmp"}); });
  EXPECT_EQ(a.get().code, 0);
  EXPECT_EQ(b.get().code, 0);
  EXPECT_EQ(Contents(DumpFile("HOSTA_a.dmp")), std::string(first.begin(), first.end()));
  EXPECT_EQ(Contents(DumpFile("HOSTA_b.dmp")), std::string(second.begin(), second.end()));
}

// Hosts A (127.0.0.2) and B (127.0.0.3), each an agent with a dump folder
// of its own: each lists and hands out its own files, the same name
// included, and a name only A holds is not found on B.
class DumpsOfTwoHosts : public RemoteDumps {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    hostB_ = &StartOtherAgent("HOSTB", std::nullopt, "127.0.0.3");
    StartAgent(kAgentHostName);
  }
  const OtherHost* hostB_ = nullptr;
};

TEST_F(DumpsOfTwoHosts, EachHostListsAndHandsOutItsOwnFiles) {
  const std::vector<char> fromA = Pattern(20000, 5), fromB = Pattern(9100, 6);
  std::vector<std::string> namesA, namesB;
  OnAgentHost([&] {
    namesA = simhw::dumps::writeDumpFiles("HOSTA_fc0_", 100, {".txt"});
    for (const char* name : {"same.dmp", "HOSTA_only.dmp"}) {
      simhw::dumps::writeDumpFile(name, fromA);
      namesA.push_back(name);
    }
  });
  hostB_->on(client_, [&] {
    namesB = simhw::dumps::writeDumpFiles("HOSTB_fc0_", 3, {".txt"});
    simhw::dumps::writeDumpFile("same.dmp", fromB);
    namesB.push_back("same.dmp");
  });
  struct Row {
    std::string target;
    std::vector<std::string> names;
  };
  for (const Row& row : {Row{target(), namesA}, Row{hostB_->target, namesB}}) {
    SCOPED_TRACE(row.target);
    const RunResult r = run({row.target, "getdumpfilenames"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ListedNames(r.out), std::set<std::string>(row.names.begin(), row.names.end()));
  }
  struct Fetch {
    std::string target, name;
    int code;
    const std::vector<char>* bytes;  // the local copy, none when null
  };
  for (const Fetch& f : {Fetch{hostB_->target, "same.dmp", 0, &fromB}, Fetch{target(), "same.dmp", 0, &fromA},
                         Fetch{hostB_->target, "HOSTA_only.dmp", 178, nullptr}}) {
    SCOPED_TRACE(f.target + " " + f.name);
    EXPECT_EQ(run({f.target, "getdumpfile", f.name}).code, f.code);
    if (f.bytes) {
      EXPECT_EQ(Contents(DumpFile(f.name)), std::string(f.bytes->begin(), f.bytes->end()));
    } else {
      EXPECT_FALSE(fs::exists(DumpFile(f.name)));
    }
  }
}

// A dump of the other host's port lands in its dump folder, is listed from
// here and deleted again.
TEST_F(RemoteDumps, DumpOfAnotherHostsPort) {
  agentRoot_->activate();
  const std::string port = PortWwn(kFc0Port0);
  plat::setSystemRoot(client_);
  RunResult r = run({target(), "dump", port});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\nPerforming dump on " + port + ".\n\nDump successful.\n");
  agentRoot_->activate();
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(plat::hostPath(kDumpFolder)))
    files += entry.path().filename().string().rfind("HOSTA_", 0) == 0;
  plat::setSystemRoot(client_);
  EXPECT_GE(files, 2u) << "the report and the binary dump";
  r = run({target(), "getdumpfilenames"});
  EXPECT_NE(r.out.find(".dmp"), std::string::npos) << r.out;
  r = run({target(), "deletedumpfiles", port});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nPORTCMD_DeleteDumpFiles: Success\n");
  r = run({target(), "getdumpfilenames"});
  EXPECT_EQ(r.out, "\nPORTCMD_GetDumpFileNames: Success\n\n\nNo of Dump Files:   0\n");
}

// The other host's retention setting and dump folder; its folder cannot
// be moved from here.
TEST_F(RemoteDumps, SettingsOfAnotherHost) {
  RunResult r = run({target(), "getretentioncount"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nPORTCMD_GetRetentionCount: Success\nRetentionCount = 10.\n");
  EXPECT_EQ(AgentRetention(), 10u);
  r = run({target(), "setretentioncount", "20"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(AgentRetention(), 20u);
  // The host-wide commands send no port, whether one is typed or not: the
  // folder is that host's.
  for (const bool withPort : {false, true}) {
    SCOPED_TRACE(withPort);
    r = withPort ? run({target(), "getdumpdirectory", kAgentPort0}) : run({target(), "getdumpdirectory"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "\nPORTCMD_GetDumpDirectory: Success\n\n Dump Directory = " + kDumpFolder + "\n");
  }
  r = run({target(), "setdumpdirectory", "/dumps"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "The 'SetDumpDirectory' command is not supported on this operating system.\n");
}

// On this host: a dump of the first board's port lands in the dump folder,
// is listed, and is deleted again; the retention count is this host's.
TEST_F(PortcmdLab, DumpsOnThisHost) {
  const std::string port = PortWwn(kFc0Port0);
  RunResult r = run({"dump", port});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nPerforming dump on " + port + ".\n\nDump successful.\n");
  r = run({"getdumpfilenames"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find(".dmp"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(".txt"), std::string::npos) << r.out;
  r = run({"deletedumpfiles", port});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nPORTCMD_DeleteDumpFiles: Success\n");
  r = run({"getdumpfilenames"});
  EXPECT_EQ(r.out, "\nPORTCMD_GetDumpFileNames: Success\n\n\nNo of Dump Files:   0\n");

  r = run({"setretentioncount", "20"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(plat::reg::getDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "RetentionCount"), 20u);
  r = run({"getdumpdirectory"});
  EXPECT_EQ(r.out, "\nPORTCMD_GetDumpDirectory: Success\n\n Dump Directory = " + kDumpFolder + "\n");
  r = run({"getdumpfile", "x.dmp"});
  EXPECT_EQ(r.code, 2);
}


// The extensions of the files a run left in this host's dump folder.
std::multiset<std::string> NewDumpFiles(const std::set<std::string>& before) {
  std::multiset<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(plat::hostPath(kDumpFolder), ec))
    if (!before.count(e.path().filename().string())) out.insert(e.path().extension().string());
  return out;
}
std::set<std::string> DumpFolderNames() {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(plat::hostPath(kDumpFolder), ec)) out.insert(e.path().filename().string());
  return out;
}

const std::string kUsage = "\nDump <WWPN|MAC> [core [Options]]\n";
const std::string kSuccess = "\nDump successful.\n";
const std::string kNoEntries = "\nNo ExtFat log entries exist; no EFD file was produced.\n";

struct DumpRow {
  const char* what;
  std::function<std::string()> port;  // its text, from the current lab
  std::vector<std::string> words;     // after the port
  simhw::dumps::ControllerDumps held;  // what the converged controller holds
  int code;
  std::string out;  // after "Performing dump on <port>." when 'performing'
  bool performing;
  std::multiset<std::string> files;  // extensions of the files written
};

// Runs each row on a fresh dump folder, 'adapter' holding the row's data.
void RunDumpRows(const std::function<RunResult(const std::vector<std::string>&)>& run, const std::string& adapter,
                 const std::vector<DumpRow>& rows) {
  for (const DumpRow& row : rows) {
    SCOPED_TRACE(row.what);
    simhw::dumps::setControllerDumps(adapter, row.held);
    const std::set<std::string> before = DumpFolderNames();
    const std::string port = row.port();
    std::vector<std::string> args = {"dump", port};
    args.insert(args.end(), row.words.begin(), row.words.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.out, (row.performing ? "\nPerforming dump on " + port + ".\n" : std::string()) + row.out);
    EXPECT_EQ(NewDumpFiles(before), row.files);
  }
}

std::string MacOf(const std::string& adapter, uint32_t port, simhw::FunctionKind kind) {
  for (const simhw::Adapter& a : simhw::currentLab().adapters)
    if (a.id == adapter)
      for (const simhw::Function& f : a.ports.at(port).functions)
        if (f.kind == kind) return simhw::macText(f.mac);
  return "";
}

// The default lab's boards: which dump each kind word makes and what the
// simulated adapters answer, by what the converged controller holds.
TEST_F(PortcmdLab, DumpKindsAndTheirOutcomes) {
  const auto fc = [] { return PortWwn(kFc0Port0); };
  const auto fcoe = [] { return PortWwn(kCna0Fcoe0); };
  const simhw::dumps::ControllerDumps none, ram{3, 0, 0, false}, flash{0, 2, 0, false}, fat{0, 0, 4000, false};
  const std::vector<DumpRow> rows = {
      {"an FC board: the standard dump", fc, {}, none, 0, kSuccess, true, {".dmp", ".txt"}},
      {"an FC board has no dump kinds", fc, {"ram"}, none, 1, "\nERROR: Incorrect number of parameters\n\n" + kUsage,
       false, {}},
      {"an FC board has no core dump", fc, {"core"}, none, 251,
       "\nERROR: <251>: Hardware or firmware does not support command.\n", false, {}},
      {"converged: EFD from RAM without entries", fcoe, {}, none, 108, kNoEntries, true, {}},
      {"converged: EFD from RAM", fcoe, {}, ram, 0, kSuccess, true, {".efd", ".txt"}},
      {"ram asks RAM", fcoe, {"RAM"}, flash, 108, kNoEntries, true, {}},
      {"flashx asks flash", fcoe, {"flashx"}, flash, 0, kSuccess, true, {".efd", ".txt"}},
      {"flash without entries leaves no file", fcoe, {"flash"}, ram, 108, kNoEntries, true, {}},
      {"fl is no kind", fcoe, {"fl"}, flash, 4, "\nERROR: Invalid parameter value = fl.\n\n" + kUsage, true, {}},
      {"FAT without data", fcoe, {"fat"}, none, 600, "\nThe specified adapter does not have valid FAT data.\n", true,
       {}},
      {"FAT", fcoe, {"fat"}, fat, 0, kSuccess, true, {".fat"}},
  };
  RunDumpRows([this](const std::vector<std::string>& a) { return run(a); }, "cna0", rows);
}

// A converged port whose board has neither EFD dumps (424) nor core dumps
// allowed (421): the command refuses both with 251, without a dump.
TEST_F(PortcmdLab, ConvergedPortWithoutEfdOrCoreDumps) {
  simhw::Lab lab = simhw::currentLab();
  for (simhw::Adapter& a : lab.adapters)
    if (a.id == "cna0")
      for (simhw::Function& f : a.ports[0].functions)
        if (f.kind == simhw::FunctionKind::Fcoe) f.featureSwitches = {{424, 0, false}, {421, 0, false}};
  const fs::path file = plat::systemRoot() / "no-efd-lab.json";
  std::ofstream(file) << simhw::toJson(lab).dump(2);
  ASSERT_EQ(prepareRoot(plat::systemRoot(), {"--lab", file.string()}), 0);
  const auto fcoe = [] { return PortWwn(kCna0Fcoe0); };
  const simhw::dumps::ControllerDumps held{3, 3, 0, false};
  const std::string refused = "\nERROR: <251>: Hardware or firmware does not support command.\n";
  RunDumpRows([this](const std::vector<std::string>& a) { return run(a); }, "cna0",
              {{"EFD from RAM", fcoe, {}, held, 251, "\nERROR: Unable to produce dump file(s).\n" + refused, true, {}},
               {"EFD from flash", fcoe, {"flash"}, held, 251, "\nERROR: Unable to produce dump file(s).\n" + refused,
                true, {}},
               {"core", fcoe, {"core"}, held, 251, refused, false, {}}});
}

// The default lab's controller has no NIC function 0 to read its core
// dump through: the dump says so instead of reporting a dump it never took.
TEST_F(PortcmdLab, CoreDumpWithoutAFunctionZero) {
  RunDumpRows([this](const std::vector<std::string>& a) { return run(a); }, "cna0",
              {{"no function 0 to read through", [] { return PortWwn(kCna0Fcoe0); }, {"core"}, {}, 114,
                "\nERROR: Unable to produce dump file(s).\n\nERROR: <114>: MAL or NODA error\n", true, {}}});
}

// A controller whose NIC functions the library drives: its core dumps,
// live, with options the firmware refuses, and from a stopped chip.
class CoreDumps : public PortcmdLab {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    simhw::LabBuilder b;
    b.convergedAdapter("cna0", 2, false);
    for (uint32_t port = 0; port < 2; ++port) {
      b.function(port, simhw::FunctionKind::Iscsi).ids.deviceId = 0x0722;
      b.function(port, simhw::FunctionKind::Nic).ids.deviceId = 0xE220;
    }
    const fs::path file = plat::systemRoot() / "core-lab.json";
    std::ofstream(file) << simhw::toJson(b.build()).dump(2);
    ASSERT_EQ(prepareRoot(plat::systemRoot(), {"--lab", file.string()}), 0);
  }
};

TEST_F(CoreDumps, LiveRefusedAndStopped) {
  // The library stays started across the rows, as in an agent: the chip
  // stops while the library serves it, so the core dump runs in dead mode
  // (a start that finds the chip already stopped does not serve it).
  ASSERT_EQ(RMCALL(RM_InitLib)(), 0u);
  const auto iscsi = [] { return MacOf("cna0", 0, simhw::FunctionKind::Iscsi); };
  const simhw::dumps::ControllerDumps running, stopped{0, 0, 0, true};
  const std::vector<DumpRow> rows = {
      {"live", iscsi, {"core"}, running, 0, kSuccess, true, {".core"}},
      {"options the firmware refuses", iscsi, {"core", "LinkDown"}, running, 4, "\nERROR: Bad Options argument(s).\n",
       true, {}},
      {"a stopped chip", iscsi, {"core"}, stopped, 247,
       "\nDump successful. The specified adapter has been stopped.\nPlease reboot your system to restart the adapter.\n",
       true, {".core"}},
      {"core dumps are not allowed on a function outside the converged families",
       [] { return MacOf("cna0", 0, simhw::FunctionKind::Nic); }, {"core"}, running, 251,
       "\nERROR: <251>: Hardware or firmware does not support command.\n", false, {}},
  };
  RunDumpRows([this](const std::vector<std::string>& a) { return run(a); }, "cna0", rows);
  RMCALL(RM_ExitLib)();
}

// The other host's converged port through its agent: the EFD dump is
// asked with the dump word and answered from what that host's controller
// holds; a FAT dump is this host's only.
TEST_F(RemoteDumps, DumpKindsOfAnotherHostsConvergedPort) {
  std::string port;
  OnAgentHost([&] { port = PortWwn(kCna0Fcoe0); });
  struct Row {
    std::vector<std::string> words;
    simhw::dumps::ControllerDumps held;
    int code;
    std::string out;
    std::multiset<std::string> files;
  };
  const std::vector<Row> rows = {
      {{}, {}, 108, kNoEntries, {}},
      {{}, {3, 0, 0, false}, 0, kSuccess, {".efd", ".txt"}},
      {{"flash"}, {3, 0, 0, false}, 108, kNoEntries, {}},
      {{"fat"}, {0, 0, 4000, false}, 122,
       "\nERROR: Unable to produce dump file(s).\n\nERROR: <122>: Supported on local adapters only.\n", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.words.empty() ? "plain" : row.words[0]);
    std::set<std::string> before;
    OnAgentHost([&] {
      simhw::dumps::setControllerDumps("cna0", row.held);
      before = DumpFolderNames();
    });
    std::vector<std::string> args = {target(), "dump", port};
    args.insert(args.end(), row.words.begin(), row.words.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.out, "\nPerforming dump on " + port + ".\n" + row.out);
    std::multiset<std::string> written;
    OnAgentHost([&] { written = NewDumpFiles(before); });
    EXPECT_EQ(written, row.files);
  }
}

// The hidden xyzzy prints an adapter's memory words (a word never written
// reads as its address), also when asked as "dumpall".
TEST_F(PortcmdLab, XyzzyPrintsAnAdaptersMemory) {
  const std::string port = PortWwn(kFc0Port0);
  const std::string words = "\n\nDump:\nWord Dump\n0000: 00000100 00000104 00000108 0000010c\n";
  for (const char* command : {"dump", "DumpAll"}) {
    SCOPED_TRACE(command);
    // The library prints the report on the program's own output.
    const RunResult r = runProgram({"xyzzy", port, command, "1", "0x100", "4"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, words);
  }
}

// Another host's port is refused with 2 and nothing printed.
TEST_F(RemoteDumps, XyzzyOnAnotherHostsPortIsRefused) {
  const RunResult r = run({target(), "xyzzy", kAgentPort0, "dumpcfg", "1"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
}

// A new name written for the next boot forbids a dump until then. The
// change and the dump run in processes of their own: the library keeps a
// waiting change for the rest of its process, as it does on a host until
// the reboot, and this process runs the other tests after this one.
TEST_F(PortcmdLab, NoDumpWhileANameChangeWaitsForAReboot) {
  const std::string port = PortWwn(kFc0Port0);
  std::string wwpn = port, wwnn = port;
  wwpn.replace(wwpn.size() - 2, 2, "a0");
  wwnn.replace(0, 2, "20");
  wwnn.replace(wwnn.size() - 2, 2, "a0");
  ASSERT_EQ(runProgram({"changewwn", port, wwpn, wwnn, "1"}).code, 0);
  const std::set<std::string> before = DumpFolderNames();
  const RunResult r = runProgram({"dump", port});
  EXPECT_EQ(r.code, 5);
  EXPECT_EQ(r.out,
            "\nERROR: WWN Management detected a new name change that requires a system reboot.\n"
            "Reboot the system. Dump is not allowed at this time.\n\n\n");  // the library exit's empty line
  EXPECT_TRUE(NewDumpFiles(before).empty());
}
}  // namespace
}  // namespace portcmdtest
