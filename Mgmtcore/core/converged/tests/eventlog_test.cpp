// An adapter's firmware event log through the manager over a small
// engine-built tree: the needed count, the 1,024-entry cache, a busy
// library, and readers on two threads.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "manager_tree_fixture.h"

namespace {

using namespace coremodel;

class EventLogTest : public coremodeltest::ManagerTreeTest {
 protected:
  void SetUp() override {
    ManagerTreeTest::SetUp();
    // The log reads the tag its adapter was made with.
    logAdapter_ = std::make_unique<CnaAdapter>(tag(ctl_), nullptr, nullptr);
    nic_.adapter = logAdapter_.get();
  }
  void entries(int count) {
    NODA_Node* log = group(ctl_, "EventLog");
    actions(log, {"RefreshEventLog", "ClearEventLog"});
    for (int i = 0; i < count; ++i) {
      NODA_Node* e = instance(log, "EventLogEntry", i);
      const std::string n = std::to_string(i);
      props(e, {{"Severity", "Warning"},
                {"Description", ("entry " + n).c_str()},
                {"SequenceNumber", n.c_str()},
                {"TimeStamp", "1700000000"},
                {"ErrorCode", "7"}});
    }
  }
  // The caller's record: a capacity and that many entries.
  struct Record {
    explicit Record(uint32_t capacity)
        : bytes(sizeof(uint32_t) + std::max<uint32_t>(capacity, 1) * sizeof(core::CnaEventLogEntry)) {
      get()->count = capacity;
    }
    core::CnaEventLogRecord* get() { return reinterpret_cast<core::CnaEventLogRecord*>(bytes.data()); }
    std::vector<uint8_t> bytes;
  };

  std::unique_ptr<CnaAdapter> logAdapter_;
};

TEST_F(EventLogTest, TooSmallARecordTellsTheCount) {
  entries(5);
  Record none(0);
  EXPECT_EQ(m_->GetEventLog(wwn(), none.get()), 7u);
  EXPECT_EQ(none.get()->count, 5u);
  Record five(5);
  ASSERT_EQ(m_->GetEventLog(wwn(), five.get()), 0u);
  EXPECT_EQ(five.get()->count, 5u);
  EXPECT_STREQ(five.get()->entries[4].Description, "entry 4");
  EXPECT_EQ(five.get()->entries[4].SequenceNumber, 4u);
  EXPECT_EQ(five.get()->entries[4].ErrorCode, 7u);
  EXPECT_EQ(logAdapter_->eventLog.GetCount(), 0u) << "the cache is emptied after each copy";
  EXPECT_EQ(m_->GetEventLog(wwn(), nullptr), 1u);
  const uint8_t unknown[8] = {1};
  EXPECT_EQ(m_->GetEventLog(unknown, five.get()), 2u);
}

TEST_F(EventLogTest, TheCacheHoldsAtMost1024Entries) {
  entries(1100);
  Record all(1100);
  ASSERT_EQ(m_->GetEventLog(wwn(), all.get()), 0u);
  EXPECT_EQ(all.get()->count, 1024u);
}

TEST_F(EventLogTest, ABusyLibraryIsNotAnEmptyLog) {
  entries(3);
  answer("RefreshEventLog", {{14, 14, "busy"}});
  Record three(3);
  EXPECT_EQ(m_->GetEventLog(wwn(), three.get()), 64u);
  ASSERT_EQ(m_->GetEventLog(wwn(), three.get()), 0u);
  EXPECT_EQ(three.get()->count, 3u);
}

TEST_F(EventLogTest, TwoReadersEachGetOneCopy) {
  entries(20);
  std::vector<Record> records;
  records.emplace_back(40);
  records.emplace_back(40);
  std::vector<uint32_t> statuses(2, 99);
  std::vector<std::thread> readers;
  for (int t = 0; t < 2; ++t)
    readers.emplace_back([&, t] { statuses[t] = m_->GetEventLog(wwn(), records[t].get()); });
  for (auto& r : readers) r.join();
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(statuses[t], 0u);
    EXPECT_EQ(records[t].get()->count, 20u) << "not doubled by the other reader";
    EXPECT_STREQ(records[t].get()->entries[19].Description, "entry 19");
  }
}

}  // namespace
