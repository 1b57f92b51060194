// The feature list of a CIM port end to end: the routes over the real
// wrappers, methods and sockets, against stand-in hosts of each provider
// kind and major version, with and without a feature list of their own.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "CimStandInRoute.h"
#include "cim/CimFeatureList.h"
#include "cimsim/ProviderFixtures.h"

using namespace cimtest;
using cimsim::ProviderChoice;

namespace featurestandintest {
namespace {

// What the caller's list holds before a route writes it.
constexpr uint8_t kUnwritten = 0xEE;
// The converged adapters whose ports count as feature 201's.
constexpr uint32_t kE220 = 0xE220;
constexpr uint32_t kE260 = 0xE260;

using FeatureList = std::array<uint8_t, 512>;

class CimFeaturesOverStandIn : public StandInRouteTest {
 protected:
  void Serve(const ProviderChoice& choice) {
    StandInRouteTest::Serve(cimsim::providerFixture(choice, kUser, kPassword));
  }
  // One feature, asked afresh (nothing the port's earlier queries cached).
  uint32_t Feature(HBA_WWN port, uint32_t feature, uint32_t* value) {
    cim::GetCimInstanceCache().Clear();
    host_->Forget();
    return cim::RouteCimGetHBAFeature(kHost, port, feature, value);
  }
  uint32_t Value(HBA_WWN port, uint32_t feature) {
    uint32_t value = kUnwritten;
    EXPECT_EQ(Feature(port, feature, &value), 0u) << feature;
    return value;
  }
  FeatureList List(HBA_WWN port) {
    FeatureList list;
    list.fill(kUnwritten);
    EXPECT_EQ(cim::RouteCimGetHBAFeatureList(kHost, port, 512, list.data()), 0u);
    return list;
  }
  // The adapter's records were read (its chip or card enumerated).
  bool AdapterQueried() {
    for (const char* cls : {"REDIVU_Chip", "REDIVU_Card", "VIVOVUZ_Chip", "VIVOVUZ_Card"})
      if (host_->Count("EnumerateInstances", cls) != 0) return true;
    return false;
  }

};

TEST_F(CimFeaturesOverStandIn, TheProvidersOwnList) {
  for (bool converged : {false, true}) {
    Serve({.converged = converged});
    const HBA_WWN port = converged ? fcoe0_ : fc0_;
    const FeatureList list = List(port);
    // The FC provider lists its FC feature only, the converged one nothing:
    // not what a derived list would say.
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(list[i], !converged && i == 200 ? 1 : 0) << i;
    for (uint32_t i = 256; i < 512; ++i) ASSERT_EQ(list[i], kUnwritten) << i << ": past the provider's list";
    EXPECT_EQ(Value(port, 200), converged ? 0u : 1u);
    EXPECT_EQ(Value(port, 2), 0u) << "the provider's, not the rule's 1";
    EXPECT_EQ(Value(port, 700), 0u);
  }
}

TEST_F(CimFeaturesOverStandIn, FibreChannelProviderByMajorVersion) {
  Serve({.major = 2, .featureList = false});
  FeatureList list = List(fc0_);
  EXPECT_EQ(list[13], 2);
  for (uint32_t f : {9u, 27u, 28u, 34u, 107u, 410u}) EXPECT_EQ(list[f], 1) << f;
  EXPECT_EQ(Value(fc0_, 13), 1u);

  Serve({.major = 1, .featureList = false});
  list = List(fc0_);
  for (uint32_t f : {9u, 13u, 27u, 28u, 34u, 107u, 410u}) EXPECT_EQ(list[f], 0) << f;
  for (uint32_t f : {8u, 201u, 432u}) EXPECT_EQ(list[f], kUnwritten) << f << " is not written";
  EXPECT_EQ(list[33], 1);
  EXPECT_EQ(list[31], 1) << "an FC port boots from SAN";

  Serve({.major = 3, .featureList = false});
  list = List(fc0_);
  for (uint32_t f : {9u, 13u, 23u, 27u, 28u, 34u, 107u, 410u}) EXPECT_EQ(list[f], 1) << f;
  EXPECT_EQ(list[8], 0) << "no POST on the lab's E200";
  EXPECT_EQ(list[201], 0) << "an FC port";
  Serve({.major = 3, .featureList = false, .adapterType = kE260});
  EXPECT_EQ(List(fc0_)[8], 1) << "another adapter";
}

TEST_F(CimFeaturesOverStandIn, ConvergedProviderWithoutAList) {
  Serve({.converged = true, .featureList = false});
  for (HBA_WWN port : {fcoe0_, nic0_}) {
    const FeatureList list = List(port);
    EXPECT_EQ(list[410], 0);
    EXPECT_EQ(list[33], 0);
    EXPECT_EQ(Value(port, 410), 1u);
    EXPECT_EQ(Value(port, 33), 0u);
  }
}

TEST_F(CimFeaturesOverStandIn, RulesByPortAndAdapterType) {
  struct Row {
    const char* what;
    uint32_t adapterType;
    bool fcoe;  // else the NIC function
    uint32_t feature, value;
    bool adapterQueried;
  };
  const Row rows[] = {
      {"FCoE: no POST, no adapter query", 0, true, 8, 0, false},
      {"FCoE: the extended FAT dump", 0, true, 424, 1, false},
      {"an E220's NIC function", kE220, false, 201, 1, true},
      {"boot from SAN where 201 is 1", kE220, false, 31, 0, true},
      {"boot from SAN of another adapter's NIC function", 0, false, 31, 1, true},
      {"boot from SAN of an FCoE function", 0, true, 31, 0, true},
  };
  for (const Row& row : rows) {
    Serve({.converged = true, .featureList = false, .adapterType = row.adapterType});
    EXPECT_EQ(Value(row.fcoe ? fcoe0_ : nic0_, row.feature), row.value) << row.what;
    EXPECT_EQ(AdapterQueried(), row.adapterQueried) << row.what;
  }
}

TEST_F(CimFeaturesOverStandIn, AFeatureNoRuleNames) {
  Serve({.featureList = false});
  uint32_t value = kUnwritten;
  EXPECT_EQ(Feature(fc0_, 36, &value), kStatusError);
  EXPECT_EQ(value, kUnwritten) << "not written";
}

}  // namespace
}  // namespace featurestandintest
