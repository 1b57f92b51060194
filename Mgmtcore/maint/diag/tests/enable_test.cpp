// Which boards may run diagnostics, by the driver information record.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "maint/diag/DiagManager.h"

namespace {

// Checks the rule that decides from a driver information record whether a board may run
// diagnostics. Each row is turned into a zeroed record with a few fields set, and the answer must
// equal the row's; the last test covers a query that failed.
struct EnableRow {
  const char* name;
  uint8_t version;
  uint8_t type;
  uint8_t byte4;
  const char* driverVersion;
  uint64_t features;
  // Three answers are possible: true, false, or nullopt when the record does not decide and the
  // driver type must.
  std::optional<bool> expected;
  friend void PrintTo(const EnableRow& r, std::ostream* os) { *os << r.name; }
};

class DriverRule : public ::testing::TestWithParam<EnableRow> {};

TEST_P(DriverRule, Decides) {
  const EnableRow& row = GetParam();
  ZDL_DriverInfo info{};
  info.version = row.version;
  info.drvType = row.type;
  info.drvBytes4[0] = row.byte4;
  // Copying one byte less than the field holds keeps the last zero from the record's
  // initialisation, so the text stays terminated.
  std::strncpy(info.drvVer, row.driverVersion, sizeof info.drvVer - 1);
  info.featureList = row.features;
  EXPECT_EQ(diag::DiagEnabledByDriverInfo(0, info), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DriverRule,
    ::testing::Values(EnableRow{"Type10AtTheFirstVersion", 2, 0x10, 0, "8.0.16.22", 0, true},
                      EnableRow{"Type10Later", 3, 0x10, 0, "8.0.17", 0, true},
                      // The texts compare byte by byte: '9' is above '1'.
                      EnableRow{"Type10NineAboveSixteen", 2, 0x10, 0, "8.0.9", 0, true},
                      EnableRow{"Type10EarlierBuild", 2, 0x10, 0, "8.0.16.2", 0, false},
                      EnableRow{"Type10TwoDigitMajorIsBelow", 2, 0x10, 0, "10.0", 0, false},
                      EnableRow{"Type11AtTheFirstVersion", 2, 0x11, 2, "6.1", 0, true},
                      EnableRow{"Type11OnlyThreeCharactersCount", 2, 0x11, 2, "6.10", 0, true},
                      EnableRow{"Type11TwoDigitMajorIsBelow", 2, 0x11, 2, "10.0", 0, false},
                      EnableRow{"Type11Earlier", 3, 0x11, 2, "6.0.9", 0, false},
                      EnableRow{"Type11LowByte4", 2, 0x11, 1, "7.0", 0, false},
                      EnableRow{"Type1Never", 2, 0x01, 5, "99", 0, false},
                      EnableRow{"OtherType", 2, 0x07, 2, "", 0, true},
                      EnableRow{"Version4FeatureBit", 4, 0x10, 0, "1.0", 0x1001, true},
                      EnableRow{"Version4WithoutTheBit", 4, 0x10, 0, "9.9", 0x1000, false},
                      EnableRow{"Version5LeavesItToTheDriverType", 5, 0x10, 0, "9.9", 0x1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriverRule, AFailedQueryLeavesItToTheDriverType) {
  ZDL_DriverInfo info{};
  info.version = 4;
  // With status 0 this bit would allow diagnostics at version 4, so nullopt can only come from the
  // status 1.
  info.featureList = 1;
  EXPECT_EQ(diag::DiagEnabledByDriverInfo(1, info), std::nullopt);
}

}  // namespace
