// The attribute-list walk and the text helper: bounded by the buffer and
// the size written back, whatever the list claims.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/ListWalk.h"
#include "frame/Text.h"

namespace {

using jnibridge::AttributeList;

struct Entry {
  uint16_t id;
  std::vector<uint8_t> value;
  uint16_t claimedLength = 0xFFFF;  // the length the entry claims, when not its own
};

std::vector<uint8_t> Build(const std::vector<Entry>& entries, uint32_t claimedCount = 0xFFFFFFFF) {
  std::vector<uint8_t> out(4);
  const uint32_t count = claimedCount == 0xFFFFFFFF ? static_cast<uint32_t>(entries.size()) : claimedCount;
  std::memcpy(out.data(), &count, 4);
  for (const Entry& e : entries) {
    const uint16_t length = e.claimedLength == 0xFFFF ? static_cast<uint16_t>(e.value.size()) : e.claimedLength;
    out.push_back(static_cast<uint8_t>(e.id));
    out.push_back(static_cast<uint8_t>(e.id >> 8));
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.insert(out.end(), e.value.begin(), e.value.end());
  }
  return out;
}

TEST(ListWalk, FindsTheFirstEntryOfAnIdAndLeavesTheOutputsWhenMissing) {
  const auto list = Build({{0x201, {1, 2}}, {0x202, {3, 4, 5, 6}}, {0x202, {9}}});
  uint16_t length = 77;
  uint32_t status = 77;
  const auto* base = reinterpret_cast<const RM_AttributeList*>(list.data());
  const uint8_t* value = jnibridge::findTlv(base, list.size(), 0x202, &length, &status);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value, list.data() + 4 + 6 + 4);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(status, 0u);
  length = status = 77;
  EXPECT_EQ(jnibridge::findTlv(base, list.size(), 0x203, &length, &status), nullptr);
  EXPECT_EQ(length, 77);
  EXPECT_EQ(status, 77u);
  // The page's index of the list agrees.
  const AttributeList indexed(list.data(), list.size(), static_cast<uint32_t>(list.size()));
  const auto found = indexed.find(0x202);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->data(), list.data() + 4 + 6 + 4);
  EXPECT_EQ(found->size(), 4u);
  EXPECT_FALSE(indexed.find(0x203).has_value());
  // Ids of one low byte (the index's buckets), each repeated: the first of each id, as findTlv finds it.
  const auto shared = Build({{0x301, {1}}, {0x201, {2, 2}}, {0x101, {3}}, {0x201, {4}}, {0x301, {5, 5, 5}}});
  const AttributeList sharedIndex(shared.data(), shared.size(), static_cast<uint32_t>(shared.size()));
  for (uint16_t id : {0x101, 0x201, 0x301, 0x401}) {
    const auto* value = jnibridge::findTlv(reinterpret_cast<const RM_AttributeList*>(shared.data()), shared.size(),
                                           id, &length, &status);
    const auto viaIndex = sharedIndex.find(id);
    EXPECT_EQ(viaIndex ? viaIndex->data() : nullptr, value) << std::hex << id;
  }
}

TEST(ListWalk, StaysWithinTheBufferAndTheSizeWrittenBack) {
  struct Case {
    const char* name;
    std::vector<uint8_t> list;
    uint32_t sizeWritten;
    uint16_t id;
    bool found;
  };
  const auto two = Build({{0x201, {1, 2, 3, 4}}, {0x202, {5, 6, 7, 8}}});
  const Case cases[] = {
      {"a count past the entries", Build({{0x201, {1, 2, 3, 4}}}, 1000), 0xFFFF, 0x999, false},
      {"a length past the buffer", Build({{0x201, {1, 2}, 400}}), 0xFFFF, 0x201, false},
      {"an entry cut by the size written back", two, static_cast<uint32_t>(two.size() - 1), 0x202, false},
      {"an entry within the size written back", two, static_cast<uint32_t>(two.size() - 8), 0x201, true},
      {"a header cut by the buffer", {1, 0, 0, 0, 0x01, 0x02}, 0xFFFF, 0x201, false},
      {"a size below the count", two, 3, 0x201, false},
  };
  for (const Case& c : cases) {
    // The list sits at the end of its own allocation, so a read past it is a fault under ASan.
    std::vector<uint8_t> exact(c.list);
    const AttributeList list(exact.data(), exact.size(), c.sizeWritten);
    EXPECT_EQ(list.find(c.id).has_value(), c.found) << c.name;
  }
}

TEST(ListWalk, AValueShorterThanItsFormIsMissing) {
  const auto bytes = Build({{0x227, {48, 80}}, {0x226, {1, 0, 0, 0}}, {0x201, {'A', 'B'}}, {0x202, {'C', 0, 'D'}}});
  const AttributeList list(bytes.data(), bytes.size(), static_cast<uint32_t>(bytes.size()));
  EXPECT_FALSE(list.u32(0x227).has_value());
  EXPECT_EQ(list.u32(0x226).value_or(9), 1u);
  EXPECT_FALSE(list.u64(0x226).has_value());
  EXPECT_EQ(list.text(0x201).value_or("?"), "AB");  // no NUL: the value's length
  EXPECT_EQ(list.text(0x202).value_or("?"), "C");
}

TEST(ModifiedUtf8, KeepsUtf8AndReencodesTheRest) {
  struct Case {
    std::string field;
    std::string text;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {std::string("cut\0here", 8), "cut"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},                         // Latin-1 bytes
      {"\xF0\x9F\x98\x80", "\xED\xA0\xBD\xED\xB8\x80"},           // a four-byte character: its surrogates
      {"\xE2\x82", "\xC3\xA2\xC2\x82"},                            // a sequence cut short
      {"\xC0\x80", "\xC3\x80\xC2\x80"},                            // an overlong NUL
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},               // a lone surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(jnibridge::ModifiedUtf8(c.field), c.text) << c.field;
}

}  // namespace
