// The whole-field match and the address rule that pick one provider record
// among many.
#include <gtest/gtest.h>

#include "cim/CimMatch.h"

namespace {

struct FieldCase {
  const char* text;
  const char* key;
  bool matches;
};

TEST(CimMatch, WholeFieldsOnly) {
  const FieldCase cases[] = {
      {"KVT:Job:1", "KVT:Job:1", true},
      {"KVT:Job:12", "KVT:Job:1", false},  // a longer id is another job
      {"KVT:Job:12:KVT:Job:1", "KVT:Job:1", true},  // a later whole occurrence counts
      {"Host:KVT:Job:1:Done", "KVT:Job:1", true},
      {"XKVT:Job:1", "KVT:Job:1", false},
      {"1000a1b2c3d4e5f6", "1000a1b2c3d4e5f6", true},
      {"anything", "", false},
      {"", "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cim::HasWholeField(std::string_view(c.text), std::string_view(c.key)), c.matches)
        << c.text << " / " << c.key;
    EXPECT_EQ(cim::HasWholeField(kvtcim::String(c.text), kvtcim::String(c.key)), c.matches);
  }
}

TEST(CimMatch, AddressesNeedTwelveDigits) {
  const FieldCase cases[] = {
      {"Port 10:00:A1:B2:C3:D4:E5:F6", "1000a1b2c3d4e5f6", true},
      {"1000a1b2c3d4e5f6", "10-00-A1-B2-C3-D4-E5-F6", true},
      {"MAC 02-00-00-12-34-56", "020000123456", true},  // a MAC is just enough
      {"MAC 02-00-00-12-34-56", "0000123456", false},   // ten digits never match
      {"1000a1b2c3d4e5f6", "", false},                  // an empty DeviceID is in every text
      {"1000a1b2c3d4e5f6", "1000a1b2c3d4e5f7", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cim::PortTextHoldsAddress(kvtcim::String(c.text), kvtcim::String(c.key)), c.matches)
        << c.text << " / " << c.key;
}

}  // namespace
