// The dump files and settings of another host through its agent on
// 127.0.0.2 (a root of its own), and the same settings on this host: the
// names listed in pages, a file copied byte for byte into this host's dump
// folder, names that could reach outside it, two fetches at once.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AgentOfAnotherHost.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/root.h"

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

class RemoteDumps : public AgentOfAnotherHost {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    StartAgent(kAgentHostName);
  }
  // Files in the agent's dump folder.
  void WriteAgentFile(const std::string& name, const std::vector<char>& bytes) {
    agentRoot_->activate();
    fs::create_directories(plat::hostPath(kDumpFolder));
    std::ofstream(DumpFile(name), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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
  std::set<std::string> listed;
  for (int i = 0; i < 100; ++i) {
    const char* extension = i % 5 == 3 ? ".TXT" : i % 5 == 4 ? ".log" : ".txt";
    const std::string name = "HOSTA_fc0_" + std::to_string(1000 + i) + extension;
    WriteAgentFile(name, {'x'});
    if (i % 5 < 3) listed.insert(name);
  }
  const RunResult r = run({target(), "getdumpfilenames"});
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string head = "\nPORTCMD_GetDumpFileNames: Success\n";
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  std::set<std::string> printed;
  std::istringstream lines(r.out.substr(head.size()));
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line.rfind("No of Dump Files", 0) == 0) continue;
    const std::string prefix = std::to_string(++number) + ".   ";
    ASSERT_EQ(line.substr(0, prefix.size()), prefix);
    printed.insert(line.substr(prefix.size()));
  }
  EXPECT_EQ(printed, listed);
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

  WriteAgentFile("x", {'s', 'e', 'c', 'r', 'e', 't'});
  for (const char* name : {"..\\x", "a/b"}) {
    SCOPED_TRACE(name);
    r = run({target(), "getdumpfile", name});
    EXPECT_EQ(r.code, 4);
  }
  EXPECT_FALSE(fs::exists(plat::hostPath(std::string(plat::kDefaultInstallFolder) + "x")));
  EXPECT_FALSE(fs::exists(DumpFile("a")));
  r = run({target(), "getdumpfile", "missing.dmp"});
  EXPECT_EQ(r.code, 178);
  EXPECT_FALSE(fs::exists(DumpFile("missing.dmp")));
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
  // The host-wide commands send no port, and the agent names its folder
  // only for a port of its host.
  r = run({target(), "getdumpdirectory", kAgentPort0});
  EXPECT_EQ(r.code, 249);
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

}  // namespace
}  // namespace portcmdtest
