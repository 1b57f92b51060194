// The manager's operations on functions it holds: a manager built over a
// host without controllers, given hand-made adapters, ports and functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/converged/CnaMgmt.h"
#include "startup_fixture.h"

namespace {

using namespace coremodel;

// The manager is built over a host without controllers, so the functions it knows are those SetUp
// registers, each by name and by board number. The NIC has board 256, and one iSCSI function
// stands behind three logical HBAs with boards 257 to 259. The tests change fields of these
// objects and ask the manager again, which reads them through the registered pointers. Those
// objects are members of the fixture, so TearDown releases the manager before they are destroyed.
class OperationsTest : public nodatest::StartupTest {
 protected:
  void SetUp() override {
    nodatest::StartupTest::SetUp();
    prepare(simhw::LabBuilder().build());
    m_ = std::make_unique<CKvtCNAMgmt>(nullptr, std::filesystem::path());
    adapter_.tag = 7;
    adapter_.name = "KV1";
    adapter_.generation = "3";
    port_.adapter = &adapter_;
    port_.portNameNumber = 'B';
    nic_.adapter = &adapter_;
    nic_.port = &port_;
    nic_.wwn = {0x00, 0x1f, 0x2b, 0x01, 0x02, 0x03, 0, 0};
    nic_.linkSpeed = "10 Gbit/sec";
    nic_.adapterSerial = "KV1";
    m_->AddFunctionName(nic_.wwn, &nic_);
    m_->AddBoardNumber(256, &nic_);
    iscsi_.adapter = &adapter_;
    iscsi_.port = &port_;
    iscsi_.wwn = {0x00, 0x1f, 0x2b, 0x01, 0x02, 0x04, 0, 0};
    // The three names differ only in byte 6, and all of them lead to the same iSCSI object. For j
    // = 1 the tag is 101, the board 258 and byte 6 is 1; for j = 0 the name is the function's own.
    for (uint32_t j = 0; j < 3; ++j) {
      iSCSILogicalHba h;
      h.tag = 100 + j;
      h.instance = static_cast<int32_t>(j);
      h.boardNumber = 257 + j;
      h.wwn = iscsi_.wwn;
      h.wwn[6] = static_cast<uint8_t>(j);
      iscsi_.logicalHbas.push_back(h);
      m_->AddFunctionName(h.wwn, &iscsi_);
      m_->AddBoardNumber(static_cast<int32_t>(h.boardNumber), &iscsi_);
    }
  }
  void TearDown() override {
    m_.reset();
    nodatest::StartupTest::TearDown();
  }

  std::unique_ptr<CKvtCNAMgmt> m_;
  CnaAdapter adapter_{7, nullptr, nullptr};
  CnaPort port_{9, nullptr};
  NIC nic_{11, nullptr};
  iSCSI iscsi_{12, nullptr};
};

TEST_F(OperationsTest, TagsOfLogicalHbasFollowTheIndex) {
  // The index goes in as a position and comes back as the number of logical HBAs: 2 selects tag
  // 102 and returns as 3.
  uint32_t a = 0, f = 0, l = 0, index = 2;
  ASSERT_EQ(m_->GetCnaTags(iscsi_.wwn.data(), &a, &f, &l, &index), 0u);
  EXPECT_EQ(a, 7u);
  EXPECT_EQ(f, 12u);
  EXPECT_EQ(l, 102u);
  EXPECT_EQ(index, 3u);
  for (uint32_t past : {3u, 16u}) {
    // Set again on each round because the call overwrites it. Valid positions are 0 to 2, so 3 is
    // the first one past the end; the count comes back even with status 6.
    index = past;
    EXPECT_EQ(m_->GetCnaTags(iscsi_.wwn.data(), &a, &f, &l, &index), 6u) << past;
    EXPECT_EQ(index, 3u);
  }
  uint8_t wwn[8];
  // Board 258 gives the name with byte 6 equal to 1, and that name leads back to 258 rather than
  // to the function's first board.
  ASSERT_EQ(m_->GetWwnFromBoardNum(258, wwn), 0u);
  EXPECT_EQ(wwn[6], 1);
  uint32_t board = 0;
  ASSERT_EQ(m_->GetBoardNumber(wwn, &board), 0u);
  EXPECT_EQ(board, 258u);
  ASSERT_EQ(m_->GetBoardNumber(nic_.wwn.data(), &board), 0u);
  EXPECT_EQ(board, 256u);
}

// Speeds and texts never pass the caller's size and always end in a NUL.
TEST_F(OperationsTest, TextsStayInsideTheCallersBuffer) {
  char text[16];
  // The fill shows where writing stops: with a size of 8, seven characters and the NUL fit, and
  // text[8] keeps its 'x'.
  std::memset(text, 'x', sizeof text);
  ASSERT_EQ(m_->GetPortSpeed(nic_.wwn.data(), text, 0x32F, 8), 0u);
  EXPECT_STREQ(text, "10 Gbit");
  EXPECT_EQ(text[8], 'x');

  // The field counts steps of 100 Mbit/s whatever its name says, while maxBandwidth in the next
  // test counts steps of 10.
  nic_.maxBitsPerSecond = 250;  // 25000 Mbit/s
  ASSERT_EQ(m_->GetPortSpeed(nic_.wwn.data(), text, 0x330, sizeof text), 0u);
  EXPECT_STREQ(text, "25 Gbit/sec");
  nic_.maxBitsPerSecond = 0;
  ASSERT_EQ(m_->GetPortSpeed(nic_.wwn.data(), text, 0x330, sizeof text), 0u);
  EXPECT_STREQ(text, "10 Gbit/sec") << "no maximum: the link speed";

  std::memset(text, 'x', sizeof text);
  // A text is cut to fit, "KV1" to "KV" and its NUL, but the binary name below is refused when it
  // does not fit whole.
  ASSERT_EQ(m_->GetAttributeText(nic_.wwn.data(), 0x203, text, 3), 0u);
  EXPECT_STREQ(text, "KV");
  EXPECT_EQ(text[3], 'x');
  EXPECT_EQ(m_->GetAttributeText(nic_.wwn.data(), 0x302, text, 7), 1u) << "an 8-byte value into fewer bytes";
  EXPECT_EQ(m_->GetAttributeText(nic_.wwn.data(), 0x302, text, 8), 0u);
  // Compared as bytes because the name begins with a zero byte, where a string comparison would
  // stop.
  EXPECT_EQ(0, std::memcmp(text, nic_.wwn.data(), 8));
}

TEST_F(OperationsTest, BandwidthTexts) {
  struct Row {
    uint32_t units;
    const char* text;
  };
  // Both 0 and 0xFFFF mean no limit. 50 units are 500 Mbit/s; 250 are 2500, which is shown in Gbit
  // with two decimals.
  for (const Row& r : {Row{0xFFFF, "No Limit"}, Row{0, "No Limit"}, Row{50, "500 Mbit/sec"}, Row{250, "2.50 Gbit/sec"}}) {
    nic_.maxBandwidth = r.units;
    char text[32] = "";
    ASSERT_EQ(m_->GetAttributeText(nic_.wwn.data(), 0x336, text, sizeof text), 0u);
    EXPECT_STREQ(text, r.text) << r.units;
  }
}

TEST_F(OperationsTest, FeatureAnswersOfAFunction) {
  uint32_t v = 0;
  ASSERT_EQ(m_->GetFeature(nic_.wwn.data(), 400, &v), 0u);
  EXPECT_EQ(v, 1u);
  ASSERT_EQ(m_->GetFeature(nic_.wwn.data(), 402, &v), 0u);
  EXPECT_EQ(v, 1u);
  ASSERT_EQ(m_->GetFeature(nic_.wwn.data(), 401, &v), 0u);
  EXPECT_EQ(v, 0u);
  ASSERT_EQ(m_->GetFeature(nic_.wwn.data(), 28, &v), 0u);
  EXPECT_EQ(v, 1u) << "generation 3";
  // A tag without a rule still returns status 0, so only the value 255 tells the caller; an
  // unknown name fails with status 190 instead.
  ASSERT_EQ(m_->GetFeature(nic_.wwn.data(), 300, &v), 0u);
  EXPECT_EQ(v, 255u) << "no rule";
  uint8_t table[512];
  ASSERT_EQ(m_->GetFeatureList(nic_.wwn.data(), sizeof table, table), 0u);
  EXPECT_EQ(table[0], 255u);
  EXPECT_EQ(table[1], 0u);
  uint8_t unknown[8] = {1};
  EXPECT_EQ(m_->GetFeature(unknown, 400, &v), 190u);
}

TEST_F(OperationsTest, ReadPciRegistersChecksTheLength) {
  uint8_t buffer[320];
  // 318 bytes would fit the buffer, so status 4 is about the length itself. The null buffer below
  // comes with length 64 and gets status 1.
  EXPECT_EQ(m_->ReadPciRegisters(nic_.wwn.data(), buffer, 318), 4u);
  EXPECT_EQ(m_->ReadPciRegisters(nic_.wwn.data(), buffer, 62), 4u);
  EXPECT_EQ(m_->ReadPciRegisters(nic_.wwn.data(), nullptr, 64), 1u);
}

TEST_F(OperationsTest, AsicRevisionTexts) {
  iscsi_.revisionId = 0x11;
  EXPECT_EQ(m_->GetAsicRevisionText(iscsi_.wwn.data()), "E3 B1");
  // The adapter's flag changes how the function's revision is read: 0x11 was "E3 B1" before, and
  // now 16 is "B0", while 0x21 has no name and is shown as hexadecimal.
  adapter_.korsit = true;
  for (auto [r, text] : {std::pair{0, "A0"}, std::pair{16, "B0"}, std::pair{48, "P3"}, std::pair{0x21, "0x21"}}) {
    iscsi_.revisionId = static_cast<uint8_t>(r);
    EXPECT_EQ(m_->GetAsicRevisionText(iscsi_.wwn.data()), text);
  }
}

}  // namespace
