// kvtroot as a user runs it (the staged program, a process of its own): a
// lab file it refuses, a damaged lab of a root that it shows, and the
// built-in lab of roots set up with different computer names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "plat/process.h"
#include "plat/root.h"
#include "simhw/Lab.h"
#include "testsupport/TempRoot.h"
#include "KvtrootRun.h"

namespace {

namespace fs = std::filesystem;

using kvtroottest::KvtrootRun;

KvtrootRun Kvtroot(const fs::path& root, std::vector<std::string> args) {
  static int runs = 0;
  const fs::path out = root / ("kvtroot-" + std::to_string(++runs) + ".out");
  args.insert(args.begin(), (kvttest::stageDir() / "kvtroot").string());
  plat::SpawnOptions options;
  options.extraEnv[plat::kSystemRootEnv] = root.string();
  options.stdoutPath = out.string();
  options.stderrToStdout = true;
  KvtrootRun r;
  const int pid = plat::spawnProcess(args, options);
  EXPECT_GT(pid, 0);
  EXPECT_TRUE(pid > 0 && plat::waitProcess(pid, 60000, &r.code));
  r.out = kvttest::readFile(out);
  return r;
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

TEST(KvtrootSetup, LaysOutAGeneratedLab) {
  const fs::path root = plat::systemRoot();
  const KvtrootRun run = Kvtroot(root, {"setup", "--generated", "3:2:fc:2:1"});
  ASSERT_EQ(run.code, 0) << run.out;
  const std::vector<std::string> lines = Lines(run.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Lab \"generated\" laid out: 3 adapters"), lines.end()) << run.out;
  EXPECT_EQ(Kvtroot(root, {"setup", "--generated", "3:2:tape:2:1"}).code, 2);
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

}  // namespace
