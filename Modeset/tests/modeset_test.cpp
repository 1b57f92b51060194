// The management-mode settings tool, run in-process with scripted actions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "mode/ModesetDlg.h"
#include "mode/Resources.h"
#include "plat/msgbox.h"
#include "plat/paths.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/text.h"
#include "testsupport/TempRoot.h"

namespace {

namespace reg = plat::reg;
namespace ui = plat::ui;
namespace id = modeset::id;
using plat::toUtf8;

constexpr reg::Hive kHklm = reg::Hive::LocalMachine;
const char* const kKey = plat::kProductKey;

// The texts of the boxes shown so far.
std::vector<std::string> BoxTexts() {
  std::vector<std::string> out;
  for (const ui::JournalEntry& e : ui::journal())
    if (e.kind == "messagebox") out.push_back(e.text);
  return out;
}

// Names of import files are relative to the current folder: the root's.
void WorkInRoot() { std::filesystem::current_path(plat::systemRoot()); }

void RunModeset(std::vector<std::string> words, std::vector<std::string> actions) {
  ui::setScript(std::move(actions));
  modeset::ModesetMain(words);
}

std::vector<std::string> ValueNames() {
  std::vector<std::string> names;
  reg::Key key;
  if (reg::openKey(kHklm, kKey, reg::kRead, key) != 0) return names;
  std::string name;
  for (uint32_t i = 0; reg::enumValue(key, i, name) == 0; ++i) names.push_back(name);
  return names;
}

// Every mode value of a host set up in Full Management, TCP/IP on 23333,
// registered with "mgr.example".
void StoreAll() {
  for (const auto& [name, value] : std::vector<std::pair<const char*, uint32_t>>{
           {"SecureMgmt", 0}, {"LocalModeOnly", 0}, {"ProcRmReqs", 1}, {"umms", 1}, {"Appro", 0},
           {"IpPort", 23333}, {"RestrictMH", 1}})
    ASSERT_EQ(reg::setDword(kHklm, kKey, name, value), 0u);
  ASSERT_EQ(reg::setString(kHklm, kKey, "MgmtHost", "mgr.example"), 0u);
}

const char* const kTcp[] = {"-zelvaport", "-tcpmm"};
std::vector<std::string> TcpWords() { return {kTcp[0], kTcp[1]}; }

TEST(ModesetStart, WithoutTheProductKeyShowsLocalManagementPlusAndWritesAllEightValues) {
  modeset::CModesetApp app;
  app.tcpForm = true;
  app.appName = u"Solvanta\u2122 Manager";
  modeset::CModesetDlg dlg(app);
  dlg.OnInitDialog();
  ui::Dialog& d = dlg.dialog();
  EXPECT_EQ(toUtf8(d.caption()), "Solvanta\u2122 Manager Management Mode");
  EXPECT_TRUE(d.checked(id::kLocalPlus));
  for (int other : {id::kStrictlyLocal, id::kSecure, id::kFullManagement, id::kManagementHost})
    EXPECT_FALSE(d.checked(other)) << other;
  EXPECT_TRUE(d.checked(id::kUserModeChange) && d.visible(id::kUserModeChange));
  EXPECT_EQ(toUtf8(d.text(id::kUserModeChange)), "Allow users to change management mode in Solvanta\u2122 Manager");
  EXPECT_FALSE(d.checked(id::kReadOnly));
  EXPECT_TRUE(d.checked(id::kTcpEnable));
  EXPECT_EQ(toUtf8(d.text(id::kPortEdit)), "23333");
  EXPECT_EQ(toUtf8(d.text(id::kTcpEnable)), "Enable TCP/IP  Management (from remote hosts)");
  EXPECT_TRUE(dlg.writeAll());

  dlg.OnCommand(id::kOk);
  EXPECT_TRUE(d.ended());
  EXPECT_EQ(ValueNames(), (std::vector<std::string>{"SecureMgmt", "LocalModeOnly", "ProcRmReqs", "umms", "Appro",
                                                    "IpPort", "MgmtHost", "RestrictMH"}));
  EXPECT_EQ(reg::getDword(kHklm, kKey, "LocalModeOnly"), 1u);
  EXPECT_EQ(reg::getDword(kHklm, kKey, "ProcRmReqs"), 1u);
  EXPECT_EQ(reg::getDword(kHklm, kKey, "IpPort"), 23333u);
  // The host is stored without a terminating NUL: zero bytes.
  reg::Key key;
  ASSERT_EQ(reg::openKey(kHklm, kKey, reg::kRead, key), 0u);
  uint32_t type = 0, size = 99;
  ASSERT_EQ(reg::queryValueW(key, u"MgmtHost", &type, nullptr, &size), 0u);
  EXPECT_EQ(type, reg::kSz);
  EXPECT_EQ(size, 2u);  // the wide view's own terminator only
  EXPECT_TRUE(BoxTexts().empty());
}

TEST(ModesetStart, UnchangedValuesWriteNothingNorAnImportFile) {
  StoreAll();
  const std::string before = kvttest::readFile(reg::hiveFile(kHklm));
  RunModeset(TcpWords(), {"click 1"});
  EXPECT_EQ(kvttest::readFile(reg::hiveFile(kHklm)), before);
  const auto journal = ui::journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back().kind, "closed");

  WorkInRoot();
  RunModeset({"-zelvaport", "-tcpmm", "-regfile", "unchanged"}, {"click 1"});
  EXPECT_FALSE(std::filesystem::exists(plat::hostPath("unchanged.reg")));
  RunModeset({"-zelvaport", "-regfile", "unchanged"}, {"click 1"});  // the form without TCP/IP
  EXPECT_FALSE(std::filesystem::exists(plat::hostPath("unchanged.reg")));
  RunModeset({"-zelvaport"}, {"click 1"});
  EXPECT_EQ(kvttest::readFile(reg::hiveFile(kHklm)), before);
  EXPECT_TRUE(BoxTexts().empty());
}

TEST(ModesetStart, ValuesOutsideTheirRangeReadAsTheToolDoes) {
  ASSERT_EQ(reg::setDword(kHklm, kKey, "ProcRmReqs", 7), 0u);
  ASSERT_EQ(reg::setDword(kHklm, kKey, "LocalModeOnly", 3), 0u);
  ASSERT_EQ(reg::setDword(kHklm, kKey, "SecureMgmt", 0), 0u);
  ASSERT_EQ(reg::setDword(kHklm, kKey, "umms", 0), 0u);
  ASSERT_EQ(reg::setDword(kHklm, kKey, "Appro", 0), 0u);
  modeset::CModesetApp app;
  modeset::CModesetDlg dlg(app);
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.valuesRead().procRmReqs, 1u);
  EXPECT_EQ(dlg.valuesRead().localModeOnly, 1u);
  EXPECT_FALSE(dlg.writeAll());
  EXPECT_TRUE(dlg.dialog().checked(id::kLocalPlus));
  EXPECT_FALSE(dlg.dialog().checked(id::kUserModeChange));
  // The compact form hides the TCP/IP controls and the Management Host mode.
  EXPECT_FALSE(dlg.dialog().visible(id::kManagementHost));
  EXPECT_FALSE(dlg.dialog().visible(id::kTcpEnable));
  EXPECT_EQ(dlg.dialog().rect(id::kReadOnly).left, dlg.dialog().rect(id::kMarkerReadOnly).left);
}

struct PortCase {
  const char* port;
  std::vector<std::string> answers;  // to the question, when one is asked
  std::optional<uint32_t> stored;    // nullopt: refused
  std::vector<std::string> boxes;
};

const char* const kPortInvalid =
    "The TCP/IP port number is invalid. You must specify a value between 1024 and 65535.";
const char* const kPortReserved =
    "The TCP/IP port number is in the range of IANA reserved ports. You should enter a port number above 49150. "
    "Are you sure you want to use this port number?";

void PrintTo(const PortCase& c, std::ostream* os) { *os << "port \"" << c.port << "\" " << c.answers.size() << " answers"; }

class ModesetPort : public testing::TestWithParam<PortCase> {};

TEST_P(ModesetPort, IsCheckedOnOk) {
  const PortCase& c = GetParam();
  std::vector<std::string> actions = {std::string("type 2276 ") + c.port, "click 1"};
  actions.insert(actions.end(), c.answers.begin(), c.answers.end());
  RunModeset(TcpWords(), actions);
  EXPECT_EQ(reg::getDword(kHklm, kKey, "IpPort"), c.stored);
  EXPECT_EQ(BoxTexts(), c.boxes);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, ModesetPort,
    testing::Values(PortCase{"23333", {}, 23333, {}}, PortCase{"49151", {}, 49151, {}},
                    PortCase{"1024", {"answer yes"}, 1024, {kPortReserved}},
                    PortCase{"1024", {"answer no"}, std::nullopt, {kPortReserved}},
                    PortCase{"1023", {}, std::nullopt, {kPortInvalid}},
                    PortCase{"65536", {}, std::nullopt, {kPortInvalid}},
                    PortCase{"", {}, std::nullopt, {kPortInvalid}},
                    PortCase{"-5", {}, std::nullopt, {kPortInvalid}},
                    PortCase{"12a", {}, std::nullopt, {"The TCP/IP port number is not a number. Please enter a valid number."}}));

struct HostCase {
  const char* host;
  std::vector<std::string> answers;
  std::optional<std::string> stored;  // nullopt: refused
  std::vector<std::string> boxes;
};

const char* const kHostLocal = "The local host cannot be specified as the management host.";
const char* const kHostInvalid = "The management host is not a valid host address.";
const char* const kHostNotFound =
    "The management host cannot be found on the nextwork.\n\nDo you want to configure this host anyway?";

void PrintTo(const HostCase& c, std::ostream* os) { *os << "host \"" << c.host << "\" " << c.answers.size() << " answers"; }

class ModesetHost : public testing::TestWithParam<HostCase> {};

TEST_P(ModesetHost, IsCheckedOnOk) {
  const HostCase& c = GetParam();
  std::vector<std::string> actions = {"click 2266", std::string("type 2247 ") + c.host, "click 1"};
  actions.insert(actions.end(), c.answers.begin(), c.answers.end());
  RunModeset(TcpWords(), actions);
  EXPECT_EQ(reg::getString(kHklm, kKey, "MgmtHost"), c.stored);
  EXPECT_EQ(BoxTexts(), c.boxes);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ModesetHost,
    testing::Values(HostCase{"localhost", {}, std::nullopt, {kHostLocal}},
                    HostCase{"kvthost", {}, std::nullopt, {kHostLocal}},
                    HostCase{"127.0.0.1", {}, std::nullopt, {kHostLocal}},
                    HostCase{"::1", {}, std::nullopt, {kHostLocal}},
                    HostCase{"10.1.2.300", {}, std::nullopt, {kHostInvalid}},
                    HostCase{"1:2:3:4:5:6:7:8:9", {}, std::nullopt, {kHostInvalid}},
                    HostCase{"a\"=b", {}, std::nullopt, {kHostInvalid}},
                    HostCase{"host.invalid", {"answer no"}, std::nullopt, {kHostNotFound}},
                    HostCase{"host.invalid", {"answer yes"}, "host.invalid", {kHostNotFound}},
                    HostCase{"fe80:0000:0000:0000:0001:0000:0000:0abc", {}, "fe80::1:0:0:abc", {}},
                    HostCase{"", {}, std::nullopt, {"Management host address is blank.  It must be specified."}}));

TEST(ModesetHostRegistration, AHostTypedWithTheExcludeBoxRestrictsToIt) {
  RunModeset(TcpWords(), {"click 2266", "type 2247 192.0.2.7", "click 2250", "click 1"});
  EXPECT_EQ(reg::getString(kHklm, kKey, "MgmtHost"), "192.0.2.7");
  EXPECT_EQ(reg::getDword(kHklm, kKey, "RestrictMH"), 1u);
}

struct FileCase {
  const char* name;
  const char* written;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class ModesetRegFile : public testing::TestWithParam<FileCase> {};

TEST_P(ModesetRegFile, GetsItsExtensionAndHoldsTheValues) {
  WorkInRoot();
  RunModeset({"-zelvaport", "-regfile", GetParam().name}, {"click 1"});
  EXPECT_TRUE(ValueNames().empty());  // the registry stays as it was
  const std::string file = kvttest::readFile(plat::hostPath(GetParam().written));
  EXPECT_EQ(file,
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvat\\SVManager]\r\n"
            "\"SecureMgmt\"=dword:00000000\r\n\"LocalModeOnly\"=dword:00000001\r\n"
            "\"ProcRmReqs\"=dword:00000001\r\n\"umms\"=dword:00000001\r\n\"Appro\"=dword:00000000\r\n");
}

INSTANTIATE_TEST_SUITE_P(Names, ModesetRegFile,
                         testing::Values(FileCase{"output", "output.reg"}, FileCase{"x.reg", "x.reg"},
                                         FileCase{"X.REG", "X.REG.reg"}, FileCase{"abc", "abc"}));

TEST(ModesetRegFileTcp, HoldsTheTcpValuesToo) {
  WorkInRoot();
  StoreAll();
  RunModeset({"-zelvaport", "-regfile", "tcp.reg", "-tcpmm"}, {"type 2276 50000", "click 1"});
  EXPECT_EQ(kvttest::readFile(plat::hostPath("tcp.reg")),
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvat\\SVManager]\r\n"
            "\"SecureMgmt\"=dword:00000000\r\n\"LocalModeOnly\"=dword:00000000\r\n"
            "\"ProcRmReqs\"=dword:00000001\r\n\"umms\"=dword:00000001\r\n\"Appro\"=dword:00000000\r\n"
            "\"IpPort\"=dword:0000c350\r\n\"MgmtHost\"=\"mgr.example\"\r\n\"RestrictMH\"=dword:00000001\r\n");
}

// The import file is written beside its name and put in its place: a link
// at the name is replaced, never written through, and a folder reached
// through a link is none to write into.
TEST(ModesetRegFileLinks, NeverWriteThroughALink) {
  const std::filesystem::path outside =
      plat::systemRoot().parent_path() / (plat::systemRoot().filename().string() + "-outside");
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "target.reg") << "outside";
  std::filesystem::create_directories(plat::hostPath("C:\\"));
  std::filesystem::create_symlink(outside / "target.reg", plat::hostPath("C:\\link.reg"));
  std::filesystem::create_directory_symlink(outside, plat::hostPath("C:\\linked"));

  RunModeset({"-zelvaport", "-regfile", "C:\\link.reg"}, {"click 1"});
  EXPECT_EQ(kvttest::readFile(outside / "target.reg"), "outside");
  EXPECT_FALSE(std::filesystem::is_symlink(plat::hostPath("C:\\link.reg")));
  EXPECT_EQ(kvttest::readFile(plat::hostPath("C:\\link.reg")).rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
  EXPECT_TRUE(BoxTexts().empty());

  RunModeset({"-zelvaport", "-regfile", "C:\\linked\\target.reg"}, {"click 1"});
  EXPECT_EQ(kvttest::readFile(outside / "target.reg"), "outside");
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Unable to save user settings. Default values will be used."}));
  std::filesystem::remove_all(outside);
}

TEST(ModesetProgram, TakesTheUsersActionsFromItsScriptFile) {
  const std::filesystem::path script = plat::rootPath("actions.txt");
  std::ofstream(script) << "# choose Full Management, read-only\nclick 1000\nclick 1005\nshow\nclick 1\n";
  plat::SpawnOptions options;
  options.extraEnv[ui::kScriptEnv] = script.string();
  options.stdoutPath = plat::rootPath("modeset.out").string();
  const int pid = plat::spawnProcess({(kvttest::stageDir() / "Modeset").string(), "-ZELVAPORT"}, options);
  ASSERT_GT(pid, 0);
  int code = -1;
  ASSERT_TRUE(plat::waitProcess(pid, 60000, &code));
  EXPECT_EQ(reg::getDword(kHklm, kKey, "LocalModeOnly"), 0u);
  EXPECT_EQ(reg::getDword(kHklm, kKey, "ProcRmReqs"), 1u);
  EXPECT_EQ(reg::getDword(kHklm, kKey, "Appro"), 1u);
  EXPECT_EQ(reg::getDword(kHklm, kKey, "IpPort"), std::nullopt);  // the form without TCP/IP
  EXPECT_NE(kvttest::readFile(plat::rootPath("modeset.out")).find("1000 radio \"Full Management\" checked"),
            std::string::npos);
}

// A script that leaves a question unanswered, or names a control the
// dialog has not, ends the program with one line naming the script line.
TEST(ModesetProgram, AScriptOutOfStepEndsItWithoutWritingAnything) {
  struct Row {
    std::vector<std::string> words;
    const char* script;
    std::string fault;  // after "KVT_UI_SCRIPT <file> "
  };
  const std::vector<Row> rows = {
      {{"-zelvaport", "-tcpmm"}, "type 2276 1024\nclick 1\n",
       "ended after line 2 while the box \"The TCP/IP port number is in the range of IANA reserved ports. You "
       "should enter a port number above 49150. Are you sure you want to use this port number?\" waited for yes/no"},
      {{"-zelvaport", "-tcpmm"}, "click 2266\ntype 2247 host.invalid\nclick 1\nclick 1\n",
       "line 4: the box \"The management host cannot be found on the nextwork.  Do you want to configure this host "
       "anyway?\" waits for yes/no, not \"click 1\""},
      {{"-zelvaport"}, "click 1000\nclick 9999\nclick 1\n",
       "line 2: no control 9999 in the dialog \"Solvanta\u2122 Manager Management Mode\""},
      {{"-zelvaport"}, "click 1000\n", "ended after line 1 with the dialog \"Solvanta\u2122 Manager Management Mode\" open"},
  };
  for (const Row& row : rows) {
    const std::filesystem::path script = plat::rootPath("actions.txt");
    std::ofstream(script, std::ios::trunc) << row.script;
    const std::filesystem::path out = plat::rootPath("modeset.out");
    std::filesystem::remove(out);
    plat::SpawnOptions options;
    options.extraEnv[ui::kScriptEnv] = script.string();
    options.stdoutPath = out.string();
    options.stderrToStdout = true;
    std::vector<std::string> argv{(kvttest::stageDir() / "Modeset").string()};
    argv.insert(argv.end(), row.words.begin(), row.words.end());
    const int pid = plat::spawnProcess(argv, options);
    ASSERT_GT(pid, 0);
    int code = -1;
    ASSERT_TRUE(plat::waitProcess(pid, 60000, &code));
    EXPECT_NE(code, 0) << row.script;
    std::vector<std::string> said;
    std::istringstream lines(kvttest::readFile(out));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Modeset:", 0) == 0) said.push_back(line);
    EXPECT_EQ(said, (std::vector<std::string>{"Modeset: KVT_UI_SCRIPT " + script.string() + " " + row.fault +
                                              "; nothing was written"}));
    EXPECT_TRUE(ValueNames().empty()) << row.script;
  }
}

// A script file that cannot be read ends the program with one line that
// says so, before the dialog takes any action.
TEST(ModesetProgram, AScriptThatCannotBeReadIsSaidSo) {
  const std::filesystem::path folder = plat::rootPath("scripts");
  std::filesystem::create_directories(folder);
  const struct {
    std::filesystem::path script;
    const char* reason;
  } rows[] = {
      {plat::rootPath("no-such-actions.txt"), "No such file or directory"},
      {folder, "Is a directory"},
  };
  for (const auto& row : rows) {
    const std::filesystem::path out = plat::rootPath("modeset.out");
    std::filesystem::remove(out);
    plat::SpawnOptions options;
    options.extraEnv[ui::kScriptEnv] = row.script.string();
    options.stdoutPath = out.string();
    options.stderrToStdout = true;
    const int pid = plat::spawnProcess({(kvttest::stageDir() / "Modeset").string(), "-zelvaport"}, options);
    ASSERT_GT(pid, 0);
    int code = -1;
    ASSERT_TRUE(plat::waitProcess(pid, 60000, &code));
    EXPECT_EQ(code, 1);
    std::vector<std::string> said;
    std::istringstream lines(kvttest::readFile(out));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Modeset:", 0) == 0) said.push_back(line);
    EXPECT_EQ(said, (std::vector<std::string>{"Modeset: KVT_UI_SCRIPT " + row.script.string() + " cannot be read: " +
                                              row.reason + "; nothing was written"}));
    EXPECT_TRUE(ValueNames().empty());
  }
}

TEST(ModesetCommandLine, ErrorsShowTheirBoxAndEndWithoutADialog) {
  struct Row {
    std::vector<std::string> words;
    const char* box;  // null: ends at once without one
  };
  const std::vector<Row> rows = {
      {{"-regfile", "-tcpmm"}, nullptr},
      {{}, nullptr},
      {{"-zelvaport", "-regfile", "-tcpmm"}, "ERROR: Reg filename not specified!!!"},
      {{"-ZELVAPORT", "-regfile"}, "ERROR: Reg filename not specified!!!"},
      {{"-zelvaport", "-regfile", std::string(501, 'n')}, "ERROR: Reg filename too long!!!"},
      {{"-frmmanager", "-other"}, "ERROR: Bad arg!!!"},
  };
  size_t seen = 0;
  for (const Row& row : rows) {
    RunModeset(row.words, {"click 1"});
    const auto journal = ui::journal();
    ASSERT_EQ(journal.size(), seen + (row.box ? 1 : 0));
    if (!row.box) continue;
    const ui::JournalEntry& box = journal.back();
    EXPECT_EQ(box.kind, "messagebox");
    EXPECT_EQ(box.title, "MODESET");
    EXPECT_EQ(box.owner, "");
    EXPECT_EQ(box.text, row.box);
    EXPECT_EQ(box.style, ui::kMbIconError);
    seen = journal.size();
  }
  EXPECT_TRUE(ValueNames().empty());
}

TEST(ModesetControls, StrictlyLocalEmptiesTheTcpFieldsAndAnotherModeBringsThemBack) {
  modeset::CModesetApp app;
  app.tcpForm = true;
  modeset::CModesetDlg dlg(app);
  dlg.OnInitDialog();
  ui::Dialog& d = dlg.dialog();
  ASSERT_TRUE(d.apply("click 2266", [&](int c) { dlg.OnCommand(c); }));
  ASSERT_TRUE(d.apply("type 2247 mgr.example", [&](int c) { dlg.OnCommand(c); }));
  ASSERT_TRUE(d.apply("type 2276 50000", [&](int c) { dlg.OnCommand(c); }));
  d.apply("click 1004", [&](int c) { dlg.OnCommand(c); });
  for (int control : {id::kTcpEnable, id::kPortEdit, id::kRegister, id::kHostEdit, id::kExclude})
    EXPECT_FALSE(d.enabled(control)) << control;
  EXPECT_FALSE(d.checked(id::kTcpEnable));
  EXPECT_FALSE(d.checked(id::kRegister));
  EXPECT_EQ(d.text(id::kPortEdit), u"");
  EXPECT_EQ(d.text(id::kHostEdit), u"");
  EXPECT_EQ(toUtf8(d.text(id::kTcpEnable)), "Enable TCP/IP Management");
  EXPECT_FALSE(d.enabled(id::kReadOnly));

  d.apply("click 1000", [&](int c) { dlg.OnCommand(c); });
  EXPECT_TRUE(d.checked(id::kTcpEnable));
  EXPECT_TRUE(d.checked(id::kRegister));
  EXPECT_EQ(d.text(id::kPortEdit), u"50000");
  EXPECT_EQ(d.text(id::kHostEdit), u"mgr.example");
  EXPECT_TRUE(d.enabled(id::kHostEdit));
  EXPECT_TRUE(d.enabled(id::kReadOnly));
  EXPECT_EQ(toUtf8(d.text(id::kTcpEnable)), "Enable TCP/IP  Management (of/from remote hosts)");

  // Management Host forces TCP/IP on and leaves no registration.
  d.apply("click 2274", [&](int c) { dlg.OnCommand(c); });
  EXPECT_FALSE(d.checked(id::kTcpEnable));
  d.apply("click 1006", [&](int c) { dlg.OnCommand(c); });
  EXPECT_TRUE(d.checked(id::kTcpEnable));
  EXPECT_FALSE(d.enabled(id::kRegister));
  EXPECT_EQ(d.text(id::kHostEdit), u"");
  EXPECT_EQ(toUtf8(d.text(id::kTcpEnable)), "Enable TCP/IP  Management  (of remote hosts - cannot be disabled)");
}

TEST(ModesetControls, SecureManagementWithAnotherModeShowsBothRadios) {
  ASSERT_EQ(reg::setDword(kHklm, kKey, "SecureMgmt", 1), 0u);
  ASSERT_EQ(reg::setDword(kHklm, kKey, "LocalModeOnly", 0), 0u);
  ASSERT_EQ(reg::setDword(kHklm, kKey, "ProcRmReqs", 1), 0u);
  modeset::CModesetApp app;
  modeset::CModesetDlg dlg(app);
  dlg.OnInitDialog();
  EXPECT_TRUE(dlg.dialog().checked(id::kSecure));
  EXPECT_TRUE(dlg.dialog().checked(id::kFullManagement));
  dlg.dialog().apply("click 1007", [&](int c) { dlg.OnCommand(c); });
  EXPECT_FALSE(dlg.dialog().checked(id::kFullManagement));
}

TEST(ModesetWrites, AFailedWriteShowsItsWarningAndTheOthersAreStillWritten) {
  ASSERT_EQ(reg::injectWriteFault("LocalModeOnly", plat::err::kAccessDenied), 0u);
  ASSERT_EQ(reg::injectWriteFault("umms", plat::err::kAccessDenied), 0u);
  RunModeset(TcpWords(), {"click 1"});
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{
                "Failed to set local management mode for application. The application will be able to manage "
                "adapters on other hosts.",
                "Failed to enable the ability for users to change the management mode from within the application."}));
  EXPECT_EQ(reg::getDword(kHklm, kKey, "LocalModeOnly"), std::nullopt);
  EXPECT_EQ(reg::getDword(kHklm, kKey, "ProcRmReqs"), 1u);
  EXPECT_EQ(reg::getDword(kHklm, kKey, "IpPort"), 23333u);
  EXPECT_EQ(ui::journal().back().kind, "closed");
  const auto boxes = ui::journal();
  EXPECT_EQ(boxes[1].title, "Solvanta\u2122 Manager");
  EXPECT_EQ(boxes[1].owner, "Solvanta\u2122 Manager Management Mode");
  EXPECT_EQ(boxes[1].style, ui::kMbIconWarning);
}

}  // namespace
