// The firmware file check of the bridge chip and the mapping of its results.
#include <gtest/gtest.h>

#include <cstdint>

#include "cna/bridge/OstrelFirmware.h"

namespace {

TEST(OstrelVerifyStatus, MapsCheckResultsToManagementStatuses) {
  struct Row {
    uint32_t result, status;
  };
  for (const Row& row : {Row{0, 0}, Row{251, 251}, Row{400, 200}, Row{401, 195}, Row{405, 195}, Row{409, 195},
                         Row{399, 1}, Row{410, 1}, Row{35, 1}, Row{1, 1}, Row{200, 1}, Row{250, 1}, Row{252, 1},
                         Row{0xFFFFFFFF, 1}}) {
    EXPECT_EQ(bridge::MapOstrelVerifyStatus(row.result), row.status) << row.result;
  }
}

}  // namespace
