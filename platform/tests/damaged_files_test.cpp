// The platform's files that an administrator may edit or a crash may leave
// torn: the registry hives, the event logs, the service manager's state
// files and the accounts database. Each reader gets the damaged forms of a
// well-formed file (testsupport/Damage.h) and must neither crash nor lose
// what it did read when it writes the file again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "plat/eventlog.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/security.h"
#include "plat/service.h"
#include "testsupport/Damage.h"
#include "testsupport/TempRoot.h"
#include "RootReread.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

using plattest::rereadFromDisk;

// ---- Registry hives --------------------------------------------------------

constexpr const char* kHiveSample =
    "; registry hive HKEY_LOCAL_MACHINE\n"
    "\n[SOFTWARE]\n"
    "\n[SOFTWARE\\Korvat]\n"
    "@=sz:\"default\"\n"
    "\"Text\"=sz:\"a\\\\b \\\"q\\\" \\n\\t\\x01\"\n"
    "\"Bare\"=\"exported form\"\n"
    "\"Path\"=expand:\"%SystemRoot%\\\\x\"\n"
    "\"List\"=multi:\"one\",\"two\",\"\"\n"
    "\"Count\"=dword:0000002a\n"
    "\"Big\"=qword:0123456789abcdef\n"
    "\"Blob\"=hex:00,01,fe,ff\n"
    "\"Odd\"=hex(5):01,02,03,04\n"
    "\"Empty\"=hex:\n"
    "\n[SOFTWARE\\Korvat\\Sub Key]\n"
    "\"Name\"=sz:\"value\"\n";

// Every key and value of the hive as one text, through the public calls.
void walk(const reg::Key& key, const std::string& shown, std::string& out) {
  out += "[" + shown + "]\n";
  std::string name;
  uint32_t type = 0;
  for (uint32_t i = 0; reg::enumValue(key, i, name, &type) == err::kSuccess; ++i) {
    uint32_t size = 0;
    ASSERT_EQ(reg::queryValue(key, name, nullptr, nullptr, &size), err::kSuccess);
    std::string data(size, '\0');
    ASSERT_EQ(reg::queryValue(key, name, nullptr, data.data(), &size), err::kSuccess);
    data.resize(size);
    out += name + "=" + std::to_string(type) + ":" + data + "\n";
  }
  for (uint32_t i = 0; reg::enumKey(key, i, name) == err::kSuccess; ++i) {
    reg::Key child;
    ASSERT_EQ(reg::openKey(key, name, reg::kRead, child), err::kSuccess) << name;
    walk(child, shown + "\\" + name, out);
  }
}

std::string walkHive() {
  reg::Key root;
  EXPECT_EQ(reg::openKey(reg::Hive::LocalMachine, "", reg::kRead, root), err::kSuccess);
  std::string out;
  walk(root, "", out);
  return out;
}

TEST(DamagedHive, LoadsWhatItCanAndWritesAllOfItBack) {
  kvttest::TempRoot root("hive");
  const fs::path file = reg::hiveFile(reg::Hive::LocalMachine);
  for (const auto& form : kvttest::damagedForms(kHiveSample)) {
    SCOPED_TRACE(form.what);
    writeFile(file, form.text);
    rereadFromDisk();
    const std::string loaded = walkHive();
    // A write rewrites the whole file from what was loaded: nothing of that
    // may go missing, and the file must read back the same.
    ASSERT_EQ(reg::setDword(reg::Hive::LocalMachine, "ZzAdded", "x", 1), err::kSuccess);
    rereadFromDisk();
    ASSERT_EQ(reg::deleteTree(reg::Hive::LocalMachine, "ZzAdded"), err::kSuccess);
    rereadFromDisk();
    EXPECT_EQ(walkHive(), loaded);
  }
}

// The damaged files an administrator or a crash leaves: what can be read
// stays readable, each damaged line is told (event log and damagedLines),
// and a write keeps the damaged lines where they stood and a copy of the
// damaged file beside it.
struct DamagedHiveRow {
  const char* what;
  std::string text;
  std::vector<std::pair<std::string, std::string>> readable;  // key, value name
  std::vector<std::string> damage;                            // describe() of each damaged line
  std::vector<std::string> unreadable;                        // values of SOFTWARE\Korvat\SVManager
};

void PrintTo(const DamagedHiveRow& row, std::ostream* os) { *os << row.what; }

class DamagedHiveFile : public ::testing::TestWithParam<DamagedHiveRow> {};

std::vector<std::string> describedDamage() {
  std::vector<std::string> out;
  for (const auto& d : reg::damagedLines(reg::Hive::LocalMachine)) out.push_back(reg::describe(d));
  return out;
}

std::vector<evt::Record> damageEvents(const fs::path& file) {
  std::vector<evt::Record> out;
  for (auto& r : evt::readLog("Application"))
    if (r.source == reg::kRegistryEventSource && r.eventId == reg::kDamagedHiveEventId && !r.strings.empty() &&
        r.strings[0] == file.string())
      out.push_back(std::move(r));
  return out;
}

std::vector<fs::path> damagedCopies(const fs::path& file) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(file.parent_path()))
    if (e.path().filename().string().starts_with(file.filename().string() + ".damaged-")) out.push_back(e.path());
  return out;
}

// The lines of a file, without their line ends.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    out.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

TEST_P(DamagedHiveFile, KeepsWhatItReadsToldTheDamageAndLosesNoLine) {
  const DamagedHiveRow& row = GetParam();
  kvttest::TempRoot root("hive");
  const fs::path file = reg::hiveFile(reg::Hive::LocalMachine);
  writeFile(file, row.text);
  rereadFromDisk();

  for (const auto& [key, name] : row.readable) {
    EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, key, name), 1u) << key << " " << name;
  }
  EXPECT_EQ(describedDamage(), row.damage);
  for (const std::string& name : {std::string("SecureMgmt"), std::string("IpPort"), std::string("SVManagerDir")}) {
    bool expected = std::find(row.unreadable.begin(), row.unreadable.end(), name) != row.unreadable.end();
    EXPECT_EQ(reg::valueUnreadable(reg::Hive::LocalMachine, "SOFTWARE\\Korvat\\SVManager", name), expected) << name;
  }
  auto events = damageEvents(file);
  ASSERT_EQ(events.size(), 1u);
  std::vector<std::string> listed(events[0].strings.begin() + 2, events[0].strings.end());
  EXPECT_EQ(listed, row.damage);
  EXPECT_TRUE(damagedCopies(file).empty()) << "a read writes nothing";

  // One write: the damaged lines stay, the damaged file is kept beside it.
  std::vector<std::string> damagedText;
  for (const auto& d : reg::damagedLines(reg::Hive::LocalMachine)) damagedText.push_back(linesOf(row.text).at(d.line - 1));
  ASSERT_EQ(reg::setDword(reg::Hive::LocalMachine, "ZzAdded", "x", 1), err::kSuccess);
  const auto copies = damagedCopies(file);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(kvttest::readFile(copies[0]), row.text);
  const std::vector<std::string> written = linesOf(kvttest::readFile(file));
  for (const std::string& line : damagedText) {
    std::string shown = line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
    EXPECT_NE(std::find(written.begin(), written.end(), shown), written.end()) << "lost: " << shown;
  }

  // Read again from the file: the same values and damage (at the lines it
  // now has), and later writes make no second copy.
  rereadFromDisk();
  for (const auto& [key, name] : row.readable) EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, key, name), 1u);
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, "ZzAdded", "x"), 1u);
  const auto again = reg::damagedLines(reg::Hive::LocalMachine);
  ASSERT_EQ(again.size(), row.damage.size());
  for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(written.at(again[i].line - 1), damagedText[i].substr(0, damagedText[i].find_last_not_of('\r') + 1));
  ASSERT_EQ(reg::deleteTree(reg::Hive::LocalMachine, "ZzAdded"), err::kSuccess);
  EXPECT_EQ(damagedCopies(file).size(), 1u);
  EXPECT_EQ(reg::damagedLines(reg::Hive::LocalMachine).size(), row.damage.size());
}

constexpr char kGarbageHive[] =
    "[SOFTWARE\\Korvat\\SVManager]\n"
    "\"IpPort\"=dword:00000001\n"
    "\x7f\x80\x00\xfe\xff garbage\n"
    "\"\x01\xff\"=hex:zz\n"
    "[\x01\x02]\n"
    "\"SecureMgmt\"=dword:00000001\n"
    "[A]\r\n"
    "\"v\"=dword:00000001\r\n";

const DamagedHiveRow kDamagedHives[] = {
    {"typo in a value",
     "[SOFTWARE\\Korvat\\SVManager]\n"
     "\"IpPort\"=dword:00000001\n"
     "\"SecureMgmt\"=dword:0000001g\n"
     "\"SVManagerDir\"=dword:00000001\n",
     {{"SOFTWARE\\Korvat\\SVManager", "IpPort"}, {"SOFTWARE\\Korvat\\SVManager", "SVManagerDir"}},
     {"line 3: the value \"SecureMgmt\" of [SOFTWARE\\Korvat\\SVManager] could not be read"},
     {"SecureMgmt"}},
    {"header without ]",
     "[SOFTWARE\\Korvat]\n"
     "\"Kept\"=dword:00000001\n"
     "[SOFTWARE\\Korvat\\SVManager\n"
     "\"SecureMgmt\"=dword:00000001\n"
     "junk\n"
     "[SOFTWARE\\Other]\n"
     "\"After\"=dword:00000001\n",
     {{"SOFTWARE\\Korvat", "Kept"}, {"SOFTWARE\\Other", "After"}},
     {"line 3: a section header that could not be read; the lines below it belong to no key",
      "line 4: the value \"SecureMgmt\" below a section header that could not be read belongs to no key",
      "line 5 below a section header that could not be read belongs to no key"},
     {"SecureMgmt"}},
    {"binary garbage",
     std::string(kGarbageHive, sizeof kGarbageHive - 1),
     {{"SOFTWARE\\Korvat\\SVManager", "IpPort"}, {"A", "v"}},
     {"line 3 of [SOFTWARE\\Korvat\\SVManager] could not be read",
      "line 4: the value \"?\xEF\xBF\xBD\" of [SOFTWARE\\Korvat\\SVManager] could not be read",
      "line 5: a section header that could not be read; the lines below it belong to no key",
      "line 6: the value \"SecureMgmt\" below a section header that could not be read belongs to no key"},
     {"SecureMgmt"}},
    {"truncated last line",
     "[SOFTWARE\\Korvat\\SVManager]\n"
     "\"IpPort\"=dword:00000001\n"
     "\"SVManagerDir\"=sz:\"C:\\\\Program Fi",
     {{"SOFTWARE\\Korvat\\SVManager", "IpPort"}},
     {"line 3: the value \"SVManagerDir\" of [SOFTWARE\\Korvat\\SVManager] could not be read"},
     {"SVManagerDir"}},
};

INSTANTIATE_TEST_SUITE_P(Registry, DamagedHiveFile, ::testing::ValuesIn(kDamagedHives), [](const auto& info) {
  std::string name = info.param.what;
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

TEST(DamagedHive, KeysNestAtMost512Deep) {
  kvttest::TempRoot root("hive");
  auto path = [](size_t depth) {
    std::string p = "k";
    for (size_t i = 1; i < depth; ++i) p += "\\k";
    return p;
  };
  // A hand-made section nested far deeper is skipped, not followed down.
  writeFile(reg::hiveFile(reg::Hive::LocalMachine), "[" + path(200000) + "]\n\"v\"=dword:00000001\n[ok]\n\"v\"=dword:00000002\n");
  rereadFromDisk();
  EXPECT_EQ(reg::getDword(reg::Hive::LocalMachine, "ok", "v"), 2u);
  EXPECT_FALSE(reg::keyExists(reg::Hive::LocalMachine, "k"));

  reg::Key key;
  EXPECT_EQ(reg::createKey(reg::Hive::LocalMachine, path(512), reg::kAllAccess, key), err::kSuccess);
  EXPECT_EQ(reg::createKey(reg::Hive::LocalMachine, path(513), reg::kAllAccess, key), err::kInvalidParameter);
  EXPECT_EQ(reg::setDword(reg::Hive::LocalMachine, path(100000), "v", 1), err::kInvalidParameter);
  rereadFromDisk();
  EXPECT_TRUE(reg::keyExists(reg::Hive::LocalMachine, path(512)));
}

// ---- Event logs ------------------------------------------------------------

TEST(DamagedEventLog, ReadsTheWholeRecordsAndNumbersOnFromThem) {
  kvttest::TempRoot root("evt");
  Handle source = evt::registerEventSource("KvtDamage");
  ASSERT_NE(source, kNullHandle);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(evt::reportEvent(source, 1, 0, 100 + i, {"text \xC3\xA9", "two"}, "\x01\x02", 2));
  const fs::path file = systemRoot() / "eventlog" / "Application.jsonl";
  const std::string sample = kvttest::readFile(file);
  ASSERT_EQ(evt::readLog("Application").size(), 3u);

  for (const auto& form : kvttest::damagedForms(sample)) {
    SCOPED_TRACE(form.what);
    writeFile(file, form.text);
    const auto before = evt::readLog("Application");
    uint64_t highest = 0;
    for (const auto& r : before) highest = std::max(highest, r.number);
    ASSERT_TRUE(evt::reportEvent(source, 4, 0, 7, {"after"}, nullptr, 0));
    const auto after = evt::readLog("Application");
    // What was readable stays readable (a whole record on a torn last line
    // comes back once the writer ends that line), the new record comes
    // last, and no number is given twice.
    ASSERT_GE(after.size(), before.size() + 1);
    EXPECT_EQ(after.back().eventId, 7u);
    EXPECT_GT(after.back().number, highest);
    std::set<uint64_t> numbers;
    for (const auto& r : after) EXPECT_TRUE(numbers.insert(r.number).second) << r.number;
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].number, before[i].number);
  }
  evt::deregisterEventSource(source);
}

TEST(DamagedEventLog, FieldsOutOfRangeAreNotTakenForValues) {
  kvttest::TempRoot root("evt");
  const fs::path file = systemRoot() / "eventlog" / "Application.jsonl";
  struct Row {
    const char* line;
    size_t records;
  };
  const Row rows[] = {
      {R"({"number":1e300,"eventId":1})", 0},              // no whole number: no record
      {R"({"number":-1,"eventId":1})", 0},
      {R"({"number":18446744073709551615})", 0},             // the next number would wrap
      {R"({"number":"5"})", 0},
      {R"({"number":5,"type":1e300,"eventId":-3,"processId":4294967296})", 1},
      {R"({"number":5,"strings":[1,2]})", 0},
      {R"({"number":5,"data":"zz01"})", 1},
      {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    writeFile(file, std::string(row.line) + "\n");
    const auto records = evt::readLog("Application");
    ASSERT_EQ(records.size(), row.records);
    for (const auto& r : records) {
      EXPECT_EQ(r.type, 0u);
      EXPECT_EQ(r.eventId, 0u);
      EXPECT_EQ(r.processId, 0u);
    }
  }
  // A log of deep nesting is read without running the stack out.
  writeFile(file, std::string(200000, '[') + "\n" + std::string(200000, '{') + "\n");
  EXPECT_TRUE(evt::readLog("Application").empty());
}

// ---- Service state files ---------------------------------------------------

TEST(DamagedServiceState, ReadsAsStopped) {
  kvttest::TempRoot root("scm");
  svc::Config config;
  config.name = "KvtDamaged";
  config.commandLine = "/bin/true";
  ASSERT_EQ(svc::install(config), err::kSuccess);
  const fs::path file = systemRoot() / "scm" / "state" / "kvtdamaged.json";
  const std::string sample =
      "{\n \"token\": \"t\",\n \"pid\": 999999999,\n \"startTime\": 5,\n \"connected\": true,\n \"state\": 4,\n"
      " \"controlsAccepted\": 1,\n \"win32ExitCode\": 0,\n \"serviceExitCode\": 0,\n \"checkpoint\": 0,\n"
      " \"waitHint\": 0,\n \"controlSeq\": 2,\n \"controlAck\": 1,\n \"pending\": [1]\n}\n";
  auto forms = kvttest::damagedForms(sample);
  forms.push_back({"float pid", R"({"pid":1e300,"state":4})"});
  forms.push_back({"negative state", R"({"pid":-1,"state":-4,"pending":[-1,1e300,"x"]})"});
  for (const auto& form : forms) {
    SCOPED_TRACE(form.what);
    writeFile(file, form.text);
    svc::StatusInfo status;
    ASSERT_EQ(svc::queryStatus("KvtDamaged", status), err::kSuccess);
    // No process of that state runs: whatever the file says, it is stopped.
    EXPECT_EQ(status.state, svc::kStopped);
    EXPECT_EQ(status.pid, 0);
  }
}

// ---- Accounts database -----------------------------------------------------

TEST(DamagedAccounts, AreNeitherFollowedNorWrittenOver) {
  kvttest::TempRoot root("acct");
  ASSERT_EQ(sec::addUser(sec::Scope::Local, "alice", "Secret-1"), err::kSuccess);
  ASSERT_EQ(sec::addGroupMember(sec::Scope::Local, "Administrators", "alice"), err::kSuccess);
  const std::string sample = kvttest::readFile(sec::accountsFile());
  auto forms = kvttest::damagedForms(sample, 3, 32);
  forms.push_back({"computer of the wrong kind", R"({"computer":"x"})"});
  forms.push_back({"users of the wrong kind", R"({"computer":{"users":[1,{"name":5}]}})"});
  forms.push_back({"workgroup of the wrong kind", R"({"computer":{"workgroup":7}})"});
  for (const auto& form : forms) {
    SCOPED_TRACE(form.what);
    writeFile(sec::accountsFile(), form.text);
    sec::AccountsSummary summary;
    ASSERT_EQ(sec::readAccounts(&summary), err::kSuccess);
    Status st = sec::addUser(sec::Scope::Local, "bob", "Secret-2");
    // Either the file read whole and bob joins what it held, or it is
    // damaged and stays exactly as it was.
    if (st == err::kInvalidData) {
      EXPECT_EQ(kvttest::readFile(sec::accountsFile()), form.text);
    } else {
      ASSERT_EQ(st, err::kSuccess);
      sec::AccountsSummary again;
      ASSERT_EQ(sec::readAccounts(&again), err::kSuccess);
      EXPECT_GE(again.localUsers.size(), 1u);
    }
  }
}

}  // namespace
