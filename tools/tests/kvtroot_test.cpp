// kvtroot as a user runs it (the staged program, a process of its own): a
// lab file it refuses, a damaged lab of a root that it shows, the built-in
// lab of roots set up with different computer names, a root set up again
// and started over, and the registry values it sets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plat/paths.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/service.h"
#include "simhw/Lab.h"
#include "testsupport/Accounts.h"
#include "testsupport/TempRoot.h"
#include "KvtrootRun.h"

namespace {

namespace fs = std::filesystem;

using kvtroottest::KvtrootRun;

KvtrootRun Kvtroot(const fs::path& root, const std::vector<std::string>& args) {
  return kvtroottest::RunStaged("kvtroot", root, args);
}

// The lines of a run's output (its error line comes before the buffered
// standard output).
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at = out.find('\n'); at != std::string::npos; from = at + 1, at = out.find('\n', from))
    lines.push_back(out.substr(from, at - from));
  if (from < out.size()) lines.push_back(out.substr(from));
  return lines;
}

TEST(KvtrootSetup, RefusesABadLabNamingTheFileTheFieldAndTheReason) {
  const fs::path root = plat::systemRoot();
  ASSERT_EQ(Kvtroot(root, {"setup"}).code, 0);
  const std::string before = kvttest::readFile(root / "simhw" / "lab.json");
  struct Row {
    const char* text;
    const char* reason;
  };
  const Row rows[] = {
      {R"({"adapters": [{"id": "fc0", "ports": 5}]})", "adapters[0].ports: a list was expected, not 5"},
      {R"({"adapters": [{"id": "fc0", "pci": {"bus": 1099511627776}}]})",
       "adapters[0].pci.bus: 1099511627776 is out of range (0 to 255)"},
      {R"({"adapters": [{"id": "fc0", "ports": [{"functions": [{"scsiPort": -5}]}]}]})",
       "adapters[0].ports[0].functions[0].scsiPort: -5 is out of range (-1 to 9999)"},
  };
  const fs::path lab = root / "bad-lab.json";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    { std::ofstream(lab, std::ios::trunc) << r.text; }
    const KvtrootRun run = Kvtroot(root, {"setup", "--lab", lab.string()});
    EXPECT_EQ(run.code, 1);
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "kvtroot: lab file " + lab.string() + ": " + r.reason),
              lines.end())
        << run.out;
    EXPECT_EQ(kvttest::readFile(root / "simhw" / "lab.json"), before) << "the root keeps its lab";
  }
}

// A lab that cannot be laid out is refused before the root is touched: one
// line naming the file (or the generated lab), no line saying the root is
// prepared, no root made.
TEST(KvtrootSetup, ALabItCannotLayOutLeavesTheRootUntouched) {
  const fs::path root = plat::systemRoot() / "never-set-up";
  const fs::path missing = plat::systemRoot() / "missing.json";
  struct Row {
    std::vector<std::string> args;
    int code;
    std::string line;
  };
  const Row rows[] = {
      {{"setup", "--lab", missing.string()}, 1,
       "kvtroot: cannot read lab file " + missing.string() + ": No such file or directory"},
      {{"setup", "--fresh", "--lab", missing.string()}, 1,
       "kvtroot: cannot read lab file " + missing.string() + ": No such file or directory"},
      {{"setup", "--generated", "300:1:fc:0:0"}, 1, "kvtroot: a generated lab has 1 to 256 boards, not 300"},
      {{"setup", "--generated", "2:2"}, 2, "kvtroot: --generated 2:2: expected ADAPTERS:PORTS:fc|cna:TARGETS:LUNS"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args.back());
    const KvtrootRun run = kvtroottest::RunStaged("kvtroot", root, r.args, plat::systemRoot());
    EXPECT_EQ(run.code, r.code);
    EXPECT_EQ(Lines(run.out), std::vector<std::string>{r.line});
    EXPECT_FALSE(fs::exists(root));
  }
}

TEST(KvtrootSetup, LaysOutAGeneratedLab) {
  const fs::path root = plat::systemRoot();
  const KvtrootRun run = Kvtroot(root, {"setup", "--generated", "3:2:fc:2:1"});
  ASSERT_EQ(run.code, 0) << run.out;
  const std::vector<std::string> lines = Lines(run.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Lab \"generated\" laid out: 3 adapters"), lines.end()) << run.out;
  EXPECT_EQ(Kvtroot(root, {"setup", "--generated", "3:2:tape:2:1"}).code, 2);
}

TEST(KvtrootSetup, PutsTheToolsAndTheJavaRuntimeWhereTheInstallationFindsThem) {
  const fs::path root = plat::systemRoot();
  const KvtrootRun run = Kvtroot(root, {"setup"});
  ASSERT_EQ(run.code, 0) << run.out;
  const fs::path tools = plat::hostPath(std::string(plat::kDefaultInstallFolder) + "SVManager");
  EXPECT_EQ(fs::read_symlink(tools / "Modeset"), kvttest::stageDir() / "Modeset");
  EXPECT_EQ(fs::read_symlink(tools / "SVManager"), kvttest::stageDir() / "SVManager");
  // The build's JDK is on PATH: it is the registered runtime.
  const auto version = plat::reg::getString(plat::reg::Hive::LocalMachine, "SOFTWARE\\JavaSoft\\Java Runtime Environment", "CurrentVersion");
  ASSERT_TRUE(version);
  const auto home = plat::reg::getString(plat::reg::Hive::LocalMachine, "SOFTWARE\\JavaSoft\\Java Runtime Environment\\" + *version, "JavaHome");
  ASSERT_TRUE(home);
  EXPECT_TRUE(fs::exists(plat::hostPath(*home) / "lib" / "server" / "libjvm.so")) << *home;
}

// The installation registers the converged-adapter interface service, so
// the agent of a host with converged adapters has one to start; it runs
// from the install folder and stops on the stop control.
TEST(KvtrootSetup, RegistersTheInterfaceServiceTheAgentStarts) {
  namespace svc = plat::svc;
  const fs::path root = plat::systemRoot();
  ASSERT_EQ(Kvtroot(root, {"setup"}).code, 0);
  constexpr const char* kName = "Korvat Management Interface Library v2";
  svc::Config config;
  ASSERT_EQ(svc::queryConfig(kName, config), plat::err::kSuccess);
  EXPECT_EQ(config.commandLine, "\"C:\\Program Files\\Korvat\\SVManager\\Common\\NODA2Service.exe\"");
  EXPECT_EQ(config.startType, svc::kDemandStart);
  ASSERT_EQ(svc::start(kName), plat::err::kSuccess);
  EXPECT_EQ(svc::waitWhile(kName, svc::kStartPending, 10000), plat::err::kSuccess);
  svc::StatusInfo status;
  ASSERT_EQ(svc::queryStatus(kName, status), plat::err::kSuccess);
  EXPECT_EQ(status.state, svc::kRunning);
  EXPECT_EQ(svc::control(kName, svc::kControlStop, &status), plat::err::kSuccess);
  EXPECT_EQ(svc::waitWhile(kName, svc::kStopPending, 10000), plat::err::kSuccess);
  // Set up again, the host keeps its registration.
  ASSERT_EQ(Kvtroot(root, {"setup"}).code, 0);
  EXPECT_EQ(svc::queryConfig(kName, config), plat::err::kSuccess);
}

TEST(KvtrootShow, SaysWhyADamagedLabShowsNoAdapters) {
  const fs::path root = plat::systemRoot();
  ASSERT_EQ(Kvtroot(root, {"setup"}).code, 0);
  const fs::path lab = root / "simhw" / "lab.json";
  { std::ofstream(lab, std::ios::trunc) << R"({"adapters": [{"id": "fc0", "ports": 5}]})"; }
  const std::string problem =
      "The lab file " + lab.string() + " cannot be read: adapters[0].ports: a list was expected, not 5";
  const KvtrootRun show = Kvtroot(root, {"show"});
  EXPECT_NE(show.out.find("\nLab: " + problem +
                          "\n     The host shows no adapters until it is set up again (kvtroot setup).\n\nLab: 0 "
                          "adapters\n"),
            std::string::npos)
      << show.out;
  const KvtrootRun events = Kvtroot(root, {"events"});
  EXPECT_NE(events.out.find(" KvtSimHost type 1 id 0x00000001 \"" + problem + "\"\n"), std::string::npos)
      << events.out;
  EXPECT_EQ(Kvtroot(root, {"setup"}).code, 0);
  EXPECT_EQ(Kvtroot(root, {"show"}).out.find("cannot be read"), std::string::npos);
}

// The iSCSI functions of the converged adapters are SCSI ports of their
// own driver: show names them as what they are.
TEST(KvtrootShow, NamesTheIscsiFunctionsOnTheirScsiPorts) {
  const fs::path root = plat::systemRoot();
  ASSERT_EQ(Kvtroot(root, {"setup"}).code, 0);
  const simhw::Lab lab = simhw::loadLabFile((root / "simhw" / "lab.json").string());
  std::vector<std::string> expected;
  for (const simhw::Adapter& a : lab.adapters)
    for (const simhw::Port& p : a.ports)
      for (const simhw::Function& f : p.functions)
        if (f.kind == simhw::FunctionKind::Iscsi)
          expected.push_back("  \\\\.\\Scsi" + std::to_string(f.scsiPort) + ":  iSCSI function of " + a.id + " port " +
                             std::to_string(p.number) + ": driver vk2iscsi 11.4.204.0 MAC " + simhw::macText(f.mac));
  ASSERT_EQ(expected.size(), 2u);
  const KvtrootRun show = Kvtroot(root, {"show"});
  std::vector<std::string> iscsi;
  for (const std::string& line : Lines(show.out))
    if (line.find("iSCSI") != std::string::npos || line.find("not a board") != std::string::npos) iscsi.push_back(line);
  EXPECT_EQ(iscsi, expected) << show.out;
}

// The CIM default password that set-up provisions shows as "********" in
// every printer of the registry, however the key is spelt.
TEST(KvtrootShow, SecretSettingsShowMaskedWhateverTheKeySpelling) {
  const fs::path root = plat::systemRoot();
  ASSERT_EQ(Kvtroot(root, {"setup"}).code, 0);
  struct Printer {
    std::vector<std::string> args;
    std::string passwordLine;
  };
  const Printer printers[] = {
      {{"show"}, "\n      Password = ********\n"},
      {{"reg", "SOFTWARE\\Korvat\\SVManager\\CimDefaults"}, "\n  Password = ********\n"},
      {{"reg", "software\\korvat\\svmanager\\cimdefaults"}, "\n  Password = ********\n"},
      {{"reg", "\\SOFTWARE\\Korvat\\\\SVManager\\CimDefaults\\"}, "\n  Password = ********\n"},
      {{"reg", "SOFTWARE\\Korvat\\SVManager\\"}, "\n    Password = ********\n"},
      {{"reg", "SOFTWARE"}, "\n        Password = ********\n"},
  };
  for (const Printer& p : printers) {
    const KvtrootRun run = Kvtroot(root, p.args);
    EXPECT_EQ(run.code, 0) << p.args.back();
    EXPECT_NE(run.out.find(p.passwordLine), std::string::npos) << p.args.back() << "\n" << run.out;
    // The user name is the same text as the password and is no secret.
    EXPECT_NE(run.out.find("UserName = \"ridu\"\n"), std::string::npos) << p.args.back();
    EXPECT_EQ(run.out.find("ridu"), run.out.rfind("ridu")) << p.args.back() << "\n" << run.out;
  }
}

// Every WWN, MAC address and serial number of a root's lab.
std::set<std::string> NamesOfRoot(const fs::path& root) {
  const simhw::Lab lab = simhw::loadLabFile((root / "simhw" / "lab.json").string());
  std::set<std::string> names;
  for (const auto& a : lab.adapters) {
    names.insert(a.serial);
    for (const auto& p : a.ports)
      for (const auto& f : p.functions) {
        names.insert(simhw::macText(f.mac));
        for (const auto& w : {f.fc.wwpn, f.fc.wwnn, f.fc.fabric.name, f.fc.fabric.switchPortWwn})
          names.insert(simhw::wwnText(w));
        for (const auto& t : f.fc.targets) names.insert({simhw::wwnText(t.wwpn), simhw::wwnText(t.wwnn)});
        for (const auto& n : f.fc.nvme) names.insert({simhw::wwnText(n.wwpn), simhw::wwnText(n.wwnn)});
      }
  }
  names.erase(simhw::macText(simhw::Mac{}));  // FC functions have no MAC
  names.erase(simhw::wwnText(simhw::Wwn{}));  // NIC functions have no WWN
  return names;
}

TEST(KvtrootSetup, RootsOfDifferentComputerNamesHaveNoNameInCommon) {
  kvttest::TempRoot a("hosta"), b("hostb"), again("hosta-again");
  ASSERT_EQ(Kvtroot(a.path(), {"setup", "--name", "HOSTA"}).code, 0);
  ASSERT_EQ(Kvtroot(b.path(), {"setup", "--name", "HOSTB"}).code, 0);
  ASSERT_EQ(Kvtroot(again.path(), {"setup", "--name", "HOSTA"}).code, 0);
  const std::set<std::string> namesA = NamesOfRoot(a.path()), namesB = NamesOfRoot(b.path());
  ASSERT_FALSE(namesA.empty());
  std::vector<std::string> common;
  std::set_intersection(namesA.begin(), namesA.end(), namesB.begin(), namesB.end(), std::back_inserter(common));
  EXPECT_TRUE(common.empty()) << ::testing::PrintToString(common);
  EXPECT_EQ(NamesOfRoot(again.path()), namesA) << "the same name is the same host";
}

// The colon text of the first port WWN of a root's lab.
std::string FirstPortOfRoot(const fs::path& root) {
  const simhw::Lab lab = simhw::loadLabFile((root / "simhw" / "lab.json").string());
  return simhw::wwnText(lab.adapters.at(0).ports.at(0).functions.at(0).fc.wwpn);
}

// The current value of a driver parameter as getdriverparams lists it
// (index, name, minimum, maximum, default, current, ...).
std::string CurrentDriverParam(const fs::path& root, const std::string& wwpn, const std::string& name) {
  const KvtrootRun run = kvtroottest::RunStaged("Portcmd", root, {"getdriverparams", wwpn});
  for (const std::string& line : Lines(run.out)) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (w.size() > 5 && w[1] == name) return w[5];
  }
  return "(no line for " + name + ")\n" + run.out;
}

// What the main job does at every start (kvtroot setup) keeps what the
// host did since the first one; --fresh starts over, on a root only.
TEST(KvtrootSetup, ARootSetUpBeforeKeepsItsAdaptersSettingsAndFilesAndFreshStartsOver) {
  const fs::path root = plat::systemRoot();
  ASSERT_EQ(Kvtroot(root, {"setup"}).code, 0);
  const std::string wwpn = FirstPortOfRoot(root);
  std::string upper = wwpn;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_EQ(kvtroottest::RunStaged("Portcmd", root, {"setdriverparam", wwpn, "L", "P", "QueueDepth", "48"}).code, 0);
  ASSERT_EQ(kvtroottest::RunStaged("Portcmd", root, {"createvport", wwpn, "auto"}).code, 0);
  ASSERT_EQ(Kvtroot(root, {"reg", "set", "HKLM\\SOFTWARE\\Korvat\\SVManager", "ProcRmReqs", "REG_DWORD", "1"}).code, 0);
  const fs::path mine = plat::hostPath(std::string(plat::kDefaultInstallFolder) + "mine.txt");
  std::ofstream(mine) << "kept\n";
  ASSERT_EQ(CurrentDriverParam(root, wwpn, "QueueDepth"), "30");

  const KvtrootRun again = Kvtroot(root, {"setup"});
  EXPECT_EQ(again.code, 0) << again.out;
  const std::vector<std::string> lines = Lines(again.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "System root " + root.string() +
                          " was set up before: its adapters, settings and files are kept, only what was missing is "
                          "added (kvtroot setup --fresh starts over); install folder C:\\Program Files\\Korvat\\SVManager\\"),
            lines.end())
      << again.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Lab \"default\" kept: 4 adapters"), lines.end()) << again.out;
  EXPECT_EQ(CurrentDriverParam(root, wwpn, "QueueDepth"), "30");
  const std::string oneVport = "1 Virtual Port Found on Physical Port " + upper;
  EXPECT_NE(kvtroottest::RunStaged("Portcmd", root, {"listvports"}).out.find(oneVport), std::string::npos);
  EXPECT_NE(Kvtroot(root, {"reg", plat::kProductKey}).out.find("\n  ProcRmReqs = 1 (0x1)\n"), std::string::npos);
  EXPECT_EQ(kvttest::readFile(mine), "kept\n");

  // Its output is kept beside the root it empties.
  const fs::path beside = root.string() + "-output";
  fs::create_directories(beside);
  const KvtrootRun fresh = kvtroottest::RunStaged("kvtroot", root, {"setup", "--fresh"}, beside);
  fs::remove_all(beside);
  EXPECT_EQ(fresh.code, 0) << fresh.out;
  EXPECT_EQ(Lines(fresh.out).at(0), "System root " + root.string() + " emptied: set-up starts over");
  EXPECT_EQ(CurrentDriverParam(root, wwpn, "QueueDepth"), "20");
  EXPECT_EQ(kvtroottest::RunStaged("Portcmd", root, {"listvports"}).out.find(oneVport), std::string::npos);
  EXPECT_EQ(Kvtroot(root, {"reg", plat::kProductKey}).out.find("ProcRmReqs"), std::string::npos);
  EXPECT_FALSE(fs::exists(mine));

  // A folder that is no root is never emptied.
  const fs::path other = root / "not-a-root";
  fs::create_directories(other);
  std::ofstream(other / "notes.txt") << "mine\n";
  const KvtrootRun refused = Kvtroot(other, {"setup", "--fresh"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.out, "kvtroot: " + other.string() +
                             " is not a system root set up by kvtroot setup: --fresh empties a system root only\n");
  EXPECT_EQ(kvttest::readFile(other / "notes.txt"), "mine\n");
}

// A root another account owns, whose mark it made a link (to a file of the
// machine's root account outside the root, or to nothing), a pipe or a
// folder: set-up refuses it with the one line and exit 78 before it writes
// anything (no lab, no registry, nothing through the link), and a pipe
// never holds it up.
TEST(KvtrootSetup, RefusesAMarkThatIsNoPlainFileBeforeWritingAnything) {
  using kvttest::Planted;
  const fs::path outside = plat::systemRoot() / "roots-file.txt";
  std::ofstream(outside) << "root's own\n";
  fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path dangling = plat::systemRoot() / "made-by-no-one";
  struct Row {
    const char* name;
    Planted planted;
    fs::path target;
  };
  const Row rows[] = {
      {"link-outside", Planted::Link, outside},
      {"dangling-link", Planted::Link, dangling},
      {"pipe", Planted::Pipe, {}},
      {"folder", Planted::Folder, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path root = plat::systemRoot() / "planted" / r.name;
    fs::create_directories(root);
    ASSERT_TRUE(kvttest::giveToOtherAccount(root));
    const fs::path mark = root / plat::kRootMarkFile;
    ASSERT_TRUE(kvttest::plantAsOtherAccount(mark, r.planted, r.target));
    const KvtrootRun run = kvtroottest::RunStaged("kvtroot", root, {"setup"}, plat::systemRoot());
    EXPECT_EQ(run.code, plat::kRootRefusedExitCode);
    EXPECT_EQ(run.out, "kvtroot: the mark " + mark.string() +
                           " of the system root is not a plain file (a link, a folder or a pipe): remove it, then run "
                           "kvtroot setup\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{plat::kRootMarkFile}) << "set-up wrote into the root";
    EXPECT_EQ(kvttest::readFile(outside), "root's own\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dangling)));
  }
}

// The files a program reads and writes in its root (the settings, the
// registry hive, the simulated host's lab, state and request log, the
// volume table, the device notices, the named objects, the converged
// library's data files, the logs, the secure management keys) with a pipe,
// or a link to a device, under their names: a program run on the root is
// held by none of them, it opens each as a regular file only.
TEST(KvtrootSetup, APipeOrADeviceAtAFileEveryProgramReadsHoldsNoProgram) {
  const fs::path root = plat::systemRoot();
  ASSERT_EQ(Kvtroot(root, {"setup"}).code, 0);
  // A first run makes the files a run makes.
  ASSERT_EQ(kvtroottest::RunStaged("Portcmd", root, {"listhbas"}).code, 0);
  const fs::path install = root / "drives" / "c" / "Program Files" / "Korvat" / "SVManager";
  const fs::path simhw = root / "simhw";
  const fs::path noda = install / "Common" / "NODAData";
  const fs::path files[] = {install / "RM.INI",
                            install / "Common" / "LIBZDL.ini",
                            root / "registry" / "HKLM.reg",
                            simhw / "lab.json",
                            simhw / "faults.json",
                            simhw / "requests.jsonl",
                            simhw / "state" / "cna0.firmware.json",
                            root / "volumes.json",
                            root / "platform" / "notices" / "devices" / "journal.jsonl",
                            root / "kobj" / "global" / "KvtHbaSem_000",
                            noda / "savetgt.txt",
                            noda / "noda2d.log",
                            install / "Common" / "LIBZDL.LOG",
                            install / "RM.LOG",
                            install / "cnaboardmgmt.log",
                            root / "drives" / "c" / "ProgramData" / "Korvat" / "SVManager" / "SecureMgmt.keys"};
  for (const fs::path& file : files) {
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
    const fs::path kept = file.string() + ".kept";
    fs::rename(file, kept);
    for (const bool pipe : {true, false}) {
      SCOPED_TRACE(fs::relative(file, root).string() + (pipe ? " a pipe" : " a link to /dev/zero"));
      if (pipe) ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
      else fs::create_symlink("/dev/zero", file);
      const KvtrootRun run = kvtroottest::RunStaged("Portcmd", root, {"listhbas"});
      EXPECT_NE(run.code, -2) << "Portcmd listhbas did not end";
      EXPECT_LT(run.code, 128) << "Portcmd listhbas ended on a signal";
      fs::remove(file);
    }
    fs::rename(kept, file);
  }
}

// kvtroot reg set, the key as the READMEs write it: each row's whole output
// (the value as it reads back, then what the suite makes of it).
TEST(KvtrootReg, SetsValuesOfEveryTypeAndRefusesDataItCannotRead) {
  const fs::path root = plat::systemRoot();
  ASSERT_EQ(Kvtroot(root, {"setup"}).code, 0);
  struct Row {
    std::vector<std::string> args;  // after "reg set"
    int code;
    std::string out;
  };
  const std::string product = "[SOFTWARE\\Korvat\\SVManager]\n";
  const Row rows[] = {
      {{"HKLM\\SOFTWARE\\Korvat\\SVManager", "ProcRmReqs", "REG_DWORD", "1"}, 0, product + "  ProcRmReqs = 1 (0x1)\n"},
      {{"HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvat\\SVManager", "IpPort", "reg_dword", "0x5b26"}, 0,
       product + "  IpPort = 23334 (0x5b26)\n"},
      {{"SOFTWARE\\KvtPlatform\\Host", "HostAddresses", "REG_MULTI_SZ", "127.0.0.2", "::1"}, 0,
       "[SOFTWARE\\KvtPlatform\\Host]\n  HostAddresses = [\"127.0.0.2\", \"::1\"]\n"},
      {{"HKLM\\SOFTWARE\\KvtTest", "@", "REG_EXPAND_SZ", "%SystemRoot%"}, 0, "[SOFTWARE\\KvtTest]\n  @ = \"%SystemRoot%\"\n"},
      {{"HKLM\\SOFTWARE\\KvtTest", "Big", "REG_QWORD", "4294967296"}, 0, "[SOFTWARE\\KvtTest]\n  Big = 4294967296\n"},
      {{"HKLM\\SOFTWARE\\KvtTest", "Blob", "REG_BINARY", "01,02,ff"}, 0, "[SOFTWARE\\KvtTest]\n  Blob = 01 02 ff \n"},
      // A secret on the command line is refused, however its key is written.
      {{"HKLM\\SOFTWARE\\Korvat\\SVManager\\CimDefaults", "Password", "REG_SZ", "s3cret"}, 2,
       "kvtroot: \"Password\" is a secret: give its data as - and type it on standard input, where no process list "
       "shows it\n"},
      {{"\\software\\Korvat\\\\SVManager\\CimDefaults\\", "password", "REG_SZ", "s3cret"}, 2,
       "kvtroot: \"password\" is a secret: give its data as - and type it on standard input, where no process list "
       "shows it\n"},
      {{"HKLM\\SOFTWARE\\Korvat\\SVManager", "ProcRmReqs", "REG_DWORD", "7"}, 0,
       product + "  ProcRmReqs = 7 (0x7)\nkvtroot: warning: \"ProcRmReqs\" is out of its range (0 to 2); the suite reads it as 1\n"},
      {{"HKLM\\SOFTWARE\\Korvat\\SVManager", "SecureMgmt", "REG_SZ", "1"}, 0,
       product + "  SecureMgmt = \"1\"\nkvtroot: warning: the suite reads \"SecureMgmt\" as a REG_DWORD value; a value of "
                 "another type reads as a missing one\n"},
      {{"HKLM\\SOFTWARE\\Korvat\\SVManager", "IpPort", "REG_DWORD", "12abc"}, 2,
       "kvtroot: 12abc is no REG_DWORD number (decimal, or hexadecimal after 0x)\n"},
      {{"HKLM\\SOFTWARE\\Korvat\\SVManager", "IpPort", "REG_DWORD", "4294967296"}, 2,
       "kvtroot: 4294967296 is no REG_DWORD number (decimal, or hexadecimal after 0x)\n"},
      {{"HKLM\\SOFTWARE\\KvtTest", "Blob", "REG_BINARY", "1g"}, 2,
       "kvtroot: 1g is no REG_BINARY data (hexadecimal byte pairs, as 01,02,ff)\n"},
      {{"HKLM\\SOFTWARE\\KvtTest", "Word", "REG_WORD", "1"}, 2,
       "kvtroot: REG_WORD is no registry type (REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_MULTI_SZ, REG_BINARY)\n"},
      {{"HKLM\\SOFTWARE\\KvtTest", "Two", "REG_SZ", "a", "b"}, 2, "kvtroot: a REG_SZ value takes one data word\n"},
      {{"HKLM\\", "Top", "REG_SZ", "a"}, 2, "kvtroot: HKLM\\ names no key below its hive\n"},
  };
  for (const Row& r : rows) {
    std::vector<std::string> args = {"reg", "set"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    SCOPED_TRACE(::testing::PrintToString(r.args));
    const KvtrootRun run = Kvtroot(root, args);
    EXPECT_EQ(run.code, r.code);
    EXPECT_EQ(run.out, r.out);
  }
  // A secret, as any text, is given as - and read from standard input.
  const KvtrootRun secret = kvtroottest::RunStaged(
      "kvtroot", root, {"reg", "set", "HKLM\\SOFTWARE\\Korvat\\SVManager\\CimDefaults", "Password", "REG_SZ", "-"}, {}, {},
      "s3cret\n");
  EXPECT_EQ(secret.code, 0);
  EXPECT_EQ(secret.out, "[SOFTWARE\\Korvat\\SVManager\\CimDefaults]\n  Password = ********\n");
  const KvtrootRun text = kvtroottest::RunStaged("kvtroot", root, {"reg", "set", "HKLM\\SOFTWARE\\KvtTest", "Said", "REG_SZ", "-"},
                                             {}, {}, "from the input\r\n");
  EXPECT_EQ(text.out, "[SOFTWARE\\KvtTest]\n  Said = \"from the input\"\n");
  // What the product reads: the values as set; a refused one changed nothing.
  plat::setSystemRoot(root);
  EXPECT_EQ(plat::reg::getDword(plat::reg::Hive::LocalMachine, plat::kProductKey, "IpPort"), 23334u);
  EXPECT_EQ(plat::reg::getMultiString(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "HostAddresses"),
            (std::vector<std::string>{"127.0.0.2", "::1"}));
  EXPECT_EQ(plat::reg::getString(plat::reg::Hive::LocalMachine, "SOFTWARE\\Korvat\\SVManager\\CimDefaults", "Password"),
            "s3cret");

  // kvtroot reg shows a key written with its hive as without it; a key
  // that is not there is said.
  const KvtrootRun withHive = Kvtroot(root, {"reg", "HKLM\\SOFTWARE\\KvtPlatform\\Host"});
  EXPECT_EQ(withHive.code, 0);
  EXPECT_EQ(withHive.out, Kvtroot(root, {"reg", "SOFTWARE\\KvtPlatform\\Host"}).out);
  EXPECT_NE(withHive.out.find("\n  HostAddresses = [\"127.0.0.2\", \"::1\"]\n"), std::string::npos) << withHive.out;
  const KvtrootRun none = Kvtroot(root, {"reg", "HKLM\\SOFTWARE\\NoSuchKey"});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.out, "kvtroot: the registry of this root has no key HKLM\\SOFTWARE\\NoSuchKey\n");
}

}  // namespace
