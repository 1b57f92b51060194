// What the route tests against the stand-in share: a host served from the
// fixture a case needs, in the CIM host table under a direct-form handle,
// and the base labs' ports as route arguments.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "CimWrapperTest.h"
#include "cim/CimHostTable.h"

namespace cimtest {

class StandInRouteTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(InitCimLookupTable(), 0u); }
  void TearDown() override {
    host_.reset();
    DeleteCimLookupTable();
  }

  // Serves the fixture as the CIM host of kHost (a host served before goes).
  void Serve(const json& fixture) {
    host_ = std::make_unique<MethodHost>(fixture);
    CIMCredentials entry = entryOf(*host_);
    ASSERT_EQ(HandleCimHostEntry(&entry, RM_CIM_ENTRY_REPLACE), 0u);
  }

  // Every stand-in of a test process listens on 127.0.0.1.
  static constexpr RM_HostAddr kHost{0xFE, 0, 0, {127, 0, 0, 1}};
  const HBA_WWN fc0_ = portId(fcPorts().port0);
  const HBA_WWN nic0_ = portId(convergedPorts().nic0);
  const HBA_WWN fcoe0_ = portId(convergedPorts().fcoe0);
  std::unique_ptr<MethodHost> host_;
};

}  // namespace cimtest
