// The settings catalogue: every row answers its default for a missing value
// and for a value of another registry type, the value itself at both ends of
// its range, and its out-of-range answer just beyond either end; only an
// ignored value is warned about.
#include "base/Settings.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CoreTestSupport.h"
#include "plat/eventlog.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "plat/text.h"

namespace core {
void PrintTo(const SettingRow& row, std::ostream* os) { *os << row.name; }
}  // namespace core

namespace {

using namespace coretest;
using core::Setting;
using core::SettingAnswer;
using core::SettingRow;
using core::SettingState;
using core::SettingType;
namespace reg = plat::reg;

// What a read of a row gives, whatever its type.
struct Answer {
  uint32_t number = 0;
  std::string text;
  std::vector<std::string> list;
  SettingState state = SettingState::Missing;
  bool unreadable = false;
  bool operator==(const Answer&) const = default;
};

void PrintTo(const Answer& a, std::ostream* os) {
  *os << "{" << a.number << ", \"" << a.text << "\", " << a.list.size() << " entries, state "
      << static_cast<int>(a.state) << (a.unreadable ? ", unreadable}" : "}");
}

Answer Read(const SettingRow& row) {
  Answer a;
  auto take = [&a](const auto& v) {
    a.state = v.state;
    a.unreadable = v.unreadable;
  };
  switch (row.type) {
    case SettingType::Dword: {
      auto v = core::ReadDword(row.id);
      a.number = v.value;
      take(v);
      break;
    }
    case SettingType::Text: {
      auto v = core::ReadText(row.id);
      a.text = v.value;
      take(v);
      break;
    }
    case SettingType::TextList: {
      auto v = core::ReadTextList(row.id);
      a.list = v.value;
      take(v);
      break;
    }
  }
  return a;
}

// The row's answer for 'answer' (the default, the out-of-range number, or
// unreadable with the default).
Answer Expected(const SettingRow& row, SettingAnswer answer, SettingState state) {
  Answer a;
  a.state = state;
  a.unreadable = answer == SettingAnswer::Unreadable;
  if (row.type == SettingType::Dword) a.number = answer == SettingAnswer::UseValue ? row.outOfRangeNumber : row.defaultNumber;
  if (row.type == SettingType::Text) a.text = row.defaultText;
  return a;
}

void RemoveValue(const SettingRow& row) {
  reg::Batch(reg::Hive::LocalMachine).deleteValue(row.key, row.name).commit();
}

// A value of the row's type whose number (or length: of the text, of the
// list's second entry) is 'n', and what it reads as when that is in range.
Answer WriteSized(const SettingRow& row, uint32_t n) {
  Answer a;
  a.state = SettingState::Stored;
  switch (row.type) {
    case SettingType::Dword:
      EXPECT_EQ(reg::setDword(reg::Hive::LocalMachine, row.key, row.name, n), 0u);
      a.number = n;
      break;
    case SettingType::Text:
      a.text = std::string(n, 'a');
      EXPECT_EQ(reg::setString(reg::Hive::LocalMachine, row.key, row.name, a.text), 0u);
      break;
    case SettingType::TextList:
      a.list = {std::string(row.minimum, '1'), std::string(n, 'f')};
      EXPECT_EQ(reg::setMultiString(reg::Hive::LocalMachine, row.key, row.name, a.list), 0u);
      break;
  }
  return a;
}

// Both ends of the row's range and the values just beyond them, where such
// a value can be written (a list entry cannot be empty).
struct Edge {
  uint32_t n;
  bool inRange;
  const char* what;
};

std::vector<Edge> Edges(const SettingRow& row) {
  std::vector<Edge> edges = {{row.maximum, true, "the top of the range"}};
  if (row.maximum != std::numeric_limits<uint32_t>::max()) edges.push_back({row.maximum + 1, false, "beyond the top"});
  if (row.minimum != row.maximum) edges.push_back({row.minimum, true, "the bottom of the range"});
  if (row.minimum > (row.type == SettingType::TextList ? 1u : 0u))
    edges.push_back({row.minimum - 1, false, "below the bottom"});
  return edges;
}

// A value of another registry type.
void WriteWrongType(const SettingRow& row) {
  if (row.type == SettingType::Dword)
    ASSERT_EQ(reg::setString(reg::Hive::LocalMachine, row.key, row.name, std::to_string(row.maximum)), 0u);
  else
    ASSERT_EQ(reg::setDword(reg::Hive::LocalMachine, row.key, row.name, 1), 0u);
}

size_t Warnings() {
  size_t n = 0;
  for (const auto& record : plat::evt::readLog()) n += record.eventId == core::kEventSettingOutOfRange;
  return n;
}

class SettingsCatalogue : public ::testing::TestWithParam<SettingRow> {
 protected:
  void SetUp() override { plat::evt::clearLog(); }
  void TearDown() override { RemoveValue(GetParam()); }
};

TEST_P(SettingsCatalogue, EachValueGivesTheRowsAnswer) {
  const SettingRow& row = GetParam();

  RemoveValue(row);
  EXPECT_EQ(Read(row), Expected(row, row.missing, SettingState::Missing)) << "missing";

  WriteWrongType(row);
  EXPECT_EQ(Read(row), Expected(row, row.missing, SettingState::WrongType)) << "another registry type";

  EXPECT_EQ(Warnings(), 0u);

  bool outOfRangeSeen = false;
  for (const Edge& edge : Edges(row)) {
    plat::evt::clearLog();
    const Answer stored = WriteSized(row, edge.n);
    if (edge.inRange) {
      EXPECT_EQ(Read(row), stored) << edge.what;
      EXPECT_EQ(Warnings(), 0u) << edge.what;
      continue;
    }
    outOfRangeSeen = true;
    EXPECT_EQ(Read(row), Expected(row, row.outOfRange, SettingState::OutOfRange)) << edge.what;
    EXPECT_EQ(Warnings(), row.outOfRange == SettingAnswer::UseDefault ? 1u : 0u)
        << edge.what << ": only a value ignored for the default is warned about";
  }
  EXPECT_TRUE(outOfRangeSeen) << "every row has values outside its range";
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsCatalogue, ::testing::ValuesIn(core::SettingRows().begin(), core::SettingRows().end()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Settings, EachValueHasOneRow) {
  std::set<std::pair<std::string, std::string>> seen;
  for (const SettingRow& row : core::SettingRows()) {
    EXPECT_TRUE(seen.insert({plat::toUpperAscii(row.key), plat::toUpperAscii(row.name)}).second) << row.name;
    EXPECT_EQ(core::FindSettingRow(plat::toUpperAscii(row.key), row.name), &row);
  }
  EXPECT_EQ(core::FindSettingRow(plat::kProductKey, "NoSuchValue"), nullptr);
}

// The agent's port, as the agent and the command-line program read it: a
// value beyond 16 bits is not cut (70000 would be 4464), it is the default
// port, and the one warning names the value in RM.LOG and the event log.
TEST(Settings, AnAgentPortBeyondSixteenBitsIsTheDefaultPortWithOneWarning) {
  plat::evt::clearLog();
  setInstallFolder();
  core::OpenRmLogFile();
  ASSERT_EQ(reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "IpPort", 70000), 0u);
  const core::SettingValue<uint32_t> port = core::ReadDword(Setting::AgentPort);
  core::CloseRmLogFile();
  EXPECT_EQ(port.value, 23333u);
  EXPECT_EQ(port.value, core::kDefaultAgentPort);
  EXPECT_EQ(port.state, SettingState::OutOfRange);
  EXPECT_FALSE(port.unreadable);
  const std::string warning =
      "The setting IpPort of HKLM\\SOFTWARE\\Korvat\\SVManager is 70000, outside its range 0-65535; 23333 is used.";
  std::vector<std::string> events;
  for (const auto& record : plat::evt::readLog())
    if (record.eventId == core::kEventSettingOutOfRange) events.insert(events.end(), record.strings.begin(), record.strings.end());
  EXPECT_EQ(events, std::vector<std::string>{warning});
  const std::string log = readFile(installFile("RM.LOG"));
  EXPECT_NE(log.find(warning), std::string::npos) << log;
  EXPECT_EQ(log.find(warning), log.rfind(warning)) << "one line";
}

// A reader with a meaning of its own for a value beyond the range (the
// discovery engine's port: 0) gets it without a warning; in range, the value.
TEST(Settings, AReadersOwnOutOfRangeAnswerWarnsOfNothing) {
  plat::evt::clearLog();
  ASSERT_EQ(reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "IpPort", 70000), 0u);
  const core::SettingValue<uint32_t> beyond = core::ReadDwordOutOfRangeAs(Setting::AgentPort, 0);
  EXPECT_EQ(beyond.value, 0u);
  EXPECT_EQ(beyond.state, SettingState::OutOfRange);
  for (const auto& record : plat::evt::readLog()) EXPECT_NE(record.eventId, core::kEventSettingOutOfRange);
  ASSERT_EQ(reg::setDword(reg::Hive::LocalMachine, plat::kProductKey, "IpPort", 30000), 0u);
  EXPECT_EQ(core::ReadDwordOutOfRangeAs(Setting::AgentPort, 0).value, 30000u);
  EXPECT_EQ(core::ReadDword(Setting::AgentPort).value, 30000u);
}

TEST(Settings, PrintersMaskTheSecretRows) {
  const SettingRow* password = core::FindSettingRow(core::kCimDefaultsKey, "password");
  ASSERT_NE(password, nullptr);
  EXPECT_TRUE(password->secret);
  EXPECT_EQ(core::SettingDisplayText(password, "\"ridu\""), "********");
  EXPECT_EQ(core::SettingDisplayText(core::FindSettingRow(core::kCimDefaultsKey, "UserName"), "\"ridu\""), "\"ridu\"");
  EXPECT_EQ(core::SettingDisplayText(nullptr, "1 (0x1)"), "1 (0x1)");
}

}  // namespace
