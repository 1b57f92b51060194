// The host address checks of the mode tool.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "mode/HostChecks.h"
#include "plat/host.h"
#include "plat/registry.h"
#include "plat/text.h"

namespace {

namespace reg = plat::reg;
using modeset::IsAddressLike;
using modeset::IsIPv6Text;
using modeset::NormalizedIPv6;
using plat::toUtf16;
using plat::toUtf8;

struct NormalizeCase {
  const char* text;
  const char* compressed;
};

void PrintTo(const NormalizeCase& c, std::ostream* os) { *os << c.text; }

class NormalizeIPv6 : public testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeIPv6, CompressesInPlace) {
  std::u16string text = toUtf16(GetParam().text);
  text.resize(64, u'\0');
  EXPECT_TRUE(modeset::NormalizeIPv6Text(text.data(), text.size()));
  EXPECT_EQ(toUtf8(text.c_str()), GetParam().compressed);
}

INSTANTIATE_TEST_SUITE_P(Texts, NormalizeIPv6,
                         testing::Values(NormalizeCase{"fe80:0000:0000:0000:0001:0000:0000:0abc", "fe80::1:0:0:abc"},
                                         NormalizeCase{"0:0:0:0:0:0:0:1", "::1"},
                                         NormalizeCase{"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},
                                         NormalizeCase{"1::", "1::0"}, NormalizeCase{"::1", "::1"},
                                         NormalizeCase{"FE80::0A%10", "FE80::A%10"},
                                         // Not IPv6 texts: unchanged.
                                         NormalizeCase{"10.0.0.1", "10.0.0.1"},
                                         NormalizeCase{"1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7:8:9"},
                                         NormalizeCase{"00001::1", "00001::1"}));

TEST(NormalizeIPv6Room, ATextWhoseResultWouldNotFitStaysAsItIs) {
  // "1::" grows by one character: four with its NUL do not hold "1::0".
  char16_t text[4] = u"1::";
  EXPECT_FALSE(modeset::NormalizeIPv6Text(text, 4));
  EXPECT_EQ(std::u16string(text), u"1::");
  char16_t room[5] = u"1::";
  EXPECT_TRUE(modeset::NormalizeIPv6Text(room, 5));
  EXPECT_EQ(std::u16string(room), u"1::0");
}

TEST(IPv6Text, Shapes) {
  EXPECT_TRUE(IsIPv6Text(u"fe80::1"));
  EXPECT_TRUE(IsIPv6Text(u"fe80::1%12345"));  // after the last colon any length
  EXPECT_FALSE(IsIPv6Text(u"12345::1"));      // a group of five before a colon
  EXPECT_FALSE(IsIPv6Text(u"::ffff:1.2.3.4"));
  EXPECT_FALSE(IsIPv6Text(u"a:b"));
  EXPECT_FALSE(IsIPv6Text(u"1:2:3:4:5:6:7:8:9"));
  EXPECT_FALSE(IsIPv6Text(u"host:name::"));
}

TEST(AddressLike, DottedNumbersAndColons) {
  struct Row {
    const char16_t* text;
    bool addressLike;
  };
  const Row rows[] = {
      {u"10.1.2.300", true}, {u"300.1.2", true},   {u"abc.def", false},     {u"a.b.c.d", false},
      {u"plainname", false}, {u"a::b", true},      {u"a:b", false},         {u"...", false},
      {u"..10..1..2..", true}, {u"x1.y2.z3", true}, {u"host.1.example", false},
  };
  for (const Row& row : rows) EXPECT_EQ(IsAddressLike(row.text), row.addressLike) << toUtf8(row.text);
}

class LocalHost : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(reg::setString(reg::Hive::LocalMachine, plat::kHostFactsKey, "ComputerName", "MODEHOST"), 0u);
    ASSERT_EQ(reg::setMultiString(reg::Hive::LocalMachine, plat::kHostFactsKey, "HostAddresses",
                                  {"127.0.0.9", "fe80::5:0:0:1%3"}),
              0u);
  }
};

TEST_F(LocalHost, NamesAndAddressesOfThisRoot) {
  struct Row {
    const char16_t* text;
    bool local;
  };
  const Row rows[] = {
      {u"modehost", true},      {u"LOCALHOST", true},          {u"127.0.0.1", true},
      {u"::1", true},           {u"127.0.0.9", true},          {u"127.000.0.9", false},
      {u"127.0.0.8", false},    {u"fe80::5:0:0:1", true},      {u"FE80:0:0:0:5:0:0:0001", true},
      {u"fe80::5:0:0:1%3", true}, {u"fe80::5:0:0:1%4", false}, {u"otherhost", false},
      {u"", false},
  };
  for (const Row& row : rows) EXPECT_EQ(modeset::IsLocalHost(row.text), row.local) << toUtf8(row.text);
  EXPECT_FALSE(modeset::IsLocalHost(nullptr));
}

TEST_F(LocalHost, ResolvesNumbersAndItsOwnNameWithoutAskingForOthers) {
  EXPECT_TRUE(modeset::IsHostResolvable(u"MODEHOST"));
  EXPECT_TRUE(modeset::IsHostResolvable(u"127.0.0.1"));
  EXPECT_TRUE(modeset::IsHostResolvable(u"::1"));
  EXPECT_FALSE(modeset::IsHostResolvable(u"10.1.2.300"));
  EXPECT_FALSE(modeset::IsHostResolvable(u"host.invalid"));
  EXPECT_FALSE(modeset::IsHostResolvable(u""));
  EXPECT_FALSE(modeset::IsHostResolvable(nullptr));
}

}  // namespace
