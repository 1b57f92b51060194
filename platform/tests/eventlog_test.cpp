/*
 * Writes events through the event log calls and reads them back, checking contents, numbering, the
 * choice of log and the failures. An event takes the path register source, report, deregister, and
 * is stored as one line of a file under the root; readLog() parses those lines again. Registry
 * keys steer the writing: one names the log a source belongs to, others make calls fail on
 * request. The tests count records from the first one, so each needs to start with an empty log.
 */
#include "plat/eventlog.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "plat/clock.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;
namespace evt = plat::evt;
using plat::reg::Hive;

constexpr const char* kSource = "Korvat HBA Management";

// Register, report one event, deregister: the product's pattern.
bool writeEvent(const std::string& source, uint32_t eventId, const std::vector<std::string>& strings = {}) {
  plat::Handle h = evt::registerEventSource(source);
  if (!h) return false;
  // The result is kept so that the handle is given back even when the report fails.
  bool ok = evt::reportEvent(h, evt::kError, 0, eventId, strings);
  evt::deregisterEventSource(h);
  return ok;
}

TEST(EventLog, ReportedEventIsReadBackWhole) {
  // With a fake clock the time stamp can be compared exactly. The clock is declared before the
  // scope that installs it, so it is still there when the scope ends.
  plat::FakeClock fake;
  plat::ScopedClock scoped(fake);
  plat::Handle h = evt::registerEventSource(kSource);
  ASSERT_NE(h, plat::kNullHandle);
  // A zero byte and bytes above 0x7f, to show that binary data survives being stored in a text
  // file.
  const uint8_t raw[] = {0x00, 0x7f, 0x80, 0xff};
  // The last string is empty and must come back as a string of its own, not be dropped. The event
  // id has its top bit set and must stay unsigned.
  ASSERT_TRUE(evt::reportEvent(h, evt::kWarning, 3, 0xC0000103u, {"first", "second text", ""}, raw, sizeof raw));
  EXPECT_TRUE(evt::deregisterEventSource(h));

  auto records = evt::readLog();
  ASSERT_EQ(records.size(), 1u);
  const evt::Record& r = records[0];
  EXPECT_EQ(r.number, 1u);
  EXPECT_EQ(r.utcMicros, fake.utcMicros());
  EXPECT_EQ(r.processId, static_cast<uint32_t>(getpid()));
  EXPECT_EQ(r.log, "Application");
  EXPECT_EQ(r.source, kSource);
  EXPECT_EQ(r.type, evt::kWarning);
  EXPECT_EQ(r.category, 3);
  EXPECT_EQ(r.eventId, 0xC0000103u);
  EXPECT_EQ(r.strings, (std::vector<std::string>{"first", "second text", ""}));
  EXPECT_EQ(r.data, (std::vector<uint8_t>{0x00, 0x7f, 0x80, 0xff}));
  EXPECT_TRUE(fs::exists(plat::rootPath("eventlog/Application.jsonl")));
}

TEST(EventLog, NumbersCountUpAndStartAgainAfterClear) {
  for (uint32_t id : {1u, 2u, 3u}) ASSERT_TRUE(writeEvent(kSource, id));
  auto records = evt::readLog("application");  // log names ignore case
  ASSERT_EQ(records.size(), 3u);
  for (size_t i = 0; i < records.size(); ++i) {
    // The ids were written as 1, 2, 3, so number and id both equal the position plus one. This
    // also proves the order of reading.
    EXPECT_EQ(records[i].number, i + 1);
    EXPECT_EQ(records[i].eventId, i + 1);
  }
  evt::clearLog();
  EXPECT_TRUE(evt::readLog().empty());
  ASSERT_TRUE(writeEvent(kSource, 9));
  records = evt::readLog();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].number, 1u);
}

TEST(EventLog, TextThatIsNotUtf8IsKeptReadable) {
  // The bytes ff and fe cannot occur in UTF-8. Only the text before them is checked below, which
  // leaves open what they are replaced with.
  ASSERT_TRUE(writeEvent(kSource, 5, {std::string("bad \xff\xfe byte"), "ok"}));
  auto records = evt::readLog();
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].strings.size(), 2u);
  EXPECT_EQ(records[0].strings[1], "ok");
  EXPECT_EQ(records[0].strings[0].rfind("bad ", 0), 0u);
}

TEST(EventLog, SourceRegisteredUnderAnotherLogWritesThere) {
  // The source's key lies below the log's name, and this place alone sends its events to System. A
  // source without a key, like kSource in the other tests, writes to Application.
  std::string key = std::string(evt::kEventLogSourcesKey) + "\\System\\KvtDriverWatch";
  plat::reg::Key k;
  ASSERT_EQ(plat::reg::createKey(Hive::LocalMachine, key, plat::reg::kAllAccess, k), 0u);
  ASSERT_TRUE(writeEvent("kvtdriverwatch", 7));  // source names ignore case too
  EXPECT_TRUE(evt::readLog().empty());
  auto records = evt::readLog("System");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].log, "System");
}

TEST(EventLog, TornRecordDoesNotSpoilTheNextOnes) {
  ASSERT_TRUE(writeEvent(kSource, 1));
  {
    // A writer that died in the middle of its line.
    std::ofstream out(plat::rootPath("eventlog/Application.jsonl"), std::ios::app);
    // No line end is written, so the next writer has to start a new line or its record would be
    // glued to this one and lost.
    out << R"({"number":2,"source":"half)";
  }
  EXPECT_EQ(evt::readLog().size(), 1u);
  ASSERT_TRUE(writeEvent(kSource, 3));
  auto records = evt::readLog();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].eventId, 3u);
  // The torn line does not count: its number 2 is given to the next whole record.
  EXPECT_EQ(records[1].number, 2u);
}

TEST(EventLog, RefusesHandlesThatAreNoSource) {
  EXPECT_FALSE(evt::reportEvent(plat::kNullHandle, evt::kError, 0, 1, {}));
  EXPECT_EQ(plat::lastError(), plat::err::kInvalidHandle);
  plat::Handle h = evt::registerEventSource(kSource);
  ASSERT_NE(h, plat::kNullHandle);
  // A null data pointer with a length of 4 is refused before anything is written. Null with length
  // 0 is fine, as the reports without data show.
  EXPECT_FALSE(evt::reportEvent(h, evt::kError, 0, 1, {}, nullptr, 4));
  EXPECT_EQ(plat::lastError(), plat::err::kInvalidParameter);
  EXPECT_TRUE(evt::deregisterEventSource(h));
  EXPECT_FALSE(evt::deregisterEventSource(h));
  EXPECT_EQ(plat::lastError(), plat::err::kInvalidHandle);
  EXPECT_FALSE(evt::reportEvent(h, evt::kError, 0, 1, {}));
  EXPECT_EQ(evt::registerEventSource(""), plat::kNullHandle);
  EXPECT_EQ(plat::lastError(), plat::err::kInvalidParameter);
  EXPECT_TRUE(evt::readLog().empty());
}

TEST(EventLog, LogNamesThatAreNoFileNamesAreEmptyLogs) {
  ASSERT_TRUE(writeEvent(kSource, 1));
  for (const char* name : {"", "../eventlog/Application", ".", "a/b", "a\\b"}) {
    EXPECT_TRUE(evt::readLog(name).empty()) << name;
    // Clearing has to ignore such names as well. Taken as a path, "../eventlog/Application" would
    // lead back to the real log and wipe the record counted below.
    evt::clearLog(name);
  }
  EXPECT_EQ(evt::readLog().size(), 1u);
}

struct InjectionCase {
  const char* name;
  const char* value;     // set to 1 under the settings key
  bool otherSourceWorks;  // another source is not affected
  bool failsAtRegister;   // else the report fails
};
// Lets a failing case print its name; without it the test library would dump the bytes of the
// struct.
void PrintTo(const InjectionCase& c, std::ostream* os) { *os << c.name; }

class EventLogInjection : public ::testing::TestWithParam<InjectionCase> {};

TEST_P(EventLogInjection, FailsAsConfigured) {
  const InjectionCase& c = GetParam();
  // Set before the source is registered, since the register cases have to fail in that very call.
  ASSERT_EQ(plat::reg::setDword(Hive::LocalMachine, evt::kEventLogSettingsKey, c.value, 1), 0u);
  plat::Handle h = evt::registerEventSource(kSource);
  if (c.failsAtRegister) {
    EXPECT_EQ(h, plat::kNullHandle);
    EXPECT_EQ(plat::lastError(), plat::err::kAccessDenied);
  } else {
    ASSERT_NE(h, plat::kNullHandle);
    EXPECT_FALSE(evt::reportEvent(h, evt::kError, 0, 1, {"x"}));
    EXPECT_EQ(plat::lastError(), plat::err::kAccessDenied);
    evt::deregisterEventSource(h);
  }
  // The settings without a source name hit this source too, so nothing is logged. With a source
  // name in the setting only that source fails, and one record appears.
  EXPECT_EQ(writeEvent("Other Source", 2), c.otherSourceWorks);
  auto records = evt::readLog();
  EXPECT_EQ(records.size(), c.otherSourceWorks ? 1u : 0u);
  for (const auto& r : records) EXPECT_EQ(r.source, "Other Source");

  // Switched off again, the source works.
  ASSERT_EQ(plat::reg::setDword(Hive::LocalMachine, evt::kEventLogSettingsKey, c.value, 0), 0u);
  // The setting is looked up again on later calls, so switching it off takes effect within the
  // same process.
  EXPECT_TRUE(writeEvent(kSource, 3));
}

// The part after the underscore repeats kSource and has to change with it. The case names become
// parts of test names, which allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventLogInjection,
    ::testing::Values(InjectionCase{"registerAll", "FailRegister", false, true},
                      InjectionCase{"registerOne", "FailRegister_Korvat HBA Management", true, true},
                      InjectionCase{"reportAll", "FailReport", false, false},
                      InjectionCase{"reportOne", "FailReport_Korvat HBA Management", true, false}),
    [](const ::testing::TestParamInfo<InjectionCase>& info) { return std::string(info.param.name); });

TEST(EventLog, TwoProcessesAppendingGiveWholeRecords) {
  constexpr int kEach = 150;
  // The arguments are the source, the number of events and the tag that comes back as the first
  // string of each record.
  int a = kvttest::startHelper("evt_helper", {"Writer A", std::to_string(kEach), "a"});
  int b = kvttest::startHelper("evt_helper", {"Writer B", std::to_string(kEach), "b"});
  int codeA = -1, codeB = -1;
  ASSERT_TRUE(plat::waitProcess(a, 60000, &codeA));
  ASSERT_TRUE(plat::waitProcess(b, 60000, &codeB));
  ASSERT_EQ(codeA, 0);
  ASSERT_EQ(codeB, 0);

  auto records = evt::readLog();
  // Both writers have ended by now, so the count is final: 2 * 150 = 300.
  ASSERT_EQ(records.size(), 2u * kEach);
  std::set<uint64_t> numbers;
  std::map<std::string, int> nextIndex;  // each writer's records in its own order
  for (const auto& r : records) {
    numbers.insert(r.number);
    ASSERT_EQ(r.strings.size(), 3u);
    const std::string& tag = r.strings[0];
    EXPECT_EQ(r.source, tag == "a" ? "Writer A" : "Writer B");
    // The index starts at 0 for each tag. Records of the two writers may mix freely, but within
    // one writer none may be missing, doubled or out of order.
    EXPECT_EQ(r.strings[1], std::to_string(nextIndex[tag]++));
    // Such long lines make it likely that two unguarded appends would cut into each other.
    EXPECT_EQ(r.strings[2], std::string(4000, tag[0]));
    EXPECT_EQ(r.data.size(), 4u);
  }
  EXPECT_EQ(nextIndex["a"], kEach);
  EXPECT_EQ(nextIndex["b"], kEach);
  // 300 different numbers with 1 as the lowest and 300 as the highest leave no gap and no
  // duplicate.
  EXPECT_EQ(numbers.size(), 2u * kEach);
  EXPECT_EQ(*numbers.begin(), 1u);
  EXPECT_EQ(*numbers.rbegin(), 2u * kEach);

  // Every line of the file is one record.
  std::ifstream in(plat::rootPath("eventlog/Application.jsonl"));
  // Counts raw lines, as readLog() skips broken ones: an equal count shows that no torn or empty
  // line lies between the records.
  size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  EXPECT_EQ(lines, 2u * kEach);
}

}  // namespace
