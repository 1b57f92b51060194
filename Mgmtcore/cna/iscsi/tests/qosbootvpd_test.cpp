// QoS dispatch by function kind, the iSCSI boot BIOS switch and the raw VPD
// of a converged function.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cna/config/ConfigCommon.h"
#include "iscsi_fixture.h"

namespace iscsitest {
namespace {

using namespace iscsi;

// QoS requests, the boot BIOS switch and VPD reads are sent to functions whose kind is decided by
// a replaced configuration lookup. SetUp installs two callbacks, one telling whether a WWN is an
// iSCSI or a NIC function and one giving the tags of the tree's nodes. Setting featureStatus_ or
// tagStatus_ in a test makes the matching callback fail with that status from the next call on.
// TearDown has to take the callbacks out again, as they point into the fixture.
class QosBootVpd : public IscsiTreeTest {
 protected:
  void SetUp() override {
    IscsiTreeTest::SetUp();
    cnaconfig::ConfigLookup lookup;
    // An unknown WWN is no error here: the query succeeds with the value 0 for both kinds, so the
    // 106 it later gets comes from the dispatch and not from the lookup.
    lookup.feature = [this](const uint8_t* wwn, uint32_t tag, uint32_t* value) -> uint32_t {
      if (featureStatus_ != 0) return featureStatus_;
      const bool iscsi = std::memcmp(wwn, kIscsiWwn, 8) == 0;
      const bool nic = std::memcmp(wwn, kNicWwn, 8) == 0;
      *value = (tag == kFeatureIscsiFunction && iscsi) || (tag == kFeatureNicFunction && nic) ? 1 : 0;
      return 0;
    };
    // The WWN is ignored and the tags are read from the nodes at the time of the call; the first
    // and last tags are 0.
    lookup.functionTags = [this](const uint8_t*, uint32_t* c, uint32_t* p, uint32_t* l, uint32_t* i) -> uint32_t {
      if (tagStatus_ != 0) return tagStatus_;
      *c = 0;
      *p = tag(physical_);
      *l = tag(logical_);
      *i = 0;
      return 0;
    };
    cnaconfig::InstallConfigLookup(lookup);
  }
  void TearDown() override {
    // The callbacks capture this, so they are removed while the fixture and its nodes still exist;
    // left in place, a later lookup would reach a destroyed object.
    cnaconfig::ResetConfigLookup();
    IscsiTreeTest::TearDown();
  }
  uint32_t featureStatus_ = 0;
  uint32_t tagStatus_ = 0;
};

TEST_F(QosBootVpd, QosGoesByTheFunctionsKind) {
  // Nines in all six fields make a partial write to the record visible.
  core::RM_QoS untouched{9, 9, 9, 9, 9, 9};
  core::RM_QoS qos = untouched;
  EXPECT_EQ(CRM_GetQoS(kIscsiWwn, &qos), 251u);
  EXPECT_EQ(std::memcmp(&qos, &untouched, sizeof qos), 0) << "the record is left as it came";
  // This WWN is neither kIscsiWwn nor kNicWwn, so both feature queries give 0.
  const uint8_t none[8] = {0x10, 0, 0, 0x1F, 0x2B, 0, 0, 1};
  EXPECT_EQ(CRM_GetQoS(none, &qos), 106u);

  // The type has to suit the kind of function. Type 2 reaches the iSCSI side and gets 251, while
  // type 1 gets 106 there; on the NIC function type 2 gets 106, and type 1 goes on to the version,
  // where 2 gives 117.
  struct Case {
    const uint8_t* wwn;
    uint16_t version, type;
    uint32_t status;
  } cases[] = {
      {kIscsiWwn, 1, 2, 251}, {kIscsiWwn, 1, 1, 106}, {kNicWwn, 1, 2, 106},
      {kNicWwn, 2, 1, 117},   {none, 1, 1, 106},
  };
  for (const Case& c : cases) {
    const core::RM_QoS request{c.version, c.type, 0, 100, 0, 0};
    EXPECT_EQ(CRM_SetQoS(c.wwn, &request), c.status) << int(c.wwn[7]) << " type " << c.type;
  }
  EXPECT_EQ(g_calls, Calls{});
  // This comes last because it makes the feature queries that follow fail.
  featureStatus_ = 64;
  EXPECT_EQ(CRM_GetQoS(kNicWwn, &qos), 64u) << "a failed feature query is returned";
}

TEST_F(QosBootVpd, BootBiosWritesYesForAnyNonzeroValue) {
  prop(physical_, "iSCSIBIOSEnable", "no");
  EXPECT_EQ(CRM_iSCSI_SetBootBiosEnabled(kIscsiWwn, 5), 0u);
  EXPECT_EQ(CRM_iSCSI_SetBootBiosEnabled(kIscsiWwn, 0), 0u);
  EXPECT_EQ(g_calls, (Calls{"set iSCSIBIOSEnable=yes", "set iSCSIBIOSEnable=no"}));
  EXPECT_EQ(CRM_iSCSI_SetBootBiosEnabled(kNicWwn, 1), 106u);
}

TEST_F(QosBootVpd, VpdOfTheFunction) {
  NODA_Node* vpd = group(physical_, "VPD");
  // Nine texts exist and just the first has content: "4B56" becomes the two bytes 0x4B and 0x56.
  for (int i = 0; i < 9; ++i) prop(vpd, ("VPDData" + std::to_string(i)).c_str(), i == 0 ? "4B56" : "");
  std::vector<uint8_t> buffer(1536, 0xEE);
  // A capacity of 512 is too small and gives 7, yet exactly those 512 bytes are zeroed, so byte
  // 512 keeps its 0xEE.
  uint32_t length = 512;
  EXPECT_EQ(CRM_GetCNAVPD(kIscsiWwn, buffer.data(), &length), 7u);
  EXPECT_EQ(buffer[0], 0) << "the caller's bytes are cleared";
  EXPECT_EQ(buffer[511], 0);
  EXPECT_EQ(buffer[512], 0xEE);
  // The length is the capacity on entry and the number of bytes on return, here 2, so it must be
  // set again before each call.
  length = 1536;
  ASSERT_EQ(CRM_GetCNAVPD(kIscsiWwn, buffer.data(), &length), 0u);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(buffer[0], 0x4B);
  // Lookup statuses 2 and 6 are both turned into 106; 64 is passed on unchanged.
  for (uint32_t lookup : {2u, 6u, 64u}) {
    tagStatus_ = lookup;
    length = 1536;
    EXPECT_EQ(CRM_GetCNAVPD(kIscsiWwn, buffer.data(), &length), lookup == 64 ? 64u : 106u) << lookup;
  }
}

// What the VPD texts hold decides the bytes and the status: nine texts of
// digit pairs (a node value holds 255 characters: 127 pairs), a capacity
// from 1024 to 1536 bytes.
TEST_F(QosBootVpd, VpdTextsAndCapacities) {
  NODA_Node* vpd = group(physical_, "VPD");
  std::string full;
  // Pair i holds (i * 7 + 1) mod 256, so the text begins 01, 08 and ends 6C, 73. The 127 values
  // all differ, so a lost or shifted pair changes the bytes at the ends.
  for (int i = 0; i < 127; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", (i * 7 + 1) & 0xFF);
    full += pair;
  }
  // The texts are converted one after the other into one run: "0a1", "" and "4B" give 0A 01 4B,
  // length 3. Nine full texts need 9 * 127 = 1143 bytes, which fit into 1536 but not into 1100,
  // where the status is 7 and the length 0. A capacity of 1023 gives 7 and keeps the length; 1537
  // gives 4 and sets it to 0.
  struct Case {
    const char* what;
    std::vector<std::string> texts;  // VPDData0.. (the rest empty)
    uint32_t capacity;
    uint32_t status;
    uint32_t length;                     // on return
    std::vector<uint8_t> first, last;  // the first bytes, the last bytes written
    // It is false for the row with 1100 bytes too, whose buffer content is not checked.
    bool cleared;                        // nothing was converted into the buffer
  } cases[] = {
      {"an odd digit makes a byte of its own", {"0a1", "", "4B"}, 1024, 0, 3, {0x0A, 0x01, 0x4B}, {0x4B}, false},
      {"every text at its longest", std::vector<std::string>(9, full), 1536, 0, 9 * 127, {0x01, 0x08},
       {static_cast<uint8_t>((125 * 7 + 1) & 0xFF), static_cast<uint8_t>((126 * 7 + 1) & 0xFF)}, false},
      {"longest texts beyond the capacity", std::vector<std::string>(9, full), 1100, 7, 0, {}, {}, false},
      {"capacity below the least", {"4B56"}, 1023, 7, 1023, {}, {}, true},
      {"capacity above the most", {"4B56"}, 1537, 4, 0, {}, {}, true},
  };
  for (int i = 0; i < 9; ++i) prop(vpd, ("VPDData" + std::to_string(i)).c_str(), "");
  for (const Case& c : cases) {
    // All nine values are written for each row, empty ones included, so no text of the row before
    // is left over.
    for (int i = 0; i < 9; ++i)
      NODA_set_child_value(vpd, ("VPDData" + std::to_string(i)).c_str(), "%s",
                           i < static_cast<int>(c.texts.size()) ? c.texts[i].c_str() : "");
    // The buffer is larger than the largest capacity tried, 1537, so the byte just behind the
    // capacity can be checked in all rows.
    std::vector<uint8_t> buffer(1600, 0xEE);
    uint32_t length = c.capacity;
    EXPECT_EQ(CRM_GetCNAVPD(kIscsiWwn, buffer.data(), &length), c.status) << c.what;
    EXPECT_EQ(length, c.length) << c.what;
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(buffer[i], c.first[i]) << c.what << " byte " << i;
    // The place of the last bytes follows from the returned length: with 1143 they are bytes 1141
    // and 1142.
    for (size_t i = 0; i < c.last.size(); ++i)
      EXPECT_EQ(buffer[c.length - c.last.size() + i], c.last[i]) << c.what << " from the end " << i;
    if (c.cleared) {
      EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + c.capacity, 0), static_cast<long>(c.capacity))
          << c.what << ": the caller's bytes stay cleared";
    }
    EXPECT_EQ(buffer[c.capacity], 0xEE) << c.what << ": nothing past the capacity";
  }
}

}  // namespace
}  // namespace iscsitest
