// Navigation by names and the conversion of property texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cna/mal/MalValues.h"
#include "mal_fixture.h"

namespace {

using namespace maltest;
using namespace mal;

class ValuesTest : public MalTreeTest {};

TEST_F(ValuesTest, Enumerators) {
  NODA_Node* ctl = group(root(), "Ctl");
  NODA_Node* p0 = instance(ctl, "PortDiscoveryAndConfiguration", 0);
  NODA_Node* p2 = instance(ctl, "PortDiscoveryAndConfiguration", 2);
  NODA_Node* lhba = instance(ctl, "LogicalHBA", 0);
  std::vector<int32_t> tags(1024, -7);

  uint32_t count = 1023;
  EXPECT_EQ(MAL_EnumerateHbas(tag(ctl), kMalPorts, &count, tags.data()), 29u);
  EXPECT_EQ(count, 1023u);
  EXPECT_EQ(tags[0], -7);
  count = 1024;
  EXPECT_EQ(MAL_EnumerateHbas(tag(ctl), 4, &count, tags.data()), 21u);
  ASSERT_EQ(MAL_EnumerateHbas(tag(ctl), kMalPorts, &count, tags.data()), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(tags[0], p0->tag);
  EXPECT_EQ(tags[1], p2->tag);
  count = 1024;
  ASSERT_EQ(MAL_EnumerateHbas(tag(ctl), kMalLogicalHbas, &count, tags.data()), 0u) << "selector 3 under the controller";
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(tags[0], lhba->tag);
  count = 1024;
  EXPECT_EQ(MAL_EnumerateTargets(tag(lhba), &count, tags.data()), 0u);
  EXPECT_EQ(count, 0u) << "no targets is no failure";
  count = 1024;
  EXPECT_EQ(MAL_EnumerateSendTargetPortals(tag(lhba), &count, tags.data()), 114u) << "no Discovery";
  EXPECT_EQ(count, 1024u);

  uint32_t n = 99;
  EXPECT_EQ(MAL_GetInstanceByTag(tag(ctl), "PortDiscoveryAndConfiguration", tag(p2), &n), 0u);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(MAL_GetInstanceByTag(tag(ctl), "PortDiscoveryAndConfiguration", tag(lhba), &n), 21u);
}

// A text read through each typed reader.
struct ConversionRow {
  const char* reader;
  const char* property;
  const char* text;  // null: the property is missing
  std::string expected;
  uint32_t result;
};

std::string hex(const uint8_t* b, size_t n) {
  std::string out;
  char two[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", b[i]);
    out += two;
  }
  return out;
}

TEST_F(ValuesTest, ConversionTable) {
  const ConversionRow rows[] = {
      {"bool", "Flag", "Auto", "2", 0},
      {"bool", "Flag", "ENABLED", "1", 0},
      {"bool", "Flag", "cee", "1", 0},
      {"bool", "Flag", nullptr, "2", 0},
      {"int", "ETO", "N/A", "268435455", 0},
      {"int", "DefaultETO", "N/A", "268435455", 0},
      {"int", "SessionTSIH", "N/A", "0", 0},
      {"int", "Count", "n/a", "0", 0},
      {"int", "Count", "  -42x", "-42", 0},
      {"int", "Count", nullptr, "0", 114},
      {"hex", "Map", "1f", "31", 0},
      {"ipv4", "Addr", "10.1.2", "00000000", 0},
      {"ipv4", "Addr", "N/A", "00000000", 0},
      {"ipv4", "Addr", "192.168.0.1", "c0a80001", 0},
      {"ipv4", "Addr", nullptr, "00000000", 114},
      {"ipv6", "Addr", "fe80::1", "fe800000000000000000000000000001 fe80::1", 0},
      {"ipv6", "Addr", "::1", "00000000000000000000000000000001 ::1", 0},
      {"ipv6", "Addr", "::1:2", "00000000000000000000000000010002 ::1:2", 0},
      {"ipv6", "Addr", "1::2::3", "00000000000000000000000000000000 Not Available", 0},
      {"ipv6", "Addr", nullptr, "00000000000000000000000000000000 Not Available", 114},
      {"mac", "PermanentMACAddress", "00-1F-2B-0a-0b-0c", "001f2b0a0b0c", 0},
      {"mac", "PermanentMACAddress", "00-1F-2B-0a-0b", "000000000000", 1},
      {"mac", "PermanentMACAddress", nullptr, "000000000000", 114},
      {"mac", "MACAddress", nullptr, "000000000000", 0},
      {"string", "LogicalLinkStatus", nullptr, "n/a", 0},
      {"string", "LUNSize", nullptr, "Not Av", 0},
      {"string", "Other", nullptr, "", 114},
      {"string", "Other", "a long text", "a long", 0},
  };
  int n = 0;
  for (const ConversionRow& r : rows) {
    NODA_Node* g = group(root(), ("G" + std::to_string(n++)).c_str());
    if (r.text) prop(g, r.property, r.text);
    int32_t i32 = 5;
    uint32_t u32 = 5;
    uint8_t bytes[6] = {};
    MalIPv6Address v6{};
    char text[7] = "xxxxxx";
    const std::string reader = r.reader;
    uint32_t result = 0;
    std::string got;
    if (reader == "bool" || reader == "int") {
      MAL_PropertyRequest q{r.property, &i32};
      result = reader == "bool" ? MAL_ReadBoolProperties(tag(g), 1, &q) : MAL_ReadInt32Properties(tag(g), 1, &q);
      got = std::to_string(i32);
    } else if (reader == "hex") {
      MAL_PropertyRequest q{r.property, &u32};
      result = MAL_ReadHex32Properties(tag(g), 1, &q);
      got = std::to_string(u32);
    } else if (reader == "ipv4") {
      std::memset(bytes, 0x55, 4);
      MAL_PropertyRequest q{r.property, bytes};
      result = MAL_ReadIPv4Properties(tag(g), 1, &q);
      got = hex(bytes, 4);
    } else if (reader == "ipv6") {
      MAL_PropertyRequest q{r.property, &v6};
      result = MAL_ReadIPv6Properties(tag(g), 1, &q);
      got = hex(v6.address, 16) + " " + v6.text;
    } else if (reader == "mac") {
      MAL_PropertyRequest q{r.property, bytes};
      result = MAL_ReadMacProperties(tag(g), 1, &q);
      got = hex(bytes, 6);
    } else {
      MAL_PropertyRequest q{r.property, text, sizeof text};
      result = MAL_ReadStringProperties(tag(g), 1, &q);
      got = text;
    }
    EXPECT_EQ(got, r.expected) << r.reader << " " << r.property << " " << (r.text ? r.text : "(missing)");
    EXPECT_EQ(result, r.result) << r.reader << " " << r.property << " " << (r.text ? r.text : "(missing)");
  }
}

TEST_F(ValuesTest, AReaderTriesEveryRequestAndReportsTheLastFailure) {
  NODA_Node* g = group(root(), "G");
  prop(g, "B", "7");
  int32_t a = 1, b = 1, c = 1;
  MAL_PropertyRequest q[] = {{"A", &a}, {"B", &b}, {"C", &c}};
  EXPECT_EQ(MAL_ReadInt32Properties(tag(g), 3, q), 114u);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(c, 0);
}

TEST_F(ValuesTest, AddressAndHexHelpers) {
  uint8_t loopback[16] = {};
  loopback[15] = 1;
  char text[40];
  MAL_IPv6BytesToText(loopback, text);
  EXPECT_STREQ(text, "0000:0000:0000:0000:0000:0000:0000:0001");
  EXPECT_EQ(std::strlen(text), 39u);

  EXPECT_EQ(MAL_IsIPv4Text("192.168.0.1"), 1);
  EXPECT_EQ(MAL_IsIPv4Text("fe80::1"), 0);
  EXPECT_EQ(MAL_IsIPv4Text("1.2.3"), 0);
  EXPECT_EQ(MAL_IsIPv4Text("192.168.100.200"), 1);
  EXPECT_EQ(MAL_IsIPv4Text(nullptr), 0);

  const uint8_t ff[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t one[6] = {0, 0, 0, 0, 0, 1};
  EXPECT_EQ(MAL_IsValidMac(ff), 0);
  EXPECT_EQ(MAL_IsValidMac(one), 1);
  EXPECT_EQ(MAL_IsValidIPv4(ff), 0);
  EXPECT_EQ(MAL_IsZeroIPv4(one), 1);

  uint8_t bytes[4] = {};
  uint32_t length = 4;
  ASSERT_EQ(MAL_HexTextToBytes(bytes, "0a1", &length), 0u);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(bytes[0], 0x0A);
  EXPECT_EQ(bytes[1], 0x01);
  length = 1537;
  EXPECT_EQ(MAL_HexTextToBytes(bytes, "00", &length), 4u);
  length = 1;
  EXPECT_EQ(MAL_HexTextToBytes(bytes, "0a1", &length), 7u);
  EXPECT_EQ(length, 2u);
}

}  // namespace
