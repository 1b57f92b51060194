// The feature list of a CIM port over doubled wrappers: the provider's own
// list, else the list derived from the provider's kind and version, the
// port's type and the adapter's records.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "CimWrapperDoubles.h"
#include "cim/CimFeatureList.h"
#include "cim/CimHostTable.h"

namespace {

// The tests ask the feature routes about one port while the CIM wrappers beneath are replaced by
// lambdas. These lambdas answer from the fixture's provider record, so changing a field between
// two calls changes the next answer. SetUp makes the lookup table, adds the host and installs the
// doubles; TearDown takes the doubles out and deletes the table. Feature asks for one entry and
// List for all 512, and the tests compare the two because they can differ for the same port. The
// address here and the one SetUp enters have to be the same host.
constexpr RM_HostAddr kFeatureHost{0xFE, 0, 5988, {10, 0, 0, 7}};
constexpr HBA_WWN kFeaturePort{{0x10, 0x00, 0x00, 0x1f, 0x2b, 0x63, 0x63, 0x21}};

// What the doubled provider answers.
struct FeatureProvider {
  // While this is false the list query answers 2, which makes the routes derive the entries by
  // rule.
  bool ownList = false;
  // Handed out as isDovaProvider: 0 stands for the Fibre Channel kind and 1 for the converged one;
  // the last test uses 5 as a kind that is neither.
  int16_t converged = 0;
  uint16_t major = 3;
  // The rows below use 0 for a Fibre Channel port, 2 for FCoE and 3 for a NIC function.
  uint32_t portType = 0;
  uint32_t modelId = 0xE300;
  // Returned after the record has been filled, so a failing query still leaves a model and a
  // hardware text behind.
  uint32_t attributesStatus = 0;
  const char* hardware = "2.00";
};

class CimFeatures : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table has to exist before the host entry can be added, and a failed assertion here keeps
    // the test body from running.
    ASSERT_EQ(InitCimLookupTable(), 0u);
    CIMCredentials entry{};
    std::strcpy(entry.IpAddress, "10.0.0.7");
    ASSERT_EQ(HandleCimHostEntry(&entry, RM_CIM_ENTRY_ADD), 0u);
    using cim::CimWrapperCalls;
    using Calls = cimtest::ScopedWrapperDoubles;
    Calls::Replace(&CimWrapperCalls::CimGetHBAFeatureList,
                   std::function<uint32_t(CIMCredentials, HBA_WWN, uint8_t*)>([this](CIMCredentials, HBA_WWN, uint8_t* list) {
                     ++listQueries;
                     if (!provider.ownList) return 2u;
                     // Every third entry is 1, a pattern the derived lists do not have, so a list
                     // that was derived by mistake would show.
                     for (uint32_t i = 0; i < 512; ++i) list[i] = static_cast<uint8_t>(i % 3 == 0);
                     return 0u;
                   }));
    Calls::Replace(&CimWrapperCalls::CimGetProviderVersion,
                   std::function<uint32_t(CIMCredentials, cim::CimProviderVersion*)>([this](CIMCredentials, cim::CimProviderVersion* v) {
                     v->isDovaProvider = provider.converged;
                     v->major = provider.major;
                     return 0u;
                   }));
    Calls::Replace(&CimWrapperCalls::CimGetPortType,
                   std::function<uint32_t(CIMCredentials, HBA_WWN, uint32_t*)>([this](CIMCredentials, HBA_WWN, uint32_t* t) {
                     *t = provider.portType;
                     return 0u;
                   }));
    Calls::Replace(&CimWrapperCalls::CimGetHBAAttributes,
                   std::function<uint32_t(CIMCredentials, HBA_WWN, cim::CimHbaAttributesRecord*)>(
                       [this](CIMCredentials, HBA_WWN, cim::CimHbaAttributesRecord* r) {
                         // Counted whatever the status, so the tests can tell whether a rule asked
                         // for the adapter's record at all.
                         ++attributeQueries;
                         r->ModelId = provider.modelId;
                         std::strcpy(r->Adapter.HardwareVersion, provider.hardware);
                         return provider.attributesStatus;
                       }));
    Calls::Replace(&CimWrapperCalls::CimGetExtendedHBAAttributes,
                   std::function<uint32_t(CIMCredentials, HBA_WWN, cim::CimHbaAttributesRecord*)>(
                       [](CIMCredentials, HBA_WWN, cim::CimHbaAttributesRecord*) { return 0u; }));
    Calls::Replace(&CimWrapperCalls::CimGetChannelMgmtCNAInfo,
                   std::function<uint32_t(CIMCredentials, HBA_WWN, cnaconfig::ChannelMgmtCnaInfo*)>(
                       [](CIMCredentials, HBA_WWN, cnaconfig::ChannelMgmtCnaInfo* r) {
                         r->currentValid = 1;
                         return 0u;
                       }));
  }
  void TearDown() override {
    // The doubles hold a pointer to this fixture and would dangle if they stayed installed after
    // it is gone.
    cim::WrapperCallsSeam().Reset();
    DeleteCimLookupTable();
  }

  uint32_t Feature(uint32_t feature, uint32_t* value) {
    return cim::RouteCimGetHBAFeature(kFeatureHost, kFeaturePort, feature, value);
  }
  std::array<uint8_t, 512> List(uint32_t* status = nullptr) {
    std::array<uint8_t, 512> list;
    // 0xEE marks entries that the route leaves alone; the tests rely on telling them from a
    // written 0.
    list.fill(0xEE);
    const uint32_t s = cim::RouteCimGetHBAFeatureList(kFeatureHost, kFeaturePort, 512, list.data());
    if (status != nullptr) *status = s;
    return list;
  }

  FeatureProvider provider;
  int listQueries = 0;
  int attributeQueries = 0;
};

TEST_F(CimFeatures, TheProvidersOwnList) {
  provider.ownList = true;
  const auto list = List();
  for (uint32_t i = 0; i < 512; ++i) ASSERT_EQ(list[i], i % 3 == 0 ? 1 : 0) << i;
  uint32_t value = 9;
  EXPECT_EQ(Feature(300, &value), 0u);
  EXPECT_EQ(value, 1u);
  // An index past the 512 entries is no error when the provider has its own list: the value is 0.
  EXPECT_EQ(Feature(700, &value), 0u);
  EXPECT_EQ(value, 0u);
}

TEST_F(CimFeatures, FibreChannelProviderByMajorVersion) {
  provider.major = 2;
  auto list = List();
  // Entry 13 is 2 in the whole list, yet the single query below reports 1 for the same feature.
  EXPECT_EQ(list[13], 2);
  for (uint32_t f : {9u, 27u, 28u, 34u, 107u, 410u}) EXPECT_EQ(list[f], 1) << f;
  uint32_t value = 0;
  EXPECT_EQ(Feature(13, &value), 0u);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(Feature(9, &value), 0u);
  EXPECT_EQ(value, 1u);

  provider.major = 1;
  list = List();
  for (uint32_t f : {9u, 13u, 27u, 28u, 34u, 107u, 410u}) EXPECT_EQ(list[f], 0) << f;
  // For major version 1 these entries keep the caller's bytes, unlike the ones above, which are
  // set to 0.
  for (uint32_t f : {8u, 201u, 432u}) EXPECT_EQ(list[f], 0xEE) << f << " is not written";
  EXPECT_EQ(list[33], 1);

  provider.major = 3;
  list = List();
  EXPECT_EQ(list[8], 1) << "an adapter other than E200";
  EXPECT_EQ(list[201], 0) << "a Fibre Channel port";
  EXPECT_EQ(list[432], 1);
  EXPECT_EQ(list[13], 1);
}

TEST_F(CimFeatures, ConvergedProviderWithoutAList) {
  provider.converged = 1;
  provider.portType = 3;
  // The whole list says 0 for entry 410 while the single query says 1, so neither can stand in for
  // the other.
  const auto list = List();
  EXPECT_EQ(list[410], 0);
  EXPECT_EQ(list[33], 0);
  uint32_t value = 0;
  EXPECT_EQ(Feature(410, &value), 0u);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(Feature(33, &value), 0u);
  EXPECT_EQ(value, 0u);
}

TEST_F(CimFeatures, RulesByPortAndAdapterType) {
  struct Row {
    const char* what;
    uint32_t portType, modelId, feature, value;
    // How many attribute queries the one feature may cost: 0 where the port type alone decides, 1
    // where the model does.
    int attributeQueries;
  };
  const Row rows[] = {
      {"FCoE: no POST, no attribute query", 2, 0xE300, 8, 0, 0},
      {"FCoE: extended FAT dump", 2, 0xE300, 424, 1, 0},
      {"FC E200: no POST", 0, 0xE200, 8, 0, 1},
      {"FC E200", 0, 0xE200, 200, 1, 1},
      {"NIC of an E220", 3, 0xE220, 201, 1, 1},
      {"boot from SAN where 201 is 1", 3, 0xE228, 31, 0, 1},
      {"boot from SAN of an FC port", 0, 0xE300, 31, 1, 0},
      {"FCoE function", 2, 0xE300, 105, 1, 0},
      {"NIC function", 3, 0xE300, 402, 1, 0},
      {"converged core dump of an E260", 3, 0xE260, 430, 0, 1},
  };
  for (const Row& row : rows) {
    provider.portType = row.portType;
    provider.modelId = row.modelId;
    // The counter runs on through the fixture, so it starts again for each row.
    attributeQueries = 0;
    uint32_t value = 0xEE;
    EXPECT_EQ(Feature(row.feature, &value), 0u) << row.what;
    EXPECT_EQ(value, row.value) << row.what;
    EXPECT_EQ(attributeQueries, row.attributeQueries) << row.what;
  }
}

TEST_F(CimFeatures, FailuresAndUnknownFeatures) {
  uint32_t value = 0xEE;
  EXPECT_EQ(Feature(36, &value), kStatusError);
  EXPECT_EQ(value, 0xEEu) << "an unknown feature is not written";
  provider.attributesStatus = 406;
  // Here the failed query sets the value to 0 as well as returning its status, while the unknown
  // feature above left it untouched.
  EXPECT_EQ(Feature(8, &value), 406u);
  EXPECT_EQ(value, 0u);
  // The hardware's generation: the result stays 0 whatever the queries say.
  EXPECT_EQ(Feature(425, &value), 0u);
  EXPECT_EQ(value, 0u);
  provider.attributesStatus = 0;
  // With the queries answering again, "v3.1" gives 1.
  provider.hardware = "v3.1";
  EXPECT_EQ(Feature(425, &value), 0u);
  EXPECT_EQ(value, 1u);
  // Each evaluation asks the provider for its list again.
  listQueries = 0;
  (void)List();
  EXPECT_GT(listQueries, 4);
}

TEST_F(CimFeatures, AnUnknownProviderKind) {
  provider.converged = 5;
  uint32_t status = 0;
  const auto list = List(&status);
  EXPECT_EQ(status, kStatusError);
  // Entry 2 keeps the filler, so the error does not clear the list.
  EXPECT_EQ(list[2], 0xEE);
  EXPECT_EQ(list[31], 1) << "entry 31 is evaluated in every case";
}

}  // namespace
