// Driver parameters over the real library and the default lab: .dpv files
// saved from a port and applied back, the files' refusals, and the
// parameter table of a port of another host's agent.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AgentOfAnotherHost.h"
#include "plat/filewrite.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/process.h"
#include "simhw/Fabric.h"
#include "testsupport/TempRoot.h"

namespace portcmdtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRepository = "C:\\Program Files\\Korvat\\SVManager\\Korvat Repository\\";

fs::path RepositoryFile(const std::string& name) { return plat::hostPath(std::string(kRepository) + name); }

std::string FileBytes(const fs::path& path) { return kvttest::readFile(path); }

// A .dpv file of the storport driver with this parameter list from byte 64.
std::string DpvFile(const std::string& driver, const std::string& count, const std::string& list) {
  std::string header(64, '\0');
  header.replace(0, 3, "DPV");
  header.replace(4, driver.size(), driver);
  header.replace(20, 8, "14.2.0.4");
  header.replace(56, count.size(), count);
  return header + list;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

constexpr const char* kFileHelp =
    "\n  FileName: Name of .dpv file\n  Flag: {G N}\n    G: Global\n    N: Non-Global (adapter-specific)\n\n";

// A run of the program: here, or with h= naming another host.
using Runner = std::function<RunResult(const std::vector<std::string>&)>;

// The names a user may give that are no plain name of the repository
// folder, with the place each would have reached (empty: none to check).
// The runs start in a folder two levels below "C:\work" of this host.
struct OutsideName {
  std::string name;
  fs::path where;
  std::string shown;  // as the refusal prints it
};
std::vector<OutsideName> OutsideNames() {
  const fs::path root = plat::systemRoot();
  const fs::path outside = root / "outside.dpv";
  return {
      {"../../x.dpv", root / "drives/c/work/x.dpv", "../../x.dpv"},
      {"..\\..\\y.dpv", root / "drives/c/work/y.dpv", "..\\..\\y.dpv"},
      {outside.string(), outside, outside.string()},
      {"C:\\z.dpv", root / "drives/c/z.dpv", "C:\\z.dpv"},
      {"C:\\..\\..\\..\\..\\..\\etc\\shadow", {}, "C:\\..\\..\\..\\..\\..\\etc\\shadow"},
      {std::string("a\x01") + "b.dpv", RepositoryFile(std::string("a\x01") + "b.dpv"), "a\\x01b.dpv"},
  };
}

// In a folder of its own below the root while it lives.
class WorkingFolder {
 public:
  WorkingFolder() : before_(fs::current_path()) {
    const fs::path here = plat::systemRoot() / "drives/c/work/a/b";
    fs::create_directories(here);
    fs::current_path(here);
  }
  ~WorkingFolder() { fs::current_path(before_); }

 private:
  fs::path before_;
};

// Neither command reaches a file by a name that is no plain name of the
// repository folder: both refuse it as an argument error before anything
// is read, written or sent. 'queueDepth' reads the port's value, 'dpv' is
// a file that would set it to 43.
void ExpectNamesOutsideTheRepositoryRefused(const Runner& portcmd, const std::string& port,
                                            const std::function<uint32_t()>& queueDepth, const std::string& dpv) {
  WorkingFolder folder;
  for (const OutsideName& n : OutsideNames()) {
    SCOPED_TRACE(n.shown);
    RunResult r = portcmd({"saveconfig", port, n.name, "n"});
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.out, "\nERROR: Invalid file name specified: " + n.shown + "\n\n" +
                         "SaveConfig <WWPN> <FileName> <Flag>" + kFileHelp + "\n");
    if (!n.where.empty()) {
      EXPECT_FALSE(fs::exists(n.where)) << n.where;
    }

    const uint32_t before = queueDepth();
    ASSERT_NE(before, 43u);
    if (!n.where.empty()) WriteFile(n.where, dpv);
    r = portcmd({"driverconfig", port, n.name, "n"});
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.out, "\nERROR: Invalid file name specified: " + n.shown + "\n\n" +
                         "DriverConfig <WWPN> <FileName> <Flag>" + kFileHelp + "\n");
    EXPECT_EQ(queueDepth(), before);
    if (!n.where.empty()) fs::remove(n.where);
  }
}

class DriverConfigFiles : public PortcmdLab {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    port_ = PortWwn(kFc0Port0);
  }
  uint32_t value(const char* name) { return simhw::fabric::driverParamValue(kFc0Port0, name); }
  std::string port_;
};

TEST_F(DriverConfigFiles, SavedValuesComeBackAndAFileIsNeverOverwritten) {
  // The authentication switch is among the values: saved on, turned off,
  // set on again by the file (an administrator's change).
  plat::reg::setDword(plat::reg::Hive::LocalMachine, "SOFTWARE\\KvtPlatform\\Host", "IsAdministrator", 1);
  ASSERT_EQ(run({"setdriverparam", port_, "l", "t", "EnableAUTH", "1"}).code, 0);
  simhw::fabric::setDriverParamValue(kFc0Port0, "QueueDepth", 40);
  simhw::fabric::setDriverParamValue(kFc0Port0, "LinkTimeOut", 50);
  RunResult r = run({"saveconfig", port_, "saved.dpv", "n"});
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string path = std::string(kRepository) + "saved.dpv";
  EXPECT_EQ(r.out, "\nSave Config for " + port_ + " to file saved.dpv (n)\n\n"
                   "\nPORTCMD_SaveConfig: Success writing driver parameters to file " + path + ".\n");
  const std::string saved = FileBytes(RepositoryFile("saved.dpv"));
  ASSERT_GT(saved.size(), 64u);
  EXPECT_EQ(saved.substr(0, 4), std::string("DPV\0", 4));
  EXPECT_EQ(std::string(saved.c_str() + 4), "kvtstor");
  EXPECT_EQ(std::string(saved.c_str() + 56), "17");
  const std::string list = saved.substr(64);
  EXPECT_EQ(list.substr(0, 29), "LinkSpeed=0,MaxLinkSpeed=32,L");
  EXPECT_NE(list.find(",QueueDepth=40,"), std::string::npos);
  EXPECT_EQ(list.substr(list.size() - 2), "\r\n");

  // The same name again: refused, the file as it was.
  r = run({"saveconfig", port_, "saved.dpv", "G"});
  EXPECT_EQ(r.code, 160);
  EXPECT_EQ(FileBytes(RepositoryFile("saved.dpv")), saved);

  simhw::fabric::setDriverParamValue(kFc0Port0, "QueueDepth", 7);
  simhw::fabric::setDriverParamValue(kFc0Port0, "LinkTimeOut", 9);
  ASSERT_EQ(run({"setdriverparam", port_, "l", "t", "EnableAUTH", "0"}).code, 0);
  r = run({"driverconfig", port_, "saved.dpv", "N"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "\nDriver Config for " + port_ + " from file saved.dpv (N)\n\n"
                   "\nportcmd: Success setting driver configuration parameters to values in .dpv file.\n");
  EXPECT_EQ(value("QueueDepth"), 40u);
  EXPECT_EQ(value("LinkTimeOut"), 50u);
  EXPECT_TRUE(simhw::fabric::authEnabled(kFc0Port0));
}

// A file saved from a port applies back on it as it was saved, on every
// kind of port of the lab, for the port's own table and the host-wide one
// (the authentication switch among the values, off as the lab has it).
TEST_F(DriverConfigFiles, ASavedFileAppliesBackOnEveryPortKind) {
  for (const uint32_t board : {kFc0Port0, kFc1Port0, kCna0Fcoe0}) {
    for (const char* flag : {"n", "g"}) {
      const std::string port = PortWwn(board);
      const std::string name = "round-" + std::to_string(board) + flag + ".dpv";
      SCOPED_TRACE(name);
      RunResult r = run({"saveconfig", port, name, flag});
      ASSERT_EQ(r.code, 0) << r.out;
      const std::string saved = FileBytes(RepositoryFile(name));
      r = run({"driverconfig", port, name, flag});
      EXPECT_EQ(r.code, 0) << r.out;
      EXPECT_EQ(r.out, "\nDriver Config for " + port + " from file " + name + " (" + flag +
                           ")\n\n\nportcmd: Success setting driver configuration parameters to values in .dpv file.\n");
      // Saved again, the values are the same.
      const std::string again = "again-" + name;
      ASSERT_EQ(run({"saveconfig", port, again, flag}).code, 0);
      EXPECT_EQ(FileBytes(RepositoryFile(again)), saved);
    }
  }
}

// Every line end a writer of these files leaves applies the same values;
// a name the driver does not have is passed over.
TEST_F(DriverConfigFiles, LineEndsAndUnknownNames) {
  const struct {
    const char* what;
    std::string list;
  } files[] = {
      {"CR LF", "QueueDepth=41,NoSuchParam=1,LinkTimeOut=51\r\n"},
      {"LF", "QueueDepth=41,NoSuchParam=1,LinkTimeOut=51\n"},
      {"no line end", "QueueDepth=41,NoSuchParam=1,LinkTimeOut=51"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    simhw::fabric::setDriverParamValue(kFc0Port0, "QueueDepth", 7);
    simhw::fabric::setDriverParamValue(kFc0Port0, "LinkTimeOut", 9);
    WriteFile(RepositoryFile("ends.dpv"), DpvFile("kvtstor", "03", f.list));
    const RunResult r = run({"driverconfig", port_, "ends.dpv", "n"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(value("QueueDepth"), 41u);
    EXPECT_EQ(value("LinkTimeOut"), 51u);
  }
  // The last entry unknown: no success line, its status.
  WriteFile(RepositoryFile("last.dpv"), DpvFile("kvtstor", "02", "QueueDepth=42,NoSuchParam=1\r\n"));
  const RunResult r = run({"driverconfig", port_, "last.dpv", "n"});
  EXPECT_EQ(r.code, 208);
  EXPECT_EQ(r.out, "\nDriver Config for " + port_ + " from file last.dpv (n)\n\n");
  EXPECT_EQ(value("QueueDepth"), 42u);
}

TEST_F(DriverConfigFiles, RefusedFilesSetNothingAfterTheRefusal) {
  const std::string head = "\nDriver Config for " + port_ + " from file bad.dpv (N)\n\n";
  const std::string path = std::string(kRepository) + "bad.dpv";
  const struct {
    const char* what;
    std::string file;
    std::string message;
    uint32_t queueDepth;  // after the run, from 7
  } cases[] = {
      {"no parameters", DpvFile("kvtstor", "00", ""),
       "\nportcmd: Error, dpv file " + path + " is too big; max size is currently 4096.\n", 7},
      {"too big", DpvFile("kvtstor", "01", "QueueDepth=43" + std::string(4100, ' ')),
       "\nportcmd: Error, dpv file " + path + " is too big; max size is currently 4096.\n", 7},
      {"another driver", DpvFile("kvtfc", "01", "QueueDepth=43\r\n"),
       "\nportcmd: Error: .dpv file driver does not match platform driver = 2 and kvtfc.\n", 7},
      {"too many", DpvFile("kvtstor", "65", "QueueDepth=43\r\n"),
       "\nportcmd: Error: too many parameters in .dpv file = 65.\n", 7},
      {"count past the entries", DpvFile("kvtstor", "03", "QueueDepth=43,LinkTimeOut=53\r\n"),
       "\nportcmd: Error parsing parameters in .dpv file at parameter #2.\n", 43},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    simhw::fabric::setDriverParamValue(kFc0Port0, "QueueDepth", 7);
    WriteFile(RepositoryFile("bad.dpv"), c.file);
    const RunResult r = run({"driverconfig", port_, "bad.dpv", "N"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, head + c.message);
    EXPECT_EQ(value("QueueDepth"), c.queueDepth);
  }
  simhw::fabric::setDriverParamValue(kFc0Port0, "QueueDepth", 7);
  WriteFile(RepositoryFile("bad.dpv"), DpvFile("kvtstor", "00", "QueueDepth=43\r\n"));
  RunResult r = run({"driverconfig", port_, "bad.dpv", "N"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(value("QueueDepth"), 7u);
  r = run({"driverconfig", port_, "bad.dpv", "x"});
  EXPECT_EQ(r.code, 1);
}

TEST_F(DriverConfigFiles, NamesOutsideTheRepositoryAreRefused) {
  ExpectNamesOutsideTheRepositoryRefused([this](const std::vector<std::string>& a) { return run(a); }, port_,
                                         [this] { return value("QueueDepth"); },
                                         DpvFile("kvtstor", "01", "QueueDepth=43\r\n"));
}

// A link in the repository folder is no file of it: neither read nor
// written through; a file's own text is never shown in an error line.
TEST_F(DriverConfigFiles, LinksInTheRepositoryAreNotFollowed) {
  const fs::path outside = plat::systemRoot() / "elsewhere.dpv";
  WriteFile(outside, DpvFile("kvtstor", "01", "QueueDepth=43\r\n"));
  fs::create_directories(RepositoryFile("x").parent_path());
  fs::create_symlink(outside, RepositoryFile("linked.dpv"));
  simhw::fabric::setDriverParamValue(kFc0Port0, "QueueDepth", 7);
  RunResult r = run({"driverconfig", port_, "linked.dpv", "n"});
  EXPECT_EQ(r.code, 160);
  EXPECT_EQ(r.out, "\nDriver Config for " + port_ + " from file linked.dpv (n)\n\n\nERROR: File Open Error: " +
                       std::string(kRepository) + "linked.dpv\n");
  EXPECT_EQ(value("QueueDepth"), 7u);

  // A link to a file that does not exist yet: the save makes no file there.
  const fs::path target = plat::systemRoot() / "made-through-a-link.dpv";
  fs::create_symlink(target, RepositoryFile("dangling.dpv"));
  r = run({"saveconfig", port_, "dangling.dpv", "n"});
  EXPECT_EQ(r.code, 160);
  EXPECT_NE(r.out.find("\nPORTCMD_SaveConfig: Error: unable to create file " + std::string(kRepository) +
                       "dangling.dpv for writing.\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(RepositoryFile("dangling.dpv")));

  WriteFile(RepositoryFile("text.dpv"), DpvFile("root:x:0:0:secret", "01", "QueueDepth=43\r\n"));
  r = run({"driverconfig", port_, "text.dpv", "n"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "\nDriver Config for " + port_ +
                       " from file text.dpv (n)\n\n\nportcmd: Error: .dpv file driver does not match platform driver "
                       "= 2 and unknown.\n");
}

// A pipe in the repository folder is a name that is taken: the save says
// so at once, and no command waits on it (a program of its own, so that a
// wait would end with the run).
TEST_F(DriverConfigFiles, APipeInTheRepositoryHoldsNoCommand) {
  fs::create_directories(RepositoryFile("x").parent_path());
  ASSERT_EQ(::mkfifo(RepositoryFile("piped.dpv").c_str(), 0644), 0);
  RunResult r = runProgram({"saveconfig", port_, "piped.dpv", "n"});
  EXPECT_EQ(r.code, 160);
  EXPECT_NE(r.out.find("\nPORTCMD_SaveConfig: Error: file " + std::string(kRepository) +
                       "piped.dpv already exists, use a file name that does not yet exist.\n"),
            std::string::npos)
      << r.out;
  r = runProgram({"driverconfig", port_, "piped.dpv", "n"});
  EXPECT_EQ(r.code, 160);
  EXPECT_NE(r.out.find("\nERROR: File Open Error: " + std::string(kRepository) + "piped.dpv\n"), std::string::npos)
      << r.out;
}

// A write that stops short leaves no file behind.
TEST_F(DriverConfigFiles, AShortWriteLeavesNoFile) {
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kFileWriteSettingsKey, "ShortWriteBytes", 100), 0u);
  const RunResult r = run({"saveconfig", port_, "short.dpv", "n"});
  plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kFileWriteSettingsKey, "ShortWriteBytes", 0);
  EXPECT_EQ(r.code, 179);
  EXPECT_FALSE(fs::exists(RepositoryFile("short.dpv")));
  EXPECT_NE(r.out.find("\nPORTCMD_SaveConfig: Error: # characters written = 100; # of characters desired = "),
            std::string::npos)
      << r.out;
}

// Its lab: an 8Gb board whose driver lists more than 52 parameters, and a
// 16Gb board.
class RemoteDriverParams : public AgentOfAnotherHost {
 protected:
  void SetUp() override {
    PortcmdLab::SetUp();
    simhw::LabBuilder lab;
    lab.fcAdapter("fc-hosta", 0xF100, 1);
    const uint8_t wwpn[8] = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0a, 0x00, 0x01};
    std::copy(std::begin(wwpn), std::end(wwpn), lab.function(0, simhw::FunctionKind::Fc).fc.wwpn.begin());
    lab.fcAdapter("fc-hosta-16g", 0xE200, 1);
    const uint8_t newer[8] = {0x10, 0x00, 0x00, 0x1f, 0x2b, 0x0a, 0x00, 0x11};
    std::copy(std::begin(newer), std::end(newer), lab.function(0, simhw::FunctionKind::Fc).fc.wwpn.begin());
    StartAgent(kAgentHostName, lab.build());
    agentRoot_->activate();
    simhw::updateBoardState(0, [](nlohmann::json& s) { s["paramFill"] = 40; });
    simhw::fabric::setDriverParamValue(0, "QueueDepth", 77);
    plat::setSystemRoot(client_);
  }
  // A driver parameter of the agent's host's 8Gb board.
  uint32_t AgentValue(const char* name) {
    agentRoot_->activate();
    const uint32_t value = simhw::fabric::driverParamValue(0, name);
    plat::setSystemRoot(client_);
    return value;
  }
  void SetAgentValue(const char* name, uint32_t value) {
    agentRoot_->activate();
    simhw::fabric::setDriverParamValue(0, name, value);
    plat::setSystemRoot(client_);
  }
};

// The rows the host prints for itself, without the authentication
// parameters, which only their own host shows, and numbered again.
std::string WithoutAuthenticationRows(const std::string& table) {
  std::string out;
  size_t at = 0;
  int index = 0;
  while (at < table.size()) {
    size_t next = table.find('\n', at + 1);
    if (next == std::string::npos) next = table.size();
    std::string line = table.substr(at, next - at);
    at = next;
    const bool row = line.size() > 4 && line[3] == ':' && std::isxdigit(static_cast<unsigned char>(line[1]));
    if (row) {
      if (line.find(" EnableAUTH ") != std::string::npos) continue;
      char number[9];
      std::snprintf(number, sizeof number, "%02x", index++);
      line.replace(1, 2, number, 2);
    }
    out += line;
  }
  return out;
}

TEST_F(RemoteDriverParams, TableOfAnotherHostsPort) {
  const RunResult remote = run({target(), "getdriverparams", kAgentPort0});
  ASSERT_EQ(remote.code, 0) << remote.out;
  const RunResult local = runProgram({"getdriverparams", kAgentPort0}, "", agentRoot_->path());
  ASSERT_EQ(local.code, 0);
  EXPECT_EQ(remote.out + "\n", WithoutAuthenticationRows(local.out));
  // QueueDepth after the 40 tuning values, with host A's value 77.
  char row[96];
  std::snprintf(row, sizeof row, "\n%02x: %25.25s %8x %8x %8x %8x %4x %4x", 43, "QueueDepth", 1, 254, 32, 77, 0x100F, 1);
  EXPECT_NE(remote.out.find(row), std::string::npos) << remote.out;
  size_t rows = 0;
  for (size_t at = remote.out.find(":  "); at != std::string::npos; at = remote.out.find(":  ", at + 1)) ++rows;
  EXPECT_GT(rows, 52u);
  // This host's board of the same kind keeps its own value.
  EXPECT_NE(simhw::fabric::driverParamValue(kFc0Port0, "QueueDepth"), 77u);
}

// The host-wide table and a host-wide change through the agent: what the
// host prints for itself, and the change reaches its board.
TEST_F(RemoteDriverParams, GlobalTableAndChangeOfAnotherHostsPort) {
  RunResult remote = run({target(), "getdriverparamsglobal", kAgentPort0});
  ASSERT_EQ(remote.code, 0) << remote.out;
  const RunResult local = runProgram({"getdriverparamsglobal", kAgentPort0}, "", agentRoot_->path());
  ASSERT_EQ(local.code, 0) << local.out;
  EXPECT_EQ(remote.out + "\n", WithoutAuthenticationRows(local.out));
  EXPECT_NE(remote.out.find("Glbl"), std::string::npos) << remote.out;

  remote = run({target(), "setdriverparam", kAgentPort0, "g", "t", "QueueDepth", "66"});
  EXPECT_EQ(remote.code, 0) << remote.out;
  EXPECT_EQ(AgentValue("QueueDepth"), 66u);
  EXPECT_NE(simhw::fabric::driverParamValue(kFc0Port0, "QueueDepth"), 66u) << "this host's board";
}

// A .dpv file saved from another host's port lies in this host's
// repository and sets that port's values back through the agent.
TEST_F(RemoteDriverParams, SavedFileOfAnotherHostsPortComesBack) {
  RunResult r = run({target(), "saveconfig", kAgentPort0, "remote.dpv", "n"});
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string saved = FileBytes(RepositoryFile("remote.dpv"));
  EXPECT_EQ(std::string(saved.c_str() + 4), "kvtstor");
  EXPECT_NE(saved.find(",QueueDepth=77,"), std::string::npos) << saved.substr(64);
  EXPECT_EQ(saved.find("EnableAUTH"), std::string::npos) << "another host's table has no authentication switch";

  SetAgentValue("QueueDepth", 5);
  r = run({target(), "driverconfig", kAgentPort0, "remote.dpv", "n"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(AgentValue("QueueDepth"), 77u);
  EXPECT_NE(simhw::fabric::driverParamValue(kFc0Port0, "QueueDepth"), 77u) << "this host's board";
}

// The same names for a port of another host: the file stays on this host,
// so the same rule holds, and nothing reaches the agent.
TEST_F(RemoteDriverParams, NamesOutsideTheRepositoryAreRefusedForAnotherHost) {
  ExpectNamesOutsideTheRepositoryRefused(
      [this](const std::vector<std::string>& a) {
        std::vector<std::string> args = {target()};
        args.insert(args.end(), a.begin(), a.end());
        return run(args);
      },
      kAgentPort0, [this] { return AgentValue("QueueDepth"); }, DpvFile("kvtstor", "01", "QueueDepth=43\r\n"));
}

// Defaults through the agent: the values taken at once go back to their
// defaults on that host's board.
TEST_F(RemoteDriverParams, DefaultsOfAnotherHostsPort) {
  simhw::fabric::setDriverParamValue(kFc0Port0, "QueueDepth", 78);
  const RunResult r = run({target(), "setdriverparamdefaults", kAgentPort0, "l", "t"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("No parameter values were changed."), std::string::npos) << r.out;
  EXPECT_EQ(AgentValue("QueueDepth"), 32u);
  EXPECT_EQ(simhw::fabric::driverParamValue(kFc0Port0, "QueueDepth"), 78u) << "this host's board";
  EXPECT_NE(run({target(), "setdriverparamdefaults", kAgentPort0, "l", "t"}).out.find("No parameter values were changed.\n"),
            std::string::npos);
}

// The firmware parameters of this host's boards and of another host's,
// through the diagnostics layer's table.
TEST_F(RemoteDriverParams, FirmwareParametersHereAndThere) {
  // An 8Gb board has no firmware parameter table and no FEC.
  const std::string older = PortWwn(kFc0Port0);
  EXPECT_EQ(run({"getfwparams", older}).code, 251);
  RunResult r = run({"setfwparam", older, "FEC", "1"});
  EXPECT_EQ(r.code, 251);
  EXPECT_EQ(r.out, "\nSet FW Parameter FEC=1 for " + older +
                       "\n\n\nERROR: PORTCMD_SetFwParam: fec is not supported on specified adapter\n");
  const std::string newer = PortWwn(kFc1Port0);
  r = run({"setfwparam", newer, "FEC", "2"});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "\nSet FW Parameter FEC=2 for " + newer +
                       "\n\n\nERROR: PORTCMD_SetFwParam: Invalid parameter value.  Valid fec settings are 0, 1.\n");
  r = run({"getfwparams", newer});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\n01:                  FEC        0        1        1 "), std::string::npos) << r.out;
  // The agent's host answers for its boards: its 8Gb board refuses, its
  // 16Gb board shows the table its host shows and takes the change.
  EXPECT_EQ(run({target(), "setfwparam", kAgentPort0, "FEC", "1"}).code, 251);
  EXPECT_EQ(run({target(), "getfwparams", kAgentPort0}).code, 251);
  const std::string agentNewer = "10:00:00:1f:2b:0a:00:11";
  r = run({target(), "getfwparams", agentNewer});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out + "\n", runProgram({"getfwparams", agentNewer}, "", agentRoot_->path()).out);
  r = run({target(), "setfwparam", agentNewer, "fec", "0"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "\nSet FW Parameter fec=0 for " + agentNewer +
                       "\n\n\nNew firmware parameter setting has been activated.\n");
  r = run({target(), "getfwparams", agentNewer});
  EXPECT_NE(r.out.find("\n01:                  FEC        0        1        1        0        1"), std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace portcmdtest
