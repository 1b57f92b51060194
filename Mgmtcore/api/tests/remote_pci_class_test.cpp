// The adapter class the remote branch gives the extended PCI register read
// of a remote port, from the port's HBA attributes.
#include <gtest/gtest.h>

#include "api/AuthDiagBranches.h"

namespace {

TEST(RemoteAdapterClass, DualChannelModelsAreClassFourWhateverTheirDeviceId) {
  struct Row {
    const char* model;
    uint32_t deviceId;
    uint32_t adapterClass;
  };
  const Row rows[] = {
      {"KF2002-DC", 0xFA00, 4},  // a device id of class 2
      {"KF2004-DC", 0xFA0D, 4},
      {"KF2004-DC", 0, 4},       // no device id listed
      {"KF2002", 0xFA00, 2},     // not a dual-channel model
      {"KF2002-DCX", 0xFA00, 2},
      {"", 0, 0},
  };
  for (const Row& r : rows) {
    remote::ops::PciPortFacts facts;
    facts.level = 2;
    facts.deviceId = r.deviceId;
    facts.model = r.model;
    EXPECT_EQ(api::RemoteAdapterClass(facts), r.adapterClass) << r.model << " " << std::hex << r.deviceId;
  }
}

}  // namespace
