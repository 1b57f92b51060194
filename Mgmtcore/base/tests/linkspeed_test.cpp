#include <gtest/gtest.h>

#include <string>

#include "base/LinkSpeed.h"

namespace {

using namespace core;

TEST(LinkSpeed, TextsToCodes) {
  struct Case {
    std::string text;
    uint32_t size;
    uint32_t status;
    uint16_t code;
  };
  const std::string long250(250, '4');
  const Case cases[] = {
      {"8", 256, 0, 0x08},            // a bare number gets the unit
      {"1", 256, 0, 0x01},            // the first row, not "10" or "16"
      {"10", 256, 0, 0x10},
      {"16 gbit/sec", 256, 0, 0x11},  // any case
      {"32 Gbit/sec", 256, 0, 0x14},
      {"auto", 256, 0, kLinkSpeedAuto},
      {"Auto Detect", 256, 0, kLinkSpeedAuto},
      {"8xyz", 1, 0, 0x08},           // only 'size' characters are read
      {"64", 256, 4, 0},
      {"", 256, 4, 0},
      {"8GBIT", 256, 4, 0},           // has the unit, so nothing is appended, and no row is its prefix
      {long250, 256, 4, 0},           // too long for the unit to be appended
  };
  for (const Case& c : cases) {
    uint16_t code = 0;
    EXPECT_EQ(LinkSpeedTextToCode(&code, c.text.c_str(), c.size), c.status) << c.text;
    if (c.status == 0) {
      EXPECT_EQ(code, c.code) << c.text;
    }
  }
  uint16_t code = 0;
  EXPECT_EQ(LinkSpeedTextToCode(&code, nullptr, 8), 4u);
}

TEST(LinkSpeed, EveryRowRoundTrips) {
  for (const LinkSpeedRow& row : LinkSpeedTable()) {
    char text[32];
    ASSERT_EQ(LinkSpeedCodeToText(row.code, text, sizeof text), 0u);
    EXPECT_STREQ(text, row.text);
    uint16_t code = 0;
    ASSERT_EQ(LinkSpeedTextToCode(&code, text, sizeof text), 0u) << text;
    EXPECT_EQ(code, row.code) << text;
  }
}

TEST(LinkSpeed, CodesWithoutRowAndShortBuffers) {
  char text[8] = "x";
  EXPECT_EQ(LinkSpeedCodeToText(0x20, text, sizeof text), 4u) << "the table's end marker is no speed";
  EXPECT_EQ(LinkSpeedCodeToText(kLinkSpeedAuto, text, sizeof text), 4u) << "automatic is the caller's text";
  EXPECT_EQ(LinkSpeedCodeToText(0x11, text, 3), 0u);
  EXPECT_STREQ(text, "16") << "cut to the buffer, terminated";
  EXPECT_EQ(LinkSpeedCodeToText(0x11, text, 0), 4u);
}

}  // namespace
