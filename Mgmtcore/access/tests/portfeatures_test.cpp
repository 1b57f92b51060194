/*
 * Checks the FRU VPD read, the READ_CONFIG read and the per-port feature calls against a fake core
 * and a fake driver library, so that the mailbox bytes can be inspected. A test scripts the
 * adapter's answer in zdl.classic or zdl.v2, calls the function with a board number or a WWN, and
 * then checks the status, the output and the recorded requests. Both fixtures install a default
 * answer in SetUp, which a test may replace or wrap. Changes to sli4 and portNumber are followed
 * by Publish, while changes to the feature map reach the next call without it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AdapterFakes.h"
#include "access/FruVpd.h"
#include "access/MiniportMailbox.h"
#include "access/PortFeatures.h"
#include "access/SliConfig.h"

namespace {

using namespace kvtaccess;
using accesstest::Le32;
using accesstest::PutLe32;
using accesstest::SliHeader;

const uint8_t kUnknownWwn[8] = {0x20, 0, 0, 0, 0, 0, 0, 0x99};

// Fills each 116-byte answer with the chunk's ordinal, so a byte in the caller's buffer tells
// which request delivered it: offset 232 gives 232 / 116 + 1 = 3.
class FruVpdTest : public ::testing::Test {
 protected:
  accesstest::FakeCore core;
  accesstest::FakeZdl zdl;
  void SetUp() override {
    zdl.classic = [](uint8_t* mb) {
      EXPECT_EQ(MBX_READ_FRU_VPD, mb[1]);
      const uint32_t offset = Le32(mb + 8);
      PutLe32(mb + 4, 116);
      std::memset(mb + 12, static_cast<int>(offset / 116 + 1), 116);
      return 0;
    };
  }
};

TEST_F(FruVpdTest, ReadsThirteenChunksOf116Bytes) {
  std::vector<uint8_t> vpd(kFruVpdReadBytes + 8, 0xEE);
  const uint32_t size = kFruVpdReadBytes;
  EXPECT_EQ(0, GetFRUVPD(0, vpd.data(), &size));
  ASSERT_EQ(13u, zdl.count("Classic"));
  // The last request starts at 12 * 116 = 1392. The 0xEE byte behind the buffer's 1508 bytes must
  // survive it.
  EXPECT_EQ(1392u, zdl.calls.back().word(2));
  EXPECT_EQ(13, vpd[kFruVpdReadBytes - 1]);
  EXPECT_EQ(0xEE, vpd[kFruVpdReadBytes]);
}

// The room is checked after a chunk has been fetched. Thirteen requests go out, and the last chunk
// is dropped whole instead of being cut to the 115 bytes left. A caller that gets 191 therefore
// holds a partly filled buffer.
TEST_F(FruVpdTest, ASizeOneShortFailsOnTheLastChunkAfterTwelveWereCopied) {
  std::vector<uint8_t> vpd(kFruVpdReadBytes, 0);
  const uint32_t size = kFruVpdReadBytes - 1;
  EXPECT_EQ(191, GetFRUVPD(0, vpd.data(), &size));
  EXPECT_EQ(13u, zdl.count("Classic"));
  EXPECT_EQ(12, vpd[12 * 116 - 1]);
  EXPECT_EQ(0, vpd[12 * 116]);
}

TEST_F(FruVpdTest, MailboxFailuresAndArguments) {
  std::vector<uint8_t> vpd(kFruVpdReadBytes);
  const uint32_t size = kFruVpdReadBytes;
  EXPECT_EQ(4, GetFRUVPD(0, nullptr, &size));
  EXPECT_EQ(4, GetFRUVPD(0, vpd.data(), nullptr));
  // Transport result 2 becomes 251, while 1 is handed back unchanged.
  zdl.classic = [](uint8_t*) { return 2; };
  EXPECT_EQ(251, GetFRUVPD(0, vpd.data(), &size));
  zdl.classic = [](uint8_t*) { return 1; };
  EXPECT_EQ(1, GetFRUVPD(0, vpd.data(), &size));
}

TEST_F(FruVpdTest, ReadConfigNeedsAnSli4BoardAndRecordsAFailure) {
  uint8_t reply[kReadConfigReply];
  core.boards[0].sli4 = false;
  core.Publish();
  EXPECT_EQ(1, ReadConfig4(0, reply));
  EXPECT_TRUE(zdl.calls.empty());
  core.boards[0].sli4 = true;
  core.Publish();
  zdl.v2 = [](uint8_t* mb, uint32_t words) {
    EXPECT_EQ(64u, words);
    mb[2] = 0x33;
    return 2;
  };
  EXPECT_EQ(2, ReadConfig4(0, reply));
  EXPECT_EQ(MBX_READ_CONFIG, LastMbxCommand());
  EXPECT_EQ(0x33, LastMbxStatus());
  zdl.v2 = [](uint8_t* mb, uint32_t) {
    PutLe32(mb + 4, 1u << 30);
    // The reply starts at mailbox word 1, so mailbox byte 255 lands at 255 - 4 = 251.
    mb[255] = 0x77;
    return 0;
  };
  EXPECT_EQ(0, ReadConfig4(0, reply));
  EXPECT_EQ(1u << 30, Le32(reply));
  EXPECT_EQ(0x77, reply[251]);
}

class PortFeaturesTest : public ::testing::Test {
 protected:
  accesstest::FakeCore core;
  accesstest::FakeZdl zdl;
  const uint8_t* wwn() { return core.boards[0].wwn; }
  // The adapter: topology word 2 carries FEC, set-features are recorded.
  uint32_t topologyWord2 = 0;
  std::vector<std::pair<uint32_t, uint32_t>> setFeatures;  // id, parameter
  // Bit 0 of the query answer means supported, bit 1 means enabled.
  uint32_t dportAnswer = 0x3;
  void SetUp() override {
    core.boards[0].features = {{kFeatureFecEnable, 1}, {kFeatureFaPwwn, 1}, {kFeatureDynamicDPort, 1}};
    zdl.v2 = [this](uint8_t* mb, uint32_t) {
      // The topology command is answered ahead of the SLI header checks, as its reply is laid out
      // in plain mailbox words.
      if (mb[1] == 0x95) {
        PutLe32(mb + 8, topologyWord2);
        return 0;
      }
      uint8_t* h = SliHeader(mb);
      if (h[0] == COMMON_SET_FEATURES) setFeatures.emplace_back(Le32(h + 16), Le32(h + 24));
      if (h[0] == FCOE_SET_DPORT_MODE && ((Le32(h + 16) >> 1) & 7) == kDPortQuery) PutLe32(h + 16, dportAnswer);
      return 0;
    };
  }
};

// Bit 13 of topology word 2 says that FEC is already active, so the set request is skipped and the
// call still succeeds.
TEST_F(PortFeaturesTest, FecSwitchSendsNothingWhenTheStateIsInPlace) {
  topologyWord2 = 0x2000;
  EXPECT_EQ(0u, SetFECFeature(wwn(), 1));
  EXPECT_TRUE(setFeatures.empty());
  uint8_t state = 9;
  EXPECT_EQ(0u, ReadFECState(wwn(), &state));
  EXPECT_EQ(1, state);
}

TEST_F(PortFeaturesTest, FecParameterCarriesThePortNumberWhenKnown) {
  struct Case {
    int port;
    uint8_t enable;
    uint32_t active;
    uint32_t parameter;
  };
  // Bit 16 carries the new state, bit 6 is set in all three rows, and the port number sits in the
  // low bits: enabling on port 2 gives 0x10000 + 0x40 + 2. Ports -1 and 63 count as unknown and
  // leave those bits 0. The active word must differ from the requested state, or nothing would be
  // sent.
  for (const Case& c : {Case{2, 1, 0, 0x00010042}, Case{-1, 0, 0x2000, 0x00000040}, Case{63, 1, 0, 0x00010040}}) {
    core.boards[0].portNumber = c.port;
    core.Publish();
    topologyWord2 = c.active;
    setFeatures.clear();
    EXPECT_EQ(0u, SetFECFeature(wwn(), c.enable));
    ASSERT_EQ(1u, setFeatures.size()) << c.port;
    EXPECT_EQ(kSetFeatureFec, setFeatures[0].first);
    EXPECT_EQ(c.parameter, setFeatures[0].second) << c.port;
  }
}

TEST_F(PortFeaturesTest, UnknownWwnGives190WithNothingSent) {
  uint8_t state = 0;
  EXPECT_EQ(190u, ReadFECState(kUnknownWwn, &state));
  EXPECT_EQ(190u, SetFECFeature(kUnknownWwn, 1));
  EXPECT_EQ(190u, SetForcedLinkSpeed(kUnknownWwn, 8));
  EXPECT_EQ(190u, ReadFaPwwnState(kUnknownWwn, &state));
  EXPECT_EQ(190u, SetFaPwwnFeature(kUnknownWwn, 1));
  EXPECT_EQ(190u, ReadDynamicDPortState(kUnknownWwn, &state));
  EXPECT_EQ(190u, SetDynamicDPortFeature(kUnknownWwn, 1));
  EXPECT_TRUE(zdl.calls.empty());
}

TEST_F(PortFeaturesTest, FeatureListSayingNoGives251) {
  // A feature listed as 0 blocks the call before any mailbox is sent. That differs from a feature
  // missing from the list, which does not stop the FA-PWWN switch.
  core.boards[0].features = {{kFeatureFecEnable, 0}, {kFeatureFaPwwn, 0}, {kFeatureDynamicDPort, 0}};
  uint8_t state = 0;
  EXPECT_EQ(251u, ReadFECState(wwn(), &state));
  EXPECT_EQ(251u, SetFaPwwnFeature(wwn(), 1));
  EXPECT_EQ(251u, ReadDynamicDPortState(wwn(), &state));
  EXPECT_TRUE(zdl.calls.empty());
  core.boards[0].features.clear();  // the lookup fails: the switch goes on
  EXPECT_EQ(0u, SetFaPwwnFeature(wwn(), 1));
  ASSERT_EQ(1u, setFeatures.size());
  EXPECT_EQ(std::make_pair(uint32_t{kSetFeatureFaPwwn}, 1u), setFeatures[0]);
}

TEST_F(PortFeaturesTest, DynamicDPortNotSupportedByTheFirmwareGives251) {
  dportAnswer = 0x2;  // enabled but not supported
  uint8_t state = 0;
  EXPECT_EQ(251u, ReadDynamicDPortState(wwn(), &state));
  dportAnswer = 0x3;
  EXPECT_EQ(0u, ReadDynamicDPortState(wwn(), &state));
  EXPECT_EQ(1, state);
}

TEST_F(PortFeaturesTest, DynamicDPortSwitchQueriesThenSets) {
  std::vector<uint32_t> words;
  // The default answer is copied before zdl.v2 is replaced; the wrapper would otherwise end up
  // calling itself.
  auto adapter = zdl.v2;
  zdl.v2 = [&, adapter](uint8_t* mb, uint32_t w) {
    uint8_t* h = SliHeader(mb);
    if (h[0] == FCOE_SET_DPORT_MODE) words.push_back(Le32(h + 16));
    return adapter(mb, w);
  };
  EXPECT_EQ(0u, SetDynamicDPortFeature(wwn(), 1));
  ASSERT_EQ(2u, words.size());
  EXPECT_EQ((kDPortQuery << 1) | 1u, words[0]);
  // The set follows even though the query answered 0x3, already enabled; unlike FEC, this switch
  // does not skip a state that is in place.
  EXPECT_EQ((1u << 4) | (kDPortSet << 1) | 1u, words[1]);
}

TEST_F(PortFeaturesTest, FaPwwnStateIsBit30OfReadConfig) {
  zdl.v2 = [](uint8_t* mb, uint32_t) {
    EXPECT_EQ(0x0B, mb[1]);
    PutLe32(mb + 4, 1u << 30);
    return 0;
  };
  uint8_t state = 0;
  EXPECT_EQ(0u, ReadFaPwwnState(wwn(), &state));
  EXPECT_EQ(1, state);
}

TEST_F(PortFeaturesTest, ConfiguredSpeedAttributeIsFoundInTheAttributeList) {
  int builds = 0;
  UpperServices upper;
  upper.buildPortAttributes = [&](const uint8_t*, uint8_t* list, uint32_t* count, uint16_t* size, uint16_t room) {
    ++builds;
    EXPECT_EQ(4096, room);
    // Two entries of 6 and 8 bytes follow the count word, which makes 18 bytes in all. The second
    // can be reached only by stepping over the first by its length.
    const uint8_t entries[] = {0x10, 0x03, 2, 0, 0xAA, 0xBB, 0x51, 0x03, 4, 0, 1, 2, 3, 4};
    PutLe32(list, 2);
    std::memcpy(list + 4, entries, sizeof entries);
    *count = 2;
    *size = 4 + sizeof entries;
    return uint8_t{0};
  };
  InstallUpperServices(upper);
  uint8_t present = 9;
  // SetUp lists no entry for this feature, so the lookup itself fails. The output is still reset
  // from 9 to 0, and a caller can tell failure from absence by the status alone.
  EXPECT_EQ(2u, HasConfiguredLinkSpeedAttr(wwn(), &present)) << "the feature lookup fails";
  EXPECT_EQ(0, present);
  core.boards[0].features[kFeatureKorsitFc] = 0;
  EXPECT_EQ(0u, HasConfiguredLinkSpeedAttr(wwn(), &present));
  EXPECT_EQ(0, present);
  EXPECT_EQ(0, builds) << "no list is built without feature 200";
  core.boards[0].features[kFeatureKorsitFc] = 1;
  EXPECT_EQ(0u, HasConfiguredLinkSpeedAttr(wwn(), &present));
  EXPECT_EQ(1, present);
}

// With an empty feature map the request still goes out, and the speed code 0x10 travels unchanged
// as the parameter.
TEST_F(PortFeaturesTest, ForcedLinkSpeedSendsTheCodeWithoutAFeatureCheck) {
  core.boards[0].features.clear();
  EXPECT_EQ(0u, SetForcedLinkSpeed(wwn(), 0x0010));
  ASSERT_EQ(1u, setFeatures.size());
  EXPECT_EQ(std::make_pair(uint32_t{kSetFeatureForcedLinkSpeed}, 0x10u), setFeatures[0]);
}

}  // namespace
