#include "boards/Registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

namespace {

constexpr boards::Wwn kJoined = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0x01};
constexpr boards::Wwn kUnjoined = {0x10, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0x02};
constexpr boards::Wwn kFunction = {0x20, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0x03};
constexpr boards::Wwn kStranger = {0x20, 0x00, 0x00, 0x1F, 0x2B, 0x00, 0x00, 0x99};

// The converged-adapter manager's answers for one function, number 256.
class OneFunction : public boards::FunctionDirectory {
 public:
  int32_t NumberOf(const uint8_t* wwn) const override {
    return std::memcmp(wwn, kFunction.data(), 8) == 0 ? 256 : -1;
  }
  uint32_t WwnOf(int32_t number, uint8_t* wwn) const override {
    if (number != 256) return 106;
    std::memcpy(wwn, kFunction.data(), 8);
    return 0;
  }
  uint32_t FamilyOf(int32_t number) const override { return number == 256 ? 0x40 : 0; }
  uint32_t PciIdsOf(int32_t, boards::PciIds&) const override { return 1; }
};

// Board 0 joined with kJoined, board 1 scanned but not joined (its adapter
// record carries kUnjoined), and the one converged function.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    boards::Update([](boards::Table& t) {
      t = boards::Table{};
      boards::Board& joined = t.Slot(0);
      joined.joined = true;
      joined.wwpn = kJoined;
      joined.family = 0x22;
      joined.location.scsiPort = 3;
      boards::Board& unjoined = t.Slot(1);
      unjoined.location.scsiPort = 4;
      std::memcpy(unjoined.location.portWwn, kUnjoined.data(), 8);
      t.joined = true;
    });
    boards::SetFunctionDirectory(std::make_shared<OneFunction>());
  }
  void TearDown() override {
    boards::SetFunctionDirectory(nullptr);
    boards::Update([](boards::Table& t) { t = boards::Table{}; });
  }
};

TEST_F(Registry, ResolvesJoinedBoardsAndConvergedFunctionsOnly) {
  struct Row {
    const char* name;
    const boards::Wwn* wwn;
    int32_t number;
    bool board;
  };
  const Row rows[] = {
      {"joined board", &kJoined, 0, true},
      {"board without the join", &kUnjoined, -1, false},
      {"converged function", &kFunction, 256, false},
      {"no port of this host", &kStranger, -1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const boards::Port port = boards::Resolve(row.wwn->data());
    EXPECT_EQ(port.number, row.number);
    EXPECT_EQ(static_cast<bool>(port.board), row.board);
    EXPECT_EQ(port.wwn, row.wwn->data());
    EXPECT_EQ(static_cast<bool>(boards::Find(row.wwn->data())), row.board);
    EXPECT_EQ(boards::NumberOfWwn(row.wwn->data()), row.number);
  }
  EXPECT_EQ(boards::Resolve(nullptr).number, -1);
}

TEST_F(Registry, NumbersGiveTheirWwnAndFamily) {
  uint8_t wwn[8] = {};
  EXPECT_EQ(boards::WwnOfNumber(0, wwn), 0);
  EXPECT_EQ(0, std::memcmp(wwn, kJoined.data(), 8));
  EXPECT_EQ(boards::WwnOfNumber(1, wwn), 1);    // scanned, not joined
  EXPECT_EQ(boards::WwnOfNumber(7, wwn), 1);    // no such board
  EXPECT_EQ(boards::WwnOfNumber(-1, wwn), 1);
  EXPECT_EQ(boards::WwnOfNumber(0, nullptr), 1);
  EXPECT_EQ(boards::WwnOfNumber(256, wwn), 0);  // the directory's answer
  EXPECT_EQ(0, std::memcmp(wwn, kFunction.data(), 8));
  EXPECT_EQ(boards::WwnOfNumber(257, wwn), 106);
  EXPECT_EQ(boards::FamilyOfNumber(0), 0x22u);
  EXPECT_EQ(boards::FamilyOfNumber(1), 0u);
  EXPECT_EQ(boards::FamilyOfNumber(256), 0x40u);
  boards::SetFunctionDirectory(nullptr);
  EXPECT_EQ(boards::WwnOfNumber(256, wwn), 2);
  EXPECT_EQ(boards::NumberOfWwn(kFunction.data()), -1);
}

// A build never changes the table others read: while one runs, another
// thread sees the published table, the building thread its draft.
TEST_F(Registry, ABuildIsSeenWholeWhenItIsPublished) {
  std::promise<void> drafted;
  std::promise<void> looked;
  std::thread builder([&] {
    boards::Update([&](boards::Table& t) {
      t.Slot(0).joined = false;
      t.Slot(2).joined = true;
      t.Slot(2).wwpn = kJoined;
      EXPECT_EQ(boards::NumberOfWwn(kJoined.data()), 2);  // the draft
      drafted.set_value();
      looked.get_future().wait();
    });
  });
  drafted.get_future().wait();
  const boards::BoardRef before = boards::Find(kJoined.data());
  EXPECT_EQ(boards::NumberOfWwn(kJoined.data()), 0);
  looked.set_value();
  builder.join();
  EXPECT_EQ(boards::NumberOfWwn(kJoined.data()), 2);
  // The old entry stays readable while a reference holds its table.
  ASSERT_TRUE(before);
  EXPECT_EQ(before->number, 0u);
  EXPECT_TRUE(before->joined);
}

// Within one request a WWN is looked up once; a table published during the
// request (a build inside it) makes the remembered answer stale.
TEST_F(Registry, ARequestLooksItsWwnUpOnceInTheSameTable) {
  const uint64_t start = boards::ResolutionsOnThisThread();
  {
    const boards::RequestScope request;
    EXPECT_EQ(boards::NumberOfWwn(kJoined.data()), 0);
    EXPECT_TRUE(boards::Find(kJoined.data()));
    {
      const boards::RequestScope inner;  // belongs to the outer request
      EXPECT_EQ(boards::Resolve(kJoined.data()).number, 0);
    }
    EXPECT_EQ(boards::NumberOfWwn(kJoined.data()), 0);
    EXPECT_EQ(boards::ResolutionsOnThisThread() - start, 1u);

    boards::Update([](boards::Table& t) {
      t.Slot(0).joined = false;
      t.Slot(3).joined = true;
      t.Slot(3).wwpn = kJoined;
    });
    EXPECT_EQ(boards::NumberOfWwn(kJoined.data()), 3);
    EXPECT_EQ(boards::ResolutionsOnThisThread() - start, 2u);
    EXPECT_EQ(boards::NumberOfWwn(kStranger.data()), -1);  // another WWN: looked up
    EXPECT_EQ(boards::ResolutionsOnThisThread() - start, 3u);
  }
  // Outside a request every lookup counts.
  boards::NumberOfWwn(kJoined.data());
  boards::NumberOfWwn(kJoined.data());
  EXPECT_EQ(boards::ResolutionsOnThisThread() - start, 5u);
}

}  // namespace
