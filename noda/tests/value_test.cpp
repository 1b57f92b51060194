// Value checks of every type and the IPv6 text helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/noda_os.h"
#include "engine/noda_value.h"
#include "noda/noda.h"

namespace {

struct ValueCheckCase {
  std::string value;
  int type;
  int32_t min, max;
  const char* allowed;
  int expected;
  std::string rewritten;  // value after the check ("" = unchanged)
};

const std::vector<ValueCheckCase> kValueChecks = {
    // strings: length in min..max
    {"ab", NODA_TYPE_STRING, 3, 255, nullptr, 8, ""},
    {std::string(255, 's'), NODA_TYPE_STRING, 3, 255, nullptr, 0, ""},
    {std::string(256, 's'), NODA_TYPE_STRING, 3, 255, nullptr, 8, ""},
    // integers: automatic base, whole text, 32-bit range, then min..max
    {"010", NODA_TYPE_INTEGER, 8, 8, nullptr, 0, ""},
    {"010", NODA_TYPE_INTEGER, 10, 10, nullptr, 7, ""},
    {"0x10", NODA_TYPE_INTEGER, 16, 16, nullptr, 0, ""},
    {" -5", NODA_TYPE_INTEGER, -5, 0, nullptr, 0, ""},
    {"12abc", NODA_TYPE_INTEGER, 0, 100000, nullptr, 6, ""},
    {"", NODA_TYPE_INTEGER, 0, 10, nullptr, 6, ""},
    {"99999999999", NODA_TYPE_INTEGER, INT32_MIN, INT32_MAX, nullptr, 7, ""},
    {"2147483648", NODA_TYPE_INTEGER, INT32_MIN, INT32_MAX, nullptr, 7, ""},
    {"256", NODA_TYPE_INTEGER, 0, 255, nullptr, 7, ""},
    // IPv4
    {"10.1.1.1", NODA_TYPE_IP_ADDRESS, 0, 16, nullptr, 0, ""},
    {"127.0.0.1", NODA_TYPE_IP_ADDRESS, 0, 16, nullptr, 6, ""},
    {"0.0.0.0", NODA_TYPE_IP_ADDRESS, 0, 16, nullptr, 6, ""},
    {"255.1.2.3", NODA_TYPE_IP_ADDRESS, 0, 16, nullptr, 6, ""},
    {"1.2.3.4.5", NODA_TYPE_IP_ADDRESS, 0, 16, nullptr, 6, ""},
    {"1.2.3.256", NODA_TYPE_IP_ADDRESS, 0, 16, nullptr, 6, ""},
    {"1.2.3", NODA_TYPE_IP_ADDRESS, 0, 16, nullptr, 6, ""},
    // IPv6, rewritten in full form when valid
    {"fe80::202:b3ff:fe1e:8329", NODA_TYPE_IP_ADDRESS, 0, 64, nullptr, 0,
     "FE80:0000:0000:0000:0202:B3FF:FE1E:8329"},
    {"fe80::1", NODA_TYPE_IP_ADDRESS, 0, 64, nullptr, 0, "FE80:0000:0000:0000:0000:0000:0000:0001"},
    {"fe80::", NODA_TYPE_IP_ADDRESS, 0, 64, nullptr, 0, "FE80:0000:0000:0000:0000:0000:0000:0000"},
    {"1:2:3:4:5:6:7:8", NODA_TYPE_IP_ADDRESS, 0, 64, nullptr, 0, "0001:0002:0003:0004:0005:0006:0007:0008"},
    {"::1", NODA_TYPE_IP_ADDRESS, 0, 64, nullptr, 6, ""},
    {"1::2::3", NODA_TYPE_IP_ADDRESS, 0, 64, nullptr, 6, ""},
    {"1:2:3:4:5:6:7:12345", NODA_TYPE_IP_ADDRESS, 0, 64, nullptr, 6, ""},
    {"1:2:3:4:5:6:7", NODA_TYPE_IP_ADDRESS, 0, 64, nullptr, 6, ""},
    {"1:2:3:4:5:6:7:", NODA_TYPE_IP_ADDRESS, 0, 64, nullptr, 6, ""},
    {"1:2:3:4::5:6:7:8", NODA_TYPE_IP_ADDRESS, 0, 64, nullptr, 6, ""},
    {"1:2:3:4:5:6:7:8:9:a", NODA_TYPE_IP_ADDRESS, 0, 64, nullptr, 6, ""},
    {"1:2:3:4:5:6:7:8:9:a:b:c:d:e:f:1:2:3:4:5:6:7:8:9:a:b:c:d:e:f:1:2:3", NODA_TYPE_IP_ADDRESS, 0, 64, nullptr, 6,
     ""},
    {"fe80::1g", NODA_TYPE_IP_ADDRESS, 0, 64, nullptr, 6, ""},
    // network masks
    {"255.255.255.0", NODA_TYPE_NETMASK, 0, 255, nullptr, 0, ""},
    {"255.255.255.255", NODA_TYPE_NETMASK, 0, 255, nullptr, 0, ""},
    {"128.0.0.0", NODA_TYPE_NETMASK, 0, 255, nullptr, 0, ""},
    {"255.0.255.0", NODA_TYPE_NETMASK, 0, 255, nullptr, 6, ""},
    {"0.0.0.0", NODA_TYPE_NETMASK, 0, 255, nullptr, 6, ""},
    {"255.255.0", NODA_TYPE_NETMASK, 0, 255, nullptr, 6, ""},
    // lists: one item, letter case ignored, never a part of an item
    {"enabled", NODA_TYPE_LIST, 7, 8, "Enabled,Disabled", 0, ""},
    {"Enable", NODA_TYPE_LIST, 7, 8, "Enabled,Disabled", 6, ""},
    {"7", NODA_TYPE_LIST, 5, 11, "0,1,2,3,4,5,6", 6, ""},
    // other types pass
    {"anything", 9, 0, 0, nullptr, 0, ""},
};

TEST(CheckValue, EdgeCasesOfEveryType) {
  for (const ValueCheckCase& c : kValueChecks) {
    // The check works in place on a buffer of a value and its terminator.
    std::vector<char> buffer(NODA_CHECK_COPY_SIZE, '\0');
    std::memcpy(buffer.data(), c.value.data(), std::min<size_t>(c.value.size(), NODA_VALUE_SIZE));
    EXPECT_EQ(NODA_check_value(buffer.data(), c.allowed, c.type, c.min, c.max), c.expected) << c.value;
    const std::string& after = c.rewritten.empty() ? c.value : c.rewritten;
    EXPECT_EQ(std::string(buffer.data()), after.substr(0, NODA_VALUE_SIZE)) << c.value;
  }
}

TEST(CheckValue, PrivateCopyLeavesTheCallersValueAlone) {
  const char caller[] = "fe80::1";  // read-only and shorter than a full-form address
  char checked[NODA_CHECK_COPY_SIZE];
  EXPECT_EQ(NODA_check_value_copy(caller, nullptr, NODA_TYPE_IP_ADDRESS, 0, 64, checked), 0);
  EXPECT_STREQ(checked, "FE80:0000:0000:0000:0000:0000:0000:0001");
  EXPECT_STREQ(caller, "fe80::1");
  // A caller value of 256 characters without a terminator is read no further.
  std::vector<char> unterminated(NODA_VALUE_SIZE, 'x');
  EXPECT_EQ(NODA_check_value_copy(unterminated.data(), nullptr, NODA_TYPE_STRING, 0, 256, checked), 0);
  EXPECT_EQ(std::strlen(checked), 256u);
}

TEST(Ipv6Text, BytesAndTextRoundTrip) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "fe80::1"},
      {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x02, 0xb3, 0xff, 0xfe, 0x1e, 0x83, 0x29}, "fe80::202:b3ff:fe1e:8329"},
      {{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "1::"},
      {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2}, "2001:db8::1:0:0:0:2"},
      {{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0}, "1:2:3:4:5:6:7::"},
      {std::vector<uint8_t>(16, 0), ""},
  };
  for (const Case& c : cases) {
    char text[NODA_IPV6_TEXT_SIZE];
    NODA_ipv6_bytes_to_string(c.bytes.data(), text);
    EXPECT_STREQ(text, c.text);
    if (!*c.text) continue;
    // Expanding the compressed text and packing it gives the bytes back.
    char full[NODA_IPV6_TEXT_SIZE];
    std::snprintf(full, sizeof full, "%s", text);
    ASSERT_EQ(NODA_expand_ipv6_address(full), 0) << text;
    uint8_t back[16];
    NODA_ipv6_string_to_bytes(full, back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 16), c.bytes) << text;
  }
  uint8_t zero[16];
  std::memset(zero, 0xAA, sizeof zero);
  NODA_ipv6_string_to_bytes("", zero);
  EXPECT_EQ(std::vector<uint8_t>(zero, zero + 16), std::vector<uint8_t>(16, 0));
}

TEST(ValueHelpers, ListsShiftsAndMacTexts) {
  EXPECT_EQ(NODA_in_value_list("YES", "Yes,No"), 0);
  EXPECT_EQ(NODA_in_value_list("Ye", "Yes,No"), 6);
  EXPECT_EQ(NODA_shift_right(0x80000000u, 4), 0x08000000u);
  EXPECT_EQ(NODA_shift_left(1, 31), 0x80000000u);
  EXPECT_EQ(NODA_shift_left(1, 32), 0u);
  uint8_t mac[6];
  EXPECT_EQ(NODA_parse_mac_address("00-1f-2b-0A:0b-FF", mac), 1);
  EXPECT_EQ(mac[2], 0x2b);
  EXPECT_EQ(mac[5], 0xff);
  EXPECT_EQ(NODA_parse_mac_address("00-1f-2b-0a-0b", mac), 0);
}

}  // namespace
