// Raw PCI VPD to keyword list, and walking the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VpdEntries.h"
#include "core/Vpd.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The identifier "ABCD", a read-only section with PN "123" and the
// checksum, the end tag.
const Bytes kSample = {0x82, 4, 0, 'A', 'B', 'C', 'D', 0x90, 10, 0, 'P', 'N', 3, '1', '2', '3',
                       'R', 'V', 1, 0x5A, 0x78, 0, 0, 0};

Bytes WordReversed(Bytes b) {
  for (size_t i = 0; i + 4 <= b.size(); i += 4) {
    std::swap(b[i], b[i + 3]);
    std::swap(b[i + 1], b[i + 2]);
  }
  return b;
}

using vpdtest::Entry;
using vpdtest::Walk;

Bytes Converted(Bytes raw, uint32_t expectStatus = 0) {
  EXPECT_EQ(core::ConvertVpdToKeywordList(raw.data(), static_cast<uint32_t>(raw.size())), expectStatus);
  return raw;
}

const std::string kIdKeyword = "\x82\x82";

TEST(VpdKeywordList, SampleConvertsToItsEntriesFollowedByZeros) {
  const Bytes list = Converted(kSample);
  const Bytes expected = {0x82, 0x82, 4, 'A', 'B', 'C', 'D', 'P', 'N', 3, '1', '2', '3'};
  ASSERT_EQ(list.size(), kSample.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), list.begin()));
  for (size_t i = expected.size(); i < list.size(); ++i) EXPECT_EQ(list[i], 0) << i;
  EXPECT_EQ(Walk(list), (std::vector<Entry>{{kIdKeyword, "ABCD"}, {"PN", "123"}}));
}

TEST(VpdKeywordList, WordReversedInputGivesTheSameList) {
  const Bytes reversed = WordReversed(kSample);
  ASSERT_EQ(reversed[0], 0x41);
  ASSERT_EQ(reversed[3], 0x82);
  EXPECT_EQ(Converted(reversed), Converted(kSample));
}

TEST(VpdKeywordList, KeywordShapes) {
  struct Case {
    const char* name;
    Bytes raw;
    std::vector<Entry> entries;
  };
  const std::vector<Case> cases = {
      {"read-only keyword of length 0 gives one zero byte",
       {0x82, 1, 0, 'X', 0x90, 6, 0, 'E', 'C', 0, 'R', 'V', 0, 0x78, 0, 0, 0},
       {{kIdKeyword, "X"}, {"EC", std::string(1, '\0')}}},
      {"read-write keyword as hexadecimal text",
       {0x82, 1, 0, 'X', 0x91, 5, 0, 'V', '1', 2, 0xAB, 0x01, 0x78, 0, 0, 0},
       {{kIdKeyword, "X"}, {"V1", "ab 01 "}}},
      {"a keyword with a zero first byte ends the section",
       {0x82, 1, 0, 'X', 0x90, 8, 0, 'P', 'N', 1, '7', 0, 0, 0, 0, 0x90, 5, 0, 'S', 'N', 2, '4', '2', 0x78},
       {{kIdKeyword, "X"}, {"PN", "7"}, {"SN", "42"}}},
      {"data behind a zero byte is written as zero",
       {0x82, 4, 0, 'A', 0, 'C', 'D', 0x78, 0, 0, 0, 0},
       {{kIdKeyword, std::string("A\0\0\0", 4)}}},
      {"an item longer than the data ends the walk",
       {0x82, 2, 0, 'O', 'K', 0x90, 40, 0, 'P', 'N', 1, '1', 0x78, 0},
       {{kIdKeyword, "OK"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(Converted(c.raw)), c.entries) << c.name;
}

TEST(VpdKeywordList, ReadWriteEntryLengthMatchesItsDataWhenCapped) {
  // 100 data bytes would make 300 characters: the entry keeps 255 and says so.
  Bytes raw = {0x82, 1, 0, 'X', 0x91, 103, 0, 'V', '1', 100};
  for (int i = 0; i < 100; ++i) raw.push_back(static_cast<uint8_t>(i));
  raw.insert(raw.end(), {0x78, 0, 0, 0});
  raw.resize(512, 0);
  const Bytes list = Converted(raw);
  const auto entries = Walk(list);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].keyword, "V1");
  EXPECT_EQ(entries[1].data.size(), 255u);
  EXPECT_EQ(entries[1].data.substr(0, 9), "00 01 02 ");
  EXPECT_EQ(list[4 + 255 + 3], 0) << "nothing written behind the entry";
}

TEST(VpdKeywordList, Refusals) {
  Bytes starts90 = {0x90, 3, 0, 'P', 'N', 0};
  EXPECT_EQ(core::ConvertVpdToKeywordList(starts90.data(), 6), core::kVpdBadFormat);
  Bytes tooLong(core::kVpdWorkSize + 1, 0);
  tooLong[0] = 0x82;
  EXPECT_EQ(core::ConvertVpdToKeywordList(tooLong.data(), static_cast<uint32_t>(tooLong.size())), core::kVpdTooLong);
}

TEST(VpdKeywordList, ListNeverFillsTheWholeBuffer) {
  // An identifier that fills the raw data exactly: the entry would leave no
  // terminating zero inside the buffer, so it is left out.
  Bytes raw = {0x82, 5, 0, 'A', 'B', 'C', 'D', 'E'};
  const Bytes list = Converted(raw);
  EXPECT_EQ(list, Bytes(8, 0));
}

TEST(VpdWalker, RefusesShortBuffersAndStopsAtTheEnd) {
  const Bytes list = Converted(kSample);
  char keyword[4];
  uint8_t data[256];
  EXPECT_EQ(core::GetNextVpdEntry(list.data(), keyword, 3, data, 256), nullptr);
  EXPECT_EQ(core::GetNextVpdEntry(list.data(), keyword, 4, data, 255), nullptr);
  const uint8_t zeroLength[] = {'P', 'N', 0, 0};
  EXPECT_EQ(core::GetNextVpdEntry(zeroLength, keyword, 4, data, 256), nullptr);
  const uint8_t* second = core::GetNextVpdEntry(list.data(), keyword, 4, data, 256);
  ASSERT_EQ(second, list.data() + 7);
  const uint8_t* end = core::GetNextVpdEntry(second, keyword, 4, data, 256);
  EXPECT_EQ(std::string(keyword), "PN");
  EXPECT_EQ(core::GetNextVpdEntry(end, keyword, 4, data, 256), nullptr);
}

}  // namespace
