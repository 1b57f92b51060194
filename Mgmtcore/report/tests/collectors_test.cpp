// The collectors over the scripted management operations: what a failed
// read leaves, numbers kept whole, file names made from host names.
#include <gtest/gtest.h>

#include <cstring>

#include "ReportTestSupport.h"
#include "ScriptedRm.h"
#include "base/AttributeList.h"
#include "report/Collectors.h"
#include "plat/bytes.h"
#include "report/CollectorSupport.h"

namespace {

using namespace reporttest;

class Collectors : public testing::Test {
 protected:
  void SetUp() override {
    Current() = Script{};
    Install();
  }
  void TearDown() override { report::InstallRmCalls(report::RmCalls{}); }
};

TEST_F(Collectors, HostFileNamesKeepOnlySafeCharacters) {
  std::string keyFile, policyFile;
  Current().GetKeyManagerClientParamsFile = [&](RM_HostAddr, HBA_WWN, void* name) {
    keyFile = static_cast<const char*>(name);
    return kStatusOk;
  };
  Current().GetPolicyFile = [&](RM_HostAddr, HBA_WWN, const char* name) {
    policyFile = name;
    return kStatusOk;
  };
  report::HostRecord host;
  host.HostName = "../x";
  report::GetHostSecurityData(host);
  EXPECT_EQ(keyFile, "___x_keymgr.txt");
  EXPECT_EQ(policyFile, "___x_policy.txt");
}

TEST_F(Collectors, FailedReadsLeaveNotAvailableAndNumbersStayWhole) {
  // Only the statistics answer: one counter past what a narrow field held.
  Current().GetPortStatistics = [](RM_HostAddr, HBA_WWN, RM_AttributeList* list, uint32_t* size) {
    uint32_t count = 0;
    uint16_t used = 4;
    auto* where = reinterpret_cast<uint8_t*>(list) + 4;
    where = core::PutAttributeUint64(&count, where, 0x406, 12345678, &used, core::AttributeCapacity(*size));
    core::PutAttributeUint64(&count, where, 0x407, static_cast<uint64_t>(-2), &used, core::AttributeCapacity(*size));
    list->NumberOfEntries = count;
    return kStatusOk;
  };
  report::HostRecord host;
  report::AdapterRecord adapter;
  report::FcPortRecord port;
  port.PortWWN = "10:00:00:90:fa:00:00:01";
  report::GetPortDetails(port, adapter, host);
  ASSERT_TRUE(port.Statistics);
  using S = report::FcPortStatsRecord;
  EXPECT_EQ((*port.Statistics)[S::TxFrames], "12345678");
  EXPECT_EQ((*port.Statistics)[S::RxFrames], "Not Available");
  EXPECT_EQ((*port.Statistics)[S::TxWords], "n/a");
  ASSERT_TRUE(port.Transceiver);
  EXPECT_EQ(port.Transceiver->Temperature, "n/a");
  EXPECT_EQ(port.DetailsGathered, 1u);
}

TEST_F(Collectors, AListAnsweringMoreDataIsReadOnceMore) {
  struct Case {
    std::vector<uint32_t> answers;  // status of each call
    uint32_t calls, status;
  };
  for (const Case& c : {Case{{kStatusMoreData, kStatusOk}, 2, kStatusOk},
                        Case{{kStatusMoreData, kStatusMoreData}, 2, kStatusMoreData},
                        Case{{kStatusOk}, 1, kStatusOk}}) {
    std::vector<uint32_t> rooms;
    std::vector<uint8_t> buffer;
    size_t call = 0;
    const uint32_t status = report::ReadList(
        8, 24, 1, {kStatusMoreData}, &buffer, [](std::vector<uint8_t>& b, uint32_t n) { plat::StoreU32(b.data(), 0, n); },
        [&](uint8_t* data) {
          rooms.push_back(plat::LoadU32(data, 0));
          const uint32_t answer = c.answers.at(call++);
          if (answer == kStatusMoreData) plat::StoreU32(data, 0, 5);
          return answer;
        });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(rooms.size(), c.calls);
    if (c.calls == 2) {
      EXPECT_EQ(rooms[1], 5u);
      EXPECT_EQ(buffer.size(), 8u + 5 * 24);
    }
  }
}

}  // namespace
