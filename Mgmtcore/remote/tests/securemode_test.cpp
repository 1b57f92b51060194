#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "plat/paths.h"
#include "plat/registry.h"
#include "remote/secure/SecureMgmtMode.h"

namespace {

TEST(SecureMgmtMode, OnlyZeroAndOneAreReadable) {
  const struct {
    std::optional<uint32_t> value;
    bool asText;
    uint32_t status;
    uint32_t mode;
  } rows[] = {{std::nullopt, false, 1, 0}, {0u, false, 0, 0}, {1u, false, 0, 1}, {2u, false, 1, 0}, {1u, true, 1, 0}};
  for (const auto& r : rows) {
    plat::reg::Batch(plat::reg::Hive::LocalMachine).deleteValue(plat::kProductKey, kSecureMgmtValue).commit();
    if (r.value && r.asText)
      plat::reg::setString(plat::reg::Hive::LocalMachine, plat::kProductKey, kSecureMgmtValue, "1");
    else if (r.value)
      plat::reg::setDword(plat::reg::Hive::LocalMachine, plat::kProductKey, kSecureMgmtValue, *r.value);
    EXPECT_EQ(InitSecureMgmtMode(), r.status) << r.value.value_or(99) << (r.asText ? " text" : "");
    EXPECT_EQ(GetSecureMgmtMode(), r.mode);
  }
}

TEST(SecureRandom, DrawsDifferEveryTime) {
  uint8_t a[32] = {}, b[32] = {};
  ASSERT_TRUE(DrawSecureRandom(a, sizeof a));
  ASSERT_TRUE(DrawSecureRandom(b, sizeof b));
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
  EXPECT_FALSE(DrawSecureRandom(nullptr, 8));
  EXPECT_TRUE(DrawSecureRandom(a, 0));
}

}  // namespace
