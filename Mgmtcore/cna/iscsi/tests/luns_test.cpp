// LUNs of a target: the list after a rescan, its retries over a rescan
// that builds the LUN groups anew, and one LUN by number.
#include <gtest/gtest.h>

#include <algorithm>

#include "iscsi_fixture.h"
#include "plat/clock.h"

namespace {

using namespace iscsi;
using namespace iscsitest;

class IscsiLuns : public IscsiTreeTest {
 protected:
  void SetUp() override {
    IscsiTreeTest::SetUp();
    target_ = Target(0, "iqn.target");
  }
  plat::FakeClock clock_;
  plat::ScopedClock scoped_{clock_};
  NODA_Node* target_ = nullptr;
};

TEST_F(IscsiLuns, NoLunsAndTooSmallALists) {
  List<RM_iSCSI_LunEntry> list(2);
  EXPECT_EQ(CRM_iSCSI_GetLuns(wwn(), "iqn.target", list.head()), 0u);
  EXPECT_EQ(list.head()->num_entries, 0u);
  EXPECT_EQ(list.head()->max_entries, 512u);
  for (int n = 0; n < 3; ++n) Lun(target_, n, "0000000000000000");
  g_calls.clear();
  EXPECT_EQ(CRM_iSCSI_GetLuns(wwn(), "iqn.target", list.head()), 7u);
  EXPECT_EQ(list.head()->num_entries, 3u);
  EXPECT_EQ(g_calls, (Calls{"RescanLUNs()"})) << "the count comes after the rescan";
}

// The rescan after a failed read builds new LUN groups: the listing
// enumerates again and takes the numbers of the last enumeration.
TEST_F(IscsiLuns, AFailingLunIsListedAfterTwoRescans) {
  Lun(target_, 0, "0000000000000500", "1");
  Lun(target_, 1, "0000000000003452");
  answer("LUNNumber", {{1, 0}, {1, 0}});
  List<RM_iSCSI_LunEntry> list(4);
  ASSERT_EQ(CRM_iSCSI_GetLuns(wwn(), "iqn.target", list.head()), 0u);
  EXPECT_EQ(clock_.sleptMs(), 3000u) << "two waits";
  EXPECT_EQ(g_calls, (Calls{"RescanLUNs()", "RescanLUNs()", "RescanLUNs()"}));
  ASSERT_EQ(list.head()->num_entries, 2u);
  EXPECT_EQ(list[0].LUNNumber, 5u);
  EXPECT_EQ(list[0].LUNType, 1u);
  EXPECT_EQ(list[1].LUNNumber, 0x1234u);
}

// Every failed try is followed by a rescan and a wait, the fifth too.
TEST_F(IscsiLuns, ALunThatKeepsFailingEndsAfterFiveTries) {
  Lun(target_, 0, "0000000000000500");
  answer("LUNNumber", {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}});
  List<RM_iSCSI_LunEntry> list(4);
  EXPECT_EQ(CRM_iSCSI_GetLuns(wwn(), "iqn.target", list.head()), 114u);
  EXPECT_EQ(clock_.sleptMs(), 7500u) << "five waits";
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "RescanLUNs()"), 6) << "the first and one after each try";
}

TEST_F(IscsiLuns, OneLunByNumber) {
  Lun(target_, 0, "000000000000050");  // 15 characters: number 0
  Lun(target_, 1, "0000000000000500");
  RM_iSCSI_LunProperties p{};
  ASSERT_EQ(CRM_iSCSI_GetLunProperties(wwn(), "iqn.target", 5, &p), 0u);
  EXPECT_EQ(p.LUNNumber, 5u);
  EXPECT_STREQ(p.LUNSize, "100 GB");
  EXPECT_STREQ(p.DeviceVendorName, "KORVAT");
  ASSERT_EQ(CRM_iSCSI_GetLunProperties(wwn(), "iqn.target", 0, &p), 0u);
  EXPECT_EQ(CRM_iSCSI_GetLunProperties(wwn(), "iqn.target", 0x50, &p), 108u);
  List<RM_iSCSI_LunEntry> list(4);
  ASSERT_EQ(CRM_iSCSI_GetLuns(wwn(), "iqn.target", list.head()), 0u);
  EXPECT_EQ(list[0].LUNNumber, 0u);
  EXPECT_TRUE(g_calls.size() == 1 && g_calls[0] == "RescanLUNs()") << "a lookup by number does not rescan";
}

}  // namespace
