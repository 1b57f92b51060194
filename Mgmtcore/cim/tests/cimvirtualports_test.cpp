// Virtual ports over CIM against the virtual-port host: the ports a
// physical port hosts, the targets a virtual port sees and its attributes.
#include "CimPortMethodTest.h"

using namespace cimtest;
using cim::CimClientApi;

namespace {

constexpr const char* kPhysical = "1000001F2BA00001";
constexpr const char* kVport1 = "2801001F2BA00001";

TEST(CimVirtualPorts, ListInAssociatorOrderWhenTheyFit) {
  MethodHost h(methodHost("vports"));
  CimClientApi s = h.Session();
  ListBuffer<RM_VirtualPortEntry> two(2, 4);
  EXPECT_EQ(s.VPList(kPhysical, two.as<RM_VirtualPortList>()), 7u);
  EXPECT_EQ(two.count(), 3u);
  EXPECT_TRUE(two.untouched(0)) << "nothing written";

  ListBuffer<RM_VirtualPortEntry> three(3, 4);
  ASSERT_EQ(s.VPList(kPhysical, three.as<RM_VirtualPortList>()), 0u);
  EXPECT_EQ(three.count(), 3u);
  const char* order[] = {"2801001F2BA00001", "2802001F2BA00001", "2803001F2BA00001"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(hex8(three.at(i)), order[i]);
    EXPECT_EQ(hex8(three.at(i) + 8), "29" + std::string(order[i]).substr(2));
    EXPECT_EQ(plat::LoadU32(three.at(i), 16), 66305u + i);
    EXPECT_EQ(plat::LoadU32(three.at(i), 20), 0xEEEEEEEEu) << "the last four bytes are not written";
  }
  EXPECT_TRUE(three.untouched(3));

  ListBuffer<RM_VirtualPortEntry> none(2, 4);
  EXPECT_EQ(s.VPList("1000001F2BA00002", none.as<RM_VirtualPortList>()), 0u);
  EXPECT_EQ(none.count(), 0u);
  EXPECT_EQ(s.VPList("10000000FFFFFFFF", none.as<RM_VirtualPortList>()), 249u);

  // A lookup that fails answers its status.
  MethodHost w(methodHost("vports"));
  w.host.server.addFault(unreadable("REDIVU_FCPort", "Name"));
  CimClientApi t = w.Session();
  EXPECT_EQ(t.VPList(kPhysical, three.as<RM_VirtualPortList>()), 401u);
}

TEST(CimVirtualPorts, TargetsOfAVirtualPort) {
  MethodHost h(methodHost("vports"));
  CimClientApi s = h.Session();
  ListBuffer<RM_TargetMappingEntry> one(1, 8);
  EXPECT_EQ(s.VPListTargets(kPhysical, kVport1, one.as<RM_TargetMappingList>()), 7u);
  EXPECT_EQ(one.count(), 2u);
  const uint8_t* e = one.at(0);
  EXPECT_EQ(plat::LoadU32(e, 260), 3u) << "the first target in entry 0";
  EXPECT_EQ(plat::LoadU32(e, 264), 1u);
  EXPECT_EQ(plat::LoadU32(e, 272), 68864u);
  EXPECT_EQ(hex8(e + 276), "5100001F2BE00001");
  EXPECT_EQ(hex8(e + 284), "5000001F2BE00001");
  EXPECT_EQ(plat::LoadU64(e, 296), 281474976710656ull);
  EXPECT_EQ(e[0], 0xEE) << "the device name is not written";
  EXPECT_EQ(plat::LoadU32(e, 268), 0xEEEEEEEEu);
  EXPECT_TRUE(one.untouched(1));

  ListBuffer<RM_TargetMappingEntry> four(4, 8);
  ASSERT_EQ(s.VPListTargets(kPhysical, kVport1, four.as<RM_TargetMappingList>()), 0u);
  EXPECT_EQ(four.count(), 2u) << "the other virtual port's endpoint is not listed";
  EXPECT_EQ(plat::LoadU32(four.at(1), 264), 0xFFFFFFFFu) << "no SCSIOSLun";
  ListBuffer<RM_TargetMappingEntry> empty(1, 8);
  ASSERT_EQ(s.VPListTargets(kPhysical, "2803001F2BA00001", empty.as<RM_TargetMappingList>()), 0u);
  EXPECT_EQ(empty.count(), 0u);

  MethodHost w(methodHost("vports"));
  w.host.server.addFault(unreadable("REDIVU_VirtualSCSIProtocolTargetEndpoint", "Name"));
  CimClientApi t = w.Session();
  ListBuffer<RM_TargetMappingEntry> kept(4, 8);
  EXPECT_EQ(t.VPListTargets(kPhysical, kVport1, kept.as<RM_TargetMappingList>()), 1u)
      << "caught inside: a failure, not an empty list";
  EXPECT_EQ(kept.count(), 4u);
}

TEST(CimVirtualPorts, AttributesOfAVirtualPort) {
  MethodHost h(methodHost("vports"));
  CimClientApi s = h.Session();
  RM_VPortAttributes a{};
  a.version = 3;
  ASSERT_EQ(s.VPGetAttributes(kPhysical, "2802001F2BA00001", &a), 0u);
  EXPECT_STREQ(a.name, "vport two");
  EXPECT_EQ(a.fcId, 66306u);
  EXPECT_EQ(a.version, 3);
  RM_VPortAttributes before{};
  before.version = 3;
  std::strcpy(before.name, "as given");
  RM_VPortAttributes after = before;
  EXPECT_EQ(s.VPGetAttributes(kPhysical, "28FFFFFFFFFFFFFF", &after), 249u);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "record unchanged";
}

}  // namespace
