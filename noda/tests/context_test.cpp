// Device index, adapter instance and port number of a node.
#include <gtest/gtest.h>

#include "engine/noda_context.h"
#include "noda_fixture.h"

namespace {

using nodatest::TreeTest;

class ContextTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    adapter_ = instance(&root_, "Vandrel", 2);
    iscsi_ = instance(adapter_, "iSCSIPhysicalHBA", 0);
    property(iscsi_, "PortNumber", "1");
    pci_ = group(iscsi_, "PCI");
    deviceId_ = property(pci_, "DeviceID", "0x720");
    port_ = instance(adapter_, "PortDiscoveryAndConfiguration", 0);
    property(port_, "PortNumber", "3");
    dcbx_ = group(port_, "DCBX");
  }
  void TearDown() override {
    // Contexts belong to their owners (the start-up frees them at teardown).
    NODA_free(NODA_group_data(iscsi_)->adapter_context);
    NODA_group_data(iscsi_)->adapter_context = nullptr;
    TreeTest::TearDown();
  }
  NODA_Node *adapter_, *iscsi_, *pci_, *deviceId_, *port_, *dcbx_;
};

TEST_F(ContextTest, DeviceIndexComesFromTheNearestFunctionContext) {
  EXPECT_EQ(NODA_get_vk_port_number(deviceId_), -1) << "no context attached yet";
  ASSERT_EQ(NODA_attach_adapter_context(iscsi_, 5), 0);
  EXPECT_EQ(NODA_attach_adapter_context(iscsi_, 6), 1) << "a group holds one context";
  EXPECT_EQ(NODA_get_vk_port_number(deviceId_), 5);
  EXPECT_EQ(NODA_get_vk_port_number(pci_), 5);
  EXPECT_EQ(NODA_get_vk_port_number(iscsi_), 5);
  EXPECT_EQ(NODA_get_vk_port_number(adapter_), -1);
  EXPECT_EQ(NODA_get_vk_port_number(&root_), -1);
  EXPECT_EQ(NODA_get_vk_port_number(nullptr), -1);
}

TEST_F(ContextTest, AdapterAndPortNumbersOfTheEnclosingGroups) {
  EXPECT_EQ(NODA_get_adapter_number(deviceId_), 2);
  EXPECT_EQ(NODA_get_adapter_number(dcbx_), 2);
  EXPECT_EQ(NODA_get_adapter_number(&root_), 0);
  EXPECT_EQ(NODA_get_port_number(deviceId_), 1);
  EXPECT_EQ(NODA_get_port_number(dcbx_), 3);
  EXPECT_EQ(NODA_get_port_number(adapter_), 0);
  EXPECT_EQ(NODA_get_port_number(&root_), 0);
  EXPECT_EQ(NODA_find_enclosing_group(deviceId_, "iscsiphysicalhba"), iscsi_);
  EXPECT_EQ(NODA_find_enclosing_group(deviceId_, "NICPhysicalHBA"), nullptr);
}

}  // namespace
