// Device tests run against the simulated host: a lab of converged
// adapters, the request log of what NODA sent and the firmware's model.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/noda_devstate.h"
#include "device/noda_discovery.h"
#include "noda_fixture.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "simhw/Cna.h"
#include "simhw/Faults.h"
#include "simhw/Host.h"
#include "simhw/RequestLog.h"

namespace nodatest {

inline void setOsRelease(uint32_t major, uint32_t minor, uint8_t productType) {
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "OsMajor", major), 0u);
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "OsMinor", minor), 0u);
  ASSERT_EQ(plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kHostFactsKey, "OsProductType", productType),
            0u);
}

// Two NIC functions of device 0xE220 (adapter "k0") and one iSCSI
// function (adapter "v0", whose own NIC function 0x0720 is no carrier).
inline simhw::Lab twoNicsOneIscsiLab() {
  simhw::LabBuilder b;
  simhw::cna::flashObjectAdapter(b, "k0", 2);
  b.convergedAdapter("v0", 1, false);
  return b.build();
}

// The mailbox requests of the log (both envelopes), in order.
inline std::vector<simhw::LoggedRequest> mailboxRequests() {
  std::vector<simhw::LoggedRequest> out;
  for (auto& r : simhw::readRequestLog())
    if (r.kind == "control" && r.fields.contains("envelope")) out.push_back(std::move(r));
  return out;
}

inline std::vector<simhw::LoggedRequest> opens() {
  std::vector<simhw::LoggedRequest> out;
  for (auto& r : simhw::readRequestLog())
    if (r.kind == "open") out.push_back(std::move(r));
  return out;
}

// A prepared lab, NIC function 1 and iSCSI function 1 open in noda_glob's
// tables, the log open at its highest level so that traces can be checked.
class DeviceTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    NODA_set_log_level(NODA_LOG_DEBUG);
    ASSERT_EQ(NODA_log_open(), 0);
    NODA_reset_device_state();
    simhw::prepareRoot(lab());
    noda_glob.nic_valid_hba = NODA_open_nic_handles(noda_glob.nic_handles, NODA_MAX_FUNCTIONS);
    noda_glob.iscsi_valid_hba = NODA_open_iscsi_handles(noda_glob.iscsi_handles, NODA_MAX_FUNCTIONS);
    ASSERT_GE(noda_glob.nic_valid_hba, 1);
    ASSERT_GE(noda_glob.iscsi_valid_hba, 1);
    simhw::clearRequestLog();
  }
  void TearDown() override {
    NODA_reset_device_state();
    DataFolderTest::TearDown();
  }
  virtual simhw::Lab lab() { return twoNicsOneIscsiLab(); }
  std::string logText() const { return readData(NODA_LOG_FILE); }

  // The single mailbox request sent since the log was cleared.
  simhw::LoggedRequest onlyRequest() {
    auto r = mailboxRequests();
    EXPECT_EQ(r.size(), 1u);
    return r.empty() ? simhw::LoggedRequest{} : r.back();
  }
  static bool onNic(const simhw::LoggedRequest& r) { return r.fields.value("envelope", "") == "ndis"; }
};

}  // namespace nodatest
