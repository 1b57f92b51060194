// Gathering one port: its attributes, link state and targets.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "ScanTest.h"
#include "scan/PortGather.h"

namespace {

using scantest::AttrBuilder;
using scantest::FakeHost;
using scantest::Wwn;

// Drives the reading of a remote port against a scripted host and checks what lands in the port's
// entry. A test first scripts the fake port with the WWN kPort, then builds a CHbaEntry with the
// same WWN and calls GetRemotePortAttr, AddTargetInfo or ReadLinkState on it. The WWN is what ties
// entry and script together. Two tables cover the attribute list and the readiness of targets; the
// single tests cover retries, fallbacks and fields that a table row does not look at.
constexpr uint64_t kPort = 0x1000001f2b000101;

class Gather : public ::testing::Test {
 protected:
  // Builds an entry for a port that is not local and is marked proxy-only. The kind of the host
  // address is the one thing a test varies, because TCP and CIM hosts are treated differently.
  scan::CHbaEntry Remote(uint8_t kind) {
    RM_HostAddr handle{kind, RM_HOSTADDR_TABLE_FORM, 0, {0, 0, 0, 3}};
    HBA_info2_V4 info{};
    info.PortWWN = Wwn(kPort);
    return scan::CHbaEntry(info, 0, &handle, 1, nullptr);
  }
  scantest::FakePort& Port() { return FakeHost::Get().Port(kPort); }
  plat::FakeClock clock_;
  // Declared after clock_ because it takes a reference to it; members are destroyed in reverse
  // order, so the scope ends while the clock still exists.
  plat::ScopedClock scope_{clock_};
  scantest::ScriptedLibrary library_;
};

struct AttributeCase {
  const char* name;
  uint8_t kind;
  std::vector<uint8_t> attributes;
  // The status the attribute read reports. It can be an error while the attributes are still
  // delivered, as in the overheat row.
  uint32_t readStatus;
  int32_t result;
  // Receives the model id: attribute 0x20F with 0xE200 gives 0xE200 here.
  uint32_t nFlags;
  uint32_t link;
  // googletest finds this by argument lookup and prints the row's name in a failure instead of a
  // dump of the struct's bytes.
  friend void PrintTo(const AttributeCase& c, std::ostream* os) { *os << c.name; }
};

class PortAttributes : public Gather, public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(PortAttributes, Answer) {
  const AttributeCase& c = GetParam();
  Port().attributes = c.attributes;
  Port().attributeStatus = c.readStatus;
  scan::CHbaEntry entry = Remote(c.kind);
  // The three checks are independent, since a failing read may still have filled part of the
  // entry: NoSerialNumber returns an error but leaves 0xE200 in nFlags.
  EXPECT_EQ(scan::GetRemotePortAttr(entry, nullptr), c.result);
  EXPECT_EQ(entry.m_AdapterInfo.nFlags, c.nFlags);
  EXPECT_EQ(entry.LinkStatus, c.link);
}

// A list that is complete but for the model id 0x20F, so a row can append a zero id or none. Its
// 0x306 of 2 is the link state 2 those rows expect.
AttrBuilder WithoutModel() {
  AttrBuilder b;
  b.Text(0x201, "HOSTB").Text(0x202, "Korvat").Text(0x203, "KV0001").U32(0x306, 2);
  return b;
}

// The failing rows also show the order of the checks: without a host name nFlags stays 0 although
// 0x20F is present, while without a serial number the model is already stored. The last two
// failing lists carry no 0x306, hence their link state of 0. The names become test names, so they
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Gather, PortAttributes,
    ::testing::Values(
        AttributeCase{"AFullListGivesTheModelAndLinkState", RM_HOSTADDR_KIND_TCP, scantest::FcAttributes("HOSTB").Bytes(),
                      0, 0, 0xE200, 2},
        AttributeCase{"ModelIdZeroFailsAPortOfATcpHost", RM_HOSTADDR_KIND_TCP,
                      WithoutModel().U32(0x20F, 0).Bytes(), 0, scan::kModelIdZero, 0, 2},
        AttributeCase{"ModelIdZeroOfACimHostIsTheUnknownModel", RM_HOSTADDR_KIND_CIM,
                      WithoutModel().U32(0x20F, 0).Bytes(), 0, 0, scan::kCimModelIdUnknown, 2},
        AttributeCase{"NoModelIdAtAll", RM_HOSTADDR_KIND_TCP, WithoutModel().Bytes(), 0, scan::kNoModelId, 0, 2},
        AttributeCase{"NoHostName", RM_HOSTADDR_KIND_TCP,
                      AttrBuilder().Text(0x202, "Korvat").U32(0x20F, 0xE200).Text(0x203, "KV1").Bytes(), 0,
                      scan::kNoHostName, 0, 0},
        AttributeCase{"NoSerialNumber", RM_HOSTADDR_KIND_TCP,
                      AttrBuilder().Text(0x201, "HOSTB").Text(0x202, "Korvat").U32(0x20F, 0xE200).Bytes(), 0,
                      scan::kNoSerialNumber, 0xE200, 0},
        AttributeCase{"AboveTheOperatingTemperatureKeepsTheAttributes", RM_HOSTADDR_KIND_TCP,
                      scantest::FcAttributes("HOSTB").Bytes(), kStatusOverheat, kStatusOverheat, 0xE200, scan::kLinkOverTemperature}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Gather, AnAdapterAboveItsTemperatureStillFillsItsInformation) {
  Port().attributes = scantest::FcAttributes("HOSTB").Bytes();
  Port().attributeStatus = kStatusOverheat;
  scan::CHbaEntry entry = Remote(RM_HOSTADDR_KIND_TCP);
  // The overheat status reaches the caller, yet the attributes that came with it are parsed and
  // checked below.
  ASSERT_EQ(scan::GetRemotePortAttr(entry, nullptr), static_cast<int32_t>(kStatusOverheat));
  EXPECT_STREQ(entry.m_AdapterInfo.cName, "HOSTB");
  EXPECT_STREQ(entry.m_AdapterInfo.cModel_ID, "KVF-16202");
  EXPECT_EQ(scan::WwnKey(entry.m_AdapterInfo.NodeWWN), 0x2000001f2b000001u);
}

TEST_F(Gather, ACimHostWithoutDiscoveryAttributesIsReadFromItsHbaAttributes) {
  Port().attributes = scantest::FcAttributes("CIMHOST").Bytes();
  // The attributes are complete, but the discovery read is answered as not supported, which sends
  // a CIM host to GetHBAAttributes. The same attribute builder gives link state 2 in the table
  // above, so the 0 below shows which way was taken.
  Port().attributeStatuses = {kStatusNotSupported};
  scan::CHbaEntry entry = Remote(RM_HOSTADDR_KIND_CIM);
  EXPECT_EQ(scan::GetRemotePortAttr(entry, nullptr), 0);
  EXPECT_EQ(FakeHost::Get().Calls("GetHBAAttributes"), 1u);
  EXPECT_EQ(entry.LinkStatus, 0u);  // read through the port attributes instead
}

struct ReadyCase {
  const char* name;
  uint32_t driverType;
  uint32_t nodeState;
  int32_t targets;
  friend void PrintTo(const ReadyCase& c, std::ostream* os) { *os << c.name; }
};

class ReadyTargets : public Gather, public ::testing::WithParamInterface<ReadyCase> {};

TEST_P(ReadyTargets, Count) {
  const ReadyCase& c = GetParam();
  Port().driverType = c.driverType;
  Port().targets = {scantest::Target(0x3000000000000001, c.nodeState)};
  scan::CHbaEntry entry = Remote(RM_HOSTADDR_KIND_TCP);
  EXPECT_EQ(scan::AddTargetInfo(entry, nullptr, 1, 0), c.targets);
}

// State 0x2 counts as ready. State 0x1 is counted just for driver types 3, 8 and 13; type 9 stands
// next to 8 to show that the exception is a set of values and not a range.
INSTANTIATE_TEST_SUITE_P(Gather, ReadyTargets,
                         ::testing::Values(ReadyCase{"AReadyTarget", 2, 0x2, 1}, ReadyCase{"NotReady", 2, 0x1, 0},
                                           ReadyCase{"NotReadyOfDriverType3", 3, 0x1, 1},
                                           ReadyCase{"NotReadyOfDriverType8", 8, 0x1, 1},
                                           ReadyCase{"NotReadyOfDriverType9", 9, 0x1, 0},
                                           ReadyCase{"NotReadyOfDriverType13", 13, 0x1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Gather, ABusyTargetReadKeepsTheTargetsTheEntryHad) {
  scan::CHbaEntry entry = Remote(RM_HOSTADDR_KIND_TCP);
  entry.AddFcTarget(scantest::Target(0x3000000000000001));
  entry.AddFcTarget(scantest::Target(0x3000000000000002));
  Port().targets = {scantest::Target(0x3000000000000009)};
  // Five busy answers for the five reads expected below. The scripted target ending in 9 is there
  // to be noticed if a read got through; the result 2 is the number of targets the entry already
  // held.
  Port().targetStatuses = std::deque<uint32_t>(5, kStatusAdapterBusy);
  EXPECT_EQ(scan::AddTargetInfo(entry, nullptr, 1, 1), 2);
  EXPECT_EQ(entry.TargetCount(), 2u);
  EXPECT_EQ(FakeHost::Get().Calls("GetAllNodeInfo"), 5u);
}

TEST_F(Gather, MoreTargetsThanTheHintAreReadAgainWithRoomForAll) {
  std::vector<RM_NodeInfoEntry> many;
  // Sized from the current hint, so the first read is too small whatever the hint is. With a hint
  // of 10 there are 14 targets, and afterwards the hint is 15, one more than were found.
  for (uint64_t t = 0; t < scan::TargetCountHint() + 4; ++t) many.push_back(scantest::Target(0x3000000000000100 + t));
  Port().targets = many;
  scan::CHbaEntry entry = Remote(RM_HOSTADDR_KIND_TCP);
  EXPECT_EQ(scan::AddTargetInfo(entry, nullptr, 1, 1), static_cast<int32_t>(many.size()));
  EXPECT_EQ(scan::TargetCountHint(), many.size() + 1);
}

TEST_F(Gather, TheLinkStateOfAPortReachedThroughItsHost) {
  Port().attributes = AttrBuilder().U32(0x306, 2).U32(0x322, 6).Bytes();
  RM_HostAddrV2 host{};
  host.address[0] = 10;
  scan::CHbaEntry entry = Remote(RM_HOSTADDR_KIND_TCP);
  EXPECT_EQ(scan::ReadLinkState(entry, nullptr), 0u);  // no address record
  entry.ProxyIpInfoValid = 1;
  entry.ProxyIpInfoB = host;
  entry.SpecialFeatures = scan::kFlagConverged | scan::kFlagFcoe;
  // Attribute 0x322 goes into the high byte and 0x306 into the low one: 6 * 256 + 2 is 0x0602. The
  // attributes are the same as in the first read; only the address record and the two flags were
  // added.
  EXPECT_EQ(scan::ReadLinkState(entry, nullptr), 0x0602u);
}

}  // namespace
