#include <gtest/gtest.h>

#include "base/SecretMask.h"

namespace {

TEST(MaskSecret, HidesValueButNotItsAbsence) {
  EXPECT_EQ(core::MaskSecret(""), "");
  EXPECT_EQ(core::MaskSecret("a"), core::kMaskedText);
  EXPECT_EQ(core::MaskSecret(std::string(300, 'x')), core::kMaskedText) << "the length is not told";
}

TEST(MaskSecretAssignments, MasksValuesOfSecretNamesOnly) {
  struct Case {
    const char* text;
    const char* masked;
  };
  const Case cases[] = {
      {"user=bob password=hunter2 next", "user=bob password=******** next"},
      {"ChapSecret: abc;rest", "ChapSecret: ********;rest"},
      {"TargetChapSecret = s3cr3t,Mode=1", "TargetChapSecret = ********,Mode=1"},
      {"ChapName=iqn.x", "ChapName=iqn.x"},
      {"(Passwd=x)", "(Passwd=********)"},
      {"DIGEST:00aa11\n", "DIGEST:********\n"},
      {"password=", "password="},
      {"password is not set", "password is not set"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(core::MaskSecretAssignments(c.text), c.masked) << c.text;
}

TEST(MaskedCopy, ReplacesRangesAndClipsAtTheEnd) {
  const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  const core::SecretRange ranges[] = {{1, 2}, {5, 10}, {9, 1}};
  std::vector<uint8_t> copy = core::MaskedCopy(data, sizeof data, ranges, 0);
  EXPECT_EQ(copy, (std::vector<uint8_t>{1, 0, 0, 4, 5, 0}));
  EXPECT_TRUE(core::IsSecretByte(2, ranges));
  EXPECT_FALSE(core::IsSecretByte(3, ranges));
  EXPECT_TRUE(core::IsSecretByte(9, ranges));
}

}  // namespace
