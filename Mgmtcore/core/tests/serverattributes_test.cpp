// The server attribute list of the host and the discovery list of local
// ports over simulated labs.
#include <string>

#include "AttributeLab.h"
#include "CoreTestSupport.h"
#include "core/AdapterFacade.h"
#include "core/DiscoveryAttributes.h"
#include "core/FeatureTags.h"
#include "core/ServerAttributes.h"
#include "plat/host.h"
#include "plat/paths.h"
#include "plat/registry.h"
#include "plat/version.h"
#include "simhw/Faults.h"

namespace {

using attrtest::BuiltList;
using attrtest::Hex;

BuiltList ServerList(uint32_t bufferSize = 4096) {
  return attrtest::Build(
      [](uint8_t* e, uint32_t* c, uint16_t* s, uint16_t cap) { return core::buildServerAttributes(nullptr, e, c, s, cap); },
      bufferSize);
}

TEST(ServerAttributes, WithoutAnInstallFolderAndWithoutCreatingTheProductKey) {
  coretest::removeInstallFolderValue();
  plat::reg::deleteTree(plat::reg::Hive::LocalMachine, plat::kProductKey);
  ASSERT_FALSE(plat::reg::keyExists(plat::reg::Hive::LocalMachine, plat::kProductKey));
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "LogicalDriveMask", 0xF), 0u);

  const BuiltList list = ServerList();
  ASSERT_EQ(list.status, 0u);
  EXPECT_EQ(Hex(list.ids()), Hex({0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x108, 0x107, 0x10A}));
  attrtest::ExpectCatalogued(list, core::AttrList::Server);
  EXPECT_EQ(list.find(0x102)->text(), "Korvat Repository");
  EXPECT_EQ(list.find(0x103)->text(), "Korvat Repository");
  EXPECT_FALSE(plat::reg::keyExists(plat::reg::Hive::LocalMachine, plat::kProductKey)) << "read only, never created";

  std::string host;
  ASSERT_TRUE(plat::computerName(host));
  EXPECT_EQ(list.find(0x101)->text(), host);
  EXPECT_EQ(list.find(0x104)->text(), plat::versionText(plat::buildVersion()));
  EXPECT_EQ(list.find(0x107)->u32(), 0x3FFFFF0u) << "drives A-D in use: bits 4-25";
  EXPECT_EQ(list.find(0x10A)->u32(), 0u) << "no local ports before the adapter table is built";
}

TEST(ServerAttributes, RepositoryInTheInstallFolderAndAShortBuffer) {
  coretest::setInstallFolder();
  BuiltList list = ServerList();
  ASSERT_EQ(list.status, 0u);
  EXPECT_EQ(list.find(0x102)->text(), std::string(coretest::kInstallFolder) + "Korvat Repository");
  list = ServerList(64);
  EXPECT_EQ(list.status, 191u);
  EXPECT_LT(list.count, 9u);
}

class DiscoveryAttributes : public modeltest::ModelLab {
 protected:
  BuiltList DiscoveryList(int32_t scsiPort) {
    const auto wwn = WwnAt(scsiPort);
    return attrtest::Build([&](uint8_t* e, uint32_t* c, uint16_t* s, uint16_t cap) {
      return core::buildDiscoveryAttributes(wwn.data(), e, c, s, cap);
    });
  }
};

TEST_F(DiscoveryAttributes, FibreChannelPortInListOrder) {
  Start(simhw::defaultLab());
  const BuiltList list = DiscoveryList(0);
  ASSERT_EQ(list.status, 0u);
  EXPECT_EQ(Hex(list.ids()), Hex({0x201, 0x218, 0x206, 0x202, 0x217, 0x30E, 0x231, 0x22D, 0x22C, 0x22C, 0x203,
                                  0x204, 0x205, 0x322, 0x306, 0x20F, 0x230, 0x22B, 0x22A, 0x219, 0x229, 0x249}));
  attrtest::ExpectCatalogued(list, core::AttrList::Discovery);
  EXPECT_EQ(list.entries[8].u32(), list.entries[9].u32()) << "a readable function type stands twice";
  EXPECT_EQ(list.find(0x24B), nullptr) << "no NIC virtual function was seen";
  EXPECT_EQ(list.find(0x20F)->u32(), static_cast<uint32_t>(core::GetBoardFamily(0)));
}

TEST_F(DiscoveryAttributes, StatusesThatEndTheBuild) {
  Start(simhw::defaultLab());
  const uint8_t unknown[8] = {0x20, 0, 0, 0, 0, 0, 0, 0x99};
  uint8_t buffer[512];
  uint32_t count = 0;
  uint16_t size = 0;
  EXPECT_EQ(core::buildDiscoveryAttributes(unknown, buffer + 4, &count, &size, sizeof buffer), 72u);

  uint32_t value = 0;
  core::_IntGetHBAFeature(WwnAt(0).data(), kFeatureStatistics, &value);
  simhw::faults::onMailbox(modeltest::scsiName(0), 0x17, {0xFA});
  const BuiltList hot = DiscoveryList(0);
  EXPECT_EQ(hot.status, 231u) << "after a complete list";
  EXPECT_EQ(hot.entries.back().id, 0x249);
}

}  // namespace
