// The platform's files that an administrator may edit or a crash may leave
// torn: the registry hives, the event logs, the service manager's state
// files and the accounts database. Each reader gets the damaged forms of a
// well-formed file (testsupport/Damage.h) and must neither crash nor lose
// what it did read when it writes the file again.
#include <gtest/gtest.h>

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

namespace {

using namespace plat;
namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Forget this process's parsed hives, so the next call reads the files again.
void rereadFromDisk() { setSystemRoot(systemRoot()); }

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
