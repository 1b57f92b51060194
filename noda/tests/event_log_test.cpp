// The firmware event log as EventLogEntry groups: descriptions, severities,
// logs of more than one buffer, the refresh and clear actions.
#include <string>

#include "device/noda_devstate.h"
#include "diag_fixture.h"

namespace nodatest {
namespace {

using nlohmann::json;

json entries(size_t n) {
  json out = json::array();
  for (size_t i = 0; i < n; ++i)
    out.push_back({{"code", 41}, {"severity", 0}, {"sequence", i + 1}, {"time", 1000 + i}, {"args", {i % 2}}});
  return out;
}

class EventLogTest : public DiagTest {
 protected:
  void startWithLog(json log, const simhw::Lab& lab = convergedLab(), const std::string& adapter = "cna0") {
    startWith(lab, [&](json& m) { m["eventLog"] = std::move(log); }, adapter);
  }
  static std::vector<int32_t> groups() { return instances({"Vandrel0", "EventLog"}, "EventLogEntry"); }
};

TEST_F(EventLogTest, EntriesShowTheirSeverityAndDescription) {
  struct Row {
    json entry;
    const char* severity;
    std::string description;
  };
  const std::string own48(48, 'T');
  const Row rows[] = {
      {{{"code", 40}, {"severity", 2}, {"args", {1}}}, "Error", "Ethernet link is down on Port :1"},
      {{{"code", 7}, {"severity", 3}, {"args", {1, 2, 3, 4, 5}}},
       "Fatal",
       "Ioctl failed: page code:1, subsystem:2, IRB:3, status:4, addnl status:5"},
      {{{"code", 40}, {"severity", 7}, {"args", {1}}}, "INVALID SEVERITY LEVEL!", "INVALID Description!!"},
      {{{"code", 95}, {"severity", 1}, {"text", "Firmware text of its own"}}, "Warning", "Firmware text of its own"},
      // Its text fills the entry without a terminator.
      {{{"code", 300}, {"severity", 0}, {"text", own48}}, "Informational", own48},
  };
  json log = json::array();
  for (const Row& r : rows) log.push_back(r.entry);
  log[0]["sequence"] = 17;
  log[0]["time"] = 123456;
  startWithLog(log);
  ASSERT_EQ(groups().size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const std::string name = "EventLogEntry" + std::to_string(i);
    SCOPED_TRACE(name);
    EXPECT_EQ(value({"Vandrel0", "EventLog", name.c_str()}, "Severity"), rows[i].severity);
    EXPECT_EQ(value({"Vandrel0", "EventLog", name.c_str()}, "Description"), rows[i].description);
    EXPECT_EQ(value({"Vandrel0", "EventLog", name.c_str()}, "ErrorCode"),
              std::to_string(rows[i].entry["code"].get<int>()));
  }
  EXPECT_EQ(value({"Vandrel0", "EventLog", "EventLogEntry0"}, "SequenceNumber"), "17");
  EXPECT_EQ(value({"Vandrel0", "EventLog", "EventLogEntry0"}, "TimeStamp"), "123456");
}

TEST_F(EventLogTest, ALogOfMoreThanOneBufferTakesTwoReadsFromTheNextEntry) {
  startWithLog(entries(1024));
  ASSERT_EQ(run({"Vandrel0", "EventLog"}, "RefreshEventLog"), 0u);
  const auto reads = commands(2, 63);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].fields.value("eventLogStart", -1), 0);
  // 1,023 entries fit one buffer; the firmware counts from 1.
  EXPECT_EQ(reads[1].fields.value("eventLogStart", -1), 1024);
  const auto numbers = groups();
  ASSERT_EQ(numbers.size(), 1024u);
  EXPECT_EQ(value({"Vandrel0", "EventLog", "EventLogEntry1023"}, "SequenceNumber"), "1024");
}

TEST_F(EventLogTest, EntriesBeyondTheGroupCapacityFailTheRefresh) {
  startWithLog(entries(1030));
  EXPECT_EQ(run({"Vandrel0", "EventLog"}, "RefreshEventLog"), 1u);
  EXPECT_EQ(groups().size(), 1024u);
}

TEST_F(EventLogTest, AFailedReadLeavesTheLogEmpty) {
  startWithLog(entries(3));
  ASSERT_EQ(groups().size(), 3u);
  simhw::cna::injectStatus("", 2, 63, {{1, 0}});
  EXPECT_EQ(run({"Vandrel0", "EventLog"}, "RefreshEventLog"), 1u);
  EXPECT_EQ(lastCode(), 112u);
  EXPECT_TRUE(groups().empty());
}

TEST_F(EventLogTest, ClearEmptiesTheFirmwareLogAndRebuilds) {
  startWithLog(entries(3));
  ASSERT_EQ(run({"Vandrel0", "EventLog"}, "ClearEventLog"), 0u);
  EXPECT_EQ(model().value("eventLogCleared", 0), 1);
  EXPECT_TRUE(groups().empty());
  const auto clears = commands(2, 62);
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].fields.value("payloadLength", 0), 16);

  simhw::cna::injectStatus("", 2, 62, {{1, 0}});
  EXPECT_NE(run({"Vandrel0", "EventLog"}, "ClearEventLog"), 0u);
  EXPECT_EQ(lastCode(), 113u);
}

TEST_F(EventLogTest, KorsitHasNoLogAndAVirtualFunctionNoRefresh) {
  startWithLog(entries(2), korsitLab("cna1"), "cna1");
  EXPECT_EQ(run({"Vandrel0", "EventLog"}, "RefreshEventLog"), 1u);
  EXPECT_EQ(lastCode(), 259u);
  EXPECT_EQ(run({"Vandrel0", "EventLog"}, "ClearEventLog"), 1u);
  EXPECT_EQ(lastCode(), 259u);
  EXPECT_TRUE(commands(2, 63).empty());

  noda_glob.virtual_function = 1;
  EXPECT_EQ(run({"Vandrel0", "EventLog"}, "RefreshEventLog"), 1u);
  EXPECT_EQ(lastCode(), 256u);
  noda_glob.virtual_function = 0;
}

}  // namespace
}  // namespace nodatest
